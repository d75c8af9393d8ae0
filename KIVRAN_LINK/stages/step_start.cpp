/*
 * Each call of kivran_s4b opens one time step: it decides which outputs fall due, checks the
 * gauge, fills the cells a host reads, tracks the mass balance, shows progress and then writes the
 * outputs. Its state lives in the shared time loop and half-step records, so it carries over from
 * call to call. Scheduling comes first because it sets output_due and slot_due; the gauge check
 * may then change output_due, and dispatch_outputs acts on both. Model times are in hours, and
 * half a step is the tolerance for the output, plot and mass-balance schedules.
 */
#include "stages/step_start.h"

#include <algorithm>
#include <cmath>

#include "classic_solver/half_step.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "commands/pass2_records.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/status_log.h"
#include "core/text.h"
#include "core/timers.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/support_misc.h"
#include "classic_run/classic_run.h"
#include "stages/end_of_run.h"
#include "stages/gauge_triggers.h"
#include "stages/jolda_run.h"
#include "classic_run/plot_output_run.h"
#include "stages/setup_s1.h"
#include "run_outputs/workspace_outputs.h"
#include "stages/stage_services.h"
#include "run_state/summaries.h"
#include "time_step/mass_balance.h"

namespace kivran::stages {

namespace {

namespace cs = kivran::classic_solver;
using commands::ControlSettings;

// A host puts this value in w.ia[19] to have a step's outputs run again; kivran_s4b clears the
// cell when it finds it.
constexpr std::int32_t kRepeatMarker = -39293199;
// Kept below the largest 64-bit integer, about 9.2e18, so that llround in display_value gets a
// number it can represent.
constexpr double kDisplayLimit = 2.0e18;

// Returns an owned string, so the result outlives the temporaries that callers pass in.
std::string t(std::string_view s) { return std::string(core::trim(s)); }

// Who hosts the engine: the host that repeats a step's outputs, the two that probe a cell,
// and an outside 1D scheme. A console run has none.
bool repeat_host() { return run_state::caller_flags().zq_host; }
bool probe_host() { return run_state::caller_flags().zq_host || run_state::caller_flags().px3_host; }
bool outside_1d_host() { return run_state::caller_flags().ulma_host; }

// The set number separates three uses: 1 for the report at each mass-balance interval, 2 for the
// progress line and 3 for the tracking at every step.
time_step::MassBalanceResult mass_balance_set(int set, double hours) {
  const control_passes::ZoneOutputs& z = control_passes::zone_outputs();
  time_step::MassBalanceUnits u;
  u.mb = z.mb_combined_unit;
  u.mb_2d = z.mb_2d_unit;
  u.mb_1d = run_state::one_d_setup_record().mb_1d;
  return time_step::report_mass_balance(u, set, hours, static_cast<int>(classic_run::current_run().domains.size()));
}

// The water level of cell (i, j) of a classic domain at the second time level.
double level_at(int domain, int i, int j) {
  // Domains count from 1. Both an unknown domain number and a cell outside the grid give -99999,
  // the value for "no level", so callers need no range check of their own.
  const std::vector<cs::ClassicDomain<real>>& ds = classic_run::current_run().domains;
  if (domain < 1 || static_cast<std::size_t>(domain) > ds.size()) return -99999.0;
  const cs::ClassicDomain<real>& d = ds[static_cast<std::size_t>(domain - 1)];
  return d.g.inside(i, j) ? static_cast<double>(d.f.h2[d.g.at(i, j)]) : -99999.0;
}

// With a gauge in this domain the crossings alone decide output_due: it is cleared first and set
// again when a level is crossed. slot_due is left as it was, so when only a crossing caused the
// output, dispatch_outputs takes its other branch and makes the current time the output time.
void gauge_check(run_state::TimeLoop& loop, const std::string& time_text, int log) {
  run_state::GaugeLevels& g = loop.gauge;
  loop.output_due = false;
  for (double level : gauge_crossings(g, level_at(g.domain, g.i, g.j))) {
    core::write_console_and_log(log, gauge_line(level, time_text));
    loop.output_due = true;
    // schedule_output_slots has cleared zone 0 because a gauge is defined, so its enabled slots
    // become due here and nowhere else. As there, index 0 is passed over.
    for (int k = 1; k < run_state::kOutputSlots; ++k) {
      run_state::OutputSlot& s = loop.zones.at(0)[static_cast<std::size_t>(k)];
      s.due = s.enabled;
    }
  }
}

// Runs once per step when mass-balance output is on. It writes the interval report when that is
// due, updates the peaks and their times, and stores the step in the time series.
void track_mass_balance(run_state::TimeLoop& loop, double t_now, double tol, int log) {
  run_state::MassBalanceTrack& m = loop.mb;
  const cs::HalfStepClock& clock = cs::half_step_run().clock;
  // The schedule moves by whole intervals from its own last value and not from t_now, so steps
  // that do not hit the grid exactly cause no drift.
  if (loop.mb_next < t_now + tol) {
    mass_balance_set(1, t_now);
    loop.mb_next += loop.mb_interval_h;
    core::write_run_time_line(t_now, core::wall_clock_seconds() - loop.wall_start, clock.wall_time_1d,
                              clock.wall_time_2d);
  }
  const time_step::MassBalanceResult r = mass_balance_set(3, t_now);
  const double cme = r.cum_me, dv = r.dvol;
  // Peaks compare magnitudes and use a strict test, so a negative error counts like a positive one
  // and the earliest of equal peaks keeps its time. The volume extremes below keep their sign.
  if (std::fabs(cme) > m.peak_cme) m.peak_cme = std::fabs(cme), m.time_peak_cme = t_now;
  m.max_dv = std::max(m.max_dv, dv);
  m.min_dv = std::min(m.min_dv, dv);
  // The change since the previous call; previous_dv must be replaced only after the difference is
  // taken.
  const double ddv = dv - m.previous_dv;
  m.previous_dv = dv;
  if (std::fabs(ddv) > m.peak_ddv) m.peak_ddv = std::fabs(ddv), m.time_peak_ddv = t_now;
  // Volumes become mean flows over the given 2D step, even when an adaptive step is shorter.
  const double qi = r.tot_vol_in / loop.largest_step_s, qo = r.tot_vol_out / loop.largest_step_s;
  if (std::fabs(qi) > m.peak_qi) m.peak_qi = std::fabs(qi), m.time_peak_qi = t_now;
  if (std::fabs(qo) > m.peak_qo) m.peak_qo = std::fabs(qo), m.time_peak_qo = t_now;
  m.latest_cme = cme;

  // Records stay on the grid of the given 2D step: an adaptive step that has not yet reached
  // the next record's time overwrites the current one.
  const std::int32_t next = m.record + 1;
  // With a start at 0 h and a given step of 36 s, record 2 belongs to 0.02 h. An adaptive step at
  // 0.015 h therefore writes over record 1, and the first one at 0.02 h or later opens record 2.
  // The test for record >= 1 lets the very first call open record 1.
  const bool adaptive = commands::control_settings().times.maximum_courant_number > real(1e-5);
  if (adaptive && m.record >= 1 && t_now < loop.start_time + next * loop.largest_step_s / 3600.0) {
    // the index stays
  } else if (next > m.limit) {
    // The flag keeps the warning to one showing, although this branch is taken again at later
    // steps.
    if (!m.warned) {
      core::MessageRecord& msg = core::message_record();
      msg.line(1) = "WARNING 2239 - Mass balance tracking time-series records exceeded allocated limit of " +
                    t(core::int_to_text(m.limit)) + ", please contact " + std::string(core::kSupportContact);
      msg.line(2) = "If running ULMA-KIVRAN, this maybe caused by the ULMA timestep not equalling half the KIVRAN timestep.";
      msg.line(3) = "May also occur if using adaptive timestepping.";
      core::gis_write_message(1, msg.msg_x, msg.msg_y);
      m.warned = true;
    }
    // Once the series is full, later steps overwrite its last record, so the index never passes
    // the limit.
    m.record = m.limit;
  } else {
    m.record = next;
  }
  // Records count from 1 and the arrays from 0.
  const auto k = static_cast<std::size_t>(m.record - 1);
  m.cme[k] = static_cast<real>(cme);
  m.dv[k] = dv;
  m.ddv[k] = ddv;
  m.qi[k] = qi;
  m.qo[k] = qo;
  (void)log;
}

bool any_zone_tracks_extremes() {
  for (const control_passes::ZoneOutputRecord& z : control_passes::zone_outputs().zones)
    if (z.settings.maxima || z.settings.minima) return true;
  return false;
}

// The display interval selects the form: negative shows nothing, 0 prints a dot per step, and a
// positive number prints a full line at each multiple of it.
void show_progress(run_state::TimeLoop& loop, const run_state::WorkspaceRefs& w, double t_now, int log) {
  const ControlSettings& c = commands::control_settings();
  const std::int32_t every = c.series_display.screen_log_display_interval;
  cs::HalfStepRun& run = cs::half_step_run();
  const bool mass_balance = c.series_display.mass_balance_output;
  auto clear_counts = [&] {
    loop.count_1d = 0;
    run.maxima.reset();
  };
  if (every < 0) return clear_counts();
  if (every == 0) {
    core::console_text(".");
    return clear_counts();
  }
  // Returns without clearing the counts, so they go on collecting until the next line. With an
  // interval of 10, the line of step 20 covers what has gathered since step 10.
  if (loop.step_counter % every != 0) return;
  DisplayInputs in;
  in.step = loop.step_counter;
  in.time_text = run.clock.time_text;
  in.count_1d = loop.count_1d;
  in.neg_depth = run.maxima.neg_depth;
  in.wet = run.maxima.wet_cells;
  in.weirs = c.end_stage.weirs_on;
  in.free_overfall = c.end_stage.free_overfall_on;
  in.cs_1 = run.maxima.cs_1;
  in.cs_2 = run.maxima.cs_2;
  in.fo = run.maxima.fo;
  in.gauge_level = loop.display_gauge_level;
  in.mass_balance = mass_balance;
  if (mass_balance) {
    const time_step::MassBalanceResult r = mass_balance_set(2, t_now);
    in.ce[0] = r.cum_me;
    in.ce[1] = r.cum_me_1d;
    in.ce[2] = r.cum_me_2d;
    // Volumes of set 2 are spread over the display period, where track_mass_balance divides those
    // of set 3 by the step.
    in.qi = r.tot_vol_in / loop.display_period_s;
    in.qo = r.tot_vol_out / loop.display_period_s;
    in.dv = r.dvol;
    // The outside 1D scheme gets the same figures as the line. They change only at steps that show
    // a line; between them the cells are not written here.
    if (outside_1d_host() && w.a != nullptr && w.d != nullptr) {
      w.a[1] = static_cast<real>(r.cum_me);
      w.d[0] = in.qi;
      w.d[1] = in.qo;
      w.d[2] = in.dv;
    }
  }
  in.max_tracking = any_zone_tracks_extremes();
  // Without a 1D network or map-output maxima, no maximum rose: 0 and 100 per cent.
  in.mx_1d = 0;
  in.mx_2d = 100;
  // Hours since a maximum last rose.
  in.mx_hours = t_now - static_cast<double>(c.end_stage.last_maximum_time);
  in.adaptive = c.times.maximum_courant_number > real(1e-5);
  if (!run.domains.empty()) in.dt_s = run.domains[0].time_step;
  const std::string line = display_line(in);
  // The window is sized once, when the first line is ready, because its width follows from that
  // line, with at least 70 columns. The flag is dropped even for hosted runs or runs without a
  // console, which leave the window alone.
  if (loop.window_pending) {
    if (!run_state::caller_flags().no_console && !run_state::caller_flags().hosted)
      core::set_console_window(0, 0, 40, std::max<int>(70, static_cast<int>(line.size())));
    loop.window_pending = false;
  }
  core::write_console_and_log(log, line);
  clear_counts();
}

// The outputs of the step.
void dispatch_outputs(run_state::TimeLoop& loop, void* const links[5], const run_state::WorkspaceRefs& w, bool stopped, double t_now,
                      double tol, int log) {
  const ControlSettings& c = commands::control_settings();
  cs::HalfStepClock& clock = cs::half_step_run().clock;
  const int n_domains = static_cast<int>(classic_run::current_run().domains.size());

  const double cpu = run_state::process_cpu_seconds();
  const std::int64_t second = run_state::now_second();
  if (loop.output_due && loop.slot_due) {
    // After an instability the line shows the time really reached and not the slot's planned time.
    const double shown = stopped ? t_now : loop.output_time;
    const double wall = static_cast<double>(second - run_state::stage_one_record().run_start_second) / 3600.0;
    core::write_console_and_log(log, "Writing Output at: " + t(run_state::run_time_text(shown)) + "  Clock Time: " +
                                         t(run_state::run_time_text(wall)) + "  CPU Time: " + t(run_state::run_time_text(cpu / 3600.0)));
  } else {
    // No scheduled slot is behind this step, so a gauge output or a tracking call below carries
    // the current time.
    loop.output_time = t_now;
  }

  // Plot output and long profiles: extremes every step, values at their times.
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  // The table list may be shorter than the list of domains, so the index is checked before use.
  auto has_po = [&](int d) {
    const auto k = static_cast<std::size_t>(d - 1);
    return k < po.size() && (!po[k].entries.empty() || !po[k].profiles.empty());
  };
  bool any_po = false;
  for (int d = 1; d <= n_domains; ++d) any_po = any_po || has_po(d);
  auto sample = [&](bool tracking) {
    for (int d = 1; d <= n_domains; ++d) {
      if (!has_po(d)) continue;
      geometry_control::kdinit_2d_domain(d);
      classic_run::sample_domain_plot_output(d, tracking, loop.po_record, t_now);
    }
  };
  // Fixed before any sampling, so that the structure maxima and the value samples of this step
  // agree on whether a record is due.
  const bool po_due = loop.po_next < t_now + tol;
  if (c.map_output.maximums_and_minimums_time_series) {
    sample(true);
    run_outputs::track_structure_maxima(t_now, po_due);
  }
  if (any_po && po_due) {
    // At the limit the index is put back and the last record is overwritten; the warning comes
    // again at each further due time.
    if (++loop.po_record > loop.po_record_limit) {
      core::MessageRecord& m = core::message_record();
      m.line(1) = "WARNING 2095 - Array limits exceeded for 2D PO (Plot Output).";
      m.line(2) = "Limit = " + t(core::int_to_text(loop.po_record_limit));
      core::gis_write_message(1, m.msg_x, m.msg_y);
      loop.po_record = loop.po_record_limit;
    }
    ++loop.lp_record;
    sample(false);
  }
  // The schedule advances even when no domain has plot output, because track_structure_maxima
  // depends on it too.
  if (po_due) {
    loop.po_scheduled += loop.po_interval_h;
    loop.po_next = loop.po_scheduled;
  }

  // The map output: at every step once maximum tracking has started, so that no peak
  // between two output times is lost, and whenever an output is due.
  const bool tracking = any_zone_tracks_extremes() && t_now >= static_cast<double>(c.end_checks.maximums_track_start);
  if (tracking || loop.output_due) {
    run_state::EndOfRunServices& e = run_state::end_of_run_services();
    // The map output is an installed entry point that may be empty, so it is checked before the
    // call.
    core::need(e.write_map_output, "The map output is");
    double work = 0;  // the map output's own work value
    e.write_map_output(t_now, loop.output_due, false, false, loop.output_time, links[0], &work, links[1], links[2],
                       links[3], links[4], w);
    if (c.series_display.write_po_online && loop.output_due) {
      // The 1D files and layers with the records stored so far.
      if (run_state::end_of_run_settings().one_d_outputs) geometry_control::call_write_1d_mm_layers({}, {}, {});
      if (any_po && loop.po_record > 0) {
        classic_run::write_po_online(run_state::end_of_run_settings().po_csv_unit);
      }
    }
  }

  // The summary file, on the wall clock.
  if (loop.ksf_interval > 0 && second - loop.ksf_last_second > loop.ksf_interval) {
    write_run_summary("RUNNING");
    loop.ksf_last_second = second;
  }

  // Route cut-offs.
  if (geometry_control::kgc_layer_state().route_table.count() > 0)
    for (int d = 1; d <= n_domains; ++d) {
      geometry_control::kdinit_2d_domain(d);
      classic_run::track_domain_route_cutoffs(d, t_now, loop.largest_step_s);
    }

  // Gauge triggers.
  if (run_state::end_of_run_settings().gauge_levels)
    for (int d = 1; d <= n_domains; ++d) {
      geometry_control::kdinit_2d_domain(d);
      record_gauge_triggers(d, t_now);
    }

  // The step after an instability is the last.
  if (stopped) {
    core::MessageRecord& m = core::message_record();
    m.line(1) = "ERROR 2998 - Model unstable at time " + t(clock.time_text) + ".";
    core::gis_write_message(2, m.msg_x, m.msg_y);
  }
}

}  // namespace

// The flags of all slots are set anew on each call, while count and next advance only for those
// that are due. output_time is left unchanged if none is.
bool schedule_output_slots(std::vector<run_state::ZoneSlots>& zones, double t_now, double dt, bool stop, bool gauge_defined,
                           double& output_time) {
  const double tol = dt / 2.0;
  bool any = false;
  for (std::size_t z = 0; z < zones.size(); ++z)
    for (int k = 1; k < run_state::kOutputSlots; ++k) {
      run_state::OutputSlot& s = zones[z][static_cast<std::size_t>(k)];
      if (z == 0 && gauge_defined) {
        s.due = false;
        continue;
      }
      // With start 0, interval 1, count 1 and a step of 0.1, the slot for hour 1 is due at t =
      // 0.96, since 1 < 0.96 + 0.05. A slot without an interval is due only at a stop.
      s.due = s.enabled && ((s.next < t_now + tol && s.interval_given && t_now - tol < s.end) || stop);
      if (!s.due) continue;
      // Times come from start + count * interval, so rounding does not add up over many outputs.
      // The cap matters at a stop: with end 2.5 and count 3, the time is 2.5 and not 3.
      output_time = std::min(s.start + s.count * s.interval_h, s.end);
      ++s.count;
      s.next = s.start + s.count * s.interval_h;
      any = true;
    }
  return any;
}

// Take a level of 2.0 with tolerance 0.05. A rise from 1.98 to 2.01 reports and disarms it; moves
// to 1.99 and 2.02 are ignored; 2.10 arms it again without a crossing; a fall to 1.97 then reports
// it once more. This keeps ripples around a level from causing an output at each step.
std::vector<double> gauge_crossings(run_state::GaugeLevels& g, double level) {
  std::vector<double> crossed;
  const double previous = g.previous;
  g.previous = level;
  for (std::size_t k = 0; k < g.levels.size(); ++k) {
    const double v = g.levels[k];
    if (!g.armed[k]) {
      if (std::fabs(level - v) <= g.tolerance) continue;
      // Falls through to the test below, so a jump across the level in the same step that arms it
      // still counts.
      g.armed[k] = true;
    }
    // One end of each range is open, so water that rises exactly to the level counts on arrival
    // and not again when it rises further. Water that falls exactly to it counts only once it goes
    // below.
    if ((previous < v && v <= level) || (level < v && v <= previous)) {
      crossed.push_back(v);
      g.last_crossed = v;
      g.armed[k] = false;
    }
  }
  return crossed;
}

std::string gauge_line(double level, const std::string& time_text) {
  return " Writing output at gauge level:" + core::edit_f(level, 10, 3) + " at time: " + time_text;
}

// 99999.6 rounds to 100000 and shows as 100 with ('). 250000000 needs both divisions and shows as
// 250 with ("). The divisions cut off the remainder, so 199999 shows as 199.
DisplayValue display_value(double v) {
  DisplayValue out;
  out.value = std::llround(std::clamp(v, -kDisplayLimit, kDisplayLimit));
  for (char marker : {'\'', '"'}) {
    if (std::llabs(out.value) <= 99999) break;
    out.value /= 1000;
    out.marker = marker;
  }
  return out;
}

// Builds the line piece by piece. put trims the blanks at the end of the line before it appends,
// so the gaps between columns must come from blanks at the front of each piece.
std::string display_line(const DisplayInputs& in) {
  std::string line;
  auto put = [&line](const std::string& piece) {
    line = std::string(core::trim_right(line)) + piece;
  };
  put(core::edit_i(in.step, 6));
  put(in.time_text.size() > 10 ? in.time_text.substr(in.time_text.size() - 10) : in.time_text);
  put("  -d");
  put(core::edit_i(in.count_1d, 3));
  put(core::edit_i(in.neg_depth, 3));
  put("  Wet");
  put(core::edit_i(in.wet, 8));
  if (in.weirs) {
    put("  CS");
    put(core::edit_i(in.cs_1, 7));
    put(core::edit_i(in.cs_2, 7));
  } else if (in.free_overfall) {
    put("  FO");
    put(core::edit_i(in.fo, 6));
  }
  // The unset level is -99999; the limit just above it hides the column.
  if (in.gauge_level > -99998.0) {
    put("  GL");
    put(core::edit_f(in.gauge_level, 8, 3));
  }
  // A marker of its own keeps the next piece right after the text.
  char dv_marker = '1';
  if (in.mass_balance) {
    put("  CE");
    for (double ce : in.ce) put(core::edit_f(ce, 5, 1) + "%");
    const std::pair<const char*, double> columns[] = {{"  Qi", in.qi}, {" Qo", in.qo}, {" dV", in.dv}};
    for (const auto& [label, value] : columns) {
      const DisplayValue d = display_value(value);
      put(label);
      put(core::edit_i(d.value, 6) + d.marker);
      dv_marker = d.marker;
    }
  }
  if (in.max_tracking) {
    const std::string piece = " Mx" + core::edit_i(in.mx_1d, 3) + core::edit_i(in.mx_2d, 3) +
                              core::edit_f(in.mx_hours, 4, 1);
    // A blank dV marker was trimmed away by put, so one more blank in front keeps the Mx column in
    // the same place as with a visible marker.
    put(dv_marker == ' ' ? " " + piece : piece);
  }
  if (in.adaptive) {
    put("  dt");
    put(core::edit_f(in.dt_s, 6, 2));
  }
  return std::string(core::trim_right(line));
}

// The order matters: scheduling before the gauge check, the host's cells before the progress line,
// and the outputs last.
void kivran_s4b(void* const links[5], const run_state::WorkspaceRefs& w, logical4& stop) {
  const ControlSettings& c = commands::control_settings();
  run_state::TimeLoop& loop = run_state::time_loop();
  core::RunState& rs = core::run_state();
  cs::HalfStepRun& run = cs::half_step_run();
  const int log = control_passes::run_logs().log_unit;
  const bool stopped = is_true(stop);
  const double t_now = run.clock.model_time;
  const double dt = static_cast<double>(run.clock.time_step_hours);
  const double tol = dt / 2.0;

  // The summary file once at the start, the status log at every step.
  if (loop.ksf_interval == 0) {
    // An interval of 0 asks for this one file; the -1 set next keeps later steps from writing it
    // again.
    write_run_summary("STARTED");
    loop.ksf_interval = -1;
  }
  core::write_status_log(3);

  // A step the host repeats goes straight to its outputs.
  if (repeat_host() && w.ia != nullptr && w.ia[19] == kRepeatMarker) {
    // Cleared so that the next call counts as a normal step. The repeat uses the due flags left by
    // the call before it and skips the scheduling, the step count and the mass balance, which
    // would otherwise advance twice.
    w.ia[19] = 0;
    dispatch_outputs(loop, links, w, stopped, t_now, tol, log);
    return;
  }

  if (w.l != nullptr) {
    w.l[1] = to_logical4(rs.stop_requested);
    w.l[2] = to_logical4(rs.end_after_maximums);
  }
  cs::start_outer_step(run);
  const bool gauge_defined = loop.gauge.domain > 0;
  loop.slot_due = schedule_output_slots(loop.zones, t_now, dt, stopped, gauge_defined, loop.output_time);
  loop.output_due = loop.slot_due;

  // The step count; each domain's gauge, probe and display levels.
  ++loop.step_counter;
  loop.display_gauge_level = -99999.0;
  const commands::GaugeDisplay& display = commands::gauge_display();
  for (int d = 1; d <= static_cast<int>(classic_run::current_run().domains.size()); ++d) {
    geometry_control::kdinit_2d_domain(d);
    if (d == loop.gauge.domain) gauge_check(loop, run.clock.time_text, log);
    // A probing host takes precedence over the gauge display: the display level then stays at
    // -99999 and the line shows no GL column.
    if (probe_host() && w.ia != nullptr && w.a != nullptr) {
      w.a[0] = d == w.ia[0] && w.ia[1] > 0 && w.ia[2] > 0 ? static_cast<real>(level_at(d, w.ia[1] + 2, w.ia[2] + 2))
                                                         : real(-99999.0);
    } else if (display.on && d == display.domain) {
      loop.display_gauge_level = level_at(d, display.i, display.j);
    }
  }

  // The values an outside 1D scheme reads.
  if (outside_1d_host() && w.ia != nullptr) {
    // Copied before show_progress, which may reset these maxima.
    w.ia[3] = loop.step_counter;
    w.ia[4] = run.maxima.wet_cells;
    w.ia[5] = run.maxima.neg_depth;
    w.ia[6] = run.maxima.cs_1;
    w.ia[7] = run.maxima.cs_2;
    if (!c.series_display.mass_balance_output && w.d != nullptr && w.a != nullptr) {
      // Without mass balance the progress line never fills these cells, so they get neutral values
      // here.
      w.d[0] = w.d[1] = w.d[2] = 0.0;
      w.a[1] = real(-99999.0);
    }
    if (w.c != nullptr) {
      // Drops the first two characters of the time text, trims the rest and hands over four
      // characters, padded with blanks if fewer remain. The text must hold at least two
      // characters, or substr throws.
      const std::string shown = t(run.clock.time_text.substr(2));
      for (std::size_t k = 0; k < 4; ++k) w.c[k] = k < shown.size() ? shown[k] : ' ';
    }
  }

  // Mass-balance tracking and the progress line.
  if (c.series_display.mass_balance_output) track_mass_balance(loop, t_now, tol, log);
  show_progress(loop, w, t_now, log);

  dispatch_outputs(loop, links, w, stopped, t_now, tol, log);
}

}  // namespace kivran::stages
