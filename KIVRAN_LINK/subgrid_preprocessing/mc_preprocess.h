#pragma once
// Method C samples turned into what the solvers use: each element's lowest sample (negated)
// in the working grid's elevations, the fitted storage and conveyance parameters and the
// element's summary elevations in the sub-grid records.

#include <span>
#include <string>

#include "geometry_control/kgc_state.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

using kivran::real;

// The records of the store into `grids` and domain 1's sub-grid records.
void sgs_pre_proc_elev(int log_unit, int level, const std::string& name, const geometry_control::KgcGrids& grids);
// The same into `out`: a quadtree level's own records, its grid the working one.
void sgs_pre_proc_elev_into(int log_unit, const std::string& name, const geometry_control::KgcGrids& grids,
                            subgrid_sampling::SgsDomainRecords& out);
// The sample numbered n / 2 + 1 of n (the middle one of an odd count).
real sgs_centre_sample(std::span<const real> samples);

}  // namespace kivran::subgrid_preprocessing
