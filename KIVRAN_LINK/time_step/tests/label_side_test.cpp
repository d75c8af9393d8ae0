// Faces crossed by a line on a domain of 8 rows by 10 columns of 10 m, turned 30 degrees:
// lines due north, south and east and on the diagonal, their signed sums of each type, the
// free-overfall depth, the drawn staircase and the shared object's limits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core_services_test.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_object.h"
#include "gis_objects/object_records.h"
#include "time_step/label_side.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;
namespace gc = kivran::geometry_control;

constexpr int kRows = 8, kCols = 10;
constexpr real kCell = 10;

// Local coordinates of a point given in cells: the centre of cell (i, j) is at (j, i).
real lx(real q) { return (q - real(2.5)) * kCell; }
real ly(real r) { return (r - real(2.5)) * kCell; }

class LabelSide : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    gc::domain_2d().set_grid(1000.0, 2000.0, 30.0, kCell, kRows, kCols);
    d.nx = kRows + 4, d.ny = kCols + 4;
    d.i1 = 3, d.i2 = kRows + 2, d.j1 = 3, d.j2 = kCols + 2;
    d.cell = kCell;
    const std::size_t n = std::size_t(d.nx) * std::size_t(d.ny);
    for (auto* v : {&h, &u, &v, &du, &dv, &wfu, &dmu, &wfv, &dmv}) v->assign(n, real(0));
    h.assign(n, real(2));
    du.assign(n, real(1));  // face beds 1 m below datum
    dv.assign(n, real(1));
    cwet.assign(n, -1);
    uwet.assign(n, -1);
    vwet.assign(n, -1);
    // Each face's velocity tells where it is: U(i, j) = i + j / 100, V(i, j) = 2 i + j / 100.
    for (int i = 1; i <= d.nx; ++i)
      for (int j = 1; j <= d.ny; ++j) {
        u[at(i, j)] = real(i) + real(j) / real(100);
        v[at(i, j)] = real(2 * i) + real(j) / real(100);
      }
    gis::gis_coords().vertex_count = 0;
    gis_objects::main_gis_object() = gis::GisObject{};
    gis_objects::main_gis_object().nr = 0;
    ts::reset_label_side_warning();
  }
  void TearDown() override {
    gc::domains_2d().reset();
    CoreServicesTest::TearDown();
  }
  std::size_t at(int i, int j) const { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(d.nx); }
  ts::LineFaceFields fields() const { return {h, u, v, du, dv, wfu, dmu, wfv, dmv, cwet, uwet, vwet}; }
  struct Result {
    real flow;
    std::int32_t count;
  };
  Result walk(const ts::LineEnds& l, std::int32_t type, bool compute = true, std::int32_t layer = -1) {
    Result r{real(-777), 0};
    ts::label_side(l, fields(), d, type, r.flow, compute, r.count, layer);
    return r;
  }
  // The faces' depth: level 2 over a face bed 1 m below datum.
  static constexpr real kDepth = 3;

  ts::LineDomain d;
  std::vector<real> h, u, v, du, dv, wfu, dmu, wfv, dmv;
  std::vector<std::int32_t> cwet;
  std::vector<std::int8_t> uwet, vwet;
};

// Due north at 3 m east of the centres of column 6, from row 4's centre to 1 m short of row
// 9's: the east faces U(4..8, 6); flow counts towards the west as positive.
const ts::LineEnds kNorth{4, 6, 9, 6, lx(6) + 3, ly(4), lx(6) + 3, ly(9) - 1};
const ts::LineEnds kSouth{9, 6, 4, 6, lx(6) + 3, ly(9) - 1, lx(6) + 3, ly(4)};
// Due east at 2 m north of row 5's centres, from column 3's centre to 1 m past column 8's:
// the north faces V(5, 3..8).
const ts::LineEnds kEast{5, 3, 5, 8, lx(3), ly(5) + 2, lx(8) + 1, ly(5) + 2};

TEST_F(LabelSide, DueNorthSouthAndEastGiveTheSignedSumsOfEachType) {
  real east_flow = 0;
  for (int i = 4; i <= 8; ++i) east_flow += u[at(i, 6)] * kDepth * kCell;
  Result r = walk(kNorth, ts::kTypeFlowU);
  EXPECT_EQ(r.count, 6);
  EXPECT_NEAR(r.flow, -east_flow, 1e-3);
  EXPECT_NEAR(walk(kNorth, ts::kTypeFlow).flow, -east_flow, 1e-3);
  EXPECT_EQ(walk(kNorth, ts::kTypeFlowV).flow, real(0)) << "a line due north meets no V face";
  EXPECT_NEAR(walk(kSouth, ts::kTypeFlowU).flow, east_flow, 1e-3);
  EXPECT_NEAR(walk(kNorth, ts::kTypeArea).flow, 5 * kDepth * kCell, 1e-3) << "full areas of U faces";

  real north_flow = 0;
  for (int j = 3; j <= 8; ++j) north_flow += v[at(5, j)] * kDepth * kCell;
  r = walk(kEast, ts::kTypeFlowV);
  EXPECT_EQ(r.count, 7);
  EXPECT_NEAR(r.flow, north_flow, 1e-3);
  EXPECT_EQ(walk(kEast, ts::kTypeFlowU).flow, real(0));
  // Types that sum nothing, and a count-only call that leaves the flow alone.
  EXPECT_EQ(walk(kEast, 33).flow, real(0));
  r = walk(kEast, ts::kTypeFlowV, false);
  EXPECT_EQ(r.flow, real(-777));
  EXPECT_EQ(r.count, 7);
}

// From the centre of (3, 3) to the centre of (7, 7): equal cell differences, so no shared
// face is dropped and each area counts by |sin 45| = |cos 45|.
TEST_F(LabelSide, TheDiagonalWeighsEachAreaBySinAndCos) {
  const ts::LineEnds diag{3, 3, 7, 7, lx(3), ly(3), lx(7), ly(7)};
  const Result r = walk(diag, ts::kTypeArea);
  EXPECT_GT(r.count, 5);
  EXPECT_NEAR(r.flow, real(r.count - 1) * kDepth * kCell * std::sqrt(real(0.5)), 1e-2);
}

TEST_F(LabelSide, AClosedFaceOrADryCellAddsNothingButCounts) {
  real east_flow = 0;
  for (int i = 4; i <= 8; ++i) east_flow += u[at(i, 6)] * kDepth * kCell;
  uwet[at(5, 6)] = 0;
  cwet[at(7, 7)] = 0;
  const Result r = walk(kNorth, ts::kTypeFlowU);
  EXPECT_EQ(r.count, 6);
  EXPECT_NEAR(r.flow, -(east_flow - (u[at(5, 6)] + u[at(7, 6)]) * kDepth * kCell), 1e-3);
}

TEST_F(LabelSide, FreeOverfallDepthAndConstrictions) {
  // Levels 10.0 and 9.0 over a face bed at 8 (depth below datum -8) with kappa 0.9: the mean
  // depth is 1.5, the overfall depth (10 - 8) 0.9 = 1.8.
  d.free_overfall = true;
  d.kappa = real(0.9);
  h[at(4, 6)] = real(10);
  h[at(4, 7)] = real(9);
  du[at(4, 6)] = real(-8);
  // Due north the areas of U(4..8, 6) count in full: the others' depth is 3 (free overfall
  // gives them (2 + 1) 0.9 = 2.7, less than their mean depth).
  Result r = walk(kNorth, ts::kTypeArea);
  EXPECT_EQ(r.count, 6);
  EXPECT_NEAR(r.flow, (real(1.8) + 4 * kDepth) * kCell, 1e-4);
  // A constricted face: its depth capped at 1.2, then its width factor 0.5.
  d.constrictions = true;
  std::fill(dmu.begin(), dmu.end(), real(99));
  std::fill(wfu.begin(), wfu.end(), real(1));
  dmu[at(4, 6)] = real(1.2);
  wfu[at(4, 6)] = real(0.5);
  r = walk(kNorth, ts::kTypeArea);
  EXPECT_NEAR(r.flow, (real(0.6) + 4 * kDepth) * kCell, 1e-4);
}

TEST_F(LabelSide, ALineCrossingNoFaceOrOutsideTheWindowCountsOne) {
  // Both points on the same side of cell (5, 5)'s row and column centres.
  const ts::LineEnds inside{5, 5, 5, 5, lx(5) + 1, ly(5) + 1, lx(5) + 4, ly(5) + 3};
  Result r = walk(inside, ts::kTypeFlow, true, 7);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.flow, real(0));
  EXPECT_EQ(gis::gis_coords().vertex_count, 0);
  EXPECT_EQ(gis_objects::main_gis_object().nr, 0);
  // Due north in column 1, left of the window.
  const ts::LineEnds outside{4, 1, 9, 1, lx(1) + 3, ly(4), lx(1) + 3, ly(9) - 1};
  r = walk(outside, ts::kTypeFlow);
  EXPECT_EQ(r.count, 1);
  EXPECT_EQ(r.flow, real(0));
}

// Drawn: the five faces of the line due north as six vertices in one new part, from the
// south end of U(4, 6) up the staircase, in world coordinates of the turned grid.
TEST_F(LabelSide, KFacesAreDrawnAsKPlusOneVerticesInOnePart) {
  const Result r = walk(kNorth, 0, false, 3);
  EXPECT_EQ(r.count, 6);
  const gis::GisCoords& c = gis::gis_coords();
  ASSERT_EQ(c.vertex_count, 6);
  EXPECT_EQ(gis_objects::main_gis_object().nr, 1);
  EXPECT_EQ(gis_objects::main_gis_object().ir[1], 1);
  for (int k = 1; k <= 6; ++k) {
    double x, y;
    // Row 3.5 + (k - 1) at column 6.5, in cells.
    gc::domain_2d().position(3.5 + (k - 1) - 2.5, 6.5 - 2.5, x, y);
    EXPECT_NEAR(c.x[std::size_t(k)], x, 1e-6) << k;
    EXPECT_NEAR(c.y[std::size_t(k)], y, 1e-6) << k;
  }
  // A second line opens a second part.
  walk(kEast, 0, false, 3);
  EXPECT_EQ(gis_objects::main_gis_object().nr, 2);
  EXPECT_EQ(gis_objects::main_gis_object().ir[2], 7);
  EXPECT_EQ(c.vertex_count, 6 + 7);
}

TEST_F(LabelSide, AFullObjectStopsTheDrawingWithOneWarning) {
  gis::gis_coords().vertex_count = gis::kMaxGisVertices - 2;
  walk(kNorth, 0, false, 3);
  EXPECT_EQ(gis::gis_coords().vertex_count, gis::kMaxGisVertices);
  walk(kEast, 0, false, 3);
  EXPECT_EQ(gis::gis_coords().vertex_count, gis::kMaxGisVertices);
  const std::string text = out();
  const std::string warning = "WARNING 2483 - A flow line's faces do not fit in one GIS object; the rest are not drawn.";
  EXPECT_NE(text.find(warning), std::string::npos) << text;
  EXPECT_EQ(text.find(warning), text.rfind(warning)) << "warned once";
  // A part list at its end opens no further part.
  ts::reset_label_side_warning();
  gis::gis_coords().vertex_count = 0;
  gis_objects::main_gis_object().nr = gis::kMaxObjectParts;
  walk(kNorth, 0, false, 3);
  EXPECT_EQ(gis::gis_coords().vertex_count, 0);
  EXPECT_EQ(gis_objects::main_gis_object().nr, gis::kMaxObjectParts);
}

}  // namespace
}  // namespace kivran::testing
