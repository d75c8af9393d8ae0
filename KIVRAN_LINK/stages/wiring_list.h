#pragma once
// The services of a run: every table through which a folder reaches a subsystem above it
// (and every single hook of that kind) is filled here, once, by set-up stage 1 before
// anything else. A folder's own routines are never installed: it calls them, or holds them
// as the defaults of a table that tests stand in for. An entry left empty is a service this
// build does not have; a model that needs it ends with ERROR 0090.

namespace kivran::stages {

// One line per service, grouped by the folder that owns the table, the folders in their
// KIVRAN_LINK_FOLDERS order (three runs of it: the base, control files and outputs; the
// model inputs, the 2D scheme and the 1D network; the sub-grid steps, the couplings, the
// quadtree, the fast engine and the stages' own tables).
void install_run_services();

}  // namespace kivran::stages
