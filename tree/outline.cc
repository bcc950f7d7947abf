// The drawn tree.  The walk is depth first with a stack of its own (a chain
// of ten thousand nested entries draws as well as a flat one): each level
// keeps the live children of one entry, read once, so the last of them
// gets the corner instead of a branch.
#include "tree/outline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "console/format.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "store/visited.h"
#include "tree/node.h"
#include "tree/paths.h"

namespace tv {

namespace {

// The pieces of a line, in the PC's line-drawing characters.
constexpr const char* kBranch = "\xC3\xC4\xC4 ";  // an entry with more after it
constexpr const char* kCorner = "\xC0\xC4\xC4 ";  // the last entry of its level
constexpr const char* kBar = "\xB3   ";           // below an entry with more after it
constexpr const char* kGap = "    ";              // below the last entry

// The live children of the entry whose first child is at firstChild, in
// chain order.  A chain that comes back to a position ends there.
std::vector<std::int32_t> liveChildren(StoreHandle& store, std::int32_t firstChild) {
  std::vector<std::int32_t> children;
  VisitedPositions visited;
  for (std::int32_t pos = firstChild; pos > 0 && visited.firstVisit(pos);) {
    NodeRef node = readNodeRef(store, pos);
    if (!node) break;
    if (node->status == kNodeLive) children.push_back(pos);
    pos = node->nextPos;
  }
  return children;
}

// One level of the walk: the children of one entry and the next to draw.
struct Level {
  std::vector<std::int32_t> children;
  std::size_t next = 0;
};

void writeLine(StoreHandle& store, const std::string& prefix, bool last, EntryNode& node,
               std::size_t childCount) {
  platform::Console& console = platform::console();
  console.writeLineDrawing(prefix);
  console.writeLineDrawing(last ? kCorner : kBranch);
  const bool hidden = node.passHash != 0 && node.passAccum == 0;
  // Before format 1 a node keeps no child count: the children read are it.
  const std::int32_t children =
      store.formatVersion >= 1 ? node.childCount : static_cast<std::int32_t>(childCount);
  const std::string name(nodeName(node));
  console.write(formatText(commandText(hidden ? TXT_TREE_HIDDEN : TXT_TREE_LINE),
                           {FormatArg::text(name.c_str()), FormatArg::number32(node.recordCount),
                            FormatArg::number32(children)}));
  console.write("\n");
}

}  // namespace

void drawTreeCommand(StoreHandle& store, const char* path) {
  const bool named = path != nullptr && *path != '\0';
  NodeRef start(
      store,
      named ? openPath(&store, path)
            : readNode(store, store.currentEntry != nullptr ? store.currentEntry->selfPos : 0));
  // openPath has reported a path that cannot be resolved.
  if (!start && !succeeded(statusCode)) return;

  platform::Console& console = platform::console();
  console.write(start ? fullPath(store, *start) : std::string("\\"));
  console.write("\n");

  // A damaged file whose links lead back up the tree draws each entry once.
  VisitedPositions drawn;
  std::vector<Level> levels;
  levels.push_back({liveChildren(store, start ? start->childPos : store.header.rootEntry), 0});
  start.reset();
  std::string prefix;
  while (!levels.empty()) {
    // The drawing only reads: it may stop before any line (a quit signal,
    // a Ctrl-C).
    if (platform::stopRequested()) break;
    Level& level = levels.back();
    if (level.next == level.children.size()) {
      levels.pop_back();
      if (!prefix.empty()) prefix.resize(prefix.size() - 4);
      continue;
    }
    const std::int32_t pos = level.children[level.next++];
    const bool last = level.next == level.children.size();
    if (!drawn.firstVisit(pos)) continue;
    NodeRef node = readNodeRef(store, pos);
    if (!node) continue;
    unpackNode(store, *node);
    // A protected entry that is not open has its links hidden: no children.
    std::vector<std::int32_t> children = liveChildren(store, node->childPos);
    writeLine(store, prefix, last, *node, children.size());
    node.reset();
    if (children.empty()) continue;
    prefix += last ? kGap : kBar;
    levels.push_back({std::move(children), 0});
  }
}

}  // namespace tv
