#pragma once
// The console program's run: its own two switches, the workspace sizes from stage 1, the
// allocation of the five workspace arrays, set-up, the time loop the model selects and the
// exit status.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "stage_calls.h"

namespace kivran::app {

// What the program's own switches decide.
struct ProgramSwitches {
  std::string run_mode = "NONE";  // "NONE", "GUX" or "NO_CONSOLE"
  bool no_console = false;        // the console was released
};
// Applies the program's switches to the arguments after the program name.
ProgramSwitches read_program_switches(const std::vector<std::string>& args);

struct Sizes {
  std::int64_t mmc = 0, mmci = 0, mmcl = 0, mmc8 = 0, mmcc = 0;
};
// Decimal megabytes of the five arrays at this build's element widths, truncated.
std::int64_t memory_estimate_mb(const Sizes& s);

// Where the program writes and how it ends a process; tests replace them.
struct ProgramIo {
  std::ostream* out = nullptr;
  void (*release_console)() = nullptr;
  void (*error_box)(const char* text, const char* caption) = nullptr;
  // Allocation of one array of `bytes`; false when it failed. Null: the system allocator.
  bool (*may_allocate)(std::int64_t bytes) = nullptr;
};

// The whole program; returns the process's exit status.
int run_program(const std::vector<std::string>& args, const StageCalls& calls, const ProgramIo& io);

}  // namespace kivran::app
