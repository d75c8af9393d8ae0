// Speed of the quadtree mesh (the same in both builds: the mesh is double):
// - BM_BuildRefinedCell: ortisMesh_addLayer for a base cell and nine refinement layers
//   that each mark the whole cell, then ortisMesh_calculate: 349,525 cells added, 262,144
//   left after the split, with their faces, corners and links;
// - BM_BuildWide: 1000 x 1000 base cells with a block of 200 x 200 refined once and a block
//   of 100 x 100 inside it refined again (three levels, 1,240,000 cells);
// - BM_Lookup*: the position lookup that every neighbour, face and corner search of the
//   build goes through, at cell centres in a shuffled order (each a hit) and at points
//   between them (each a miss), on the built meshes.
// - BM_SolverStep/<levels>/<threads>: one accepted step of the solver (the four-stage step,
//   its control numbers, statistics and maxima) through the library's C interface, on a
//   fully wet model whose finest cells are 1 m over 1000 m x 1000 m: all of it at 1 m
//   (one level, 1,000,000 cells), or 4 m cells refined to 2 m over 248-752 m and to 1 m
//   over 374-626 m in both directions (three levels, 157,756 cells): each layer's edge lies
//   on the coarser level's lines, so 2,016 faces join two levels; items per second are cell
//   updates per second of wall time, to set beside the grid solver's BM_Step on the same
//   cells.
// - BM_FixedSteps, BM_CountedSteps: a fixed number of steps, for comparing builds by CPU
//   time or by instructions (valgrind --tool=callgrind --collect-atstart=no
//   --toggle-collect='ortisSolver_runModel*': instructions a cell update are the count over
//   steps x cells). After a fixed number of steps each prints a checksum of the state (the
//   cells' levels, depths and velocities and the faces' velocities) to stderr, which must
//   be the same for any number of threads.
// Each figure is the time per mesh, lookup or step; the counters give the mesh's sizes.

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <omp.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "kivran/real.h"
#include "kivran/solver_options.h"
#include "ortis_mesh.h"
#include "ortis_mesh_api.h"
#include "ortis_model.h"
#include "ortis_solver_api.h"

namespace {

void add(double x0, double y0, double dx, std::uint32_t nx, std::uint32_t ny, const std::vector<std::int8_t>& mask) {
  std::int32_t err = 0;
  ortisMesh_addLayer(&x0, &y0, &dx, &nx, &ny, const_cast<std::int8_t*>(mask.data()), &err);
}

// A square block of cells [lo, hi) in both directions of an n x n grid.
std::vector<std::int8_t> block(std::uint32_t n, std::uint32_t lo, std::uint32_t hi) {
  std::vector<std::int8_t> m(static_cast<std::size_t>(n) * n, 0);
  for (std::uint32_t i = lo; i < hi; ++i)
    for (std::uint32_t j = lo; j < hi; ++j) m[static_cast<std::size_t>(i) * n + j] = 1;
  return m;
}

void build_refined_cell() {
  ortisMesh_free();
  for (int l = 0; l <= 9; ++l) {
    const std::uint32_t n = 1u << l;
    add(0, 0, 512.0 / n, n, n, block(n, 0, n));
  }
}

void build_wide() {
  ortisMesh_free();
  add(0, 0, 1, 1000, 1000, block(1000, 0, 1000));
  add(0, 0, 0.5, 2000, 2000, block(2000, 800, 1200));
  add(0, 0, 0.25, 4000, 4000, block(4000, 1800, 2200));
}

void counters(benchmark::State& state, std::int32_t nc, std::int32_t nu, std::int32_t nv, std::int32_t nk) {
  state.counters["cells"] = nc;
  state.counters["u_faces"] = nu;
  state.counters["v_faces"] = nv;
  state.counters["corners"] = nk;
}

template <void (*Build)()>
void BM_Build(benchmark::State& state) {
  std::int32_t nc = 0, nu = 0, nv = 0, nk = 0, err = 0;
  for (auto _ : state) {
    Build();
    ortisMesh_calculate(&nc, &nu, &nv, &nk, &err);
    benchmark::DoNotOptimize(nc);
  }
  counters(state, nc, nu, nv, nk);
  ortisMesh_free();
}

template <void (*Build)()>
void BM_Lookup(benchmark::State& state) {
  const bool hits = state.range(0) == 1;
  Build();
  std::int32_t nc = 0, nu = 0, nv = 0, nk = 0, err = 0;
  ortisMesh_calculate(&nc, &nu, &nv, &nk, &err);
  std::vector<double> x(static_cast<std::size_t>(nc)), y(x.size()), dx(x.size());
  ortisMesh_pullCellCoords(x.data(), y.data());
  std::vector<std::int32_t> slots(x.size());
  ortisMesh_pullCellData(slots.data(), slots.data(), slots.data(), slots.data(), slots.data(), slots.data(),
                         slots.data(), slots.data(), dx.data(), slots.data(), slots.data(), slots.data());
  std::vector<std::size_t> order(x.size());
  for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  std::size_t k = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    const std::size_t c = order[k];
    const double shift = hits ? 0.0 : dx[c] / 4;  // a quarter cell off: between lattice points of the cell
    found += kivran::ortis::find_cell(x[c] + shift, y[c] + shift) >= 0;
    if (++k == order.size()) k = 0;
  }
  benchmark::DoNotOptimize(found);
  state.counters["found"] = benchmark::Counter(static_cast<double>(found) / static_cast<double>(state.iterations()));
  counters(state, nc, nu, nv, nk);
  ortisMesh_free();
}

// The library's own block size, restored after each step benchmark.
const int kDefaultBlocks = kivran::ortis::default_block_size();

// A fully wet model on the mesh just built: a flat bed, water 1 m deep tilted by 1 mm per
// 100 m so that it moves, n 0.03, a fixed step of 0.05 s; false when a call refused it.
bool solver_model(int threads, std::int32_t& nc, std::int32_t& nu, std::int32_t& nv) {
  using kivran::real;
  std::int32_t nk = 0, err = 0;
  ortisMesh_calculate(&nc, &nu, &nv, &nk, &err);
  const auto C = static_cast<std::size_t>(nc), U = static_cast<std::size_t>(nu), V = static_cast<std::size_t>(nv);
  std::vector<std::int32_t> s[8], level(C), ci(C), cj(C);
  for (auto& v : s) v.resize(C);
  std::vector<double> dx(C), x(C), y(C);
  ortisMesh_pullCellData(s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                         s[6].data(), s[7].data(), dx.data(), level.data(), ci.data(), cj.data());
  ortisMesh_pullCellCoords(x.data(), y.data());
  std::vector<std::int32_t> c1(U), c2(U), c3(V), c4(V), fl(std::max(U, V)), fi(fl.size()), fj(fl.size());
  ortisMesh_pullUFaceData(c1.data(), c2.data(), fl.data(), fi.data(), fj.data());
  ortisMesh_pullVFaceData(c3.data(), c4.data(), fl.data(), fi.data(), fj.data());
  ortisMesh_free();
  ortisSolver_finalise();
  std::int32_t hw = 1, ids[1] = {0};
  ortisSolver_setHardware(&hw, &threads, ids, &err);
  kivran::solver_options::QuadtreeOptions<real> o{};
  o.cells = nc, o.u_faces = nu, o.v_faces = nv, o.temporal_scheme = 4, o.timestep_repeats = 10,
  o.spatial_order = 2;
  o.wet_dry_depth = real(0.002), o.timestep = real(0.05), o.control_number_factor = real(1);
  o.timestep_minimum = real(0.01), o.water_density = real(1000), o.wind_wave_depth_1 = real(0.1);
  o.wind_wave_depth_2 = real(0.5), o.timestep_maximum = real(10), o.global_weir_factor = real(1);
  kivran::solver_options::IntSlots io;
  kivran::solver_options::RealSlots<real> ro;
  kivran::solver_options::encode(o, io, ro);
  ortisSolver_initialiseModel(io.data(), ro.data(), &err);
  if (err) return false;
  std::vector<std::int32_t> mat(C, 1), bc(C, -1), so(C, 0);
  std::vector<real> rdx(C), z(C, 0), hy(C), spare(C, 0);
  for (std::size_t c = 0; c < C; ++c) rdx[c] = static_cast<real>(dx[c]), hy[c] = static_cast<real>(1 + 1e-5 * x[c]);
  ortisSolver_setCellMeshZH(s[0].data(), s[1].data(), s[2].data(), s[3].data(), s[4].data(), s[5].data(),
                            s[6].data(), s[7].data(), mat.data(), bc.data(), so.data(), rdx.data(), spare.data(),
                            spare.data(), z.data(), hy.data(), &err);
  std::vector<std::int32_t> fm(std::max(U, V), 1);
  std::vector<real> fz(fm.size(), 0), fs(fm.size(), 0);
  if (!err)
    ortisSolver_setUFaceMeshZU(c1.data(), c2.data(), fm.data(), fs.data(), fs.data(), fz.data(), fs.data(), &err);
  if (!err)
    ortisSolver_setVFaceMeshZV(c3.data(), c4.data(), fm.data(), fs.data(), fs.data(), fz.data(), fs.data(), &err);
  double p = 0, n = 0.03, ks = 0, kappa = 0, il = 0, cl = 0, d[8] = {}, v[8] = {};
  if (!err) ortisSolver_addMaterialType(&p, &n, &ks, &kappa, &il, &cl, d, v, &err);
  if (!err) ortisSolver_preRun(z.data(), &err);
  return err == 0;
}

void build_uniform_metre() {
  ortisMesh_free();
  add(0, 0, 1, 1000, 1000, block(1000, 0, 1000));
}

void build_three_levels() {
  ortisMesh_free();
  add(0, 0, 4, 250, 250, block(250, 0, 250));
  add(0, 0, 2, 500, 500, block(500, 124, 376));
  add(0, 0, 1, 1000, 1000, block(1000, 374, 626));
}

// A 1000 m square of 4 m cells with four refined patches, as a model refines its streets
// or channels: each a 108 m square of 2 m cells round a 44 m square of 1 m cells. 77,056
// cells, a tenth of them (7,744) at the finest level.
void build_patches() {
  ortisMesh_free();
  const double corners[4][2] = {{100, 100}, {600, 152}, {252, 652}, {700, 700}};
  auto layer = [&](double dx, double inset, double side) {
    const auto n = static_cast<std::uint32_t>(1000 / dx);
    std::vector<std::int8_t> m(static_cast<std::size_t>(n) * n, 0);
    for (const auto& c : corners)
      for (auto i = static_cast<std::uint32_t>((c[1] + inset) / dx); i < (c[1] + inset + side) / dx; ++i)
        for (auto j = static_cast<std::uint32_t>((c[0] + inset) / dx); j < (c[0] + inset + side) / dx; ++j)
          m[static_cast<std::size_t>(i) * n + j] = 1;
    add(0, 0, dx, n, n, m);
  };
  add(0, 0, 4, 250, 250, block(250, 0, 250));
  layer(2, 0, 108);
  layer(1, 32, 44);
}

// The meshes of the step benchmarks by their first argument: 1 the uniform 1 m mesh, 3 the
// three nested levels, 10 the four refined patches.
void build_for(std::int64_t mesh) { (mesh == 1 ? build_uniform_metre : mesh == 3 ? build_three_levels : build_patches)(); }

// FNV-1a over the bits of the state's cell and face fields.
std::uint64_t state_checksum(std::int32_t nc, std::int32_t nu, std::int32_t nv) {
  using kivran::real;
  const auto C = static_cast<std::size_t>(nc);
  std::vector<real> z(C), hy(C), u(C), v(C), fz(static_cast<std::size_t>(std::max(nu, nv))), fu(fz.size());
  std::uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const std::vector<real>& a, std::size_t n) {
    const auto* b = reinterpret_cast<const unsigned char*>(a.data());
    for (std::size_t k = 0; k < n * sizeof(real); ++k) h = (h ^ b[k]) * 1099511628211ull;
  };
  ortisSolver_pullCellZHUV(z.data(), hy.data(), u.data(), v.data());
  mix(z, C), mix(hy, C), mix(u, C), mix(v, C);
  ortisSolver_pullUFaceZU(fz.data(), fu.data());
  mix(fu, static_cast<std::size_t>(nu));
  ortisSolver_pullVFaceZV(fz.data(), fu.data());
  mix(fu, static_cast<std::size_t>(nv));
  return h;
}

// The heap's bytes in use (small blocks and mapped ones).
double heap_in_use() {
  const struct mallinfo2 mi = mallinfo2();
  return static_cast<double>(mi.uordblks + mi.hblkhd);
}

void BM_SolverStep(benchmark::State& state) {
  const int threads = state.range(1) == 0 ? omp_get_max_threads() : static_cast<int>(state.range(1));
  // The cells a side of the blocks the CPU stages step (0: the face-slot path); every size
  // gives the same bits.
  const int blocks = state.range(2);
  kivran::ortis::default_block_size() = blocks;
  build_for(state.range(0));
  std::int32_t nc = 0, nu = 0, nv = 0;
  if (!solver_model(threads, nc, nu, nv)) {
    state.SkipWithError("the model was refused");
    return;
  }
  std::vector<double> plot(1, 0);
  double tEnd = 1e9, tMax = 0;
  std::int32_t err = 0;
  for (auto _ : state) {
    double advanced = -1;
    ortisSolver_runModel(&tEnd, plot.data(), &tMax, &advanced, &err);
    tEnd = 1e9;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * nc);
  state.counters["cells"] = nc;
  state.counters["threads"] = threads;
  if (state.max_iterations < 1000000)  // a fixed step count: the end state is the same each run
    std::fprintf(stderr, "levels %d threads %d blocks %d steps %lld checksum %016llx\n",
                 static_cast<int>(state.range(0)), threads, blocks, static_cast<long long>(state.iterations()),
                 static_cast<unsigned long long>(state_checksum(nc, nu, nv)));
  // What the solver holds a cell: its state, tables, blocks and tiles, freed by finalise.
  const double held = heap_in_use();
  ortisSolver_finalise();
  state.counters["bytes_a_cell"] = (held - heap_in_use()) / nc;
  kivran::ortis::default_block_size() = kDefaultBlocks;
}

}  // namespace

BENCHMARK(BM_Build<build_refined_cell>)->Name("BM_BuildRefinedCell")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<build_wide>)->Name("BM_BuildWide")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup<build_refined_cell>)->Name("BM_LookupRefinedCell")->Arg(1)->Arg(0);
BENCHMARK(BM_Lookup<build_wide>)->Name("BM_LookupWide")->Arg(1)->Arg(0);

// Meshes 1 (uniform), 3 (three levels) or 10 (refined patches); threads 1 or 0 for all
// (OMP_NUM_THREADS caps them); blocks of 16 or 8 cells a side, or 0 for the face slots.
BENCHMARK(BM_SolverStep)
    ->ArgsProduct({{1, 3, 10}, {1, 0}, {16, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3.0)
    ->UseRealTime();
// Fixed step counts for comparing two builds by their CPU time under load (perf stat -e
// task-clock): the steps past the first of BM_FixedSteps less BM_NoSteps, each with its own
// set-up, the refined meshes and the uniform mesh. Their checksums are the same for every
// thread count and block size.
BENCHMARK(BM_SolverStep)
    ->Name("BM_FixedSteps")
    ->ArgsProduct({{3, 10}, {1, 0}, {16, 8, 0}})
    ->Iterations(30)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverStep)->Name("BM_NoSteps")->ArgsProduct({{3, 10}, {1}, {16, 8, 0}})->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverStep)->Name("BM_FixedSteps1")->ArgsProduct({{1}, {1, 0}, {16, 8, 0}})->Iterations(11)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SolverStep)->Name("BM_NoSteps1")->ArgsProduct({{1}, {1}, {16, 8, 0}})->Iterations(1)->Unit(benchmark::kMillisecond);
// Three steps for counting instructions under callgrind.
BENCHMARK(BM_SolverStep)
    ->Name("BM_CountedSteps")
    ->ArgsProduct({{1, 3, 10}, {1, 0}, {16, 8, 0}})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
