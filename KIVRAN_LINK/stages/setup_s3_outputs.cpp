#include "quadtree_results/qt_kmo_output.h"
#include "packaging/wll_map_mesh.h"
#include "stages/setup_s3_outputs.h"

#include "cell_selection/qt_mesh.h"

#include <algorithm>
#include <span>

#include "boundaries_2d/init_2d.h"
#include "cell_selection/zpt_checks.h"
#include "grid_solver_run/velix_sgs.h"
#include "commands/control_settings.h"
#include "commands/pass2_records.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/uniform_faces.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/setup_arrays.h"
#include "gridded_inputs/check_dems.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_driver.h"
#include "map_output/map_state.h"
#include "network_reader/jolda_options.h"
#include "output_formats/kmo_output.h"
#include "output_formats/mesh_map_writer.h"
#include "output_formats/output_zone_cells.h"
#include "quadtree_coupling/qt_mesh_file.h"
#include "packaging/mesh_settings.h"
#include "packaging/mesh_writer.h"
#include "quadtree_results/qt_check_layers.h"
#include "packaging/triangle_mesh.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_outputs/nc_map_setup.h"
#include "stages/setup_s1.h"
#include "run_outputs/viewer_formats.h"
#include "run_state/setup_s2_state.h"
#include "stages/setup_s3_geometry.h"
#include "stages/stage_services.h"
#include "run_state/workspace_fields.h"

namespace kivran::stages {
namespace {

namespace b2 = kivran::boundaries_2d;
namespace cp = kivran::control_passes;
namespace cel = kivran::cell_selection;
namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;
namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;
namespace mo = kivran::map_output;

template <class T>
cel::GridView<T> view(std::span<T> s, std::size_t cells, int nx, const std::vector<T>& zeros) {
  if (s.size() >= cells) return {std::span<const T>(s.data(), cells), nx};
  return {std::span<const T>(zeros.data(), cells), nx};
}

template <class T>
cel::GridView<T> view(const gc::GridView<T>& g, std::size_t cells, int nx, const std::vector<T>& zeros) {
  if (g.data != nullptr && static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny) >= cells)
    return {std::span<const T>(g.data, cells), nx};
  return {std::span<const T>(zeros.data(), cells), nx};
}

// A face grid, or `uniform` at every face where the domain left it empty.
cel::GridView<real> face_view(std::span<real> s, std::size_t cells, int nx, real uniform) {
  if (s.size() >= cells) return {std::span<const real>(s.data(), cells), nx};
  return {{}, nx, uniform};
}

using core::trimmed;

std::string zone_name(int zone) {
  commands::ControlSettings& cs = commands::control_settings();
  return zone >= 1 && zone <= cs.output_zone_count() ? trimmed(cs.zone(zone).zone_name) : std::string();
}

void make_current(int d) {
  core::need(rs::stage_services().kdinit_2d_domain, "Making a 2D domain current is")(d);
}

// Zone z's cell flags on domain d, one byte per padded cell.
std::vector<std::uint8_t> zone_cell_flags(int zone, int domain, const rs::Workspace5& w, std::size_t cells) {
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const std::string slice = rs::zone_flags_slice(zone);
  if (w.l == nullptr || layout.size_of(slice, domain) < static_cast<std::int64_t>(cells)) {
    core::post_message(1, "ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
                       "2D Domain = " + trimmed(gc::domain_2d().name));
    core::gis_exits();
  }
  const logical4* first = w.l + (layout.offset(slice, domain) - 1);
  std::vector<std::uint8_t> out(cells, 0);
  for (std::size_t k = 0; k < cells; ++k) out[k] = (first[k] & 1) != 0 ? 1 : 0;
  return out;
}

}  // namespace

cel::GridCheckArrays grid_check_arrays(int domain, int zone, const rs::Workspace5& w, GridCheckStore& store) {
  const rs::Workspace5 none{};
  b2::Init2dDomain& d = db::init_2d_domain(domain, none);
  const b2::Init2dGrids& g = d.grids;
  const int nx = d.g.nx;
  const std::size_t cells = d.g.cells();
  // Three planes of zeros cover the material grid as well.
  store.zero_reals.assign(3 * cells, real(0));
  store.zero_ints.assign(3 * cells, 0);
  store.output_cells = zone_cell_flags(zone, domain, w, cells);
  const std::vector<real>& zr = store.zero_reals;
  const std::vector<std::int32_t>& zi = store.zero_ints;

  cel::GridCheckArrays a;
  a.code = view(g.code, cells, nx, zi);
  std::span<std::int32_t> mat = g.material;
  if (mat.size() < 3 * cells) mat = {};
  a.material_c = view(mat.empty() ? mat : mat.subspan(0, cells), cells, nx, zi);
  a.material_u = view(mat.empty() ? mat : mat.subspan(cells, cells), cells, nx, zi);
  a.material_v = view(mat.empty() ? mat : mat.subspan(2 * cells, cells), cells, nx, zi);
  a.output_cell = {std::span<const std::uint8_t>(store.output_cells), nx};
  a.iwl = view(db::start_state_geometry(domain).iwl, cells, nx, zr);
  a.zh = view(g.zh, cells, nx, zr);
  a.zc = view(g.zc, cells, nx, zr);
  a.zu = view(g.zu, cells, nx, zr);
  a.zv = view(g.zv, cells, nx, zr);
  a.cell_friction = view(g.bed_resistance, cells, nx, zr);
  a.u_velocity = view(g.u, cells, nx, zr);
  a.v_velocity = view(g.v, cells, nx, zr);
  a.u_friction2 = view(g.frt_u, cells, nx, zr);
  a.v_friction2 = view(g.frt_v, cells, nx, zr);
  a.u_form_loss = view(g.flc_u, cells, nx, zr);
  a.v_form_loss = view(g.flc_v, cells, nx, zr);
  a.u_weir = face_view(g.wrf_u, cells, nx, g.wrf_uniform);
  a.v_weir = face_view(g.wrf_v, cells, nx, g.wrf_uniform);
  a.u_lid = face_view(g.obvert_u, cells, nx, core::kNoLid);
  a.v_lid = face_view(g.obvert_v, cells, nx, core::kNoLid);
  a.u_blockage = view(g.deck_u, cells, nx, zr);
  a.v_blockage = view(g.deck_v, cells, nx, zr);
  // Width factors across the face: along y for U faces, along x for V faces.
  a.width_y = face_view(g.face_factor_u, cells, nx, core::kFullWidth);
  a.width_x = face_view(g.face_factor_v, cells, nx, core::kFullWidth);
  a.srf_complement = view(g.srf, cells, nx, zr);
  a.soil_index = view(g.soil, cells, nx, zi);
  a.no_flow_constriction = d.fc.empty();
  if (d.materials != nullptr)
    for (const b2::Material& m : *d.materials) {
      cel::MaterialFriction f;
      f.id = m.id;
      f.constant_n = m.n;
      f.first_depth = m.has_depth_table() ? m.depth.front() : real(-1);
      // The tables hold reciprocals of n.
      if (!m.depth_n.empty()) f.last_coefficient = m.depth_n.back() * m.depth_n.back();
      a.materials.push_back(f);
    }
  for (const b2::SoilType& s : d.soils) a.soil_ids.push_back(s.id);
  if (commands::control_settings().extras.sgs) grid_solver_run::sgs_check_layer_arrays(domain, a, store.sgs);
  return a;
}

cel::GridCheckSettings grid_check_settings(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  const b2::Init2dSettings is = db::init_2d_settings();
  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(domain, none);
  cel::GridCheckSettings s;
  s.solver_select = cs.solver_select;
  s.fast_engine = cs.solver.gpu_solver;
  s.land_cells_included = cs.end_stage.gux_with_land_output;
  s.timing_report = cs.extras.timing_mod;
  s.form_loss_present = d.form_loss_present;
  s.fc_face_data = !d.fc.empty();
  s.srf_in_use = cs.materials.srf_in_use;
  s.soils_in_use = is.soils_on;
  // The classic scheme applies its weir factors only under its weir-factor options.
  s.weir_factors =
      cs.solver_select == 1 ? (is.supercritical_switching || is.weir_factor_squared) : is.wrf_layer_read;
  s.friction = cs.end_stage.chezy       ? cel::FrictionMode::chezy
               : cs.end_stage.manning_m ? cel::FrictionMode::manning_m
               : is.depth_varying_n     ? cel::FrictionMode::manning_n_depth_tables
                                        : cel::FrictionMode::manning_n;
  s.gravity = static_cast<double>(b2::gravity(is));
  // Every method keeps its statistics and curves in the domain's sub-grid records.
  s.sgs = cs.extras.sgs;
  s.sgs_check = cs.extras.sgs && cs.extras.sgs_check_file;
  s.sgs_materials = cs.extras.sgs_material;
  s.sgs_extended = cs.extras.sgs_check_file_extended;
  s.map_cutoff_depth = static_cast<double>(cs.map_output.map_cutoff_depth);
  s.sgs_cutoff_option = cs.map_output.map_cutoff_sgs_mode;
  return s;
}

void write_structure_group_files(int /*log_unit*/, std::int32_t counted) {
  const bool all = cp::check_file_wanted("<STR_GRP_ALL>", 0);
  const bool multi = cp::check_file_wanted("<STR_GRP_MULTI>", 0);
  if (counted <= 0 || (!all && !multi)) return;
  const rs::StructureGroupTables& t = rs::structure_group_tables();
  if (static_cast<std::int32_t>(t.groups.size()) < counted) {
    core::post_message(
        1, "ERROR 1480 - Structure groups were counted but not all were linked for the check tables.",
        "Counted = " + std::to_string(counted) + ", linked = " + std::to_string(t.groups.size()));
    core::gis_exits();
  }
  std::string base = trimmed(cp::first_pass_settings().check_file_prefix);
  if (base.empty()) base = trimmed(cp::simulation_naming().simulation_name);
  for (const auto& [wanted, stem, every] :
       {std::tuple{all, "_Str_Grp_All", true}, std::tuple{multi, "_Str_Grp_Multi", false}}) {
    if (!wanted) continue;
    int unit = 0;
    core::open_unit(unit, "O ", base + stem + ".csv", 0);
    cel::write_channel_links_csv(unit, t.groups, every, t.channel_ids);
    core::close_unit(unit);
  }
}

void write_remaining_check_files(int log_unit, const rs::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  const std::string prefix = trimmed(fp.check_file_prefix);
  const std::string ext = trimmed(fp.gis_output_extension);
  const int n_domains = cs.domains.two_d_domain_count;
  struct Layer {
    const char* tag;
    const char* stem;
    const char* kind;
  };
  const Layer layers[] = {{"<GRD>", "_grd_check", "grid_all"},
                          {"<ZPT>", "_zpt_check", "zpts"},
                          {"<UVPT>", "_uvpt_check", "UVpts"}};
  for (int z = 0; z <= cs.output_zone_count() && !prefix.empty(); ++z) {
    for (const Layer& l : layers) {
      if (!cp::check_file_wanted(l.tag, z)) continue;
      // The fast engine has no face points of its own.
      if (std::string_view(l.kind) == "UVpts" && cs.solver.gpu_solver) continue;
      const std::string path = rs::check_layer_path(prefix, l.stem, z, zone_name(z), ext);
      core::startup_timer_stage(std::string("Start Writing ") + l.stem);
      if (cs.solver_select == 3) {
        // The mesh as its solver takes it; a zone's name comes before the layer's.
        const std::string zone_part = z >= 1 ? "_{" + trimmed(zone_name(z)) + "}" : std::string();
        const std::string path = prefix + zone_part + l.stem + ext;
        const std::string_view kind(l.kind);
        if (kind == "grid_all")
          quadtree_results::ortis_write_grd_check(path, z);
        else if (kind == "zpts")
          quadtree_results::ortis_write_zpt_check(path, z);
        else
          quadtree_results::ortis_wrt_chk_uvpt(path, z);
      }
      for (int d = 1; d <= n_domains && cs.solver_select != 3; ++d) {
        make_current(d);
        GridCheckStore store;
        const cel::GridCheckArrays arrays = grid_check_arrays(d, z, w, store);
        cel::write_grid_check_layers(l.kind, path, log_unit, false, gc::domain_2d(), n_domains, arrays,
                                     grid_check_settings(d));
      }
      core::startup_timer_stage(std::string("End Writing ") + l.stem);
    }
  }
  // The advection-dispersion check layer follows the module's reading of its initial
  // conditions (initialise_advection_dispersion).
}

void check_domain_zpts(int domain, const rs::Workspace5& /*w*/, double lower, double upper,
                       const std::string& severity, ZptRange& range) {
  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(domain, none);
  const b2::Init2dGrids& g = d.grids;
  const std::size_t cells = d.g.cells();
  const std::vector<real> zr(cells, real(0));
  const std::vector<std::int32_t> zi(cells, 0);
  cel::ZptGrids grids;
  grids.code = view(g.code, cells, d.g.nx, zi);
  grids.zh = view(g.zh, cells, d.g.nx, zr);
  grids.zc = view(g.zc, cells, d.g.nx, zr);
  grids.zu = view(g.zu, cells, d.g.nx, zr);
  grids.zv = view(g.zv, cells, d.g.nx, zr);
  cel::ZptCheckSettings s;
  s.lower = static_cast<real>(lower);
  s.upper = static_cast<real>(upper);
  s.land_cells_included = commands::control_settings().end_stage.gux_with_land_output;
  int messages = 0;
  real z_min = static_cast<real>(range.minimum);
  real z_max = static_cast<real>(range.maximum);
  bool error = false;
  cel::check_zpt_values(0, gc::domain_2d(), grids, severity, s, messages, z_min, z_max, error);
  range.minimum = std::min(range.minimum, static_cast<double>(z_min));
  range.maximum = std::max(range.maximum, static_cast<double>(z_max));
  range.outside += messages;
  range.error_level = range.error_level || error;
}

std::vector<time_step::DomainWindows>& trimmed_windows() {
  static std::vector<time_step::DomainWindows> w;
  return w;
}

void trim_domain_extent(int domain, int log_unit, const rs::Workspace5& /*w*/) {
  gc::Domain2D& dom = gc::domain_2d();
  const rs::Workspace5 none{};
  const b2::Init2dDomain& d = db::init_2d_domain(domain, none);
  const std::size_t cells = static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny);
  std::span<const std::int32_t> code = d.grids.code;
  if (code.size() < cells || d.g.nx != dom.nx) {
    core::post_message(1, "ERROR 0098 - The 2D domain's workspace does not match its grid.",
                       "2D Domain = " + trimmed(dom.name));
    core::gis_exits();
  }
  time_step::DomainWindows win{dom.first_row, dom.last_row, dom.first_col, dom.last_col, 0, 0, 0, 0};
  time_step::trim_2d_grid_extent(log_unit, win, code, dom.nx, dom.ny);
  dom.first_row = win.i_first;
  dom.last_row = win.i_last;
  dom.first_col = win.j_first;
  dom.last_col = win.j_last;
  std::vector<time_step::DomainWindows>& all = trimmed_windows();
  if (all.size() < static_cast<std::size_t>(domain)) all.resize(static_cast<std::size_t>(domain));
  all[static_cast<std::size_t>(domain - 1)] = win;
}

void set_zone_cell_limits(int n_domains) {
  const std::vector<gc::Domain2D>& list = gc::domains_2d().list;
  const std::vector<time_step::DomainWindows>& trimmed = trimmed_windows();
  for (output_formats::ZoneCells& zone : output_formats::output_zone_cells().zones) {
    if (zone.cell_window.size() < static_cast<std::size_t>(n_domains))
      zone.cell_window.resize(static_cast<std::size_t>(n_domains));
    for (int d = 1; d <= n_domains && static_cast<std::size_t>(d) <= list.size(); ++d) {
      const gc::Domain2D& dom = list[static_cast<std::size_t>(d - 1)];
      output_formats::CellWindow full{dom.first_row, dom.last_row, dom.first_col, dom.last_col};
      if (static_cast<std::size_t>(d) <= trimmed.size() &&
          trimmed[static_cast<std::size_t>(d - 1)].out_i_last > 0) {
        const time_step::DomainWindows& t = trimmed[static_cast<std::size_t>(d - 1)];
        full = {t.out_i_first, t.out_i_last, t.out_j_first, t.out_j_last};
      }
      output_formats::CellWindow& cw = zone.cell_window[static_cast<std::size_t>(d - 1)];
      if (!zone.from_layer) {
        cw = full;
      } else {
        cw.first_row = std::max(cw.first_row, full.first_row);
        cw.last_row = std::min(cw.last_row, full.last_row);
        cw.first_col = std::max(cw.first_col, full.first_col);
        cw.last_col = std::min(cw.last_col, full.last_col);
      }
    }
  }
}

// The mesh writer's whole-model mesh (elevation and material per node).
gi::MapMesh& map_output_mesh() { return packaging::model_map_mesh(); }

void release_map_output_meshes() {
  packaging::model_map_mesh() = gi::MapMesh{};
  packaging::MeshWriterState& st = packaging::mesh_writer_state();
  st.stores = packaging::TriangleStores{};
  for (packaging::MeshNodeList& l : st.node_lists) l = packaging::MeshNodeList{};
  rs::grid_output_factors() = gi::GridFactors{};
  rs::hr_zone_grids().clear();
}

void release_unread_node_values() {
  // The flood viewer's, Blue Kenue's and the .kgo writers read them (the ground level of a
  // point, the link file's mesh); every other output reads the map-output mesh. The zones'
  // requests are read as the map output takes them at its first call.
  for (const auto& z : commands::control_settings().zones)
    for (const int slot : {mo::kMapT3, mo::kMapWrb, mo::kMapWrr, mo::kMapWrc, mo::kMapKgo})
      if (z.map.requests[static_cast<std::size_t>(slot)].used) return;
  core::release_storage(packaging::mesh_writer_state().stores.values);
}

void setup_domain_grid_output(int log_unit, const rs::Workspace5& /*w*/) {
  const commands::ControlSettings& cs = commands::control_settings();
  const std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  const rs::MapGrid& grid = rs::setup_s2_state().map_grid;
  auto on = [&](std::size_t z, int slot) {
    return z < zones.size() && zones[z].settings.format[static_cast<std::size_t>(slot)];
  };
  bool high_res = false;
  for (std::size_t z = 0; z < zones.size(); ++z)
    high_res = high_res || on(z, cp::kSlotHrasc) || on(z, cp::kSlotHrflt);
  // Every format sampled on the regular output grid, of any zone, reads its factors.
  bool gridded = false;
  for (std::size_t z = 0; z < zones.size(); ++z)
    for (const int slot : {cp::kSlotAsc, cp::kSlotFlt, cp::kSlotGis, cp::kSlotNc, cp::kSlotWrr, cp::kSlotKgo})
      gridded = gridded || on(z, slot);

  gi::CheckDemRun run;
  run.prefix = trimmed(cp::first_pass_settings().check_file_prefix);
  // The check DEMs follow the model's grid format, not its map output formats.
  run.grid_format = cp::first_pass_settings().grid_format;
  run.gux_high_res =
      on(0, cp::kSlotDat) && !zones.empty() && zones[0].settings.gux_resolution == cp::kGuxHighRes;
  run.gridded_map_output = gridded;
  run.subgrid = cs.extras.sgs;
  run.quadtree = cs.solver_select == 3;
  run.materials = cs.materials.materials_file_read;
  run.x0 = grid.xo;
  run.y0 = grid.yo;
  run.dx = grid.dxo;
  run.dy = grid.dyo;
  run.n1 = static_cast<std::int32_t>(grid.rows);
  run.n2 = static_cast<std::int32_t>(grid.cols);
  const std::vector<output_formats::ZoneCells>& cells = output_formats::output_zone_cells().zones;
  const auto from_layer = [&](std::size_t z) { return z < cells.size() && cells[z].from_layer; };
  for (std::size_t z = 0; z < zones.size(); ++z) {
    gi::CheckDemZone c;
    c.name = zone_name(static_cast<int>(z));
    c.want_z = !run.prefix.empty() && cp::check_file_wanted("<DEM_Z>", static_cast<int>(z));
    c.want_m = !run.prefix.empty() && cp::check_file_wanted("<DEM_M>", static_cast<int>(z));
    c.high_res = on(z, cp::kSlotHrasc) || on(z, cp::kSlotHrflt);
    // A zone drawn from a layer has its own window on the output grid; any other covers the
    // whole grid.
    if (from_layer(z)) {
      c.r1 = cells[z].first_row;
      c.r2 = cells[z].last_row;
      c.c1 = cells[z].first_col;
      c.c2 = cells[z].last_col;
    } else {
      c.r1 = 1;
      c.r2 = run.n1;
      c.c1 = 1;
      c.c2 = run.n2;
    }
    run.zones.push_back(c);
  }
  // The check DEMs, the high-resolution grids and the interpolation factors all sample the
  // map-output mesh.
  const bool needs_mesh = high_res || gridded;
  gi::MapMesh& mesh = map_output_mesh();
  if (needs_mesh && mesh.n_nodes() == 0) core::not_available("Grid map output (the map-output mesh) is");
  if (high_res) {
    // Each zone's high-resolution grid where its cells put it; the zone's own cell size, or
    // the whole model's.
    std::vector<gi::HrZoneGrid>& hr = rs::hr_zone_grids();
    hr.clear();
    for (std::size_t z = 0; z < zones.size(); ++z) {
      gi::HrZoneGrid g;
      g.zone = static_cast<std::int32_t>(z);
      g.name = zone_name(static_cast<int>(z));
      g.enabled = on(z, cp::kSlotHrasc) || on(z, cp::kSlotHrflt);
      const double own = z < grid.zone_hr_cell.size() ? grid.zone_hr_cell[z] : 0.0;
      g.dx = own > 0.0001 ? own : grid.dxh;
      g.dy = own > 0.0001 ? own : grid.dyh;
      if (from_layer(z)) {
        g.x0 = cells[z].hr_x0;
        g.y0 = cells[z].hr_y0;
        g.i1 = cells[z].hr_first_row;
        g.i2 = cells[z].hr_last_row;
        g.j1 = cells[z].hr_first_col;
        g.j2 = cells[z].hr_last_col;
      } else {
        g.x0 = grid.xo - 0.5 * g.dx;
        g.y0 = grid.yo - 0.5 * g.dy;
        g.i1 = 1;
        g.i2 = static_cast<std::int32_t>(grid.hr_rows);
        g.j1 = 1;
        g.j2 = static_cast<std::int32_t>(grid.hr_cols);
      }
      hr.push_back(std::move(g));
    }
    gi::setup_hr_grid_output(log_unit, mesh, hr, cs.map_output.hr_thin_z_line_output_align);
    for (gi::CheckDemZone& c : run.zones)
      for (const gi::HrZoneGrid& g : hr)
        if (c.high_res && g.enabled && g.name == c.name) c.hr = &g;
  }
  gi::write_check_dems(log_unit, run, mesh);
  if (gridded) {
    std::vector<std::int32_t> counts;
    gi::GridFactors& f = rs::grid_output_factors();
    f.resize(run.n1, run.n2);
    gi::calc_grid_interp_factors(log_unit, run.x0, run.y0, run.dx, run.dy, counts, mesh, f);
  }
}

ReceptorLinks& receptor_links() {
  static ReceptorLinks r;
  return r;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  trimmed_windows().clear();
  receptor_links().reset();
});

void count_2d_cells(std::int64_t& total, std::int64_t& active) {
  const commands::ControlSettings& cs = commands::control_settings();
  // A quadtree model is its mesh, every cell of which is computed: the levels' grids that
  // hold it are not counted.
  if (cs.solver_select == 3) {
    total = active = static_cast<std::int64_t>(cell_selection::qt_model().cells.size());
    return;
  }
  total = rs::setup_s2_state().total_2d_cells;
  active = 0;
  const rs::Workspace5 none{};
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const b2::Init2dDomain& dom = db::init_2d_domain(d, none);
    const std::span<std::int32_t> code = dom.grids.code;
    if (code.size() < dom.g.cells()) continue;
    for (int j = dom.g.j1; j <= dom.g.j2; ++j)
      for (int i = dom.g.i1; i <= dom.g.i2; ++i)
        if (code[dom.g.at(i, j)] > 0) ++active;
  }
}

bool run_bed_is_static() {
  const commands::ControlSettings& cs = commands::control_settings();
  // Variable Z shapes and the boundaries that move a bed clear the readers' flag.
  bool changes = cs.modules.morphology_active || !gc::kgc_layer_state().static_elevations;
  for (const rs::DomainCounts& n : rs::setup_s2_state().counts) changes = changes || n.variable_z_zpt_count > 0;
  return !changes;
}

// The run-wide settings the mesh-point writer reads, as the control files left them.
void take_mesh_output_settings(const commands::ControlSettings& cs) {
  output_formats::MeshOutputSettings& m = output_formats::mesh_output_settings();
  m.g = static_cast<double>(cp::unit_constants().gravity);
  m.us_units = cp::unit_constants().us_customary;
  m.water_density = static_cast<double>(cs.interface.density_of_water);
  m.bss_cutoff = static_cast<double>(cs.map_output.bss_cutoff_depth);
  m.max_velocity_cutoff = static_cast<double>(cs.map_output.maximum_velocity_cutoff_depth);
  m.viscosity_formulation = cs.end_stage.codes.viscosity_formulation;
  m.viscosity_method_b = cs.hydraulics.coefficients.viscosity_approach_method_b;
  m.viscosity_c1 = static_cast<double>(cs.hydraulics.coefficients.viscosity_coefficient);
  m.viscosity_c2 = static_cast<double>(cs.hydraulics.coefficients.viscosity_coefficient_2);
  m.free_overfall = cs.end_stage.free_overfall_on;
  m.free_overfall_factor = static_cast<double>(cs.hydraulics.coefficients.free_overfall_factor);
  m.start_time = static_cast<double>(cs.times.start_time);
  m.time_statistic_quantity = cs.map_output.time_output_cutoff_kind;
  m.thresholds.clear();
  for (int k = 1; k <= cs.map_output.time_output_cutoff_count; ++k)
    m.thresholds.push_back(static_cast<double>(core::at1(cs.map_output.time_output_cutoff_values, static_cast<std::size_t>(k))));
  m.soils_on = gc::kgc_run_settings().soils_file_given;
  // A rise of a maximum at most this high counts as no rise ("End After Maximums" tolerance).
  m.max_rise_tolerance = static_cast<double>(cs.times.end_after_maximum_tolerance);
  // The domain whose plot output holds the gauge levels; 0 when none does.
  const commands::GaugeDisplay& gauge = commands::gauge_display();
  m.gauge_level_marker = gauge.gauge_list_present ? gauge.gauge_list_domain : 0;
  m.static_bed = run_bed_is_static();
  map_output::map_run_settings().static_bed = m.static_bed;
  map_output::map_run_settings().morphology = cs.modules.morphology_active;
  m.wll_on = network_reader::jolda_options().wll_layers;
  m.wll_external_on = cs.interface.wll_present;
  // Map output in the other unit system: every value by its type's factor.
  const std::int32_t units = cp::first_pass_settings().output_units_code;
  m.unit_conversion = units == 1 || units == 2;
  map_output::map_run_settings().output_units_mode = units;
  map_output::set_output_unit_factors();
  const auto& factors = map_output::map_output_run().unit_factors;
  output_formats::MeshOutputTables& t = output_formats::mesh_output_tables();
  for (std::size_t k = 1; k < factors.size() && k < t.value_factor.size(); ++k) t.value_factor[k] = factors[k];
}

void start_domain_map_output(int log_unit, const rs::Workspace5& /*w*/) {
  commands::ControlSettings& cs = commands::control_settings();
  take_mesh_output_settings(cs);
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  bool netcdf = false, kgo = false;
  for (std::size_t n = 0; n < zones.size(); ++n) {
    const auto& f = zones[n].settings.format;
    kgo = kgo || f[cp::kSlotKgo];
    netcdf = netcdf || f[cp::kSlotNc] || f[cp::kSlotCc];
    if (n != 0 || !f[cp::kSlotTmo]) continue;
    // The KMO files belong to the whole model: their headers describe its time axis.
    output_formats::KmoState& k = output_formats::kmo_state();
    const commands::MapOutputRequest& r = cs.zone(0).map.requests.at(static_cast<std::size_t>(cp::kSlotTmo));
    k.start = static_cast<float>(r.start);
    k.end = static_cast<float>(r.end);
    k.interval = static_cast<float>(r.interval);
    k.statistics_mode = (zones[n].settings.maxima ? 1 : 0) + (zones[n].settings.minima ? 2 : 0);
    k.mesh_kind = cs.solver_select == 3 ? 3 : 2;
    if (cs.solver_select == 3) k.quadtree_levels = quadtree_results::quadtree_kmo_levels();
    const int current = cp::zone_outputs().current_zone;
    cp::zone_outputs().work = zones[n].state;
    output_formats::kmo_write_header();
    zones[n].state = cp::zone_outputs().work;
    cp::zone_outputs().current_zone = current;
  }
  if (kgo) run_outputs::write_kgo_zone_headers();
  if (netcdf) run_outputs::define_netcdf_map_files(log_unit);
}

// The output mesh, domain by domain with the whole model's output zone current.
void write_mesh_files(int log_unit, const rs::Workspace5& w) {
  namespace gc = geometry_control;
  const commands::ControlSettings& cs = commands::control_settings();
  packaging::MeshRunSettings run = packaging::mesh_run_settings_from_model();
  run.grid_cell_size = rs::setup_s2_state().map_grid.dxo;
  if (cs.solver_select == 3) {
    quadtree_coupling::write_quadtree_mesh(log_unit, run);
    packaging::connect_wll_map_output();
    return;
  }
  const std::time_t start = static_cast<std::time_t>(rs::stage_one_record().run_start_second);
  std::tm local{};
  if (start > 0 && localtime_r(&start, &local) != nullptr) run.t3s.start_date = control_passes::start_stamp(local);
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const int n_domains = std::max(cs.domains.two_d_domain_count, 1);
  for (int d = 1; d <= n_domains; ++d) {
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const gc::KgcGrids& g = rs::domain_geometry(d);
    const std::int64_t cells = static_cast<std::int64_t>(dom.nx) * dom.ny;
    packaging::DomainMeshInput in = packaging::domain_mesh_input(dom, g, d, n_domains);
    for (int z = 0; z < static_cast<int>(run.zones.size()); ++z) {
      const std::string slice = rs::zone_flags_slice(z);
      if (w.l == nullptr || cells <= 0 || layout.size_of(slice, d) < cells) {
        core::post_message(1, "ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
                           "2D Domain = " + std::string(core::trim(dom.name)));
        core::gis_exits();
      }
      in.zone_cells.emplace_back(w.l + (layout.offset(slice, d) - 1), static_cast<std::size_t>(cells));
    }
    // The whole model's zone window where it has one for the domain, else the whole domain.
    const std::vector<output_formats::CellWindow>& windows = output_formats::output_zone_cells().zone(0).cell_window;
    if (static_cast<std::size_t>(d) <= windows.size()) in.window = windows[static_cast<std::size_t>(d - 1)];
    packaging::kdwr2dmf(log_unit, run, in);
  }
  packaging::connect_wll_map_output();
}

}  // namespace kivran::stages
