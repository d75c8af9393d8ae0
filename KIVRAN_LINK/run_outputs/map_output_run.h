#pragma once
// The map output in the run: the stages' entry point of write_map_output, which hands the
// map output the run's settings and zones at its first call and each call's due formats,
// the working domain's fields of the classic scheme, and the grid writer over the model's
// output mesh.

#include "map_output/map_writers.h"
#include "run_state/workspace_refs.h"

namespace kivran::run_outputs {

// The working domain's fields of the classic scheme for the map output (after
// kdinit_2d_domain); false when the domain has none.
bool classic_domain_input(int d, map_output::MapDomainInput& in);
// One raster file or netCDF slice of the zone's points, over the model's output mesh.
void write_map_grid(const map_output::MapGridCall& c);
// The zone's high-resolution water level and wet points from the model's points (at the
// level type of each output time), and one high-resolution grid of a quantity.
void hr_level_grid(int zone, std::span<const float> points, bool quadtree);
void hr_grid(const map_output::HrGridCall& c);
// The route categories of the working domain's corners, from the routes' cut-off values.
void route_categories(const map_output::MapDomainInput& in, map_output::MapDomainStore& st);
// The grid solver's gridded stress of domain d at `time` (hours), which the shear-stress map
// output then reads.
void tau_output_grid(int domain, double time);

// The stages' map output at one call (the final maxima and minima passes too).
void write_map_output_stage(double time, bool due, bool final_output, bool maxima, double scheduled, void* p1,
                            void* p2, void* p5, void* p6, void* p7, void* p10, const run_state::WorkspaceRefs& w);

}  // namespace kivran::run_outputs
