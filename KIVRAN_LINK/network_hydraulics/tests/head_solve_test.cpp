// The 1D head solve on small networks: continuity with the storage re-evaluation in both
// forms, levels imposed by boundaries (ramped), by the 2D model and by an external scheme
// (none before its first value), the head-change limiter learning only on final forms and its
// clipped water counted as error, negative depths, QT lists and the status characters.

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_hydraulics/head_solve.h"
#include "time_step/mass_balance.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;

class HeadSolve : public NetworkReaderTest {
 protected:
  void SetUp() override {
    NetworkReaderTest::SetUp();
    core::message_channels().stderr_level = 2;  // warnings echoed where the test reads them
    // Three nodes without channels; node 1 has area 100 + 100 h over levels 0 to 2.
    s_.allocate(3, 1, 1);
    h_.allocate(3, 1, 2);
    nr::network_1d().allocate(3, 1, 1);
    for (int n = 1; n <= 3; ++n) {
      nr::network_1d().node(n).id = std::string(1, 'N').append(std::to_string(n));
      nh::NodeStorage& st = h_.storage[static_cast<std::size_t>(n - 1)];
      st.level = {0, 2};
      st.area = {100, 300};
      st.area_b = {100, 0};
      st.area_c = st.area_d = {0, 0};
      st.volume = {0, 400};
      s_.node_level[static_cast<std::size_t>(n - 1)] = 0.5;
      s_.node_plan_area[static_cast<std::size_t>(n - 1)] = 150.0;
    }
    h_.depth_limit_factor = 1.0;
    s_.empty_depth = 0.05;
  }
  double solve(bool final, double dt, double time = 3600.0) {
    nh::PhaseForm f;
    f.final = final;
    f.dt = dt;
    f.time = time;
    nh::hedtry(s_, h_, f, warnings_);
    return final ? s_.node_level[0] : s_.node_level_predictor[0];
  }
  void constant_inflow(double q) {
    h_.boundaries.constant_flow = {{q, 0.0}};
    h_.bc_type[0] = 2;
    h_.bc_entries[0] = {1};
  }
  std::string status(int n) const { return {h_.status[static_cast<std::size_t>(n - 1)][0], h_.status[static_cast<std::size_t>(n - 1)][1]}; }
  nh::JoldaState s_;
  nh::HeadSolveData h_;
  std::int32_t warnings_ = 0;
};

TEST_F(HeadSolve, ContinuityWithTheStorageReevaluation) {
  // Final form: dh0 = 30 x 10 / 150 = 2; at 2.5 (above the table) the area is 300, so
  // dh = 900 / (300 + 300) = 1.5, and again at 2.0.
  constant_inflow(30.0);
  EXPECT_NEAR(solve(false, 5.0), 0.5 + 450.0 / (300.0 + 250.0), 1e-6);  // first form: one pass
  EXPECT_NEAR(solve(true, 10.0), 2.0, 1e-6);
  EXPECT_EQ(status(1), "  ");  // at the full level, not above it
  h_.depth_limit_factor = 0.9;
  s_.node_level[0] = 0.5;
  solve(true, 10.0);
  EXPECT_EQ(status(1), " F");
  // Nodes without channels, boundaries or inflow keep their level.
  EXPECT_EQ(s_.node_level[1], 0.5);
  EXPECT_EQ(status(2), "  ");
  // A change below the re-evaluation threshold is plain continuity.
  s_.node_level[0] = 0.5;
  constant_inflow(1.0);
  EXPECT_NEAR(solve(true, 10.0), 0.5 + 10.0 / 150.0, 1e-12);
}

TEST_F(HeadSolve, ImposedLevels) {
  // A water-level boundary without entries sits at max(0, bed); the bed is 0.
  h_.bc_type[0] = 1;
  EXPECT_EQ(solve(true, 10.0), 0.0);
  EXPECT_EQ(status(1), " E");
  // A level series ramped over 2 h from the run start: half-way at 1 h.
  h_.boundaries.level_series = {{{0, 10}, {1.2, 1.2}, {0, 0}, {0, 0}, {0, 0}, false, 1, 2.0}};
  h_.bc_entries[0] = {1};
  EXPECT_NEAR(solve(true, 10.0, 3600.0), 0.6, 1e-6);
  // A harmonic level: A0 + A1 sin(w t), no ramp.
  h_.boundaries.harmonic = {{1.0, 0.5, 0.001, 0, 0, 0, 0.0}};
  EXPECT_NEAR(solve(true, 10.0, 1000.0), 1.0 + 0.5 * std::sin(1.0), 1e-6);
  // A node held at its bed.
  h_.check_code[1] = 12;
  nh::hedtry(s_, h_, {true, 10.0, 3600.0, 0.0}, warnings_);
  EXPECT_EQ(s_.node_level[1], 0.0);

  // An SX level of the 2D model, weighted between its previous and current values.
  s_.node_sx_domain[2] = 2;
  h_.domain_weight = {1.0, 0.25};
  nh::head_link_queries().sx_level = [](std::int32_t, std::int32_t) { return 1.5; };
  h_.sx_level[2] = 1.0;
  nh::hedtry(s_, h_, {true, 10.0, 3600.0, 0.0}, warnings_);
  EXPECT_NEAR(s_.node_level[2], 1.0 + 0.5 * 0.25, 1e-6);
  nh::head_link_queries().reset();
}

TEST_F(HeadSolve, ExternalSchemeValuesNoneBeforeTwo) {
  struct Case {
    std::array<double, 4> v;
    double hours;
    bool has;
    double value;
  } cases[] = {
      {{-99999, -99999, -99999, -99999}, 1.0, false, 0.0},  // nothing handed over yet
      {{-99999, 4.0, -99999, 0.5}, 1.0, true, 4.0},         // one value: the newest
      {{2.0, 4.0, 1.0, 2.0}, 1.5, true, 3.0},
      {{2.0, 4.0, 1.0, 2.0}, 2.0, true, 4.0},
      {{2.0, 4.0, 1.0, 2.0}, 2.5, true, 5.0},  // extended, not clamped
  };
  for (const Case& c : cases) {
    double v = -1.0;
    EXPECT_EQ(nh::external_value(c.v, c.hours, true, "x1D-JOLDA: test.", v), c.has);
    if (c.has) {
      EXPECT_NEAR(v, c.value, 1e-12);
    }
  }
  // Only the time past the newest value is warned of.
  EXPECT_NE(out().find("x1D-JOLDA: test.  1.50000000  1.00000000"), std::string::npos) << out();
  EXPECT_EQ(out().find("x1D-JOLDA: test.  1.00000000  1.00000000"), std::string::npos);
  // A level-linked node with nothing handed over solves continuity instead (dh 0.1 is
  // re-evaluated: 3 x 15 / (2 x 150 + 160)).
  s_.node_x1d_kind[0] = 1;
  constant_inflow(1.5);
  EXPECT_NEAR(solve(false, 10.0), 0.5 + 45.0 / 460.0, 1e-6);  // one pass in the first form
}

TEST_F(HeadSolve, LimiterLearnsOnFinalFormsAndCountsWhatItHolds) {
  h_.head_limit_on = true;
  h_.head_limit_cap = 0.4;
  h_.head_limit_floor = 0.05;
  h_.head_creep = 2.0;
  h_.mass_balance_on = true;
  h_.head_limit[0] = 0.1;
  h_.reevaluation_threshold = 99.0;
  time_step::mass_balance_ledger_1d().reset();
  constant_inflow(3.0);  // dh = 0.2 at dt 10
  EXPECT_NEAR(solve(false, 10.0), 0.6, 1e-12);  // first form: clipped, no learning
  EXPECT_EQ(h_.limiter_state[0], 0);
  EXPECT_EQ(status(1), "L ");
  EXPECT_NEAR(solve(true, 10.0), 0.6, 1e-12);  // state 0: clipped to 0.1, state +1
  EXPECT_EQ(h_.limiter_state[0], 1);
  EXPECT_EQ(h_.head_limit[0], 0.1);
  // The held-back 0.1 m over 150 m2 is the node's error.
  EXPECT_NEAR(h_.error_rate[0], -0.1 * 150.0 / 10.0, 1e-9);
  EXPECT_EQ(h_.error_count[0], 1);
  // The boundary's inflow reached each report set of the 1D account once (final forms only).
  for (const time_step::Volumes1D& set : time_step::mass_balance_ledger_1d().sets)
    EXPECT_NEAR(set.in[time_step::k1DFlow], 30.0, 1e-9);
  time_step::mass_balance_ledger_1d().reset();
  s_.node_level[0] = 0.5;
  EXPECT_NEAR(solve(true, 10.0), 0.7, 1e-12);  // state +1 and dh above: grows to 0.2
  EXPECT_EQ(h_.head_limit[0], 0.2);
  EXPECT_EQ(h_.limiter_state[0], 1);
  // State +1 and a fall past the limit: it shrinks (to 0.1), the state follows the fall.
  s_.node_level[0] = 1.5;
  constant_inflow(-4.5);  // dh = -0.3
  EXPECT_NEAR(solve(true, 10.0), 1.4, 1e-12);
  EXPECT_EQ(h_.head_limit[0], 0.1);
  EXPECT_EQ(h_.limiter_state[0], -1);
}

TEST_F(HeadSolve, ALevelBoundaryBooksWhatItsChannelsBringAsOutflow) {
  // Channel 1 runs from node 2 down to node 1, a water-level boundary at its bed, carrying
  // 1 m/s over 2 m2 at both time levels: 2 m3/s leave the network through the boundary.
  s_.node_channel_list = {1, 1, 0};
  s_.channel_us_node = {2};
  s_.channel_ds_node = {1};
  s_.channel_velocity = s_.channel_velocity_predictor = {1.0};
  s_.channel_area = s_.channel_area_prev = {2.0};
  h_.bc_type[0] = 1;
  h_.mass_balance_on = true;
  time_step::mass_balance_ledger_1d().reset();
  solve(true, 10.0);
  for (const time_step::Volumes1D& set : time_step::mass_balance_ledger_1d().sets) {
    EXPECT_NEAR(set.out[time_step::k1DHead], 20.0, 1e-9);
    EXPECT_NEAR(set.in[time_step::k1DHead], 0.0, 1e-12);
  }
  // Reversed, the boundary feeds the channel.
  s_.channel_velocity = s_.channel_velocity_predictor = {-1.0};
  time_step::mass_balance_ledger_1d().reset();
  solve(true, 10.0);
  EXPECT_NEAR(time_step::mass_balance_ledger_1d().sets[0].in[time_step::k1DHead], 20.0, 1e-9);
  EXPECT_NEAR(time_step::mass_balance_ledger_1d().sets[0].out[time_step::k1DHead], 0.0, 1e-12);
  time_step::mass_balance_ledger_1d().reset();
}

// A node whose level is imposed takes in what its HX cells bring (2 m3/s over 10 s) and its
// imposed level books it out again: held at its bed, at an external scheme's level (which
// takes the flow on with the channels') and at a water-level boundary, which books an external
// scheme's flow (1 m3/s) out with it.
TEST_F(HeadSolve, AnImposedLevelTakesOutWhatItsHxCellsBring) {
  enum class By { bed, external_level, boundary, boundary_with_external_flow };
  struct Case {
    const char* what;
    By by;
    int kind;  // the 1D account's kind of the imposed level
    double level, handed_on, booked_out;  // handed on to the external scheme, m3/s; booked out, m3
  };
  const Case cases[] = {{"held at its bed", By::bed, time_step::k1DHead, 0.0, 0.0, 20.0},
                        {"external level", By::external_level, time_step::k1DOutsideH, 1.25, 2.0, 20.0},
                        {"level boundary", By::boundary, time_step::k1DHead, 0.0, 0.0, 20.0},
                        {"level boundary with an external flow", By::boundary_with_external_flow,
                         time_step::k1DHead, 0.0, 0.0, 30.0}};
  nh::head_link_queries().qx_flow = [](std::int32_t, std::int32_t) { return 2.0; };
  h_.auto_hx_qx = true;
  h_.mass_balance_on = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    s_.node_level[0] = 0.5;
    s_.node_x1d_kind[0] = h_.check_code[0] = h_.bc_type[0] = 0;
    h_.linked_volume[0] = 0.0;
    s_.node_hx_domains[0] = {1, 0};
    switch (c.by) {
      case By::bed:
        h_.check_code[0] = 12;
        break;
      case By::external_level:
        s_.node_x1d_kind[0] = 1;
        s_.node_x1d_values[0] = {1.25, 1.25, 0.0, 2.0};
        break;
      case By::boundary_with_external_flow:
        s_.node_x1d_kind[0] = 2;
        s_.node_x1d_values[0] = {1.0, 1.0, 0.0, 2.0};
        [[fallthrough]];
      case By::boundary:
        h_.bc_type[0] = 1;
        break;
    }
    time_step::mass_balance_ledger_1d().reset();
    EXPECT_NEAR(solve(true, 10.0), c.level, 1e-12);
    EXPECT_NEAR(h_.linked_volume[0], 20.0, 1e-12);
    EXPECT_NEAR(s_.node_x1d_hx_inflow[0], c.handed_on, 1e-12);
    for (const time_step::Volumes1D& set : time_step::mass_balance_ledger_1d().sets) {
      EXPECT_NEAR(set.in[time_step::k1DHx2D], 20.0, 1e-9);
      EXPECT_NEAR(set.out[static_cast<std::size_t>(c.kind)], c.booked_out, 1e-9);
      EXPECT_NEAR(set.in[static_cast<std::size_t>(c.kind)], 0.0, 1e-12);
    }
  }
  time_step::mass_balance_ledger_1d().reset();
  nh::head_link_queries().reset();
}

TEST_F(HeadSolve, NegativeDepthsAndQtLists) {
  s_.node_plan_area[0] = 100.0;
  // -0.6 m from 0.5: exactly 0.1 below the bed, held at the bed without a warning.
  constant_inflow(-6.0);
  h_.reevaluation_threshold = 99.0;
  EXPECT_EQ(solve(true, 10.0), 0.0);
  EXPECT_EQ(warnings_, 0);
  s_.node_level[0] = 0.5;
  constant_inflow(-6.1);
  EXPECT_EQ(solve(true, 10.0, 5400.0), 0.0);
  EXPECT_EQ(warnings_, 1);
  EXPECT_EQ(status(1), "*E");
  EXPECT_EQ(core::message_counts().total_warnings, 1);
  EXPECT_NE(err_.str().find("WARNING 1991 - 1:30:00: Negative depth at Node N1:  y =  -0.11  Bed =   0.00  dh = -0.61"),
            std::string::npos)
      << err_.str();
  // QT inflows count up to the first reference that is not positive.
  h_.bc_type[1] = 0;
  h_.boundaries.flow_series = {{{0, 10}, {2, 2}, {0, 0}, {0, 0}, {0, 0}, false, 1, 0.0}};
  h_.qt_refs[1] = {-1, 1};
  nh::hedtry(s_, h_, {true, 10.0, 3600.0, 0.0}, warnings_);
  EXPECT_EQ(s_.node_level[1], 0.5);
  h_.qt_refs[1] = {1, 0, 1};
  nh::hedtry(s_, h_, {true, 10.0, 3600.0, 0.0}, warnings_);
  EXPECT_NEAR(s_.node_level[1], 0.5 + 20.0 / 150.0, 1e-12);
}

// A node drained past its bed is held there: the 62.5 m3 it held (0.5 m over 100 to 150 m2)
// left it, but its outflow took 100 m3, and the 37.5 m3 the bed adds are booked as the
// inflow of an imposed level, so the account's change of storage is what it booked.
TEST_F(HeadSolve, WhatTheBedAddsIsBookedUnderTheImposedLevels) {
  h_.mass_balance_on = true;
  time_step::mass_balance_ledger_1d().reset();
  constant_inflow(-10.0);
  EXPECT_EQ(solve(true, 10.0), 0.0);
  EXPECT_EQ(warnings_, 1);
  for (const time_step::Volumes1D& set : time_step::mass_balance_ledger_1d().sets) {
    EXPECT_NEAR(set.out[time_step::k1DFlow], 100.0, 1e-9);
    EXPECT_NEAR(set.in[time_step::k1DHead], 37.5, 1e-9);
    EXPECT_NEAR(set.out[time_step::k1DHead], 0.0, 1e-12);
  }
  // Nodes 2 and 3 stay at 0.5 m: 62.5 m3 each.
  EXPECT_NEAR(time_step::mass_balance_ledger_1d().storage, 125.0, 1e-9);
  // A node that stays above its bed adds nothing.
  time_step::mass_balance_ledger_1d().reset();
  s_.node_level[0] = 0.5;
  constant_inflow(-1.0);
  EXPECT_NEAR(solve(true, 10.0), 0.5 - 10.0 / 150.0, 1e-12);
  EXPECT_EQ(time_step::mass_balance_ledger_1d().sets[0].in[time_step::k1DHead], 0.0);
  time_step::mass_balance_ledger_1d().reset();
}

TEST_F(HeadSolve, AnEntryBeyondTheBoundaryKindsEndsTheRun) {
  h_.bc_type[0] = 2;
  h_.bc_entries[0] = {3};
  const std::string text = ends([&] { solve(true, 10.0); });
  EXPECT_NE(text.find("HOW DID WE GET HERE - FLOW - auto_detect_hx_qx?"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
