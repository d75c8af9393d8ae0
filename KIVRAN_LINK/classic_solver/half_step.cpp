/*
 * Advances all 2D domains and the linked 1D network by one half step per call. A run is set up
 * once, every outer step resets the sweep directions, and the half steps are then taken with index
 * 1 to 2 x n_sub_steps in order. The clock, sweep directions, progress counts and Chezy counter
 * live in the run between calls, so skipping or repeating an index puts the domains out of step.
 * The driver does the work on a domain, which is made current before its fields are touched.
 */
#include "classic_solver/half_step.h"

#include <algorithm>

#include "commands/control_settings.h"
#include "core/exit_state.h"
#include "core/interrupt.h"
#include "core/messages.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "kivran/module_reset.h"

namespace kivran::classic_solver {

namespace {

// Both schedule errors end here. The message record is filled before the write call, which is
// handed only a number and a location.
[[noreturn]] void schedule_error(std::string_view line, std::string_view name, std::string_view detail2,
                                 std::string_view detail3) {
  core::MessageRecord& m = core::message_record();
  m.line(1) = std::string(line);
  m.detail(1) = "2D Domain = " + std::string(core::trim(name));
  m.detail(2) = std::string(detail2);
  m.detail(3) = std::string(detail3);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}

// Share of a domain's own half step that is done: with ratio 1 and 4 sub-steps, counts 1 to 4 give
// 0.25 to 1.0. The casts keep the division from truncating to zero.
double progress_of(std::int32_t count, std::int32_t ratio, std::int32_t n_sub) {
  return static_cast<double>(count) * static_cast<double>(ratio) / static_cast<double>(n_sub);
}

// The adaptive step of the outer step: the smallest Courant-limited step over the domains,
// each started from domain 1's step, then every domain's step.
void adaptive_step(HalfStepRun& run, HalfStepDriver& d) {
  const ClockSettings& s = run.clock.s;
  double e = 99999.0;
  for (int k = 1; k <= d.domain_count(); ++k) {
    d.make_current(k);
    // The driver changes c in place, so it is loaded again for each domain; otherwise one domain's
    // limit would become the next one's starting step.
    double c = run.domains[0].time_step;
    d.courant_limit(k, s.max_courant_number, s.max_step_growth, c);
    e = std::min(e, c);
  }
  // Limits of 2.0 s and 1.5 s give every domain 1.5 s. The step in hours must follow, because the
  // run-end, restart and pause tests use it.
  for (DomainStepping& x : run.domains) x.time_step = e;
  run.clock.time_step_hours = static_cast<real>(e / 3600.0);
}

// Maxima are taken before the counters are zeroed for the next half step. Negative depths are also
// summed: counts of 3 and then 5 leave a maximum of 5 and a total of 8.
void fold_counters(HalfStepRun& run) {
  HalfStepMaxima& m = run.maxima;
  SweepCounters& n = run.counters;
  m.neg_depth = std::max(m.neg_depth, n.neg_depth_count);
  m.wet_cells = std::max(m.wet_cells, run.wet_cell_count);
  m.fo = std::max(m.fo, n.fo_count);
  m.cs_1 = std::max(m.cs_1, n.cs_count_1);
  m.cs_2 = std::max(m.cs_2, n.cs_count_2);
  m.limit_3 = std::max(m.limit_3, n.limit_count_3);
  run.neg_depth_total += n.neg_depth_count;
  n = SweepCounters{};
  run.wet_cell_count = 0;
}

}  // namespace

HalfStepRun& half_step_run() {
  static HalfStepRun r;
  return r;
}

// The constant exists only so that the reset is registered during static initialisation.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { half_step_run() = HalfStepRun{}; });

void start_half_step_run(HalfStepRun& run, const HalfStepStart& s) {
  // Clearing first drops everything from an earlier run. Of the domain records passed in, ratio,
  // time step and parent survive, while the counts and directions are set afresh below.
  run = HalfStepRun{};
  run.domains = s.domains;
  for (DomainStepping& x : run.domains) {
    x.sweep_selector = 1;
    x.progress_count = x.sub_step_count = 0;
    x.progress = x.sub_step_fraction = 0.0;
    x.stepped = false;
  }
  run.n_sub_steps = std::max(s.n_sub_steps, 1);
  run.chezy_recalculation = s.chezy_recalculation;
  run.chezy_interval = s.chezy_interval;
  // Starts the counter part-way so the first recalculation comes early: an interval of 1 starts at
  // 2, and 2 / 2 passes the test on the very first call.
  run.chezy_recalc_counter = s.chezy_interval + 1;
  run.source_reset = s.source_reset;
  run.mass_balance_output = s.mass_balance_output;
  run.has_1d = s.has_1d;
  run.log_unit = s.log_unit;
  start_clock(run.clock, s.clock);
  run.started = true;
}

void check_schedule(const HalfStepStart& s, const std::vector<std::string>& names) {
  const std::int32_t n_sub = std::max(s.n_sub_steps, 1);
  auto name = [&](std::size_t k) { return k < names.size() ? std::string_view(names[k]) : std::string_view{}; };
  for (std::size_t k = 0; k < s.domains.size(); ++k) {
    const std::int32_t r = s.domains[k].ratio;
    // The r >= 1 test comes first, so a zero ratio never reaches the remainder. With 4 sub-steps,
    // ratios 1, 2 and 4 pass; ratio 3 would be due only at indices 1 and 5 instead of six times.
    if (r >= 1 && n_sub % r == 0) continue;
    schedule_error("ERROR 2247 - 2D domain timestep multiple does not divide the sub-steps of the primary timestep.",
                   name(k), "Timestep multiple = " + std::to_string(r), "Sub-steps = " + std::to_string(n_sub));
  }
  if (s.clock.adaptive() && n_sub > 1)
    schedule_error("ERROR 2248 - The adaptive 2D timestep cannot take more than one sub-step per timestep.",
                   name(0), "Sub-steps = " + std::to_string(n_sub), {});
}

void start_outer_step(HalfStepRun& run) {
  for (DomainStepping& x : run.domains) x.sweep_selector = 1;
}

bool report_1d_unstable(int status, std::int32_t& stop) {
  if (status != 1) return false;
  core::post_message(2, "ERROR 2203 - 1D KIVRAN (JOLDA) domain unstable.");
  stop = kFlagTrue;
  return true;
}

double classic_half_step(HalfStepRun& run, HalfStepDriver& d, std::int32_t index, std::int32_t& stop) {
  HalfStepClock& clock = run.clock;
  // The smaller of the two counts keeps every dom(k) lookup inside the run's list.
  const int n = std::min<int>(d.domain_count(), static_cast<int>(run.domains.size()));
  const std::int32_t n_sub = run.n_sub_steps;
  // With 4 sub-steps a domain of ratio 2 is due at indices 1, 3, 5 and 7, and one of ratio 1 at 1
  // and 5.
  auto due = [&](int k) { return domain_due(index, run.domains[static_cast<std::size_t>(k - 1)].ratio, n_sub); };
  auto dom = [&](int k) -> DomainStepping& { return run.domains[static_cast<std::size_t>(k - 1)]; };

  // The clock and run control.
  const double start = core::wall_clock_seconds();
  // Counted before the clock moves, since the fixed clock derives its time from this count; the
  // time is that of the end of this half step.
  ++clock.half_step_count;
  const bool last_half = index == 2 * n_sub;
  // Runs before the clock advances, so the pause message shows the time the previous half step
  // reached.
  pending_pause(clock, run.log_unit);
  if (clock.s.adaptive()) {
    // The step is chosen only on the first half step, so the U and V halves of an outer step have
    // the same length.
    if (index == 1 && n >= 1) adaptive_step(run, d);
    advance_adaptive_clock(clock, n >= 1 ? run.domains[0].time_step : 0.0);
  } else {
    advance_fixed_clock(clock);
  }
  const core::RunState& rs = core::run_state();
  RunEndInputs ends;
  // A signal since the last half step is asked about here; a stop ends the run after this
  // outer step.
  ends.user_interrupt = core::poll_user_interrupt();
  ends.auto_terminate_met = rs.auto_terminated;
  ends.last_max_change_time = static_cast<double>(commands::control_settings().end_stage.last_maximum_time);
  // Must come after the clock advance and before the lines below, which read the reported time and
  // cut-off flag it sets. The end time goes only to the caller; the model time stays as it is.
  const double handed_back = run_end_time(clock, ends);
  // What the other stages read of the run: its time, and a maximum cut-off.
  core::run_state().current_time = clock.reported_time;
  if (clock.cutoff_reached) core::run_state().end_after_maximums = true;
  update_time_text(clock);
  check_entry_time_constant(clock);

  // The Chezy trigger.
  if (run.chezy_recalculation && run.chezy_recalc_counter / 2 >= run.chezy_interval) {
    // The counter goes up once per half step, hence the division by two in the test.
    run.chezy_recalc_counter = 0;
    for (int k = 1; k <= n; ++k)
      if (due(k) && dom(k).sweep_selector == 1) {
        d.make_current(k);
        d.recalculate_chezy(k);
      }
  } else {
    ++run.chezy_recalc_counter;
  }

  // Sources are set anew by this call's boundary steps.
  if (run.source_reset)
    for (int k = 1; k <= n; ++k)
      if (due(k)) {
        d.make_current(k);
        d.reset_sources(k);
      }

  // Updates before the U sweeps.
  run.wet_cell_count = 0;
  const bool odd = index % 2 == 1;
  for (int k = 1; k <= n; ++k) {
    DomainStepping& x = dom(k);
    if (due(k) && x.sweep_selector == 1) {
      d.make_current(k);
      x.progress_count = 1;
      x.progress = progress_of(1, x.ratio, n_sub);
      d.step_update(k, clock.model_time, x.time_step, run.wet_cell_count);
    } else if (odd) {
      // A domain that is not due is counted once per call: here on odd half steps, in the sweep
      // loop on even ones.
      ++x.progress_count;
      x.progress = progress_of(x.progress_count, x.ratio, n_sub);
    }
  }

  // The sweeps; every due domain is swept whatever an earlier one did to `stop`.
  for (int k = 1; k <= n; ++k) {
    DomainStepping& x = dom(k);
    if (due(k)) {
      x.stepped = true;
      x.sub_step_count = 1;
      // Zero while the domain sweeps, then set at the end of the loop body: ratio 1 with 4
      // sub-steps gives 0.25 after the sweep and 0.5 after the next call.
      x.sub_step_fraction = 0.0;
      d.make_current(k);
      const bool u_sweep = x.sweep_selector == 1;
      if (!u_sweep) {
        x.progress_count = 1;
        x.progress = progress_of(1, x.ratio, n_sub);
      }
      d.sweep(k, u_sweep, clock.model_time, x.time_step, stop, run.counters, clock.time_text);
    } else {
      x.stepped = false;
      ++x.sub_step_count;
      if (!odd) {
        ++x.progress_count;
        x.progress = progress_of(x.progress_count, x.ratio, n_sub);
      }
    }
    x.sub_step_fraction = progress_of(x.sub_step_count, x.ratio, n_sub);
  }

  // Needs the counts of all sweeps, and leaves them at zero for the next half step.
  fold_counters(run);
  if (last_half && restart_due(clock)) {
    for (int k = 1; k <= n; ++k) {
      d.make_current(k);
      d.write_restart(k);
    }
    // Moves the next restart time, so it waits until every domain has been written. It also raises
    // the flag that the 1D call below passes on.
    restart_times_after_write(clock);
  }
  if (last_half) arm_pause(clock);
  clock.wall_time_2d += core::wall_clock_seconds() - start;

  // The 1D network over the half step.
  if (run.has_1d) {
    const double t1 = core::wall_clock_seconds();
    std::vector<std::int32_t>& stepped = run.stepped_flags;
    std::vector<double>& fractions = run.fractions;
    // The lists are kept in the run, so an unchanged domain count needs no new allocation.
    stepped.resize(static_cast<std::size_t>(n));
    fractions.resize(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
      stepped[static_cast<std::size_t>(k - 1)] = flag_of(dom(k).stepped);
      fractions[static_cast<std::size_t>(k - 1)] = dom(k).sub_step_fraction;
    }
    JoldaStepCall call;
    call.first_half = odd;
    call.last_half = last_half;
    if (!odd) {
      call.restart_request = clock.restart_written;
      call.restart_file = clock.s.restart_file;
      // After a restart at 2.0 h with an interval of 0.5 h, the next time is already 2.5 h; taking
      // the interval off gives back 2.0 h.
      call.restart_time = clock.s.restart_next_time - clock.s.restart_interval;
    }
    call.stepped = stepped;
    call.sub_step_fraction = fractions;
    call.n_domains = n;
    const int status = d.jolda_step(call);
    if (!odd) clock.restart_written = false;
    // An unstable network skips the mass balance and the direction flip, and leaves this 1D call
    // out of the wall time.
    if (report_1d_unstable(status, stop)) return handed_back;
    clock.wall_time_1d += core::wall_clock_seconds() - t1;
  }

  // The mass balance of the due domains.
  if (run.mass_balance_output) {
    const double t2 = core::wall_clock_seconds();
    for (int k = 1; k <= n; ++k)
      if (due(k)) {
        d.make_current(k);
        // Must precede the flip below, because it reports the direction just swept.
        d.mass_balance(k, dom(k).sweep_selector == 1);
      }
    clock.wall_time_2d += core::wall_clock_seconds() - t2;
  }

  // The next half step of each due domain is the other direction.
  for (int k = 1; k <= n; ++k)
    if (due(k)) dom(k).sweep_selector = dom(k).sweep_selector == 1 ? 2 : 1;
  return handed_back;
}

}  // namespace kivran::classic_solver
