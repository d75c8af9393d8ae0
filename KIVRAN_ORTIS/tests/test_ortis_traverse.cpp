// The two traversals that map a polyline onto the mesh: the cells it passes through, and the
// chain of faces along mesh lines that follows it. Base grids have more columns than rows
// and the lines run off the diagonal, so a swapped column and row shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "mesh_fixture.h"
#include "ortis_list.h"

using namespace ortis_test;

namespace {

struct CellList {
  std::vector<int> cells, segments;  // from 1
};

CellList cell_traverse(std::vector<double> x, std::vector<double> y) {
  auto n = static_cast<std::uint32_t>(x.size());
  std::int32_t count = -1;
  ortisMesh_calcCellTraverse(&n, x.data(), y.data(), &count);
  CellList out;
  out.cells.resize(static_cast<std::size_t>(std::max(count, 0)));
  out.segments.resize(out.cells.size());
  ortisMesh_pullCellList(out.cells.data(), out.segments.data());
  return out;
}

// Base 6 x 3 of 1 m from the origin: cell (i, j) is number 3i + j + 1.
Mesh six_by_three() {
  EXPECT_EQ(add(layer(0, 0, 1, 6, 3)), 0);
  return calculate();
}
int cell_number(int i, int j) { return 3 * i + j + 1; }

struct CellCase {
  std::string name;
  std::vector<double> x, y;
  std::vector<std::pair<int, int>> cells;  // (i, j)
  std::vector<int> segments;
};

class CellTraverse : public ::testing::TestWithParam<CellCase> {};

}  // namespace

TEST_P(CellTraverse, ListsTheCellsAlongTheLine) {
  const CellCase& c = GetParam();
  six_by_three();
  const CellList got = cell_traverse(c.x, c.y);
  std::vector<int> want;
  for (const auto& [i, j] : c.cells) want.push_back(cell_number(i, j));
  EXPECT_EQ(got.cells, want);
  EXPECT_EQ(got.segments, c.segments);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, CellTraverse,
    ::testing::Values(
        // Along the middle row through the centres: each cell once, in order.
        CellCase{"row_through_centres", {0.5, 5.5}, {1.5, 1.5},
                 {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}, {1, 1, 1, 1, 1, 1}},
        // Two segments meeting inside a cell: listed once, under the first.
        CellCase{"bend_inside_a_cell", {0.5, 2.5, 2.6}, {1.5, 1.5, 0.2},
                 {{0, 1}, {1, 1}, {2, 1}, {2, 0}}, {1, 1, 1, 2}},
        // Along a row side and a column side: the cells above and to the right.
        CellCase{"along_a_row_side", {0.5, 4.5}, {1.0, 1.0}, {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}}, {1, 1, 1, 1, 1}},
        CellCase{"along_a_column_side", {2.0, 2.0}, {0.5, 2.5}, {{2, 0}, {2, 1}, {2, 2}}, {1, 1, 1}},
        // A stray far vertex: the samples off the mesh are skipped, without wrapping or
        // stalling, and the next segment goes on.
        // Back from the far vertex the line runs along y = 2.5 (to within 1e-30): a gap cell
        // joins the rows.
        CellCase{"far_vertex", {3.5, 1e30, 4.5}, {0.5, 0.5, 2.5},
                 {{3, 0}, {4, 0}, {5, 0}, {5, 1}, {5, 2}, {4, 2}}, {1, 1, 1, 2, 2, 2}},
        CellCase{"distant_vertex", {0.5, 1e9}, {2.5, 2.5}, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}},
                 {1, 1, 1, 1, 1, 1}},
        // A vertex that is no number spoils its segments only.
        CellCase{"vertex_not_a_number", {0.5, NAN, 0.5, 1.5}, {0.5, 0.5, 2.5, 2.5}, {{0, 2}, {1, 2}}, {3, 3}},
        CellCase{"one_point", {0.5}, {0.5}, {}, {}},
        CellCase{"zero_length", {0.5, 0.5}, {0.5, 0.5}, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(CellTraverseGaps, CellNearestTheMiddleIsInsertedBetweenCellsThatDoNotTouch) {
  // Base 3 x 1 with the middle cell left out: the line crosses the hole, and the cell nearest
  // the middle of the two centres (the first of two equally near) goes between them.
  ASSERT_EQ(add(layer(0, 0, 1, 3, 1, [](int i, int) { return i != 1; })), 0);
  ASSERT_EQ(calculate().nc, 2);
  const CellList got = cell_traverse({0.5, 2.5}, {0.5, 0.5});
  EXPECT_EQ(got.cells, std::vector<int>({1, 1, 2}));
  EXPECT_EQ(got.segments, std::vector<int>({1, 1, 1}));
}

TEST(CellTraverseGaps, FarVertexFallsOutsideAFineMesh) {
  // Samples half a fine cell apart out to the far vertex would be 4e9 of them: only those
  // within reach of the mesh are taken.
  ASSERT_EQ(add(layer(0, 0, 512, 1, 1)), 0);
  ASSERT_EQ(add(layer(0, 0, 256, 2, 2)), 0);
  const CellList got = cell_traverse({100, 5e11}, {100, 300});
  ASSERT_EQ(got.cells.size(), 0u);  // no mesh yet: traversals read a calculated mesh only
  ASSERT_EQ(calculate().nc, 4);
  const CellList again = cell_traverse({100, 5e11}, {100, 100});
  EXPECT_EQ(again.cells, std::vector<int>({1, 3}));
}

// Base 4 x 2 of 2 m with its middle 2 x 2 cells refined to 1 m (x 2 to 6): lines from coarse
// into fine cells and out again, each way, and one that steps from a fine cell to the one
// diagonally below it. A cell is listed where the line crosses the cross of links from its
// centre to its sides, so the fine cell (4.5, 2.5), whose corner the slanting line only clips,
// is not.
TEST(CellTraverseLevels, FromCoarseCellsThroughFinerOnesAndBackEachWay) {
  ASSERT_EQ(add(layer(0, 0, 2, 4, 2)), 0);
  ASSERT_EQ(add(layer(2, 0, 1, 4, 4)), 0);
  const Mesh m = calculate();
  ASSERT_EQ(m.nc, 4 + 16);
  struct Case {
    std::vector<double> x, y;
    std::vector<std::pair<double, double>> centres;
  };
  const std::vector<Case> cases = {
      {{0.5, 7.5}, {1.3, 1.3}, {{1, 1}, {2.5, 1.5}, {3.5, 1.5}, {4.5, 1.5}, {5.5, 1.5}, {7, 1}}},
      {{0.7, 7.3}, {3.3, 0.9}, {{1, 3}, {2.5, 2.5}, {3.5, 2.5}, {4.5, 1.5}, {5.5, 1.5}, {7, 1}}},
  };
  for (const Case& c : cases) {
    for (const bool reversed : {false, true}) {
      std::vector<double> x = c.x, y = c.y;
      std::vector<int> want;
      for (const auto& [cx, cy] : c.centres) want.push_back(at(m.cx, m.cy, cx, cy) + 1);
      if (reversed) {
        std::reverse(x.begin(), x.end());
        std::reverse(y.begin(), y.end());
        std::reverse(want.begin(), want.end());
      }
      EXPECT_EQ(cell_traverse(x, y).cells, want) << c.x[0] << "," << c.y[0] << (reversed ? " reversed" : "");
    }
  }
}

namespace {
void* no_memory(std::size_t) { return nullptr; }
}  // namespace

TEST(CellTraverseMemory, ExhaustedMemoryGivesNoElementsAndAQueuedError) {
  ASSERT_EQ(add(layer(0, 0, 1, 20, 2)), 0);
  ASSERT_EQ(calculate().nc, 40);
  // The 20 cells of a row and the 20 faces along y = 1 need the result lists to grow.
  kivran::ortis::list_allocator() = &no_memory;
  std::vector<double> x = {0.5, 19.5}, y = {0.5, 0.5};
  std::uint32_t n = 2;
  std::int32_t count = -1;
  ortisMesh_calcCellTraverse(&n, x.data(), y.data(), &count);
  EXPECT_EQ(count, 0);
  QueuedError e = error_at(0);
  EXPECT_EQ(e.code, 3200);
  EXPECT_EQ(e.text, "CPU memory allocation failed in TList::pushBack()");
  std::int32_t nfaces = -1, np = 2;
  std::vector<double> lx = {0, 20}, ly = {1, 1};
  ortisMesh_calcLineTraverse(&np, lx.data(), ly.data(), &nfaces);
  EXPECT_EQ(nfaces, 0);
  EXPECT_EQ(error_at(0).code, 3200);
  kivran::ortis::list_allocator() = &std::malloc;
  // With memory again both work.
  EXPECT_EQ(cell_traverse(x, y).cells.size(), 20u);
  ortisMesh_calcLineTraverse(&np, lx.data(), ly.data(), &nfaces);
  EXPECT_EQ(nfaces, 20);
}

namespace {

struct FaceList {
  std::vector<int> faces, signs;
};

FaceList line_traverse(std::vector<double> x, std::vector<double> y) {
  auto n = static_cast<std::int32_t>(x.size());
  std::int32_t count = -1;
  ortisMesh_calcLineTraverse(&n, x.data(), y.data(), &count);
  FaceList out;
  out.faces.resize(static_cast<std::size_t>(std::max(count, 0)));
  out.signs.resize(out.faces.size());
  ortisMesh_pullFaceLists(out.faces.data(), out.signs.data());
  return out;
}

struct LineCase {
  std::string name;
  std::vector<double> x, y;
  std::vector<std::pair<double, double>> faces;  // midpoints of the faces walked
  std::vector<int> signs;
};

class LineTraverse : public ::testing::TestWithParam<LineCase> {};

}  // namespace

TEST_P(LineTraverse, WalksTheFacesAlongTheLine) {
  const LineCase& c = GetParam();
  // Base 4 x 2 of 1 m.
  ASSERT_EQ(add(layer(0, 0, 1, 4, 2)), 0);
  const Mesh m = calculate();
  const FaceList got = line_traverse(c.x, c.y);
  ASSERT_EQ(got.faces.size(), c.faces.size());
  EXPECT_EQ(got.signs, c.signs);
  for (std::size_t k = 0; k < got.faces.size(); ++k) {
    const int f = got.faces[k] - 1;
    const bool u = got.signs[k] == 1 || got.signs[k] == -1;
    EXPECT_EQ(u ? m.ux[f] : m.vx[f], c.faces[k].first) << k;
    EXPECT_EQ(u ? m.uy[f] : m.vy[f], c.faces[k].second) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineTraverse,
    ::testing::Values(
        // Along the interior line y = 1: three v-faces walked east, then back west.
        LineCase{"east", {0, 3}, {1, 1}, {{0.5, 1}, {1.5, 1}, {2.5, 1}}, {-2, -2, -2}},
        LineCase{"west", {3, 0}, {1, 1}, {{2.5, 1}, {1.5, 1}, {0.5, 1}}, {2, 2, 2}},
        // Up and down the interior line x = 3.
        LineCase{"up", {3, 3}, {0, 2}, {{3, 0.5}, {3, 1.5}}, {1, 1}},
        LineCase{"down", {3, 3}, {2, 0}, {{3, 1.5}, {3, 0.5}}, {-1, -1}},
        // An L along mesh lines, the vertex snapped to the nearest corner.
        LineCase{"corner_turn", {1, 2.9, 2.9}, {1, 1.1, 0}, {{1.5, 1}, {2.5, 1}, {3, 0.5}}, {-2, -2, -1}},
        // Both ends snapped to one corner, and a single point: no faces.
        LineCase{"same_corner", {1.1, 0.9}, {0.9, 1.05}, {}, {}},
        LineCase{"one_point", {2}, {1}, {}, {}}),
    [](const auto& info) { return info.param.name; });
