/*
 * Keeps the shared table of operating-control definitions and turns their settings into starting
 * positions. A definition is added blank, its unset slots are filled from the channel's
 * dimensions, and the starting values come last because the targets are computed from those
 * dimensions. A real slot counts as unset below -99998, the marker itself being -99999.
 */
#include "network_reader/operating_controls.h"

#include <algorithm>

namespace kivran::network_reader {

// The pointer leads into this definition's own storage, so it goes stale when the definitions
// vector reallocates.
double* OperatingControl::actual_value_of_source(std::int32_t source) {
  switch (source) {
    case 51: return &actual_value_3();
    case 61: return &actual_value_1();
    case 62: return &actual_value_2();
    default: return nullptr;
  }
}

void init_operating_controls(double start_time) {
  OperatingControls& t = operating_controls();
  t.definitions.clear();
  t.start_time = start_time;
}

void init_operating_controls_at_start() { init_operating_controls(operating_controls().start_time); }

// The returned reference holds until the next addition, which may reallocate the vector. The start
// time copied here must already be set.
OperatingControl& add_operating_control() {
  OperatingControls& t = operating_controls();
  OperatingControl& d = t.definitions.emplace_back();
  d.last_change_time = t.start_time;
  return d;
}

void fill_unset_oc_parameter(OperatingControl& d, int k, double value) {
  if (d.default_settings.parameter(k) < -99998.0) d.default_settings.parameter(k) = value;
  for (OcBlock& b : d.blocks)
    if (b.settings.parameter(k) < -99998.0) b.settings.parameter(k) = value;
}

void fill_unset_oc_mode(OperatingControl& d, int k, std::int32_t value) {
  if (d.default_settings.mode(k) == kOcUnsetInt) d.default_settings.mode(k) = value;
  for (OcBlock& b : d.blocks)
    if (b.settings.mode(k) == kOcUnsetInt) b.settings.mode(k) = value;
}

bool oc_gate_target(OcSettings& s, const OcGateSlots& g, double& target) {
  const double full = s.parameter(g.full);
  switch (s.mode(g.mode)) {
    case 1: target = 0.0; break;
    case 2: target = full; break;
    case 3:
      // A given fraction wins over the length: with full 2.0 and fraction 0.25 the target is 0.5.
      // An unset length clamps to 0.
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
  // A period of 0.001 or less, the unset marker included, leaves the speed as it was and avoids
  // dividing by zero.
  if (s.parameter(1) > 0.001) s.parameter(g.speed) = full / s.parameter(1);
  return true;
}

bool oc_weir_lowering_target(OcSettings& s, double& lowering) {
  const double full_h = s.parameter(2);
  switch (s.mode(1)) {
    case 1: lowering = 0.0; return true;
    case 2: lowering = full_h; return true;
    case 3:
      if (s.parameter(6) > -99998.0) {
        s.parameter(6) = std::clamp(s.parameter(6), 0.0, 1.0);
        // Lowering is measured down from the top: full height 2.0 with fraction 0.25 gives 1.5, so
        // the crest stands at 0.5.
        lowering = full_h * (1.0 - s.parameter(6));
      } else {
        lowering = full_h - std::clamp(s.parameter(4), 0.0, std::max(full_h, 0.0));
      }
      return true;
    default: return false;
  }
}

void set_oc_start_values(OperatingControl& d) {
  // Works on a copy because the target functions write clamped fractions, lengths and speeds back
  // into the settings they are given.
  OcSettings s = d.default_settings;
  const auto start = [](double& value, double v) {
    if (value < -99998.0) value = v;
  };
  double target = 0.0, lowering = 0.0;
  switch (d.oc_type) {
    case kOcWeir:
      if (oc_weir_lowering_target(s, lowering)) start(d.actual_value_1(), s.parameter(2) - lowering);
      if (oc_gate_target(s, kOcWeirWidthSlots, target)) start(d.actual_value_2(), target);
      return;
    case kOcSluice:
    case 5:
      if (oc_gate_target(s, kOcSluiceSlots, target)) start(d.actual_value_1(), target);
      return;
    case kOcSpillway:
      if (oc_gate_target(s, kOcSpillwaySlots, target)) start(d.actual_value_1(), target);
      return;
    case kOcCulvert:
      if (!oc_gate_target(s, kOcCulvertSlots, target)) return;
      if (d.gate_type == 1 || d.gate_type == 2) start(d.actual_value_1(), target);
      if (d.gate_type == 3 || d.gate_type == 4) start(d.actual_value_2(), target);
      return;
    case kOcPump:
      start(d.actual_value_1(), 0.0);
      return;
    case kOcPipeFailure:
    case kOcDamFailure:
      start(d.actual_value_1(), 0.0);
      start(d.actual_value_2(), 0.0);
      start(d.actual_value_3(), 0.0);
      return;
    default:
      return;
  }
}

}  // namespace kivran::network_reader
