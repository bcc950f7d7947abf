// The sums of a password text and the key that shifts a protected node's
// links.
#include "store/link_key.h"

#include <cstddef>
#include <cstring>

namespace tv {

PasswordSums passwordSums(const char* text) {
  const std::size_t length = std::strlen(text);
  // All sums wrap at 32 bits; the unsigned types make that well defined.
  std::uint32_t hash = static_cast<std::uint32_t>(length);
  std::uint32_t accum = 0;
  for (std::size_t i = 0; i < length; ++i) {
    const auto c = static_cast<std::uint32_t>(static_cast<std::int8_t>(text[i]));
    const auto k = static_cast<std::uint32_t>(i + 1);
    hash += (c * k) << (i % kPasswordShiftModulus);
    accum += k * static_cast<std::uint32_t>(kPasswordPositionMultiplier) * c;
  }
  PasswordSums sums;
  sums.hash = static_cast<std::int32_t>(hash);
  sums.accum = accum;
  sums.check = length == 0 ? std::int8_t{0} : static_cast<std::int8_t>(text[length - 1]);
  return sums;
}

std::int32_t linkKey(const EntryNode& node) {
  // The remainder is below 32000, so with a signed character added it
  // always fits 16 bits; the cast only fixes the width the key is kept in.
  const auto remainder = static_cast<std::int32_t>(node.passAccum % kPasswordKeyModulus);
  return static_cast<std::int16_t>(remainder + node.passCheck);
}

}  // namespace tv
