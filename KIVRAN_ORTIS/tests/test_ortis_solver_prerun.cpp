// Pre-run of a quadtree model and the flux evaluation it starts: the inputs checked against
// each other, the start state handed back, face depths and roughness, and the cell rates of
// a sloping one-level mesh stepping from an inflow without losing water.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>

#include "ortis_fluxes.h"
#include "ortis_stages.h"
#include "solver_fixture.h"

using namespace ortis_test;
namespace ot = kivran::ortis;

namespace {

// A one-level mesh of nx x ny square cells of size dx, cell (row, column) at index
// row * nx + column, rows rising northwards; every interior face, u-faces row by row then
// v-faces row by row. The bed falls eastwards by slope per metre.
struct Mesh {
  int nx, ny;
  real dx;
  int32_t cells() const { return nx * ny; }
  int32_t uFaces() const { return (nx - 1) * ny; }
  int32_t vFaces() const { return nx * (ny - 1); }
  int32_t cell(int row, int col) const { return row * nx + col; }
  int32_t uFace(int row, int col) const { return row * (nx - 1) + col; }  // east of (row, col)
  int32_t vFace(int row, int col) const { return row * nx + col; }        // north of (row, col)
  real zAt(int col, real slope) const { return real(10) - slope * dx * real(col); }
};

struct MeshInput {
  std::vector<int32_t> mat, bc;
  std::vector<real> hy;
  real slope = 0;
  std::vector<real> u, v;
  int32_t faceMaterial = 0;
};

int32_t set_mesh(const Mesh& g, MeshInput in) {
  const std::size_t n = static_cast<std::size_t>(g.cells());
  std::vector<int32_t> s[8];
  for (auto& a : s) a.assign(n, -1);
  std::vector<real> dx(n, g.dx), z(n), spare(n, 0);
  for (int r = 0; r < g.ny; ++r)
    for (int c = 0; c < g.nx; ++c) {
      const auto i = static_cast<std::size_t>(g.cell(r, c));
      z[i] = g.zAt(c, in.slope);
      if (c > 0) s[0][i] = s[1][i] = g.uFace(r, c - 1);
      if (c + 1 < g.nx) s[2][i] = s[3][i] = g.uFace(r, c);
      if (r > 0) s[4][i] = s[5][i] = g.vFace(r - 1, c);
      if (r + 1 < g.ny) s[6][i] = s[7][i] = g.vFace(r, c);
    }
  if (in.mat.empty()) in.mat.assign(n, 0);
  if (in.bc.empty()) in.bc.assign(n, -1);
  if (in.hy.empty()) in.hy.assign(n, 0);
  std::vector<int32_t> so(n, 0);
  int32_t err = -1;
  capture([&] {
    ortisSolver_setCellMeshZH(s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                              s[6].data(), s[7].data(), in.mat.data(), in.bc.data(), so.data(), dx.data(),
                              spare.data(), spare.data(), z.data(), in.hy.data(), &err);
  });
  if (err) return err;
  const auto nu = static_cast<std::size_t>(g.uFaces()), nv = static_cast<std::size_t>(g.vFaces());
  std::vector<int32_t> c1(nu), c2(nu), c3(nv), c4(nv), mu(nu, in.faceMaterial), mv(nv, in.faceMaterial);
  std::vector<real> zu(nu), zv(nv), su(nu, 0), sv(nv, 0);
  for (int r = 0; r < g.ny; ++r)
    for (int c = 0; c + 1 < g.nx; ++c) {
      const auto f = static_cast<std::size_t>(g.uFace(r, c));
      c1[f] = g.cell(r, c), c2[f] = g.cell(r, c + 1);
      zu[f] = std::max(z[static_cast<std::size_t>(c1[f])], z[static_cast<std::size_t>(c2[f])]);
    }
  for (int r = 0; r + 1 < g.ny; ++r)
    for (int c = 0; c < g.nx; ++c) {
      const auto f = static_cast<std::size_t>(g.vFace(r, c));
      c3[f] = g.cell(r, c), c4[f] = g.cell(r + 1, c);
      zv[f] = z[static_cast<std::size_t>(c3[f])];
    }
  if (in.u.empty()) in.u.assign(nu, 0);
  if (in.v.empty()) in.v.assign(nv, 0);
  ortisSolver_setUFaceMeshZU(c1.data(), c2.data(), mu.data(), su.data(), su.data(), zu.data(), in.u.data(), &err);
  if (err) return err;
  ortisSolver_setVFaceMeshZV(c3.data(), c4.data(), mv.data(), sv.data(), sv.data(), zv.data(), in.v.data(), &err);
  return err;
}

int32_t material(double n, std::vector<double> depths = {}, std::vector<double> values = {}) {
  double p = 0, ks = 0, kappa = 0, il = 0, cl = 0;
  depths.resize(8, 0), values.resize(8, 0);
  int32_t err = -1;
  capture([&] { ortisSolver_addMaterialType(&p, &n, &ks, &kappa, &il, &cl, depths.data(), values.data(), &err); });
  return err;
}

int32_t boundary_graph() {
  int32_t type = 1, interpolation = 2, n = 2, trigger = 0, direction = 0, err = -1;
  double t[2] = {0, 100}, v[2] = {1, 1}, value = 0;
  capture([&] {
    ortisSolver_addBoundaryGraph(&type, &interpolation, &n, t, v, &trigger, &direction, &value, &err);
  });
  return err;
}

// Pre-run with what it prints.
struct PreRun {
  int32_t err = -1;
  std::vector<real> z;
  std::string console;
};
PreRun pre_run(std::size_t nCells) {
  PreRun r;
  r.z.assign(nCells, real(-7));
  r.console = capture([&] { ortisSolver_preRun(r.z.data(), &r.err); });
  return r;
}

template <class V>
std::vector<V> host(const ot::StateArray& a, std::size_t n) {
  return mesh_values<V>(a, n, Elements::kCells);
}

}  // namespace

using OrtisPreRun = SolverTest;

// Every input a kernel would index past is refused with 3999, the caller's array untouched
// and the run not marked ready; the graph-free codes pass whatever the number of graphs.
TEST_F(OrtisPreRun, RefusesWhatTheKernelsCouldNotIndex) {
  const Mesh g{3, 2, 10};
  struct Case {
    const char* what;
    std::function<void(MeshInput&)> edit;
    int graphs, materials;
    bool faceOffMesh;
    const char* line;
  };
  const Case cases[] = {
      {"code past the graphs", [](MeshInput& m) { m.bc[4] = 2; }, 2, 0, false,
       "ERROR 3999: cell with bc code = 2, but only 2 boundaryGraphs"},
      {"graph code without graphs", [](MeshInput& m) { m.bc[0] = 0; }, 0, 0, false,
       "ERROR 3999: cell with bc code = 0, but only 0 boundaryGraphs"},
      {"code below -16", [](MeshInput& m) { m.bc[1] = -17; }, 1, 0, false,
       "ERROR 3999: cell with bc code = -17, but only 1 boundaryGraphs"},
      {"cell material past the table", [](MeshInput& m) { m.mat[5] = 2; }, 0, 1, false,
       "ERROR 3999: cell 5 has material id 2, but only 1 materials"},
      {"face links off the mesh", [](MeshInput&) {}, 0, 0, true,
       "ERROR 3999: u face 1 links cell 6, but the mesh has 6 cells"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o(g.cells(), g.uFaces(), g.vFaces());
    ASSERT_EQ(o.initialise(), 0);
    MeshInput in;
    in.bc.assign(6, -1);
    in.mat.assign(6, 0);
    c.edit(in);
    ASSERT_EQ(set_mesh(g, in), 0);
    for (int k = 0; k < c.graphs; ++k) ASSERT_EQ(boundary_graph(), 0);
    for (int k = 0; k < c.materials; ++k) ASSERT_EQ(material(0.03), 0);
    if (c.faceOffMesh) model().a.uf_c2.as<int32_t>()[place(Elements::kUFaces, 1)] = 6;
    const PreRun r = pre_run(6);
    EXPECT_EQ(r.err, 3999);
    EXPECT_TRUE(has(r.console, c.line)) << r.console;
    EXPECT_EQ(r.z, std::vector<real>(6, real(-7)));
    EXPECT_FALSE(ot::solver().preRun);
    ortisSolver_finalise();
  }
}

// A successful pre-run hands back the elevations, counts the cells of each graph, and
// starts the maxima at the start state.
TEST_F(OrtisPreRun, StartState) {
  const Mesh g{3, 2, 10};
  for (int graphs : {0, 2}) {
    SCOPED_TRACE(graphs);
    Options o(g.cells(), g.uFaces(), g.vFaces());
    o.start_time = real(3600);
    ASSERT_EQ(o.initialise(), 0);
    MeshInput in;
    in.slope = real(0.01);
    in.hy = {0, real(0.5), 1, 0, 0, real(0.25)};
    in.bc = {-1, -16, graphs ? 1 : -1, -15, graphs ? 1 : -14, -13};
    ASSERT_EQ(set_mesh(g, in), 0);
    for (int k = 0; k < graphs; ++k) ASSERT_EQ(boundary_graph(), 0);
    const PreRun r = pre_run(6);
    ASSERT_EQ(r.err, 0) << r.console;
    EXPECT_TRUE(has(r.console, "VELIX: Performing prerun\n"));
    EXPECT_TRUE(ot::solver().preRun);
    const std::vector<real> z = host<real>(model().a.cc_z, 6), eMax = host<real>(model().a.cc_eMax, 6);
    EXPECT_EQ(r.z, z);
    EXPECT_EQ(z[2], g.zAt(2, in.slope));
    // Dry cells hold the dry depth once the depths are taken from the stored water.
    const std::vector<real> hy = host<real>(model().a.cc_hy, 6);
    EXPECT_EQ(hy[0], model().o.dryDepthThreshold);
    // A level boundary below its cell's bed leaves the wet depth there, not a dry one.
    EXPECT_EQ(hy[2], graphs ? model().o.wetDepthThreshold : real(1));
    // The first ring next to the HX cell is marked; marked cells keep their codes.
    const std::vector<int32_t> bc = host<int32_t>(model().a.cc_bc, 6);
    EXPECT_EQ(bc[0], -14);
    EXPECT_EQ(bc[5], -13);
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(eMax[i], z[i] + hy[i]);
    EXPECT_EQ(host<real>(model().a.cc_eTimeMax, 6), std::vector<real>(6, real(3600)));
    EXPECT_EQ(host<real>(model().a.cc_uMax, 6), std::vector<real>(6, real(0)));
    if (graphs) {
      EXPECT_TRUE(has(r.console, "Boundary level graph   0 referenced by          0 cells\n"));
      EXPECT_TRUE(has(r.console, "Boundary level graph   1 referenced by          2 cells\n"));
    } else {
      EXPECT_FALSE(has(r.console, "Boundary level graph"));
      EXPECT_EQ(model().t.boundaryData1Dev.p, nullptr);
    }
    // The host copies of the mesh call go once the model is pre-run, and a second pre-run,
    // which would read them, is refused with the state as it was.
    const ot::Tables& t = model().t;
    EXPECT_EQ(t.host_cc_bc.capacity() + t.host_cc_so.capacity() + t.host_cc_dx.capacity() + t.host_cc_z.capacity() +
                  t.host_hydroGraphRefs.capacity() + t.host_hydroGraphWeights.capacity(),
              0u);
    const PreRun again = pre_run(6);
    EXPECT_EQ(again.err, 3999) << again.console;
    EXPECT_TRUE(has(again.console, "Model already pre-run")) << again.console;
    EXPECT_EQ(again.z, std::vector<real>(6, real(-7)));
    EXPECT_EQ(host<real>(model().a.cc_hy, 6), hy);
    ortisSolver_finalise();
  }
}

// Face depths on a two-cell mesh: wet state, upwind flow area and friction depth, and n
// from a constant material at once and from a depth table by at most a tenth per call.
TEST_F(OrtisPreRun, FaceDepthAndRoughness) {
  const Mesh g{2, 1, 10};
  struct Case {
    const char* what;
    real hL, hR, u;
    int32_t mat;
    int32_t wet;
    real area, n;
  };
  const Case cases[] = {
      {"both dry keep their n", 0, 0, 1, 1, 0, 0, real(0.01)},
      {"still water has no head", 1, real(0.5), 0, 1, 1, 0, real(0.03)},
      {"flow from the left", 1, real(0.5), 1, 1, 1, real(10), real(0.03)},
      {"flow from the right", real(0.4), real(0.6), -1, 1, 1, real(6), real(0.03)},
      {"against the flow from a dry cell", 0, real(0.5), 1, 1, 1, 0, real(0.03)},
      {"depth table moves a tenth", 1, 1, 1, 2, 1, real(10), real(0.011)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Options o(2, 1, 0);
    ASSERT_EQ(o.initialise(), 0);
    MeshInput in;
    in.hy = {c.hL, c.hR};
    in.u = {c.u};
    in.faceMaterial = c.mat;
    ASSERT_EQ(set_mesh(g, in), 0);
    ASSERT_EQ(material(0.03), 0);
    ASSERT_EQ(material(-1, {0, 10}, {0.05, 0.05}), 0);
    const PreRun r = pre_run(2);
    ASSERT_EQ(r.err, 0) << r.console;
    EXPECT_EQ(model().a.uf_wet.as<int32_t>()[0], c.wet);
    EXPECT_NEAR(model().a.uf_a.as<real>()[0], c.area, 1e-5);
    EXPECT_NEAR(model().a.uf_n.as<real>()[0], c.n, 1e-7);
    // The volume flux is the area times the velocity.
    EXPECT_EQ(model().a.uf_phu.as<real>()[0], model().a.uf_a.as<real>()[0] * c.u);
    ortisSolver_finalise();
  }
}

// A sloping 5 x 3 mesh with water moving east and north and an inflow in one cell: the
// cells' rates move exactly the inflow, so stepping the stored water keeps the volume to
// the inflow's total.
TEST_F(OrtisPreRun, SlopeWithInflowKeepsItsVolume) {
  const Mesh g{5, 3, 10};
  Options o(g.cells(), g.uFaces(), g.vFaces());
  ASSERT_EQ(o.initialise(), 0);
  MeshInput in;
  in.slope = real(0.001);
  in.hy.assign(15, real(0.2));
  in.u.assign(static_cast<std::size_t>(g.uFaces()), real(0.3));
  in.v.assign(static_cast<std::size_t>(g.vFaces()), real(0.1));
  in.mat.assign(15, 1);
  in.faceMaterial = 1;
  ASSERT_EQ(set_mesh(g, in), 0);
  ASSERT_EQ(material(0.03), 0);
  ASSERT_EQ(pre_run(15).err, 0);
  ot::Model& m = model();
  const real area = g.dx * g.dx, inflowRate = real(1e-3);  // m per s over one cell
  m.a.cc_sa.as<real>()[place(Elements::kCells, static_cast<std::size_t>(g.cell(1, 0)))] = inflowRate;
  auto volume = [&] {
    const real* h = m.a.cc_h.as<real>();
    double v = 0;
    for (int i = 0; i < 15; ++i) v += static_cast<double>(h[i]) * static_cast<double>(area);
    return v;
  };
  const double v0 = volume(), dt = 0.5;
  const int steps = 200;
  for (int k = 0; k < steps; ++k) {
    ot::stage_evaluate_fluxes(dt);
    ot::stage_cell_derivs(dt, nullptr);
    if (k == 0) {
      // Interior faces only: what leaves one cell enters its neighbour.
      const std::vector<real> hDot = host<real>(m.a.cc_hDot, 15);
      double sum = 0;
      for (int i = 0; i < 15; ++i) sum += static_cast<double>(hDot[i]) * static_cast<double>(area);
      EXPECT_NEAR(sum, static_cast<double>(inflowRate * area), kDouble ? 1e-12 : 1e-5);
      EXPECT_LT(hDot[g.cell(2, 0)], 0);  // the west column drains east
      EXPECT_GT(hDot[g.cell(2, 4)], 0);  // and the east column fills
    }
    ot::stage_vector_add_coeff(m.cells, 15, m.a.cc_h.p, m.a.cc_hDot.p, static_cast<real>(dt), m.a.cc_h.p);
  }
  const double inflow = static_cast<double>(inflowRate * area) * dt * steps;
  EXPECT_NEAR(volume() - v0, inflow, inflow * (kDouble ? 1e-6 : 1e-3));
}

// On GPU hardware the module must carry the version the library is built for.
TEST_F(OrtisPreRun, ModuleVersionOnGpu) {
  for (int version : {12300, 12299}) {
    SCOPED_TRACE(version);
    gpu();
    driver.module(1, version);
    const Mesh g{2, 1, 10};
    Options o(2, 1, 0);
    ASSERT_EQ(o.initialise(), 0);
    ASSERT_EQ(set_mesh(g, {}), 0);
    const PreRun r = pre_run(2);
    EXPECT_EQ(r.err, version == 12300 ? 0 : 3999) << r.console;
    EXPECT_EQ(has(r.console, "ERROR 3999: ptx file version mismatch"), version != 12300);
    ortisSolver_finalise();
    driver.reset();
  }
}

// The mixing length grows one cell per call from the mesh edge inwards, never past the
// depth: on a 4 x 3 mesh of 10 m cells only the two inner cells reach beyond half a cell.
TEST_F(OrtisPreRun, MixingLengthFromTheEdges) {
  const Mesh g{4, 3, 10};
  Options o(g.cells(), g.uFaces(), g.vFaces());
  o.viscosity_formulation = 1;
  ASSERT_EQ(o.initialise(), 0);
  MeshInput in;
  in.hy.assign(12, real(20));
  in.hy[static_cast<std::size_t>(g.cell(0, 3))] = real(3);
  ASSERT_EQ(set_mesh(g, in), 0);
  ASSERT_EQ(pre_run(12).err, 0);
  auto lm = [&](int r, int c) { return host<real>(model().a.cc_Lm, 12)[static_cast<std::size_t>(g.cell(r, c))]; };
  EXPECT_EQ(lm(1, 1), real(5));
  EXPECT_EQ(lm(0, 3), real(3));
  for (int call = 0; call < 2; ++call) {
    ot::stage_update_lm();
    EXPECT_EQ(lm(1, 1), real(15));
    EXPECT_EQ(lm(1, 2), real(15));
    EXPECT_EQ(lm(0, 0), real(5));
    EXPECT_EQ(lm(2, 1), real(5));
    EXPECT_EQ(lm(0, 3), real(3));
  }
}
