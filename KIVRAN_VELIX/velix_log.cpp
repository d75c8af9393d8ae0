#include "velix_log.h"

#include <cstdarg>

#include "velix_state.h"

namespace kivran::velix {

void open_log() {
  Model& m = model();
  if (m.logFile) return;
  m.logFile = m.logFilename.empty() ? nullptr : std::fopen(m.logFilename.c_str(), "a");
}

void close_log() {
  Model& m = model();
  if (m.logFile) std::fclose(m.logFile);
  m.logFile = nullptr;
}

static void write_line(const char* text) {
  // One print call per destination keeps lines of different slab workers whole.
  std::printf("VELIX: %s\n", text);
  if (std::FILE* f = model().logFile) std::fprintf(f, "%s\n", text);
}

// Every thread formats into its own buffer, so slab workers never share one.
// Module data: none (the buffer is written before it is read).
static void write_formatted(const char* format, va_list args) {
  thread_local char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  write_line(buffer);
}

void log_line(const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
}

bool Frame::require_model(const char* export_name) {
  if (model().initialised) return true;
  fail(kOther, "ERROR %i: model must be initialised before calling %s", kOther, export_name);
  return false;
}

int Frame::fail(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_formatted(format, args);
  va_end(args);
  if (err_) *err_ = code;
  return code;
}

}  // namespace kivran::velix
