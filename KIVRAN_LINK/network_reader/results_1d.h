#pragma once
// The 1D result store: the series saved at each 1D output time (one row of values per item
// and record, record after record), the run's extremes with their times, the column orders
// of the outputs, and the names from which every 1D output file is named. The 1D set-up
// sizes it, the 1D step fills it, the result writers only read it.

#include <cstdint>
#include <string>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"
#include "network_reader/network_tables.h"

namespace kivran::network_reader {

struct Results1d {
  // Counts and times.
  std::int32_t n_channels = 0, n_nodes = 0, n_output_nodes = 0;
  std::int32_t n_records = 0, max_records = 0;
  real first_record_time = real(0), record_interval = real(1);  // hours
  std::vector<real> record_times;                                // seconds, one per record
  std::int32_t n_structures = 0, n_rl_points = 0, n_rl_lines = 0, n_rl_regions = 0;
  std::int32_t n_operating_controls = 0, oc_values_per_record = 0;

  // Column orders (1-based numbers) and the rows of the text report tables.
  std::vector<std::int32_t> channel_output_order, node_output_order;
  std::vector<std::int32_t> channel_result_row, node_result_row;

  // Series: value of item j in record i at (i - 1) * items + j. Regime series hold two
  // characters per value (a marker, "L" for a value shown with it, then the regime letter).
  std::vector<real> h_series, e_series, mb_error_series, mb_1d2d_error_series, node_flow_regime_values;
  std::string node_regime_series;
  std::vector<real> v_series, q_series, iq_series, flow_regime_values;
  std::string flow_regime_series;
  std::vector<real> loss_series;  // three rows per channel
  std::vector<real> sq_series;
  std::vector<real> rl_h_series, rl_q_series, rl_vol_series;
  std::vector<real> oc_series;

  // Extremes: one contiguous column per quantity, as long as its item count.
  std::vector<real> channel_extremes, channel_extreme_times;  // v_min v_max q_min q_max iq_min iq_max
  std::vector<real> node_extremes, node_extreme_times;        // h_min h_max
  std::vector<real> e_max;
  std::vector<real> culvert_extremes;  // area max, seconds full, seconds 10 % full
  std::vector<real> surcharge;         // duration, first time, two further columns
  std::vector<double> cum_volume_error, cum_volume_flow;
  std::vector<std::string> structure_names;  // 32 characters, one per structure

  // Sizes every table for the counts and max_records, values unset, orders 1..n.
  void allocate();
  void reset() { *this = Results1d{}; }

  // Extremes by number (1-based).
  real& v_min(std::int32_t c) { return channel_column(0, c); }
  real& v_max(std::int32_t c) { return channel_column(1, c); }
  real& q_min(std::int32_t c) { return channel_column(2, c); }
  real& q_max(std::int32_t c) { return channel_column(3, c); }
  real& iq_min(std::int32_t c) { return channel_column(4, c); }
  real& iq_max(std::int32_t c) { return channel_column(5, c); }
  real& v_max_time(std::int32_t c) { return channel_time_column(1, c); }
  real& q_max_time(std::int32_t c) { return channel_time_column(3, c); }
  real& h_min(std::int32_t n) { return node_column(0, n); }
  real& h_max(std::int32_t n) { return node_column(1, n); }
  real& h_max_time(std::int32_t n) { return node_extreme_times[column_at(1, n, n_nodes)]; }
  real v_min(std::int32_t c) const { return channel_extremes[column_at(0, c, n_channels)]; }
  real v_max(std::int32_t c) const { return channel_extremes[column_at(1, c, n_channels)]; }
  real q_min(std::int32_t c) const { return channel_extremes[column_at(2, c, n_channels)]; }
  real q_max(std::int32_t c) const { return channel_extremes[column_at(3, c, n_channels)]; }
  real iq_min(std::int32_t c) const { return channel_extremes[column_at(4, c, n_channels)]; }
  real iq_max(std::int32_t c) const { return channel_extremes[column_at(5, c, n_channels)]; }
  real v_max_time(std::int32_t c) const { return channel_extreme_times[column_at(1, c, n_channels)]; }
  real q_max_time(std::int32_t c) const { return channel_extreme_times[column_at(3, c, n_channels)]; }
  real h_min(std::int32_t n) const { return node_extremes[column_at(0, n, n_nodes)]; }
  real h_max(std::int32_t n) const { return node_extremes[column_at(1, n, n_nodes)]; }
  real h_max_time(std::int32_t n) const { return node_extreme_times[column_at(1, n, n_nodes)]; }

 private:
  static std::size_t column_at(int column, std::int32_t item, std::int32_t items) {
    return static_cast<std::size_t>(column) * static_cast<std::size_t>(items) + core::index0(item);
  }
  real& channel_column(int k, std::int32_t c) { return channel_extremes[column_at(k, c, n_channels)]; }
  real& channel_time_column(int k, std::int32_t c) { return channel_extreme_times[column_at(k, c, n_channels)]; }
  real& node_column(int k, std::int32_t n) { return node_extremes[column_at(k, n, n_nodes)]; }
};
Results1d& results_1d();

// Value of item j (1-based) in record i (1-based) of a series with `items` values per record.
inline real series_value(const std::vector<real>& series, std::int32_t items, std::int32_t i, std::int32_t j) {
  return series[core::index0(i) * static_cast<std::size_t>(items) + core::index0(j)];
}
// The two regime characters of item j in record i.
inline std::string_view series_pair(const std::string& series, std::int32_t items, std::int32_t i, std::int32_t j) {
  const std::size_t at = 2 * (core::index0(i) * static_cast<std::size_t>(items) + core::index0(j));
  return std::string_view(series).substr(at, 2);
}

// The names of the 1D output files.
struct OutputFileNames {
  std::string prefix_1d;        // folder and simulation name, no extension
  std::string control_file_1d;  // the 1D control file as it was given
  std::string jof_name = "No .jof file written.";
  std::string csv_name;         // the CSV file being written, afterwards the last one written
  std::string simulation_name;  // the main control file's name without folder and extension
  std::string ts_output_folder;  // the folder of the time-series outputs
  void reset() { *this = OutputFileNames{}; }
};
OutputFileNames& output_file_names();

}  // namespace kivran::network_reader
