#pragma once
// The model's inputs as the engine hands them over after initialisation: the mesh with its
// elevations and initial water, sub-grid curves, maximum fields and hazard thresholds;
// materials, soils and the cell and face factors; time series and hydrograph layers.
// Every array is copied in; the caller's arrays are not kept.

#include <cstdint>

#include <vector>

#include "kivran/real.h"
#include "ortis_model.h"
#include "solver_graphs.h"

namespace kivran::ortis {

using i32 = std::int32_t;

class SolverFrame;

// A cell number (1-based) of the mesh: one outside would be read or written past the cell
// arrays by the stages.
bool in_mesh(i32 cell);
// The first of the n 1-based cells outside the mesh, refused as "<what> <i>, cell <c> is not
// in the mesh"; true when all are in.
bool cells_in_mesh(SolverFrame& frame, i32 n, const i32* cells, const char* what);
// The launch grid of a point set of n, logged with its tag ("po", "sx", "hx").
Grid logged_grid_for(i32 n, const char* tag);

void set_cell_mesh(const i32* const ints[11], const real* const reals[5], i32* error);
// Face mesh: the two cells and material, then the two spare reals, elevation and velocity.
void set_face_mesh(bool uFaces, const i32* const ints[3], const real* const reals[4], i32* error);
void set_cell_sgs(const real* const z[4], i32* error);
void set_face_sgs(bool uFaces, const real* const z[7], i32* error);
void set_face_sgs_mannings(bool uFaces, const real* const z[4], i32* error);
void set_kl(i32* error);
void set_b(const real* c, i32* error);
void add_maximum(bool scalar, const i32* ids, const real* coeffs, i32* error);
void set_hazard_thresholds(const i32* index, const real* threshold, i32* error);

void add_material(const double values[6], const double nDepths[8], const double nValues[8], i32* error);
void add_soil(i32 type, const double params[8], i32* error);
void set_soil_ids(const i32* ids, i32* error);
void set_soil_capacity(const real* capacity, i32* error);
void set_mannings_layer(const real* cellN, const real* uN, const real* vN, i32* error);
void set_area_factors(const real* factors, i32* error);
void set_width_factors(const real* u, const real* v, i32* error);
void set_form_losses(const real* u, const real* v, i32* error);
void add_var_form_loss(i32 n, const i32* faces, const i32* types, const real* levels, const real* widths,
                       const real* losses, i32* error);

}  // namespace kivran::ortis

namespace kivran::ortis {

// Time series: which list a scalar graph joins.
enum class GraphList { kHydrograph, kBoundary, kBoundaryTracer, kHydroTracer };
void add_graph(GraphList list, i32 bcType, i32 interpolationType, i32 nPoints, const double* t, const double* data,
               i32 triggerIndex, i32 triggerDirection, double triggerValue, i32* error);
void set_shear_stress(i32 nPoints, const double* t, const double* sx, const double* sy, i32* error);
// The cells hydrograph k (the layer's number) feeds, with a share each; cells 1-based.
void add_hydrograph_layer(i32 nCells, const i32* cells, const double* shares, i32* error);
// Value of a scalar graph at a time, watching the evaluation group values for its trigger.
double hydrograph_value(solvers::GraphRecord& g, double time, const std::vector<double>& groups);

}  // namespace kivran::ortis

namespace kivran::ortis {

// Drainage and the 1D connections; cells 1-based.
void add_pit_curve(i32 nPoints, const double* depths, const double* discharges, double coefficient, i32* error);
void add_pipes0(i32 n, const i32* pitCells, const i32* pitCurves, const i32* outletCells, i32* error);
// Points of pipe networks of type 1: network, node, cell (1-based), curve (1-based; a
// negative kind for a node without curve) and the four point values.
void add_pipes1(i32 n, const i32* networkIds, const i32* nodeIds, const i32* pointCells, const i32* pointCurves,
                const double* const values[4], i32* error);
void add_sx(i32 n, const i32* cells, const i32* ids, i32* error);
void add_hx(i32 n, const i32* cells, const i32* nodes, const i32* types, i32* error);
void add_var_z(i32 n, const i32* ids, const i32* triggers, const i32* kinds, const double* triggerData,
               const double* levels, i32* error);
// The flows (positive into the cell) and concentrations at the SX points for the next run.
void push_sx_sources(const double* flows, const double* concentrations);

// Evaluation groups, plot output and the gridded inputs.
void add_evaluation_group(i32 nPoints, i32 groupType, const i32* elements, const double* factors,
                          const double* pointValues, const double* data1, const double* data2, const i32* kinds,
                          i32* error);
void add_plot_output(i32 nPoints, const i32* cells, const i32* types, i32* error);
void set_gridded_rainfall(const real* rainfall, i32* error);
void set_gridded_shear_stress(double time, const real* u, const real* v, i32* error);
void set_spatial_weir_factors(const real* u, const real* v, i32* error);
void add_z_adjustment(const real* zAdj, i32* error);

}  // namespace kivran::ortis
