// Set-up stage 3's own decisions: scheme code and header flags, the plot control file, the
// linked outside-node summary, instability levels, the precision warning, the plot-output
// sizes handed to stage s2, and the end of a check-only run.

#include <array>
#include <ctime>
#include <vector>

#include "commands/tests/interpreter_test_support.h"
#include "control_passes/run_logs.h"
#include "core/exit_state.h"
#include "core/run_options.h"
#include "stages/check_only.h"
#include "stages/sizing_scans.h"
#include "run_state/summaries.h"
#include "stages/setup_s1.h"
#include "stages/setup_s3.h"
#include "stages/wiring_list.h"

namespace kivran::testing {

namespace rs = kivran::run_state;

namespace {

// Checks the small decisions of stage 3 one at a time, by calling the functions that make them
// with hand-made inputs instead of running the stage. Some functions return text or numbers and
// are compared directly; others write into a workspace, so the tests build one from short vectors
// and leave the unused pointers null. Tests that touch global settings use the InterpreterTest
// fixture, the rest need none. The last group ends a check-only run and compares the simulations
// log and the closing message in batch, copy and console mode.
struct SchemeCase {
  std::int32_t select;
  bool fast;
  std::int32_t code;
  bool l18, l20;
};

class SchemeFlags : public InterpreterTest, public ::testing::WithParamInterface<SchemeCase> {};

TEST_P(SchemeFlags, HeaderElementsFollowTheSelection) {
  const SchemeCase& c = GetParam();
  cs().solver_select = c.select;
  cs().solver.gpu_solver = c.fast;
  // A test-only run must come back as check_only true, which is checked below together with the
  // header.
  core::run_options().test_only = true;
  std::vector<std::int32_t> ia(20, 0);
  std::vector<logical4> l(20, kFalse4);
  // Only the integer and logical arrays are supplied. Their elements are numbered from 1 in the
  // messages, so ci(14) is ia[13], and elements 18 and 20 of the logicals are l[17] and l[19].
  const rs::Workspace5 w{nullptr, ia.data(), l.data(), nullptr, nullptr};
  logical4 check_only = kFalse4;
  stages::s3_entry_flags(w, check_only);
  EXPECT_EQ(ia[13], c.code);
  EXPECT_EQ(is_true(l[17]), c.l18);
  EXPECT_EQ(is_true(l[19]), c.l20);
  EXPECT_TRUE(is_true(check_only));
  EXPECT_EQ(ia[12], control_passes::build_identity().build_number);
}

// The fast engine selects 2 yet runs without the external solver; a later SOLUTION SCHEME
// clears its flag, so grid selection 2 gives code 3.
INSTANTIATE_TEST_SUITE_P(Table, SchemeFlags,
                         ::testing::Values(SchemeCase{1, false, 1, false, false}, SchemeCase{2, true, 2, true, false},
                                           SchemeCase{2, false, 3, false, true}, SchemeCase{3, false, 4, false, true},
                                           SchemeCase{1, true, 1, true, false}));

TEST_F(InterpreterTest, ImpossibleSolverSelectionStops) {
  // The table above covers selections 1 to 3; 7 has no scheme code, and the run must stop instead
  // of storing one.
  cs().solver_select = 7;
  std::vector<std::int32_t> ia(20, 0);
  std::vector<logical4> l(20, kFalse4);
  const rs::Workspace5 w{nullptr, ia.data(), l.data(), nullptr, nullptr};
  logical4 check_only = kFalse4;
  const std::string text = fatal([&] { stages::s3_entry_flags(w, check_only); });
  EXPECT_NE(text.find("\nShould not be [kivran_s3 - ci(14) - please contact support@kivran.example"),
            std::string::npos)
      << text;
}

// The second argument is the fast engine flag. With selection 2 it decides between the GPU and
// VELIX names.
TEST(SolverBanner, FortyOneStopsThenTheSolver) {
  EXPECT_EQ(stages::solver_banner(2, true), std::string(41, '.') + " Running KIVRAN GPU 2016-03 Solver");
  EXPECT_EQ(stages::solver_banner(2, false), std::string(41, '.') + " Running KIVRAN VELIX Solver");
  EXPECT_EQ(stages::solver_banner(3, false), std::string(41, '.') + " Running KIVRAN VELIX Quadtree Solver");
  EXPECT_EQ(stages::solver_banner(1, false), std::string(41, '.') + " Running KIVRAN Classic Solver");
}

// Each count is right-aligned in eight columns, 3 after seven blanks and 12 after six. The blanks
// after the two labels differ so that the columns of both lines meet.
TEST(MessageTotals, EightColumnsWithoutLeadingBlanks) {
  EXPECT_EQ(stages::warnings_total_line(3, 12), "Number of WARNINGs:    _messages layer =       3     Total =      12");
  EXPECT_EQ(stages::checks_total_line(0, 0), "Number of CHECKs:      _messages layer =       0     Total =       0");
}

TEST(PlotControlFile, CsvDefaultWithoutNetcdf) {
  stages::PlotControlInputs in;
  in.simulation_name = "M01_5m";
  in.csv = true;
  in.gis_extension = ".shp";
  const std::vector<std::string> l = stages::plot_control_lines(in);
  // The count is asserted first because the checks below index the vector up to 11; a shorter
  // result ends the test here.
  ASSERT_EQ(l.size(), 12u);
  EXPECT_EQ(l[0], "Format Version == 2");
  EXPECT_EQ(l[1], "Units == METRIC");
  EXPECT_EQ(l[2], "Simulation ID == M01_5m");
  EXPECT_EQ(l[3], "Time Series Output Format == CSV ");  // the trailing blank stays
  EXPECT_EQ(l[4], "");
  EXPECT_EQ(l[5], "GIS Plot Layer Points == ./gis/M01_5m_PLOT_P.shp");
  EXPECT_EQ(l[7], "GIS Plot Layer Regions == ./gis/M01_5m_PLOT_R.shp");
  EXPECT_EQ(l[8], "GIS Plot Objects == ./gis/M01_5m_PLOT.csv");
  // The line is written even when no NetCDF output is asked for, with NONE as its value.
  EXPECT_EQ(l[10], "NetCDF Time Series == NONE");
  EXPECT_EQ(l[11], "");
}

TEST(PlotControlFile, EnglishUnitsAndNetcdf) {
  stages::PlotControlInputs in;
  in.simulation_name = "run";
  in.us_units = true;
  // With NC as the only format the line has no trailing blank, unlike the CSV case.
  in.nc = true;
  in.gis_extension = ".mif";
  const std::vector<std::string> l = stages::plot_control_lines(in);
  EXPECT_EQ(l[1], "Units == ENGLISH");
  EXPECT_EQ(l[3], "Time Series Output Format == NC");
  EXPECT_EQ(l[10], "NetCDF Time Series == ./run_TS.nc");
}

TEST(LinkedNodes, KindsOneToFourCountedOthersIgnored) {
  // Kind 1 occurs once, 2 twice, 3 once and 4 three times, which gives the total of 7 in the last
  // line. The values 0, 7 and -1 fall outside 1 to 4 and add nothing, not even to the total.
  const std::vector<std::int32_t> kinds = {0, 1, 2, 2, 3, 4, 4, 4, 7, -1};
  const stages::LinkedNodeCounts n = stages::count_link_kinds(kinds);
  EXPECT_EQ(n.hx, 1);
  EXPECT_EQ(n.sx, 2);
  EXPECT_EQ(n.x1dh, 1);
  EXPECT_EQ(n.x1dq, 3);
  const std::vector<std::string> lines = stages::linked_node_summary_lines(n);
  EXPECT_EQ(lines.front(), "External 1D nodes linked to 2D HX cells ..... 1");
  EXPECT_EQ(lines.back(), "Total number of linked external 1D nodes .... 7");
}

TEST_F(InterpreterTest, LinkedNodeSummaryWritesIa19EvenWhenAllZero) {
  // Filled with 55 so that the 0 found in ia[18] afterwards must have been written by the call.
  std::vector<std::int32_t> ia(20, 55);
  const rs::Workspace5 w{nullptr, ia.data(), nullptr, nullptr, nullptr};
  const std::vector<std::int32_t> kinds = {0, 0};
  stages::write_linked_node_summary(w, kinds, 0);
  EXPECT_EQ(ia[18], 0);
  EXPECT_NE(out_.str().find("\nExternal 1D nodes linked to 2D HX cells ..... 0\n"), std::string::npos);
}

// The ground levels are stored with their sign reversed, so -7.5 stands for ground at 7.5. -99999
// marks an unset value, both as the given level and among the ground levels.
struct LevelCase {
  double given;
  std::vector<real> reversed;
  bool us;
  double expected;
};

// A given level wins whatever the ground is: 12.5 stays although the ground reaches 40. Otherwise
// the margin of 10 m is added to the highest ground, 7.5 + 10 = 17.5, where the stored 2 is ground
// at -2 and the unset entry is passed over. In US units the same margin is 32.8083 ft.
TEST(InstabilityLevel, GivenKeptElseHighestGroundPlusMargin) {
  const std::vector<LevelCase> cases = {
      {12.5, {real(-40)}, false, 12.5},                             // given: kept
      {-99999, {real(-99999), real(-99998)}, false, -99989.0},      // no ground: unset plus 10
      {-99999, {real(-3), real(-7.5), real(2), real(-99999)}, false, 17.5},  // highest ground 7.5
      {-99999, {real(-3)}, true, 3 + 32.808333329999996},           // feet
  };
  for (const LevelCase& c : cases)
    EXPECT_NEAR(stages::derived_instability_level(c.given, c.reversed, c.us), c.expected, 1e-5) << c.given;
}

TEST(PrecisionWarning, OnlySinglePrecisionAboveOneThousand) {
  EXPECT_FALSE(stages::needs_precision_warning(1000.0, 4));
  EXPECT_TRUE(stages::needs_precision_warning(1000.001, 4));
  EXPECT_FALSE(stages::needs_precision_warning(5000.0, 8));
}

TEST(PlotOutputSizes, PrescanCountsInStageS2Order) {
  commands::PlotOutputCounts c;
  c.series = 9;
  c.entries = 14;
  c.flow_lines = 2;
  c.longest_flow_line = 17;
  c.profile_segments = 3;
  c.longest_segment = 6;
  std::int32_t out[6] = {};
  stages::plot_output_sizes(c, out);
  EXPECT_EQ((std::array<std::int32_t, 6>{out[0], out[1], out[2], out[3], out[4], out[5]}),
            (std::array<std::int32_t, 6>{9, 2, 17, 18, 3, 6}));
}

TEST(RunTimes, HoursAsClockText) {
  // The fraction of an hour becomes minutes, 0.5 h being 30, and the decimal hours are repeated in
  // brackets.
  EXPECT_EQ(rs::clock_time_line(1.5), "Clock Time:      1:30:00  [1.5 h]");
  EXPECT_EQ(rs::cpu_time_line(0.0).substr(0, 24), "CPU Time:        0:00:00");
}

TEST(CheckOnlyLogLine, ThirtySevenBlanksThenTestedOrCopied) {
  std::tm t{};
  // The tm fields count years from 1900 and months from 0, so 126 and 11 give 2026-Dec.
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 7;
  t.tm_hour = 9;
  t.tm_min = 5;
  // The build text ends in a blank here and has none in the second call, yet 37 blanks follow it
  // in both, so the trailing blank is dropped. The control file is cut to its name, while the log
  // file keeps its full path in quotes.
  const std::string line = stages::check_only_log_line(t, "HOST1", " Build: 2020-10-AC ", false, "M01",
                                                       "/m/runs/M01.kcf", "/m/log/M01.klf");
  EXPECT_EQ(line, "2026-Dec-07 09:05  HOST1                  Build: 2020-10-AC" + std::string(37, ' ') +
                      "   Tested OK: M01   M01.kcf   \"/m/log/M01.klf\"");
  EXPECT_NE(stages::check_only_log_line(t, "H", "B", true, "M", "M.kcf", "L").find("B" + std::string(37, ' ') +
                                                                                      "   Copied OK: M"),
            std::string::npos);
}

class CheckOnlyEnd : public InterpreterTest {
 protected:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The options and caller flags are global; a batch or copy setting left by another test would
    // change the ending that is checked here.
    core::reset_run_options();
    rs::caller_flags().reset();
    core::exit_state().program_name = "KIVRAN";
    core::exit_state().simulation_name = "M01";
    naming().simulation_name = "M01";
  }
  std::string simulations_log() const { return read_text(dir_ / "_ KIVRAN Simulations.log"); }
};

TEST_F(CheckOnlyEnd, BatchTestRunLogsAndEndsWithoutPrompt) {
  core::run_options().batch_mode = true;
  // Message box mode is on as well, to show that batch mode still ends without a request to press
  // a key.
  core::exit_state().message_box_mode = true;
  stages::end_test_run_message();
  EXPECT_NE(simulations_log().find("   Tested OK: M01   model.kcf   \""), std::string::npos) << simulations_log();
  const std::string o = out_.str();
  EXPECT_NE(o.find("\n-t option specified: Testing of input only.\n"), std::string::npos) << o;
  EXPECT_EQ(o.find("Press"), std::string::npos) << o;
}

TEST_F(CheckOnlyEnd, CopyRunNamesTheCopyFolderInTheBox) {
  // Copy mode changes both texts: the option line names -c and the folder, and the box text says
  // tested and copied.
  core::exit_state().copy_mode = true;
  core::exit_state().copy_root = "/m/M01_copy/";
  core::exit_state().message_box_mode = true;
  stages::end_test_run_message();
  const std::string o = out_.str();
  EXPECT_NE(o.find("-c option specified: Testing of input and copy made of input files to: \"/m/M01_copy/\""),
            std::string::npos)
      << o;
  EXPECT_NE(o.find("Input Data for KIVRAN Simulation M01 Tested and Copied OK to:"), std::string::npos) << o;
}

TEST_F(CheckOnlyEnd, ConsoleModeAsksForEnter) {
  // With neither batch mode nor message boxes, the ending falls back to a prompt on the console.
  core::exit_state().message_box_mode = false;
  stages::end_test_run_message();
  EXPECT_NE(out_.str().find("Press Enter to Close Simulation Window"), std::string::npos) << out_.str();
}

}  // namespace
}  // namespace kivran::testing
