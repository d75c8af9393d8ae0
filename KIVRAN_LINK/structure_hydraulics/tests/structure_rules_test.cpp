// The structure flow rules against hand-worked weir, gate, bridge, matrix and pump cases, the
// velocity limiter's adaptation, and a reservoir drained over a weir against its closed form.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fatal_capture.h"
#include "kivran/real.h"
#include "structure_hydraulics/structure_rules.h"
#include "structure_test.h"

namespace kivran::testing {
namespace {

namespace sh = kivran::structure_hydraulics;
constexpr double kG = 9.81;
constexpr double kRel = sizeof(real) == 8 ? 1e-9 : 2e-5;

using StructureRules = StructureTest;

sh::WeirRow weir_row(double C, double Ex, double Sa, double Sb) {
  sh::WeirRow r;
  r.word(1) = real(C);
  r.word(2) = 1;
  r.word(4) = real(Ex);
  r.word(7) = real(Sa);
  r.word(8) = real(Sb);
  return r;
}

// Levels H1, H2 over a crest at 0, still water at both ends.
sh::StructureWork at_levels(double H1, double H2, double zc = 0) {
  sh::StructureWork w;
  EXPECT_TRUE(sh::start_structure(w, real(H1), real(H2), real(zc), 0, 0));
  sh::set_heads(w, real(zc), real(kG));
  return w;
}

struct WeirCase {
  const char* name;
  int type;
  double H1, H2, b, C, Ex, Kh, P;
  double Q, A;  // hand-worked
  char flag;
};

class WeirFlowTable : public StructureRules, public ::testing::WithParamInterface<WeirCase> {};

TEST_P(WeirFlowTable, DischargeAreaAndFlag) {
  const WeirCase& c = GetParam();
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  sh::WeirRow row = weir_row(c.C, c.Ex, 1.5, 0.385);
  row.word(5) = real(c.P);
  row.word(6) = real(c.Kh);
  sh::StructureWork w = at_levels(c.H1, c.H2);
  sh::load_weir(w, row, c.type);
  real A = 0, V = 0;
  const double Q = sh::weir_flow(w, f, real(c.b), A, V);
  EXPECT_NEAR(Q, c.Q, c.Q * kRel * 10);
  EXPECT_NEAR(A, c.A, c.A * kRel);
  EXPECT_NEAR(double(V) * double(A), Q, Q * kRel * 10);
  EXPECT_EQ(w.regime[1], c.flag);
}

const double kS95 = std::pow(1 - std::pow(0.95, 1.5), 0.385);
const double kS80 = std::pow(1 - std::pow(0.8, 1.5), 0.385);
const double kS50 = std::pow(1 - std::pow(0.5, 1.5), 0.385);
const double kWB = 0.942809 * 0.6 * std::sqrt(kG) * 5;  // times E^1.5

INSTANTIATE_TEST_SUITE_P(
    Weirs, WeirFlowTable,
    ::testing::Values(WeirCase{"WB_free_3_13", 12, 0.5, 0, 5, 0.6, 1.5, 0, 0, 3.1320918145340086, 2.5, ' '},
                      WeirCase{"WB_ratio_095", 12, 1, 0.95, 5, 0.6, 1.5, 0, 0, kWB * kS95, 5, 'S'},
                      WeirCase{"WC_ratio_080", 13, 1, 0.8, 5, 0.6, 1.5, 0, 0, kWB * kS80, 5, 'T'},
                      WeirCase{"WD_ratio_050", 14, 1, 0.5, 5, 0.6, 1.5, 0, 0, kWB * kS50, 5, ' '},
                      WeirCase{"WR_kh_kb", 16, 0.5, 0, 2, 0.6, 1.5, 0, 0, 1.2578537117348039, 1.0, ' '},
                      WeirCase{"WT_mean_width", 18, 1, 0, 2, 0.6, 1.5, 0, 0, 3.543557378169401, 2.25, ' '},
                      WeirCase{"WO_ogee_from_height", 15, 0.5, 0, 2, -1, 1.5, 0, 1, 1.5374403076130927, 1.0, ' '},
                      WeirCase{"WO_design_head", 15, 0.5, 0, 2, 0.6, 1.5, 0.5, 0,
                               0.942809 * 0.6 * std::min(0.0518 - 0.1909 + 0.3474 + 0.7909, 1.07) *
                                   std::sqrt(kG) * 2 * std::pow(0.5, 1.5),
                               1.0, ' '},
                      WeirCase{"WV_90_degrees", 19, 0.3, 0, 90, 0.6, 2.5, 0, 0, 0.06988855547468492, 0.09, ' '}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(StructureRules, VNotchInMetresIsTheFootFormulaConverted) {
  sh::RuleSettings metric, us;
  us.us_units = true;
  us.g = real(32.18497499673);
  sh::RuleFrame fm, fu;
  fm.set = &metric;
  fu.set = &us;
  const sh::WeirRow row = weir_row(0.6, 2.5, 1.5, 0.385);
  for (double head : {0.12, 0.3, 0.75}) {
    sh::StructureWork wm = at_levels(head, 0), wu;
    ASSERT_TRUE(sh::start_structure(wu, real(head * 3.280833333), 0, 0, 0, 0));
    sh::set_heads(wu, 0, us.g);
    sh::load_weir(wm, row, sh::kWeirWV);
    sh::load_weir(wu, row, sh::kWeirWV);
    real A = 0, V = 0;
    const double qm = sh::weir_flow(wm, fm, 60, A, V);
    const double qu = sh::weir_flow(wu, fu, 60, A, V);
    EXPECT_NEAR(qm, qu * 0.028317016, qm * kRel * 10) << head;
  }
}

TEST_F(StructureRules, WeirOfAnUnusedCodeEndsTheRun) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  sh::StructureWork w = at_levels(1, 0);
  sh::load_weir(w, weir_row(0.6, 1.5, 1.5, 0.385), sh::kWeirUnused);
  real A = 0, V = 0;
  EXPECT_NE(fatal_console_text(out_, [&] { sh::weir_flow(w, f, 1, A, V); })
                .find("Should not be here [conchn_2_no_structure 2] - please contact"),
            std::string::npos);
}

TEST_F(StructureRules, DryStructureStopsBeforeAnyRule) {
  sh::StructureWork w;
  EXPECT_FALSE(sh::start_structure(w, real(10.00005), real(9.9), real(10), 0, 0));
  EXPECT_EQ(w.regime, " E");
  // Reverse flow: the levels ordered and the approach velocities swapped.
  ASSERT_TRUE(sh::start_structure(w, real(10.2), real(10.5), real(10), real(0.1), real(0.3)));
  EXPECT_EQ(w.Hh, real(10.5));
  EXPECT_EQ(w.v_up, real(0.3));
  EXPECT_EQ(w.v_dn, real(0.1));
}

// The velocity heads count only for water standing on the crest: 0.05 m over a crest at 21.2
// with 0.6 m/s upstream, and a channel running at 1.3 m/s below it. With the tailwater 1.3 m
// under the crest the weir is free (E2 = 0, where the velocity head alone, 0.086 m, would
// read as a crest drowned past its head); with it 0.02 m over the crest, E2 is its head and
// velocity head.
TEST_F(StructureRules, AVelocityHeadBelowTheCrestDrownsNoWeir) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  const double e1 = 0.05 + 0.6 * 0.6 / (2 * kG);
  for (const double tail : {19.9, 21.22}) {
    sh::StructureWork w;
    ASSERT_TRUE(sh::start_structure(w, real(21.25), real(tail), real(21.2), real(0.6), real(1.3)));
    sh::set_heads(w, real(21.2), real(kG));
    sh::load_weir(w, weir_row(0.577, 1.5, 8.55, 0.556), sh::kWeirWB);
    real A = 0, V = 0;
    const double Q = sh::weir_flow(w, f, 20, A, V);
    const double e2 = tail > 21.2 ? tail - 21.2 + 1.3 * 1.3 / (2 * kG) : 0.0;
    EXPECT_NEAR(double(w.E2), e2, 1e-5) << tail;
    const double s = std::pow(1 - std::pow(std::min(e2 / e1, 1.0), 8.55), 0.556);
    EXPECT_NEAR(Q, s * 0.942809 * 0.577 * std::sqrt(kG) * 20 * std::pow(e1, 1.5), 1e-4) << tail;
    EXPECT_EQ(w.regime[1], tail > 21.2 ? 'S' : ' ') << tail;
  }
}

// A sluice gate 2 m wide with a 0.3 m opening and Cg 0.6, E1 = 1 m over the sill.
struct GateCase {
  const char* name;
  double H2, opening, V;
  char flag;
};
class SluiceGate : public StructureRules, public ::testing::WithParamInterface<GateCase> {};

TEST_P(SluiceGate, Regimes) {
  const GateCase& c = GetParam();
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  sh::WeirRow row = weir_row(0.6, 1.5, 1.5, 0.385);
  row.word(9) = real(11.6);  // rounds to WB
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, 1, real(c.H2), 0, 0, 0));
  sh::GateCall g;
  g.gate_cd = real(0.6);
  g.opening = real(c.opening);
  real A = 0;
  const double V = sh::gate_flow(w, f, g, row, 0, 2, A);
  EXPECT_NEAR(V, c.V, c.V * kRel * 10);
  EXPECT_EQ(w.regime[1], c.flag);
  EXPECT_NEAR(A, 2.0, 1e-6);
}

const double kAg = 0.3 * 2;
INSTANTIATE_TEST_SUITE_P(
    Gates, SluiceGate,
    ::testing::Values(GateCase{"free", 0.2, 0.3, std::sqrt(2 * kG) * kAg * 0.6 / 2, ' '},
                      GateCase{"transitional", 0.7, 0.3, 0.6 * kAg * std::sqrt(6 * kG * 0.3) / 2, 'T'},
                      GateCase{"submerged", 0.85, 0.3, 0.8 * kAg * std::sqrt(2 * kG * 0.15) / 2, 'S'},
                      // Opened above E1: the WB weir over the 2 m sill, free.
                      GateCase{"opened_above_the_water", 0.2, 1.2,
                               0.942809 * 0.6 * std::sqrt(kG) * 2 * std::pow(1 - std::pow(0.2, 1.5), 0.385) / 2,
                               'W'}),
    [](const auto& i) { return std::string(i.param.name); });

// A gate whose record holds no weir, opened above E1, flows over its top as a gate without a
// weir label (type 21) does, instead of ending the run.
TEST_F(StructureRules, GateWithoutAWeirRowOpenedClearOfTheWater) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  f.loss_k = real(0.5);
  sh::GateCall g;
  g.gate_cd = real(0.6);
  g.opening = real(1.2);
  const auto flow = [&](const sh::WeirRow& row, real& A, char& flag) {
    sh::StructureWork w;
    EXPECT_TRUE(sh::start_structure(w, 1, real(0.2), 0, 0, 0));
    const double V = sh::gate_flow(w, f, g, row, 0, 2, A);
    flag = w.regime[1];
    return V;
  };
  sh::WeirRow unlabelled;
  unlabelled.word(9) = real(21);
  real A0 = 0, A1 = 0;
  char flag0 = ' ', flag1 = ' ';
  const double V0 = flow(sh::WeirRow{}, A0, flag0);
  const double V1 = flow(unlabelled, A1, flag1);
  EXPECT_GT(V0, 0.0);
  EXPECT_EQ(V0, V1);
  EXPECT_NEAR(A0, 2.0, 1e-6);  // 2 m wide, 1 m over the sill
  EXPECT_EQ(flag0, 'W');
}

TEST_F(StructureRules, GateOfAnUnknownMethodEndsTheRun) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, 1, real(0.2), 0, 0, 0));
  sh::GateCall g;
  g.method = 3;
  g.opening = real(0.3);
  real A = 0;
  EXPECT_NE(fatal_console_text(out_, [&] { sh::gate_flow(w, f, g, weir_row(0.6, 1.5, 1.5, 0.385), 0, 2, A); })
                .find("Should not be here [conchn_2_SG] - please contact"),
            std::string::npos);
}

// A BB bridge over a bed at 0 with its deck soffit at 1, a flat loss curve of 0.5 and a
// pressure loss of 1.5.
struct DeckCase {
  const char* name;
  bool method_b, enforce_hbw;
  double H1, H2, V, A;
  char flag;
  double reported0;
};
class DeckBridgeTable : public StructureRules, public ::testing::WithParamInterface<DeckCase> {};

TEST_P(DeckBridgeTable, FreeOrificeAndPressureFlow) {
  const DeckCase& c = GetParam();
  sh::RuleSettings set;
  set.bridge_pressure_b = c.method_b;
  set.enforce_hbw = c.enforce_hbw;
  sh::RuleFrame f;
  f.set = &set;
  const std::vector<real> lx{0, 5}, ly{real(0.5), real(0.5)};
  int seg = 1;
  sh::DeckBridge d;
  d.loss = {{lx, ly, {}, {}, {}, 2}, &seg, false};
  d.kp = real(1.5);
  d.soffit = 1;
  d.free_area = 10;
  d.pressure_area = c.name[0] == 'o' ? 20 : 12;
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, real(c.H1), real(c.H2), 0, 0, 0));
  real A = 7;
  const double V = sh::bridge_bb(w, f, d, 0, A);
  EXPECT_NEAR(V, c.V, c.V * kRel * 10);
  EXPECT_NEAR(A, c.A, 1e-6);
  EXPECT_EQ(w.regime[1], c.flag);
  // The deck polynomial cancels heavily: a few units in the fourth place in single precision.
  EXPECT_NEAR(w.reported[0], c.reported0, sizeof(real) == 8 ? 1e-9 : 1e-3);
}

const double kOrificeCd = 19.625 * std::pow(1.5, 5) - 142.4 * std::pow(1.5, 4) + 412.42 * std::pow(1.5, 3) -
                          596.22 * 1.5 * 1.5 + 430.5 * 1.5 - 123.81;
INSTANTIATE_TEST_SUITE_P(
    Bridges, DeckBridgeTable,
    ::testing::Values(
        DeckCase{"below_deck", false, false, 0.9, 0.5, std::sqrt(2 * kG / 0.5 * 0.4), 7, ' ', 0.5},
        DeckCase{"pressure_method_a", false, false, 1.5, 1.2, std::sqrt(2 * kG / 1.5 * 0.5), 7, 'P', 1.5},
        DeckCase{"free_under_method_a", false, false, 1.5, 1.45, std::sqrt(2 * kG / 0.5 * 0.05), 7, 'D', 0.5},
        DeckCase{"orifice_method_b", true, false, 2.5, 0.9, 0.5 * std::sqrt(2 * kG * (2.5 - 0.5)), 20, 'O',
                 kOrificeCd},
        DeckCase{"deck_method_b", true, false, 2.5, 1.2, std::sqrt(2 * kG / 1.5 * 1.5), 12, 'P', 1.5},
        DeckCase{"deck_method_b_hbw", true, true, 2.5, 1.2, std::sqrt(2 * kG / 1.5 * 1.3), 12, 'P', 1.5}),
    [](const auto& i) { return std::string(i.param.name); });

TEST_F(StructureRules, BridgeLossCappedAndFaded) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  f.loss_k = real(0.3);  // K0
  f.end_up = 1;
  f.end_dn = 1;
  const std::vector<real> lx{0, 5}, ly{real(0.5), real(0.5)};
  int seg = 1;
  const sh::CurveRef loss{{lx, ly, {}, {}, {}, 2}, &seg, false};
  // K = 0.3 + (0.5 - 0.3) x (1/3 + 2/3) = 0.5, the pier factor 0.9.
  struct Case {
    double H2, dH, fade;
    char flag;
  } cases[] = {{0.9, 0.1, 1, ' '}, {0.2, 0.5, 1, 'S'}, {0.995, 0.005, 0.25, 'F'}};
  for (const Case& c : cases) {
    sh::StructureWork w;
    ASSERT_TRUE(sh::start_structure(w, 1, real(c.H2), 0, 0, 0));
    const double V = sh::bridge_b(w, f, loss, 0, real(0.9));
    EXPECT_NEAR(V, std::sqrt(2 * kG * 0.9 * c.fade * c.dH / 0.5), 1e-5) << c.H2;
    EXPECT_EQ(w.regime[1], c.flag) << c.H2;
    EXPECT_NEAR(w.reported[0], 0.5, 1e-6);
  }
  set.bridge_flow_b = false;
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, 1, real(0.9), 0, 0, 0));
  EXPECT_NE(fatal_console_text(out_, [&] { sh::bridge_b(w, f, loss, 0, 1); }).find("[conchn_2_B_1]"),
            std::string::npos);
}

TEST_F(StructureRules, PlainAndWwWeirSpeeds) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  f.time_step = 10;
  f.plan_area_high = 1000;
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, 1, real(0.9), 0, 0, 0));
  // The storage-corrected root, drowned by 1 - (1 - 0.1)^20.
  const double K = (1 - std::pow(0.9, 20)) * 0.288 * 0.6 * kG, d = K * 2 * 10 / 1000 * 0.25;
  EXPECT_NEAR(sh::plain_weir_speed(w, f, 0, real(0.6), 2), std::sqrt(K + d * d) - d, 1e-5);
  set.weir_flow_b = true;  // the cosine form: a quarter at a tenth of the head
  EXPECT_NEAR(sh::plain_weir_speed(w, f, 0, real(0.6), 2), std::sqrt(0.25 * 0.288 * 0.6 * kG), 1e-5);
  // WW: a speed over the area the channel has.
  set.weir_flow_c = false;
  sh::StructureWork ww = at_levels(0.5, 0);
  sh::load_weir(ww, weir_row(0.6, 1.5, 1.5, 0.385), sh::kWeirWW);
  real A = 3, V = 0;
  const double Q = sh::weir_flow(ww, f, 5, A, V);
  EXPECT_NEAR(V, 0.942809 * 0.6 * std::sqrt(kG * 0.5), 1e-5);
  EXPECT_EQ(A, 3);
  EXPECT_NEAR(Q, 3 * V, 1e-5);
  set.weir_flow_c = true;
  ww = at_levels(0.5, 0);
  sh::load_weir(ww, weir_row(0.6, 1.5, 1.5, 0.385), sh::kWeirWW);
  sh::weir_flow(ww, f, 5, A, V);
  const double k = std::pow(0.942809 * 0.6, 2) * kG, dd = k * 3 * 10 / 1000 * 0.25;
  EXPECT_NEAR(V, std::sqrt(0.5 * k + dd * dd) - dd, 1e-5);
}

TEST_F(StructureRules, RadialGateByItsAngle) {
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  sh::StructureWork w;
  ASSERT_TRUE(sh::start_structure(w, 2, real(0.2), 0, 0, 0));
  sh::GateCall g;
  g.radial = true;
  g.method = 2;
  g.opening = real(0.4);
  g.angle = 45;
  real A = 0;
  const double V = sh::gate_flow(w, f, g, weir_row(0.6, 1.5, 1.5, 0.385), 0, 3, A);
  const double cc = (0.36 * 0.5 - 0.75) * 0.5 + 1;
  const double q = 3 * 2 * 0.4 * cc * std::sqrt(2 * kG / (2 + 0.4 * cc));
  EXPECT_NEAR(V, q / (3 * 2), 1e-5);
  EXPECT_NEAR(w.reported[0], cc / std::sqrt(0.4 * cc / 2 + 1), 1e-6);
  EXPECT_NEAR(w.reported[1], 1, 0);
}

TEST_F(StructureRules, MatrixReturnsItsGridValuesAtGridPoints) {
  // Three levels on the node-1 axis, four on the node-2 axis; Q(i2, i1) = 10 i2 + i1.
  const std::vector<real> ax1{0, 1, 2}, ax2{0, real(0.5), real(1.5), 3};
  std::vector<real> q, a;
  for (int i2 = 1; i2 <= 4; ++i2)
    for (int i1 = 1; i1 <= 3; ++i1) {
      q.push_back(real(10 * i2 + i1));
      a.push_back(real(1 + i2 + 0.1 * i1));
    }
  std::int32_t r1 = 1, r2 = 3;
  const sh::MatrixTable t{ax1, ax2, 3, 4, &r1, &r2, q, a};
  for (int i1 = 1; i1 <= 3; ++i1)
    for (int i2 = 1; i2 <= 4; ++i2) {
      sh::StructureWork w;
      real Q = 0, A = 0;
      sh::matrix_flow(w, t, ax1[std::size_t(i1 - 1)], ax2[std::size_t(i2 - 1)], Q, A);
      EXPECT_NEAR(Q, 10 * i2 + i1, 2e-3) << i1 << "," << i2;
      EXPECT_NEAR(A, 1 + i2 + 0.1 * i1, 2e-4) << i1 << "," << i2;
      // The top of an axis is above the table.
      EXPECT_EQ(w.regime[1], (i1 == 3 || i2 == 4) ? 'F' : ' ');
    }
  // Inside a cell the plane of a linear grid, on either side of the diagonal.
  for (auto [x1, x2] : {std::pair{0.5, 0.625}, std::pair{1.8, 2.0}}) {
    sh::StructureWork w;
    real Q = 0, A = 0;
    sh::matrix_flow(w, t, real(x1), real(x2), Q, A);
    const double i2 = x2 < 0.5 ? 1 + x2 / 0.5 : (x2 < 1.5 ? 2 + (x2 - 0.5) : 3 + (x2 - 1.5) / 1.5);
    EXPECT_NEAR(Q, 10 * i2 + 1 + x1, 5e-3);
  }
  sh::StructureWork w;
  real Q = 0, A = 0;
  sh::matrix_flow(w, t, real(-1), real(0.25), Q, A);
  EXPECT_EQ(w.regime[1], 'E');
  EXPECT_NEAR(Q, 11 + 5, 5e-3);
}

TEST_F(StructureRules, PumpStates) {
  const std::vector<real> head{0, 1, 2}, flow{1, real(0.8), real(0.5)};
  int seg = 1;
  sh::PumpCall base;
  base.curve = {{head, flow, {}, {}, {}, 3}, &seg, false};
  base.area = real(0.5);
  base.area_factor = 2;
  base.H1 = 1;
  base.H2 = real(1.5);
  base.inlet_bed = 0;
  base.inlet_full = real(0.6);
  struct Case {
    const char* name;
    bool controlled;
    int operation, capacity;
    double value, H1, V, A;
    int state;
    char flag;
  } cases[] = {
      {"curve_uncontrolled", false, 1, 2, 0, 1, 1.8, 1.0, 0, 'V'},
      {"curve_at_half_speed", true, 1, 2, 0.5, 1, 0.9, 1.0, 14, 'V'},
      {"fixed", true, 1, 1, 0.3, 1, 0.6, 0.5, 8, 'C'},
      {"off", true, 0, 1, 0.00005, 1, 0, 0.5, 1, 'X'},
      {"winding_down", true, 0, 1, 0.2, 1, 0.4, 0.5, 8, 'C'},
      {"dry_inlet", true, 1, 2, 1, 0.0005, 0, 0.5, 10, 'D'},
      {"intake_uncovered", true, 1, 2, 1, 0.4, 0, 0.5, 11, 'B'},
      {"intake_uncovered_uncontrolled", false, 1, 2, 1, 0.4, 0, 0.5, 0, 'D'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sh::PumpCall p = base;
    p.controlled = c.controlled;
    p.operation = c.operation;
    p.capacity = c.capacity;
    p.control_value = real(c.value);
    p.H1 = real(c.H1);
    sh::StructureWork w;
    const sh::PumpResult r = sh::pump_flow(w, p);
    EXPECT_NEAR(r.velocity, c.V, 1e-5);
    EXPECT_NEAR(r.area, c.A, 1e-6);
    EXPECT_EQ(r.state, c.state);
    EXPECT_EQ(w.regime[1], c.flag);
  }
  sh::PumpCall bad = base;
  bad.controlled = true;
  bad.operation = 2;
  sh::StructureWork w;
  EXPECT_NE(fatal_console_text(out_, [&] { sh::pump_flow(w, bad); }).find("[conchn_2_pumps_iOC_1]"), std::string::npos);
  bad.operation = 1;
  bad.capacity = 3;
  EXPECT_NE(fatal_console_text(out_, [&] { sh::pump_flow(w, bad); }).find("[conchn_2_pumps_iOC_2]"), std::string::npos);
}

TEST_F(StructureRules, VelocityLimiterCutsJumpsAndAdaptsOnFullSteps) {
  sh::LimiterCall c;
  c.time_step = 10;
  c.time_step_1d = 10;
  real lim = real(0.1);
  std::int32_t sigma = 0;
  std::string regime = "  ";
  real V = 2;
  sh::limit_velocity(c, V, lim, sigma, regime);
  EXPECT_NEAR(V, 0.1, 1e-7);
  EXPECT_EQ(regime, "L ");
  EXPECT_NEAR(lim, 0.1, 1e-7);  // no direction yet: the limit stands
  EXPECT_EQ(sigma, 1);
  // The same jump again: the limit creeps.
  c.reference = V;
  V = 2;
  sh::limit_velocity(c, V, lim, sigma, regime);
  EXPECT_NEAR(lim, 0.12, 1e-7);
  EXPECT_NEAR(V, 0.22, 1e-6);
  // A predictor pass applies the limit but leaves it and the sign alone.
  c.time_step = 5;
  c.reference = V;
  V = 2;
  sh::limit_velocity(c, V, lim, sigma, regime);
  EXPECT_NEAR(lim, 0.12, 1e-7);
  EXPECT_NEAR(V, 0.34, 1e-6);
  EXPECT_EQ(sigma, 1);
  // A reversal shrinks it, never below the minimum.
  c.time_step = 10;
  c.minimum = real(0.11);
  c.reference = V;
  V = -3;
  sh::limit_velocity(c, V, lim, sigma, regime);
  EXPECT_NEAR(lim, 0.11, 1e-7);
  EXPECT_EQ(sigma, -1);
  // A change within the limit moves nothing and sets no letter.
  regime = "  ";
  c.reference = V;
  V += real(0.05);
  const real before = V;
  sh::limit_velocity(c, V, lim, sigma, regime);
  EXPECT_EQ(V, before);
  EXPECT_EQ(regime, "  ");
  EXPECT_EQ(sigma, 0);
}

TEST_F(StructureRules, ReservoirDrainingOverAWeirFollowsItsClosedForm) {
  // A 10,000 m2 reservoir emptying over a free WB weir: A dH/dt = -k H^1.5, k = 0.942809 C sqrt(g) B.
  sh::RuleSettings set;
  sh::RuleFrame f;
  f.set = &set;
  const sh::WeirRow row = weir_row(0.6, 1.5, 1.5, 0.385);
  const double area = 10000, B = 5, H0 = 0.5, dt = 1;
  double H = H0;
  const double k = 0.942809 * 0.6 * std::sqrt(kG) * B;
  for (int step = 1; step <= 7200; ++step) {
    sh::StructureWork w = at_levels(H, -1);
    sh::load_weir(w, row, sh::kWeirWB);
    real A = 0, V = 0;
    // Midpoint step on the head the weir sees.
    const double q1 = sh::weir_flow(w, f, real(B), A, V);
    sh::StructureWork wm = at_levels(H - 0.5 * dt * q1 / area, -1);
    sh::load_weir(wm, row, sh::kWeirWB);
    H -= dt * sh::weir_flow(wm, f, real(B), A, V) / area;
    if (step % 1800 == 0) {
      const double t = step * dt;
      const double exact = std::pow(std::pow(H0, -0.5) + k * t / (2 * area), -2);
      EXPECT_NEAR(H, exact, 0.01 * exact) << "t = " << t;
    }
  }
}

TEST_F(StructureRules, DepthDischargeSlopeIsTheCurvesOwnOnEachSegment) {
  // The curve (0, 0), (1, 2), (2, 3): 2 m2/s along its first segment, its foot included (the
  // difference is taken one-sided there), and 1 m2/s along its second. The slope sets how fast
  // a pit's draw relaxes towards the curve's flow, not the flow it settles at.
  const std::vector<real> x{0, 1, 2}, y{0, 2, 3};
  int seg = 1;
  sh::DepthDischarge d;
  d.table = sh::CurveRef{{x, y, {}, {}, {}, 3}, &seg, false};
  const double tolerance = sizeof(real) == 8 ? 1e-8 : 5e-3;
  const struct {
    double head, slope, flow;
  } at[] = {{0.5, 2, 1}, {1.5, 1, 2.5}, {0, 2, 0}};
  for (const auto& c : at) {
    EXPECT_NEAR(sh::depth_discharge_slope(d, real(c.head), real(kG)), c.slope, tolerance) << "at " << c.head << " m";
    EXPECT_NEAR(sh::depth_discharge_at(d, real(c.head), real(kG)), c.flow, 1e-6) << "at " << c.head << " m";
  }
}

}  // namespace
}  // namespace kivran::testing
