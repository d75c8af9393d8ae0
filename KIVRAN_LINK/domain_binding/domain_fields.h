#pragma once
// The storage of a 2D domain's fields named in the workspace field table: the domain's
// workspace slice when the layout made it full size in this run, otherwise storage of its
// own, kept per domain for the rest of the run. The start state, its checks and the classic
// solver all reach a field here, so each sees what the others wrote.

#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "kivran/real.h"
#include "run_state/workspace_refs.h"
#include "run_state/workspace_fields.h"

namespace kivran::domain_binding {

// The field of `domain` on grid g, set to `fill` (a fresh field, for the stage that first
// fills it).
std::span<real> bind_real_field(int domain, run_state::WsField f, const run_state::Workspace5& w, const classic_solver::SolverGrid& g,
                                real fill = real(0));
std::span<std::int32_t> bind_int_field(int domain, run_state::WsField f, const run_state::Workspace5& w,
                                       const classic_solver::SolverGrid& g, std::int32_t fill = 0);
// A flag field of the table (a logical slice) a byte each, in storage of the domain's own
// beside the workspace, whose slice it leaves unwritten. Set to `fill` as bind_real_field.
std::span<classic_solver::Flag> bind_flag_field(int domain, run_state::WsField f, const classic_solver::SolverGrid& g,
                                                classic_solver::Flag fill = 0);
// The same field as it stands.
std::span<real> real_field(int domain, run_state::WsField f, const run_state::Workspace5& w, const classic_solver::SolverGrid& g);
std::span<std::int32_t> int_field(int domain, run_state::WsField f, const run_state::Workspace5& w, const classic_solver::SolverGrid& g);
std::span<classic_solver::Flag> flag_field(int domain, run_state::WsField f, const classic_solver::SolverGrid& g);
// True when the field of the domain lives in its workspace slice.
bool field_in_slice(int domain, run_state::WsField f, const run_state::Workspace5& w, const classic_solver::SolverGrid& g);

// Hands back, on each of a classic run's domains, the fields that set-up alone reads, once the
// check files are written: the bed as the geometry left it (the boundary reader keeps it with
// the bed and the start state takes the SX inverts from it), the faces' cell width factors (the
// geometry's blockage, drawn by the check layers) and the six legacy geometry grids (the start
// state makes the wave and wind stresses from them). Each reads as zeros afterwards.
void release_classic_set_up_fields(int n_domains, const run_state::Workspace5& w);
// The same for the start levels, once the start state and the 1D network's first call have
// read them (its reporting points' first levels); kept where the user routines hold a view.
void release_classic_start_levels(int n_domains, const run_state::Workspace5& w);

// A domain's own storage dropped (its start state is built afresh), or every domain's (a new run).
void forget_domain_fields(int domain);
void reset_domain_fields();

}  // namespace kivran::domain_binding
