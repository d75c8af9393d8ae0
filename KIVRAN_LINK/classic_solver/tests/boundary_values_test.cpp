// Each half step's boundary values on a domain of 3 rows (i, along y) by 5 columns (j,
// along x) of 10 m cells, with face spacings dx = 10 and dy = 6 so that a width taken
// along the wrong axis shows; the cells tested lie off the diagonal. Bed 2 m below datum,
// water at datum: 2 m deep.

#include "classic_solver/boundary_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "classic_solver/tests/boundary_domain.h"
#include "core_services_test.h"
#include "fatal_capture.h"
#include "geometry_control/domain_2d.h"

namespace kivran::testing {
namespace {

namespace gc = kivran::geometry_control;

constexpr real kTol = sizeof(real) == 8 ? real(1e-12) : real(2e-6);

class BoundaryValues : public CoreServicesTest, public BoundaryDomain {
 public:
  cs::BoundaryServices saved_services_;

  BoundaryValues() : BoundaryDomain(cs::SolverGrid{7, 9, 3, 5, 3, 7}) {}
  void SetUp() override {
    CoreServicesTest::SetUp();
    saved_services_ = cs::boundary_services();
    gc::domains_2d().reset();
    gc::kdinit_2d_domain(1);
    gc::domain_2d().set_grid(1000, 2000, 0, 10, 3, 5);
    gc::kdinit_2d_domain(1);
    fresh();
  }
  // Fields, tables and settings afresh.
  void fresh() {
    reset_fields();
    b = {};
    s = {};
    s.dx = 10;
    s.dy = 6;
    s.cell = 10;
    s.half_step = 10;
  }
  void TearDown() override {
    cs::boundary_services() = saved_services_;
    CoreServicesTest::TearDown();
  }
};

// Level boundaries on cell (4, 6): time series and sums of sines add (with the ramp), a
// stage-discharge entry replaces what came before, a level boundary cell starts from 0 and
// any other cell from the level the caller copied in.
TEST_F(BoundaryValues, LevelBoundariesAddOrReplace) {
  struct Case {
    const char* name;
    std::function<void(BoundaryValues&)> setup;
    real expected;
    double t = 1;
  };
  const real kHalfPi = real(1.5707963267948966);
  const Case cases[] = {
      {"HT at t with the ramp",
       [](BoundaryValues& f) {
         f.b.ht.push_back(curve({0, 2}, {1, 3}));
         f.add(cs::kBcHT, 1, 4, 6);
         f.s.ramp = real(0.5);
       },
       real(1)},
      {"HT without points adds 0",
       [](BoundaryValues& f) {
         f.b.ht.push_back({});
         f.add(cs::kBcHT, 1, 4, 6);
       },
       real(0)},
      {"two HT on one cell add up",
       [](BoundaryValues& f) {
         f.b.ht.push_back(curve({0, 2}, {1, 3}));
         f.add(cs::kBcHT, 1, 4, 6);
         f.add(cs::kBcHT, 1, 4, 6);
       },
       real(4)},
      {"HT on a cell that is no level boundary",
       [](BoundaryValues& f) {
         f.hbc[f.at(4, 6)] = 0;
         f.h1[f.at(4, 6)] = real(0.25);
         f.b.ht.push_back(curve({0, 2}, {1, 3}));
         f.add(cs::kBcHT, 1, 4, 6);
       },
       real(2.25)},
      {"HS of one record",
       [&](BoundaryValues& f) {
         f.b.hs.push_back({{{real(0.5), real(0), real(1), real(3)}}, 1});
         f.add(cs::kBcHS, 1, 4, 6);
         f.s.ramp = real(2) / kHalfPi;  // t below is pi/2: the ramp just scales
       },
       (real(3) + real(0.5)) * real(2) / kHalfPi, 1.5707963267948966},
      {"HS of two records",
       [](BoundaryValues& f) {
         f.b.hs.push_back(
             {{{real(0.5), real(0.2), real(1), real(3)}, {real(0.2), real(-0.3), real(2), real(4)}}, 2});
       },
       real(3) + real(0.5) * std::sin(real(1.5707963267948966) + real(0.2)) + real(1) +
           real(0.2) * std::sin(real(1.5707963267948966) / real(2) - real(0.3)),
       1.5707963267948966},
      {"HS without records gives the first record's d",
       [](BoundaryValues& f) {
         f.b.hs.push_back({{{real(0.5), real(0), real(1), real(3)}}, 0});
         f.add(cs::kBcHS, 1, 4, 6);
       },
       real(3)},
  };
  for (const Case& c : cases) {
    fresh();
    hbc[at(4, 6)] = -1;
    h1[at(4, 6)] = real(7);  // the copied level a level boundary cell forgets
    c.setup(*this);
    if (b.entries.empty()) add(cs::kBcHS, 1, 4, 6);
    run(c.t);
    EXPECT_NEAR(h1[at(4, 6)], c.expected, 4 * kTol) << c.name;
    EXPECT_EQ(h2[at(4, 6)], real(0)) << c.name << ": the current level is left alone";
  }
}

// A stage-discharge line of two cells in the last column fed through their U faces: the
// flow is smoothed with the weighting factor, the level read from the curve, raised to its
// floor; a flow at the curve's top imposes the last level with WARNING 2365 at the cell.
TEST_F(BoundaryValues, StageDischargeLinesFollowTheirSmoothedInflow) {
  auto setup = [&](std::vector<real> flows, std::vector<real> levels, real floor) {
    reset_fields();
    b.hq.clear();
    b.entries.clear();
    for (int i : {4, 5}) {
      cs::HqCell q;
      q.i = i, q.j = 7, q.line = 1;
      q.curve = curve(flows, levels);
      q.flow = real(11);
      q.floor = floor;
      b.hq.push_back(q);
      add(cs::kBcHQ, static_cast<std::int32_t>(b.hq.size()), i, 7);
      hbc[at(i, 7)] = -1;
      uwet[at(i, 6)] = -1;
      h2[at(i, 6)] = h2[at(i, 7)] = real(1);
    }
    u2[at(4, 6)] = real(0.5);   // 0.5 m/s x 3 m x 6 m = 9 m3/s
    u2[at(5, 6)] = real(0.25);  // 4.5 m3/s
  };
  // A third cell on a line of its own sees none of it.
  setup({0, 40}, {1, 5}, real(-99999));
  cs::HqCell lone;
  lone.i = 3, lone.j = 7, lone.line = 2, lone.curve = curve({0, 40}, {1, 5}), lone.flow = real(4);
  b.hq.push_back(lone);
  add(cs::kBcHQ, 3, 3, 7);
  s.hq_weight = real(0.5);
  run(0);
  EXPECT_NEAR(b.hq[0].flow, real(11) * real(0.5) + real(13.5) * real(0.5), 10 * kTol);
  EXPECT_NEAR(b.hq[1].flow, b.hq[0].flow, 10 * kTol);
  EXPECT_NEAR(b.hq[2].flow, real(2), kTol);
  EXPECT_NEAR(h1[at(4, 7)], real(1) + real(4) * real(12.25) / real(40), 10 * kTol);
  EXPECT_EQ(out().find("WARNING 2365"), std::string::npos);

  // The floor.
  setup({0, 40}, {1, 5}, real(3.5));
  run(0);
  EXPECT_EQ(h1[at(4, 7)], real(3.5));

  // At the top of the curve (weight 1: the flow is this step's 13.5 m3/s).
  static std::vector<std::pair<double, double>> where;
  where.clear();
  const core::GisMessageWriter previous = core::set_gis_message_writer([](int n_blank, double x, double y) {
    where.emplace_back(x, y);
    core::write_message(n_blank);
  });
  for (const real floor : {real(-99999), real(3.5)}) {
    setup({0, real(13.5)}, {1, 3}, floor);
    s.hq_weight = 1;
    run(0);
  }
  core::set_gis_message_writer(previous);
  EXPECT_EQ(h1[at(5, 7)], real(3.5));
  EXPECT_NE(out().find("WARNING 2365 - Exceeded top of HQ curve."), std::string::npos);
  EXPECT_NE(out().find("Water Level = 3.00"), std::string::npos) << out();
  EXPECT_NE(out().find("Water Level = 3.50"), std::string::npos) << out();
  ASSERT_EQ(where.size(), 4u) << "every cell, every call";
  // Cell (5, 7): 2.5 cells up from the origin along i (y), 4.5 along j (x), of 10 m.
  EXPECT_DOUBLE_EQ(where[1].first, 1000 + 4.5 * 10);
  EXPECT_DOUBLE_EQ(where[1].second, 2000 + 2.5 * 10);
}

// The inflow of cell (4, 6) through each of its faces: only open faces with water entering,
// U faces dy wide and V faces dx wide, free overfall and the flow constrictions.
TEST_F(BoundaryValues, CellInflowCountsWaterEnteringThroughOpenFaces) {
  struct Case {
    const char* name;
    int fi, fj;  // the face
    bool u_face;
    real vel;
    bool open;
    real expected;
  };
  const Case cases[] = {
      {"west U face, flow east", 4, 5, true, real(0.5), true, real(0.5 * 3 * 6)},
      {"west U face, flow west leaves", 4, 5, true, real(-0.5), true, 0},
      {"east U face, flow west", 4, 6, true, real(-0.5), true, real(0.5 * 3 * 6)},
      {"south V face, flow north", 3, 6, false, real(0.25), true, real(0.25 * 3 * 10)},
      {"north V face, flow south", 4, 6, false, real(-0.25), true, real(0.25 * 3 * 10)},
      {"north V face, flow north leaves", 4, 6, false, real(0.25), true, 0},
      {"closed face", 4, 5, true, real(0.5), false, 0},
  };
  for (const Case& c : cases) {
    reset_fields();
    std::fill(h2.begin(), h2.end(), real(1));
    (c.u_face ? u2 : v2)[at(c.fi, c.fj)] = c.vel;
    (c.u_face ? uwet : vwet)[at(c.fi, c.fj)] = c.open ? -1 : 0;
    EXPECT_NEAR(cs::cell_inflow(4, 6, cs::TimeLevel::first, fields(), g, s), c.expected, 10 * kTol) << c.name;
    // The current level of a V sweep's call is level 1.
    EXPECT_EQ(cs::cell_inflow(4, 6, cs::TimeLevel::second, fields(), g, s), real(0)) << c.name;
  }
  // Free overfall over a drop of 0.8 m, then a constriction: depth cap 0.5 m, width 40 %.
  reset_fields();
  h2[at(4, 5)] = real(-1), h2[at(4, 6)] = real(-1.8);
  du[at(4, 5)] = real(2);
  u2[at(4, 5)] = real(1);
  uwet[at(4, 5)] = -1;
  s.free_overfall = true;
  s.kappa = real(0.8);
  EXPECT_NEAR(cs::cell_inflow(4, 6, cs::TimeLevel::first, fields(), g, s), real(0.8) * real(6), 10 * kTol);
  s.constrictions = true;
  dmu[at(4, 5)] = real(0.5);
  wfu[at(4, 5)] = real(0.4);
  EXPECT_NEAR(cs::cell_inflow(4, 6, cs::TimeLevel::first, fields(), g, s), real(0.5) * real(6) * real(0.4),
              10 * kTol);
}

// Flow and velocity boundaries on a flow cell: QC turns its flow per cell width into a
// velocity over the face depth, VT and VC set velocities, each along its direction. The
// face depth is over the level of the cell inside (away from a null neighbour), which the
// sweeps compute. Where that velocity would be faster than a wave over the face's depth (a
// film, or water below the bed), the cell the flow enters takes it as its inflow instead,
// here 20 m3/s per 10 m of cell over the 6 m face into 60 m2: 0.2 m/s; so does a cell set dry.
TEST_F(BoundaryValues, FlowAndVelocityBoundariesAlongTheirDirections) {
  const real pi = real(3.14159265358979);
  struct Case {
    const char* name;
    std::int32_t type;
    real angle, level;
    real u, v;
    bool null_outside = false;  // null cells west of and south of the flow cell
    real beyond = 0;            // the inflow of the cell the flow enters along j
    bool beyond_dry = false;    // that cell set dry
  };
  const Case cases[] = {
      {"QC along j", cs::kBcQC, 0, 1, real(2) / real(3), 0},
      {"QC along i", cs::kBcQC, pi / 2, 1, 0, real(2) / real(3)},
      {"QC at 45 degrees", cs::kBcQC, pi / 4, 1, real(2) / real(3) * std::cos(pi / 4),
       real(2) / real(3) * std::sin(pi / 4)},
      {"QC on a dry cell", cs::kBcQC, 0, -2, 0, 0, false, real(0.2)},
      {"QC with the water below the bed", cs::kBcQC, 0, real(-2.5), 0, 0, false, real(0.2)},
      {"QC onto a cell set dry", cs::kBcQC, 0, 1, 0, 0, false, real(0.2), true},
      {"QC against the axis, into the flow cell", cs::kBcQC, pi, 1, real(-2) / real(3), 0},
      {"QC on a dry cell beside the null cells", cs::kBcQC, pi / 4, -2,
       real(2) / real(2.5) * std::cos(pi / 4), real(2) / real(2.25) * std::sin(pi / 4), true},
      {"VT", cs::kBcVT, pi / 2, 1, 0, real(1)},
      {"VC", cs::kBcVC, pi, 1, real(-0.3) * real(0.5), 0},
  };
  for (const Case& c : cases) {
    fresh();
    s.ramp = c.type == cs::kBcVC ? real(0.5) : real(1);
    fbc[at(4, 6)] = -1;
    u1[at(4, 6)] = v1[at(4, 6)] = real(9);  // a flow cell starts from 0
    h1[at(4, 6)] = c.level;
    if (c.beyond_dry) dry(4, 7);
    if (c.null_outside) {
      cnull[at(4, 5)] = cnull[at(3, 6)] = -1;
      h1[at(4, 7)] = real(0.5);   // the cell inside along j
      h1[at(5, 6)] = real(0.25);  // and along i
    }
    if (c.type == cs::kBcQC) b.qc.push_back({real(20), c.angle});
    if (c.type == cs::kBcVT) b.vt.push_back({curve({0, 2}, {0, 2}), c.angle});
    if (c.type == cs::kBcVC) b.vc.push_back({real(0.3), c.angle});
    add(c.type, 1, 4, 6);
    run(1);
    const real tol = std::fabs(c.u) > 100 ? std::fabs(c.u) * real(1e-5) : 10 * kTol;
    EXPECT_NEAR(u1[at(4, 6)], c.u, tol) << c.name;
    EXPECT_NEAR(v1[at(4, 6)], c.v, tol) << c.name;
    EXPECT_NEAR(qsrc[at(4, 7)], c.beyond, kTol) << c.name;
  }
}

// Variable beds: in cell mode the faces and corners around the cell take the mean (or the
// highest) bed of their cells, and a dry cell's level sits just below the wet/dry depth; in
// corner mode the four cells around the corner follow it, a corner before the window's
// first row or column standing in for itself.
TEST_F(BoundaryValues, VariableBedsMoveTheirFacesAndCorners) {
  auto setup = [&] {
    fresh();
    b.vg.push_back(curve({0, 10}, {1, 1}));
    dc[at(5, 6)] = real(1.5);
  };
  // Cell mode, mean and highest bed, the cell dry; with the legacy switch both levels.
  for (const bool highest : {false, true}) {
    setup();
    s.vg_highest_bed = highest;
    add(cs::kBcVG, 1, 4, 6);
    dry(4, 6);
    run(1);
    EXPECT_EQ(dc[at(4, 6)], real(-1));
    const real m = highest ? real(-1) : real(0.5);
    EXPECT_NEAR(du[at(4, 6)], m, kTol);
    EXPECT_NEAR(du[at(4, 5)], m, kTol);
    EXPECT_NEAR(dv[at(4, 6)], highest ? real(-1) : real(0.25), kTol);
    EXPECT_NEAR(dv[at(3, 6)], m, kTol);
    EXPECT_NEAR(dh[at(4, 6)], highest ? real(-1) : real(1.125), kTol);
    EXPECT_NEAR(dh[at(4, 5)], highest ? real(-1) : real(1.125), kTol);
    EXPECT_NEAR(dh[at(3, 5)], highest ? real(-1) : real(1.25), kTol);
    EXPECT_NEAR(dh[at(3, 6)], highest ? real(-1) : real(1.25), kTol);
    EXPECT_EQ(du[at(4, 7)], real(2)) << "faces further away stay";
    EXPECT_NEAR(h1[at(4, 6)], real(0.0019) + real(1), kTol);
    EXPECT_EQ(h2[at(4, 6)], real(0));
  }
  setup();
  s.legacy_dry_level = true;
  add(cs::kBcVG, 1, 4, 6);
  dry(4, 6);
  run(1);
  EXPECT_NEAR(h2[at(4, 6)], real(1.0019), kTol);

  // Corner mode: the window's first corner (3, 3) and an inner corner (4, 6).
  setup();
  s.vg_corner_mode = true;
  add(cs::kBcVG, 1, 3, 3);
  run(1);
  EXPECT_EQ(dh[at(3, 3)], real(-1));
  EXPECT_EQ(dc[at(3, 3)], real(-1));
  EXPECT_EQ(du[at(3, 3)], real(-1));
  EXPECT_EQ(dv[at(3, 3)], real(-1));
  EXPECT_NEAR(dc[at(3, 4)], real(0.5), kTol);
  EXPECT_NEAR(du[at(3, 4)], real(2), kTol);
  EXPECT_NEAR(dv[at(3, 4)], real(0.5), kTol);
  EXPECT_NEAR(dc[at(4, 3)], real(0.5), kTol);
  EXPECT_NEAR(du[at(4, 3)], real(0.5), kTol);
  EXPECT_NEAR(dv[at(4, 3)], real(2), kTol);
  EXPECT_NEAR(dc[at(4, 4)], real(1.25), kTol);
  setup();
  s.vg_corner_mode = true;
  add(cs::kBcVG, 1, 4, 6);
  run(1);
  EXPECT_EQ(dh[at(4, 6)], real(-1));
  EXPECT_NEAR(dc[at(4, 6)], real(1.25), kTol);
  EXPECT_NEAR(dc[at(5, 7)], real(1.25), kTol);
  EXPECT_NEAR(du[at(4, 6)], real(0.5), kTol);
  EXPECT_NEAR(dv[at(4, 6)], real(0.5), kTol);
}

// Sinks on cell (4, 6): SH rates on the level, SD on the depth; what they take goes to the
// target cell, to the 1D side as a volume rate, or nowhere; a dry cell neither takes nor
// sends.
TEST_F(BoundaryValues, SinksTakeByTheirRatingAndSendToTheirTarget) {
  struct Case {
    const char* name;
    bool on_depth, dry;
    int ti, tj;
    real taken, sent, exchange;
  };
  const Case cases[] = {
      {"SH to a cell", false, false, 5, 3, 2, 2, 0},
      {"SD to the 1D side", true, false, 5, -1, 6, 0, 360},
      {"SH lost", false, false, -1, 0, 2, 0, 0},
      {"SD on a dry cell", true, true, 5, 3, 0, 0, 0},
  };
  for (const Case& c : cases) {
    fresh();
    cs::SinkEntry k;
    k.curve = curve({0, 4}, {0, 8});
    k.on_depth = c.on_depth;
    k.target_i = c.ti, k.target_j = c.tj;
    k.exchange = real(99);  // a stale value from the last step
    b.sinks.push_back(k);
    add(cs::kBcSHSD, 1, 4, 6);
    h1[at(4, 6)] = real(1);
    if (c.dry) dry(4, 6);
    run(0);
    EXPECT_NEAR(qlnk[at(4, 6)], -c.taken, kTol) << c.name;
    EXPECT_NEAR(qlnk[at(5, 3)], c.sent, kTol) << c.name;
    EXPECT_NEAR(b.sinks[0].exchange, c.exchange, 100 * kTol) << c.name;
    EXPECT_EQ(qlnk[g.cells() + at(4, 6)], real(0)) << c.name << ": the second slot is not theirs";
  }
}

// A source area of five cells takes 12 (a rate over one cell) shared by the rule of its
// code's last digit: A (3,4) wet 1 m deep, B (4,6) wet 0.5 m on a stream, C (5,7) dry on a
// stream, D (5,3) inactive, E (3,5) wet 3 m deep; the fallback cell (4,3) takes it when no
// cell can.
TEST_F(BoundaryValues, SourceAreasShareTheirInflowByTheirRule) {
  struct Case {
    const char* name;
    std::int32_t code;
    real min_depth;
    bool proportional, zero_depths;
    std::array<real, 6> expected;  // A B C D E fallback
  };
  const Case cases[] = {
      {"2: wet or dry cells", -12, -99999, false, false, {3, 3, 3, 0, 3, 0}},
      {"3: every cell", -13, -99999, false, false, {2.4, 2.4, 2.4, 2.4, 2.4, 0}},
      {"7: stream cells", -17, -99999, false, false, {0, 6, 6, 0, 0, 0}},
      {"6: deep cells and stream cells", -16, -99999, false, false, {3, 3, 3, 0, 3, 0}},
      {"6: by depth off the streams", -16, -99999, true, false, {1.5, 3, 3, 0, 4.5, 0}},
      {"6: by depth, all dry: the streams only", -16, -99999, true, true, {0, 6, 6, 0, 0, 0}},
      {"1: wet deep cells", -11, -99999, false, false, {4, 4, 0, 0, 4, 0}},
      {"1: by depth", -11, -99999, true, false, {12 / 4.5, 6 / 4.5, 0, 0, 36 / 4.5, 0}},
      {"1: deeper than 0.8 m", -11, real(0.8), false, false, {6, 0, 0, 0, 6, 0}},
      {"4 (fired trigger): by depth, deeper than 0.8 m", -14, real(0.8), true, false, {3, 0, 0, 0, 9, 0}},
      {"1: none deep enough: the fallback", -11, 5, false, false, {0, 0, 0, 0, 0, 12}},
      {"1: by depth, no depth: the fallback", -11, -99999, true, true, {0, 0, 0, 0, 0, 12}},
      {"24 (rainfall-fed, fired): as 4", -24, -99999, false, false, {4, 4, 0, 0, 4, 0}},
  };
  const std::pair<int, int> cell[6] = {{3, 4}, {4, 6}, {5, 7}, {5, 3}, {3, 5}, {4, 3}};
  for (const Case& c : cases) {
    fresh();
    cs::SourceArea a;
    for (int k = 0; k < 5; ++k) a.cells.push_back(cell[k]);
    a.fallback_i = 4, a.fallback_j = 3;
    b.areas.push_back(a);
    b.st.push_back(curve({0, 10}, {12, 12}));
    add(cs::kBcST, 1, c.code, 1);
    s.sa_min_depth = c.min_depth;
    s.sa_proportional = c.proportional;
    const real depth[5] = {1, real(0.5), 0, 0, 3};
    for (int k = 0; k < 5; ++k)
      h2[at(cell[k].first, cell[k].second)] = (c.zero_depths ? 0 : depth[k]) - real(2);
    strm[at(4, 6)] = 2, strm[at(5, 7)] = 1;
    dry(5, 7);
    cwet[at(5, 3)] = cact[at(5, 3)] = 0;
    run(1);
    for (int k = 0; k < 6; ++k)
      EXPECT_NEAR(qsrc[at(cell[k].first, cell[k].second)], c.expected[static_cast<std::size_t>(k)], 20 * kTol)
          << c.name << ", cell "
          << "ABCDEF"[k];
  }
  // A fallback cell that is no cell.
  b.areas[0].fallback_i = -1;
  s.sa_min_depth = 5;
  b.entries[0].i = -11;
  const std::string text = fatal_console_text(out_, [&] { run(1); });
  EXPECT_NE(text.find("Should not be here [sa_ii <= 0].  Please contact"), std::string::npos) << text;
}

// Triggers: an area waits until the mean level along its line (cells (3,4) to (3,7), the
// level being set) passes the threshold, says so, adds nothing in that call and then follows
// its table from the time it fired; a value equal to the threshold does not fire. A flow
// trigger asks the line-flow service with the level being set; code -15 reads its table at
// the trigger's value; a rainfall-fed area's trigger fires the same way.
TEST_F(BoundaryValues, TriggersFireOnceAndShiftTheirTable) {
  cs::SourceArea a;
  a.cells = {{4, 6}};
  a.fallback_i = 4, a.fallback_j = 6;
  a.trigger = 1;
  a.record = {"Gauge A", cs::kTriggerLevel, real(1)};
  b.areas.push_back(a);
  b.trigger_lines.push_back({3, 4, 3, 7, 5, 0, 45, 0, cs::kTriggerLevel, {}});
  b.st.push_back(curve({0, 1}, {0, 10}));
  add(cs::kBcST, 1, cs::kSourceTriggerArmed, 1);
  for (int j = 4; j <= 7; ++j) h1[at(3, j)] = real(1);
  h1[at(3, 5)] = real(5);  // a cell on the line but not computed is not in the mean
  cact[at(3, 5)] = 0;
  run(1.0);
  EXPECT_EQ(b.entries[0].i, cs::kSourceTriggerArmed) << "equal to the threshold";
  for (int j = 4; j <= 7; ++j) h1[at(3, j)] = real(1.2);
  run(1.5);
  EXPECT_EQ(b.entries[0].i, cs::kSourceTriggerFired);
  EXPECT_EQ(qsrc[at(4, 6)], real(0)) << "nothing in the call that fires";
  EXPECT_NE(out().find("SA Trigger \"Gauge A\" activated at time 1.50hrs.  by a water level of 1.2\n"),
            std::string::npos)
      << out();
  EXPECT_NEAR(b.st[0].x[0], real(1.5), kTol);
  run(2.0);
  EXPECT_NEAR(qsrc[at(4, 6)], real(5), 10 * kTol) << "half way along the shifted table";
  qsrc.assign(qsrc.size(), real(0));
  run(2.0);
  EXPECT_NEAR(qsrc[at(4, 6)], real(5), 10 * kTol) << "it fires once";
  const std::string lines = out();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);

  // Flow triggers through the service, on each time level.
  static std::vector<real> seen_h;
  static cs::TriggerLine seen_line;
  cs::boundary_services().line_flow = [](const cs::TriggerLine& line, const cs::LineFlowInputs& in) {
    seen_line = line;
    seen_h.assign(in.h.begin(), in.h.end());
    return real(3);
  };
  for (const cs::TimeLevel level : {cs::TimeLevel::first, cs::TimeLevel::second}) {
    reset_fields();
    b.areas[0].record = {"Q line", cs::kTriggerFlow, real(2.5)};
    b.st[0] = curve({0, 10}, {0, 100});
    b.entries = {{cs::kBcST, 1, cs::kSourceByTrigger, 1}, {cs::kBcST, 2, cs::kSourceRfTriggerArmed, 1}};
    b.st.resize(1);
    b.st.push_back(curve({0, 1}, {10, 10}));
    (level == cs::TimeLevel::first ? h1 : h2)[at(3, 6)] = real(0.75);
    run(0.25, level);
    EXPECT_NEAR(qsrc[at(4, 6)], real(30), 10 * kTol) << "-15: the table at the flow of 3";
    EXPECT_EQ(seen_h[at(3, 6)], real(0.75));
    EXPECT_EQ(seen_line.j2, 7);
    EXPECT_EQ(b.entries[1].i, cs::kSourceRfTriggerFired);
    EXPECT_NE(out().find("SA Trigger \"Q line\" activated at time 0.25hrs.  by a flow of 3.\n"),
              std::string::npos)
        << out();
  }
  // A trigger of another kind is an impossibility.
  b.areas[0].record.type = 20;
  const std::string text = fatal_console_text(out_, [&] { run(1); });
  EXPECT_NE(text.find("Should not be here [kdsetbc tqpo].  Please contact"), std::string::npos) << text;
  // And a flow trigger without its service ends the run with a numbered message.
  cs::boundary_services().line_flow = nullptr;
  b.areas[0].record.type = cs::kTriggerFlow;
  EXPECT_NE(fatal_console_text(out_, [&] { run(1); }).find("ERROR 0090"), std::string::npos);
}

// Rain with losses: 2^-13 m/s over half steps of 8 s (1/1024 m each). Cell (4,6) has
// exactly one half step's initial loss left and a continuing loss of 2^-15 m/s: the
// initial loss is used up and the continuing loss applies in the same call; cell (3,5) has
// 5 mm of initial loss and keeps what two calls leave; cell (5,3) takes nothing, being
// neither wet nor dry. The rate map is rebuilt each call, the depth and loss maps
// accumulate.
TEST_F(BoundaryValues, GlobalRainfallLosesItsInitialThenContinuingLoss) {
  const real p = real(1.220703125e-4), cl = real(3.0517578125e-5);
  b.st.push_back(curve({0, 10}, {p, p}));
  add(cs::kBcST, 1, cs::kSourceGlobalRainfall, cs::kSourceGlobalRainfall);
  s.half_step = 8;
  s.global_rainfall_losses = true;
  s.rainfall_outputs = s.rainfall_loss_output = true;
  s.continuing_loss = {real(0), cl};
  s.ramp = real(0.5);  // global rainfall takes no ramp
  matid[at(4, 6)] = 2;
  ilrem[at(4, 6)] = real(0.0009765625);
  ilrem[at(3, 5)] = real(0.005);
  dry(5, 7);  // a dry cell is rained on
  cwet[at(5, 3)] = cact[at(5, 3)] = 0;
  run(0);
  run(0);
  const std::size_t n = g.cells();
  EXPECT_EQ(ilrem[at(4, 6)], real(0));
  EXPECT_EQ(qsrc[at(4, 6)], 2 * (p - cl));
  EXPECT_EQ(rfloss[at(4, 6)], 2 * cl * 8);
  EXPECT_EQ(rfout[at(4, 6)], p - cl);
  EXPECT_EQ(rfout[n + at(4, 6)], 2 * (p - cl) * 8);
  EXPECT_NEAR(ilrem[at(3, 5)], real(0.005) - 2 * p * 8, kTol);
  EXPECT_EQ(qsrc[at(3, 5)], real(0));
  EXPECT_EQ(rfloss[at(3, 5)], 2 * p * 8);
  EXPECT_EQ(qsrc[at(5, 7)], 2 * p);
  EXPECT_EQ(qsrc[at(5, 3)], real(0));
  EXPECT_EQ(qsrc[at(2, 6)], real(0)) << "outside the window";
  // Without losses every wet or dry cell takes the rain.
  fresh();
  b.st.push_back(curve({0, 10}, {p, p}));
  add(cs::kBcST, 1, cs::kSourceGlobalRainfall, cs::kSourceGlobalRainfall);
  ilrem[at(3, 5)] = real(0.005);
  run(0);
  EXPECT_EQ(qsrc[at(3, 5)], p);
  EXPECT_EQ(rfout[at(3, 5)], real(0)) << "no maps asked for";
}

// Rainfall regions weighted by their grid, the rainfall factor and the ramp, always with
// their losses; stepped and smoothed hyetographs; single-cell sources (a negative one skips
// a dry cell) and the global inflow over the whole grid.
TEST_F(BoundaryValues, RegionsSingleCellsAndGlobalInflow) {
  cs::SourceArea r;
  r.cells = {{3, 4}, {5, 7}};
  r.weight_grid = 2;
  b.areas.push_back(r);
  b.weight_grids.assign(2, std::vector<real>(g.cells(), real(0)));
  b.weight_grids[1][at(3, 4)] = real(0.5);
  b.weight_grids[1][at(5, 7)] = real(2);
  b.st.push_back(curve({0, 1, 2}, {real(1e-5), real(2e-5), real(3e-5)}));
  add(cs::kBcST, 1, cs::kSourceRainfallRegion, 1);
  s.rainfall_factor = real(1.5);
  s.ramp = real(0.5);
  s.rainfall_outputs = true;
  s.continuing_loss = {real(1e-5)};
  matid[at(5, 7)] = 1;
  run(0.5);
  EXPECT_NEAR(qsrc[at(3, 4)], real(0.5) * real(0.5 * 1.5 * 1.5e-5), kTol);
  EXPECT_NEAR(qsrc[at(5, 7)], real(0.5) * real(2 * 1.5 * 1.5e-5 - 1e-5), kTol);
  EXPECT_NEAR(rfout[at(5, 7)], real(0.5) * real(2 * 1.5 * 1.5e-5 - 1e-5), kTol);
  reset_fields();
  s.stepped_rainfall = true;
  run(0.5);
  EXPECT_NEAR(qsrc[at(3, 4)], real(0.5) * real(0.5 * 1.5 * 2e-5), kTol) << "the step's end value";

  fresh();
  b.st.push_back(curve({0, 10}, {real(-0.1), real(-0.1)}));
  b.st.push_back(curve({0, 10}, {real(0.2), real(0.2)}));
  add(cs::kBcST, 1, 4, 6);
  add(cs::kBcST, 1, 5, 7);
  add(cs::kBcST, 2, cs::kSourceGlobalInflow, cs::kSourceGlobalInflow);
  dry(5, 7);
  s.ramp = real(0.5);
  run(1);
  EXPECT_NEAR(qsrc[at(4, 6)], real(-0.05) + real(0.1), kTol);
  EXPECT_NEAR(qsrc[at(5, 7)], real(0.1), kTol) << "the negative source skips the dry cell";
  EXPECT_NEAR(qsrc[at(1, 1)], real(0.1), kTol) << "global inflow reaches the padding";
}

// Gridded rainfall: the grid the sequence serves, applied with losses on the wet and dry
// cells of the window (with the ramp), or without them over the whole grid, every call.
TEST_F(BoundaryValues, GriddedRainfallFromTheSequence) {
  static int calls = 0;
  calls = 0;
  cs::boundary_services().rainfall_grid = [](int, double t, std::span<real> rain, double&, bool echo) {
    ++calls;
    EXPECT_DOUBLE_EQ(t, 0.75);
    EXPECT_TRUE(echo);
    for (real& v : rain) v = real(2e-5);
  };
  b.gridded_rainfall = true;
  s.ramp = real(0.5);
  ilrem[at(4, 6)] = real(3e-4);  // one and a half half steps of rain
  run(0.75);
  run(0.75);
  EXPECT_EQ(calls, 2);
  EXPECT_NEAR(qsrc[at(3, 5)], real(2e-5), kTol);
  EXPECT_NEAR(qsrc[at(4, 6)], real(1e-5), kTol) << "its initial loss took the first call's rain";
  EXPECT_EQ(qsrc[at(1, 1)], real(0));
  reset_fields();
  s.gridded_rainfall_losses = false;
  s.rainfall_outputs = true;
  ilrem[at(4, 6)] = real(3e-4);
  run(0.75);
  EXPECT_NEAR(qsrc[at(4, 6)], real(2e-5), kTol);
  EXPECT_NEAR(qsrc[at(1, 1)], real(2e-5), kTol);
  EXPECT_NEAR(rfout[g.cells() + at(1, 1)], real(2e-4), kTol);
  cs::boundary_services().rainfall_grid = nullptr;
  EXPECT_NE(fatal_console_text(out_, [&] { run(1); }).find("ERROR 0090 - Rainfall grids are not available"),
            std::string::npos);
}

// A flow line on its own cells: the line's flow enters its three cells in equal shares,
// with the ramp, as a rate of level over each cell.
TEST_F(BoundaryValues, FlowLinesShareTheirFlowAmongTheirCells) {
  cs::FlowLineSource line;
  line.cells = {{3, 6}, {4, 6}, {5, 6}};
  for (int k = 0; k < 3; ++k) line.curves.push_back(curve({0, 2}, {0, 12}));
  b.flow_lines.push_back(line);
  s.ramp = real(0.5);
  run(1);
  for (int i = 3; i <= 5; ++i) EXPECT_NEAR(qsrc[at(i, 6)], real(6) * real(0.5) / real(3 * 60), kTol) << i;
  EXPECT_EQ(qsrc[at(4, 5)], real(0));

  // A line along the window's west column whose cells are flow boundary cells too (a
  // constant flow or a velocity on the same cells), their levels held by the solve (neither
  // wet nor set dry): each share enters the computed cell east of its cell, never the next
  // line cell; one held cell with no computed neighbour keeps its own.
  fresh();
  cs::FlowLineSource west;
  west.cells = {{3, 3}, {4, 3}, {5, 3}};
  for (int k = 0; k < 3; ++k) west.curves.push_back(curve({0, 2}, {0, 12}));
  b.flow_lines.push_back(west);
  for (int i = 3; i <= 5; ++i) {
    cwet[at(i, 3)] = cact[at(i, 3)] = 0;
    fbc[at(i, 3)] = -1;
  }
  dry(4, 4);  // a dry cell takes its inflow too
  cwet[at(5, 4)] = cact[at(5, 4)] = 0;
  run(1);
  const real share = real(6) / real(3 * 60);
  EXPECT_NEAR(qsrc[at(3, 4)], share, kTol);
  EXPECT_NEAR(qsrc[at(4, 4)], share, kTol);
  EXPECT_NEAR(qsrc[at(5, 3)], share, kTol) << "no computed neighbour";
  EXPECT_EQ(qsrc[at(3, 3)] + qsrc[at(4, 3)] + qsrc[at(5, 4)], real(0));

  // The same line with its cells still computed (the null cells west of the window do not
  // count): their own faces stay closed, so the shares go east all the same.
  fresh();
  b.flow_lines.push_back(west);
  for (int i = 3; i <= 5; ++i) fbc[at(i, 3)] = -1;
  run(1);
  for (int i = 3; i <= 5; ++i) {
    EXPECT_NEAR(qsrc[at(i, 4)], share, kTol) << i;
    EXPECT_EQ(qsrc[at(i, 3)], real(0)) << i;
  }
}

// A V sweep's call sets level 2 (levels and both velocities) and leaves level 1 alone.
TEST_F(BoundaryValues, TheSecondLevelIsSetWhenASweepAsks) {
  hbc[at(4, 6)] = fbc[at(5, 4)] = -1;
  b.ht.push_back(curve({0, 2}, {1, 3}));
  b.qc.push_back({real(20), 0});
  add(cs::kBcHT, 1, 4, 6);
  add(cs::kBcQC, 1, 5, 4);
  h1[at(4, 6)] = real(9);
  h2[at(5, 4)] = real(1);
  run(1, cs::TimeLevel::second);
  EXPECT_EQ(h2[at(4, 6)], real(2));
  EXPECT_EQ(h1[at(4, 6)], real(9));
  EXPECT_NEAR(u2[at(5, 4)], real(2) / real(3), kTol);
  EXPECT_EQ(u1[at(5, 4)], real(0));
}

}  // namespace
}  // namespace kivran::testing
