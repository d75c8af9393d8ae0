/*
 * Feeds a boundary control file to its readers one usable line at a time and tracks which IF block
 * they are in. A reader calls next() for a line, then handle() to learn whether the line belonged
 * to the block structure; anything else is the reader's own command. The walker never pulls lines
 * itself, so blocks are followed only if each command from next() is handed to handle() in file
 * order.
 */
#include "boundary_database/bc_scenario_blocks.h"

#include <algorithm>

#include "boundary_database/bc_sizing_pass.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_exits.h"

namespace kivran::boundary_database {

namespace cp = control_passes;

namespace {

void stop(std::string_view message) {
  core::post_message(1, message);
  gis::gisExits();
}

// A .kbc holds no includes, definitions or pauses for the walker: its readers give it
// their block lines only, and check the balance with their own texts.
cp::BlockGrammarPolicy kbc_policy(std::string_view tag_top, std::string_view tag_level) {
  cp::BlockGrammarPolicy p;
  p.walker_dispatches = false;
  p.read_override_files = false;
  p.misplaced_full_report = false;
  p.misplaced_no_level = tag_top;
  p.misplaced_wrong_level = tag_level;
  p.else_skip_names_slot = true;
  p.check_balance_at_end = false;
  p.fatal_message = &stop;
  return p;
}

// Scenarios fill slots 1 to kMaxSelected and events the same number of slots after them, so the
// first event sits at kMaxSelected + 1. A blank or absent name leaves its slot unselected.
cp::ScenarioEventSlots slots_of(const std::vector<std::string>& scenarios, const std::vector<std::string>& events) {
  cp::ScenarioEventSlots s;
  for (int k = 1; k <= cp::kMaxSelected; ++k) {
    const auto i = core::index0(k);
    if (i < scenarios.size()) s.name(k) = std::string(core::trim(scenarios[i]));
    if (i < events.size()) s.name(cp::kMaxSelected + k) = std::string(core::trim(events[i]));
    s.is_selected(k) = !s.name(k).empty();
    s.is_selected(cp::kMaxSelected + k) = !s.name(cp::kMaxSelected + k).empty();
  }
  return s;
}

}  // namespace

// The type must start in the first column: " HS" yields only "H" here. The length test is needed
// because a lone "H" would also be found in the list.
bool opens_with_record_type(const std::string& raw) {
  const std::string head = core::str_upper(core::trim(raw.substr(0, std::min<std::size_t>(2, raw.size()))));
  return head.size() == 2 && kFixedRecordTypes.find(head) != std::string_view::npos;
}

// The walker is built from the tag texts and the addresses of input_ and slots_, so those members
// must stay declared ahead of it.
ScenarioBlocks::ScenarioBlocks(int unit, const std::vector<std::string>& scenarios,
                               const std::vector<std::string>& events, std::string_view tag_top,
                               std::string_view tag_level)
    : unit_(unit),
      tag_top_(std::string(tag_top) + "."),
      tag_level_(std::string(tag_level) + "."),
      slots_(slots_of(scenarios, events)),
      input_(unit),
      walker_(kbc_policy(tag_top_, tag_level_), cp::WalkContext{{}, {}, 0, &input_, &slots_}) {}

bool ScenarioBlocks::next(std::string& raw, std::string& command, std::string& value, bool skip_records) {
  core::UnitFile* f = core::unit_file(unit_);
  for (;;) {
    if (f == nullptr || !f->read_line(raw)) return false;
    std::string line = raw;
    if (!core::clean_control_record(line)) continue;
    if (line.find("==") == std::string::npos && opens_with_record_type(raw)) {
      if (skip_records) {
        // The record's table (or its plot file's line) follows it: no commands of this scan.
        std::int32_t table_lines = 0;
        fixed_record_lines(raw, table_lines);
        std::string skipped;
        // A table cut short by the end of the file ends this loop early, and the next read then
        // returns false.
        for (std::int32_t k = 0; k < table_lines && f->read_line(skipped); ++k) {
        }
        continue;
      }
      command = line;
      value.clear();
      return true;
    }
    core::split_command(line, value, command);
    return true;
  }
}

bool ScenarioBlocks::handle(const std::string& command, const std::string& value) {
  return walker_.block_line(cp::CommandLine{{}, std::string(core::trim(command)), std::string(core::trim(value))});
}

}  // namespace kivran::boundary_database
