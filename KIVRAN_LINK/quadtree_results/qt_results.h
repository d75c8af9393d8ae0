#pragma once
// Results of a quadtree run for the map writers: the output elevations and depths of cells
// and corners, the value of each output type per cell and at the output points of a zone
// (cells and corners, corners from the cells around them), and the maxima the solver
// tracked, received at the end of the run with their times in hours.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::quadtree_results {

using kivran::real;

// A scalar maximum the solver tracked; its times of maximum are read by no output and are
// not kept.
struct QtScalarMax {
  int first_id = 0, second_id = 0;  // first: 9 energy, 0 the cell-averaged depth; second: 23, 24, 41-50
  std::vector<real> values;
};

// A time-output cutoff depth: when the depth first passed it (-9e28 or below: never) and for
// how long, in hours.
struct QtCutoffTimes {
  int id = 0;
  real threshold = 0;
  std::vector<real> first, duration;
};

// The fields the solver's results give that the mesh tables do not hold: per cell the
// velocity and the eddy viscosity; per corner the water level and depth.
struct QtResultFields {
  std::vector<real> u, v, viscosity;
  std::vector<real> corner_level, corner_depth;
};
// A cell's speed and its direction (radians in the mesh frame) from its velocity, in the
// solver's real: 0 and 0 where both components are under 1e-6.
double cell_speed(const QtResultFields& f, std::size_t k);
double cell_direction(const QtResultFields& f, std::size_t k);

// The vector maxima the solver tracks are read by no output and are not kept.
struct QtResults {
  std::vector<real> time_of_max_h, time_of_max_v;
  std::vector<QtScalarMax> scal_max;
  std::vector<QtCutoffTimes> hz_exc;
  QtResultFields fields;
  void reset() { *this = QtResults{}; }
};
QtResults& qt_results();

// The maxima the solver tracks, from its maximum set-up: the two identifier lists of the
// scalar records, the vector records' identifiers, the cutoff records' one identifier and
// their depths.
struct QtTrackedKinds {
  std::vector<int> scalar_first, scalar_second, vector;
  int cutoff_id = 0;
  std::vector<real> cutoff_depths;
};

void ortis_allocate_results(int log_unit);
void ortis_allocate_maximums(int log_unit, const QtTrackedKinds& kinds);

// The run's settings the values follow.
struct QtFillSettings {
  int sgs_depth_method = 0;  // 6: cell average
  bool sgs_velocity_cell_average = false;
  double threshold = 0.002;  // the map depth threshold
  double density = 1025, ramp_depth = 0.1, g = 9.81, k2 = 1.0;
  bool us_units = false;
  bool vector_dry_zpt = false, vector_cutoff = false;
  std::vector<real> soil_parameter;  // each soil's available pore fraction, soil 1 first
};
QtFillSettings qt_fill_settings();

struct QtFillRequest {
  bool is_scalar = true;
  int type = 1;
  int n_points = 0;
  bool is_maximum = false;
  bool is_time_output = false;
  int time_index = 0, time_selector = 1;
  bool hazard_tmax = false, other_tmax = false;
  int zone = 0;
  bool fill_points = true, vector_masks = true;
  // When given: every mesh corner's value by the type's corner rule (an x, y pair a corner
  // for a vector type), as the map sampling of a level takes them.
  std::vector<float>* corner_values = nullptr;
};

// The values of one output type: per cell into the cells' output fields, and at the zone's
// output points into `scalar_out` (one a point) or `vector_out` (a pair a point). False for
// a type the quadtree does not give (CHECK 2851, 99.0 at every point).
bool ortis_fill_results(const QtFillRequest& r, std::span<float> scalar_out, std::span<float> vector_out,
                        const QtFillSettings& s);

// The name of an output type (1 to 100).
std::string quadtree_type_name(int type);

// The solver's tracked maxima, as the library hands them over (times in seconds).
struct QtMaximaSource {
  void (*pull_maximums)(real* level, real* u, real* v, real* time_h, real* time_v) = nullptr;
  void (*pull_scalar)(int record, real* values, real* times) = nullptr;
  void (*pull_cutoff)(int record, real* first, real* duration) = nullptr;
};

// At the end of a run: the maxima into the mesh's fields and the maximum records, times in
// hours, with the maximum depth derived.
void ortis_pull_maximums(int log_unit, const QtMaximaSource& source, int sgs_depth_method);

}  // namespace kivran::quadtree_results
