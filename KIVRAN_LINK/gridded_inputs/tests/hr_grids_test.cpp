// High-resolution grids: factors on the grid points, set-up of a zone and one quantity written.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "grid_test_support.h"
#include "gridded_inputs/hr_grids.h"
#include "map_mesh_fixture.h"

namespace kivran::testing {
namespace {

// The services hold hooks such as grid_elevations that outlive a test, so they are reset on both
// sides: a hook set in one test must not hide its absence in the next.
class HrGridTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    gi::hr_grid_services().reset();
  }
  void TearDown() override {
    gi::hr_grid_services().reset();
    GridTest::TearDown();
  }
  static std::string slurp(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<int> elements(const gi::GridFactors& f) { return {f.element.begin(), f.element.end()}; }
};

TEST_F(HrGridTest, FactorsCoverPointsOnEdgesWithinAWindowTwoPastTheTriangle) {
  gi::MapMesh mesh = triangle_mesh({{10, 20}, {12, 20}, {10, 22}}, {{1, 2, 3}});
  gi::GridFactors f;
  // The points span x 10 to 13 and y 20 to 23, past the triangle on the north and east, so both
  // covered and empty points occur.
  f.resize(4, 4);  // points (10 + c - 1, 20 + r - 1)
  gi::calc_hr_grid_interp_factors(0, 10, 20, 1, 1, mesh, f, nullptr);
  // Column by column from the south: the triangle and its edges, not the rest.
  EXPECT_EQ(elements(f), (std::vector<int>{1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // The point is V3 + f2 * (Q - V3) with Q = V1 + f1 * (V2 - V1). Here f1 = 1 puts Q at (12, 20),
  // and f2 = 0.5 gives the middle of the side from (10, 22).
  EXPECT_NEAR(f.f1(f.at(2, 2)), 1.0, 1e-5);  // (11, 21) on the long edge: Q is V2
  EXPECT_NEAR(f.f2(f.at(2, 2)), 0.5, 1e-5);
  EXPECT_NE(out().find("\nCalculating HR grid interpolation factors...\nElement: \n"
                       "Finished calculating HR grid interpolation factors.\n"),
            std::string::npos)
      << out();
  // A vertex linked to a breakline point moves there first.
  gi::HrBreaklines links;
  // The second vertex, index 1, goes from (12, 20) to (13, 20). The long edge then crosses x = 11
  // at y = 21.33 and x = 12 at y = 20.67, which decides the last two checks.
  links.links = {{0, 1, 0}};
  links.points = {{13, 20}};
  gi::calc_hr_grid_interp_factors(0, 10, 20, 1, 1, mesh, f, &links);
  EXPECT_EQ(f.element[f.at(1, 4)], 1);
  EXPECT_EQ(f.element[f.at(2, 2)], 1);
  EXPECT_EQ(f.element[f.at(2, 3)], 0);  // (12, 21) stays outside the long edge
}

TEST_F(HrGridTest, MemoryEstimateIsComputedIn64Bits) {
  // A megabyte is 10^6 bytes here: 6 million points at 33 bytes give 198 with an 8-byte real, and
  // at 25 bytes give 150.
  EXPECT_EQ(gi::hr_zone_memory_mb(2000, 3000), sizeof(real) == 8 ? 198 : 150);
  EXPECT_EQ(gi::hr_memory_mb(2000, 3000, 25), 150);
  EXPECT_EQ(gi::hr_memory_mb(2000, 3000, 21), 126);
  // 50000 x 50000 points overflow 32-bit products.
  EXPECT_EQ(gi::hr_memory_mb(50000, 50000, 33), 82500);
}

TEST_F(HrGridTest, SetupReportsMemoryComputesFactorsAndAsksForElevations) {
  gi::MapMesh mesh = lattice_mesh(2, 2, 1.0, 0, 0);
  std::vector<gi::HrZoneGrid> zones(2);
  zones[0].enabled = false;
  zones[1].zone = 1;
  zones[1].enabled = true;
  zones[1].x0 = zones[1].y0 = 0.25;
  zones[1].dx = zones[1].dy = 0.5;
  // Three rows by four columns: x runs from 0.25 to 1.75 and y from 0.25 to 1.25, and the factors
  // must find an element for every point.
  zones[1].i2 = 3;
  zones[1].j2 = 4;
  // Without the sub-grid elevations the run ends with a numbered message.
  const std::string text = fatal([&] { gi::setup_hr_grid_output(0, mesh, zones, false); });
  EXPECT_NE(text.find("ERROR 0090 - High resolution grid elevations are not available in this build."),
            std::string::npos)
      << text;
  // The hook fills whatever range it is given, so set-up has to size ground to the 12 points
  // before calling it; otherwise ground[5] would not exist.
  gi::hr_grid_services().grid_elevations = [](const gi::MapMesh&, gi::HrZoneGrid& z) {
    std::fill(z.ground.begin(), z.ground.end(), 5.0);
  };
  // The same zones go in again after the run that ended early, so set-up must cope with a zone
  // already partly filled.
  gi::setup_hr_grid_output(0, mesh, zones, false);
  EXPECT_NE(out().find("Output Zone   1: Memory required for high resolution grid output          0 Mb."),
            std::string::npos)
      << out();
  EXPECT_EQ(zones[1].factors.rows, 3);
  EXPECT_EQ(zones[1].factors.cols, 4);
  EXPECT_TRUE(std::all_of(zones[1].factors.element.begin(), zones[1].factors.element.end(),
                          [](int e) { return e > 0; }));
  EXPECT_EQ(zones[1].ground[5], 5.0);
  EXPECT_TRUE(zones[0].factors.element.empty());
}

TEST_F(HrGridTest, WaterLevelDecidesWetPointsAndOtherQuantitiesFollow) {
  gi::MapMesh mesh = triangle_mesh({{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}});
  gi::HrZoneGrid z;
  z.i2 = 1;
  z.j2 = 3;
  z.x0 = z.y0 = 0.5;
  z.factors.resize(1, 3);
  gi::calc_hr_grid_interp_factors(0, z.x0, z.y0, z.dx, z.dy, mesh, z.factors, nullptr);
  // The middle point's ground lies above the water level of 10 set below, so it alone is dry.
  z.ground = {9.0, 10.5, 9.0};
  for (int n = 1; n <= 3; ++n) {
    mesh.value(n, 1) = 10.0f;
  }
  gi::HrQuantity h{"h", true, false, true, 1};
  // Writing h must come first, since it fills z.wet and the later quantities use that mask. The
  // corner passed is half a cell outside the first point: 0.5 - 0.5 = 0.
  gi::write_hr_grid(1, path("h"), h, z.xll(), z.yll(), 1, z, mesh, "");
  EXPECT_EQ(z.values, (std::vector<double>{10, -999, 10}));
  EXPECT_EQ(z.wet, (std::vector<std::uint8_t>{1, 0, 1}));
  EXPECT_EQ(slurp(path("h.asc")),
            "ncols 3\nnrows 1\nxllcorner 0.0000000000\nyllcorner 0.0000000000\ncellsize 1.000000000\n"
            "NODATA_value -999.0\n   10.000 -999.000   10.000\n");
  // Whole numbers at the wet points only: halves away from zero.
  mesh.value(1, 1) = mesh.value(2, 1) = mesh.value(3, 1) = -3.5f;
  // The value -3.5 is far below the ground of 9, yet the outer points stay wet: only h is compared
  // with the ground. The projection's trailing blanks are dropped in the .prj file.
  gi::write_hr_grid(2, path("n"), {"n", true, true, true, 1}, z.xll(), z.yll(), 1, z, mesh, "PROJ  ");
  const std::string flt = slurp(path("n.flt"));
  ASSERT_EQ(flt.size(), 12u);
  float b[3];
  std::memcpy(b, flt.data(), 12);
  EXPECT_EQ(b[0], -4.0f);
  EXPECT_EQ(b[1], -999.0f);
  EXPECT_EQ(slurp(path("n.prj")), "PROJ\n");
  // A vector of components 3 and 4 is written as its magnitude.
  for (int n = 1; n <= 3; ++n) {
    mesh.value(n, 1) = 3.0f;
    mesh.value(n, 2) = 4.0f;
  }
  // The size is sqrt(9 + 16) = 5 at the wet points, and the dry point keeps the null. An empty
  // projection leaves no .prj file.
  gi::write_hr_grid(1, path("v"), {"V", false, false, true, 1}, z.xll(), z.yll(), 1, z, mesh, "");
  EXPECT_EQ(z.values, (std::vector<double>{5, -999, 5}));
  EXPECT_FALSE(std::filesystem::exists(path("v.prj")));
  // Formats 1 and 2 gave .asc and .flt files; 3 has no writer here and ends the run. The text is
  // expected at offset 1, after a single leading character.
  EXPECT_EQ(fatal([&] { gi::write_hr_grid(3, path("x"), h, 0, 0, 1, z, mesh, ""); })
                .find("Should not be here unsuported [lgrid_format]"),
            1u);
}

}  // namespace
}  // namespace kivran::testing
