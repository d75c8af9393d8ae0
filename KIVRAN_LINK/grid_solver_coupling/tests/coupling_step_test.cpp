// The coupling step on a scripted stand-in for the library and a reservoir for the 1D
// network: targets, the direct and coupled paths, the 1D sub-steps and their weights, restart
// names and files, the library's errors, and the guards against a run that cannot advance.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/solver_run_stats.h"
#include "scripted_library.h"

namespace kivran::testing {
namespace {

namespace gsc = grid_solver_coupling;

class CouplingStepTest : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    scripted() = ScriptedLibrary{};
    gsc::solver_exchange() = scripted_exchange();
    gsc::coupling_run().reset();
    gsc::solver_run_stats().reset();
    gsc::coupling_step_services() = gsc::CouplingStepServices{};
    gsc::coupling_step_services().jolda_step = &reservoir_1d_step;
    gsc::coupling_step_services().time_text = [] { return std::string("      0:00:10"); };
    r().end_time = 10;
    r().guard_step = 1.0 / 3600.0;
  }
  static gsc::CouplingRun& r() { return gsc::coupling_run(); }
  // A run coupled to a 1D network of step `step_1d` (s) with its mass-balance records every
  // `mb_s` seconds, on a library whose steps of `library_step` are cut short at each target.
  static void couple_with_records(double step_1d, double mb_s, double library_step) {
    r().has_1d = true;
    r().time_step_1d = step_1d;
    r().mb_on = true;
    r().mb_interval = mb_s / 3600.0;
    r().mb_next = r().mb_interval;
    scripted().steps = {library_step};
    gsc::coupling_step_services().push_links = [] {};
    gsc::coupling_step_services().pull_links = [] {};
  }
  void step() {
    double t = r().t;
    gsc::solver_s4c(t, a_, ia_, l_, d_, stop_, done_);
    returned_ = t;
  }
  real a_[20] = {};
  std::int32_t ia_[10] = {};
  logical4 l_[20] = {};
  double d_[10] = {};
  logical4 stop_ = kFalse4, done_ = kFalse4;
  double returned_ = 0;
};

TEST_F(CouplingStepTest, DirectPathRunsOnceToTheNextOutputTime) {
  r().next_write_time = 10.0 / 3600.0;
  step();
  EXPECT_EQ(scripted().run_calls, 1);
  EXPECT_EQ(scripted().advances[0], 0.0);  // to the target
  EXPECT_DOUBLE_EQ(r().solver_time, 10.0);
  EXPECT_DOUBLE_EQ(returned_, 10.0 / 3600.0);
  EXPECT_NE(out().find("VELIX Solver at time       0.000"), std::string::npos);
  EXPECT_TRUE(scripted().steps_1d.empty());
  EXPECT_FALSE(is_true(stop_));
}

// The summary file is rewritten as RUNNING after an exchange once its wall-clock interval has
// passed since the last rewrite, with the exchange's advance; not again within the interval.
TEST_F(CouplingStepTest, RunningSummaryFollowsItsWallClockInterval) {
  static std::vector<std::string> written;
  written.clear();
  gsc::coupling_step_services().write_summary_file = [](std::string_view s) { written.emplace_back(s); };
  r().eval_groups = 1;
  scripted().groups = {real(0)};
  r().next_write_time = 10.0 / 3600.0;
  r().summary_interval = 3600;  // an hour of wall clock since the last, which was long ago
  step();
  ASSERT_EQ(written.size(), 1u);
  EXPECT_EQ(written[0], "RUNNING");
  EXPECT_GT(r().last_advance, 0.0);
  EXPECT_GT(r().last_summary_second, 0);
  r().next_write_time = 20.0 / 3600.0;
  step();
  EXPECT_EQ(written.size(), 1u);
}

struct TargetCase {
  double next_write, rain, restart, pause, t;
  bool rain_on, restart_on, pause_on;
  double expected_s;
};
class TargetTest : public CouplingStepTest, public ::testing::WithParamInterface<TargetCase> {};
TEST_P(TargetTest, EarliestOfOutputAndLaterEvents) {
  const TargetCase& c = GetParam();
  r().next_write_time = c.next_write;
  r().rain_on = c.rain_on, r().next_rain = c.rain;
  r().restart_on = c.restart_on, r().restart_time = c.restart;
  // A restart that falls due is written under the scratch folder, not where the test runs.
  r().restart_base = (scratch_dir() / "target.krf").string();
  r().pause_on = c.pause_on, r().next_pause = c.pause;
  r().t = c.t, r().solver_time = c.t * 3600;
  scripted().clock = r().solver_time;
  gsc::coupling_step_services().send_gridded_inputs = [](double, bool) { return 0; };
  step();
  EXPECT_NEAR(r().target, c.expected_s, 1e-9);
}
INSTANTIATE_TEST_SUITE_P(
    Events, TargetTest,
    ::testing::Values(TargetCase{1.0, 2.0, 3.0, 4.0, 0.0, true, true, true, 3600.0},  // output first
                      TargetCase{1.0, 0.5, 3.0, 4.0, 0.0, true, true, false, 1800.0},  // rainfall grid first
                      TargetCase{1.0, 0.2, 3.0, 4.0, 0.25, true, false, false, 3600.0},  // a grid already passed
                      TargetCase{1.0, 2.0, 0.75, 4.0, 0.0, false, true, false, 2700.0},  // restart
                      TargetCase{1.0, 2.0, 3.0, 0.5, 0.0, false, false, true, 1800.0}));  // pause

TEST_F(CouplingStepTest, MaximisedOneDStepTakesFourOneSecondStepsThenAFourSecondStep) {
  r().has_1d = true;
  r().time_step_1d = 5;
  r().next_write_time = 10.0 / 3600.0;
  gsc::coupling_step_services().push_links = [] {};
  gsc::coupling_step_services().pull_links = [] {};
  step();
  // 4 + 4 + 2 s: every exchange stops when the next step of the same length would pass 5 s.
  std::vector<double> dt;
  for (const auto& s : scripted().steps_1d)
    if (!s.first) dt.push_back(s.dt);
  EXPECT_EQ(dt, (std::vector<double>{4.0, 4.0, 2.0}));
  for (double adv : scripted().advances) EXPECT_EQ(adv, -1.0);
  EXPECT_EQ(scripted().run_calls, 11);  // the last call finds the target reached
  EXPECT_DOUBLE_EQ(returned_, 10.0 / 3600.0);
}

TEST_F(CouplingStepTest, EveryTwoDStepSplitsALongStepIntoEqualOneDSubSteps) {
  r().has_1d = true;
  r().sync_1d = 1;
  r().time_step_1d = 5;
  r().next_write_time = 7.0 / 3600.0;
  scripted().steps = {7.0};
  gsc::coupling_step_services().push_links = [] {};
  gsc::coupling_step_services().pull_links = [] {};
  step();
  ASSERT_EQ(scripted().steps_1d.size(), 4u);  // two sub-steps of 3.5 s, two calls each
  for (const auto& s : scripted().steps_1d) EXPECT_DOUBLE_EQ(s.dt, 3.5);
  EXPECT_EQ(scripted().weights_1d, (std::vector<double>{0.25, 0.5, 0.75, 1.0}));
  EXPECT_TRUE(scripted().steps_1d[0].first);
  EXPECT_FALSE(scripted().steps_1d[1].first);
}

// A run coupled to the 1D network stops at every mass-balance time, as a direct run does, so
// that each record holds its own interval. The targets are hours times 3600: 14 s comes out
// as 14.000000000000002, and the exchange that reaches it is still one whole 1D step of 2 s,
// not two of 1 s (which moved a curve pump's flows by 0.1 m3/s).
TEST_F(CouplingStepTest, CoupledRunStopsAtEachMassBalanceTimeAndTakesItsOneDStepWhole) {
  couple_with_records(2, 2, 2.5);
  r().sync_1d = 1;
  r().next_write_time = 30.0 / 3600.0;
  for (int k = 1; k <= 15; ++k) {
    step();
    ASSERT_NEAR(r().solver_time, 2.0 * k, 1e-9) << k;
    EXPECT_GT(r().mb_next * 3600.0, 2.0 * k + 1.0) << k;
  }
  ASSERT_EQ(scripted().steps_1d.size(), 30u);  // one sub-step, two calls, per exchange
  for (const auto& s : scripted().steps_1d) EXPECT_NEAR(s.dt, 2.0, 1e-9);
}

// A mass-balance time inside the network's step (records every 6 s, a 1D step of 4 s): the
// library stops there for the record, and the exchange goes on to the end of the network's
// step, so that every 1D step is 4 s as without the records and each record stands at its
// own time.
TEST_F(CouplingStepTest, MassBalanceTimeInsideTheOneDStepKeepsTheStepWhole) {
  static std::vector<double> records;
  records.clear();
  gsc::coupling_step_services().write_run_time_line = [](double, double, double) {
    records.push_back(gsc::coupling_run().t * 3600.0);
  };
  couple_with_records(4, 6, 4);
  r().next_write_time = 24.0 / 3600.0;
  for (int k = 0; k < 10 && r().solver_time < 24.0 - 1e-9; ++k) step();
  EXPECT_FALSE(is_true(stop_));
  EXPECT_NEAR(r().solver_time, 24.0, 1e-9);
  std::vector<double> dt;
  for (const auto& s : scripted().steps_1d)
    if (!s.first) dt.push_back(s.dt);
  EXPECT_EQ(dt, std::vector<double>(6, 4.0));
  ASSERT_EQ(records.size(), 4u);
  for (std::size_t k = 0; k < records.size(); ++k)
    EXPECT_NEAR(records[k], 6.0 * static_cast<double>(k + 1), 1e-9) << k;
}

TEST_F(CouplingStepTest, UnstableOneDNetworkReturnsAtOnceWithTheStopFlag) {
  r().has_1d = true;
  r().time_step_1d = 5;
  r().next_write_time = 10.0 / 3600.0;
  gsc::coupling_step_services().push_links = [] {};
  gsc::coupling_step_services().pull_links = [] {};
  scripted().unstable_at = 1;
  returned_ = -7;
  double t = -7;
  gsc::solver_s4c(t, a_, ia_, l_, d_, stop_, done_);
  EXPECT_TRUE(is_true(stop_));
  EXPECT_EQ(t, -7);  // the argument is left as it was
  EXPECT_NE(out().find("ERROR 2203 - 1D KIVRAN (JOLDA) domain unstable."), std::string::npos);
}

TEST_F(CouplingStepTest, MissingOneDStepEndsTheRunWithANumberedMessage) {
  r().has_1d = true;
  r().time_step_1d = 5;
  r().next_write_time = 10.0 / 3600.0;
  gsc::coupling_step_services().jolda_step = nullptr;
  gsc::coupling_step_services().push_links = [] {};
  gsc::coupling_step_services().pull_links = [] {};
  const std::string text = fatal_console_text(out_, [&] { step(); });
  EXPECT_NE(text.find("ERROR 0090 - The 1D network's step on the grid solver is not available in this build."),
            std::string::npos);
}

TEST_F(CouplingStepTest, RunErrorStopsWithBothMessagesAndHoldsTheOutputTime) {
  r().eval_groups = 1;
  scripted().groups = {real(0)};
  scripted().group_ints = {0};
  r().next_write_time = 10.0 / 3600.0;
  scripted().run_codes = {0, 0, 3042};
  step();
  EXPECT_TRUE(is_true(stop_));
  EXPECT_DOUBLE_EQ(r().next_write_time, r().solver_time / 3600.0);
  EXPECT_NE(out().find("ERROR 2980 - VELIX terminated the simulation with an ERROR."), std::string::npos);
  EXPECT_NE(out().find("VELIX\tERROR Code (see velix.klf) = 3042"), std::string::npos);
  EXPECT_NE(out().find("ERROR 2980 - VELIX simulation unstable or terminated with an ERROR after time 0:00:10."),
            std::string::npos);
}

TEST_F(CouplingStepTest, StepLimitOfNothingStopsInsteadOfLooping) {
  r().eval_groups = 1;
  scripted().groups = {real(0)};
  r().time_step_2d = 0;  // and A(15) 0
  r().next_write_time = 10.0 / 3600.0;
  step();
  EXPECT_TRUE(is_true(stop_));
  EXPECT_EQ(scripted().run_calls, 0);
  EXPECT_NE(out().find("ERROR 2981 - VELIX coupling step limit of 0 s cannot advance the simulation."),
            std::string::npos);
}

TEST_F(CouplingStepTest, LibraryThatCannotAdvanceStopsTheRun) {
  r().eval_groups = 1;
  scripted().groups = {real(0)};
  r().next_write_time = 10.0 / 3600.0;
  scripted().stall_at = 3;
  step();
  EXPECT_TRUE(is_true(stop_));
  EXPECT_DOUBLE_EQ(r().solver_time, 3.0);
  EXPECT_NE(out().find("ERROR 2982 - VELIX Solver did not advance the simulation from time 3 s."), std::string::npos);
}

TEST_F(CouplingStepTest, DirectLibraryThatCannotAdvanceStopsTheRun) {
  r().next_write_time = 10.0 / 3600.0;
  scripted().stall_at = 0;
  step();
  EXPECT_TRUE(is_true(stop_));
  EXPECT_EQ(scripted().run_calls, 1);
  EXPECT_NE(out().find("ERROR 2982"), std::string::npos);
}

struct NameCase {
  double end_time, t;
  bool include_time;
  std::string krf, jrf;
};
class RestartNameTest : public CouplingStepTest, public ::testing::WithParamInterface<NameCase> {};
TEST_P(RestartNameTest, Names) {
  const NameCase& c = GetParam();
  r().restart_base = "runs/model_A.krf";
  r().restart_1d = "as_first_pass.jrf";
  r().end_time = c.end_time;
  r().restart_include_time = c.include_time;
  gsc::build_restart_names(r(), c.t);
  EXPECT_EQ(r().restart_2d, c.krf);
  EXPECT_EQ(r().restart_1d, c.jrf);
}
INSTANTIATE_TEST_SUITE_P(
    Forms, RestartNameTest,
    ::testing::Values(NameCase{24.0, 12.5, true, "runs/krf/model_A_012_30_00.krf", "runs/krf/model_A_012_30_00.jrf"},
                      NameCase{1000.0, 12.5, true, "runs/krf/model_A_000012_30_00.krf",
                               "runs/krf/model_A_000012_30_00.jrf"},
                      NameCase{24.0, 12.5, false, "runs/model_A.krf", "as_first_pass.jrf"}));

TEST_F(CouplingStepTest, RestartDueIsWrittenInItsFolderAndAsksForTheOneDRestart) {
  r().next_write_time = 10.0 / 3600.0;
  r().restart_on = true;
  r().restart_time = 5.0 / 3600.0;
  r().restart_interval = 0.5;
  r().restart_base = path("m.krf");
  step();
  ASSERT_EQ(scripted().saved.size(), 1u);
  EXPECT_EQ(scripted().saved[0], path("krf/m_000_00_05.krf"));
  EXPECT_TRUE(std::filesystem::is_directory(path("krf")));
  EXPECT_TRUE(r().restart_1d_request);
  EXPECT_NEAR(r().restart_time, 5.0 / 3600.0 + 0.5, 1e-12);
  EXPECT_NE(out().find("VELIX Restart file written: " + path("krf/m_000_00_05.krf")), std::string::npos);
}

TEST_F(CouplingStepTest, RestartWriteFailureEndsTheRun) {
  r().next_write_time = 10.0 / 3600.0;
  r().restart_on = true;
  r().restart_time = 5.0 / 3600.0;
  r().restart_base = path("m.krf");
  scripted().save_code = 3001;
  const std::string text = fatal_console_text(out_, [&] { step(); step(); });
  EXPECT_NE(text.find("ERROR 2670 - Failed to write VELIX restart file: " + path("krf/m_000_00_05.krf")),
            std::string::npos);
  EXPECT_NE(text.find("VELIX\tERROR Code (see velix.klf) = 3001"), std::string::npos);
}

TEST_F(CouplingStepTest, EndAfterMaximumReturnsPastTheEnd) {
  r().next_write_time = 13.5;
  r().end_time = 20;
  r().eam_period = 2, r().eam_start = 10;
  r().t = 13, r().solver_time = 13 * 3600.0;
  scripted().clock = r().solver_time;
  scripted().steps = {1800.0};
  // The library's last rise at 11 h.
  gsc::solver_exchange().run_model = [](double* t_end, double*, double* t_max, double* adv, int* err) {
    *adv = *t_end - scripted().clock;
    scripted().clock = *t_end;
    *t_max = 11 * 3600.0;
    *err = 0;
  };
  step();
  EXPECT_TRUE(r().terminated);
  EXPECT_DOUBLE_EQ(r().termination_time, 13.5);
  EXPECT_DOUBLE_EQ(returned_, 20 + r().guard_step);
}

TEST_F(CouplingStepTest, InterruptEndsAfterTheExchange) {
  r().eval_groups = 1;
  scripted().groups = {real(0)};
  r().next_write_time = 10.0 / 3600.0;
  r().interrupt = true;
  step();
  EXPECT_TRUE(is_true(done_));
  EXPECT_NE(out().find("VELIX Solver simulation interrupted by user."), std::string::npos);
  EXPECT_EQ(out().find("VELIX simulation interrupted by User."), std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
