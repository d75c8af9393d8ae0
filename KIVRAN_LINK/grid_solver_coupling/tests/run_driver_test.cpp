// The grid solver run driver on the scripted stand-in: the start of the run (pre-run, then
// the restart load with its load-elevations flag, then the pulls), a refused pre-run or
// restart, and the output decision over the zones' output types.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "grid_solver_coupling/velix_run_driver.h"
#include "scripted_library.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

std::vector<std::string> g_order;
int g_pre_run_code = 0, g_load_code = 0, g_load_flag = -5;

class RunDriverTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    g_order.clear();
    g_pre_run_code = g_load_code = 0;
    g_load_flag = -5;
    scripted() = ScriptedLibrary{};
    gsc::solver_exchange() = scripted_exchange();
    gsc::solver_exchange().load_restart = [](char* name, int*, int*, double*, real*, int* flag, int* err,
                                             std::size_t n) {
      g_order.push_back("load:" + std::string(name, n));
      g_load_flag = *flag;
      *err = g_load_code;
    };
    gsc::coupling_run().reset();
    gsc::solver_run_stats().reset();
    gsc::driver_state().reset();
    gsc::DriverServices& s = gsc::driver_services();
    s = gsc::DriverServices{};
    s.pre_run = [] {
      g_order.push_back("pre_run");
      return g_pre_run_code;
    };
    s.pull_fields = [] { g_order.push_back("pull_fields"); };
    s.map_output = [](double t, bool write) { g_order.push_back((write ? "map:" : "prepare:") + std::to_string(t)); };
    gsc::coupling_step_services() = gsc::CouplingStepServices{};
    gsc::coupling_step_services().write_summary_file = [](std::string_view status) {
      g_order.push_back("summary:" + std::string(status));
    };
  }
  logical4 stop_ = kFalse4, done_ = kFalse4;
};

TEST_F(RunDriverTest, RestartIsLoadedAfterThePreRunAndBeforeThePulls) {
  gsc::driver_state().restart_requested = true;
  gsc::driver_state().restart_file = "krf/m_002_30_00.krf";
  gsc::driver_state().load_elevations = 1;
  gsc::velix_s4b(stop_, done_);
  ASSERT_GE(g_order.size(), 3u);
  EXPECT_EQ(g_order[0], "pre_run");
  EXPECT_EQ(g_order[1], "load:krf/m_002_30_00.krf");
  EXPECT_EQ(g_order[2], "pull_fields");
  EXPECT_EQ(g_load_flag, 1);  // the flag, not a step count
  EXPECT_NE(out().find("VELIX Restart file read: krf/m_002_30_00.krf"), std::string::npos);
  // Started once only; the summary file (its interval 0) says so once, after the start.
  EXPECT_EQ(std::count(g_order.begin(), g_order.end(), "summary:STARTED"), 1);
  g_order.clear();
  gsc::velix_s4b(stop_, done_);
  EXPECT_TRUE(std::find(g_order.begin(), g_order.end(), "pre_run") == g_order.end());
  EXPECT_TRUE(std::find(g_order.begin(), g_order.end(), "summary:STARTED") == g_order.end());
}

TEST_F(RunDriverTest, RefusedRestartEndsTheRunWithItsCode) {
  gsc::driver_state().restart_requested = true;
  gsc::driver_state().restart_file = "m.krf";
  g_load_code = 3001;
  const std::string text = fatal_console_text(out_, [&] { gsc::velix_s4b(stop_, done_); });
  EXPECT_NE(text.find("ERROR 2671 - Failed to initialise VELIX restart file: m.krf"), std::string::npos);
  EXPECT_NE(text.find("VELIX\tERROR Code (see velix.klf) = 3001"), std::string::npos);
}

TEST_F(RunDriverTest, FailedPreRunStopsTheRunWithItsCode) {
  g_pre_run_code = 3042;
  const std::string text = fatal_console_text(out_, [&] { gsc::velix_s4b(stop_, done_); });
  EXPECT_NE(text.find("ERROR 2440 - Problem with the VELIX pre-run."), std::string::npos);
  EXPECT_NE(text.find("VELIX\tERROR Code (see velix.klf) = 3042"), std::string::npos);
}

TEST(OutputDecision, DueTypesAdvanceAndTheNextTimeIsTheirEarliest) {
  using gsc::OutputEntry;
  std::vector<OutputEntry> e = {
      {true, true, 0.0, 1.0, 0.25, 0.5, 2, false},   // due at 0.5
      {true, true, 0.0, 0.45, 0.3, 0.6, 2, false},   // its end has passed
      {false, true, 0.0, 1.0, 0.1, 0.0, 0, false},   // off
      {true, true, 0.0, 0.7, 0.4, 0.4, 1, false}};   // due; its last output is labelled with its end
  const gsc::OutputDecision d = gsc::decide_outputs(e, 0.5, 0.25, false);
  EXPECT_TRUE(d.write);
  EXPECT_TRUE(e[0].write);
  EXPECT_FALSE(e[1].write);
  EXPECT_FALSE(e[2].write);
  EXPECT_DOUBLE_EQ(e[0].next, 0.75);
  EXPECT_EQ(e[3].count, 2);
  EXPECT_DOUBLE_EQ(d.output_time, 0.4);  // the last entry written: min(1 x 0.4 + 0, 0.7)
  EXPECT_DOUBLE_EQ(gsc::next_output_time(e, 2.0), 0.75);  // the fourth's next (0.8) is past its end
  // With the stop flag every type that is on is written.
  const gsc::OutputDecision s = gsc::decide_outputs(e, 0.52, 0.25, true);
  EXPECT_TRUE(e[1].write);
  EXPECT_FALSE(e[2].write);
  EXPECT_TRUE(s.write);
}

// An hourly output is not written when the run stops five minutes short of it for a
// mass-balance record (a tenth of the spacing would take it), but is when the run reaches it
// a rounding short.
TEST(OutputDecision, ARunStoppedShortForAnEarlierEventWritesNoLaterOutput) {
  using gsc::OutputEntry;
  const double reach = gsc::output_reach(1.0 / 3600.0);
  std::vector<OutputEntry> e = {{true, true, 0.0, 3.0, 1.0, 1.0, 1, false}};
  EXPECT_FALSE(gsc::decide_outputs(e, 55.0 / 60.0, 1.0, false, reach).write);
  EXPECT_EQ(e[0].count, 1);
  const gsc::OutputDecision d = gsc::decide_outputs(e, 1.0 - 1e-9, 1.0, false, reach);
  EXPECT_TRUE(d.write);
  EXPECT_DOUBLE_EQ(d.output_time, 1.0);
  EXPECT_DOUBLE_EQ(e[0].next, 2.0);
}

}  // namespace
}  // namespace kivran::testing
