// The classic scheme's cost per cell: a wet square domain of n x n cells, 2 m deep over a
// gently rolling bed with a standing slope of the water, stepped by a U and a V half step
// (one full step) per iteration on one core. Cells per second counts each cell once per
// full step.

#include <benchmark/benchmark.h>

#include <cmath>

#include "classic_solver/tests/sweep_basin.h"

namespace {

using kivran::real;

void BM_SweepsWetDomain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  kivran::testing::Basin<real> b(n, n, real(5), [](int i, int j) {
    return real(0.2) * std::sin(real(0.05) * real(i)) * std::cos(real(0.03) * real(j));
  });
  b.s.dt = real(2);
  b.s.visc_c0 = real(0.1);
  b.fill([](int i, int j) { return real(2) + real(0.001) * real(i - j); });
  for (auto _ : state) {
    if (!b.step()) state.SkipWithError("fields refused");
    benchmark::DoNotOptimize(b.h2.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_SweepsWetDomain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace
BENCHMARK_MAIN();
