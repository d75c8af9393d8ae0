#pragma once
// What the end of a run reports but only set-up knows: the run's identity, files, units,
// times and cell counts for the run summary and the simulations-log record, and the
// simulations logs that record is appended to.

#include <cstdint>

namespace kivran::stages {

// Fills run_report_data() and end_of_run_settings() from the set-up records.
void fill_run_report(std::int64_t total_cells, std::int64_t active_cells, bool one_d_active);

}  // namespace kivran::stages
