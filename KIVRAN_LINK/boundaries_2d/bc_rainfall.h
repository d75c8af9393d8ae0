#pragma once
// Rainfall hyetographs of the boundary reader: depths per interval become the rate table the
// 2D solvers read, after the checks, the initial and continuing losses, the area factor or
// catchment area, and the optional smoothing of the steps. ST tables of the same slot list
// are only divided by the cell area.

#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::boundaries_2d {

enum class RainSlotKind { st, global_rainfall, sa_rainfall, other_rainfall };

struct RainfallSettings {
  real area_factor = real(1);  // global rainfall
  real initial_loss = real(0);
  real continuing_loss = real(0);
  bool use_material_loss = false;  // the global losses give way to the materials'
  real boundary_factor = real(1);
  bool smoothed = false;
  bool time_centred = false;
  bool us_units = false;
  bool classic = true;
  bool wet_dry_method_b = false;
  bool cell_wet_dry_depth_set = false;
  real cell_size = real(1);
  int capacity = 1000;  // rows of an ST/RF slot
};

// The four values of a source-area rainfall object.
struct SaRainfall {
  real area = real(1);  // m2, or square miles in US units
  real gauge_factor = real(1);
  real initial_loss = real(0);
  real continuing_loss = real(0);
};

// Run-wide: the wet/dry advice is given once.
struct RainfallRunState {
  bool advice_given = false;
  void reset() { *this = RainfallRunState{}; }
};
RainfallRunState& rainfall_run_state();

// Converts one slot's table in place (times in hours, values as read and transformed by the
// object's factors). Log lines go to `log_unit`; faults end the run with a numbered message.
void convert_rainfall_table(int log_unit, RainSlotKind kind, std::vector<real>& times, std::vector<real>& values,
                            const RainfallSettings& s, const SaRainfall& sa = {});

// The hyetograph arithmetic both 2D readers share. Depths are per interval: v[k] is the depth
// of the interval that ends at t[k] (hours), so the first value takes no loss and makes no
// rate. Each value is worked in double and rounded once to the run's precision.

// Writes one histogram table (step, time, depth) to the log, in the reader's own layout.
using HistogramRows = void (*)(int log_unit, const std::vector<real>& t, const std::vector<real>& v);

// Scales the depths by `factor`, then takes the initial loss from the first depths on and the
// continuing loss over each interval (negative depths are left as they are), logging the
// table after each step.
void rainfall_histogram_losses(int log_unit, const std::vector<real>& t, std::vector<real>& v, real factor,
                               real initial_loss, real continuing_loss, bool us_units, HistogramRows rows);
// Every depth times an area (or the global area factor).
void scale_rainfall(std::vector<real>& v, double factor);
// A time that does not move on would make an interval of no length: ERROR 2054, the end of the
// run (the series' name on the second line when given).
void check_rainfall_times(const std::vector<real>& t, const std::string& name = {});
// The rate of each interval, m/s from mm or ft/s from inches; the first rate 0.
std::vector<real> rainfall_rates(const std::vector<real>& t, const std::vector<real>& v, bool us_units);

}  // namespace kivran::boundaries_2d
