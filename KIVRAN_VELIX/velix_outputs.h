#pragma once
// Turbulence and tracer fields, tracked maxima and hazard exceedance, evaluation
// groups and plot output of the grid solver, and the restart file.

#include <cstddef>
#include <cstdint>

#include "velix_state.h"

namespace kivran::velix {

// Inputs (behind the exports).
void set_kl(const real* k, const real* l, int* err);
void set_b(const real* b, int* err);
void add_maximum(bool vector, const std::int32_t* descriptor, const real* params, int* err);
void add_evaluation_group(int nPoints, int reduction, const std::int32_t* i, const std::int32_t* j,
                          const real* weight, const real* referenceElevation, const real* layerDepths,
                          const real* layerFactors, const std::int32_t* pointType, int* err);
void pull_evaluation_group_data(real* values, std::int32_t* pointIndex);
void add_plot_output(int nPoints, const std::int32_t* i, const std::int32_t* j, const std::int32_t* type,
                     int* err);
void pull_scalar_maximum(int index, real* maximum, real* time);
void pull_vector_maximum(int index, real* u, real* v, real* time);
// The bed shear stress of every computed cell at the model's present state, by the same
// arithmetic as a tracked bed shear stress maximum; dry cells give 0.
void pull_bed_shear_stress(real cutoffDepth, real* tau);

// Restart file.
void save_restart_file(const char* name, std::size_t length, int* err);
void load_restart_file(const char* name, std::size_t length, std::int32_t* ny, std::int32_t* nx,
                       double* restartTime, real* dtStar, const std::int32_t* loadElevations, int* err);

// Hooks of initialisation, pre-run, the run loop and finalise.
// Allocates the slab's output fields (on host slabs the tracked maxima only as their
// descriptors, see fill_tracked_maxima); kAllocation on failure.
void allocate_output_fields(const Model& m, Slab& sl, int* err);
// Makes the slab's tracked maxima and their times at their start value, once: on host
// slabs they are made when a run, a pull or a restart first needs them, so that a model
// that is only checked (set up and pre-run) never holds them. kOk, or kAllocation (its
// error logged, the fields not made) when there is no memory for them; nothing after
// the first call that succeeds.
int fill_tracked_maxima(const Model& m, Slab& sl);
// The same for every slab: kAllocation when some slab's could not be made.
int fill_tracked_maxima(Model& m);
// Copies the evaluation points into every slab and sizes the group results (host side).
void prepare_evaluation_groups(Model& m);
// Extracts, gathers and reduces the evaluation groups; every slab of one parallel
// region calls it together (it holds barriers).
void calculate_evaluation_groups(Model& m, int s);
// Their second half, once each slab's point values are in its result buffer: the slabs'
// values gathered, weighted and reduced into the group results (barriers as above).
void reduce_evaluation_groups(Model& m, int s);
// Tracked maxima and threshold exceedance of an accepted step ending at t.
void process_maxima(const Model& m, Slab& sl, double t, double dt);
// The same for the interior cells of row i of a host slab (its live spans only, where
// it keeps them: a wet cell is live); process_maxima takes every row so, and the
// post-process takes them row by row as it goes (see post_process_takes_maxima).
void row_maxima(const Model& m, Slab& sl, int i, double t, double dt);
// The maxima of the plain types and the velocity as vector loops over the live spans of
// each row, in the post-process (on by default). Off, every cell through the routines
// of one cell, in a pass after the post-process, with the same bits: the tests compare
// the two.
void set_vector_maxima(bool on);
bool vector_maxima_enabled();
// The slab's plot-output values into its buffer.
void extract_plot_output(const Model& m, Slab& sl);
// Merges the slabs' plot-output buffers into column `count` of the caller's table.
void store_plot_output(const Model& m, int count, double* poValues);
void reset_outputs(Model& m);

// Rebuilds everything derived from the state (depths, fluxes, halos, spare state)
// after a restart load (velix_run.cpp).
void rebuild_after_load(Model& m, bool depths_loaded = false, bool previous_length_loaded = false);

}  // namespace kivran::velix
