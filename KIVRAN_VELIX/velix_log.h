#pragma once
// The library's log: reopened for appending at the start of every export, closed
// before it returns, every line echoed to the console after "VELIX: ".

#include <cstdint>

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
  // The guard of an input that needs fields the model was made with: the not-initialised
  // guard, then false (with the refusal "<export> called without <what> requested") when
  // the switch is off.
  bool require_switch(const char* export_name, std::uint32_t bit, const char* what);
  // The guard of the sub-grid inputs: the not-initialised guard, then false (with the
  // refusal "model not initialised with Sub-Grid-Sampling") when the model has no sub-grid.
  bool require_sgs(const char* export_name);
};

// What the inputs' guards name as not requested.
inline constexpr const char* kInfiltrationFields = "infiltration fields";
inline constexpr const char* kLossLayers = "area width and form loss factor layers";

}  // namespace kivran::velix
