#pragma once
// The run's records, created once the control file has been read and before the command
// interpreter runs: the simulation log (.klf) with its opening lines, the summary and
// start-up statistics names, the optional file-i/o logs, one line in each simulations
// log, and the messages table and layer.

#include <ctime>
#include <string>
#include <string_view>

#include "core/service_records.h"

namespace kivran::control_passes {

struct RunLogs {
  std::string summary_file_name;      // .ksf
  std::string log_file_name;          // .klf
  std::string start_stats_file_name;  // _start_stats.txt
  std::string global_log_name;        // "_ All KIVRAN Simulations.log"
  int log_unit = 0;
  int input_log_unit = 0;
  int output_log_unit = 0;
  int messages_csv_unit = 0;
  int messages_layer_id = 0;
  bool global_log_skipped = false;  // holds for the rest of the run
  void reset() { *this = RunLogs{}; }
};
RunLogs& run_logs();

// What the records are made of.
struct RunLogInputs {
  std::string program_path;
  std::string computer_name;
  std::string control_file_path;
  std::string control_folder;
  std::string simulation_name;
  std::string log_base_path;
  std::string check_file_prefix;
  std::string simulations_log_folder;
  std::string simulations_log_default;
};

// Local time of the stamps: calendar fields and the offset from UTC in minutes.
struct LocalTime {
  std::tm fields{};
  int utc_offset_minutes = 0;
};
using LocalClock = LocalTime (*)();
LocalClock set_local_clock(LocalClock clock);  // nullptr restores the system clock

// The identity texts of the hazard formula library and of its user routines (blank while
// unset).
using RoutinesIdSource = std::string (*)();
struct RoutinesIdSources {
  RoutinesIdSource hazard = nullptr;
  RoutinesIdSource user_defined = nullptr;
};
RoutinesIdSources& routines_id_sources();
KIVRAN_SERVICES(routines_id_sources, hazard, user_defined)

// "2026-Dec-07 09:05": month from a fixed list, whatever the system's language.
std::string start_stamp(const std::tm& t);
// The line that each simulations log receives for the run.
std::string simulations_log_line(const std::tm& t, std::string_view computer_name, std::string_view build_text,
                                 bool copied, std::string_view simulation_name,
                                 std::string_view control_file_path, std::string_view log_file_name);

void open_run_logs(const RunLogInputs& in);

}  // namespace kivran::control_passes
