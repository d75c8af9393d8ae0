#include "network_setup/structure_flow_2013.h"

#include <algorithm>
#include <cmath>

#include "gis/geom_mod.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"
#include "output_formats/weir_defaults.h"
#include "structure_hydraulics/jolda_abort.h"

namespace kivran::network_setup {

namespace sh = structure_hydraulics;

namespace {

Culvert2013Fn g_culvert = &culvert_flow_2013;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_culvert = &culvert_flow_2013; });

[[noreturn]] void not_here(const char* place) { sh::structure_not_here(place); }

bool is_weir(std::int32_t code) { return code >= 12 && code <= 20; }

// The frame the shared rules read, from this call.
sh::RuleFrame frame_of(const Conchn2Call& c, bool forward) {
  sh::RuleFrame f;
  f.set = c.set;
  f.area_factor = c.area_factor;
  f.prev_velocity = c.prev_velocity;
  f.time_step = c.time_step;
  f.plan_area_high = c.plan_area_high;
  f.loss_k = c.loss_k;
  f.end_up = forward ? c.end1 : c.end2;
  f.end_dn = forward ? c.end2 : c.end1;
  return f;
}

// The width of a weir narrowed by its end contractions (words 10 to 12 of its row) at the
// upstream energy head, never below 60 % of the open width.
real contracted_width(const sh::WeirRow& row, real w, real scale, real E1) {
  return std::max(w - 2 * (row.word(11) * row.word(12) * scale + row.word(10)) * E1, real(0.6) * w);
}

// An operated spillway: weir flow over the crest blended with orifice flow under the gate
// as the water reaches it. Its submergence factor is its own, from the exponents of the
// ogee kind, not a value left by the structure before it.
real operated_spillway(sh::StructureWork& w, const sh::RuleFrame& f, const Conchn2Call& c, real& A) {
  const Conchn2Control& oc = *c.control;
  if (oc.kind != 1) not_here("conchn_2_SP");
  const real g = f.s().g;
  sh::set_heads(w, c.zc, g);
  sh::load_weir(w, c.weir, 0);
  auto& defaults = output_formats::weir_defaults();
  w.Sa = real(defaults.at(4, sh::kWeirWO));
  w.Sb = real(defaults.at(5, sh::kWeirWO));
  const real sub = sh::submergence_factor(w);
  const real go = oc.value;
  A = go * c.b;
  if (A < real(0.0001)) return 0;
  const real E = std::max(w.E1, real(0));
  const real hc = oc.crest_offset;
  const real two_thirds_root_2g = real(2) / 3 * std::sqrt(2 * g);
  const real Qw = oc.coefficient * two_thirds_root_2g * c.b * std::pow(E, w.Ex);
  const real d = E - std::max(go - hc, real(0));
  real Q = Qw;
  if (d > 0) {
    const real t = std::clamp(E > 0 ? d / (E / 3) : real(1), real(0), real(1));
    const real Qo = oc.coefficient2 * two_thirds_root_2g * c.b *
                    (std::pow(E + hc, w.Ex) - std::pow(std::max(E + hc - go, real(0)), w.Ex));
    Q = std::min(Qo, Qw) * t + (1 - t) * Qw;
  }
  w.reported = {oc.coefficient, sub};
  const real V = sub * Q / A;
  A *= f.area_factor;
  return V;
}

// A breach: weir flow through the failed part beside weir flow over what stands.
bool breach_flow(sh::StructureWork& w, const sh::RuleFrame& f, Conchn2Call& c, real& A, real& V) {
  if (c.control == nullptr) not_here("conchn_2_no_DF");
  Conchn2Control& oc = *c.control;
  const real g = f.s().g;
  const real zf = c.zc - oc.failure_depth + oc.crest_offset;
  if (std::max(c.H1, c.H2) < zf + real(0.0001)) {
    V = 0;
    A = real(0.0001);
    w.flag('E');
    return false;
  }
  const bool failed = gis::compare_real(oc.failure_depth, 0) > 0;
  const real wf = failed ? oc.breach_width : real(0);
  real Af = 0, Qf = 0;
  if (wf > 0) {
    sh::set_heads(w, zf, g);
    const real m = std::min(w.h1, oc.failure_depth);
    const real below = std::max(w.h1 - oc.failure_depth, real(0));
    Af = m * (wf - m / oc.side_slope) + below * wf;
    w.C = oc.weir_coefficient;
    w.C_adj = 1;
    w.Ex = oc.weir_exponent;
    w.Sa = oc.weir_sa;
    w.Sb = oc.weir_sb;
    w.weir_type = oc.weir_code;
    real a = Af, v = 0;
    Qf = sh::weir_flow(w, f, wf, a, v);
  }
  const real zr = c.zc + oc.crest_offset;
  const real br = failed ? c.b - wf : c.b;
  sh::set_heads(w, zr, g);
  real Ar = 0, Qr = 0;
  if (w.h1 > 0) {
    w.regime[0] = oc.breach_width == 0 ? 'O' : 'C';
    sh::load_weir(w, c.weir, oc.remaining_weir_code);
    if (oc.intact_coefficient >= 0) w.C = oc.intact_coefficient;
    if (oc.intact_exponent >= 0) w.Ex = oc.intact_exponent;
    if (oc.intact_sa >= 0) w.Sa = oc.intact_sa;
    if (oc.intact_sb >= 0) w.Sb = oc.intact_sb;
    const real width = contracted_width(c.weir, br, br / oc.reference_width, w.E1);
    Ar = width * w.h1;
    real a = Ar, v = 0;
    Qr = sh::weir_flow(w, f, width, a, v);
  } else {
    w.regime[0] = 'F';
  }
  A = Af + Ar;
  V = A > 0 ? (Qf + Qr) / A : real(0);
  oc.failed_share = Qf + Qr != 0 ? Qf / (Qf + Qr) : real(0);
  return true;
}

}  // namespace

void set_culvert_2013(Culvert2013Fn fn) { g_culvert = fn != nullptr ? fn : &culvert_flow_2013; }
Culvert2013Fn culvert_2013() { return g_culvert; }

sh::RuleSettings rule_settings_from_options() {
  const network_reader::JoldaOptions& o = network_reader::jolda_options();
  sh::RuleSettings s;
  s.us_units = o.level.us_units;
  s.g = s.us_units ? real(32.18497499673) : real(9.81);
  s.weir_flow_b = o.weir_b;
  s.weir_flow_c = o.weir_c;
  s.bridge_flow_b = o.bridge_b;
  s.bridge_pressure_b = o.bridge_pressure_b;
  s.enforce_hbw = o.bridge_enforce_hbw;
  s.m_channel_b = o.m_channel_b;
  s.vel_creep = real(o.vel_creep);
  s.vel_limit_minimum = real(o.vel_limit_minimum);
  return s;
}

namespace {

// What a structure's rule leaves for the limiter: its velocity, and whether it is a culvert
// (whose change the limiter measures by its discharge) or a failed pipe's hole. A rule that
// finds its structure dry or shut returns at once, without the limiter (`limited` false),
// its result written.
struct RuleOutcome {
  real V = 0;
  bool culvert = false, orifice = false, limited = true;
};

// The rule of the call's structure at its levels: the velocity before the limiter, the area
// and regime in r.
RuleOutcome structure_rule(Conchn2Call& c, sh::StructureWork& w, Conchn2Result& r) {
  const sh::RuleSettings& set = *c.set;
  const real g = set.g;
  Conchn2Control* oc = c.control;
  RuleOutcome out;
  const std::int32_t code = c.type_code;
  bool& culvert = out.culvert;
  bool signed_here = false;
  bool& orifice = out.orifice;
  real& V = out.V;
  real& A = r.area;

  if (code == 2 || code == 3 || ((code == 7 || code == 30) && oc == nullptr)) {
    // A C or I culvert has no operated form.
    if (oc != nullptr) not_here("conchn_2_culverts_iOC");
    if (c.culvert_method_a) not_here("conchn_2_culverts_1");
    if (!c.culvert_method_e) not_here("conchn_2_culverts_2");
    Culvert2013Call k;
    static_cast<StructureLevels&>(k) = c;
    k.barrel = c.culvert;
    k.carry = c.culvert_carry;
    k.coef = c.culvert_coef;
    k.extra_loss = c.loss_k;
    g_culvert(k);
    V = k.velocity;
    A = k.area;
    w.regime = k.regime;
    r.losses = k.losses;
    culvert = true;
  } else if (code == 7 || code == 30) {
    culvert = true;
    signed_here = true;
    if (oc->kind != 1) {
      V = c.prev_velocity;
    } else if (code == 7) {
      const real D = c.zt - c.zc;
      A = c.b * D;
      const real Ao = oc->value * oc->opening_width;
      V = sh::gated_culvert_velocity(oc->coefficient, g, c.H1 - c.H2, A, Ao, A / (2 * (c.b + D)), c.n, c.L, c.k2);
      A *= static_cast<real>(c.barrels);
    } else {
      // The hole's own velocity carries from step to step: the area the level update leaves is
      // the barrel's, many times the hole's, and rescaling by it would multiply the velocity
      // every step.
      orifice = true;
      A = oc->circular ? real(0.7853975) * oc->diameter * oc->diameter : oc->height * oc->width;
      const real higher = std::max(c.H1, c.H2), lower = std::min(c.H1, c.H2);
      const real bed = std::max(c.node_bed1, c.node_bed2);
      V = 0;
      if (A >= real(0.0001) && higher >= bed + real(0.0001) + (oc->level_top - oc->level_bottom) / 2) {
        V = oc->coefficient * std::sqrt(2 * g * (higher - lower));
        if (c.H1 < c.H2) V = -V;
      }
    }
  } else if (code == 5) {
    sh::PumpCall p;
    p.controlled = oc != nullptr;
    if (oc != nullptr) {
      p.operation = oc->kind;
      p.capacity = oc->sub_kind;
      p.control_value = oc->value;
    }
    const bool constant = oc != nullptr && oc->sub_kind == 1;
    p.area = oc != nullptr ? oc->area : c.pump_area;
    p.area_factor = oc != nullptr && !constant ? oc->area_factor : real(1);
    p.curve = c.pump_curve;
    p.H1 = c.H1;
    p.H2 = c.H2;
    p.inlet_bed = c.inlet_bed;
    p.min_depth = set.small_depth();
    p.inlet_full = c.zt + c.inlet_offset - c.zc;
    const sh::PumpResult pr = sh::pump_flow(w, p);
    V = pr.velocity;
    A = pr.area;
    if (oc != nullptr) oc->state = pr.state;
    signed_here = true;
  } else {
    // A breach's floor is its failed part's crest, below the intact crest: water between the
    // two still runs through the breach, and a tail between them stays the breach's tail.
    real floor = c.zc;
    if (code == 31 && oc != nullptr) floor = std::min(c.zc, c.zc - oc->failure_depth + oc->crest_offset);
    if (!sh::start_structure(w, c.H1, c.H2, floor, c.u1, c.u2)) {
      r.velocity = 0;
      r.regime = w.regime;
      out.limited = false;
      return out;
    }
    const bool forward = c.H1 >= c.H2;
    const sh::RuleFrame f = frame_of(c, forward);
    if (is_weir(code)) {
      real crest = c.zc;
      if (oc != nullptr) {
        crest = c.zc + oc->crest_offset;
        if (std::max(c.H1, c.H2) < crest + real(0.0001) || oc->width < real(0.001)) {
          r.velocity = 0;
          r.area = real(0.0001);
          w.flag('E');
          r.regime = w.regime;
          out.limited = false;
          return out;
        }
      }
      sh::set_heads(w, crest, g);
      if (oc != nullptr) c.b = contracted_width(c.weir, oc->width, 1, w.E1);
      sh::load_weir(w, c.weir, code);
      sh::weir_flow(w, f, c.b, A, V);
    } else {
      switch (code) {
        case 1:
          V = sh::bridge_b(w, f, c.deck.loss, c.zc, c.bridge_factor);
          break;
        case 4:
          V = sh::matrix_channel_speed(w, f, c.matrix, A);
          break;
        case 8:
        case 9: {
          sh::GateCall gc = sh::fixed_gate(code == 8, c.n, c.zt - c.zc);
          if (oc != nullptr) {
            gc.method = oc->kind;
            gc.gate_cd = oc->coefficient;
            gc.submerged_cd = oc->coefficient2;
            gc.opening = oc->value;
            gc.angle = oc->angle;
          }
          V = sh::gate_flow(w, f, gc, c.weir, c.zc, c.b, A);
          break;
        }
        case 10:
          V = oc == nullptr ? sh::spillway_free(w, f, c.weir, c.zc, c.b, A) : operated_spillway(w, f, c, A);
          break;
        case 11:
          V = sh::plain_weir_speed(w, f, c.zc, c.weir.word(1), A);
          break;
        case 22:
          V = sh::bridge_bb(w, f, c.deck, c.zc, A);
          break;
        case 23:
        case 24:
        case 25:
          if (oc == nullptr) {
            // The curve's depth is over the channel's invert, its flow area over its width,
            // as the channel stands in this call.
            sh::DepthDischarge d = c.depth_discharge;
            d.zc = c.zc;
            if (d.width <= 0) d.width = c.b;
            V = sh::depth_discharge_flow(w, f, d, A);
          } else {
            real head = w.Hh;
            if (oc->head_kind == 2) head = std::fabs(c.H1 - c.H2) + c.zc;
            if (oc->head_kind == 3) {
              head = std::max(c.H2 - c.H1, real(0)) + c.zc;
              signed_here = true;
              if (c.H1 < c.inlet_bed + set.small_depth() || c.H1 < c.zt + c.inlet_offset - c.zc) {
                V = 0;
                A = real(0.0001);
                w.flag('D');
                break;
              }
            }
            V = sh::matrix_speed(w, oc->table, oc->value, head, A);
            A *= c.area_factor;
            if (c.H2 > c.H1) w.flag('R');
          }
          break;
        case 26:
          V = 0;
          A = real(0.001);
          break;
        case 31:
          if (!breach_flow(w, f, c, A, V)) {
            r.velocity = 0;
            r.area = A;
            r.regime = w.regime;
            out.limited = false;
            return out;
          }
          break;
        case -4:
          V = sh::n_channel_speed(g, w.dH, c.L, c.resistance);
          break;
        default:
          not_here("conchn_2_no_structure 1");
      }
    }
    r.dH = w.dH;
    if (!signed_here) {
      r.dH = w.H1 - w.H2;
      if (r.dH < 0) V = -std::fabs(V);
      else V = std::fabs(V);
    }
  }

  return out;
}

// The structure's flow (velocity times area) with its end levels raised by dh1 and dh2, its
// control and culvert carry copied so that nothing of the call's state moves.
real flow_at(const Conchn2Call& c, real dh1, real dh2) {
  sh::CulvertCarry carry;
  Conchn2Call p = sh::raised_call(c, carry, dh1, dh2);
  Conchn2Control control;
  if (c.control != nullptr) {
    control = *c.control;
    p.control = &control;
  }
  sh::StructureWork w;
  Conchn2Result r;
  r.area = c.prev_area;
  const RuleOutcome o = structure_rule(p, w, r);
  return (o.limited ? o.V : r.velocity) * r.area;
}

}  // namespace

Conchn2Result conchn_2(Conchn2Call& c) {
  const sh::RuleSettings& set = *c.set;
  if (c.control != nullptr) {
    c.control->previous_state = c.control->state;
    c.control->state = 0;
  }
  sh::StructureWork w;
  Conchn2Result r;
  r.area = c.prev_area;
  const RuleOutcome o = structure_rule(c, w, r);
  if (!o.limited) return r;
  const real A = r.area;
  // The flow over the pass, with what it does to the levels of its free end nodes.
  real V = sh::storage_relaxed_velocity(c.feedback, o.V, A, [&c](real dh1, real dh2) { return flow_at(c, dh1, dh2); });
  // The change allowed this iteration.
  const bool rescale = o.culvert && !o.orifice && !c.culvert_method_a && A > real(0.001);
  const sh::LimiterCall lc =
      sh::limiter_call(set, rescale ? c.prev_velocity * c.prev_area / A : c.prev_velocity, c.time_step, c.time_step_1d);
  sh::limit_velocity(lc, V, c.limit, c.direction, w.regime);
  r.velocity = V;
  r.regime = w.regime;
  r.reported = w.reported;
  if (!o.culvert) r.losses = {w.reported[0], w.reported[1], 0};
  return r;
}

}  // namespace kivran::network_setup
