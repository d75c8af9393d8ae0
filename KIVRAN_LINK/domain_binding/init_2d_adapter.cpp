#include "domain_binding/init_2d_adapter.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/cell_codes.h"
#include "boundaries_2d/restart_2d.h"
#include "boundaries_2d/sa_regions.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "commands/prescan.h"
#include "control_passes/output_selection.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/messages.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/build_identity.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "core/uniform_faces.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "kivran/module_reset.h"
#include "network_setup/varz_triggers.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_grids.h"
#include "run_state/scan_counts.h"
#include "subgrid_sampling/sgs_area_fraction.h"

namespace kivran::domain_binding {

namespace b2 = kivran::boundaries_2d;
namespace gc = kivran::geometry_control;

namespace {

// What a domain's start state needs beyond the workspace, kept for the rest of the run: the
// state set up in stage 1 is worked on again in stage 2 and read by the solver after it. Its
// grids are zeros until written: a grid the run's scheme never sets takes no memory.
struct InitStore {
  b2::Init2dDomain d;
  std::map<int, core::ZeroedArray<real>> reals;
  std::map<int, core::ZeroedArray<std::int32_t>> ints;
  std::map<int, core::ZeroedArray<classic_solver::Flag>> flags;  // the run's flags a byte each
  std::vector<b2::Material> materials;
  std::vector<std::vector<real>> coefficients;
  bool iwl_grid = false;  // the water level grid is the geometry's IWL grid
};

std::map<int, std::unique_ptr<InitStore>>& init_stores() {
  static std::map<int, std::unique_ptr<InitStore>> s;
  return s;
}

// Converted QT boundaries of every domain and the directions of flow boundaries: one list
// for the run.
std::vector<b2::BoundaryInputs::QtEntry>& qt_entries() {
  static std::vector<b2::BoundaryInputs::QtEntry> v;
  return v;
}
std::vector<real>& angles(int k) {
  static std::vector<real> a[4];
  return a[k];
}

// The flow constrictions of each domain's geometry control file, kept when its geometry is
// read: the reader starts every file with empty tables, and the start state of the first
// domain is built after the last domain's geometry.
struct GeometryTables {
  std::vector<gc::FcRow> fc;
  std::vector<gc::LfcRow> lfc;
  std::vector<gc::VarZRow> varz;
  bool legacy = false, detailed = false;          // a legacy geometry file, with all four bed points
  bool after_fc = false, after_fc_all = false;  // Zpts interpolated after the constrictions
};
std::map<int, GeometryTables>& geometry_tables() {
  static std::map<int, GeometryTables> t;
  return t;
}

// A domain without flow constrictions: no row in its geometry's tables and no constriction
// input counted for its layout. Every face of it has its whole width and no lid, so it keeps
// no grid of either: its readers take those values for the empty grids.
bool faces_uniform(int domain) {
  if (const auto it = geometry_tables().find(domain);
      it != geometry_tables().end() && (!it->second.fc.empty() || !it->second.lfc.empty()))
    return false;
  const std::vector<run_state::DomainLayoutInputs>& in = run_state::setup_s2_state().inputs;
  return domain >= 1 && static_cast<std::size_t>(domain) <= in.size() &&
         !in[static_cast<std::size_t>(domain - 1)].fc_input;
}

// A copy of a table's values the start state may change (directions), and fresh storage
// for what it computes; kept with the domain's other storage.
std::span<real> stored(std::vector<std::vector<real>>& storage, std::span<const real> from, std::size_t n) {
  storage.emplace_back(std::max(n, from.size()), real(0));
  std::copy(from.begin(), from.end(), storage.back().begin());
  return storage.back();
}

// The domain's lists of boundary connections, flow constrictions, wind points and soils,
// from what the boundary reader, the geometry reader and the control file stored.
void fill_lists(b2::Init2dDomain& d, int domain, const b2::BcSlots* slots, std::vector<std::vector<real>>& storage) {
  if (const auto it = geometry_tables().find(domain); it != geometry_tables().end()) {
    for (const gc::FcRow& r : it->second.fc) {
      b2::FcEntry e;
      e.type = r.type, e.i = r.i, e.j = r.j;
      e.loss[0] = static_cast<real>(r.flc[0]), e.loss[1] = static_cast<real>(r.flc[1]);
      e.further = static_cast<real>(r.n);  // a box culvert's n
      e.obvert = static_cast<real>(r.obvert);
      d.fc.push_back(e);
    }
    for (const gc::LfcRow& r : it->second.lfc) {
      b2::LayeredFc e;
      e.type = r.type, e.i = r.i, e.j = r.j;
      for (std::size_t k = 0; k < 3; ++k) {
        e.l[k] = static_cast<real>(r.obvert[k]);  // depths below datum, like the Zpts
        e.f[k] = static_cast<real>(r.flc[k]);
        e.b[k] = static_cast<real>(r.blockage[k]);
      }
      d.lfc.push_back(e);
    }
  }

  if (slots != nullptr) {
    // SX cells: the invert is set from the bed later in the start state; the reader gives
    // no extra storage of its own.
    for (const b2::BcSlot& x : (*slots)[b2::kSX]) d.sx.push_back({x.i, x.j, real(0), real(0)});
    for (const b2::BcSlot& x : (*slots)[b2::kHX]) {
      b2::HxPoint p;
      p.i = x.i, p.j = x.j, p.node1 = x.node1, p.node2 = x.node2;
      p.weight = x.weight;
      d.hx.push_back(p);
    }
    // Wind points: time, speed and direction (degrees until the unit conversions).
    for (const b2::BcSlot& x : (*slots)[b2::kWT]) {
      const b2::BcTable& t = x.table;
      const std::size_t n = std::max({t.t.size(), t.v1.size(), static_cast<std::size_t>(std::max(t.rows, 0))});
      b2::WindPoint w;
      w.rows = t.rows;
      w.t = t.t;
      w.speed = t.v1;
      w.dir_a = stored(storage, t.v2, n);
      w.dir_b = stored(storage, {}, n);
      for (int k = 0; k < 3; ++k) {
        w.slope[k] = stored(storage, {}, n);
        w.c1[k] = stored(storage, {}, n);
        w.c2[k] = stored(storage, {}, n);
      }
      d.bc.wt.push_back(w);
    }
  }

  // Soil types in the order of the soils files: the soil grid turns IDs into positions.
  const commands::MaterialsSettings& ms = commands::control_settings().materials;
  for (int k = 1; k <= ms.soil_count; ++k) d.soils.push_back({ms.soil(k).id, ms.soil(k).initial_moisture});
}

template <class T>
std::span<T> grid_span(const gc::GridView<T>& g, int planes = 1) {
  return g.data == nullptr ? std::span<T>{}
                           : std::span<T>(g.data, static_cast<std::size_t>(planes) * static_cast<std::size_t>(g.nx) *
                                                      static_cast<std::size_t>(g.ny));
}

// The inflow cells of the domain's source-area and rainfall regions, from the regions the
// boundary reader stored, once cell codes are assigned: an active cell is one the codes left
// wet, a boundary cell one they flagged as such.
void sa_regions_of(b2::Init2dDomain& d, int domain) {
  b2::SaRegionTable& table = b2::sa_region_store().domain(domain);
  const b2::Init2dGrids& G = d.grids;
  const std::size_t c = d.g.cells();
  auto ptr = [c](auto s) { return s.size() >= c ? s.data() : nullptr; };
  // Cells an SX pit connection uses.
  core::ZeroedArray<std::int32_t>& pits = init_stores()[domain]->ints[-2];
  pits.assign(c, 0);
  for (const b2::SxConnection& x : d.sx)
    if (d.g.inside(x.i, x.j)) pits[d.g.at(x.i, x.j)] = 1;
  b2::SaStageCall call;
  call.log_unit = control_passes::run_logs().log_unit;
  call.domain = domain;
  call.n_domains = d.domain_count;
  call.grids.nx = d.g.nx;
  call.grids.ny = d.g.ny;
  call.grids.code = ptr(G.code);
  call.grids.boundary = ptr(G.bc_cell_flag);
  call.grids.zc = G.zc.size() >= c ? G.zc.data() : nullptr;
  call.grids.sx_pit = pits.data();
  // The domain's plot-output locations, numbered as pass 2 stored them: PO and trigger
  // regions follow one of them.
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (static_cast<std::size_t>(domain) <= po.size())
    for (const commands::PoEntry& e : po[static_cast<std::size_t>(domain - 1)].entries) {
      // The entries a solver library's run adds for one face or cell of a line or region
      // (its cell, minus the cell's first index in i2) are none of the user's locations: a
      // trigger whose location is blank must not find them.
      const bool solver_element = e.i1 >= 1 && e.i2 == -e.i1;
      call.po.push_back({e.name, solver_element ? 0 : e.type});
    }
  call.grid_solver = init_2d_settings().grid_solver_scheme;
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  call.check_prefix = std::string(core::trim(fp.check_file_prefix));
  call.gis_ext = fp.gis_output_extension;
  b2::sa_inflow_regions(call, table);
}

// The domain's state as an earlier run of the classic solver left it: the file is opened at
// domain 1 and read on, a block per domain, until the last domain closes it. Each field goes
// where the solver keeps it: the friction in use, its divisors and the upwind factors carry
// on from the step the file was written at (the target friction is made afresh from the
// materials).
void restart_state_of(b2::Init2dDomain& d, int domain, const run_state::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  b2::Init2dGrids& G = d.grids;
  d.hq_restart.assign(d.bc.hq.size(), real(0));
  d.hq_flow_restart.assign(d.bc.hq.size(), real(0));
  b2::RestartFields f;
  f.h2 = G.h_prev, f.u2 = G.u_prev, f.v2 = G.v_prev;
  f.h1 = G.h, f.u1 = G.u, f.v1 = G.v;
  f.fru = G.frt_u_prev, f.frv = G.frt_v_prev;
  f.frdu = bind_real_field(domain, run_state::WsField::kFrdU, w, d.g);
  f.frdv = bind_real_field(domain, run_state::WsField::kFrdV, w, d.g);
  f.upu = bind_real_field(domain, run_state::WsField::kUpU, w, d.g);
  f.upv = bind_real_field(domain, run_state::WsField::kUpV, w, d.g);
  f.cdry = G.dry_flag, f.cact = G.wet_flag, f.cwet = G.further_cell_flag;
  f.uwet = G.u_face_flag, f.vwet = G.v_face_flag;
  f.hq_floor = d.hq_restart;
  f.hq_flow = d.hq_flow_restart;
  f.code = G.code;
  f.code_is_null = G.code_flag;
  // The file's flags are read over those of the cells the solve takes: each active, and wet
  // but for a level boundary's cell.
  const classic_solver::SolverGrid& g = d.g;
  if (G.code.size() >= g.cells() && G.wet_flag.size() >= g.cells() && G.further_cell_flag.size() >= g.cells())
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t k = g.at(i, j);
        if (!b2::active_cell_code(G.code[k])) continue;
        G.wet_flag[k] = b2::kTrue;
        if (G.code[k] != 2) G.further_cell_flag[k] = b2::kTrue;
      }
  b2::read_restart_2d(control_passes::run_logs().log_unit, domain, d.domain_count,
                      std::string(core::trim(cs.interface.restart_file_2d)), cs.end_stage.read_restart_file_version,
                      *d.geo, f);
  // A file of an earlier build holds no flows: the boundaries then start their smoothing anew.
  if (!f.hq_flow_read) d.hq_flow_restart.clear();
  const std::span<real> h1 = bind_real_field(domain, run_state::WsField::kH1, w, d.g);
  std::copy(G.h.begin(), G.h.begin() + static_cast<std::ptrdiff_t>(std::min(G.h.size(), h1.size())), h1.begin());
}

// The domain's start levels. On the classic solver a restart file gives the whole state. Else
// the geometry's IWL grid is the domain's water level grid, so levels it set (globally or cell
// by cell) stand as they are; without that grid a constant level is set, and with SET IWL ==
// AUTO the level of the water-level boundary at the start fills the cells left at zero. The
// grid solvers read their own restart files.
bool initial_levels_of(b2::Init2dDomain& d, int domain, bool iwl_grid_bound, const run_state::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.interface.read_restart && cs.solver_select == 1) {
    restart_state_of(d, domain, w);
    return true;
  }
  b2::InitialLevelSettings s;
  const control_passes::AutoIwl& a = control_passes::auto_iwl();
  s.automatic = commands::prescan_state().auto_initial_water_level && a.held;
  s.automatic_level = a.held_value;
  s.domain_has_levels = iwl_grid_bound;
  const std::map<int, real>& global = gc::kgc_run_state().global_iwl;
  if (const auto it = global.find(domain); it != global.end()) s.constant_level = it->second;
  b2::Init2dGrids& G = d.grids;
  b2::set_initial_water_levels(control_passes::run_logs().log_unit, *d.geo, s, G.h, G.u, G.v, G.code);
  return false;
}

}  // namespace

void release_classic_start_state() {
  for (auto& [domain, st] : init_stores()) {
    b2::Init2dGrids& G = st->d.grids;
    // What the hand-over and the run read: the cells' codes, beds, materials and levels, the
    // form losses of the faces and their weir factors (the map output's velocities).
    for (std::span<real>* s :
         {&G.wrf_u, &G.wrf_v, &G.bed_resistance, &G.friction_f, &G.cell_initial_loss, &G.wave_v, &G.wave_u,
          &G.wave_copy_v, &G.wave_copy_u, &G.wind_speed, &G.wind_direction, &G.wind_stress_v, &G.wind_stress_u,
          &G.stress_work_1, &G.stress_work_2, &G.visc_a, &G.visc_b1, &G.visc_b2, &G.h_prev, &G.u, &G.u_prev, &G.v,
          &G.v_prev, &G.classic_cell_state, &G.classic_cell_pair, &G.obvert_u, &G.obvert_v, &G.fc_indicator, &G.srf,
          &G.bed_copy, &G.frt_u, &G.frt_v, &G.frt_u_prev, &G.frt_v_prev, &G.deck_u, &G.deck_v, &G.soil_elevation,
          &G.soil_depth_limit, &G.soil_storage, &G.soil_work, &G.further_real_1, &G.further_real_2,
          &G.stress_x_previous, &G.stress_y_previous, &G.stress_x_next, &G.stress_y_next, &G.stress_x, &G.stress_y})
      *s = {};
    for (std::span<std::int32_t>* s :
         {&G.code_flag, &G.further_cell_flag, &G.bc_cell_flag, &G.link_cell_flag, &G.spare_cell_flag, &G.link_code,
          &G.soil})
      *s = {};
    for (b2::ByteFlags* s : {&G.wet_flag, &G.u_link_face, &G.v_link_face, &G.dry_flag, &G.u_face_flag, &G.v_face_flag})
      *s = {};
    st->flags.clear();
    const auto held = [&G](const void* p) {
      for (const void* q : {static_cast<const void*>(G.code.data()), static_cast<const void*>(G.material.data()),
                            static_cast<const void*>(G.zc.data()), static_cast<const void*>(G.zu.data()),
                            static_cast<const void*>(G.zv.data()), static_cast<const void*>(G.zh.data()),
                            static_cast<const void*>(G.h.data()), static_cast<const void*>(G.flc_u.data()),
                            static_cast<const void*>(G.flc_v.data()), static_cast<const void*>(G.face_factor_u.data()),
                            static_cast<const void*>(G.face_factor_v.data())})
        if (p == q) return true;
      return false;
    };
    std::erase_if(st->reals, [&](const auto& e) { return !held(e.second.data()); });
    std::erase_if(st->ints, [&](const auto& e) { return !held(e.second.data()); });
  }
}

void release_uniform_weir_factors(const run_state::Workspace5& w) {
  for (auto& [domain, st] : init_stores()) {
    b2::Init2dGrids& G = st->d.grids;
    const std::size_t cells = st->d.g.cells();
    if (cells == 0 || G.wrf_u.size() < cells || G.wrf_v.size() < cells) continue;
    const std::optional<real> u = core::single_face_value(G.wrf_u), v = core::single_face_value(G.wrf_v);
    if (!u || !v || std::memcmp(&*u, &*v, sizeof(real)) != 0) continue;
    G.wrf_uniform = *u;
    G.wrf_u = {}, G.wrf_v = {};
    for (const run_state::WsField f : {run_state::WsField::kWrFU, run_state::WsField::kWrFV}) {
      run_state::release_workspace_field(domain, f, w);
      run_state::release_own_grid(domain, f);
    }
  }
}

void release_start_state_checks() {
  for (auto& [domain, st] : init_stores()) {
    b2::Init2dGrids& G = st->d.grids;
    const void* grids[] = {G.deck_u.data(), G.deck_v.data(), G.fc_indicator.data(), G.code_flag.data()};
    G.deck_u = {}, G.deck_v = {}, G.fc_indicator = {}, G.code_flag = {};
    // Only the start state's own storage goes: a grid in a workspace slice stays where it is.
    const auto listed = [&grids](const void* p) { return std::find(std::begin(grids), std::end(grids), p) != std::end(grids); };
    std::erase_if(st->reals, [&](const auto& e) { return listed(e.second.data()); });
    std::erase_if(st->ints, [&](const auto& e) { return listed(e.second.data()); });
  }
}

b2::Init2dSettings init_2d_settings() {
  const commands::ControlSettings& cs = commands::control_settings();
  b2::Init2dSettings s;
  s.solver_select = cs.solver_select;
  s.us_units = control_passes::unit_constants().us_customary;
  s.global_weir_factor = cs.hydraulics.coefficients.global_weir_factor;
  // Supercritical switching gives every face the global weir factor.
  s.supercritical_switching = cs.hydraulics.coefficients.supercritical;
  s.manning_from_materials = cs.materials.materials_file_read;
  s.gpu_solver_switch = cs.solver.gpu_solver;
  s.grid_solver_scheme = cs.solver_select != 1;
  s.depth_varying_n = cs.materials.n_tables_in_use;
  s.sgs_on = cs.extras.sgs;
  s.sgs_method = cs.map_output.map_cutoff_sgs_mode;
  // Surface stresses: wave radiation stresses from the geometry's wave grids, a cyclone wind
  // model, and external stress input (its start-time grids come through the start state's
  // hook); the viscosity approach gives the factor grids their start values.
  s.wave_stress_on = cs.end_stage.wave_radiation_stresses_on;
  s.cyclone_wind = cs.interface.cyclone;
  // Wind varies in space from the WT points when the boundary scans found any.
  s.variable_wind = run_state::scan_run_state().wind_wave_bcs_present;
  s.external_stress_on = cs.extras.external_stress_file;
  s.viscosity_method_b = cs.hydraulics.coefficients.viscosity_approach_method_b;
  const gc::KgcRunSettings& kr = gc::kgc_run_settings();
  s.soils_on = kr.soils_file_given;
  s.extra_soil_layer = kr.soil_fourth_plane;
  s.storage_ceiling = cs.hydraulics.wetting.sx_storage_second_value;
  const std::int32_t level = control_passes::first_pass_settings().defaults_level;
  s.defaults_year = level > 9999 ? level / 100 : level;
  s.start_time = static_cast<double>(cs.times.start_time);
  return s;
}

std::vector<b2::Material> init_2d_materials() {
  const commands::MaterialsSettings& ms = commands::control_settings().materials;
  std::vector<b2::Material> v;
  for (int k = 1; k <= ms.material_count; ++k) {
    const commands::MaterialRecord& r = ms.material(k);
    b2::Material m;
    m.id = r.material_id;
    m.n = r.mannings_n;
    if (r.losses_given()) {
      m.initial_loss = r.initial_loss;
      m.continuing_loss = r.continuing_loss;
    }
    if (r.has_n_table()) {
      const std::size_t n = static_cast<std::size_t>(std::clamp(r.n_table_points, 0, commands::kMaxNTablePoints));
      m.depth.assign(r.n_table_depth.begin(), r.n_table_depth.begin() + static_cast<std::ptrdiff_t>(n));
      m.depth_n.assign(r.n_table_n.begin(), r.n_table_n.begin() + static_cast<std::ptrdiff_t>(n));
    }
    v.push_back(std::move(m));
  }
  return v;
}

std::vector<b2::InterpTable> init_2d_tables(const std::vector<b2::BcSlot>& slots,
                                            std::vector<std::vector<real>>& coefficients) {
  std::vector<b2::InterpTable> v;
  for (const b2::BcSlot& s : slots) {
    b2::InterpTable t;
    t.rows = s.table.rows;
    t.x = s.table.t;
    t.y = s.table.v1;
    // Coefficients are sized by the slot's own rows; a shared table has none of its own.
    const std::size_t n = std::max(s.table.t.size(), static_cast<std::size_t>(std::max(s.table.rows, 0)));
    for (std::span<real>* c : {&t.slope, &t.c1, &t.c2}) {
      coefficients.emplace_back(n, real(0));
      *c = coefficients.back();
    }
    t.i = s.i;
    t.j = s.j;
    t.sd = s.sd;
    v.push_back(t);
  }
  return v;
}

const gc::KgcGrids& start_state_geometry(int domain) {
  // In the workspace when the geometry step placed them there this run; else grids kept
  // outside it, of the domain's size; else the geometry step's own storage.
  const gc::Domain2D& dom = gc::domain_2d();
  const std::vector<gc::KgcGrids>& kept = domain_geometry_grids();
  const std::size_t kd = static_cast<std::size_t>(domain - 1);
  if (dom.offsets[gc::kFieldZC] <= 0 && domain >= 1 && kd < kept.size() && kept[kd].zc.data != nullptr &&
      kept[kd].zc.nx == dom.nx && kept[kd].zc.ny == dom.ny)
    return kept[kd];
  return run_state::domain_geometry(domain);
}

b2::Init2dDomain& init_2d_domain(int domain, const run_state::Workspace5& w) {
  std::unique_ptr<InitStore>& slot = init_stores()[domain];
  if (slot) return slot->d;
  slot = std::make_unique<InitStore>();
  InitStore& st = *slot;
  const commands::ControlSettings& cs = commands::control_settings();
  const gc::Domain2D& dom = gc::domain_2d();
  b2::Init2dDomain& d = st.d;
  d.number = domain;
  d.domain_count = std::max(cs.domains.two_d_domain_count, 1);
  d.name = std::string(core::trim(dom.name));
  d.g = classic_solver::SolverGrid::of(dom);
  d.geo = &dom;
  d.cell_size = dom.cell_a;
  d.angle = dom.angle;
  d.wet_dry_depth = core::at1(cs.hydraulics.wetting.cell_wet_dry_depth, static_cast<std::size_t>(domain));

  const gc::KgcGrids& k = start_state_geometry(domain);
  b2::Init2dGrids& G = d.grids;
  G.code = grid_span(k.code);
  G.zc = grid_span(k.zc), G.zu = grid_span(k.zu), G.zv = grid_span(k.zv), G.zh = grid_span(k.zh);
  G.wrf_u = grid_span(k.wrf[0]), G.wrf_v = grid_span(k.wrf[1]);
  // The three material planes back to back; grids kept outside the workspace may hold them
  // apart, and then the start state works on a copy of its own.
  const std::size_t plane = static_cast<std::size_t>(k.mat[0].nx) * static_cast<std::size_t>(k.mat[0].ny);
  const bool together = k.mat[0].data != nullptr && k.mat[1].data == k.mat[0].data + plane &&
                        k.mat[2].data == k.mat[1].data + plane;
  if (together) {
    G.material = grid_span(k.mat[0], 3);
  } else if (k.mat[0].data != nullptr) {
    core::ZeroedArray<std::int32_t>& m = st.ints[-1];
    m.assign(3 * plane, 0);
    for (std::size_t p = 0; p < 3; ++p)
      if (k.mat[p].data != nullptr) std::copy_n(k.mat[p].data, plane, m.begin() + static_cast<std::ptrdiff_t>(p * plane));
    G.material = m;
  }
  G.bed_resistance = grid_span(k.cnm);
  G.friction_f = grid_span(k.fric);
  G.flc_u = grid_span(k.flc[0]), G.flc_v = grid_span(k.flc[1]);
  G.srf = grid_span(k.srf);
  G.bed_copy = grid_span(k.zc_as_read);
  G.soil = grid_span(k.soil);
  // The soil layers the geometry read: groundwater level and depth as inputs; the starting
  // storage and the extra layer are set from them.
  G.soil_storage = grid_span(k.soil_values[0]);
  G.soil_elevation = grid_span(k.soil_values[1]);
  G.soil_depth_limit = grid_span(k.soil_values[2]);
  G.soil_work = grid_span(k.soil_values[3]);
  G.h = grid_span(k.iwl);
  G.wave_v = grid_span(k.legacy[0]), G.wave_u = grid_span(k.legacy[1]), G.wave_copy_v = grid_span(k.legacy[2]),
  G.wave_copy_u = grid_span(k.legacy[3]);
  G.wind_speed = grid_span(k.legacy[4]), G.wind_direction = grid_span(k.legacy[5]);

  const bool uniform_faces = faces_uniform(domain);
  // The classic solver's state lives in its workspace slices (or in storage kept for the run
  // where a slice is not full size), so the solver steps what the start state set: level 2
  // takes the start levels, velocities of both levels, sources and link inflows, friction,
  // viscosity, wind stress, the faces' lids, and the cell and face flags.
  if (cs.solver_select == 1) {
    auto ws = [&](std::span<real>& s, run_state::WsField f, real fill = real(0)) { s = bind_real_field(domain, f, w, d.g, fill); };
    auto wl = [&](std::span<std::int32_t>& s, run_state::WsField f) { s = bind_int_field(domain, f, w, d.g); };
    ws(G.h_prev, run_state::WsField::kH2);
    ws(G.u, run_state::WsField::kU1);
    ws(G.u_prev, run_state::WsField::kU2);
    ws(G.v, run_state::WsField::kV1);
    ws(G.v_prev, run_state::WsField::kV2);
    ws(G.classic_cell_state, run_state::WsField::kQsrc);
    ws(G.classic_cell_pair, run_state::WsField::kQlnk);
    ws(G.visc_a, run_state::WsField::kNuC);
    ws(G.visc_b1, run_state::WsField::kNuU);
    ws(G.visc_b2, run_state::WsField::kNuV);
    ws(G.wind_stress_v, run_state::WsField::kTauV);
    ws(G.wind_stress_u, run_state::WsField::kTauU);
    ws(G.frt_u, run_state::WsField::kFrtU);
    ws(G.frt_v, run_state::WsField::kFrtV);
    ws(G.frt_u_prev, run_state::WsField::kFrU);
    ws(G.frt_v_prev, run_state::WsField::kFrV);
    ws(G.stress_x_previous, run_state::WsField::kStU0);
    ws(G.stress_y_previous, run_state::WsField::kStV0);
    ws(G.stress_x_next, run_state::WsField::kStU1);
    ws(G.stress_y_next, run_state::WsField::kStV1);
    ws(G.stress_x, run_state::WsField::kStU);
    ws(G.stress_y, run_state::WsField::kStV);
    if (!uniform_faces) {
      ws(G.obvert_u, run_state::WsField::kDmU, core::kNoLid);
      ws(G.obvert_v, run_state::WsField::kDmV, core::kNoLid);
    }
    wl(G.further_cell_flag, run_state::WsField::kCwet);
    // The face flags a byte each beside the workspace. The run reads none of the 4-byte
    // flag slices but the cells' wet flags: they are handed back, so that no large page
    // backs them where a neighbouring slice is written.
    G.u_face_flag = bind_flag_field(domain, run_state::WsField::kUwet, d.g);
    G.v_face_flag = bind_flag_field(domain, run_state::WsField::kVwet, d.g);
    for (const run_state::WsField f :
         {run_state::WsField::kCact, run_state::WsField::kUwet, run_state::WsField::kVwet, run_state::WsField::kIwet,
          run_state::WsField::kCdry, run_state::WsField::kHbc, run_state::WsField::kFbc, run_state::WsField::kCnull,
          run_state::WsField::kHmark, run_state::WsField::kNestU, run_state::WsField::kNestV})
      run_state::release_workspace_field(domain, f, w);
  }

  // The rest, of the domain's padded size.
  const std::size_t c = d.g.cells();
  int next = 0;
  auto own = [&](std::span<real>& s, std::size_t planes = 1, real fill = 0) {
    if (s.size() >= c * planes) return;
    core::ZeroedArray<real>& v = st.reals[next++];
    v.assign(c * planes, fill);
    s = v;
  };
  auto own_int = [&](std::span<std::int32_t>& s) {
    if (s.size() >= c) return;
    core::ZeroedArray<std::int32_t>& v = st.ints[next++];
    v.assign(c, 0);
    s = v;
  };
  for (std::span<real>* s :
       {&G.bed_resistance, &G.friction_f, &G.cell_initial_loss, &G.wind_stress_v, &G.wind_stress_u,
        &G.stress_work_1, &G.stress_work_2, &G.visc_a, &G.visc_b1, &G.visc_b2, &G.h, &G.h_prev, &G.u,
        &G.u_prev, &G.v, &G.v_prev, &G.classic_cell_state, &G.fc_indicator, &G.srf, &G.bed_copy, &G.frt_u,
        &G.frt_v, &G.frt_u_prev, &G.frt_v_prev, &G.deck_u, &G.deck_v, &G.soil_elevation, &G.soil_depth_limit,
        &G.soil_storage, &G.soil_work, &G.flc_u, &G.flc_v, &G.wave_v, &G.wave_u, &G.wave_copy_v,
        &G.wave_copy_u, &G.wind_speed, &G.wind_direction, &G.further_real_1, &G.further_real_2})
    own(*s);
  own(G.classic_cell_pair, 2);
  // The classic scheme's width factors start at 1; the other schemes' stay at zero, which
  // costs nothing. No lid over a face unless a flow constriction gives one.
  if (!uniform_faces || cs.solver_select != 1) {
    own(G.face_factor_u);
    own(G.face_factor_v);
  }
  if (!uniform_faces) {
    own(G.obvert_u, 1, core::kNoLid);
    own(G.obvert_v, 1, core::kNoLid);
  }
  // The cells' null-code flags are not kept: nothing of the run or its checks reads them.
  for (std::span<std::int32_t>* s :
       {&G.further_cell_flag, &G.bc_cell_flag, &G.link_cell_flag, &G.spare_cell_flag, &G.link_code})
    own_int(*s);
  for (b2::ByteFlags* s : {&G.u_face_flag, &G.v_face_flag}) {
    if (s->size() >= c) continue;
    core::ZeroedArray<classic_solver::Flag>& v = st.flags[next++];
    v.assign(c, 0);
    *s = v;
  }
  // The active, dry and 2D/2D link flags a byte each, never in the workspace's 4-byte slices.
  for (b2::ByteFlags* s : {&G.wet_flag, &G.u_link_face, &G.v_link_face, &G.dry_flag}) {
    core::ZeroedArray<classic_solver::Flag>& v = st.flags[next++];
    v.assign(c, 0);
    *s = v;
  }

  // Boundary tables of the domain's slots as its .kbc filled them.
  const std::vector<b2::BcSlots>& all = domain_bc_slots();
  const b2::BcSlots* domain_slots =
      domain >= 1 && static_cast<std::size_t>(domain) <= all.size() ? &all[static_cast<std::size_t>(domain - 1)] : nullptr;
  fill_lists(d, domain, domain_slots, st.coefficients);
  if (domain_slots != nullptr) {
    const b2::BcSlots& slots = *domain_slots;
    d.bc.ht = init_2d_tables(slots[b2::kHT], st.coefficients);
    d.bc.hq = init_2d_tables(slots[b2::kHQ], st.coefficients);
    d.bc.st = init_2d_tables(slots[b2::kST], st.coefficients);
    d.bc.sh = init_2d_tables(slots[b2::kSH], st.coefficients);
    d.bc.vg = init_2d_tables(slots[b2::kVG], st.coefficients);
    d.bc.vt = init_2d_tables(slots[b2::kVT], st.coefficients);
    d.bc.qta = init_2d_tables(slots[b2::kQT], st.coefficients);
    // Each HS table's rows as three values and the mean level, converted in place by the
    // start state; a slot that shares another's table has no rows of its own.
    for (const b2::BcSlot& x : slots[b2::kHS]) {
      const b2::BcTable& t = x.table;
      const std::size_t rows = static_cast<std::size_t>(std::max(t.rows, 0));
      std::vector<real>& v = st.coefficients.emplace_back(4 * rows, real(0));
      auto at = [rows](const std::vector<real>& c, std::size_t r) { return r < c.size() && r < rows ? c[r] : real(0); };
      for (std::size_t r = 0; r < rows; ++r) {
        v[4 * r] = at(t.v1, r);
        v[4 * r + 1] = at(t.v2, r);
        v[4 * r + 2] = at(t.v3, r);
        v[4 * r + 3] = at(t.t, r);
      }
      d.bc.hs_rows.push_back(v);
      d.bc.hs_row_count.push_back(t.rows);
    }
    for (const b2::InterpTable& t : init_2d_tables(slots[b2::kQtHx], st.coefficients))
      qt_entries().push_back({t, domain});
  }
  d.bc.qt_list = &qt_entries();
  d.bc.angles_qt = &angles(0);
  d.bc.angles_qc = &angles(1);
  d.bc.angles_vt = &angles(2);
  d.bc.angles_vc = &angles(3);

  st.materials = init_2d_materials();
  d.materials = &st.materials;

  // Source-area and rainfall regions: counted so that a model with them is never started
  // without their inflow cells.
  const std::vector<run_state::DomainCounts>& counts = run_state::setup_s2_state().counts;
  if (static_cast<std::size_t>(domain) <= counts.size()) {
    const run_state::BcSizeRecord& r = counts[static_cast<std::size_t>(domain - 1)].bc;
    d.n_sa_regions = std::max(r.sa_input_count, 0) + std::max(r.rf_gauge_count, 0);
  }
  d.hooks.sa_regions = [&d, domain] { sa_regions_of(d, domain); };
  st.iwl_grid = k.iwl.data != nullptr && G.h.data() == k.iwl.data;
  // The map shows a sub-grid cell wet from the depth its cut-off method gives.
  d.hooks.sgs_cutoff_depths = [&d, domain] {
    const commands::MapOutputSettings& m = commands::control_settings().map_output;
    subgrid_sampling::SgsCutoffSettings c;
    c.method = m.map_cutoff_sgs_mode;
    c.value = static_cast<double>(m.map_cutoff_sgs_value);
    c.map_cutoff_depth = static_cast<double>(m.map_cutoff_depth);
    c.wet_dry_depth = static_cast<double>(d.wet_dry_depth);
    subgrid_sampling::sgs_cell_cutoff_depths(domain, d.grids.code, d.grids.zc, c);
  };
  d.hooks.restart_or_initial_levels = [&d, domain, bound = st.iwl_grid, w] {
    return initial_levels_of(d, domain, bound, w);
  };
  return d;
}

void init_domain_2d_data(int domain, int stage, const run_state::Workspace5& w) {
  // Stage 1 starts the domain afresh: what an earlier run left refers to grids gone since.
  if (stage == 1) {
    if (domain == 1) reset_init_2d_domains();
    init_stores().erase(domain);
    forget_domain_fields(domain);
  }
  b2::Init2dDomain& d = init_2d_domain(domain, w);
  d.g = classic_solver::SolverGrid::of(gc::domain_2d());
  d.geo = &gc::domain_2d();
  b2::Init2dSettings s = init_2d_settings();
  // Levels the geometry set are the start levels; they are not cleared with the flow state.
  s.iwl_preset = init_stores()[domain]->iwl_grid;
  if (const auto it = geometry_tables().find(domain); it != geometry_tables().end()) {
    const GeometryTables& t = it->second;
    s.legacy_geometry = t.legacy;
    s.detailed_geometry = t.detailed;
    s.interpolate_after_fc = t.after_fc;
    s.overwrite_zpts = t.after_fc_all;
  }
  b2::init_2d_data(stage, control_passes::run_logs().log_unit, d, s);
}

void keep_domain_geometry_tables(int domain, bool from_control_file, bool detailed) {
  GeometryTables& t = geometry_tables()[domain];
  t = GeometryTables{};
  if (!from_control_file) {
    t.legacy = true;
    t.detailed = detailed;
    return;
  }
  const gc::KgcLayerState& ls = gc::kgc_layer_state();
  t.fc = ls.fc_table;
  t.lfc = ls.lfc_table;
  t.varz = ls.varz_table;
  // The option is the file's own: the next domain's file starts without it.
  gc::KgcRunState& rs = gc::kgc_run_state();
  t.after_fc = rs.interpolate_after_fc;
  t.after_fc_all = rs.interpolate_after_fc_all;
  rs.interpolate_after_fc = rs.interpolate_after_fc_all = false;
}

std::vector<gc::VarZRow> domain_variable_z_rows(int domain) {
  const auto it = geometry_tables().find(domain);
  return it == geometry_tables().end() ? std::vector<gc::VarZRow>{} : it->second.varz;
}

void check_domain_varz_triggers(int domain, bool& errors) {
  const auto it = geometry_tables().find(domain);
  if (it == geometry_tables().end() || it->second.varz.empty()) return;
  std::vector<gc::VarZRow>& rows = it->second.varz;
  std::vector<std::int32_t> states(rows.size(), 0);
  network_setup::check_varz_triggers({rows, states, {}, {}, gc::kgc_run_state().vzsh_check_layer}, errors);
}

std::vector<gc::LfcRow> domain_layered_fc_rows(int domain) {
  const auto it = geometry_tables().find(domain);
  return it == geometry_tables().end() ? std::vector<gc::LfcRow>{} : it->second.lfc;
}

void reset_domain_geometry_tables() { geometry_tables().clear(); }

void reset_init_2d_domains() {
  init_stores().clear();
  reset_domain_fields();
  qt_entries().clear();
  for (int k = 0; k < 4; ++k) angles(k).clear();
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_init_2d_domains();
  reset_domain_geometry_tables();
});

std::span<real> initial_level_grid(int domain) {
  const gc::RealGrid& g = start_state_geometry(domain).iwl;
  if (g.data == nullptr) return std::span<real>{};
  return std::span<real>(g.data, static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny));
}

}  // namespace kivran::domain_binding
