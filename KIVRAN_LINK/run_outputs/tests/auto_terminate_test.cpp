// Auto-terminate set-up: the tracked quantities it needs, the monitored cells of a
// non-square grid and the monitor file.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "core/tests/console_capture.h"
#include "run_outputs/auto_terminate.h"

namespace kivran::testing {

namespace ro = kivran::run_outputs;

namespace {

class AutoTerminate : public CoreIoTest {
 protected:
  void SetUp() override {
    // The base class is set up first, then the shared state is cleared, so positions, counts and
    // units left by an earlier test cannot satisfy the checks of this one.
    CoreIoTest::SetUp();
    ro::auto_terminate_state().reset();
  }
  // Returns npos for text that is absent. npos is the largest size, so an order check alone can
  // pass when the later text is missing.
  std::size_t at(const std::string& text) const { return out().find(text); }
};

TEST_F(AutoTerminate, GridSolverTakesTheLastTrackedPositions) {
  // Positions count from 1. Code 0 stands at 2 and 5 and the later one is kept, so H is 5; code 3
  // stands once, at 4.
  const std::vector<std::int32_t> tracked = {7, 0, 9, 3, 0};
  ro::check_auto_terminate_outputs(2, tracked, {}, false);
  EXPECT_EQ(ro::auto_terminate_state().at_h_position, 5);
  EXPECT_EQ(ro::auto_terminate_state().at_z0_position, 4);
}

TEST_F(AutoTerminate, GridSolverReportsBothMissingQuantitiesThenStopsOnce) {
  const std::vector<std::int32_t> tracked = {1, 2};
  // Both messages have to be printed before the single exit, so the first missing quantity must
  // not end the check.
  EXPECT_EQ(exit_status([&] { ro::check_auto_terminate_outputs(2, tracked, {}, true); }), 1);
  const std::size_t h = at("ERROR 2560 - For Auto Termination Maximum H must be tracked.");
  const std::size_t z0 = at("ERROR 2560 - For Auto Termination Maximum Z0 must be tracked.");
  ASSERT_NE(h, std::string::npos);
  ASSERT_NE(z0, std::string::npos);
  EXPECT_LT(h, z0);
}

TEST_F(AutoTerminate, OtherSolversNeedMaximaThenTheZ0Hazard) {
  const std::vector<std::int32_t> with_z0 = {4, 0, 2, 0, 1};
  const std::vector<std::int32_t> without_z0 = {4, 2};
  // With maxima off, the check stops at that message although the hazard list lacks its entry too,
  // so ERROR 2560 must not appear.
  EXPECT_EQ(exit_status([&] { ro::check_auto_terminate_outputs(1, with_z0, without_z0, false); }), 1);
  EXPECT_NE(at("ERROR 2561 - Maximums must be enabled for Auto Terminate function."), std::string::npos);
  EXPECT_EQ(at("ERROR 2560"), std::string::npos);

  // The first case's messages are dropped, so that the next search can only find text of the
  // second case.
  clear_output();
  EXPECT_EQ(exit_status([&] { ro::check_auto_terminate_outputs(1, {}, without_z0, true); }), 1);
  EXPECT_NE(at("ERROR 2560 - For Auto Termination Maximum Z0 must be tracked."), std::string::npos);

  // The hazard list is the one searched here: code 0 is at positions 2 and 4, and the last is
  // kept.
  ro::check_auto_terminate_outputs(1, {}, with_z0, true);
  EXPECT_EQ(ro::auto_terminate_state().at_hazard_z0_position, 4);
}

TEST_F(AutoTerminate, MonitorCountsOnlyActiveSelectedCellsAndOpensTheFile) {
  // 4 x 3 grid, i fastest: cell (i, j) at (j - 1) * 4 + i.
  const std::int32_t np = 4, mp = 3;
  std::vector<std::int32_t> codes(12, 1), flags(12, 0);
  // The flags start as true, so finding them false afterwards shows that the set-up itself clears
  // them.
  std::vector<logical4> wet(12, kTrue4);
  // Cell (3, 2) gives (2 - 1) * 4 + 3 - 1 = 6, counted from 0.
  auto k = [&](int i, int j) { return static_cast<std::size_t>((j - 1) * np + i - 1); };
  flags[k(2, 1)] = 1;
  flags[k(4, 3)] = 2;
  flags[k(3, 2)] = 1;
  codes[k(3, 2)] = 0;  // selected but inactive
  codes[k(1, 3)] = -1;
  flags[k(1, 3)] = -4;
  int log = 0;
  core::open_unit(log, "O ", path("run.klf"), 0);
  // The blanks after the name must be dropped before the suffix is added, since the file is looked
  // for as M01_AT.csv.
  ro::setup_auto_terminate_monitor(np, mp, codes, flags, wet, log, path("M01") + "   ");

  // Cells (2, 1) and (4, 3) count; the flag of 2 counts once and keeps its value.
  EXPECT_EQ(ro::auto_terminate_state().at_monitored_count, 2);
  EXPECT_EQ(flags[k(3, 2)], 0);
  EXPECT_EQ(flags[k(1, 3)], 0);
  EXPECT_EQ(flags[k(4, 3)], 2);
  EXPECT_EQ(wet, std::vector<logical4>(12, kFalse4));
  EXPECT_NE(at("Number of Auto Terminate cells monitored: 2\n"), std::string::npos);

  const int unit = ro::auto_terminate_state().at_unit;
  ASSERT_GT(unit, 0);
  core::close_unit(log);
  int monitor = unit;
  core::close_unit(monitor);
  std::ifstream in(path("M01_AT.csv"));
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(),
            "\"Time\",\"Wet Cells\",\"Was Dry Now Wet\",\"Was Wet Now Dry\",\"Fraction Newly Wet\","
            "\"Fraction within dV Tolerance\"\n");
}

TEST_F(AutoTerminate, NoMonitoredCellStopsWithoutAFile) {
  // The two selected cells are inactive and the four active ones are not selected, so nothing is
  // left to monitor.
  std::vector<std::int32_t> codes = {0, 0, 1, 1, 1, 1}, flags = {1, 1, 0, 0, 0, 0};
  std::vector<logical4> wet(6, kTrue4);
  EXPECT_EQ(
      exit_status([&] { ro::setup_auto_terminate_monitor(2, 3, codes, flags, wet, 0, path("M02")); }), 1);
  EXPECT_LT(at("Number of Auto Terminate cells monitored: 0"),
            at("ERROR 2562 - Number of monitored is zero."));
  // Needed beside the order check, which would also hold if the error text were missing.
  EXPECT_NE(at("ERROR 2562"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(path("M02_AT.csv")));
}

}  // namespace
}  // namespace kivran::testing
