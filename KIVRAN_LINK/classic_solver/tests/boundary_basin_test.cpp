// Each half step's boundary values driving the classic sweeps over whole basins: a sloping
// channel fed by a constant flow at its head and drained by a stage-discharge line at its
// foot settles at Manning's normal depth; rain on a closed box raises it by rate x time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "classic_solver/boundary_values.h"
#include "classic_solver/tests/sweep_basin.h"

namespace kivran::testing {
namespace {

cs::BoundaryFields basin_fields(Basin<real>& b) {
  cs::BoundaryFields f;
  f.h1 = b.h1, f.u1 = b.u1, f.v1 = b.v1, f.h2 = b.h2, f.u2 = b.u2, f.v2 = b.v2;
  f.qsrc = b.qsrc, f.qlnk = b.qlnk;
  f.dh = b.dh, f.dc = b.dc, f.du = b.du, f.dv = b.dv;
  f.fbc = b.fbc, f.hbc = b.hbc, f.hbcd = b.hmark, f.cwet = b.cwet, f.cdry = b.cdry, f.cact = b.cact;
  f.uwet = b.uwet, f.vwet = b.vwet;
  f.wfu = b.wfu, f.wfv = b.wfv, f.dmu = b.dmu, f.dmv = b.dmv;
  f.cnull = b.cnull;
  return f;
}

// Before each half step the sources start again from nothing, as the half step resets them.
void drive(Basin<real>& b, cs::BoundaryTables& tables, const cs::BoundarySettings& s, double& t) {
  b.boundaries = [&tables, &s, &t](Basin<real>& w, bool u_level) {
    std::fill(w.qsrc.begin(), w.qsrc.end(), real(0));
    cs::kdsetbc(0, t, u_level ? cs::TimeLevel::first : cs::TimeLevel::second, basin_fields(w), w.g, tables,
                s);
  };
}

// A channel of 10 m cells, 6 wide, on a slope of 0.001 with Manning's n 0.03, closed at
// its head by null cells: the flow cells after them (column 2) carry a constant flow of
// 10 m3/s each (a unit flow of 1 m2/s), the foot cells (column 62) a stage-discharge curve
// of the line's Manning flow. Steady, the depth along the channel is the normal depth
// (q n / sqrt(S))^(3/5) = 0.9689 m within 1 %, and so is the flow, in both forms of the
// sweeps.
TEST(BoundaryBasin, AChannelFedByAFlowAndDrainedByARatingReachesNormalDepth) {
  for (const bool method_b : {true, false}) {
    SCOPED_TRACE(method_b ? "METHOD B" : "METHOD A");
    const int rows = 6, cols = 62;
    const real dx = 10, slope = real(0.001), n = real(0.03), q_unit = 1;
    auto bed = [&](int, int j) {
      return j == 1 ? std::numeric_limits<real>::quiet_NaN() : slope * dx * real(cols - j);
    };
    Basin<real> b(rows, cols, dx, bed);
    b.s.method_b = method_b;
    b.s.dt = 2;
    b.manning(n);
    cs::BoundaryTables tables;
    cs::BcCurve rating;
    for (int k = 0; k <= 60; ++k) {
      const real d = real(0.05) * real(k);
      rating.x.push_back(real(rows) * dx * std::pow(d, real(5) / real(3)) * std::sqrt(slope) / n);
      rating.y.push_back(bed(1, cols) + d);
    }
    for (int i = 1; i <= rows; ++i) {
      b.fbc[b.at(i, 2)] = cs::kFlagTrue;
      tables.qc.push_back({q_unit * dx, 0});
      tables.entries.push_back({cs::kBcQC, i, i + 2, 4});
      b.hbc[b.at(i, cols)] = b.hmark[b.at(i, cols)] = cs::kFlagTrue;
      cs::HqCell h;
      h.i = i + 2, h.j = cols + 2, h.line = 1;
      h.curve = rating;
      tables.hq.push_back(h);
      tables.entries.push_back({cs::kBcHQ, i, i + 2, cols + 2});
    }
    const real normal = std::pow(q_unit * n / std::sqrt(slope), real(0.6));
    b.fill([&](int i, int j) { return bed(i, j) + normal; });
    cs::BoundarySettings s;
    s.half_step = b.s.dt / 2;
    s.dx = s.dy = s.cell = dx;
    s.wet_dry_depth = b.s.wet_dry_depth;
    // The rating reads the flow the level it imposes lets through: smoothing that flow over
    // the steps keeps the two from rocking each other from step to step.
    s.hq_weight = real(0.5);
    double t = 0;
    drive(b, tables, s, t);
    for (int k = 0; k < 3600; ++k) {
      t = k * 2.0 / 3600.0;
      ASSERT_TRUE(b.step());
    }
    for (int j : {10, 30, 50}) {
      real depth = 0, q = 0;
      for (int i = 1; i <= rows; ++i) {
        const std::size_t c = b.at(i, j);
        depth += b.h2[c] - bed(i, j);
        q += b.u2[c] * ((b.h2[c] + b.h2[b.at(i, j + 1)]) / 2 + b.du[c]);
      }
      EXPECT_NEAR(depth / real(rows), normal, real(0.01) * normal) << "cell " << j;
      EXPECT_NEAR(q / real(rows), q_unit, real(0.01) * q_unit) << "face " << j;
    }
    EXPECT_NEAR(tables.hq[0].flow, real(rows) * dx * q_unit, real(0.01) * real(rows) * dx * q_unit);
    EXPECT_EQ(b.stop, 0);
  }
}

// Rain of 36 mm/h on a closed flat box half a metre deep, given as global rainfall: after
// 2000 s the depth has grown by rate x time everywhere.
TEST(BoundaryBasin, RainOnAClosedBoxRaisesItByRateTimesTime) {
  Basin<real> b(6, 9, real(10), [](int, int) { return real(0); });
  b.s.dt = 5;
  b.fill([](int, int) { return real(0.5); });
  const real rate = real(1e-5);
  cs::BoundaryTables tables;
  cs::BcCurve hyetograph;
  hyetograph.x = {0, 1};
  hyetograph.y = {rate, rate};
  tables.st.push_back(hyetograph);
  tables.entries.push_back({cs::kBcST, 1, cs::kSourceGlobalRainfall, cs::kSourceGlobalRainfall});
  cs::BoundarySettings s;
  s.half_step = 2.5;
  s.dx = s.dy = s.cell = 10;
  double t = 0;
  drive(b, tables, s, t);
  for (int k = 0; k < 400; ++k) {
    t = k * 5.0 / 3600.0;
    ASSERT_TRUE(b.step());
  }
  const real expected = real(0.5) + rate * real(2000);
  const real tol = sizeof(real) == 8 ? real(1e-12) : real(800) * std::numeric_limits<real>::epsilon() / 2;
  for (int i = 1; i <= 6; ++i)
    for (int j = 1; j <= 9; ++j) EXPECT_NEAR(b.h2[b.at(i, j)], expected, tol) << i << "," << j;
}

}  // namespace
}  // namespace kivran::testing
