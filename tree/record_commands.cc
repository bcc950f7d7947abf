// The record commands: del, undel and revive, rekey, and the storage line
// of space.  Each resolves its entry, works through findRecord
// and changeRecordState, and shows its own messages; the dispatcher adds
// nothing.  The texts with arguments come from the message and command
// files and are filled by formatText only.
#include "tree/record_commands.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/format.h"
#include "platform/platform.h"
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/records.h"
#include "store/stamps.h"
#include "tree/node.h"
#include "tree/paths.h"

namespace tv {

namespace {

// The revive command that offers each deleted record in turn; undel
// brings back the first only.
constexpr std::int16_t kReviveEach = kCmdRevive;

// A revive whose entry path leaves statusCode below this has failed (the
// resolution has reported why).
constexpr StatusCode kReviveFailureLimit = 32752;

constexpr const char* kReuseQuestion = "reuse %ld ? [y/n/Esc/all]";
constexpr const char* kNothingDeleted = "< None >";

// The storage line's entry text skips the "--  %s" that the entry line
// fills with a name.
constexpr std::size_t kStorageLineSkip = 6;

void printLine(std::string_view text) {
  platform::Console& console = platform::console();
  console.write(text);
  console.newline();
}

// After a record reference that did not resolve: the resolution has
// already reported a path that was not found or a refused password, but
// not a number part that is no number or none a key can be.
void reportBadReference(std::int32_t key) {
  if (const char* text = badKeyText(statusCode)) showMessage(key, text, MSG_NEWLINE);
}

// The new key of a rekey that names another entry: a record is re-keyed
// within its own entry.
constexpr const char* kRekeyToOtherEntryText =
    "A new key is a number: rekey keeps the record in its entry (copy it to another).";

// The entry of a command that takes an optional entry path: the path's
// node (asking the password of a protected one), or the current entry
// without a path.  Sets ok false when the path did not resolve.
NodeRef commandEntry(StoreHandle& store, const char* path, bool& ok) {
  ok = true;
  if (path == nullptr) return {store, store.currentEntry};
  NodeRef node(store, openPath(&store, path));
  if (statusCode < kReviveFailureLimit) {
    ok = false;
    return {};
  }
  return node;
}

}  // namespace

void deleteRecordCommand(StoreHandle& store, const char* address) {
  std::int32_t key = 0;
  NodeRef node(store, parseRecordRef(&store, address, key));
  node.keepAfter();  // the next record line may name the same entry
  if (succeeded(statusCode)) {
    (void)findRecord(&store, node.get(), key, FindMode::remove);
    if (!succeeded(statusCode)) {
      showMessage(key, messageText(static_cast<std::size_t>(statusCode)), MSG_NEWLINE);
    }
  } else {
    reportBadReference(key);
  }
}

void reviveCommand(StoreHandle& store, const char* path, std::int16_t code) {
  bool ok = true;
  const NodeRef node = commandEntry(store, path, ok);
  if (!ok) return;
  const bool offerEach = code == kReviveEach;
  // An "a" makes its question stop being asked for the rest of the command.
  bool overwriteAll = false;
  bool reuseAll = false;
  std::int32_t after = 0;   // the next deleted record lies after this position
  bool unreadable = false;  // a block could not be read: the command failed

  for (int found = 1;; ++found) {
    const std::int32_t pos = findRecord(&store, node.get(), after, FindMode::nextDeleted);
    if (pos <= 0) {
      if (found == 1) printLine(kNothingDeleted);
      break;
    }
    // The search for a live twin below needs the shared buffer again.
    std::vector<std::uint8_t> kept = recordState.recordBuffer;
    const std::int32_t key = getI32(kept.data() + kSlotKeyOffset);
    // Stepping past pos: a slot is more than one byte long, so pos + 1 and
    // pos lead to the same next slot; the last position has none after it.
    const bool lastPosition = pos == std::numeric_limits<std::int32_t>::max();
    const std::int32_t pastThis = lastPosition ? pos : pos + 1;

    const std::int32_t livePos = findRecord(&store, node.get(), key, FindMode::find);
    if (livePos > 0 && succeeded(statusCode)) {
      char answer = 'a';
      if (!overwriteAll) answer = showMessage(key, messageText(MSG_OVERWRITE), MSG_ALL_QUESTION);
      if (answer == 'a') overwriteAll = true;
      if (answer != 'y' && answer != 'a') {
        if (!offerEach || lastPosition) break;
        after = pastThis;
        continue;
      }
      std::vector<std::uint8_t> live = recordState.recordBuffer;
      changeRecordState(store, *node, live, -1, livePos);
    } else if (statusCode != kStatusNoRecord) {
      // A block could not be read: the key may be live in it, and a second
      // live copy would damage the entry.
      showMessage(key, messageText(static_cast<std::size_t>(statusCode)), MSG_NEWLINE);
      unreadable = true;
      break;
    } else if (offerEach && !reuseAll) {
      const char answer = showMessage(key, kReuseQuestion, MSG_ALL_QUESTION);
      if (answer == kAnswerEsc) break;
      if (answer == 'a') reuseAll = true;
      if (answer != 'y' && answer != 'a') {
        if (lastPosition) break;
        after = pastThis;
        continue;
      }
    }

    // Back to live with its old key and values; a stamped entry stamps it.
    changeRecordState(store, *node, kept, +1, pos);
    showMessage(key, commandText(TXT_REVIVED), MSG_NEWLINE);
    if (!offerEach || lastPosition) break;
    after = pos;
  }
  // The searches for a live twin leave "no such record" behind; the
  // command itself succeeded unless a block could not be read.  The node
  // is written back after this, so that a failed write-back still shows.
  if (!unreadable) statusCode = kStatusOk;
}

void rekeyCommand(StoreHandle& store, const char* address, const char* newKey) {
  // A new key that is no number, or none a key can be, is refused before
  // the entry is looked up (and its password asked): it would read as key 0
  // or as the nearest key.
  if (newKey != nullptr && std::strchr(newKey, '\\') != nullptr) {
    statusCode = kStatusNotANumber;
    showMessage(0, kRekeyToOtherEntryText, MSG_NEWLINE);
    return;
  }
  if (newKey == nullptr || !isRecordNumber(newKey)) {
    statusCode = kStatusNotANumber;
    reportBadReference(0);
    return;
  }
  const std::optional<std::int32_t> newKeyRead = recordKey(newKey);
  if (!newKeyRead) {
    statusCode = kStatusKeyRange;
    reportBadReference(0);
    return;
  }
  const std::int32_t key = *newKeyRead;
  std::int32_t oldKey = 0;
  const NodeRef node(store, parseRecordRef(&store, address, oldKey));
  if (statusCode != kStatusOk) {
    reportBadReference(oldKey);
    return;
  }
  std::int32_t shownKey = oldKey;
  const std::int32_t pos = findRecord(&store, node.get(), oldKey, FindMode::find);
  if (pos > 0 && succeeded(statusCode)) {
    const std::int32_t taken = findRecord(&store, node.get(), key, FindMode::find);
    if (taken > 0 && succeeded(statusCode)) {
      statusCode = kStatusTaken;
      shownKey = key;
    } else if (statusCode == kStatusNoRecord) {
      // Only the key changes: the slot's stamp and values stay as they are.
      rekeySlot(store, *node, pos, key);
      statusCode = kStatusOk;
      return;
    }
    // Any other status: a block could not be read, and the new key may be
    // live in it; nothing is changed.
  }
  showMessage(shownKey, messageText(static_cast<std::size_t>(statusCode)), MSG_NEWLINE);
}

void spaceCommand(StoreHandle& store, const char* path) {
  bool ok = true;
  const NodeRef node = commandEntry(store, path, ok);
  if (!ok || !node) return;
  platform::Console& console = platform::console();
  const std::string where = fullPath(store, *node);
  const std::string when = formatStamp(node->stamp, store.flags);
  console.write(
      formatText("  %s    %s\n", {FormatArg::text(where.c_str()), FormatArg::text(when.c_str())}));

  std::string_view counts = commandText(TXT_ENTRY_LINE);
  counts.remove_prefix(std::min(kStorageLineSkip, counts.size()));
  console.write(formatText(
      counts, {FormatArg::number32(node->recordCount), FormatArg::number32(node->byteCount)}));
  if (store.formatVersion != 0) {
    console.write(
        formatText(commandText(TXT_ENTRY_RECORDS), {FormatArg::number32(node->childCount)}));
  }
  console.write(formatText("DAU:%d%s", {FormatArg::number16(node->dau),
                                        FormatArg::text(node->timeFlag != 0 ? "(tm)" : "")}));
  console.write(formatText("  Pre-alloc:%d\n", {FormatArg::number16(node->preAlloc)}));
}

}  // namespace tv
