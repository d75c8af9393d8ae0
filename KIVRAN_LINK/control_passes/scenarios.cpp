/*
 * Works out the simulation name from the control-file name and the selected events and scenarios.
 * Selections come from the command line through take_command_line_selection() or from control-file
 * commands through read_model_selection(); resolve_simulation_name() then merges them into the
 * name, the slot table and the ~E~ and ~S~ variables. All of them share one SimulationNaming
 * record. The command-line step has to come first, since it overwrites every slot, and
 * open_copy_list() needs the resolved name.
 */
#include "control_passes/scenarios.h"

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

SimulationNaming g_naming;

using core::trimmed;

// Rewrites every slot, so a repeated command replaces the earlier selection instead of adding to
// it. "Q100|Q200" fills slots 1 and 2, and the blank remaining slots become unselected.
void fill_from_value(NameSelection& sel, std::string_view value) {
  for (int n = 1; n <= kMaxSelected; ++n) {
    sel.name(n) = core::get_field(value, '|', n);
    sel.is_selected(n) = !core::str_is_blank(sel.name(n));
  }
}

// A name becomes part of every output path of the run.
void refuse_path_name(std::string_view kind, std::string_view name) {
  const bool separator = name.find_first_of("\\/") != std::string_view::npos;
  if (separator || name.find("..") != std::string_view::npos) {
    fatal_message("ERROR 0053 - " + std::string(kind) + " name \"" + std::string(name) +
                  "\" cannot be used in file names: it holds a folder separator or \"..\".");
  }
}

// Fills token n of one kind into the name, or appends the value; ERROR 0021/0022 for a
// token without a value.
void substitute_kind(NameSelection& sel, char letter, std::string_view kind_word, std::string_view error,
                     std::string_view control_file_path, std::string& name) {
  // Counts the names appended for this kind, which decides the joining character. For the stem
  // "run", events A and B give "run_A+B"; a following scenario S1 starts again with "_" and gives
  // "run_A+B_S1".
  int appended = 0;
  for (int n = 1; n <= kMaxSelected; ++n) {
    std::string plain(1, '~');
    plain += letter;
    std::string token = plain;
    token += std::to_string(n);
    token += '~';
    plain += '~';
    std::string found;
    // The numbered token wins over the plain one, and only slot 1 may use the plain form. With
    // event 1 set to Q100, both "run_~e1~" and "run_~e~" become "run_Q100".
    if (core::ifind(name, token) != std::string::npos)
      found = token;
    else if (n == 1 && core::ifind(name, plain) != std::string::npos)
      found = plain;
    if (sel.is_selected(n)) {
      // Checked before the name is touched, since the result is later joined to folders as a file
      // name.
      refuse_path_name(kind_word, trimmed(sel.name(n)));
      if (!found.empty()) {
        name = core::str_replace_first_nocase(name, found, sel.name(n));
      } else {
        name += appended == 0 ? '_' : '+';
        name += trimmed(sel.name(n));
        ++appended;
      }
      sel.given = true;
    } else if (!found.empty()) {
      // A token left in the name with no selected value would end up in the output file names, so
      // the run stops here.
      core::console_line(std::string(error) + found + " in input filename.");
      core::console_line("Input filename: \"" + trimmed(control_file_path) + "\".");
      core::gis_exits();
    }
  }
}

}  // namespace

SimulationNaming& simulation_naming() { return g_naming; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_naming.reset(); });

// Slots that were not given are cleared as well, so calling this after the control-file commands
// would erase what they selected.
void take_command_line_selection() {
  const core::RunOptions& o = core::run_options();
  SimulationNaming& s = simulation_naming();
  for (int n = 1; n <= kMaxSelected; ++n) {
    const auto k = core::index0(n);
    s.events.name(n) = o.event_given[k] ? trimmed(o.event_names[k]) : std::string();
    s.events.is_selected(n) = o.event_given[k];
    s.scenarios.name(n) = o.scenario_given[k] ? trimmed(o.scenario_names[k]) : std::string();
    s.scenarios.is_selected(n) = o.scenario_given[k];
  }
  s.events.given = o.any_event_given;
  s.scenarios.given = o.any_scenario_given;
}

bool read_model_selection(const CommandLine& line) {
  SimulationNaming& s = simulation_naming();
  if (core::str_contains_nocase(line.command, "MODEL EVENT")) {
    // The command line takes precedence. The control-file value is then ignored, yet the line
    // still counts as handled.
    if (!core::run_options().any_event_given) fill_from_value(s.events, line.value);
    return true;
  }
  if (core::str_contains_nocase(line.command, "MODEL SCENARIO")) {
    if (!core::run_options().any_scenario_given) fill_from_value(s.scenarios, line.value);
    return true;
  }
  return false;
}

void resolve_simulation_name(std::string_view control_file_path, std::string_view control_folder) {
  SimulationNaming& s = simulation_naming();
  std::string name = core::file_stem(control_file_path);
  // Events go first, so their appended names stand before those of the scenarios.
  substitute_kind(s.events, 'e', "Event", "ERROR 0021 - No Event Name specified for ", control_file_path,
                  name);
  substitute_kind(s.scenarios, 's', "Scenario", "ERROR 0022 - No Scenario Name specified for ",
                  control_file_path, name);

  // Scenarios occupy slots 1 to kMaxSelected and events the slots after them; the variable loop
  // below relies on this split.
  ScenarioEventSlots& slots = scenario_event_slots();
  for (int n = 1; n <= kMaxSelected; ++n) {
    slots.name(n) = s.scenarios.name(n);
    slots.is_selected(n) = s.scenarios.is_selected(n);
    slots.name(kMaxSelected + n) = s.events.name(n);
    slots.is_selected(kMaxSelected + n) = s.events.is_selected(n);
  }
  s.simulation_name = name;
  s.simulation_path = core::path_join(control_folder, name);
  s.simulation_control_name = name + core::file_extension_lower(control_file_path);
  core::exit_state().simulation_name = name;

  // Slot 1 of each kind is also stored without its number: event 1 named Q100 defines both ~E~ and
  // ~E1~, event 2 only ~E2~.
  for (int slot = 1; slot <= kScenarioEventSlots; ++slot) {
    if (!slots.is_selected(slot)) continue;
    const bool event = slot > kMaxSelected;
    const int n = event ? slot - kMaxSelected : slot;
    const std::string letter = event ? "E" : "S";
    const std::string value = trimmed(slots.name(slot));
    if (n == 1) core::set_variable("~" + letter + "~", value);
    core::set_variable("~" + letter + std::to_string(n) + "~", value);
  }
}

// The folder must end with a separator, as the name is simply appended to it.
void open_copy_list(std::string_view control_file_path, std::string_view control_folder) {
  const std::string path = std::string(control_folder) + simulation_naming().simulation_name + ".kcl";
  core::console_line("Opening copy list file: " + path);
  int unit = 0;
  core::open_unit(unit, "O ", path, 0);
  // A unit still at 0 after the call means that the file could not be opened.
  if (unit == 0) {
    core::console_line("ERROR 0719 - Unable to open copy list file: " + path);
    core::gis_exits();
  }
  core::console_line("   Opened.");
  core::exit_state().copy_list_unit = unit;
  core::write_unit_line(unit, trimmed(control_file_path));
}

}  // namespace kivran::control_passes
