/*
 * Decides which rule takes a command. The rule families are joined once into one list, and
 * find_rule walks it from the front, asking rule_matches about each rule until one accepts the
 * text.
 */
#include "commands/command_chain.h"

#include "core/commands.h"
#include "core/text.h"

namespace kivran::commands {

bool rule_matches(const CommandRule& rule, std::string_view command) {
  bool hit = false;
  switch (rule.kind) {
    case MatchKind::contains:
      hit = core::str_contains_nocase(command, rule.keyword);
      break;
    case MatchKind::equal:
      hit = core::str_equal_nocase(command, rule.keyword);
      break;
    case MatchKind::prefix: {
      // Outer blanks are dropped first, so an indented command still matches its prefix.
      const std::string_view text = core::trim(command);
      hit = text.size() >= rule.keyword.size() &&
            core::iequals(text.substr(0, rule.keyword.size()), rule.keyword);
      break;
    }
    case MatchKind::read_gis:
      hit = core::is_read_gis_command(command, rule.keyword);
      break;
  }
  // The two extra conditions can only narrow a hit. "Else If Scenario" contains IF SCENARIO, but
  // that rule's unless word ELSE turns it away and leaves it to a later rule.
  if (hit && !rule.also.empty()) hit = core::str_contains_nocase(command, rule.also);
  if (hit && !rule.unless.empty()) hit = !core::str_contains_nocase(command, rule.unless);
  return hit;
}

// Module data: none (the chain is made once and never changed).
const std::vector<CommandRule>& command_chain() {
  // Built on the first call and constant afterwards, so the pointers that find_rule hands out stay
  // valid.
  static const std::vector<CommandRule> chain = [] {
    std::vector<CommandRule> all;
    // Chain order.
    for (auto family : {domain_rules(), projection_rules(), file_rules(), definition_rules(),
                        block_rules(), bc_event_rules(), time_rules(), iteration_rules(),
                        cache_rules(), map_format_rules(), map_timing_rules(), cutoff_rules(),
                        series_rules(), scheme_rules(), stability_rules(), soils_rules(),
                        materials_rules(), resistance_rules(),
                        display_rules(), wetting_rules(), grid_solver_rules(), module_rules(),
                        coefficient_rules(), version_rules(), model_check_rules(),
                        boundary_option_rules(), restart_rules(), external_1d_rules(),
                        wind_rules(), limit_rules(), gis_grid_rules(), blockage_rules(),
                        sgs_rules(), elsewhere_rules()})
      all.insert(all.end(), family.begin(), family.end());
    return all;
  }();
  return chain;
}

const CommandRule* find_rule(std::string_view command) {
  // A later rule that would also match is never reached, so moving a family or a rule can change
  // which handler runs.
  for (const CommandRule& rule : command_chain())
    if (rule_matches(rule, command)) return &rule;
  return nullptr;
}

}  // namespace kivran::commands
