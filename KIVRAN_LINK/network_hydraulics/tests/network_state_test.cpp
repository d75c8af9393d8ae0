// The run-start load of the step's state from the network the set-up built, on the test
// networks: storage tables and levels per node, channel ends and node channel lists, the
// finished rectangular sections, boundaries, and the settings of the 1D options.

#include "network_hydraulics/network_state.h"

#include <gtest/gtest.h>

#include "../../network_reader/tests/network_reader_test.h"
#include "network_fixture.h"
#include "network_hydraulics/connection_setup.h"
#include "network_hydraulics/node_storage.h"
#include "structure_hydraulics/table_lookups.h"

namespace kivran::testing {
namespace {

namespace nh = kivran::network_hydraulics;
namespace sh = kivran::structure_hydraulics;

using NetworkState = NetworkReaderTest;

TEST_F(NetworkState, ChainLoadedFromTheNetwork) {
  ChainLayout layout;
  layout.channels = 3;
  layout.initial_velocity = 0.25;
  const FixtureNodes ends = build_chain_network(layout);
  EXPECT_EQ(ends.inflow, 1);
  EXPECT_EQ(ends.held, 4);
  const nh::JoldaState& s = nh::jolda_state();
  nh::HeadSolveData& h = nh::head_solve_data();
  ASSERT_EQ(s.node_count(), 4);
  ASSERT_EQ(s.channel_count(), 3);
  // Node 3 joins channels 2 and 3; its bed is 10 - 2 x 0.1, its storage half of each.
  EXPECT_EQ(s.node_channel_list[2 * 4 + 0], 2);
  EXPECT_EQ(s.node_channel_list[2 * 4 + 1], 3);
  EXPECT_EQ(s.node_channel_list[2 * 4 + 2], 0);
  EXPECT_NEAR(s.node_bottom[2], 9.8, 1e-5);
  EXPECT_NEAR(s.node_level[2], 9.8 + 1.045, 1e-5);
  EXPECT_NEAR(s.node_plan_area[2], 1000.0, 1e-3);
  EXPECT_NEAR(s.node_plan_area[0], 500.0, 1e-3);
  EXPECT_NEAR(nh::node_table_volume(h.storage[2], 9.8 + 2.0), 2000.0, 1e-2);
  EXPECT_EQ(s.channel_us_node[1], 2);
  EXPECT_EQ(s.channel_ds_node[1], 3);
  EXPECT_DOUBLE_EQ(s.channel_velocity[2], 0.25);
  EXPECT_DOUBLE_EQ(s.channel_velocity_predictor[2], 0.25);
  EXPECT_EQ(s.clock.dt, 1.0);

  // The section of channel 2, finished by the set-up: area 10 y, perimeter 10 + 2 y, n 0.03,
  // from its mid-length invert 9.85.
  const network_reader::Channel1d& ch = network_reader::network_1d().channel(2);
  std::array<sh::TableColumn, 5> cols;
  const auto col = [&](std::size_t c) {
    return sh::TableColumn{ch.section.columns[c], ch.section.fits[3 * c], ch.section.fits[3 * c + 1],
                           ch.section.fits[3 * c + 2]};
  };
  cols[sh::kFlowWidth] = col(0);
  cols[sh::kFlowArea] = col(1);
  cols[sh::kPerimeter] = col(2);
  cols[sh::kManningN] = col(3);
  cols[sh::kStorageWidth] = col(4);
  std::int32_t row = 1, above = 0;
  const sh::SectionProps p = sh::table_props_at_level(9.85 + 1.045, row, ch.section.level, cols,
                                                      ch.section.rows(), above, false, true);
  EXPECT_NEAR(p.area, 10.45, 2e-3);
  EXPECT_NEAR(p.perimeter, 12.09, 1e-3);
  EXPECT_NEAR(p.n, 0.03, 1e-6);
  EXPECT_NEAR(p.flow_width, 10.0, 1e-6);

  // The boundaries: 10 m3/s into node 1, node 4 held at its bed + 1.045.
  EXPECT_EQ(h.bc_type[0], 2);
  EXPECT_EQ(h.bc_type[3], 1);
  EXPECT_NEAR(h.boundaries.harmonic[0].a0, 9.7 + 1.045, 1e-9);
}

TEST_F(NetworkState, TanksAndTheOptionsSettings) {
  network_reader::JoldaOptions& o = network_reader::jolda_options();
  o.routines_2013 = false;
  o.head_limit_on = true;
  o.head_limit = 0.2;
  o.output_start = 1.5;
  build_two_tank_network();
  const nh::JoldaState& s = nh::jolda_state();
  const nh::HeadSolveData& h = nh::head_solve_data();
  EXPECT_EQ(s.variant, nh::JoldaVariant::legacy);
  EXPECT_TRUE(h.head_limit_on);
  EXPECT_EQ(h.head_limit[1], 0.2);
  EXPECT_EQ(s.clock.output_start, 1.5);
  EXPECT_NEAR(s.node_level[0] - s.node_level[1], 0.1, 1e-9);
  EXPECT_NEAR(s.node_plan_area[0], 10000.0, 1e-2);
  EXPECT_NEAR(s.node_plan_area[1], 5000.0, 1e-2);
  // 2 pi / sqrt(9.81 x 20 / 1000 x (1e-4 + 2e-4)).
  EXPECT_NEAR(two_tank_period({}), 818.98, 0.01);
  // A node without a level from the set-up starts at its bed.
  network_reader::network_1d().node(2).head = network_reader::kUnset;
  nh::JoldaState t;
  nh::HeadSolveData g;
  nh::load_jolda_state(network_reader::network_1d(), o, 1, 0, t, g);
  EXPECT_EQ(t.node_level[1], 0.0);
}

// An open channel whose section closes over its top (no width at its last level) loads as a
// closed conduit; its nodes count as closed-conduit nodes, open where an open channel meets it.
TEST_F(NetworkState, AChannelClosedOverItsTopIsAClosedConduit) {
  ChainLayout layout;
  layout.channels = 3;
  build_chain_network(layout);
  network_reader::Channel1d& ch = network_reader::network_1d().channel(2);
  std::vector<real>& width = ch.section.columns[network_reader::kSectionStorageWidth];
  width[static_cast<std::size_t>(ch.section.rows() - 1)] = 0;
  nh::JoldaState t;
  nh::HeadSolveData g;
  nh::load_jolda_state(network_reader::network_1d(), network_reader::jolda_options(), 1, 0, t, g);
  EXPECT_EQ(g.channel_closed, (std::vector<bool>{false, true, false}));
  // Node 1 ends an open channel only; nodes 2 and 3 join the closed one to an open one.
  EXPECT_EQ(nh::node_class(t, g, 1), 0);
  EXPECT_EQ(nh::node_class(t, g, 2), 10);
  EXPECT_EQ(nh::node_class(t, g, 3), 10);
}

}  // namespace
}  // namespace kivran::testing
