/*
 * Computes the new velocity of a structure or normal-flow channel from its two end levels. Run
 * options are first turned into a settings record; each call then picks a formula by the first
 * letter of the channel type. Culverts, flow tables and matrices yield a velocity directly, while
 * the other kinds supply two terms, r and s, of one quadratic solved at the end. Apart from the
 * dry case, every path closes with the limiter on velocity change. The carry record holds what
 * must survive between calls, such as the adapted limit, regime letters and culvert state, so each
 * channel needs its own.
 */
#include "network_hydraulics/legacy_structure_terms.h"

#include <algorithm>
#include <cmath>

#include "control_passes/first_pass_settings.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "network_reader/jolda_options.h"
#include "structure_hydraulics/culvert_legacy.h"
#include "structure_hydraulics/culvert_methods.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

namespace sh = structure_hydraulics;

LegacyStructureSettings legacy_structure_settings(const network_reader::JoldaOptions& o, real g,
                                                  real full_step) {
  LegacyStructureSettings s;
  // When several options are set the first in this chain wins, A before E, D and C; with none set
  // the method is B.
  s.culvert_method = o.culvert_a ? 'A' : o.culvert_e ? 'E' : o.culvert_d ? 'D' : o.culvert_c ? 'C' : 'B';
  s.weir_method_b = o.weir_b;
  s.bridge_method_b = o.bridge_b;
  s.matrix_method_b = o.m_channel_b;
  s.g = g;
  s.full_step = full_step;
  s.limit_minimum = static_cast<real>(o.vel_limit_minimum);
  // A factor below 1 would make the limit shrink where it is meant to grow, so 1 is the least, and
  // at 1 the limit stays fixed.
  s.creep = static_cast<real>(std::max(o.vel_creep, 1.0));
  // The same tolerance of one millimetre per second, in feet or metres.
  s.limit_flag_threshold = o.length_unit == "ft" ? real(0.003280833333) : real(0.001);
  // The weirs' and normal-flow channels' older forms follow the defaults generation: each is
  // on when the run's defaults clear the newer behaviour of the same number.
  const auto& legacy = control_passes::first_pass_settings().legacy;
  s.switch5 = legacy[4] ? 0 : 1;
  s.switch6 = legacy[5] ? 0 : 1;
  return s;
}

namespace {

// A flow table's flow at a head from its cached row: the end flows outside it.
real curve_value(const HeadFlowTable& t, real x) {
  std::int32_t local = 1, above = 0;
  // A table marked as spline but lacking its c or d coefficients is read without the spline. When
  // the table has no cached row, the search starts from row 1.
  const bool spline = t.spline && !t.c.empty() && !t.d.empty();
  return static_cast<real>(sh::table_values_at_level(x, t.row != nullptr ? *t.row : local, t.head,
                                                     sh::TableColumn{t.flow, t.b, t.c, t.d}, t.rows, above,
                                                     spline, false));
}

// Looks up by water level, where the flow table above is keyed on head difference.
real loss_value(const LossTable& t, real x) {
  std::int32_t local = 1, above = 0;
  const bool spline = t.spline && !t.c.empty() && !t.d.empty();
  return static_cast<real>(sh::table_values_at_level(x, t.row != nullptr ? *t.row : local, t.level,
                                                     sh::TableColumn{t.loss, t.b, t.c, t.d}, t.rows, above, spline,
                                                     false));
}

// The obvert is passed in because the methods take it from different rows of the section.
sh::CulvertInput culvert_input(const LegacyStructureChannel& ch, const LegacyStructureSettings& set,
                               real obvert) {
  sh::CulvertInput in;
  in.control_mode = ch.control_mode;
  in.loss_adjust = ch.adjust_losses;
  in.level1 = ch.h1;
  in.level2 = ch.h2;
  in.mid_invert = ch.section.level[0];
  in.length = ch.length;
  in.mid_obvert = obvert;
  in.width = ch.width;
  in.slope = ch.slope;
  in.manning_n = ch.manning_n;
  in.extra_resistance = ch.loss_k;
  in.loss_value = ch.extra_loss;
  in.coef = ch.coef;
  in.prev_velocity = ch.velocity;
  in.g = set.g;
  in.one_way = ch.one_way;
  in.type = ch.type.substr(0, 1);
  in.barrels = ch.barrels;
  in.adjust_f1 = ch.entry_factor;
  in.adjust_f2 = ch.exit_factor;
  in.inlet_code1 = ch.node_kind_1;
  in.inlet_code2 = ch.node_kind_2;
  in.table = ch.section;
  return in;
}

// The limit on the change of velocity: adapted in a full-step pass by the creep factor, applied
// in every pass; a limit of 0 leaves the velocity free.
real limit_velocity(real vn, real vr, const LegacyStructureChannel& ch, LegacyStructureCarry& carry,
                    const LegacyStructureSettings& set) {
  // A reference, so the widening and narrowing below persist into later calls.
  real& lim = carry.limit;
  if (lim == 0) return vn;
  if (ch.dt >= real(0.9) * set.full_step && set.creep != 1) {
    // The limit grows while changes keep overshooting in one direction and shrinks when they
    // overshoot the other way, which damps oscillation. With a limit of 0.1, creep 1.2 and a
    // positive last sign, a change of 0.15 raises the limit to 0.12; a change of -0.15 cuts it to
    // about 0.083, or to the minimum if that is larger.
    const real d = vn - vr;
    if (carry.limit_sign < 0) {
      if (d < -lim) lim *= set.creep;
      if (d > lim) lim = std::max(lim / set.creep, set.limit_minimum);
    } else if (carry.limit_sign > 0) {
      if (d > lim) lim *= set.creep;
      if (d < -lim) lim = std::max(lim / set.creep, set.limit_minimum);
    }
    // Compared with the limit just adapted; a change inside it clears the direction, so the next
    // overshoot only records a sign.
    carry.limit_sign = std::abs(d) < lim ? 0 : d < 0 ? -1 : 1;
  }
  const real clamped = std::min(std::max(vn, vr - lim), vr + lim);
  if (std::abs(clamped - vn) > set.limit_flag_threshold) carry.regime[0] = 'L';
  return clamped;
}

// Flow and area of a matrix channel at the two clipped levels. Method B interpolates in the
// triangle of the cell that holds the point; method A averages the two directions' bilinear
// values, first taking out a sign change across the cell that would cancel the flow.
void matrix_terms(const sh::MatrixTable& t, real u1, real u2, bool method_b, real& q, real& a) {
  if (method_b) {
    sh::StructureWork scratch;  // these terms mark no level beyond an axis
    sh::matrix_flow(scratch, t, u1, u2, q, a);
    return;
  }
  const sh::MatrixCell cell = sh::matrix_cell(t, u1, u2);
  const real ru = cell.t1, rd = cell.t2;
  const auto mq = [&](std::int32_t dc, std::int32_t dr) { return cell.at(t, t.flow, dc, dr); };
  const auto ma = [&](std::int32_t dc, std::int32_t dr) { return cell.at(t, t.area, dc, dr); };
  real k1 = mq(0, 0) + (mq(1, 0) - mq(0, 0)) * ru, k2 = mq(0, 1) + (mq(1, 1) - mq(0, 1)) * ru;
  // Makes the two values equal and opposite so that the flow takes the sign of the nearer side.
  // For 4 and -1 at a fraction of 0.75, plain interpolation gives 0.25, while 1 and -1 give -0.5.
  if (k1 > 0 && k2 < 0) {
    if (rd > real(0.5))
      k1 = std::abs(k2);
    else
      k2 = -k1;
  }
  real m1 = mq(0, 0) + (mq(0, 1) - mq(0, 0)) * rd, m2 = mq(1, 0) + (mq(1, 1) - mq(1, 0)) * rd;
  // The same treatment along the other axis, where the flow changes from negative to positive.
  if (m1 < 0 && m2 > 0) {
    if (ru < real(0.5))
      m2 = std::abs(m1);
    else
      m1 = -m2;
  }
  q = real(0.5) * ((k1 + (k2 - k1) * rd) + (m1 + (m2 - m1) * ru));
  const real a1 = ma(0, 0) + (ma(1, 0) - ma(0, 0)) * ru, a2 = ma(0, 1) + (ma(1, 1) - ma(0, 1)) * ru;
  const real b1 = ma(0, 0) + (ma(0, 1) - ma(0, 0)) * rd, b2 = ma(1, 0) + (ma(1, 1) - ma(1, 0)) * rd;
  a = std::max(real(0.5) * ((a1 + (a2 - a1) * rd) + (b1 + (b2 - b1) * ru)), real(0.001));
}

}  // namespace

// Returns the signed velocity, positive from end 1 to end 2, and updates the carry. For a
// normal-flow channel the caller must have set the head difference in the carry, since that branch
// reads it; the weir, flow table and bridge branches write it themselves.
real legacy_structure_terms(const LegacyStructureChannel& ch, LegacyStructureCarry& carry,
                            const LegacyStructureSettings& set) {
  if (carry.regime.size() < 2) carry.regime.resize(2, ' ');
  const char kind = ch.type.empty() ? ' ' : ch.type[0];
  const real h1 = ch.h1, h2 = ch.h2, z = ch.section.level[0], g = set.g, v = ch.velocity;
  if (kind == 'C' || kind == 'R' || kind == 'I') {
    real vn = 0, vr = v;
    if (set.culvert_method == 'A') {
      std::array<real, 2> ratios{carry.culvert.ratios[0], carry.culvert.ratios[1]};
      sh::CULVET(h1, h2, z, ch.length, ch.section.level[1], ch.width, ch.slope, ch.manning_n, carry.area,
                 std::span<const real, 4>(ch.coef), v, vn, g, std::span<real, 2>(ratios), ch.one_way, ch.type,
                 carry.regime, ch.barrels);
      carry.culvert.ratios[0] = ratios[0];
      carry.culvert.ratios[1] = ratios[1];
    } else {
      const bool e = set.culvert_method == 'E';
      const std::size_t top = core::index0(std::max(ch.section.rows, 2));
      // Method E takes the level of the last used row as the obvert, the others that of the second
      // row. The minimum of 2 rows keeps the index off the invert.
      const sh::CulvertInput in = culvert_input(ch, set, ch.section.level[e ? top : 1]);
      const sh::CulvertResult r = e                           ? sh::culvert_flow_a(in, carry.culvert)
                                  : set.culvert_method == 'D' ? sh::culvert_method_d(in, carry.culvert)
                                                              : sh::culvert_method_bc(in, carry.culvert);
      vn = r.velocity;
      carry.area = r.area;
      carry.regime[1] = r.regime[1];
      carry.losses_used = r.reported;
      // The limiter compares against the velocity that would carry the old flow through the new
      // area: 2 through an area of 3 becomes 1.5 through 4. A tiny area skips this, avoiding a
      // huge ratio.
      if (carry.area > real(0.001)) vr = v * ch.area_prev / carry.area;
    }
    return limit_velocity(vn, vr, ch, carry, set);
  }
  // A dry structure stops at once, bypassing the limiter. Past this point the upstream head is
  // above zero, which the weir formulas need as a divisor.
  if (z >= h1 && z >= h2) {
    carry.regime[1] = 'E';
    return 0;
  }
  // A level below the invert adds no head: with an invert of 5 and levels 7 and 3, the head
  // difference is 2.
  const real u1 = std::max(z, h1), u2 = std::max(z, h2);
  const bool reverse = u1 < u2;
  const real hu = std::max(u1, u2), hl = std::min(u1, u2);
  real r = 0, s = 0;
  // v^2 = dh ct, with the two nodes' storage taking part when the legacy switches ask for it.
  const auto head_conveyance = [&](real dh, real ct) {
    s = std::abs(dh * ct);
    if (set.switch5 < 1 && set.switch6 > 0) {
      const real p = 1 / ch.plan_area_1 + 1 / ch.plan_area_2;
      // The half-step change in both nodes' levels depends on the new velocity as well as the old.
      // The new part goes into r and the old into s, so the velocity is the root of v^2 + 2rv = s.
      r = real(0.25) * ct * p * ch.dt * carry.area;
      s = std::abs((dh + real(0.5) * p * ch.dt * v * carry.area) * ct);
    }
  };
  if (kind == 'N') {
    head_conveyance(std::abs(carry.dh), g / (ch.length * ch.friction_factor));
  } else {
    const real dh = hu - hl, head = hu - z;
    carry.dh = dh;
    if (kind == 'W') {
      const real cx = real(0.3) * head, cw = ch.weir_coefficient;
      if (set.weir_method_b) {
        // Submergence starts once the head difference drops below 0.3 of the head. At a head of 1
        // and a difference of 0.15 this factor is 0.5, whereas the other method's twentieth power
        // gives about 0.96.
        const real c = dh < cx ? 1 - std::pow(std::cos(dh / cx * real(1.570796327)), 2) : real(1);
        s = std::abs(head * real(0.288) * g * cw * c);
      } else {
        const real c = dh < cx ? 1 - std::pow(1 - dh / head, 20) : real(1);
        const real kw = real(0.288) * g * cw * c;
        if (set.switch5 > 0) {
          s = std::abs(head * kw);
        } else {
          // Here only the upstream node's storage takes part, that of the node with the higher
          // level.
          const real pu = h1 < h2 ? ch.plan_area_2 : ch.plan_area_1;
          r = kw * ch.dt * carry.area / pu * real(0.25);
          s = std::abs((head + ch.dt * v * carry.area / pu * real(0.5)) * kw);
        }
      }
    } else if (kind == 'Q' && ch.flow_table != nullptr) {
      const HeadFlowTable& t = *ch.flow_table;
      const real top = core::at1(t.head, t.rows);
      real q = 0;
      if (dh > top) {
        // Beyond the table the flow follows an orifice law, with the head measured above 0.4 of
        // the table's top.
        const real a = real(0.39999999999999997) * top;
        q = t.orifice_factor * a * std::sqrt((dh - a) * 2 * g);
        carry.regime[1] = 'O';
      } else {
        q = curve_value(t, dh);
        carry.regime[1] = 'N';
      }
      const real a = std::min(t.max_area, std::max(dh, real(0.001)) * t.width);
      // The velocity uses the area before the multipliers and the carried area includes them, so
      // their product scales the flow. With q of 6, a of 2 and multipliers 1 and 3, the velocity
      // is 3 and the flow 18.
      carry.area = ch.area_multipliers[0] * ch.area_multipliers[1] * a;
      real vn = std::abs(q / a);
      if (reverse) {
        vn = -vn;
        carry.regime[1] = 'R';
      }
      return limit_velocity(vn, v, ch, carry, set);
    } else if (kind == 'M') {
      core::need(ch.matrix, "The legacy structure terms of a channel without its tables are");
      real q = 0, a = 0;
      matrix_terms(*ch.matrix, u1, u2, set.matrix_method_b, q, a);
      carry.area = a;
      // The table's flow is already signed, so no reversal is applied.
      return limit_velocity(a > 0 ? q / a : real(0), v, ch, carry, set);
    } else if (ch.loss_table != nullptr) {
      // Bridges.
      const LossTable& t = *ch.loss_table;
      const real cs = ch.structure_coefficient;
      if (set.bridge_method_b) {
        // The excess of the table's loss over the base loss is split one third to the entry side
        // and two thirds, with a squared factor, to the exit side; the roles swap with the sign of
        // the old velocity.
        const real d = std::max(loss_value(t, hl) - ch.loss_k, real(0)), fe = ch.entry_factor, fx = ch.exit_factor;
        real kt = v >= 0 ? ch.loss_k + d * (fe / 3 + 2 * fx * fx / 3) : ch.loss_k + d * (fx / 3 + 2 * fe * fe / 3);
        kt = std::max(kt, real(0.01));
        real head_loss = dh;
        // Caps the usable head difference: with a head of 2 and kt of 0.4, a difference of 1 is
        // cut to 0.8.
        if (head_loss > std::min(kt, real(1)) * head) {
          head_loss = std::min(kt, real(1)) * head;
          carry.dh = head_loss;
          carry.regime[1] = 'S';
        }
        real d0 = 1;
        if (head_loss < real(0.01) * head) {
          carry.regime[1] = 'F';
          // Below one hundredth of the head the term fades with the square of the ratio, so flow
          // dies away smoothly as the levels meet.
          d0 = (head_loss / (real(0.01) * head)) * (head_loss / (real(0.01) * head));
        }
        carry.losses_used[0] = kt;
        carry.losses_used[1] = d0;
        s = std::abs(head_loss * cs * d0 * 2 * g / kt);
      } else {
        // The soffit: the level of the last row whose flow area still grows.
        const std::span<const real> a = ch.section.area;
        const std::int32_t cap = ch.section.rows;
        real zs = core::at1(ch.section.level, cap);
        for (std::int32_t k = 2; k <= cap; ++k) {
          // The left index counts from zero and the right from one, so this compares row k-1 with
          // row k. Areas 0, 5, 9, 9 give the level of row 3.
          if (a[static_cast<std::size_t>(k - 2)] >= core::at1(a, k)) {
            zs = ch.section.level[static_cast<std::size_t>(k - 2)];
            break;
          }
        }
        const real kb = core::at1(t.loss, std::clamp(set.bridge_loss_row, 1, t.rows));
        real ct = std::min(real(1.28), 2 / kb) * cs * g;
        if (hl < zs) {
          const real e = loss_value(t, hl), zp = real(0.1) * z + real(0.9) * zs;
          const real d8 = cs * 2 * g / std::max(e, real(1e-6));
          // Over the top tenth of the opening the coefficient blends linearly from the open-flow
          // value to the submerged one, avoiding a jump at the soffit. With an invert of 0 and a
          // soffit of 10, a level of 9.5 takes half of each.
          ct = hl > zp ? ((hl - zp) * ct + (zs - hl) * d8) / (zs - zp) : d8;
        }
        head_conveyance(dh, ct);
      }
    } else {
      core::not_available("The legacy structure terms of a channel without its tables are");
    }
  }
  // The positive root of the quadratic; with r at zero it is simply the square root of s. For r of
  // 1.5 and s of 4 it gives 1.
  const real vn = std::abs(std::sqrt(r * r + s) - r);
  return limit_velocity(reverse ? -vn : vn, v, ch, carry, set);
}

}  // namespace kivran::network_hydraulics
