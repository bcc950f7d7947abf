// The walk behind checkContainer: the head and header rest, then every
// sibling chain depth first (an explicit stack, so that a deep tree needs
// no deep recursion), every record chain of the entries met and every
// value reference of their slots.  Offsets and sizes are store/format.h's;
// the bytes are read by them here, with the walk's own small readers and
// never through the program's node and record readers (tree/node,
// store/records), so that a slip in those shows up as a disagreement.
//
// A file from elsewhere may be built to make a walk expensive: 10,000
// entries each inside the last, record blocks that lie over each other, a
// fault in every few bytes.  So the walk keeps one path, the one it stands
// at (each chain on the stack knows where its part ends), and makes a
// line's path text only when it writes the line, shortened in the middle
// when it is deep; it marks every byte a node or a record block takes, so
// that no byte is walked as two structures and a structure that lies over
// another is a fault; and it keeps the first kMostFaultsListed lines and
// counts the rest.  Without the listings, memory is the file's bytes and
// a few bytes for each of them and each entry, and time is linear in the
// file's size.
#include "store/check.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <deque>
#include <limits>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/cached_file.h"
#include "store/format.h"
#include "store/link_key.h"

namespace tv {
namespace {

// ---- The layout, as far as the walk reads it ----
//
// Every offset and size is store/format.h's.  The walk works in signed
// 64-bit positions, since a damaged link may be negative and a sum with it
// must stay signed; the head's offsets are file positions as they are.

constexpr std::int64_t wide(std::size_t n) { return static_cast<std::int64_t>(n); }

// The file position of the field at offset in the node, slot or value
// reference at base.
constexpr std::int64_t fieldAt(std::int64_t base, std::size_t offset) {
  return base + wide(offset);
}

// The file position of a header rest field.
constexpr std::int64_t restField(std::size_t offset) { return wide(kHeadSize + offset); }

// The header rest fields the walk reads: every format has them.
static_assert(kRestTopLevelCountOffset + 2 <= kFormats[0].restLength);

// The layout of one container, from its head.
struct Layout {
  int format = 0;
  std::int64_t restLength = 0;
  std::int64_t nodeSize = 0;
  std::int64_t headerEnd = 0;  // no node, block or extent lies below this
  std::int64_t fileSize = 0;
};

// A record slot's geometry, from its entry's node.
struct Geometry {
  std::int64_t recSize = 0;
  std::int64_t header = 0;  // bytes before the values
  int dau = 0;              // values per record
  int preAlloc = 0;         // slots per block
  std::int64_t blockSize() const { return preAlloc * recSize + wide(kBlockLinkSize); }
};

std::string number(std::int64_t value) { return std::to_string(value); }

// "N bytes", or "N to M bytes".
std::string sizes(std::int64_t least, std::size_t most) {
  const auto top = static_cast<std::int64_t>(most);
  return least == top ? number(least) + " bytes" : number(least) + " to " + number(top) + " bytes";
}

// A name or path as a line may show it: control bytes become '?'.
std::string shown(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  }
  return out;
}

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// One bit for each byte of the file: which bytes a structure takes, or
// where one starts.
class ByteMarks {
 public:
  void resize(std::int64_t bytes) { words_.assign(static_cast<std::size_t>(bytes / 64 + 1), 0); }

  void mark(std::int64_t from, std::int64_t to) {
    for (std::int64_t at = from; at < to;) {
      const std::int64_t end = std::min(to, (at / 64 + 1) * 64);
      words_[word(at)] |= bits(at, end);
      at = end;
    }
  }
  // The first marked byte of [from, to), or -1.
  std::int64_t firstIn(std::int64_t from, std::int64_t to) const {
    for (std::int64_t at = from; at < to;) {
      const std::int64_t end = std::min(to, (at / 64 + 1) * 64);
      if (const std::uint64_t hit = words_[word(at)] & bits(at, end); hit != 0) {
        return at / 64 * 64 + std::countr_zero(hit);
      }
      at = end;
    }
    return -1;
  }
  // The last marked byte of [from, to), or -1.
  std::int64_t lastIn(std::int64_t from, std::int64_t to) const {
    for (std::int64_t end = to; end > from;) {
      const std::int64_t at = std::max(from, (end - 1) / 64 * 64);
      if (const std::uint64_t hit = words_[word(at)] & bits(at, end); hit != 0) {
        return at / 64 * 64 + 63 - std::countl_zero(hit);
      }
      end = at;
    }
    return -1;
  }

 private:
  static std::size_t word(std::int64_t at) { return static_cast<std::size_t>(at / 64); }
  // The bits of [at, end) within at's word.  REQUIRES: at < end, both in one word.
  static std::uint64_t bits(std::int64_t at, std::int64_t end) {
    const auto low = static_cast<unsigned>(at % 64);
    const auto count = static_cast<unsigned>(end - at);
    const std::uint64_t ones = count == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
    return ones << low;
  }
  std::vector<std::uint64_t> words_;
};

// One sibling chain under walk: the nodes of one directory level.  The
// chains on the walk's stack are the levels above the node it stands at,
// the top level first.
struct Chain {
  std::int32_t next = 0;      // the next node to visit; 0 when the chain is done
  std::int64_t linkAt = 0;    // where the link to it is kept
  std::int32_t linkFrom = 0;  // the node whose nextPos that is; 0: the chain's first link
  std::int32_t parent = 0;    // the parent's node, 0 at the top level
  std::size_t prefixEnd = 0;  // the walk's path holds the parent's path up to here
  std::size_t namesFrom = 0;  // the chain's live names start here in the walk's list
  bool counted = false;       // every entry above is live: counters must agree
  int live = 0;               // live nodes met so far
  std::int32_t id = 0;        // tells the chains apart
};

// A path deeper than this is shown by its first kHeadLevels and last
// kTailLevels names.
constexpr std::size_t kHeadLevels = 4;
constexpr std::size_t kTailLevels = 6;
constexpr std::size_t kMostLevelsShown = kHeadLevels + kTailLevels + 1;

struct Walker {
  Walker(const std::string& image, const HiddenContents* hidden, bool withListings)
      : bytes(image), known(hidden), listings(withListings) {}

  const std::string& bytes;
  const HiddenContents* known;  // set: the caller knows what lies behind the passwords
  bool listings;                // tree, contents and hidden are made
  Layout layout;
  ContainerCheck result;

  // The chains being walked, the top level first; a deque, so that a
  // chain stays where it is while the chains of its children come and go.
  std::deque<Chain> stack;
  // The path of the parent of the top chain's nodes, in full: "" at the
  // top level, then "\name" for each level.
  std::string walkPath;
  // The live nodes with a name met in the chains of the stack, each
  // chain's after its parent's.
  std::vector<std::int32_t> liveNames;
  // The bytes that nodes and record blocks take, and where each starts.
  ByteMarks taken;
  ByteMarks starts;

  // Every node met, with the chain it lies in; every record block met, with
  // the node whose chain holds it.
  std::unordered_map<std::int32_t, std::int32_t> nodeChain;
  std::unordered_map<std::int32_t, std::int32_t> blockOwner;
  std::int32_t chains = 0;

  // Counters that the walk takes from the nodes, where it cannot count.
  std::int64_t trustedRecords = 0;    // records of entries whose chain is not walked
  std::int64_t trustedEntries = 0;    // children of protected entries
  bool hiddenBelow = false;           // a protected entry has children: totals are bounds
  std::int64_t uncheckedRecords = 0;  // records of live entries whose chain has a bad geometry

  bool has(std::int64_t pos, std::int64_t size) const {
    return pos >= 0 && size >= 0 && pos + size <= static_cast<std::int64_t>(bytes.size());
  }
  std::uint32_t u32(std::int64_t pos) const {
    if (!has(pos, 4)) return 0;
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
      v = (v << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos + i)]);
    }
    return v;
  }
  std::int32_t i32(std::int64_t pos) const { return static_cast<std::int32_t>(u32(pos)); }
  std::uint16_t u16(std::int64_t pos) const {
    if (!has(pos, 2)) return 0;
    return static_cast<std::uint16_t>(
        static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos)]) |
        static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos + 1)]) << 8);
  }
  std::uint8_t u8(std::int64_t pos) const {
    return has(pos, 1) ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos)]) : 0;
  }
  // The same, of the field at offset in the structure at base.
  std::int32_t i32(std::int64_t base, std::size_t offset) const {
    return i32(fieldAt(base, offset));
  }
  std::uint16_t u16(std::int64_t base, std::size_t offset) const {
    return u16(fieldAt(base, offset));
  }
  std::uint8_t u8(std::int64_t base, std::size_t offset) const { return u8(fieldAt(base, offset)); }

  void problem(std::int64_t at, const std::string& text) {
    if (result.problems.size() < kMostFaultsListed) {
      result.problems.push_back("at " + number(at) + ": " + text);
    } else {
      ++result.unlistedProblems;
    }
  }
  void note(std::int64_t at, const std::string& text) {
    if (result.notes.size() < kMostFaultsListed) {
      result.notes.push_back("at " + number(at) + ": " + text);
    } else {
      ++result.unlistedNotes;
    }
  }

  // Where the name of the level-th entry of the walk's path ends (level 0:
  // its start), the top chain's parent being the last.
  // REQUIRES: level < stack.size().
  std::size_t levelEnd(std::size_t level) const { return stack[level].prefixEnd; }

  // The walk's path, with "\" and name after it when there is a name, as
  // a line shows it: control bytes as '?', and a path of more than
  // kMostLevelsShown levels by its first and last names.
  std::string shownPath(std::string_view name, bool withName) const {
    const std::size_t levels = stack.size() - 1 + (withName ? 1 : 0);
    std::string tail;
    if (withName) {
      tail = "\\";
      tail += name;
    }
    if (levels <= kMostLevelsShown) return shown(walkPath + tail);
    const std::size_t tailFrom = levelEnd(levels - kTailLevels);
    return shown(std::string_view(walkPath).substr(0, levelEnd(kHeadLevels))) + "\\...(" +
           number(static_cast<std::int64_t>(levels - kHeadLevels - kTailLevels)) + " levels)..." +
           shown(std::string_view(walkPath).substr(tailFrom)) + shown(tail);
  }

  // How a line names the node at node of the top chain.
  std::string shownNode(std::int32_t node) const {
    const std::uint8_t status = u8(node, kNodeStatusOffset);
    return shownPath(nameAt(node), true) + (status == kNodeDeleted ? " (deleted)"
                                            : status == kNodeFree  ? " (free)"
                                                                   : "");
  }

  // How a line names the link the top chain's next node was found by.
  std::string linkName(const Chain& chain) const {
    if (chain.linkFrom != 0) return shownNode(chain.linkFrom) + ": nextPos";
    if (chain.parent == 0) return "header: rootEntry";
    return shownPath("", false) + ": childPos";
  }

  // What a structure of size bytes at pos would lie over, or "" when its
  // bytes are free; the bytes are then marked as its.  REQUIRES: the
  // bytes lie in the file.
  std::string claim(std::int64_t pos, std::int64_t size) {
    const std::int64_t hit = taken.firstIn(pos, pos + size);
    if (hit < 0) {
      taken.mark(pos, pos + size);
      starts.mark(pos, pos + 1);
      return "";
    }
    // The structures marked do not overlap: the last start at or before
    // the hit is that of the one the hit lies in.
    const std::int64_t other =
        starts.lastIn(std::max<std::int64_t>(0, hit - wide(kMaxBlockSize)), hit + 1);
    const auto at = static_cast<std::int32_t>(other);
    if (const auto node = nodeChain.find(at); node != nodeChain.end()) {
      return "the node at " + number(other);
    }
    if (const auto block = blockOwner.find(at); block != blockOwner.end()) {
      return "the record block at " + number(other) + " of the node at " + number(block->second);
    }
    return "the structure at " + number(other);
  }

  // Why size bytes cannot lie at pos, or "" when they can.
  std::string misplaced(std::int64_t pos, std::int64_t size) const {
    if (pos < 0) return " is negative";
    if (pos < layout.headerEnd) {
      return " lies inside the head and header (" + number(layout.headerEnd) + " bytes)";
    }
    if (pos >= layout.fileSize && (size > 0 || pos > layout.fileSize)) {
      return " lies outside the file (it ends at " + number(layout.fileSize) + ")";
    }
    if (pos + size > layout.fileSize) {
      return " lies outside the file: its " + number(size) + " bytes would end at " +
             number(pos + size) + ", the file at " + number(layout.fileSize);
    }
    return "";
  }

  // The bytes of a node's name field: the short one in format 0.
  int nameField() const {
    return static_cast<int>(layout.format == 0 ? kShortNameField : kNameField);
  }

  std::string nameAt(std::int32_t node) const {
    std::string name;
    const int field = nameField();
    for (int i = 0; i < field && u8(fieldAt(node, kNodeNameOffset) + i) != 0; ++i) {
      name += static_cast<char>(u8(fieldAt(node, kNodeNameOffset) + i));
    }
    return name;
  }

  // The record geometry of a node, or none (after saying why) when its
  // fields describe no slot of the format.
  bool geometryOf(std::int32_t node, const std::string& path, Geometry& g) {
    const int width = u8(node, kNodeWidthOffset);
    g.preAlloc = u8(node, kNodePreAllocOffset);
    if (layout.format == kStructuredFormat) {
      g.dau = static_cast<std::int8_t>(width);
      if (g.dau < 1) {
        problem(fieldAt(node, kNodeWidthOffset), path + ": widthCode " + number(width) +
                                                     " is no number of values (1 to " +
                                                     number(kMaxValueCount) + ")");
        return false;
      }
      g.header = layout.nodeSize > wide(kNodeTimeFlagOffset) && u8(node, kNodeTimeFlagOffset) != 0
                     ? kStampedRecordHeader
                     : kPlainRecordHeader;
      g.recSize = g.header + wide(kValueRefSize) * g.dau;
    } else {
      // Format 0 knows only the stamped record sizes.
      const bool stampedSize = width == kShortStampedWidth || width == kLongStampedWidth;
      const bool plainSize = width == kShortPlainWidth || width == kLongPlainWidth;
      if (!stampedSize && !(plainSize && layout.format != 0)) {
        const std::string sizesOfFormat =
            layout.format == 0
                ? number(kShortStampedWidth) + ", " + number(kLongStampedWidth)
                : number(kShortPlainWidth) + ", " + number(kShortStampedWidth) + ", " +
                      number(kLongPlainWidth) + ", " + number(kLongStampedWidth);
        problem(fieldAt(node, kNodeWidthOffset),
                path + ": widthCode " + number(width) + " is no record size of format " +
                    number(layout.format) + " (" + sizesOfFormat + ")");
        return false;
      }
      g.dau = width <= kOneValueRecordLimit ? 1 : 2;
      g.header = (width - kPlainRecordHeader) % wide(kValueRefSize) != 0 ? kStampedRecordHeader
                                                                         : kPlainRecordHeader;
      g.recSize = width;
    }
    if (g.preAlloc == 0) {
      problem(fieldAt(node, kNodePreAllocOffset), path + ": preAlloc 0: its blocks hold no record");
      return false;
    }
    if (g.blockSize() > wide(kMaxBlockSize)) {
      problem(fieldAt(node, kNodePreAllocOffset),
              path + ": a block of " + number(g.preAlloc) + " records of " + number(g.recSize) +
                  " bytes takes " + number(g.blockSize()) + " bytes, more than " +
                  number(wide(kMaxBlockSize)));
      return false;
    }
    return true;
  }

  // The bytes of the value whose reference is at ref, as hex; "-" when
  // empty, "?" when they lie outside the file.
  std::string valueHex(std::int64_t ref) const {
    const std::int32_t at = i32(ref, kValueRefPositionOffset);
    const std::uint16_t length = u16(ref, kValueRefLengthOffset);
    if (length == 0) return "-";
    if (at <= 0 || !has(at, length)) return "?";
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(2u * length);
    for (std::int64_t i = 0; i < length; ++i) {
      const std::uint8_t byte = u8(at + i);
      hex += kDigits[byte >> 4];
      hex += kDigits[byte & 15];
    }
    return hex;
  }

  // Walks the record chain of the node at node; returns its live records,
  // listed (with listings) into listing as " key=length,length" and into
  // contents with their bytes.
  int walkRecords(std::int32_t node, const std::string& path, const Geometry& g,
                  std::string& listing, std::string& contents) {
    int live = 0;
    std::vector<std::pair<std::int32_t, std::int64_t>> keys;  // live key and its slot
    std::int64_t linkAt = fieldAt(node, kNodeDataOffset);
    std::int32_t previous = 0;
    for (std::int32_t block = i32(linkAt); block != 0;) {
      const std::string where = misplaced(block, g.blockSize());
      if (!where.empty()) {
        problem(linkAt, path + ": record block " + number(block) + where);
        break;
      }
      if (const auto it = blockOwner.find(block); it != blockOwner.end()) {
        problem(linkAt, path + ": record block " + number(block) +
                            (it->second == node ? " comes again: the record chain loops"
                                                : " is in the record chain of the node at " +
                                                      number(it->second) + " too"));
        break;
      }
      if (const std::string over = claim(block, g.blockSize()); !over.empty()) {
        problem(linkAt, path + ": record block " + number(block) + " of " +
                            number(g.blockSize()) + " bytes overlaps " + over);
        break;
      }
      blockOwner.emplace(block, node);
      if (block < previous) {
        problem(linkAt, path + ": record block " + number(block) + " lies before the block at " +
                            number(previous) + " that links to it");
      }
      for (int i = 0; i < g.preAlloc; ++i) {
        const std::int64_t slot = block + i * g.recSize;
        const std::uint8_t state = u8(slot + g.header - 1);  // the header's last byte
        if (state == kSlotNeverUsed) continue;
        const std::int32_t key = i32(slot, kSlotKeyOffset);
        for (int v = 0; v < g.dau; ++v) {
          const std::int64_t ref = slot + g.header + wide(kValueRefSize) * v;
          const std::int32_t at = i32(ref, kValueRefPositionOffset);
          const std::uint16_t capacity = u16(ref, kValueRefCapacityOffset);
          const std::uint16_t length = u16(ref, kValueRefLengthOffset);
          auto value = [&] { return path + ": record " + number(key) + ", value " + number(v + 1); };
          if (at == 0) {
            if (capacity != 0 || length != 0) {
              problem(ref, value() + ": " + number(length) + " bytes in an extent of " +
                               number(capacity) + " at no position");
            }
            continue;
          }
          if (const std::string bad = misplaced(at, capacity); !bad.empty()) {
            problem(ref, value() + ": the extent at " + number(at) + bad);
          }
          if (length > capacity) {
            problem(ref, value() + ": length " + number(length) +
                             " exceeds the extent's capacity " + number(capacity));
          }
        }
        if (state != kSlotLive) continue;
        ++live;
        keys.emplace_back(key, slot);
        if (!listings) continue;
        listing += " " + number(key) + "=";
        contents += "  " + number(key) + ":";
        for (int v = 0; v < g.dau; ++v) {
          if (v > 0) listing += ",";
          listing += number(u16(slot + g.header + wide(kValueRefSize) * v, kValueRefLengthOffset));
          contents += " " + valueHex(slot + g.header + wide(kValueRefSize) * v);
        }
        contents += "\n";
      }
      previous = block;
      linkAt = block + g.preAlloc * g.recSize;
      block = i32(linkAt);
    }
    // A key live twice: each later slot against the first, in chain order.
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t x, std::size_t y) { return keys[x].first < keys[y].first; });
    std::vector<std::pair<std::size_t, std::size_t>> twice;  // the later slot, the first
    for (std::size_t i = 1, run = 0; i < order.size(); ++i) {
      if (keys[order[i]].first != keys[order[run]].first) {
        run = i;
      } else {
        twice.emplace_back(order[i], order[run]);
      }
    }
    std::sort(twice.begin(), twice.end());
    for (const auto& [later, first] : twice) {
      problem(keys[later].second, path + ": record " + number(keys[later].first) +
                                      " is live twice (also at " + number(keys[first].second) + ")");
    }
    return live;
  }

  // Checks what can be checked of a protected node: its stored links, the
  // hidden ones as far as any password's key could shift them, and its
  // counters against the links it has.  g is null when the geometry is bad.
  void checkProtected(std::int32_t pos, const std::string& path, const Geometry* g) {
    const std::int32_t data = i32(pos, kNodeDataOffset);
    const std::int32_t child = i32(pos, kNodeChildOffset);
    if (data != 0) {
      problem(fieldAt(pos, kNodeDataOffset),
              path + ": protected, yet dataPos " + number(data) + " is stored in the clear");
    }
    if (child != 0) {
      problem(fieldAt(pos, kNodeChildOffset),
              path + ": protected, yet childPos " + number(child) + " is stored in the clear");
    }
    // The key is the accumulator's remainder plus the check character, so
    // the real link lies between hidden - (modulus - 1) - check and
    // hidden - check; both links share the key.
    const std::int64_t check = static_cast<std::int8_t>(u8(pos, kNodePassCheckOffset));
    std::int64_t low = check;
    std::int64_t high = static_cast<std::int64_t>(kPasswordKeyModulus) - 1 + check;
    auto narrow = [&](std::int64_t at, std::int32_t hidden, std::int64_t size, const char* what) {
      if (hidden == 0) return;
      low = std::max(low, hidden - (layout.fileSize - size));
      high = std::min(high, hidden - layout.headerEnd);
      if (low > high) {
        problem(at, path + ": the hidden " + what + " link " + number(hidden) +
                        " leads outside the file under any password");
      }
    };
    const std::int32_t hiddenData = i32(pos, kNodeHiddenDataOffset);
    const std::int32_t hiddenChild = i32(pos, kNodeHiddenChildOffset);
    narrow(fieldAt(pos, kNodeHiddenDataOffset), hiddenData, g != nullptr ? g->blockSize() : 1,
           "record");
    if (low <= high)
      narrow(fieldAt(pos, kNodeHiddenChildOffset), hiddenChild, layout.nodeSize, "child");

    const std::int32_t records = i32(pos, kNodeRecordCountOffset);
    const std::int32_t children = i32(pos, kNodeChildCountOffset);
    if (records < 0) {
      problem(fieldAt(pos, kNodeRecordCountOffset),
              path + ": recordCount " + number(records) + " is negative");
    } else if (hiddenData == 0 && records != 0) {
      problem(fieldAt(pos, kNodeRecordCountOffset),
              path + ": recordCount " + number(records) + ", but it has no record chain");
    }
    if (children < 0) {
      problem(fieldAt(pos, kNodeChildCountOffset),
              path + ": childCount " + number(children) + " is negative");
    } else if (hiddenChild == 0 && children != 0) {
      problem(fieldAt(pos, kNodeChildCountOffset),
              path + ": childCount " + number(children) + ", but it has no child");
    }
  }

  // Visits the node at pos, met in chain, the top chain of the stack (which
  // has moved on past it); pushes the chain of its children onto the stack.
  void visit(std::int32_t pos, Chain& chain) {
    const std::uint8_t status = u8(pos, kNodeStatusOffset);
    const std::string name = nameAt(pos);
    const std::string shownPath = shownNode(pos);
    if (status == kNodeFree) return;  // skipped everywhere
    if (status != kNodeLive && status != kNodeDeleted) {
      problem(fieldAt(pos, kNodeStatusOffset), shownPath + ": status " + number(status) +
                                                   " is none of 0 (free), 1 (live), 2 (deleted)");
      return;
    }
    const bool live = status == kNodeLive;
    const bool counted = live && chain.counted;
    if (i32(pos, kNodeSelfOffset) != pos) {
      problem(fieldAt(pos, kNodeSelfOffset), shownPath + ": selfPos " +
                                                 number(i32(pos, kNodeSelfOffset)) +
                                                 ", but the node lies at " + number(pos));
    }
    if (i32(pos, kNodeParentOffset) != chain.parent) {
      problem(fieldAt(pos, kNodeParentOffset),
              shownPath + ": parentPos " + number(i32(pos, kNodeParentOffset)) +
                  ", but it lies in the chain of " +
                  (chain.parent == 0 ? std::string("the top level")
                                     : "the node at " + number(chain.parent)));
    }
    if (live) {
      ++chain.live;
      const int field = nameField();
      if (name.empty()) {
        problem(fieldAt(pos, kNodeNameOffset), shownPath + ": the name is empty");
      } else if (static_cast<int>(name.size()) >= field) {
        problem(fieldAt(pos, kNodeNameOffset),
                shownPath + ": the name has no end within its " + number(field) + " bytes");
      } else {
        liveNames.push_back(pos);  // compared with its siblings' when the chain is done
      }
    }
    if (counted) ++result.liveEntries;
    // The entry's full path, for the listings.
    const std::string full = listings ? walkPath + "\\" + name : std::string();

    Geometry g;
    const bool geometry = geometryOf(pos, shownPath, g);
    const bool isProtected = layout.format >= 2 && i32(pos, kNodePassHashOffset) != 0;
    const std::int32_t recordCount = i32(pos, kNodeRecordCountOffset);
    const std::int32_t childCount = i32(pos, kNodeChildCountOffset);
    if (isProtected) {
      note(pos, shownPath +
                    " is protected: its records and the entries below it are hidden, "
                    "not checked");
      checkProtected(pos, shownPath, geometry ? &g : nullptr);
      if (counted) {
        ++result.protectedEntries;
        if (listings) {
          result.hidden += full + " records=" + number(recordCount) +
                           " children=" + number(childCount) + "\n";
          result.tree += full + "\n";
        }
        if (known == nullptr) {
          trustedRecords += std::max(recordCount, 0);
          trustedEntries += std::max(childCount, 0);
          if (i32(pos, kNodeHiddenChildOffset) != 0) hiddenBelow = true;
        }
      }
      return;
    }

    std::string listing;
    std::string contents;
    if (geometry) {
      const int records = walkRecords(pos, shownPath, g, listing, contents);
      if (counted) {
        result.liveRecords += records;
        if (recordCount != records) {
          problem(fieldAt(pos, kNodeRecordCountOffset), shownPath + ": recordCount " +
                                                            number(recordCount) +
                                                            ", the walk finds " + number(records));
        }
      }
    } else if (counted) {
      uncheckedRecords += std::max(recordCount, 0);
    }
    if (counted && listings) {
      result.tree += full + listing + "\n";
      result.contents += full + " width=" + number(u8(pos, kNodeWidthOffset)) +
                         " pre=" + number(u8(pos, kNodePreAllocOffset)) + " time=" +
                         number(geometry && g.header > wide(kPlainRecordHeader) ? 1 : 0) + "\n" +
                         contents;
    }

    walkPath += "\\";
    walkPath += name;
    Chain& children = stack.emplace_back();
    children.next = i32(pos, kNodeChildOffset);
    children.linkAt = fieldAt(pos, kNodeChildOffset);
    children.parent = pos;
    children.prefixEnd = walkPath.size();
    children.namesFrom = liveNames.size();
    children.counted = counted;
    children.id = ++chains;
  }

  // A chain is done, the top chain of the stack: no two of its live nodes
  // may have one name (in any letter case), and its parent's child count
  // (or the header's top-level count) must agree with the live nodes it
  // held.
  void finish(const Chain& chain) {
    // A name met again, each later node against the first, in chain order.
    std::vector<std::pair<std::string, std::size_t>> names;  // lower case, place in the chain
    for (std::size_t i = chain.namesFrom; i < liveNames.size(); ++i) {
      names.emplace_back(lowered(nameAt(liveNames[i])), i);
    }
    std::sort(names.begin(), names.end());
    std::vector<std::pair<std::size_t, std::size_t>> again;  // the later node, the first
    for (std::size_t i = 1, run = 0; i < names.size(); ++i) {
      if (names[i].first != names[run].first) {
        run = i;
      } else {
        again.emplace_back(names[i].second, names[run].second);
      }
    }
    std::sort(again.begin(), again.end());
    for (const auto& [later, first] : again) {
      const std::int32_t node = liveNames[later];
      problem(fieldAt(node, kNodeNameOffset), shownNode(node) + ": a live sibling at " +
                                                  number(liveNames[first]) + " has the same name");
    }
    liveNames.resize(chain.namesFrom);

    if (!chain.counted) return;
    if (chain.parent == 0) {
      if (u16(restField(kRestTopLevelCountOffset)) != chain.live) {
        problem(restField(kRestTopLevelCountOffset),
                "header: topLevelCount " + number(u16(restField(kRestTopLevelCountOffset))) +
                    ", the walk finds " + number(chain.live));
      }
    } else if (layout.format >= 1) {
      const std::int32_t count = i32(chain.parent, kNodeChildCountOffset);
      if (count != chain.live) {
        problem(fieldAt(chain.parent, kNodeChildCountOffset),
                shownPath("", false) + ": childCount " + number(count) + ", the walk finds " +
                    number(chain.live));
      }
    }
  }

  void walkTree() {
    taken.resize(layout.fileSize);
    starts.resize(layout.fileSize);
    Chain& top = stack.emplace_back();
    top.next = i32(restField(kRestRootEntryOffset));
    top.linkAt = restField(kRestRootEntryOffset);
    top.counted = true;
    top.id = ++chains;
    while (!stack.empty()) {
      Chain& chain = stack.back();
      if (chain.next == 0) {
        finish(chain);
        stack.pop_back();
        if (!stack.empty()) walkPath.resize(stack.back().prefixEnd);
        continue;
      }
      const std::int32_t pos = chain.next;
      const std::int64_t linkAt = chain.linkAt;
      chain.next = 0;
      auto from = [&] { return linkName(chain) + " " + number(pos); };
      if (const std::string where = misplaced(pos, layout.nodeSize); !where.empty()) {
        problem(linkAt, from() + where);
        continue;
      }
      if (const auto it = nodeChain.find(pos); it != nodeChain.end()) {
        problem(linkAt, from() + (it->second == chain.id ? " comes again: the sibling chain loops"
                                                         : " lies in another sibling chain too"));
        continue;
      }
      if (const std::string over = claim(pos, layout.nodeSize); !over.empty()) {
        problem(linkAt, from() + ": its node of " + number(layout.nodeSize) + " bytes overlaps " +
                            over);
        continue;
      }
      nodeChain.emplace(pos, chain.id);
      chain.next = i32(pos, kNodeNextOffset);
      chain.linkAt = fieldAt(pos, kNodeNextOffset);
      chain.linkFrom = pos;
      visit(pos, chain);  // may push: chain stays where it is (the stack is a deque)
    }
  }

  void checkTotals() {
    const std::int32_t total = i32(restField(kRestTotalRecordsOffset));
    const std::int32_t entries = i32(restField(kRestEntryCountOffset));
    const bool negative = total < 0;  // then only that is said of it
    if (negative) {
      problem(restField(kRestTotalRecordsOffset),
              "header: totalRecords " + number(total) + " is negative: the header is damaged");
    }
    std::int64_t records = result.liveRecords + uncheckedRecords + trustedRecords;
    std::int64_t found = result.liveEntries + trustedEntries;
    if (known != nullptr) {
      records += known->records;
      found += known->entries;
    }
    if (!hiddenBelow) {
      if (!negative && total != records) {
        problem(restField(kRestTotalRecordsOffset),
                "header: totalRecords " + number(total) + ", the walk finds " + number(records));
      }
      if (entries != found) {
        problem(restField(kRestEntryCountOffset),
                "header: entryCount " + number(entries) + ", the walk finds " + number(found));
      }
      return;
    }
    // Entries below a protected one hold records and entries of their own.
    if (!negative && total < records) {
      problem(restField(kRestTotalRecordsOffset), "header: totalRecords " + number(total) +
                                                      ", fewer than the " + number(records) +
                                                      " the walk finds");
    }
    if (entries < found) {
      problem(restField(kRestEntryCountOffset), "header: entryCount " + number(entries) +
                                                    ", fewer than the " + number(found) +
                                                    " the walk finds");
    }
  }

  // Reads the head and the header rest; false when the walk cannot go on.
  bool readHead() {
    const auto size = static_cast<std::int64_t>(bytes.size());
    const bool magic = size >= static_cast<std::int64_t>(kMagicKindBytes) &&
                       (bytes.compare(0, kMagicKindBytes, kLegacyMagic) == 0 ||
                        bytes.compare(0, kMagicKindBytes, kStandardMagic) == 0 ||
                        bytes.compare(0, kMagicKindBytes, kStructuredMagic) == 0);
    if (!magic) {
      problem(0, "no container: the file starts with none of the three magics");
      return false;
    }
    result.container = true;
    layout.fileSize = size;
    if (size < static_cast<std::int64_t>(kHeadSize)) {
      problem(0, "head: the file ends at " + number(size) + ", inside the " +
                     number(wide(kHeadSize)) + "-byte head");
      return false;
    }
    const int byte24 = static_cast<std::int8_t>(u8(wide(kFormatVersionOffset)));
    if (byte24 > kOldHeadVersionAbove) {
      layout.format = 0;
      layout.restLength = kFormats[0].restLength;
      layout.nodeSize = kFormats[0].nodeSize;
    } else {
      if (byte24 < 0 || byte24 >= static_cast<int>(kFormats.size())) {
        problem(wide(kFormatVersionOffset),
                "head: format " + number(byte24) + " is none of 0 to 3");
        return false;
      }
      layout.format = byte24;
      result.format = byte24;
      layout.restLength = u8(wide(kRestLengthOffset));
      layout.nodeSize = u8(wide(kNodeSizeOffset));
      const FormatInfo& info = kFormats[static_cast<std::size_t>(byte24)];
      if (layout.restLength < info.restLength ||
          layout.restLength > static_cast<std::int64_t>(kMaxRestLength)) {
        problem(wide(kRestLengthOffset), "head: a header rest of " + number(layout.restLength) +
                                             " bytes does not fit format " + number(byte24) + " (" +
                                             sizes(info.restLength, kMaxRestLength) + ")");
        return false;
      }
      if (layout.nodeSize < info.nodeSize ||
          layout.nodeSize > static_cast<std::int64_t>(kMaxNodeSize)) {
        problem(wide(kNodeSizeOffset), "head: nodes of " + number(layout.nodeSize) +
                                           " bytes do not fit format " + number(byte24) + " (" +
                                           sizes(info.nodeSize, kMaxNodeSize) + ")");
        return false;
      }
    }
    result.format = layout.format;
    layout.headerEnd = static_cast<std::int64_t>(kHeadSize) + layout.restLength;
    if (size < layout.headerEnd) {
      problem(static_cast<std::int64_t>(kHeadSize), "header: the file ends at " + number(size) +
                                                        ", inside the header rest of " +
                                                        number(layout.restLength) + " bytes");
      return false;
    }
    if (size > std::numeric_limits<std::int32_t>::max()) {
      problem(0, "the file has " + number(size) + " bytes, more than positions reach");
      return false;
    }
    const std::int32_t current = i32(restField(kRestCurrentEntryOffset));
    if (current != 0) {
      if (const std::string where = misplaced(current, layout.nodeSize); !where.empty()) {
        problem(restField(kRestCurrentEntryOffset),
                "header: currentEntryPos " + number(current) + where);
      }
    }
    return true;
  }

  void walk() {
    if (!readHead()) return;
    walkTree();
    checkTotals();
  }
};

ContainerCheck walkContainer(const std::string& bytes, const HiddenContents* known,
                             bool listings) {
  Walker walker(bytes, known, listings);
  walker.walk();
  return std::move(walker.result);
}

// ---- The file ----

std::string reasonOf(platform::FileError error) {
  switch (error) {
    case platform::FileError::notFound: return "no such file";
    case platform::FileError::accessDenied: return "access denied, or not a file";
    case platform::FileError::notRegular: return "not a regular file";
    case platform::FileError::noSpace:
    case platform::FileError::exists:
    case platform::FileError::io:
    case platform::FileError::none: break;
  }
  return "an input or output error";
}

bool endsWithZoz(std::string_view name) {
  return name.size() >= 4 && lowered(name.substr(name.size() - 4)) == ".zoz";
}

// The whole file, or none after setting failure.
bool readWhole(platform::File& file, const std::string& name, std::string& bytes,
               std::string& failure) {
  const std::int64_t length = file.length();
  if (length < 0) {
    failure = "cannot read " + name + ": " + reasonOf(file.error());
    return false;
  }
  bytes.assign(static_cast<std::size_t>(length), '\0');
  constexpr std::size_t kPiece = 1 << 20;
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t want = std::min(kPiece, bytes.size() - at);
    const std::size_t got = file.readAt(static_cast<std::int64_t>(at), bytes.data() + at, want);
    if (got == 0) {
      failure = "cannot read " + name + ": it ended at " + number(static_cast<std::int64_t>(at)) +
                " of " + number(length) + " bytes";
      return false;
    }
    at += got;
  }
  return true;
}

std::string journalNote(const platform::JournalOutlook& outlook, const std::string& journal) {
  using Kind = platform::JournalOutlook::Kind;
  switch (outlook.kind) {
    case Kind::none: return "";
    case Kind::unreadable:
      return journal +
             " lies beside it but cannot be read: the next open may roll the "
             "container back";
    case Kind::foreign:
      return journal +
             " lies beside it and is no journal: the next open leaves it alone, "
             "and changes to the container fail while it is there";
    case Kind::nothing:
      return journal + " lies beside it" + (outlook.empty ? ", empty" : "") +
             ": the container is open now, or was not closed; it puts nothing back, and the "
             "next open removes it";
    case Kind::rollBack:
      return journal + " lies beside it with " + number(outlook.images) +
             (outlook.images == 1 ? " page image" : " page images") +
             ": unless the session that has it open finishes its change, the next open "
             "rolls the container back to its last checkpoint (" +
             number(outlook.checkpointLength) +
             " bytes); this check reads the container as that checkpoint left it";
    case Kind::otherOwner:
      return journal +
             " lies beside it and belongs to another user: the next open does not "
             "apply it and opens the container for reading only";
    case Kind::notRegular:
      return journal +
             " lies beside it and is not a regular file (a link, a FIFO or a "
             "directory): the next open does not apply it and opens the container "
             "for reading only";
    case Kind::unmatched:
      return journal +
             " lies beside it and was made for another file: the next open does not "
             "apply it and renames it aside";
  }
  return "";
}

std::string plural(std::int64_t count, const char* one, const char* many) {
  return number(count) + " " + (count == 1 ? one : many);
}

}  // namespace

ContainerCheck checkContainer(const std::string& bytes) {
  return walkContainer(bytes, nullptr, true);
}

ContainerCheck checkContainer(const std::string& bytes, const HiddenContents& hidden) {
  return walkContainer(bytes, &hidden, true);
}

ContainerCheck checkContainerFaults(const std::string& bytes) {
  return walkContainer(bytes, nullptr, false);
}

int FileCheck::exitStatus() const {
  switch (outcome) {
    case Outcome::sound: return 0;
    case Outcome::faulty: return 1;
    case Outcome::unreadable: break;
  }
  return 2;
}

FileCheck checkContainerFile(platform::FileSystem& files, std::string_view name) {
  FileCheck check;
  const std::string given(name);
  std::vector<std::string> tries = {given};
  if (!endsWithZoz(given)) tries.push_back(given + ".zoz");
  tries.push_back(given + ".voz");

  std::unique_ptr<platform::File> file;
  std::string notContainer;  // the first file found that is no container
  for (const std::string& candidate : tries) {
    platform::FileError error = platform::FileError::none;
    std::unique_ptr<platform::File> found =
        given.empty() ? nullptr : files.open(candidate, platform::OpenMode::readBinary, &error);
    if (!found) {
      if (error != platform::FileError::notFound && error != platform::FileError::none) {
        check.failure = "cannot read " + candidate + ": " + reasonOf(error);
        return check;
      }
      continue;
    }
    char head[kMagicKindBytes] = {};
    const std::size_t got = found->readAt(0, head, sizeof head);
    const std::string_view start(head, got);
    if (start == kLegacyMagic || start == kStandardMagic || start == kStructuredMagic) {
      check.name = candidate;
      file = std::move(found);
      break;
    }
    (void)found->close();
    if (notContainer.empty()) notContainer = candidate;
  }
  if (!file) {
    check.failure = !notContainer.empty() ? notContainer + " is not a container"
                                          : "cannot find " + given + " (also tried .zoz and .voz)";
    return check;
  }

  std::string bytes;
  if (!readWhole(*file, check.name, bytes, check.failure)) return check;
  const std::string journal = platform::journalNameFor(check.name);
  std::vector<platform::JournalImage> pages;
  const platform::JournalOutlook outlook =
      platform::outlookOfJournal(*file, files, journal, &pages);
  (void)file->close();
  // A container that was not closed after its last change is checked as
  // its last checkpoint left it, which is what the next open makes of it;
  // the bytes on the disk may hold a change in part.
  if (outlook.kind == platform::JournalOutlook::Kind::rollBack) {
    for (const platform::JournalImage& page : pages) {
      const auto at = static_cast<std::size_t>(page.position);
      if (at + page.bytes.size() <= bytes.size()) bytes.replace(at, page.bytes.size(), page.bytes);
    }
    bytes.resize(std::min(bytes.size(), static_cast<std::size_t>(outlook.checkpointLength)));
  }

  const ContainerCheck walked = checkContainerFaults(bytes);
  // A link into the wrong place makes a walk read what is no structure; a
  // reader needs the first of what follows from it, not every one.
  for (const std::string& problem : walked.problems) check.report += "fault " + problem + "\n";
  if (walked.unlistedProblems > 0) {
    check.report += "fault: " + number(walked.unlistedProblems) + " more not shown\n";
  }
  for (const std::string& note : walked.notes) check.report += "note " + note + "\n";
  if (walked.unlistedNotes > 0) {
    check.report += "note: " + number(walked.unlistedNotes) + " more not shown\n";
  }
  if (const std::string line = journalNote(outlook, journal); !line.empty()) {
    check.report += "note: " + line + "\n";
  }
  check.outcome = walked.problems.empty() ? FileCheck::Outcome::sound : FileCheck::Outcome::faulty;
  std::string summary = check.name + ": ";
  summary += walked.problems.empty()
                 ? std::string("sound")
                 : plural(static_cast<std::int64_t>(walked.problems.size()) +
                              walked.unlistedProblems,
                          "fault", "faults");
  summary += ": format " + (walked.format >= 0 ? number(walked.format) : std::string("unknown"));
  summary += ", " + plural(static_cast<std::int64_t>(bytes.size()), "byte", "bytes");
  summary += ", " + plural(walked.liveEntries, "entry", "entries");
  summary += ", " + plural(walked.liveRecords, "record", "records");
  if (walked.protectedEntries > 0) {
    summary += "; what lies below " +
               plural(walked.protectedEntries, "protected entry", "protected entries") +
               " is not checked";
  }
  check.report += summary + "\n";
  return check;
}

}  // namespace tv
