/*
 * Recomputes what the channels need from the levels of the latest head solve: storage and flow
 * widths, areas, perimeter and friction factor. Node levels are checked first, then each open
 * channel gets the lowest level its lower end may take, and only then does the channel loop raise
 * that end, run any operating control and evaluate the section. The control levels use the
 * roughness stored by the previous update, so they must come before the loop that rewrites it. The
 * incoming status tells a predictor pass (1), which skips the range checks and flags; the outgoing
 * status reports failure.
 */
#include "network_hydraulics/level_update_2013.h"
// Module data: none (the passes work on the step's state and channel_pass_data()).

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_hydraulics/oc_movement.h"
#include "network_hydraulics/variable_geometry.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/jolda_abort.h"

namespace kivran::network_hydraulics {

namespace {

namespace sh = structure_hydraulics;

// The open channels whose lower end may be raised: G, S and blank, and under method F the
// N culverts too.
bool takes_control_level(LevelUpdateKind kind, std::int32_t code) {
  if (code >= -3 && code <= -1) return true;
  return kind == LevelUpdateKind::method_f && code >= 27 && code <= 29;
}

// Negative arguments become zero, since a fractional power of a negative number is not a number.
double p23(double x) { return std::pow(std::max(x, 0.0), 2.0 / 3.0); }

// The depth above the lower bed at which the channel's normal flow would carry what the
// higher end offers, by a damped fixed-point walk; `M` the lower end's own depth stops it
// early once that is already higher.
double control_depth(double d, double B, double M, double F) {
  // J is the full bed drop (none on an adverse slope) plus d, so J - K is the fall in water level
  // for a trial depth K at the lower end. The first K comes from the loop's own formula at the
  // trial depth 2d/3, where d + K is 5d/3.
  const double H3 = 2.0 * d / 3.0, J = 2.0 * std::max(B, 0.0) + d;
  double K = p23(F * std::pow(5.0 * d / 3.0, 5.0 / 3.0) * std::sqrt(std::max(J - H3, 0.0)));
  bool damped = false;
  // Halves the distance to 2d/3 until the start is no deeper than d. With d = 0.9 and K = 1.6 it
  // goes to 1.1, then 0.85. The caller passes d above zero, so the walk ends.
  while (K > d) {
    K = (K + H3) / 2.0;
    damped = true;
  }
  double r0 = K - H3, O = K;
  const auto negative = [](double x) { return x < 0.0; };
  for (int j = 1; j <= 20; ++j) {
    const double S = p23(F * std::sqrt(std::max(J - K, 0.0)) * std::pow(d + K, 5.0 / 3.0));
    O = std::max(std::min(damped ? (K + S) / 2.0 : S, d), 0.0);
    const double r = O - K;
    // A residual that changes sign means the walk is jumping across the answer, so the next step
    // takes the mean of old and new.
    damped = negative(r0) != negative(r);
    // The lower end already stands above both trial depths and the walk is falling or swinging, so
    // the exact value no longer matters: raising that end to it would change nothing.
    if (M > K && M > O && (damped || r0 < 0.0)) return O;
    r0 = r;
    if (std::fabs(r) < 0.001) return O;
    K = O;
    if (j == 20) O = (O + K) / 2.0;
  }
  return O;
}

std::string time_text(double seconds) {
  return std::string(core::trim(core::hours_to_hhmmss(static_cast<real>(seconds / 3600.0))));
}
std::string level_text(double v) { return std::string(core::trim(core::real_to_text(static_cast<real>(v)))); }

// A level past its table's range: the message, the count, and the tenth count fails the step.
void out_of_range(const std::string& what, const std::string& id, double level, double seconds, double x, double y,
                  std::int32_t& count, std::int32_t& status) {
  // The word Node or Channel is picked by comparing the whole message text, so the literal here
  // and the one in check_nodes must be changed together.
  core::post_message(1, "UNSTABLE " + what + level_text(level) + " exceeds range in " +
                            (what == "1998 - Water level of " ? "Node " : "Channel ") + id + " at " +
                            time_text(seconds),
                     {}, {}, x, y);
  // The count is not cleared in these passes: ten excursions add up even when good steps lie
  // between them, and each later one fails its step as well.
  if (++count >= 10) status = 1;
}

void check_nodes(JoldaState& s, ChannelPassData& p, HeadSolveData& h, std::span<const double> level, bool full,
                 double seconds, std::int32_t& status) {
  for (const std::int32_t n : p.level_update_nodes) {
    const std::size_t i = core::index0(n);
    const double z = level[i];
    const std::string id(core::trim(p.node_id[i]));
    // Left before the table lookup, so the plan area keeps its last value; the remaining nodes are
    // still checked and reported.
    if (std::isnan(z)) {
      core::post_message(1, "UNSTABLE 1996 - Water level in Node " + id + " is infinity at " + time_text(seconds),
                         {}, {}, p.node_x[i], p.node_y[i]);
      status = 1;
      continue;
    }
    NodeStorage& st = h.storage[i];
    std::int32_t above = 0;
    s.node_plan_area[i] = sh::table_values_at_level(z, st.cached_row, st.level, {st.area, st.area_b, st.area_c, st.area_d},
                                                    st.rows(), above, st.spline, false);
    // The plan area is needed in both passes, while the flag and the count belong to the full pass
    // alone, so one step is not counted twice.
    if (!full) continue;
    if (above != 0) p.node_status[i][1] = 'F';
    // The top is the curve's last row in use: rows past it hold nothing of this node.
    const double b = st.level.front(), T = st.level.back();
    // With a bottom of 10, a top of 14 and a factor of 10, a level above 50 counts as out of
    // range.
    if ((T - b) * p.set.table_range_factor < z - b && h.bc_type[i] != 1 && h.check_code[i] != 12)
      out_of_range("1998 - Water level of ", id, z, seconds, p.node_x[i], p.node_y[i], p.node_range_count[i], status);
  }
}

// The representative level of a G channel: the weight falls on the shallower end.
double gradient_level(const ChannelPassData& p, std::size_t c, double a, double b) {
  // The section's first level is the bed at mid-length, so the end beds lie half the drop above
  // and below it. When neither level passes the higher bed the channel is evaluated at its mid
  // bed, with no depth.
  const double zm = p.section[c].level.front();
  const double e = 0.5 * p.slope[c] * p.length[c];
  const double z1 = zm + e, z2 = zm - e, zh = e > 0.0 ? z1 : z2;
  if (std::max(a, b) <= zh) return zm;
  double y1 = a - z1, y2 = b - z2;
  // At least one level is above the higher bed here, so one depth is positive and y1 + y2 below
  // cannot be zero.
  if (y1 <= 0.0 && y2 <= 0.0) sh::jolda_abort("Something's wrong (conset)");
  y1 = std::max(y1, 0.0);
  y2 = std::max(y2, 0.0);
  // Blends only when the lower end is the deeper one. Depths 1 and 3 with exponent 13 give r =
  // 0.5^13, practically the mean depth 2; depths 0 and 3 give r = 1 and the whole weight to the
  // dry end. Where the depths are equal both branches agree, so the level does not jump.
  if ((e > 0.0 && y2 > y1) || (e < 0.0 && y1 > y2)) {
    const double r = std::pow(std::fabs(y1 - y2) / (y1 + y2), p.set.gradient_blend_exponent);
    const double sgn = y1 < y2 ? -1.0 : 1.0;
    const double w = (1.0 - sgn * r) / 2.0;
    return zm + w * y1 + (1.0 - w) * y2;
  }
  return (a + b) / 2.0;
}

// The lower level plus a share of half the difference that shrinks as the opening fills. For a
// table from 0 to 4 and levels 3 and 2, r = 0.5 and the result is 2 + 0.5 * 0.25 = 2.125. Once
// both levels reach the top it stays at the top. The table must span more than one level, because
// its height is the divisor.
double bridge_level(const SectionTable& t, double a, double b) {
  const double lo = std::min(a, b), T = t.level.back(), z = t.level.front();
  const double m = std::min(T, lo);
  const double r = (T - m) / (T - z);
  return 0.5 * std::fabs(a - b) * r * r + m;
}

// Sector less triangle, with theta half the angle the water surface spans: D = 2 and y = 1 give pi
// / 2, half the circle. The clamp and fabs absorb rounding at an empty or full pipe, and the floor
// keeps later divisions finite.
double circle_area(double D, double y) {
  const double theta = std::acos(std::clamp((D - 2.0 * y) / D, -1.0, 1.0));
  return std::max(0.25 * theta * D * D - (0.5 * D - y) * std::sqrt(std::fabs(y * (D - y))), 0.001);
}

// Selects how the channel loop finds a section's properties, and with that whether the range
// checks and the friction step follow.
enum class Geometry { table, gradient, bridge, width_only, nothing, pipe, box_inlet, weir, circle, box };

Geometry geometry_of(LevelUpdateKind kind, std::int32_t code) {
  if (code == -3) return Geometry::gradient;
  if (code == 1 || code == 22) return Geometry::bridge;
  if (code == 2 || (code >= 7 && code <= 10) || (code >= 12 && code <= 19)) return Geometry::width_only;
  if (code == 3) return Geometry::nothing;
  if (code == 5) return Geometry::pipe;
  if (code >= 23 && code <= 25) return Geometry::box_inlet;
  if (code == 11 || code == 20) return Geometry::weir;
  if (kind == LevelUpdateKind::method_f && code == 27) return Geometry::circle;
  if (kind == LevelUpdateKind::method_f && code == 29) return Geometry::box;
  // The remaining codes read the section table. Codes 27 and 29 come here too unless method F is
  // running, and 28 comes here under both kinds.
  return Geometry::table;
}

// Writes the five properties at L (two-level: the flow area at `co` instead).
std::int32_t table_geometry(JoldaState& s, ChannelPassData& p, std::size_t c, double L, bool two_level, double co,
                            bool extension) {
  SectionTable& t = p.section[c];
  std::int32_t above = 0;
  const sh::SectionProps q = t.at(L, above, extension);
  p.storage_width[c] = q.storage_width;
  p.flow_width[c] = q.flow_width;
  p.perimeter[c] = q.perimeter;
  p.n_or_cd[c] = q.n;
  // Under upstream control the flow area belongs to the higher end's depth, while widths,
  // perimeter, n and the momentum area stay at the channel's own level.
  if (two_level) {
    p.momentum_area[c] = std::max(q.area, 0.001);
    std::int32_t above_co = 0;
    s.channel_area[c] = t.at(co, above_co, extension).area;
  } else {
    s.channel_area[c] = q.area;
    // Floored like the flow area: the friction term divides by it.
    p.momentum_area[c] = std::max(q.area, 0.001);
  }
  s.channel_area[c] = std::max(s.channel_area[c], 0.001);
  return above;
}

// A breaching W or WW weir: the breach starts once its level passes the trigger level, then
// follows its table of bottom width, side slope and invert against the time since the start.
// Returns whether the time lay past the table.
bool breach_geometry(JoldaState& s, ChannelPassData& p, std::size_t c, double L, double hours) {
  SectionTable& t = p.section[c];
  std::vector<real>& n = t.v[4];
  // n[0] is the trigger level and n[1] the start in hours. Raising the trigger to 99999 makes the
  // breach start once. Until then n[1] must lie later than the current time, or the table would be
  // followed without a trigger.
  if (L > n[0]) {
    n[1] = static_cast<real>(hours);
    n[0] = real(99999.0);
  }
  const std::vector<real>&time = t.v[3], &width = t.v[0], &slope = t.v[1], &invert = t.extra;
  const std::int32_t rows = t.rows();
  double B = width[0], z = slope[0], zb = invert[0];
  bool past = false;
  if (hours > n[1]) {
    const double e = hours - n[1];
    // Starts at row 2 so that a row before it exists. With times 0, 1 and 3 and an elapsed time of
    // 2 it stops at row 3 with w = 0.5; after the last time the final shape is held.
    std::int32_t i = 2;
    while (i <= rows && core::at1(time, i) <= e) ++i;
    if (i > rows) {
      B = core::at1(width, rows);
      z = core::at1(slope, rows);
      zb = core::at1(invert, rows);
      past = true;
    } else {
      const double w = (e - core::at1(time, i - 1)) / (core::at1(time, i) - core::at1(time, i - 1));
      const auto lerp = [&](const std::vector<real>& col) {
        return core::at1(col, i - 1) + w * (core::at1(col, i) - core::at1(col, i - 1));
      };
      B = lerp(width);
      z = lerp(slope);
      zb = lerp(invert);
    }
  }
  // A trapezoid with equal side slopes: B = 4, z = 1 and y = 2 give width 8, area 12 and perimeter
  // 9.66. A level below the invert counts as zero depth.
  const double y = std::max(L - zb, 0.0);
  p.storage_width[c] = p.flow_width[c] = 2.0 * y * z + B;
  s.channel_area[c] = p.momentum_area[c] = std::max((z * y + B) * y, 0.001);
  p.perimeter[c] = 2.0 * std::sqrt((z * y) * (z * y) + y * y) + B;
  p.n_or_cd[c] = 99.999;
  // The caller takes the bed from this first level, so its empty test measures depth from the
  // breached invert.
  t.level[0] = static_cast<real>(zb);
  return past;
}

}  // namespace

void channel_control_levels(LevelUpdateKind kind, const JoldaState& s, ChannelPassData& p,
                            std::span<const double> node_level) {
  for (const std::int32_t ch : p.channel_order) {
    const std::size_t h = core::index0(ch);
    const double U = core::at1(node_level, s.channel_us_node[h]),
                 D = core::at1(node_level, s.channel_ds_node[h]);
    // Equal levels count node 2 as the lower end. This is set for each channel in the order,
    // before the types without a control level are skipped.
    p.ds_end[h] = D <= U ? 2 : 1;
    if (!takes_control_level(kind, p.type_code[h])) continue;
    const double Hh = std::max(U, D), Hl = std::min(U, D);
    const double z = p.section[h].level.front();
    if (!p.is_g[h] && p.s_state[h] <= 0) {
      // The bed plus 7/13 of the higher end's depth: bed 10 and level 12.6 give 11.4. A level
      // below the bed gives the bed.
      p.min_ds_level[h] = (6.0 * z + 7.0 * std::max(Hh, z)) / 13.0;
      continue;
    }
    // B is half the bed drop from the higher-water end to the lower-water end, negative when the
    // bed rises that way. C is the higher of the two end beds and base the bed at the lower-water
    // end. With z = 10 and a half drop of 0.5, base is 9.5 when node 2 is the lower end and 10.5
    // when node 1 is.
    double B = 0.5 * p.length[h] * p.slope[h];
    if (p.ds_end[h] == 1) B = -B;
    const double C = std::max(z + B, z - B), base = z - B;
    double level = base;
    if (p.set.control_level_at_bed && p.s_state[h] > 0) {
      level = base;
    } else if (p.set.control_level_damped && p.s_state[h] > 0) {
      // Acts only on an adverse slope, where C equals base; otherwise the level stays at the lower
      // end's bed.
      if (Hh > C && B < 0.0) level = std::max(0.8 * (Hh - C), Hl - base) + C;
    } else if (Hh > C) {
      const double n = p.n_or_cd[h];
      const double F = 0.57866 * p.set.c1 / (std::sqrt(p.length[h]) * n);
      // Before the first geometry a channel has no n: its lower end stays at the bed.
      if (n > 0.0 && std::isfinite(F)) level = control_depth(Hh - C, B, Hl - base, F) + base;
    }
    p.min_ds_level[h] = level;
  }
}

void level_update_2013(LevelUpdateKind kind, JoldaState& s, ChannelPassData& p, HeadSolveData& h,
                       const PhaseForm& f, std::int32_t& status) {
  // Read before status is cleared, since the same argument brings in the kind of pass and takes
  // out the result.
  const bool full = status != 1;
  status = 0;
  const double seconds = f.time;
  const std::span<const double> level = f.final ? s.node_level : s.node_level_predictor;
  check_nodes(s, p, h, level, full, seconds, status);
  channel_control_levels(kind, s, p, level);
  const PassSettings& set = p.set;

  for (const std::int32_t ch : p.channel_order) {
    const std::size_t c = core::index0(ch);
    const std::int32_t code = p.type_code[c];
    double a = core::at1(level, s.channel_us_node[c]), b = core::at1(level, s.channel_ds_node[c]);
    if (takes_control_level(kind, code)) {
      // Only the end with the lower water is raised, so a nearly dry end cannot pull the mean
      // level below the control level.
      if (b > a) a = std::max(a, p.min_ds_level[c]);
      else b = std::max(b, p.min_ds_level[c]);
    }
    SectionTable& t = p.section[c];
    if (p.control_index[c] > 0) {
      network_reader::OperatingControl& d = network_reader::operating_controls().at(p.control_index[c]);
      // The control model views these copies, made in its own number type, so they must stay
      // untouched until control_channel returns. The control sees end levels that have already
      // been raised.
      p.scratch_levels.assign(level.begin(), level.end());
      p.scratch_flows.assign(p.flow.begin(), p.flow.end());
      OcModel model;
      model.node_levels = p.scratch_levels;
      model.channel_flows = p.scratch_flows;
      take_oc_2d_levels(model);
      OcCulvertSection culvert;
      if (t.rows() >= 2)
        culvert = {static_cast<double>(t.v[0][1] - t.v[0][0]), static_cast<double>(t.level[1] - t.level[0])};
      // The original update moves the failures too; under method F the channel passes do.
      control_channel(d, a, b, t.level.empty() ? 0.0 : static_cast<double>(t.level.front()), model, s.clock.dt,
                      kind == LevelUpdateKind::routines_2013,
                      {p.channel_id[c], p.channel_x[c], p.channel_y[c], seconds}, culvert);
    }

    const bool two_level = p.s_state[c] == 2 || p.s_state[c] == 4;
    // The higher level shifted down by half the bed drop, so that its depth over the mid-length
    // bed equals the real depth at that end. With a mid bed of 10, an end bed of 10.5 and a level
    // of 12, co is 11.5 and both depths are 1.5.
    const double co = std::max(a, b) - std::fabs(0.5 * p.slope[c] * p.length[c]);
    const double mean = (a + b) / 2.0;
    double L = mean;
    bool checks = false, friction = false, culvert_form = false, breach = false;
    std::int32_t above = 0;
    const Geometry g = geometry_of(kind, code);
    switch (g) {
      case Geometry::table:
      case Geometry::gradient:
        if (g == Geometry::gradient) L = gradient_level(p, c, a, b);
        checks = true;
        friction = true;
        // This culvert has its shape in a table but takes the culvert form of friction, and is
        // left out of the range checks.
        if (kind == LevelUpdateKind::method_f && code == 28) {
          checks = false;
          culvert_form = true;
        }
        above = table_geometry(s, p, c, L, two_level && g == Geometry::table, co, true);
        break;
      case Geometry::bridge:
        L = bridge_level(t, a, b);
        table_geometry(s, p, c, L, false, co, false);
        // The regime letter is the one already stored for this channel; in that state the flow
        // area is the table's last, whatever the level.
        if (code == 22 && set.bb_full_area && p.regime[c][1] == 'O') s.channel_area[c] = t.v[2].back();
        break;
      case Geometry::width_only:
        p.storage_width[c] = t.v[0].front();
        break;
      case Geometry::nothing:
        break;
      case Geometry::pipe: {
        const double s1 = t.v[0].front(), f2 = t.v[1].size() > 1 ? t.v[1][1] : t.v[1].front();
        // The factor is close to pi / 4, so s1 acts as a diameter and f2 as a multiplier: 0.6 and
        // 2 give an area of about 0.565 and a storage width of 1.2.
        s.channel_area[c] = 0.7853975 * s1 * s1 * f2;
        p.storage_width[c] = s1 * f2;
        break;
      }
      case Geometry::box_inlet: {
        const double f1 = t.v[1].front(), f2 = t.v[1].size() > 1 ? t.v[1][1] : f1;
        p.storage_width[c] = t.v[0].front() * f1 * f2;
        break;
      }
      case Geometry::weir:
        // A weir is evaluated at the higher level rather than the mean, as the breach trigger is
        // too.
        L = std::max(a, b);
        checks = true;
        breach = p.variable_geometry[c];
        if (breach) above = breach_geometry(s, p, c, L, seconds / 3600.0) ? -1 : 0;
        else above = table_geometry(s, p, c, L, false, co, true);
        break;
      case Geometry::circle:
      case Geometry::box: {
        friction = true;
        culvert_form = true;
        const double z1 = t.level[0], z2 = t.level[1], D = z2 - z1;
        // Depths stop at the crown, so a surcharged culvert keeps its full area. The circle's
        // surface width falls to zero there, while the box keeps W.
        const double y = std::max(std::min(L, z2) - z1, 0.0), yc = std::max(std::min(co, z2) - z1, 0.0);
        if (g == Geometry::circle) {
          const double half = std::sqrt(std::max(0.25 * D * D - (y - 0.5 * D) * (y - 0.5 * D), 0.0));
          const double theta = std::acos(std::clamp((D - 2.0 * y) / D, -1.0, 1.0));
          p.storage_width[c] = p.flow_width[c] = 2.0 * half;
          p.perimeter[c] = theta * D;
          p.momentum_area[c] = circle_area(D, y);
          s.channel_area[c] = two_level ? circle_area(D, yc) : p.momentum_area[c];
        } else {
          const double W = t.v[0].front();
          p.storage_width[c] = p.flow_width[c] = W;
          // Above the crown the roof is wetted as well: W = 2 and a height of 1 give 6 instead of
          // 4.
          p.perimeter[c] = L > z2 ? 2.0 * W + 2.0 * y : W + 2.0 * y;
          p.momentum_area[c] = std::max(W * y, 0.001);
          s.channel_area[c] = two_level ? std::max(W * yc, 0.001) : p.momentum_area[c];
        }
        break;
      }
    }

    if (checks) {
      // Tested in predictor passes too, because a level that is not a number fails every later
      // comparison and would otherwise slip through.
      if (std::isnan(L)) {
        core::post_message(1,
                           "UNSTABLE 1997 - Water level in Channel " + std::string(core::trim(p.channel_id[c])) +
                               " is infinity at " + time_text(seconds),
                           {}, {}, p.channel_x[c], p.channel_y[c]);
        status = 1;
      } else if (full) {
        // A section can be marked F for leaving its table and then E for being nearly dry; E is
        // written last and wins.
        if (above != 0) p.regime[c][1] = 'F';
        const double bed = t.level.front(), top = t.level.back();
        const double depth = L - bed;
        if (depth < set.empty_depth) p.regime[c][1] = 'E';
        // The top is the section's last row in use: rows past it hold nothing of this channel.
        if (!breach && depth > (top - bed) * set.table_range_factor)
          out_of_range("1999 - Water level of ", std::string(core::trim(p.channel_id[c])), L, seconds, p.channel_x[c],
                       p.channel_y[c], p.range_count[c], status);
      }
    }
    if (friction) {
      // Weirs never arrive here, so for these channels the flag means erosion and not a breach.
      if (p.variable_geometry[c]) {
        // An erodible section changes with the flow before its friction is formed.
        real area = static_cast<real>(p.momentum_area[c]), width = static_cast<real>(p.storage_width[c]);
        real perimeter = static_cast<real>(p.perimeter[c]), velocity = static_cast<real>(s.channel_velocity[c]);
        vargeo(area, width, perimeter, velocity, t.level, t.v[0], t.v[2], t.v[3], p.variable_geometry_record[c],
               static_cast<real>(L), t.rows(), static_cast<real>(f.dt));
        // The fitted curves must follow the section vargeo has just worked on before the next
        // lookup reads them.
        t.refit();
        p.momentum_area[c] = std::max(static_cast<double>(area), 0.001);
        // Under upstream control the flow area taken at the higher end's depth is kept.
        if (!two_level) s.channel_area[c] = p.momentum_area[c];
        p.storage_width[c] = width;
        p.perimeter[c] = perimeter;
        s.channel_velocity[c] = velocity;
      }
      const double n = p.n_or_cd[c] / set.c1;
      const double r = std::pow(p.perimeter[c] / p.momentum_area[c], 4.0 / 3.0);
      // A culvert's loss is a coefficient on the whole barrel and is spread over its length: g =
      // 9.81, a loss of 0.5 and a length of 20 add about 0.245. For the others form_loss is added
      // as it stands. The floored momentum area keeps r finite in a dry channel.
      p.friction_factor[c] = culvert_form ? set.g * p.form_loss[c] / p.length[c] + n * n * r
                                          : n * n * r + p.form_loss[c];
    }
  }
}

}  // namespace kivran::network_hydraulics
