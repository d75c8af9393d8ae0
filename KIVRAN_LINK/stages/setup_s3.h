#pragma once
// Set-up stage 3: reads and builds what the time loop needs into the workspace that the
// caller allocated from stage 1's sizes (geometry, the later control-file passes, boundary
// files, the 1D network and its links, initial data, output files and check layers), then
// either ends a check-only run of the classic scheme or closes the start-up phase and
// names the solver. The readers of other subsystems are reached through S3Services.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "run_state/workspace_refs.h"
#include "run_state/run_flags.h"

namespace kivran::stages {

// The description of an outside 1D scheme a host passes (positions 7 on); handed on as is.
struct OutsideScheme {
  const char* node_ids = nullptr;
  void* nodes_a = nullptr;
  void* nodes_b = nullptr;
  std::int32_t* node_links = nullptr;
  std::int32_t* node_ints = nullptr;
  void* node_values = nullptr;
  std::int32_t node_count = 0;
  const char* channel_ids = nullptr;
  std::int32_t channel_count = 0;
  std::vector<void*> wll_arrays;  // the water-level-line arrays, in order
};

// Solution scheme code of the workspace header.
enum SchemeCode : std::int32_t { kSchemeClassic = 1, kSchemeFastEngine = 2, kSchemeGrid = 3, kSchemeQuadtree = 4 };

// Scheme code from the solver selection and the fast-engine flag; 0 for a selection that
// cannot be.
std::int32_t scheme_code(std::int32_t solver_select, bool fast_engine);
// The banner line of the solver that will run.
std::string solver_banner(std::int32_t solver_select, bool fast_engine);

// Entry of the stage: check_only, IA(13), IA(14), L(18), L(20). An impossible selection
// ends the run.
void s3_entry_flags(const run_state::Workspace5& w, logical4& check_only);

// The two message-total lines of the end of set-up.
std::string warnings_total_line(int layer, int total);
std::string checks_total_line(int layer, int total);

// The message counters at the end of set-up, before they are reset for the time loop.
struct SetupMessageTotals {
  int total_errors = 0, total_warnings = 0, total_checks = 0;
  int layer_errors = 0, layer_warnings = 0, layer_checks = 0;
  bool saved = false;
};
SetupMessageTotals& setup_message_totals();

// Whether the run's 1D network is only the nodes that stage 1 generated for the boundary
// lines (QT lines without "A", 2D link lines), with no 1D/2D linkage.
bool generated_nodes_only();

// End of a normal stage: message totals saved and reset, workspace files closed, run
// times, start-up summary closed, banner, IA(16), IA(17), L(19).
void s3_end_of_setup(const run_state::Workspace5& w, std::int64_t total_cells, std::int64_t active_cells, bool one_d);

// The plot control file's lines (the file's contents, without line ends).
struct PlotControlInputs {
  std::string simulation_name;
  bool us_units = false;
  bool csv = false;
  bool nc = false;
  std::string gis_extension;  // e.g. ".shp"
};
std::vector<std::string> plot_control_lines(const PlotControlInputs& in);
// Output-format defaults, then the .kpc in `folder` (left open; its unit returned), the
// plot layers (through the services) and the plot-objects file (left open).
struct PlotFiles {
  int kpc_unit = 0;
  int objects_unit = 0;
};
PlotFiles write_time_series_setup(const std::string& folder, int log_unit);

// Outside 1D node links: counts of link kinds 1 to 4 and the summary lines; IA(19) is their
// sum.
struct LinkedNodeCounts {
  std::int32_t hx = 0, sx = 0, x1dh = 0, x1dq = 0;
  std::int32_t total() const { return hx + sx + x1dh + x1dq; }
};
LinkedNodeCounts count_link_kinds(std::span<const std::int32_t> kinds);
std::vector<std::string> linked_node_summary_lines(const LinkedNodeCounts& n);
void write_linked_node_summary(const run_state::Workspace5& w, std::span<const std::int32_t> kinds, int log_unit);

// Instability level: the value given (not below -99998) is kept; otherwise the highest
// ground among the domain's reversed-sign elevations, plus 10 m or its value in feet.
inline constexpr double kInstabilityUnset = -99998.0;
inline constexpr double kInstabilityMarginMetres = 10.0;
inline constexpr double kInstabilityMarginFeet = 32.808333329999996;
double derived_instability_level(double current, std::span<const real> reversed_elevations, bool us_units);

// The Zpt range check over every domain; ends the run on ERROR severity or stage errors.
struct ZptRange {
  double minimum = 9e29, maximum = -9e29;
  std::int32_t outside = 0;
  bool error_level = false;
};
ZptRange zpt_range_check(int log_unit, bool stage_errors);
// True when a single-precision build must warn about elevations above 1000.
bool needs_precision_warning(double maximum_zpt, int real_bytes);

// The stage's steps that a test may replace with a stand-in (from the start and after reset(),
// the stage's own), and those of what no build has yet, which stay empty: a model that needs
// one ends the run with a numbered message.
struct S3Services {
  // Geometry of domain d read into its workspace slices (grid reset, .kgc or legacy file,
  // sub-grid pre-processing).
  void (*read_domain_geometry)(int domain, int log_unit, const run_state::Workspace5& w) = nullptr;
  // The cells of output zone z within domain d.
  void (*define_output_zones)(int zone, int domain, const run_state::Workspace5& w) = nullptr;
  // Domain d's elevation array of reversed sign over its computational window.
  std::vector<real> (*instability_elevations)(int domain, const run_state::Workspace5& w) = nullptr;
  // The plot-output layers of the time series (points, lines, regions) in `folder`.
  void (*create_plot_layers)(const std::string& folder, int log_unit) = nullptr;
  // The 1D network's workspace.
  void (*setup_1d_network)(const run_state::Workspace5& w) = nullptr;
  // The boundary control file of domain d, open on `unit`; the SX connections it ignored and
  // the reserved SX cell places it left unused come back.
  void (*read_boundary_file)(int domain, int unit, int log_unit, const run_state::Workspace5& w, std::int32_t& ignored_sx,
                             std::int32_t& unused_sx) = nullptr;
  // The initial water volume of domain d's reporting-location regions added to their totals.
  void (*accumulate_rl_volumes)(int domain, const run_state::Workspace5& w) = nullptr;
  // Sub-grid sampling: the bed elevations of the depth output (grid solver).
  void (*sgs_depth_output_elevations)(int log_unit, const run_state::Workspace5& w) = nullptr;
  // Sub-domains: cells marked from their codes, regions read, nested domains linked to
  // their parents.
  void (*setup_subdomains)(int log_unit, const run_state::Workspace5& w) = nullptr;
  // A nested domain's values copied from its parent after the 2D data are initialised.
  void (*gather_from_parent)(int domain, int parent, const run_state::Workspace5& w) = nullptr;
  // 2D data of domain d, stage 1 or 2.
  void (*init_2d_data)(int domain, int stage, const run_state::Workspace5& w) = nullptr;
  // Boundary-cell checks of domain d (automatic HQ boundaries included); sets errors.
  void (*check_2d_input)(int domain, int log_unit, const run_state::Workspace5& w, bool& errors) = nullptr;
  // The start state's cell and face flags and flow-constriction face factors of domain d.
  void (*set_start_faces)(int domain, const run_state::Workspace5& w) = nullptr;
  // 2D/2D links of every domain; sets errors.
  void (*setup_2d2d_links)(int log_unit, const run_state::Workspace5& w, bool& errors) = nullptr;
  // Link elevation check layers of domain d; sets errors.
  void (*write_link_check_layers)(int domain, const run_state::Workspace5& w, bool& errors) = nullptr;
  // Structure flow groups and reporting-location links of domain d; adds to `groups`.
  void (*setup_structure_groups)(int domain, int log_unit, const run_state::Workspace5& w, std::int32_t& groups) = nullptr;
  // The remaining check files of every output zone.
  void (*write_check_files)(int log_unit, const run_state::Workspace5& w) = nullptr;
  // Zpt values of domain d against the range; updates the running extremes and counts.
  void (*check_zpt_values)(int domain, const run_state::Workspace5& w, double lower, double upper, const std::string& severity,
                           ZptRange& range) = nullptr;
  // Redundant perimeter of domain d trimmed; output-zone limits set.
  void (*trim_2d_grid_extent)(int domain, int log_unit, const run_state::Workspace5& w) = nullptr;
  // Mesh files, high-resolution grid output and check DEMs.
  void (*write_mesh_files)(int log_unit, const run_state::Workspace5& w) = nullptr;
  void (*setup_grid_output)(int log_unit, const run_state::Workspace5& w) = nullptr;
  // Map-output files of the TMO, KGO and netCDF formats that must exist before the first
  // step (the flood viewer's are started by the stage itself).
  void (*start_map_output)(int log_unit, const run_state::Workspace5& w) = nullptr;
  // The map output formats this build can write, and the structure maxima records.
  void (*setup_run_outputs)() = nullptr;
  // Whole quadtree model set-up (geometry to mesh, boundaries, initial data, checks).
  void (*quadtree_setup)(int log_unit, const run_state::Workspace5& w, bool& errors) = nullptr;
  // Total and active 2D cells at the end of set-up.
  void (*cell_counts)(std::int64_t& total, std::int64_t& active) = nullptr;
  // Back to the stage's own steps.
  void reset();
};
S3Services& s3_services();
KIVRAN_SERVICES(s3_services, read_domain_geometry, define_output_zones, instability_elevations,
                create_plot_layers, setup_1d_network, read_boundary_file,
                accumulate_rl_volumes, sgs_depth_output_elevations,
                setup_subdomains, gather_from_parent, init_2d_data, check_2d_input, set_start_faces,
                setup_2d2d_links, write_link_check_layers, setup_structure_groups, write_check_files,
                check_zpt_values, trim_2d_grid_extent, write_mesh_files, setup_grid_output, start_map_output,
                setup_run_outputs, quadtree_setup, cell_counts)

// The plot-output layers ("_PLOT_P", "_PLOT_L", "_PLOT_R") in `folder`, made the current
// layers of the plot-object writers.
void create_plot_layers(const std::string& folder, int log_unit);

// The whole stage.
void kivran_s3(const run_state::Workspace5& w, logical4& check_only, const OutsideScheme& outside);

}  // namespace kivran::stages
