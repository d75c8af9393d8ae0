#pragma once
// The 1D network's part of set-up stage 1: every 1D option settled, the 1D time step
// reconciled with the 2D steps, the network counted once with temporary storage, the 1D
// arrays laid out after what the 2D set-up reserved, and the stage-1 files opened.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "core/service_records.h"
#include "kivran/real.h"
#include "network_reader/jolda_counts.h"
#include "network_setup/jolda_option_checks.h"
#include "network_setup/jolda_sizing.h"

namespace kivran::network_setup {

// The counting pass of the 1D readers lives with the 1D outputs; it installs itself here.
// While it is missing a model with a 1D network ends with ERROR 0090.
struct JoldaStageOneServices {
  void (*process_1d_network)(std::span<double> temporary, network_reader::JoldaCounts& counts) = nullptr;
};
JoldaStageOneServices& jolda_stage_one_services();
KIVRAN_SERVICES(jolda_stage_one_services, process_1d_network)

inline constexpr std::int64_t kTemporarySection = 100000;
inline constexpr std::int64_t kTemporaryLength = 4 * kTemporarySection + 1;
inline constexpr int kJoldaPositions = 35;

// Where each 1D array starts in its workspace array (1-based), and the sizes grown by them.
struct JoldaLayout {
  std::array<std::int64_t, kJoldaPositions> positions{};
  std::int64_t temporary_start = 0, temporary_end = 0, computational_end = 0;
  std::int64_t text_end = 0;
};

struct JoldaSetupCall {
  std::string control_file;      // the main control file, as received
  std::string output_path;       // its stem is the run name
  std::string check_prefix;      // check-file folder and prefix
  std::string output_folder_1d;  // blank: beside the output path
  std::string build_text;
  double start_time = 0.0, end_time = 0.0;  // hours
  TimestepCall step;
  OutputIntervalCall interval;
  std::span<CheckFileRecord> check_records;
  bool suppress_check_files = false;
  bool network_present = false;
  bool output_on = false;
  std::int32_t auto_node_count = 0;
  std::int32_t output_zone_count = 0;
  bool mass_balance_output = true;
  bool linkage = false;  // in/out: cleared when every 1D node is an automatic one
  int log_unit = 0;      // the simulation log
};

struct JoldaSetupResult {
  JoldaDimensions dimensions;
  JoldaLayout layout;
  std::int32_t iterations = 1;
  double timestep = -1.0;
  std::int32_t wll_count = 0, wll_points = 0;
  bool linkage = false;
  bool automatic_nodes_only = false;
  int jof_unit = 0, mb1d_unit = 0, ta_check_unit = 0, bc_check_unit = 0;
  std::string jof_name;
};

// The workspace sizes on entry and on return.
struct JoldaWorkspaceSizes {
  std::int64_t mmc = 0, mmc8 = 0, mmcc = 0;
};

JoldaSetupResult jolda_setup_s1(JoldaSetupCall& call, JoldaWorkspaceSizes& sizes);

// The layout of the 1D arrays after `sizes`, grown by them; the memory lines go to the log
// and the .jof records to its unit when `report`.
JoldaLayout lay_out_jolda_arrays(const JoldaDimensions& d, std::int32_t wll_count, std::int32_t wll_points,
                                 JoldaWorkspaceSizes& sizes, bool report, int log_unit, int jof_unit);

// The 1D network's copies of the plot-output timing that the interpreter's end stage settles.
struct JoldaPlotOutputTiming {
  double start = 0.0;             // hours
  double interval = -1.0;         // seconds
  double excel_start_date = 0.0;  // days from 1900
};
JoldaPlotOutputTiming& jolda_plot_output_timing();
// The end stage's hand-over of the time-series start, interval and Excel start date (h).
void set_jolda_plot_output_timing(real start, real interval, real excel_start);

// The five positions stage s2 reserved for the 1D/2D exchange data.
void set_jolda_workspace(const std::array<std::int64_t, 5>& positions);
const std::array<std::int64_t, 5>& jolda_workspace_positions();

// Base path of the 1D output files: the 1D output folder followed by the run name, or the
// output path without its extension.
std::string jolda_output_base(const std::string& output_path, const std::string& output_folder_1d);

}  // namespace kivran::network_setup
