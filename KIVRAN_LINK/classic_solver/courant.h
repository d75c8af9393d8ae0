#pragma once
// The Courant limit of the adaptive classic time step over one domain: the smallest step at
// which a long wave plus the flow crosses no open face in less than the Courant number of
// steps, grown from the last step by at most the growth factor.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

inline constexpr double kNoCourantLimit = 999999.0;

template <class T>
struct CourantFields {
  std::span<const T> h, du, dv, u, v;  // levels, face depths below datum, face velocities
  std::span<const Flag> uwet, vwet;
  std::span<const std::int32_t> row_count, row_cells;  // row_count(j) at [j - 1]
};

// Over the listed cells of lines j1..j2: at each open U face (i, j) the face depth is the
// higher of its two levels plus DU, and the limit C dx / (1.42 |U| + sqrt(2 g max(d, 1e-4)));
// V faces the same with dy. With some face open, `step` becomes the smaller of the limit
// and growth * step; with none it is left as it was.
template <class T>
void courant_dt_limit(const CourantFields<T>& f, const SolverGrid& g, T dx, T dy, T gravity, T courant, T growth,
                      T& step) {
  T limit = T(kNoCourantLimit);
  auto face = [&](T d, T vel, T spacing) {
    const T c = courant * spacing / (T(1.42) * std::fabs(vel) + std::sqrt(T(2) * gravity * std::max(d, T(0.0001))));
    limit = std::min(limit, c);
  };
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n = f.row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n; ++k) {
      const int i = f.row_cells[g.at(k, j)];
      const std::size_t c = g.at(i, j);
      if (flag_set(f.uwet[c])) face(std::max(f.h[c], f.h[g.at(i, j + 1)]) + f.du[c], f.u[c], dx);
      if (flag_set(f.vwet[c])) face(std::max(f.h[c], f.h[g.at(i + 1, j)]) + f.dv[c], f.v[c], dy);
    }
  }
  if (limit < T(kNoCourantLimit - 1.0)) step = std::min(limit, growth * step);
}

}  // namespace kivran::classic_solver
