// The open container: positioned access, open, create and close.
//
// Open tries the name as given, then with ".zoz" and ".voz", through the
// search path.  A file is taken when its first 17 bytes hold one of the
// three magics and its head describes a layout this program can hold; its
// header rest is read into the handle's image, which is written back only
// when the container is closed.
#include "store/container.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cached_file.h"
#include "platform/platform.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/stamps.h"
#include "tree/node.h"

namespace tv {

ContainerState containerState;

void resetContainerState() { containerState = ContainerState{}; }

namespace {

bool heldHere(const std::optional<platform::FileIdentity>& identity) {
  const std::vector<platform::FileIdentity>& held = containerState.heldFiles;
  return identity && std::find(held.begin(), held.end(), *identity) != held.end();
}

// Takes the writer's lock for store's file, unless this process already
// holds that file (the open command reading the open container back), and
// records it as held.  False when another process holds it.
bool holdFile(StoreHandle& store) {
  store.identity = store.file->identity();
  if (!heldHere(store.identity) && !store.file->lockExclusive()) {
    store.identity.reset();
    return false;
  }
  if (store.identity) containerState.heldFiles.push_back(*store.identity);
  return true;
}

void releaseFile(StoreHandle& store) {
  if (!store.identity) return;
  std::vector<platform::FileIdentity>& held = containerState.heldFiles;
  auto found = std::find(held.begin(), held.end(), *store.identity);
  if (found != held.end()) held.erase(found);
  store.identity.reset();
}

// Writes the header rest image where it belongs, after the head.
void writeHeaderRest(StoreHandle& store) {
  auto image = encodeHeaderRest(store.header);
  writeAt(store, image.data(), store.restLength, static_cast<std::int64_t>(kHeadSize));
}

}  // namespace

StoreHandle::~StoreHandle() {
  releaseFile(*this);
  delete currentEntry;
}

std::size_t readAt(StoreHandle& store, void* buffer, std::size_t size, std::size_t count,
                   std::int64_t pos) {
  if (!store.file || size == 0 || count == 0 || pos < 0) return 0;
  return store.file->readAt(pos, buffer, size * count) / size;
}

void writeAt(StoreHandle& store, const void* buffer, std::size_t size, std::int64_t pos) {
  if (!store.file || size == 0 || pos < 0 || !store.writable()) return;
  (void)store.file->writeAt(pos, buffer, size);
}

namespace {

bool endsWithIgnoringCase(std::string_view text, std::string_view tail) {
  if (text.size() < tail.size()) return false;
  text = text.substr(text.size() - tail.size());
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char a = text[i], b = tail[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
    if (a != b) return false;
  }
  return true;
}

// The version text of a head: what follows the blank of the first " V" of
// its text, up to NUL or CR, at most 9 characters.  Returns true when it
// ends at a CR (an old-style head).  Nothing is read past the 27 bytes.
bool readVersionText(const std::uint8_t* head, char* versionText) {
  std::memset(versionText, 0, kVersionTextSize);
  std::string_view bytes(reinterpret_cast<const char*>(head), kHeadSize);
  std::string_view text = bytes.substr(0, std::min(bytes.find('\0'), bytes.size()));
  std::size_t mark = text.find(" V");
  if (mark == std::string_view::npos) return false;
  std::string_view rest = bytes.substr(mark + 1);
  std::size_t end = rest.find_first_of(std::string_view("\0\r", 2));
  std::string_view version = rest.substr(0, std::min(end, kVersionTextSize - 1));
  version.copy(versionText, version.size());
  return end != std::string_view::npos && rest[end] == '\r';
}

// Takes over an opened file as a container when its head is one.  Returns
// the handle, or none with status set: 1 when no magic matched, 5 when the
// head or header rest is damaged.  filePath is the file's own path (links
// resolved).
std::unique_ptr<StoreHandle> takeContainer(std::unique_ptr<platform::File> file, std::uint8_t* head,
                                           const std::string& filePath, StatusCode& status) {
  std::memset(head, 0, kHeadSize);
  if (!file->seek(0)) {
    status = kStatusNotContainer;
    return nullptr;
  }
  (void)file->read(head, kHeadSize);
  MagicKind kind = magicKind(head);
  if (kind == MagicKind::none) {
    status = kStatusNotContainer;
    return nullptr;
  }
  auto store = std::make_unique<StoreHandle>();
  if (static_cast<std::int8_t>(head[kFormatVersionOffset]) > kOldHeadVersionAbove) {
    store->formatVersion = kFormats[0].formatVersion;
    store->restLength = kFormats[0].restLength;
    store->nodeSize = kFormats[0].nodeSize;
  } else {
    store->formatVersion = head[kFormatVersionOffset];
    store->restLength = head[kRestLengthOffset];
    store->nodeSize = head[kNodeSizeOffset];
  }
  bool oldStyle = readVersionText(head, store->versionText);
  store->flags = (kind != MagicKind::legacy && !oldStyle) ? kSecondsStampsFlag : 0;

  // A layout this program cannot hold is a damaged header, not a guess:
  // a header rest too short for its format's fields would open as a
  // container that holds nothing, and a rebuild would make it so.
  std::int64_t length = file->length();
  if (!descriptorHoldsFormat(store->formatVersion, store->restLength, store->nodeSize) ||
      length < 0 || length > INT32_MAX) {
    status = kStatusUnreadable;
    return nullptr;
  }
  std::uint8_t image[kMaxRestLength] = {};
  if (store->restLength > 0) {
    if (!file->seek(static_cast<std::int64_t>(kHeadSize)) ||
        file->read(image, store->restLength) != store->restLength) {
      status = kStatusUnreadable;
      return nullptr;
    }
  }
  store->header = decodeHeaderRest(image);
  if (store->header.totalRecords < 0) {
    status = kStatusUnreadable;
    return nullptr;
  }
  store->fileEnd = static_cast<std::int32_t>(length);
  store->path = searchPath.lastOpenedPath;
  store->filePath = filePath;
  auto cached = std::make_unique<platform::CachedFile>(
      std::move(file), containerState.cache.pageSize, containerState.cache.maxPages);
  cached->useJournal(platform::journalNameFor(store->filePath));
  store->file = std::move(cached);
  return store;
}

// A session that ended without closing the container (a kill, a power
// cut) may have left its journal: the file goes back to its last
// checkpoint before anything reads it.  Only with the writer's lock, and
// never for a file this process holds (its journal is in use).  A file
// open for reading only is shown as its last checkpoint left it instead
// (file becomes that view) and nothing is written.  A journal that is not
// this user's to apply (another user's, a link or a FIFO at its name, one
// for another file that cannot be moved aside) is never applied, and the
// container opens for reading only (readOnly set).
void rollBackJournal(std::unique_ptr<platform::File>& file, const std::string& path,
                     bool& readOnly) {
  if (heldHere(file->identity())) return;
  const std::string journal = platform::journalNameFor(path);
  MessagePrinter print = activePrinter();
  auto refuse = [&](const char* why) {
    print((std::string(why) + (readOnly ? "." : "; the container opens for reading only.")).c_str(),
          journal.c_str(), MSG_NEWLINE);
    readOnly = true;
  };
  if (readOnly) {
    using Kind = platform::JournalOutlook::Kind;
    std::vector<platform::JournalImage> pages;
    const platform::JournalOutlook outlook =
        platform::outlookOfJournal(*file, platform::files(), journal, &pages);
    switch (outlook.kind) {
      case Kind::rollBack:
        file =
            platform::viewAtCheckpoint(std::move(file), outlook.checkpointLength, std::move(pages));
        print(
            "was not closed after its last change (or is open elsewhere): it is shown as its "
            "last checkpoint left it, and nothing is written to it.",
            path.c_str(), MSG_NEWLINE);
        break;
      case Kind::otherOwner: refuse("belongs to another user: not applied"); break;
      case Kind::notRegular:
        refuse("is not a regular file (a link, a FIFO or a directory): not applied");
        break;
      case Kind::unmatched: refuse("was made for another file: not applied"); break;
      case Kind::unreadable:
        print("cannot be read: the container may show a change in part.", journal.c_str(),
              MSG_NEWLINE);
        break;
      case Kind::none:
      case Kind::foreign:
      case Kind::nothing: break;
    }
    return;
  }
  if (!file->lockExclusive()) return;
  std::string aside;
  switch (platform::recoverJournal(*file, platform::files(), journal, &aside)) {
    case platform::JournalRecovery::rolledBack:
      print("was not closed after its last change: it is back as its last checkpoint left it.",
            path.c_str(), MSG_NEWLINE);
      break;
    case platform::JournalRecovery::failed:
      print(
          "was not closed after its last change and cannot be put back yet: its journal is "
          "kept.",
          path.c_str(), MSG_NEWLINE);
      break;
    case platform::JournalRecovery::otherOwner:
      refuse("belongs to another user: not applied");
      break;
    case platform::JournalRecovery::notRegular:
      refuse("is not a regular file (a link, a FIFO or a directory): not applied");
      break;
    case platform::JournalRecovery::keptAside:
      print(("was made for another file: not applied, kept as " + aside + ".").c_str(),
            journal.c_str(), MSG_NEWLINE);
      break;
    case platform::JournalRecovery::unmatched:
      // Kept as it is: the first change that needs a journal fails.
      print(
          "was made for another file and cannot be moved aside: not applied; changes to the "
          "container fail while it is there.",
          journal.c_str(), MSG_NEWLINE);
      break;
    case platform::JournalRecovery::unreadable: refuse("cannot be read: not applied"); break;
    case platform::JournalRecovery::none:
    case platform::JournalRecovery::removed: break;
  }
}

// Where the entry lies: where it was read (a damaged node may claim another
// position), else its own position (a node made in this session).
std::int32_t entryPosition(const EntryNode& node) {
  return node.readPos != 0 ? node.readPos : node.selfPos;
}

// True when the user is not where the header says: in another entry, or
// at the top level while the header names an entry that an open lands in
// (a live one with no password on its path, as openContainerAt restores
// it).  A saved position that no open lands in (damaged, a node that is
// not live, one behind a password) is the top level already, so a session
// that only looked around leaves the header as it found it.
bool currentEntryMoved(StoreHandle& store) {
  const std::int32_t saved = store.header.currentEntryPos;
  if (store.currentEntry != nullptr) return entryPosition(*store.currentEntry) != saved;
  if (saved <= 0) return false;
  const NodeRef node = readNodeRef(store, saved);  // read only: it goes without a write
  if (!node) return false;
  unpackNode(store, *node);
  return node->status == kNodeLive && pathIsOpen(store, *node);
}

// What an error of the file system means, for the messages of a failed
// write: the disk is full only when the system said so.
std::string failureReason(platform::FileError error, const std::string& path) {
  switch (error) {
    case platform::FileError::noSpace: return "is the disk full?";
    case platform::FileError::accessDenied:
      return "no right to write there, or the disk is read-only";
    case platform::FileError::exists:
      return platform::journalNameFor(path) + " is another file, not its journal";
    case platform::FileError::notRegular:
      return platform::journalNameFor(path) + " is a link, a FIFO or a directory, not its journal";
    case platform::FileError::notFound: return "its directory is gone";
    case platform::FileError::io:
    case platform::FileError::none: break;
  }
  return "the system reported an input/output error";
}

void reportInUse(const char* name) {
  MessagePrinter print = activePrinter();
  print("is open in another program; it is left alone.", name, MSG_NEWLINE);
  statusCode = kStatusUnreadable;
}

void reportNotAFile(const char* name, const std::string& kind) {
  MessagePrinter print = activePrinter();
  print((std::string(name) + " is " + kind + ", not a file: not used.").c_str(), nullptr,
        MSG_NEWLINE);
  statusCode = kStatusFileFailed;
}

}  // namespace

std::unique_ptr<StoreHandle> openContainer(const char* name, bool report) {
  if (name == nullptr) name = "";
  std::string requested = name;
  std::string tries[3] = {requested, requested + ".zoz", requested + ".voz"};
  bool skipZoz = endsWithIgnoringCase(requested, ".zoz");

  StatusCode status = kStatusFileNotFound;
  std::uint8_t head[kHeadSize] = {};
  std::string lastRead;  // the name of the last try that opened a file
  for (int i = 0; i < 3; ++i) {
    if (i == 1 && skipZoz) continue;
    // The name may find any file on the search path (a program, a
    // document): its head is read without the right to write, and only a
    // container is opened for writing.
    auto probe = openOnPath(tries[i].c_str(), platform::OpenMode::readBinary);
    if (!probe) continue;
    std::uint8_t probeHead[kHeadSize] = {};
    (void)probe->read(probeHead, kHeadSize);
    (void)probe->close();
    probe.reset();
    if (magicKind(probeHead) == MagicKind::none) {
      lastRead = tries[i];
      std::memcpy(head, probeHead, kHeadSize);
      status = kStatusNotContainer;
      continue;
    }
    // A container the user may not write opens for reading only, with
    // nothing locked.  A name that is a symbolic link (the user's way to
    // a container kept elsewhere) opens the file it leads to, by that
    // file's own path: the journal lies beside it.
    const std::string found = platform::files().resolvedPath(searchPath.lastOpenedPath);
    auto file = containerState.readingOnly
                    ? nullptr
                    : platform::files().open(found, platform::OpenMode::readWrite);
    bool readOnly = !file;
    if (readOnly) file = platform::files().open(found, platform::OpenMode::readBinary);
    if (!file) continue;
    lastRead = tries[i];
    rollBackJournal(file, found, readOnly);
    auto store = takeContainer(std::move(file), head, found, status);
    if (store && readOnly) {
      store->readOnly = true;
      MessagePrinter print = activePrinter();
      if (report && !containerState.readingOnly)
        print("is open for reading only: changes are refused.", store->path.c_str(), MSG_NEWLINE);
      return store;
    }
    if (store && !holdFile(*store)) {
      // One writer at a time: a second process would overwrite the first
      // one's header and tree with its own stale copy.
      if (report) reportInUse(store->path.c_str());
      statusCode = kStatusUnreadable;
      return nullptr;
    }
    if (store) return store;
    if (status == kStatusUnreadable) {
      statusCode = status;
      if (report) showMessage(requested.c_str(), messageText(MSG_UNREADABLE), MSG_PLAIN);
      return nullptr;
    }
  }
  // Set before the messages, so that they are copied as a failure's.
  statusCode = status;
  if (messageState.openFailureHook != nullptr) {
    const char* shown = lastRead.empty() ? requested.c_str() : lastRead.c_str();
    messageState.openFailureHook(shown, std::span<const std::uint8_t>(head, kHeadSize), report);
  }
  if (report) {
    showMessage(requested.c_str(), messageText(static_cast<std::size_t>(status)), MSG_PLAIN);
  }
  return nullptr;
}

std::unique_ptr<StoreHandle> createContainer(const char* name, int format, bool mustBeNew,
                                             bool scratch) {
  if (name == nullptr) name = "";
  // A link, a FIFO, a directory at the name is never made a container (nor
  // followed, nor waited on): a link planted in a shared directory would
  // have the file it leads to emptied.
  if (const std::string kind = platform::files().nonFileKind(name); !kind.empty()) {
    reportNotAFile(name, kind);
    return nullptr;
  }
  // A file that another process holds as its container is not emptied
  // under it.
  if (!mustBeNew) {
    if (auto existing = platform::files().open(name, platform::OpenMode::readWrite)) {
      if (!heldHere(existing->identity()) && !existing->lockExclusive()) {
        reportInUse(name);
        return nullptr;
      }
    }
  }
  // A journal left beside the old file by a session that was killed
  // belongs to what is now emptied: at the next open it would put the old
  // file's bytes into the new one.
  const std::string journal = platform::journalNameFor(name);
  if (!scratch && platform::isJournalFile(platform::files(), journal)) {
    (void)platform::files().remove(journal);
  }
  // A file this makes and cannot fill goes again: a name that holds no
  // container would only say "bad header" at the next open.
  const bool existed = platform::files().exists(name);
  auto file = platform::files().open(
      name, mustBeNew ? platform::OpenMode::createNew : platform::OpenMode::create);
  if (!file) {
    statusCode = kStatusFileFailed;
    showMessage(name, messageText(MSG_FILE_FAILED), MSG_PLAIN);
    return nullptr;
  }
  // Locked before its first byte: whoever else takes the lock of a new file
  // first finds it empty, a left-over that a rebuild removes under that
  // lock, and this one is then left with a name that leads elsewhere.
  if (!heldHere(file->identity()) && !file->lockExclusive()) {
    reportInUse(name);
    return nullptr;
  }
  format = std::clamp(format, 0, kStructuredFormat);
  const FormatInfo& info = kFormats[static_cast<std::size_t>(format)];
  auto head = headBytes(format);

  auto store = std::make_unique<StoreHandle>();
  store->formatVersion = info.formatVersion;
  store->restLength = info.restLength;
  store->nodeSize = info.nodeSize;
  std::strncpy(store->versionText, info.versionText, kVersionTextSize - 1);
  store->fileEnd = static_cast<std::int32_t>(kHeadSize + info.restLength);
  store->path = name;
  store->filePath = platform::files().resolvedPath(name);
  store->flags = kSecondsStampsFlag | kHeaderDirty;
  store->header.wasteLimit = kDefaultWasteLimit;
  store->header.created = nowStamp(kSecondsStampsFlag);
  auto cached = std::make_unique<platform::CachedFile>(
      std::move(file), containerState.cache.pageSize, containerState.cache.maxPages);
  platform::CachedFile& cachedFile = *cached;
  store->file = std::move(cached);
  if (!holdFile(*store)) {
    reportInUse(name);
    return nullptr;
  }
  // The new container is a whole one on the disk from the start, its name
  // too (the directory synced), so that a failure, a kill or a power cut
  // before the first checkpoint falls back to it.  The head and the header
  // rest go in one write: never a head without the rest.
  (void)store->file->writeAt(0, head.data(), head.size());
  writeHeaderRest(*store);
  if (!scratch) {
    bool written = store->file->checkpoint() && store->file->sync();
    const bool named = written && platform::files().syncDirectory(name);
    if (!named) {
      statusCode = kStatusFileFailed;
      showMessage(name, messageText(MSG_FILE_FAILED), MSG_PLAIN);
      std::string why = written ? "its directory cannot be put on the disk"
                                : failureReason(store->file->error(), name);
      store->file->discard();
      store->file.reset();
      releaseFile(*store);
      if (!existed) (void)platform::files().remove(name);
      activePrinter()(("cannot be written (" + why + ").").c_str(), name, MSG_NEWLINE);
      return nullptr;
    }
  }
  // From here on what is overwritten goes to the journal first; the
  // rebuild's copy, which nobody opens before it is whole, needs none.
  if (!scratch) cachedFile.useJournal(platform::journalNameFor(store->filePath));
  return store;
}

bool noteWriteFailure(StoreHandle& store) {
  if (store.writeFailed) return true;
  if (!store.file || store.file->error() == platform::FileError::none) return false;
  store.writeFailed = true;
  containerState.writeFailures = true;
  MessagePrinter print = activePrinter();
  // The journal the reason may name lies beside the file itself.
  const std::string& file = store.filePath.empty() ? store.path : store.filePath;
  const std::string text = "cannot be written (" + failureReason(store.file->error(), file) +
                           ").  Nothing more is written to it: it keeps what was saved before; "
                           "close it.";
  print(text.c_str(), store.path.c_str(), MSG_NEWLINE);
  statusCode = kStatusFileFailed;
  return true;
}

bool writeFailureSeen() { return containerState.writeFailures; }

bool acceptsChanges(StoreHandle& store) {
  if (store.writable()) return true;
  MessagePrinter print = activePrinter();
  print(store.readOnly ? "is open for reading only: nothing can be changed in it."
                       : "cannot be written since a write failed: nothing can be changed in it; "
                         "what it shows may not be on the disk.",
        store.path.c_str(), MSG_NEWLINE);
  statusCode = kStatusFileFailed;
  return false;
}

bool checkpointContainer(StoreHandle& store) {
  if (store.readOnly) return true;  // nothing to write
  if (!store.file || store.writeFailed) return false;
  // flushNode writes a copy the way the close would write the node itself.
  for (EntryNode* held : {store.currentEntry, store.keptEntry}) {
    if (held == nullptr || (held->dirty & kNodeDirty) == 0) continue;
    flushNode(store, new EntryNode(*held));
    held->dirty = static_cast<std::uint8_t>(held->dirty & ~kNodeDirty);
  }
  if (store.headerDirty()) {
    writeHeaderRest(store);
  }
  // One step: the file either takes all of it or stays as the last
  // checkpoint left it.
  bool ok = store.file->checkpoint();
  return ok && store.file->error() == platform::FileError::none;
}

void discardContainer(std::unique_ptr<StoreHandle> container) {
  if (!container) return;
  delete container->keptEntry;
  container->keptEntry = nullptr;
  delete container->currentEntry;
  container->currentEntry = nullptr;
  if (container->file) container->file->discard();
  container->file.reset();
  releaseFile(*container);
}

namespace {

// The close's header: the kept entry is handed back, and the header rest
// is written when it changed or the user is not where it says.
void writeClosingHeader(StoreHandle& store) {
  dropKeptEntry(store);
  // The header keeps where the user was, so that the next open lands there:
  // at the top level (no current entry) that is position 0, none.
  std::int32_t currentPos = store.currentEntry != nullptr ? entryPosition(*store.currentEntry) : 0;
  if (store.headerDirty() || currentEntryMoved(store)) {
    store.header.currentEntryPos = currentPos;
    store.header.lastWritten = nowStamp(store.flags);
    writeHeaderRest(store);
  }
}

// A close whose last sync or close failed says so, once (a write that
// failed before has been said already).
void reportUnsaved(StoreHandle& store) {
  if (store.writeFailed) return;
  store.writeFailed = true;
  containerState.writeFailures = true;
  statusCode = kStatusFileFailed;
  const platform::FileError error =
      store.file ? store.file->error() : platform::FileError::io;
  const std::string text =
      "cannot be put on the disk at its close (" +
      failureReason(error, store.filePath.empty() ? store.path : store.filePath) +
      "): it may hold only what its last checkpoint saved.";
  activePrinter()(text.c_str(), store.path.c_str(), MSG_NEWLINE);
}

// The close's last writes: the current entry goes back to the file, and
// all of it reaches the disk.  True when the file reported no error.
bool putOnDisk(StoreHandle& store) {
  if (store.currentEntry != nullptr) {
    EntryNode* current = store.currentEntry;
    store.currentEntry = nullptr;
    flushNode(store, current);
  }
  if (!store.file) return true;
  bool written = store.file->error() == platform::FileError::none;
  if (!store.file->checkpoint()) {
    // Said here, as at a checkpoint: the file stays as the last one left it.
    written = false;
    (void)noteWriteFailure(store);
  }
  if (!store.file->sync()) {
    written = false;
    reportUnsaved(store);
  }
  return written;
}

}  // namespace

bool saveContainer(StoreHandle& store) {
  if (noteWriteFailure(store)) return false;
  if (store.readOnly) return true;
  writeClosingHeader(store);
  const bool written = putOnDisk(store);
  if (!written) containerState.writeFailures = true;
  return written;
}

bool closeContainer(std::unique_ptr<StoreHandle> container, RebuildRoutine rebuild) {
  if (!container) return true;
  StoreHandle& store = *container;
  if (noteWriteFailure(store) || store.readOnly) {
    // A container open for reading only is let go as it is, unwritten.
    // Writing the header now could tie it to data that never reached the
    // file: the file stays as the last good checkpoint or close left it.
    delete store.keptEntry;
    store.keptEntry = nullptr;
    if (store.currentEntry != nullptr) {
      delete store.currentEntry;
      store.currentEntry = nullptr;
    }
    if (store.file) (void)store.file->close();
    store.file.reset();
    releaseFile(store);
    return store.readOnly && !store.writeFailed;
  }
  writeClosingHeader(store);
  if (store.formatVersion >= 2) {
    const std::uint16_t limit = std::max(store.header.wasteLimit, kMinWasteLimit);
    std::uint32_t kept =
        static_cast<std::uint32_t>(store.header.usedBytes) + static_cast<std::uint32_t>(limit);
    bool due = rebuild != nullptr && static_cast<std::int32_t>(kept) < store.fileEnd;
    // What the rebuild replaces is on the disk first (the header as just
    // written), so that a kill or a power cut during it keeps every change.
    if (due) due = checkpointContainer(store);
    store.header.wasteLimit = limit;
    if (due) {
      container = rebuild(std::move(container), nullptr);
      if (!container) return false;
    }
  }
  StoreHandle& kept = *container;
  bool written = putOnDisk(kept);
  if (kept.file && !kept.file->close()) {
    if (written) reportUnsaved(kept);
    written = false;
  }
  kept.file.reset();
  releaseFile(kept);
  if (!written) containerState.writeFailures = true;
  return written;
}

}  // namespace tv
