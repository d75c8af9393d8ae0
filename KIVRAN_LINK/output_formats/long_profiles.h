#pragma once
// Long profiles as csv files at the end of the run: one file per profile (its name and
// kind), one row per cell along its straight runs with the cell's place, distance along
// the profile and ground level, optionally its extremes, then its value at each recorded
// time. Runs that share a name and kind continue one file, the distance running on.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kivran::output_formats {

// One straight run of a profile; cells are padded grid indices (the first real cell is 3).
struct LongProfileRun {
  std::string name;  // 32 characters
  std::int32_t kind = 1;  // 1 water level, 2 velocity
  std::int32_t i1 = 0, j1 = 0, i2 = 0, j2 = 0;
};

// What the samplers kept: `value(run, point, slot)` for recorded times 1..n_recorded, and
// for the extremes of the point.
enum class LpExtreme { kMinimum, kMaximum, kMinimumTime, kMaximumTime };
struct LongProfileSamples {
  int n_recorded = 0;
  std::function<double(int run, int point, int slot)> value;
  std::function<double(int run, int point, LpExtreme e)> extreme;
};

struct LongProfileSettings {
  std::string output_base;  // folder and simulation name
  double start_hours = 0.0;
  double interval_s = 0.0;
  std::int32_t time_unit = 1;  // 1 hours, 2 seconds, 3 minutes, other days
  double day_offset = 0.0;
  bool extremes = false;  // maxima and minima with their times
  double cell_size_i = 1.0, cell_size_j = 1.0;
};

// The file of a profile: the output base, the profile's name and "_H" or "_V". A name
// cannot leave the output folder: its path separators, drive colons and ".." are replaced.
std::string long_profile_file_name(const std::string& output_base, const std::string& name, int kind);

// Writes every profile. `bed(i, j)` is the stored bed of a cell (positive downwards).
void kdwrlpof(const std::vector<LongProfileRun>& runs, const LongProfileSamples& samples,
              const std::function<double(int i, int j)>& bed, const LongProfileSettings& settings);

}  // namespace kivran::output_formats
