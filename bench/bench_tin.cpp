// TIN creation over a square region of a 100 by 100 grid of 1 m cells with n scattered inner
// points: every triangle is applied to the grid as it is made. Each edge's best point is
// sought among all inner points, so the cost grows with the square of n.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "core/console.h"
#include "elevation/tin_surface.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"

namespace {

namespace el = kivran::elevation;
namespace gc = kivran::geometry_control;

void BM_TinCreation(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::ostringstream sink;
  kivran::core::console_streams().out = &sink;
  gc::domain_2d().set_grid(0, 0, 0, 1, 100, 100);
  gc::KgcGridStore store(gc::domain_2d().nx, gc::domain_2d().ny);
  gc::KgcGrids& g = store.grids();
  el::TinReadArgs base;
  base.create_tin = true;
  base.tin_file = "bench.shp";
  base.on_grids(g);
  const double ring[][2] = {{0.5, 0.5}, {99.5, 0.5}, {99.5, 99.5}, {0.5, 99.5}, {0.5, 0.5}, {99.5, 0.5}};
  for (const auto& p : ring) {
    base.region_x.push_back(p[0]);
    base.region_y.push_back(p[1]);
    base.region_value.push_back(-5.0);
  }
  std::uint32_t seed = 7;
  for (int k = 0; k < n; ++k) {
    seed = seed * 1664525u + 1013904223u;
    const double x = 1 + 98.0 * (seed >> 8) / 16777216.0;
    seed = seed * 1664525u + 1013904223u;
    const double y = 1 + 98.0 * (seed >> 8) / 16777216.0;
    base.pt_x.push_back(x);
    base.pt_y.push_back(y);
    base.pt_value.push_back(-(5 + 0.01 * x));
    base.pt_excluded.push_back(0);
  }
  for (auto _ : state) {
    sink.str("");
    el::TinReadArgs a = base;
    el::read_tin_surface(a);
    benchmark::DoNotOptimize(a.n_changed);
  }
  state.SetComplexityN(n);
  kivran::core::console_streams().reset();
}
BENCHMARK(BM_TinCreation)->RangeMultiplier(4)->Range(64, 4096)->Complexity()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
