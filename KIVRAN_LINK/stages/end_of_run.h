#pragma once
// The end of a run: the final maxima and minima, the closing of every output kept open
// during the run, the decision of how the run ended and its reports (banner, message
// counts, summary file, status log, run summary, simulations logs), the release of the
// solver libraries and the closing prompt.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/summaries.h"

namespace kivran::stages {

// The five workspace arrays as the stage exports receive them.
struct WorkspaceRefs {
  real* a = nullptr;
  std::int32_t* ia = nullptr;
  logical4* l = nullptr;
  double* d = nullptr;
  char* c = nullptr;
  std::size_t c_len = 4;
};

// The pass-through items of the final maxima and minima passes (arguments 1 to 10).
using PassThrough = std::array<void*, 10>;

// What the end of a run reaches through a pointer: the final map output, which a test may
// replace with a stand-in (the stages' own from the start and after
// reset_end_of_run_services), and the writers and releases that no build has yet, which stay
// empty: they are only needed when the model uses what they write.
struct EndOfRunServices {
  void (*write_map_output)(double time, bool s1, bool s2, bool s3, double value, void* p1, void* p2, void* p5,
                           void* p6, void* p7, void* p10, const WorkspaceRefs& w) = nullptr;
};
EndOfRunServices& end_of_run_services();
KIVRAN_SERVICES(end_of_run_services, write_map_output)
void reset_end_of_run_services();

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

// The simulations-log record of a finished run.
std::string finished_run_record(const RunEndStatus& status, const RunReportData& r, const MassBalancePeaks& p,
                                double cpu_hours, double clock_hours);

// The whole end of a run. `stop_flag` is true when the run became unstable.
void kivran_s5(const PassThrough& pass, const WorkspaceRefs& w, bool stop_flag);

}  // namespace kivran::stages
