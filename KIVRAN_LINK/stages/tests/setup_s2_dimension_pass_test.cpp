// The placement lines of a .kgc: the grid they give, and the lines that end the run.

#include <cmath>

#include "cell_selection/qt_mesh.h"
#include "setup_s2_test_support.h"
#include "stages/dimension_pass.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

// Each test writes a small .kgc into the test's folder, reads it into a fresh grid record, and
// then completes that record into row and column counts, padding and cell steps. The checks look
// at the returned grid, at the console text, or at the message that ended the run. The quadtree
// test calls the two steps itself, because its placement comes from the shared quadtree model and
// not from the .kgc.
class DimensionPass : public SetupS2Test {
 protected:
  rs::DomainGrid read(const std::string& kgc) {
    file("d.kgc", kgc);
    rs::DomainGrid g;
    g.label = "D1";
    g.geometry_file = path("d.kgc");
    stages::read_kgc_dimensions(g, 0);
    // Completion must follow the reading, since it works on what the commands left in g.
    stages::complete_grid(g, 1, true, 0);
    return g;
  }
};

// The second point is in map coordinates, not an offset; the expected angle is anticlockwise from
// east.
struct OrientationCase {
  double px, py;
  double degrees;
};

class SecondPoint : public DimensionPass, public ::testing::WithParamInterface<OrientationCase> {};

// Only a second point on the origin leaves the rotation at 0; due north and due south of
// it are 90 and -90 degrees.
TEST_P(SecondPoint, GivesTheTrueAngle) {
  const OrientationCase& k = GetParam();
  const rs::DomainGrid g = read("Origin == 100 200\nOrientation == " + std::to_string(k.px) + " " +
                                    std::to_string(k.py) + "\nCell Size == 2\nGrid Size (X,Y) == 40, 20\n");
  EXPECT_NEAR(g.rotation * 180.0 / 3.14159265358979323846, k.degrees, 1e-9);
  // A cell's step east is its size times the cosine: 2 for the point due east, practically 0 for
  // the one due north.
  EXPECT_NEAR(g.step_x, 2.0 * std::cos(g.rotation), 1e-12);
}
// The last case lies 10 west and 10 south of the origin (100, 200), so the angle must keep its
// quadrant: -135, where a plain arctangent of the ratio would give 45.
INSTANTIATE_TEST_SUITE_P(Points, SecondPoint,
                         ::testing::Values(OrientationCase{150, 200, 0}, OrientationCase{100, 260, 90},
                                           OrientationCase{100, 150, -90}, OrientationCase{100, 200, 0},
                                           OrientationCase{90, 190, -135}));

TEST_F(DimensionPass, ExtentsAndCountsOverrideEachOtherInOrder) {
  rs::DomainGrid g = read("Cell Size == 10\nGrid Size (X,Y) == 1000, 500\n");
  EXPECT_EQ(g.n, 50);
  EXPECT_EQ(g.m, 100);
  // The later command wins, so 7 by 9 replaces the 50 by 100 from the extents. The padding shows
  // too: last_row is 7 + 2 and padded_cols is 9 + 4.
  g = read("Cell Size == 10\nGrid Size (X,Y) == 1000, 500\nGrid Size (N,M) == 7, 9\n");
  EXPECT_EQ(g.n, 7);
  EXPECT_EQ(g.m, 9);
  EXPECT_EQ(g.last_row, 9);
  EXPECT_EQ(g.padded_cols, 13);
  // Nothing carries over from the previous read; without a size command the grid falls back to one
  // cell.
  g = read("Cell Size == 10\n");
  EXPECT_EQ(g.n, 1);
  EXPECT_EQ(g.m, 1);
  EXPECT_NE(out().find("D1          : Geographic Rotation Angle:   0.000000\n"), std::string::npos);
}

TEST_F(DimensionPass, AsciiGridHeaderPlacesTheGrid) {
  // The header spans 30 x 2 = 60 m by 20 x 2 = 40 m, so 4 m cells give 15 columns and 10 rows.
  file("loc.asc", "ncols 30\nnrows 20\nxllcorner -50.5\nyllcorner 10\ncellsize 2\n1 2 3\n");
  const rs::DomainGrid g = read("Read Grid Location == loc.asc\nCell Size == 4\n");
  EXPECT_DOUBLE_EQ(g.x0, -50.5);
  EXPECT_EQ(g.m, 15);  // 60 m across at the model's own 4 m cells
  EXPECT_EQ(g.n, 10);
}

struct FatalCase {
  const char* kgc;
  // Matched as a part of the output, so an error number alone is enough.
  const char* message;
};

class PlacementErrors : public DimensionPass, public ::testing::WithParamInterface<FatalCase> {};

TEST_P(PlacementErrors, EndTheRun) {
  // The header has no yllcorner, which only the Read Grid Location case runs into.
  file("loc.asc", "ncols 30\nnrows 20\nxllcorner 0\ncellsize 2\n1 2 3\n");
  // Reading and completion both run inside the call, so a message from either step counts.
  const std::string o = fatal([&] { read(GetParam().kgc); });
  EXPECT_NE(o.find(GetParam().message), std::string::npos) << o;
}
INSTANTIATE_TEST_SUITE_P(
    Lines, PlacementErrors,
    ::testing::Values(
        FatalCase{"Cell Size == 0\n", "ERROR 2184 - Reading parameter values for a \"Cell Size\" command."},
        FatalCase{"Cell Size == -5\n", "ERROR 2184"},
        FatalCase{"Grid Size (N,M) == 4, 5\n", "ERROR 2992 - No \"Cell Size\" command found for 2D domain D1"},
        FatalCase{"Origin == 5\nCell Size == 1\n", "ERROR 2193 - Unexpected end of file"},
        FatalCase{"Origin == 5 x\nCell Size == 1\n", "ERROR 2182 - Reading parameter values for an \"Origin\""},
        FatalCase{"Grid Size == 5 5\n", "ERROR 2482 - (X,Y) or (N,M) after \"Grid Size\" Command."},
        FatalCase{"Cell Size == 1\nEnd If\n", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [20a]."},
        FatalCase{"Read Grid Location == loc.asc\n", "ERROR 2347 - Insufficient header information"}));


// The quadtree model's one domain takes the base level of the quadtree set-up (here 5 rows
// by 7 columns of 20 m, turned 30 degrees), widened by two cells each way, and the .kgc's
// optional inputs raise the run's markers.
TEST_F(DimensionPass, QuadtreeDomainTakesTheBaseLevel) {
  cell_selection::QtModel& q = cell_selection::qt_model();
  // The quadtree model is shared between tests, so it is emptied here and again at the end.
  q.reset();
  q.levels.resize(1);
  q.angle_degrees = 30;
  q.angle = 30 * 3.14159265358979323846 / 180;
  // Levels are numbered from 1, and the level must exist before it is filled.
  cell_selection::QtLevel& base = q.level(1);
  base.x0 = 100;
  base.y0 = 200;
  base.cell_size = 20;
  base.n = 5;
  base.m = 7;
  // No origin, cell size or grid size is given, so the placement checked below can only come from
  // the base level. The two layers are named but not created by this test.
  file("d.kgc", "Set Soil == 1\nRead GIS CWF == c.mif\nRead GIS WRF == w.mif\n");
  rs::DomainGrid g;
  g.label = "D1";
  g.geometry_file = path("d.kgc");
  stages::read_quadtree_dimensions(g, 0);
  stages::complete_grid(g, 1, false, 0);
  // 5 + 2 x 2 = 9 rows and 7 + 2 x 2 = 11 columns; the usual padding then adds four more to each,
  // giving 13 and 15.
  EXPECT_EQ(g.n, 9);
  EXPECT_EQ(g.m, 11);
  EXPECT_EQ(g.padded_rows, 13);
  EXPECT_EQ(g.padded_cols, 15);
  EXPECT_EQ(g.x0, 100);
  EXPECT_EQ(g.y0, 200);
  EXPECT_EQ(g.cell_y, 20);
  EXPECT_NEAR(g.rotation, q.angle, 1e-12);
  // 20 x sin 30 = 10.
  EXPECT_NEAR(g.step_y, 10, 1e-9);
  EXPECT_TRUE(g.soils);
  EXPECT_FALSE(g.no_constrictions);
  const rs::GridRunState& run = rs::grid_run_state();
  EXPECT_TRUE(run.cwf_layers_present && run.constrictions_present && run.weir_factors_present &&
              run.cell_sources_present);
  EXPECT_NE(out().find("Scanning .kgc for Quadtree options / memory sizing."), std::string::npos) << out();
  q.reset();
}
}  // namespace
}  // namespace kivran::testing
