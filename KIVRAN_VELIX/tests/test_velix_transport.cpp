// Transport of the tracer and of turbulent kinetic energy through the grid solver:
// uniform concentrations stay uniform, closed basins keep their tracer, inflows
// bring concentration times volume, and slab counts do not change any bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <cmath>
#include <numeric>
#include <utility>
#include <vector>

#include "kivran_testing.h"
#include "velix_model.h"
#include "velix_state.h"

using namespace velix_test;

namespace {

constexpr double kEps = sizeof(real) == 8 ? 1e-12 : 1e-5;  // relative round-off of the build's reals

class Finalised : public ::testing::Test {
 protected:
  void TearDown() override { velixFinalise(); }
};

using Member = kivran::velix::RealField kivran::velix::Slab::*;

// The slabs' own rows of one field, in model order: the same vector for any slab count.
std::vector<real> gather(Member f) {
  std::vector<real> out;
  for (const auto& sl : kivran::velix::model().slabs) {
    const auto& x = sl.*f;
    for (int i = 2; i <= sl.nxExternal - 3; ++i)
      for (int j = 0; j < sl.k.ny; ++j) out.push_back(x[static_cast<std::size_t>(j + i * sl.k.nyPadded)]);
  }
  return out;
}

// Sum over the ordinary cells of a density times the cell area, in double.
double total(Member f) {
  double sum = 0;
  for (const auto& sl : kivran::velix::model().slabs) {
    const auto& x = sl.*f;
    if (x.empty()) continue;
    for (int i = 2; i <= sl.nxExternal - 3; ++i)
      for (int j = 2; j <= sl.k.ny - 3; ++j) {
        const std::size_t e = static_cast<std::size_t>(j + i * sl.k.nyPadded);
        if ((sl.a[e] & 0xFF) == 0) sum += static_cast<double>(x[e]) * static_cast<double>(sl.k.dx * sl.k.dy);
      }
  }
  return sum;
}

// A closed 12 x 12 basin (dx 10 m) whose water surface is tilted, so that it sloshes;
// tilt 0 is a lake at rest.
ModelSetup basin(double tilt, int scheme = 1, int slabs = 1) {
  ModelSetup s;
  s.dx = 10.0;
  s.timestep = 0.5;
  s.scheme = scheme;
  s.slabs = slabs;
  s.terrain([&](int i, int) { return std::pair<double, double>{0.0, 1.0 + tilt * (i - 5.5) / 5.5}; });
  return s;
}

// Tracer on with dispersion, or viscosity formulation 2 (k transport) as well.
void transport_options(ModelSetup& s, bool withK) {
  s.options = [withK](Options& o) {
    o.tracer = 1;
    o.ad_kl = real(2);
    o.ad_kt = real(0.5);
    o.ad_dw = real(0.05);
    if (withK) {
      o.viscosity_formulation = 2;
      o.viscosity_1 = real(0.5);
    }
  };
}

// Concentration c inside rows/columns [lo, hi], else outside.
std::vector<real> patch(const ModelSetup& s, int lo, int hi, double c, double outside = 0.0) {
  std::vector<real> x(s.cells(), static_cast<real>(outside));
  for (int i = lo; i <= hi; ++i)
    for (int j = lo; j <= hi; ++j) x[s.at(i, j)] = static_cast<real>(c);
  return x;
}

// State, tracer (and k) and pre-run of an initialised model.
int finish_with(ModelSetup& s, const std::vector<real>& b, const std::vector<real>* k = nullptr) {
  if (int err = load_state(s)) return err;
  int err = 0;
  velixSetb(const_cast<real*>(b.data()), &err);
  if (err) return err;
  if (k) {
    std::vector<real> l(s.cells(), real(1));
    velixSetkl(const_cast<real*>(k->data()), l.data(), &err);
    if (err) return err;
  }
  return pre_run(s);
}

int build_with(ModelSetup& s, const std::vector<real>& b, const std::vector<real>* k = nullptr) {
  if (int err = initialise(s)) return err;
  return finish_with(s, b, k);
}

}  // namespace

// ---------------------------------------------------------------------------
// A uniform concentration stays uniform, at rest and while the water sloshes, in
// every temporal scheme.

struct UniformCase {
  const char* name;
  double tilt;
  int scheme;
};

class UniformTracer : public Finalised, public ::testing::WithParamInterface<UniformCase> {};

TEST_P(UniformTracer, StaysUniform) {
  const UniformCase& p = GetParam();
  ModelSetup s = basin(p.tilt, p.scheme);
  transport_options(s, false);
  ASSERT_EQ(build_with(s, std::vector<real>(s.cells(), real(2))), 0);
  ASSERT_EQ(run_until(20.0).err, 0);
  const auto& sl = kivran::velix::model().slabs[0];
  double speed = 0;
  for (int i = 2; i <= sl.nxExternal - 3; ++i)
    for (int j = 2; j <= sl.k.ny - 3; ++j) {
      const std::size_t e = static_cast<std::size_t>(j + i * sl.k.nyPadded);
      if ((sl.a[e] & 0xFF) != 0) continue;
      EXPECT_NEAR(sl.Cb[e], 2.0, 20 * kEps) << "cell " << i << "," << j;
      speed = std::max(speed, static_cast<double>(std::fabs(sl.u[e])));
    }
  if (p.tilt > 0) {
    EXPECT_GT(speed, 0.01) << "the water must move";
  }
  EXPECT_NEAR(total(&kivran::velix::Slab::b), 2.0 * total(&kivran::velix::Slab::h), 1e3 * kEps);
}

INSTANTIATE_TEST_SUITE_P(Schemes, UniformTracer,
                         ::testing::Values(UniformCase{"LakeAtRest", 0.0, 1}, UniformCase{"SloshFirstOrder", 0.1, 1},
                                           UniformCase{"SloshHeun", 0.1, 2}, UniformCase{"SloshFourthOrder", 0.1, 4}),
                         [](const auto& info) { return info.param.name; });

// ---------------------------------------------------------------------------
// A tracer patch in a closed basin spreads and moves but keeps its mass, and no
// density turns negative (the dispersion bound keeps cells from being over-drained).

class PatchMass : public Finalised, public ::testing::WithParamInterface<int> {};

TEST_P(PatchMass, IsConservedWhileItSpreads) {
  ModelSetup s = basin(0.1, GetParam());
  s.order = 2;
  transport_options(s, false);
  ASSERT_EQ(build_with(s, patch(s, 4, 6, 5.0)), 0);
  const double before = total(&kivran::velix::Slab::b);
  EXPECT_NEAR(before, 5.0 * 9 * 100.0, 5.0 * 9 * 100.0 * 0.05) << "about 1 m deep";
  ASSERT_EQ(run_until(30.0).err, 0);
  const double after = total(&kivran::velix::Slab::b);
  EXPECT_NEAR(after, before, before * 50 * kEps);
  const std::vector<real> Cb = gather(&kivran::velix::Slab::Cb);
  const std::vector<real> b = gather(&kivran::velix::Slab::b);
  EXPECT_GE(*std::min_element(b.begin(), b.end()), real(0));
  EXPECT_LT(*std::max_element(Cb.begin(), Cb.end()), real(4.9)) << "the patch must spread";
  // A cell two cells away from the patch has received tracer.
  EXPECT_GT(Cb[s.at(8, 5) - 2 * static_cast<std::size_t>(s.ny)], real(0.0001));
}

INSTANTIATE_TEST_SUITE_P(Schemes, PatchMass, ::testing::Values(1, 2, 4));

// A dispersion strong enough to empty a cell many times over in one step is held to
// a quarter of the cell's tracer per face: the cell empties but no density turns
// negative, and the mass stays. (Still water has no face flow and so no dispersion.)
TEST_F(Finalised, DispersionTakesAtMostAQuarterPerFace) {
  ModelSetup s = basin(0.1);
  s.timestep = 1.0;
  s.options = [](Options& o) {
    o.tracer = 1;
    o.ad_dw = real(1e6);
  };
  ASSERT_EQ(build_with(s, patch(s, 6, 6, 4.0)), 0);
  const double before = total(&kivran::velix::Slab::b);
  ASSERT_EQ(run_to(1.0).err, 0);
  const auto& sl = kivran::velix::model().slabs[0];
  const std::size_t e = static_cast<std::size_t>(6 + 6 * sl.k.nyPadded);
  EXPECT_EQ(sl.b[e], real(4) * sl.h[e]) << "no face flows in the first step";
  ASSERT_EQ(run_until(4.0).err, 0);
  const std::vector<real> b = gather(&kivran::velix::Slab::b);
  EXPECT_GE(*std::min_element(b.begin(), b.end()), real(0));
  EXPECT_LT(sl.b[e], real(2)) << "the strong dispersion must empty the cell";
  EXPECT_NEAR(total(&kivran::velix::Slab::b), before, before * 50 * kEps);
}

// The tracer's dispersion coefficient bounds the step as the viscosity does: in a lake at
// rest 1 m deep on cells of 10 m the diffusion number of steps of 0.5 s is, by hand,
// AD_Dw dt / dx^2 = 20 x 0.5 / 100 = 0.1 with the tracer (no flow: the dispersion is AD_Dw
// alone), and the viscosity's next to nothing without it.
TEST_F(Finalised, TracerDispersionSetsTheDiffusionNumber) {
  for (const bool tracer : {false, true}) {
    ModelSetup s = basin(0.0);
    s.timestep = 0.5;
    s.options = [tracer](Options& o) {
      if (!tracer) return;
      o.tracer = 1;
      o.ad_dw = real(20);
    };
    ASSERT_EQ(tracer ? build_with(s, patch(s, 4, 6, 5.0)) : build(s), 0);
    ASSERT_EQ(run_to(1.0).err, 0);
    const double Nd = kivran::velix::model().run.maxNd;
    if (tracer)
      EXPECT_NEAR(Nd, 0.1, 2.0 / 65536) << "the dispersion's number";
    else
      EXPECT_LT(Nd, 0.001) << "the viscosity's number";
    velixFinalise();
  }
}

// A NaN in the tracer, or in k, of one wet cell stops the run as unstable (3043), as one
// in the depths or velocities does, rather than spreading through the densities unseen.
TEST_F(Finalised, ANanInATransportedDensityStopsTheRun) {
  for (const bool inK : {false, true}) {
    ModelSetup s = basin(0.1);
    transport_options(s, inK);
    std::vector<real> b = patch(s, 4, 6, 5.0), k(s.cells(), real(0.001));
    (inK ? k : b)[s.at(5, 5)] = std::numeric_limits<real>::quiet_NaN();
    ASSERT_EQ(build_with(s, b, inK ? &k : nullptr), 0);
    EXPECT_EQ(run_until(5.0).err, 3043) << (inK ? "k" : "tracer");
    velixFinalise();
  }
}

// ---------------------------------------------------------------------------
// Rain carrying a tracer adds its concentration times the volume it adds.

TEST_F(Finalised, RainTracerAddsConcentrationTimesVolume) {
  ModelSetup s = basin(0.0);
  s.timestep = 1.0;
  transport_options(s, false);
  auto extra = s.options;
  s.options = [extra](Options& o) {
    extra(o);
    o.hydrograph_indexing = 1;
  };
  ASSERT_EQ(initialise(s), 0);
  int err = 0, type = 11, interpolation = 2, n = 2, trigger = 0, direction = 0;
  real value = 0;
  std::vector<real> t{0, real(1e6)}, q{real(0.002), real(0.002)}, c{real(3), real(3)};
  velixAddHydrograph(&type, &interpolation, &n, t.data(), q.data(), &trigger, &direction, &value, &err);
  ASSERT_EQ(err, 0);
  velixAddTracergraph(&type, &interpolation, &n, t.data(), c.data(), &trigger, &direction, &value, &err);
  ASSERT_EQ(err, 0);
  std::vector<int> numbers(s.cells(), 1);
  velixAddHydrographMap(numbers.data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(load_state(s), 0);
  velixSetb(std::vector<real>(s.cells(), real(0)).data(), &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(pre_run(s), 0);
  const double v0 = total(&kivran::velix::Slab::h);
  ASSERT_EQ(run_until(20.0).err, 0);
  const double added = total(&kivran::velix::Slab::h) - v0;
  ASSERT_GT(added, 1.0) << "the rain must add water";
  EXPECT_NEAR(total(&kivran::velix::Slab::b), 3.0 * added, 3.0 * added * 1e-4);
  const auto& sl = kivran::velix::model().slabs[0];
  const std::size_t e = static_cast<std::size_t>(5 + 5 * sl.k.nyPadded);
  EXPECT_NEAR(sl.Cb[e], 3.0 * added / (added + v0), 1e-3);
}

// ---------------------------------------------------------------------------
// One slab and three give the same bits, with the tracer on and with k transport;
// k stays non-negative.

class TransportSlabs : public Finalised, public ::testing::WithParamInterface<bool> {};

TEST_P(TransportSlabs, OneAndThreeAreBitIdentical) {
  const bool withK = GetParam();
  struct Result {
    std::vector<real> h, u, v, b, kt;
  };
  auto run = [&](int slabs, Result& r) {
    ModelSetup s = basin(0.1, 4, slabs);
    s.nx = 18;  // three slabs of at least four rows
    s.terrain([](int i, int) { return std::pair<double, double>{0.0, 1.0 + 0.1 * (i - 8.5) / 8.5}; });
    s.order = 2;
    transport_options(s, withK);
    const std::vector<real> k = patch(s, 3, 7, 0.02, 0.001);
    ASSERT_EQ(build_with(s, patch(s, 4, 6, 5.0), withK ? &k : nullptr), 0);
    const double k0 = total(&kivran::velix::Slab::kt);
    for (double t : {5.0, 10.0, 15.0}) {
      ASSERT_EQ(run_until(t).err, 0);
      if (withK) {
        const std::vector<real> kt = gather(&kivran::velix::Slab::kt);
        EXPECT_GE(*std::min_element(kt.begin(), kt.end()), real(0)) << "t = " << t;
      }
    }
    if (withK) {
      EXPECT_NE(total(&kivran::velix::Slab::kt), k0) << "k must be produced, spread or decay";
    }
    r.h = gather(&kivran::velix::Slab::h);
    r.u = gather(&kivran::velix::Slab::u);
    r.v = gather(&kivran::velix::Slab::v);
    r.b = gather(&kivran::velix::Slab::b);
    if (withK) r.kt = gather(&kivran::velix::Slab::kt);
  };
  Result one, three;
  run(1, one);
  run(3, three);
  EXPECT_EQ(one.h, three.h);
  EXPECT_EQ(one.u, three.u);
  EXPECT_EQ(one.v, three.v);
  EXPECT_EQ(one.b, three.b);
  EXPECT_EQ(one.kt, three.kt);
  if (withK) {
    const double k = std::accumulate(one.kt.begin(), one.kt.end(), 0.0,
                                     [](double a, real x) { return a + static_cast<double>(x); });
    EXPECT_GT(k, 0.0);
  }
}

INSTANTIATE_TEST_SUITE_P(TracerAndK, TransportSlabs, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "WithK" : "TracerOnly"; });

// The Prandtl viscosity takes the concentration of k: sqrt(Ck) * nutM * Lm, with the
// mixing length limited by the depth (1 m) far from the walls.
TEST_F(Finalised, PrandtlViscosityReadsTheConcentrationOfK) {
  ModelSetup s = basin(0.0);
  transport_options(s, true);
  const std::vector<real> k(s.cells(), real(4));
  ASSERT_EQ(build_with(s, std::vector<real>(s.cells(), real(0)), &k), 0);
  std::vector<real> nut(s.cells(), real(-1));
  velixPullnut(nut.data());
  EXPECT_NEAR(nut[s.at(6, 6)], 2.0 * 0.5 * 1.0, 1e-5);
}

// ---------------------------------------------------------------------------
// The concentration pulls: velixPullb hands out the concentration (not the areal density)
// with the tracer on; velixPullkl writes only under viscosity formulation 2.

TEST_F(Finalised, ConcentrationPulls) {
  ModelSetup s = basin(0.0);
  transport_options(s, true);
  ASSERT_EQ(build_with(s, patch(s, 4, 6, 5.0)), 0);
  ASSERT_EQ(run_until(5.0).err, 0);
  const std::size_t n = static_cast<std::size_t>(s.nx) * static_cast<std::size_t>(s.ny);
  std::vector<real> b(n, real(-7)), k(n, real(-7)), l(n, real(-7));
  velixPullb(b.data());
  velixPullkl(k.data(), l.data());
  const std::size_t e = s.at(5, 5);
  EXPECT_NEAR(b[e], 5.0, 1e-3) << "inside the patch, 1 m deep: the concentration, not b = h c";
  for (int i = 2; i <= s.nx - 3; ++i)
    for (int j = 2; j <= s.ny - 3; ++j) EXPECT_GE(k[s.at(i, j)], real(0)) << i << "," << j;
  EXPECT_NE(l[e], real(-7));

  velixFinalise();
  ModelSetup plain = basin(0.0);
  ASSERT_EQ(build(plain), 0);
  std::fill(b.begin(), b.end(), real(-7));
  std::fill(k.begin(), k.end(), real(-7));
  velixPullb(b.data());
  velixPullkl(k.data(), l.data());
  EXPECT_EQ(std::count(b.begin(), b.end(), real(-7)), static_cast<long>(n)) << "no tracer: nothing written";
  EXPECT_EQ(std::count(k.begin(), k.end(), real(-7)), static_cast<long>(n)) << "formulation 0: nothing written";
}

// ---------------------------------------------------------------------------
// Link and boundary water carries tracer: an SX inflow brings its own
// concentration, an SX outflow takes the cell's (whatever concentration is
// pushed with it), and a level boundary brings the concentration of its tracer
// graph.

struct SxCase {
  const char* name;
  double initial;  // concentration of the basin's water
  real flow, pushed;
  double carried;  // concentration of the water the link adds or takes
};

class SxTracer : public Finalised, public ::testing::WithParamInterface<SxCase> {};

TEST_P(SxTracer, CarriesConcentrationTimesVolume) {
  const SxCase& p = GetParam();
  ModelSetup s = basin(0.0);
  s.options = [](Options& o) { o.tracer = 1; };
  ASSERT_EQ(initialise(s), 0);
  int n = 1, err = 0, row = 6, col = 6, node = 0;  // 1-based: the model's cell (5, 5)
  velixAddSx(&n, &row, &col, &node, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(finish_with(s, std::vector<real>(s.cells(), static_cast<real>(p.initial))), 0);
  real flow = p.flow, c = p.pushed;
  velixPushSxSources(&flow, &c);
  const double v0 = total(&kivran::velix::Slab::h), b0 = total(&kivran::velix::Slab::b);
  ASSERT_EQ(run_until(20.0).err, 0);
  const double moved = total(&kivran::velix::Slab::h) - v0;
  ASSERT_GT(std::fabs(moved), 1.0) << "the link must move water";
  const double gained = total(&kivran::velix::Slab::b) - b0;
  EXPECT_NEAR(gained, p.carried * moved, 1e-4 * std::fabs(p.carried * moved) + 1e3 * kEps);
}

INSTANTIATE_TEST_SUITE_P(Directions, SxTracer,
                         ::testing::Values(SxCase{"InflowIntoCleanBasin", 0.0, real(0.5), real(3), 3.0},
                                           SxCase{"OutflowTakesTheCellsConcentration", 2.0, real(-0.5),
                                                  real(99), 2.0}),
                         [](const auto& info) { return info.param.name; });

// Two points in one cell, one pouring in and one drawing out: each follows its own
// rule in the step, whichever of the two is larger. One forward step from a uniform
// concentration of 2: the tracer gained is inflow x its concentration plus outflow x 2.
TEST_F(Finalised, SxPointsSharingACellKeepTheirOwnTracerRule) {
  struct Pair {
    real inflow, outflow;
  };
  for (const Pair& p : {Pair{real(1.0), real(-0.5)}, Pair{real(0.5), real(-1.0)}}) {
    ModelSetup s = basin(0.0);
    s.options = [](Options& o) { o.tracer = 1; };
    ASSERT_EQ(initialise(s), 0);
    std::vector<int> rows{6, 6}, cols{7, 7}, nodes{0, 0};
    int n = 2, err = 0;
    velixAddSx(&n, rows.data(), cols.data(), nodes.data(), &err);
    ASSERT_EQ(err, 0);
    ASSERT_EQ(finish_with(s, std::vector<real>(s.cells(), real(2))), 0);
    std::vector<real> flow{p.inflow, p.outflow}, c{real(10), real(99)};
    velixPushSxSources(flow.data(), c.data());
    const double b0 = total(&kivran::velix::Slab::b);
    ASSERT_EQ(run_to(0.5).err, 0);  // one step of 0.5 s
    const double gained = total(&kivran::velix::Slab::b) - b0;
    const double expected = (10.0 * p.inflow + 2.0 * p.outflow) * 0.5;
    EXPECT_NEAR(gained, expected, 1e-4 * std::fabs(expected) + 1e3 * kEps) << "inflow " << p.inflow;
  }
}

// The run table shows the tracer mass of the ordinary cells beside their volume:
// 64 cells of 100 m2 under 1 m of water at concentration 2.5 hold 16000.
TEST_F(Finalised, RunTableShowsTheTracerMass) {
  ModelSetup s = basin(0.0);
  s.displayInterval = 1;
  s.logFile = (kivran::testing::scratch_dir() / "tracer.velix.klf").string();
  s.options = [](Options& o) { o.tracer = 1; };
  ASSERT_EQ(build_with(s, std::vector<real>(s.cells(), real(2.5))), 0);
  ASSERT_EQ(run_to(1.0).err, 0);
  std::vector<std::vector<std::string>> rows;
  bool header = false;
  for (const std::string& line : kivran::testing::read_lines(s.logFile)) {
    if (line.rfind("     iStep        time", 0) == 0) header = line.find("      tracer") != std::string::npos;
    if (line.find('%') == std::string::npos || line.find("iStep") != std::string::npos) continue;
    std::istringstream words(line);
    rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
  }
  EXPECT_TRUE(header);
  ASSERT_EQ(rows.size(), 2u);
  for (const auto& row : rows) {
    ASSERT_EQ(row.size(), 10u);
    EXPECT_EQ(row[7], "16000") << "tracer column";
  }
}

TEST_F(Finalised, LevelBoundaryBringsItsTracerConcentration) {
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
  s.options = [](Options& o) { o.tracer = 1; };
  ASSERT_EQ(initialise(s), 0);
  int err = 0, kind = 1, interpolation = 2, n = 2, trigger = 0, direction = 0;
  real value = 0;
  std::vector<real> x{0, 100}, level{real(1.0), real(1.2)}, c{real(4), real(4)};
  velixAddBoundaryLevelgraph(&kind, &interpolation, &n, x.data(), level.data(), &trigger, &direction, &value,
                             &err);
  ASSERT_EQ(err, 0);
  velixAddBoundaryTracergraph(&kind, &interpolation, &n, x.data(), c.data(), &trigger, &direction, &value, &err);
  ASSERT_EQ(err, 0);
  ASSERT_EQ(finish_with(s, std::vector<real>(s.cells(), real(0))), 0);
  const double v0 = total(&kivran::velix::Slab::h);
  ASSERT_EQ(total(&kivran::velix::Slab::b), 0.0);
  ASSERT_EQ(run_until(300.0).err, 0);
  const double added = total(&kivran::velix::Slab::h) - v0;
  ASSERT_GT(added, 100.0) << "the rising boundary must fill the basin";
  // Water that sloshes back out leaves at the basin's lower concentration, so
  // the basin holds at least 4 times the net inflow; no cell exceeds 4.
  EXPECT_GE(total(&kivran::velix::Slab::b), 4.0 * added * (1 - 1e-4));
  const std::vector<real> Cb = gather(&kivran::velix::Slab::Cb);
  EXPECT_LE(*std::max_element(Cb.begin(), Cb.end()), real(4) * (1 + 100 * kEps));
  const auto& sl = kivran::velix::model().slabs[0];
  const std::size_t edge = static_cast<std::size_t>(7 + 2 * sl.k.nyPadded);
  EXPECT_EQ(sl.Cb[edge], real(4));
  EXPECT_EQ(sl.b[edge], sl.h[edge] * real(4));
  const std::size_t far = static_cast<std::size_t>(7 + 10 * sl.k.nyPadded);
  EXPECT_GT(sl.Cb[far], real(0.01)) << "the tracer must reach the far side";
}
