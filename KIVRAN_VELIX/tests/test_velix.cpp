// Behaviour of the grid solver library through its C interface.

#include <gtest/gtest.h>


#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>

#include "cuda_driver.h"
#include "stand_in_cuda.h"
#include "kivran_testing.h"
#include "velix_api.h"
#include "velix_model.h"
#include "velix_stages.h"
#include "velix_team.h"

using namespace velix_test;
namespace kt = kivran::testing;

namespace {

constexpr bool kDouble = sizeof(real) == 8;

// The tests of a team's meeting points need a thread per slab (a thread that
// carries several slabs meets its own slabs without waiting); the tests that group
// slabs on threads say so, for their scope.
const bool kThreadPerSlab = (kivran::velix::set_slabs_per_thread(1), true);
struct SlabsPerThread {
  explicit SlabsPerThread(int n) { kivran::velix::set_slabs_per_thread(n); }
  ~SlabsPerThread() { kivran::velix::set_slabs_per_thread(1); }
  SlabsPerThread(const SlabsPerThread&) = delete;
  SlabsPerThread& operator=(const SlabsPerThread&) = delete;
};

// Bumpy bed in eighths (exact in both precisions) with two dry islands above a
// still level of 1.
ModelSetup lake_at_rest(int scheme, int order, int slabs) {
  ModelSetup s;
  s.nx = 24;
  s.ny = 14;
  s.scheme = scheme;
  s.order = order;
  s.slabs = slabs;
  s.nutC = 0.01;
  s.timestep = 0.05;
  s.terrain([](int i, int j) {
    const bool island = (i >= 5 && i <= 7 && j >= 4 && j <= 6) || (i == 15 && j >= 8 && j <= 10);
    const real z = island ? real(1.5) : real(0.125) * static_cast<real>((i * 3 + j * 5) % 7);
    return std::pair<real, real>{z, island ? real(0.001) : real(1) - z};
  });
  return s;
}


}  // namespace

TEST(VelixFrame, VersionIs2280) {
  int major = 0, minor = 0, patch = 0;
  velixDLLVersion(&major, &minor, &patch);
  EXPECT_EQ(major * 10000 + minor * 100 + patch, 22800);
}

// A still lake over a bumpy bed with dry islands stays exactly still.
class LakeAtRest : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(LakeAtRest, StaysStill) {
  const auto [scheme, order, slabs] = GetParam();
  ModelSetup s = lake_at_rest(scheme, order, slabs);
  ASSERT_EQ(build(s), 0);
  const Fields before = pull(s);
  // Across the library's wall-clock limit per call: a slow (sanitizer) build may need two.
  const RunResult r = run_until(1.0);
  ASSERT_EQ(r.err, 0);
  EXPECT_DOUBLE_EQ(r.tEnd, 1.0);
  const Fields after = pull(s);
  const real tol = kDouble ? real(0) : real(1e-6);
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) {
      const std::size_t p = s.at(i, j);
      ASSERT_NEAR(after.level[p], before.level[p], tol) << "cell " << i << "," << j;
      ASSERT_NEAR(after.u[p], 0, tol) << "cell " << i << "," << j;
      ASSERT_NEAR(after.v[p], 0, tol) << "cell " << i << "," << j;
    }
  EXPECT_EQ(stats().counts[0], 20);
}

INSTANTIATE_TEST_SUITE_P(SchemesOrdersSlabs, LakeAtRest,
                         ::testing::Combine(::testing::Values(1, 2, 4), ::testing::Values(1, 2),
                                            ::testing::Values(1, 2, 3, 4)));

// Water sloshing in a sealed box, wetting and drying a sloping beach, keeps its volume.
TEST(VelixConservation, ClosedBoxKeepsItsVolume) {
  ModelSetup s;
  s.nx = 30;
  s.ny = 16;
  s.scheme = 2;
  s.order = 2;
  s.adaptive = true;
  s.timestep = 0.05;
  s.terrain([](int i, int) {
    const double z = 0.02 * i;
    return std::pair<double, double>{z, std::max((i < 10 ? 1.0 : 0.5) - z, 0.001)};
  });
  ASSERT_EQ(build(s), 0);
  const double v0 = stored_volume(s, pull(s).hAve);
  ASSERT_EQ(run_until(20.0).err, 0);
  const double v1 = stored_volume(s, pull(s).hAve);
  EXPECT_NEAR(v1, v0, (kDouble ? 1e-11 : 2e-5) * v0);
  EXPECT_GT(stats().counts[0], 50);
}

// A lake at rest of 400 x 200 cells of 5 m, 0.7 m deep: its stored volume is
// 80,000 x 25 m2 x (0.7 m - the dry depth of 1.9 mm) = 1,396,200 m3 within 1 m3 in
// either precision, and the same to the bit on one slab and on three.
TEST(VelixConservation, StoredVolumeOfALargeLakeOnAnySlabCount) {
  double volumes[2] = {};
  for (int slabs : {1, 3}) {
    ModelSetup s;
    s.nx = 404;
    s.ny = 204;
    s.dx = 5.0;
    s.slabs = slabs;
    s.timestep = 0.5;
    s.flat(0.7);
    ASSERT_EQ(build(s), 0);
    ASSERT_EQ(run_until(1.0).err, 0);
    volumes[slabs == 1 ? 0 : 1] = stats().stats[0];
  }
  EXPECT_NEAR(volumes[0], 1396200.0, 1.0);
  EXPECT_EQ(volumes[1], volumes[0]);
}

// ---------------------------------------------------------------------------
// Dam breaks along a one-cell-wide frictionless channel against the analytical
// solutions: Stoker on a wet bed, Ritter on a dry bed.

namespace {

constexpr double kG = 9.81;

// Depth of the dam-break solution at distance x from the dam at time t.
double dam_break_depth(double hL, double hR, double x, double t) {
  const double c0 = std::sqrt(kG * hL);
  const double xi = x / t;
  if (xi < -c0) return hL;
  if (hR <= 0.0) return xi <= 2 * c0 ? (2 * c0 - xi) * (2 * c0 - xi) / (9 * kG) : 0.0;
  // Intermediate depth: the rarefaction and the shock give the same velocity.
  double lo = hR, hi = hL;
  for (int k = 0; k < 200; ++k) {
    const double hm = 0.5 * (lo + hi);
    const double uRare = 2 * (c0 - std::sqrt(kG * hm));
    const double uShock = (hm - hR) * std::sqrt(0.5 * kG * (hm + hR) / (hm * hR));
    (uRare > uShock ? lo : hi) = hm;
  }
  const double hm = 0.5 * (lo + hi);
  const double um = 2 * (c0 - std::sqrt(kG * hm));
  const double shock = hm * um / (hm - hR);
  if (xi < um - std::sqrt(kG * hm)) return (2 * c0 - xi) * (2 * c0 - xi) / (9 * kG);
  if (xi < shock) return hm;
  return hR;
}

// Relative L1 error of the depth along the channel after t seconds.
double dam_break_error(double hR, double dx, double t) {
  ModelSetup s;
  const double length = 100.0;
  s.nx = static_cast<int>(length / dx) + 4;
  s.ny = 5;
  s.dx = dx;
  s.scheme = 4;
  s.order = 2;
  s.adaptive = true;
  s.controlFactor = 0.8;
  s.timestep = 0.1 * dx;
  s.wet = 0.001;
  s.zc.assign(s.cells(), 0);
  s.h.assign(s.cells(), 0);
  s.n.assign(s.cells(), 0);
  const auto x_of = [&](int i) { return (i - 2 + 0.5) * dx - 0.5 * length; };
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j)
      s.h[s.at(i, j)] = static_cast<real>(x_of(i) < 0 ? 1.0 : std::max(hR, 0.0005));
  if (build(s) != 0 || run_until(t).err != 0) return 1e9;
  const Fields f = pull(s);
  double err = 0, norm = 0;
  for (int i = 2; i <= s.nx - 3; ++i) {
    const double exact = dam_break_depth(1.0, hR, x_of(i), t);
    const double depth = static_cast<double>(f.h[s.at(i, 2)]);
    err += std::fabs((depth > s.wet ? depth : 0.0) - exact);
    norm += exact;
  }
  return err / norm;
}

}  // namespace

class DamBreak : public ::testing::TestWithParam<double> {};

TEST_P(DamBreak, MatchesAnalyticalSolutionAndConverges) {
  const double hR = GetParam();
  const double coarse = dam_break_error(hR, 1.0, 6.0);
  const double fine = dam_break_error(hR, 0.5, 6.0);
  const double finest = dam_break_error(hR, 0.25, 6.0);
  EXPECT_LT(finest, 0.02);
  EXPECT_LT(fine, coarse);
  EXPECT_LT(finest, fine);
}

INSTANTIATE_TEST_SUITE_P(WetAndDryBed, DamBreak, ::testing::Values(0.1, 0.0));

// ---------------------------------------------------------------------------
// Boundaries and friction.

namespace {

int add_level_graph(int kind, std::vector<real> x, std::vector<real> level) {
  int err = 0, interpolation = 2, n = static_cast<int>(x.size()), trigger = 0, direction = 0;
  real value = 0;
  velixAddBoundaryLevelgraph(&kind, &interpolation, &n, x.data(), level.data(), &trigger, &direction, &value,
                             &err);
  return err;
}

// A one-cell-wide channel along x with level-graph codes at its two ends.
ModelSetup channel(int cells, double dx, double slope, double depth, double n) {
  ModelSetup s;
  s.nx = cells + 4;
  s.ny = 5;
  s.dx = dx;
  s.scheme = 4;
  s.order = 1;
  s.adaptive = true;
  s.timestep = 1.0;
  s.zc.assign(s.cells(), 0);
  s.h.assign(s.cells(), static_cast<real>(depth));
  s.n.assign(s.cells(), static_cast<real>(n));
  s.codes.assign(s.cells(), 0);
  for (int i = 0; i < s.nx; ++i)
    for (int j = 0; j < s.ny; ++j) s.zc[s.at(i, j)] = static_cast<real>(-slope * (i - 2) * dx);
  s.codes[s.at(2, 2)] = 1;
  s.codes[s.at(s.nx - 3, 2)] = 2;
  return s;
}

}  // namespace

// HT levels at both ends of a sloping rough channel: the flow settles at normal depth.
TEST(VelixBoundaries, SlopingChannelReachesNormalDepth) {
  const double slope = 0.001, hn = 1.0, n = 0.03;
  ModelSetup s = channel(50, 20.0, slope, hn, n);
  ASSERT_EQ(initialise(s), 0);
  const real up = s.zc[s.at(2, 2)] + real(hn), down = s.zc[s.at(s.nx - 3, 2)] + real(hn);
  ASSERT_EQ(add_level_graph(1, {0, real(1e6)}, {up, up}), 0);
  ASSERT_EQ(add_level_graph(1, {0, real(1e6)}, {down, down}), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(4000.0).err, 0);
  const Fields f = pull(s);
  const double manning = std::pow(hn, 2.0 / 3.0) * std::sqrt(slope) / n;
  for (int i = 20; i <= 35; ++i) {
    EXPECT_NEAR(f.h[s.at(i, 2)], hn, 0.01 * hn) << "row " << i;
    EXPECT_NEAR(f.u[s.at(i, 2)], manning, 0.01 * manning) << "row " << i;
  }
  EXPECT_EQ(f.level[s.at(2, 2)], up);
}

// A level upstream at normal depth and a slope boundary of the bed slope downstream:
// the outflow cell itself stands at Manning's normal depth, and the flow towards it
// keeps the normal velocity. The boundary takes the level of the cell upstream lowered
// by slope x dx; without that drop the channel would back up by 0.04 m.
TEST(VelixBoundaries, SlopeBoundaryHoldsNormalDepth) {
  const double slope = 0.002, hn = 1.0, n = 0.03;
  ModelSetup s = channel(40, 20.0, slope, hn, n);
  ASSERT_EQ(initialise(s), 0);
  const real up = s.zc[s.at(2, 2)] + real(hn);
  ASSERT_EQ(add_level_graph(1, {0, real(1e6)}, {up, up}), 0);
  ASSERT_EQ(add_level_graph(3, {0, real(1e6)}, {real(slope), real(slope)}), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(4000.0).err, 0);
  const Fields f = pull(s);
  const int last = s.nx - 3;
  const double manning = std::pow(hn, 2.0 / 3.0) * std::sqrt(slope) / n;
  EXPECT_NEAR(f.h[s.at(last, 2)], hn, 0.003 * hn) << "boundary cell";
  EXPECT_NEAR(f.h[s.at(last - 1, 2)], hn, 0.003 * hn) << "last computed cell";
  EXPECT_NEAR(f.u[s.at(last - 1, 2)], manning, 0.01 * manning) << "outflow face";
}

// A standing wave in a closed, frictionless basin loses energy to a constant eddy
// viscosity nu at the rate nu k^2 (k^2 of the discrete mode, both directions): the
// energy with viscosity over the energy without it is exp(-nu k^2 t). Velocities
// along and across each face carry the mode, so the normal and the transverse
// viscous terms both set the rate.
TEST(VelixResistance, ViscosityDampsAStandingWaveAtItsRate) {
  const int mx = 16, my = 8;
  const double nu = 0.05, t = 20.0, a = 0.005, pi = std::acos(-1.0);
  auto energy = [&](double viscosity) {
    ModelSetup s;
    s.nx = mx + 4;
    s.ny = my + 4;
    s.scheme = 4;
    s.timestep = 0.02;
    s.nutC = viscosity;
    s.terrain([&](int i, int j) {
      const double eta = a * std::cos(pi * (i - 1.5) / mx) * std::cos(pi * (j - 1.5) / my);
      return std::pair<double, double>{0.0, 1.0 + eta};
    });
    s.n.assign(s.cells(), real(0));
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(t).err, 0);
    const Fields f = pull(s);
    double e = 0;
    for (int i = 2; i <= s.nx - 3; ++i)
      for (int j = 2; j <= s.ny - 3; ++j) {
        const std::size_t c = s.at(i, j);
        const double eta = static_cast<double>(f.level[c]) - 1.0;
        const double u = static_cast<double>(f.u[c]), v = static_cast<double>(f.v[c]);
        e += 9.81 * eta * eta / 2 + (u * u + v * v) / 2;
      }
    return e;
  };
  const double k2 = (2 - 2 * std::cos(pi / mx)) + (2 - 2 * std::cos(pi / my));
  const double ratio = energy(nu) / energy(0.0);
  EXPECT_NEAR(ratio, std::exp(-nu * k2 * t), 0.01);
}

// A level boundary that rises fills a closed basin to its new level.
TEST(VelixBoundaries, LevelBoundaryFillsBasin) {
  ModelSetup s;
  s.nx = 14;
  s.ny = 14;
  s.dx = 5;
  s.scheme = 4;
  s.adaptive = true;
  s.timestep = 0.5;
  s.flat(1.0);
  s.n.assign(s.cells(), real(0.02));
  s.codes.assign(s.cells(), 0);
  s.codes[s.at(2, 7)] = 1;
  s.massBalance = true;
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_level_graph(1, {0, 100}, {1.0, 1.2}), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  const double stored0 = stats().stats[0];
  ASSERT_EQ(run_until(50.0).err, 0);
  const double dt = stats().stats[9];
  EXPECT_NEAR(pull(s).level[s.at(2, 7)], 1.1, 0.002 + 0.001 * dt);
  ASSERT_EQ(run_until(4000.0).err, 0);
  const Fields f = pull(s);
  EXPECT_EQ(f.level[s.at(2, 7)], real(1.2));
  double sum = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) {
      EXPECT_NEAR(f.level[s.at(i, j)], 1.2, 0.02);  // a slowly damped seiche remains
      sum += static_cast<double>(f.level[s.at(i, j)]);
    }
  EXPECT_NEAR(sum / ((s.nx - 4) * (s.ny - 4)), 1.2, 0.003);
  // The volume that came in through the boundary is the volume now stored.
  const Stats st = stats(7 + 1, 5 + 1);
  EXPECT_NEAR(st.stats[3] - st.stats[4], st.stats[0] - stored0, 1e-3 * (st.stats[0] - stored0));
  EXPECT_GT(st.stats[3], 0.15 * 50 * 50);
  EXPECT_NEAR(st.stats[11], f.level[s.at(5, 7)], 1e-6);  // the level of the display cell
}

// A level-flow boundary sets its level from the flow that leaves through it.
TEST(VelixBoundaries, LevelFlowBoundaryFollowsItsCurve) {
  ModelSetup s = channel(30, 10.0, 0.0, 0.5, 0.03);
  s.controlFactor = 0.5;  // the level follows the flow of the step before: keep that feedback damped
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_level_graph(1, {0, real(1e6)}, {1.0, 1.0}), 0);
  ASSERT_EQ(add_level_graph(2, {0, 20}, {0.3, 2.3}), 0);  // level = 0.3 + 0.1 Q
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(3000.0).err, 0);
  const Fields f = pull(s);
  const int i = s.nx - 5;  // face towards the last computed cell, upwind depth
  const double q = static_cast<double>(f.u[s.at(i, 2)]) * static_cast<double>(f.h[s.at(i, 2)]) * s.dx;
  EXPECT_GT(q, 1.0);
  EXPECT_NEAR(f.level[s.at(s.nx - 3, 2)], 0.3 + 0.1 * q, 0.01);
}

// ---------------------------------------------------------------------------
namespace {

// Two runs left the same depths and velocities, to the bit.
void expect_same_bits(const Fields& want, const Fields& got) {
  ASSERT_EQ(want.h.size(), got.h.size());
  EXPECT_EQ(std::memcmp(want.h.data(), got.h.data(), want.h.size() * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(want.u.data(), got.u.data(), want.u.size() * sizeof(real)), 0);
  EXPECT_EQ(std::memcmp(want.v.data(), got.v.data(), want.v.size() * sizeof(real)), 0);
}

// The pulled state of a run, with its step count in place of the levels.
Fields pull_counted(const ModelSetup& s) {
  Fields f = pull(s);
  f.level.assign(1, static_cast<real>(stats().counts[0]));
  return f;
}

}  // namespace

// Slabs: the split of the grid among threads does not change a single bit.

class SlabSplit : public ::testing::TestWithParam<std::tuple<int, int, double>> {};

namespace {

// A level of 1 m over the first 30 % of the rows of nx by ny cells and 0.2 m beyond,
// on a bed with a mound (dry where it rises above the level), adaptive steps with
// viscosity: a front that crosses the slab boundaries.
ModelSetup front_over_mound(int nx, int ny, int scheme, int order, double timestep) {
  ModelSetup s;
  s.nx = nx;
  s.ny = ny;
  s.scheme = scheme;
  s.order = order;
  s.adaptive = true;
  s.nutM = 0.2;
  s.timestep = timestep;
  const int front = 12 * nx / 40, ci = 25 * nx / 40, cj = 12 * ny / 26;
  const double decay = 0.02 * 40.0 / nx;
  s.terrain([=](int i, int j) {
    const double z = 0.3 * std::exp(-decay * ((i - ci) * (i - ci) + (j - cj) * (j - cj)));
    return std::pair<double, double>{z, std::max((i < front ? 1.0 : 0.2) - z, 0.001)};
  });
  return s;
}

}  // namespace

// Nine slabs of the 36 computed rows are the thinnest allowed (four rows): every
// row of every slab is a neighbour's halo source, so a halo copied before its
// neighbour finished (or after it moved on) shows as a changed bit. Too long a first
// step is repeated: the step-start state comes back, halos included.
TEST_P(SlabSplit, AnySlabCountIsBitIdentical) {
  const auto [scheme, order, timestep] = GetParam();
  int repeats = 0;
  auto run = [&](int slabs) {
    ModelSetup s = front_over_mound(40, 26, scheme, order, timestep);
    s.slabs = slabs;
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(8.0).err, 0);
    repeats = stats().counts[2];
    return pull_counted(s);
  };
  const Fields one = run(1);
  ASSERT_GT(one.level[0], 20);
  if (timestep > 1.0) {
    EXPECT_GT(repeats, 0);
  }
  // Each slab on a thread of its own; then runs of neighbouring slabs carried by one
  // thread (9 slabs four to a thread: two threads of four and one of one; 0 lets the
  // run choose, which puts a grid this small on one thread).
  ASSERT_TRUE(kThreadPerSlab);
  for (int perThread : {1, 2, 4, 0}) {
    const SlabsPerThread grouped(perThread);
    for (int slabs : {3, 9}) {
      SCOPED_TRACE(testing::Message() << slabs << " slabs, " << perThread << " a thread");
      const Fields split = run(slabs);
      ASSERT_EQ(one.level[0], split.level[0]);  // same number of steps
      expect_same_bits(one, split);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SlabSplit,
                         ::testing::Values(std::make_tuple(1, 1, 0.05), std::make_tuple(2, 2, 0.05),
                                           std::make_tuple(4, 2, 0.05), std::make_tuple(4, 2, 5.0)));

namespace {

struct SweepOutcome {
  Fields f;
  Stats st;
};

void expect_same_run(const SweepOutcome& want, const SweepOutcome& got, const char* what, int rows) {
  SCOPED_TRACE(testing::Message() << what << ", rows a group " << rows);
  EXPECT_EQ(want.st.counts[0], got.st.counts[0]);
  expect_same_bits(want.f, got.f);
  for (int q = 1; q <= 8; ++q) EXPECT_EQ(want.st.stats[q], got.st.stats[q]) << q;
}

}  // namespace

// A team of slabs sweeps each step, each slab its own rows, the even ones up and the
// odd ones down, handing its neighbours the rows they share stage by stage. Groups of
// one, two and five rows leave every slab many groups, so that neighbours meet at their
// shared rows both at the start of their sweeps and at the end, and a stage of one may
// not wait on a later stage of the other; two, three and five slabs of 11 to 28 rows,
// on a thread each and two to a thread. Too long a first step is repeated. The bits
// are those of one slab and of separate passes a stage; with the volume account (and a
// level boundary along the first row feeding the plain), so are its sums.
class SlabSweeps : public ::testing::TestWithParam<std::tuple<int, int, double>> {};

TEST_P(SlabSweeps, GiveTheBitsOfOneSlab) {
  const auto [scheme, order, timestep] = GetParam();
  auto run = [&](int slabs, bool sweeps, int rows, bool account) {
    kivran::velix::set_slab_sweeps(sweeps);
    kivran::velix::set_sweep_rows(rows);
    ModelSetup s = front_over_mound(60, 26, scheme, order, timestep);
    s.slabs = slabs;
    s.massBalance = account;
    if (account) {
      s.codes.assign(s.cells(), 0);
      for (int j = 2; j < s.ny - 2; ++j) s.codes[s.at(2, j)] = 1;
      EXPECT_EQ(initialise(s), 0);
      EXPECT_EQ(add_level_graph(1, {0, real(1e6)}, {real(1.1), real(1.1)}), 0);
      EXPECT_EQ(load_state(s), 0);
      EXPECT_EQ(pre_run(s), 0);
    } else {
      EXPECT_EQ(build(s), 0);
    }
    EXPECT_EQ(run_until(6.0).err, 0);
    SweepOutcome o{pull_counted(s), stats()};
    kivran::velix::set_slab_sweeps(true);
    kivran::velix::set_sweep_rows(0);
    return o;
  };
  ASSERT_TRUE(kThreadPerSlab);
  for (const bool account : {false, true}) {
    SCOPED_TRACE(account ? "volume account" : "no account");
    const SweepOutcome one = run(1, true, 0, account);
    ASSERT_GT(one.f.level[0], 20);
    if (account) {
      EXPECT_GT(one.st.stats[3] + one.st.stats[4], 1.0);  // the boundary's volumes booked
    }
    for (int perThread : {1, 2}) {
      const SlabsPerThread grouped(perThread);
      for (int slabs : {2, 3, 5}) {
        SCOPED_TRACE(testing::Message() << slabs << " slabs, " << perThread << " a thread");
        expect_same_run(one, run(slabs, false, 0, account), "separate passes", 0);
        for (int rows : {1, 2, 5, 0}) {
          const SweepOutcome swept = run(slabs, true, rows, account);
          ASSERT_EQ(one.f.level[0], swept.f.level[0]);
          expect_same_run(one, swept, "swept", rows);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, SlabSweeps,
                         ::testing::Values(std::make_tuple(2, 2, 0.05), std::make_tuple(4, 2, 0.05),
                                           std::make_tuple(4, 1, 5.0)));

// Slabs of very different sizes, on the run's own choice of threads: a grid of 2,736
// computed cells goes on four threads, which carry slabs 0-1, the big slab 2 alone,
// 3-6 and 7-8, so that threads with one slab and with several meet. Same bits and
// steps as one slab.
TEST(SlabGroups, UnevenSlabsOnTheRunsOwnChoiceKeepTheBits) {
  // cap: the team's most threads, as a starved team's pacing sets it (0: none).
  auto run = [](int slabs, std::vector<double> weights, int cap = 0) {
    ModelSetup s = front_over_mound(80, 40, 4, 2, 0.05);
    s.slabs = slabs;
    s.slabWeights = std::move(weights);
    EXPECT_EQ(build(s), 0);
    kivran::velix::model().run.teamPace.cap = cap;
    // The cap stays as set: no window is long enough to be judged, so a host busy with other
    // work does not make the pacing narrow the team.
    kivran::velix::model().run.teamPace.minSteps = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(run_until(4.0).err, 0);
    if (cap > 0) {
      EXPECT_EQ(kivran::velix::model().teamThreads, kivran::velix::kSlabFibers ? cap : slabs);
    }
    return pull_counted(s);
  };
  const Fields one = run(1, {});
  ASSERT_GT(one.level[0], 10);
  const SlabsPerThread chosen(0);
  // Rows 4, 4, 28, 4, 4, 4, 8, 8 and 12.
  const std::vector<double> rows{4, 4, 28, 4, 4, 4, 8, 8, 12};
  const Fields grouped = run(9, rows);
  ASSERT_EQ(one.level[0], grouped.level[0]);
  expect_same_bits(one, grouped);
  const Fields capped = run(9, rows, 2);
  ASSERT_EQ(one.level[0], capped.level[0]);
  expect_same_bits(one, capped);
}

namespace {

// A reservoir `level` deep over the first `rows` rows (i < rows) of a plain rising gently
// along j, with a film of 1 mm beyond: a dam break, order 2 with adaptive steps on scheme 4.
ModelSetup reservoir_on_plain(int nx, int ny, int slabs, int rows, double level) {
  ModelSetup s;
  s.nx = nx;
  s.ny = ny;
  s.slabs = slabs;
  s.scheme = 4;
  s.order = 2;
  s.adaptive = true;
  s.terrain([=](int i, int j) { return std::pair<double, double>{0.001 * j, i < rows ? level : 0.001}; });
  return s;
}

}  // namespace

// The run's team follows the flood: a reservoir across the first rows of eight slabs
// (a dam break onto a dry plain) starts with too few active cells for a second thread,
// and as its front reaches the next slabs the team is formed anew with threads for
// them, within the one call. Same bits and steps as one slab.
TEST(SlabGroups, ASpreadingFloodTakesMoreThreads) {
  namespace kv = kivran::velix;
  auto run = [](int slabs) {
    ModelSetup s = reservoir_on_plain(68, 64, slabs, 10, 1.0);
    EXPECT_EQ(build(s), 0);
    kv::model().run.teamPace.minSteps = std::numeric_limits<std::uint32_t>::max();
    EXPECT_EQ(run_until(8.0).err, 0);
    return std::pair{pull_counted(s), kv::model().teamThreads};
  };
  const auto [one, oneThreads] = run(1);
  ASSERT_GT(one.level[0], 10);
  const SlabsPerThread chosen(0);
  const auto [spread, threads] = run(8);
  // Without fibers (the sanitized builds) every slab has a thread of its own from the start,
  // so there is nothing to regroup.
  if (kv::kSlabFibers) {
    EXPECT_GE(kv::model().run.teamPace.regroups, 1);
  }
  EXPECT_GE(threads, 2);
  ASSERT_EQ(one.level[0], spread.level[0]);
  expect_same_bits(one, spread);
}

// The pacing of a team from what its run achieved. Each row is one window of its
// run: the team's threads, its wall and summed compute seconds and steps, and the
// cap that the team then has (0: none), over 15 slabs.
TEST(TeamPace, FewerThreadsWhereTheTeamStarvesAndBackWhereTheyPay) {
  namespace kv = kivran::velix;
  struct Window {
    int threads;
    double wall, compute;
    std::uint32_t steps;
    int cap;
  };
  auto play = [](kv::TeamPace& p, std::initializer_list<Window> windows) {
    int i = 0;
    for (const Window& c : windows) {
      kv::pace_team(p, c.threads, 15, c.wall, c.compute, c.steps);
      EXPECT_EQ(p.cap, c.cap) << "window " << i;
      ++i;
    }
  };
  {
    SCOPED_TRACE("a normal team and windows too short to judge leave the team alone");
    kv::TeamPace p;
    play(p, {{15, 5.0, 12.0, 4000, 0}, {15, 5.0, 2.6, 4000, 0}, {15, 0.2, 0.01, 4000, 0},
             {15, 5.0, 0.01, 4, 0}, {1, 5.0, 1.0, 4000, 0}});
  }
  {
    SCOPED_TRACE("a starved team halves while that pays, then probes more threads");
    kv::TeamPace p;
    play(p, {{15, 5.0, 0.5, 400, 7},   // wall ten times the compute: try 7
             {7, 5.0, 2.0, 2000, 7},   // parallelism 0.1 -> 0.4: kept
             {7, 5.0, 2.5, 2000, 7},   // wall twice the compute: not starved
             {7, 5.0, 2.5, 2000, 7}, {7, 5.0, 2.5, 2000, 7},
             {7, 5.0, 2.5, 2000, 14},  // four windows at the cap: try 14
             {14, 5.0, 2.6, 2000, 7},  // no better: back to 7, the next probe waits 8
             {7, 5.0, 2.5, 2000, 7}});
    for (int i = 0; i < 6; ++i) kv::pace_team(p, 7, 15, 5.0, 2.5, 2000);
    EXPECT_EQ(p.cap, 7);
    kv::pace_team(p, 7, 15, 5.0, 2.5, 2000);
    EXPECT_EQ(p.cap, 14) << "the eighth window probes again";
    kv::pace_team(p, 14, 15, 5.0, 12.0, 5000);
    EXPECT_EQ(p.cap, 14) << "the probe paid";
    for (int i = 0; i < 3; ++i) kv::pace_team(p, 14, 15, 5.0, 12.0, 5000);
    EXPECT_EQ(p.cap, 14);
    kv::pace_team(p, 14, 15, 5.0, 12.0, 5000);
    EXPECT_EQ(p.cap, 0) << "four windows on: 28 threads, which is no cap";
  }
  {
    SCOPED_TRACE("fewer threads that do not pay go back, and the next such trial waits");
    kv::TeamPace p;
    // Wall three times the compute on 15 threads, for a reason fewer threads do not mend.
    play(p, {{15, 3.0, 1.0, 400, 7}, {7, 3.0, 1.1, 300, 0}});
    for (int i = 0; i < 3; ++i) {
      kv::pace_team(p, 15, 15, 3.0, 1.0, 400);
      EXPECT_EQ(p.cap, 0) << "waiting, window " << i;
    }
    kv::pace_team(p, 15, 15, 3.0, 1.0, 400);
    EXPECT_EQ(p.cap, 7) << "the fourth window tries again";
    kv::pace_team(p, 7, 15, 3.0, 1.0, 300);
    EXPECT_EQ(p.cap, 0);
    for (int i = 0; i < 7; ++i) kv::pace_team(p, 15, 15, 3.0, 1.0, 400);
    EXPECT_EQ(p.cap, 0) << "now the wait is eight windows";
    kv::pace_team(p, 15, 15, 3.0, 1.0, 400);
    EXPECT_EQ(p.cap, 7);
  }
}

// The pacing's window takes in the team's run over calls: five short calls leave it
// holding all their steps. Then a window judged within a call that gives the team a
// new cap ends the team at that step's end, and the call goes on in a team formed
// anew: to its end time (or its wall-clock limit), with the bits and steps of one
// slab making the same calls. The team starts capped at 2 with its probe due, and
// then takes windows of three steps, so that the first judgement gives a new cap
// whichever way the timing goes: 1 if the team seems starved, 4 if not.
TEST(TeamPace, WindowsSpanCallsAndANewCapFormsTheTeamAnewWithinACall) {
  namespace kv = kivran::velix;
  auto build_model = [](int slabs) {
    ModelSetup s = front_over_mound(80, 40, 4, 2, 0.05);
    s.slabs = slabs;
    s.slabWeights = slabs > 1 ? std::vector<double>{4, 4, 28, 4, 4, 4, 8, 8, 12} : std::vector<double>{};
    EXPECT_EQ(build(s), 0);
    return s;
  };
  auto short_calls = [] {
    for (int k = 1; k <= 5; ++k) ASSERT_EQ(run_until(0.1 * k).err, 0);
  };
  const ModelSetup single = build_model(1);
  short_calls();
  ASSERT_EQ(run_until(4.0).err, 0);
  const Fields one = pull_counted(single);
  ASSERT_GT(one.level[0], 10);

  const SlabsPerThread chosen(0);
  const ModelSetup split = build_model(9);
  kv::TeamPace& p = kv::model().run.teamPace;
  p.cap = 2;
  p.windowsAtCap = 3;
  p.minSeconds = 1e9;  // no window is long enough yet
  short_calls();
  const std::uint32_t steps = static_cast<std::uint32_t>(stats().counts[0]);
  ASSERT_GT(steps, 5u);
  EXPECT_EQ(p.windowSteps, steps);
  EXPECT_GT(p.windowWall, 0.0);
  EXPECT_EQ(p.cap, 2);

  p.minSteps = 3;
  p.minSeconds = 0;
  std::vector<double> po(1024, 0.0);
  double t = 0;
  for (int call = 0; call < 100 && !(std::fabs(t - 4.0) < 1e-9); ++call) {
    double tEnd = 4.0, tMax = 0, dtRun = 0;
    int err = 0;
    const auto began = std::chrono::steady_clock::now();
    velixRunModel(&tEnd, po.data(), &tMax, &dtRun, &err);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    ASSERT_EQ(err, 0);
    if (!(std::fabs(tEnd - 4.0) < 1e-9)) {
      EXPECT_GT(seconds, 5.0) << "call " << call << " ended early at t = " << tEnd;
    }
    t = tEnd;
  }
  EXPECT_GE(p.regroups, 1);
  const Fields paced = pull_counted(split);
  ASSERT_EQ(one.level[0], paced.level[0]);
  expect_same_bits(one, paced);
}

// Rows of a slab may be computed by any thread. With others-only sharing every block
// of every slab runs on another slab's thread; the slabs are the thinnest allowed
// (two blocks each) over a wetting front, with mass balance on: the state must keep
// the bits of one slab, and the volume sums (added on each slab's own thread in row
// order) those of the same split computed without sharing.
class RowSharingSplit : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(RowSharingSplit, BlocksOnOtherThreadsKeepTheBits) {
  namespace kv = kivran::velix;
  const auto [scheme, order] = GetParam();
  struct Outcome {
    Fields f;
    Stats st;
  };
  auto run = [&](int slabs, kv::RowSharing sharing) {
    kv::rowSharing = sharing;
    ModelSetup s;
    s.nx = 40;
    s.ny = kv::kMarkLanes + 6;  // two face blocks a row
    s.scheme = scheme;
    s.order = order;
    s.slabs = slabs;
    s.adaptive = true;
    s.massBalance = true;
    s.nutM = 0.2;
    s.timestep = 0.05;
    s.terrain([](int i, int j) {
      const double z = 0.3 * std::exp(-0.02 * ((i - 25) * (i - 25) + (j - 40) * (j - 40))) + 0.002 * j;
      return std::pair<double, double>{z, (i < 12 && j < 30) ? 1.0 - z : 0.001};
    });
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(6.0).err, 0);
    Outcome o{pull(s), stats()};
    kv::rowSharing = kv::RowSharing::kOn;
    return o;
  };
  const Outcome one = run(1, kv::RowSharing::kOn);
  const Outcome own = run(9, kv::RowSharing::kOff);
  ASSERT_GT(one.st.counts[0], 20);
  ASSERT_GT(one.st.counts[3], 0);
  for (kv::RowSharing sharing : {kv::RowSharing::kOthersOnly, kv::RowSharing::kOn}) {
    SCOPED_TRACE(static_cast<int>(sharing));
    const Outcome moved = run(9, sharing);
    ASSERT_EQ(one.st.counts[0], moved.st.counts[0]);
    expect_same_bits(one.f, moved.f);
    for (int q = 1; q <= 8; ++q) EXPECT_EQ(own.st.stats[q], moved.st.stats[q]) << q;
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, RowSharingSplit,
                         ::testing::Values(std::make_tuple(1, 1), std::make_tuple(4, 2)));

// A slab whose last step left no wet cell in its rows takes its passes whole: its
// blocks would carry nothing to another thread but its rows. A reservoir at one end
// of three slabs leaves the far slab dry for the run: it hands out no block, while
// the wet slab's passes go out in blocks (its own thread takes them from the queue
// too). The bits do not depend on it (RowSharingSplit runs such a mix of slabs). The
// slabs take their stages in passes here, not each in a sweep of its own, which shares
// no rows.
TEST(RowSharing, DrySlabsHandOutNoBlocks) {
  namespace kv = kivran::velix;
  struct PassesOnly {
    PassesOnly() { kivran::velix::set_slab_sweeps(false); }
    ~PassesOnly() { kivran::velix::set_slab_sweeps(true); }
  } passes;
  ModelSetup s;
  s.nx = 40;
  s.ny = 20;
  s.slabs = 3;
  s.scheme = 4;
  s.order = 2;
  s.adaptive = true;
  s.terrain([](int i, int) { return std::pair<double, double>{0.0, i < 8 ? 0.5 : 0.001}; });
  ASSERT_EQ(build(s), 0);
  std::array<std::uint32_t, 3> before{};
  for (std::size_t q = 0; q < before.size(); ++q) before[q] = kv::rowQueues[q].done.load();
  ASSERT_EQ(run_until(2.0).err, 0);
  const Fields f = pull(s);
  for (int i = 26; i < s.nx; ++i) EXPECT_LT(f.h[s.at(i, 10)], real(0.002)) << i;  // the far slab stayed dry
  EXPECT_GT(kv::rowQueues[0].done.load() - before[0], 0u);
  EXPECT_EQ(kv::rowQueues[2].done.load() - before[2], 0u);
}

// In a sweeping team, a slab with well over the team's mean of wet cells lends its
// sweep's rows: its passes go out in blocks that the threads of the dry slabs take
// while they wait. A reservoir fills the first of three slabs (on a thread each, the
// reservoir's slab moving water into the second): the first hands out blocks, the
// far one, dry, none. With every block forced onto another thread as well, the bits
// and the steps are those of one slab.
TEST(RowSharing, AWetSlabLendsItsSweepsRows) {
  namespace kv = kivran::velix;
  const SlabsPerThread own(1);
  auto run = [](int slabs, kv::RowSharing sharing, std::array<std::uint32_t, 3>* handed) {
    kv::rowSharing = sharing;
    ModelSetup s = reservoir_on_plain(48, 30, slabs, 12, 0.5);
    EXPECT_EQ(build(s), 0);
    std::array<std::uint32_t, 3> before{};
    for (std::size_t q = 0; q < before.size(); ++q) before[q] = kv::rowQueues[q].done.load();
    EXPECT_EQ(run_until(2.0).err, 0);
    if (handed)
      for (std::size_t q = 0; q < before.size(); ++q) (*handed)[q] = kv::rowQueues[q].done.load() - before[q];
    Fields f = pull_counted(s);
    kv::rowSharing = kv::RowSharing::kOn;
    return f;
  };
  const Fields one = run(1, kv::RowSharing::kOn, nullptr);
  ASSERT_GT(one.level[0], 10);
  for (kv::RowSharing sharing : {kv::RowSharing::kOn, kv::RowSharing::kOthersOnly}) {
    SCOPED_TRACE(static_cast<int>(sharing));
    std::array<std::uint32_t, 3> handed{};
    const Fields lent = run(3, sharing, &handed);
    EXPECT_GT(handed[0], 0u);
    EXPECT_EQ(handed[2], 0u);
    ASSERT_EQ(one.level[0], lent.level[0]);
    expect_same_bits(one, lent);
  }
}

namespace {

// An uneven plain rising along j with a mound centred on (ci, cj) (spread: how fast
// it falls away): a reservoir fills the corner i < ri, j < rj and a thin film lies on
// top of the mound, which drains; the rest is dry (half the wet depth).
auto mound_plain(int ci, int cj, double spread, int ri, int rj) {
  return [=](int i, int j) {
    const double mound = 0.8 * std::exp(-spread * ((i - ci) * (i - ci) + (j - cj) * (j - cj)));
    const double bed = 0.002 * j + 0.1 * std::sin(0.3 * i) * std::cos(0.2 * j) + mound;
    const double depth = (i < ri && j < rj) ? 1.2 - bed : (mound > 0.6 ? 0.05 : 0.0);
    return std::pair<double, double>{bed, std::max(depth, 0.001)};
  };
}

// A flood over the mound plain: 36 x 150 cells (two face blocks a row, the last one
// short), a reservoir in one corner, adaptive steps and eddy viscosity.
ModelSetup mound_flood(int scheme, int order, int slabs) {
  ModelSetup s;
  s.nx = 36;
  s.ny = 150;
  s.scheme = scheme;
  s.order = order;
  s.slabs = slabs;
  s.adaptive = true;
  s.nutM = 0.2;
  s.nutC = 0.01;
  s.timestep = 0.05;
  s.terrain(mound_plain(10, 100, 0.01, 14, 30));
  return s;
}

}  // namespace

// Blocks of faces with no wet cell beside them take a shortcut; a flood spreading
// over a dry, uneven plain with walls and sealed cells (blocks turning wet, a film
// draining off a mound, dry faces whose velocity decays) must give the same bits with
// and without it, on one slab and on three, in every scheme. The far rows start at
// rest, some of them at -0 (the decay of a zero keeps the sign rule of the product),
// with a single moving face among them.
class DryBlocks : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(DryBlocks, ShortcutGivesTheFullPathsBits) {
  const auto [scheme, order] = GetParam();
  auto run = [&](bool shortcuts, int slabs) {
    kivran::velix::set_dry_block_shortcuts(shortcuts);
    ModelSetup s = mound_flood(scheme, order, slabs);
    // Dry faces that still carry a velocity (as after drying) let it decay.
    s.u.assign(s.cells(), 0);
    s.v.assign(s.cells(), 0);
    for (int i = 0; i < s.nx; ++i)
      for (int j = 0; j < s.ny; ++j) {
        s.u[s.at(i, j)] = static_cast<real>(0.3 * std::sin(0.7 * i + 0.1 * j));
        s.v[s.at(i, j)] = static_cast<real>(0.2 * std::cos(0.5 * j - 0.3 * i));
        if (i >= 29 && j >= 66) s.u[s.at(i, j)] = s.v[s.at(i, j)] = (i + j) % 3 == 0 ? -real(0) : real(0);
      }
    s.u[s.at(31, 100)] = real(0.25);
    s.codes.assign(s.cells(), 0);
    for (int i = 16; i < 30; ++i) s.codes[s.at(i, 70)] = 255;  // a wall across part of the plain
    s.codes[s.at(20, 120)] = 255;
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(6.0).err, 0);
    return pull_counted(s);
  };
  const Fields full = run(false, 1), quick = run(true, 1), split = run(true, 3);
  kivran::velix::set_dry_block_shortcuts(true);
  ASSERT_GT(full.level[0], 20);
  // The far rows stayed dry: their zero velocities went through the decay unchanged
  // but for the sign.
  for (int i = 29; i < 34; ++i)
    for (int j = 66; j < 148; ++j) {
      if (i == 31 && j == 100) continue;
      const std::size_t e = static_cast<std::size_t>(i * 150 + j);
      ASSERT_EQ(full.u[e], real(0)) << i << ' ' << j;
      ASSERT_EQ(full.v[e], real(0)) << i << ' ' << j;
    }
  EXPECT_EQ(full.level[0], quick.level[0]);
  EXPECT_EQ(full.level[0], split.level[0]);
  expect_same_bits(full, quick);
  expect_same_bits(full, split);
}

INSTANTIATE_TEST_SUITE_P(Schemes, DryBlocks,
                         ::testing::Values(std::make_tuple(1, 1), std::make_tuple(2, 2), std::make_tuple(4, 2)));

// Blocks of open faces whose stencils are all wet and flowing (a flood's interior) take
// the open routine without its per-lane tests, and the fluxes and viscosity of blocks
// whose neighbourhoods are all ordinary cells skip the code tests where the stored marks
// say so. A deep pond set swirling over an uneven bed, with a wall and a sealed cell in
// it, must give the same bits with those routines and without, on one slab and on
// three, in every scheme.
class FullBlocks : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(FullBlocks, GiveTheBitsOfTheTestedRoutine) {
  const auto [scheme, order] = GetParam();
  auto run = [&](bool full, int slabs, bool stored = true) {
    kivran::velix::set_full_block_routine(full);
    kivran::velix::set_stored_marks(stored);
    // The mound flood's options on rows of 300 cells: the middle one of a row's three
    // face blocks lies clear of the domain's edges and of the sealed cells.
    ModelSetup s = mound_flood(scheme, order, slabs);
    s.nx = 16;
    s.ny = 300;
    s.terrain([](int i, int j) {
      const double bed = 0.002 * j + 0.1 * std::sin(0.3 * i) * std::cos(0.2 * j);
      return std::pair<double, double>{bed, 1.5 - bed};
    });
    s.u.assign(s.cells(), 0);
    s.v.assign(s.cells(), 0);
    for (int i = 0; i < s.nx; ++i)
      for (int j = 0; j < s.ny; ++j) {
        s.u[s.at(i, j)] = static_cast<real>(0.3 * std::sin(0.7 * i + 0.1 * j));
        s.v[s.at(i, j)] = static_cast<real>(0.2 * std::cos(0.5 * j - 0.3 * i));
      }
    s.codes.assign(s.cells(), 0);
    for (int i = 3; i < 13; ++i)
      if (i != 8) s.codes[s.at(i, 60)] = 255;  // a wall with a gap
    s.codes[s.at(9, 280)] = 255;
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(4.0).err, 0);
    return pull_counted(s);
  };
  const Fields tested = run(false, 1, false), full = run(true, 1), split = run(true, 3);
  const Fields unmarked = run(true, 1, false);
  kivran::velix::set_full_block_routine(true);
  kivran::velix::set_stored_marks(true);
  ASSERT_GT(tested.level[0], 20);
  EXPECT_EQ(tested.level[0], full.level[0]);
  EXPECT_EQ(tested.level[0], split.level[0]);
  expect_same_bits(tested, full);
  expect_same_bits(tested, split);
  expect_same_bits(tested, unmarked);
}

INSTANTIATE_TEST_SUITE_P(Schemes, FullBlocks,
                         ::testing::Values(std::make_tuple(1, 1), std::make_tuple(2, 2), std::make_tuple(4, 2)));

// A stage leaves out the cells it cannot change (dry, at rest, their neighbours too,
// no source). A flood over the dry mound plain with walls, a film draining off the
// mound, a level boundary at the dry far end, an inflow onto dry ground that starts
// mid-run and first steps too long (repeated) must give the same bits and steps with
// and without that, on one slab and on three (whose rows other threads take too), in
// every scheme, over two calls with a pull between them; and the run must have left
// out the dry far rows. The stored volume, which the steps then leave to whoever reads
// it, must have the bits of the one summed at every step, read after a call and after
// a change of the state that follows it. The same with the Wu viscosity (its mixing
// length) and the viscosity's method B at the faces, as a flood run has them. The two
// sealed rings around the grid come at the wet depth itself, as the program hands over the
// cells outside its domain: they are at rest, and the dry cells beside them are left out.
class ActiveCells : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(ActiveCells, LeavingOutTheCellsAtRestKeepsTheBits) {
  namespace kv = kivran::velix;
  const auto [scheme, order, wu] = GetParam();
  int leftOut = 0, besideRing = 0, repeats = 0;
  std::array<double, 3> volumes{};
  auto run = [&, wu = wu](bool on, int slabs) {
    kv::set_active_cells(on);
    ModelSetup s = mound_flood(scheme, order, slabs);
    s.timestep = 2.0;
    s.options = [wu](Options& o) {
      o.sa_minimum_depth = real(1e6);
      if (wu == 0) return;
      o.viscosity_formulation = 1;
      o.viscosity_approach = 1;
      o.viscosity_1 = real(7);
      o.viscosity_2 = real(0.1);
    };
    s.codes.assign(s.cells(), 0);
    for (int i = 16; i < 30; ++i) s.codes[s.at(i, 70)] = 255;
    for (int j = 120; j < 130; ++j) s.codes[s.at(s.nx - 3, j)] = 1;
    for (int i = 0; i < s.nx; ++i)
      for (int j = 0; j < s.ny; ++j)
        if (i < 2 || j < 2 || i >= s.nx - 2 || j >= s.ny - 2) s.h[s.at(i, j)] = static_cast<real>(s.wet);
    EXPECT_EQ(initialise(s), 0);
    int err = 0, type = 31, interpolation = 2, n = 3, trigger = 0, direction = 0;
    real value = 0, t[3] = {0, 1, 100}, q[3] = {0, 0, real(0.05)};
    velixAddHydrograph(&type, &interpolation, &n, t, q, &trigger, &direction, &value, &err);
    int kind = 1, points = 2;
    real lt[2] = {0, 100}, level[2] = {real(0.9), real(0.9)};
    velixAddBoundaryLevelgraph(&kind, &interpolation, &points, lt, level, &trigger, &direction, &value, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(load_state(s), 0);
    std::vector<int> streams(s.cells(), 0);
    streams[s.at(8, 130)] = streams[s.at(8, 131)] = 1;
    velixSetStreamOrder(streams.data(), &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_until(3.0).err, 0);
    volumes[0] = stats().stats[0];
    pull(s);
    EXPECT_EQ(run_until(4.5).err, 0);
    // The state set anew from outside after the call: the stored volume read next is
    // of the state before it.
    EXPECT_EQ(load_state(s), 0);
    volumes[1] = stats().stats[0];
    EXPECT_EQ(run_until(6.0).err, 0);
    volumes[2] = stats().stats[0];
    repeats = stats().counts[2];
    // The cells that the last stage left out, and no mark past the last column (one
    // there would keep the columns of its grain computed for the rest of the run).
    leftOut = 0;
    besideRing = 0;
    for (const kv::Slab& sl : kv::model().slabs) {
      const kv::ActiveCells& c = sl.activity;
      if (!c.on) continue;
      for (int i = 2; i < sl.nxExternal - 2; ++i)
        for (int j = 2; j < s.ny - 2; ++j) {
          const std::uint64_t w = c.act[static_cast<std::size_t>(i * c.words + j / 64)];
          const int out = (w >> (j % 64)) & 1 ? 0 : 1;
          leftOut += out;
          if (j == 2 || j == s.ny - 3 || i + sl.externalOffset == 2 || i + sl.externalOffset == s.nx - 3)
            besideRing += out;
        }
      for (int i = 0; i < sl.nxExternal; ++i) {
        const std::size_t last = static_cast<std::size_t>(i * c.words + c.words - 1);
        EXPECT_EQ((c.live[last] | c.act[last]) >> (s.ny % 64), 0u) << "row " << i;
      }
    }
    return pull_counted(s);
  };
  const Fields full = run(false, 1);
  const std::array<double, 3> fullVolumes = volumes;
  EXPECT_EQ(leftOut, 0);
  EXPECT_GT(repeats, 0);
  const Fields one = run(true, 1);
  EXPECT_EQ(volumes, fullVolumes);
  EXPECT_GT(leftOut, 500);
  EXPECT_GT(besideRing, 50);
  run(false, 3);
  const std::array<double, 3> threeVolumes = volumes;
  // The account of three slabs is the one slab's, to the bit: the rows are summed in
  // the grid's order whatever the split.
  EXPECT_EQ(threeVolumes, fullVolumes);
  const Fields three = run(true, 3);
  EXPECT_EQ(volumes, threeVolumes);
  EXPECT_GT(leftOut, 500);
  kv::set_active_cells(true);
  ASSERT_GT(full.level[0], 20);
  EXPECT_EQ(full.level[0], one.level[0]);
  EXPECT_EQ(full.level[0], three.level[0]);
  expect_same_bits(full, one);
  expect_same_bits(full, three);
}

INSTANTIATE_TEST_SUITE_P(Schemes, ActiveCells,
                         ::testing::Values(std::make_tuple(1, 1, 0), std::make_tuple(2, 2, 0),
                                           std::make_tuple(4, 2, 0), std::make_tuple(4, 2, 1)));

// Rows of more than 4096 cells keep the upwind values carried between rows in a
// thread's own buffer rather than on the stack: such a grid gives the same bits on
// one slab and on three (whose rows run on other threads too), and the flood moves.
TEST(WideRows, CarryBeyondTheStackBufferAlike) {
  auto run = [](int slabs) {
    ModelSetup s = mound_flood(4, 2, slabs);
    s.nx = 16;
    s.ny = 4200;
    s.terrain(mound_plain(8, 60, 0.01, 10, 40));
    EXPECT_EQ(build(s), 0);
    EXPECT_EQ(run_until(2.0).err, 0);
    return pull_counted(s);
  };
  const Fields one = run(1), three = run(3);
  ASSERT_EQ(one.level[0], three.level[0]);
  expect_same_bits(one, three);
  EXPECT_TRUE(std::any_of(one.u.begin(), one.u.end(), [](real x) { return x != real(0); }));
}

// Faces beside sealed cells but no boundary cell take a vector routine. A flood from a
// level boundary over an uneven plain, through a ragged active area (sealed bands of
// varying width along two edges, an island, a wall with a gap, single sealed cells)
// must give the general routine's bits, on one slab and on three, whether the passes
// form each block's cell marks as they go or read those stored before the run; the
// boundary cell stands beside a wall, so some blocks mix both kinds of lane.
class SealedFaces : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(SealedFaces, VectorRoutineGivesTheGeneralRoutinesBits) {
  const auto [scheme, order] = GetParam();
  auto run = [&](bool sealed, int slabs, bool stored = true) {
    kivran::velix::set_sealed_face_routine(sealed);
    kivran::velix::set_stored_marks(stored);
    ModelSetup s = mound_flood(scheme, order, slabs);
    s.codes.assign(s.cells(), 0);
    for (int i = 0; i < s.nx; ++i) {
      const int band = 2 + (i * 7) % 5;  // the ragged edges
      for (int j = 0; j < band; ++j) s.codes[s.at(i, j)] = 255;
      for (int j = s.ny - 1 - (i * 3) % 4; j < s.ny; ++j) s.codes[s.at(i, j)] = 255;
    }
    for (int i = 16; i < 30; ++i)
      if (i != 22) s.codes[s.at(i, 70)] = 255;  // a wall with a gap
    for (int i = 5; i < 9; ++i)
      for (int j = 40 + i; j < 48; ++j) s.codes[s.at(i, j)] = 255;  // an island
    s.codes[s.at(20, 120)] = 255;
    for (int j = 18; j < 24; ++j) s.codes[s.at(8, j)] = 255;  // a bar: the run of its faces ends at open ones
    s.codes[s.at(3, 12)] = 255;
    s.codes[s.at(4, 12)] = 1;  // a level boundary beside a sealed cell
    EXPECT_EQ(initialise(s), 0);
    EXPECT_EQ(add_level_graph(1, {0, real(1e6)}, {real(1.25), real(1.25)}), 0);
    EXPECT_EQ(load_state(s), 0);
    EXPECT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_until(6.0).err, 0);
    return pull_counted(s);
  };
  // Each block's marks formed as the passes go, and stored once before the run.
  const Fields general = run(false, 1, false), vector = run(true, 1, false), split = run(true, 3, false);
  const Fields stored = run(true, 1), storedSplit = run(true, 3), storedGeneral = run(false, 1);
  kivran::velix::set_sealed_face_routine(true);
  ASSERT_GT(general.level[0], 20);
  EXPECT_EQ(general.level[0], vector.level[0]);
  EXPECT_EQ(general.level[0], split.level[0]);
  expect_same_bits(general, vector);
  expect_same_bits(general, split);
  expect_same_bits(general, stored);
  expect_same_bits(general, storedSplit);
  expect_same_bits(general, storedGeneral);
}

INSTANTIATE_TEST_SUITE_P(Schemes, SealedFaces,
                         ::testing::Values(std::make_tuple(1, 1), std::make_tuple(4, 2)));

// A slab alone takes each stage in one sweep down its rows, the passes a few rows
// apart, and all stages of a step in one sweep, each stage a few rows behind the one
// before. A flood over an uneven plain with walls, sealed cells, a draining film, a
// level boundary feeding it and adaptive steps (the control numbers of the sweep steer
// the step) must give the bits of separate passes, mass sums included, whatever the
// rows a sweep takes at a time: groups of one and two rows keep every pass as close
// behind the one before as it may be, and 23 rows are no multiple of five.
namespace {

SweepOutcome sweep_flood(int scheme, int order, bool massBalance, bool stageSweeps, bool stepSweeps, int rows) {
  kivran::velix::set_stage_sweeps(stageSweeps);
  kivran::velix::set_step_sweeps(stepSweeps);
  kivran::velix::set_sweep_rows(rows);
  ModelSetup s;
  s.nx = 23;
  s.ny = 80;
  s.scheme = scheme;
  s.order = order;
  s.adaptive = true;
  s.massBalance = massBalance;
  s.nutM = 0.2;
  s.nutC = 0.01;
  s.timestep = 0.05;
  s.terrain(mound_plain(15, 50, 0.05, 10, 20));
  s.codes.assign(s.cells(), 0);
  for (int i = 5; i < 18; ++i) s.codes[s.at(i, 35)] = 255;
  s.codes[s.at(12, 60)] = 255;
  for (int i = 3; i < 8; ++i) s.codes[s.at(i, 2)] = 1;
  EXPECT_EQ(initialise(s), 0);
  EXPECT_EQ(add_level_graph(1, {0, real(1e6)}, {real(1.3), real(1.3)}), 0);
  EXPECT_EQ(load_state(s), 0);
  EXPECT_EQ(pre_run(s), 0);
  EXPECT_EQ(run_until(5.0).err, 0);
  SweepOutcome o{pull(s), stats()};
  kivran::velix::set_stage_sweeps(true);
  kivran::velix::set_step_sweeps(true);
  kivran::velix::set_sweep_rows(0);
  return o;
}


}  // namespace

class StageSweeps : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(StageSweeps, GiveTheBitsOfSeparatePasses) {
  const auto [scheme, order] = GetParam();
  for (const bool massBalance : {true, false}) {
    const SweepOutcome passes = sweep_flood(scheme, order, massBalance, false, false, 0);
    ASSERT_GT(passes.st.counts[0], 20);
    ASSERT_GT(passes.st.counts[3], 0);
    if (massBalance) {
      EXPECT_GT(passes.st.stats[3] + passes.st.stats[4], 0.1);  // the boundary's volumes booked
    }
    for (const int rows : {1, 2, 5, 0}) {
      expect_same_run(passes, sweep_flood(scheme, order, massBalance, true, false, rows),
                      massBalance ? "a sweep a stage, mass balance" : "a sweep a stage", rows);
      expect_same_run(passes, sweep_flood(scheme, order, massBalance, true, true, rows),
                      massBalance ? "a sweep a step, mass balance" : "a sweep a step", rows);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Schemes, StageSweeps,
                         ::testing::Values(std::make_tuple(1, 1), std::make_tuple(1, 2), std::make_tuple(2, 2),
                                           std::make_tuple(4, 1), std::make_tuple(4, 2)));

// ---------------------------------------------------------------------------
// Time-step control.

namespace {

ModelSetup still_pond(double timestep) {
  ModelSetup s;
  s.nx = 10;
  s.ny = 10;
  s.timestep = timestep;
  s.flat(1.0);
  return s;
}

std::vector<std::string> history_rows(const kt::fs::path& file) {
  auto lines = kt::read_lines(file);
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

void set_history(const kt::fs::path& file) {
  const std::string name = file.string();
  velixSetTimestepHistoryFilename(name.c_str(), name.size());
}

}  // namespace

struct StopCase {
  double tEnd;
  int steps;
};

class StopTimes : public ::testing::TestWithParam<StopCase> {};

// The steps to a stop time are equal and land on it exactly.
TEST_P(StopTimes, LandExactlyOnTheRequestedTime) {
  const StopCase c = GetParam();
  ModelSetup s = still_pond(1.0);
  ASSERT_EQ(build(s), 0);
  const RunResult r = run_to(c.tEnd);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.tEnd, c.tEnd);
  EXPECT_EQ(r.dtRun, c.tEnd);
  EXPECT_EQ(stats().counts[0], c.steps);
}

INSTANTIATE_TEST_SUITE_P(Intervals, StopTimes,
                         ::testing::Values(StopCase{10.0, 10}, StopCase{10.0005, 10}, StopCase{10.002, 11},
                                           StopCase{0.25, 1}));

TEST(VelixTimeStep, PlotOutputTimesSplitTheSteps) {
  ModelSetup s = still_pond(1.0);
  s.plotTimes = 3;
  s.plotStart = 2.5;
  s.plotInterval = 2.5;
  ASSERT_EQ(initialise(s), 0);
  const auto dir = kt::scratch_dir();
  set_history(dir / "run.velix.dt.csv");
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(10.0).err, 0);
  const auto rows = history_rows(dir / "run.velix.dt.csv");
  ASSERT_EQ(rows.size(), 12u);
  int landed = 0;
  for (const auto& row : rows)
    for (const char* t : {"          2.500,", "          5.000,", "          7.500,", "         10.000,"})
      landed += row.find(t) != std::string::npos;
  EXPECT_EQ(landed, 4);
  EXPECT_EQ(rows[0].rfind("1,          0.833,1,0.833333,", 0), 0u) << rows[0];
}

// A deep, still pond on a coarse grid lets the controller reach for steps of about
// 30 s; the maximum of 5 s holds every one of them, and is reached.
TEST(VelixTimeStep, AdaptiveStepsNeverExceedTheMaximum) {
  ModelSetup s = still_pond(1.0);
  s.dx = 100;
  s.adaptive = true;
  s.timestepMaximum = 5.0;
  s.terrain([](int i, int j) { return std::pair<double, double>{0.0, 1.0 + 0.01 * i + 0.005 * j}; });
  ASSERT_EQ(initialise(s), 0);
  const auto dir = kt::scratch_dir();
  set_history(dir / "max.velix.dt.csv");
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(300.0).err, 0);
  const auto rows = history_rows(dir / "max.velix.dt.csv");
  ASSERT_GE(rows.size(), 60u);
  double largestTarget = 0, largest = 0;
  for (const auto& row : rows) {
    std::vector<std::string> cols;
    std::stringstream line(row);
    for (std::string c; std::getline(line, c, ',');) cols.push_back(c);
    ASSERT_GE(cols.size(), 4u) << row;
    const double dtStar = std::stod(cols[2]), dt = std::stod(cols[3]);
    EXPECT_LE(dt, 5.0 + 1e-9) << row;
    EXPECT_LE(dtStar, 5.0 + 1e-9) << row;
    largestTarget = std::max(largestTarget, dtStar);
    largest = std::max(largest, dt);
  }
  // The target reaches the maximum; the steps share the way to the stop time equally.
  EXPECT_EQ(largestTarget, 5.0) << "the maximum must be the limit that holds";
  EXPECT_GT(largest, 4.9);
  EXPECT_LE(stats().stats[9], 5.0);
}

TEST(VelixTimeStep, SingleStepAndEmptyInterval) {
  ModelSetup s = still_pond(0.5);
  ASSERT_EQ(build(s), 0);
  RunResult r = run_to(10.0, -1.0);
  EXPECT_EQ(r.err, 0);
  EXPECT_EQ(r.tEnd, 0.5);
  EXPECT_EQ(r.dtRun, 0.5);
  r = run_to(0.5);
  EXPECT_EQ(r.dtRun, 0.0);
  EXPECT_EQ(stats().counts[0], 1);
}

// Too large a first step is repeated with the target cut by 0.8, 0.64, 0.512 ...
TEST(VelixTimeStep, HighControlNumbersRepeatTheStep) {
  ModelSetup s = still_pond(5.0);
  s.adaptive = true;
  ASSERT_EQ(initialise(s), 0);
  const auto dir = kt::scratch_dir();
  set_history(dir / "h.csv");
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(100.0, -1.0).err, 0);
  const Stats st = stats();
  EXPECT_EQ(st.counts[0], 1);
  EXPECT_EQ(st.counts[1], 0);
  EXPECT_EQ(st.counts[2], 5);  // Nc = sqrt(g) * dt falls below 1.1 only at 5 * 0.8^15
  const auto rows = history_rows(dir / "h.csv");
  ASSERT_EQ(rows.size(), 1u);
  const double dtStar = std::stod(rows[0].substr(rows[0].find(',', rows[0].find(',') + 1) + 1));
  EXPECT_NEAR(dtStar, 5.0 * std::pow(0.8, 15), 1e-5);
}

TEST(VelixTimeStep, RepeatsBeyondTheLimitStopTheRun) {
  ModelSetup s = still_pond(5.0);
  s.adaptive = true;
  s.repeats = 0;
  ASSERT_EQ(build(s), 0);
  const RunResult r = run_to(10.0);
  EXPECT_EQ(r.err, 3043);
  EXPECT_EQ(r.tEnd, 0.0);
  EXPECT_EQ(r.dtRun, 0.0);
}

// A control number far beyond the 16.16 range saturates: the step is repeated for
// high control numbers, never taken as a NaN or accepted after wrapping round.
TEST(VelixTimeStep, HugeControlNumbersSaturate) {
  ModelSetup s = still_pond(1e5);
  s.adaptive = true;
  s.repeats = 0;
  ASSERT_EQ(build(s), 0);
  EXPECT_EQ(run_to(1e6).err, 3043);
  const Stats st = stats();
  EXPECT_EQ(st.counts[0], 0);
  EXPECT_EQ(st.counts[1], 0);
  EXPECT_EQ(st.counts[2], 1);
}

TEST(VelixTimeStep, TargetBelowTheMinimumStopsTheRun) {
  ModelSetup s = still_pond(1.0);
  s.adaptive = true;
  s.timestepMinimum = 0.5;
  ASSERT_EQ(build(s), 0);
  const RunResult r = run_to(10.0);
  EXPECT_EQ(r.err, 3010);
  EXPECT_GT(r.tEnd, 0.0);  // the accepted step stands
  EXPECT_LT(r.tEnd, 10.0);
}

// Each way a run stops ends a team of slabs as it ends one slab: the same error, the
// same clock and steps, and no slab left waiting. The NaN lies in the last of three
// slabs, so that the verdict must reach slab 0 from another.
TEST(VelixTimeStep, EveryStopEndsTheWholeTeam) {
  struct Case {
    const char* name;
    double timestep;
    bool adaptive;
    int repeats;
    double minimum;
    bool nan;
    int err;
  };
  const Case cases[] = {
      {"repeats beyond the limit", 5.0, true, 0, 0.0, false, 3043},
      {"target below the minimum", 1.0, true, 10, 0.5, false, 3010},
      {"NaN in a fixed step", 0.1, false, 10, 0.0, true, 3043},
      {"NaN with adaptive steps", 0.1, true, 2, 0.0, true, 3043},
      {"no stop", 0.1, false, 10, 0.0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto run = [&](int slabs) {
      ModelSetup s = still_pond(c.timestep);
      s.nx = 16;  // 12 computed rows: three slabs of four
      s.flat(1.0);
      s.slabs = slabs;
      s.adaptive = c.adaptive;
      s.repeats = c.repeats;
      s.timestepMinimum = c.minimum;
      if (c.nan) {
        s.u.assign(s.cells(), 0);
        s.u[s.at(12, 5)] = real(NAN);
      }
      EXPECT_EQ(build(s), 0);
      const RunResult r = run_to(10.0);
      return std::tuple{r.err, r.tEnd, stats().counts};
    };
    const auto one = run(1), three = run(3);
    EXPECT_EQ(std::get<0>(one), c.err);
    EXPECT_EQ(one, three);
    // Two slabs on one thread and one on another; all three on one thread.
    for (int perThread : {2, 3}) {
      SCOPED_TRACE(perThread);
      const SlabsPerThread grouped(perThread);
      EXPECT_EQ(one, run(3));
    }
  }
}

TEST(VelixTimeStep, NanStopsAFixedStepRunAndIsCounted) {
  ModelSetup s = still_pond(0.1);
  s.nanCount = true;
  s.u.assign(s.cells(), 0);
  s.u[s.at(5, 5)] = real(NAN);
  ASSERT_EQ(build(s), 0);
  const RunResult r = run_to(10.0);
  EXPECT_EQ(r.err, 3043);
  EXPECT_EQ(r.tEnd, 0.0);
  std::vector<int> counts(s.cells(), -1);
  velixGetNanCount(counts.data());
  EXPECT_EQ(counts[s.at(5, 5)], 1);
  EXPECT_EQ(counts[s.at(0, 0)], 0);
  EXPECT_EQ(counts[s.at(3, 3)], 0);
}

// With NaN counting and adaptive steps, a cell whose control number throws a trial
// step back is counted once per rejected trial. A 100 m hole in a 1 m pond sets the
// wave number ten times that of the pond around it: every repeat is the hole's, and
// the pond (below its limit from the first trial on), the dry bank and the wall are
// never counted.
TEST(VelixTimeStep, CellsThatRejectATrialAreCounted) {
  ModelSetup s;
  s.nx = 9;
  s.ny = 14;
  s.timestep = 0.1;
  s.adaptive = true;
  s.nanCount = true;
  s.terrain([](int i, int j) {
    const double bed = (i == 3 && j == 9) ? -99.0 : (j >= 11 ? 2.0 : 0.0);
    return std::pair<double, double>{bed, std::max(1.0 - bed, 0.001)};  // dry: half the wet depth
  });
  s.codes.assign(s.cells(), 0);
  s.codes[s.at(5, 4)] = 255;
  ASSERT_EQ(build(s), 0);
  ASSERT_EQ(run_to(1.0).err, 0);
  // Hole: Nc = sqrt(9.81 * 100) dt = 3.13, 2.51, 1.60 on trials of 0.1, 0.08, 0.0512 s
  // against 1.1 and then 0.99 (the target cut to 0.9), 0.82 on 0.0262 s, accepted; the
  // steps then grow only while below the target. Pond: 0.31 at most.
  const int repeats = stats().counts[2];
  EXPECT_EQ(repeats, 3);
  std::vector<int> counts(s.cells(), -1);
  velixGetNanCount(counts.data());
  int elsewhere = 0;
  for (std::size_t e = 0; e < s.cells(); ++e)
    if (e != s.at(3, 9)) elsewhere += counts[e];
  EXPECT_EQ(counts[s.at(3, 9)], repeats);
  EXPECT_EQ(elsewhere, 0);
}

// The largest control number of a row is taken over every lane of its blocks of
// cells: a 100 m hole at the first or last lane of a full block, or of the short block
// after it, repeats the trial steps as the hole above does (Nc 3.13 on the first trial
// against a pond's 0.31).
TEST(VelixTimeStep, ControlNumbersReachEveryLaneOfARow) {
  const int block = kivran::velix::kMarkLanes;  // the passes' blocks of cells
  const int cells = block + 22;                 // a full block and a short one
  for (const int hole : {2, block + 1, block + 2, cells + 1}) {
    ModelSetup s;
    s.nx = 9;
    s.ny = cells + 4;
    s.timestep = 0.1;
    s.adaptive = true;
    s.terrain([hole](int i, int j) {
      const double bed = (i == 4 && j == hole) ? -99.0 : 0.0;
      return std::pair<double, double>{bed, 1.0 - bed};
    });
    ASSERT_EQ(build(s), 0);
    ASSERT_EQ(run_to(1.0).err, 0);
    EXPECT_EQ(stats().counts[2], 3) << "hole at column " << hole;
  }
}

// ---------------------------------------------------------------------------
// Set-up refusals: each is logged as "ERROR <code>: <text>" and leaves no model.

namespace {

std::string log_after(const std::function<void()>& action) {
  const auto dir = kt::scratch_dir();
  const std::string name = (dir / "model.velix.klf").string();
  velixFinalise();
  velixSetLogFilename(name.c_str(), name.size());
  action();
  return kt::read_text(dir / "model.velix.klf");
}

using OptionChange = std::function<void(Options&)>;

// The log of initialising the still pond on one CPU slab with its options changed; `err`
// takes the result.
std::string log_of_initialise(const OptionChange& change, int& err) {
  return log_after([&] {
    ModelSetup s = still_pond(1.0);
    int hw = 1, count = 1, peer = 0, id = 0, e = 0;
    double w = 1;
    velixSetHardware(&hw, &count, &peer, &id, &w, &e);
    Options o = options_of(s);
    change(o);
    initialise_model(o, &err);
  });
}

}  // namespace

struct OptionCase {
  const char* name;
  OptionChange change;
  int code;
  const char* line;
};

class OptionRefusals : public ::testing::TestWithParam<OptionCase> {};

TEST_P(OptionRefusals, AreLoggedWithTheirCode) {
  const OptionCase& c = GetParam();
  int err = -1;
  const std::string log = log_of_initialise(c.change, err);
  EXPECT_EQ(err, c.code);
  EXPECT_NE(log.find(c.line), std::string::npos) << log;
  // Nothing was initialised: an input is refused.
  int e = 0, layer = 0;
  velixSetActiveLayer(&layer, &e);
  EXPECT_EQ(e, 3999);
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionRefusals,
    ::testing::Values(
        OptionCase{"Units", [](Options& o) { o.units = 2; }, 3999, "ERROR 3999: Unknown units option 2"},
        OptionCase{"Rows", [](Options& o) { o.ny = 4; }, 3999, "ERROR 3999: ny must be >= 5"},
        OptionCase{"SpatialScheme", [](Options& o) { o.spatial_scheme = 2; }, 3999,
                   "ERROR 3999: Unknown spatial scheme 2"},
        OptionCase{"TemporalScheme", [](Options& o) { o.temporal_scheme = 3; }, 3999,
                   "ERROR 3999: Unknown VELIX Temporal Scheme 3"},
        OptionCase{"Repeats", [](Options& o) { o.timestep_repeats = -1; }, 3006,
                   "ERROR 3006: Timestep Repeats >= 0"},
        OptionCase{"Order", [](Options& o) { o.spatial_order = 3; }, 3999,
                   "ERROR 3999: Unknown spatial interpolation 3"},
        OptionCase{"Viscosity", [](Options& o) { o.viscosity_formulation = 4; }, 3045,
                   "ERROR 3045:Unknown viscosity formulation 4"},
        OptionCase{"WetDry", [](Options& o) { o.wet_dry_depth = real(0.00005); }, 3007,
                   "ERROR 3007: Wet/dry depth threshold must be >= 0.0001"},
        OptionCase{"Minimum", [](Options& o) { o.timestep_minimum = 2; }, 3010,
                   "ERROR 3010: Timestep Minimum must be <= Timestep"},
        OptionCase{"Shallow", [](Options& o) { o.wind_wave_depth_2 = o.wind_wave_depth_1; }, 3048,
                   "ERROR 3048: Wind/Wave Shallow Depth 2 must be > Depth 1"},
        OptionCase{"Maximum", [](Options& o) { o.timestep_maximum = real(0.5); }, 3010,
                   "ERROR 3010: Timestep Maximum must be >= Timestep"},
        OptionCase{"Weir", [](Options& o) { o.weir_c1 = -1; }, 3050,
                   "ERROR 3050: VELIX Weir Factors must be >= 0"},
        OptionCase{"GlobalWeir", [](Options& o) { o.global_weir_factor = 0; }, 3050,
                   "ERROR 3050: Global Weir Factors must be > 0"},
        OptionCase{"NarrowSlab", [](Options& o) { o.nx = 7; }, 3999, "ERROR 3999: nxInternal must be >= 4"},
        OptionCase{"SgsInfiltration", [](Options& o) { o.sgs_infiltration_approach = 3; }, 3999,
                   "ERROR 3999: SGS Infiltration Approach 3 unknown"},
        OptionCase{"SgsNegativeRain", [](Options& o) { o.sgs_negative_rain_approach = -1; }, 3999,
                   "ERROR 3999: SGS Negative RF Approach -1 unknown"},
        OptionCase{"SgsHazard", [](Options& o) { o.sgs_hazard_depth_approach = 12; }, 3999,
                   "ERROR 3999: SGS hazard depth approach 12 unknown"}),
    [](const auto& info) { return std::string(info.param.name); });

// The sub-grid approaches are echoed by name; a hazard approach of 22 sets both the depth
// and the velocity-based output to Adjust, one of 1 the depth alone to None.
TEST(VelixSetUp, SubGridApproachesAreEchoedByName) {
  for (const auto& [hazard, depth, velocity] :
       {std::tuple{22, "SGS depth approach Adjust                  (use elevation over z output)",
                   "SGS velocity based output approach Adjust  (use elevation over z output)"},
        std::tuple{1, "SGS depth approach None                    (use elevation over cell invert)",
                   "SGS velocity based output approach Average (use cell average depth)"}}) {
    int err = -1;
    const std::string log = log_of_initialise(
        [h = hazard](Options& o) {
          o.sgs_infiltration_approach = 2;
          o.sgs_negative_rain_approach = 1;
          o.sgs_hazard_depth_approach = h;
        },
        err);
    EXPECT_EQ(err, 0) << log;
    for (const std::string line : {"SGS Infiltration Approach == Automatic",
                                   "SGS Negative RF Approach == Wetted Area", depth, velocity})
      EXPECT_NE(log.find(line + "\n"), std::string::npos) << line << log;
    EXPECT_EQ(kivran::velix::model().SGSHazardDepthApproach, hazard == 22 ? 0x20002 : 1);
    velixFinalise();
  }
}

TEST(VelixSetUp, ThreadCountBelowOneIsRefused) {
  velixFinalise();
  int hw = 1, count = 0, peer = 0, id = 0, err = 0;
  double w = 1;
  velixSetHardware(&hw, &count, &peer, &id, &w, &err);
  EXPECT_EQ(err, 3999);
  count = -3;
  velixSetHardware(&hw, &count, &peer, &id, &w, &err);
  EXPECT_EQ(err, 3999);
}

TEST(VelixSetUp, GpuHardwareWithoutADriverIsRefused) {
  int found = -1;
  velixCheckGPUs(&found);
  EXPECT_EQ(found, 0);
  int hw = 2, count = 1, peer = 0, id = 0, err = 0;
  double w = 1;
  velixSetHardware(&hw, &count, &peer, &id, &w, &err);
  EXPECT_EQ(err, 3003);
  hw = 3;
  velixSetHardware(&hw, &count, &peer, &id, &w, &err);
  EXPECT_EQ(err, 3999);
}

TEST(VelixSetUp, SecondInitialisationNeedsFinalise) {
  ModelSetup s = still_pond(1.0);
  ASSERT_EQ(build(s), 0);
  Options o = options_of(s);
  int err = 0;
  initialise_model(o, &err);
  EXPECT_EQ(err, 3999);
  velixFinalise();
  initialise_model(o, &err);
  EXPECT_EQ(err, 0);
}

TEST(VelixSetUp, InitialDepthBelowHalfTheThresholdIsRefused) {
  ModelSetup s = still_pond(1.0);
  ASSERT_EQ(initialise(s), 0);
  s.h[s.at(4, 4)] = real(0.0009);  // wet 0.002: half is 0.001
  s.h[s.at(0, 0)] = real(-1);      // halo cells are not tested
  EXPECT_EQ(load_state(s), 3999);
  s.h[s.at(4, 4)] = real(0.001);
  EXPECT_EQ(load_state(s), 0);
}

// A pre-run that fails leaves the model unable to run.
TEST(VelixSetUp, FailedPreRunStopsTheModel) {
  ModelSetup s = still_pond(1.0);
  s.codes.assign(s.cells(), 255);  // no active cell for the source-area inflow
  ASSERT_EQ(initialise(s), 0);
  int err = 0, type = 31, interpolation = 2, n = 2, trigger = 0, direction = 0;
  real t[2] = {0, 100}, q[2] = {1, 1}, value = 0;
  velixAddHydrograph(&type, &interpolation, &n, t, q, &trigger, &direction, &value, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  EXPECT_EQ(pre_run(s), 3042);
  EXPECT_EQ(run_to(10.0).err, 3999);
}

struct MaterialCase {
  double impervious, n, Ks, kappa, initialLoss, continuingLoss;
  int code;
};

class MaterialChecks : public ::testing::TestWithParam<MaterialCase> {};

TEST_P(MaterialChecks, RefuseOutOfRangeValues) {
  const MaterialCase c = GetParam();
  velixFinalise();
  real fi = static_cast<real>(c.impervious), n = static_cast<real>(c.n), ks = static_cast<real>(c.Ks),
       kappa = static_cast<real>(c.kappa), il = static_cast<real>(c.initialLoss),
       cl = static_cast<real>(c.continuingLoss);
  real depths[8] = {0.1, 0.5, 1, 0, 0, 0, 0, 0}, values[8] = {0.1, 0.05, 0.03, 0, 0, 0, 0, 0};
  int err = -1;
  velixAddMaterialType(&fi, &n, &ks, &kappa, &il, &cl, depths, values, &err);
  EXPECT_EQ(err, c.code);
}

INSTANTIATE_TEST_SUITE_P(
    Values, MaterialChecks,
    ::testing::Values(MaterialCase{1.0, 0.03, 0, 0, 0, 0, 0}, MaterialCase{-0.1, 0.03, 0, 0, 0, 0, 3024},
                      MaterialCase{1.1, 0.03, 0, 0, 0, 0, 3024}, MaterialCase{0.5, 0.03, -1, 0, 0, 0, 3025},
                      MaterialCase{0.5, 0.03, 0, -1, 0, 0, 3026},
                      MaterialCase{0.5, -1, 0.05, 0.4, 0, 0, 3027}, MaterialCase{0.5, -1, 0, 0, 0, 0, 0},
                      MaterialCase{0.5, 0.03, 0, 0, -1, 0, 3044}));

// Manning's n from materials: constant, and a depth table read at the face depth.
TEST(VelixLayers, MaterialsGiveFaceManningsN) {
  ModelSetup s = still_pond(0.1);
  s.flat(0.3);
  ASSERT_EQ(initialise(s), 0);
  real fi = 0, n1 = real(0.04), zero = 0, nTable = -1;
  real depths[8] = {0.1, 0.5, 1, 0, 0, 0, 0, 0}, values[8] = {0.1, 0.06, 0.03, 0, 0, 0, 0, 0};
  int err = 0;
  velixAddMaterialType(&fi, &n1, &zero, &zero, &zero, &zero, depths, values, &err);
  ASSERT_EQ(err, 0);
  velixAddMaterialType(&fi, &nTable, &zero, &zero, &zero, &zero, depths, values, &err);
  ASSERT_EQ(err, 0);
  std::vector<int> cell(s.cells(), 1), uFace(s.cells(), 1), vFace(s.cells(), 2);
  velixSetMaterialIdLayer(cell.data(), uFace.data(), vFace.data(), &err);
  ASSERT_EQ(err, 0);
  uFace[7] = 3;
  velixSetMaterialIdLayer(cell.data(), uFace.data(), vFace.data(), &err);
  EXPECT_EQ(err, 3030);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  std::vector<real> nU(s.cells()), nV(s.cells());
  velixPullManningsNLayer(nU.data(), nV.data());
  EXPECT_NEAR(nU[s.at(4, 4)], 0.04, 1e-7);
  // Depth 0.3 lies between 0.1 (n 0.1) and 0.5 (n 0.06); the first update moves
  // at most 10 % from the start value 0.01.
  EXPECT_NEAR(nV[s.at(4, 4)], 0.011, 1e-7);
}

// The log: created empty by its name, reopened by every export, "ERROR" lines in it.
TEST(VelixFrame, LogAndHistoryFiles) {
  const auto dir = kt::scratch_dir();
  const std::string log = (dir / "m.velix.klf").string(), history = (dir / "m.velix.dt.csv").string();
  velixFinalise();
  kt::write_text(dir / "m.velix.klf", "old content\n");
  velixSetLogFilename(log.c_str(), log.size());
  velixSetTimestepHistoryFilename(history.c_str(), history.size());
  EXPECT_EQ(kt::read_lines(dir / "m.velix.dt.csv"),
            std::vector<std::string>{"iStep,tEnd,dtStar,dt,Nu,Nc,Nd,Eff"});
  int err = 0, layer = 0;
  velixSetActiveLayer(&layer, &err);
  EXPECT_EQ(err, 3999);
  const auto lines = kt::read_lines(dir / "m.velix.klf");
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "Log file = " + log);
  EXPECT_EQ(lines.back(), "ERROR 3999: model must be initialised before calling velixSetActiveLayer");
  const std::string tooLong(255, 'x');
  velixSetLogFilename(tooLong.c_str(), tooLong.size());
  velixDLLVersion(&err, &err, &err);
  EXPECT_NE(kt::read_text(dir / "m.velix.klf").find("VELIX version 2.28.0 ("), std::string::npos);
}

// Device choice against a stand-in driver: devices too old for the build's
// precision are left out, and a GPU model whose module cannot be loaded is refused.
TEST(VelixSetUp, DeviceChoiceWithAStandInDriver) {
  ASSERT_TRUE(kivran::cuda::Driver::instance().bind(VELIX_FAKE_DRIVER));
  kivran::cuda::StandIn driver{VELIX_FAKE_DRIVER};
  driver.reset();
  driver.module(0, 22800);
  int found = 0;
  velixCheckGPUs(&found);
  EXPECT_EQ(found, kDouble ? 2 : 3);
  int hw = 2, count = 2, peer = 1, err = 0;
  int ids[2] = {1, 2};
  double weights[2] = {1, 3};
  velixSetHardware(&hw, &count, &peer, ids, weights, &err);
  EXPECT_EQ(err, 0);
  ids[0] = 2;
  velixSetHardware(&hw, &count, &peer, ids, weights, &err);
  EXPECT_EQ(err, 3004);
  ids[0] = 0;
  velixSetHardware(&hw, &count, &peer, ids, weights, &err);
  EXPECT_EQ(err, kDouble ? 3005 : 0);
  ids[0] = 1;
  velixSetHardware(&hw, &count, &peer, ids, weights, &err);
  ModelSetup s = still_pond(1.0);
  Options o = options_of(s);
  velixFinalise();
  initialise_model(o, &err);
  EXPECT_EQ(err, 3002);
  kivran::cuda::Driver::instance().bind("libcuda-absent.so.1");
  velixCheckGPUs(&found);
  EXPECT_EQ(found, 0);
}

// A non-Newtonian fluid on a gentle surface slope: a yield stress above the
// driving stress holds it still, a small one lets it flow.
TEST(VelixResistance, YieldStressHoldsAGentleSlope) {
  auto speed_after = [](double tau0) {
    ModelSetup s = still_pond(0.05);
    const int nx = s.nx;
    s.terrain([nx](int i, int) { return std::pair<double, double>{0.0, 1.0 + 0.01 * (nx - i)}; });
    EXPECT_EQ(initialise(s), 0);
    velixFinalise();
    Options o = options_of(s);
    o.viscosity_formulation = 3;
    o.viscosity_1 = real(0.1);  // consistency
    o.viscosity_2 = real(1.0);  // flow index
    o.tau0 = static_cast<real>(tau0);
    o.mu_low = 0;
    o.mu_high = real(10);
    int err = 0;
    initialise_model(o, &err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(load_state(s), 0);
    EXPECT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_to(2.0).err, 0);
    const Fields f = pull(s);
    double fastest = 0;
    for (int i = 2; i <= s.nx - 3; ++i)
      for (int j = 2; j <= s.ny - 3; ++j)
        fastest = std::max(fastest, std::fabs(static_cast<double>(f.u[s.at(i, j)])));
    return fastest;
  };
  EXPECT_EQ(speed_after(1000.0), 0.0);  // g * slope = 0.1 < tau0 / (rho h) = 1
  EXPECT_GT(speed_after(1.0), 0.01);
}

// The run table: a header before the first row and after every ten, the volume
// in ten characters by its magnitude, the time to the second.
TEST(VelixFrame, RunTableRows) {
  ModelSetup s = still_pond(0.5);
  s.displayInterval = 1;
  s.dx = 200;
  s.flat(2.5);
  const auto dir = kt::scratch_dir();
  const std::string log = (dir / "t.velix.klf").string();
  ASSERT_EQ(build(s), 0);
  velixSetLogFilename(log.c_str(), log.size());
  ASSERT_EQ(run_to(5.5).err, 0);
  std::vector<std::string> headers, rows;
  for (const auto& line : kt::read_lines(dir / "t.velix.klf")) {
    if (line.rfind("     iStep        time", 0) == 0)
      headers.push_back(line);
    else if (line.find('%') != std::string::npos)
      rows.push_back(line);
  }
  EXPECT_EQ(headers.size(), 2u);
  ASSERT_EQ(rows.size(), 11u);
  // 36 cells of 40000 m2 hold 3597264 m3 above the dry depth: thousands and one
  // apostrophe; 0.5 s shows as 0:00:00 (a half second goes down).
  EXPECT_EQ(rows[0], "         1     0:00:00  0.000  0.012  0.000           36     3597'      0.500 100.0%");
  EXPECT_EQ(rows[10].substr(0, 22), "        11     0:00:05");
}

// The interior columns of each slab: the weights' rounded shares while every slab keeps its
// minimum of 4, the minimum first and the rest by the weights when one would not, and fewer
// slabs when the columns cannot give each its minimum.
TEST(VelixSetUp, SlabSplitKeepsEverySlabAtItsMinimum) {
  struct Case {
    std::vector<double> fractions;
    int w;
    std::vector<int> widths;
  };
  const std::vector<double> fifteen(15, 1.0 / 15);
  const Case cases[] = {
      {{0.5, 0.5}, 100, {50, 50}},
      {{0.3, 0.7}, 20, {6, 14}},
      {{0.3, 0.7}, 10, {5, 5}},
      {fifteen, 100, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 6, 6, 6, 6, 6}},
      {{0.25, 0.25, 0.25, 0.25}, 10, {5, 5}},
      {{1.0}, 3, {3}},
  };
  for (const Case& c : cases) {
    const std::vector<int> got =
        kivran::velix::split_interior_columns(c.fractions.data(), static_cast<int>(c.fractions.size()), c.w);
    EXPECT_EQ(got, c.widths) << c.fractions.size() << " slabs of " << c.w;
  }
}

// Fifteen threads on a grid of 100 interior columns: a run, not a refusal.
TEST(VelixSetUp, FifteenThreadsShareAHundredColumns) {
  velixFinalise();
  int hw = 1, count = 15, peer = 0, err = -1;
  std::vector<int> ids(15, 0);
  std::vector<double> w(15, 0.0);
  velixSetHardware(&hw, &count, &peer, ids.data(), w.data(), &err);
  ASSERT_EQ(err, 0);
  Options o{};
  o.units = 0, o.ny = 20, o.nx = 104, o.spatial_scheme = 3, o.temporal_scheme = 1, o.display_interval = 1,
  o.spatial_order = 2;
  o.wet_dry_depth = kivran::real(0.002), o.cell_dy = o.cell_dx = 1, o.timestep = 1,
  o.timestep_minimum = kivran::real(0.1), o.timestep_maximum = 10;
  o.nu_limit = 1, o.nc_limit = 1, o.nd_limit = kivran::real(0.3), o.wind_wave_depth_2 = kivran::real(0.2),
  o.wind_wave_depth_1 = kivran::real(0.1);
  o.global_weir_factor = 1;
  initialise_model(o, &err);
  EXPECT_EQ(err, 0);
  velixFinalise();
}
