#pragma once
// What the end of the run needs of the set-up: the outputs to close and the logs to write.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kivran::run_state {

// Settings and state of the run that only its end reads.
struct EndOfRunSettings {
  bool sol_map_format = false;                  // map output written as an RMA2 .sol file
  std::vector<std::int32_t> zone_output_times;  // map output times per zone, [zone]
  bool one_d_outputs = false;                   // 1D/2D linkage, a 1D network or virtual pipes
  bool po_on = false;
  std::int32_t po_locations = 0;
  int po_csv_unit = 0;
  bool po_layer_switch = false;
  int po_layer_id = 0;
  bool netcdf_ts = false;
  std::int32_t ts_ncid = 0;
  bool structures_2d = false;
  bool approach_2016 = true;
  std::array<int, 2> ts_units{};
  std::array<int, 3> ts_layer_ids{};
  std::vector<bool> domain_long_profiles;  // [domain - 1]
  std::int32_t n_domains = 0;
  bool route_cutoff_points = false;
  bool verbose = false;
  std::int32_t calibration_files = 0;
  bool gauge_levels = false;
  std::string gis_result_prefix;
  std::string gis_suffix;
  bool ad_module = false;
  int mb_csv_unit = 0;
  bool external_1d = false;
  bool sub_grid_sampling = false;
  double end_after_maximums_hours = 0.0;
  bool auto_terminate = false;
  std::string folder_simulations_log;  // "_ KIVRAN Simulations.log" beside the summary file
  std::string all_simulations_log;     // blank or "do not use": not written
  int one_d_log_unit = 0;
  void reset() { *this = EndOfRunSettings{}; }
};
EndOfRunSettings& end_of_run_settings();

}  // namespace kivran::run_state
