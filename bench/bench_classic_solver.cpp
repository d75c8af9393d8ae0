// Classic solver costs: a boundary curve looked up at slowly moving times (the remembered
// segment against a search from the start), and one per-step bed-friction pass over a
// square domain whose faces vary with depth and speed.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "classic_solver/bed_friction.h"
#include "core/curve_interp.h"

namespace {

using kivran::real;
namespace cs = kivran::classic_solver;

// Two independent benchmarks on synthetic data. The curve one moves t by a quarter of a segment
// per lookup and either carries seg from call to call (argument 1) or resets it (argument 0), so
// the two results differ only by the segment search. The friction one repeats the same pass over
// fixed depths and speeds, with a single material whose value comes from a depth table.
void BM_CurveSlowlyMoving(benchmark::State& state) {
  const int n = 2000;
  const bool remember = state.range(0) != 0;
  std::vector<real> x(n), y(n), b(n);
  for (int k = 0; k < n; ++k) {
    x[k] = real(k);
    y[k] = real(k % 17);
    b[k] = real(1);
  }
  const kivran::core::CurveView<real> cv{x, y, b, {}, {}, n};
  int seg = 1;
  real t = 0, out = 0;
  std::int32_t past = 0;
  for (auto _ : state) {
    if (!remember) seg = 1;
    kivran::core::interp_curve(t, seg, cv, out, past, false, false);
    benchmark::DoNotOptimize(out);
    t += real(0.25);
    // Keeps t inside the curve: the last lookup is at 1998.75, so a sweep takes 7996 lookups
    // before t returns to 0.
    if (t >= real(n - 1)) t = 0;
  }
}
BENCHMARK(BM_CurveSlowlyMoving)->Arg(1)->Arg(0);

void BM_BedFrictionStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const cs::SolverGrid g{n + 4, n + 4, 3, n + 2, 3, n + 2};
  const std::size_t plane = g.cells();
  std::vector<real> mc(plane, 0), frtu(plane, 0), frtv(plane, 0), h2(plane), dc(plane, real(1)), u2(plane), v2(plane);
  // The periods 97, 13 and 7 share no factor, so a combination of the three values repeats only
  // after 8827 cells. h2 runs from -1 to 0.92.
  for (std::size_t p = 0; p < plane; ++p) {
    h2[p] = real(-1) + real(p % 97) * real(0.02);
    u2[p] = real(p % 13) * real(0.1);
    v2[p] = real(p % 7) * real(0.1);
  }
  std::vector<std::int32_t> code(plane, 1), material(3 * plane, 1);
  std::vector<cs::Flag> active(plane, -1);
  std::vector<std::uint8_t> cache_cu(plane, 1), cache_v(plane, 1);
  cs::FrictionMaterial<real> m;
  // Depths rise from 0 to 1.9, and value_sq must match value entry by entry: k = 5 gives depth
  // 0.5, value 15 and square 225.
  for (int k = 0; k < 20; ++k) {
    m.depth.push_back(real(k) * real(0.1));
    m.value.push_back(real(10) + real(k));
    m.value_sq.push_back(m.value.back() * m.value.back());
  }
  m.table = true;
  m.kind = cs::kMaterialKindDepthSpeed;
  const std::vector<cs::FrictionMaterial<real>> mats{m};
  cs::FrictionSettings<real> s;
  s.varying_n = s.interrogate = true;
  cs::FrictionFields<real> f{mc, frtu, frtv, code, material, active, h2, dc, dc, dc, u2, v2, cache_cu, cache_v};
  for (auto _ : state) {
    cs::calc_bed_friction<real>(f, g, mats, s, false);
    // Makes the compiler treat the arrays as read after each pass, so their writes cannot be
    // dropped.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_BedFrictionStep)->Arg(256);

}  // namespace

BENCHMARK_MAIN();
