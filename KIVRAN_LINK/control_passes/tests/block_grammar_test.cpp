// The block grammar as the first pass walks it: which branches, definitions and includes
// are read, and the numbered messages that end a run on a malformed tree.

#include <algorithm>

#include "core/numbers.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;
using Files = std::map<std::string, std::string>;
using Names = std::map<int, std::string>;

// The Set Variable entries left after the pass, built-ins left out, as NAME=VALUE.
std::vector<std::string> user_variables() {
  // The result keeps the table's own order, so comparing it with an expected list also checks the
  // order in which the variables were first entered. A variable set twice holds one entry with its
  // last value, as V set to 1 and then 2 gives only V=2.
  std::vector<std::string> out;
  const core::VariablesTable& t = core::variables_table();
  // Entries count from 1, so the loop includes variable_count itself, and core::at1 takes the same
  // one-based number.
  for (int k = 1; k <= t.variable_count; ++k) {
    const std::string& name = core::at1(t.variable_names, k);
    // Built-in names start with a tilde. Without this test a case that selects a scenario would
    // also have to list entries such as ~S~ and ~S1~ among its expected variables.
    if (name.starts_with("~")) continue;
    out.push_back(name + "=" + core::at1(t.variable_values, k));
  }
  return out;
}

// ---- branches that are read ----------------------------------------------------------

struct WalkCase {
  // Becomes the last part of the test's name, so it must be unique in the list and hold only
  // letters, digits and underscores.
  const char* name;
  Files files;  // "m.kcf" is the main control file
  // The key is the number of the scenario and the value its name. Numbers may have gaps: {1, "Q"}
  // with {3, "B"} leaves the second one unselected.
  Names scenarios;
  Names events;
  // Expected NAME=VALUE entries in table order, with the names in upper case.
  std::vector<std::string> variables;
};

// Joins the per-test set-up of PassesTest with one WalkCase as the parameter.
class BlockWalk : public PassesTest, public ::testing::WithParamInterface<WalkCase> {};

// The files and the selection must be in place before the pass runs, since it reads both. A depth
// of 1 at the end shows that each include and override file has been left again and only the main
// file is still on the stack.
TEST_P(BlockWalk, ReadsTheSelectedBranchesOnly) {
  const WalkCase& c = GetParam();
  for (const auto& [name, text] : c.files) file(name, text);
  select(c.scenarios, c.events);
  run_first_pass("m.kcf");
  EXPECT_EQ(user_variables(), c.variables);
  EXPECT_EQ(control_file_stack().depth, 1);
}

// One block with three outcomes. Scenario b takes the first branch, because the value is split at
// the bar and compared without regard to case; C takes the Else If; a name such as D reaches the
// plain Else.
const std::string kIfChain =
    "If Scenario == X | B\n Set Variable V == b\n"
    "Else If Scenario == C\n Set Variable V == c\n"
    "Else\n Set Variable V == other\nEnd If\n";

INSTANTIATE_TEST_SUITE_P(
    FirstPass, BlockWalk,
    ::testing::Values(
        WalkCase{"any_field_of_the_value_matches", {{"m.kcf", kIfChain}}, {{1, "b"}}, {}, {"V=b"}},
        WalkCase{"else_if_after_an_untaken_branch", {{"m.kcf", kIfChain}}, {{1, "C"}}, {}, {"V=c"}},
        WalkCase{"plain_else", {{"m.kcf", kIfChain}}, {{1, "D"}}, {}, {"V=other"}},
        WalkCase{"nothing_selected_skips_every_branch", {{"m.kcf", kIfChain + "Set Variable W == w\n"}}, {}, {},
                 {"V=other", "W=w"}},
        WalkCase{"any_selected_slot_matches", {{"m.kcf", kIfChain}}, {{1, "Q"}, {3, "B"}}, {}, {"V=b"}},
        WalkCase{"else_inside_a_skipped_nested_block_stays_inside",
                 {{"m.kcf",
                   "If Scenario == Z\n If Scenario == B\n  Set Variable V == no\n Else\n  Set Variable V == no2\n"
                   " End If\nElse\n Set Variable V == outer_else\nEnd If\n"}},
                 {{1, "B"}},
                 {},
                 {"V=outer_else"}},
        WalkCase{"event_blocks_test_the_events",
                 {{"m.kcf", "If Event == Q1 | Q2\n Set Variable V == ev\nEnd If\nIf Scenario == Q2\n Set "
                            "Variable W == no\nEnd If\n"}},
                 {},
                 {{2, "Q2"}},
                 {"V=ev"}},
        WalkCase{"a_second_definition_replaces_the_value",
                 {{"m.kcf", "Set Variable V == 1\nSet Variable v == 2\n"}}, {}, {}, {"V=2"}},
        WalkCase{"includes_are_read_where_they_stand_and_not_in_skipped_branches",
                 {{"m.kcf", "Read File == a.kcf\nIf Scenario == Z\n Read File == missing.kcf\nEnd If\n"
                            "Set Variable C == after\n"},
                  {"a.kcf", "Set Variable A == <<~s1~>>\n"}},
                 {{1, "s"}},
                 {},
                 {"A=s", "C=after"}},
        WalkCase{"model_scenario_selects_before_the_variables_are_known",
                 {{"m.kcf", "Model Scenario == B\nRead File == inc_<<~s1~>>.kcf\n"},
                  {"inc_B.kcf", "If Scenario == B\n Set Variable V == fromB\nEnd If\n"}},
                 {},
                 {},
                 {"V=fromB"}},
        WalkCase{"the_general_override_file_comes_after_the_main_file",
                 {{"m.kcf", "Set Variable V == main\n"}, {"_KIVRAN_Override.kcf", "Set Variable V == override\n"}},
                 {},
                 {},
                 {"V=override"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The files form a chain in which m.kcf reads f1, f1 reads f2 and so on to f9, ten open files with
// the main one. Only f9 sets a variable, so finding it proves that the deepest level was read.
TEST_F(PassesTest, NineIncludeLevelsBelowTheMainFileAreAccepted) {
  file("m.kcf", "Read File == f1.kcf\n");
  for (int k = 1; k <= 9; ++k) {
    // For k from 1 to 8 the file includes its successor, f8 naming f9; at k = 9 the chain ends
    // with the definition instead of another include.
    const std::string next = k < 9 ? "Read File == f" + std::to_string(k + 1) + ".kcf\n" : "Set Variable Deep == 9\n";
    file("f" + std::to_string(k) + ".kcf", next);
  }
  run_first_pass("m.kcf");
  // The name is written as Deep in the file but is stored in upper case.
  EXPECT_EQ(user_variables(), std::vector<std::string>{"DEEP=9"});
}

// The exact count covers three things: the selected Pause prompts in two scans, the one in the
// unselected Z branch adds nothing, and Simulation Pause is not taken for a Pause command.
TEST_F(PassesTest, PauseInASelectedPartPromptsOnceInEachOfTwoScans) {
  file("m.kcf", "Pause == Check the inputs\nIf Scenario == Z\n Pause == never\nEnd If\nSimulation Pause == 1\n");
  run_first_pass("m.kcf");
  std::size_t prompts = 0;
  for (auto at = out().find("Press Enter to Continue"); at != std::string::npos;
       at = out().find("Press Enter to Continue", at + 1))
    ++prompts;
  EXPECT_EQ(prompts, 2u);
  // The skipped command's text must not be shown either, even without a prompt.
  EXPECT_EQ(out().find("never"), std::string::npos);
}

// Two built-ins (~S~ and ~S1~) and 98 user variables fill the table.
std::string ninety_eight_variables() {
  std::string text;
  for (int k = 1; k <= 98; ++k) text += "Set Variable V" + std::to_string(k) + " == " + std::to_string(k) + "\n";
  return text;
}

// The boundary case: 98 user variables and the two built-ins make exactly 100, which must still
// fit.
TEST_F(PassesTest, HundredthVariableIsAccepted) {
  file("m.kcf", ninety_eight_variables());
  // The selected scenario is part of the arithmetic, as it brings in the two built-in entries.
  select({{1, "A"}}, {});
  run_first_pass("m.kcf");
  EXPECT_EQ(core::variables_table().variable_count, core::kMaxVariables);
}

TEST_F(PassesTest, VariableBeyondTheHundredthEndsTheRun) {
  // The table is already full when these two lines are reached. Setting V1 again reuses its entry
  // and is accepted, while Extra would need entry 101 and ends the run.
  file("m.kcf", ninety_eight_variables() + "Set Variable V1 == again\nSet Variable Extra == 1\n");
  select({{1, "A"}}, {});
  const std::string o = fatal([&] { run_first_pass("m.kcf"); });
  EXPECT_NE(o.find("Overwriting value of Variable V1 with again"), std::string::npos);
  EXPECT_NE(o.find("ERROR 0017 - Exceeded limit of 100 variables using Set Variable =="), std::string::npos);
  EXPECT_NE(o.find("Line: Set Variable Extra == 1"), std::string::npos);
}

// ---- malformed trees -------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  Files files;
  // Cases differ from the default when the file name itself carries a token, such as m_~s2~.kcf.
  // The fields are filled by position, so a case that gives a selection has to state this one too.
  std::string main = "m.kcf";
  Names scenarios;
  Names events;
  // Each text is searched for only after the end of the one before it, so listing them in another
  // order fails.
  std::vector<std::string> expected;  // console texts, in order
};

class BlockErrors : public PassesTest, public ::testing::WithParamInterface<ErrorCase> {};

// Runs the pass inside fatal, which hands back the console text of the ended run, and then looks
// for the expected texts in sequence. Other output may stand between them.
TEST_P(BlockErrors, EndTheRunWithTheirNumberedMessage) {
  const ErrorCase& c = GetParam();
  for (const auto& [name, text] : c.files) file(name, text);
  select(c.scenarios, c.events);
  const std::string o = fatal([&] { run_first_pass(c.main); });
  std::size_t at = 0;
  for (const std::string& text : c.expected) {
    const auto found = o.find(text, at);
    // Has to stop the test here: with npos the next start position would wrap round to a small
    // number and the later searches would mean nothing.
    ASSERT_NE(found, std::string::npos) << "missing: " << text << "\n" << o;
    // Moves past the whole match, so one stretch of output cannot satisfy two expected texts.
    at = found + text.size();
  }
}

// Scenarios and events share one type, so the position in the case decides the meaning: this goes
// in the scenario place, kQ100 in the event place.
const Names kA = {{1, "A"}};
const Names kQ100 = {{1, "Q100"}};

// Numbers 0026, 0040 and 0042 each occur with different wording, so the cases compare the text as
// well as the number. An open block gives 0043 when its branch was being read, but 0040 when the
// rest was being skipped, which includes the Else after a taken branch. The eleven If lines all
// match scenario A, so each opens a further level and the last exceeds the limit of 10. Q100 and
// q100 count as the same event. An unselected definition must be closed as well, as Q010 shows.
INSTANTIATE_TEST_SUITE_P(
    FirstPass, BlockErrors,
    ::testing::Values(
        ErrorCase{"file_that_includes_itself",
                  {{"m.kcf", "Read File == m.kcf\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files)."}},
        ErrorCase{"eleven_if_levels",
                  {{"m.kcf", [] {
                      std::string t;
                      for (int k = 0; k < 11; ++k) t += "If Scenario == A\n";
                      return t;
                    }()}},
                  "m.kcf",
                  kA,
                  {},
                  {"ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels."}},
        ErrorCase{"end_if_without_if",
                  {{"m.kcf", "Set Variable V == 1\nEnd If\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"invalid End If or Else", "ERROR 0041 - \"End If\" or \"Else\" found in incorrect location [18].",
                   "ERROR 2179 - Reading parameter(s) or option for command below, or command is ambiguous.",
                   "Line = End If"}},
        ErrorCase{"taken_branch_never_closed",
                  {{"m.kcf", "If Scenario == A\nSet Variable V == 1\n"}},
                  "m.kcf",
                  kA,
                  {},
                  {"ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands in .kcf file."}},
        ErrorCase{"skipped_branch_never_closed",
                  {{"m.kcf", "If Scenario == B | C\nSet Variable V == 1\n"}},
                  "m.kcf",
                  kA,
                  {},
                  {"skipping scenario \"B | C\"",
                   "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == B | C\""}},
        ErrorCase{"else_of_a_taken_branch_never_closed",
                  {{"m.kcf", "If Scenario == A\nSet Variable V == 1\nElse\nSet Variable V == 2\n"}},
                  "m.kcf",
                  kA,
                  {},
                  {"finished including scenario \"A\"",
                   "ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\""}},
        ErrorCase{"scenario_token_without_a_scenario",
                  {{"m_~s2~.kcf", "Set Variable V == 1\n"}},
                  "m_~s2~.kcf",
                  kA,
                  {},
                  {"ERROR 0022 - No Scenario Name specified for ~s2~ in input filename.", "Input filename: \""}},
        ErrorCase{"event_token_without_an_event",
                  {{"m_~E~.kcf", "Set Variable V == 1\n"}},
                  "m_~E~.kcf",
                  {},
                  {},
                  {"ERROR 0021 - No Event Name specified for ~e~ in input filename."}},
        ErrorCase{"scenario_name_that_leaves_the_folder",
                  {{"m.kcf", "Set Variable V == 1\n"}},
                  "m.kcf",
                  {{1, "..\\x"}},
                  {},
                  {"ERROR 0053 - Scenario name \"..\\x\" cannot be used in file names"}},
        ErrorCase{"event_name_with_a_folder",
                  {{"m.kcf", "Model Event == Q100 | sub/Q1\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 0053 - Event name \"sub/Q1\" cannot be used in file names"}},
        ErrorCase{"definition_outside_the_event_file",
                  {{"m.kcf", "Define Event == Q100\nEnd Define\n"}},
                  "m.kcf",
                  {},
                  kQ100,
                  {"ERROR 0025 - \"Define Event == \" can only occur in the \"Event File == \" file."}},
        ErrorCase{"event_defined_twice",
                  {{"m.kcf", "Event File == e.kef\n"},
                   {"e.kef", "Define Event == Q100\nEnd Define\nDefine Event == q100\nEnd Define\n"}},
                  "m.kcf",
                  {},
                  kQ100,
                  {"found definition for \"Q100\"", "ERROR 0027 - Event \"Q100\" defined more than once."}},
        ErrorCase{"definition_left_open",
                  {{"m.kcf", "Event File == e.kef\n"}, {"e.kef", "Define Event == Q100\nDefine Event == Q010\n"}},
                  "m.kcf",
                  {},
                  kQ100,
                  {"ERROR 0026 - No \"End Define\" specified for \"Define Event == Q100\""}},
        ErrorCase{"skipped_definition_not_closed",
                  {{"m.kcf", "Event File == e.kef\n"}, {"e.kef", "Define Event == Q010\nLog Folder == x\n"}},
                  "m.kcf",
                  {},
                  kQ100,
                  {"skipping definition for \"Q010\"",
                   "ERROR 0028 - No \"End Define\" specified for \"Define Event Name == Q010\""}},
        ErrorCase{"end_define_without_definition",
                  {{"m.kcf", "End Define\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"invalid End Define", "ERROR 0029 - \"End Define\" found in incorrect location.",
                   "ERROR 2179"}},
        ErrorCase{"output_zone_block_not_closed",
                  {{"m.kcf", "Define Output Zone == Z1\nMap Output Format == ASC\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == Z1\""}},
        ErrorCase{"one_d_domain_not_closed",
                  {{"m.kcf", "Start 1D Domain == net\nLog Folder == x\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 2321 - No \"End 1D Domain\" specified for \"Start 1D Domain == net\""}},
        ErrorCase{"blank_variable_name",
                  {{"m.kcf", "Set Variable == 3\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 0016 - Variable name is blank in Set Variable ==", "Line: Set Variable == 3"}},
        ErrorCase{"blank_model_output_zone",
                  {{"m.kcf", "Model Output Zone == A | | C\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"ERROR 0042 - Blank Model Output Zone found.", "Line: \"Model Output Zone == A | | C\"."}},
        ErrorCase{"missing_include",
                  {{"m.kcf", "Read File == nothere.kcf\n"}},
                  "m.kcf",
                  {},
                  {},
                  {"direct data input to", "nothere.kcf"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
