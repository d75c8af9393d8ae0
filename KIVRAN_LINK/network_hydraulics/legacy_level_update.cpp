/*
 * Rebuilds the geometry and friction terms of nodes and channels from the latest water levels, for
 * either the predictor or the full pass. Nodes go first, getting their plan area by table look-up;
 * then every channel's downstream end is settled and operated structures are moved, and a last
 * loop reads the sections. That order matters: the last loop uses the minimum downstream levels
 * from the second, and the structures see flows made with the areas held before it overwrites
 * them. The helpers choose the level a section is read at. Results go into the shared state and
 * variant data, with the status raised when the run has become unstable.
 */
#include <algorithm>
#include <cmath>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/support_misc.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/legacy_section.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/oc_evaluation.h"
#include "network_hydraulics/oc_movement.h"
#include "network_hydraulics/variable_geometry.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

// Zero counts as positive, so a step of exactly zero agrees in sign with an upward step.
double sign_of(double x) { return x < 0.0 ? -1.0 : 1.0; }
using core::trimmed;

// The lowest level of a sloping or gradient channel's downstream end that its upstream depth
// can drive: the depth over the downstream bed found by a damped fixed-point iteration.
double downstream_control_depth(double hu_depth, double hd_depth, double half_drop, double kc) {
  // The caller passes a positive upstream depth, which makes the starting guess of two thirds of
  // it lie strictly below it; the halving loop below relies on that to end.
  const double du = hu_depth, dn = hd_depth, lc = 2.0 * du / 3.0;
  const double m = 2.0 * std::max(half_drop, 0.0) + du;
  double n = std::pow(kc * std::pow(du + lc, 5.0 / 3.0) * std::sqrt(m - lc), 2.0 / 3.0);
  double o = n - lc;
  bool damping = false;
  // Pulls the first estimate back under the upstream depth. With a depth of 3 and a guess of 2, an
  // estimate of 4.4 goes to 3.2 and then to 2.6, leaving a first step of 0.6.
  while (du < n) {
    n = (n + lc) / 2.0;
    damping = true;
    o = n - lc;
  }
  double r = n;
  for (int j = 1;; ++j) {
    // The square root stays real because n never exceeds the upstream depth, and m is at least
    // that depth; the clamp on r below keeps this true for the next round.
    double w = std::pow(std::sqrt(m - n) * kc * std::pow(du + n, 5.0 / 3.0), 2.0 / 3.0);
    if (damping) w = (n + w) / 2.0;
    r = std::max(std::min(w, du), 0.0);
    const double v = r - n;
    // A step that turns back on the one before means the iteration is swinging, so later estimates
    // are averaged with the current depth until two steps agree in sign again.
    if (damping) {
      if (sign_of(v) == sign_of(o)) damping = false;
    } else if (sign_of(v) != sign_of(o)) {
      damping = true;
    }
    // Besides convergence to 0.001, the search stops once both iterates lie under the actual
    // downstream depth: the result is used only as a floor for that level, so its exact value no
    // longer matters.
    if ((dn > n && dn > r && (damping || o < 0.0)) || std::fabs(v) < 0.001) break;
    if (j == 20) {
      r = (r + n) / 2.0;
      break;
    }
    n = r;
    o = v;
  }
  return r;
}

// Works in flow direction, not channel direction: the higher level is taken as upstream whichever
// end it is at. The result is a floor for the lower level, not a level the node itself takes.
double min_ds_level(const nr::Channel1d& ch, const LegacyVariantData& d, std::size_t k, double h1,
                    double h2) {
  const LegacyVariantSettings& set = d.set;
  const double z = ch.section.level.front();
  const double hu = h2 <= h1 ? h1 : h2, hd = h2 <= h1 ? h2 : h1;
  const std::int32_t s_state = d.s_state[k];
  // Puts the floor seven thirteenths of the way from the bed up to the upstream level. With a bed
  // of 10 and a level of 12.6 it is 11.4; an upstream level under the bed gives the bed itself.
  if (!ch.is_gradient && s_state <= 0) return (6.0 * z + 7.0 * std::max(hu, z)) / 13.0;
  double half = 0.5 * ch.length * ch.slope;
  // Half the bed's fall, made positive when the bed drops in the direction of flow. On an adverse
  // bed it is negative, and zu then takes the value of zd, the higher of the two ends.
  if (h2 > h1) half = -half;
  const double zd = z - half, zu = std::max(z + half, zd);
  if (set.control_level_at_bed && s_state > 0) return zd;
  if (set.control_level_damped && s_state > 0)
    return hu > zu && half < 0.0 ? zu + std::max(0.8 * (hu - zu), hd - zd) : zd;
  // No depth at the upstream end can drive flow, and the iteration below needs a positive one.
  if (hu <= zu) return zd;
  const double kc = set.c1() / std::sqrt(static_cast<double>(ch.length)) / d.n_or_cd[k] * 0.57866;
  return downstream_control_depth(hu - zu, hd - zd, half, kc) + zd;
}

// The level a G channel's section is read at: the lower end's depth weighs more the more the
// two end depths differ against the bed's fall.
double gradient_level(const nr::Channel1d& ch, double h1, double h2, double hm, double exponent) {
  const double z = ch.section.level.front(), a = 0.5 * ch.slope * ch.length;
  // Past this test at least one end has a depth above zero, so the sum divided by below cannot be
  // zero.
  if (std::max(h1, h2) <= z + std::fabs(a)) return z;
  const double d1 = std::max(h1 - (z + a), 0.0), d2 = std::max(h2 - (z - a), 0.0);
  // The weighting applies only where depth grows in the direction the bed falls; in other cases
  // the plain mean level is kept.
  if (!((a > 0.0 && d1 < d2) || (a < 0.0 && d1 > d2))) return hm;
  const double c = std::pow(std::fabs(d1 - d2) / (d1 + d2), exponent);
  // The weight leans towards the shallower end. With depths 1 and 3 and an exponent of 1, c is 0.5
  // and w is 0.75, giving 1.5 over the bed where the mean depth would be 2.
  const double w = (1.0 - c * sign_of(d1 - d2)) * 0.5;
  return z + w * d1 + (1.0 - w) * d2;
}

// A breaching weir: its breach grows in time from the first moment the water passes its
// trigger. Returns true when the breach has run past its time table.
bool breaching_weir(nr::Channel1d& ch, LegacyVariantData& d, std::size_t k, JoldaState& s, double x,
                    double hours, double& invert) {
  nr::StructureTables& st = nr::structure_tables();
  if (ch.variable_weir_number < 1 ||
      ch.variable_weir_number > static_cast<std::int32_t>(st.variable_weirs.size())) {
    invert = ch.section.level.front();
    return false;
  }
  nr::VariableWeir& vw = core::at1(st.variable_weirs, ch.variable_weir_number);
  if (vw.rows.empty()) {
    invert = ch.section.level.front();
    return false;
  }
  // Raising the trigger level out of reach latches the start time, so later passes cannot restart
  // the breach. The latch sits in the weir's table entry, so channels with the same weir number
  // share it. In the pass that sets it, the elapsed time is zero and the first row applies.
  if (x > vw.trigger_level) {
    vw.trigger_level = real(99999);
    vw.trigger_time = hours;
  }
  std::array<real, 4> row = vw.rows.front();
  bool beyond = false;
  if (hours > vw.trigger_time) {
    const double tb = hours - vw.trigger_time;
    beyond = true;
    for (std::size_t r = 0; r + 1 < vw.rows.size(); ++r) {
      const std::array<real, 4>& lo = vw.rows[r];
      const std::array<real, 4>& hi = vw.rows[r + 1];
      // Finds the first row later than the elapsed time and interpolates from the row before. At
      // 1.5 hours between rows at 1 and 2 hours with inverts 10 and 8, the invert is 9.
      if (hi[0] <= tb) continue;
      const double w = (tb - lo[0]) / (hi[0] - lo[0]);
      for (std::size_t c = 1; c < 4; ++c) row[c] = static_cast<real>(lo[c] + w * (hi[c] - lo[c]));
      beyond = false;
      break;
    }
    if (beyond) row = vw.rows.back();
  }
  invert = row[1];
  // The section's own bed level follows the breach, so later reads of the first level see the
  // eroded invert.
  ch.section.level.front() = row[1];
  const double width = row[2], side = row[3], dw = std::max(x - invert, 0.0);
  // A trapezoid with equal side slopes. For a depth of 2, a side slope of 1 and a bottom width of
  // 5, the top width is 9 and the area 14.
  d.storage_width[k] = d.flow_width[k] = 2.0 * dw * side + width;
  s.channel_area[k] = std::max((side * dw + width) * dw, 0.001);
  d.n_or_cd[k] = 99.999;
  d.perimeter[k] = 2.0 * std::sqrt(side * dw * side * dw + dw * dw) + width;
  if (d.s_state[k] != 2 && d.s_state[k] != 4) d.momentum_area[k] = s.channel_area[k];
  return beyond;
}

// Every operated channel's definition evaluated at its end levels, and its structure (a
// failure too: the original passes leave it alone) moved toward the settings in force.
void control_structures(const JoldaState& s, LegacyVariantData& d, const std::vector<double>& level,
                        const std::vector<double>& velocity, double seconds) {
  nr::Network1d& net = nr::network_1d();
  bool levels_taken = false;
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const nr::Channel1d& ch = net.channel(c);
    if (ch.oc_number <= 0) continue;
    const std::size_t k = core::index0(c);
    // The levels and flows are copied once, at the first operated channel, so each definition in
    // this pass is given the same snapshot.
    if (!levels_taken) {
      d.control_levels.assign(level.begin(), level.end());
      d.control_flows.resize(velocity.size());
      for (std::size_t j = 0; j < velocity.size(); ++j)
        d.control_flows[j] = static_cast<real>(velocity[j] * s.channel_area[j]);
      levels_taken = true;
    }
    OcModel model;
    model.node_levels = d.control_levels;
    model.channel_flows = d.control_flows;
    take_oc_2d_levels(model);
    const nr::LevelTable1d& t = ch.section;
    OcCulvertSection culvert;
    // The opening's size comes from the differences between the section's first two rows; with
    // fewer rows it stays at its default.
    if (t.rows() >= 2 && t.columns.size() > nr::kSectionStorageWidth) {
      const std::vector<real>& w = t.columns[nr::kSectionStorageWidth];
      culvert = {static_cast<double>(w[1] - w[0]), static_cast<double>(t.level[1] - t.level[0])};
    }
    control_channel(nr::operating_controls().at(ch.oc_number), core::at1(level, s.channel_us_node[k]),
                    core::at1(level, s.channel_ds_node[k]), t.level.empty() ? 0.0 : static_cast<double>(t.level.front()),
                    model, s.clock.dt, true, {ch.id, ch.x, ch.y, seconds}, culvert);
  }
}

}  // namespace

// The status works both ways: 1 on entry selects the predictor arrays, and 1 on return reports
// instability. It must therefore be read before it is cleared. A predictor pass skips the range
// checks and flags, so only non-finite node levels can raise the status there.
void conset_legacy(JoldaState& s, LegacyVariantData& d, const PhaseForm& f, std::int32_t& status) {
  const bool predictor = status == 1;
  status = 0;
  nr::Network1d& net = nr::network_1d();
  HeadSolveData& h = head_solve_data();
  const LegacyVariantSettings& set = d.set;
  const std::vector<double>& level = predictor ? s.node_level_predictor : s.node_level;
  std::vector<double>& velocity = predictor ? s.channel_velocity_predictor : s.channel_velocity;
  const double hours = f.time / 3600.0, factor = set.table_range_factor;
  // The time text only for the messages that need it.
  const auto time_text = [&] { return trimmed(geometry_control::seconds_to_hhmmss(f.time)); };
  const auto level_text = [](double v) { return trimmed(core::real_to_text(static_cast<real>(v))); };

  for (std::int32_t n = 1; n <= s.node_count(); ++n) {
    const std::size_t i = core::index0(n);
    const double hn = level[i];
    const nr::Node1d& node = net.node(n);
    // Catches NaN as well as infinity. The loop goes on to the next node so that every bad node is
    // reported in the same pass.
    if (!std::isfinite(hn)) {
      core::post_message(
          0, "UNSTABLE 1996 - Water level in Node " + trimmed(node.id) + " is infinity at " + time_text(), {},
          {}, node.x, node.y);
      status = 1;
      continue;
    }
    NodeStorage& st = h.storage[i];
    if (st.level.empty()) continue;  // a node without storage has no plan area to look up
    std::int32_t above = 0;
    s.node_plan_area[i] =
        sh::table_values_at_level(hn, st.cached_row, st.level, {st.area, st.area_b, st.area_c, st.area_d},
                                  st.rows(), above, st.spline, false);
    if (predictor) continue;
    const double bed = st.level.front(), top = st.level.back();
    if (hn > top) h.status[i][1] = 'F';
    // The limit is a multiple of the table's height above its bed: with bed 10, top 14 and a
    // factor of 1.2, levels over 14.8 are reported. Nodes of boundary type 1 are exempt.
    if (hn - bed > factor * (top - bed) && h.bc_type[i] != 1) {
      core::post_message(0,
                         "UNSTABLE 1998 - Water level of " + level_text(hn) + " exceeds range in Node " +
                             trimmed(node.id) + " at " + time_text(),
                         {}, {}, node.x, node.y);
      // The tenth report for one node marks the run unstable. Nothing here lowers the count, so
      // the passes need not follow one another.
      if (++d.node_range_count[i] > 9) status = 1;
    }
  }

  // Which end is downstream, and the level it is raised to in the next pass.
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const std::size_t k = core::index0(c);
    const nr::Channel1d& ch = net.channel(c);
    const double h1 = core::at1(level, s.channel_us_node[k]), h2 = core::at1(level, s.channel_ds_node[k]);
    // Equal levels make end 2 the downstream end.
    d.ds_end[k] = h2 <= h1 ? 2 : 1;
    const std::string type = legacy_type_text(ch.kind);
    if ((type == "  " || type == "N ") && !ch.section.level.empty())
      d.min_ds_level[k] = min_ds_level(ch, d, k, h1, h2);
  }

  control_structures(s, d, level, velocity, f.time);

  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const std::size_t k = core::index0(c);
    nr::Channel1d& ch = net.channel(c);
    // A channel without a finished section has nothing to be read at.
    if (ch.section.rows() < 2 || ch.section.columns.size() <= nr::kSectionStorageWidth) continue;
    const std::string type = legacy_type_text(ch.kind);
    // The newer kinds keep the geometry their rules give them, as under the newer scheme: a
    // pump its pipe area, the gates, spillways and weirs (but WW) and a pit inlet their width.
    const bool newer_fixed = takes_newer_rules(ch.kind) && ch.kind != 20 && ch.kind != 26;
    if (type == "C " || type == "R " || type == "I " || type == "Q " || newer_fixed) {
      // Their properties are fixed; only the storage width (a flow table's times its area
      // multipliers) is taken from the section.
      const std::vector<real>& sw = ch.section.columns[nr::kSectionStorageWidth];
      const std::vector<real>& fw = ch.section.columns[nr::kSectionFlowWidth];
      const double f1 = fw.empty() ? 1.0 : fw[0], f2 = fw.size() > 1 ? fw[1] : f1;
      if (ch.kind == 5) {
        // A circle's area from its diameter, times the second multiplier: a diameter of 2 and a
        // multiplier of 3 give about 9.42.
        s.channel_area[k] = 0.7853975 * sw[0] * sw[0] * f2;
        d.storage_width[k] = sw[0] * f2;
      } else if (ch.kind == 25) {
        d.storage_width[k] = sw[0] * f1 * f2;
      } else if (type == "Q ") {
        const std::vector<real>& m = ch.section.columns[nr::kSectionFlowWidth];
        d.storage_width[k] = sw[0] * m[0] * (m.size() > 1 ? m[1] : real(1));
      } else if (type != "I ") {
        d.storage_width[k] = sw[0];
      }
      continue;
    }
    double h1 = core::at1(level, s.channel_us_node[k]), h2 = core::at1(level, s.channel_ds_node[k]);
    if (type == "  " || type == "N ") {
      // Lifts only the lower end, and only upwards, so a very low tailwater does not drag down the
      // level the section is read at. Levels 12 and 9 with a floor of 11 give a mean of 11.5.
      if (h1 < h2)
        h1 = std::max(d.min_ds_level[k], h1);
      else
        h2 = std::max(d.min_ds_level[k], h2);
    }
    const double hm = (h1 + h2) / 2.0;
    const nr::LevelTable1d& sec = ch.section;
    const std::int32_t rows = sec.rows();
    const double bed = sec.level.front(), top = core::at1(sec.level, rows);
    const bool s_upstream = d.s_state[k] == 2 || d.s_state[k] == 4;
    double x = ch.is_gradient ? gradient_level(ch, h1, h2, hm, set.gradient_blend_exponent) : hm;
    // The upstream level less half the bed's fall, which is the upstream depth carried to
    // mid-channel. In states 2 and 4 the channel area is read here, while the momentum area stays
    // at x.
    const double xs = std::max(h1, h2) - std::fabs(0.5 * ch.slope * ch.length);
    bool above = false, breach = false;
    double depth_base = bed;
    if (type == "W " && ch.variable_geometry) {
      x = std::max(h1, h2);
      breach = true;
      above = breaching_weir(ch, d, k, s, x, hours, depth_base);
    } else {
      // Weirs are read at their upstream level.
      if (type == "W " || ch.kind == 20) x = std::max(h1, h2);
      const bool bridge = type == "B ";
      if (bridge) {
        // Reads a bridge at the lower level, capped at the table's top, plus a share of the head
        // that fades as the opening fills. With top 10, bed 6 and levels 9 and 8, r is 0.5 and x
        // becomes 8.125.
        x = std::min({top, h1, h2});
        const double r = (top - x) / (top - bed);
        x += 0.5 * std::fabs(h1 - h2) * r * r;
      }
      LegacySection view(ch.section);
      std::int32_t beyond = 0;
      const sh::SectionProps p = view.props(x, d.table_row[k], beyond, !bridge);
      d.storage_width[k] = p.storage_width;
      d.flow_width[k] = p.flow_width;
      d.perimeter[k] = p.perimeter;
      d.n_or_cd[k] = p.n;
      // The floor keeps the division in the friction factor away from zero for a dry section.
      d.momentum_area[k] = std::max(p.area, 0.001);
      s.channel_area[k] = s_upstream ? std::max(view.props(xs, d.table_row[k], beyond, true).area, 0.001)
                                     : d.momentum_area[k];
      if (bridge) continue;
      if (ch.variable_geometry) {
        // The routine works on single values of type real, so the state is copied out and whatever
        // it changes, velocity included, is written back.
        real area = static_cast<real>(s.channel_area[k]), width = static_cast<real>(d.storage_width[k]);
        real perimeter = static_cast<real>(d.perimeter[k]), v = static_cast<real>(velocity[k]);
        nr::LevelTable1d& t = ch.section;
        vargeo(area, width, perimeter, v, t.level, t.columns[nr::kSectionStorageWidth],
               t.columns[nr::kSectionArea], t.columns[nr::kSectionPerimeter], d.vargeo_record[k],
               static_cast<real>(x), rows, static_cast<real>(s.clock.dt));
        s.channel_area[k] = area;
        d.storage_width[k] = width;
        d.perimeter[k] = perimeter;
        velocity[k] = v;
      }
      above = x > top;
    }
    if (!predictor) {
      std::string& regime = d.structure[k].regime;
      if (above) regime[1] = 'F';
      // Tested after the full flag, so empty wins when both hold. For a breach the depth is
      // measured from its current invert, because bed was read before the breach moved it.
      if (x - depth_base < s.empty_depth) regime[1] = 'E';
      // The table's top is its last used row.
      if (!breach && x - bed > factor * (top - bed)) {
        core::post_message(0,
                           "UNSTABLE 1999 - Water level of " + level_text(x) + " exceeds range in Channel " +
                               trimmed(ch.id) + " at " + time_text(),
                           {}, {}, ch.x, ch.y);
        if (++d.range_count[k] > 9) status = 1;
      }
    }
    if (breach) continue;
    const double ratio = d.n_or_cd[k] / set.c1();
    // A form loss at or below -99998 marks an unset value and adds nothing.
    const double form_loss = ch.form_loss > real(-99998) ? static_cast<double>(ch.form_loss) : 0.0;
    d.friction_factor[k] =
        ratio * ratio * std::pow(d.perimeter[k] / d.momentum_area[k], 4.0 / 3.0) + form_loss;
  }
}

}  // namespace kivran::network_hydraulics
