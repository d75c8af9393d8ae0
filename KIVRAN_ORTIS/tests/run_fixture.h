#pragma once
// Quadtree models for run tests, built through the library's C interface on a mesh from the
// mesh library: the model, its runs, its statistics and what a modeller reads in its state.

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mesh_fixture.h"
#include "ortis_mesh_api.h"
#include "solver_fixture.h"

namespace ortis_test {

using Bed = std::function<double(double x, double y)>;

// A model on a mesh from the mesh library: bed and water level by position, still water,
// every cell ordinary, one material of the given n (0: frictionless).
struct Model {
  ortis_test::Mesh mesh;
  std::vector<real> z;
  int32_t err = -1;
};

// What a model adds to the still, ordinary start: options, cell codes, face elevations by
// position (else the higher of the two cells), starting face velocities, and the input
// calls between the mesh and pre-run.
struct ModelSetup {
  std::function<void(Options&)> tune;
  std::function<int32_t(double x, double y)> code;
  Bed faceBed, uVelocity;
  std::function<void(const ortis_test::Mesh&)> inputs;
  double initialLoss = 0, continuingLoss = 0;  // of the one material
};

inline Model build(const std::vector<Layer>& layers, const Bed& bed, const Bed& level, double n, Options& o,
                   const ModelSetup& set) {
  const auto& tune = set.tune;
  Model md;
  for (const Layer& l : layers) EXPECT_EQ(add(l), 0);
  md.mesh = calculate();
  ortisMesh_free();
  const ortis_test::Mesh& g = md.mesh;
  o = Options(g.nc, g.nu, g.nv);
  o.adaptive = 1;           // adaptive steps
  o.timestep_repeats = 10;  // repeats
  o.timestep = real(0.5);
  o.timestep_minimum = real(1e-4);
  if (tune) tune(o);
  if (capture([&] { md.err = o.initialise(); }), md.err) return md;
  const auto C = static_cast<std::size_t>(g.nc);
  std::vector<int32_t> mat(C, n > 0 ? 1 : 0), bc(C, -1), so(C, 0);
  std::vector<real> dx(C), spare(C, 0), hy(C);
  md.z.resize(C);
  for (std::size_t c = 0; c < C; ++c) {
    dx[c] = static_cast<real>(g.dx[c]);
    md.z[c] = static_cast<real>(bed(g.cx[c], g.cy[c]));
    if (set.code) bc[c] = set.code(g.cx[c], g.cy[c]);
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
      const std::vector<double>&fx = u ? g.ux : g.vx, &fy = u ? g.uy : g.vy;
      std::vector<int32_t> fm(F, n > 0 ? 1 : 0);
      std::vector<real> fz(F), fs(F, 0), vel(F, 0);
      for (std::size_t f = 0; f < F; ++f) {
        fz[f] = set.faceBed ? static_cast<real>(set.faceBed(fx[f], fy[f]))
                            : std::max(md.z[static_cast<std::size_t>(c1[f])], md.z[static_cast<std::size_t>(c2[f])]);
        if (u && set.uVelocity) vel[f] = static_cast<real>(set.uVelocity(fx[f], fy[f]));
      }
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
      double p = 0, ks = 0, kappa = 0, il = set.initialLoss, cl = set.continuingLoss, nn = n, d[8] = {}, v[8] = {};
      ortisSolver_addMaterialType(&p, &nn, &ks, &kappa, &il, &cl, d, v, &md.err);
    }
    if (md.err) return;
    if (set.inputs) set.inputs(g);
    std::vector<real> zc(C);
    ortisSolver_preRun(zc.data(), &md.err);
  });
  return md;
}
inline Model build(const std::vector<Layer>& layers, const Bed& bed, const Bed& level, double n, Options& o,
                   const std::function<void(Options&)>& tune = {}) {
  return build(layers, bed, level, n, o, ModelSetup{tune, {}, {}, {}, {}, 0, 0});
}

struct RunResult {
  int32_t err = -1;
  double tEnd = 0, advanced = 0, tMax = 0;
  std::string console;
};

// Runs the model to time t as the engine does: a call returns after 5 s of wall clock with the
// time it reached, so a slow build or a loaded machine takes several calls; a single step
// (advanced < 0) is one call. advanced comes back as the time run over all the calls.
inline RunResult run_to(double t, double advanced = 0, std::vector<double>* plot = nullptr) {
  RunResult r;
  std::vector<double> none(1, 0);
  double total = 0;
  for (;;) {
    r.tEnd = t, r.advanced = advanced;
    r.console += capture([&] {
      ortisSolver_runModel(&r.tEnd, plot ? plot->data() : none.data(), &r.tMax, &r.advanced, &r.err);
    });
    total += r.advanced;
    if (advanced < 0 || r.err != 0 || std::fabs(r.tEnd - t) < 1e-6 || r.advanced <= 0) break;
  }
  if (advanced >= 0) r.advanced = total;
  return r;
}

// Saves the model to a restart file; the error code.
inline int32_t save_restart(const std::string& file) {
  int32_t err = -1;
  capture([&] { ortisSolver_saveRestartFile(file.data(), &err, static_cast<int32_t>(file.size())); });
  return err;
}
// Loads a restart file (the elevations only with loadZ), with the counts and time it hands back and what
// it printed.
struct Loaded {
  int32_t err = -1, nc = 0, nu = 0, nv = 0;
  real time = 0, dtStar = 0;
  std::string console;
};
inline Loaded load_restart(const std::string& file, int32_t loadZ = 0) {
  Loaded l;
  l.console = capture([&] {
    ortisSolver_loadRestartFile(file.data(), &l.nc, &l.nu, &l.nv, &l.time, &l.dtStar, &loadZ, &l.err,
                                static_cast<int32_t>(file.size()));
  });
  return l;
}

struct Stats {
  std::array<int32_t, 4> n{};
  std::array<double, 16> out{};
};
inline Stats stats(int32_t cell = 1) {
  Stats s;
  s.n[0] = cell;
  ortisSolver_runStats(s.n.data(), s.out.data());
  return s;
}

// What a modeller checks in the state: water volume in double, the fastest face.
inline double volume() {
  const auto& m = model();
  double v = 0;
  for (int c = 0; c < m.o.nCells; ++c) {
    const double dx = static_cast<double>(m.a.cc_dx.as<real>()[c]);
    v += static_cast<double>(m.a.cc_h.as<real>()[c]) * dx * dx;
  }
  return v;
}
inline double fastest_face() {
  const auto& m = model();
  double v = 0;
  for (int f = 0; f < m.o.nUFaces; ++f) v = std::max(v, std::fabs(static_cast<double>(m.a.uf_u.as<real>()[f])));
  for (int f = 0; f < m.o.nVFaces; ++f) v = std::max(v, std::fabs(static_cast<double>(m.a.vf_v.as<real>()[f])));
  return v;
}

class OrtisRun : public SolverTest {
 protected:
  void SetUp() override {
    SolverTest::SetUp();
    ASSERT_EQ(hardware(1, 1, 0), 0);
  }
};

}  // namespace ortis_test
