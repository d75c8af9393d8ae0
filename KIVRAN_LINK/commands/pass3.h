#pragma once
// The third reading of the control-file tree, in set-up stage 3 once the workspace exists:
// the meteorological inputs (rainfall grids, a rainfall control file, external stress
// files, a cyclone track) and the geometry of an external 1D scheme, read into the storage
// of the readers that own it.

#include <array>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/real.h"

namespace kivran::commands {

inline constexpr int kMaxRainfallGrids = 1000;

// What the netCDF rainfall reader tells about its file.
struct NetcdfRainfallInfo {
  int n_times = 0;
  real first_time = 0;  // hours
};

// The run's gridded rainfall, read by the rainfall grid readers during the run.
struct RainfallGridList {
  bool defined = false;
  int format = 0;  // 0 list of grids, 4 netCDF, 11 MetDesk
  int count = 0;
  int current = 0;
  std::vector<real> times;          // hours
  std::vector<std::string> files;   // files[0] also holds the MetDesk file or the product
  bool metdesk = false;
  int metdesk_counter = 0;
  real metdesk_next_time = 0;
  real metdesk_interval = real(1.0 / 12.0);
  bool in_use = false;
  bool loaded = false;
  NetcdfRainfallInfo netcdf;
  void reset() { *this = RainfallGridList{}; }
};
RainfallGridList& rainfall_grid_list();

// The readers this pass hands its commands to, installed by their subsystems. Each writes
// its own messages and sets `error`; one that is needed and not installed ends the run with
// a numbered message.
struct Pass3Hooks {
  void (*read_x1d_nodes)(int log_unit, const std::string& layer, bool& error) = nullptr;
  void (*read_wll_layer)(int log_unit, const std::string& value, const std::string& control_folder,
                         bool& error) = nullptr;
  void (*read_x1d_channels)(int log_unit, const std::string& layer, bool& error) = nullptr;
  void (*write_wll_check_layer)(int log_unit, bool& error) = nullptr;
  void (*read_wll_points)(int log_unit, const std::string& value, const std::string& control_folder,
                          bool& error) = nullptr;
  void (*read_metdesk_grid)(const std::string& file, int log_unit) = nullptr;
  void (*netcdf_rainfall_info)(const std::string& value, int log_unit, NetcdfRainfallInfo& info) = nullptr;
  void (*read_rainfall_control_file)(const std::string& file, int log_unit, RainfallGridList& list) = nullptr;
  void (*read_stress_file)(const std::string& file, int log_unit) = nullptr;
  void (*read_cyclone_track)(int log_unit, const std::string& layer, bool& error) = nullptr;
};
Pass3Hooks& pass3_hooks();
KIVRAN_SERVICES(pass3_hooks, read_x1d_nodes, read_wll_layer, read_x1d_channels, write_wll_check_layer,
                read_wll_points, read_metdesk_grid, netcdf_rainfall_info, read_rainfall_control_file,
                read_stress_file, read_cyclone_track)

// Reads the tree five times (meteorological inputs, external nodes, WLL lines, external
// channels, WLL points; the WLL scans only when the model has external WLLs).
void read_control_pass3(int control_unit, int log_unit);

// Reads a rainfall grid index file (a header, then rows of a time in hours and a grid file
// resolved against the index file's folder) into the list.
void read_rainfall_index_file(const std::string& path, int log_unit, RainfallGridList& list);

// A list of rainfall grids needs two grids or more, at increasing times: otherwise the run
// ends (ERROR 2731, ERROR 0115) naming `source`, the file that gave the list.
void check_rainfall_grid_times(const RainfallGridList& list, const std::string& source);

}  // namespace kivran::commands
