// The bed update on small domains whose flow is set by hand: a flume that slows and speeds
// up again, uniform flow, slumping, the time centring and its limit, the set-up pass.

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "mor_step.h"

namespace kivran::morphology {
namespace {

// One line of cells along j (row i = 2), padded by a ring: cells j = 2 .. n + 1.
struct Flume {
  int n, nxp = 3, nyp;
  std::vector<logical4> wet, boundary;
  std::vector<real> h, u, v, zh, zc, zu, zv;
  std::vector<std::array<real, 1>> unused;
  std::vector<real> slices;
  std::vector<std::int32_t> code;
  SedimentParameters p;
  StepFields f;
  DomainSlices s;

  explicit Flume(int cells, real cell = real(10)) : n(cells), nyp(cells + 2) {
    const std::size_t N = static_cast<std::size_t>(nxp * nyp);
    wet.assign(N, 0);
    boundary.assign(N, 0);
    for (auto* a : {&h, &u, &v, &zh, &zc, &zu, &zv}) a->assign(N, real(0));
    slices.assign(N * kRealSlices, real(0));
    code.assign(N, 1);
    s.nxp = nxp;
    s.nyp = nyp;
    s.morphology = true;
    for (int k = 0; k < kRealSlices; ++k) s.r[k] = slices.data() + k * N;
    s.bed_code = code.data();
    std::fill(s.r[kD50], s.r[kD50] + N, real(0.0003));
    std::fill(s.r[kD90], s.r[kD90] + N, real(0.0005));
    std::fill(s.r[kInsituVoids], s.r[kInsituVoids] + N, real(0.4));
    std::fill(s.r[kDepositionVoids], s.r[kDepositionVoids] + N, real(0.4));
    std::fill(s.r[kBedLimit], s.r[kBedLimit] + N, real(-99999));
    p.fall_velocity_auto = p.current_roughness_auto = p.reference_level_auto = false;
    p.fall_velocity = real(0.0439);
    p.current_roughness = real(0.05);
    p.reference_level = real(0.025);
    for (int j = 2; j <= n + 1; ++j) {
      wet[at(2, j)] = -1;
      h[at(2, j)] = real(2);  // bed at 0: 2 m deep
    }
    boundary[at(2, 2)] = boundary[at(2, n + 1)] = -1;
    f.wet = wet.data();
    f.boundary = boundary.data();
    f.h = h.data();
    f.u = u.data();
    f.v = v.data();
    f.zh = zh.data();
    f.zc = zc.data();
    f.zu = zu.data();
    f.zv = zv.data();
    f.nxp = nxp;
    f.nyp = nyp;
    f.i_first = f.i_last = 2;
    f.j_first = 2;
    f.j_last = n + 1;
    f.cell_size = f.cell_size_j = f.cell_size_i = cell;
    f.dt = real(5);
  }
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1 + (j - 1) * nxp); }
  // The speed of U face (2, j), between cells j and j + 1.
  void face_speed(int j, real speed) { u[at(2, j)] = speed; }
  real change(int j) const { return s.r[kDz][at(2, j)]; }
  real bed(int j) const { return -zc[at(2, j)]; }
  void step() { mor_bed_update(f, s, p); }
};

// Cells 2-4 at 1.0 m/s, 5-8 at 0.8 m/s, 9-11 at 1.0 m/s again.
Flume slowing_flume() {
  Flume fl(10);
  for (int j = 1; j <= 11; ++j) fl.face_speed(j, j >= 5 && j <= 8 ? real(0.8) : real(1.0));
  return fl;
}

TEST(BedStep, FlumeDepositsWhereItSlowsAndErodesWhereItSpeedsUp) {
  Flume fl = slowing_flume();
  fl.step();
  // Bed load 0.1034 - 0.0380 and the settled share of 0.1301 - 0.0283 kg/m/s over 5 s, into
  // 10 m of bed of voids 0.4: 2.308e-5 m raw, half of it applied.
  EXPECT_NEAR(fl.change(5), 0.5 * 2.308e-5, 0.002e-5);
  EXPECT_NEAR(fl.bed(5), 0.5 * 2.308e-5, 0.002e-5);
  for (int j = 6; j <= 8; ++j) EXPECT_GT(fl.change(j), 0) << j;
  EXPECT_LT(fl.change(9), -0.5 * 0.0654 * 5 / 15900.0);
  // Uniform reaches keep their bed.
  for (int j : {2, 3, 4, 10, 11}) EXPECT_EQ(fl.change(j), 0) << j;
  // Equal voids: what settles in the slow reach is what the fast one takes.
  real net = 0;
  for (int j = 2; j <= 11; ++j) net += fl.change(j);
  EXPECT_NEAR(net, 0, 1e-5 * std::abs(fl.change(5)) + 1e-12);
  // The next step keeps the balance with the previous change in its mean.
  fl.step();
  net = 0;
  for (int j = 2; j <= 11; ++j) net += fl.change(j);
  EXPECT_NEAR(net, 0, 1e-4 * std::abs(fl.change(5)) + 1e-12);
  EXPECT_GT(fl.change(5), 0.5 * 2.308e-5);
}

TEST(BedStep, UniformFlowLeavesTheBed) {
  Flume fl(10);
  for (int j = 1; j <= 11; ++j) fl.face_speed(j, real(1.0));
  fl.step();
  for (int j = 2; j <= 11; ++j) EXPECT_EQ(fl.bed(j), 0) << j;
}

// A line that ends at a face no water crosses (a wall, not a boundary): what the flow
// carries to it settles in the last cell instead of leaving the domain.
TEST(BedStep, SedimentCarriedToAClosedFaceStaysInTheDomain) {
  Flume fl(3);
  fl.boundary[fl.at(2, 4)] = 0;
  for (int j = 1; j <= 2; ++j) fl.face_speed(j, real(1.0));
  fl.face_speed(3, real(0.8));
  fl.step();
  // The 0.1301 + 0.1034 kg/m/s that enter at 1.0 m/s, over 5 s into 10 m of voids 0.4,
  // half of it applied.
  real net = 0;
  for (int j = 2; j <= 4; ++j) net += fl.change(j);
  EXPECT_NEAR(net, 0.5 * (0.1301 + 0.1034) * 5 / (2650 * 0.6 * 10), 0.002e-5);
  EXPECT_GT(fl.change(4), 0);
}

// Flows that meet: 1.0 m/s from the low end, and from the high end 1.0 m/s slowing to
// 0.8 m/s, whose load settles on its way. The cell where they meet takes what each brings,
// and nothing leaves the line: all that comes in at both ends stays.
TEST(BedStep, WhereTwoFlowsMeetEachSettlesWhatItCarries) {
  Flume fl(6);
  for (int j = 1; j <= 3; ++j) fl.face_speed(j, real(1.0));
  for (int j = 4; j <= 5; ++j) fl.face_speed(j, real(-0.8));
  fl.face_speed(6, real(-1.0));
  fl.step();
  real net = 0;
  for (int j = 2; j <= 7; ++j) net += fl.change(j);
  EXPECT_NEAR(net, 0.5 * 2 * (0.1301 + 0.1034) * 5 / (2650 * 0.6 * 10), 0.004e-5);
  EXPECT_GT(fl.change(4), 0);
}

TEST(BedStep, ChangeIsRelaxedAndLimited) {
  Flume fl = slowing_flume();
  fl.f.dt = real(5e5);  // a raw change of metres
  fl.step();
  EXPECT_FLOAT_EQ(fl.change(5), 0.1f);
  EXPECT_FLOAT_EQ(fl.change(9), -0.1f);
  EXPECT_FLOAT_EQ(fl.s.r[kDzPrevious][fl.at(2, 5)], 0.1f);
}

TEST(BedStep, EvenCodesAndDryCellsDoNotChange) {
  Flume fl = slowing_flume();
  fl.code[fl.at(2, 5)] = 2;
  fl.wet[fl.at(2, 6)] = 0;
  fl.s.r[kDzPrevious][fl.at(2, 6)] = real(0.05);
  fl.step();
  EXPECT_EQ(fl.change(5), 0);
  EXPECT_EQ(fl.change(6), 0);
  EXPECT_EQ(fl.s.r[kDzPrevious][fl.at(2, 6)], 0);
  EXPECT_EQ(fl.bed(5), 0);
}

TEST(BedStep, BedAtItsLimitTakesNoSuspendedLoadButPassesItOn) {
  Flume fl = slowing_flume();
  fl.s.r[kBedLimit][fl.at(2, 9)] = real(0);  // bed 0 is at the limit
  fl.step();
  EXPECT_NEAR(fl.change(9), -0.5 * 0.0654 * 5 / 15900.0, 0.005e-5);  // bed load only
  EXPECT_LT(fl.change(10), 0);  // the next cell picks up what the limited one could not
  EXPECT_GT(fl.change(5), 0);
}

struct SlumpCase {
  const char* what;
  double high_bed;
  int high_code;
  double high_limit;
  double moved;  // into the low cell
  double slope = 1;
};

class Slumping : public ::testing::TestWithParam<SlumpCase> {};

// Still water over two 5 m cells, the second one higher.
TEST_P(Slumping, HigherNeighbourGivesUpToTheLimit) {
  const SlumpCase c = GetParam();
  Flume fl(2, real(5));
  for (auto* a : {&fl.h}) (*a)[fl.at(2, 2)] = (*a)[fl.at(2, 3)] = real(10);
  fl.zc[fl.at(2, 3)] = static_cast<real>(-c.high_bed);
  fl.code[fl.at(2, 3)] = c.high_code;
  fl.s.r[kBedLimit][fl.at(2, 3)] = static_cast<real>(c.high_limit);
  fl.p.slump_slope = static_cast<real>(c.slope);
  fl.step();
  EXPECT_NEAR(fl.bed(2), c.moved, 1e-5) << c.what;
  if (c.high_code > 0) {
    EXPECT_NEAR(fl.bed(3), c.high_bed - c.moved, 1e-5) << c.what;
  }
}
INSTANTIATE_TEST_SUITE_P(Cases, Slumping,
                         ::testing::Values(SlumpCase{"5.3 m over 5 m", 5.3, 1, -99999, 0.1},
                                           SlumpCase{"not steeper than the slope", 4.9, 1, -99999, 0.0},
                                           SlumpCase{"outside the morphology area", 5.3, 0, -99999, 0.0},
                                           SlumpCase{"held by its own limit", 5.3, 1, 5.3, 0.0},
                                           SlumpCase{"no more than lies above its limit", 5.3, 1, 5.25, 0.05},
                                           SlumpCase{"2.55 m over 5 m at a slope of 2", 2.55, 1, -99999, 0.05, 2}));

TEST(BedStep, SetUpClearsOutsideCodesCapsLimitsAndSmooths) {
  Flume fl(3);
  fl.zc[fl.at(2, 2)] = real(-1);
  fl.zc[fl.at(2, 3)] = real(-2);
  fl.zc[fl.at(2, 4)] = real(-4);
  fl.s.r[kBedLimit][fl.at(2, 3)] = real(3);
  fl.zu[fl.at(2, 4)] = real(7);  // toward the ring: stays
  fl.p.cell_sides_high = true;
  mor_setup_pass(fl.f, fl.s, fl.p);
  EXPECT_EQ(fl.code[fl.at(1, 2)], 0);
  EXPECT_EQ(fl.code[fl.at(2, 5)], 0);
  EXPECT_EQ(fl.code[fl.at(2, 3)], 1);
  EXPECT_EQ(fl.s.r[kBedLimit][fl.at(2, 3)], real(2));
  EXPECT_EQ(fl.zu[fl.at(2, 2)], real(-2));  // the higher bed of cells 2 and 3
  EXPECT_EQ(fl.zu[fl.at(2, 4)], real(7));
  EXPECT_EQ(fl.zh[fl.at(2, 2)], real(-1.5));  // mean of the morphology cells at the corner
  fl.p.cell_sides_high = false;
  mor_smooth_zpts(fl.f, fl.s, fl.p);
  EXPECT_EQ(fl.zu[fl.at(2, 3)], real(-3));
}

}  // namespace
}  // namespace kivran::morphology
