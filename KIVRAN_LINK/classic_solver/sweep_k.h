#pragma once
// The arithmetic of one face in the classic sweeps, shared by the U and the V sweeps (which
// see the grid with their axes exchanged). No state, no allocation.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <type_traits>

// Every routine here is inlined where it is called, so that the loops that call one for each
// of a run of faces can compute them side by side.
#define KIVRAN_FACE_INLINE inline __attribute__((always_inline))

namespace kivran::classic_solver::sweep_k {

template <class T>
inline constexpr T kMinDepth = T(0.0001);

namespace detail {

// r^(-1/3): a first guess (within 4 %) from the bits of r in single precision, sharpened by
// Newton steps that need no division (each squares the error: three reach single
// precision, four double).
template <class T>
KIVRAN_FACE_INLINE T inverse_cube_root(T r) {
  const auto bits = std::bit_cast<std::int32_t>(static_cast<float>(r));
  T y = static_cast<T>(std::bit_cast<float>(std::int32_t(0x54a21d2a) - bits / 3));
  // Each step adds y (1 - r y^3) / 3, small beside y, so that its rounding stays small too.
  for (int k = 0; k < (sizeof(T) > 4 ? 4 : 3); ++k) y = y + y * (T(1) - r * (y * y * y)) * T(1.0 / 3.0);
  return y;
}

// 3.333e-6 ln r, the gap between the friction exponent 1.33333 and 4/3 times ln r: from the
// exponent and mantissa of r and the series of 2 atanh((m - 1)/(m + 1)) with m in
// [0.71, 1.42] (to 1e-9 in double, 1e-5 in single, which the small factor makes harmless).
template <class T>
KIVRAN_FACE_INLINE T exponent_gap(T r) {
  using Bits = std::conditional_t<sizeof(T) == 8, std::int64_t, std::int32_t>;
  constexpr int kMantissa = sizeof(T) == 8 ? 52 : 23;
  constexpr Bits kBias = sizeof(T) == 8 ? 1023 : 127;
  constexpr Bits kMask = (Bits(1) << kMantissa) - 1;
  const auto bits = std::bit_cast<Bits>(r);
  const T mm = std::bit_cast<T>((bits & kMask) | (kBias << kMantissa));
  const bool high = mm > T(1.4142135623730951);
  const T m = high ? mm * T(0.5) : mm;
  // The exponent by way of a 4-byte integer: vector units convert those to reals.
  const auto e = static_cast<T>(static_cast<std::int32_t>((bits >> kMantissa) - kBias) + (high ? 1 : 0));
  const T s = (m - T(1)) / (m + T(1));
  const T s2 = s * s;
  const T series = sizeof(T) > 4 ? T(1) + s2 * (T(1.0 / 3.0) + s2 * (T(0.2) + s2 * (T(1.0 / 7.0) + s2 * T(1.0 / 9.0))))
                                 : T(1) + s2 * (T(1.0 / 3.0) + s2 * T(0.2));
  const T ln_r = e * T(0.6931471805599453) + T(2) * s * series;
  return ln_r * T(1.0 / 300000.0);
}

// Where the short forms hold: r well inside the range of single precision.
template <class T>
KIVRAN_FACE_INLINE bool short_form(T r) {
  return r >= T(1e-30) && r <= T(1e30);
}

}  // namespace detail

// The friction power r^1.33333 and its inverse, for r >= 0.0001 (the floored friction
// depths): r^(4/3) from the inverse cube root y as (r y)^2, times r^(-3.333e-6) from its
// series; within a few units in the last place of the power itself.
template <class T>
KIVRAN_FACE_INLINE T pow43_short(T r) {
  const T y = detail::inverse_cube_root(r);
  const T q = detail::exponent_gap(r);
  const T ry = r * y;
  return ry * ry * (T(1) - q * (T(1) - q * (T(0.5) - q * T(1.0 / 6.0))));
}
template <class T>
KIVRAN_FACE_INLINE T inverse_pow43_short(T r) {
  const T y = detail::inverse_cube_root(r);
  const T q = detail::exponent_gap(r);
  const T y2 = y * y;
  return y2 * y2 * (T(1) + q * (T(1) + q * (T(0.5) + q * T(1.0 / 6.0))));
}

// Both at once, sharing their cube root and exponent gap (each as the one above gives it).
template <class T>
struct Powers43 {
  T power, inverse;
};
template <class T>
KIVRAN_FACE_INLINE Powers43<T> powers43_short(T r) {
  const T y = detail::inverse_cube_root(r);
  const T q = detail::exponent_gap(r);
  const T ry = r * y, y2 = y * y;
  return {ry * ry * (T(1) - q * (T(1) - q * (T(0.5) - q * T(1.0 / 6.0)))),
          y2 * y2 * (T(1) + q * (T(1) + q * (T(0.5) + q * T(1.0 / 6.0))))};
}

// The same for any r; outside the short forms' range (a radius of 0 or below, as the METHOD
// A sweeps may give) the library's power.
template <class T>
KIVRAN_FACE_INLINE T pow43(T r) {
  return detail::short_form(r) ? pow43_short(r) : std::pow(r, T(1.33333));
}
template <class T>
KIVRAN_FACE_INLINE T inverse_pow43(T r) {
  return detail::short_form(r) ? inverse_pow43_short(r) : T(1) / std::pow(r, T(1.33333));
}

// The friction depth of a face of width `width` at depth d: the hydraulic radius of a face
// with wall friction w (a positive w counts that many side walls; a deck at depth L adds a
// top; a negative w scales the deck's depth), or d itself, capped by the deck; at least
// 0.0001. `plain`: faces carry no walls or decks. `floor`: held at 0.0001 (the METHOD A sweeps
// take the hydraulic radius as it comes).
template <class T>
KIVRAN_FACE_INLINE T friction_depth(T d, T w, T cap, T width, bool plain, bool floor = true) {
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

// The surface stress terms of a face at depth d, the wind and wave one and the external
// one, ramped in over the depths z0 .. z0 + dz.
template <class T>
struct StressTerms {
  T wind, surface;
};
template <class T>
KIVRAN_FACE_INLINE StressTerms<T> stress_terms(T d, T cap, bool plain, T tau, T st, T rho, T unit, T z0, T dz) {
  const T d0 = std::max(d, kMinDepth<T>);
  const T dd = !plain & (d0 > cap) ? cap : d0;
  // A zero ramp switches the stress on at z0 rather than dividing by zero.
  const T ramp = dz > T(0) ? std::max(T(0), std::min(dz, dd - z0) / dz) : (dd > z0 ? T(1) : T(0));
  return {ramp * tau / dd, ramp * st / (rho * unit) / dd};
}

// The term a face takes; `stored`, the value last computed, serves when neither stress is
// modelled.
template <class T>
KIVRAN_FACE_INLINE T surface_stress_value(T d, T cap, bool plain, bool wind_wave, bool surface, T tau, T st, T rho,
                                          T unit, T z0, T dz, T stored) {
  const StressTerms<T> t = stress_terms(d, cap, plain, tau, st, rho, unit, z0, dz);
  return surface ? t.surface : wind_wave ? t.wind : stored;
}

// The same, keeping the value in `stored`.
template <class T>
KIVRAN_FACE_INLINE T surface_stress(T d, T cap, bool plain, bool wind_wave, bool surface, T tau, T st, T rho, T unit, T z0,
                        T dz, T& stored) {
  stored = surface_stress_value(d, cap, plain, wind_wave, surface, tau, st, rho, unit, z0, dz, stored);
  return stored;
}

// Whether a face's control state, as its last sweep along it left it, is a weir's (-1.5 to
// below -1; a deck's is -1, a sill's the positive depth ratio). The weir's coefficient stands
// for the face's whole balance along its direction, from the still approach to the flow over
// the crest: the face takes no self-advection and no viscosity along its line on top of it
// (that would count the crest's acceleration twice, and the face passed 11 % less than the
// weir for its energy), and no face beside it takes the jump to the crest's velocity as
// shear (a Smagorinsky viscosity of 1.8 m2/s beside a levee dragged the approach forward,
// and the cell at the levee stood 5 cm above the pond behind it).
template <class T>
KIVRAN_FACE_INLINE bool weir_controlled(T ctl) {
  return ctl < T(-1);
}

// The friction coefficient of a weir-controlled face, and the velocity term of its friction
// when it was not open at the start of the sweep. The weir's coefficient, cw E^3 ds / (t^3.33333
// H wcf), is the one under which the face passes a weir's flow for its upstream energy E (the
// approach velocity's head included) over the head H at flow depth t; it grows with E^3, so
// that on a thin sheet down a slope, where every face is a weir, a faster sheet would meet
// less friction and run faster still. It is never taken above the bed's own coefficient frt
// (nor above the shallow-depth limit when that is on): a face whose weir would pass more than
// its bed's friction lets through flows at the bed's, and a face opening then takes the bed's
// velocity term, t^1.33333 frt H / ds, as an ordinary face does.
template <class T>
struct WeirFriction {
  T z, vel_sq;
};
template <class T>
KIVRAN_FACE_INLINE WeirFriction<T> weir_friction(T cw, T energy, T flow_depth, T head, T wcf, T frt, bool limit_on,
                                                 T limit, T g, T ds, T inv_ds) {
  const T weir = cw * energy * energy * energy * ds / (std::pow(flow_depth, T(3.33333)) * head * wcf);
  const T z = std::min(limit_on ? std::min(weir, limit) : weir, frt);
  const bool bed = !(weir < frt);
  return {z, bed ? pow43(flow_depth) * frt * head * inv_ds : g * T(0.2962964444444444) * energy};
}

// Self-advection along a line of the cross-momentum solve: its coefficients in the line
// system on the faces before, at and after, from the face's own velocity t and the blending
// factors of its two neighbours. These and the terms below choose between their cases
// without branching, so that faces side by side can be computed together.
template <class T>
struct SelfAdvection {
  T a = T(0), b = T(0), c = T(0);
};

// inv_ds: the inverse of the spacing along the line, as in every routine below.
template <class T>
KIVRAN_FACE_INLINE SelfAdvection<T> upwind(T t, T inv_ds) {
  const bool pos = t > T(0);
  return {pos ? -t * inv_ds : T(0), pos ? t * inv_ds : -t * inv_ds, pos ? T(0) : t * inv_ds};
}

// Both neighbour faces open.
template <class T>
KIVRAN_FACE_INLINE SelfAdvection<T> self_advection_both(T t, T inv_ds, T b_minus, T b_plus, bool boundary_beside) {
  const T half = T(0.5) * inv_ds;
  const bool lm = b_minus < T(1), lp = b_plus < T(1);
  const bool pos = t > T(0), neg = t <= T(0);
  // A blended neighbour below (m), else above (p), else central or, beside a boundary, upwind.
  const T am = -b_minus * t * half, cm0 = b_minus * t * half;
  const SelfAdvection<T> m{am, neg ? (T(1) - b_minus) * (-t * inv_ds) : T(0),
                           neg ? cm0 + (T(1) - b_minus) * (t * inv_ds) : cm0};
  const T cp = b_plus * t * half, ap0 = -b_plus * t * half;
  const SelfAdvection<T> p{pos ? ap0 + (T(1) - b_plus) * (-t * inv_ds) : ap0, pos ? (T(1) - b_plus) * (t * inv_ds) : T(0),
                           cp};
  const SelfAdvection<T> u = upwind(t, inv_ds);
  const SelfAdvection<T> central{-t * half, T(0), t * half};
  const SelfAdvection<T> e = boundary_beside ? u : central;
  const bool none = lm & lp;
  return {none ? T(0) : lm ? m.a : lp ? p.a : e.a, none ? T(0) : lm ? m.b : lp ? p.b : e.b,
          none ? T(0) : lm ? m.c : lp ? p.c : e.c};
}

// Exactly one neighbour face open: minus_open tells which. A closed neighbour that carries
// a prescribed or nested flow gives full upwinding; otherwise only flow from the open side.
template <class T>
KIVRAN_FACE_INLINE SelfAdvection<T> self_advection_one(T t, T inv_ds, bool minus_open, bool closed_prescribed) {
  const bool use = closed_prescribed | (minus_open & (t > T(0))) | (!minus_open & (t <= T(0)));
  const SelfAdvection<T> u = upwind(t, inv_ds);
  return {use ? u.a : T(0), use ? u.b : T(0), use ? u.c : T(0)};
}

// Depth and slope limit of a face between levels m and o (free overfall): returns the
// depth used; raises the lower level in place when the face is limited.
template <class T>
KIVRAN_FACE_INLINE T slope_limited_depth(T& m, T& o, T bed, T kappa, bool& limited) {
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
KIVRAN_FACE_INLINE T boundary_blend(T level, T w, T bed, T c, T weight) {
  return w >= level - c * (level + bed) ? level * weight + w * (T(1) - weight) : level;
}

// Self-advection T of a face along its own line (the sweep direction's momentum), from its
// velocity u and its neighbours' vm and vp: mo and po tell which neighbour faces are open,
// am and ap their blending factors; with both open a level boundary beside makes it upwind,
// with neither a prescribed or nested neighbour does.
template <class T>
KIVRAN_FACE_INLINE T along_self_advection(T u, T vm, T vp, T inv_ds, bool mo, bool po, T am, T ap, bool boundary_beside,
                              bool prescribed_beside) {
  const T half = T(0.5) * inv_ds;
  const bool pos = u > T(0);
  const T back = (u - vm) * inv_ds, ahead = (vp - u) * inv_ds, central = (vp - vm) * half;
  const T from_minus = pos ? back : T(0), from_plus = pos ? T(0) : ahead, up = pos ? back : ahead;
  const T blend_p = (T(1) - ap) * from_minus + ap * (vp - vm) * half;
  const T blend_m = (T(1) - am) * from_plus + am * (vp - vm) * half;
  const bool lp = ap < T(1), lm = am < T(1);
  const T both = lp ? (lm ? T(0) : blend_p) : (lm ? blend_m : (boundary_beside ? up : central));
  const T one = mo ? from_minus : (po ? from_plus : (prescribed_beside ? up : T(0)));
  return mo & po ? both : one;
}

// Advection across the line of the sweep direction's momentum, central: fourth order when
// the further faces m2 and p2 count too (far), second order otherwise.
template <class T>
KIVRAN_FACE_INLINE T central_cross_advection(T vbar, T m2, T m1, T p1, T p2, bool far, T inv_ds) {
  const T d1 = p1 - m1;
  return far ? vbar * (T(4) * d1 + (p2 - m2)) * (T(1.0 / 12.0) * inv_ds) : vbar * d1 * (T(0.5) * inv_ds);
}

// A term of a line system split into its implicit part (on the diagonal) and its explicit
// part (on the right-hand side).
template <class T>
struct SplitTerm {
  T imp = T(0), exp = T(0);
};

// The self-advection of a face along its own line as the sweeps solve it: the coefficient
// above on the new velocity where the flow along the line speeds up or holds (T >= 0). Where
// it slows (T < 0) that coefficient takes from the diagonal, and at a long step (T below
// -2/dt, as where a sheet runs into a closed foot or two streams meet) turns the face's own
// momentum against it: the new velocity reverses and grows step by step. There the term is
// taken upwind with the old velocity carrying the new one, u (u_new - v_up)/ds, v_up the
// face the flow comes from: |u|/ds on the diagonal, |u| v_up/ds on the right-hand side, so
// that the new velocity is a blend of the old one and the one upstream. The upwind and
// blended cases above give the same term once the flow is steady, so a slowing face of
// theirs always takes it (beside a level boundary, in single precision, the coefficient
// alone lets the levels grow). A face between two open faces whose term is central keeps it
// unless it slows that hard: taken upwind, it would charge a widening flow a head loss the
// central term does not (behind a short deck, a seventh of its flow). inv_half is 2/dt.
template <class T>
KIVRAN_FACE_INLINE SplitTerm<T> along_self_advection_solved(T u, T vm, T vp, T inv_ds, bool mo, bool po, T am, T ap,
                                                            bool boundary_beside, bool prescribed_beside, T inv_half) {
  const T t = along_self_advection(u, vm, vp, inv_ds, mo, po, am, ap, boundary_beside, prescribed_beside);
  const T speed = std::fabs(u) * inv_ds;
  const bool central = mo & po & !(am < T(1)) & !(ap < T(1)) & !boundary_beside;
  const bool upwind = t < T(0) && (!central || t < -inv_half);
  return {upwind ? speed : t, upwind ? speed * (u > T(0) ? vm : vp) : T(0)};
}

// Advection across the lines of the cross-momentum solve, upwind and second order where two
// upstream faces count: ubar the cross velocity, xs the face's own value, vm2..vp2 the values
// of the faces two and one lines before and after, m1..p2 whether they count; s is 1 in a
// pass towards decreasing line numbers, 0 towards increasing ones.
template <class T>
KIVRAN_FACE_INLINE SplitTerm<T> upstream_cross_advection(T ubar, T s, T xs, T vm2, T vm1, T vp1, T vp2, bool m1, bool m2,
                                             bool p1, bool p2, T inv_ds) {
  const T half = T(0.5) * inv_ds;
  const bool pos = ubar > T(0);
  const T imp_m2 = T(1.5) * ubar * (T(1) - s) * inv_ds, exp_m2 = ubar * (vm2 - T(4) * vm1 + T(3) * s * xs) * half;
  const T imp_m1 = ubar * (T(1) - s) * inv_ds, exp_m1 = ubar * (s * xs - vm1) * inv_ds;
  const T imp_p2 = T(-1.5) * ubar * s * inv_ds,
          exp_p2 = ubar * (T(-3) * (T(1) - s) * xs + T(4) * vp1 - vp2) * half;
  const T imp_p1 = -ubar * s * inv_ds, exp_p1 = ubar * (vp1 - (T(1) - s) * xs) * inv_ds;
  return {pos ? (m2 ? imp_m2 : m1 ? imp_m1 : T(0)) : (p2 ? imp_p2 : p1 ? imp_p1 : T(0)),
          pos ? (m2 ? exp_m2 : m1 ? exp_m1 : T(0)) : (p2 ? exp_p2 : p1 ? exp_p1 : T(0))};
}

// Viscosity across the lines of the cross-momentum solve, from the faces either side that count.
template <class T>
KIVRAN_FACE_INLINE SplitTerm<T> cross_viscosity(T nu, T vm1, T vp1, bool m1, bool p1, T inv_ds) {
  const T inv_ds2 = inv_ds * inv_ds;
  const T both_imp = T(2) * nu * inv_ds2, both_exp = nu * (vm1 + vp1) * inv_ds2;
  const T one_imp = nu * inv_ds2, one_exp = nu * (m1 ? vm1 : vp1) * inv_ds2;
  return {m1 & p1 ? both_imp : (m1 | p1 ? one_imp : T(0)), m1 & p1 ? both_exp : (m1 | p1 ? one_exp : T(0))};
}

// The terms of an open or closed face between levels h and h2 in the level solve: `bterm`
// stands for the bed in the flow depth (bterm + level), `e` scales the level gradient; with
// free overfall a face whose mean depth falls below kappa times its greater depth is depth-
// limited (its depth kappa*D whatever the levels, its gradient scaled to the overfall head),
// and one whose greater depth has vanished carries no depth and no gradient. These and the
// routines below choose between their cases without branching, as the ones above: the sweeps
// that solve several lines side by side call them for each face of a run.
template <class T>
struct LevelFace {
  T bterm, e;
  std::int32_t limited;  // a word: the loops keep it in lanes as wide as the reals'
};

template <class T>
KIVRAN_FACE_INLINE LevelFace<T> level_face(T bed, T h, T h2, bool open, bool overfall, T kappa, T vanishing) {
  const T big = bed + std::max(h, h2);
  const T mean = (h + h2) / T(2);
  const bool tested = open & overfall;
  const bool vanished = tested & (kappa * big < vanishing);
  const bool limited = tested & !vanished & (mean + bed < kappa * big);
  const T step = std::fabs(h2 - h);
  const T e = vanished ? T(0) : limited & (step > T(0.000001)) ? T(2) * big * (T(1) - kappa) / step : T(1);
  return {vanished ? -mean : limited ? kappa * big - mean : bed, e, limited};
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
KIVRAN_FACE_INLINE FlowDepth<T> flow_depth(LevelFace<T>& t, T from, T mean, bool plain, T wf, T dm) {
  const bool capped = !plain & !(t.bterm + mean < dm);
  t.e = capped ? T(1) : t.e;
  return {plain ? t.bterm + from : capped ? wf * dm : wf * (t.bterm + from), plain ? T(1) : capped ? T(0) : wf};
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
KIVRAN_FACE_INLINE FaceFlow<T> face_flow(T depth, T e, T weight, T r, T p, T u_old, T hl, T hr, T g, T ds, int side) {
  const T a = depth / p;
  const T grad = g * a * e / ds;
  const T carried = weight * u_old;
  const T half_u = carried / T(2);
  const bool shared = side == 0, low = side < 0;
  const T own = low ? half_u * (hr - hl) : -(half_u * (hr - hl));
  const T base = a * r - grad * (hr - hl);
  // The shared form's depth change: the mean of the two cells' changes, but the cell the flow
  // enters counts for no more than the gradient term holds against it, the rest going to the
  // cell it leaves. Counted by half, a fast face over a thin sheet (u/2 above g a / ds, as
  // a head pool spilling at a long step) made its flow grow with the level of the cell it
  // fills: that cell's row lost its diagonal, the line solved to one cell drained far below
  // its bed and the next filled by as much, and the pool sloshed until the run stopped. So
  // held, every row keeps a positive diagonal and no positive neighbour term (what one cell
  // gives the other still takes), however fast the face; a face within the bound keeps the
  // mean to the bit.
  const T cap = std::max(grad, T(0));
  const T dn = std::max(-cap, std::min(half_u, cap));
  const T up = carried - dn;
  const bool pos = u_old > T(0);
  const T shared_l = grad + (pos ? up : dn), shared_r = -grad + (pos ? dn : up);
  return {shared ? base : base + own, shared ? shared_l : !low ? grad + half_u : grad - half_u,
          shared ? shared_r : low ? -grad + half_u : -grad - half_u};
}

// The weight of a level boundary's own level in the level beyond a segment's end (the rest is
// the end cell's): 1 where the face is depth-limited or boundaries do not blend; below: the
// boundary lies before the segment's first cell, its factor bf.
template <class T>
KIVRAN_FACE_INLINE T boundary_end_weight(bool limited, bool blending, T bf, bool below) {
  return limited | !blending ? T(1) : T(1) / (below ? T(1) - bf : T(1) + bf);
}

// A cell's level h moved by the change x the level solve found for it, with what the level's
// rounding kept of its earlier changes carried in `carry`: a level many metres above datum
// holds a change under half its last digit as no change at all (9.5e-7 m at 8 to 16 m above
// datum, 1.9e-6 m at 16 to 32 m, in single precision), and a thin sheet spreading by a few
// of those a step lost its water while its faces carried it on. The carry is the rest of
// the true level, taken into the next change.
template <class T>
KIVRAN_FACE_INLINE void move_level(T& h, T x, T& carry) {
  const T y = x + carry;
  const T t = h + y;
  carry = y - (t - h);
  h = t;
}

// A cell's row in the level solve, its unknown the change of its level from the current one
// h: from the flows ql of its face below and qr of its face above, its storage over the half
// step, the cross flows' divergence qm and its inflows; ds the spacing along the line. Solved
// for the change, a line at rest solves to no change at all rather than to its levels'
// rounding.
template <class T>
struct LevelRow {
  T a, b, c, d;
};
template <class T>
KIVRAN_FACE_INLINE LevelRow<T> level_row(const FaceFlow<T>& ql, const FaceFlow<T>& qr, T stor, T half, T h_old, T h,
                                         T qm, T qsrc, T link, T ds) {
  return {-ql.cl / ds, stor / half + (qr.cl - ql.cr) / ds, qr.cr / ds,
          stor * (h_old - h) / half - qm + qsrc + link + (ql.base - qr.base) / ds};
}

// The flow (m3/s) a face took in a solve, from the changes xl and xr the solve made to the
// levels on its two sides; width: the face's width.
template <class T>
KIVRAN_FACE_INLINE T solved_flow(const FaceFlow<T>& f, T xl, T xr, T width) {
  return (f.base + f.cl * xl + f.cr * xr) * width;
}

// The continuity's depth of a cross face between a cell at level w and the level `beyond`
// across it, over the face's bed term `bed`: the mean depth, with free overfall at least
// kappa times the greater depth, and never below nothing.
template <class T>
KIVRAN_FACE_INLINE T cross_flow_depth(T w, T beyond, T bed, bool overfall, T kappa) {
  const T mean = (beyond + w) / T(2) + bed;
  const T held = std::max(std::max(mean, kappa * (std::max(beyond, w) + bed)), T(0));
  return overfall ? held : mean;
}

// The flow per unit width through a cross face at velocity v and depth d, carried through its
// width factor wf and at most its cap dm (`plain`: neither); nothing unless `takes`: a face
// towards a cell that no solve of the half step takes carries nothing unless a boundary or a
// nested domain gives its flow, as the cell beyond would not book what it gave or took.
template <class T>
KIVRAN_FACE_INLINE T cross_face_flow(T v, T d, bool takes, bool plain, T wf, T dm) {
  const T q = plain ? v * d : v * wf * std::min(d, dm);
  return takes ? q : T(0);
}

// The velocity that carries a cross face's flow in the level solve: the last half step's, but
// towards a level boundary the one just solved across the lines, and on a flow boundary's
// closed face (`set_face`) the one its boundary set for this half step, which the cross lines
// leave as set.
template <class T>
KIVRAN_FACE_INLINE T cross_face_velocity(T v_old, T v_new, bool towards_level_boundary, bool set_face) {
  return towards_level_boundary | set_face ? v_new : v_old;
}

// The flows per unit width through a cell's cross faces above and below it (positive
// towards the line above), as the cell sees them.
template <class T>
struct CrossFlows {
  T up, dn;
};

// The flow q per unit width of the cross face between the cell below it (depth d_lo) and
// the cell above (d_hi), held to what the cell it leaves can give in the half step: at most
// half its depth, d times `rate` (the spacing across the lines over the step), and a quarter
// of what its other cross face brings in (in_lo into the cell below, in_hi into the one
// above, as each cell sees it). The level solve takes the cross flows explicitly (the
// velocities of the last half step through the depths at their start); at a long step a thin
// sheet's cell would otherwise give more than it holds through a face whose depth is the
// deeper side's, go below its bed and turn the solve along its line unstable. The inflow is
// counted in part: it is what the face beyond carried at the half step's start, itself held
// where its own cell gives out, and counted whole it lets a sheet on a steep slope break
// into pulses; in part it keeps a sheet that runs through its cells from being held back at
// the steps a modeller takes. `lo_held`, `hi_held`: the flow leaving that side is held (a
// cell that the solve computes; a level boundary's and a prescribed or nested flow are the
// boundary's).
template <class T>
KIVRAN_FACE_INLINE T held_cross_flow(T q, T in_lo, T in_hi, T d_lo, T d_hi, bool lo_held, bool hi_held, T rate) {
  const T up_cap = std::max(d_lo, T(0)) * rate + T(0.25) * std::max(in_lo, T(0));
  const T down_cap = std::max(d_hi, T(0)) * rate + T(0.25) * std::max(in_hi, T(0));
  const T up = lo_held & (q > up_cap) ? up_cap : q;
  return hi_held & (up < -down_cap) ? -down_cap : up;
}

// Viscosity across the line of the sweep direction's momentum, explicit: u the face's own
// velocity, um1 and up1 the faces either side, m1 and p1 whether they count.
template <class T>
KIVRAN_FACE_INLINE T along_cross_viscosity(T nu, T u, T um1, T up1, bool m1, bool p1, T inv_ds) {
  const T inv_ds2 = inv_ds * inv_ds;
  const T both = nu * (um1 + up1 - T(2) * u) * inv_ds2, one = nu * ((m1 ? um1 : up1) - u) * inv_ds2;
  return m1 & p1 ? both : (m1 | p1 ? one : T(0));
}

}  // namespace kivran::classic_solver::sweep_k
