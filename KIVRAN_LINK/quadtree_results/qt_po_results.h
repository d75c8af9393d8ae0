#pragma once
// The quadtree plot output at the end of a run: the series the solver recorded per mesh
// entry turned into one series per (location, type) column, their extremes, the columns that
// feed the 1D engine's structure-group and reporting-location series, and the files a
// modeller reads: the PO csv file, its maxima and minima companion, one csv file per kind
// with its plot-control line, and the time-series GIS layer.

#include <span>
#include <string>
#include <vector>

namespace kivran::quadtree_results {

struct QtPoEvalSettings {
  double wet_dry_depth = 0.002;
  double null_value = -99999.0;
  bool extremes = false;    // "MAXIMUMS AND MINIMUMS TIME SERIES" on
  double start_hours = 0;   // first plot-output time
  double interval_s = 0;    // plot-output interval
  bool one_d = false;       // the run has a 1D part
};

// The 1D engine's series the RL and structure-flow columns feed: index i (1-based) varies
// fastest, then output k, each with its kind's count as leading dimension.
struct QtPoOneDSeries {
  int rl_points = 0, rl_lines = 0, rl_regions = 0, groups = 0;
  std::span<const int> rl_point_node;  // [i - 1]: the 1D node an RL point stands on, <= 0 none
  std::span<double> rl_point_levels, rl_line_flows, rl_region_volumes, group_flows;
};

// buffer: entry e (1-based) at output k (1-based) at e * time_capacity + (k - 1).
void evaluate_qt_po(std::span<const double> buffer, int n_out, const QtPoEvalSettings& s, QtPoOneDSeries* one_d);

struct QtPoFileSettings {
  std::string run_name, control_file;
  std::string po_base;      // results base path followed by "_PO"
  std::string plot_folder;  // ends with a separator
  int csv_time_unit = 1;    // 0 days, 1 hours, 2 seconds, 3 minutes
  double excel_start_days = 0;
  bool csv_format = true;   // "CSV" among the time-series formats
  bool extremes = false;
  double start_hours = 0, interval_s = 0;
  int n_out = 0;
  int kpc_unit = 0;         // the plot control file; 0 when not open
  bool ts_layer = false;    // the time-series GIS layer is wanted
  std::string gis_base, gis_extension;
  bool shapefile = false;
};

// True when type codes a and b are equal or linked through the kind tables.
bool qt_po_kinds_linked(int a, int b);

// Writes the PO, MM and per-kind files and the time-series layer. po_unit is the PO csv
// unit (closed when open, reopened); ts_layer_id the time-series layer (in/out).
void write_qt_po_files(int& po_unit, int log_unit, bool skip_extremes, const QtPoFileSettings& s, int& ts_layer_id);

}  // namespace kivran::quadtree_results
