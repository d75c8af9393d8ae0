// One half step's face and cell flags over a square domain whose levels leave about a third
// of the cells dry, with free overfall and the negative-depth rule on (the costliest path),
// for a U pass and a V pass under METHOD B.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "classic_solver/cell_face_flags.h"
#include "geometry_control/setup_arrays.h"

namespace {

using kivran::real;
namespace cs = kivran::classic_solver;
namespace gc = kivran::geometry_control;

void BM_CellFaceFlags(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const cs::SolverGrid g{n + 4, n + 4, 3, n + 2, 3, n + 2};
  const std::size_t plane = g.cells();
  std::vector<cs::Flag> cact(plane, 0), cnull(plane, -1), hbc(plane, 0), nest(plane, 0), uwet(plane, 0),
      vwet(plane, 0), fbc(plane, 0);
  std::vector<std::int32_t> code(plane, 0), cwet(plane, 0),
      rows(static_cast<std::size_t>(g.ny), 0),
      cells(plane, 0);
  std::vector<real> upu(plane, 1), upv(plane, 1), h(plane), bed(plane, real(0)), u(plane), v(plane), frdu(plane, 1),
      frdv(plane, 1);
  for (int j = g.j1; j <= g.j2; ++j)
    for (int i = g.i1; i <= g.i2; ++i) {
      const std::size_t c = g.at(i, j);
      code[c] = 1;
      cact[c] = cwet[c] = -1;
      cnull[c] = 0;
      h[c] = real((i * 7 + j * 3) % 30) * real(0.01) - real(0.1);
      u[c] = real((i + j) % 5) * real(0.1) - real(0.2);
      v[c] = real((i * j) % 7) * real(0.1) - real(0.3);
    }
  gc::count_active_per_row(gc::IntGrid{code.data(), g.nx, g.ny}, rows, gc::IntGrid{cells.data(), g.nx, g.ny},
                           {g.i1, g.i2, g.j1, g.j2});
  const cs::CellFaceFields<real> f{cact, cnull, cwet, uwet, vwet, upu, upv, hbc, fbc, nest, nest, h, bed, bed,
                                   rows, cells, bed, u, v, frdu, frdv};
  cs::CellFaceSettings<real> s;
  s.method_b = true;
  s.free_overfall = true;
  s.negative_depth = true;
  s.nd_depth = real(0.05);
  s.nd_scale = real(0.01);
  bool error = false, u_pass = true;
  for (auto _ : state) {
    cs::update_cell_face_flags<real>(f, g, s, u_pass, error);
    u_pass = !u_pass;
    benchmark::DoNotOptimize(uwet.data());
    benchmark::DoNotOptimize(vwet.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n) * n);
}
BENCHMARK(BM_CellFaceFlags)->Arg(256)->Arg(1024);

}  // namespace

BENCHMARK_MAIN();
