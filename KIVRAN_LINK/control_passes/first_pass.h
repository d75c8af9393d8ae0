#pragma once
// The first pass over the main control file: it finds and opens the file, reads the tree
// three times (scenario and event selection, Set Variable definitions, early settings),
// names the simulation, creates the run's logs and hands the file to the command
// interpreter.

#include <cstdint>
#include <string>

#include "control_passes/block_grammar.h"
#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::control_passes {

// The main control file of the run.
struct ControlFileRun {
  std::string control_file;  // as given; the full path once opened
  bool one_d_only = false;   // a .jcf or .1cf file
  bool no_console = false;   // nobody can be asked for a missing file
  std::string program_path;  // argument 0 of the command line
  std::string control_folder;   // ends with a separator
  std::string override_folder;  // the copy the other readers use for their override files
  std::string default_output_folder;
  std::string default_log_folder;
  std::string host_name;
  void reset() { *this = ControlFileRun{}; }
};
ControlFileRun& control_file_run();

// The rules of each scan of the first pass (1 selection, 2 variables, 3 settings).
BlockGrammarPolicy first_pass_policy(int scan);
// The walk context of the run's control file.
WalkContext control_walk_context(int log_unit);

// The command interpreter, called once after the logs exist, with the main control
// unit, the log unit and the three times an outside caller may impose.
using CommandInterpreter = void (*)(int control_unit, int log_unit, real& start_time, real& end_time,
                                    real& time_step);
CommandInterpreter set_command_interpreter(CommandInterpreter fn);  // returns the previous one
CommandInterpreter& command_interpreter();
KIVRAN_SERVICE_HOOK(command_interpreter)

// The host name of this computer (at most 100 characters).
std::string host_name();

void kdsetup_s1(real& start_time, real& end_time, real& time_step, std::int32_t& status);

}  // namespace kivran::control_passes
