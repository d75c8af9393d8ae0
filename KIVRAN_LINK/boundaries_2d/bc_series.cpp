/*
 * Fills one boundary database call from a request, making strings of the request's views and
 * adding the run's events and zero-flow settings.
 */
#include "boundaries_2d/bc_series.h"

#include <string>

#include "commands/control_settings.h"

namespace kivran::boundaries_2d {

boundary_database::BoundaryCall bc_series_call(const BcSeriesRequest& q) {
  namespace bd = boundary_database;
  bd::BoundaryCall b;
  b.bc_counter = q.counter;
  b.check_unit = q.check_unit;
  b.bc_type = std::string(q.type);
  b.node_id = "0";
  b.bc_label = std::string(q.label);
  b.bc_name = std::string(q.name);
  b.database_file = std::string(q.database_file);
  bd::add_run_events(b, q.event_text, q.event_name);
  b.column_count = q.column_count;
  b.sub_type = std::string(q.flags);
  b.extra_text = std::string(60, ' ');
  b.log_unit = q.log_unit;
  // The zero-flow settings come from the run's shared control settings, not from the request.
  const commands::BoundaryEventSettings& events = commands::control_settings().bc_events;
  b.zero_before = events.bc_zero_flow_start;
  b.zero_after = events.bc_zero_flow_end;
  return b;
}

}  // namespace kivran::boundaries_2d
