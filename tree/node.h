// Entry nodes: the fixed-size record of one entry in the container file,
// its working fields in memory, and the rules for reading, releasing and
// writing it back.  The current entry of the open container is the only
// node kept between commands; every other node is a private copy, read
// with readNode and handed back exactly once with releaseNode.
//
// The stored node is nodeSize bytes (55 in format 0, 60 in format 1, 74 in
// formats 2 and 3); its layout table and offsets are in store/format.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "store/container.h"
#include "store/format.h"

namespace tv {

struct EntryNode {
  // ---- The stored image ----
  std::uint32_t stamp = 0;
  std::int32_t parentPos = 0;
  std::int32_t dataPos = 0;   // plain in memory once unpacked
  std::int32_t childPos = 0;  // plain in memory once unpacked
  std::int32_t recordCount = 0;
  std::int32_t byteCount = 0;
  std::int32_t nextPos = 0;
  std::int32_t selfPos = 0;
  std::uint8_t markByte = 0;
  std::uint8_t widthCode = 0;
  std::uint8_t preAlloc = 0;
  std::uint8_t status = 0;
  char name[kNameField + 1] = {};  // zero-terminated; at most nameCapacity(format) characters
  std::int32_t childCount = 0;
  std::int32_t passHash = 0;
  std::int32_t hiddenDataPos = 0;
  std::int32_t hiddenChildPos = 0;
  std::int8_t passCheck = 0;
  std::uint8_t timeFlag = 0;

  // ---- Working fields, never written ----
  std::uint8_t dirty = 0;          // bit 0: changed, write back on release
  std::int8_t dau = 0;             // values per record (derived)
  std::int8_t lastTyped = 0;       // last character of the latest password prompt
  std::uint8_t recHeaderSize = 0;  // bytes before a record's values: 9 stamped, else 5
  std::uint16_t recSize = 0;       // record slot size (derived)
  std::uint32_t passAccum = 0;     // accepted password's accumulator; 0 = links plain
  std::int32_t chainCursor = 0;    // next block of a record iteration
  // Where readNode read the node (0 for a node made in memory).  A node
  // whose own position says otherwise is damaged and is never written: the
  // write would land on another structure or far past the end of the file.
  std::int32_t readPos = 0;
};

// The node's name as stored: up to its terminator, never past the field.
[[nodiscard]] inline std::string_view nodeName(const EntryNode& node) {
  return {node.name, strnlen(node.name, sizeof node.name)};
}

inline constexpr std::uint8_t kNodeDirty = 0x01;

// The most characters a name keeps in a container of the format.
constexpr std::size_t nameCapacity(int formatVersion) {
  return (formatVersion == 0 ? kShortNameField : kNameField) - 1;
}

// The stored image of a node, nodeSize bytes (55, 60 or 74), and back.
// Decoding zero-fills the fields the size does not reach and ends the name
// within its field; encoding zeroes the name field after the terminator.
void decodeNode(const std::uint8_t* image, std::size_t nodeSize, EntryNode& node);
void encodeNode(const EntryNode& node, std::size_t nodeSize, std::uint8_t* image);

// The node at pos, or null for a position below 10.  The current entry
// itself when pos is its position; otherwise a new copy read from the file
// (a short or failed read leaves the rest zero, status 0).  The working
// fields start at 0.
[[nodiscard]] EntryNode* readNode(StoreHandle& store, std::int32_t pos);

// Makes a read node ready for record operations, listings and callbacks:
// decodes the hidden links when passAccum is set and derives dau,
// timeFlag (formats 0-2), recSize and recHeaderSize.
void unpackNode(StoreHandle& store, EntryNode& node);

// Writes the node back when dirty (encoding its links first when passAccum
// is set) and frees it.  Null does nothing.
void flushNode(StoreHandle& store, EntryNode* node);

// Nothing for the current entry; flushNode for every other node.
void releaseNode(StoreHandle& store, EntryNode* node);

// Writes the first 36 bytes of the node at selfPos, with dataPos and
// childPos written as 0 when the node has a password.
void writeNodeHead(StoreHandle& store, const EntryNode& node);

// Writes next into the nextPos field of the node at pos, without reading it.
void writeNextLink(StoreHandle& store, std::int32_t pos, std::int32_t next);

// Makes node the store's kept entry, handing the one kept before back
// (written when dirty).  The current entry, a protected node and null are
// released as releaseNode releases them instead.
// REQUIRES: no other node of the command is the kept entry still in use.
void keepEntry(StoreHandle& store, EntryNode* node);

// Hands the kept entry back (written when dirty); nothing without one.
void dropKeptEntry(StoreHandle& store);

// Owns a node read with readNode and hands it back with releaseNode when
// it goes out of scope (written back when dirty; the current entry stays),
// so an early return cannot leak or lose a node.  release() gives the node
// up to a caller that takes over the duty to release it.
class NodeRef {
 public:
  NodeRef() = default;
  NodeRef(StoreHandle& store, EntryNode* node) : store_(&store), node_(node) {}
  NodeRef(const NodeRef&) = delete;
  NodeRef& operator=(const NodeRef&) = delete;
  NodeRef(NodeRef&& other) noexcept : store_(other.store_), node_(other.release()) {}
  NodeRef& operator=(NodeRef&& other) noexcept {
    if (this != &other) {
      reset();
      store_ = other.store_;
      node_ = other.release();
    }
    return *this;
  }
  ~NodeRef() { reset(); }

  [[nodiscard]] EntryNode* get() const { return node_; }
  EntryNode* operator->() const { return node_; }
  EntryNode& operator*() const { return *node_; }
  explicit operator bool() const { return node_ != nullptr; }

  // The node, no longer owned.
  [[nodiscard]] EntryNode* release() {
    EntryNode* node = node_;
    node_ = nullptr;
    return node;
  }
  // Releases the node now (nothing when there is none).
  void reset() {
    if (node_ == nullptr) return;
    if (keep_) {
      keepEntry(*store_, release());
    } else {
      releaseNode(*store_, release());
    }
  }
  // At its end the node becomes the store's kept entry (keepEntry) instead
  // of being released: for a command that names one entry and no other.
  void keepAfter() { keep_ = true; }

 private:
  StoreHandle* store_ = nullptr;
  EntryNode* node_ = nullptr;
  bool keep_ = false;
};

// readNode into a NodeRef.
[[nodiscard]] inline NodeRef readNodeRef(StoreHandle& store, std::int32_t pos) {
  return {store, readNode(store, pos)};
}

// "\a\b\c" for the node c under b under a.
[[nodiscard]] std::string fullPath(StoreHandle& store, const EntryNode& node);

// fullPath written into path, its old text replaced.  path keeps its
// storage, for a caller that makes a path again and again (the prompt).
void fullPath(StoreHandle& store, const EntryNode& node, std::string& path);

// True when node has no ancestor for fullPath to read, so that its full path
// is '\' and its name alone: a top-level node, or one whose parent link
// points back at itself (the walk stops there at once).
[[nodiscard]] bool pathIsName(const EntryNode& node);

// True when neither the node nor any ancestor has a password.
[[nodiscard]] bool pathIsOpen(StoreHandle& store, const EntryNode& node);

// True when x is y or one of its ancestors; false when either is null.
[[nodiscard]] bool isAncestorOrSelf(StoreHandle& store, const EntryNode* x, const EntryNode* y);

}  // namespace tv
