// The counts of set-up stage s2 handed to the geometry reader as the capacities of its lists.

#include <algorithm>

#include "commands/control_settings.h"
#include "elevation/element_stores.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "stages/setup_s2.h"
#include "run_state/setup_s2_state.h"
#include "stages/sizing_scans.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

void load_shape_kind_settings(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  elevation::ShapeKindSettings& k = elevation::shape_kind_settings();
  k.reset();
  k.layered_fc_default = cs.hydraulics.resistance.layered_flc_default_approach;
  k.layered_fc_default_set = cs.hydraulics.resistance.layered_flc_approach_given;
  k.hr_thin_line_adjust = cs.map_output.hr_thin_z_line_output_adjust;
  k.sgs_z_shape_line_approach = cs.extras.sgs_z_shape_line_approach;
  const auto& depths = cs.hydraulics.wetting.cell_wet_dry_depth;
  if (domain >= 1 && static_cast<std::size_t>(domain) <= depths.size())
    k.cell_wet_dry_depth = depths[static_cast<std::size_t>(domain - 1)];
}

void set_geometry_read_limits(int domain) {
  load_shape_kind_settings(domain);
  elevation::ElementStoreLimits& l = elevation::element_store_limits();
  l.reset();
  const rs::SetupS2State& st = rs::setup_s2_state();
  if (domain >= 1 && static_cast<std::size_t>(domain) <= st.counts.size()) {
    const rs::DomainCounts& c = st.counts[static_cast<std::size_t>(domain - 1)];
    l.variable_z = c.variable_z_zpt_count;
    l.fc = c.fc_side_count;
    l.layered_fc = c.layered_fc_side_count;
    // The sub-grid point list is per command and Z lines add to it without being counted:
    // no count bounds it, so it stays uncapped.
  }
  // Routes belong to the model, whichever domain reads them.
  const rs::ScanRunState& scan = rs::scan_run_state();
  geometry_control::RouteTable& routes = geometry_control::kgc_layer_state().route_table;
  routes.max_routes = scan.route_count;
  routes.max_elements = scan.max_route_cells;
  routes.max_cut_offs = scan.max_route_cutoff_values;
}

}  // namespace kivran::stages
