#include "stages/setup_s3.h"

#include <algorithm>

#include "boundary_database/bc_cell_picker.h"
#include "cell_selection/po_regions.h"
#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "commands/pass2_records.h"
#include "control_passes/block_grammar.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/later_passes.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"
#include "domain_binding/init_2d_adapter.h"
#include "domain_binding/links_2d2d_run.h"
#include "domain_binding/nesting_setup.h"
#include "flood_viewer/waterride_start.h"
#include "geometry_control/setup_arrays.h"
#include "gis/gis_open.h"
#include "gis/gis_workspace.h"
#include "gis_objects/check_layers.h"
#include "grid_solver_run/velix_sgs.h"
#include "kivran/module_reset.h"
#include "module_runs/ad_module_run.h"
#include "module_runs/morphology_module_run.h"
#include "output_formats/kmo_output.h"
#include "output_formats/mesh_map_writer.h"
#include "quadtree_results/qt_po_check_layers.h"
#include "quadtree_results/qt_zpt_check.h"
#include "quadtree_results/quadtree_services.h"
#include "run_outputs/nc_map_setup.h"
#include "run_outputs/output_format_run.h"
#include "run_outputs/service_bridges.h"
#include "run_outputs/structure_links.h"
#include "run_outputs/workspace_outputs.h"
#include "run_state/summaries.h"
#include "run_state/workspace_grids.h"
#include "stages/check_only.h"
#include "stages/end_of_run.h"
#include "stages/jolda_run.h"
#include "stages/setup_s1.h"
#include "stages/setup_s2.h"
#include "stages/setup_s3_checks.h"
#include "stages/setup_s3_geometry.h"
#include "stages/setup_s3_links.h"
#include "stages/setup_s3_outputs.h"
#include "stages/setup_s3_quadtree.h"
#include "stages/setup_s3_report.h"
#include "stages/stage_services.h"
#include "stages/user_routines_start.h"
#include "subgrid_preprocessing/mc_store.h"
#include "time_step/po_series.h"

namespace kivran::stages {
namespace {

using core::console_line;
namespace cp = control_passes;
namespace db = kivran::domain_binding;
namespace ro = kivran::run_outputs;
namespace rs = kivran::run_state;

constexpr std::int32_t kSgsMethodC = 12;
constexpr std::int32_t kPoMethodB = 2;
constexpr int kCheckFileBlockSize = 512000;

constexpr std::string_view kCheckErrors =
    "ERRORs found during checking process - see Console Window, .klf file or _messages layer..";

// Console then log.
void both(int log, std::string_view text) { core::write_console_and_log(log, text); }
// Console then log, each after an empty line.
void blank_both(int log, std::string_view text) {
  both(log, "");
  both(log, text);
}

using core::need;

std::string domain_name(int d) {
  return std::string(core::trim(core::at1(commands::control_settings().domains.two_d_domain_name,
                                          static_cast<std::size_t>(d))));
}
std::string domain_label(int d) {
  return core::pad(core::at1(commands::control_settings().domains.two_d_domain_name, static_cast<std::size_t>(d)),
                   12);
}

void make_current(int d) { need(rs::stage_services().kdinit_2d_domain, "Making a 2D domain current is")(d); }

[[noreturn]] void stop_on_check_errors(int log) {
  blank_both(log, kCheckErrors);
  core::gis_exits();
}

void separator_and_times(int log) {
  core::write_separator_line(log);
  write_run_times(log);
}

}  // namespace

std::int32_t scheme_code(std::int32_t solver_select, bool fast_engine) {
  if (solver_select == 1) return kSchemeClassic;
  if (fast_engine) return kSchemeFastEngine;
  if (solver_select == 2) return kSchemeGrid;
  if (solver_select == 3) return kSchemeQuadtree;
  return 0;
}

std::string solver_banner(std::int32_t solver_select, bool fast_engine) {
  const std::string dots(41, '.');
  if (fast_engine) return dots + " Running KIVRAN GPU 2016-03 Solver";
  if (solver_select == 2) return dots + " Running KIVRAN VELIX Solver";
  if (solver_select == 3) return dots + " Running KIVRAN VELIX Quadtree Solver";
  return dots + " Running KIVRAN Classic Solver";
}

void s3_entry_flags(const rs::Workspace5& w, logical4& check_only) {
  const commands::ControlSettings& cs = commands::control_settings();
  const bool fast = cs.solver.gpu_solver;
  check_only = to_logical4(core::run_options().test_only);
  w.ia[13 - 1] = cp::build_identity().build_number;
  const std::int32_t code = scheme_code(cs.solver_select, fast);
  if (code == 0) {
    console_line();
    console_line("Should not be [kivran_s3 - ci(14) - please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
  w.ia[14 - 1] = code;
  w.l[18 - 1] = to_logical4(fast);
  w.l[20 - 1] = to_logical4(!fast && (cs.solver_select == 2 || cs.solver_select == 3));
}

std::string warnings_total_line(int layer, int total) {
  return "Number of WARNINGs:    _messages layer =" + core::pad_left(std::to_string(layer), 8) + "     Total =" +
         core::pad_left(std::to_string(total), 8);
}
std::string checks_total_line(int layer, int total) {
  return "Number of CHECKs:      _messages layer =" + core::pad_left(std::to_string(layer), 8) + "     Total =" +
         core::pad_left(std::to_string(total), 8);
}

SetupMessageTotals& setup_message_totals() {
  static SetupMessageTotals t;
  return t;
}

bool generated_nodes_only() {
  // Stage 1 found nodes for the boundary lines and no 1D/2D linkage.
  return rs::stage_one_record().one_d_flag_a;
}

namespace {
// The mesh reader takes QT lines and no 2D/2D link line: the network steps the generated
// nodes when a QT line feeds one of them (the nodes of a link line beside it stay as they
// are, with no cells to exchange with).
bool quadtree_steps_generated_nodes() {
  if (!generated_nodes_only()) return false;
  for (const cell_selection::QtFlowTable& f : cell_selection::qt_model().qt_tables)
    if (f.active && f.node >= 1) return true;
  return false;
}
}  // namespace

void s3_end_of_setup(const rs::Workspace5& w, std::int64_t total_cells, std::int64_t active_cells, bool one_d) {
  const commands::ControlSettings& cs = commands::control_settings();
  const int log = cp::run_logs().log_unit;
  core::MessageCounts& m = core::message_counts();
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = warnings_total_line(m.layer_warnings, m.total_warnings);
  rec.line(2) = checks_total_line(m.layer_checks, m.total_checks);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);

  SetupMessageTotals& saved = setup_message_totals();
  saved = SetupMessageTotals{m.total_errors, m.total_warnings, m.total_checks,
                             m.layer_errors, m.layer_warnings, m.layer_checks, true};
  // The end of the run reports these as the messages before the simulation.
  rs::run_report_data().prior = rs::PeriodCounts{m.total_warnings, m.layer_warnings, m.total_checks, m.layer_checks};
  core::reset_message_counts();

  gis::gisCloseWorkspace(log);
  separator_and_times(log);
  core::startup_timer_stage("Starting Simulation");
  core::close_startup_summary(log);

  const std::string banner = solver_banner(cs.solver_select, cs.solver.gpu_solver);
  for (const std::string_view t : {std::string_view{}, std::string_view(banner), std::string_view{}}) both(log, t);

  w.ia[16 - 1] = static_cast<std::int32_t>(total_cells);
  w.ia[17 - 1] = static_cast<std::int32_t>(active_cells);
  w.l[19 - 1] = to_logical4(one_d);
  rs::one_d_active() = one_d;
}

std::vector<std::string> plot_control_lines(const PlotControlInputs& in) {
  const std::string sim(core::trim(in.simulation_name));
  const std::string ext(core::trim(in.gis_extension));
  auto rel = [](const std::string& p) { return core::path_native_separators(".\\" + p); };
  std::string formats = "Time Series Output Format == ";
  if (in.csv) formats += "CSV ";
  if (in.nc) formats += "NC";
  return {"Format Version == 2",
          in.us_units ? "Units == ENGLISH" : "Units == METRIC",
          "Simulation ID == " + sim,
          formats,
          "",
          "GIS Plot Layer Points == " + rel("gis\\" + sim + "_PLOT_P" + ext),
          "GIS Plot Layer Lines == " + rel("gis\\" + sim + "_PLOT_L" + ext),
          "GIS Plot Layer Regions == " + rel("gis\\" + sim + "_PLOT_R" + ext),
          "GIS Plot Objects == " + rel("gis\\" + sim + "_PLOT.csv"),
          "",
          "NetCDF Time Series == " + (in.nc ? rel(sim + "_TS.nc") : std::string("NONE")),
          ""};
}

PlotFiles write_time_series_setup(const std::string& folder, int log_unit) {
  commands::SeriesDisplaySettings& sd = commands::control_settings().series_display;
  if (!sd.time_series_output_format_given) {
    sd.time_series_output_csv = true;
    if (cp::ts_output_wanted("<EOF>")) sd.time_series_output_jof = true;
  }
  PlotControlInputs in;
  in.simulation_name = cp::simulation_naming().simulation_name;
  in.us_units = cp::unit_constants().us_customary;
  in.csv = sd.time_series_output_csv;
  in.nc = sd.time_series_output_nc;
  in.gis_extension = cp::first_pass_settings().gis_output_extension;
  const std::vector<std::string> lines = plot_control_lines(in);
  const std::string sim(core::trim(in.simulation_name));

  PlotFiles files;
  core::ExitState& x = core::exit_state();
  // A missing output folder is made without asking for these files.
  x.create_folders = true;
  core::open_unit(files.kpc_unit, "O ", folder + sim + ".kpc", 0);
  x.create_folders = x.create_folders_default;
  for (int k = 0; k < 4; ++k) core::write_unit_line(files.kpc_unit, lines[static_cast<std::size_t>(k)]);
  const std::string gis_folder = core::path_subfolder(folder, "gis");
  need(s3_services().create_plot_layers, "The plot-output layers are")(gis_folder, log_unit);
  core::open_unit(files.objects_unit, "O ", gis_folder + sim + "_PLOT.csv", 0);
  // The list's heading: the plot-output layers' columns and the kind of each object (P, L or
  // R), so that the list of a run without plot output is a table a reader opens too.
  core::write_unit_line(files.objects_unit, "\"ID\",\"Type\",\"Source\",\"Geometry\"");
  commands::plot_object_layers().list_unit = files.objects_unit;
  // The object list stays open for the object writers of set-up and is closed at the run's end.
  rs::end_of_run_settings().ts_units[1] = files.objects_unit;
  for (std::size_t k = 4; k < lines.size(); ++k) core::write_unit_line(files.kpc_unit, lines[k]);
  // The first plot-output write adds its lines; the time loop closes the file after it.
  time_step::po_run().kpc = {files.kpc_unit, true};
  return files;
}

LinkedNodeCounts count_link_kinds(std::span<const std::int32_t> kinds) {
  LinkedNodeCounts n;
  for (const std::int32_t k : kinds) {
    if (k == 1) ++n.hx;
    if (k == 2) ++n.sx;
    if (k == 3) ++n.x1dh;
    if (k == 4) ++n.x1dq;
  }
  return n;
}

std::vector<std::string> linked_node_summary_lines(const LinkedNodeCounts& n) {
  auto t = [](std::int32_t v) { return std::string(core::trim(core::int_to_text(v))); };
  return {"External 1D nodes linked to 2D HX cells ..... " + t(n.hx),
          "External 1D nodes linked to 2D SX cells ..... " + t(n.sx),
          "External 1D nodes linked to X1DH 1D nodes ... " + t(n.x1dh),
          "External 1D nodes linked to X1DQ 1D nodes ... " + t(n.x1dq),
          "Total number of linked external 1D nodes .... " + t(n.total())};
}

void write_linked_node_summary(const rs::Workspace5& w, std::span<const std::int32_t> kinds, int log_unit) {
  const LinkedNodeCounts n = count_link_kinds(kinds);
  w.ia[19 - 1] = n.total();
  const std::vector<std::string> lines = linked_node_summary_lines(n);
  console_line();
  for (const std::string& l : lines) console_line(l);
  core::write_unit_line(log_unit, "");
  for (const std::string& l : lines) core::write_unit_line(log_unit, l);
}

double derived_instability_level(double current, std::span<const real> reversed_elevations, bool us_units) {
  if (!(current < kInstabilityUnset)) return current;
  double highest = current;
  for (const real v : reversed_elevations)
    if (static_cast<double>(v) > kInstabilityUnset) highest = std::max(highest, -static_cast<double>(v));
  return highest + (us_units ? kInstabilityMarginFeet : kInstabilityMarginMetres);
}

bool needs_precision_warning(double maximum_zpt, int real_bytes) { return real_bytes == 4 && maximum_zpt > 1000.0; }

ZptRange zpt_range_check(int log, bool stage_errors) {
  commands::ControlSettings& cs = commands::control_settings();
  const double lower = cs.hydraulics.wetting.zpt_range_min;
  const double upper = cs.hydraulics.wetting.zpt_range_max;
  blank_both(log, "Checking Zpt values are within Zpt Range Check values of " +
                      std::string(core::trim(core::real_to_text_decimals(static_cast<real>(lower), 3))) + " and " +
                      std::string(core::trim(core::real_to_text_decimals(static_cast<real>(upper), 3))) + "...");
  std::string severity = core::pad("ERROR", 8);
  ZptRange r;
  if (cs.solver_select == 3) {
    // The quadtree mesh's elevations; problems are errors under the current defaults.
    const std::int32_t level = cp::first_pass_settings().defaults_level;
    if ((level > 9999 ? level / 100 : level) < 2012) severity = core::pad("WARNING", 8);
    quadtree_results::ortis_check_zpt_range(severity, lower, upper, r.outside, r.minimum, r.maximum, r.error_level);
  } else {
    auto check = need(s3_services().check_zpt_values, "The Zpt range check is");
    const rs::Workspace5 none{};
    for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
      make_current(d);
      check(d, none, lower, upper, severity, r);
    }
  }
  auto t3 = [](double v) { return std::string(core::trim(core::real_to_text_decimals_2(v, 3))); };
  blank_both(log, "Zpts range from " + t3(r.minimum) + " to " + t3(r.maximum) + " " +
                      std::string(core::trim(cp::unit_constants().length_unit)) + ".");
  const std::string word(core::trim(severity));
  if (r.outside == 0)
    blank_both(log, "...Finished.  All active Zpt values are within Zpt Range Check.");
  else
    core::post_message(1, word + "s - " + std::to_string(r.outside) + " Zpt values outside Zpt Range Check - see " +
                              word + "s in Console Window, .klf file or _messages layer.");
  if (stage_errors || r.error_level) stop_on_check_errors(log);
  return r;
}

namespace {

S3Services own_s3_services() {
  S3Services s;
  s.read_domain_geometry = &read_domain_geometry;
  s.define_output_zones = &define_domain_output_zone;
  s.instability_elevations = &domain_instability_elevations;
  s.create_plot_layers = &create_plot_layers;
  s.setup_1d_network = &setup_stage3_1d_network;
  s.read_boundary_file = &db::read_domain_bc_file;
  s.init_2d_data = &db::init_domain_2d_data;
  s.check_2d_input = &check_domain_2d_input;
  s.set_start_faces = &set_domain_start_faces;
  s.write_link_check_layers = &write_domain_link_checks;
  s.setup_structure_groups = &ro::setup_domain_structure_groups;
  s.accumulate_rl_volumes = &ro::accumulate_domain_rl_volumes;
  s.write_check_files = &write_remaining_check_files;
  s.check_zpt_values = &check_domain_zpts;
  s.trim_2d_grid_extent = &trim_domain_extent;
  s.write_mesh_files = &write_mesh_files;
  s.setup_grid_output = &setup_domain_grid_output;
  s.start_map_output = &start_domain_map_output;
  s.setup_run_outputs = &ro::setup_run_outputs;
  s.cell_counts = &count_2d_cells;
  s.sgs_depth_output_elevations = &grid_solver_run::set_sgs_depth_output_elevations;
  s.setup_subdomains = &db::setup_subdomains;
  s.gather_from_parent = &db::gather_from_parent;
  s.setup_2d2d_links = &db::setup_domain_2d2d_links;
  s.quadtree_setup = &quadtree_setup;
  return s;
}

}  // namespace

S3Services& s3_services() {
  static S3Services s = own_s3_services();
  return s;
}

void S3Services::reset() { *this = own_s3_services(); }

void create_plot_layers(const std::string& folder, int log_unit) {
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const std::string ext(core::trim(fp.gis_output_extension));
  const std::string prefix = folder + std::string(core::trim(control_passes::simulation_naming().simulation_name));
  // A MapInfo layer holds one geometry per file name; a shapefile set adds the letter itself.
  const bool mapinfo = gis::gisCheckFileFormat(ext, false) == 1;
  int ids[3] = {0, 0, 0};
  const char* letters[3] = {"P", "L", "R"};
  for (int k = 0; k < 3; ++k)
    gis_objects::write_files(mapinfo ? std::string("PLOT_") + letters[k] : std::string("PLOT"), prefix, "",
                             letters[k], ext, log_unit, ids[k]);
  // Every kind's layer is current, whether or not the model has objects of that kind: the
  // object writers draw points only when the lines layer is open too.
  commands::PlotObjectLayers& layers = commands::plot_object_layers();
  layers.point_layer = ids[0];
  layers.line_layer = ids[1];
  cell_selection::po_region_layer() = ids[2];
  // The object writers add to the layers until the run ends; its end closes them.
  for (int k = 0; k < 3; ++k) rs::end_of_run_settings().ts_layer_ids[static_cast<std::size_t>(k)] = ids[k];
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  setup_message_totals() = SetupMessageTotals{};
  s3_services().reset();
});

namespace {

// Geometry, the second control-file pass, the output zones' cells and the instability water
// levels, domain by domain.
void read_domain_geometries(const S3Services& s, const rs::Workspace5& w, int log, int n_domains) {
  commands::ControlSettings& cs = commands::control_settings();
  for (int d = 1; d <= n_domains; ++d) {
    const std::string name = domain_name(d);
    const std::string label = domain_label(d);
    separator_and_times(log);
    make_current(d);
    core::startup_timer_stage("Reading Geometry File " + label);
    blank_both(log, name + ": Reading Geometry File ... " +
                        core::at1(cs.files.geometry_control_file, static_cast<std::size_t>(d)));
    set_geometry_read_limits(d);
    need(s.read_domain_geometry, "Reading 2D geometry into the workspace is")(d, log, w);
    both(log, "...Finished Reading Geometry File");
    core::startup_timer_stage("Finished Reading Geometry File " + label);

    console_line();
    blank_both(log, name + ": Searching .kcf file for data ... ");
    core::startup_timer_stage("Start Read input file (stage 2) " + label);
    boundary_database::GridCellPicker po_picker(domain_binding::boundary_grid(d));
    need(cp::later_passes().pass2, "Control-file pass 2 is")(cp::control_file_stack().main_unit, log, d,
                                                             n_domains, po_picker);
    both(log, "...Finished Searching .kcf File");
    core::startup_timer_stage("End Read input file (stage 2) " + label);

    core::startup_timer_stage("Identifying cells within user defined output zones " + label);
    both(log, "Identifying cells within user defined output zones...");
    auto zones = need(s.define_output_zones, "Output zone cell selection is");
    for (int z = 0; z <= cs.output_zone_count(); ++z) zones(z, d, w);
    both(log, "...Finished identifying cells within user defined output zones...");
    core::startup_timer_stage("Finished Identifying cells within user defined output zones " + label);

    core::startup_timer_stage("Setting instability water levels " + label);
    real& level = core::at1(cs.interface.instability_water_level, static_cast<std::size_t>(d));
    if (static_cast<double>(level) < kInstabilityUnset) {
      blank_both(log, "Setting instability water level...");
      const std::vector<real> z =
          need(s.instability_elevations, "Reading the domain's elevations is")(d, w);
      level = static_cast<real>(derived_instability_level(level, z, cp::unit_constants().us_customary));
      both(log, "...Instability water level limit set to" + core::pad_left(core::format_fixed(level, 3), 10));
    }
    core::startup_timer_stage("Finished Setting instability water levels " + label);
  }
}

// Pass 2 must have stored as many plot-output entries as the sizing scan counted (only where
// pass 2 kept its tables for every domain).
void check_plot_output_count(int log, int n_domains) {
  const std::vector<commands::PlotOutputTables>& po = commands::domain_plot_outputs().tables;
  if (n_domains < 1 || po.size() < static_cast<std::size_t>(n_domains)) return;
  std::int64_t read = 0;
  std::int64_t counted = 0;
  for (int d = 1; d <= n_domains; ++d) {
    read += po[static_cast<std::size_t>(d - 1)].made.entries;
    counted += po[static_cast<std::size_t>(d - 1)].space.entries;
  }
  if (read != counted) {
    blank_both(log, "Should not be here [npo_all <> mpo_all].  Please contact " + std::string(core::kSupportContact));
    core::gis_exits();
  }
}

// The 2D grids and the 1D network of a model on the classic or grid solver: geometry and
// pass 2 per domain, the breakline levels, the sub-domains and the 1D network.
// The 1D network (the quadtree model's too), with or without its frame of messages.
void set_up_1d_network(const S3Services& s, const rs::Workspace5& w, int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.domains.linkage_1d2d || cs.solver.virtual_pipe) {
    core::write_separator_line(log);
    console_line();
    blank_both(log, "Setting Up 1D...");
    core::startup_timer_stage("Setting Up 1D");
    need(s.setup_1d_network, "The 1D network (1D/2D linkage) is")(w);
    blank_both(log, "...Finished Setting Up 1D");
    both(log, "");
    core::startup_timer_stage("Finished Setting Up 1D");
  } else if (generated_nodes_only()) {
    // Only the nodes the boundary lines need: named, restarted and ordered, without a word.
    need(s.setup_1d_network, "The 1D network (generated nodes) is")(w);
  }
}

void set_up_grids_and_network(const S3Services& s, const rs::Workspace5& w, int log, int n_domains) {
  const commands::ControlSettings& cs = commands::control_settings();
  read_domain_geometries(s, w, log, n_domains);

  // The sub-grid elevations kept only for pre-processing are released.
  if (cs.extras.sgs && cs.extras.sgs_approach == kSgsMethodC)
    subgrid_preprocessing::sgs_release_after_setup();

  // The breakline corners of the grid for the high-resolution output.
  ro::prepare_breakline_zh_points(log);

  check_plot_output_count(log, n_domains);

  bool nested = false;
  for (int d = 1; d <= n_domains; ++d)
    nested = nested || core::at1(cs.domains.domain_parent, static_cast<std::size_t>(d)) > 0;
  if (nested) {
    blank_both(log, "Setting up sub-domains...");
    need(s.setup_subdomains, "Sub-domain set-up is")(log, w);
  }

  set_up_1d_network(s, w, log);
}

// Every domain's boundary control file; a domain without one ends the run before any is read.
void read_boundary_files(const S3Services& s, const rs::Workspace5& w, int log, int n_domains) {
  const commands::ControlSettings& cs = commands::control_settings();
  for (int d = 1; d <= n_domains; ++d) {
    if (core::str_is_blank(core::at1(cs.files.bc_control_file, static_cast<std::size_t>(d)))) {
      core::post_message(1, "ERROR 2129 - No Boundary File Specified for 2D Domain " + domain_name(d) + ".");
      core::gis_exits();
    }
  }
  for (int d = 1; d <= n_domains; ++d) {
    const std::string name = domain_name(d);
    const std::string& bc = core::at1(cs.files.bc_control_file, static_cast<std::size_t>(d));
    separator_and_times(log);
    make_current(d);
    core::startup_timer_stage("Reading Boundary File " + domain_label(d));
    blank_both(log, name + ": Reading Boundary File: " + bc);
    auto reader = need(s.read_boundary_file, "The boundary control file reader is");
    int unit = 0;
    core::open_unit(unit, "I ", bc, 0);
    std::int32_t ignored = 0;
    std::int32_t unused = 0;
    reader(d, unit, log, w, ignored, unused);
    core::close_unit(unit);
    db::reduce_sx_count(d, ignored, unused);
    blank_both(log, "...Finished Reading Boundary File for Domain " + name);
    core::startup_timer_stage("Finished Reading Boundary File " + domain_label(d));
  }
}

// The linked outside nodes, the HX/SX link index and the variable Z shapes that the 1D
// network triggers, domain by domain.
void index_links(const rs::Workspace5& w, int log, int n_domains, bool quadtree, const std::vector<std::int32_t>& link_kinds) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (!link_kinds.empty()) write_linked_node_summary(w, link_kinds, log);
  // The quadtree's exchange finds a node's cells through the index, its QT lines' nodes too.
  const bool linked = cs.domains.linkage_1d2d || cs.solver.virtual_pipe || (quadtree && quadtree_steps_generated_nodes());
  if (cs.limits.index_1d2d_link && linked) {
    std::vector<std::string> names;
    for (int d = 1; d <= std::max(n_domains, 1); ++d) names.push_back(domain_name(d));
    index_hx_sx_links(log, w, n_domains, quadtree, names, &make_current);
  }
  if (!quadtree && cs.domains.linkage_1d2d) {
    bool vz_errors = false;
    for (int d = 1; d <= n_domains; ++d) {
      if (db::domain_variable_z_rows(d).empty()) continue;
      make_current(d);
      db::check_domain_varz_triggers(d, vz_errors);
    }
    if (vz_errors) {
      core::post_message(1, "ERRORs Found - Search .klf file and/or _messages layer.");
      core::gis_exits();
    }
  }
}

// The 1D network's input check files, in the frame of messages of a model with a 1D domain.
void write_1d_input_checks(int log) {
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.domains.linkage_1d2d || cs.solver.virtual_pipe) {
    core::write_separator_line(log);
    console_line();
    blank_both(log, "Outputting 1D input data...");
    write_stage3_1d_check_files();
    blank_both(log, "...Finished Outputting 1D input data");
    both(log, "");
  } else if (generated_nodes_only()) {
    write_stage3_1d_check_files();
  }
}

// The initial 2D data of every domain in its two stages, a nested domain's values from its
// parent, the input checks, the 2D/2D links, the 1D check files and the link elevation checks.
void start_2d_data(const S3Services& s, const rs::Workspace5& w, int log, int n_domains, bool& errors) {
  const commands::ControlSettings& cs = commands::control_settings();
  for (int stage = 1; stage <= 2; ++stage) {
    for (int d = 1; d <= n_domains; ++d) {
      const std::string name = domain_name(d);
      const std::string n = std::to_string(stage);
      separator_and_times(log);
      make_current(d);
      core::startup_timer_stage("Initialising 2D Data (Stage " + n + ") " + domain_label(d));
      blank_both(log, name + ": Initialising 2D Data (Stage " + n + ")...");
      need(s.init_2d_data, "Initialising 2D data is")(d, stage, w);
      blank_both(log, "...Finished Initialising Data (Stage " + n + ") for Domain " + name);
      core::startup_timer_stage("Finished Initialising 2D Data (Stage " + n + ") " + domain_label(d));
    }
  }
  for (int d = 1; d <= n_domains; ++d) {
    const std::int32_t parent = core::at1(cs.domains.domain_parent, static_cast<std::size_t>(d));
    if (parent > 0) need(s.gather_from_parent, "Copying a parent domain's values is")(d, parent, w);
  }
  for (int d = 1; d <= n_domains; ++d) {
    core::write_separator_line(log);
    make_current(d);
    blank_both(log, domain_name(d) + ": Checking 2D Input Data...");
    need(s.check_2d_input, "Checking 2D input data is")(d, log, w, errors);
    both(log, "...Finished Checking Input Data for Domain " + domain_name(d));
    need(s.set_start_faces, "Setting the start state's faces is")(d, w);
  }
  db::close_bc_tables_file();
  if (errors) stop_on_check_errors(log);
  if (db::model_has_2d2d_links()) {
    need(s.setup_2d2d_links, "2D/2D links are")(log, w, errors);
    if (errors) stop_on_check_errors(log);
  } else if ((cs.solver_select == 1 || cs.solver_select == 2) && db::model_has_node_qt_lines()) {
    // A QT line without "A" has a node of its own, whose table its cells give; the line's
    // cells take its flow themselves, and a network beside it steps the node as its own.
    need(s.setup_2d2d_links, "The nodes of QT lines are")(log, w, errors);
    if (errors) stop_on_check_errors(log);
  }
  write_1d_input_checks(log);
  blank_both(log, "Checking any 1D/2D and 2D/2D Link Elevations...");
  auto links = need(s.write_link_check_layers, "The link elevation checks are");
  for (int d = 1; d <= n_domains; ++d) links(d, w, errors);
  both(log, "...Finished.");
  if (errors) stop_on_check_errors(log);
}

// The structure flow groups and reporting-location links of every domain; reporting-location
// volumes need the plot-output values of method B.
void set_up_structure_groups(const S3Services& s, const rs::Workspace5& w, int log, int n_domains,
                             std::int32_t& structure_groups) {
  const commands::ControlSettings& cs = commands::control_settings();
  auto groups = need(s.setup_structure_groups, "Structure flow groups are");
  for (int d = 1; d <= n_domains; ++d) {
    core::write_separator_line(log);
    blank_both(log, domain_name(d) + ": Setting up any 2D structure flow group and reporting location links... ");
    make_current(d);
    groups(d, log, w, structure_groups);
    both(log, "...Finished setting up any 2D structure flow group and reporting location links");
  }
  blank_both(log, "Found a total of " + std::to_string(structure_groups) + " structure groups.");

  const std::vector<cell_selection::PoRegionTables>& regions = cell_selection::po_region_store().per_domain;
  bool any_regions = false;
  for (const cell_selection::PoRegionTables& t : regions) any_regions = any_regions || !t.locations.empty();
  if (!any_regions) return;
  for (int d = 1; d <= n_domains && static_cast<std::size_t>(d) <= regions.size(); ++d) {
    if (regions[static_cast<std::size_t>(d - 1)].rl_regions <= 0) continue;
    if (cs.series_display.po_approach != kPoMethodB) {
      core::post_message(1, "ERROR 0504 - Reporting Locations cannot use \"PO APPROACH == METHOD A\".");
      core::gis_exits();
    }
    need(s.accumulate_rl_volumes, "Reporting-location volumes are")(d, w);
  }
}

// Auto termination, on a single domain of the classic or grid solver only.
void set_up_auto_terminate(const rs::Workspace5& w, int log, int n_domains, bool quadtree) {
  if (quadtree) {
    core::post_message(1, "ERROR 2563 - Auto Termination not yet supported for Quadtree.");
    core::gis_exits();
  }
  if (n_domains > 1) {
    core::post_message(1, "ERROR 2563 - Auto Termination not yet supported for M2D.");
    core::gis_exits();
  }
  core::write_separator_line(log);
  blank_both(log, domain_name(1) + ": Setting up Auto Terminate conditions... ");
  ro::setup_domain_auto_terminate(log, w);
  both(log, "...Finished setting up any 2D Auto Terminate conditions");
}

// Receptors named after the reporting locations they are linked to.
void link_receptors(int log, bool quadtree) {
  ReceptorLinks& receptors = receptor_links();
  const bool any_receptor = std::count(receptors.types.begin(), receptors.types.end(), 11) > 0;
  if (!any_receptor || (receptors.level_records.empty() && receptors.flow_records.empty())) return;
  if (quadtree) {
    both(log, "Receptors and reporting location link not yet supported for Quadtree.");
    return;
  }
  console_line("Linking receptors and reporting locations... ");
  core::write_unit_line(log, "Linking receptors and reporting locations....");
  receptors.n_names = geometry_control::count_code11_entries(receptors.types, receptors.names,
                                                             receptors.level_records, receptors.flow_records);
  both(log, "...Finished linking receptors and reporting locations.");
}

// The remaining check files, written buffered in large blocks.
void write_remaining_check_files(const S3Services& s, const rs::Workspace5& w, int log, std::int32_t structure_groups) {
  commands::ControlSettings& cs = commands::control_settings();
  if (core::run_options().no_check_files || cs.zone(0).check_file_mode == commands::kFilesNone) return;
  core::exit_state().output_block_size = kCheckFileBlockSize;
  core::write_separator_line(log);
  blank_both(log, "Writing any remaining check files...");
  write_structure_group_files(log, structure_groups);
  need(s.write_check_files, "The remaining check files are")(log, w);
  core::exit_state().output_block_size = 0;
  both(log, "...Finished writing any remaining check files");
}

// Only the grid solver's windows shrink to the active cells; every scheme's output zones then
// take their cell limits on each domain.
void trim_grids_and_zones(const S3Services& s, const rs::Workspace5& w, int log, int n_domains) {
  if (commands::control_settings().solver_select == 2) {
    auto trim = need(s.trim_2d_grid_extent, "Trimming the 2D perimeter is");
    for (int d = 1; d <= n_domains; ++d) {
      blank_both(log, "Isolating redundant perimeter sections of 2D domain " + domain_name(d) + "...");
      make_current(d);
      trim(d, log, w);
    }
  }
  set_zone_cell_limits(n_domains);
}

// Map-output start-up of the formats that need it: the flood viewer's files here, the others
// through their writers.
void start_map_output(const S3Services& s, const rs::Workspace5& w, int log, int n_domains, bool quadtree) {
  bool other_formats = false;
  std::vector<cp::ZoneOutputRecord>& zones = cp::zone_outputs().zones;
  for (std::size_t z = 0; z < zones.size(); ++z) {
    const auto& on = zones[z].settings.format;
    if (on[cp::kSlotWrc])
      flood_viewer::start_waterride_zone(static_cast<int>(z), zones[z].settings.output_prefix, std::max(n_domains, 1),
                           quadtree ? nullptr : &make_current);
    other_formats = other_formats || on[cp::kSlotTmo] || on[cp::kSlotKgo] || on[cp::kSlotNc] || on[cp::kSlotCc];
  }
  if (other_formats || s.start_map_output != nullptr) need(s.start_map_output, "Map output start-up is")(log, w);
}

}  // namespace

void kivran_s3(const rs::Workspace5& w, logical4& check_only, const OutsideScheme& outside) {
  commands::ControlSettings& cs = commands::control_settings();
  const S3Services& s = s3_services();
  const int log = cp::run_logs().log_unit;
  const int n_domains = cs.domains.two_d_domain_count;
  const bool quadtree = cs.solver_select == 3;
  const bool classic = cs.solver_select == 1;
  core::run_state().stage = core::RunStage::kSetup3;

  s3_entry_flags(w, check_only);
  bool errors = false;
  if (cs.map_output.output_approach_2016) {
    write_time_series_setup(commands::run_file_names().plot_folder, log);
    // The quadtree locations, read in stage s2, on the plot-output layers just opened.
    if (quadtree) quadtree_results::write_qt_po_checks(log);
  }

  std::int32_t structure_groups = 0;
  if (quadtree) {
    need(s.quadtree_setup, "The quadtree model set-up is")(log, w, errors);
    // The breakline corners of the quadtree mesh for the high-resolution output.
    if (cs.map_output.hr_thin_z_line_output_adjust) {
      quadtree_results::fill_quadtree_breaklines();
      cell_selection::process_brk_intrp_zh_ortis(log);
    }
    set_up_1d_network(s, w, log);
  } else {
    set_up_grids_and_network(s, w, log, n_domains);
  }

  core::startup_timer_stage("Start Reading Input File (Stage 3)");
  need(cp::later_passes().pass3, "Control-file pass 3 is")(cp::control_file_stack().main_unit, log);
  core::startup_timer_stage("End Reading Input File (Stage 3)");

  // An outside 1D scheme (host mode only). A failed water-level-line check is tested here,
  // with the other checks of the outside scheme, so that it stops the run rather than being
  // cleared unseen.
  std::vector<std::int32_t> link_kinds;  // filled by the checks for the host's nodes
  bool wll_errors = false;
  if (rs::caller_flags().hosted)
    outside_scheme_checks(outside, link_kinds, w, rs::caller_flags().ulma_host, errors, wll_errors);
  if (errors || wll_errors) {
    core::post_message(1, "ERRORs Found - Search .klf file and/or _messages layer.");
    core::gis_exits();
  }

  if (!quadtree) {
    read_boundary_files(s, w, log, n_domains);
  } else {
    read_quadtree_boundaries(log);
  }

  // Bed elevations of the sub-grid depth output (grid solver).
  if (cs.solver_select == 2 && !cs.solver.gpu_solver && cs.extras.sgs && n_domains >= 1) {
    blank_both(log, domain_name(1) + ": Setting Bed Elevations for SGS Depth Output ... " +
                        core::at1(cs.files.geometry_control_file, std::size_t{1}));
    need(s.sgs_depth_output_elevations, "Sub-grid depth output is")(log, w);
    both(log, "...Finished Setting Bed Elevations for SGS Depth Output");
  }

  index_links(w, log, n_domains, quadtree, link_kinds);

  if (!quadtree) {
    start_2d_data(s, w, log, n_domains, errors);
    set_up_structure_groups(s, w, log, n_domains, structure_groups);
  } else {
    check_quadtree_2d_data(log);
    write_1d_input_checks(log);
    write_quadtree_link_check(log);
    match_quadtree_reporting_locations();
    ro::setup_quadtree_structure_groups(structure_groups);
    blank_both(log, "Found a total of " + std::to_string(structure_groups) + " structure groups.");
  }
  if (cs.series_display.auto_terminate) set_up_auto_terminate(w, log, n_domains, quadtree);
  link_receptors(log, quadtree);

  // The time-series netCDF file, the outside scheme's exchange files, the user routine set.
  if (cs.series_display.time_series_output_nc)
    ro::create_time_series_netcdf(log);
  if (!rs::caller_flags().hosted) cs.files.write_x1d_check_files = false;
  if (cs.files.write_x1d_check_files)
    open_exchange_files(cp::first_pass_settings().check_file_prefix, cp::simulation_naming().simulation_name);
  if (cp::first_pass_settings().user_defined_routines && !quadtree) start_user_routines(w);

  write_remaining_check_files(s, w, log, structure_groups);
  // The last reader of set-up's weir factor grids is done: a classic domain that holds one
  // value at every face keeps that value alone from here, before the elevation range check.
  if (classic && !cs.solver.gpu_solver && !cp::first_pass_settings().user_defined_routines)
    db::release_uniform_weir_factors(w);

  // The elevation range and the precision it needs.
  const ZptRange range = zpt_range_check(log, errors);
  if (classic && needs_precision_warning(range.maximum, static_cast<int>(kRealBytes)))
    core::post_message(1,
                       "WARNING 2380 - Elevations above 1000 detected.  Double Precision version of KIVRAN may be "
                       "required.");

  if (!quadtree) trim_grids_and_zones(s, w, log, n_domains);

  separator_and_times(log);
  // The grid solver library steps the model from its hand-over on, and the hand-over reads
  // only the start state's grids that are kept: the rest of the classic scheme's start state,
  // and the cells-on flags of the check layers (all written by now), go before the output
  // mesh is built (a check-only run's largest moment).
  if (cs.solver_select == 2 && !cs.solver.gpu_solver) {
    db::release_classic_start_state();
    for (int d = 1; d <= n_domains; ++d) rs::release_check_cell_flags(d);
  }
  // On the classic scheme too the mesh is built without what only the check files read: the
  // start state's blockage and constriction grids, the cells-on flags and the faces' opening
  // grids (the faces take their openings from the constriction lists the geometry made).
  if (classic) {
    db::release_start_state_checks();
    for (int d = 1; d <= n_domains; ++d) {
      rs::release_check_cell_flags(d);
      for (rs::WsField f : {rs::WsField::kFcOpenU, rs::WsField::kFcOpenV}) rs::release_own_grid(d, f);
    }
    // The classic steps read none of set-up's own inputs; nor does a check-only run after here
    // or a run without a 1D network its start levels (the network's first call reads them).
    if (!cs.solver.gpu_solver) {
      db::release_classic_set_up_fields(n_domains, w);
      if (core::run_options().test_only || !rs::one_d_active()) db::release_classic_start_levels(n_domains, w);
    }
  }
  need(s.write_mesh_files, "The mesh files are")(log, w);
  release_unread_node_values();
  need(s.setup_grid_output, "Grid output set-up is")(log, w);

  // The modules' second initialisation.
  if (cs.modules.morphology_active) module_runs::initialise_morphology(w);
  if (cs.modules.ad_active) module_runs::initialise_ad(w);

  // Map output types that the mesh-point and KMO writers cannot write are input errors: a
  // check-only run reports them too, and no run meets them at its first output time.
  output_formats::check_mesh_point_types();
  output_formats::check_kmo_types(cs.solver_select);
  need(s.setup_run_outputs, "The map output's set-up checks are")();

  // A check-only run of the classic scheme ends here.
  if (core::run_options().test_only && classic) {
    // The summary file says the model was tested; it reads the run's files and cell counts.
    std::int64_t total = 0;
    std::int64_t active = 0;
    need(s.cell_counts, "The 2D cell counts are")(total, active);
    fill_run_report(total, active, cs.domains.linkage_1d2d || cs.solver.virtual_pipe);
    // The map files get their headers (netCDF definitions, binary grid and KMO headers, the
    // flood viewer's zone files) as a run's do before its first step, and as the grid and
    // quadtree schemes' check-only runs have them.
    start_map_output(s, w, log, n_domains, quadtree);
    end_test_run_message();
    check_only = kTrue4;
    return;
  }

  start_map_output(s, w, log, n_domains, quadtree);
  std::int64_t total = 0;
  std::int64_t active = 0;
  need(s.cell_counts, "The 2D cell counts are")(total, active);
  fill_run_report(total, active, cs.domains.linkage_1d2d || cs.solver.virtual_pipe);
  // The network steps the nodes generated for the boundary lines on every scheme (a QT
  // line's node carries none of its flow, but stands in the 1D results as a node).
  const bool generated = cs.solver_select == 3 ? quadtree_steps_generated_nodes() : generated_nodes_only();
  s3_end_of_setup(w, total, active, cs.domains.linkage_1d2d || cs.solver.virtual_pipe || generated);
  if (core::run_options().test_only) release_map_output_meshes();
}

}  // namespace kivran::stages
