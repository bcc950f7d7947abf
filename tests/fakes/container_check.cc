#include "tests/fakes/container_check.h"

#include <cstdint>
#include <set>
#include <string_view>

#include "store/format.h"
#include "tests/fakes/bytes.h"

namespace tv::testing {
namespace {

// A field's offset (store/format.h), typed for adding to a position.
constexpr std::int64_t at(std::size_t offset) { return static_cast<std::int64_t>(offset); }
constexpr int size(std::size_t bytes) { return static_cast<int>(bytes); }

struct Reader {
  const std::string& bytes;

  bool has(std::int64_t pos, std::int64_t size) const {
    return pos >= 0 && size >= 0 && pos + size <= static_cast<std::int64_t>(bytes.size());
  }
  std::uint32_t u32(std::int64_t pos) const { return u32At(bytes, pos); }
  std::int32_t i32(std::int64_t pos) const { return i32At(bytes, pos); }
  // The low half of the 4 bytes at pos: 0 when fewer than 4 remain.
  std::uint16_t u16(std::int64_t pos) const {
    return static_cast<std::uint16_t>(u32(pos) & 0xffff);
  }
  std::uint8_t u8(std::int64_t pos) const { return byteAt(bytes, pos); }
};

struct Walker {
  Reader r;
  int format = 0;
  int nodeSize = kFormats[0].nodeSize;
  ContainerCheck result;
  std::set<std::int32_t> seen;
  const HiddenContents* known = nullptr;  // set: trust the counts of protected nodes

  void problem(const std::string& text) { result.problems.push_back(text); }

  // Live records of a node's chain, listed as " key=len,len".
  int countRecords(std::int32_t node, std::string& listing) {
    int width = r.u8(node + at(kNodeWidthOffset));
    int preAlloc = r.u8(node + at(kNodePreAllocOffset));
    const int value = size(kValueRefSize);
    int dau, header;
    if (format == kStructuredFormat) {
      dau = width;
      const bool stamped =
          nodeSize >= size(kMaxNodeSize) && r.u8(node + at(kNodeTimeFlagOffset)) != 0;
      header = stamped ? kStampedRecordHeader : kPlainRecordHeader;
    } else {
      dau = width <= kOneValueRecordLimit ? 1 : 2;
      header =
          ((width - kPlainRecordHeader) % value) != 0 ? kStampedRecordHeader : kPlainRecordHeader;
    }
    int recSize = format == kStructuredFormat ? header + value * dau : width;
    int live = 0;
    std::set<std::int32_t> blocks;
    for (std::int32_t block = r.i32(node + at(kNodeDataOffset));
         block > 0 && blocks.insert(block).second;) {
      for (int i = 0; i < preAlloc; ++i) {
        std::int64_t slot = block + static_cast<std::int64_t>(i) * recSize;
        if (r.u8(slot + header - 1) != kSlotLive) continue;
        ++live;
        listing += " " + std::to_string(r.i32(slot + at(kSlotKeyOffset))) + "=";
        for (int v = 0; v < dau; ++v) {
          if (v > 0) listing += ",";
          listing += std::to_string(r.u16(slot + header + value * v + at(kValueRefLengthOffset)));
        }
      }
      block = r.i32(block + static_cast<std::int64_t>(preAlloc) * recSize);
    }
    return live;
  }

  std::string nameAt(std::int32_t node) const {
    std::string name;
    int field = size(format == 0 ? kShortNameField : kNameField);
    for (int i = 0; i < field && r.u8(node + at(kNodeNameOffset) + i) != 0; ++i) {
      name += static_cast<char>(r.u8(node + at(kNodeNameOffset) + i));
    }
    return name;
  }

  // Walks a sibling chain; returns its number of live nodes.
  int walkChain(std::int32_t first, std::int32_t parent, const std::string& prefix) {
    int live = 0;
    for (std::int32_t pos = first; pos >= kFirstNodePosition;) {
      if (!seen.insert(pos).second) {
        problem("chain comes back to " + std::to_string(pos));
        break;
      }
      if (!r.has(pos, nodeSize)) {
        problem("node " + std::to_string(pos) + " lies past the end");
        break;
      }
      std::int32_t next = r.i32(pos + at(kNodeNextOffset));
      if (r.u8(pos + at(kNodeStatusOffset)) == kNodeLive) {
        ++live;
        ++result.liveEntries;
        std::string path = prefix + "\\" + nameAt(pos);
        if (r.i32(pos + at(kNodeSelfOffset)) != pos) problem(path + ": selfPos");
        if (r.i32(pos + at(kNodeParentOffset)) != parent) problem(path + ": parentPos");
        const std::int32_t recordCount = r.i32(pos + at(kNodeRecordCountOffset));
        const std::int32_t childCount = r.i32(pos + at(kNodeChildCountOffset));
        bool hidden =
            nodeSize >= size(kNodeHiddenDataOffset) && r.i32(pos + at(kNodePassHashOffset)) != 0;
        if (hidden) {
          result.hidden += path + " records=" + std::to_string(recordCount) +
                           " children=" + std::to_string(childCount) + "\n";
        }
        std::string listing;
        int records = countRecords(pos, listing);
        result.liveRecords += records;
        if (hidden && known != nullptr) {
          // Its chain is stored encoded: nothing to compare the count with.
        } else if (recordCount != records) {
          problem(path + ": recordCount " + std::to_string(recordCount) + ", walk finds " +
                  std::to_string(records));
        }
        result.tree += path + listing + "\n";
        if (!hidden) {
          int children = walkChain(r.i32(pos + at(kNodeChildOffset)), pos, path);
          if (format >= 1 && childCount != children) {
            problem(path + ": childCount " + std::to_string(childCount) + ", walk finds " +
                    std::to_string(children));
          }
        }
      }
      pos = next;
    }
    return live;
  }
};

ContainerCheck walkContainer(const std::string& bytes, const HiddenContents* known) {
  Walker w{Reader{bytes}, 0, kFormats[0].nodeSize, {}, {}, known};
  if (bytes.size() < kHeadSize) {
    w.problem("shorter than a head");
    return w.result;
  }
  int version = static_cast<std::int8_t>(bytes[kFormatVersionOffset]);
  const bool oldHead = version > kOldHeadVersionAbove;
  w.format = oldHead ? 0 : version;
  w.nodeSize = oldHead ? kFormats[0].nodeSize : static_cast<std::uint8_t>(bytes[kNodeSizeOffset]);
  // Header rest fields, at their file offsets.
  auto rest = [](std::size_t offset) { return at(kHeadSize + offset); };
  std::int32_t root = w.r.i32(rest(kRestRootEntryOffset));
  int top = w.walkChain(root, 0, "");
  int records = w.result.liveRecords + (known != nullptr ? known->records : 0);
  int entries = w.result.liveEntries + (known != nullptr ? known->entries : 0);
  const std::int32_t totalRecords = w.r.i32(rest(kRestTotalRecordsOffset));
  const std::int32_t entryCount = w.r.i32(rest(kRestEntryCountOffset));
  const std::uint16_t topLevelCount = w.r.u16(rest(kRestTopLevelCountOffset));
  if (totalRecords != records) {
    w.problem("totalRecords " + std::to_string(totalRecords) + ", walk finds " +
              std::to_string(records));
  }
  if (entryCount != entries) {
    w.problem("entryCount " + std::to_string(entryCount) + ", walk finds " +
              std::to_string(entries));
  }
  if (topLevelCount != top) {
    w.problem("topLevelCount " + std::to_string(topLevelCount) + ", walk finds " +
              std::to_string(top));
  }
  return w.result;
}

}  // namespace

ContainerCheck checkContainer(const std::string& bytes) { return walkContainer(bytes, nullptr); }

ContainerCheck checkContainer(const std::string& bytes, const HiddenContents& hidden) {
  return walkContainer(bytes, &hidden);
}

}  // namespace tv::testing
