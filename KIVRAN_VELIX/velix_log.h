#pragma once
// The library's log: reopened for appending at the start of every export, closed
// before it returns, every line echoed to the console after "VELIX: ".

#include "solver_log.h"

namespace kivran::velix {

void open_log();
void close_log();
// Formats one line into the calling thread's own buffer and writes it.
void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The frame of an export that reports a result code: opens the log on entry and
// closes it on every return path.
class Frame : public solvers::LogFrame {
 public:
  explicit Frame(int* err);

  // The not-initialised guard; false (with 3999 stored) when there is no model.
  bool require_model(const char* export_name);
};

}  // namespace kivran::velix
