#pragma once
// What a domain's inputs will need, counted before anything is read: the geometry layers of
// its .kgc, its plot outputs and the boundaries of its .kbc.

#include <array>
#include <cstdint>
#include <string>

#include "commands/pass2_records.h"
#include "run_state/scan_counts.h"
#include "stages/setup_s2.h"
#include "run_state/workspace.h"

namespace kivran::stages {

struct StageOneWork;

// The six plot-output sizes of set-up stage s2 from the pre-scan's counts: locations, flow
// lines, longest flow line, largest object plus one, profile segments, longest segment.
void plot_output_sizes(const commands::PlotOutputCounts& c, std::int32_t out[6]);
// Plot-output counts of a domain over the control-file tree (the pre-scan of pass 2).
void prescan_domain_plot_outputs(int log_unit, int domain, int n_domains, std::int32_t counts[6]);
// The boundary file's sizing pass for set-up stage s2: the counts of S2Services::scan_bc_file.
void scan_domain_bc_file(int bc_unit, int log_unit, int domain, StageOneWork& work,
                         std::int32_t counts[kBcScanFields], bool& stream);

// The GIS layer scan of a domain's .kgc; `sgs` when sub-grid sampling is on.
void scan_kgc_layers(const std::string& kgc, const std::string& label, run_state::DomainCounts& counts, bool sgs,
                     int log_unit);
// The plot-output prescan of a domain.
void prescan_plot_output(int domain, int n_domains, run_state::DomainCounts& counts, const std::string& label, int log_unit);

// Options of the boundary record that come from the control file.
struct BcRecordOptions {
  bool sx_times_ten = true;      // off for a defaults level of PRE 2008-08 or older
  bool rf_one_per_cell = false;  // RAINFALL GAUGE == ONE PER CELL
  bool gridded_rainfall = false;
  bool parent_of_nested = false;
};
// The boundary scan of a domain's .kbc; the record starts from zeros for every domain.
void scan_boundaries(const std::string& kbc, int domain, const std::string& label, std::int64_t padded_cells,
                     StageOneWork& work, const BcRecordOptions& options, run_state::DomainCounts& counts, int log_unit);
// Fills the derived fields of the record and the run-wide flags and maxima.
void complete_bc_record(run_state::BcSizeRecord& r, std::int32_t hx_max_length, const BcRecordOptions& options,
                        run_state::DomainCounts& counts);

}  // namespace kivran::stages
