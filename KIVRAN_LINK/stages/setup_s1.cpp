#include "stages/setup_s1.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <new>
#include <vector>

#include "commands/control_settings.h"
#include "commands/interpretation_pass.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/run_state.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_workspace.h"
#include "kivran/module_reset.h"
#include "output_formats/hazard_dispatch.h"
#include "output_formats/netcdf_check.h"
#include "output_formats/output_services.h"
#include "stages/interrupt.h"
#include "stages/stage_wiring.h"
#include "stages/switches.h"

namespace kivran::stages {
namespace {

using core::console_line;
using core::trim;

constexpr std::int64_t kTempReals = 400001;
constexpr std::int64_t kSecondArea = 200000;  // element 200001, 0-based
constexpr std::int32_t kScanCapacity = 100000;

std::vector<std::string> g_command_line;

std::vector<std::string> system_command_line() {
  std::vector<std::string> words;
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string word;
  while (std::getline(in, word, '\0')) words.push_back(word);
  return words;
}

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
  CallerFlags& f = caller_flags();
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
  } else if (t.compare(0, 6, kZqHostTag) == 0) {
    f.zq_host = f.hosted = true;
    x.program_name = "zq2D";
    x.prompt_at_exit = false;
    x.create_folders = true;
  } else if (t.compare(0, 6, kPx3HostTag) == 0) {
    f.px3_host = f.hosted = true;
    x.create_folders = true;
  }
}

bool has_console() {
  const CallerFlags& f = caller_flags();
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
  const StageServices& s = stage_services();
  const control_passes::BuildIdentity& id = control_passes::build_identity();
  auto version_of = [](std::string (*fn)()) { return fn != nullptr ? fn() : std::string(); };
  console_line();
  console_line(trim(build_text));
  console_line();
  console_line(trim(id.compiler_text));
  console_line();
  console_line();
  console_line(trim(version_of(s.velix_version_string)));
  console_line();
  console_line();
  console_line();
  console_line(trim(version_of(s.ortis_version_string)));
  console_line();
  // The GIS module is built with the engine: its version is the build's.
  console_line("GIS module version: " + core::pad(id.build_identifier, 20).substr(0, 20));
  output_formats::netcdf_version_check();
  if (s.xmdf_library_version != nullptr) console_line("XMDF Library version: " + s.xmdf_library_version());
}

// A blank control file: the usage text, or with nobody to read it, status 1.
[[noreturn]] void no_control_file(std::string_view build_text) {
  if (core::exit_state().exit_without_prompt) {
    const std::string text = "No .kcf file specified in combination with \"-nc\" No console option.";
    console_line(text);
    core::write_stderr(text);
    core::stop_process(1);
  }
  write_usage_text(stage_one_record().executable_path);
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

// The scans of the 2D boundary control files for automatic 1D nodes.
void scan_boundary_files(int log_unit) {
  StageOneRecord& rec = stage_one_record();
  const StageServices& s = stage_services();
  const commands::ControlSettings& cs = commands::control_settings();
  rec.auto_node_count = 0;
  if (s.reset_auto_1d_nodes != nullptr) s.reset_auto_1d_nodes();
  blank_then(log_unit,
             "Allocating " + std::to_string(kTempReals * kRealBytes / 1000) + " Kb of temporary memory (RAM)");
  std::vector<real> r =
      allocate_or_fail<real>(kTempReals, "ERROR 2196 - Could not allocate temporary automatic 1D nodes memory (RAM).");
  for (std::int32_t d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    const std::string& bc = core::at1(cs.files.bc_control_file, static_cast<std::size_t>(d));
    if (core::str_is_blank(bc)) continue;
    // A boundary file may declare automatic 1D nodes; without the scanner the 1D sizes
    // would be guessed, so the run stops instead.
    if (s.scan_1d_bc_scenarios == nullptr) service_not_available("Scanning boundary control files for 1D nodes is");
    const std::string name(trim(core::at1(cs.domains.two_d_domain_name, static_cast<std::size_t>(d))));
    blank_then(log_unit, "Opening BC Control File \"" + std::string(trim(bc)) + "\" for 2D Domain " + name);
    int unit = 0;
    core::open_unit(unit, "I ", bc, 0);
    if (s.kdinit_2d_domain != nullptr) s.kdinit_2d_domain(d);
    core::startup_timer_stage("Start 2D BC Array Sizes " + name);
    std::int32_t n1 = 0;
    std::int32_t n2 = 0;
    s.scan_1d_bc_scenarios(unit, std::span<real>(r).first(kSecondArea), std::span<real>(r).subspan(kSecondArea),
                           kScanCapacity, n1, n2);
    if (n1 + n2 >= 1) rec.auto_nodes = true;
    if (n2 > 0) rec.second_counter = true;
    rec.auto_node_count += n1 + n2;
    core::close_unit(unit);
    core::startup_timer_stage("End 2D BC Array Sizes " + name);
  }
  blank_then(log_unit, "Deallocating temporary memory (RAM)");
}

}  // namespace

CallerFlags& caller_flags() {
  static CallerFlags flags;
  return flags;
}

StageOneRecord& stage_one_record() {
  static StageOneRecord record;
  return record;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_command_line.clear();
  caller_flags().reset();
  stage_one_record().reset();
});

void set_command_line(std::vector<std::string> words) { g_command_line = std::move(words); }

std::vector<std::string> command_line() { return g_command_line.empty() ? system_command_line() : g_command_line; }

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
  StageOneRecord& rec = stage_one_record();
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
    if (m.map_output_asc || m.map_output_flt || m.map_output_nc || m.map_output_t3 || m.map_output_wrb ||
        m.map_output_wrr || m.map_output_wrc || m.map_output_kgo || m.map_output_hrasc || m.map_output_hrflt)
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

void kivran_s1(std::string_view caller_tag, std::string_view control_text, std::string& option_text,
               real& start_time, real& end_time, real& time_step, WorkspaceSizes& sizes) {
  StageOneRecord& rec = stage_one_record();
  CallerFlags& flags = caller_flags();
  core::RunOptions& opts = core::run_options();

  // Run state and switches from their defaults.
  core::run_state().reset();
  core::run_state().stage = core::RunStage::kSetup1;
  core::reset_run_options();
  rec.reset();
  flags.reset();
  forget_previous_run();

  install_interrupt_handler();
  core::init_exit_state(900);
  core::ExitState& x = core::exit_state();
  core::set_exit_status_target(&sizes.mmci);
  // From here a fatal error closes the GIS layers before the premature exit.
  gis::install_gis_message_hooks();

  x.program_name = "KIVRAN";
  x.copy_mode = x.copy_all = x.copy_list_only = false;
  core::clear_message();
  core::reset_message_counts();

  read_caller_tag(caller_tag);
  core::reader_settings().strict_command_syntax = false;

  if (has_console()) core::open_console(140, 9999);
  sizes = WorkspaceSizes{20, 20, 20, 20, 1280};
  rec.executable_path = "Called from external 1D scheme";
  // The interpreter and the output-format services are handed to the passes below them
  // before the build defaults, which reset the output-format state through them.
  commands::install_command_interpreter();
  output_formats::install_output_format_services();
  install_stage_wiring();
  control_passes::set_build_defaults(flags.zq_host, flags.px3_host);
  x.message_box_mode = true;
  if (stage_services().init_output_requests != nullptr) stage_services().init_output_requests();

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
      if (stage_services().import_2dm_model == nullptr) service_not_available("Importing a .2dm mesh is");
      stage_services().import_2dm_model(control);
      console_line();
      console_line("Finished converting " + std::string(trim(control)) + " to a KIVRAN model.");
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
    if (stage_services().package_model == nullptr) service_not_available("Model packaging is");
    stage_services().package_model(control);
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
  // The identities of the hazard formula library, which the first pass logs.
  control_passes::set_routines_id_sources(&output_formats::hazard_routines_id, &output_formats::user_defined_routines_id);
  std::int32_t status = 0;
  control_passes::kdsetup_s1(start_time, end_time, time_step, status);
  poll_user_interrupt();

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

  const StageServices& s = stage_services();
  core::startup_timer_stage("Start Jolda Setup s0 ");
  std::int64_t text_cells = 0;
  if (linked) {
    if (s.set_packed_offsets == nullptr) service_not_available("The 1D network (1D/2D linkage) is");
    text_cells = s.set_packed_offsets(true);
  } else if (s.set_packed_offsets != nullptr) {
    text_cells = s.set_packed_offsets(false);
  }
  core::startup_timer_stage("End Jolda Setup s0 ");

  blank_then(log_unit, "Allocating " + std::to_string((4 * text_cells + kTempReals * kRealBytes) / 1000) +
                           " Kb of temporary 1D domain memory (RAM)");
  constexpr std::string_view kNo1dMemory = "ERROR 2198 - Could not allocate temporary 1D domain memory (RAM).";
  std::vector<real> r = allocate_or_fail<real>(kTempReals, kNo1dMemory);
  std::vector<char> t = allocate_or_fail<char>(4 * text_cells, kNo1dMemory);
  std::fill(t.begin(), t.end(), ' ');
  rec.extent_min_x = rec.extent_min_y = 9e29;
  rec.extent_max_x = rec.extent_max_y = -9e29;
  OneDCounts& counts = rec.one_d;
  counts = OneDCounts{};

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
    if (s.jolda_setup_s1 == nullptr) service_not_available("The 1D network (1D/2D linkage) is");
    core::startup_timer_stage("Start Jolda Setup s1");
    s.jolda_setup_s1(control, work, counts, sizes);
    framed(log_unit, "...Finished determining 1D array sizes");
    core::startup_timer_stage("End Jolda Setup s1");
  } else {
    framed(log_unit, "No JOLDA 1D link specified.");
    counts = OneDCounts{};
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

  if (linked) {
    if (s.set_jolda_workspace == nullptr) service_not_available("The 1D network (1D/2D linkage) is");
    s.set_jolda_workspace(jolda_exchange_positions());
  }
  blank_then(log_unit, "Deallocating temporary 1D domain memory (RAM)");
  poll_user_interrupt();
}

}  // namespace kivran::stages
