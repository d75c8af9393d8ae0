#include "network_hydraulics/channel_pass_2013.h"
// Module data: none (the passes work on the step's state and channel_pass_data()).

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "core/console.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "network_hydraulics/level_update_2013.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/operating_controls.h"

namespace kivran::network_hydraulics {

namespace {

namespace sh = structure_hydraulics;
namespace nr = network_reader;

enum class PassKind { routines_2013, method_f };

[[noreturn]] void stop(const std::string& text) {
  core::console_line(text + std::string(core::kSupportContact));
  gis::gisExits();
}

// A manhole loss approach this pass has no rule for ends the run.
[[noreturn]] void unbuilt_approach(std::int32_t approach, int end) {
  if (approach == 3) stop("MW manhole losses not yet implemented - please contact ");
  stop("Should not be here - mh_typ[" + std::to_string(end) + "] - please contact ");
}

// The levels a pass reads: the current ones and those of the other time level.
struct Levels {
  std::span<const double> H, H0;
  std::span<const double> Vt;  // the velocity of the other time level
  std::span<double> out;       // where the new velocity goes
};
Levels levels_of(JoldaState& s, const PhaseForm& f) {
  if (f.final) return {s.node_level_predictor, s.node_level, s.channel_velocity_predictor, s.channel_velocity};
  return {s.node_level, s.node_level_predictor, s.channel_velocity, s.channel_velocity_predictor};
}

bool open_kind(PassKind kind, std::int32_t code) {
  if (code >= -4 && code <= -1) return true;
  return kind == PassKind::method_f && code >= 27 && code <= 29;
}

// Steps of an open channel: the raised lower end, the dry test, the momentum equation and
// upstream control. Returns false when the channel is handed to the structure terms.
bool open_channel(PassKind kind, JoldaState& s, ChannelPassData& p, const Levels& lv, const PhaseForm& f,
                  std::size_t c, double& V) {
  const PassSettings& set = p.set;
  const std::int32_t code = p.type_code[c];
  const std::int32_t n1 = s.channel_us_node[c], n2 = s.channel_ds_node[c];
  const std::int32_t e = p.ds_end[c];
  double hd = core::at1(lv.H, e == 1 ? n1 : n2);
  const double hu = core::at1(lv.H, e == 1 ? n2 : n1);
  std::int32_t& st = p.s_state[c];
  bool raised = false;
  if (hd < p.min_ds_level[c]) {
    hd = p.min_ds_level[c];
    char mark = '*';
    if (st == 0) mark = p.is_g[c] ? '#' : '*';
    else mark = set.s_approach == SChannelApproach::a ? '#' : '*';
    p.regime[c][1] = mark;
    raised = st >= 1;
  }
  const double sigma = 2.0 * e - 3.0;
  const double dH = (hu - hd) * sigma;
  const double S0 = p.slope[c], L = p.length[c];
  const double half_fall = std::fabs(0.5 * S0 * L);
  const SectionTable& t = p.section[c];
  const double zb = t.level.front();
  const bool sloping = p.is_g[c] || st >= 1;
  const bool dry = (hu < hd ? hd < set.hmin + core::at1(s.node_bottom, n2)
                            : hu < set.hmin + core::at1(s.node_bottom, n1)) ||
                   (sloping ? hu <= zb + half_fall : hu + hd <= 2.0 * zb);
  if (dry) {
    p.regime[c] = {' ', 'E'};
    V = 0.0;
    return true;
  }
  if (code == -4 || code >= 27) return false;

  const double V0 = s.channel_velocity[c];
  const double dHt =
      (core::at1(lv.H, n1) - core::at1(lv.H0, n1)) + (core::at1(lv.H, n2) - core::at1(lv.H0, n2));
  const double tau = f.dt, dt = f.dt2;
  double D = 0.0;
  if (kind == PassKind::method_f) {
    const double W = set.momentum_pre_2003 ? p.storage_width[c] : p.flow_width[c];
    D = W / p.momentum_area[c] * dHt / tau * 0.5 * lv.Vt[c];
  } else {
    const double W = set.momentum_pre_2003 ? p.flow_width[c] : p.storage_width[c];
    D = W / s.channel_area[c] * dHt / tau * 0.5 * V0;
  }
  const double P = (set.g * dH / L + D) * dt;
  const double beta = p.is_g[c] ? (p.g_term[c] - (dH - S0 * L) * p.storage_width[c] / s.channel_area[c]) / L : 0.0;
  V = (P + V0) / (dt * (std::fabs(V0) * p.friction_factor[c] - V0 * beta) + 1.0);

  if (st < 1) return true;
  if (sigma * S0 <= 0.0) {
    st = st < 3 ? 1 : 3;
    if (sigma * S0 < 0.0) p.regime[c][1] = 'A';
    return true;
  }
  const double hc = hu - half_fall;
  if (hc - zb < set.hmin) {
    p.regime[c] = {'S', 'E'};
    V = 0.0;
    s.channel_area[c] = 0.001;
    return true;
  }
  SectionTable& tt = p.section[c];
  std::int32_t above = 0;
  const sh::SectionProps q = tt.at(hc, above, true);
  const double Ac = q.area, Pc = q.perimeter, n = q.n;
  const double R = Ac / Pc;
  const double Vn = set.k * std::pow(R, 2.0 / 3.0) * std::sqrt(std::fabs(S0)) / n;
  const double Fr = Vn / std::sqrt(set.g * R);
  const double Qd = V * (kind == PassKind::method_f ? p.momentum_area[c] : s.channel_area[c]), Qn = Ac * Vn;
  double r = 1.0;
  if (set.froude_depth_adjustment) {
    const double dd = std::max(hd + half_fall - zb, 1e-4), dc = hc - zb;
    if (dd > dc) r = dc / dd;
  }
  const double critical = set.g * n * n / (set.k2 * std::pow(R, 0.333333)) * r * set.froude_check * set.froude_check;
  const bool applies = (Qd >= Qn && (std::fabs(S0) > critical || st >= 3)) ||
                       (set.s_approach == SChannelApproach::pre_2004 && raised);
  if (applies) {
    st = st >= 3 ? 4 : 2;
    s.channel_area[c] = std::max(Ac, 0.001);
    V = Vn;
    p.regime[c][1] = raised ? 'D' : Fr > 1.0 ? 'S' : Fr > 0.5 ? 'T' : 'N';
  } else {
    st = st >= 3 ? 3 : 1;
  }
  return true;
}

using Losses = StructureLosses;

double channel_of_list(const JoldaState& s, std::int32_t node, std::int32_t k) {
  return s.node_channel_list[core::index0(node) * static_cast<std::size_t>(s.max_channels_per_node) +
                             static_cast<std::size_t>(k)];
}

// The in-line neighbours' velocities and the manhole losses at the two ends.
Losses losses_of(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const Levels& lv, std::size_t c) {
  const PassSettings& set = p.set;
  const double g = set.g;
  const std::span<const double> V0 = s.channel_velocity;
  const double v0 = V0[c];
  Losses out;
  if (p.adjust_losses[c] && std::fabs(v0) > 0.001) {
    const double vu = p.inline_us[c] > 0 ? core::at1(V0, p.inline_us[c]) : 0.0;
    const double vw = p.inline_ds[c] > 0 ? core::at1(V0, p.inline_ds[c]) : 0.0;
    if (v0 * vu > 0.0) {
      out.v_up = vu;
      out.fe = 1.0 - std::min(std::fabs(vu) / std::fabs(v0), 1.0);
    }
    if (v0 * vw > 0.0) {
      out.v_dn = vw;
      out.fx = 1.0 - std::min(std::fabs(vw) / std::fabs(v0), 1.0);
    }
  }
  const double kf = p.form_loss[c];
  out.K = kf;
  const std::array<bool, 3>& flags = p.manhole_flags[c];
  // A culvert in a manhole or at a pit takes the structure-loss row; any other keeps the
  // coefficients of its own culvert row (zeros would drop its entrance loss).
  out.coef = flags[2] || p.at_pit[c] ? p.loss_coefficients[c] : p.culvert[c].coef;
  if (!set.manholes_on || !flags[2] || std::fabs(v0) <= 1e-4) return out;
  const bool forward = v0 > 1e-4;
  const std::int32_t n1 = s.channel_us_node[c], n2 = s.channel_ds_node[c];
  const std::int32_t ne = forward ? n1 : n2, nx = forward ? n2 : n1;
  const double zi = forward ? p.invert1[c] : p.invert2[c];
  const std::int32_t in_entrance = forward ? p.inline_us[c] : p.inline_ds[c];
  const std::int32_t in_exit = forward ? p.inline_ds[c] : p.inline_us[c];
  const bool method_a = set.manhole_approach == ManholeApproach::a;
  const bool method_c = set.manhole_approach == ManholeApproach::c;
  const std::int32_t ch = static_cast<std::int32_t>(c + 1);
  const auto bed = [&](std::int32_t n) { return core::at1(s.node_bottom, n); };
  // The through discharge the head solve keeps for each manhole node.
  const auto through = [&](std::int32_t n) {
    return core::index0(n) < h.manhole_through.size() ? core::at1(h.manhole_through, n) : 0.0;
  };
  const double qm = through(ne);

  // The set-up leaves a negative approach at a node that is no manhole (-2) or whose manhole
  // was never decided (-1): no manhole losses there.
  const Manhole& me = core::at1(p.node_manhole, ne);
  if (me.approach > 0 && flags[0]) {
    if (me.approach == 1) {
      const double total = method_a ? kf + me.km : 2.0 * g * kf + me.km;
      const double kme = std::min(total, 0.5);
      out.coef[2] = static_cast<real>(kme);
      out.K = total > kme ? total - kme : 0.0;
      if (!method_a) out.K *= 0.5 / g;
    } else if (me.approach == 2) {
      double sum_q = 0.0, sum_b = 0.0, sum_d = 0.0;
      std::int32_t last = 0;
      const SectionTable& tc = p.section[c];
      const std::int32_t nc = tc.rows();
      const double Dc = core::at1(tc.level, nc) - tc.level.front();
      for (std::int32_t k = 0; k < s.max_channels_per_node; ++k) {
        const std::int32_t j = static_cast<std::int32_t>(channel_of_list(s, ne, k));
        if (j <= 0 || j == ch) continue;
        const std::array<bool, 3>& fj = core::at1(p.manhole_flags, j);
        if (!fj[0] && !fj[1]) continue;
        last = j;
        const double vj = core::at1(V0, j);
        const bool via_2 = core::at1(s.channel_ds_node, j) == ne && vj > 1e-4;
        const bool via_1 = core::at1(s.channel_us_node, j) == ne && vj < -1e-4;
        if (!via_2 && !via_1) continue;
        const double qj =
            std::fabs(vj) * (method_c ? core::at1(s.channel_area_prev, j) : core::at1(s.channel_area, j));
        const std::size_t list = via_2 ? 0 : 1;
        const double theta =
            p.manhole_angles[(c * 2 + list) * static_cast<std::size_t>(p.max_channels_per_node) + static_cast<std::size_t>(k)];
        const double zj = via_2 ? core::at1(p.invert2, j) : core::at1(p.invert1, j);
        const SectionTable& tj = core::at1(p.section, j);
        const double Dj = core::at1(tj.level, std::min(nc, tj.rows())) - tj.level.front();
        const double share = qm > 0.0 ? std::min(qj / qm, 1.0) : 1.0;
        const double drop = std::max((zi - zj) * share * (zi + Dc - zj - Dj) / Dc / Dj, 0.0);
        sum_q += qj;
        sum_b += std::min((theta / 90.0) * (theta / 90.0), 4.0) * share;
        sum_d += std::min(drop, 2.0);
      }
      sum_b += sum_d;
      double kme = 0.0;
      if (!method_a) {
        out.K = kf + (std::min(sum_b, me.kmax) + me.km) * 0.5 / g;
        if (sum_q > 1e-5 && method_c) {
          if (me.shape == -3) {
            kme = (in_entrance > 0 ? 1.0 - std::min(std::fabs(core::at1(V0, in_entrance) / v0), 1.0) : 1.0) *
                  me.ke;
          } else {
            const double dm = std::max(std::min(me.level_limit, core::at1(lv.H, ne)) - bed(ne), 0.001);
            kme = (1.0 - std::min(sum_q / (std::fabs(v0) * me.width * dm), 1.0)) * me.ke;
          }
        }
      } else {
        out.K = kf + me.km + std::min(sum_b, me.kmax);
        if (sum_q > 1e-5) {
          if (me.shape == -3) {
            kme = last > 0 ? (1.0 - std::min(core::at1(V0, last) / v0, 1.0)) * me.ke : me.ke;
          } else {
            const double dm = std::max(core::at1(lv.H, ne) - bed(ne), 0.001);
            kme = (1.0 - std::min(sum_q / (std::fabs(v0) * me.width * dm), 1.0)) * me.ke;
          }
        }
      }
      out.coef[2] = static_cast<real>(kme);
    } else {
      unbuilt_approach(me.approach, 1);
    }
    out.fe = 1.0;
    out.entrance = true;
  }

  const Manhole& mx = core::at1(p.node_manhole, nx);
  if (mx.approach > 0 && flags[1]) {
    if (mx.approach == 1) {
      out.coef[3] = 1;
    } else if (mx.approach == 2) {
      double a = 1.0;
      const double qx = through(nx);
      if (mx.shape == -3) {
        if (!method_a) {
          a = in_exit > 0 ? 1.0 - std::min(std::fabs(core::at1(V0, in_exit) / v0), 1.0) : 1.0;
        } else {
          a = out.fx;
          for (std::int32_t k = 0; k < s.max_channels_per_node; ++k) {
            const std::int32_t j = static_cast<std::int32_t>(channel_of_list(s, nx, k));
            if (j <= 0 || j == ch) continue;
            a = 1.0 - std::min(core::at1(V0, j) / std::fabs(v0), 1.0);
            break;
          }
        }
      } else {
        const double depth = method_a ? core::at1(lv.H, nx) - bed(nx)
                                      : std::min(mx.level_limit, core::at1(lv.H, nx)) - bed(nx);
        const double dm = std::max(depth, 0.001);
        a = 1.0 - std::min(qx / (mx.width * dm) / std::fabs(v0), 1.0);
      }
      out.coef[3] = static_cast<real>(1.0 - a * a);
    } else {
      unbuilt_approach(mx.approach, 2);
    }
    out.fx = 1.0;
    out.exit = true;
  }
  return out;
}

// An operating control by the roles the nodal structure terms read.
void conchn2_control_of(nr::OperatingControl& oc, bool radial, network_setup::Conchn2Control& c) {
  const nr::OcSettings& st = oc.current_settings;
  c.kind = st.mode(1);
  c.sub_kind = st.mode(2);
  c.value = static_cast<real>(oc.actual_value_1());
  c.state = oc.status;
  switch (oc.oc_type) {
    case nr::kOcWeir:
      c.crest_offset = static_cast<real>(oc.actual_value_1());
      c.width = static_cast<real>(oc.actual_value_2());
      break;
    case nr::kOcSluice:
      c.coefficient = static_cast<real>(st.parameter(radial ? 7 : 6));
      c.coefficient2 = static_cast<real>(st.parameter(radial ? 8 : 7));
      c.angle = static_cast<real>(oc.actual_value_2());
      break;
    case nr::kOcSpillway:
      // A gate seat left unset is the crest itself, not 99999 m below it (which would keep
      // the gate clear of the water whatever its opening).
      c.crest_offset = st.parameter(5) > -99998.0 ? static_cast<real>(st.parameter(5)) : real(0);
      c.coefficient = static_cast<real>(st.parameter(7));
      c.coefficient2 = static_cast<real>(st.parameter(8));
      break;
    case nr::kOcCulvert:
      c.opening_width = static_cast<real>(st.parameter(2));
      c.coefficient = static_cast<real>(st.parameter(7));
      break;
    case nr::kOcPump:
      c.area = static_cast<real>(st.parameter(2) * (c.sub_kind == 1 ? st.parameter(5) : 1.0));
      c.area_factor = static_cast<real>(st.parameter(5));
      break;
    case nr::kOcPipeFailure: {
      // The hole as the failure has opened it so far: its present height (a circular hole's
      // diameter) and width, standing on the pipe's invert. The orifice is the one failure
      // method, so a definition that names none takes it.
      if (c.kind == nr::kOcUnsetInt) c.kind = 1;
      c.coefficient = static_cast<real>(st.parameter(7));
      c.circular = oc.orifice_shape == 1;
      const real open = std::max(static_cast<real>(oc.actual_value_1()), real(0));
      c.height = c.diameter = open;
      c.width = std::max(static_cast<real>(oc.actual_value_2()), real(0));
      c.level_bottom = 0;
      c.level_top = open;
      break;
    }
    case nr::kOcDamFailure: {
      // The breach as it has opened so far: its present depth below the crest and its present
      // top width, with the definition's side slope (a tangent; none or a flat one: vertical
      // sides) and its failed part's weir. The intact part stands at the channel's own crest.
      c.failure_depth = std::max(static_cast<real>(oc.actual_value_1()), real(0));
      c.breach_width = std::max(static_cast<real>(oc.actual_value_2()), real(0));
      const double slope = st.parameter(4);
      c.side_slope = slope > 0.0 ? static_cast<real>(std::min(slope, static_cast<double>(std::numeric_limits<real>::max())))
                                 : std::numeric_limits<real>::max();
      c.crest_offset = 0;
      c.weir_code = st.mode(1) != nr::kOcUnsetInt ? st.mode(1) : 20;
      c.remaining_weir_code = st.mode(2);
      const auto given = [&st](int k, double fallback) {
        return static_cast<real>(st.parameter(k) > -99998.0 ? st.parameter(k) : fallback);
      };
      c.weir_coefficient = given(11, 0.0) * given(12, 1.0);
      c.weir_exponent = given(13, 1.5);
      c.weir_sa = given(14, 0.0);
      c.weir_sb = given(15, 0.0);
      // The intact part on the definition's own coefficients where it gives them (its weir
      // type fills them with that type's defaults).
      const auto intact = [&given](int k) { return given(k, -1.0); };
      c.intact_coefficient = intact(16) >= 0 ? intact(16) * given(17, 1.0) : real(-1);
      c.intact_exponent = intact(18);
      c.intact_sa = intact(19);
      c.intact_sb = intact(20);
      break;
    }
    default:
      break;
  }
}

// What the end nodes of channel c do while its structure's flow changes over the pass: each
// free node's plan area (0 where the last head solve held its level) and the rest of its net
// inflow as that head solve took it, and the pass's half step.
sh::StorageFeedback storage_feedback(const JoldaState& s, const HeadSolveData& h, const PhaseForm& f, std::size_t c) {
  const auto free_area = [&](std::int32_t n) {
    const std::size_t i = core::index0(n);
    if (n < 1 || i >= h.level_held.size() || h.level_held[i] || i >= s.node_plan_area.size()) return real(0);
    return static_cast<real>(std::max(s.node_plan_area[i], 0.0));
  };
  const auto net = [&](std::int32_t n) { return core::index0(n) < h.net_inflow.size() ? core::at1(h.net_inflow, n) : 0.0; };
  const double own = c < h.booked_flow.size() ? h.booked_flow[c] : 0.0;
  const std::int32_t n1 = s.channel_us_node[c], n2 = s.channel_ds_node[c];
  sh::StorageFeedback b;
  b.tau = static_cast<real>(f.dt);
  b.area1 = free_area(n1);
  b.area2 = free_area(n2);
  b.inflow1 = static_cast<real>(net(n1) + own);
  b.inflow2 = static_cast<real>(net(n2) - own);
  return b;
}

// The structure terms of one channel under either pass.
double structure_velocity(PassKind kind, JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const Losses& ls,
                          const Levels& lv, const PhaseForm& f, std::size_t c) {
  const PassSettings& set = p.set;
  const std::int32_t n1 = s.channel_us_node[c], n2 = s.channel_ds_node[c];
  const double loss_k = ls.entrance && set.manhole_approach == ManholeApproach::a
                            ? method_a_entrance_loss(ls.K, p.form_loss[c], set.g)
                            : ls.K;
  const SectionTable& t = p.section[c];
  const real zb = t.level.front(), zo = t.rows() > 1 ? t.level[1] : t.level.front();
  nr::OperatingControl* oc = p.control_index[c] > 0 ? &nr::operating_controls().at(p.control_index[c]) : nullptr;
  if (kind == PassKind::method_f) {
    MethodFCall m = p.structure_f[c];
    m.set = &set.rules;
    m.k2 = static_cast<real>(set.k2);
    m.min_depth = static_cast<real>(set.hmin);
    m.time_step = static_cast<real>(f.dt2);
    m.time_step_1d = static_cast<real>(s.clock.dt);
    m.type_code = p.type_code[c];
    m.H1 = static_cast<real>(core::at1(lv.H, n1));
    m.H2 = static_cast<real>(core::at1(lv.H, n2));
    m.zb = zb;
    m.zo = zo;
    m.zs = t.level.back();
    m.top_area = t.v[2].back();
    m.L = static_cast<real>(p.length[c]);
    m.F = static_cast<real>(p.friction_factor[c]);
    if (m.B == 0) m.B = static_cast<real>(p.storage_width[c]);
    m.n = static_cast<real>(p.n_or_cd[c]);
    m.K = static_cast<real>(loss_k);
    m.prev_velocity = static_cast<real>(s.channel_velocity[c]);
    m.A = static_cast<real>(s.channel_area[c]);
    m.A_prev = static_cast<real>(s.channel_area_prev[c]);
    m.v_up = static_cast<real>(ls.v_up);
    m.v_dn = static_cast<real>(ls.v_dn);
    m.fe = static_cast<real>(ls.fe);
    m.fx = static_cast<real>(ls.fx);
    m.z1 = static_cast<real>(p.invert1[c]);
    m.node_bed1 = static_cast<real>(core::at1(s.node_bottom, n1));
    m.plan_area1 = static_cast<real>(core::at1(s.node_plan_area, n1));
    m.plan_area2 = static_cast<real>(core::at1(s.node_plan_area, n2));
    m.control = oc;
    m.culvert = p.culvert[c];
    m.culvert.coef = ls.coef;
    m.culvert.prev_velocity = m.prev_velocity;
    m.culvert.g = static_cast<real>(set.g);
    m.culvert_carry = &p.culvert_carry[c];
    m.limit = p.limit[c];
    m.direction = p.limit_sign[c];
    m.feedback = storage_feedback(s, h, f, c);
    conchn_2_method_f(m);
    p.limit[c] = m.limit;
    p.limit_sign[c] = m.direction;
    s.channel_area[c] = m.A;
    p.regime[c] = {m.regime.size() > 0 ? m.regime[0] : ' ', m.regime.size() > 1 ? m.regime[1] : ' '};
    for (std::size_t w = 0; w < 3; ++w) p.losses[c][w] = static_cast<real>(m.losses_used[w]);
    return m.V;
  }
  network_setup::Conchn2Call k = p.structure_2013[c];
  network_setup::Conchn2Control control;
  k.set = &set.rules;
  k.culvert_method_a = set.culvert_method_a;
  k.culvert_method_e = set.culvert_method_e;
  k.k2 = static_cast<real>(set.k2);
  k.H1 = static_cast<real>(core::at1(lv.H, n1));
  k.H2 = static_cast<real>(core::at1(lv.H, n2));
  k.zc = zb;
  k.zt = zo;
  // A BB bridge's deck: the top of its section, the area there and at the current levels.
  k.deck.soffit = t.level.back();
  k.deck.pressure_area = t.v[2].back();
  k.deck.free_area = static_cast<real>(s.channel_area[c]);
  if (k.b == 0) k.b = static_cast<real>(p.storage_width[c]);
  k.L = static_cast<real>(p.length[c]);
  k.n = static_cast<real>(p.n_or_cd[c]);
  k.u1 = static_cast<real>(ls.v_up);
  k.u2 = static_cast<real>(ls.v_dn);
  k.type_code = p.type_code[c];
  if (oc != nullptr) {
    conchn2_control_of(*oc, k.type_code == 8, control);
    if (oc->oc_type == nr::kOcDamFailure) {
      // The intact part contracts against the channel's own width, over the channel's weir
      // unless the definition names another.
      control.reference_width = k.b > 0 ? k.b : real(1);
      if (control.remaining_weir_code == nr::kOcUnsetInt)
        control.remaining_weir_code = static_cast<std::int32_t>(k.weir.word(9));
    }
    control.table = k.matrix;  // a controlled Q channel's table over opening and level
    k.control = &control;
    // A pump its control runs on a curve pumps on the database curve the control names.
    const std::span<const structure_hydraulics::CurveRef> curves = p.structure_f[c].pump_curves;
    const std::int32_t curve = oc->current_settings.mode(3);
    if (oc->oc_type == nr::kOcPump && control.sub_kind == 2 && curve >= 1 &&
        static_cast<std::size_t>(curve) <= curves.size())
      k.pump_curve = curves[static_cast<std::size_t>(curve - 1)];
  }
  k.loss_k = static_cast<real>(loss_k);
  k.end1 = static_cast<real>(ls.fe);
  k.end2 = static_cast<real>(ls.fx);
  k.resistance = static_cast<real>(p.friction_factor[c]);
  k.node_bed1 = static_cast<real>(core::at1(s.node_bottom, n1));
  k.node_bed2 = static_cast<real>(core::at1(s.node_bottom, n2));
  // A pump (or a pump-like Q channel) draws from its inlet node once that holds water and
  // once the water covers its intake, its invert at end 1 plus its outlet's height.
  k.inlet_bed = k.node_bed1;
  k.inlet_offset = static_cast<real>(p.invert1[c]);
  k.prev_velocity = static_cast<real>(s.channel_velocity[c]);
  k.prev_area = static_cast<real>(s.channel_area[c]);
  k.time_step = static_cast<real>(f.dt2);
  k.time_step_1d = static_cast<real>(s.clock.dt);
  k.plan_area_high = static_cast<real>(core::at1(s.node_plan_area, k.H1 >= k.H2 ? n1 : n2));
  k.culvert = &p.culvert[c];
  k.culvert_carry = &p.culvert_carry[c];
  k.culvert_coef = ls.coef;
  k.limit = p.limit[c];
  k.direction = p.limit_sign[c];
  k.feedback = storage_feedback(s, h, f, c);
  const network_setup::Conchn2Result r = network_setup::conchn_2(k);
  if (oc != nullptr) {
    oc->status = control.state;
    // A breach's share of the flow, for its control's outputs.
    if (oc->oc_type == nr::kOcDamFailure) oc->actual_value_3() = control.failed_share;
  }
  p.limit[c] = k.limit;
  p.limit_sign[c] = k.direction;
  s.channel_area[c] = r.area;
  p.regime[c] = {r.regime.size() > 0 ? r.regime[0] : ' ', r.regime.size() > 1 ? r.regime[1] : ' '};
  p.losses[c] = r.losses;
  return r.velocity;
}

// The length of each domain's 2D exchange, taken at the first pass of a step that receives
// its new levels (the step's start time advances from one exchange to the next); `opened`
// marks the domains whose exchange opened at this step, until its full pass.
void note_exchanges(const JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f) {
  const std::size_t domains = h.domain_refresh.size();
  if (p.exchange_start.size() != domains) {
    p.exchange_start.assign(domains, std::numeric_limits<double>::quiet_NaN());
    p.exchange_length.assign(domains, 0.0);
    p.exchange_opened.assign(domains, false);
  }
  if (f.final) return;
  std::fill(p.exchange_opened.begin(), p.exchange_opened.end(), false);
  const double now = s.clock.time;
  for (std::size_t d = 0; d < domains; ++d) {
    if (!h.domain_refresh[d]) continue;
    const double start = p.exchange_start[d];
    if (std::isfinite(start) && now <= start + 1.0e-9) continue;
    if (std::isfinite(start)) p.exchange_length[d] = now - start;
    p.exchange_start[d] = now;
    p.exchange_opened[d] = true;
  }
}

// A depth-discharge pit on SX cells takes its water from cells whose level moves only once an
// exchange, so its table's flow at their level overshoots once k = T s / A passes about 2 (T
// the exchange, s the curve's slope dQ/dh, A the cells' plan area) and the pit's flow cycles.
// Its draw is therefore fixed for each exchange as it opens (at the full pass of its first
// step, once the head solve has taken the cells' new level h), and
// relaxed: Q = Q0 + (Q(h) - Q0) / (1 + k) (the linearised backward draw), Q0 the last
// exchange's draw, or where k passes 1 the flow Qin that reached the cells over the last
// exchange (its draw and the cells' rise over it). It keeps the table's steady flow, is the
// table's draw when k is small and is damped for every k. It never takes more than Qin and
// the water standing over the inlet in the cells over the exchange (the table's flow in place
// of Qin emptied small cells below their ground near dry, and the draw cycled), and nothing
// from dry cells.
// The cells move first over an exchange, on the draw they were sent at the end of the last,
// so the draw fixed as an exchange opens is sent to them for the next one; the pipe takes over
// each exchange what the cells were sent for it, and both sides book the same water.
double relaxed_pit_draw(const JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const Levels& lv,
                        const PhaseForm& f, std::size_t c, double V) {
  const std::int32_t n1 = s.channel_us_node[c], n2 = s.channel_ds_node[c];
  const std::int32_t d = core::at1(s.node_sx_domain, n1);
  const std::size_t k = core::index0(d);
  const double A = s.channel_area[c];
  if (A <= 0.0 || k >= p.exchange_opened.size()) return V;
  double& draw = p.pit_draw[c];
  // The flow of this exchange: before the first draw, what the cells were sent at the start.
  double& flow = p.pit_flow[c];
  if (!std::isfinite(flow))
    flow = s.channel_velocity[c] * s.channel_area_prev[c];
  else if (!f.final && p.exchange_opened[k] && std::isfinite(draw))
    flow = draw;
  if ((f.final && p.exchange_opened[k]) || !std::isfinite(draw)) {
    const MethodFCall& m = p.structure_f[c];
    const double zb = p.section[c].level.front();
    const double cell = core::at1(h.sx_level, n1);
    const double level = cell > -99998.0 ? cell : core::at1(lv.H, n1);
    const double head = level - std::max(core::at1(lv.H, n2), zb);
    const sh::DepthDischarge dd = depth_discharge_of(m);
    const double factor = static_cast<double>(m.u1 * m.u2 * m.open_fraction);
    const real g = static_cast<real>(p.set.g);
    const double q = head > 0.0 ? factor * static_cast<double>(sh::depth_discharge_at(dd, static_cast<real>(head), g)) : 0.0;
    double& before = p.pit_level[c];
    const double cells = core::at1(s.node_sx_area, n1);
    const double T = std::max(p.exchange_length[k], s.clock.dt);
    if (!std::isfinite(draw)) {
      draw = std::min(q, cells * std::max(level - zb, 0.0) / T);
    } else {
      const double slope = factor * static_cast<double>(sh::depth_discharge_slope(dd, static_cast<real>(head), g));
      const double K = T * std::fabs(slope) / cells;
      // What reached the cells over the last exchange: the pit's draw and their rise.
      const double inflow = std::max(draw + cells * (level - (std::isfinite(before) ? before : level)) / T, 0.0);
      // Where the cells are small for the curve (k over 1) the draw relaxes towards that
      // inflow, elsewhere towards the last draw.
      const double from = K > 1.0 ? inflow : draw;
      draw = from + (q - from) / (1.0 + K);
      draw = std::clamp(draw, 0.0, inflow + cells * std::max(level - zb, 0.0) / T);
    }
    before = level;
  }
  return flow / A;
}

// What a drawing pit's cells are sent in place of its velocity times its area (its next
// exchange's draw), and its flow over the step for the head solve: one flow at both of the
// step's time levels, whatever the two passes' areas. NaN for every other channel.
void hold_pit_flow(JoldaState& s, const ChannelPassData& p, std::size_t c, bool drawing, double V) {
  if (c >= s.channel_held_flow.size() || c >= s.channel_sx_flow.size()) return;
  constexpr double none = std::numeric_limits<double>::quiet_NaN();
  drawing = drawing && std::isfinite(p.pit_flow[c]) && std::isfinite(p.pit_draw[c]);
  s.channel_held_flow[c] = drawing ? V * s.channel_area[c] : none;
  s.channel_sx_flow[c] = drawing ? p.pit_draw[c] : none;
}

void channel_pass(PassKind kind, JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f) {
  const Levels lv = levels_of(s, f);
  note_exchanges(s, p, h, f);
  for (const std::int32_t ch : p.channel_order) {
    const std::size_t c = core::index0(ch);
    p.regime[c] = {' ', ' '};
    double V = 0.0;
    if (!open_kind(kind, p.type_code[c]) || !open_channel(kind, s, p, lv, f, c, V)) {
      if (open_kind(kind, p.type_code[c])) {
        // N channels and N culverts: their rule reads only the levels, length and friction.
        Losses none;
        none.K = p.form_loss[c];
        V = structure_velocity(kind, s, p, h, none, lv, f, c);
      } else {
        V = structure_velocity(kind, s, p, h, losses_of(s, p, h, lv, c), lv, f, c);
      }
    }
    const std::int32_t code = p.type_code[c];
    const bool drawing = p.at_pit[c] && p.structure_f[c].depth_discharge.outlet_pipe && (code == 23 || code == 24) &&
                         p.control_index[c] == 0 && core::at1(s.node_sx_domain, s.channel_us_node[c]) > 0 &&
                         core::at1(s.node_sx_area, s.channel_us_node[c]) > 0.0 && s.channel_area[c] > 0.0;
    if (drawing) V = relaxed_pit_draw(s, p, h, lv, f, c, V);
    if (p.one_way[c] && V < 0.0) {
      V = 0.0;
      p.regime[c] = {' ', 'U'};
    }
    hold_pit_flow(s, p, c, drawing, V);
    lv.out[c] = V;
    p.flow[c] = s.channel_area[c] * V;
  }
  if (f.final) std::fill(p.exchange_opened.begin(), p.exchange_opened.end(), false);
}

}  // namespace

StructureLosses structure_losses(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f,
                                 std::int32_t channel) {
  return losses_of(s, p, h, levels_of(s, f), core::index0(channel));
}

void channel_velocity_pass(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f) {
  channel_pass(PassKind::method_f, s, p, h, f);
}

void manhole_losses(JoldaState& s, ChannelPassData& p, const HeadSolveData& h, const PhaseForm& f) {
  channel_pass(PassKind::routines_2013, s, p, h, f);
}

namespace {

// The passes' data are loaded from the set-up's network the first time the step reaches them
// (its run-start level update), once the step's state has been sized for that network.
ChannelPassData& loaded(const JoldaState& s) {
  ChannelPassData& p = channel_pass_data();
  if (p.type_code.size() != static_cast<std::size_t>(s.channel_count()) ||
      p.node_id.size() != static_cast<std::size_t>(s.node_count())) {
    load_channel_pass_data(network_reader::network_1d(), s, p);
    const std::vector<bool>& outside = head_solve_data().channel_outside;
    std::erase_if(p.channel_order, [&outside](std::int32_t c) {
      return c >= 1 && static_cast<std::size_t>(c) <= outside.size() && outside[core::index0(c)];
    });
  }
  return p;
}

}  // namespace

void manhole_loss_phase(JoldaState& s, const PhaseForm& f) { manhole_losses(s, loaded(s), head_solve_data(), f); }

void channel_velocity_phase(JoldaState& s, const PhaseForm& f) {
  channel_velocity_pass(s, loaded(s), head_solve_data(), f);
}

void level_update_2013_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status) {
  conset(s, loaded(s), head_solve_data(), f, status);
}

void level_update_oc_phase(JoldaState& s, const PhaseForm& f, std::int32_t& status) {
  conset_oc(s, loaded(s), head_solve_data(), f, status);
}

}  // namespace kivran::network_hydraulics
