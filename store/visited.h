// The positions one walk of the file has visited, so that a walk through
// damaged links that lead round in a circle stops where it came back.
// Most walks are short (the parents of an entry, a few siblings), so the
// first positions are kept in place; a long walk (a subtree of a million
// entries) goes on into open addressing over the positions themselves, 4
// bytes a bucket, at most three quarters full.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tv {

class VisitedPositions {
 public:
  // True the first time pos is offered, false when the walk came back to it.
  bool firstVisit(std::int32_t pos) {
    for (std::size_t i = 0; i < used_; ++i) {
      if (first_[i] == pos) return false;
    }
    if (used_ < first_.size()) {
      first_[used_++] = pos;
      return true;
    }
    return firstVisitBeyond(pos);
  }

 private:
  static constexpr std::int32_t kEmpty = std::numeric_limits<std::int32_t>::min();

  bool firstVisitBeyond(std::int32_t pos) {
    if (pos == kEmpty) {
      const bool first = !emptySeen_;
      emptySeen_ = true;
      return first;
    }
    if ((count_ + 1) * 4 > buckets_.size() * 3) grow();
    std::size_t b = home(pos);
    while (buckets_[b] != kEmpty) {
      if (buckets_[b] == pos) return false;
      b = b + 1 == buckets_.size() ? 0 : b + 1;
    }
    buckets_[b] = pos;
    ++count_;
    return true;
  }
  std::size_t home(std::int32_t pos) const {
    const std::uint64_t mixed =
        std::uint64_t{static_cast<std::uint32_t>(pos)} * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(((mixed >> 32) * buckets_.size()) >> 32);
  }
  void grow() {
    std::vector<std::int32_t> old = std::move(buckets_);
    buckets_.assign(std::max<std::size_t>(64, old.size() * 2), kEmpty);
    count_ = 0;
    for (std::int32_t pos : old) {
      if (pos != kEmpty) (void)firstVisitBeyond(pos);
    }
  }

  std::array<std::int32_t, 16> first_{};  // the first used_ positions
  std::size_t used_ = 0;
  std::vector<std::int32_t> buckets_;  // the positions after the first 16
  std::size_t count_ = 0;
  bool emptySeen_ = false;  // kEmpty itself was offered
};

}  // namespace tv
