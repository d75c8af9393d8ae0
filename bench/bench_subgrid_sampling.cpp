// Sub-grid sampling of a binary raster (5 m cells) onto a domain of 10 m cells, 1000 columns
// wide, Method B: every cell, u-face, v-face and corner sampled at n points a side (n x n for
// cells and corners). The raster is flat, so that each element's curve fit is the flat case
// and the figure is the sampling's own: raster samples per second (items/s). The rows argument
// sets the domain's rows: the rate does not depend on it, so the 31-a-side case runs a band.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "subgrid_sampling/sgs_data.h"
#include "subgrid_sampling/sgs_grid_sampling.h"

namespace {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
using kivran::real;

constexpr int kColumns = 1000;
constexpr double kCell = 10.0;

// A flat .flt raster of 5 m cells over the domain and one cell beyond it.
std::string raster(int rows) {
  const std::string base = (std::filesystem::temp_directory_path() / ("bench_sgs_" + std::to_string(rows))).string();
  const int nc = static_cast<int>((kColumns + 2) * kCell / 5), nr = static_cast<int>((rows + 2) * kCell / 5);
  std::ofstream(base + ".hdr") << "ncols " << nc << "\nnrows " << nr << "\nxllcorner " << -kCell << "\nyllcorner "
                               << -kCell << "\ncellsize 5\nNODATA_value -9999\nbyteorder LSBFIRST\n";
  const std::vector<float> v(static_cast<std::size_t>(nc) * static_cast<std::size_t>(nr), 10.0f);
  std::ofstream(base + ".flt", std::ios::binary).write(reinterpret_cast<const char*>(v.data()),
                                                        static_cast<std::streamsize>(v.size() * sizeof(float)));
  return base + ".flt";
}

void BM_SgsRasterSamples(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  std::ostringstream sink;
  kivran::core::console_streams().out = &sink;
  kivran::commands::control_settings().extras.sgs = true;
  kivran::commands::control_settings().extras.sgs_approach = sg::kMethodB;
  gc::domains_2d().reset();
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(0, 0, 0, kCell, rows, kColumns);
  const gc::Domain2D& d = gc::domain_2d();
  gc::kgc_layer_state().sgs_sample_distance[1] = kCell / (n - 1);
  gc::kgc_run_state().sgs_frequency_limit = {127, 127};
  gc::KgcGridStore store(d.nx, d.ny);
  std::int64_t reals = 0, ints = 0;
  sg::sgs_allocate_coefficients(0, d.nx, d.ny, reals, ints);
  const std::string file = raster(rows);
  std::vector<gc::XfPoint> list(static_cast<std::size_t>(4 * d.nx * d.ny));
  for (auto _ : state) {
    sg::SgsGridCall call;
    call.file = file;
    call.grids = &store.grids();
    call.list = &list;
    sg::sgs_read_grid_elevations(call);
    benchmark::DoNotOptimize(call.count);
    sg::sgs_free_temp_arrays();
  }
  // Elements sampled: the window's cells and one more row and column of each kind.
  const std::int64_t elements = static_cast<std::int64_t>(rows + 1) * (kColumns + 1);
  state.SetItemsProcessed(state.iterations() * elements * (2LL * n * n + 2LL * n));
  std::remove(file.c_str());
}
BENCHMARK(BM_SgsRasterSamples)->Args({9, 1000})->Args({31, 50})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
