#pragma once
// The 1D result time series as CSV files, in one of four layouts (horizontal, plot folder,
// 2013, vertical), with netCDF copies in the plot-folder layout, the maxima files and the
// operating-control file. Every call rewrites its files from the first record to the last
// stored, the horizontal file excepted: it gets its sections once, at the end of the run.

#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "kivran/real.h"

namespace kivran::network_outputs {

// What steers the writer, gathered from the 1D options and the run's output settings.
struct Csv1dSettings {
  bool horizontal = false;   // CSV FORMAT == HORIZONTAL
  bool plot_folder = true;   // OUTPUT APPROACH == DEFAULT 2016
  bool layout_2013 = true;   // TIME SERIES OUTPUT FORMAT 2013 / PRE 2013
  std::int32_t csv_time_unit = 1;  // 0 days, 1 hours, 2 seconds, 3 minutes
  std::int32_t column_limit = 2147483645;
  // Output data types and the CSV format's per-kind switches, in the order A E H Q S V.
  std::array<bool, 6> data_types{false, false, true, true, true, true};
  std::array<bool, 6> csv_kinds{true, true, true, true, true, true};
  bool csv_selected = true;  // CSV among the time-series output formats
  bool nc_selected = false;  // netCDF among them (the time-series netCDF file is open)
  bool want_tsmb = false, want_tsf = false, want_tsl = false;
};
enum DataType : int { kTypeA = 0, kTypeE, kTypeH, kTypeQ, kTypeS, kTypeV };

Csv1dSettings csv_1d_settings_from_run();

// Hours to the CSV time unit: divide by this.
double time_unit_divisor(std::int32_t csv_time_unit);
// "(h)", "(min)", "(s)" or "(days)".
std::string time_unit_label(std::int32_t csv_time_unit);

// Writes the 1D result files from the result store for `n_records` records. `unit` is the
// open horizontal file (the other files are opened on it in turn and closed again).
// `end_of_run`: the one call that writes the horizontal sections. Returns whether it wrote
// the structure maxima file.
bool wrcsvf(int& unit, std::int32_t n_records, std::int32_t integral_flow_output, bool end_of_run,
            const Csv1dSettings& settings);

// The run-time 1D output calls (after a map output, WRITE CSV ONLINE): the records stored so
// far, and wrcsvf over them (nothing until the 1D set-up has sized the store).
int stored_1d_records();
void write_1d_csv_at_output(int count, std::span<double> d, std::span<std::int32_t> i);

}  // namespace kivran::network_outputs
