/*
 * Reads a .kbc line by line and hands each line to the one place that deals with it. read_bc_lines
 * lets the scenario blocks take a line first, then tests for PAUSE, then for settings, then for
 * layer commands through read_layer_command, and gives what is left to the reader as another line.
 * The order matters, since the PAUSE test and the layer words match letters anywhere in a command.
 * Faults end the run through the GIS exit.
 */
#include "boundary_database/bc_command_loop.h"

#include "boundary_database/bc_scenario_blocks.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/prompts.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::boundary_database {

namespace {

using core::str_contains_nocase;

[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  gis::gisExits();
}

}  // namespace

// out is written only on success, from a command built up locally, so a false result leaves the
// caller's value as it was.
bool read_layer_command(const BcReaderRules& rules, const std::string& raw, const std::string& command,
                        const std::string& value, BcLayerCommand& out) {
  auto has = [&](std::string_view word) { return str_contains_nocase(command, word); };
  const bool cell_list = core::is_read_mid(command);
  // A GIS layer of the word's kind, and a cell list of it.
  auto layer_of = [&](std::string_view word) {
    return rules.layer_word_anywhere ? !cell_list && core::is_read_gis(command) && has(word)
                                     : core::is_read_gis_command(command, word);
  };
  auto list_of = [&](std::string_view word) {
    return rules.layer_word_anywhere ? cell_list && has(word) : core::is_read_mid_command(command, word);
  };
  BcLayerCommand c;
  if (layer_of("BC")) {
    c.kind = BcLayerKind::kBc;
  } else if (rules.old_forms_refused && has("MI READ BC")) {
    core::console_line("SORRY - Please change the \"MI READ BC\" command to \"READ MI BC\" in all .kbc files.  Thanks.");
    gis::gisExits();
  } else if (layer_of("SA") || layer_of("RF") || list_of("SA") || list_of("RF")) {
    // SA wins where both words occur: a command read as a layer of SA and RF becomes kSa with rf
    // set, while one with RF alone becomes kRf.
    c.kind = has("SA") ? BcLayerKind::kSa : BcLayerKind::kRf;
    c.cell_list = cell_list;
    if (c.cell_list && rules.cell_lists_refused)
      stop(core::quadtree_unsupported(
               "\"Read RowCol\" or \"Read MID\" boundary is not yet supported for ORTIS."),
           "KBC line: " + raw);
    if (rules.old_forms_refused && has("RAINFALL"))
      stop("SORRY - \"Read MI SA Rainfall\" command has changed as of 2005-09-AD - see manual");
  } else if (layer_of("STREAM")) {
    c.kind = BcLayerKind::kStream;
  } else {
    return false;
  }
  c.raw = raw;
  c.command = command;
  c.value = value;
  c.rf = has("RF");
  c.all = has("ALL");
  c.pit = has("PIT");
  c.trigger = has("TRIGGER");
  c.po = has("PO");
  c.stream = has("STREAM");
  c.only = has("ONLY");
  c.ignore = has("IGNORE");
  out = std::move(c);
  return true;
}

void read_bc_lines(const BcReaderRules& rules, const BcLoopCall& call, BcLineReader& reader) {
  // Stands in for a scenario or event list that was not given; being static, it outlives the
  // blocks object that receives it.
  static const std::vector<std::string> kNone;
  ScenarioBlocks blocks(call.unit, call.scenarios ? *call.scenarios : kNone, call.events ? *call.events : kNone,
                        rules.tag_top, rules.tag_level);
  std::string raw, command, value;
  while (blocks.next(raw, command, value, !rules.fixed_records)) {
    if (blocks.handle(command, value)) continue;
    if (str_contains_nocase(command, "PAUSE")) {
      // The pause happens where the line is met; reading then goes on with the next line, so
      // that no later line is taken for a fixed-field boundary.
      if (rules.pause_after_blank) core::console_line();
      core::console_line(rules.pause_trimmed ? core::trimmed(raw) : raw);
      if (rules.pause_waits) core::pause_simulation();
      continue;
    }
    if (rules.settings_lines) {
      // With settings_lines on, call.settings and call.rain must point to something, as both are
      // dereferenced for each line that gets here.
      const BcSettingsLine line{command, value, raw, call.folder, call.log_unit, call.event_source_used};
      const BcSettingsTaken taken = take_bc_settings_line(rules, line, *call.settings, *call.rain);
      // The reader hears of the rainfall line after the settings code has taken it; the next test
      // then ends the line's handling.
      if (taken == BcSettingsTaken::kGlobalRainfallBc) reader.global_rainfall(value);
      if (taken != BcSettingsTaken::kNo) continue;
    }
    // Made anew for each line, so no option word carries over from an earlier command.
    BcLayerCommand layers;
    if (read_layer_command(rules, raw, command, value, layers))
      reader.layers(layers);
    else
      reader.other_line(raw);
  }
  // An unclosed block shows only once the file has ended; the lines before it have been acted on
  // by then.
  if (blocks.depth() != 0) stop(rules.depth_fault);
}

void stop_for_deferred_errors(int log_unit) {
  core::console_line();
  core::write_console_and_log(log_unit, "ERRORS were found.  Search .klf file or _messages layer");
  gis::gisExits();
}

}  // namespace kivran::boundary_database
