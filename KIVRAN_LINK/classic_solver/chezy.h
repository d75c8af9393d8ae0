#pragma once
// Recalculated Chezy coefficients: each computed cell's C from its flow depth and roughness
// height by the logarithmic law, or, where the near-bed wave orbital velocity exceeds the
// current, from a wave-current friction factor. The faces then take the cells' values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

template <class T>
struct ChezyFields {
  std::span<const Flag> cact;
  std::span<const std::int32_t> row_count, row_cells;  // row_count(j) at [j - 1]
  std::span<const T> h2, dc, xs;
  std::span<const T> ks, wave_height;  // roughness height and wave height of each cell
  std::span<T> c;                      // the cells' bed-resistance coefficients
};

template <class T>
struct ChezySettings {
  bool wave_friction = false;
  T wave_period = T(0);  // seconds
  T factor_limit = T(10);  // lowest depth over roughness height
  T g = T(9.81);
};

// C = 18 log10(12 max(h / ks, r)).
template <class T>
T chezy_log_law(T h, T ks, T r) {
  return T(18) * std::log10(T(12) * std::max(h / ks, r));
}

// The line a cell that takes the wave branch writes.
void report_wave_chezy(double c, int i, int j);

// Over the listed cells of lines j1..j2 that are computed; other cells keep their value.
template <class T>
void recalculate_chezy(const ChezyFields<T>& f, const SolverGrid& g, const ChezySettings<T>& s) {
  const T r = s.factor_limit;
  const T two_pi = T(6.2831853);
  const T l0 = s.g * s.wave_period * s.wave_period / two_pi;
  const T two_g = T(2) * s.g, half_gt = T(0.5) * s.g * s.wave_period;
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n = f.row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n; ++k) {
      const int i = f.row_cells[g.at(k, j)];
      const std::size_t p = g.at(i, j);
      if (!flag_set(f.cact[p])) continue;
      const T h = f.h2[p] + f.dc[p];
      const T ks = f.ks[p];
      T c = chezy_log_law(h, ks, r);
      if (s.wave_friction) {
        const T hh = std::max(h, r * ks);
        const T length = hh / l0 < T(0.35) ? std::sqrt(s.g * hh) * s.wave_period * (T(1) - hh / l0) : l0;
        const T kh = two_pi * hh / length;
        const T hw = std::min(f.wave_height[p], T(0.7) * hh);
        const T ub = hw * half_gt / length / std::cosh(kh);
        const T u = f.xs[p];
        if (ub > u && u > T(0.001)) {
          const T ab = hw * T(0.5) / std::sinh(kh);
          const T fw = T(1.273239546190051) * (ub / u) * T(0.4) * std::pow(ks / ab, T(0.75)) / (u / ub + T(1));
          c = std::sqrt(two_g / std::min(fw, T(0.05)));
          report_wave_chezy(static_cast<double>(c), i, j);
        }
      }
      f.c[p] = c;
    }
  }
}

}  // namespace kivran::classic_solver
