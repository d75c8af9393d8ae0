#pragma once
// The METHOD B sweeps over plain faces (no walls, depth caps or width factors), a face or a
// cell at a time, in a form that chooses between its cases without branching and reads the
// same neighbours whatever their values: a run of faces along the grid's fastest index is
// computed side by side by calling these for each face, and a lone face (a line solved again,
// the last face of a line) by calling the same, so that both give the same bits.
//
// Each reads the oriented fields at its cell's index c through LaneFields: da steps across
// the main lines (to the next line), db along them (to the next position). Faces follow the
// oriented view of sweep.h: the along face c lies between cells c and c + db, the cross face
// c between cells c and c + da. Every value is read whether or not its case is taken, so
// that faces side by side read alike; the cases then choose among them.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "classic_solver/sweep_k.h"

namespace kivran::classic_solver::lanes {

template <class T>
struct LaneFields {
  const T* h_old;
  T* h_new;
  // The along component (solved with the levels) and the cross component.
  const T *al_old, *al_bed, *al_up, *al_nu, *al_bf, *al_frt, *al_frd, *al_fl, *al_ex, *al_tau, *al_st;
  T *al_new, *al_fr, *al_ss, *al_ctl;
  std::int8_t* al_wet;
  // The along faces' open flags as the momentum step reads them on the lines before (one and
  // two lines back) and after: the lines' own (al_wet) but where another thread may be
  // changing them, a copy from before the main lines.
  const std::int8_t *wet_back1, *wet_back2, *wet_ahead;
  const std::int8_t* al_nest;
  const T *cr_old, *cr_bed, *cr_up, *cr_nu, *cr_bf, *cr_fr, *cr_fl, *cr_ex, *cr_tau, *cr_st, *cr_ctl;
  T *cr_new, *cr_ss;
  const std::int8_t* cr_wet;
  const std::int8_t* cr_nest;
  const std::int32_t* cwet;
  const std::int8_t *fbc, *cact, *hbc, *cnull, *uwet0;
  const T *dc, *stor, *qsrc, *qlnk;
  T* xs;
  std::ptrdiff_t da = 1, db = 1;
  std::ptrdiff_t link_plane = 0;  // the second plane of the link inflows; 0: no links
};

// What the terms multiply by, worked out once a sweep.
template <class T>
struct LaneConstants {
  T half, inv_half, blend, kappa, inv_main, inv_cross, g, g_main, g_cross, inv_2g;
  T ds_main, ds_cross;  // the spacings along the main lines and across them
  T visc_c1, visc_c0, beta;
  T coriolis_al, coriolis_cr;  // the signed Coriolis factor of each component
  T k_friction, omega;
  T rho, stress_unit, ramp_z0, ramp_dz;
  // Switches as words, tested where used (see AlongFace).
  std::int32_t boundary_viscosity, wind_wave, surface_stress;
};

// A flag's lowest bit (of a byte flag or a 4-byte logical), tested on the word it widens to so
// that the compiler keeps it a comparison: folded to a conversion to bool it would become a
// byte in every lane, and a vector loop would then take eight times the lanes its reals fill.
KIVRAN_FACE_INLINE bool flag(const std::int32_t* f, std::ptrdiff_t c) {
  return (static_cast<std::uint32_t>(f[c]) << 31) != 0u;
}
KIVRAN_FACE_INLINE bool flag(const std::int8_t* f, std::ptrdiff_t c) {
  return (static_cast<std::uint32_t>(f[c]) << 31) != 0u;
}
// Whether a word has the single bit `mask` set, tested as flag() tests.
template <std::int32_t kMask>
KIVRAN_FACE_INLINE bool has(std::int32_t w) {
  static_assert(kMask > 0 && (kMask & (kMask - 1)) == 0, "one bit");
  return (static_cast<std::uint32_t>(w) << std::countl_zero(static_cast<std::uint32_t>(kMask))) >= 0x80000000u;
}
template <class T>
KIVRAN_FACE_INLINE T vmax(T a, T b) {
  return a < b ? b : a;
}

// Flags of a face's momentum results.
inline constexpr std::int32_t kWetFace = 1;    // found by the open face's equation
inline constexpr std::int32_t kLive = 2;       // a dry face of a wet cell: P from the face before
inline constexpr std::int32_t kClearPrev = 4;  // ... whose P is first reset (its cell inactive)
inline constexpr std::int32_t kSill = 8, kWeir = 16, kDeck = 32;  // the count it added
inline constexpr std::int32_t kStale = 64;     // a face across the lines has vanished since
inline constexpr std::int32_t kDepth = 128;    // its mean depth is the line's last depth

// The friction term g (1/(F k R^1.33333) + form loss) |v|, from R^-1.33333 at a floored
// friction depth R.
template <class T>
KIVRAN_FACE_INLINE T friction_term(const LaneConstants<T>& k, T fr, T inverse_power, T loss, T magnitude) {
  return k.g * (inverse_power / (fr * k.k_friction) + loss) * magnitude;
}

// The level of the cell c2 beside a line, seen from a cell at level w (below: the side of
// lower a): its own when wet, blended towards w when a level boundary, else w.
template <class T>
KIVRAN_FACE_INLINE T side_level(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c2, T w, T bed, bool below) {
  const T y = f.h_old[c2];
  const T bf = f.cr_bf[c2];
  const bool wet = flag(f.cwet, c2), boundary = flag(f.hbc, c2);
  const T weight = below ? T(1) / (T(1) - bf) : T(1) / (T(1) + bf);
  const T blended = sweep_k::boundary_blend(y, w, bed, k.blend, weight);
  return wet ? y : boundary ? blended : w;
}

// The flows per unit width through cell c's faces above and below as the cell sees them,
// before either is held to what a cell holds.
template <class T>
KIVRAN_FACE_INLINE sweep_k::CrossFlows<T> cell_cross_flows(const LaneFields<T>& f, const LaneConstants<T>& k,
                                                           std::ptrdiff_t c) {
  const std::ptrdiff_t da = f.da;
  const T w = f.h_old[c];
  const T bed_up = f.cr_bed[c], bed_dn = f.cr_bed[c - da];
  const T y = side_level(f, k, c - da, w, bed_dn, true), z = side_level(f, k, c + da, w, bed_up, false);
  const T d_up = sweep_k::cross_flow_depth(w, z, bed_up, true, k.kappa);
  const T d_dn = sweep_k::cross_flow_depth(w, y, bed_dn, true, k.kappa);
  // Whether each face takes its flow to or from a cell that a solve computes or sets, or
  // carries a prescribed or nested flow; towards a level boundary, at the velocity just
  // solved across the lines, and a flow boundary's at the velocity it set for the half step.
  const bool hbc_up = flag(f.hbc, c + da), hbc_dn = flag(f.hbc, c - da);
  const bool up = flag(f.cwet, c + da) | hbc_up | flag(f.fbc, c) | flag(f.cr_nest, c);
  const bool dn = flag(f.cwet, c - da) | hbc_dn | flag(f.fbc, c - da) | flag(f.cr_nest, c - da);
  const T v_up = sweep_k::cross_face_velocity(f.cr_old[c], f.cr_new[c], hbc_up, flag(f.fbc, c) & !flag(f.cr_wet, c));
  const T v_dn = sweep_k::cross_face_velocity(f.cr_old[c - da], f.cr_new[c - da], hbc_dn,
                                              flag(f.fbc, c - da) & !flag(f.cr_wet, c - da));
  return {sweep_k::cross_face_flow(v_up, d_up, up, true, T(1), T(0)),
          sweep_k::cross_face_flow(v_dn, d_dn, dn, true, T(1), T(0))};
}

// The cross flows through cell c's faces above and below per unit width, each held to what
// the cell it leaves holds and takes in (as the general routine holds them), and their
// divergence (Q of the along momentum); nothing where the cell is not wet.
template <class T>
struct CrossFlux {
  T qm, up, dn;
};
template <class T>
KIVRAN_FACE_INLINE CrossFlux<T> cross_flux(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c) {
  const std::ptrdiff_t da = f.da;
  const bool wet = flag(f.cwet, c);
  const sweep_k::CrossFlows<T> here = cell_cross_flows(f, k, c), above = cell_cross_flows(f, k, c + da),
                               below = cell_cross_flows(f, k, c - da);
  const bool own_dn = !(flag(f.fbc, c - da) | flag(f.cr_nest, c - da)), own_up = !(flag(f.fbc, c) | flag(f.cr_nest, c));
  const T depth = f.h_old[c] + f.dc[c], depth_dn = f.h_old[c - da] + f.dc[c - da],
          depth_up = f.h_old[c + da] + f.dc[c + da];
  const T rate = k.ds_cross * k.inv_half * T(0.5);
  const T q_up = sweep_k::held_cross_flow(here.up, here.dn, -above.up, depth, depth_up, wet & own_up,
                                          flag(f.cwet, c + da) & own_up, rate);
  const T q_dn = sweep_k::held_cross_flow(here.dn, below.dn, -here.up, depth_dn, depth, flag(f.cwet, c - da) & own_dn,
                                          wet & own_dn, rate);
  return {wet ? (q_up - q_dn) / k.ds_cross : T(0), q_up, q_dn};
}

// The momentum step of the along face c: R, P and 1/P, Q, the friction coefficient it
// leaves and its mean depth. `store`: the face's friction coefficient, control state (0)
// and stress are to be written. `general`: the face is one of the cases left to the
// general routine (a closed face carrying a boundary's flow, which needs the depth last
// met on its line; sill and weir control), whose results these are not.
template <class T>
struct AlongFace {
  T qm, q_up, q_dn, rm, pm, ipm, fr, depth, stress;
  // Words rather than bools, as every member of these records: the loops keep them in
  // lanes as wide as the reals'.
  std::int32_t flags, store, general;
};

// edge: the face is the last of its line before the grid's end (nothing two cells on); two:
// the step to the cell two on, one step when at the edge (a cell whose reading is not used).
// kStress: a surface stress is modelled (the external one, if any, else wind and waves).
template <bool kStress, class T>
KIVRAN_FACE_INLINE AlongFace<T> along_face(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c, bool edge,
                                           std::ptrdiff_t two) {
  using sweep_k::kMinDepth;
  const std::ptrdiff_t da = f.da, db = f.db;
  const CrossFlux<T> cross = cross_flux(f, k, c);
  const bool wet = flag(f.al_wet, c);
  const bool fbc = flag(f.fbc, c), nest = flag(f.al_nest, c), cell_wet = flag(f.cwet, c);
  const bool active_before = flag(f.cact, c - db);
  const bool boundary = fbc | nest;
  const std::int32_t dry_flags = cell_wet ? (active_before ? kLive : kLive | kClearPrev) : 0;

  const T nu0 = k.visc_c1 * f.al_nu[c] + k.visc_c0;
  const T u = f.al_old[c], u_m = f.al_old[c - db], u_p = f.al_old[c + db];
  const bool wm = flag(f.al_wet, c - db), wp = flag(f.al_wet, c + db);
  const bool nm = flag(f.al_nest, c - db), np = flag(f.al_nest, c + db);
  const bool fm = flag(f.fbc, c - db), fp = flag(f.fbc, c + db);
  const bool hc = flag(f.hbc, c), hp = flag(f.hbc, c + db), hm = flag(f.hbc, c - db);
  const bool hpp = !edge & flag(f.hbc, c + two);
  const T vm = wm | nm | fm ? u_m : (hc ? u : T(0));
  const T vp = wp | np | fp ? u_p : (hp ? u : T(0));
  const bool bnd = wm & wp & (hm | hpp);
  const bool prescribed = fm | nm | fp | np;
  const T up_m = f.al_up[c - db], up_p = f.al_up[c + db];
  const sweep_k::SplitTerm<T> self =
      sweep_k::along_self_advection_solved(u, vm, vp, k.inv_main, wm, wp, up_m, up_p, bnd, prescribed, k.inv_half);
  const T nu = wm & wp ? ((k.boundary_viscosity != 0) & bnd ? nu0 * k.beta : nu0)
                        : ((k.boundary_viscosity != 0) & (hc | hp) ? T(2) * k.beta * nu0 : T(0));
  const T vbar = (f.cr_new[c] + f.cr_new[c + db] + f.cr_new[c - da] + f.cr_new[c - da + db]) / T(4);
  // Neighbour faces across the line count when open with one of their crossing faces open.
  const bool wa_m1 = flag(f.wet_back1, c - da), wa_p1 = flag(f.wet_ahead, c + da);
  const bool wa_m2 = flag(f.wet_back2, c - 2 * da), wa_p2 = flag(f.wet_ahead, c + 2 * da);
  const bool wc_m2 = flag(f.cr_wet, c - 2 * da), wc_m2p = flag(f.cr_wet, c - 2 * da + db);
  const bool wc_m1 = flag(f.cr_wet, c - da), wc_m1p = flag(f.cr_wet, c - da + db);
  const bool wc_0 = flag(f.cr_wet, c), wc_0p = flag(f.cr_wet, c + db);
  const bool wc_p1 = flag(f.cr_wet, c + da), wc_p1p = flag(f.cr_wet, c + da + db);
  const bool am1 = wa_m1 & (wc_m1 | wc_m1p), ap1 = wa_p1 & (wc_0 | wc_0p);
  const bool am2 = wa_m2 & (wc_m2 | wc_m2p), ap2 = wa_p2 & (wc_p1 | wc_p1p);
  const bool far = am1 & ap1 & am2 & ap2;
  const T um1 = f.al_old[c - da], up1 = f.al_old[c + da];
  const T um2 = f.al_old[c - 2 * da], up2 = f.al_old[c + 2 * da];
  const T cross_adv =
      am1 & ap1 ? sweep_k::central_cross_advection(vbar, far ? um2 : T(0), um1, up1, far ? up2 : T(0), far, k.inv_cross)
                 : T(0);
  const T cross_visc = sweep_k::along_cross_viscosity(nu, u, um1, up1, am1, ap1, k.inv_cross);
  const T fj = f.h_old[c], fk = f.h_old[c + db];
  const T bed = f.al_bed[c];
  const T xmax = vmax(fj, fk) + bed;
  const T dmean = (fj + fk) / T(2) + bed;
  const bool still = xmax < kMinDepth<T>;
  const T el = fj + ((u + vm) / T(2)) * ((u + vm) / T(2)) * k.inv_2g;
  const T er = fk + ((u + vp) / T(2)) * ((u + vp) / T(2)) * k.inv_2g;
  const bool left_up = el >= er;
  const T d2 = bed + (left_up ? fk : fj);
  const T v_beyond = left_up ? vm : vp;
  // (Choices between two truths are spelt out: a choice of a truth would be kept a byte a
  // lane, and the loop would not fill its vectors.)
  const bool boundary_up = (left_up & hc) | (!left_up & hp);
  const T energy = boundary_up ? xmax : xmax + v_beyond * v_beyond * k.inv_2g;
  const T kap = k.kappa;
  const bool shallow = dmean < kap * xmax;
  const bool open_before = flag(f.uwet0, c);
  const T head = vmax(shallow ? T(2) * xmax * (T(1) - kap) : xmax - d2, kMinDepth<T>);
  const T flow_depth = vmax(shallow ? kap * xmax : dmean, kMinDepth<T>);
  const T dc0 = f.dc[c], dc1 = f.dc[c + db], dcm = f.dc[c - db];
  const T sill = bed - (left_up ? dc0 : dc1);
  // A weir when the level falls to a lower cell whose next face is open; under control when
  // shallow and its energy stands well above the level beyond.
  const bool lower_on = (left_up & (dc1 <= dc0)) | (!left_up & (dcm <= dc0));
  const bool next_open = (left_up & wp) | (!left_up & wm);
  const bool not_weir = !((left_up ? fj : fk) > (left_up ? fk : fj)) | lower_on | !next_open;
  const bool weir = (sill <= T(0)) & !not_weir;
  const bool controlled = (sill > T(0)) | (weir & shallow & (T(0.8) * energy > d2));
  const T frt = f.al_frt[c], fr_now = f.al_fr[c], frd = f.al_frd[c], loss = f.al_fl[c], ex = f.al_ex[c];
  const T z = !weir & open_before ? fr_now * (T(1) - k.omega) + frt * k.omega : frt;
  const sweep_k::Powers43<T> p43 = sweep_k::powers43_short(flow_depth);
  const T vel_sq = open_before ? u * u : p43.power * frt * head * k.inv_main;
  const T fr = z / frd;
  const T stored = f.al_ss[c];
  const T tau = f.al_tau[c], st = f.al_st[c];
  const sweep_k::StressTerms<T> terms =
      sweep_k::stress_terms(dmean, T(0), true, tau, st, k.rho, k.stress_unit, k.ramp_z0, k.ramp_dz);
  const T stress = kStress ? (k.surface_stress != 0 ? terms.surface : terms.wind) : stored;
  const T rm = u * k.inv_half + stress + nu * (vm + vp - T(2) * u) * (k.inv_main * k.inv_main) + cross_visc +
               k.coriolis_al * vbar + ex - cross_adv + self.exp;
  const T pm = self.imp + k.inv_half + friction_term(k, fr, p43.inverse, loss, std::sqrt(vbar * vbar + vel_sq));

  const bool live = wet & !still;
  AlongFace<T> r;
  r.qm = cross.qm, r.q_up = cross.up, r.q_dn = cross.dn;
  r.rm = live ? rm : T(0);
  r.pm = live ? pm : k.inv_half;
  r.ipm = live ? T(1) / pm : k.half;
  r.fr = fr;
  r.depth = dmean;
  r.stress = stress;
  r.flags = wet ? (live ? kWetFace | kDepth : kWetFace) : dry_flags;
  const bool general = (wet & live & controlled) | (!wet & boundary);
  r.general = general;
  r.store = live & !general;
  return r;
}

// The terms of the cross face c but for those across the lines (which read the velocities
// each pass renews), and whether its depth was slope-limited.
template <class T>
struct CrossFace {
  T a, c, b0, fric, d0, ex, coriolis, gradient, ubar, nu, stress;
  std::int32_t flags;  // the neighbour faces across the lines that count: 1, 2 below, 4, 8 above
  std::int32_t limited;
};

// edge, two and kStress: as along_face's, along the cross line.
template <bool kStress, class T>
KIVRAN_FACE_INLINE CrossFace<T> cross_face(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c, bool edge,
                                           std::ptrdiff_t two) {
  const std::ptrdiff_t da = f.da, db = f.db;
  const T m0 = f.h_old[c], o0 = f.h_old[c + da];
  const T bed = f.cr_bed[c];
  // Levels of level-boundary cells blended towards the face's other side.
  const bool hbc0 = flag(f.hbc, c), hbc1 = flag(f.hbc, c + da);
  const T bf0 = f.cr_bf[c], bf1 = f.cr_bf[c + da];
  const bool b0 = hbc0 & (o0 <= m0 - k.blend * (bed + m0));
  const bool b1 = !b0 & hbc1 & (m0 >= o0 - k.blend * (bed + o0));
  const T w0 = T(1) / (T(1) - bf0), w1 = T(1) / (T(1) + bf1);
  const T mb = b0 ? m0 * w0 + o0 * (T(1) - w0) : m0;
  const T ob = b1 ? o0 * w1 + mb * (T(1) - w1) : o0;
  const T nu0 = k.visc_c1 * f.cr_nu[c] + k.visc_c0;
  const T t = f.cr_old[c];
  const T ubar = (f.al_old[c - db] + f.al_old[c + da - db] + f.al_old[c] + f.al_old[c + da]) / T(4);
  const bool mo = flag(f.cr_wet, c - da), po = flag(f.cr_wet, c + da);
  const bool hc = flag(f.hbc, c), hp = flag(f.hbc, c + da), hm = flag(f.hbc, c - da);
  const bool hpp = !edge & flag(f.hbc, c + two);
  const bool bnd = hm | hpp;
  const T up_m = f.cr_up[c - da], up_p = f.cr_up[c + da];
  const sweep_k::SelfAdvection<T> both = sweep_k::self_advection_both(t, k.inv_cross, up_m, up_p, bnd);
  // A closed neighbour that carries a prescribed or nested flow.
  const bool fbc_m = flag(f.fbc, c - da), nest_m = flag(f.cr_nest, c - da);
  const bool fbc_p = flag(f.fbc, c + da), nest_p = flag(f.cr_nest, c + da);
  const bool prescribed_m = fbc_m | nest_m, prescribed_p = fbc_p | nest_p;
  const sweep_k::SelfAdvection<T> one =
      sweep_k::self_advection_one(t, k.inv_cross, mo, (mo & prescribed_p) | (!mo & prescribed_m));
  // A face under weir control keeps the weir's balance along this line (sweep_k::weir_controlled).
  const bool weir = sweep_k::weir_controlled(f.cr_ctl[c]);
  const bool pair = mo & po & !weir, single = (mo != po) & !weir;
  const T sa_a = pair ? both.a : single ? one.a : T(0);
  const T sa_b = pair ? both.b : single ? one.b : T(0);
  const T sa_c = pair ? both.c : single ? one.c : T(0);
  const T nu = weir   ? T(0)
               : pair ? ((k.boundary_viscosity != 0) & bnd ? nu0 * k.beta : nu0)
                      : ((k.boundary_viscosity != 0) & (hc | hp) ? T(2) * k.beta * nu0 : T(0));
  // Neighbour faces across the lines count when open with one of their crossing faces open.
  const bool wc_m1 = flag(f.cr_wet, c - db), wc_m2 = flag(f.cr_wet, c - 2 * db);
  const bool wc_p1 = flag(f.cr_wet, c + db), wc_p2 = flag(f.cr_wet, c + 2 * db);
  const bool wa_m1 = flag(f.al_wet, c - db), wa_m1p = flag(f.al_wet, c + da - db);
  const bool wa_m2 = flag(f.al_wet, c - 2 * db), wa_m2p = flag(f.al_wet, c + da - 2 * db);
  const bool wa_0 = flag(f.al_wet, c), wa_0p = flag(f.al_wet, c + da);
  const bool wa_p1 = flag(f.al_wet, c + db), wa_p1p = flag(f.al_wet, c + da + db);
  const bool m1 = wc_m1 & (wa_m1 | wa_m1p), m2 = m1 & wc_m2 & (wa_m2 | wa_m2p);
  const bool p1 = wc_p1 & (wa_0 | wa_0p), p2 = p1 & wc_p2 & (wa_p1 | wa_p1p);
  // Depth and slope limit of the face (free overfall).
  const T big = vmax(mb, ob) + bed;
  const T mean = (mb + ob) / T(2) + bed;
  // A limited face has its lower level raised; only the difference of the two is used after.
  const bool limited = mean < k.kappa * big;
  const T raised = vmax(mb, ob) - T(2) * big * (T(1) - k.kappa);
  const T step = limited ? (mb < ob ? ob - raised : raised - mb) : ob - mb;
  const T d = limited ? k.kappa * big : mean;
  const T r = vmax(d, sweep_k::kMinDepth<T>);
  const T stored = f.cr_ss[c];
  const T tau = f.cr_tau[c], st = f.cr_st[c], fr = f.cr_fr[c], loss = f.cr_fl[c], ex = f.cr_ex[c];
  const sweep_k::StressTerms<T> terms =
      sweep_k::stress_terms(d, T(0), true, tau, st, k.rho, k.stress_unit, k.ramp_z0, k.ramp_dz);
  const T stress = kStress ? (k.surface_stress != 0 ? terms.surface : terms.wind) : stored;
  const T nu2 = nu * (k.inv_cross * k.inv_cross);
  CrossFace<T> out;
  out.a = sa_a - nu2;
  out.b0 = k.inv_half + sa_b + T(2) * nu2;
  out.fric = friction_term(k, fr, sweep_k::inverse_pow43_short(r), loss, std::sqrt(t * t + ubar * ubar));
  out.c = sa_c - nu2;
  out.d0 = stress + t * k.inv_half;
  out.ex = ex;
  out.coriolis = k.coriolis_cr * ubar;
  out.gradient = k.g_cross * step;
  out.ubar = ubar;
  out.nu = nu;
  out.stress = stress;
  out.flags = (m1 ? 1 : 0) | (m2 ? 2 : 0) | (p1 ? 4 : 0) | (p2 ? 8 : 0);
  out.limited = limited;
  return out;
}

// One row of a main line's level system at cell c, the change of its level from the current
// one being the unknown, and the flows of the cell's faces in the change (for a segment's
// first cell, of the face below it too). in_seg (and of the cells before and after): the cell
// is wet and listed on its line; a segment is a run of such cells joined by open faces. qm,
// rm and pm are the momentum results at the cell's face, rm1 and pm1 at the face before.
// Rows out of a segment solve to no change. As the general routine's rows: an open face
// between two cells of a segment, or towards a level boundary at its end, in the form both
// cells share; any other in its cell's own form (sweep_k::face_flow).
template <class T>
struct LaneRow {
  sweep_k::LevelRow<T> row;
  sweep_k::FaceFlow<T> below, above;
  T alpha_first, alpha_last;  // the change beyond the segment's first and last cells, per the end cell's
  std::int32_t clear_prev;    // the face before takes no R and this face's P in the velocity update
  std::int32_t first, last;   // the cell begins, ends its segment
};
template <class T>
KIVRAN_FACE_INLINE LaneRow<T> level_row(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c,
                                        bool in_seg, bool seg_before, bool seg_after, T qm, T rm, T pm, T rm1,
                                        T pm1) {
  using sweep_k::kMinDepth;
  const std::ptrdiff_t db = f.db;
  const bool r_open = flag(f.al_wet, c), l_open = flag(f.al_wet, c - db);
  const bool active_l = flag(f.cact, c - db), nest_l = flag(f.al_nest, c - db), fbc_l = flag(f.fbc, c - db);
  const bool nest_r = flag(f.al_nest, c), fbc_r = flag(f.fbc, c);
  const bool from_before = (active_l & l_open) | nest_l | fbc_l;
  const T pl = from_before ? pm1 : pm, rl = from_before ? rm1 : T(0);
  const T hm = f.h_new[c - db], h = f.h_new[c], hp = f.h_new[c + db];
  sweep_k::LevelFace<T> fr = sweep_k::level_face(f.al_bed[c], h, hp, r_open, true, k.kappa, kMinDepth<T>);
  sweep_k::LevelFace<T> fl = sweep_k::level_face(f.al_bed[c - db], hm, h, l_open, true, k.kappa, kMinDepth<T>);
  const bool first = !(seg_before & l_open), last = !(r_open & seg_after);
  // Segment ends: the level beyond is a level boundary's, blended by its factor w with the
  // end cell's level, or the end cell's own (no gradient).
  const bool hbc_first = flag(f.hbc, c - db) & l_open, hbc_last = flag(f.hbc, c + db) & r_open;
  const bool ordinary_r = r_open & !fbc_r & !nest_r, ordinary_l = l_open & !fbc_l & !nest_l;
  const bool shared_r = ordinary_r & (!last | hbc_last), shared_l = ordinary_l & (!first | hbc_first);
  const T wl = sweep_k::boundary_end_weight(fl.limited != 0, true, f.al_bf[c - db], true);
  const T wr = sweep_k::boundary_end_weight(fr.limited != 0, true, f.al_bf[c + db], false);
  const T h_beyond_l = !first ? hm : hbc_first ? wl * hm + (T(1) - wl) * h : h;
  const T h_beyond_r = !last ? hp : hbc_last ? wr * hp + (T(1) - wr) * h : h;
  const T mr = (h + hp) / T(2), ml = (hm + h) / T(2);
  sweep_k::FlowDepth<T> dr = sweep_k::flow_depth(fr, shared_r ? mr : h, mr, true, T(1), T(0));
  sweep_k::FlowDepth<T> dl = sweep_k::flow_depth(fl, shared_l ? ml : h, ml, true, T(1), T(0));
  dr.depth = r_open ? dr.depth : vmax(dr.depth, T(0));
  dl.depth = l_open ? dl.depth : vmax(dl.depth, T(0));
  // A vanished face carries nothing, its depth change included.
  dr.weight = shared_r & (fr.e == T(0)) ? T(0) : dr.weight;
  dl.weight = shared_l & (fl.e == T(0)) ? T(0) : dl.weight;
  const T ul = f.al_new[c - db], ur = f.al_new[c];
  const sweep_k::FaceFlow<T> qr =
      sweep_k::face_flow(dr.depth, fr.e, dr.weight, rm, pm, ur, h, h_beyond_r, k.g, k.ds_main, shared_r ? 0 : -1);
  const sweep_k::FaceFlow<T> ql =
      sweep_k::face_flow(dl.depth, fl.e, dl.weight, rl, pl, ul, h_beyond_l, h, k.g, k.ds_main, shared_l ? 0 : 1);
  const T link = f.link_plane > 0 ? f.qlnk[c] + f.qlnk[f.link_plane + c] : T(0);
  sweep_k::LevelRow<T> row =
      sweep_k::level_row(ql, qr, f.stor[c], k.half, f.h_old[c], h, qm, f.qsrc[c], link, k.ds_main);
  const T alpha_first = hbc_first ? T(1) - wl : T(1), alpha_last = hbc_last ? T(1) - wr : T(1);
  const T b1 = first ? row.b + alpha_first * row.a : row.b;
  const T b2 = last ? b1 + alpha_last * row.c : b1;
  row = {in_seg & !first ? row.a : T(0), in_seg ? b2 : T(1), in_seg & !last ? row.c : T(0), in_seg ? row.d : T(0)};
  return {row, ql, qr, alpha_first, alpha_last, in_seg & !from_before, first, last};
}

// The new velocity of the open along face c from the solved levels; `vanished`: its depth
// has fallen below the least that carries flow (the caller closes it).
template <class T>
struct FaceVelocity {
  T v, depth;
  std::int32_t vanished;
};
template <class T>
KIVRAN_FACE_INLINE FaceVelocity<T> face_velocity(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c, T rm,
                                     T ipm) {
  const std::ptrdiff_t db = f.db;
  const T h0 = f.h_new[c], h1 = f.h_new[c + db];
  const T bed = f.al_bed[c];
  const bool hbc0 = flag(f.hbc, c), hbc1 = flag(f.hbc, c + db);
  const T bf0 = f.al_bf[c], bf1 = f.al_bf[c + db];
  const bool b0 = hbc0 & (h1 >= h0 - k.blend * (bed + h0));
  const bool b1 = !b0 & hbc1 & (h0 >= h1 - k.blend * (bed + h1));
  const T w0 = T(1) / (T(1) - bf0), w1 = T(1) / (T(1) + bf1);
  const T z0 = b0 ? h0 * w0 + h1 * (T(1) - w0) : h0;
  const T z1 = b1 ? h1 * w1 + z0 * (T(1) - w1) : h1;
  const T big = bed + vmax(z0, z1);
  const T depth = k.kappa * big;
  // Free overfall: a face whose mean depth is below its limit sees the lower level raised.
  const bool raise = (z0 + z1) / T(2) + bed < k.kappa * big;
  const T raised = vmax(z0, z1) - T(2) * big * (T(1) - k.kappa);
  const T y0 = raise & (z0 < z1) ? raised : z0;
  const T y1 = raise & !(z0 < z1) ? raised : z1;
  return {(rm - k.g_main * (y1 - y0)) * ipm, depth, depth < sweep_k::kMinDepth<T>};
}

// One row of a cross line's system in a pass: the face's stored diagonal b0 and right-hand
// side d0 with the terms across the lines, from the velocities below the line and above it
// (this pass's behind it, the last pass's ahead); s is 1 in a pass towards decreasing line
// numbers, 0 towards increasing ones.
template <class T>
struct CrossRow {
  T b, d;
};
template <class T>
KIVRAN_FACE_INLINE CrossRow<T> cross_row(const LaneFields<T>& f, const LaneConstants<T>& k, std::ptrdiff_t c, T s,
                                         const T* below, const T* above, T b0, T d0, T ubar, T nu,
                                         std::int32_t flags) {
  const std::ptrdiff_t db = f.db;
  const bool m1 = has<1>(flags), m2 = has<2>(flags), p1 = has<4>(flags), p2 = has<8>(flags);
  const T vm1 = below[c - db], vp1 = above[c + db], vm2 = below[c - 2 * db], vp2 = above[c + 2 * db];
  const sweep_k::SplitTerm<T> adv = sweep_k::upstream_cross_advection(ubar, s, f.xs[c], m2 ? vm2 : T(0), vm1, vp1,
                                                                      p2 ? vp2 : T(0), m1, m2, p1, p2, k.inv_main);
  const sweep_k::SplitTerm<T> visc = sweep_k::cross_viscosity(nu, vm1, vp1, m1, p1, k.inv_main);
  return {b0 + adv.imp + visc.imp, d0 + visc.exp - adv.exp};
}

}  // namespace kivran::classic_solver::lanes
