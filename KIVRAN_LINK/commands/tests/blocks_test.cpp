// The frame over whole control-file trees: domain blocks, output zones, times against the
// command-line switches, nested includes, override files, scenario and event blocks and
// event definitions.

#include "interpreter_test_support.h"

namespace kivran::testing {
namespace {

// Feeds whole control-file inputs to the interpreter and checks the settings, echo text and
// numbered errors that result. A test first puts its selections in place (output zones, scenario
// and event slots, time switches) and writes its include or override files, because blocks are
// taken or skipped against those selections while the input is read. It then calls interpret for
// input that must succeed, or fatal_interpret for input that must end the run and whose text it
// searches. Results are read afterwards through cs(), out() and the interpreter state.
class ModelTree : public InterpreterTest {
 protected:
  void run_two_domains() {
    // The zone has to be selected before the file is read, since a definition for a zone that is
    // not selected is skipped and would leave nothing to check.
    settings().model_output_zones = {"Town"};
    interpret_file((data_dir() / "two_domains" / "model.kcf").string());
  }
  // Expected paths start from the run's own control folder, so the checks do not depend on where
  // the test data lies.
  std::string joined(const std::string& name) { return core::path_join(run().control_folder, name); }
};

TEST_F(ModelTree, TwoDomainsZoneTimesAndNestedIncludes) {
  run_two_domains();
  const auto& dom = cs().domains;
  EXPECT_EQ(dom.two_d_domain_count, 2);
  EXPECT_EQ(dom.two_d_domain_name[0], "Outer");
  EXPECT_EQ(dom.two_d_domain_name[1], "Domain_002");
  // Parents are numbered from 1 with 0 for none, while the arrays start at 0: the value 1 at index
  // 1 names "Outer" at index 0.
  EXPECT_EQ(dom.domain_parent[0], 0);
  EXPECT_EQ(dom.domain_parent[1], 1);
  EXPECT_TRUE(dom.domain_has_embedded[0]);
  EXPECT_FALSE(dom.domain_has_embedded[1]);
  EXPECT_TRUE(dom.embedded_domains);
  EXPECT_DOUBLE_EQ(dom.cell_size_reduction_factor[1], 2.0);
  EXPECT_EQ(cs().files.geometry_control_file[0], joined("model\\outer.kgc"));
  EXPECT_EQ(cs().files.geometry_control_file[1], joined("model\\inner.kgc"));
  EXPECT_TRUE(cs().files.uses_geometry_control_file);
  EXPECT_EQ(cs().files.bc_control_file[0], joined("model\\outer.kbc"));
  EXPECT_DOUBLE_EQ(cs().times.domain_timestep[0], 4.0);
  EXPECT_DOUBLE_EQ(cs().times.domain_timestep[1], 2.0);
  // No third domain exists, so its entry keeps the unset value -1. The model-wide timestep stays
  // at -1 too, because a Timestep inside a domain block goes to that domain's entry.
  EXPECT_DOUBLE_EQ(cs().times.domain_timestep[2], -1.0);
  EXPECT_DOUBLE_EQ(cs().times.timestep, -1.0);

  // Includes two levels down, each name joined to the main folder.
  EXPECT_DOUBLE_EQ(cs().times.start_time, 0.5);
  EXPECT_DOUBLE_EQ(cs().times.end_time, 3.0);
  EXPECT_DOUBLE_EQ(cs().times.timestep_maximum, 10.0);
  EXPECT_DOUBLE_EQ(cs().iterations.warmup_time, 0.25);

  // The zone's block writes into the zone; after END DEFINE the whole model again.
  ASSERT_EQ(cs().output_zone_count(), 1);
  // Zone 0 is the whole model; selected zones follow from 1 in the order of model_output_zones.
  const commands::OutputZone& town = cs().zone(1);
  EXPECT_TRUE(town.zone_defined);
  EXPECT_EQ(town.check_file_mode, commands::kFilesOnly);
  EXPECT_EQ(town.check_file_include, "<SAC>");
  EXPECT_EQ(town.zone_output_folder, joined("results\\town\\"));
  // The include list given inside the zone's block must not leak into the whole model, which still
  // writes all check files.
  EXPECT_EQ(cs().zone(0).check_file_mode, commands::kFilesAll);
  EXPECT_EQ(cs().zone(0).zone_output_folder, joined("results\\"));
  EXPECT_EQ(cs().files.output_folder, joined("results\\"));
  EXPECT_EQ(commands::interpreter_state().current_output_zone, 0);
  EXPECT_NE(out().find("found definition for Output Zone \"Town\""), std::string::npos);
  EXPECT_NE(out().find("set to 2D domain 2 with name \"Domain_002\""), std::string::npos);
}

// Without the switches the same model gives 0.5 and 3.0, so 1.0 and 2.0 can come only from the run
// options, even though the times are set in nested includes.
TEST_F(ModelTree, SwitchesOverrideStartAndEndTime) {
  core::RunOptions& o = core::run_options();
  o.start_time_override = true;
  o.start_time_hours = 1.0;
  o.end_time_override = true;
  o.end_time_hours = 2.0;
  run_two_domains();
  EXPECT_DOUBLE_EQ(cs().times.start_time, 1.0);
  EXPECT_DOUBLE_EQ(cs().times.end_time, 2.0);
}

// Checks naming, numbering and parents over a mix of nested and sibling blocks, then lets a
// surplus End stop the run. The settings gathered before the error are still there to be checked.
TEST_F(InterpreterTest, DomainNamesParentsAndTimesteps) {
  std::string kcf;
  // Domain 1 opens and holds domain 2, which holds domain 3. Domains 3 and 2 close, domain 4 opens
  // and closes directly inside domain 1, and the last End closes domain 1.
  for (const char* block : {"Start 2D Domain == A_name_longer_than_twelve\n", "Start 2D Domain\n",
                            "Start 2D Domain\nTimestep == 2\nEnd 2D Domain\n", "End 2D Domain\n",
                            "Start 2D Domain\nEnd 2D Domain\n", "End 2D Domain\n"})
    kcf += block;
  // Seven more top-level domains bring the count to 4 + 7 = 11. That is more than ten, yet
  // accepted, because the limit of ten applies to nesting levels and not to the number of domains.
  for (int d = 5; d < 12; ++d) kcf += "Start 2D Domain\nEnd 2D Domain\n";
  kcf += "End 2D Domain\n";  // closes nothing: the blocks above are balanced
  const std::string text = fatal_interpret(kcf);
  EXPECT_NE(text.find("ERROR 2103"), std::string::npos) << text;
  const auto& dom = cs().domains;
  EXPECT_EQ(dom.two_d_domain_count, 11);
  // Names are cut to twelve characters, and a domain without a name gets its number padded to
  // three digits, as in "Domain_011".
  EXPECT_EQ(dom.two_d_domain_name[0], "A_name_longe");
  EXPECT_EQ(dom.two_d_domain_name[10], "Domain_011");
  // Domain 4 has parent 1 and not 2, because domain 2 was closed before it opened.
  EXPECT_EQ((std::array<int, 4>{dom.domain_parent[0], dom.domain_parent[1], dom.domain_parent[2], dom.domain_parent[3]}),
            (std::array<int, 4>{0, 1, 2, 1}));
  EXPECT_TRUE(dom.domain_has_embedded[0]);
  EXPECT_TRUE(dom.domain_has_embedded[1]);
  EXPECT_FALSE(dom.domain_has_embedded[2]);
  EXPECT_FALSE(dom.domain_has_embedded[3]);
  EXPECT_DOUBLE_EQ(cs().times.domain_timestep[2], 2.0);
}

TEST_F(InterpreterTest, DomainNestingLimit) {
  std::string kcf;
  for (int i = 0; i < 10; ++i) kcf += "Start 2D Domain\n";
  for (int i = 0; i < 10; ++i) kcf += "End 2D Domain\n";
  interpret(kcf);
  EXPECT_EQ(cs().domains.two_d_domain_count, 10);
  // Cutting the text at the first "End" keeps the ten Start lines, so the added Start is the
  // eleventh open level.
  const std::string text = fatal_interpret(kcf.substr(0, kcf.find("End")) + "Start 2D Domain\n");
  EXPECT_NE(text.find("ERROR 2102 - Exceeded limit on number of levels of embedded 2D Domains."), std::string::npos);
}

// ---- include stack and override files ---------------------------------------------------------

TEST_F(InterpreterTest, NineNestedIncludesAreAcceptedTheTenthIsNot) {
  const auto name = [](int k) { return std::string("f").append(std::to_string(k)).append(".kcf"); };
  // Each file reads the next one. Rewriting f9.kcf afterwards makes it the last link, so the chain
  // is nine includes deep and f10.kcf is not reached.
  for (int k = 1; k <= 10; ++k) file(name(k), std::string("Read File == ").append(name(k + 1)).append("\n"));
  file("f9.kcf", "Timestep == 9\n");
  interpret("Read File == f1.kcf\n");
  EXPECT_DOUBLE_EQ(cs().times.timestep, 9.0);
  // All nine includes have been left again; a depth of 1, not 0, is what remains after a complete
  // read.
  EXPECT_EQ(control_passes::control_file_stack().depth, 1);

  // Now f9.kcf leads on to f10.kcf, which is rewritten as a plain leaf. The tenth include
  // therefore fails for its depth and not for a missing f11.kcf.
  file("f9.kcf", "Read File == f10.kcf\n");
  file("f10.kcf", "Timestep == 10\n");
  const std::string text = fatal_interpret("Read File == f1.kcf\n");
  EXPECT_NE(text.find("ERROR 0001 - Exceeded limit of nested files (ie. of \"Read File\" files)."),
            std::string::npos)
      << text;
}

// The timestep goes 5, 7, 8 as the main, general and host files are read, so the last one wins.
// The warmup time of 1 survives because the host file does not mention it.
TEST_F(InterpreterTest, OverrideFilesAreReadAfterTheMainFileGeneralFirst) {
  file("_KIVRAN_Override.kcf", "Timestep == 7\nWarmup Time == 1\n");
  file("_KIVRAN_Override_testhost.kcf", "Timestep == 8\n");
  interpret("Timestep == 5\n");
  EXPECT_DOUBLE_EQ(cs().times.timestep, 8.0);
  EXPECT_DOUBLE_EQ(cs().iterations.warmup_time, 1.0);
  const std::string text = out();
  // The general name ends in ".kcf" right after "Override", so this search cannot hit the host
  // file's name by mistake.
  EXPECT_LT(text.find("_KIVRAN_Override.kcf"), text.find("_KIVRAN_Override_testhost.kcf"));
}

// The host file does not depend on a general override file being present.
TEST_F(InterpreterTest, HostOverrideAloneIsRead) {
  file("_KIVRAN_Override_testhost.kcf", "Timestep == 8\n");
  interpret("Timestep == 5\n");
  EXPECT_DOUBLE_EQ(cs().times.timestep, 8.0);
}

// ---- scenario and event blocks ------------------------------------------------------------------

struct BranchCase {
  const char* scenario;  // blank: none selected
  // Blank means that no event is selected, as for the scenario.
  const char* event;
  // Expected timestep, which shows the scenario branch that was read.
  double timestep;
  // Expected warmup time, which shows the inner event branch; 0 means that no branch set it.
  double warmup;
};

class ScenarioBlocks : public InterpreterTest, public ::testing::WithParamInterface<BranchCase> {};

// Each branch stores its own number, so timestep and warmup together identify the path: 3 and 4
// mean the "B | C" branch with its inner Else. Branch A has no inner Else, so without Q100 its
// warmup stays at 0.
constexpr const char* kBlocks =
    "If Scenario == A\n"
    "  Timestep == 1\n"
    "  If Event == Q100\n"
    "    Warmup Time == 1\n"
    "  End If\n"
    "Else If Scenario == B | C\n"
    "  Timestep == 3\n"
    "  If Event == Q100\n"
    "    Warmup Time == 3\n"
    "  Else\n"
    "    Warmup Time == 4\n"
    "  End If\n"
    "Else\n"
    "  Timestep == 5\n"
    "End If\n";

TEST_P(ScenarioBlocks, ReadExactlyOneBranch) {
  const BranchCase& c = GetParam();
  // A slot is filled only for a name that is given. Scenarios start at slot 1 and events at
  // kFirstEventSlot, which keeps an event "A" from selecting scenario A.
  if (*c.scenario) {
    slot(1, c.scenario);
  }
  if (*c.event) {
    slot(control_passes::kFirstEventSlot, c.event);
  }
  interpret(kBlocks);
  EXPECT_DOUBLE_EQ(cs().times.timestep, c.timestep);
  EXPECT_DOUBLE_EQ(cs().iterations.warmup_time, c.warmup);
  // Back at level 0, every If has been closed, including those nested in branches that were
  // skipped.
  EXPECT_EQ(commands::interpreter_state().walker.if_level(), 0);
}

// The cases cover no selection, lower-case names, both alternatives of "B | C", and the inner
// block with and without its event.
INSTANTIATE_TEST_SUITE_P(Selections, ScenarioBlocks,
                         ::testing::Values(BranchCase{"", "", 5.0, 0.0}, BranchCase{"A", "", 1.0, 0.0},
                                           BranchCase{"a", "q100", 1.0, 1.0}, BranchCase{"c", "", 3.0, 4.0},
                                           BranchCase{"B", "Q100", 3.0, 3.0},
                                           // an event name does not select a scenario branch
                                           BranchCase{"", "A", 5.0, 0.0}));

TEST_F(InterpreterTest, TenIfLevelsAreAcceptedTheEleventhIsNot) {
  slot(1, "A");
  std::string open;
  std::string close;
  // Scenario A is selected, so all ten levels are taken branches and the Timestep line in the
  // middle is really read.
  for (int i = 0; i < 10; ++i) {
    open += "If Scenario == A\n";
    close += "End If\n";
  }
  interpret(open + "Timestep == 6\n" + close);
  EXPECT_DOUBLE_EQ(cs().times.timestep, 6.0);
  // The End If lines are left out here, but the eleventh If is refused before the end of the input
  // could matter.
  const std::string text = fatal_interpret(open + "If Scenario == A\n");
  EXPECT_NE(text.find("ERROR 0042 - Exceeded limit of 10 nested If Scenario/If Event levels."), std::string::npos);
}

// The ELSE IF line met while a branch is skipped is echoed as a line of its own; ERROR 0040
// for the ELSE of a taken branch names the matched scenario, not the IF line's value.
TEST_F(InterpreterTest, ElseIfEchoAndElseWithoutEndIf) {
  slot(1, "A");
  // X is not selected, so the first branch is skipped. The Else If matches through its second
  // alternative, "a", whatever the case, and gives 2.
  interpret("If Scenario == X\nTimestep == 1\nElse If Scenario == Y | a\nTimestep == 2\nEnd If\n");
  EXPECT_DOUBLE_EQ(cs().times.timestep, 2.0);
  EXPECT_NE(out().find("\nkcf>> Else If Scenario == Y | a\n   << If Scenario...including scenario \"Y | a\"\n"),
            std::string::npos)
      << out();
  // The first branch is taken, so its Else starts a skip that looks for an End If and finds none.
  const std::string text = fatal_interpret("If Scenario == Y | a\nTimestep == 1\nElse\nTimestep == 2\n");
  EXPECT_NE(text.find("finished including scenario \"A\""), std::string::npos) << text;
  EXPECT_NE(text.find("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == A\""), std::string::npos)
      << text;
}

// No scenario was matched here, so the error can name only the value on the If line, X.
TEST_F(InterpreterTest, SkippedBranchWithoutEndIf) {
  const std::string text = fatal_interpret("If Scenario == X\nTimestep == 1\n");
  EXPECT_NE(text.find("ERROR 0040 - No \"End If\" specified for \"If Scenario or If Event == X\""), std::string::npos)
      << text;
}

// ---- event and output-zone definitions --------------------------------------------------------

class EventFiles : public InterpreterTest {
 protected:
  void SetUp() override {
    // GoogleTest calls just the overriding SetUp, so the base set-up has to be called by hand, and
    // before the slot is filled.
    InterpreterTest::SetUp();
    slot(control_passes::kFirstEventSlot, "Q100");
  }
};

// The Q020 block is skipped, so its 9 is not stored. The file named by Read File still counts as
// part of the event file, which is why Define Event is accepted there and gives 5.
TEST_F(EventFiles, OnlyTheRunsEventIsReadAndNestedFilesStayInTheEventFile) {
  file("events.kef", "Define Event == Q020\n  Timestep == 9\nEnd Define\nRead File == more_events.kef\n");
  file("more_events.kef", "Define Event == Q100\n  Timestep == 5\nEnd Define\n");
  interpret("Event File == events.kef\nWarmup Time == 1\n");
  EXPECT_DOUBLE_EQ(cs().times.timestep, 5.0);
  const control_passes::BlockGrammarWalker& walk = commands::interpreter_state().walker;
  EXPECT_TRUE(walk.event_defined(1));
  EXPECT_TRUE(walk.event_definition_met());
  // The event-file state must end with the event file, or later main-file lines would still be
  // read as event input.
  EXPECT_FALSE(walk.in_event_file());
  EXPECT_NE(out().find("skipping definition for \"Q020\""), std::string::npos);
  EXPECT_NE(out().find("finished definition for \"Q100\""), std::string::npos);
}

// later.kcf is read from the main file once the event file is finished, so Define Event is refused
// for its place (0025) before the repeated name (0027) comes into play.
TEST_F(EventFiles, DefinitionAfterTheEventFileEnded) {
  file("events.kef", "Define Event == Q100\nEnd Define\n");
  file("later.kcf", "Define Event == Q100\nEnd Define\n");
  const std::string text = fatal_interpret("Event File == events.kef\nRead File == later.kcf\n");
  EXPECT_NE(text.find("ERROR 0025"), std::string::npos) << text;
}

// Event names are compared without regard to case, and the message quotes the second spelling.
TEST_F(EventFiles, SameEventTwice) {
  file("events.kef", "Define Event == Q100\nEnd Define\nDefine Event == q100\nEnd Define\n");
  const std::string text = fatal_interpret("Event File == events.kef\n");
  EXPECT_NE(text.find("ERROR 0027 - Event \"q100\" defined more than once."), std::string::npos) << text;
}

// While Q020 is being skipped, another Define Event arrives before its End Define. The later End
// Define does not count for Q020, and the error names the skipped event.
TEST_F(EventFiles, SkippedDefinitionMustBeClosed) {
  file("events.kef", "Define Event == Q020\nTimestep == 1\nDefine Event == Q100\nEnd Define\n");
  const std::string text = fatal_interpret("Event File == events.kef\n");
  EXPECT_NE(text.find("ERROR 0026 - No \"End Define\" specified for \"Define Event Name == Q020\""),
            std::string::npos)
      << text;
}

// This definition is the run's own event, so its lines are read and not skipped, but it still has
// to be closed.
TEST_F(EventFiles, OpenDefinitionAtTheEndOfInput) {
  file("events.kef", "Define Event == Q100\nTimestep == 1\n");
  const std::string text = fatal_interpret("Event File == events.kef\nWarmup Time == 2\n");
  EXPECT_NE(text.find("ERROR 0026 - No \"End Define\" specified for \"Define Event == Q100\""), std::string::npos)
      << text;
}

TEST_F(InterpreterTest, OutputZoneBlocks) {
  settings().model_output_zones = {"Town", "River"};
  // Nowhere is not selected and is skipped with its OFF line. River is zone 2 and takes its own
  // OFF. The Exclude line stands after the last End Define, so it applies to the whole model.
  interpret(
      "Define Output Zone == Nowhere\nWrite Check Files == OFF\nEnd Define\n"
      "Define Output Zone == River\nWrite Check Files == OFF\nEnd Define\n"
      "Write Check Files Exclude == sac\n");
  // Town is selected but has no block, so it stays undefined and its mode unset.
  EXPECT_FALSE(cs().zone(1).zone_defined);
  EXPECT_EQ(cs().zone(1).check_file_mode, commands::kFilesUnset);
  EXPECT_TRUE(cs().zone(2).zone_defined);
  EXPECT_EQ(cs().zone(2).check_file_mode, commands::kFilesNone);
  EXPECT_EQ(cs().zone(0).check_file_mode, commands::kFilesAllExcept);
  EXPECT_NE(out().find("skipping definition for \"Nowhere\""), std::string::npos);

  // The second block is found to be a repeat despite its lower case, and the message uses the
  // spelling of the selection, "Town".
  const std::string twice = fatal_interpret("Define Output Zone == Town\nEnd Define\nDefine Output Zone == town\n");
  EXPECT_NE(twice.find("ERROR 0049 - Output Zone \"Town\" defined more than once."), std::string::npos) << twice;
}

// The zone's lines are valid in themselves; what ends the run is the missing End Define.
TEST_F(InterpreterTest, OpenOutputZoneAtTheEndOfInputIsAnError) {
  settings().model_output_zones = {"Town"};
  const std::string text = fatal_interpret("Define Output Zone == Town\nWrite Check Files == OFF\n");
  EXPECT_NE(text.find("ERROR 0026 - No \"End Define\" specified for \"Define Output Zone == Town\""),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
