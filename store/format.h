// The container file format, as a reader of the file needs it.
//
//   file   := head rest? (node | block | extent)*
//   head   := magic[24] formatVersion[1] restLength[1] nodeSize[1]     27 bytes
//   rest   := HeaderRest, restLength bytes (18, 24 or 34)
//   node   := EntryNode, nodeSize bytes (55, 60 or 74; tree/node.h)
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
// The head (offset 0):
//   OFFSET SIZE DESCRIPTION
//        0   24 magic: ASCII, NUL-terminated, zero up to offset 23
//       24    1 formatVersion 0..3; a byte 24 above 10 (signed) means an
//               old head: format 0, rest 18, node 55, whatever 25/26 hold
//       25    1 restLength
//       26    1 nodeSize
//
// The header rest (file offset 27 + rest offset); a format has the fields
// whose rest offset lies below its restLength:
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
//   format 0-2: recSize = widthCode (13, 17, 21, 25); dau = 1 below 18,
//               else 2; stamped when (recSize - 5) % 8 != 0; header 9 or 5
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

// ---- The head ----

inline constexpr std::size_t kHeadSize = 27;
inline constexpr std::size_t kMagicSize = 24;
inline constexpr std::size_t kMagicKindBytes = 17;
inline constexpr std::size_t kMaxRestLength = 34;
inline constexpr std::size_t kMaxNodeSize = 74;
inline constexpr std::size_t kVersionTextSize = 10;  // 9 characters and a NUL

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

// ---- The header rest ----

inline constexpr std::uint16_t kDefaultWasteLimit = 10240;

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

// ---- Index blocks and record slots ----

inline constexpr std::size_t kValueRefSize = 8;
inline constexpr std::size_t kBlockLinkSize = 4;
inline constexpr std::size_t kMaxBlockSize = 65535;
inline constexpr std::uint8_t kDefaultPreAlloc = 8;

inline constexpr std::uint8_t kSlotNeverUsed = 0;
inline constexpr std::uint8_t kSlotLive = 1;
inline constexpr std::uint8_t kSlotDeleted = 2;

// One value's place in a record slot.
struct ValueRef {
  std::int32_t position = 0;   // start of the extent; 0 while none was allocated
  std::uint16_t capacity = 0;  // bytes of the extent
  std::uint16_t length = 0;    // bytes of the value; 0 = empty
};

[[nodiscard]] inline ValueRef getValueRef(const std::uint8_t* p) {
  return {getI32(p), getU16(p + 4), getU16(p + 6)};
}
inline void putValueRef(std::uint8_t* p, const ValueRef& ref) {
  putI32(p, ref.position);
  putU16(p + 4, ref.capacity);
  putU16(p + 6, ref.length);
}

}  // namespace tv
