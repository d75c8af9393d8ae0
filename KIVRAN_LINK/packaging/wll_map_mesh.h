#pragma once
// The water level lines of the model's own 1D network and of an external scheme in the map
// output's mesh datasets: once the output mesh holds them, the lines, their nodes, angles and
// joining triangles are handed to the map output, and at every output time the vertex values
// are worked out from the network's levels and velocities of that time (or its maxima and
// minima at the end), an external scheme's from what its host hands over; each output zone
// writes the share of each network's lines that its mesh took.

#include "map_output/final_output_writers.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_datasets.h"

namespace kivran::packaging {

// Hands the own network's lines to the map output when the whole model's mesh holds them.
void connect_wll_map_output();
// The map output's settings and whole-model zone that write them (once its zones are set).
void apply_wll_map_settings();
// An external scheme's results of one map output call, as its host passes them: the node
// levels and times with the node count, then the channel velocities and flows (flow areas
// at an output time) with the channel count.
void take_host_wll_results(const map_output::MapCall& c);

// The map output's compute step of the lines, with the results of the call's time.
void wll_action_with_results(const map_output::MapCall& c);
// One step of the lines' flags or values, each output zone its own share of them.
void zone_wll_dataset_step(const map_output::WllStep& step);
// The same for an external scheme's lines, when the map output has them, from its host's
// results of the call.
void external_wll_action(const map_output::MapCall& c);
void final_wll_action_with_results(const map_output::FinalPass& p);

}  // namespace kivran::packaging
