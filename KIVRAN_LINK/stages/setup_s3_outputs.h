#pragma once
// Set-up stage 3's last steps over the finished start state: the remaining check files
// (structure-group tables and each output zone's grid, elevation-point and face-point
// layers), the elevation range check, the trimming of the grid solver's windows and the
// output zones' cell limits, the grid output set-up (high-resolution grids, check DEMs,
// interpolation factors), the receptor names and the model's cell counts.

#include <cstdint>
#include <string>
#include <vector>

#include "cell_selection/grid_check_layers.h"
#include "cell_selection/structure_groups.h"
#include "grid_solver_run/velix_sgs.h"
#include "gridded_inputs/grid_factors.h"
#include "gridded_inputs/hr_grids.h"
#include "run_state/check_layer_paths.h"
#include "stages/setup_s3.h"
#include "run_state/map_output_grids.h"
#include "run_state/structure_group_tables.h"
#include "time_step/grid_trim.h"

namespace kivran::stages {


// The fields of domain d's grid check layers for output zone z, from its geometry and start
// state. Grids the run does not hold are read as zeros; `store` keeps what the views point
// at (the zone's cell flags as bytes, the zeros) and must outlive the result.
struct GridCheckStore {
  std::vector<std::uint8_t> output_cells;
  std::vector<real> zero_reals;
  std::vector<std::int32_t> zero_ints;
  grid_solver_run::SgsCheckStore sgs;  // the sub-grid records as the layers read them
};
cell_selection::GridCheckArrays grid_check_arrays(int domain, int zone, const run_state::Workspace5& w,
                                                  GridCheckStore& store);
cell_selection::GridCheckSettings grid_check_settings(int domain);

// The "_Str_Grp_All" and "_Str_Grp_Multi" tables of `counted` groups, as wanted.
void write_structure_group_files(int log_unit, std::int32_t counted);

// The hook of the remaining check files: each zone's "_grd_check", "_zpt_check" and
// "_uvpt_check" layers over every domain, then the modules' own check layers.
void write_remaining_check_files(int log_unit, const run_state::Workspace5& w);

// The hook of the Zpt range check of domain d (the current domain).
void check_domain_zpts(int domain, const run_state::Workspace5& w, double lower, double upper,
                       const std::string& severity, ZptRange& range);

// Each domain's windows after trimming (grid solver), index d - 1; empty when not trimmed.
std::vector<time_step::DomainWindows>& trimmed_windows();
// The hook of the perimeter trimming of domain d (the current domain).
void trim_domain_extent(int domain, int log_unit, const run_state::Workspace5& w);
// Every output zone's cell limits on every domain: a zone without a region takes the
// domain's (output) window, one with a region the overlap of its own and the domain's.
void set_zone_cell_limits(int n_domains);

// The map-output mesh (nodes at cell corners and centres) that grid output interpolates
// from; the mesh writer fills it.
gridded_inputs::MapMesh& map_output_mesh();
// Drops the map output's mesh, its node lists and the grids' interpolation factors: a
// check-only run writes no map after set-up, and a grid solver's check goes on to hand the
// model over, the library's own state beside what set-up kept.
void release_map_output_meshes();
// Releases the mesh writer's node values (each node's elevation and material) once the
// map-output mesh holds its own, unless an output zone asks for a format that reads them.
void release_unread_node_values();
// The hook of the grid output set-up.
void setup_domain_grid_output(int log_unit, const run_state::Workspace5& w);

// Receptor and reporting-location names: the receptor types, the level and flow records.
struct ReceptorLinks {
  std::vector<std::int32_t> types;
  std::vector<std::string> level_records, flow_records;
  std::vector<std::string> names;
  int n_names = 0;
  void reset() { *this = ReceptorLinks{}; }
};
ReceptorLinks& receptor_links();

// The hook of the model's 2D cell counts: every cell of every domain, and the active ones.
void count_2d_cells(std::int64_t& total, std::int64_t& active);

// The hook of map-output start-up: the mesh-point writer's settings are taken, the whole
// model's KMO (TMO) headers and every zone's .kgo headers written and the netCDF rasters
// defined.
void start_domain_map_output(int log_unit, const run_state::Workspace5& w);

// The output mesh files of every domain and the mesh the map output reads.
void write_mesh_files(int log_unit, const run_state::Workspace5& w);

// The bed stays as set up for the whole run: no variable Z shape and no morphology change it.
bool run_bed_is_static();

}  // namespace kivran::stages
