// The example models as a new user runs them, in a fresh folder, with their results read
// back the way a viewer reads them: the console's file trace, and each XMDF time step's
// extremes, which a mesh viewer takes as the colour range of that step.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "model_run.h"

namespace kivran::testing {
namespace {

// A copy of one of the examples beside the sources, run with the console program.
ModelRun run_example(const std::string& example, const std::string& control_file, const std::string& switches) {
  const fs::path dir = scratch_dir() / example;
  fs::copy(fs::path(KIVRAN_SOURCE_ROOT) / "examples" / example, dir, fs::copy_options::recursive);
  return run_model_in(dir, control_file, switches);
}

const ModelRun& demo() {
  static const ModelRun r = run_example("demo_2d", "demo.kcf", "-b");
  return r;
}

// In a fresh folder the check folder is made on the way: the trace says the layer opened,
// and no line says it could not.
TEST(ExampleResults, AFreshFolderOpensEveryFileWithoutAFailedTrace) {
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  EXPECT_EQ(r.console.find("Can't Open"), std::string::npos) << r.console;
  EXPECT_NE(r.console.find("check/demo_input_layers.mif...OK.  File Unit:"), std::string::npos) << r.console;
  EXPECT_EQ(r.text("demo.klf").find("Can't Open"), std::string::npos);
}

// Rows of a dataset's Values, n values a row.
std::vector<std::vector<double>> rows_of(const std::vector<double>& values, std::size_t n) {
  std::vector<std::vector<double>> rows;
  for (std::size_t at = 0; n > 0 && at + n <= values.size(); at += n)
    rows.emplace_back(values.begin() + static_cast<std::ptrdiff_t>(at), values.begin() + static_cast<std::ptrdiff_t>(at + n));
  return rows;
}

// Each step's minimum and maximum are that step's own: the depth's and speed's the extremes
// of the step's values, the level's between the step's highest wet level and its highest
// value (never a higher one of an earlier step, as a running maximum would keep after the
// water has fallen).
TEST(ExampleResults, EachXmdfStepCarriesItsOwnExtremes) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun& r = demo();
  ASSERT_TRUE(finished_clean(r));
  const fs::path x = r.file("demo.xmdf");
  const std::size_t points = h5dump_values(x, "/demo/Temporal/Depth/Values").size() /
                             std::max<std::size_t>(h5dump_values(x, "/demo/Temporal/Depth/Times").size(), 1);
  ASSERT_GT(points, 0u);
  for (const char* name : {"Depth", "Velocity"}) {
    const std::string g = std::string("/demo/Temporal/") + name + "/";
    const auto rows = rows_of(h5dump_values(x, g + "Values"), points);
    const std::vector<double> lo = h5dump_values(x, g + "Mins"), hi = h5dump_values(x, g + "Maxs");
    ASSERT_EQ(rows.size(), hi.size()) << name;
    ASSERT_EQ(rows.size(), lo.size()) << name;
    for (std::size_t k = 0; k < rows.size(); ++k) {
      EXPECT_NEAR(hi[k], *std::max_element(rows[k].begin(), rows[k].end()), 1e-4) << name << " step " << k;
      EXPECT_NEAR(lo[k], *std::min_element(rows[k].begin(), rows[k].end()), 1e-4) << name << " step " << k;
    }
  }
  const auto level = rows_of(h5dump_values(x, "/demo/Temporal/Water Level/Values"), points);
  const auto depth = rows_of(h5dump_values(x, "/demo/Temporal/Depth/Values"), points);
  const std::vector<double> hi = h5dump_values(x, "/demo/Temporal/Water Level/Maxs");
  const std::vector<double> lo = h5dump_values(x, "/demo/Temporal/Water Level/Mins");
  ASSERT_EQ(level.size(), hi.size());
  ASSERT_EQ(level.size(), depth.size());
  int wet_steps = 0;
  for (std::size_t k = 0; k < level.size(); ++k) {
    double wet_high = -1e30;
    for (std::size_t p = 0; p < points; ++p)
      if (depth[k][p] > 0.0) wet_high = std::max(wet_high, level[k][p]);
    EXPECT_LE(lo[k], hi[k]) << "step " << k;
    EXPECT_LE(hi[k], *std::max_element(level[k].begin(), level[k].end()) + 1e-4) << "step " << k;
    if (wet_high < -1e29) continue;
    ++wet_steps;
    EXPECT_GE(hi[k], wet_high - 1e-4) << "step " << k;
  }
  EXPECT_GT(wet_steps, 5);
  // The level falls from its peak at the sixth step: the last step's maximum is below it.
  EXPECT_LT(hi.back(), *std::max_element(hi.begin(), hi.end()) - 0.01);
}

// The 1D time-series layers of a creek recorded every two seconds: each time column has a
// name of its own (hundredths of an hour would name the first columns t0_00 alike), so a
// reader takes the columns as written.
TEST(ExampleResults, TimeColumnsOfShortIntervalsHaveNamesOfTheirOwn) {
  const fs::path dir = scratch_dir() / "one_d_creek";
  fs::copy(data_dir() / "one_d_creek", dir, fs::copy_options::recursive);
  std::string control = read_text(dir / "model/creek.kcf");
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"End Time == 1", "End Time == 0.02"},
                                 {"Time Series Output Interval == 60", "Time Series Output Interval == 1"}})
    control.replace(control.find(from), from.size(), to);
  write_text(dir / "model/short.kcf", control);
  const ModelRun r = run_model_in(dir / "model", "short.kcf", "-b");
  ASSERT_TRUE(finished_clean(r));
  for (const char* kind : {"TS", "TSF", "TSL", "TSMB"}) {
    const std::string layer = std::string("results/short_") + kind + ".mif";
    std::vector<std::string> times;
    for (const std::string& l : r.lines(layer))
      if (l.rfind("  t", 0) == 0) times.push_back(l.substr(2, l.find(' ', 2) - 2));
    ASSERT_GT(times.size(), 30u) << layer;
    EXPECT_EQ(std::set<std::string>(times.begin(), times.end()).size(), times.size()) << layer;
    EXPECT_EQ(times[0], "t0_0000") << layer;
    EXPECT_EQ(times[1], "t0_0006") << layer;  // two seconds
    if (!have_program("ogrinfo")) continue;
    const std::string info = program_output("ogrinfo -ro -so -al '" + r.file(layer).string() + "' 2>&1");
    EXPECT_EQ(info.find("_1:"), std::string::npos) << info;
    EXPECT_EQ(info.find("Warning"), std::string::npos) << info;
    EXPECT_NE(info.find("t0_0006: "), std::string::npos) << info;
  }
}

// The water-level lines across the creek's culvert take the time of their channel's peak
// velocity, as the 1D maxima give it (CUL1 at 0.5131 h in _1d_Cmx.csv), not 0.
TEST(ExampleResults, WaterLevelLinesTakeTheirChannelsTimeOfPeakVelocity) {
  if (!have_program("h5dump")) GTEST_SKIP() << "h5dump not installed";
  const ModelRun r = run_model("one_d_creek", "model/xmdf_wll.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::string info = r.text("model/results/xmdf_wll.2dm.info");
  const std::size_t at = info.find("Number 1D WLL Nodes == ");
  ASSERT_NE(at, std::string::npos) << info;
  const std::size_t n_wll = std::stoul(info.substr(at + 23));
  ASSERT_EQ(n_wll, 15u);
  const std::vector<double> peak =
      h5dump_values(r.file("model/results/xmdf_wll.xmdf"), "/xmdf_wll/Times/Time of Peak V/Values");
  ASSERT_GT(peak.size(), n_wll);
  const std::string cmx = line_starting(r.lines("model/results/plot/csv/xmdf_wll_1d_Cmx.csv"), "     2,\"CUL1\"");
  ASSERT_FALSE(cmx.empty());
  const double culvert = std::stod(cmx.substr(cmx.rfind(',') + 1));
  EXPECT_NEAR(culvert, 0.5131, 1e-4);
  for (std::size_t k = peak.size() - n_wll; k < peak.size(); ++k) EXPECT_NEAR(peak[k], culvert, 1e-3) << k;
}

}  // namespace
}  // namespace kivran::testing
