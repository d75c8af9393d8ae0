// SX connections spread over neighbouring quadtree cells, on a 3 x 3 level of 10 m cells
// whose middle cell starts each connection.

#include <gtest/gtest.h>

#include <vector>

#include "cell_selection/qt_mesh.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_sx_spread.h"
#include "qt_test_mesh.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

class QtSxSpread : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    add_level(3, 4, 0, 0, 10);  // three rows, four columns: the middle row's second cell starts
    quadtree_setup::generate_quadtree_mesh(0);
    for (cell_selection::QtCell& c : qt_model().cells) c.zc = 20;  // far from every reference
    owner_.assign(qt_model().cells.size(), 0);
  }
  // The cell of row i (along y), column j (along x).
  static int at(int i, int j) {
    int c = 0;
    qr::point_to_mesh_cell((j - 0.5) * 10, (i - 0.5) * 10, 0, 0, &c, nullptr);
    return c;
  }
  static void zc(int i, int j, double z) { qt_model().cell(at(i, j)).zc = z; }
  std::vector<int> spread(bool corner, double reference, int extra, int limit = 10, double width = 0) {
    qr::SxSpread s;
    s.node = 4;
    s.first_cell = at(2, 2);
    s.corner_mode = corner;
    s.reference_level = reference;
    s.extra_cells = extra;
    s.limit = limit;
    s.pit_width = width;
    std::vector<int> cells;
    qr::ortis_spread_sx_connections(s, owner_, cells);
    return cells;
  }
  std::vector<int> owner_;
};

// Face mode takes the highest ZC at or below the reference, corner mode the lowest above
// it; ties go to the first in candidate order; with none on the preferred side the nearest
// from the other.
TEST_F(QtSxSpread, PicksByModeAndReference) {
  // Face neighbours at 10.0, 10.0, 9.5, 9.5; corner neighbours at 9.9 and 9.7.
  zc(2, 1, 10.0);
  zc(2, 3, 10.0);
  zc(1, 2, 9.5);
  zc(3, 2, 9.5);
  zc(1, 1, 9.9);
  zc(1, 3, 9.7);
  zc(3, 1, 9.7);
  zc(3, 3, 9.7);
  struct Case {
    bool corner;
    double reference;
    double picked;  // its ZC
    int i, j;       // 0: either of two cells alike
  };
  const std::vector<Case> cases = {
      {false, 9.8, 9.5, 1, 2}, {false, 9.0, 9.5, 1, 2}, {false, 9.95, 9.5, 1, 2} /* not the diagonal 9.9 */, {true, 9.8, 9.9, 1, 1}, {true, 10.5, 10.0, 0, 0},
      {true, 9.95, 10.0, 0, 0},
  };
  for (const Case& c : cases) {
    std::fill(owner_.begin(), owner_.end(), 0);
    const std::vector<int> cells = spread(c.corner, c.reference, 1);
    ASSERT_EQ(cells.size(), 2u) << c.reference;
    EXPECT_EQ(cells[0], at(2, 2));
    EXPECT_NEAR(qt_model().cell(cells[1]).zc, c.picked, 1e-9) << c.corner << " " << c.reference;
    if (c.i > 0) EXPECT_EQ(cells[1], at(c.i, c.j)) << c.corner << " " << c.reference;
  }
}

TEST_F(QtSxSpread, CountsWidthsLimitsAndTakeOver) {
  // Two extra cells after the first: three cells.
  EXPECT_EQ(spread(false, 0, 2).size(), 3u);
  // A cell of another node is taken over.
  std::fill(owner_.begin(), owner_.end(), 9);
  const std::vector<int> cells = spread(true, 0, 1);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(owner_[static_cast<std::size_t>(cells[1] - 1)], 4);
  // A pit far wider than the limit allows: the limit's cells and WARNING 2215 once, in
  // either mode; a limit of 1 keeps the first cell alone.
  for (bool corner : {false, true}) {
    std::fill(owner_.begin(), owner_.end(), 0);
    const std::size_t before = out().size();
    EXPECT_EQ(spread(corner, 0, 0, 5, 1000).size(), 5u) << corner;
    EXPECT_NE(out().find("WARNING 2215 - Exceeded limit of 2D cells connected to 1D pit object.", before),
              std::string::npos);
    std::fill(owner_.begin(), owner_.end(), 0);
    EXPECT_EQ(spread(corner, 0, 3, 1).size(), 1u) << corner;
  }
  // The width spanned exactly as the fifth cell comes, no extra cells: no warning.
  std::fill(owner_.begin(), owner_.end(), 0);
  const std::size_t before = out().size();
  EXPECT_EQ(spread(false, 0, 0, 5, 50).size(), 5u);
  EXPECT_EQ(out().find("2215", before), std::string::npos);
}

TEST_F(QtSxSpread, NoCellLeftEndsTheRun) {
  std::fill(owner_.begin(), owner_.end(), 4);  // every cell already this node's
  const std::string text = fatal([&] { spread(false, 0, 1); });
  EXPECT_NE(text.find("ERROR 2217 - Could not find enough 2D cells to spread 1D node connection over."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
