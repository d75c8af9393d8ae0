#pragma once
// The quadtree run's results at a map-output time: the library's cell, face and optional
// fields copied into the mesh tables and the result fields (ortis_pull_results), then the
// values the map writers read derived from them (ortis_map_output_values): the cells' wet
// flags, and the water level and depth at every corner, where up to four cells of different
// sizes meet. A cell's speed and direction follow from its velocity
// (quadtree_results::cell_speed).

#include <array>
#include <cstdint>
#include <vector>

#include "kivran/real.h"

namespace kivran::quadtree_coupling {

using kivran::real;

// Which fields a run pulls beside the bed, depth and velocities.
struct OrtisPullSwitches {
  bool hr_interpolation = false, linked_values = false, eddy_viscosity = false, infiltration = false;
  bool rainfall = false, material_loss = false, dt_minimum = false, mannings_n = false;
  bool qt_sgs = false, engine_sgs = false;
  bool zero_negative_depths = false, breakline_adjust = false;
};

void ortis_pull_results(int log_unit, bool verbose, const OrtisPullSwitches& s);
void ortis_map_output_values(int log_unit, double wet_dry_depth, const OrtisPullSwitches& s);

// One corner's cells in ring order (diagonals 0-2 and 1-3) for the corner level: exists,
// weight, bed, wet and water level; face_bed[k] the bed of the face between slots k and k + 1.
struct CornerRing {
  std::array<bool, 4> exists{}, wet{};
  std::array<double, 4> weight{}, bed{}, level{};
  std::array<double, 4> face_bed{};
};
// The corner's water level (the wet cells' levels, the dry cells' by their neighbours);
// `raise_beds` lifts a dry cell's bed to a face that holds back a wet neighbour. False when
// no cell is wet.
bool corner_water_level(const CornerRing& ring, bool raise_beds, double& level);
// The level at a face with water on both sides, over its bed.
double breakline_face_level(double level_a, double level_b, double face_bed);

}  // namespace kivran::quadtree_coupling
