#pragma once
// What the run (velix_run.cpp) takes from a step's stages (velix_step.cpp): the halo
// exchanges, the time step's length, the graphs, the boundary tables, the derived
// fields after a change of the state, one attempt at a step and the sums after it.
// Private to the library.

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "velix_state.h"

namespace kivran::velix::stepping {

using Clock = std::chrono::steady_clock;
inline double elapsed_ms(Clock::time_point since) {
  return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

using Member = RealField Slab::*;

// The halo exchanges' counts start anew with every team.
void reset_halo_counts();
// Refreshes the two halo rows on each side of slab s from its neighbours.
void sync_fields(Model& m, int s, std::initializer_list<Member> fields);
// The same on device slabs, on their device buffers (up to five fields): through the
// neighbours' memory with peer access, else packed into exchange buffers that pass
// through the host. Every slab of the team calls it at the same point.
void sync_fields_on_devices(Model& m, int s, std::initializer_list<Member> fields);

// The time step that lands the remaining interval in whole steps near dtStar.
void choose_dt(RunState& r);
// Value of a graph at x; a trigger watches the evaluation group results.
using solvers::evaluate_graph;
using solvers::evaluate_vector_graph;
// Boundary level tables for the coming step (every slab of the team calls it).
void update_boundary_tables(Model& m, int s, double time);

// Sizes the counts the derivative blocks' combines wait on, before a team runs.
void size_pending_blocks(const Model& m);
// The derived-field exchange of a stage, when it is left to the derivatives that
// follow: slab s has reached exchange (its derived rows are final) and still has to
// fetch the fluxes of its upper halo row from the slab above (0: nothing left).
struct PendingHalo {
  std::uint32_t exchange = 0;
};
// After a change of the state: halos, hy of the halos, derived fields and their
// halos; with leaveHalos the derived fields' halos are left to the derivatives that
// follow.
PendingHalo post_update(Model& m, int s, bool all_hy, bool evaluate, bool leaveHalos = false);
// Whether the model's features let a stage leave out the cells it cannot change.
bool active_cells_allowed(const Model& m);
// Whether a step's sources may differ from the last step's.
bool sources_each_step(const Model& m);
// One attempt at the step of slab s: 0 accepted, 1 repeat (the same on every slab).
int attempt(Model& m, int s);
// The attempts at the step of slab s, by `attempt_once` (attempt, or its device form): a
// fixed step once, an adaptive one until it is accepted, the repeats run out or the step
// falls below the model's smallest. False when the run stops (the verdicts are the team's:
// every slab returns the same); slab 0 logs the error and sets *err.
bool attempt_step(Model& m, int s, int (*attempt_once)(Model&, int), int* err);
// The verdict on a trial state from every slab's control numbers (one thread, at the
// barrier after the trials): the next target step, and for an accepted step the clock.
void judge_step(Model& m);
// The weight of the later gridded-stress frame at a time.
double shear_weight(const Model& m, double time);
// The step's mass-balance volumes from every slab's row accounts of the attempt (every
// slab of the team calls it).
void end_attempt_mass_balance(Model& m);
// The state and its step-start copy exchange their roles.
void swap_roles(Slab& sl);
// The run table row after an accepted step at the display interval.
void write_run_table_row(Model& m);
// The sums over the slabs of their post-processes (one thread, at a barrier); returns
// how many cells raised a maximum.
std::uint32_t take_state_sums(Model& m);
void add_step_totals(Model& m);
// The total of one kind of a row account (Slab::rowAmounts or rowFlows, of kinds a
// row) over every slab's own rows, in the grid's row order.
double rows_total(const Model& m, std::vector<double> Slab::*field, int kinds, int kind);

}  // namespace kivran::velix::stepping
