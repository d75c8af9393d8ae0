/*
 * Evaluates a stored series at a time and uses the met series to advance the heat constituent by
 * one step. ad_surface_heat_exchange takes five values per wet cell from ad_series_value and
 * passes them to heat_exchange_cell, writing the result back in place. The heat settings come from
 * the current values of ad_state(), so the domain of the arrays must be the current one.
 */
#include "ad_series.h"

#include <span>

#include "ad_heat_k.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::ad {

real ad_series_value(real t, std::int32_t& k, const real* times, const real* values, const real* slope,
                     const real* second, const real* third, std::int32_t n, bool& above, bool spline) {
  above = false;
  if (n <= 0) return real(0);
  if (t < times[0]) return values[0];
  if (t >= times[n - 1]) {
    above = true;
    return values[n - 1];
  }
  std::int32_t below = 0, over = 0;
  // At least two points remain here, as the tests above settle a single one. The remembered
  // interval is only a starting point and goes back to 1 when it does not fit this series.
  if (k < 1 || k >= n) k = 1;
  structure_hydraulics::table_bracket(static_cast<double>(t), k,
                                      std::span<const real>(times, static_cast<std::size_t>(n)), n, below, over);
  k = std::clamp<std::int32_t>(k, 1, n - 1);
  const std::size_t i = static_cast<std::size_t>(k - 1);
  const real d = t - times[i];
  // With times 0 and 10, values 2 and 4 and slope 0.2, t = 5 gives 2 + 5 * 0.2 = 3.
  if (!spline) return values[i] + d * slope[i];
  return values[i] + d * (slope[i] + d * (second[i] + d * third[i]));
}

void ad_surface_heat_exchange(const HeatStep& step, DomainArrays& s) {
  const AdState& st = ad_state();
  const int c = st.heat_constituent;
  if (!st.heat_in_use || c < 1 || c > s.c || s.met_polygon_of_cell == nullptr) return;
  const std::size_t n = static_cast<std::size_t>(s.n);
  real* temp = s.conc + static_cast<std::size_t>(c - 1) * n;
  const real t_min = s.conc_min[c - 1], t_max = s.conc_max[c - 1];
  const std::size_t pm = static_cast<std::size_t>(std::max(1, s.pm));
  const std::size_t series = pm;  // one series: PM values
  for (std::int64_t j = 1; j <= s.ny; ++j)
    for (std::int64_t i = 1; i <= s.nx; ++i) {
      const std::size_t e = s.at(static_cast<int>(i), static_cast<int>(j));
      const std::int32_t p = s.met_polygon_of_cell[e];
      if (p < 1 || p > s.m1) continue;
      if (step.wet != nullptr && !is_true(step.wet[e])) continue;
      if (step.line_boundary != nullptr && is_true(step.line_boundary[e])) continue;
      real q[kMetQuantities];
      for (int k = 0; k < kMetQuantities; ++k) {
        // For k = 2 and polygon 3 the slot is 12; with pm = 10 its values start at 120 and its
        // coefficients at 360, in three blocks of 10.
        const std::size_t slot = static_cast<std::size_t>(k) + static_cast<std::size_t>(p - 1) * kMetQuantities;
        const std::size_t base = slot * series;
        const std::size_t coeff = slot * 3 * pm;
        bool above = false;
        q[k] = ad_series_value(step.t_hours, *s.met_interval, s.met_times + base, s.met_values + base,
                               s.met_coeffs + coeff, s.met_coeffs + coeff + pm, s.met_coeffs + coeff + 2 * pm,
                               s.met_points[slot], above, is_true(s.met_spline[slot]));
      }
      const MetValues<real> m{q[0], q[1], q[2], q[3], q[4]};
      // Level plus bed depth below datum: 1.5 and 3 give 4.5. The depth is a divisor in
      // heat_exchange_cell.
      const real h = step.h[e] + step.d[e];
      temp[e] = heat_exchange_cell(temp[e], h, step.dt, step.dx, step.dy, m, t_min, t_max);
    }
}

}  // namespace kivran::ad
