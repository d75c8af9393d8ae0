#pragma once
// A boundary control file (.kbc) read line by line, as the sizing pass, the boundary reader
// and the scan for automatic 1D nodes all read it: its IF SCENARIO / IF EVENT blocks are
// followed by the control files' block walker, so the three read the same lines.

#include <string>
#include <string_view>
#include <vector>

#include "control_passes/block_grammar.h"

namespace kivran::boundary_database {

// The fixed-field record types: a line that starts with one and has no "==" is a record,
// never a malformed command.
inline constexpr std::string_view kFixedRecordTypes = "HS HT HQ HX QC QT SX ST RF VG VC VT WT";

// True when the raw line opens with one of the fixed-field record types.
bool opens_with_record_type(const std::string& raw);

class ScenarioBlocks {
 public:
  // Reads the .kbc open on `unit`. `scenarios` and `events` are the run's nine slots each
  // (blank when unused). The two location tags tell the readers' ERROR 0041 apart
  // ("[04]"/"[05]", "[06]"/"[07]" or "[08]"/"[09]").
  ScenarioBlocks(int unit, const std::vector<std::string>& scenarios, const std::vector<std::string>& events,
                 std::string_view tag_top, std::string_view tag_level);
  ScenarioBlocks(const ScenarioBlocks&) = delete;
  ScenarioBlocks& operator=(const ScenarioBlocks&) = delete;

  // The next line with a command: `raw` as read, the command and the value (neither
  // trimmed); a fixed-field record comes whole as its command, with no value, unless
  // records are passed over. False at the end of the file.
  bool next(std::string& raw, std::string& command, std::string& value, bool skip_records = false);
  // True when the command opens, switches or closes a block; the block is then followed.
  bool handle(const std::string& command, const std::string& value);
  int depth() const { return walker_.if_level(); }

 private:
  int unit_;
  std::string tag_top_, tag_level_;  // with the message's full stop
  control_passes::ScenarioEventSlots slots_;
  control_passes::SingleUnitInput input_;
  control_passes::BlockGrammarWalker walker_;
};

}  // namespace kivran::boundary_database
