// Speed of the quadtree mesh (the same in both builds: the mesh is double):
// - BM_BuildRefinedCell: ortisMesh_addLayer for a base cell and nine refinement layers
//   that each mark the whole cell, then ortisMesh_calculate: 349,525 cells added, 262,144
//   left after the split, with their faces, corners and links;
// - BM_BuildWide: 1000 x 1000 base cells with a block of 200 x 200 refined once and a block
//   of 100 x 100 inside it refined again (three levels, 1,240,000 cells);
// - BM_Lookup*: the position lookup that every neighbour, face and corner search of the
//   build goes through, at cell centres in a shuffled order (each a hit) and at points
//   between them (each a miss), on the built meshes.
// Each figure is the time per mesh or per lookup; the counters give the mesh's sizes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "ortis_mesh.h"
#include "ortis_mesh_api.h"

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

}  // namespace

BENCHMARK(BM_Build<build_refined_cell>)->Name("BM_BuildRefinedCell")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build<build_wide>)->Name("BM_BuildWide")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Lookup<build_refined_cell>)->Name("BM_LookupRefinedCell")->Arg(1)->Arg(0);
BENCHMARK(BM_Lookup<build_wide>)->Name("BM_LookupWide")->Arg(1)->Arg(0);

BENCHMARK_MAIN();
