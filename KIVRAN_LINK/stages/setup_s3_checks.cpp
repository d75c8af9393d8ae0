#include "stages/setup_s3_checks.h"

#include <algorithm>
#include <cstdlib>
#include <cstddef>
#include <span>
#include <string>

#include "classic_solver/grid_helpers.h"
#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/uniform_faces.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/setup_arrays.h"
#include "gis_objects/link_check_layers.h"
#include "kivran/module_reset.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"
#include "domain_binding/init_2d_adapter.h"
#include "domain_binding/links_2d2d_run.h"
#include "domain_binding/nesting_setup.h"
#include "stages/stage_services.h"
#include "run_outputs/structure_links.h"

namespace kivran::stages {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

template <class F>
std::vector<char> marks(std::span<F> f, std::size_t n) {
  std::vector<char> out(n, 0);
  for (std::size_t k = 0; k < n && k < f.size(); ++k) out[k] = f[k] != 0 ? 1 : 0;
  return out;
}

const b2::BcSlots& slots_of(int domain) {
  static const b2::BcSlots none;
  const std::vector<b2::BcSlots>& all = db::domain_bc_slots();
  return domain >= 1 && static_cast<std::size_t>(domain) <= all.size() ? all[static_cast<std::size_t>(domain - 1)]
                                                                        : none;
}

bool has_automatic_hq(const b2::BcSlots& slots) {
  for (const b2::BcSlot& s : slots[b2::kHQ])
    if (s.slope > 0) return true;
  return false;
}

}  // namespace

std::vector<BcCheckResult>& bc_check_results() {
  static std::vector<BcCheckResult> r;
  return r;
}

BcCheckInput bc_check_input(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const b2::BcSlots& slots = slots_of(domain);
  BcCheckInput in;
  // The reader's slot kinds in the check's kind order.
  static constexpr b2::BcKind kOrder[b2::kCheckedKindCount] = {b2::kHT, b2::kHS, b2::kHQ, b2::kHX,
                                                                b2::kQT, b2::kQC, b2::kST, b2::kSH,
                                                                b2::kVG, b2::kVT, b2::kVC};
  for (std::size_t k = 0; k < b2::kCheckedKindCount; ++k) {
    for (const b2::BcSlot& s : slots[kOrder[k]]) {
      in.lists.cells[k].emplace_back(s.i, s.j);
      // SH and SD sources carry their second cell with them.
      if (kOrder[k] == b2::kSH) in.lists.cells[k].emplace_back(s.node1, s.node2);
      ++in.lists.nbc;
    }
  }
  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(domain, none);
  const b2::Init2dGrids& g = d.grids;
  in.nrow = d.g.nx;
  in.ncol = d.g.ny;
  const std::size_t n = d.g.cells();
  in.boundary = marks(g.bc_cell_flag, n);
  in.active1 = marks(g.further_cell_flag, n);
  in.active2 = marks(g.wet_flag, n);
  in.null_cell.assign(n, 0);
  for (std::size_t k = 0; k < n && k < g.code.size(); ++k) in.null_cell[k] = g.code[k] == 0 ? 1 : 0;
  in.options = {.classic_solver = cs.solver_select == 1,
                .null_cell_checks = cs.interface.null_cell_checks,
                .first_i = d.g.i1,
                .last_i = d.g.i2,
                .first_j = d.g.j1,
                .last_j = d.g.j2};
  return in;
}

std::vector<ClassicDomainGrids>& classic_domain_grids() {
  static std::vector<ClassicDomainGrids> v;
  return v;
}

classic_solver::CellFaceSettings<real> cell_face_settings(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const commands::HydraulicsSettings& h = cs.hydraulics;
  classic_solver::CellFaceSettings<real> s;
  s.method_b = h.wetting.wet_dry_method_b;
  s.null_cell_checks = cs.interface.null_cell_checks;
  s.free_overfall = cs.end_stage.free_overfall_on;
  s.overfall_factor = h.coefficients.free_overfall_factor;
  s.overfall_ratio = real(0.5);  // the run start sets the same ratio
  s.side_wet_dry_depth = core::at1(h.wetting.cell_side_wet_dry_depth, static_cast<std::size_t>(domain));
  s.negative_depth = h.stability.negative_depth_method_b;
  s.nd_depth = h.stability.negative_depth_value_2;
  s.nd_scale = h.stability.negative_depth_value_3;
  s.nd_exponent = h.stability.negative_depth_value_4;
  return s;
}

namespace {

namespace solver = kivran::classic_solver;

// Only flags that change are written: a grid of flags none of which is set stays on the
// fresh pages it was bound to.
template <class F>
void set_flags(std::span<F> out, const std::vector<char>& marks) {
  for (std::size_t k = 0; k < out.size(); ++k) {
    const F v = k < marks.size() && marks[k] != 0 ? solver::kFlagTrue : F{0};
    if (out[k] != v) out[k] = v;
  }
}

// The cells whose face velocities a boundary imposes. A flow line's water enters its cells
// as a source, so its cells impose no velocity and stay ordinary computed cells: marked as
// flow cells, their faces would stay shut, and the momentum of the face beside them would
// see a wall in one sweep and open water in the other, which drains the volume account on
// every step. A cell that also carries a constant flow or a velocity boundary keeps its mark.
void set_prescribed_flow_flags(std::span<solver::Flag> fbc, const std::vector<char>& flow_marks, int domain,
                               const solver::SolverGrid& g) {
  set_flags(fbc, flow_marks);
  const b2::BcSlots& slots = slots_of(domain);
  for (const b2::BcSlot& c : slots[b2::kQT])
    if (g.inside(c.i, c.j)) fbc[g.at(c.i, c.j)] = 0;
  for (const b2::BcKind kind : {b2::kQC, b2::kVT, b2::kVC})
    for (const b2::BcSlot& c : slots[kind])
      if (g.inside(c.i, c.j)) fbc[g.at(c.i, c.j)] = solver::kFlagTrue;
}

[[noreturn]] void grids_do_not_fit(const b2::Init2dDomain& d) {
  core::post_message(1, "ERROR 1460 - The start state of 2D domain " + d.name +
                            " does not hold every grid the classic scheme's face flags need.");
  core::gis_exits();
}

// The classic scheme's part of the checks: each row's cells, then, unless a restart file
// gave the flags, the faces the start levels open (both directions under METHOD B).
// The active cells of each row, and the markers the face flags read.
void classic_rows(int domain, const rs::Workspace5& w, const BcCheckResult& r, ClassicDomainGrids& k,
                  b2::Init2dDomain& d) {
  const solver::SolverGrid& g = d.g;
  b2::Init2dGrids& G = d.grids;
  const std::size_t n = g.cells();
  if (G.code.size() < n || g.nx < 1 || g.ny < 1) grids_do_not_fit(d);
  k.row_count = db::bind_int_field(domain, rs::WsField::kRowCount, w, g);
  k.row_cells = db::bind_int_field(domain, rs::WsField::kRowCells, w, g);
  geometry_control::count_active_per_row(geometry_control::IntGrid{G.code.data(), g.nx, g.ny}, k.row_count,
                                         geometry_control::IntGrid{k.row_cells.data(), g.nx, g.ny},
                                         {g.i1, g.i2, g.j1, g.j2});
  // The null, level-boundary and flow-boundary flags a byte each, outside the workspace.
  k.flags = core::ZeroedArray<solver::Flag>(4 * n);
  k.cnull = std::span<solver::Flag>(k.flags.data(), n);
  k.hbc = std::span<solver::Flag>(k.flags.data() + n, n);
  k.hmark = std::span<solver::Flag>(k.flags.data() + 2 * n, n);
  for (std::size_t c = 0; c < n; ++c) k.cnull[c] = G.code[c] == 0 ? solver::kFlagTrue : solver::Flag{0};
  k.fbc = std::span<solver::Flag>(k.flags.data() + 3 * n, n);
  set_flags(k.hbc, r.level);
  set_flags(k.hmark, r.level);
  // A converted QT line's cells take the line's flow as a source: no node holds their level.
  for (const b2::BcSlot& c : slots_of(domain)[b2::kHX])
    if (b2::qt_line_cell(c) && g.inside(c.i, c.j)) k.hbc[g.at(c.i, c.j)] = k.hmark[g.at(c.i, c.j)] = 0;
  set_prescribed_flow_flags(k.fbc, r.flow, domain, g);
  // A restart file gave the upwind factors the run goes on from.
  auto factors = [&](rs::WsField f) {
    return d.restart_read ? db::real_field(domain, f, w, g) : db::bind_real_field(domain, f, w, g, real(1));
  };
  k.upu = factors(rs::WsField::kUpU);
  k.upv = factors(rs::WsField::kUpV);
  // The friction divisors are the domain's state fields 1 and 2: they start at 1 unless the
  // run goes on from a restart file's.
  k.frdu = db::real_field(domain, rs::WsField::kFrdU, w, g);
  k.frdv = db::real_field(domain, rs::WsField::kFrdV, w, g);
  solver::DomainStartFields start;
  start.field[0] = k.frdu;
  start.field[1] = k.frdv;
  solver::init_domain_result_arrays(start, false, d.restart_read);
}

// The start state's face flags, unless a restart file gave them.
void classic_flags(int domain, ClassicDomainGrids& k, b2::Init2dDomain& d) {
  const commands::ControlSettings& cs = commands::control_settings();
  const solver::SolverGrid& g = d.g;
  b2::Init2dGrids& G = d.grids;
  if (k.row_count.size() != static_cast<std::size_t>(g.ny)) grids_do_not_fit(d);
  if (cs.interface.read_restart || d.restart_read) return;
  // The start state's flags in the solver's terms: a cell taking part in the computation is
  // computed (boundary cells too), a computed cell of code 1, 3 or 4 is wet, and the faces of
  // 2D/2D links take their velocities from the linked domain. A flow line's own cells are
  // boundary cells that no boundary gives a level or a velocity: computed and not dry, they
  // are wet like any computed cell, or the solve would never take them.
  std::vector<const b2::BcSlot*> flow_line_cells;
  for (const b2::BcSlot& c : slots_of(domain)[b2::kQT]) flow_line_cells.push_back(&c);
  for (const b2::BcSlot& c : slots_of(domain)[b2::kHX])
    if (b2::qt_line_cell(c)) flow_line_cells.push_back(&c);
  for (const b2::BcSlot* p : flow_line_cells) {
    const b2::BcSlot& c = *p;
    if (!g.inside(c.i, c.j)) continue;
    const std::size_t at = g.at(c.i, c.j);
    if (at >= std::min({G.further_cell_flag.size(), G.wet_flag.size(), G.dry_flag.size(), k.fbc.size()})) continue;
    if (!solver::flag_set(k.fbc[at]) && solver::flag_set(G.wet_flag[at]) && !solver::flag_set(G.dry_flag[at]))
      G.further_cell_flag[at] = solver::kFlagTrue;
  }
  const solver::CellFaceFields<real> f{G.wet_flag, k.cnull, G.further_cell_flag, G.u_face_flag, G.v_face_flag,
                                       k.upu, k.upv, k.hbc, k.fbc, G.u_link_face, G.v_link_face, G.h, G.zu, G.zv,
                                       k.row_count, k.row_cells, G.zc, G.u, G.v, k.frdu, k.frdv};
  const solver::CellFaceSettings<real> s = cell_face_settings(domain);
  // A fault here is reported at its cell; set-up goes on without reading it.
  bool rule_broken = false;
  if (!solver::update_cell_face_flags(f, g, s, true, rule_broken)) grids_do_not_fit(d);
  if (s.method_b) solver::update_cell_face_flags(f, g, s, false, rule_broken);
}

// The domain's flow constrictions in the solver's terms, and their face factors at the start
// levels.
void constriction_factors(bool classic, bool fast_engine, ClassicDomainGrids& k, b2::Init2dDomain& d) {
  k.fc.clear();
  k.lfc.clear();
  for (const b2::FcEntry& e : d.fc) {
    solver::FcFaceItem<real> x;
    x.type = e.type, x.i = e.i, x.j = e.j;
    x.loss[0] = e.loss[0], x.loss[1] = e.loss[1];
    x.level = e.obvert;
    x.extra = e.further;
    k.fc.push_back(x);
  }
  for (const b2::LayeredFc& e : d.lfc) {
    solver::LayeredFcItem<real> x;
    x.type = e.type, x.i = e.i, x.j = e.j;
    for (int m = 0; m < 3; ++m) x.b[m] = e.b[m], x.f[m] = e.f[m], x.z[m] = e.l[m];
    x.t[0] = e.t[0], x.t[1] = e.t[1];
    k.lfc.push_back(x);
  }
  b2::Init2dGrids& G = d.grids;
  // Width factors, form losses, depth caps and target friction of the faces.
  const solver::FcFaceFields<real> f{G.h,     G.zu,    G.zv,          G.u_face_flag,  G.v_face_flag,
                                     G.flc_u, G.flc_v, G.face_factor_u, G.face_factor_v, G.obvert_u,
                                     G.obvert_v, G.frt_u, G.frt_v};
  if (!fast_engine && !k.lfc.empty())
    solver::layered_fc_face_factors<real>(f, d.g, std::span<const solver::LayeredFcItem<real>>(k.lfc));
  if (classic && !k.fc.empty()) solver::fc_face_update<real>(f, d.g, std::span<const solver::FcFaceItem<real>>(k.fc));
}

void blank_then_both(int log_unit, const std::string& text) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, text);
}

// The domain's HQ cells from its slots, their tables generated over its start state.
void automatic_hq_tables(int domain, int log_unit, b2::Init2dDomain& d, bool classic) {
  const commands::ControlSettings& cs = commands::control_settings();
  const std::vector<b2::BcSlot>& hq = slots_of(domain)[b2::kHQ];
  std::vector<b2::HqCells>& all = rs::auto_hq_cells();
  const std::size_t slot = static_cast<std::size_t>(domain - 1);
  if (all.size() <= slot) all.resize(slot + 1);
  b2::HqCells& cells = all[slot];
  cells.resize(static_cast<int>(hq.size()), b2::kAutoHqPoints);
  for (std::size_t k = 0; k < hq.size(); ++k) {
    cells.boundary[k] = hq[k].id;
    cells.i[k] = hq[k].i;
    cells.j[k] = hq[k].j;
    cells.slope[k] = hq[k].slope;
    cells.table_height[k] = hq[k].d;
  }
  const solver::SolverGrid& g = d.g;
  const b2::Init2dGrids& G = d.grids;
  const std::size_t n = g.cells();
  if (G.code.size() < n || G.zc.size() < n || G.bed_resistance.size() < n || G.h.size() < n ||
      G.material.size() < n)
    grids_do_not_fit(d);
  b2::HqGrid grid;
  grid.nrow = g.nx;
  grid.ncol = g.ny;
  grid.bed_depth.assign(G.zc.begin(), G.zc.begin() + static_cast<std::ptrdiff_t>(n));
  grid.m.assign(G.bed_resistance.begin(), G.bed_resistance.begin() + static_cast<std::ptrdiff_t>(n));
  // The HQ floor: each cell's start level.
  grid.cell_value.assign(G.h.begin(), G.h.begin() + static_cast<std::ptrdiff_t>(n));
  grid.status.assign(G.code.begin(), G.code.begin() + static_cast<std::ptrdiff_t>(n));
  grid.material.assign(G.material.begin(), G.material.begin() + static_cast<std::ptrdiff_t>(n));
  b2::HqSettings s = auto_hq_settings();
  s.dx = d.geo != nullptr ? static_cast<real>(d.geo->cell_a) : d.cell_size;
  s.dy = d.geo != nullptr ? static_cast<real>(d.geo->cell_b) : d.cell_size;
  const int check_unit = b2::bc_reader_context().tables_unit;
  const bool restart = cs.interface.read_restart;
  blank_then_both(log_unit, "Calculating any automatic HQ boundaries in Domain " + d.name);
  if (classic)
    b2::auto_hq_bc(check_unit, cells, restart, grid, s);
  else
    b2::auto_hq_bc_sgs(check_unit, cells, restart, grid, s, cs.extras.sgs, domain, log_unit);
  blank_then_both(log_unit, "...Finished calculating any automatic HQ boundaries in Domain " + d.name);
}

}  // namespace

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  bc_check_results().clear();
  classic_domain_grids().clear();
});

b2::HqSettings auto_hq_settings() {
  const commands::ControlSettings& cs = commands::control_settings();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const control_passes::UnitConstants& u = control_passes::unit_constants();
  b2::HqSettings s;
  s.method = cs.interface.hq_boundary_approach_c   ? b2::HqMethod::C
             : cs.interface.hq_boundary_approach_b ? b2::HqMethod::B
                                                   : b2::HqMethod::A;
  const commands::StabilitySettings& st = cs.hydraulics.stability;
  s.depth_interp = st.depth_interpolation_spline_n   ? b2::DepthInterpolation::spline_n
                   : st.depth_interpolation_linear_n ? b2::DepthInterpolation::linear_n
                                                     : b2::DepthInterpolation::linear_m;
  const int year = fp.defaults_level > 9999 ? fp.defaults_level / 100 : fp.defaults_level;
  s.material_roughness = year > 2006;
  s.n_given = st.bed_resistance_code == -1 || st.bed_resistance_code == -3;
  s.k = u.manning_factor;
  s.g = u.gravity;
  s.unit_label = std::string(u.length_unit);
  // Materials by id, id 1 first; an id without a record keeps the cell's own M.
  const commands::MaterialsSettings& ms = cs.materials;
  for (int k = 1; k <= ms.material_count; ++k) {
    const commands::MaterialRecord& r = ms.material(k);
    if (r.material_id < 1) continue;
    const std::size_t id = static_cast<std::size_t>(r.material_id);
    if (s.materials.size() < id) s.materials.resize(id);
    b2::HqMaterial& m = s.materials[id - 1];
    m.kind = r.roughness_kind;
    r.first_two_n_points(m.y1, m.m1, m.y2, m.m2);
    m.ks = r.roughness_height;
    m.kappa = r.kappa;
    m.n_min = r.mannings_n;
  }
  return s;
}

void check_domain_2d_input(int domain, int log_unit, const rs::Workspace5& w, bool& errors) {
  const commands::ControlSettings& cs = commands::control_settings();
  const bool classic = cs.solver_select == 1;
  // Automatic HQ tables are made with the classic scheme, or the grid solver taking the whole
  // line's flow.
  if ((classic || cs.solver.velix_hq_boundary_approach == 2) && has_automatic_hq(slots_of(domain)))
    automatic_hq_tables(domain, log_unit, db::init_2d_domain(domain, w), classic);
  BcCheckResult r = run_bc_cell_check(bc_check_input(domain), errors);
  // A nested domain's edge takes its levels from its parent, as a level boundary would.
  db::mark_nest_ring(domain, r.level, db::init_2d_domain(domain, w).g);
  std::vector<BcCheckResult>& all = bc_check_results();
  const std::size_t slot = static_cast<std::size_t>(domain - 1);
  if (all.size() <= slot) all.resize(slot + 1);
  all[slot] = std::move(r);
  std::vector<ClassicDomainGrids>& kept = classic_domain_grids();
  if (kept.size() <= slot) kept.resize(slot + 1);
  if (classic) classic_rows(domain, w, all[slot], kept[slot], db::init_2d_domain(domain, w));
}

void set_domain_start_faces(int domain, const rs::Workspace5& w) {
  // Faults found by the check stop the stage after the last domain; the faces are set
  // meanwhile, as the solver would see the domain.
  const commands::ControlSettings& cs = commands::control_settings();
  const bool classic = cs.solver_select == 1;
  std::vector<ClassicDomainGrids>& kept = classic_domain_grids();
  const std::size_t slot = static_cast<std::size_t>(domain - 1);
  if (kept.size() <= slot) kept.resize(slot + 1);
  b2::Init2dDomain& d = db::init_2d_domain(domain, w);
  if (classic) classic_flags(domain, kept[slot], d);
  constriction_factors(classic, cs.solver.gpu_solver, kept[slot], d);
}

bool domain_has_links(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.domains.linkage_1d2d || cs.solver.virtual_pipe) return true;
  const b2::BcSlots& slots = slots_of(domain);
  if (!slots[b2::kHX].empty() || !slots[b2::kSX].empty() || !slots[b2::kQtHx].empty()) return true;
  const rs::Workspace5 none{};
  return db::init_2d_domain(domain, none).link.n_link_lines > 0;
}

// The domain's HX cells as links seen from the node that carries the larger share, and its
// SX cells with their signed nodes. The cells of a line between two 2D domains are drawn on
// the 2D/2D layer; those of a converted QT line only when the model reveals its 1D nodes.
std::vector<gis_objects::Link> hx_links_of(const b2::BcSlots& slots) {
  std::vector<gis_objects::Link> links;
  for (b2::BcKind kind : {b2::kHX, b2::kQtHx})
    for (const b2::BcSlot& s : slots[kind]) {
      gis_objects::Link k;
      k.type = s.link_kind == 2 ? 2 : (s.link_kind == 1 ? 1 : 0);
      k.owner = k.primary = s.node1;
      k.secondary = s.node2;
      k.i = s.i;
      k.j = s.j;
      k.w = static_cast<double>(s.weight);
      k.code = s.method;
      k.zc_max = -99999.0;
      links.push_back(k);
    }
  return links;
}

std::vector<gis_objects::SxEntry> sx_entries_of(const b2::BcSlots& slots) {
  std::vector<gis_objects::SxEntry> sx;
  for (const b2::BcSlot& s : slots[b2::kSX])
    sx.push_back({s.node1, s.i, s.j, core::str_contains_nocase(s.flags, "A")});
  return sx;
}

void write_domain_link_checks(int domain, const rs::Workspace5& w, bool& /*errors*/) {
  const commands::ControlSettings& cs = commands::control_settings();
  geometry_control::kdinit_2d_domain(domain);
  const geometry_control::Domain2D& g = geometry_control::domain_2d();
  gis_objects::DomainFrame frame = gis_objects::check_frame(g);
  frame.number = domain;
  frame.n_domains = std::max<int>(cs.domains.two_d_domain_count, 1);
  gis_objects::LinkCheckSettings settings;
  settings.check_prefix = std::string(core::trim(control_passes::first_pass_settings().check_file_prefix));
  settings.has_2d2d_links = db::model_has_2d2d_links();
  settings.approach = static_cast<gis_objects::Link2d2dApproach>(
      std::clamp<int>(cs.iterations.link_2d2d_approach, 1, 4));
  settings.reveal_1d_nodes = cs.interface.reveal_1d_nodes;
  if (settings.check_prefix.empty()) return;
  // The network's own nodes, then the nodes of the link lines between 2D domains, numbered
  // after them; a link-line node's level is the lowest bed of its cells.
  gis_objects::LinkNodes nodes;
  for (const b2::BcNode& n : db::bc_network_nodes()) {
    nodes.own_ids.push_back(n.id);
    nodes.own_level.push_back(static_cast<double>(n.bed));
  }
  const db::HiddenNodes& hn = db::hidden_nodes();
  const auto own = static_cast<std::size_t>(std::max(hn.first - 1, 0));
  if (!hn.nodes.empty() && nodes.own_ids.size() < own) {
    nodes.own_ids.resize(own);
    nodes.own_level.resize(own, 0.0);
  }
  nodes.n1 = nodes.last_own = static_cast<int>(nodes.own_ids.size());
  for (const db::HiddenNode& n : hn.nodes) {
    nodes.external_ids.push_back(n.id);
    const double bed = n.level.empty() ? n.head : n.level.front();
    nodes.external_level_links.push_back(bed);
    nodes.external_level_sx.push_back(bed);
  }
  nodes.n2 = static_cast<int>(hn.nodes.size());
  gis_objects::LinkCells cells;
  const b2::Init2dGrids& grids = db::init_2d_domain(domain, w).grids;
  cells.zc_negated.assign(grids.zc.begin(), grids.zc.end());
  // The cell's face factors along x and y, as the link flows see its sides: none kept where
  // every face has its whole width.
  cells.fxob.assign(grids.face_factor_u.begin(), grids.face_factor_u.end());
  cells.fyob.assign(grids.face_factor_v.begin(), grids.face_factor_v.end());
  if (cells.fxob.empty() && cells.fyob.empty()) cells.uniform_factor = core::kFullWidth;
  const b2::BcSlots& slots = slots_of(domain);
  gis_objects::write_link_check_layers(control_passes::run_logs().log_unit, frame, cells, nodes, hx_links_of(slots),
                                       sx_entries_of(slots), settings);
}

}  // namespace kivran::stages
