#include "boundary_database/bc_scenario_blocks.h"

#include "core/console.h"
#include "core/messages.h"
#include "core/text.h"
#include "gis/gis_exits.h"

namespace kivran::boundary_database {

using core::str_contains_nocase;

namespace {
bool opens(const std::string& c) {
  return (str_contains_nocase(c, "IF SCENARIO") || str_contains_nocase(c, "IF EVENT")) &&
         !str_contains_nocase(c, "ELSE");
}
}  // namespace

ScenarioBlocks::ScenarioBlocks(std::vector<std::string> scenarios, std::vector<std::string> events,
                               NextLine next, std::string tag_top, std::string tag_level)
    : scenarios_(std::move(scenarios)),
      events_(std::move(events)),
      next_(std::move(next)),
      tag_top_(std::move(tag_top)),
      tag_level_(std::move(tag_level)) {}

void ScenarioBlocks::stop(const std::string& message) const {
  core::post_message(1, message);
  gis::gisExits();
}

bool ScenarioBlocks::handle(const std::string& command, const std::string& value) {
  if (opens(command)) {
    open(command, value);
    return true;
  }
  if (str_contains_nocase(command, "END IF") || str_contains_nocase(command, "ELSE")) {
    close_or_else(command);
    return true;
  }
  return false;
}

bool ScenarioBlocks::matches(const std::string& command, const std::string& value, std::string& name) const {
  const std::vector<std::string>& names = str_contains_nocase(command, "SCENARIO") ? scenarios_ : events_;
  const std::string v = core::str_adjustl_trim(value);
  const int fields = core::count_substring(v, "|") + 1;
  for (const std::string& slot : names) {
    const std::string_view candidate = core::trim(slot);
    if (candidate.empty()) continue;
    for (int k = 1; k <= fields; ++k) {
      if (core::str_equal_nocase(core::trim(core::get_field(v, '|', k)), candidate)) {
        name = std::string(candidate);
        return true;
      }
    }
  }
  return false;
}

void ScenarioBlocks::open(const std::string& command, const std::string& value) {
  if (++depth_ > kMaxIfDepth)
    stop("ERROR 0042 - Exceeded limit of " + std::to_string(kMaxIfDepth) +
         " nested If Scenario/If Event levels.");
  Level& l = levels_[static_cast<std::size_t>(depth_)];
  l = Level{};
  if (matches(command, value, l.name)) {
    l.taken = true;
    core::console_line("including scenario \"" + core::str_adjustl_trim(value) + "\"");
    return;
  }
  skip_branch(value);
}

// Skips the lines of a branch that is not taken, up to its END IF or to an ELSE at its own
// level, which is evaluated in turn.
void ScenarioBlocks::skip_branch(const std::string& if_value) {
  core::console_line("skipping scenario \"" + core::str_adjustl_trim(if_value) + "\"");
  std::string raw, command, value;
  int nested = 0;
  while (next_(raw, command, value)) {
    if (opens(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) {
        --depth_;
        return;
      }
      --nested;
    } else if (str_contains_nocase(command, "ELSE") && nested == 0) {
      Level& l = levels_[static_cast<std::size_t>(depth_)];
      const std::string rest = core::str_replace_first_nocase(command, "ELSE", "");
      if (str_contains_nocase(rest, "IF SCENARIO") || str_contains_nocase(rest, "IF EVENT")) {
        if (matches(rest, value, l.name)) {
          l.taken = true;
          core::console_line("including scenario \"" + core::str_adjustl_trim(value) + "\"");
          return;
        }
        core::console_line("skipping scenario \"" + core::str_adjustl_trim(value) + "\"");
        continue;
      }
      l.in_else = true;
      return;
    }
  }
  stop("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " +
       core::str_adjustl_trim(if_value) + "\"");
}

void ScenarioBlocks::skip_to_end_if(const std::string& name) {
  std::string raw, command, value;
  int nested = 0;
  while (next_(raw, command, value)) {
    if (opens(command)) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) return;
      --nested;
    }
  }
  stop("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + name + "\"");
}

void ScenarioBlocks::close_or_else(const std::string& command) {
  if (depth_ < 1) stop("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " + tag_top_ + ".");
  Level& l = levels_[static_cast<std::size_t>(depth_)];
  if (l.taken) {
    l.taken = false;
    core::console_line("finished including scenario \"" + l.name + "\"");
    if (str_contains_nocase(command, "ELSE")) skip_to_end_if(l.name);
  } else if (l.in_else) {
    l.in_else = false;
  } else {
    stop("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " + tag_level_ + ".");
  }
  --depth_;
}

}  // namespace kivran::boundary_database
