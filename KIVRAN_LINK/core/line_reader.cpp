#include "core/line_reader.h"

#include <cstdio>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::core {
namespace {

VariablesTable g_variables;
ReaderSettings g_settings;

std::string rtrim(std::string_view s) { return std::string(trim_right(s)); }

void left_justify(std::string& line) {
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos)
    line.clear();
  else if (first > 0)
    line.erase(0, first);
}

// Facts of a left-justified line that decide whether it holds a command.
struct LineKind {
  bool blank = false;
  bool hash = false;
  bool bang = false;
  bool is_command() const { return !blank && !hash && !bang; }
};

// Steps shared by the reader and substitute_variables: justify, note the kind, cut the
// comment, replace the variables.
LineKind clean_after_tabs(std::string& line, std::size_t length) {
  left_justify(line);
  LineKind kind;
  kind.blank = line.empty();
  kind.hash = !line.empty() && line[0] == '#';
  kind.bang = !line.empty() && line[0] == '!';

  // Quotes give no protection: a "#" or "!" anywhere starts the comment.
  const auto cut = line.find_first_of("#!");
  if (cut != std::string::npos) line.erase(cut);

  if (g_variables.variable_count < 1) return kind;
  for (int n = 0;; ++n) {
    const auto open = line.find("<<");
    if (open == std::string::npos) break;
    const auto close = line.find(">>");
    if (close == std::string::npos || close <= open + 2) {
      end_run_with_message("ERROR 0014 - Variable Delimiter \">>\" non-existent or before \"<<\".",
                           "Line: " + rtrim(line));
    }
    if (n >= kMaxSubstitutionsPerLine) {
      end_run_with_message(
          "ERROR 0054 - Variable substitution does not end: a variable's value refers to "
          "itself.",
          "Line: " + rtrim(line));
    }
    std::string name = str_upper(line.substr(open + 2, close - open - 2));
    if (name.size() > kVariableNameLength) name.resize(kVariableNameLength);
    g_variables.variable_lookup_name = name;
    const std::string key = rtrim(name);
    int found = 0;
    for (int k = 1; k <= g_variables.variable_count; ++k) {
      if (rtrim(at1(g_variables.variable_names, k)) == key) {
        found = k;
        break;
      }
    }
    if (found == 0) {
      end_run_with_message("ERROR 0015 - Variable \"" + key + "\" not defined.", "Line: " + rtrim(line));
    }
    std::string replaced = line.substr(0, open);
    replaced += rtrim(at1(g_variables.variable_values, found));
    replaced += rtrim(std::string_view(line).substr(close + 2));
    if (replaced.size() > length) replaced.resize(length);
    line = std::move(replaced);
  }
  return kind;
}

// Value-less commands that may stand without "==".
bool is_valueless_command(const std::string& upper) {
  auto has = [&](const char* s) { return upper.find(s) != std::string::npos; };
  if (has("ELSE") && !has("ELSE IF")) return true;
  for (const char* word : {"END 1D DOMAIN", "END 2D DOMAIN", "END DEFINE", "END IF", "INTERPOLATE Z",
                           "START 1D DOMAIN", "STOP"}) {
    if (has(word)) return true;
  }
  if (has("JOLDA CONTROL FILE") && has("AUTO")) return true;
  if (has("WRITE CHECK FILE") && (has("ALL") || has("NONE"))) return true;
  if (has("OUTPUT FILE") && (has("ALL") || has("NONE"))) return true;
  return false;
}

}  // namespace

void end_run_with_message(std::string_view line1, std::string_view detail1, std::string_view line2) {
  MessageRecord& rec = message_record();
  rec.line(1) = line1;
  rec.line(2) = line2;
  rec.detail(1) = detail1;
  write_message(1);
  radez_exits();
}

void write_console_and_log(int log_unit, std::string_view text) {
  console_line(text);
  if (log_unit > 0)
    if (UnitFile* log = unit_file(log_unit)) log->write_line(text);
}

VariablesTable& variables_table() { return g_variables; }
void reset_variables_table() { g_variables = VariablesTable{}; }
ReaderSettings& reader_settings() { return g_settings; }
void reset_reader_settings() { g_settings = ReaderSettings{}; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_variables_table();
  reset_reader_settings();
});

SetVariableResult set_variable(const std::string& name, const std::string& value) {
  std::string key = str_upper(name);
  left_justify(key);
  if (key.size() > kVariableNameLength) key.resize(kVariableNameLength);
  key = rtrim(key);
  std::string val = value.size() > kVariableValueLength ? value.substr(0, kVariableValueLength) : value;
  val = rtrim(val);
  for (int k = 1; k <= g_variables.variable_count; ++k) {
    if (at1(g_variables.variable_names, k) == key) {
      at1(g_variables.variable_values, k) = val;
      return SetVariableResult::overwritten;
    }
  }
  if (g_variables.variable_count >= kMaxVariables) return SetVariableResult::table_full;
  ++g_variables.variable_count;
  at1(g_variables.variable_names, g_variables.variable_count) = key;
  at1(g_variables.variable_values, g_variables.variable_count) = val;
  return SetVariableResult::added;
}

bool clean_control_record(std::string& line, std::size_t length) {
  if (line.size() > length) line.resize(length);
  if (g_settings.echo_control_lines) console_line(">> " + rtrim(line));
  // A tab counts for nothing: the text behind it closes up.
  std::erase(line, '\t');
  return clean_after_tabs(line, length).is_command();
}

bool read_control_line(int unit, std::string& line, std::size_t length) {
  UnitFile* file = unit_file(unit);
  std::string record;
  if (file == nullptr || !file->read_line(record)) {
    const bool at_end = file != nullptr && std::feof(file->handle()) && !std::ferror(file->handle());
    std::string text = at_end ? "ERROR 0202 - End-of-file encountered reading text line from file unit number"
                              : "ERROR 0201 - Reading text line from file unit number";
    std::string number = std::to_string(unit);
    if (number.size() < 5) number.insert(0, 5 - number.size(), ' ');
    end_run_with_message(text + number, {});
  }
  line = std::move(record);
  return clean_control_record(line, length);
}

bool substitute_variables(std::string& line, std::size_t length) {
  if (line.size() > length) line.resize(length);
  return !clean_after_tabs(line, length).is_command();
}

bool split_command(const std::string& line, std::string& value, std::string& command) {
  const auto at = line.find("==");
  if (at != std::string::npos) {
    command = line.substr(0, at);
    value = line.substr(at + 2);
    return true;
  }
  if (is_valueless_command(str_upper(line))) {
    command = rtrim(line);
    value.clear();
    return true;
  }
  const std::string problem = "Problematic Line: " + rtrim(line);
  if (g_settings.strict_command_syntax)
    end_run_with_message("ERROR 0060 - Command line is missing \"==\". ", {}, problem);
  MessageRecord& rec = message_record();
  rec.line(1) = "WARNING 0060 - Command line is missing \"==\". ";
  rec.line(2) = problem;
  write_message(1);
  command = line;
  value.clear();
  return true;
}

}  // namespace kivran::core
