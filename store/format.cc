// The container head and header rest: telling the magics apart, the head
// bytes of a new container, and the header rest image in both directions.
// Index blocks and record slots are read and written by store/records.
#include "store/format.h"

#include <algorithm>
#include <cassert>

namespace tv {

namespace {

// Reads as many bytes of head as magic has, so head must hold at least 17; the assertions tie all
// three magics to that length.
bool startsWith(const std::uint8_t* head, std::string_view magic) {
  static_assert(kLegacyMagic.size() == kMagicKindBytes);
  static_assert(kStandardMagic.size() == kMagicKindBytes);
  static_assert(kStructuredMagic.size() == kMagicKindBytes);
  return std::equal(magic.begin(), magic.end(), head,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

// The three magics already differ in their first byte, so at most one test can match and their
// order does not matter.
MagicKind magicKind(const std::uint8_t* head) {
  if (startsWith(head, kLegacyMagic)) return MagicKind::legacy;
  if (startsWith(head, kStandardMagic)) return MagicKind::standard;
  if (startsWith(head, kStructuredMagic)) return MagicKind::structured;
  return MagicKind::none;
}

bool descriptorHoldsFormat(std::uint8_t formatVersion, std::uint8_t restLength,
                           std::uint8_t nodeSize) {
  // Must come before the lookup, since formatVersion indexes the four-row kFormats table directly.
  if (formatVersion > kStructuredFormat) return false;
  const FormatInfo& info = kFormats[formatVersion];
  // A longer rest or node than the format needs is accepted up to the largest format's: format 1
  // passes with a rest of 24 to 34 and a node of 60 to 74.
  return restLength >= info.restLength && restLength <= kMaxRestLength &&
         nodeSize >= info.nodeSize && nodeSize <= kMaxNodeSize;
}

std::array<std::uint8_t, kHeadSize> headBytes(int format) {
  assert(format >= 0 && format <= kStructuredFormat);
  // Where assert is compiled out, this still keeps the table index in range: 7 becomes 3 and -1
  // becomes 0.
  const int clamped = std::clamp(format, 0, kStructuredFormat);
  const FormatInfo& info = kFormats[static_cast<std::size_t>(clamped)];

  // The template up to the "V" after its first " V", then the version text.
  const std::string_view pattern =
      clamped == kStructuredFormat ? kStructuredTemplate : kStandardTemplate;
  // The blank is part of the search because the structured name has a V of its own at index 6; the
  // match at 17 gives versionStart 18.
  const std::size_t versionStart = pattern.find(" V") + 1;
  const std::string_view version(info.versionText);
  assert(versionStart + version.size() < kMagicSize);

  // The zero fill ends the text: format 0 writes V1.1 at 17 to 20, and byte 21 stays NUL.
  std::array<std::uint8_t, kHeadSize> head{};
  std::copy_n(pattern.begin(), versionStart, head.begin());
  std::copy(version.begin(), version.end(),
            head.begin() + static_cast<std::ptrdiff_t>(versionStart));
  head[kFormatVersionOffset] = info.formatVersion;
  head[kRestLengthOffset] = info.restLength;
  head[kNodeSizeOffset] = info.nodeSize;
  return head;
}

// The fields fill all 34 bytes without a gap, so an offset changed here must change in
// decodeHeaderRest too.
std::array<std::uint8_t, kMaxRestLength> encodeHeaderRest(const HeaderRest& rest) {
  std::array<std::uint8_t, kMaxRestLength> image{};
  std::uint8_t* p = image.data();
  putI32(p + kRestRootEntryOffset, rest.rootEntry);
  putI32(p + kRestCurrentEntryOffset, rest.currentEntryPos);
  putI32(p + kRestTotalRecordsOffset, rest.totalRecords);
  putI32(p + kRestEntryCountOffset, rest.entryCount);
  putU16(p + kRestTopLevelCountOffset, rest.topLevelCount);
  putU16(p + kRestWasteLimitOffset, rest.wasteLimit);
  putU32(p + kRestLastWrittenOffset, rest.lastWritten);
  putU32(p + kRestCreatedOffset, rest.created);
  putI32(p + kRestUsedBytesOffset, rest.usedBytes);
  putU16(p + kRestReservedOffset, rest.reserved);
  return image;
}

// Reads 34 bytes whatever the format, so a shorter rest needs a full-size buffer; whatever lies
// past the rest ends up in the later fields.
HeaderRest decodeHeaderRest(const std::uint8_t* image) {
  HeaderRest rest;
  rest.rootEntry = getI32(image + kRestRootEntryOffset);
  rest.currentEntryPos = getI32(image + kRestCurrentEntryOffset);
  rest.totalRecords = getI32(image + kRestTotalRecordsOffset);
  rest.entryCount = getI32(image + kRestEntryCountOffset);
  rest.topLevelCount = getU16(image + kRestTopLevelCountOffset);
  rest.wasteLimit = getU16(image + kRestWasteLimitOffset);
  rest.lastWritten = getU32(image + kRestLastWrittenOffset);
  rest.created = getU32(image + kRestCreatedOffset);
  rest.usedBytes = getI32(image + kRestUsedBytesOffset);
  rest.reserved = getU16(image + kRestReservedOffset);
  return rest;
}

}  // namespace tv
