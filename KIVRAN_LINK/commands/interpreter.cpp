/*
 * Carries out the second reading of the control file: kdsetup resets the working state and
 * settings, sizes the output zones, then passes each line the block walker yields to
 * handle_command_line, which stores and echoes it, finds its rule and calls the handler. Handlers
 * write to control_settings and use the number, option and message services defined here.
 * InterpreterState ties these together: it holds the current line that errors quote, the zone
 * being defined and the stack of open domains. Order matters, because the reset must precede the
 * zone set-up and the zones must exist before the first command.
 */
#include "commands/interpreter.h"

#include "commands/command_chain.h"
#include "commands/solver_commands.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/scenarios.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_messages_layer.h"
#include "core/run_options.h"
#include "kivran/module_reset.h"

namespace kivran::commands {

namespace {

using core::trimmed;

// The text travels through the shared message record, not as arguments, so the record has to be
// filled before the writer is called.
void write_gis_message(std::string_view line1, std::string_view line2, std::string_view detail,
                       int blank_lines) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  rec.detail(1) = std::string(detail);
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(blank_lines, gis::gis_settings().default_message_x, y);
}

// Adapters for the walker's one-argument callbacks: default arguments are not part of a function's
// type, so the detail and blank-line defaults are filled in by these calls.
void post_text(std::string_view text) { post_numbered_message(text); }
void fatal_text(std::string_view text) { fatal_message(text); }
// The argument goes unused because option_error quotes the line held in InterpreterState.
void command_error(const CommandText&) { option_error(); }

// The blanks and the command of a new line, before its handler ends the echo line.
void begin_command_line(const CommandText& text) {
  // Stored before anything else happens, since option_error and domain_of_command quote this line
  // from the state rather than receiving it.
  InterpreterState& st = interpreter_state();
  st.line = trimmed(text.raw);
  st.command_text = text.command;
  st.value_text = text.value;
  core::console_line();
  core::console_line("kcf>> " + st.line);
  core::console_text("   << " + text.command + "...");
}

// The run must not go on with a block that swallows every later command: a 2D domain or a
// definition still open at the end of the input is an error.
void check_blocks_closed(const InterpreterState& st) {
  const ControlSettings& cs = control_settings();
  if (st.domain_block_depth > 0) {
    // The depth counts from 1, so depth 2 reads the second stack entry. Just the innermost open
    // domain is named, as fatal_message does not return.
    const int d = core::at1(st.domain_block_stack, st.domain_block_depth);
    fatal_message("ERROR 2120 - No \"End 2D Domain\" specified for \"Start 2D Domain == " +
                  trimmed(at1(cs.domains.two_d_domain_name, static_cast<std::size_t>(d))) + "\"");
  }
  if (st.walker.event_definition_open()) {
    const std::string& name = control_passes::scenario_event_slots().name(control_passes::kMaxSelected +
                                                                          st.walker.event_definition_event());
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Event == " + trimmed(name) + "\"");
  }
  if (st.in_zone_definition)
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == " +
                  trimmed(control_settings().zone(st.current_output_zone).zone_name) + "\"");
}

}  // namespace

// ---- what the first pass knows ---------------------------------------------------------------

const std::string& FirstPassView::control_file() const { return control_passes::control_file_run().control_file; }
const std::string& FirstPassView::control_folder() const {
  return control_passes::control_file_run().control_folder;
}
const std::string& FirstPassView::host_name() const { return control_passes::control_file_run().host_name; }
std::int32_t FirstPassView::defaults_level() const { return control_passes::first_pass_settings().defaults_level; }
bool FirstPassView::units_us() const { return control_passes::unit_constants().us_customary; }
bool FirstPassView::events_given() const { return control_passes::simulation_naming().events.given; }
const std::vector<std::string>& FirstPassView::output_zone_names() const {
  const core::RunOptions& o = core::run_options();
  // The command-line list replaces the control file's list as a whole; the two are not merged.
  return o.command_line_zones ? o.command_line_zone_names : control_passes::first_pass_settings().model_output_zones;
}
bool FirstPassView::fews_input_given() const { return control_passes::first_pass_settings().fews_input; }
const std::string& FirstPassView::fews_input_file() const {
  return control_passes::first_pass_settings().fews_input_file;
}
const std::string& FirstPassView::build_identifier() const {
  return control_passes::build_identity().build_identifier;
}
const std::string& FirstPassView::release_code() const { return control_passes::build_identity().release_text; }
const std::string& FirstPassView::platform_code() const { return control_passes::build_identity().platform_text; }
const std::string& FirstPassView::simulation_name() const {
  return control_passes::simulation_naming().simulation_name;
}
const std::string& FirstPassView::gis_output_extension() const {
  return control_passes::first_pass_settings().gis_output_extension;
}
const std::string& FirstPassView::mi_projection_text() const {
  return control_passes::first_pass_settings().mi_projection;
}
const std::string& FirstPassView::shp_projection_text() const {
  return control_passes::first_pass_settings().shp_projection;
}

// A function-local static is built on first use, so other files can install hooks during static
// initialisation without depending on its order.
InterpreterHooks& interpreter_hooks() {
  static InterpreterHooks hooks;
  return hooks;
}
void reset_interpreter_hooks() { interpreter_hooks() = InterpreterHooks{}; }

InterpreterState& interpreter_state() {
  static InterpreterState state;
  return state;
}

// Exists for its side effect: initialising it registers the reset. The reset drops the installed
// hooks too, so they must be installed again before the next kdsetup that needs them.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  reset_interpreter_hooks();
  interpreter_state() = InterpreterState{};
});

// ---- services ----------------------------------------------------------------------------

void echo(std::string_view text) { core::console_line(text); }

void echo_file_set(std::string_view value) { echo("set to " + core::path_native_separators(value)); }

void console_and_log(std::string_view text) {
  // Takes the log unit from the state, which is why kdsetup stores log_unit before its first call
  // here; a fresh state would hand over unit 0.
  core::write_console_and_log(interpreter_state().log_unit, text);
}

std::string joined_name(std::string_view value) {
  return core::path_join(first_pass_view().control_folder(), core::str_adjustl_trim(value));
}

void post_lines(std::string_view line1, std::string_view line2, std::string_view line3) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  rec.line(3) = std::string(line3);
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(1, gis::gis_settings().default_message_x, y);
}

void fatal_lines(std::string_view line1, std::string_view line2, std::string_view line3) {
  post_lines(line1, line2, line3);
  gis::gisExits();
}

void post_numbered_message(std::string_view line1, std::string_view detail, int blank_lines) {
  write_gis_message(line1, {}, detail, blank_lines);
}

void fatal_message(std::string_view line1, std::string_view detail, int blank_lines) {
  write_gis_message(line1, {}, detail, blank_lines);
  gis::gisExits();
}

void option_error() {
  fatal_message("ERROR 2131 - Reading parameter(s) or option for .kcf command below, or command is ambiguous.",
                "Line = " + trimmed(interpreter_state().line), 2);
}

int option_index(std::string_view value, std::initializer_list<std::string_view> words) {
  int i = 0;
  // The order of the words decides, not their position in the value: the first listed word found
  // anywhere wins. A word that is part of a longer one must therefore be listed after it. For
  // {"MAX", "OFF"}, the value "Maximum" gives 1 and "off" gives 2.
  for (std::string_view w : words) {
    ++i;
    if (core::str_contains_nocase(value, w)) return i;
  }
  option_error();
}

bool on_off(std::string_view value) { return option_index(value, {"ON", "OFF"}) == 1; }

real read_real(std::string_view value) {
  real v = 0;
  if (!core::text_to_real(value, v)) option_error();
  return v;
}

std::vector<real> read_reals(std::string_view value, std::size_t n) {
  std::vector<real> out;
  for (const std::string& item : core::free_form_items(value)) {
    // Reading stops at n numbers, so later items are not checked. With n = 2, the items "1", "",
    // "3", "x" give 1 and 3, and "x" is never converted.
    if (out.size() == n) break;
    if (!item.empty()) out.push_back(read_real(item));
  }
  if (out.size() < n) option_error();
  return out;
}

std::int32_t read_int(std::string_view value) {
  std::int32_t v = 0;
  if (!core::text_to_int(value, v)) option_error();
  return v;
}

int domain_of_command() {
  const InterpreterState& st = interpreter_state();
  if (st.in_domain_block) return core::at1(st.domain_block_stack, st.domain_block_depth);
  // The reset leaves the count at 0 and names the first domain, so a model without domain blocks
  // works on domain 1.
  if (control_settings().domains.two_d_domain_count == 0) return 1;
  write_gis_message("ERROR 2107 - Command below must occur within a Start/End 2D Domain block.",
                    trimmed(st.line), {}, 2);
  gis::gisExits();
}

std::string parse_name_list(std::string& value) {
  // The caller's value is changed too: it comes back trimmed and in upper case. "a b" becomes
  // "<A><B>". Each further separator in a row adds another "<", so "a, b" becomes "<A><<B>", in
  // which "<B>" can still be found. An empty value gives "<>".
  value = trimmed(core::str_upper(value));
  std::string list = "<";
  bool previous_is_name = false;
  auto append = [&list](std::string_view text) {
    list = trimmed(list) + std::string(text);
    // Past 256 characters whatever is appended is cut off, the closing ">" included.
    if (list.size() > 256) list.resize(256);
  };
  for (char c : value) {
    const bool name_char = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (name_char)
      append(std::string_view(&c, 1));
    else
      append(previous_is_name ? "><" : "<");
    previous_is_name = name_char;
  }
  append(">");
  return list;
}

void publish_reader_settings() {
  const ControlSettings& cs = control_settings();
  // The readers work on copies, so a later change in control_settings does not reach them until
  // this is called again.
  core::ReaderSettings& r = core::reader_settings();
  r.xf_files = cs.caches.xf_files;
  r.xf_files_boundaries = cs.caches.xf_files_boundaries;
  r.xf_files_include_in_filename = cs.caches.xf_files_include_in_filename;
  r.echo_control_lines = cs.files.verbose_high;
}

// ---- the command reset ---------------------------------------------------------------------

void reset_command_settings() {
  ControlSettings& cs = control_settings();
  const FirstPassView view = first_pass_view();
  // Thresholds of four and six digits are mixed below. Plain comparison still orders them, as a
  // level of 202010 also passes a test such as level >= 2016.
  const int level = view.defaults_level();
  cs.solver_select = 1;

  DomainSettings& dom = cs.domains;
  dom.two_d_domain_count = 0;
  dom.two_d_domain_name.fill({});
  dom.two_d_domain_name[0] = "Domain_001";
  dom.domain_parent.fill(0);
  dom.domain_has_embedded.fill(false);
  dom.embedded_domains = false;
  dom.linkage_1d2d = false;

  GisOptions& gis = cs.gis;
  gis.gis_project_path_relative = level >= 202010;
  gis.gis_layer_path_relative = gis.gis_project_path_relative;
  gis.shp_projection_check_method = level >= 202001 ? 2 : 1;
  gis.projection_output_name = 1;
  // The same tolerance in both unit systems: 0.001 m is 0.003280833333 ft.
  gis.snap_tolerance = view.units_us() ? real(0.003280833333) : real(0.001);

  FileSettings& files = cs.files;
  files.write_x1d_check_files = false;
  files.verbose_on = level < kDefaultsLevelBuild;
  files.verbose_not_low = false;
  files.verbose_high = false;

  cs.pauses = PauseSettings{};
  cs.bc_events.bc_zero_flow_start = false;
  cs.bc_events.bc_zero_flow_end = false;
  cs.bc_events.bc_event_text_used = false;

  TimeSettings& t = cs.times;
  // Clears end_time as well, so kdsetup can set the end time from a FEWS file only after this
  // reset.
  t = TimeSettings{};
  t.end_after_maximum_tolerance = level >= 2016 ? real(0.001) : real(0.0);
  t.control_number_factor_effective = level < 2013 ? real(0.3) : real(1.0);
  t.domain_timestep.fill(real(-1.0));

  IterationSettings& it = cs.iterations;
  // Carried across the whole-struct reset below, which would otherwise lose it.
  const std::int32_t link_iterations = it.number_2d2d_link_iterations;  // first-pass default
  it = IterationSettings{};
  it.number_2d2d_link_iterations = link_iterations;
  it.link_2d2d_approach = level >= 2013 ? 4 : 1;

  CacheSettings& caches = cs.caches;
  caches.calibration_points_file_count = 0;
  // A run with both copy_mode and copy_all set keeps xf_files off whatever the level.
  caches.xf_files = level >= kDefaultsLevelBuild &&
                    !(core::exit_state().copy_mode && core::exit_state().copy_all);
  caches.xf_files_boundaries = level >= 2017;
  caches.xf_files_include_in_filename.clear();
  caches.meshparts = false;

  cs.limits.maximum_2d_cells_linked_to_1d_node = 1000;
  cs.limits.index_1d2d_link = true;

  reset_map_output_commands();
  reset_series_display_commands();
  reset_solver_commands();
  reset_hydraulics_commands();
  reset_materials_commands();
  reset_interface_commands();
  reset_extras_commands();

  // Published after the switches have their defaults; earlier, the readers would be given the
  // values from before the reset.
  publish_reader_settings();
  interpreter_state().free_form_input = false;
}

// ---- the interpreter -------------------------------------------------------------------------

control_passes::BlockGrammarPolicy interpreter_policy() {
  control_passes::BlockGrammarPolicy p;
  // The walker returns block commands like any other line, and the command chain then calls the
  // walker's operations for them.
  p.walker_dispatches = false;
  p.follow_event_files = true;
  p.event_definitions = true;
  p.pause_shows_raw_line = true;
  p.misplaced_no_level = "[12].";
  p.misplaced_wrong_level = "[13].";
  p.else_skip_names_slot = true;
  p.unclosed_skipped_definition = "ERROR 0026 - No \"End Define\" specified for \"Define Event Name == ";
  p.duplicate_event_named_as_written = true;
  p.check_balance_at_end = false;  // the first pass has checked the balance
  p.post_message = &post_text;
  p.fatal_message = &fatal_text;
  p.command_error = &command_error;
  // Gives an ELSE IF line the same stored text and opened echo line as a handled command, without
  // looking up a rule.
  p.else_if_met = &begin_command_line;
  return p;
}

void handle_command_line(const CommandText& text) {
  // Must come before the lookup, so that the error for an unknown command quotes this line and not
  // the one before it.
  begin_command_line(text);
  const CommandRule* rule = find_rule(text.command);
  if (rule == nullptr) option_error();
  rule->handler(text);
}

void kdsetup(int control_unit, int log_unit, std::int32_t& n_external_nodes,
             std::int32_t& n_external_channels, real& start_time, real& end_time, real& time_step) {
  InterpreterState& st = interpreter_state();
  // Everything from an earlier reading goes, open blocks and walker included; log_unit is then set
  // at once because the log lines below need it.
  st = InterpreterState{};
  st.log_unit = log_unit;
  ControlSettings& cs = control_settings();
  const FirstPassView view = first_pass_view();
  const InterpreterHooks& hooks = interpreter_hooks();

  // Start-up: per-domain lists, home folder, command reset.
  cs.domains.subdomain_file.fill({});
  for (auto& list : cs.domains.plot_output_domain_lists) list.fill(-1);
  st.home_folder = core::path_native_separators(core::path_folder(view.control_file()));
  core::console_line();
  console_and_log("Home Folder: " + st.home_folder);
  reset_command_settings();

  // Without the installed hook the end time stays as the reset left it, even when a FEWS file is
  // given.
  if (view.fews_input_given() && hooks.fews_duration_hours != nullptr) {
    const bool csv = core::file_extension_lower(view.fews_input_file()) == ".csv";
    cs.times.end_time = static_cast<real>(hooks.fews_duration_hours(view.fews_input_file(), csv, log_unit));
    core::console_line();
    console_and_log("Setting End Time to: " + trimmed(core::real_to_text(cs.times.end_time)) +
                    " based on FEWS input file.");
  }

  // The whole model's map output starts from the settings as the reset left them.
  cs.zone(0).map = whole_model_map_output(cs.map_output);

  // The zones declared for the run; zone 0 keeps what program start and the first pass set.
  const std::vector<std::string>& zone_names = view.output_zone_names();
  // Resizing keeps element 0 and so the map settings just stored there. Two names give three
  // elements; zones 1 and 2 are then assigned afresh, so nothing from an earlier reading survives
  // in them.
  cs.zones.resize(1 + zone_names.size());
  for (std::size_t z = 1; z < cs.zones.size(); ++z) {
    OutputZone& zone = cs.zones[z];
    zone = OutputZone{};
    zone.zone_name = zone_names[z - 1].substr(0, 128);
  }
  // Zone 0 stands for the whole model, so commands outside a zone definition write their map
  // settings there.
  st.current_output_zone = 0;
  n_external_nodes = 0;
  n_external_channels = 0;
  // The WLL layer commands count on from here.
  cs.interface.wll_line_count = 0;
  cs.interface.wll_region_count = 0;
  cs.interface.max_wll_points = 3;

  // The include stack starts again on the main control file, which the scan rewinds.
  control_passes::control_file_stack().main_unit = control_unit;
  st.walker = control_passes::BlockGrammarWalker(
      interpreter_policy(), control_passes::WalkContext{view.control_folder(), view.host_name(), log_unit});
  st.walker.start_scan();
  core::console_line();
  console_and_log("Free-Form Input Assumed...");
  st.free_form_input = true;

  control_passes::CommandLine line;
  while (st.walker.next(line)) handle_command_line(line);

  // Both checks wait until the last line has been handled: a block may be closed, or a solver
  // setting changed, by any later command.
  check_blocks_closed(st);
  check_solver_combination();
  if (hooks.end_stage != nullptr) hooks.end_stage(control_unit, log_unit, start_time, end_time, time_step);
}

}  // namespace kivran::commands
