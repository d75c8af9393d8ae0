// Speed of the engine's quadtree mesh queries, on a three-level mesh built through the set-up's
// mesh build: 1000 x 1000 base cells of 4 m, 200 x 200 of them refined to 2 m and 100 x 100
// of those refined again to 1 m (960,000 + 150,000 + 40,000 = 1,150,000 cells).
// - BM_PointToCell: the cell of a world point, the levels tried in turn (random points over
//   the whole mesh, and over the finest block, where two coarser levels are tried first);
// - BM_LineCells: the cells a 2-point line of 100 m crosses, with their segment numbers.
// Figures are items per second; the counters give the cells found.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace {

using kivran::cell_selection::qt_model;
using kivran::cell_selection::QtLevel;

// A level of n x n cells whose rows and columns first..last are active, less the block
// [lo, hi) that the next level takes. As the set-up's level boxes, every finer box reaches a
// parent cell beyond its cells.
void add_level(double x0, double y0, double d, int n, int first, int last, int lo, int hi) {
  QtLevel l;
  l.x0 = x0;
  l.y0 = y0;
  l.cell_size = l.r = d;
  l.n = l.m = n;
  l.cell_code.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), 0);
  for (int i = first; i <= last; ++i)
    for (int j = first; j <= last; ++j)
      if (i < lo || i >= hi || j < lo || j >= hi) l.cell_code[l.cell_index(i, j)] = 1;
  qt_model().levels.push_back(std::move(l));
}

void build_once() {
  static bool built = false;
  if (built) return;
  built = true;
  add_level(0, 0, 4, 1000, 1, 1000, 401, 601);          // the block 1600..2400 m goes to level 2
  add_level(1596, 1596, 2, 404, 3, 402, 153, 253);      // 1900..2100 m to level 3
  add_level(1898, 1898, 1, 204, 3, 202, 0, 0);
  kivran::quadtree_setup::generate_quadtree_mesh(0);
}

std::vector<double> uniform(std::size_t n, double lo, double hi, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = u(g);
  return v;
}

void BM_PointToCell(benchmark::State& state) {
  build_once();
  const double lo = state.range(0) == 0 ? 0 : 1900, hi = state.range(0) == 0 ? 4000 : 2100;
  const std::vector<double> x = uniform(1 << 16, lo, hi, 1), y = uniform(1 << 16, lo, hi, 2);
  std::size_t k = 0;
  std::int64_t found = 0;
  for (auto _ : state) {
    int cell = 0;
    found += kivran::quadtree_results::point_to_mesh_cell(x[k], y[k], 0, 0, &cell, nullptr);
    benchmark::DoNotOptimize(cell);
    k = (k + 1) & 0xFFFF;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["cells"] = static_cast<double>(qt_model().cells.size());
  state.counters["found"] = benchmark::Counter(static_cast<double>(found), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PointToCell)->Arg(0)->Arg(1);

void BM_LineCells(benchmark::State& state) {
  build_once();
  const std::vector<double> x = uniform(4096, 1500, 2500, 3), y = uniform(4096, 1500, 2500, 4);
  const std::vector<double> a = uniform(4096, 0, 6.283185307179586, 5);
  std::vector<int> cells(1000), segments(1000);
  std::size_t k = 0;
  std::int64_t total = 0;
  for (auto _ : state) {
    const double lx[2] = {x[k], x[k] + 100 * std::cos(a[k])}, ly[2] = {y[k], y[k] + 100 * std::sin(a[k])};
    int count = 0;
    kivran::quadtree_results::get_cell_line(2, lx, ly, 1000, count, cells.data(), segments.data());
    total += count;
    k = (k + 1) & 4095;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["cells_per_line"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_LineCells);

}  // namespace

BENCHMARK_MAIN();
