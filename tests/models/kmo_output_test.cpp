// The lake at rest writes its level, depth and speed in the quick-display binary files: the
// headers describe the run's times and the domain's window, and each output time and the
// maxima at the end append a record of the window's cells, read back byte by byte.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

std::vector<char> bytes_of(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
template <class T>
T at(const std::vector<char>& b, std::size_t offset) {
  T v{};
  if (offset + sizeof v <= b.size()) std::memcpy(&v, b.data() + offset, sizeof v);
  return v;
}

constexpr std::size_t kHeader = 256 + 128;  // the file's head and the one domain's
constexpr std::size_t kRecord = 64 + 48 * 4 + 64;  // time block, 40 values padded to 48, closing block
// Point p of the window: rows (the domain's first index) outermost, 8 columns each.
std::size_t point(int row, int col) { return static_cast<std::size_t>((row - 1) * 8 + (col - 1)); }

TEST(KmoOutput, LakeAtRestInItsBinaryFiles) {
  const ModelRun r = run_model("lake_at_rest", "kmo.kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::vector<char> h = bytes_of(r.file("kmo_hc.tmo")), d = bytes_of(r.file("kmo_dc.tmo")),
                          v = bytes_of(r.file("kmo_Vmc.tmo")), wd = bytes_of(r.file("kmo_wd.tmo"));
  // Four output times (0 to 0.05 h every 60 s), then the maxima.
  for (const std::vector<char>* f : {&h, &d, &v}) ASSERT_EQ(f->size(), kHeader + 5 * kRecord);
  ASSERT_EQ(wd.size(), kHeader + 5 * (64 + 64 + 64));
  EXPECT_EQ(at<std::int32_t>(h, 24), 1);  // one domain
  EXPECT_EQ(at<std::int32_t>(h, 28), 4);  // output times declared
  EXPECT_EQ(at<std::int32_t>(h, 32), 1);  // maxima kept
  EXPECT_EQ(at<float>(h, 128), 0.0f);
  EXPECT_FLOAT_EQ(at<float>(h, 132), 0.05f);
  EXPECT_EQ(at<float>(h, 136), 60.0f);
  EXPECT_EQ(at<std::int32_t>(h, 256), 8);  // columns
  EXPECT_EQ(at<std::int32_t>(h, 260), 5);  // rows
  EXPECT_EQ(at<std::int64_t>(h, 288), 40);
  EXPECT_EQ(at<double>(h, 336), 10.0);  // cell size

  const float times[] = {0.0f, 1.0f / 60, 2.0f / 60, 3.0f / 60, 99999.0f};
  for (std::size_t k = 0; k < 5; ++k) {
    const std::size_t rec = kHeader + k * kRecord;
    EXPECT_FLOAT_EQ(at<float>(h, rec), times[k]) << k;
    const auto value = [&](const std::vector<char>& f, int row, int col) {
      return at<float>(f, rec + 64 + 4 * point(row, col));
    };
    EXPECT_FLOAT_EQ(value(h, 1, 1), 10.0f) << k;
    EXPECT_FLOAT_EQ(value(h, 3, 2), 10.0f) << k;
    EXPECT_NEAR(value(d, 1, 2), 0.9f, 1e-5) << k;  // a bed of 9.1 m
    EXPECT_NEAR(value(d, 4, 1), 1.4f, 1e-5) << k;  // a bed of 8.6 m
    EXPECT_FLOAT_EQ(value(v, 1, 1), 0.0f) << k;    // at rest
    // The islands at (3, 4) and (2, 7) are dry: their ground at output times, no value in
    // the maxima. The padding after the 40 points holds no value either.
    if (k < 4) {
      EXPECT_NEAR(value(h, 3, 4), 10.4f, 1e-5) << k;
      EXPECT_NEAR(value(h, 2, 7), 10.6f, 1e-5) << k;
      EXPECT_EQ(wd[kHeader + k * 192 + 64 + point(3, 4)], 0) << k;
      EXPECT_EQ(wd[kHeader + k * 192 + 64 + point(3, 3)], 1) << k;
    } else {
      EXPECT_EQ(value(h, 3, 4), -99999.0f);
    }
    EXPECT_EQ(at<float>(h, rec + 64 + 4 * 40), -99999.0f) << k;
  }
}

}  // namespace
}  // namespace kivran::testing
