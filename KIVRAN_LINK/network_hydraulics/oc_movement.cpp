/*
 * Carries controlled structures from where they stand toward what their settings ask for, limited
 * by a speed. A channel's pass first publishes its levels and time as the evaluation's inputs,
 * evaluates the control, and then moves the structure, so the move uses the settings just chosen.
 * Each type works out a target and a speed, writes derived ones back into the current settings,
 * and passes its actual values to one shared stepping routine that returns the state. Failures
 * follow the same route with their own phases, and keep their progress in the control between
 * passes.
 */
#include "network_hydraulics/oc_movement.h"
#include "network_hydraulics/oc_evaluation.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::network_hydraulics {

namespace nr = kivran::network_reader;
using nr::OcSettings;
using nr::OperatingControl;

// The move is clipped at the target, so it cannot overshoot: from 0.2 toward 1.0 at 0.01 per
// second, 30 seconds give 0.5 and the opening state. A pass that moves at all reports the
// movement, even when it arrives; fully open or closed appears on the next pass. Full is tested
// before closed, so a maximum of 0 at value 0 counts as fully open.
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

// A speed the settings leave unset or negative never moves the structure.
double usable(double speed) { return speed >= 0.0 ? speed : 0.0; }

bool unset(double v) { return v < -99998.0; }
// A structure whose opening the set-up left unset starts at the opening it is asked for: it
// does not travel in from the unset value.
void start_at(double& value, double target) {
  if (unset(value)) value = target;
}

// A moving part outranks a resting one, so opening with steady gives opening. Parts moving in
// opposite directions, or resting in different states, such as one fully open and one closed, give
// variable.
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
  const bool height_known = nr::oc_weir_lowering_target(s, lowering_target);
  double width_target = 0.0;
  const bool width_known = nr::oc_gate_target(s, nr::kOcWeirWidthSlots, width_target);
  if (!height_known || !width_known) return;
  s.parameter(4) = full_h - lowering_target;  // the crest height aimed at
  // A period above 0.001 replaces the given speed by full height over period; otherwise the speed
  // in the settings stands.
  if (s.parameter(1) > 0.001) s.parameter(8) = full_h / s.parameter(1);
  start_at(d.actual_value_1(), full_h - lowering_target);
  start_at(d.actual_value_2(), width_target);
  // Travel is counted as lowering, so that a falling crest registers as opening. With a full
  // height of 2 and the crest at 1.5 the lowering is 0.5; moving it to 1.2 leaves the crest at
  // 0.8.
  double lowering = full_h - d.actual_value_1();
  const std::int32_t h = move_to_target(lowering, lowering_target, usable(s.parameter(8)), half, full_h);
  d.actual_value_1() = full_h - lowering;
  const std::int32_t w = move_to_target(d.actual_value_2(), width_target, usable(s.parameter(9)), half, full_w);
  d.status = combine_weir_states(h, w);
}

}  // namespace

void move_oc_structure(OperatingControl& d, double step_seconds, const OcCulvertSection& culvert) {
  OcSettings& s = d.current_settings;
  // The stepping routine gets half the step: at 0.01 per second a step of 10 moves a gate by 0.05.
  const double half = step_seconds * 0.5;
  double target = 0.0;
  switch (d.oc_type) {
    case nr::kOcWeir:
      move_weir(d, half);
      return;
    case nr::kOcSluice:
      if (!nr::oc_gate_target(s, nr::kOcSluiceSlots, target)) return;
      start_at(d.actual_value_1(), target);
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(5)), half, s.parameter(2));
      return;
    case nr::kOcSpillway:
      if (!nr::oc_gate_target(s, nr::kOcSpillwaySlots, target)) return;
      start_at(d.actual_value_1(), target);
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(6)), half, s.parameter(2));
      return;
    case nr::kOcCulvert: {
      if (!nr::oc_gate_target(s, nr::kOcCulvertSlots, target)) return;
      const double speed = usable(s.parameter(6)), full = s.parameter(3);
      // The gate type decides which dimension travels: types 1 and 2 move the first actual value
      // and take the width from the section, while 3 and 4 move the second and take the height
      // from it.
      switch (d.gate_type) {
        case 1: case 2:
          start_at(d.actual_value_1(), target);
          d.status = move_to_target(d.actual_value_1(), target, speed, half, full);
          d.actual_value_2() = culvert.width;
          return;
        case 3: case 4:
          start_at(d.actual_value_2(), target);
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
      // Unknown codes return before anything is written, so the pump keeps its rate and its
      // status.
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
      // The rate covers the product of parameters 4 and 5 within the period in parameter 1: a
      // product of 2 over 60 gives 0.033 per second. Without a usable period, 30 is used instead.
      s.parameter(3) = s.parameter(1) > 0.001 ? s.parameter(4) * s.parameter(5) / s.parameter(1)
                                              : s.parameter(4) * s.parameter(5) / 30.0;
      start_at(d.actual_value_1(), 0.0);  // a pump starts at rest
      const std::int32_t state = move_to_target_unit(d.actual_value_1(), target, usable(s.parameter(3)), half);
      // Only the opening and closing states are used here, so the fixed maximum of 1 in the call
      // above has no effect on the pump. Any other status is left alone.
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
        // The upper bound is raised to at least 0 because std::clamp needs its low bound not to
        // exceed its high one.
        case 3: target = std::clamp(s.parameter(2), 0.0, std::max(full, 0.0)); break;
        default: return;
      }
      s.parameter(2) = target;
      if (s.parameter(1) > 0.001) s.parameter(3) = full / s.parameter(1);
      start_at(d.actual_value_1(), target);
      d.status = move_to_target(d.actual_value_1(), target, usable(s.parameter(3)), half, full);
      return;
    }
    default:
      return;
  }
}

namespace {

// The opening a failure is asked for: 1 (closed, or a number: the fraction or the length beside
// it tells them apart) or 3 the fraction of the full value or the length, 2 the full value.
// False for a mode with none of these codes.
bool failure_target(OcSettings& s, int mode, int full, int length, int fraction, double& target) {
  const double f = s.parameter(full);
  switch (s.mode(mode)) {
    case 1:
    case 3:
      // The fraction wins when both are set: a full value of 2.0 with fraction 0.25 gives 0.5,
      // whatever the length says. With neither set, the target is closed.
      if (!unset(s.parameter(fraction))) {
        s.parameter(fraction) = std::clamp(s.parameter(fraction), 0.0, 1.0);
        target = f * s.parameter(fraction);
      } else if (!unset(s.parameter(length))) {
        target = std::clamp(s.parameter(length), 0.0, std::max(f, 0.0));
      } else {
        target = 0.0;
      }
      break;
    case 2: target = f; break;
    default: return false;
  }
  // Written back so that the settings show the length aimed at; a later pass that reads it again
  // gets the same target.
  s.parameter(length) = target;
  return true;
}

void report(std::string_view what, const OcChannelSite& site) {
  core::post_message(1, "JOLDA - " + std::string(what) + " in Channel " + std::string(core::trim(site.id)) + " at " +
                            std::string(core::trim(core::hours_to_hhmmss(static_cast<real>(site.seconds / 3600.0)))),
                     {}, {}, site.x, site.y);
}

// The two progress reports: the first movement past nothing, and the arrival at the full value.
void report_progress(std::string_view kind, double before, double after, double full, const OcChannelSite& site) {
  // Both tests look for a crossing within this pass, so a value already past a threshold is not
  // reported again.
  if (before <= 0.0001 && after > 0.0001) report(std::string(kind) + " update triggered", site);
  if (before <= full - 0.0001 && after > full - 0.0001) report(std::string(kind) + " update finished", site);
}

double or_zero(double v) { return unset(v) ? 0.0 : v; }

void move_pipe_failure(OperatingControl& d, double dt, const OcChannelSite& site) {
  OcSettings& s = d.current_settings;
  const double full = s.parameter(2), second_full = s.parameter(3);
  double target = 0.0, rate = 0.0;
  // The state set at the end of an earlier pass is read here, so the collapse starts on the pass
  // after the pipe reaches full size. This function does not clear it, so the pipe goes on
  // closing.
  if (oc_failure_state(d) == 2.0) {
    // Failed completely: the pipe collapses shut over its collapse period.
    target = 0.0;
    s.parameter(4) = 0.0;
    // Without a collapse period the rate is full / dt, and as the move lasts half of dt, each pass
    // closes half of the full size.
    rate = s.parameter(8) > 0.001 ? full / s.parameter(8) : full / dt;
  } else {
    if (!failure_target(s, 2, 2, 4, 5, target)) return;
    if (s.parameter(1) > 0.001) s.parameter(6) = full / s.parameter(1);
    rate = usable(s.parameter(6));
  }
  start_at(d.actual_value_1(), 0.0);
  const double before = d.actual_value_1();
  d.status = move_to_target(d.actual_value_1(), target, rate, 0.5 * dt, full);
  // Guards the divisions below. The second dimension keeps its proportion to the first, and the
  // third actual value holds the fraction open.
  if (full > 0.0) {
    d.actual_value_2() = second_full * d.actual_value_1() / full;
    d.actual_value_3() = d.actual_value_1() / full;
    if (d.actual_value_3() >= 0.999999) oc_failure_state(d) = 2.0;
  }
  report_progress("Pipe Failure", before, d.actual_value_1(), full, site);
}

void move_dam_failure(OperatingControl& d, double dt, const OcChannelSite& site) {
  OcSettings& s = d.current_settings;
  const double full_depth = s.parameter(2), full_width = s.parameter(3);
  double depth_target = 0.0;
  if (!failure_target(s, 3, 2, 5, 6, depth_target)) return;
  // The breach is never narrower than its base width, given as its breached top width.
  const double base = or_zero(s.parameter(8));
  // The width follows the depth in proportion: a full breach 4 deep and 20 wide with a depth
  // target of 2 gives 10. A base width of 12 would raise that to 12.
  const double width_target =
      std::max(full_depth > 0.0 ? depth_target * full_width / full_depth : 0.0, base);
  const double collapse_depth = or_zero(s.parameter(10)), collapse_width = or_zero(s.parameter(26));
  const double collapse_period = s.parameter(9), period = s.parameter(1);
  start_at(d.actual_value_1(), 0.0);
  start_at(d.actual_value_2(), 0.0);
  double depth_rate = 0.0, width_rate = 0.0;
  double depth_aim = depth_target, width_aim = width_target;
  // Depth alone selects the phase, and the small margin lets a breach that has arrived at the
  // collapse depth go on to the second one despite rounding.
  if (d.actual_value_1() < collapse_depth - 1e-9) {
    // The collapse ends at its own depth and width: a move never carries the faster first
    // phase past them.
    depth_aim = std::min(depth_target, collapse_depth);
    width_aim = std::min(width_target, std::max(collapse_width, base));
    if (collapse_period > 0.001) {
      depth_rate = collapse_depth / collapse_period;
      width_rate = collapse_width / collapse_period;
    }
  } else if (period > 0.001) {
    // Only what the collapse left over is spread over the period: from depth 1 to 4 in 60 seconds
    // is 0.05 per second.
    depth_rate = (full_depth - collapse_depth) / period;
    width_rate = (full_width - collapse_width - base) / period;
  }
  const double before = d.actual_value_1();
  // The status describes the depth only; the state returned for the width is dropped.
  d.status = move_to_target(d.actual_value_1(), depth_aim, usable(depth_rate), 0.5 * dt, full_depth);
  move_to_target(d.actual_value_2(), width_aim, usable(width_rate), 0.5 * dt, full_width);
  report_progress("Dam Failure", before, d.actual_value_1(), full_depth, site);
}

}  // namespace

void move_oc_failure(OperatingControl& d, double step_seconds, const OcChannelSite& site) {
  if (d.oc_type == nr::kOcPipeFailure) move_pipe_failure(d, step_seconds, site);
  else if (d.oc_type == nr::kOcDamFailure) move_dam_failure(d, step_seconds, site);
}

void control_channel(network_reader::OperatingControl& d, double hu, double hd, double bed_level,
                     const OcModel& model, double step_seconds, bool move_failures, const OcChannelSite& site,
                     const OcCulvertSection& culvert) {
  OcInputs& in = oc_inputs();
  in.hu = hu;
  in.hd = hd;
  // With hu = 2 and hd = 3, h1 is 3, h2 is 2, dh12 is 1 and dhud is -1, so only the last shows
  // reversed flow. All inputs must be set before the evaluation, which reads them from shared
  // storage.
  in.h1 = std::max(hu, hd);
  in.h2 = std::min(hu, hd);
  in.dh12 = std::fabs(hu - hd);
  in.dhud = hu - hd;
  in.bed_level = bed_level;
  in.time_hours = site.seconds / 3600.0;
  eval_operating_control(d, model);
  if (d.oc_type == network_reader::kOcPipeFailure || d.oc_type == network_reader::kOcDamFailure) {
    // A failure is evaluated on every pass, even when its movement is left to another caller.
    if (move_failures) move_oc_failure(d, step_seconds, site);
  } else {
    move_oc_structure(d, step_seconds, culvert);
  }
}

}  // namespace kivran::network_hydraulics
