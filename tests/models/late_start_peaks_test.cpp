// The lake at rest started two hours into model time, with its maxima and times of peak:
// still water never quickens, so the time of peak speed of every wet cell is the run's
// start, 2 h, on the classic scheme and on the grid solver alike; the islands the water
// never reaches have none, and the maximum speed is nil everywhere.

#include <gtest/gtest.h>

#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct LateStartCase {
  const char* scheme;
  const char* solver_lines;
};

class LateStartPeaks : public ::testing::TestWithParam<LateStartCase> {};

TEST_P(LateStartPeaks, StillWaterPeaksAtTheStart) {
  const LateStartCase c = GetParam();
  const std::string name = std::string("late_") + c.scheme;
  const fs::path dir = scratch_dir() / name;
  fs::copy(data_dir() / "lake_at_rest", dir, fs::copy_options::recursive);
  write_text(dir / (name + ".kcf"), std::string(c.solver_lines) +
                                        "Start Time == 2\n"
                                        "End Time == 2.05\n"
                                        "Timestep == 1\n"
                                        "Map Output Format == ASC\n"
                                        "Map Output Data Types == h V\n"
                                        "Map Output Interval == 60\n"
                                        "Maximums and Minimums == ON MAXIMUMS ONLY\n"
                                        "Maximums Track Time == ON\n"
                                        "Mass Balance Output == OFF\n"
                                        "Read Materials File == materials.csv\n"
                                        "Geometry Control File == lake.kgc\n"
                                        "BC Control File == lake.kbc\n");
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const AscGrid peak = read_asc(r.file("grids/" + name + "_TMax_V.asc"));
  const AscGrid v_max = read_asc(r.file("grids/" + name + "_V_Max.asc"));
  const AscGrid h_max = read_asc(r.file("grids/" + name + "_h_Max.asc"));
  // The lake's 80 m by 50 m in the grids' 5 m cells.
  ASSERT_EQ(peak.v.size(), 16u * 10u);
  ASSERT_EQ(v_max.v.size(), peak.v.size());
  ASSERT_EQ(h_max.v.size(), peak.v.size());
  int wet = 0;
  for (std::size_t k = 0; k < peak.v.size(); ++k) {
    // The islands' ground stands above the lake's 10 m (its maximum level there): never wet.
    const bool dry = h_max.v[k] > 10.001;
    EXPECT_EQ(peak.v[k] == peak.nodata, dry) << "cell " << k;
    if (dry) continue;
    ++wet;
    EXPECT_DOUBLE_EQ(peak.v[k], 2.0) << "cell " << k;
    EXPECT_NEAR(v_max.v[k], 0.0, 1e-6) << "cell " << k;
  }
  // Two islands of a few cells each in the lake of 160.
  EXPECT_GE(wet, 140);
  EXPECT_LT(wet, 160);
}

INSTANTIATE_TEST_SUITE_P(Schemes, LateStartPeaks,
                         ::testing::Values(LateStartCase{"classic", ""},
                                           LateStartCase{"grid", "Solution Scheme == VELIX\nVELIX DP Check == OFF\n"
                                                                 "Hardware == CPU\n"}),
                         [](const auto& info) { return std::string(info.param.scheme); });

}  // namespace
}  // namespace kivran::testing
