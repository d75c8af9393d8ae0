#include "control_passes/block_grammar.h"

#include <cstdio>
#include <utility>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

using core::console_line;
using core::str_contains_nocase;

ControlFileStack g_stack;
ScenarioEventSlots g_slots;
ControlFileLayout g_layout;

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

bool is_end_if_or_else(std::string_view command) {
  return str_contains_nocase(command, "END IF") || str_contains_nocase(command, "ELSE");
}

void split_trimmed(const std::string& line, std::string& command, std::string& value) {
  const auto at = line.find("==");
  if (at == std::string::npos) {
    command = trimmed(line);
    value.clear();
  } else {
    command = trimmed(std::string_view(line).substr(0, at));
    value = trimmed(std::string_view(line).substr(at + 2));
  }
}

}  // namespace

ControlFileStack& control_file_stack() { return g_stack; }
ScenarioEventSlots& scenario_event_slots() { return g_slots; }
ControlFileLayout& control_file_layout() { return g_layout; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_stack.reset();
  g_slots.reset();
  g_layout.reset();
});

// ---- shared helpers ----------------------------------------------------------------------

bool unit_at_end(int unit) {
  core::UnitFile* file = core::unit_file(unit);
  if (file == nullptr || file->handle() == nullptr) return true;
  std::FILE* h = file->handle();
  const int c = std::getc(h);
  if (c == EOF) return true;
  std::ungetc(c, h);
  return false;
}

bool read_skipped_line(int unit, std::string& command, std::string& value, std::string* record_out) {
  std::string record;
  core::UnitFile* file = core::unit_file(unit);
  if (file == nullptr || !file->read_line(record)) return false;
  std::erase(record, '\t');
  const auto cut = record.find_first_of("#!");
  if (cut != std::string::npos) record.erase(cut);
  if (core::str_is_blank(record)) return false;
  split_trimmed(record, command, value);
  if (record_out != nullptr) *record_out = std::move(record);
  return true;
}

void fatal_message(std::string_view line1, std::string_view line2) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

void standard_command_error(std::string_view raw_line) {
  fatal_message("ERROR 2179 - Reading parameter(s) or option for command below, or command is ambiguous.",
                "Line = " + trimmed(raw_line));
}

bool opens_if_block(std::string_view command) {
  return (str_contains_nocase(command, "IF SCENARIO") || str_contains_nocase(command, "IF EVENT")) &&
         !str_contains_nocase(command, "ELSE");
}

bool open_override_file(int log_unit, std::string_view name, std::string_view folder, int& depth,
                        int& new_slot, int& current_unit) {
  const std::string part = trimmed(name);
  const std::string file_name =
      part.empty() ? std::string("_KIVRAN_Override.kcf") : "_KIVRAN_Override_" + part + ".kcf";
  std::string path = core::path_join(folder, file_name);
  if (path.size() > core::kControlLineLength) path.resize(core::kControlLineLength);
  if (!core::find_input_path(path)) return false;
  core::write_console_and_log(log_unit, "Directing data input to KIVRAN OVERRIDE file: " + trimmed(path));
  ++depth;
  new_slot = depth;
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  current_unit = unit;
  return true;
}

// ---- the walker ----------------------------------------------------------------------------

BlockGrammarWalker::BlockGrammarWalker(const BlockGrammarPolicy& policy, WalkContext context)
    : policy_(policy), context_(std::move(context)) {}

void BlockGrammarWalker::post(std::string_view text) const {
  if (policy_.post_message != nullptr)
    policy_.post_message(text);
  else
    core::post_message(1, text);
}

void BlockGrammarWalker::fail(std::string_view text) const {
  if (policy_.fatal_message == nullptr) fatal_message(text);
  policy_.fatal_message(text);
  core::gis_exits();
}

void BlockGrammarWalker::start_scan() {
  ControlFileStack& s = control_file_stack();
  s.depth = 1;
  s.units.fill(s.main_unit);
  if (core::UnitFile* f = core::unit_file(s.main_unit)) {
    f->rewind();
    // The first two records of a fixed-column file are its title lines.
    std::string title;
    if (policy_.fixed_column_layout)
      for (int k = 0; k < 2; ++k) f->read_line(title);
  }
  level_ = 0;
  else_if_continuation_ = false;
  levels_ = {};
  in_event_file_ = false;
  event_file_depth_ = 0;
  definition_open_ = false;
  definition_slot_ = 0;
  definition_met_ = false;
  event_defined_ = {};
  override_step_ = 0;
  end_current_ = false;
  main_done_ = false;
}

bool BlockGrammarWalker::next(CommandLine& line) {
  ControlFileStack& s = control_file_stack();
  for (;;) {
    if (end_current_ || (s.depth == 1 && main_done_) || unit_at_end(s.current_unit())) {
      if (s.depth == 1) main_done_ = true;
      end_current_ = false;
      if (!end_of_file()) {
        if (policy_.evaluate_blocks && policy_.check_balance_at_end && level_ != 0) {
          fail("ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kcf "
               "file.");
        }
        return false;
      }
      continue;
    }
    std::string raw;
    if (policy_.fixed_column_layout) {
      core::UnitFile* file = core::unit_file(s.current_unit());
      if (file == nullptr || !file->read_line(raw)) continue;
      if (fixed_column_record(raw, line)) return true;
      continue;
    }
    if (!core::read_control_line(s.current_unit(), raw)) continue;
    std::string value;
    std::string command;
    core::split_command(raw, value, command);
    line.raw = raw;
    line.command = trimmed(command);
    line.value = trimmed(value);
    line.fixed_columns = false;
    if (!policy_.walker_dispatches || !handle_grammar(line)) return true;
  }
}

bool BlockGrammarWalker::end_of_file() {
  ControlFileStack& s = control_file_stack();
  if (s.depth > 1) {
    core::close_unit(s.unit_at(s.depth));
    if (in_event_file_ && s.depth == event_file_depth_) in_event_file_ = false;
    --s.depth;
    return true;
  }
  if (!policy_.read_override_files) return false;
  // First the general override file, then the one of this computer.
  while (override_step_ < 2) {
    ++override_step_;
    const std::string_view name = override_step_ == 1 ? std::string_view{} : context_.host_name;
    int slot = 0;
    int unit = 0;
    if (open_override_file(context_.log_unit, name, context_.control_folder, s.depth, slot, unit)) {
      s.unit_at(slot) = unit;
      return true;
    }
  }
  return false;
}

bool BlockGrammarWalker::handle_grammar(const CommandLine& line) {
  const std::string& c = line.command;
  if (policy_.one_d_blocks) {
    if (c.size() >= 2 && core::iequals(std::string_view(c).substr(0, 2), "1D")) return true;
    if (str_contains_nocase(c, "START 1D DOMAIN")) {
      skip_one_d_domain(line.value);
      return true;
    }
  }
  const bool event_file = policy_.follow_event_files && str_contains_nocase(c, "EVENT FILE");
  if (str_contains_nocase(c, "READ FILE") || event_file) {
    include(line, event_file && !str_contains_nocase(c, "READ FILE"));
    return true;
  }
  if (policy_.event_definitions && str_contains_nocase(c, "DEFINE EVENT")) {
    define_event(line);
    return true;
  }
  if (policy_.skip_output_zone_blocks && str_contains_nocase(c, "DEFINE OUTPUT ZONE")) {
    skip_definition(line.value, "ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == ");
    return true;
  }
  if (policy_.event_definitions && str_contains_nocase(c, "END DEFINE")) {
    if (close_event_definition()) return true;
    if (!policy_.skip_output_zone_blocks) return false;  // the caller's zone block
    misplaced_end_define(line);
  }
  if (str_contains_nocase(c, "SIMULATION PAUSE")) return true;
  if (str_contains_nocase(c, "PAUSE")) {
    if (policy_.pauses) pause(line);
    return true;
  }
  if (!policy_.evaluate_blocks) return false;
  if (opens_if_block(c)) {
    open_condition(line);
    return true;
  }
  if (is_end_if_or_else(c)) {
    end_if_or_else(line);
    return true;
  }
  return false;
}

bool BlockGrammarWalker::fixed_column_record(const std::string& record, CommandLine& line) {
  if (core::str_is_blank(record)) return false;
  auto columns = [&](std::size_t first, std::size_t width) {
    return first < record.size() ? record.substr(first, width) : std::string();
  };
  const std::string code = core::str_upper(trimmed(columns(0, 5)));
  if (code.empty() || code.front() == '#' || code == "XX") return false;
  if (code == "RD") {
    // Like READ FILE, the name is taken from the control file's folder, whichever file of
    // the tree holds the record and wherever the run was started from.
    open_include(core::path_join(context_.control_folder, trimmed(columns(5, std::string::npos))), false);
    return false;
  }
  line.raw = record;
  line.command = code;
  line.value = core::str_upper(trimmed(columns(5, 5)));
  line.fixed_columns = true;
  return true;
}

void BlockGrammarWalker::include(const CommandLine& line, bool event_file) {
  const std::string path = core::path_join(context_.control_folder, line.value);
  if (policy_.pass_over_unreadable_includes &&
      (line.value.find("<<") != std::string::npos || !core::find_input_path(path)))
    return;
  open_include(path, event_file);
}

void BlockGrammarWalker::open_include(const std::string& path, bool event_file) {
  ControlFileStack& s = control_file_stack();
  if (s.depth >= kMaxNestedFiles) {
    fail("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).");
  }
  console_line(std::string(policy_.include_line_prefix) + "direct data input to " + path);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  ++s.depth;
  s.unit_at(s.depth) = unit;
  if (event_file && !in_event_file_) {
    in_event_file_ = true;
    event_file_depth_ = s.depth;
  }
}

void BlockGrammarWalker::open_condition(const CommandLine& line) {
  ScenarioEventSlots& slots = scenario_event_slots();
  std::string command = line.command;
  std::string value = line.value;
  // An ELSE IF chain is evaluated on its own level, one condition after another.
  for (;;) {
    if (!else_if_continuation_) {
      ++level_;
      if (level_ > kMaxIfLevels) {
        fail("ERROR 0042 - Exceeded limit of " + trimmed(core::int_to_text(kMaxIfLevels)) +
             " nested If Scenario/If Event levels.");
      }
      current() = IfLevel{};
      current().opening_value = value;
    }
    else_if_continuation_ = false;
    const bool scenario = str_contains_nocase(command, "SCENARIO");
    const int first = scenario ? 1 : kFirstEventSlot;
    const int n_fields = core::count_substring(value, "|");
    int matched = 0;
    for (int slot = first; slot < first + kMaxSelected && matched == 0; ++slot) {
      if (!slots.is_selected(slot)) continue;
      for (int f = 1; f <= n_fields; ++f) {
        if (core::str_equal_nocase(core::get_field(value, '|', f), slots.name(slot))) {
          matched = slot;
          break;
        }
      }
    }
    if (matched != 0) {
      current().taken = true;
      current().slot = matched;
      console_line("including scenario \"" + value + "\"");
      return;
    }
    console_line("skipping scenario \"" + value + "\"");
    CommandLine else_if;
    if (skip_untaken(value, else_if) != SkipEnd::else_if) return;
    if (policy_.else_if_met != nullptr) policy_.else_if_met(else_if);
    else_if_continuation_ = true;
    command = std::move(else_if.command);
    value = std::move(else_if.value);
  }
}

BlockGrammarWalker::SkipEnd BlockGrammarWalker::skip_untaken(const std::string& value, CommandLine& else_if) {
  const int unit = control_file_stack().current_unit();
  int nested = 0;
  for (;;) {
    if (unit_at_end(unit)) {
      fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + value + "\"");
    }
    std::string command;
    std::string v;
    std::string raw;
    if (!read_skipped_line(unit, command, v, &raw)) continue;
    if (opens_if_block(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) {
        --level_;
        return SkipEnd::end_if;
      }
      --nested;
    } else if (str_contains_nocase(command, "ELSE") && nested == 0) {
      const std::string rest = trimmed(core::str_replace_first_nocase(command, "ELSE", ""));
      if (str_contains_nocase(rest, "IF SCENARIO") || str_contains_nocase(rest, "IF EVENT")) {
        // The condition is evaluated, so its references are replaced now.
        core::substitute_variables(raw);
        split_trimmed(raw, command, v);
        else_if = CommandLine{trimmed(raw), trimmed(core::str_replace_first_nocase(command, "ELSE", "")), v};
        return SkipEnd::else_if;
      }
      current().in_else = true;
      return SkipEnd::else_part;
    }
  }
}

void BlockGrammarWalker::end_if_or_else(const CommandLine& line) {
  if (level_ <= 0) misplaced(policy_.misplaced_no_level, line);
  IfLevel& lv = current();
  if (lv.taken) {
    lv.taken = false;
    console_line("finished including scenario \"" + trimmed(scenario_event_slots().name(lv.slot)) + "\"");
    if (!str_contains_nocase(line.command, "END IF")) skip_to_end_if();
    --level_;
    return;
  }
  if (lv.in_else) {
    lv.in_else = false;
    --level_;
    return;
  }
  misplaced(policy_.misplaced_wrong_level, line);
}

void BlockGrammarWalker::skip_to_end_if() {
  const int unit = control_file_stack().current_unit();
  int nested = 0;
  for (;;) {
    if (unit_at_end(unit)) {
      if (!policy_.else_skip_needs_end_if) return;
      const std::string name = policy_.else_skip_names_slot
                                   ? trimmed(scenario_event_slots().name(current().slot))
                                   : current().opening_value;
      fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + name + "\"");
    }
    std::string command;
    std::string value;
    if (!read_skipped_line(unit, command, value)) continue;
    if (opens_if_block(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) return;
      --nested;
    }
  }
}

void BlockGrammarWalker::misplaced(std::string_view suffix, const CommandLine& line) {
  const std::string text =
      "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " + std::string(suffix);
  if (!policy_.misplaced_full_report) fail(text);
  console_line("invalid End If or Else");
  post(text);
  if (policy_.command_error != nullptr) policy_.command_error(line);
  standard_command_error(line.raw);
}

void BlockGrammarWalker::define_event(const CommandLine& line) {
  ScenarioEventSlots& slots = scenario_event_slots();
  if (!in_event_file_) {
    fail("ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.");
  }
  if (definition_open_) {
    fail("ERROR 0026 - No \"End Define\" specified for \"Define Event == " +
         trimmed(slots.name(kMaxSelected + definition_slot_)) + "\"");
  }
  definition_met_ = true;
  for (int n = 1; n <= kMaxSelected; ++n) {
    const int slot = kMaxSelected + n;
    if (!slots.is_selected(slot) || !core::str_equal_nocase(line.value, slots.name(slot))) continue;
    const std::string name = trimmed(slots.name(slot));
    bool& defined = event_defined_[static_cast<std::size_t>(n - 1)];
    if (defined) {
      fail("ERROR 0027 - Event \"" + (policy_.duplicate_event_named_as_written ? line.value : name) +
           "\" defined more than once.");
    }
    defined = true;
    definition_open_ = true;
    definition_slot_ = n;
    console_line("found definition for \"" + name + "\"");
    return;
  }
  console_line("skipping definition for \"" + line.value + "\"");
  skip_definition(line.value, policy_.unclosed_skipped_definition);
}

void BlockGrammarWalker::skip_definition(const std::string& value, std::string_view error_text) {
  const int unit = control_file_stack().current_unit();
  const std::string error = std::string(error_text) + value + "\"";
  for (;;) {
    if (unit_at_end(unit)) fail(error);
    std::string command;
    std::string v;
    if (!read_skipped_line(unit, command, v)) continue;
    if (str_contains_nocase(command, "END DEFINE")) return;
    if (str_contains_nocase(command, "DEFINE")) fail(error);
  }
}

bool BlockGrammarWalker::close_event_definition() {
  if (!definition_open_) return false;
  definition_open_ = false;
  console_line("finished definition for \"" + trimmed(scenario_event_slots().name(kMaxSelected + definition_slot_)) +
               "\"");
  return true;
}

void BlockGrammarWalker::misplaced_end_define(const CommandLine& line) {
  console_line("invalid End Define");
  const std::string text = "ERROR 0029 - \"End Define\" found in incorrect location.";
  if (!policy_.misplaced_full_report) fail(text);
  post(text);
  if (policy_.command_error != nullptr) policy_.command_error(line);
  standard_command_error(line.raw);
}

void BlockGrammarWalker::skip_one_d_domain(const std::string& value) {
  const int unit = control_file_stack().current_unit();
  for (;;) {
    if (unit_at_end(unit)) {
      fail("ERROR 2321 - No \"End 1D Domain\" specified for \"Start 1D Domain == " + value + "\"");
    }
    std::string command;
    std::string v;
    if (!read_skipped_line(unit, command, v)) continue;
    if (str_contains_nocase(command, "END 1D DOMAIN")) return;
  }
}

void BlockGrammarWalker::pause(const CommandLine& line) {
  if (policy_.pause_shows_raw_line) {
    console_line();
    console_line(trimmed(line.raw));
  } else {
    console_line(line.value);
  }
  core::pause_simulation();
}

}  // namespace kivran::control_passes
