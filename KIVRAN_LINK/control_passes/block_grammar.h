#include "core/numbers.h"
#pragma once
// The block grammar that every reading of the control-file tree shares: READ FILE (and
// EVENT FILE) includes on a stack of at most ten files, the override files read after the
// main file, IF SCENARIO / IF EVENT / ELSE IF / ELSE / END IF blocks over the selected
// scenario and event names, DEFINE EVENT and DEFINE OUTPUT ZONE blocks, 1D domain blocks
// and PAUSE. One walker serves every pass; each pass states its differences in a policy.

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/paths.h"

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
  int& unit_at(int d) { return core::at1(units, d); }
  int current_unit() { return depth >= 1 ? unit_at(depth) : 0; }
  void reset() { *this = ControlFileStack{}; }
};
ControlFileStack& control_file_stack();

// The names that IF blocks are tested against: slots 1-9 scenarios, 10-18 events.
struct ScenarioEventSlots {
  std::array<std::string, kScenarioEventSlots> names;
  std::array<bool, kScenarioEventSlots> selected{};
  std::string& name(int slot) { return core::at1(names, slot); }
  bool& is_selected(int slot) { return core::at1(selected, slot); }
  void reset() { *this = ScenarioEventSlots{}; }
};
ScenarioEventSlots& scenario_event_slots();

// The layout the run's control-file tree is written in, fixed once the first pass has read
// the main file: free (command == value lines) or the old fixed-column records, each with a
// five-column code, a five-column source code and the code's own columns.
struct ControlFileLayout {
  bool fixed_columns = false;
  void reset() { *this = ControlFileLayout{}; }
};
ControlFileLayout& control_file_layout();

// One command line handed to the caller.
struct CommandLine {
  std::string raw;      // the cleaned line (variables replaced, comment cut)
  std::string command;  // trimmed
  std::string value;    // trimmed
  // A record of a fixed-column tree: `raw` holds it as written (its columns intact),
  // `command` its code (columns 1-5) and `value` its source code (columns 6-10), both
  // trimmed and in capitals.
  bool fixed_columns = false;
};

// The files one walk reads. A walk reads the control-file stack's units unless its context
// names other input: a reader that holds its files another way, or reads one file under
// line rules of its own.
class WalkInput {
 public:
  virtual ~WalkInput() = default;
  virtual int depth() const = 0;  // 1: the main file
  virtual bool at_end() = 0;      // the file being read has no record left
  // Its next record as read_control_line leaves it (cleaned, variables replaced); false
  // when the record holds no command.
  virtual bool read_line(std::string& line) = 0;
  // Its next record as written: a line passed over unread, whose references may name
  // variables that only the branch being skipped would have set.
  virtual bool read_record(std::string& record) = 0;
  virtual void open(const std::string& path) = 0;  // read next, one level deeper
  virtual void close() = 0;                        // the file being read is done with
  virtual int current_unit() const = 0;            // 0 where the files are not units
};

// The units of a control-file stack, includes opened on new units.
class UnitStackInput final : public WalkInput {
 public:
  explicit UnitStackInput(ControlFileStack& stack) : stack_(&stack) {}
  // Depth 1, every slot on the main unit; the main file rewound when asked, and its first
  // `title_records` records passed over.
  void start(bool rewind, int title_records = 0);
  int depth() const override { return stack_->depth; }
  bool at_end() override;
  bool read_line(std::string& line) override;
  bool read_record(std::string& record) override;
  void open(const std::string& path) override;
  void close() override;
  int current_unit() const override { return stack_->current_unit(); }

 private:
  ControlFileStack* stack_;
};

// One file on one unit, without includes (a reader that reads its own lines and leaves
// only its blocks to the walker).
class SingleUnitInput final : public WalkInput {
 public:
  explicit SingleUnitInput(int unit) : unit_(unit) {}
  int depth() const override { return 1; }
  bool at_end() override;
  bool read_line(std::string& line) override;
  bool read_record(std::string& record) override;
  void open(const std::string&) override {}
  void close() override {}
  int current_unit() const override { return unit_; }

 private:
  int unit_;
};

// The files of a walk whose caller decides what a line includes, each file with the folder
// its names are joined to: the main control file at depth 1 and the files included from it
// above it. The files one line includes are read before the including file's next line,
// the last first; each is opened only when the one before it has been read to its end, so
// a name standing for many files does not deepen the nesting. A file read to its end is
// closed and the walk returns to the level below. Nesting is held to kMaxNestedFiles
// levels and a file already open in the walk is refused (ERROR 0731, 0732), so a file that
// includes itself cannot loop.
class FolderStackInput final : public WalkInput {
 public:
  struct Reports {
    void (*file_finished)() = nullptr;             // an included file read to its end
    void (*refused)(std::string_view text) = nullptr;  // writes the numbered text; the run ends
  };
  // `main_unit` is open on the main control file, positioned at its first line; it stays
  // the caller's.
  FolderStackInput(int main_unit, std::string main_path, std::string main_folder, Reports reports);
  ~FolderStackInput() override;
  FolderStackInput(const FolderStackInput&) = delete;
  FolderStackInput& operator=(const FolderStackInput&) = delete;

  // Reads the file, with `folder` as its folder, before the current file's next line.
  void include(const std::string& path, const std::string& folder);
  const std::string& folder() const { return levels_.back().folder; }

  int depth() const override { return static_cast<int>(levels_.size()); }
  bool at_end() override;  // the next included file is opened first
  bool read_line(std::string& line) override;
  bool read_record(std::string& record) override;
  void open(const std::string& path) override { include(path, core::path_folder(path)); }
  void close() override;
  int current_unit() const override { return levels_.back().unit; }

 private:
  struct Pending {
    std::string path;
    std::string folder;
  };
  struct Level {
    int unit = 0;
    std::string path;
    std::string folder;
    std::vector<Pending> pending;  // files this one includes, not opened yet
  };
  void open_included(const Pending& file);
  std::vector<Level> levels_;
  Reports reports_;
};

// How one pass (or one scan of a pass) differs from the others.
struct BlockGrammarPolicy {
  // false: every line goes to the caller, whose own command chain calls the grammar
  // operations of the walker in the chain's order (the interpreter tests its commands in
  // one fixed order, in which the block keywords stand among the others).
  bool walker_dispatches = true;
  bool evaluate_blocks = true;       // false: IF/ELSE/END IF lines go to the caller untouched
  bool follow_event_files = false;   // "EVENT FILE" is an include like "READ FILE"
  bool event_definitions = false;    // DEFINE EVENT / END DEFINE
  bool skip_output_zone_blocks = false;  // DEFINE OUTPUT ZONE ... END DEFINE passed over
  bool one_d_blocks = false;         // "1D..." commands ignored, START 1D DOMAIN blocks skipped
  bool pauses = true;                // PAUSE waits (the walker passes over SIMULATION PAUSE)
  bool pause_shows_raw_line = false; // later passes: an empty line and the whole raw line
  bool read_override_files = true;
  bool rewind_main_file = true;      // false: the walk reads on from where the main file stands
  // The 1D tree: "JOLDA CONTROL FILE" is an include too (AUTO: the one beside the main
  // file), names are joined to the current folder, which is the 1D control file's own while
  // it is read; START/END 1D DOMAIN mark the 1D part of the main control file, outside of
  // which only the block commands and 1D commands are read.
  bool one_d_tree = false;
  int include_message_blank_lines = 0;   // 1D tree: before the "...redirecting input" message
  // 1D tree: the text shown on the console when an eleventh file would be opened; when
  // set, the numbered message that ends the run instead.
  std::string_view nesting_limit_message = "";
  // The tree is read as fixed-column records: the main file's first two records are passed
  // over, an "RD" record includes the file named from column 6 on, and every other record
  // goes to the caller (no IF, DEFINE or PAUSE lines exist in this layout).
  bool fixed_column_layout = false;
  // Put before "direct data input to " on the console line of an include.
  std::string_view include_line_prefix = "";
  // A misplaced END IF / ELSE / END DEFINE: the first pass and the interpreter add a console
  // line and their command error; the other passes write only the numbered message.
  bool misplaced_full_report = true;
  std::string_view misplaced_no_level = "[18].";     // ERROR 0041 suffix, no IF level open
  // Level neither taken nor in its ELSE; blank: the line closes the level.
  std::string_view misplaced_wrong_level = "[19].";
  bool if_limit_names_limit = true;  // ERROR 0042 says the limit of ten
  // A branch that is not taken is passed over to its END IF; reaching the end of the file
  // instead is ERROR 0040 (else the level stays open and reading goes on).
  bool skip_needs_end_if = true;
  // An ELSE of a taken branch skips to its END IF; reaching the end of the file instead is
  // ERROR 0040 rather than a silent end of the file. The message names the IF line's value,
  // or (else_skip_names_slot) the name that the taken branch matched.
  bool else_skip_needs_end_if = true;
  bool else_skip_names_slot = false;
  // A skipped event definition that is never closed; blank: it ends at the end of the file.
  std::string_view unclosed_skipped_definition =
      "ERROR 0028 - No \"End Define\" specified for \"Define Event Name == ";
  // ERROR 0025 (a definition outside the event file) and ERROR 0026 (one inside another).
  bool definition_faults = true;
  bool duplicate_definition_fault = true;  // ERROR 0027
  // ERROR 0027 names the event as the second DEFINE EVENT line wrote it, not as selected.
  bool duplicate_event_named_as_written = false;
  bool lone_end_define_ignored = false;  // an END DEFINE with nothing open is passed over
  // A walk that gathers what any scenario or event may need reads every branch: IF
  // SCENARIO / IF EVENT / ELSE IF / ELSE / END IF lines are passed over, and every other
  // line goes to the caller, which decides what it includes (with evaluate_blocks off).
  bool take_every_branch = false;
  // A scan that reads through every branch (before the variables and the selection are
  // known) passes over an include that holds an unresolved "<<" reference or does not
  // exist: on a selected path the next scan reports it.
  bool pass_over_unreadable_includes = false;
  bool check_balance_at_end = true;  // ERROR 0043 when an IF level is still open
  std::string_view unbalanced_message =
      "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kcf file.";
  // When set, an event definition still open at the end of the walk ends the run with
  // this text, the event's name and a closing quote.
  std::string_view unclosed_definition_at_end = "";
  // How the pass writes its numbered messages; unset: through the core message writer with
  // one empty line before, the standard command error (ERROR 2179) and the GIS exit.
  void (*post_message)(std::string_view text) = nullptr;
  void (*fatal_message)(std::string_view text) = nullptr;  // the message, then the end of the run
  void (*command_error)(const CommandLine& line) = nullptr;  // ends the run
  // An ELSE IF met while a branch is skipped, before its condition is evaluated (the
  // interpreter echoes it as a command line of its own).
  void (*else_if_met)(const CommandLine& line) = nullptr;
};

// What the walk needs to know about the run.
struct WalkContext {
  std::string control_folder;  // includes are joined to it, whichever file holds them
  std::string host_name;       // names the host-specific override file
  int log_unit = 0;            // 0 while no log is open
  WalkInput* input = nullptr;  // unset: the control-file stack
  const ScenarioEventSlots* slots = nullptr;  // the names IF blocks test; unset: the run's
  // The events whose DEFINE EVENT blocks are read (nine names and their in-use flags);
  // unset: the selected events of `slots`.
  std::span<const std::string> definition_names = {};
  std::span<const bool> definition_in_use = {};
  // 1D tree: the main control file (AUTO names the 1D control file after it), whether it
  // is itself the 1D control file, and the reader's current folder, which the walk keeps
  // (unset: control_folder).
  std::string main_control_file = {};
  bool one_d_only = false;
  std::string* current_folder = nullptr;
  // Set to the 1D control file's path when the walk enters it (the 1D result files name it).
  std::string* one_d_control_file = nullptr;
};

class BlockGrammarWalker {
 public:
  BlockGrammarWalker() = default;
  BlockGrammarWalker(const BlockGrammarPolicy& policy, WalkContext context);

  // Starts a scan: depth 1, every slot on the main unit, the main file rewound.
  void start_scan();
  // The next command that the grammar leaves to the caller; false when the scan is over
  // (main file and its override files read). The balance check runs then, per policy.
  bool next(CommandLine& line);
  // An IF SCENARIO / IF EVENT, ELSE (IF) or END IF line of a reader that reads its own
  // lines: true when the line was one, and its block has been followed.
  bool block_line(const CommandLine& line);

  // ---- the grammar operations (called by next() itself, or by the caller's chain) ----
  // READ FILE / EVENT FILE: the file joined to the control folder, one level deeper.
  void include(const CommandLine& line, bool event_file);
  // IF SCENARIO / IF EVENT: reads on in a taken branch, or skips to the branch that is.
  void open_condition(const CommandLine& line);
  // END IF / ELSE (and ELSE IF) met while reading a branch.
  void end_if_or_else(const CommandLine& line);
  // DEFINE EVENT: reads on in a selected event's block, or skips the block.
  void define_event(const CommandLine& line);
  // END DEFINE of an open event definition; false when none is open.
  bool close_event_definition();
  // END DEFINE with nothing to close: ERROR 0029 and the command error.
  [[noreturn]] void misplaced_end_define(const CommandLine& line);
  // Passes over a definition block to its END DEFINE; another DEFINE line or the end of
  // the file first ends the run with error_text + value + a closing quote.
  void skip_definition(const std::string& value, std::string_view error_text);
  // Passes over a START 1D DOMAIN block (ERROR 2321 when it never ends).
  void skip_one_d_domain(const std::string& value);
  void pause(const CommandLine& line);
  // The rest of the file being read is passed over as if it had ended (the main file: its
  // override files follow).
  void end_current_file() { end_current_ = true; }

  int if_level() const { return level_; }
  int depth() const { return input().depth(); }
  int current_unit() const { return input().current_unit(); }
  const std::string& current_folder() const;
  bool in_event_file() const { return in_event_file_; }
  bool event_definition_open() const { return definition_open_; }
  int event_definition_event() const { return definition_slot_; }  // event 1-9 of the open definition
  bool event_defined(int n) const { return core::at1(event_defined_, n); }
  bool event_definition_met() const { return definition_met_; }  // any DEFINE EVENT line

 private:
  struct IfLevel {
    bool taken = false;
    bool in_else = false;
    int slot = 0;
    std::string opening_value;  // the IF line's value, named when its END IF is missing
  };
  enum class SkipEnd { end_if, else_part, else_if, end_of_file };

  bool handle_grammar(const CommandLine& line);
  bool one_d_tree_command(const CommandLine& line);
  bool in_one_d_scope(const std::string& command) const;
  void include_one_d(const CommandLine& line);
  bool fixed_column_record(const std::string& record, CommandLine& line);
  void open_include(const std::string& path, bool event_file);
  bool end_of_file();
  void end_of_walk() const;
  ScenarioEventSlots& slots() const;
  bool definition_in_use(int n) const;
  std::string definition_name(int n) const;
  WalkInput& input() const { return context_.input != nullptr ? *context_.input : own_input_; }
  bool read_skipped(std::string& command, std::string& value, std::string* record = nullptr);
  SkipEnd skip_untaken(const std::string& value, CommandLine& else_if);
  void skip_to_end_if();
  [[noreturn]] void misplaced(std::string_view text, const CommandLine& line);
  [[noreturn]] void fail(std::string_view text) const;
  void post(std::string_view text) const;
  IfLevel& current() { return core::at1(levels_, level_); }

  BlockGrammarPolicy policy_;
  WalkContext context_;
  mutable UnitStackInput own_input_{control_file_stack()};
  int level_ = 0;
  bool else_if_continuation_ = false;
  std::array<IfLevel, kMaxIfLevels> levels_{};
  bool in_event_file_ = false;
  int event_file_depth_ = 0;
  bool definition_open_ = false;
  int definition_slot_ = 0;
  bool definition_met_ = false;
  std::array<bool, kMaxSelected> event_defined_{};
  int override_step_ = 0;
  bool end_current_ = false;
  bool main_done_ = false;
  bool in_one_d_file_ = false;  // 1D tree: reading the 1D control file (or below it)
  int one_d_file_depth_ = 0;
  std::string saved_folder_;
  bool in_one_d_domain_ = false;
};

// ---- shared helpers of the control-file readers ----------------------------------------

// True when the text file open on the unit has nothing more to read.
bool unit_at_end(int unit);
// Cleans a record read without replacing variables (for lines being skipped, whose
// references may name variables that the skipped branch would have defined) and splits it
// at "=="; false for a blank or comment line.
bool clean_skipped_record(std::string& record, std::string& command, std::string& value);
// ERROR 2179 with the line, then the end of the run.
[[noreturn]] void standard_command_error(std::string_view raw_line);
// A numbered message (one empty line before it) and the end of the run through the GIS exit.
[[noreturn]] void fatal_message(std::string_view line1, std::string_view line2 = {});
// "IF SCENARIO" or "IF EVENT" without "ELSE".
bool opens_if_block(std::string_view command);

// Looks for "_KIVRAN_Override.kcf" (blank name) or "_KIVRAN_Override_<name>.kcf" in the
// folder; true when it exists, with its path, which the console and the log are told of.
bool find_override_file(int log_unit, std::string_view name, std::string_view folder, std::string& path);

}  // namespace kivran::control_passes
