// Hand-built containers for tests of the directory tree and the record
// layer.  Every byte is written here from the file layout (store/format.h),
// without the program's own creation code, so that a fault there cannot
// hide behind the fixture.
//
// Build the tree first, then make an entry current or reopen the file: the
// helpers write to the file and to the header image in memory, never to a
// cached current entry.  A typical test:
//
//   auto store = makeStore(files, "t.zoz", 3);
//   std::int32_t a = addEntry(*store, 0, "a");
//   std::int32_t b = addEntry(*store, a, "b");
//   protectEntry(*store, a, "pw");      // after a's children are in place
//   writeHeaderRest(*store);            // only when the file is reopened
#pragma once

#include <cstdint>
#include <memory>

#include "store/container.h"
#include "store/format.h"
#include "tests/fakes/fake_platform.h"
#include "tree/node.h"

namespace tv::testing {

// Offsets of the stored node fields (store/format.h), typed for adding to
// a node's position.
constexpr std::int32_t nodeFieldAt(std::size_t offset) { return static_cast<std::int32_t>(offset); }
inline constexpr std::int32_t kNodeStampAt = nodeFieldAt(kNodeStampOffset);
inline constexpr std::int32_t kNodeParentAt = nodeFieldAt(kNodeParentOffset);
inline constexpr std::int32_t kNodeDataAt = nodeFieldAt(kNodeDataOffset);
inline constexpr std::int32_t kNodeChildAt = nodeFieldAt(kNodeChildOffset);
inline constexpr std::int32_t kNodeRecordCountAt = nodeFieldAt(kNodeRecordCountOffset);
inline constexpr std::int32_t kNodeByteCountAt = nodeFieldAt(kNodeByteCountOffset);
inline constexpr std::int32_t kNodeNextAt = nodeFieldAt(kNodeNextOffset);
inline constexpr std::int32_t kNodeSelfAt = nodeFieldAt(kNodeSelfOffset);
inline constexpr std::int32_t kNodeStatusAt = nodeFieldAt(kNodeStatusOffset);
inline constexpr std::int32_t kNodeNameAt = nodeFieldAt(kNodeNameOffset);
inline constexpr std::int32_t kNodeChildCountAt = nodeFieldAt(kNodeChildCountOffset);  // 1-3
inline constexpr std::int32_t kNodePassHashAt = nodeFieldAt(kNodePassHashOffset);      // 2-3 on
inline constexpr std::int32_t kNodeHiddenDataAt = nodeFieldAt(kNodeHiddenDataOffset);
inline constexpr std::int32_t kNodeHiddenChildAt = nodeFieldAt(kNodeHiddenChildOffset);
inline constexpr std::int32_t kNodePassCheckAt = nodeFieldAt(kNodePassCheckOffset);
inline constexpr std::int32_t kNodeTimeFlagAt = nodeFieldAt(kNodeTimeFlagOffset);

// What addEntry writes besides the name and the links.
struct EntryOptions {
  std::uint8_t status = kNodeLive;  // kNodeDeleted for a restorable entry
  std::uint32_t stamp = 0;
  std::uint8_t widthCode = 0;  // 0: 17 in formats 0-2, 1 value in format 3
  std::uint8_t preAlloc = kDefaultPreAlloc;
  std::uint8_t timeFlag = 0;  // stored in formats 2-3 only
  std::int32_t recordCount = 0;
  std::int32_t byteCount = 0;
};

// A new, empty container of the format (0-3) in files under name, as a
// fresh create leaves it: the file (opened in create mode, owned by the
// handle) holds the 27 head bytes only; the handle has flags 0x81,
// wasteLimit 10240, fileEnd 27 + restLength, no entries, no current entry.
[[nodiscard]] std::unique_ptr<StoreHandle> makeStore(MemFileSystem& files, const char* name,
                                                     int format);

// Appends a node named name (cut to the format's name length) at fileEnd
// and links it at the end of parentPos's child chain, or of the top-level
// chain for parentPos 0.  The parent's byteCount grows by one node size;
// for a live entry the parent's childCount (formats 1-3), the header's
// entryCount and usedBytes, and for a top-level one topLevelCount grow too.
// Returns the new node's position.
// REQUIRES: the parent is not protected and no entry is current.
std::int32_t addEntry(StoreHandle& store, std::int32_t parentPos, const char* name,
                      const EntryOptions& options = {});

// Protects the entry at pos with password, as a write-back after the
// set-password command leaves it: passHash and passCheck set, the links
// moved into the hidden fields, shifted by the password's key.
// REQUIRES: format 2 or 3; a non-empty password; the entry's children and
// records are in place.
void protectEntry(StoreHandle& store, std::int32_t pos, const char* password);

// Writes the header image (its first restLength bytes) into the file, as a
// close would, so that the file can be opened again.
void writeHeaderRest(StoreHandle& store);

// Raw 4-byte fields at absolute file positions, for checks and damage.
[[nodiscard]] std::int32_t peekI32(StoreHandle& store, std::int32_t pos);
void pokeI32(StoreHandle& store, std::int32_t pos, std::int32_t value);

}  // namespace tv::testing
