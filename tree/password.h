// Entry passwords.  The password itself is never stored: the node keeps a
// hash of it and its last character, and while the entry is protected its
// two links are stored shifted by a key taken from a second sum over the
// text, so that without the password the entry looks empty.
#pragma once

#include <cstdint>
#include <optional>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// The numbers of the scheme.  Every container this program reads and
// writes uses these values: changing one makes protected entries of
// existing containers impossible to open.
inline constexpr int kPasswordShiftModulus = 7;
inline constexpr std::int32_t kPasswordPositionMultiplier = 131;
inline constexpr std::uint32_t kPasswordKeyModulus = 32000;

// What a password prompt gave.
struct PasswordSums {
  std::int32_t hash = 0;    // H
  std::uint32_t accum = 0;  // A
  std::int8_t check = 0;    // Q, the last character (0 for the empty text)
};

// The sums of a password text (bytes taken as signed 8-bit values).
[[nodiscard]] PasswordSums passwordSums(const char* text);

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

// The key that shifts the links of a protected node, sign-extended.
[[nodiscard]] std::int32_t linkKey(const EntryNode& node);

// The set-password command: sets, changes or (with an empty text) removes
// the password of the current entry.
void setPasswordCommand(StoreHandle& store);

}  // namespace tv
