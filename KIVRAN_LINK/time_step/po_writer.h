#pragma once
// The plot-output writer: every call rebuilds the run's plot-output files from the stored
// samples (the main time-series file, at the final call the maxima and minima file, the
// per-type files with their plot-control lines under the 2016 output approach) and the
// "<TS>" GIS layer of the locations. Same-named flow lines of one type are written as one
// location carrying their summed flow.

#include <cstdint>
#include <string>

namespace kivran::time_step {

// Column jobs of one domain's locations; each writes its cells (every cell opens with its
// separating comma) onto the current line.
enum PoColumnJob : int {
  kJobHeaderNames = 1,   // line 1 of the two-line header: the type names
  kJobHeaderIds = 2,     // line 2: the IDs
  kJobHeaderSingle = 3,  // the single header line
  kJobTypeHeader = 4,    // per-type header: matching locations, counted
  kJobMaximum = 21,
  kJobMaximumTime = 22,
  kJobMinimum = 23,
  kJobMinimumTime = 24,
  kJobData = 51,         // main data line of a row
  kJobTypeData = 52,     // per-type data line of a row
  kJobGisRecords = 101,  // the attribute records of the GIS layer
  kJobNcCount = 151,     // column count of a type written to netCDF only
};

// What a writer call reads of the run, gathered at its start.
struct PoWriterSettings {
  std::string run;           // run name
  std::string control_file;  // the main control file's path
  std::string main_base;     // output folder, run name and "_PO"
  std::string plot_folder;   // output folder + "plot\"
  bool single_header = false;
  std::int32_t time_unit = 1;  // 0 days, 1 hours, 2 seconds, 3 minutes
  double excel_start = 0.0;
  bool approach_2016 = true;
  bool csv = true, nc = false;
  bool extremes = true;          // maxima and minima time series
  bool stored_times = false;     // adaptive classic steps: each row's own time
  std::int32_t solver_select = 1;
  bool method_b = true;          // plot-output approach
};
PoWriterSettings po_writer_settings_from_run();

// One domain's cells of `job` on the line being written to `unit`: `row` for the data jobs,
// `first` for the first domain of a row (which writes the row's leading cells), `kind` the
// requested type of the per-type and netCDF jobs. Every location not merged and with
// i2 > 0 is written. An unknown job ends the run.
void kdwrpof_gis(int job, int domain, int unit, int row, bool first, std::int32_t kind, int& column_count);

// The writer. `unit` is the main file's unit kept by the caller (reopened here, closed at
// the end); `in_run` is false for the run's final call.
void fplot1(int& unit, int log_unit, bool in_run);
// The same with the settings given.
void fplot1(int& unit, int log_unit, bool in_run, const PoWriterSettings& settings);

}  // namespace kivran::time_step
