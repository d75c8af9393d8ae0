// The second share of the hand-over through the recording stand-in: virtual pipes, SX and
// HX cells, tracer boundaries, evaluation groups, sub-grid tables, the output depth
// adjustment, weir factors, the tracer start and the version text, on fixture 1D, sub-grid
// and tracer tables of the non-square domain.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "core/text.h"
#include "handover_fixture.h"

namespace kivran::testing {
namespace {

// Runs the hand-over steps against a recorder that keeps the integer and real arguments of the
// library calls, and compares them with hand-worked lists. The fixtures fill the model's domain
// tables. A test then runs the whole hand-over or a single send step and reads three things: the
// recorded calls, the console text, and the numbers the step writes back into the domain. Group
// sending has to come before the boundary conditions where inflows have triggers, because the
// inflows carry the group numbers it stored. The failure cases set a bad table value or a library
// return code and look for part of the fatal message.
class LinksTest : public HandOverTest {
 protected:
  // SX cells 1..5 on nodes 11..15, off the diagonal; virtual pipe inlets on nodes 12 and 14
  // share curve 2; an outlet on a node without SX cells and without a record.
  void network() {
    gsc::VelixDomain& dm = m.domain;
    dm.sx = {{11, 3, 3}, {12, 4, 3}, {13, 5, 4}, {14, 6, 5}, {15, 7, 4}};
    dm.pit_curve_table = {{{0, 1}, {0, 2}, 0}, {{0, real(0.5), 1}, {0, 1, 3}, real(0.7)}};
    // The fifth value is the curve and the last the record, counted from 1 with 0 for none. The
    // fourth channel has its flag off, so the SX cell of its node 13 must stay among the plain
    // ones.
    dm.channels = {{25, true, 12, 1, 2, 1}, {25, true, 14, 1, 2, 2}, {26, true, 99, 1, 1, 0}, {25, false, 13, 1, 1, 0}};
    dm.vp_records = {{1, 1, real(0.5), 3, real(0.8)}, {1, 1, 0, 2, 1}};
    dm.inlet_grade.assign(15, 0);
    // The grades are indexed by node number less one: [11] is node 12 and [13] is node 14. They
    // must come out as the fourth real of their inlet.
    dm.inlet_grade[11] = real(0.9), dm.inlet_grade[13] = real(1.1);
    m.settings.linked_1d = true;
    gsc::coupling_services().gather_1d_links = [](gsc::VelixModel&) {};
  }
};

TEST_F(LinksTest, VirtualPipesTakeTheirSxCellsAndNumberCurvesOnFromThePits) {
  network();
  gsc::VelixDomain& dm = m.domain;
  // Three pits and drains curves reach the library first.
  dm.sh = {{-2, {0, 1}, {0, 1}}, {-2, {0, 1}, {0, 2}}, {-2, {0, 1}, {0, 3}}};
  // Three entries, one for each pits and drains curve, so library curves 1 to 3 are taken and the
  // first virtual pipe curve becomes number 4.
  dm.entries = {{10, 1, 4, 4}, {10, 2, 5, 4}, {10, 3, 6, 4}};
  hand_over();
  const auto curves = recorder().all("velixAddPitDischargeCurve");
  ASSERT_EQ(curves.size(), 4u);  // curve 1 serves no inlet: not sent
  // The only integer is the point count: curve 2 of the table has three points.
  EXPECT_EQ(curves[3]->ints, (std::vector<int>{3}));
  // Both inlets take library curve 4; entries by channel, each on its node's SX cell.
  const RecordedCall& pits = *recorder().first("velixAddPipeNetworksType1");
  // Five integers for an inlet, ending in its cell and library curve: 4, 3, 4 is cell (4,3) with
  // curve 4. The cell is found through the node: channel 1 is on node 12, which is SX cell 2.
  EXPECT_EQ(pits.ints, (std::vector<int>{1, 1, 4, 3, 4, 1, 2, 6, 5, 4}));
  // Four reals for an inlet: the last, third and fourth values of its record, then the grade at
  // its node. Record 1 with 0.5, 3 and 0.8 therefore gives 0.8, 0.5, 3 and then 0.9.
  const std::vector<double> expected = {0.8, 0.5, 3, 0.9, 1, 0, 2, 1.1};
  for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(pits.reals[k], expected[k], 1e-6) << k;
  // SX cells 2 and 4 belong to the pits: the library gets 1, 3, 5 in the engine's order.
  EXPECT_EQ(recorder().first("velixAddSx")->ints, (std::vector<int>{3, 3, 11, 5, 4, 13, 7, 4, 15}));
  // Positions in the SX table counted from 1, in sending order. They lead from the library's
  // shortened list back to the engine's records: its third cell is SX cell 5.
  EXPECT_EQ(dm.non_vp_sx, (std::vector<int>{1, 3, 5}));
  const std::string o = out();
  EXPECT_NE(o.find("Sent 1 virtual pipe pit depth-discharge curves to VELIX Solver."), std::string::npos) << o;
  EXPECT_NE(o.find("Indexed 3 non-VP SX cells from a total of 5 SX cells."), std::string::npos);
  EXPECT_NE(o.find("...Finished sending 3 non-VP SX locations."), std::string::npos);
  EXPECT_NE(o.find("...No HX locations to send."), std::string::npos);
  EXPECT_EQ(recorder().first("velixAddHx"), nullptr);
}

TEST_F(LinksTest, WithoutVirtualPipesEverySxCellIsPlain) {
  network();
  // The curve table and the records stay filled. That no curve is sent shows that the inlets
  // decide which curves go, not the table.
  m.domain.channels.clear();
  hand_over();
  EXPECT_EQ(recorder().first("velixAddPipeNetworksType1"), nullptr);
  // Three integers for a cell (i, j and node), so 15 means all five cells went.
  EXPECT_EQ(recorder().first("velixAddSx")->ints.size(), 15u);
  EXPECT_NE(out().find("Sent 0 virtual pipe pit depth-discharge curves"), std::string::npos);
  EXPECT_NE(out().find("No VELIX virtual pipe pits to send."), std::string::npos);
}

TEST_F(LinksTest, AllSxCellsTakenSendsNoSx) {
  network();
  // The one SX cell left belongs to the inlet on node 12, so the plain list is empty and the call
  // is left out rather than made with a count of zero. The inlet on node 14 now has no SX cell,
  // and that does not end the run.
  m.domain.sx = {{12, 4, 3}};
  hand_over();
  EXPECT_EQ(recorder().first("velixAddSx"), nullptr);
  EXPECT_NE(out().find("...No non-VP SX locations to send."), std::string::npos);
}

// HX types by the boundary approach, and face fractions only with oblique method 1.
TEST_F(LinksTest, HxTypesAndFaceFractions) {
  gsc::VelixDomain& dm = m.domain;
  std::vector<real> fx(kCells, 0), fy(kCells, 0);
  // Cell (6,3) is the first HX cell and the only one with fractions, and the two differ, so
  // swapped directions would show.
  fx[at(6, 3)] = real(0.25), fy[at(6, 3)] = real(0.75);
  dm.face_fraction_x = fx, dm.face_fraction_y = fy;
  // Same nodes, kind 0; kind 1; different nodes, kind 0.
  dm.hx = {{7, 6, 3, 0, 7}, {8, 4, 5, 1, 9}, {9, 5, 4, 0, 3}};
  const struct {
    int approach;
    std::vector<int> types;
  } cases[] = {{1, {0, 1, 0}}, {2, {1, 1, 0}}, {3, {0, 1, 0}}};
  // Kind 1 gives type 1 under all three approaches. Kind 0 gives type 1 only under approach 2 and
  // with the same node at both ends: the first cell (7 and 7) changes to 1, the third (9 and 3)
  // stays 0.
  for (const auto& c : cases) {
    // Without this the lookup of the first HX call would keep finding the one from the first case.
    recorder().calls.clear();
    m.settings.boundary_approach = c.approach;
    m.settings.oblique_method_1 = c.approach == 3;
    gsc::velix_send_hx(m);
    const RecordedCall& hx = *recorder().first("velixAddHx");
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(hx.ints[4 * k + 3], c.types[k]) << c.approach << " " << k;
    EXPECT_EQ(hx.ints[0], 6);
    EXPECT_EQ(hx.ints[1], 3);
    EXPECT_NEAR(hx.reals[0], c.approach == 3 ? 0.25 : 0.0, 1e-7);
    EXPECT_NEAR(hx.reals[1], c.approach == 3 ? 0.75 : 0.0, 1e-7);
    EXPECT_EQ(hx.reals[2], 0.0);
  }
}

// One way to spoil the network and the part of the fatal message it must give. The function may
// change the domain or set the code a recorded library call returns.
struct BadNetworkCase {
  const char* name;
  std::function<void(gsc::VelixDomain&)> set;
  const char* message;
};

class BadNetwork : public LinksTest, public ::testing::WithParamInterface<BadNetworkCase> {};

TEST_P(BadNetwork, EndsTheRun) {
  network();
  // Has to follow network(), since the cases edit rows that it fills.
  GetParam().set(m.domain);
  const std::string text = fatal([&] { gsc::velix_send_virtual_pipes(m); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

// SxTakenTwice moves the second inlet to node 12, so both inlets claim SX cell 2. NoRecord clears
// the record of an inlet; the outlet in the same table has none either and passes. The names
// become part of the test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadNetwork,
    ::testing::Values(BadNetworkCase{"NoRecord", [](auto& d) { d.channels[0].record = 0; },
                                     "Should not be here [vpnotIO]. Please contact"},
                      BadNetworkCase{"UnknownKind", [](auto& d) { d.vp_records[1].kind = 4; },
                                     "Should not be here [vpIO]"},
                      BadNetworkCase{"SxTakenTwice", [](auto& d) { d.channels[1].node = 12; },
                                     "Should not be here [sxvpp]"},
                      BadNetworkCase{"LibraryRefuses",
                                     [](auto&) { recorder().codes["velixAddPipeNetworksType1"] = 3041; },
                                     "ERROR 2435 - Sending pits, SX and SH locations to VELIX Solver.\nVELIX\tERROR "
                                     "Code (see velix.klf) = 3041"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- tracer boundaries ----

class TracerTest : public HandOverTest {
 protected:
  void SetUp() override {
    HandOverTest::SetUp();
    m.settings.ad_on = true;
    // Tracer boundaries of kinds SA, HT, HT; their rows in hours.
    m.domain.ad_boundaries = {{5, 1}, {1, 2}, {1, 3}};
    // A row holds its point count, times and concentrations. The second value of a boundary is its
    // row counted from 1, so the two HT tracers use rows 2 and 3.
    m.domain.ad_rows = {{2, {0, 1}, {1, 1}}, {3, {0, real(0.5), 1}, {real(0.5), 2, 1}}, {2, {0, 2}, {3, 4}}};
  }
  // The check comes first because the sending step takes both its flags and the list it was given
  // to fill.
  void send() {
    std::vector<std::int32_t> active;
    const gsc::BcFlags f = gsc::velix_check_bc(m, active);
    gsc::velix_send_bc(m, f, active);
  }
};

TEST_F(TracerTest, EachHtTakesTheNextHtTracerAndRainfallBringsNone) {
  gsc::VelixDomain& dm = m.domain;
  m.settings.stepped_rainfall = true;
  // In hours; the concentration graph made for the rainfall region ends here, at 7200 s.
  m.settings.end_time = 2;
  dm.ht = {{2, {0, 1}, {11, 12}}, {2, {0, 1}, {11, 13}}};
  dm.entries = {{1, 1, 3, 3}, {1, 2, 3, 4}};
  const int r = region({{5, 4}});
  dm.entries.push_back({8, source({0, 1}, {1, 2}), -4, r});
  send();
  const auto graphs = recorder().all("velixAddBoundaryTracergraph");
  ASSERT_EQ(graphs.size(), 2u);
  // The second integer is 2 here and 1 for the stepped rainfall below; the third is the point
  // count.
  EXPECT_EQ(graphs[0]->ints, (std::vector<int>{1, 2, 3, 0, 0}));
  // Times in seconds, then concentrations, then a closing 0: half an hour becomes 1800.
  EXPECT_EQ(graphs[0]->reals, (std::vector<double>{0, 1800, 3600, 0.5, 2, 1, 0}));
  EXPECT_EQ(graphs[1]->reals, (std::vector<double>{0, 7200, 3, 4, 0}));
  // The RF region: no concentration over the run, stepped like its rainfall.
  const RecordedCall& rf = *recorder().first("velixAddTracergraph");
  EXPECT_EQ(rf.ints, (std::vector<int>{12, 1, 2, 0, 0}));
  EXPECT_EQ(rf.reals, (std::vector<double>{0, 7200, 0, 0, 0}));
  const std::string o = out();
  EXPECT_NE(o.find("AD Concentrations for HT boundary range from 0.5 to 2"), std::string::npos) << o;
  EXPECT_NE(o.find("AD Concentrations for RF boundary are set to 0.0"), std::string::npos);
  // The SA tracer of the fixture finds no SA inflow to serve, which is warned about but does not
  // stop the run.
  EXPECT_NE(o.find("WARNING 4020 - Should not be here - KIVRAN VELIX unused AD BC, bc_type: 5"), std::string::npos);
  // The module's times are hours again.
  EXPECT_EQ(dm.ad_rows[1].x, (std::vector<real>{0, real(0.5), 1}));
}

TEST_F(TracerTest, SaTakesTheSaTracerWithItsCodeAndTrigger) {
  gsc::VelixDomain& dm = m.domain;
  // Leaves the SA tracer alone in the list. With the two HT tracers still there and no HT cell to
  // use them, the check for no warning 4020 would not be a fair one.
  m.domain.ad_boundaries = {{5, 1}};
  m.settings.sa_proportion_to_depth = true;
  const int r = region({{5, 4}, {6, 4}});
  dm.entries.push_back({8, source({0, 1}, {1, 2}), -11, r});
  // A positive third value makes this a point in cell (5,4); in the entry above, the negative one
  // makes the fourth value a region number.
  dm.entries.push_back({8, source({0, 1}, {1, 2}), 5, 4});  // an ST point: no tracer
  send();
  const auto graphs = recorder().all("velixAddTracergraph");
  ASSERT_EQ(graphs.size(), 1u);
  EXPECT_EQ(graphs[0]->ints, (std::vector<int>{34, 2, 2, 0, 0}));
  EXPECT_EQ(graphs[0]->reals, (std::vector<double>{0, 3600, 1, 1, 0}));
  EXPECT_EQ(out().find("WARNING 4020"), std::string::npos);
}

TEST_F(TracerTest, QtStopsBeforeAnythingIsSent) {
  m.domain.ad_boundaries.push_back({2, 1});
  // An HT boundary that could be sent, so the missing level graph below shows that the stop came
  // before sending.
  m.domain.ht = {{2, {0, 1}, {11, 12}}};
  m.domain.entries = {{1, 1, 3, 3}};
  const std::string text = fatal([&] { send(); });
  EXPECT_NE(text.find("ERROR 4019 - KIVRAN VELIX does not currently support QT boundaries."), std::string::npos);
  EXPECT_EQ(recorder().first("velixAddBoundaryLevelgraph"), nullptr);
}

TEST_F(TracerTest, AnHqWithoutItsTracerStops) {
  // The fixture has tracers for SA and HT only, so this HQ boundary finds none of its kind.
  m.domain.hq = {{2, {0, 5}, {1, 2}, real(0.001)}};
  m.domain.entries = {{3, 1, 7, 4}};
  const std::string text = fatal([&] { send(); });
  EXPECT_NE(text.find("ERROR 4020 - Processing AD boundary for VELIX solver HQ boundaries."), std::string::npos)
      << text;
}

// ---- evaluation groups ----

class GroupsTest : public HandOverTest {
 protected:
  void SetUp() override {
    HandOverTest::SetUp();
    gsc::VelixDomain& dm = m.domain;
    using E = gsc::VelixCellEntry;
    dm.cell_locations = {
        {E{4, 3, 1, 0, real(0.5)}, E{4, 4, 11}, E{5, 4, 2, 0, 0, real(0.25)}},                  // a flow line
        {E{6, 4, 11}, E{6, 5, 11}},                                                              // level cells only
        {E{3, 3, 14}, E{4, 3, 14}, E{5, 3, 11}},                                                 // a volume region
        {E{5, 3, 1, 1, 1, 0, real(0.4)}, E{5, 4, 2, 0, 0, 2, 0, real(0.6)}, E{6, 3, 11}},        // a structure
    };
    // A negative second value names a cell location counted from 1, a positive one is the i of a
    // single cell. The last value is the RL number or, for type 37, the structure; 0 means
    // neither.
    dm.po_objects = {{30, -1, 0, 0}, {10, 5, 4, 0}, {18, 6, 3, 1}, {38, -2, 0, 2},
                     {56, -3, 0, 3}, {37, -4, 0, 1}};
    dm.profile_a = {{1, 2, 3}};
    dm.profile_b = {{real(0.1), real(0.2), real(0.3)}};
    const int flow = region({{4, 4}, {5, 4}});
    const int level = region({{6, 4}});
    // The trigger object is a position in the object list counted from 1, and the trigger type has
    // to agree with that object's own type.
    dm.regions[0].trigger_object = 1, dm.regions[0].trigger_type = 30, dm.regions[0].trigger_level = 2;
    dm.regions[1].trigger_object = 2, dm.regions[1].trigger_type = 10, dm.regions[1].trigger_level = real(10.5);
    dm.entries = {{8, source({0, 1}, {1, 1}), -94, flow}, {8, source({0, 1}, {1, 1}), -94, level}};
  }
  // Counts from 1 like the library's group numbers, so group(3) is the third call. A group that
  // was not sent throws instead of reading past the end.
  const RecordedCall& group(std::size_t n) { return *recorder().all("velixAddEvaluationGroup").at(n - 1); }
};

TEST_F(GroupsTest, TriggersFirstThenLocationsAndStructures) {
  gsc::VelixDomain& dm = m.domain;
  gsc::velix_send_evaluation_groups(m);
  // Two triggers, two RL groups and four for the structure. A group's integers are its point count
  // and kind, then i, j and a code for each point, with indices one lower than the engine's: cell
  // (4,3) is sent as 3, 2.
  ASSERT_EQ(recorder().all("velixAddEvaluationGroup").size(), 8u);
  // The flow trigger: the line's faces, no level cells.
  EXPECT_EQ(group(1).ints, (std::vector<int>{2, 1, 3, 2, 113, 4, 3, 213}));
  // Eight reals belong to a point, so reals[8] opens the second one. A face of kind 1 takes its
  // weight from the fifth value of its cell entry (0.5), a face of kind 2 from the sixth (0.25).
  EXPECT_EQ(group(1).reals[0], 0.5);
  EXPECT_EQ(group(1).reals[1], -9999.0);
  EXPECT_EQ(group(1).reals[8], 0.25);
  // The water level trigger: one level point, weight 1, kind 2.
  EXPECT_EQ(group(2).ints, (std::vector<int>{1, 2, 4, 3, 9}));
  EXPECT_EQ(group(2).reals[0], 1.0);
  EXPECT_EQ(dm.entries[0].trigger_group, 1);
  EXPECT_EQ(dm.entries[1].trigger_group, 2);
  // The RL level is group 3; the RL flow of level cells takes no number; the volume is 4.
  EXPECT_EQ(group(3).ints, (std::vector<int>{1, 2, 5, 2, 9}));
  ASSERT_GE(dm.rl_groups.size(), 3u);
  EXPECT_EQ(dm.rl_groups[0], 3);
  // RL object 2 is a flow over location 2, which has level cells and no faces. It gets 0 and uses
  // up no number, so the volume that follows is 4 and not 5.
  EXPECT_EQ(dm.rl_groups[1], 0);
  EXPECT_EQ(dm.rl_groups[2], 4);
  // Unlike the flow line, the volume region keeps its level cell: two volume cells with code 3,
  // then cell (5,3) with code 9.
  EXPECT_EQ(group(4).ints, (std::vector<int>{3, 1, 2, 2, 3, 3, 2, 3, 4, 2, 9}));
  // The structure's four groups, numbered on: flow, scaled flow, flux depth, scaled flux depth.
  EXPECT_EQ(dm.structures[0].groups, (std::array<int, 6>{5, 0, 0, 6, 7, 8}));
  EXPECT_EQ(group(5).ints, (std::vector<int>{2, 1, 4, 2, 113, 4, 3, 213}));
  EXPECT_EQ(group(6).ints, (std::vector<int>{2, 1, 4, 2, 115, 4, 3, 215}));
  // Profile rows from the structure row; row 0 gives zeros.
  EXPECT_EQ(std::vector<double>(group(6).reals.begin() + 2, group(6).reals.begin() + 8),
            (std::vector<double>{1, 2, 3, static_cast<real>(0.1), static_cast<real>(0.2), static_cast<real>(0.3)}));
  // The second point's profile starts at 8 + 2 = 10; its cell entry names profile row 0.
  EXPECT_EQ(std::vector<double>(group(6).reals.begin() + 10, group(6).reals.begin() + 16), std::vector<double>(6, 0.0));
  EXPECT_EQ(group(7).ints, (std::vector<int>{2, 1, 4, 2, 112, 4, 3, 212}));
  // Flux depth is weighted by the seventh value of the cell entry, where flow uses the fifth, and
  // carries no profile. The scaled flux depth in group 8 has the profile again.
  EXPECT_NEAR(group(7).reals[0], 0.4, 1e-7);
  EXPECT_EQ(std::vector<double>(group(7).reals.begin() + 2, group(7).reals.begin() + 8), std::vector<double>(6, 0.0));
  EXPECT_EQ(group(8).ints, (std::vector<int>{2, 1, 4, 2, 114, 4, 3, 214}));
  EXPECT_EQ(group(8).reals[2], 1.0);
  EXPECT_EQ(dm.n_groups, 8);
  // The inflows watch their own triggers' groups, starting on the way up.
  std::vector<std::int32_t> active;
  gsc::velix_send_bc(m, gsc::velix_check_bc(m, active), active);
  const auto hydro = recorder().all("velixAddHydrograph");
  ASSERT_EQ(hydro.size(), 2u);
  // The fourth integer is the trigger group stored in the entry, so the groups must have been sent
  // before this call.
  EXPECT_EQ(hydro[0]->ints, (std::vector<int>{31, 2, 2, 1, 1}));
  EXPECT_EQ(hydro[1]->ints, (std::vector<int>{31, 2, 2, 2, 1}));
  EXPECT_NEAR(hydro[1]->reals.back(), 10.5, 1e-6);
}

TEST_F(GroupsTest, AStructureWithLevelObjectsAddsItsUpstreamAndDownstreamGroups) {
  gsc::VelixDomain& dm = m.domain;
  // The regions keep their trigger settings, but with no entry using them they send no group, and
  // the structure's numbers start at 1.
  dm.entries.clear();
  dm.po_objects = {{10, 7, 5, 0}, {37, -4, 0, 1}, {11, -2, 0, 0}};
  // Objects 1 and 3 are the upstream and downstream levels.
  dm.structures = {{1, 3}};
  gsc::velix_send_evaluation_groups(m);
  // The array is not in sending order: the two level groups go last, as 5 and 6, but stand in
  // places two and three, behind the flow group.
  EXPECT_EQ(dm.structures[0].groups, (std::array<int, 6>{1, 5, 6, 2, 3, 4}));
  EXPECT_EQ(group(5).ints, (std::vector<int>{1, 2, 6, 4, 9}));
  // Object 3 names location 2, so both of its level cells, (6,4) and (6,5), are points of the
  // downstream group.
  EXPECT_EQ(group(6).ints, (std::vector<int>{2, 2, 5, 3, 9, 5, 4, 9}));
}

TEST_F(GroupsTest, RoutesMeasureAboveTheirLevelWhereTheGroundIsLower) {
  gsc::VelixDomain& dm = m.domain;
  dm.entries.clear();
  dm.po_objects.clear();
  // The beds are held as depths below datum, so -10.3 is ground at 10.3, against a route level of
  // 10.1 on this face.
  zu[at(5, 4)] = real(-10.3);  // ground 0.2 above the route level: no reference
  zv[at(6, 4)] = real(-10.3);  // 0.2 below
  // A route point is a kind, a cell and a level. Kinds 2, 3 and 4 are sent with codes 8, 108 and
  // 208 in the first route; the second route has a single point of kind 7, which gives no group.
  dm.routes = {{4, 0, {{2, 4, 4, 12}, {3, 5, 4, real(10.1)}, {4, 6, 4, real(10.5)}}}, {1, 0, {{7, 4, 4, 12}}},
               {1, 0, {{2, 3, 5, 12}}}};
  gsc::velix_send_evaluation_groups(m);
  ASSERT_EQ(recorder().all("velixAddEvaluationGroup").size(), 2u);
  EXPECT_EQ(group(1).ints, (std::vector<int>{3, 3, 3, 3, 8, 4, 3, 108, 5, 3, 208}));
  EXPECT_EQ(group(1).reals[1], 12.0);
  // The second real of a point is its reference level, and -9999 stands for none. The next
  // point's, at 17, keeps its 10.5 because the ground there is lower.
  EXPECT_EQ(group(1).reals[9], -9999.0);
  EXPECT_NEAR(group(1).reals[17], 10.5, 1e-6);
  EXPECT_EQ(group(2).ints, (std::vector<int>{1, 3, 2, 4, 2}));
  EXPECT_EQ(dm.routes[0].group, 1);
  EXPECT_EQ(dm.routes[1].group, 0);
  // The route without a group leaves no gap in the numbering.
  EXPECT_EQ(dm.routes[2].group, 2);
  EXPECT_EQ(dm.n_groups, 2);
}

struct BadGroupCase {
  const char* name;
  std::function<void(gsc::VelixDomain&)> set;
  const char* message;
};

class BadGroups : public GroupsTest, public ::testing::WithParamInterface<BadGroupCase> {};

TEST_P(BadGroups, EndTheRun) {
  GetParam().set(m.domain);
  const std::string text = fatal([&] { gsc::velix_send_evaluation_groups(m); });
  EXPECT_NE(text.find(GetParam().message), std::string::npos) << text;
}

// FlowTriggerWithoutPoints points the flow trigger at location 2, which has no faces. An RL flow
// object there is passed over with group 0, but a trigger without points ends the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadGroups,
    ::testing::Values(
        BadGroupCase{"TriggerWithoutObject", [](auto& d) { d.regions[1].trigger_object = 0; },
                     "ERROR 2667 - Problem with sending evaluation group data [0] (eg. SA trigger data).\nSA TRIGGER "
                     "region 2 has no Flow, Water Level or Gauge Level trigger object."},
        BadGroupCase{"TriggerOfAnotherType", [](auto& d) { d.regions[0].trigger_type = 37; },
                     "SA TRIGGER region 1 has no Flow, Water Level or Gauge Level trigger object."},
        BadGroupCase{"FlowTriggerWithoutPoints", [](auto& d) { d.po_objects[0].first = -2; },
                     "Should not be here [nPoints=0]"},
        BadGroupCase{"CellKind", [](auto& d) { d.cell_locations[2][0].kind = 7; }, "Should not be here [lEvalType]"},
        BadGroupCase{"LibraryRefuses", [](auto&) { recorder().codes["velixAddEvaluationGroup"] = 3999; },
                     "ERROR 2667 - Problem with sending evaluation group data [0] (eg. SA trigger data).\nVELIX\tERROR "
                     "Code (see velix.klf) = 3999"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- sub-grid tables, depth adjustment, weir factors, tracer start, version ----

class TablesTest : public HandOverTest {
 protected:
  void SetUp() override {
    HandOverTest::SetUp();
    for (auto& t : tables) t.assign(kCells, real(0));
    exact.assign(kCells, real(0)), wrf_u.assign(kCells, real(1)), wrf_v.assign(kCells, real(1)),
        b.assign(kCells, real(0.5));
    // Held as an elevation, positive upwards, unlike the beds. Over a bed of 10 it gives the
    // adjustment of 0.30 expected in cell (4,3).
    exact[at(4, 3)] = real(10.3);
    gsc::VelixDomain& dm = m.domain;
    for (std::size_t k = 0; k < 4; ++k) dm.sgs_cell[k] = tables[k];
    // The 26 tables are 4 for cells, 11 for u faces from index 4 and 11 for v faces from index 15;
    // a change to one count moves the offsets after it.
    for (std::size_t k = 0; k < 11; ++k) dm.sgs_u[k] = tables[4 + k], dm.sgs_v[k] = tables[15 + k];
    dm.sgs_exact = exact, dm.sgs_mean = exact, dm.sgs_median = exact;
    dm.wrf_u = wrf_u, dm.wrf_v = wrf_v, dm.ad_start = b;
    gsc::coupling_services().gather_sgs_tables = [](gsc::VelixModel&) {};
    gsc::coupling_services().gather_ad_boundaries = [](gsc::VelixModel&) {};
    // Leaves a mark among the recorded calls, so that its place before the tracer start can be
    // checked.
    gsc::coupling_services().kdad_start = [](gsc::VelixModel&) { rec::add("KDAD_CALCS"); };
  }
  std::array<std::vector<real>, 26> tables;
  std::vector<real> exact, wrf_u, wrf_v, b;
};

TEST_F(TablesTest, SentAfterTheLinksInTheirOrder) {
  m.settings.sgs = true, m.settings.sgs_material = true, m.settings.sgs_depth_output = 2;
  m.settings.spatial_weir_factors = true, m.settings.ad_on = true;
  hand_over();
  std::vector<std::string> tail;
  // Keeps just the calls whose order matters here, so other hand-over calls can change without
  // breaking the test.
  for (const std::string& n : recorder().names())
    if (n == "velixSetSGSData" || n == "velixSetSGSManningsNData" || n == "KDAD_CALCS" || n == "velixSetb" ||
        n == "velixSetSpatialWrF" || n == "velixAddZadj" || n == "velixSetActiveLayer")
      tail.push_back(n);
  EXPECT_EQ(tail, (std::vector<std::string>{"velixSetActiveLayer", "velixSetSGSData", "velixSetSGSManningsNData",
                                            "KDAD_CALCS", "velixSetb", "velixSetSpatialWrF", "velixAddZadj"}));
  // EXACT: the exact ground above the bed of 10.
  EXPECT_NEAR(recorder().first("velixAddZadj")->reals[at(4, 3)], 0.30, 1e-5);
  EXPECT_NEAR(recorder().first("velixSetb")->reals[at(6, 5)], 0.5, 1e-7);
}

TEST_F(TablesTest, DepthAdjustmentByMethod) {
  m.settings.sgs = true;
  // Methods 1 and 6 need no adjustment, so nothing is sent even with the sub-grid on.
  for (const int method : {1, 6}) {
    recorder().calls.clear();
    m.settings.sgs_depth_output = method;
    hand_over();
    EXPECT_EQ(recorder().first("velixAddZadj"), nullptr) << method;
  }
  // PERCENTILE on flat ground: the least depth.
  recorder().calls.clear();
  m.settings.sgs_depth_output = 5;
  m.settings.sgs_percentile = 0.5;
  gsc::velix_send_zadj(m);
  // All the tables are zero, so the ground has no range for a percentile to work on, and 0.0001 is
  // sent instead of 0.
  EXPECT_NEAR(recorder().first("velixAddZadj")->reals[at(5, 4)], 1e-4, 1e-7);
  recorder().codes["velixAddZadj"] = 3999;
  EXPECT_NE(fatal([&] { gsc::velix_send_zadj(m); })
                .find("ERROR 2323 - Sending output depth adjustment data to VELIX Solver.\nVELIX\tERROR Code (see "
                      "velix.klf) = 3999"),
            std::string::npos);
}

TEST_F(TablesTest, RefusedSubGridTablesEndTheRun) {
  m.settings.sgs = true;
  recorder().codes["velixSetSGSData"] = 3999;
  EXPECT_NE(fatal([&] { hand_over(); })
                .find("ERROR 3529 - Sending SGS data to VELIX Solver.\nVELIX\tERROR Code (see velix.klf) = 3999"),
            std::string::npos);
  EXPECT_EQ(recorder().first("velixSetSGSManningsNData"), nullptr);
}

TEST(VersionText, IsTheLibrarysVersionBlankFilled) {
  // There is no fixture here to restore the exchange, so the test does it itself, before the
  // checks, and a failed check cannot leave the recorder in place for later tests.
  gsc::solver_exchange() = recording_exchange();
  const std::string text = gsc::velix_version_string();
  gsc::solver_exchange() = gsc::velix_library_exchange();
  // The text has 21 characters, so 19 blanks follow it.
  EXPECT_EQ(text, core::pad("VELIX Version: 2.28.0", 40));
  EXPECT_EQ(text.size(), 40u);
}

}  // namespace
}  // namespace kivran::testing
