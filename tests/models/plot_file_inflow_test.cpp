// A boundary series read from the plot file of an earlier run, through the program: a closed
// lake of 2500 m2 standing at 10.5 m takes a source at one cell whose flows are a curve of a
// plot file (0 at 0 h, 1 m3/s from 0.25 h to 0.75 h, 0 at 1 h), named by the fixed-format
// record of its boundary file: in a formatted plot file by its name "Inflow", in a numbered
// one by its kind and number "QT#12" (the file's curve QT 11 before it would bring 5 m3/s
// for the hour). By hand the curve carries (0.125 + 0.5 + 0.125) h x 1 m3/s = 2700 m3,
// which raises the lake by 1.08 m to 11.58 m.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kivran_testing.h"
#include "model_run.h"

namespace kivran::testing {
namespace {

struct PlotFileCase {
  const char* name;
  const char* record;  // the boundary file's plot line: the plot detail in 20 columns, the file
};

class PlotFileInflow : public ::testing::TestWithParam<PlotFileCase> {};

TEST_P(PlotFileInflow, TheLakeTakesTheCurveOfTheEarlierRunsPlotFile) {
  // The kind of plot file is read from its own name: the folders above it, named as a
  // plot file would be, change nothing.
  const fs::path dir = scratch_dir() / "P_and_I_runs" / "plot_file_inflow";
  fs::create_directories(dir.parent_path());
  fs::copy(data_dir() / "plot_file_inflow", dir, fs::copy_options::recursive);
  {
    std::ofstream kbc(dir / "lake.kbc");
    kbc << "! A source at cell (5, 5): four rows, read from a curve of a plot file.\n"
        << "STF     1   4      5  5   5  5       1.0       0.0       0.0\n"
        << GetParam().record << "\n";
  }
  const ModelRun r = run_model_in(dir, "lake.kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const std::vector<std::string> lines = r.console_lines();
  EXPECT_TRUE(contains_line(lines, "Total Volume In (m3):  2700")) << r.console;
  const auto both = csv_columns(r.lines("results/lake_MB.csv"));
  ASSERT_EQ(both.count("Tot Vol In"), 1u);
  EXPECT_NEAR(sum_of(both.at("Tot Vol In")), 2700.0, 1.0);
  // The lake stands level at the hour and a half, 1.08 m higher.
  const std::vector<std::string> grid = r.lines("results/grids/lake_h_001_30.asc");
  ASSERT_GT(grid.size(), 6u);
  int cells = 0;
  for (std::size_t k = 6; k < grid.size(); ++k) {
    std::istringstream values(grid[k]);
    for (double h = 0; values >> h; ++cells) EXPECT_NEAR(h, 11.58, 0.005) << grid[k];
  }
  EXPECT_GT(cells, 0);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PlotFileInflow,
                         ::testing::Values(PlotFileCase{"Formatted", "Inflow              P_inflow.txt"},
                                           PlotFileCase{"Numbered", "QT#12               I_inflow.txt"}),
                         [](const ::testing::TestParamInfo<PlotFileCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace kivran::testing
