#pragma once
// The command-line settings of a run, filled once by the option loop of set-up stage 1 and
// read by the later stages. Settings that live in the exit state (copy mode, message boxes,
// prompts, output drive letter, folder creation) and the standard-error level are kept
// there, not here.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::core {

inline constexpr int kMaxGpuDevices = 16;
inline constexpr int kMaxNamedSlots = 9;  // scenario and event names -s1..-s9, -e1..-e9

struct RunOptions {
  bool test_only = false;
  bool batch_mode = false;
  bool copy_path_given = false;
  std::string copy_path;
  bool no_check_files = false;
  bool package_run = false;
  bool package_all = false;
  bool package_list = false;
  bool package_ini = false;
  std::string package_ini_path;
  std::int32_t xf_package_option = 1;
  bool kivran_path_given = false;
  std::string kivran_path;
  bool start_time_override = false;
  double start_time_hours = 0.0;
  bool end_time_override = false;
  double end_time_hours = 0.0;
  std::int32_t gpu_device_count = 0;
  std::array<std::int32_t, kMaxGpuDevices> gpu_devices{};
  std::int32_t thread_count = 0;  // 0: not given
  bool no_interrupt_query = false;
  bool output_drive_given = false;
  bool gpu_peer_access = true;
  bool quadtree_preprocess_only = false;
  // A STOP in a quadtree model's geometry control file ends the process at once, status 0.
  bool stop_ends_at_once = false;
  bool stderr_given = false;
  std::array<std::string, kMaxNamedSlots> scenario_names;
  std::array<bool, kMaxNamedSlots> scenario_given{};
  bool any_scenario_given = false;
  std::array<std::string, kMaxNamedSlots> event_names;
  std::array<bool, kMaxNamedSlots> event_given{};
  bool any_event_given = false;
  bool command_line_zones = false;
  // Output zones named by -oz, in order, for the output-zone table to take up.
  std::vector<std::string> command_line_zone_names;
};

RunOptions& run_options();
void reset_run_options();  // every setting back to its default

// The words of the process's command line, the program first.
std::vector<std::string> process_command_line();

}  // namespace kivran::core
