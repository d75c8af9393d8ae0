/*
 * Formats each line in write_log, which log_to and LogFrame::fail share, and sends it to the
 * console and, while a handle is open, to the log file. The channel keeps the file name between
 * calls; the handle lives from open_log to close_log. Naming a log truncates it once and closes
 * it, and later opens append. The history file is a separate stream that stays open in the
 * caller's pointer.
 */
#include "solver_log.h"

#include <cmath>

namespace kivran::solvers {

namespace {
constexpr std::size_t kMaxNameLength = 254;

void write_line(LogChannel& log, const char* text) {
  // One print call per destination keeps lines of different slab workers whole.
  std::printf("VELIX: %s\n", text);
  if (log.file) std::fprintf(log.file, "%s\n", text);
}
}  // namespace

void open_log(LogChannel& log) {
  // Opens do not nest: the first close_log shuts the file for an outer user too, whose further
  // lines reach the console only.
  if (log.file) return;
  log.file = log.filename.empty() ? nullptr : std::fopen(log.filename.c_str(), "a");
}

void close_log(LogChannel& log) {
  if (log.file) std::fclose(log.file);
  // A null handle is what tells open_log to reopen and write_line to skip the file.
  log.file = nullptr;
}

// Every thread formats into its own buffer, so slab workers never share one.
// Module data: none (the buffer is written before it is read).
void write_log(LogChannel& log, const char* format, va_list args) {
  thread_local char buffer[1024];
  std::vsnprintf(buffer, sizeof buffer, format, args);
  write_line(log, buffer);
}

void log_to(LogChannel& log, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_log(log, format, args);
  va_end(args);
}

// The code is not put into the text, so the caller passes it twice, as in fail(5, "ERROR %i: ...",
// 5). A null err_ just skips the store.
int LogFrame::fail(int code, const char* format, ...) {
  va_list args;
  va_start(args, format);
  write_log(log_, format, args);
  va_end(args);
  if (err_) *err_ = code;
  return code;
}

void name_log_file(LogChannel& log, const char* name, std::size_t length, int fileError) {
  // The length sets the end of the name, so no terminating zero is needed.
  const std::string given(name, length);
  if (length > kMaxNameLength) {
    // The log stays as it was; this line reaches the console only.
    std::FILE* keep = log.file;
    log.file = nullptr;
    log_to(log, "ERROR %i: log file name '%s' is too long", fileError, given.c_str());
    log.file = keep;
    return;
  }
  close_log(log);
  std::FILE* f = std::fopen(given.c_str(), "w");
  if (!f) {
    // With the name empty, later open_log calls leave the handle null and lines go to the console
    // only.
    log.filename.clear();
    log_to(log, "ERROR %i: cannot open log file %s for writing", fileError, given.c_str());
    return;
  }
  log.filename = given;
  log.file = f;
  log_to(log, "Log file = %s", given.c_str());
  close_log(log);
}

void name_history_file(LogChannel& log, std::FILE*& history, const char* name, std::size_t length,
                       int fileError) {
  open_log(log);
  const std::string given(name, length);
  if (length > kMaxNameLength) {
    log_to(log, "ERROR %i: Timestep history file name '%s' is too long", fileError, given.c_str());
  } else {
    // The earlier history is closed before the new one is tried, so a failed open leaves the
    // pointer null; a name that is too long leaves the earlier file open.
    if (history) std::fclose(history);
    history = std::fopen(given.c_str(), "w");
    if (history) {
      log_to(log, "Timestep history file = %s", given.c_str());
      std::fprintf(history, "iStep,tEnd,dtStar,dt,Nu,Nc,Nd,Eff\n");
      // The stream stays open after this call, so the flush gets the heading out at once.
      std::fflush(history);
    } else {
      log_to(log, "ERROR %i: cannot open timestep history file %s for writing", fileError, given.c_str());
    }
  }
  close_log(log);
}

void format_volume(double v, char* out, std::size_t size) {
  const double a = std::fabs(v);
  // The magnitude picks the scale and v keeps its sign. Bounds are strict: 1000000 still prints in
  // full, filling seven digits, while 2500000 prints as 2500 with one mark.
  if (a > 1e12)
    std::snprintf(out, size, "%7.0f'''", v / 1e9);
  else if (a > 1e9)
    std::snprintf(out, size, "%7.0f'' ", v / 1e6);
  else if (a > 1e6)
    std::snprintf(out, size, "%7.0f'  ", v / 1e3);
  else if (a > 1000)
    std::snprintf(out, size, "%7.0f   ", v);
  else if (a > 1)
    std::snprintf(out, size, "%7.3f   ", v);
  else
    std::snprintf(out, size, "%7.5f   ", v);
}

}  // namespace kivran::solvers
