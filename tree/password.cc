// Entry passwords: the sums of a typed text, the prompt, the check, the
// link key and the set-password command.  Nothing here keeps the typed
// text: the prompt reads into a buffer of its own, never the shell's input
// line (whose fields the command that asks is still using), and wipes it
// as soon as the sums are taken.
#include "tree/password.h"

#include <array>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/format.h"
#include "store/records.h"

namespace tv {

namespace {

// The status of a wrong or cancelled password.
constexpr StatusCode kStatusBadPassword = 5;
// The lowest format whose nodes hold a password.
constexpr int kFirstPasswordFormat = 2;

// The buffer the password is typed into, as long as the shell's line.
using PasswordBuffer = std::array<char, kLineBufferSize>;

// Zeroes the typed password through a volatile pointer, so that the stores
// cannot be dropped as dead: the password must not outlive its prompt.
void wipe(PasswordBuffer& buffer) {
  volatile char* p = buffer.data();
  for (std::size_t i = 0; i < buffer.size(); ++i) p[i] = '\0';
}

// The node's name, never reading past its field.
std::string_view nodeName(const EntryNode& node) {
  const void* end = std::memchr(node.name, '\0', sizeof node.name);
  const std::size_t length =
      end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - node.name)
                     : sizeof node.name;
  return {node.name, length};
}

}  // namespace

PasswordSums passwordSums(const char* text) {
  const std::size_t length = std::strlen(text);
  // All sums wrap at 32 bits; the unsigned types make that well defined.
  std::uint32_t hash = static_cast<std::uint32_t>(length);
  std::uint32_t accum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint32_t>(static_cast<std::int8_t>(text[i]));
    const auto k = static_cast<std::uint32_t>(i + 1);
    hash += (c * k) << (i % kPasswordShiftModulus);
    accum += k * static_cast<std::uint32_t>(kPasswordPositionMultiplier) * c;
  }
  PasswordSums sums;
  sums.hash = static_cast<std::int32_t>(hash);
  sums.accum = accum;
  sums.check = length == 0 ? std::int8_t{0} : static_cast<std::int8_t>(text[length - 1]);
  return sums;
}

std::optional<PasswordSums> askPassword(EntryNode& node) {
  freshLine();
  platform::console().write(nodeName(node));
  PasswordBuffer typed{};
  const KeyCode key = readLine(typed.data(), typed.size(), " Password:", kAnswerKeys, true);
  if (key != KEY_ENTER) {
    wipe(typed);
    return std::nullopt;
  }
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
    EntryNode* child = readNode(store, decoded.childPos);
    const bool sound = child != nullptr && child->selfPos == decoded.childPos &&
                       child->parentPos == node.selfPos &&
                       (child->status == kNodeLive || child->status == kNodeDeleted);
    releaseNode(store, child);
    if (!sound) return false;
  }
  return chainLooksSound(store, decoded);
}

}  // namespace

bool checkPassword(StoreHandle& store, EntryNode& node) {
  const std::optional<PasswordSums> sums = askPassword(node);
  if (sums && sums->hash == node.passHash && sums->check == node.passCheck &&
      linksDecode(store, node, sums->accum)) {
    node.passAccum = sums->accum;
    return true;
  }
  const MessagePrinter printer = activePrinter();
  (void)printer("Incorrect password !\n", nullptr, 0);
  statusCode = kStatusBadPassword;
  return false;
}

bool verifyPassword(StoreHandle& store, EntryNode* node) {
  assert(node != nullptr);
  if (checkPassword(store, *node)) return true;
  releaseNode(store, node);
  return false;
}

std::int32_t linkKey(const EntryNode& node) {
  // The remainder is below 32000, so with a signed character added it
  // always fits 16 bits; the cast only fixes the width the key is kept in.
  const auto remainder = static_cast<std::int32_t>(node.passAccum % kPasswordKeyModulus);
  return static_cast<std::int16_t>(remainder + node.passCheck);
}

void setPasswordCommand(StoreHandle& store) {
  // A node too small for the password fields could not keep one (only a
  // damaged header pairs such nodes with a password format).
  if (store.formatVersion < kFirstPasswordFormat || store.currentEntry == nullptr ||
      store.nodeSize < kMaxNodeSize) {
    showNotice(commandText(TXT_NO_PASSWORD));
    return;
  }
  EntryNode& entry = *store.currentEntry;
  const std::optional<PasswordSums> sums = askPassword(entry);
  if (!sums) return;
  entry.passHash = sums->hash;
  entry.passCheck = sums->check;
  entry.dirty |= kNodeDirty;
  // Hash 0 means no password: the links go back to plain from the next
  // write-back on.
  entry.passAccum = sums->hash == 0 ? 0 : sums->accum;
}

}  // namespace tv
