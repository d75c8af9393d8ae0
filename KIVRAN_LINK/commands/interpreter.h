#pragma once
// The second reading of the main control file: kdsetup reads the file tree again from the
// top (includes, override files, scenario and event blocks) and hands every command line to
// the command chain, whose handlers fill control_settings. This header also gives the
// handlers their shared services: echo, option words, numbers, fatal messages.

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::commands {

// What the first control-file pass knows, read straight from its own records (control
// file, units, defaults level, scenario and event selection, output zones, names,
// projections, build identity), so that the interpreter never works from a stale copy.
struct FirstPassView {
  const std::string& control_file() const;    // full name of the main control file
  const std::string& control_folder() const;  // every file name of a command is joined to it
  const std::string& host_name() const;
  std::int32_t defaults_level() const;
  bool units_us() const;
  // Events came from the command line or from MODEL EVENT.
  bool events_given() const;
  // Zones 1..n declared for the run: the command line's, else MODEL OUTPUT ZONE's.
  const std::vector<std::string>& output_zone_names() const;
  bool fews_input_given() const;
  const std::string& fews_input_file() const;
  // The identity that MODEL KIVRAN BUILD / RELEASE / PLATFORM are compared with.
  const std::string& build_identifier() const;
  const std::string& release_code() const;
  const std::string& platform_code() const;
  // Names and projections of the run's outputs.
  const std::string& simulation_name() const;
  const std::string& gis_output_extension() const;  // ".mif" or ".shp"
  const std::string& mi_projection_text() const;
  const std::string& shp_projection_text() const;
};
inline FirstPassView first_pass_view() { return {}; }

// Services of other subsystems that the interpreter calls when they are installed.
struct InterpreterHooks {
  // Counts and names the constituents of a domain's advection-dispersion control file;
  // installed by the module's coupling.
  void (*ad_scan_for_constituents)(const std::string& control_file, int domain, int& count,
                                   std::vector<std::string>& names, bool& mass_balance) = nullptr;
  // Duration in hours of a FEWS input file (csv or xml), reported on the log of the unit
  // given; installed by the stage wiring with the boundary readers.
  double (*fews_duration_hours)(const std::string& file, bool csv, int log_unit) = nullptr;
  // The checks and completion after the last line; installed by the end stage.
  void (*end_stage)(int control_unit, int log_unit, real& start_time, real& end_time,
                    real& time_step) = nullptr;
};
InterpreterHooks& interpreter_hooks();
KIVRAN_SERVICES(interpreter_hooks, ad_scan_for_constituents, fews_duration_hours, end_stage)
void reset_interpreter_hooks();

// The interpreter's working state; `current_output_zone`, the domain block state and the
// walk (its include stack, IF levels and event definitions) stay for the end stage.
struct InterpreterState {
  int log_unit = 0;
  // The block grammar of every control-file pass, with the interpreter's policy; the
  // command chain calls its operations where the block keywords stand in the chain.
  control_passes::BlockGrammarWalker walker;
  std::string line, command_text, value_text;
  std::string home_folder;
  // output-zone definitions
  bool in_zone_definition = false;
  int current_output_zone = 0;
  // 2D domain blocks
  bool in_domain_block = false;
  int domain_block_depth = 0;
  std::array<int, kMaxDomainLevels> domain_block_stack{};  // entry k: domain opened at depth k
  bool free_form_input = false;
  // the working check-file selection of WRITE CHECK FILE lines
  std::string check_file_exclude_working, check_file_include_working;
  std::string check_file_option;
};
InterpreterState& interpreter_state();

// The command line being handled: the cleaned line, the command and the value, trimmed.
using CommandText = control_passes::CommandLine;

// ---- the interpreter ---------------------------------------------------------------------

// Reads the main control file (open on control_unit) again from its first line and fills
// control_settings. The external-1D counts are set to 0 here and counted by their commands;
// the three times pass through to the end stage.
void kdsetup(int control_unit, int log_unit, std::int32_t& n_external_nodes,
             std::int32_t& n_external_channels, real& start_time, real& end_time, real& time_step);

// The command reset: every command-owned setting back to its default (defaults that follow
// the defaults level or the unit system are chosen here).
void reset_command_settings();

// The command reset of each group of families, called by reset_command_settings.
void reset_map_output_commands();     // map output, maxima, cut-off depths, hazard
void reset_series_display_commands(); // time series, display, plot output, auto-terminate
void reset_solver_commands();         // solution scheme, hardware, grid solver, modules
void reset_hydraulics_commands();     // resistance, stability, wetting, links, coefficients
void reset_materials_commands();      // the soils and materials tables
void reset_interface_commands();      // model checks, boundaries, restart, external 1D, wind
void reset_extras_commands();         // GIS grids and objects, blockage, sub-grid sampling, extras

// Hands one command line to the chain (from the echo on).
void handle_command_line(const CommandText& text);

// The block grammar as the interpreter reads it: override files after the main file,
// the [12]/[13] forms of ERROR 0041 followed by ERROR 2131, the pause text of this pass.
control_passes::BlockGrammarPolicy interpreter_policy();

// ---- services of the command handlers ----------------------------------------------------

// Hands the cache switches and the verbosity to the control-file readers.
void publish_reader_settings();
// Hands the check-file selection of every output zone and the output-file selection to the
// writers' filter, once the control file has been read.
void publish_output_selections();

// The 2D domain of a domain command: the innermost open block; 1 before any domain was
// started; outside a block afterwards ERROR 2107.
int domain_of_command();

// "<NAME1><NAME2>" from a list of names (see the .cpp for the separator rules).
std::string parse_name_list(std::string& value);

// A file name of a command joined to the control file's folder.
std::string joined_name(std::string_view value);

// Ends the open echo line with the handler's text.
void echo(std::string_view text);
// The reaction "set to " + a file the command names, as written but with this platform's
// separators.
void echo_file_set(std::string_view value);
// A line to the console and then the simulation log.
void console_and_log(std::string_view text);

// The 1-based index of the first word contained in the value (ignoring case); the option
// error when none is.
int option_index(std::string_view value, std::initializer_list<std::string_view> words);
// ON / OFF options: true for ON.
bool on_off(std::string_view value);
// Free-format numbers of the value; the option error when unreadable.
real read_real(std::string_view value);
std::int32_t read_int(std::string_view value);
// The first n numbers of a free-form list (null items passed over); the option error when
// there are fewer or one is unreadable.
std::vector<real> read_reals(std::string_view value, std::size_t n);

// ERROR 2131 with the current line, then the end of the run.
[[noreturn]] void option_error();
// A numbered message (and optional detail) through the messages layer, then the end of the
// run. `blank_lines` as the messages-layer writer takes them.
[[noreturn]] void fatal_message(std::string_view line1, std::string_view detail = {},
                                int blank_lines = 1);
// A numbered message of up to three text lines through the messages layer; the run goes on,
// or (fatal_lines) ends.
void post_lines(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {});
[[noreturn]] void fatal_lines(std::string_view line1, std::string_view line2 = {}, std::string_view line3 = {});
// A numbered message through the messages layer that lets the run go on.
void post_numbered_message(std::string_view line1, std::string_view detail = {},
                           int blank_lines = 1);

}  // namespace kivran::commands
