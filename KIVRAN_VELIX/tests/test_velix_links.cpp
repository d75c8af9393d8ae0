// SX and HX links, pit curves, pipe networks, form losses and stream order,
// through the C interface (and the network object where its arithmetic is the point).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "kivran_testing.h"
#include "velix_model.h"
#include "velix_state.h"

using namespace velix_test;
namespace kt = kivran::testing;
namespace vx = kivran::velix;

namespace {

constexpr bool kDouble = sizeof(real) == 8;

// The library's log of the calls made while it lives, read back line by line.
struct LogCapture {
  std::filesystem::path file = kt::scratch_dir() / "links.velix.klf";
  LogCapture() {
    std::filesystem::remove(file);
    const std::string name = file.string();
    velixSetLogFilename(name.c_str(), name.size());
  }
  std::vector<std::string> lines() const { return kt::read_lines(file); }
  bool has(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
};

// The code word the slabs hold for grid cell p (element i * ny + j), as the pre-run copied it.
std::int32_t slab_code(std::size_t p) {
  const vx::Model& m = vx::model();
  const int x = static_cast<int>(p / static_cast<std::size_t>(m.ny)), y = static_cast<int>(p % static_cast<std::size_t>(m.ny));
  for (const vx::Slab& sl : m.slabs)
    if (x >= sl.externalOffset + 2 && x <= sl.externalOffset + sl.nxInternal + 1)
      return sl.a[static_cast<std::size_t>(x - sl.externalOffset) * static_cast<std::size_t>(m.nyPadded) +
                  static_cast<std::size_t>(y)];
  return -1;
}

// Still water of level 1 over a flat bed at 0, fixed steps of 0.05 s, mass balance on.
ModelSetup pool(int slabs = 1, double level = 1.0) {
  ModelSetup s;
  s.nx = 16;
  s.ny = 10;
  s.slabs = slabs;
  s.timestep = 0.05;
  s.massBalance = true;
  s.flat(level);
  return s;
}

// Initialises with extra integer options (option, value) on top of the setup's own.
int initialise_with(const ModelSetup& s,
                    std::initializer_list<std::pair<std::int32_t Options::*, int>> extra) {
  velixFinalise();
  int err = 0, hw = 1, count = s.slabs, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(count), 0);
  std::vector<double> w(ids.size(), 1.0);
  velixSetHardware(&hw, &count, &peer, ids.data(), w.data(), &err);
  Options o = options_of(s);
  for (const auto& [option, v] : extra) o.*option = v;
  initialise_model(o, &err);
  return err;
}

// Interior volume of the cells of code 0 (the HX cells hold the imposed level).
double volume(const ModelSetup& s, const std::vector<int>& skip = {}) {
  const Fields f = pull(s);
  double v = 0;
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j)
      if (std::find(skip.begin(), skip.end(), static_cast<int>(s.at(i, j))) == skip.end())
        v += static_cast<double>(f.hAve[s.at(i, j)]) * s.dx * s.dx;
  return v;
}

// State and pre-run of a model whose links were added after initialising.
int finish(ModelSetup& s) {
  if (int err = load_state(s)) return err;
  return pre_run(s);
}

// Arguments of the exports name a cell by its 1-based row (along ny) and column
// (along nx); the model builder's (i, j) is (column, row) counted from 0.
int row_of(int j) { return j + 1; }
int col_of(int i) { return i + 1; }

// Volumes of about 60 m3 summed from reals of the build's width.
constexpr double vtol = kDouble ? 1e-9 : 1e-4;

// The link totals are sums of 4-byte floats.
double tol(double x) { return 1e-6 * std::max(1.0, std::fabs(x)); }

}  // namespace

// ---------------------------------------------------------------- inputs without their fields

// An input whose fields the model was not made with (no infiltration, no area, width and
// form loss layers, no hydrograph layers) is refused with its own line and changes nothing;
// before any model, each is refused as a call before initialisation.
TEST(VelixInputs, InputsWithoutTheirFieldsAreRefused) {
  ModelSetup s = pool();
  velixFinalise();
  LogCapture log;
  const std::size_t cells = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny);
  std::vector<int> ints(cells, 1);
  std::vector<real> reals(cells, real(1)), params(8, real(1));
  int err = 0, type = 1, one = 1;
  const std::pair<std::function<void()>, std::string> cases[] = {
      {[&] { velixSetSoilIdLayer(ints.data(), &err); },
       "velixSetSoilIdLayer called without infiltration fields"},
      {[&] { velixSetSoilCapacity(reals.data(), &err); },
       "velixSetSoilCapacity called without infiltration fields"},
      {[&] { velixAddSoilType(&type, params.data(), &err); },
       "velixAddSoilType called without infiltration fields"},
      {[&] { velixSetStorageReductionFactor(reals.data(), &err); },
       "velixSetStorageReductionFactor called without area width and form loss factor layers"},
      {[&] { velixSetFlowConstrictionFactors(reals.data(), reals.data(), &err); },
       "velixSetFlowConstrictionFactors called without area width and form loss factor layers"},
      {[&] { velixSetUVFormLossCoeff(reals.data(), reals.data(), &err); },
       "velixSetUVFormLossCoeff called without area width and form loss factor layers"},
      {[&] {
         velixAddVarFormLossCoeff(&one, ints.data(), ints.data(), ints.data(), reals.data(), reals.data(),
                                  reals.data(), &err);
       },
       "velixAddVarFormLossCoeff called without area width and form loss factor layers"},
      {[&] { velixAddHydrographMap(ints.data(), &err); },
       "velixAddHydrographMap called without hyetograph indexing"},
      {[&] { velixAddHydrographWeights(reals.data(), &err); },
       "velixAddHydrographWeights called without hyetograph weighting"},
  };
  for (const auto& [call, words] : cases) {
    err = 0;
    call();
    EXPECT_EQ(err, 3999) << words;
    const std::string name = words.substr(0, words.find(' '));
    EXPECT_TRUE(log.has("ERROR 3999: model must be initialised before calling " + name)) << name;
  }
  ASSERT_EQ(initialise(s), 0);
  LogCapture made;
  for (const auto& [call, words] : cases) {
    err = 0;
    call();
    EXPECT_EQ(err, 3999) << words;
    EXPECT_TRUE(made.has("ERROR 3999: " + words + " requested")) << words;
  }
  EXPECT_EQ(vx::model().nSoilTypes, 0);
  EXPECT_EQ(vx::model().links.nVarFC, 0);
}

// ---------------------------------------------------------------- SX links

TEST(VelixSx, InputsAreCheckedAndSharedCellsMerged) {
  ModelSetup s = pool();
  int err = 0, n = 1, one = 5;
  velixFinalise();
  velixAddSx(&n, &one, &one, &one, &err);
  EXPECT_EQ(err, 3999);  // no model yet
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  n = 0;
  velixAddSx(&n, &one, &one, &one, &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("Adding 0 sx connections ..."));
  EXPECT_TRUE(log.has("ERROR 3999: nSx must be > 0"));
  // Three points in the cell (5, 7) and one on row 2.
  std::vector<int> i{5, 5, 5, 2}, j{7, 7, 7, 7}, node{1, 2, 3, 4};
  n = 4;
  velixAddSx(&n, i.data(), j.data(), node.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(log.has("WARNING: SX point 1 (4 6) is in same cell as point 0"));
  EXPECT_TRUE(log.has("WARNING: SX point 2 (4 6) is in same cell as point 0"));
  EXPECT_TRUE(log.has("WARNING: Sx cell 3, (2, 7) is off grid"));
  EXPECT_EQ(vx::model().links.sxSameCell, (std::vector<std::int32_t>{-1, 0, 0, -1}));
  velixAddSx(&n, i.data(), j.data(), node.data(), &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: sx connections already specified"));
  EXPECT_EQ(vx::model().links.nSx, 4);
}

// The flows pushed into the grid are the volume it gains, and the run's link
// totals count the same volume; a node above the 1D node count counts apart.
TEST(VelixSx, PushedFlowsAreTheVolumeTheGridGains) {
  for (int slabs : {1, 3}) {
    ModelSetup s = pool(slabs);
    ASSERT_EQ(initialise_with(s, {{&Options::one_d_nodes, 2}}), 0);  // two 1D nodes
    // Two points in one cell (column 6, row 4), one near a slab edge, one off grid.
    std::vector<int> i{row_of(4), row_of(4), row_of(5), row_of(5)},
        j{col_of(6), col_of(6), col_of(7), col_of(1)};
    std::vector<int> node{1, 2, 3, 1};
    int n = 4, err = 0;
    velixAddSx(&n, i.data(), j.data(), node.data(), &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(finish(s), 0);
    const double v0 = volume(s);
    std::vector<real> q{real(0.2), real(0.3), real(-0.1), real(0.7)};
    velixPushSxSources(q.data(), nullptr);
    EXPECT_EQ(vx::model().links.sxSource, (std::vector<real>{real(0.5), 0, real(-0.1), real(0.7)}));
    ASSERT_EQ(run_to(1.0).err, 0);
    // The off-grid point pours nothing into the grid.
    EXPECT_NEAR(volume(s) - v0, 0.4, vtol) << slabs << " slabs";
    const Stats st = stats();
    EXPECT_NEAR(st.stats[12], 1.2, tol(1.2));  // 0.2 + 0.3 + 0.7 from 1D nodes
    EXPECT_NEAR(st.stats[13], 0.0, tol(0.0));
    EXPECT_NEAR(st.stats[14], 0.0, tol(0.0));
    EXPECT_NEAR(st.stats[15], 0.1, tol(0.1));  // node 3 is not a 1D node
  }
}

TEST(VelixSx, FlowTotalsAreFourByteSums) {
  ModelSetup s = pool();
  ASSERT_EQ(initialise(s), 0);
  std::vector<int> i{5, 6, 7}, j{5, 5, 5}, node{0, 0, 0};
  int n = 3, err = 0;
  velixAddSx(&n, i.data(), j.data(), node.data(), &err);
  std::vector<real> q{real(16777216), real(1), real(0)};
  velixPushSxSources(q.data(), nullptr);
  const auto& t = vx::model().links.sxFlowTotals;
  EXPECT_EQ(t[0], 16777216.0f);
  EXPECT_EQ(t[1], 0.0f);  // a flow of 0 counts as outflow and adds nothing
}

// Depths and face fluxes of the SX cells: each point reported once, by the slab
// that holds it, and 0 for a point outside the grid's interior.
TEST(VelixSx, PulledDepthsDoNotDependOnTheSlabs) {
  std::vector<std::vector<real>> results;
  for (int slabs : {1, 2, 3}) {
    ModelSetup s = pool(slabs);
    s.terrain([](int i, int j) { return std::pair<double, double>{0.0, 0.5 + 0.05 * i + 0.01 * j}; });
    ASSERT_EQ(initialise(s), 0);
    std::vector<int> i, j, node;
    for (int col = 1; col < s.nx; ++col) {  // every column of row 4, the grid's edges included
      i.push_back(row_of(4));
      j.push_back(col_of(col));
      node.push_back(1);
    }
    int n = static_cast<int>(i.size()), err = 0;
    velixAddSx(&n, i.data(), j.data(), node.data(), &err);
    ASSERT_EQ(finish(s), 0);
    ASSERT_EQ(run_to(0.5).err, 0);
    std::vector<real> depth(i.size(), real(-1)), faces(4 * i.size(), real(-1));
    velixPullSxDepths(depth.data(), faces.data(), nullptr);
    const Fields f = pull(s);
    for (std::size_t k = 0; k < i.size(); ++k) {
      const int col = static_cast<int>(k) + 1;
      const bool inside = col >= 2 && col <= s.nx - 3;
      EXPECT_EQ(depth[k], inside ? f.h[s.at(col, 4)] : real(0)) << "column " << col;
    }
    // The u-face fluxes of neighbouring points meet: the flux out of one cell is
    // the flux into the next.
    EXPECT_EQ(faces[4 * 4 + 1], faces[4 * 5]);
    EXPECT_NE(faces[4 * 4 + 1], real(0));
    std::vector<real> all = depth;
    all.insert(all.end(), faces.begin(), faces.end());
    results.push_back(all);
  }
  EXPECT_EQ(results[0], results[1]);
  EXPECT_EQ(results[0], results[2]);
}

// ---------------------------------------------------------------- HX links

TEST(VelixHx, InputsAreChecked) {
  ModelSetup s = pool();
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  int n = 0, err = 0, x = 5;
  real f = 0;
  velixAddHx(&n, &x, &x, &x, &x, &f, &f, &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: nHx must be > 0"));
  std::vector<int> i{2, 5, 5}, j{5, s.nx - 1, 5}, node{1, 1, 1}, type{0, 0, 0};
  std::vector<real> fx(3, 0), fy(3, 0);
  n = 3;
  velixAddHx(&n, i.data(), j.data(), node.data(), type.data(), fx.data(), fy.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(log.has("Adding 3 Hx connections ..."));
  EXPECT_TRUE(log.has("WARNING: Hx cell 0, (2, 5) is off grid"));
  EXPECT_TRUE(log.has("WARNING: Hx cell 1, (5, 15) is off grid"));
  velixAddHx(&n, i.data(), j.data(), node.data(), type.data(), fx.data(), fy.data(), &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: Hx connection already specified"));
}

struct HxCase {
  const char* name;
  double level, fx, fy;
  double depth;  // expected depth over the bed at 0.25 with neighbours at level 1
};

class HxLevels : public ::testing::TestWithParam<HxCase> {};

// The imposed level sets the cell's depth; the smoothing weighs the wet
// neighbours' levels, and a factor of exactly 1 leaves out the neighbour whose
// weight would divide by zero.
TEST_P(HxLevels, SetTheCellDepth) {
  const HxCase c = GetParam();
  ModelSetup s = pool(2);
  s.terrain([&](int i, int j) {
    const double z = (i == 6 && j == 4) ? 0.25 : 0.0;
    return std::pair<double, double>{z, 1.0 - z};
  });
  ASSERT_EQ(initialise(s), 0);
  int n = 1, err = 0, i = row_of(4), j = col_of(6), node = 1, type = 0;
  real fx = static_cast<real>(c.fx), fy = static_cast<real>(c.fy);
  velixAddHx(&n, &i, &j, &node, &type, &fx, &fy, &err);
  ASSERT_EQ(finish(s), 0);
  real level = static_cast<real>(c.level);
  velixPushHxLevels(&level);
  const Fields f = pull(s);
  const real d = f.h[s.at(6, 4)];
  ASSERT_TRUE(std::isfinite(static_cast<double>(d)));
  EXPECT_NEAR(d, c.depth, kDouble ? 1e-12 : 2e-6);
  EXPECT_EQ(f.hAve[s.at(6, 4)], d);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HxLevels,
    ::testing::Values(HxCase{"plain", 2.0, 0.0, 0.0, 1.75},                // no smoothing with fx = 0
                      HxCase{"below_bed", 0.1, 0.0, 0.0, 0.002 - 0.0001},  // dry depth
                      HxCase{"within_wet_depth", 0.2515, 0.0, 0.0, 0.002 - 0.0001},
                      HxCase{"half", 2.0, 0.5, 0.5, 7.0 / 3.0 - 0.25},
                      // full weight: only the neighbours behind the point count, (1 + 2) / 2
                      HxCase{"full_weight", 2.0, 1.0, 1.0, 1.5 - 0.25},
                      HxCase{"negative_full_weight", 2.0, -1.0, -1.0, 1.5 - 0.25}),
    [](const auto& info) { return std::string(info.param.name); });

// The pool initialised with one HX cell, (7, 4), of node 1, and its pre-run: 0 or the error.
int pool_with_hx(ModelSetup& s) {
  if (const int e = initialise(s); e != 0) return e;
  int n = 1, err = 0, i = row_of(4), j = col_of(7), node = 1, type = 0;
  real f0 = 0;
  velixAddHx(&n, &i, &j, &node, &type, &f0, &f0, &err);
  return err != 0 ? err : finish(s);
}

// What the HX cell takes in is what leaves the other cells: the net inflow pulled
// before a step, times the step, is the volume the rest of the grid loses in it.
TEST(VelixHx, PulledInflowIsTheVolumeTheGridLoses) {
  for (int slabs : {1, 3}) {
    ModelSetup s = pool(slabs);
    ASSERT_EQ(pool_with_hx(s), 0);
    // Node 1 is above the model's count of 1D nodes (0): code 253.
    EXPECT_EQ(slab_code(s.at(7, 4)) & 0xFF, 253);
    real level = real(0.6);
    velixPushHxLevels(&level);
    ASSERT_EQ(run_to(0.5).err, 0);
    const std::vector<int> hxCell{static_cast<int>(s.at(7, 4))};
    const double before = volume(s, hxCell);
    real inflow = 0;
    velixPullHxSources(&inflow);
    EXPECT_GT(inflow, real(0));
    ASSERT_EQ(run_to(0.55).err, 0);  // one step of 0.05 s
    EXPECT_NEAR(before - volume(s, hxCell), static_cast<double>(inflow) * 0.05, kDouble ? 1e-10 : 1e-4)
        << slabs << " slabs";
    EXPECT_EQ(pull(s).h[hxCell[0]], real(0.6));
  }
}

// Over an exchange of several steps the grid loses what the exchange's pull says the HX cell
// took on average, times the exchange's length (as the steps' stages moved it), where the
// inflow left at the exchange's end says another figure; a new push starts a new mean.
TEST(VelixHx, TheExchangesMeanInflowIsTheVolumeTheGridLostOverIt) {
  for (int slabs : {1, 3}) {
    ModelSetup s = pool(slabs);
    ASSERT_EQ(pool_with_hx(s), 0);
    const std::vector<int> hxCell{static_cast<int>(s.at(7, 4))};
    real level = real(0.6);
    for (const auto& [from, to] : std::vector<std::pair<double, double>>{{0.0, 0.5}, {0.5, 0.8}}) {
      velixPushHxLevels(&level);
      const double before = volume(s, hxCell);
      ASSERT_EQ(run_to(to).err, 0);
      real mean = 0, last = 0;
      velixPullHxExchangeInflows(&mean);
      velixPullHxSources(&last);
      EXPECT_NEAR(before - volume(s, hxCell), static_cast<double>(mean) * (to - from), kDouble ? 1e-10 : 1e-4)
          << slabs << " slabs, to " << to;
      EXPECT_GT(std::fabs(static_cast<double>(mean - last)), 1e-3 * std::fabs(static_cast<double>(mean)));
    }
  }
}

// ---------------------------------------------------------------- pit curves and pits and drains

TEST(VelixPits, CurveLookup) {
  vx::PitDischargeCurve c;
  EXPECT_EQ(vx::pit_curve_discharge(c, 1.0, 9.81), 0.0);  // no points
  c.depths = {0.1, 0.5};
  c.flows = {0.05, 0.4};
  EXPECT_DOUBLE_EQ(vx::pit_curve_discharge(c, 0.05, 9.81), 0.05);
  EXPECT_DOUBLE_EQ(vx::pit_curve_discharge(c, 0.3, 9.81), 0.225);
  EXPECT_DOUBLE_EQ(vx::pit_curve_discharge(c, 0.6, 9.81), 0.4);
  c.curveWidth = 1.5;
  EXPECT_DOUBLE_EQ(vx::pit_curve_discharge(c, 0.6, 9.81), 1.5 * 0.2 * std::sqrt(2 * 9.81 * 0.4));
}

TEST(VelixPits, CurveNumbersAreChecked) {
  ModelSetup s = pool();
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  real d[2] = {real(0.1), real(0.5)}, q[2] = {real(0.05), real(0.4)}, w = 0;
  int np = 2, err = 0, none = 0;
  velixAddPitDischargeCurve(&np, d, q, &w, &err);
  velixAddPitDischargeCurve(&none, d, q, &w, &err);  // a curve without points
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(log.has("Adding pit discharge curve number   1, curve:"));
  EXPECT_TRUE(log.has("  h =   0.100 m , q =  0.050 m^3/s"));
  std::vector<int> i(5, 5), j{5, 6, 7, 8, 3}, curve{1, 2, 1, 2, 3};
  int n = 5;
  velixAddPipeNetworksType0(&n, i.data(), j.data(), curve.data(), nullptr, nullptr, &err);
  EXPECT_EQ(err, 3041);
  EXPECT_TRUE(log.has("ERROR 3041: Pit 4, discharge curve 3 is out of range 1 .. 2"));
  velixAddPipeNetworksType0(&n, i.data(), j.data(), curve.data(), nullptr, nullptr, &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: pipe network type 0 already specified"));
}

// A pit takes its curve's flow out of its cell; with a source cell the same
// flow comes back there, without one it leaves the model. The link totals book
// what the pits take out and what they give to cells of the grid, and each pit's
// drained volume is pulled once.
TEST(VelixPits, PitsAndDrainsMoveOrRemoveTheirFlow) {
  for (bool withSource : {false, true}) {
    ModelSetup s = pool(2);
    ASSERT_EQ(initialise(s), 0);
    real d[2] = {real(0), real(5)}, q[2] = {real(0.02), real(0.02)}, w = 0;
    int np = 2, err = 0, n = 2;
    velixAddPitDischargeCurve(&np, d, q, &w, &err);
    // Pit 1 sits on the grid's edge (column 2) and draws nothing.
    std::vector<int> i{row_of(4), row_of(5)}, j{col_of(3), 2}, curve{1, 1};
    std::vector<int> si{row_of(6), row_of(6)}, sj{col_of(10), col_of(10)};
    velixAddPipeNetworksType0(&n, i.data(), j.data(), curve.data(), withSource ? si.data() : nullptr,
                              withSource ? sj.data() : nullptr, &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(finish(s), 0);
    const double v0 = volume(s);
    const double h0 = pull(s).h[s.at(10, 6)];
    ASSERT_EQ(run_to(1.0).err, 0);
    EXPECT_NEAR(v0 - volume(s), withSource ? 0.0 : 0.02, vtol) << withSource;
    if (withSource) {
      EXPECT_GT(pull(s).h[s.at(10, 6)], h0);
    }
    const Stats st = stats();
    EXPECT_NEAR(st.stats[13], 0.02, tol(0.02)) << withSource;
    EXPECT_NEAR(st.stats[12], withSource ? 0.02 : 0.0, tol(0.02)) << withSource;
    std::vector<double> drained(2, -1.0);
    velixPullPipeNetworkType0Volumes(drained.data());
    EXPECT_NEAR(drained[0], 0.02, tol(0.02)) << withSource;
    EXPECT_EQ(drained[1], 0.0);
    velixPullPipeNetworkType0Volumes(drained.data());
    EXPECT_EQ(drained, (std::vector<double>{0.0, 0.0}));
  }
}

// ---------------------------------------------------------------- pipe networks of type 1

namespace {

vx::PitDischargeCurve constant_curve(double q) {
  vx::PitDischargeCurve c;
  c.depths = {0.0, 10.0};
  c.flows = {q, q};
  return c;
}

struct Network {
  std::vector<std::unique_ptr<vx::PitDischargeCurve>> curves;
  vx::PipeNetworkType1 net{1};
  vx::PipeNetworkType1::Context context() { return {0.0, 0.01, 9.81, &curves}; }
};

}  // namespace

// Outlets share the inlets' intake by capacity; beyond the outlets' capacity the
// inlets from the last upwards give water back.
TEST(VelixPipeNetwork, OutletsShareAndInletsSurcharge) {
  Network n;
  n.curves.push_back(std::make_unique<vx::PitDischargeCurve>(constant_curve(2.0)));
  n.curves.push_back(std::make_unique<vx::PitDischargeCurve>(constant_curve(2.5)));
  // Points 0..3: outlet caps 1 and 3, inlet A (level 5, curve 2), inlet B (level 9, curve 2).
  n.net.addConnection(10, -1, 0, 1.0, 1.0, 0, 0, 0, 1.0);
  n.net.addConnection(11, -1, 0, 1.0, 3.0, 0, 0, 1, 1.0);
  n.net.addConnection(20, 2, 0, 1.0, 1.0, 5.0, 0, 2, 1.0);
  n.net.addConnection(21, 2, 0, 1.0, 1.0, 9.0, 0, 3, 1.0);
  EXPECT_EQ(n.net.pitIds(), (std::vector<std::int32_t>{21, 20, 10, 11}));
  EXPECT_EQ(n.net.getConnectionCount(), 2);
  std::vector<double> depth{0.5, 0.5, 0.5, 0.5}, q(4, 0.0);
  n.net.accumulateFlows(n.context(), depth.data(), q.data());
  // Intake 5.0 over capacity 4.0: the lower inlet gives back 1.0.
  EXPECT_EQ(n.net.getOutflows(), (std::vector<double>{-2.5, -1.5, 1.0, 3.0}));
  EXPECT_EQ(q, (std::vector<double>{1.0, 3.0, -1.5, -2.5}));

  // One inlet of 2.0: outlets 0.5 and 1.5.
  Network m;
  m.curves.push_back(std::make_unique<vx::PitDischargeCurve>(constant_curve(2.0)));
  m.net.addConnection(1, 1, 0, 1.0, 1.0, 0, 0, 0, 1.0);
  m.net.addConnection(2, -1, 0, 1.0, 1.0, 0, 0, 1, 1.0);
  m.net.addConnection(3, -1, 0, 1.0, 3.0, 0, 0, 2, 1.0);
  std::vector<double> d3{0.5, 0.5, 0.5}, q3(3, 0.0);
  m.net.accumulateFlows(m.context(), d3.data(), q3.data());
  EXPECT_EQ(q3, (std::vector<double>{-2.0, 0.5, 1.5}));
}

// A pit's flow goes to its points by depth; with no depth to weigh by, equally,
// so the network still gives what it took. An inlet below the wet depth draws nothing.
TEST(VelixPipeNetwork, PointSharesAndDryPits) {
  Network n;
  n.curves.push_back(std::make_unique<vx::PitDischargeCurve>(constant_curve(1.0)));
  n.net.addConnection(1, 1, 0, 1.0, 1.0, 0, 0, 0, 1.0);
  n.net.addConnection(1, 1, 0, 1.0, 1.0, 0, 0, 1, 1.0);  // same pit: one pit, two points
  n.net.addConnection(2, -1, 0, 1.0, 5.0, 0, 0, 2, 1.0);
  n.net.addConnection(2, -1, 0, 1.0, 5.0, 0, 0, 3, 1.0);
  EXPECT_EQ(n.net.getPointCount(), 2);
  std::vector<double> depth{0.3, 0.1, 0.0, 0.0}, q(4, -7.0);
  n.net.accumulateFlows(n.context(), depth.data(), q.data());
  EXPECT_DOUBLE_EQ(q[0], -0.75);
  EXPECT_DOUBLE_EQ(q[1], -0.25);
  EXPECT_DOUBLE_EQ(q[2], 0.5);
  EXPECT_DOUBLE_EQ(q[3], 0.5);
  // Mean depth just below the wet depth: nothing flows.
  std::vector<double> shallow{0.0099, 0.0099, 0.2, 0.2};
  n.net.accumulateFlows(n.context(), shallow.data(), q.data());
  EXPECT_EQ(q, (std::vector<double>(4, 0.0)));
}

TEST(VelixPipeNetwork, InputsAreCheckedAndGroupedByNetwork) {
  ModelSetup s = pool();
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  real d[2] = {real(0), real(5)}, q[2] = {real(0.02), real(0.02)}, w = 0;
  int np = 2, err = 0;
  velixAddPitDischargeCurve(&np, d, q, &w, &err);
  std::vector<int> net{7, 3, 7, 7}, pit{1, 1, 2, 2}, i{5, 5, 6, 6}, j{5, 6, 6, 6}, curve{1, -1, -2, 0};
  std::vector<real> r(4, real(1));
  int n = 4;
  velixAddPipeNetworksType1(&n, net.data(), pit.data(), i.data(), j.data(), curve.data(), r.data(), r.data(),
                            r.data(), r.data(), &err);
  EXPECT_EQ(err, 3041);  // curve 0 of point 3; -1 and -2 pass
  EXPECT_TRUE(log.has("ERROR 3041: Pit 3, discharge curve 0 is out of range 1 .. 1"));
  EXPECT_TRUE(log.has("WARNING: pipeNetwork point 3 (5 5) is in same cell as point 2"));
  const auto& nets = vx::model().links.pipeNetworksType1;
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0]->getNetworkId(), 7);
  EXPECT_EQ(nets[1]->getNetworkId(), 3);
  velixAddPipeNetworksType1(&n, net.data(), pit.data(), i.data(), j.data(), curve.data(), r.data(), r.data(),
                            r.data(), r.data(), &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: pipe network type 1 already specified"));
}

// An inlet in the pool sends its curve's flow to the outlets: with an outlet
// into the grid the volume stays, with an outlet to the engine the volume lost
// is the flow that the outflow pull reports.
TEST(VelixPipeNetwork, MovesWaterBetweenInletsAndOutlets) {
  for (int outletKind : {-1, -2}) {
    for (int slabs : {1, 3}) {
      ModelSetup s = pool(slabs);
      ASSERT_EQ(initialise(s), 0);
      real d[2] = {real(0), real(5)}, q[2] = {real(0.03), real(0.03)}, w = 0;
      int np = 2, err = 0;
      velixAddPitDischargeCurve(&np, d, q, &w, &err);
      std::vector<int> net{4, 4}, pit{1, 2}, i{row_of(4), row_of(5)}, j{col_of(3), col_of(10)},
          curve{1, outletKind};
      std::vector<real> ones(2, real(1)), zeros(2, real(0));
      int n = 2;
      velixAddPipeNetworksType1(&n, net.data(), pit.data(), i.data(), j.data(), curve.data(), ones.data(),
                                ones.data(), zeros.data(), zeros.data(), &err);
      ASSERT_EQ(err, 0);
      ASSERT_EQ(finish(s), 0);
      const double v0 = volume(s);
      ASSERT_EQ(run_to(1.0).err, 0);
      real out = real(-1);
      velixPullPipeNetworkType1Outflows(&out);
      if (outletKind == -1) {
        EXPECT_NEAR(volume(s), v0, vtol);
        EXPECT_EQ(out, real(-1));  // no outlet to the engine: nothing written
      } else {
        EXPECT_NEAR(v0 - volume(s), 0.03, vtol);
        EXPECT_NEAR(out, 0.03, 1e-6);
      }
      const Stats st = stats();
      EXPECT_NEAR(st.stats[13], 0.03, tol(0.03)) << "taken from the grid";
      EXPECT_NEAR(st.stats[12], outletKind == -1 ? 0.03 : 0.0, tol(0.03)) << "given to the grid";
    }
  }
}

// The run table gains the networks' inlet, surcharge and outlet columns.
TEST(VelixPipeNetwork, RunTableShowsTheNetworkFlows) {
  ModelSetup s = pool();
  s.displayInterval = 1;
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  real d[2] = {real(0), real(5)}, q[2] = {real(0.03), real(0.03)}, w = 0;
  int np = 2, err = 0, n = 2;
  velixAddPitDischargeCurve(&np, d, q, &w, &err);
  std::vector<int> net{4, 4}, pit{1, 2}, i{row_of(4), row_of(5)}, j{col_of(3), col_of(10)}, curve{1, -1};
  std::vector<real> ones(2, real(1)), zeros(2, real(0));
  velixAddPipeNetworksType1(&n, net.data(), pit.data(), i.data(), j.data(), curve.data(), ones.data(),
                            ones.data(), zeros.data(), zeros.data(), &err);
  ASSERT_EQ(finish(s), 0);
  ASSERT_EQ(run_to(0.1).err, 0);
  EXPECT_TRUE(
      log.has("     iStep        time  maxNu  maxNc  maxNd         nWet      vol          dt    Eff"
              "     qInlet qSurcharge    qOutlet"));
  const auto lines = log.lines();
  const std::string suffix = "     -0.030      0.000      0.030";
  const auto row = std::find_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.rfind("         1  ", 0) == 0; });
  ASSERT_NE(row, lines.end());
  EXPECT_EQ(row->substr(row->size() - suffix.size()), suffix);
}

TEST(VelixPipeNetwork, OutflowPullWithoutNetworksLeavesItsArray) {
  ModelSetup s = pool();
  ASSERT_EQ(build(s), 0);
  real out = real(42);
  velixPullPipeNetworkType1Outflows(&out);
  EXPECT_EQ(out, real(42));
}

// ---------------------------------------------------------------- form losses and stream order

TEST(VelixFormLoss, LayersNeedTheirOptionAndNonNegativeValues) {
  ModelSetup s = pool();
  s.nx = 18;  // more columns than rows: the check must cover every cell
  ASSERT_EQ(initialise(s), 0);
  std::vector<real> u(s.cells(), real(0)), v(s.cells(), real(0));
  int err = 0;
  velixSetUVFormLossCoeff(u.data(), v.data(), &err);
  EXPECT_EQ(err, 3999);
  int one = 1;
  std::vector<real> three(3, real(1));
  velixAddVarFormLossCoeff(&one, &one, &one, &one, three.data(), three.data(), three.data(), &err);
  EXPECT_EQ(err, 3999);

  ASSERT_EQ(initialise_with(s, {{&Options::area_width_loss, 1}}), 0);
  LogCapture log;
  velixSetUVFormLossCoeff(u.data(), v.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(log.has("u and v form loss factors set - maximum value was 0"));
  u[s.at(6, 4)] = real(2.5);
  velixSetUVFormLossCoeff(u.data(), v.data(), &err);
  EXPECT_TRUE(log.has("u and v form loss factors set - maximum value was 2.5"));
  const auto& slab = vx::model().slabs[0];
  const std::size_t e = static_cast<std::size_t>(4 + 6 * vx::model().nyPadded);
  EXPECT_EQ(slab.uFormLoss[e], real(2.5));
  std::vector<real> bad = v;
  bad.back() = real(-0.001);
  velixSetUVFormLossCoeff(v.data(), bad.data(), &err);
  EXPECT_EQ(err, 3039);
  EXPECT_TRUE(log.has("ERROR 3039: Form loss factors must be >= 0"));
  EXPECT_EQ(slab.uFormLoss[e], real(2.5));  // the failed call changed nothing

  // Variable form-loss objects: column first, stored 0-based, no range test.
  int m = 4, n = 7, type = 13;
  std::vector<real> h{1, 2, 3}, ad{real(0.5), real(0.6), real(0.7)}, fl{real(0.1), real(0.2), real(0.3)};
  velixAddVarFormLossCoeff(&one, &m, &n, &type, h.data(), ad.data(), fl.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_EQ(slab.links.varFC_m, std::vector<std::int32_t>{3});
  EXPECT_EQ(slab.links.varFC_n, std::vector<std::int32_t>{6});
  EXPECT_EQ(slab.links.varFC_ad, ad);
  velixAddVarFormLossCoeff(&one, &m, &n, &type, h.data(), ad.data(), fl.data(), &err);
  EXPECT_EQ(err, 3999);
  EXPECT_TRUE(log.has("ERROR 3999: VarFC already specified"));
}

// A form loss on the faces across a channel slows the flow through them.
TEST(VelixFormLoss, LossesSlowTheFlow) {
  auto discharge = [](double loss) {
    ModelSetup s = pool();
    s.terrain([](int i, int) { return std::pair<double, double>{0.0, i < 7 ? 1.0 : 0.5}; });
    EXPECT_EQ(initialise_with(s, {{&Options::area_width_loss, 1}}), 0);
    std::vector<real> u(s.cells(), real(0)), v(s.cells(), real(0));
    for (int j = 0; j < s.ny; ++j) u[s.at(6, j)] = static_cast<real>(loss);
    int err = 0;
    velixSetUVFormLossCoeff(u.data(), v.data(), &err);
    EXPECT_EQ(finish(s), 0);
    EXPECT_EQ(run_to(1.0).err, 0);
    const Fields f = pull(s);
    double downstream = 0;
    for (int i = 7; i <= s.nx - 3; ++i)
      for (int j = 2; j <= s.ny - 3; ++j) downstream += static_cast<double>(f.hAve[s.at(i, j)]);
    return downstream;
  };
  EXPECT_LT(discharge(5.0), discharge(0.0));
}

// The whole-model codes and stream orders go once the pre-run has copied them into the
// slabs; an input or a pre-run after it finds them as they were, on one slab and on three
// (whose outer columns only the first and last slab hold), and a second pre-run runs on.
TEST(VelixStreamOrder, HostListsComeBackFromTheSlabsAfterThePreRun) {
  for (int slabs : {1, 3}) {
    SCOPED_TRACE(slabs);
    ModelSetup s = pool(slabs);
    ASSERT_EQ(initialise(s), 0);
    s.codes.assign(s.cells(), 0);
    std::vector<int> order(s.cells(), 0);
    for (std::size_t p = 0; p < s.cells(); ++p) {
      s.codes[p] = p % 11 == 3 ? 255 : 0;
      order[p] = static_cast<int>((p * 7919) % 65535);
    }
    ASSERT_EQ(load_state(s), 0);
    int err = 0;
    velixSetStreamOrder(order.data(), &err);
    ASSERT_EQ(err, 0);
    const std::vector<std::int32_t> codes = vx::model().cellCodes, orders = vx::model().hostStreamOrder;
    ASSERT_EQ(pre_run(s), 0);
    EXPECT_TRUE(vx::model().cellCodes.empty());
    EXPECT_TRUE(vx::model().hostStreamOrder.empty());
    // A stream order set again after the pre-run: the codes come back with it.
    velixSetStreamOrder(order.data(), &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(vx::model().cellCodes, codes);
    EXPECT_EQ(vx::model().hostStreamOrder, orders);
    ASSERT_EQ(pre_run(s), 0);
    EXPECT_EQ(run_to(0.2).err, 0);
    // An active layer after a run: the stream orders come back as set (the slabs' upper
    // halves hold the step's flood depths).
    velixSetActiveLayer(s.codes.data(), &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(vx::model().hostStreamOrder, orders);
    EXPECT_EQ(vx::model().cellCodes, codes);
  }
}

TEST(VelixStreamOrder, RangeIsChecked) {
  ModelSetup s = pool();
  ASSERT_EQ(initialise(s), 0);
  LogCapture log;
  std::vector<int> order(s.cells(), 0);
  int err = 0;
  for (int bad : {65535, -1}) {
    order[s.cells() - 1] = bad;
    velixSetStreamOrder(order.data(), &err);
    EXPECT_EQ(err, 3040);
  }
  EXPECT_TRUE(log.has("ERROR 3040: streamOrder must be in range 0..65534"));
  EXPECT_FALSE(log.has("Setting stream order ..."));
  order[s.cells() - 1] = 65534;
  velixSetStreamOrder(order.data(), &err);
  EXPECT_EQ(err, 0);
  EXPECT_TRUE(log.has("Setting stream order ..."));
  EXPECT_EQ(vx::model().hostStreamOrder.back(), 65534);
}

// ---------------------------------------------------------------- all links together

// Every kind of link at once, with points on slab edges: the results do not
// depend on how many slabs the grid is split into.
TEST(VelixLinks, ResultsDoNotDependOnTheSlabs) {
  std::vector<std::vector<real>> runs;
  for (int slabs : {1, 3}) {
    ModelSetup s = pool(slabs);
    s.terrain([](int i, int j) { return std::pair<double, double>{0.01 * i, 1.0 - 0.01 * i + 0.002 * j}; });
    ASSERT_EQ(initialise_with(s, {{&Options::one_d_nodes, 1}}), 0);
    real d[2] = {real(0), real(0.5)}, q[2] = {real(0), real(0.05)}, w = real(0.5);
    int np = 2, err = 0;
    velixAddPitDischargeCurve(&np, d, q, &w, &err);
    // Columns 5 and 6 (0-based) meet at the edge of the first two slabs.
    std::vector<int> si{row_of(3), row_of(6)}, sj{col_of(5), col_of(6)}, snode{1, 2};
    int n = 2;
    velixAddSx(&n, si.data(), sj.data(), snode.data(), &err);
    int hn = 1, hi = row_of(5), hj = col_of(9), hnode = 1, htype = 1;
    real fx = real(0.3), fy = real(0.3);
    velixAddHx(&hn, &hi, &hj, &hnode, &htype, &fx, &fy, &err);
    std::vector<int> pi{row_of(4)}, pj{col_of(6)}, pc{1}, ri{row_of(4)}, rj{col_of(12)};
    int one = 1;
    velixAddPipeNetworksType0(&one, pi.data(), pj.data(), pc.data(), ri.data(), rj.data(), &err);
    std::vector<int> net{1, 1, 1}, pit{1, 2, 3}, ti{row_of(2), row_of(7), row_of(7)},
        tj{col_of(5), col_of(10), col_of(13)}, tc{1, -1, -2};
    std::vector<real> mult(3, real(1)), fac{real(1), real(0.02), real(0.02)}, lvl(3, real(0)),
        grade(3, real(0.5));
    int three = 3;
    velixAddPipeNetworksType1(&three, net.data(), pit.data(), ti.data(), tj.data(), tc.data(), mult.data(),
                              fac.data(), lvl.data(), grade.data(), &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(finish(s), 0);
    std::vector<real> flows{real(0.4), real(-0.2)};
    real level = real(0.95), hxIn = 0, out = 0;
    std::vector<real> depth(2), faces(8);
    for (double t : {0.5, 1.0, 1.5}) {
      velixPushSxSources(flows.data(), nullptr);
      velixPushHxLevels(&level);
      ASSERT_EQ(run_to(t).err, 0);
      velixPullSxDepths(depth.data(), faces.data(), nullptr);
      velixPullHxSources(&hxIn);
      velixPullPipeNetworkType1Outflows(&out);
    }
    std::vector<real> all = pull(s).hAve;
    all.insert(all.end(), depth.begin(), depth.end());
    all.insert(all.end(), faces.begin(), faces.end());
    all.push_back(hxIn);
    all.push_back(out);
    EXPECT_GT(out, real(0));
    runs.push_back(all);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

// ---------------------------------------------------------------- network flow data

namespace {

// A level pool of 1 over a bed that steps by 0.1 along x, sampled 10 times.
double stepped_bed(int i) { return 0.1 * (i % 5); }

ModelSetup two_network_pool() {
  ModelSetup s = pool();
  s.terrain([](int i, int) { return std::pair<double, double>{stepped_bed(i), 1.0 - stepped_bed(i)}; });
  s.plotTimes = 10;
  s.plotStart = 0.1;
  s.plotInterval = 0.1;
  return s;
}

// Type-1 points in the model builder's cells (i, j), all inlets on one curve that
// gives exactly 0.03: its last depth lies below every pit's head, so there is no
// interpolation rounding and a wet inlet's flow never changes.
struct Points {
  std::vector<int> net, pit, i, j, curve;
  std::vector<real> mult, factor;
};

int add_networks(const Points& p) {
  real d[2] = {real(0), real(0.001)}, q[2] = {real(0.03), real(0.03)}, w = 0;
  int np = 2, err = 0, n = static_cast<int>(p.net.size());
  velixAddPitDischargeCurve(&np, d, q, &w, &err);
  std::vector<int> rows, cols;
  for (std::size_t k = 0; k < p.net.size(); ++k) {
    rows.push_back(row_of(p.j[k]));
    cols.push_back(col_of(p.i[k]));
  }
  std::vector<int> net = p.net, pit = p.pit, curve = p.curve;
  std::vector<real> mult = p.mult, factor = p.factor, zeros(p.net.size(), real(0));
  velixAddPipeNetworksType1(&n, net.data(), pit.data(), rows.data(), cols.data(), curve.data(), mult.data(),
                            factor.data(), zeros.data(), zeros.data(), &err);
  return err;
}

// Network 5: an outlet (pit 30, capacity 1), an inlet (pit 10) and a two-point
// outlet (pit 20, capacity 2, beds 0.2 and 0.3); network 9: an inlet drawing
// twice the curve's 0.03 and a roomy outlet. Points of the two come interleaved.
int add_two_networks() {
  return add_networks({{5, 5, 9, 5, 5, 9},
                       {30, 10, 1, 20, 20, 2},
                       {3, 6, 10, 12, 13, 4},
                       {3, 4, 5, 3, 6, 7},
                       {-1, 1, 1, -1, -1, -1},
                       {1, 1, 2, 1, 1, 1},
                       {1, 1, 1, 2, 5, 10}});
}

// Rows and columns of the flow data, (-1, -1) when nothing is written.
std::pair<int, int> flow_data_size() {
  int rows = -1, columns = -1;
  velixGetPipeNetwork1FlowDataSize(&rows, &columns);
  return {rows, columns};
}

struct FlowData {
  std::vector<int> network, pit;
  std::vector<double> minFlow, minTime, maxFlow, maxTime, levels, flows;
  // Room for rows x columns plus one spare element that must stay untouched.
  FlowData(int rows, int columns, double fill = -999.0)
      : network(static_cast<std::size_t>(rows) + 1, -999), pit(network),
        minFlow(network.size(), fill), minTime(minFlow), maxFlow(minFlow), maxTime(minFlow),
        levels(static_cast<std::size_t>(rows * columns) + 1, fill), flows(levels) {}
  void pull() {
    velixGetPipeNetwork1FlowData(network.data(), pit.data(), minFlow.data(), minTime.data(), maxFlow.data(),
                                 maxTime.data(), levels.data(), flows.data());
  }
};

}  // namespace

// Rows follow the networks in the order they were made and each network's pits
// in its own order (inlets first); the second network's series start at row 3.
TEST(VelixPipeNetworkFlowData, RowsSummariesAndSeries) {
  ModelSetup s = two_network_pool();
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(load_state(s), 0);  // the networks take the beds as they are added
  ASSERT_EQ(add_two_networks(), 0);
  ASSERT_EQ(pre_run(s), 0);
  const std::vector<int> networks{5, 5, 5, 9, 9, -999}, pits{10, 30, 20, 1, 2, -999};

  // Before any step: the rows and the summaries' starting values, no samples.
  EXPECT_EQ(flow_data_size(), std::make_pair(5, 0));
  FlowData before(5, 0);
  before.pull();
  EXPECT_EQ(before.network, networks);
  EXPECT_EQ(before.pit, pits);
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_EQ(before.minFlow[r], 1e37);
    EXPECT_EQ(before.minTime[r], 0.0);
    EXPECT_EQ(before.maxFlow[r], -1e37);
    EXPECT_EQ(before.maxTime[r], 0.0);
  }
  EXPECT_EQ(before.levels[0], -999.0);
  EXPECT_EQ(before.flows[0], -999.0);

  ASSERT_EQ(run_to(1.0).err, 0);
  ASSERT_EQ(flow_data_size(), std::make_pair(5, 10));
  FlowData after(5, 10);
  after.pull();
  EXPECT_EQ(after.network, networks);
  EXPECT_EQ(after.pit, pits);
  // Each pit's flow never changes: the extremes are that flow, kept from the first step.
  const double c = static_cast<double>(real(0.03));
  const std::vector<double> flow{-c, c / 3.0, 2.0 * c / 3.0, -2.0 * c, 2.0 * c};
  for (std::size_t r = 0; r < 5; ++r) {
    EXPECT_NEAR(after.minFlow[r], flow[r], 1e-12) << "row " << r;
    EXPECT_NEAR(after.maxFlow[r], flow[r], 1e-12) << "row " << r;
    EXPECT_EQ(after.minTime[r], 0.0);
    EXPECT_EQ(after.maxTime[r], 0.0);
    for (std::size_t k = 0; k < 10; ++k) {
      EXPECT_NEAR(after.flows[r * 10 + k], flow[r], 1e-12) << "row " << r << " sample " << k;
      // Depth plus the pit's mean bed: the pool's level, whatever the bed.
      EXPECT_NEAR(after.levels[r * 10 + k], 1.0, 0.02) << "row " << r << " sample " << k;
    }
  }
  EXPECT_NEAR(after.flows[30], -2.0 * c, 1e-12);
  EXPECT_EQ(after.levels[50], -999.0);
  EXPECT_EQ(after.flows[50], -999.0);
  EXPECT_EQ(after.network[5], -999);
  EXPECT_EQ(after.maxTime[5], -999.0);
}

// An inlet in a dry hole of the bed starts drawing once the pool has filled it:
// its most negative flow, and its outlet's largest, date from then, while the
// other two extremes are the first step's zero flows.
TEST(VelixPipeNetworkFlowData, ExtremesKeepTheirTimes) {
  ModelSetup s = pool();
  s.terrain([](int i, int j) {
    const bool hole = i == 6 && j == 4;
    return std::pair<double, double>{hole ? 0.5 : 0.0, hole ? 0.001 : 1.0};  // dry: half the wet depth
  });
  s.plotTimes = 2;
  s.plotStart = 0.5;
  s.plotInterval = 0.5;
  ASSERT_EQ(build(s), 0);
  ASSERT_EQ(add_networks({{1, 1}, {1, 2}, {6, 11}, {4, 5}, {1, -1}, {1, 1}, {1, 1}}), 0);
  ASSERT_EQ(run_to(1.0).err, 0);
  ASSERT_EQ(flow_data_size(), std::make_pair(2, 2));
  FlowData data(2, 2);
  data.pull();
  const double c = static_cast<double>(real(0.03));
  const double wetAt = data.minTime[0];
  EXPECT_GT(wetAt, 0.0);
  EXPECT_LT(wetAt, 0.5);
  const std::vector<double> minFlow{-c, 0.0, -999.0}, minTime{wetAt, 0.0, -999.0},
      maxFlow{0.0, c, -999.0}, maxTime{0.0, wetAt, -999.0};
  EXPECT_EQ(data.minFlow, minFlow);
  EXPECT_EQ(data.minTime, minTime);
  EXPECT_EQ(data.maxFlow, maxFlow);
  EXPECT_EQ(data.maxTime, maxTime);
  EXPECT_EQ(data.flows, (std::vector<double>{-c, -c, c, c, -999.0}));
}

TEST(VelixPipeNetworkFlowData, NothingWithoutNetworks) {
  ModelSetup s = two_network_pool();
  ASSERT_EQ(build(s), 0);
  ASSERT_EQ(run_to(0.2).err, 0);
  EXPECT_EQ(flow_data_size(), std::make_pair(0, 0));
  FlowData data(1, 1);
  data.pull();
  EXPECT_EQ(data.network, std::vector<int>(2, -999));
  EXPECT_EQ(data.minFlow, std::vector<double>(2, -999.0));
  EXPECT_EQ(data.levels, std::vector<double>(2, -999.0));

  // Finalising frees the networks.
  ASSERT_EQ(initialise(s), 0);
  ASSERT_EQ(add_two_networks(), 0);
  velixFinalise();
  EXPECT_EQ(flow_data_size(), std::make_pair(0, 0));
}
