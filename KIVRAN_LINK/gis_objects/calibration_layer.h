#pragma once
// The calibration maxima layer: a copy of a calibration points layer in which each point
// that lies in a 2D domain carries one more attribute, the result grid interpolated at the
// point from the four cells whose centres surround it.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gis_objects/check_settings.h"
#include "kivran/real.h"

namespace kivran::gis_objects {

inline constexpr double kNoCalibrationValue = 99999.0;

struct CalibrationInput {
  std::string output_folder;             // ends with a separator
  std::vector<std::string> layer_files;  // calibration layer n at [n-1]
  std::string column_name;               // the added column
};

// The layers kept open from the first domain's call to the last one's.
struct CalibrationLayers {
  int input_id = 0;
  int output_id = 0;
  void reset() { *this = CalibrationLayers{}; }
};
CalibrationLayers& calibration_layers();

// For kind "CalibPoints": copies the calibration layer's points that lie in the current
// domain with the interpolated value of `grid` (padded nx by ny, first index fastest);
// cells whose `allowed` entry is false do not contribute. Other kinds are not handled here.
void write_grid_check_files(std::string_view kind, int log_unit, int layer_number,
                            std::span<const real> grid, const std::vector<bool>& allowed,
                            const DomainFrame& domain, const CalibrationInput& input);

// The interpolated value at grid-frame position (u, v) from the unpadded cells i1..i2 by
// j1..j2; 99999 when no cell may contribute.
double interpolate_cells(double u, double v, int i1, int j1, int i2, int j2,
                         std::span<const real> grid, const std::vector<bool>& allowed,
                         const DomainFrame& domain);

}  // namespace kivran::gis_objects
