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

namespace kivran::stages {

// How the engine is being called (from the caller tag).
struct CallerFlags {
  bool no_console = false;
  bool ulma_host = false;
  bool zq_host = false;
  bool px3_host = false;
  bool hosted = false;  // options and control file come from the host's texts
  void reset() { *this = CallerFlags{}; }
};
CallerFlags& caller_flags();

// Host tags of the zq2D edition and of the PX3 package (six characters compared).
inline constexpr std::string_view kZqHostTag = "ZQ2DHS";
inline constexpr std::string_view kPx3HostTag = "PX3HST";

// What stage 1 leaves behind besides the switches and the first pass's records.
struct StageOneRecord {
  std::string executable_path;
  std::int64_t run_start_second = 0;
  bool auto_nodes = false;  // some domain's boundary file has automatic 1D nodes
  bool second_counter = false;
  std::int32_t auto_node_count = 0;
  bool one_d_flag_a = false;  // automatic nodes without the 1D/2D linkage
  bool one_d_flag_b = false;  // linkage or virtual pipes
  bool one_d_flag_c = false;  // linkage, revealed automatic nodes or virtual pipes
  OneDCounts one_d;
  // Output mesh requests of the zones, handed to set-up stage s2: the mesh itself (GUX high
  // resolution, or check DEMs of a zone without it), the per-cell triangle membership of the
  // regular-grid formats, and the vertex values of the GUX triangle mesh.
  bool mesh_output = false;
  bool mesh_format = false;
  bool mesh_vertex = false;
  double extent_min_x = 9e29, extent_min_y = 9e29, extent_max_x = -9e29, extent_max_y = -9e29;
  void reset() { *this = StageOneRecord{}; }
};
StageOneRecord& stage_one_record();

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
