#include "gpu_log.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace kivran::gpu {

namespace {
constexpr int kMaxNameLength = 1023;
}

void log_line(const char* format, ...) {
  // Module data: none (the buffer is written before it is read).
  static char buffer[2048];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  std::printf("GPU: %s\n", buffer);
  solvers::LogChannel& log = gpu_state().log;
  if (log.file) std::fprintf(log.file, "%s\n", buffer);
}

ExportFrame::ExportFrame(std::int32_t* error) : error_(error) {
  solvers::open_log(gpu_state().log);
  if (error_) *error_ = 0;
}

ExportFrame::~ExportFrame() { solvers::close_log(gpu_state().log); }

bool ExportFrame::fail(const char* format, ...) {
  static char buffer[2048];  // Module data: none (written before it is read).
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  log_line("%s", buffer);
  if (error_) *error_ = 1;
  return false;
}

bool ExportFrame::needs_model(const char* exportName) {
  if (gpu_state().initialised) return true;
  return fail("ERROR: model must be initialised before calling %s", exportName);
}

bool ExportFrame::needs_switch(const char* exportName, std::uint32_t bit, const char* what) {
  if (!needs_model(exportName)) return false;
  if (gpu_state().switches & bit) return true;
  return fail("ERROR: %s called without %s requested", exportName, what);
}

void set_log_filename(const char* name, int length) {
  solvers::LogChannel& log = gpu_state().log;
  solvers::close_log(log);
  log.filename.clear();
  if (length < 0 || length > kMaxNameLength || !name) return;
  const std::string given(name, static_cast<std::size_t>(length));
  log.file = std::fopen(given.c_str(), "w");
  if (!log.file) {
    log_line("Error opening log file %s for writing", given.c_str());
    return;
  }
  log.filename = given;
  log_line("Log file = %s", given.c_str());
  solvers::close_log(log);
}

const char* seconds_to_text(double t) {
  static char text[64];  // Module data: none (written before it is read).
  // A time that is not a number shows as zero, never as an integer out of range.
  const double r = std::isfinite(t) ? std::fabs(t) + 0.4999 : 0.4999;
  const double hours = std::floor(r / 3600.0);
  const double rest = r - 3600.0 * hours;
  const double minutes = std::floor(rest / 60.0);
  const double seconds = std::floor(rest - 60.0 * minutes);
  // A time beyond what the hours field can hold shows its largest value.
  const double shownHours = std::fmin(hours, 2147483647.0);
  const int h = static_cast<int>(shownHours);
  std::snprintf(text, sizeof text, "%4i:%02i:%02i", t < 0 ? -h : h, static_cast<int>(minutes),
                static_cast<int>(seconds));
  return text;
}

void dll_version(std::int32_t* major, std::int32_t* minor, std::int32_t* patch) {
  *major = 0;
  *minor = 6;
  *patch = 10;
  log_line("Version %i.%i.%i - %s - win64", *major, *minor, *patch, solvers::kPrecisionText);
}

}  // namespace kivran::gpu
