// Module data: none (every call works on its own StructureWork record).
#include "network_hydraulics/structure_terms_f.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "output_formats/weir_defaults.h"

namespace kivran::network_hydraulics {

namespace sh = structure_hydraulics;

namespace {

[[noreturn]] void not_here(const char* place) { sh::structure_not_here(place); }

real par(const network_reader::OperatingControl& oc, int k) {
  return static_cast<real>(oc.current_settings.parameter(k));
}

// A gated spillway: weir flow over the crest, reduced towards the gate's orifice flow as
// the head rises past the gate's lip.
real operated_spillway(sh::StructureWork& w, const sh::RuleFrame& f, MethodFCall& c, real& A) {
  network_reader::OperatingControl& oc = *c.control;
  const real g = f.s().g;
  sh::set_heads(w, c.zb, g);
  auto& defaults = output_formats::weir_defaults();
  w.Sa = real(defaults.at(4, sh::kWeirWO));
  w.Sb = real(defaults.at(5, sh::kWeirWO));
  const real sub = sh::submergence_factor(w);
  if (oc.current_settings.mode(1) != 1) not_here("conchn_2_SP");
  const real a = static_cast<real>(oc.actual_value_1());
  A = a * c.B;
  if (A < real(0.0001)) return 0;
  const real He = std::max(w.E1, real(0));
  // A gate seat left unset is the crest itself.
  const real o = par(oc, 5) > real(-99998) ? par(oc, 5) : real(0);
  const real Hb = std::max(o + He, real(0));
  const real Cs = par(oc, 7);
  real Q = Cs * real(2) / 3 * std::sqrt(2 * g) * c.B * std::pow(He, real(1.5));
  const real e = std::max(a - o, real(0));
  const real phi = std::min(std::max((He - e) / (He / 3), real(0)), real(1));
  if (He > e) {
    const real inv = 1 / std::sqrt(std::max(He, real(0.0001)));
    const real gamma = std::min(par(oc, 8) / Cs *
                                    (std::pow(Hb, real(1.5)) - std::pow(std::max(Hb - a, real(0)), real(1.5))) *
                                    inv * inv * inv * real(1.5),
                                real(1));
    Q *= gamma * phi + 1 - phi;
  }
  w.reported = {Cs, sub};
  const real V = sub * Q / A;
  A *= c.u2;
  return V;
}

void limiter(MethodFCall& c, sh::StructureWork& w, real V, bool culvert) {
  const sh::RuleSettings& s = *c.set;
  const bool rescale = culvert && c.A > real(0.001);
  const sh::LimiterCall lc =
      sh::limiter_call(s, rescale ? c.prev_velocity * c.A_prev / c.A : c.prev_velocity, c.time_step, c.time_step_1d);
  sh::limit_velocity(lc, V, c.limit, c.direction, w.regime);
  c.V = V;
  c.regime = w.regime;
  c.losses_used[0] = w.reported[0];
  c.losses_used[1] = w.reported[1];
}

}  // namespace

structure_hydraulics::DepthDischarge depth_discharge_of(const MethodFCall& c) {
  structure_hydraulics::DepthDischarge d = c.depth_discharge;
  d.zc = c.zb;
  d.width = c.B;
  return d;
}

namespace {

// What a structure's rule leaves for the limiter: its velocity and whether it is a culvert
// (whose change the limiter measures by its discharge, and whose loss record is the culvert
// routine's). A structure found dry returns at once, without the limiter (`limited` false).
struct RuleOutcome {
  real V = 0;
  bool culvert = false, limited = true;
  std::array<real, 3> culvert_losses{};
};

// The rule of the call's structure at its levels: the velocity before the limiter, the area
// in c.A and the regime in w. A control's state goes to `status` (none: not written).
RuleOutcome structure_rule(MethodFCall& c, sh::StructureWork& w, std::int32_t* status) {
  const sh::RuleSettings& set = *c.set;
  const real g = set.g;
  network_reader::OperatingControl* oc = c.control;
  RuleOutcome out;
  const std::int32_t code = c.type_code;

  if (code == 2 || code == 3 || (code == 7 && oc == nullptr)) {
    if (oc != nullptr) not_here("conchn_2_culverts_iOC");
    sh::CulvertInput in = c.culvert;
    in.level1 = c.H1;
    in.level2 = c.H2;
    in.extra_resistance = c.K;  // the form loss (and a manhole's share) per unit squared velocity
    sh::CulvertCarry local;
    const sh::CulvertResult r = sh::culvert_flow_c(in, c.culvert_carry != nullptr ? *c.culvert_carry : local);
    c.A = r.area;
    w.regime = r.regime;
    c.dH = c.H1 - c.H2;
    out.V = r.velocity;
    out.culvert = true;
    out.culvert_losses = r.reported;
    return out;
  }
  if (code == 7) {
    // A gated box: only the gate-opening method moves it; set-up refuses the others, and one
    // reaching here keeps its last velocity rather than none.
    real V = c.prev_velocity;
    c.dH = c.H1 - c.H2;
    if (oc->current_settings.mode(1) == 1) {
      const real D = c.zo - c.zb;
      const real Af = c.B * D;
      c.A = Af;
      const real Ag = static_cast<real>(oc->actual_value_1()) * par(*oc, 2);
      V = sh::gated_culvert_velocity(par(*oc, 7), g, c.dH, Af, Ag, Af / (2 * (c.B + D)), c.n, c.L, c.k2);
      c.A = static_cast<real>(c.barrels) * Af;
    }
    out.V = V;
    out.culvert = true;
    return out;
  }
  if (code == 5) {
    sh::PumpCall p;
    p.controlled = oc != nullptr;
    p.area = c.pump_area;
    p.area_factor = c.u2;
    if (oc != nullptr) {
      p.operation = oc->current_settings.mode(1);
      p.capacity = oc->current_settings.mode(2);
      p.control_value = static_cast<real>(oc->actual_value_1());
      if (p.capacity == 1) {
        p.area = par(*oc, 2) * par(*oc, 5);
      } else if (p.capacity == 2) {
        c.structure_index = oc->current_settings.mode(3);
        p.area = par(*oc, 2);
        c.u2 = par(*oc, 5);
        p.area_factor = c.u2;
      }
    }
    const auto k = core::index0(c.structure_index);
    if (k < c.pump_curves.size()) p.curve = c.pump_curves[k];
    p.H1 = c.H1;
    p.H2 = c.H2;
    p.inlet_bed = c.node_bed1;
    p.min_depth = c.min_depth;
    // The intake is covered once the inlet stands an outlet height above the invert.
    const real outlet = oc != nullptr && par(*oc, network_reader::kOcPumpOutletHeight) > real(-99998)
                            ? par(*oc, network_reader::kOcPumpOutletHeight)
                            : c.zo - c.zb;
    p.inlet_full = c.z1 + outlet;
    const sh::PumpResult r = sh::pump_flow(w, p);
    c.A = r.area;
    if (oc != nullptr && status != nullptr) *status = r.state;
    c.dH = c.H1 - c.H2;
    out.V = r.velocity;
    return out;
  }

  if (!sh::start_structure(w, c.H1, c.H2, c.zb, c.v_up, c.v_dn)) {
    c.V = 0;
    c.regime = w.regime;
    out.limited = false;
    return out;
  }
  c.dH = w.dH;
  sh::RuleFrame f;
  f.set = c.set;
  f.area_factor = c.u2;
  f.prev_velocity = c.prev_velocity;
  f.time_step = c.time_step;
  f.plan_area_high = c.H2 <= c.H1 ? c.plan_area1 : c.plan_area2;
  f.loss_k = c.K;
  f.end_up = c.prev_velocity >= 0 ? c.fe : c.fx;
  f.end_dn = c.prev_velocity >= 0 ? c.fx : c.fe;
  f.wo_design_head = false;
  real V = 0;
  if (code >= 12 && code <= 20) {
    real crest = c.zb;
    if (oc != nullptr) {
      crest = c.zb + static_cast<real>(oc->actual_value_1());
      c.B = static_cast<real>(oc->actual_value_2());
      if (std::max(w.H1, w.H2) < crest + real(0.0001) || c.B < real(0.001)) {
        c.V = 0;
        c.A = real(0.0001);
        w.flag('E');
        c.regime = w.regime;
        out.limited = false;
        return out;
      }
    }
    sh::set_heads(w, crest, g);
    sh::load_weir(w, c.weir, code);
    sh::weir_flow(w, f, c.B, c.A, V);
  } else {
    switch (code) {
      case 1:
        V = sh::bridge_b(w, f, c.bridge_loss, c.zb, c.bridge[0]);
        break;
      case 22: {
        sh::DeckBridge d;
        d.loss = c.bridge_loss;
        d.c2 = c.bridge[1];
        d.c3 = c.bridge[2];
        d.kp = c.bridge[3];
        d.soffit = c.zs;
        d.free_area = c.A;
        d.pressure_area = c.top_area;
        V = sh::bridge_bb(w, f, d, c.zb, c.A);
        break;
      }
      case 4:
        V = sh::matrix_channel_speed(w, f, c.matrix, c.A);
        break;
      case 8:
      case 9: {
        sh::GateCall gc = sh::fixed_gate(code == 8, c.n, c.zo - c.zb);
        if (oc != nullptr) {
          gc.method = oc->current_settings.mode(1);
          gc.opening = static_cast<real>(oc->actual_value_1());
          gc.gate_cd = par(*oc, gc.radial ? 7 : 6);
          gc.submerged_cd = par(*oc, gc.radial ? 8 : 7);
          if (gc.radial) gc.angle = static_cast<real>(oc->actual_value_2());
        }
        V = sh::gate_flow(w, f, gc, c.weir, c.zb, c.B, c.A);
        break;
      }
      case 10:
        V = oc == nullptr ? sh::spillway_free(w, f, c.weir, c.zb, c.B, c.A) : operated_spillway(w, f, c, c.A);
        break;
      case 11:
        V = sh::plain_weir_speed(w, f, c.zb, c.weir.word(1), c.A);
        break;
      case 23:
      case 24:
      case 25:
        if (oc == nullptr) {
          f.area_factor = c.u1 * c.u2 * c.open_fraction;
          V = sh::depth_discharge_flow(w, f, depth_discharge_of(c), c.A);
        } else {
          V = sh::matrix_speed(w, c.matrix, static_cast<real>(oc->actual_value_1()), w.Hh, c.A);
          if (w.H1 < w.H2) w.flag('R');
        }
        break;
      case 26:
        V = 0;
        c.A = real(0.001);
        break;
      case -4:
      case 27:
      case 28:
      case 29:
        V = sh::n_channel_speed(g, w.dH, c.L, c.F);
        break;
      default:
        not_here("conchn_2_no_structure 1");
    }
  }
  c.dH = w.H1 - w.H2;
  out.V = c.dH < 0 ? -std::fabs(V) : std::fabs(V);
  return out;
}

// The structure's flow (velocity times area) with its end levels raised by dh1 and dh2, on a
// copy of the call and of its culvert carry, its control's state left alone.
real flow_at(const MethodFCall& c, real dh1, real dh2) {
  sh::CulvertCarry carry;
  MethodFCall p = sh::raised_call(c, carry, dh1, dh2);
  sh::StructureWork w;
  const RuleOutcome o = structure_rule(p, w, nullptr);
  return (o.limited ? o.V : p.V) * p.A;
}

}  // namespace

void conchn_2_method_f(MethodFCall& c) {
  if (c.control != nullptr) c.control->status = 0;
  const real A_in = c.A;
  sh::StructureWork w;
  std::int32_t status = 0;
  const RuleOutcome o = structure_rule(c, w, &status);
  if (c.control != nullptr && c.type_code == 5) c.control->status = status;
  if (!o.limited) return;
  // The flow over the pass, with what it does to the levels of its free end nodes (the
  // raised calls start from the area the call came with).
  const real V = sh::storage_relaxed_velocity(c.feedback, o.V, c.A, [&c, A_in](real dh1, real dh2) {
    MethodFCall base = c;
    base.A = A_in;
    return flow_at(base, dh1, dh2);
  });
  limiter(c, w, V, o.culvert);
  if (o.culvert && (c.type_code != 7 || c.control == nullptr))
    for (std::size_t k = 0; k < 3; ++k) c.losses_used[k] = o.culvert_losses[k];
}

}  // namespace kivran::network_hydraulics
