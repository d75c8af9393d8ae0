#pragma once
// The grids of a 2D domain bound to its workspace slices, kept per domain for the run.

#include "geometry_control/kgc_state.h"
#include "run_state/workspace_fields.h"
#include "run_state/workspace_refs.h"

namespace kivran::run_state {

// The domain's grids as views into the workspace. A field whose slice is not full size in
// this run (shared, aliased or one element: the feature is off) gets storage of its own,
// kept per domain for the rest of the run, so a reader never writes past a slice.
geometry_control::KgcGrids bind_domain_grids(int domain, const Workspace5& w);
// True when the field of the domain lives in its workspace slice.
bool field_in_workspace(int domain, WsField f);
// The grids bound by the last geometry read of the domain (empty views before it).
const geometry_control::KgcGrids& domain_geometry(int domain);

// Forgets the grids bound by an earlier run, which point into that run's workspace.
void forget_domain_geometry();

}  // namespace kivran::run_state
