// Cell and face coordinates of a rotated grid; wet geometry of cross-section panels.

#include <cmath>
#include <vector>

#include "geom_test_support.h"

namespace kivran::gis {
namespace {

using testing::run_fatal;

// One call of geom_tf_cell_coords and the points it should give. (a, b) is the step from one
// column to the next and (-b, a) the step from one row to the next, so a = 0, b = 10 is a grid of
// 10-unit cells turned by 90 degrees.
struct CoordCase {
  const char* name;
  int i, j;
  double a, b;
  const char* kind;
  std::vector<std::pair<double, double>> points;
};

class GeomCellCoords : public ::testing::TestWithParam<CoordCase> {};

TEST_P(GeomCellCoords, PointsOfEachKind) {
  const auto& c = GetParam();
  real x[5], y[5];
  // Fills all five slots with a value no case expects, so that the last loop can detect writes
  // beyond the returned count.
  for (int k = 0; k < 5; ++k) x[k] = y[k] = -777;
  const int n = geom_tf_cell_coords(c.i, c.j, 0, 0, 0, 0, real(c.a), real(c.b), c.kind, x, y);
  // An assertion rather than an expectation, because the loop below uses n to index the expected
  // points.
  ASSERT_EQ(n, static_cast<int>(c.points.size()));
  for (int k = 0; k < n; ++k) {
    EXPECT_NEAR(x[k], c.points[k].first, 1e-5) << k;
    EXPECT_NEAR(y[k], c.points[k].second, 1e-5) << k;
  }
  for (int k = n; k < 5; ++k) EXPECT_EQ(x[k], -777);  // only the listed points are written
}

// For cell (1, 1) of size 10, U and V are the middles of the right and top sides and H the far
// corner, so H of row 2, column 3 is (30, 20). The rotated centre is half of (0, 10) plus half of
// (-10, 0), which is (-5, 5). The case name becomes part of the test name and has to be unique.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeomCellCoords,
    ::testing::Values(
        CoordCase{"centre", 1, 1, 10, 0, "C", {{5, 5}}}, CoordCase{"corner", 2, 3, 10, 0, "H", {{30, 20}}},
        CoordCase{"u_point", 1, 1, 10, 0, "U", {{10, 5}}}, CoordCase{"v_point", 1, 1, 10, 0, "V", {{5, 10}}},
        CoordCase{"u_face", 1, 1, 10, 0, "U-FACE", {{10, 10}, {10, 0}}},
        CoordCase{"v_face_trailing_blanks", 1, 1, 10, 0, "V-FACE   ", {{0, 10}, {10, 10}}},
        CoordCase{"outline", 1, 1, 10, 0, "GRD", {{10, 10}, {10, 0}, {0, 0}, {0, 10}, {10, 10}}},
        CoordCase{"rotated_centre", 1, 1, 0, 10, "C", {{-5, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeomCellCoords, OriginAndReferenceIndexShiftTheCell) {
  real x[5], y[5];
  // Cell (3, 4) with reference (2, 2) is local cell (1, 2): centre (1.5, 0.5) cells away.
  geom_tf_cell_coords(3, 4, 2, 2, 100, 200, 2, 0, "C", x, y);
  // With cells of size 2 and the origin at (100, 200), this is 100 + 1.5 * 2 and 200 + 0.5 * 2.
  EXPECT_NEAR(x[0], 103, 1e-5);
  EXPECT_NEAR(y[0], 201, 1e-5);
}

TEST(GeomCellCoords, UnknownKindEndsTheRun) {
  real x[5], y[5];
  // The lower-case "u" shows that kinds are case-sensitive, although trailing blanks are accepted.
  const auto res = run_fatal([&] { geom_tf_cell_coords(1, 1, 0, 0, 0, 0, 10, 0, "u", x, y); });
  EXPECT_TRUE(res.ended);
  EXPECT_NE(res.console.find("should not be here [geom_tf_cell_coords].  Contact " +
                             std::string(core::kSupportContact) + "."),
            std::string::npos)
      << res.console;
}

TEST(GeomPanels, CircleChordWidth) {
  // The second argument is the height above the lowest point of the circle: the width is the
  // diameter at the centre and exactly 0 at the bottom and top. At height 0.5 the half width is
  // sqrt(1 - 0.5 * 0.5) = sqrt(0.75).
  EXPECT_NEAR(circle_chord_width(1, 1), 2, 1e-6);
  EXPECT_EQ(circle_chord_width(1, 0), 0);
  EXPECT_EQ(circle_chord_width(1, 2), 0);
  EXPECT_NEAR(circle_chord_width(1, real(0.5)), 2 * std::sqrt(0.75), 1e-6);
}

// A straight panel from (x1, z1) to (x2, z2) under a water level, with the expected wet area,
// surface width and length along the panel.
struct PanelCase {
  const char* name;
  double x1, z1, x2, z2, level;
  int selector;
  double area, width, wetted;
};

class GeomPanel : public ::testing::TestWithParam<PanelCase> {};

TEST_P(GeomPanel, WettedGeometry) {
  const auto& c = GetParam();
  const PanelWet p =
      panel_wetted_geometry(real(c.x1), real(c.z1), real(c.x2), real(c.z2), real(c.level), c.selector);
  EXPECT_NEAR(p.area, c.area, 1e-5);
  EXPECT_NEAR(p.width, c.width, 1e-5);
  EXPECT_NEAR(p.wetted_length, c.wetted, 1e-5);
}

// At level 1 the panel from (0, 0) to (2, 2) is wet up to x = 1, a triangle of area 0.5. At level
// 3 its end depths are 3 and 1, so the area is their mean 2 times the width 2. The last two cases
// repeat the submerged panel with selectors 0 and -1, which must give zeros.
INSTANTIATE_TEST_SUITE_P(
    Cases, GeomPanel,
    ::testing::Values(PanelCase{"first_end_wet", 0, 0, 2, 2, 1, 1, 0.5, 1, std::sqrt(2.0)},
                      PanelCase{"second_end_wet", 0, 2, 2, 0, 1, 1, 0.5, 1, std::sqrt(2.0)},
                      PanelCase{"submerged", 0, 0, 2, 2, 3, 1, 4, 2, 2 * std::sqrt(2.0)},
                      PanelCase{"dry", 0, 2, 2, 3, 1, 1, 0, 0, 0},
                      PanelCase{"not_selected", 0, 0, 2, 2, 3, 0, 0, 0, 0},
                      PanelCase{"negative_selector", 0, 0, 2, 2, 3, -1, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GeomPanels, SplitPanelHalves) {
  PanelWet left, right;
  // The panel is split at its midpoint (1, 1). The third and sixth arguments select the left and
  // right halves, and the seventh is the level.
  panel_flow_area(0, 0, 1, 2, 2, 1, 1, left, right);
  EXPECT_NEAR(left.width, 1, 1e-6);
  EXPECT_NEAR(left.area, 0.5, 1e-6);
  EXPECT_NEAR(left.wetted_length, std::sqrt(2.0), 1e-6);
  EXPECT_EQ(right.width, 0);  // first end exactly at the level, second above
  EXPECT_EQ(right.area, 0);
  // A selector of 0 empties the left half although it is submerged at level 3, while the right
  // half is still computed.
  panel_flow_area(0, 0, 0, 2, 2, 1, 3, left, right);
  EXPECT_EQ(left.area, 0);
  EXPECT_NEAR(right.area, 3 - 1.5, 1e-6);  // (3 - (1 + 2) / 2) * 1
  EXPECT_NEAR(right.width, 1, 1e-6);
}

}  // namespace
}  // namespace kivran::gis
