// Solution scheme, hardware, threads and GPU devices; the command reset of the solver
// families and the end-of-input check of the solver combination.

#include "commands/solver_commands.h"

#include <algorithm>

#include "commands/command_chain.h"
#include "control_passes/build_identity.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "core/run_options.h"

namespace kivran::commands {

namespace {

// Turns control-file lines about the solution scheme, hardware, threads and GPU devices into
// values in the shared control settings. The rule table pairs a command text with a handler, which
// parses the value, stores it and echoes the outcome. Handlers overlap on purpose: the scheme and
// GPU solver lines both write the solver selection, so the later line decides. The reset has to
// run before any handler, because it replaces the whole solver block. The combination check
// belongs after the last line, when the selection and the settings it depends on are final.
SolverSettings& solver() { return control_settings().solver; }

// Matches without regard to case and anywhere in the value, so where one word is part of another,
// as MAX is of MAX/2, the longer one has to be tested first.
bool contains(std::string_view value, std::string_view word) { return core::str_contains_nocase(value, word); }

// A numbered message with two further texts, then the end of the run.
[[noreturn]] void fatal_with_details(std::string_view line1, std::string_view detail1, std::string_view detail2) {
  // The texts travel in the shared message record and not as arguments, so the record must be
  // filled before gisWriteMessage is called. The noreturn promise rests on gisExits ending the
  // run.
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.detail(1) = std::string(detail1);
  rec.detail(2) = std::string(detail2);
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(1, gis::gis_settings().default_message_x, y);
  gis::gisExits();
}

std::string line_detail() { return "Line: " + std::string(core::trim(interpreter_state().line)); }

void ram_optimisation(const CommandText& t) {
  solver().ram_optimisation = on_off(t.value);
  echo(solver().ram_optimisation ? "switched on" : "switched off");
}

void virtual_pipe(const CommandText& t) {
  solver().virtual_pipe = on_off(t.value);
  echo(solver().virtual_pipe ? "switched on" : "switched off");
}

// Every scheme line leaves the legacy GPU solver, whatever scheme it names.
void solution_scheme(const CommandText& t) {
  // Solver selection 1 stands for Classic and 2 for VELIX. Classic words are tested first, so a
  // value naming both schemes selects Classic. The hardware choice is left alone: after a GPU
  // solver line, a VELIX scheme line clears gpu_solver but hardware_gpu stays on.
  SolverSettings& s = solver();
  s.gpu_solver = false;
  if (contains(t.value, "STELLING") || contains(t.value, "TARNO") || contains(t.value, "CLASSIC")) {
    control_settings().solver_select = 1;
    echo("Classic");
  } else if (contains(t.value, "BRISEL") || contains(t.value, "VELIX")) {
    control_settings().solver_select = 2;
    // Second order is the default: "VELIX" alone gives 2, and "VELIX 1st" or "velix 1ST" gives 1.
    s.velix_spatial_order = contains(t.value, "1st") ? 1 : 2;
    echo("VELIX " + std::to_string(s.velix_spatial_order));
  } else if (contains(t.value, "ORTIS") || contains(t.value, "QUADTREE")) {
    fatal_message("ERROR 2844 - \"Solution Scheme == ORTIS\" no longer supported.",
                  "Please use \"Solution Scheme == VELIX\" and \"Quadtree Control File == <.qcf>\" or "
                  "\"Quadtree Control File == SINGLE LEVEL\"");
  } else {
    option_error();
  }
}

void hardware(const CommandText& t) {
  solver().hardware_gpu = option_index(t.value, {"GPU", "CPU"}) == 1;
  echo(solver().hardware_gpu ? "set to GPU" : "set to CPU");
}

void cpu_threads(const CommandText& t) {
  SolverSettings& s = solver();
  // MAX/2 must come before MAX, since it contains that word and would otherwise take all threads.
  // Integer division rounds down and the lower limit keeps one thread: 7 found gives 3, and 1
  // found gives 0, raised to 1.
  if (contains(t.value, "MAX/2")) {
    s.cpu_threads = std::max(s.cpu_threads_found / 2, 1);
    echo("MAX/2 (Found " + std::to_string(s.cpu_threads) + ")");
  } else if (contains(t.value, "MAX")) {
    s.cpu_threads = s.cpu_threads_found;
    echo("MAX (Found " + std::to_string(s.cpu_threads) + ")");
  } else {
    const std::int32_t n = read_int(t.value);
    if (n < 1) option_error();  // no solver can run on fewer than one thread
    s.cpu_threads = n;
    echo("set to " + std::to_string(n));
  }
}

// One switch sets three things together: the legacy flag, the hardware and the solver selection.
// On selects VELIX at first order on the GPU; off selects Classic on the CPU and leaves the
// spatial order as it was. A later Solution Scheme or Hardware line can still change its part.
void gpu_solver(const CommandText& t) {
  SolverSettings& s = solver();
  const bool on = on_off(t.value);
  s.gpu_solver = on;
  s.hardware_gpu = on;
  control_settings().solver_select = on ? 2 : 1;
  if (on) s.velix_spatial_order = 1;
  echo(on ? "switched on" : "switched off");
}

void spatial_scheme(const CommandText& t) {
  SolverSettings& s = solver();
  // Both spatial scheme fields receive the same number, so this line never leaves them different;
  // the temporal handler does likewise.
  s.spatial_scheme = s.spatial_scheme_2 = read_int(t.value);
  echo("set to" + core::edit_i_whole(s.spatial_scheme, 2));
}

void temporal_scheme(const CommandText& t) {
  SolverSettings& s = solver();
  s.temporal_scheme = s.temporal_scheme_2 = read_int(t.value);
  echo("set to" + core::edit_i_whole(s.temporal_scheme, 2));
}

// Devices given on the command line win over the control file.
void gpu_device_id(const CommandText& t) {
  // Returns before parsing, so with devices from the command line even a faulty value here is
  // neither reported nor echoed.
  if (core::run_options().gpu_device_count > 0) return;
  SolverSettings& s = solver();
  const int n = core::count_numbers_in_text(t.value);
  s.gpu_device_count = n;
  // The limit is checked before the loop because n also bounds the writes into the fixed list of
  // IDs.
  if (n > kMaxGpuDeviceIds)
    fatal_with_details("ERROR 0240 - Exceeded limit of " + std::to_string(kMaxGpuDeviceIds) + " GPU Device IDs.",
                       "Requested " + std::to_string(n) + " GPU Device IDs", line_detail());
  if (n <= 0) fatal_message("ERROR 0241 - No GPU Device IDs specified.", line_detail());
  const std::vector<std::string> items = core::free_form_items(t.value);
  // The count of numbers and the split into items come from two separate functions. This test
  // keeps the loop from reading past the last item should they disagree.
  if (items.size() < static_cast<std::size_t>(n)) option_error();
  std::string text = "set to ";
  for (int i = 0; i < n; ++i) {
    const std::int32_t id = read_int(items[static_cast<std::size_t>(i)]);
    s.gpu_device_ids[static_cast<std::size_t>(i)] = id;
    text += core::edit_i_whole(id, 3);
  }
  echo(text);
}

// The -p2p switch, read before the control file, wins over this line.
void gpu_peer_to_peer_access(const CommandText& t) {
  SolverSettings& s = solver();
  // The value -1 means still open to the control file. Once a line has stored 0 or 1, a second
  // such line is ignored too, so here the first line wins, unlike the other settings.
  if (s.gpu_peer_to_peer_access != -1) return;
  // The option index is 1-based, so subtracting 1 gives 0 for DISABLED and 1 for ENABLED.
  s.gpu_peer_to_peer_access = option_index(t.value, {"DISABLED", "ENABLED"}) - 1;
  echo(s.gpu_peer_to_peer_access == 1 ? "set to Enabled" : "set to Disabled");
}

void velix_device_split(const CommandText& t) {
  SolverSettings& s = solver();
  const int n = core::count_numbers_in_text(t.value);
  s.velix_device_split_count = n;
  if (n > kMaxDeviceSplits)
    fatal_message("ERROR 2464 - Exceeded limit of devices:" + std::to_string(kMaxDeviceSplits) +
                      " for VELIX Device Split.",
                  line_detail());
  if (n <= 0) fatal_message("ERROR 2464 - No values found after VELIX Device Split command.", line_detail());
  const std::vector<std::string> items = core::free_form_items(t.value);
  if (items.size() < static_cast<std::size_t>(n)) option_error();
  std::string text = "set to ";
  // The shares are stored as typed, and the sum serves only for the check after the loop. Shares
  // of 1, 1 and 2 total 4, so they need not add up to 1. A single zero share passes as long as
  // another is positive.
  real total = 0;
  for (int i = 0; i < n; ++i) {
    const real share = read_real(items[static_cast<std::size_t>(i)]);
    if (share < 0) option_error();  // a share of the grid cannot be negative
    s.velix_device_split[static_cast<std::size_t>(i)] = share;
    total += share;
    text += core::edit_f_whole(share, 6, 3);
  }
  if (total <= 0) option_error();  // the shares are divided by their sum
  echo(text);
}

void gpu_smooth_output_iterations(const CommandText& t) {
  SolverSettings& s = solver();
  s.gpu_smooth_output_iterations = read_int(t.value);
  echo("set to" + core::edit_i_whole(s.gpu_smooth_output_iterations, 3));
}

void velix_dp_check(const CommandText& t) {
  solver().velix_dp_check = option_index(t.value, {"ERROR", "OFF"}) == 1;
  echo(solver().velix_dp_check ? "set to ERROR" : "set to OFF");
}

void velix_1d_sync(const CommandText& t) {
  SolverSettings& s = solver();
  // The mode is looked up only in the field before the bar, so text after it cannot select a mode.
  const std::string mode = core::get_field(t.value, '|', 1);
  if (contains(mode, "EVERY 2D TIMESTEP")) {
    s.velix_1d_sync = kSyncEvery2dStep;
    echo("EVERY 2D TIMESTEP");
  } else if (contains(mode, "MAXIMISE 1D TIMESTEP")) {
    s.velix_1d_sync = kSyncMaximise1dStep;
    const std::size_t bar = t.value.find('|');
    if (bar != std::string::npos) {
      // Trimming comes before the cut, so leading blanks do not use up the 64 characters.
      const std::string steps = std::string(core::trim(t.value.substr(bar + 1))).substr(0, 64);
      // The step count is optional. Unless exactly one number follows the bar, the earlier count
      // stays: "MAXIMISE 1D TIMESTEP | 5" stores 5, while "| 5 10" changes nothing and raises no
      // error.
      if (core::count_numbers_in_text(steps) == 1) s.velix_1d_sync_steps = read_int(steps);
    }
    echo("MAXIMISE 1D TIMESTEP");
  } else {
    option_error();
  }
}

// CPU CORE and CPU THREAD share one handler, as do GPU DP CHECK and VELIX DP CHECK, so either
// spelling writes the same field. Matching is by containment, so a new text should not be part of
// an existing one, or one line would fit both entries.
constexpr CommandRule kSchemeRules[] = {
    {"RAM OPTIMISATION", MatchKind::contains, {}, {}, ram_optimisation, "RAM Optimisation"},
    {"VIRTUAL PIPE", MatchKind::contains, {}, {}, virtual_pipe, "Virtual Pipes"},
    {"SOLUTION SCHEME", MatchKind::contains, {}, {}, solution_scheme, "Solution Scheme"},
    {"HARDWARE", MatchKind::contains, {}, {}, hardware, "Hardware"},
    {"CPU CORE", MatchKind::contains, {}, {}, cpu_threads, "CPU Cores"},
    {"CPU THREAD", MatchKind::contains, {}, {}, cpu_threads, "CPU Threads"},
    {"GPU SOLVER", MatchKind::contains, {}, {}, gpu_solver, "GPU Solver"},
    {"SPATIAL SCHEME", MatchKind::contains, {}, {}, spatial_scheme, "Spatial Scheme"},
    {"TEMPORAL SCHEME", MatchKind::contains, {}, {}, temporal_scheme, "Temporal Scheme"},
    {"GPU DEVICE ID", MatchKind::contains, {}, {}, gpu_device_id, "GPU Device IDs"},
    {"GPU PEER TO PEER ACCESS", MatchKind::contains, {}, {}, gpu_peer_to_peer_access, "GPU Peer to Peer Access"},
    {"VELIX DEVICE SPLIT", MatchKind::contains, {}, {}, velix_device_split, "VELIX Device Split"},
    {"GPU SMOOTH OUTPUT ITERATION", MatchKind::contains, {}, {}, gpu_smooth_output_iterations,
     "GPU Smooth Output Iterations"},
    {"GPU DP CHECK", MatchKind::contains, {}, {}, velix_dp_check, "GPU DP Check"},
    {"VELIX DP CHECK", MatchKind::contains, {}, {}, velix_dp_check, "VELIX DP Check"},
    {"VELIX 1D SYNC", MatchKind::contains, {}, {}, velix_1d_sync, "VELIX 1D Sync"},
};

}  // namespace

std::span<const CommandRule> scheme_rules() { return kSchemeRules; }

void check_solver_combination() {
  const ControlSettings& cs = control_settings();
  // Only a stored 0, which an OFF line writes, conflicts, and only with selection 2. That
  // selection can come from a VELIX scheme line or from GPU solver on.
  if (cs.solver_select == 2 && cs.solver.global_rainfall_use_material_loss == 0)
    fatal_message("ERROR 2465 - Unable to run VELIX solver with \"Global Rainfall Use Material Loss == OFF\"");
}

void reset_solver_commands() {
  ControlSettings& cs = control_settings();
  const int level = first_pass_view().defaults_level();
  // The selection lies outside the solver block, so the fresh block assigned below does not reset
  // it.
  cs.solver_select = 1;

  SolverSettings& s = cs.solver;
  // This wipes the whole block, so the assignments that differ from the built-in defaults must
  // follow it.
  s = SolverSettings{};
  // Threads and peer access start from the build defaults and the command line.
  s.cpu_threads_found = std::max(control_passes::build_identity().thread_count, 1);
  s.cpu_threads = control_passes::run_defaults().solver_cpu_threads;
  // The switch keeps only its value; the default of "on" cannot be told from -p2p1, so only
  // -p2p0 is seen as set on the command line.
  s.gpu_peer_to_peer_access = core::run_options().gpu_peer_access ? -1 : 0;

  // Defaults depend on the requested level, so older models keep older behaviour. Levels are
  // compared as plain numbers, and a bare year such as 2018 ranks below 202001. Level 202005, for
  // example, gives boundary approach 2 but HQ boundary approach 1, as it is below 202010.
  s.velix_boundary_approach = level >= 202001 ? 2 : 0;
  s.velix_hq_boundary_approach = level >= 202010 ? 2 : 1;
  s.velix_mannings_depth_approach = level >= 202001 ? 1 : 0;
  s.velix_infiltration_drying_approach = level >= 202001 ? 1 : 0;
  s.velix_dry_face_inertia_approach = level >= kDefaultsLevelBuild ? 2 : 1;
  s.zero_rainfall_check_warning = level < 2016;
  s.vg_z_adjust_max_zc = level >= 2007;
  // The module control files keep their program-start defaults (reset_control_settings):
  // the file is read once per run, and nothing before this reading names a module.
}

}  // namespace kivran::commands
