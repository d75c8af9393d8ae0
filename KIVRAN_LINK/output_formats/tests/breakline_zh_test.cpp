// Breakline ZH points: the faces round a corner and their flags, the side labels of each
// flag pattern, the nearest breakline segment, and the preparation's lines and refusal.

#include <gtest/gtest.h>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "output_formats/breakline_zh.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;

struct LabelCase {
  std::array<bool, 4> flags;
  std::int32_t nf;
  std::array<std::int32_t, 4> labels;
};
void PrintTo(const LabelCase& c, std::ostream* os) {
  for (bool f : c.flags) *os << (f ? 'F' : '-');
  *os << " nf " << c.nf;
}

class SideLabels : public ::testing::TestWithParam<LabelCase> {};

TEST_P(SideLabels, OfTheFlagPattern) {
  std::vector<of::BreaklineZhPoint> points(1);
  points[0].flag = GetParam().flags;
  points[0].nf = GetParam().nf;
  of::label_breakline_zh_sides(points);
  EXPECT_EQ(points[0].label, GetParam().labels);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, SideLabels,
    ::testing::Values(LabelCase{{true, false, false, false}, 1, {1, 2, 2, 1}},
                      LabelCase{{false, false, true, false}, 1, {1, 2, 2, 1}},
                      LabelCase{{false, false, false, true}, 1, {1, 1, 2, 2}},
                      LabelCase{{false, true, false, false}, 1, {1, 1, 2, 2}},
                      LabelCase{{false, false, false, false}, 1, {0, 0, 0, 0}},
                      LabelCase{{true, true, false, false}, 2, {1, 2, 1, 1}},
                      LabelCase{{true, false, true, false}, 2, {1, 2, 2, 1}},
                      LabelCase{{false, true, false, true}, 2, {1, 1, 2, 2}},
                      LabelCase{{false, true, true, false}, 2, {1, 1, 2, 1}},
                      LabelCase{{true, true, true, true}, 4, {1, 2, 3, 4}},
                      LabelCase{{true, true, true, false}, 3, {1, 2, 3, 1}},
                      LabelCase{{false, false, false, false}, 0, {1, 1, 1, 1}},
                      // One face found twice in its list: the walk round finds no last crossing.
                      LabelCase{{true, false, false, false}, 2, {1, 1, 1, 1}}));

class BreaklineZh : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    of::breakline_zh_table().reset();
  }
  void TearDown() override {
    of::breakline_zh_table().reset();
    CoreServicesTest::TearDown();
  }
};

// A grid of 6 by 9 padded corners; the corner (4, 7) off the diagonal.
TEST_F(BreaklineZh, FacesFlagsAndTheCornerIndex) {
  of::BreaklineZhTable& t = of::breakline_zh_table();
  t.nx = 6;
  t.ny = 9;
  t.built = true;
  of::BreaklineZhPoint p;
  p.i = 4, p.j = 7, p.breakline = 1;
  t.points = {of::BreaklineZhPoint{}, p};
  t.points[0].i = 2, t.points[0].j = 2;
  // u (4, 7) twice and u (5, 7): only the first two matches of the list count.
  t.u_faces = {{1, 1}, {4, 7}, {4, 7}, {5, 7}};
  t.v_faces = {{4, 8}, {3, 7}, {4, 7}};
  t.breaklines = {{{0.0, 100.0}, {70.0, 70.0}}};
  t.snap_distance = 5.0;
  of::process_brk_intrp_zh(0, [](int i, int j) { return std::pair{10.0 * j, 10.0 * i + 30.0}; });
  const of::BreaklineZhPoint& q = t.points[1];
  EXPECT_EQ(q.nf, 4);
  EXPECT_EQ(q.face_kind, (std::array<std::int32_t, 4>{3, 3, 4, 4}));
  EXPECT_EQ(q.face_i, (std::array<std::int32_t, 4>{4, 4, 4, 4}));
  EXPECT_EQ(q.face_j, (std::array<std::int32_t, 4>{7, 7, 8, 7}));
  EXPECT_EQ(q.flag, (std::array<bool, 4>{true, true, false, true}));
  EXPECT_EQ(q.label, (std::array<std::int32_t, 4>{1, 2, 3, 3}));
  EXPECT_EQ(t.points[0].nf, 0);
  // The record numbers at their corners, i fastest.
  EXPECT_EQ(t.corner_index[static_cast<std::size_t>(3 + 6 * 6)], 2);
  EXPECT_EQ(t.corner_index[static_cast<std::size_t>(1 + 6 * 1)], 1);
  EXPECT_EQ(std::count(t.corner_index.begin(), t.corner_index.end(), 0), 6 * 9 - 2);
  // The corner of (4, 7) is at (70, 70), on the breakline.
  EXPECT_DOUBLE_EQ(q.fx, 70.0);
  EXPECT_DOUBLE_EQ(q.fy, 70.0);
  EXPECT_EQ(out(), "Pre-processing breakline ZH points for depth interpolation\n"
                   "... Finished processing breakline ZH points for depth interpolation\n");
}

TEST_F(BreaklineZh, NearestSegment) {
  // Segments (0,0)-(10,0), (10,0)-(10,10), (10,10)-(20,10).
  const of::Breakline line{{0, 10, 10, 20}, {0, 0, 10, 10}};
  of::BreaklineZhPoint p;
  p.x1 = -5, p.y1 = -5, p.x2 = 5, p.y2 = -5;  // the segment the creator gave
  // Foot exactly at a segment's end is accepted: (10, -3) lies 3 from (10, 0).
  of::project_breakline_zh(p, line, 10.0, -3.0, 3.0);
  EXPECT_DOUBLE_EQ(p.fx, 10.0);
  EXPECT_DOUBLE_EQ(p.fy, 0.0);
  EXPECT_DOUBLE_EQ(p.x2, 10.0);
  // The first segment within reach wins: (12, 5) is 2 from the second.
  of::project_breakline_zh(p, line, 12.0, 5.0, 3.0);
  EXPECT_DOUBLE_EQ(p.x1, 10.0);
  EXPECT_DOUBLE_EQ(p.y2, 10.0);
  EXPECT_DOUBLE_EQ(p.fx, 10.0);
  EXPECT_DOUBLE_EQ(p.fy, 5.0);
  // Out of reach: the kept segment's line takes the foot.
  of::project_breakline_zh(p, line, 50.0, 50.0, 3.0);
  EXPECT_DOUBLE_EQ(p.x1, 10.0);
  EXPECT_DOUBLE_EQ(p.fx, 10.0);
  EXPECT_DOUBLE_EQ(p.fy, 50.0);
  // A breakline of one vertex gives no segment.
  of::project_breakline_zh(p, of::Breakline{{3}, {3}}, 12.0, 7.0, 100.0);
  EXPECT_DOUBLE_EQ(p.fy, 7.0);
}

}  // namespace
}  // namespace kivran::testing
