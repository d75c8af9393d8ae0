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

// Hands back the memory of the field's slice (its whole pages) once no reader is left for it
// in this run: the field reads as zeros afterwards. A field the workspace does not hold whole
// (it lives outside the workspace in this run) is left as it is.
void release_workspace_field(int domain, WsField f, const Workspace5& w);

// Hands back the pages of the domain's slices in kClassicUnusedSlices, before anything is
// written beside them, so that no large page of a neighbouring slice spreads over them.
void release_classic_unused_slices(int domain, const Workspace5& w);

// The same for a field the domain keeps in storage of its own (its slice is not full size in
// this run): its whole pages go back and the grid, still in place, reads as zeros. A field in
// the workspace is left as it is.
void release_own_grid(int domain, WsField f);
// Hands back the memory of the geometry reader's cells-on flags once the check layers that
// draw them are written.
void release_check_cell_flags(int domain);

// Forgets the grids bound by an earlier run, which point into that run's workspace.
void forget_domain_geometry();

}  // namespace kivran::run_state
