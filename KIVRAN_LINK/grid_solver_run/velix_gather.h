#pragma once
// The grid solver's model gathered from the run's settings, the working domain's workspace
// fields and its boundary slots, for the hand-over of grid_solver_coupling.

#include <cstdint>
#include <span>
#include <vector>

#include "grid_solver_coupling/velix_initialise.h"
#include "kivran/export.h"
#include "kivran/real.h"
#include "run_state/workspace_refs.h"

namespace kivran::grid_solver_run {

// The working domain's model from the workspace (the domain made current first).
void gather_model(int domain, real* a, std::int32_t* ia, logical4* l, double* dd, char* c,
                  grid_solver_coupling::VelixModel& m);
// The run's settings both solver libraries read (the working domain made current first), and
// the materials and soils files' tables.
void gather_solver_settings(grid_solver_coupling::VelixSettings& s);
void gather_materials_and_soils(std::vector<grid_solver_coupling::VelixMaterial>& materials,
                                std::vector<grid_solver_coupling::VelixSoil>& soils);
// The tracer's mass outputs as the hand-over left them: the mass file's rows, each cell's mass.
void velix_tracer_mass_outputs(bool& total, bool& per_cell);
// The cells' area factors (storage reduction) handed to the library, empty without them.
std::span<real> velix_area_factors(int domain);
// After the hand-over: the step the model start carried into element 15 of the real workspace.
void store_velix_results(const grid_solver_coupling::VelixModel& m, real* a);

void reset_velix_gather();

// The evaluation groups the model's hand-over gave the library (the coupling pulls them).
int velix_evaluation_groups();
// The evaluation group (0: none) of each route of the model, in route order.
std::span<const int> velix_route_groups();
// A reporting point (kind 0), line (1) or region (2), 1-based among its kind, and the
// evaluation group whose value is its 2D level, flow or volume.
struct VelixRlLink {
  int kind = 0, location = 0, group = 0;
};
std::span<const VelixRlLink> velix_rl_links();
// The structure lines' groups, by the line's plot-output structure number (1-based).
std::span<const grid_solver_coupling::VelixStructureRecord> velix_structure_records();
// The cells whose levels the operating controls read, each with its evaluation group.
std::span<const grid_solver_coupling::VelixLevelCell> velix_level_cells();
// The working domain's water levels at the start of a grid solver run (domain made current).
std::span<real> velix_start_levels(int domain, const run_state::Workspace5& w);

}  // namespace kivran::grid_solver_run
