#pragma once
// The 1D text result tables written into the 1D results file (.jof) at the end of a run: the
// varying channel geometry, the report tables by time, the extremes of each result and the
// optional numeric dump of the network and its series.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::network_outputs {

// Values of one element kind by output time, the element fastest: value(e, t) is element
// [(t - 1) * n + e - 1].
struct SeriesByTime {
  std::span<const real> values;
  std::int32_t n = 0;
};

// The extremes of one result, by position: k = 1 minimum, 2 maximum at [(k - 1) * leading +
// position - 1] of each array; markers of two characters.
struct ExtremeTable {
  std::span<const real> value;
  std::span<const double> time;
  std::span<const std::string> marker;
  std::int32_t leading = 0;
};

// The report list: elements in report order and the position of each one's extremes.
struct ReportList {
  std::span<const std::int32_t> element, position;
  std::int32_t n = 0;
};

// One report table by time, handed to the report table writer of the results file.
struct ReportTableCall {
  int unit = 0;            // the 1D results file
  std::string_view title;  // 32 characters
  std::string_view label;  // " more   " for channels, blank for nodes
  SeriesByTime series;
  std::span<const double> times;
  std::int32_t n_times = 0;
  ReportList list;
  std::span<const std::string> ids;
  std::span<const std::string> node_ids;              // channels only: the node IDs
  std::span<const std::int32_t> us_node, ds_node;     // and each channel's end nodes
  bool channels = false;
};
using ReportTableWriter = void (*)(const ReportTableCall&);
// The results file's report table by time unless another writer is installed (nullptr: back
// to it); returns the writer replaced.
ReportTableWriter set_report_table_writer(ReportTableWriter writer);

struct VaryingGeometry {
  std::span<const std::uint8_t> flag;    // per channel: its geometry varies
  std::span<const std::int32_t> group;   // per channel
  std::span<const real> base_level, base_width;  // per group and time, the group fastest
  std::int32_t n_varying = 0, n_groups = 0;
};

struct DumpData {
  double output_interval = 0;                 // seconds
  std::int32_t n_stored = 0;                  // stored result times
  std::int32_t max_at_node = 0;               // most channels at one node
  std::span<const std::int32_t> channels_at_node;  // max_at_node per node, 0 for none
  std::span<const double> channel_value;      // one per channel
  std::span<const double> node_series, channel_series;  // per stored time, the element fastest
};

struct Results1d {
  std::int32_t n_channels = 0, n_nodes = 0, n_times = 0;
  std::span<const double> times;  // seconds
  std::span<const std::string> channel_ids, node_ids;
  std::span<const std::int32_t> us_node, ds_node;  // per channel, node numbers
  SeriesByTime velocity, flow, integral, head, mass_error;
  ExtremeTable velocity_x, flow_x, integral_x, head_x;
  ReportList channel_list, node_list;
  VaryingGeometry varying;
  DumpData dump;
  bool us_units = false, integral_on = false, dump_on = false;
  std::string run_title;
  std::int32_t id_width = 12;
  int results_unit = 0, dump_unit = 0;
};

void write_1d_result_tables(const Results1d& r);
void write_varying_geometry_table(const Results1d& r, std::string_view units_label);
void write_extremes_table(const Results1d& r, const ExtremeTable& x, const ReportList& list, std::string_view title24,
                          std::string_view label8, std::span<const std::string> ids, int decimals);

}  // namespace kivran::network_outputs
