// A drain (an SD boundary) fed through its SC line: two closed basins of 10 m cells on a flat
// bed at 10 m, parted by a wall, the west one (1600 m2) 1 m deep, the east one (2000 m2)
// 0.1 m deep. The drain in the west basin takes 0.4 m3/s for each metre of its cell's depth
// for an hour, and its SC line hands the water to a cell of the east basin (cell.kbc) or to a
// 1D node of 1 m2 in the wall that passes it down a pipe to an outfall (node.kbc).
//
// By hand: the basin stays level as it drains, 1600 dh/dt = -0.4 h, so it gives up
// V = 1600 (1 - e^-0.9) = 949.45 m3 by 1 h and holds 650.55 m3. The east basin gains all of
// it; the node passes all of it to its pipe, the 1D account booking it as flow from the 2D
// domain. Each scheme's account closes. The reader finds the one connection and no CHECK
// 2098 ("Water in/out of SH or SD boundary will be created/lost.").
// On the grid solver the drain's water leaves its cell for no cell of the grid, and what it
// took over each exchange reaches the node in full at the network's steps over it: the 1D
// account's inflow from the 2D domain is the 2D account's outflow, to the rounding of the
// records, whether the network steps at 2 s (about one grid step), 10 s (several grid steps
// to one of its own) or 0.5 s (several of its own to one grid step).

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "model_run.h"
#include "result_readers.h"

namespace kivran::testing {
namespace {

constexpr double kDrained = 1600.0 * (1.0 - 0.40656965974059911);  // 1600 (1 - e^-0.9)

// The water of the map at (x from, x to) in m3: depths times the map's cell area.
double water(const AscGrid& d, double from, double to) {
  double v = 0;
  for (int r = 0; r < d.rows; ++r)
    for (int c = 0; c < d.cols; ++c) {
      const double x = d.x0 + (c + 0.5) * d.cell, h = d.v[static_cast<std::size_t>(r * d.cols + c)];
      if (x > from && x < to && h != d.nodata) v += h * d.cell * d.cell;
    }
  return v;
}

struct DrainCase {
  const char* name;  // <target>_<scheme>
  bool to_node, grid;
};

class SdLinks : public ::testing::TestWithParam<DrainCase> {};

TEST_P(SdLinks, TheDrainsWaterReachesTheEndOfItsScLine) {
  const DrainCase& c = GetParam();
  const ModelRun r = run_model("sd_links", std::string(c.name) + ".kcf", "-b -nmb");
  ASSERT_TRUE(finished_clean(r));
  EXPECT_NE(r.console.find("Found     1 1D connections\n"), std::string::npos) << r.console;
  EXPECT_EQ(r.console.find("CHECK 2098"), std::string::npos) << r.console;
  const AscGrid start = read_asc(r.file(std::string("grids/") + c.name + "_d_000_00.asc"));
  const AscGrid end = read_asc(r.file(std::string("grids/") + c.name + "_d_001_00.asc"));
  ASSERT_NEAR(water(start, 0, 40), 1600.0, 0.1);
  ASSERT_NEAR(water(start, 50, 100), 200.0, 0.1);
  const double drained = 1600.0 - water(end, 0, 40);
  EXPECT_NEAR(drained, kDrained, 0.005 * kDrained);
  // The maps' depths are written to the millimetre: over the 144 cells of 25 m2 of the two
  // basins, 1.8 m3 at most.
  const double east = water(end, 50, 100) - 200.0;
  EXPECT_NEAR(east, c.to_node ? 0.0 : drained, 1.8);

  // The 2D account: what the basins hold changes by what the drain sends out of them, and no
  // more.
  const auto mb = csv_columns(r.lines(std::string(c.name) + (c.grid ? "_MB_VELIX.csv" : "_MB2D.csv")));
  ASSERT_EQ(mb.count("V Err"), 1u);
  EXPECT_LT(std::fabs(sum_of(mb.at("V Err"))), 1e-3 * kDrained);
  // Both schemes book the drain's take as a link's outflow and what it gives a cell as a
  // link's inflow.
  EXPECT_NEAR(sum_of(mb.at("Jo SX V Out")), drained, 1.8);
  EXPECT_NEAR(sum_of(mb.at("Jo SX V In")), c.to_node ? 0.0 : drained, 1.8);
  if (!c.to_node) return;
  // The 1D account takes the same water from the 2D domain and passes it on to the outfall.
  const auto one_d = csv_columns(r.lines(std::string(c.name) + "_MB1D.csv"));
  ASSERT_EQ(one_d.count("Q2D V In"), 1u);
  EXPECT_NEAR(sum_of(one_d.at("Q2D V In")), drained, 0.005 * drained);
  if (c.grid) EXPECT_NEAR(sum_of(one_d.at("Q2D V In")), sum_of(mb.at("Jo SX V Out")), 0.01);
  EXPECT_NEAR(sum_of(one_d.at("H V Out")) - sum_of(one_d.at("H V In")), drained, 0.01 * drained);
  EXPECT_LT(std::fabs(sum_of(one_d.at("Vol Err"))), 1e-3 * kDrained);
}

INSTANTIATE_TEST_SUITE_P(Targets, SdLinks,
                         ::testing::Values(DrainCase{"cell_classic", false, false}, DrainCase{"cell_grid", false, true},
                                           DrainCase{"node_classic", true, false}, DrainCase{"node_grid", true, true},
                                           DrainCase{"node_grid_long", true, true},
                                           DrainCase{"node_grid_short", true, true}),
                         [](const ::testing::TestParamInfo<DrainCase>& i) { return std::string(i.param.name); });

// The fast engine steps no 1D network but its virtual pipes, and its library gives a drain's
// water to a cell or to nothing: the drain is refused before the run rather than losing its
// water unbooked.
TEST(SdLinks, AnScLineToA1dNodeIsRefusedOnTheFastEngine) {
  const fs::path dir = scratch_dir() / "sd_links_fast";
  fs::copy(data_dir() / "sd_links", dir, fs::copy_options::recursive);
  const std::string devices = "XDG_DATA_HOME='" + (dir.parent_path() / "user_data").string() +
                              "' KIVRAN_CUDA_DRIVER='" + KIVRAN_CUDA_STAND_IN + "' KIVRAN_CUDA_HOST_KERNELS='" +
                              KIVRAN_GPU_HOST_KERNELS + "' KIVRAN_CUDA_STAND_IN_DEVICES=7.5";
  const ModelRun r = run_model_in(dir, "node_fast.kcf", "-b -nmb -pu0", devices);
  EXPECT_EQ(r.status, 1) << r.console;
  EXPECT_NE(r.console.find("ERROR 2320 - KIVRAN 2016-03 GPU Solver does not support 1D links.\nSH or SD boundary "
                           "at cell (2, 2) has its SC line ending on a 1D node."),
            std::string::npos)
      << r.console;
  EXPECT_TRUE(line_starting(r.console_lines(), "Run Finished").empty());
}

// The quadtree mesh takes neither the drain nor its SC line: each is reported and the run
// stops at the end of the boundary file, before any water could be lost.
TEST(SdLinks, TheQuadtreeMeshRefusesTheDrainAndItsScLine) {
  const ModelRun r = run_model("sd_links", "node_quadtree.kcf", "-b -nmb");
  EXPECT_NE(r.status, 0);
  for (const char* type : {"SD", "SC"})
    EXPECT_NE(r.console.find(std::string("ERROR 2815 - Boundary type ") + type + " in 2d_bc is not supported for Quadtree"),
              std::string::npos)
        << type << "\n" << r.console;
  EXPECT_NE(r.console.find("ERROR found processing .kbc file for Quadtree model."), std::string::npos);
  EXPECT_TRUE(line_starting(r.console_lines(), "Run Finished").empty());
}

}  // namespace
}  // namespace kivran::testing
