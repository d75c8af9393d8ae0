// Cost of trimming a square domain's windows to an irregular active area (an inscribed
// disc with a ring of boundary cells), for growing grids.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "core/console.h"
#include "time_step/grid_trim.h"

namespace {

namespace ts = kivran::time_step;

std::vector<std::int32_t> disc_codes(int n) {
  const int nx = n + 4;
  std::vector<std::int32_t> code(static_cast<std::size_t>(nx) * nx, 0);
  const double c = (n + 1) / 2.0, r = n / 3.0;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) {
      const double d2 = (i - c) * (i - c) + (j - c) * (j - c);
      std::int32_t& v = code[static_cast<std::size_t>(j + 1) * nx + static_cast<std::size_t>(i + 1)];
      if (d2 <= r * r)
        v = 1;
      else if (d2 <= (r + 1) * (r + 1))
        v = -1;
    }
  return code;
}

void BM_TrimWindows(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<std::int32_t> code = disc_codes(n);
  // The two report lines are written each time; keep them off the benchmark's own output.
  std::ostringstream quiet;
  kivran::core::console_streams().out = &quiet;
  for (auto _ : state) {
    ts::DomainWindows w{3, n + 2, 3, n + 2, 0, 0, 0, 0};
    ts::trim_2d_grid_extent(0, w, code, n + 4, n + 4);
    benchmark::DoNotOptimize(w);
    quiet.str({});
  }
  kivran::core::console_streams().reset();
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_TrimWindows)->Arg(500)->Arg(2000)->Arg(4000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
