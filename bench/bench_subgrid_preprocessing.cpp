// Method C pre-processing of a domain of 500-cell rows (10 m cells) at a sample frequency of
// 31: every cell's 961 samples, every face's 31 and every corner's block fitted into the
// solver's parameters. The samples form a channel across each cell, so that every fit has
// a real curve to follow. Reported: time per pass, elements per second (items/s) and the
// process's peak resident memory (peak_rss_mb), the store included. The full 500 by 500
// cells is the case to quote (minutes: the library's curve fits dominate, perf shows
// sgs_curve_error and tanh), registered by --full; a band of 2 rows gives the rate quickly:
//   bench_subgrid_preprocessing_SP --full

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/console.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "subgrid_preprocessing/mc_preprocess.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_data.h"

namespace {

namespace gc = kivran::geometry_control;
namespace sg = kivran::subgrid_sampling;
namespace mc = kivran::subgrid_preprocessing;
using kivran::real;

constexpr int kCells = 500;
constexpr double kCell = 10.0;

double peak_rss_mb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void BM_MethodCPreProcessing(benchmark::State& state) {
  const int f = static_cast<int>(state.range(0)), rows = static_cast<int>(state.range(1));
  std::ostringstream sink;
  kivran::core::console_streams().out = &sink;
  kivran::commands::ExtrasSettings& ex = kivran::commands::control_settings().extras;
  ex.sgs = true;
  ex.sgs_approach = sg::kMethodC;
  ex.sgs_material = false;
  ex.sgs_sample_frequency[0] = f;
  gc::domains_2d().reset();
  gc::kdinit_2d_domain(1);
  gc::domain_2d().set_grid(0, 0, 0, kCell, rows, kCells);
  gc::kgc_layer_state().sgs_zh_sample_ratio = 0.5;
  const gc::Domain2D& d = gc::domain_2d();
  auto grids = std::make_unique<gc::KgcGridStore>(d.nx, d.ny);
  std::int64_t reals = 0, ints = 0;
  if (mc::sgs_allocate(0, d.nx, d.ny, reals, ints) != 0) {
    state.SkipWithError("the store could not be allocated");
    return;
  }
  // A V-shaped channel 1 m deep along each element's first sample direction.
  std::int64_t elements = 0;
  for (sg::SgsSampleTable& t : sg::sgs_state().c_store.tables)
    for (sg::SgsSampleRecord& r : t.records) {
      const std::size_t n = r.zsgs.size();
      const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
      for (std::size_t k = 0; k < n; ++k) {
        const int along = side * side == static_cast<int>(n) ? static_cast<int>(k) % side : static_cast<int>(k);
        const int width = side * side == static_cast<int>(n) ? side : static_cast<int>(n);
        r.zsgs[k] = static_cast<real>(10.0 + std::fabs(2.0 * along / std::max(width - 1, 1) - 1.0));
      }
      ++elements;
    }
  for (auto _ : state) {
    mc::sgs_pre_proc_elev(0, 1, "Domain_001", grids->grids());
    benchmark::DoNotOptimize(grids->grids().zc(3, 3));
  }
  state.SetItemsProcessed(state.iterations() * elements);
  state.counters["peak_rss_mb"] = peak_rss_mb();
  mc::sgs_release_elevations(0);
}
BENCHMARK(BM_MethodCPreProcessing)->Args({31, 2})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // --full adds the 500 by 500 cells (a quarter of an hour in single precision, hours in
  // double).
  std::vector<char*> args;
  bool full = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--full")
      full = true;
    else
      args.push_back(argv[i]);
  }
  if (full)
    benchmark::RegisterBenchmark("BM_MethodCPreProcessing", BM_MethodCPreProcessing)
        ->Args({31, 500})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
