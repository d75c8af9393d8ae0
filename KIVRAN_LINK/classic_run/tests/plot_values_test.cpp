// Plot-output values of one step on a small non-square grid (6 cells along i, 8 along j):
// flow lines, regions, cell-centre velocities and bearings, merging of same-named flow
// lines for the running extremes, reporting-location points, and objects that name
// records the domain does not have.

#include <cmath>
#include <string>
#include <vector>

#include "control_passes/tests/passes_test_support.h"
#include "classic_run/plot_values.h"

namespace kivran::testing {
namespace {

using classic_run::PoGrid;

constexpr real kTol = real(1e-4);

// A fresh grid is dry and at rest, with everything zero or false except storage, which is 1; a
// test switches on only the cells and faces it is about.
struct GridData {
  int nx = 6, ny = 8;
  std::vector<real> h, dc, u, v, du, dv, su, sv, storage;
  std::vector<logical4> wet, flow_flag, far_ex, near_ex;
  std::vector<std::int8_t> u_wet, v_wet;
  GridData() {
    const std::size_t n = static_cast<std::size_t>(nx * ny);
    for (auto* a : {&h, &dc, &u, &v, &du, &dv, &su, &sv}) a->assign(n, real(0));
    storage.assign(n, real(1));
    for (auto* a : {&wet, &flow_flag, &far_ex, &near_ex}) a->assign(n, kFalse4);
    for (auto* a : {&u_wet, &v_wet}) a->assign(n, 0);
  }
  // i and j count from 1 and i runs fastest: (3, 4) is 2 + 3 x 6 = 20. There is no range check, so
  // (7, 3) would land on (1, 4).
  std::size_t at(int i, int j) const { return static_cast<std::size_t>(i - 1 + (j - 1) * nx); }
  // Built anew for each run, so that arrays changed between two runs reach the second. The widths
  // differ, 2 for u-faces and 5 for v-faces, so mixing them up changes the flows.
  PoGrid grid() const {
    PoGrid g;
    g.nx = nx;
    g.ny = ny;
    g.width_i = 2;
    g.width_j = 5;
    g.h = h;
    g.dc = dc;
    g.wet = wet;
    g.u = u;
    g.v = v;
    g.du = du;
    g.dv = dv;
    g.u_wet = u_wet;
    g.v_wet = v_wet;
    g.su = su;
    g.sv = sv;
    g.flow_flag = flow_flag;
    g.far_exclusion = far_ex;
    g.near_exclusion = near_ex;
    g.storage = storage;
    return g;
  }
};

// What i1 means depends on the type: a cell index for point and line objects, a record number from
// 1 for flow lines and regions. Types 37 and 18 carry in i2 the number of their structure or
// reporting point.
commands::PoEntry object(int type, int i1, int j1, int i2 = 0, int j2 = 0, const std::string& name = "") {
  commands::PoEntry e;
  e.type = type;
  e.i1 = i1;
  e.j1 = j1;
  e.i2 = i2;
  e.j2 = j2;
  e.name = name;
  return e;
}

// One weight serves flow and area in both directions; a test that wants them apart changes the
// element afterwards.
commands::FlowlineElement element(int kind, int i, int j, real weight = 1, int constriction = 0) {
  commands::FlowlineElement e;
  e.kind = kind;
  e.i = i;
  e.j = j;
  e.u_flow = e.v_flow = e.u_area = e.v_area = weight;
  e.constriction = constriction;
  return e;
}

// The count is taken before the move, which may leave els empty.
commands::FlowlineRecord record(std::vector<commands::FlowlineElement> els) {
  commands::FlowlineRecord r;
  r.n_elements = static_cast<int>(els.size());
  r.elements = std::move(els);
  return r;
}

// A region of the cells (i, j) of kind 11.
cell_selection::PoRegionLocation region(std::vector<std::pair<int, int>> cells) {
  cell_selection::PoRegionLocation r;
  for (const auto& [i, j] : cells) r.cells.push_back({i, j, cell_selection::kPoLevelCell, 0, 0, 0});
  return r;
}

// One domain's objects, records and value table, evaluated in one call.
struct Domain {
  // Results come back through these vectors, so fill them first, then call prepare(), then run().
  // Appending after prepare() could move storage that state refers to, and the table would lack a
  // column for a new object.
  std::vector<commands::PoEntry> objects;
  std::vector<commands::FlowlineRecord> records;
  std::vector<cell_selection::PoRegionLocation> regions;
  std::vector<classic_run::PoFlowSums> sums;
  std::vector<classic_run::PoStructure> structures;
  std::vector<classic_run::RlPoint> rl_points;
  std::vector<real> rl_lines, rl_regions;
  classic_run::PoValueTable table;
  classic_run::PoDomainState state;
  void prepare(int nslots = 3) {
    sums.assign(records.size(), {});
    table.resize(nslots, static_cast<int>(objects.size()));
    state.objects = objects;
    state.records = records;
    state.regions = regions;
    state.sums = sums;
    state.structures = structures;
    state.rl_points = rl_points;
    state.rl_line_totals = rl_lines;
    state.rl_region_totals = rl_regions;
    state.table = &table;
  }
  // time is in hours. A tracking run updates the tracking slot and the running extremes; a run
  // without tracking fills the given output slot.
  void run(const GridData& gd, double time, bool tracking, int slot = 1) {
    classic_run::PoRunSettings s;
    s.time = time;
    s.start_time = 0;
    s.null_value = real(-999);
    classic_run::calc_po_values(gd.grid(), s, state, tracking, slot);
  }
  // Objects count from 1 in p, while p 0 holds the time of the slot.
  real at(int slot, int p) { return table.at(slot, p); }
};

// Water at level 1.0 over beds 2 m below datum everywhere: depth 3.
GridData wet_pool() {
  GridData gd;
  for (std::size_t k = 0; k < gd.h.size(); ++k) {
    gd.h[k] = 1;
    gd.dc[k] = 2;
    gd.du[k] = 2;
    gd.dv[k] = 2;
    gd.wet[k] = kTrue4;
  }
  return gd;
}

TEST(PlotValues, FlowLineSumsFacesWithTheirWeightsAndLevelsOfWetCells) {
  GridData gd = wet_pool();
  // u-face (3, 4): depth 3 x width 2 x velocity 0.5 = 3; v-face (4, 6) against its weight -1:
  // depth 3 x width 5 x velocity 2 = 30, counted -30. Face (2, 2) is dry and adds nothing.
  gd.u[gd.at(3, 4)] = real(0.5);
  gd.u_wet[gd.at(3, 4)] = kTrue4;
  gd.v[gd.at(4, 6)] = 2;
  gd.v_wet[gd.at(4, 6)] = kTrue4;
  // The face has a velocity but no wet flag, so the 7 must stay out of the sums.
  gd.u[gd.at(2, 2)] = 7;
  gd.h[gd.at(5, 7)] = real(1.5);
  // If it counted, its level of 1 would pull the mean from 1.5 to 1.25.
  gd.wet[gd.at(5, 8)] = kFalse4;
  Domain d;
  d.records.push_back(record({element(1, 3, 4), element(2, 4, 6, -1), element(1, 2, 2), element(11, 5, 7),
                              element(11, 5, 8)}));
  // element() gave the area the weight -1 as well; left so, the area would net to 6 - 15 = -9.
  d.records[0].elements[1].v_area = 1;
  for (int type : {30, 31, 32, 36, 26, 12}) d.objects.push_back(object(type, 1, 0));
  d.prepare();
  d.run(gd, 0.5, false, 2);
  EXPECT_NEAR(d.at(2, 0), 0.5, kTol);
  EXPECT_NEAR(d.at(2, 1), -27, kTol);
  EXPECT_NEAR(d.at(2, 2), 3, kTol);
  EXPECT_NEAR(d.at(2, 3), -30, kTol);
  // Areas 6 and 15 (the v-face's area weight is +1).
  EXPECT_NEAR(d.at(2, 4), 21, kTol);
  // Net flow over total area, not a mean of the face velocities.
  EXPECT_NEAR(d.at(2, 5), real(-27) / 21, kTol);
  EXPECT_NEAR(d.at(2, 6), 1.5, kTol);
}

// The number 1 in i1 stands here for a flow line record, a row of cells and a region in turn.
// Results of the record must not be carried over on the number alone, or the point would lose its
// level of 1.25.
TEST(PlotValues, PointAfterAFlowLineWithTheSameNumberKeepsItsOwnValue) {
  GridData gd = wet_pool();
  gd.h[gd.at(1, 5)] = real(1.25);
  Domain d;
  d.records.push_back(record({}));
  d.objects.push_back(object(30, 1, 0));
  d.objects.push_back(object(10, 1, 5));  // row 1: the same number as the record
  d.regions.push_back(region({}));
  d.objects.push_back(object(53, 1, 0));  // a region entry cannot share a flow line's record
  d.prepare();
  d.run(gd, 0, false, 1);
  EXPECT_NEAR(d.at(1, 2), 1.25, kTol);
  EXPECT_EQ(d.at(1, 3), classic_run::kPoNull);  // evaluated as a region of its own: no wet cell
}

TEST(PlotValues, DryFlowLineGivesZeroFlowAndKeepsItsVelocityAndNullLevel) {
  GridData gd;  // all dry
  Domain d;
  d.records.push_back(record({element(1, 3, 4), element(11, 3, 4)}));
  for (int type : {30, 36, 26, 13}) d.objects.push_back(object(type, 1, 0));
  d.prepare();
  d.table.at(1, 3) = real(4.25);  // what the slot held before
  d.state.first_call = false;
  d.run(gd, 1, false, 1);
  EXPECT_EQ(d.at(1, 1), 0);
  EXPECT_EQ(d.at(1, 2), 0);
  // Zero flow over zero area has no quotient, so the slot is left alone instead of being set to 0
  // or null.
  EXPECT_EQ(d.at(1, 3), real(4.25));
  // This null is the null_value of the run settings, whereas a region without wet cells gives
  // kPoNull.
  EXPECT_EQ(d.at(1, 4), real(-999));
}

// The object reports the whole flow through the line; the part through the opening and the rest go
// to the structure that its i2 names.
TEST(PlotValues, LayeredConstrictionScalesTheFlowThroughIt) {
  GridData gd = wet_pool();
  gd.u[gd.at(3, 4)] = 1;
  gd.u_wet[gd.at(3, 4)] = kTrue4;
  std::vector<real> open1{real(0.5)}, open2{real(0.25)}, depth1{1}, thick2{real(1.5)};
  Domain d;
  d.records.push_back(record({element(1, 3, 4, 1, 1)}));
  d.objects.push_back(object(37, 1, 0, 1));
  d.structures.resize(1);
  d.prepare();
  d.state.constrictions = {open1, open2, depth1, thick2};
  d.run(gd, 0, false, 1);
  // Depth 3: layer 1 gives 1 x 0.5, layer 2 gives 1.5 x 0.25; factor 0.875 / 3 of flow 6.
  const classic_run::PoStructure& st = d.structures[0];
  // The layers reach 1 + 1.5 = 2.5 of the depth of 3, and the top 0.5 lets nothing through: of the
  // flow of 6, 1.75 passes and 4.25 does not.
  EXPECT_NEAR(d.at(1, 1), 6, kTol);
  EXPECT_NEAR(st.flow_through, 6 * 0.875 / 3, kTol);
  EXPECT_NEAR(st.flow_outside, 6 - 6 * 0.875 / 3, kTol);
  EXPECT_NEAR(st.area_through, 6 * 0.875 / 3, kTol);
}

TEST(PlotValues, RegionTotalsAndDryRegionNulls) {
  GridData gd = wet_pool();
  gd.h[gd.at(2, 7)] = 3;
  gd.wet[gd.at(6, 1)] = kFalse4;
  Domain d;
  d.regions.push_back(region({{2, 7}, {4, 3}, {6, 1}}));
  d.regions.push_back(region({{6, 1}}));
  for (int type : {52, 53, 54, 56}) d.objects.push_back(object(type, 1, 0, 1));
  for (int type : {53, 54}) d.objects.push_back(object(type, 2, 0));
  // A leftover that must vanish: without the reset the total would be 180.
  d.rl_regions.assign(1, real(100));
  d.prepare();
  d.run(gd, 0, false, 1);
  // Depths 5 and 3 over cells of 10 m2.
  EXPECT_NEAR(d.at(1, 1), 80, kTol);
  // Mean level of the wet cells, (3 + 1) / 2; with the dry cell (6, 1) it would be 5 / 3.
  EXPECT_NEAR(d.at(1, 2), 2, kTol);
  EXPECT_NEAR(d.at(1, 3), 3, kTol);
  EXPECT_NEAR(d.rl_regions[0], 80, kTol);  // reset first in domain 1
  classic_run::rl_initial_volume(gd.grid(), d.state);  // adds once more, whatever it held
  EXPECT_NEAR(d.rl_regions[0], 160, kTol);
  EXPECT_EQ(d.at(1, 5), classic_run::kPoNull);
  EXPECT_EQ(d.at(1, 6), classic_run::kPoNull);
}

struct CentreCase {
  bool exclusion;
  real x_vel;
};
class CentreVelocity : public ::testing::TestWithParam<CentreCase> {};

// The cell lies between the u-faces (2, 4), with velocity 1, and (2, 5), dry with velocity 0.
// Normally both count, (1 + 0) / 2 = 0.5; with the far face excluded the near one stands alone and
// gives 1.
TEST_P(CentreVelocity, DryFaceCountsUnlessExcluded) {
  GridData gd;
  const int i = 2;
  const int j = 5;
  gd.u[gd.at(i, j - 1)] = 1;
  gd.u_wet[gd.at(i, j - 1)] = kTrue4;
  gd.far_ex[gd.at(i, j)] = to_logical4(GetParam().exclusion);
  Domain d;
  d.objects.push_back(object(21, i, j));
  d.objects.push_back(object(20, i, j));
  d.prepare();
  d.run(gd, 0, false, 1);
  EXPECT_NEAR(d.at(1, 1), GetParam().x_vel, kTol);
  EXPECT_NEAR(d.at(1, 2), GetParam().x_vel, kTol);
}
INSTANTIATE_TEST_SUITE_P(Table, CentreVelocity, ::testing::Values(CentreCase{false, real(0.5)}, CentreCase{true, 1}));

// Bearings run clockwise from north, so x alone is 90 and y alone 0. The rotation, in radians, is
// subtracted: y with half_pi gives -90, brought back to 270.
TEST(PlotValues, FlowDirectionBearings) {
  struct Case {
    real x, y, rotation, bearing;
  };
  const real half_pi = real(1.5707963267949);
  for (const Case& c : {Case{1, 0, 0, 90}, Case{0, 1, 0, 0}, Case{-1, 0, 0, 270}, Case{0, -1, 0, 180},
                        Case{-1, 1, 0, 315}, Case{0, 1, half_pi, 270}, Case{1, 0, -half_pi, 180},
                        Case{0, real(1e-7), 0, 0}}) {
    const real b = classic_run::flow_direction(c.x, c.y, c.rotation);
    EXPECT_NEAR(b, c.bearing, 1e-3) << c.x << "," << c.y << " rot " << c.rotation;
    // A result just below 0 would pass the tolerance above but is no valid bearing.
    EXPECT_GE(b, 0);
    EXPECT_LT(b, 360);
  }
}

// The factor acts by its size: 2 doubles the velocity, -1.5 gives 1.5 and not a reversed flow, 0
// leaves it unchanged, and 5 is held to 3.
TEST(PlotValues, FaceVelocityFactorAndCellOrderOffTheDiagonal) {
  GridData gd;
  // The v-face at (i, j) = (3, 7) and its mirror (7 is outside i) differ, and so do (5, 2)/(2, 5).
  gd.v[gd.at(3, 7)] = 2;
  gd.u[gd.at(5, 2)] = 1;
  // A swap of i and j for the object at (5, 2) would read this value.
  gd.u[gd.at(2, 5)] = 100;
  struct Case {
    real factor, expected;
  };
  for (const Case& c : {Case{5, 3}, Case{0, 1}, Case{real(2), 2}, Case{real(-1.5), real(1.5)}}) {
    gd.su[gd.at(5, 2)] = c.factor;
    gd.sv[gd.at(3, 7)] = c.factor;
    Domain d;
    d.objects.push_back(object(23, 5, 2));
    d.objects.push_back(object(24, 3, 7));
    d.prepare();
    d.run(gd, 0, false, 1);
    EXPECT_NEAR(d.at(1, 1), c.expected, kTol) << c.factor;
    EXPECT_NEAR(d.at(1, 2), 2 * c.expected, kTol) << c.factor;
  }
}

TEST(PlotValues, CellLineObjectKeepsItsLastCellAndLevelLineTakesTheMeanOfWetCells) {
  GridData gd = wet_pool();
  gd.u[gd.at(2, 2)] = 1;
  gd.u[gd.at(4, 6)] = 9;  // last cell of the line (2, 2)-(4, 6)
  gd.h[gd.at(3, 4)] = 4;
  gd.wet[gd.at(4, 6)] = kFalse4;
  Domain d;
  d.objects.push_back(object(23, 2, 2, 4, 6));
  d.objects.push_back(object(10, 2, 2, 4, 6));  // cells (2,2) (3,3) (3,4) (4,5) (4,6)
  d.objects.push_back(object(16, 2, 2, 4, 6));
  d.objects.push_back(object(23, 4, 0, 0, 6));  // a missing end takes the other's
  d.prepare();
  d.run(gd, 0, false, 1);
  // The last cell's value stands, not a mean, although that cell is dry.
  EXPECT_NEAR(d.at(1, 1), 9, kTol);
  // (4, 6) is dry, so four cells are averaged: 7 / 4 = 1.75.
  EXPECT_NEAR(d.at(1, 2), (1 + 1 + 4 + 1) / real(4), kTol);
  EXPECT_NEAR(d.at(1, 3), (3 + 3 + 6 + 3) / real(4), kTol);
  EXPECT_NEAR(d.at(1, 4), 9, kTol);
  // The completed ends are written back into the object: (4, 0) to (0, 6) becomes the single cell
  // (4, 6).
  EXPECT_EQ(d.objects[3].i2, 4);
  EXPECT_EQ(d.objects[3].j1, 6);
}

// Flow lines of the same type and name add up before the comparison with the extremes: objects 1,
// 2 and 6 give 3 + 6 + 3 = 12. The sum is kept on the first object, and the merged ones keep their
// starting value.
TEST(PlotValues, SameNamedFlowLinesMergeForExtremesOnly) {
  GridData gd = wet_pool();
  gd.u[gd.at(3, 4)] = real(0.5);  // flow 3 through record 1
  gd.u_wet[gd.at(3, 4)] = kTrue4;
  gd.u[gd.at(2, 2)] = 1;  // flow 6 through record 2
  gd.u_wet[gd.at(2, 2)] = kTrue4;
  Domain d;
  d.records.push_back(record({element(1, 3, 4)}));
  d.records.push_back(record({element(1, 2, 2)}));
  d.objects.push_back(object(30, 1, 0, 0, 0, "Bridge"));
  d.objects.push_back(object(30, 2, 0, 0, 0, "BRIDGE"));
  d.objects.push_back(object(30, 1, 0, 0, 0, "   "));
  d.objects.push_back(object(30, 2, 0, 0, 0, "   "));
  d.objects.push_back(object(31, 2, 0, 0, 0, "bridge"));  // another type: never merged
  d.objects.push_back(object(30, 1, 0, 0, 0, " \"bridge\""));  // quotes and blanks aside, the same
  d.prepare();
  d.run(gd, 0.25, true);
  d.run(gd, 0.5, false, 1);
  const int mn = d.table.minimum_slot();
  const int mx = d.table.maximum_slot();
  EXPECT_NEAR(d.at(mx, 1), 12, kTol);
  EXPECT_NEAR(d.at(mn, 1), 12, kTol);
  EXPECT_NEAR(d.at(mx, 5), 6, kTol);
  EXPECT_EQ(d.at(mx, 6), real(-9.0e29));
  // The time of the maximum sits two slots further on, and is that of the tracking run, not the
  // 0.5 of the output run.
  EXPECT_NEAR(d.at(mx + 2, 1), 0.25, kTol);
  EXPECT_EQ(d.at(mx, 2), real(-9.0e29));  // merged into the first: never compared
  EXPECT_NEAR(d.at(mx, 3), 3, kTol);      // blank names stay apart
  EXPECT_NEAR(d.at(mx, 4), 6, kTol);
  EXPECT_NEAR(d.at(1, 1), 3, kTol);  // output slots keep each line's own value
  EXPECT_NEAR(d.at(1, 2), 6, kTol);
}

// Each tracking run compares the level with the one left in previous. The first has nothing to
// compare with, so the change stays 0; the second finds 1.75 - 1 = 0.75, at 2 hours or 7200 s.
TEST(PlotValues, ReportingPointComparesWithItsPreviousLevelFromTheSecondPass) {
  GridData gd = wet_pool();
  Domain d;
  d.objects.push_back(object(18, 4, 7, 1));
  d.objects.push_back(object(18, 4, 7, 2));  // inactive point
  d.rl_points.resize(2);
  d.rl_points[0].active = -1;
  d.rl_points[0].first_pass = -1;
  d.prepare();
  d.run(gd, 1, true);
  EXPECT_EQ(d.rl_points[0].largest_change, 0);
  EXPECT_EQ(d.rl_points[0].new_maximum, 1);
  gd.h[gd.at(4, 7)] = real(1.75);
  d.run(gd, 2, true);
  const classic_run::RlPoint& rl = d.rl_points[0];
  EXPECT_NEAR(rl.largest_change, 0.75, kTol);
  EXPECT_NEAR(rl.change_time, 7200, kTol);
  EXPECT_NEAR(rl.maximum, 1.75, kTol);
  EXPECT_NEAR(rl.previous, 1.75, kTol);
  EXPECT_EQ(d.at(d.table.tracking_slot(), 2), classic_run::kPoNull);
}

class PlotValuesFatal : public PassesTest {};

// The first element is valid, so the stop comes from kind 7: an unknown kind must not pass as an
// element that adds nothing.
TEST_F(PlotValuesFatal, FlowlineWithAnUnknownElementKindIsAnInternalError) {
  GridData gd = wet_pool();
  gd.u_wet[gd.at(3, 4)] = kTrue4;
  commands::FlowlineRecord r = record({element(1, 3, 4), element(7, 3, 5)});
  classic_run::PoFlowSums sums;
  const std::string text = fatal([&] { classic_run::flowline_calc(gd.grid(), {}, r, {}, sums); });
  EXPECT_NE(text.find("Should not be here [flowline_calc]"), std::string::npos) << text;
}

TEST_F(PlotValuesFatal, ObjectNamingAMissingRecordOrSlotStops) {
  GridData gd = wet_pool();
  Domain d;
  // Only one record exists, so number 3 must be caught before it serves as an index.
  d.objects.push_back(object(30, 3, 0));
  d.records.push_back(record({}));
  d.prepare();
  std::string text = fatal([&] { d.run(gd, 0, false, 1); });
  EXPECT_NE(text.find("ERROR 0093 - Plot output object 1 refers to flow line or region 3, which does not exist."),
            std::string::npos)
      << text;
  Domain e;
  e.objects.push_back(object(20, 2, 2));
  e.prepare(2);
  gis::reset_gis_exits_guard();
  // The table also holds tracking and extreme slots, so the limit is the 2 output slots and not
  // the table's size.
  text = fatal([&] { e.run(gd, 0, false, 3); });
  EXPECT_NE(text.find("ERROR 0093 - Plot output slot 3 is outside the 2 output times reserved."), std::string::npos)
      << text;
}

}  // namespace
}  // namespace kivran::testing
