#include "run_outputs/qt_plot_output.h"

#include <algorithm>
#include <cmath>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "core/text.h"
#include "quadtree_results/qt_mesh_picker.h"
#include "quadtree_results/qt_po_locations.h"
#include "quadtree_results/qt_po_results.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "gis/gis_open.h"
#include "time_step/po_series.h"
#include "time_step/po_writer.h"
#include "run_state/workspace_services.h"

namespace kivran::run_outputs {

int plot_output_time_count() {
  const commands::ControlSettings& cs = commands::control_settings();
  const double start = std::max(static_cast<double>(cs.times.time_series_output_start),
                                static_cast<double>(cs.times.start_time));
  const double interval = static_cast<double>(cs.output_timing.time_series_output_interval);
  if (interval <= 0.0001) return 0;
  return 2 + static_cast<int>(std::floor((static_cast<double>(cs.times.end_time) - start) * 3600.0 / interval));
}

void prescan_quadtree_plot_output(run_state::DomainCounts& counts, const std::string& label, int log_unit) {
  namespace qr = quadtree_results;
  const int unit = control_passes::control_file_stack().main_unit;
  qr::MeshCellPicker picker;
  qr::read_plot_output_locations(unit, log_unit, true, picker);
  qr::QtPoStore& z = qr::qt_po_store();
  z.time_capacity = plot_output_time_count();
  qr::allocate_qt_po(log_unit);
  // The walk rewinds the main control file before it reads.
  qr::read_plot_output_locations(unit, log_unit, false, picker);
  counts.po_location_count = z.location_count;
  counts.po_line_count = 0;
  counts.lp_segment_count = 0;
  if (z.location_count > 0) run_state::scan_run_state().time_series_output = true;
  if (log_unit > 0) {
    const std::string lab = core::pad(label, 12);
    run_state::s2_log_line(log_unit, lab + ": Number of PO Time Series Locations:..." +
                              core::pad_left(std::to_string(counts.po_location_count), 6));
  }
}

void write_quadtree_plot_output(int& po_unit, int log_unit) {
  namespace qr = quadtree_results;
  const commands::ControlSettings& cs = commands::control_settings();
  const time_step::PoWriterSettings w = time_step::po_writer_settings_from_run();
  time_step::PoRunState& run = time_step::po_run();
  qr::QtPoFileSettings s;
  s.run_name = w.run;
  s.control_file = w.control_file;
  s.po_base = w.main_base;
  s.plot_folder = w.plot_folder;
  s.csv_time_unit = w.time_unit;
  s.excel_start_days = w.excel_start;
  s.csv_format = w.csv;
  s.extremes = w.extremes;
  s.start_hours = std::max(static_cast<double>(cs.times.time_series_output_start), static_cast<double>(cs.times.start_time));
  s.interval_s = static_cast<double>(cs.output_timing.time_series_output_interval);
  s.n_out = qr::qt_po_store().n_out;
  s.kpc_unit = run.kpc.pending ? run.kpc.unit : 0;
  // With a 1D part the 1D output keeps the time-series layer; the 2D objects join it when it
  // is open. The csv files are written either way.
  const bool one_d = cs.domains.linkage_1d2d || cs.solver.virtual_pipe;
  s.ts_layer = !one_d && control_passes::ts_output_wanted("<TS>");
  // Beside the other schemes' time-series layer, in the plot folder's gis folder.
  s.gis_base = w.plot_folder + "gis\\" + w.run;
  s.gis_extension = std::string(core::trim(control_passes::first_pass_settings().gis_output_extension));
  s.shapefile = gis::gisCheckFileFormat(s.gis_extension, false) != 1;
  int layer = one_d ? run.layer : 0;
  qr::write_qt_po_files(po_unit, log_unit, false, s, layer);
  run.layer = layer;
}

output_formats::TsPoInputs quadtree_ts_objects(bool series) {
  output_formats::TsPoInputs po;
  po.quadtree = true;
  quadtree_results::QtPoStore& z = quadtree_results::qt_po_store();
  const int reached = std::min(z.n_out, z.time_capacity);
  int column = 0;  // the evaluation's columns: object after object, type after type
  for (const cell_selection::QtPoObject& o : cell_selection::qt_model().po_objects) {
    output_formats::QtPoObject& out = po.objects.emplace_back();
    out.name = o.name;
    out.types.assign(o.types.begin(), o.types.end());
    for (std::size_t t = 0; t < o.types.size(); ++t) {
      ++column;
      if (!series) continue;
      std::vector<double>& values = out.series.emplace_back();
      if (static_cast<std::size_t>(column) * static_cast<std::size_t>(std::max(z.time_capacity, 0)) > z.results.size())
        continue;
      for (int k = 1; k <= reached; ++k) values.push_back(z.result(k, column));
    }
  }
  return po;
}

}  // namespace kivran::run_outputs
