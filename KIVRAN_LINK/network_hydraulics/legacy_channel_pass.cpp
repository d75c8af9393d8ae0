#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/legacy_section.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/channel_structures.h"
#include "network_reader/network_tables.h"
#include "network_reader/operating_controls.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::network_hydraulics {

namespace {

namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

struct PassLevels {
  const std::vector<double>& current;
  const std::vector<double>& reference;
};

// The structure's own coefficients (height and width contraction, entry loss, exit
// coefficient) and its weir coefficient, as the set-up stored them.
std::array<real, 4> structure_coefficients(const LegacyVariantData& d, std::size_t k) {
  return k < d.inputs.size() ? d.inputs[k].culvert_coef : std::array<real, 4>{};
}

real weir_coefficient(const LegacyVariantData& d, std::size_t k) {
  return k < d.inputs.size() && d.inputs[k].has_weir ? d.inputs[k].weir.word(1) : real(1);
}

// What the structure terms take as losses: the loss coefficient K, the structure loss record
// (height and width contraction, entry loss, exit coefficient) and the entrance and exit factors.
struct StructureLosses {
  real k = 0;
  std::array<real, 4> coef{};
  real fe = 1, fx = 1;
  real v_up = 0, v_dn = 0;  // the in-line neighbours' velocities where they run the same way
};

[[noreturn]] void manhole_stop(std::int32_t approach, int end) {
  core::console_line(approach == 3 ? std::string("MW manhole losses not yet implemented - please contact ") +
                                         std::string(core::kSupportContact)
                                   : "Should not be here - mh_typ[" + std::to_string(end) +
                                         "] - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

// The height of a section table over its first level, read at row `row` (held to the table).
double section_height(const nr::LevelTable1d& t, std::int32_t row) {
  const std::int32_t r = std::clamp(row, 1, std::max(t.rows(), 1));
  return t.level.empty() ? 0.0 : static_cast<double>(core::at1(t.level, r) - t.level.front());
}

// The losses of a channel at the manholes it runs between: at its entrance node the fixed or
// the bend-and-drop losses of the channels flowing in, at its exit node the exit coefficient
// of what the manhole passes on.
void manhole_losses(const JoldaState& s, const LegacyVariantData& d, std::int32_t c, const PassLevels& lv,
                    double v, StructureLosses& out) {
  nr::Network1d& net = nr::network_1d();
  const nr::Channel1d& ch = net.channel(c);
  const std::size_t k = core::index0(c);
  const LegacyVariantSettings& set = d.set;
  const double g = set.g, kf = ch.form_loss > real(-99998) ? static_cast<double>(ch.form_loss) : 0.0;
  const bool forward = v > 1e-4, approach_bc = set.manhole_approach != 'A',
             approach_c = set.manhole_approach == 'C';
  const std::int32_t entrance = forward ? s.channel_us_node[k] : s.channel_ds_node[k];
  const std::int32_t exit = forward ? s.channel_ds_node[k] : s.channel_us_node[k];
  const double zk = forward ? ch.us_invert : ch.ds_invert;
  const std::int32_t entrance_side = forward ? d.inline_us[k] : d.inline_ds[k];
  const std::int32_t exit_side = forward ? d.inline_ds[k] : d.inline_us[k];
  const HeadSolveData& hs = head_solve_data();
  const auto neighbour_velocity = [&](std::int32_t j) {
    return j > 0 ? core::at1(s.channel_velocity, j) : 0.0;
  };
  const std::int32_t per = s.max_channels_per_node;

  const nr::ManholeRecord& me = net.node(entrance).manhole;
  const double km = me.reals[0], ke = me.reals[1], kmax = me.reals[2], wm = me.reals[3], zm = me.reals[5];
  const double he = core::at1(lv.current, entrance), bed_e = core::at1(s.node_bottom, entrance);
  const bool junction_e = me.ints[0] == -3;
  // A negative approach is the set-up's mark of a node that is no manhole.
  switch (std::max(me.ints[1], 0)) {
    case 0:
      break;
    case 1:
      if (!ch.mh_link[0]) break;
      {
        const double kt = approach_bc ? 2.0 * g * kf + km : kf + km;
        const double entry = std::min(kt, 0.5);
        out.coef[2] = static_cast<real>(entry);
        out.k = static_cast<real>(kt <= 0.5                ? 0.0
                                   : approach_bc ? (kt - entry) * 0.5 / g
                                                 : method_a_entrance_loss(kt - entry, kf, g));
        out.fe = 1;
      }
      break;
    case 2: {
      if (!ch.mh_link[0]) break;
      const double qm = hs.manhole_through.empty() ? 0.0 : core::at1(hs.manhole_through, entrance);
      double drops = 0.0, bends = 0.0, q_in = 0.0;
      std::int32_t last = 0;
      const double dk = section_height(ch.section, ch.section.rows());
      for (std::int32_t i = 0; i < per; ++i) {
        const std::int32_t j = s.node_channel_list[core::index0(entrance) * static_cast<std::size_t>(per) +
                                                   static_cast<std::size_t>(i)];
        if (j <= 0 || j == c) continue;
        const nr::Channel1d& cj = net.channel(j);
        if (!cj.mh_link[0] && !cj.mh_link[1]) continue;
        last = j;
        const double vj = core::at1(s.channel_velocity, j);
        double angle = 0.0, zj = 0.0;
        const std::vector<double>& angles = d.manhole_angles[k];
        const auto angle_at = [&](int list) {
          const std::size_t p = static_cast<std::size_t>(list * per + i);
          return p < angles.size() ? angles[p] : 0.0;
        };
        if (cj.mh_link[1] && cj.ds_node == entrance && vj > 1e-4) {
          angle = angle_at(0);
          zj = cj.ds_invert;
        } else if (cj.mh_link[0] && cj.us_node == entrance && vj < -1e-4) {
          angle = angle_at(1);
          zj = cj.us_invert;
        } else {
          continue;
        }
        const double q =
            std::fabs(vj) * (approach_c ? core::at1(s.channel_area_prev, j) : core::at1(s.channel_area, j));
        const double f = qm > 0.0 ? std::min(q / qm, 1.0) : 1.0;
        const double dj = section_height(cj.section, ch.section.rows());
        if (dk > 0.0 && dj > 0.0)
          drops += std::min(std::max((zk - zj) * f * (zk + dk - zj - dj) / (dk * dj), 0.0), 2.0);
        bends += std::min((angle / 90.0) * (angle / 90.0), 4.0) * f;
        q_in += q;
      }
      const double sum = std::min(drops + bends, kmax);
      if (approach_bc) {
        double entry = 0.0;
        out.k = static_cast<real>(kf + (sum + km) * 0.5 / g);
        if (approach_c && q_in > 1e-5) {
          if (junction_e) {
            const double vc = neighbour_velocity(entrance_side);
            entry = (entrance_side > 0 ? 1.0 - std::min(std::fabs(vc / v), 1.0) : 1.0) * ke;
          } else {
            const double depth = std::max(std::min(zm, he) - bed_e, 0.001);
            entry = (1.0 - std::min(q_in / (depth * wm * std::fabs(v)), 1.0)) * ke;
          }
        }
        out.coef[2] = static_cast<real>(entry);
      } else {
        double r = 0.0;
        if (q_in > 1e-5)
          r = junction_e ? 1.0 - std::min(neighbour_velocity(last) / v, 1.0)
                         : 1.0 - std::min(q_in / (std::fabs(v) * wm * std::max(he - bed_e, 0.001)), 1.0);
        out.coef[2] = static_cast<real>(r * ke);
        out.k = static_cast<real>(method_a_entrance_loss(kf + km + sum, kf, g));
      }
      out.fe = 1;
      break;
    }
    default:
      manhole_stop(me.ints[1], 1);
  }

  const nr::ManholeRecord& mx = net.node(exit).manhole;
  if (mx.ints[1] <= 0 || !ch.mh_link[1]) return;
  const double hx = core::at1(lv.current, exit), bed_x = core::at1(s.node_bottom, exit);
  switch (mx.ints[1]) {
    case 1:
      out.coef[3] = 1;
      break;
    case 2: {
      double r0 = 1.0;
      if (mx.ints[0] != -3) {
        const double qm = hs.manhole_through.empty() ? 0.0 : core::at1(hs.manhole_through, exit);
        const double depth = std::max((approach_bc ? std::min(mx.reals[5], hx) : hx) - bed_x, 0.001);
        r0 = 1.0 - std::min(qm / (mx.reals[3] * depth) / std::fabs(v), 1.0);
      } else if (approach_bc) {
        if (exit_side > 0) r0 = 1.0 - std::min(std::fabs(neighbour_velocity(exit_side) / v), 1.0);
      } else {
        r0 = out.fx;
        for (std::int32_t i = 0; i < per; ++i) {
          const std::int32_t j = s.node_channel_list[core::index0(exit) * static_cast<std::size_t>(per) +
                                                     static_cast<std::size_t>(i)];
          if (j <= 0 || j == c) continue;
          r0 = 1.0 - std::min(core::at1(s.channel_velocity, j) / std::fabs(v), 1.0);
          break;
        }
      }
      out.coef[3] = static_cast<real>(1.0 - r0 * r0);
      out.fx = 1;
      break;
    }
    default:
      manhole_stop(mx.ints[1], 2);
  }
}

// Steps 8.1 to 8.3: the in-line neighbours' share of the entrance and exit losses, the
// structure's loss record, and the manhole losses of a channel between manholes.
StructureLosses structure_losses(const JoldaState& s, const LegacyVariantData& d, std::int32_t c,
                                 const PassLevels& lv) {
  const std::size_t k = core::index0(c);
  const nr::Channel1d& ch = nr::network_1d().channel(c);
  StructureLosses out;
  const double v = s.channel_velocity[k];
  if (ch.adjust_flag && std::fabs(v) > 0.001) {
    const auto share = [&](std::int32_t j, real& vj_out) {
      const double vj = j > 0 ? core::at1(s.channel_velocity, j) : 0.0;
      if (v * vj <= 0.0) return real(1);
      vj_out = static_cast<real>(vj);
      return static_cast<real>(1.0 - std::min(std::fabs(vj) / std::fabs(v), 1.0));
    };
    out.fe = share(d.inline_us[k], out.v_up);
    out.fx = share(d.inline_ds[k], out.v_dn);
  }
  out.coef = structure_coefficients(d, k);
  out.k = ch.form_loss > real(-99998) ? ch.form_loss : real(0);
  if (d.set.manholes_on && ch.mh_link[2] && std::fabs(v) > 1e-4) manhole_losses(s, d, c, lv, v, out);
  return out;
}

// A kind the original routine has no rule of, by the newer scheme's rules on the same levels,
// losses and limiter state.
real newer_rules_velocity(const JoldaState& s, LegacyVariantData& d, std::int32_t c, const LegacyStructureChannel& in,
                          const StructureLosses& losses) {
  const std::size_t k = core::index0(c);
  const nr::Channel1d& ch = nr::network_1d().channel(c);
  const LegacyVariantSettings& set = d.set;
  const sh::BarrelTable& t = in.section;
  const auto last = core::index0(std::max(t.rows, 1));
  MethodFCall m = d.newer[k];
  m.control = ch.oc_number > 0 ? &nr::operating_controls().at(ch.oc_number) : nullptr;
  m.set = &set.rules;
  m.k2 = static_cast<real>(set.manning_k * set.manning_k);
  m.min_depth = static_cast<real>(set.min_depth);
  m.time_step = in.dt;
  m.time_step_1d = set.structures.full_step;
  m.type_code = ch.kind;
  m.H1 = in.h1;
  m.H2 = in.h2;
  m.zb = t.level[0];
  m.zo = t.rows > 1 ? t.level[1] : t.level[0];
  m.zs = t.level[last];
  m.top_area = t.area.empty() ? real(0) : t.area[last];
  m.L = in.length;
  m.F = in.friction_factor;
  // A structure's width is its section's first storage width.
  if (m.B == 0 && !t.width.empty()) m.B = t.width[0];
  m.n = static_cast<real>(d.n_or_cd[k]);
  m.K = losses.k;
  m.prev_velocity = in.velocity;
  m.A = static_cast<real>(s.channel_area[k]);
  m.A_prev = in.area_prev;
  m.v_up = losses.v_up;
  m.v_dn = losses.v_dn;
  m.fe = losses.fe;
  m.fx = losses.fx;
  m.z1 = ch.us_invert > real(-99998) ? ch.us_invert : m.zb;
  m.node_bed1 = static_cast<real>(core::at1(s.node_bottom, s.channel_us_node[k]));
  m.plan_area1 = in.plan_area_1;
  m.plan_area2 = in.plan_area_2;
  LegacyStructureCarry& carry = d.structure[k];
  m.limit = carry.limit;
  m.direction = carry.limit_sign;
  conchn_2_method_f(m);
  carry.limit = m.limit;
  carry.limit_sign = m.direction;
  carry.area = m.A;
  carry.dh = m.dH;
  carry.regime = m.regime;
  carry.regime.resize(2, ' ');
  for (std::size_t w = 0; w < 3; ++w) carry.losses_used[w] = static_cast<real>(m.losses_used[w]);
  return m.V;
}

// Step 8 of the pass: the structure's data and the terms' new velocity.
real structure_velocity(JoldaState& s, LegacyVariantData& d, std::int32_t c, const PassLevels& lv, double dh,
                        double dt) {
  const std::size_t k = core::index0(c);
  nr::Network1d& net = nr::network_1d();
  const nr::Channel1d& ch = net.channel(c);
  const LegacyVariantSettings& set = d.set;
  const double v = s.channel_velocity[k];
  const std::string type = legacy_type_text(ch.kind);
  const std::int32_t n1 = s.channel_us_node[k], n2 = s.channel_ds_node[k];
  const LegacySection section(ch.section);
  LegacyStructureChannel in;
  in.type = type;
  in.adjust_losses = ch.adjust_flag;
  in.h1 = static_cast<real>(core::at1(lv.current, n1));
  in.h2 = static_cast<real>(core::at1(lv.current, n2));
  in.section = section.barrel(&d.table_row[k]);
  in.friction_factor = static_cast<real>(d.friction_factor[k]);
  in.length = ch.length;
  const std::vector<real>& fw = ch.section.columns[nr::kSectionFlowWidth];
  in.width = fw.empty() ? real(0) : fw.front();
  in.slope = ch.slope;
  in.manning_n = ch.manning_n;
  const StructureLosses losses = structure_losses(s, d, c, lv);
  in.loss_k = losses.k;
  in.coef = losses.coef;
  in.entry_factor = losses.fe;
  in.exit_factor = losses.fx;
  in.barrels = std::max(ch.barrels, 1);
  in.plan_area_1 = static_cast<real>(core::at1(s.node_plan_area, n1));
  in.plan_area_2 = static_cast<real>(core::at1(s.node_plan_area, n2));
  in.area_prev = static_cast<real>(s.channel_area_prev[k]);
  in.velocity = static_cast<real>(v);
  in.dt = static_cast<real>(dt);
  in.one_way = ch.flag_u;
  in.weir_coefficient = weir_coefficient(d, k);
  const std::vector<std::int32_t>& classes = head_solve_data().node_class;
  if (static_cast<std::size_t>(std::max(n1, n2)) <= classes.size()) {
    in.node_kind_1 = core::at1(classes, n1);
    in.node_kind_2 = core::at1(classes, n2);
  }
  in.area_multipliers = nr::area_multipliers(ch);
  const LegacyChannelTables& t = d.tables[k];
  in.flow_table = t.flow;
  in.loss_table = t.loss;
  in.structure_coefficient = t.structure_coefficient;
  sh::MatrixTable matrix;
  if (!d.matrices[k].flow.empty()) {
    matrix = d.matrices[k].table();
    in.matrix = &matrix;
  }
  LegacyStructureCarry& carry = d.structure[k];
  carry.area = static_cast<real>(s.channel_area[k]);
  carry.dh = static_cast<real>(dh);
  const real vn = takes_newer_rules(ch.kind) ? newer_rules_velocity(s, d, c, in, losses)
                                             : legacy_structure_terms(in, carry, set.structures);
  s.channel_area[k] = carry.area;
  return vn;
}

// A sloping channel whose normal flow cannot be driven from downstream runs at its
// normal velocity over the control depth at its upstream end.
void regime_check(JoldaState& s, LegacyVariantData& d, std::int32_t c, double hu, double hd, bool raised,
                  double& vnew) {
  const std::size_t k = core::index0(c);
  const nr::Channel1d& ch = nr::network_1d().channel(c);
  const LegacyVariantSettings& set = d.set;
  std::int32_t& state = d.s_state[k];
  std::string& regime = d.structure[k].regime;
  const double zb = ch.section.level.front(), a = std::fabs(0.5 * ch.slope * ch.length);
  const std::int32_t e = d.ds_end[k];
  if (ch.slope * (2 * e - 3) <= 0.0) {
    state = state < 3 ? 1 : 3;
    regime[1] = 'A';
    return;
  }
  const double y = hu - a;
  if (y - zb < set.min_depth) {
    regime = "SE";
    vnew = 0.0;
    s.channel_area[k] = 0.001;
    return;
  }
  const LegacySection section(ch.section);
  std::int32_t above = 0;
  const sh::SectionProps p = section.props(y, d.table_row[k], above, true);
  const double radius = p.area / p.perimeter;
  const double vn = set.manning_k * std::pow(radius, 2.0 / 3.0) * std::sqrt(std::fabs(ch.slope)) / p.n;
  const double qn = p.area * vn, froude = vn / std::sqrt(set.g * p.area / p.perimeter);
  double rho = 1.0;
  if (set.froude_depth_adjustment) {
    const double m = std::max(hd + a - zb, 1e-4);
    if (m > y - zb) rho = (y - zb) / m;
  }
  const double qd = vnew * d.momentum_area[k];
  const double steep = p.n * p.n * set.g / (std::pow(radius, 0.333333) * set.manning_k * set.manning_k) *
                       rho * set.froude_check * set.froude_check;
  const bool upstream =
      (qd >= qn && (std::fabs(ch.slope) > steep || state >= 3)) || (set.s_channel_approach == 'P' && raised);
  if (!upstream) {
    state = state < 3 ? 1 : 3;
    return;
  }
  state = state < 3 ? 2 : 4;
  regime[1] = raised ? 'D' : froude > 1.0 ? 'S' : froude > 0.5 ? 'T' : 'N';
  vnew = vn;
  s.channel_area[k] = std::max(p.area, 0.001);
}

}  // namespace

void legacy_channel_pass(JoldaState& s, LegacyVariantData& d, const PhaseForm& f) {
  const bool corrector = f.final;
  const double dt = f.dt2, half = f.dt;
  const PassLevels lv{corrector ? s.node_level_predictor : s.node_level,
                      corrector ? s.node_level : s.node_level_predictor};
  std::vector<double>& out = corrector ? s.channel_velocity : s.channel_velocity_predictor;
  nr::Network1d& net = nr::network_1d();
  const LegacyVariantSettings& set = d.set;
  const std::vector<bool>& outside = head_solve_data().channel_outside;

  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const std::size_t k = core::index0(c);
    if (k < outside.size() && outside[k]) continue;
    const nr::Channel1d& ch = net.channel(c);
    std::string& regime = d.structure[k].regime;
    regime = "  ";
    const std::string type = legacy_type_text(ch.kind);
    const double v0 = s.channel_velocity[k];
    const double vt = corrector ? s.channel_velocity_predictor[k] : v0;
    double vnew = 0.0;
    if (type != "  " && type != "N ") {
      vnew = structure_velocity(s, d, c, lv, 0.0, dt);
    } else {
      const std::int32_t n1 = s.channel_us_node[k], n2 = s.channel_ds_node[k], e = d.ds_end[k];
      const std::int32_t node_d = e == 2 ? n2 : n1, node_u = e == 2 ? n1 : n2;
      double hd = core::at1(lv.current, node_d);
      const double hu = core::at1(lv.current, node_u);
      bool raised = false;
      if (hd < d.min_ds_level[k]) {
        hd = d.min_ds_level[k];
        if (d.s_state[k] <= 0) {
          regime[1] = ch.is_gradient ? '#' : '*';
        } else {
          raised = true;
          regime[1] = set.s_channel_approach == 'A' ? '#' : '*';
        }
      }
      const double dh = (hu - hd) * (2 * e - 3);
      const double a = std::fabs(0.5 * ch.slope * ch.length);
      const double zb = ch.section.level.front();
      const double node_bed = core::at1(s.node_bottom, hu >= hd ? n1 : n2);
      const bool dry = std::max(hu, hd) < set.min_depth + node_bed ||
                       ((ch.is_gradient || d.s_state[k] > 0) ? hu <= zb + a : 2.0 * zb >= hu + hd);
      if (dry) {
        regime = " E";
        vnew = 0.0;
      } else {
        if (type == "N ") {
          vnew = structure_velocity(s, d, c, lv, dh, dt);
        } else {
          const double bm = set.momentum_storage_width ? d.storage_width[k] : d.flow_width[k];
          const double level_change = (core::at1(lv.current, n1) - core::at1(lv.reference, n1)) +
                                      (core::at1(lv.current, n2) - core::at1(lv.reference, n2));
          const double term = bm / d.momentum_area[k] * level_change / half * 0.5 * vt;
          const double g_term = dt * (set.g * dh / ch.length + term);
          const double beta =
              ch.is_gradient
                  ? (d.g_term[k] - (dh - ch.slope * ch.length) * d.storage_width[k] / s.channel_area[k]) /
                        ch.length
                  : 0.0;
          vnew = (v0 + g_term) / (1.0 + dt * (std::fabs(v0) * d.friction_factor[k] - v0 * beta));
        }
        if (d.s_state[k] > 0) regime_check(s, d, c, hu, hd, raised, vnew);
      }
    }
    if (ch.flag_u && vnew < 0.0) {
      vnew = 0.0;
      regime = " U";
    }
    out[k] = vnew;
  }
}

}  // namespace kivran::network_hydraulics
