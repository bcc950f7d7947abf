// Tests of entry nodes on an in-memory container file: the stored image in
// each node size (images built here byte by byte from the layout), the
// current entry as the one cached node, the derived record geometry, the
// protected links, and which write-backs touch which bytes.
#include "tree/node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "store/container.h"
#include "store/format.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

// A node image written by hand: little-endian fields at their offsets,
// clipped to the image's size.
struct Image {
  explicit Image(std::size_t size, char fill = '\0') : bytes(size, fill) {}
  Image& u8(std::size_t offset, std::uint8_t value) {
    if (offset < bytes.size()) bytes[offset] = static_cast<char>(value);
    return *this;
  }
  Image& u32(std::size_t offset, std::uint32_t value) {
    testing::put32(bytes, offset, value);
    return *this;
  }
  Image& text(std::size_t offset, std::string_view value) {
    for (std::size_t i = 0; i < value.size(); ++i)
      u8(offset + i, static_cast<std::uint8_t>(value[i]));
    return *this;
  }
  std::string bytes;
};

using testing::le32;

// Filler of the file around the nodes, so that a stray write shows.
constexpr char kFill = 'Z';
constexpr std::size_t kFileSize = 400;

class Node : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console, &files, &clock, &env});
    store.file = files.open("c.zoz", platform::OpenMode::create);
    ASSERT_NE(store.file, nullptr);
    put(0, std::string(kFileSize, kFill));
    useFormat(2);
  }
  void TearDown() override {
    delete store.currentEntry;
    store.currentEntry = nullptr;
    store.file.reset();
    platform::install(before_);
  }

  void useFormat(int format) {
    store.formatVersion = kFormats[static_cast<std::size_t>(format)].formatVersion;
    store.restLength = kFormats[static_cast<std::size_t>(format)].restLength;
    store.nodeSize = kFormats[static_cast<std::size_t>(format)].nodeSize;
    store.flags = kSecondsStampsFlag;
  }
  // Writes raw bytes into the container file, past the node layer.
  void put(std::int64_t pos, const std::string& bytes) {
    ASSERT_TRUE(store.file->seek(pos));
    ASSERT_TRUE(store.file->write(bytes.data(), bytes.size()));
  }
  std::string file() const { return files.contents("c.zoz"); }
  std::string fileAt(std::size_t pos, std::size_t size) const { return file().substr(pos, size); }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock{1276609531};
  testing::FakeEnvironment env{"/bin/tessaravault", {}};
  StoreHandle store;

 private:
  platform::Platform before_;
};

TEST_F(Node, ReadsNothingBelowTheFirstNodePosition) {
  put(10, Image(74).u32(28, 10).u8(35, kNodeLive).text(36, "first").bytes);
  for (std::int32_t pos : {INT32_MIN, -1, 0, 9}) {
    SCOPED_TRACE(pos);
    EXPECT_EQ(readNode(store, pos), nullptr);
  }
  EntryNode* node = readNode(store, 10);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->selfPos, 10);
  EXPECT_STREQ(node->name, "first");
  releaseNode(store, node);
}

TEST_F(Node, FullNodeRoundTripsByteForByte) {
  const std::string onDisk = Image(74)
                                 .u32(0, 0xF1234567)
                                 .u32(4, 0x44)
                                 .u32(8, 0x1008)
                                 .u32(12, 0x100C)
                                 .u32(16, 0xFFFFFFFF)
                                 .u32(20, 0x2014)
                                 .u32(24, 0x3018)
                                 .u32(28, 100)
                                 .u8(32, 2)
                                 .u8(33, 21)
                                 .u8(34, 8)
                                 .u8(35, kNodeDeleted)
                                 .text(36, std::string("Alpha\0junk", 10))
                                 .u32(56, 3)
                                 .u32(60, 0x80000001)
                                 .u32(64, 0x4040)
                                 .u32(68, 0x4444)
                                 .u8(72, 0xFE)
                                 .u8(73, 4)
                                 .bytes;
  put(100, onDisk);
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->stamp, 0xF1234567u);
  EXPECT_EQ(node->parentPos, 0x44);
  EXPECT_EQ(node->dataPos, 0x1008);
  EXPECT_EQ(node->childPos, 0x100C);
  EXPECT_EQ(node->recordCount, -1);
  EXPECT_EQ(node->byteCount, 0x2014);
  EXPECT_EQ(node->nextPos, 0x3018);
  EXPECT_EQ(node->selfPos, 100);
  EXPECT_EQ(node->markByte, 2);
  EXPECT_EQ(node->widthCode, 21);
  EXPECT_EQ(node->preAlloc, 8);
  EXPECT_EQ(node->status, kNodeDeleted);
  EXPECT_STREQ(node->name, "Alpha");
  EXPECT_EQ(node->childCount, 3);
  EXPECT_EQ(node->passHash, INT32_MIN + 1);
  EXPECT_EQ(node->hiddenDataPos, 0x4040);
  EXPECT_EQ(node->hiddenChildPos, 0x4444);
  EXPECT_EQ(node->passCheck, -2);
  EXPECT_EQ(node->timeFlag, 4);
  EXPECT_EQ(node->dirty, 0);
  EXPECT_EQ(node->passAccum, 0u);
  EXPECT_EQ(node->recSize, 0);

  // Working fields never reach the file, and the name field is zeroed
  // after its terminator; everything else comes back as it was.
  node->dau = 2;
  node->lastTyped = 'x';
  node->recHeaderSize = 9;
  node->recSize = 25;
  node->chainCursor = 0x7777;
  node->dirty = kNodeDirty;
  flushNode(store, node);
  std::string expected = std::string(kFileSize, kFill);
  expected.replace(100, 74, onDisk);
  expected.replace(100 + 36, 10, std::string("Alpha\0\0\0\0\0", 10));
  EXPECT_EQ(file(), expected);
}

// Every byte of the disk area is 'x', so the name has no terminator and
// every field the node reaches is nonzero.
TEST_F(Node, EachFormatReadsAndWritesItsOwnSize) {
  struct Case {
    int format;
    std::size_t nodeSize;
    std::size_t nameKept;  // characters of an unterminated name
    bool hasChildCount;
    bool hasPassword;
  };
  const Case cases[] = {
      {0, 55, 18, false, false},
      {1, 60, 19, true, false},
      {2, 74, 19, true, true},
      {3, 74, 19, true, true},
  };
  const std::uint32_t xs = 0x78787878;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    useFormat(c.format);
    put(0, std::string(kFileSize, kFill));
    const std::string onDisk = Image(80, 'x').u32(28, 100).bytes;
    put(100, onDisk);

    EntryNode* node = readNode(store, 100);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(std::string(node->name), std::string(c.nameKept, 'x'));
    EXPECT_EQ(node->childCount, c.hasChildCount ? static_cast<std::int32_t>(xs) : 0);
    EXPECT_EQ(node->passHash, c.hasPassword ? static_cast<std::int32_t>(xs) : 0);
    EXPECT_EQ(node->hiddenChildPos, c.hasPassword ? static_cast<std::int32_t>(xs) : 0);
    EXPECT_EQ(node->timeFlag, c.hasPassword ? 'x' : 0);

    // A name one character too long for the field is cut; the child count
    // is stored only where the node has room for it.
    std::memset(node->name, 0, sizeof node->name);
    std::memset(node->name, 'y', c.nameKept + 1);
    node->childCount = 7;
    node->dirty = kNodeDirty;
    flushNode(store, node);

    std::string expected = std::string(kFileSize, kFill);
    expected.replace(100, 80, onDisk);
    expected.replace(136, c.nameKept + 1, std::string(c.nameKept, 'y') + '\0');
    // Past the node (offset 55 on in format 0, 60 on in format 1) the
    // 'x' bytes stay as they were.
    if (c.hasChildCount) expected.replace(156, 4, le32(7));
    EXPECT_EQ(file(), expected);
  }
}

// A header with a node size of no format: the node reaches only as far as
// the size does (never past the 74 bytes of the largest one), and a node
// too short to hold its own position is never written back.
TEST_F(Node, DamagedNodeSizeStaysWithinTheNode) {
  struct Case {
    std::uint8_t nodeSize;
    std::int32_t recordCount;  // as read
    std::uint8_t status;       // as read
    const char* name;          // as read
    std::int32_t passHash;     // as read
    std::size_t written;       // bytes of the write-back
  };
  const std::int32_t xs = 0x78787878;
  const Case cases[] = {
      {0, 0, 0, "", 0, 0},
      {20, xs, 0, "", 0, 0},  // selfPos lies beyond the node: reads 0
      {40, xs, 'x', "xxxx", 0, 40},
      {200, xs, 'x', "xxxxxxxxxxxxxxxxxxx", xs, 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.nodeSize));
    store.nodeSize = c.nodeSize;
    put(0, std::string(kFileSize, kFill));
    const std::string onDisk = Image(100, 'x').u32(28, 100).bytes;
    put(100, onDisk);

    EntryNode* node = readNode(store, 100);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->recordCount, c.recordCount);
    EXPECT_EQ(node->status, c.status);
    EXPECT_STREQ(node->name, c.name);
    EXPECT_EQ(node->passHash, c.passHash);
    node->recordCount = 1;
    node->dirty = kNodeDirty;
    flushNode(store, node);

    std::string expected = std::string(kFileSize, kFill);
    expected.replace(100, 100, onDisk);
    if (c.written > 0) expected.replace(116, 4, le32(1));
    if (c.written == 74) expected[136 + 19] = '\0';  // name terminator
    EXPECT_EQ(file(), expected);
  }
}

TEST_F(Node, ShortReadLeavesTheRestZero) {
  files.put("short.zoz", Image(120).u32(100 + 16, 5).u32(100 + 28, 100).bytes);
  store.file = files.open("short.zoz", platform::OpenMode::readWrite);
  ASSERT_NE(store.file, nullptr);
  EntryNode* node = readNode(store, 100);  // 20 of 74 bytes are there
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->recordCount, 5);
  EXPECT_EQ(node->selfPos, 0);
  EXPECT_EQ(node->status, kNodeFree);
  releaseNode(store, node);
  node = readNode(store, 300);  // nothing there at all
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->status, kNodeFree);
  releaseNode(store, node);
}

TEST_F(Node, CurrentEntryIsTheOneCachedNode) {
  put(100, Image(74).u32(16, 4).u32(28, 100).u8(35, kNodeLive).text(36, "cur").bytes);
  put(200, Image(74).u32(28, 200).u8(35, kNodeLive).text(36, "other").bytes);
  const std::string before = file();
  EntryNode* current = readNode(store, 100);
  ASSERT_NE(current, nullptr);
  store.currentEntry = current;

  EXPECT_EQ(readNode(store, 100), current);
  EXPECT_EQ(readNode(store, 100), current);
  current->recordCount = 99;
  current->dirty = kNodeDirty;
  releaseNode(store, current);
  releaseNode(store, current);
  EXPECT_EQ(file(), before);
  EXPECT_EQ(store.currentEntry, current);
  EXPECT_EQ(current->recordCount, 99);

  // Any other position is a private copy, written back on release.
  EntryNode* other = readNode(store, 200);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, current);
  other->recordCount = 3;
  other->dirty = kNodeDirty;
  releaseNode(store, other);
  EXPECT_EQ(fileAt(216, 4), le32(3));

  // Flushing the current entry itself writes it and leaves the handle
  // without one, instead of with a freed node.
  flushNode(store, current);
  EXPECT_EQ(store.currentEntry, nullptr);
  EXPECT_EQ(fileAt(116, 4), le32(99));
}

// A NodeRef writes its dirty node back when it goes, early return or not;
// release() hands it on unwritten; the current entry is never freed.
TEST_F(Node, NodeRefReleasesOnceAtScopeEnd) {
  put(100, Image(74).u32(28, 100).u8(35, kNodeLive).text(36, "cur").bytes);
  put(200, Image(74).u32(28, 200).u8(35, kNodeLive).text(36, "other").bytes);
  auto changeAndLeave = [&](std::int32_t count) {
    NodeRef node = readNodeRef(store, 200);
    if (!node) return false;
    node->recordCount = count;
    node->dirty = kNodeDirty;
    return true;  // written back here
  };
  ASSERT_TRUE(changeAndLeave(3));
  EXPECT_EQ(fileAt(216, 4), le32(3));

  EntryNode* handed = nullptr;
  {
    NodeRef node = readNodeRef(store, 200);
    node->recordCount = 4;
    node->dirty = kNodeDirty;
    NodeRef moved = std::move(node);
    EXPECT_FALSE(node);
    handed = moved.release();
  }
  EXPECT_EQ(fileAt(216, 4), le32(3));
  releaseNode(store, handed);
  EXPECT_EQ(fileAt(216, 4), le32(4));

  store.currentEntry = readNode(store, 100);
  {
    NodeRef current = readNodeRef(store, 100);
    EXPECT_EQ(current.get(), store.currentEntry);
  }
  EXPECT_NE(store.currentEntry, nullptr);
  EXPECT_FALSE(readNodeRef(store, 5));
}

TEST_F(Node, RecordGeometryFromTheWidthCode) {
  struct Case {
    int format;
    std::uint8_t widthCode;
    std::uint8_t storedTimeFlag;  // byte 73 on disk
    int dau;
    std::uint8_t timeFlag;
    int recSize;
    int recHeaderSize;
  };
  const Case cases[] = {
      // Formats 0-2: the width is the record size; byte 73 does not count.
      {2, 21, 4, 2, 0, 21, 5},
      {2, 17, 0, 1, 4, 17, 9},
      {2, 13, 9, 1, 0, 13, 5},
      {2, 25, 0, 2, 4, 25, 9},
      {0, 17, 0, 1, 4, 17, 9},
      {1, 25, 0, 2, 4, 25, 9},
      {2, 3, 0, 1, 0xFE, 3, 9},  // damaged: the remainder of -2 is -2
      // Format 3: the width counts values; byte 73 is the stamp flag.
      {3, 3, 1, 3, 1, 33, 9},
      {3, 3, 0, 3, 0, 29, 5},
      {3, 127, 1, 127, 1, 1025, 9},
      {3, 200, 0, 0, 0, 5, 5},  // negative count: no value cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " width " << int{c.widthCode});
    useFormat(c.format);
    put(100, Image(74).u32(28, 100).u8(33, c.widthCode).u8(73, c.storedTimeFlag).bytes);
    EntryNode* node = readNode(store, 100);
    ASSERT_NE(node, nullptr);
    unpackNode(store, *node);
    EXPECT_EQ(node->dau, c.dau);
    EXPECT_EQ(node->timeFlag, c.timeFlag);
    EXPECT_EQ(node->recSize, c.recSize);
    EXPECT_EQ(node->recHeaderSize, c.recHeaderSize);
    releaseNode(store, node);
  }

  // Format 2 writes the derived flag back.
  useFormat(2);
  put(100, Image(74).u32(28, 100).u8(33, 21).u8(73, 4).bytes);
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  unpackNode(store, *node);
  node->dirty = kNodeDirty;
  flushNode(store, node);
  EXPECT_EQ(file()[173], '\0');
}

TEST_F(Node, ProtectedLinksAreStoredShifted) {
  // passAccum 64123 and passCheck -3 make the key 64123 % 32000 - 3 = 120.
  put(100, Image(74)
               .u32(28, 100)
               .u8(35, kNodeLive)
               .u32(60, 1234)
               .u32(64, 620)
               .u32(68, 920)
               .u8(72, static_cast<std::uint8_t>(-3))
               .bytes);
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 0);  // without the password the entry looks empty
  EXPECT_EQ(node->childPos, 0);
  node->passAccum = 64123;
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 500);
  EXPECT_EQ(node->childPos, 800);

  // The only child went away: its link is stored as 0, not as the key, so
  // it does not come back at the next unlock.
  node->dataPos = 510;
  node->childPos = 0;
  node->dirty = kNodeDirty;
  flushNode(store, node);
  EXPECT_EQ(fileAt(108, 8), le32(0) + le32(0));
  EXPECT_EQ(fileAt(164, 8), le32(630) + le32(0));

  // A negative key is sign-extended: 5 % 32000 - 100 = -95.
  put(200,
      Image(74).u32(28, 200).u32(60, 1).u32(64, 405).u8(72, static_cast<std::uint8_t>(-100)).bytes);
  node = readNode(store, 200);
  ASSERT_NE(node, nullptr);
  node->passAccum = 5;
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 500);
  node->childPos = 40;
  node->dirty = kNodeDirty;
  flushNode(store, node);
  EXPECT_EQ(fileAt(264, 8), le32(405) + le32(static_cast<std::uint32_t>(40 - 95)));
  EXPECT_EQ(fileAt(208, 8), le32(0) + le32(0));
}

TEST_F(Node, CleanNodeWritesNothing) {
  put(100, Image(74).u32(28, 100).u32(60, 7).u32(64, 620).bytes);
  const std::string before = file();
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  node->passAccum = 64123;
  unpackNode(store, *node);
  node->recordCount = 5;
  std::strcpy(node->name, "changed");
  flushNode(store, node);
  flushNode(store, nullptr);
  releaseNode(store, nullptr);
  EXPECT_EQ(file(), before);
}

TEST_F(Node, HeadAndNextLinkWritesTouchOnlyTheirBytes) {
  const std::string onDisk = Image(74).u32(28, 100).u8(35, kNodeLive).text(36, "keep").bytes;
  put(100, onDisk);
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  node->stamp = 0x01020304;
  node->dataPos = 500;
  node->childPos = 800;
  node->status = kNodeDeleted;
  std::strcpy(node->name, "gone");
  node->childCount = 9;
  writeNodeHead(store, *node);
  std::string expected = std::string(kFileSize, kFill);
  expected.replace(100, 74,
                   Image(74)
                       .u32(0, 0x01020304)
                       .u32(8, 500)
                       .u32(12, 800)
                       .u32(28, 100)
                       .u8(35, kNodeDeleted)
                       .text(36, "keep")
                       .bytes);
  EXPECT_EQ(file(), expected);

  // With a password the plain links stay out of the file.
  node->passHash = 42;
  writeNodeHead(store, *node);
  expected.replace(108, 8, std::string(8, '\0'));
  EXPECT_EQ(file(), expected);

  writeNextLink(store, 100, 0x12345678);
  expected.replace(124, 4, le32(0x12345678));
  EXPECT_EQ(file(), expected);
  releaseNode(store, node);
  EXPECT_EQ(file(), expected);
}

TEST_F(Node, DamagedPositionIsNeverWritten) {
  const std::string before = file();
  for (std::int32_t pos : {9, 0, -5}) {
    SCOPED_TRACE(pos);
    auto* node = new EntryNode;
    node->selfPos = pos;
    node->status = kNodeLive;
    node->dirty = kNodeDirty;
    writeNodeHead(store, *node);
    writeNextLink(store, pos, 100);
    flushNode(store, node);
  }
  EXPECT_EQ(file(), before);
}

}  // namespace
}  // namespace tv
