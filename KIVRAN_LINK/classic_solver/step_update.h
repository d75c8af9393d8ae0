#pragma once
// The start of a domain's full step, before its U sweep, in a fixed order: wind or the
// external stress grids brought to the time, bed resistance renewed for materials that vary
// with the flow, the shallow-depth friction divisors of the faces, the new time level's
// start values, the eddy-viscosity base values, then each step's boundary values and the
// variable Z shapes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/classic_domain.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_k.h"
#include "core/fill_changed.h"

namespace kivran::classic_solver {

// Steps of the shallow-depth divisors: per listed cell (lines j1..j2), the U face's velocity
// cleared where no flow may cross it, the computed cells counted, and the two divisors.
template <class T>
struct ShallowFaceFields {
  std::span<const std::int32_t> row_count, row_cells;
  std::span<const Flag> uwet, vwet;
  std::span<const Flag> nestu;
  std::span<const Flag> fbc;
  std::span<const Flag> cact;
  std::span<const T> h2, dc, du, dv;
  std::span<T> u2, frdu, frdv;
};

template <class T>
struct ShallowFaceSettings {
  T p = T(0), c = T(0);
  bool method_a = false;
  bool negative_depth_method_b = true;
  T dx = T(1), dy = T(1);
};

template <class T>
void shallow_face_factors(const ShallowFaceFields<T>& f, const SolverGrid& g, const ShallowFaceSettings<T>& s,
                          int& wet_cells) {
  const T power = std::pow(T(10), s.p);
  // The divisor of one face between cells a and b of the face's depth `bed`.
  auto face = [&](bool open, std::size_t a, std::size_t b, T bed, T spacing, T& frd) {
    if (std::min(f.dc[a], f.dc[b]) > bed) {
      frd = T(1);
      return;
    }
    const T h = std::max(T(0), std::min(f.h2[a] + f.dc[a], f.h2[b] + f.dc[b]));
    if (h < s.c) {
      if (open)
        frd = std::max((T(1) - h / s.c) * frd, T(1));
      else
        frd = std::max(power * std::min(std::max(std::fabs(f.dc[a] - f.dc[b]) / spacing, T(0)), T(10)), T(1));
    } else {
      frd = T(1);
    }
  };
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n = f.row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n; ++k) {
      const int i = f.row_cells[g.at(k, j)];
      const std::size_t c = g.at(i, j);
      const bool u_open = flag_set(f.uwet[c]), v_open = flag_set(f.vwet[c]);
      if (!u_open && !flag_set(f.nestu[c]) && !flag_set(f.fbc[c])) core::set_changed(f.u2[c], T(0));
      if (flag_set(f.cact[c])) ++wet_cells;
      if (s.method_a) {
        f.frdu[c] = u_open ? std::max(T(0.5) * f.frdu[c], T(1)) : power;
        f.frdv[c] = v_open ? std::max(T(0.5) * f.frdv[c], T(1)) : power;
      } else if (s.c > T(1e-5)) {
        face(u_open, c, g.at(i, j + 1), f.du[c], s.dx, f.frdu[c]);
        face(v_open, c, g.at(i + 1, j), f.dv[c], s.dy, f.frdv[c]);
      } else if (s.negative_depth_method_b) {
        if (u_open) f.frdu[c] = std::max(T(0.5) * f.frdu[c], T(1));
        if (v_open) f.frdv[c] = std::max(T(0.5) * f.frdv[c], T(1));
      }
    }
  }
}

// The eddy-viscosity base values from the current level's velocities.
template <class T>
struct ViscosityFields {
  std::span<const std::int32_t> row_count, row_cells;
  std::span<const Flag> uwet, vwet;
  std::span<const Flag> hbc;
  std::span<const Flag> fbc;
  std::span<const T> u, v;  // the current level
  std::span<T> nuc, nuu, nuv;
  std::span<const T> ctlu, ctlv;  // the faces' control states (none: no face is a weir)
};

template <class T>
struct ViscositySettings {
  bool smagorinsky = true;
  bool method_b = true;             // viscosity approach: face values (else cell values)
  bool boundary_treatment_b = false;
  T cell_size = T(1);
};

template <class T>
void viscosity_base_values(const ViscosityFields<T>& f, const SolverGrid& g, const ViscositySettings<T>& s) {
  auto U = [&](int i, int j) { return f.u[g.at(i, j)]; };
  auto V = [&](int i, int j) { return f.v[g.at(i, j)]; };
  auto uwet = [&](int i, int j) { return flag_set(f.uwet[g.at(i, j)]); };
  auto vwet = [&](int i, int j) { return flag_set(f.vwet[g.at(i, j)]); };
  const T d = s.cell_size;
  if (!s.method_b) {
    auto boundary = [&](int i, int j) { return flag_set(f.hbc[g.at(i, j)]) || flag_set(f.fbc[g.at(i, j)]); };
    // A difference from the open faces next to face (i, j), di and dj the direction; open(a, b)
    // tells whether the face a steps away is open.
    auto open_diff = [&](auto&& val, auto&& wet, int i, int j, int di, int dj) {
      const bool plus = wet(i + di, j + dj), minus = wet(i - di, j - dj), self = wet(i, j);
      if (plus) {
        if (minus) return (val(i + di, j + dj) - val(i - di, j - dj)) / T(2);
        return self ? val(i + di, j + dj) - val(i, j) : T(0);
      }
      return minus && self ? val(i, j) - val(i - di, j - dj) : T(0);
    };
    // Differences of U and V along i (di = 1) or along j (dj = 1) from the cells' place and
    // boundary flags.
    auto place_diffs = [&](int i, int j, int di, int dj, bool first, bool last, T& du, T& dv) {
      if (first || boundary(i - di, j - dj)) {
        du = U(i + di, j + dj) - U(i, j);
        dv = V(i + di, j + dj) - V(i, j);
      } else if (last || boundary(i + di, j + dj)) {
        du = U(i, j) - U(i - di, j - dj);
        dv = V(i, j) - V(i - di, j - dj);
      } else if (!boundary(i, j)) {
        du = (U(i + di, j + dj) - U(i - di, j - dj)) / T(2);
        dv = (V(i + di, j + dj) - V(i - di, j - dj)) / T(2);
      } else {
        du = dv = T(0);
      }
    };
    for (int j = g.j1; j <= g.j2; ++j) {
      const int n = f.row_count[static_cast<std::size_t>(j - 1)];
      for (int k = 1; k <= n; ++k) {
        const int i = f.row_cells[g.at(k, j)];
        T& out = f.nuc[g.at(i, j)];
        if (!s.smagorinsky) {
          out = std::sqrt(U(i, j) * U(i, j) + V(i, j) * V(i, j));
          continue;
        }
        T diu, div, dju, djv;
        if (s.boundary_treatment_b) {
          diu = open_diff(U, uwet, i, j, 1, 0);
          div = open_diff(V, vwet, i, j, 1, 0);
          dju = open_diff(U, uwet, i, j, 0, 1);
          djv = open_diff(V, vwet, i, j, 0, 1);
        } else {
          place_diffs(i, j, 1, 0, i == g.i1, i == g.i2, diu, div);
          place_diffs(i, j, 0, 1, j == g.j1, j == g.j2, dju, djv);
        }
        const T shear = div + dju;
        out = d * std::sqrt(diu * diu + T(0.5) * shear * shear + djv * djv);
      }
    }
    return;
  }
  if (!s.smagorinsky) return;
  auto base = [&](T dj_a, T di_a, T di_b, T dj_b) {
    const T shear = std::fabs(di_a) + std::fabs(dj_b);
    return d * std::sqrt(dj_a * dj_a + T(0.5) * shear * shear + di_b * di_b);
  };
  // The jump of velocity onto a weir's crest is no shear: along its direction a weir's face
  // takes no difference, and a face beside it its own velocity in the weir's place, as beside
  // a closed face (sweep_k::weir_controlled).
  auto weir = [&](std::span<const T> ctl, int i, int j) {
    return !ctl.empty() && sweep_k::weir_controlled(ctl[g.at(i, j)]);
  };
  for (int j = g.j1 - 1; j <= g.j2; ++j)
    for (int i = g.i1 - 1; i <= g.i2; ++i) {
      const T uc = uwet(i, j) ? U(i, j) : T(0);
      auto u_or = [&](int a, int b) { return uwet(a, b) ? U(a, b) : uc; };
      auto u_along = [&](int b) { return weir(f.ctlu, i, b) ? uc : u_or(i, b); };
      const T dju = weir(f.ctlu, i, j) ? T(0) : (u_along(j + 1) - u_along(j - 1)) / T(2);
      const T diu = (u_or(i + 1, j) - u_or(i - 1, j)) / T(2);
      T div = T(0), djv = T(0);
      if (vwet(i, j) && vwet(i - 1, j) && vwet(i, j + 1) && vwet(i - 1, j + 1)) {
        div = (V(i, j + 1) + V(i, j) - V(i - 1, j + 1) - V(i - 1, j)) / T(2);
        djv = (V(i, j + 1) + V(i - 1, j + 1) - V(i, j) - V(i - 1, j)) / T(2);
      }
      f.nuu[g.at(i, j)] = base(dju, diu, div, djv);
    }
  for (int j = g.j1 - 1; j <= g.j2; ++j)
    for (int i = g.i1 - 1; i <= g.i2; ++i) {
      const T vc = vwet(i, j) ? V(i, j) : T(0);
      auto v_or = [&](int a, int b) { return vwet(a, b) ? V(a, b) : vc; };
      auto v_along = [&](int a) { return weir(f.ctlv, a, j) ? vc : v_or(a, j); };
      const T div = weir(f.ctlv, i, j) ? T(0) : (v_along(i + 1) - v_along(i - 1)) / T(2);
      const T djv = (v_or(i, j + 1) - v_or(i, j - 1)) / T(2);
      T dju = T(0), diu = T(0);
      if (uwet(i, j) && uwet(i + 1, j) && uwet(i, j - 1) && uwet(i + 1, j - 1)) {
        dju = (U(i + 1, j) + U(i, j) - U(i, j - 1) - U(i + 1, j - 1)) / T(2);
        diu = (U(i + 1, j) + U(i + 1, j - 1) - U(i, j) - U(i, j - 1)) / T(2);
      }
      f.nuv[g.at(i, j)] = base(dju, diu, div, djv);
    }
}

// The whole update of domain d (made current by the caller) at its time d.time_hours;
// adds the computed cells to `wet_cells`.
void domain_step_update(int log_unit, ClassicDomain<real>& d, int& wet_cells);

}  // namespace kivran::classic_solver
