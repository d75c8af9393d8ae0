// Level grids, the cell selection by polygons, the levels made from nesting polygons and the
// buffering between them.

#include <gtest/gtest.h>

#include <random>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;
namespace qs = kivran::quadtree_setup;

cs::QtNestPolygon polygon(int level, std::vector<std::pair<double, double>> pts) {
  cs::QtNestPolygon p;
  p.level = level;
  for (auto [x, y] : pts) {
    p.wx.push_back(x);
    p.wy.push_back(y);
  }
  p.x = p.wx;
  p.y = p.wy;
  p.part_ends = {static_cast<int>(pts.size())};
  p.n_parts = 1;
  return p;
}

cs::QtLevel grid(int n, int m, double h, double x0 = 0, double y0 = 0) {
  cs::QtLevel l;
  l.n = n;
  l.m = m;
  l.cell_size = h;
  l.r = h;
  l.x0 = x0;
  l.y0 = y0;
  return l;
}

std::vector<std::pair<int, int>> selected(const cs::QtLevel& l, const std::vector<std::uint8_t>& sel) {
  std::vector<std::pair<int, int>> out;
  for (int i = 1; i <= l.n; ++i)
    for (int j = 1; j <= l.m; ++j)
      if (sel[l.cell_index(i, j)] == 1) out.emplace_back(i, j);
  return out;
}

class QtSelection : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    cs::qt_model().reset();
  }
  void TearDown() override {
    cs::qt_model().reset();
    GisTest::TearDown();
  }
};

TEST_F(QtSelection, LevelGridsAreRowAlongYThenColumnAlongX) {
  // A grid of 3 rows by 5 columns: (2, 4) is the second row up, the fourth column across.
  cs::QtLevel l = grid(3, 5, 10);
  EXPECT_EQ(l.cell_index(2, 4), 1u + 3u * 3u);
  EXPECT_EQ(l.cell_index(3, 1), 2u);
  EXPECT_TRUE(l.has_cell(3, 5));
  EXPECT_FALSE(l.has_cell(5, 3));
  l.cell_map.assign(15, 0);
  l.cell_map[l.cell_index(2, 4)] = 7;
  EXPECT_EQ(l.mesh_cell(2, 4), 7);
  EXPECT_EQ(l.mesh_cell(4, 2), 0);
  // The cell under a point: x 35 is column 4, y 12 row 2.
  cs::qt_model().levels = {l};
  int i = 0, j = 0;
  ASSERT_TRUE(qs::cell_at(1, 35, 12, 1, i, j));
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(2, 4));
  // On a grid line the point belongs to the cell above and to the right.
  ASSERT_TRUE(qs::cell_at(1, 30, 10, 1, i, j));
  EXPECT_EQ(std::make_pair(i, j), std::make_pair(2, 4));
  EXPECT_FALSE(qs::cell_at(1, 35, 31, 1, i, j));
}

TEST_F(QtSelection, CentresOnEdgesFollowTheEdgeRule) {
  // Cell centres of a 10 m grid lie at 5, 15, 25 ...: the rectangle's sides pass through
  // the centres of column 2 and 4 and of rows 2 and 4.
  const cs::QtLevel l = grid(5, 6, 10);
  std::vector<std::uint8_t> sel(30, 0);
  qs::FillRange r;
  const int k =
      qs::select_polygon_cells(polygon(2, {{15, 15}, {35, 15}, {35, 35}, {15, 35}, {15, 15}}), l, sel, r);
  // Columns 2 to 4 (vertical sides selected), rows 3 and 4 (the lower side's row not, the
  // upper side's row yes).
  std::vector<std::pair<int, int>> want;
  for (int i = 3; i <= 4; ++i)
    for (int j = 2; j <= 4; ++j) want.emplace_back(i, j);
  EXPECT_EQ(selected(l, sel), want);
  EXPECT_EQ(k, 6);
  // A sloping side through the centres (5, 5), (15, 15), (25, 25): each is selected.
  std::fill(sel.begin(), sel.end(), 0);
  qs::select_polygon_cells(polygon(2, {{0, 0}, {60, 0}, {60, 0.01}, {30, 30.01}, {0, 0}}), l, sel, r);
  for (int d = 1; d <= 3; ++d) EXPECT_EQ(sel[l.cell_index(d, d)], 1) << d;
  EXPECT_EQ(sel[l.cell_index(2, 1)], 0);
}

}  // namespace
}  // namespace kivran::testing
