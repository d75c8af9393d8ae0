#include "core/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace kivran::core {
namespace {

TEST(LargePages, ArraysHoldTheirValuesOnCacheLines) {
  // From the heap, mapped on small pages, mapped on large pages.
  for (std::size_t n : {std::size_t(10), kMappedBytes / sizeof(double) + 3, kLargePageBytes / sizeof(double) + 3}) {
    std::vector<double, LargePageAllocator<double>> v(n, 1.5);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(v.data()) % 64, 0u);
    v.back() = 2.5;
    EXPECT_EQ(v.front(), 1.5);
    EXPECT_EQ(v.back(), 2.5);
    std::vector<double, LargePageAllocator<double>> w = v;
    EXPECT_EQ(w, v);
  }
  release_large_pages(nullptr, 0);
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

// A work grid starts as zeros (or its value) and takes memory only where it is written; an
// assign of the same length keeps its memory, so views of it stay valid.
TEST(LargePages, ZeroedArraysAreBackedOnlyWhereWritten) {
  const std::size_t n = kMappedBytes * 6 / sizeof(float);  // mapped, below a large page
  ZeroedArray<float> a(n);
  const auto resident = [&a] {
    const std::size_t page = 4096;
    char* start = reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(a.data()) / page * page);
    const std::size_t pages = (a.size() * sizeof(float) + page - 1) / page + 1;
    std::vector<unsigned char> in(pages);
    EXPECT_EQ(mincore(start, pages * page, in.data()), 0);
    std::size_t count = 0;
    for (unsigned char c : in) count += c & 1;
    return count;
  };
  a[n / 2] = 3.0f;
  EXPECT_EQ(a[0], 0.0f);
  EXPECT_EQ(a[n - 1], 0.0f);
  EXPECT_EQ(a[n / 2], 3.0f);
  EXPECT_LE(resident(), 4u) << "of " << n * sizeof(float) / 4096 << " pages";

  float* const before = a.data();
  a.assign(n, 2.0f);
  EXPECT_EQ(a.data(), before);
  EXPECT_EQ(a[0], 2.0f);
  EXPECT_EQ(a[n - 1], 2.0f);
  a.assign(10, 0.0f);
  EXPECT_EQ(a.size(), 10u);
  EXPECT_EQ(a[9], 0.0f);

  const ZeroedArray<std::int32_t> b(n, 7);
  EXPECT_EQ(b[0], 7);
  EXPECT_EQ(b[n - 1], 7);
  ZeroedArray<std::int32_t> c;
  EXPECT_TRUE(c.empty());
  c = ZeroedArray<std::int32_t>(0);
  EXPECT_EQ(c.data(), nullptr);
}

TEST(LargePages, ASizePastTheAddressSpaceIsRefused) {
  LargePageAllocator<double> a;
  EXPECT_THROW((void)a.allocate(std::numeric_limits<std::size_t>::max() / 4), std::bad_array_new_length);
  EXPECT_EQ(allocate_large_pages(std::numeric_limits<std::size_t>::max() / 2), nullptr);
}

// A released vector gives its memory back; the empty braces clear it and keep it all.
TEST(LargePages, ReleasedStorageIsHandedBack) {
  std::vector<float> kept(1 << 16, 1.0f), released(1 << 16, 1.0f);
  kept = {};
  release_storage(released);
  EXPECT_TRUE(kept.empty());
  EXPECT_GE(kept.capacity(), std::size_t{1} << 16);
  EXPECT_TRUE(released.empty());
  EXPECT_EQ(released.capacity(), 0u);
}

}  // namespace
}  // namespace kivran::core
