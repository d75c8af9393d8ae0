// Rainfall, source areas, infiltration, gridded forcing, variable form loss and
// variable elevation shapes, through the library's C interface.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "velix_forcing.h"
#include "velix_forcing_k.h"
#include "velix_stages.h"
#include "velix_model.h"
#include "velix_state.h"

using namespace velix_test;

namespace {

// Every test leaves the library without a model for the next one.
template <class Base = ::testing::Test>
class Finalised : public Base {
 protected:
  void TearDown() override { velixFinalise(); }
};
class VelixForcing : public Finalised<> {};

constexpr double kEps = sizeof(real) == 8 ? 1e-9 : 2e-5;  // relative tolerance of the build's reals

int add_graph(void (*add)(int*, int*, int*, real*, real*, int*, int*, real*, int*), int type,
              std::vector<real> t, std::vector<real> v, int interpolation = 2) {
  int err = 0, n = static_cast<int>(t.size()), trigger = 0, direction = 0;
  real value = 0;
  add(&type, &interpolation, &n, t.data(), v.data(), &trigger, &direction, &value, &err);
  return err;
}
int add_hydrograph(int type, std::vector<real> t, std::vector<real> q, int interpolation = 2) {
  return add_graph(velixAddHydrograph, type, std::move(t), std::move(q), interpolation);
}
int add_constant_hydrograph(int type, double q) {
  return add_hydrograph(type, {0, real(1e6)}, {static_cast<real>(q), static_cast<real>(q)});
}

// A closed, flat, still basin of nx by ny cells (dx 10 m) with a fixed step of 1 s.
ModelSetup basin(int nx, int ny, double depth) {
  ModelSetup s;
  s.nx = nx;
  s.ny = ny;
  s.dx = 10.0;
  s.timestep = 1.0;
  s.flat(depth);
  return s;
}

std::vector<real> grid_of(const ModelSetup& s, void (*pull1)(real*)) {
  std::vector<real> g(s.cells(), 0);
  pull1(g.data());
  return g;
}

struct Soil {
  std::vector<real> ci, residual, ir;
};
Soil pull_soil(const ModelSetup& s) {
  Soil r{std::vector<real>(s.cells()), std::vector<real>(s.cells()), std::vector<real>(s.cells())};
  velixPullciscir(r.ci.data(), r.residual.data(), r.ir.data());
  return r;
}

std::vector<real> pull_zc(const ModelSetup& s) {
  std::vector<real> zc(s.cells()), zu(s.cells()), zv(s.cells()), zh(s.cells());
  velixPullz(zc.data(), zu.data(), zv.data(), zh.data());
  return zc;
}

void set_stream_cells(const ModelSetup& s, std::initializer_list<std::pair<int, int>> cells) {
  std::vector<int> order(s.cells(), 0);
  for (auto [i, j] : cells) order[s.at(i, j)] = 1;
  int err = 0;
  velixSetStreamOrder(order.data(), &err);
  ASSERT_EQ(err, 0);
}

}  // namespace

// ---------------------------------------------------------------------------
// Inflows and rainfall.

// An inflow into the top of a channel leaves through a level-flow boundary at its
// foot: once steady, what comes in goes out and the stored volume stands still.
TEST_F(VelixForcing, InflowAndLevelFlowOutflowReachABalance) {
  ModelSetup s;
  s.nx = 34;
  s.ny = 5;
  s.dx = 10.0;
  s.scheme = 4;
  s.adaptive = true;
  s.massBalance = true;
  s.controlFactor = 0.5;
  s.timestep = 1.0;
  s.flat(0.5);
  s.n.assign(s.cells(), real(0.03));
  s.codes.assign(s.cells(), 0);
  s.codes[s.at(s.nx - 3, 2)] = 1;
  s.options = [](Options& o) { o.sa_minimum_depth = real(100); };  // no flooded cells
  ASSERT_EQ(initialise(s), 0);
  int err = 0, kind = 2, interp = 2, n = 2, trig = 0, dir = 0;
  real value = 0;
  std::vector<real> q{0, 20}, level{real(0.3), real(2.3)};  // level = 0.3 + 0.1 Q
  velixAddBoundaryLevelgraph(&kind, &interp, &n, q.data(), level.data(), &trig, &dir, &value, &err);
  ASSERT_EQ(err, 0);
  // 2 m3/s shared by two stream cells of 100 m2: 0.01 m/s each.
  ASSERT_EQ(add_constant_hydrograph(31, 0.02), 0);
  ASSERT_EQ(load_state(s), 0);
  set_stream_cells(s, {{2, 2}, {3, 2}});
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(3000.0).err, 0);
  const Stats a = stats();
  ASSERT_EQ(run_until(3600.0).err, 0);
  const Stats b = stats();
  const double in = b.stats[1] - a.stats[1], out = b.stats[4] - b.stats[3] - (a.stats[4] - a.stats[3]);
  EXPECT_NEAR(in, 2.0 * 600.0, 1e-3 * 1200.0);
  EXPECT_NEAR(out, in, 0.005 * in);
  EXPECT_NEAR(b.stats[0], a.stats[0], 0.002 * a.stats[0]);
  EXPECT_NEAR(pull(s).level[s.at(s.nx - 3, 2)], 0.5, 0.01);
  const std::vector<real> ss = grid_of(s, velixPullss);
  EXPECT_NEAR(ss[s.at(2, 2)], 0.01, 0.01 * kEps);
  EXPECT_EQ(ss[s.at(4, 2)], real(0));
}

// Uniform rain raises every wet cell by rate times time; rain that is negative
// falls on a wet cell but is never drawn from a dry one without a soil.
TEST_F(VelixForcing, UniformRainAddsRateTimesTime) {
  ModelSetup s = basin(10, 10, 1.0);
  ASSERT_EQ(initialise(s), 0);
  const double rate = 1.0 / 8192.0;
  ASSERT_EQ(add_hydrograph(11, {0, 40, 41, real(1e6)}, {real(rate), real(rate), real(-rate), real(-rate)}),
            0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(40.0).err, 0);
  const Fields f = pull(s);
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j)
      EXPECT_NEAR(f.hAve[s.at(i, j)], 1.0 + 40.0 * rate, 1e-6) << i << "," << j;
  EXPECT_EQ(grid_of(s, velixPullrf)[s.at(4, 4)], real(rate));
}

TEST_F(VelixForcing, NegativeRainOnlyLeavesWetCells) {
  ModelSetup s = basin(10, 10, 0.5);
  s.terrain([](int i, int j) {
    const bool island = i == 4 && j == 4;
    return std::pair<real, real>{island ? real(1) : real(0), island ? real(0.001) : real(0.5)};
  });
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_constant_hydrograph(11, -1e-4), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(1.0, -1.0).err, 0);
  const std::vector<real> rf = grid_of(s, velixPullrf);
  EXPECT_EQ(rf[s.at(4, 4)], real(0));
  EXPECT_EQ(rf[s.at(6, 6)], real(-1e-4));
}

// Two rainfall layers of weight one half give the mean; a source inflow in the
// same cells stays out of the rainfall, and the rainfall out of the sources.
TEST_F(VelixForcing, WeightedLayersAndInflowKinds) {
  ModelSetup s = basin(8, 8, 1.0);
  s.options = [](Options& o) { o.hydrograph_indexing = o.hydrograph_weighting = 1; };
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_constant_hydrograph(11, 0.001), 0);
  ASSERT_EQ(add_constant_hydrograph(12, 0.003), 0);
  ASSERT_EQ(add_constant_hydrograph(22, 0.01), 0);
  int err = 0;
  for (int layer = 1; layer <= 3; ++layer) {
    std::vector<int> numbers(s.cells(), layer);
    std::vector<real> weights(s.cells(), layer == 3 ? real(1) : real(0.5));
    velixAddHydrographMap(numbers.data(), &err);
    ASSERT_EQ(err, 0);
    velixAddHydrographWeights(weights.data(), &err);
    ASSERT_EQ(err, 0);
  }
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(1.0, -1.0).err, 0);
  const std::size_t c = s.at(3, 4);
  EXPECT_NEAR(grid_of(s, velixPullrf)[c], 0.002, 0.002 * kEps);
  EXPECT_NEAR(grid_of(s, velixPullss)[c], 0.012, 0.012 * kEps);
}

// Rain of 2 mm a step on a material with 5 mm of initial loss.
TEST_F(VelixForcing, MaterialInitialLossFillsFirst) {
  ModelSetup s = basin(8, 8, 1.0);
  s.options = [](Options& o) { o.material_losses = 1; };
  ASSERT_EQ(initialise(s), 0);
  int err = 0;
  real P = 0, n = real(0.03), Ks = 0, kappa = 0, IL = real(0.005), CL = 0;
  std::vector<real> depths(8, 0), ns(8, 0);
  velixAddMaterialType(&P, &n, &Ks, &kappa, &IL, &CL, depths.data(), ns.data(), &err);
  ASSERT_EQ(err, 0);
  std::vector<int> mat(s.cells(), 1);
  velixSetMaterialIdLayer(mat.data(), mat.data(), mat.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(add_constant_hydrograph(11, 0.002), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  const double rf[] = {0, 0, 0.001, 0.002}, cml[] = {0.002, 0.004, 0.005, 0.005};
  const std::size_t c = s.at(4, 4);
  for (int step = 0; step < 4; ++step) {
    ASSERT_EQ(run_to(step + 1.0, -1.0).err, 0);
    EXPECT_NEAR(grid_of(s, velixPullrf)[c], rf[step], 1e-7) << "step " << step + 1;
    EXPECT_NEAR(grid_of(s, velixPullcml)[c], cml[step], 1e-7) << "step " << step + 1;
  }
}

// ---------------------------------------------------------------------------
// Source areas share their inflow among stream cells and flooded cells.

struct ShareCase {
  const char* name;
  int type;
  std::vector<std::pair<int, int>> stream;
  std::vector<std::tuple<int, int, double>> depths;    // cells deeper than the rest (0.01)
  std::vector<std::tuple<int, int, double>> expected;  // share of Q received
};

class SourceAreaShares : public Finalised<::testing::TestWithParam<ShareCase>> {};

TEST_P(SourceAreaShares, AsTheirKindSays) {
  const ShareCase& p = GetParam();
  ModelSetup s = basin(10, 10, 0.01);
  for (auto [i, j, d] : p.depths) {
    s.h[s.at(i, j)] = static_cast<real>(std::fabs(d));
    if (d < 0) s.zc[s.at(i, j)] = real(-0.5);  // a low dry cell
  }
  s.options = [](Options& o) { o.sa_minimum_depth = real(0.125); };
  ASSERT_EQ(initialise(s), 0);
  const double Q = 0.06;
  ASSERT_EQ(add_constant_hydrograph(p.type, Q), 0);
  ASSERT_EQ(load_state(s), 0);
  std::vector<int> order(s.cells(), 0);
  for (auto [i, j] : p.stream) order[s.at(i, j)] = 3;
  int err = 0;
  velixSetStreamOrder(order.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(0.5, -1.0).err, 0);
  const std::vector<real> sa = grid_of(s, velixPullss);
  double total = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) total += static_cast<double>(sa[s.at(i, j)]);
  EXPECT_NEAR(total, Q, Q * kEps * 10);
  for (auto [i, j, share] : p.expected) EXPECT_NEAR(sa[s.at(i, j)], Q * share, Q * kEps) << i << "," << j;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SourceAreaShares,
    ::testing::Values(
        // Two stream cells and three deeper than the minimum depth share equally;
        // a cell exactly at the minimum depth takes nothing.
        ShareCase{"EqualShares",
                  31,
                  {{2, 2}, {3, 3}},
                  {{5, 5, 0.25}, {6, 5, 0.25}, {7, 7, 0.5}, {4, 6, 0.125}},
                  {{2, 2, 0.2}, {3, 3, 0.2}, {5, 5, 0.2}, {7, 7, 0.2}, {4, 6, 0.0}, {5, 6, 0.0}}},
        // One stream cell takes a third; the flooded cells share the rest by depth.
        ShareCase{"ProportionToDepth",
                  34,
                  {{2, 2}},
                  {{5, 5, 0.2005}, {6, 6, 0.6005}},
                  {{2, 2, 1.0 / 3.0}, {5, 5, 2.0 / 3.0 * 200 / 800}, {6, 6, 2.0 / 3.0 * 600 / 800}}},
        // Without stream cells the lowest cell seeds the area, even when dry.
        ShareCase{"DrySeedCell", 31, {}, {{6, 4, -0.0015}}, {{6, 4, 1.0}, {5, 5, 0.0}}},
        ShareCase{"DrySeedCellByDepth", 34, {}, {{6, 4, -0.0015}}, {{6, 4, 1.0}}}),
    [](const auto& info) { return info.param.name; });

// Tracer graphs come only with rainfall and source-area inflows: each pairs with
// its own inflow, an ST inflow carries none, and the tracer sources of a step are
// rate times concentration.
TEST_F(VelixForcing, TracerGraphsPairWithTheirInflows) {
  ModelSetup s = basin(8, 8, 1.0);
  s.options = [](Options& o) { o.hydrograph_indexing = o.tracer = 1; };
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_constant_hydrograph(22, 0.004), 0);
  ASSERT_EQ(add_constant_hydrograph(11, 0.002), 0);
  ASSERT_EQ(add_constant_hydrograph(21, 0.001), 0);
  ASSERT_EQ(add_hydrograph(12, {0, 100}, {real(0.003), real(0.003)}), 0);
  ASSERT_EQ(add_graph(velixAddTracergraph, 11, {0, real(1e6)}, {5, 5}), 0);
  ASSERT_EQ(add_graph(velixAddTracergraph, 12, {0, 100}, {2, 4}), 0);
  int err = 0;
  for (int layer = 1; layer <= 4; ++layer) {
    std::vector<int> numbers(s.cells(), layer);
    velixAddHydrographMap(numbers.data(), &err);
    ASSERT_EQ(err, 0);
  }
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_until(49.5).err, 0);
  ASSERT_EQ(run_to(50.5, -1.0).err, 0);  // the step from 49.5 to 50.5 reads the graphs at 50
  const std::vector<double>& tracer = kivran::velix::model().forcing.tracer;
  EXPECT_EQ(tracer, (std::vector<double>{0.0, 0.0, 5.0, 0.0, 3.0}));
  const auto& sl = kivran::velix::model().slabs[0];
  const std::size_t c = static_cast<std::size_t>(3 * sl.k.nyPadded + 4);
  EXPECT_NEAR(sl.Sb[c], 5 * 0.002 + 3 * 0.003, 1e-6);
  EXPECT_NEAR(grid_of(s, velixPullss)[s.at(3, 4)], 0.01, 0.01 * kEps);
}

// Without index layers the only hydrograph goes to every cell through row loops of
// selects; with an index layer naming it in every cell, through the per-cell loops.
// Both must give the same rain, source-area rates, tracer sources and flood depths,
// bit for bit, on a basin of mixed depths with a stream cell and a sealed cell.
TEST_F(VelixForcing, SingleHydrographRowLoopsMatchTheIndexedLoops) {
  struct Result {
    std::vector<real> rf, sa, Sb;
    std::vector<std::int32_t> order;
  };
  auto run = [](int type, double q, bool indexed) {
    ModelSetup s = basin(8, 9, 0.0);
    s.terrain([](int i, int j) { return std::pair{0.0, 0.001 + 0.0007 * ((i * 3 + j * 5) % 7)}; });
    s.codes.assign(s.cells(), 0);
    s.codes[s.at(4, 5)] = 255;
    s.options = [indexed](Options& o) {
      o.tracer = 1;
      o.hydrograph_indexing = indexed ? 1 : 0;
      o.sa_minimum_depth = real(0.002);  // flooded from 2 mm
    };
    Result r;
    EXPECT_EQ(initialise(s), 0);
    EXPECT_EQ(add_constant_hydrograph(type, q), 0);
    EXPECT_EQ(add_graph(velixAddTracergraph, 11, {0, real(1e6)}, {5, 5}), 0);
    int err = 0;
    if (indexed) {
      std::vector<int> numbers(s.cells(), 1);
      velixAddHydrographMap(numbers.data(), &err);
      EXPECT_EQ(err, 0);
    }
    EXPECT_EQ(load_state(s), 0);
    set_stream_cells(s, {{3, 3}});
    EXPECT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_to(1.0, -1.0).err, 0);
    EXPECT_EQ(run_to(2.0, -1.0).err, 0);
    r.rf = grid_of(s, velixPullrf);
    r.sa = grid_of(s, velixPullss);
    const auto& sl = kivran::velix::model().slabs[0];
    r.Sb.assign(sl.Sb.begin(), sl.Sb.end());
    r.order.assign(sl.streamOrder.begin(), sl.streamOrder.end());
    velixFinalise();
    return r;
  };
  for (auto [type, q] : {std::pair{11, 0.002}, {31, 0.05}, {34, 0.05}}) {
    SCOPED_TRACE(type);
    const Result rows = run(type, q, false), cells = run(type, q, true);
    EXPECT_EQ(rows.rf, cells.rf);
    EXPECT_EQ(rows.sa, cells.sa);
    EXPECT_EQ(rows.Sb, cells.Sb);
    EXPECT_EQ(rows.order, cells.order);
    // The case carries what it should: sources and their tracer in the open cells.
    const std::vector<real>& rate = type == 11 ? rows.rf : rows.sa;
    EXPECT_NE(*std::max_element(rate.begin(), rate.end()), real(0));
    EXPECT_NE(*std::max_element(rows.Sb.begin(), rows.Sb.end()), real(0));
  }
}

// ---------------------------------------------------------------------------
// Infiltration.

struct InfiltrationCase {
  const char* name;
  int type;
  std::array<real, 8> params;
  double fractionImpervious;
  double capacity;
  int steps;
  double expectedCi;  // hand-computed store after `steps` steps of 1 s
};

class InfiltrationMethods : public Finalised<::testing::TestWithParam<InfiltrationCase>> {};

TEST_P(InfiltrationMethods, RemoveTheVolumeOfTheirFormula) {
  const InfiltrationCase& p = GetParam();
  ModelSetup s = basin(8, 8, 1.0);
  s.options = [](Options& o) { o.infiltration = 1; };
  ASSERT_EQ(initialise(s), 0);
  int err = 0;
  int type = p.type;
  std::array<real, 8> params = p.params;
  velixAddSoilType(&type, params.data(), &err);
  ASSERT_EQ(err, 0);
  real P = static_cast<real>(p.fractionImpervious), n = real(0.03), zero = 0;
  std::vector<real> tbl(8, 0);
  velixAddMaterialType(&P, &n, &zero, &zero, &zero, &zero, tbl.data(), tbl.data(), &err);
  ASSERT_EQ(err, 0);
  std::vector<int> ones(s.cells(), 1);
  velixSetMaterialIdLayer(ones.data(), ones.data(), ones.data(), &err);
  velixSetSoilIdLayer(ones.data(), &err);
  ASSERT_EQ(err, 0);
  std::vector<real> capacity(s.cells(), static_cast<real>(p.capacity));
  velixSetSoilCapacity(capacity.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  const double stored0 = stats().stats[0];
  ASSERT_EQ(run_until(static_cast<double>(p.steps)).err, 0);
  const Soil soil = pull_soil(s);
  const std::size_t c = s.at(3, 3);
  EXPECT_NEAR(soil.ci[c], p.expectedCi, 1e-6 + 1e-5 * p.expectedCi);
  EXPECT_NEAR(pull(s).hAve[c], 1.0 - p.expectedCi, 1e-5);
  const double left = p.capacity >= 99999 ? 99999.0 : p.capacity - p.expectedCi;
  EXPECT_NEAR(soil.residual[c], left, 1e-6 + 1e-5 * left);
  // What left the surface is in the soil.
  const double volume = p.expectedCi * 100.0 * 16;
  EXPECT_NEAR(stored0 - stats().stats[0], volume, 1e-3 + 1e-4 * volume);
  // The residual pull leaves the rates for the source pull, where the soil's rate is what
  // leaves the cell.
  EXPECT_EQ(grid_of(s, velixPullss)[c], -soil.ir[c]);
}

namespace {
double horton(double f0, double fc, double k, int steps) {
  double ci = 0;
  for (int n = 0; n < steps; ++n) ci += fc + (f0 - fc) * std::exp(-k * n);
  return ci;
}
double green_ampt(double Ks, double psi, double dtheta, int steps) {
  double ci = 0;
  const double dry = 0.002 - 0.0001;
  for (int n = 0; n < steps; ++n) {
    const double F = ci > 0.002 ? ci : dry;
    const double C = Ks * (1 + (psi + (1.0 - ci)) * dtheta / F);
    ci += std::min(C, 1.0 - ci - dry);
  }
  return ci;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Soils, InfiltrationMethods,
    ::testing::Values(
        // The initial loss goes first, as fast as the water allows, then the model rate.
        InfiltrationCase{"InitialAndContinuing", 1, {real(0.01), real(1e-4)}, 0.0, 99999, 10, 0.01 + 9e-4},
        InfiltrationCase{"HalfImpervious", 1, {0, real(1e-4)}, 0.5, 99999, 10, 5e-4},
        InfiltrationCase{"FullyImperviousKeepsItsLoss", 1, {real(0.01), real(1e-4)}, 1.0, 99999, 10, 0.0},
        InfiltrationCase{"CapacityStopsTheSoil", 1, {0, real(1e-3)}, 0.0, 0.004, 10, 0.004},
        InfiltrationCase{
            "Horton", 2, {0, real(2e-4), real(5e-5), real(0.1)}, 0.0, 99999, 30, horton(2e-4, 5e-5, 0.1, 30)},
        InfiltrationCase{"GreenAmpt",
                         3,
                         {0, real(1e-5), real(0.1), real(0.3), real(5)},
                         0.0,
                         99999,
                         20,
                         green_ampt(1e-5, 0.1, 0.3, 20)}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Whole-grid forcing fields.

TEST_F(VelixForcing, GriddedRainfallReachesEveryCell) {
  ModelSetup s = basin(12, 9, 1.0);
  s.slabs = 2;
  s.options = [](Options& o) { o.gridded_rain = 1; };
  ASSERT_EQ(build(s), 0);
  std::vector<real> rain(s.cells());
  for (std::size_t c = 0; c < rain.size(); ++c) rain[c] = real(1e-5) * static_cast<real>(c % 13);
  int err = 0;
  velixSetGriddedRainfall(rain.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(run_to(1.0, -1.0).err, 0);
  const std::vector<real> rf = grid_of(s, velixPullrf);
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) EXPECT_EQ(rf[s.at(i, j)], rain[s.at(i, j)]);
  // Each slab also holds its halo rows of the grid, and zeros past ny.
  const auto& m = kivran::velix::model();
  const auto& sl = m.slabs[1];
  for (int r = 0; r < sl.nxExternal; ++r)
    for (int j = 0; j < m.nyPadded; ++j)
      EXPECT_EQ(sl.griddedSh[static_cast<std::size_t>(r * m.nyPadded + j)],
                j < s.ny ? rain[s.at(sl.externalOffset + r, j)] : real(0));
}

TEST_F(VelixForcing, ShearStressLevelsAlternate) {
  ModelSetup s = basin(8, 8, 1.0);
  s.options = [](Options& o) { o.external_stress = 1; };
  ASSERT_EQ(build(s), 0);
  const auto& m = kivran::velix::model();
  std::vector<real> x(s.cells(), 1), y(s.cells(), 2);
  int err = 0;
  struct Call {
    real time;
    double t0, t1;
  };
  for (const Call& c :
       {Call{0, 0, -1}, Call{3600, 0, 3600}, Call{7200, 7200, 3600}, Call{10800, 7200, 10800}}) {
    real time = c.time;
    x.assign(s.cells(), time);
    velixSetGriddedShearStress(&time, x.data(), y.data(), &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(m.shearStressTime0, c.t0);
    EXPECT_EQ(m.shearStressTime1, c.t1);
  }
  EXPECT_EQ(m.slabs[0].tauU0[20], real(7200));
  EXPECT_EQ(m.slabs[0].tauU1[20], real(10800));
}

struct Refusal {
  const char* name;
  std::int32_t Options::*option;  // an integer option set before initialisation, or none
  int value;
  int (*call)(const ModelSetup&);
  int expected;
};

class ForcingRefusals : public Finalised<::testing::TestWithParam<Refusal>> {};

TEST_P(ForcingRefusals, NeedTheirFeature) {
  const Refusal& p = GetParam();
  ModelSetup s = basin(8, 8, 1.0);
  const auto option = p.option;
  const int value = p.value;
  s.options = [option, value](Options& o) {
    if (option != nullptr) o.*option = value;
  };
  ASSERT_EQ(initialise(s), 0);
  EXPECT_EQ(p.call(s), p.expected);
  const double t0 = kivran::velix::model().shearStressTime0;
  EXPECT_EQ(t0, -2.0);
}

namespace {
int call_rain(const ModelSetup& s) {
  std::vector<real> g(s.cells(), 1);
  int err = 0;
  velixSetGriddedRainfall(g.data(), &err);
  return err;
}
int call_shear(const ModelSetup& s) {
  std::vector<real> g(s.cells(), 1);
  real time = 5;
  int err = 0;
  velixSetGriddedShearStress(&time, g.data(), g.data(), &err);
  return err;
}
int call_wrf(const ModelSetup& s) {
  std::vector<real> g(s.cells(), 1);
  int err = 0;
  velixSetSpatialWrF(g.data(), g.data(), &err);
  return err;
}
int call_zadj(const ModelSetup& s) {
  std::vector<real> g(s.cells(), 1);
  int err = 0;
  velixAddZadj(g.data(), &err);
  return err;
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(
    Exports, ForcingRefusals,
    ::testing::Values(Refusal{"RainWithout", nullptr, 0, call_rain, 3999},
                      Refusal{"RainWith", &Options::gridded_rain, 1, call_rain, 0},
                      Refusal{"ShearWithout", nullptr, 0, call_shear, 3999},
                      Refusal{"WeirFactorsWithout", nullptr, 0, call_wrf, 3999},
                      Refusal{"WeirFactorsWith", &Options::spatial_weir_factors, 1, call_wrf, 0},
                      Refusal{"ZadjAverage", &Options::sgs_hazard_depth_approach, 0, call_zadj, 3999},
                      Refusal{"ZadjNone", &Options::sgs_hazard_depth_approach, 1, call_zadj, 3999},
                      Refusal{"ZadjNoneBoth", &Options::sgs_hazard_depth_approach, 11, call_zadj, 3999},
                      Refusal{"ZadjAdjust", &Options::sgs_hazard_depth_approach, 2, call_zadj, 0},
                      Refusal{"ZadjAdjustBoth", &Options::sgs_hazard_depth_approach, 22, call_zadj, 0}),
    [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// Variable form loss: the arithmetic of one face, and its place in the run.

struct FormLossCase {
  const char* name;
  int type;
  double l;
  std::array<double, 3> h, a, f;
  double width, loss;
};

class VariableFormLoss : public ::testing::TestWithParam<FormLossCase> {};

TEST_P(VariableFormLoss, WidthAndLossOfTheLayers) {
  const FormLossCase& p = GetParam();
  kivran::velix::Constants k;
  k.wet = real(0.002);
  real h[3], a[3], f[3];
  for (int i = 0; i < 3; ++i) {
    h[i] = static_cast<real>(p.h[i]);
    a[i] = static_cast<real>(p.a[i]);
    f[i] = static_cast<real>(p.f[i]);
  }
  real W = -1, F = -1;
  kivran::velix::kern::variable_form_loss(k, p.type, static_cast<real>(p.l), h, a, f, &W, &F);
  EXPECT_NEAR(W, p.width, 1e-5);
  EXPECT_NEAR(F, p.loss, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(
    Types, VariableFormLoss,
    ::testing::Values(
        FormLossCase{"DryFace", 3, 0.001, {1, 2, 3}, {1, 1, 1}, {1, 1, 1}, 1, 0},
        // Between the first and second tops: f1 + f2 (l - h1) / T2, width from the open shares.
        FormLossCase{
            "DeckLayer", 3, 1.5, {1, 2, 3}, {1, 0.5, 0.2}, {0.1, 0.4, 0.8}, (1 + 0.25) / 1.5, 0.1 + 0.2},
        FormLossCase{
            "LayersOfNoThickness", 4, 1.5, {1, 1, 1}, {1, 1, 1}, {0.1, 0.4, 0.8}, 1, 0.1 + 0.4 + 0.8},
        FormLossCase{"DepthWeighted", 13, 2.5, {1, 2, 3}, {1, 1, 1}, {0.5, 1, 2}, 1, (0.5 + 1 + 1) / 2.5},
        // An opening with no deck (D = 0) keeps its layer loss, with no division by zero.
        FormLossCase{"OpenDeck", 33, 2.5, {1, 2, 3}, {1, 1, 1}, {0.5, 1, 2}, 1, 0.5 * 1 / 2.5},
        FormLossCase{"PipeBelowSoffit", 40, 0.5, {1, 2, 0}, {0, 0, 0}, {0.3, 0.6, 0}, 1, 0.3},
        FormLossCase{
            "PipeSurcharged", 40, 4, {1, 2, 0}, {0, 0, 0}, {0.3, 0.6, 0}, 1, 0.6 * 0.25 * 0.5 + 1 * 0.3 / 4}),
    [](const auto& info) { return info.param.name; });

TEST_F(VelixForcing, VariableFormLossFollowsTheDepth) {
  ModelSetup s = basin(8, 8, 1.5);
  s.options = [](Options& o) { o.area_width_loss = 1; };
  ASSERT_EQ(initialise(s), 0);
  int err = 0, n = 1, m = 5, row = 4, type = 3;
  std::vector<real> h{1, 2, 3}, a{1, real(0.5), real(0.2)}, f{real(0.1), real(0.4), real(0.8)};
  velixAddVarFormLossCoeff(&n, &m, &row, &type, h.data(), a.data(), f.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  ASSERT_EQ(run_to(1.0, -1.0).err, 0);
  const auto& sl = kivran::velix::model().slabs[0];
  const std::size_t c = static_cast<std::size_t>(4 * sl.k.nyPadded + 3);
  EXPECT_NEAR(sl.uFormLoss[c], 0.3, 1e-4);
  EXPECT_NEAR(sl.uFlowWidth[c], 1.25 / 1.5, 1e-4);
  EXPECT_EQ(sl.vFormLoss[c], real(0));
}

// ---------------------------------------------------------------------------
// Variable elevation shapes.

namespace {
// One shape on the cell elevation of (row 5, column 5), 0-based.
int add_shape(int trigger, int kind, int triggers, int shape, std::array<real, 4> tv, real z0, real dz,
              std::array<int, 2> triggerCell = {0, 0}) {
  int err = 0, n = 1;
  std::array<int, 3> m{6, triggerCell[0], 0}, nn{6, trigger, 0}, type{kind, triggers, shape};
  if (trigger > 0) nn[1] = triggerCell[1];
  std::array<real, 2> z{z0, dz};
  velixAddVarZ(&n, m.data(), nn.data(), type.data(), tv.data(), z.data(), &err);
  return err;
}
}  // namespace

struct ShapeCase {
  const char* name;
  int shape;
  std::array<real, 4> tv;
  double dz;
  std::vector<std::pair<double, double>> expected;  // (time, elevation)
};

class TimedShapes : public Finalised<::testing::TestWithParam<ShapeCase>> {};

TEST_P(TimedShapes, MoveTheElevationOnTime) {
  const ShapeCase& p = GetParam();
  ModelSetup s = basin(10, 10, 2.0);
  s.adaptive = true;  // a sudden bump under water makes waves
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_shape(0, 2, 0, p.shape, p.tv, 0, static_cast<real>(p.dz)), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  for (auto [t, z] : p.expected) {
    ASSERT_EQ(run_until(t).err, 0);
    EXPECT_NEAR(pull_zc(s)[s.at(5, 5)], z, 1e-5) << "t = " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, TimedShapes,
    ::testing::Values(ShapeCase{"SmoothRaise",
                                2,
                                {100, 160, 0, 0},
                                0.5,
                                {{100, 0}, {130, 0.25}, {145, 0.5 * 0.84375}, {160, 0.5}, {300, 0.5}}},
                      // A lowering with a recovery rises back by the same amount, w after its end, over B.
                      ShapeCase{"LoweringRecovers",
                                1,
                                {100, 160, 20, 40},
                                -0.5,
                                {{130, -0.25}, {175, -0.5}, {200, -0.25}, {220, 0}, {400, 0}}},
                      // A change of no duration happens at once rather than dividing by zero.
                      ShapeCase{"NoDuration", 1, {100, 100, 0, 0}, 0.5, {{100, 0}, {101, 0.5}, {200, 0.5}}}),
    [](const auto& info) { return info.param.name; });

// A pushed 1D level triggers a raising once: it completes and the shape is done.
TEST_F(VelixForcing, OneDimensionalLevelTriggersOnce) {
  ModelSetup s = basin(10, 10, 2.0);
  s.adaptive = true;  // a sudden bump under water makes waves
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_shape(-11, 2, 1, 1, {5, 10, 0, 0}, 0, real(0.25)), 0);
  ASSERT_EQ(load_state(s), 0);
  ASSERT_EQ(pre_run(s), 0);
  real level = 4;
  velixPushvarZ1dLevels(&level);
  ASSERT_EQ(run_until(20.0).err, 0);
  EXPECT_EQ(pull_zc(s)[s.at(5, 5)], real(0));
  level = 6;
  velixPushvarZ1dLevels(&level);
  ASSERT_EQ(run_until(40.0).err, 0);
  EXPECT_EQ(pull_zc(s)[s.at(5, 5)], real(0.25));
  level = 0;
  velixPushvarZ1dLevels(&level);
  ASSERT_EQ(run_until(80.0).err, 0);
  EXPECT_EQ(pull_zc(s)[s.at(5, 5)], real(0.25));
}

TEST_F(VelixForcing, VariableZRefusals) {
  ModelSetup s = basin(8, 8, 1.0);
  velixFinalise();
  EXPECT_EQ(add_shape(0, 2, 0, 1, {1, 2, 0, 0}, 0, 1), 3999);  // no model
  ASSERT_EQ(initialise(s), 0);
  int err = 0, n = 0;
  velixAddVarZ(&n, nullptr, nullptr, nullptr, nullptr, nullptr, &err);
  EXPECT_EQ(err, 3999);
  EXPECT_EQ(add_shape(0, 2, 0, 1, {1, 2, 0, 0}, 0, 1), 0);
  EXPECT_EQ(add_shape(0, 2, 0, 1, {1, 2, 0, 0}, 0, 1), 3999);  // already specified
  // Rows and columns of 3 or more lose 1; trigger codes pass unchanged.
  int count = 1;
  std::array<int, 3> m{12, 3, 2}, nn{40, -1, 0}, type{2, 1, 1};
  std::array<real, 4> tv{};
  std::array<real, 2> z{};
  ASSERT_EQ(initialise(s), 0);
  velixAddVarZ(&count, m.data(), nn.data(), type.data(), tv.data(), z.data(), &err);
  ASSERT_EQ(err, 0);
  const auto& p = kivran::velix::model().forcing.varZ.at(0);
  EXPECT_EQ(p.m, (std::array<std::int32_t, 3>{11, 2, 2}));
  EXPECT_EQ(p.n, (std::array<std::int32_t, 3>{39, -1, 0}));
}

// ---------------------------------------------------------------------------
// The split among threads changes nothing: a shape in the first slab triggered by
// a cell in the last, rain, source areas and a soil that fills and overflows
// across slab boundaries.

namespace {
struct Outcome {
  Fields f;
  std::vector<real> zc, ci;
};

Outcome run_forced_model(int slabs) {
  ModelSetup s;
  s.nx = 20;
  s.ny = 10;
  s.dx = 5.0;
  s.slabs = slabs;
  s.scheme = 2;
  s.order = 2;
  s.adaptive = true;
  s.timestep = 0.5;
  s.terrain([](int i, int j) {
    const real bed = real(0.02) * static_cast<real>(i) + real(0.01) * static_cast<real>(j % 3);
    return std::pair<real, real>{bed, std::max(real(0.5) - bed, real(0.001))};
  });
  s.n.assign(s.cells(), real(0.03));
  s.options = [](Options& o) {
    o.infiltration = 1;           // infiltration
    o.groundwater_advection = 1;  // groundwater advection
    o.sa_minimum_depth = real(0.2);
  };
  Outcome o;
  if (initialise(s) != 0) return o;
  int err = 0, type = 1;
  std::array<real, 8> params{0, real(2e-4), 0, 0, 0, real(1e-4)};
  velixAddSoilType(&type, params.data(), &err);
  std::vector<int> soil(s.cells(), 1);
  velixSetSoilIdLayer(soil.data(), &err);
  std::vector<real> capacity(s.cells(), real(0.01));
  velixSetSoilCapacity(capacity.data(), &err);
  add_constant_hydrograph(11, 2e-3);
  add_constant_hydrograph(34, 0.05);
  // The shape sits in rows 2..6 (slab 0 of 3); its trigger cell is row 15 (slab 2).
  EXPECT_EQ(add_shape(1, 4, 1, 2, {real(0.6), 20, 0, 0}, 0, real(0.3), {16, 6}), 0);
  load_state(s);
  std::vector<int> order(s.cells(), 0);
  order[s.at(9, 4)] = 2;
  velixSetStreamOrder(order.data(), &err);
  EXPECT_EQ(pre_run(s), 0);
  EXPECT_EQ(run_until(120.0).err, 0);
  o.f = pull(s);
  o.ci = pull_soil(s).ci;
  std::vector<real> zc(s.cells()), zu(s.cells()), zv(s.cells()), zh(s.cells());
  velixPullz(zc.data(), zu.data(), zv.data(), zh.data());
  o.zc = zv;
  return o;
}

bool same_bits(const std::vector<real>& a, const std::vector<real>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(real)) == 0;
}
}  // namespace

TEST_F(VelixForcing, SlabSplitChangesNothing) {
  const Outcome one = run_forced_model(1);
  const Outcome three = run_forced_model(3);
  EXPECT_TRUE(same_bits(one.f.h, three.f.h));
  EXPECT_TRUE(same_bits(one.f.u, three.f.u));
  EXPECT_TRUE(same_bits(one.f.v, three.f.v));
  EXPECT_TRUE(same_bits(one.ci, three.ci));
  EXPECT_TRUE(same_bits(one.zc, three.zc));
  // The trigger fired: the v-face has risen by the whole change.
  ASSERT_FALSE(three.zc.empty());
  EXPECT_NEAR(three.zc[5 * 10 + 5], 0.3, 1e-6);
}

namespace {
// A source area pouring onto a dry plain from two stream cells: the flooded cells
// that share its inflow grow as the water spreads. indexed: the source area is the
// band of rows 3 to 6 of an index layer instead, its inflow spread by depth over its
// flooded cells (from a seed cell at first), as the program sends a source area; the
// water spreads past the band.
Fields run_spreading_source(int slabs, bool stepwise, bool indexed = false) {
  ModelSetup s;
  s.nx = 24;
  s.ny = 10;
  s.dx = 5.0;
  s.slabs = slabs;
  s.scheme = 4;
  s.order = 2;
  s.adaptive = true;
  s.timestep = 0.5;
  s.terrain([](int i, int j) {
    return std::pair<real, real>{real(0.002) * static_cast<real>(i) + real(0.001) * static_cast<real>(j % 2),
                                 real(0.0001)};
  });
  s.n.assign(s.cells(), real(0.03));
  s.options = [indexed](Options& o) {
    o.sa_minimum_depth = real(0.005);
    o.hydrograph_indexing = indexed ? 1 : 0;
  };
  if (initialise(s) != 0) return {};
  add_constant_hydrograph(indexed ? 34 : 31, 0.5);
  load_state(s);
  if (indexed) {
    std::vector<int> index(s.cells(), 0);
    for (int i = 3; i <= 6; ++i)
      for (int j = 2; j < s.ny - 2; ++j) index[s.at(i, j)] = 1;
    int err = 0;
    velixAddHydrographMap(index.data(), &err);
    EXPECT_EQ(err, 0);
  } else {
    set_stream_cells(s, {{4, 4}, {4, 5}});
  }
  EXPECT_EQ(pre_run(s), 0);
  if (stepwise) {
    for (double t = 0; std::fabs(t - 60.0) > 1e-9;) {
      const RunResult r = run_to(60.0, -1.0);
      EXPECT_EQ(r.err, 0);
      if (r.err != 0 || !(r.dtRun > 0)) break;
      t = r.tEnd;
    }
  } else {
    EXPECT_EQ(run_until(60.0).err, 0);
  }
  return pull(s);
}
}  // namespace

// The flood counts that share out a source area's inflow come from the state a step
// starts from, whether a call takes many steps (the counts of the next step are
// taken as a step ends) or each step is a call's first (counted as it starts). The
// counts and the rates over the listed stream and flooded cells (the flooded ones
// found among the live cells, or with every cell computed among all of them) give
// the bits of the passes over every cell.
// With an index layer the count looks only among the cells the layer gives a
// hydrograph, and the water that spreads past them must not change a bit.
TEST_F(VelixForcing, FloodCountsAreTheSameStepByStep) {
  namespace kv = kivran::velix;
  for (const bool indexed : {false, true}) {
    for (int slabs : {1, 3}) {
      SCOPED_TRACE(testing::Message() << slabs << " slabs" << (indexed ? ", index layer" : ""));
      kv::set_source_lists(false);
      const Fields everyCell = run_spreading_source(slabs, false, indexed);
      kv::set_source_lists(true);
      const Fields together = run_spreading_source(slabs, false, indexed);
      const Fields stepwise = run_spreading_source(slabs, true, indexed);
      kv::set_active_cells(false);
      const Fields allComputed = run_spreading_source(slabs, false, indexed);
      kv::set_active_cells(true);
      ASSERT_FALSE(together.h.empty());
      // The water has spread well past the two stream cells, or past the band.
      EXPECT_GT(std::count_if(together.h.begin(), together.h.end(), [](real h) { return h > real(0.005); }), 20);
      if (indexed) {
        int beyond = 0;
        for (int i = 7; i < 22; ++i)
          for (int j = 2; j < 8; ++j) beyond += together.h[static_cast<std::size_t>(i * 10 + j)] > real(0.005) ? 1 : 0;
        EXPECT_GT(beyond, 5);
      }
      for (const Fields* other : {&stepwise, &everyCell, &allComputed}) {
        EXPECT_TRUE(same_bits(together.h, other->h));
        EXPECT_TRUE(same_bits(together.u, other->u));
        EXPECT_TRUE(same_bits(together.v, other->v));
      }
    }
  }
}
