// Traversal of segments across the grid, step counts and polyline extents.

#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

using Cells = std::vector<std::pair<int, int>>;
using testing::run_fatal;

enum class Method { kGridline, kGridline5, kCells };

struct Traversal {
  CellList out;
  Cells cells;
};

Traversal traverse(Method m, double x1, double y1, double x2, double y2, double dx = 1, double dy = 1,
                   bool start_only = false, int roff = 0, int coff = 0, int capacity = 200) {
  std::vector<int> rows(capacity + 1, -99), cols(capacity + 1, -99);
  Traversal t;
  switch (m) {
    case Method::kGridline:
      t.out = gridline(real(x1), real(y1), real(x2), real(y2), start_only, real(dx), real(dy), rows.data(),
                       cols.data(), capacity, roff, coff);
      break;
    case Method::kGridline5:
      t.out = gridline_5(real(x1), real(y1), real(x2), real(y2), start_only, real(dx), real(dy), rows.data(),
                         cols.data(), capacity, roff, coff);
      break;
    case Method::kCells:
      t.out = gridline_cells(real(x1), real(y1), real(x2), real(y2), real(dx), real(dy), rows.data(),
                             cols.data(), capacity);
      break;
  }
  for (int k = 0; k < t.out.count; ++k) t.cells.emplace_back(rows[k], cols[k]);
  return t;
}

struct TraversalCase {
  const char* name;
  Method method;
  double x1, y1, x2, y2;
  Cells expected;
};

class GeomGridline : public ::testing::TestWithParam<TraversalCase> {};

TEST_P(GeomGridline, ListsTheExpectedCells) {
  const auto& c = GetParam();
  const Traversal t = traverse(c.method, c.x1, c.y1, c.x2, c.y2);
  EXPECT_EQ(t.cells, c.expected);
  if (!c.expected.empty()) {
    EXPECT_EQ(t.out.first_row, c.expected.front().first);
    EXPECT_EQ(t.out.first_col, c.expected.front().second);
    EXPECT_EQ(t.out.last_row, c.expected.back().first);
    EXPECT_EQ(t.out.last_col, c.expected.back().second);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GeomGridline,
    ::testing::Values(
        // Along a row centre line: the start cell is missed by the crossing rule...
        TraversalCase{"on_row_centre", Method::kGridline, 0.5, 0.5, 3.5, 0.5, {{1, 2}, {1, 3}, {1, 4}}},
        // ...and found by the direct test of the fifth member.
        TraversalCase{
            "on_row_centre_5", Method::kGridline5, 0.5, 0.5, 3.5, 0.5, {{1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        TraversalCase{"shallow", Method::kGridline, 0.2, 0.2, 2.8, 0.9, {{1, 1}, {1, 2}, {1, 3}}},
        TraversalCase{"shallow_5", Method::kGridline5, 0.2, 0.2, 2.8, 0.9, {{1, 1}, {1, 2}, {1, 3}}},
        TraversalCase{"steep_down", Method::kGridline, 1.2, 3.9, 1.9, 0.1, {{4, 2}, {3, 2}, {2, 2}, {1, 2}}},
        TraversalCase{"inside_one_cell", Method::kGridline, 0.7, 0.7, 0.8, 0.9, {}},
        TraversalCase{"inside_one_cell_5", Method::kGridline5, 0.7, 0.7, 0.8, 0.9, {}},
        // On a row centre line the row itself is skipped; the columns lead.
        TraversalCase{
            "cells_on_row_centre", Method::kCells, 0.2, 1.5, 3.7, 1.5, {{2, 1}, {2, 2}, {2, 3}, {2, 4}}},
        TraversalCase{"cells_steep", Method::kCells, 1.2, 0.2, 1.8, 3.1, {{1, 2}, {2, 2}, {3, 2}}},
        TraversalCase{"cells_inside_one_cell", Method::kCells, 0.7, 0.7, 0.8, 0.9, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Cells twice as wide as they are tall, segments off the diagonal. The fifth member keeps
// one cell per row of a steep segment and one per column of a shallow one, where the
// segment meets that centre line; a cell the segment only cuts across a corner between
// two such crossings is not listed: (3,1) of the steep segment, which enters it at
// y = 2.0 and leaves at y = 2.03, and (2,2) and (2,4) of the shallow one.
TEST(GeomGridline, FifthMemberOnCellsWiderThanTall) {
  const Traversal steep = traverse(Method::kGridline5, 1.3, 0.4, 3.1, 4.6, 2, 1);
  EXPECT_EQ(steep.cells, (Cells{{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}}));
  const Traversal shallow = traverse(Method::kGridline5, 0.6, 0.3, 9.4, 2.8, 2, 1);
  EXPECT_EQ(shallow.cells, (Cells{{1, 1}, {1, 2}, {2, 3}, {3, 4}, {3, 5}}));
  // Rows and columns keep their roles under offsets of their own.
  const Traversal moved = traverse(Method::kGridline5, 1.3, 0.4, 3.1, 4.6, 2, 1, false, 10, 20);
  EXPECT_EQ(moved.cells, (Cells{{11, 21}, {12, 21}, {13, 22}, {14, 22}, {15, 22}}));
  EXPECT_EQ(moved.out.first_row, 11);
  EXPECT_EQ(moved.out.first_col, 21);
  EXPECT_EQ(moved.out.last_row, 15);
  EXPECT_EQ(moved.out.last_col, 22);
}

TEST(GeomGridline, StartOnlyShortSegmentsAndOffsets) {
  for (Method m : {Method::kGridline, Method::kGridline5}) {
    // Start only: the start cell, counted, without offsets.
    Traversal t = traverse(m, 2.5, 1.5, 7.5, 4.5, 1, 1, true, 5, 5);
    EXPECT_EQ(t.out.count, 1);
    EXPECT_EQ(t.out.first_row, 2);
    EXPECT_EQ(t.out.first_col, 3);
    EXPECT_EQ(t.out.last_row, 5);
    EXPECT_EQ(t.out.last_col, 8);
    // A segment shorter than 1e-4 both ways lists nothing.
    t = traverse(m, 2.5, 1.5, 2.50005, 1.50005);
    EXPECT_EQ(t.out.count, 0);
    // Offsets move every cell and the first and last outputs.
    t = traverse(m, 0.2, 0.2, 2.8, 0.9, 1, 1, false, 2, 3);
    EXPECT_EQ(t.cells, (Cells{{3, 4}, {3, 5}, {3, 6}}));
    EXPECT_EQ(t.out.first_row, 3);
    EXPECT_EQ(t.out.last_col, 6);
  }
  const Traversal t = traverse(Method::kCells, 2.5, 1.5, 2.50005, 1.50005);
  EXPECT_EQ(t.cells, (Cells{{2, 3}}));
}

TEST(GeomGridline, ExceedingTheCapacityEndsTheRun) {
  for (Method m : {Method::kGridline, Method::kGridline5, Method::kCells}) {
    const auto res = run_fatal([&] { traverse(m, 0.2, 0.2, 9.8, 0.3, 1, 1, false, 0, 0, 2); });
    EXPECT_TRUE(res.ended);
    EXPECT_NE(res.console.find("SORRY - Exceeded limit of        2 HX cells per HX polyline "
                               "segment.  Contact " +
                               std::string(core::kSupportContact) + "."),
              std::string::npos)
        << res.console;
  }
}

// Dense sampling: every listed cell is one the segment passes through, cells come in
// order along the segment, and each centre line that the segment crosses in its main
// direction (start excluded, end included) has its cell in the list.
TEST(GeomGridlineProperty, TraversalsAgreeWithDenseSampling) {
  std::mt19937 rng(17);
  std::uniform_real_distribution<double> pos(0.05, 19.95);
  const double eps = sizeof(real) == 8 ? 1e-9 : 1e-4;
  for (int trial = 0; trial < 400; ++trial) {
    const double dx = trial % 2 ? 1.0 : 1.5, dy = trial % 3 ? 1.0 : 0.8;
    const double x1 = pos(rng), y1 = pos(rng);
    const double x2 = trial % 5 == 0 ? x1 : pos(rng), y2 = trial % 7 == 0 ? y1 : pos(rng);
    const double xs1 = double(real(x1)), ys1 = double(real(y1));
    const double xs2 = double(real(x2)), ys2 = double(real(y2));
    // Cells touched, from dense samples nudged both ways across cell boundaries.
    std::set<std::pair<int, int>> touched;
    const int n = 20000;
    for (int s = 0; s <= n; ++s) {
      const double t = double(s) / n;
      const double px = xs1 + t * (xs2 - xs1), py = ys1 + t * (ys2 - ys1);
      for (double ex : {-eps, 0.0, eps})
        for (double ey : {-eps, 0.0, eps}) touched.emplace(int((py + ey) / dy) + 1, int((px + ex) / dx) + 1);
    }
    const bool steep = std::fabs(ys2 - ys1) > std::fabs(xs2 - xs1);
    for (Method m : {Method::kGridline, Method::kGridline5, Method::kCells}) {
      const Traversal tr = traverse(m, x1, y1, x2, y2, dx, dy, false, 0, 0, 200);
      for (const auto& c : tr.cells)
        EXPECT_TRUE(touched.count(c))
            << "trial " << trial << " method " << int(m) << " cell " << c.first << "," << c.second;
      // Order: rows (columns) never turn back along the segment. The first and last steps
      // of the first two members may fall back to a centre line across the other direction,
      // which the segment can meet anywhere along its length.
      const std::size_t skip = m == Method::kCells ? 0 : 1;
      for (std::size_t k = 1 + skip; k + skip < tr.cells.size(); ++k) {
        const int dr = tr.cells[k].first - tr.cells[k - 1].first;
        const int dc = tr.cells[k].second - tr.cells[k - 1].second;
        EXPECT_GE(dr * (ys2 >= ys1 ? 1 : -1), 0) << "trial " << trial << " method " << int(m);
        EXPECT_GE(dc * (xs2 >= xs1 ? 1 : -1), 0) << "trial " << trial << " method " << int(m);
      }
      if (m == Method::kCells) continue;
      // Every main-direction centre line crossed in (0, 1] has its cell listed.
      std::set<int> listed;
      for (const auto& c : tr.cells) listed.insert(steep ? c.first : c.second);
      const double a = steep ? ys1 : xs1, b = steep ? ys2 : xs2, d = steep ? dy : dx;
      for (int line = 1; line <= 40; ++line) {
        const double t = ((line - 0.5) * d - a) / (b - a);
        if (t > 1e-6 && t <= 1 - 1e-6) {
          EXPECT_TRUE(listed.count(line)) << "trial " << trial << " line " << line;
        }
      }
    }
  }
}

TEST(GeomGridlineSteps, StepCounts) {
  int a1 = 0, b1 = 5, a2 = 3, b2 = 9, k = 0;
  real da = -1, db = -1;
  cell_line_steps(a1, b1, a2, b2, k, da, db);
  EXPECT_EQ(a1, 3);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(da, 0);
  EXPECT_EQ(db, 1);
  a1 = b1 = a2 = b2 = 2;
  cell_line_steps(a1, b1, a2, b2, k, da, db);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(da, 0);
  EXPECT_EQ(db, 0);
  a1 = 6, b1 = 1, a2 = 2, b2 = 3;
  cell_line_steps(a1, b1, a2, b2, k, da, db);
  EXPECT_EQ(k, 5);
  EXPECT_EQ(da, -1);
  EXPECT_EQ(db, real(0.5));

  real s1, s2;
  cell_line_steps_scaled(1, 1, 4, 3, k, s1, s2, 10, 20);
  EXPECT_EQ(k, 4);
  EXPECT_NEAR(s1, 20.0 / 3, 1e-5);  // the second length goes first
  EXPECT_NEAR(s2, 10.0 / 3, 1e-5);
  cell_line_steps_scaled_b(-1, 0, -1, 0, k, s1, s2, 10, 20);
  EXPECT_EQ(k, 1);
  EXPECT_EQ(s1, 0);
}

TEST(GeomGridlineSteps, PolylineExtentClampsToTheGrid) {
  const real x[3] = {-5, 3.5, 12}, y[3] = {-2, 7.2, 1};
  const CellExtent e = polyline_cell_extent(x, y, 3, 2, 3, 5);
  EXPECT_EQ(e.row_low, 0);
  EXPECT_EQ(e.col_low, 0);
  EXPECT_EQ(e.row_high, 3);
  EXPECT_EQ(e.col_high, 5);
  EXPECT_EQ(e.xmin, -5);
  EXPECT_EQ(e.ymax, real(7.2));
  const CellExtent one = polyline_cell_extent(x + 1, y + 1, 1, 2, 10, 10);
  EXPECT_EQ(one.row_low, 4);
  EXPECT_EQ(one.col_low, 2);
  EXPECT_EQ(one.row_high, 4);
  EXPECT_EQ(one.col_high, 2);
}

}  // namespace
}  // namespace kivran::gis
