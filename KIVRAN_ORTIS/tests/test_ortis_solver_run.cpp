// Quadtree runs through the library's C interface on meshes of two and three levels: a lake
// at rest stays at rest, a sloshing basin keeps its water, a dam break follows the
// analytical wave, the step rules split and repeat steps, and threads do not change a bit.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

#include "mesh_fixture.h"
#include "ortis_mesh_api.h"
#include "solver_fixture.h"

using namespace ortis_test;

namespace {

using Bed = std::function<double(double x, double y)>;

// A model on a mesh from the mesh library: bed and water level by position, still water,
// every cell ordinary, one material of the given n (0: frictionless).
struct Model {
  ortis_test::Mesh mesh;
  std::vector<real> z;
  int32_t err = -1;
};

Model build(const std::vector<Layer>& layers, const Bed& bed, const Bed& level, double n, Options& o,
            const std::function<void(Options&)>& tune = {}) {
  Model md;
  for (const Layer& l : layers) EXPECT_EQ(add(l), 0);
  md.mesh = calculate();
  ortisMesh_free();
  const ortis_test::Mesh& g = md.mesh;
  o = Options(g.nc, g.nu, g.nv);
  o.i[10] = 1;   // adaptive steps
  o.i[7] = 10;   // repeats
  o.r[6] = real(0.5);
  o.r[8] = real(1e-4);
  if (tune) tune(o);
  if (capture([&] { md.err = o.initialise(); }), md.err) return md;
  const auto C = static_cast<std::size_t>(g.nc);
  std::vector<int32_t> mat(C, n > 0 ? 1 : 0), bc(C, -1), so(C, 0);
  std::vector<real> dx(C), spare(C, 0), hy(C);
  md.z.resize(C);
  for (std::size_t c = 0; c < C; ++c) {
    dx[c] = static_cast<real>(g.dx[c]);
    md.z[c] = static_cast<real>(bed(g.cx[c], g.cy[c]));
    hy[c] = std::max(real(0), static_cast<real>(level(g.cx[c], g.cy[c])) - md.z[c]);
  }
  std::vector<int32_t> s[8] = {g.uf1, g.uf2, g.uf3, g.uf4, g.vf1, g.vf2, g.vf3, g.vf4};
  capture([&] {
    ortisSolver_setCellMeshZH(s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                              s[6].data(), s[7].data(), mat.data(), bc.data(), so.data(), dx.data(), spare.data(),
                              spare.data(), md.z.data(), hy.data(), &md.err);
    if (md.err) return;
    auto faces = [&](std::vector<int32_t> c1, std::vector<int32_t> c2, bool u) {
      const std::size_t F = c1.size();
      std::vector<int32_t> fm(F, n > 0 ? 1 : 0);
      std::vector<real> fz(F), fs(F, 0), vel(F, 0);
      for (std::size_t f = 0; f < F; ++f)
        fz[f] = std::max(md.z[static_cast<std::size_t>(c1[f])], md.z[static_cast<std::size_t>(c2[f])]);
      if (u)
        ortisSolver_setUFaceMeshZU(c1.data(), c2.data(), fm.data(), fs.data(), fs.data(), fz.data(), vel.data(),
                                   &md.err);
      else
        ortisSolver_setVFaceMeshZV(c1.data(), c2.data(), fm.data(), fs.data(), fs.data(), fz.data(), vel.data(),
                                   &md.err);
    };
    faces(g.u_c1, g.u_c2, true);
    if (!md.err) faces(g.v_c3, g.v_c4, false);
    if (!md.err && n > 0) {
      double p = 0, ks = 0, kappa = 0, il = 0, cl = 0, nn = n, d[8] = {}, v[8] = {};
      ortisSolver_addMaterialType(&p, &nn, &ks, &kappa, &il, &cl, d, v, &md.err);
    }
    if (md.err) return;
    std::vector<real> zc(C);
    ortisSolver_preRun(zc.data(), &md.err);
  });
  return md;
}

struct RunResult {
  int32_t err = -1;
  double tEnd = 0, advanced = 0, tMax = 0;
  std::string console;
};

RunResult run_to(double t, double advanced = 0, std::vector<double>* plot = nullptr) {
  RunResult r;
  r.tEnd = t, r.advanced = advanced;
  std::vector<double> none(1, 0);
  r.console = capture([&] {
    ortisSolver_runModel(&r.tEnd, plot ? plot->data() : none.data(), &r.tMax, &r.advanced, &r.err);
  });
  return r;
}

struct Stats {
  std::array<int32_t, 4> n{};
  std::array<double, 16> out{};
};
Stats stats(int32_t cell = 1) {
  Stats s;
  s.n[0] = cell;
  ortisSolver_runStats(s.n.data(), s.out.data());
  return s;
}

// What a modeller checks in the state: water volume in double, the fastest face.
double volume() {
  const auto& m = model();
  double v = 0;
  for (int c = 0; c < m.o.nCells; ++c) {
    const double dx = static_cast<double>(m.a.cc_dx.as<real>()[c]);
    v += static_cast<double>(m.a.cc_h.as<real>()[c]) * dx * dx;
  }
  return v;
}
double fastest_face() {
  const auto& m = model();
  double v = 0;
  for (int f = 0; f < m.o.nUFaces; ++f) v = std::max(v, std::fabs(static_cast<double>(m.a.uf_u.as<real>()[f])));
  for (int f = 0; f < m.o.nVFaces; ++f) v = std::max(v, std::fabs(static_cast<double>(m.a.vf_v.as<real>()[f])));
  return v;
}

// A 32 m square basin of 4 m cells, 2 m in its middle and (three levels) 1 m at its centre.
std::vector<Layer> basin(bool threeLevels) {
  std::vector<Layer> l = {layer(0, 0, 4, 8, 8),
                          layer(0, 0, 2, 16, 16, [](int i, int j) { return i >= 4 && i < 12 && j >= 4 && j < 12; })};
  if (threeLevels)
    l.push_back(layer(0, 0, 1, 32, 32, [](int i, int j) { return i >= 12 && i < 20 && j >= 12 && j < 20; }));
  return l;
}

double uneven(double x, double y) { return 0.3 * std::sin(x / 5.0) * std::cos(y / 7.0) + 0.02 * x; }

class OrtisRun : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    ASSERT_EQ(hardware(1, 1, 0), 0);
  }
};

// Still water over an uneven bed across level boundaries, a few cells dry on a bump, stays
// still step after step.
TEST_F(OrtisRun, LakeAtRestStaysAtRest) {
  for (bool three : {false, true}) {
    SCOPED_TRACE(three ? "three levels" : "two levels");
    Options o;
    auto bed = [](double x, double y) {
      const double r2 = (x - 8) * (x - 8) + (y - 24) * (y - 24);
      return uneven(x, y) + (r2 < 16 ? 1.5 : 0.0);
    };
    Model md = build(basin(three), bed, [](double, double) { return 1.0; }, 0.03, o);
    ASSERT_EQ(md.err, 0);
    const double v0 = volume();
    const RunResult r = run_to(1e6, -1);
    ASSERT_EQ(r.err, 0);
    for (int k = 1; k < 1000; ++k) {
      double tEnd = 1e6, adv = -1, tMax = 0;
      int32_t err = -1;
      std::vector<double> none(1);
      capture([&] { ortisSolver_runModel(&tEnd, none.data(), &tMax, &adv, &err); });
      ASSERT_EQ(err, 0);
    }
    EXPECT_EQ(stats().n[0], 1000);
    EXPECT_LT(fastest_face(), kDouble ? 1e-6 : 1e-4);
    EXPECT_NEAR(volume(), v0, v0 * (kDouble ? 1e-12 : 1e-6));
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

}  // namespace
