// The threads a classic run takes, as the simulations log reports them: the sweeps of a
// domain take a team of the run's CPU threads, one thread for each 65,536 cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// A lake of 160,000 cells on up to four threads runs on two, and the log says so; a small
// model's runs on one (the floodplain's).
TEST(ClassicThreads, TheSimulationsLogCountsTheSweepsTeam) {
  const ModelRun r = run_model("classic_threads", "threads.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> log = r.lines("_ KIVRAN Simulations.log");
  ASSERT_FALSE(log.empty());
  EXPECT_NE(log.back().find(" CPUx2 "), std::string::npos) << log.back();
  EXPECT_NE(log.back().find("Finished: threads"), std::string::npos) << log.back();
}

}  // namespace
}  // namespace kivran::testing
