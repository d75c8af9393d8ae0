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
// top; a negative w scales the deck's depth), or d itself, capped by the deck; at least
// 0.0001. `plain`: faces carry no walls or decks. `floor`: held at 0.0001 (the METHOD A sweeps
// take the hydraulic radius as it comes).
template <class T>
inline T friction_depth(T d, T w, T cap, T width, bool plain, bool floor = true) {
  if (plain) return std::max(d, kMinDepth<T>);
  T r;
  if (w > T(0))
    r = d > cap ? cap * width / (width + w * cap + width) : d * width / (w * d + width);
  else if (w < T(0))
    r = d > cap ? cap * std::fabs(w) : d;
  else
    // No wall friction: the water under a submerged deck flows at the deck's depth (taking
    // the factor 0 as a radius of nothing would all but stop a barely drowned deck's flow).
    r = std::min(d, cap);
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

// Self-advection T of a face along its own line (the sweep direction's momentum), from its
// velocity u and its neighbours' vm and vp: mo and po tell which neighbour faces are open,
// am and ap their blending factors; with both open a level boundary beside makes it upwind,
// with neither a prescribed or nested neighbour does.
template <class T>
inline T along_self_advection(T u, T vm, T vp, T ds, bool mo, bool po, T am, T ap, bool boundary_beside,
                              bool prescribed_beside) {
  auto up = [&] { return u > T(0) ? (u - vm) / ds : (vp - u) / ds; };
  if (mo && po) {
    if (ap < T(1) && am < T(1)) return T(0);
    if (ap < T(1)) return (T(1) - ap) * (u > T(0) ? (u - vm) / ds : T(0)) + ap * (vp - vm) / (T(2) * ds);
    if (am < T(1)) return (T(1) - am) * (u > T(0) ? T(0) : (vp - u) / ds) + am * (vp - vm) / (T(2) * ds);
    return boundary_beside ? up() : (vp - vm) / (T(2) * ds);
  }
  if (mo) return u > T(0) ? (u - vm) / ds : T(0);
  if (po) return u > T(0) ? T(0) : (vp - u) / ds;
  return prescribed_beside ? up() : T(0);
}

// Advection across the line of the sweep direction's momentum, central: fourth order when
// the further faces m2 and p2 count too (far), second order otherwise.
template <class T>
inline T central_cross_advection(T vbar, T m2, T m1, T p1, T p2, bool far, T ds) {
  const T d1 = p1 - m1;
  return far ? vbar * (T(4) * d1 + (p2 - m2)) / (T(12) * ds) : vbar * d1 / (T(2) * ds);
}

// A term of a line system split into its implicit part (on the diagonal) and its explicit
// part (on the right-hand side).
template <class T>
struct SplitTerm {
  T imp = T(0), exp = T(0);
};

// Advection across the lines of the cross-momentum solve, upwind and second order where two
// upstream faces count: ubar the cross velocity, xs the face's own value, vm2..vp2 the values
// of the faces two and one lines before and after, m1..p2 whether they count; s is 1 in a
// pass towards decreasing line numbers, 0 towards increasing ones.
template <class T>
inline SplitTerm<T> upstream_cross_advection(T ubar, T s, T xs, T vm2, T vm1, T vp1, T vp2, bool m1, bool m2,
                                             bool p1, bool p2, T ds) {
  SplitTerm<T> r;
  if (ubar > T(0)) {
    if (m2) {
      r.imp = T(1.5) * ubar * (T(1) - s) / ds;
      r.exp = ubar * (vm2 - T(4) * vm1 + T(3) * s * xs) / (T(2) * ds);
    } else if (m1) {
      r.imp = ubar * (T(1) - s) / ds;
      r.exp = ubar * (s * xs - vm1) / ds;
    }
  } else {
    if (p2) {
      r.imp = T(-1.5) * ubar * s / ds;
      r.exp = ubar * (T(-3) * (T(1) - s) * xs + T(4) * vp1 - vp2) / (T(2) * ds);
    } else if (p1) {
      r.imp = -ubar * s / ds;
      r.exp = ubar * (vp1 - (T(1) - s) * xs) / ds;
    }
  }
  return r;
}

// Viscosity across the lines of the cross-momentum solve, from the faces either side that count.
template <class T>
inline SplitTerm<T> cross_viscosity(T nu, T vm1, T vp1, bool m1, bool p1, T ds) {
  SplitTerm<T> r;
  if (m1 && p1) {
    r.imp = T(2) * nu / (ds * ds);
    r.exp = nu * (vm1 + vp1) / (ds * ds);
  } else if (m1 || p1) {
    r.imp = nu / (ds * ds);
    r.exp = nu * (m1 ? vm1 : vp1) / (ds * ds);
  }
  return r;
}

// The terms of an open or closed face between levels h and h2 in the level solve: `bterm`
// stands for the bed in the flow depth (bterm + level), `e` scales the level gradient; with
// free overfall a face whose mean depth falls below kappa times its greater depth is depth-
// limited (its depth kappa*D whatever the levels, its gradient scaled to the overfall head),
// and one whose greater depth has vanished carries no depth and no gradient.
template <class T>
struct LevelFace {
  T bterm, e;
  bool limited;
};

template <class T>
inline LevelFace<T> level_face(T bed, T h, T h2, bool open, bool overfall, T kappa, T vanishing) {
  LevelFace<T> t{bed, T(1), false};
  if (!open || !overfall) return t;
  const T big = bed + std::max(h, h2);
  const T mean = (h + h2) / T(2);
  if (kappa * big < vanishing) {
    t.bterm = -mean;
    t.e = T(0);
  } else if (mean + bed < kappa * big) {
    t.bterm = kappa * big - mean;
    t.limited = true;
    if (std::fabs(h2 - h) > T(0.000001)) t.e = T(2) * big * (T(1) - kappa) / std::fabs(h2 - h);
  }
  return t;
}

// The depth that carries a face's new velocity in the level solve, measured from `from` (the
// mean of the two levels, or one cell's own level), and the weight of its depth change: a
// face whose mean depth reaches its cap `dm` (a deck or lid) flows at the cap, its depth
// fixed. `wf` is its width factor; `plain`: no face carries a cap or width factor.
template <class T>
struct FlowDepth {
  T depth, weight;
};

template <class T>
inline FlowDepth<T> flow_depth(LevelFace<T>& t, T from, T mean, bool plain, T wf, T dm) {
  if (plain) return {t.bterm + from, T(1)};
  if (t.bterm + mean < dm) return {wf * (t.bterm + from), wf};
  t.e = T(1);
  return {wf * dm, T(0)};
}

// A face's flow in the level solve per unit width, linear in the changes xl and xr that the
// solve makes to the levels on its two sides: flow = base + cl*xl + cr*xr. The face's new
// velocity is (r - g*e*(level gradient)/ds)/p, carried through `depth` (its depth at the
// current levels hl and hr, times its width factor); `weight`*u_old carries the change of
// that depth. `side` 0: both cells take the face's depth change as the mean of theirs, so
// what one cell gives the other takes. -1 or +1: the cell on the low or the high side takes
// the change as half the level difference measured from its own level; for faces whose other
// side is not solved with it (a closed, prescribed or nested face, or one towards a cell the
// line does not solve), where the flow is that cell's alone.
template <class T>
struct FaceFlow {
  T base, cl, cr;
};

template <class T>
inline FaceFlow<T> face_flow(T depth, T e, T weight, T r, T p, T u_old, T hl, T hr, T g, T ds, int side) {
  const T a = depth / p;
  const T grad = g * a * e / ds;
  const T half_u = weight * u_old / T(2);
  FaceFlow<T> f{a * r - grad * (hr - hl), grad, -grad};
  if (side == 0) {
    f.cl += half_u;
    f.cr += half_u;
  } else if (side < 0) {
    f.base += half_u * (hr - hl);
    f.cl -= half_u;
    f.cr += half_u;
  } else {
    f.base -= half_u * (hr - hl);
    f.cl += half_u;
    f.cr -= half_u;
  }
  return f;
}

// Viscosity across the line of the sweep direction's momentum, explicit: u the face's own
// velocity, um1 and up1 the faces either side, m1 and p1 whether they count.
template <class T>
inline T along_cross_viscosity(T nu, T u, T um1, T up1, bool m1, bool p1, T ds) {
  if (m1 && p1) return nu * (um1 + up1 - T(2) * u) / (ds * ds);
  if (m1 || p1) return nu * ((m1 ? um1 : up1) - u) / (ds * ds);
  return T(0);
}

}  // namespace kivran::classic_solver::sweep_k
