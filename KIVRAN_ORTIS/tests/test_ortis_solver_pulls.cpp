// What the engine copies out of a quadtree model between runs, through the library's C
// interface: the state as it stands, the summed source rates, the soil stores, the tracked
// maxima and hazard exceedance by index, and the pulls a model's switches turn off.

#include <gtest/gtest.h>

#include <cmath>

#include "run_fixture.h"

using namespace ortis_test;

namespace {

class OrtisPulls : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    ASSERT_EQ(hardware(1, 1, 0), 0);
  }
};

constexpr real kUntouched = real(-4242);
std::vector<real> blank(int n) { return std::vector<real>(static_cast<std::size_t>(n) + 1, kUntouched); }

// A 16 m basin of 4 m cells refined to 2 m in one corner, a lake 1 m deep, rain of 0.1 mm/s
// on every cell and a soil taking 0.02 mm/s with room for 1 mm; two depth thresholds (0.5 m,
// reached where the lake is deep, and 100 m, never), two scalar maximum fields of which one
// is registered, and NaN counting.
Model rained_basin(Options& o, bool infiltration, int32_t timeOfMaximum) {
  ModelSetup set;
  set.tune = [&](Options& p) {
    p.nan_count = 1;
    p.infiltration = infiltration ? 1 : 0;
    p.time_cutoffs = 2;
    p.scalar_maxima = 2;
    p.time_of_maximum = timeOfMaximum;
  };
  set.inputs = [&](const Mesh& g) {
    const auto C = static_cast<std::size_t>(g.nc);
    int32_t type = 11, interpolation = 2, n = 2, trigger = 0, direction = 0, err = -1;
    double t[2] = {0, 1e7}, v[2] = {1e-4, 1e-4}, value = 0;
    ortisSolver_addHydroGraph(&type, &interpolation, &n, t, v, &trigger, &direction, &value, &err);
    std::vector<int32_t> cells(C);
    for (std::size_t c = 0; c < C; ++c) cells[c] = static_cast<int32_t>(c) + 1;
    std::vector<double> shares(C, 1.0);
    n = g.nc;
    ortisSolver_addHydroGraphLayer(&n, cells.data(), shares.data(), &err);
    if (infiltration) {
      int32_t soil = 1;
      double params[8] = {0, 2e-5};
      ortisSolver_addSoilType(&soil, params, &err);
      std::vector<int32_t> ids(C, 1);
      std::vector<real> capacity(C, real(0.001));
      ortisSolver_setSoilIdLayer(ids.data(), &err);
      ortisSolver_setSoilCapacity(capacity.data(), &err);
    }
    std::vector<int32_t> ids(64, 0), index = {0, 0};
    std::vector<real> coeffs(64, 0), thresholds = {real(0.5), real(100)};
    ortisSolver_addScalarMaximum(ids.data(), coeffs.data(), &err);
    ortisSolver_hazardUserSpecifiedHazardThresholds(index.data(), thresholds.data(), &err);
  };
  return build({layer(0, 0, 4, 4, 4), layer(0, 0, 2, 8, 8, [](int i, int j) { return i < 4 && j < 4; })},
               [](double x, double) { return 0.05 * x; }, [](double, double) { return 1.0; }, 0.03, o, set);
}

// The state and the rates after a run: the cell and face arrays as the model holds them,
// the source sum of rain and infiltration, and the soil's stores; the capacity left is
// handed out without overwriting the rate, so a later source sum still sees the rate.
TEST_F(OrtisPulls, StateRatesAndSoilStores) {
  Options o;
  Model md = rained_basin(o, true, 0);
  ASSERT_EQ(md.err, 0);
  ASSERT_EQ(run_to(10).err, 0);
  const int C = o.cells, U = o.u_faces;
  const auto& a = model().a;
  auto z = blank(C), hy = blank(C), u = blank(C), v = blank(C);
  ortisSolver_pullCellZHUV(z.data(), hy.data(), u.data(), v.data());
  for (int i = 0; i < C; ++i) {
    EXPECT_EQ(z[static_cast<std::size_t>(i)], a.cc_z.as<real>()[i]);
    EXPECT_EQ(hy[static_cast<std::size_t>(i)], a.cc_hy.as<real>()[i]);
    EXPECT_EQ(u[static_cast<std::size_t>(i)], a.cc_uc.as<real>()[i]);
  }
  EXPECT_EQ(z.back(), kUntouched);  // exactly one value per cell
  auto fz = blank(U), fu = blank(U);
  ortisSolver_pullUFaceZU(fz.data(), fu.data());
  EXPECT_EQ(fu[1], a.uf_u.as<real>()[1]);
  EXPECT_EQ(fu.back(), kUntouched);

  // 10 s of 0.02 mm/s filled 0.2 mm of the 1 mm the soil holds.
  auto ci = blank(C), residual = blank(C), ir = blank(C), ss = blank(C);
  ortisSolver_pullciscir(ci.data(), residual.data(), ir.data());
  const real tol = real(kDouble ? 1e-12 : 1e-7);
  EXPECT_NEAR(ci[3], real(2e-4), tol);
  EXPECT_NEAR(residual[3], real(8e-4), tol);
  EXPECT_NEAR(ir[3], real(2e-5), tol);
  ortisSolver_pullss(ss.data());
  EXPECT_NEAR(ss[3], real(1e-4) + real(2e-5), tol);
  EXPECT_EQ(a.cc_ir.as<real>()[3], ir[3]);
  ortisSolver_finalise();

  // Without infiltration the soil pull leaves its arguments alone; the sum is the rain.
  md = rained_basin(o, false, 0);
  ASSERT_EQ(md.err, 0);
  ASSERT_EQ(run_to(10).err, 0);
  ci = blank(C), residual = blank(C), ir = blank(C);
  ortisSolver_pullciscir(ci.data(), residual.data(), ir.data());
  EXPECT_EQ(ci, blank(C));
  EXPECT_EQ(residual, blank(C));
  EXPECT_EQ(ir, blank(C));
  ortisSolver_pullss(ss.data());
  EXPECT_EQ(ss[3], real(1e-4));
}

// Maxima and exceedance by their 1-based index: out of range leaves every argument, a
// threshold never reached reads -1e37 and 0 s, one passed from the start reads the end of
// the first step and the whole run; the time of a maximum only with its switch.
TEST_F(OrtisPulls, MaximaAndExceedanceByIndex) {
  for (int32_t timeOfMaximum : {0, 1}) {
    SCOPED_TRACE(timeOfMaximum);
    Options o;
    Model md = rained_basin(o, false, timeOfMaximum);
    ASSERT_EQ(md.err, 0);
    ASSERT_EQ(run_to(10).err, 0);
    const int C = o.cells;
    const auto& a = model().a;
    for (int32_t index : {0, 3, -1}) {
      SCOPED_TRACE(index);
      auto mx = blank(C), tm = blank(C), first = blank(C), duration = blank(C);
      ortisSolver_pullScalarMaximum(&index, mx.data(), tm.data());
      ortisSolver_pullHazardExceedance(&index, first.data(), duration.data());
      EXPECT_EQ(mx, blank(C));
      EXPECT_EQ(tm, blank(C));
      EXPECT_EQ(first, blank(C));
      EXPECT_EQ(duration, blank(C));
    }
    int32_t index = 1;
    auto mx = blank(C), tm = blank(C);
    ortisSolver_pullScalarMaximum(&index, mx.data(), tm.data());
    // The deepest start of cell 0 (its bed at 0.1 m) rose with the rain.
    EXPECT_GT(mx[0], real(0.9));
    EXPECT_LE(mx[0], a.cc_eMax.as<real>()[0] - a.cc_z.as<real>()[0] + real(1e-6));
    if (timeOfMaximum)
      EXPECT_GT(tm[0], real(0));
    else
      EXPECT_EQ(tm, blank(C));

    auto first = blank(C), duration = blank(C);
    index = 1;
    ortisSolver_pullHazardExceedance(&index, first.data(), duration.data());
    // Exceeded from the start: first seen at the end of the first step, above all run long.
    EXPECT_EQ(first[0], real(0.5));
    EXPECT_NEAR(duration[0], real(10), real(1e-4));
    index = 2;
    ortisSolver_pullHazardExceedance(&index, first.data(), duration.data());
    EXPECT_EQ(first[0], real(-1e37));
    EXPECT_EQ(duration[0], real(0));

    auto eMax = blank(C), uMax = blank(C), vMax = blank(C), eTime = blank(C), uTime = blank(C);
    ortisSolver_pullMaximums(eMax.data(), uMax.data(), vMax.data(), eTime.data(), uTime.data());
    EXPECT_EQ(eMax[5], a.cc_eMax.as<real>()[5]);
    EXPECT_EQ(eTime[5], a.cc_eTimeMax.as<real>()[5]);
    EXPECT_EQ(eMax.back(), kUntouched);
    ortisSolver_finalise();
  }
}

// Pulls a model's switches and options turn off, and those with a line of their own: the
// mixing length without a mixing-length model, the advected field without one, minimum
// steps without their switch; NaN counts copy one 32-bit counter per cell; the two-parameter
// pull only warns; a model without pipe networks of type 1 has no nodes and no times.
TEST_F(OrtisPulls, SwitchedOffPullsAndLines) {
  Options o;
  Model md = rained_basin(o, false, 0);
  ASSERT_EQ(md.err, 0);
  ASSERT_EQ(run_to(2).err, 0);
  const int C = o.cells;
  auto lm = blank(C), b = blank(C), dtMin = blank(C), cr = blank(C);
  const std::string console = capture([&] {
    ortisSolver_pullCellLm(lm.data());
    ortisSolver_pullb(b.data());
    ortisSolver_pulldtMin(dtMin.data());
    ortisSolver_pullcr(cr.data());
    ortisSolver_pullkl();
  });
  for (const auto* p : {&lm, &b, &dtMin, &cr}) EXPECT_EQ(*p, blank(C));
  EXPECT_TRUE(has(console, "VELIX: WARNING: two parameter turbulence models not yet implemented\n")) << console;
  std::vector<int32_t> counts(static_cast<std::size_t>(C) + 1, -7);
  capture([&] { ortisSolver_pullNanCount(counts.data()); });
  EXPECT_EQ(counts[0], 0);
  EXPECT_EQ(counts.back(), -7);
  int32_t nNodes = -1, nTimes = -1;
  capture([&] { ortisSolver_getPipeNetwork1FlowDataSize(&nNodes, &nTimes); });
  EXPECT_EQ(nNodes, 0);
  EXPECT_EQ(nTimes, 0);
}

}  // namespace
