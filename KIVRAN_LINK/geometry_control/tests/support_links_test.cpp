// 2D/2D link routines on two small domains: a working grid of 7 x 6 cells linked to a grid
// of 6 x 5 cells.

#include <gtest/gtest.h>

#include <vector>

#include "geometry_control/links_2d2d.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

struct Store {
  Store(int nx, int ny) : nx(nx), ny(ny) {}
  template <class T>
  gc::GridView<T> make(std::vector<std::vector<T>>& pool, T v) {
    pool.emplace_back(static_cast<std::size_t>(nx * ny), v);
    return {pool.back().data(), nx, ny};
  }
  gc::GridView<real> r(real v = real(0)) { return make(reals, v); }
  gc::GridView<std::int32_t> i(std::int32_t v = 0) { return make(ints, v); }
  int nx, ny;
  std::vector<std::vector<real>> reals;
  std::vector<std::vector<std::int32_t>> ints;
};

TEST(SideDepth, MeanLevelPlusBedUnlessTheOverfallIsDeeper) {
  gc::SideDepthRule<real> rule;
  EXPECT_NEAR(gc::side_depth<real>(1, 2, real(0.5), rule), real(2.0), real(1e-6));
  rule.supercritical_switching = true;
  rule.free_overfall_factor = real(0.9);
  EXPECT_NEAR(gc::side_depth<real>(1, 2, real(0.5), rule), real(2.25), real(1e-6));
  rule.free_overfall_factor = real(0.5);
  EXPECT_NEAR(gc::side_depth<real>(1, 2, real(0.5), rule), real(2.0), real(1e-6));
}

// Link line between working cells A (4, 2) and B (4, 3), ratio 2.5: four points (2..5, 3) of
// the linked grid, the first two following A. Levels: A 1 then 2, B 2 then 4, t = 0.5.
TEST(LinkLine, LevelsAlongTheLineByWhichCellsAreHeld) {
  Store work(7, 6), linked(6, 5);
  gc::LinkLineGrids<real> g{work.r(), work.r(), work.i(), linked.r(), linked.r(real(-1))};
  g.level1(4, 2) = real(1);
  g.level2(4, 2) = real(2);
  g.level1(4, 3) = real(2);
  g.level2(4, 3) = real(4);
  g.linked_bed(4, 3) = real(-3);  // point 2 has its bed at 3 m
  const std::vector<gc::LinkLineElement<real>> elements{{4, 2, 4, 3, 0, 0, 0, 0, 2, 3, 1, 0}};
  struct Case {
    bool a, b;
    std::vector<double> levels;
  };
  const Case cases[] = {
      // x = j / 2.5; point 3 lies at x = 1.2, beyond B's level, and point 2 is held up by its bed.
      {false, false, {1.5, 2.1, 3.0, 3.3}},
      {true, false, {0.0, 0.0, 3.0, 3.0}},
      {false, true, {1.5, 1.5, 3.0, 0.0}},
      {true, true, {0.0, 0.0, 3.0, 0.0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "A held " << c.a << ", B held " << c.b);
    g.cell_flag(4, 2) = c.a ? gc::kTrue : 0;
    g.cell_flag(4, 3) = c.b ? gc::kTrue : 0;
    gc::half_step_part_c<real>(elements, g, real(2.5), real(0.5));
    for (int j = 0; j < 4; ++j)
      EXPECT_NEAR(g.linked_boundary_level(2 + j, 3), real(c.levels[j]), real(1e-5)) << j;
    EXPECT_EQ(g.linked_boundary_level(6, 3), real(-1));  // R + 1 points only
    EXPECT_EQ(g.linked_boundary_level(2, 2), real(-1));
  }
}

// Linked cell (3, 3) with open neighbours all round; working cell (5, 2). Side flows:
// P = 0.5 x 1.6 x 3 / 2 = 1.2, Q = -0.25 x 1.4 x 3 / 2 = -0.525, R = 1 x 1.55 x 2 / 2 = 1.55,
// S = 2 x min(1.45, 1.0) x (2 x 0.5) / 2 = 1.0 (limited depth, width factor 0.5).
class LinkFlowTest : public ::testing::Test {
 protected:
  Store linked{6, 5}, work{7, 6};
  gc::LinkedSides<real> s;
  gc::WorkingLinkSides w;
  std::array<gc::GridView<real>, 2> acc;
  void SetUp() override {
    s.cell_flag = linked.i(gc::kTrue);
    s.side_flag = {linked.i(gc::kTrue), linked.i(gc::kTrue)};
    s.velocity = {linked.r(), linked.r()};
    s.bed_depth = {linked.r(real(0.5)), linked.r(real(0.5))};
    s.limiting_depth = {linked.r(real(99)), linked.r(real(99))};
    s.width_factor = {linked.r(real(1)), linked.r(real(1))};
    s.level = linked.r();
    s.cell_dx = real(2);
    s.cell_dy = real(3);
    s.level(3, 3) = real(1.0);
    s.level(3, 2) = real(1.2);
    s.level(3, 4) = real(0.8);
    s.level(2, 3) = real(1.1);
    s.level(4, 3) = real(0.9);
    s.velocity[0](3, 2) = real(0.5);
    s.velocity[0](3, 3) = real(-0.25);
    s.velocity[1](2, 3) = real(1.0);
    s.velocity[1](3, 3) = real(2.0);
    s.limiting_depth[1](3, 3) = real(1.0);
    s.width_factor[1](3, 3) = real(0.5);
    w = {work.i(), work.i(), work.i(), work.i()};
    acc = {work.r(), work.r()};
  }
  void run() {
    const std::vector<gc::LinkPair<real>> pairs{{3, 3, 5, 2}};
    gc::half_step_part_e<real>(pairs, s, w, acc, real(2), gc::SideDepthRule<real>{});
  }
};

TEST_F(LinkFlowTest, LinkSidesOfTheWorkingCellChooseTheFlows) {
  const real P = real(1.2), Q = real(-0.525), R = real(1.55), S = real(1.0);
  struct Case {
    const char* sides;  // link sides of working cell (5, 2): "<" m-1, ">" m+1, "^" n-1, "v" n+1
    real m_minus, m_plus, n_minus, n_plus;  // accumulated at (5, 1), (5, 2) along m; (4, 2), (5, 2) along n
  };
  const Case cases[] = {
      {"<v", P, 0, 0, S}, {"<^", P, 0, R, 0}, {"<", P, 0, 0, 0},   {">v", 0, Q, 0, S},
      {">^", 0, Q, R, 0}, {">", 0, Q, 0, 0},  {"<>", P, 0, 0, 0},  {"^v", 0, 0, R, 0},
      {"v", 0, 0, 0, S},  {"", 0, 0, 0, 0},   {"<^v", P, 0, 0, S},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sides);
    const std::string sides = c.sides;
    w.toward_m_minus(5, 2) = sides.find('<') != std::string::npos ? gc::kTrue : 0;
    w.toward_m_plus(5, 2) = sides.find('>') != std::string::npos ? gc::kTrue : 0;
    w.toward_n_minus(5, 2) = sides.find('^') != std::string::npos ? gc::kTrue : 0;
    w.toward_n_plus(5, 2) = sides.find('v') != std::string::npos ? gc::kTrue : 0;
    acc[0].fill(0);
    acc[1].fill(0);
    run();
    EXPECT_NEAR(acc[0](5, 1), c.m_minus, real(1e-5));
    EXPECT_NEAR(acc[0](5, 2), c.m_plus, real(1e-5));
    EXPECT_NEAR(acc[1](4, 2), c.n_minus, real(1e-5));
    EXPECT_NEAR(acc[1](5, 2), c.n_plus, real(1e-5));
  }
}

TEST_F(LinkFlowTest, ClosedSidesAndWidthFactorSwitch) {
  w.toward_m_plus(5, 2) = gc::kTrue;
  w.toward_n_plus(5, 2) = gc::kTrue;
  s.cell_flag(3, 4) = 0;  // the neighbour across the K+1 side is not held
  run();
  EXPECT_EQ(acc[0](5, 2), real(0));
  EXPECT_NEAR(acc[1](5, 2), real(1.0), real(1e-5));
  s.width_factors_off = true;  // full depth 1.45 and full width 2
  acc[1].fill(0);
  run();
  EXPECT_NEAR(acc[1](5, 2), real(2.9), real(1e-5));
}

}  // namespace
}  // namespace kivran::testing
