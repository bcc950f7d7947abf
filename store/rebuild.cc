// The rebuild and its safe swap.
//
// The copy is written to the work file in the container's own directory,
// so that a single rename, atomic on the same file system, replaces the old
// file.  Until that rename the old file is untouched (its header is written
// back as at any close), so every failure leaves the container as it was.
// A work file that is already there is taken over only when it is a
// container (the copy a failed rebuild left behind); anything else of that
// name is somebody's file and the rebuild stops.
#include "store/rebuild.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tree/create.h"
#include "tree/walk.h"

namespace tv {

RebuildState rebuildState;
bool rebuildAppendsInOrder = true;

namespace {

constexpr char kFailText[] = "Fail to rebuild";

// The work file's name beside the container at path.
std::string workFileFor(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return dir + kRebuildWorkName;
}

// True when name may be written as the work file: it does not exist, or it
// holds a container (a copy a failed rebuild left) and could be removed.
bool workFileFree(const std::string& name) {
  auto& files = platform::files();
  if (!files.exists(name)) return true;
  auto file = files.open(name, platform::OpenMode::readBinary);
  if (!file) return false;
  std::uint8_t head[kHeadSize] = {};
  (void)file->read(head, sizeof head);
  (void)file->close();
  if (magicKind(head) == MagicKind::none) return false;
  return files.remove(name);
}

// Reads the values of a record copy from the old container, as a read of
// the record by key would, into values; each value's bytes (and a NUL
// after them) lie in bytes.
void readValues(StoreHandle& old, const EntryNode& entry, const std::uint8_t* record,
                std::vector<Value>& values, std::vector<char>& bytes) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ValueRef ref = getValueRef(record + entry.recHeaderSize + kValueRefSize * i);
    if (ref.length != 0) total += std::size_t{ref.length} + 2;
  }
  if (bytes.size() < total) bytes.resize(total);
  std::size_t at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].owned.reset();
    values[i].data = nullptr;
    values[i].length = 0;
    ValueRef ref = getValueRef(record + entry.recHeaderSize + kValueRefSize * i);
    if (ref.length == 0) continue;
    char* place = bytes.data() + at;
    at += std::size_t{ref.length} + 2;
    std::size_t got = readAt(old, place, 1, ref.length, ref.position);
    place[got] = '\0';
    if (got == 0) continue;
    values[i].data = place;
    values[i].length = static_cast<std::uint16_t>(got);
  }
}

}  // namespace

void copyRecordInto(StoreHandle& old, EntryNode& entry, const std::uint8_t* record) {
  StoreHandle* target = rebuildState.target;
  if (target == nullptr || target->currentEntry == nullptr) return;
  EntryNode& copy = *target->currentEntry;
  RebuildState& state = rebuildState;
  const std::int32_t key = getI32(record);
  if (state.copyEntry != copy.selfPos) {
    state.copyEntry = copy.selfPos;
    state.cursor = AppendCursor{};
    if (!rebuildAppendsInOrder) state.cursor.block = -1;
  } else if (key <= state.lastKey) {
    state.cursor.block = -1;
  }
  state.lastKey = key;
  // The usual case: the values go straight from the old file to the copy.
  if (appendCopiedRecord(*target, copy, state.cursor, key, old, entry, record, state.valueBytes)) {
    return;
  }
  std::vector<Value>& values = state.values;
  values.resize(static_cast<std::size_t>(entry.dau > 0 ? entry.dau : 0));
  readValues(old, entry, record, values, state.valueBytes);
  if (state.cursor.block >= 0) {
    (void)appendRecord(*target, copy, state.cursor, key, values);
  } else {
    (void)putRecord(*target, copy, key, values, true);
  }
  freeValues(values);
}

std::unique_ptr<StoreHandle> rebuildContainer(std::unique_ptr<StoreHandle> old,
                                              const char* target) {
  if (!old) return old;
  platform::console().write("\tRebuild ...");
  std::string name = target != nullptr ? std::string(target) : workFileFor(old->path);
  if (target == nullptr && !workFileFree(name)) {
    MessagePrinter print = activePrinter();
    print("exists and is not a container: it is left as it is.", name.c_str(), 0);
    showNotice(kFailText);
    return old;
  }
  std::unique_ptr<StoreHandle> copy =
      createContainer(name.c_str(), old->formatVersion, target == nullptr, target == nullptr);
  if (!copy) {
    showNotice(kFailText);
    return old;
  }

  rebuildState.target = copy.get();
  copyRecordHook = copyRecordInto;
  std::int16_t result = walkTree(*old, old->header.rootEntry, copyEntryInto, copy.get(), true);
  copyRecordHook = nullptr;
  rebuildState = RebuildState{};
  // The copy's header is written and the file put on the disk here; a copy
  // that could not be written whole never takes the container's place.
  bool written = closeContainer(std::move(copy), nullptr);

  if (result >= 1 || !written) {
    showNotice(kFailText);
    return old;
  }
  if (target != nullptr) return old;

  // The copy takes the old file's name while the old one is still open and
  // held.  Once it has, what the old one still had unwritten is of no use:
  // it goes without a write-back or a sync of a file that no longer has a
  // name.  Only when the rename fails is the old one closed as usual.
  std::string path = old->path;
  if (!platform::files().rename(name, path)) {
    closeContainer(std::move(old), nullptr);
    // The old file is still whole under its name: open it again.
    showNotice(kFailText);
    return openContainer(path.c_str(), true);
  }
  discardContainer(std::move(old));
  return openContainer(path.c_str(), false);
}

}  // namespace tv
