// Operating controls evaluated and moved: which block applies, how its settings come into
// force, the clock and day variables at their boundaries, the 2D-cell locator on a rotated
// non-square domain, and the structure moves toward their targets.

#include <cmath>

#include "network_hydraulics/oc_movement.h"
#include "oc_test.h"

namespace kivran::testing {
namespace {

class OcEvaluation : public OcTest {
 protected:
  // Reads one definition and readies it as the network set-up does.
  nr::OperatingControl& define(const std::string& body, const char* type = "Sluice") {
    // Each under a name of its own: names must differ.
    read(std::string("Define ") + type + " Control == G" + std::to_string(++defined_) + "\n  Gate Speed == 0.1\n" +
         body + "End Define\n");
    nr::OperatingControl& d = def(nr::operating_controls().count());
    d.live_variables = d.variables;
    d.current_settings = d.default_settings;
    return d;
  }
  void set(nr::OperatingControl& d, std::initializer_list<double> values) {
    int k = 1;
    for (double v : values) d.live_variables[static_cast<std::size_t>(k++)].value = v;
  }
  nh::OcModel model_;
  int defined_ = 0;
};

constexpr const char* kChain =
    "  A == 0\n  B == 0\n  Gate Height Fully Open == 2\n  Gate Opening == 0.1\n"
    "  If A > 1\n    Gate Opening == 0.5\n    If B > 1\n      Gate Opening == ++0.3\n    End If\n"
    "  Else If B > 1\n    Gate Opening == 0.7\n  Else\n    Gate Opening == 0.9\n  End If\n"
    "  If A > -100\n    Gate Opening == 1.9\n  End If\n";

TEST_F(OcEvaluation, TheFirstBlockThatHoldsAppliesAndItsNestedBlocksOverride) {
  struct Case {
    double a, b, opening;
  };
  // "++" adds to the settings in force before the evaluation (the defaults here), not to
  // the parent block's 0.5; the second IF at level 1 is never reached after the first.
  for (const Case& c : {Case{0, 0, 0.9}, Case{2, 0, 0.5}, Case{2, 2, 0.4}, Case{0, 2, 0.7}}) {
    nr::operating_controls().definitions.clear();
    nr::OperatingControl& d = define(kChain);
    set(d, {c.a, c.b});
    nh::oc_inputs().time_hours = 1.5;
    nh::eval_operating_control(d, model_);
    EXPECT_NEAR(d.current_settings.parameter(4), c.opening, 1e-12) << c.a << " " << c.b;
    EXPECT_EQ(d.last_change_time, 1.5);
  }
}

TEST_F(OcEvaluation, TwoIfsInARowNoChangeAndNoBlockApplying) {
  nr::OperatingControl& d = define(
      "  A == 0\n  B == 0\n  Gate Opening == 0.1\n"
      "  If A > 1\n    Gate Opening == 0.5\n  End If\n  If B > 1\n    Gate Opening == 0.6\n  End If\n");
  set(d, {2, 2});
  EXPECT_TRUE(nh::run_control_blocks(d));
  EXPECT_DOUBLE_EQ(d.current_settings.parameter(4), 0.5);
  set(d, {0, 2});
  EXPECT_TRUE(nh::run_control_blocks(d));
  EXPECT_DOUBLE_EQ(d.current_settings.parameter(4), 0.6);
  // Nothing holds: the defaults are back in force and the change time stays.
  set(d, {0, 0});
  d.last_change_time = 0.25;
  nh::oc_inputs().time_hours = 3.0;
  nh::eval_operating_control(d, model_);
  EXPECT_DOUBLE_EQ(d.current_settings.parameter(4), 0.1);
  EXPECT_EQ(d.last_change_time, 0.25);

  nr::OperatingControl& f = define(
      "  A == 0\n  B == 0\n  Gate Opening == 0.1\n"
      "  If A > 1\n    Gate Opening == No Change\n    If B > 1\n      Gate Opening == 0.8\n    End If\n  End If\n");
  set(f, {2, 2});
  f.current_settings.parameter(4) = 0.33;
  f.last_change_time = 0.5;
  nh::eval_operating_control(f, model_);
  EXPECT_DOUBLE_EQ(f.current_settings.parameter(4), 0.33);  // frozen, the nested block too
  EXPECT_EQ(f.last_change_time, 0.5);
}

TEST_F(OcEvaluation, ConditionTables) {
  nr::OperatingControl& d = define(
      "  A == 0\n  B == 0\n  C == 0\n  Gate Opening == 0.1\n"
      "  If A > 1 AND B > 1 OR C > 1\n    Gate Opening == 0.5\n  End If\n");
  struct Case {
    double a, b, c;
    bool holds;
  };
  for (const Case& k : {Case{2, 2, 0, true}, Case{2, 0, 0, false}, Case{0, 0, 2, true}, Case{0, 2, 0, false},
                        Case{NAN, 2, 0, false}}) {
    set(d, {k.a, k.b, k.c});
    EXPECT_EQ(nh::run_control_blocks(d), k.holds) << k.a << " " << k.b << " " << k.c;
  }
  // "<>" holds when the two sides differ by more than its tolerance.
  nr::OperatingControl& ne = define("  A == 0\n  Gate Opening == 0.1\n  If A <> 2\n    Gate Opening == 0.5\n  End If\n");
  for (const auto& [a, holds] : {std::pair{2.0000005, false}, std::pair{2.1, true}, std::pair{1.0, true}}) {
    set(ne, {a});
    EXPECT_EQ(nh::run_control_blocks(ne), holds) << a;
  }
}

TEST_F(OcEvaluation, DayOfTheWeekAndTimeOfDayAtTheirBoundaries) {
  nr::OperatingControl& day = define(
      "  Day == DAY WEEK\n  Gate Opening == 0.1\n  If Day = SUN\n    Gate Opening == 0.5\n  End If\n");
  for (const auto& [t, holds] : {std::pair{0.0, true}, std::pair{23.99, true}, std::pair{24.0, false},
                                 std::pair{167.99, false}, std::pair{168.0, true}, std::pair{192.0, false}}) {
    nh::oc_inputs().time_hours = t;
    nh::eval_operating_control(day, model_);
    EXPECT_EQ(day.current_settings.parameter(4) == 0.5, holds) << t;
  }
  nr::OperatingControl& clock = define(
      "  Clock == TIME 24H\n  Gate Opening == 0.1\n  If Clock >= 6 AND Clock < 18\n    Gate Opening == 0.5\n"
      "  End If\n");
  for (const auto& [t, holds] : {std::pair{5.999, false}, std::pair{6.0, true}, std::pair{17.99, true},
                                 std::pair{18.0, false}, std::pair{30.0, true}, std::pair{-1.0, false}}) {
    nh::oc_inputs().time_hours = t;
    nh::eval_operating_control(clock, model_);
    EXPECT_EQ(clock.current_settings.parameter(4) == 0.5, holds) << t;
    EXPECT_DOUBLE_EQ(clock.live_variables[1].value, std::fmod(t, 24.0));
  }
}

TEST_F(OcEvaluation, VariablesFromTheModelWithoutA2dDomain) {
  // HIGHER compares with the level measured when settings last changed; PERIOD counts from it.
  nr::OperatingControl& d = define(
      "  Level == HU\n  Depth == YU\n  Node == H1D N2\n  Since == Period No Change (min)\n  Gate Opening == 0.1\n"
      "  If Level == HIGHER\n    Gate Opening == 0.5\n  End If\n");
  d.live_variables[3].target_index = 2;
  const std::vector<real> nodes = {real(4.0), real(6.5)};
  model_.node_levels = nodes;
  nh::OcInputs& in = nh::oc_inputs();
  in.bed_level = 1.2;
  struct Step {
    double t, hu;
    bool changed;
  };
  for (const Step& s : {Step{1.0, 1.0, true}, Step{1.5, 0.5, false}, Step{2.0, 1.5, true}}) {
    in.time_hours = s.t;
    in.hu = s.hu;
    const double since = s.t - d.last_change_time;
    nh::eval_operating_control(d, model_);
    EXPECT_EQ(d.last_change_time == s.t, s.changed) << s.t;
    EXPECT_DOUBLE_EQ(d.live_variables[2].value, std::max(s.hu - 1.2, 0.0));
    EXPECT_DOUBLE_EQ(d.live_variables[3].value, 6.5);
    EXPECT_DOUBLE_EQ(d.live_variables[4].value, since * 60.0);
  }
}

TEST_F(OcEvaluation, LevelsOfA2dCellAndTheLocatorOnARotatedNonSquareDomain) {
  // Domain 1: 4 cells along the first index (v), 6 along the second (u), 10 m cells, turned
  // 30 degrees about (100, 200); cell codes over the padded 8 x 10 grid.
  const double theta = 30.0 / 180.0 * 3.14159265358979;
  std::vector<std::int32_t> codes1(80, 0), codes2(80, 1);
  nh::OcDomainGrid g1{theta, 100.0, 200.0, 10.0, 4, 6, 8, codes1};
  const auto code1 = [&](int i, int j) -> std::int32_t& { return codes1[static_cast<std::size_t>((j - 1) * 8 + i - 1)]; };
  code1(4, 6) = 1;  // cell (2, 4)
  code1(4, 3) = 1;  // cell (2, 1)
  nh::OcDomainGrid g2{0.0, 1000.0, 1000.0, 5.0, 4, 6, 8, codes2};
  const std::vector<nh::OcDomainGrid> grids = {g1, g2};
  const auto global = [&](double u, double v, double& x, double& y) {
    x = 100.0 + u * std::cos(theta) - v * std::sin(theta);
    y = 200.0 + u * std::sin(theta) + v * std::cos(theta);
  };
  struct Case {
    double u, v;
    std::int32_t i, j, domain;
  };
  // Local (u, v) = (35, 15) is cell (2, 4); u = -5 truncates into the first column.
  for (const Case& c : {Case{35.0, 15.0, 4, 6, 1}, Case{-5.0, 15.0, 4, 3, 1}}) {
    double x = 0.0, y = 0.0;
    global(c.u, c.v, x, y);
    nr::OcVariable v;
    ASSERT_TRUE(nh::locate_oc_2d_cell(v, x, y, grids)) << c.u;
    EXPECT_EQ(v.target_index, c.i);
    EXPECT_EQ(v.cell_j, c.j);
    EXPECT_EQ(v.domain_index, c.domain);
  }
  nr::OcVariable inactive, second;
  double x = 0.0, y = 0.0;
  global(15.0, 35.0, x, y);  // the transposed cell (4, 2): inactive in domain 1
  EXPECT_FALSE(nh::locate_oc_2d_cell(inactive, x, y, {grids.data(), 1}));
  ASSERT_TRUE(nh::locate_oc_2d_cell(second, 1012.0, 1003.0, grids));
  EXPECT_EQ(second.domain_index, 2);
  EXPECT_EQ(second.target_index, 3);  // v = 3 m: first index cell 1
  EXPECT_EQ(second.cell_j, 5);        // u = 12 m: second index cell 3

  // The level of cell (target_index 4, cell_j 6) of domain 1, rows of 8.
  nr::OperatingControl& d = define("  Gate Opening == 0.1\n");
  d.n_variables = 1;
  d.live_variables[1] = {};
  d.live_variables[1].source = 21;
  d.live_variables[1].target_index = 4;
  d.live_variables[1].cell_j = 6;
  d.live_variables[1].domain_index = 1;
  std::vector<real> levels(80, real(0));
  levels[static_cast<std::size_t>((6 - 1) * 8 + 4 - 1)] = real(3.25);
  const std::vector<nh::OcDomainLevels> domains{{levels, 8}};
  model_.domains = domains;
  nh::eval_operating_control(d, model_);
  EXPECT_DOUBLE_EQ(d.live_variables[1].value, 3.25);
}

// ---- movement -----------------------------------------------------------------------------

TEST(OcMovement, OneMoveAndItsState) {
  struct Case {
    double value, target, maximum;
    double moved;
    std::int32_t state;
  };
  // Speed 0.01 over 10 s: at most 0.1.
  for (const Case& c : {Case{0.5, 1.0, 2.0, 0.6, nr::kOcOpening}, Case{0.5, 0.45, 2.0, 0.45, nr::kOcClosing},
                        Case{2.0, 2.0, 2.0, 2.0, nr::kOcFullyOpen}, Case{0.0, 0.0, 2.0, 0.0, nr::kOcClosed},
                        Case{1.0, 1.0, 2.0, 1.0, nr::kOcSteady}, Case{2.0, 2.5, 2.0, 2.1, nr::kOcOpening}}) {
    double v = c.value;
    EXPECT_EQ(nh::move_to_target(v, c.target, 0.01, 10.0, c.maximum), c.state) << c.value << " -> " << c.target;
    EXPECT_NEAR(v, c.moved, 1e-12);
  }
}

nr::OperatingControl controlled(std::int32_t type) {
  nr::OperatingControl d;
  d.oc_type = type;
  return d;
}

TEST(OcMovement, GatesWeirsPumpsAndChannels) {
  // A sluice 0.5 m open aimed at 1.0 m at 0.01 m/s: half a 20 s step moves 0.1 m.
  nr::OperatingControl sluice = controlled(nr::kOcSluice);
  nr::OcSettings& s = sluice.current_settings;
  s.mode(2) = 3;
  s.parameter(2) = 2.0;
  s.parameter(4) = 1.0;
  s.parameter(5) = 0.01;
  sluice.actual_value_1() = 0.5;
  nh::move_oc_structure(sluice, 20.0);
  EXPECT_NEAR(sluice.actual_value_1(), 0.6, 1e-12);
  EXPECT_EQ(sluice.status, nr::kOcOpening);
  // A fraction of 1.7 is clamped and kept; a travel period sets the speed.
  s.parameter(3) = 1.7;
  s.parameter(1) = 100.0;
  nh::move_oc_structure(sluice, 20.0);
  EXPECT_EQ(s.parameter(3), 1.0);
  EXPECT_DOUBLE_EQ(s.parameter(5), 0.02);
  EXPECT_DOUBLE_EQ(s.parameter(4), 2.0);
  EXPECT_NEAR(sluice.actual_value_1(), 0.8, 1e-12);
  // A mode that holds no code leaves it where it is.
  s.mode(2) = kivran::network_reader::kOcUnsetInt;
  sluice.status = 99;
  nh::move_oc_structure(sluice, 20.0);
  EXPECT_NEAR(sluice.actual_value_1(), 0.8, 1e-12);
  EXPECT_EQ(sluice.status, 99);

  // A weir lowering its crest while its width opens is opening; while it closes, variable.
  for (const auto& [width_mode, state] : {std::pair{2, nr::kOcOpening}, std::pair{1, nr::kOcVariable}}) {
    nr::OperatingControl weir = controlled(nr::kOcWeir);
    nr::OcSettings& w = weir.current_settings;
    w.mode(1) = 2;
    w.mode(2) = width_mode;
    w.parameter(2) = 2.0;
    w.parameter(3) = 5.0;
    w.parameter(8) = 0.01;
    w.parameter(9) = 0.05;
    weir.actual_value_1() = 2.0;
    weir.actual_value_2() = 3.0;
    nh::move_oc_structure(weir, 20.0);
    EXPECT_NEAR(weir.actual_value_1(), 1.9, 1e-12);
    EXPECT_NEAR(weir.actual_value_2(), width_mode == 2 ? 3.5 : 2.5, 1e-12);
    EXPECT_EQ(weir.status, state);
  }

  // A pump of 2 pumps of 2 m3/s switched on ramps to 4 over 30 s; stopping ramps down.
  nr::OperatingControl pump = controlled(nr::kOcPump);
  nr::OcSettings& p = pump.current_settings;
  p.mode(1) = 1;
  p.mode(2) = 1;
  p.parameter(4) = 2.0;
  p.parameter(5) = 2.0;
  pump.actual_value_1() = 0.0;
  // Starting while the ramp runs; once at full flow the channel pass's state stays.
  const std::pair<double, std::int32_t> passes[] = {
      {4.0 / 3.0, nr::kOcStarting}, {8.0 / 3.0, nr::kOcStarting}, {4.0, nr::kOcStarting}, {4.0, nr::kOcConstant}};
  for (const auto& [flow, state] : passes) {
    pump.status = nr::kOcConstant;  // as the channel pass sets it
    nh::move_oc_structure(pump, 20.0);
    EXPECT_NEAR(pump.actual_value_1(), flow, 1e-12);
    EXPECT_DOUBLE_EQ(p.parameter(3), 4.0 / 30.0);
    EXPECT_EQ(pump.status, state);
  }
  p.mode(1) = 0;
  pump.status = nr::kOcConstant;
  nh::move_oc_structure(pump, 20.0);
  EXPECT_NEAR(pump.actual_value_1(), 8.0 / 3.0, 1e-12);
  EXPECT_EQ(pump.status, nr::kOcStopping);

  // A horizontal double culvert gate moves twice as far as a single one.
  for (const auto& [gate, moved] : {std::pair{3, 0.1}, std::pair{4, 0.2}}) {
    nr::OperatingControl c = controlled(nr::kOcCulvert);
    c.gate_type = gate;
    c.current_settings.mode(2) = 2;
    c.current_settings.parameter(3) = 3.0;
    c.current_settings.parameter(6) = 0.01;
    c.actual_value_2() = 1.0;
    nh::move_oc_structure(c, 20.0, {2.5, 1.2});
    EXPECT_NEAR(c.actual_value_2(), 1.0 + moved, 1e-12);
    EXPECT_DOUBLE_EQ(c.actual_value_1(), 1.2);  // soffit minus invert
  }

  // A Q channel aimed at a flow beyond its fully-open flow stops at it.
  nr::OperatingControl q = controlled(nr::kOcQChannel);
  q.current_settings.mode(1) = 3;
  q.current_settings.parameter(2) = 9.0;
  q.current_settings.parameter(3) = 0.5;
  q.actual_value_2() = 6.0;
  q.actual_value_1() = 5.0;
  nh::move_oc_structure(q, 20.0);
  EXPECT_DOUBLE_EQ(q.current_settings.parameter(2), 6.0);
  EXPECT_DOUBLE_EQ(q.actual_value_1(), 6.0);
  EXPECT_EQ(q.status, nr::kOcOpening);
}

}  // namespace
}  // namespace kivran::testing
