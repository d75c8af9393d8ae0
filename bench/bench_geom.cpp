// Geometry module costs on a fine grid: scan-line fill of a many-sided region, the
// cell-by-cell method on a triangle, point-in-region tests and segment traversal.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "gis/geom_mod.h"

namespace {

using kivran::real;
namespace g = kivran::gis;

// A star-shaped ring of k corners around (cx, cy), stored closed with its extra element.
struct Ring {
  // Corners go round by equal angles at radii from half of r up to r. For k = 3 the radii are
  // 0.75, about 0.97 and about 0.53 of r, so the triangle is uneven.
  std::vector<real> x, y;
  int end = 0;
  Ring(int k, double cx, double cy, double r) {
    for (int v = 0; v < k; ++v) {
      const double a = 2 * 3.14159265358979 * v / k;
      const double rr = r * (0.75 + 0.25 * std::sin(7.0 * a));
      x.push_back(real(cx + rr * std::cos(a)));
      y.push_back(real(cy + rr * std::sin(a)));
    }
    x.push_back(x[0]);
    y.push_back(y[0]);
    // Taken after the closing corner and before the extra element, so 200 corners give end = 201
    // and n() = 202.
    end = static_cast<int>(x.size());
    x.push_back(x[1]);
    y.push_back(y[1]);
  }
  int n() const { return static_cast<int>(x.size()); }
};

void BM_ScanLineFill(benchmark::State& state) {
  const int size = static_cast<int>(state.range(0));
  // No corner lies more than 0.45 of the size from the centre, so at size 500 the star stays
  // between 25 and 475 both ways.
  const Ring ring(200, size / 2.0, size / 2.0, size * 0.45);
  // Allocated once and not cleared between passes, so later passes start from what the one before
  // left.
  std::vector<std::uint8_t> flags(size * size), work(size * size);
  std::vector<real> rg(size * size);
  const g::FillValue fv{true, false, true, real(1.5), true};
  for (auto _ : state) {
    const auto w = g::fill_grid_inside_polygon_op(flags.data(), work.data(), size, size, 1, 1, 0, 0, true, fv,
                                                  ring.x.data(), ring.y.data(), ring.n(), &ring.end, 1,
                                                  nullptr, rg.data());
    benchmark::DoNotOptimize(w.count);
  }
  // Items are the cells of the whole grid, not just those the star covers.
  state.SetItemsProcessed(state.iterations() * size * size);
}
BENCHMARK(BM_ScanLineFill)->Arg(500)->Arg(2000);

void BM_MarkCellsTriangle(benchmark::State& state) {
  const int size = 64;
  const Ring tri(3, 32, 32, static_cast<double>(state.range(0)));
  std::vector<std::uint8_t> cells(size * size), corners(size * size);
  for (auto _ : state) {
    const auto w = g::mark_cells_inside_polygon(cells.data(), corners.data(), size, size, 1, 1, 2, 2, true,
                                                tri.x.data(), tri.y.data(), tri.n(), &tri.end, 1);
    benchmark::DoNotOptimize(w.count);
  }
}
BENCHMARK(BM_MarkCellsTriangle)->Arg(4)->Arg(20);

void BM_InsidePolygon(benchmark::State& state) {
  const Ring ring(static_cast<int>(state.range(0)), 0, 0, 100);
  // The radius never exceeds 100, so this bounds the ring on the left.
  const real xmin = -100;
  real px = -80;
  for (auto _ : state) {
    // The point moves on each call and wraps just past 80, about 430 calls per sweep, so the
    // timing averages over many positions.
    px = px > 80 ? real(-80) : px + real(0.37);
    benchmark::DoNotOptimize(
        g::inside_polygon(px, real(3.3), ring.x.data(), ring.y.data(), ring.n(), xmin, &ring.end, 1));
  }
}
BENCHMARK(BM_InsidePolygon)->Arg(16)->Arg(1000);

void BM_Gridline(benchmark::State& state) {
  // On unit cells the segment crosses 1500 grid lines one way and 900 the other, about 2401 cells,
  // which fit in 4096.
  std::vector<int> rows(4096), cols(4096);
  for (auto _ : state) {
    const auto c = g::gridline_5(real(0.3), real(0.7), real(1500.2), real(900.9), false, 1, 1, rows.data(),
                                 cols.data(), 4096, 0, 0);
    benchmark::DoNotOptimize(c.count);
  }
}
BENCHMARK(BM_Gridline);

}  // namespace

BENCHMARK_MAIN();
