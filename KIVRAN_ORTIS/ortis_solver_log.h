#pragma once
// The solver exports' log: every line on the console after "VELIX: " and, once the engine
// has named it, in the library's log file, which is open only during a call.

#include "ortis_solver_state.h"

namespace kivran::ortis {

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The frame of a solver export: opens the log on entry, stores 0 in its result, and closes
// the log on every way out.
class SolverFrame : public solvers::LogFrame {
 public:
  explicit SolverFrame(int* err) : solvers::LogFrame(solver().log, err) {}
};

}  // namespace kivran::ortis
