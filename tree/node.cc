// Entry nodes: the stored image in each node size, reading a node (or the
// cached current entry), deriving its record geometry, writing it back, and
// the paths that reading the ancestors gives.  The link key is
// store/link_key's; this file only applies it to the two links.
#include "tree/node.h"

#include <algorithm>
#include <cstring>

#include "store/format.h"
#include "store/link_key.h"
#include "store/sibling_index.h"
#include "store/visited.h"

namespace tv {

namespace {

using NodeImage = std::uint8_t[kMaxNodeSize];

// The bytes of a node that meet the file: never more than the in-memory
// image holds, whatever the header claims.
std::size_t storedBytes(std::size_t nodeSize) { return std::min(nodeSize, kMaxNodeSize); }

// The 55-byte node of format 0 has the short name field; every larger node
// has the long one.
std::size_t nameFieldSize(std::size_t nodeSize) {
  return nodeSize <= kFormats[0].nodeSize ? kShortNameField : kNameField;
}

// The length of text, looking at no more than limit bytes.
std::size_t boundedLength(const char* text, std::size_t limit) {
  const void* end = std::memchr(text, '\0', limit);
  return end != nullptr ? static_cast<std::size_t>(static_cast<const char*>(end) - text) : limit;
}

// A damaged node (or a node never placed) records a position where no
// node can lie; writing it would overwrite the container's head.
bool placedNode(std::int32_t pos) { return pos >= kFirstNodePosition; }

}  // namespace

void decodeNode(const std::uint8_t* image, std::size_t nodeSize, EntryNode& node) {
  // Working on a zero-filled full image makes every field the size does not
  // reach read as 0, and a field it cuts keep only its stored bytes.
  NodeImage full = {};
  const std::size_t bytes = storedBytes(nodeSize);
  if (bytes > 0) std::memcpy(full, image, bytes);

  node.stamp = getU32(full + kNodeStampOffset);
  node.parentPos = getI32(full + kNodeParentOffset);
  node.dataPos = getI32(full + kNodeDataOffset);
  node.childPos = getI32(full + kNodeChildOffset);
  node.recordCount = getI32(full + kNodeRecordCountOffset);
  node.byteCount = getI32(full + kNodeByteCountOffset);
  node.nextPos = getI32(full + kNodeNextOffset);
  node.selfPos = getI32(full + kNodeSelfOffset);
  node.markByte = full[kNodeMarkOffset];
  node.widthCode = full[kNodeWidthOffset];
  node.preAlloc = full[kNodePreAllocOffset];
  node.status = full[kNodeStatusOffset];

  // A name that fills its field without a terminator keeps field - 1
  // characters, as many as a writer ever stores there.
  const std::size_t field = nameFieldSize(bytes);
  const char* stored = reinterpret_cast<const char*>(full + kNodeNameOffset);
  const std::size_t length = boundedLength(stored, field - 1);
  std::memset(node.name, 0, sizeof node.name);
  std::memcpy(node.name, stored, length);
  // In a 55-byte node offset 55 belongs to no field, and the child count
  // beyond the node reads as the zeros of the image.

  node.childCount = getI32(full + kNodeChildCountOffset);
  node.passHash = getI32(full + kNodePassHashOffset);
  node.hiddenDataPos = getI32(full + kNodeHiddenDataOffset);
  node.hiddenChildPos = getI32(full + kNodeHiddenChildOffset);
  node.passCheck = static_cast<std::int8_t>(full[kNodePassCheckOffset]);
  node.timeFlag = full[kNodeTimeFlagOffset];
}

void encodeNode(const EntryNode& node, std::size_t nodeSize, std::uint8_t* image) {
  NodeImage full = {};
  const std::size_t bytes = storedBytes(nodeSize);

  putU32(full + kNodeStampOffset, node.stamp);
  putI32(full + kNodeParentOffset, node.parentPos);
  putI32(full + kNodeDataOffset, node.dataPos);
  putI32(full + kNodeChildOffset, node.childPos);
  putI32(full + kNodeRecordCountOffset, node.recordCount);
  putI32(full + kNodeByteCountOffset, node.byteCount);
  putI32(full + kNodeNextOffset, node.nextPos);
  putI32(full + kNodeSelfOffset, node.selfPos);
  full[kNodeMarkOffset] = node.markByte;
  full[kNodeWidthOffset] = node.widthCode;
  full[kNodePreAllocOffset] = node.preAlloc;
  full[kNodeStatusOffset] = node.status;

  // The field after the name stays zero: bytes past the terminator carry
  // no meaning, and zeros keep two writes of one node byte-identical.
  const std::size_t field = nameFieldSize(bytes);
  const std::size_t length = boundedLength(node.name, std::min(sizeof node.name, field - 1));
  std::memcpy(full + kNodeNameOffset, node.name, length);

  // In a 55-byte node the name field ends at 54 and offset 55 stays zero;
  // the child count at 56 lies beyond the node and is cut off below.
  putI32(full + kNodeChildCountOffset, node.childCount);
  putI32(full + kNodePassHashOffset, node.passHash);
  putI32(full + kNodeHiddenDataOffset, node.hiddenDataPos);
  putI32(full + kNodeHiddenChildOffset, node.hiddenChildPos);
  full[kNodePassCheckOffset] = static_cast<std::uint8_t>(node.passCheck);
  full[kNodeTimeFlagOffset] = node.timeFlag;

  if (bytes > 0) std::memcpy(image, full, bytes);
}

EntryNode* readNode(StoreHandle& store, std::int32_t pos) {
  if (!placedNode(pos)) return nullptr;
  if (store.currentEntry != nullptr && store.currentEntry->selfPos == pos) {
    return store.currentEntry;
  }
  if (store.keptEntry != nullptr && store.keptEntry->selfPos == pos) return store.keptEntry;
  // A short or failed read leaves the rest of the image zero: such a node
  // has status 0 and every walk passes over it.
  NodeImage image = {};
  const std::size_t bytes = storedBytes(store.nodeSize);
  (void)readAt(store, image, 1, bytes, pos);
  auto* node = new EntryNode;
  decodeNode(image, bytes, *node);
  node->readPos = pos;
  return node;
}

void unpackNode(StoreHandle& store, EntryNode& node) {
  if (node.passAccum != 0) {
    const std::int32_t key = linkKey(node);
    if (node.hiddenDataPos != 0) node.dataPos = addWrapped(node.hiddenDataPos, -key);
    if (node.hiddenChildPos != 0) node.childPos = addWrapped(node.hiddenChildPos, -key);
  }

  const int width = node.widthCode;
  if (store.formatVersion == kStructuredFormat) {
    // widthCode counts values and is read as signed 8-bit: a count above
    // 127 marks a damaged node, which gets no value cells at all so that
    // no record operation reads through it.
    const auto count = static_cast<std::int8_t>(node.widthCode);
    node.dau = count < 0 ? std::int8_t{0} : count;
    node.recHeaderSize = node.timeFlag != 0 ? kStampedRecordHeader : kPlainRecordHeader;
    node.recSize =
        static_cast<std::uint16_t>(node.recHeaderSize + static_cast<int>(kValueRefSize) * node.dau);
  } else {
    // widthCode is the record size: 4 for the stamp of 17 and 25, 0 for
    // 13 and 21.  The remainder is the signed one of C, so a damaged width
    // below 5 gives a negative (nonzero) flag, kept in its low byte.
    node.dau = width <= kOneValueRecordLimit ? 1 : 2;
    node.timeFlag =
        static_cast<std::uint8_t>((width - kPlainRecordHeader) % static_cast<int>(kValueRefSize));
    node.recHeaderSize = node.timeFlag != 0 ? kStampedRecordHeader : kPlainRecordHeader;
    node.recSize = static_cast<std::uint16_t>(width);
  }
}

// False for a node read at one position that claims another (a damaged
// node): it is never written, so the write cannot land elsewhere.
static bool writesWhereRead(const EntryNode& node) {
  return node.readPos == 0 || node.readPos == node.selfPos;
}

void flushNode(StoreHandle& store, EntryNode* node) {
  if (node == nullptr) return;
  if ((node->dirty & kNodeDirty) != 0) {
    EntryNode stored = *node;
    // Only a node that stores the hidden links and the check character
    // (which the key depends on) can keep its links while they are stored
    // as 0; a smaller one keeps them plain rather than lose them.
    const bool holdsHiddenLinks = store.nodeSize > kNodePassCheckOffset;
    if (stored.passAccum != 0 && holdsHiddenLinks) {
      const std::int32_t key = linkKey(stored);
      stored.hiddenDataPos = stored.dataPos != 0 ? addWrapped(stored.dataPos, key) : 0;
      stored.hiddenChildPos = stored.childPos != 0 ? addWrapped(stored.childPos, key) : 0;
      stored.dataPos = 0;
      stored.childPos = 0;
    }
    if (placedNode(stored.selfPos) && writesWhereRead(stored)) {
      noteNodeWrite(store, node, stored.selfPos, stored, NodeBytes::whole);
      NodeImage image = {};
      const std::size_t bytes = storedBytes(store.nodeSize);
      encodeNode(stored, bytes, image);
      writeAt(store, image, bytes, stored.selfPos);
    }
  }
  // The handle must not keep a current or kept entry that is gone.
  if (store.currentEntry == node) store.currentEntry = nullptr;
  if (store.keptEntry == node) store.keptEntry = nullptr;
  delete node;
}

void releaseNode(StoreHandle& store, EntryNode* node) {
  if (node == store.currentEntry || node == store.keptEntry) return;
  flushNode(store, node);
}

void keepEntry(StoreHandle& store, EntryNode* node) {
  if (node == nullptr || node == store.currentEntry || node == store.keptEntry) return;
  if (node->passHash != 0) {
    flushNode(store, node);
    return;
  }
  dropKeptEntry(store);
  store.keptEntry = node;
}

void dropKeptEntry(StoreHandle& store) {
  EntryNode* kept = store.keptEntry;
  store.keptEntry = nullptr;
  flushNode(store, kept);
}

void writeNodeHead(StoreHandle& store, const EntryNode& node) {
  if (!placedNode(node.selfPos) || !writesWhereRead(node)) return;
  EntryNode stored = node;
  if (stored.passHash != 0) {
    stored.dataPos = 0;
    stored.childPos = 0;
  }
  noteNodeWrite(store, &node, stored.selfPos, stored, NodeBytes::head);
  NodeImage image = {};
  encodeNode(stored, kMaxNodeSize, image);
  writeAt(store, image, std::min(kNodeHeadSize, storedBytes(store.nodeSize)), stored.selfPos);
}

void writeNextLink(StoreHandle& store, std::int32_t pos, std::int32_t next) {
  if (!placedNode(pos) || store.nodeSize < kNodeNextOffset + kPositionSize) return;
  EntryNode image;
  image.nextPos = next;
  noteNodeWrite(store, nullptr, pos, image, NodeBytes::next);
  std::uint8_t bytes[kPositionSize];
  putI32(bytes, next);
  writeAt(store, bytes, sizeof bytes,
          std::int64_t{pos} + static_cast<std::int64_t>(kNodeNextOffset));
}

std::string fullPath(StoreHandle& store, const EntryNode& node) {
  std::string path;
  fullPath(store, node, path);
  return path;
}

void fullPath(StoreHandle& store, const EntryNode& node, std::string& path) {
  const std::string_view name = nodeName(node);
  if (pathIsName(node)) {
    path.resize(1 + name.size());
    path[0] = '\\';
    name.copy(path.data() + 1, name.size());
    return;
  }
  // Made backwards, each name reversed as it is read, and turned round
  // once at the end: no name is put in front of the others.
  path.assign(name.rbegin(), name.rend());
  VisitedPositions visited;
  visited.firstVisit(node.selfPos);
  for (std::int32_t pos = node.parentPos; pos > 0 && visited.firstVisit(pos);) {
    const NodeRef ancestor = readNodeRef(store, pos);
    if (!ancestor) break;
    const std::string_view ancestorName = nodeName(*ancestor);
    path += '\\';
    path.append(ancestorName.rbegin(), ancestorName.rend());
    pos = ancestor->parentPos;
  }
  path += '\\';
  std::reverse(path.begin(), path.end());
}

bool pathIsName(const EntryNode& node) {
  return node.parentPos <= 0 || node.parentPos == node.selfPos;
}

bool pathIsOpen(StoreHandle& store, const EntryNode& node) {
  if (node.passHash != 0) return false;
  VisitedPositions visited;
  visited.firstVisit(node.selfPos);
  for (std::int32_t pos = node.parentPos; pos > 0 && visited.firstVisit(pos);) {
    const NodeRef ancestor = readNodeRef(store, pos);
    if (!ancestor) break;
    if (ancestor->passHash != 0) return false;
    pos = ancestor->parentPos;
  }
  return true;
}

bool isAncestorOrSelf(StoreHandle& store, const EntryNode* x, const EntryNode* y) {
  if (x == nullptr || y == nullptr) return false;
  std::int32_t looked = y->selfPos;
  std::int32_t parent = y->parentPos;
  VisitedPositions visited;
  visited.firstVisit(looked);
  while (looked != x->selfPos) {
    if (parent <= 0 || !visited.firstVisit(parent)) break;
    looked = parent;
    if (looked == x->selfPos) break;
    const NodeRef node = readNodeRef(store, looked);
    if (!node) break;
    parent = node->parentPos;
  }
  return looked == x->selfPos;
}

}  // namespace tv
