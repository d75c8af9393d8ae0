// Window trimming on hand-made code grids: the computational window keeps the active cells'
// bounding box, the output window every cell that is not inactive, and the two report lines
// give the reductions in the user's numbering.

#include "time_step/grid_trim.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivran::time_step {
namespace {

// A padded code grid of n rows (i) by m columns (j), i fastest, all zero.
struct Codes {
  int nx, ny;
  std::vector<std::int32_t> v;
  Codes(int n, int m) : nx(n + 4), ny(m + 4), v(static_cast<std::size_t>((n + 4) * (m + 4)), 0) {}
  // User cell (i, j), 1-based.
  void set(int i, int j, std::int32_t c) { v[static_cast<std::size_t>((j + 1) * nx + (i + 1))] = c; }
  DomainWindows full() const { return {3, nx - 2, 3, ny - 2, 0, 0, 0, 0}; }
};

std::string trim(Codes& c, DomainWindows& w) {
  ::testing::internal::CaptureStdout();
  trim_2d_grid_extent(0, w, c.v, c.nx, c.ny);
  return ::testing::internal::GetCapturedStdout();
}

TEST(GridTrim, BlockInALargeDomainIsReportedInUserNumbering) {
  Codes c(100, 100);
  for (int i = 11; i <= 60; ++i)
    for (int j = 21; j <= 70; ++j) c.set(i, j, 1);
  DomainWindows w = c.full();
  const std::string text = trim(c, w);
  EXPECT_EQ(w.i_first, 13);
  EXPECT_EQ(w.i_last, 62);
  EXPECT_EQ(w.j_first, 23);
  EXPECT_EQ(w.j_last, 72);
  // 100 * (1 - 49 * 49 / (99 * 99)) = 75.5, rounded away from zero.
  EXPECT_NE(text.find("...Reduced computational grid by 76%.  Now extends from [11,21] to [60,70]."),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("...Reduced output grid by 76%.  Now extends from [11,21] to [60,70]."),
            std::string::npos)
      << text;
}

TEST(GridTrim, InactiveButNotNullCellsWidenOnlyTheOutputWindow) {
  // 5 rows by 8 columns: active cells at (2, 6) and (4, 3), off the diagonal; a boundary
  // cell (negative code) at (1, 8) and another at (5, 2).
  Codes c(5, 8);
  c.set(2, 6, 1);
  c.set(4, 3, 2);
  c.set(1, 8, -1);
  c.set(5, 2, -1);
  DomainWindows w = c.full();
  const std::string text = trim(c, w);
  EXPECT_EQ(w.i_first, 2 + 2);
  EXPECT_EQ(w.i_last, 4 + 2);
  EXPECT_EQ(w.j_first, 3 + 2);
  EXPECT_EQ(w.j_last, 6 + 2);
  EXPECT_EQ(w.out_i_first, 1 + 2);
  EXPECT_EQ(w.out_i_last, 5 + 2);
  EXPECT_EQ(w.out_j_first, 2 + 2);
  EXPECT_EQ(w.out_j_last, 8 + 2);
  // Spans 4 x 7 = 28 before; 2 x 3 = 6 after: 78.57 -> 79. Output: 4 x 6 = 24: 14.29 -> 14.
  EXPECT_NE(text.find("computational grid by 79%.  Now extends from [2,3] to [4,6]."), std::string::npos)
      << text;
  EXPECT_NE(text.find("output grid by 14%.  Now extends from [1,2] to [5,8]."), std::string::npos) << text;
}

TEST(GridTrim, WholeAndEmptyDomains) {
  Codes all(3, 4);
  for (int i = 1; i <= 3; ++i)
    for (int j = 1; j <= 4; ++j) all.set(i, j, 1);
  DomainWindows w = all.full();
  const DomainWindows before = w;
  std::string text = trim(all, w);
  EXPECT_EQ(w.i_first, before.i_first);
  EXPECT_EQ(w.i_last, before.i_last);
  EXPECT_EQ(w.j_first, before.j_first);
  EXPECT_EQ(w.j_last, before.j_last);
  EXPECT_NE(text.find("computational grid by 0%.  Now extends from [1,1] to [3,4]."), std::string::npos)
      << text;

  // No active and no boundary cell: both windows turn over, so loops over them are empty.
  Codes none(3, 4);
  w = none.full();
  text = trim(none, w);
  EXPECT_GT(w.i_first, w.i_last);
  EXPECT_GT(w.j_first, w.j_last);
  EXPECT_GT(w.out_i_first, w.out_i_last);
  EXPECT_GT(w.out_j_first, w.out_j_last);
  EXPECT_NE(text.find("computational grid by 0%."), std::string::npos) << text;
  EXPECT_NE(text.find("output grid by 0%."), std::string::npos) << text;
}

TEST(GridTrim, OneCellWideWindowReportsZero) {
  EXPECT_EQ(window_reduction_percent(0, 10, 0, 3), 0);
  EXPECT_EQ(window_reduction_percent(10, 0, 2, 0), 0);
  EXPECT_EQ(window_reduction_percent(2, 2, 1, 1), 75);
}

}  // namespace
}  // namespace kivran::time_step
