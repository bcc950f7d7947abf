// Entry passwords: the prompt, the check and the set-password command.  Nothing here keeps the
// typed text: the prompt reads into a buffer of its own, never the shell's input line (whose fields
// the command that asks is still using), and wipes it as soon as the sums are taken; the line
// reader and the console wipe their copies (shell/input.h readLine), and from the first prompt on
// the process makes no core dump.
#include "tree/password.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "platform/secret.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/records.h"

namespace tv {

namespace {

// The lowest format whose nodes hold a password.
constexpr int kFirstPasswordFormat = 2;

// The buffer the password is typed into, as long as the shell's line.
using PasswordBuffer = std::array<char, kLineBufferSize>;

// Zeroes the typed password so that the stores cannot be dropped as dead:
// the password must not outlive its prompt.
void wipe(PasswordBuffer& buffer) { platform::wipeBytes(buffer.data(), buffer.size()); }

// What the prompt asks behind the entry's name; what the set-password
// command asks the second time, and what it says when the two texts differ.
constexpr char kPasswordPrompt[] = " Password:";
constexpr char kRepeatPrompt[] = " Password again:";
constexpr char kPasswordsDiffer[] = "The passwords differ: nothing changed.\n";

// What the set-password command says the first time in a run: what a
// password protects and what it does not.  The Chinese text is GB2312.
constexpr char kPasswordNotice[] =
    "A password is a lock inside the program, not encryption: anyone with the\n"
    "     file can read its records and open the entry without it.  For secrecy\n"
    "     keep the container on an encrypted disk, or encrypt the file itself.";
// "密码只是程序里的一把锁，不是加密：有这个文件的人能读出记录，不用密码
//  也能打开条目。要保密，请把容器放在加密的磁盘上，或者把文件本身加密。"
constexpr char kPasswordNoticeChinese[] =
    "\xc3\xdc\xc2\xeb\xd6\xbb\xca\xc7\xb3\xcc\xd0\xf2"
    "\xc0\xef\xb5\xc4\xd2\xbb\xb0\xd1\xcb\xf8\xa3\xac"
    "\xb2\xbb\xca\xc7\xbc\xd3\xc3\xdc\xa3\xba\xd3\xd0"
    "\xd5\xe2\xb8\xf6\xce\xc4\xbc\xfe\xb5\xc4\xc8\xcb"
    "\xc4\xdc\xb6\xc1\xb3\xf6\xbc\xc7\xc2\xbc\xa3\xac"
    "\xb2\xbb\xd3\xc3\xc3\xdc\xc2\xeb"
    "\n     "
    "\xd2\xb2\xc4\xdc\xb4\xf2\xbf\xaa\xcc\xf5\xc4\xbf"
    "\xa1\xa3\xd2\xaa\xb1\xa3\xc3\xdc\xa3\xac\xc7\xeb"
    "\xb0\xd1\xc8\xdd\xc6\xf7\xb7\xc5\xd4\xda\xbc\xd3"
    "\xc3\xdc\xb5\xc4\xb4\xc5\xc5\xcc\xc9\xcf\xa3\xac"
    "\xbb\xf2\xd5\xdf\xb0\xd1\xce\xc4\xbc\xfe\xb1\xbe"
    "\xc9\xed\xbc\xd3\xc3\xdc\xa1\xa3";

// Asks for node's password behind its name with prompt, in secret mode,
// into typed.  True when Enter ended the prompt; otherwise typed is wiped.
bool typePassword(const EntryNode& node, const char* prompt, PasswordBuffer& typed) {
  // Before the first byte is read: a core dumped later would hold it.
  (void)platform::forbidCoreDumps();
  freshLine();
  platform::console().write(nodeName(node));
  const KeyCode key = readLine(typed.data(), typed.size(), prompt, kAnswerKeys, true);
  reportRefusedLine();
  if (key == KEY_ENTER) return true;
  wipe(typed);
  return false;
}

}  // namespace

PasswordState passwordState;

void resetPasswordState() { passwordState = PasswordState{}; }

std::optional<PasswordSums> askPassword(EntryNode& node) {
  PasswordBuffer typed{};
  if (!typePassword(node, kPasswordPrompt, typed)) return std::nullopt;
  const PasswordSums sums = passwordSums(typed.data());
  wipe(typed);
  node.lastTyped = sums.check;
  return sums;
}

namespace {

// True when the links of node, decoded with the key of accum, lead to what
// an entry's links lead to: a first child that is a node of this entry,
// stored where it says it is, and a record chain that reads as one.  The
// check of the hash is weak (different texts pass it); a text that passes
// it but gives another key would decode the links into the middle of other
// data, and the entry must then stay as closed as after a wrong password.
bool linksDecode(StoreHandle& store, const EntryNode& node, std::uint32_t accum) {
  EntryNode decoded = node;
  decoded.passAccum = accum;
  unpackNode(store, decoded);
  if (decoded.childPos != 0) {
    const NodeRef child = readNodeRef(store, decoded.childPos);
    const bool sound = child && child->selfPos == decoded.childPos &&
                       child->parentPos == node.selfPos &&
                       (child->status == kNodeLive || child->status == kNodeDeleted);
    if (!sound) return false;
  }
  return chainLooksSound(store, decoded);
}

}  // namespace

bool checkPassword(StoreHandle& store, EntryNode& node) {
  const std::optional<PasswordSums> sums = askPassword(node);
  bool right = sums && sums->hash == node.passHash && sums->check == node.passCheck;
  if (right && node.passAccum != 0) {
    // An entry opened already (the current entry) holds its links plain and
    // the key they are stored with; the hidden copies it was read with may
    // be stale (a child moved out, the password changed since).  The right
    // password is the one in effect now: the one whose key it holds.
    right = sums->accum == node.passAccum;
  } else if (right) {
    right = linksDecode(store, node, sums->accum);
  }
  if (right) {
    node.passAccum = sums->accum;
    return true;
  }
  const MessagePrinter printer = activePrinter();
  (void)printer("Incorrect password !\n", nullptr, 0);
  statusCode = kStatusUnreadable;
  return false;
}

bool verifyPassword(StoreHandle& store, EntryNode* node) {
  assert(node != nullptr);
  if (checkPassword(store, *node)) return true;
  releaseNode(store, node);
  return false;
}

void setPasswordCommand(StoreHandle& store) {
  // A node too small for the password fields could not keep one (only a
  // damaged header pairs such nodes with a password format).
  if (store.formatVersion < kFirstPasswordFormat || store.currentEntry == nullptr ||
      store.nodeSize < kMaxNodeSize) {
    showNotice(commandText(TXT_NO_PASSWORD));
    return;
  }
  if (!passwordState.noticeShown) {
    passwordState.noticeShown = true;
    showNotice(messageState.chinese ? kPasswordNoticeChinese : kPasswordNotice);
    platform::console().newline();
  }
  EntryNode& entry = *store.currentEntry;
  PasswordBuffer typed{};
  if (!typePassword(entry, kPasswordPrompt, typed)) return;
  if (inputState.confirmsPasswords) {
    // The texts are compared, not their sums: different texts can share
    // the sums.  Cancelled the second time, nothing changes either.
    PasswordBuffer again{};
    const bool repeated = typePassword(entry, kRepeatPrompt, again);
    const bool same = repeated && std::strcmp(typed.data(), again.data()) == 0;
    wipe(again);
    if (!same) {
      wipe(typed);
      if (repeated) {
        const MessagePrinter printer = activePrinter();
        (void)printer(kPasswordsDiffer, nullptr, 0);
        statusCode = kStatusUnreadable;
      }
      return;
    }
  }
  const PasswordSums sums = passwordSums(typed.data());
  wipe(typed);
  entry.lastTyped = sums.check;
  entry.passHash = sums.hash;
  entry.passCheck = sums.check;
  entry.dirty |= kNodeDirty;
  // Hash 0 means no password: the links go back to plain from the next
  // write-back on.
  entry.passAccum = sums.hash == 0 ? 0 : sums.accum;
}

}  // namespace tv
