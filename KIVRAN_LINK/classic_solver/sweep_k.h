#pragma once
// The arithmetic of one face in the classic sweeps, shared by the U and the V sweeps (which
// see the grid with their axes exchanged). No state, no allocation.

#include <algorithm>
#include <cmath>

namespace kivran::classic_solver::sweep_k {

template <class T>
inline constexpr T kMinDepth = T(0.0001);

template <class T>
inline T pow43(T r) {
  return std::pow(r, T(1.33333));
}

// The friction depth of a face of width `width` at depth d: the hydraulic radius of a face
// with wall friction w (a positive w counts that many side walls; a deck at depth L adds a
// top), or d itself; at least 0.0001. `plain`: faces carry no walls or decks.
// `floor`: held at 0.0001 (the METHOD A sweeps take the hydraulic radius as it comes).
template <class T>
inline T friction_depth(T d, T w, T cap, T width, bool plain, bool floor = true) {
  if (plain) return std::max(d, kMinDepth<T>);
  T r;
  if (w > T(0))
    r = d > cap ? cap * width / (width + w * cap + width) : d * width / (w * d + width);
  else
    r = d > cap ? cap * std::fabs(w) : d;
  return floor ? std::max(r, kMinDepth<T>) : r;
}

// The surface stress term of a face at depth d, ramped in over the depths z0 .. z0 + dz; the
// value last computed stays in `stored` and serves when neither stress is modelled.
template <class T>
inline T surface_stress(T d, T cap, bool plain, bool wind_wave, bool surface, T tau, T st, T rho, T unit, T z0,
                        T dz, T& stored) {
  if (!wind_wave && !surface) return stored;
  T dd = std::max(d, kMinDepth<T>);
  if (!plain && dd > cap) dd = cap;
  // A zero ramp switches the stress on at z0 rather than dividing by zero.
  const T ramp = dz > T(0) ? std::max(T(0), std::min(dz, dd - z0) / dz) : (dd > z0 ? T(1) : T(0));
  if (wind_wave) stored = ramp * tau / dd;
  if (surface) stored = ramp * st / (rho * unit) / dd;
  return stored;
}

// Self-advection along a line of the cross-momentum solve: its coefficients in the line
// system on the faces before, at and after, from the face's own velocity t and the blending
// factors of its two neighbours.
template <class T>
struct SelfAdvection {
  T a = T(0), b = T(0), c = T(0);
};

template <class T>
inline SelfAdvection<T> upwind(T t, T ds) {
  SelfAdvection<T> s;
  if (t > T(0)) {
    s.a = -t / ds;
    s.b = t / ds;
  } else {
    s.b = -t / ds;
    s.c = t / ds;
  }
  return s;
}

// Both neighbour faces open.
template <class T>
inline SelfAdvection<T> self_advection_both(T t, T ds, T b_minus, T b_plus, bool boundary_beside) {
  SelfAdvection<T> s;
  if (b_minus < T(1) && b_plus < T(1)) return s;
  if (b_minus < T(1)) {
    s.a = -b_minus * t / (T(2) * ds);
    s.c = b_minus * t / (T(2) * ds);
    if (t <= T(0)) {
      s.b = (T(1) - b_minus) * (-t / ds);
      s.c += (T(1) - b_minus) * (t / ds);
    }
    return s;
  }
  if (b_plus < T(1)) {
    s.c = b_plus * t / (T(2) * ds);
    s.a = -b_plus * t / (T(2) * ds);
    if (t > T(0)) {
      s.a += (T(1) - b_plus) * (-t / ds);
      s.b = (T(1) - b_plus) * (t / ds);
    }
    return s;
  }
  if (!boundary_beside) {
    s.a = -t / (T(2) * ds);
    s.c = t / (T(2) * ds);
    return s;
  }
  return upwind(t, ds);
}

// Exactly one neighbour face open: minus_open tells which. A closed neighbour that carries
// a prescribed or nested flow gives full upwinding; otherwise only flow from the open side.
template <class T>
inline SelfAdvection<T> self_advection_one(T t, T ds, bool minus_open, bool closed_prescribed) {
  if (closed_prescribed) return upwind(t, ds);
  if (minus_open && t > T(0)) return upwind(t, ds);
  if (!minus_open && t <= T(0)) return upwind(t, ds);
  return {};
}

// Depth and slope limit of a face between levels m and o (free overfall): returns the
// depth used; raises the lower level in place when the face is limited.
template <class T>
inline T slope_limited_depth(T& m, T& o, T bed, T kappa, bool& limited) {
  const T big = std::max(m, o) + bed;
  const T mean = (m + o) / T(2) + bed;
  limited = mean < kappa * big;
  if (!limited) return mean;
  const T raised = std::max(m, o) - T(2) * big * (T(1) - kappa);
  if (m < o)
    m = raised;
  else
    o = raised;
  return kappa * big;
}

// The level of a neighbour seen across a level-boundary cell: blended towards w by the
// cell's boundary factor when the face is not in free overfall.
template <class T>
inline T boundary_blend(T level, T w, T bed, T c, T weight) {
  if (w >= level - c * (level + bed)) return level * weight + w * (T(1) - weight);
  return level;
}

}  // namespace kivran::classic_solver::sweep_k
