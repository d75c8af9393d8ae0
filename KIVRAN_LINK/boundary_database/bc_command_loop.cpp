#include "boundary_database/bc_command_loop.h"

#include "boundary_database/bc_scenario_blocks.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/prompts.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::boundary_database {

void read_bc_lines(const BcReaderRules& rules, const BcLoopCall& call) {
  static const std::vector<std::string> kNone;
  ScenarioBlocks blocks(call.unit, call.scenarios ? *call.scenarios : kNone, call.events ? *call.events : kNone,
                        rules.tag_top, rules.tag_level);
  std::string raw, command, value;
  while (blocks.next(raw, command, value, !rules.fixed_records)) {
    if (blocks.handle(command, value)) continue;
    if (core::str_contains_nocase(command, "PAUSE")) {
      // The pause happens where the line is met; reading then goes on with the next line, so
      // that no later line is taken for a fixed-field boundary.
      if (rules.pause == BcPause::kShowAfterBlank) core::console_line();
      core::console_line(rules.pause == BcPause::kTrimmedAndWait ? core::trimmed(raw) : raw);
      if (rules.pause != BcPause::kShowAfterBlank) core::pause_simulation();
      continue;
    }
    const BcSettingsLine line{command, value, raw, call.folder, call.log_unit, call.event_source_used};
    const BcSettingsTaken taken = take_bc_settings_line(rules, line, *call.settings, *call.rain);
    if (taken == BcSettingsTaken::kGlobalRainfallBc && call.global_rainfall) call.global_rainfall(value);
    if (taken != BcSettingsTaken::kNo) continue;
    if (call.command) call.command(raw, command, value);
  }
  if (blocks.depth() != 0) {
    core::post_message(1, rules.depth_fault);
    gis::gisExits();
  }
}

void stop_for_deferred_errors(int log_unit) {
  core::console_line();
  core::write_console_and_log(log_unit, "ERRORS were found.  Search .klf file or _messages layer");
  gis::gisExits();
}

}  // namespace kivran::boundary_database
