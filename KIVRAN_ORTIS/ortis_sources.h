#pragma once
// What the outside world puts into a quadtree model's cells: the levels of boundary cells
// and the rings marked next to them, hydrograph inflows and rainfall, material losses, and
// soil infiltration with its store. Each is a stage (kernel on GPU hardware, loop on CPU
// hardware); every total that feeds a boundary or a source is summed by slot in rising cell
// order, so the threads do not change a bit.

#include <cstdint>

namespace kivran::ortis {

// The per-run lists the source stages walk, made once the mesh and inputs are final: the
// boundary-graph cells and the cells of hydrograph regions, each in rising order, and the
// hardware copies of the hydrograph tables.
bool prepare_sources();
// Marks every ordinary cell next to a cell whose code lies below code (as unsigned) with
// code: -14 gives the first ring around boundary-graph and HX cells, -13 the second.
void stage_cells_adjoining(std::int32_t code);
// Every boundary graph at model time t: the boundary cells' flow sums, the graph values
// (level graphs of type 2 looked up by the flow), the inflow velocity ratios and tracer
// values, then the boundary cells' depths.
void update_boundaries(double t);
// The hydrograph sources of a step of dt starting at t: each hydrograph's flooded area and
// volume, its rate at the step's middle, then its share into the cells' rainfall and source
// rates. Run after the rates are cleared.
void hydrograph_rates(double t, double dt);
void stage_apply_hydrograph();
// Rainfall first fills a material's initial loss, then loses its continuing loss.
void stage_apply_material_loss(double dt);
// The infiltration rate of every cell, and the soil store after an accepted step.
void stage_calc_infiltration(double t, double dt);
// True when a full soil handed water back to the surface.
bool stage_update_infiltration(double dt);
// Soil water through every u-face, then every v-face, from the bed slope and the upslope
// store; a face with a soil-less cell on either side carries none. The soil store update
// then takes each cell's net soil inflow with its infiltration.
void stage_calc_interflow();
// Variable Z shapes at model time t: shapes whose trigger holds start, running shapes move
// their element's elevation along their transition, finished ones return or stop. Then
// every shape that started in this call is named in the log. True when an element moved.
bool update_var_z(double t, std::uint32_t iStep);

// The exchanges with the 1D network between runs, flows positive into the 2D cell: depths,
// face flows and concentrations at the SX points; the HX cells' net face inflows over the
// steps since the last pull; HX levels into their cells' depths; the 1D levels that trigger
// variable Z shapes; the flows of the outlets of pipe networks of type 1.
void pull_sx_depths(double* depths, double* faceFlows, double* concentrations);
void pull_hx_sources(double* flows);
// The HX cells' net inflows booked with a stage of the step (`weight` its share, `first`
// the step's first stage), and the step of dt once accepted.
void book_hx_stage(double weight, bool first);
void book_hx_step(double dt);
void push_hx_levels(const double* levels);
void push_var_z_1d_levels(const double* levels);
void pull_pipe_network1_outflows(double* outflows);

}  // namespace kivran::ortis
