#include "run_outputs/service_bridges.h"
#include "run_outputs/qt_plot_output.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "boundaries_2d/init_2d.h"
#include "boundary_database/bc_1d_services.h"
#include "cell_selection/grid_check_layers.h"
#include "cell_selection/qt_values.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "commands/pass3.h"
#include "commands/settings_echo.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/zone_outputs.h"
#include "core/curve_interp.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_open.h"
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/raster_grids.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_state/setup_s2_state.h"
#include "flood_viewer/waterride_start.h"
#include "run_state/workspace_fields.h"
#include "time_step/po_series.h"
#include "time_step/po_writer.h"
#include "run_state/workspace_refs.h"
#include "run_state/summaries.h"
#include "run_state/end_of_run_settings.h"
#include "run_outputs/auto_terminate.h"

namespace kivran::run_outputs {

namespace {

namespace cel = kivran::cell_selection;
namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

template <class T>
cel::GridView<T> view_of(const gc::GridView<T>& g) {
  if (g.data == nullptr || g.nx < 1 || g.ny < 1) return {};
  return {std::span<const T>(g.data, static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)), g.nx};
}

}  // namespace

void setup_domain_auto_terminate(int log_unit, const rs::Workspace5& w) {
  constexpr int kDomain = 1;  // auto termination runs on single-domain models only
  const rs::Workspace5 none{};
  boundaries_2d::Init2dDomain& d = domain_binding::init_2d_domain(kDomain, none);
  const std::size_t cells = d.g.cells();
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const std::string flags_slice(rs::kAutoTerminateFlagsSlice), wet_slice(rs::kPreviousWetSlice);
  const std::vector<commands::DomainCellArrays>& pass2 = commands::domain_plot_outputs().cells;
  const std::vector<std::int32_t>* selected = pass2.empty() ? nullptr : &pass2.front().auto_terminate;
  const auto too_small = [&](const std::string& slice) {
    return layout.size_of(slice, kDomain) < static_cast<std::int64_t>(cells);
  };
  // The flags are the control file's, stored by pass 2 on the same padded grid; a grid or
  // slice of another size would monitor cells the user never chose.
  if (w.ia == nullptr || w.l == nullptr || cells == 0 || d.grids.code.size() < cells ||
      too_small(flags_slice) || too_small(wet_slice) ||
      (selected != nullptr && !selected->empty() && selected->size() != cells))
    stop("ERROR 0212 - The auto-terminate cell flags do not match the 2D domain's grid.",
         "2D Domain = " + std::string(core::trim(d.name)));

  const std::span<std::int32_t> flags(w.ia + (layout.offset(flags_slice, kDomain) - 1), cells);
  const std::span<logical4> wet(w.l + (layout.offset(wet_slice, kDomain) - 1), cells);
  std::fill(flags.begin(), flags.end(), 0);
  if (selected != nullptr && !selected->empty()) std::copy(selected->begin(), selected->end(), flags.begin());

  // The assessment at map-output times reads the control file's conditions from its own record.
  const commands::ControlSettings& cs = commands::control_settings();
  AutoTerminateState& at = auto_terminate_state();
  at.enabled = cs.series_display.auto_terminate;
  at.start_time = cs.times.auto_terminate_start_time;
  at.dv_value_tolerance = cs.series_display.auto_terminate_dv_value_tolerance;
  at.dv_cell_tolerance = cs.series_display.auto_terminate_dv_cell_tolerance;
  at.wet_cell_tolerance = cs.series_display.auto_terminate_wet_cell_tolerance;
  check_auto_terminate_outputs();
  setup_auto_terminate_monitor(d.g.nx, d.g.ny, d.grids.code.first(cells), flags, wet, log_unit,
                               control_passes::first_pass_settings().log_base_path);
}

void write_kgc_check_layers(std::string_view kind, std::string_view path, int log_unit,
                            const gc::KgcGrids& g) {
  const commands::ControlSettings& cs = commands::control_settings();
  cel::GridCheckArrays a;
  a.code = view_of(g.code);
  a.material_c = view_of(g.mat[0]);
  a.material_u = view_of(g.mat[1]);
  a.material_v = view_of(g.mat[2]);
  a.iwl = view_of(g.iwl);
  a.zh = view_of(g.zh);
  a.zc = view_of(g.zc);
  a.zu = view_of(g.zu);
  a.zv = view_of(g.zv);
  a.cell_friction = view_of(g.cnm);
  // The reader's cells-on flags are 4-byte logicals: true when the lowest bit is set.
  std::vector<std::uint8_t> on;
  if (g.cell_on.data != nullptr) {
    on.resize(static_cast<std::size_t>(g.cell_on.nx) * static_cast<std::size_t>(g.cell_on.ny));
    for (std::size_t k = 0; k < on.size(); ++k) on[k] = (g.cell_on.data[k] & 1) != 0 ? 1 : 0;
    a.output_cell = {std::span<const std::uint8_t>(on), g.cell_on.nx};
  }

  cel::GridCheckSettings s;
  s.solver_select = cs.solver_select;
  s.fast_engine = cs.solver.gpu_solver;
  s.land_cells_included = cs.end_stage.gux_with_land_output;
  s.timing_report = cs.extras.timing_mod;
  s.map_cutoff_depth = static_cast<double>(cs.map_output.map_cutoff_depth);
  // The sampling statistics and output elevations do not exist while the geometry is being
  // read: the layers show the elevations as read.
  s.sgs = false;
  cel::write_grid_check_layers(std::string(kind), std::string(core::trim(path)), log_unit, true,
                               gc::domain_2d(), std::max(cs.domains.two_d_domain_count, 1), a, s);
}

void open_metdesk_rainfall(const std::string& file, int log_unit) {
  // A series left open by an earlier model in this process is closed first, so that this
  // read opens the new file and derives its geometry.
  gridded_inputs::metdesk_grid_cache().reset();
  std::int32_t format = gridded_inputs::kFormatMetDesk;
  gridded_inputs::read_bc_grid(file, log_unit, true, {}, format, gridded_inputs::kGridBcRain);
}

// The end of a run rewrites the plot output from every stored sample (its final write),
// then closes a plot-control file that no write during the run completed.
void final_plot_output(int po_unit, int log_unit, const rs::WorkspaceRefs&) {
  int unit = po_unit;
  if (commands::control_settings().solver_select == 3)
    write_quadtree_plot_output(unit, log_unit);
  else if (time_step::po_run().count > 0)
    time_step::fplot1(unit, log_unit, false);
  rs::end_of_run_settings().po_csv_unit = unit;
  if (commands::control_settings().map_output.output_approach_2016 && time_step::po_run().kpc.pending)
    time_step::close_plot_control_file();
}

}  // namespace kivran::run_outputs
