#include "network_hydraulics/oc_movement.h"

#include <algorithm>

namespace kivran::network_hydraulics {

namespace nr = kivran::network_reader;
using nr::OcSettings;
using nr::OperatingControl;

std::int32_t move_to_target(double& value, double target, double speed, double elapsed, double maximum) {
  const double a = value, c = speed * elapsed;
  const double moved = target > a ? std::min(target, a + c) : std::max(target, a - c);
  const double step = moved - a;
  value = a + step;
  if (step > 1e-6) return nr::kOcOpening;
  if (step < -1e-6) return nr::kOcClosing;
  if (value - maximum > -1e-6) return nr::kOcFullyOpen;
  if (value < 1e-6) return nr::kOcClosed;
  return nr::kOcSteady;
}

std::int32_t move_to_target_unit(double& value, double target, double speed, double elapsed) {
  return move_to_target(value, target, speed, elapsed, 1.0);
}

namespace {

// The slots of a gate dimension in the settings.
struct GateSlots {
  int mode, full, fraction, length, speed;
};

// The target of a gate dimension (0 closed, the full value open, or the fraction or length
// of mode 3), written into its length slot; the speed from the travel period when one is
// given. False when the mode is none of the three.
bool gate_target(OcSettings& s, const GateSlots& g, double& target) {
  const double full = s.parameter(g.full);
  switch (s.mode(g.mode)) {
    case 1: target = 0.0; break;
    case 2: target = full; break;
    case 3:
      if (s.parameter(g.fraction) > -99998.0) {
        s.parameter(g.fraction) = std::clamp(s.parameter(g.fraction), 0.0, 1.0);
        target = full * s.parameter(g.fraction);
      } else {
        target = std::clamp(s.parameter(g.length), 0.0, std::max(full, 0.0));
      }
      break;
    default: return false;
  }
  s.parameter(g.length) = target;
  if (s.parameter(1) > 0.001) s.parameter(g.speed) = full / s.parameter(1);
  return true;
}

// A speed the settings leave unset or negative never moves the structure.
double usable(double speed) { return speed >= 0.0 ? speed : 0.0; }

std::int32_t combine_weir_states(std::int32_t a, std::int32_t b) {
  if (a == b) return a;
  const bool opening = a == nr::kOcOpening || b == nr::kOcOpening;
  const bool closing = a == nr::kOcClosing || b == nr::kOcClosing;
  if (opening && closing) return nr::kOcVariable;
  if (opening) return nr::kOcOpening;
  if (closing) return nr::kOcClosing;
  return nr::kOcVariable;
}

void move_weir(OperatingControl& d, double half) {
  OcSettings& s = d.current_settings;
  const double full_h = s.parameter(2), full_w = s.parameter(3);
  double lowering_target = 0.0;
  bool height_known = true;
  switch (s.mode(1)) {
    case 1: lowering_target = 0.0; break;
    case 2: lowering_target = full_h; break;
    case 3:
      if (s.parameter(6) > -99998.0) {
        s.parameter(6) = std::clamp(s.parameter(6), 0.0, 1.0);
        lowering_target = full_h * (1.0 - s.parameter(6));
      } else {
        lowering_target = full_h - std::clamp(s.parameter(4), 0.0, std::max(full_h, 0.0));
      }
      break;
    default: height_known = false;
  }
  double width_target = 0.0;
  const bool width_known = gate_target(s, {2, 3, 7, 5, 9}, width_target);
  if (!height_known || !width_known) return;
  s.parameter(4) = full_h - lowering_target;  // the crest height aimed at
  if (s.parameter(1) > 0.001) s.parameter(8) = full_h / s.parameter(1);
  double lowering = full_h - d.actual_value_1();
  const std::int32_t h = move_to_target(lowering, lowering_target, usable(s.parameter(8)), half, full_h);
  d.actual_value_1() = full_h - lowering;
  const std::int32_t w = move_to_target(d.actual_value_2(), width_target, usable(s.parameter(9)), half, full_w);
  d.status = combine_weir_states(h, w);
}

}  // namespace

void move_oc_structure(OperatingControl& d, double step_seconds, const OcCulvertSection& culvert) {
  OcSettings& s = d.current_settings;
  const double half = step_seconds * 0.5;
  double target = 0.0;
  switch (d.oc_type) {
    case nr::kOcWeir:
      move_weir(d, half);
      return;
    case nr::kOcSluice:
      if (!gate_target(s, {2, 2, 3, 4, 5}, target)) return;
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(5)), half, s.parameter(2));
      return;
    case nr::kOcSpillway:
      if (!gate_target(s, {2, 2, 3, 4, 6}, target)) return;
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(6)), half, s.parameter(2));
      return;
    case nr::kOcCulvert: {
      if (!gate_target(s, {2, 3, 5, 4, 6}, target)) return;
      const double speed = usable(s.parameter(6)), full = s.parameter(3);
      switch (d.gate_type) {
        case 1: case 2:
          d.status = move_to_target(d.actual_value_1(), target, speed, half, full);
          d.actual_value_2() = culvert.width;
          return;
        case 3: case 4:
          // A horizontal double gate travels over the whole step.
          d.status = move_to_target(d.actual_value_2(), target, speed, d.gate_type == 4 ? step_seconds : half, full);
          d.actual_value_1() = culvert.height;
          return;
        default:
          return;
      }
    }
    case nr::kOcPump: {
      const std::int32_t operation = s.mode(1), capacity_kind = s.mode(2);
      if ((operation != 0 && operation != 1) || (capacity_kind != 1 && capacity_kind != 2)) return;
      if (operation == 0) {
        target = 0.0;
        if (capacity_kind == 2) s.parameter(4) = 1.0;
      } else if (capacity_kind == 1) {
        target = s.parameter(4) * s.parameter(5);
      } else {
        target = 1.0;
        s.parameter(4) = 1.0;
      }
      s.parameter(3) = s.parameter(1) > 0.001 ? s.parameter(4) * s.parameter(5) / s.parameter(1)
                                              : s.parameter(4) * s.parameter(5) / 30.0;
      const std::int32_t state = move_to_target_unit(d.actual_value_1(), target, usable(s.parameter(3)), half);
      if (d.status == nr::kOcConstant || d.status == nr::kOcPumpCurve) {
        if (state == nr::kOcOpening) d.status = nr::kOcStarting;
        else if (state == nr::kOcClosing) d.status = nr::kOcStopping;
      }
      return;
    }
    case nr::kOcQChannel: {
      const double full = d.actual_value_2();
      switch (s.mode(1)) {
        case 1: target = 0.0; break;
        case 2: target = full; break;
        case 3: target = std::clamp(s.parameter(2), 0.0, std::max(full, 0.0)); break;
        default: return;
      }
      s.parameter(2) = target;
      if (s.parameter(1) > 0.001) s.parameter(3) = full / s.parameter(1);
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(3)), half, full);
      return;
    }
    default:
      return;
  }
}

}  // namespace kivran::network_hydraulics
