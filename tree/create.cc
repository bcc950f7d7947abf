// Creating entries, the create command, and the per-entry copy of the
// rebuild.
//
// The sibling chain of the receiving directory is walked once, remembering
// the positions visited: a damaged chain that links back on itself is cut
// where it repeats and the new node is linked behind the last node seen.
//
// The copy re-creates a protected entry with its password at once, so its
// links are stored hidden from the first write on.  Its children can then
// no longer be found by path (the password hides them), so the copy keeps
// the entries of the path it is in (old position, new position, link
// accumulator) and creates each child by name in its new parent, which it
// makes the target's current entry with the links unpacked for the time
// of the creation.
#include "tree/create.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/options.h"
#include "console/text.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/chain_index.h"
#include "store/format.h"
#include "store/sibling_index.h"
#include "store/stamps.h"
#include "store/visited.h"
#include "tree/password.h"
#include "tree/paths.h"

namespace tv {

CreateState createState;

namespace {

// The create command's options and the slot each fills: width, pre-
// allocation, time-stamped records.
constexpr const char* kCreateOptions = "-&,-u,-n,-pre,-y";
constexpr std::array<std::uint16_t, 5> kCreateSlotMap{0, 0, 1, 1, 2};
constexpr std::size_t kWidthSlot = 0;
constexpr std::size_t kPreAllocSlot = 1;
constexpr std::size_t kTimeSlot = 2;

constexpr const char* kContinueQuestion = "Continue? y/n/Esc";

void reportOption(const char* text) { activePrinter()(text, nullptr, 0); }

// Each number of the create command, the width, the pre-allocation and the
// time flag, is one byte of the node: a number beyond is refused, never cut
// to its low byte.
constexpr std::int32_t kLargestByteNumber = 255;

// A node of the chain that the new entry may take over.  Not the current
// entry: its copy in memory would later be written over the new node.
bool reusableSlot(const StoreHandle& store, const EntryNode& node, Stamp now) {
  return node.status != kNodeLive && &node != store.currentEntry &&
         now - node.stamp >= kNodeReuseAge;
}

// Writes all nodeSize bytes of the node at its selfPos.
void writeNode(StoreHandle& store, const EntryNode& node) {
  std::uint8_t image[kMaxNodeSize] = {};
  const std::size_t bytes = std::min<std::size_t>(store.nodeSize, kMaxNodeSize);
  encodeNode(node, bytes, image);
  noteNodeWrite(store, &node, node.selfPos, node, NodeBytes::whole);
  writeAt(store, image, bytes, node.selfPos);
}

// Asks whether the rebuild goes on after the entry could not be copied:
// below 0 (descend) for y, 1 (stop) for any other answer.
std::int16_t askToContinue() {
  const char answer = activePrinter()(
      kContinueQuestion, messageText(static_cast<std::size_t>(statusCode)), MSG_WAIT | MSG_NEWLINE);
  return answer == 'y' ? std::int16_t{-1} : std::int16_t{1};
}

// Creates a copy of node in target under the entry at parentPos there
// (links unpacked with passAccum), made the target's current entry for the
// time of the creation so that hidden links do not hide it.
EntryNode* createInParent(StoreHandle& target, const CopiedEntry& parent, const EntryNode& node) {
  // A name that would read as a path is refused as the name check refuses
  // it, before anything is looked up.
  char checked[sizeof node.name] = {};
  if (!checkName(checked, node.name, nameCapacity(target.formatVersion))) return nullptr;

  EntryNode* dir = readNode(target, parent.newPos);
  if (dir == nullptr) {
    statusCode = kStatusNoEntry;
    return nullptr;
  }
  if (dir != target.currentEntry) {
    flushNode(target, target.currentEntry);
    dir->passAccum = parent.passAccum;
    unpackNode(target, *dir);
    target.currentEntry = dir;
  }
  EntryNode* created = createEntry(target, checked, node.widthCode, node.preAlloc, node.timeFlag);
  // Written back with its links hidden again; the handle lets go of it.
  flushNode(target, dir);
  return created;
}

// Drops the target's index of the chain of entry's children, so that the
// copy keeps indexes only of the chains on its way down.
void forgetChildChain(StoreHandle& target, const CopiedEntry& entry) {
  const NodeRef made = readNodeRef(target, entry.newPos);  // read only: nothing is written
  if (!made) return;
  if (made.get() != target.currentEntry) {
    made->passAccum = entry.passAccum;
    unpackNode(target, *made);
  }
  dropSiblingIndex(target, made->childPos);
}

}  // namespace

std::uint8_t storedWidth(int formatVersion, std::uint8_t width) {
  const std::uint8_t w = width == 0 ? std::uint8_t{1} : width;
  if (formatVersion == kStructuredFormat) return w;
  const bool known = formatVersion == 0 ? (w == kShortStampedWidth || w == kLongStampedWidth)
                                        : (w == kShortPlainWidth || w == kShortStampedWidth ||
                                           w == kLongPlainWidth || w == kLongStampedWidth);
  if (known) return w;
  return w <= kShortStampedWidth ? kShortStampedWidth : kLongStampedWidth;
}

bool entryGeometryFits(int formatVersion, std::uint8_t widthCode, std::uint8_t preAlloc,
                       std::uint16_t timeFlag) {
  std::size_t recordSize = widthCode;
  if (formatVersion == kStructuredFormat) {
    if (widthCode > kMaxValueCount) return false;
    const std::size_t header = (timeFlag & 0xFFu) != 0 ? kStampedRecordHeader : kPlainRecordHeader;
    recordSize = header + kValueRefSize * widthCode;
  }
  const std::size_t slots = preAlloc == 0 ? kDefaultPreAlloc : preAlloc;
  return slots * recordSize + kBlockLinkSize <= kMaxBlockSize;
}

EntryNode* createEntry(StoreHandle& store, const char* path, std::uint8_t width,
                       std::uint8_t preAlloc, std::uint16_t timeFlag) {
  if (path == nullptr || path[0] == '\0') {
    statusCode = kStatusBadName;
    return nullptr;
  }
  // Entries the record layer could not hold are never made.
  const std::uint8_t widthCode = storedWidth(store.formatVersion, width);
  if (!entryGeometryFits(store.formatVersion, widthCode, preAlloc, timeFlag)) {
    statusCode = kStatusBadName;
    return nullptr;
  }

  NodeRef dir(store, resolvePath(&store, path, true));
  if (!succeeded(statusCode)) return nullptr;
  // A protected directory that is not the current entry shows no children:
  // its password is asked, so that its real chain is searched and the new
  // child is linked into it (and stored encoded with it).  The resolution
  // above could not see whether the name is taken there.
  bool chainSearched = true;
  if (dir && dir.get() != store.currentEntry && dir->passHash != 0) {
    // checkPassword reports a refusal; the directory goes on the return.
    if (!checkPassword(store, *dir)) return nullptr;
    unpackNode(store, *dir);
    chainSearched = false;
  }

  auto node = std::make_unique<EntryNode>();
  const char* split = std::strrchr(path, '\\');
  const char* name = split != nullptr ? split + 1 : path;
  const std::size_t capacity = nameCapacity(store.formatVersion);
  if (!checkName(node->name, name, capacity)) return nullptr;

  const std::int32_t start = dir ? dir->childPos : store.header.rootEntry;
  // The resolution could not search the chain of a protected directory.
  if (!chainSearched) {
    if (const NodeRef twin(store, findNamed(store, name, start)); twin) {
      statusCode = kStatusExists;
      return nullptr;
    }
  }

  const Stamp now = nowStamp(store.flags);
  bool slotTaken = false;
  std::int32_t last = 0;  // the last node looked at
  bool lastIsCurrent = false;
  VisitedPositions visited;
  // A damaged chain that leads back to the directory itself ends there.
  if (dir) visited.firstVisit(dir->selfPos);
  // The index of the chain gives what the walk below finds, without it.
  const std::optional<CreatePlace> place =
      indexedCreatePlace(store, start, dir ? dir->selfPos : 0, now);
  if (place) {
    last = place->last;
    lastIsCurrent =
        last != 0 && store.currentEntry != nullptr && store.currentEntry->selfPos == last;
    if (place->slot != 0) {
      const NodeRef sibling = readNodeRef(store, place->slot);
      node->nextPos = sibling->nextPos;
      node->selfPos = sibling->selfPos;
      dropChainIndex(store, node->selfPos);
      slotTaken = true;
    }
  }
  for (std::int32_t pos = place ? 0 : start; pos > 0 && visited.firstVisit(pos);) {
    // readNode gives the current entry itself for its position.
    const NodeRef sibling = readNodeRef(store, pos);
    if (!sibling) break;
    // A node that does not record its own position is no node of this
    // chain (a link past the end of a damaged file reads as zeros): the
    // chain ends before it, and nothing is written where it claims to be.
    if (sibling->selfPos != pos) break;
    last = pos;
    lastIsCurrent = sibling.get() == store.currentEntry;
    if (reusableSlot(store, *sibling, now)) {
      node->nextPos = sibling->nextPos;
      node->selfPos = sibling->selfPos;
      // The new entry starts with no chain; the old one's index goes.
      dropChainIndex(store, node->selfPos);
      slotTaken = true;
      break;
    }
    pos = sibling->nextPos;
  }

  if (!slotTaken) {
    node->selfPos = store.fileEnd;
    if (last != 0) {
      if (lastIsCurrent) {
        store.currentEntry->nextPos = store.fileEnd;
        store.currentEntry->dirty |= kNodeDirty;
      } else {
        writeNextLink(store, last, store.fileEnd);
      }
    } else if (!dir) {
      // The first top-level entry (or a top-level chain whose head cannot
      // be read) starts the chain.
      store.header.rootEntry = store.fileEnd;
    }
  }

  store.markHeaderDirty();
  store.header.entryCount = addWrapped(store.header.entryCount, 1);

  node->preAlloc = preAlloc == 0 ? kDefaultPreAlloc : preAlloc;
  node->timeFlag = static_cast<std::uint8_t>(timeFlag);
  node->widthCode = widthCode;
  node->status = kNodeLive;

  if (dir) {
    dir->dirty |= kNodeDirty;
    node->parentPos = dir->selfPos;
    if (store.formatVersion >= 1 && store.formatVersion <= 3) {
      dir->childCount = addWrapped(dir->childCount, 1);
    }
    dir->byteCount = addWrapped(dir->byteCount, store.nodeSize);
    // An empty child chain, or one whose head cannot be read, starts here.
    if (dir->childPos == 0 || last == 0) dir->childPos = node->selfPos;
  } else {
    store.header.topLevelCount = static_cast<std::uint16_t>(store.header.topLevelCount + 1u);
  }

  // The file grows by one node also when a slot was taken over: the space
  // stays unused until the next rebuild, as the counters say.
  store.fileEnd = addWrapped(store.fileEnd, store.nodeSize);
  store.header.usedBytes = addWrapped(store.header.usedBytes, store.nodeSize);

  node->markByte = kNodeMark;
  node->stamp = now;
  writeNode(store, *node);

  // The directory's counts and links go to the file after the new node.
  dir.reset();
  return node.release();
}

void makeEntryCommand(StoreHandle& store, std::vector<char*>& args) {
  const std::size_t given = args.size();  // before the options are taken out
  std::array<OptionValue, 5> slots{};
  (void)parseOptions(args, slots, {}, kCreateOptions, kCreateSlotMap, FIND_FIRST, reportOption);
  std::int32_t& width = slots[kWidthSlot].number;
  std::int32_t& preAlloc = slots[kPreAllocSlot].number;
  const std::int32_t timeFlag = slots[kTimeSlot].number;
  // A value meant as a number that is none, or one that a byte of the node
  // does not hold, is refused with the usage, before anything is looked up.
  bool numbers = std::all_of(slots.begin(), slots.end(), [](const OptionValue& v) {
    return v.numeric && v.number >= 0 && v.number <= kLargestByteNumber;
  });

  // Before format 3 the width option chooses short records (1) or long ones
  // (above 1), each a slot stamp longer for a stamp.
  if (width > 0 && store.formatVersion < kStructuredFormat) {
    width = (width == 1 ? kShortPlainWidth : kLongPlainWidth) +
            (timeFlag != 0 ? static_cast<std::int32_t>(kSlotStampSize) : 0);
  }
  // Plain numbers after the name: width, then pre-allocation, each refused
  // as the options are.
  auto argument = [&args](std::size_t i) { return i < args.size() ? args[i] : nullptr; };
  auto positional = [&](std::size_t i) {
    const char* text = argument(i);
    if (text == nullptr) return 0;
    const std::optional<std::int32_t> number = decimalInRange(text, 0, kLargestByteNumber);
    if (!number) numbers = false;
    return number.value_or(0);
  };
  if (given == 3 && preAlloc == 0) preAlloc = positional(2);
  if ((given == 2 || given == 3) && width == 0) width = positional(1);
  if (!numbers) {
    statusCode = kStatusNotANumber;
    showNotice(commandText(TXT_USAGE_ENTRY));
    return;
  }

  const char* path = argument(0);
  const auto widthByte = static_cast<std::uint8_t>(width);
  const auto preAllocByte = static_cast<std::uint8_t>(preAlloc);
  const auto timeBits = static_cast<std::uint16_t>(timeFlag);
  // The record layer holds no larger entries: say why, before anything is
  // looked up or written.
  if (!entryGeometryFits(store.formatVersion, storedWidth(store.formatVersion, widthByte),
                         preAllocByte, timeBits)) {
    statusCode = kStatusBadName;
    activePrinter()(kGeometryTooLargeText, path, 0);
    return;
  }

  NodeRef node(store, createEntry(store, path, widthByte, preAllocByte, timeBits));
  if (!node) {
    // A refused password has been reported at its prompt.
    if (statusCode != kStatusUnreadable) {
      activePrinter()(messageText(static_cast<std::size_t>(statusCode)), path, 0);
    }
    return;
  }
  if (store.currentEntry == nullptr) {
    // At the root the new entry becomes the current one.
    unpackNode(store, *node);
    store.currentEntry = node.release();
  }
  // Otherwise it goes here; not dirty, nothing is written.
}

std::int16_t copyEntryInto(StoreHandle& oldStore, EntryNode& node, void* newStore) {
  StoreHandle& target = *static_cast<StoreHandle*>(newStore);
  if (createState.copyTarget != &target) {
    createState.copyTarget = &target;
    createState.copyPath.clear();
  }
  // Depth first, parents before children: the parent of node, if it was
  // made, is the deepest entry of the path still above node.
  std::vector<CopiedEntry>& path = createState.copyPath;
  while (!path.empty() && path.back().oldPos != node.parentPos) {
    // Its children are all made: the index of their chain has done its work.
    forgetChildChain(target, path.back());
    path.pop_back();
  }

  EntryNode* created = nullptr;
  if (node.parentPos > 0 && !path.empty()) {
    created = createInParent(target, path.back(), node);
  } else {
    // A top-level entry, or one whose parent could not be made (the path
    // then fails as it would for the user).
    const std::string fullName = fullPath(oldStore, node);
    created = createEntry(target, fullName.c_str(), node.widthCode, node.preAlloc, node.timeFlag);
  }
  if (created == nullptr) return askToContinue();

  if (node.passHash != 0) {
    // The same password: the links are written hidden under the same key.
    created->passHash = node.passHash;
    created->passCheck = node.passCheck;
    created->passAccum = node.passAccum;
    created->dirty |= kNodeDirty;
  }
  path.push_back({node.selfPos, created->selfPos, created->passAccum});

  flushNode(target, target.currentEntry);
  unpackNode(target, *created);
  target.currentEntry = created;
  std::int32_t copied = -1;
  const RecordCallback copyRecord = createState.copyRecordHook;
  if (copyRecord != nullptr) copied = iterateRecords(oldStore, node, copyRecord);
  flushNode(target, created);  // clears the target's current entry
  if (copied != -1) return askToContinue();
  return -1;
}

void resetCreateState() { createState = CreateState{}; }

}  // namespace tv
