#pragma once
// The control-file settings that must be known before the logs exist and the command
// interpreter runs: log folders, drives, units, projection, GIS and grid formats, the
// defaults generation, check-file naming and a few reporting options.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control_passes/block_grammar.h"

namespace kivran::control_passes {

inline constexpr int kDefaultsLevel = 202011;
inline constexpr int kLegacySwitches = 7;

struct FirstPassSettings {
  std::int32_t defaults_level = kDefaultsLevel;
  // L1..L6 select newer behaviours (on by default), L7 an old one (off by default).
  std::array<bool, kLegacySwitches> legacy{true, true, true, true, true, true, false};
  std::string simulations_log_folder;
  std::string simulations_log_default;
  bool simulations_log_folder_given = false;
  std::string log_folder;     // joined to the control-file folder, ends with a separator
  std::string log_base_path;  // log folder + simulation name
  std::int32_t output_units_code = 0;  // 1 metric model, US output; 2 US model, metric output
  std::string mi_projection;   // the CoordSys text of MI PROJECTION
  std::string shp_projection;  // the .prj line of SHP PROJECTION
  bool projection_ignore_bounds = false;
  bool projection_check_error = true;  // false: a different projection is only a warning
  std::string gis_output_extension = ".mif";
  bool gis_format_given = false;  // GIS FORMAT chose the extension; the projection does not
  std::int32_t gis_format_code = 0;
  std::int32_t grid_format = 2;  // 1 ASC, 2 FLT
  bool user_defined_routines = false;
  std::int32_t ud_integer_arrays = 0;
  std::int32_t ud_real_arrays = 0;
  std::int32_t ud_logical_arrays = 0;
  std::string check_file_prefix;  // blank: no check files
  bool save_date_check = false;
  bool save_date_error = false;
  std::string save_extension = ".tab";
  bool file_io_display = false;
  bool file_io_log = false;
  std::string route_cutoff_values;
  std::int32_t n_route_cutoff_values = 1;
  std::string route_cutoff_type = "Depth";
  std::int32_t command_line_processing = 2016;
  bool fews_input = false;
  std::string fews_input_file;
  std::string netcdf_reference_date = "2000-01-01 00:00";
  std::vector<std::string> model_output_zones;  // MODEL OUTPUT ZONE, when not on the command line
  bool write_empty_gis_requested = false;
  void reset() { *this = FirstPassSettings{}; }
};
FirstPassSettings& first_pass_settings();

// Where the simulations logs go by default: the program-data folder + \KIVRAN\log\ + the
// user name (USERNAME, USER, else the account database); WARNING 0621 and a fallback without
// a data folder, "Do not use" without a user name. The warnings are appended to `held`: the
// log and the messages layer are not open yet, and the run posts them once they are.
std::string default_simulations_log_folder(std::vector<std::string>& held);

// Called once before scan 3: the drive letters, the user-defined array counts and the
// route cut-off counters start afresh, as the scan's commands may set them again.
void start_settings_scan();

// One command of scan 3. True when it was a first-pass setting (handled); false for the
// commands that the interpreter reads later. Bad option values end the run (ERROR 2179).
bool read_first_pass_setting(const CommandLine& line, std::string_view control_folder,
                             std::string_view simulation_name, int log_unit);

// Called once after scan 3, before the logs exist: the strict command syntax and the GIS
// output format that the scanned settings imply.
void finish_settings_scan();

// The strict syntax (a line without "==" ends the run) once both the defaults level and the
// command-line processing level are 2016 or later. Stored for every later line splitting;
// returns the choice.
bool set_strict_command_syntax(std::int32_t defaults_level, std::int32_t command_line_processing);

// Without GIS FORMAT the projection decides the GIS output format: ".mif" when a MapInfo
// projection is given, else ".shp" when a shapefile projection is, else `extension` stays.
std::string gis_output_extension_for(std::string_view extension, bool format_given,
                                     std::string_view mi_projection, std::string_view shp_projection);

// Copies the GIS output format and the projections into the GIS layer services.
void hand_settings_to_gis();

// The log base path of the current log folder and simulation name.
void update_log_base_path(std::string_view control_folder, std::string_view simulation_name);

}  // namespace kivran::control_passes
