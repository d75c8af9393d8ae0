// The completion stage's network checks on small networks: pit and node bed levels at their
// tolerances, unconnected and virtual pipe pits, the engine lists, structure groups (a bridge
// with three weirs, eleven culverts), primary channels by their facing inverts and the
// structure invert checks with the weir heights they fill.

#include <gtest/gtest.h>

#include "../../network_reader/tests/small_network.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jolda_options.h"
#include "network_setup/bed_level_checks.h"
#include "network_setup/completion_steps.h"
#include "network_setup/structure_groups.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

void bed(nr::Channel1d& ch, real z) {
  ch.section.level = {z, z + 1};
  ch.us_invert = ch.ds_invert = z;
  ch.slope = 0;
}

class CompletionChecks : public NetworkMessagesTest {
 protected:
  void SetUp() override {
    NetworkMessagesTest::SetUp();
    nr::jolda_options().reset();
    nr::structure_tables().reset();
    ns::structure_group_table().reset();
    ns::completion_steps().reset();
  }
  // Pit entry P->N beside a pipe N->D whose bed is 10.
  nr::Network1d& pit_beside_pipe(real pit_level) {
    nr::Network1d& net = small_network({"P", "N", "D"}, {{"PitA", 1, 2, 0, 1}, {"Pipe", 2, 3, 2, 10}});
    net.channel(1).pit_channel = true;
    bed(net.channel(1), pit_level);
    bed(net.channel(2), 10);
    for (std::int32_t n = 1; n <= 3; ++n) net.node(n).storage.level = {0};
    return net;
  }
  bool pit_check(nr::Network1d& net) {
    bool error = false;
    ns::completion_steps().check_pit_levels(net, net.total_node_count, 0, error);
    return error;
  }
};

TEST_F(CompletionChecks, PitEntryBelowTheLowestInvert) {
  struct Case {
    real level;
    bool old_defaults;
    const char* message;
    bool error;
  } cases[] = {{real(9.9996), false, nullptr, false},
               {real(9.9994), false, "WARNING 1278 - Pit PitA inlet level is below lowest channel/pipe bed.", false},
               {real(9.9994), true, "ERROR 1278 - Pit PitA inlet level is below lowest channel/pipe bed.", true}};
  for (const Case& c : cases) {
    nr::jolda_options().level.since[3] = !c.old_defaults;
    const std::size_t before = out().size();
    nr::Network1d& net = pit_beside_pipe(c.level);
    EXPECT_EQ(pit_check(net), c.error);
    const std::string o = out().substr(before);
    if (c.message) {
      EXPECT_TRUE(has(o, c.message)) << o;
      EXPECT_TRUE(has(o, "Lowest Channel/Pipe Invert = 10.000000")) << o;
    } else {
      EXPECT_FALSE(has(o, "1278")) << o;
    }
  }
}

// A Q pit carries no section table: it enters at its inverts, in both passes.
TEST_F(CompletionChecks, APitWithoutASectionEntersAtItsInverts) {
  for (const real level : {real(12), real(9)}) {
    const std::size_t before = out().size();
    nr::Network1d& net = pit_beside_pipe(0);
    nr::Channel1d& pit = net.channel(1);
    pit.section.level.clear();
    pit.us_invert = pit.ds_invert = level;
    net.node(1).storage.level = {level};
    net.node(2).storage.level = {10};
    EXPECT_FALSE(pit_check(net));
    bool error = false;
    ns::check_node_levels(net, 3, 0, error);
    const std::string o = out().substr(before);
    if (level > 10) {
      EXPECT_FALSE(error) << o;
      EXPECT_FALSE(has(o, "1278")) << o;
    } else {
      EXPECT_TRUE(has(o, "WARNING 1278 - Pit PitA inlet level is below lowest channel/pipe bed.")) << o;
      EXPECT_TRUE(has(o, "Pit Entry Level = 9.000000")) << o;
      EXPECT_TRUE(has(o, "ERROR 1280 - Bed level at node N is above that for channel PitA.")) << o;
    }
  }
}

TEST_F(CompletionChecks, UnconnectedAndVirtualPipePits) {
  // Node 1 holds only a pit; node 2 a pit that is exempt; node 3 a VPO pit beside a channel;
  // node 5 a VPI pit beside a channel.
  nr::Network1d& net = small_network({"Lone", "Exempt", "Out", "X", "In", "Y"},
                                     {{"P1", 1, 1, 0}, {"P2", 2, 2, 0}, {"VPO", 3, 3, 26}, {"C3", 3, 4, 2},
                                      {"VPI", 5, 5, 25}, {"C5", 5, 6, 2}});
  for (std::int32_t c : {1, 2, 3, 5}) net.channel(c).pit_channel = true;
  net.channel(3).vp_index = 2;
  net.channel(5).vp_index = 1;
  net.node(2).pit_type = 21;
  for (std::int32_t c = 1; c <= 6; ++c) bed(net.channel(c), 5);
  EXPECT_TRUE(pit_check(net));
  const std::string o = out();
  EXPECT_TRUE(has(o, "WARNING 1279 - Pit Lone is not connected to a channel.")) << o;
  EXPECT_FALSE(has(o, "Pit Exempt is not connected")) << o;
  EXPECT_TRUE(has(o, "CHECK 1274 - Virtual Pipe Outlet Pit Out is connected to a channel.")) << o;
  EXPECT_TRUE(has(o, "ERROR 1274 - Virtual Pipe Pit In is connected to a channel.")) << o;
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_TRUE(has(layer, "ERROR 1274 - Virtual Pipe Pit In is connected to a channel.")) << layer;
    EXPECT_TRUE(has(layer, "POINT (60 ")) << layer;  // beside node In
  }
}

TEST_F(CompletionChecks, NodeBedAboveAChannelInvert) {
  struct Case {
    real node_bed;
    std::int32_t kind;
    bool error;
  } cases[] = {{real(0.0001), -1, false}, {real(0.0002), -1, true}, {real(3), 5, false}};
  for (const Case& c : cases) {
    nr::Network1d& net = small_network({"A", "B"}, {{"K", 1, 2, c.kind, 10}});
    bed(net.channel(1), 0);
    net.node(1).storage.level = {c.node_bed, 5};
    net.node(2).storage.level = {-1, 5};
    bool error = false;
    ns::completion_steps().check_node_levels(net, 2, 0, error);
    EXPECT_EQ(error, c.error) << c.node_bed;
  }
  EXPECT_TRUE(has(out(), "ERROR 1280 - Bed level at node A is above that for channel K.")) << out();
  EXPECT_TRUE(has(out(), "Node Invert = 0.000")) << out();
  // A channel at its downstream node falls by half its length times its slope.
  nr::Network1d& net = small_network({"A", "B"}, {{"K", 1, 2, -1, 10}});
  net.channel(1).section.level = {10};
  net.channel(1).slope = real(0.1);
  net.node(2).storage.level = {real(9.6)};
  bool error = false;
  ns::check_node_levels(net, 2, 0, error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(has(out(), "Channel Invert = 9.500")) << out();
}

TEST_F(CompletionChecks, SelectBelowThreshold) {
  const std::vector<std::int32_t> node_codes = {0, 21, 19, 20, 3}, pit_kinds = {0, 2, -1};
  std::vector<std::int32_t> nodes(5, 7), channels(3, 7);
  std::int32_t n_nodes = -1, n_channels = -1;
  ns::select_below_threshold(3, 5, pit_kinds, node_codes, nodes, n_nodes, channels, n_channels, 19);
  EXPECT_EQ(n_nodes, 3);
  EXPECT_EQ(nodes, (std::vector<std::int32_t>{1, 3, 5, 0, 0}));
  EXPECT_EQ(n_channels, 2);
  EXPECT_EQ(channels, (std::vector<std::int32_t>{1, 3, 0}));
}

TEST_F(CompletionChecks, StructureGroups) {
  // A bridge and three weirs A->B (the lowest bed 9.8 twice), eleven culverts C->D, a lone
  // culvert E->F and an open channel.
  std::vector<ChannelSpec> specs = {{"Br", 1, 2, 1}, {"W1", 1, 2, 11}, {"W2", 1, 2, 11}, {"W3", 1, 2, 15}};
  for (int k = 1; k <= 11; ++k) specs.push_back({"C" + std::to_string(k), 3, 4, 2});
  specs.push_back({"Lone", 5, 6, 7});
  specs.push_back({"Open", 2, 3, -1});
  nr::Network1d& net = small_network({"A", "B", "C", "D", "E", "F"}, specs, 16);
  const real beds[] = {10, real(10.5), real(9.8), real(9.8)};
  for (std::int32_t c = 1; c <= net.channel_count; ++c) bed(net.channel(c), c <= 4 ? beds[c - 1] : 5);
  std::int32_t count = 0;
  ns::completion_steps().setup_structure_groups(net, 0, count);
  ASSERT_EQ(count, 2);
  const ns::StructureGroup& g = ns::structure_group_table().groups[0];
  EXPECT_EQ(g.below_deck_count, 1);
  EXPECT_EQ(g.above_deck_count, 3);
  EXPECT_EQ(g.below_deck_channels[0], 1);
  EXPECT_EQ(g.above_deck_channels[2], 4);
  EXPECT_EQ(g.lead_channel, 3);
  EXPECT_EQ(g.group_name, "W2");
  EXPECT_EQ(g.further[0], -1);
  const ns::StructureGroup& lone = ns::structure_group_table().groups[1];
  EXPECT_EQ(lone.group_name, "Lone");
  EXPECT_EQ(lone.below_deck_count, 1);
  const std::string warning =
      "WARNING 0503 - Exceeded limit of number of structures below deck for grouped structure output.  These grouped "
      "structures will not be output.";
  const std::string o = out();
  EXPECT_TRUE(has(o, warning)) << o;
  EXPECT_EQ(o.find(warning), o.rfind(warning));  // once for the group
  EXPECT_TRUE(has(o, "Setting up 1D structure groups...")) << o;
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_TRUE(has(layer, warning)) << layer;
    EXPECT_TRUE(has(layer, "POINT (1510 ")) << layer;  // beside the eleventh culvert
  }
  // Older defaults ask for no groups.
  nr::jolda_options().level.year = 2013;  // PRE 2016
  count = 7;
  ns::setup_structure_groups(net, 0, count);
  EXPECT_EQ(count, 7);
  EXPECT_TRUE(has(out(), "No 1D structure group output requested..."));
}

TEST_F(CompletionChecks, PrimaryChannelsAndStructureInverts) {
  // Into N1: I1 (downstream invert 10.20) and I2 (10.05); X leaves N1 at 10.00 for N2; R returns
  // from N2 to N1; W, a weir from N2 to N3 whose crest is 10.4, and S below the bed of X.
  nr::Network1d& net = small_network({"N0", "N1", "N2", "N3", "N4"}, {{"I1", 1, 2, -1},
                                                                      {"I2", 1, 2, -1},
                                                                      {"X", 2, 3, -1},
                                                                      {"R", 3, 2, -1},
                                                                      {"W", 3, 4, 11},
                                                                      {"S", 3, 5, 11}});
  bed(net.channel(1), real(10.2));
  bed(net.channel(2), real(10.05));
  bed(net.channel(3), real(10.0));
  bed(net.channel(4), real(10.0));
  bed(net.channel(5), real(10.4));
  bed(net.channel(6), real(9.9995));
  nr::StructureTables& t = nr::structure_tables();
  t.weirs.resize(2);
  t.weirs[0].channel = 5;
  t.weirs[1].channel = 6;
  t.weirs[1].at(5) = real(0.3);  // given: kept
  ns::completion_steps().set_primary_channels(net, 0);
  EXPECT_EQ(net.channel(3).primary_us_channel, 2);
  // R, returning to N1, meets X's downstream invert exactly: it may be X's downstream primary,
  // but X is never R's upstream primary.
  EXPECT_EQ(net.channel(3).primary_ds_channel, 4);
  EXPECT_EQ(net.channel(4).primary_us_channel, 0);
  EXPECT_EQ(net.channel(4).primary_ds_channel, 3);
  EXPECT_EQ(net.channel(5).primary_us_channel, 3);
  ns::completion_steps().check_structure_inverts(net, 0);
  EXPECT_NEAR(t.weirs[0].at(5), 0.4, 1e-5);
  EXPECT_NEAR(t.weirs[1].at(5), 0.3, 1e-6);
  EXPECT_FALSE(has(out(), "WARNING 1100 - Structure S")) << out();  // 0.0005 below: within tolerance
  bed(net.channel(6), real(9.998));
  ns::check_structure_inverts(net, 0);
  EXPECT_TRUE(has(out(), "WARNING 1100 - Structure S crest/invert (9.998) is below bed (10.000) of primary upstream "
                         "channel X."))
      << out();
}

}  // namespace
}  // namespace kivran::testing
