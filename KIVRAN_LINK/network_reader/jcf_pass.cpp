#include "network_reader/jcf_pass.h"

#include <array>

#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::network_reader {

namespace {

namespace cp = kivran::control_passes;
using core::str_contains_nocase;

bool has(std::string_view text, std::string_view word) { return str_contains_nocase(text, word); }
std::string quoted(std::string_view s) { return "\"" + std::string(core::trim(s)) + "\""; }

[[noreturn]] void fatal(std::string_view text) {
  core::post_message(1, text);
  core::gis_exits();
}

// A block command out of place: its own message, then the line that holds it.
[[noreturn]] void fatal_with_line(std::string_view console, std::string_view text, std::string_view line) {
  core::console_line(console);
  core::post_message(1, text);
  core::post_message(1,
                     "ERROR 1308 - Reading parameter/option in: \"" + std::string(core::trim(line)) + "\"");
  core::gis_exits();
}

std::string no_end_if(std::string_view name) {
  return "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + std::string(name) + "\"";
}

class JcfWalk {
 public:
  explicit JcfWalk(const JcfPassHandler& handler)
      : handler_(handler), s_(one_d_settings()), counting_(handler.policy == JcfScanPolicy::counting) {
    units_.fill(s_.main_unit);
    in_domain_ = s_.one_d_only;
  }
  void run();

 private:
  struct IfLevel {
    bool taken = false, in_else = false;
    int slot = 0;
  };
  int& unit() { return units_[static_cast<std::size_t>(depth_ - 1)]; }
  IfLevel& level(int l) { return levels_[static_cast<std::size_t>(l - 1)]; }
  bool read_split(std::string& line, std::string& command, std::string& value);
  bool end_of_unit();
  bool relevant(const std::string& command) const;
  void dispatch(const std::string& line, const std::string& command, const std::string& value);
  void include(const std::string& command, const std::string& value);
  void define_event(const std::string& value);
  void open_condition(const std::string& command, const std::string& value, int at_level);
  void skip_definition(const std::string& value, std::string_view unclosed);
  void end_if_or_else(const std::string& command, const std::string& line);
  void skip_to_end_if(const std::string& name);
  void finish() const;

  const JcfPassHandler& handler_;
  OneDSettings& s_;
  const bool counting_;
  int depth_ = 1;
  std::array<int, kMaxJcfDepth> units_{};
  bool in_jcf_ = false;
  int jcf_depth_ = 0;
  std::string saved_folder_;
  bool in_event_file_ = false;
  int event_file_depth_ = 0;
  bool in_domain_ = false;
  bool in_definition_ = false;
  int definition_slot_ = 0;
  int if_level_ = 0;
  std::array<IfLevel, kMaxJcfIfLevels> levels_{};
  int override_step_ = 0;
};

// Comment and blank lines yield nothing; false only at the end of the unit.
bool JcfWalk::read_split(std::string& line, std::string& command, std::string& value) {
  command.clear();
  value.clear();
  if (cp::unit_at_end(unit())) return false;
  if (!core::read_control_line(unit(), line)) return true;
  core::split_command(line, value, command);
  command = core::str_adjustl_trim(command);
  value = core::str_adjustl_trim(value);
  return true;
}

// The end of the current unit: back to the file below, or the override files after the
// main file. False when the walk is over.
bool JcfWalk::end_of_unit() {
  if (depth_ > 1) {
    core::close_unit(unit());
    if (in_event_file_ && depth_ == event_file_depth_) in_event_file_ = false;
    if (in_jcf_ && depth_ == jcf_depth_) {
      in_jcf_ = false;
      jcf_depth_ = 0;
      s_.current_folder = saved_folder_;
    }
    --depth_;
    return true;
  }
  while (!counting_ && override_step_ < 2) {
    ++override_step_;
    const std::string name = override_step_ == 1 ? std::string() : s_.host_name;
    if (override_step_ == 2 && core::str_is_blank(name)) break;  // no computer's own file
    int new_depth = depth_, slot = 0, new_unit = 0;
    if (cp::open_override_file(s_.log_unit, name, core::path_folder(s_.main_control_file), new_depth, slot,
                               new_unit)) {
      depth_ = new_depth;
      unit() = new_unit;
      return true;
    }
  }
  return false;
}

bool JcfWalk::relevant(const std::string& c) const {
  if (in_jcf_ || in_domain_) return true;
  for (std::string_view w : {"JOLDA CONTROL FILE", "EVENT FILE", "READ FILE", "DEFINE EVENT", "END DEFINE",
                             "IF SCENARIO", "IF EVENT", "END IF", "ELSE", "1D DOMAIN"})
    if (has(c, w)) return true;
  if (core::is_read_gis_command(c, "REPORTING LOCATION")) return true;
  if (c.size() >= 2 && core::iequals(std::string_view(c).substr(0, 2), "1D")) {
    if (if_level_ == 0 || in_event_file_ || in_definition_) return true;
    const IfLevel& l = levels_[static_cast<std::size_t>(if_level_ - 1)];
    return l.taken || l.in_else;
  }
  return false;
}

void JcfWalk::run() {
  std::string line, command, value;
  for (;;) {
    if (handler_.step && handler_.step()) continue;
    if (!read_split(line, command, value)) {
      if (!end_of_unit()) return finish();
      continue;
    }
    if (command.empty() || !relevant(command)) continue;
    dispatch(line, command, value);
  }
}

void JcfWalk::dispatch(const std::string& line, const std::string& c, const std::string& value) {
  const bool two_d = !s_.one_d_only;
  if (has(c, "READ FILE") || has(c, "EVENT FILE") || (two_d && has(c, "JOLDA CONTROL FILE"))) {
    include(c, value);
  } else if (two_d && has(c, "START 1D DOMAIN")) {
    in_domain_ = true;
  } else if (two_d && has(c, "END 1D DOMAIN")) {
    in_domain_ = false;
  } else if (has(c, "DEFINE EVENT")) {
    define_event(value);
  } else if (has(c, "DEFINE OUTPUT ZONE")) {
    skip_definition(value, "ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == ");
  } else if (has(c, "END DEFINE")) {
    if (!in_definition_)
      fatal_with_line("invalid End Define", "ERROR 0029 - \"End Define\" found in incorrect location.", line);
    in_definition_ = false;
    core::console_line("finished definition for " + quoted(s_.definition_names[definition_slot_ - 1]));
  } else if (has(c, "PAUSE")) {
    core::console_line();
    core::console_line(line);
    core::pause_simulation();
  } else if ((has(c, "IF SCENARIO") || has(c, "IF EVENT")) && !has(c, "ELSE")) {
    if (++if_level_ > kMaxJcfIfLevels)
      fatal(counting_ ? std::string("ERROR 0042 - Exceeded limit of nested If Scenario/If Event levels.")
                      : "ERROR 0042 - Exceeded limit of " + std::to_string(kMaxJcfIfLevels) +
                            " nested If Scenario/If Event levels.");
    level(if_level_) = IfLevel{};
    open_condition(c, value, if_level_);
  } else if (has(c, "END IF") || has(c, "ELSE")) {
    end_if_or_else(c, line);
  } else if (handler_.command) {
    handler_.command(JcfLine{c, value, line, unit(), s_.current_folder, depth_});
  }
}

void JcfWalk::include(const std::string& c, const std::string& value) {
  const bool jcf = has(c, "JOLDA CONTROL FILE");
  std::string file;
  // The 1D control file beside the main control file, whether AUTO stands in the command
  // or as its value.
  if (jcf && (has(c, "AUTO") || core::iequals(core::trim(value), "AUTO"))) {
    file = core::path_without_extension(s_.main_control_file) + ".jcf";
  } else {
    file = core::path_join(s_.current_folder, value);
    if (file.size() > 1000) file.resize(1000);
  }
  core::post_message(counting_ ? 1 : 0, std::string(core::trim(c)) + " == " + std::string(core::trim(file)) +
                            "...redirecting input to this file.");
  if (depth_ >= kMaxJcfDepth) {
    core::console_line("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).");
    core::gis_exits();
  }
  ++depth_;
  int u = 0;
  core::open_unit(u, "I ", file, 0);
  unit() = u;
  if (!in_jcf_ && !s_.one_d_only && jcf) {
    // The 1D result files name the 1D control file in their headers.
    output_file_names().control_file_1d = file;
    in_jcf_ = true;
    jcf_depth_ = depth_;
    saved_folder_ = s_.current_folder;
    s_.current_folder = core::path_folder(file);
  }
  if (!in_event_file_ && has(c, "EVENT FILE")) {
    in_event_file_ = true;
    event_file_depth_ = depth_;
  }
}

void JcfWalk::define_event(const std::string& value) {
  if (!in_event_file_)
    fatal("ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.");
  if (in_definition_)
    fatal("ERROR 0026 - No \"End Define\" specified for \"Define Event == " +
          s_.definition_names[static_cast<std::size_t>(definition_slot_ - 1)] + "\"");
  for (int slot = 1; slot <= 9; ++slot) {
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    if (!s_.definition_in_use[i] || !core::str_equal_nocase(value, s_.definition_names[i])) continue;
    in_definition_ = true;
    definition_slot_ = slot;
    core::console_line("found definition for " + quoted(s_.definition_names[i]));
    return;
  }
  skip_definition(value, "ERROR 0026 - No \"End Define\" specified for \"Define Event == ");
}

// Skips to the END DEFINE of a definition this pass does not read; another DEFINE or the
// end of the file first means the definition was never closed.
void JcfWalk::skip_definition(const std::string& value, std::string_view unclosed) {
  core::console_line("skipping definition for " + quoted(value));
  std::string raw;
  while (!cp::unit_at_end(unit())) {
    core::read_control_line(unit(), raw);
    if (has(raw, "END DEFINE")) return;
    if (has(raw, "DEFINE")) break;
  }
  fatal(std::string(unclosed) + value + "\"");
}

void JcfWalk::open_condition(const std::string& c, const std::string& value_in, int at_level) {
  const cp::ScenarioEventSlots& slots = cp::scenario_event_slots();
  const std::string value = core::str_adjustl_trim(value_in);
  const int first = has(c, "SCENARIO") ? 1 : cp::kFirstEventSlot;
  const int n_fields = core::count_substring(value, "|");
  for (int slot = first; slot < first + cp::kMaxSelected; ++slot) {
    const std::size_t i = static_cast<std::size_t>(slot - 1);
    if (!slots.selected[i]) continue;
    for (int f = 1; f <= n_fields; ++f) {
      if (!core::str_equal_nocase(core::get_field(value, '|', f), slots.names[i])) continue;
      level(at_level).taken = true;
      level(at_level).slot = slot;
      core::console_line("including scenario " + quoted(value));
      return;
    }
  }
  core::console_line("skipping scenario " + quoted(value));
  int nest = 0;
  std::string line, command, val;
  while (read_split(line, command, val)) {
    if (command.empty()) continue;
    if ((has(command, "IF SCENARIO") || has(command, "IF EVENT")) && !has(command, "ELSE")) {
      ++nest;
    } else if (has(command, "END IF")) {
      if (nest == 0) {
        --if_level_;
        return;
      }
      --nest;
    } else if (has(command, "ELSE") && nest == 0) {
      const std::string rest = core::str_adjustl_trim(core::str_replace_first_nocase(command, "ELSE", ""));
      if (has(rest, "IF SCENARIO") || has(rest, "IF EVENT")) {
        open_condition(rest, val, at_level);
      } else {
        level(at_level).in_else = true;
      }
      return;
    }
  }
  fatal(no_end_if(value));
}

void JcfWalk::skip_to_end_if(const std::string& name) {
  int nest = 0;
  std::string line, command, val;
  while (read_split(line, command, val)) {
    if ((has(command, "IF SCENARIO") || has(command, "IF EVENT")) && !has(command, "ELSE")) {
      ++nest;
    } else if (has(command, "END IF")) {
      if (nest == 0) return;
      --nest;
    }
  }
  fatal(no_end_if(name));
}

void JcfWalk::end_if_or_else(const std::string& c, const std::string& line) {
  constexpr std::string_view kInvalid = "invalid End If or Else";
  if (counting_ && if_level_ < 1) fatal("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [03].");
  if (if_level_ < 1)
    fatal_with_line(kInvalid, "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [01].", line);
  IfLevel& l = level(if_level_);
  if (l.taken) {
    l.taken = false;
    const std::string name = cp::scenario_event_slots().names[static_cast<std::size_t>(l.slot - 1)];
    core::console_line("finished including scenario " + quoted(name));
    if (has(c, "ELSE")) skip_to_end_if(name);
  } else if (l.in_else || counting_) {
    l.in_else = false;
  } else {
    fatal_with_line(kInvalid, "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [02].", line);
  }
  --if_level_;
}

void JcfWalk::finish() const {
  if (in_definition_)
    fatal("ERROR 0026 - \"End Define\" missing for \"Define Event == " +
          s_.definition_names[static_cast<std::size_t>(definition_slot_ - 1)] + "\"");
  if (if_level_ != 0)
    fatal(
        "ERROR 0043 - Mismatch in number of \"If Scenario or If Event\" and \"End If\" commands reading 1D "
        "commands.");
}

}  // namespace

void run_jcf_pass(const JcfPassHandler& handler) {
  if (one_d_settings().current_folder.empty())
    one_d_settings().current_folder = core::path_folder(one_d_settings().main_control_file);
  JcfWalk(handler).run();
}

void run_rewound_jcf_pass(const JcfPassHandler& handler) {
  auto rewind = [] {
    if (core::UnitFile* f = core::unit_file(one_d_settings().main_unit)) f->rewind();
  };
  rewind();
  run_jcf_pass(handler);
  rewind();
}

}  // namespace kivran::network_reader
