/*
 * Spreads gauge readings at one time index over the cells of an output grid, for rainfall and for
 * the two components of a stress. The inverse-distance and triangle routes first store geometry
 * per cell, in idw_weights and rf_tin_factors, and the fill functions later combine it with the
 * readings; the polygon route takes a number per cell from the caller. Cells that no polygon or
 * triangle covers keep their old rain or stress, whereas inverse-distance cells without a gauge in
 * reach receive kGridNull. Gauge, curve and triangle numbers start at 1, so 0 can stand for none.
 */
#include "gridded_inputs/gauge_fill.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/numbers.h"
#include "gridded_inputs/gridded_common.h"

namespace kivran::gridded_inputs {

namespace {

double gauge_distance(double x1, double y1, double x2, double y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const double d = (std::abs(dx) < 1e-6 && std::abs(dy) < 1e-6) ? 0.0 : std::hypot(dx, dy);
  // The floor keeps a cell centre that lies on a gauge from dividing by zero: with p = 2 its
  // weight is 1 / 0.001^2 = 1e6, which swamps gauges at ordinary distances.
  return d > 0.001 ? d : 0.001;
}

}  // namespace

// Must run before idw_weights, which adds to the sums and continues from the counts. Weights are
// stored as k layers of one value per cell. With all_gauges the layer number itself identifies the
// gauge, so the count and gauge lists stay empty.
void IdwWeights::clear_for(std::size_t cells) {
  const auto slots = cells * static_cast<std::size_t>(std::max(k, 0));
  weight.assign(slots, kGridNull);
  sum.assign(cells, 0.0);
  if (all_gauges) {
    count.clear();
    gauge.clear();
  } else {
    count.assign(cells, 0);
    gauge.assign(slots, 0);
  }
}

void idw_weights(const OutputGrid& grid, std::span<const GaugePoint> gauges, double dmax, double p,
                 const std::vector<bool>& null_now, IdwWeights& w, const std::string& header) {
  if (!header.empty()) core::console_line(header);
  // A limit of 0.001 or less means no limit, which matches the smallest distance gauge_distance
  // can return.
  const bool limit = dmax > 0.001;
  const std::size_t cells = grid.cells();
  std::vector<double> dist(gauges.size());
  for (int r = 1; r <= grid.n; ++r)
    for (int c = 1; c <= grid.m; ++c) {
      const std::size_t cell = grid.at(r, c);
      const double cx = grid.centre_x(c), cy = grid.centre_y(r);
      if (w.all_gauges) {
        for (std::size_t g = 0; g < gauges.size() && g < static_cast<std::size_t>(w.k); ++g) {
          const double d = gauge_distance(cx, cy, gauges[g].x, gauges[g].y);
          // A gauge beyond the limit gets weight 0 rather than being skipped, because the layer
          // position must go on matching the gauge's position in the list.
          const double wt = (limit && d > dmax) ? 0.0 : 1.0 / std::pow(d, p);
          w.weight[g * cells + cell] = wt;
          w.sum[cell] += wt;
        }
        continue;
      }
      for (std::size_t g = 0; g < gauges.size(); ++g) dist[g] = gauge_distance(cx, cy, gauges[g].x, gauges[g].y);
      std::int32_t n = w.count[cell];
      // Picks the nearest remaining gauge at each pass until k are found. With k = 2, distances 5,
      // 3 and 8 and the second gauge null, the passes see gauge 2 (skipped), then 1, then 3, so
      // gauges 1 and 3 are kept.
      for (std::size_t pass = 0; pass < gauges.size() && n < w.k; ++pass) {
        const auto best = static_cast<std::size_t>(std::min_element(dist.begin(), dist.end()) - dist.begin());
        const double d = dist[best];
        // The distances come out in ascending order, so once one exceeds the limit the remaining
        // ones do too.
        if (limit && d > dmax) break;
        // The used gauge is pushed out of the search before the null test; otherwise a null gauge
        // would be found again at the next pass. The overwritten value has to stay larger than
        // real distances.
        dist[best] = 9999999.0;
        if (best < null_now.size() && null_now[best]) continue;
        ++n;
        const double wt = 1.0 / std::pow(d, p);
        // With 100 cells, the second gauge of cell 7 is stored at 1 * 100 + 7 = 107; idw_apply
        // relies on the same layout.
        const std::size_t slot = core::index0(n) * cells + cell;
        w.count[cell] = n;
        w.gauge[slot] = static_cast<std::int32_t>(best + 1);
        w.weight[slot] = wt;
        w.sum[cell] += wt;
      }
    }
  if (!header.empty()) core::console_line("Done");
}

void rf_idw_weights(const OutputGrid& grid, const RainGaugeTable& gauges, double dmax, double p,
                    const std::vector<bool>& null_now, IdwWeights& w) {
  std::vector<GaugePoint> pts;
  // The points keep the table's order, since the gauge numbers stored with the weights are later
  // used to index readings in that order.
  for (const RainGauge& g : gauges.items) pts.push_back({g.x, g.y});
  idw_weights(grid, pts, dmax, p, null_now, w, "Setting IDW weighting factors for rainfall grid");
}

void tau_idw_weights(const OutputGrid& grid, double dmax, double p, const std::vector<bool>& null_now, IdwWeights& w) {
  std::vector<GaugePoint> pts;
  for (const StressGauge& g : stress_state().gauges) pts.push_back({g.x, g.y});
  idw_weights(grid, pts, dmax, p, null_now, w, "Setting IDW weighting factors for tau grid");
}

namespace {

// Which of the n gauges have no value now; all of them without one ends the run.
template <class NullAt>
void check_all_null(std::size_t n, NullAt null_at, std::vector<bool>& null_now, std::string_view all_null) {
  null_now.assign(n, false);
  std::size_t nulls = 0;
  for (std::size_t g = 0; g < n; ++g) {
    null_now[g] = null_at(g);
    if (null_now[g]) ++nulls;
  }
  // An empty gauge list ends the run too, as both counts are then 0.
  if (nulls == n) grid_fatal(all_null);
}

}  // namespace

void rf_check_all_null(std::int32_t t, const RainGaugeTable& gauges, const HyetographTable& curves,
                       std::vector<bool>& null_now) {
  check_all_null(
      gauges.items.size(),
      [&](std::size_t g) -> bool {
        // The null flag belongs to the curve, so gauges that share a hyetograph are null together.
        return core::at1(core::at1(curves.items, gauges.items[g].hyetograph).null, t);
      },
      null_now, "ERROR 2642 - All rainfall values are null for current timestep.");
}

void tau_check_all_null(std::int32_t t, std::vector<bool>& null_now) {
  const StressState& s = stress_state();
  check_all_null(
      s.gauges.size(),
      [&](std::size_t g) -> bool { return core::at1(core::at1(s.curves, s.gauges[g].curve).null, t); },
      null_now, "ERROR 2642  - All wind values are null for current timestep.");
}

// The choice of nearest gauges depends on the null flags, so true means that weights built with
// the earlier flags no longer fit. Only the common length is compared: an empty earlier list gives
// false.
bool nulls_changed(const std::vector<bool>& now, const std::vector<bool>& before) {
  for (std::size_t k = 0; k < now.size() && k < before.size(); ++k)
    if (now[k] != before[k]) return true;
  return false;
}

// Forms the weighted mean. Gauges at distances 2 and 4 with p = 2 weigh 0.25 and 0.0625; readings
// 10 and 20 then give 3.75 / 0.3125 = 12. With all_gauges, values must not hold more entries than
// there are weight layers, because the loop runs over the values.
void idw_apply(const IdwWeights& w, std::span<const double> values, std::span<double> out) {
  const std::size_t cells = out.size();
  for (std::size_t cell = 0; cell < cells; ++cell) {
    double s = 0;
    if (w.all_gauges) {
      for (std::size_t g = 0; g < values.size(); ++g) s += w.weight[g * cells + cell] * values[g];
    } else {
      for (std::int32_t k = 1; k <= w.count[cell]; ++k) {
        const std::size_t slot = core::index0(k) * cells + cell;
        s += w.weight[slot] * core::at1(values, w.gauge[slot]);
      }
    }
    // No gauge within reach: the cell has no value rather than 0/0.
    out[cell] = w.sum[cell] > 0.0 ? s / w.sum[cell] : kGridNull;
  }
}

void rf_poly_values(const HyetographTable& curves, std::int32_t t, std::span<const std::int32_t> index,
                    std::span<const double> factor, std::span<double> rain, std::span<double> total) {
  for (std::size_t cell = 0; cell < index.size(); ++cell) {
    // A cell without a curve is left out of both arrays, so its rain from an earlier call stays in
    // place.
    if (index[cell] < 1) continue;
    const double r = factor[cell] * core::at1(curves.items[core::index0(index[cell])].value, t);
    rain[cell] = r;
    total[cell] += r;
  }
}

// Finds the triangle around each cell centre from barycentric coordinates and stores two factors
// from which rf_tin_fill can rebuild the blend. Cells outside the triangles keep number 0. The
// search stops at the first match, so a centre on a shared edge belongs to the earlier triangle.
void rf_tin_factors(const OutputGrid& grid, const RainGaugeTable& gauges,
                    const std::vector<std::array<std::int32_t, 3>>& triangles, TinCells& cells) {
  cells.triangle.assign(grid.cells(), 0);
  cells.f1.assign(grid.cells(), 0.0);
  cells.f2.assign(grid.cells(), 0.0);
  for (int r = 1; r <= grid.n; ++r)
    for (int c = 1; c <= grid.m; ++c) {
      const double px = grid.centre_x(c), py = grid.centre_y(r);
      for (std::size_t t = 0; t < triangles.size(); ++t) {
        const RainGauge& a = core::at1(gauges.items, triangles[t][0]);
        const RainGauge& b = core::at1(gauges.items, triangles[t][1]);
        const RainGauge& v3 = core::at1(gauges.items, triangles[t][2]);
        // The sign of det follows the corner order, but it cancels in the divisions below, so
        // triangles may be listed clockwise or anticlockwise.
        const double det = (b.y - v3.y) * (a.x - v3.x) + (v3.x - b.x) * (a.y - v3.y);
        if (std::abs(det) < 1e-12) continue;  // degenerate: no cell belongs to it
        const double l1 = ((b.y - v3.y) * (px - v3.x) + (v3.x - b.x) * (py - v3.y)) / det;
        const double l2 = ((v3.y - a.y) * (px - v3.x) + (a.x - v3.x) * (py - v3.y)) / det;
        const double l3 = 1.0 - l1 - l2;
        constexpr double eps = -1e-9;
        // The small negative tolerance keeps rounding from leaving a centre on a shared edge
        // outside both triangles.
        if (l1 < eps || l2 < eps || l3 < eps) continue;
        // The line from the third corner through the point cuts the first side at f1;
        // the point lies at f2 of the way from the third corner to that cut.
        const double f2 = l1 + l2;
        const std::size_t cell = grid.at(r, c);
        cells.triangle[cell] = static_cast<std::int32_t>(t + 1);
        cells.f2[cell] = f2;
        // Coordinates 0.2, 0.3 and 0.5 give f2 = 0.5 and f1 = 0.3 / 0.5 = 0.6. At the third corner
        // f2 is 0 and the cut is undefined; f1 is then set to 0, and the fill returns that
        // corner's value.
        cells.f1[cell] = f2 > 1e-12 ? l2 / f2 : 0.0;
        break;
      }
    }
}

namespace {
std::vector<double> rain_gauge_values(const RainGaugeTable& gauges, const HyetographTable& curves, std::int32_t t) {
  std::vector<double> v(gauges.items.size());
  for (std::size_t g = 0; g < v.size(); ++g) {
    const RainGauge& p = gauges.items[g];
    // The gauge's own two factors are applied here, before any blending, so the triangle and
    // inverse-distance fills use the same scaled readings.
    v[g] = core::at1(curves.items[core::index0(p.hyetograph)].value, t) * p.f1 * p.f2;
  }
  return v;
}
}  // namespace

void rf_tin_fill(const RainGaugeTable& gauges, const HyetographTable& curves, std::int32_t t, const TinCells& cells,
                 const std::vector<std::array<std::int32_t, 3>>& triangles, std::span<double> rain,
                 std::span<double> total) {
  const std::vector<double> v = rain_gauge_values(gauges, curves, t);
  for (std::size_t cell = 0; cell < cells.triangle.size(); ++cell) {
    if (cells.triangle[cell] < 1) continue;
    const auto& tri = core::at1(triangles, cells.triangle[cell]);
    const double a = core::at1(v, tri[0]), b = core::at1(v, tri[1]), c = core::at1(v, tri[2]);
    // Interpolates along the first side and then out from the third corner. With corner values 10,
    // 20 and 30, f1 = 0.6 and f2 = 0.5, this is 30 + (-20 + 6) * 0.5 = 23, equal to 0.2 * 10 + 0.3
    // * 20 + 0.5 * 30.
    const double r = c + ((a - c) + (b - a) * cells.f1[cell]) * cells.f2[cell];
    rain[cell] = r;
    total[cell] += r;
  }
}

void rf_idw_fill(const RainGaugeTable& gauges, const HyetographTable& curves, std::int32_t t, const IdwWeights& w,
                 std::span<double> rain, std::span<double> total) {
  const std::vector<double> v = rain_gauge_values(gauges, curves, t);
  idw_apply(w, v, rain);
  for (std::size_t cell = 0; cell < rain.size(); ++cell)
    if (w.sum[cell] > 0.0) total[cell] += rain[cell];
}

void tau_poly_values(std::int32_t t, std::span<const std::int32_t> cells, std::span<double> x, std::span<double> y) {
  const StressState& s = stress_state();
  for (std::size_t cell = 0; cell < cells.size(); ++cell) {
    const std::int32_t p = cells[cell];
    // The number per cell names a gauge, which leads on to its curve; cells below 1 keep their
    // previous stress.
    if (p < 1) continue;
    const StressGauge& g = core::at1(s.gauges, p);
    const StressCurve& c = core::at1(s.curves, g.curve);
    x[cell] = core::at1(c.tau_x, t) * g.f1;
    y[cell] = g.f1 * core::at1(c.tau_y, t);
  }
}

void tau_idw_fill(std::int32_t t, const IdwWeights& w, std::span<double> x, std::span<double> y) {
  const StressState& s = stress_state();
  std::vector<double> vx(s.gauges.size()), vy(s.gauges.size());
  for (std::size_t g = 0; g < s.gauges.size(); ++g) {
    const StressCurve& c = core::at1(s.curves, s.gauges[g].curve);
    vx[g] = s.gauges[g].f1 * core::at1(c.tau_x, t);
    vy[g] = s.gauges[g].f1 * core::at1(c.tau_y, t);
  }
  // One set of weights serves both components, so x and y are blended from the same gauges and are
  // null in the same cells.
  idw_apply(w, vx, x);
  idw_apply(w, vy, y);
}

}  // namespace kivran::gridded_inputs
