#pragma once
// Entry points of subsystems that the set-up and solver stages call but that sit above or
// beside them and install themselves at start-up. An entry point that is not installed
// costs nothing while the model does not need it; a model that does need it ends the run
// with a numbered message rather than a silently wrong workspace.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/export.h"
#include "kivran/real.h"
#include "stages/setup_s2.h"

namespace kivran::stages {

// The 1D network sizes that stage 1 gathers and hands to stage s2.
struct OneDCounts {
  std::int32_t node_count = 0;          // 1D network nodes
  std::int32_t outside_node_count = 0;  // nodes of an outside 1D scheme
  std::int32_t dimensions[8] = {1, 1, 1, 1, 1, 1, 1, 1};
};

struct StageServices {
  // Output requests of the zones back to their start.
  void (*init_output_requests)() = nullptr;
  // Model packaging and mesh import: runs that end inside stage 1.
  void (*package_model)(const std::string& control_file) = nullptr;
  void (*import_2dm_model)(const std::string& mesh_file) = nullptr;
  // Makes a 2D domain the working domain.
  void (*kdinit_2d_domain)(std::int32_t domain) = nullptr;
  // Empties the list of automatic 1D node locations before the first domain's scan.
  void (*reset_auto_1d_nodes)() = nullptr;
  // Scans a boundary control file for automatic 1D nodes; two counters out.
  void (*scan_1d_bc_scenarios)(int unit, std::span<real> area1, std::span<real> area2, std::int32_t capacity,
                               std::int32_t& count1, std::int32_t& count2) = nullptr;
  // Layout of the temporary 1D arrays; returns the number of 4-character cells they need.
  std::int64_t (*set_packed_offsets)(bool linked) = nullptr;
  // Sizes the 1D network and adds its share to the workspace sizes.
  void (*jolda_setup_s1)(const std::string& control_file, StageOneWork& work, OneDCounts& counts,
                         WorkspaceSizes& sizes) = nullptr;
  // Takes the positions that stage s2 reserved for the 1D/2D exchange data.
  void (*set_jolda_workspace)(const std::array<std::int64_t, 5>& positions) = nullptr;
  // Version texts of the solver libraries and of the XMDF library, for the version block of
  // the usage text; a library not in the build has none.
  std::string (*velix_version_string)() = nullptr;
  std::string (*ortis_version_string)() = nullptr;
  std::string (*xmdf_library_version)() = nullptr;
  // Hand-over of the model to the grid and quadtree solver libraries.
  using SolverHandOver = void (*)(real* a, std::int32_t* ia, logical4* l, double* d, char* c, std::size_t c_len);
  SolverHandOver velix_initialise = nullptr;
  SolverHandOver ortis_initialise = nullptr;
};
StageServices& stage_services();
void reset_stage_services();

// "ERROR 0090 - <what> not available in this build.", then the fatal exit.
[[noreturn]] void service_not_available(std::string_view what);

}  // namespace kivran::stages
