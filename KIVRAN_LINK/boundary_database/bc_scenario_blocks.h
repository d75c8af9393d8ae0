#pragma once
// IF SCENARIO / IF EVENT / ELSE IF / ELSE / END IF blocks of a boundary control file, as
// the readers that walk a .kbc line by line on their own (without the control-file walker)
// keep them: the first branch whose names match the run's scenarios or events is read,
// every other branch is passed over. The readers differ only in the location tags of their
// misplaced END IF / ELSE message, the text of their end-of-file mismatch and how they stop.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kivran::boundary_database {

struct ScenarioBlockRules {
  std::string_view no_level = "[04].";     // END IF or ELSE with no block open
  std::string_view wrong_level = "[05].";  // a block neither taken nor in its ELSE branch
  std::string_view mismatch_at_end =
      "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands "
      "while reading .kbc file.";
};

class ScenarioBlocks {
 public:
  // The reader's next command line; false at the end of the file.
  using NextLine = std::function<bool(std::string& raw, std::string& command, std::string& value)>;
  // Writes the message and ends the run; never returns.
  using Stop = std::function<void(const std::string& message)>;

  ScenarioBlocks(NextLine next, const std::vector<std::string>& scenarios,
                 const std::vector<std::string>& events, Stop stop, ScenarioBlockRules rules = {});

  // Acts on a block command and returns true; false for any other command.
  bool handle(const std::string& command, const std::string& value);
  // At the end of the file: stops with the mismatch message when a block is still open.
  void check_closed();
  int depth() const { return depth_; }

 private:
  struct Level {
    bool taken = false, in_else = false;
    std::string name;  // the matched name
  };
  bool matches(const std::string& command, const std::string& value, std::string& name) const;
  void open_block(const std::string& command, const std::string& value);
  void skip_branch(const std::string& value);
  void close_or_else(const std::string& command);
  [[noreturn]] void fail(const std::string& message) const;

  NextLine next_;
  const std::vector<std::string>& scenarios_;
  const std::vector<std::string>& events_;
  Stop stop_;
  ScenarioBlockRules rules_;
  int depth_ = 0;
  std::vector<Level> levels_;
};

}  // namespace kivran::boundary_database
