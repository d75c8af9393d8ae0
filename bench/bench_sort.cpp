// Ordering of ID lists the size of a large 1D network: 50,000 channel IDs, as drawn
// (named pipes in random order, with a share of all-digit IDs) and already in order.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/sort.h"

namespace {

namespace core = kivran::core;

std::vector<std::string> network_ids(std::size_t n, bool shuffled) {
  std::vector<std::string> ids;
  ids.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    ids.push_back(i % 5 == 0 ? std::to_string(100000 + i) : "Pipe_" + std::to_string(100000 + i));
  if (shuffled) std::shuffle(ids.begin(), ids.end(), std::mt19937(42));
  return ids;
}

void order_ids(benchmark::State& state, bool shuffled) {
  const auto ids = network_ids(static_cast<std::size_t>(state.range(0)), shuffled);
  std::vector<std::string> keys;
  std::vector<std::int32_t> order(ids.size());
  std::ostringstream sink;
  core::console_streams().out = &sink;
  for (auto _ : state) {
    sink.str("");
    core::aorder(0, ids, keys, order, true, "Channel", 36, false, {}, {});
    benchmark::DoNotOptimize(order.data());
  }
  core::console_streams().reset();
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_OrderShuffledIds(benchmark::State& state) { order_ids(state, true); }
void BM_OrderSortedIds(benchmark::State& state) { order_ids(state, false); }

BENCHMARK(BM_OrderShuffledIds)->Arg(50000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderSortedIds)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
