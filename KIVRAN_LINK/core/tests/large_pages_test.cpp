#include "core/large_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace kivran::core {
namespace {

TEST(LargePages, ArraysHoldTheirValuesOnCacheLines) {
  for (std::size_t n : {std::size_t(10), kLargePageBytes / sizeof(double) + 3}) {
    std::vector<double, LargePageAllocator<double>> v(n, 1.5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
    v.back() = 2.5;
    EXPECT_EQ(v.front(), 1.5);
    EXPECT_EQ(v.back(), 2.5);
    std::vector<double, LargePageAllocator<double>> w = v;
    EXPECT_EQ(w, v);
  }
  release_large_pages(nullptr);
}

// Fields of one size allocated in turn must not all map the same cell to the same cache set.
TEST(LargePages, BigArraysInTurnStartInDifferentCacheSets) {
  const std::size_t n = kLargePageBytes / sizeof(double) * 4;
  std::vector<std::vector<double, LargePageAllocator<double>>> fields;
  for (int k = 0; k < 8; ++k) fields.emplace_back(n, double(k));
  for (std::size_t k = 1; k < fields.size(); ++k) {
    const auto here = reinterpret_cast<std::uintptr_t>(fields[k].data());
    const auto before = reinterpret_cast<std::uintptr_t>(fields[k - 1].data());
    EXPECT_NE(here % 4096, before % 4096) << k;
    EXPECT_EQ(fields[k][n - 1], double(k));
  }
}

TEST(LargePages, ASizePastTheAddressSpaceIsRefused) {
  LargePageAllocator<double> a;
  EXPECT_THROW((void)a.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
  EXPECT_EQ(allocate_large_pages(std::numeric_limits<std::size_t>::max() / 2), nullptr);
}

}  // namespace
}  // namespace kivran::core
