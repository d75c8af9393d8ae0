#pragma once
// The log both solver libraries keep: a file the engine names first of all, reopened for
// appending at the start of every export that reports and closed before it returns, so
// that every line of a finished call is in the file; every line is echoed to the
// console after "VELIX: ".

#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>

#include "kivran/real.h"

namespace kivran::solvers {

// The build's precision as the version banners name it.
constexpr const char* kPrecisionText = kDoublePrecision ? "double precision" : "single precision";

// One library's log file: its name (empty: console only) and, during a call, its handle.
struct LogChannel {
  LogChannel() {}
  std::string filename;
  std::FILE* file = nullptr;
};

void open_log(LogChannel& log);
void close_log(LogChannel& log);
// Formats one line into the calling thread's own 1024-character buffer (a longer text is
// cut there) and writes it to the console and, when open, the file.
void write_log(LogChannel& log, const char* format, va_list args);
void log_to(LogChannel& log, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The frame of an export that reports a result code: opens the log on entry, stores 0,
// and closes the log on every return path.
class LogFrame {
 public:
  LogFrame(LogChannel& log, int* err) : log_(log), err_(err) {
    open_log(log_);
    if (err_) *err_ = 0;
  }
  ~LogFrame() { close_log(log_); }
  LogFrame(const LogFrame&) = delete;
  LogFrame& operator=(const LogFrame&) = delete;

  // Logs the line (whose first conversion is the code) and stores the code.
  int fail(int code, const char* format, ...) __attribute__((format(printf, 3, 4)));

 protected:
  LogChannel& log_;
  int* err_;
};

// Names a new log file: creates it (truncating), writes "Log file = <name>" and closes it;
// later calls append. A name longer than 254 characters, or one that cannot be created,
// is refused with a line carrying fileError; the library then writes to the console only
// (a long name leaves an earlier log as it was).
void name_log_file(LogChannel& log, const char* name, std::size_t length, int fileError);
// Opens the time-step history file (closing an earlier one) and writes its header; the
// file stays open until the library is finalised. Refusals as for the log name.
void name_history_file(LogChannel& log, std::FILE*& history, const char* name, std::size_t length,
                       int fileError);

// A volume (or any value) as a 7-character number and three marks, one for each factor of
// 1000 left out, or blanks.
void format_volume(double v, char* out, std::size_t size);

// Runs one export body; an allocation failure or any other exception that escapes it is
// handed to failed (true for an allocation), so that none crosses the library boundary.
template <class Fn, class Failed>
void catching(Fn&& fn, Failed&& failed) {
  try {
    fn();
  } catch (const std::bad_alloc&) {
    failed(true);
  } catch (...) {
    failed(false);
  }
}

}  // namespace kivran::solvers
