#pragma once
// Values of the sub-grid curves outside the solver: the bed elevations that SGS depth
// output measures from, the depth at which an element is wet to a fraction, a cell's
// conveyance depth at a level, and the check of face minima against their cells.

#include <array>
#include <cstdint>
#include <span>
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

// The map cut-off depth of every active cell of a domain (into the domain's cut-off grid),
// by the cut-off method: 2 exact, 3 mean, 4 median (the depth from the cell's lowest
// sample to that elevation plus `value`, at least the map cut-off depth), 5 the depth at
// which `value` of the cell is wet (at least the wet/dry and map cut-off depths), 6 the map
// cut-off depth. `code` and `zc` (negated) are the domain's grids, first index fastest.
struct SgsCutoffSettings {
  int method = 2;
  double value = 0;           // a depth, or the wet fraction under method 5
  double map_cutoff_depth = 0;
  double wet_dry_depth = 0;
};
void sgs_cell_cutoff_depths(int domain, std::span<const std::int32_t> code, std::span<const real> zc,
                            const SgsCutoffSettings& s);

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
