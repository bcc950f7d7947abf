// Large memory: blocks of a megabyte and more (the page cache's blocks, a
// record chain's key table) mapped straight from the system and offered to
// it as huge pages, so that filling one costs a few page faults instead of
// one per 4 KiB.  Smaller requests go to the ordinary heap.
#pragma once

#include <cstddef>
#include <new>

namespace tv::platform {

// Requests of at least this many bytes are mapped on their own.
inline constexpr std::size_t kLargeBytes = 1024 * 1024;

// bytes of zeros, at a huge-page boundary when bytes >= kLargeBytes; null
// when no memory can be had.
[[nodiscard]] void* allocateLarge(std::size_t bytes);
// Gives back what allocateLarge(bytes) returned.
void freeLarge(void* memory, std::size_t bytes);

// An allocator for containers that may grow large (std::vector<T,
// LargeAllocator<T>>).
template <typename T>
struct LargeAllocator {
  using value_type = T;
  LargeAllocator() = default;
  template <typename U>
  LargeAllocator(const LargeAllocator<U>&) {}

  T* allocate(std::size_t n) {
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    void* memory = allocateLarge(n * sizeof(T));
    if (memory == nullptr) throw std::bad_alloc();
    return static_cast<T*>(memory);
  }
  void deallocate(T* memory, std::size_t n) { freeLarge(memory, n * sizeof(T)); }

  template <typename U>
  bool operator==(const LargeAllocator<U>&) const {
    return true;
  }
};

}  // namespace tv::platform
