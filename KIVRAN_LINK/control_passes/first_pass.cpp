/*
 * Takes a run from a control file name to open logs and an interpreted control file. kdsetup_s1
 * drives everything: it resets the selection state, finds and opens the file, then walks the tree
 * up to three times, each time with its own grammar policy. The order is fixed, because the first
 * walk supplies the names that block evaluation needs, the second fills the variable table and the
 * third reads settings that decide the log paths. State is shared through g_run and the settings
 * and naming records returned by accessor functions, so a later step sees what an earlier one
 * stored. Fatal input ends through gis_exits.
 */
#include "control_passes/first_pass.h"

#include <unistd.h>

#include <filesystem>

#include "control_passes/first_pass_settings.h"
#include "control_passes/mass_balance_files.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "core/run_options.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

namespace fs = std::filesystem;
using core::console_line;

constexpr std::size_t kHostNameLength = 100;

// Filled by open_control_file and read by control_walk_context, so a walker built before the file
// is opened would get an empty folder and host name.
ControlFileRun g_run;
CommandInterpreter g_interpreter = nullptr;

using core::trimmed;

// Asks until an existing file is named; a run without a console cannot ask.
void find_control_file(ControlFileRun& run) {
  // Each round tests the current name first, so a name that is found at once is never altered and
  // one_d_only stays as the caller set it.
  while (!core::find_input_path(run.control_file)) {
    console_line("File " + trimmed(run.control_file) + " does not exist.");
    std::string answer;
    if (run.no_console) {
      console_line("   No console option specified - bailing out.");
      core::gis_exits();
    }
    core::console_text("Please enter the .kcf or .jcf file -> ");
    // Without a user at the console there is no answer to wait for.
    if (!core::console_read_line(answer)) {
      console_line();
      console_line("   No control file given - bailing out.");
      core::gis_exits();
    }
    answer = trimmed(answer.substr(0, core::kControlLineLength));
    const std::string ext = core::file_extension_lower(answer);
    // The flag is worked out afresh for each typed name, so a rejected .jcf answer does not mark a
    // later .kcf answer as 1D. A name with none of the four extensions gets .kcf appended: "run1"
    // becomes "run1.kcf", while "run1.2cf" stays as typed.
    run.one_d_only = ext == ".jcf" || ext == ".1cf";
    if (!run.one_d_only && ext != ".kcf" && ext != ".2cf") answer += ".kcf";
    run.control_file = answer;
  }
}

void open_control_file(ControlFileRun& run) {
  ControlFileStack& stack = control_file_stack();
  core::open_unit(stack.main_unit, "I ", run.control_file, 0);
  std::error_code ec;
  const auto found = core::find_input_path(run.control_file);
  // lexically_normal removes "." and ".." by text alone and does not resolve symbolic links. If
  // the path cannot be made absolute, the name stays as given and the run goes on with it.
  const fs::path full = found ? fs::absolute(*found, ec).lexically_normal() : fs::path();
  if (!found || ec) {
    console_line("Failed to determine full input file name for \"" + trimmed(run.control_file) + "\"");
  } else {
    run.control_file = full.string();
    console_line("Full input file name is \"" + run.control_file + "\"");
  }
  // Separators are unified before the folder is cut off, and the other folders start as copies of
  // that result. For example, "runs/a.kcf" given in /m becomes "/m/runs/a.kcf", with "/m/runs/" as
  // the control folder.
  run.control_file = core::path_native_separators(run.control_file);
  run.control_folder = core::path_folder(run.control_file);
  run.override_folder = run.control_folder;
  run.default_output_folder = run.control_folder;
  run.default_log_folder = run.control_folder;
  run.host_name = host_name();
}

// The command must contain "SET VARIABLE", which scan_variables checks first, because the position
// found is used without a test. The name is whatever follows those 12 characters, in upper case:
// "Set Variable cell == 10" stores CELL with the value 10. The value keeps its case.
void set_variable_command(const CommandLine& line) {
  const std::string value = core::str_adjustl_trim(line.value);
  const std::string upper = core::str_upper(line.command);
  const auto at = upper.find("SET VARIABLE");
  const std::string name = core::str_adjustl_trim(std::string_view(upper).substr(at + 12));
  if (name.empty()) {
    core::post_message(1, "ERROR 0016 - Variable name is blank in Set Variable ==");
    console_line("Line: " + trimmed(line.raw));
    core::gis_exits();
  }
  // A repeated name is not an error: the later definition replaces the earlier one. Only a full
  // table stops the run.
  switch (core::set_variable(name, value)) {
    case core::SetVariableResult::overwritten:
      console_line("Overwriting value of Variable " + name + " with " + value);
      break;
    case core::SetVariableResult::added:
      console_line("Setting value of Variable " + name + " as " + value);
      break;
    case core::SetVariableResult::table_full:
      core::post_message(1, "ERROR 0017 - Exceeded limit of " + std::to_string(core::kMaxVariables) +
                                " variables using Set Variable ==");
      console_line("Line: " + trimmed(line.raw));
      core::gis_exits();
  }
}

void model_output_zone(const CommandLine& line) {
  std::vector<std::string>& zones = first_pass_settings().model_output_zones;
  // Each command replaces the whole list, so the zones of an earlier Model Output Zone line do not
  // add up with those of a later one.
  zones.clear();
  const int n = core::count_substring(line.value, "|");
  for (int k = 1; k <= n; ++k) {
    const std::string zone = core::get_field(line.value, '|', k);
    if (zone.empty()) {
      core::post_message(1, "ERROR 0042 - Blank Model Output Zone found.");
      console_line("Line: \"" + trimmed(line.raw) + "\".");
      core::gis_exits();
    }
    zones.push_back(zone);
  }
}

void scan_selection() {
  // The log unit is 0 in all three walks because open_run_logs runs only after them.
  BlockGrammarWalker walker(first_pass_policy(1), control_walk_context(0));
  walker.start_scan();
  CommandLine line;
  while (walker.next(line)) read_model_selection(line);
}

void scan_variables() {
  console_line("Searching for any Set Variable == commands...");
  BlockGrammarWalker walker(first_pass_policy(2), control_walk_context(0));
  walker.start_scan();
  CommandLine line;
  while (walker.next(line)) {
    if (core::str_contains_nocase(line.command, "SET VARIABLE")) set_variable_command(line);
  }
}

void scan_settings(ControlFileRun& run) {
  const std::string& name = simulation_naming().simulation_name;
  BlockGrammarWalker walker(first_pass_policy(3), control_walk_context(0));
  walker.start_scan();
  CommandLine line;
  while (walker.next(line)) {
    if (core::str_contains_nocase(line.command, "MODEL OUTPUT ZONE")) {
      // Zones from the command line win. The line is still consumed by the continue below, so it
      // does not reach the settings table.
      if (!core::run_options().command_line_zones) model_output_zone(line);
      continue;
    }
    // The result is ignored on purpose: a command that the settings table does not know is no
    // error in this walk.
    read_first_pass_setting(line, run.control_folder, name, 0);
  }
}

}  // namespace

ControlFileRun& control_file_run() { return g_run; }

// The constant exists only so that its initialiser registers the reset at program start. After a
// reset an interpreter must be installed again, otherwise kdsetup_s1 skips the interpretation
// step.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_run.reset();
  g_interpreter = nullptr;
});

CommandInterpreter& command_interpreter() { return g_interpreter; }

// The previous interpreter is returned so that a caller can put it back afterwards.
CommandInterpreter set_command_interpreter(CommandInterpreter fn) {
  const CommandInterpreter previous = g_interpreter;
  g_interpreter = fn;
  return previous;
}

std::string host_name() {
  char buffer[256] = {};
  // One byte is held back because gethostname need not terminate a name it cuts short; the
  // zero-filled buffer then still ends the string. On failure the name is empty, which is not
  // treated as fatal.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  std::string name = trimmed(buffer);
  if (name.size() > kHostNameLength) name.resize(kHostNameLength);
  return name;
}

// Fields not set here keep the defaults of BlockGrammarPolicy. Any number other than 1 or 2 gets
// the settings rules.
BlockGrammarPolicy first_pass_policy(int scan) {
  BlockGrammarPolicy p;
  switch (scan) {
    case 1:
      // Selection only: blocks cannot be evaluated before the names are known.
      p.evaluate_blocks = false;
      p.pauses = false;
      p.pass_over_unreadable_includes = true;
      break;
    case 2:
      p.check_balance_at_end = false;
      break;
    default:
      p.follow_event_files = true;
      p.event_definitions = true;
      p.skip_output_zone_blocks = true;
      p.one_d_blocks = true;
      break;
  }
  return p;
}

WalkContext control_walk_context(int log_unit) {
  return WalkContext{g_run.control_folder, g_run.host_name, log_unit};
}

// The three times are not touched here, only passed by reference to the interpreter. The status is
// set to 0 and stays so, since fatal errors in these steps end the run instead of returning a
// code.
void kdsetup_s1(real& start_time, real& end_time, real& time_step, std::int32_t& status) {
  status = 0;
  ControlFileRun& run = control_file_run();
  // The scans only warn about a line without "=="; the settings they read decide whether
  // the later readings of the file reject it.
  core::reader_settings().strict_command_syntax = false;
  core::reset_variables_table();
  scenario_event_slots().reset();
  simulation_naming().reset();
  // Comes after the slot and naming resets, which would otherwise wipe the selection taken from
  // the command line.
  take_command_line_selection();

  find_control_file(run);
  open_control_file(run);

  const core::RunOptions& options = core::run_options();
  // The walk is skipped only when both events and scenarios came from the command line; with just
  // one of them, the file must still supply the other.
  if (!(options.any_event_given && options.any_scenario_given)) scan_selection();
  resolve_simulation_name(run.control_file, run.control_folder);
  if (core::exit_state().copy_mode) open_copy_list(run.control_file, run.control_folder);

  scan_variables();

  FirstPassSettings& s = first_pass_settings();
  s.netcdf_reference_date = "2000-01-01 00:00";
  std::vector<std::string> held_warnings;
  // The default folder is needed before the logs exist, so its warnings are collected and posted
  // once open_run_logs has run.
  s.simulations_log_default = default_simulations_log_folder(held_warnings);
  s.simulations_log_folder = s.simulations_log_default;
  s.simulations_log_folder_given = false;
  s.log_folder = run.control_folder;
  // Gives a usable log path when the file has no Log Folder command; that command rebuilds the
  // path if it is present.
  update_log_base_path(run.control_folder, simulation_naming().simulation_name);
  start_settings_scan();
  scan_settings(run);
  // Settles the command syntax rule and the GIS format from the complete set of settings, so it
  // has to follow the walk and precede the interpreter.
  finish_settings_scan();

  RunLogInputs in;
  in.program_path = run.program_path;
  in.computer_name = run.host_name;
  in.control_file_path = run.control_file;
  in.control_folder = run.control_folder;
  in.simulation_name = simulation_naming().simulation_name;
  in.log_base_path = s.log_base_path;
  in.check_file_prefix = s.check_file_prefix;
  in.simulations_log_folder = s.simulations_log_folder;
  in.simulations_log_default = s.simulations_log_default;
  open_run_logs(in);
  for (const std::string& warning : held_warnings) core::post_message(1, warning);

  if (g_interpreter != nullptr) g_interpreter(control_file_stack().main_unit, run_logs().log_unit, start_time, end_time, time_step);

  // Every zone's map-output files, then the mass-balance files, from the interpreted settings.
  if (zone_output_services().take_settings != nullptr) {
    // Reached only when a take_settings service is installed; without it, neither the zones nor
    // the mass-balance files are prepared here.
    prepare_output_zones();
    open_mass_balance_files();
  }
}

}  // namespace kivran::control_passes
