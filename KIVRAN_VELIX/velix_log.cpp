/*
 * Passes the library's logging on to the solvers' log routines with the model's own log, and gives
 * exports their entry guards. An export makes a Frame first, then asks one guard; a false answer
 * means the error has already been reported through fail, so the export must return.
 */
#include "velix_log.h"

#include <cstdarg>

#include "velix_state.h"

namespace kivran::velix {

void open_log() { solvers::open_log(model().log); }

void close_log() { solvers::close_log(model().log); }

void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  solvers::write_log(model().log, format, args);
  va_end(args);
}

Frame::Frame(int* err) : solvers::LogFrame(model().log, err) {}

bool Frame::require_model(const char* export_name) {
  if (model().initialised) return true;
  fail(kOther, "ERROR %i: model must be initialised before calling %s", kOther, export_name);
  return false;
}

bool Frame::require_switch(const char* export_name, std::uint32_t bit, const char* what) {
  // The model is checked first, because its switches mean something only once it is initialised.
  if (!require_model(export_name)) return false;
  if (model().switches & bit) return true;
  fail(kOther, "ERROR %i: %s called without %s requested", kOther, export_name, what);
  return false;
}

bool Frame::require_sgs(const char* export_name) {
  if (!require_model(export_name)) return false;
  if (model().switches & sw::kSgs) return true;
  fail(kOther, "ERROR %i: model not initialised with Sub-Grid-Sampling", kOther);
  return false;
}

}  // namespace kivran::velix
