// Services that stage 1 installs from existing readers and writers, run through stage 1,
// stage s2 and stage 3 on a copy of the start-state model (6 rows along y by 9 columns along
// x, 10 m cells, Zpts 5): the auto-terminate set-up, the geometry control file's grid check
// layers and the first read of a MetDesk rainfall series.

#include <algorithm>
#include <fstream>
#include <sstream>

#include "commands/pass3.h"
#include "gridded_inputs/raster_grids.h"
#include "stage3_fixture.h"
#include "run_outputs/auto_terminate.h"
#include "run_state/workspace_fields.h"

namespace kivran::testing {

namespace ro = kivran::run_outputs;
namespace rs = kivran::run_state;

namespace {

class Stage3ServiceBridges : public Stage3ModelTest {
 protected:
  Stage3ServiceBridges() : Stage3ModelTest("init2d_model") {}
  void SetUp() override {
    Stage3ModelTest::SetUp();
    ro::auto_terminate_state().reset();
  }
  void TearDown() override {
    ro::auto_terminate_state().reset();
    gridded_inputs::metdesk_grid_cache().reset();
    commands::rainfall_grid_list().reset();
    Stage3ModelTest::TearDown();
  }
  // The model's codes: every cell active but row 4, column 4 (padded (6, 6)).
  void one_inactive_cell() {
    append("model.kgc", "Read Grid Code == code.asc\n");
    append("code.asc",
           "ncols 9\nnrows 6\nxllcorner 0\nyllcorner 0\ncellsize 10\nNODATA_value -9999\n"
           "1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n"
           "1 1 1 0 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n1 1 1 1 1 1 1 1 1\n");
  }
  // Element (i, j) of a domain-1 INTEGER slice of the padded grid (i fastest).
  std::int32_t int_at(std::string_view slice, int i, int j) const {
    const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
    const std::size_t nx = static_cast<std::size_t>(geometry_control::domain_2d().nx);
    return ia_.at(static_cast<std::size_t>(layout.offset(std::string(slice), 1) - 1) +
                  static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * nx);
  }
};

// "SET Auto Terminate == 1" selects every cell; the inactive one is dropped, leaving 53 of the
// 54 cells monitored, and the monitor file starts with its header.
TEST_F(Stage3ServiceBridges, AutoTerminateMonitorsTheSelectedActiveCells) {
  real_pass2_ = true;
  one_inactive_cell();
  append("model.kcf", "Map Output Data Types == h d Z0\nSET Auto Terminate == 1\n");
  const std::string text = run_stages_text();
  EXPECT_NE(text.find("Strip: Setting up Auto Terminate conditions... \n"
                      "Number of Auto Terminate cells monitored: 53\n"
                      "...Finished setting up any 2D Auto Terminate conditions\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  EXPECT_EQ(ro::auto_terminate_state().at_monitored_count, 53);
  EXPECT_EQ(ro::auto_terminate_state().at_hazard_z0_position, 1);
  // Row 3, column 4 is padded (5, 6), first index along the rows; its neighbours stay selected.
  EXPECT_EQ(int_at(rs::kAutoTerminateFlagsSlice, 5, 6), 0);
  EXPECT_EQ(int_at(rs::kAutoTerminateFlagsSlice, 5, 5), 1);
  EXPECT_EQ(int_at(rs::kAutoTerminateFlagsSlice, 6, 6), 1);
  EXPECT_EQ(int_at(rs::kAutoTerminateFlagsSlice, 4, 11), 1);

  ASSERT_GT(ro::auto_terminate_state().at_unit, 0);
  core::close_unit(ro::auto_terminate_state().at_unit);
  EXPECT_EQ(read_text(model_dir() / "model_AT.csv"), std::string(ro::kAutoTerminateHeader) + "\n");
}

struct AutoTerminateFault {
  const char* commands;
  const char* message;
};

class Stage3AutoTerminateFaults : public Stage3ServiceBridges,
                                  public ::testing::WithParamInterface<AutoTerminateFault> {};

// The assessment needs the Z0 hazard among the map outputs and at least one monitored cell;
// without either the run stops before the monitor file is made.
TEST_P(Stage3AutoTerminateFaults, StopBeforeTheMonitorFile) {
  real_pass2_ = true;
  one_inactive_cell();
  append("model.kcf", GetParam().commands);
  const std::string text = run_stages_text();
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
  EXPECT_EQ(text.find("...Finished setting up any 2D Auto Terminate conditions"), std::string::npos) << text;
  EXPECT_FALSE(fs::exists(model_dir() / "model_AT.csv"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Stage3AutoTerminateFaults,
    ::testing::Values(AutoTerminateFault{"Map Output Data Types == h d\nSET Auto Terminate == 1\n",
                                         "ERROR 2560 - For Auto Termination Maximum Z0 must be tracked."},
                      AutoTerminateFault{"Map Output Data Types == h d Z0\nSET Auto Terminate == 0\n",
                                         "Number of Auto Terminate cells monitored: 0\n"
                                         "NoXY: ERROR 2562 - Number of monitored is zero."}));

// The geometry control file's write commands draw the working domain as read so far: one
// region per active cell (n along the rows, m along the columns), the domain's outline, and
// the elevation points, none at the inactive cell's centre.
TEST_F(Stage3ServiceBridges, GeometryControlFileWritesItsCheckLayers) {
  one_inactive_cell();
  append("model.kgc",
         "Write GIS Grid == grid_check.mif\nWrite GIS Domain == dom_check.mif\nWrite GIS Z Pts == "
         "zpt_check.mif\n");
  const std::string text = run_stages_text();
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Reading Geometry File"), std::string::npos) << text;

  std::istringstream grid(read_text(model_dir() / "grid_check.mid"));
  std::vector<std::string> cells;
  for (std::string line; std::getline(grid, line);) cells.push_back(line);
  ASSERT_EQ(cells.size(), 53u);
  EXPECT_EQ(cells.front(), "     1,     1,  1,    1,       5.000");
  EXPECT_EQ(cells.back(), "     6,     9,  1,    1,       5.000");
  EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                          [](const std::string& l) { return l.starts_with("     3,     4,"); }),
            0);
  EXPECT_EQ(std::count_if(cells.begin(), cells.end(),
                          [](const std::string& l) { return l.starts_with("     4,     3,"); }),
            1);

  EXPECT_EQ(read_text(model_dir() / "dom_check.mid"), "     1,\"Strip       \"\n");
  const std::string zpts = read_text(model_dir() / "zpt_check.mid");
  EXPECT_EQ(zpts.find("     3,     4,\"C\""), std::string::npos);
  EXPECT_NE(zpts.find("     3,     5,\"C\",       5.000"), std::string::npos);
  EXPECT_NE(zpts.find("     3,     4,\"U\",       5.000"), std::string::npos);
}

// "Read Grid RF METDESK" opens the series and derives its grid before the run: three columns
// 1000 m apart and two rows 800 m apart.
TEST_F(Stage3ServiceBridges, MetDeskRainfallSeriesIsOpenedBeforeTheRun) {
  real_pass3_ = true;
  append("model.kcf", "Read Grid RF METDESK == rain.metdesk\n");
  std::string series;
  for (const char* time : {"2024-01-01 00:00", "2024-01-01 01:00"})
    for (const char* xy : {"500,900", "500,100", "1500,900", "1500,100", "2500,900", "2500,100"})
      series += std::string("\"") + time + "\",0,0,1.5," + xy + "\n";
  append("rain.metdesk", series);
  const std::string text = run_stages_text();
  EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
  EXPECT_NE(text.find("...Finished Initialising Data (Stage 2) for Domain Strip"), std::string::npos) << text;
  const gridded_inputs::MetDeskGridCache& m = gridded_inputs::metdesk_grid_cache();
  EXPECT_GT(m.unit, 0);
  EXPECT_EQ(m.ncols, 3);
  EXPECT_EQ(m.nrows, 2);
  EXPECT_EQ(m.dx, real(1000));
  EXPECT_EQ(m.dy, real(800));
  const commands::RainfallGridList& list = commands::rainfall_grid_list();
  EXPECT_EQ(list.format, 11);
  EXPECT_TRUE(list.in_use);
}

}  // namespace
}  // namespace kivran::testing
