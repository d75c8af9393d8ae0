#include "core/large_pages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <limits>
#include <new>
#include <utility>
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

// A slice of a big array handed back: its whole pages go and read as zeros, the partial pages
// at its ends (shared with the neighbouring slices) and everything outside keep their values.
TEST(LargePages, DiscardedPagesGoBackAndTheirNeighboursStay) {
  const std::size_t page = 4096;
  for (std::size_t bytes : {kMappedBytes * 6, kLargePageBytes * 3}) {  // small pages, large pages
    const std::size_t n = bytes / sizeof(float);
    float* const a = static_cast<float*>(allocate_large_pages(bytes));
    ASSERT_NE(a, nullptr);
    for (std::size_t k = 0; k < n; ++k) a[k] = 1.0f + static_cast<float>(k % 7);
    const auto resident = [&](std::size_t first, std::size_t last) {  // pages wholly in [first, last)
      const std::uintptr_t p0 = (reinterpret_cast<std::uintptr_t>(a + first) + page - 1) / page * page;
      const std::uintptr_t p1 = reinterpret_cast<std::uintptr_t>(a + last) / page * page;
      std::vector<unsigned char> in((p1 - p0) / page);
      EXPECT_EQ(mincore(reinterpret_cast<void*>(p0), p1 - p0, in.data()), 0);
      std::size_t count = 0;
      for (unsigned char c : in) count += c & 1;
      return std::pair<std::size_t, std::size_t>(count, in.size());
    };
    // A slice starting and ending inside a page, as workspace slices do.
    const std::size_t first = n / 5 + 3, last = 4 * n / 5 - 5;
    discard_pages(a + first, (last - first) * sizeof(float));
    const auto [left, pages] = resident(first, last);
    EXPECT_EQ(left, 0u) << "of " << pages << " pages";
    EXPECT_GT(pages, 100u);
    std::size_t wrong = 0;
    for (std::size_t k = 0; k < n; ++k) {
      const float before = 1.0f + static_cast<float>(k % 7);
      const bool whole_page_inside = reinterpret_cast<std::uintptr_t>(a + k) / page * page >=
                                         reinterpret_cast<std::uintptr_t>(a + first) &&
                                     (reinterpret_cast<std::uintptr_t>(a + k) / page + 1) * page <=
                                         reinterpret_cast<std::uintptr_t>(a + last);
      if (a[k] != (whole_page_inside ? 0.0f : before)) ++wrong;
    }
    EXPECT_EQ(wrong, 0u);
    // Written again, a released page holds its value.
    a[n / 2] = 9.0f;
    EXPECT_EQ(a[n / 2], 9.0f);
    discard_pages(nullptr, bytes);
    discard_pages(a, 0);
    discard_pages(a + 1, 8);  // inside one page: nothing to hand back
    EXPECT_EQ(a[1], 2.0f);
    release_large_pages(a, bytes);
  }
}

}  // namespace
}  // namespace kivran::core
