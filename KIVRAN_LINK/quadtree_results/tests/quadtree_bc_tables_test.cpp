// Wetted-area tables of quadtree flow boundaries on small hand-built cell sets: a flat
// boundary, a boundary of few cells with near-equal beds, one of many cells, the boundary
// factors and levels, and the boundaries that cannot be built.

#include <string>
#include <vector>

#include "control_passes/tests/passes_test_support.h"
#include "quadtree_results/quadtree_bc_tables.h"

namespace kivran::testing {
namespace {

using quadtree_results::QtBoundaryCell;
using quadtree_results::QtBoundaryFactor;
using quadtree_results::QtBoundaryTable;

class QtTables : public PassesTest {
 protected:
  std::vector<real> bed, size;
  std::vector<QtBoundaryCell> cells;
  std::vector<QtBoundaryFactor> factors;
  std::vector<QtBoundaryTable> tables;

  // Adds a cell of `s` metres at bed `z` to boundary b.
  void add(int b, real z, real s = 1) {
    bed.push_back(z);
    size.push_back(s);
    cells.push_back({b, static_cast<int>(bed.size())});
  }
  void build(int first, int last, bool keep = false, int capacity = 40) {
    quadtree_results::qt_boundary_tables(0, capacity, keep, real(7.5), factors, cells, {bed, size}, first, last, tables);
  }
  // Each fatal path from a fresh exit guard, as in a new run.
  std::string stop(const std::function<void()>& fn) {
    gis::reset_gis_exits_guard();
    return fatal(fn);
  }
};

TEST_F(QtTables, FlatBoundaryGetsTwoPoints) {
  add(3, real(5.05), 2);
  add(3, real(5.0), 2);
  add(3, real(5.09), 1);
  factors = {{2, -1}, {3, real(0.5)}, {3, 9}};  // the first pair of the boundary counts
  build(3, 3);
  const QtBoundaryTable& t = tables[0];
  EXPECT_EQ(t.cell_count, 3);
  ASSERT_EQ(t.n_points, 2);
  EXPECT_NEAR(t.levels[0], 5.0, 1e-5);
  EXPECT_NEAR(t.areas[0], 4.5, 1e-5);
  EXPECT_NEAR(t.levels[1], 1005.0, 1e-3);
  EXPECT_NEAR(t.areas[1], 4.5, 1e-5);
  EXPECT_EQ(t.level, real(7.5));
  EXPECT_EQ(t.interp_flag, 0);
}

TEST_F(QtTables, FewCellsJoinLevelsWithinAMillimetre) {
  // Listed out of order: the sort must not depend on the list.
  add(1, real(10.5));
  for (int k = 0; k < 9; ++k) add(1, real(10.0005));
  for (int k = 0; k < 10; ++k) add(1, real(10.0));
  factors = {{1, 1}};
  tables.resize(1);
  tables[0].level = 3;
  build(1, 1, true);
  const QtBoundaryTable& t = tables[0];
  ASSERT_EQ(t.n_points, 3);
  EXPECT_NEAR(t.levels[0], 10.0, 1e-5);
  EXPECT_NEAR(t.areas[0], 19, 1e-5);
  EXPECT_NEAR(t.levels[1], 10.5, 1e-5);
  EXPECT_NEAR(t.areas[1], 20, 1e-5);
  EXPECT_NEAR(t.levels[2], 1010.5, 1e-3);
  EXPECT_NEAR(t.slope[0], 2, 1e-3);  // prepared for interpolation
  EXPECT_EQ(t.level, 3);            // kept
}

TEST_F(QtTables, ManyCellsGetThirtyEvenLevelsAndTheWholeAreaAtTheTop) {
  // 100 cells of 2 m with beds 0.00 to 0.99 on boundary 5, one on boundary 4.
  for (int k = 0; k < 100; ++k) add(5, real(0.01) * static_cast<real>(99 - k), 2);
  add(4, real(1.0), 3);
  factors = {{4, 1}, {5, 2}};
  build(4, 5);
  const QtBoundaryTable& t = tables[1];
  ASSERT_EQ(t.n_points, 31);
  EXPECT_NEAR(t.levels[0], 0, 1e-5);
  EXPECT_NEAR(t.levels[29], 0.99, 1e-5);
  EXPECT_NEAR(t.levels[10], 10 * 0.99 / 29, 1e-5);
  // At 0.0: one cell of 4 m2, doubled. At 10 x 0.99 / 29 = 0.3414: beds 0.00 to 0.34.
  EXPECT_NEAR(t.areas[0], 8, 1e-4);
  EXPECT_NEAR(t.areas[10], 35 * 8, 1e-3);
  EXPECT_NEAR(t.areas[29], 800, 1e-3);
  EXPECT_NEAR(t.areas[30], 800, 1e-3);
  EXPECT_EQ(tables[0].n_points, 2);
  EXPECT_NEAR(tables[0].areas[0], 9, 1e-5);
}

TEST_F(QtTables, BoundariesThatCannotBeBuiltStop) {
  add(1, 1);
  std::string text = stop([&] { build(1, 1); });
  EXPECT_NE(text.find("ERROR 1430 - Could not find 1D Node for NA Table. Please check if all QT bc lines have "
                      "selected active 2D cells."),
            std::string::npos)
      << text;
  factors = {{1, 1}, {2, 1}};
  text = stop([&] { build(1, 2); });
  EXPECT_NE(text.find("should not be here - Quadtree QT boundary"), std::string::npos) << text;
  for (int k = 0; k < 5; ++k) add(1, static_cast<real>(k));
  text = stop([&] { build(1, 1, false, 4); });
  EXPECT_NE(text.find("ERROR 0096 - Quadtree QT boundary 1 needs 6 table points, more than the 4 reserved."),
            std::string::npos)
      << text;
  cells.push_back({1, 99});
  text = stop([&] { build(1, 1); });
  EXPECT_NE(text.find("ERROR 0096 - Quadtree QT boundary 1 selects cell 99, which is not in the quadtree mesh."),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
