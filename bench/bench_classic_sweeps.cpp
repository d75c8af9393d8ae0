// The classic scheme's cost per cell: a wet square domain of n x n cells, 2 m deep over a
// gently rolling bed with a standing slope of the water, stepped by a U and a V half step
// (one full step) per iteration on one core. Cells per second counts each cell once per
// full step.
//
// `--steps=N [--size=n]` runs N full steps of the n x n domain (1000 by default) instead and
// prints a checksum of every field the sweeps write, so that two builds can be shown to
// give the same bits.

#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>

#include "classic_solver/tests/sweep_basin.h"

namespace {

using kivran::real;
using Basin = kivran::testing::Basin<real>;

std::unique_ptr<Basin> wet_basin(int n) {
  auto b = std::make_unique<Basin>(n, n, real(5), [](int i, int j) {
    return real(0.2) * std::sin(real(0.05) * real(i)) * std::cos(real(0.03) * real(j));
  });
  b->s.dt = real(2);
  b->s.visc_c0 = real(0.1);
  b->fill([](int i, int j) { return real(2) + real(0.001) * real(i - j); });
  return b;
}

void BM_SweepsWetDomain(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::unique_ptr<Basin> b = wet_basin(n);
  for (auto _ : state) {
    if (!b->step()) state.SkipWithError("fields refused");
    benchmark::DoNotOptimize(b->h2.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_SweepsWetDomain)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// FNV-1a over the bytes of each field.
template <class V>
void hash_into(std::uint64_t& h, const V& v) {
  const auto* p = reinterpret_cast<const unsigned char*>(v.data());
  for (std::size_t k = 0; k < v.size() * sizeof(v[0]); ++k) h = (h ^ p[k]) * 0x100000001b3ULL;
}

int run_steps(int n, int steps) {
  const std::unique_ptr<Basin> b = wet_basin(n);
  for (int k = 0; k < steps; ++k)
    if (!b->step()) {
      std::fprintf(stderr, "fields refused\n");
      return 1;
    }
  std::uint64_t h = 0xcbf29ce484222325ULL;
  for (const auto* v : {&b->h1, &b->h2, &b->u1, &b->u2, &b->v1, &b->v2, &b->xs, &b->fru, &b->frv, &b->ctlu, &b->ctlv,
                        &b->ssu, &b->ssv})
    hash_into(h, *v);
  for (const auto* v : {&b->cwet, &b->cdry, &b->cact, &b->iwet, &b->uwet, &b->vwet, &b->uwet0, &b->uline_n,
                        &b->uline_c, &b->vline_n, &b->vline_c})
    hash_into(h, *v);
  const auto& c = b->counters;
  std::printf("size %d steps %d checksum %016llx counts %d %d %d %d %d\n", n, steps,
              static_cast<unsigned long long>(h), c.neg_depth_count, c.fo_count, c.cs_count_1, c.cs_count_2,
              c.limit_count_3);
  return 0;
}

bool int_flag(std::string_view arg, std::string_view name, int& out) {
  if (!arg.starts_with(name)) return false;
  arg.remove_prefix(name.size());
  return std::from_chars(arg.data(), arg.data() + arg.size(), out).ec == std::errc{};
}

}  // namespace

int main(int argc, char** argv) {
  int steps = 0, size = 1000;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    if (!int_flag(a, "--steps=", steps) && !int_flag(a, "--size=", size) &&
        (a.starts_with("--steps") || a.starts_with("--size"))) {
      std::fprintf(stderr, "bad argument %s\n", argv[k]);
      return 2;
    }
  }
  if (steps > 0) return run_steps(size, steps);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
