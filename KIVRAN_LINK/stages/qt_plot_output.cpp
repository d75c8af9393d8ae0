/*
 * Sizes and loads a quadtree domain's plot output locations by walking the main control file
 * twice, with the store's allocation between the walks, then hands the location count to the
 * caller's domain counts.
 */
#include "stages/qt_plot_output.h"

#include <algorithm>
#include <cmath>

#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "core/text.h"
#include "quadtree_results/qt_po_locations.h"
#include "stages/setup_s2.h"
#include "stages/workspace_services.h"

namespace kivran::stages {

int plot_output_time_count() {
  const commands::ControlSettings& cs = commands::control_settings();
  const double start = std::max(static_cast<double>(cs.times.time_series_output_start),
                                static_cast<double>(cs.times.start_time));
  const double interval = static_cast<double>(cs.output_timing.time_series_output_interval);
  // A zero, tiny or negative interval gives no output times and never reaches the division below.
  if (interval <= 0.0001) return 0;
  // Times are in hours and the interval in seconds: from 1 to 3 at 300, 2 + floor(7200 / 300) =
  // 26, one more than the 25 instants with both ends included.
  return 2 + static_cast<int>(std::floor((static_cast<double>(cs.times.end_time) - start) * 3600.0 / interval));
}

void prescan_quadtree_plot_output(DomainCounts& counts, const std::string& label, int log_unit) {
  namespace qr = quadtree_results;
  const int unit = control_passes::control_file_stack().main_unit;
  qr::read_plot_output_locations(unit, log_unit, true);
  qr::QtPoStore& z = qr::qt_po_store();
  z.time_capacity = plot_output_time_count();
  qr::allocate_qt_po(log_unit);
  // The walk rewinds the main control file before it reads.
  qr::read_plot_output_locations(unit, log_unit, false);
  counts.po_location_count = z.location_count;
  counts.po_line_count = 0;
  counts.lp_segment_count = 0;
  // Only ever raised here, so a domain without locations leaves an earlier domain's request
  // standing.
  if (z.location_count > 0) scan_run_state().time_series_output = true;
  if (log_unit > 0) {
    const std::string lab = core::pad(label, 12);
    s2_log_line(log_unit, lab + ": Number of PO Time Series Locations:..." +
                              core::pad_left(std::to_string(counts.po_location_count), 6));
  }
}

}  // namespace kivran::stages
