// Cost of the 1D step's predictor and full step calls on a chain of 4000 rectangular
// channels carrying 10 m3/s at its normal depth, one core: channel-steps per second. The
// variant's channel pass and level update are those the build installs, or the stand-in
// pair of the tests while none is (the label says which). Every call is counted for heap
// allocations: the step makes none, and a benchmark that sees one fails.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

#include "network_hydraulics/jolda_install.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/tests/network_fixture.h"
#include "network_hydraulics/tests/simple_phases.h"

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

namespace nh = kivran::network_hydraulics;
namespace kt = kivran::testing;

constexpr std::int32_t kChannels = 4000;

// The network at its normal depth, started; the label names the pair that steps it.
std::string start_network() {
  kt::ChainLayout layout;
  layout.channels = kChannels;
  layout.upstream_bed = 500.0;
  layout.initial_velocity = 10.0 / (10.0 * 1.045);
  kt::build_chain_network(layout);
  nh::jolda_phases().reset();
  nh::install_jolda_phases();
  nh::JoldaState& s = nh::jolda_state();
  std::string label = "installed pair";
  if (nh::jolda_phases().channel_pass[static_cast<std::size_t>(s.variant)] == nullptr ||
      nh::jolda_phases().level_update[static_cast<std::size_t>(s.variant)] == nullptr) {
    kt::install_simple_phases();
    label = "stand-in pair";
  }
  std::int32_t warnings = 0;
  nh::JoldaCall start;
  start.run_start = true;
  nh::jolda_step(s, start, warnings);
  return label;
}

void run(benchmark::State& state, bool predictor) {
  const std::string label = start_network();
  nh::JoldaState& s = nh::jolda_state();
  nh::JoldaCall pred, full;
  pred.predictor = true;
  std::int32_t warnings = 0, status = 0;
  g_allocations = 0;
  g_counting = true;
  for (auto _ : state) {
    if (predictor) {
      status |= nh::jolda_step(s, pred, warnings);
    } else {
      state.PauseTiming();
      status |= nh::jolda_step(s, pred, warnings);
      state.ResumeTiming();
      status |= nh::jolda_step(s, full, warnings);
    }
  }
  g_counting = false;
  benchmark::DoNotOptimize(status);
  state.SetLabel(label);
  state.counters["channel_steps_per_s"] =
      benchmark::Counter(static_cast<double>(kChannels) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["allocations"] = static_cast<double>(g_allocations.load());
  if (g_allocations.load() != 0) state.SkipWithError("the 1D step allocated on the heap");
  if (status != 0) state.SkipWithError("the 1D step became unstable");
}

void BM_JoldaPredictor(benchmark::State& state) { run(state, true); }
void BM_JoldaFullStep(benchmark::State& state) { run(state, false); }

BENCHMARK(BM_JoldaPredictor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JoldaFullStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
