#include "domain_binding/bc_reader_adapter.h"

#include <algorithm>
#include <functional>
#include <map>

#include "commands/control_settings.h"
#include "commands/prescan.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "network_reader/network_tables.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_grids.h"
#include "subgrid_sampling/sgs_update.h"
#include "boundaries_2d/bc_reader_sa.h"

namespace kivran::domain_binding {

namespace b2 = kivran::boundaries_2d;
namespace bd = kivran::boundary_database;
namespace gc = kivran::geometry_control;
namespace rs = kivran::run_state;

std::vector<b2::BcSlots>& domain_bc_slots() {
  static std::vector<b2::BcSlots> slots;
  return slots;
}

// The 1D network's nodes as the boundary reader sees them. One list serves every domain's
// file, so that a pit linked to one domain carries its mark into the next.
std::vector<b2::BcNode>& bc_network_nodes() {
  static std::vector<b2::BcNode> nodes;
  return nodes;
}

namespace {

void take_network_nodes() {
  std::vector<b2::BcNode>& list = bc_network_nodes();
  list.clear();
  network_reader::Network1d& net = network_reader::network_1d();
  // The nodes generated for the boundary lines are the reader's own virtual nodes, numbered
  // on after the network's: it sees the nodes read only.
  const std::int32_t own = std::max(net.total_node_count - std::max(net.generated_nodes, 0), 0);
  const std::int32_t n = std::min<std::int32_t>(own, static_cast<std::int32_t>(net.nodes.size()));
  list.reserve(static_cast<std::size_t>(std::max(n, 0)));
  for (std::int32_t k = 1; k <= n; ++k) {
    const network_reader::Node1d& d = net.node(k);
    b2::BcNode b;
    b.id = d.id;
    b.x = d.x;
    b.y = d.y;
    // A node's level record is its storage table's levels, the bed first.
    const std::vector<real>& levels = d.storage.level;
    b.bed = levels.empty() ? d.bed_level : levels.front();
    if (levels.size() > 1) b.levels.assign(levels.begin() + 1, levels.end());
    b.connection = core::str_is_blank(d.connection_code) ? std::string("----") : d.connection_code;
    b.kind = d.pit_inlet_mark != 0 ? d.pit_inlet_mark : d.pit_type;
    // A pit spreads over the cells its inlets' width and its connection number ask for.
    b.width = d.pit_inlet_mark != 0 ? d.pit_width : d.sx[0];
    b.spread = d.pit_inlet_mark != 0 ? d.conn_no : 0;
    list.push_back(std::move(b));
  }
}

}  // namespace

void move_pit_channels(network_reader::Network1d& net, const std::vector<bool>& moved,
                       const std::function<real(std::size_t)>& bed_of) {
  // A pit's invert is its inlet's bed, and its section stands on it: they move with it.
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    network_reader::Channel1d& ch = net.channel(c);
    if (!ch.pit_channel || ch.us_node < 1 || static_cast<std::size_t>(ch.us_node) > moved.size()) continue;
    if (!moved[static_cast<std::size_t>(ch.us_node - 1)]) continue;
    network_reader::Node1d& inlet = net.node(ch.us_node);
    const real bed = bed_of(static_cast<std::size_t>(ch.us_node - 1));
    ch.us_invert = ch.ds_invert = inlet.pit_invert = bed;
    for (std::vector<real>* levels : {&ch.section.level, &ch.hw_level}) {
      if (levels->empty()) continue;
      const double d = static_cast<double>(bed) - static_cast<double>(levels->front());
      for (real& v : *levels) v = static_cast<real>(static_cast<double>(v) + d);
    }
  }
}

namespace {

// What the last domain's file settled goes back to the nodes: their connection marks, the
// domain each pit was linked to, the raised bed of a pit that no domain took, and the
// places of the generated nodes, the first vertex of their QT line or their link vertex.
void return_network_nodes() {
  network_reader::Network1d& net = network_reader::network_1d();
  const std::vector<std::pair<double, double>>& places = b2::bc_reader_context().virtual_xy;
  for (std::size_t k = 0; k < places.size() && net.first_generated_node >= 1; ++k) {
    const std::int32_t g = net.first_generated_node + static_cast<std::int32_t>(k);
    if (g > net.total_node_count || static_cast<std::size_t>(g) > net.nodes.size()) break;
    net.node(g).x = places[k].first;
    net.node(g).y = places[k].second;
  }
  const std::vector<b2::BcNode>& list = bc_network_nodes();
  const std::size_t n = std::min(list.size(), net.nodes.size());
  std::vector<bool> moved(n, false);
  for (std::size_t k = 0; k < n; ++k) {
    network_reader::Node1d& d = net.nodes[k];
    const b2::BcNode& b = list[k];
    if (b.connection != "----" || !core::str_is_blank(d.connection_code)) d.connection_code = b.connection;
    if (b.domain_link != 0) d.sx[1] = static_cast<real>(b.domain_link);
    std::vector<real>& levels = d.storage.level;
    const real bed = levels.empty() ? d.bed_level : levels.front();
    if (b.bed != bed) {
      moved[k] = true;
      const real shift = b.bed - bed;
      if (d.bed_level > real(network_reader::kUnset + 1)) d.bed_level += shift;
      if (d.top_level > network_reader::kUnset + 1) d.top_level += static_cast<double>(shift);
      if (!levels.empty()) {
        levels.front() = b.bed;
        for (std::size_t r = 1; r < levels.size() && r - 1 < b.levels.size(); ++r) levels[r] = b.levels[r - 1];
      }
    }
  }
  move_pit_channels(net, moved, [&](std::size_t k) { return list[k].bed; });
}

}  // namespace

std::vector<gc::KgcGrids>& domain_geometry_grids() {
  static std::vector<gc::KgcGrids> grids;
  return grids;
}

int sx_slots_per_boundary(std::int32_t defaults_level) {
  // PRE 2008-08 and older keep the level 2007 or below.
  return defaults_level > 2007 ? 10 : 1;
}

bd::SizingCounts bc_request_from_record(const rs::BcSizeRecord& r, int sx_slots) {
  bd::SizingCounts q;
  q.nht = r.nht;
  q.nhs = r.nhs;
  q.nhq = r.nhq;
  q.nqt = r.nqt;
  q.nqc = r.nqc;
  q.nvt = r.nvt;
  q.nvc = r.nvc;
  q.nwp = r.nwp;
  q.nst = r.nst;
  q.nsh = r.nsh;
  q.nhx = r.nhx;
  q.nvgt = r.nvgt;
  // Rounded up: a record that was not multiplied can never ask for fewer places than it has.
  q.nsx = sx_slots > 1 ? (r.nsx + sx_slots - 1) / sx_slots : r.nsx;
  q.ht_series_max = r.ht_max_length;
  q.hs_series_max = r.hs_max_length;
  q.hq_series_max = r.hq_max_length;
  q.qt_series_max = r.qt_max_length;
  q.vt_series_max = r.vt_max_length;
  q.wt_series_max = r.wp_max_length;
  q.st_series_max = r.st_max_length;
  q.sh_series_max = r.sh_max_length;
  q.vg_series_max = r.vg_max_length;
  q.sa_name_count = r.sa_input_count;
  q.sa_cells_max = r.max_sa_cells;
  q.rf_name_count = r.rf_gauge_count;
  // Converted QT boundaries are counted over the whole run and never kept per domain.
  q.hxqt_count = bd::sizing_state().hxqt_count;
  q.hxqt_series_max = bd::sizing_state().hxqt_series_max;
  return q;
}

namespace {

std::map<int, ObliqueBoundaryGrids>& oblique_store() {
  static std::map<int, ObliqueBoundaryGrids> m;
  return m;
}

const rs::BcSizeRecord* domain_record(int domain) {
  const std::vector<rs::DomainCounts>& counts = rs::setup_s2_state().counts;
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  return domain >= 1 && k < counts.size() ? &counts[k].bc : nullptr;
}

// The grids the links change, as the geometry step bound them: the bed as read and the
// faces' constriction and width factors.
void take_link_grids(b2::BcDomainFields& f, const gc::KgcGrids& g) {
  f.zc_copy = g.zc_as_read.data;
  f.flc_u = g.flc[0].data;
  f.flc_v = g.flc[1].data;
  f.wrf_u = g.wrf[0].data;
  f.wrf_v = g.wrf[1].data;
}

}  // namespace

b2::BcDomainFields bc_domain_fields(int domain, const rs::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  const gc::Domain2D& dom = gc::domain_2d();
  b2::BcDomainFields f;
  f.nx = dom.nx;
  f.ny = dom.ny;
  f.wet_dry = core::at1(cs.hydraulics.wetting.cell_wet_dry_depth, static_cast<std::size_t>(domain));
  f.side_wet_dry = core::at1(cs.hydraulics.wetting.cell_side_wet_dry_depth, static_cast<std::size_t>(domain));
  // Workspace offsets are 1-based element numbers; 0 means not placed.
  const auto& off = dom.offsets;
  auto real_at = [&](gc::DomainField k) -> real* {
    const long o = off[static_cast<std::size_t>(k)];
    return o > 0 && w.a != nullptr ? w.a + (o - 1) : nullptr;
  };
  if (dom.number == domain && off[gc::kFieldZC] > 0 && w.a != nullptr) {
    f.zc = real_at(gc::kFieldZC);
    f.zu = real_at(gc::kFieldZU);
    f.zv = real_at(gc::kFieldZV);
    f.zh = real_at(gc::kFieldZH);
    const long oc = off[gc::kFieldCode];
    f.code = oc > 0 && w.ia != nullptr ? w.ia + (oc - 1) : nullptr;
    // The face grids the links change, as the geometry step bound them (a field without a
    // full-size slice has storage of its own there, which the start state reads as well).
    const gc::KgcGrids& g = rs::domain_geometry(domain);
    if (g.zc.data == f.zc) take_link_grids(f, g);
    return f;
  }
  const std::vector<gc::KgcGrids>& grids = domain_geometry_grids();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  if (domain >= 1 && k < grids.size()) {
    const gc::KgcGrids& g = grids[k];
    // Grids of another size than the domain's would be read out of bounds.
    if (!g.zc.empty() && g.zc.nx == dom.nx && g.zc.ny == dom.ny) {
      f.zc = g.zc.data;
      f.zu = g.zu.data;
      f.zv = g.zv.data;
      f.zh = g.zh.data;
      f.code = g.code.data;
      take_link_grids(f, g);
    }
  }
  return f;
}

bd::SizingGrid boundary_grid(int domain) {
  const gc::Domain2D& dom = gc::domain_2d();
  if (gc::domains_2d().current == domain && dom.n_rows > 0 && dom.n_cols > 0)
    return {dom.n_rows, dom.n_cols, dom.x0, dom.y0, dom.angle, dom.cell_b, dom.cell_a, dom.offset_i, dom.offset_j};
  const std::vector<rs::DomainGrid>& grids = rs::setup_s2_state().grids;
  if (domain < 1 || static_cast<std::size_t>(domain) > grids.size()) return {};
  const rs::DomainGrid& g = grids[static_cast<std::size_t>(domain - 1)];
  return {g.n, g.m, g.x0, g.y0, g.rotation, g.cell_y, g.cell_x, g.parent_offsets[2], g.parent_offsets[3]};
}

b2::BcReaderCall make_bc_reader_call(int domain, int unit, int log_unit, const rs::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::InterfaceSettings& in = cs.interface;
  const commands::WettingSettings& wet = cs.hydraulics.wetting;
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const gc::Domain2D& dom = gc::domain_2d();
  const std::size_t d = static_cast<std::size_t>(domain);

  b2::BcReaderCall call;
  call.kbc_path = core::at1(cs.files.bc_control_file, d);
  call.unit = unit;
  call.log_unit = log_unit;
  call.domain = domain;
  call.n_domains = std::max(cs.domains.two_d_domain_count, 1);
  call.domain_name =
      dom.number == domain && !dom.name.empty() ? dom.name : core::at1(cs.domains.two_d_domain_name, d);

  // Cells are never judged against an empty grid.
  call.grid = boundary_grid(domain);

  // The same cell selection as the sizing pass, so the two agree on every cell.
  call.method = in.boundary_cell_selection_c   ? bd::CellMethod::kC
                : in.boundary_cell_selection_b ? bd::CellMethod::kB
                                               : bd::CellMethod::kA;
  call.alignment_cc = in.oblique_boundary_centre_to_centre;
  call.oblique_method_1 = cs.end_stage.oblique_method_1;
  call.oblique_method_2 = cs.end_stage.oblique_method_2;
  call.line_cell_variant = in.line_cell_selection_c && in.line_cell_selection_d;
  call.line_cell_method_d = in.line_cell_selection_d;
  // Levels are kept as a year, or as year and month for the newest releases.
  call.defaults_year = fp.defaults_level > 9999 ? fp.defaults_level / 100 : fp.defaults_level;
  call.grid_solver = cs.solver_select != 1;
  call.velix_hq_total = cs.solver.velix_hq_boundary_approach == 2;
  call.link_2d2d_approach = cs.iterations.link_2d2d_approach;
  call.event_source_used = cs.bc_events.bc_event_sources_used;
  call.verbose = cs.files.verbose_on;

  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  for (int s = 1; s <= control_passes::kMaxSelected; ++s) {
    call.scenarios.push_back(slots.names[static_cast<std::size_t>(s - 1)]);
    call.events.push_back(slots.names[static_cast<std::size_t>(s - 1 + control_passes::kMaxSelected)]);
  }

  call.check_prefix = fp.check_file_prefix;
  call.check_files = !core::str_is_blank(call.check_prefix) && control_passes::check_file_wanted("<BCC>", 0);
  call.control_file = control_passes::control_file_run().control_file;
  call.gis_ext = fp.gis_output_extension;
  call.start_time = static_cast<double>(cs.times.start_time);
  call.end_time = static_cast<double>(cs.times.end_time);
  call.snap_tolerance = static_cast<double>(cs.gis.snap_tolerance);
  call.nodes = &bc_network_nodes();
  call.fields = bc_domain_fields(domain, w);

  b2::RainfallSettings& rain = call.rainfall;
  rain.use_material_loss = cs.end_stage.use_material_losses_for_global_rainfall;
  rain.boundary_factor = in.rainfall_boundary_factor;
  rain.smoothed = !in.rainfall_boundaries_stepped;
  rain.time_centred = in.rainfall_boundaries_time_centred;
  rain.us_units = control_passes::unit_constants().us_customary;
  rain.classic = cs.solver_select == 1;
  rain.wet_dry_method_b = wet.wet_dry_method_b;
  rain.cell_wet_dry_depth_set = wet.cell_wet_dry_depth_given;

  call.weirs_on = cs.end_stage.weirs_on;
  call.hx_additional_flc = wet.hx_additional_flc;
  if (const std::vector<rs::DomainLayoutInputs>& in_s2 = rs::setup_s2_state().inputs;
      domain >= 1 && d - 1 < in_s2.size())
    call.streamlines = in_s2[d - 1].stream_boundaries;
  b2::sa_layer_settings().one_gauge_per_cell = in.rainfall_gauges_one_per_cell;

  call.sx_zc_limit = static_cast<double>(wet.sx_zc_check_limit);
  call.sgs = cs.extras.sgs;
  call.sgs_z_by_flag = &subgrid_sampling::sgs_z_by_flag_approach;
  call.sx_zc_error = wet.sx_zc_check;
  call.hx_zc_check = wet.hx_zc_check;
  const control_passes::UnitConstants& units = control_passes::unit_constants();
  call.report_threshold = units.us_customary ? real(1.0) : real(0.3);
  call.unit_label = std::string(units.length_unit);
  call.pit_offset = static_cast<double>(control_passes::run_defaults().pit_channel_offset);
  call.sx_node_method_b = wet.sx_node_cell_selection == 2;
  call.sx_unit_type_error = cs.extras.sx_rvp_unit_type_error;
  call.set_iwl_auto = commands::prescan_state().auto_initial_water_level;

  call.sx_slots_per_boundary = sx_slots_per_boundary(fp.defaults_level);
  if (const rs::BcSizeRecord* r = domain_record(domain))
    call.request = bc_request_from_record(*r, call.sx_slots_per_boundary);
  // The rainfall layers stage s2 found: their regions need a gauge table.
  if (const std::vector<rs::DomainCounts>& dc = rs::setup_s2_state().counts; domain >= 1 && d - 1 < dc.size()) {
    call.request.rf_layers = dc[d - 1].rainfall_layers;
    call.request.global_rainfall_bc = dc[d - 1].global_rainfall;
  }

  std::vector<b2::BcSlots>& all = domain_bc_slots();
  if (all.size() < d) all.resize(d);
  all[d - 1] = b2::BcSlots{};
  call.slots = &all[d - 1];
  return call;
}

void read_domain_bc_file(int domain, int unit, int log_unit, const rs::Workspace5& w, std::int32_t& ignored_sx,
                         std::int32_t& unused_sx) {
  if (domain == 1) {
    reset_oblique_grids();
    // The reader's settings run on from file to file; a run starts them from the control
    // file's, of which only the unused-connection level is shared with the .kbc.
    b2::bc_reader_settings().reset();
    b2::bc_reader_settings().unused_connection_is_error =
        commands::control_settings().interface.unused_hx_sx_connection_error;
    take_network_nodes();
  }
  b2::BcReaderCall call = make_bc_reader_call(domain, unit, log_unit, w);
  // A rainfall layer may reset the run's shallow-depth settings: handed in and taken back.
  commands::ControlSettings& cs = commands::control_settings();
  commands::StabilitySettings& st = cs.hydraulics.stability;
  b2::ShallowDepthSettings& sh = b2::sa_layer_settings().shallow;
  sh.resettable = call.defaults_year >= 2008 && !cs.hydraulics.wetting.wet_dry_method_b;
  sh.factor = st.shallow_depth_stability_factor;
  sh.factor_given = st.shallow_depth_stability_factor_given;
  sh.cutoff = st.shallow_depth_stability_cutoff;
  sh.cutoff_given = st.shallow_depth_stability_cutoff_given;
  // The oblique boundary grids start empty for each reading of the domain's file.
  oblique_store().erase(domain);
  if (call.oblique_method_1 || call.oblique_method_2) {
    ObliqueBoundaryGrids& g = oblique_store()[domain];
    const std::size_t n = static_cast<std::size_t>(std::max(call.fields.nx, 0)) *
                          static_cast<std::size_t>(std::max(call.fields.ny, 0));
    for (core::ZeroedArray<double>* v : {&g.row_crossing, &g.column_crossing, &g.faces_j, &g.faces_i}) v->assign(n, 0.0);
    call.fields.oblique = {g.row_crossing.data(), g.column_crossing.data(), g.faces_j.data(), g.faces_i.data()};
  }
  b2::kdrdbcf(call);
  if (domain == call.n_domains) return_network_nodes();
  st.shallow_depth_stability_factor = sh.factor;
  st.shallow_depth_stability_cutoff = sh.cutoff;
  ignored_sx = call.ignored_pits;
  unused_sx = call.spare_sx;
}

void reduce_sx_count(int domain, std::int32_t ignored_sx, std::int32_t unused_sx) {
  rs::SetupS2State& st = rs::setup_s2_state();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  auto reduce = [&](rs::BcSizeRecord& r) {
    if (ignored_sx != 0) r.nsx -= ignored_sx;
    if (unused_sx > 0) r.nsx -= unused_sx;
    r.nsx = std::max(r.nsx, 0);  // a count never below nothing
  };
  if (domain >= 1 && k < st.counts.size()) reduce(st.counts[k].bc);
  if (domain >= 1 && k < st.inputs.size()) reduce(st.inputs[k].bc);
}

const ObliqueBoundaryGrids* domain_oblique_grids(int domain) {
  const auto it = oblique_store().find(domain);
  return it == oblique_store().end() ? nullptr : &it->second;
}

void reset_oblique_grids() { oblique_store().clear(); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  domain_bc_slots().clear();
  bc_network_nodes().clear();
  domain_geometry_grids().clear();
  reset_oblique_grids();
});

void close_bc_tables_file() {
  int& unit = b2::bc_reader_context().tables_unit;
  if (unit > 0) core::close_unit(unit);
  unit = 0;
}

}  // namespace kivran::domain_binding
