// Speed of the grid solver through the library's C interface, on one thread and
// on all threads (OMP_NUM_THREADS caps "all"; one slab per thread):
// - BM_Step: cell updates per second on a fully wet 1000 x 1000 grid;
// - BM_Floodplain: time to solution of a flat 1000 m x 2000 m floodplain (n 0.05,
//   closed walls) filling through a 20 m breach, with cell-steps per second and a
//   checksum of the final state (equal checksums: bit-identical results); the
//   ragged variant seals a meandering band along each long side, so that the rows
//   end at walls of varying offset, as a real model's active area does.
// The routine floodplain runs stop after the first hour on 10 m cells; the full
// five-hour runs on 10 m and 5 m cells are registered by --full:
//   bench_velix_SP --full --benchmark_filter=Floodplain

#include <benchmark/benchmark.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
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

// The floodplain: x along the 2000 m side, y along the 1000 m side, two sealed
// rings around the computed cells; the breach is the middle 20 m of the wall at x = 0.
struct Floodplain {
  int nx = 0, ny = 0;  // stored rows and columns, rings included
  std::size_t cells() const { return static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny); }
  std::size_t computed() const { return static_cast<std::size_t>(nx - 4) * static_cast<std::size_t>(ny - 4); }
};

Floodplain build_floodplain(double cell, int threads, bool ragged) {
  velixFinalise();
  Floodplain f;
  f.nx = static_cast<int>(std::lround(2000.0 / cell)) + 4;
  f.ny = static_cast<int>(std::lround(1000.0 / cell)) + 4;
  int err = 0, hw = 1, peer = 0;
  std::vector<int> ids(static_cast<std::size_t>(threads), 0);
  std::vector<double> weights(static_cast<std::size_t>(threads), 1.0);
  velixSetHardware(&hw, &threads, &peer, ids.data(), weights.data(), &err);
  int io[64] = {};
  real ro[64] = {};
  io[2] = f.ny;
  io[3] = f.nx;
  io[4] = 3;
  io[5] = 4;    // fourth-order temporal scheme
  io[7] = 10;   // step repeats
  io[8] = 2;    // second-order spatial scheme
  io[10] = 1;   // adaptive step
  ro[0] = real(0.0002);  // wet/dry depth
  ro[1] = real(0.5);     // Smagorinsky coefficient and a small constant viscosity
  ro[2] = real(0.05);
  ro[3] = ro[4] = static_cast<real>(cell);
  ro[6] = real(1);
  ro[7] = real(1);
  ro[9] = real(1e6);  // the inflow stays on the breach cells however deep the water around
  ro[13] = real(1);
  ro[14] = real(1000);
  ro[16] = real(0.1);
  ro[28] = real(100);
  ro[31] = real(1);
  velixInitialiseModel(io, ro, &err);
  int type = 31, interp = 2, points = 5, trigger = 0, direction = 0;
  real triggerValue = 0;
  // 20 m3/s at most, given as a rate per unit area of one cell.
  const real peak = static_cast<real>(20.0 / (cell * cell));
  real t[5] = {0, 300, 3600, 14400, 18000}, q[5] = {0, 0, peak, peak, 0};
  velixAddHydrograph(&type, &interp, &points, t, q, &trigger, &direction, &triggerValue, &err);
  std::vector<real> zero(f.cells(), 0), n(f.cells(), real(0.05));
  std::vector<int> codes(f.cells(), 0), order(f.cells(), 0);
  if (ragged)
    for (int i = 2; i < f.nx - 2; ++i) {
      // Sealed bands 20-140 m wide along the two long sides, of periods 370 m and 530 m.
      const double y = (i - 2 + 0.5) * cell;
      const double left = 80.0 + 60.0 * std::sin(2.0 * M_PI * y / 370.0);
      const double right = 80.0 + 60.0 * std::cos(2.0 * M_PI * y / 530.0);
      for (int j = 2; j < f.ny - 2; ++j) {
        const double x = (j - 2 + 0.5) * cell;
        if (x < left || x > 1000.0 - right) codes[static_cast<std::size_t>(i * f.ny + j)] = 255;
      }
    }
  velixSetzhuv(zero.data(), zero.data(), zero.data(), zero.data(), zero.data(), zero.data(), zero.data(), &err);
  velixSetActiveLayer(codes.data(), &err);
  velixSetManningsNLayer(n.data(), n.data(), &err);
  const int breach = static_cast<int>(std::lround(20.0 / cell));
  const int j0 = 2 + (f.ny - 4 - breach) / 2;
  for (int j = j0; j < j0 + breach; ++j) order[static_cast<std::size_t>(2 * f.ny + j)] = 1;
  velixSetStreamOrder(order.data(), &err);
  velixPreRun(zero.data(), &err);
  if (err != 0) std::fprintf(stderr, "floodplain set-up failed with %d\n", err);
  return f;
}

// FNV-1a over the bits of the final depths and velocities.
std::uint64_t state_checksum(const Floodplain& f) {
  std::vector<real> h(f.cells()), u(f.cells()), v(f.cells());
  velixPullhuv(h.data(), u.data(), v.data());
  std::uint64_t x = 1469598103934665603ull;
  for (const std::vector<real>* g : {&h, &u, &v})
    for (real r : *g) {
      unsigned char bytes[sizeof(real)];
      std::memcpy(bytes, &r, sizeof r);
      for (unsigned char b : bytes) x = (x ^ b) * 1099511628211ull;
    }
  return x;
}

void BM_Floodplain(benchmark::State& state) {
  const double cell = static_cast<double>(state.range(0));
  const int threads = static_cast<int>(state.range(1)) > 0 ? static_cast<int>(state.range(1)) : kAllThreads;
  const double tEnd = static_cast<double>(state.range(2));
  std::uint64_t steps = 0, sum = 0;
  double volume = 0, imbalance = 1;
  Floodplain f;
  for (auto _ : state) {
    state.PauseTiming();
    f = build_floodplain(cell, threads, state.range(3) != 0);
    state.ResumeTiming();
    // The library hands back control every few seconds of wall time.
    double t = 0;
    int err = 0;
    while (err == 0 && std::fabs(t - tEnd) > 1e-9) {
      double to = tEnd, po[4] = {}, tMax = 0, dtRun = 0;
      velixRunModel(&to, po, &tMax, &dtRun, &err);
      t = to;
    }
    if (err != 0) state.SkipWithError("run failed");
    state.PauseTiming();
    int counts[4] = {0, 0, 0, 0};
    double stats[16] = {}, loads[64] = {};
    velixRunStats(counts, stats, loads);
    steps += static_cast<std::uint64_t>(counts[0]);
    volume = stats[0];
    // The busiest thread's share of the derivative work (its own slab's rows and
    // those it took from others) against an even share.
    imbalance = *std::max_element(loads, loads + threads) * threads;
    sum = state_checksum(f);
    velixFinalise();
    state.ResumeTiming();
  }
  const double cellSteps = static_cast<double>(f.computed()) * static_cast<double>(steps);
  state.counters["threads"] = threads;
  state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
  state.counters["cell_steps_per_s"] = benchmark::Counter(cellSteps, benchmark::Counter::kIsRate);
  state.counters["volume_m3"] = volume;
  state.counters["imbalance"] = imbalance;
  char label[64];
  std::snprintf(label, sizeof label, "checksum %016llx", static_cast<unsigned long long>(sum));
  state.SetLabel(label);
}

}  // namespace

// Arguments: cell size (m), threads (0 = all), end time (s), ragged sides (1). One
// run per figure.
BENCHMARK(BM_Floodplain)
    ->Args({10, 1, 3600, 0})
    ->Args({10, 0, 3600, 0})
    ->Args({10, 1, 3600, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Arguments: threads (0 = all the run time offers), temporal scheme.
BENCHMARK(BM_Step)
    ->Args({1, 1})
    ->Args({0, 1})
    ->Args({1, 4})
    ->Args({0, 4})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv) {
  // --full adds the five-hour floodplain runs (minutes each on one thread).
  std::vector<char*> args;
  bool full = false;
  for (int i = 0; i < argc; ++i) {
    if (std::string(argv[i]) == "--full")
      full = true;
    else
      args.push_back(argv[i]);
  }
  if (full)
    benchmark::RegisterBenchmark("BM_FloodplainFull", BM_Floodplain)
        ->Args({10, 1, 18000, 0})
        ->Args({10, 0, 18000, 0})
        ->Args({5, 1, 18000, 0})
        ->Args({5, 0, 18000, 0})
        ->Args({10, 1, 18000, 1})
        ->Args({10, 0, 18000, 1})
        // 20 m cells (100 rows of 50) on 14 slabs of about 7 rows, against one thread.
        ->Args({20, 1, 18000, 0})
        ->Args({20, 14, 18000, 0})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
