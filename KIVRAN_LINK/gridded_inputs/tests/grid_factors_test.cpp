// Interpolation factors of mesh triangles on regular grids, and the fills that use them.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "grid_test_support.h"
#include "gridded_inputs/grid_factors.h"
#include "gridded_inputs/hr_grids.h"
#include "commands/control_settings.h"
#include "map_mesh_fixture.h"

namespace kivran::testing {
namespace {

// Checks how points of a regular grid are tied to mesh triangles, and how map grids are filled
// from that link. The calc routines give a point its triangle number, 0 for none, and two
// interpolation fractions; map_grid_fill and map_grid_interp then combine these with the node
// values, so factors have to be computed for the same mesh before a fill. Expected values come
// from planes, which linear interpolation must reproduce, and from a direct search through the
// triangles. The corner services and output settings are shared by the process, so the fixture
// resets the former around a test.
class GridFactorsTest : public GridTest {
 protected:
  void SetUp() override {
    GridTest::SetUp();
    gi::hr_corner_services().reset();
  }
  void TearDown() override {
    gi::hr_corner_services().reset();
    GridTest::TearDown();
  }
  // The factors are sized before the call, rows first and then columns. The counts array is
  // working space here and is dropped.
  gi::GridFactors factors(gi::MapMesh& mesh, double x0, double y0, double dx, double dy, int rows, int cols) {
    gi::GridFactors f;
    f.resize(rows, cols);
    std::vector<std::int32_t> counts;
    gi::calc_grid_interp_factors(0, x0, y0, dx, dy, counts, mesh, f);
    return f;
  }
  // Filled grids are stored by column with i2 rows in each, and row 1 is the northernmost. Factor
  // rows count from the south, so factor row r of a full grid is read here as rows - r + 1.
  static float fill_at(const std::vector<float>& grid, int i2, int row, int col) {
    return grid[static_cast<std::size_t>((col - 1) * i2 + row - 1)];
  }
};

TEST_F(GridFactorsTest, HalfSquareOnTwoByTwoGridReproducesThePlane) {
  gi::MapMesh mesh = triangle_mesh({{0, 0}, {2, 0}, {0, 2}}, {{1, 2, 3}});
  set_values(mesh, 1, [](double x, double y) { return x + 2 * y; });
  const gi::GridFactors f = factors(mesh, 0, 0, 1, 1, 2, 2);
  EXPECT_EQ(f.element[f.at(1, 1)], 1);
  EXPECT_EQ(f.element[f.at(1, 2)], 1);
  EXPECT_EQ(f.element[f.at(2, 1)], 1);
  EXPECT_EQ(f.element[f.at(2, 2)], 0);
  // The two fractions fit this reading: f1 runs from the first node to the second, and f2 from the
  // third node to that point. For (0.5, 0.5) with node values 0, 2 and 4, that gives (2 * 1/3) *
  // 0.75 + 4 * 0.25 = 1.5, the value checked below.
  EXPECT_NEAR(f.f1(f.at(1, 1)), 1.0 / 3.0, 1e-6);
  EXPECT_NEAR(f.f2(f.at(1, 1)), 0.75, 1e-6);
  std::vector<float> grid;
  gi::map_grid_fill(f, 1, 2, 1, 2, mesh, 0, 1, 1, false, grid);
  // Rows come out from the north: factor row 2 is output row 1.
  EXPECT_NEAR(fill_at(grid, 2, 2, 1), 1.5, 1e-5);  // centre (0.5, 0.5)
  EXPECT_NEAR(fill_at(grid, 2, 2, 2), 2.5, 1e-5);  // centre (1.5, 0.5) on the long edge
  EXPECT_NEAR(fill_at(grid, 2, 1, 1), 3.5, 1e-5);  // centre (0.5, 1.5) on the long edge
  EXPECT_EQ(fill_at(grid, 2, 1, 2), gi::kFillNoValue);
  EXPECT_NE(out().find("\nCalculating grid interpolation factors...\nElement: \n"
                       "Finished calculating grid interpolation factors.\n"),
            std::string::npos)
      << out();
}

TEST_F(GridFactorsTest, CoveredPointsOfANonSquareGridGetThePlaneAndTheRestNone) {
  // 3 by 2 squares over [0, 3] x [0, 2]; the grid of 0.25 cells reaches beyond on every side.
  gi::MapMesh mesh = lattice_mesh(3, 2, 1.0, 0, 0);
  set_values(mesh, 1, [](double x, double y) { return x + 2 * y; });
  const int rows = 10, cols = 14;  // centres 0.025 + 0.25 (k - 1) - 0.25 ... past 3 and 2
  const double x0 = -0.35, y0 = -0.35;
  const gi::GridFactors f = factors(mesh, x0, y0, 0.25, 0.25, rows, cols);
  std::vector<float> grid;
  gi::map_grid_fill(f, 1, rows, 1, cols, mesh, 0, 1, 1, false, grid);
  int covered = 0;
  for (int c = 1; c <= cols; ++c)
    for (int r = 1; r <= rows; ++r) {
      const double x = x0 + (c - 0.5) * 0.25, y = y0 + (r - 0.5) * 0.25;
      // Strict comparisons are enough, because no centre falls on the outline: the nearest ones
      // are 0.025 inside or outside it.
      const bool inside = x > 0 && x < 3 && y > 0 && y < 2;
      const float v = fill_at(grid, rows, rows - r + 1, c);
      if (inside) {
        ++covered;
        EXPECT_NEAR(v, x + 2 * y, 1e-5) << "row " << r << " column " << c;
      } else {
        EXPECT_EQ(v, gi::kFillNoValue) << "row " << r << " column " << c;
      }
    }
  // Centres from 0.025 to 2.775 give 12 columns and those from 0.025 to 1.775 give 8 rows. The
  // count makes sure that the loop did compare covered points.
  EXPECT_EQ(covered, 12 * 8);
}

// Barycentric coordinates of (px, py) in triangle t.
std::array<double, 3> barycentric(const gi::MapMesh& m, std::int32_t t, double px, double py) {
  const auto& n = m.triangle(t);
  const auto X = [&](int k) { return m.node_x(n[static_cast<std::size_t>(k)]); };
  const auto Y = [&](int k) { return m.node_y(n[static_cast<std::size_t>(k)]); };
  const double d = (Y(1) - Y(2)) * (X(0) - X(2)) + (X(2) - X(1)) * (Y(0) - Y(2));
  const double a = ((Y(1) - Y(2)) * (px - X(2)) + (X(2) - X(1)) * (py - Y(2))) / d;
  const double b = ((Y(2) - Y(0)) * (px - X(2)) + (X(0) - X(2)) * (py - Y(2))) / d;
  return {a, b, 1 - a - b};
}

TEST_F(GridFactorsTest, ScanLineFillAgreesWithABruteForceSearchOnRandomMeshes) {
  for (unsigned seed = 1; seed <= 6; ++seed) {
    gi::MapMesh mesh = lattice_mesh(7, 5, 3.0, 100.0, 50.0, 0.2, seed);
    set_values(mesh, 1, [](double x, double y) { return 0.5 * x - 0.25 * y; });
    const int rows = 41, cols = 53;
    const double x0 = 98.7, y0 = 48.9, dx = 0.47, dy = 0.43;
    const gi::GridFactors f = factors(mesh, x0, y0, dx, dy, rows, cols);
    std::vector<float> grid;
    gi::map_grid_fill(f, 1, rows, 1, cols, mesh, 0, 1, 1, false, grid);
    int checked = 0;
    for (int c = 1; c <= cols; ++c)
      for (int r = 1; r <= rows; ++r) {
        const double px = x0 + (c - 0.5) * dx, py = y0 + (r - 0.5) * dy;
        std::int32_t holder = 0;
        bool near_edge = false;
        for (std::int32_t t = 1; t <= mesh.n_triangles(); ++t) {
          const auto w = barycentric(mesh, t, px, py);
          const double lo = std::min({w[0], w[1], w[2]});
          // Near an edge, rounding decides which neighbour holds the point, so such points are
          // left out of the comparison. The rest lie clearly in one triangle or in none.
          if (std::fabs(lo) < 1e-4) near_edge = true;
          if (lo > 1e-4) holder = t;
        }
        if (near_edge) continue;
        ++checked;
        ASSERT_EQ(f.element[f.at(r, c)], holder) << "seed " << seed << " row " << r << " column " << c;
        const float v = fill_at(grid, rows, rows - r + 1, c);
        if (holder != 0)
          EXPECT_NEAR(v, 0.5 * px - 0.25 * py, 2e-4 * (1 + std::fabs(0.5 * px))) << r << "," << c;
        else
          EXPECT_EQ(v, gi::kFillNoValue);
      }
    // Guards against a pass in which the edge test has thrown out most of the points.
    EXPECT_GT(checked, rows * cols / 2);
  }
}

// Factors read back with the bits they were set with, whether the points share a few pairs
// (held once) or take more than a byte can number (then every point holds its own): points
// set before the change keep theirs, and 0 and -0 stay apart.
TEST_F(GridFactorsTest, FactorsReadBackAsSetHoweverManyPairsThePointsTake) {
  struct Case {
    const char* what;
    int distinct;
    std::size_t held_pairs;
  };
  // 300 of the 600 points are set. Three distinct pairs plus the zero pair of the unset points
  // make 4 held pairs. With 400 allowed, the 300 set points take 300 different pairs, more than
  // the 256 a byte can number, and no shared pairs are held.
  for (const Case c : {Case{"a grid over the centres", 3, 4}, Case{"every point its own", 400, 0}}) {
    SCOPED_TRACE(c.what);
    gi::GridFactors f;
    f.resize(30, 20);
    std::vector<std::array<float, 2>> want(600, {0.0f, 0.0f});
    for (std::size_t p = 0; p < 600; p += 2) {
      const int k = static_cast<int>(p / 2) % c.distinct;
      // The values are chosen to show a change in the last bit, and -0 differs from the unset
      // points' 0 in its bits although the two compare equal. That is why the checks below compare
      // bit patterns.
      want[p] = {k == 0 ? -0.0f : std::nextafter(1.0f, 0.0f) / static_cast<float>(k + 1), 1.0f / 3.0f + k};
      f.set(p, static_cast<std::int32_t>(p + 1), want[p][0], want[p][1]);
    }
    EXPECT_EQ(f.held_pairs(), c.held_pairs);
    for (std::size_t p = 0; p < 600; ++p) {
      EXPECT_EQ(f.element[p], p % 2 == 0 ? static_cast<std::int32_t>(p + 1) : 0) << p;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(f.f1(p)), std::bit_cast<std::uint32_t>(want[p][0])) << p;
      EXPECT_EQ(std::bit_cast<std::uint32_t>(f.f2(p)), std::bit_cast<std::uint32_t>(want[p][1])) << p;
    }
    f.clear_points();
    // Clearing goes back to shared pairs, even after points held their own, with the zero pair as
    // the single entry.
    EXPECT_EQ(f.held_pairs(), 1u);
    EXPECT_EQ(f.element[10], 0);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(f.f1(10)), 0u);
  }
}

TEST_F(GridFactorsTest, PointOnASharedEdgeTakesTheHigherTriangleAndWestTrianglesChangeNothing) {
  // The diagonal x + y = 2 passes through the centre (1.5, 0.5) of point (1, 2).
  for (const bool swapped : {false, true}) {
    // The swapped mesh has the same two halves of the square in the other order, so the result on
    // the diagonal must depend on the number and not on the side. The third triangle lies west of
    // the grid and must not disturb the scan.
    gi::MapMesh mesh = swapped ? triangle_mesh({{0, 0}, {2, 0}, {0, 2}, {2, 2}, {-9, 0}, {-8, 0}, {-9, 1}},
                                               {{2, 4, 3}, {1, 2, 3}, {5, 6, 7}})
                               : triangle_mesh({{0, 0}, {2, 0}, {0, 2}, {2, 2}, {-9, 0}, {-8, 0}, {-9, 1}},
                                               {{1, 2, 3}, {2, 4, 3}, {5, 6, 7}});
    const gi::GridFactors f = factors(mesh, 0, 0, 1, 1, 2, 2);
    EXPECT_EQ(f.element[f.at(1, 2)], 2) << swapped;
    EXPECT_EQ(f.element[f.at(2, 1)], 2) << swapped;
    EXPECT_EQ(f.element[f.at(1, 1)], swapped ? 2 : 1);
    EXPECT_EQ(f.element[f.at(2, 2)], swapped ? 1 : 2);
  }
}

TEST_F(GridFactorsTest, FillWindowZonesAndInactiveTriangles) {
  gi::MapMesh mesh = lattice_mesh(1, 3, 2.0, 0, 0);  // 2 wide, 6 high: triangles 1..6
  mesh.n_zones = 1;
  // The arrays are sized after the zone count is set, as the membership entries written further
  // down need room for the zone.
  mesh.size_arrays();
  set_values(mesh, 2, [](double, double y) { return y; });
  const gi::GridFactors f = factors(mesh, 0, 0, 1, 1, 6, 2);
  std::vector<float> grid;
  gi::map_grid_fill(f, 3, 5, 1, 2, mesh, 0, 2, 1, false, grid);
  // The output keeps 5 rows, the last factor row asked for, times 2 columns, although 3 rows are
  // filled. Factor row 5 goes to output row 1 and row 3 to output row 3; rows 4 and 5 stay without
  // a value.
  ASSERT_EQ(grid.size(), 10u);
  EXPECT_NEAR(fill_at(grid, 5, 1, 1), 4.5, 1e-5);  // factor row 5
  EXPECT_NEAR(fill_at(grid, 5, 3, 1), 2.5, 1e-5);  // factor row 3
  EXPECT_EQ(fill_at(grid, 5, 4, 1), gi::kFillNoValue);
  EXPECT_EQ(fill_at(grid, 5, 5, 2), gi::kFillNoValue);
  // Zone 1 holds only the lowest square; layer 2 of the same array.
  mesh.membership[0] = mesh.membership[1] = 1;
  gi::map_grid_fill(f, 1, 5, 1, 2, mesh, 1, 2, 2, false, grid);
  ASSERT_EQ(grid.size(), 20u);
  // Layer 2 starts after the 10 entries of layer 1. Factor row 1 has its centre at y = 0.5, inside
  // the zone's square; entry 2 is factor row 3 at y = 2.5, which lies in the next square.
  EXPECT_NEAR(grid[10 + 4], 0.5, 1e-5);  // factor row 1 -> output row 5
  EXPECT_EQ(grid[10 + 2], gi::kFillNoValue);
  // An inactive triangle is skipped unless all triangles are asked for.
  mesh.active.assign(static_cast<std::size_t>(mesh.n_triangles()), 0);
  gi::map_grid_fill(f, 1, 5, 1, 2, mesh, 0, 2, 1, false, grid);
  EXPECT_EQ(grid[0], gi::kFillNoValue);
  gi::map_grid_fill(f, 1, 5, 1, 2, mesh, 0, 2, 1, true, grid);
  EXPECT_NEAR(grid[0], 4.5, 1e-5);
}

TEST_F(GridFactorsTest, RainfallMemberMatchesTheGridMember) {
  gi::MapMesh mesh = lattice_mesh(4, 3, 2.0, 10, 20, 0.2, 7);
  const gi::GridFactors f = factors(mesh, 9.6, 19.7, 0.3, 0.35, 20, 30);
  gi::RfGridFactors rf;
  rf.resize(20, 30);
  std::vector<std::int32_t> counts;
  std::vector<std::array<std::int32_t, 3>> triangles;
  std::vector<double> x, y;
  // The lists are built in the mesh's own order, because the element numbers compared below are
  // positions in the triangle list.
  for (std::int32_t t = 1; t <= mesh.n_triangles(); ++t) triangles.push_back(mesh.triangle(t));
  for (std::int32_t n = 1; n <= mesh.n_nodes(); ++n) x.push_back(mesh.node_x(n)), y.push_back(mesh.node_y(n));
  gi::calc_rf_grid_interp_factors(9.6, 19.7, 0.3, 0.35, counts, triangles, x, y, rf);
  EXPECT_EQ(rf.element, f.element);
  for (std::size_t k = 0; k < rf.element.size(); ++k) {
    EXPECT_NEAR(rf.f1(k), f.f1(k), 1e-6) << k;
    EXPECT_NEAR(rf.f2(k), f.f2(k), 1e-6) << k;
  }
}

TEST_F(GridFactorsTest, HighResolutionLevelIsWetOnlyAboveGroundAndCutoff) {
  gi::MapMesh mesh = triangle_mesh({{0, 0}, {4, 0}, {0, 4}}, {{1, 2, 3}});
  for (int n = 1; n <= 3; ++n) mesh.value(n, 1) = 10.0f;
  const gi::GridFactors f = factors(mesh, 0, 0, 1, 1, 1, 3);
  struct Case {
    double ground, cutoff;
    bool wet;
  };
  // A point is wet when the level of 10 is above the ground and the depth exceeds the cutoff.
  // Ground 9.95 leaves 0.05, dry at a cutoff of 0.1 but wet at -1; ground 10.0 is dry even at -1.
  // Ground of -998.5 is dry although the level is far above it, so such a value does not count as
  // ground.
  for (const Case& k : {Case{9.95, 0.1, false}, Case{9.95, -1, true}, Case{10.0, -1, false},
                        Case{9.85, 0.1, true}, Case{-998.5, 0, false}}) {
    std::vector<double> level;
    std::vector<std::uint8_t> wet;
    const std::vector<double> ground(3, k.ground);
    commands::control_settings().map_output.map_cutoff_depth = static_cast<real>(k.cutoff);
    gi::map_grid_interp(f, mesh, 0, 1, ground, false, level, wet);
    EXPECT_EQ(wet[0] != 0, k.wet) << k.ground << " " << k.cutoff;
    EXPECT_DOUBLE_EQ(level[0], k.wet ? 10.0 : -999.0) << k.ground << " " << k.cutoff;
  }
}

TEST_F(GridFactorsTest, HighResolutionLevelTakesCornerAndBreaklineLevels) {
  // V1 is corner (1, 1), V2 corner (1, 2), V3 the centre of cell (1, 1); points on V1 V2.
  gi::MapMesh mesh = triangle_mesh({{0, 0}, {2, 0}, {1, 1}}, {{1, 2, 3}});
  // The last argument is 1 for the two cell corners and 2 for the cell centre, which tells the
  // high resolution fill which nodes may take a corner level.
  mesh.set_node_cell(1, 1, 1, 1);
  mesh.set_node_cell(2, 1, 2, 1);
  mesh.set_node_cell(3, 1, 1, 2);
  for (int n = 1; n <= 3; ++n) mesh.value(n, 1) = 10.0f;
  gi::GridFactors f;
  f.resize(1, 3);
  // These factors are for points at x = 0, 1 and 2, the grid's corners and not its cell centres,
  // so the first and last points fall exactly on V1 and V2.
  gi::calc_hr_grid_interp_factors(0, 0, 0, 1, 1, mesh, f, nullptr);
  const std::vector<double> ground(3, 0.0);
  std::vector<double> level;
  std::vector<std::uint8_t> wet;
  auto& mo = commands::control_settings().map_output;
  mo.hr_interpolation_approach = 2;
  // With corner levels asked for and no service installed, the fill must stop and not fall back on
  // the node values.
  EXPECT_NE(fatal([&] { gi::map_grid_interp(f, mesh, 0, 1, ground, false, level, wet); })
                .find("ERROR 0090 - High resolution corner water levels are not available in this build."),
            std::string::npos);
  // Returns a level for corner (1, 1) alone. V2 gets false and keeps its own 10, so the points
  // between run from 12 through 11 to 10.
  gi::hr_corner_services().corner_level = [](bool, std::int32_t, std::int32_t i, std::int32_t j, double& h) {
    h = 12;
    return i == 1 && j == 1;
  };
  gi::map_grid_interp(f, mesh, 0, 1, ground, false, level, wet);
  EXPECT_NEAR(level[0], 12, 1e-5);
  EXPECT_NEAR(level[1], 11, 1e-5);
  EXPECT_NEAR(level[2], 10, 1e-5);
  // The breakline record's side facing cell (1, 1) is the first listed; it wins over the
  // corner level. Corner (1, 2) lies west of no listed cell of that record.
  mo.hr_thin_z_line_output_adjust = true;
  gi::hr_corner_services().breakline_level = [](std::int32_t, std::int32_t, std::int32_t position, double& h) {
    h = 14;
    return position == 1;
  };
  gi::map_grid_interp(f, mesh, 0, 1, ground, false, level, wet);
  EXPECT_NEAR(level[0], 14, 1e-5);
  // The middle point is halfway between 14 at V1 and 10 at V2. Had the corner level of 12 stayed
  // in force, it would still be 11.
  EXPECT_NEAR(level[1], 12, 1e-5);
}

}  // namespace
}  // namespace kivran::testing
