#include "stages/setup_s3_quadtree.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cell_selection/qt_auto_hq.h"
#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_init.h"
#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_po_links.h"
#include "commands/control_settings.h"
#include "commands/materials_settings.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "domain_binding/links_2d2d_run.h"
#include "geometry_control/domain_2d.h"
#include "grid_solver_coupling/velix_handover.h"
#include "grid_solver_run/velix_gather.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_reader.h"
#include "geometry_control/kgc_state.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "output_formats/output_zone_cells.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_bc_reader.h"
#include "quadtree_results/qt_bc_tables.h"
#include "quadtree_results/qt_check_layers.h"
#include "quadtree_results/qt_grid_handover.h"
#include "quadtree_results/qt_iwl.h"
#include "quadtree_results/qt_link_exchange.h"
#include "quadtree_results/qt_mesh_picker.h"
#include "quadtree_results/qt_po_check_layers.h"
#include "quadtree_results/qt_varz_store.h"
#include "quadtree_results/quadtree_bc_tables.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "sgs/sgs_curves.h"
#include "stages/setup_s2_quadtree_bc.h"
#include "stages/setup_s3_geometry.h"
#include "subgrid_preprocessing/mc_breakline.h"
#include "subgrid_preprocessing/mc_check_layers.h"
#include "subgrid_preprocessing/mc_hr_output.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_preprocess.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_area_fraction.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::stages {

namespace gc = geometry_control;
namespace qr = quadtree_results;
namespace cp = control_passes;
namespace sg = subgrid_sampling;
namespace db = kivran::domain_binding;

namespace {

// The working grid's border: two cells on every side of a level.
constexpr int kBorder = 2;

void both(int log, const std::string& text) { core::write_console_and_log(log, text); }

[[noreturn]] void stop_with(const std::string& message) {
  core::post_message(1, message);
  core::gis_exits();
}

// Level n as the working grid: the domain slot carries the level's placement and name.
void make_level_current(int level, const std::string& name) {
  cell_selection::qt_model().current_level = level;
  gc::Domain2D d = cell_selection::select_quadtree_level();
  d.name = name;
  d.cell_size = d.cell_a;
  gc::Domains2D& all = gc::domains_2d();
  while (static_cast<int>(all.list.size()) < level) {
    all.list.emplace_back();
    all.list.back().number = static_cast<int>(all.list.size());
  }
  core::at1(all.list, level) = d;
  all.current = level;
}

// The sub-grid records level n samples into: its own padded grid's, sized afresh unless
// they already are.
void level_sgs_records(int level, int nx, int ny) {
  const sg::SgsDomainRecords& r = sg::sgs_domain(level);
  if (r.zc.allocated() && r.zc.nx == nx && r.zc.ny == ny) return;
  if (sg::sgs_allocate_domain_records(level, nx, ny) != 0)
    stop_with("ERROR 3501 - Unable to allocate memory for SGS coefficient.");
}

// The bed elevations that sub-grid depth output measures from, for the level's cells and
// corners.
void sgs_depth_output_beds(int log, int level, const std::string& name, const std::string& kgc,
                           const gc::KgcGrids& g) {
  both(log, name + ": Setting Bed Elevations for SGS Depth Output ... " + kgc);
  const std::size_t n = static_cast<std::size_t>(g.zc.nx) * static_cast<std::size_t>(g.zc.ny);
  std::array<std::vector<real>, 4> beds;
  std::array<gc::RealGrid, 4> bed;
  for (std::size_t k = 0; k < 4; ++k) {
    beds[k].assign(n, real(0));
    bed[k] = {beds[k].data(), g.zc.nx, g.zc.ny};
  }
  sg::sgs_zareafrac_values(level, {g.zh, g.zc, g.zu, g.zv}, bed, sg::sgs_settings(level));
  qr::ortis_cell_corner_z_from_grid(bed[0], bed[1], kBorder, kBorder);
  both(log, "...Finished Setting Bed Elevations for SGS Depth Output");
}

// The whole model's output zone covers the grid output, as on a fixed grid: the writers
// sampled on that grid (.kgo, the flood viewer's grid) take their window from it.
void cover_model_zone(int level) {
  const gc::Domain2D& dom = gc::domain_2d();
  std::vector<logical4> flags(static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny), 0);
  output_formats::define_output_zones(level, dom, zone_cell_request(0), flags, output_formats::output_zone_cells().zone(0));
}

// The level's mesh cells in each output zone, selected on the level's grid.
void mark_level_zones(int log, int level, const std::string& name) {
  core::startup_timer_stage("Identifying ortis cells within user defined output zones " + name);
  both(log, "Identifying ortis cells within user defined output zones...");
  const gc::Domain2D& dom = gc::domain_2d();
  std::vector<logical4> flags(static_cast<std::size_t>(dom.nx) * static_cast<std::size_t>(dom.ny), 0);
  for (int z = 1; z <= commands::control_settings().output_zone_count(); ++z) {
    output_formats::define_output_zones(level, dom, zone_cell_request(z), flags,
                                        output_formats::output_zone_cells().zone(z));
    cell_selection::mark_qt_mesh_cells(z, dom, flags);
  }
  both(log, "...Finished identifying ortis cells within user defined output zones...");
  core::startup_timer_stage("Finished Identifying ortis cells within user defined output zones " + name);
}

// Method C's sample materials of level n, read with its geometry: the level's cells and
// faces take them from its material grid (when the materials are on the sample lattice), and
// its mesh faces' samples go to the check layer `check` (when open) with the ids they were
// given.
void level_sample_materials(int log, int level, const gc::KgcGrids& g, int check) {
  if (commands::control_settings().extras.sgs_material_approach == 2) {
    subgrid_preprocessing::sgs_materials_to_cells(log, g);
    subgrid_preprocessing::sgs_store_materials_quadtree(log, level);
  }
  if (check == 0) return;
  const cell_selection::QtModel& q = cell_selection::qt_model();
  std::set<std::array<int, 3>> faces;
  for (int kind : {sg::kUFace, sg::kVFace})
    for (const cell_selection::QtFace& f : kind == sg::kUFace ? q.u_faces : q.v_faces)
      if (f.level == level) faces.insert({kind, f.i + kBorder, f.j + kBorder});
  subgrid_preprocessing::write_sgs_mat_uvpt_faces(
      log, check, [&](int kind, int r, int c) { return faces.count({kind, r, c}) > 0; });
}

// Each level's .kgc read onto a grid of its own, the level's elements taken from it. The one
// geometry control file of the model serves every level.
void read_level_geometries(int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  const int levels = static_cast<int>(cell_selection::qt_model().levels.size());
  const std::string kgc = core::at1(cs.files.geometry_control_file, std::size_t{1});
  gc::load_kgc_run_settings();
  for (int level = 1; level <= levels; ++level) gc::kgc_run_settings().kgc_file_name[level] = kgc;
  // Method C samples each level on its own grid: the store is made afresh for every level,
  // at the level's frequency, and its curves go to the level's records before the mesh
  // takes them.
  const bool method_c = cs.extras.sgs && cs.extras.sgs_approach == sg::kMethodC;
  if (method_c) subgrid_preprocessing::sgs_check_sample_frequency(log, levels);
  // The high-resolution grids draw their ground from the cells' samples, kept past the
  // levels' stores.
  bool high_res = false;
  for (const cp::ZoneOutputRecord& z : cp::zone_outputs().zones)
    high_res = high_res || z.settings.format[static_cast<std::size_t>(cp::kSlotHrasc)] ||
               z.settings.format[static_cast<std::size_t>(cp::kSlotHrflt)];
  // The faces' sample materials as the modeller inspects them, every level's in one layer.
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  const std::string prefix(core::trim(fp.check_file_prefix)), ext(core::trim(fp.gis_output_extension));
  const bool materials = method_c && cs.extras.sgs_material;
  const int mat_check = materials && cs.extras.sgs_check_file_extended && !prefix.empty()
                            ? subgrid_preprocessing::open_sgs_mat_uvpt_check(prefix + "_sgs_mat_UVpt_check" + ext)
                            : 0;
  // Each level's faces take their roughness from the grid solver library's reckoning of their
  // samples' materials, by the library's own material table: the materials go there first.
  if (materials) {
    std::vector<grid_solver_coupling::VelixMaterial> list;
    std::vector<grid_solver_coupling::VelixSoil> soils;
    grid_solver_run::gather_materials_and_soils(list, soils);
    for (const grid_solver_coupling::VelixMaterial& m : list)
      if (m.id > 0) grid_solver_coupling::add_grid_solver_material(m);
  }
  for (int level = 1; level <= levels; ++level) {
    const std::string name = quadtree_level_name(level, levels);
    make_level_current(level, name);
    const gc::Domain2D& dom = gc::domain_2d();
    core::startup_timer_stage("Reading Geometry File " + name);
    core::console_line();
    both(log, "");
    both(log, name + ": Reading Geometry File ... " + kgc);
    // The level's grids live only while its values go to the mesh; so do its sub-grid
    // records, but for the base level's, which set-up stage s2 sized.
    const auto store = std::make_unique<gc::KgcGridStore>(dom.nx, dom.ny);
    if (cs.extras.sgs) level_sgs_records(level, dom.nx, dom.ny);
    if (method_c) subgrid_preprocessing::sgs_allocate_level_elevations(log, level, dom.nx, dom.ny);
    gc::kdrdgcf(store->grids(), log);
    const gc::KgcGrids& g = store->grids();
    if (materials) level_sample_materials(log, level, g, mat_check);
    if (method_c) subgrid_preprocessing::sgs_pre_proc_elev_into(log, name, g, sg::sgs_domain(level));
    if (materials) subgrid_preprocessing::sgs_elev_to_param_into(log, sg::sgs_domain(level));
    // Once the level's parameters are made from its samples: the faces' samples along the
    // cells' sides for the ground of the output, the breakline check and the samples kept.
    if (method_c) {
      if (cs.map_output.hr_grid_output_use_face_elevation)
        subgrid_preprocessing::sgs_ortis_faces_to_cell_edges(log, level);
      // Cells whose samples hide a ridge, flagged on the level's own samples.
      if (cs.extras.sgs_breakline_detection_delta > real(0.001))
        subgrid_preprocessing::sgs_breakline_check_level(log, level, name,
                                                         quadtree_setup::qt_mesh_data().data.sgs_breakline);
      if (high_res) subgrid_preprocessing::sgs_keep_level_samples(level);
    }
    qr::ortis_cell_data_from_grid(g, kBorder, kBorder);
    qr::ortis_ufaces_from_grid(g, kBorder, kBorder);
    qr::ortis_vfaces_from_grid(g, kBorder, kBorder);
    qr::ortis_corners_from_grid(g, kBorder, kBorder);
    // The level's layered constrictions and variable Z shapes onto its mesh elements.
    const cell_selection::QtOptions& o = cell_selection::qt_model().options;
    const quadtree_setup::QtElementData& room = quadtree_setup::qt_mesh_data().data;
    if (o.has_lfc) qr::ortis_store_lfc(log, gc::kgc_layer_state().lfc_table, room.lfc_element.size());
    if (o.has_variable_z) qr::ortis_store_varz(log, gc::kgc_layer_state().varz_table, room.varz_d.size());
    if (cs.extras.sgs) {
      qr::ortis_sgs_from_grid(sg::sgs_domain(level), kBorder, kBorder);
      if (materials) qr::ortis_face_factors_from_grid(sg::sgs_domain(level), kBorder, kBorder);
      sgs_depth_output_beds(log, level, name, kgc, g);
      if (level > 1) sg::sgs_release_domain_records(level);
    }
    both(log, "...Finished Reading Geometry File");
    core::startup_timer_stage("Finished Reading Geometry File " + name);
    if (level == 1) cover_model_zone(level);
    if (cs.output_zone_count() > 0) mark_level_zones(log, level, name);
  }
  // The last level's samples, once its curves are made.
  if (method_c) {
    subgrid_preprocessing::sgs_release_elevations_partial(log);
    subgrid_preprocessing::sgs_release_elevations(log);
    subgrid_preprocessing::sgs_current_level() = 1;
  }
  if (mat_check != 0) subgrid_preprocessing::close_sgs_mat_uvpt_check(mat_check);
  // The mesh's constrictions and variable elevations, once every level has given its own.
  const cell_selection::QtOptions& o = cell_selection::qt_model().options;
  if (!prefix.empty() && o.has_lfc && cp::check_file_wanted("<LFCSH_UVPT>", 0))
    qr::ortis_wrt_chk_lfc(prefix + "_lfcsh_uvpt_check" + ext);
  if (!prefix.empty() && o.has_variable_z && cp::check_file_wanted("<VZSH_ZPT>", 0))
    qr::ortis_wrt_chk_varz(prefix + "_vzsh_zpt_check" + ext);
  if (cs.modules.morphology_active)
    stop_with(core::quadtree_unsupported("Quadtree solver does not yet support morphology module."));
  if (cs.modules.ad_active)
    stop_with(core::quadtree_unsupported("Quadtree solver does not yet support Advection-Disperion module."));
  // The quadtree library would take an external stress file's wind and stress grids on its
  // faces, but nothing hands them over: the run would go on without them.
  if (cs.extras.external_stress_file)
    stop_with(core::quadtree_unsupported(
        "Quadtree solver does not yet support External Stress File (wind and stress)."));
  // The control file's initial water levels over the levels' own.
  qr::MeshCellPicker iwl_picker;
  qr::read_qt_iwl(cp::control_file_stack().main_unit, log, iwl_picker);
}

namespace cs_ = commands;

// The materials in the order of the materials file: the index a cell's material takes.
std::vector<cell_selection::QtMaterial> init_materials() {
  const cs_::MaterialsSettings& ms = cs_::control_settings().materials;
  std::vector<cell_selection::QtMaterial> v;
  for (int k = 1; k <= ms.material_count; ++k) {
    const cs_::MaterialRecord& r = ms.material(k);
    cell_selection::QtMaterial m;
    m.id = r.material_id;
    m.n = r.mannings_n;
    // The materials reader holds depth tables as M = 1/n.
    if (r.has_n_table())
      m.depth_values.assign(r.n_table_n.begin(),
                            r.n_table_n.begin() + std::clamp(r.n_table_points, 0, cs_::kMaxNTablePoints));
    v.push_back(std::move(m));
  }
  return v;
}

cell_selection::QtInitSettings init_settings() {
  const cs_::ControlSettings& cs = cs_::control_settings();
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  const cell_selection::QtOptions& o = cell_selection::qt_model().options;
  cell_selection::QtInitSettings s;
  s.material_roughness = !o.has_cnm;
  const cs_::StabilitySettings& st = cs.hydraulics.stability;
  s.sides = st.cell_sides_average_n   ? cell_selection::QtCellSides::average_n
            : st.cell_sides_maximum_n ? cell_selection::QtCellSides::maximum_n
            : st.cell_sides_interrogate ? cell_selection::QtCellSides::interrogate
                                        : cell_selection::QtCellSides::average_m;
  s.srf_given = o.has_srf || cs.materials.materials_srf_given;
  s.defaults_year = fp.defaults_level > 9999 ? fp.defaults_level / 100 : fp.defaults_level;
  s.sx_factor_limit = static_cast<double>(cs.hydraulics.wetting.sx_storage_second_value);
  s.wet_dry_depth = static_cast<double>(core::at1(cs.hydraulics.wetting.cell_wet_dry_depth, std::size_t{1}));
  s.check_prefix = std::string(core::trim(fp.check_file_prefix));
  s.sac_wanted = !s.check_prefix.empty() && cp::check_file_wanted("<SAC>", 0);
  s.gis_ext = std::string(core::trim(fp.gis_output_extension));
  s.gis_format = core::str_equal_nocase(s.gis_ext, ".mif") ? 1 : 2;
  s.cutoff_wanted = o.sgs_map_cutoff;
  s.map_cutoff = static_cast<double>(cs.map_output.map_cutoff_depth);
  s.sgs_method = cs.map_output.map_cutoff_sgs_mode;
  s.sgs_value = static_cast<double>(cs.map_output.map_cutoff_sgs_value);
  // The depth at which the cell is wet to the fraction, on its own sub-grid curve.
  s.depth_at_fraction = [](const cell_selection::QtCell& c, const cell_selection::QtCellSgs& g, double p, double a,
                           double b) {
    return subgrid_sampling::sgs_depth_at_area_fraction(c.zc, g.sgs[0], g.sgs[1], g.sgs[2], g.sgs[3], a, p, b);
  };
  return s;
}

// The flow tables of the QT lines, one column pair each, as the initialisation prepares them.
cell_selection::QtBcTables flow_tables() {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  cell_selection::QtBcTables t;
  t.nt = static_cast<int>(q.qt_tables.size());
  for (const cell_selection::QtFlowTable& f : q.qt_tables) t.ld = std::max(t.ld, f.npts);
  const std::size_t n = static_cast<std::size_t>(t.ld) * static_cast<std::size_t>(t.nt);
  for (std::vector<real>* v : {&t.x, &t.y, &t.slope, &t.c1, &t.c2}) v->assign(n, real(0));
  for (int k = 0; k < t.nt; ++k) {
    const cell_selection::QtFlowTable& f = q.qt_tables[static_cast<std::size_t>(k)];
    const std::size_t at = static_cast<std::size_t>(k) * static_cast<std::size_t>(t.ld);
    for (int p = 0; p < f.npts && p < static_cast<int>(std::min(f.col1.size(), f.col2.size())); ++p) {
      t.x[at + static_cast<std::size_t>(p)] = f.col1[static_cast<std::size_t>(p)];
      t.y[at + static_cast<std::size_t>(p)] = f.col2[static_cast<std::size_t>(p)];
    }
    t.count.push_back(f.npts);
    t.spline.push_back(f.s_flag);
  }
  return t;
}

cell_selection::QtHqSettings hq_settings() {
  const cs_::ControlSettings& cs = cs_::control_settings();
  const cp::UnitConstants& u = cp::unit_constants();
  const cs_::StabilitySettings& st = cs.hydraulics.stability;
  cell_selection::QtHqSettings s;
  s.sgs = cell_selection::qt_model().options.sgs_on;
  // A cell's sub-grid conveyance at a level, as the solver library integrates it.
  s.sgs_integral = &SGSGetIntegralH53;
  s.method = cs.solver.velix_boundary_approach == 2 ? cell_selection::QtHqMethod::B : cell_selection::QtHqMethod::A;
  s.material_tables = !cell_selection::qt_model().options.has_cnm;
  s.interp = st.depth_interpolation_spline_n   ? cell_selection::QtDepthInterp::spline_n
             : st.depth_interpolation_linear_n ? cell_selection::QtDepthInterp::linear_n
                                               : cell_selection::QtDepthInterp::linear_m;
  s.g = static_cast<double>(u.gravity);
  s.manning_factor = static_cast<double>(u.manning_factor);
  s.length_unit = std::string(u.length_unit);
  const cs_::MaterialsSettings& ms = cs.materials;
  for (int k = 1; k <= ms.material_count; ++k) {
    const cs_::MaterialRecord& r = ms.material(k);
    cell_selection::QtHqMaterial m;
    m.n = r.mannings_n;
    r.first_two_n_points(m.y1, m.m1, m.y2, m.m2);
    m.formula = r.roughness_kind;
    m.ks = r.roughness_height;
    m.kappa = r.kappa;
    s.materials.push_back(m);
  }
  return s;
}

// The nodes generated for 2D/2D link lines, which the mesh does not take, exchange with
// nothing: each keeps a flat table of the network's smallest storage area from the bed of the
// mesh cell under it (the mesh's lowest bed off the mesh), at the mesh's constant initial
// level or dry, so that the network steps the QT lines' nodes beside them.
void give_unlinked_nodes_flat_tables(std::optional<real> iwl) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  network_reader::Network1d& net = network_reader::network_1d();
  real lowest = 0;
  for (std::size_t c = 0; c < q.cells.size(); ++c)
    if (c == 0 || q.cells[c].zc < lowest) lowest = static_cast<real>(q.cells[c].zc);
  const double area = std::max(network_reader::jolda_options().minimum_na, 0.001);
  for (std::int32_t k = network_reader::network_node_count() + 1; k <= net.total_node_count; ++k) {
    if (static_cast<std::size_t>(k) > net.nodes.size()) break;
    network_reader::Node1d& node = net.node(k);
    if (!node.storage.level.empty()) continue;
    int cell = 0;
    const real bed = quadtree_results::point_to_mesh_cell(node.x, node.y, 0, 0, &cell, nullptr) && cell >= 1
                         ? static_cast<real>(q.cell(cell).zc)
                         : lowest;
    db::HiddenNode n;
    n.level = {static_cast<double>(bed), static_cast<double>(bed) + 5.0};
    n.area = {area, area};
    n.head = std::max(static_cast<double>(iwl.value_or(bed)), static_cast<double>(bed));
    db::give_node_its_table(node, n);
  }
}

// A QT line without "A" has a node of its own after the network's nodes, whose table is the
// plan area of the line's cells under water. The line's cells take its flow themselves (the
// hand-over), so the node the network steps carries none of it and stands at its start.
void give_qt_line_nodes_their_tables(int log) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  std::vector<quadtree_results::QtBoundaryFactor> factors;
  int first = 0, last = 0;
  for (const cell_selection::QtFlowTable& f : q.qt_tables) {
    if (!f.active || f.node < 1) continue;
    factors.push_back({f.node, f.a});
    first = first == 0 ? f.node : std::min(first, f.node);
    last = std::max(last, f.node);
  }
  if (factors.empty()) return;
  std::vector<quadtree_results::QtBoundaryCell> cells;
  for (const cell_selection::QtHxEntry& e : q.hx)
    if (e.link_flag == 1 && e.node_a >= first && e.node_a <= last) cells.push_back({e.node_a, e.cell});
  std::vector<real> bed, size;
  for (const cell_selection::QtCell& c : q.cells) {
    bed.push_back(static_cast<real>(c.zc));
    size.push_back(static_cast<real>(c.size));
  }
  // The nodes start at the mesh's constant initial water level where it has one.
  const std::map<int, real>& global = gc::kgc_run_state().global_iwl;
  const auto iwl = global.find(1);
  const bool keep = iwl == global.end();
  std::vector<quadtree_results::QtBoundaryTable> tables;
  quadtree_results::qt_boundary_tables(log, quadtree_results::kQtEvenPoints + 1, keep, keep ? real(0) : iwl->second, factors, cells,
                             {bed, size}, first, last, tables);
  network_reader::Network1d& net = network_reader::network_1d();
  db::HiddenNodes& hn = db::hidden_nodes();
  hn.reset();
  hn.first = first;
  hn.nodes.resize(static_cast<std::size_t>(last - first + 1));
  for (const cell_selection::QtFlowTable& f : q.qt_tables) {
    if (!f.active || f.node < first || f.node > last) continue;
    const quadtree_results::QtBoundaryTable& t = tables[static_cast<std::size_t>(f.node - first)];
    db::HiddenNode& n = hn.nodes[static_cast<std::size_t>(f.node - first)];
    const auto p = static_cast<std::ptrdiff_t>(std::max(t.n_points, 0));
    n.level.assign(t.levels.begin(), t.levels.begin() + p);
    n.area.assign(t.areas.begin(), t.areas.begin() + p);
    if (n.level.empty() || f.node > net.total_node_count || static_cast<std::size_t>(f.node) > net.nodes.size())
      continue;
    n.head = std::max(static_cast<double>(t.level), static_cast<double>(n.level.front()));
    db::give_node_its_table(net.node(f.node), n);
  }
  give_unlinked_nodes_flat_tables(keep ? std::optional<real>{} : std::optional<real>{iwl->second});
}

}  // namespace

void check_quadtree_2d_data(int log) {
  const cs_::ControlSettings& cs = cs_::control_settings();
  make_level_current(1, quadtree_level_name(1, static_cast<int>(cell_selection::qt_model().levels.size())));
  cell_selection::QtBcTables tables = flow_tables();
  std::vector<cell_selection::QtMaterial> materials = init_materials();
  cell_selection::ortis_kdinit(log, tables, materials, init_settings());
  give_qt_line_nodes_their_tables(log);

  core::write_separator_line(log);
  const std::string name = std::string(core::trim(gc::domain_2d().name));
  both(log, name + ": Checking 2D Input Data...");
  qr::QtBcTableState& ts = qr::qt_bc_table_state();
  if (cs.solver.velix_hq_boundary_approach == 2) {
    both(log, "Calculating any TOTAL automatic HQ boundaries for Quadtree");
    cell_selection::auto_hq_bc_quadtree(log, ts.tables_unit, hq_settings(), ts.description_counter);
    both(log, "...Finished calculating any TOTAL automatic HQ boundaries in Quadtree");
  }
  // The boundary tables' check file is complete.
  if (ts.tables_unit > 0) core::close_unit(ts.tables_unit);
  ts.tables_unit = 0;
  both(log, "...Finished Checking Input Data for Domain " + name);
}

void read_quadtree_boundaries(int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  const std::string kbc = core::at1(cs.files.bc_control_file, std::size_t{1});
  if (core::str_is_blank(kbc)) stop_with("ERROR 2129 - No Boundary File Specified for 2D Domain " +
                                               std::string(core::trim(gc::domain_2d().name)) + ".");
  core::startup_timer_stage("Reading Boundary File for ORTIS simulation.");
  both(log, "");
  both(log, "Reading Boundary file: " + kbc + " for Quadtree simulation.");
  const cp::FirstPassSettings& fp = cp::first_pass_settings();
  qr::QtBcSettings s = quadtree_bc_settings(1);
  s.check_prefix = std::string(core::trim(fp.check_file_prefix));
  s.gis_extension = fp.gis_output_extension;
  s.bcc_layer = cp::check_file_wanted("<BCC>", 0);
  qr::QtBcNetwork net = quadtree_bc_network_read();
  int unit = 0;
  core::open_unit(unit, "I ", kbc, 0);
  qr::ortis_rdbcf(unit, log, false, net, s);
  core::close_unit(unit);
  // The nodes' SX skews as the reader turned them, and a speed for each, for the 1D step's
  // exchange with the cells.
  qr::QtLinkState& link = qr::qt_link_state();
  link.node_skew.assign(net.nodes.size(), 0.0);
  link.node_velocity.assign(net.nodes.size(), 0.0);
  for (std::size_t k = 0; k < net.nodes.size() && s.skew_losses; ++k) link.node_skew[k] = net.nodes[k].skew;
  return_quadtree_bc_levels(net);
  core::startup_timer_stage("Finished reading Boundary File for ORTIS simulation.");
}

std::string quadtree_level_name(int level, int levels) {
  return "Qtree_L" + (levels < 1000 ? core::int_to_text_zero_padded(level, 3) : std::to_string(level));
}

void quadtree_setup(int log_unit, const run_state::Workspace5& w, bool& errors) {
  (void)w;
  (void)errors;
  read_level_geometries(log_unit);
}

void write_quadtree_link_check(int log_unit) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  if (q.hx.empty() && q.sx.empty()) return;
  const std::string prefix(core::trim(cp::first_pass_settings().check_file_prefix));
  if (prefix.empty()) return;
  // The network's nodes with their beds; the quadtree model has no outside scheme's nodes.
  gis_objects::LinkNodes nodes;
  for (const network_reader::Node1d& n : network_reader::network_1d().nodes) {
    nodes.own_ids.push_back(n.id);
    nodes.own_level.push_back(static_cast<double>(n.bed_level));
  }
  nodes.n1 = nodes.last_own = static_cast<int>(nodes.own_ids.size());
  qr::write_qt_1d_to_2d_check(log_unit, nodes, prefix, commands::control_settings().interface.reveal_1d_nodes);
}

void match_quadtree_reporting_locations() {
  std::array<std::vector<std::string>, 3> names;
  const network_reader::ReportingLocations& rl = network_reader::reporting_locations();
  for (std::size_t k = 0; k < 3; ++k)
    for (const network_reader::RlRecord& r : rl.tables[k]) names[k].push_back(std::string(core::trim(r.id)));
  cell_selection::qt_po_structure_names(names[0], names[1], names[2]);
}

}  // namespace kivran::stages
