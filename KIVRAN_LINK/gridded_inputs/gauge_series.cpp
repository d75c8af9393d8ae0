/*
 * Fetches one named series from the boundary database by running the same lookup twice: the first
 * pass, with one-entry buffers, learns the number of values, and the second fills buffers of that
 * size. Each pass starts from a freshly built call record, so only the count carries over from the
 * sizing pass.
 */
#include "gridded_inputs/gauge_series.h"

#include <algorithm>

#include "boundary_database/bc_database.h"
#include "commands/control_settings.h"
#include "core/text.h"

namespace kivran::gridded_inputs {

namespace bd = kivran::boundary_database;

namespace {

bd::BoundaryCall base_call(const std::string& type, const std::string& name, int value_columns, int log_unit) {
  const commands::ControlSettings& cs = commands::control_settings();
  bd::BoundaryCall call;
  call.bc_counter = 0;  // the generators' own numbering: the run's count is left as it was
  call.description = std::string(1000, ' ');
  call.bc_type = type;
  call.bc_label = "for gridded " + type;
  call.bc_name = std::string(core::trim(name));
  call.database_file = cs.files.bc_database_file;
  bd::add_run_events(call);
  // Time takes the first column, so one value column makes two.
  call.column_count = 1 + value_columns;
  call.extra_text = std::string(60, ' ');
  call.log_unit = log_unit;
  return call;
}

}  // namespace

GaugeSeries read_gauge_series(const std::string& type, const std::string& name, int value_columns, bool size_only,
                              int log_unit) {
  GaugeSeries s;
  bd::BoundaryCall sizing = base_call(type, name, value_columns, log_unit);
  sizing.size_only = true;
  std::array<std::vector<real>, bd::kMaxColumns> work;
  for (std::size_t c = 0; c < work.size(); ++c) {
    work[c].assign(1, real(0));
    sizing.column[c] = work[c];
  }
  sizing.capacity = 1;
  bd::extract_boundary_from_database(sizing);
  s.count = sizing.value_count;
  s.error = sizing.error_flag;
  // On this return the vectors stay empty, while count holds what the lookup reported.
  if (size_only || s.error) return s;
  bd::BoundaryCall call = base_call(type, name, value_columns, log_unit);
  const int n = std::max(s.count, 1);
  for (std::size_t c = 0; c < work.size(); ++c) {
    work[c].assign(static_cast<std::size_t>(n), real(0));
    // The buffers are bound again because assign may have moved their storage.
    call.column[c] = work[c];
  }
  call.capacity = n;
  bd::extract_boundary_from_database(call);
  s.error = call.error_flag;
  // The count is held to the buffer size so that the copies below stay within it; a negative count
  // copies nothing.
  s.count = std::min(call.value_count, n);
  const auto k = static_cast<std::size_t>(std::max(s.count, 0));
  s.time.assign(work[0].begin(), work[0].begin() + static_cast<std::ptrdiff_t>(k));
  s.value1.assign(work[1].begin(), work[1].begin() + static_cast<std::ptrdiff_t>(k));
  s.value2.assign(work[2].begin(), work[2].begin() + static_cast<std::ptrdiff_t>(k));
  return s;
}

}  // namespace kivran::gridded_inputs
