#pragma once
// The map output's run-time services that read the stages' workspace: the auto-terminate
// test at output times (the monitored cells and their wet history live in the workspace),
// and the working domain's fields of a grid-solver run, which binds no classic domains.

#include <cstdint>
#include <span>

#include "classic_solver/classic_domain.h"
#include "kivran/real.h"
#include "run_state/workspace_refs.h"

namespace kivran::run_outputs {

// Called by the map output's stage entry point before each call of the driver: the
// workspace of the call, and at the first call the run's auto-terminate settings.
void prepare_run_outputs(const run_state::WorkspaceRefs& w, bool first_call);

// The fields the map output reads of domain d: the classic scheme's bound domain, or on the
// grid solver a view of the workspace's second-level copies and output-time flags.
const classic_solver::ClassicDomain<real>* map_output_domain(int d);

// Grid solver, at an output time after the levels' second-level copy: a cell is wet where its
// depth exceeds the wet/dry depth, a face where either cell beside it stands above the face.
void set_output_wet_flags(int d, const run_state::Workspace5& w);

// The flags of set_output_wet_flags over the active window of g from one domain's fields: its
// cell codes, levels and beds (cells, u- and v-faces, each stored as a depth below datum).
struct OutputWetFields {
  std::span<const std::int32_t> code;
  std::span<const real> h, zc, zu, zv;
  std::span<std::int32_t> wet;
  std::span<std::int8_t> uwet, vwet;  // a byte each
};
void output_wet_flags(const classic_solver::SolverGrid& g, double wet_dry_depth, const OutputWetFields& f);

// Set-up: a zone asking for a map output format whose writer this build lacks ends the run
// before it starts, not at its first output time; the structure-flow locations get their
// maxima records.
void check_map_output_writers();
void setup_run_outputs();

// A step's structure flows (when extremes are tracked every step) kept where they are the
// largest so far: the QS lines' from the plot output, the network's structure groups' from
// the 1D step's totals. At a plot-output time of a run with a 1D network (po_due), each
// record's flow also goes into the structure-flow series at the 1D record of that time.
// At the end of the run the _SHmx.csv table, unless already written.
void track_structure_maxima(double time, bool po_due = false);
void write_structure_maxima();

// At the end of the run: the calibration layer's points in domain d (made current) with the
// run's highest water level there, from the cells that were ever wet.
void write_calibration_points(std::int32_t domain, std::int32_t file_index);

// The auto-terminate test's running maximum of the Z0 hazard, copied and assessed per domain.
// The zone's cell flags on domain d as set-up left them in the workspace.
std::span<const logical4> zone_cells(int zone, int d);
void auto_terminate_copy(int d);
void auto_terminate_assess(int d, double time);

}  // namespace kivran::run_outputs
