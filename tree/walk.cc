// The tree walk, the record iteration and the show command.
//
// The walk keeps its own stack of the entries whose children it is
// walking instead of calling itself: a damaged file can nest live nodes as
// deep as it is long, and the walk must not run out of stack on it.  It
// remembers every position it has read and ends a chain at the first one
// it meets again, so a chain or a subtree that links back on itself is
// walked once, never for ever.
#include "tree/walk.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "console/options.h"
#include "console/text.h"
#include "platform/posix.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/records.h"
#include "store/visited.h"
#include "tree/display.h"
#include "tree/listing.h"
#include "tree/password.h"
#include "tree/paths.h"

namespace tv {

namespace {

// The entry lines of the show command start at this character of the
// command file's entry text.
constexpr std::size_t kShowLineSkip = 2;

// The options of the show command, in the order of their slots.
constexpr const char* kShowOptions = "-n,-d,-i,-t";
// What the show command says when an option's value is no number.
constexpr const char* kShowUsage =
    "Usage: dir [<entry>] [-n] [-d] [-i] [-t]   (a value: -n=0 turns -n off)";

struct ShowFlags {
  bool records = false;  // -n: the named entry's records
  bool level = false;    // -d: an entry line for each entry of the next level
  bool inside = false;   // -i: records of the entry and of everything below it
  bool tree = false;     // -t: records, then entry line and records of everything below
};

// The full paths of the entries a walk meets, each made from its parent's
// as the walk hands it down: the path of an entry whose parent link names
// the entry the walk came from is that entry's path, a backslash and its
// name.  An entry that the walk reaches otherwise (a damaged file: a
// parent link that names another entry, or an entry that is also above the
// start) has its path made from its parent links, as fullPath makes it.
class WalkPaths {
 public:
  // base: the entry whose children the walk starts with (null: the top
  // level).
  WalkPaths(StoreHandle& store, const EntryNode* base) {
    if (base == nullptr) return;
    fullPath(store, *base, text_);
    open_.push_back({base->selfPos, text_.size()});
    // The positions fullPath passes from base up; an entry at one of them
    // would stop its own path's walk there.
    above_.insert(base->selfPos);
    for (std::int32_t pos = base->parentPos; pos > 0 && above_.insert(pos).second;) {
      const NodeRef ancestor = readNodeRef(store, pos);
      if (!ancestor) break;
      pos = ancestor->parentPos;
    }
  }

  // The path of node, met by the walk after everything it met before.
  const char* pathOf(StoreHandle& store, const EntryNode& node) {
    const std::string_view name = nodeName(node);
    if (pathIsName(node)) {
      open_.clear();
      text_.assign(1, '\\');
      text_.append(name);
      open_.push_back({node.selfPos, text_.size()});
      return text_.c_str();
    }
    while (!open_.empty() && open_.back().pos != node.parentPos) open_.pop_back();
    if (open_.empty() || above_.count(node.selfPos) != 0) {
      fallback_ = fullPath(store, node);
      return fallback_.c_str();
    }
    text_.resize(open_.back().length);
    text_ += '\\';
    text_.append(name);
    open_.push_back({node.selfPos, text_.size()});
    return text_.c_str();
  }

 private:
  struct Open {
    std::int32_t pos;  // an entry whose path is text_'s first length bytes
    std::size_t length;
  };
  std::string text_;
  std::vector<Open> open_;  // the entries above the walk's place, outermost first
  std::unordered_set<std::int32_t> above_;
  std::string fallback_;
};

struct ShowContext {
  ShowFlags flags;
  WalkPaths* paths;
};

void reportOption(const char* text) {
  MessagePrinter printer = activePrinter();
  printer(text, nullptr, 0);
}

// The per-entry step of the show command's walk.
std::int16_t showEntry(StoreHandle& store, EntryNode& node, void* context) {
  // A listing only reads: it may stop before any entry (a quit signal, a
  // Ctrl-C).
  if (platform::stopRequested()) return 1;
  ShowContext& show = *static_cast<ShowContext*>(context);
  const ShowFlags& flags = show.flags;
  if (flags.level || flags.tree) {
    printEntryLine(store, &node, kShowLineSkip, show.paths->pathOf(store, node));
  }
  // A block that cannot be read ends this entry's records only; the walk
  // goes on with the next entry.
  if (flags.inside || flags.tree) (void)iterateRecords(store, node, recordLine);
  if (flags.inside || flags.tree) return -1;
  return flags.level ? 0 : 1;
}

}  // namespace

std::int16_t walkTree(StoreHandle& store, std::int32_t startPos, WalkCallback callback,
                      void* context, bool askPasswords) {
  VisitedPositions visited;
  // The entries whose children are being walked, outermost first; each is
  // released when its subtree is done.
  std::vector<NodeRef> open;
  std::int16_t result = 0;
  std::int32_t pos = startPos;
  for (;;) {
    NodeRef node = result < 1 && visited.firstVisit(pos) ? readNodeRef(store, pos) : NodeRef();
    if (!node) {
      // The end of a chain: go on after the entry whose children it held.
      if (open.empty()) break;
      pos = open.back()->nextPos;
      open.pop_back();
      continue;
    }
    if (node->status == kNodeLive) {
      if (askPasswords && node->passHash != 0 && !checkPassword(store, *node)) {
        // The refused node goes first, then the open ones, outermost first.
        node.reset();
        for (NodeRef& parent : open) parent.reset();
        return 1;
      }
      // The current entry is unpacked already; unpacking it again could
      // bring back links it has changed since.
      if (node.get() != store.currentEntry) unpackNode(store, *node);
      result = callback(store, *node, context);
      if (result < 0) {
        result = 0;
        pos = node->childPos;
        open.push_back(std::move(node));
        continue;
      }
    }
    pos = node->nextPos;
  }
  return result;
}

std::int32_t iterateRecords(StoreHandle& store, EntryNode& node, RecordCallback callback) {
  node.chainCursor = node.dataPos;
  // nextBlock ends the chain at a link that does not lead forward, so a
  // damaged chain cannot turn back on itself here.
  while (node.chainCursor > 0) {
    std::optional<std::vector<std::uint8_t>> block = nextBlock(store, node);
    if (!block) return statusCode;
    // nextBlock gives whole blocks only, of a geometry whose records hold
    // their header: every state byte below lies inside the block.
    for (std::size_t i = 0; i < node.preAlloc; ++i) {
      const std::uint8_t* record = block->data() + i * std::size_t{node.recSize};
      if (record[node.recHeaderSize - 1u] == kSlotLive) callback(store, node, record);
    }
  }
  node.chainCursor = 0;
  return -1;
}

void showCommand(StoreHandle& store, std::vector<char*>& args) {
  std::array<OptionValue, 4> values{};
  if (!args.empty()) {
    (void)parseOptions(args, values, {}, kShowOptions, {}, FIND_FIRST, reportOption);
  }
  // A value meant as a number that is none, or one beyond what an option
  // holds ("-n=abc", "-n=70000"), is refused: it would read as some other
  // number.
  if (!std::all_of(values.begin(), values.end(), [](const OptionValue& v) { return v.numeric; })) {
    statusCode = kStatusNotANumber;
    showNotice(kShowUsage);
    return;
  }
  // A value as well as a bare option sets its flag; "-n=0" clears it.
  auto given = [&values](std::size_t slot) {
    return values[slot].number != 0 || values[slot].text != nullptr;
  };
  ShowFlags flags{given(0), given(1), given(2), given(3)};

  const NodeRef node(store, openPath(&store, args.empty() ? nullptr : args[0]));
  std::int32_t start = 0;
  if (!node) {
    // openPath has reported a path that cannot be resolved.
    if (!succeeded(statusCode)) return;
    // The root (named, or no argument at the root): its entries.
    start = store.header.rootEntry;
    flags.level = true;
  }
  if (!flags.records && !flags.level && !flags.inside && !flags.tree) flags.records = true;
  if (node) {
    start = node->childPos;
    if (flags.records || flags.inside || flags.tree) (void)iterateRecords(store, *node, recordLine);
  }
  if (flags.level || flags.inside || flags.tree) {
    WalkPaths paths(store, node.get());
    ShowContext context{flags, &paths};
    (void)walkTree(store, start, showEntry, &context, false);
  }
}

}  // namespace tv
