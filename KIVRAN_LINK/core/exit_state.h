#pragma once
// Run-wide settings that decide how the file services and every end of a run behave,
// and the one premature-exit path.

#include <cstdint>
#include <string>

#include "core/service_records.h"

namespace kivran::core {

inline constexpr std::int64_t kExitStatusMarker = -66871011;

struct ExitState {
  std::string program_name;
  std::string simulation_name;
  bool message_box_mode = false;
  bool exit_without_prompt = false;
  bool prompt_at_exit = true;
  bool skip_unit_closing = false;
  int exit_code = 1;
  std::int64_t* exit_status_target = nullptr;
  char input_drive_letter = ' ';
  char output_drive_letter = ' ';
  bool create_folders = true;
  bool create_folders_default = true;
  bool trace_both = false;
  bool trace_console = true;
  bool trace_log = true;
  bool trace_console_saved = true;
  bool trace_log_saved = true;
  bool file_io_logging = false;
  int input_log_unit = 0;
  int output_log_unit = 0;
  bool copy_mode = false;
  bool copy_all = false;
  bool copy_list_only = false;
  int copy_list_unit = 0;
  std::string copy_root;
  std::string base_folder;
  int output_block_size = 0;
  std::string last_opened_file;
  void reset() { *this = ExitState{}; }  // as when the library is loaded
};
ExitState& exit_state();

// Sets every field to its initial value and numbers the unit table from `base`.
void init_exit_state(int base);
void set_exit_status_target(std::int64_t* target);
void set_exit_status_value(std::int64_t value);
void show_exit_status_value();

// The premature exit: status log code 4, units closed, closing notice, marker, end.
[[noreturn]] void radez_exits();
[[noreturn]] void exit_with_code(int code);

// Ends the process at once with `status`, files flushed and closed but no exit sequence.
[[noreturn]] void stop_process(int status);

// The GIS layers' exit (closes open layers, then radez_exits) installs itself here;
// until then the fatal path goes straight to radez_exits.
using GisExitsFn = void (*)();
GisExitsFn set_gis_exits(GisExitsFn fn);  // returns the previous one
GisExitsFn& gis_exits_service();
KIVRAN_SERVICE_HOOK(gis_exits_service)
[[noreturn]] void gis_exits();

}  // namespace kivran::core
