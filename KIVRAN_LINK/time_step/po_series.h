#pragma once
// What plot output keeps for the whole run: per 2D domain the samples of every plot-output
// location and of every long-profile line (each column's output rows, one scratch row for
// the tracking samplers, then the minimum, the maximum and their times), the run's sample
// count and timing, the plot-output GIS layer and the plot-control file still to be
// completed by the first write.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::time_step {

using kivran::real;

inline constexpr double kPoStartMinimum = 9.0e29;

// Values of one domain's plot-output locations: column 0 holds times, column p location p;
// slots 1 to nslots are output times, then the tracking value, the minimum, the maximum and
// their times.
struct PoValueTable {
  int nslots = 0, npo = 0;
  std::vector<real> values;
  std::vector<char> merged;  // per location: its series is summed into an earlier one
  // The location each same-named flow line is merged into (0: none), found once: names and
  // types do not change during the run.
  std::vector<int> merge_into;

  void resize(int n_slots, int n_objects);
  int slots() const { return nslots + 5; }
  real& at(int slot, int column) {
    return values[static_cast<std::size_t>(column) * static_cast<std::size_t>(slots()) + core::index0(slot)];
  }
  real at(int slot, int column) const {
    return values[static_cast<std::size_t>(column) * static_cast<std::size_t>(slots()) + core::index0(slot)];
  }
  int tracking_slot() const { return nslots + 1; }
  int minimum_slot() const { return nslots + 2; }
  int maximum_slot() const { return nslots + 3; }
  int minimum_time_slot() const { return nslots + 4; }
  int maximum_time_slot() const { return nslots + 5; }
  bool is_merged(int p) const { return static_cast<std::size_t>(p) < merged.size() && merged[p] != 0; }
  // Every column's slots and scratch to 0, the extremes to +-9e29 and their times to
  // `start_time` (the times of column 0 are left alone).
  void start(double start_time);
};

// Location p's minimum, maximum and the times of their first occurrence over its first n
// slots (column 0 holds the times): the slots past them hold nothing yet.
void set_series_extremes(PoValueTable& table, int p, int n);

// Values of one domain's long-profile lines: per line one column per position along it.
struct LpValueTable {
  int nslots = 0, nlines = 0, positions = 0;
  std::vector<real> values;

  void resize(int n_slots, int n_lines, int n_positions);
  int slots() const { return nslots + 5; }
  real& at(int slot, int line, int position) { return values[index(slot, line, position)]; }
  real at(int slot, int line, int position) const { return values[index(slot, line, position)]; }
  std::size_t index(int slot, int line, int position) const {
    const std::size_t column =
        core::index0(line) * static_cast<std::size_t>(positions) + core::index0(position);
    return column * static_cast<std::size_t>(slots()) + core::index0(slot);
  }
  int tracking_slot() const { return nslots + 1; }
  int minimum_slot() const { return nslots + 2; }
  int maximum_slot() const { return nslots + 3; }
  void start(double start_time);
};

// The plot-control file (.kpc) that set-up opens; the first plot-output write appends its
// lines while it is pending, and the caller closes it after that write.
struct PlotControlFile {
  int unit = 0;
  bool pending = false;
};

struct PoRunState {
  int count = 0;      // samples stored so far, the same for every domain
  int first_new = 1;  // the first sample row the writer has not seen
  int capacity = 0;   // samples each series holds
  double start_hours = 0.0;
  double interval_s = 0.0;
  std::vector<std::int32_t> type_list;  // the types in use, domain after domain (repeats kept)
  std::vector<PoValueTable> po;         // [domain - 1]
  std::vector<LpValueTable> lp;
  std::vector<char> po_first_call, lp_first_call;
  int layer = -1;               // the plot-output GIS layer; above 0 while open
  bool objects_wanted = true;   // the time-series GIS output switch
  bool one_d_part = false;      // the 1D output opens the layer and the 2D objects join it
  PlotControlFile kpc;
  void reset() { *this = PoRunState{}; }
};
PoRunState& po_run();

// Samples each series holds: the whole part of (end - start) / interval, plus 2.
int po_capacity(double end_hours, double start_hours, double interval_s);

// Sizes the run's tables from the plot-output locations and long-profile lines that the
// control-file readings left for every domain, with `capacity` samples each; the type list
// is gathered from the same readings. The first calls of the samplers initialise them.
void setup_po_run(int capacity, double start_hours, double interval_s);

// Closes the plot-control file once the first write has added its lines (or when the run
// ends before any write).
void close_plot_control_file();

}  // namespace kivran::time_step
