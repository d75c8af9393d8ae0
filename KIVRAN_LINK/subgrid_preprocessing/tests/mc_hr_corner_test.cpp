// The corner levels of the high-resolution output from the four cells around a corner, and
// the two sides of a breakline face, by hand.

#include <gtest/gtest.h>

#include <array>

#include "subgrid_preprocessing/mc_hr_output.h"

namespace kivran::testing {
namespace {

namespace mc = kivran::subgrid_preprocessing;

mc::HrCornerCell wet(double level, double average = 0.5, double parameter = 0.5) {
  return {true, level, average, parameter};
}
const mc::HrCornerCell kDry{};

// Cells 1 and 2 meet across face 1 (the u face of the corner's own cell); the other faces
// stand too high to pass water and the other cells are dry unless a case says otherwise.
TEST(HrCornerLevel, FacesThatHoldWaterBackLeaveTheHighSideOut) {
  struct Case {
    const char* name;
    int method;
    std::array<mc::HrCornerCell, 4> cells;
    double face;  // face 1's crest
    double level;
    bool has_high;
    double high_depth;
  };
  const Case cases[] = {
      // 10.4 passes over 10.3 but the mean 10.2 stays below: the 10.4 cell is the high side.
      {"barrier", 2, {wet(10.0, 0.4), wet(10.4, 0.7), kDry, kDry}, 10.3, 10.0, true, 0.7},
      // The mean 10.4 is above the crest: both cells count.
      {"over", 2, {wet(10.0), wet(10.8), kDry, kDry}, 10.3, 10.4, false, 0},
      // Both at the crest exactly: the face does not pass water, nothing is marked.
      {"level", 2, {wet(10.3), wet(10.3), kDry, kDry}, 10.3, 10.3, false, 0},
      // Method C: a = min(h / max(H, dmin), 1): 0.05 / 0.2 = 0.25 for cell 1, 1 for cell 2
      // (its depth above its parameter): (0.25 * 10.0 + 10.8) / 1.25.
      {"weights", 3, {wet(10.0, 0.05, 0.2), wet(10.8, 0.5, 0.2), kDry, kDry}, 10.3, 10.64, false, 0},
      // H below the wet/dry depth 0.1: a = 0.05 / 0.1 = 0.5: (0.5 * 10.0 + 10.8) / 1.5.
      {"shallow", 3, {wet(10.0, 0.05, 0.02), wet(10.8, 0.5, 0.2), kDry, kDry}, 10.3, 10.0 + 0.8 / 1.5, false, 0},
      // Method C over the barrier: the high side's depth weighs b = 1 / a.
      {"barrier_c", 3, {wet(10.0, 0.4, 0.5), wet(10.4, 0.05, 0.2), kDry, kDry}, 10.3, 10.0, true, 0.05},
      // Method C with no water over the only cell's samples: no weight, the standard level.
      {"no_weight", 3, {wet(10.0, 0.0, 0.5), kDry, kDry, kDry}, 10.3, -42.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::array<double, 4> faces = {c.face, 99, 99, 99};
    const mc::HrCornerValue v = mc::hr_corner_value(c.method, c.cells, faces, 0.1, -42.0);
    EXPECT_NEAR(v.level, c.level, 1e-9);
    EXPECT_EQ(v.has_high, c.has_high);
    if (c.has_high) EXPECT_NEAR(v.high_depth, c.high_depth, 1e-9);
  }
  // Face 4 (between cells 4 and 1) marks cell 4 when it is the higher.
  const mc::HrCornerValue w =
      mc::hr_corner_value(2, {wet(10.0), kDry, kDry, wet(10.4, 0.6)}, {99, 99, 99, 10.3}, 0.1, -42.0);
  EXPECT_NEAR(w.level, 10.0, 1e-12);
  EXPECT_NEAR(w.high_depth, 0.6, 1e-12);
}

TEST(HrCornerLevel, BreaklineFacesOverflowFreelyOrKeepTheirCellsLevels) {
  struct Case {
    const char* name;
    mc::HrCornerCell a, b;
    double face;
    bool a_marked, b_marked;
    mc::HrSideLevels expected;
  };
  const Case cases[] = {
      // h_low 0 below 2/3 of h_high 0.6: the low side keeps 10.0, the high side 10.3 + 0.4.
      {"free overflow", wet(10.0), wet(10.9), 10.3, false, true, {true, true, 10.0, 10.7}},
      {"free overflow, the other way", wet(10.9), wet(10.0), 10.3, true, false, {true, true, 10.7, 10.0}},
      // h_low 0.5 is not below 2/3 of 0.6: each unmarked wet cell keeps its own level.
      {"drowned", wet(10.8), wet(10.9), 10.3, false, false, {true, true, 10.8, 10.9}},
      // 10.0 and 10.4 over 10.3 also overflow freely: 10.3 + 2/3 of 0.1 on the high side.
      {"barrier", wet(10.0), wet(10.4), 10.3, false, true, {true, true, 10.0, 10.3 + 0.2 / 3}},
      {"one dry", wet(10.0), kDry, 10.3, false, false, {true, false, 10.0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mc::HrSideLevels s = mc::hr_breakline_face_sides(c.a, c.b, 9.0, 9.0, c.face, c.a_marked, c.b_marked);
    EXPECT_EQ(s.a, c.expected.a);
    EXPECT_EQ(s.b, c.expected.b);
    if (s.a) EXPECT_NEAR(s.level_a, c.expected.level_a, 1e-9);
    if (s.b) EXPECT_NEAR(s.level_b, c.expected.level_b, 1e-9);
  }
  // A crest no higher than a bed is no weir: the cells keep their levels, a marked high side
  // gives none.
  const mc::HrSideLevels flat = mc::hr_breakline_face_sides(wet(10.0), wet(10.9), 10.3, 9.0, 10.3, false, false);
  EXPECT_NEAR(flat.level_a, 10.0, 1e-12);
  EXPECT_NEAR(flat.level_b, 10.9, 1e-12);
  const mc::HrSideLevels held = mc::hr_breakline_face_sides(wet(10.0), wet(10.4), 9.0, 10.3, 10.3, false, true);
  EXPECT_TRUE(held.a);
  EXPECT_FALSE(held.b);
  EXPECT_NEAR(held.level_a, 10.0, 1e-12);
}

}  // namespace
}  // namespace kivran::testing
