#pragma once
// Values of the sub-grid curves outside the solver: the bed elevations that SGS depth
// output measures from, the depth at which an element is wet to a fraction, a cell's
// conveyance depth at a level, and the check of face minima against their cells.

#include <array>
#include <cstdint>
#include <vector>

#include "geometry_control/kgc_state.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_sampling {

// The depth-output bed elevations (negated like the elevation grids) of every element of a
// domain, by the depth-output method; `z` and `bed` in the order corner, cell, u-face,
// v-face.
void sgs_zareafrac_values(int domain, const std::array<geometry_control::RealGrid, 4>& z,
                          const std::array<geometry_control::RealGrid, 4>& bed, const SgsSettings& s);

// The depth from the element's lowest point to the level at which `fraction` of it is wet,
// not below the larger of the two limits.
double sgs_depth_at_area_fraction(double zlow, double p1, double p2, double p3, double p4, double depth_a,
                                  double fraction, double depth_b);

// Cell (i, j) of a domain at a water level: the wetted fraction, the integral of depth^5/3
// over it and the depth of the same conveyance. `zc` is the domain's cell elevation grid
// (negated), first index fastest with `nx` rows.
struct SgsConveyance {
  double depth = 0, wet_fraction = 0, integral = 0;
};
SgsConveyance sgs_cell_conveyance_depth(int log_unit, double zlow, int domain, int i, int j, double level);

// CHECK 3520 for faces between two active cells whose lowest sample lies below the higher
// of the two cells' lowest samples (Method B).
void sgs_check_face_min_elevation(const geometry_control::IntGrid& code, const geometry_control::RealGrid& zc,
                                  const geometry_control::RealGrid& zu, const geometry_control::RealGrid& zv,
                                  bool warning_on);

}  // namespace kivran::subgrid_sampling
