#pragma once
// What stage 1 settles from the 1D options around the pass and the array sizing: the 1D
// check-file choice merged with the main control file's check-file records, the cross-section
// interpolation check, the output-interval rules, the points per water-level line, the
// default output interval and the 1D mass-balance and table check files.

#include <cstdint>
#include <span>
#include <string>

namespace kivran::network_setup {

// Check-file modes of the main control file's records (record 0 for the whole model).
inline constexpr std::int32_t kCheckModeUnset = -1;
inline constexpr std::int32_t kCheckModeNone = 0;
inline constexpr std::int32_t kCheckModeIncludedOnly = 3;
inline constexpr std::string_view kOneDCheckTags =
    "<1D_BC><1D_TA><HYDPROP><INVERTS><IWL><MHC><NWK_C><NWK_N><PIT><WLLO><WLLP><X1D_CHANS><X1D_NODES><XSL><XWLLO>"
    "<XWLLP>";

struct CheckFileRecord {
  std::int32_t mode = kCheckModeUnset;
  std::string include_list;
};

// At the end of the pass (without a defaults level or one newer than PRE 2013): an unset
// record takes the 1D tags while 1D check files are on; the first positive record switches
// them on and ends the scan; a record of mode none switches them off.
void merge_check_file_choice(std::span<CheckFileRecord> records);

// Before the sizing: cross-section interpolation needs every invert (ERROR 1297).
void check_interpolation_needs_inverts(bool network_present);

struct OutputIntervalCall {
  std::int32_t solver_select = 1;
  double ts_start = 0.0;      // hours: the 2D time-series output start
  double ts_interval = -1.0;  // seconds; not positive when the main control file gave none
  bool reveal_1d_nodes = false;
  bool ts_netcdf = false;  // in/out: the netCDF time-series output format
};
// After the pass, when the run writes 1D output.
void apply_output_interval_rules(OutputIntervalCall& call);

// After the sizing: the points per WLL from the approach.
void set_wll_points();

// After the sizing: a 1D output interval not given becomes the 1D step or ends the run.
void apply_default_output_interval(bool automatic_nodes_only);

// The header line of the 1D mass-balance file.
std::string mb1d_header_line();
// Opens `<output base>_MB1D.csv` with its header; 0 when mass-balance output is off.
int open_mb1d_file(bool mass_balance_output);

}  // namespace kivran::network_setup

namespace kivran::network_setup {

// The option pass of stage 1: the walk over the 1D control-file tree hands every 1D line to
// the option table; the check-file choice is merged at its end.
void jolda_option_pass(std::span<CheckFileRecord> records, bool suppress_check_files);

}  // namespace kivran::network_setup

#include "network_setup/jolda_timestep.h"

namespace kivran::network_setup {

// After the pass: the output-interval rules when the run writes 1D output; the echo header
// when it has a 1D network; the time-step reconciliation in every case; then the option
// lines of the echo when it has a 1D network. The reconciled step is stored in the options.
TimestepResult finish_jolda_options(bool network_present, bool output_on, TimestepCall step,
                                    OutputIntervalCall& interval, int output_zone_count);

}  // namespace kivran::network_setup
