// Cost of building the output mesh of one square domain (cells per side as the argument),
// with the triangle stores on and a second output zone over half the cells; no files.

#include <benchmark/benchmark.h>

#include <sstream>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "geometry_control/kgc_state.h"
#include "packaging/mesh_writer.h"

namespace {

namespace gc = kivran::geometry_control;
namespace pk = kivran::packaging;

void BM_OutputMesh(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::ostringstream sink;
  kivran::core::console_streams().out = &sink;
  kivran::control_passes::zone_outputs().reset();
  gc::Domain2D grid;
  grid.set_grid(0.0, 0.0, 0.0, 5.0, n, n);
  gc::KgcGridStore store(grid.nx, grid.ny);
  gc::KgcGrids& g = store.grids();
  for (int j = 3; j <= n + 2; ++j)
    for (int i = 3; i <= n + 2; ++i) g.code(i, j) = (i * 7 + j * 3) % 11 == 0 ? 0 : 1;
  const std::size_t cells = static_cast<std::size_t>(grid.nx) * static_cast<std::size_t>(grid.ny);
  std::vector<kivran::logical4> whole(cells, kivran::kTrue4), half(cells, kivran::kFalse4);
  for (std::size_t k = 0; k < cells / 2; ++k) half[k] = kivran::kTrue4;
  pk::DomainMeshInput in = pk::domain_mesh_input(grid, g);
  in.zone_cells = {whole, half};
  pk::MeshRunSettings run;
  run.zones.resize(2);
  run.zones[0].store = true;
  for (auto _ : state) {
    pk::kdwr2dmf(0, run, in);
    benchmark::DoNotOptimize(pk::mesh_writer_state().stores.geometry.n_nodes());
  }
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_OutputMesh)->Arg(200)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
