#pragma once
// The library's log: every message of an export is echoed to the console after "GPU: " and,
// once the engine has named the file, appended to it; the file is open only during a call.

#include <cstdint>

#include "gpu_state.h"

namespace kivran::gpu {

void log_line(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The frame of an export: opens the log on entry, stores 0 in its flag (when it has one),
// and closes the log on every way out.
class ExportFrame {
 public:
  explicit ExportFrame(std::int32_t* error = nullptr);
  ~ExportFrame();
  ExportFrame(const ExportFrame&) = delete;
  ExportFrame& operator=(const ExportFrame&) = delete;
  // Logs the line and sets the flag to 1; returns false, so a check reads
  // `if (bad) return frame.fail(...)`.
  bool fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The export's own line for a call made before the model was initialised; true when the
  // model is ready.
  bool needs_model(const char* exportName);
  // The same, then the export's own line for a call the model's switches do not ask for
  // ("ERROR: <export> called without <what> requested"); true when both hold.
  bool needs_switch(const char* exportName, std::uint32_t bit, const char* what);

 private:
  std::int32_t* error_;
};

// Names the log file (a length of 1024 or more keeps no log, without a message).
void set_log_filename(const char* name, int length);

// A time in seconds as "hhhh:mm:ss", in one buffer that the next call overwrites.
const char* seconds_to_text(double t);

// The library's version, and its line in the log.
void dll_version(std::int32_t* major, std::int32_t* minor, std::int32_t* patch);

}  // namespace kivran::gpu
