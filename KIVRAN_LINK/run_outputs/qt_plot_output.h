#pragma once
// The plot-output stages of a quadtree model: stage s2's reading of its plot-output and
// reporting locations onto the mesh (count, allocate, read).

#include <string>

#include "output_formats/ts_netcdf_file.h"
#include "run_state/scan_counts.h"

namespace kivran::run_outputs {

// The number of plot-output times a run can reach: its outputs from the series start (not
// before the run's) to the end, with one either side; 0 without an interval.
int plot_output_time_count();

// The quadtree form of the plot-output prescan: the locations counted, the store allocated
// and the locations read onto the mesh; the domain's counts take the location count.
void prescan_quadtree_plot_output(run_state::DomainCounts& counts, const std::string& label, int log_unit);

// The end of a quadtree run: the PO, MM and per-kind files and the time-series layer from
// the evaluated columns, through the run's PO csv unit (reopened).
void write_quadtree_plot_output(int& po_unit, int log_unit);

// The mesh's plot-output locations as the time-series netCDF file takes them: each object
// with its types and, with `series`, each type's evaluated column over the outputs reached.
output_formats::TsPoInputs quadtree_ts_objects(bool series);

}  // namespace kivran::run_outputs
