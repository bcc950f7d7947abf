// MinMaxTree: a set of members numbered from 0, each with a 32-bit stamp,
// that finds the first member from some number on whose stamp passes a
// test in O(log n) plus a scan of one group of 64 members.  The record
// chains keep their deleted slots in one (store/chain_index), the sibling
// chains their reusable and their deleted nodes (store/sibling_index).
//
// One bit per member, and over groups of 64 members a tree of the least and
// greatest stamp of the members below each node (least above greatest:
// none).  Both bounds are stamps of real members, so a node whose bounds
// fail a one-sided test holds a member that fails it, and a search passes
// over every node whose bounds say that none of its members can pass.
// The stamps are the caller's: the calls that need them take a reader,
// stampOf(i), which gives the stamp of member i as it is now.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace tv {

class MinMaxTree {
 public:
  // What first gives when no member passes.
  static constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

  // Makes room for members 0 .. n-1, so that adding them grows nothing.
  // A set that has room for none yet grows as members are added.
  void reserve(std::size_t n) {
    const std::size_t groups = (n + 63) / 64;
    if (groups > bits_.size()) resizeGroups(groups);
  }

  bool has(std::size_t i) const {
    return i / 64 < bits_.size() && (bits_[i / 64] >> (i % 64) & 1u) != 0;
  }

  // Adds member i with its stamp; nothing when i is a member already (see
  // restamp).
  void add(std::size_t i, std::uint32_t stamp) {
    if (i / 64 >= bits_.size()) resizeGroups(std::max(i / 64 + 1, 2 * bits_.size()));
    if (has(i)) return;
    if (leaves_ == 0) growTree();
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
    ++count_;
    const std::size_t leaf = leaves_ + i / 64;
    mn_[leaf] = std::min(mn_[leaf], stamp);
    mx_[leaf] = std::max(mx_[leaf], stamp);
    propagate(leaf);
  }

  // Takes member i out (nothing when it is none).
  template <typename StampOf>
  void remove(std::size_t i, const StampOf& stampOf) {
    if (!has(i)) return;
    bits_[i / 64] &= ~(std::uint64_t{1} << (i % 64));
    --count_;
    refresh(i / 64, stampOf);
  }

  // After the stamp of member i changed (nothing when it is no member).
  template <typename StampOf>
  void restamp(std::size_t i, const StampOf& stampOf) {
    if (has(i)) refresh(i / 64, stampOf);
  }

  // The first member in [from, to) whose stamp passes fits, or kNone.
  // mayHold(least, greatest) is false only for a node none of whose
  // members can pass fits.
  template <typename StampOf, typename Fits, typename MayHold>
  std::size_t first(std::size_t from, std::size_t to, const StampOf& stampOf, const Fits& fits,
                    const MayHold& mayHold) const {
    if (count_ == 0 || from >= to) return kNone;
    return search(1, 0, leaves_, from, to, stampOf, fits, mayHold);
  }

 private:
  static constexpr std::uint32_t kEmptyMin = std::numeric_limits<std::uint32_t>::max();
  static constexpr std::uint32_t kEmptyMax = 0;

  // The groups added are empty; a tree that no longer covers every group
  // is made larger.
  void resizeGroups(std::size_t groups) {
    bits_.resize(groups, 0);
    if (leaves_ != 0 && bits_.size() > leaves_) growTree();
  }

  // Makes the tree cover every group, at least doubling it: the groups it
  // covered keep their bounds, the others are empty.
  void growTree() {
    const std::size_t oldLeaves = leaves_;
    const std::vector<std::uint32_t> oldMn = std::move(mn_), oldMx = std::move(mx_);
    leaves_ = std::bit_ceil(std::max<std::size_t>({bits_.size(), 2 * leaves_, 2}));
    mn_.assign(2 * leaves_, kEmptyMin);
    mx_.assign(2 * leaves_, kEmptyMax);
    std::copy_n(oldMn.begin() + static_cast<std::ptrdiff_t>(oldLeaves), oldLeaves,
                mn_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    std::copy_n(oldMx.begin() + static_cast<std::ptrdiff_t>(oldLeaves), oldLeaves,
                mx_.begin() + static_cast<std::ptrdiff_t>(leaves_));
    for (std::size_t i = leaves_ - 1; i >= 1; --i) {
      mn_[i] = std::min(mn_[2 * i], mn_[2 * i + 1]);
      mx_[i] = std::max(mx_[2 * i], mx_[2 * i + 1]);
    }
  }

  // The bounds of group from its members, and every node above it.
  template <typename StampOf>
  void refresh(std::size_t group, const StampOf& stampOf) {
    const std::size_t leaf = leaves_ + group;
    std::uint32_t mn = kEmptyMin;
    std::uint32_t mx = kEmptyMax;
    for (std::uint64_t bits = bits_[group]; bits != 0; bits &= bits - 1) {
      const std::uint32_t stamp =
          stampOf(group * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
      mn = std::min(mn, stamp);
      mx = std::max(mx, stamp);
    }
    mn_[leaf] = mn;
    mx_[leaf] = mx;
    propagate(leaf);
  }

  // Above a node whose bounds stay as they were nothing changes either.
  void propagate(std::size_t i) {
    for (i /= 2; i >= 1; i /= 2) {
      const std::uint32_t lower = std::min(mn_[2 * i], mn_[2 * i + 1]);
      const std::uint32_t upper = std::max(mx_[2 * i], mx_[2 * i + 1]);
      if (lower == mn_[i] && upper == mx_[i]) break;
      mn_[i] = lower;
      mx_[i] = upper;
    }
  }

  // The first passing member in [from, to) below node, which covers the
  // groups [lo, hi).
  template <typename StampOf, typename Fits, typename MayHold>
  std::size_t search(std::size_t node, std::size_t lo, std::size_t hi, std::size_t from,
                     std::size_t to, const StampOf& stampOf, const Fits& fits,
                     const MayHold& mayHold) const {
    if (hi * 64 <= from || lo * 64 >= to || mn_[node] > mx_[node] ||
        !mayHold(mn_[node], mx_[node])) {
      return kNone;
    }
    if (hi - lo == 1) {
      // A group with members lies within bits_.
      std::uint64_t bits = bits_[lo];
      if (lo == from / 64) bits &= ~std::uint64_t{0} << (from % 64);
      for (; bits != 0; bits &= bits - 1) {
        const std::size_t i = lo * 64 + static_cast<std::size_t>(std::countr_zero(bits));
        if (i >= to) return kNone;
        if (fits(stampOf(i))) return i;
      }
      return kNone;
    }
    const std::size_t mid = lo + (hi - lo) / 2;
    const std::size_t left = search(2 * node, lo, mid, from, to, stampOf, fits, mayHold);
    return left != kNone ? left : search(2 * node + 1, mid, hi, from, to, stampOf, fits, mayHold);
  }

  std::vector<std::uint64_t> bits_;  // one bit per member, in groups of 64
  std::size_t count_ = 0;            // members
  std::size_t leaves_ = 0;           // groups the tree covers: a power of two, or 0 (no tree yet)
  std::vector<std::uint32_t> mn_, mx_;  // per node (1 the root, leaves from leaves_): the bounds
};

}  // namespace tv
