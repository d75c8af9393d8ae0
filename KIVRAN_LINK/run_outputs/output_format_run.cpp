#include "run_outputs/output_format_run.h"

#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "commands/interface_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "commands/pass3.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/text.h"
#include "elevation/element_stores.h"
#include "gis_objects/domain_2d.h"
#include "output_formats/breakline_zh.h"
#include "output_formats/cyclone_track.h"
#include "output_formats/netcdf_check.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "output_formats/ts_netcdf_file.h"
#include "run_state/end_of_run_settings.h"
#include "run_outputs/qt_plot_output.h"
#include "run_state/workspace_refs.h"
#include "run_outputs/structure_links.h"
#include "time_step/po_series.h"

namespace kivran::run_outputs {
namespace {

namespace of = output_formats;
namespace nr = kivran::network_reader;

double snap_tolerance() { return static_cast<double>(commands::control_settings().gis.snap_tolerance); }

}  // namespace

void count_cyclone_track(int log_unit, const std::string& layer, const std::string&, std::int32_t& points,
                         bool& error) {
  std::vector<of::CycloneTrackRow> none;
  of::read_cyclone_track(log_unit, layer, snap_tolerance(), true, none, points, error);
}

void read_cyclone_track(int log_unit, const std::string& layer, bool& error) {
  std::int32_t counted = 0;
  of::read_cyclone_track(log_unit, layer, snap_tolerance(), false, of::cyclone_track_table(), counted, error);
}

namespace {

// The plot-output entries of every domain as the file sees them; with `series`, each
// entry's values at the output times. Entries without a location are not written, and a
// flow line merged into an earlier one of its name is skipped.
of::TsPoInputs plot_output_entries(bool series) {
  if (commands::control_settings().solver_select == 3) return quadtree_ts_objects(series);
  of::TsPoInputs po;
  const auto& tables = commands::domain_plot_outputs().tables;
  const time_step::PoRunState& run = time_step::po_run();
  for (std::size_t d = 0; d < tables.size(); ++d) {
    std::vector<of::PoLocation>& out = po.domains.emplace_back();
    const time_step::PoValueTable* values = d < run.po.size() ? &run.po[d] : nullptr;
    for (std::size_t k = 0; k < tables[d].entries.size(); ++k) {
      const commands::PoEntry& e = tables[d].entries[k];
      of::PoLocation& l = out.emplace_back();
      const int column = static_cast<int>(k) + 1;
      l.type = e.type;
      l.name = e.name;
      l.count = e.i2 > 0 ? 1 : 0;
      l.skip = values != nullptr && values->is_merged(column);
      if (series && values != nullptr && column <= values->npo)
        for (int slot = 1; slot <= values->nslots; ++slot) l.series.push_back(static_cast<double>(values->at(slot, column)));
    }
  }
  return po;
}

}  // namespace

void create_time_series_netcdf(int log_unit) {
  const commands::ControlSettings& cs = commands::control_settings();
  of::TsNcFile& f = of::ts_nc_file();
  const std::string name(core::trim(control_passes::simulation_naming().simulation_name));
  const double start = static_cast<double>(cs.times.time_series_output_start) > -99998.0
                           ? static_cast<double>(cs.times.time_series_output_start)
                           : static_cast<double>(cs.times.start_time);
  const double interval = static_cast<double>(cs.output_timing.time_series_output_interval);
  f.fill_value = static_cast<float>(cs.series_display.time_series_null_value);
  f.n_times = interval > 0.0 ? time_step::po_capacity(static_cast<double>(cs.times.end_time), start, interval) - 1 : 1;
  f.file_name = std::string(core::trim(commands::run_file_names().plot_folder)) + name + "_TS.nc";
  static constexpr const char* kUnits[] = {"hours", "minutes", "days"};
  const std::int32_t unit = cs.extras.netcdf_output_time_unit;
  if (unit < 1 || unit > 3) {
    core::console_line("Should not be here [netcdf time unit] - please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  f.time_unit = kUnits[unit - 1];
  f.reference_time = cs.extras.netcdf_output_start_date;
  const of::TsPoInputs po = plot_output_entries(false);
  of::ts_nc_count_po(po);
  // The network's lists in output order: channels with their element codes, nodes.
  nr::Network1d& net = nr::network_1d();
  const nr::Results1d& results = nr::results_1d();
  const auto in_order = [](const std::vector<std::int32_t>& order, std::int32_t k) {
    return static_cast<std::size_t>(k) <= order.size() ? order[static_cast<std::size_t>(k - 1)] : k;
  };
  std::vector<std::int32_t> element_codes;
  std::vector<std::string> channel_ids, node_ids;
  for (std::int32_t k = 1; k <= f.n_channels; ++k) {
    const std::int32_t c = in_order(results.channel_output_order, k);
    const bool known = c >= 1 && static_cast<std::size_t>(c) <= net.channels.size();
    element_codes.push_back(known ? net.channel(c).kind : 0);
    channel_ids.push_back(known ? net.channel(c).id : std::string());
  }
  for (std::int32_t k = 1; k <= f.n_nodes; ++k) {
    const std::int32_t n = in_order(results.node_output_order, k);
    node_ids.push_back(n >= 1 && static_cast<std::size_t>(n) <= net.nodes.size() ? net.node(n).id : std::string());
  }
  const std::array<std::vector<nr::RlRecord>, 3>& rl = nr::reporting_locations().tables;
  of::ts_nc_create(log_unit, static_cast<std::int32_t>(rl[0].size()), static_cast<std::int32_t>(rl[1].size()),
                   static_cast<std::int32_t>(rl[2].size()), name, control_passes::build_identity().build_text,
                   cs.extras.netcdf_output_compression_level, element_codes);
  of::ts_nc_write_time(log_unit, start, interval);
  of::ts_nc_write_1d_names(node_ids, channel_ids);
  of::ts_nc_write_names(po);
  write_rl_names_to_netcdf();
  of::netcdf_sync(f.ncid);
}

void write_time_series_netcdf() { of::ts_nc_write_final(plot_output_entries(true)); }

namespace {
// The breakline records from the thin Z lines that the geometry reader kept for the
// high-resolution output: one record per corner a line's crossed faces end at, the faces
// themselves, and the lines in the order read.
void fill_breakline_zh_table(const gis_objects::Domain2D& d) {
  const elevation::HrThinLineLists& l = elevation::hr_thin_line_lists();
  const elevation::HrPolylineStore& lines = elevation::hr_polyline_store();
  of::BreaklineZhTable& t = of::breakline_zh_table();
  t.reset();
  for (const elevation::HrCorner& c : l.h) {
    of::BreaklineZhPoint p;
    p.i = c.key1, p.j = c.key2;
    p.x1 = c.x1, p.x2 = c.x2, p.y1 = c.y1, p.y2 = c.y2;
    p.breakline = c.polyline;
    t.points.push_back(p);
  }
  for (const elevation::HrFace& f : l.u) t.u_faces.emplace_back(f.key1, f.key2);
  for (const elevation::HrFace& f : l.v) t.v_faces.emplace_back(f.key1, f.key2);
  for (std::size_t k = 0; k < lines.x.size() && k < lines.y.size(); ++k) t.breaklines.push_back({lines.x[k], lines.y[k]});
  t.snap_distance = d.cell_size;
  t.nx = d.nx;
  t.ny = d.ny;
  t.built = true;
}
}  // namespace

void prepare_breakline_zh_points(int log_unit) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.map_output.hr_thin_z_line_output_adjust) fill_breakline_zh_table(gis_objects::domain_2d());
  of::process_brk_intrp_zh(log_unit, [](int i, int j) {
    double x = 0, y = 0;
    gis_objects::domain_2d().corner_point(i, j, x, y);
    return std::pair{x, y};
  });
}

}  // namespace kivran::run_outputs
