#pragma once
// Rainfall and source-area inflows, infiltration, gridded forcing fields,
// variable form loss and variable elevation shapes.

#include <cstdint>

#include "velix_log.h"
#include "velix_state.h"

namespace kivran::velix {

// Inputs behind the exports.
void set_gridded_rainfall(const real* rainfall, int* err);
void set_gridded_shear_stress(real time, const real* tauX, const real* tauY, int* err);
void set_spatial_wrf(const real* wrfU, const real* wrfV, int* err);
void add_z_adjustment(const real* zAdj, int* err);
// Columns along nx first (m), rows along ny second (n), both 1-based; 3 of each,
// 4 timing values and 2 elevations per shape.
void add_var_z(int n, const std::int32_t* m, const std::int32_t* nn, const std::int32_t* type, const real* tv,
               const real* z, int* err);
void push_var_z_1d_levels(const real* levels);
// Soil store, residual capacity and infiltration rate of every cell.
void pull_soil_state(real* ci, real* sc, real* ir);

// Value of a graph at time x (the run loop's evaluation, velix_run.cpp).
double graph_value(GraphRecord& g, double x);

// Pre-run, host side: the tables the step-start stages read; kAllocation on failure.
int prepare_forcing(Model& m, Frame& frame);
// Run loop, every slab's thread before the barrier that ends the step before (or
// that starts the run): the slab's flood counts (with hydrographs), from the state
// the coming step starts from.
void count_step_sources(Model& m, int s);
// Lists each slab's stream and seed cells for the counts and the source areas (see
// SlabForcing), once its codes and stream order are in place and again after any
// change from outside; the cells' flood depths are counted anew at the next count.
void list_source_cells(Model& m);
// The counts and source areas over the listed cells (on by default, the same outcome
// as over every cell; the tests compare the two).
void set_source_lists(bool on);
// Whether the step's sources come from hydrographs: then one thread, at that
// barrier, sums the slabs' flood counts into the step's source rates.
bool distributes_sources(const Model& m);
void distribute_sources(Model& m, double time);
// Then, after the barrier: rainfall, source areas and infiltration of every slab for
// the step m.run.t, m.run.dt.
void stage_step_sources(Model& m, int s);
// Step evaluation after an accepted step.
void stage_interflow(const Model& m, Slab& sl);
void stage_update_infiltration(const Model& m, Slab& sl, double dt);
void stage_variable_form_loss(const Model& m, Slab& sl);
// Slab 0 between the barriers of the variable elevation stage: every point's state
// machine at time t, over the levels of whichever slab holds its cells, and the
// elevation each writes this step (forcing.varZWrite, NaN none).
void decide_variable_z(Model& m, double t);
// Every slab's thread together (holds barriers); t is the new model time.
void stage_variable_z(Model& m, int s, double t);
void reset_forcing(Model& m);

}  // namespace kivran::velix
