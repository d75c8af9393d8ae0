// Mean level and depth along a line of cells on a 7 x 5 padded grid, a line off the
// diagonal: wet and dry cells, the null value and the raised level.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "classic_solver/line_levels.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::classic_solver;

class LineMeanLevel : public ::testing::Test {
 protected:
  cs::SolverGrid g{7, 5, 1, 7, 1, 5};
  std::vector<std::int32_t> wet = std::vector<std::int32_t>(35, 0);
  std::vector<real> level = std::vector<real>(35, real(0)), bed = std::vector<real>(35, real(0));
  void cell(int i, int j, bool w, real lev, real elevation) {
    wet[g.at(i, j)] = w ? -1 : 0;
    level[g.at(i, j)] = lev;
    bed[g.at(i, j)] = -elevation;
  }
  real run(int i1, int j1, int i2, int j2, int type, std::optional<real> null_value = std::nullopt) {
    return cs::line_mean_level(i1, j1, i2, j2, wet, level, bed, g, type, null_value);
  }
};

TEST_F(LineMeanLevel, WalksTheNearestCellsFromEndToEnd) {
  // (2,1) to (6,3): four steps along i, half a cell along j each: cells (2,1) (3,2) (4,2)
  // (5,3) (6,3). Elevation 5 everywhere else, so a stray cell would show in the minimum.
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 7; ++i) cell(i, j, true, real(100), real(5));
  cell(2, 1, true, real(10), real(1));
  cell(3, 2, true, real(11), real(2));
  cell(4, 2, false, real(0), real(0.5));
  cell(5, 3, true, real(12), real(3));
  cell(6, 3, false, real(0), real(4));
  EXPECT_NEAR(run(2, 1, 6, 3, 1), 11.0, 1e-5);
  EXPECT_NEAR(run(2, 1, 6, 3, 16), 9.0, 1e-5);   // depths 9, 9, 9
  // Levels below their beds are raised to the lowest wet bed.
  cell(2, 1, true, real(-3), real(1));
  cell(3, 2, true, real(-3), real(2));
  cell(5, 3, true, real(-3), real(3));
  EXPECT_NEAR(run(2, 1, 6, 3, 1), 1.0, 1e-5);
  EXPECT_NEAR(run(2, 1, 6, 3, 16), 0.0, 1e-5);   // negative mean depth floored
}

TEST_F(LineMeanLevel, DryLinesOneCellLinesAndMissingEnds) {
  for (int j = 1; j <= 5; ++j)
    for (int i = 1; i <= 7; ++i) cell(i, j, false, real(0), real(5));
  cell(4, 2, false, real(0), real(0.5));
  cell(5, 4, false, real(0), real(2.5));
  EXPECT_NEAR(run(3, 1, 5, 4, 1), 0.5, 1e-6);  // the lowest bed along the line
  EXPECT_NEAR(run(3, 1, 5, 4, 1, real(-999)), -999.0, 1e-6);
  EXPECT_EQ(run(3, 1, 5, 4, 16, real(-999)), real(0));
  // One cell, and a missing end taking the other's value.
  cell(5, 4, true, real(7), real(2.5));
  EXPECT_NEAR(run(5, 4, 5, 4, 1), 7.0, 1e-6);
  int i1 = 5, j1 = 4, i2 = 0, j2 = -1;
  EXPECT_NEAR(cs::line_mean_level(i1, j1, i2, j2, wet, level, bed, g, 1, std::nullopt), 7.0, 1e-6);
  EXPECT_EQ(i2, 5);
  EXPECT_EQ(j2, 4);
  // A line running off the grid counts only the cells on it.
  EXPECT_NEAR(run(5, 4, 5, 9, 16), 4.5, 1e-6);
}

}  // namespace
}  // namespace kivran::testing
