// The inputs the step loads from the set-up's tables, each shown by what it drives in a run:
// boundaries from the 1D boundary tables through the set-up's own slot check (a constant
// inflow filling a tank, a level series held at a node, a QT region shared among its nodes),
// and structures from the structure, curve and bridge tables (a WB weir on its row, a pump on
// its curve, an M channel on its matrix, a B bridge on its loss table) under each 2013 pass.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>

#include "../../network_reader/tests/network_reader_test.h"
#include "boundary_database/bc_1d_tables.h"
#include "kivran/module_reset.h"
#include "network_fixture.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_outputs/special_channel_steps.h"
#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/structure_terms_f.h"
#include "network_reader/channel_structures.h"
#include "network_reader/pit_phases.h"
#include "network_setup/bc_checks_install.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;
namespace bd = kivran::boundary_database;

constexpr std::initializer_list<nh::JoldaVariant> kAllVariants = {
    nh::JoldaVariant::legacy, nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f};

class NetworkInputs : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    reset_all_modules();
  }
  void TearDown() override {
    nh::jolda_phases().reset();
    reset_all_modules();
    NetworkReaderTest::TearDown();
  }

  // Boundary tables for the network's nodes, sized for `c`.
  static bd::Bc1dTables& bc_tables(const bd::Bc1dCounts& c) {
    bd::Bc1dTables& t = bd::network_bc_tables();
    t.allocate(c, nr::network_1d().total_node_count, 10, c.qt);
    return t;
  }
  static void hold_level(bd::Bc1dTables& t, std::int32_t node, double level) {
    const int k = ++t.used.hs;
    t.hs_node[static_cast<std::size_t>(k - 1)] = node;
    t.hs_coef[static_cast<std::size_t>(k - 1)] = {static_cast<real>(level), 0, 0, 0, 0, 0};
    t.node_kind[static_cast<std::size_t>(node - 1)] = 1;
  }
  // The set-up's slot check, then the run-start load again (the fixture's step).
  static void reload(double dt = 1.0) {
    bool error = false;
    network_setup::check_network_bcs(error);
    ASSERT_FALSE(error);
    nr::JoldaOptions o = nr::jolda_options();
    o.timestep = dt;
    nh::load_jolda_state(nr::network_1d(), o, 1, 0, nh::jolda_state(), nh::head_solve_data());
    nh::jolda_state().empty_depth = 0.001;
  }
  // The run-start call, then `steps` predictor and full step calls.
  static void run(nh::JoldaVariant v, int steps) {
    // The passes load their records from the set-up's tables afresh for each network.
    nh::channel_pass_data().reset();
    nh::legacy_variant_data().reset();
    nh::jolda_phases().reset();
    nh::JoldaState& s = nh::jolda_state();
    s.variant = v;
    std::int32_t warnings = 0;
    nh::JoldaCall start;
    start.run_start = true;
    ASSERT_EQ(nh::jolda_step(s, start, warnings), 0);
    nh::JoldaCall pred, full;
    pred.predictor = true;
    for (int k = 0; k < steps; ++k) {
      ASSERT_EQ(nh::jolda_step(s, pred, warnings), 0) << "predictor of step " << k;
      ASSERT_EQ(nh::jolda_step(s, full, warnings), 0) << "step " << k;
    }
  }
  // Two tanks held at h1 and h2 by level boundaries, joined by a structure of type `kind`
  // over a 5 m wide section `height` high whose data `tables` stores; after 300 s under each
  // of `variants` (the 2013 passes unless given) `check` reads the step's state.
  template <class Tables, class Check>
  static void held_structure(std::int32_t kind, const char* label, double height, double h1, double h2,
                             Tables&& tables, Check&& check,
                             std::initializer_list<nh::JoldaVariant> variants = {nh::JoldaVariant::routines_2013,
                                                                                 nh::JoldaVariant::method_f}) {
    for (const nh::JoldaVariant v : variants) {
      SCOPED_TRACE("variant " + std::to_string(static_cast<int>(v)));
      TwoTankLayout layout;
      layout.channel = {5.0, 10.0, 0.0, 0.0, height};
      build_two_tank_network(layout);
      nr::Channel1d& ch = nr::network_1d().channel(1);
      ch.kind = kind;
      ch.type_label = label;
      tables(ch);
      bd::Bc1dCounts c;
      c.hs = 2;
      bd::Bc1dTables& t = bc_tables(c);
      hold_level(t, 1, h1);
      hold_level(t, 2, h2);
      reload();
      run(v, 300);
      check(nh::jolda_state());
    }
  }
  // The channel's only curve: a straight line from q0 at depth 0 to q1 at depth `top`.
  static void straight_curve(nr::Channel1d& ch, const char* name, double top, double q0, double q1,
                             double flow_area = 0.0) {
    network_outputs::PitInletCurve c;
    c.name = name;
    c.point_count = 2;
    c.depth = {0.0, top};
    c.discharge = {q0, q1};
    c.slope = {static_cast<real>((q1 - q0) / top), real(0)};
    c.c1 = c.c2 = {real(0), real(0)};
    c.flow_area = flow_area;
    network_outputs::pit_inlet_curves().assign(1, c);
    ch.curve_index = 1;
  }
  // The channel's bed above both tanks: no flow between them.
  static void lift_channel() {
    std::vector<real>& level = nr::network_1d().channel(1).section.level;
    for (real& z : level) z += real(50);
  }
};

// T1 takes 2 m3/s from a QS boundary (ramp 0); T2 follows a level series from 1.0 m at 0 h to
// 3.0 m at 1 h. The channel is closed off (dry bed above both levels), so T1 fills by Q dt / A.
TEST_F(NetworkInputs, ConstantInflowAndLevelSeriesFromTheBoundaryTables) {
  TwoTankLayout layout;
  layout.mean_depth = 2.0;
  build_two_tank_network(layout);
  lift_channel();
  bd::Bc1dCounts c;
  c.qs = 1;
  c.ht = 1;
  c.max_ht = 2;
  bd::Bc1dTables& t = bc_tables(c);
  t.used.qs = 1;
  t.qs_node[0] = 1;
  t.qs_p1[0] = 0;
  t.qs_p2[0] = 2;
  t.node_kind[0] = 2;
  t.used.ht = 1;
  t.ht.node[0] = 2;
  t.ht.n_points[0] = 2;
  t.ht.xs(1)[0] = 0;
  t.ht.xs(1)[1] = 1;
  t.ht.ys(1)[0] = 1;
  t.ht.ys(1)[1] = 3;
  t.ht.coefs(1, 1)[0] = 2;  // the segment's slope, as the store's fit leaves it
  t.node_kind[1] = 1;
  reload();

  nh::JoldaState& s = nh::jolda_state();
  nh::HeadSolveData& h = nh::head_solve_data();
  EXPECT_EQ(h.bc_type[0], 2);
  EXPECT_EQ(h.bc_entries[0][0], 1);
  EXPECT_EQ(h.bc_type[1], 1);
  EXPECT_EQ(h.bc_entries[1][0], 1);  // the first level entry after no harmonic ones
  const double h1 = s.node_level[0], area = s.node_plan_area[0];
  for (const nh::JoldaVariant v : {nh::JoldaVariant::routines_2013, nh::JoldaVariant::method_f}) {
    SCOPED_TRACE("variant " + std::to_string(static_cast<int>(v)));
    build_two_tank_network(layout);
    lift_channel();
    reload();
    run(v, 900);  // a quarter of an hour
    EXPECT_NEAR(s.node_level[0], h1 + 2.0 * 900.0 / area, 1e-4);
    EXPECT_NEAR(s.node_level[1], 1.5, 1e-4);
  }
}

// Channel 1's weir row: C 0.6, Ex 1.5, of the given weir type code.
void free_weir_row(nr::Channel1d& ch, int type_code) {
  nr::StructureTables& st = nr::structure_tables();
  st.weirs.assign(1, {});
  st.weirs[0].channel = 1;
  st.weir(1).at(1) = real(0.6);
  st.weir(1).at(2) = real(1);
  st.weir(1).at(4) = real(1.5);
  st.weir(1).at(7) = real(1.5);
  st.weir(1).at(8) = real(0.385);
  st.weir(1).at(9) = real(type_code);
  ch.weir_row = 1;
}

// A free WB weir, B 5 m, C 0.6, Ex 1.5, E 0.5 m: Q = 0.942809 C sqrt(g) B E^1.5 = 3.13 m3/s,
// under the original routine too (which has no rule of its own for the WB kind); two such
// weirs side by side (Number_of 2) carry twice that.
TEST_F(NetworkInputs, WbWeirFlowsByItsRow) {
  for (const std::int32_t units : {1, 2}) {
    SCOPED_TRACE("units " + std::to_string(units));
    const auto row = [units](nr::Channel1d& ch) {
      free_weir_row(ch, 12);
      ch.barrels = units;
    };
    held_structure(
        12, "WB", 2.0, 0.5, 0.0, row,
        [units](const nh::JoldaState& s) {
          const double expected = 0.942809 * 0.6 * std::sqrt(s.g) * 5.0 * std::pow(0.5, 1.5) * units;
          EXPECT_NEAR(expected, 3.13 * units, 0.005 * units);
          EXPECT_NEAR(s.channel_velocity[0] * s.channel_area[0], expected, 0.005 * expected);
        },
        kAllVariants);
  }
}

// A free WW weir on its own section (5 m wide from its crest), C 0.6, E 0.5 m: the flow area at
// the upstream level, 2.5 m2, at the speed 0.942809 C sqrt(g E) gives the same 3.13 m3/s.
TEST_F(NetworkInputs, WwWeirFlowsOverItsSection) {
  const auto row = [](nr::Channel1d& ch) { free_weir_row(ch, 20); };
  held_structure(
      20, "WW", 2.0, 0.5, 0.0, row,
      [](const nh::JoldaState& s) {
        const double expected = 2.5 * 0.942809 * 0.6 * std::sqrt(s.g * 0.5);
        EXPECT_NEAR(s.channel_velocity[0] * s.channel_area[0], expected, 0.005 * expected);
      },
      kAllVariants);
}

// A pump from T1 (2.0 m, its inlet full above 1.0 m) to T2 (3.0 m): head 1 m on the curve
// Q = 2 (1 - h / 5) gives 1.6 m3/s.
TEST_F(NetworkInputs, PumpRunsOnItsCurve) {
  const auto curve = [](nr::Channel1d& ch) { straight_curve(ch, "P1", 5.0, 2.0, 0.0); };
  // The pump discharges through row 2 of its area column (5 m2); the level update then gives
  // the channel its pipe area, so the flow is read at the pump's own area.
  held_structure(
      5, "P ", 1.0, 2.0, 3.0, curve,
      [](const nh::JoldaState& s) { EXPECT_NEAR(s.channel_velocity[0] * 5.0, 1.6, 0.005 * 1.6); }, kAllVariants);
}

// A Q channel 2 m wide, three side by side (Number_of 3), on the curve Q = 2 h with a cap of
// 100 m2: a head of 0.5 m gives 1 m3/s through 0.5 x 2 = 1 m2 of one unit, so 1 m/s over
// 2 x 3 x 1 = 6 m2: the curve's flow times its width and its number, and the speed over the
// channel's own width whatever the widths of the section under it (5 m here).
TEST_F(NetworkInputs, QChannelScalesItsCurveByItsWidthAndNumber) {
  const auto curve = [](nr::Channel1d& ch) {
    straight_curve(ch, "Q1", 2.0, 0.0, 4.0, 100.0);
    ch.structure_width = real(2);
    ch.width_multiplier = real(2);
    ch.n_units = real(3);
    ch.barrels = 3;
  };
  held_structure(
      6, "Q ", 4.0, 1.5, 1.0, curve,
      [](const nh::JoldaState& s) {
        EXPECT_NEAR(s.channel_velocity[0], 1.0, 1e-3);
        EXPECT_NEAR(s.channel_area[0], 6.0, 1e-3);
      },
      {nh::JoldaVariant::legacy});
  // The 2013 routines' QC channel measures its head over its section's bed (0 m): 1.5 m gives
  // 3 m3/s through 1.5 x 2 = 3 m2 of one unit (1 m/s; its section's 5 m would give 0.4 m/s),
  // and its area is that times its width and its number, 18 m2.
  held_structure(
      23, "QC", 4.0, 1.5, 1.0, curve,
      [](const nh::JoldaState& s) {
        EXPECT_NEAR(s.channel_velocity[0], 1.0, 1e-3);
        EXPECT_NEAR(s.channel_area[0], 18.0, 1e-3);
      });
}

// A Q pit on the curve Q = 2 h up to 1 m with a 4 m2 flow area, 2 m wide, its outlet 0.5 m by
// 0.4 m (c = 0.1), its levels 3 m and 1 m over its invert at 0: the head 2 + 0.1 = 2.1 m is past
// the curve's top. With the curve's entry width 0.5 m the pit flows as an orifice,
// Q = 0.5 x 0.4 x 1 x sqrt(2 g (2.1 - 0.4)) = 1.155058 m3/s over min(3 x 2, 4) = 4 m2; with none
// it keeps the curve's last flow, 2 m3/s.
TEST_F(NetworkInputs, QPitAboveItsCurveFlowsThroughItsEntryWidth) {
  struct Case {
    double entry_width, V;
    const char* regime;
  };
  const double orifice = 0.5 * 0.4 * std::sqrt(2 * 9.81 * 1.7);
  for (const Case& k : {Case{0.5, orifice / 4, " O"}, Case{0.0, 0.5, " T"}}) {
    SCOPED_TRACE(k.regime);
    reset_all_modules();
    build_two_tank_network(TwoTankLayout{});
    straight_curve(nr::network_1d().channel(1), "QP1", 1.0, 0.0, 2.0, 4.0);
    network_outputs::pit_inlet_curves()[0].entry_width = k.entry_width;
    nh::load_structure_curves(nr::network_1d(), nh::structure_curves());
    nh::ChannelStructureInputs in;
    in.curve = 1;
    in.width = real(2);
    nh::FlowMatrixCopy matrix;
    nh::MethodFCall c;
    nh::set_structure_call_data(in, 1, matrix, c);
    EXPECT_NEAR(c.depth_discharge.orifice_width, k.entry_width, 1e-6);
    EXPECT_EQ(c.B, real(2));
    const structure_hydraulics::RuleSettings set;
    c.set = &set;
    c.type_code = 24;
    c.H1 = real(3);
    c.H2 = real(1);
    c.zo = real(1);
    c.depth_discharge.outlet_pipe = true;
    c.depth_discharge.pipe_w = real(0.5);
    c.depth_discharge.pipe_d = real(0.4);
    c.limit = real(100);
    c.time_step = c.time_step_1d = real(10);
    nh::conchn_2_method_f(c);
    EXPECT_NEAR(c.V, k.V, 1e-5);
    EXPECT_NEAR(c.A, 4.0, 1e-5);
    EXPECT_EQ(c.regime, k.regime);
  }
}

// An M channel at grid points of its matrix: H1 = 2 on the node-1 axis and H2 = 0 on the
// node-2 axis give element (1, 2): 20 m3/s through 10 m2, under every variant.
TEST_F(NetworkInputs, MatrixChannelReturnsItsGridValues) {
  const auto matrix = [](nr::Channel1d& ch) {
    nr::FlowMatrix m;
    m.channel = 1;
    m.type = "M";
    m.y1 = {real(1), real(2)};
    m.y2 = {real(0), real(1)};
    m.q = {{real(10), real(20)}, {real(5), real(15)}};
    m.area = {{real(8), real(10)}, {real(6), real(9)}};
    nr::structure_tables().matrices.assign(1, m);
    ch.matrix_number = 1;
  };
  held_structure(
      4, "M ", 4.0, 2.0, 0.0, matrix, [](const nh::JoldaState& s) { EXPECT_NEAR(s.channel_velocity[0], 2.0, 0.005 * 2.0); },
      kAllVariants);
}

// A B bridge on its loss table (K 0.5 at every level, factor 1): 0.1 m of head over 2.1 m
// gives V = sqrt(2 g / 0.5 x 0.1), under the original routine too.
TEST_F(NetworkInputs, BridgeFlowsByItsLossTable) {
  const auto table = [](nr::Channel1d&) {
    network_outputs::SpecialChannelTables& sp = network_outputs::special_channel_tables();
    sp = {};
    sp.max_bridge_table_points = 2;
    network_outputs::BridgeEntry& b = sp.bridge(++sp.n_bridge_entries);
    b.channel = 1;
    b.n_points = 2;
    b.levels = {0.0, 5.0};
    b.losses = {0.5, 0.5};
    b.inverse_factor = 1.0;
  };
  held_structure(1, "B ", 5.0, 2.1, 2.0, table, [](const nh::JoldaState& s) {
    const double expected = std::sqrt(2.0 * s.g / 0.5 * 0.1);
    EXPECT_NEAR(s.channel_velocity[0], expected, 0.005 * expected);
  }, kAllVariants);
}

// A QT region of 30 m3/s owned by N1 over N1 to N3: the run start shares it out, 10 each.
TEST_F(NetworkInputs, QtRegionSharedFromTheBoundaryTables) {
  ChainLayout layout;
  layout.channels = 2;
  build_chain_network(layout);
  bd::Bc1dCounts c;
  c.qt = 1;
  c.max_qt = 2;
  bd::Bc1dTables& t = bc_tables(c);
  t.used.qt = 1;
  t.qt.node[0] = 1;
  t.qt.n_points[0] = 2;
  t.qt.xs(1)[0] = 0;
  t.qt.xs(1)[1] = 10;
  t.qt.ys(1)[0] = 30;
  t.qt.ys(1)[1] = 30;
  t.qt_names[0] = "Catchment";
  t.node_kind[0] = 2;
  t.slot(1, 1) = -1;
  t.slot(2, 1) = 1;
  t.slot(3, 1) = 1;
  reload();
  const nh::HeadSolveData& h = nh::head_solve_data();
  EXPECT_EQ(h.qt_refs[0][0], -1);
  EXPECT_EQ(h.qt_refs[1][0], 1);
  EXPECT_EQ(h.qt_region_names[0], "Catchment");
  run(nh::JoldaVariant::method_f, 0);
  ASSERT_EQ(h.boundaries.flow_series.size(), 1u);
  EXPECT_NEAR(h.boundaries.flow_series[0].v[0], 10.0, 1e-5);
  EXPECT_NEAR(h.boundaries.flow_series[0].v[1], 10.0, 1e-5);
}


// A pit draining into a virtual pipe: the set-up's pit phase marks its outlet node 12, and the
// step holds that node at its bed while T1, held at 2.0 m, pours into it.
TEST_F(NetworkInputs, VirtualPipeOutletHeldAtItsBed) {
  for (const nh::JoldaVariant v : kAllVariants) {
    SCOPED_TRACE("variant " + std::to_string(static_cast<int>(v)));
    TwoTankLayout layout;
    build_two_tank_network(layout);
    nr::Channel1d& ch = nr::network_1d().channel(1);
    ch.pit_channel = true;
    ch.pit_record = -1;
    nr::set_unconnected_pits();
    ASSERT_EQ(nr::network_1d().node(2).pit_type, 12);
    bd::Bc1dCounts c;
    c.hs = 1;
    hold_level(bc_tables(c), 1, 2.0);
    reload();
    EXPECT_EQ(nh::head_solve_data().check_code[1], 12);
    run(v, 60);
    const nh::JoldaState& s = nh::jolda_state();
    EXPECT_GT(s.channel_velocity[0], 0.1);
    EXPECT_DOUBLE_EQ(s.node_level[1], s.node_bottom[1]);
  }
}

// The run start classes each node by its channels (2: culverts only) and keeps the classes, so
// that a culvert reads the class of its inlet node under each routine.
TEST_F(NetworkInputs, NodeClassesReachTheCulverts) {
  TwoTankLayout layout;
  build_two_tank_network(layout);
  nr::network_1d().channel(1).kind = 7;
  reload();
  run(nh::JoldaVariant::method_f, 0);
  const nh::HeadSolveData& h = nh::head_solve_data();
  ASSERT_EQ(h.node_class.size(), 2u);
  EXPECT_EQ(h.node_class[0], 2);
  EXPECT_EQ(h.node_class[1], 2);
  const nh::ChannelPassData& p = nh::channel_pass_data();
  EXPECT_EQ(p.culvert[0].inlet_code1, 2);
  EXPECT_EQ(p.culvert[0].inlet_code2, 2);
}

}  // namespace
}  // namespace kivran::testing
