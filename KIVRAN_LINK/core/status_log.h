#pragma once
// The simulation status log: a small XML file rewritten whole at every state change.

#include <array>
#include <string>
#include <string_view>

namespace kivran::core {

inline constexpr int kStatusRingSize = 20;

// Status codes of write_status_log.
enum StatusCode : int {
  kStatusError = 1,
  kStatusRunning = 2,
  kStatusStarted = 3,
  kStatusPrematureExit = 4,
  kStatusStopped = 5,
  kStatusTested = 6,
  kStatusUnstable = 7,
  kStatusFinished = 10,
  kStatusInterrupted = 12,
};

struct StatusLog {
  bool status_log_enabled = false;
  bool status_log_ready = false;
  std::string status_log_file;
  std::string header_simulation_name;
  std::string header_control_file;
  std::string header_log_file;
  std::string header_version;
  std::string header_computer_name;
  std::string header_start_time;
  std::string header_time_offset;
  std::array<std::string, kStatusRingSize> recent_messages;  // ring, entry 1 at index 0
  int recent_index = 0;  // newest entry (1..20), 0 when empty
  void reset() { *this = StatusLog{}; }
};
StatusLog& status_log();

// Returns true (ring_failed) when the ring could not be set up.
void init_status_log(bool& ring_failed);
// Switches the log on after its set-up (the header values and file name are kept) and
// starts an empty ring of recent messages.
void switch_on_status_log();
// year, month, day, offset from UTC in minutes, hour, minute, second, milliseconds
void write_utc_offset(const int values[8]);
void add_status_log_message(std::string_view text);
void write_status_log(int code);

}  // namespace kivran::core
