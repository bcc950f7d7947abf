// Renaming, deleting, restoring and moving entries, and copying a record's
// values to another entry.
//
// Counters.  The header's entryCount, topLevelCount and totalRecords and a
// node's childCount and recordCount always say what a walk of the file
// finds: a node's recordCount counts its own live records only, and its
// childCount its live children.  So a deletion or restoration counts the
// entry and every live entry of its subtree (the counting walk descends),
// and never touches the parent's recordCount.
//
// Moves.  A move that would cut entries off the tree is refused: into the
// moved entry's own subtree, or out of or into a protected directory whose
// links are still hidden (not the current entry, and its password not
// given to this command), so that its chain cannot be followed or
// relinked.  A move into a directory that has a live child of the moved
// entry's name is refused too.
//
// Every chain walked here stops where a position repeats, so a damaged
// file whose chain links back on itself is walked once.
#include "tree/entry_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/format.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/records.h"
#include "store/sibling_index.h"
#include "store/stamps.h"
#include "store/visited.h"
#include "tree/password.h"
#include "tree/paths.h"
#include "tree/walk.h"

namespace tv {

namespace {

// The walk result that asks for the entry's children.
constexpr std::int16_t kDescend = -1;

constexpr const char* kNothingToRestore = "< None >";

char print(const char* text, const char* preText, std::uint16_t flags) {
  MessagePrinter printer = activePrinter();
  return printer(text, preText, flags);
}

void printLine(std::string_view text) {
  platform::Console& console = platform::console();
  console.write(text);
  console.newline();
}

// The message for a record reference that did not resolve.  The copy
// shows a message table entry here, not a command text: the command texts
// numbered 11 and 21 take arguments meant for other commands.  Status 21
// has no entry of its own; entry 11 stands for it.
const char* referenceFailureText() {
  if (const char* text = badKeyText(statusCode)) return text;
  return messageText(static_cast<std::size_t>(statusCode));
}

// The root holds no records: a record named there is not found.
void reportNoRecordAtRoot(std::int32_t key) {
  statusCode = kStatusNoRecord;
  showMessage(key, messageText(MSG_NO_RECORD), MSG_NEWLINE);
}

// A copy refused for its destination: the top level (named, or as the
// place of a key when no entry is current), or the record itself.
constexpr const char* kCopyToTopText =
    "The top level holds no records: copy to an entry, or to a record of one.";
constexpr const char* kCopyOntoItselfText = "A record cannot be copied onto itself.";

// Stores the values of a copied record as the record key of to.  Every
// value of the record there is written: those beyond the source's are
// cleared, as a put clears those it is given no word for, so that nothing
// of a record that held the slot before (deleted, or overwritten now) stays
// in the copy.  Values of the source beyond what to holds are not stored:
// the copy fails and says which, as a put with words left over does.
void storeCopy(StoreHandle& store, EntryNode& to, std::int32_t key, std::vector<Value>& values) {
  const std::size_t width = static_cast<std::size_t>(std::max<std::int8_t>(to.dau, 0));
  std::size_t given = values.size();  // the source's values up to its last one not empty
  while (given > 0 && values[given - 1].data == nullptr) --given;
  if (values.size() < width) values.resize(width);
  if (!putRecord(store, to, key, values, true) || given <= width) return;
  statusCode = kStatusTooManyValues;
  const std::string first = std::to_string(width + 1);
  const std::string held = std::to_string(width) + (width == 1 ? " value: " : " values: ");
  const std::string which =
      given == width + 1 ? "value " + first : "values " + first + " to " + std::to_string(given);
  const std::string text = "Not copied, the record holds " + held + which + " of the source";
  print(text.c_str(), nullptr, MSG_NEWLINE);
}

// The entry a copied record goes to, and its key in target.  An entry path
// takes the record under its own key; otherwise "entry\key" names the
// entry and the key, and a key alone the current entry and the key.  Which of the two the text is,
// is settled before anything is reported or asked, so that a record reference is not first reported
// as a path that was not found, and a path that names nothing is reported once.  A refused password
// fails like a path not found.
NodeRef openCopyDestination(StoreHandle& store, const char* destination, std::int32_t& target) {
  NodeRef probe(store, resolvePath(&store, destination, false));
  const bool isEntry = succeeded(statusCode);
  probe.reset();
  const char* split = std::strrchr(destination, '\\');
  if (!isEntry && isRecordNumber(split != nullptr ? split + 1 : destination)) {
    return {store, parseRecordRef(&store, destination, target)};
  }
  // An entry (asking its password), or the report of the path's failure.
  return {store, openPath(&store, destination)};
}

// A directory whose child chain cannot be followed: protected, not the
// current entry (whose links were unlocked when it became current), and not
// unlocked by its password in this command.
bool linksHidden(const StoreHandle& store, const EntryNode* node) {
  return node != nullptr && node->passHash != 0 && node != store.currentEntry &&
         node->passAccum == 0;
}

// Counts one entry into (d = +1) or out of (d = -1) the header.
void countEntry(StoreHandle& store, const EntryNode& node, int d) {
  HeaderRest& header = store.header;
  header.entryCount = addWrapped(header.entryCount, d);
  header.totalRecords = addWrapped(header.totalRecords, std::int64_t{d} * node.recordCount);
  header.usedBytes = addWrapped(header.usedBytes, std::int64_t{d} * node.byteCount);
}

// What lies below an entry that is deleted or restored.
struct SubtreeCount {
  std::int64_t entries = 0;
  std::int64_t records = 0;
  std::int64_t bytes = 0;
};

// The counting walk's callback: counts the entry and descends, so that the
// whole subtree is counted.
std::int16_t countBelow(StoreHandle& store, EntryNode& node, void* context) {
  // A protected entry with children: they are counted only through its
  // unlocked links, so its password is asked; a refusal stops the walk.
  if (node.passHash != 0 && node.passAccum == 0 && node.hiddenChildPos != 0 &&
      &node != store.currentEntry) {
    if (!checkPassword(store, node)) return 1;
    unpackNode(store, node);
  }
  SubtreeCount& count = *static_cast<SubtreeCount*>(context);
  ++count.entries;
  count.records += node.recordCount;
  count.bytes += node.byteCount;
  return kDescend;
}

// The node before target in the chain at head: its position, 0 when
// target is first.  found is false when target is not in the chain.
std::int32_t previousInChain(StoreHandle& store, std::int32_t head, std::int32_t target,
                             bool& found) {
  found = false;
  if (const std::optional<ChainNeighbour> known = indexedPrevious(store, head, target)) {
    found = known->found;
    return known->previous;
  }
  std::int32_t previous = 0;
  VisitedPositions visited;
  for (std::int32_t pos = head; pos > 0 && visited.firstVisit(pos);) {
    if (pos == target) {
      found = true;
      return previous;
    }
    const NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    previous = pos;
    pos = node->nextPos;
  }
  return 0;
}

// The last node of the chain at head (whatever its status), or none when
// the chain has no readable node.
NodeRef lastInChain(StoreHandle& store, std::int32_t head) {
  if (const std::optional<std::int32_t> known = indexedLast(store, head)) {
    return *known != 0 ? readNodeRef(store, *known) : NodeRef();
  }
  NodeRef last;
  VisitedPositions visited;
  for (std::int32_t pos = head; pos > 0 && visited.firstVisit(pos);) {
    NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    pos = node->nextPos;
    last = std::move(node);  // the one before goes
  }
  return last;
}

}  // namespace

bool deleteOrRestore(StoreHandle& store, EntryNode* knownParent, EntryNode& node, int d) {
  // The whole live subtree is counted first, so that a password refused on
  // the way leaves everything as it was.  A protected entry is deleted and
  // restored only after its password was given (its links are unpacked);
  // the protected entries below it with children are asked on the way.
  SubtreeCount below;
  const bool linksLocked = node.passHash != 0 && node.passAccum == 0;
  if (!linksLocked && node.childPos != 0 &&
      walkTree(store, node.childPos, countBelow, &below, false) != 0) {
    return false;
  }

  countEntry(store, node, d);
  HeaderRest& header = store.header;
  header.entryCount = addWrapped(header.entryCount, d * below.entries);
  header.totalRecords = addWrapped(header.totalRecords, d * below.records);
  header.usedBytes = addWrapped(header.usedBytes, d * below.bytes);
  store.header.usedBytes = addWrapped(store.header.usedBytes, std::int64_t{d} * store.nodeSize);
  store.markHeaderDirty();

  if (node.parentPos != 0) {
    // A parent read here (knownParent is not it) is written back at the end
    // of this block, before the node's own head.
    NodeRef readParent;
    EntryNode* parent = knownParent;
    if (parent == nullptr || parent->selfPos != node.parentPos) {
      readParent = readNodeRef(store, node.parentPos);
      parent = readParent.get();
    }
    if (parent != nullptr) {
      // The parent's recordCount counts its own records only and stays.
      parent->childCount = addWrapped(parent->childCount, d);
      parent->byteCount = addWrapped(
          parent->byteCount, std::int64_t{d} * (std::int64_t{node.byteCount} + store.nodeSize));
      parent->dirty |= kNodeDirty;
    }
  } else {
    store.header.topLevelCount = static_cast<std::uint16_t>(store.header.topLevelCount + d);
  }

  node.status = d > 0 ? kNodeLive : kNodeDeleted;
  node.stamp = nowStamp(store.flags);
  if (d > 0) {
    store.deletedHere.forget(node.selfPos);
  } else {
    store.deletedHere.note(node.selfPos, node.stamp);
  }
  writeNodeHead(store, node);
  return true;
}

void renameCommand(StoreHandle& store, const char* path, const char* newName) {
  const NodeRef node(store, openPath(&store, path));
  if (!node) return;
  // Declared after node: on every return the parent is written back first.
  const NodeRef parent = node->parentPos != 0 ? readNodeRef(store, node->parentPos) : NodeRef();
  // A protected parent that is not the current entry hides its children
  // (an entry reached with "." or ".."): the siblings are compared only
  // after its password was given.
  if (linksHidden(store, parent.get())) {
    // checkPassword reports a refusal.
    if (!checkPassword(store, *parent)) return;
    unpackNode(store, *parent);
  }
  const std::size_t capacity = nameCapacity(store.formatVersion);

  // Siblings are compared with the name as a lookup cuts it (as it will
  // be stored), so that a long name cannot make a second entry of a name
  // that is taken.
  const std::int32_t chain = parent ? parent->childPos : store.header.rootEntry;
  if (const NodeRef twin(store, newName != nullptr ? findNamed(store, newName, chain) : nullptr);
      twin) {
    statusCode = kStatusTaken;
    print(messageText(MSG_TAKEN), newName, 0);
  } else if (checkName(node->name, newName, capacity)) {
    node->dirty |= kNodeDirty;
  } else {
    print(messageText(MSG_BAD_NAME), newName, 0);
  }
  // A protected parent's links were opened for this command only.
  if (parent && parent->passAccum != 0 && parent.get() != store.currentEntry) {
    dropSiblingIndex(store, parent->childPos);
  }
}

void deleteEntryCommand(StoreHandle& store, const char* path) {
  const NodeRef node(store, openPath(&store, path));
  if (!node) return;
  // Declared after node: on every return the parent is written back first.
  const NodeRef parent = node->parentPos != 0 ? readNodeRef(store, node->parentPos) : NodeRef();
  if (isAncestorOrSelf(store, node.get(), store.currentEntry)) {
    // A line here; the move shows the same text as a notice.
    printLine(commandText(TXT_CURRENT_IN_PATH));
  } else {
    (void)deleteOrRestore(store, parent.get(), *node, -1);
  }
}

void restoreCommand(StoreHandle& store, const char* path) {
  statusCode = kStatusOk;
  const NodeRef dir(store, path != nullptr ? openPath(&store, path) : store.currentEntry);
  NodeRef found;  // goes before dir on every return
  // One live entry of a name per directory: an entry whose name a sibling
  // took since the deletion stays deleted, and the next one is offered.
  // When every one is taken, the first taken name is reported.
  std::string takenName;
  const std::int32_t chain = succeeded(statusCode) && dir ? dir->childPos : store.header.rootEntry;
  std::optional<RestoreChoice> choice;
  if (succeeded(statusCode)) choice = indexedRestoreChoice(store, chain);
  if (choice) {
    if (choice->found != 0) found = readNodeRef(store, choice->found);
    takenName = choice->takenName;
  } else if (succeeded(statusCode)) {
    VisitedPositions visited;
    for (std::int32_t from = chain; from > 0;) {
      NodeRef candidate(store, findDeleted(store, from));
      if (!candidate || !visited.firstVisit(candidate->selfPos)) break;
      const NodeRef twin(store, findInChain(store, candidate->name, chain));
      if (!twin) {
        found = std::move(candidate);
        break;
      }
      if (takenName.empty()) takenName = candidate->name;
      from = candidate->nextPos;
    }
  }
  // A protected directory's links were opened for this command only.
  if (dir && dir->passAccum != 0 && dir.get() != store.currentEntry) {
    dropSiblingIndex(store, dir->childPos);
  }
  platform::Console& console = platform::console();
  if (!found && !takenName.empty()) {
    statusCode = kStatusTaken;
    print(messageText(MSG_TAKEN), takenName.c_str(), 0);
    return;
  }
  if (found) {
    // Its subtree is counted back only through its unlocked links.
    if (found->passHash != 0) {
      // checkPassword reports a refusal.
      if (!checkPassword(store, *found)) return;
      unpackNode(store, *found);
    }
    if (deleteOrRestore(store, dir.get(), *found, +1)) {
      console.write(formatText(commandText(TXT_RESTORED), {FormatArg::text(found->name)}));
    }
  } else {
    console.write(formatText(commandText(TXT_RESTORED), {FormatArg::text(kNothingToRestore)}));
  }
}

void moveCommand(StoreHandle& store, const char* path, const char* destination) {
  // Declared so that every return lets go of the old parent first, then
  // dst, then src.
  const NodeRef src(store, openPath(&store, path));
  if (!src) {
    showNotice(messageText(MSG_BAD_NAME));
    return;
  }
  if (isAncestorOrSelf(store, src.get(), store.currentEntry)) {
    showNotice(commandText(TXT_CURRENT_IN_PATH));
    return;
  }
  const NodeRef dst(store, openPath(&store, destination));
  if (!succeeded(statusCode)) {
    showNotice(messageText(MSG_BAD_NAME));
    return;
  }
  // Onto itself is answered before the subtree check, which would catch it
  // too.
  if (dst && dst->selfPos == src->selfPos) {
    showNotice(commandText(TXT_MOVE_ONTO_SELF));
    return;
  }

  // The old parent; when it is the destination, the one copy dst.
  NodeRef readOldParent;  // the old parent when it is not dst
  EntryNode* oldParent = nullptr;
  const bool oldParentIsDst = dst && src->parentPos == dst->selfPos;
  if (oldParentIsDst) {
    oldParent = dst.get();
  } else if (src->parentPos != 0) {
    readOldParent = readNodeRef(store, src->parentPos);
    oldParent = readOldParent.get();
  }

  if (isAncestorOrSelf(store, src.get(), dst.get()) || linksHidden(store, oldParent) ||
      linksHidden(store, dst.get())) {
    showNotice(commandText(TXT_MOVE_REFUSED));
    return;
  }

  // One live entry of a name per directory.  Within its own directory the
  // entry finds itself.
  const std::int32_t dstHead = dst ? dst->childPos : store.header.rootEntry;
  if (const NodeRef twin(store, findInChain(store, src->name, dstHead));
      twin && twin->selfPos != src->selfPos) {
    statusCode = kStatusTaken;
    print(messageText(MSG_TAKEN), src->name, 0);
    return;
  }

  // Find src in its old chain before anything changes: an entry that is
  // not where its parent link says (a damaged file) is not moved.
  const std::int32_t oldHead = oldParent != nullptr ? oldParent->childPos : store.header.rootEntry;
  bool linked = false;
  const std::int32_t previous = previousInChain(store, oldHead, src->selfPos, linked);
  if (!linked) {
    statusCode = kStatusUnreadable;
    showNotice(messageText(MSG_UNREADABLE));
    return;
  }

  // Unlink.  A node that is held in memory (the destination, the current
  // entry) gets the new link there, where its write-back would otherwise
  // put the old one back.
  if (previous != 0) {
    EntryNode* held = nullptr;
    if (dst && dst->selfPos == previous) {
      held = dst.get();
    } else if (store.currentEntry != nullptr && store.currentEntry->selfPos == previous) {
      held = store.currentEntry;
    }
    if (held != nullptr) {
      held->nextPos = src->nextPos;
      held->dirty |= kNodeDirty;
    } else {
      writeNextLink(store, previous, src->nextPos);
    }
  } else if (oldParent != nullptr) {
    oldParent->childPos = src->nextPos;
  } else {
    store.header.rootEntry = src->nextPos;
  }
  if (oldParent != nullptr) {
    oldParent->childCount = addWrapped(oldParent->childCount, -1);
    oldParent->dirty |= kNodeDirty;
  } else {
    store.header.topLevelCount = static_cast<std::uint16_t>(store.header.topLevelCount - 1);
  }
  // Written back before the destination chain is walked, which may pass it.
  readOldParent.reset();
  oldParent = nullptr;

  // Append at the end of the destination chain.
  std::int32_t& newHead = dst ? dst->childPos : store.header.rootEntry;
  if (const NodeRef last = newHead != 0 ? lastInChain(store, newHead) : NodeRef()) {
    // Written back at once, as the end of this statement lets it go.
    last->nextPos = src->selfPos;
    last->dirty |= kNodeDirty;
  } else {
    // An empty chain, or a head that leads to no node (damage).
    newHead = src->selfPos;
  }

  if (dst) {
    dst->dirty |= kNodeDirty;
    dst->childCount = addWrapped(dst->childCount, 1);
    src->parentPos = dst->selfPos;
  } else {
    src->parentPos = 0;
    store.header.topLevelCount = static_cast<std::uint16_t>(store.header.topLevelCount + 1);
  }
  src->nextPos = 0;
  src->dirty |= kNodeDirty;
  store.markHeaderDirty();
}

void copyRecordCommand(StoreHandle& store, const char* source, const char* destination) {
  std::int32_t number = 0;
  NodeRef entry(store, parseRecordRef(&store, source, number));
  if (!succeeded(statusCode)) {
    // A path that did not resolve and a refused password have been
    // reported; a number part that is no number, or none a key can be, is
    // reported here.
    if (badKeyText(statusCode) != nullptr) showNotice(referenceFailureText());
    return;
  }
  if (!entry) {
    reportNoRecordAtRoot(number);
    return;
  }
  const std::int32_t sourceEntry = entry->selfPos;
  std::vector<Value> values(static_cast<std::size_t>(std::max<std::int8_t>(entry->dau, 0)));
  (void)getRecord(store, *entry, number, values, true);
  // Written back before the status is looked at and the destination (which
  // may be the same entry) is read.
  entry.reset();

  if (statusCode == kStatusOk) {
    std::int32_t target = number;
    const NodeRef to = openCopyDestination(store, destination, target);
    if (!succeeded(statusCode)) {
      // A key after the entry that no key can be; the rest has been reported.
      if (statusCode == kStatusKeyRange) showNotice(kKeyRangeText);
    } else if (!to) {
      statusCode = kStatusNoEntry;
      showNotice(kCopyToTopText);
    } else if (to->selfPos == sourceEntry && target == number) {
      statusCode = kStatusTaken;
      showNotice(kCopyOntoItselfText);
    } else {
      storeCopy(store, *to, target, values);
    }
  }
  freeValues(values);
}

}  // namespace tv
