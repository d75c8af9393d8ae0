// Event and output-zone definitions, simulation pauses, and the scenario and event blocks.

#include "commands/command_chain.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/prompts.h"
#include "core/text.h"

namespace kivran::commands {

namespace {

std::string quoted(std::string_view text) {
  std::string out(1, '"');
  out.append(core::trim(text));
  out.push_back('"');
  return out;
}

// Passes over a definition that this run does not read, to its END DEFINE. Another DEFINE
// line or the end of the file first means the block was never closed.
void skip_definition(std::string_view missing_end_text) {
  std::string line;
  for (;;) {
    if (!read_skipped_line(line)) fatal_message(missing_end_text);
    if (core::str_contains_nocase(line, "END DEFINE")) return;
    if (core::str_contains_nocase(line, "DEFINE")) fatal_message(missing_end_text);
  }
}

void define_event(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  const FirstPassView& view = first_pass_view();
  const std::string value = core::str_adjustl_trim(t.value);
  if (!st.event_file_open)
    fatal_message("ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.");
  if (st.in_event_definition)
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Event == " +
                  std::string(core::trim(view.event_names[static_cast<std::size_t>(st.event_definition_slot - 1)])) +
                  "\"");
  st.event_definition_met = true;
  for (std::size_t k = 0; k < kSelectedNames; ++k) {
    if (!view.event_in_use[k] || !core::str_equal_nocase(view.event_names[k], value)) continue;
    if (st.event_definition_found[k])
      fatal_message("ERROR 0027 - Event " + quoted(value) + " defined more than once.");
    st.event_definition_found[k] = true;
    st.in_event_definition = true;
    st.event_definition_slot = static_cast<int>(k) + 1;
    echo("found definition for " + quoted(view.event_names[k]));
    return;
  }
  echo("skipping definition for " + quoted(value));
  skip_definition("ERROR 0026 - No \"End Define\" specified for \"Define Event Name == " + value + "\"");
}

void define_output_zone(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  ControlSettings& cs = control_settings();
  const std::string value = core::str_adjustl_trim(t.value);
  if (st.in_zone_definition)
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == " +
                  std::string(core::trim(cs.zone(st.current_output_zone).zone_name)) + "\"");
  for (int z = 1; z <= cs.output_zone_count(); ++z) {
    OutputZone& zone = cs.zone(z);
    if (!core::str_equal_nocase(zone.zone_name, value)) continue;
    st.current_output_zone = z;
    if (zone.zone_defined)
      fatal_message("ERROR 0049 - Output Zone " + quoted(zone.zone_name) + " defined more than once.");
    st.in_zone_definition = true;
    zone.zone_defined = true;
    echo("found definition for Output Zone " + quoted(zone.zone_name));
    return;
  }
  st.current_output_zone = 0;
  echo("skipping definition for " + quoted(value));
  skip_definition("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == " + value + "\"");
}

void end_define(const CommandText&) {
  InterpreterState& st = interpreter_state();
  if (st.in_event_definition) {
    st.in_event_definition = false;
    echo("finished definition for " +
         quoted(first_pass_view().event_names[static_cast<std::size_t>(st.event_definition_slot - 1)]));
  } else if (st.in_zone_definition) {
    st.in_zone_definition = false;
    echo("finished definition for Output " + quoted(control_settings().zone(st.current_output_zone).zone_name));
    st.current_output_zone = 0;
  } else {
    echo("invalid End Define");
    post_numbered_message("ERROR 0029 - \"End Define\" found in incorrect location.");
    option_error();
  }
}

void simulation_pause_start(const CommandText& t) {
  PauseSettings& p = control_settings().pauses;
  p.simulation_pause_start = read_real(t.value);
  p.simulation_pause = true;
  echo("starting at" + fixed_field(p.simulation_pause_start, 10, 3) + " hours");
}

void simulation_pause_interval(const CommandText& t) {
  PauseSettings& p = control_settings().pauses;
  p.simulation_pause_interval = read_real(t.value);
  p.simulation_pause = true;
  echo("every" + fixed_field(p.simulation_pause_interval, 10, 3) + " hours");
}

void pause(const CommandText& t) {
  core::console_line();
  core::console_line(t.line);
  core::pause_simulation();
}

// ---- scenario and event blocks ---------------------------------------------------------------

bool opens_if(std::string_view command) {
  return (core::str_contains_nocase(command, "IF SCENARIO") || core::str_contains_nocase(command, "IF EVENT")) &&
         !core::str_contains_nocase(command, "ELSE");
}

std::string command_part(const std::string& line) {
  const auto at = line.find("==");
  return at == std::string::npos ? line : line.substr(0, at);
}

void end_block(InterpreterState& st) {
  --st.if_level;
  st.else_if_pending = false;
}

// Passes over lines to the END IF of the current block; nested IF blocks on the way are
// counted so that their END IF lines do not end this one. Skipping an untaken branch also
// stops at an ELSE (or ELSE IF) of this block.
void skip_branch(const std::string& name, bool stop_at_else) {
  InterpreterState& st = interpreter_state();
  int nested = 0;
  std::string line;
  for (;;) {
    if (!read_skipped_line(line))
      fatal_message("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + name + "\"");
    const std::string command = command_part(line);
    if (opens_if(command)) {
      ++nested;
    } else if (core::str_contains_nocase(command, "END IF")) {
      if (nested == 0) return end_block(st);
      --nested;
    } else if (stop_at_else && nested == 0 && core::str_contains_nocase(command, "ELSE")) {
      if (core::substitute_variables(line)) continue;
      std::string rest_value;
      std::string rest;
      core::split_command(line, rest_value, rest);
      rest = core::str_replace_first_nocase(rest, "ELSE", "");
      if (core::str_contains_nocase(rest, "IF SCENARIO") || core::str_contains_nocase(rest, "IF EVENT")) {
        st.else_if_pending = true;
        return handle_command_line({std::string(core::trim(line)), core::str_adjustl_trim(rest), rest_value});
      }
      st.level_in_else[static_cast<std::size_t>(st.if_level - 1)] = true;
      return;
    }
  }
}

void open_if_block(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  const FirstPassView& view = first_pass_view();
  if (!st.else_if_pending && ++st.if_level > kMaxIfLevels)
    fatal_message("ERROR 0042 - Exceeded limit of " + std::to_string(kMaxIfLevels) +
                  " nested If Scenario/If Event levels.");
  st.else_if_pending = false;
  const auto level = static_cast<std::size_t>(st.if_level - 1);
  st.level_taken[level] = false;
  st.level_in_else[level] = false;
  const std::string value = core::str_adjustl_trim(t.value);
  const int first = core::str_contains_nocase(t.command, "SCENARIO") ? 1 : kSelectedNames + 1;
  for (int slot = first; slot < first + kSelectedNames; ++slot) {
    const auto s = static_cast<std::size_t>(slot - 1);
    if (!view.slot_in_use[s]) continue;
    const int n_fields = core::count_substring(value, "|");
    for (int f = 1; f <= n_fields; ++f) {
      if (!core::str_equal_nocase(core::get_field(value, '|', f), view.slot_names[s])) continue;
      st.level_taken[level] = true;
      st.level_slot[level] = slot;
      echo("including scenario " + quoted(value));
      return;
    }
  }
  echo("skipping scenario " + quoted(value));
  skip_branch(value, true);
}

void end_if_or_else(const CommandText& t) {
  InterpreterState& st = interpreter_state();
  if (st.if_level == 0) {
    echo("invalid End If or Else");
    post_numbered_message("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [12].");
    option_error();
  }
  const auto level = static_cast<std::size_t>(st.if_level - 1);
  if (st.level_taken[level]) {
    st.level_taken[level] = false;
    const std::string name(
        core::trim(first_pass_view().slot_names[static_cast<std::size_t>(st.level_slot[level] - 1)]));
    echo("finished including scenario " + quoted(name));
    if (core::str_contains_nocase(t.command, "END IF"))
      end_block(st);
    else
      skip_branch(name, false);
  } else if (st.level_in_else[level]) {
    st.level_in_else[level] = false;
    end_block(st);
  } else {
    echo("invalid End If or Else");
    post_numbered_message("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [13].");
    option_error();
  }
}

constexpr CommandRule kDefinitionRules[] = {
    {"DEFINE EVENT", MatchKind::contains, {}, {}, define_event, "Define Event"},
    {"DEFINE OUTPUT ZONE", MatchKind::contains, {}, {}, define_output_zone, "Define Output Zone"},
    {"END DEFINE", MatchKind::contains, {}, {}, end_define, "End Define"},
    {"SIMULATION PAUSE START", MatchKind::equal, {}, {}, simulation_pause_start, "Simulation Pause Start"},
    {"SIMULATION PAUSE INTERVAL", MatchKind::equal, {}, {}, simulation_pause_interval,
     "Simulation Pause Interval"},
    {"PAUSE", MatchKind::contains, {}, {}, pause, "Pause"},
};

constexpr CommandRule kBlockRules[] = {
    {"IF SCENARIO", MatchKind::contains, {}, "ELSE", open_if_block, "If Scenario"},
    {"IF EVENT", MatchKind::contains, {}, "ELSE", open_if_block, "If Event"},
    {"END IF", MatchKind::contains, {}, {}, end_if_or_else, "End If"},
    {"ELSE", MatchKind::contains, {}, {}, end_if_or_else, "Else If Scenario"},
};

}  // namespace

std::span<const CommandRule> definition_rules() { return kDefinitionRules; }
std::span<const CommandRule> block_rules() { return kBlockRules; }

}  // namespace kivran::commands
