// The container head and header rest: telling the magics apart, the head
// bytes of a new container, and the header rest image in both directions.
// Index blocks and record slots are read and written by store/records.
#include "store/format.h"

#include <algorithm>
#include <cassert>

namespace tv {

namespace {

// Offsets of the header rest fields within the rest.
constexpr std::size_t kRootEntryOffset = 0;
constexpr std::size_t kCurrentEntryOffset = 4;
constexpr std::size_t kTotalRecordsOffset = 8;
constexpr std::size_t kEntryCountOffset = 12;
constexpr std::size_t kTopLevelCountOffset = 16;
constexpr std::size_t kWasteLimitOffset = 18;
constexpr std::size_t kLastWrittenOffset = 20;
constexpr std::size_t kCreatedOffset = 24;
constexpr std::size_t kUsedBytesOffset = 28;
constexpr std::size_t kReservedOffset = 32;
static_assert(kReservedOffset + 2 == kMaxRestLength);

constexpr std::size_t kFormatVersionOffset = 24;
constexpr std::size_t kRestLengthOffset = 25;
constexpr std::size_t kNodeSizeOffset = 26;
static_assert(kNodeSizeOffset + 1 == kHeadSize);

// The last format, the one written with the structured magic.
constexpr int kStructuredFormat = 3;

bool startsWith(const std::uint8_t* head, std::string_view magic) {
  static_assert(kLegacyMagic.size() == kMagicKindBytes);
  static_assert(kStandardMagic.size() == kMagicKindBytes);
  static_assert(kStructuredMagic.size() == kMagicKindBytes);
  return std::equal(magic.begin(), magic.end(), head,
                    [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

}  // namespace

MagicKind magicKind(const std::uint8_t* head) {
  if (startsWith(head, kLegacyMagic)) return MagicKind::legacy;
  if (startsWith(head, kStandardMagic)) return MagicKind::standard;
  if (startsWith(head, kStructuredMagic)) return MagicKind::structured;
  return MagicKind::none;
}

bool descriptorHoldsFormat(std::uint8_t formatVersion, std::uint8_t restLength,
                           std::uint8_t nodeSize) {
  if (formatVersion > kStructuredFormat) return false;
  const FormatInfo& info = kFormats[formatVersion];
  return restLength >= info.restLength && restLength <= kMaxRestLength &&
         nodeSize >= info.nodeSize && nodeSize <= kMaxNodeSize;
}

std::array<std::uint8_t, kHeadSize> headBytes(int format) {
  assert(format >= 0 && format <= kStructuredFormat);
  const int clamped = std::clamp(format, 0, kStructuredFormat);
  const FormatInfo& info = kFormats[static_cast<std::size_t>(clamped)];

  // The template up to the "V" after its first " V", then the version text.
  const std::string_view pattern =
      clamped == kStructuredFormat ? kStructuredTemplate : kStandardTemplate;
  const std::size_t versionStart = pattern.find(" V") + 1;
  const std::string_view version(info.versionText);
  assert(versionStart + version.size() < kMagicSize);

  std::array<std::uint8_t, kHeadSize> head{};
  std::copy_n(pattern.begin(), versionStart, head.begin());
  std::copy(version.begin(), version.end(),
            head.begin() + static_cast<std::ptrdiff_t>(versionStart));
  head[kFormatVersionOffset] = info.formatVersion;
  head[kRestLengthOffset] = info.restLength;
  head[kNodeSizeOffset] = info.nodeSize;
  return head;
}

std::array<std::uint8_t, kMaxRestLength> encodeHeaderRest(const HeaderRest& rest) {
  std::array<std::uint8_t, kMaxRestLength> image{};
  std::uint8_t* p = image.data();
  putI32(p + kRootEntryOffset, rest.rootEntry);
  putI32(p + kCurrentEntryOffset, rest.currentEntryPos);
  putI32(p + kTotalRecordsOffset, rest.totalRecords);
  putI32(p + kEntryCountOffset, rest.entryCount);
  putU16(p + kTopLevelCountOffset, rest.topLevelCount);
  putU16(p + kWasteLimitOffset, rest.wasteLimit);
  putU32(p + kLastWrittenOffset, rest.lastWritten);
  putU32(p + kCreatedOffset, rest.created);
  putI32(p + kUsedBytesOffset, rest.usedBytes);
  putU16(p + kReservedOffset, rest.reserved);
  return image;
}

HeaderRest decodeHeaderRest(const std::uint8_t* image) {
  HeaderRest rest;
  rest.rootEntry = getI32(image + kRootEntryOffset);
  rest.currentEntryPos = getI32(image + kCurrentEntryOffset);
  rest.totalRecords = getI32(image + kTotalRecordsOffset);
  rest.entryCount = getI32(image + kEntryCountOffset);
  rest.topLevelCount = getU16(image + kTopLevelCountOffset);
  rest.wasteLimit = getU16(image + kWasteLimitOffset);
  rest.lastWritten = getU32(image + kLastWrittenOffset);
  rest.created = getU32(image + kCreatedOffset);
  rest.usedBytes = getI32(image + kUsedBytesOffset);
  rest.reserved = getU16(image + kReservedOffset);
  return rest;
}

}  // namespace tv
