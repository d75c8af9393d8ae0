// A closed lake at rest with every cell monitored for auto termination, run through the
// program on both schemes: the first assessment counts every wet cell as newly wet, the next
// finds none new and none moving, and the run stops there, long before its end time.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

constexpr const char* kHeader =
    "\"Time\",\"Wet Cells\",\"Was Dry Now Wet\",\"Was Wet Now Dry\",\"Fraction Newly Wet\","
    "\"Fraction within dV Tolerance\"";

struct AutoTerminateCase {
  const char* control_file;
  const char* name;  // the run's name, the control file's without its extension
  std::vector<std::string> rows;  // the monitor file after its header
  const char* halted_at;
};

class AutoTerminateRun : public ::testing::TestWithParam<AutoTerminateCase> {};

// The monitor file's rows are those of the map-output times assessed (38 of the 40 monitored
// cells are wet: two stand above the lake), the log says why the run stopped, and the run
// ends as auto-terminated.
TEST_P(AutoTerminateRun, StopsOnceNothingNewIsWetOrMoving) {
  const AutoTerminateCase& c = GetParam();
  const ModelRun r = run_model("auto_terminate", c.control_file, "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  std::vector<std::string> expected{kHeader};
  expected.insert(expected.end(), c.rows.begin(), c.rows.end());
  EXPECT_EQ(r.lines(std::string(c.name) + "_AT.csv"), expected);

  const std::vector<std::string> log = r.lines(std::string(c.name) + ".klf");
  EXPECT_TRUE(contains_line(log, "Assessing Auto Terminate."));
  EXPECT_TRUE(contains_line(log, "Current number of monitored cells that are wet: 38"));
  EXPECT_TRUE(contains_line(log, "Percentage of cells that have now become wet: 100.%"));
  EXPECT_TRUE(contains_line(log, "Percentage of cells that have current dV within tolerance of maximum: 0.%"));
  EXPECT_TRUE(contains_line(log, "Auto Terminate conditions have been met, stopping simulation."));
  EXPECT_TRUE(contains_line(log, c.halted_at));
  EXPECT_TRUE(contains_line(log, "%   due to reaching Auto Terminate Conditions."));
  EXPECT_NE(r.console.find("Simulation FINISHED AT AUTO TERMINATE"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Lake, AutoTerminateRun,
    ::testing::Values(
        // Assessed from the first map output at 0 s; stops at the second, 60 s.
        AutoTerminateCase{"lake.kcf", "lake",
                          {"    0.000000,      38,      38,       0,      1.0000,      0.0000",
                           "    0.016667,      38,       0,       0,      0.0000,      0.0000"},
                          "%   Simulation Halted at      0:01:01"},
        // A start time of 0.02 h: the outputs at 0 and 60 s are not assessed.
        AutoTerminateCase{"late_start.kcf", "late_start",
                          {"    0.033333,      38,      38,       0,      1.0000,      0.0000",
                           "    0.050000,      38,       0,       0,      0.0000,      0.0000"},
                          "%   Simulation Halted at      0:03:01"},
        // On the grid solver, whose running maxima of the level and of Z0 the assessment reads
        // from the library: the same assessments, the run ending at the output time.
        AutoTerminateCase{"lake_grid.kcf", "lake_grid",
                          {"    0.000000,      38,      38,       0,      1.0000,      0.0000",
                           "    0.016667,      38,       0,       0,      0.0000,      0.0000"},
                          "%   Simulation Halted at      0:01:00"}),
    [](const ::testing::TestParamInfo<AutoTerminateCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
