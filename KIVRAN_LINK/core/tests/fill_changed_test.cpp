#include "core/fill_changed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/large_pages.h"

namespace kivran::core {
namespace {

// The process's resident set in bytes (the shared zero page that reads of fresh memory map
// is not counted).
long resident_bytes() {
  long size = 0, pages = 0;
  std::FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return -1;
  if (std::fscanf(f, "%ld %ld", &size, &pages) != 2) pages = -1;
  std::fclose(f);
  return pages * sysconf(_SC_PAGESIZE);
}

template <class T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The values are those std::fill and std::copy leave, bit for bit (a negative zero becomes the
// zero it is set to), whatever the length against the runs the comparison works in.
TEST(FillChanged, LeavesTheBitsOfAFillAndACopy) {
  for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65),
                        std::size_t(1000)}) {
    std::vector<float> start(n);
    for (std::size_t k = 0; k < n; ++k) start[k] = k % 7 == 0 ? -0.0f : (k % 5 == 0 ? 0.0f : float(k) * 0.25f);
    std::vector<float> filled = start, expect(n, 0.0f);
    fill_changed(std::span<float>(filled), 0.0f);
    EXPECT_TRUE(same_bits(filled, expect)) << n;
    for (float& x : filled) EXPECT_FALSE(std::signbit(x));

    std::vector<double> from(n), to(n, 0.0);
    for (std::size_t k = 0; k < n; ++k) from[k] = k % 3 == 0 ? 0.0 : (k % 11 == 0 ? -0.0 : 1.0 / double(k + 1));
    copy_changed(std::span<const double>(from), std::span<double>(to));
    EXPECT_TRUE(same_bits(to, from)) << n;

    // A shorter source copies over the front of the target and leaves its tail.
    std::vector<std::int32_t> flags(n, -1), own(n / 2, 0);
    copy_changed(std::span<const std::int32_t>(own), std::span<std::int32_t>(flags));
    for (std::size_t k = 0; k < n; ++k) EXPECT_EQ(flags[k], k < n / 2 ? 0 : -1) << n << " " << k;
  }
}

// Zeros set over fresh zeros, or copied from them, take no memory; the same grid written with
// std::fill takes all of it (which shows the count sees the pages).
TEST(FillChanged, ZerosOverFreshZerosTakeNoMemory) {
  const std::size_t n = 8 * kLargePageBytes / sizeof(float);
  const long whole = static_cast<long>(n * sizeof(float));
  ZeroedArray<float> a(n), b(n);
  const long before = resident_bytes();
  ASSERT_GT(before, 0);
  fill_changed(std::span<float>(a), 0.0f);
  copy_changed(std::span<const float>(a), std::span<float>(b));
  EXPECT_LT(resident_bytes() - before, whole / 8);
  EXPECT_EQ(a[n / 2], 0.0f);
  EXPECT_EQ(b[n - 1], 0.0f);

  std::fill(a.begin(), a.end(), 0.0f);
  EXPECT_GT(resident_bytes() - before, whole / 2);
}

}  // namespace
}  // namespace kivran::core
