/*
 * Writes long profiles as CSV files, one row per cell along the line and one column per recorded
 * time. Runs that share a name and a kind are chained into one file in list order, with the
 * distance carried on from run to run. Cell positions are worked out from the run's end cells,
 * results are looked up by run, point and time number, and ground levels come from the caller's
 * function.
 */
#include "output_formats/long_profiles.h"

#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"

namespace kivran::output_formats {
namespace {

// The points of a run: n cells from (i1, j1) in steps (di, dj), rounded half away from zero.
struct RunPoints {
  int i1 = 0, j1 = 0, n = 0;
  double di = 0.0, dj = 0.0;
  // The point number k starts at 1, which gives the first cell. Rounding the whole offset keeps
  // errors from adding up: a step of 0.4 gives offsets 0, 0, 1, 1, 2.
  int i(int k) const { return i1 + static_cast<int>(std::lround(di * (k - 1))); }
  int j(int k) const { return j1 + static_cast<int>(std::lround(dj * (k - 1))); }
};

RunPoints points_of(const LongProfileRun& r) {
  int i1 = r.i1, j1 = r.j1, i2 = r.i2, j2 = r.j2, n = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps(i1, j1, i2, j2, n, di, dj);
  return {i1, j1, n, static_cast<double>(di), static_cast<double>(dj)};
}

// A recorded time in the output unit, with its field.
std::string time_field(double hours_at_start, double seconds, std::int32_t unit, double day_offset) {
  // Unit 1 is hours, 2 seconds, 3 minutes, and anything else days, where alone the day offset
  // counts. A start of 6 h plus 5400 s gives 7.5, 27000, 450, or 0.3125 plus the offset.
  switch (unit) {
    case 1: return core::edit_f(seconds / 3600.0 + hours_at_start, 16, 4);
    case 3: return core::edit_f(seconds / 60.0 + 60.0 * hours_at_start, 16, 3);
    case 2: return core::edit_f(seconds + 3600.0 * hours_at_start, 16, 2);
    default: return core::edit_f(seconds / 3600.0 / 24.0 + hours_at_start / 24.0 + day_offset, 16, 6);
  }
}

// An extreme's time (hours) in the output unit.
std::string extreme_time_field(double hours, std::int32_t unit, double day_offset) {
  // Extreme times already count from the same zero as the start hours, so they go in as the start
  // with no seconds added.
  return time_field(hours, 0.0, unit, day_offset);
}

using core::trimmed_right;

}  // namespace

std::string long_profile_file_name(const std::string& output_base, const std::string& name, int kind) {
  std::string safe(core::trim(name));
  // The search ends because each replacement removes two dots and adds none; "a...b" becomes
  // "a_.b". The output base is left as given and may hold a path.
  for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..")) safe.replace(at, 2, "_");
  for (char& c : safe)
    if (c == '/' || c == '\\' || c == ':') c = '_';
  return std::string(core::trim(output_base)) + safe + (kind == 1 ? "_H" : "_V") + ".csv";
}

void kdwrlpof(const std::vector<LongProfileRun>& runs, const LongProfileSamples& samples,
              const std::function<double(int i, int j)>& bed, const LongProfileSettings& s) {
  if (runs.empty()) return;
  // Marks runs already written as the continuation of an earlier one, so they do not open a file
  // of their own.
  std::vector<bool> written(runs.size(), false);
  const int times = std::max(samples.n_recorded, 0);
  for (std::size_t p = 0; p < runs.size(); ++p) {
    if (written[p]) continue;
    const LongProfileRun& first = runs[p];
    if (first.kind != 1 && first.kind != 2) {
      core::console_line("Should not be here [lptype kdwrlpof] - please contact " + std::string(core::kSupportContact) +
                         ".");
      core::gis_exits();
    }
    int unit = 0;
    core::open_unit(unit, "O ", long_profile_file_name(s.output_base, first.name, first.kind), 0);

    std::string heading = "\"Row\",\"Col\",\"Distance\",\"Ground Level\"";
    if (s.extremes) heading += ",\"Maximum\",\"Time of Maximum\",\"Minimum\",\"Time of Minimum\"";
    // Here m counts from 0 but sample numbers count from 1, so the first time column is the start
    // time and holds sample 1.
    for (int m = 0; m < times; ++m) heading += "," + time_field(s.start_hours, m * s.interval_s, s.time_unit, s.day_offset);
    core::write_unit_line(unit, heading);

    double length_so_far = 0.0;
    auto write_run = [&](std::size_t q, bool continuation) {
      const RunPoints pts = points_of(runs[q]);
      // Uses the unrounded steps, so distances follow the straight line: cells of 10 with steps 1
      // and 0.5 give 11.18 per point.
      const double step = std::sqrt(std::pow(s.cell_size_i * pts.di, 2) + std::pow(s.cell_size_j * pts.dj, 2));
      const int run = static_cast<int>(q) + 1;
      const int width = continuation ? 5 : 8;
      // A continuation skips its first point, which is taken to be the previous run's last and
      // would otherwise appear twice.
      for (int k = continuation ? 2 : 1; k <= pts.n; ++k) {
        const int i = pts.i(k), j = pts.j(k);
        // Index 3 is printed as row or column 1.
        std::string line = core::edit_i(i - 2, width) + "," + core::edit_i(j - 2, width) + "," +
                           core::edit_f(length_so_far + (k - 1) * step, 10, 2) + "," + core::edit_f(-bed(i, j), 10, 3);
        if (s.extremes) {
          line += "," + core::edit_f(samples.extreme(run, k, LpExtreme::kMaximum), 16, 3);
          line += "," + extreme_time_field(samples.extreme(run, k, LpExtreme::kMaximumTime), s.time_unit, s.day_offset);
          line += "," + core::edit_f(samples.extreme(run, k, LpExtreme::kMinimum), 16, 3);
          line += "," + extreme_time_field(samples.extreme(run, k, LpExtreme::kMinimumTime), s.time_unit, s.day_offset);
        }
        for (int m = 1; m <= times; ++m) line += "," + core::edit_f(samples.value(run, k, m), 10, 3);
        core::write_unit_line(unit, line);
      }
      // Eleven points 10 apart add 100, so the next run's second point follows at 100 plus its own
      // step.
      length_so_far += (pts.n - 1) * step;
    };

    written[p] = true;
    write_run(p, false);
    const std::string name = trimmed_right(first.name);
    for (std::size_t q = p + 1; q < runs.size(); ++q) {
      if (written[q] || runs[q].kind != first.kind || trimmed_right(runs[q].name) != name) continue;
      written[q] = true;
      write_run(q, true);
    }
    core::close_unit(unit);
  }
}

}  // namespace kivran::output_formats
