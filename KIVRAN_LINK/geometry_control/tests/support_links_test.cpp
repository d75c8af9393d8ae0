// 2D/2D link routines on two small domains: a working grid of 7 x 6 cells linked to a grid
// of 6 x 5 cells.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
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

// Working cell (4, 3) of the 7 x 6 grid with its four neighbours; dx 2, dy 3, bed depth 0.5.
// Side depths: m-1 1.6, m+1 1.4, n-1 1.55, n+1 min(1.45, 1.0) with width factor 0.5, so the
// side flows are m-1 0.5 x 1.6 x 3 = 2.4, m+1 -0.25 x 1.4 x 3 = -1.05, n-1 1 x 1.55 x 2 = 3.1
// and n+1 2 x 1.0 x 1 = 2.0.
class WorkingCellTest : public ::testing::Test {
 protected:
  Store work{7, 6}, linked{6, 5};
  gc::DomainSides<real> s;
  gc::WorkingLinkSides w;
  std::vector<gc::LinkPair<real>> pairs{{3, 3, 4, 3}};
  std::vector<gc::LinkElementValues<real>> values = std::vector<gc::LinkElementValues<real>>(1);
  void SetUp() override {
    s.cell_flag = work.i(gc::kTrue);
    s.side_flag = {work.i(gc::kTrue), work.i(gc::kTrue)};
    s.velocity = {work.r(), work.r()};
    s.bed_depth = {work.r(real(0.5)), work.r(real(0.5))};
    s.limiting_depth = {work.r(real(99)), work.r(real(99))};
    s.width_factor = {work.r(real(1)), work.r(real(1))};
    s.level = work.r();
    s.cell_dx = real(2);
    s.cell_dy = real(3);
    s.level(4, 3) = real(1.0);
    s.level(4, 2) = real(1.2);
    s.level(4, 4) = real(0.8);
    s.level(3, 3) = real(1.1);
    s.level(5, 3) = real(0.9);
    s.velocity[0](4, 2) = real(0.5);
    s.velocity[0](4, 3) = real(-0.25);
    s.velocity[1](3, 3) = real(1.0);
    s.velocity[1](4, 3) = real(2.0);
    s.limiting_depth[1](4, 3) = real(1.0);
    s.width_factor[1](4, 3) = real(0.5);
    w = {work.i(), work.i(), work.i(), work.i()};
  }
  void link_sides(const std::string& sides) {
    auto flag = [&](char c) { return sides.find(c) != std::string::npos ? gc::kTrue : 0; };
    w.toward_m_minus(4, 3) = flag('<');
    w.toward_m_plus(4, 3) = flag('>');
    w.toward_n_minus(4, 3) = flag('^');
    w.toward_n_plus(4, 3) = flag('v');
  }
};

// Level change with gathered flows b(4, 2) 0.3, b(4, 3) 0.2, c(3, 3) 0.1, c(4, 3) 0.4 and a
// half step of 10: dH = (G - 0.3 + 0.2 - 0.1 + 0.4 - M + Q - R) / 6 x 10.
TEST_F(WorkingCellTest, LevelChangeFromLinkSidesAndGatheredFlows) {
  struct Case {
    const char* sides;
    bool m_minus_closed, masked;
    double level_change;  // NAN: the element keeps its values
    double source;
  };
  const Case cases[] = {
      {"<>^v", false, false, (2.4 + 0.2 + 1.05 + 3.1 - 2.0) / 6 * 10, 0},
      {"<", false, false, (2.4 + 0.2) / 6 * 10, 0},
      {"<", true, false, 0.2 / 6 * 10, 0},  // a closed link side passes no flow
      {"", false, false, NAN, 0.2 / 6},     // no link side: the gathered flow feeds the cell
      {"<>^v", false, true, NAN, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sides << (c.m_minus_closed ? " closed" : "") << (c.masked ? " masked" : ""));
    link_sides(c.sides);
    s.side_flag[0](4, 2) = c.m_minus_closed ? 0 : gc::kTrue;
    std::array<gc::GridView<real>, 2> acc{work.r(), work.r()};
    acc[0](4, 2) = real(0.3);
    acc[0](4, 3) = real(0.2);
    acc[1](3, 3) = real(0.1);
    acc[1](4, 3) = real(0.4);
    gc::LinkLevelGrids<real> g{work.i(), work.r(real(-5)), work.r()};
    g.masked(4, 3) = c.masked ? gc::kTrue : 0;
    values[0] = {};
    values[0].level_change = real(-7);
    values[0].accumulated_level = real(1);
    gc::half_step_part_f<real>(pairs, values, s, w, acc, g, real(10), gc::SideDepthRule<real>{});
    if (std::isnan(c.level_change)) {
      EXPECT_EQ(values[0].level_change, real(-7));
      EXPECT_EQ(values[0].accumulated_level, real(1));
      EXPECT_EQ(g.link_level(4, 3), real(-5));
    } else {
      EXPECT_NEAR(values[0].level_change, real(c.level_change), real(1e-4));
      EXPECT_NEAR(values[0].accumulated_level, real(1 + c.level_change), real(1e-4));
      EXPECT_NEAR(g.link_level(4, 3), real(1 + c.level_change), real(1e-4));
    }
    EXPECT_NEAR(g.source(4, 3), real(c.source), real(1e-6));
    for (int m = 1; m <= 6; ++m)
      for (int n = 1; n <= 7; ++n) ASSERT_TRUE(acc[0](n, m) == 0 && acc[1](n, m) == 0) << n << "," << m;
  }
}

// Linked cell (3, 3) of the 6 x 5 grid; ratio 1.5, so the cells two away are read: levels
// (3, 1) 2.0, (3, 5) 2.5, (1, 3) 3.0, (5, 3) 3.5. Side fluxes m-1 2.0, m+1 -1.45, n-1 3.5 and
// n+1 +-2.4 against the local flows above give, at 1.5 / 6 x 10 = 2.5 per unit, corrections
// m-1 -1, m+1 +1, n-1 +1, n+1 -1 (0 when the n+1 flux turns against the flow). The second
// estimate is 1; the side toward m-1 never goes below 3.2, the one toward n+1 below 0.75.
TEST_F(WorkingCellTest, BoundaryLevelsOnLinkSides) {
  struct Case {
    const char* sides;
    double n_plus_flux;
    int excluded_l, excluded_k;  // linked cell left out (0: none)
    double boundary, correction;
    std::array<double, 4> side_levels;  // at m-1, m+1, n-1, n+1; -9 untouched
  };
  const Case cases[] = {
      {"<v", 2.4, 0, 0, 3.5, -0.5, {3.2, -9, -9, 3.0}},
      {"<v", -2.4, 0, 0, 3.5, 0.0, {3.5, -9, -9, 3.5}},
      {"<>^", 2.4, 0, 0, 3.0, 1.0, {4.0, 4.0, 4.0, -9}},  // sides tested m-1, m+1, n-1: the last wins
      {"<>^v", 2.4, 0, 0, 3.5, 0.5, {4.0, 4.0, 4.0, 4.0}},
      {"<v", 2.4, 5, 3, 0.75, 0.0, {3.2, -9, -9, 0.75}},  // beyond the n+1 side: its own lowest level
      {"<v", 2.4, 3, 3, 9.0, 0.5, {-9, -9, -9, -9}},      // the linked cell itself left out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.sides << " flux " << c.n_plus_flux << " out " << c.excluded_l << ","
                                      << c.excluded_k);
    link_sides(c.sides);
    gc::LinkBoundaryGrids<real> g{linked.i(), linked.r(), {work.r(), work.r()}, {work.r(), work.r()},
                                  {work.r(real(7)), work.r(real(7))}, {work.r(real(-9)), work.r(real(-9))}};
    g.linked_level(3, 1) = real(2.0);
    g.linked_level(3, 5) = real(2.5);
    g.linked_level(1, 3) = real(3.0);
    g.linked_level(5, 3) = real(3.5);
    if (c.excluded_l != 0) g.linked_excluded(c.excluded_l, c.excluded_k) = gc::kTrue;
    g.side_bound[0](4, 2) = real(-3.2);
    g.side_bound[1](4, 3) = real(-0.75);
    g.flux[0](4, 2) = real(2.0);
    g.flux[0](4, 3) = real(-1.45);
    g.flux[1](3, 3) = real(3.5);
    g.flux[1](4, 3) = real(c.n_plus_flux);
    values[0] = {};
    values[0].boundary_value = real(9);
    values[0].correction = real(-3);
    values[0].second_estimate = real(1);
    gc::half_step_part_d<real>(pairs, values, s, w, g, real(1.5), real(10), gc::SideDepthRule<real>{});
    EXPECT_NEAR(values[0].boundary_value, real(c.boundary), real(1e-4));
    EXPECT_NEAR(values[0].correction, real(c.correction), real(1e-4));
    EXPECT_NEAR(values[0].second_estimate, real(c.correction), real(1e-4));
    const std::array<real, 4> got{g.side_level[0](4, 2), g.side_level[0](4, 3), g.side_level[1](3, 3),
                                  g.side_level[1](4, 3)};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], real(c.side_levels[i]), real(1e-4)) << "side " << i;
    if (std::string(c.sides) == "<v") {
      // Fluxes and friction work are cleared on the link sides only, and only when the cell is linked.
      const bool cleared = c.excluded_l != 3;
      EXPECT_EQ(g.flux[0](4, 2) == 0, cleared);
      EXPECT_EQ(g.flux[1](4, 3) == 0, cleared);
      EXPECT_EQ(g.friction_work[0](4, 2) == 0, cleared);
      EXPECT_EQ(g.friction_work[1](4, 3) == 0, cleared);
      EXPECT_EQ(g.flux[0](4, 3), real(-1.45));
      EXPECT_EQ(g.friction_work[0](4, 3), real(7));
    }
  }
}

// Working cells (4, 3) -> linked (3, 2), and (2, 1) on the grid's edge -> linked (5, 4).
TEST_F(WorkingCellTest, SideFlowsAndDepthsHandedToTheLinkedGrid) {
  gc::LinkHandOverGrids<real> g{{work.i(gc::kTrue), work.i(gc::kTrue)},
                                {work.i(gc::kTrue), work.i(gc::kTrue)},
                                {work.r(), work.r()},
                                s.bed_depth,
                                s.level,
                                {linked.r(real(-9)), linked.r(real(-9))},
                                {linked.r(real(-9)), linked.r(real(-9))}};
  g.flow[0](4, 2) = real(0.5);
  g.flow[0](4, 3) = real(-0.25);
  g.flow[1](3, 3) = real(1.0);
  g.flow[1](4, 3) = real(2.0);
  g.open_b[1](4, 3) = 0;  // open in one flag grid only: closed
  g.flow[0](2, 1) = real(0.7);
  const std::vector<gc::LinkPair<real>> hand{{3, 2, 4, 3}, {5, 4, 2, 1}};
  gc::half_step_part_g<real>(hand, g, gc::SideDepthRule<real>{});
  struct Expect {
    int dir, l, k;
    double flow, depth;
  };
  const Expect expect[] = {
      {0, 3, 1, 0.5, 1.6},      {0, 3, 2, -0.25, 1.4}, {1, 2, 2, 1.0, 1.55}, {1, 3, 2, 0.0, 0.0001},
      {0, 5, 3, 0.0, 0.0001},  // the edge cell's side toward m-1 lies outside the grid
      {0, 5, 4, 0.7, 0.5},
  };
  for (const Expect& e : expect) {
    EXPECT_NEAR(g.linked_flow[e.dir](e.l, e.k), real(e.flow), real(1e-6)) << e.dir << " " << e.l << "," << e.k;
    EXPECT_NEAR(g.linked_depth[e.dir](e.l, e.k), real(e.depth), real(1e-6)) << e.dir << " " << e.l << "," << e.k;
  }
  EXPECT_EQ(g.linked_flow[0](3, 3), real(-9));
}

TEST(LinkSweep, RoutinesRunByTheDomainsLinks) {
  struct Case {
    bool elements, linked, copy;
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {false, false, false, "", ""}, {true, false, false, "c", "ge"}, {true, true, true, "cx", "ge"},
      {true, true, false, "cfd", "ge"}, {false, true, false, "fd", ""}, {false, true, true, "x", ""},
  };
  for (const Case& c : cases) {
    std::string log;
    auto step = [&](char ch) { return [&log, ch] { log += ch; }; };
    const gc::LinkSweepSteps steps{step('c'), step('x'), step('f'), step('d'), step('g'), step('e')};
    const gc::LinkSweepState state{c.elements, c.linked, c.copy};
    gc::link_steps_before_rows(state, steps);
    EXPECT_EQ(log, c.before) << c.elements << c.linked << c.copy;
    log.clear();
    gc::link_steps_after_rows(state, steps);
    EXPECT_EQ(log, c.after) << c.elements << c.linked << c.copy;
  }
}

}  // namespace
}  // namespace kivran::testing
