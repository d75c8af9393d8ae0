// Cell updates per second of the grid solver on a fully wet 1000 x 1000 grid,
// on one thread and on all threads, through the library's C interface.
// Run: bench_velix_SP / bench_velix_DP (OMP_NUM_THREADS caps the "all" case).

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "velix_exports.h"

namespace {

using kivran::real;
constexpr int kN = 1004;
// Read before any model sets the thread count of later parallel regions.
const int kAllThreads = omp_get_max_threads();  // 1000 x 1000 computed cells inside the two padding rings

// A gently tilted water surface over a rough bed, so every face carries flow.
void build_model(int threads, int scheme) {
  velixFinalise();
  int err = 0, hw = 1, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(threads), 0);
  std::vector<double> weights(static_cast<std::size_t>(threads), 1.0);
  velixSetHardware(&hw, &threads, &peer, ids.data(), weights.data(), &err);
  int io[64] = {};
  real ro[64] = {};
  io[2] = kN;
  io[3] = kN;
  io[4] = 3;
  io[5] = scheme;
  io[7] = 4;
  io[8] = 2;
  ro[0] = real(0.002);
  ro[1] = real(0.5);  // Smagorinsky coefficient and a small constant viscosity
  ro[2] = real(0.05);
  ro[3] = ro[4] = real(5);
  ro[6] = real(0.1);
  ro[7] = real(1);
  ro[13] = real(1);
  ro[14] = real(1000);
  ro[16] = real(0.1);
  ro[28] = real(10);
  ro[31] = real(1);
  velixInitialiseModel(io, ro, &err);
  const std::size_t cells = static_cast<std::size_t>(kN) * kN;
  std::vector<real> zc(cells, 0), h(cells), u(cells, 0), v(cells, 0), n(cells, real(0.03));
  std::vector<int> codes(cells, 0);
  for (int i = 0; i < kN; ++i)
    for (int j = 0; j < kN; ++j)
      h[static_cast<std::size_t>(i) * kN + static_cast<std::size_t>(j)] =
          real(1) + real(0.01) * static_cast<real>(i + j) / static_cast<real>(2 * kN);
  velixSetzhuv(zc.data(), zc.data(), zc.data(), zc.data(), h.data(), u.data(), v.data(), &err);
  velixSetActiveLayer(codes.data(), &err);
  velixSetManningsNLayer(n.data(), n.data(), &err);
  velixPreRun(zc.data(), &err);
  if (err != 0) std::fprintf(stderr, "model set-up failed with %d\n", err);
}

void BM_Step(benchmark::State& state) {
  const int threads = static_cast<int>(state.range(0)) > 0 ? static_cast<int>(state.range(0)) : kAllThreads;
  const int scheme = static_cast<int>(state.range(1));
  build_model(threads, scheme);
  double t = 0.0;
  for (auto _ : state) {
    double tEnd = t + 1000.0, tMax = 0, dtRun = -1.0, po = 0;
    int err = 0;
    velixRunModel(&tEnd, &po, &tMax, &dtRun, &err);
    t = tEnd;
    if (err != 0) state.SkipWithError("step failed");
  }
  const double updates = 1000.0 * 1000.0 * static_cast<double>(state.iterations());
  state.counters["threads"] = threads;
  state.counters["cell_updates_per_s"] = benchmark::Counter(updates, benchmark::Counter::kIsRate);
  state.counters["per_thread"] = benchmark::Counter(updates / threads, benchmark::Counter::kIsRate);
  velixFinalise();
}

}  // namespace

// Arguments: threads (0 = all the run time offers), temporal scheme.
BENCHMARK(BM_Step)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 4})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
