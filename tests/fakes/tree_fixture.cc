// Hand-built containers: head, header rest and entry nodes written byte by
// byte from the file layout.
#include "tests/fakes/tree_fixture.h"

#include <cstring>
#include <string_view>

#include "tree/password.h"

namespace tv::testing {

namespace {

struct Geometry {
  const char* versionText;
  std::uint8_t restLength;
  std::uint8_t nodeSize;
};

constexpr Geometry kGeometry[] = {
    {"V1.1", 18, 55},
    {"V1.2", 24, 60},
    {"V1.3", 34, 74},
    {"V2.0", 34, 74},
};

constexpr std::string_view kStandardKind = "rIrizedoz Adidud ";
constexpr std::string_view kStructuredKind = "ZoradiVavovev Lib ";

void pokeBytes(StoreHandle& store, std::int32_t pos, const void* bytes, std::size_t size) {
  writeAt(store, bytes, size, pos);
}

}  // namespace

std::int32_t peekI32(StoreHandle& store, std::int32_t pos) {
  std::uint8_t bytes[4] = {};
  (void)readAt(store, bytes, 4, 1, pos);
  return getI32(bytes);
}

void pokeI32(StoreHandle& store, std::int32_t pos, std::int32_t value) {
  std::uint8_t bytes[4];
  putI32(bytes, value);
  pokeBytes(store, pos, bytes, 4);
}

std::unique_ptr<StoreHandle> makeStore(MemFileSystem& files, const char* name, int format) {
  const Geometry& geometry = kGeometry[format];
  auto store = std::make_unique<StoreHandle>();
  store->file = files.open(name, platform::OpenMode::create);
  store->formatVersion = static_cast<std::uint8_t>(format);
  store->restLength = geometry.restLength;
  store->nodeSize = geometry.nodeSize;
  store->flags = 0x81;
  store->header.wasteLimit = 10240;
  std::strncpy(store->versionText, geometry.versionText, sizeof store->versionText - 1);
  store->path = name;
  store->fileEnd = static_cast<std::int32_t>(kHeadSize) + geometry.restLength;

  // The head: magic text, zeros up to offset 23, the format descriptor.
  std::uint8_t head[kHeadSize] = {};
  const std::string_view kind = format == 3 ? kStructuredKind : kStandardKind;
  std::memcpy(head, kind.data(), kind.size());
  std::memcpy(head + kind.size(), geometry.versionText, std::strlen(geometry.versionText));
  head[24] = static_cast<std::uint8_t>(format);
  head[25] = geometry.restLength;
  head[26] = geometry.nodeSize;
  pokeBytes(*store, 0, head, sizeof head);
  return store;
}

std::int32_t addEntry(StoreHandle& store, std::int32_t parentPos, const char* name,
                      const EntryOptions& options) {
  const std::int32_t pos = store.fileEnd;
  const bool live = options.status == kNodeLive;
  std::uint8_t image[kMaxNodeSize] = {};
  putU32(image + kNodeStampAt, options.stamp);
  putI32(image + kNodeParentAt, parentPos);
  putI32(image + kNodeRecordCountAt, options.recordCount);
  putI32(image + kNodeByteCountAt, options.byteCount);
  putI32(image + kNodeSelfAt, pos);
  image[32] = 2;  // markByte
  image[33] = options.widthCode != 0 ? options.widthCode : (store.formatVersion == 3 ? 1 : 17);
  image[34] = options.preAlloc;
  image[kNodeStatusAt] = options.status;
  std::memcpy(image + kNodeNameAt, name, strnlen(name, nameCapacity(store.formatVersion)));
  if (store.formatVersion >= 2) image[kNodeTimeFlagAt] = options.timeFlag;
  pokeBytes(store, pos, image, store.nodeSize);
  store.fileEnd += store.nodeSize;

  // Link it behind the last node of the chain (a damaged, cyclic chain is
  // cut after as many steps as the file holds nodes).
  const std::int32_t head =
      parentPos == 0 ? store.header.rootEntry : peekI32(store, parentPos + kNodeChildAt);
  if (head == 0) {
    if (parentPos == 0) {
      store.header.rootEntry = pos;
    } else {
      pokeI32(store, parentPos + kNodeChildAt, pos);
    }
  } else {
    std::int32_t last = head;
    for (std::int32_t steps = store.fileEnd / store.nodeSize; steps > 0; --steps) {
      const std::int32_t next = peekI32(store, last + kNodeNextAt);
      if (next == 0) break;
      last = next;
    }
    pokeI32(store, last + kNodeNextAt, pos);
  }

  if (parentPos != 0) {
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

void protectEntry(StoreHandle& store, std::int32_t pos, const char* password) {
  const PasswordSums sums = passwordSums(password);
  pokeI32(store, pos + kNodePassHashAt, sums.hash);
  const auto check = static_cast<std::uint8_t>(sums.check);
  pokeBytes(store, pos + kNodePassCheckAt, &check, 1);
  // As a write-back does: the links are encoded only under a nonzero
  // accumulator.
  if (sums.accum == 0) return;
  EntryNode keyNode;
  keyNode.passAccum = sums.accum;
  keyNode.passCheck = sums.check;
  const std::int32_t key = linkKey(keyNode);
  const std::int32_t data = peekI32(store, pos + kNodeDataAt);
  const std::int32_t child = peekI32(store, pos + kNodeChildAt);
  pokeI32(store, pos + kNodeHiddenDataAt, data != 0 ? data + key : 0);
  pokeI32(store, pos + kNodeHiddenChildAt, child != 0 ? child + key : 0);
  pokeI32(store, pos + kNodeDataAt, 0);
  pokeI32(store, pos + kNodeChildAt, 0);
}

void writeHeaderRest(StoreHandle& store) {
  const HeaderRest& h = store.header;
  std::uint8_t rest[kMaxRestLength] = {};
  putI32(rest + 0, h.rootEntry);
  putI32(rest + 4, h.currentEntryPos);
  putI32(rest + 8, h.totalRecords);
  putI32(rest + 12, h.entryCount);
  putU16(rest + 16, h.topLevelCount);
  putU16(rest + 18, h.wasteLimit);
  putU32(rest + 20, h.lastWritten);
  putU32(rest + 24, h.created);
  putI32(rest + 28, h.usedBytes);
  putU16(rest + 32, h.reserved);
  pokeBytes(store, static_cast<std::int32_t>(kHeadSize), rest, store.restLength);
}

}  // namespace tv::testing
