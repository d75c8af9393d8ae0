#pragma once
// Set-up stage 1: who is calling, the switches and the control file, the console and its
// banner, the first control-file pass, the scans for automatic 1D nodes, the 1D sizing and
// set-up stage s2. It returns the five workspace sizes from which the caller allocates the
// workspace.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"
#include "stages/setup_s2.h"
#include "stages/stage_services.h"
#include "run_state/stage_one_record.h"

namespace kivran::stages {

// The process's command line as the engine reads it (argument 0 first). Read from the
// system unless a test sets it; an empty list restores that.
void set_command_line(std::vector<std::string> words);
std::vector<std::string> command_line();

// The banner box printed before the first pass.
std::vector<std::string> banner_lines(std::string_view build_text);

// Sets the output mesh requests of the stage-one record from the output zones and the wanted
// check DEMs. GUX high-resolution output cannot yet be mixed with the other map formats: such
// a zone table ends the run (ERROR 0047).
void output_zone_mesh_flags();

// Forgets what the previous run in this process kept between its stages: the ids of its
// GIS layers, its file units, its GIS and control-file settings, its 2D domains and what it
// read and bound for them (boundaries, source-area and plot-output regions, output zones,
// start states, the run report). Layers and units are numbered afresh for every run, so an
// id left over would name whatever the new run opens under that number (an input layer,
// say); a domain left over would still count in the model's extent. The service records
// (installed once by stage 1) and what a host sets before stage 1 (command line, run clocks)
// stay.
void forget_previous_run();

// The whole stage. `option_text` receives the build identifier on return. Ends the process
// itself on every fatal error and on the runs that finish inside it.
void kivran_s1(std::string_view caller_tag, std::string_view control_text, std::string& option_text,
               real& start_time, real& end_time, real& time_step, WorkspaceSizes& sizes);

}  // namespace kivran::stages
