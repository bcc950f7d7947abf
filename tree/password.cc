// Entry passwords: the sums of a typed text, the prompt, the check, the
// link key and the set-password command.  Nothing here keeps the typed
// text: the input line is wiped as soon as the sums are taken.
#include "tree/password.h"

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/format.h"

namespace tv {

namespace {

// The status of a wrong or cancelled password.
constexpr StatusCode kStatusBadPassword = 5;
// The lowest format whose nodes hold a password.
constexpr int kFirstPasswordFormat = 2;

// Zeroes the input line through a volatile pointer, so that the stores
// cannot be dropped as dead: the password must not outlive its prompt.
void wipeLineBuffer() {
  volatile char* p = lineBuffer;
  for (std::size_t i = 0; i < kLineBufferSize; ++i) p[i] = '\0';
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
  const KeyCode key = readLine(lineBuffer, sizeof lineBuffer, " Password:", kAnswerKeys, true);
  if (key != KEY_ENTER) {
    wipeLineBuffer();
    return std::nullopt;
  }
  const PasswordSums sums = passwordSums(lineBuffer);
  wipeLineBuffer();
  node.lastTyped = sums.check;
  return sums;
}

bool verifyPassword(StoreHandle& store, EntryNode* node) {
  assert(node != nullptr);
  const std::optional<PasswordSums> sums = askPassword(*node);
  if (sums && sums->hash == node->passHash && sums->check == node->passCheck) {
    node->passAccum = sums->accum;
    return true;
  }
  const MessagePrinter printer = activePrinter();
  (void)printer("Incorrect password !\n", nullptr, 0);
  releaseNode(store, node);
  statusCode = kStatusBadPassword;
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
