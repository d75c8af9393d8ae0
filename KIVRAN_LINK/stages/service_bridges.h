#pragma once
// Bridges between entry points that callers reach through a hook and the routines that do
// the work elsewhere in the engine, where the two disagree only in their signatures: the
// flood viewer's grid frame of a domain, the record count of a GIS object layer, the
// look-up of a prepared 1D table, the labels of hazard cut-offs and the release of the
// quadtree model at the end of a run.

namespace kivran::stages {

// Installs the bridges; the stage wiring calls it once per run.
void install_service_bridges();

}  // namespace kivran::stages
