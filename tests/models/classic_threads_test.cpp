// The threads a classic run takes, as the simulations log reports them: the sweeps of a
// domain take a team of the run's CPU threads, one thread for each 65,536 cells.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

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

// A dam breaks across the same lake, dry beyond the dam: its water runs east over the bed for
// 20 s. On a team of two threads (the sweeps' cross lines solved by one thread from what the
// team found of every line, their main lines shared in bands) the run writes every map and its
// volume account as on one thread, to the last digit, in both precisions; the closed lake
// keeps its water.
TEST(ClassicThreads, ADamBreakOnATeamOfThreadsWritesTheMapsOfOneThread) {
  const ModelRun one = run_model("classic_threads", "dam_t1.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(one));
  const ModelRun team = run_model_in(one.dir, "dam_t4.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(team));
  const std::vector<std::string> log = team.lines("_ KIVRAN Simulations.log");
  ASSERT_GE(log.size(), 2u);
  EXPECT_NE(log[log.size() - 3].find(" CPUx1 "), std::string::npos) << log[log.size() - 3];
  EXPECT_NE(log.back().find(" CPUx2 "), std::string::npos) << log.back();
  for (const std::string map : {"h_000_00_20", "d_000_00_20", "V_000_00_20", "h_Max", "V_Max", "TMax_h"}) {
    const std::string a = one.text("results_t1/grids/dam_t1_" + map + ".asc");
    ASSERT_FALSE(a.empty()) << map;
    EXPECT_EQ(a, team.text("results_t4/grids/dam_t4_" + map + ".asc")) << map;
  }
  EXPECT_EQ(one.text("results_t1/dam_t1_MB.csv"), team.text("results_t4/dam_t4_MB.csv"));
  // The water has left the reservoir (x < 100 m) and run well past the dam; none is lost.
  const AscGrid d = read_asc(team.file("results_t4/grids/dam_t4_d_000_00_20.asc"));
  EXPECT_LT(d.at(50, 200), 0.95);
  EXPECT_GT(d.at(120, 200), 0.1);
  EXPECT_LT(d.at(300, 200), 0.001);
  const auto mb = csv_columns(team.lines("results_t4/dam_t4_MB.csv"));
  const std::vector<double>& volume = mb.at("Tot Vol");
  ASSERT_GE(volume.size(), 2u);
  EXPECT_NEAR(volume.back(), volume.front(), 1e-5 * volume.front());
}

}  // namespace
}  // namespace kivran::testing
