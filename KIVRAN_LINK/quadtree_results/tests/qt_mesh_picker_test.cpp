// The mesh's cell picker for boundary objects, on one level of 2 rows by 3 columns of 10 m
// cells from (0, 0): a point's cell, a line's cells with the segment each was met in, and a
// region's cells taken from its first ring only.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_mesh_picker.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::testing {
namespace {

namespace bd = kivran::boundary_database;
using cell_selection::qt_model;

using MeshPicker = QtMeshTest;

// Row, column and segment of every cell the shape selects, in the order visited.
std::vector<std::array<int, 3>> picked(quadtree_results::MeshCellPicker& p, const bd::BcShape& s) {
  std::vector<std::array<int, 3>> out;
  p.pick(s, [&](const bd::BcCell& c, int segment) {
    out.push_back({qt_model().cell(c.i).i, qt_model().cell(c.i).j, segment});
    return true;
  });
  return out;
}

TEST_F(MeshPicker, PointsLinesAndRegionsSelectTheirCells) {
  add_level(2, 3, 0, 0, 10);
  quadtree_setup::generate_quadtree_mesh(0);
  quadtree_results::MeshCellPicker p;
  bd::BcCell c;
  ASSERT_TRUE(p.point_cell(25, 15, c));
  EXPECT_EQ(qt_model().cell(c.i).i, 2);
  EXPECT_EQ(qt_model().cell(c.i).j, 3);
  EXPECT_FALSE(p.point_cell(35, 5, c));
  EXPECT_EQ(c.i, 0);

  const std::vector<double> px{15}, py{5};
  bd::BcShape point;
  point.point = true;
  point.x = px;
  point.y = py;
  EXPECT_EQ(picked(p, point), (std::vector<std::array<int, 3>>{{1, 2, 1}}));

  // Along the first row, then up the last column.
  const std::vector<double> lx{0, 25, 25}, ly{5, 5, 15};
  bd::BcShape line;
  line.x = lx;
  line.y = ly;
  EXPECT_EQ(picked(p, line), (std::vector<std::array<int, 3>>{{1, 1, 1}, {1, 2, 1}, {1, 3, 1}, {2, 3, 2}}));
  EXPECT_EQ(p.count(line), 4);

  // The first ring holds the centres of the first row's two first cells; the second ring,
  // round the last cell of the second row, is not the region's outline.
  const std::vector<double> rx{0, 20, 20, 0, 0, 20, 30, 30, 20, 20}, ry{0, 0, 10, 10, 0, 10, 10, 20, 20, 10};
  bd::BcShape region;
  region.region = true;
  region.x = rx;
  region.y = ry;
  region.first_ring = 5;
  EXPECT_EQ(picked(p, region), (std::vector<std::array<int, 3>>{{1, 1, 1}, {1, 2, 2}}));
  // A ring that holds no cell's centre selects nothing.
  const std::vector<double> sx{1, 4, 4, 1, 1}, sy{1, 1, 4, 4, 1};
  region.x = sx;
  region.y = sy;
  region.first_ring = 0;
  EXPECT_EQ(p.count(region), 0);
}

}  // namespace
}  // namespace kivran::testing
