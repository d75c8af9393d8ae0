/*
 * Works out an inlet-control and an outlet-control flow for one culvert and chooses between them,
 * usually for the smaller discharge. culvert_flow_c takes the end with the higher energy level as
 * upstream and stores heads above the two inverts in a CallState, which has to be filled before
 * full_velocity and culvert_part_full read it. Both solutions are worked without a sign, and the
 * direction is put back at the end. The carry links successive calls: its ratios times the
 * previous velocity give the first entrance and exit velocities, so each culvert needs a carry of
 * its own.
 */
#include "structure_hydraulics/culvert_flow.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "structure_hydraulics/culvert_geometry.h"
#include "structure_hydraulics/structure_settings.h"

namespace kivran::structure_hydraulics {
namespace {

constexpr real kMinDepth = real(0.001);

enum class Shape { circular, rectangular, irregular };

// Barrel geometry at a depth; an irregular barrel reads its table linearly from the cached row.
struct Barrel {
  Shape shape = Shape::rectangular;
  real d = 0, b = 0, g = 0;
  BarrelTable table;

  struct Props {
    real area = 0, perimeter = 0, width = 0;
  };
  Props table_at(real y) const {
    const auto& t = table;
    const std::int32_t n = t.rows;
    Props p;
    if (n <= 0) return p;
    const real z = t.level[0] + y;
    // The search starts at the bracket left by the last lookup, after the clamp has brought a zero
    // or outdated row into range. With levels 10, 11 and 13 and z = 11.5 it stops at k = 2, and f
    // below becomes 0.5 / 2 = 0.25.
    std::int32_t k = t.row != nullptr ? std::clamp(*t.row, 1, std::max(n - 1, 1)) : 1;
    while (k > 1 && z < core::at1(t.level, k)) --k;
    while (k < n - 1 && z > t.level[static_cast<std::size_t>(k)]) ++k;
    if (t.row != nullptr) *t.row = k;
    if (n == 1) return {t.area[0], t.perimeter[0], t.width[0]};
    const std::size_t lo = core::index0(k), hi = lo + 1;
    const real span = t.level[hi] - t.level[lo];
    // Held to 0 to 1, so a depth outside the table takes the end row and nothing is extrapolated;
    // two equal levels take the upper row.
    const real f = span > 0 ? std::clamp((z - t.level[lo]) / span, real(0), real(1)) : real(1);
    const auto lerp = [&](std::span<const real> c) { return c[lo] + f * (c[hi] - c[lo]); };
    return {lerp(t.area), lerp(t.perimeter), lerp(t.width)};
  }
  real area_at(real y) const {
    real a = 0;
    if (shape == Shape::circular) a = circle_segment_area(d, std::min(y, d));
    else if (shape == Shape::rectangular) a = y * b;
    else a = table_at(y).area;
    return std::max(a, real(1e-6));
  }
  real radius_at(real y) const {
    // From the obvert up the roof counts as wetted, so a box's radius jumps: with b = 2 and d = 1
    // it is 2 / 4 = 0.5 just below the roof and 2 / 6 = 0.33 at it. The part-full solver limits
    // its depths to stay below that jump.
    if (y >= d) return full_radius();
    real r = 0;
    if (shape == Shape::circular) r = circle_segment_area(d, y) / circle_wetted_perimeter(d, y);
    else if (shape == Shape::rectangular) r = b * y / (b + 2 * y);
    else {
      const Props p = table_at(y);
      r = p.perimeter > 0 ? p.area / p.perimeter : 0;
    }
    return r > 0 ? r : real(1e-6);
  }
  real full_area() const {
    if (shape == Shape::circular) return real(0.785) * d * d;
    if (shape == Shape::rectangular) return b * d;
    return table.rows > 0 ? core::at1(table.area, table.rows) : real(1e-6);
  }
  real full_radius() const {
    if (shape == Shape::circular) return d / 4;
    if (shape == Shape::rectangular) return b * d / (2 * d + 2 * b);
    if (table.rows <= 0) return real(1e-6);
    const std::size_t n = core::index0(table.rows);
    return table.area[n] / (table.perimeter[n] + table.width[n]);
  }
  real critical_depth(real q) const {
    if (shape == Shape::circular) return circle_critical_depth(d, q, g);
    // An irregular barrel also comes here, with b the width from the input and not one from its
    // table.
    return rectangle_critical_depth(b, q, g);
  }
};

struct Flow {
  char letter = 'G';
  real v = 0, area = 0, v_in = 0, v_out = 0;
  real q() const { return v * area; }
};

struct PartFull {
  Flow flow;
  bool not_settled = false;
};

// The state one call shares with its part-full solver.
struct CallState {
  Barrel barrel;
  // H and yu are measured from the upstream invert, HT, TW and TWe from the downstream one. H, HT
  // and TWe come from the energy levels, yu and TW from the water levels.
  real H = 0, HT = 0, yu = 0, TW = 0, TWe = 0, S = 0, L = 0, FL = 0, extra = 0, ke = 0, c3 = 0, k1 = 0, g = 0;
  bool dynamic = false, no_length = false;

  // Solves HT - Y = v * v * (K / 2g + FL / R^1.333 + extra) for v. The floor equals a loss
  // coefficient of 0.01, which keeps a lossless barrel finite; a level Y above HT gives zero, not
  // reversed flow.
  real full_velocity(real Y, real K, real R) const {
    if (HT < Y) return 0;
    const real denom = std::max(K * real(0.5) / g + FL / std::pow(R, real(1.333)) + extra, real(0.01) * real(0.5) / g);
    return std::sqrt(std::abs((HT - Y) / denom));
  }
};

// The part-full outlet-control solution; entrance_at_obvert when entered after a failed
// full-barrel test, or on an adverse slope with the inlet submerged.
PartFull culvert_part_full(const CallState& s, real ve, real vx, bool entrance_at_obvert, bool adverse) {
  const Barrel& bl = s.barrel;
  const real D = bl.d, two_g = 2 * s.g, lim = real(0.9999) * D;
  const real k2 = s.dynamic ? s.c3 : 1 - s.c3;
  real y1 = entrance_at_obvert ? D : std::max(s.H - s.k1 * ve * ve / two_g, kMinDepth);
  // Two thirds of the head is the critical depth of a rectangular section with that energy, so the
  // entrance depth is not let below it.
  y1 = std::max(y1, 2 * s.H / 3);
  const real y2 = std::max(s.TWe - k2 * vx * vx / two_g, kMinDepth);
  y1 = std::max(y1, y2);
  const real y1_first = y1;
  real aa = bl.area_at(std::min(y1, lim)), ab = bl.area_at(std::min(y2, lim));
  real ym = std::min((y1 + y2) / 2, lim);
  real am = bl.area_at(ym);
  // By continuity the end velocities are v * am / aa and v * am / ab, so the squared ratios refer
  // both end losses to the mid-barrel velocity. With am = 1 and aa = 2 only a quarter of ke
  // counts.
  real K = s.ke * (am / aa) * (am / aa) + (1 - s.c3) * (am / ab) * (am / ab);
  real v = s.full_velocity(s.TWe, K, bl.radius_at(ym));
  real q = am * v;
  const real yo = std::max(s.TWe - k2 * (q / ab) * (q / ab) / two_g, kMinDepth);
  const real yc0 = std::max(bl.critical_depth(q), real(0.0015));
  PartFull out{{'D', v, am, q / aa, q / ab}, false};
  const auto adverse_letter = [&](PartFull& p) {
    if (adverse) p.flow.letter = y1_first < D ? 'J' : 'H';
  };
  if (yo >= yc0) {
    adverse_letter(out);
    return out;
  }
  if (s.no_length) {
    out.not_settled = true;
    adverse_letter(out);
    return out;
  }
  // Refinements with critical depth at the outlet.
  real v_prev = v, vin_prev = q / aa, vin = q / aa;
  real v_mean = v, vin_mean = vin, last_change = 0, e = 0, y2c = y2, y1c = y1;
  // Two thirds of the energy left at the outlet: the upstream depth less entrance loss, bed rise
  // and friction. An adverse bed is taken off, but a falling one earns no credit. A depth of 1.5
  // with losses of 0.1 and 0.2 on a flat bed gives 1.2 * 0.6667 = 0.8.
  const auto energy = [&](real vent, real vb, real rm) {
    return (std::max(s.yu - s.ke * vent * vent / two_g, 2 * s.H / 3) + std::min(s.S, real(0)) * s.L -
            (s.FL / std::pow(rm, real(4) / real(3)) + s.extra) * vb * vb) *
           real(0.6667);
  };
  real rm = bl.radius_at(ym);
  for (int it = 0; it < 10; ++it) {
    // Averaging the last two passes damps swings between them; on the first pass both values are
    // equal.
    vin_mean = (vin + vin_prev) / 2;
    v_mean = (v + v_prev) / 2;
    e = energy(vin_mean, v_mean, rm);
    real yc = e;
    if (bl.shape == Shape::circular) {
      const real en = std::max(e, kMinDepth);
      yc = en / D >= real(0.4) ? real(0.86) * std::pow(D, real(0.43)) * std::pow(en, real(0.57))
                               : real(1.2) * std::pow(D, real(0.07)) * std::pow(en, real(0.93));
      if (yc > D) yc = real(0.95) * D;
    }
    y2c = std::max(std::min(std::max(yo, yc), s.TWe), kMinDepth);
    y1c = std::min(std::max(s.H - s.k1 * vin_mean * vin_mean / two_g, real(0.67) * s.H), lim);
    ym = (y1c + y2c) / 2;
    if (ym >= D) ym = lim;
    aa = bl.area_at(y1c);
    ab = bl.area_at(y2c);
    am = bl.area_at(ym);
    rm = bl.radius_at(ym);
    // The exit term has coefficient 1 here, not 1 - c3, because the head is now measured down to
    // the water depth y2c, where the flow still holds its whole velocity head.
    K = (am / ab) * (am / ab) + s.ke * (am / aa) * (am / aa);
    v_prev = v;
    vin_prev = vin;
    v = s.full_velocity(y2c, K, rm);
    q = am * v;
    vin = q / aa;
    last_change = std::abs(v - v_prev);
    if (last_change < real(0.01)) break;
  }
  const real e_final = energy(vin, v, rm);
  // The ten passes may run out before the 0.01 limit is met, so the result is tested once more
  // with the last velocities, not the averaged ones. If it fails, the first 'D' solution stays in
  // place, marked not settled.
  const bool consistent = e_final >= std::min(yo, y2c) && e_final <= std::max(yo, y2c) && y2c <= y1c &&
                          last_change <= real(0.2);
  if (consistent) {
    out.flow = Flow{'C', v, am, q / aa, q / ab};
  } else {
    out.not_settled = true;
  }
  adverse_letter(out);
  return out;
}

}  // namespace

CulvertResult culvert_flow_c(const CulvertInput& in, CulvertCarry& carry) {
  const StructureSettings& set = structure_settings();
  CulvertResult res;
  real ke = in.coef[2], c3 = in.coef[3];
  const real c0 = in.coef[0], c1 = in.coef[1];
  // The sign of the previous velocity, not the present levels, decides which factor goes to the
  // entrance and which to the exit. The exit loss takes the square: c3 = 0.2 with a factor of 0.5
  // becomes 1 - 0.8 * 0.25 = 0.8.
  if (in.loss_adjust) {
    if (in.prev_velocity >= 0) {
      ke *= in.adjust_f1;
      c3 = 1 - (1 - c3) * in.adjust_f2 * in.adjust_f2;
    } else {
      ke *= in.adjust_f2;
      c3 = 1 - (1 - c3) * in.adjust_f1 * in.adjust_f1;
    }
  }
  const real two_gp = 2 * set.g_prime;
  res.reported = {ke, set.culvert_coef_report ? two_gp * (in.loss_value + in.extra_resistance)
                                              : in.loss_value + two_gp * in.extra_resistance,
                  1 - c3};

  CallState s;
  Barrel& bl = s.barrel;
  const char kind = in.type.empty() ? ' ' : core::to_upper_ascii(in.type[0]);
  if (kind == 'C') bl.shape = Shape::circular;
  else if (kind == 'R') bl.shape = Shape::rectangular;
  else if (kind == 'I') bl.shape = Shape::irregular;
  else {
    core::console_line();
    core::console_line("Should not be here!!! - culvet_5");
    gis::gisExits();
  }
  const real g = in.g, two_g = 2 * g;
  bl.g = g;
  bl.d = in.mid_obvert - in.mid_invert;
  bl.b = in.width;
  bl.table = in.table;
  // Either way the full area grows by |m|: -2 doubles a box's width or multiplies a diameter by
  // 1.414.
  if (in.shape_modifier < 0) {
    if (bl.shape == Shape::rectangular) bl.b *= -in.shape_modifier;
    if (bl.shape == Shape::circular) bl.d *= std::sqrt(-in.shape_modifier);
  }
  const real D = bl.d;
  s.no_length = in.length < real(0.01);
  s.L = in.length;
  s.g = g;
  s.ke = ke;
  s.c3 = c3;
  s.extra = in.extra_resistance;
  s.dynamic = set.culvert_add_dynamic_head;
  s.FL = in.length * in.manning_n * in.manning_n / set.manning_units_factor;
  const real inv1 = in.mid_invert + in.slope * in.length / 2, inv2 = in.mid_invert - in.slope * in.length / 2;

  // Energy levels: approach velocities limited to the previous barrel velocity.
  real e1 = in.level1, e2 = in.level2;
  if (s.dynamic) {
    // Without a previous velocity both approach heads vanish. The limited values stay in the
    // carry, and the submergence ratio r below relies on them.
    const real vmax = std::abs(in.prev_velocity);
    carry.approach1 = std::min(std::abs(carry.approach1), vmax);
    carry.approach2 = std::min(std::abs(carry.approach2), vmax);
    e1 += carry.approach1 * carry.approach1 / two_g;
    e2 += carry.approach2 * carry.approach2 / two_g;
  }
  // Clears the ratios whatever ratio_switch says, so the next call starts from zero entrance and
  // exit velocities.
  const auto no_flow = [&] {
    res.regime[1] = 'G';
    res.velocity = 0;
    res.area = 0;
    carry.ratios = {0, 0, 0, 0};
    return res;
  };
  if (std::max(in.level1, in.level2) <= std::max(inv1, inv2) + real(0.001)) return no_flow();
  const bool from_1 = e1 >= e2;
  if (!from_1 && in.one_way) return no_flow();
  const real up_inv = from_1 ? inv1 : inv2, down_inv = from_1 ? inv2 : inv1;
  s.H = (from_1 ? e1 : e2) - up_inv;
  if (s.H <= real(0.001)) return no_flow();
  // A level below its invert is no tailwater.
  s.yu = (from_1 ? in.level1 : in.level2) - up_inv;
  s.TW = std::max((from_1 ? in.level2 : in.level1) - down_inv, real(0));
  s.TWe = std::max((from_1 ? e2 : e1) - down_inv, real(0));
  s.S = s.no_length ? 0 : (up_inv - down_inv) / in.length;
  const bool adverse = s.S <= real(-1e-5);
  s.HT = in.length * s.S + s.H;
  const real prev = in.prev_velocity;
  // The upstream depth over D beyond which the inlet counts as submerged. With dynamic head it
  // falls from 1.2 for a still approach to 1 when the approach is as fast as the barrel: va = 1
  // and prev = 2 give 1.15.
  real r = real(1.2);
  if (s.dynamic && std::abs(prev) > real(0.0001)) {
    const bool drop = from_1 ? in.drop_approach1 : in.drop_approach2;
    const real va = drop ? 0 : (from_1 ? carry.approach1 : carry.approach2);
    r = 1 + real(0.2) * (1 - (va / prev) * (va / prev));
  }
  s.k1 = s.dynamic ? 1 + ke : ke;
  const real ve = carry.ratios[0] * prev, vx = carry.ratios[1] * prev;
  const real ye = std::max({s.H - s.k1 * ve * ve / two_g, 2 * s.H / 3, kMinDepth});
  const real H = s.H, yu = s.yu;

  // Inlet control.
  const bool inlet_allowed = in.control_mode != 1 && !adverse;
  Flow inlet;
  bool have_inlet = false;
  if (inlet_allowed) {
    have_inlet = true;
    // Manning's formula at depth y; the length cancels between drop and FL. Without a positive
    // fall, depth or friction it returns false and leaves m unset.
    const auto normal_depth = [&](real y, Flow& m) {
      const real drop = in.slope * in.length / 2;
      if (!(drop > 0) || !(y > 0) || !(s.FL > 0)) return false;
      const real a = bl.area_at(y);
      m = Flow{'M', std::sqrt(2 * drop / s.FL) * std::pow(bl.radius_at(y), real(2) / real(3)), a, 0, 0};
      return true;
    };
    Flow m;
    if (bl.shape != Shape::circular) {
      const real a_b = bl.shape == Shape::rectangular ? bl.b * c0 * D : bl.area_at(c0 * D);
      // Orifice flow under the head above c0 * D, set against critical flow at two thirds of H,
      // whose velocity head is the remaining H / 3. With H = 1.2 and g = 9.81 the second velocity
      // is sqrt(7.848) = 2.80.
      const Flow fb{'B', std::sqrt(std::abs(two_g * (H - c0 * D))), a_b, 0, 0};
      const Flow fa{'A', std::sqrt(std::abs(two_g * H / 3)), c1 * bl.area_at(real(0.6666) * H), 0, 0};
      const bool has_m = normal_depth(std::min(D, yu), m);
      if (yu < r * D || (fa.q() < fb.q() && H < real(1.5) * D)) inlet = has_m && m.q() > fa.q() ? m : fa;
      else inlet = fb;
    } else {
      const real qd = std::sqrt(g) * std::pow(D, real(2.5)), t = H / D;
      // Slopes flatter than 0.2 count as 0.2, so a level pipe keeps a slope factor of 0.5^0.05 =
      // 0.966 and does not drop to zero flow.
      const real sl = s.no_length ? real(0.2) : std::max(std::abs(s.S), real(0.2));
      real q;
      bool has_m = false;
      if (t > real(0.8)) {
        q = real(0.44) * qd * std::pow(t, real(1.5)) * std::pow(sl / real(0.4), real(0.05));
      } else {
        q = real(0.48) * qd * std::pow(sl / real(0.4), real(0.05)) * std::pow(t, real(1.9));
        has_m = normal_depth(std::min(D, yu), m);
      }
      char letter = 'A';
      if (!(yu / D < real(1.05) || yu / D < real(1.05) + real(0.142) * q / qd)) {
        letter = 'B';
        // This can only lower q: at t = 2 with the slope floor, 1.20 qd comes down to 0.95 qd.
        q = std::min(q, real(0.674) * std::sqrt(t) * qd);
      }
      if (!has_m || m.q() <= q) {
        const real a = bl.area_at(std::min(yu * c1 / r, real(0.9999) * D));
        inlet = Flow{letter, q / a, a, 0, 0};
      } else {
        inlet = m;
      }
    }
    inlet.v_in = inlet.v_out = inlet.v;
  }

  // Outlet control.
  const real code_ratio = [&] {
    const std::int32_t code = from_1 ? in.inlet_code1 : in.inlet_code2;
    return code == 2 ? set.culvert_depth_ratio[0] : code == 11 ? set.culvert_depth_ratio[1] : set.culvert_depth_ratio[2];
  }();
  Flow outlet;
  bool full_result = false, not_settled = false;
  const bool inlet_submerged = yu / D > r || ye >= D;
  const auto run_part_full = [&](bool at_obvert) {
    const PartFull p = culvert_part_full(s, ve, vx, at_obvert, adverse);
    outlet = p.flow;
    not_settled = p.not_settled;
  };
  if (inlet_submerged) {
    if (s.TW >= D || !adverse) {
      const bool drowned = s.TW >= D;
      // A free outlet is measured to the obvert, where the flow still holds its velocity head, so
      // with energy levels one whole head is added to the losses.
      const real K = (1 - c3) + ke + (!drowned && s.dynamic ? 1 : 0);
      const real v = s.full_velocity(drowned ? s.TWe : D, K, bl.full_radius());
      const real a = bl.full_area();
      outlet = Flow{drowned ? 'F' : 'E', v, a, v, v};
      full_result = true;
      // Here submergence rested only on ye, an estimate from the last call's velocities. The full
      // flow just found has to confirm it with critical and entrance depths of at least D, or the
      // part-full solver takes over from the obvert.
      if (!drowned && !(yu > r * D)) {
        const real yc = bl.critical_depth(v * a);
        const real y_ent = std::max(H - s.k1 * v * v / two_g, 2 * H / 3);
        if (!(yc >= D && y_ent >= D)) {
          full_result = false;
          run_part_full(true);
        }
      }
    } else {
      run_part_full(true);
    }
  } else {
    run_part_full(false);
  }

  // The governing result.
  Flow result = outlet;
  if (inlet_allowed && have_inlet) {
    const auto inlet_letter = [&] {
      if (s.TW < D) return inlet.letter;
      switch (inlet.letter) {
        case 'A': return 'K';
        case 'B': return 'L';
        case 'M': return 'N';
        case 'P': return 'Q';
        default: return 'X';
      }
    };
    // Inlet control replaces a full barrel only if it carries less and yu is below the depth ratio
    // times D. It also replaces a part-full result that has not settled and clears the flag, so
    // '#' is left for calls where inlet control was barred.
    if (full_result) {
      if (!(std::abs(outlet.q()) <= std::abs(inlet.q()) || yu >= D * code_ratio)) {
        result = inlet;
        result.letter = inlet_letter();
      }
    } else if ((std::abs(inlet.q()) < std::abs(outlet.q()) && yu < D * code_ratio) || not_settled) {
      result = inlet;
      result.letter = inlet_letter();
      not_settled = false;
    }
  }
  res.regime[0] = not_settled && !s.no_length ? '#' : ' ';
  res.regime[1] = result.letter;

  // Small head differences fade the flow out.
  const real dh = e1 - e2;
  real v = std::abs(result.v), v_in = std::abs(result.v_in), v_out = std::abs(result.v_out);
  real v_inlet = have_inlet ? std::abs(inlet.v) : 0;
  const real adh = std::abs(dh);
  // Flow is zero below 0.0005 and grows linearly to its full value at 0.01: a difference of 0.005
  // gives 0.0045 / 0.0095 = 0.47. The four velocities share the factor, so the ratios stored below
  // do not feel the fade.
  if (adh < real(0.0005)) {
    v = 0;
  } else if (adh < real(0.01)) {
    const real f = (adh - real(0.0005)) / real(0.0095);
    v *= f;
    v_in *= f;
    v_out *= f;
    v_inlet *= f;
  }
  res.velocity = dh < 0 ? -v : v;
  res.area = std::max(result.area * static_cast<real>(in.barrels), real(0.001));
  if (in.ratio_switch) {
    if (v <= real(0.0001)) carry.ratios = {0, 0, 0, 0};
    else carry.ratios = {v_in / v, v_out / v, 1, v_inlet / v};
  }
  return res;
}

}  // namespace kivran::structure_hydraulics
