#include "stages/setup_s2.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "gis_objects/read_settings.h"
#include "cell_selection/grid_check_layers.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass3_subdomain.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/n_depth_tables.h"
#include "geometry_control/setup_arrays.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "cell_selection/qt_mesh.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup.h"
#include "domain_binding/bc_reader_adapter.h"
#include "stages/dimension_pass.h"
#include "stages/end_of_run.h"
#include "run_outputs/qt_plot_output.h"
#include "stages/setup_s2_quadtree_bc.h"
#include "run_state/setup_s2_state.h"
#include "stages/sizing_scans.h"
#include "run_state/workspace.h"
#include "run_state/workspace_map_grid.h"
#include "run_state/workspace_services.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

namespace {

S2Services own_s2_services() {
  S2Services s;
  s.prescan_plot_output = &prescan_domain_plot_outputs;
  s.scan_bc_file = &scan_domain_bc_file;
  return s;
}

}  // namespace

S2Services& s2_services() {
  static S2Services s = own_s2_services();
  return s;
}

void reset_s2_services() { s2_services() = own_s2_services(); }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_s2_services);

namespace {

void s2_services_call_morphology(bool on, int domain, std::int64_t np, std::int64_t mp, rs::WsPositions& next) {
  S2Services& s = s2_services();
  core::need(s.morphology_setup, "The morphology module is")(on, domain, np, mp, next.data());
}

void s2_services_call_advection_dispersion(int domain, std::int64_t np, std::int64_t mp, rs::WsPositions& next) {
  S2Services& s = s2_services();
  core::need(s.advection_dispersion_setup, "The advection-dispersion module is")(domain, np, mp, next.data());
}


using commands::ControlSettings;

// Resolution of the zones' map output grids: 4 with a high-resolution GUX form, 2 with a
// grid format, else 1.
std::int32_t resolution_factor(const ControlSettings& cs) {
  std::int32_t f = 1;
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    const commands::MapFormatFlags& m = cs.zones.at(static_cast<std::size_t>(z)).map.formats;
    if (m.gux_high_res || m.gux_low_res) {
      f = std::max(f, 4);
    } else if (m.map_output_asc || m.map_output_flt || m.map_output_hrasc || m.map_output_hrflt ||
               m.map_output_wrb || m.map_output_wrr || m.map_output_wrc || m.map_output_t3 ||
               m.map_output_kgo || m.gux_medium_res) {
      f = std::max(f, 2);
    }
  }
  return f;
}

// Gridded map output: a format the resolution factor counts, or the netCDF raster or the GIS
// layer of points, which are sampled on the same regular output grid.
bool gridded_map_output(const ControlSettings& cs, std::int32_t factor) {
  if (factor >= 2) return true;
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    const commands::MapFormatFlags& m = cs.zones.at(static_cast<std::size_t>(z)).map.formats;
    if (m.map_output_nc || m.map_output_gis) return true;
  }
  return false;
}

rs::LayoutSettings layout_settings(const ControlSettings& cs) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  rs::LayoutSettings s;
  s.morphology_slices = &s2_services_call_morphology;
  s.advection_dispersion_slices = &s2_services_call_advection_dispersion;
  s.solver_select = cs.solver_select;
  s.ram_optimisation = cs.solver.ram_optimisation && cs.solver_select != 1;
  s.sgs = cs.extras.sgs;
  s.morphology = cs.modules.morphology_active;
  s.gridded_rainfall = cs.interface.gridded_rainfall;
  s.auto_terminate = cs.series_display.auto_terminate;
  s.embedded_domains = cs.domains.embedded_domains;
  s.user_defined_arrays = fp.user_defined_routines;
  s.ud_integer = fp.ud_integer_arrays;
  s.ud_real = fp.ud_real_arrays;
  s.ud_logical = fp.ud_logical_arrays;
  s.cyclone = cs.interface.cyclone;
  s.external_stress = cs.extras.external_stress_file;
  s.mass_balance_output = cs.series_display.mass_balance_output;
  s.mass_balance_corrector = cs.series_display.mass_balance_corrector;
  s.maximums = false;
  s.minimums = false;
  for (const commands::OutputZone& z : cs.zones) {
    s.maximums = s.maximums || (cs.map_output.maximums_mode >= 1 && z.map.maxima);
    s.minimums = s.minimums || z.map.minima;
  }
  s.time_cutoff = cs.map_output.time_output_cutoff;
  s.n_cut = cs.map_output.time_output_cutoff_count;
  s.maximums_track_time = cs.map_output.maximums_track_time == 2;
  s.map_cutoff_vector = cs.map_output.map_cutoff_vector == 2;
  s.high_res_output = cs.map_output.formats.hr_grid_output;
  // The map-output types some format of some zone writes, as the zone loop merged them.
  const control_passes::ZoneOutputs& zo = control_passes::zone_outputs();
  auto wanted = [&zo](int type) { return zo.type_statistic[static_cast<std::size_t>(type)] > 0; };
  namespace cp = control_passes;
  s.map_ss = wanted(cp::kTypeSs);
  s.map_rfc_or_rfr = wanted(cp::kTypeRfc) || wanted(cp::kTypeRfr);
  s.map_dt = wanted(cp::kTypeDt);
  s.map_rfml = wanted(cp::kTypeCml);
  s.map_t = wanted(cp::kTypeT);
  s.map_r = wanted(cp::kTypeR);
  s.map_rc = wanted(cp::kTypeRc);
  // The high-resolution unit-flow and energy maxima are kept only for types some zone writes.
  s.q_output_open = wanted(cp::kTypeQ);
  s.e_output_open = wanted(cp::kTypeE);
  s.n_hazard = zo.hazards.count;
  s.n_types = static_cast<std::int32_t>(zo.maxima.type_of_index.size());
  s.manning_depth_tables = geometry_control::n_depth_tables().n_depth_any_search;
  s.weirs_used = cs.end_stage.weirs_on;
  s.viscosity_method_b = cs.hydraulics.coefficients.viscosity_approach_method_b;
  s.wet_dry_method_b = cs.hydraulics.wetting.wet_dry_method_b;
  s.wave_radiation_stresses = cs.end_stage.wave_radiation_stresses_on;
  s.po_method_b = cs.series_display.po_approach != 1;
  s.po_online = cs.series_display.write_po_online;
  // The time-series table holds every output time and five more.
  s.ts_table_length = cs.end_stage.time_series_output_count + 5;
  s.zone_count = cs.output_zone_count();
  s.resolution_factor = resolution_factor(cs);
  return s;
}

// The messages written so far without a location of their own are placed in the messages
// layers at the message location, which now covers the domains established so far.
void read_back_messages() {
  const core::ExitState& x = core::exit_state();
  const std::string& base = control_passes::first_pass_settings().log_base_path;
  std::string name = base + "_messages.csv";
  core::replace_drive_letter(name, std::string(1, x.output_drive_letter));
  // The run's messages table is still open for writing: what it holds so far is read.
  if (core::UnitFile* out = core::unit_file(control_passes::run_logs().messages_csv_unit)) out->flush();
  if (!x.copy_mode && !core::str_is_blank(base) && core::find_input_path(name)) {
    int unit = 0;
    core::open_unit(unit, "I ", name, 0);
    gis::read_messages_csv(unit);
    core::close_unit(unit);
    return;
  }
  rs::s2_warning("WARNING 0320 - Unable to open messages.csv file - please contact " +
                 std::string(core::kSupportContact),
             "               Non-spatial messages will not appear in _messages GIS layer.");
}

// The domain becomes the working one with the grid just worked out: its check layer and the
// counts of its geometry layers are taken on that grid, whether or not the layer is written.
void make_domain_current(const rs::DomainGrid& g, int domain) {
  geometry_control::kdinit_2d_domain(domain);
  geometry_control::Domain2D& dom = geometry_control::domain_2d();
  dom.set_grid(g.x0, g.y0, g.rotation * 180.0 / std::numbers::pi, g.cell_x, g.n, g.m);
  dom.cell_b = g.cell_y;
  dom.name = g.label;
  // A nested domain's cells in tables of cell numbers count from its parent's first row and
  // column, refined; 0 for a domain that is not nested.
  dom.offset_i = g.parent_offsets[2];
  dom.offset_j = g.parent_offsets[3];
}

// The domain's outline in the run's domains check layer (opened with the first domain,
// closed after the last).
void write_domains_check_layer(int n_domains, int solver_select, int log_unit) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  if (core::str_is_blank(fp.check_file_prefix) || !control_passes::check_file_wanted("<DOM>", 0)) return;
  const geometry_control::Domain2D& dom = geometry_control::domain_2d();
  cell_selection::GridCheckSettings settings;
  settings.solver_select = solver_select;
  cell_selection::write_grid_check_layers(
      "domains", fp.check_file_prefix + "_dom_check" + fp.gis_output_extension, log_unit, false, dom,
      n_domains, cell_selection::GridCheckArrays{}, settings);
}

// Nested domains: each domain's cells are marked on temporary grids, a child's region layer
// is burnt into its parent's grid and the pair's cell correspondence worked out. The grids
// live only for this step.
void pre_process_subdomains(const std::vector<rs::DomainGrid>& grids, const ControlSettings& cs, int log) {
  const std::size_t n = grids.size();
  std::vector<std::size_t> first(n);
  std::size_t next = 0;
  std::int64_t max_n = 0, max_m = 0;
  for (std::size_t k = 0; k < n; ++k) {
    first[k] = next;
    next +=
        2 * static_cast<std::size_t>(grids[k].padded_rows) * static_cast<std::size_t>(grids[k].padded_cols);
    max_n = std::max<std::int64_t>(max_n, grids[k].n);
    max_m = std::max<std::int64_t>(max_m, grids[k].m);
  }
  const std::int64_t size = 1 + static_cast<std::int64_t>(next) + 4 * max_n * max_m;
  core::console_line();
  core::console_line("Allocating " + std::to_string(rs::megabytes(4 * size)) +
                     " Mb of temporary 2D domain memory for pre-processing sub-domains (RAM)");
  std::vector<std::int32_t> t;
  try {
    t.assign(static_cast<std::size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    rs::s2_fatal("ERROR 2191 - Could not allocate temporary 2D sub-domain memory (RAM).");
  }
  auto grid_of = [&](std::size_t k) {
    return geometry_control::IntGrid{t.data() + first[k], grids[k].padded_rows, grids[k].padded_cols};
  };
  core::write_console_and_log(log, "");
  core::write_console_and_log(log, "Pre-processing sub-domains...");
  for (std::size_t k = 0; k < n; ++k)
    geometry_control::set_all_ones(grids[k].padded_rows, grids[k].padded_cols, grid_of(k).data);
  for (std::size_t d = 0; d < n; ++d)
    for (std::size_t m = 0; m < n; ++m) {
      const std::string& layer = cs.domains.subdomain_file[m];
      if (grids[m].parent != static_cast<std::int32_t>(d + 1) || core::str_is_blank(layer)) continue;
      // The parent's cells under the child's regions become 0 (its border rows and columns
      // are not counted in the cell numbers).
      const rs::DomainGrid& pg = grids[d];
      const std::size_t cells =
          static_cast<std::size_t>(pg.padded_rows) * static_cast<std::size_t>(pg.padded_cols);
      commands::subdomain_mask(layer, {pg.x0, pg.y0, pg.rotation, pg.cell_x, pg.cell_y}, pg.n, pg.m,
                               pg.padded_rows, pg.first_row - 1, pg.first_col - 1,
                               std::span<std::int32_t>(t.data() + first[d], cells));
    }
  for (std::size_t k = 0; k < n; ++k) {
    const rs::DomainGrid& g = grids[k];
    if (g.parent < 1) continue;
    const std::size_t p = static_cast<std::size_t>(g.parent - 1);
    geometry_control::OrtisNesting nest;
    nest.ratio = g.reduction_factor;
    nest.offset_i = g.parent_offsets[0];
    nest.offset_j = g.parent_offsets[1];
    nest.parent = {grids[p].first_row, grids[p].last_row, grids[p].first_col, grids[p].last_col};
    nest.child = {g.first_row, g.last_row, g.first_col, g.last_col};
    const geometry_control::IntGrid child = grid_of(k);
    geometry_control::kdsd_setup_ortis(nest, grid_of(p), child);
    std::int64_t linked = 0;
    for (int j = g.first_col; j <= g.last_col; ++j)
      for (int i = g.first_row; i <= g.last_row; ++i) linked += child(i, j) != 0 ? 1 : 0;
    rs::setup_s2_state().linked_cells.at(k) = linked;
  }
  core::console_line();
  core::console_line("Deallocating temporary 2D domain memory (RAM)");
}

// The run's output files that stay open from here on. Wind records are only written when
// the model has wind-wave boundaries or a cyclone track to give them values.
void open_output_files(const ControlSettings& cs, rs::SetupS2State& st) {
  const commands::RunFileNames& names = commands::run_file_names();
  // A check-only run writes no time series, so it leaves no empty series file behind.
  if (rs::scan_run_state().time_series_output && !core::run_options().test_only)
    core::open_unit(st.time_series_unit, "O ", names.plot_output_base + ".csv", 0);
  // The plot-output writers at the end of the run write through this unit.
  rs::end_of_run_settings().po_csv_unit = st.time_series_unit;
  st.wind_output =
      cs.end_stage.wind_output_count > 0 && (rs::scan_run_state().wind_wave_bcs_present || cs.interface.cyclone);
  if (st.wind_output) core::open_unit(st.wind_unit, "UO", names.work_file, 0);
  for (std::size_t k = 0; k < names.gux_files.size(); ++k)
    if (!core::str_is_blank(names.gux_files[k]))
      core::open_unit(st.supplementary_units[k], "A ", names.gux_files[k], 0);
}

void write_closing_block(const std::vector<rs::DomainGrid>& grids, const ControlSettings& cs, int log_unit) {
  std::string cells = "2D Domain Cell Sizes: ";
  std::string steps = "2D Domain Timesteps:  ";
  for (std::size_t d = 0; d < grids.size(); ++d) {
    if (d > 0) {
      cells += ", ";
      steps += ", ";
    }
    cells += core::pad_left(core::format_fixed(grids[d].cell, 2), 12);
    steps += core::pad_left(core::format_fixed(static_cast<double>(cs.times.domain_timestep[d]), 3), 12);
  }
  core::console_line();
  rs::s2_log_line(log_unit, "");
  core::write_separator_line(log_unit);
  core::console_line(cells);
  core::console_line(steps);
  rs::s2_log_line(log_unit, cells);
  rs::s2_log_line(log_unit, steps);
  core::write_separator_line(log_unit);
  core::console_line();
  rs::s2_log_line(log_unit, "");
}

// Domain d's grid from its source (its parent, the quadtree scan, its .kgc or a legacy
// geometry file), made the working domain, with its messages and its check layer.
void establish_domain_grid(int d, ControlSettings& cs, rs::SetupS2State& st, int log) {
  const int n_domains = cs.domains.two_d_domain_count;
  const bool quadtree = cs.solver_select == 3;
  const auto k = static_cast<std::size_t>(d - 1);
  rs::DomainGrid& g = st.grids[k];
  g.label = cs.domains.two_d_domain_name[k];
  g.geometry_file = cs.files.geometry_control_file[k];
  g.parent = cs.domains.domain_parent[k];
  g.reduction_factor = static_cast<double>(cs.domains.cell_size_reduction_factor[k]);
  if (g.parent >= 1) {
    const rs::DomainGrid& p = st.grids.at(static_cast<std::size_t>(g.parent - 1));
    derive_nested_grid(g, p, cs.domains.subdomain_file[k]);
    // The nested domain's geometry is read from its parent's file by every later stage.
    cs.files.geometry_control_file[k] = g.geometry_file;
    geometry_control::kgc_run_settings().kgc_file_name[d] = g.geometry_file;
    complete_grid(g, d, true, log);
  } else if (quadtree) {
    // The layer counts of the scan read the shape settings of the one quadtree domain.
    load_shape_kind_settings(d);
    read_quadtree_dimensions(g, log);
    complete_grid(g, d, false, log);
  } else {
    if (cs.files.uses_geometry_control_file) {
      read_kgc_dimensions(g, log);
      complete_grid(g, d, true, log);
    } else {
      read_legacy_geometry_dimensions(g, static_cast<double>(core::at1(cs.hydraulics.coefficients.cell_size,
                                                                       static_cast<std::size_t>(d))));
      complete_grid(g, d, false, log);
    }
  }
  read_back_messages();
  make_domain_current(g, d);
  write_domains_check_layer(n_domains, cs.solver_select, log);
}

// The quadtree mesh's counts from its scan, and the mesh's optional per-element arrays for
// the features the model uses.
void allocate_quadtree_fields(rs::DomainCounts& c, const rs::LayoutSettings& s, const ControlSettings& cs, int log) {
  const quadtree_setup::KgcScanCounts& qc = quadtree_setup::kgc_scan_counts();
  c.variable_z_zpt_count = static_cast<std::int32_t>(qc.variable_z_points);
  c.layered_fc_side_count = static_cast<std::int32_t>(qc.lfc_cell_sides);
  c.sgs_zshape_zpt_count = static_cast<std::int32_t>(qc.sgs_z_shapes);
  // The optional per-element arrays of the mesh, for the features the model uses.
  cell_selection::qt_model().options.sgs_on = s.sgs;
  // Method C's sample materials give each face its four Manning's coefficients.
  cell_selection::qt_model().options.sgs_face_extra =
      s.sgs && cs.extras.sgs_approach == 12 && cs.extras.sgs_material;
  // The map cut-off's mask of vectors keeps each cell's last activity.
  cell_selection::qt_model().options.want_vector_cutoff = cs.map_output.map_cutoff_vector == 2;
  // A sub-grid cut-off method above the minimum gives each cell a cut-off depth of its own.
  cell_selection::qt_model().options.sgs_map_cutoff = s.sgs && cs.map_output.map_cutoff_sgs_mode > 1;
  quadtree_setup::allocate_cwf(log);
  quadtree_setup::allocate_wrf(log);
  quadtree_setup::allocate_soil(log);
  quadtree_setup::allocate_srf(log);
  quadtree_setup::allocate_flc(log);
  // Manning's n per element from the CnM inputs unless the materials give it.
  cell_selection::qt_model().options.has_cnm = !cs.end_stage.manning_n_from_materials;
  quadtree_setup::allocate_cnm(log);
  std::int64_t sgs_elements = 0;
  // The cells' breakline depths, under Method C's breakline check.
  quadtree_setup::QtSgsSettings sgs_arrays;
  sgs_arrays.breakline_detection = s.sgs && cs.extras.sgs_approach == 12 && cs.extras.sgs_breakline_detection;
  quadtree_setup::allocate_sgs(log, sgs_elements, sgs_arrays);
  quadtree_setup::allocate_lfc(log, qc.lfc_cell_sides);
  quadtree_setup::allocate_varz(log, qc.variable_z_points);
}

// Domain d's layers, plot output and boundaries counted for its layout.
void count_domain_inputs(int d, const ControlSettings& cs, const rs::LayoutSettings& s, rs::SetupS2State& st,
                         StageOneWork& work, int log) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const int n_domains = cs.domains.two_d_domain_count;
  const bool quadtree = cs.solver_select == 3;
  const auto k = static_cast<std::size_t>(d - 1);
  const rs::DomainGrid& g = st.grids[k];
  rs::DomainCounts& c = st.counts[k];
  // A legacy geometry file holds no layers to count.
  if (cs.files.uses_geometry_control_file) scan_kgc_layers(g.geometry_file, g.label, c, s.sgs, log);
  if (quadtree)
    run_outputs::prescan_quadtree_plot_output(c, g.label, log);
  else
    prescan_plot_output(d, n_domains, c, g.label, log);
  if (quadtree && !core::str_is_blank(cs.files.bc_control_file[k])) {
    // The quadtree boundary reader counts its own boundaries and link cells.
    size_quadtree_boundaries(cs.files.bc_control_file[k], d, c, log);
  } else if (!core::str_is_blank(cs.files.bc_control_file[k])) {
    BcRecordOptions o;
    o.sx_times_ten = domain_binding::sx_slots_per_boundary(fp.defaults_level) > 1;  // as the reader counts them
    o.rf_one_per_cell = cs.interface.rainfall_gauges_one_per_cell;
    o.gridded_rainfall = cs.interface.gridded_rainfall;
    o.parent_of_nested = cs.domains.domain_has_embedded[k];
    scan_boundaries(cs.files.bc_control_file[k], d, g.label, std::int64_t{g.padded_rows} * g.padded_cols,
                    work, o, c, log);
  }
  if (g.legacy_flags[2] == 1 && cs.end_stage.chezy) {
    core::console_line("SORRY - Weirs are not yet implemented for Chezy Coeffs.");
    core::gis_exits();
  }
}

// Domain d's slices laid out in the workspace from its grid and counts, with its sub-grid
// coefficient arrays.
void lay_out_domain_slices(int d, const ControlSettings& cs, rs::LayoutSettings& s, rs::SetupS2State& st, int log) {
  rs::WorkspaceLayout& layout = st.layout;
  const auto k = static_cast<std::size_t>(d - 1);
  const rs::DomainGrid& g = st.grids[k];
  const rs::DomainCounts& c = st.counts[k];
  rs::DomainLayoutInputs& in = st.inputs[k];
  in.label = g.label;
  in.n = g.n;
  in.m = g.m;
  in.infiltration = g.soils;
  in.fc_input = !g.no_constrictions;
  in.fc_cells = c.fc_side_count > 0;
  in.embedded = g.parent >= 1;
  in.advection_dispersion = cs.modules.ad_domain[k];
  in.morphology = cs.modules.morphology_in_domain[k];
  in.stream_boundaries = c.stream;
  in.wind_wave_boundaries = c.wind_wave;
  in.bc = c.bc;
  in.variable_z_zpt_count = c.variable_z_zpt_count;
  in.fc_side_count = c.fc_side_count;
  in.layered_fc_side_count = c.layered_fc_side_count;
  in.po_location_count = c.po_location_count;
  in.lp_segment_count = c.lp_segment_count;
  in.max_lp_segment_cells = c.max_lp_segment_cells;
  in.po_line_count = c.po_line_count;
  in.max_po_object_cells = c.max_po_object_cells;
  in.max_po_line_cells = c.max_po_line_cells;
  core::write_console_and_log(log, "");
  core::write_console_and_log(log, core::pad(g.label, 12) + ": Allocating Memory Pointers:");
  // Rainfall held per cell: rainfall layers, or a global rainfall boundary spread with
  // material losses.
  s.rainfall_layer_cells =
      c.rainfall_layers || (c.global_rainfall && cs.end_stage.use_material_losses_for_global_rainfall);
  layout.lay_out_domain(d, in, s);
  std::int64_t sgs_real = 0, sgs_int = 0;
  if (s.sgs) {
    if (!s.is_grid_or_quadtree())
      rs::s2_fatal("ERROR 3503 - SGS is currently supported in VELIX/ORTIS Solver only.");
    S2Services& svc = s2_services();
    if (core::need(svc.sgs_allocate, "Sub-grid sampling is")(log, in.np(), in.mp(), sgs_real, sgs_int) != 0)
      rs::s2_fatal("ERROR 3501 - Unable to allocate memory for SGS coefficient.");
  }
  layout.finish_domain(d, in, sgs_real, sgs_int, s);
  st.total_2d_cells += std::int64_t{g.n} * g.m;
}

// The sizes of the model-wide slices, from stage one's counts and the scans; the object
// readers' settings are made ready on the way.
rs::ModelLayoutInputs model_layout_inputs(const ControlSettings& cs, const rs::LayoutSettings& s, rs::SetupS2State& st,
                                      const StageOneWork& work) {
  const bool quadtree = cs.solver_select == 3;
  rs::ModelLayoutInputs m;
  m.xn = work.external_nodes;
  m.xc = work.external_channels;
  m.t1 = work.mesh_t1;
  m.t2 = work.mesh_t2;
  if (quadtree) {
    // The mesh's map-output points: its cells and its corners.
    m.q = static_cast<std::int64_t>(cell_selection::qt_model().cells.size());
    m.g = static_cast<std::int64_t>(cell_selection::qt_model().corners.size());
  }
  m.mesh_output = work.mesh_output;
  m.mesh_format = work.mesh_format;
  m.mesh_vertex = work.mesh_vertex;
  m.caller_mass_balance = work.caller_mass_balance;
  m.r1 = work.network_r1;
  m.r2 = work.network_r2;
  m.r3 = work.network_r3;
  m.a1 = work.network_a1;
  m.a2 = work.network_a2;
  m.n_cyclone = cs.interface.cyclone_track_point_count;
  const rs::ScanRunState& scan = rs::scan_run_state();
  m.n_routes = scan.route_count;
  m.max_route_cells = scan.max_route_cells;
  m.max_route_cutoff_values = scan.max_route_cutoff_values;
  m.object_records = scan.object_record_total;
  // The geometry reader keeps one gauge record per object the scan counted.
  gis_objects::object_read_settings().gauge_data_records = static_cast<int>(scan.object_record_total);
  // The GIS object readers sample onto the sub-grid as the control file set it.
  gis_objects::ObjectReadSettings& ors = gis_objects::object_read_settings();
  ors.sgs_on = cs.extras.sgs;
  ors.sgs_approach = cs.extras.sgs_approach == 1    ? gis_objects::SgsApproach::kMethodA
                     : cs.extras.sgs_approach == 12 ? gis_objects::SgsApproach::kMethodC
                                                    : gis_objects::SgsApproach::kMethodB;
  ors.sgs_material = !cs.extras.sgs_material               ? gis_objects::SgsMaterial::kOff
                     : cs.extras.sgs_material_approach == 1 ? gis_objects::SgsMaterial::kOriginal
                                                            : gis_objects::SgsMaterial::kOn;
  m.max_bc_table_length = scan.max_bc_table_length;
  m.route_output_requested = s.map_rc;
  if (s.map_rc) st.route_output_mode = s.maximums ? 2 : 1;
  if (cs.series_display.mass_balance_output) {
    const double span = (static_cast<double>(cs.times.end_time) - static_cast<double>(cs.times.start_time)) * 3600.0;
    const double dt = cs.solver_select == 1 ? static_cast<double>(cs.times.domain_timestep[0])
                                            : static_cast<double>(cs.series_display.mass_balance_output_interval);
    m.n_mass_balance = rs::mass_balance_record_count(span, dt, cs.solver_select == 1);
  }
  return m;
}

// What the map output grid is worked out from: the output settings, the domains' sub-grid
// sampling and, with the quadtree solver, the mesh's levels and extent.
rs::MapGridSettings map_grid_settings(const ControlSettings& cs, const rs::LayoutSettings& s) {
  const bool quadtree = cs.solver_select == 3;
  rs::MapGridSettings gs;
  gs.dxo = static_cast<double>(cs.map_output.grid_output_cell_size);
  gs.dyo = static_cast<double>(cs.map_output.grid_output_cell_size_2);
  gs.origin_option = cs.map_output.grid_output_origin_model;
  gs.solver_select = cs.solver_select;
  gs.gridded_output = gridded_map_output(cs, s.resolution_factor);
  gs.grid_dimensions = gs.gridded_output;
  gs.high_res_format = cs.map_output.formats.map_output_hrasc || cs.map_output.formats.map_output_hrflt;
  gs.dxh = static_cast<double>(cs.map_output.hr_grid_output_cell_size);
  gs.sample_frequency = cs.extras.sgs_sample_frequency[0];
  auto hr_grids = [](const commands::MapFormatFlags& f) { return f.map_output_hrasc || f.map_output_hrflt; };
  gs.zone0_high_res = hr_grids(cs.zones.at(0).map.formats);
  gs.zone_high_res.assign(static_cast<std::size_t>(cs.output_zone_count()) + 1, false);
  gs.zone_hr_cell.assign(gs.zone_high_res.size(), 0.0);
  for (std::size_t z = 1; z < gs.zone_high_res.size(); ++z) {
    gs.zone_high_res[z] = hr_grids(cs.zones.at(z).map.formats);
    gs.zone_hr_cell[z] = static_cast<double>(cs.zones.at(z).map.hr_cell_size);
  }
  if (quadtree) {
    const cell_selection::QtModel& q = cell_selection::qt_model();
    const cell_selection::QtLevel& base = q.level(1);
    gs.qt_corner_x = q.corner_x;
    gs.qt_corner_y = q.corner_y;
    gs.qt_finest_cell = q.finest_cell_size;
    for (const cell_selection::QtCell& c : q.cells) {
      real x[5], y[5];
      const int n = cell_selection::qt_level_points(q.level(c.level), c.i, c.j, "GRD", x, y);
      for (int k = 0; k < n; ++k) {
        gs.qt_cells_box[0] = std::min(gs.qt_cells_box[0], static_cast<double>(x[k]));
        gs.qt_cells_box[1] = std::min(gs.qt_cells_box[1], static_cast<double>(y[k]));
        gs.qt_cells_box[2] = std::max(gs.qt_cells_box[2], static_cast<double>(x[k]));
        gs.qt_cells_box[3] = std::max(gs.qt_cells_box[3], static_cast<double>(y[k]));
      }
    }
    // Each level halves its parent's cells.
    gs.qt_levels = q.finest_cell_size > 0
                       ? static_cast<int>(std::lround(std::log2(base.cell_size / q.finest_cell_size))) + 1
                       : 1;
  }
  return gs;
}

}  // namespace

std::array<std::int64_t, 5> jolda_exchange_positions() {
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  std::array<std::int64_t, 5> positions{};
  for (std::size_t k = 0; k < positions.size(); ++k)
    positions[k] = layout.model_offset("x1d.R" + std::to_string(k + 1));
  return positions;
}

void kdsetup_s2(WorkspaceSizes& sizes, StageOneWork& work) {
  ControlSettings& cs = commands::control_settings();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  rs::SetupS2State& st = rs::setup_s2_state();
  st.reset();
  rs::grid_run_state().reset();
  rs::scan_run_state().reset();
  rs::grid_run_state().solver_select = cs.solver_select;
  // The layer counts read the geometry reader's settings: the .kgc files, whose folders the
  // layer names are relative to, the solver and the sub-grid switches.
  geometry_control::load_kgc_run_settings();
  rs::grid_run_state().gpu_solver_on = cs.solver.gpu_solver;
  const int log = work.log_unit;
  rs::WorkspaceLayout& layout = st.layout;
  layout.set_log_unit(log);

  rs::LayoutSettings s = layout_settings(cs);
  core::write_console_and_log(log, "Allocating space for output zones based on a resolution factor of " +
                                       std::string(core::trim(core::int_to_text(s.resolution_factor))));

  const int n_domains = cs.domains.two_d_domain_count;
  const bool quadtree = cs.solver_select == 3;
  st.grids.assign(static_cast<std::size_t>(n_domains), rs::DomainGrid{});
  st.counts.assign(static_cast<std::size_t>(n_domains), rs::DomainCounts{});
  st.inputs.assign(static_cast<std::size_t>(n_domains), rs::DomainLayoutInputs{});
  st.linked_cells.assign(static_cast<std::size_t>(n_domains), 0);

  // Grids, counts and flags first: the layout of one domain reads run-wide flags that
  // later domains may raise (wind and waves in any domain).
  for (int d = 1; d <= n_domains; ++d) {
    establish_domain_grid(d, cs, st, log);
    if (quadtree) allocate_quadtree_fields(st.counts[static_cast<std::size_t>(d - 1)], s, cs, log);
    count_domain_inputs(d, cs, s, st, work, log);
  }
  s.any_wind_wave = rs::scan_run_state().wind_wave_bcs_present;
  // A wind output the zones kept while the boundaries were unknown is checked now.
  control_passes::resolve_wind_output(rs::scan_run_state().wind_wave_bcs_present);
  s.weir_or_cwf_layers = rs::grid_run_state().weir_factors_present || rs::grid_run_state().cwf_layers_present;

  for (int d = 1; d <= n_domains; ++d) lay_out_domain_slices(d, cs, s, st, log);

  // Embedded domains.
  if (cs.domains.embedded_domains && n_domains > 0) {
    pre_process_subdomains(st.grids, cs, log);
    layout.lay_out_links(n_domains);
    layout.write_linkage_summary(s);
  } else {
    core::write_console_and_log(log, "");
    core::write_console_and_log(log, "No sub-domains found");
    layout.lay_out_links(n_domains);
  }

  // Model-wide slices, the map output grid between their groups.
  const rs::ModelLayoutInputs m = model_layout_inputs(cs, s, st, work);
  layout.lay_out_model_first(m, s, st.inputs);
  st.map_grid = rs::map_output_grid(st.grids, map_grid_settings(cs, s), log);
  for (std::size_t z = 1; z < st.map_grid.zone_hr_cell.size(); ++z) {
    commands::ZoneMapOutput& zm = cs.zones.at(z).map;
    if (static_cast<double>(zm.hr_cell_size) >= 0.0001) continue;
    zm.hr_cell_size = zm.hr_cell_size_2 = static_cast<real>(st.map_grid.zone_hr_cell[z]);
  }
  layout.lay_out_model_rest(m, s, st.inputs, st.map_grid.rows, st.map_grid.cols);
  layout.finish(s);

  const rs::WsPositions& f = layout.sizes();
  sizes.mmc = f[rs::kReal];
  sizes.mmci = f[rs::kInteger];
  sizes.mmcl = f[rs::kLogical];
  sizes.mmc8 = f[rs::kReal8];
  sizes.mmcc = f[rs::kText4];
  // Plot and longitudinal output are written at the time-series interval: a model with
  // either must give it, except under older defaults with the classic solver, where every
  // time step is written.
  if (rs::scan_run_state().time_series_output && cs.end_stage.time_series_output_interval_defaulted) {
    if (fp.defaults_level >= 2013 || cs.solver_select == 2 || cs.solver_select == 3)
      rs::s2_fatal("ERROR 0046 - Time Series Output Interval not specified.");
    rs::s2_warning("WARNING 0046 - Time Series Output Interval not specified.  Defaulting to every timestep.");
  }
  open_output_files(cs, st);
  write_closing_block(st.grids, cs, log);
}

}  // namespace kivran::stages
