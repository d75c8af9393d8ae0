// The grid's cell picker: which row and column a world point falls in on a rotated grid of
// 3 rows by 5 columns whose rows (10 m) and columns (20 m) differ in size.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "boundary_database/bc_cell_picker.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;

// A world point at (u along the columns, v along the rows) from the grid's origin corner.
void world(const bd::SizingGrid& g, double u, double v, double& x, double& y) {
  x = g.x0 + u * std::cos(g.angle) - v * std::sin(g.angle);
  y = g.y0 + u * std::sin(g.angle) + v * std::cos(g.angle);
}

TEST(GridCellPicker, PointsFallInTheirRowAndColumn) {
  // 3 rows, 5 columns, origin (500, 700), turned 30 degrees, rows 10 m, columns 20 m.
  const bd::SizingGrid g{3, 5, 500, 700, std::atan(1.0) / 1.5, 10, 20};
  bd::GridCellPicker picker(g);
  struct Case {
    double u, v;
    bool inside;
    int i, j;
  };
  const Case cases[] = {
      {45, 5, true, 1, 3},     // third column, first row
      {5, 25, true, 3, 1},     // first column, last row
      {95, 15, true, 2, 5},    // last column, middle row
      {-1, 5, false, 1, 0},    // just before the first column: outside, never column 1
      {45, -0.5, false, 0, 3}, // just before the first row
      {101, 5, false, 1, 6},   // past the last column
      {45, 31, false, 4, 3},   // past the last row
  };
  for (const Case& c : cases) {
    double x = 0, y = 0;
    world(g, c.u, c.v, x, y);
    bd::BcCell cell;
    EXPECT_EQ(picker.point_cell(x, y, cell), c.inside) << c.u << "," << c.v;
    EXPECT_EQ(cell.i, c.i) << c.u << "," << c.v;
    EXPECT_EQ(cell.j, c.j) << c.u << "," << c.v;
  }
}

}  // namespace
}  // namespace kivran::testing
