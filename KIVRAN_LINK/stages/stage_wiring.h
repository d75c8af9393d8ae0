#pragma once
// Start-up hands every built subsystem to the callers below or beside it that reach it
// through an entry point: the later control-file passes, the plot-output sizing of set-up
// stage s2, the n-versus-depth reader, the READ GRID sampler and the netCDF rainfall
// reader. Entry points of subsystems not in this build stay empty, so a model that needs
// one ends with its numbered message.

#include <cstdint>
#include <string>

#include "commands/pass2_records.h"

namespace kivran::stages {

// The six plot-output sizes of set-up stage s2 from the pre-scan's counts: locations, flow
// lines, longest flow line, largest object plus one, profile segments, longest segment.
void plot_output_sizes(const commands::PlotOutputCounts& c, std::int32_t out[6]);

// Stage s2's counting of the geometry layers of a .kgc (the shape kinds and routes).
void install_geometry_counting();

// The three plot-output layers ("_PLOT_P", "_PLOT_L", "_PLOT_R") in `folder`, made the
// current layers of the plot-object writers.
void create_plot_layers(const std::string& folder, int log_unit);

// Forgets what the previous run in this process kept between its stages: the ids of its
// GIS layers, its file units, its GIS and control-file settings, its 2D domains and what it
// read for them (boundaries, source-area and plot-output regions, output zones, the run
// report). Layers and units are numbered afresh for every run, so an id left over would name
// whatever the new run opens under that number (an input layer, say); a domain left over
// would still count in the model's extent. The wiring (service tables and hooks, installed
// again by stage 1) and what a host sets before stage 1 (command line, run clocks) stay.
void forget_previous_run();

// Installs every entry point; set-up stage 1 calls it once per run.
void install_stage_wiring();

}  // namespace kivran::stages
