// Cell points in the world and cell labels.

#include <gtest/gtest.h>

#include "gridded_inputs/cell_geometry.h"
#include "grid_test_support.h"

namespace kivran::testing {
namespace {

using GeometryTest = GridTest;

struct PointCase {
  double degrees;
  int kind, i, j;
  double x, y;  // worked by hand from the orientation
};

// Origin (1000, 2000), 10 m cells, 5 rows (i) by 6 columns (j). sin/cos of 30 degrees:
// 0.5 and 0.8660254038; of 90 degrees (pi to eleven decimals): 1 and about -2e-13.
const PointCase kPoints[] = {
    {0, gi::kPointZH, 2, 2, 1000, 2000},         // the origin is the outer corner of (3, 3)
    {0, gi::kPointZC, 3, 3, 1005, 2005},
    {0, gi::kPointZC, 3, 4, 1015, 2005},         // j runs east
    {0, gi::kPointZC, 4, 3, 1005, 2015},         // i runs north
    {0, gi::kPointZU, 7, 3, 1010, 2045},         // towards (i, j + 1)
    {0, gi::kPointZV, 3, 8, 1055, 2010},         // towards (i + 1, j)
    {0, gi::kPointZH, 7, 8, 1060, 2050},
    {30, gi::kPointZC, 3, 3, 1001.830127019, 2006.830127019},
    {30, gi::kPointZH, 7, 3, 983.660254038, 2048.301270189},  // p = 5, q = 1
    {30, gi::kPointZU, 4, 8, 1044.461524227, 2042.990381057},  // p = 1.5, q = 6
    {90, gi::kPointZC, 3, 3, 995, 2005},         // i runs towards -X
    {90, gi::kPointZV, 6, 4, 960, 2015},         // p = 4, q = 1.5
};

TEST_F(GeometryTest, PointsOfEachKindAtThreeOrientations) {
  for (const PointCase& c : kPoints) {
    gc::domain_2d().set_grid(1000, 2000, c.degrees, 10, 5, 6);
    double x = 0, y = 0;
    switch (c.kind) {
      case gi::kPointZC: x = gi::cell_centre_x(c.i, c.j), y = gi::cell_centre_y(c.i, c.j); break;
      case gi::kPointZU: x = gi::uface_x(c.i, c.j), y = gi::uface_y(c.i, c.j); break;
      case gi::kPointZV: x = gi::vface_x(c.i, c.j), y = gi::vface_y(c.i, c.j); break;
      default: x = gi::cell_corner_x(c.i, c.j), y = gi::cell_corner_y(c.i, c.j); break;
    }
    EXPECT_NEAR(x, c.x, 1e-6) << c.degrees << " kind " << c.kind << " (" << c.i << "," << c.j << ")";
    EXPECT_NEAR(y, c.y, 1e-6) << c.degrees << " kind " << c.kind << " (" << c.i << "," << c.j << ")";
  }
}

TEST_F(GeometryTest, DomainRecordGivesTheSameBitsAndTheRoundedRightAngle) {
  gc::domain_2d().set_grid(293150.25, 6178020.75, 30, 2.5, 5, 6);
  const gc::Domain2D& d = gc::domain_2d();
  for (int i = 1; i <= d.nx; ++i)
    for (int j = 1; j <= d.ny; ++j) {
      double x, y;
      d.cell_centre(i, j, x, y);
      EXPECT_EQ(x, gi::cell_centre_x(i, j));
      EXPECT_EQ(y, gi::cell_centre_y(i, j));
      d.corner_point(i, j, x, y);
      EXPECT_EQ(x, gi::cell_corner_x(i, j));
      EXPECT_EQ(y, gi::cell_corner_y(i, j));
    }
  // 90 degrees turned with pi to eleven decimals: cos is a small negative, not 0 or 6e-17.
  gc::domain_2d().set_grid(0, 0, 90, 10, 5, 6);
  EXPECT_LT(gc::domain_2d().a, -1e-12);
  EXPECT_GT(gc::domain_2d().a, -1e-11);
}

TEST_F(GeometryTest, LabelsPadToTheDigitsOfEachCount) {
  struct Case {
    int rows, cols, i, j;
    const char* padded;
    const char* plain;
  };
  const Case cases[] = {
      {250, 1200, 3, 3, "[001;0001]", "[1;1]"},
      {250, 1200, 252, 1202, "[250;1200]", "[250;1200]"},
      {250, 1200, 2, 1, "[000;-1]", "[0;-1]"},  // ghost cells; a negative number gets no zeros
      {9, 10, 3, 3, "[1;01]", "[1;1]"},
      {9, 10, 11, 12, "[9;10]", "[9;10]"},
  };
  for (const Case& c : cases) {
    gc::domain_2d().set_grid(0, 0, 0, 1, c.rows, c.cols);
    EXPECT_EQ(gi::cell_ij_text(c.i, c.j), c.padded);
    EXPECT_EQ(gi::cell_ij_text_plain(c.i, c.j), c.plain);
  }
}

}  // namespace
}  // namespace kivran::testing
