#pragma once
// What the grid solver library returns, turned into the engine's own results: its
// plot-output series into the run's plot-output table (levels of dry points by the null
// value rule, depths from levels, the extremes of each series over the times it holds).

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "commands/pass2_records.h"
#include "gridded_inputs/stress_input.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "time_step/po_series.h"

namespace kivran::grid_solver_coupling {

struct PoCopySettings {
  int row_length = 0;  // values the library keeps per location
  int n_times = 0;     // plot-output times the library has filled
  double start_h = 0, interval_s = 0;
  real wet_dry_depth = real(0.002);
  real null_value = real(-99999);
  int null_mode = 0;  // 0: dry cells report their elevation, 1: the null value
};

// Plot-output times (start + k * interval, k from 0) passed by time t (hours).
int po_times_until(double t_h, double start_h, double interval_s);

// Copies the library's series (location after location, `row_length` values each) into
// column p of `table` for location p, with column 0 the times, and sets each column's
// minimum, maximum and their first times over the stored times only. `bed` gives the bed
// elevation of entry p's cell at stored time k (both from 1), over which a level point's
// level is wet or dry (a depth point's series holds its depths).
void velix_copy_plot_output(std::span<const double> library, const PoCopySettings& s,
                            std::span<const commands::PoEntry> objects, const std::function<real(int, int)>& bed,
                            time_step::PoValueTable& table);

// The library's rows (level, depth; 0-based) of each cell of a level or depth line of cells.
using PoLineRows = std::vector<std::pair<int, int>>;

// Column p of `table` for each line of cells (`rows[p - 1]` not empty), as the classic scheme
// samples one: the mean level (or depth, type 16) of its wet cells, not below the lowest of
// their beds; with none wet, a depth line reports 0, a level line the null value when the
// control file gives one, else its lowest bed.
void velix_line_levels(std::span<const double> library, const PoCopySettings& s,
                       std::span<const commands::PoEntry> objects, std::span<const PoLineRows> rows,
                       time_step::PoValueTable& table);

// Column p of `table` for each line of faces (`rows[p - 1]` not empty): the sum of each
// face's flux row times its factor.
void velix_line_flows(std::span<const double> library, const PoCopySettings& s, std::span<const commands::PoEntry> objects,
                      std::span<const std::vector<std::pair<int, real>>> rows, time_step::PoValueTable& table);

// Column p of `table` for each wind entry (types 40 to 42) at each stored time: the speed,
// or its x or y component, of `wind_at`(i, j, t) at the entry's last cell (i, j) and the
// stored time t in hours.
using WindAtCell = std::function<gridded_inputs::WindAtTime(int i, int j, double t)>;
void velix_wind_series(const PoCopySettings& s, std::span<const commands::PoEntry> objects, const WindAtCell& wind_at,
                       time_step::PoValueTable& table);

// The domain's grid as the library holds it (the first index fastest, `ni` by `nj`), its
// active window, and how a cell is named and placed in messages.
struct NanCountGrid {
  int ni = 0, nj = 0, i1 = 1, i2 = 0, j1 = 1, j2 = 0;
  std::function<std::string(int, int)> cell_text;
  std::function<double(int, int)> centre_x, centre_y;
};

// Receives the library's count of instability corrections at every cell: WARNING 2550 at
// each cell of the active window that had any, then the run's total (also returned).
std::int64_t velix_receive_nan_counts(const NanCountGrid& g);

// The library's maximum water levels into `level` and their times of peak into `time`, in
// hours (the library keeps seconds), with their lines on the screen and in the log.
void velix_receive_maxima(std::span<real> level, std::span<real> time);

// The maxima the library tracked besides the levels, field by field in the order they were
// registered: scalar field i (1-based) of solver code `codes[i - 1]` handed to
// `store(i, code, maximum, time)`, the vector fields into `u` and `v` and their times into
// `vector_time` when it holds the cells (the last registered field standing). Times stay in
// seconds unless `times_in_hours`.
void velix_receive_tracked_maxima(std::span<const int> codes, int n_vectors, std::size_t cells,
                                  const std::function<void(int, int, std::span<const real>, std::span<const real>)>& store,
                                  std::span<real> u, std::span<real> v, bool times_in_hours,
                                  std::span<real> vector_time = {});

// The library's first time and time spent above each time-output cut-off k = 1 .. n, in
// hours, handed to `store(k, first, duration)` (grids of the library's layout).
void velix_receive_time_cutoffs(int n, std::size_t cells,
                                const std::function<void(int, std::span<const real>, std::span<const real>)>& store);

// What the end of the run shows of the maxima (grids of `ni` by `nj`, the first index
// fastest; corner (i, j) is shared by cells (i, j) to (i + 1, j + 1) and kept at cell
// (i, j)'s place), written straight into the caller's grids, each of ni * nj elements:
// no whole-grid copy of its own at the end of a run, the time the run holds the most.
struct MaximumFields {
  std::span<logical4> wet_ever;                  // kTrue4 where the maximum level was ever set
  std::span<real> level;                         // the maximum level there, the bed elsewhere
  std::span<real> cell_speed, cell_direction;    // of the maximum velocity, radians
  std::span<real> corner_speed, corner_direction;
  // The corners' mean components, only where one of them is off zero (the rest keep
  // theirs); spans shorter than the grid take the corners they hold.
  std::span<real> corner_u, corner_v;
};
struct MaximaGrid {
  int ni = 0, nj = 0, i1 = 1, i2 = 0, j1 = 1, j2 = 0;  // the grid and its active window
};
// From the bed (sign reversed, positive down), the maximum levels and the maximum velocity
// components of each cell: corners take the mean of the components of their ever-wet cells.
// The maxima may be given in the grids they turn into (h_max in f.level, u_max in
// f.cell_speed, v_max in f.cell_direction): each is read before it is written over.
void velix_maximum_fields(const MaximaGrid& g, std::span<const real> zc, std::span<const real> h_max,
                          std::span<const real> u_max, std::span<const real> v_max, const MaximumFields& f);

// The device split that would have balanced a multi-device run's loads: each weight scaled
// by the mean load over the device's own (a device without load keeps no suggestion). The
// line has the form of the control file's command, to be copied into the next run.
std::string velix_workload_balance_line(std::span<const double> loads, std::span<const double> weights);

// The library's running maxima of the water level and of Z0 (its tracked scalar maxima
// numbers h_index and z0_index) for the auto-terminate test at an output time: Z0 into
// max_dv, the level into `level`; their times are dropped.
void velix_pull_auto_terminate_maxima(int h_index, int z0_index, std::span<real> level, std::span<double> max_dv);

// The tracer the library carries, as the engine holds it at an output time (grids of one
// layout): its concentration, the water level, the bed (sign reversed, positive down), the
// cells' wet flags and area factors (empty: 1 everywhere).
struct TracerMassGrid {
  std::span<const real> concentration, h, zc, area_factor;
  std::span<const std::int32_t> wet;
  double dx = 0, dy = 0, divisor = 1;
};
// The tracer's mass over the wet cells, concentration times depth times plan area (and the
// cell's area factor), in the divisor's units; each cell's share into `per_cell` when it is
// not empty (0 at the cells left out).
double velix_tracer_mass(const TracerMassGrid& g, std::span<real> per_cell);
// The mass at output time t_h (hours) on the screen and in the log ("AD mass:  ", two
// decimals and the unit word), and as a row of the mass file on `unit` when it is open.
void velix_report_tracer_mass(double t_h, double mass, const std::string& unit_word, int unit);

}  // namespace kivran::grid_solver_coupling
