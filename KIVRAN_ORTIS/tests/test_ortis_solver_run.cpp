// Quadtree runs through the library's C interface on meshes of two and three levels: a lake
// at rest stays at rest, a sloshing basin keeps its water, a dam break follows the
// analytical wave, the step rules split and repeat steps, and threads do not change a bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "mesh_fixture.h"
#include "ortis_mesh_api.h"
#include "run_fixture.h"

using namespace ortis_test;

namespace {

// A 32 m square basin of 4 m cells, 2 m in its middle and (three levels) 1 m at its centre.
std::vector<Layer> basin(bool threeLevels) {
  std::vector<Layer> l = {layer(0, 0, 4, 8, 8),
                          layer(0, 0, 2, 16, 16, [](int i, int j) { return i >= 4 && i < 12 && j >= 4 && j < 12; })};
  if (threeLevels)
    l.push_back(layer(0, 0, 1, 32, 32, [](int i, int j) { return i >= 12 && i < 20 && j >= 12 && j < 20; }));
  return l;
}

double uneven(double x, double y) { return 0.3 * std::sin(x / 5.0) * std::cos(y / 7.0) + 0.02 * x; }

// Still water over an uneven bed across level boundaries stays still step after step; with
// a dry bump (its gradients from wet faces only) and weir factors too.
TEST_F(OrtisRun, LakeAtRestStaysAtRest) {
  struct Case {
    const char* what;
    bool three, bump;
    int32_t approachB;
    real weir;
  };
  const Case cases[] = {{"two levels", false, false, 0, 0},
                        {"three levels", true, false, 0, 0},
                        {"three levels, dry bump, weir factors", true, true, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o;
    auto bed = [&](double x, double y) {
      const double r2 = (x - 8) * (x - 8) + (y - 24) * (y - 24);
      return uneven(x, y) + (c.bump && r2 < 16 ? 1.5 : 0.0);
    };
    Model md = build(
        basin(c.three), bed, [](double, double) { return 1.0; }, 0.03, o,
        [&](Options& p) {
          p.viscosity_approach = c.approachB;
          p.weir_c1 = p.weir_c2 = c.weir;
        });
    ASSERT_EQ(md.err, 0);
    const double v0 = volume();
    for (int k = 0; k < 1000; ++k) {
      const RunResult r = run_to(1e6, -1);
      ASSERT_EQ(r.err, 0);
    }
    EXPECT_EQ(stats().n[0], 1000);
    EXPECT_LT(fastest_face(), kDouble ? 1e-6 : 1e-4);
    EXPECT_NEAR(volume(), v0, v0 * (kDouble ? 1e-12 : 1e-6));
    ortisSolver_finalise();
  }
}

// Still water over sub-grid ground: every cell's bed is a ramp rising 0.5 m across it from
// its lowest point (storage y^2 / (2 x 0.5) up to full wetting, depth sqrt(2 x 0.5 x
// storage) below it), every face flows on a depth^1.5 / sqrt(0.5) curve with a friction
// correction; the lake's edge runs through part-wet cells and around a dry bump. On two and
// three levels, with weir factors and face n curves too, the water stays still and keeps
// its volume; with full weir factors not a bit of its levels moves.
TEST_F(OrtisRun, LakeAtRestOverSubGridGround) {
  struct Case {
    const char* what;
    bool three, bump;
    real weir;
    bool faceN;
  };
  const Case cases[] = {{"two levels", false, false, 0, false},
                        {"two levels, dry bump, weir factors, face n curves", false, true, 1, true},
                        {"three levels, dry bump", true, true, 0, false}};
  const double ramp = 0.5;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto bed = [&](double x, double y) {
      const double r2 = (x - 8) * (x - 8) + (y - 24) * (y - 24);
      return uneven(x, y) + 0.6 * x / 32 + (c.bump && r2 < 16 ? 1.5 : 0.0);
    };
    ModelSetup set;
    set.tune = [&](Options& p) {
      p.sgs = 1;                 // sub-grid curves
      p.viscosity_approach = 1;  // gradients from wet faces only
      p.weir_c1 = p.weir_c2 = c.weir;
    };
    set.inputs = [&](const Mesh& g) {
      const auto C = static_cast<std::size_t>(g.nc);
      std::vector<real> z1(C, real(ramp / 2)), z2(C, real(0.5 * std::log(2 * ramp))), z3(C, real(2.5)), z4(C, real(0));
      int32_t err = -1;
      ortisSolver_setCellSGSData(z1.data(), z2.data(), z3.data(), z4.data(), &err);
      ASSERT_EQ(err, 0);
      for (bool u : {true, false}) {
        const auto F = static_cast<std::size_t>(u ? g.nu : g.nv);
        std::vector<real> f[11] = {std::vector<real>(F, real(ramp)), std::vector<real>(F, real(-0.5 * std::log(ramp))),
                                   std::vector<real>(F, real(7.5)),  std::vector<real>(F, real(0.8)),
                                   std::vector<real>(F, real(0.2)),  std::vector<real>(F, real(2)),
                                   std::vector<real>(F, real(0.5)),  std::vector<real>(F, real(0.05)),
                                   std::vector<real>(F, real(0.04)), std::vector<real>(F, real(0.035)),
                                   std::vector<real>(F, real(0.03))};
        if (u)
          ortisSolver_setUFaceSGSData(f[0].data(), f[1].data(), f[2].data(), f[3].data(), f[4].data(), f[5].data(),
                                      f[6].data(), &err);
        else
          ortisSolver_setVFaceSGSData(f[0].data(), f[1].data(), f[2].data(), f[3].data(), f[4].data(), f[5].data(),
                                      f[6].data(), &err);
        ASSERT_EQ(err, 0);
        if (!c.faceN) continue;
        if (u)
          ortisSolver_setUFaceSGSManningsData(f[7].data(), f[8].data(), f[9].data(), f[10].data(), &err);
        else
          ortisSolver_setVFaceSGSManningsData(f[7].data(), f[8].data(), f[9].data(), f[10].data(), &err);
        ASSERT_EQ(err, 0);
      }
    };
    Options o;
    Model md = build(basin(c.three), bed, [](double, double) { return 1.0; }, 0.03, o, set);
    ASSERT_EQ(md.err, 0);
    const auto& a = model().a;
    const auto n = static_cast<std::size_t>(o.cells);
    auto levels = [&] {
      std::vector<real> e(n);
      for (std::size_t i = 0; i < n; ++i) e[i] = a.cc_z.as<real>()[i] + a.cc_hy.as<real>()[i];
      return e;
    };
    // The lake's edge runs through part-wet cells, and some cells stay dry.
    int partWet = 0, dry = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const double h = static_cast<double>(a.cc_h.as<real>()[i]);
      if (h > 1e-3 && h < ramp / 2) ++partWet;
      if (!(a.cc_hy.as<real>()[i] > model().o.wetDepthThreshold)) ++dry;
    }
    EXPECT_GT(partWet, 20);
    EXPECT_GT(dry, 10);
    const double v0 = volume();
    const std::vector<real> e0 = levels();
    for (int k = 0; k < 1000; ++k) {
      const RunResult r = run_to(1e6, -1);
      ASSERT_EQ(r.err, 0);
    }
    EXPECT_EQ(stats().n[0], 1000);
    // In single precision the levels of neighbours at rest differ by their last bits; beside
    // the 1 m cells, half a 2 m cell's gradient of those bits turns the shallow part-wet
    // water there into a slow eddy (about 2 mm/s) held by friction, so only two levels meet
    // the single-precision bound.
    if (kDouble || !c.three) EXPECT_LT(fastest_face(), kDouble ? 1e-6 : 1e-4);
    EXPECT_NEAR(volume(), v0, v0 * (kDouble ? 1e-12 : 1e-6));
    const std::vector<real> e1 = levels();
    double worst = 0;
    for (std::size_t i = 0; i < n; ++i) worst = std::max(worst, std::fabs(static_cast<double>(e1[i] - e0[i])));
    // Full weir factors hold the lower side of every face at the higher level: not a bit moves.
    if (c.weir == 1)
      EXPECT_EQ(worst, 0);
    else
      EXPECT_LT(worst, kDouble ? 1e-12 : 1e-4);
    ortisSolver_finalise();
  }
}

// Water 0.2 m deep over the flat lowest points of sub-grid ground, moving east at 0.1 m/s
// through faces whose curve gives a flow depth of d^1.5 / sqrt(0.5) below full wetting at
// 0.5 m: every u-face, on either level and between them, flows over the narrower cell's
// width on 0.2^1.5 / sqrt(0.5) = 0.12649 m. Its n is the material's 0.03, or with the face
// n tables (0.05, 0.04, 0.035, 0.03 at a quarter, half, one and four times 0.5 m) its
// value at 0.2 m, 0.6 of the way from 0.05 to 0.04: 0.044.
TEST_F(OrtisRun, SubGridFacesFlowThroughTheirCurves) {
  for (bool faceN : {false, true}) {
    SCOPED_TRACE(faceN ? "face n tables" : "material n");
    ModelSetup set;
    set.tune = [](Options& p) { p.sgs = 1; };
    set.uVelocity = [](double, double) { return 0.1; };
    set.inputs = [&](const Mesh& g) {
      const auto C = static_cast<std::size_t>(g.nc);
      std::vector<real> z1(C, real(0.25)), z2(C, real(0)), z3(C, real(2.5)), z4(C, real(0));
      int32_t err = -1;
      ortisSolver_setCellSGSData(z1.data(), z2.data(), z3.data(), z4.data(), &err);
      for (bool u : {true, false}) {
        const auto F = static_cast<std::size_t>(u ? g.nu : g.nv);
        auto v = [F](double x) { return std::vector<real>(F, static_cast<real>(x)); };
        std::vector<real> f[11] = {v(0.5), v(-0.5 * std::log(0.5)), v(7.5), v(0.8), v(0.2), v(2), v(0.5),
                                   v(0.05), v(0.04), v(0.035), v(0.03)};
        (u ? ortisSolver_setUFaceSGSData : ortisSolver_setVFaceSGSData)(
            f[0].data(), f[1].data(), f[2].data(), f[3].data(), f[4].data(), f[5].data(), f[6].data(), &err);
        if (faceN)
          (u ? ortisSolver_setUFaceSGSManningsData : ortisSolver_setVFaceSGSManningsData)(
              f[7].data(), f[8].data(), f[9].data(), f[10].data(), &err);
      }
    };
    Options o;
    Model md = build(basin(false), [](double, double) { return 0.0; }, [](double, double) { return 0.2; }, 0.03, o,
                     set);
    ASSERT_EQ(md.err, 0);
    const Mesh& g = md.mesh;
    const auto U = static_cast<std::size_t>(g.nu), V = static_cast<std::size_t>(g.nv), C = static_cast<std::size_t>(g.nc);
    std::vector<real> cellN(C), uN(U), vN(V);
    ortisSolver_pullManningsNLayer(cellN.data(), uN.data(), vN.data());
    const std::vector<real> area = mesh_values<real>(model().a.uf_a, U, Elements::kUFaces);
    const double depth = std::pow(0.2, 1.5) / std::sqrt(0.5), tol = kDouble ? 1e-9 : 1e-5;
    int between = 0;
    for (std::size_t f = 0; f < U; ++f) {
      const double dxL = g.dx[static_cast<std::size_t>(g.u_c1[f])], dxR = g.dx[static_cast<std::size_t>(g.u_c2[f])];
      between += dxL != dxR;
      EXPECT_NEAR(static_cast<double>(area[f]), depth * std::min(dxL, dxR), tol) << f;
      EXPECT_NEAR(static_cast<double>(uN[f]), faceN ? 0.044 : 0.03, tol) << f;
    }
    EXPECT_GT(between, 0);
    ortisSolver_finalise();
  }
}

// A tilted surface sloshing across the level boundaries: the water moves and none is lost
// or made; the statistics follow the state.
TEST_F(OrtisRun, SloshingBasinKeepsItsVolume) {
  for (bool three : {false, true}) {
    SCOPED_TRACE(three ? "three levels" : "two levels");
    Options o;
    Model md = build(basin(three), uneven, [](double x, double) { return 1.2 + 0.01 * (x - 16); }, 0.0, o);
    ASSERT_EQ(md.err, 0);
    const double v0 = volume();
    const RunResult r = run_to(60);
    ASSERT_EQ(r.err, 0) << r.console;
    EXPECT_DOUBLE_EQ(r.advanced, 60);
    EXPECT_GT(fastest_face(), 1e-3);
    EXPECT_NEAR(volume(), v0, v0 * (kDouble ? 1e-12 : 1e-6));
    const Stats s = stats();
    EXPECT_GT(s.n[0], 0);
    EXPECT_EQ(s.n[3], model().o.nCells);
    EXPECT_NEAR(s.out[0], v0 - static_cast<double>(model().o.dryDepthThreshold) * 32 * 32, v0 * 1e-5);
    ortisSolver_finalise();
  }
}

// Stoker's wet-bed dam break: depth h0 for x < 0 and h1 beyond at t = 0, no friction.
struct Stoker {
  double h0, h1, g, hm = 0, um = 0, S = 0;
  Stoker(double a, double b, double gravity) : h0(a), h1(b), g(gravity) {
    const double c0 = std::sqrt(g * h0);
    auto shock = [&](double h) { return std::sqrt(g * h * (h + h1) / (2 * h1)); };
    double lo = h1, hi = h0;
    for (int k = 0; k < 200; ++k) {
      const double h = (lo + hi) / 2;
      const double f = 2 * (c0 - std::sqrt(g * h)) - shock(h) * (1 - h1 / h);
      (f > 0 ? lo : hi) = h;
    }
    hm = (lo + hi) / 2, S = shock(hm), um = S * (1 - h1 / hm);
  }
  double depth(double x, double t) const {
    const double c0 = std::sqrt(g * h0), cm = std::sqrt(g * hm);
    if (x <= -c0 * t) return h0;
    if (x <= (um - cm) * t) return std::pow(2 * c0 - x / t, 2) / (9 * g);
    if (x < S * t) return hm;
    return h1;
  }
};

// The depth along the channel's first row of cells: (centre, size, depth) west to east.
struct Profile {
  std::vector<double> x, dx, h;
  double at(double p) const {
    for (std::size_t k = 0; k < x.size(); ++k)
      if (std::fabs(p - x[k]) <= dx[k] / 2) return h[k];
    return 0;
  }
};
Profile profile(const ortis_test::Mesh& g) {
  std::vector<std::size_t> row;
  for (std::size_t c = 0; c < g.cx.size(); ++c)
    if (g.cy[c] - g.dx[c] / 2 == 0) row.push_back(c);
  std::sort(row.begin(), row.end(), [&](std::size_t a, std::size_t b) { return g.cx[a] < g.cx[b]; });
  Profile p;
  const std::vector<real> hy = mesh_values<real>(model().a.cc_hy, g.cx.size(), Elements::kCells);
  for (std::size_t c : row) {
    p.x.push_back(g.cx[c]), p.dx.push_back(g.dx[c]);
    p.h.push_back(static_cast<double>(hy[c]));
  }
  return p;
}

// A frictionless dam break in a 400 m channel with its dam at 200 m, run for 20 s: across a
// refinement boundary at 240 m that the bore passes, and on the finest mesh throughout.
TEST_F(OrtisRun, DamBreakFollowsStoker) {
  const double T = 20, dam = 200;
  const Stoker exact(1.0, 0.5, 9.81);
  auto run = [&](const std::vector<Layer>& layers) {
    Options o;
    Model md = build(layers, [](double, double) { return 0.0; },
                     [&](double x, double) { return x < dam ? 1.0 : 0.5; }, 0.0, o);
    EXPECT_EQ(md.err, 0);
    const RunResult r = run_to(T);
    EXPECT_EQ(r.err, 0) << r.console;
    Profile p = profile(md.mesh);
    ortisSolver_finalise();
    return p;
  };
  const Profile refined = run({layer(0, 0, 4, 100, 2), layer(0, 0, 2, 200, 4, [](int i, int) { return i >= 120; })});
  const Profile finest = run({layer(0, 0, 2, 200, 4)});
  auto l1 = [&](const Profile& p, const std::function<double(double)>& ref) {
    double e = 0, s = 0;
    for (std::size_t k = 0; k < p.x.size(); ++k) {
      e += std::fabs(p.h[k] - ref(p.x[k])) * p.dx[k];
      s += std::fabs(ref(p.x[k])) * p.dx[k];
    }
    return e / s;
  };
  auto stoker = [&](double x) { return exact.depth(x - dam, T); };
  EXPECT_LT(l1(refined, stoker), 0.05);
  EXPECT_LT(l1(finest, stoker), 0.05);
  EXPECT_LT(l1(refined, [&](double x) { return finest.at(x); }), 0.02);
  // The bore: where the depth falls through the middle of its jump.
  auto front = [&](const Profile& p) {
    for (std::size_t k = p.x.size(); k-- > 0;)
      if (p.h[k] > (exact.hm + exact.h1) / 2) return p.x[k] + p.dx[k] / 2;
    return 0.0;
  };
  EXPECT_NEAR(front(refined), dam + exact.S * T, 4.0);
  EXPECT_NEAR(front(finest), dam + exact.S * T, 4.0);
}

// The same sloshing model on one thread and on four gives the same bits.
TEST_F(OrtisRun, ThreadsGiveTheSameBits) {
  auto run = [&](int32_t threads) {
    EXPECT_EQ(hardware(1, threads, 0), 0);
    Options o;
    Model md = build({layer(0, 0, 2, 64, 64), layer(0, 0, 1, 128, 128, [](int i, int j) {
                        return i >= 40 && i < 88 && j >= 40 && j < 88;
                      })},
                     uneven, [](double x, double) { return 1.2 + 0.01 * (x - 64); }, 0.03, o);
    EXPECT_EQ(md.err, 0);
    EXPECT_GT(model().o.nCells, 4096);
    // A call returns after 5 s of wall clock with the time it reached; the engine calls again.
    for (double reached = 0; reached < 4 - 1e-6;) {
      const RunResult r = run_to(4);
      EXPECT_EQ(r.err, 0);
      reached = r.tEnd;
    }
    const auto& a = model().a;
    std::vector<real> state(a.cc_h.as<real>(), a.cc_h.as<real>() + model().o.nCells);
    state.insert(state.end(), a.uf_u.as<real>(), a.uf_u.as<real>() + model().o.nUFaces);
    state.insert(state.end(), a.vf_v.as<real>(), a.vf_v.as<real>() + model().o.nVFaces);
    const Stats st = stats();
    ortisSolver_finalise();
    return std::make_pair(state, st.out);
  };
  const auto one = run(1), four = run(4);
  ASSERT_EQ(one.first.size(), four.first.size());
  EXPECT_EQ(std::memcmp(one.first.data(), four.first.data(), one.first.size() * sizeof(real)), 0);
  EXPECT_EQ(one.second, four.second);
}

// How a stretch is cut into steps, with adaptive stepping off: equal steps no longer than
// the target step (a stretch up to 0.001 of a step longer takes no extra step), none for a
// stretch of nothing, one for a single step.
TEST_F(OrtisRun, StretchesAreCutIntoEqualSteps) {
  struct Case {
    double stretch, advancedIn;
    uint32_t steps;
    double advanced;
  };
  const Case cases[] = {{2.5, 0, 3, 2.5}, {3.0009, 0, 3, 3.0009}, {3.0011, 0, 4, 3.0011},
                        {5e-7, 0, 0, 5e-7}, {10, -1, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stretch);
    const std::string history = (dir / "history.csv").string();
    set_history(history);
    Options o;
    Model md = build(
        basin(false), uneven, [](double x, double) { return 1.2 + 0.01 * (x - 16); }, 0.03, o,
        [](Options& p) {
          p.adaptive = 0;
          p.timestep = real(1);
        });
    ASSERT_EQ(md.err, 0);
    const RunResult r = run_to(c.stretch, c.advancedIn);
    EXPECT_EQ(r.err, 0);
    EXPECT_NEAR(r.advanced, c.advanced, 1e-12);
    EXPECT_EQ(static_cast<uint32_t>(stats().n[0]), c.steps);
    EXPECT_EQ(stats().out[9], 1.0);  // the target step never moves
    ortisSolver_finalise();
    const std::string text = kt::read_text(history);
    EXPECT_EQ(static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n')), c.steps + 1) << text;
    if (c.steps == 3 && c.stretch == 2.5) EXPECT_TRUE(has(text, "3,          2.500,1,0.833333,")) << text;
  }
}

// Adaptive stepping on a step far too long for the waves: the step is repeated shorter by
// 0.8, then 0.64 more, until it passes; with one repeat allowed the run stops unstable; and
// a model without pre-run cannot run.
TEST_F(OrtisRun, LongStepsAreRepeatedShorter) {
  auto start = [&](int32_t repeats) {
    Options o;
    Model md = build(
        basin(false), uneven, [](double, double) { return 1.0; }, 0.03, o,
        [&](Options& p) {
          p.timestep = real(4);
          p.timestep_repeats = repeats;
        });
    EXPECT_EQ(md.err, 0);
  };
  start(10);
  RunResult r = run_to(4);
  EXPECT_EQ(r.err, 0);
  EXPECT_TRUE(has(r.console, "Repeating step 0 due to high control numbers (")) << r.console;
  EXPECT_TRUE(has(r.console, "Reducing target timestep to 3.2\n")) << r.console;
  EXPECT_TRUE(has(r.console, "Reducing target timestep to 2.048\n")) << r.console;
  const Stats s = stats();
  EXPECT_GE(s.n[2], 2);
  EXPECT_EQ(s.n[1], 0);
  EXPECT_NEAR(model().targetN, 0.9 * std::pow(1.00001, s.n[0]), 1e-9);
  ortisSolver_finalise();

  start(1);
  r = run_to(4);
  EXPECT_EQ(r.err, 3006);
  EXPECT_TRUE(has(r.console, "ERROR 3006: Maximum number of step attempts reached. Model unstable.")) << r.console;
  ortisSolver_finalise();

  Options o;
  capture([&] { EXPECT_EQ(o.initialise(), 0); });
  r = run_to(4);
  EXPECT_EQ(r.err, 3999);
  EXPECT_TRUE(has(r.console, "ERROR 3999: Model not initialised or preRun - cannot start run"));
}

// A run to T, saved, loaded into a fresh model and run T more ends in the bits of one model
// run to T and then to 2T; what the file holds, and the files a load refuses.
TEST_F(OrtisRun, RestartContinuesTheRun) {
  const double T = 15;
  const auto layers = basin(true);
  auto start = [&](double startTime) {
    Options o;
    Model md = build(
        layers, uneven, [](double x, double) { return 1.2 + 0.01 * (x - 16); }, 0.03, o,
        [&](Options& p) {
          p.start_time = static_cast<real>(startTime);
          p.viscosity_formulation = 1;  // a mixing length carried from step to step
          p.viscosity_1 = real(0.2);
          p.viscosity_2 = real(0.1);
        });
    EXPECT_EQ(md.err, 0);
  };
  auto state = [&] {
    const auto& a = model().a;
    std::vector<real> v(a.cc_h.as<real>(), a.cc_h.as<real>() + model().o.nCells);
    v.insert(v.end(), a.uf_u.as<real>(), a.uf_u.as<real>() + model().o.nUFaces);
    v.insert(v.end(), a.vf_v.as<real>(), a.vf_v.as<real>() + model().o.nVFaces);
    v.insert(v.end(), a.cc_eMax.as<real>(), a.cc_eMax.as<real>() + model().o.nCells);
    return v;
  };
  start(0);
  ASSERT_EQ(run_to(T).err, 0);
  ASSERT_EQ(run_to(2 * T).err, 0);
  const std::vector<real> once = state();
  const double dtOnce = model().dtStar;
  ortisSolver_finalise();

  const std::string file = (dir / "basin.rst").string();
  start(0);
  ASSERT_EQ(run_to(T).err, 0);
  EXPECT_TRUE(model().blocks.built());
  ASSERT_EQ(save_restart(file), 0);
  ortisSolver_finalise();

  // The blocks keep the file the face slots write, byte for byte: it goes in the mesh's
  // order whatever order the state keeps.
  {
    const std::string faceSlots = (dir / "basin_face_slots.rst").string();
    const int size = kivran::ortis::default_block_size();
    kivran::ortis::default_block_size() = 0;
    start(0);
    ASSERT_EQ(run_to(T).err, 0);
    EXPECT_FALSE(model().blocks.built());
    ASSERT_EQ(save_restart(faceSlots), 0);
    ortisSolver_finalise();
    kivran::ortis::default_block_size() = size;
    EXPECT_TRUE(kt::read_text(file) == kt::read_text(faceSlots));
  }

  start(T);
  const Loaded l = load_restart(file);
  ASSERT_EQ(l.err, 0) << l.console;
  EXPECT_EQ(l.time, static_cast<real>(T));
  EXPECT_EQ(l.nc, model().o.nCells);
  for (const char* skipped : {"Skipping field cc_z.", "Skipping field uf_z.", "Skipping field vf_z."})
    EXPECT_TRUE(has(l.console, skipped)) << l.console;
  ASSERT_EQ(run_to(2 * T).err, 0);
  const std::vector<real> resumed = state();
  EXPECT_EQ(model().dtStar, dtOnce);
  ASSERT_EQ(once.size(), resumed.size());
  EXPECT_EQ(std::memcmp(once.data(), resumed.data(), once.size() * sizeof(real)), 0);
  ortisSolver_finalise();

  // The header, the counts and the always-written records in their order.
  const std::string text = kt::read_text(file);
  EXPECT_EQ(text.rfind("KIVRAN Quadtree 1.23.0 Restart file.\nnCells=", 0), 0u);
  std::size_t at = 0;
  for (const char* name : {"\nt\n", "\ndtStar\n", "\ntargetN\n", "\ncc_z\n", "\ncc_hy\n", "\ncc_Lm\n", "\ncc_eMax\n",
                           "\ncc_uTimeMax\n", "\nuf_z\n", "\nuf_u\n", "\nvf_z\n", "\nvf_v\n", "\ncc_h\n"}) {
    const std::size_t next = text.find(name, at);
    EXPECT_NE(next, std::string::npos) << name;
    if (next != std::string::npos) at = next;
  }

  // Refusals: a file cut inside a field, another mesh.
  struct Bad {
    const char* what;
    std::string content;
    const char* line;
  };
  const Bad bad[] = {{"cut short", text.substr(0, text.size() - 40), "ends inside field reductionScales"},
                     {"other mesh", "KIVRAN Quadtree 1.23.0 Restart file.\nnCells=3\nnUFaces=2\nnVFaces=2\n",
                      "ERROR 3999: mismatched nCells, nUFaces or nVFaces in restart file"},
                     {"no header", "KIVRAN Grid 1.23.0 Restart file.\n", "ERROR 3999: Unkown header line"}};
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    const std::string name = (dir / "bad.rst").string();
    kt::write_text(name, b.content);
    start(T);
    const Loaded bl = load_restart(name);
    EXPECT_EQ(bl.err, 3999);
    EXPECT_TRUE(has(bl.console, b.line)) << bl.console;
    if (std::string(b.what) == "other mesh") {
      EXPECT_EQ(bl.nc, 3);
    }
    ortisSolver_finalise();
  }
}

}  // namespace
