// End stage, last section: output folders and prefixes of every zone, restart, pause and
// rainfall-loss completion, the hardware of the grid solvers, the settings summary, and the
// checks that every domain has its control files and that GUX high-resolution output can
// be written.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "commands/end_completion_text.h"
#include "commands/end_stage.h"
#include "commands/interpreter.h"
#include "commands/settings_echo.h"
#include "control_passes/first_pass_settings.h"
#include "core/console.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::commands {

namespace {

// Turns the collected settings into final output prefixes, restart and pause times and thread or
// device counts, then echoes them to the log and makes the last checks. end_stage_completion sets
// the order: whatever still changes a setting comes before the echo, and the checks of control
// files and GUX output come after it, so that the summary is in the log even when they end the
// run. The steps communicate through ControlSettings and its end_stage part. zone_output_name only
// reads the settings and returns its result, leaving output_names to store it.
constexpr std::size_t kPathLength = 1000;
// A threshold and not a value to store: whatever lies below it counts as not given, so ordinary
// negative times remain usable as starts.
constexpr real kTimeNotGiven = real(-99998.0);

bool grid_solvers(const ControlSettings& cs) { return cs.solver_select == 2 || cs.solver_select == 3; }
using core::trimmed;
std::string cut(std::string s) {
  if (s.size() > kPathLength) s.resize(kPathLength);
  return s;
}

// The first time of a periodic event that is not before the start: a time not given starts
// at the start; an earlier one moves on by whole intervals.
void first_time_from_start(real& first, real interval, real start) {
  // Must be tested first, since a placeholder would otherwise be moved on by whole intervals and
  // end up at an arbitrary time after the start.
  if (first < kTimeNotGiven) {
    first = start;
    return;
  }
  // Needs an interval above zero, as it is a divisor here and the loop below would not end without
  // it. Both callers test for more than 0.001 before they call.
  if (start > first) {
    // Jump most of the way at once, so that a long gap takes no long loop; the last steps
    // are added one by one as a plain loop would.
    const double whole = std::floor((double(start) - first) / interval) - 1;
    // With a first time of 0, an interval of 6 and a start of 20, whole is 3 - 1 = 2 and the jump
    // goes to 12; the loop then adds 6 twice and stops at 24. With a start of 18 it stops at 18,
    // as a time equal to the start is accepted.
    if (whole > 0) first = static_cast<real>(first + whole * interval);
  }
  while (start > first) first += interval;
}

}  // namespace

// A zone with its own folder uses it directly; one without gets a subfolder with its name below
// zone 0's folder. In both cases the zone name goes into the prefix, so for simulation m1 and zone
// town the file names begin with m1_{town}, while those of zone 0 begin with m1.
ZoneOutputName zone_output_name(const ControlSettings& cs, int k) {
  const FirstPassView view = first_pass_view();
  const OutputZone& zone = cs.zone(k);
  ZoneOutputName out;
  std::string folder = trimmed(zone.zone_output_folder);
  // Noted before the fallback fills the folder in, because the subfolder added further down
  // depends on it.
  out.default_folder = folder.empty();
  // Zone 0 always has a folder once the first pass ran; without one the results go
  // beside the control file.
  if (out.default_folder && k > 0) folder = cs.zone(0).zone_output_folder;
  // The test for an empty string comes first because back() is undefined on one.
  if (!folder.empty() && !core::is_separator(folder.back())) folder += core::path_separator;
  folder = cut(core::path_join(view.control_folder(), folder));
  // Tested again after joining and cutting, since the zone name and the file prefix are appended
  // directly and would otherwise run into the last folder name.
  if (!core::is_separator(folder.back())) folder += core::path_separator;
  if (k > 0 && out.default_folder) folder = trimmed(folder) + trimmed(zone.zone_name) + core::path_separator;
  std::string prefix = trimmed(folder) + trimmed(view.simulation_name());
  if (k > 0) prefix += "_{" + trimmed(zone.zone_name) + "}";
  out.folder = trimmed(folder);
  out.prefix = trimmed(cut(prefix));
  return out;
}

namespace {

// Zone 0 is handled first and its completed folder stored at once, so a later zone that falls back
// on it reads the full path.
void output_names(ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  const int n = cs.output_zone_count();
  es.zone_output_prefix.assign(static_cast<std::size_t>(n + 1), {});
  es.zone_uses_default_folder.assign(static_cast<std::size_t>(n + 1), false);
  for (int k = 0; k <= n; ++k) {
    const ZoneOutputName name = zone_output_name(cs, k);
    cs.zone(k).zone_output_folder = name.folder;
    es.zone_output_prefix[static_cast<std::size_t>(k)] = name.prefix;
    // Has to be kept here: the zone's folder now holds the completed path, so a second call of
    // zone_output_name for the same zone would no longer see that none was given.
    es.zone_uses_default_folder[static_cast<std::size_t>(k)] = name.default_folder;
  }
  cs.files.output_folder = cs.zone(0).zone_output_folder;
  es.output_prefix = es.zone_output_prefix[0];
  console_and_log("Output Files to be Pre-fixed by: " + es.output_prefix);
  console_and_log("Log and message files to be pre-fixed by: " +
                  trimmed(control_passes::first_pass_settings().log_base_path));
}

// The classic solver's restart file states its format in the first word of its third record.
void restart_versions(ControlSettings& cs) {
  EndStageSettings& es = cs.end_stage;
  InterfaceSettings& in = cs.interface;
  // Only solver 1 reads the version from the file; for the other solvers it is 2 and the file is
  // not opened here.
  if (in.read_restart) {
    if (cs.solver_select == 1) {
      console_and_log("");
      console_and_log("Determining restart file version...");
      int unit = 0;
      core::open_unit(unit, "UI", in.restart_file_2d, 0);
      core::UnitFile* file = core::unit_file(unit);
      std::string record;
      bool ok = file != nullptr;
      // Each read overwrites record, so after three successful reads it holds the third one. The
      // first failure ends the loop with ok false.
      for (int r = 0; ok && r < 3; ++r) ok = file->read_record(record);
      std::int32_t version = 0;
      // The record must hold at least the four bytes that are copied below.
      ok = ok && record.size() >= sizeof version;
      if (ok) {
        std::memcpy(&version, record.data(), sizeof version);
        // The copied bytes are in the file's order and are swapped only when the file is marked
        // big-endian.
        if (file->big_endian()) core::UnitFile::swap_bytes(&version, sizeof version);
      }
      // Closed before the result is tested, so that a failed read does not leave the unit open.
      core::close_unit(unit);
      if (!ok) {
        core::console_line("End of file encountered, kdsetup");
        fatal_message("ERRORS were found.  Search .klf file or view _messages layer.");
      }
      console_and_log("   Restart File Version:" + core::pad_left(std::to_string(version), 2));
      es.read_restart_file_version = version;
    } else {
      es.read_restart_file_version = 2;
    }
  }

  if (in.write_restart_requested) {
    // A version below 2 is raised for solvers 2 and 3; 2 or higher is kept as given.
    if (grid_solvers(cs) && in.write_restart_file_version < 2) {
      console_and_log("For VELIX solver setting Write Restart File Version to 2");
      in.write_restart_file_version = 2;
    }
    es.write_restart = true;
    // An interval up to 0.001 counts as no repetition, and the start time then stays as given. The
    // run's start time must be settled before this point.
    if (in.write_restart_interval > real(0.001))
      first_time_from_start(in.write_restart_start_time, in.write_restart_interval, cs.times.start_time);
  }

  PauseSettings& p = cs.pauses;
  if (p.simulation_pause && p.simulation_pause_interval > real(0.001))
    first_time_from_start(p.simulation_pause_start, p.simulation_pause_interval, cs.times.start_time);
}

// Codes 0 and 1 are explicit choices. With other codes the losses are used if any material has
// them, and solver 1 also needs a defaults level of at least 202010, so older models on it keep
// running without them.
void rainfall_losses_and_pipes(ControlSettings& cs) {
  bool& use = cs.end_stage.use_material_losses_for_global_rainfall;
  switch (cs.solver.global_rainfall_use_material_loss) {
    case 0: use = false; break;
    case 1: use = true; break;
    default:
      use = cs.materials.material_losses_present &&
            (cs.solver_select != 1 || first_pass_view().defaults_level() >= 202010);
  }

  if (!cs.solver.virtual_pipe) return;
  if (cs.solver.gpu_solver) {
    post_numbered_message("CHECK 1702 - Virtual Pipes activated for 2016-03 GPU Solver by Virtual Pipes == ON.");
    // Cleared before settings_summary, which therefore does not report the 1D plot output as
    // unavailable when that service is not set.
    cs.domains.linkage_1d2d = false;
  } else if (cs.solver_select == 2) {
    post_numbered_message(
        "CHECK 1702 - Virtual Pipes == ON only used by 2016-03 GPU Solver. Command not needed for VELIX Solver.");
  } else if (cs.solver_select == 1) {
    post_numbered_message(
        "CHECK 1703 - Virtual Pipes == ON only used by 2016-03 GPU Solver. Command not needed for Classic Solver.");
  }
}

// Choices made when the run was launched override those of the commands. On a GPU only the devices
// matter; otherwise the CPU threads are limited by the machine and then by the solver.
void hardware(ControlSettings& cs) {
  SolverSettings& s = cs.solver;
  const EndStageServices& services = end_stage_services();
  const auto hand_device_count = [&] {
    if (services.set_solver_device_count != nullptr)
      services.set_solver_device_count(s.gpu_device_count);
    else if (grid_solvers(cs))
      core::not_available("The device set-up of the grid solvers is");
  };
  // The count from the commands is handed over first, for solver 1 as well; a count from the run
  // options is handed over again below and replaces it.
  hand_device_count();
  if (!grid_solvers(cs)) return;

  const core::RunOptions& options = core::run_options();
  if (s.hardware_gpu) {
    if (options.gpu_device_count > 0) {
      // The cap keeps the copy below within the fixed array of device ids.
      s.gpu_device_count = std::min<std::int32_t>(options.gpu_device_count, kMaxGpuDeviceIds);
      std::copy_n(options.gpu_devices.begin(), s.gpu_device_count, s.gpu_device_ids.begin());
      hand_device_count();
    }
    return;
  }
  // Reached only with hardware_gpu off, which contradicts the GPU solver, so the run ends.
  if (s.gpu_solver) {
    core::console_line();
    core::console_line("Should not be here [gpush] - please contact " + std::string(core::kSupportContact) + ".");
    gis::gisExits();
  }
  if (options.thread_count > 0) s.cpu_threads = options.thread_count;
  // The machine limit comes before the Quadtree limit, so both messages can appear: 16 threads
  // asked for on a machine with 8 gives the check, then for solver 3 the warning that names 8, and
  // the run uses 1.
  if (s.cpu_threads > s.cpu_threads_found) {
    post_numbered_message("CHECK 0243 - Requested " + trimmed_int(s.cpu_threads) +
                          " CPU threads, but machine only has a maximum of " + trimmed_int(s.cpu_threads_found) +
                          ". Reducing request to maximum.");
    s.cpu_threads = s.cpu_threads_found;
  }
  if (cs.solver_select == 3 && s.cpu_threads > 1) {
    post_numbered_message(
        "WARNING 2803 - When running Quadtree solver on CPU, only a single CPU thread can be used.  Reduced from: " +
        trimmed_int(s.cpu_threads));
    s.cpu_threads = 1;
  }
}

void settings_summary(ControlSettings& cs, int control_unit, int log_unit) {
  const EndStageServices& services = end_stage_services();
  core::console_line();
  core::console_line("Writing summary of .kcf commands to .klf file...");
  normalise_echoed_settings(cs);
  echo_control_settings(control_unit, log_unit, cs.end_stage.codes.bed_resistance_code);
  core::console_line("...Finished writing summary of .kcf commands.");

  // A service that is not set matters only with a linked 1D network; other runs pass on without a
  // message.
  if (services.set_network_plot_output_timing != nullptr)
    services.set_network_plot_output_timing(cs.times.time_series_output_start,
                                            cs.output_timing.time_series_output_interval,
                                            cs.series_display.excel_start_date);
  else if (cs.domains.linkage_1d2d)
    core::not_available("The plot output of the 1D network is");
}

// Goes through each domain before ending the run, so that the log names all the files still
// needed. A domain with neither file and no subdomain file adds two errors.
void domain_control_files(const ControlSettings& cs) {
  const FileSettings& f = cs.files;
  int errors = 0;
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const auto i = static_cast<std::size_t>(d);
    const std::string name = trimmed(at1(cs.domains.two_d_domain_name, i));
    const bool geometry = !core::str_is_blank(at1(f.geometry_control_file, i));
    const bool boundary = !core::str_is_blank(at1(f.bc_control_file, i));
    if (geometry && boundary) continue;
    // With this switch on, a geometry file alone is enough and the absent boundary file is only a
    // warning. With it off, the same domain goes on to error 2129 unless it is a subdomain.
    if (geometry && f.uses_geometry_control_file) {
      post_numbered_message("WARNING 2072 - No Boundary (.kbc) File Specified for 2D Domain " + name + ".");
      continue;
    }
    // A subdomain file excuses the domain from both control files.
    const bool subdomain = !core::str_is_blank(at1(cs.domains.subdomain_file, i));
    if (subdomain) {
      console_and_log("No .kgc required for sub domain  i2d: " + trimmed_int(d));
    } else if (!geometry) {
      post_numbered_message("ERROR 2128 - No Geometry File Specified for 2D Domain " + name + ".");
      ++errors;
    }
    if (subdomain) {
      console_and_log("No .kbc required for sub domain  i2d: " + trimmed_int(d));
    } else if (!boundary) {
      post_numbered_message("ERROR 2129 - No Boundary File Specified for 2D Domain " + name + ".");
      ++errors;
    }
  }
  if (errors > 0) fatal_message("ERRORs found - check Console Window or .klf file.");
}

void gux_high_resolution(const ControlSettings& cs) {
  // Accepts the low resolution switch as well, so the limits below hold for both, although the
  // messages name only the high one.
  const auto high = [](const OutputZone& z) { return z.map.formats.gux_high_res || z.map.formats.gux_low_res; };
  if (std::none_of(cs.zones.begin(), cs.zones.end(), high)) return;
  // Each zone is tested, not just those with the high or low resolution switch, because an
  // ordinary format in one zone conflicts with such output in another.
  for (const OutputZone& z : cs.zones) {
    const MapFormatFlags& m = z.map.formats;
    if (m.map_output_tmo || m.map_output_asc || m.map_output_flt || m.map_output_gis || m.map_output_t3 ||
        m.map_output_wrb || m.map_output_wrr || m.map_output_kgo || m.gux_medium_res || m.map_output_group_3 ||
        m.map_output_group_4)
      fatal_message("ERROR 0047 - Cannot as yet use GUX HIGH RES Map Output Format option with other output formats.");
  }
  if (grid_solvers(cs)) {
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = "ERROR 2509 - Cannot use GUX HIGH RES Map Output Format with the VELIX Solver.";
    core::write_message(1);
    gis::gisExits();
  }
}

}  // namespace

void end_stage_completion(EndStageContext& ctx) {
  ControlSettings& cs = control_settings();
  EndStageSettings& es = cs.end_stage;
  // A wet/dry depth error counted by the time section ends the run here, after the material
  // and soil reports, so that they are in the log too.
  if (cs.end_checks.pending_error_count > 0) gis::gisExits();

  es.last_maximum_time = cs.times.start_time;
  // Ending after the maximum relies on the maxima of the whole model, so tracking in another zone
  // alone does not satisfy this test.
  if (cs.times.end_after_maximum > 0 && !cs.zone(0).map.maxima)
    fatal_message(
        "ERROR 2207 - If using \"End After Maximums ==\", maximums must be tracked using \"Maximums and Minimums == \".");
  // Raises a zero count left by a 1D-only run, so domain_control_files looks at domain 1 in that
  // case too.
  cs.domains.two_d_domain_count = std::max(cs.domains.two_d_domain_count, std::int32_t{1});

  output_names(cs);
  restart_versions(cs);
  rainfall_losses_and_pipes(cs);
  hardware(cs);
  // Solver 1 runs without it whatever the commands said; set before the summary so that the echo
  // shows the value in force.
  if (cs.solver_select == 1) cs.solver.ram_optimisation = false;
  es.any_zone_maxima = std::any_of(cs.zones.begin(), cs.zones.end(), [](const OutputZone& z) { return z.map.maxima; });
  // For solvers 2 and 3 extrema_and_display has cleared the minima switches by now, so this is
  // then false.
  es.any_zone_minima = std::any_of(cs.zones.begin(), cs.zones.end(), [](const OutputZone& z) { return z.map.minima; });
  settings_summary(cs, ctx.control_unit, ctx.log_unit);
  domain_control_files(cs);
  gux_high_resolution(cs);
}

}  // namespace kivran::commands
