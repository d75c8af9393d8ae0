/*
 * Fills a 2D domain's table entry from the control settings and from what set-up stage s2 counted.
 * The selection settings shared by the run are written first, whatever the domain number; a number
 * out of range then ends the call. Per-domain settings follow, and last the grid switches and
 * counts, as far as the s2 lists reach. Members without a source yet keep the values the entry
 * came with.
 */
#include "domain_binding/domain_tables.h"

#include <algorithm>
#include <cstddef>

#include "commands/control_settings.h"
#include "commands/pass2_records.h"
#include "run_state/setup_s2_state.h"

namespace kivran::domain_binding {

namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

namespace {

// Carries the counts and table lengths over unchanged, with no clamping; the constant-value kinds
// such as nqc and nvc have no length to carry.
gc::BoundaryDimensions boundary_dimensions(const rs::BcSizeRecord& r) {
  gc::BoundaryDimensions b;
  b.n_ht = r.nht;
  b.len_ht = r.ht_max_length;
  b.n_hs = r.nhs;
  b.len_hs = r.hs_max_length;
  b.n_hq = r.nhq;
  b.len_hq = r.hq_max_length;
  b.n_qt = r.nqt;
  b.len_qt = r.qt_max_length;
  b.n_qc = r.nqc;
  b.n_vt = r.nvt;
  b.len_vt = r.vt_max_length;
  b.n_vc = r.nvc;
  b.n_vg = r.nvgt;
  b.len_vg = r.vg_max_length;
  b.n_st = r.nst;
  b.len_st = r.st_max_length;
  b.n_sh = r.nsh;
  b.len_sh = r.sh_max_length;
  // This figure counts cell places over the SX boundaries, not the boundaries themselves.
  b.n_sx = r.nsx;
  b.n_hx = r.nhx;
  b.n_wt = r.nwp;
  b.len_wt = r.wp_max_length;
  b.wt_block = r.wp_table_length;
  b.n_bc = r.nbc;
  b.n_sa = r.sa_input_count;
  b.sa_cells_max = r.max_sa_cells;
  b.n_rf_areas = r.rf_gauge_count;
  return b;
}

}  // namespace

void copy_domain_entry(int n, gc::Domain2D& e) {
  const commands::ControlSettings& cs = commands::control_settings();
  gc::DomainSelectionSettings& sel = gc::domains_2d().selection;
  const commands::InterfaceSettings& in = cs.interface;
  // The switch for the check comes first: with it off, the error setting has no effect.
  sel.outside_cells = !in.check_inside_grid       ? gc::OutsideCellReport::kOff
                      : in.check_inside_grid_error ? gc::OutsideCellReport::kError
                                                   : gc::OutsideCellReport::kWarning;
  const commands::WettingSettings& wet = cs.hydraulics.wetting;
  sel.sx_flow_cutoff_auto = wet.sx_flow_distribution_auto;
  sel.sx_head_cutoff_auto = wet.sx_head_distribution_auto;
  const commands::GaugeDisplay& gauge = commands::gauge_display();
  // Zero stands for no domain, here and for the display domain below.
  sel.gauge_domain = gauge.gauge_list_present ? gauge.gauge_list_domain : 0;
  // A water level display takes precedence over the gauge and names at least domain 1, so a domain
  // left at 0 becomes 1. Without it the gauge's domain is used, or 0 when the gauge is off.
  sel.display_domain = cs.series_display.display_water_level ? std::max(cs.series_display.display_water_level_domain, 1)
                                                             : (gauge.on ? gauge.domain : 0);
  // Guards the fixed-size settings arrays indexed below; the entry is left untouched, though the
  // selection settings above are already updated.
  if (n < 1 || n > commands::kMaxDomains) return;
  // Domains count from one, the arrays from zero: domain 3 reads element 2.
  const auto k = static_cast<std::size_t>(n - 1);
  e.parent = cs.domains.domain_parent[k];
  e.time_step = static_cast<double>(cs.times.domain_timestep[k]);
  e.wet_dry_depth = static_cast<double>(wet.cell_wet_dry_depth[k]);
  e.side_wet_dry_depth = static_cast<double>(wet.cell_side_wet_dry_depth[k]);
  // The two SX cut-off depths are single values for the run, so they take no domain index.
  e.sx_flow_cutoff_depth = static_cast<double>(wet.sx_flow_distribution_cutoff_depth);
  e.sx_head_cutoff_depth = static_cast<double>(wet.sx_head_distribution_cutoff_depth);
  e.instability_level = static_cast<double>(in.instability_water_level[k]);
  e.ad_on = cs.modules.ad_domain[k];
  e.morphology_on = cs.modules.morphology_in_domain[k];
  e.fc_layer_read = cs.hydraulics.resistance.fc_layers_given[k];

  const rs::SetupS2State& s2 = rs::setup_s2_state();
  // Before s2 has worked on this domain the list may be too short, and the entry's switches then
  // stay as they were. The counts below are tested separately for the same reason.
  if (k < s2.grids.size()) {
    const rs::DomainGrid& g = s2.grids[k];
    e.soils_on = g.soils;
    e.no_fc = g.no_constrictions;
  }
  if (k < s2.counts.size()) {
    const rs::DomainCounts& c = s2.counts[k];
    // Negative counts become 0, while the longest segment below is at least 1 even for a domain
    // without any.
    e.po_count = std::max(c.po_location_count, 0);
    e.lp_count = std::max(c.lp_segment_count, 0);
    e.lp_points_max = std::max(c.max_lp_segment_cells, 1);
    e.zpt_variable_count = c.variable_z_zpt_count;
    e.fc_sides = c.fc_side_count;
    e.layered_fc_sides = c.layered_fc_side_count;
    e.bc_stream = c.stream;
    e.bc = boundary_dimensions(c.bc);
  }
}

}  // namespace kivran::domain_binding
