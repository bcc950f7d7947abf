// Large memory: blocks below a megabyte from the C heap, larger ones mapped
// at a huge-page boundary and offered to the system as huge pages.
#include "platform/large_memory.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>

namespace tv::platform {

namespace {

constexpr std::size_t kHugePageBytes = 2 * 1024 * 1024;

std::size_t mappedSize(std::size_t bytes) {
  return (bytes + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* allocateLarge(std::size_t bytes) {
  if (bytes < kLargeBytes) return std::calloc(bytes == 0 ? 1 : bytes, 1);
  const std::size_t size = mappedSize(bytes);
  // A huge page's worth more is mapped, so that the block can start at a
  // huge-page boundary; what lies outside it is given back at once.
  void* raw = ::mmap(nullptr, size + kHugePageBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto rawStart = reinterpret_cast<std::uintptr_t>(raw);
  const std::uintptr_t start = (rawStart + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
  if (start > rawStart) ::munmap(raw, start - rawStart);
  const std::uintptr_t tail = rawStart + size + kHugePageBytes - (start + size);
  if (tail > 0) ::munmap(reinterpret_cast<void*>(start + size), tail);
  // Only advice: without huge pages the block works as any other.
  (void)::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
  return reinterpret_cast<void*>(start);
}

void freeLarge(void* memory, std::size_t bytes) {
  if (memory == nullptr) return;
  if (bytes < kLargeBytes) {
    std::free(memory);
    return;
  }
  ::munmap(memory, mappedSize(bytes));
}

}  // namespace tv::platform
