// Large memory: what allocateLarge hands out, on both sides of the size
// from which it maps memory of its own, and a container grown through the
// allocator.
#include "platform/large_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace tv::platform {
namespace {

TEST(LargeMemory, BlocksAreZerosAndLargeOnesStartAtAHugePage) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kLargeBytes - 1, kLargeBytes,
                            kLargeBytes + 1, 3 * kLargeBytes + 12345}) {
    SCOPED_TRACE(bytes);
    auto* memory = static_cast<unsigned char*>(allocateLarge(bytes));
    ASSERT_NE(memory, nullptr);
    std::vector<unsigned char> zeros(bytes, 0);
    EXPECT_EQ(std::memcmp(memory, zeros.data(), bytes), 0);
    if (bytes >= kLargeBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(memory) % (2 * 1024 * 1024), 0u);
    }
    // Every byte is ours to write.
    std::memset(memory, 0xA5, bytes);
    EXPECT_EQ(memory[bytes - 1], 0xA5);
    freeLarge(memory, bytes);
  }
}

TEST(LargeMemory, VectorGrowsThroughTheAllocator) {
  std::vector<std::uint64_t, LargeAllocator<std::uint64_t>> values;
  for (std::uint64_t i = 0; i < 400'000; ++i) values.push_back(i * 3);
  EXPECT_GE(values.capacity() * sizeof(std::uint64_t), kLargeBytes);
  for (std::uint64_t i = 0; i < values.size(); i += 9973) EXPECT_EQ(values[i], i * 3);
  values.assign(10, 7);
  values.shrink_to_fit();
  EXPECT_EQ(values, (std::vector<std::uint64_t, LargeAllocator<std::uint64_t>>(10, 7)));
}

}  // namespace
}  // namespace tv::platform
