// The 1D boundary input: the control-file walk with its scope rules, scenario and event
// blocks, event definitions and nested files, and the 1d_bc layers.

#include "boundary_database/bc_1d_reader.h"

#include <algorithm>

#include "boundary_database/bc_database.h"
#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/mif_styles.h"

namespace kivran::boundary_database {

namespace {

constexpr std::string_view kHSymbol = "    Symbol (33,44031,24,\"MapInfo Symbols\",256,0)";
constexpr std::string_view kQSymbol = "    Symbol (38,160,24,\"MapInfo Symbols\",256,0)";

using core::trimmed;
std::string cut(std::string_view s, std::size_t n) { return std::string(s.substr(0, std::min(n, s.size()))); }
bool has(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }
using core::quoted;
std::string right(long long v, std::size_t n) { return core::pad_left(std::to_string(v), n); }

[[noreturn]] void fatal(std::string_view line, std::string_view line2 = {}) {
  core::post_message(1, line, line2);
  core::gis_exits();
}

namespace cp = control_passes;

// The boundary input as the walk reads it: the files held as lines, which the store also
// reads on from (rainfall blocks, RD files pushed on the same stack).
class InputFiles final : public cp::WalkInput {
 public:
  explicit InputFiles(Bc1dInput& in) : in_(in) {}
  int depth() const override { return in_.depth(); }
  bool at_end() override {
    return in_.files.empty() || in_.files.back().next >= in_.files.back().lines.size();
  }
  bool read_line(std::string& line) override { return read_record(line) && core::clean_control_record(line); }
  bool read_record(std::string& record) override {
    if (!in_.next_line(record)) return false;
    ++in_.line_counter;
    return true;
  }
  void open(const std::string& path) override { in_.files.push_back(Bc1dInput::load(path)); }
  void close() override { in_.files.pop_back(); }
  int current_unit() const override { return 0; }

 private:
  Bc1dInput& in_;
};

// The 1D tree as the boundary reader walks it: no override files, and a faulty block
// structure read as far as it goes (the 1D option pass has held the same tree to its
// faults before).
static_assert(kMaxBcInputDepth == cp::kMaxNestedFiles, "the limit's message names ten files");

cp::BlockGrammarPolicy walk_policy() {
  cp::BlockGrammarPolicy p;
  p.one_d_tree = true;
  p.rewind_main_file = false;
  p.read_override_files = false;
  p.follow_event_files = true;
  p.event_definitions = true;
  p.pause_shows_raw_line = true;
  p.nesting_limit_message = "ERROR 1016 - Exceeded the limit of 10 files open at once while reading 1D boundary input.";
  p.misplaced_full_report = false;
  p.misplaced_no_level = "[03].";
  p.misplaced_wrong_level = "";
  p.if_limit_names_limit = false;
  p.skip_needs_end_if = false;
  p.else_skip_needs_end_if = false;
  p.definition_faults = false;
  p.duplicate_definition_fault = false;
  p.unclosed_skipped_definition = "";
  p.lone_end_define_ignored = true;
  p.check_balance_at_end = false;
  return p;
}

class Reader {
 public:
  Reader(Bc1dReaderSettings& s, Bc1dTables& t, const Bc1dNodes& nodes) : s_(s), t_(t), nodes_(nodes) {
    ctx_.tables = &t;
    ctx_.input = &input_;
    ctx_.node_x = nodes.x;
    ctx_.node_y = nodes.y;
    ctx_.log_unit = s.log_unit;
    ctx_.auto_iwl = s.auto_iwl;
    ctx_.start_hours = s.start_hours;
    ctx_.auto_connection_sizing = s.auto_connection_sizing;
  }

  void run();

 private:
  void screen_and_log(std::string_view text) { core::write_console_and_log(s_.log_unit, text); }
  [[noreturn]] void errors_found() {
    screen_and_log("ERRORS were found.  Search for \"ERROR\" above or in .jlf or .klf file.");
    core::gis_exits();
  }
  void act(const std::string& command, const std::string& value);
  void end_of_input();
  void layer_turn();
  void finish_object(const std::string& type, const std::string& flags, const std::string& name, bool single);
  void write_check_point(const std::string& name);

  Bc1dReaderSettings& s_;
  Bc1dTables& t_;
  const Bc1dNodes& nodes_;
  Bc1dInput input_;
  Bc1dStoreContext ctx_;
  std::string folder_;
  std::string last_command_;
  int total_ = 0;
  int layer_id_ = 0;
  int check_id_ = 0;
  std::vector<int> region_;
  std::size_t region_pos_ = 0;
  std::string region_flags_;
  bool object_is_region_ = false;
  CurrentBc1d bc_;
  std::array<std::vector<real>, kMaxColumns> work_;
};

void Reader::act(const std::string& command, const std::string& value) {
  if (has(command, "BC DATABASE")) {
    s_.database_file = core::path_join(folder_, value);
  } else if (has(command, "BC EVENT TEXT")) {
    if (s_.event_source_given)
      fatal("ERROR 0035 - Cannot use \"BC Event Text\" if \"BC Event Source\" has been used.");
    if (s_.event_texts.empty()) s_.event_texts.emplace_back();
    if (s_.event_values.size() < s_.event_texts.size()) s_.event_values.resize(s_.event_texts.size());
    s_.event_texts[0] = cut(value, 100);
    core::console_line("Setting BC Event Text to: " + s_.event_texts[0]);
  } else if (has(command, "BC EVENT NAME")) {
    if (s_.event_source_given)
      fatal("ERROR 0035 - Cannot use \"BC Event Name\" if \"BC Event Source\" has been used.");
    if (s_.event_values.empty()) s_.event_values.emplace_back();
    if (s_.event_texts.size() < s_.event_values.size()) s_.event_texts.resize(s_.event_values.size());
    s_.event_name = cut(value, 100);
    s_.event_values[0] = s_.event_name;
    core::console_line("Setting BC Event Name to: " + s_.event_name);
  } else if (core::is_read_gis_command(command, "BC")) {
    const std::string file = core::path_join(folder_, value);
    layer_id_ = gis::OpenGIS(file, "", "I ", false);
    screen_and_log("Reading: " + file);
    if (layer_id_ > 0) gis::gisReadHeader(layer_id_);
  } else if (has(command, "MI READ")) {
    core::console_line(
        "SORRY - Please change all \"MI READ ...\" commands to \"READ MI ...\" in all .jcf/.jbc files.  Thanks.");
    core::gis_exits();
  }
}

void Reader::end_of_input() {
  if (layer_id_ > 0) gis::gisCloseLayer(layer_id_);
  if (ctx_.error_flag) {
    screen_and_log("ERRORS were found.  Search for \"ERROR\" above or in .jlf/.klf file.");
    core::gis_exits();
  }
  screen_and_log("Finished reading JOLDA BCs.  Unread BCs =" + right(ctx_.unread, 5));
  region_.clear();
}

void Reader::write_check_point(const std::string& name) {
  if (check_id_ <= 0) return;
  const char c = core::to_upper_ascii(bc_.code.empty() ? ' ' : bc_.code[0]);
  if (c != 'H' && c != 'Q') return;
  gis_objects::set_layer_style(check_id_, c == 'H' ? kHSymbol : kQSymbol);
  gis::GisObject point;
  gis::gisInitialiseObject(point);
  point.is_point = true;
  gis::GisCoords& xy = gis::gis_coords();
  xy.x[1] = core::at1(nodes_.x, bc_.node_index);
  xy.y[1] = core::at1(nodes_.y, bc_.node_index);
  xy.vertex_count = 1;
  gis::gisWriteObject(check_id_, point);
  const std::string flag_text(bc_.flags.begin(), bc_.flags.end());
  gis::gis_record_text() = quoted(bc_.code) + "," + quoted(flag_text) + "," + quoted(trimmed(name)) + "," +
                           quoted("from " + trimmed(s_.database_file));
  gis::gisWriteRecord(check_id_, point);
}

void Reader::finish_object(const std::string& type, const std::string& flags, const std::string& name,
                           bool single) {
  bc_.code = core::str_upper(cut(type, 2));
  bc_.flags.fill(' ');
  for (std::size_t i = 0; i < 6 && i < flags.size(); ++i) bc_.flags[i] = flags[i];
  bc_.name = cut(name, 100);
  bc_.param.fill(0);
  bc_.point_count = 0;
  const bool exchange = bc_.code == "HX" || bc_.code == "QX";
  if (single && !(exchange && s_.auto_connection_sizing)) mark_bc_node(ctx_, bc_);
  const std::string flagged = "Node " + trimmed(bc_.node_id) + " flagged as a " + quoted(bc_.code);
  std::string sub_type = cut(trimmed(flags), 6);
  if (exchange) {
    screen_and_log(flagged);
  } else if (core::str_is_blank(name)) {
    screen_and_log(flagged + " with BC data specified elsewhere");
    return;
  } else {
    BoundaryCall call;
    call.bc_counter = s_.bc_counter;
    call.description = std::string(1000, ' ');
    call.check_unit = s_.check_unit;
    call.bc_type = bc_.code;
    call.is_1d = true;
    call.node_id = bc_.node_id;
    call.bc_label = object_is_region_ ? "for QT Boundary Region " + std::to_string(t_.used.qt + 1)
                           : "at Node " + trimmed(bc_.node_id);
    call.bc_name = bc_.name;
    call.database_file = s_.database_file;
    add_run_events(call, s_.event_texts.empty() ? std::string() : s_.event_texts[0],
                   s_.event_values.empty() ? std::string() : s_.event_values[0]);
    for (std::size_t i = 0; i < work_.size(); ++i) {
      work_[i].assign(static_cast<std::size_t>(std::max(s_.work_capacity, 1)), real(0));
      call.column[i] = work_[i];
    }
    call.capacity = s_.work_capacity;
    call.column_count = 2;
    call.sub_type = sub_type;
    call.extra_text = std::string(60, ' ');
    call.error_flag = ctx_.error_flag;
    call.zero_before = s_.zero_before;
    call.zero_after = s_.zero_after;
    call.use_cache = s_.use_cache;
    call.log_unit = s_.log_unit;
    extract_boundary_from_database(call);
    s_.bc_counter = call.bc_counter;
    ctx_.error_flag = ctx_.error_flag || call.error_flag;
    bc_.point_count = call.value_count;
    screen_and_log("JOLDA BC #" + right(total_ - ctx_.unread + 1, 5) + " of" + right(total_, 5) + " was a " +
                   quoted(bc_.code) + " at Node " + trimmed(bc_.node_id) + " with " +
                   std::to_string(call.value_count) + " points from " + quoted(trimmed(name)) + " in " +
                   trimmed(s_.database_file));
    // Six parameters of ten columns each; a fixed-field source line fills them.
    std::string params = call.extra_text;
    params.resize(60, ' ');
    for (std::size_t i = 0; i < 6; ++i) {
      const std::string field = core::str_remove_blanks(params.substr(i * 10, 10));
      double v = 0;
      if (!field.empty() && !core::parse_real(field, v)) {
        if (input_.depth() > 1) core::post_message(1, "ERROR 1013 - In Read File " + last_command_);
        fatal("ERROR 1015 - In BC data whilst reading data.");
      }
      bc_.param[i] = static_cast<real>(v);
    }
    sub_type = call.sub_type;
  }
  bc_.flags.fill(' ');
  for (std::size_t i = 0; i < 6 && i < sub_type.size(); ++i) bc_.flags[i] = sub_type[i];
  if (single) write_check_point(name);
  const std::size_t n = static_cast<std::size_t>(std::max(bc_.point_count, 0));
  store_bc_1d(ctx_, bc_, 1, static_cast<int>(region_.size()), region_flags_,
              std::span<const real>(work_[0]).first(std::min(n, work_[0].size())),
              std::span<const real>(work_[1]).first(std::min(n, work_[1].size())));
}

void Reader::layer_turn() {
  gis::GisLayer& layer = gis::gis_layer_table()[layer_id_];
  if (region_pos_ < region_.size()) {
    const int node = region_[region_pos_++];
    bc_.node_index = node;
    bc_.node_id = core::at1(nodes_.id, node);
    store_bc_1d(ctx_, bc_, static_cast<int>(region_pos_), static_cast<int>(region_.size()), region_flags_, {}, {});
    return;
  }
  if (layer.end_of_data) {
    gis::gisCloseLayer(layer_id_);
    layer_id_ = 0;
    return;
  }
  gis::GisObject obj;
  if (!gis::gisObjectType(layer_id_, obj)) return;
  std::string record;
  const bool ok = gis::gisReadRecord(layer_id_, obj, record, 1000);
  std::vector<std::vector<double>> rx, ry;
  const auto read_coords = [&](bool keep) {
    const int sections = obj.n_sections;
    for (int sct = 1; sct <= sections; ++sct) {
      std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
      int n = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      gis::gisReadObject(layer_id_, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, keep);
      if (!keep) continue;
      x.resize(static_cast<std::size_t>(std::max(n, 0)));
      y.resize(static_cast<std::size_t>(std::max(n, 0)));
      rx.push_back(std::move(x));
      ry.push_back(std::move(y));
    }
  };
  if (!obj.is_point && !obj.is_region) {
    read_coords(false);
    if (ok) {
      core::MessageRecord& rec = core::message_record();
      rec.detail(1) = "GIS Object = " + trimmed(cut(obj.type_name, 24));
      if (s_.ignored_objects_are_errors) {
        core::post_message(1, "ERROR 1099 - Object ignored.  Only Points and Regions used.");
        ctx_.error_flag = true;
      } else {
        core::post_message(0, "WARNING 1099 - Object ignored.  Only Points and Regions used.");
      }
      rec.detail(1).clear();
    }
    return;
  }
  if (!ok) {
    read_coords(false);
    return;
  }
  read_coords(true);
  const std::vector<std::string> items = core::quoted_list_items(record);
  if (items.size() < 3) fatal("ERROR 1017 - Reading 1d_bc attributes.", "Erroneous data: " + trimmed(record));
  const std::string type = cut(items[0], 2), flags = cut(items[1], 6), name = cut(items[2], 100);
  if (flags.find_first_of("Tt") != std::string::npos) return;
  const double px = rx.empty() || rx[0].empty() ? 0.0 : rx[0][0];
  const double py = ry.empty() || ry[0].empty() ? 0.0 : ry[0][0];
  region_.clear();
  region_pos_ = 0;
  region_flags_.clear();
  object_is_region_ = obj.is_region;
  if (obj.is_point) {
    const int node = find_node_at_xy(px, py, nodes_, s_.snap_tolerance);
    if (node < 1) {
      core::post_message(1, "ERROR 1005 - Failed to find a node snapped to boundary condition with name " +
                                quoted(trimmed(name)), {}, {}, px, py);
      ctx_.error_flag = true;
      errors_found();
    }
    region_.push_back(node);
  } else {
    if (!core::iequals(trimmed(type), "QT")) {
      core::post_message(1, "ERROR 1006 - 1d_bc regions must be for QT boundaries only", {}, {}, px, py);
      ctx_.error_flag = true;
      errors_found();
    }
    for (char f : {'C', 'O', 'P'})
      if (flags.find(f) != std::string::npos) region_flags_ += f;
    region_ = nodes_in_region(rx, ry, nodes_);
    if (region_.empty()) {
      core::post_message(1, "ERROR 1007 - Failed to find a node within boundary condition region with name " +
                                quoted(trimmed(name)), {}, {}, px, py);
      ctx_.error_flag = true;
      errors_found();
    }
  }
  if (ctx_.error_flag) errors_found();
  region_pos_ = 1;
  bc_.node_index = region_[0];
  bc_.node_id = core::at1(nodes_.id, region_[0]);
  finish_object(type, flags, name, region_.size() == 1);
}

void Reader::run() {
  t_.start_reading();
  total_ = t_.allocated().total();
  ctx_.unread = total_;
  folder_ = s_.control_folder;
  input_.files.push_back(Bc1dInput::load(s_.main_control_file));
  if (s_.check_layer_wanted)
    gis_objects::write_files("1d_bc", s_.check_prefix, "_check", "P", s_.gis_extension, s_.log_unit, check_id_);
  s_.check_layer_id = check_id_;
  region_.reserve(static_cast<std::size_t>(std::max(nodes_.count(), 0)));

  cp::ScenarioEventSlots slots;
  slots.names = s_.slot_names;
  slots.selected = s_.slot_active;
  InputFiles files(input_);
  cp::WalkContext context{s_.control_folder, {}, s_.log_unit, &files, &slots};
  context.definition_names = s_.definition_names;
  context.definition_in_use = s_.definition_active;
  context.main_control_file = s_.main_control_file;
  context.one_d_only = s_.main_is_1d_control;
  context.current_folder = &folder_;
  cp::BlockGrammarWalker walker(walk_policy(), context);
  walker.start_scan();
  cp::CommandLine line;
  for (;;) {
    if (ctx_.unread < 0) fatal("ERROR 1004 - Found more JOLDA BCs than were allocated.");
    if (layer_id_ > 0) {
      layer_turn();
      continue;
    }
    if (!walker.next(line)) break;
    last_command_ = line.value;
    act(line.command, line.value);
  }
  end_of_input();
}

}  // namespace

int find_node_at_xy(double x, double y, const Bc1dNodes& nodes, double tolerance) {
  std::string id;
  return find_node_at_xy(x, y, nodes.x, nodes.y, nodes.id, nodes.count(), 0, id, tolerance);
}

std::vector<int> nodes_in_region(const std::vector<std::vector<double>>& ring_x,
                                 const std::vector<std::vector<double>>& ring_y, const Bc1dNodes& nodes) {
  std::vector<int> inside;
  for (int i = 1; i <= nodes.count(); ++i) {
    const double px = core::at1(nodes.x, i), py = core::at1(nodes.y, i);
    bool in = false;
    // Even-odd over every ring, so a hole leaves its nodes out.
    for (std::size_t r = 0; r < ring_x.size() && r < ring_y.size(); ++r) {
      const std::vector<double>& xs = ring_x[r];
      const std::vector<double>& ys = ring_y[r];
      const std::size_t n = std::min(xs.size(), ys.size());
      for (std::size_t a = 0, b = n == 0 ? 0 : n - 1; a < n; b = a++) {
        if ((ys[a] > py) != (ys[b] > py) && px < (xs[b] - xs[a]) * (py - ys[a]) / (ys[b] - ys[a]) + xs[a]) in = !in;
      }
    }
    if (in) inside.push_back(i);
  }
  return inside;
}

void read_1d_bcs(Bc1dReaderSettings& settings, Bc1dTables& tables, const Bc1dNodes& nodes) {
  Reader reader(settings, tables, nodes);
  reader.run();
}

}  // namespace kivran::boundary_database
