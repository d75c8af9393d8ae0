// The services of the classic sweeps: the level instability check and its stop, the sweep
// order, the line lists, boundary-line levels, layered constrictions in the solve, and the
// numbered end of a sweep that needs a service this build lacks.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "classic_solver/tests/sweep_basin.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

class SweepServicesTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domain_2d().set_grid(1000.0, 2000.0, 0.0, 5.0, 6, 9);
    cs::instability_report_count() = 0;
    posted_.clear();
    previous_ = core::set_gis_message_writer([](int, double x, double y) {
      posted_.push_back({core::message_record().msg_line[0], core::message_record().msg_detail, x, y});
      core::clear_message();
    });
  }
  void TearDown() override {
    core::set_gis_message_writer(previous_);
    gc::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
  struct Posted {
    std::string line;
    std::array<std::string, 3> detail;
    double x, y;
  };
  static inline std::vector<Posted> posted_;
  core::GisMessageWriter previous_ = nullptr;
};

// Sixteen reports in a run stop it; equal levels, dry cells and a set stop flag report
// nothing; a level that is not a number is reported as unstable.
TEST_F(SweepServicesTest, LevelInstabilityReportsAndTheSixteenthStops) {
  Basin<real> b(6, 9, real(5), [](int, int) { return real(0); });
  b.fill([](int, int) { return real(1); });
  const cs::LevelCheckText text{"    1:30:00 ", "m", "Lake"};
  std::int32_t stop = 0;
  auto check = [&] {
    cs::check_level_instability<real>(b.h2, b.cwet, b.row_count, b.row_cells, real(20), stop, b.g, text);
  };
  b.level(2, 7) = real(20);   // equal to the threshold: not reported
  b.level(3, 4) = real(-20);
  b.level(5, 8) = real(21);   // reported above
  check();
  ASSERT_EQ(posted_.size(), 1u);
  EXPECT_EQ(posted_[0].line, "UNSTABLE 2999 - Above  20.000m at [5;8].");
  EXPECT_EQ(posted_[0].detail[0], "Time = 1:30:00");
  EXPECT_EQ(posted_[0].detail[1], "Water Level = 21.000");
  EXPECT_EQ(posted_[0].detail[2], "2D Domain = Lake");
  double x = 0, y = 0;
  gc::domain_2d().cell_centre(5 + 2, 8 + 2, x, y);
  EXPECT_DOUBLE_EQ(posted_[0].x, x);
  EXPECT_DOUBLE_EQ(posted_[0].y, y);
  // Below, and a level that is not a number.
  b.level(5, 8) = real(1);
  b.level(1, 2) = real(-25);
  b.level(6, 9) = std::numeric_limits<real>::quiet_NaN();
  check();
  ASSERT_EQ(posted_.size(), 3u);
  EXPECT_EQ(posted_[1].line, "UNSTABLE 2999 - Below -20.000m at [1;2].");
  EXPECT_EQ(posted_[2].line, "UNSTABLE 2999 - Above  20.000m at [6;9].");
  EXPECT_EQ(posted_[2].detail[1], "Water Level = NaN");
  EXPECT_EQ(stop, 0);
  // A dry cell beyond the threshold is not reported.
  b.level(1, 2) = real(1);
  b.level(6, 9) = real(1);
  b.cwet[b.at(4, 4)] = 0;
  b.level(4, 4) = real(50);
  check();
  EXPECT_EQ(posted_.size(), 3u);
  // Three so far; twelve more leave the flag clear, the sixteenth sets it.
  b.level(1, 1) = real(30);
  for (int k = 0; k < 12; ++k) check();
  EXPECT_EQ(cs::instability_report_count(), 15);
  EXPECT_EQ(stop, 0);
  check();
  EXPECT_EQ(cs::instability_report_count(), 16);
  EXPECT_TRUE(cs::flag_set(stop));
  // With the flag set on entry the count starts again and nothing is tested.
  check();
  EXPECT_EQ(cs::instability_report_count(), 0);
  EXPECT_EQ(posted_.size(), 16u);
}

TEST(SweepOrder, AutomaticAlternatingAndFixedFirstPasses) {
  cs::SweepOrder<double> o;
  EXPECT_TRUE(o.first_pass_upward(true, 0.0)) << "+1 without the command";
  o.mode_u = cs::SweepOrderMode::kAutomatic;
  EXPECT_FALSE(o.first_pass_upward(true, 0.0)) << "a domain at rest starts at the highest line";
  EXPECT_TRUE(o.first_pass_upward(true, 2.5));
  EXPECT_FALSE(o.first_pass_upward(true, -1.0));
  o.mode_v = cs::SweepOrderMode::kAlternating;
  o.value_v = 1.0;
  EXPECT_FALSE(o.first_pass_upward(false, 9.0)) << "the stored direction negated";
  EXPECT_TRUE(o.first_pass_upward(false, 9.0));
  EXPECT_FALSE(o.first_pass_upward(false, 9.0));
  o.mode_u = cs::SweepOrderMode::kFixed;
  o.value_u = -1.0;
  EXPECT_FALSE(o.first_pass_upward(true, 5.0));
  EXPECT_FALSE(o.first_pass_upward(true, 5.0));
}

// Lines on a 6 x 9 grid: a run of computed cells lists its cells and the position after
// it; a run to the window's last column closes at j2 + 1; a nested face is listed alone.
TEST(LineLists, RunsOfComputedCellsAndNestedFaces) {
  Basin<real> b(6, 9, real(5), [](int, int) { return real(0); });
  std::fill(b.cact.begin(), b.cact.end(), 0);
  auto set = [&](int i, int j) { b.cact[b.at(i, j)] = cs::kFlagTrue; };
  for (int j : {2, 3, 4}) set(2, j);   // real row 2: cells 2..4
  for (int j : {7, 8, 9}) set(2, j);   // and 7..9, to the window's end
  b.nestu[b.at(5, 5)] = cs::kFlagTrue;
  for (int i : {3, 4}) set(i, 6);       // real column 6: cells 3..4
  const cs::SweepFields<real> f = b.fields();
  cs::build_line_lists(f.cact, f.nestu, f.nestv, f.ulines, f.vlines, b.g);
  auto line = [](const cs::LineList& l, int n) {
    std::vector<int> v;
    for (int k = 1; k <= l.n(n); ++k) v.push_back(l.pos(k, n) - 2);
    return v;
  };
  EXPECT_EQ(line(f.ulines, 4), (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10}));
  EXPECT_EQ(line(f.ulines, 7), (std::vector<int>{5}));
  EXPECT_EQ(line(f.ulines, 3), (std::vector<int>{}));
  EXPECT_EQ(line(f.vlines, 8), (std::vector<int>{3, 4, 5}));
  EXPECT_EQ(line(f.vlines, 4), (std::vector<int>{2, 3}));
}

// A single boundary cell is shifted by its own step to its wet neighbour below; a line of
// three along i takes the mean step of its members over their side neighbours in j; a line
// with no wet cell beside it keeps its levels.
TEST(BoundaryLineLevels, IsolatedCellsAndLinesShiftByTheirMeanStep) {
  Basin<real> b(6, 9, real(5), [](int, int) { return real(0); });
  b.fill([](int, int) { return real(1); });
  std::vector<real> ref(b.g.cells(), real(1));
  auto at = [&](int i, int j) { return b.at(i, j); };
  ref[at(3, 2)] = real(1.4);  // alone; wet neighbour below it in i: (2, 2) at 1
  for (int i : {2, 3, 4}) ref[at(i, 8)] = real(1.2) + real(0.1) * real(i);  // a line along i, j = 8
  ref[at(3, 7)] = real(1.1);  // its members' lower neighbours in j are (i, 7)
  std::fill(b.bf1.begin(), b.bf1.end(), real(0.5));
  std::fill(b.bf2.begin(), b.bf2.end(), real(0.25));
  b.cwet[at(5, 5)] = 0;  // (6, 5) then has no wet cell beside it
  ref[at(6, 5)] = real(3);
  std::vector<cs::BoundaryCell> cells = {{1, 3 + 2, 2 + 2}, {7, 2 + 2, 8 + 2}, {2, 3 + 2, 8 + 2},
                                         {1, 4 + 2, 8 + 2}, {5, 6 + 2, 6 + 2},  {1, 6 + 2, 5 + 2}};
  std::vector<real> level(b.h2.begin(), b.h2.end());
  cs::adjust_boundary_line_levels<real>(level, ref, b.cwet, b.bf1, b.bf2, cells, b.g);
  // Alone: a run along j (no index change), sides in i; step 1.4 - 1.0, factor BF2.
  EXPECT_NEAR(level[at(3, 2)], real(1) - real(0.4) * real(0.25), real(1e-6));
  // Along i: steps (1.4 - 1), (1.5 - 1.1), (1.6 - 1) over the cells (i, 7): mean 0.4667, BF1.
  const real s = (real(0.4) + real(0.4) + real(0.6)) / real(3);
  for (int i : {2, 3, 4}) EXPECT_NEAR(level[at(i, 8)], real(1) - s * real(0.5), real(1e-6)) << i;
  // Code 5 is not a boundary line; a cell with no wet side neighbour keeps its level.
  EXPECT_EQ(level[at(6, 6)], real(1));
  EXPECT_EQ(level[at(6, 5)], real(1));
}

// Left half 1.2 m deep, right half 1 m, behind a wall of U faces at j = 5 constricted in
// three layers: the water that passes in the first 2 s (before the waves come back from the
// basin's ends) grows with the layers' open fraction, and fully open layers pass what no
// constriction passes.
TEST(LayeredConstrictions, TheSolveCarriesTheFacesOpenFraction) {
  auto transfer = [](real open, bool constricted) {
    Basin<real> b(4, 10, real(2), [](int, int) { return real(0); });
    b.s.dt = real(0.5);
    b.s.plain_face = false;
    b.s.visc_c0 = real(0.1);
    b.fill([](int, int j) { return j <= 5 ? real(1.2) : real(1); });
    for (int i = 1; constricted && i <= 4; ++i) {
      cs::LayeredFcItem<real> e;
      e.type = 3;
      e.i = i + 2;
      e.j = 5 + 2;
      for (int k = 0; k < 3; ++k) e.b[k] = open, e.f[k] = real(0), e.z[k] = real(0.5) * real(k + 1);
      e.z[2] = real(10);  // nothing passes above the third layer
      e.t[0] = e.t[1] = real(0.5);
      b.layered.push_back(e);
    }
    for (int k = 0; k < 4; ++k) EXPECT_TRUE(b.step());
    real right = 0;
    for (int i = 1; i <= 4; ++i)
      for (int j = 6; j <= 10; ++j) right += b.h2[b.at(i, j)] - real(1);
    return right;
  };
  const real quarter = transfer(real(0.25), true), half = transfer(real(0.5), true);
  const real open = transfer(real(1), true), none = transfer(real(1), false);
  EXPECT_GT(quarter, real(0.1));
  EXPECT_GT(half, real(1.1) * quarter);
  EXPECT_GT(open, real(1.1) * half);
  EXPECT_NEAR(open, none, real(1e-4) * none);
}

// A sweep that needs a service missing from this build ends the run with a numbered
// message rather than skipping the step.
class SweepEnd : public CoreServicesTest {};

TEST_F(SweepEnd, AMissingServiceEndsTheRunWithItsMessage) {
  Basin<real> b(6, 9, real(5), [](int, int) { return real(0); });
  b.fill([](int, int) { return real(1); });
  b.steps.morphology = true;
  const std::string text = fatal_console_text(out_, [&] { ASSERT_TRUE(b.step()); });
  EXPECT_NE(text.find("ERROR 0090 - The morphology module is not available in this build."), std::string::npos)
      << text;
}

// The METHOD A sweeps' own rules on a row of cells 1 m deep with one U face between real
// cells (3, 4) and (3, 5) whose bed stands higher.
class MethodA : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domain_2d().set_grid(1000.0, 2000.0, 0.0, 5.0, 6, 9);
  }
  void TearDown() override {
    gc::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
};

// Without wetting and drying a cell whose level has fallen below its bed keeps its flags: a
// mound cell 2 m high, its level at 1.5 among neighbours at 1.
TEST_F(MethodA, WithoutWettingAndDryingNoCellIsDried) {
  for (bool wetting : {true, false}) {
    Basin<real> b(6, 9, real(5), [](int i, int j) { return i == 3 && j == 4 ? real(2) : real(0); });
    b.s.method_b = false;
    b.s.wetting_drying = wetting;
    b.fill([](int, int) { return real(1); });
    b.cwet[b.at(3, 4)] = b.cact[b.at(3, 4)] = cs::kFlagTrue;
    b.cdry[b.at(3, 4)] = 0;
    b.level(3, 4) = real(1.5);
    ASSERT_TRUE(b.u_half_step());
    EXPECT_EQ(cs::flag_set(b.cwet[b.at(3, 4)]), !wetting) << (wetting ? "dried" : "kept");
  }
}

// Free overfall off: a face of mean depth -0.05 closes without a word or a count, one of
// -0.2 is warned about and counted. The levels stand still, so the depth is the start's.
TEST_F(MethodA, WithoutFreeOverfallAFaceClosesAtItsMeanDepth) {
  struct Case {
    real level;
    bool warned;
  };
  for (const Case k : {Case{real(-0.05), false}, Case{real(-0.2), true}}) {
    Basin<real> b(6, 9, real(5), [](int, int) { return real(-1); });
    b.s.method_b = false;
    b.s.free_overfall = false;
    b.s.wetting_drying = false;
    b.s.negative_depth_warnings = true;
    b.fill([&](int, int) { return k.level; });
    b.du[b.at(3, 4)] = real(0);  // the face's bed at datum, above both levels
    b.uwet[b.at(3, 4)] = cs::kFlagTrue;
    const std::size_t before = out().size();
    ASSERT_TRUE(b.u_half_step());
    EXPECT_FALSE(cs::flag_set(b.uwet[b.at(3, 4)]));
    EXPECT_EQ(b.u1[b.at(3, 4)], real(0));
    const std::string text = out().substr(before);
    EXPECT_EQ(text.find("WARNING 2991 - Negative U depth at [3;4]."), k.warned ? text.find("WARNING") : std::string::npos)
        << text;
    EXPECT_EQ(b.counters.neg_depth_count, k.warned ? 1 : 0);
  }
}

// Free overfall on: kappa D = 0.0005 closes the face under METHOD A (below 0.001) and keeps it
// open under METHOD B (above 0.0001).
TEST_F(MethodA, AFaceOfKappaDepthHalfAMillimetreClosesUnderAAndNotB) {
  for (bool method_b : {true, false}) {
    Basin<real> b(6, 9, real(5), [](int, int) { return real(-1); });
    b.s.method_b = method_b;
    b.s.flags.side_wet_dry_depth = real(0.0001);
    b.fill([](int, int) { return real(0.000625); });
    b.du[b.at(3, 4)] = real(0);  // D = 0.000625 over the face
    ASSERT_TRUE(b.u_half_step());
    EXPECT_EQ(cs::flag_set(b.uwet[b.at(3, 4)]), method_b) << (method_b ? "METHOD B" : "METHOD A");
  }
}

}  // namespace
}  // namespace kivran::testing
