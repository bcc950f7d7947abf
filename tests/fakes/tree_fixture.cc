// Hand-built containers: head, header rest and entry nodes written byte by
// byte from the file layout.
#include "tests/fakes/tree_fixture.h"

#include <cstring>
#include <string>

#include "tree/password.h"

namespace tv::testing {

namespace {

void pokeBytes(StoreHandle& store, std::int32_t pos, const void* bytes, std::size_t size) {
  writeAt(store, bytes, size, pos);
}

}  // namespace

// The result of the read is dropped and the buffer starts as zeros, so a read that delivers
// nothing gives 0, which addEntry and protectEntry take as "no link".
std::int32_t peekI32(StoreHandle& store, std::int32_t pos) {
  std::uint8_t bytes[kPositionSize] = {};
  (void)readAt(store, bytes, sizeof bytes, 1, pos);
  return getI32(bytes);
}

void pokeI32(StoreHandle& store, std::int32_t pos, std::int32_t value) {
  std::uint8_t bytes[kPositionSize];
  putI32(bytes, value);
  pokeBytes(store, pos, bytes, sizeof bytes);
}

std::unique_ptr<StoreHandle> makeStore(MemFileSystem& files, const char* name, int format) {
  // format indexes the table unchecked, so it must be 0 to 3.
  const FormatInfo& geometry = kFormats[static_cast<std::size_t>(format)];
  auto store = std::make_unique<StoreHandle>();
  store->file = files.open(name, platform::OpenMode::create);
  store->formatVersion = static_cast<std::uint8_t>(format);
  store->restLength = geometry.restLength;
  store->nodeSize = geometry.nodeSize;
  store->flags = kSecondsStampsFlag | kHeaderDirty;
  store->header.wasteLimit = kDefaultWasteLimit;
  std::strncpy(store->versionText, geometry.versionText, sizeof store->versionText - 1);
  store->path = name;
  // Counts the header rest although only the head is written below. The first addEntry therefore
  // lands behind a gap, which writeHeaderRest fills later without moving fileEnd.
  store->fileEnd = static_cast<std::int32_t>(kHeadSize) + geometry.restLength;

  // The head: magic text (the structured kind with a blank before the
  // version), zeros up to offset 23, the format descriptor.
  std::uint8_t head[kHeadSize] = {};
  const std::string kind = format == kStructuredFormat ? std::string(kStructuredMagic) + " "
                                                       : std::string(kStandardMagic);
  // Neither copy brings a terminator; the zeros already in head end the text.
  std::memcpy(head, kind.data(), kind.size());
  std::memcpy(head + kind.size(), geometry.versionText, std::strlen(geometry.versionText));
  head[kFormatVersionOffset] = static_cast<std::uint8_t>(format);
  head[kRestLengthOffset] = geometry.restLength;
  head[kNodeSizeOffset] = geometry.nodeSize;
  pokeBytes(*store, 0, head, sizeof head);
  return store;
}

std::int32_t addEntry(StoreHandle& store, std::int32_t parentPos, const char* name,
                      const EntryOptions& options) {
  // Taken before fileEnd grows: this one value is the node's place in the file, its self field,
  // the link written to its neighbour and the result.
  const std::int32_t pos = store.fileEnd;
  const bool live = options.status == kNodeLive;
  // Sized for the largest node, though only nodeSize bytes are written. The zeros matter: they
  // leave the data, child and next links empty, so the new node ends its chain.
  std::uint8_t image[kMaxNodeSize] = {};
  putU32(image + kNodeStampAt, options.stamp);
  putI32(image + kNodeParentAt, parentPos);
  putI32(image + kNodeRecordCountAt, options.recordCount);
  putI32(image + kNodeByteCountAt, options.byteCount);
  putI32(image + kNodeSelfAt, pos);
  image[kNodeMarkOffset] = kNodeMark;
  image[kNodeWidthOffset] =
      options.widthCode != 0 ? options.widthCode
                             : (store.formatVersion == kStructuredFormat ? 1 : kShortStampedWidth);
  image[kNodePreAllocOffset] = options.preAlloc;
  image[kNodeStatusAt] = options.status;
  // A name that fills the whole capacity gets no terminator; a shorter one is ended by the zeros
  // of image.
  std::memcpy(image + kNodeNameAt, name, strnlen(name, nameCapacity(store.formatVersion)));
  if (store.formatVersion >= 2) image[kNodeTimeFlagAt] = options.timeFlag;
  pokeBytes(store, pos, image, store.nodeSize);
  store.fileEnd += store.nodeSize;

  // Link it behind the last node of the chain (a damaged, cyclic chain is
  // cut after as many steps as the file holds nodes).
  const std::int32_t head =
      parentPos == 0 ? store.header.rootEntry : peekI32(store, parentPos + kNodeChildAt);
  // A protected parent shows 0 here because protectEntry cleared its plain child link. A node
  // added then would start a second chain and leave the hidden one untouched.
  if (head == 0) {
    if (parentPos == 0) {
      store.header.rootEntry = pos;
    } else {
      pokeI32(store, parentPos + kNodeChildAt, pos);
    }
  } else {
    std::int32_t last = head;
    // With a chain a, b, c the walk moves to b, then c, reads 0 there and links the new node
    // behind c. The bound is never below the number of nodes, since fileEnd also covers the
    // header.
    for (std::int32_t steps = store.fileEnd / store.nodeSize; steps > 0; --steps) {
      const std::int32_t next = peekI32(store, last + kNodeNextAt);
      if (next == 0) break;
      last = next;
    }
    pokeI32(store, last + kNodeNextAt, pos);
  }

  if (parentPos != 0) {
    // Deleted entries count here too, as they stay linked and take up space; the counts below are
    // for live ones only.
    pokeI32(store, parentPos + kNodeByteCountAt,
            peekI32(store, parentPos + kNodeByteCountAt) + store.nodeSize);
    if (live && store.formatVersion >= 1) {
      pokeI32(store, parentPos + kNodeChildCountAt,
              peekI32(store, parentPos + kNodeChildCountAt) + 1);
    }
  }
  if (live) {
    ++store.header.entryCount;
    store.header.usedBytes += store.nodeSize;
    if (parentPos == 0) ++store.header.topLevelCount;
  }
  store.markHeaderDirty();
  return pos;
}

// Works on the node in the file in one pass: store the sums, read the plain links, write them
// shifted, then clear the originals. A second call under a nonzero accumulator would read the
// cleared links and overwrite the hidden ones with 0.
void protectEntry(StoreHandle& store, std::int32_t pos, const char* password) {
  const PasswordSums sums = passwordSums(password);
  pokeI32(store, pos + kNodePassHashAt, sums.hash);
  const auto check = static_cast<std::uint8_t>(sums.check);
  pokeBytes(store, pos + kNodePassCheckAt, &check, 1);
  // As a write-back does: the links are encoded only under a nonzero
  // accumulator.
  if (sums.accum == 0) return;
  // A scratch node, never stored; it only carries the two sums to linkKey.
  EntryNode keyNode;
  keyNode.passAccum = sums.accum;
  keyNode.passCheck = sums.check;
  const std::int32_t key = linkKey(keyNode);
  const std::int32_t data = peekI32(store, pos + kNodeDataAt);
  const std::int32_t child = peekI32(store, pos + kNodeChildAt);
  // An empty link stays 0 instead of becoming the bare key, so it can still be told from a real
  // one. With a key of 7, a link of 500 is stored as 507.
  pokeI32(store, pos + kNodeHiddenDataAt, data != 0 ? data + key : 0);
  pokeI32(store, pos + kNodeHiddenChildAt, child != 0 ? child + key : 0);
  pokeI32(store, pos + kNodeDataAt, 0);
  pokeI32(store, pos + kNodeChildAt, 0);
}

void writeHeaderRest(StoreHandle& store) {
  const HeaderRest& h = store.header;
  // Filled as for the longest header rest; the write below stops at restLength, so fields beyond
  // it in a shorter format are dropped.
  std::uint8_t rest[kMaxRestLength] = {};
  putI32(rest + kRestRootEntryOffset, h.rootEntry);
  putI32(rest + kRestCurrentEntryOffset, h.currentEntryPos);
  putI32(rest + kRestTotalRecordsOffset, h.totalRecords);
  putI32(rest + kRestEntryCountOffset, h.entryCount);
  putU16(rest + kRestTopLevelCountOffset, h.topLevelCount);
  putU16(rest + kRestWasteLimitOffset, h.wasteLimit);
  putU32(rest + kRestLastWrittenOffset, h.lastWritten);
  putU32(rest + kRestCreatedOffset, h.created);
  putI32(rest + kRestUsedBytesOffset, h.usedBytes);
  putU16(rest + kRestReservedOffset, h.reserved);
  pokeBytes(store, static_cast<std::int32_t>(kHeadSize), rest, store.restLength);
}

}  // namespace tv::testing
