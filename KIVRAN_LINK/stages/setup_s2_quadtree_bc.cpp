/*
 * Prepares what the quadtree boundary reader needs and carries its results back into the run's own
 * records. The control-file settings and the 1D nodes are copied into plain structures, so the
 * reader works on copies and not on the network itself. Sizing runs the reader once over the
 * control file and reserves tables from its counts. For the reading form, the nodes are built
 * again with levels, widths and storage, and the levels it changed are then written back. Nodes
 * are matched by position alone throughout, so neither node list may be reordered between those
 * steps.
 */
#include "stages/setup_s2_quadtree_bc.h"

#include <algorithm>
#include <new>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/block_grammar.h"
#include "core/paths.h"
#include "core/units.h"
#include "gis_objects/read_settings.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "quadtree_results/qt_bc_tables.h"
#include "domain_binding/bc_reader_adapter.h"
#include "stages/setup_s2.h"
#include "run_state/workspace_services.h"

namespace kivran::stages {

namespace qr = quadtree_results;

// Domains count from 1. A domain beyond the list of boundary control files gets no folder here, so
// the field keeps its default.
qr::QtBcSettings quadtree_bc_settings(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const std::int32_t level = fp.defaults_level;
  const auto k = static_cast<std::size_t>(domain - 1);
  qr::QtBcSettings s;
  if (k < cs.files.bc_control_file.size()) s.kbc_folder = core::path_folder(cs.files.bc_control_file[k]);
  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  // One array holds both kinds of name: scenarios fill the first kMaxSelected places and events
  // the next, so n = 1 reads index 0 and index kMaxSelected.
  for (int n = 1; n <= control_passes::kMaxSelected; ++n) {
    s.scenarios.push_back(slots.names[static_cast<std::size_t>(n - 1)]);
    s.events.push_back(slots.names[static_cast<std::size_t>(n - 1 + control_passes::kMaxSelected)]);
  }
  const commands::InterfaceSettings& in = cs.interface;
  // Gives 0 for no check, 1 for a check and 2 for a check that counts as an error. The error
  // setting has no effect while the check itself is off.
  s.check_inside_grid = !in.check_inside_grid ? 0 : in.check_inside_grid_error ? 2 : 1;
  s.unused_connection_is_error = in.unused_hx_sx_connection_error;
  s.hq_total = cs.solver.velix_hq_boundary_approach == 2;
  s.boundary_method_b = cs.solver.velix_boundary_approach == 2;
  s.dynamic_head = in.jolda_interface_head_code != 1;
  s.wet_dry = core::at1(cs.hydraulics.wetting.cell_wet_dry_depth, static_cast<std::size_t>(domain));
  s.pit_offset = control_passes::run_defaults().pit_channel_offset;
  s.pit_cell_limit = domain_binding::sx_slots_per_boundary(level);
  s.sx_zc_check = cs.hydraulics.wetting.sx_zc_check;
  s.sx_zc_max_lowering = cs.hydraulics.wetting.sx_zc_check_limit;
  const control_passes::UnitConstants& u = control_passes::unit_constants();
  s.us_units = u.us_customary;
  s.length_unit = std::string(u.length_unit);
  s.lowering_warning = u.us_customary ? real(1.0) : real(0.3);
  s.sx_storage_approach = cs.hydraulics.wetting.sx_storage_approach;
  s.sx_storage_factor = cs.hydraulics.wetting.sx_storage_factor;
  // The defaults level switches behaviours by threshold: 2008 turns on only pits_by_p_flag, 2010
  // adds current_node_codes, and 2017 also adds region_centre_fallback.
  s.current_node_codes = level > 2009;
  s.pits_by_p_flag = level > 2007;
  s.sgs = cs.extras.sgs;
  s.unit_type_error = cs.extras.sx_rvp_unit_type_error;
  s.rainfall_factor = in.rainfall_boundary_factor;
  s.rainfall_stepped = in.rainfall_boundaries_stepped;
  s.material_loss = cs.solver.global_rainfall_use_material_loss == 1;
  s.zero_rainfall_warning = cs.solver.zero_rainfall_check_warning;
  s.region_centre_fallback = level >= 2017;
  s.event_source_used = cs.bc_events.bc_event_sources_used;
  s.sa_proportion_to_depth = in.sa_proportion_to_depth;
  // "Verbose == ON" lists the source areas' series as read, "HIGH" the others' too.
  s.debug_output = cs.files.verbose_on;
  s.high_log_detail = cs.files.verbose_high;
  // The 1D control's SX structure losses, read before the reading form runs.
  const network_reader::JoldaOptions& jo = network_reader::jolda_options();
  s.skew_losses = jo.sx_losses_code == 2;
  s.zero_skew = static_cast<real>(jo.zero_skew_angle);
  s.snap_tolerance = gis_objects::object_read_settings().point_match_tolerance;
  return s;
}

// Keeps the order of the stage 1 nodes, which the two functions below depend on when they pair
// entries by index.
qr::QtBcNetwork quadtree_bc_network() {
  qr::QtBcNetwork net;
  for (const network_reader::OneDSettings::StageOneNodeLink& n : network_reader::one_d_settings().stage_one_nodes) {
    qr::QtBcNode node;
    node.x = n.x;
    node.y = n.y;
    // A node without a connection text gets four blanks, so the code is never empty.
    node.code = n.connection.empty() ? std::string("    ") : n.connection;
    node.kind = n.kind;
    net.nodes.push_back(node);
  }
  return net;
}

qr::QtBcNetwork quadtree_bc_network_read() {
  qr::QtBcNetwork net = quadtree_bc_network();
  const network_reader::Network1d& one_d = network_reader::network_1d();
  // Nodes past the shorter list keep the empty levels they were built with, and the write-back
  // skips them.
  const std::size_t n = std::min(net.nodes.size(), one_d.nodes.size());
  for (std::size_t k = 0; k < n; ++k) {
    const network_reader::Node1d& d = one_d.nodes[k];
    qr::QtBcNode& b = net.nodes[k];
    // A node's level column is its storage table's levels, the bed first.
    b.levels = d.storage.level.empty() ? std::vector<real>{d.bed_level} : d.storage.level;
    const bool pit = d.pit_inlet_mark != 0;
    // Only a pit has a width of its own and a wanted cell count; other nodes pass their first sx
    // value and ask for 0 cells.
    b.pit_width = static_cast<double>(pit ? d.pit_width : d.sx[0]);
    b.cells_wanted = pit ? d.conn_no : 0;
    b.skew = static_cast<double>(d.orientation);
    if (!d.storage.columns.empty()) {
      b.store_level = d.storage.level;
      b.store_area = d.storage.columns.front();
    }
  }
  return net;
}

void return_quadtree_bc_levels(const qr::QtBcNetwork& net) {
  network_reader::Network1d& one_d = network_reader::network_1d();
  const std::size_t n = std::min(net.nodes.size(), one_d.nodes.size());
  std::vector<bool> moved(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    network_reader::Node1d& d = one_d.nodes[k];
    const std::vector<real>& levels = net.nodes[k].levels;
    if (levels.empty()) continue;
    // Picks the bed exactly as the read form did, so an untouched node compares equal and is left
    // alone.
    const real bed = d.storage.level.empty() ? d.bed_level : d.storage.level.front();
    if (levels.front() == bed) continue;
    moved[k] = true;
    // A node lowered or raised to its cell moves as a whole.
    const real shift = levels.front() - bed;
    // An unset level must stay unset: adding the shift to the marker would make it look like a
    // real level. With a bed of 10.0 moved to 9.6, a top of 12.0 becomes 11.6.
    if (d.bed_level > real(network_reader::kUnset + 1)) d.bed_level += shift;
    if (d.top_level > network_reader::kUnset + 1) d.top_level += static_cast<double>(shift);
    if (!d.storage.level.empty()) d.storage.level = levels;
  }
  // A node is marked as moved only after its levels proved non-empty, so front() is valid for the
  // marked ones.
  domain_binding::move_pit_channels(one_d, moved, [&](std::size_t k) { return net.nodes[k].levels.front(); });
}

void size_quadtree_boundaries(const std::string& kbc, int domain, run_state::DomainCounts& counts, int log_unit) {
  // This network is local and carries no levels; whatever the reader does to it is dropped on
  // return.
  qr::QtBcNetwork net = quadtree_bc_network();
  const qr::QtBcSettings s = quadtree_bc_settings(domain);
  int unit = 0;
  core::open_unit(unit, "I ", kbc, 0);
  qr::ortis_rdbcf(unit, log_unit, true, net, s);
  core::close_unit(unit);
  // Holds this file's counts only once the reader above has run.
  const qr::QtBcSizing& z = qr::qt_bc_sizing();
  counts.stream = z.stream;
  counts.rainfall_layers = z.total_rf > 0;
  // The boundary records, then the SX and HX link tables, from the counts.
  int status = qr::ortis_allocate_bc_tables(0);
  if (status == 0) {
    cell_selection::QtModel& q = cell_selection::qt_model();
    try {
      // Entries of an earlier model go first. Reserving sets capacity and not size, so both tables
      // are still empty afterwards and links must be appended, not written by index.
      q.sx.clear();
      q.hx.clear();
      q.sx.reserve(static_cast<std::size_t>(z.total_sx));
      q.hx.reserve(static_cast<std::size_t>(z.total_hx));
    } catch (const std::bad_alloc&) {
      status = 1;
    }
  }
  if (status != 0) run_state::s2_fatal("ERROR 2801 - Could not allocate memory for Quadtree boundaries.");
}

}  // namespace kivran::stages
