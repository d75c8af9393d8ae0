// The classic sweeps stepping whole basins in both precisions: a lake at rest stays at
// rest, rain fills a closed box at its rate, a wide channel carries Manning's normal flow,
// and a dam break follows Stoker's solution, along either axis.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "classic_solver/tests/sweep_basin.h"

namespace kivran::testing {
namespace {

template <class T>
class Sweeps : public ::testing::Test {};
using Reals = ::testing::Types<float, double>;
TYPED_TEST_SUITE(Sweeps, Reals);

// A bumpy bed 1.5 to 3.5 m below the surface with a block of three by two cells standing
// above it, on a grid that is not square; the lake stays level and still for 1000 steps,
// at a datum of 0 and of 500 m.
TYPED_TEST(Sweeps, LakeAtRestOverABumpyBedWithDryIslandsStaysAtRest) {
  using T = TypeParam;
  for (const T base : {T(0), T(500)}) {
    auto bed = [&](int i, int j) -> T {
      if (i >= 5 && i <= 7 && j >= 9 && j <= 10) return base + T(11);
      return base + T(8) + T(1.5) * std::sin(T(0.7) * T(i)) * std::cos(T(0.5) * T(j));
    };
    Basin<T> b(12, 17, T(5), bed);
    b.s.dt = T(2);
    b.s.visc_c1 = T(0.2);
    b.fill([&](int, int) { return base + T(10); });
    EXPECT_FALSE(cs::flag_set(b.cwet[b.at(6, 9)]));
    for (int n = 0; n < 1000; ++n) ASSERT_TRUE(b.step());
    // A level is good to a few units in its last place: 1e-10 m in double.
    const T tol = std::is_same_v<T, double> ? T(1e-10) : T(4) * (base + T(10)) * std::numeric_limits<T>::epsilon();
    T worst = 0, fastest = 0;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 17; ++j) {
        const std::size_t c = b.at(i, j);
        if (!cs::flag_set(b.cwet[c])) continue;
        worst = std::max(worst, std::fabs(b.h2[c] - (base + T(10))));
        fastest = std::max({fastest, std::fabs(b.u2[c]), std::fabs(b.v2[c])});
      }
    EXPECT_LE(worst, tol) << "datum " << base;
    EXPECT_LE(fastest, T(100) * tol) << "datum " << base;
    EXPECT_FALSE(cs::flag_set(b.cwet[b.at(6, 9)])) << "the island stays dry";
    EXPECT_EQ(b.stop, 0);
  }
}

// Rain of 36 mm/h on a closed flat box half a metre deep: after 2000 s the depth has grown
// by rate x t, everywhere.
TYPED_TEST(Sweeps, RainOnAClosedFlatBoxRaisesTheDepthByRateTimesTime) {
  using T = TypeParam;
  Basin<T> b(6, 9, T(10), [](int, int) { return T(0); });
  b.s.dt = T(5);
  b.fill([](int, int) { return T(0.5); });
  const T rate = T(1e-5);
  std::fill(b.qsrc.begin(), b.qsrc.end(), rate);
  for (int n = 0; n < 400; ++n) ASSERT_TRUE(b.step());
  const T expected = T(0.5) + rate * T(2000);
  // Each half step adds its rain to the level once: at most half a unit in the last place
  // each time, which single precision shows after 800 half steps.
  const T tol = std::is_same_v<T, double> ? T(1e-12) : T(800) * std::numeric_limits<T>::epsilon() / T(2);
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 9; ++j) EXPECT_NEAR(b.h2[b.at(i, j)], expected, tol) << i << "," << j;
}

// A channel 60 cells of 10 m long and 6 wide on a slope of 0.001 with Manning's n 0.03,
// its end cells held at the normal depth of 1 m: once steady it carries
// q = h^(5/3) sqrt(S) / n = 1.0541 m2/s within 1 %, along its whole length. `form` sets the
// sweeps' form and settings.
template <class T>
void expect_normal_flow(const std::function<void(cs::SweepSettings<T>&)>& form, const std::string& what) {
  const int rows = 6, cols = 60;
  const T dx = T(10), slope = T(0.001), n = T(0.03), depth = T(1);
  auto bed = [&](int, int j) { return slope * dx * T(cols - j); };
  Basin<T> b(rows, cols, dx, bed);
  b.s.dt = T(5);
  form(b.s);
  b.manning(n);
  for (int i = 1; i <= rows; ++i)
    for (int j : {1, cols}) b.hbc[b.at(i, j)] = b.hmark[b.at(i, j)] = cs::kFlagTrue;
  b.fill([&](int i, int j) { return bed(i, j) + depth; });
  b.boundaries = [&](Basin<T>& w, bool) {
    for (int i = 1; i <= rows; ++i)
      for (int j : {1, cols}) w.set_level(i, j, bed(i, j) + depth);
  };
  for (int k = 0; k < 1440; ++k) ASSERT_TRUE(b.step());
  const T q_manning = std::pow(depth, T(5) / T(3)) * std::sqrt(slope) / n;
  for (int j : {10, 30, 50}) {
    T q = 0;
    for (int i = 1; i <= rows; ++i) {
      const std::size_t c = b.at(i, j);
      q += b.u2[c] * ((b.h2[c] + b.h2[b.at(i, j + 1)]) / T(2) + b.du[c]);
    }
    EXPECT_NEAR(q / T(rows), q_manning, T(0.01) * q_manning) << what << ", face " << j;
  }
}

TYPED_TEST(Sweeps, AWideChannelHeldAtNormalDepthCarriesManningsFlow) {
  expect_normal_flow<TypeParam>([](auto&) {}, "METHOD B");
}

// The METHOD A form over the same basins: a lake at rest stays at rest, and a wide channel
// carries Manning's flow, with free overfall and weirs as METHOD B assumes them and with
// free overfall off.
TYPED_TEST(Sweeps, MethodAHoldsALakeAtRestAndCarriesManningsFlow) {
  using T = TypeParam;
  {
    auto bed = [](int i, int j) -> T {
      if (i >= 5 && i <= 7 && j >= 9 && j <= 10) return T(11);
      return T(8) + T(1.5) * std::sin(T(0.7) * T(i)) * std::cos(T(0.5) * T(j));
    };
    Basin<T> b(12, 17, T(5), bed);
    b.s.method_b = false;
    b.s.dt = T(2);
    b.s.visc_c1 = T(0.2);
    b.fill([](int, int) { return T(10); });
    for (int n = 0; n < 300; ++n) ASSERT_TRUE(b.step());
    T worst = 0;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j <= 17; ++j)
        if (cs::flag_set(b.cwet[b.at(i, j)])) worst = std::max(worst, std::fabs(b.h2[b.at(i, j)] - T(10)));
    EXPECT_LE(worst, (std::is_same_v<T, double> ? T(1e-10) : T(4e-6)));
  }
  for (bool overfall : {true, false})
    expect_normal_flow<T>(
        [&](cs::SweepSettings<T>& s) {
          s.method_b = false;
          s.free_overfall = overfall;
        },
        overfall ? "METHOD A" : "METHOD A without free overfall");
}

// The bed of the thin sheets below: a slope of 2.5 % along j, waved along i, with ridges on
// the last lines of the first and second bands of either sweep (16 lines a band), whose sheet
// thins out first beside the deeper one of the next band.
template <class T>
T ridged_slope(int i, int j) {
  auto ridge = [](int k) { return k % 16 == 15 || k % 16 == 0; };
  return T(0.025) * T(j) + T(0.01) * std::sin(T(0.9) * T(i)) + (ridge(i) || ridge(j) ? T(0.012) : T(0));
}

// A thin sheet drains off a slope of small cells through a level boundary far below its foot,
// its faces vanishing across the lines. The sweeps give the same bits face at a time and with
// their lines side by side, on one thread and on several, and the same face flows for the
// volume books and rest of each level's rounding: over a gentle step as the sheet drains, and
// over a long one whose first steps overshoot the shore, where a band guessed that the lines
// of another thread before it kept their faces open and some were solved again.
// dry_start: the slope is dry but for its top rows, which the inflow runs down from.
template <class T>
void receding_shore_gives_the_same_bits(bool with_inflow, bool side = false, bool dry_start = false) {
  const int rows = 48, cols = 40;
  auto bed = ridged_slope<T>;
  auto run = [&](T dt, int steps, bool inflow, bool lanes, int threads, long* again) {
    auto b = std::make_unique<Basin<T>>(rows, cols, T(0.5), bed);
    b->s.dt = dt;
    b->s.visc_c0 = T(0.05);
    b->s.lanes = lanes;
    b->threads(threads);
    b->keep_face_flows();
    b->keep_rounding_rest();
    for (int i = 1; i <= rows; ++i) b->hbc[b->at(i, 1)] = b->hmark[b->at(i, 1)] = cs::kFlagTrue;
    if (inflow)
      for (int i = 1; i <= rows; ++i) b->fbc[b->at(i, cols)] = cs::kFlagTrue;
    if (side)
      for (int j = 2; j < cols; ++j) b->fbc[b->at(rows, j)] = cs::kFlagTrue;
    b->fill([&](int i, int j) { return bed(i, j) + (dry_start && j < cols - 3 ? T(0) : T(0.02)); });
    int half_steps = 0;
    b->boundaries = [&, inflow](Basin<T>& w, bool u_level) {
      for (int i = 1; i <= rows; ++i) w.set_level(i, 1, bed(i, 1) - T(0.5));
      // Into the last row from beyond the slope's side, against the faces' axis.
      if (side)
        for (int j = 2; j < cols; ++j) {
          w.v1[w.at(rows - 1, j)] = w.v2[w.at(rows - 1, j)] = -T(0.3) - T(0.1) * T(j % 4);
          w.v1[w.at(rows, j)] = w.v2[w.at(rows, j)] = -T(0.3) - T(0.1) * T(j % 4);
        }
      if (!inflow) return;
      // Into the top cells from beyond the slope's head, against the faces' axis.
      ++half_steps;
      for (int i = 1; i <= rows; ++i)
        (u_level ? w.u1 : w.u2)[w.at(i, cols)] = -T(0.8) - T(0.6) * T((half_steps + i) % 3);
    };
    for (int n = 0; n < steps; ++n) EXPECT_TRUE(b->step());
    if (again != nullptr) *again = b->rv.bands_again;
    return b;
  };
  using Case = std::tuple<T, int, bool, bool>;
  const std::vector<Case> cases = with_inflow ? std::vector<Case>{Case{T(0.5), 120, false, true}}
                                              : std::vector<Case>{Case{T(0.5), 240, false, false}, Case{T(8), 6, true, false}};
  for (auto [dt, steps, resolves, inflow] : cases) {
    const auto one = run(dt, steps, inflow, false, 1, nullptr);
    for (T h : one->h2) ASSERT_TRUE(std::isfinite(h)) << "step " << dt;
    long again = 0;
    for (auto [lanes, threads] : {std::pair{true, 1}, std::pair{true, 2}, std::pair{true, 3}, std::pair{true, 5}}) {
      const auto other = run(dt, steps, inflow, lanes, threads, &again);
      for (const auto& [name, x, y] :
           {std::tuple{"h2", &one->h2, &other->h2}, {"u2", &one->u2, &other->u2}, {"v2", &one->v2, &other->v2},
            {"qfu", &one->qfu, &other->qfu}, {"qfv", &one->qfv, &other->qfv}, {"hcarry", &one->hcarry, &other->hcarry}})
        EXPECT_EQ(std::memcmp(x->data(), y->data(), x->size() * sizeof(T)), 0)
            << name << ", " << threads << " threads, step " << dt;
      EXPECT_EQ(one->uwet, other->uwet) << threads << " threads, step " << dt;
      EXPECT_EQ(one->vwet, other->vwet) << threads << " threads, step " << dt;
      if (resolves && threads > 1) {
        EXPECT_GT(again, 0) << threads << " threads";
      }
    }
  }
}

TYPED_TEST(Sweeps, ARecedingShoreGivesTheSameBitsOnAnyThreadsAndFaceAtATime) {
  receding_shore_gives_the_same_bits<TypeParam>(false);
}

// The same with a flow boundary along the top of the slope whose velocity changes every half
// step, pouring into the thin sheet over the computed cells it flags (each half step's faces
// carry that half step's velocity). Along the top line the flagged faces of dry cells are
// listed on no line, and the first wet cell after one takes that face's own results of the
// half step (not what another line left in the row vectors) face at a time as side by side.
TYPED_TEST(Sweeps, ARecedingShoreUnderAFlowBoundaryGivesTheSameBitsOnAnyThreadsAndFaceAtATime) {
  receding_shore_gives_the_same_bits<TypeParam>(true);
}

// The same with a flow boundary along the slope's last row whose faces pour in across it: the
// cross lines' segments end beside faces whose velocity is given, which a team's pass takes
// into those rows as the lines are solved in turn.
TYPED_TEST(Sweeps, ARecedingShoreBesideASideFlowBoundaryGivesTheSameBitsOnAnyThreadsAndFaceAtATime) {
  receding_shore_gives_the_same_bits<TypeParam>(false, true);
}

// A dry slope under the same flow boundary: the front runs down it over lines and runs of
// faces that no solve took before, across the bands of either sweep, and the lines it has
// not reached are left as they were (their cross terms, pivots and right-hand sides
// unfound), face at a time as side by side.
TYPED_TEST(Sweeps, AFrontRunningDownADrySlopeGivesTheSameBitsOnAnyThreadsAndFaceAtATime) {
  receding_shore_gives_the_same_bits<TypeParam>(true, false, true);
}

// The receding shore's sheet at the steps a modeller would take, 1 s and 4 s, with and
// without the level boundary far below its foot: finite everywhere, no depth below minus the
// wet/dry depth, water leaving through the boundary, and against the closed foot the water
// all kept. Every face down the slope is weir-controlled (each face's bed is the higher
// cell's, a step of 12.5 mm against a sheet of 20 mm), whose friction would fall as the sheet
// sped up; the sheet piles up against the closed foot, where the flow slows along the lines
// and the cross flows at 4 s would take more from a thin cell than it holds.
TYPED_TEST(Sweeps, AThinSheetOnASlopeStaysFiniteAtLongSteps) {
  using T = TypeParam;
  const int rows = 48, cols = 40;
  auto bed = ridged_slope<T>;
  for (auto [dt, steps, boundary] : {std::tuple{T(1), 120, false}, std::tuple{T(1), 120, true},
                                     std::tuple{T(4), 30, false}, std::tuple{T(4), 30, true}}) {
    Basin<T> b(rows, cols, T(0.5), bed);
    b.s.dt = dt;
    b.s.visc_c0 = T(0.05);
    b.keep_face_flows();
    if (boundary)
      for (int i = 1; i <= rows; ++i) b.hbc[b.at(i, 1)] = b.hmark[b.at(i, 1)] = cs::kFlagTrue;
    b.fill([&](int i, int j) { return bed(i, j) + T(0.02); });
    if (boundary)
      b.boundaries = [&](Basin<T>& w, bool) {
        for (int i = 1; i <= rows; ++i) w.set_level(i, 1, bed(i, 1) - T(0.5));
      };
    const int first = boundary ? 2 : 1;
    auto stored = [&] {
      T v = 0;
      for (int i = 1; i <= rows; ++i)
        for (int j = first; j <= cols; ++j) v += (b.h2[b.at(i, j)] - bed(i, j)) * T(0.25);
      return v;
    };
    const T start = stored();
    const std::string what = "step " + std::to_string(double(dt)) + (boundary ? " with" : " without") + " boundary";
    for (int n = 0; n < steps; ++n) ASSERT_TRUE(b.step()) << what;
    for (int i = 1; i <= rows; ++i)
      for (int j = first; j <= cols; ++j) {
        const std::size_t c = b.at(i, j);
        ASSERT_TRUE(std::isfinite(b.h2[c]) && std::isfinite(b.u2[c]) && std::isfinite(b.v2[c])) << what;
        EXPECT_GE(b.h2[c] - bed(i, j), -b.s.wet_dry_depth) << what << " at " << i << "," << j;
      }
    if (boundary) {
      EXPECT_LT(stored(), T(0.5) * start) << what;
    } else {
      // The sum itself good to a few units in the last place of each cell's level.
      EXPECT_NEAR(stored(), start, (std::is_same_v<T, double> ? T(1e-9) : T(1e-4)) * start) << what;
    }
  }
}

}  // namespace

// Stoker's wet-bed dam break: depths 1 and 0.5 m at rest on a flat frictionless bed.
double stoker_depth(double x, double t, double hu, double hd) {
  const double g = 9.81, cu = std::sqrt(g * hu);
  // The middle state: the rarefaction's and the bore's velocities agree.
  auto gap = [&](double hm) {
    return 2 * (cu - std::sqrt(g * hm)) - (hm - hd) * std::sqrt(g * (hm + hd) / (2 * hm * hd));
  };
  double lo = hd, hi = hu;
  for (int k = 0; k < 100; ++k) {
    const double mid = (lo + hi) / 2;
    (gap(mid) > 0 ? lo : hi) = mid;
  }
  const double hm = (lo + hi) / 2, cm = std::sqrt(g * hm), um = 2 * (cu - cm);
  const double shock = hm * um / (hm - hd);
  if (x <= -cu * t) return hu;
  if (x <= (um - cm) * t) return std::pow(2 * cu - x / t, 2) / (9 * g);
  if (x <= shock * t) return hm;
  return hd;
}
namespace {

// The break 100 m along a flume of 200 cells of 1 m, three wide, after 20 s: the depths
// along the flume within 2 % of Stoker's (L1 over the reach the waves have crossed), and
// the same whether the flume runs along x or along y (the sweeps' splitting aside).
TYPED_TEST(Sweeps, ADamBreakFollowsStokersSolutionAlongEitherAxis) {
  using T = TypeParam;
  const int len = 200, wide = 3;
  const double t_end = 20, x0 = 100;
  std::vector<std::vector<T>> profiles;
  for (bool along_x : {true, false}) {
    Basin<T> b(along_x ? wide : len, along_x ? len : wide, T(1), [](int, int) { return T(0); });
    b.s.dt = T(0.1);
    b.manning(T(1e-6));
    // An eddy viscosity of 0.5 m2/s damps the central scheme's ripples behind the bore.
    b.s.visc_c0 = T(0.5);
    auto pos = [&](int i, int j) { return along_x ? j : i; };
    b.fill([&](int i, int j) { return pos(i, j) <= int(x0) ? T(1) : T(0.5); });
    for (int k = 0; k < int(t_end / 0.1 + 0.5); ++k) ASSERT_TRUE(b.step());
    std::vector<T> depth(len + 1);
    for (int p = 1; p <= len; ++p) depth[std::size_t(p)] = b.h2[along_x ? b.at(2, p) : b.at(p, 2)];
    double err = 0, total = 0;
    for (int p = 1; p <= len; ++p) {
      const double x = p - 0.5 - x0;
      if (x < -80 || x > 80) continue;
      const double exact = stoker_depth(x, t_end, 1.0, 0.5);
      err += std::fabs(double(depth[std::size_t(p)]) - exact);
      total += exact;
    }
    EXPECT_LT(err / total, 0.02) << (along_x ? "along x" : "along y");
    profiles.push_back(depth);
  }
  // Along x the levels are implicit in the first half step, along y in the second: the
  // bore's two profiles differ by that half step's splitting, under 1 % of the depth.
  for (int p = 1; p <= len; ++p)
    EXPECT_NEAR(profiles[0][std::size_t(p)], profiles[1][std::size_t(p)], T(0.005)) << p;
}

// The line solver on systems with known solutions; the ends' outer coefficients are never
// read (they hold NaN here).
TEST(LineSolver, ThomasSolvesTheLineAndReadsNoOuterCoefficient) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> a, b, c, x;  // positions 2..; index 0 and 1 unused
  };
  const std::vector<Case> cases = {
      {{0, 0, nan}, {0, 0, 4}, {0, 0, nan}, {0, 0, 2.5}},
      {{0, 0, nan, 1, 1}, {0, 0, 4, 4, 4}, {0, 0, 1, 1, nan}, {0, 0, 1, -2, 3}},
      {{0, 0, nan, -1, 2, 0.5}, {0, 0, 3, 5, 6, 2}, {0, 0, 1, -2, 1, nan}, {0, 0, 0.5, 1.5, -1, 4}},
  };
  for (const Case& k : cases) {
    const int first = 2, last = static_cast<int>(k.x.size()) - 1;
    std::vector<double> d(k.x.size(), 0), x(k.x.size(), nan), w(k.x.size()), r(k.x.size());
    for (int p = first; p <= last; ++p) {
      const auto q = static_cast<std::size_t>(p);
      d[q] = k.b[q] * k.x[q];
      if (p > first) d[q] += k.a[q] * k.x[q - 1];
      if (p < last) d[q] += k.c[q] * k.x[q + 1];
    }
    cs::solve_tridiagonal_row<double>(x, k.a, k.b, k.c, d, first, last, w, r);
    for (int p = first; p <= last; ++p) EXPECT_NEAR(x[static_cast<std::size_t>(p)], k.x[static_cast<std::size_t>(p)], 1e-12);
    EXPECT_TRUE(std::isnan(x[1])) << "nothing before the line is written";
  }
}

}  // namespace
}  // namespace kivran::testing
