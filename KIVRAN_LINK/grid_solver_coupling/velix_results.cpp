/*
 * Turns the solver's raw results into plot tables, map fields and messages. Series arrive as one
 * row of row_length values per object or line cell, and each function writes whole columns of the
 * table. The plot copy fills the time column and the objects' columns, so the line and wind
 * functions, which replace some of these, belong after it. Grids are flat with the first index
 * fastest and 1-based cell numbers. Where an exchange entry is null, the buffers keep the values
 * they were given beforehand.
 */
#include "grid_solver_coupling/velix_results.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "core/fill_changed.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

namespace {

// The water level points (10, 15) as well as the gauge, structure, depth and RL levels.
bool level_point(int type) {
  return type == 10 || type == 11 || type == 12 || type == 13 || type == 15 || type == 16 || type == 18;
}

// The value a level point reports from the library's level v over bed z. A dry cell's level
// is its elevation, not the film the library keeps below the wet/dry depth.
real level_point_value(int type, real v, real z, const PoCopySettings& s) {
  // The depth must exceed the wet/dry depth, not just reach it. With bed 10, level 10.001 and a
  // limit of 0.002 the point is dry and, outside null mode 1, type 10 reports 10.
  if (s.wet_dry_depth < v - z) return type == 16 ? v - z : v;
  // Null mode 1 comes first and covers depth points too; the type rules below apply only without
  // it.
  if (s.null_mode == 1) return s.null_value;
  if (type == 16) return 0;
  if (type == 12 || type == 13) return s.null_value;
  return z;
}

}  // namespace

int po_times_until(double t_h, double start_h, double interval_s) {
  if (interval_s <= 0.0 || t_h < start_h - 1.0e-9) return 0;
  // Counts the output at the start as well: 900 s after the start with a 300 s interval gives 3 +
  // 1 = 4. The small addition keeps a time that rounding left just short of an output from losing
  // it.
  return static_cast<int>(std::floor((t_h - start_h) * 3600.0 / interval_s + 1.0e-6)) + 1;
}

void velix_copy_plot_output(std::span<const double> library, const PoCopySettings& s,
                            std::span<const commands::PoEntry> objects, const std::function<real(int, int)>& bed,
                            time_step::PoValueTable& table) {
  const int npo = std::min(static_cast<int>(objects.size()), table.npo);
  // Held to what the library row and the table can both take, so neither is overrun when the run
  // has more output times.
  const int n = std::min({s.n_times, s.row_length, table.nslots});
  if (n <= 0) return;
  // Column 0 is the time in hours: start 1 h, interval 600 s and k = 4 give 1 + 3 * 600 / 3600 =
  // 1.5.
  for (int k = 1; k <= n; ++k)
    table.at(k, 0) = static_cast<real>(s.start_h + (k - 1) * s.interval_s / 3600.0);
  for (int p = 1; p <= npo; ++p) {
    const commands::PoEntry& e = core::at1(objects, p);
    const std::size_t row = core::index0(p) * static_cast<std::size_t>(s.row_length);
    // Rows lie in ascending order, so once one does not fit no later one can, and their columns
    // stay as they were.
    if (row + static_cast<std::size_t>(n) > library.size()) break;
    // A depth point's series is the library's depth already, the other level points' levels.
    const bool level = level_point(e.type) && e.type != 16;
    for (int k = 1; k <= n; ++k) {
      const real v = static_cast<real>(library[row + core::index0(k)]);
      // The bed is asked for by object and output time, so it may change during the run. A depth
      // point gets bed 0, which makes its value the depth in the wet test.
      table.at(k, p) = level_point(e.type) ? level_point_value(e.type, v, level ? bed(p, k) : real(0), s) : v;
    }
    time_step::set_series_extremes(table, p, n);
  }
}

// Reduces each line to one value per output time: the mean over its wet cells of level, or of
// depth for type 16. Rows here are 0-based while k is 1-based.
void velix_line_levels(std::span<const double> library, const PoCopySettings& s,
                       std::span<const commands::PoEntry> objects, std::span<const PoLineRows> rows,
                       time_step::PoValueTable& table) {
  const int npo = std::min({static_cast<int>(objects.size()), static_cast<int>(rows.size()), table.npo});
  const int n = std::min({s.n_times, s.row_length, table.nslots});
  const std::size_t length = static_cast<std::size_t>(std::max(s.row_length, 0));
  const auto value = [&](int row, int k) {
    const std::size_t at = static_cast<std::size_t>(row) * length + core::index0(k);
    return at < library.size() ? static_cast<real>(library[at]) : real(0);
  };
  for (int p = 1; p <= npo; ++p) {
    const PoLineRows& cells = core::at1(rows, p);
    // A line without cells keeps whatever its column already holds.
    if (cells.empty()) continue;
    const bool depth_line = core::at1(objects, p).type == 16;
    for (int k = 1; k <= n; ++k) {
      int wet = 0;
      double level_sum = 0.0, depth_sum = 0.0;
      real lowest_wet = real(99999), lowest_all = real(99999);
      for (const auto& [level_row, depth_row] : cells) {
        // The bed is recovered as level less depth, so it follows the bed at that output time.
        const real h = value(level_row, k), d = value(depth_row, k), z = h - d;
        lowest_all = std::min(lowest_all, z);
        // The lowest bed above takes in dry cells, the sums below do not. Written as a negation,
        // the test also drops a depth that is not a number.
        if (!(d > s.wet_dry_depth)) continue;
        ++wet;
        level_sum += h;
        depth_sum += d;
        lowest_wet = std::min(lowest_wet, z);
      }
      // This zero is what a depth line reports when none of its cells is wet.
      real v = 0;
      // Divides by the wet cells only: levels 5.0 and 5.4 beside a dry third cell give 5.2. The
      // mean level is kept from falling below the lowest wet bed.
      if (wet > 0)
        v = depth_line ? std::max(static_cast<real>(depth_sum / wet), real(0))
                       : std::max(static_cast<real>(level_sum / wet), lowest_wet);
      else if (!depth_line)
        v = s.null_mode == 1 ? s.null_value : lowest_all;
      table.at(k, p) = v;
    }
    time_step::set_series_extremes(table, p, n);
  }
}

// Adds up each line's face series with a factor per face, which carries the sign: flows 2 and 3
// with factors 1 and -1 give -1. A row beyond the library's data adds nothing.
void velix_line_flows(std::span<const double> library, const PoCopySettings& s, std::span<const commands::PoEntry> objects,
                      std::span<const std::vector<std::pair<int, real>>> rows, time_step::PoValueTable& table) {
  const int npo = std::min({static_cast<int>(objects.size()), static_cast<int>(rows.size()), table.npo});
  const int n = std::min({s.n_times, s.row_length, table.nslots});
  const std::size_t length = static_cast<std::size_t>(std::max(s.row_length, 0));
  for (int p = 1; p <= npo; ++p) {
    const std::vector<std::pair<int, real>>& faces = core::at1(rows, p);
    if (faces.empty()) continue;
    for (int k = 1; k <= n; ++k) {
      double q = 0.0;
      for (const auto& [row, factor] : faces) {
        const std::size_t at = static_cast<std::size_t>(row) * length + core::index0(k);
        if (at < library.size()) q += static_cast<double>(factor) * library[at];
      }
      table.at(k, p) = static_cast<real>(q);
    }
    time_step::set_series_extremes(table, p, n);
  }
}

// Needs no library buffer: the wind is evaluated at each output time from the same formula as the
// table's time column, so values and times line up.
void velix_wind_series(const PoCopySettings& s, std::span<const commands::PoEntry> objects, const WindAtCell& wind_at,
                       time_step::PoValueTable& table) {
  const int npo = std::min(static_cast<int>(objects.size()), table.npo);
  const int n = std::min(s.n_times, table.nslots);
  for (int p = 1; p <= npo; ++p) {
    const commands::PoEntry& e = core::at1(objects, p);
    if (e.type < 40 || e.type > 42 || e.i1 < 1 || e.j1 < 1) continue;
    // A line's cells each overwrite the value: its last cell's stands.
    const int i = e.i2 > 0 ? e.i2 : e.i1, j = e.j2 > 0 ? e.j2 : e.j1;
    for (int k = 1; k <= n; ++k) {
      const double t = s.start_h + static_cast<double>(k - 1) * s.interval_s / 3600.0;
      const gridded_inputs::WindAtTime w = wind_at(i, j, t);
      // Type 40 takes the speed, 41 the x component and 42 the y component.
      table.at(k, p) = static_cast<real>(e.type == 40 ? w.speed : e.type == 41 ? w.x : w.y);
    }
    time_step::set_series_extremes(table, p, n);
  }
}

std::int64_t velix_receive_nan_counts(const NanCountGrid& g) {
  const std::size_t cells = static_cast<std::size_t>(std::max(g.ni, 0)) * static_cast<std::size_t>(std::max(g.nj, 0));
  const auto text = [](std::int64_t v) { return std::to_string(v); };
  both("", false);
  // Four bytes per count make cells * 4 / 1000 Kb, hence the division by 250: a million cells show
  // as 4000 Kb.
  both("Allocating " + text(static_cast<std::int64_t>(cells / 250)) +
       "Kb memory for temporary VELIX array containing any NaN locations...", false);
  std::vector<int> counts;
  try {
    // Zeroed, so that without a library entry the report comes out with a total of 0.
    counts.assign(std::max<std::size_t>(cells, 1), 0);
  } catch (const std::bad_alloc&) {
    core::post_message(1, "ERROR 2146 - Could not allocate temporary memory (RAM) for VELIX array containing any NaN "
                          "locations.");
    gis::gisExits();
  }
  if (solver_exchange().get_nan_count != nullptr) solver_exchange().get_nan_count(counts.data());
  std::int64_t total = 0;
  // Column by column of the library's grid: the first index runs fastest.
  for (int j = std::max(g.j1, 1); j <= std::min(g.j2, g.nj); ++j)
    for (int i = std::max(g.i1, 1); i <= std::min(g.i2, g.ni); ++i) {
      // The buffer spans the whole ni by nj grid, but only the window's cells are reported and
      // added to the total.
      const int n = counts[core::index0(i) + core::index0(j) * static_cast<std::size_t>(g.ni)];
      if (n <= 0) continue;
      // Without a naming function the cell appears by its indices, such as 3,7.
      const std::string cell = g.cell_text ? g.cell_text(i, j) : text(i) + "," + text(j);
      core::post_message(0, "WARNING 2550 - " + text(n) + " instability timestep corrections recorded at cell " +
                                 std::string(core::trim(cell)) + ".",
                         {}, {}, g.centre_x ? g.centre_x(i, j) : core::kNoLocation,
                         g.centre_y ? g.centre_y(i, j) : core::kNoLocation);
      total += n;
    }
  both("", false);
  both("Total number of High Control Numbers or NaNs (instabilities) causing a timestep correction was " + text(total) +
       ".", false);
  if (total > 0) both("To see locations search for WARNING 2550 in .klf file or view _messages layer.", false);
  return total;
}

// The library writes straight into the caller's arrays, so both must already be as large as it
// expects.
void velix_receive_maxima(std::span<real> level, std::span<real> time) {
  both("", false);
  both("Receiving Maximum Water Levels and Times of Peak Levels from VELIX Solver...", false);
  if (solver_exchange().get_maximums != nullptr) solver_exchange().get_maximums(level.data(), time.data());
  // Converted in place from seconds: 7200 becomes 2 h.
  for (real& t : time) t = static_cast<real>(static_cast<double>(t) / 3600.0);
  both("Finished.", false);
}

// Fetches one tracked maximum at a time into shared buffers and passes it to store, whose spans
// are therefore valid only during that call. Scalars are asked for by their position in codes,
// starting at 1; the code itself goes only to store.
void velix_receive_tracked_maxima(std::span<const int> codes, int n_vectors, std::size_t cells,
                                  const std::function<void(int, int, std::span<const real>, std::span<const real>)>& store,
                                  std::span<real> u, std::span<real> v, bool times_in_hours,
                                  std::span<real> vector_time) {
  const std::size_t n = std::max<std::size_t>(cells, 1);
  std::vector<real> value(n), time(n);
  auto hours = [&] {
    if (times_in_hours)
      for (real& t : time) t = static_cast<real>(static_cast<double>(t) / 3600.0);
  };
  if (!codes.empty()) {
    both("", false);
    both("Receiving tracked scalar maximums...", false);
    for (std::size_t k = 0; k < codes.size(); ++k) {
      int index = static_cast<int>(k) + 1;
      // Cleared each time, so a cell that the library leaves out does not show the previous
      // scalar's maximum.
      std::fill(value.begin(), value.end(), real(0));
      std::fill(time.begin(), time.end(), real(0));
      if (solver_exchange().get_scalar_maximum != nullptr)
        solver_exchange().get_scalar_maximum(&index, value.data(), time.data());
      hours();
      // The spans are cut to the real cell count, which hides the padding element of an empty
      // grid.
      if (store) store(index, codes[k], std::span<const real>(value.data(), cells), std::span<const real>(time.data(), cells));
    }
  }
  if (n_vectors > 0) {
    both("", false);
    both("Receiving tracked vector maximums...", false);
    for (int index = 1; index <= n_vectors; ++index) {
      // Both component arrays must cover the grid, or no vector is pulled at all.
      if (u.size() < cells || v.size() < cells || solver_exchange().get_vector_maximum == nullptr) break;
      int i = index;
      std::fill(time.begin(), time.end(), real(0));
      // Each pull writes the same u and v, so after the loop they hold the last vector's maxima,
      // and vector_time its times.
      solver_exchange().get_vector_maximum(&i, u.data(), v.data(), time.data());
      hours();
      if (vector_time.size() >= cells) std::copy(time.begin(), time.begin() + static_cast<std::ptrdiff_t>(cells), vector_time.begin());
    }
  }
}

void velix_receive_time_cutoffs(int n, std::size_t cells,
                                const std::function<void(int, std::span<const real>, std::span<const real>)>& store) {
  if (n <= 0) return;
  both("", false);
  both("Receiving Time Output Cutoff Times and Durations from VELIX Solver...", false);
  std::vector<real> first(std::max<std::size_t>(cells, 1)), duration(std::max<std::size_t>(cells, 1));
  for (int k = 1; k <= n; ++k) {
    // The library fills the cells it holds; the rest (the ring beyond the grid's edge) never
    // reached the cut-off, as its own unset times read.
    std::fill(first.begin(), first.end(), real(-1.0e37));
    std::fill(duration.begin(), duration.end(), real(0));
    // A copy, because the library takes an address and must not reach the loop counter.
    int index = k;
    if (solver_exchange().get_hazard_exceedance != nullptr)
      solver_exchange().get_hazard_exceedance(&index, first.data(), duration.data());
    // The unset mark is divided as well and ends near -2.8e33, so a reader of the first times has
    // to test for a large negative value, not for -1.0e37.
    for (auto* v : {&first, &duration})
      for (real& t : *v) t = static_cast<real>(static_cast<double>(t) / 3600.0);
    if (store) store(k, std::span<const real>(first.data(), cells), std::span<const real>(duration.data(), cells));
  }
  both("Finished.", false);
}

// Builds the wet flags first, then the corner fields, then the cell fields. The corners skip cells
// by their flag and the levels choose by it, so the flags have to be complete before either.
void velix_maximum_fields(const MaximaGrid& g, std::span<const real> zc, std::span<const real> h_max,
                          std::span<const real> u_max, std::span<const real> v_max, const MaximumFields& f) {
  const std::size_t n = static_cast<std::size_t>(std::max(g.ni, 0)) * static_cast<std::size_t>(std::max(g.nj, 0));
  for (const std::size_t size : {f.wet_ever.size(), f.level.size(), f.cell_speed.size(), f.cell_direction.size(),
                                 f.corner_speed.size(), f.corner_direction.size()})
    if (size < n) detail::should_not_be_here("[velix_maximum_fields]");
  const auto at = [&](int i, int j) {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(g.ni);
  };
  const auto get = [](std::span<const real> a, std::size_t k) { return k < a.size() ? a[k] : real(0); };
  const int i1 = std::max(g.i1, 1), i2 = std::min(g.i2, g.ni), j1 = std::max(g.j1, 1), j2 = std::min(g.j2, g.nj);
  const auto inside = [&](std::size_t k) {
    // Gets the 1-based cell back from the flat index: with ni = 10, k = 12 is i = 3, j = 2.
    const int i = static_cast<int>(k % static_cast<std::size_t>(g.ni)) + 1, j = static_cast<int>(k / static_cast<std::size_t>(g.ni)) + 1;
    return i >= i1 && i <= i2 && j >= j1 && j <= j2;
  };
  // The fields start cleared; a value already as wanted is not written again, so that the
  // pages of the cells the water never reached stay unbacked in a store of fresh zeros.
  for (std::size_t k = 0; k < n; ++k) {
    // A maximum that was never set is a huge negative number, so any level above -1.0e36 means
    // that the cell was wet at some time.
    const logical4 wet = inside(k) && get(h_max, k) > real(-1.0e36) ? kTrue4 : kFalse4;
    if (f.wet_ever[k] != wet) f.wet_ever[k] = wet;
  }
  core::fill_changed(f.corner_speed.first(n), real(0));
  core::fill_changed(f.corner_direction.first(n), real(0));
  const auto polar = [](real u, real v, real& speed, real& direction) {
    // Components (3, 4) give speed 5 and a direction of about 0.927 radians. When both are tiny
    // the direction is set to 0, as its angle would be noise.
    if (std::fabs(u) >= real(1.0e-6) || std::fabs(v) >= real(1.0e-6)) {
      speed = std::sqrt(u * u + v * v);
      direction = std::atan2(v, u);
    } else {
      speed = direction = real(0);
    }
  };
  // Corners of the window: one more row and column than its cells. They read the cells'
  // components, so they go before the cells' own speeds and directions.
  for (int j = std::max(j1 - 1, 1); j <= j2; ++j)
    for (int i = std::max(i1 - 1, 1); i <= i2; ++i) {
      real su = 0, sv = 0;
      int count = 0;
      for (const auto& [ci, cj] : {std::pair{i, j}, std::pair{i + 1, j}, std::pair{i, j + 1}, std::pair{i + 1, j + 1}}) {
        // The range tests come before the flag is read, since a neighbour may lie off the grid.
        // Dry cells are left out of the mean: two wet cells with u of 1 and 2 give 1.5, not 0.75.
        if (ci < i1 || ci > i2 || cj < j1 || cj > j2 || f.wet_ever[at(ci, cj)] == kFalse4) continue;
        su += get(u_max, at(ci, cj));
        sv += get(v_max, at(ci, cj));
        ++count;
      }
      if (count == 0) continue;
      const std::size_t k = at(i, j);
      const real cu = su / static_cast<real>(count), cv = sv / static_cast<real>(count);
      polar(cu, cv, f.corner_speed[k], f.corner_direction[k]);
      // A corner with zero components is not written, so its stored values are left as the caller
      // set them.
      if (cu == real(0) && cv == real(0)) continue;
      if (k < f.corner_u.size()) f.corner_u[k] = cu;
      if (k < f.corner_v.size()) f.corner_v[k] = cv;
    }
  // The cells: the maximum level where it was ever set, the ground elsewhere.
  for (std::size_t k = 0; k < n; ++k) {
    // The bed is positive down, so its negative is the ground elevation: -10 becomes 10.
    const real level = f.wet_ever[k] == kTrue4 ? get(h_max, k) : -get(zc, k);
    f.level[k] = level;
    if (!inside(k)) {
      f.cell_speed[k] = f.cell_direction[k] = real(0);
      continue;
    }
    // Both components are read before polar writes its results, which matters if the output fields
    // share storage with them.
    const real u = get(u_max, k), v = get(v_max, k);
    polar(u, v, f.cell_speed[k], f.cell_direction[k]);
  }
}

// Suggests a share for each device as its weight times mean load over own load, so a busier device
// is given less. Loads 2 and 6 with weights of 1 have mean 4 and give 2 and about 0.67.
std::string velix_workload_balance_line(std::span<const double> loads, std::span<const double> weights) {
  double total = 0;
  for (double l : loads) total += l;
  const double mean = loads.empty() ? 0.0 : total / static_cast<double>(loads.size());
  std::string line = "VELIX Suggested workload balance VELIX Device Split == ";
  bool first = true;
  for (std::size_t k = 0; k < loads.size(); ++k) {
    // Left out because the division would fail; it still counts towards the mean, and the later
    // shares move up one place in the line.
    if (loads[k] == 0.0) continue;
    const double w = k < weights.size() ? weights[k] : 1.0;
    if (!first) line += ", ";
    line += std::string(core::trim(core::real_to_text(static_cast<real>(w * mean / loads[k]))));
    first = false;
  }
  return line;
}

void velix_pull_auto_terminate_maxima(int h_index, int z0_index, std::span<real> level, std::span<double> max_dv) {
  SolverExchange& x = solver_exchange();
  const std::size_t n = std::max(level.size(), max_dv.size());
  // One buffer serves both pulls and is sized for the larger output. The times are only a place
  // for the library to write and are not used.
  std::vector<real> value(std::max<std::size_t>(n, 1), real(0)), time(value.size(), real(0));
  both("Pulling maximum H from VELIX", false);
  if (x.get_scalar_maximum != nullptr && h_index >= 1) x.get_scalar_maximum(&h_index, value.data(), time.data());
  std::copy_n(value.begin(), level.size(), level.begin());
  both("Pulling maximum Z0 from VELIX", false);
  // Cleared, so that a missing second maximum reads as 0 and not as the level pulled before.
  std::fill(value.begin(), value.end(), real(0));
  if (x.get_scalar_maximum != nullptr && z0_index >= 1) x.get_scalar_maximum(&z0_index, value.data(), time.data());
  for (std::size_t k = 0; k < max_dv.size(); ++k) max_dv[k] = static_cast<double>(value[k]);
}

// Sums concentration times water volume over the wet cells. With the bed positive down the depth
// is h + zc: concentration 2 in a 10 by 10 cell with h = 11.5 and zc = -10 gives 2 * 100 * 1.5 =
// 300 before the area factor and the divisor.
double velix_tracer_mass(const TracerMassGrid& g, std::span<real> per_cell) {
  std::fill(per_cell.begin(), per_cell.end(), real(0));
  const std::size_t n = std::min({g.concentration.size(), g.h.size(), g.zc.size(), g.wet.size()});
  // A divisor of 0 is taken as 1, so leaving it unset means no scaling.
  const double area = g.dx * g.dy, divisor = g.divisor != 0.0 ? g.divisor : 1.0;
  double mass = 0.0;
  for (std::size_t k = 0; k < n; ++k) {
    // Only the lowest bit of the flag counts, so any odd value means wet.
    if ((g.wet[k] & 1) == 0) continue;
    const double factor = k < g.area_factor.size() ? static_cast<double>(g.area_factor[k]) : 1.0;
    const double m = static_cast<double>(g.concentration[k]) * area *
                     (static_cast<double>(g.h[k]) + static_cast<double>(g.zc[k])) * factor / divisor;
    mass += m;
    // A shorter or empty per_cell limits only what is stored; the total still takes in the cell.
    if (k < per_cell.size()) per_cell[k] = static_cast<real>(m);
  }
  return mass;
}

void velix_report_tracer_mass(double t_h, double mass, const std::string& unit_word, int unit) {
  both("AD mass:  " + core::trimmed(core::real_to_text_decimals_2(mass, 2)) + " " + core::trimmed(unit_word), false);
  // The file line holds time and mass without the unit word, and is written only for a positive
  // unit.
  if (unit > 0) core::write_unit_line(unit, core::edit_f(t_h, 15, 6) + "," + core::edit_f(mass, 15, 4));
}

}  // namespace kivran::grid_solver_coupling
