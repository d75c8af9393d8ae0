// The high-resolution water level at a quadtree corner: two cells either side of a u-face
// whose crest stands at 10.3 m, their beds at 9 m, the corner at the face's north end. A
// face that passes water while the mean level stays below its crest leaves the higher cell
// out of the corner's level; a breakline along the face keeps each side's own level, or the
// crest plus two thirds of the upstream depth where water falls freely over it.

#include <cmath>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/tests/passes_test_support.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/quadtree_hr_corners.h"

namespace kivran::testing {
namespace {

class QtHrCorners : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    cell_selection::QtModel& q = cell_selection::qt_model();
    q.reset();
    q.levels.assign(2, cell_selection::QtLevel{});
    q.levels[0].cell_size = 10;
    q.levels[1].cell_size = 5;
    q.cells.assign(2, cell_selection::QtCell{});
    for (cell_selection::QtCell& c : q.cells) c.zc = 9.0;
    q.cells[0].size = q.cells[1].size = 10;
    cell_selection::QtFace f;
    f.cell_a = 0, f.cell_b = 1;
    q.u_faces = {f};
    q.zu = {10.3};
    cell_selection::QtCorner h;
    h.cells = {0, 0, 1, 2};  // north-east, north-west, south-west, south-east
    h.u_faces = {1, 0};
    q.corners = {h};
    quadtree_results::ortis_corner_values_from_cells();
    quadtree_results::qt_hr_corners().reset();
  }
  void TearDown() override {
    cell_selection::qt_model().reset();
    quadtree_results::qt_corner_state().reset();
    quadtree_results::qt_hr_corners().reset();
    PassesTest::TearDown();
  }
  static void levels(double west, double east) {
    cell_selection::QtModel& q = cell_selection::qt_model();
    q.cells[0].depth = west - 9.0;
    q.cells[1].depth = east - 9.0;
    q.cells[0].wet = q.cells[1].wet = true;
  }
  // The whole-model map mesh's nodes: the corner, then the two cells.
  static constexpr int kCorner = 1, kWest = 2, kEast = 3;
};

TEST_F(QtHrCorners, TheHighSideOfAHoldingFaceIsLeftOut) {
  struct Case {
    int method;
    double west, east, east_size;
    bool computed;
    double level, high_depth;
  };
  const std::vector<Case> cases = {
      // 10.4 passes 10.3 but the mean 10.2 does not: the east cell is the high side.
      {2, 10.0, 10.4, 10, true, 10.0, 1.4},
      // The mean 10.4 stands over the crest: both cells, by their sizes round the corner.
      {2, 10.0, 10.8, 10, true, 10.4, 0.0},
      {2, 10.0, 10.8, 5, true, (10.0 + 2 * 10.8) / 3, 0.0},
      // Level with the crest, the face passes nothing and marks nothing.
      {2, 10.3, 10.3, 10, true, 10.3, 0.0},
      // METHOD A leaves the corners to the standard level.
      {1, 10.0, 10.4, 10, false, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    commands::control_settings().map_output.hr_interpolation_approach = c.method;
    cell_selection::qt_model().cells[1].size = c.east_size;
    quadtree_results::qt_hr_corners().reset();
    levels(c.west, c.east);
    quadtree_results::sgs_hr_cnr_intp_ortis(0.01);
    double level = -1;
    EXPECT_EQ(quadtree_results::hr_corner_level(true, kCorner, 0, 0, level), c.computed) << c.method << " " << c.east;
    if (!c.computed) continue;
    EXPECT_NEAR(level, c.level, 1e-9) << c.east;
    EXPECT_NEAR(quadtree_results::qt_hr_corners().high_depth[0], c.high_depth, 1e-9) << c.east;
    // A cell node is no corner.
    EXPECT_FALSE(quadtree_results::hr_corner_level(true, kWest, 0, 0, level));
  }
}

TEST_F(QtHrCorners, ABreaklineCornerKeepsEachSidesLevel) {
  commands::control_settings().map_output.hr_interpolation_approach = 1;
  commands::control_settings().map_output.hr_thin_z_line_output_adjust = true;
  cell_selection::QtModel& q = cell_selection::qt_model();
  cell_selection::QtBreakRecord r;
  r.corner = 1;
  r.sides = {true, false, false, false};
  r.labels = {1, 2, 0, 0};  // the south-west cell's side, the south-east cell's side
  q.breaks = {r};
  q.corner_break_record = {1};
  double level = 0;
  // Before any output no side has a level.
  EXPECT_FALSE(quadtree_results::quadtree_breakline_level(kCorner, kWest, level));
  struct Case {
    double west, east, west_side, east_side;
  };
  const std::vector<Case> cases = {
      // 0 m over the crest downstream, 0.6 m upstream: free overflow, 10.3 + 0.4 upstream.
      {10.0, 10.9, 10.0, 10.7},
      {10.9, 10.0, 10.7, 10.0},
      // Drowned: each side its own cell's level.
      {10.6, 10.7, 10.6, 10.7},
  };
  for (const Case& c : cases) {
    levels(c.west, c.east);
    quadtree_results::sgs_hr_cnr_intp_ortis(0.01);
    ASSERT_TRUE(quadtree_results::quadtree_breakline_level(kCorner, kWest, level)) << c.west;
    EXPECT_NEAR(level, c.west_side, 1e-9) << c.west;
    ASSERT_TRUE(quadtree_results::quadtree_breakline_level(kCorner, kEast, level)) << c.west;
    EXPECT_NEAR(level, c.east_side, 1e-9) << c.west;
  }
  // A corner without a record, or a first vertex that is not a cell round the corner.
  EXPECT_FALSE(quadtree_results::quadtree_breakline_level(kWest, kEast, level));
  EXPECT_FALSE(quadtree_results::quadtree_breakline_level(kCorner, kCorner, level));
}

}  // namespace
}  // namespace kivran::testing
