// The maxima of cells the water never reaches: the lake at rest with its two islands, whose
// ground (10.4 m and 10.6 m) stands above the lake's 10 m. Their maximum level is their
// ground and they have no maximum depth, whichever formats the run writes beside the grids
// (grids alone, or a mesh or the GIS grids beside them), on the classic scheme and the grid
// solver.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

struct DryPlainCase {
  const char* name;
  const char* formats;
  const char* solver_lines;
};

class DryPlainMaxima : public ::testing::TestWithParam<DryPlainCase> {};

TEST_P(DryPlainMaxima, IslandsPeakAtTheirGround) {
  const DryPlainCase c = GetParam();
  const std::string name = std::string("dry_") + c.name;
  const fs::path dir = scratch_dir() / name;
  fs::copy(data_dir() / "lake_at_rest", dir, fs::copy_options::recursive);
  write_text(dir / (name + ".kcf"), std::string(c.solver_lines) +
                                        "End Time == 0.05\n"
                                        "Timestep == 1\n"
                                        "Map Output Format == " + c.formats + "\n"
                                        "Map Output Data Types == h d\n"
                                        "Map Output Interval == 60\n"
                                        "Maximums and Minimums == ON MAXIMUMS ONLY\n"
                                        "Mass Balance Output == OFF\n"
                                        "Read Materials File == materials.csv\n"
                                        "Geometry Control File == lake.kgc\n"
                                        "BC Control File == lake.kbc\n");
  const ModelRun r = run_model_in(dir, name + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  const AscGrid h_max = read_asc(r.file("grids/" + name + "_h_Max.asc"));
  const AscGrid d_max = read_asc(r.file("grids/" + name + "_d_Max.asc"));
  ASSERT_EQ(h_max.v.size(), 16u * 10u);
  ASSERT_EQ(d_max.v.size(), h_max.v.size());
  // The islands' cells (30-40, 20-30) and (60-70, 10-20), hand-read from bed.asc: their
  // ground, and no depth; four of the grids' 5 m cells each.
  for (const auto& [x, y, ground] : {std::tuple{33.0, 23.0, 10.4}, std::tuple{37.0, 27.0, 10.4},
                                     std::tuple{63.0, 13.0, 10.6}, std::tuple{67.0, 17.0, 10.6}}) {
    EXPECT_NEAR(h_max.at(x, y), ground, 1e-4) << x << ", " << y;
    EXPECT_EQ(d_max.at(x, y), 0.0) << x << ", " << y;
  }
  // The lake stays at 10 m over its bumpy bed (8.5 to 9.3 m), so deeper than 0.3 m (its
  // grid cells beside the islands take their corners' mean ground).
  int islands = 0;
  for (std::size_t k = 0; k < h_max.v.size(); ++k) {
    if (h_max.v[k] > 10.001) {
      ++islands;
      EXPECT_EQ(d_max.v[k], 0.0) << "cell " << k;
      continue;
    }
    EXPECT_NEAR(h_max.v[k], 10.0, 1e-3) << "cell " << k;
    EXPECT_GT(d_max.v[k], 0.3) << "cell " << k;
    EXPECT_LT(d_max.v[k], 1.5) << "cell " << k;
  }
  EXPECT_EQ(islands, 8);
  // The mesh shows a dry point's ground at every output time: its maximum is never below it.
  if (std::string(c.formats).find("XMDF") != std::string::npos) {
    const fs::path x = r.file(name + ".xmdf");
    const std::size_t nodes = h5dump_values(x, "/" + name + "/Maximums/Water Level/Values").size();
    const std::size_t steps = h5dump_values(x, "/" + name + "/Temporal/Water Level/Values").size() / std::max<std::size_t>(nodes, 1);
    ASSERT_GT(nodes, 40u);
    ASSERT_GE(steps, 3u);
    expect_mesh_bounds(x, name, "Water Level", nodes, steps, false);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, DryPlainMaxima,
    ::testing::Values(DryPlainCase{"classic_grids", "ASC", ""}, DryPlainCase{"classic_dat", "ASC DAT", ""},
                      DryPlainCase{"classic_xmdf", "ASC XMDF", ""}, DryPlainCase{"classic_gis", "ASC GIS", ""},
                      DryPlainCase{"grid_solver", "ASC", "Solution Scheme == VELIX\nVELIX DP Check == OFF\nHardware == CPU\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kivran::testing
