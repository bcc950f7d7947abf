// Entry passwords at the prompt: asking, checking a typed text against an
// entry, and the set-password command.  The sums and the link key are
// store/link_key's.
#pragma once

#include <cstdint>
#include <optional>

#include "store/container.h"
#include "store/link_key.h"
#include "tree/node.h"

namespace tv {

// Asks for the node's password (its name, then " Password:", typed in
// secret mode) and returns the sums, or nullopt when the prompt was ended
// by anything but Enter.  Sets node.lastTyped.  The typed text is read into
// a buffer of the prompt's own and wiped from it afterwards.
[[nodiscard]] std::optional<PasswordSums> askPassword(EntryNode& node);

// Asks and checks.  On a match sets node.passAccum and returns true; on a
// mismatch or a cancel shows "Incorrect password !\n", releases the node,
// sets statusCode 5 and returns false.  A text whose sums match but whose
// link key decodes the links to no node or chain of the entry counts as a
// mismatch.
[[nodiscard]] bool verifyPassword(StoreHandle& store, EntryNode* node);

// verifyPassword for a node that stays the caller's (a walk's): a refusal
// is reported the same, but the node is not released.
[[nodiscard]] bool checkPassword(StoreHandle& store, EntryNode& node);

// What the set-password command keeps for the whole run.
struct PasswordState {
  bool noticeShown = false;  // the notice of what a password protects was shown
};

extern PasswordState passwordState;

// Puts passwordState back to its start-of-run value (for tests).
void resetPasswordState();

// The set-password command: sets, changes or (with an empty text) removes
// the password of the current entry.  Its first use in a run, where a
// password can be set, first shows a notice: a password is a lock inside
// the program, not encryption (anyone with the file can read the records
// and open the entry), and for secrecy the container belongs on an
// encrypted disk or the file must be encrypted.  When inputState.confirmsPasswords
// (at a terminal) the text is asked for a second time (" Password again:");
// when the two differ, nothing changes: "The passwords differ: nothing
// changed.\n" is shown and statusCode is 5.  A prompt ended by anything but
// Enter changes nothing and reports nothing.
void setPasswordCommand(StoreHandle& store);

}  // namespace tv
