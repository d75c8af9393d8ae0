#pragma once
// Control-file line reader: one record at a time, cleaned (tabs deleted, left-justified,
// comment cut, <<variables>> replaced) and split into command and value at the first "==".
// Every text control file of the engine is read through these routines.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace kivran::core {

inline constexpr int kMaxVariables = 100;
inline constexpr std::size_t kVariableNameLength = 100;
inline constexpr std::size_t kVariableValueLength = 1000;
inline constexpr std::size_t kControlLineLength = 1000;
// A value that refers to its own variable would be re-scanned without end; no sound line
// needs more substitutions than this.
inline constexpr int kMaxSubstitutionsPerLine = 10000;

// The engine-wide variables of the control files (Set Variable, scenario and event names).
// Names are upper case; names and values are kept without their trailing blanks.
struct VariablesTable {
  int variable_count = 0;
  std::array<std::string, kMaxVariables> variable_names;
  std::array<std::string, kMaxVariables> variable_values;
  std::string variable_lookup_name;  // the name being looked up (upper case)
};
VariablesTable& variables_table();
void reset_variables_table();

// Outcome of entering a variable into the table.
enum class SetVariableResult { added, overwritten, table_full };
// Adds or overwrites a variable: the name is left-justified, trimmed and upper-cased (100
// characters), the value kept without trailing blanks (1000 characters). A 101st name is
// refused before it is stored. The console lines of the first control-file pass are its
// caller's business.
SetVariableResult set_variable(const std::string& name, const std::string& value);

// The control-file settings the readers depend on (set by the command interpreter).
struct ReaderSettings {
  bool echo_control_lines = false;     // VERBOSE == HIGH
  bool strict_command_syntax = false;  // a line without "==" is an error, not a warning
  // Caches of grids, TINs and tables, of boundary tables, and the text added to their names
  // ("XF FILES", "XF FILES BOUNDARIES", "XF FILES INCLUDE IN FILENAME").
  bool xf_files = true;
  bool xf_files_boundaries = true;
  std::string xf_files_include_in_filename;
};
ReaderSettings& reader_settings();
void reset_reader_settings();

// Reads one record of the text unit into `line` (cut at `length`) and cleans it.
// True when the line holds a command (not blank, not starting with "#" or "!").
// End of file (ERROR 0202) and read errors (ERROR 0201) end the run.
bool read_control_line(int unit, std::string& line, std::size_t length = kControlLineLength);

// The cleaning of read_control_line applied to a record the caller already holds: the
// record is cut at `length`, tabs deleted, echoed when asked; result as read_control_line.
bool clean_control_record(std::string& line, std::size_t length = kControlLineLength);

// Left-justifies, cuts the comment and substitutes variables in a line the caller holds
// (tabs stay, no echo). True when the line was blank or began with "#" or "!".
bool substitute_variables(std::string& line, std::size_t length = kControlLineLength);

// Splits a cleaned line at its first "==": command before, value after (neither trimmed).
// A line without "==" that is no known value-less command gives WARNING 0060 (or, with
// strict_command_syntax, ERROR 0060 and the end of the run). Always returns true.
bool split_command(const std::string& line, std::string& value, std::string& command);

// Writes a numbered message (line 1, optional detail 1 and line 2) after one empty line and
// ends the run through the premature exit. The fatal path of the readers.
[[noreturn]] void end_run_with_message(std::string_view line1, std::string_view detail1 = {},
                                       std::string_view line2 = {});

// A plain line to the console and, when the unit is positive and open, to the log.
void write_console_and_log(int log_unit, std::string_view text);

}  // namespace kivran::core
