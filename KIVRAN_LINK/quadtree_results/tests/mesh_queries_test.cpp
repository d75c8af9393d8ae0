// Element lookups and line and region queries on small meshes built by the real library.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "elevation/quadtree_line_walk.h"
#include "kivran/export.h"
#include "map_output/quadtree_sampling.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/mesh_services.h"
#include "qt_test_mesh.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
using cell_selection::QtLevel;
namespace qr = quadtree_results;

using QtQueries = QtMeshTest;

TEST_F(QtQueries, LookupsByPositionOnANonSquareLevel) {
  two_levels();
  const auto& q = qt_model();
  ASSERT_EQ(q.cells.size(), 20u + 16u);
  struct Case {
    int i, j, level, kind;
    bool found;
    int number;  // -1 outside, 0 empty inside, 1 any element
  };
  const std::vector<Case> cases = {
      {0, 1, 1, 2, false, -1},  {-1, 1, 1, 2, false, -1}, {1, 0, 1, 1, false, -1}, {0, 1, 9, 2, false, -1},
      {5, 1, 1, 2, false, -1},  {1, 7, 1, 2, false, -1},  {2, 3, 1, 2, false, 0},  {1, 6, 1, 2, true, 1},
      {4, 1, 1, 2, true, 1},    {2, 6, 2, 2, false, 0},   {3, 5, 2, 2, true, 1},   {3, 6, 1, 4, true, 1},
  };
  for (const Case& c : cases) {
    int number = 7;
    EXPECT_EQ(qr::get_mesh_num(c.i, c.j, c.level, c.kind, number), c.found) << c.i << "," << c.j;
    if (c.number <= 0) EXPECT_EQ(number, c.number) << c.i << "," << c.j;
    if (c.found) {
      const std::array<int, 3> at = c.kind == 2 ? std::array<int, 3>{q.cell(number).level, q.cell(number).i, q.cell(number).j}
                                                : std::array<int, 3>{core::at1(q.v_faces, number).level,
                                                                     core::at1(q.v_faces, number).i,
                                                                     core::at1(q.v_faces, number).j};
      EXPECT_EQ(at, (std::array<int, 3>{c.level, c.i, c.j})) << c.i << "," << c.j;
    }
  }
  // The corner at the origin is reached by the corner lookup only.
  int number = 0;
  EXPECT_TRUE(qr::get_corner_mesh_num(0, 0, 1, number));
  EXPECT_EQ(core::at1(q.corners, number).i, 0);
  EXPECT_FALSE(qr::get_corner_mesh_num(-1, 0, 1, number));
  EXPECT_EQ(number, -1);
}

// Map output reads the mesh through the installed lookup, row first: on a level of 2 rows by
// 3 columns whose cell (1, 3) is inactive and whose only wet cell is (2, 1), the window's mask
// and face flags land on those places; a swapped row and column would look up (1, 2) for
// (2, 1) and find nothing at all for the third column.
TEST_F(QtQueries, MapOutputLooksUpRowsAndColumnsInTheirOrder) {
  add_level(2, 3, 0, 0, 10, {{1, 3}});
  quadtree_setup::generate_quadtree_mesh(0);
  int wet_cell = 0;
  ASSERT_TRUE(qr::get_mesh_num(2, 1, 1, 2, wet_cell));
  std::vector<logical4> wet(qt_model().cells.size(), 0);
  wet[static_cast<std::size_t>(wet_cell - 1)] = kTrue4;
  map_output::QuadtreeServices& s = map_output::quadtree_services();
  const map_output::QuadtreeServices saved = s;
  s.get_mesh_num = &qr::map_mesh_num;
  s.shares_corner = &qr::map_shares_corner;
  s.output_activity = [](std::int32_t, bool, bool, double, double, std::int32_t, bool, std::span<std::uint8_t>) {
    return std::int32_t{5};
  };
  s.fill_results = [](bool, std::int32_t, std::int32_t, std::vector<float>&, std::vector<float>&, std::vector<float>&,
                      std::vector<float>&) { return false; };
  s.face_flag = [](std::int32_t, std::int32_t) { return std::uint8_t{1}; };
  map_output::QuadtreeLevel lv;
  lv.dim_i = 6;  // two rows and three columns inside the border of two
  lv.dim_j = 7;
  lv.i_first = 3, lv.i_last = 4, lv.j_first = 3, lv.j_last = 5;
  lv.cell_wet = wet;
  std::vector<std::uint8_t> activity(qt_model().cells.size()), mask(6 * 7, 9);
  std::vector<float> value(6 * 7), second(6 * 7);
  lv.activity = activity;
  map_output::QuadtreeGrids out;
  out.mask = mask;
  out.value = value;
  out.second = second;
  map_output::sample_quadtree_output(2, lv, out);
  s = saved;
  auto at = [](int i, int j) { return static_cast<std::size_t>((j - 1) * 6 + (i - 1)); };
  const std::vector<std::array<int, 3>> cells = {{3, 3, 0}, {3, 4, 0}, {3, 5, 255}, {4, 3, 1}, {4, 4, 0}, {4, 5, 0}};
  for (const auto& [i, j, want] : cells) EXPECT_EQ(mask[at(i, j)], want) << i << "," << j;
  // Face positions (first index 2i - 5 for a row's centre, second 2j - 5 for a column's):
  // the u-face between (1, 1) and (1, 2), none east of (1, 2) where (1, 3) is missing, the
  // v-face between (1, 2) and (2, 2), none between the missing (1, 3) and (2, 3).
  const std::size_t n1 = 2 * 6 + 1;
  auto flag = [&](int a, int b) { return out.flags[static_cast<std::size_t>(b) * n1 + static_cast<std::size_t>(a)]; };
  EXPECT_EQ(flag(1, 2), 1);
  EXPECT_EQ(flag(1, 4), 255);
  EXPECT_EQ(flag(2, 3), 1);
  EXPECT_EQ(flag(2, 5), 255);
}

TEST_F(QtQueries, PointsFindTheirCellOnTheFinestLevel) {
  two_levels();
  const auto& q = qt_model();
  struct Case {
    double x, y;
    int level, i, j;  // level 0: none
  };
  const std::vector<Case> cases = {
      {1000 - 3, 2005, 1, 1, 1},      // 0.3 cells before the origin: still column 1
      {1000 - 11, 2005, 0, 0, 0},     // more than a cell before it
      {1059, 2039, 1, 4, 6},          // the far corner cell of the 4 x 6 level
      {1022, 2012, 2, 3, 5},          // inside the refined block: its 5 m cell
      {1030, 2020, 2, 5, 7},          // on a cell side: the cell of larger x and y
      {1000 + 61, 2005, 0, 0, 0},
  };
  for (const Case& c : cases) {
    int cell = -5;
    double size = -1;
    const bool found = qr::point_to_mesh_cell(c.x, c.y, 0, 0, &cell, &size);
    EXPECT_EQ(found, c.level > 0) << c.x << "," << c.y;
    if (!found) {
      EXPECT_EQ(cell, 0);
      EXPECT_EQ(size, -1);
      continue;
    }
    EXPECT_EQ(q.cell(cell).level, c.level);
    EXPECT_EQ(q.cell(cell).i, c.i) << c.x << "," << c.y;
    EXPECT_EQ(q.cell(cell).j, c.j) << c.x << "," << c.y;
    EXPECT_EQ(size, c.level == 1 ? 10 : 5);
  }
  EXPECT_TRUE(qr::point_to_mesh_cell(1022, 2012, 0, 0, nullptr, nullptr));
}

// A line along the middle of the first row, then up through the last column: each cell
// once, in the segment it is first met in, with its centre's place along that segment.
TEST_F(QtQueries, LineCellsAndTheirFractions) {
  add_level(2, 3, 0, 0, 10);
  quadtree_setup::generate_quadtree_mesh(0);
  const double x[3] = {0, 25, 25}, y[3] = {5, 5, 15};
  int count = 0;
  EXPECT_TRUE(qr::get_cell_line(3, x, y, 0, count, nullptr, nullptr));
  EXPECT_EQ(count, 4);
  std::vector<int> cells(10), segments(10, 9);
  ASSERT_TRUE(qr::get_cell_line(3, x, y, 10, count, cells.data(), segments.data()));
  for (std::size_t k = static_cast<std::size_t>(count); k < 10; ++k) EXPECT_EQ(cells[k], 0);
  std::vector<int> out(10);
  std::vector<double> f(10, 7);
  ASSERT_TRUE(qr::line_cell_fractions(3, x, y, 10, count, out.data(), f.data(), cells.data(), segments.data(), 1));
  ASSERT_EQ(count, 3);
  // Centres at x 5, 15 and 25 of a 25 m segment.
  std::vector<double> got(f.begin(), f.begin() + 3);
  std::sort(got.begin(), got.end());
  EXPECT_NEAR(got[0], 0.2, 1e-12);
  EXPECT_NEAR(got[1], 0.6, 1e-12);
  EXPECT_NEAR(got[2], 1.0, 1e-12);
  EXPECT_EQ(f[3], 0);
  EXPECT_EQ(out[3], 0);
  // The second segment ends on the centre of the cell above.
  ASSERT_TRUE(qr::line_cell_fractions(3, x, y, 10, count, out.data(), f.data(), cells.data(), segments.data(), 2));
  ASSERT_EQ(count, 1);
  EXPECT_EQ(qt_model().cell(out[0]).i, 2);
  EXPECT_NEAR(f[0], 1.0, 1e-12);
  // A one-point line finds nothing; more cells than room stops the run.
  EXPECT_FALSE(qr::get_cell_line(1, x, y, 10, count, cells.data(), segments.data()));
  const std::string text = fatal([&] { qr::get_cell_line(3, x, y, 2, count, cells.data(), segments.data()); });
  EXPECT_NE(text.find("Should not be here ortis_get_cell_line[nCell>mCell]"), std::string::npos) << text;
}

// Only the current level's cells come back from one segment, as rows and columns with the
// offsets added.
TEST_F(QtQueries, SegmentCellsOfTheCurrentLevel) {
  two_levels();
  qt_model().current_level = 2;
  std::vector<int> rows(50), cols(50);
  int count = 0;
  // Level 2's frame: along y = 12.5 (its row 3) from x 0 to 60.
  qr::get_cell_line_segments(0.5, 12.5, 59.5, 12.5, count, rows.data(), cols.data(), 50, 2, 2);
  ASSERT_EQ(count, 4);
  for (int k = 0; k < count; ++k) {
    EXPECT_EQ(rows[static_cast<std::size_t>(k)], 3 + 2);
    EXPECT_GE(cols[static_cast<std::size_t>(k)], 5 + 2);
    EXPECT_LE(cols[static_cast<std::size_t>(k)], 8 + 2);
  }
}

// The geometry reader's cell walk: one traversal of the whole part, then per segment the
// current level's cells in the reader's padded numbering (two border cells first).
TEST_F(QtQueries, GeometryReaderTakesEachSegmentsCellsOfItsLevel) {
  two_levels();
  elevation::QuadtreeMeshQueries* m = qr::mesh_queries();
  ASSERT_NE(m, nullptr);
  // Along level 1's row 3 through the 5 m block's row 5, then up level 1's column 6.
  const elevation::MeshLineCells line = m->line_cells({1005, 1055, 1055}, {2022.5, 2022.5, 2035});
  // The corner cell (3, 6) that holds the bend is listed once, under the segment that met it
  // first, as the library lists a cell that two segments meet without leaving it.
  ASSERT_EQ(line.cells.size(), 9u);
  struct Case {
    int level, segment;
    std::vector<std::array<int, 2>> cells;
  };
  const std::vector<Case> cases = {
      {2, 1, {{7, 7}, {7, 8}, {7, 9}, {7, 10}}},
      {2, 2, {}},
      {1, 1, {{5, 3}, {5, 4}, {5, 7}, {5, 8}}},
      {1, 2, {{6, 8}}},
  };
  for (const Case& c : cases) {
    qt_model().current_level = c.level;
    std::vector<int> rows, cols;
    const int n = m->segment_cells(line, c.segment, rows, cols);
    std::vector<std::array<int, 2>> got;
    for (int k = 0; k < n; ++k) got.push_back({rows[static_cast<std::size_t>(k)], cols[static_cast<std::size_t>(k)]});
    EXPECT_EQ(got, c.cells) << "level " << c.level << " segment " << c.segment;
  }
}

TEST_F(QtQueries, RegionElementsByTheirOwnPoints) {
  add_level(2, 3, 0, 0, 10);
  quadtree_setup::generate_quadtree_mesh(0);
  // A box round the middle of the east side of cell (1, 1) (x 10, y 5) and no cell centre.
  const double x[4] = {8, 12, 12, 8}, y[4] = {3, 3, 7, 7};
  struct Case {
    const char* kind;
    int count;
  };
  for (const Case& c : std::vector<Case>{{"U-FACE", 1}, {"U  ", 1}, {"V", 0}, {"H", 0}, {"C", 0}, {"u", 0}}) {
    std::vector<int> list(5, 9);
    int count = -1;
    EXPECT_EQ(qr::region_elements(c.kind, 4, x, y, 0, 0, 5, count, list.data()), c.count > 0) << c.kind;
    EXPECT_EQ(count, c.count) << c.kind;
    if (c.count == 1) {
      const auto& f = core::at1(qt_model().u_faces, list[0]);
      EXPECT_EQ(f.i, 1);
      EXPECT_EQ(f.j, 1);
    }
    EXPECT_EQ(list[static_cast<std::size_t>(c.count)], 0);
  }
  // The whole level: 6 cells, and the 6 corners off row and column 0 (those on them are
  // never listed); more than the room stops the run.
  const double bx[4] = {-1, 31, 31, -1}, by[4] = {-1, -1, 21, 21};
  int count = 0;
  EXPECT_TRUE(qr::region_elements("C", 4, bx, by, 0, 0, 0, count, nullptr));
  EXPECT_EQ(count, 6);
  EXPECT_TRUE(qr::region_elements("H", 4, bx, by, 0, 0, 0, count, nullptr));
  EXPECT_EQ(count, 6);
  std::vector<int> small(2);
  const std::string text = fatal([&] { qr::region_elements("C", 4, bx, by, 0, 0, 2, count, small.data()); });
  EXPECT_NE(text.find("Should not be here"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
