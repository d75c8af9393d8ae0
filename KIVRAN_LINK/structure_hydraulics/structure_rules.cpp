// Module data: none (every rule works on the caller's StructureWork record).
#include "structure_hydraulics/structure_rules.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "structure_hydraulics/sh_messages.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::structure_hydraulics {

namespace {

constexpr real kWeir = real(kWeirConstant);

real tan_deg(real deg) { return std::tan(deg * real(0.017453292519943295)); }

// The reported coefficient and factor of a loss-coefficient rule: the speed of a head
// difference dH (capped at min(K, 1) h) through loss K, faded in below 1 % of the head.
real loss_speed(StructureWork& w, real K, real h, real g, real gain, char cap_flag, char fade_flag) {
  // The cap keeps dH / K at or below h: with K = 0.5 and h = 2 it is 1, so the ratio is at most 2.
  // The capped dH stays in the record for later readers. K must be positive; the callers here
  // floor it first.
  const real cap = std::min(K, real(1)) * h;
  if (cap < w.dH) {
    w.dH = cap;
    if (cap_flag != ' ') w.flag(cap_flag);
  }
  real fade = 1;
  if (w.dH < real(0.01) * h) {
    // The fade is squared and sits under the root, so the speed drops in proportion: at dH = 0.5 %
    // of h the fade is 0.25 and the speed is half the unfaded one.
    fade = (w.dH / (real(0.01) * h)) * (w.dH / (real(0.01) * h));
    if (fade_flag != ' ') w.flag(fade_flag);
  }
  w.reported = {K, fade};
  return std::sqrt(std::fabs(2 * g * gain * fade * w.dH / K));
}

// The end values' weight of a bridge or loss weir: a third of the upstream one and two
// thirds of the square of the downstream one.
real end_weight(const RuleFrame& f) { return f.end_up / 3 + 2 * f.end_dn * f.end_dn / 3; }

// The design-head curve comes first, then a C of zero or more as it stands; a negative C selects
// the ogee formula, where C_adj scales the result.
real wo_coefficient(const StructureWork& w, bool design_head) {
  if (design_head && w.Kh > real(0.0001)) {
    const real x = std::max(w.E1, real(0.00001)) / w.Kh;
    // At E1 = Kh, x is 1 and the cubic gives 0.9993, so C is in effect the coefficient at the
    // design head. The gain above it stops at 1.07.
    return std::min(((real(0.0518) * x - real(0.1909)) * x + real(0.3474)) * x + real(0.7909), real(1.07)) * w.C;
  }
  if (w.C >= 0) return w.C;
  // An ogee crest: the coefficient from the crest height over the head.
  const real y = std::pow(w.P / std::max(w.E1, real(0.00001)), real(1.20312657231));
  const real cw = std::clamp((real(3.98134685501) * y + real(0.3625223287769759)) / (y + real(0.11723543)),
                             real(3.1), real(3.95));
  // The division by kWeir cancels the kWeir that weir_flow multiplies back in.
  return cw / real(5.673180325) / kWeir * w.C_adj;
}

}  // namespace

real CurveRef::at(real x, bool* beyond) const {
  int local = 1;
  // With seg set, the segment found is kept in the caller's variable as the start of the next
  // search; without it each lookup starts at segment 1.
  int& s = seg != nullptr ? *seg : local;
  real y = 0;
  std::int32_t past = 0;
  core::interp_curve(x, s, cv, y, past, spline, false);
  if (beyond != nullptr) *beyond = past != 0;
  return y;
}

// Must succeed before the other rules use the record: on false only H1, H2 and the flag are set,
// and the remaining fields keep old values.
bool start_structure(StructureWork& w, real H1, real H2, real zc, real u1, real u2) {
  w.H1 = H1;
  w.H2 = H2;
  if (std::max(H1, H2) < zc + real(0.0001)) {
    w.flag('E');
    return false;
  }
  // Levels are raised to zc so that a drop below it adds no driving head: levels 5 and 1 with zc =
  // 3 give dH = 2, not 4.
  w.H1 = std::max(H1, zc);
  w.H2 = std::max(H2, zc);
  w.Hh = std::max(w.H1, w.H2);
  w.Hl = std::min(w.H1, w.H2);
  w.dH = w.Hh - w.Hl;
  // The velocities follow the higher level, not side 1; equal levels count side 1 as upstream.
  w.v_up = w.H1 < w.H2 ? u2 : u1;
  w.v_dn = w.H1 < w.H2 ? u1 : u2;
  return true;
}

// Needs Hh, Hl, v_up and v_dn from start_structure, and leaves the E1 and E2 that
// submergence_factor and the weir formulas read.
void set_heads(StructureWork& w, real crest, real g) {
  w.h1 = std::max(w.Hh - crest, real(0));
  w.h2 = std::max(w.Hl - crest, real(0));
  // A velocity head belongs to water standing on the crest: a level at or below it has no
  // energy over the crest, however fast the channel beyond it runs (a tailwater below the
  // crest leaves the weir free).
  w.E1 = w.h1 > 0 ? w.h1 + w.v_up * w.v_up / (2 * g) : real(0);
  w.E2 = w.h2 > 0 ? w.h2 + w.v_dn * w.v_dn / (2 * g) : real(0);
}

// The type is an argument because its source differs: gate_flow takes it from word 9, while
// spillway_free passes 0 since it applies its own formula without weir_flow.
void load_weir(StructureWork& w, const WeirRow& row, std::int32_t weir_type) {
  w.C = row.word(1);
  w.C_adj = row.word(2);
  w.Ex = row.word(4);
  w.P = row.word(5);
  w.Kh = row.word(6);
  w.Sa = row.word(7);
  w.Sb = row.word(8);
  w.weir_type = weir_type;
}

real submergence_factor(StructureWork& w) {
  // No upstream energy counts as fully submerged, which avoids a division by zero and, for
  // positive exponents, gives factor 0. For example r = 0.5, Sa = 1.5 and Sb = 0.385 give about
  // 0.845.
  const real r = w.E1 > 0 ? std::min(w.E2 / w.E1, real(1)) : real(1);
  if (r > real(0.9))
    w.flag('S');
  else if (r > real(0.7))
    w.flag('T');
  return std::pow(1 - std::pow(r, w.Sa), w.Sb);
}

// Positive root of V^2 = K (head - (V - v_prev) A dt / (2 plan_area)), so a rise in speed lowers
// the head that drives it within the step. With K = 4, head = 1, A dt / plan_area = 1 and v_prev =
// 0, d is 1 and the speed 1.236 instead of 2. A very large plan_area brings back sqrt(K head);
// plan_area must not be zero.
real storage_corrected_speed(real head, real K, real A, real dt, real plan_area, real v_prev) {
  const real d = K * A * dt / plan_area * real(0.25);
  return std::sqrt(std::fabs((head + v_prev * A * dt / plan_area * real(0.5)) * K) + d * d) - d;
}

// Needs set_heads and load_weir first. V is taken from the area before area_factor is applied, so
// V times the returned A equals Q only when that factor is 1. For kWeirWW, A is an input as well
// and comes back unchanged.
real weir_flow(StructureWork& w, const RuleFrame& f, real b, real& A, real& V) {
  const RuleSettings& s = f.s();
  const real sqrt_g = std::sqrt(s.g);
  if (w.weir_type == kWeirLoss) {
    A = b * w.h1;
    const real K = std::max(f.loss_k * end_weight(f), real(0.001));
    V = loss_speed(w, K, w.h1, s.g, 1, ' ', ' ');
    const real Q = V * A;
    A *= f.area_factor;
    return Q;
  }
  // Checked before the switch so that an unknown type ends the run instead of passing through the
  // default branch with zero flow.
  const bool known = (w.weir_type >= kWeirWB && w.weir_type <= kWeirWW && w.weir_type != kWeirUnused);
  if (!known) structure_not_here("conchn_2_no_structure 2");
  const real sub = submergence_factor(w);
  real C = w.C;
  real Q = 0;
  switch (w.weir_type) {
    case kWeirWB:
    case kWeirWC:
    case kWeirWD:
      A = b * w.h1;
      Q = sub * kWeir * C * sqrt_g * b * std::pow(w.E1, w.Ex);
      break;
    case kWeirWT:
      // The mean width grows by a quarter of the head: b = 2 and h1 = 1 give 2.25. The flow
      // formula below still uses the plain b.
      A = (b + real(0.25) * w.h1) * w.h1;
      Q = sub * kWeir * C * sqrt_g * b * std::pow(w.E1, w.Ex);
      break;
    case kWeirWO:
      C = wo_coefficient(w, f.wo_design_head);
      A = b * w.h1;
      Q = sub * kWeir * C * sqrt_g * b * std::pow(w.E1, w.Ex);
      break;
    case kWeirWR: {
      // Small additions to head and width, the same 1 mm and 2 mm in either unit system; they must
      // match the unit of b and E1.
      const real kh = s.us_units ? real(0.003280833333) : real(0.001);
      const real kb = s.us_units ? real(0.006561666666) : real(0.002);
      A = b * w.h1;
      Q = sub * kWeir * C * sqrt_g * (b + kb) * std::pow(w.E1 + kh, w.Ex);
      break;
    }
    case kWeirWV: {
      // b is the notch angle in degrees; the formula is the one in feet.
      const real t = tan_deg(b / 2);
      // Area of the triangle under the water line: a 90 degree notch has t = 1, so the area is h1
      // squared.
      A = w.h1 * w.h1 * t;
      if (s.us_units)
        Q = sub * C * real(4.28) * t * std::pow(w.E1 + w.Kh, w.Ex);
      else
        Q = sub * C * real(4.28) * t * std::pow((w.E1 + w.Kh) * real(kFeetPerMetre), w.Ex) *
            real(kCubicFeetToCubicMetres);
      break;
    }
    case kWeirWW: {
      // A speed formula over the area the channel already has.
      if (s.weir_flow_c) {
        // K is the square of the coefficient in the branch below, so with a negligible storage
        // term both branches give the same speed.
        const real K = (sub * kWeir * C) * (sub * kWeir * C) * s.g;
        V = storage_corrected_speed(w.E1, K, A, f.time_step, f.plan_area_high, f.prev_velocity);
      } else {
        V = sub * kWeir * C * std::sqrt(s.g * w.E1);
      }
      w.reported = {C, sub};
      return V * A;
    }
    default:
      break;
  }
  w.reported = {C, sub};
  V = A > 0 ? Q / A : real(0);
  A *= f.area_factor;
  return Q;
}

real plain_weir_speed(StructureWork& w, const RuleFrame& f, real zc, real C, real A) {
  const RuleSettings& s = f.s();
  const real h = w.Hh - zc;
  real sub = 1;
  // Submergence starts when dH falls under 30 % of h. The cosine form gives 0.5 at dH = 0.15 h and
  // reaches 1 at the limit; the power form gives 0.878 at dH = 0.1 h and 0.9992 at the limit, so
  // neither jumps noticeably there.
  if (w.dH < real(0.3) * h) {
    if (s.weir_flow_b) {
      const real c = std::cos(w.dH / (real(0.3) * h) * real(1.570796327));
      sub = 1 - c * c;
    } else {
      sub = 1 - std::pow(1 - w.dH / h, real(20));
    }
  }
  if (s.weir_flow_b) return std::sqrt(std::fabs(sub * real(0.288) * C * s.g * h));
  const real K = sub * real(0.288) * C * s.g;
  return storage_corrected_speed(h, K, A, f.time_step, f.plan_area_high, f.prev_velocity);
}

real gate_flow(StructureWork& w, const RuleFrame& f, const GateCall& g, const WeirRow& row, real zc, real b,
               real& A) {
  const real grav = f.s().g;
  set_heads(w, zc, grav);
  // A gate whose record holds no weir (none read for it) flows over its top as a gate without
  // a weir label does, rather than ending the run once it is opened clear of the water.
  const auto type = static_cast<std::int32_t>(std::lround(row.word(9)));
  load_weir(w, row, type < 1 ? kWeirLoss : type);
  const real Dg = g.opening;
  // Two thirds of the energy head is the critical depth over the crest. With E1 = 3, an opening
  // above 2 may leave the flow untouched, so the weir is worked out too.
  const bool weir_possible = real(0.666667) * w.E1 < Dg;
  real Qw = 0, Aw = 0, Vw = 0;
  if (weir_possible) {
    // Starts from the caller's area because kWeirWW reads it, and works on a copy so that A stays
    // as it was if the gate governs.
    Aw = A;
    Qw = weir_flow(w, f, b, Aw, Vw);
  }
  const real Ag = Dg * b;
  real Qg = 0, Cr = g.gate_cd;
  if (Dg <= w.E1) {
    if (g.radial && g.method == 2) {
      const real c = g.angle / 90;
      // The contraction falls from 1 at angle 0 to 0.61 at 90 degrees.
      const real Cc = (real(0.36) * c - real(0.75)) * c + 1;
      Qg = b * w.h1 * Dg * Cc * std::sqrt(2 * grav / (w.h1 + Dg * Cc));
      // The same flow written as a coefficient on b Dg sqrt(2 g h1), so that the transition
      // formula below can use it like gate_cd.
      Cr = Cc / std::sqrt(Dg * Cc / w.h1 + 1);
    } else if (g.method == 1) {
      Qg = std::sqrt(2 * grav * w.E1) * Ag * g.gate_cd;
    }
  } else {
    // Opened clear of the water: the weir governs.
    Qg = 2 * Qw;
  }
  // The smaller flow governs. The doubled Qw makes this true for a gate clear of the water
  // whenever the weir carries flow; the reported values are then those weir_flow left.
  if (weir_possible && Qg > Qw) {
    A = Aw;
    w.flag('W');
    return Vw;
  }
  if (g.method != 1 && g.method != 2) structure_not_here("conchn_2_SG");
  const real r = w.E1 > 0 ? w.E2 / w.E1 : real(0);
  real Q = Qg, factor = 1;
  if (r >= real(0.8)) {
    Q = g.submerged_cd * Ag * std::sqrt(2 * grav * (w.E1 - w.E2));
    factor = Qg != 0 ? Q / Qg : real(1);
    w.flag('S');
  } else if (r >= real(0.6666667)) {
    // The 6 makes the transition meet free flow: at r = 2/3 the difference E1 - E2 is E1 / 3, and
    // 6 g E1 / 3 is the 2 g E1 of method 1.
    Q = Cr * Ag * std::sqrt(6 * grav * (w.E1 - w.E2));
    factor = Qg != 0 ? Q / Qg : real(1);
    w.flag('T');
  }
  w.reported = {Cr, factor};
  A = b * w.h1;
  const real V = A > 0 ? Q / A : real(0);
  A *= f.area_factor;
  return V;
}

real spillway_free(StructureWork& w, const RuleFrame& f, const WeirRow& row, real zc, real b, real& A) {
  set_heads(w, zc, f.s().g);
  load_weir(w, row, 0);
  const real sub = submergence_factor(w);
  A = w.h1 * b;
  const real Q = sub * kWeir * w.C * b * std::sqrt(f.s().g) * std::pow(std::max(w.E1, real(0)), w.Ex);
  w.reported = {w.C, sub};
  const real V = A > 0 ? Q / A : real(0);
  A *= f.area_factor;
  return V;
}

real bridge_b(StructureWork& w, const RuleFrame& f, const CurveRef& loss, real zc, real c1) {
  if (!f.s().bridge_flow_b) structure_not_here("conchn_2_B_1");
  const real h = w.Hh - zc;
  const real Kb = loss.at(w.Hl);
  // Just the excess of the table loss over loss_k is weighted: loss_k = 0.2, Kb = 1.2 and weight
  // 0.5 give 0.7. A smaller table loss leaves loss_k, and the floor keeps the division in
  // loss_speed finite.
  const real K = std::max(f.loss_k + std::max(Kb - f.loss_k, real(0)) * end_weight(f), real(0.01));
  return loss_speed(w, K, h, f.s().g, c1, 'S', 'F');
}

// Compares a free-surface speed V1 with a pressure or orifice speed V2 and returns the one that
// limits the flow. The loss is read at the upstream level, where bridge_b uses the downstream one.
// A changes only when both flows are compared at the end; the early returns leave the caller's
// value.
real bridge_bb(StructureWork& w, const RuleFrame& f, const DeckBridge& d, real zc, real& A) {
  const RuleSettings& s = f.s();
  const real g = s.g;
  const real Kb = d.loss.at(w.Hh);
  const real h = w.Hh - zc;
  const real Ke = f.end_up * d.c2 + d.c3 * f.end_dn * f.end_dn;
  const real Kt = std::max(Ke + Kb, real(0.001));
  w.reported = {Kb, Ke};
  if (h < w.dH) {
    w.dH = h;
    w.flag('U');
  }
  // The fade starts at 1 % of the depth but at no more than 0.01: depth 0.5 gives 0.005, depth 3
  // gives 0.01.
  const real t = std::min(real(0.01) * h, real(0.01));
  real fade = 1;
  if (w.dH < t) {
    fade = (w.dH / t) * (w.dH / t);
    w.flag('Z');
  }
  const real V1 = std::sqrt(std::fabs(2 * g / Kt * fade * w.dH));
  const real x = w.Hh - d.soffit;
  const real E1 = h + w.v_up * w.v_up / (2 * g);
  if (!s.bridge_pressure_b) {
    if (x <= 0 || w.Hl <= d.soffit) return V1;
    const real V2 = std::sqrt(std::fabs(2 * g / d.kp * (E1 - (d.soffit - zc))));
    if (V1 <= V2) {
      w.flag('D');
      return V1;
    }
    w.reported = {d.kp, 0};
    w.flag('P');
    return V2;
  }
  if (x <= 0 || w.Hl <= zc) return V1;
  const bool orifice = w.Hl <= d.soffit;
  real Cd = 0, V2 = 0;
  if (orifice) {
    // The deck coefficient is reported; the orifice speed keeps the constant 0.5.
    Cd = std::clamp(((((real(19.625) * x - real(142.4)) * x + real(412.42)) * x - real(596.22)) * x + real(430.5)) *
                            x -
                        real(123.81),
                    real(0.265), real(0.5));
    // The orifice head is measured from mid-height of the opening between zc and the soffit.
    V2 = real(0.5) * std::sqrt(std::fabs(2 * g * (E1 - (d.soffit - zc) * real(0.5))));
  } else {
    // With enforce_hbw the head is taken down to the tailwater, which is above the soffit in this
    // branch, and so is smaller than the head down to the soffit.
    const real hd = s.enforce_hbw ? w.Hl : d.soffit;
    V2 = std::sqrt(std::fabs(2 * g / d.kp * (E1 - (hd - zc))));
  }
  // Flows are compared, not speeds, because the two states have different areas; A then has to be
  // the area that belongs to the returned speed.
  if (V1 * d.free_area <= V2 * d.pressure_area) {
    A = d.free_area;
    w.flag('D');
    return V1;
  }
  A = d.pressure_area;
  if (orifice) {
    w.reported = {Cd, 0};
    w.flag('O');
  } else {
    w.reported = {d.kp, 0};
    w.flag('P');
  }
  return V2;
}

MatrixCell matrix_cell(const MatrixTable& t, real x1, real x2) {
  MatrixCell cell;
  auto fraction = [](real x, std::span<const real> axis, std::int32_t n, std::int32_t* row, std::int32_t& i,
                     std::int32_t& beyond) {
    std::int32_t local = 1;
    // A given row is updated through the reference, so the next lookup starts from the interval
    // found here.
    std::int32_t& r = row != nullptr ? *row : local;
    std::int32_t below = 0, above = 0;
    table_bracket(x, r, axis, n, below, above);
    i = r;
    beyond = below != 0 ? -1 : above != 0 ? 1 : 0;
    // Outside the axis the fraction is held at 0 or 1, so the edge value is used and nothing is
    // extrapolated.
    if (beyond != 0) return real(beyond > 0 ? 1 : 0);
    // The index i is 1-based, so plain axis[i] is the entry after at1(axis, i), the upper end of
    // the interval.
    const real lo = core::at1(axis, i), hi = axis[static_cast<std::size_t>(i)];
    return (x - lo) / (hi - lo);
  };
  cell.t1 = fraction(x1, t.axis1, t.n1, t.row1, cell.i1, cell.beyond[0]);
  cell.t2 = fraction(x2, t.axis2, t.n2, t.row2, cell.i2, cell.beyond[1]);
  return cell;
}

void matrix_flow(StructureWork& w, const MatrixTable& t, real x1, real x2, real& Q, real& A) {
  const MatrixCell cell = matrix_cell(t, x1, x2);
  for (const std::int32_t b : cell.beyond)
    if (b != 0) w.flag(b < 0 ? 'E' : 'F');
  const real t1 = cell.t1, t2 = cell.t2;
  // Corners a hair outside the unit cell keep a point on a grid line inside the triangle.
  constexpr real lo = real(-0.0001), hi = real(1.0001);
  // The cell is split along the diagonal from corner (0, 0) to (1, 1). In the plane used here y is
  // 1 - t2, so t1 = 0.2 and t2 = 0.7 fall in the half whose third corner is t1 = 0, t2 = 1.
  const bool lower = t1 <= t2;
  const real cx[3] = {lo, hi, lower ? lo : hi};
  const real cy[3] = {hi, lo, lower ? lo : hi};
  const std::int32_t dr = lower ? 1 : 0, dc = lower ? 0 : 1;
  // Corner values must keep the order of cx and cy, or the weights would go to the wrong corners.
  const real qz[3] = {cell.at(t, t.flow, 0, 0), cell.at(t, t.flow, 1, 1), cell.at(t, t.flow, dc, dr)};
  const real az[3] = {cell.at(t, t.area, 0, 0), cell.at(t, t.area, 1, 1), cell.at(t, t.area, dc, dr)};
  gis::interpolate_in_triangle(t1, 1 - t2, cx, cy, qz, Q);
  gis::interpolate_in_triangle(t1, 1 - t2, cx, cy, az, A);
}

real matrix_speed(StructureWork& w, const MatrixTable& t, real x1, real x2, real& A) {
  real Q = 0;
  matrix_flow(w, t, x1, x2, Q, A);
  return A > 0 ? Q / A : real(0);
}

real matrix_channel_speed(StructureWork& w, const RuleFrame& f, const MatrixTable& t, real& A) {
  if (!f.s().m_channel_b) structure_not_here("conchn_2_M_1");
  return matrix_speed(w, t, w.H1, w.H2, A);
}

namespace {

// The table's head at a pit whose outlet pipe is w x d, from the level difference dH.
real outlet_pipe_head(const DepthDischarge& d, real dH) {
  // The two forms meet at dH = c, where both give 2c. A 1 x 1 pipe has c = 0.5: dH = 0.5 gives 1,
  // and dH = 2 gives 2.5.
  const real c = d.pipe_w * d.pipe_d / 2;
  return c <= dH ? dH + c : std::sqrt(2 * dH * d.pipe_w * d.pipe_d);
}

// The flow at a head x beyond the table's last: through the orifice when it has a width, else
// the table's last flow.
real beyond_table_flow(const DepthDischarge& d, real x, real g) {
  if (d.orifice_width < real(0.001)) return d.table.last_y();
  // 0.4 of the last table head is both the opening height and the height the driving head is
  // measured from. Callers come here with x above xn, so the root stays real for a table ending at
  // a positive head.
  const real xn = d.table.last_x();
  return d.orifice_width * real(0.4) * xn * std::sqrt(2 * g * (x - real(0.4) * xn));
}

}  // namespace

real depth_discharge_flow(StructureWork& w, const RuleFrame& f, const DepthDischarge& d, real& A) {
  const real g = f.s().g;
  real x = w.Hh - d.zc;
  bool use_table = true;
  if (d.outlet_pipe) {
    x = outlet_pipe_head(d, w.dH);
    use_table = x <= d.table.last_x();
  }
  real Q = 0;
  if (use_table) {
    bool beyond = false;
    Q = d.table.at(x, &beyond);
    w.flag(beyond ? 'F' : 'N');
    if (!d.outlet_pipe) {
      const real rho = x > 0 ? (x - w.dH) / x : real(0);
      // rho is downstream over upstream depth. At 0.9 the flow is still 94 % of the table's, and
      // it reaches zero when the levels are equal.
      Q *= std::sqrt(std::max(1 - std::pow(rho, real(20)), real(0)));
      if (rho > real(0.9))
        w.flag('S');
      else if (rho > real(0.7))
        w.flag('T');
    } else if (w.Hl > d.zc + real(0.001)) {
      w.flag('D');
    }
  } else {
    Q = beyond_table_flow(d, x, g);
    w.flag(d.orifice_width >= real(0.001) ? 'O' : 'T');
  }
  // The depth floor of 0.001 keeps A above zero for a positive width and max_area, so V can be
  // formed in nearly dry conditions.
  A = std::min(std::max(w.Hh - d.zc, real(0.001)) * d.width, d.max_area);
  const real V = A > 0 ? Q / A : real(0);
  A *= f.area_factor;
  // V carries no sign here; this flag is what records that side 2 is the higher one.
  if (w.H1 < w.H2) w.flag('R');
  return V;
}

// The same table and pipe conversion as depth_discharge_flow but without its submergence factor,
// flags or area, so it can be probed at trial heads without touching a record.
real depth_discharge_at(const DepthDischarge& d, real head, real g) {
  head = std::max(head, real(0));
  real x = head;
  if (d.outlet_pipe) {
    x = outlet_pipe_head(d, head);
    if (x > d.table.last_x()) return beyond_table_flow(d, x, g);
  }
  return d.table.at(x);
}

real depth_discharge_slope(const DepthDischarge& d, real head, real g) {
  constexpr real step = real(0.0001);
  // Near zero the window slides up instead of going negative: head 0 is differenced over 0 to
  // 0.0002.
  const real low = std::max(head - step, real(0));
  const real high = low + 2 * step;
  return (depth_discharge_at(d, high, g) - depth_discharge_at(d, low, g)) / (high - low);
}

PumpResult pump_flow(StructureWork& w, const PumpCall& p) {
  PumpResult r;
  r.area = p.area;
  bool constant = false;
  real fraction = 1;
  if (p.controlled) {
    if (p.operation == 0) {
      if (p.control_value < real(0.0001)) {
        w.flag('X');
        r.state = 1;
        return r;
      }
    } else if (p.operation != 1) {
      structure_not_here("conchn_2_pumps_iOC_1");
    }
    // The control value has two meanings: with capacity 1 it is the flow itself, with 2 a
    // multiplier on the curve's flow.
    if (p.capacity == 1)
      constant = true;
    else if (p.capacity == 2)
      fraction = p.control_value;
    else
      structure_not_here("conchn_2_pumps_iOC_2");
  }
  // Below the minimum depth the inlet is dry (state 10); between that and inlet_full it is wet but
  // not covered (state 11). Neither case pumps.
  const bool dry = p.H1 < p.min_depth + p.inlet_bed;
  if (dry || p.H1 < p.inlet_full) {
    w.flag('D');
    if (p.controlled) {
      r.state = dry ? 10 : 11;
      if (!dry) w.flag('B');
    }
    return r;
  }
  if (constant) {
    r.velocity = p.area > 0 ? p.control_value / p.area : real(0);
    w.flag('C');
    if (p.controlled) r.state = 8;
    return r;
  }
  // The curve is read at the lift. A downstream level below the upstream one counts as zero lift,
  // not as a negative head.
  const real Q = p.curve.at(std::max(p.H2 - p.H1, real(0)));
  r.velocity = p.area > 0 ? fraction * Q / p.area : real(0);
  r.area = p.area * p.area_factor;
  w.flag('V');
  if (p.controlled) r.state = 14;
  return r;
}

real gated_culvert_velocity(real cd, real g, real dH, real full_area, real gate_area, real R, real n, real L,
                            real k2) {
  if (gate_area < real(0.0001)) return 0;
  // The ratio is held at 1 or more, so a gate opened beyond the barrel adds no capacity. With r =
  // 1 and no friction the speed below is cd sqrt(2 g dH).
  const real r = std::max(full_area / gate_area, real(1));
  const real friction = g * n * n * L / k2 / std::pow(R, real(4) / 3);
  const real V = cd * std::sqrt(2 * g * std::fabs(dH) / (r * r + 2 * cd * cd * (friction + 1 - r)));
  return dH < 0 ? -V : V;
}

real n_channel_speed(real g, real dH, real L, real k) { return std::sqrt(std::fabs(g * dH / (L * k))); }

LimiterCall limiter_call(const RuleSettings& s, real reference, real time_step, real time_step_1d) {
  LimiterCall c;
  c.reference = reference;
  c.time_step = time_step;
  c.time_step_1d = time_step_1d;
  c.creep = s.vel_creep;
  c.minimum = s.vel_limit_minimum;
  c.flag_threshold = s.small_depth();
  return c;
}

// Does not return, since sh_contact_fatal ends the run; callers therefore have no fallback after
// it.
void structure_not_here(std::string_view place) {
  sh_contact_fatal("Should not be here [" + std::string(place) + "] - please contact");
}

real storage_relaxed_flow(const StorageFeedback& f, real q, real q1, real q2) {
  if (!feedback_on(f)) return q;
  // The difference is how fast the flow rises with the level on side 1. A falling flow is cut to
  // zero so that, for tau of zero or more, the divisor below is at least 1.
  const real k1 = f.area1 > 0 ? f.tau * std::max((q1 - q) / kFeedbackLevelStep, real(0)) / f.area1 : real(0);
  const real k2 = f.area2 > 0 ? f.tau * std::max((q - q2) / kFeedbackLevelStep, real(0)) / f.area2 : real(0);
  // Solves q' = q + k1 (inflow1 - q') - k2 (inflow2 + q') for q', so the flow already feels the
  // level changes it causes. With q = 10, k1 = 1, k2 = 0 and inflow1 = 4 the result is 7.
  return (q + k1 * f.inflow1 - k2 * f.inflow2) / (1 + k1 + k2);
}

void limit_velocity(const LimiterCall& c, real& V, real& lim, std::int32_t& sigma, std::string& regime) {
  const real d = V - c.reference;
  // Shorter steps leave lim and sigma alone but are still clamped below.
  if (c.time_step > real(0.9) * c.time_step_1d) {
    // The band widens when the speed leaves it again on the side sigma remembers, and narrows when
    // it leaves on the other side. With reference 1, lim 0.2, sigma 1, creep 1.2 and V = 1.5, lim
    // becomes 0.24 and V is cut to 1.24.
    const bool grow = sigma < 0 ? d < -lim : (sigma > 0 ? lim < d : false);
    const bool shrink = sigma < 0 ? lim < d : (sigma > 0 ? d < -lim : false);
    if (grow)
      lim *= c.creep;
    else if (shrink)
      lim = std::max(lim / c.creep, c.minimum);
    // Must follow the change of lim, since the side is judged against the new band.
    sigma = std::fabs(d) < lim ? 0 : (d > 0 ? 1 : -1);
  }
  const real clamped = std::min(std::max(V, c.reference - lim), c.reference + lim);
  // A cut no larger than the threshold still applies to V but is not marked in the regime text.
  if (std::fabs(clamped - V) > c.flag_threshold) {
    if (regime.size() < 2) regime.resize(2, ' ');
    regime[0] = 'L';
  }
  V = clamped;
}

}  // namespace kivran::structure_hydraulics
