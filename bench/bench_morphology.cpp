// Cost of one bed step of the morphology module, through its export, on a wet domain of
// 1000 by 1000 cells of 5 m: 2 m of water at 1 m/s along j, slowed to 0.8 m/s over a band of
// columns so that both the deposition and the pick-up paths run. The slices are laid out by
// the module's own set-up and filled as a control file would leave them.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "mor_exports.h"

namespace {

using kivran::logical4;
using kivran::real;

constexpr std::int32_t kCells = 1000, kPadded = kCells + 4;

struct Domain {
  std::size_t n = static_cast<std::size_t>(kPadded) * kPadded;
  std::vector<logical4> wet, boundary;
  std::vector<real> h, u, v, zh, zc, zu, zv;
  std::vector<real> a;
  std::vector<std::int32_t> ia;
  logical4 l = 0;
  double d = 0;
  char c[4] = {' ', ' ', ' ', ' '};

  Domain() : wet(n, -1), boundary(n, 0), h(n, real(2)), u(n, real(1)), v(n, real(0)), zh(n, 0), zc(n, 0), zu(n, 0),
             zv(n, 0) {
    for (std::int32_t j = 400; j < 600; ++j)
      for (std::int32_t i = 1; i <= kPadded; ++i) u[at(i, j)] = real(0.8);
    std::int64_t next[5] = {1, 1, 1, 1, 1};
    const logical4 on = -1;
    const std::int32_t domain = 1, nxp = kPadded, nyp = kPadded;
    KDMOR_SETUP_S2(&on, &domain, &nxp, &nyp, &next[0], &next[1], &next[2], &next[3], &next[4]);
    a.assign(static_cast<std::size_t>(next[0]), real(0));
    ia.assign(static_cast<std::size_t>(next[1]), 1);
    const real inputs[5] = {real(0.0003), real(0.0005), real(0.4), real(0.4), real(-99999)};
    for (std::size_t k = 0; k < 5; ++k) std::fill_n(a.begin() + static_cast<std::ptrdiff_t>(k * n), n, inputs[k]);
    KDMOR_INIT_2D_DOMAIN(&domain);
  }
  static std::size_t at(std::int32_t i, std::int32_t j) {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * kPadded;
  }
  void step() {
    const logical4 no = 0;
    const std::int32_t nxp = kPadded, nyp = kPadded, first = 3, last = kCells + 2, domain = 1, zero = 0;
    const real cell = real(5), dt = real(2), one = real(1), none = real(0);
    KDMORPHOLOGY(&no, &no, &no, wet.data(), boundary.data(), h.data(), u.data(), v.data(), zh.data(), zc.data(),
                 zu.data(), zv.data(), &nxp, &nyp, &first, &first, &last, &last, &cell, &cell, &cell, &none, &dt, &no,
                 &one, &none, &none, &zero, &none, &none, &none, &none, a.data(), ia.data(), &l, &d, c, &domain, 4);
  }
};

void BM_MorphologyStep(benchmark::State& state) {
  static Domain dom;
  for (auto _ : state) {
    dom.step();
    benchmark::DoNotOptimize(dom.zc.data());
  }
  state.SetItemsProcessed(state.iterations() * kCells * kCells);
  state.counters["cells/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * kCells * kCells,
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MorphologyStep)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
