#pragma once
// IF SCENARIO / IF EVENT blocks of a boundary control file, as the sizing pass and the
// boundary reader both follow them: which branch is read, which lines are skipped, and the
// faults of a badly nested file. One implementation, so the two readers always read the
// same lines.

#include <functional>
#include <string>
#include <vector>

namespace kivran::boundary_database {

inline constexpr int kMaxIfDepth = 10;

class ScenarioBlocks {
 public:
  // Reads the next line's raw text, command and value; false at the end of the file.
  using NextLine = std::function<bool(std::string& raw, std::string& command, std::string& value)>;
  // `scenarios` and `events` are the run's nine slots each (blank when unused). The two
  // location tags tell the readers' ERROR 0041 apart ("[04]"/"[05]" or "[08]"/"[09]").
  ScenarioBlocks(std::vector<std::string> scenarios, std::vector<std::string> events, NextLine next,
                 std::string tag_top, std::string tag_level);

  // True when the command opens, switches or closes a block; the block is then handled.
  bool handle(const std::string& command, const std::string& value);
  int depth() const { return depth_; }

 private:
  struct Level {
    bool taken = false, in_else = false;
    std::string name;
  };
  std::vector<std::string> scenarios_, events_;
  NextLine next_;
  std::string tag_top_, tag_level_;
  int depth_ = 0;
  std::vector<Level> levels_ = std::vector<Level>(kMaxIfDepth + 1);

  bool matches(const std::string& command, const std::string& value, std::string& name) const;
  void open(const std::string& command, const std::string& value);
  void skip_branch(const std::string& value);
  void close_or_else(const std::string& command);
  void skip_to_end_if(const std::string& name);
  [[noreturn]] void stop(const std::string& message) const;
};

}  // namespace kivran::boundary_database
