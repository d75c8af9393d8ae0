// Boundary event names and zero flow, simulation times and time steps, iterations and
// 2D/2D links, sweeps and warm-up.

#include <algorithm>

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/run_options.h"

namespace kivran::commands {

namespace {

std::string as_text(real v) { return std::string(core::trim(core::real_to_text(v))); }
std::string hours_echo(real v, int width) { return "set to" + core::edit_f_whole(v, width, 3) + " hours"; }

// ---- boundary event names --------------------------------------------------------------------

void bc_event_source(const CommandText& t) {
  BoundaryEventSettings& bc = control_settings().bc_events;
  const std::string value = core::str_adjustl_trim(t.value);
  echo("set to \"" + value + "\"");
  if (bc.bc_event_text_used) {
    post_numbered_message("ERROR 0030 - Cannot use \"BC Event Source\" and \"BC Event Text\" together.");
    option_error();
  }
  if (bc.bc_event_source_count >= kMaxEventSources) {
    post_numbered_message("ERROR 0031 - Exceeded limit of allowable BC Event Sources.",
                          "Limit = " + std::to_string(kMaxEventSources));
    option_error();
  }
  const auto n = static_cast<std::size_t>(++bc.bc_event_source_count);
  at1(bc.bc_event_source_text, n) = core::get_field(value, '|', 1).substr(0, 100);
  at1(bc.bc_event_source_name, n) = core::get_field(value, '|', 2).substr(0, 100);
  if (at1(bc.bc_event_source_text, n).empty()) {
    post_numbered_message("ERROR 0032 - Event Source Text blank.  Use \"|\" to separate Source Text and Name.");
    option_error();
  }
  if (at1(bc.bc_event_source_name, n).empty()) {
    post_numbered_message("ERROR 0033 - Event Source Name blank.  Use \"|\" to separate Source Text and Name.");
    option_error();
  }
  bc.bc_event_sources_used = true;
}

void bc_event_text(const CommandText& t) {
  BoundaryEventSettings& bc = control_settings().bc_events;
  if (bc.bc_event_source_count != 0)
    fatal_message("ERROR 0034 - Cannot use \"BC Event Text\" and \"BC Event Source\" together.");
  bc.bc_event_source_text[0] = core::str_adjustl_trim(t.value).substr(0, 100);
  bc.bc_event_text_used = true;
  echo("set to \"" + bc.bc_event_source_text[0] + "\"");
}

void bc_event_name(const CommandText& t) {
  if (first_pass_view().events_given())
    fatal_message("ERROR 0036 - Cannot use \"BC Event Name ==\" if using -e option or \"Model Events ==\".");
  BoundaryEventSettings& bc = control_settings().bc_events;
  bc.bc_event_name = core::str_adjustl_trim(t.value).substr(0, 100);
  echo("set to \"" + bc.bc_event_name + "\"");
}

void bc_zero_flow(const CommandText& t) {
  BoundaryEventSettings& bc = control_settings().bc_events;
  bc.bc_zero_flow_start = core::str_contains_nocase(t.value, "START");
  bc.bc_zero_flow_end = core::str_contains_nocase(t.value, "END");
  const bool off = core::str_contains_nocase(t.value, "OFF");
  const bool any = bc.bc_zero_flow_start || bc.bc_zero_flow_end;
  if (off == any) option_error();  // OFF with START or END, or none of the three
  echo(off ? "set to OFF" : bc.bc_zero_flow_start ? "set to START " : "set to END ");
}

// ---- times and time steps ----------------------------------------------------------------------

void start_time_series_output(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.time_series_output_start = read_real(t.value);
  echo(hours_echo(ts.time_series_output_start, 10));
}

void auto_terminate_start_time(const CommandText& t) {
  control_settings().times.auto_terminate_start_time = read_real(t.value);
}

void end_after_maximum_start_time(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.end_after_maximum_start_time = read_real(t.value);
  echo(hours_echo(ts.end_after_maximum_start_time, 12));
}

namespace {

// The -st and -et switches win over the control file.
void set_time(const CommandText& t, real& time, bool overridden, double override_hours,
              std::string_view ignored) {
  if (overridden) {
    echo(ignored);
    time = static_cast<real>(override_hours);
    return;
  }
  time = read_real(t.value);
  echo(hours_echo(time, 12));
}

}  // namespace

void start_time(const CommandText& t) {
  const core::RunOptions& o = core::run_options();
  set_time(t, control_settings().times.start_time, o.start_time_override, o.start_time_hours,
           "Ignored due to -st command line option.");
}

void end_time(const CommandText& t) {
  const core::RunOptions& o = core::run_options();
  set_time(t, control_settings().times.end_time, o.end_time_override, o.end_time_hours,
           "Ignored due to -et command line option.");
}

void end_after_maximum(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.end_after_maximum = read_real(core::get_field(t.value, '|', 1));
  const std::string tolerance = core::get_field(t.value, '|', 2);
  if (core::count_numbers_in_text(tolerance) == 1) ts.end_after_maximum_tolerance = read_real(tolerance);
  echo("set to " + as_text(ts.end_after_maximum) +
       " hours after maximums have been reached using a height tolerance of " +
       as_text(ts.end_after_maximum_tolerance) + ".");
}

void maximum_courant_number(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.maximum_courant_number = read_real(t.value);
  if (first_pass_view().defaults_level() < 2013) ts.control_number_factor_effective = ts.maximum_courant_number;
  echo("set to" + core::edit_f_whole(ts.maximum_courant_number, 8, 2));
}

void control_number_factor(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  const int n = core::count_numbers_in_text(t.value);
  if (n == 3) {
    std::array<real, 3> f{};
    std::string_view rest = t.value;
    for (real& v : f) {
      const auto start = rest.find_first_not_of(" ,");
      rest.remove_prefix(start == std::string_view::npos ? rest.size() : start);
      const auto end = std::min(rest.find_first_of(" ,"), rest.size());
      v = read_real(rest.substr(0, end));
      rest.remove_prefix(end);
    }
    ts.control_number_factor = real(1.0);
    ts.control_number_factor_nu = f[0];
    ts.control_number_factor_nc = f[1];
    ts.control_number_factor_nd = f[2];
    echo("set to nu " + core::edit_f_whole(f[0], 8, 3) + ", nc " + core::edit_f_whole(f[1], 8, 3) + ", nd " +
         core::edit_f_whole(f[2], 8, 3));
  } else if (n == 1) {
    ts.control_number_factor = read_real(t.value);
    echo("set to" + core::edit_f_whole(ts.control_number_factor, 8, 3));
  } else {
    fatal_message("ERROR 2463 - Expecting either 1 or 3 numbers after \"Control Number Factor\" command.",
                  "Found = " + std::to_string(n));
  }
  ts.control_number_factor_effective = ts.control_number_factor;
}

void timestep_maximum_increase(const CommandText& t) {
  const real percent = read_real(t.value);
  control_settings().times.timestep_maximum_increase = real(1.0) + percent / real(100.0);
  echo("set to" + core::edit_f_whole(percent, 5, 2));
}

// AUTO, or a number of seconds.
real automatic_or_seconds(const CommandText& t) {
  if (core::str_contains_nocase(t.value, "AUTO")) {
    echo("set to AUTOMATIC");
    return real(-1.0);
  }
  const real v = read_real(t.value);
  echo("set to " + as_text(v) + " seconds");
  return v;
}

void timestep_maximum(const CommandText& t) { control_settings().times.timestep_maximum = automatic_or_seconds(t); }
void timestep_minimum(const CommandText& t) { control_settings().times.timestep_minimum = automatic_or_seconds(t); }

void timestep_during_warmup(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.timestep_during_warmup = read_real(t.value);
  echo("set to" + core::edit_f_whole(ts.timestep_during_warmup, 10, 3) + " seconds");
}

void timestep_repeat(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  ts.timestep_repeat = read_int(t.value);
  echo("set to" + core::pad_left(std::to_string(ts.timestep_repeat), 3));
}

void timestep(const CommandText& t) {
  TimeSettings& ts = control_settings().times;
  const InterpreterState& st = interpreter_state();
  ts.timestep_is_initial = core::str_contains_nocase(t.command, "INITIAL");
  const real dt = read_real(t.value);
  echo("set to" + core::edit_f_whole(dt, 10, 3) + " seconds");
  if (!(dt > real(1.0e-7)))
    fatal_message("ERROR 2106 - Specified timestep less than zero.", "Timestep = " + as_text(dt));
  if (st.in_domain_block)
    at1(ts.domain_timestep,
        static_cast<std::size_t>(core::at1(st.domain_block_stack, st.domain_block_depth))) = dt;
  else
    ts.timestep = dt;
}

// ---- iterations, 2D/2D links, sweeps, warm-up -----------------------------------------------

void number_iterations(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  it.number_iterations = read_int(t.value);
  echo("set to" + core::pad_left(std::to_string(it.number_iterations), 3) + " per timestep");
}

void number_2d2d_link_iterations(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  it.number_2d2d_link_iterations = read_int(t.value);
  echo("set to" + core::pad_left(std::to_string(it.number_2d2d_link_iterations), 3) + " per timestep");
}

void link_2d2d_approach(const CommandText& t) {
  static constexpr std::string_view kMethods[] = {"METHOD A", "METHOD B", "METHOD C", "METHOD D"};
  const int m = option_index(t.value, {kMethods[0], kMethods[1], kMethods[2], kMethods[3]});
  control_settings().iterations.link_2d2d_approach = m;
  echo(kMethods[m - 1]);
}

void link_2d2d_distribute_flow(const CommandText& t) {
  const bool on = on_off(t.value);
  control_settings().iterations.link_2d2d_distribute_flow = on;
  echo(on ? "switched on" : "switched off");
}

void link_2d2d_velocity_head_factor(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  const real factor = std::clamp(read_real(t.value), real(-1.0), real(1.0));
  echo("set to " + as_text(factor));
  it.link_2d2d_velocity_head_negative = factor < real(0.0);
  it.link_2d2d_velocity_head_factor = factor < real(0.0) ? -factor : factor;
}

void link_2d2d_weighting_factor(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  it.link_2d2d_weighting_factor = std::clamp(read_real(t.value), real(0.0), real(1.0));
  echo("set to " + as_text(it.link_2d2d_weighting_factor));
}

void link_2d2d_global_stability_factor(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  it.link_2d2d_global_stability_factor = std::max(read_real(t.value), real(0.001));
  echo("set to " + as_text(it.link_2d2d_global_stability_factor));
}

void first_sweep_direction(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  if (core::str_contains_nocase(t.value, "AUTOMATIC")) {
    it.first_sweep_automatic = true;
    echo("Stelling Approach");
    return;
  }
  const bool positive = core::str_contains_nocase(t.value, "POSITIVE");
  if (positive || core::str_contains_nocase(t.value, "NEGATIVE")) {
    it.first_sweep_automatic = false;
    it.first_sweep_direction.fill(positive ? real(1.0) : real(-1.0));
    core::console_text(positive ? "positive direction" : "negative direction");
  }
  it.sweep_alternating = core::str_contains_nocase(t.value, "ALTERNATING");
  echo(it.sweep_alternating ? ", alternating approach" : ", non-alternating approach");
}

void warmup_time(const CommandText& t) {
  IterationSettings& it = control_settings().iterations;
  it.warmup_time = read_real(t.value);
  echo(hours_echo(it.warmup_time, 10));
}

constexpr CommandRule kBcEventRules[] = {
    {"BC EVENT SOURCE", MatchKind::contains, {}, {}, bc_event_source, "BC Event Source"},
    {"BC EVENT TEXT", MatchKind::contains, {}, {}, bc_event_text, "BC Event Text"},
    {"BC EVENT NAME", MatchKind::contains, {}, {}, bc_event_name, "BC Event Name"},
    {"BC ZERO FLOW", MatchKind::contains, {}, {}, bc_zero_flow, "BC Zero Flow"},
};

constexpr CommandRule kTimeRules[] = {
    {"START TIME SERIES OUTPUT", MatchKind::contains, {}, {}, start_time_series_output,
     "Start Time Series Output"},
    {"Auto Terminate Start Time", MatchKind::contains, {}, {}, auto_terminate_start_time,
     "Auto Terminate Start Time"},
    {"END AFTER MAXIMUM", MatchKind::contains, "START TIME", {}, end_after_maximum_start_time,
     "End After Maximums Start Time"},
    {"START TIME", MatchKind::contains, {}, {}, start_time, "Start Time"},
    {"END AFTER MAXIMUM", MatchKind::contains, {}, {}, end_after_maximum, "End After Maximums"},
    {"END TIME", MatchKind::contains, {}, {}, end_time, "End Time"},
    {"MAXIMUM COURANT NUMBER", MatchKind::contains, {}, {}, maximum_courant_number, "Maximum Courant Number"},
    {"CONTROL NUMBER FACTOR", MatchKind::contains, {}, {}, control_number_factor, "Control Number Factor"},
    {"TIMESTEP MAXIMUM INCREASE", MatchKind::contains, {}, {}, timestep_maximum_increase,
     "Timestep Maximum Increase"},
    {"TIMESTEP MAXIMUM", MatchKind::contains, {}, {}, timestep_maximum, "Timestep Maximum"},
    {"TIMESTEP DURING WARMUP", MatchKind::contains, {}, {}, timestep_during_warmup, "Timestep During Warmup"},
    {"TIMESTEP UNSTABLE", MatchKind::contains, {}, {}, timestep_minimum, "Timestep Unstable"},
    {"TIMESTEP MINIMUM", MatchKind::contains, {}, {}, timestep_minimum, "Timestep Minimum"},
    {"TIMESTEP REPEAT", MatchKind::contains, {}, {}, timestep_repeat, "Timestep Repeat"},
    {"TIMESTEP", MatchKind::contains, {}, {}, timestep, "Timestep Initial"},
};

constexpr CommandRule kIterationRules[] = {
    {"NUMBER ITERATIONS", MatchKind::contains, {}, {}, number_iterations, "Number Iterations"},
    {"NUMBER 2D2D LINK ITERATIONS", MatchKind::contains, {}, {}, number_2d2d_link_iterations,
     "Number 2D2D Link Iterations"},
    {"LINK 2D2D APPROACH", MatchKind::contains, {}, {}, link_2d2d_approach, "Link 2D2D Approach"},
    {"LINK 2D2D DISTRIBUTE FLOW", MatchKind::contains, {}, {}, link_2d2d_distribute_flow,
     "Link 2D2D Distribute Flow"},
    {"LINK 2D2D ADJUST VELOCITY HEAD FACTOR", MatchKind::contains, {}, {}, link_2d2d_velocity_head_factor,
     "Link 2D2D Adjust Velocity Head Factor"},
    {"LINK 2D2D WEIGHTING FACTOR", MatchKind::contains, {}, {}, link_2d2d_weighting_factor,
     "Link 2D2D Weighting Factor"},
    {"LINK 2D2D GLOBAL STABILITY FACTOR", MatchKind::contains, {}, {}, link_2d2d_global_stability_factor,
     "Link 2D2D Global Stability Factor"},
    {"FIRST SWEEP DIRECTION", MatchKind::contains, {}, {}, first_sweep_direction, "First Sweep Direction"},
    {"WARMUP TIME", MatchKind::contains, {}, {}, warmup_time, "Warmup Time"},
};

}  // namespace

std::span<const CommandRule> bc_event_rules() { return kBcEventRules; }
std::span<const CommandRule> time_rules() { return kTimeRules; }
std::span<const CommandRule> iteration_rules() { return kIterationRules; }

}  // namespace kivran::commands
