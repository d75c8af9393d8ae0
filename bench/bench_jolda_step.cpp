// Cost of the 1D step on one core: channel-steps per second of its predictor and full step
// calls on a branching tree of 1000 steep S channels (500 heads at their base flow), under each
// variant's own channel pass and level update (argument 0 the original routines, 1 the 2013
// routines, the default, 2 the 2013 routines with culvert method F). Every call is counted for
// heap allocations: the step makes none, and a benchmark that sees one fails.
//
// BM_JoldaDendriticDay runs the whole day of the tree under the default variant, once: a flood
// wave of five times the base flow at every head, 24 h at a 5 s step. It fails when a call is
// unstable, a node goes below its bed, a level is not finite, a node ends more than 1 mm from
// where the same day without the wave ends, or the volume account misses by more than 0.01 %.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/tests/network_fixture.h"
#include "time_step/mass_balance.h"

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
namespace ts = kivran::time_step;

constexpr const char* kVariantNames[] = {"original", "2013", "2013 method F"};

// The tree built and started under `variant`; false when the build holds no pair for it.
bool start_tree(const kt::DendriticLayout& layout, nh::JoldaVariant variant, bool mass_balance = false) {
  kt::build_dendritic_network(layout);
  nh::jolda_phases().reset();
  const auto v = static_cast<std::size_t>(variant);
  if (nh::jolda_phases().channel_pass[v] == nullptr || nh::jolda_phases().level_update[v] == nullptr) return false;
  nh::JoldaState& s = nh::jolda_state();
  s.variant = variant;
  s.start.mass_balance_output = mass_balance;
  nh::head_solve_data().mass_balance_on = mass_balance;
  std::int32_t warnings = 0;
  nh::JoldaCall start;
  start.run_start = true;
  return nh::jolda_step(s, start, warnings) == 0;
}

// The tree at its base flow throughout (no wave), so that every repetition times the same state.
kt::DendriticLayout base_flow_tree() {
  kt::DendriticLayout l;
  l.peak_flow = l.base_flow;
  return l;
}

void run(benchmark::State& state, bool predictor) {
  const kt::DendriticLayout layout = base_flow_tree();
  const auto variant = static_cast<nh::JoldaVariant>(state.range(0));
  state.SetLabel(kVariantNames[state.range(0)]);
  if (!start_tree(layout, variant)) {
    state.SkipWithError("the variant's pair is not installed, or the run start was unstable");
    return;
  }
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
  state.counters["channel_steps_per_s"] =
      benchmark::Counter(static_cast<double>(layout.channels) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["allocations"] = static_cast<double>(g_allocations.load());
  if (g_allocations.load() != 0) state.SkipWithError("the 1D step allocated on the heap");
  if (status != 0) state.SkipWithError("the 1D step became unstable");
}

void BM_JoldaPredictor(benchmark::State& state) { run(state, true); }
void BM_JoldaFullStep(benchmark::State& state) { run(state, false); }

// The day's steps; false when a call was unstable or a level not finite.
bool run_day(const kt::DendriticLayout& layout, double hours) {
  nh::JoldaState& s = nh::jolda_state();
  nh::JoldaCall pred, full;
  pred.predictor = true;
  std::int32_t warnings = 0;
  const auto steps = static_cast<std::int64_t>(std::llround(hours * 3600.0 / layout.dt));
  for (std::int64_t k = 0; k < steps; ++k)
    if (nh::jolda_step(s, pred, warnings) != 0 || nh::jolda_step(s, full, warnings) != 0) return false;
  return std::all_of(s.node_level.begin(), s.node_level.end(), [](double l) { return std::isfinite(l); });
}

void BM_JoldaDendriticDay(benchmark::State& state) {
  const double hours = 24.0;
  const kt::DendriticLayout quiet = base_flow_tree(), wave;
  std::vector<double> base;
  double worst = 0.0, cum_me = 0.0;
  std::int64_t negative = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (!start_tree(quiet, nh::JoldaVariant::routines_2013) || !run_day(quiet, hours)) {
      state.SkipWithError("the day without the wave failed");
      return;
    }
    base = nh::jolda_state().node_level;
    if (!start_tree(wave, nh::JoldaVariant::routines_2013, true)) {
      state.SkipWithError("the run start failed");
      return;
    }
    g_allocations = 0;
    g_counting = true;
    state.ResumeTiming();
    const bool ran = run_day(wave, hours);
    state.PauseTiming();
    g_counting = false;
    if (!ran) {
      state.SkipWithError("the day of the wave became unstable or a level not finite");
      return;
    }
    const nh::JoldaState& s = nh::jolda_state();
    for (std::size_t i = 0; i < base.size(); ++i) worst = std::max(worst, std::fabs(s.node_level[i] - base[i]));
    negative = s.clock.negative_depth_total;
    cum_me = ts::mass_balance_totals(0, s.clock.time_hours, 1);
    state.ResumeTiming();
  }
  state.counters["channel_steps_per_s"] =
      benchmark::Counter(static_cast<double>(wave.channels) * hours * 3600.0 / wave.dt *
                             static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["worst_return_m"] = worst;
  state.counters["cum_me_percent"] = cum_me;
  state.counters["negative_depths"] = static_cast<double>(negative);
  state.counters["allocations"] = static_cast<double>(g_allocations.load());
  if (g_allocations.load() != 0) state.SkipWithError("the 1D step allocated on the heap");
  if (negative != 0) state.SkipWithError("a node went below its bed");
  if (worst > 0.001) state.SkipWithError("a node did not return to its base-flow level within 1 mm");
  if (std::fabs(cum_me) > 0.01) state.SkipWithError("the 1D volume account missed by more than 0.01 %");
}

BENCHMARK(BM_JoldaPredictor)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JoldaFullStep)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JoldaDendriticDay)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
