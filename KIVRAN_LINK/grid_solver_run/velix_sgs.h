#pragma once
// The sub-grid records of domain 1 where the run needs them: handed to the grid solver's
// model, checked at its faces, turned into the depth-output bed elevations, answered for
// the automatic HQ boundaries and shown in the Zpt check layer.

#include <array>
#include <vector>

#include "cell_selection/grid_check_layers.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "gridded_inputs/grid_factors.h"
#include "kivran/real.h"
#include "run_state/workspace_refs.h"

namespace kivran::grid_solver_run {

// The model's sub-grid tables: views of the records (cells p1..p4, faces p1..p7 and the
// Manning's n coefficients, the cells' centre, mean and median elevations).
void gather_velix_sgs_tables(grid_solver_coupling::VelixModel& m);
// CHECK 3520 over domain 1's faces (Method B).
void check_sgs_face_minima(int log_unit);
// Each element's depth-output bed elevation of domain 1 by the depth-output method.
void set_sgs_depth_output_elevations(int log_unit, const run_state::Workspace5& w);
// What the Zpt check layer reads of a domain's sub-grid records, held while it is written:
// the statistics of the four element kinds, the extended diagnostics of cells and faces and
// the material ids sampled along each face.
struct SgsCheckStore {
  std::vector<double> statistics;
  std::vector<std::array<double, 7>> diagnostics;
  std::vector<std::vector<int>> face_materials;
};
void sgs_check_layer_arrays(int domain, cell_selection::GridCheckArrays& a, SgsCheckStore& store);
// The check DEMs' node values of domain 1 (of the quadtree mesh with `quadtree`) into their
// first slot: mode 1 each node's lowest elevation, another mode its depth-output bed
// elevation.
void sgs_check_dem_values(int mode, bool quadtree, gridded_inputs::MapMesh& mesh);
// At an output time: the cells' averaged depths of domain 1 from the grid solver into the
// cell records' hav, for the sub-grid depth output.
void pull_sgs_cell_average_depths();
// The automatic HQ boundaries' cell answer.
void sgs_hq_cell_conveyance(int log_unit, const real* bed_depth, int domain, int i, int j, real level, real& depth,
                            real& wet_fraction, real& conveyance);

}  // namespace kivran::grid_solver_run
