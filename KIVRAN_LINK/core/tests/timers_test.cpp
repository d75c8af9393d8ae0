/*
 * Checks the startup summary, the run-time summary and the incremental timers against a clock that
 * moves only when a test moves it. Each test advances g_now by a known amount between calls, so
 * the times and shares in the written files can be compared as exact text. The timers and their
 * summary unit live in shared state, which the fixture resets before every test.
 */
#include "core/timers.h"

#include <gtest/gtest.h>

#include "core/text.h"
#include "line_reader_fixture.h"

namespace kivran::core::testing {
namespace {

using kivran::testing::read_lines;

// The time in seconds that fake_clock reports. It is shared by all tests here, so SetUp puts it
// back to 1000.
double g_now = 0.0;
double fake_clock() { return g_now; }

class TimersTest : public EngineStateTest {
 protected:
  void SetUp() override {
    EngineStateTest::SetUp();
    reset_inc_timers_state();
    // The replaced clock is kept so that TearDown can put it back; otherwise later tests in the
    // same program would run on the frozen time.
    previous_ = set_wall_clock(&fake_clock);
    g_now = 1000.0;
  }
  void TearDown() override {
    set_wall_clock(previous_);
    EngineStateTest::TearDown();
  }
  WallClock previous_ = nullptr;
};

TEST_F(TimersTest, StartupSummaryHasOneLinePerStage) {
  const std::string name = path(std::string("run") + std::string(kStartupSummarySuffix));
  // init_startup_summary takes only the log unit and reads the file name from the shared state, so
  // the name must be set first.
  inc_timers().summary_file_name = name;
  int log = 0;
  open_unit(log, "O ", path("run.log"), 1);
  init_startup_summary(log);
  g_now += 1.5;
  startup_timer_stage("Read geometry");
  g_now += 1.75;
  startup_timer_stage(std::string(60, 'x'));  // cut at 50
  // Total counts from the opening and Elapsed from the previous stage: 1.5 + 1.75 + 0.754 = 4.004
  // is written as 4.00, and the last step as 0.75.
  g_now += 0.754;
  close_startup_summary(log);
  EXPECT_EQ(inc_timers().summary_unit, 0);
  close_unit(log);

  const std::vector<std::string> expected = {
      pad("Stage", 50) + ",Total (s)   ,Elapsed (s) ",
      pad("Initilisation (file opened)", 50) + ",      0.00,      0.00",
      pad("Read geometry", 50) + ",      1.50,      1.50",
      std::string(50, 'x') + ",      3.25,      1.75",
      pad("Summary File Close", 50) + ",      4.00,      0.75",
  };
  EXPECT_EQ(read_lines(name), expected);
  const std::vector<std::string> log_lines = {"", "Initialising Time of Startup Summary == " + name,
                                              "Closing Time of Startup Summary...", "   Done"};
  EXPECT_EQ(read_lines(path("run.log")), log_lines);
  EXPECT_NE(console().find("\nInitialising Time of Startup Summary == " + name + "\n"), std::string::npos);
  EXPECT_NE(console().find("\nClosing Time of Startup Summary...\n"), std::string::npos);
  EXPECT_NE(console().find("\n   Done\n"), std::string::npos);
}

TEST_F(TimersTest, RunTimeSummarySharesTheWallTime) {
  // Both kinds of summary must have the same header and columns; only the file name differs.
  for (std::string_view suffix : {kClassicRunSummarySuffix, kSolverRunSummarySuffix}) {
    const std::string name = path("run" + std::string(suffix));
    inc_timers().summary_file_name = name;
    init_run_time_summary(0);
    // 30.4 % and 60.4 %: the other share comes from their sum, nint(90.8) = 91.
    write_run_time_line(12.5, 100.0, 30.4, 60.4);
    // 0.05 of 10 seconds is 0.5 %, written as 1, which leaves 99 for the rest. In the line before,
    // 30, 60 and 9 add up to 99, as the rounding is done separately.
    write_run_time_line(1234.56789, 10.0, 0.05, 0.0);  // a half rounds away from zero
    // Zero elapsed time gives shares of 0 and leaves 100 for the rest, with no division by zero.
    write_run_time_line(0.0, 0.0, 0.0, 0.0);           // nothing elapsed yet
    // The unit was opened by init_run_time_summary and is known only through the shared state;
    // closing it comes before the file is read back and the next pass opens its own.
    close_unit(inc_timers().summary_unit);
    const std::vector<std::string> expected = {
        "Simulation Time,1D (%),2D (%),Other (%)",
        "        12.5000,    30,    60,        9",
        "      1234.5679,     1,     0,       99",
        "         0.0000,     0,     0,      100",
    };
    EXPECT_EQ(read_lines(name), expected);
  }
}

TEST_F(TimersTest, IncrementalTimersReportTheirShares) {
  int unit = 0;
  open_unit(unit, "O ", path("timers.txt"), 1);
  reset_inc_timers();
  g_now += 2.0;
  // Each call books the time since the previous call or reset on the given timer: 2 seconds on
  // timer 1, then 1 on timer 3. The last 7 of the 10 seconds are booked on none, hence 70 %
  // unaccounted.
  inc_timer(1);
  g_now += 1.0;
  inc_timer(3);
  g_now += 7.0;
  report_inc_timers(unit);
  close_unit(unit);
  std::vector<std::string> expected = {"Total Elapsed Time 10.000 seconds"};
  for (int i = 1; i <= 9; ++i) {
    const char* counted = i == 1 ? "2.0000" : i == 3 ? "1.0000" : "0.0000";
    const char* share = i == 1 ? "20.00" : i == 3 ? "10.00" : "0.00";
    expected.push_back("Timer " + std::to_string(i) + " counted: " + counted + " seconds, % time: " + share);
  }
  expected.push_back("Unaccounted time (%): 70.00");
  EXPECT_EQ(read_lines(path("timers.txt")), expected);
  EXPECT_NE(console().find(expected[1] + "\n"), std::string::npos);

  // Nothing counted: every share 0.00, all of the time unaccounted.
  reset_inc_timers();
  g_now += 4.0;
  out_.str("");
  report_inc_timers(0);
  EXPECT_NE(console().find("Timer 9 counted: 0.0000 seconds, % time: 0.00\n"
                           "Unaccounted time (%): 100.00\n"),
            std::string::npos)
      << console();
}

TEST_F(TimersTest, TimerOutsideOneToNineEndsTheRun) {
  for (int n : {10, 0}) {
    // Cleared on each pass, so the message found for 0 cannot be the one left by 10.
    out_.str("");
    EXPECT_EQ(exit_status_of([&] { inc_timer(n); }), 1);
    EXPECT_NE(console().find("Should not be here iTimer > MAX_INC_TIMER, please contact "),
              std::string::npos);
  }
}

}  // namespace
}  // namespace kivran::core::testing
