#pragma once
// Gauges of the rainfall and stress grid generators and the stress state that lives for the
// run. Gauge, hyetograph, curve and triangle numbers count from 1 in reading order; 0 (or
// less) in a per-cell array means none.

#include <cstdint>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

inline constexpr int kDefaultRainGauges = 1000;       // "Maximum RF Location"
inline constexpr int kDefaultHyetographPoints = 1000;  // "Maximum Hyetograph Point"
inline constexpr int kMaxRainTriangles = 1000;
inline constexpr int kMaxTinGauges = 1000;
inline constexpr int kDefaultWindGauges = 100;  // "Maximum GIS Location"
inline constexpr int kMaxListedGrids = 1000;
inline constexpr int kMaxRegionVertices = 1000000;
inline constexpr int kMaxGaugeVertices = 100;
inline constexpr double kGridNull = -999.0;

struct RainGauge {  // IND_RF_TYPE
  std::string name;
  double f1 = 1.0, f2 = 1.0;
  double x = 0, y = 0;
  std::int32_t hyetograph = 0;
};
struct RainGaugeTable {  // RF_PT_TYPE
  std::int32_t capacity = kDefaultRainGauges;
  std::vector<RainGauge> items;  // gauge g is items[g - 1]
  std::int32_t count() const { return static_cast<std::int32_t>(items.size()); }
};

struct Hyetograph {  // IND_CURVE_TYPE
  std::string name;
  std::vector<double> time, value;  // entry k at [k - 1]
  std::vector<bool> null;
  std::int32_t n() const { return static_cast<std::int32_t>(time.size()); }
};
struct HyetographTable {  // RF_CURVE_TYPE
  std::int32_t capacity = kDefaultHyetographPoints;  // entries per hyetograph
  std::vector<Hyetograph> items;
};

struct StressGauge {  // stress_point
  std::string name;
  real f1 = 1;
  real x = 0, y = 0;
  std::int32_t curve = 0;
};
struct StressCurve {  // stress_curve
  std::string name;
  std::vector<real> time, speed, direction, tau_x, tau_y;  // sample k at [k - 1]
  std::vector<bool> null;
  std::int32_t n() const { return static_cast<std::int32_t>(time.size()); }
};

struct NcGridOutput {  // nc_grid_output
  int file_id = -1;
  int time_dim = -1, x_dim = -1, y_dim = -1;
  int time_var = -1, x_var = -1, y_var = -1;
  int var1 = -1, var2 = -1;
};

struct GriddedStressList {
  std::int32_t count = 0;
  std::vector<double> times;  // time k at [k - 1]
  std::vector<std::string> x_files, y_files;
  std::int32_t format = 0;  // tau_out_format: 0 by extension, 1 ASC, 2 FLT, 4 netCDF
};

struct StressState {
  std::int32_t mode = 0;  // 0 none, 1 uniform series, 2 gridded list, 3 while reading a user list
  bool global_wind = false;
  std::string units = "N/m^2";
  std::int32_t gauge_capacity = kDefaultWindGauges;
  std::vector<StressGauge> gauges;
  std::vector<StressCurve> curves;
  StressCurve global;
  std::vector<double> stress_times;
  std::int32_t time_index = -1;
  GriddedStressList list;
  std::string nc_taux = "taux", nc_tauy = "tauy", nc_time = "time", nc_x = "x", nc_y = "y";
  std::string nc_path;
  NcGridOutput nc;
  std::int32_t grid_m = 0, grid_n = 0;
  double grid_x0 = 0, grid_y0 = 0, grid_cell = 0;
  real null_value = real(-99999);
  std::vector<bool> null_now, null_before;
  std::string wind_poly_file;
  std::string gridded_file;
  // How the gauges were spread onto the stress grids, kept so that a cell's wind can be told
  // from its gauges: 1 polygons (each output cell's gauge, 0 for none), 3 inverse distance
  // (nearest points, all of them or not, maximum distance, exponent); 0 before any spread.
  std::int32_t spread_method = 0;
  std::vector<std::int32_t> spread_poly;
  std::int32_t spread_points = 0;
  bool spread_all = true;
  double spread_distance = -99, spread_exponent = 2;
  void reset();  // closes an open netCDF file
};
StressState& stress_state();

}  // namespace kivran::gridded_inputs
