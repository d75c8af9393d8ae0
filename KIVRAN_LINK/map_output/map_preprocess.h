#pragma once
// The classic scheme's map values of the working domain at every call of the map output:
// levels and velocities at the corners of the output mesh and velocities at cell centres,
// and the running statistics they feed (maxima and minima with their times, first
// exceedance and duration above each time-output cut-off, hazard and derived maxima).

#include "map_output/map_state.h"

namespace kivran::map_output {

// 1.0 for |x| below 0.00001, else min(|x|, 3).
double face_value_weight(double x);

// The level of corner (i, j) by corner method 1 (A), 2 (B) or 3 (C), before the dry-corner
// rule; `counted` is false when no cell or side contributed.
double corner_level(int method, const MapDomainInput& in, int i, int j, bool& counted);

// The thin-breakline correction of one record's corner; false when it does not apply.
bool thin_breakline_level(const MapDomainInput& in, const ThinBreaklineRecord& r, double& level);

struct PreprocessCall {
  double time = 0.0;
  bool final_output = false;
  bool restricted = false;
  bool dry_corner = true;  // a dry corner shows its ground
  bool mesh_formats = true, grid_formats = true;
};

// kdwrguxf_preprocess for the working domain into its store.
void kdwrguxf_preprocess(const PreprocessCall& call, const MapDomainInput& in, MapDomainStore& store);

// Starting values of the statistics of the working domain (once, at the driver's first call,
// when any zone tracks maxima or minima).
void init_map_statistics(const MapDomainInput& in, MapDomainStore& store);

}  // namespace kivran::map_output
