#include "grid_solver_coupling/velix_results.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#include "core/messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_handover.h"

namespace kivran::grid_solver_coupling {

namespace {

bool level_point(int type) { return type == 11 || type == 12 || type == 13 || type == 16 || type == 18; }

// The value a level point reports from the library's level v over bed z.
real level_point_value(int type, real v, real z, const PoCopySettings& s) {
  if (s.wet_dry_depth < v - z) return type == 16 ? v - z : v;
  if (s.null_mode == 1) return s.null_value;
  if (type == 16) return 0;
  if (type == 12 || type == 13) return s.null_value;
  return v;
}

}  // namespace

int po_times_until(double t_h, double start_h, double interval_s) {
  if (interval_s <= 0.0 || t_h < start_h - 1.0e-9) return 0;
  return static_cast<int>(std::floor((t_h - start_h) * 3600.0 / interval_s + 1.0e-6)) + 1;
}

void velix_copy_plot_output(std::span<const double> library, const PoCopySettings& s,
                            std::span<const commands::PoEntry> objects, const std::function<real(int, int)>& bed,
                            time_step::PoValueTable& table) {
  const int npo = std::min(static_cast<int>(objects.size()), table.npo);
  const int n = std::min({s.n_times, s.row_length, table.nslots});
  if (n <= 0) return;
  for (int k = 1; k <= n; ++k)
    table.at(k, 0) = static_cast<real>(s.start_h + (k - 1) * s.interval_s / 3600.0);
  for (int p = 1; p <= npo; ++p) {
    const commands::PoEntry& e = objects[static_cast<std::size_t>(p - 1)];
    const std::size_t row = static_cast<std::size_t>(p - 1) * static_cast<std::size_t>(s.row_length);
    if (row + static_cast<std::size_t>(n) > library.size()) break;
    const real z = level_point(e.type) ? bed(e.i1, e.j1) : real(0);
    for (int k = 1; k <= n; ++k) {
      const real v = static_cast<real>(library[row + static_cast<std::size_t>(k - 1)]);
      table.at(k, p) = level_point(e.type) ? level_point_value(e.type, v, z, s) : v;
    }
    // The extremes of the times stored so far: the slots past them hold nothing yet.
    int k_min = 1, k_max = 1;
    for (int k = 2; k <= n; ++k) {
      if (table.at(k, p) < table.at(k_min, p)) k_min = k;
      if (table.at(k, p) > table.at(k_max, p)) k_max = k;
    }
    table.at(table.minimum_slot(), p) = table.at(k_min, p);
    table.at(table.maximum_slot(), p) = table.at(k_max, p);
    table.at(table.minimum_time_slot(), p) = table.at(k_min, 0);
    table.at(table.maximum_time_slot(), p) = table.at(k_max, 0);
  }
}

std::int64_t velix_receive_nan_counts(const NanCountGrid& g) {
  const std::size_t cells = static_cast<std::size_t>(std::max(g.ni, 0)) * static_cast<std::size_t>(std::max(g.nj, 0));
  const auto text = [](std::int64_t v) { return std::to_string(v); };
  both("", false);
  both("Allocating " + text(static_cast<std::int64_t>(cells / 250)) +
       "Kb memory for temporary VELIX array containing any NaN locations...", false);
  std::vector<int> counts;
  try {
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
      const int n = counts[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.ni)];
      if (n <= 0) continue;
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

}  // namespace kivran::grid_solver_coupling
