// A bed that moves during the run: the plot output's depths at a cell of a variable Z shape
// with a width are its levels over the bed of their own time, on both schemes.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

// A trench 10 m wide cut into the basin's 5 m bed: from 0.4 h its bed falls linearly to the
// shape's 0 m over a quarter of an hour. The plot output has the level and depth of a cell
// of the trench, and the gauge level and depth of a cell of the bank beside it, every minute;
// the gauge reads the water level, as a level point does.
class VariableBed : public ::testing::TestWithParam<const char*> {};

TEST_P(VariableBed, DepthsAreLevelsOverTheBedOfTheirTime) {
  const std::string name = GetParam();
  const ModelRun r = run_model("velix_vz_width", name + ".kcf", "-b -nmb");
  ASSERT_EQ(r.status, 0) << r.console;
  EXPECT_EQ(r.console.find("ERROR"), std::string::npos) << r.console;
  const std::vector<std::vector<double>> po = po_rows(r.lines(name + "_PO.csv"));
  ASSERT_EQ(po.size(), 46u);
  const auto trench_bed = [](double t) { return 5.0 * (1.0 - std::clamp((t - 0.4) / 0.25, 0.0, 1.0)); };
  for (const std::vector<double>& row : po) {
    ASSERT_EQ(row.size(), 5u);
    const double t = row[0];
    // A step of 2 s moves the trench's bed by 11 mm while it falls.
    const double tolerance = t > 0.4 && t < 0.65 ? 0.012 : 0.002;
    EXPECT_NEAR(row[2], std::max(row[1] - trench_bed(t), 0.0), tolerance) << "trench at t = " << t;
    // The bank's level stays within centimetres of the trench's while the water pours in.
    EXPECT_NEAR(row[3], row[1], 0.1) << "gauge at t = " << t;
    EXPECT_NEAR(row[4], std::max(row[3] - 5.0, 0.0), 0.002) << "bank at t = " << t;
  }
}
INSTANTIATE_TEST_SUITE_P(BothSchemes, VariableBed, ::testing::Values("model", "classic"));

// With a null value for dry points (null.kcf, a gauge level at the trench's cell too): at the
// start the trench's cell holds a film over its bed at 5 m, dry there, though 5 m deep over
// the 0 m bed it ends on. Its water level, gauge level, depth and the bank's report the null
// value then, as every dry level point does, and levels once the water has come in.
TEST(VariableBed, AGaugeLevelIsDryOverTheBedOfItsTime) {
  const ModelRun r = run_model("velix_vz_width", "null.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::vector<double>> po = po_rows(r.lines("null_PO.csv"));
  ASSERT_EQ(po.size(), 46u);
  ASSERT_EQ(po[0].size(), 6u);
  for (std::size_t c : {1, 2, 3, 4, 5}) EXPECT_EQ(po[0][c], -99.0) << "column " << c;
  for (std::size_t k = 1; k < po.size(); ++k) {
    EXPECT_NEAR(po[k][5], po[k][1], 1e-3) << "trench gauge at t = " << po[k][0];
    EXPECT_GT(po[k][3], 5.0) << "bank at t = " << po[k][0];
  }
}

}  // namespace
}  // namespace kivran::testing
