// The container file format, as a reader of the file needs it: every
// number of the format lives here, beside the table it belongs to, and the
// code that reads or writes the file uses these names only.
//
//   file   := head rest? (node | block | extent)*
//   head   := magic[24] formatVersion[1] restLength[1] nodeSize[1]     27 bytes
//   rest   := HeaderRest, restLength bytes (18, 24 or 34)
//   node   := EntryNode, nodeSize bytes (55, 60 or 74)
//   block  := slot[preAlloc] next[4]        an entry's chain of index blocks
//   slot   := key[4] stamp[4]? state[1] ValueRef[dau]
//   extent := capacity raw bytes; the first length of them are one value
//
// Invariants:
//  (1) every integer is little-endian; positions are absolute byte offsets
//      kept in 4 bytes, compared as signed 32-bit numbers; 0 means none;
//  (2) the file only grows: nodes, blocks and extents are appended at the
//      end of the file (fileEnd); only a deleted node is ever taken over;
//  (3) the header rest is written only as a whole, from the open
//      container's image; a new file holds only the 27-byte head until the
//      first close, but its first node already goes to 27 + restLength;
//  (4) a block is appended zero-filled, so its slots start never used, and
//      a chain's blocks lie at increasing positions; one block (slots and
//      link) fits in 65,535 bytes;
//  (5) fileEnd - usedBytes is the space out of use (waste).
//
// Beside the file, while it is open, lies its rollback journal
// ("<file>-journal", platform/cached_file.h and doc/journal.md): never part
// of the container, which holds only the bytes above.
//
// Formats:
//   FORMAT VERSION MAGIC       REST NODE HEADER
//        0 V1.1    standard      18   55     45
//        1 V1.2    standard      24   60     51
//        2 V1.3    standard      34   74     61
//        3 V2.0    structured    34   74     61
//
// Magics (the first 17 bytes identify the kind, case significant):
//   legacy     "Quorvantide VeZe " ("Quorvantide VeZe V2.0"; read, never written)
//   standard   "rIrizedoz Adidud " + version text
//   structured "ZoradiVavovev Lib" + " " + version text
// The version text is what follows the blank of the first " V", up to NUL or
// CR, 9 characters at most.  A CR there marks an old-style head whose stamps
// are packed; so do legacy files.  Other files keep stamps in seconds.
//
// Example: a new format-3 file holds the 27 bytes
//   "ZoradiVavovev Lib V2.0" 00 00 03 22 4a
// and, after its first close with nothing stored, 34 more: rootEntry 0,
// currentEntryPos 0, totalRecords 0, entryCount 0, topLevelCount 0,
// wasteLimit 10240 (00 28), lastWritten, created, usedBytes 0, reserved 0.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tv {

// ---- Little-endian fields ----

inline std::uint16_t getU16(const std::uint8_t* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint32_t getU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline std::int32_t getI32(const std::uint8_t* p) { return static_cast<std::int32_t>(getU32(p)); }
inline void putU16(std::uint8_t* p, std::uint16_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
inline void putI32(std::uint8_t* p, std::int32_t v) { putU32(p, static_cast<std::uint32_t>(v)); }

// Bytes of a stored position (a link) and of a stored counter.
inline constexpr std::size_t kPositionSize = 4;

// counter + amount in 32 bits, wrapping as the file's counters and links
// do, so that a damaged count, link or key never makes a signed overflow.
// Any amount of up to 64 bits counts by its low 32 bits.
[[nodiscard]] constexpr std::int32_t addWrapped(std::int32_t counter, std::int64_t amount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) +
                                   static_cast<std::uint32_t>(amount));
}

// ---- The head (offset 0) ----
//
//   OFFSET SIZE DESCRIPTION
//        0   24 magic: ASCII, NUL-terminated, zero up to offset 23
//       24    1 formatVersion 0..3; a byte 24 above 10 (signed) means an
//               old head: format 0, rest 18, node 55, whatever 25/26 hold
//       25    1 restLength
//       26    1 nodeSize

inline constexpr std::size_t kMagicSize = 24;
inline constexpr std::size_t kFormatVersionOffset = 24;
inline constexpr std::size_t kRestLengthOffset = 25;
inline constexpr std::size_t kNodeSizeOffset = 26;
inline constexpr std::size_t kHeadSize = 27;
static_assert(kMagicSize == kFormatVersionOffset && kNodeSizeOffset + 1 == kHeadSize);

// A formatVersion byte above this, read as signed 8 bits, marks an old head.
inline constexpr std::int8_t kOldHeadVersionAbove = 10;
inline constexpr std::size_t kMagicKindBytes = 17;
inline constexpr std::size_t kVersionTextSize = 10;  // 9 characters and a NUL
inline constexpr std::size_t kMaxRestLength = 34;
inline constexpr std::size_t kMaxNodeSize = 74;

inline constexpr std::string_view kLegacyMagic = "Quorvantide VeZe ";
inline constexpr std::string_view kStandardMagic = "rIrizedoz Adidud ";
inline constexpr std::string_view kStructuredMagic = "ZoradiVavovev Lib";
// The templates the magic text is made from: the text from the "V" after
// the first " V" is replaced by the format's version text.
inline constexpr std::string_view kLegacyTemplate = "Quorvantide VeZe V2.0";
inline constexpr std::string_view kStandardTemplate = "rIrizedoz Adidud V000";
inline constexpr std::string_view kStructuredTemplate = "ZoradiVavovev Lib V00";

enum class MagicKind { none, legacy, standard, structured };

// The kind of a head's first 17 bytes.
[[nodiscard]] MagicKind magicKind(const std::uint8_t* head);

struct FormatInfo {
  std::uint8_t formatVersion;
  const char* versionText;
  std::uint8_t restLength;
  std::uint8_t nodeSize;
};

inline constexpr std::array<FormatInfo, 4> kFormats{{
    {0, "V1.1", 18, 55},
    {1, "V1.2", 24, 60},
    {2, "V1.3", 34, 74},
    {3, "V2.0", 34, 74},
}};

// The last format: written with the structured magic, and the one whose
// widthCode counts values instead of giving the record size.
inline constexpr int kStructuredFormat = 3;
static_assert(kFormats.size() == kStructuredFormat + 1);
static_assert(kFormats[kStructuredFormat].restLength == kMaxRestLength &&
              kFormats[kStructuredFormat].nodeSize == kMaxNodeSize);

// True when a head's descriptor describes a layout of its format: a
// format this program knows, a header rest that holds every field of the
// format and a node that holds every node field, neither larger than the
// largest format's.  A descriptor that fails is a damaged head: its
// container would open with fields missing (a rest of 0 bytes opens as an
// empty container) and a rebuild would write that emptiness back.
[[nodiscard]] bool descriptorHoldsFormat(std::uint8_t formatVersion, std::uint8_t restLength,
                                         std::uint8_t nodeSize);

// The 27 head bytes that a new container of the format starts with.
// REQUIRES: format <= 3.
[[nodiscard]] std::array<std::uint8_t, kHeadSize> headBytes(int format);

// ---- The header rest (file offset 27 + rest offset) ----
//
// A format has the fields whose rest offset lies below its restLength:
//   REST FILE SIZE FIELD            FORMATS
//      0   27    4 rootEntry        all    first top-level entry node
//      4   31    4 currentEntryPos  all    entry current at the last write
//      8   35    4 totalRecords     all    live records; negative = damaged
//     12   39    4 entryCount       all    live entries
//     16   43    2 topLevelCount    all    entries at the top level
//     18   45    2 wasteLimit       1-3    unsigned; 10240 in a new file
//     20   47    4 lastWritten      1-3    stamp of the last header write
//     24   51    4 created          2-3    stamp of creation (seconds)
//     28   55    4 usedBytes        2-3    bytes owned by live structures
//     32   59    2 reserved         2-3    kept as read; 0 in a new file

inline constexpr std::size_t kRestRootEntryOffset = 0;
inline constexpr std::size_t kRestCurrentEntryOffset = 4;
inline constexpr std::size_t kRestTotalRecordsOffset = 8;
inline constexpr std::size_t kRestEntryCountOffset = 12;
inline constexpr std::size_t kRestTopLevelCountOffset = 16;
inline constexpr std::size_t kRestWasteLimitOffset = 18;
inline constexpr std::size_t kRestLastWrittenOffset = 20;
inline constexpr std::size_t kRestCreatedOffset = 24;
inline constexpr std::size_t kRestUsedBytesOffset = 28;
inline constexpr std::size_t kRestReservedOffset = 32;
// The fields of each format end where its rest does: 18, 24 and 34 bytes.
static_assert(kRestTopLevelCountOffset + 2 == kFormats[0].restLength);
static_assert(kRestLastWrittenOffset + 4 == kFormats[1].restLength);
static_assert(kRestReservedOffset + 2 == kFormats[2].restLength &&
              kFormats[2].restLength == kMaxRestLength);

inline constexpr std::uint16_t kDefaultWasteLimit = 10240;
// The least waste limit a close of a format-2/3 container works with: a
// lower one (0 included) is raised to it.
inline constexpr std::uint16_t kMinWasteLimit = 512;

// The header rest in memory: every field, whatever the format; only the
// first restLength bytes of its image ever meet the file.
struct HeaderRest {
  std::int32_t rootEntry = 0;
  std::int32_t currentEntryPos = 0;
  std::int32_t totalRecords = 0;
  std::int32_t entryCount = 0;
  std::uint16_t topLevelCount = 0;
  std::uint16_t wasteLimit = 0;
  std::uint32_t lastWritten = 0;
  std::uint32_t created = 0;
  std::int32_t usedBytes = 0;
  std::uint16_t reserved = 0;
};

// The 34-byte image of a header rest, and back.
[[nodiscard]] std::array<std::uint8_t, kMaxRestLength> encodeHeaderRest(const HeaderRest& rest);
[[nodiscard]] HeaderRest decodeHeaderRest(const std::uint8_t* image);

// ---- Entry nodes (nodeSize bytes; read and written by tree/node) ----
//
//   OFFSET SIZE FIELD           FORMATS
//        0    4 stamp           all   set at creation, deletion, restoration
//        4    4 parentPos       all   0 for a top-level entry
//        8    4 dataPos         all   first index block; 0 while protected
//       12    4 childPos        all   first child; 0 while protected
//       16    4 recordCount     all   live records
//       20    4 byteCount       all   blocks, extents and children's nodes
//       24    4 nextPos         all   next sibling
//       28    4 selfPos         all   the node's own position
//       32    1 markByte        all   2 at creation, never read
//       33    1 widthCode       all   0-2: record size; 3: values per record
//       34    1 preAlloc        all   slots per index block
//       35    1 status          all   0 free, 1 live, 2 deleted
//       36 19/20 name           all   zero-terminated; 18 characters in
//                                     format 0, 19 in the others
//       56    4 childCount      1-3   live children
//       60    4 passHash        2-3   0 = no password
//       64    4 hiddenDataPos   2-3   dataPos + link key while protected
//       68    4 hiddenChildPos  2-3   childPos + link key while protected
//       72    1 passCheck       2-3   last character of the password, signed
//       73    1 timeFlag        2-3   records carry stamps; in format 2
//                                     derived from the record size

inline constexpr std::size_t kNodeStampOffset = 0;
inline constexpr std::size_t kNodeParentOffset = 4;
inline constexpr std::size_t kNodeDataOffset = 8;
inline constexpr std::size_t kNodeChildOffset = 12;
inline constexpr std::size_t kNodeRecordCountOffset = 16;
inline constexpr std::size_t kNodeByteCountOffset = 20;
inline constexpr std::size_t kNodeNextOffset = 24;
inline constexpr std::size_t kNodeSelfOffset = 28;
inline constexpr std::size_t kNodeMarkOffset = 32;
inline constexpr std::size_t kNodeWidthOffset = 33;
inline constexpr std::size_t kNodePreAllocOffset = 34;
inline constexpr std::size_t kNodeStatusOffset = 35;
inline constexpr std::size_t kNodeNameOffset = 36;
inline constexpr std::size_t kNodeChildCountOffset = 56;
inline constexpr std::size_t kNodePassHashOffset = 60;
inline constexpr std::size_t kNodeHiddenDataOffset = 64;
inline constexpr std::size_t kNodeHiddenChildOffset = 68;
inline constexpr std::size_t kNodePassCheckOffset = 72;
inline constexpr std::size_t kNodeTimeFlagOffset = 73;

// The name field: 19 bytes in the 55-byte node of format 0, 20 in every
// larger node; it keeps one byte fewer characters than it has bytes.
inline constexpr std::size_t kShortNameField = 19;
inline constexpr std::size_t kNameField = 20;
// Bytes of a node before its name: the links, the counts and the status,
// written alone by writeNodeHead.
inline constexpr std::size_t kNodeHeadSize = kNodeNameOffset;

// The node fields end at 55, 60 and 74 bytes: the node sizes of format 0,
// format 1 and formats 2-3.
static_assert(kNodeNameOffset + kShortNameField == kFormats[0].nodeSize);
static_assert(kNodeNameOffset + kNameField == kNodeChildCountOffset);
static_assert(kNodeChildCountOffset + 4 == kFormats[1].nodeSize);
static_assert(kNodeTimeFlagOffset + 1 == kFormats[2].nodeSize &&
              kFormats[2].nodeSize == kMaxNodeSize);

// The status byte.
inline constexpr std::uint8_t kNodeFree = 0;
inline constexpr std::uint8_t kNodeLive = 1;
inline constexpr std::uint8_t kNodeDeleted = 2;
// The markByte a new node is written with.
inline constexpr std::uint8_t kNodeMark = 2;
// Positions below this never hold a node.
inline constexpr std::int32_t kFirstNodePosition = 10;
// A node that is not live is taken over by a new entry of its chain once
// its stamp is at least this far behind now (unsigned 32-bit difference,
// so a stamp ahead of now is old): 65,536 seconds, or in packed stamps one
// calendar day at the same time of day.
inline constexpr std::uint32_t kNodeReuseAge = 65536;

// The password scheme's numbers (store/link_key).  Every container this
// program reads and writes uses these values: changing one makes protected
// entries of existing containers impossible to open.
inline constexpr int kPasswordShiftModulus = 7;
inline constexpr std::int32_t kPasswordPositionMultiplier = 131;
inline constexpr std::uint32_t kPasswordKeyModulus = 32000;

// ---- Index blocks and record slots ----
//
// An index block is preAlloc slots back to back, then the position of the
// chain's next block (0 in the last one).
//
// A record slot (recSize bytes; the stamp only in stamped entries):
//   OFFSET SIZE DESCRIPTION
//        0    4 key, signed
//        4    4 stamp of the slot's last change (stamped entries only)
//      4/8    1 state: 0 never used, 1 live, 2 (or anything else) deleted
//    5/9+8i   8 ValueRef i: position[4] capacity[2] length[2]
//
// Record geometry, from the entry node:
//   format 3:   dau = widthCode; header 9 when timeFlag, else 5;
//               recSize = header + 8 * dau
//   format 0-2: recSize = widthCode (13, 17, 21, 25; format 0 only 17 and
//               25); dau = 1 below 18, else 2; stamped when
//               (recSize - 5) % 8 != 0; header 9 or 5

inline constexpr std::size_t kBlockLinkSize = kPositionSize;
inline constexpr std::size_t kMaxBlockSize = 65535;
inline constexpr std::uint8_t kDefaultPreAlloc = 8;

inline constexpr std::size_t kSlotKeyOffset = 0;
inline constexpr std::size_t kSlotKeySize = 4;
inline constexpr std::size_t kSlotStampOffset = 4;
inline constexpr std::size_t kSlotStampSize = 4;
// Bytes before a slot's values: key and state, or key, stamp and state.
inline constexpr std::uint8_t kPlainRecordHeader = 5;
inline constexpr std::uint8_t kStampedRecordHeader = 9;
static_assert(kStampedRecordHeader == kPlainRecordHeader + kSlotStampSize);
static_assert(kSlotKeyOffset + kSlotKeySize == kSlotStampOffset &&
              kSlotStampOffset + kSlotStampSize + 1 == kStampedRecordHeader);

inline constexpr std::uint8_t kSlotNeverUsed = 0;
inline constexpr std::uint8_t kSlotLive = 1;
inline constexpr std::uint8_t kSlotDeleted = 2;

// A deleted slot of a stamped entry is reused only when it was deleted at
// least this many stamp units ago (unsigned 32-bit difference): one less
// than a node needs (kNodeReuseAge).
inline constexpr std::uint32_t kSlotReuseAge = 0xFFFF;

// The record sizes formats 0-2 know: one value or two, each plain or
// stamped.  Sizes up to kOneValueRecordLimit hold one value.
inline constexpr std::uint8_t kShortPlainWidth = 13;
inline constexpr std::uint8_t kShortStampedWidth = 17;
inline constexpr std::uint8_t kLongPlainWidth = 21;
inline constexpr std::uint8_t kLongStampedWidth = 25;
inline constexpr int kOneValueRecordLimit = kShortStampedWidth;
// The most values a format-3 record has (widthCode is read as signed).
inline constexpr int kMaxValueCount = 127;

// ---- Value references ----
//
//   OFFSET SIZE DESCRIPTION
//        0    4 position of the extent; 0 while none was allocated
//        4    2 capacity: bytes of the extent
//        6    2 length: bytes of the value; 0 = empty

inline constexpr std::size_t kValueRefPositionOffset = 0;
inline constexpr std::size_t kValueRefCapacityOffset = 4;
inline constexpr std::size_t kValueRefLengthOffset = 6;
inline constexpr std::size_t kValueRefSize = 8;
static_assert(kValueRefLengthOffset + 2 == kValueRefSize);
// The longest value: capacity and length are 16 bits.
inline constexpr std::size_t kMaxValueLength = 0xFFFF;
static_assert(kShortPlainWidth == kPlainRecordHeader + kValueRefSize &&
              kShortStampedWidth == kStampedRecordHeader + kValueRefSize &&
              kLongPlainWidth == kPlainRecordHeader + 2 * kValueRefSize &&
              kLongStampedWidth == kStampedRecordHeader + 2 * kValueRefSize);

// One value's place in a record slot.
struct ValueRef {
  std::int32_t position = 0;   // start of the extent; 0 while none was allocated
  std::uint16_t capacity = 0;  // bytes of the extent
  std::uint16_t length = 0;    // bytes of the value; 0 = empty
};

[[nodiscard]] inline ValueRef getValueRef(const std::uint8_t* p) {
  return {getI32(p + kValueRefPositionOffset), getU16(p + kValueRefCapacityOffset),
          getU16(p + kValueRefLengthOffset)};
}
inline void putValueRef(std::uint8_t* p, const ValueRef& ref) {
  putI32(p + kValueRefPositionOffset, ref.position);
  putU16(p + kValueRefCapacityOffset, ref.capacity);
  putU16(p + kValueRefLengthOffset, ref.length);
}

// ---- Time stamps (store/stamps) ----

// The secondsStamps bit of a container's flags byte (StoreHandle::flags),
// chosen from its head: set, its stamps are seconds since 1970; clear, they
// are packed.  A container's created stamp is always in seconds.
inline constexpr std::uint8_t kSecondsStampsFlag = 0x80;

}  // namespace tv
