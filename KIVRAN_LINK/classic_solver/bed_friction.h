#pragma once
// Bed resistance of the working domain from its materials for the current flow: Manning's M
// (1/n) per cell and, when faces are interrogated and some material varies with the flow,
// the squared M of each U and V face directly.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "classic_solver/face_values.h"
#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "core/fill_changed.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

enum class DepthInterp { linear_m, linear_n, spline_n };

inline constexpr int kMaterialKindDepthSpeed = 2;  // abscissa depth x speed
inline constexpr int kMaterialKindLogLaw = 3;

template <class T>
struct FrictionMaterial {
  std::vector<T> depth;      // d(1..N); depth[0] < 0: no depth table
  std::vector<T> value;      // Manning's M at each point
  std::vector<T> value_sq;   // the squares of value
  bool table = false;        // more than two points: searched and cached
  int kind = 0;
  T n = T(0.03);             // constant n, and the floor of the log law
  T face_constant = T(0);    // squared face M of a material without a depth table
  T ks = T(0), c = T(0);     // log law: roughness height and coefficient
  bool has_depth_table() const { return !depth.empty() && depth[0] >= T(0); }
};

template <class T>
struct FrictionSettings {
  bool varying_n = false;    // Manning's n, some material varying with the flow
  bool interrogate = false;  // faces evaluated for their own material
  DepthInterp interp = DepthInterp::spline_n;
  bool face_depth_limit = true;
  T g = T(9.81);
  T dx = T(1), dy = T(1);    // spacing along j and along i
};

// Fields over the padded grid (nx*ny each; material three planes: cells, U faces, V faces).
template <class T>
struct FrictionFields {
  std::span<T> mc, frtu, frtv;
  std::span<const std::int32_t> code, material;
  std::span<const Flag> active;
  std::span<const T> h2, dc, du, dv, u2, v2;
  std::span<std::uint8_t> cache_cu, cache_v;  // remembered segments: cells and U faces, V faces
};

// The materials of the run as the bed friction reads them (material id 1 first; an id without
// a record takes n 0.03), and the settings of the run with the domain's spacings.
struct RunFriction {
  std::vector<FrictionMaterial<real>> materials;
  FrictionSettings<real> settings;
  bool varying = false;  // some material is re-evaluated with the flow
};
RunFriction run_friction(real dx, real dy);

// Manning's M of material m at abscissa k; `cache` holds the segment of a searched table.
template <class T>
T friction_lookup(const FrictionMaterial<T>& m, T k, std::uint8_t& cache, DepthInterp interp) {
  const auto& d = m.depth;
  const auto& v = m.value;
  const int n = static_cast<int>(std::min(d.size(), v.size()));
  if (n == 0) return T(1) / m.n;
  if (k <= d[0] || n == 1) return v[0];
  if (k >= d[static_cast<std::size_t>(n - 1)]) return v[static_cast<std::size_t>(n - 1)];
  int s = 1;  // segment s runs from point s to s+1 (1-based)
  if (m.table) {
    s = std::clamp(static_cast<int>(cache), 1, n - 1);
    while (s > 1 && k < d[static_cast<std::size_t>(s - 1)]) --s;
    while (s < n - 1 && k >= d[static_cast<std::size_t>(s)]) ++s;
    core::set_changed(cache, static_cast<std::uint8_t>(s));
  }
  const T d0 = d[static_cast<std::size_t>(s - 1)], d1 = d[static_cast<std::size_t>(s)];
  const T v0 = v[static_cast<std::size_t>(s - 1)], v1 = v[static_cast<std::size_t>(s)];
  const T x = (k - d0) / (d1 - d0);
  if (interp == DepthInterp::linear_n || m.table) return T(1) / (T(1) / v0 + x * (T(1) / v1 - T(1) / v0));
  if (interp == DepthInterp::spline_n) {
    const T c = std::cos(T(1.570795) * (k - d[0]) / (d[1] - d[0]));
    return T(1) / (T(1) / v[0] + (T(1) / v[1] - T(1) / v[0]) * (T(1) - c * c));
  }
  return v0 + x * (v1 - v0);
}

// The log-law n at depth h and slope s, floored at the material's n.
template <class T>
T log_law_n(const FrictionMaterial<T>& m, T h, T s, T g) {
  const T z0 = m.ks / T(30) + T(1.1e-7) / std::sqrt(s * g * h);
  const T ln = std::log(h / (T(2.71828) * z0));
  if (!(ln > T(0))) return m.n;  // the law gives no positive n here
  return std::max(m.c * std::pow(h, T(1) / T(6)) / (std::sqrt(g) * ln), m.n);
}

// all_cells: the set-up call, in which every computed cell gets its value (constant
// materials too); the per-step call leaves cells of constant materials as they were.
template <class T>
void calc_bed_friction(FrictionFields<T>& f, const SolverGrid& g, std::span<const FrictionMaterial<T>> materials,
                       const FrictionSettings<T>& s, bool all_cells) {
  const std::size_t plane = g.cells();
  for (std::size_t n : {f.mc.size(), f.frtu.size(), f.frtv.size(), f.code.size(), f.active.size(), f.h2.size(),
                        f.dc.size(), f.du.size(), f.dv.size(), f.u2.size(), f.v2.size(), f.cache_cu.size(),
                        f.cache_v.size()})
    if (n < plane) return;
  if (f.material.size() < 3 * plane) return;
  auto mat = [&](std::int32_t id) -> const FrictionMaterial<T>* {
    return id >= 1 && static_cast<std::size_t>(id) <= materials.size() ? &materials[static_cast<std::size_t>(id - 1)]
                                                                        : nullptr;
  };
  auto face = [&](const FrictionMaterial<T>& m, std::size_t p, std::size_t q, T bed, T vel_sq, T spacing, T present,
                  std::uint8_t& cache) -> T {
    const T hp = f.h2[p], hq = f.h2[q];
    if (m.has_depth_table()) {
      T h = (hp + hq) / T(2) + bed;
      if (s.face_depth_limit) h = std::min({h, hq + f.dc[q], hp + f.dc[p]});
      const T k = m.kind == kMaterialKindDepthSpeed ? h * std::sqrt(vel_sq) : h;
      T r;
      if (k <= m.depth.front())
        r = m.value_sq.front();
      else if (k >= m.depth.back())
        r = m.value_sq.back();
      else {
        const T mm = friction_lookup(m, k, cache, s.interp);
        r = mm * mm;
      }
      // A velocity-depth face never eases during the run.
      return m.kind == kMaterialKindDepthSpeed ? std::max(present, r) : r;
    }
    if (m.kind == kMaterialKindLogLaw) {
      T h = std::min({(hp + hq) / T(2) + bed, hq + f.dc[q], hp + f.dc[p]});
      h = std::max(h, T(1e-5));
      T slope = std::abs(std::max(hp, -bed) - std::max(hq, -bed)) / spacing;
      slope = std::max(slope, T(1e-5));
      const T nn = log_law_n(m, h, slope, s.g);
      return T(1) / (nn * nn);
    }
    return m.face_constant;
  };
  auto v2 = [&](int i, int j) { return g.inside(i, j) ? f.v2[g.at(i, j)] : T(0); };
  auto u2 = [&](int i, int j) { return g.inside(i, j) ? f.u2[g.at(i, j)] : T(0); };

  if (s.varying_n && s.interrogate) {
    for (int j = std::max(g.j1 - 1, 1); j <= std::min(g.j2, g.ny); ++j) {
      for (int i = std::max(g.i1 - 1, 1); i <= std::min(g.i2, g.nx); ++i) {
        const std::size_t p = g.at(i, j);
        if (f.code[p] == kCodeInactive) continue;
        if (j + 1 <= g.ny && f.code[g.at(i, j + 1)] != kCodeInactive) {
          if (const auto* m = mat(f.material[plane + p])) {
            const T vbar = (v2(i, j) + v2(i - 1, j) + v2(i, j + 1) + v2(i - 1, j + 1)) / T(4);
            const T sp = f.u2[p] * f.u2[p] + vbar * vbar;
            f.frtu[p] = face(*m, p, g.at(i, j + 1), f.du[p], sp, s.dx, f.frtu[p], f.cache_cu[p]);
          }
        }
        if (i + 1 <= g.nx && f.code[g.at(i + 1, j)] != kCodeInactive) {
          if (const auto* m = mat(f.material[2 * plane + p])) {
            const T ubar = (u2(i, j) + u2(i, j - 1) + u2(i + 1, j) + u2(i + 1, j - 1)) / T(4);
            const T sp = f.v2[p] * f.v2[p] + ubar * ubar;
            f.frtv[p] = face(*m, p, g.at(i + 1, j), f.dv[p], sp, s.dy, f.frtv[p], f.cache_v[p]);
          }
        }
      }
    }
    if (!all_cells) return;
  }

  for (int j = std::max(g.j1, 1); j <= std::min(g.j2, g.ny); ++j) {
    for (int i = std::max(g.i1, 1); i <= std::min(g.i2, g.nx); ++i) {
      const std::size_t p = g.at(i, j);
      if (f.code[p] == kCodeInactive || !(all_cells || (f.active[p] & 1))) continue;
      const auto* m = mat(f.material[p]);
      if (m == nullptr) continue;
      const T h = f.h2[p] + f.dc[p];
      if (m->has_depth_table()) {
        f.mc[p] = friction_lookup(*m, h, f.cache_cu[p], s.interp);
      } else if (m->kind == kMaterialKindLogLaw) {
        f.mc[p] = T(1) / log_law_n(*m, std::max(h, T(1e-5)), T(0.001), s.g);
      } else if (all_cells) {
        f.mc[p] = T(1) / m->n;
      }
    }
  }
}

}  // namespace kivran::classic_solver
