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
#include "kivran/real.h"

namespace kivran::commands {

inline constexpr int kMaxIncludeDepth = 10;  // the main file and nine nested levels
inline constexpr int kIncludeSlots = 11;     // one more for an override file on top
inline constexpr int kMaxIfLevels = 10;
inline constexpr int kSelectedNames = 9;
inline constexpr int kScenarioEventSlots = 18;  // scenarios 1-9, events 10-18

// What the first control-file pass knows and hands to the interpreter before it calls it.
struct FirstPassView {
  std::string control_file;    // full name of the main control file
  std::string control_folder;  // its folder; every file name of a command is joined to it
  std::string host_name;
  std::int32_t defaults_level = 202011;
  bool units_us = false;
  // IF blocks test these: slots 1-9 scenarios, 10-18 events.
  std::array<std::string, kScenarioEventSlots> slot_names{};
  std::array<bool, kScenarioEventSlots> slot_in_use{};
  // The events of the run, for DEFINE EVENT.
  std::array<std::string, kSelectedNames> event_names{};
  std::array<bool, kSelectedNames> event_in_use{};
  bool events_from_command_line = false;
  std::vector<std::string> output_zone_names;  // zones 1..n declared for the run
  bool fews_input_given = false;
  std::string fews_input_file;
  // The identity that MODEL KIVRAN BUILD / RELEASE / PLATFORM are compared with.
  std::string build_identifier;
  std::string release_code;
  std::string platform_code = "w64";
  // Names and projections of the run's outputs.
  std::string simulation_name;
  std::string gis_output_extension = ".mif";  // ".mif" or ".shp"
  std::string mi_projection_text;
  std::string shp_projection_text;
  // Counts and names the constituents of a domain's advection-dispersion control file;
  // installed by the module's coupling.
  void (*ad_scan_for_constituents)(const std::string& control_file, int domain, int& count,
                                   std::vector<std::string>& names, bool& mass_balance) = nullptr;
  // Duration in hours of a FEWS input file (csv or xml); installed by the boundary readers.
  double (*fews_duration_hours)(const std::string& file, bool csv) = nullptr;
  // The checks and completion after the last line; installed by the end stage.
  void (*end_stage)(int control_unit, int log_unit, real& start_time, real& end_time,
                    real& time_step) = nullptr;
};
FirstPassView& first_pass_view();
void reset_first_pass_view();

// The interpreter's working state; `current_output_zone`, the domain block state and the
// definition flags stay for the end stage.
struct InterpreterState {
  int log_unit = 0;
  int current_unit = 0;
  int read_file_depth = 1;
  std::array<int, kIncludeSlots> read_file_units{};
  bool event_file_open = false;
  int event_file_depth = 0;
  int override_state = 0;
  std::string line, command_text, value_text;
  std::string home_folder;
  // scenario and event blocks
  int if_level = 0;
  bool else_if_pending = false;
  std::array<bool, kMaxIfLevels> level_taken{};
  std::array<bool, kMaxIfLevels> level_in_else{};
  std::array<int, kMaxIfLevels> level_slot{};
  // definitions
  std::array<bool, kSelectedNames> event_definition_found{};
  bool in_event_definition = false;
  int event_definition_slot = 0;
  bool event_definition_met = false;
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

// The command line being handled.
struct CommandText {
  std::string line;     // cleaned, trimmed
  std::string command;  // left-justified, trimmed
  std::string value;    // as split (not trimmed)
};

// ---- the interpreter ---------------------------------------------------------------------

// Reads the main control file (open on control_unit) again from its first line and fills
// control_settings. The external-1D counts are set to 0 here and counted by their commands;
// the three times pass through to the end stage.
void kdsetup(int control_unit, int log_unit, std::int32_t& n_external_nodes,
             std::int32_t& n_external_channels, real& start_time, real& end_time, real& time_step);

// The command reset: every command-owned setting back to its default (defaults that follow
// the defaults level or the unit system are chosen here).
void reset_command_settings();

// Hands one command line to the chain (from the echo on); also used for the rest of an
// ELSE IF line met while a branch is skipped.
void handle_command_line(const CommandText& text);

// ---- services of the command handlers ----------------------------------------------------

// Hands the cache switches and the verbosity to the control-file readers.
void publish_reader_settings();

// Opens an included control file one level deeper and reads on from it (ERROR 0001 beyond
// the nesting limit); its echo names the file. An event file stays marked while the files it includes are read.
void push_include(const std::string& file_name, bool event_file);

// True when the text file open on the unit has nothing more to read.
bool unit_at_end(int unit);
// The next record of the current file, tabs removed and comment cut, variables left as
// they are (lines being skipped may name variables of another scenario); false at the end
// of the file.
bool read_skipped_line(std::string& line);

// The 2D domain of a domain command: the innermost open block; 1 before any domain was
// started; outside a block afterwards ERROR 2107.
int domain_of_command();

// "<NAME1><NAME2>" from a list of names (see the .cpp for the separator rules).
std::string parse_name_list(std::string& value);

// A file name of a command joined to the control file's folder.
std::string joined_name(std::string_view value);

// Ends the open echo line with the handler's text.
void echo(std::string_view text);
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

// "set to" + the number right-justified in a field of `width` with `decimals` decimals.
std::string fixed_field(double value, int width, int decimals);

// ERROR 2131 with the current line, then the end of the run.
[[noreturn]] void option_error();
// A numbered message (and optional detail) through the messages layer, then the end of the
// run. `blank_lines` as the messages-layer writer takes them.
[[noreturn]] void fatal_message(std::string_view line1, std::string_view detail = {},
                                int blank_lines = 1);
// A numbered message through the messages layer that lets the run go on.
void post_numbered_message(std::string_view line1, std::string_view detail = {},
                           int blank_lines = 1);

}  // namespace kivran::commands
