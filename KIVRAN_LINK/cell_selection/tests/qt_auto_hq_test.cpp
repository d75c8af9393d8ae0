// Automatic HQ tables on the two-level mesh: a flat channel along cells 1, 2 (10 m) and 8,
// 9 (5 m) is 30 m wide, so every level's flow is Manning's wide-channel flow
// Q = 30 h^(5/3) sqrt(S) / n; roughness from depth tables; the written table; the faults.

#include <gtest/gtest.h>

#include <cmath>

#include "../../gis/tests/gis_test_support.h"
#include "cell_selection/qt_auto_hq.h"
#include "core/units.h"
#include "qt_fixture.h"

namespace kivran::testing {
namespace {

namespace cs = kivran::cell_selection;

// Each test adds boundaries to the shared quadtree model, calls auto_hq_bc_quadtree and reads the
// curves back from the same boundary records. The roughness is a uniform 0.03 unless a test
// replaces it, so expected flows follow from width, depth and slope alone.
class QtAutoHq : public GisTest {
 protected:
  void SetUp() override {
    GisTest::SetUp();
    build_two_level_mesh();
    // Must follow the mesh build, because the roughness array takes its length from the cell list.
    cs::qt_model().cell_manning_n.assign(cs::qt_model().cells.size(), 0.03);
  }
  // The returned reference points into the hq vector, so a later add may reallocate and leave it
  // dangling; finish using it before adding another boundary.
  cs::QtHqBoundary& add(std::vector<int> cells, real slope, real height = 0) {
    cs::QtHqBoundary b;
    b.cells = std::move(cells);
    b.slope = slope;
    b.height = height;
    cs::qt_model().hq.push_back(b);
    return cs::qt_model().hq.back();
  }
  // Running number of generated tables, raised by the call under test and used in the written BC
  // name.
  int counter = 0;
};

// Reference flow in double with depth standing for hydraulic radius. A depth of zero or less
// returns 0, since pow of a negative base with a fractional exponent would give NaN.
double manning(double h, double width, double n, double slope) {
  return h > 0 ? width * std::pow(h, 5.0 / 3.0) * std::sqrt(slope) / n : 0.0;
}

// The methods agree up to level 1.0 and differ in where the final point, index 101, is placed.
struct MethodCase {
  cs::QtHqMethod method;
  double last_level;
};

class QtAutoHqMethods : public QtAutoHq, public ::testing::WithParamInterface<MethodCase> {};

TEST_P(QtAutoHqMethods, FlatChannelGivesManningFlowAtEveryLevel) {
  const MethodCase& c = GetParam();
  // Order matters: each cell has to adjoin the next one, so 8 must stand between 2 and 9.
  add({1, 2, 8, 9}, real(0.001));
  cs::QtHqSettings s;
  s.method = c.method;
  cs::auto_hq_bc_quadtree(0, 0, s, counter);
  const cs::QtCurve& t = cs::qt_model().hq[0].curve;
  ASSERT_EQ(t.n, cs::kQtHqPoints);  // a flat bed steps by the least 0.01 from 0 to 1
  EXPECT_EQ(cs::qt_model().hq[0].npts, t.n);
  EXPECT_NEAR(t.level[100], 1.0, 1e-6);
  EXPECT_NEAR(t.level[101], c.last_level, 1e-5);
  for (int p = 0; p < t.n; ++p) {
    const double h = t.level[static_cast<std::size_t>(p)];
    // The tolerance is absolute near zero flow and relative for large flows: at 1 m depth the flow
    // is about 31.6, which allows about 3.3e-4.
    EXPECT_NEAR(t.flow[static_cast<std::size_t>(p)], manning(h, 30, 0.03, 0.001),
                1e-5 * (1 + manning(h, 30, 0.03, 0.001)))
        << "point " << p + 1;
  }
  EXPECT_EQ(counter, 1);  // counted though nothing is written
}

INSTANTIATE_TEST_SUITE_P(Table, QtAutoHqMethods,
                         ::testing::Values(MethodCase{cs::QtHqMethod::A, 10.0}, MethodCase{cs::QtHqMethod::B, 1.02},
                                           MethodCase{cs::QtHqMethod::C, 1.02}));

TEST_F(QtAutoHq, ExtentsRepeatsAndSkippedBoundaries) {
  cs::qt_model().cell(1).zc = 2;
  cs::qt_model().cell(2).zc = 4;
  add({1}, 0, real(0.5));             // one cell: its own width; height raised to 1; slope 0 as 1e-5
  add({1, 2, 1}, real(0.01), real(0.0005));  // the cells' own top; cell 1 counts once
  // This reference stays valid because no further boundary is added in the test.
  cs::QtHqBoundary& db = add({1, 2}, real(0.01));
  db.from_database = true;
  // A count of 3 without any flow values acts as a marker: it must survive untouched, and the
  // counter must reach 2, not 3, for the three boundaries.
  db.curve.n = 3;
  cs::QtHqSettings s;
  cs::auto_hq_bc_quadtree(0, 0, s, counter);
  const auto& hq = cs::qt_model().hq;
  EXPECT_NEAR(hq[0].curve.level[100], 3.0, 1e-5);  // zmin 2 + 1
  EXPECT_NEAR(hq[0].curve.flow[100], manning(1.0, 10, 0.03, 1e-5), 1e-6);
  EXPECT_NEAR(hq[1].curve.level[100], 4.0, 1e-5);  // step (4 - 2) / 100
  // Level 4: cell 1 (2 m deep) and cell 2 (dry), each 10 m wide.
  EXPECT_NEAR(hq[1].curve.flow[100], manning(2.0, 10, 0.03, 0.01), 1e-4);
  EXPECT_EQ(hq[2].curve.n, 3);
  EXPECT_TRUE(hq[2].curve.flow.empty());
  EXPECT_EQ(counter, 2);
}

TEST_F(QtAutoHq, MethodCDropsAFlatStretch) {
  // Very rough cells keep the flows tiny. With 20 m width and slope 1e-5, Q = 0.00632 h^(5/3),
  // about 2.9e-6 at 0.01 m and 9.3e-6 at 0.02 m, both under 1e-5 above the dry first point.
  cs::qt_model().cell_manning_n.assign(cs::qt_model().cells.size(), 10);
  add({1, 2}, 0);
  cs::QtHqSettings s;
  s.method = cs::QtHqMethod::C;
  cs::auto_hq_bc_quadtree(0, 0, s, counter);
  const cs::QtCurve& t = cs::qt_model().hq[0].curve;
  ASSERT_LT(t.n, cs::kQtHqPoints);
  ASSERT_GT(t.n, 50);
  // The factor 0.99 leaves room for rounding in the stored flows when a kept step is close to
  // 1e-5.
  for (int p = 1; p < t.n; ++p) EXPECT_GE(t.flow[static_cast<std::size_t>(p)], t.flow[static_cast<std::size_t>(p - 1)] + 1e-5 * 0.99);
  EXPECT_EQ(t.flow[0], 0);
  EXPECT_GT(t.level[1], 0.011);  // the next few levels added less than 1e-5 each
}

// The expected value is the flow at 1 m depth, which here equals M because 10 m times sqrt(0.01)
// is 1; the test scales it by h^(5/3) for other depths.
struct RoughCase {
  const char* name;
  cs::QtDepthInterp interp;
  real y1;
  int point;  // 1-based; level (point - 1) * 0.01
  double expected;
};

class QtAutoHqRoughness : public QtAutoHq, public ::testing::WithParamInterface<RoughCase> {};

TEST_P(QtAutoHqRoughness, MaterialDepthTables) {
  const RoughCase& c = GetParam();
  cs::qt_model().cell(1).material = 1;
  add({1}, real(0.01));
  cs::QtHqSettings s;
  // Makes the depth table replace the fixture's 0.03, which would give M = 33.3 and match none of
  // the cases.
  s.material_tables = true;
  s.interp = c.interp;
  // A negative y1 leaves the constant n, so M = 1 / 0.05 = 20. With y1 = 0.5, a depth of 0.3 takes
  // m1 = 10. Depth 1.0 lies midway between y1 and y2: interpolating M gives (10 + 40) / 2 = 25,
  // interpolating n gives (0.1 + 0.025) / 2 = 0.0625, so M = 16.
  cs::QtHqMaterial m;
  m.n = real(0.05);
  m.y1 = c.y1;
  m.m1 = 10;
  m.y2 = real(1.5);
  m.m2 = 40;
  s.materials = {m};
  cs::auto_hq_bc_quadtree(0, 0, s, counter);
  const double h = (c.point - 1) * 0.01;
  EXPECT_NEAR(cs::qt_model().hq[0].curve.flow[static_cast<std::size_t>(c.point - 1)], c.expected * std::pow(h, 5.0 / 3.0),
              2e-4 * c.expected);
}

// One 10 m cell, slope 0.01: Q = h^(5/3) M 10 0.1, with M = 1/n.
INSTANTIATE_TEST_SUITE_P(Table, QtAutoHqRoughness,
                         ::testing::Values(RoughCase{"constant", cs::QtDepthInterp::linear_m, real(-1), 101, 20.0},
                                           RoughCase{"below", cs::QtDepthInterp::linear_m, real(0.5), 31, 10.0},
                                           RoughCase{"linear_m", cs::QtDepthInterp::linear_m, real(0.5), 101, 25.0},
                                           RoughCase{"linear_n", cs::QtDepthInterp::linear_n, real(0.5), 101, 16.0},
                                           RoughCase{"spline_n", cs::QtDepthInterp::spline_n, real(0.5), 101, 16.0}),
                         [](const auto& i) { return std::string(i.param.name); });

TEST_F(QtAutoHq, SubGridCellWithoutWetFractionAddsNoFlow) {
  auto& q = cs::qt_model();
  for (int c = 1; c <= static_cast<int>(q.cells.size()); ++c) q.cell_sgs_to_write(c).sgs_top = 1;
  q.cell_sgs_to_write(2).sgs[0] = -7;  // marks the cell whose fraction is not a number
  add({1, 2}, real(0.01));
  cs::QtHqSettings s;
  s.sgs = true;
  // Returns the flat-bed result h^(5/3) with a full wet fraction, so a valid cell must reproduce
  // Manning's flow. The marker arrives through p1 and turns the fraction into NaN for cell 2 only.
  s.sgs_integral = [](const double* z0, const double* p1, const double*, const double*, const double*,
                      const double* level, double* frac, double* integral) {
    *frac = *p1 == -7 ? std::nan("") : (*level > *z0 ? 1.0 : 0.0);
    *integral = *level > *z0 ? std::pow(*level - *z0, 5.0 / 3.0) : 0.0;
  };
  cs::auto_hq_bc_quadtree(0, 0, s, counter);
  // Cell 1 alone, 10 m wide; cell 2 neither adds flow nor takes cell 1's depth.
  EXPECT_NEAR(q.hq[0].curve.flow[100], manning(1.0, 10, 0.03, 0.01), 1e-4);
  // The NaN cell is reported in the log, yet the run goes on and the curve is still filled.
  EXPECT_NE(out_.str().find("Should not be here [area_frac is nan]"), std::string::npos);
}

TEST_F(QtAutoHq, WrittenTable) {
  const std::string file = path("bc_tables.csv");
  int unit = 0;
  core::open_unit(unit, "O ", file, 0);
  add({1, 2}, real(0.002));
  // The counter is raised before the name is formed, so 6 gives BC000007.
  counter = 6;
  cs::QtHqSettings s;
  cs::auto_hq_bc_quadtree(0, unit, s, counter);
  // Closing the unit first makes sure the rows have reached the file before it is read back.
  core::close_unit(unit);
  const std::string text = read_text(file);
  EXPECT_EQ(text.substr(0, text.find("     3,")),
            "\"BC000007: HQ BC Automatically generated using a water surface slope of 0.002\"\n"
            "\"Point\",\"Flow (m3/s)\",\"Water Level (m)\"\n"
            "     1,           0.000,     0.000\n"
            "     2,           0.014,     0.010\n");  // 20 m, 0.01^(5/3) sqrt(0.002) / 0.03
  // Point 102 is the last one, so its presence shows that the full table was written.
  EXPECT_NE(text.find("   102,"), std::string::npos);
}

TEST_F(QtAutoHq, BoundaryCellsThatAreNotNeighboursStopTheRun) {
  add({1, 5}, real(0.01));
  cs::QtHqSettings s;
  EXPECT_NE(fatal([&] { cs::auto_hq_bc_quadtree(0, 0, s, counter); })
                .find("Should not be here [next bndry cell not found: cell_id=1 cell_id_next=5]"),
            std::string::npos);
  // The rejected boundary is still in the model and would stop the next call first, so it is
  // removed before each new case.
  cs::qt_model().hq.clear();
  // Cells 1 and 2 adjoin and pass; the search fails only at the second pair, as 2 borders 1, 4, 6
  // and 8 but not 9.
  add({1, 2, 9}, real(0.01));
  EXPECT_NE(fatal([&] { cs::auto_hq_bc_quadtree(0, 0, s, counter); })
                .find("Should not be here [next bndry cell not found: cell_id=2 cell_id_next=9] [2]"),
            std::string::npos);
  cs::qt_model().hq.clear();
  // The mesh has nine cells, so 12 must be caught as an unknown cell, with the boundary's name,
  // instead of as a missing neighbour.
  add({1, 12}, real(0.01)).name = "Outlet";
  EXPECT_NE(fatal([&] { cs::auto_hq_bc_quadtree(0, 0, s, counter); })
                .find("ERROR 2858 - HQ boundary Outlet refers to cell 12, which is not a cell of the quadtree mesh."),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
