#pragma once
// The water-level instability check of a sweep: levels beyond the domain's threshold are
// reported at their cells, and sixteen reports in a run raise the stop flag.

#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"

namespace kivran::classic_solver {

// Reports in a run before the stop flag is raised.
inline constexpr int kInstabilityStopCount = 16;

struct LevelCheckText {
  std::string_view time_text;    // the current time, 12 characters
  std::string_view length_unit;  // "m", "ft"
  std::string_view domain_name;
};

// The run's count of reports; kept from one call to the next.
int& instability_report_count();

// Writes one UNSTABLE 2999 message at cell (i, j); above: the level exceeds +threshold.
void report_unstable_level(bool above, double threshold, double level, int i, int j, const LevelCheckText& text);

// Tests the listed wet cells of the window (rows j1..j2); `stop` is the run's stop flag
// (a 4-byte logical). A level that is not a number is reported as above the threshold:
// it has run away as surely as one that is too high.
template <class T>
void check_level_instability(std::span<const T> level, std::span<const std::int32_t> cwet,
                             std::span<const std::int32_t> row_count, std::span<const std::int32_t> row_cells,
                             T threshold, std::int32_t& stop, const SolverGrid& g, const LevelCheckText& text) {
  int& count = instability_report_count();
  if (flag_set(stop)) {
    count = 0;
    return;
  }
  stop = 0;
  for (int j = g.j1; j <= g.j2; ++j) {
    const int n = row_count[static_cast<std::size_t>(j - 1)];
    for (int k = 1; k <= n; ++k) {
      const int i = row_cells[g.at(k, j)];
      const std::size_t c = g.at(i, j);
      if (!flag_set(cwet[c])) continue;
      const T h = level[c];
      if (h > threshold || std::isnan(h)) {
        report_unstable_level(true, threshold, h, i, j, text);
        ++count;
      }
      if (h < -threshold) {
        report_unstable_level(false, -threshold, h, i, j, text);
        ++count;
      }
    }
  }
  stop = flag_of(count >= kInstabilityStopCount);
}

}  // namespace kivran::classic_solver
