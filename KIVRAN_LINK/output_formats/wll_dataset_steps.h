#pragma once
// The 1D water-level lines in the map output's mesh datasets: the dataset writers hand the
// lines each step's activity part (after the last domain's flags) and values part (after
// the last domain's values); the driver and the end-of-run passes have the lines' vertex
// results computed from the result set of the output time or statistic. The lines' mesh
// is the one the 1D network hands to the map output (map_output::mesh_point_wll()).

#include "map_output/final_output_writers.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_datasets.h"

namespace kivran::output_formats {

// The flags or the values of one step on the lines of the 1D network (or, `direct`, of an
// external network), written at the step's running start.
void wll_dataset_step(const map_output::WllStep& step);

// The vertex results of the lines for the call's output time (0), maxima (1) or minima
// (-1); `external` the lines of an external 1D network.
void wll_vertex_results(int kind, bool external);

// The map output's water-level-line values of a call (the network's own lines, then those
// read from a GIS layer), and those of a final maxima or minima pass.
void wll_action_at(const map_output::MapCall& c);
void wll_results_at(const map_output::MapCall& c);
void final_wll_action(const map_output::FinalPass& p);
void final_wll_results(const map_output::FinalPass& p);

}  // namespace kivran::output_formats
