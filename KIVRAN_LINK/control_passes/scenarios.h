#pragma once
// Scenario and event selection of a run and the simulation name formed from it: the
// control file's stem with its ~s1~ / ~e1~ tokens filled, or the names appended; the
// 18 slots that IF blocks test; the built-in variables ~S~, ~S1~..~S9~, ~E~, ~E1~..~E9~.

#include <array>
#include <string>
#include <string_view>

#include "control_passes/block_grammar.h"
#include "core/numbers.h"

namespace kivran::control_passes {

// Up to nine names of one kind.
struct NameSelection {
  std::array<std::string, kMaxSelected> names;
  std::array<bool, kMaxSelected> selected{};
  bool given = false;  // from the command line, or any selected after the substitution
  std::string& name(int n) { return core::at1(names, n); }
  bool& is_selected(int n) { return core::at1(selected, n); }
};

struct SimulationNaming {
  NameSelection events;
  NameSelection scenarios;
  std::string simulation_name;          // stem with the tokens filled or the names appended
  std::string simulation_path;          // control-file folder + simulation name
  std::string simulation_control_name;  // simulation name + the control file's extension (lower case)
  void reset() { *this = SimulationNaming{}; }
};
SimulationNaming& simulation_naming();

// The selection given on the command line (the -s and -e switches).
void take_command_line_selection();

// Scan 1: a MODEL EVENT or MODEL SCENARIO command replaces the whole selection of its kind
// unless the command line gave that kind. True when the command was one of the two.
bool read_model_selection(const CommandLine& line);

// Fills the tokens of the control file's name, copies the selection into the slots and
// enters the built-in variables. A name that would lead out of the output folder (a folder
// separator or "..") ends the run.
void resolve_simulation_name(std::string_view control_file_path, std::string_view control_folder);

// Copy mode: the copy list file beside the control file, its first line the control file.
void open_copy_list(std::string_view control_file_path, std::string_view control_folder);

}  // namespace kivran::control_passes
