// The combined boundary list of a domain and the checks of its boundary cells.

#include <gtest/gtest.h>

#include "boundaries_2d/bc_cell_checks.h"
#include "core/exit_state.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"

namespace kivran::testing {
namespace {

namespace b2 = kivran::boundaries_2d;

int count(const std::string& text, const std::string& word) {
  int n = 0;
  for (std::size_t p = text.find(word); p != std::string::npos; p = text.find(word, p + 1)) ++n;
  return n;
}

// A 3 x 4 domain (stored 7 x 8): row i = 3 is the boundary row, with null cells beyond it;
// rows 4 and 5 are active interior cells.
class BcCellChecks : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    core::exit_state().prompt_at_exit = false;
    geometry_control::domains_2d().reset();
    geometry_control::domain_2d().set_grid(0, 0, 0, 10, 3, 4);
    f.size(7, 8);
    for (int j = 1; j <= 8; ++j) {
      for (int i = 1; i <= 7; ++i) {
        if (i <= 2) f.null_cell[f.at(i, j)] = 1;
        if (i == 3) f.boundary[f.at(i, j)] = 1;
        if (i >= 4) f.active1[f.at(i, j)] = 1;
      }
    }
    o.first_i = 3, o.last_i = 5, o.first_j = 3, o.last_j = 6;
  }
  b2::BcCellFlags f;
  b2::BcCellLists l;
  b2::BcCheckOptions o;
  bool err = false;
};

TEST_F(BcCellChecks, CombinedListCodesPositionsAndMarkers) {
  l.cells[b2::kHT] = {{3, 3}, {3, 4}};
  l.cells[b2::kQT] = {{3, 6}};
  l.cells[b2::kST] = {{4, 4}, {0, 0}};  // an entry without a cell is listed, not tested
  l.cells[b2::kSH] = {{5, 5}, {4, 5}};  // one entry of two cells
  l.cells[b2::kVC] = {{3, 5}};
  l.nbc = 7;
  o.classic_solver = false;
  const auto list = b2::check_bc_cells_domain(l, f, o, err);
  EXPECT_FALSE(err) << out();
  ASSERT_EQ(list.size(), 7u);
  const std::vector<std::array<int, 4>> expected = {{1, 1, 3, 3}, {1, 2, 3, 4}, {3, 1, 3, 6}, {8, 1, 4, 4},
                                                    {8, 2, 0, 0}, {10, 1, 5, 5}, {6, 1, 3, 5}};
  for (std::size_t k = 0; k < list.size(); ++k) {
    EXPECT_EQ((std::array<int, 4>{list[k].code, list[k].position, list[k].i, list[k].j}), expected[k]) << k;
  }
  EXPECT_TRUE(f.get(f.level, 3, 4));
  EXPECT_TRUE(f.get(f.flow, 3, 5));
  EXPECT_FALSE(f.get(f.level, 4, 4));
}

TEST_F(BcCellChecks, MisplacedAndDoubledBoundaries) {
  l.cells[b2::kHT] = {{3, 3}, {4, 4}};  // the second on an interior cell
  l.cells[b2::kQT] = {{3, 3}};          // a flow boundary on a water-level cell
  l.cells[b2::kST] = {{3, 5}};          // an internal boundary on a boundary cell
  l.nbc = 4;
  o.classic_solver = true;
  b2::check_bc_cells_domain(l, f, o, err);
  EXPECT_TRUE(err);
  EXPECT_EQ(count(out(), "ERROR 2008 - 2D cell at [2;2] is not a boundary cell, but has an external boundary "
                         "condition applied to it."),
            1)
      << out();
  EXPECT_EQ(count(out(), "ERROR 2006 - Both Water Level and Flow BC specified at [1;1]"), 2) << out();
  EXPECT_EQ(count(out(), "ERROR 2009 - Grid cell at [1;3] is a boundary or inactive"), 1) << out();
  EXPECT_EQ(count(out(), "ERROR 2007"), 0);  // every boundary cell has a null neighbour
  // Classic solver: the interior cell's marker is cleared, the inactive boundary cell's kept.
  EXPECT_FALSE(f.get(f.level, 4, 4));
  EXPECT_TRUE(f.get(f.level, 3, 3));
}

TEST_F(BcCellChecks, NullCellChecks) {
  f.null_cell.assign(f.null_cell.size(), 0);
  f.boundary[f.at(4, 4)] = 1;  // surrounded below by active cells: no null near
  for (int i : {3, 5}) f.boundary[f.at(i, 4)] = 1;
  for (bool on : {false, true}) {
    out_.str("");
    err = false;
    o.null_cell_checks = on;
    b2::check_bc_cells_domain(l, f, o, err);
    EXPECT_EQ(err, on);
    EXPECT_EQ(count(out(), "ERROR 2007 - No NULL cell found adjacent to boundary condition at "), on ? 6 : 0) << out();
  }
  // A boundary cell whose four neighbours are boundary cells passes.
  for (int i = 3; i <= 5; ++i)
    for (int j = 3; j <= 6; ++j) f.boundary[f.at(i, j)] = 1;
  for (int j = 1; j <= 8; ++j) f.boundary[f.at(2, j)] = f.boundary[f.at(6, j)] = 1;
  for (int i = 1; i <= 7; ++i) f.boundary[f.at(i, 2)] = f.boundary[f.at(i, 7)] = 1;
  out_.str("");
  err = false;
  b2::check_bc_cells_domain(l, f, o, err);
  EXPECT_FALSE(err) << out();
}

// The total covers only the listed kinds; a mismatch is an internal fault that ends the run.
TEST_F(BcCellChecks, TotalMismatchEndsTheRun) {
  l.cells[b2::kHT] = {{3, 3}};
  l.nbc = 1;
  o.null_cell_checks = false;
  b2::check_bc_cells_domain(l, f, o, err);
  EXPECT_FALSE(err);
  l.nbc = 3;  // e.g. a total that also counted two SX cells
  const std::string text = fatal_console_text(out_, [&] { b2::check_bc_cells_domain(l, f, o, err); });
  EXPECT_NE(text.find("This should not occur (l.ne.nbcs)"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
