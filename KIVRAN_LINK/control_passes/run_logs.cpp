/*
 * Creates the records of a run in one pass and writes the opening lines of the simulation log.
 * open_run_logs() opens the log first and hands its unit to the message and trace services, then
 * sets up the status log, the optional file-i/o logs, the start-up summary, the shared simulations
 * logs and finally the GIS workspace and messages layer. File names derive from the log base path,
 * except those of the shared logs. Units and names stay in run_logs(), while the switches come
 * from first_pass_settings(), which must be complete by then.
 */
#include "control_passes/run_logs.h"

#include <omp.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/shared_files.h"
#include "core/stand_in.h"
#include "core/status_log.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_workspace.h"
#include "gis_objects/empty_templates.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

namespace fs = std::filesystem;
using core::console_line;

RunLogs g_logs;

constexpr std::string_view kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
constexpr std::size_t kComputerNameColumns = 20;

// Uses the re-entrant localtime_r, which fills the caller's own structure. tm_gmtoff is in seconds
// east of UTC, so 19800 becomes 330 minutes.
LocalTime system_clock_now() {
  LocalTime t;
  const std::time_t now = std::time(nullptr);
  localtime_r(&now, &t.fields);
  t.utc_offset_minutes = static_cast<int>(t.fields.tm_gmtoff / 60);
  return t;
}

LocalClock g_clock = &system_clock_now;

RoutinesIdSources g_id_sources;

// An identity source that is not installed gives an empty text, so the log line still appears with
// nothing after its colon.
std::string id_text(RoutinesIdSource source) { return source != nullptr ? source() : std::string(); }

std::string two(int v) { return std::string(core::trim(core::int_to_text_zero_padded(v, 2))); }

// Console and log, after one empty line on both.
void blank_then(int log_unit, std::string_view text) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, text);
}

void log_only(int log_unit, std::string_view text) { core::write_unit_line(log_unit, text); }

// A log that cannot be written costs the run only this line: a CHECK message is posted and the run
// goes on. Shared logs may lie in folders where the user has no write access.
void append_line(const std::string& name, const std::string& line) {
  if (!core::shared_file_appendable(name)) {
    core::post_message(1, "CHECK 0623 - No write permission for: " + name + ". Skipping.");
    return;
  }
  core::append_shared_line(name, line);
}

// The heading is held back until the first selected entry turns up, so `first` still being true
// after the loop means that nothing was selected, and the `none` text is written instead. Each
// entry shows its slot number: event 2 named Q100 gives "-e2  Q100".
void selection_lines(int log_unit, NameSelection& sel, std::string_view heading, std::string_view flag,
                     std::string_view none) {
  bool first = true;
  for (int n = 1; n <= kMaxSelected; ++n) {
    if (!sel.is_selected(n)) continue;
    if (first) blank_then(log_unit, heading);
    first = false;
    core::write_console_and_log(log_unit, std::string(flag) + std::to_string(n) + "  " +
                                              std::string(core::trim(sel.name(n))));
  }
  if (first) blank_then(log_unit, none);
}

}  // namespace

RunLogs& run_logs() { return g_logs; }

LocalClock set_local_clock(LocalClock clock) {
  return core::stand_in(g_clock, clock, &system_clock_now);
}

RoutinesIdSources& routines_id_sources() { return g_id_sources; }

// A reset also drops an installed clock and the identity sources, so whoever installs them must do
// so again afterwards.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_logs.reset();
  g_clock = &system_clock_now;
  g_id_sources = RoutinesIdSources{};
});

std::string start_stamp(const std::tm& t) {
  // The month indexes a fixed string in steps of three, so it is kept within 0..11: December is
  // 11, offset 33, "Dec". An out-of-range month gives the nearest valid name instead of an
  // exception from substr.
  const int month = std::clamp(t.tm_mon, 0, 11);
  return std::string(core::trim(core::int_to_text_zero_padded(t.tm_year + 1900, 4))) + "-" +
         std::string(kMonths.substr(static_cast<std::size_t>(month) * 3, 3)) + "-" + two(t.tm_mday) + " " +
         two(t.tm_hour) + ":" + two(t.tm_min);
}

std::string simulations_log_line(const std::tm& t, std::string_view computer_name, std::string_view build_text,
                                 bool copied, std::string_view simulation_name,
                                 std::string_view control_file_path, std::string_view log_file_name) {
  std::string line = start_stamp(t);
  // The name is padded to a fixed column so that the lines of different computers align in a
  // shared log.
  line += "  " + core::pad(computer_name, kComputerNameColumns) + "   " + std::string(core::trim(build_text));
  line += std::string(37, ' ');
  // Both labels are 14 characters long, which keeps the simulation names in one column.
  line += copied ? "      Copied: " : "     Started: ";
  line += std::string(core::trim(simulation_name));
  line += "   " + core::file_name_part(control_file_path) + "   \"" + std::string(core::trim(log_file_name)) + "\"";
  return line;
}

void open_run_logs(const RunLogInputs& in) {
  RunLogs& r = run_logs();
  const std::string base(core::trim_right(in.log_base_path));
  const BuildIdentity& build = build_identity();
  core::ExitState& x = core::exit_state();

  r.summary_file_name = base + ".ksf";
  r.log_file_name = core::path_native_separators(base + ".klf");
  // The log is opened before everything else because the steps below write to it or post messages
  // that belong in it.
  core::open_unit(r.log_unit, "O ", r.log_file_name, 0);
  const int log = r.log_unit;
  core::message_channels().log_unit = log;
  core::unit_table().trace_log_unit = log;

  // The status log is prepared with its switch off; only a FEWS run turns it on below.
  core::StatusLog& status = core::status_log();
  status.status_log_enabled = false;
  bool ring_failed = false;
  core::init_status_log(ring_failed);
  // Without its ring the status log is marked as not ready; the run itself continues.
  if (ring_failed) status.status_log_ready = false;
  status.header_simulation_name = in.simulation_name;
  status.header_control_file = in.simulation_name + core::file_extension_lower(in.control_file_path);
  status.header_version = build.build_text;
  status.header_computer_name = in.computer_name;
  status.header_log_file = r.log_file_name;
  status.status_log_file = core::path_native_separators(base + "_diagnostics.xml");
  // A run driven by FEWS (a FEWS input file given) keeps the diagnostics file FEWS reads for
  // the run's state: it reads ERROR from here until the run has started.
  if (first_pass_settings().fews_input) core::switch_on_status_log();
  core::write_status_log(1);

  // Both files are opened and given their first line, the control file and the simulation log,
  // before file_io_logging is switched on in the exit state. The units are copied there too, so
  // run_logs() and exit_state() hold the same numbers.
  if (first_pass_settings().file_io_log) {
    core::open_unit(r.input_log_unit, "O ", core::path_native_separators(base + ".kfi"), 0);
    core::open_unit(r.output_log_unit, "O ", core::path_native_separators(base + ".kfo"), 0);
    core::write_unit_line(r.input_log_unit, in.control_file_path);
    core::write_unit_line(r.output_log_unit, r.log_file_name);
    x.file_io_logging = true;
    x.input_log_unit = r.input_log_unit;
    x.output_log_unit = r.output_log_unit;
  }

  // Opening lines.
  log_only(log, "");
  log_only(log, build.build_text);
  blank_then(log, "Executable: " + in.program_path);
  blank_then(log, "Computer Name: " + in.computer_name);
  const LocalTime started = g_clock();
  blank_then(log, "Simulation Started: " + start_stamp(started.fields));
  core::write_console_and_log(log, "");
  blank_then(log, build.compiler_text);
  blank_then(log, "Hazard Routines ID in KIVRAN_USER_DEFINED.dll: " + id_text(g_id_sources.hazard));
  if (first_pass_settings().user_defined_routines) {
    blank_then(log, "User Defined Routines ID in KIVRAN_USER_DEFINED.dll: " + id_text(g_id_sources.user_defined));
  }
  SimulationNaming& naming = simulation_naming();
  selection_lines(log, naming.events, "Specified Events:", "-e", "No Specified Events.");
  selection_lines(log, naming.scenarios, "Specified Scenarios:", "-s", "No Specified Scenarios.");
  // The variables table counts from 1, hence at1(). By now it also holds the ~E~ and ~S~ variables
  // if resolve_simulation_name() has set them.
  const core::VariablesTable& vars = core::variables_table();
  if (vars.variable_count > 0) {
    log_only(log, "");
    log_only(log, "Number of defined variables: " + std::to_string(vars.variable_count));
    for (int k = 1; k <= vars.variable_count; ++k) {
      core::write_console_and_log(log, "  Set Variable " + std::string(core::trim(core::at1(vars.variable_names, k))) +
                                           " == " + std::string(core::trim(core::at1(vars.variable_values, k))));
    }
  } else {
    blank_then(log, "No variables defined using Set Variable ==");
  }

  // The timers receive the file name before the start-up summary is initialised.
  r.start_stats_file_name = core::path_native_separators(base + "_start_stats.txt");
  core::inc_timers().summary_file_name = r.start_stats_file_name;
  core::init_startup_summary(log);

  // The console gets the bare setting, while the log line adds an explanation and the default
  // after "!".
  console_line("Simulations Log Folder == " + in.simulations_log_folder);
  log_only(log, "Simulations Log Folder == " + in.simulations_log_folder +
                    "  ! Path or URL to global simulations log folder.  Default is " + in.simulations_log_default);

  // The clock is read a second time, so the stamp in the simulations logs can be a minute later
  // than "Simulation Started" in the run's own log.
  const LocalTime now = g_clock();
  // Year, month, day, UTC offset, hour, minute, second and milliseconds, in that order. tm counts
  // years from 1900 and months from 0, hence the two additions; milliseconds are not known and
  // stay 0.
  const int values[8] = {now.fields.tm_year + 1900, now.fields.tm_mon + 1, now.fields.tm_mday, now.utc_offset_minutes,
                         now.fields.tm_hour,        now.fields.tm_min,     now.fields.tm_sec,  0};
  core::write_utc_offset(values);
  const std::string run_line = simulations_log_line(now.fields, in.computer_name, build.build_text, x.copy_mode,
                                                    in.simulation_name, in.control_file_path, r.log_file_name);
  // The folder is joined by plain concatenation, so control_folder must already end with a
  // separator.
  append_line(in.control_folder + "_ KIVRAN Simulations.log", run_line);

  r.global_log_name = core::path_join(in.simulations_log_folder, "_ All KIVRAN Simulations.log");
  // The folder setting doubles as an off switch: "Do not use", in any letter case, is looked for
  // in the joined path and suppresses the global log.
  if (!core::str_contains_nocase(r.global_log_name, "do not use")) {
    // Tested here as well as in append_line() because a refusal must also be remembered in
    // global_log_skipped.
    if (core::shared_file_appendable(r.global_log_name)) {
      append_line(r.global_log_name, run_line);
    } else {
      core::post_message(1, "CHECK 0623 - No write permission for: " + r.global_log_name + ". Skipping.");
      r.global_log_skipped = true;
    }
  }

  blank_then(log, "Detected " + std::to_string(omp_get_num_procs()) + " CPUs.");
  blank_then(log, "Setting up dynamic arrays...");
  blank_then(log, "Reading .kcf File .. " + in.control_file_path);

  // GIS records: the workspace of the input layers, then the projection in force.
  const FirstPassSettings& s = first_pass_settings();
  // Set ahead of the workspace call and the messages layer, which is created with the same
  // extension.
  gis::workspace_files().output_extension = s.gis_output_extension;
  gis::gisWriteWorkspace(log, in.simulation_name, base, in.check_file_prefix);
  hand_settings_to_gis();

  // Created after the projection has been handed over. The call fills in the layer id that the two
  // assignments below pass on to the messages layer state, so they must follow it.
  gis_objects::write_empty_gis_file("messages", base, "", "P", s.gis_output_extension, log, r.messages_layer_id);
  // CHECK and unclassified messages go to the same layer.
  gis::messages_layer_state().messages_layer_id = r.messages_layer_id;
  gis::messages_layer_state().check_messages_layer_id = r.messages_layer_id;
  core::open_messages_csv(r.messages_csv_unit, base + "_messages.csv", 0);
}

}  // namespace kivran::control_passes
