// Check DEMs of a small mesh with two output zones, read back through the grid reader.

#include <gtest/gtest.h>

#include <filesystem>

#include "grid_test_support.h"
#include "gridded_inputs/check_dems.h"
#include "map_mesh_fixture.h"

namespace kivran::testing {
namespace {

// Runs the check DEM writer on a small mesh held in memory and compares the files and log text it
// leaves with values worked out by hand. The fixture rebuilds the mesh and a run with two zones,
// the whole 3 by 4 grid and Town, before each test. A test changes the run's switches, calls the
// writer, then reads the grids back from disk. The service table is shared beyond the fixture, so
// it is reset on both sides of a test; otherwise a subgrid callback set by one test would still be
// there for the next.
class CheckDemTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    gi::check_dem_services().reset();
    // 4 by 3 squares of 1 m: elevation x + 2y, material 3 west of x = 2 and 7 from there.
    mesh_ = lattice_mesh(4, 3, 1.0, 0, 0);
    mesh_.n_zones = 1;
    mesh_.size_arrays();
    set_values(mesh_, 1, [](double x, double y) { return x + 2 * y; });
    set_values(mesh_, 2, [](double x, double) { return x < 2 ? 3 : 7; });
    // Town holds the squares east of x = 2 and north of y = 1.
    for (int j = 1; j < 3; ++j)
      for (int i = 2; i < 4; ++i) {
        // Each square is two consecutive triangles, numbered west to east and then row by row: i =
        // 2, j = 1 gives entries 12 and 13. Both must be set for the whole square to belong to
        // Town.
        mesh_.membership[static_cast<std::size_t>(2 * (j * 4 + i))] = 1;
        mesh_.membership[static_cast<std::size_t>(2 * (j * 4 + i) + 1)] = 1;
      }
    run_.prefix = path("model");
    run_.grid_format = 2;
    run_.gridded_map_output = true;
    run_.materials = true;
    run_.n1 = 3;
    run_.n2 = 4;
    // The window is first row, last row, first column, last column, with row 1 in the south.
    // Town's {2, 3, 3, 4} therefore starts at x = 2, y = 1. An empty name adds no suffix to the
    // file names, and the blanks after Town must not reach them.
    gi::CheckDemZone all{{1, 3, 1, 4}, "", true, true, false, nullptr};
    gi::CheckDemZone town{{2, 3, 3, 4}, "Town   ", true, true, false, nullptr};
    run_.zones = {all, town};
  }
  void TearDown() override {
    gi::check_dem_services().reset();
    GridTest::TearDown();
  }
  bool exists(const std::string& name) const { return std::filesystem::exists(path(name)); }
  gi::MapMesh mesh_;
  gi::CheckDemRun run_;
};

TEST_F(CheckDemTest, TwoZonesGiveFourGridsWithTheirWindowsAndValues) {
  gi::write_check_dems(0, run_, mesh_);
  for (const char* f : {"model_DEM_Z.flt", "model_DEM_M.flt", "model_DEM_Z_{Town}.flt", "model_DEM_M_{Town}.flt"})
    EXPECT_TRUE(exists(f)) << f;
  gi::GridHeader h;
  auto v = read_all("model_DEM_Z.flt", h);
  ASSERT_EQ(h.ncols, 4);
  ASSERT_EQ(h.nrows, 3);
  EXPECT_EQ(h.nodata, real(-999));
  // Cell values are taken at cell centres: row 3, column 4 is at (3.5, 2.5), which gives 3.5 + 5 =
  // 8.5.
  for (int r = 1; r <= 3; ++r)
    for (int c = 1; c <= 4; ++c) EXPECT_NEAR(at(v, h, r, c), (c - 0.5) + 2 * (r - 0.5), 1e-5) << r << "," << c;
  v = read_all("model_DEM_Z_{Town}.flt", h);
  ASSERT_EQ(h.ncols, 2);
  ASSERT_EQ(h.nrows, 2);
  EXPECT_DOUBLE_EQ(h.xll, 2.0);
  EXPECT_DOUBLE_EQ(h.yll, 1.0);
  EXPECT_NEAR(at(v, h, 1, 1), 2.5 + 3.0, 1e-5);
  EXPECT_NEAR(at(v, h, 2, 2), 3.5 + 5.0, 1e-5);
  // Materials are whole numbers from each triangle's first node, not interpolated.
  v = read_all("model_DEM_M.flt", h);
  // Column 1 lies between nodes that both hold 3 and column 3 between nodes that both hold 7, so
  // exact equality is expected; column 2 spans the change at x = 2.
  EXPECT_EQ(at(v, h, 1, 1), real(3));
  EXPECT_EQ(at(v, h, 2, 3), real(7));
  EXPECT_NE(out().find("\nGenerating and writing check DEMs...\n"), std::string::npos) << out();
  EXPECT_NE(out().find("...Finished generating and writing check DEMs.\n"), std::string::npos) << out();
}

TEST_F(CheckDemTest, NothingWrittenForGuxOrWithoutGriddedOutputOrRequests) {
  struct Case {
    bool gux, gridded, want;
    const char* message;
  };
  // The first case asks for everything, so the GUX switch alone must stop the output.
  for (const Case& k : {Case{true, true, true, "\nNo check DEMs written due to use of GUX High Res map output option.\n"},
                        Case{false, false, true, "\nNo check DEMs requested.\n"},
                        Case{false, true, false, "\nNo check DEMs requested.\n"}}) {
    run_.gux_high_res = k.gux;
    run_.gridded_map_output = k.gridded;
    for (auto& z : run_.zones) z.want_z = z.want_m = k.want;
    // The captured output grows over the loop, so only the text added by this call is compared,
    // and it must be the message and nothing else.
    const std::size_t before = out().size();
    gi::write_check_dems(0, run_, mesh_);
    EXPECT_EQ(out().substr(before), k.message);
    EXPECT_FALSE(exists("model_DEM_Z.flt"));
  }
}

TEST_F(CheckDemTest, HighResolutionZoneGetsItsOwnGridAndKeepsItsMaterials) {
  gi::HrZoneGrid hr;
  // These are the centre of the first cell, not its corner: with 0.5 m cells the lower left corner
  // read back is 2.25 - 0.25 = 2.0, and 1.0 in y.
  hr.x0 = 2.25;
  hr.y0 = 1.25;
  hr.dx = hr.dy = 0.5;
  hr.i2 = 4;
  hr.j2 = 3;
  // Rows vary fastest in the ground array. The value 100 * row + column shows up any
  // transposition: row 4, column 2 must read 402.
  for (int c = 1; c <= 3; ++c)
    for (int r = 1; r <= 4; ++r) hr.ground.push_back(100 * r + c);
  run_.zones[1].high_res = true;
  run_.zones[1].hr = &hr;
  run_.grid_format = 1;
  run_.projection = "PROJCS[\"local\"]";
  gi::write_check_dems(0, run_, mesh_);
  EXPECT_TRUE(exists("model_DEM_Z.asc"));
  EXPECT_FALSE(exists("model_DEM_Z_{Town}.asc"));
  EXPECT_TRUE(exists("model_DEM_M_{Town}.asc"));  // the material grid is not lost
  EXPECT_TRUE(exists("model_DEM_Z_HR_{Town}.prj"));
  gi::GridHeader h;
  const auto v = read_all("model_DEM_Z_HR_{Town}.asc", h);
  EXPECT_EQ(h.ncols, 3);
  EXPECT_EQ(h.nrows, 4);
  EXPECT_DOUBLE_EQ(h.xll, 2.0);
  EXPECT_DOUBLE_EQ(h.yll, 1.0);
  EXPECT_EQ(at(v, h, 4, 2), real(402));
  EXPECT_NE(out().find("\nGenerating and writing high resolution check DEMs..._{Town}\n\n"
                       "Allocating memory (RAM) for high resolution grid output (SGS Approach == Method C)\n"
                       "Output Zone Town\nMemory required          0 Mb.\n"),
            std::string::npos)
      << out();
}

TEST_F(CheckDemTest, SubgridRunsWriteMinimumAndExactElevations) {
  run_.zones[1].want_m = false;
  run_.materials = false;
  run_.subgrid = true;
  // This call has to come before the callback is installed, since it checks that a subgrid run
  // without one ends in an error.
  EXPECT_NE(fatal([&] { gi::write_check_dems(0, run_, mesh_); })
                .find("ERROR 0090 - Sub-grid check elevations are not available in this build."),
            std::string::npos);
  // Mode 1 supplies the Zmin grids and the other mode the Z grids. Every node gets the same
  // number, so a cell shows which pass filled it wherever it lies.
  gi::check_dem_services().subgrid_check_values = [](int mode, bool, gi::MapMesh& m) {
    for (std::int32_t n = 1; n <= m.n_nodes(); ++n) m.value(n, 1) = mode == 1 ? 10.0f : 20.0f;
  };
  gi::write_check_dems(0, run_, mesh_);
  gi::GridHeader h;
  for (const auto& [name, value] : {std::pair{"model_DEM_Zmin.flt", 10}, {"model_DEM_Z.flt", 20},
                                    {"model_DEM_Zmin_{Town}.flt", 10}, {"model_DEM_Z_{Town}.flt", 20}}) {
    const auto v = read_all(name, h);
    EXPECT_EQ(at(v, h, 1, 1), real(value)) << name;
  }
  EXPECT_FALSE(exists("model_DEM_M.flt"));
  EXPECT_NE(out().find("\nDEM_M check file has not been written as Material IDs not used for this simulation.\n"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
