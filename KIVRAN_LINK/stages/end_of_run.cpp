#include "stages/end_of_run.h"

#include <netcdf.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "cell_selection/qt_values.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/shared_files.h"
#include "core/status_log.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_messages_layer.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "kivran/module_reset.h"
#include "map_output/gux_dat_file.h"
#include "network_setup/link_index.h"
#include "output_formats/netcdf_check.h"
#include "output_formats/ts_netcdf_file.h"
#include "quadtree_coupling/ortis_run_end.h"
#include "subgrid_sampling/sgs_data.h"
#include "module_runs/ad_module_run.h"
#include "run_outputs/auto_terminate.h"
#include "stages/gauge_triggers.h"
#include "stages/jolda_run.h"
#include "run_outputs/map_output_run.h"
#include "module_runs/morphology_module_run.h"
#include "run_outputs/output_format_run.h"
#include "classic_run/classic_run.h"
#include "classic_run/plot_output_run.h"
#include "run_outputs/workspace_outputs.h"
#include "run_outputs/service_bridges.h"
#include "stages/setup_s1.h"
#include "stages/setup_s3_report.h"
#include "stages/stage_services.h"
#include "stages/time_loop.h"
#include "flood_viewer/waterride_start.h"

namespace kivran::stages {
namespace {

using core::trim;
namespace cp = kivran::control_passes;
namespace ro = kivran::run_outputs;
namespace rs = kivran::run_state;

std::string t(std::string_view s) { return std::string(trim(s)); }

// Console and log.
void both(int log, std::string_view text) { core::write_console_and_log(log, text); }
// An empty line on both first.
void both_after_blank(int log, std::string_view text) {
  both(log, "");
  both(log, text);
}

void close_netcdf(std::int32_t ncid) {
  // Finished whole, with whatever the run wrote: a file to keep.
  cp::note_netcdf_kept(ncid);
  const int status = nc_close(ncid);
  if (status != 0) output_formats::netcdf_check(status, "nf90_close");
}

void close_if_open(int unit) {
  if (unit > 0) core::close_unit(unit);
}

// Every map-output file of every zone, each with what its format needs at its end.
void close_map_output_files(int log) {
  both_after_blank(log, "Closing map output files...");
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    cp::ZoneOutputRecord& zone = zones[z];
    cp::zone_outputs().current_zone = static_cast<int>(z);
    cp::MapOutputState& st = zone.state;
    const auto on = [&](int slot) { return zone.settings.format[static_cast<std::size_t>(slot)]; };
    if (on(cp::kSlotDat)) {
      for (int type = 1; type <= cp::kMapOutputTypes; ++type) {
        int& unit = st.dat_units[static_cast<std::size_t>(type)];
        if (unit <= 0) continue;
        // The end card is four bytes like every other card: the file has no record markers.
        map_output::write_dat_end(unit);
        core::close_unit(unit);
      }
    }
    if (z == 0) {
      if (on(cp::kSlotTmo))
        for (cp::UnitPair& pair : st.tmo_units)
          for (int& unit : pair) close_if_open(unit);
      if (on(cp::kSlotCc)) close_netcdf(st.cc.ncid);
    }
    if (on(cp::kSlotKgo))
      for (cp::UnitPair& pair : st.kgo_units)
        for (int& unit : pair) close_if_open(unit);
    if (on(cp::kSlotWrb)) close_if_open(st.wrb.unit);
    if (on(cp::kSlotT3))
      for (std::size_t k = 1; k <= 5; ++k) close_if_open(st.t3_units[k]);
    module_runs::morphology_map_close();
    if (on(cp::kSlotNc)) close_netcdf(st.nc.ncid);
    if (on(cp::kSlotWrc)) {
      flood_viewer::close_waterride_zone(static_cast<int>(z));
    }
    if (on(cp::kSlotWrr)) close_if_open(st.wrr.unit);
  }
}

// The index files learn how many output times they index.
void close_index_files() {
  const rs::EndOfRunSettings& e = rs::end_of_run_settings();
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const std::int32_t times = z < e.zone_output_times.size() ? e.zone_output_times[z] : 0;
    for (std::size_t k = 1; k <= 3; ++k) {
      int& unit = zones[z].state.gux_units[k];
      if (unit <= 0) continue;
      core::write_unit_line(unit, "");
      core::write_unit_line(unit, "NumberOutputTimes == " + t(core::int_to_text(times)));
      core::close_unit(unit);
    }
  }
}

bool any_zone(bool cp::ZoneSettings::*request) {
  for (const cp::ZoneOutputRecord& z : cp::zone_outputs().zones)
    if (z.settings.*request) return true;
  return false;
}

void final_extremes(int log, const rs::PassThrough& p, const rs::WorkspaceRefs& w, bool maxima) {
  const bool any = any_zone(maxima ? &cp::ZoneSettings::maxima : &cp::ZoneSettings::minima);
  if (!any) {
    both_after_blank(log, maxima ? "No maximums to write." : "No minimums to write.");
    return;
  }
  core::write_separator_line(log);
  both_after_blank(log, maxima ? "Writing maximums..." : "Writing minimums...");
  rs::EndOfRunServices& s = rs::end_of_run_services();
  core::need(s.write_map_output, "The map output is");
  if (maxima) {
    s.write_map_output(99999.0, true, true, true, 0.0, p[0], p[1], p[4], p[5], p[6], p[9], w);
  } else {
    s.write_map_output(-99999.0, true, true, false, 0.0, p[2], p[3], p[4], p[7], p[8], p[9], w);
  }
}

std::string hardware_text(const rs::RunReportData& r) {
  std::string text;
  // The classic scheme runs on the CPU whatever the hardware setting, on the threads of its
  // sweeps' team.
  if (!r.is_classic() && r.gpu_hardware) {
    text = " GPUx" + t(core::int_to_text(static_cast<std::int32_t>(r.gpu_device_ids.size())));
  } else {
    text = " CPUx" + t(core::int_to_text(r.cpu_threads));
  }
  return core::pad(text.substr(0, 8), 8);
}

std::string solver_text(const rs::RunReportData& r, const rs::MassBalancePeaks& p) {
  if (r.legacy_gpu_solver) return "     GPU 2016-03 Solver Used.";
  if (r.solver_select == 2) return "     VELIX Solver Used.";
  if (r.solver_select == 3) return "     Quadtree Solver Used.";
  if (r.mass_balance_output) return rs::simulations_log_mass_balance(r, p);
  return "     Mass balance not tracked.";
}

void append_record(const std::string& name, const std::string& record) {
  // The record is not lost when the log cannot be appended to.
  if (!core::append_shared_line(name, record)) core::write_stderr(record);
}

void closing_prompt(const rs::RunEndStatus& status) {
  const rs::CallerFlags& caller = rs::caller_flags();
  if (core::run_options().batch_mode || caller.no_console || caller.zq_host || caller.px3_host) return;
  if (core::exit_state().message_box_mode) {
    const std::string text = "KIVRAN Simulation " + t(core::exit_state().simulation_name) +
                             t(status.box_title) + "\r\rPress OK to Close Simulation Window";
    const int flags = status.warning_icon ? 0x10030 : 0x10000;
    // Asked again until the answer is OK; without a user the default answer ends it.
    while (core::message_box(text, "KIVRAN", flags) != core::kAnswerOk && core::console_interactive()) {
    }
  } else {
    core::press_enter("Press Enter to Close Simulation Window");
  }
}

}  // namespace

namespace {

rs::EndOfRunServices own_end_of_run_services() {
  rs::EndOfRunServices s;
  s.write_map_output = &ro::write_map_output_stage;
  return s;
}

}  // namespace

void reset_end_of_run_services() { rs::end_of_run_services() = own_end_of_run_services(); }

[[maybe_unused]] const bool kOwnServicesSet = (reset_end_of_run_services(), true);
[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_end_of_run_services);

std::string finished_run_record(const rs::RunEndStatus& status, const rs::RunReportData& r, const rs::MassBalancePeaks& p,
                                double cpu_hours, double clock_hours) {
  const std::time_t now = static_cast<std::time_t>(rs::now_second());
  std::tm fields{};
  localtime_r(&now, &fields);
  std::string line = cp::start_stamp(fields);
  line.append("  ").append(core::pad(std::string_view(r.computer_name).substr(0, 20), 20));
  line.append("   ").append(t(r.build_text));
  line.append(" ").append(core::hours_to_hhmmss(static_cast<real>(cpu_hours)));
  line.append(hardware_text(r));
  line.append(" ").append(core::hours_to_hhmmss(static_cast<real>(clock_hours))).append(" CT");
  line.append(status.log_prefix);
  line.append(t(r.simulation_name));
  line.append(solver_text(r, p));
  line.append("   ").append(core::file_name_part(t(r.control_file)));
  line.append("   \"").append(t(r.log_file)).append("\"");
  return line;
}

namespace {

// What the end of a run has reported before its units are closed, for what it writes after.
struct EndReports {
  const rs::RunEndStatus* status = nullptr;
  rs::MassBalancePeaks peaks;
  std::vector<std::string> summary_block;
};

// The banner, the message counts, the summary file, the status log and the run summary in
// the log: every report of how the run ended that is written while its units are open.
EndReports report_run_end(const rs::RunEndStatus& status, int log) {
  const core::RunState& state = core::run_state();
  const rs::RunReportData& r = rs::run_report_data();
  EndReports out;
  out.status = &status;
  core::MessageRecord& m = core::message_record();
  m.line(1) = status.rule();
  m.line(2) = std::string(status.banner_middle);
  m.line(3) = status.rule();
  core::write_message(1);

  // Message counts before and during the run.
  const core::MessageCounts& counts = core::message_counts();
  const rs::PeriodCounts during{counts.total_warnings, counts.layer_warnings, counts.total_checks,
                                counts.layer_checks};
  auto eight = [](int v) {
    const std::string s8 = t(core::int_to_text(v));
    return s8.size() >= 8 ? s8 : std::string(8 - s8.size(), ' ') + s8;
  };
  auto count_block = [&](std::string_view heading, const rs::PeriodCounts& c) {
    m.line(1) = std::string(heading);
    m.line(2) = "  Number of WARNINGs:    _messages layer =" + eight(c.warnings_in_layer) +
                "     Total =" + eight(c.warnings);
    m.line(3) = "  Number of CHECKs:      _messages layer =" + eight(c.checks_in_layer) +
                "     Total =" + eight(c.checks);
    core::write_message(1);
  };
  count_block("                         PRIOR TO SIMULATION", r.prior);
  count_block("                          DURING SIMULATION", during);
  core::write_message(0);

  const rs::MassBalanceSeries series = run_mass_balance_series();
  // The classic loop's last step carries the model a step past its end time, after the end's
  // outputs were written: a run that reached its end stands at its end time.
  rs::SummaryFileInput summary{status.status_word, series, std::min(state.current_time, r.end_time),
                               rs::stage_one_record().run_start_second, during};
  rs::write_summary_file(summary);
  core::write_status_log(status.xml_code);
  if (r.is_classic() && r.mass_balance_output)
    out.peaks = rs::mass_balance_peaks(series, r.mb_records, r.start_time, r.classic_series_interval);
  const rs::RunSummaryInput block{&r, &out.peaks, status.end, during, rs::stage_one_record().run_start_second};
  // Written again on the console once the log is closed; both copies are the same block.
  out.summary_block = rs::run_summary_lines(block);
  for (const std::string& line : out.summary_block) core::write_unit_line(log, line);
  return out;
}

// Once the units are closed: the run's record in the simulations logs, the run summary on
// the console, the closing prompt.
void finish_run_end(const EndReports& reports) {
  const rs::EndOfRunSettings& e = rs::end_of_run_settings();
  const double cpu_hours = rs::process_cpu_seconds() / 3600.0;
  const double clock_hours = static_cast<double>(rs::now_second() - rs::stage_one_record().run_start_second) / 3600.0;
  const std::string record = finished_run_record(*reports.status, rs::run_report_data(), reports.peaks, cpu_hours, clock_hours);
  if (!t(e.folder_simulations_log).empty()) append_record(e.folder_simulations_log, record);
  if (!t(e.all_simulations_log).empty() && !core::str_contains_nocase(e.all_simulations_log, "do not use") &&
      !cp::run_logs().global_log_skipped) {
    append_record(e.all_simulations_log, record);
  }
  for (const std::string& line : reports.summary_block) core::console_line(line);
  closing_prompt(*reports.status);
  core::free_console();
}

}  // namespace

void kivran_s5(const rs::PassThrough& pass, const rs::WorkspaceRefs& w, bool stop_flag) {
  core::RunState& state = core::run_state();
  state.stage = core::RunStage::kFinishing;
  rs::EndOfRunSettings& e = rs::end_of_run_settings();
  rs::RunReportData& r = rs::run_report_data();
  core::MessageChannels& channels = core::message_channels();
  int log = channels.log_unit;

  // The run-time summary.
  core::IncTimers& timers = core::inc_timers();
  if (timers.summary_unit > 0) {
    core::write_separator_line(log);
    both(log, "Closing Computational Time Summary..");
    core::close_unit(timers.summary_unit);
  }

  // The grid solver's results are all pulled by now: its fields go before the final files are
  // assembled, the run's statistics kept for the reports.
  if (r.solver_select == 2 && !r.legacy_gpu_solver) grid_solver_coupling::release_solver_library();
  // So are the quadtree library's: its model goes, its mesh stays for the final files.
  if (r.solver_select == 3) quadtree_coupling::ortis_release_solver();
  // The classic run's step-only storage goes before the final files' buffers are taken.
  if (r.is_classic()) classic_run::release_classic_step_storage();

  // Final maxima and minima.
  final_extremes(log, pass, w, true);
  final_extremes(log, pass, w, false);

  // Map-output files; the index files even when the map output is a .sol file.
  if (!e.sol_map_format) close_map_output_files(log);
  close_index_files();

  // 1D results.
  bool structure_maxima_written = false;
  if (e.one_d_outputs) {
    both_after_blank(log, "Writing KIVRAN 1D output...");
    structure_maxima_written = write_end_outputs(false, w);
    both_after_blank(log, "Finished writing KIVRAN 1D output.");
  } else {
    core::console_line();
    core::console_line("No KIVRAN 1D output to write.");
  }

  // Plot output.
  if (e.po_on && e.po_locations > 0) {
    both_after_blank(log, "Writing any PO output...");
    ro::final_plot_output(e.po_csv_unit, log, w);
    if (e.netcdf_ts) ro::write_time_series_netcdf();
    if (!structure_maxima_written && e.structures_2d) ro::write_structure_maxima();
    both_after_blank(log, "Finished writing PO output...");
  } else {
    both_after_blank(log, "No PO output to write.");
    if (e.po_layer_switch && e.po_layer_id > 0) gis::gisCloseLayer(e.po_layer_id);
  }

  // The time-series files of the 2016 output approach.
  if (e.approach_2016) {
    for (int& unit : e.ts_units) close_if_open(unit);
    for (int& id : e.ts_layer_ids)
      if (id > 0) gis::gisCloseLayer(id);
  }

  // Long profiles.
  for (std::int32_t d = 1; d <= e.n_domains; ++d) {
    const bool wanted = static_cast<std::size_t>(d) <= e.domain_long_profiles.size() &&
                        e.domain_long_profiles[static_cast<std::size_t>(d) - 1];
    if (!wanted) continue;
    if (rs::stage_services().kdinit_2d_domain != nullptr) rs::stage_services().kdinit_2d_domain(d);
    // The classic run's domain, or the grid solver's fields over the workspace.
    classic_run::write_long_profiles(d, ro::map_output_domain(d));
  }

  // Where the run's input and log are.
  core::write_unit_line(log, "");
  core::write_unit_line(log, "Input File ............ " + t(r.control_file));
  core::write_unit_line(log, "Simulation Log File ... " + t(r.log_file));

  // Route cut-off points, calibration points, gauge levels.
  const std::string prefix = t(e.gis_result_prefix), suffix = t(e.gis_suffix);
  if (e.route_cutoff_points) {
    classic_run::write_route_cutoff_points(prefix + "_RCP" + suffix, log);
  }
  if (any_zone(&cp::ZoneSettings::maxima)) {
    if (e.verbose)
      both_after_blank(log,
                       "Number of Calibration Point Files = " + t(core::int_to_text(e.calibration_files)));
    for (std::int32_t k = 1; k <= e.calibration_files; ++k) {
      for (std::int32_t d = 1; d <= e.n_domains; ++d) {
        if (rs::stage_services().kdinit_2d_domain != nullptr) rs::stage_services().kdinit_2d_domain(d);
        ro::write_calibration_points(d, k);
      }
    }
  }
  if (e.gauge_levels) {
    core::console_line();
    core::console_line("Writing gauge level data to _GDO layer...");
    core::write_unit_line(log, "");
    core::write_unit_line(log, "Writing Gauge Output data to _GDO layer...");
    write_gauge_trigger_layer(prefix + "_GDO" + suffix);
  }

  // The time-series netCDF file.
  if (e.netcdf_ts) {
    close_netcdf(e.ts_ncid);
    // Closed once: the file's own record no longer holds the id.
    if (output_formats::ts_nc_file().ncid == e.ts_ncid) output_formats::ts_nc_file().ncid = 0;
  }

  // GIS layers.
  int& messages_layer = gis::messages_layer_state().messages_layer_id;
  if (messages_layer > 0) gis::gisCloseLayer(messages_layer);
  bool left_open = false;
  gis::gisCloseAllLayers(left_open);
  if (left_open) {
    core::message_record().line(1) =
        "WARNING 0255 - One or more GIS layers not closed during simulation - please notify " +
        std::string(core::kSupportContact);
    core::write_message(1);
  }

  // Advection-dispersion.
  if (e.ad_module) {
    for (std::int32_t d = 1; d <= e.n_domains; ++d) {
      if (rs::stage_services().kdinit_2d_domain != nullptr) rs::stage_services().kdinit_2d_domain(d);
      module_runs::ad_finalise_domain(d, e.n_domains, w);
    }
  }

  // Messages and mass-balance files; the 1D/2D link indexes.
  close_if_open(channels.messages_csv_unit);
  channels.messages_csv_unit = 0;
  if (r.mass_balance_output) close_if_open(e.mb_csv_unit);
  network_setup::free_link_index(log);
  if (e.external_1d) network_setup::free_x1d_link_index(log);

  // Banner, message counts, summary file, status log and the run summary in the log.
  const EndReports reports =
      report_run_end(rs::run_end_status(rs::choose_run_end(stop_flag, state.stop_requested, state.end_after_maximums,
                                                           state.auto_terminated, e.end_after_maximums_hours)),
                     log);

  // The auto-terminate monitor.
  if (e.auto_terminate) close_if_open(ro::auto_terminate_state().at_unit);

  // Solver libraries and the remaining files. Every unit is flushed and closed here,
  // whatever an interrupt answer asked of a premature exit.
  if (r.solver_select == 2) {
    core::console_line();
    core::console_line("Releasing VELIX Memory...");
    if (!grid_solver_coupling::solver_run_stats().library_released) grid_solver_coupling::solver_exchange().finalise();
  } else if (r.solver_select == 3) {
    core::console_line();
    core::console_line("Releasing VELIX Quadtree Memory...");
    quadtree_coupling::ortis_finalise();
    cell_selection::free_2d_memory(log);
  }
  if (e.sub_grid_sampling) subgrid_sampling::sgs_deallocate(log, e.n_domains);
  core::close_all_units();
  channels.log_unit = 0;
  cp::run_logs().log_unit = 0;
  e.one_d_log_unit = 0;
  log = 0;

  // The simulations logs, the run summary on the console, the closing prompt.
  finish_run_end(reports);
  // The interrupt's host cell, which the program's exit status reads: a run the user stopped
  // is no success to a shell or a scheduler.
  if (w.l != nullptr) w.l[1] = to_logical4(state.stop_requested);
}

namespace {
bool g_ending_interrupted = false;
[[maybe_unused]] const bool kEndingReset = add_module_reset([] { g_ending_interrupted = false; });
}  // namespace

void end_interrupted_run() {
  // A wait inside this end does not start it again: that end goes on as it is.
  if (g_ending_interrupted) return;
  g_ending_interrupted = true;
  const core::RunStage stage = core::run_state().stage;
  const bool in_setup = stage != core::RunStage::kTimeLoop && stage != core::RunStage::kFinishing;
  // Set-up has not yet recorded what the reports name; the model is not run, so every
  // message so far came before the simulation.
  if (in_setup) {
    fill_run_report(0, 0, false);
    const core::MessageCounts& m = core::message_counts();
    rs::run_report_data().prior = rs::PeriodCounts{m.total_warnings, m.layer_warnings, m.total_checks, m.layer_checks};
    core::reset_message_counts();
  }
  core::MessageChannels& channels = core::message_channels();
  const int log = channels.log_unit;
  both_after_blank(log, in_setup ? "Set-up interrupted: the model is not run."
                                 : "Run interrupted while waiting to retry an output: its final maximums and time "
                                   "series are not written.");
  // The map-output files written so far end as at the end of a run (the .dat end records),
  // so that what they hold can be read. Once the end of the run has begun it closes them.
  if (stage == core::RunStage::kTimeLoop) {
    if (!rs::end_of_run_settings().sol_map_format) close_map_output_files(log);
    close_index_files();
  }

  int& messages_layer = gis::messages_layer_state().messages_layer_id;
  if (messages_layer > 0) gis::gisCloseLayer(messages_layer);
  bool left_open = false;
  gis::gisCloseAllLayers(left_open);

  const EndReports reports = report_run_end(rs::run_end_status(rs::RunEnd::kInterrupted), log);
  core::close_all_units();
  channels.log_unit = 0;
  cp::run_logs().log_unit = 0;
  rs::end_of_run_settings().one_d_log_unit = 0;
  finish_run_end(reports);
  core::stop_process(1);
}

}  // namespace kivran::stages
