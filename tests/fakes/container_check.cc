/*
 * Walks a container image and compares the counts stored in it with the counts the walk finds.
 * walkContainer takes the layout from the head, walkChain follows siblings and calls itself for
 * children, and countRecords follows one node's record blocks. They share one ContainerCheck, so
 * the listings come out in walk order and a wrong count is noted without ending the walk. Reads
 * outside the image give 0, which ends a chain or leaves a slot unmarked.
 */
#include "tests/fakes/container_check.h"

#include <cstdint>
#include <set>
#include <string_view>

namespace tv::testing {
namespace {

// Holds a reference, so the image must outlive the walk.
struct Reader {
  const std::string& bytes;

  bool has(std::int64_t pos, std::int64_t size) const {
    // The sum is 64-bit, so a position near the 32-bit limit cannot wrap round and pass.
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
    return static_cast<std::uint16_t>(u32(pos) & 0xffff);
  }
  std::uint8_t u8(std::int64_t pos) const {
    return has(pos, 1) ? static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos)]) : 0;
  }
};

struct Walker {
  Reader r;
  int format = 0;
  int nodeSize = 55;
  ContainerCheck result;
  // Shared by all chains: a node reached again, even from another parent, stops that chain, which
  // also keeps the recursion finite.
  std::set<std::int32_t> seen;
  const HiddenContents* known = nullptr;  // set: trust the counts of protected nodes

  void problem(const std::string& text) { result.problems.push_back(text); }

  // The value at a reference, as hex; "-" when empty, "?" when it lies
  // outside the file.
  std::string valueHex(std::int64_t ref) const {
    const std::int32_t pos = r.i32(ref);
    const std::uint16_t length = r.u16(ref + 6);
    if (length == 0) return "-";
    if (!r.has(pos, length)) return "?";
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::int64_t i = 0; i < length; ++i) {
      const std::uint8_t byte = r.u8(pos + i);
      hex += digits[byte >> 4];
      hex += digits[byte & 15];
    }
    return hex;
  }

  // Live records of a node's chain, listed as " key=len,len", and in
  // contents with their bytes.
  int countRecords(std::int32_t node, std::string& listing) {
    int width = r.u8(node + 33);
    int preAlloc = r.u8(node + 34);
    int dau, header;
    if (format == 3) {
      dau = width;
      // The flag at offset 73 is read only if the node is long enough to hold it; in a shorter
      // node that byte lies outside the node.
      header = (nodeSize >= 74 && r.u8(node + 73) != 0) ? 9 : 5;
    } else {
      // Here width is the whole record size, and the header and number of references follow from
      // it: 13 is 5+8, 17 is 9+8, 21 is 5+16 and 25 is 9+16. In format 3 width is the number of
      // references itself.
      dau = width <= 17 ? 1 : 2;
      header = ((width - 5) % 8) != 0 ? 9 : 5;
    }
    int recSize = format == 3 ? header + 8 * dau : width;
    int live = 0;
    std::set<std::int32_t> blocks;
    // Ends at a link of 0 or below, or at a block already visited in this chain.
    for (std::int32_t block = r.i32(node + 8); block > 0 && blocks.insert(block).second;) {
      for (int i = 0; i < preAlloc; ++i) {
        std::int64_t slot = block + static_cast<std::int64_t>(i) * recSize;
        // The header's last byte marks a live record, at offset 4 or 8. Other slots are passed
        // over but still take up their place.
        if (r.u8(slot + header - 1) != 1) continue;
        ++live;
        listing += " " + std::to_string(r.i32(slot)) + "=";
        result.contents += "  " + std::to_string(r.i32(slot)) + ":";
        for (int v = 0; v < dau; ++v) {
          if (v > 0) listing += ",";
          listing += std::to_string(r.u16(slot + header + 8 * v + 6));
          result.contents += " " + valueHex(slot + header + 8 * v);
        }
        result.contents += "\n";
      }
      // The link to the next block follows the last slot: with 10 slots of 13 bytes it is at block
      // + 130.
      block = r.i32(block + static_cast<std::int64_t>(preAlloc) * recSize);
    }
    return live;
  }

  std::string nameAt(std::int32_t node) const {
    std::string name;
    // 19 bytes from offset 36 end exactly where a 55-byte node does. A name that fills its field
    // has no zero byte, so the length limit is needed.
    int field = format == 0 ? 19 : 20;
    for (int i = 0; i < field && r.u8(node + 36 + i) != 0; ++i) {
      name += static_cast<char>(r.u8(node + 36 + i));
    }
    return name;
  }

  // Walks a sibling chain; returns its number of live nodes.
  int walkChain(std::int32_t first, std::int32_t parent, const std::string& prefix) {
    int live = 0;
    for (std::int32_t pos = first; pos >= 10;) {
      if (!seen.insert(pos).second) {
        problem("chain comes back to " + std::to_string(pos));
        break;
      }
      if (!r.has(pos, nodeSize)) {
        problem("node " + std::to_string(pos) + " lies past the end");
        break;
      }
      std::int32_t next = r.i32(pos + 24);
      // A node that is not live is left out of the counts, but its link is still followed, since
      // live siblings may come after it.
      if (r.u8(pos + 35) == 1) {
        ++live;
        ++result.liveEntries;
        std::string path = prefix + "\\" + nameAt(pos);
        if (r.i32(pos + 28) != pos) problem(path + ": selfPos");
        if (r.i32(pos + 4) != parent) problem(path + ": parentPos");
        // The field takes bytes 60 to 63, so a node shorter than 64 bytes has none and counts as
        // not hidden.
        bool hidden = nodeSize >= 64 && r.i32(pos + 60) != 0;
        if (hidden) {
          result.hidden += path + " records=" + std::to_string(r.i32(pos + 16)) +
                           " children=" + std::to_string(r.i32(pos + 56)) + "\n";
        }
        const int width = r.u8(pos + 33);
        const int timeFlag =
            format == 3 ? (nodeSize >= 74 ? r.u8(pos + 73) : 0) : (((width - 5) % 8) != 0 ? 1 : 0);
        result.contents += path + " width=" + std::to_string(width) +
                           " pre=" + std::to_string(r.u8(pos + 34)) +
                           " time=" + std::to_string(timeFlag) + "\n";
        std::string listing;
        int records = countRecords(pos, listing);
        result.liveRecords += records;
        if (hidden && known != nullptr) {
          // Its chain is stored encoded: nothing to compare the count with.
        } else if (r.i32(pos + 16) != records) {
          problem(path + ": recordCount " + std::to_string(r.i32(pos + 16)) + ", walk finds " +
                  std::to_string(records));
        }
        result.tree += path + listing + "\n";
        // Children of a hidden node are not walked; walkContainer adds their share of the totals
        // from known.
        if (!hidden) {
          int children = walkChain(r.i32(pos + 12), pos, path);
          // Format 0 is left out of this comparison.
          if (format >= 1 && r.i32(pos + 56) != children) {
            problem(path + ": childCount " + std::to_string(r.i32(pos + 56)) + ", walk finds " +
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
  Walker w{Reader{bytes}, 0, 55, {}, {}, known};
  // Bytes 24 and 26 are indexed directly below, without Reader's range check.
  if (bytes.size() < 27) {
    w.problem("shorter than a head");
    return w.result;
  }
  int byte24 = static_cast<std::int8_t>(bytes[24]);
  // A byte 24 above 10 means format 0 with 55-byte nodes; otherwise it is the format itself and
  // byte 26 gives the node size.
  w.format = byte24 > 10 ? 0 : byte24;
  w.nodeSize = byte24 > 10 ? 55 : static_cast<std::uint8_t>(bytes[26]);
  std::int32_t root = w.r.i32(27);
  int top = w.walkChain(root, 0, "");
  // The walk cannot count what lies under hidden nodes, so the caller's numbers are added before
  // comparing with the head.
  int records = w.result.liveRecords + (known != nullptr ? known->records : 0);
  int entries = w.result.liveEntries + (known != nullptr ? known->entries : 0);
  if (w.r.i32(35) != records) {
    w.problem("totalRecords " + std::to_string(w.r.i32(35)) + ", walk finds " +
              std::to_string(records));
  }
  if (w.r.i32(39) != entries) {
    w.problem("entryCount " + std::to_string(w.r.i32(39)) + ", walk finds " +
              std::to_string(entries));
  }
  if (w.r.u16(43) != top) {
    w.problem("topLevelCount " + std::to_string(w.r.u16(43)) + ", walk finds " +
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
