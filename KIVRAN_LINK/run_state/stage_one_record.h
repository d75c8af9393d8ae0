#pragma once
// What set-up stage 1 leaves for the later stages and the solvers' runs: how the engine is
// being called, the stage's own record and what the 1D set-up opened for the run.

#include <cstdint>
#include <string>
#include <string_view>

namespace kivran::run_state {

// The 1D network sizes that stage 1 gathers and hands to stage s2.
struct OneDCounts {
  std::int32_t node_count = 0;          // 1D network nodes
  std::int32_t outside_node_count = 0;  // nodes of an outside 1D scheme
  std::int32_t dimensions[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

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

// What stage 1's 1D set-up leaves for the run: the files it opened, which the run writes to
// and closes (the text results file and the 1D volume account; 0: not open), and the number
// of 1D steps in the largest 2D step.
struct OneDSetupRecord {
  int jof = 0, mb_1d = 0;
  std::int32_t steps_in_largest_2d = 1;
  std::int32_t output_times = 0;  // the 1D output times of the run
};
OneDSetupRecord& one_d_setup_record();

}  // namespace kivran::run_state
