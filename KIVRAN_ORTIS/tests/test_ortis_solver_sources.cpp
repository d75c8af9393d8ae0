// Quadtree runs with the outside world in them, through the library's C interface: a channel
// fed by an inflow hydrograph and let out through a stage-discharge or slope boundary
// reaches Manning's normal depth on every level; rain, infiltration, material losses and a
// level boundary move a basin's volume by the totals the run statistics report; soil water
// runs down the bed from cell to cell.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>

#include "run_fixture.h"

using namespace ortis_test;

namespace {

// The input calls run inside the model build, which keeps what they print.
int32_t add_graph(bool boundary, int32_t type, std::vector<double> t, std::vector<double> v) {
  int32_t interpolation = 2, n = static_cast<int32_t>(t.size()), trigger = 0, direction = 0, err = -1;
  double value = 0;
  if (boundary)
    ortisSolver_addBoundaryGraph(&type, &interpolation, &n, t.data(), v.data(), &trigger, &direction, &value, &err);
  else
    ortisSolver_addHydroGraph(&type, &interpolation, &n, t.data(), v.data(), &trigger, &direction, &value, &err);
  return err;
}

// A hydrograph of a constant value over the cells (0-based) that pass, each with share 1.
int32_t constant_hydrograph(int32_t type, double value, const Mesh& g,
                            const std::function<bool(double x, double y)>& in) {
  EXPECT_EQ(add_graph(false, type, {0, 1e7}, {value, value}), 0);
  std::vector<int32_t> cells;
  for (int c = 0; c < g.nc; ++c)
    if (in(g.cx[static_cast<std::size_t>(c)], g.cy[static_cast<std::size_t>(c)])) cells.push_back(c + 1);
  std::vector<double> shares(cells.size(), 1.0);
  int32_t n = static_cast<int32_t>(cells.size()), err = -1;
  ortisSolver_addHydroGraphLayer(&n, cells.data(), shares.data(), &err);
  return err;
}

class OrtisSources : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    ASSERT_EQ(hardware(1, 1, 0), 0);
  }
};

// A 400 m channel 30 m wide on a slope of 0.001 with n 0.03, 10 m cells refined to 5 m over
// its middle half and to 2.5 m over its middle quarter; 30 m3/s (1 m2/s) enter over its
// first cells from an inflow hydrograph and leave through its last cells. Let out by a
// stage-discharge graph of the normal depth, or by the bed slope itself, still water half a
// metre deep settles at Manning's normal depth, (q n / sqrt(S))^0.6 = 0.969 m, with 1 m2/s
// on every level.
TEST_F(OrtisSources, ChannelReachesNormalDepthOnEveryLevel) {
  const double S = 0.001, n = 0.03, width = 30, q = 1.0;
  const double normal = std::pow(q * n / std::sqrt(S), 0.6);
  EXPECT_NEAR(normal, 0.969, 5e-4);
  auto bed = [&](double x, double) { return 10 - S * x; };
  const std::vector<Layer> layers = {
      layer(0, 0, 10, 40, 3), layer(0, 0, 5, 80, 6, [](int i, int) { return i >= 20 && i < 60; }),
      layer(0, 0, 2.5, 160, 12, [](int i, int) { return i >= 60 && i < 100; })};
  struct Case {
    const char* what;
    int32_t type;
  };
  for (const Case& c : {Case{"stage-discharge outlet", 2}, Case{"slope outlet", 3}}) {
    SCOPED_TRACE(c.what);
    ModelSetup set;
    set.tune = [](Options& o) { o.timestep = real(1); };
    set.code = [](double x, double) { return x > 390 ? 0 : -1; };
    set.faceBed = bed;
    set.inputs = [&](const Mesh& g) {
      if (c.type == 2) {
        // The outlet cell's level for a flow: its bed plus the normal depth of that flow.
        std::vector<double> Q, level;
        for (int k = 0; k <= 60; ++k) {
          Q.push_back(k);
          level.push_back(bed(395, 0) + std::pow(k / width * n / std::sqrt(S), 0.6));
        }
        ASSERT_EQ(add_graph(true, 2, Q, level), 0);
      } else {
        ASSERT_EQ(add_graph(true, 3, {0, 1e7}, {S, S}), 0);
      }
      ASSERT_EQ(constant_hydrograph(31, q * width, g, [](double x, double) { return x < 10; }), 0);
    };
    Options o;
    // Still water half a metre deep at the start.
    Model md = build(layers, bed, [&](double x, double y) { return bed(x, y) + 0.5; }, n, o, set);
    ASSERT_EQ(md.err, 0);
    // A call returns after 5 s of wall clock with the time it reached; the engine calls again.
    for (double reached = 0; reached < 2400 - 1e-6;) {
      const RunResult r = run_to(2400);
      ASSERT_EQ(r.err, 0) << r.console;
      reached = r.tEnd;
    }
    const auto& a = model().a;
    const Mesh& g = md.mesh;
    // Each level away from the ends and from its own edges.
    for (double size : {10.0, 5.0, 2.5}) {
      SCOPED_TRACE(size);
      double worstDepth = 0, worstFlow = 0;
      int counted = 0;
      for (int k = 0; k < g.nc; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const double x = g.cx[i];
        const bool middle = size == 10 ? (x > 50 && x < 90) || (x > 310 && x < 350)
                                       : size == 5 ? (x > 110 && x < 140) || (x > 260 && x < 290) : x > 160 && x < 240;
        if (g.dx[i] != size || !middle) continue;
        const double h = static_cast<double>(a.cc_hy.as<real>()[i]), u = static_cast<double>(a.cc_uc.as<real>()[i]);
        worstDepth = std::max(worstDepth, std::fabs(h - normal) / normal);
        worstFlow = std::max(worstFlow, std::fabs(h * u - q) / q);
        ++counted;
      }
      EXPECT_GT(counted, 0);
      EXPECT_LT(worstDepth, 0.01);
      EXPECT_LT(worstFlow, 0.01);
    }
    ortisSolver_finalise();
  }
}

// A 32 m basin of 4 m cells, 2 m in its middle and 1 m at its centre, holding a lake 1 m
// above its datum over an uneven bed.
std::vector<Layer> basin() {
  return {layer(0, 0, 4, 8, 8), layer(0, 0, 2, 16, 16, [](int i, int j) { return i >= 4 && i < 12 && j >= 4 && j < 12; }),
          layer(0, 0, 1, 32, 32, [](int i, int j) { return i >= 12 && i < 20 && j >= 12 && j < 20; })};
}
double uneven(double x, double y) { return 0.3 * std::sin(x / 5.0) * std::cos(y / 7.0) + 0.02 * x; }

// The basin over 60 s with rain of 0.1 mm/s over every cell (360 mm/h): alone, with a soil
// taking 0.02 mm/s, with a material losing its first 2 mm and then 0.01 mm/s; and without
// rain, filled from a level boundary 10 cm above the lake along its west side. The water
// gained is the rain less what soil and material took, as worked by hand, and equals the
// statistics' source or boundary totals; the soil and material stores hold what they took.
TEST_F(OrtisSources, VolumeMovesByTheReportedTotals) {
  const double T = 60, rain = 1e-4, area = 32.0 * 32.0;
  struct Case {
    const char* what;
    double soilRate, il, cl;
    bool boundary;
    double gained;  // per unit area, by hand
  };
  const Case cases[] = {{"rain", 0, 0, 0, false, rain * T},
                        {"rain and infiltration", 2e-5, 0, 0, false, (rain - 2e-5) * T},
                        {"rain and material losses", 0, 0.002, 1e-5, false, 0},
                        {"level boundary", 0, 0, 0, true, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelSetup set;
    set.initialLoss = c.il, set.continuingLoss = c.cl;
    set.tune = [&](Options& o) {
      o.mass_balance = 1;                       // mass balance
      o.infiltration = c.soilRate > 0 ? 1 : 0;  // infiltration
      o.material_losses = c.il > 0 ? 1 : 0;     // material losses
    };
    if (c.boundary) set.code = [](double x, double) { return x < 4 ? 0 : -1; };
    set.inputs = [&](const Mesh& g) {
      if (c.boundary) {
        ASSERT_EQ(add_graph(true, 1, {0, 1e7}, {1.1, 1.1}), 0);
        return;
      }
      ASSERT_EQ(constant_hydrograph(11, rain, g, [](double, double) { return true; }), 0);
      if (c.soilRate > 0) {
        int32_t type = 1, err = -1;
        double params[8] = {0, c.soilRate};
        ortisSolver_addSoilType(&type, params, &err);
        ASSERT_EQ(err, 0);
        std::vector<int32_t> ids(static_cast<std::size_t>(g.nc), 1);
        std::vector<real> capacity(static_cast<std::size_t>(g.nc), real(99999));
        ortisSolver_setSoilIdLayer(ids.data(), &err);
        ASSERT_EQ(err, 0);
        ortisSolver_setSoilCapacity(capacity.data(), &err);
        ASSERT_EQ(err, 0);
      }
    };
    Options o;
    Model md = build(basin(), uneven, [](double, double) { return 1.0; }, 0.03, o, set);
    ASSERT_EQ(md.err, 0);
    const double v0 = volume(), s0 = stats().out[0];
    const RunResult r = run_to(T);
    ASSERT_EQ(r.err, 0) << r.console;
    const Stats st = stats();
    const double gainedStats = st.out[0] - s0, sources = st.out[1] - st.out[2], boundaries = st.out[3] - st.out[4];
    const double tol = kDouble ? 1e-9 : 1e-4;
    // What the material took, cell by cell, is the rain it kept from the surface.
    double lost = 0;
    for (int i = 0; c.il > 0 && i < o.cells; ++i) {
      const double dx = static_cast<double>(model().a.cc_dx.as<real>()[i]);
      lost += static_cast<double>(model().a.cc_cml.as<real>()[i]) * dx * dx;
    }
    if (c.il > 0) {
      EXPECT_NEAR(lost, (c.il + c.cl * (T - 20)) * area, c.cl * o.timestep * area);
    }
    if (c.boundary) {
      EXPECT_GT(gainedStats, 0.05 * area);
      EXPECT_NEAR(boundaries, gainedStats, gainedStats * 1e-4);
      EXPECT_EQ(sources, 0);
    } else {
      const double gained = c.il > 0 ? rain * T * area - lost : c.gained * area;
      EXPECT_NEAR(volume() - v0, gained, gained * tol);
      EXPECT_NEAR(sources, gained, gained * 1e-5);
      EXPECT_EQ(boundaries, 0);
    }
    const auto& a = model().a;
    for (int i = 0; i < o.cells; i += 97) {
      if (c.soilRate > 0) EXPECT_NEAR(static_cast<double>(a.cc_ci.as<real>()[i]), c.soilRate * T, c.soilRate * T * tol);
      // The step that fills the initial loss loses the continuing loss for all its length.
      if (c.il > 0)
        EXPECT_NEAR(static_cast<double>(a.cc_cml.as<real>()[i]), c.il + c.cl * (T - 20), c.cl * o.timestep);
    }
    ortisSolver_finalise();
  }
}

// Pits of a type-1 network in the basin, each taking 0.2 m3/s from its cell through a flat
// curve: A (order 5) and B (order 1), with an outlet node C of capacity 0.3 m3/s in a third
// cell, or without it. With the outlet the network runs full: C gives back 0.3, the last
// pit B is cut back to 0.1 and A keeps 0.2, and the basin keeps its water; without it both
// pits take their 0.2 out of the model, which the statistics' exchange totals show. The
// flow data hold each node's extremes and its series at the plot-output times.
TEST_F(OrtisSources, PipeNetworkTakesAndGivesBack) {
  const double T = 20;
  for (bool outlet : {true, false}) {
    SCOPED_TRACE(outlet ? "with an outlet" : "pits only");
    ModelSetup set;
    set.tune = [](Options& o) {
      o.display_interval = 5;   // a screen line every five steps
      o.mass_balance = 1;       // mass balance
      o.plot_output_times = 4;  // plot-output times
      o.plot_output_start = real(5), o.plot_output_interval = real(5);
    };
    set.inputs = [&](const Mesh& g) {
      int32_t nPoints = 2, err = -1;
      double depths[2] = {0, 10}, flows[2] = {0.2, 0.2}, coefficient = 0;
      ortisSolver_addPitDischargeCurve(&nPoints, depths, flows, &coefficient, &err);
      ASSERT_EQ(err, 0);
      auto cell = [&](double x, double y) { return at(g.cx, g.cy, x, y) + 1; };
      std::vector<int32_t> nets = {7, 7, 7}, nodes = {1, 2, 3}, cells = {cell(6, 6), cell(26, 6), cell(26, 26)},
                           curves = {1, 1, -1};
      std::vector<double> v1 = {1, 1, 1}, v2 = {1, 1, 0.3}, v3 = {5, 1, 0}, v4 = {0, 0, 0};
      int32_t n = outlet ? 3 : 2;
      ortisSolver_addPipeNetworksType1(&n, nets.data(), nodes.data(), cells.data(), curves.data(), v1.data(),
                                       v2.data(), v3.data(), v4.data(), &err);
      ASSERT_EQ(err, 0);
    };
    Options o;
    Model md = build(basin(), uneven, [](double, double) { return 1.0; }, 0.03, o, set);
    ASSERT_EQ(md.err, 0);
    const double v0 = volume();
    std::vector<double> plot(1, 0);
    const RunResult r = run_to(T, 0, &plot);
    ASSERT_EQ(r.err, 0) << r.console;
    const Stats st = stats();
    const double tol = kDouble ? 1e-9 : 1e-4;
    if (outlet) {
      EXPECT_NEAR(volume(), v0, v0 * (kDouble ? 1e-12 : 1e-6));
      EXPECT_NEAR(st.out[12], 0.3 * T, 0.3 * T * 1e-5);  // given back to the cells
    } else {
      EXPECT_NEAR(v0 - volume(), 0.4 * T, 0.4 * T * tol);
      EXPECT_EQ(st.out[12], 0);
    }
    EXPECT_NEAR(st.out[13], (outlet ? 0.3 : 0.4) * T, 0.4 * T * 1e-5);  // taken from the cells
    // The screen line adds the network's totals: the pits' intakes, surcharges, outflows.
    EXPECT_TRUE(has(r.console, "dt    Eff     qInlet qSurcharge    qOutlet\n")) << r.console;
    EXPECT_TRUE(has(r.console, outlet ? "%     -0.300      0.000      0.300\n" : "%     -0.400      0.000      0.000\n"))
        << r.console;

    int32_t nNodes = 0, nTimes = 0;
    capture([&] { ortisSolver_getPipeNetwork1FlowDataSize(&nNodes, &nTimes); });
    ASSERT_EQ(nNodes, outlet ? 3 : 2);
    ASSERT_EQ(nTimes, 4);
    const auto N = static_cast<std::size_t>(nNodes), S = N * static_cast<std::size_t>(nTimes);
    std::vector<int32_t> net(N), node(N);
    std::vector<real> minFlow(N), minTime(N), maxFlow(N), maxTime(N), level(S), flow(S);
    capture([&] {
      ortisSolver_pullPipeNetwork1FlowData(net.data(), node.data(), minFlow.data(), minTime.data(), maxFlow.data(),
                                           maxTime.data(), level.data(), flow.data());
    });
    // Pits first, by descending order: A, then B; the outlet after them.
    EXPECT_EQ(net[0], 7);
    EXPECT_EQ(node[0], 1);
    EXPECT_EQ(node[1], 2);
    const real rtol = real(kDouble ? 1e-12 : 1e-6);
    EXPECT_NEAR(minFlow[0], real(-0.2), rtol);
    EXPECT_NEAR(minFlow[1], real(outlet ? -0.1 : -0.2), rtol);
    if (outlet) {
      EXPECT_EQ(node[2], 3);
      EXPECT_NEAR(maxFlow[2], real(0.3), rtol);
      EXPECT_NEAR(flow[2 * 4 + 3], real(0.3), rtol);  // the outlet's flow at the last output time
    }
    EXPECT_NEAR(flow[1 * 4 + 0], real(outlet ? -0.1 : -0.2), rtol);
    // A level is the pit's depth at the last step's start above its cell's bed, plus that
    // bed: within what one step moves the water there.
    const std::size_t a = static_cast<std::size_t>(at(md.mesh.cx, md.mesh.cy, 6, 6));
    const std::size_t pa = place(Elements::kCells, a);
    EXPECT_NEAR(level[3], model().a.cc_z.as<real>()[pa] + model().a.cc_hy.as<real>()[pa], real(1e-3));
    ortisSolver_finalise();
  }
}

// Evaluation groups in the basin: a weighted sum of a depth and a level, the largest of
// three equal depths (the first wins the tie), a mean of no points, a group of an unknown
// type, and the flow through a u-face; and a rain graph that waits for a group: the level
// at the basin's east side rising past 1.05 m behind a level boundary of 1.1 m on its west
// side starts the rain then, and only then.
TEST_F(OrtisSources, EvaluationGroupsAndTheGraphsTheyStart) {
  ModelSetup set;
  set.tune = [](Options& o) { o.mass_balance = 1; };
  set.code = [](double x, double) { return x < 4 ? 0 : -1; };
  int a = 0, b = 0, c = 0, f = 0;
  set.inputs = [&](const Mesh& g) {
    a = at(g.cx, g.cy, 10, 6), b = at(g.cx, g.cy, 30, 30), c = at(g.cx, g.cy, 30, 14);
    f = at(g.ux, g.uy, 20, 6);
    ASSERT_GE(std::min({a, b, c, f}), 0);
    int32_t err = -1;
    auto group = [&](int32_t type, std::vector<int32_t> elements, std::vector<int32_t> kinds,
                     std::vector<double> factors) {
      int32_t n = static_cast<int32_t>(elements.size());
      std::vector<double> values(elements.size(), -1e37), d(3 * elements.size() + 1, 0);
      ortisSolver_addEvaluationGroup(&n, &type, elements.data(), factors.data(), values.data(), d.data(), d.data(),
                                     kinds.data(), &err);
      ASSERT_EQ(err, 0);
    };
    group(1, {a + 1, b + 1}, {2, 9}, {2, 1});
    group(3, {a + 1, a + 1, b + 1}, {1, 2, 2}, {0, 1, 1});
    group(2, {}, {}, {});
    group(9, {a + 1}, {2}, {1});
    group(1, {f + 1}, {113}, {1});
    group(1, {c + 1}, {9}, {1});
    ASSERT_EQ(add_graph(true, 1, {0, 1e7}, {1.1, 1.1}), 0);
    int32_t type = 11, interpolation = 2, nPoints = 3, trigger = 6, direction = 1;
    double t[3] = {0, 1, 1e7}, v[3] = {0, 1e-4, 1e-4}, value = 1.05;
    ortisSolver_addHydroGraph(&type, &interpolation, &nPoints, t, v, &trigger, &direction, &value, &err);
    ASSERT_EQ(err, 0);
    std::vector<int32_t> cells;
    for (int k = 0; k < g.nc; ++k) cells.push_back(k + 1);
    std::vector<double> shares(cells.size(), 1.0);
    nPoints = g.nc;
    ortisSolver_addHydroGraphLayer(&nPoints, cells.data(), shares.data(), &err);
    ASSERT_EQ(err, 0);
  };
  Options o;
  Model md = build(basin(), uneven, [](double, double) { return 1.0; }, 0.03, o, set);
  ASSERT_EQ(md.err, 0);
  ASSERT_EQ(run_to(3).err, 0);
  std::vector<double> values(6, -7);
  std::vector<int32_t> indices(6, -7);
  capture([&] { ortisSolver_pullEvaluationGroupData(values.data(), indices.data()); });
  const auto& s = model().a;
  auto cell = [](int k) { return place(Elements::kCells, static_cast<std::size_t>(k)); };
  auto hy = [&](int k) { return static_cast<double>(s.cc_hy.as<real>()[cell(k)]); };
  auto level = [&](int k) { return static_cast<double>(s.cc_z.as<real>()[cell(k)]) + hy(k); };
  EXPECT_DOUBLE_EQ(values[0], 2 * hy(a) + level(b));
  EXPECT_EQ(indices[0], 0);
  EXPECT_DOUBLE_EQ(values[1], std::max(hy(a), hy(b)));
  EXPECT_EQ(indices[1], hy(a) >= hy(b) ? 2 : 3);
  EXPECT_EQ(values[2], 0);
  EXPECT_EQ(values[3], 0);
  EXPECT_EQ(indices[3], 0);
  EXPECT_DOUBLE_EQ(values[4], static_cast<double>(s.uf_phu.as<real>()[place(Elements::kUFaces, static_cast<std::size_t>(f))]));
  EXPECT_LT(values[5], 1.05);
  EXPECT_EQ(stats().out[1], 0);  // no rain yet

  // The rain starts when the east side's level passes 1.05 m, and runs from then on.
  double started = -1;
  for (int k = 4; k <= 60 && started < 0; ++k) {
    ASSERT_EQ(run_to(k).err, 0);
    if (model().t.hydroGraphs[0].triggered) started = model().t.hydroGraphs[0].tData[0];
  }
  ASSERT_GT(started, 3);
  ASSERT_EQ(run_to(started + 20).err, 0);
  capture([&] { ortisSolver_pullEvaluationGroupData(values.data(), indices.data()); });
  EXPECT_GT(values[5], 1.05);
  std::vector<real> rf(static_cast<std::size_t>(o.cells));
  ortisSolver_pullrf(rf.data());
  EXPECT_EQ(rf[static_cast<std::size_t>(b)], real(1e-4));
  // 19.5 s of full rain after half a second of its ramp, over the ordinary cells.
  const double ordinary = 32.0 * 32.0 - 4.0 * 32.0;
  EXPECT_NEAR(stats().out[1], 1e-4 * 19.5 * ordinary, 1e-4 * ordinary * 1.0);
}

// A run with the outside world in it continues from its restart file in the same bits: the
// basin behind its level boundary, rain that a group started, a soil filling and its water
// running down the bed between cells, pits draining and a gate half lowered, run to 40 s, saved, loaded into a fresh model and run 40 s more, against one
// model run to 40 s and on to 80 s.
TEST_F(OrtisSources, RestartContinuesWithBoundariesSourcesAndStartedGraphs) {
  const double T = 40;
  auto start = [&](double startTime) {
    ModelSetup set;
    set.tune = [&](Options& o) {
      o.start_time = static_cast<real>(startTime);
      o.infiltration = 1;
      o.mass_balance = 1;
      o.groundwater_advection = 1;
    };
    set.code = [](double x, double) { return x < 4 ? 0 : -1; };
    set.inputs = [&](const Mesh& g) {
      int32_t err = -1, n = 1, type = 1, kind = 9, element = at(g.cx, g.cy, 30, 14) + 1;
      double factor = 1, value = -1e37, d[4] = {};
      ortisSolver_addEvaluationGroup(&n, &type, &element, &factor, &value, d, d, &kind, &err);
      ASSERT_EQ(add_graph(true, 1, {0, 1e7}, {1.1, 1.1}), 0);
      int32_t rain = 11, interpolation = 2, nPoints = 3, trigger = 1, direction = 1;
      double t[3] = {0, 1, 1e7}, v[3] = {0, 1e-4, 1e-4}, level = 1.05;
      ortisSolver_addHydroGraph(&rain, &interpolation, &nPoints, t, v, &trigger, &direction, &level, &err);
      std::vector<int32_t> cells;
      for (int k = 0; k < g.nc; ++k) cells.push_back(k + 1);
      std::vector<double> shares(cells.size(), 1.0);
      nPoints = g.nc;
      ortisSolver_addHydroGraphLayer(&nPoints, cells.data(), shares.data(), &err);
      int32_t soil = 1;
      double params[8] = {0, 2e-5, 0, 0, 0, 0.01};
      ortisSolver_addSoilType(&soil, params, &err);
      std::vector<int32_t> ids(cells.size(), 1);
      std::vector<real> capacity(cells.size(), real(0.0005));
      ortisSolver_setSoilIdLayer(ids.data(), &err);
      ortisSolver_setSoilCapacity(capacity.data(), &err);
      double depths[2] = {0, 10}, flows[2] = {0.2, 0.2}, coefficient = 0;
      nPoints = 2;
      ortisSolver_addPitDischargeCurve(&nPoints, depths, flows, &coefficient, &err);
      std::vector<int32_t> nets = {1}, nodes = {1}, pits = {at(g.cx, g.cy, 26, 26) + 1}, curves = {1};
      std::vector<double> v1 = {1}, v2 = {1}, v3 = {0}, v4 = {0};
      n = 1;
      ortisSolver_addPipeNetworksType1(&n, nets.data(), nodes.data(), pits.data(), curves.data(), v1.data(),
                                       v2.data(), v3.data(), v4.data(), &err);
      ASSERT_EQ(err, 0);
      // A gate across the basin lowered from 30 s to 50 s, through the save.
      int32_t face = at(g.ux, g.uy, 16, 30) + 1;
      std::vector<int32_t> shape = {1, 1, 1}, triggers = {face, 0, 0}, kinds = {3, 1, 1};
      std::vector<double> data = {30, 50, 0, 0}, gateLevels = {1.5, -1.2};
      n = 1;
      ortisSolver_addVarZ(&n, shape.data(), triggers.data(), kinds.data(), data.data(), gateLevels.data(), &err);
      ASSERT_EQ(err, 0);
    };
    Options o;
    Model md = build(basin(), uneven, [](double, double) { return 1.0; }, 0.03, o, set);
    EXPECT_EQ(md.err, 0);
  };
  auto state = [&] {
    const auto& a = model().a;
    const auto C = static_cast<std::size_t>(model().o.nCells);
    std::vector<real> v(a.cc_h.as<real>(), a.cc_h.as<real>() + C);
    v.insert(v.end(), a.uf_u.as<real>(), a.uf_u.as<real>() + model().o.nUFaces);
    v.insert(v.end(), a.vf_v.as<real>(), a.vf_v.as<real>() + model().o.nVFaces);
    v.insert(v.end(), a.cc_ci.as<real>(), a.cc_ci.as<real>() + C);
    v.insert(v.end(), a.uf_z.as<real>(), a.uf_z.as<real>() + model().o.nUFaces);
    return v;
  };
  start(0);
  ASSERT_EQ(run_to(T).err, 0);
  ASSERT_TRUE(model().t.hydroGraphs[0].triggered);  // the rain runs before the save
  ASSERT_EQ(run_to(2 * T).err, 0);
  const std::vector<real> once = state();
  ortisSolver_finalise();

  const std::string file = (dir / "sources.rst").string();
  start(0);
  ASSERT_EQ(run_to(T).err, 0);
  ASSERT_EQ(save_restart(file), 0);
  ortisSolver_finalise();
  start(T);
  const Loaded l = load_restart(file, 1);
  ASSERT_EQ(l.err, 0) << l.console;
  ASSERT_EQ(run_to(2 * T).err, 0);
  const std::vector<real> resumed = state();
  ASSERT_EQ(once.size(), resumed.size());
  EXPECT_EQ(std::memcmp(once.data(), resumed.data(), once.size() * sizeof(real)), 0);
}

// A gate (a u-face's crest) lowered by 1 m from 5 s to 15 s, held for 5 s and raised back
// over 10 s, read at times along the way; and a layered constriction on another face whose
// width factor and loss follow the depth there, 0.8 m over its three layers (0.2, 0.5 and
// 2 m): width (0.5 x 0.2 + 0.3 x 0.3 + 0.2 x 0.3) / 0.8 = 0.3125, loss 0.1 + 0.4 x 0.3 / 1.5
// + 0.2 x 0.3 / 0.3 = 0.38.
TEST_F(OrtisSources, GateShapesAndLayeredConstrictions) {
  ModelSetup set;
  set.tune = [](Options& o) { o.area_width_loss = 1; };
  int gate = 0, fc = 0;
  set.inputs = [&](const Mesh& g) {
    gate = at(g.ux, g.uy, 16, 30), fc = at(g.ux, g.uy, 4, 2);
    ASSERT_GE(std::min(gate, fc), 0);
    int32_t n = 1, err = -1, face = gate + 1;
    std::vector<int32_t> ids = {1, 1, 1}, triggers = {face, 0, 0}, kinds = {3, 1, 1};
    std::vector<double> data = {5, 15, 5, 10}, levels = {0.2, -1.0};
    ortisSolver_addVarZ(&n, ids.data(), triggers.data(), kinds.data(), data.data(), levels.data(), &err);
    ASSERT_EQ(err, 0);
    int32_t fcFace = fc + 1, type = 3;
    std::vector<real> L = {real(0.2), real(0.5), real(2)}, W = {real(0.5), real(0.3), real(0.2)},
                      F = {real(0.1), real(0.2), real(0.4)};
    ortisSolver_addVarFormLossCoeff(&n, &fcFace, &type, L.data(), W.data(), F.data(), &err);
    ASSERT_EQ(err, 0);
  };
  Options o;
  Model md = build(basin(), [](double, double) { return 0.2; }, [](double, double) { return 1.0; }, 0.03, o, set);
  ASSERT_EQ(md.err, 0);
  const real tol = real(kDouble ? 1e-12 : 1e-5);
  const std::size_t pfc = place(Elements::kUFaces, static_cast<std::size_t>(fc));
  EXPECT_NEAR(model().a.uf_flowWidth.as<real>()[pfc], real(0.3125), tol);
  EXPECT_NEAR(model().a.uf_formLoss.as<real>()[pfc], real(0.38), tol);
  struct Read {
    double t, z;
  };
  std::string console;
  for (const Read& r : {Read{4, 0.2}, Read{10, -0.3}, Read{15, -0.8}, Read{18, -0.8}, Read{25, -0.3},
                        Read{30, 0.2}, Read{40, 0.2}}) {
    SCOPED_TRACE(r.t);
    const RunResult run = run_to(r.t);
    ASSERT_EQ(run.err, 0);
    console += run.console;
    EXPECT_NEAR(static_cast<double>(model().a.uf_z.as<real>()[place(Elements::kUFaces, static_cast<std::size_t>(gate))]), r.z, kDouble ? 1e-9 : 1e-5);
  }
  // Started twice, lowering and raising, each named once.
  std::size_t count = 0;
  for (std::size_t p = console.find("VarZ index 0 type 3: variable z-shape adjustment triggered"); p != std::string::npos;
       p = console.find("VarZ index 0 type 3: variable z-shape adjustment triggered", p + 1))
    ++count;
  EXPECT_EQ(count, 2u) << console;
  EXPECT_NEAR(model().a.uf_flowWidth.as<real>()[pfc], real(0.3125), real(1e-3));
}

// The 1D exchanges between runs: an HX cell held at a 1D level of 1.2 m pushed before each
// second fills the basin, its net face inflow (out into the basin, so negative) is handed
// back, and the statistics' HX totals equal the water gained; an SX point in a corner hands
// back its cell's depth and the flows through the cell's four sides, walls giving none.
TEST_F(OrtisSources, OneDimensionalExchanges) {
  ModelSetup set;
  set.tune = [](Options& o) {
    o.mass_balance = 1;
    o.one_d_nodes = 1;  // 1D nodes
  };
  int hx = 0, sx = 0;
  set.inputs = [&](const Mesh& g) {
    hx = at(g.cx, g.cy, 2, 30), sx = at(g.cx, g.cy, 30, 30);
    int32_t n = 1, err = -1, cell = hx + 1, node = 1, type = 0;
    ortisSolver_addHx(&n, &cell, &node, &type, &err);
    ASSERT_EQ(err, 0);
    cell = sx + 1;
    ortisSolver_addSx(&n, &cell, &node, &err);
    ASSERT_EQ(err, 0);
  };
  Options o;
  Model md = build(basin(), uneven, [](double, double) { return 1.0; }, 0.03, o, set);
  ASSERT_EQ(md.err, 0);
  EXPECT_EQ(model().a.cc_bc.as<int32_t>()[place(Elements::kCells, static_cast<std::size_t>(hx))], -15);
  const double s0 = stats().out[0];
  double level = 1.2, inflow = 0;
  for (int k = 1; k <= 10; ++k) {
    ortisSolver_pushHxLevels(&level);
    ASSERT_EQ(run_to(k).err, 0);
    ortisSolver_pullHxSources(&inflow);
  }
  const Stats st = stats();
  const double gained = st.out[0] - s0;
  EXPECT_GT(gained, 1.0);
  EXPECT_NEAR(st.out[5] - st.out[6], gained, gained * 1e-4);
  EXPECT_LT(inflow, 0);
  const auto& a = model().a;
  EXPECT_NEAR(static_cast<double>(a.cc_hy.as<real>()[hx]), level - static_cast<double>(a.cc_z.as<real>()[hx]),
              1e-6);

  double depth = -1, faces[4] = {-1, -1, -1, -1}, conc = -7;
  ortisSolver_pullSxDepths(&depth, faces, &conc);
  EXPECT_EQ(depth, static_cast<double>(a.cc_hy.as<real>()[sx]));
  // The basin's north-east corner cell: one face west and one south, walls east and north.
  const int32_t west = a.cc_uf1.as<int32_t>()[sx], south = a.cc_vf1.as<int32_t>()[sx];
  EXPECT_EQ(a.cc_uf2.as<int32_t>()[sx], west);
  EXPECT_EQ(faces[0], static_cast<double>(a.uf_phu.as<real>()[west]));
  EXPECT_EQ(faces[2], static_cast<double>(a.vf_phv.as<real>()[south]));
  EXPECT_EQ(faces[1], 0);
  EXPECT_EQ(faces[3], 0);
  EXPECT_EQ(conc, -7);  // no advected field
}

}  // namespace

// Soil water running down a plane bed (1 in 100, falling eastwards) under a still lake whose
// water every cell takes at C = 0.01 mm/s, on a 32 m by 8 m strip of 4 m cells refined to
// 2 m between 8 m and 24 m. Each face passes s g k per unit width times its upslope store,
// so a cell whose upslope neighbour holds what it holds keeps C t, across a change of level
// too; the first cell of a run (size dx) loses at the rate lambda = s g k / dx and holds
// (C / lambda)(1 - exp(-lambda T)); the last gains lambda C t and holds C T (1 + lambda T /
// 2). A column without soil (16 m to 20 m) stops the flow: the 2 m cells before it end a
// run, those after it start one, each with the lambda of its size. With room for only 2 mm
// the last cells fill and hand what they cannot take back to the lake. Lake and soil keep
// their water.
TEST_F(OrtisSources, InterflowCarriesTheSoilWaterDownTheBed) {
  const double T = 300, C = 1e-5, k = 0.04, slope = 0.01, q = slope * 9.81 * k;
  auto first = [&](double dx) { return C * dx / q * (1 - std::exp(-q / dx * T)); };
  auto last = [&](double dx) { return C * T * (1 + q / dx * T / 2); };
  struct Case {
    const char* what;
    bool gap;
    double capacity;
  };
  const Case cases[] = {{"open soil", false, 99999}, {"soil-less column", true, 99999}, {"small store", false, 0.002}};
  const std::vector<Layer> strip = {layer(0, 0, 4, 8, 2), layer(0, 0, 2, 16, 4, [](int i, int) { return i >= 4 && i < 12; })};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelSetup set;
    auto soilLess = [&](double x) { return c.gap && x > 16 && x < 20; };
    set.tune = [](Options& o) {
      o.infiltration = 1;           // infiltration
      o.groundwater_advection = 1;  // soil water moves between cells
    };
    set.inputs = [&](const Mesh& g) {
      int32_t type = 1, err = -1;
      double params[8] = {0, C, 0, 0, 0, k};
      ortisSolver_addSoilType(&type, params, &err);
      ASSERT_EQ(err, 0);
      std::vector<int32_t> ids(static_cast<std::size_t>(g.nc), 1);
      for (int i = 0; i < g.nc; ++i)
        if (soilLess(g.cx[static_cast<std::size_t>(i)])) ids[static_cast<std::size_t>(i)] = 0;
      std::vector<real> capacity(static_cast<std::size_t>(g.nc), static_cast<real>(c.capacity));
      ortisSolver_setSoilIdLayer(ids.data(), &err);
      ASSERT_EQ(err, 0);
      ortisSolver_setSoilCapacity(capacity.data(), &err);
      ASSERT_EQ(err, 0);
    };
    Options o;
    Model md = build(strip, [&](double x, double) { return -slope * x; }, [](double, double) { return 1.0; }, 0.03, o,
                     set);
    ASSERT_EQ(md.err, 0);
    const double v0 = volume();
    const RunResult r = run_to(T);
    ASSERT_EQ(r.err, 0) << r.console;
    const Mesh& g = md.mesh;
    const auto n = static_cast<std::size_t>(g.nc);
    std::vector<real> ci(n), residual(n), ir(n);
    ortisSolver_pullciscir(ci.data(), residual.data(), ir.data());
    double soil = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double x = g.cx[i], dx = g.dx[i], got = static_cast<double>(ci[i]);
      soil += got * dx * dx;
      SCOPED_TRACE(x);
      if (c.capacity < 1) {
        EXPECT_LE(ci[i], static_cast<real>(c.capacity));
        if (x > 28) EXPECT_EQ(ci[i], static_cast<real>(c.capacity));
      } else if (soilLess(x)) {
        EXPECT_EQ(got, 0);
      } else if (x < 4) {
        EXPECT_NEAR(got, first(4), 1e-3 * C * T);
      } else if (x > 28) {
        EXPECT_NEAR(got, last(4), 1e-3 * C * T);
      } else if (c.gap && x > 14 && x < 16) {
        EXPECT_NEAR(got, last(2), 1e-3 * C * T);
      } else if (c.gap && x > 20 && x < 22) {
        EXPECT_NEAR(got, first(2), 1e-3 * C * T);
      } else if (x > 14 && !c.gap) {
        EXPECT_NEAR(got, C * T, 1e-4 * C * T);  // across the change of level at 24 m too
      }
    }
    EXPECT_NEAR(volume() + soil, v0, v0 * (kDouble ? 1e-12 : 1e-6));
    ortisSolver_finalise();
  }
}
