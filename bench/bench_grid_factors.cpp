// Cost of the map-grid factors (set-up) and of one quantity filled through them (each
// output time), for a mesh of 2 x 200 x 200 triangles on grids of growing resolution.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "gridded_inputs/grid_factors.h"

namespace {

namespace gi = kivran::gridded_inputs;

gi::MapMesh lattice(int n, double h) {
  gi::MapMesh m;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) m.push_node(i * h, j * h);
  const auto node = [&](int i, int j) { return j * (n + 1) + i + 1; };
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      m.push_triangle({node(i, j), node(i + 1, j), node(i + 1, j + 1)});
      m.push_triangle({node(i, j), node(i + 1, j + 1), node(i, j + 1)});
    }
  m.size_arrays();
  for (std::int32_t k = 1; k <= m.n_nodes(); ++k) m.value(k, 1) = static_cast<float>(k % 97);
  return m;
}

// Grid points per side as the argument; the mesh spans 1000 m.
void BM_GridFactors(benchmark::State& state) {
  gi::MapMesh mesh = lattice(200, 5.0);
  const auto n = static_cast<std::int32_t>(state.range(0));
  gi::GridFactors f;
  f.resize(n, n);
  std::vector<std::int32_t> counts;
  for (auto _ : state) {
    gi::calc_grid_interp_factors(0, 0, 0, 1000.0 / n, 1000.0 / n, counts, mesh, f);
    benchmark::DoNotOptimize(f.element.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_GridFactors)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_MapGridFill(benchmark::State& state) {
  gi::MapMesh mesh = lattice(200, 5.0);
  const auto n = static_cast<std::int32_t>(state.range(0));
  gi::GridFactors f;
  f.resize(n, n);
  std::vector<std::int32_t> counts;
  gi::calc_grid_interp_factors(0, 0, 0, 1000.0 / n, 1000.0 / n, counts, mesh, f);
  std::vector<float> out;
  for (auto _ : state) {
    gi::map_grid_fill(f, 1, n, 1, n, mesh, 0, 1, 1, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_MapGridFill)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
