/*
 * Turns each output zone's switches and the run's control settings into a layout, and defines the
 * zone's already created netCDF file from it. define_netcdf_map_files walks the zones in order.
 * For each requested format it builds the shared layout, adds that format's grid frame and passes
 * both to define. The resulting file handles go into the table behind nc_zone_files, at the same
 * index as the zone. The zone records must therefore already hold their file ids when this runs.
 */
#include "run_outputs/nc_map_setup.h"

#include <algorithm>
#include <string>

#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "gis/gis_layer_table.h"
#include "map_output/nc_raster_file.h"
#include "map_output/nc_raster_writes.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/output_zone_cells.h"
#include "module_runs/ad_module_run.h"
#include "run_state/setup_s2_state.h"
#include "run_state/summaries.h"
#include "run_state/stage_services_record.h"

namespace kivran::run_outputs {
namespace {

namespace cp = kivran::control_passes;
namespace mo = kivran::map_output;

// What every file of the run shares.
mo::NcRasterLayout run_layout(const cp::ZoneOutputRecord& zone) {
  // The grid's size, cell size and origin stay unset here, because the raster and cell-centred
  // files get them from different places; the caller fills them in before define.
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::MapOutputSettings& m = cs.map_output;
  mo::NcRasterLayout l;
  l.title = zone.name_part;
  l.build_text = cp::zone_outputs().run.build_text;
  l.us_units = cp::unit_constants().us_customary;
  l.time_units = cs.extras.netcdf_output_time_unit;
  l.reference_date = cs.extras.netcdf_output_start_date;
  l.projection_wkt = gis::gis_settings().shp_projection_text;
  l.projection = gis::gis_settings().model_projection;
  l.maxima = zone.settings.maxima;
  l.minima = zone.settings.minima;
  l.track_time = m.maximums_track_time == 2;
  if (m.time_output_cutoff) {
    // A negative count gives no cut-offs, and a count above kNcMaxCutoffs is cut down to it.
    const int n = std::clamp(m.time_output_cutoff_count, 0, mo::kNcMaxCutoffs);
    for (int c = 0; c < n; ++c)
      l.cutoff_values.push_back(
          static_cast<double>(m.time_output_cutoff_values[static_cast<std::size_t>(c)]));
    // Kinds other than -1 and 100 are a hazard number plus 100: kind 103 takes the label of hazard
    // 3.
    l.cutoff_label = m.time_output_cutoff_kind == -1 ? "depth"
                     : m.time_output_cutoff_kind == 100
                         ? "v_x_d"
                         : output_formats::hazard_label(m.time_output_cutoff_kind - 100);
  }
  // The user-selected quantities whose times of maximum are kept, and the hazards in order.
  for (int t : {cp::kTypeE, cp::kTypeBss, cp::kTypeSp})
    if (zone.state.nc.maximum[static_cast<std::size_t>(t)][0] > 0 ||
        zone.state.cc.maximum[static_cast<std::size_t>(t)][0] > 0)
      l.derived_maximum_types.push_back(t);
  const cp::HazardOutputList& h = cp::zone_outputs().hazards;
  // The hazard codes are 1-based, so slot 0 is never read and the loop runs up to and including
  // the count.
  for (int i = 1; i <= std::min(h.count, cp::kMaxHazardOutputs); ++i)
    l.hazard_labels.push_back(cp::hazard_output_label(h.code[static_cast<std::size_t>(i)]));
  l.mass_unit = module_runs::ad_link().mass_unit_word;
  // Every AD domain lists the same constituents; the first that lists them names them.
  if (cs.modules.ad_active)
    for (const std::vector<std::string>& names : commands::ad_constituents().names)
      if (!names.empty()) {
        l.constituents = names;
        break;
      }
  return l;
}

mo::NcRasterFile define(bool cell_centred, const cp::NcMapRecord& marks, const mo::NcRasterLayout& l,
                        int log_unit) {
  // An id below 1 means the zone's record holds no file to define; this is logged and goes to the
  // exit routine.
  if (marks.ncid < 1) {
    core::write_console_and_log(log_unit, "ERROR - should not be here [nc_map_format and nc%ncid=0]");
    core::gis_exits();
  }
  mo::NcRasterFile f = mo::nc_raster_file_from(marks);
  mo::nc_raster_define(cell_centred, f, l, log_unit);
  // The value is written only after the definition, since a netCDF variable must exist before it
  // takes data. The start time is converted to the layout's time unit first.
  if (f.has_static_time) {
    const double start = static_cast<double>(commands::control_settings().times.start_time);
    mo::nc_put_static_time(f, f.static_time_varid, mo::nc_time_in_units(start, l.time_units));
  }
  return f;
}

}  // namespace

ZoneGridWindow zone_grid_window(int zone) {
  const run_state::MapGrid& grid = run_state::setup_s2_state().map_grid;
  ZoneGridWindow w;
  w.r2 = static_cast<std::int32_t>(grid.rows);
  w.c2 = static_cast<std::int32_t>(grid.cols);
  const output_formats::ZoneCells& cells = output_formats::output_zone_cells().zone(zone);
  // Only a zone drawn from a layer replaces the full-grid window set above.
  if (cells.from_layer) {
    w.r1 = cells.first_row, w.r2 = cells.last_row;
    w.c1 = cells.first_col, w.c2 = cells.last_col;
  }
  // Rows and columns count from 1, hence the -1: with c1 = 5 and dxo = 10 the corner lies 40 east
  // of xo, and with c1 = 1 on xo itself.
  w.x0 = grid.xo + (w.c1 - 1) * grid.dxo;
  w.y0 = grid.yo + (w.r1 - 1) * grid.dyo;
  return w;
}

void define_netcdf_map_files(int log_unit) {
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  std::vector<mo::NcZoneFiles>& files = mo::nc_zone_files();
  // Every entry is reset, so a zone without a netCDF format keeps an empty one and the indices
  // still match the zones.
  files.assign(zones.size(), {});
  const run_state::MapGrid& grid = run_state::setup_s2_state().map_grid;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const cp::ZoneOutputRecord& zone = zones[z];
    cp::zone_outputs().current_zone = static_cast<int>(z);
    if (zone.settings.format[cp::kSlotNc]) {
      mo::NcRasterLayout l = run_layout(zone);
      const ZoneGridWindow w = zone_grid_window(static_cast<int>(z));
      l.nx = w.cols();
      l.ny = w.rows();
      l.cell_size = grid.dxo;
      l.x0 = w.x0;
      l.y0 = w.y0;
      files[z].raster = define(false, zone.state.nc, l, log_unit);
    }
    // The cell-centred file belongs to the first zone alone. Domain 1 is made the working domain,
    // where that service is set, before the frame is taken.
    if (z == 0 && zone.settings.format[cp::kSlotCc]) {
      if (run_state::stage_services().kdinit_2d_domain != nullptr) run_state::stage_services().kdinit_2d_domain(1);
      mo::NcRasterLayout l = run_layout(zone);
      mo::nc_cell_centred_frame(l);
      files[z].cell_centred = define(true, zone.state.cc, l, log_unit);
    }
  }
}

}  // namespace kivran::run_outputs
