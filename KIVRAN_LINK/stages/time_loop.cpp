/*
 * Starts and closes a simulation's time loop and picks the external solver stage that moves it on.
 * kivran_s4a resets the shared loop state, chooses one of three schemes from the workspace and the
 * control settings, and from that choice sets the clocks, output timers, loop end and step. It
 * then starts each domain, makes the 1D network's first call when that network is active, and
 * marks the loop as started. solver_s4b hands a step to the grid or quadtree solver through a
 * replaceable service table. kivran_s4d reads the same loop state to report why the run stopped,
 * its steps and its CPU time, so it has to come after kivran_s4a.
 */
#include "stages/time_loop.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "classic_solver/half_step.h"
#include "classic_solver/level_check.h"
#include "classic_solver/stress_grids.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "commands/pass2_records.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gauge_records.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "classic_run/classic_account.h"
#include "classic_run/classic_restart.h"
#include "network_reader/network_tables.h"
#include "classic_run/classic_run.h"
#include "module_runs/ad_module_run.h"
#include "stages/classic_run_start.h"
#include "domain_binding/init_2d_adapter.h"
#include "domain_binding/links_2d2d_run.h"
#include "module_runs/morphology_module_run.h"
#include "grid_solver_run/ortis_engine_run.h"
#include "classic_run/plot_output_run.h"
#include "stages/setup_s1.h"
#include "stages/setup_s3_geometry.h"
#include "stages/stage_services.h"
#include "domain_binding/domain_fields.h"
#include "run_state/summaries.h"
#include "grid_solver_run/velix_engine_run.h"
#include "grid_solver_run/velix_links.h"
#include "run_state/workspace.h"
#include "time_step/classic_link_flows.h"
#include "time_step/mass_balance.h"
#include "time_step/po_series.h"

namespace kivran::stages {

namespace {

namespace cs = kivran::classic_solver;
using commands::ControlSettings;

// Builds an owned string from the trimmed text, so the result can be joined to others after the
// source text is gone.
std::string t(std::string_view s) { return std::string(core::trim(s)); }

// The fast engine's flag is tested first and wins over solver_select. With the flag set and
// solver_select at 2 the result is still kFastEngine. A workspace without a logical array counts
// as having no flag, and a selection other than 2 or 3 falls through to the classic scheme.
run_state::LoopScheme scheme_of(const run_state::Workspace5& w, const ControlSettings& c) {
  // The workspace header carries the fast engine's flag (L(18)); set-up stage 3 wrote it.
  if (w.l != nullptr && is_true(w.l[17])) return run_state::LoopScheme::kFastEngine;
  if (c.solver_select == 2 || c.solver_select == 3) return run_state::LoopScheme::kGridOrQuadtree;
  return run_state::LoopScheme::kClassic;
}

bool one_d_linked(const cs::ClassicDomain<real>& d) { return run_state::one_d_active() || d.steps.has_links; }

// Run start's work on each classic domain (steps 10a to 10i).
std::int32_t start_classic_domains(run_state::TimeLoop& loop, const ControlSettings& c) {
  // The gauge branch below needs loop.gauge already filled, so start_gauge has to run before this
  // function. The returned count covers the wet cells of all domains together and becomes the
  // first maximum shown.
  classic_run::ClassicRun& run = classic_run::current_run();
  const cs::ClassicEntryPoints& ep = cs::classic_entry_points();
  std::int32_t wet = 0;
  for (int k = 1; k <= static_cast<int>(run.domains.size()); ++k) {
    // Binds domain k before its steps below. Domains count from 1 while run.domains counts from 0,
    // hence k - 1 on the next line.
    geometry_control::kdinit_2d_domain(k);
    cs::ClassicDomain<real>& d = run.domains[static_cast<std::size_t>(k - 1)];
    const cs::SolverGrid& g = d.g;
    run_state::GaugeLevels& gauge = loop.gauge;
    if (gauge.domain == k && g.inside(gauge.i, gauge.j)) {
      // The start level becomes the previous level, so there is a value to compare the first
      // step's level with. The inside test keeps a gauge cell outside the grid from being read;
      // the gauge then keeps the state start_gauge gave it.
      gauge.previous = static_cast<double>(d.f.h1[g.at(gauge.i, gauge.j)]);
      gauge.armed.assign(gauge.levels.size(), true);
    }
    for (int j = g.j1; j <= g.j2; ++j) {
      // row_count gives how many cells row j lists, and row_cells maps the m-th of them to its
      // column. With a count of 3 and columns 2, 5 and 6, just those three cells are tested for
      // wetness, not the whole row.
      const int n = d.f.row_count[static_cast<std::size_t>(j - 1)];
      for (int m = 1; m <= n; ++m) {
        const int i = d.f.row_cells[g.at(m, j)];
        if (cs::flag_set(d.f.cwet[g.at(i, j)])) ++wet;
      }
    }
    if (c.end_stage.water_level_checks) cs::instability_report_count() = 0;
    // The stress grids around the start time, which each step moves on.
    if (d.step.external_stress && !d.step.wind)
      cs::update_tau_grids(loop.start_time, true, gridded_inputs::stress_state().stress_times, d.stress,
                           {d.x.stu0, d.x.stv0, d.x.stu1, d.x.stv1},
                           cs::stress_grid_loader(control_passes::run_logs().log_unit));
    // The condition holds for every domain when the 1D network is active, and otherwise just for a
    // domain that has links of its own.
    if (one_d_linked(d)) time_step::classic_link_flows_at_start(d);
    if (d.step.wind) {
      core::need(ep.interp_wind, "Wind on the 2D domains is");
      // The domain's time is set before the wind call, which receives nothing but the domain.
      d.time_hours = loop.start_time;
      ep.interp_wind(d);
    }
    if (d.steps.morphology) module_runs::morphology_run_start(k);
    if (d.steps.advection_dispersion) module_runs::ad_run_start(k);
    // The first accounting of each domain only records its storage.
    if (c.series_display.mass_balance_output) {
      core::need(ep.mass_balance, "The classic mass balance is")(d, false);
    }
  }
  return wet;
}

void start_gauge(run_state::TimeLoop& loop) {
  const commands::GaugeDisplay& g = commands::gauge_display();
  run_state::GaugeLevels& gauge = loop.gauge;
  // Clearing first means that each early return below leaves no gauge domain chosen and no levels
  // to watch.
  gauge = run_state::GaugeLevels{};
  if (!g.on || !g.gauge_list_present) return;
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  // A domain number of 0 would wrap to a huge unsigned slot here, but the test below rejects
  // numbers under 1 before the table is indexed. Domain 2 gives slot 1, which needs at least two
  // tables.
  const auto slot = static_cast<std::size_t>(g.gauge_list_domain - 1);
  if (g.gauge_list_domain < 1 || slot >= po.size()) return;
  gauge.domain = g.gauge_list_domain;
  gauge.i = g.i;
  gauge.j = g.j;
  for (real v : po[slot].gauge_elevations) gauge.levels.push_back(static_cast<double>(v));
  // There is one armed flag for each level, so the two lists must keep the same length.
  // start_classic_domains arms them again once the start level is known.
  gauge.armed.assign(gauge.levels.size(), true);
}

void start_mass_balance_track(run_state::TimeLoop& loop) {
  run_state::MassBalanceTrack& m = loop.mb;
  m = run_state::MassBalanceTrack{};
  const ControlSettings& c = commands::control_settings();
  const double span = (static_cast<double>(c.times.end_time) - static_cast<double>(c.times.start_time)) * 3600.0;
  // The classic scheme records by its outer step and the others by the mass balance interval, both
  // in seconds. A run from hour 1 to hour 3 has a span of 7200 s. The classic branch reads
  // loop.largest_step_s, so that must be set before this call.
  const double step = c.solver_select == 1 ? loop.largest_step_s
                                           : static_cast<double>(c.series_display.mass_balance_output_interval);
  // As many records as the run writes, as set-up sized the series.
  m.limit = static_cast<std::int32_t>(run_state::mass_balance_record_count(span, step, c.solver_select == 1));
  // The five series share one length, so a single record number indexes them all.
  const auto n = static_cast<std::size_t>(m.limit);
  m.cme.assign(n, real(0));
  m.dv.assign(n, 0.0);
  m.ddv.assign(n, 0.0);
  m.qi.assign(n, 0.0);
  m.qo.assign(n, 0.0);
}


// The 2D reporting points' levels at the start, which the 1D network's first record shows:
// the start level of each point's cell where it stands wet; a dry cell keeps the null level
// until the 2D scheme reports it.
void start_rl_point_levels(int n_domains) {
  std::vector<real>& levels = network_reader::reporting_locations().offsets[0];
  const std::vector<commands::PlotOutputTables>& tables = commands::domain_plot_outputs().tables;
  // Binding each domain below changes the current domain, so it is kept here and put back at the
  // end.
  const int current = geometry_control::domains_2d().current;
  for (int d = 1; d <= n_domains && static_cast<std::size_t>(d) <= tables.size(); ++d) {
    const geometry_control::KgcGrids& grids = run_state::domain_geometry(d);
    const geometry_control::GridView<real>& zc = grids.zc;
    // Without a start level grid the span is empty. The k < h.size() test then fails for each
    // point, and the levels stay as they were.
    const std::span<const real> h =
        grids.iwl.data == nullptr
            ? std::span<const real>{}
            : std::span<const real>(grids.iwl.data, static_cast<std::size_t>(grids.iwl.nx) * static_cast<std::size_t>(grids.iwl.ny));
    geometry_control::kdinit_2d_domain(d);
    const double wdd = geometry_control::domain_2d().wet_dry_depth;
    for (const commands::PoEntry& e : tables[static_cast<std::size_t>(d - 1)].entries) {
      // A negative i2 carries the reporting point's number, counted from 1: -3 stands for the
      // third entry of levels. Entries of another type, points beyond the list and cells outside
      // the grid are passed over.
      if (e.type != 18 || e.i2 >= 0 || -e.i2 > static_cast<int>(levels.size()) || !zc.contains(e.i1, e.j1)) continue;
      // Cells are stored row by row with i running fastest. In a grid 10 wide, the cell at i1 = 4,
      // j1 = 2 has index 3 + 1 * 10 = 13.
      const std::size_t k = core::index0(e.i1) + core::index0(e.j1) * static_cast<std::size_t>(zc.nx);
      // Level plus zc is the water depth, so zc counts downwards from the datum. A level of 1.5
      // over a zc of -1.2 gives a depth of 0.3, which is wet if wet_dry_depth is below that.
      if (k < h.size() && static_cast<double>(h[k]) + static_cast<double>(zc(e.i1, e.j1)) > wdd)
        core::at1(levels, -e.i2) = h[k];
    }
  }
  geometry_control::domains_2d().current = current;
}
}  // namespace

// Before kivran_s4a has finished, the series are empty. The external solvers' statistics are used
// just when the scheme is not classic and solver_select is 2 or 3. A fast engine run with another
// selection takes the loop's own track.
run_state::MassBalanceSeries run_mass_balance_series() {
  const run_state::TimeLoop& loop = run_state::time_loop();
  if (!loop.started) return {};
  const std::int32_t solver = commands::control_settings().solver_select;
  if (loop.scheme != run_state::LoopScheme::kClassic && (solver == 2 || solver == 3)) {
    const grid_solver_coupling::SolverRunStats& s = grid_solver_coupling::solver_run_stats();
    return {s.cme, s.dv, s.verr, s.vin, s.vout};
  }
  const run_state::MassBalanceTrack& m = loop.mb;
  return {m.cme, m.dv, m.ddv, m.qi, m.qo};
}

// The series come from run_mass_balance_series, so a summary written before the loop has started
// carries empty ones. The status text is passed through as given.
void write_run_summary(std::string_view status) {
  const core::MessageCounts& c = core::message_counts();
  const run_state::SummaryFileInput in{status, run_mass_balance_series(), core::run_state().current_time,
                            run_state::stage_one_record().run_start_second,
                            {c.total_warnings, c.layer_warnings, c.total_checks, c.layer_checks}};
  run_state::write_summary_file(in);
}

namespace {

TimeLoopServices own_time_loop_services() {
  TimeLoopServices s;
  s.velix_s4b = &grid_solver_run::velix_s4b_stage;
  s.ortis_s4b = &grid_solver_run::ortis_s4b_stage;
  return s;
}

}  // namespace

// The table is built on first use, so it is ready even for a call made during static
// initialization. The reference lets callers replace a stage, and solver_s4b reads the table at
// each call, so a replacement takes effect at the next step.
TimeLoopServices& time_loop_services() {
  static TimeLoopServices s = own_time_loop_services();
  return s;
}

void reset_time_loop_services() { time_loop_services() = own_time_loop_services(); }

// Initializing this constant registers the reset at program start. Its value is never read, hence
// maybe_unused. Without it, a replaced stage would outlast a module reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_time_loop_services();
});

// Works in hours, apart from the Courant number. The end time, loop end and step start as t_end,
// t_end and dt_h0, and each scheme changes just what differs.
LoopEnd loop_end_of(run_state::LoopScheme scheme, double t_end, double dt_h0, double courant, double po_interval_h,
                    double smallest_map_h) {
  LoopEnd e{t_end, t_end, dt_h0};
  switch (scheme) {
    case run_state::LoopScheme::kFastEngine:
      // The loop ends half of the shorter output interval early. With t_end = 10, plot output each
      // 0.5 h and maps each 1 h, it ends at 9.75, while end_time stays at 10.
      e.loop_end = t_end - 0.5 * std::min(po_interval_h, smallest_map_h);
      // With a Courant limit in force the first step is a tenth of the given one: 0.1 h becomes
      // 0.01 h.
      if (courant >= 0.0001) e.step_hours = dt_h0 / 10.0;
      break;
    case run_state::LoopScheme::kGridOrQuadtree:
      // The loop end lies a quarter step below the end time. For t_end = 10 and a step of 0.1 h
      // they are 10.025 and 10.05.
      e.end_time = t_end + 0.5 * dt_h0;
      e.loop_end = t_end + 0.25 * dt_h0;
      break;
    case run_state::LoopScheme::kClassic:
      // With a Courant limit the margin is 20 steps, otherwise half a step. For t_end = 10 and a
      // step of 0.1 h the end is 12 or 10.05.
      e.end_time = e.loop_end = t_end + (courant > 1e-5 ? 20.0 : 0.5) * dt_h0;
      break;
  }
  return e;
}

// Requests give their start and end in hours and their interval in seconds. Each slot ends up with
// an interval in hours and a next time, and the loop's map times are taken from the minima over
// all slots.
void start_output_slots(run_state::TimeLoop& loop, double t0, double t_end, double min_step_s) {
  const ControlSettings& c = commands::control_settings();
  // The starting values give way to real slots: any usual interval is shorter than this one, and
  // earliest begins one smallest step past the end. With no zones, next_map_time therefore falls
  // after the run.
  double smallest = 9.0e29;
  double earliest = t_end + min_step_s / 3600.0;
  loop.zones.assign(c.zones.size(), run_state::ZoneSlots{});
  for (std::size_t z = 0; z < c.zones.size(); ++z)
    for (std::size_t k = 0; k < static_cast<std::size_t>(run_state::kOutputSlots); ++k) {
      const commands::MapOutputRequest& r = c.zones[z].map.requests[k];
      run_state::OutputSlot& s = loop.zones[z][k];
      s = run_state::OutputSlot{};
      s.start = static_cast<double>(r.start);
      s.end = static_cast<double>(r.end);
      s.interval_s = static_cast<double>(r.interval);
      // Zone 0 writes nothing while the whole model's map output is off.
      s.enabled = r.used && (z > 0 || c.zones[0].zone_defined);
      s.interval_given = r.active;
      if (s.enabled && s.interval_given) {
        s.interval_h = s.interval_s / 3600.0;
        // A request that starts before the run is first due at the run's start: a start of 0 with
        // t0 = 2 gives 2.
        s.next = std::max(s.start, t0);
      } else {
        // A slot that is off or has no interval spans the whole run and falls due at its end. It
        // still enters the minima below, so with any zone present next_map_time is never later
        // than t_end.
        s.interval_h = t_end - t0;
        s.next = t_end;
      }
      smallest = std::min(smallest, s.interval_h);
      earliest = std::min(earliest, s.next);
    }
  loop.next_map_time = earliest;
  // The two minima may come from different slots. With a first output at 2 h and a shortest
  // interval of 0.5 h, the previous map time is 1.5 h.
  loop.previous_map_time = earliest - smallest;
}

// Returns the current time, the loop's end and the number of sub-steps through its first three
// arguments. The order of the blocks matters: scheme and step sizes come first, then timers and
// gauge, then the domains, and the 1D network last.
void kivran_s4a(real& t_out, real& t_end_out, std::int32_t& n_sub, const run_state::Workspace5& w) {
  const ControlSettings& c = commands::control_settings();
  run_state::TimeLoop& loop = run_state::time_loop();
  loop.reset();
  core::RunState& rs = core::run_state();
  rs.stage = core::RunStage::kTimeLoop;
  rs.map_output_made = false;
  const int log = control_passes::run_logs().log_unit;
  const bool mass_balance = c.series_display.mass_balance_output;
  loop.scheme = scheme_of(w, c);

  // The volume account from zero; the steps per outer step.
  classic_run::reset_classic_account();
  if (mass_balance) time_step::reset_mass_balance();
  // At least one sub-step, since the smallest step below divides by this count. A primary step of
  // 60 s with a multiple of 4 gives 15 s.
  loop.n_sub = std::max(c.end_checks.max_timestep_multiple, 1);
  loop.start_time = static_cast<double>(c.times.start_time);
  const double t_end = static_cast<double>(c.times.end_time);
  loop.largest_step_s = static_cast<double>(c.end_checks.primary_timestep);
  loop.min_step_s = loop.largest_step_s / static_cast<double>(loop.n_sub);

  // The classic domains bound, their scheduler, clock and counters started (the
  // sweeps' constants and the Chezy counter come with them).
  if (loop.scheme == run_state::LoopScheme::kClassic) {
    start_classic_run(w);
    // The classic start settles its own sub-step count, so it has to run before n_sub is handed to
    // the caller.
    loop.n_sub = cs::half_step_run().n_sub_steps;
  }
  n_sub = loop.n_sub;

  // The output timers.
  const double t0 = loop.start_time;
  const double dt_h0 = loop.min_step_s / 3600.0;
  loop.po_interval_h = static_cast<double>(c.output_timing.time_series_output_interval) / 3600.0;
  loop.po_next = loop.po_scheduled = std::max(static_cast<double>(c.times.time_series_output_start), t0);
  loop.wind_interval_h = static_cast<double>(c.output_timing.wind_output_interval) / 3600.0;
  loop.wind_next = std::max(static_cast<double>(c.output_timing.wind_output_start), t0);
  loop.mb_next = t0;
  loop.mb_interval_h = static_cast<double>(c.series_display.mass_balance_output_interval) / 3600.0;
  start_output_slots(loop, t0, t_end, loop.min_step_s);
  {
    // The summary file's first map output and its shortest interval, over the formats written.
    run_state::RunReportData& report = run_state::run_report_data();
    double first = 0.0, shortest = 0.0;
    // A first output at hour 0 is valid, so a flag and not a zero value tells whether a slot has
    // been seen. If no slot is enabled with an interval, both report values stay 0.
    bool any = false;
    for (const run_state::ZoneSlots& z : loop.zones)
      for (const run_state::OutputSlot& slot : z) {
        if (!slot.enabled || !slot.interval_given) continue;
        first = any ? std::min(first, std::max(slot.start, t0)) : std::max(slot.start, t0);
        shortest = any ? std::min(shortest, slot.interval_s) : slot.interval_s;
        any = true;
      }
    report.first_map_output_start = first;
    report.shortest_map_output_interval = shortest;
  }
  loop.solver_clock_s = loop.fast_clock_s = t0 * 3600.0;
  // The interval counts outer steps and is held to at least 1, so the period is never shorter than
  // one step. An interval of 10 with steps of 60 s gives 600 s.
  loop.display_period_s =
      static_cast<double>(std::max(c.series_display.screen_log_display_interval, 1)) * loop.largest_step_s;
  loop.summary_end_time = t_end;
  loop.ksf_interval = c.series_display.ksf_update_interval;
  loop.ksf_last_second = run_state::now_second();
  // The plot-output store holds a record for each of the run's plot-output times.
  loop.po_record_limit = start_plot_output_run();
  start_gauge(loop);
  start_mass_balance_track(loop);

  // The end of the loop and the step of each scheme.
  double smallest_map = 9.0e29;
  for (const run_state::ZoneSlots& z : loop.zones)
    for (const run_state::OutputSlot& s : z) smallest_map = std::min(smallest_map, s.interval_h);
  // Needs the slots filled by start_output_slots, because the fast engine's end depends on the
  // shortest map interval.
  const LoopEnd ends = loop_end_of(loop.scheme, t_end, dt_h0, static_cast<double>(c.times.maximum_courant_number),
                                   loop.po_interval_h, smallest_map);
  loop.end_time = ends.end_time;
  loop.loop_end = ends.loop_end;
  const double step_h = ends.step_hours;
  loop.step_hours = step_h;

  // The current time and its text.
  cs::HalfStepClock& clock = cs::half_step_run().clock;
  double now = loop.start_time;
  if (loop.scheme == run_state::LoopScheme::kClassic) {
    clock.s.end_time = loop.end_time;
    // The 1D network's restart file, until a time-stamped 2D file names it.
    clock.s.restart_file = std::string(core::trim(c.end_stage.output_prefix)) + ".jrf";
    clock.time_step_hours = static_cast<real>(step_h);
    // The classic scheme takes the current time from its own clock, which start_classic_run has
    // started; the other schemes keep the control settings' start time.
    now = clock.model_time;
    clock.time_text = run_state::run_time_text(now);
  }
  loop.last_summary_update = 0;

  // Each domain's start state; the wet cells are the first maximum shown.
  if (loop.scheme == run_state::LoopScheme::kClassic) {
    cs::HalfStepRun& run = cs::half_step_run();
    run.maxima.wet_cells = start_classic_domains(loop, c);
  } else {
    // Runs at least once, even with a domain count of 0. The link cell levels are set just for a
    // run with the 1D network.
    for (int k = 1; k <= std::max(c.domains.two_d_domain_count, 1); ++k) {
      geometry_control::kdinit_2d_domain(k);
      if (!run_state::one_d_active()) continue;
      grid_solver_run::velix_link_cell_levels(k, w);
    }
  }
  // Leaves the current number one past the last domain: 3 for two domains, 2 for one or none.
  // start_rl_point_levels puts this same value back after its own loop.
  geometry_control::domains_2d().current = std::max(c.domains.two_d_domain_count, 1) + 1;

  // The plot-output writer opens its file itself during the run.
  run_state::EndOfRunSettings& e = run_state::end_of_run_settings();
  if (c.series_display.write_po_online && e.po_on && e.po_csv_unit > 0) core::close_unit(e.po_csv_unit);

  // The 1D network's first call.
  if (loop.scheme != run_state::LoopScheme::kFastEngine && run_state::one_d_active()) {
    // The levels must be in place before the network's first call below, whose first record shows
    // them. They also have to be read before the classic start levels are released.
    start_rl_point_levels(std::max(c.domains.two_d_domain_count, 1));
    const cs::ClassicEntryPoints& ep = cs::classic_entry_points();
    core::need(ep.jolda_step, "The 1D network's time step is");
    cs::JoldaStepCall call;
    call.first_half = false;
    call.start_of_run = true;
    call.n_domains = static_cast<int>(classic_run::current_run().domains.size());
    ep.jolda_step(call);
    // The classic steps read no start level after this.
    if (loop.scheme == run_state::LoopScheme::kClassic)
      domain_binding::release_classic_start_levels(std::max(c.domains.two_d_domain_count, 1), w);
  }

  // The run has commenced; its wall clock and the classic scheme's run-time summary.
  rs.run_started = true;
  clock.wall_time_1d = clock.wall_time_2d = 0.0;
  loop.wall_start = core::wall_clock_seconds();
  if (loop.scheme == run_state::LoopScheme::kClassic) {
    core::inc_timers().summary_file_name =
        t(control_passes::first_pass_settings().log_base_path) + std::string(core::kClassicRunSummarySuffix);
    core::init_run_time_summary(log);
  }
  // From here on run_mass_balance_series gives real series, so this is set after the track and the
  // domains are ready.
  loop.started = true;
  t_out = static_cast<real>(now);
  // The caller gets the scheme's loop end with its margin, not the end time of the control
  // settings.
  t_end_out = static_cast<real>(loop.loop_end);
}

// The classic run summary's account: per set, the combined storage at the first and the
// latest report and the volumes in, out and in error since run start; the peaks the step
// start kept. The external solvers keep their own totals.
static void fill_run_volume_totals(run_state::RunReportData& report, const run_state::MassBalanceTrack& mb, bool on) {
  if (!report.is_classic()) return;
  // The switch is stored even when it is off, so the report knows that its totals were not filled.
  report.mass_balance_output = on;
  if (!on) return;
  run_state::RunVolumeTotals& v = report.totals;
  run_state::fill_account_volumes(v);
  v.final_cme_classic = mb.latest_cme;
  v.peak_qi = mb.peak_qi, v.time_peak_qi = mb.time_peak_qi;
  v.peak_qo = mb.peak_qo, v.time_peak_qo = mb.time_peak_qo;
  v.peak_ddv = mb.peak_ddv, v.time_peak_ddv = mb.time_peak_ddv;
  v.peak_cme = mb.peak_cme, v.time_peak_cme = mb.time_peak_cme;
}

// Closes the run in a fixed order: halt reasons, a last map output if there was none, step counts
// and totals, then CPU time. The halt blocks come first because they move loop.end_time, which the
// CPU time per model hour divides by.
void kivran_s4d(const run_state::WorkspaceRefs& w) {
  const ControlSettings& c = commands::control_settings();
  run_state::TimeLoop& loop = run_state::time_loop();
  const core::RunState& rs = core::run_state();
  cs::HalfStepRun& run = cs::half_step_run();
  cs::HalfStepClock& clock = run.clock;
  const int log = control_passes::run_logs().log_unit;
  const double start = static_cast<double>(c.times.start_time);
  run_state::RunReportData& report = run_state::run_report_data();

  // Besides writing the framed log text, it moves the end time of the loop and the report to the
  // halt. If several reasons hold, each writes its block and the last one sets the end time.
  auto block = [&](char rule, double when, std::string_view opening, std::string_view reason) {
    loop.end_time = when;
    report.end_time = when;
    clock.time_text = run_state::run_time_text(when);
    const std::string line(45, rule);
    core::write_unit_line(log, "");
    core::write_unit_line(log, line);
    core::write_unit_line(log, std::string(opening) + clock.time_text);
    core::write_unit_line(log, std::string(reason));
    core::write_unit_line(log, line);
  };
  // Why the run stopped early; more than one may hold.
  const double halt = rs.stop_requested ? rs.stop_time : start - 1.0;
  if (halt >= start) block('#', halt, "#   Simulation Halted at ", "#     due to user intervention.");
  if (rs.end_after_maximums)
    block('%', clock.cutoff_time, "%   Simulation Halted at ", "%   due to reaching maximums cutoff.");
  if (rs.auto_terminated)
    block('%', clock.cutoff_time, "%   Simulation Halted at ", "%   due to reaching Auto Terminate Conditions.");

  // A run that made no map output gets one now, every slot of every zone due.
  if (!rs.map_output_made) {
    for (run_state::ZoneSlots& z : loop.zones)
      for (run_state::OutputSlot& s : z) s.due = true;
    run_state::EndOfRunServices& s = run_state::end_of_run_services();
    core::need(s.write_map_output, "The map output is");
    double scratch[4] = {};
    std::int32_t one = 1;
    s.write_map_output(clock.model_time, true, false, false, loop.gauge.last_crossed, &scratch[0], &scratch[1], &one,
                       &scratch[2], &scratch[3], &one, w);
  }

  // Steps and negative depths.
  core::MessageRecord& m = core::message_record();
  // The interruption wording wins when both flags hold, and a run with neither flag reads as
  // finished.
  const char* how = rs.stop_requested        ? "Run Interrupted... Steps completed: "
                    : rs.end_after_maximums ? "Run Reached Maximums Cutoff... Steps completed: "
                                            : "Run Finished ..... Steps completed: ";
  // The grid and quadtree solvers count their own steps; the library keeps them until it is
  // released.
  std::int32_t steps = loop.step_counter;
  // A grid solver run on the GPU is left out, so its steps come from the loop's own counter, as in
  // the classic scheme.
  const bool library_steps = (c.solver_select == 2 && !c.solver.gpu_solver) || c.solver_select == 3;
  if (loop.scheme != run_state::LoopScheme::kClassic && library_steps) {
    // This call comes before the counts are read on the next line, and while the library still
    // holds them.
    grid_solver_coupling::write_solver_run_stats(0, clock.model_time);
    steps = grid_solver_coupling::solver_run_stats().counts[0];
    report.completed_steps = steps;
  }
  m.line(1) = how + t(core::int_to_text(steps));
  m.line(2) = "   Total Negative Depths: " + t(core::int_to_text(run.neg_depth_total));
  report.negative_depths_2d = run.neg_depth_total;
  report.classic_steps = loop.step_counter;
  report.mb_records = loop.mb.record;
  report.mb_record_capacity = loop.mb.limit;
  report.classic_series_interval = loop.largest_step_s;
  fill_run_volume_totals(report, loop.mb, c.series_display.mass_balance_output);
  // Sends the record filled above, so it must come before the CPU block, which reuses the same
  // lines.
  core::gis_write_message(1, m.msg_x, m.msg_y);

  // The CPU time.
  const double cpu = run_state::process_cpu_seconds();
  if (cpu > 0.0) {
    m.line(1) = "Simulation took " + t(core::real_to_text(static_cast<real>(cpu / 3600.0))) + " CPU hours";
    // Guards the division for a run halted at its very start. With 7200 s of CPU over 10 model
    // hours, the lines show 2 CPU hours and 0.2 per hour.
    if (loop.end_time > start)
      m.line(2) = "One hour of model time takes " +
                  t(core::real_to_text_decimals(static_cast<real>(cpu / 3600.0 / (loop.end_time - start)), 3)) +
                  " CPU hours";
    core::gis_write_message(0, m.msg_x, m.msg_y);
  }
  core::write_separator_line(log);
}

// Passes its arguments on unchanged with the workspace split into its arrays, and the chosen stage
// receives the stop and done pointers directly. Selections other than 2 and 3 have no stage here
// and end in a console message and gisExits.
void solver_s4b(real* t_now, void* x1, std::int32_t* n1, void* x3, void* x2, std::int32_t* n2, const run_state::WorkspaceRefs& w,
                logical4* stop, logical4* done) {
  const ControlSettings& c = commands::control_settings();
  TimeLoopServices& s = time_loop_services();
  if (c.solver_select == 2 || c.solver_select == 3) {
    auto* const stage = c.solver_select == 2 ? s.velix_s4b : s.ortis_s4b;
    core::need(stage, c.solver_select == 2 ? "The grid solver's step is" : "The quadtree solver's step is")(
        t_now, x1, n1, x3, x2, n2, w.a, w.ia, w.l, w.d, w.c, stop, done, 4);
    return;
  }
  core::console_line();
  core::console_line("Should not be here solver_s4b incorrectly, please contact " + std::string(core::kSupportContact));
  gis::gisExits();
}

}  // namespace kivran::stages
