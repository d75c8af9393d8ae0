#include "control_passes/block_grammar.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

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
#include "kivran/module_reset.h"

namespace kivran::control_passes {
namespace {

using core::console_line;
using core::str_contains_nocase;

ControlFileStack g_stack;
ScenarioEventSlots g_slots;
ControlFileLayout g_layout;

using core::trimmed;

bool is_end_if_or_else(std::string_view command) {
  return str_contains_nocase(command, "END IF") || str_contains_nocase(command, "ELSE");
}

void split_trimmed(const std::string& line, std::string& command, std::string& value) {
  const auto at = line.find("==");
  if (at == std::string::npos) {
    command = trimmed(line);
    value.clear();
  } else {
    command = trimmed(std::string_view(line).substr(0, at));
    value = trimmed(std::string_view(line).substr(at + 2));
  }
}

}  // namespace

ControlFileStack& control_file_stack() { return g_stack; }
ScenarioEventSlots& scenario_event_slots() { return g_slots; }
ControlFileLayout& control_file_layout() { return g_layout; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_stack.reset();
  g_slots.reset();
  g_layout.reset();
});

// ---- shared helpers ----------------------------------------------------------------------

bool unit_at_end(int unit) {
  core::UnitFile* file = core::unit_file(unit);
  if (file == nullptr || file->handle() == nullptr) return true;
  std::FILE* h = file->handle();
  const int c = std::getc(h);
  if (c == EOF) return true;
  std::ungetc(c, h);
  return false;
}

bool clean_skipped_record(std::string& record, std::string& command, std::string& value) {
  std::erase(record, '\t');
  const auto cut = record.find_first_of("#!");
  if (cut != std::string::npos) record.erase(cut);
  if (core::str_is_blank(record)) return false;
  split_trimmed(record, command, value);
  return true;
}

// ---- the walk's files ----------------------------------------------------------------------

void UnitStackInput::start(bool rewind, int title_records) {
  stack_->depth = 1;
  stack_->units.fill(stack_->main_unit);
  core::UnitFile* f = core::unit_file(stack_->main_unit);
  if (f == nullptr) return;
  if (rewind) f->rewind();
  std::string title;
  for (int k = 0; k < title_records; ++k) f->read_line(title);
}

bool UnitStackInput::at_end() { return unit_at_end(stack_->current_unit()); }

bool UnitStackInput::read_line(std::string& line) { return core::read_control_line(stack_->current_unit(), line); }

bool UnitStackInput::read_record(std::string& record) {
  core::UnitFile* file = core::unit_file(stack_->current_unit());
  return file != nullptr && file->read_line(record);
}

void UnitStackInput::open(const std::string& path) {
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  ++stack_->depth;
  stack_->unit_at(stack_->depth) = unit;
}

void UnitStackInput::close() {
  core::close_unit(stack_->unit_at(stack_->depth));
  --stack_->depth;
}

bool SingleUnitInput::at_end() { return unit_at_end(unit_); }

bool SingleUnitInput::read_line(std::string& line) {
  core::UnitFile* file = core::unit_file(unit_);
  if (file == nullptr || !file->read_line(line)) return false;
  return core::clean_control_record(line);
}

bool SingleUnitInput::read_record(std::string& record) {
  core::UnitFile* file = core::unit_file(unit_);
  return file != nullptr && file->read_line(record);
}

namespace {

// Whether two model paths name one file: the same file on disk, or, when either is missing,
// the same text ignoring case and separators.
bool same_file(const std::string& a, const std::string& b) {
  const auto ha = core::find_input_path(a);
  const auto hb = core::find_input_path(b);
  std::error_code ec;
  if (ha && hb) return std::filesystem::equivalent(*ha, *hb, ec);
  return core::iequals(core::normalise_path(a), core::normalise_path(b));
}

}  // namespace

FolderStackInput::FolderStackInput(int main_unit, std::string main_path, std::string main_folder, Reports reports)
    : reports_(reports) {
  levels_.push_back({main_unit, std::move(main_path), std::move(main_folder), {}});
}

FolderStackInput::~FolderStackInput() {
  while (levels_.size() > 1) {
    core::close_unit(levels_.back().unit);
    levels_.pop_back();
  }
}

void FolderStackInput::include(const std::string& path, const std::string& folder) {
  levels_.back().pending.push_back({path, folder});
}

bool FolderStackInput::at_end() {
  while (!levels_.back().pending.empty()) {
    Level& top = levels_.back();
    const Pending file = std::move(top.pending.back());
    top.pending.pop_back();
    open_included(file);
  }
  return unit_at_end(levels_.back().unit);
}

bool FolderStackInput::read_line(std::string& line) { return core::read_control_line(levels_.back().unit, line); }

bool FolderStackInput::read_record(std::string& record) {
  core::UnitFile* file = core::unit_file(levels_.back().unit);
  return file != nullptr && file->read_line(record);
}

void FolderStackInput::close() {
  if (levels_.size() == 1) return;  // the main file is the caller's
  if (reports_.file_finished != nullptr) reports_.file_finished();
  core::close_unit(levels_.back().unit);
  levels_.pop_back();
}

void FolderStackInput::open_included(const Pending& file) {
  auto refuse = [&](const std::string& text) {
    if (reports_.refused != nullptr) reports_.refused(text);
    fatal_message(text);
  };
  for (const Level& l : levels_)
    if (same_file(l.path, file.path))
      refuse("ERROR 0732 - Control file includes itself (directly or through the files it reads): " +
             core::path_native_separators(file.path));
  if (depth() >= kMaxNestedFiles)
    refuse("ERROR 0731 - Control files nested more than " + std::to_string(kMaxNestedFiles) +
           " levels deep at: " + core::path_native_separators(file.path));
  int unit = 0;
  core::open_unit(unit, "I ", file.path, 0);
  levels_.push_back({unit, file.path, file.folder, {}});
}

void fatal_message(std::string_view line1, std::string_view line2) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

void standard_command_error(std::string_view raw_line) {
  fatal_message("ERROR 2179 - Reading parameter(s) or option for command below, or command is ambiguous.",
                "Line = " + trimmed(raw_line));
}

bool opens_if_block(std::string_view command) {
  return (str_contains_nocase(command, "IF SCENARIO") || str_contains_nocase(command, "IF EVENT")) &&
         !str_contains_nocase(command, "ELSE");
}

bool find_override_file(int log_unit, std::string_view name, std::string_view folder, std::string& path) {
  const std::string part = trimmed(name);
  const std::string file_name =
      part.empty() ? std::string("_KIVRAN_Override.kcf") : "_KIVRAN_Override_" + part + ".kcf";
  path = core::path_join(folder, file_name);
  if (path.size() > core::kControlLineLength) path.resize(core::kControlLineLength);
  if (!core::find_input_path(path)) return false;
  core::write_console_and_log(log_unit, "Directing data input to KIVRAN OVERRIDE file: " + trimmed(path));
  return true;
}

// ---- the walker ----------------------------------------------------------------------------

BlockGrammarWalker::BlockGrammarWalker(const BlockGrammarPolicy& policy, WalkContext context)
    : policy_(policy), context_(std::move(context)) {}

void BlockGrammarWalker::post(std::string_view text) const {
  if (policy_.post_message != nullptr)
    policy_.post_message(text);
  else
    core::post_message(1, text);
}

void BlockGrammarWalker::fail(std::string_view text) const {
  if (policy_.fatal_message == nullptr) fatal_message(text);
  policy_.fatal_message(text);
  core::gis_exits();
}

ScenarioEventSlots& BlockGrammarWalker::slots() const {
  return context_.slots != nullptr ? const_cast<ScenarioEventSlots&>(*context_.slots) : scenario_event_slots();
}

bool BlockGrammarWalker::definition_in_use(int n) const {
  if (context_.definition_names.empty()) return slots().is_selected(kMaxSelected + n);
  const auto k = core::index0(n);
  return k < context_.definition_in_use.size() && k < context_.definition_names.size() &&
         context_.definition_in_use[k];
}

std::string BlockGrammarWalker::definition_name(int n) const {
  if (context_.definition_names.empty()) return trimmed(slots().name(kMaxSelected + n));
  const auto k = core::index0(n);
  return k < context_.definition_names.size() ? trimmed(context_.definition_names[k]) : std::string();
}

const std::string& BlockGrammarWalker::current_folder() const {
  return context_.current_folder != nullptr ? *context_.current_folder : context_.control_folder;
}

bool BlockGrammarWalker::read_skipped(std::string& command, std::string& value, std::string* record_out) {
  std::string record;
  if (!input().read_record(record) || !clean_skipped_record(record, command, value)) return false;
  if (record_out != nullptr) *record_out = std::move(record);
  return true;
}

void BlockGrammarWalker::start_scan() {
  // The first two records of a fixed-column file are its title lines.
  if (context_.input == nullptr) own_input_.start(policy_.rewind_main_file, policy_.fixed_column_layout ? 2 : 0);
  level_ = 0;
  else_if_continuation_ = false;
  levels_ = {};
  in_event_file_ = false;
  event_file_depth_ = 0;
  definition_open_ = false;
  definition_slot_ = 0;
  definition_met_ = false;
  event_defined_ = {};
  override_step_ = 0;
  end_current_ = false;
  main_done_ = false;
  in_one_d_file_ = false;
  one_d_file_depth_ = 0;
  in_one_d_domain_ = context_.one_d_only;
}

bool BlockGrammarWalker::next(CommandLine& line) {
  WalkInput& in = input();
  for (;;) {
    if (end_current_ || (in.depth() == 1 && main_done_) || in.at_end()) {
      if (in.depth() == 1) main_done_ = true;
      end_current_ = false;
      if (!end_of_file()) {
        end_of_walk();
        return false;
      }
      continue;
    }
    std::string raw;
    if (policy_.fixed_column_layout) {
      if (!in.read_record(raw)) continue;
      if (fixed_column_record(raw, line)) return true;
      continue;
    }
    if (!in.read_line(raw)) continue;
    std::string value;
    std::string command;
    core::split_command(raw, value, command);
    line.raw = raw;
    line.command = trimmed(command);
    line.value = trimmed(value);
    line.fixed_columns = false;
    if (policy_.one_d_tree && (line.command.empty() || !in_one_d_scope(line.command))) continue;
    if (!policy_.walker_dispatches || !handle_grammar(line)) return true;
  }
}

void BlockGrammarWalker::end_of_walk() const {
  if (!policy_.unclosed_definition_at_end.empty() && definition_open_)
    fail(std::string(policy_.unclosed_definition_at_end) + definition_name(definition_slot_) + "\"");
  if (policy_.evaluate_blocks && policy_.check_balance_at_end && level_ != 0) fail(policy_.unbalanced_message);
}

bool BlockGrammarWalker::end_of_file() {
  WalkInput& in = input();
  const int depth = in.depth();
  if (depth > 1) {
    in.close();
    if (in_event_file_ && depth == event_file_depth_) in_event_file_ = false;
    if (in_one_d_file_ && depth == one_d_file_depth_) {
      in_one_d_file_ = false;
      one_d_file_depth_ = 0;
      if (context_.current_folder != nullptr) *context_.current_folder = saved_folder_;
    }
    return true;
  }
  if (!policy_.read_override_files) return false;
  // First the general override file, then the one of this computer (none without a name:
  // the general file is not read twice).
  while (override_step_ < 2) {
    ++override_step_;
    if (override_step_ == 2 && core::str_is_blank(context_.host_name)) break;
    const std::string_view name = override_step_ == 1 ? std::string_view{} : context_.host_name;
    std::string path;
    if (find_override_file(context_.log_unit, name, context_.control_folder, path)) {
      in.open(path);
      return true;
    }
  }
  return false;
}

bool BlockGrammarWalker::in_one_d_scope(const std::string& c) const {
  if (in_one_d_file_ || in_one_d_domain_) return true;
  for (std::string_view w : {"JOLDA CONTROL FILE", "EVENT FILE", "READ FILE", "DEFINE EVENT", "DEFINE OUTPUT ZONE",
                             "END DEFINE", "IF SCENARIO", "IF EVENT", "END IF", "ELSE", "1D DOMAIN"})
    if (str_contains_nocase(c, w)) return true;
  // The 1D passes read the reporting locations of the main control file.
  if (core::is_read_gis_command(c, "REPORTING LOCATION")) return true;
  if (c.size() >= 2 && core::iequals(std::string_view(c).substr(0, 2), "1D")) {
    if (level_ == 0 || in_event_file_ || definition_open_) return true;
    const IfLevel& l = core::at1(levels_, level_);
    return l.taken || l.in_else;
  }
  return false;
}

bool BlockGrammarWalker::one_d_tree_command(const CommandLine& line) {
  const std::string& c = line.command;
  const bool two_d = !context_.one_d_only;
  if (str_contains_nocase(c, "READ FILE") || str_contains_nocase(c, "EVENT FILE") ||
      (two_d && str_contains_nocase(c, "JOLDA CONTROL FILE"))) {
    include_one_d(line);
    return true;
  }
  // In a 1D-only model the whole file is the 1D domain: the lines go on to the reader.
  if (two_d && str_contains_nocase(c, "START 1D DOMAIN")) {
    in_one_d_domain_ = true;
    return true;
  }
  if (two_d && str_contains_nocase(c, "END 1D DOMAIN")) {
    in_one_d_domain_ = false;
    return true;
  }
  return false;
}

void BlockGrammarWalker::include_one_d(const CommandLine& line) {
  const std::string& c = line.command;
  const bool one_d_file = str_contains_nocase(c, "JOLDA CONTROL FILE");
  std::string file;
  // The 1D control file beside the main control file, whether AUTO stands in the command
  // or as its value.
  if (one_d_file && (str_contains_nocase(c, "AUTO") || core::iequals(line.value, "AUTO"))) {
    file = core::path_without_extension(context_.main_control_file) + ".jcf";
  } else {
    file = core::path_join(current_folder(), line.value);
    if (file.size() > core::kControlLineLength) file.resize(core::kControlLineLength);
  }
  core::post_message(policy_.include_message_blank_lines,
                     trimmed(c) + " == " + trimmed(file) + "...redirecting input to this file.");
  WalkInput& in = input();
  if (in.depth() >= kMaxNestedFiles) {
    if (!policy_.nesting_limit_message.empty()) fail(policy_.nesting_limit_message);
    console_line("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).");
    core::gis_exits();
  }
  in.open(file);
  if (!in_one_d_file_ && one_d_file && !context_.one_d_only) {
    in_one_d_file_ = true;
    one_d_file_depth_ = in.depth();
    if (context_.one_d_control_file != nullptr) *context_.one_d_control_file = file;
    if (context_.current_folder != nullptr) {
      saved_folder_ = *context_.current_folder;
      *context_.current_folder = core::path_folder(file);
    }
  }
  if (!in_event_file_ && str_contains_nocase(c, "EVENT FILE")) {
    in_event_file_ = true;
    event_file_depth_ = in.depth();
  }
}

bool BlockGrammarWalker::handle_grammar(const CommandLine& line) {
  const std::string& c = line.command;
  if (policy_.take_every_branch) return opens_if_block(c) || is_end_if_or_else(c);
  if (policy_.one_d_tree && one_d_tree_command(line)) return true;
  if (policy_.one_d_blocks) {
    if (c.size() >= 2 && core::iequals(std::string_view(c).substr(0, 2), "1D")) return true;
    if (str_contains_nocase(c, "START 1D DOMAIN")) {
      skip_one_d_domain(line.value);
      return true;
    }
  }
  const bool event_file = policy_.follow_event_files && str_contains_nocase(c, "EVENT FILE");
  if (!policy_.one_d_tree && (str_contains_nocase(c, "READ FILE") || event_file)) {
    include(line, event_file && !str_contains_nocase(c, "READ FILE"));
    return true;
  }
  if (policy_.event_definitions && str_contains_nocase(c, "DEFINE EVENT")) {
    define_event(line);
    return true;
  }
  if (policy_.skip_output_zone_blocks && str_contains_nocase(c, "DEFINE OUTPUT ZONE")) {
    skip_definition(line.value, "ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == ");
    return true;
  }
  if (policy_.event_definitions && str_contains_nocase(c, "END DEFINE")) {
    if (close_event_definition() || policy_.lone_end_define_ignored) return true;
    if (!policy_.skip_output_zone_blocks) return false;  // the caller's zone block
    misplaced_end_define(line);
  }
  if (str_contains_nocase(c, "SIMULATION PAUSE")) return true;
  if (str_contains_nocase(c, "PAUSE")) {
    if (policy_.pauses) pause(line);
    return true;
  }
  if (!policy_.evaluate_blocks) return false;
  return block_line(line);
}

bool BlockGrammarWalker::block_line(const CommandLine& line) {
  if (opens_if_block(line.command)) {
    open_condition(line);
    return true;
  }
  if (is_end_if_or_else(line.command)) {
    end_if_or_else(line);
    return true;
  }
  return false;
}

bool BlockGrammarWalker::fixed_column_record(const std::string& record, CommandLine& line) {
  if (core::str_is_blank(record)) return false;
  auto columns = [&](std::size_t first, std::size_t width) {
    return first < record.size() ? record.substr(first, width) : std::string();
  };
  const std::string code = core::str_upper(trimmed(columns(0, 5)));
  if (code.empty() || code.front() == '#' || code == "XX") return false;
  if (code == "RD") {
    // Like READ FILE, the name is taken from the control file's folder, whichever file of
    // the tree holds the record and wherever the run was started from.
    open_include(core::path_join(context_.control_folder, trimmed(columns(5, std::string::npos))), false);
    return false;
  }
  line.raw = record;
  line.command = code;
  line.value = core::str_upper(trimmed(columns(5, 5)));
  line.fixed_columns = true;
  return true;
}

void BlockGrammarWalker::include(const CommandLine& line, bool event_file) {
  const std::string path = core::path_join(context_.control_folder, line.value);
  if (policy_.pass_over_unreadable_includes &&
      (line.value.find("<<") != std::string::npos || !core::find_input_path(path)))
    return;
  open_include(path, event_file);
}

void BlockGrammarWalker::open_include(const std::string& path, bool event_file) {
  WalkInput& in = input();
  if (in.depth() >= kMaxNestedFiles) {
    fail("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files).");
  }
  console_line(std::string(policy_.include_line_prefix) + "direct data input to " + path);
  in.open(path);
  if (event_file && !in_event_file_) {
    in_event_file_ = true;
    event_file_depth_ = in.depth();
  }
}

void BlockGrammarWalker::open_condition(const CommandLine& line) {
  ScenarioEventSlots& slots = this->slots();
  std::string command = line.command;
  std::string value = line.value;
  // An ELSE IF chain is evaluated on its own level, one condition after another.
  for (;;) {
    if (!else_if_continuation_) {
      ++level_;
      if (level_ > kMaxIfLevels) {
        fail(policy_.if_limit_names_limit ? "ERROR 0042 - Exceeded limit of " + trimmed(core::int_to_text(kMaxIfLevels)) +
                                                " nested If Scenario/If Event levels."
                                          : std::string("ERROR 0042 - Exceeded limit of nested If Scenario/If "
                                                        "Event levels."));
      }
      current() = IfLevel{};
      current().opening_value = value;
    }
    else_if_continuation_ = false;
    const bool scenario = str_contains_nocase(command, "SCENARIO");
    const int first = scenario ? 1 : kFirstEventSlot;
    const int n_fields = core::count_substring(value, "|");
    int matched = 0;
    for (int slot = first; slot < first + kMaxSelected && matched == 0; ++slot) {
      if (!slots.is_selected(slot)) continue;
      for (int f = 1; f <= n_fields; ++f) {
        if (core::str_equal_nocase(core::get_field(value, '|', f), slots.name(slot))) {
          matched = slot;
          break;
        }
      }
    }
    if (matched != 0) {
      current().taken = true;
      current().slot = matched;
      console_line("including scenario \"" + value + "\"");
      return;
    }
    console_line("skipping scenario \"" + value + "\"");
    CommandLine else_if;
    if (skip_untaken(value, else_if) != SkipEnd::else_if) return;
    if (policy_.else_if_met != nullptr) policy_.else_if_met(else_if);
    else_if_continuation_ = true;
    command = std::move(else_if.command);
    value = std::move(else_if.value);
  }
}

BlockGrammarWalker::SkipEnd BlockGrammarWalker::skip_untaken(const std::string& value, CommandLine& else_if) {
  int nested = 0;
  for (;;) {
    if (input().at_end()) {
      // Without the fault the level stays open, neither taken nor in its ELSE.
      if (!policy_.skip_needs_end_if) return SkipEnd::end_of_file;
      fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + value + "\"");
    }
    std::string command;
    std::string v;
    std::string raw;
    if (!read_skipped(command, v, &raw)) continue;
    if (opens_if_block(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) {
        --level_;
        return SkipEnd::end_if;
      }
      --nested;
    } else if (str_contains_nocase(command, "ELSE") && nested == 0) {
      const std::string rest = trimmed(core::str_replace_first_nocase(command, "ELSE", ""));
      if (str_contains_nocase(rest, "IF SCENARIO") || str_contains_nocase(rest, "IF EVENT")) {
        // The condition is evaluated, so its references are replaced now.
        core::substitute_variables(raw);
        split_trimmed(raw, command, v);
        else_if = CommandLine{trimmed(raw), trimmed(core::str_replace_first_nocase(command, "ELSE", "")), v};
        return SkipEnd::else_if;
      }
      current().in_else = true;
      return SkipEnd::else_part;
    }
  }
}

void BlockGrammarWalker::end_if_or_else(const CommandLine& line) {
  if (level_ <= 0) misplaced(policy_.misplaced_no_level, line);
  IfLevel& lv = current();
  if (lv.taken) {
    lv.taken = false;
    console_line("finished including scenario \"" + trimmed(slots().name(lv.slot)) + "\"");
    if (!str_contains_nocase(line.command, "END IF")) skip_to_end_if();
    --level_;
    return;
  }
  if (lv.in_else || policy_.misplaced_wrong_level.empty()) {
    lv.in_else = false;
    --level_;
    return;
  }
  misplaced(policy_.misplaced_wrong_level, line);
}

void BlockGrammarWalker::skip_to_end_if() {
  int nested = 0;
  for (;;) {
    if (input().at_end()) {
      if (!policy_.else_skip_needs_end_if) return;
      const std::string name =
          policy_.else_skip_names_slot ? trimmed(slots().name(current().slot)) : current().opening_value;
      fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + name + "\"");
    }
    std::string command;
    std::string value;
    if (!read_skipped(command, value)) continue;
    if (opens_if_block(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) return;
      --nested;
    }
  }
}

void BlockGrammarWalker::misplaced(std::string_view suffix, const CommandLine& line) {
  const std::string text =
      "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " + std::string(suffix);
  if (!policy_.misplaced_full_report) fail(text);
  console_line("invalid End If or Else");
  post(text);
  if (policy_.command_error != nullptr) policy_.command_error(line);
  standard_command_error(line.raw);
}

void BlockGrammarWalker::define_event(const CommandLine& line) {
  if (policy_.definition_faults && !in_event_file_) {
    fail("ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file.");
  }
  if (policy_.definition_faults && definition_open_) {
    fail("ERROR 0026 - No \"End Define\" specified for \"Define Event == " + definition_name(definition_slot_) +
         "\"");
  }
  definition_met_ = true;
  for (int n = 1; n <= kMaxSelected; ++n) {
    const std::string name = definition_name(n);
    if (!definition_in_use(n) || !core::str_equal_nocase(line.value, name)) continue;
    bool& defined = core::at1(event_defined_, n);
    if (defined && policy_.duplicate_definition_fault) {
      fail("ERROR 0027 - Event \"" + (policy_.duplicate_event_named_as_written ? line.value : name) +
           "\" defined more than once.");
    }
    defined = true;
    definition_open_ = true;
    definition_slot_ = n;
    console_line("found definition for \"" + name + "\"");
    return;
  }
  console_line("skipping definition for \"" + line.value + "\"");
  skip_definition(line.value, policy_.unclosed_skipped_definition);
}

void BlockGrammarWalker::skip_definition(const std::string& value, std::string_view error_text) {
  // Without an error text the block may run to the end of the file.
  const bool strict = !error_text.empty();
  const std::string error = std::string(error_text) + value + "\"";
  for (;;) {
    if (input().at_end()) {
      if (!strict) return;
      fail(error);
    }
    std::string command;
    std::string v;
    if (!read_skipped(command, v)) continue;
    if (str_contains_nocase(command, "END DEFINE")) return;
    if (strict && str_contains_nocase(command, "DEFINE")) fail(error);
  }
}

bool BlockGrammarWalker::close_event_definition() {
  if (!definition_open_) return false;
  definition_open_ = false;
  console_line("finished definition for \"" + definition_name(definition_slot_) + "\"");
  return true;
}

void BlockGrammarWalker::misplaced_end_define(const CommandLine& line) {
  console_line("invalid End Define");
  const std::string text = "ERROR 0029 - \"End Define\" found in incorrect location.";
  if (!policy_.misplaced_full_report) fail(text);
  post(text);
  if (policy_.command_error != nullptr) policy_.command_error(line);
  standard_command_error(line.raw);
}

void BlockGrammarWalker::skip_one_d_domain(const std::string& value) {
  for (;;) {
    if (input().at_end()) {
      fail("ERROR 2321 - No \"End 1D Domain\" specified for \"Start 1D Domain == " + value + "\"");
    }
    std::string command;
    std::string v;
    if (!read_skipped(command, v)) continue;
    if (str_contains_nocase(command, "END 1D DOMAIN")) return;
  }
}

void BlockGrammarWalker::pause(const CommandLine& line) {
  if (policy_.pause_shows_raw_line) {
    console_line();
    console_line(trimmed(line.raw));
  } else {
    console_line(line.value);
  }
  core::pause_simulation();
}

}  // namespace kivran::control_passes
