#pragma once
// Bridges between entry points that callers reach through a hook and the routines that do
// the work elsewhere in the engine: the flood viewer's grid frame of a domain, the record
// count of a GIS object layer, the look-up of a prepared 1D table, the labels of hazard
// cut-offs, the release of the quadtree model at the end of a run, the auto-terminate set-up
// of stage 3, the grid check layers a geometry control file asks for, and the first read of
// a MetDesk rainfall series.

#include <string>
#include <string_view>

#include "geometry_control/kgc_state.h"
#include "run_state/workspace_refs.h"

namespace kivran::run_outputs {

// Stage 3, the model's one domain: pass 2's auto-terminate flags into the domain's workspace
// slice (where the assessment of the time loop reads them), the tracked outputs checked, the
// monitored cells settled and the monitor file opened.
void setup_domain_auto_terminate(int log_unit, const run_state::Workspace5& w);

// A geometry control file's "domains", "grid" or "zpts" check layer of the working domain,
// one layer per command.
void write_kgc_check_layers(std::string_view kind, std::string_view path, int log_unit,
                            const geometry_control::KgcGrids& grids);

// A MetDesk rainfall series opened and its geometry derived before the run; no values read.
void open_metdesk_rainfall(const std::string& file, int log_unit);

// The end of a run's plot output: every stored sample rewritten, then a plot-control file
// that no write during the run completed closed.
void final_plot_output(int po_unit, int log_unit, const run_state::WorkspaceRefs& w);

}  // namespace kivran::run_outputs
