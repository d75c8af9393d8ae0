#pragma once
// The block grammar that every reading of the control-file tree shares: READ FILE (and
// EVENT FILE) includes on a stack of at most ten files, the override files read after the
// main file, IF SCENARIO / IF EVENT / ELSE IF / ELSE / END IF blocks over the selected
// scenario and event names, DEFINE EVENT and DEFINE OUTPUT ZONE blocks, 1D domain blocks
// and PAUSE. One walker serves every pass; each pass states its differences in a policy.

#include <array>
#include <string>
#include <string_view>

namespace kivran::control_passes {

inline constexpr int kMaxNestedFiles = 10;
inline constexpr int kMaxIfLevels = 10;
inline constexpr int kMaxSelected = 9;                  // scenarios 1-9, events 1-9
inline constexpr int kScenarioEventSlots = 2 * kMaxSelected;
inline constexpr int kFirstEventSlot = kMaxSelected + 1;  // slot 10 is event 1

// The nested-file stack of every control-file reader: depth 1 is the main control file.
struct ControlFileStack {
  int depth = 0;
  std::array<int, kMaxNestedFiles> units{};  // slot d (1-based) holds the unit read at depth d
  int main_unit = 0;
  int& unit_at(int d) { return units[static_cast<std::size_t>(d - 1)]; }
  int current_unit() { return depth >= 1 ? unit_at(depth) : 0; }
  void reset() { *this = ControlFileStack{}; }
};
ControlFileStack& control_file_stack();

// The names that IF blocks are tested against: slots 1-9 scenarios, 10-18 events.
struct ScenarioEventSlots {
  std::array<std::string, kScenarioEventSlots> names;
  std::array<bool, kScenarioEventSlots> selected{};
  std::string& name(int slot) { return names[static_cast<std::size_t>(slot - 1)]; }
  bool& is_selected(int slot) { return selected[static_cast<std::size_t>(slot - 1)]; }
  void reset() { *this = ScenarioEventSlots{}; }
};
ScenarioEventSlots& scenario_event_slots();

// How one pass (or one scan of a pass) differs from the others.
struct BlockGrammarPolicy {
  bool evaluate_blocks = true;       // false: IF/ELSE/END IF lines go to the caller untouched
  bool follow_event_files = false;   // "EVENT FILE" is an include like "READ FILE"
  bool event_definitions = false;    // DEFINE EVENT / END DEFINE
  bool skip_output_zone_blocks = false;  // DEFINE OUTPUT ZONE ... END DEFINE passed over
  bool one_d_blocks = false;         // "1D..." commands ignored, START 1D DOMAIN blocks skipped
  bool pauses = true;                // PAUSE waits (SIMULATION PAUSE is always ignored)
  bool pause_shows_raw_line = false; // later passes: an empty line and the whole raw line
  bool read_override_files = true;
  // A misplaced END IF / ELSE / END DEFINE: the first pass adds a console line and the
  // standard command error; the later passes write only the numbered message.
  bool misplaced_full_report = true;
  std::string_view misplaced_no_level = "[18].";     // ERROR 0041 suffix, no IF level open
  std::string_view misplaced_wrong_level = "[19].";  // level neither taken nor in its ELSE
  // An ELSE of a taken branch skips to its END IF; reaching the end of the file instead is
  // ERROR 0040 rather than a silent end of the file.
  bool else_skip_needs_end_if = true;
  // A scan that reads through every branch (before the variables and the selection are
  // known) passes over an include that holds an unresolved "<<" reference or does not
  // exist: on a selected path the next scan reports it.
  bool pass_over_unreadable_includes = false;
  bool check_balance_at_end = true;  // ERROR 0043 when an IF level is still open
};

// What the walk needs to know about the run.
struct WalkContext {
  std::string control_folder;  // includes are joined to it, whichever file holds them
  std::string host_name;       // names the host-specific override file
  int log_unit = 0;            // 0 while no log is open
};

// One command line handed to the caller.
struct CommandLine {
  std::string raw;      // the cleaned line (variables replaced, comment cut)
  std::string command;  // trimmed
  std::string value;    // trimmed
};

class BlockGrammarWalker {
 public:
  BlockGrammarWalker(const BlockGrammarPolicy& policy, WalkContext context);

  // Starts a scan: depth 1, every slot on the main unit, the main file rewound.
  void start_scan();
  // The next command that the grammar leaves to the caller; false when the scan is over
  // (main file and its override files read). The balance check runs then, per policy.
  bool next(CommandLine& line);

  int if_level() const { return level_; }
  bool in_event_file() const { return in_event_file_; }

 private:
  struct IfLevel {
    bool taken = false;
    bool in_else = false;
    int slot = 0;
    std::string opening_value;  // the IF line's value, named when its END IF is missing
  };
  enum class SkipEnd { end_if, else_part, else_if };

  bool handle_grammar(const CommandLine& line);
  bool end_of_file();
  void include(const CommandLine& line, bool event_file);
  void open_condition(std::string command, std::string value);
  SkipEnd skip_untaken(const std::string& value, std::string& next_command, std::string& next_value);
  void end_if_or_else(const CommandLine& line);
  void skip_to_end_if();
  void define_event(const CommandLine& line);
  void end_define(const CommandLine& line);
  void skip_definition(const std::string& value, std::string_view error_text);
  void skip_one_d_domain(const std::string& value);
  void pause(const CommandLine& line);
  void misplaced(std::string_view suffix, const CommandLine& line);
  IfLevel& current() { return levels_[static_cast<std::size_t>(level_ - 1)]; }

  BlockGrammarPolicy policy_;
  WalkContext context_;
  int level_ = 0;
  bool else_if_continuation_ = false;
  std::array<IfLevel, kMaxIfLevels> levels_{};
  bool in_event_file_ = false;
  int event_file_depth_ = 0;
  bool definition_open_ = false;
  int definition_slot_ = 0;
  std::array<bool, kMaxSelected> event_defined_{};
  int override_step_ = 0;
};

// ---- shared helpers of the control-file readers ----------------------------------------

// True when the text file open on the unit has nothing more to read.
bool unit_at_end(int unit);
// Reads one record and cleans it without replacing variables (for lines being skipped,
// whose references may name variables that the skipped branch would have defined).
// Splits it at "=="; false for a blank or comment line.
bool read_skipped_line(int unit, std::string& command, std::string& value);
// ERROR 2179 with the line, then the end of the run.
[[noreturn]] void standard_command_error(std::string_view raw_line);
// A numbered message (one empty line before it) and the end of the run through the GIS exit.
[[noreturn]] void fatal_message(std::string_view line1, std::string_view line2 = {});
// "IF SCENARIO" or "IF EVENT" without "ELSE".
bool opens_if_block(std::string_view command);

// Looks for "_KIVRAN_Override.kcf" (blank name) or "_KIVRAN_Override_<name>.kcf" in the
// folder; when it exists, opens it one level above `depth`, which it raises. True when a
// file was opened; `new_slot` and `current_unit` then name the stack slot and its unit.
bool open_override_file(int log_unit, std::string_view name, std::string_view folder, int& depth,
                        int& new_slot, int& current_unit);

}  // namespace kivran::control_passes
