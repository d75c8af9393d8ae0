#include "boundary_database/bc_scenario_blocks.h"

#include <exception>

#include "core/console.h"
#include "core/text.h"

namespace kivran::boundary_database {

namespace {

constexpr int kMaxDepth = 10;

using core::str_contains_nocase;

bool is_if(const std::string& command) {
  return str_contains_nocase(command, "IF SCENARIO") || str_contains_nocase(command, "IF EVENT");
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

ScenarioBlocks::ScenarioBlocks(NextLine next, const std::vector<std::string>& scenarios,
                               const std::vector<std::string>& events, Stop stop, ScenarioBlockRules rules)
    : next_(std::move(next)),
      scenarios_(scenarios),
      events_(events),
      stop_(std::move(stop)),
      rules_(rules),
      levels_(kMaxDepth + 1) {}

void ScenarioBlocks::fail(const std::string& message) const {
  stop_(message);
  std::terminate();  // a stop that returned would read on in the wrong branch
}

bool ScenarioBlocks::handle(const std::string& command, const std::string& value) {
  if (is_if(command)) {
    if (str_contains_nocase(command, "ELSE"))
      close_or_else(command);
    else
      open_block(command, value);
    return true;
  }
  if (str_contains_nocase(command, "END IF") || str_contains_nocase(command, "ELSE")) {
    close_or_else(command);
    return true;
  }
  return false;
}

void ScenarioBlocks::check_closed() {
  if (depth_ != 0) fail(std::string(rules_.mismatch_at_end));
}

bool ScenarioBlocks::matches(const std::string& command, const std::string& value, std::string& name) const {
  const std::vector<std::string>& names = str_contains_nocase(command, "SCENARIO") ? scenarios_ : events_;
  const std::string v = core::str_adjustl_trim(value);
  const int fields = core::count_substring(v, "|") + 1;
  for (const std::string& n : names) {
    const std::string_view candidate = core::trim(n);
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

void ScenarioBlocks::open_block(const std::string& command, const std::string& value) {
  if (++depth_ > kMaxDepth) fail("ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels.");
  Level& l = levels_[static_cast<std::size_t>(depth_)];
  l = Level{};
  if (matches(command, value, l.name)) {
    l.taken = true;
    core::console_line("including scenario " + quoted(core::str_adjustl_trim(value)));
    return;
  }
  skip_branch(value);
}

// Passes over an untaken branch to its END IF, or to an ELSE IF that matches, or to ELSE.
void ScenarioBlocks::skip_branch(const std::string& if_value) {
  core::console_line("skipping scenario " + quoted(core::str_adjustl_trim(if_value)));
  std::string raw, command, value;
  int nested = 0;
  while (next_(raw, command, value)) {
    const bool opens = is_if(command);
    const bool is_else = str_contains_nocase(command, "ELSE");
    if (opens && !is_else) {
      ++nested;
    } else if (str_contains_nocase(command, "END IF")) {
      if (nested == 0) {
        --depth_;
        return;
      }
      --nested;
    } else if (is_else && nested == 0) {
      Level& l = levels_[static_cast<std::size_t>(depth_)];
      if (opens) {
        if (matches(command, value, l.name)) {
          l.taken = true;
          core::console_line("including scenario " + quoted(core::str_adjustl_trim(value)));
          return;
        }
        core::console_line("skipping scenario " + quoted(core::str_adjustl_trim(value)));
        continue;
      }
      l.in_else = true;
      return;
    }
  }
  fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " +
       core::str_adjustl_trim(if_value) + "\"");
}

void ScenarioBlocks::close_or_else(const std::string& command) {
  if (depth_ < 1)
    fail("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " + std::string(rules_.no_level));
  Level& l = levels_[static_cast<std::size_t>(depth_)];
  if (l.taken) {
    l.taken = false;
    core::console_line("finished including scenario " + quoted(l.name));
    if (str_contains_nocase(command, "ELSE")) {
      // A later branch of a block already read: passed over to the block's END IF.
      std::string raw, cmd, value;
      int nested = 0;
      bool closed = false;
      while (!closed && next_(raw, cmd, value)) {
        if (is_if(cmd) && !str_contains_nocase(cmd, "ELSE"))
          ++nested;
        else if (str_contains_nocase(cmd, "END IF")) {
          if (nested == 0)
            closed = true;
          else
            --nested;
        }
      }
      if (!closed)
        fail("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == " + l.name + "\"");
    }
  } else if (l.in_else) {
    l.in_else = false;
  } else {
    fail("ERROR 0041 - \"End If\" or \"Else\" found in incorrect location " +
         std::string(rules_.wrong_level));
  }
  --depth_;
}

}  // namespace kivran::boundary_database
