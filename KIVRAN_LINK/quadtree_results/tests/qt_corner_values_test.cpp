// Corner values from the cells around a corner, where a level transition puts a large cell
// beside small ones, and the activity entries of a map output.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_corner_values.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

class QtCornerValues : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    qr::qt_corner_state().reset();
  }
  // Three cells: one of 10 m, two of 5 m, and a corner naming them in the given slots.
  static int corner_of(std::array<int, 4> slots) {
    cell_selection::QtModel& q = qt_model();
    q.cells.assign(3, cell_selection::QtCell{});
    q.cells[0].size = 10;
    q.cells[1].size = q.cells[2].size = 5;
    cell_selection::QtCorner h;
    h.cells = slots;
    h.ref_cell = 2;
    q.corners.assign(1, h);
    qr::ortis_corner_values_from_cells();
    return 1;
  }
};

TEST_F(QtCornerValues, TheFinerSideOfATransitionWeighsMore) {
  // The 10 m cell in two slots, as on a transition: kept in the later slot only.
  const int k = corner_of({1, 1, 2, 3});
  const cell_selection::QtCorner& h = qt_model().corners[0];
  EXPECT_EQ(h.cells, (std::array<int, 4>{0, 1, 2, 3}));
  EXPECT_EQ(qr::ortis_corner_size(0), 10.0);
  const std::vector<real> v{real(1), real(2), real(4)};
  // Weights 1, 2, 2: (1 + 4 + 8) / 5.
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 3, v), 13.0f / 5.0f);
  EXPECT_EQ(qr::qt_corner_state().corner_weights, (std::array<double, 4>{0, 1, 2, 2}));
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 1, v), 4.0f);
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 2, v), 1.0f);
  // Wet cells only: the 10 m cell and one 5 m cell, weights 1 and 2; all dry gives 0.
  qt_model().cells[0].wet = qt_model().cells[2].wet = true;
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 4, v), (1.0f + 8.0f) / 3.0f);
  for (cell_selection::QtCell& c : qt_model().cells) c.wet = false;
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 4, v), 0.0f);
  // Cells whose output depth reaches the threshold (exactly at it counts).
  const std::vector<real> depth{real(0.1), real(0.0), real(0.05)};
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 5, v, depth, 0.05), (1.0f + 8.0f) / 3.0f);
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(k, 6, v), 0.0f);
}

TEST_F(QtCornerValues, TwoCellsInPairsOfSlotsKeepTheLaterSlots) {
  corner_of({1, 2, 1, 2});
  EXPECT_EQ(qt_model().corners[0].cells, (std::array<int, 4>{0, 0, 1, 2}));
  // A corner without cells.
  corner_of({0, 0, 0, 0});
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(1, 1, std::vector<real>{1, 2, 3}), -99999.0f);
  EXPECT_FLOAT_EQ(qr::ortis_corner_value(1, 3, std::vector<real>{1, 2, 3}), 0.0f);
}

TEST_F(QtCornerValues, ActivityEntriesOfAZone) {
  corner_of({1, 2, 3, 0});
  cell_selection::QtModel& q = qt_model();
  q.cells[0].depth = 0.2;
  q.cells[1].depth = 0.01;  // exactly the threshold: dry
  q.cells[2].depth = 0.5;
  qr::ortis_set_wet_flags(0.01);
  EXPECT_EQ(qr::ortis_count_wet_cells(0.01), 2);
  std::vector<std::uint8_t> buf(12, 7);
  // Without the test every cell is active; four bytes of 1 each.
  EXPECT_EQ(qr::ortis_output_activity(2, 0, true, false, 0.01, 0, false, 0, {}, buf), 12);
  EXPECT_TRUE(std::all_of(buf.begin(), buf.end(), [](std::uint8_t b) { return b == 1; }));
  // With it: wet and deeper than the cutoff (0.3) where there is one, else than the threshold.
  EXPECT_EQ(qr::ortis_output_activity(2, 0, false, true, 0.01, 0, false, 0, {}, buf), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 3), (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(qr::ortis_output_activity(2, 0, false, true, 0.01, 0.3, false, 0, {}, buf), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 3), (std::vector<std::uint8_t>{0, 0, 1}));
  // Zone 1 holds cells 1 and 3: two entries, without a place for cell 2.
  q.output_zones.assign(1, std::vector<std::uint8_t>{1, 0, 1});
  EXPECT_EQ(qr::ortis_output_activity(2, 1, true, true, 0.01, 0, false, 0, {}, buf), 8);
  // A time output of a cutoff depth: active where the depth ever passed it.
  const std::vector<std::vector<real>> first{{real(1.5), real(-9e29), real(-9e29)}};
  EXPECT_EQ(qr::ortis_output_activity(22, 0, false, true, 0.01, 0, true, 1, {first}, buf), 3);
  EXPECT_EQ(std::vector<std::uint8_t>(buf.begin(), buf.begin() + 3), (std::vector<std::uint8_t>{1, 0, 0}));
}

}  // namespace
}  // namespace kivran::testing
