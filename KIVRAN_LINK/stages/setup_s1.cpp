#include "stages/setup_s1.h"

#include <ctime>
#include <filesystem>
#include <new>
#include <vector>

#include "boundaries_2d/bc_rainfall.h"
#include "boundaries_2d/bc_reader.h"
#include "boundaries_2d/bc_reader_sa.h"
#include "boundaries_2d/sa_regions.h"
#include "boundary_database/bc_database.h"
#include "boundary_database/bc_sizing_pass.h"
#include "boundary_database/fews_series.h"
#include "cell_selection/grid_check_layers.h"
#include "cell_selection/po_regions.h"
#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "commands/pass2.h"
#include "commands/pass2_objects.h"
#include "commands/pass2_records.h"
#include "commands/pass3.h"
#include "commands/prescan.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "elevation/element_stores.h"
#include "geometry_control/kgc_layer_state.h"
#include "geometry_control/kgc_state.h"
#include "geometry_control/n_depth_tables.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "gis/gis_tracking.h"
#include "gis/gis_workspace.h"
#include "gis_objects/calibration_layer.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/link_check_layers.h"
#include "gis_objects/mif_styles.h"
#include "grid_solver_coupling/velix_handover.h"
#include "gridded_inputs/gauge_records.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "network_setup/auto_1d_nodes.h"
#include "network_setup/jolda_setup_s1.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/netcdf_check.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_import.h"
#include "packaging/package_model.h"
#include "run_outputs/auto_terminate.h"
#include "domain_binding/bc_reader_adapter.h"
#include "classic_run/classic_run.h"
#include "stages/end_of_run.h"
#include "domain_binding/init_2d_adapter.h"
#include "core/interrupt.h"
#include "stages/jolda_run.h"
#include "domain_binding/links_2d2d_run.h"
#include "domain_binding/nesting_setup.h"
#include "stages/setup_s3.h"
#include "stages/setup_s3_checks.h"
#include "stages/setup_s3_geometry.h"
#include "stages/setup_s3_outputs.h"
#include "run_state/summaries.h"
#include "stages/switches.h"
#include "stages/time_loop.h"
#include "grid_solver_run/velix_engine_run.h"
#include "stages/wiring_list.h"
#include "structure_hydraulics/packed_offsets.h"
#include "time_step/po_series.h"
#include "xmdf_layer.h"

namespace kivran::stages {

namespace db = kivran::domain_binding;
namespace rs = kivran::run_state;

namespace {

using core::console_line;
using core::trim;

constexpr std::int64_t kTempReals = 400001;
constexpr std::int64_t kSecondArea = 200000;  // element 200001, 0-based
constexpr std::int32_t kScanCapacity = 100000;

std::vector<std::string> g_command_line;

// Console and log, each line preceded by an empty one.
void blank_then(int log_unit, std::string_view text) {
  core::write_console_and_log(log_unit, "");
  core::write_console_and_log(log_unit, text);
}
// Console and log with an empty line on both sides.
void framed(int log_unit, std::string_view text) {
  blank_then(log_unit, text);
  core::write_console_and_log(log_unit, "");
}

void read_caller_tag(std::string_view tag) {
  rs::CallerFlags& f = rs::caller_flags();
  core::ExitState& x = core::exit_state();
  const std::string t = core::pad(tag, 12);
  if (t.compare(0, 10, "NO_CONSOLE") == 0) {
    f.no_console = true;
    x.exit_without_prompt = true;
  } else if (t.compare(0, 4, "ULMA") == 0) {
    f.ulma_host = f.hosted = true;
    if (t.compare(8, 2, "NC") == 0) {
      f.no_console = true;
      x.exit_without_prompt = true;
    }
  } else if (t.compare(0, 6, rs::kZqHostTag) == 0) {
    f.zq_host = f.hosted = true;
    x.program_name = "zq2D";
    x.prompt_at_exit = false;
    x.create_folders = true;
  } else if (t.compare(0, 6, rs::kPx3HostTag) == 0) {
    f.px3_host = f.hosted = true;
    x.create_folders = true;
  }
}

bool has_console() {
  const rs::CallerFlags& f = rs::caller_flags();
  return !(f.zq_host || f.px3_host || f.no_console);
}

void title_or_warn(const std::string& title) {
  if (core::set_console_title(title))
    console_line("WARNING 0620 - Issue setting console title. Please contact " + std::string(core::kSupportContact));
}

std::string name_and_lower_extension(const std::string& control) {
  return core::file_stem(control) + core::file_extension_lower(control);
}

std::string absolute_path(const std::string& p) {
  std::error_code ec;
  const auto abs = std::filesystem::absolute(core::to_host_path(p), ec);
  return ec ? p : abs.string();
}

// The versions of the build and of the libraries it runs with.
void write_version_block(std::string_view build_text) {
  const rs::StageServices& s = rs::stage_services();
  const control_passes::BuildIdentity& id = control_passes::build_identity();
  auto version_of = [](std::string (*fn)()) { return fn != nullptr ? fn() : std::string(); };
  console_line();
  console_line(trim(build_text));
  console_line();
  console_line(trim(id.compiler_text));
  console_line();
  console_line();
  console_line(trim(grid_solver_coupling::velix_version_string()));
  console_line();
  console_line();
  console_line();
  console_line(trim(version_of(s.ortis_version_string)));
  console_line();
  // The GIS module is built with the engine: its version is the build's.
  console_line("GIS module version: " + core::pad(id.build_identifier, 20).substr(0, 20));
  output_formats::netcdf_version_check();
  console_line("XMDF Library version: " + std::string(core::trim(core::edit_f(xmdf::xmdf_library_version(), 10, 2))));
}

// A blank control file: the usage text, or with nobody to read it, status 1.
[[noreturn]] void no_control_file(std::string_view build_text) {
  if (core::exit_state().exit_without_prompt) {
    const std::string text = "No .kcf file specified in combination with \"-nc\" No console option.";
    console_line(text);
    core::write_stderr(text);
    core::stop_process(1);
  }
  write_usage_text(rs::stage_one_record().executable_path);
  core::exit_state().message_box_mode = false;
  write_version_block(build_text);
  core::gis_exits();
}

template <class T>
std::vector<T> allocate_or_fail(std::int64_t n, std::string_view error) {
  try {
    return std::vector<T>(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    core::post_message(1, error);
    core::gis_exits();
  }
}

// The automatic 1D node scan of stage 1: layer names are relative to the .kbc's own folder,
// blocks are matched against the run's scenario and event names.
void scan_1d_bc_file(int unit, std::span<real> node_x, std::span<real> node_y, std::int32_t capacity,
                     std::int32_t& qt_count, std::int32_t& link_vertex_count) {
  network_setup::BcNodeScanCall call;
  call.unit = unit;
  call.log_unit = control_passes::run_logs().log_unit;
  if (const core::UnitFile* f = core::unit_file(unit))
    call.folder = std::filesystem::path(f->path()).parent_path().string();
  call.snap_tolerance = static_cast<double>(commands::control_settings().gis.snap_tolerance);
  const control_passes::ScenarioEventSlots& slots = control_passes::scenario_event_slots();
  for (int s = 1; s <= control_passes::kMaxSelected; ++s) {
    call.scenarios.push_back(slots.names[static_cast<std::size_t>(s - 1)]);
    call.events.push_back(slots.names[static_cast<std::size_t>(s - 1 + control_passes::kMaxSelected)]);
  }
  network_setup::scan_1d_bc_scenarios(call, qt_count, link_vertex_count, node_x, node_y, capacity);
}

// The scans of the 2D boundary control files for automatic 1D nodes.
// The control file's event sources become the table every boundary lookup substitutes.
void take_event_sources() {
  const commands::BoundaryEventSettings& ev = commands::control_settings().bc_events;
  boundary_database::RunEventTable& t = boundary_database::run_event_table();
  t.reset();
  for (int n = 1; n <= ev.bc_event_source_count; ++n) {
    t.texts.push_back(core::at1(ev.bc_event_source_text, static_cast<std::size_t>(n)));
    t.values.push_back(core::at1(ev.bc_event_source_name, static_cast<std::size_t>(n)));
  }
}

void scan_boundary_files(int log_unit) {
  rs::StageOneRecord& rec = rs::stage_one_record();
  const commands::ControlSettings& cs = commands::control_settings();
  rec.auto_node_count = 0;
  network_setup::auto_node_list().reset();
  blank_then(log_unit,
             "Allocating " + std::to_string(kTempReals * kRealBytes / 1000) + " Kb of temporary memory (RAM)");
  std::vector<real> r =
      allocate_or_fail<real>(kTempReals, "ERROR 2196 - Could not allocate temporary automatic 1D nodes memory (RAM).");
  for (std::int32_t d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const std::string& bc = core::at1(cs.files.bc_control_file, static_cast<std::size_t>(d));
    if (core::str_is_blank(bc)) continue;
    const std::string name(trim(core::at1(cs.domains.two_d_domain_name, static_cast<std::size_t>(d))));
    blank_then(log_unit, "Opening BC Control File \"" + std::string(trim(bc)) + "\" for 2D Domain " + name);
    int unit = 0;
    core::open_unit(unit, "I ", bc, 0);
    rs::stage_services().kdinit_2d_domain(d);
    core::startup_timer_stage("Start 2D BC Array Sizes " + name);
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    scan_1d_bc_file(unit, std::span<real>(r).first(kSecondArea), std::span<real>(r).subspan(kSecondArea),
                    kScanCapacity, n1, n2);
    if (n1 + n2 >= 1) rec.auto_nodes = true;
    if (n2 > 0) rec.second_counter = true;
    core::close_unit(unit);
    core::startup_timer_stage("End 2D BC Array Sizes " + name);
  }
  // Link lines that share a vertex share its node: the count is the places listed, not the
  // vertices read.
  rec.auto_node_count = network_setup::auto_node_list().auto_1d_node_count;
  blank_then(log_unit, "Deallocating temporary memory (RAM)");
}

}  // namespace

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_command_line.clear();
});

void set_command_line(std::vector<std::string> words) { g_command_line = std::move(words); }

std::vector<std::string> command_line() { return g_command_line.empty() ? core::process_command_line() : g_command_line; }

std::vector<std::string> banner_lines(std::string_view build_text) {
  static constexpr const char* kLetters[] = {
      "K   K  III  V   V  RRRR     A    N   N",
      "K  K    I   V   V  R   R   A A   NN  N",
      "KKK     I   V   V  RRRR   AAAAA  N N N",
      "K  K    I    V V   R  R   A   A  N  NN",
      "K   K  III    V    R   R  A   A  N   N",
  };
  const std::string rule = "*=========================///========================*";
  const std::string frame = "|" + std::string(52, ' ') + "|";
  auto centred = [](std::string_view text) {
    const std::size_t left = text.size() < 52 ? (52 - text.size()) / 2 : 0;
    std::string line = std::string(left, ' ') + std::string(text);
    line.resize(52, ' ');
    return "|" + line + "|";
  };
  std::vector<std::string> lines = {rule, frame};
  for (const char* l : kLetters) lines.push_back(centred(l));
  lines.push_back(frame);
  std::string build_line = "|";
  build_line.append(14, ' ').append(trim(build_text)).append(13, ' ').append("|");
  lines.push_back(build_line);
  lines.push_back(frame);
  lines.push_back(centred("Flood and free-surface hydrodynamics"));
  lines.push_back(centred("Use of this software is subject to its licence."));
  lines.push_back(centred("Support: " + std::string(core::kSupportContact)));
  lines.push_back(frame);
  lines.push_back(rule);
  return lines;
}

void output_zone_mesh_flags() {
  const commands::ControlSettings& cs = commands::control_settings();
  rs::StageOneRecord& rec = rs::stage_one_record();
  rec.mesh_output = rec.mesh_format = rec.mesh_vertex = false;
  bool any_gux_high_res = false;
  for (int z = 0; z <= cs.output_zone_count(); ++z) {
    const commands::MapFormatFlags& m = cs.zones.at(static_cast<std::size_t>(z)).map.formats;
    if (m.gux_high_res) {
      any_gux_high_res = true;
      rec.mesh_output = true;
    } else if (control_passes::check_file_wanted("<DEM_Z>", z) || control_passes::check_file_wanted("<DEM_M>", z)) {
      // The check DEMs are interpolated from the output mesh.
      rec.mesh_output = true;
    }
    // Regular-grid formats are sampled from the mesh's triangles cell by cell.
    if (m.map_output_asc || m.map_output_flt || m.map_output_nc || m.map_output_gis || m.map_output_t3 ||
        m.map_output_wrb || m.map_output_wrr || m.map_output_wrc || m.map_output_kgo || m.map_output_hrasc ||
        m.map_output_hrflt)
      rec.mesh_format = true;
    if (m.gux_medium_res) rec.mesh_vertex = true;
  }
  if (!any_gux_high_res) return;
  for (const commands::OutputZone& zone : cs.zones) {
    const commands::MapFormatFlags& m = zone.map.formats;
    if (m.map_output_tmo || m.map_output_asc || m.map_output_flt || m.map_output_gis || m.map_output_t3 ||
        m.map_output_wrb || m.map_output_wrr || m.map_output_kgo || m.gux_medium_res || m.map_output_group_3 ||
        m.map_output_group_4) {
      core::post_message(1, "ERROR 0047 - Cannot as yet use GUX HIGH RES Map Output Format option with other output formats.",
                         "             Please contact " + std::string(core::kSupportContact));
      core::gis_exits();
    }
  }
}

void forget_previous_run() {
  // The last run's files stay open where it ended (a check-only run leaves its log, its
  // workspace and its messages layer open for the process's end). Every one is closed and both
  // tables start again as at load: a file left open would refuse this run's file of the same
  // name, and a layer or unit number left over would name whatever this run opens under it.
  core::unit_table().reset();
  gis::gis_layer_table().reset();
  gis::tracked_layer_list().reset();
  core::ExitState& x = core::exit_state();
  x.input_log_unit = x.output_log_unit = x.copy_list_unit = 0;
  geometry_control::domains_2d().reset();
  // The GIS log unit, the messages layers and the place of unlocated messages are set again
  // once this run's log and workspace are open; until then they must name nothing.
  gis::gis_settings().reset();
  gis::messages_layer_state().reset();
  commands::plot_object_layers().reset();
  commands::pass2_check_layers().reset();
  cell_selection::po_region_layer() = 0;
  cell_selection::grid_check_layer_id() = 0;
  gis_objects::link_check_layer_ids().reset();
  gis_objects::calibration_layers().reset();
  rs::end_of_run_settings().reset();
  // What the last run read and worked out for its domains. The boundary reader numbers its
  // boundaries run-wide and keeps its check layer's id; the sizing pass keeps the database,
  // event and blank-type commands of the files it read; the geometry reader keeps each
  // domain's constant IWL; the tables of regions, slots and plot outputs are only ever grown
  // and refilled domain by domain, so a domain the new run does not have would stay behind.
  boundary_database::sizing_state().reset();
  // The FEWS readers size their arrays by the longest series the sizing pass met, run-wide.
  boundary_database::fews_state().reset();
  boundaries_2d::bc_reader_context().reset();
  boundaries_2d::sa_region_store().reset();
  boundaries_2d::sa_stage_state().reset();
  geometry_control::kgc_run_state().reset();
  db::domain_bc_slots().clear();
  db::domain_geometry_grids().clear();
  cell_selection::po_region_store().reset();
  commands::domain_plot_outputs().reset();
  time_step::po_run().reset();
  output_formats::output_zone_cells().reset();
  control_passes::zone_outputs().reset();
  rs::run_report_data().reset();
  setup_message_totals() = SetupMessageTotals{};
  // The log files are opened again by this run; a skipped global log line holds for one run.
  control_passes::run_logs().reset();
  // The control file's settings start from their program-start defaults, as in a new
  // process: the interpreter resets only some of them, the others hold what a file set.
  commands::reset_control_settings();
  // Set by what a run's files contain, never unset by one that lacks it: "Set IWL == AUTO",
  // the rainfall grids (a second set is refused), the external stress and the rainfall advice
  // given once a run. Random check-layer colours start from the same place every run.
  commands::prescan_state().reset();
  commands::rainfall_grid_list().reset();
  gridded_inputs::stress_state().reset();
  boundaries_2d::rainfall_run_state().reset();
  gis_objects::restart_random_colours();
  // Likewise the gauge display of a GLO command, the depth-varying n tables of the materials
  // file, the sub-grid and thin-line element lists of the geometry layers, and the auto
  // termination monitor.
  commands::gauge_display().reset();
  geometry_control::n_depth_tables().reset();
  elevation::sgs_point_list().reset();
  elevation::hr_thin_line_lists().reset();
  elevation::hr_polyline_store().reset();
  run_outputs::auto_terminate_state().reset();
  rs::time_loop().reset();
  // What stage 3 bound for the last run's domains: grids that point into that run's
  // workspace, the boundary-cell checks, automatic HQ cells, classic domain grids, start
  // states, structure groups, trimmed windows and receptor links; and the classic time loop,
  // which starts afresh from what this run's set-up leaves.
  rs::forget_domain_geometry();
  bc_check_results().clear();
  rs::auto_hq_cells().clear();
  classic_domain_grids().clear();
  db::reset_init_2d_domains();
  db::reset_domain_geometry_tables();
  rs::structure_group_tables().reset();
  trimmed_windows().clear();
  receptor_links().reset();
  db::forget_nested_domains();
  db::forget_2d2d_link_nodes();
  classic_run::reset_classic_run();
  grid_solver_run::forget_solver_run();
  map_output::forget_map_output_run();
}

void kivran_s1(std::string_view caller_tag, std::string_view control_text, std::string& option_text,
               real& start_time, real& end_time, real& time_step, WorkspaceSizes& sizes) {
  rs::StageOneRecord& rec = rs::stage_one_record();
  rs::CallerFlags& flags = rs::caller_flags();
  core::RunOptions& opts = core::run_options();

  // Every service of the run first: the resets and fatal paths below already reach through them.
  install_run_services();

  // Run state and switches from their defaults.
  core::run_state().reset();
  core::run_state().stage = core::RunStage::kSetup1;
  core::reset_run_options();
  rec.reset();
  flags.reset();
  forget_previous_run();

  core::install_interrupt_handler();
  core::init_exit_state(900);
  core::ExitState& x = core::exit_state();
  core::set_exit_status_target(&sizes.mmci);

  x.program_name = "KIVRAN";
  x.copy_mode = x.copy_all = x.copy_list_only = false;
  core::clear_message();
  core::reset_message_counts();

  read_caller_tag(caller_tag);
  core::reader_settings().strict_command_syntax = false;

  if (has_console()) core::open_console(140, 9999);
  sizes = WorkspaceSizes{20, 20, 20, 20, 1280};
  rec.executable_path = "Called from external 1D scheme";
  control_passes::set_build_defaults(flags.zq_host, flags.px3_host);
  x.message_box_mode = true;

  const std::string build_text = control_passes::build_identity().build_text;
  std::string control;
  if (flags.hosted) {
    read_hosted_switches(option_text, build_text);
    const std::string given = core::str_adjustl_trim(control_text);
    control = given.empty() ? std::string() : absolute_path(given);
    if (core::str_is_blank(core::file_stem(control))) {
      console_line();
      console_line("ERROR 2195 - No .kcf filename provided by external 1D scheme.");
      control.clear();
    } else {
      const std::string ext = core::file_extension_lower(control);
      if (ext != ".kcf" && ext != ".2cf") control += ".kcf";
    }
  } else {
    const std::vector<std::string> words = command_line();
    if (!words.empty()) rec.executable_path = words[0];
    control = read_command_line_switches(words, build_text);
  }

  bool one_d_only = false;
  if (!core::str_is_blank(core::file_stem(control))) {
    const std::string ext = core::file_extension_lower(control);
    if (ext == ".2dm") {
      packaging::import_2dm_model(control);
      console_line();
      console_line("Finished converting " + std::string(trim(control)) + " to a KIVRAN model.");
      // The conversion is the whole run: it ended as it should.
      core::exit_state().exit_code = 0;
      core::gis_exits();
    }
    if (ext == ".jcf" || ext == ".1cf")
      one_d_only = true;
    else if (ext != ".kcf" && ext != ".2cf")
      control += ".kcf";
  } else {
    no_control_file(build_text);
  }

  rec.run_start_second = static_cast<std::int64_t>(std::time(nullptr));
  std::string identifier = "a" + (build_text.size() > 7 ? build_text.substr(7, 10) : std::string());
  option_text = core::pad(identifier, 11);
  const std::string control_full = absolute_path(control);
  if (control_full.size() > 260) {
    console_line("WARNING 0624 - Input file path length > 260 characters, file open may fail.");
  }

  if (opts.package_run) {
    console_line();
    console_line("MODEL PACKAGE SPECIFIED");
    packaging::package_model(control);
    console_line();
    console_line("FINISHED MODEL PACKAGE");
    if (!opts.batch_mode && has_console() && x.message_box_mode)
      core::message_box("Finished Model Package", "KIVRAN", core::kBoxOkInformation);
    x.prompt_at_exit = false;
    core::exit_with_code(0);
  }

  const std::string shown_name = name_and_lower_extension(control);
  if (has_console()) {
    const char* doing = x.copy_mode ? "     Copying: " : opts.test_only ? "     Testing: " : "     Simulating: ";
    title_or_warn("KIVRAN " + std::string(trim(build_text)) + doing + " " + shown_name);
  }

  x.simulation_name = core::file_name_part(control);
  const std::string copy_suffix = x.copy_all ? "_copy_all" : "_copy";
  if (opts.copy_path_given)
    x.copy_root = core::path_subfolder(opts.copy_path, core::file_stem(control) + copy_suffix);
  else
    x.copy_root = core::path_subfolder("", std::string(trim(control)) + copy_suffix);

  console_line();
  console_line();
  console_line(trim(build_text));
  console_line();
  console_line();
  for (const std::string& line : banner_lines(build_text)) console_line(line);
  console_line();

  control_passes::set_us_units();
  control_passes::ControlFileRun& run = control_passes::control_file_run();
  run.control_file = control;
  run.one_d_only = one_d_only;
  run.no_console = flags.no_console;
  run.program_path = rec.executable_path;
  // The GIS workspace files start from the run's defaults; the first pass records the
  // projection, and the interpreter the layer extension and path format.
  gis::workspace_files().reset();
  std::int32_t status = 0;
  control_passes::kdsetup_s1(start_time, end_time, time_step, status);
  core::end_setup_if_interrupted();
  take_event_sources();

  if ((opts.any_event_given || opts.any_scenario_given) && has_console())
    title_or_warn("KIVRAN " + std::string(trim(build_text)) + "      Control File: " + shown_name +
                  "   Simulation: " + std::string(trim(control_passes::simulation_naming().simulation_name)));

  const int log_unit = control_passes::run_logs().log_unit;
  scan_boundary_files(log_unit);

  const commands::ControlSettings& cs = commands::control_settings();
  const bool linkage = cs.domains.linkage_1d2d;
  const bool pipes = cs.solver.virtual_pipe;
  rec.one_d_flag_a = rec.auto_node_count >= 1 && !linkage;
  rec.one_d_flag_b = linkage || pipes;
  rec.one_d_flag_c = linkage || (rec.auto_node_count >= 1 && cs.interface.reveal_1d_nodes) || pipes;
  const bool linked = linkage || rec.one_d_flag_a;

  core::startup_timer_stage("Start Jolda Setup s0 ");
  // The temporary 1D arrays hold one entry per automatic 1D node; their text cells end with
  // the last section.
  const std::int64_t text_cells =
      structure_hydraulics::set_packed_offsets(linked, std::max<std::int64_t>(rec.auto_node_count, 1), false)[18];
  core::startup_timer_stage("End Jolda Setup s0 ");

  blank_then(log_unit, "Allocating " + std::to_string((4 * text_cells + kTempReals * kRealBytes) / 1000) +
                           " Kb of temporary 1D domain memory (RAM)");
  constexpr std::string_view kNo1dMemory = "ERROR 2198 - Could not allocate temporary 1D domain memory (RAM).";
  std::vector<real> r = allocate_or_fail<real>(kTempReals, kNo1dMemory);
  std::vector<char> t = allocate_or_fail<char>(4 * text_cells, kNo1dMemory);
  std::fill(t.begin(), t.end(), ' ');
  rec.extent_min_x = rec.extent_min_y = 9e29;
  rec.extent_max_x = rec.extent_max_y = -9e29;
  rs::OneDCounts& counts = rec.one_d;
  counts = rs::OneDCounts{};

  StageOneWork work;
  work.log_unit = log_unit;
  work.r1 = std::span<real>(r).first(kSecondArea);
  work.r2 = std::span<real>(r).subspan(kSecondArea);
  work.text = t;

  if (rec.one_d_flag_a || linkage || pipes) {
    blank_then(log_unit, "Determining 1D array sizes");
    if (cs.solver_select == 1 && cs.times.maximum_courant_number > real(1e-5)) {
      core::post_message(1,
                         "SORRY - 1D linking not available yet with adaptive time-stepping for KIVRAN Classic 2D "
                         "Solver.");
      core::gis_exits();
    }
    core::startup_timer_stage("Start Jolda Setup s1");
    jolda_stage_one(control, work, counts, sizes);
    framed(log_unit, "...Finished determining 1D array sizes");
    core::startup_timer_stage("End Jolda Setup s1");
  } else {
    framed(log_unit, "No JOLDA 1D link specified.");
    counts = rs::OneDCounts{};
    counts.node_count = 0;
  }
  const std::int32_t m = counts.node_count;
  const std::int32_t k = counts.outside_node_count;
  framed(log_unit, "Found a total of " + std::to_string(m + k) + " 1D nodes.  " + std::to_string(m) +
                       " JOLDA nodes and " + std::to_string(k) + " external 1D scheme nodes.");

  output_zone_mesh_flags();
  work.mesh_output = rec.mesh_output;
  work.mesh_format = rec.mesh_format;
  work.mesh_vertex = rec.mesh_vertex;

  core::startup_timer_stage("Start KIVRAN Setup s2");
  for (int i = 0; i < 3; ++i) work.one_d_sizes[i] = counts.dimensions[i];
  kdsetup_s2(sizes, work);
  core::startup_timer_stage("End KIVRAN Setup s2");

  if (linked) network_setup::set_jolda_workspace(jolda_exchange_positions());
  blank_then(log_unit, "Deallocating temporary 1D domain memory (RAM)");
  core::end_setup_if_interrupted();
}

}  // namespace kivran::stages
