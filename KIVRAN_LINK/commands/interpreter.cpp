#include "commands/interpreter.h"

#include <cstdio>

#include "commands/command_chain.h"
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

namespace kivran::commands {

namespace {

std::string trimmed(std::string_view s) { return std::string(core::trim(s)); }

void write_gis_message(std::string_view line1, std::string_view line2, std::string_view detail,
                       int blank_lines) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  rec.line(2) = std::string(line2);
  rec.detail(1) = std::string(detail);
  double y = gis::gis_settings().default_message_y;
  gis::gisWriteMessage(blank_lines, gis::gis_settings().default_message_x, y);
}

// Opens a control file on the include stack and reads on from it.
void open_one_level_deeper(InterpreterState& st, const std::string& path) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  ++st.read_file_depth;
  st.read_file_units[static_cast<std::size_t>(st.read_file_depth - 1)] = unit;
  st.current_unit = unit;
}

// Tries the general override file, then the host's own, each once. True when one was
// opened and pushed on the include stack.
bool open_next_override_file(InterpreterState& st) {
  const FirstPassView& view = first_pass_view();
  while (st.override_state < 2) {
    ++st.override_state;
    const std::string name = st.override_state == 1
                                 ? std::string("_KIVRAN_Override.kcf")
                                 : "_KIVRAN_Override_" + trimmed(view.host_name) + ".kcf";
    const std::string path = core::path_join(view.control_folder, name);
    if (!core::find_input_path(path)) continue;
    console_and_log("Directing data input to KIVRAN OVERRIDE file: " + path);
    open_one_level_deeper(st, path);
    return true;
  }
  return false;
}

// The run must not go on with a block that swallows every later command: a 2D domain or a
// definition still open at the end of the input is an error.
void check_blocks_closed(const InterpreterState& st) {
  const ControlSettings& cs = control_settings();
  if (st.domain_block_depth > 0) {
    const int d = st.domain_block_stack[static_cast<std::size_t>(st.domain_block_depth - 1)];
    fatal_message("ERROR 2120 - No \"End 2D Domain\" specified for \"Start 2D Domain == " +
                  trimmed(at1(cs.domains.two_d_domain_name, static_cast<std::size_t>(d))) + "\"");
  }
  if (st.in_event_definition) {
    const std::string& name =
        first_pass_view().event_names[static_cast<std::size_t>(st.event_definition_slot - 1)];
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Event == " + trimmed(name) + "\"");
  }
  if (st.in_zone_definition)
    fatal_message("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == " +
                  trimmed(control_settings().zone(st.current_output_zone).zone_name) + "\"");
}

}  // namespace

FirstPassView& first_pass_view() {
  static FirstPassView view;
  return view;
}
void reset_first_pass_view() { first_pass_view() = FirstPassView{}; }

InterpreterState& interpreter_state() {
  static InterpreterState state;
  return state;
}

// ---- services ----------------------------------------------------------------------------

void echo(std::string_view text) { core::console_line(text); }

void console_and_log(std::string_view text) {
  core::write_console_and_log(interpreter_state().log_unit, text);
}

std::string joined_name(std::string_view value) {
  return core::path_join(first_pass_view().control_folder, core::str_adjustl_trim(value));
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

std::int32_t read_int(std::string_view value) {
  std::int32_t v = 0;
  if (!core::text_to_int(value, v)) option_error();
  return v;
}

std::string fixed_field(double value, int width, int decimals) {
  std::string text = core::format_fixed(value, decimals);
  if (decimals == 0) text += '.';  // a fixed field always shows its point
  return core::pad_left(text, static_cast<std::size_t>(width));
}

int domain_of_command() {
  const InterpreterState& st = interpreter_state();
  if (st.in_domain_block)
    return st.domain_block_stack[static_cast<std::size_t>(st.domain_block_depth - 1)];
  if (control_settings().domains.two_d_domain_count == 0) return 1;
  write_gis_message("ERROR 2107 - Command below must occur within a Start/End 2D Domain block.",
                    trimmed(st.line), {}, 2);
  gis::gisExits();
}

std::string parse_name_list(std::string& value) {
  value = trimmed(core::str_upper(value));
  std::string list = "<";
  bool previous_is_name = false;
  auto append = [&list](std::string_view text) {
    list = trimmed(list) + std::string(text);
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

bool unit_at_end(int unit) {
  core::UnitFile* file = core::unit_file(unit);
  if (file == nullptr || file->handle() == nullptr) return true;
  std::FILE* h = file->handle();
  const int c = std::fgetc(h);
  if (c == EOF) return true;
  std::ungetc(c, h);
  return false;
}

bool read_skipped_line(std::string& line) {
  const InterpreterState& st = interpreter_state();
  if (unit_at_end(st.current_unit)) return false;
  std::string raw;
  if (!core::unit_file(st.current_unit)->read_line(raw)) return false;
  raw = core::str_remove_tabs(raw);
  const auto cut = raw.find_first_of("!#");
  if (cut != std::string::npos) raw.resize(cut);
  line = trimmed(raw);
  return true;
}

void push_include(const std::string& file_name, bool event_file) {
  InterpreterState& st = interpreter_state();
  if (st.read_file_depth >= kMaxIncludeDepth) {
    core::console_line("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).");
    gis::gisExits();
  }
  echo("direct data input to " + file_name);
  open_one_level_deeper(st, file_name);
  if (!st.event_file_open) {
    st.event_file_open = event_file;
    st.event_file_depth = st.read_file_depth;
  }
}

void publish_reader_settings() {
  const ControlSettings& cs = control_settings();
  core::ReaderSettings& r = core::reader_settings();
  r.xf_files = cs.caches.xf_files;
  r.xf_files_boundaries = cs.caches.xf_files_boundaries;
  r.xf_files_include_in_filename = cs.caches.xf_files_include_in_filename;
  r.echo_control_lines = cs.files.verbose_high;
}

// ---- the command reset ---------------------------------------------------------------------

void reset_command_settings() {
  ControlSettings& cs = control_settings();
  const FirstPassView& view = first_pass_view();
  const int level = view.defaults_level;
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
  gis.snap_tolerance = view.units_us ? real(0.003280833333) : real(0.001);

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
  t = TimeSettings{};
  t.end_after_maximum_tolerance = level >= 2016 ? real(0.001) : real(0.0);
  t.control_number_factor_effective = level < 2013 ? real(0.3) : real(1.0);
  t.domain_timestep.fill(real(-1.0));

  IterationSettings& it = cs.iterations;
  const std::int32_t link_iterations = it.number_2d2d_link_iterations;  // first-pass default
  it = IterationSettings{};
  it.number_2d2d_link_iterations = link_iterations;
  it.link_2d2d_approach = level >= 2013 ? 4 : 1;

  CacheSettings& caches = cs.caches;
  caches.calibration_points_file_count = 0;
  caches.xf_files = level >= kDefaultsLevelBuild &&
                    !(core::exit_state().copy_mode && core::exit_state().copy_all);
  caches.xf_files_boundaries = level >= 2017;
  caches.xf_files_include_in_filename.clear();
  caches.meshparts = false;

  cs.limits.maximum_2d_cells_linked_to_1d_node = 1000;
  cs.limits.index_1d2d_link = true;

  publish_reader_settings();
  interpreter_state().free_form_input = false;
}

// ---- the interpreter -------------------------------------------------------------------------

void handle_command_line(const CommandText& text) {
  InterpreterState& st = interpreter_state();
  st.line = text.line;
  st.command_text = text.command;
  st.value_text = text.value;
  core::console_line();
  core::console_line("kcf>> " + text.line);
  core::console_text("   << " + text.command + "...");
  const CommandRule* rule = find_rule(text.command);
  if (rule == nullptr) option_error();
  rule->handler(text);
}

void kdsetup(int control_unit, int log_unit, std::int32_t& n_external_nodes,
             std::int32_t& n_external_channels, real& start_time, real& end_time, real& time_step) {
  InterpreterState& st = interpreter_state();
  st = InterpreterState{};
  st.log_unit = log_unit;
  ControlSettings& cs = control_settings();
  const FirstPassView& view = first_pass_view();

  // Start-up: per-domain lists, home folder, command reset.
  cs.domains.subdomain_file.fill({});
  for (auto& list : cs.domains.plot_output_domain_lists) list.fill(-1);
  st.home_folder = core::path_native_separators(core::path_folder(view.control_file));
  core::console_line();
  console_and_log("Home Folder: " + st.home_folder);
  reset_command_settings();

  if (view.fews_input_given && view.fews_duration_hours != nullptr) {
    const bool csv = core::file_extension_lower(view.fews_input_file) == ".csv";
    cs.times.end_time = static_cast<real>(view.fews_duration_hours(view.fews_input_file, csv));
    core::console_line();
    console_and_log("Setting End Time to: " + trimmed(core::real_to_text(cs.times.end_time)) +
                    " based on FEWS input file.");
  }

  // The zones declared for the run; zone 0 keeps what program start and the first pass set.
  cs.zones.resize(1 + view.output_zone_names.size());
  for (std::size_t z = 1; z < cs.zones.size(); ++z) {
    OutputZone& zone = cs.zones[z];
    zone = OutputZone{};
    zone.zone_name = view.output_zone_names[z - 1].substr(0, 128);
  }
  st.current_output_zone = 0;
  n_external_nodes = 0;
  n_external_channels = 0;

  st.read_file_depth = 1;
  st.read_file_units.fill(control_unit);
  st.current_unit = control_unit;
  core::console_line();
  console_and_log("Free-Form Input Assumed...");
  st.free_form_input = true;
  if (core::UnitFile* f = core::unit_file(control_unit)) f->rewind();

  for (;;) {
    if (unit_at_end(st.current_unit)) {
      if (st.read_file_depth > 1) {
        core::close_unit(st.read_file_units[static_cast<std::size_t>(st.read_file_depth - 1)]);
        if (st.event_file_open && st.read_file_depth == st.event_file_depth) st.event_file_open = false;
        --st.read_file_depth;
        st.current_unit = st.read_file_units[static_cast<std::size_t>(st.read_file_depth - 1)];
        continue;
      }
      if (open_next_override_file(st)) continue;
      break;
    }
    std::string line;
    if (!core::read_control_line(st.current_unit, line)) continue;
    std::string value;
    std::string command;
    if (!core::split_command(line, value, command)) continue;
    handle_command_line({trimmed(line), core::str_adjustl_trim(command), value});
  }

  check_blocks_closed(st);
  if (view.end_stage != nullptr) view.end_stage(control_unit, log_unit, start_time, end_time, time_step);
}

}  // namespace kivran::commands
