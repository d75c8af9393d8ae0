// Speed of the GPU library's CPU kernels through its C interface, on one thread and on
// all (OMP_NUM_THREADS caps "all"): cell updates per second of a fully wet 1000 x 1000
// grid (a gentle wave over a sloping bed, n 0.03), fixed steps of 0.5 s on 5 m cells,
// for the first-order scheme and for the fourth-order scheme with second-order faces. The
// checksum of the depths after the timed steps (a fixed number) is reported: equal checksums on one and
// all threads mean bit-identical results.

#include <benchmark/benchmark.h>
#include <omp.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "kivran/real.h"

using kivran::real;
using I = std::int32_t;

extern "C" {
void gpuSetHardware(I*, I*, I*, I*);
void gpuInitialiseModel(I*, real*, I*);
void gpuFinalise();
void gpuSetzhuv(real*, real*, real*, real*, I*);
void gpuSetActiveLayer(I*, I*);
void gpuAddMaterialType(real*, real*, real*, real*, real*, real*, I*);
void gpuSetMaterialIdLayer(I*, I*);
void gpuPreRun(real*, I*);
void gpuRunModel(real*, real*, real*, real*, I*);
void gpuPullzhuv(real*, real*, real*, real*);
}

namespace {

constexpr int kN = 1004;  // 1000 x 1000 computed cells inside the ring of two
const int kAllThreads = omp_get_max_threads();

bool build(int scheme, int order) {
  I err = 0, hw = 1, nDev = 0, ids[1] = {0};
  gpuSetHardware(&hw, &nDev, ids, &err);
  I io[23] = {};
  io[2] = kN, io[3] = kN, io[4] = 3, io[5] = scheme, io[7] = 4, io[8] = order;
  real ro[14] = {real(0.001), 0, 0, 5, 5, 0, real(0.5), real(0.5), 20, real(0.05), 0, 60, 0, 0};
  gpuInitialiseModel(io, ro, &err);
  if (err) return false;
  const std::size_t n = static_cast<std::size_t>(kN) * kN;
  std::vector<I> codes(n, 0), ids1(n, 1);
  std::vector<real> z(n), h(n), u(n, 0), v(n, 0);
  for (int x = 0; x < kN; ++x)
    for (int y = 0; y < kN; ++y) {
      const std::size_t k = static_cast<std::size_t>(x) * kN + static_cast<std::size_t>(y);
      z[k] = real(-0.001 * x);
      h[k] = real(2.0 + 0.001 * x + 0.2 * std::sin(0.01 * x) * std::cos(0.013 * y));
    }
  gpuSetActiveLayer(codes.data(), &err);
  real f = 0, mn = real(0.03), ks = 0, kappa = 0, ht[8] = {}, nt[8] = {};
  gpuAddMaterialType(&f, &mn, &ks, &kappa, ht, nt, &err);
  gpuSetMaterialIdLayer(ids1.data(), &err);
  gpuSetzhuv(z.data(), h.data(), u.data(), v.data(), &err);
  gpuPreRun(z.data(), &err);
  return err == 0;
}

// A hash of the bits of the pulled depths and velocities.
std::string checksum() {
  const std::size_t n = static_cast<std::size_t>(kN) * kN;
  std::vector<real> z(n), h(n), u(n), v(n);
  gpuPullzhuv(z.data(), h.data(), u.data(), v.data());
  std::uint64_t hash = 1469598103934665603ull;
  for (const auto* f : {&h, &u, &v}) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(f->data());
    for (std::size_t k = 0; k < n * sizeof(real); ++k) hash = (hash ^ bytes[k]) * 1099511628211ull;
  }
  char text[32];
  std::snprintf(text, sizeof text, "checksum %016llx", static_cast<unsigned long long>(hash));
  return text;
}

void BM_Step(benchmark::State& state) {
  const int threads = state.range(0) == 0 ? kAllThreads : 1;
  const int scheme = static_cast<int>(state.range(1)), order = scheme == 1 ? 1 : 2;
  omp_set_num_threads(threads);
  if (!build(scheme, order)) {
    state.SkipWithError("model set-up failed");
    return;
  }
  constexpr int kSteps = 4;
  real t = 0;
  for (auto _ : state) {
    real end = t + real(0.5 * kSteps), tMax = 0, dt = 0, po[1] = {};
    I err = 0;
    gpuRunModel(&end, po, &tMax, &dt, &err);
    if (err) {
      state.SkipWithError("run failed");
      break;
    }
    t = end;
  }
  state.counters["threads"] = threads;
  state.counters["cell_updates/s"] =
      benchmark::Counter(1e6 * kSteps * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetLabel(checksum());
  gpuFinalise();
  omp_set_num_threads(kAllThreads);
}

}  // namespace

// Arguments: threads (1, or 0 for all), temporal scheme (1 or 4).
BENCHMARK(BM_Step)->Args({1, 1})->Args({0, 1})->Args({1, 4})->Args({0, 4})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
