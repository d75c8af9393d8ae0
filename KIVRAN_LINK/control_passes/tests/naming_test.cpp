// The simulation name from the control file's tokens and the selection, the slots and
// built-in variables it leaves, and the records formed from it.

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "core/numbers.h"
#include "core/text.h"
#include "passes_test_support.h"

namespace kivran::testing {
namespace {

using namespace control_passes;

// Events and scenarios are keyed by their number, counted from 1.
struct NameCase {
  const char* name;
  std::string control_file;
  std::map<int, std::string> events;
  std::map<int, std::string> scenarios;
  std::string expected;
};

class SimulationName : public PassesTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(SimulationName, FillsTokensOrAppendsTheNames) {
  const NameCase& c = GetParam();
  select(c.scenarios, c.events);
  // The selection must be in the slots before the name is resolved, since the name is built from
  // them.
  take_command_line_selection();
  resolve_simulation_name("C:\\models\\" + c.control_file, "C:\\models\\");
  EXPECT_EQ(simulation_naming().simulation_name, c.expected);
}

// Tokens are filled where they stand, and selected names without a token are appended, events
// before scenarios, with "+" inside each group. So M_~s2~ with x, y and z first becomes M_y, then
// takes the remaining two as M_y_x+z. A second copy of a token stays in the name as text.
INSTANTIATE_TEST_SUITE_P(
    Tokens, SimulationName,
    ::testing::Values(NameCase{"tokens_filled", "M01_~e1~_~s1~.kcf", {{1, "Q100"}}, {{1, "5m"}}, "M01_Q100_5m"},
                      NameCase{"names_appended", "M01.kcf", {{1, "Q100"}, {2, "2h"}}, {{1, "5m"}}, "M01_Q100+2h_5m"},
                      NameCase{"plain_token_takes_the_first", "M01_~E~.kcf", {{1, "Q100"}}, {}, "M01_Q100"},
                      NameCase{"token_case_ignored", "M01_~S2~_~s1~.kcf", {}, {{1, "a"}, {2, "b"}}, "M01_b_a"},
                      NameCase{"a_token_twice_is_filled_once", "M_~e1~_~e1~.kcf", {{1, "Q"}}, {}, "M_Q_~e1~"},
                      NameCase{"only_the_missing_ones_appended", "M_~s2~.kcf", {}, {{1, "x"}, {2, "y"}, {3, "z"}},
                               "M_y_x+z"},
                      NameCase{"nothing_selected", "M.kcf", {}, {}, "M"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PassesTest, SelectionFillsSlotsAndBuiltInVariablesInSlotOrder) {
  select({{1, "Base"}, {3, "Dev"}}, {{2, "Q10"}});
  take_command_line_selection();
  resolve_simulation_name("m.kcf", "");
  ScenarioEventSlots& slots = scenario_event_slots();
  EXPECT_TRUE(slots.is_selected(3));
  // Scenarios and events share one slot array, with event n at kFirstEventSlot + n - 1. Event 2 is
  // therefore at offset 1, and offset 0 stays unselected.
  EXPECT_EQ(slots.name(kFirstEventSlot + 1), "Q10");
  EXPECT_FALSE(slots.is_selected(kFirstEventSlot));
  const core::VariablesTable& t = core::variables_table();
  std::vector<std::string> entries;
  // The table counts from 1, hence the inclusive bound and at1.
  for (int k = 1; k <= t.variable_count; ++k)
    entries.push_back(core::at1(t.variable_names, k) + "=" + core::at1(t.variable_values, k));
  // Scenario 1 yields both the plain ~S~ and ~S1~, whereas event 2 alone yields no plain ~E~.
  // Scenarios come before events here, the reverse of their order in the name.
  EXPECT_EQ(entries, (std::vector<std::string>{"~S~=Base", "~S1~=Base", "~S3~=Dev", "~E2~=Q10"}));
  EXPECT_EQ(simulation_naming().simulation_control_name, "m_Q10_Base+Dev.kcf");
}

// A blank between two bars still uses up its position, so C lands in the third event slot and not
// the second. The name joins only the filled slots, giving A+C.
TEST_F(PassesTest, ModelEventWithABlankFieldLeavesThatSlotEmpty) {
  file("m.kcf", "Model Event == A | | C\nModel Scenario == S\n");
  run_first_pass("m.kcf");
  EXPECT_EQ(simulation_naming().simulation_name, "m_A+C_S");
  EXPECT_FALSE(scenario_event_slots().is_selected(kFirstEventSlot + 1));
  EXPECT_TRUE(scenario_event_slots().is_selected(kFirstEventSlot + 2));
}

// Q9 from the command line replaces Q1 of the file. No scenario was given there, so S2 of the file
// still counts.
TEST_F(PassesTest, CommandLineEventsOutrankModelEventButNotModelScenario) {
  file("m.kcf", "Model Event == Q1\nModel Scenario == S2\n");
  select({}, {{1, "Q9"}});
  run_first_pass("m.kcf");
  EXPECT_EQ(simulation_naming().simulation_name, "m_Q9_S2");
}

TEST_F(PassesTest, CopyModeListsTheControlFileFirst) {
  file("m_~s1~.kcf", "Set Variable V == 1\n");
  select({{1, "A"}}, {});
  core::exit_state().copy_mode = true;
  core::exit_state().copy_root = path("copy");
  run_first_pass("m_~s1~.kcf");
  EXPECT_NE(out().find("Opening copy list file: "), std::string::npos);
  const int unit = core::exit_state().copy_list_unit;
  ASSERT_GT(unit, 0);
  // The list is still open when it is read back by path, so its buffer has to be flushed first.
  core::unit_file(unit)->flush();
  const std::vector<std::string> lines = read_lines(core::unit_file(unit)->path());
  ASSERT_GE(lines.size(), 1u);
  // The list holds the control file under its real name on disk, token unfilled, while the list
  // file itself is named after the resolved simulation name.
  EXPECT_EQ(lines[0], path("m_~s1~.kcf"));
  EXPECT_EQ(core::file_name_part(core::unit_file(unit)->path()), "m_A.kcl");
}

// ---- records formed from the name -----------------------------------------------------

TEST(RunLogText, StampUsesTheFixedMonthList) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so month 9 is October.
  t.tm_year = 2026 - 1900;
  t.tm_mon = 9;
  t.tm_mday = 1;
  t.tm_hour = 0;
  t.tm_min = 5;
  EXPECT_EQ(start_stamp(t), "2026-Oct-01 00:05");
}

// The computer name takes a fixed 20 characters, followed by three blanks. The 25-character name
// loses "-name", and "pc" is padded with 18 blanks.
TEST(RunLogText, RunLineCutsOrPadsTheComputerNameTo20) {
  std::tm t{};
  t.tm_year = 2020 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 31;
  t.tm_hour = 23;
  t.tm_min = 59;
  const std::string started =
      simulations_log_line(t, "a-very-long-computer-name", "Build: X", false, "M01", "C:\\m\\M01.kcf", "C:\\m\\M01.klf");
  // The control file is shown without its folder, while the log file keeps its full path inside
  // quotes. "Started" has one blank fewer before it than "Copied", so the colons line up.
  EXPECT_EQ(started, "2020-Jan-31 23:59  a-very-long-computer   Build: X" + std::string(37, ' ') +
                         "     Started: M01   M01.kcf   \"C:\\m\\M01.klf\"");
  const std::string copied = simulations_log_line(t, "pc", "Build: X", true, "M01", "M01.kcf", "M01.klf");
  EXPECT_NE(copied.find("  pc" + std::string(18 + 3, ' ') + "Build"), std::string::npos);
  EXPECT_NE(copied.find("      Copied: M01"), std::string::npos);
}

TEST_F(PassesTest, OpeningLinesWithoutSelectionOrVariables) {
  file("m.kcf", "Simulations Log Folder == DO NOT USE\n");
  run_first_pass("m.kcf");
  const std::string o = out();
  EXPECT_NE(o.find("\nNo Specified Events.\n"), std::string::npos);
  EXPECT_NE(o.find("\n\nNo Specified Scenarios.\n"), std::string::npos);
  EXPECT_NE(o.find("\n\nNo variables defined using Set Variable ==\n"), std::string::npos);
  // The command is echoed to the console as well as obeyed.
  EXPECT_NE(o.find("Simulations Log Folder == DO NOT USE\n"), std::string::npos);
  // No global simulations log, but the folder's own one.
  EXPECT_TRUE(fs::exists(dir_ / "_ KIVRAN Simulations.log"));
  // SetUp points PROGRAMDATA at this folder, so its absence shows that the default location was
  // not used. The global log's name is formed all the same.
  EXPECT_FALSE(fs::exists(dir_ / "programdata"));
  EXPECT_TRUE(run_logs().global_log_name.find("_ All KIVRAN Simulations.log") != std::string::npos);
  // The log is still open, so it is flushed before its text is searched. With no variables
  // defined, the line with their number is left out altogether.
  core::unit_file(run_logs().log_unit)->flush();
  EXPECT_EQ(read_text(path("m.klf")).find("Number of defined variables"), std::string::npos);
}

TEST_F(PassesTest, UnwritableSimulationsLogIsACheckAndTheRunGoesOn) {
  // A folder that cannot exist: its parent is a file.
  file("blocker", "not a folder\n");
  file("m.kcf", "Simulations Log Folder == blocker\\logs\n");
  // The helper itself expects status 0, so a log that cannot be written must not fail the pass.
  run_first_pass("m.kcf");
  EXPECT_NE(out().find("CHECK 0623 - No write permission for: "), std::string::npos);
  EXPECT_NE(out().find("_ All KIVRAN Simulations.log. Skipping."), std::string::npos);
  EXPECT_TRUE(run_logs().global_log_skipped);
  // A valid unit here means the pass went on to open its messages file after skipping the global
  // log.
  EXPECT_GT(run_logs().messages_csv_unit, 0);
}

TEST_F(PassesTest, DefaultSimulationsLogFolderFollowsTheEnvironment) {
  // The Windows names first, then the Linux ones, then the account database for the user; the
  // warnings, held for the log, only when none of them gives the name.
  struct Case {
    // A null pointer means that the variable is unset for the case.
    const char *program_data, *xdg, *home, *username, *user;
    // An empty folder means that the returned path is not compared.
    std::string folder;
    bool data_warning, user_warning;
  };
  const std::string root = path("");
  // The process keeps its own environment for the tests that follow.
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  // Only these three need saving, because SetUp sets PROGRAMDATA and USERNAME afresh for each test
  // of this fixture. The values are copied into strings, since a pointer from getenv may not
  // outlive a later setenv or unsetenv.
  for (const char* n : {"HOME", "USER", "XDG_DATA_HOME"}) {
    const char* v = std::getenv(n);
    saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
  }
  // The rows step down the fallbacks: PROGRAMDATA, then XDG_DATA_HOME, then .local/share under
  // HOME. The fourth has none of them and must give the data warning. The last has no user
  // variable and takes the name of the effective user from the account database, so no user
  // warning is due.
  const std::vector<Case> cases = {
      {"pd", "xdg", "home", "win", "lin", root + "pd/KIVRAN/log/win", false, false},
      {nullptr, "xdg", "home", nullptr, "lin", root + "xdg/KIVRAN/log/lin", false, false},
      {nullptr, nullptr, "home", nullptr, "lin", root + "home/.local/share/KIVRAN/log/lin", false, false},
      {nullptr, nullptr, nullptr, "win", nullptr, "", true, false},
      {"pd", nullptr, nullptr, nullptr, nullptr, root + "pd/KIVRAN/log/" + ::getpwuid(::geteuid())->pw_name, false, false},
  };
  for (const Case& c : cases) {
    // The folder variables get the scratch root in front, so a default folder stays inside
    // scratch. The two user variables are set apart from this, as they hold plain names and not
    // paths.
    auto set = [&](const char* name, const char* value) {
      if (value == nullptr)
        ::unsetenv(name);
      else
        ::setenv(name, (root + value).c_str(), 1);
    };
    set("PROGRAMDATA", c.program_data);
    set("XDG_DATA_HOME", c.xdg);
    set("HOME", c.home);
    if (c.username) ::setenv("USERNAME", c.username, 1); else ::unsetenv("USERNAME");
    if (c.user) ::setenv("USER", c.user, 1); else ::unsetenv("USER");
    // The console text builds up over the loop, so its length is noted to look only at what this
    // call adds.
    const std::size_t before = out().size();
    std::vector<std::string> held;
    const std::string folder = default_simulations_log_folder(held);
    EXPECT_EQ(out().substr(before), "") << "posted before the log is open";
    std::string said;
    for (const std::string& w : held) said += w + "\n";
    if (!c.folder.empty()) {
      EXPECT_EQ(folder, c.folder) << c.folder;
    }
    // The search result is compared with the flag, so an unexpected warning fails just as a
    // missing one does.
    EXPECT_EQ(said.find("WARNING 0621 - Unable to get program data location, from environment variable.") !=
                  std::string::npos,
              c.data_warning)
        << c.folder << "\n" << said;
    EXPECT_EQ(said.find("WARNING 0621 - Unable to get username, supressing default simulation log folder") !=
                  std::string::npos,
              c.user_warning)
        << c.folder << "\n" << said;
  }
  // Variables that were unset before are unset again, not left empty. The checks in the loop are
  // all EXPECT, so a failed one does not return early and skip this step.
  for (const auto& [n, v] : saved) {
    if (v) ::setenv(n.c_str(), v->c_str(), 1); else ::unsetenv(n.c_str());
  }
}

TEST_F(PassesTest, FileIoLogsListTheControlFileAndTheLog) {
  file("m.kcf", "Force File IO Display == LOG\n");
  run_first_pass("m.kcf");
  // Every open unit is flushed, because both lists are read while the pass still holds them open.
  for (auto& [unit, f] : core::unit_table().files) f->flush();
  const std::vector<std::string> kfi = read_lines(path("m.kfi"));
  const std::vector<std::string> kfo = read_lines(path("m.kfo"));
  ASSERT_FALSE(kfi.empty());
  ASSERT_FALSE(kfo.empty());
  // The .kfi list opens with the control file that was read, and the .kfo list with the log that
  // was written.
  EXPECT_EQ(kfi[0], path("m.kcf"));
  EXPECT_NE(kfo[0].find("m.klf"), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

using namespace control_passes;

TEST_F(PassesTest, MissingControlFileIsAskedForAndGetsItsExtension) {
  file("asked.kcf", "Set Variable V == 1\n");
  // The typed answer has no extension, and the pass has to find asked.kcf from it.
  answers(path("asked") + "\n");
  // The pass is called directly in this test, because run_first_pass sets no_console and the
  // prompt would not be reached.
  control_file_run().no_console = false;
  control_file_run().control_file = path("absent.kcf");
  real t = 0;
  std::int32_t status = -1;
  kdsetup_s1(t, t, t, status);
  EXPECT_NE(out().find("File " + path("absent.kcf") + " does not exist.\nPlease enter the .kcf or .jcf file -> "),
            std::string::npos);
  EXPECT_EQ(simulation_naming().simulation_name, "asked");
  EXPECT_FALSE(control_file_run().one_d_only);
}

TEST_F(PassesTest, MissingControlFileWithoutAConsoleEndsTheRun) {
  // With no_console set by the helper, a missing file is fatal and nothing is asked.
  const std::string o = fatal([&] { run_first_pass("absent.kcf"); });
  EXPECT_NE(o.find("does not exist.\n   No console option specified - bailing out."), std::string::npos);
}

TEST_F(PassesTest, WriteEmptyGisFilesEndsTheRunWithStatusZero) {
  file("m.kcf", "GIS Format == SHP\nWrite Empty GIS File == templates | MI\n");
  // Starts at -1, so the check for 0 fails if the pass returns without throwing.
  int status = -1;
  try {
    run_first_pass("m.kcf");
  } catch (const core::ProcessExit& e) {
    status = e.status;
  }
  EXPECT_EQ(status, 0);
  EXPECT_NE(out().find("Empty 1D and 2D GIS files written.  Simulation stopping."), std::string::npos);
  bool any_2d = false;
  bool any_1d = false;
  // Directory order is unspecified, so the flags are gathered over all entries. The MI on the
  // command decides the extension here, although GIS Format asks for SHP.
  for (const auto& e : fs::directory_iterator(dir_ / "templates")) {
    const std::string name = e.path().filename().string();
    any_2d = any_2d || (name.starts_with("2d_") && name.ends_with(".mif"));
    any_1d = any_1d || (name.starts_with("1d_") && name.ends_with(".mif"));
  }
  EXPECT_TRUE(any_2d);
  EXPECT_TRUE(any_1d);
}

}  // namespace
}  // namespace kivran::testing
