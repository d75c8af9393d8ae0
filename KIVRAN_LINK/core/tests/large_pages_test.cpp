#include "core/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace kivran {
namespace {

TEST(LargePages, BigArraysStartOnALargePageAndHoldTheirValues) {
  for (std::size_t n : {std::size_t(10), kLargePageBytes / sizeof(double) + 3}) {
    std::vector<double, LargePageAllocator<double>> v(n, 1.5);
    if (n * sizeof(double) >= kLargePageBytes) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % kLargePageBytes, 0u);
    }
    v.back() = 2.5;
    EXPECT_EQ(v.front(), 1.5);
    EXPECT_EQ(v.back(), 2.5);
    std::vector<double, LargePageAllocator<double>> w = v;
    EXPECT_EQ(w, v);
  }
}

TEST(LargePages, ASizePastTheAddressSpaceIsRefused) {
  LargePageAllocator<double> a;
  EXPECT_THROW((void)a.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
  EXPECT_EQ(allocate_large_pages(std::numeric_limits<std::size_t>::max() / 2), nullptr);
}

}  // namespace
}  // namespace kivran
