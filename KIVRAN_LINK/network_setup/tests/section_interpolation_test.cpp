// Sections and inverts carried along small networks, checked against values worked by hand:
// a creek of three reaches with cross-sections only at its two ends (two rectangles), a line
// of three culverts with inverts only at its two ends, and the outlets of a branching network.
// Located messages are read back from the messages layer with ogrinfo.

#include "network_setup/section_interpolation.h"

#include <gtest/gtest.h>

#include "../../network_reader/tests/nwk_layers.h"
#include "../../network_reader/tests/small_network.h"
#include "commands/control_settings.h"
#include "network_reader/jolda_options.h"
#include "network_reader/nwk_layer_reader.h"
#include "network_setup/channel_type_flags.h"

namespace kivran::testing {
namespace {

namespace ns = kivran::network_setup;

// Rectangles: 10 wide over levels 10-12, n 0.03; 20 wide over levels 7, 8, 10, n 0.05.
ns::SectionTable rectangle(real width, std::vector<real> levels, real n, real bank) {
  ns::SectionTable t;
  t.level = levels;
  for (real z : levels) {
    const real d = z - levels.front();
    t.storage_width.push_back(width);
    t.flow_width.push_back(width);
    t.area.push_back(width * d);
    t.perimeter.push_back(width + 2 * d);
    t.vert_res.push_back(1);
  }
  t.n = n;
  t.end_values = {bank, bank + 1};
  return t;
}

class SectionInterpolation : public NetworkMessagesTest {
 protected:
  // Nodes A-B-C-D, reaches K1 (100 m), K2 (50 m), K3 (150 m); table 1 at K1's upstream end,
  // table 2 at K3's downstream end; a side channel K4 from E joins at B.
  nr::Network1d& creek(bool side_on_connector) {
    nr::Network1d& net = small_network({"A", "B", "C", "D", "E"}, {{"K1", 1, 2, -1, 100},
                                                                   {"K2", 2, 3, -1, 50},
                                                                   {"K3", 3, 4, -1, 150},
                                                                   {"K4", 5, 2, -1, 80}});
    for (std::int32_t c = 1; c <= 4; ++c) net.channel(c).manning_n = 1;
    net.channel(4).ds_end_moved = side_on_connector;
    numbers_ = {{1, 0}, {0, 0}, {0, 2}, {0, 0}};
    // K4 has a section of its own.
    net.channel(4).section.flags = "CS";
    return net;
  }
  std::vector<ns::SectionTable> tables_ = {rectangle(10, {10, 12}, real(0.03), 11),
                                           rectangle(20, {7, 8, 10}, real(0.05), 9)};
  std::vector<ns::ChannelTableNumbers> numbers_;
};

TEST_F(SectionInterpolation, CreekWithSectionsOnlyAtItsEnds) {
  nr::Network1d& net = creek(true);
  ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers_);
  // K2: 125 m to table 1 upstream, 175 m to table 2 downstream; table 1 weighs 175 / 300.
  const nr::Channel1d& k2 = net.channel(2);
  const double w = 175.0 / 300.0;
  EXPECT_NEAR(k2.manning_n, w * 0.03 + (1 - w) * 0.05, 1e-6);
  // Table 2 is the deeper: its three levels, re-based to the bed at mid-length.
  ASSERT_EQ(k2.section.level.size(), 3u);
  EXPECT_NEAR(k2.us_invert, 9.0, 1e-4);  // the bed falls 3 m over the creek's 300 m
  EXPECT_NEAR(k2.ds_invert, 8.5, 1e-4);
  EXPECT_NEAR(k2.slope, 0.01, 1e-6);
  EXPECT_NEAR(k2.unshifted_bed_level, 7.0, 1e-6);
  EXPECT_NEAR(k2.section.level[0], 8.75, 1e-4);
  EXPECT_NEAR(k2.section.level[2], 11.75, 1e-4);
  const std::vector<real>& area = k2.section.columns[1];
  const std::vector<real>& perimeter = k2.section.columns[2];
  EXPECT_NEAR(area[0], 0.0, 1e-5);
  EXPECT_NEAR(area[1], w * 10 + (1 - w) * 20, 1e-4);  // table 1 interpolated at 1 m depth
  // 3 m deep lies above table 1's 2 m: its area grows by its top width, 20 + 10 x 1.
  EXPECT_NEAR(area[2], w * 30 + (1 - w) * 60, 1e-4);
  EXPECT_NEAR(perimeter[2], w * 14 + (1 - w) * 26, 1e-4);  // its last perimeter as it is
  EXPECT_NEAR(k2.section.columns[4][0], w * 10 + (1 - w) * 20, 1e-4);
  EXPECT_NEAR(k2.end_values[0][0], (2.0 / 3) * 11 + (1.0 / 3) * 9, 1e-4);
  EXPECT_EQ(k2.section.flags, "APF ");
  // K1 and K3 take their own end's table and the other end's by walking.
  EXPECT_NEAR(net.channel(1).us_invert, 10.0, 1e-4);
  EXPECT_NEAR(net.channel(1).ds_invert, 9.0, 1e-4);
  EXPECT_NEAR(net.channel(3).us_invert, 8.5, 1e-4);
  EXPECT_NEAR(net.channel(3).ds_invert, 7.0, 1e-4);
  EXPECT_NEAR(net.channel(3).manning_n, 0.25 * 0.03 + 0.75 * 0.05, 1e-6);
  EXPECT_EQ(net.channel(4).section.flags, "CS");  // left as it was
  const std::string o = out();
  EXPECT_TRUE(has(o, "...Interpolated 3 cross-sections.")) << o;
  const std::string check = "CHECK 1037 - Channel \"K2\" interpolated from XS 00001 (58%) and XS 00002 (42%).";
  EXPECT_TRUE(has(o, check)) << o;
  EXPECT_FALSE(has(o, "CHECK 1037 - Channel \"K1\""));
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_TRUE(has(layer, check)) << layer;
    EXPECT_TRUE(has(layer, "POINT (210 45)")) << layer;  // beside K2
  }
}

TEST_F(SectionInterpolation, SplitWithoutConnectorEndsTheRunAfterThePass) {
  nr::Network1d& net = creek(false);
  const std::string o = ends([&] { ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers_); });
  EXPECT_TRUE(has(o, "ERROR 1032 - Branch splits upstream of channel \"K2\" at Node \"B\".  Could not interpolate "
                     "cross-section properties."))
      << o;
  EXPECT_TRUE(has(o, "Can use a connector (X) at junctions for side branches to indicate main branch.")) << o;
  // Every channel was treated first: K1 walks downstream past the junction; K3 meets it too.
  EXPECT_EQ(net.channel(1).section.flags, "APF ");
  EXPECT_TRUE(has(o, "ERROR 1032 - Branch splits upstream of channel \"K3\" at Node \"B\".")) << o;
  EXPECT_TRUE(has(o, "ERRORS found whilst interpolating cross-section properties.  Search .klf file or _messages layer."));
  EXPECT_FALSE(has(o, "...Interpolated"));
}

TEST_F(SectionInterpolation, WalksOverStructuresAndFallbacks) {
  // Two culverts from A to B side by side, a weir from E to B, then the channel B-C.
  struct Case {
    bool weir;
    std::int32_t b_table;  // table at B-C's downstream end
    const char* message;
  } cases[] = {{false, 2, nullptr},
               {true, 2, "ERROR 1032 - Branch splits upstream of channel \"BC\" at Node \"B\"."},
               {false, 0, "ERROR 1033 - No XS line data downstream of channel \"BC\"."}};
  for (const Case& c : cases) {
    nr::Network1d& net = small_network({"A", "B", "C", "E"}, {{"W", c.weir ? 4 : 1, 2, 11, 5},
                                                              {"C1", 1, 2, 2, 20},
                                                              {"C2", 1, 2, 2, 20},
                                                              {"BC", 2, 3, -1, 40}});
    for (std::int32_t k = 1; k <= 3; ++k) net.channel(k).section.flags = "C";
    net.channel(4).manning_n = 1;
    // C2, listed last at B, carries the whole-channel table 1.
    std::vector<ns::ChannelTableNumbers> numbers = {{0, 0}, {0, 0}, {-1, 0}, {0, c.b_table}};
    std::string o;
    if (c.message) {
      o = ends([&] { ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers); });
      EXPECT_TRUE(has(o, c.message)) << o;
      continue;
    }
    ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers);
    // Upstream: the culverts count once; C2 gives table 1 at 20 + 10 m. Downstream: 20 m.
    EXPECT_NEAR(net.channel(4).manning_n, (20.0 / 50) * 0.03 + (30.0 / 50) * 0.05, 1e-6) << out();
  }
  // A channel with only a downstream-end table and nothing upstream uses that table twice.
  nr::Network1d& net = small_network({"A", "B"}, {{"R", 1, 2, -1, 10}});
  net.channel(1).manning_n = 1;
  std::vector<ns::ChannelTableNumbers> numbers = {{0, 2}};
  ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers);
  EXPECT_TRUE(has(out(), "CHECK 1034 - No XS line data at upstream end or upstream of channel \"R\".  Using "
                         "downstream end cross-section."));
  EXPECT_NEAR(net.channel(1).us_invert, 7.0, 1e-5);
  EXPECT_NEAR(net.channel(1).manning_n, 0.05, 1e-6);
}

TEST_F(SectionInterpolation, ChannelsWithTheirOwnSectionsAreLeftAlone) {
  // A culvert whose section came from its attributes, beside a creek reach with a table.
  nr::Network1d& net = small_network({"A", "B", "C"}, {{"Box", 1, 2, 7, 10}, {"R", 2, 3, -1, 10}});
  net.channel(1).hw_level = {1, 2};
  net.channel(1).hw_rows = 2;
  net.channel(2).manning_n = 1;
  std::vector<ns::ChannelTableNumbers> numbers = {{0, 0}, {-2, 0}};
  ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers);
  EXPECT_EQ(net.channel(1).section.flags, "ORIG");
  EXPECT_TRUE(net.channel(1).section.level.empty());
  EXPECT_FALSE(has(out(), "Should not be here")) << out();
  EXPECT_TRUE(has(out(), "...Interpolated 0 cross-sections.")) << out();  // a whole-channel copy
  EXPECT_EQ(net.channel(2).section.level.size(), 3u);
}

TEST_F(SectionInterpolation, LoopOfChannelsWithoutTablesEndsTheWalk) {
  nr::Network1d& net = small_network({"A", "B"}, {{"L1", 1, 2, -1, 10}, {"L2", 2, 1, -1, 10}});
  std::vector<ns::ChannelTableNumbers> numbers(2);
  const std::string o = ends([&] { ns::jo_interpolate_CSs(0, {true, false, false}, net, tables_, numbers); });
  EXPECT_TRUE(has(o, "ERROR 1033 - No XS line data upstream of channel \"L1\".")) << o;
}

TEST_F(SectionInterpolation, LineOfThreeCulvertsWithEndInverts) {
  // C1 20 m from 12.0, C2 10 m, C3 30 m down to 6.0: the line falls 0.1 per metre.
  nr::Network1d& net = small_network({"A", "B", "C", "D", "S"}, {{"C1", 1, 2, 2, 20},
                                                                 {"C2", 2, 3, 2, 10},
                                                                 {"C3", 3, 4, 7, 30},
                                                                 {"Side", 5, 2, 2, 10}});
  net.channel(1).us_invert = 12;
  net.channel(3).ds_invert = 6;
  net.channel(4).us_invert = net.channel(4).ds_invert = 11;
  net.channel(4).ds_end_moved = true;  // joins B through a connector
  net.channel(2).section.level = {0, real(1.2)};
  ns::jo_interpolate_CSs(0, {false, true, false}, net, {}, {});
  EXPECT_NEAR(net.channel(1).ds_invert, 10.0, 1e-4);
  EXPECT_NEAR(net.channel(2).us_invert, 10.0, 1e-4);
  EXPECT_NEAR(net.channel(2).ds_invert, 9.0, 1e-4);
  EXPECT_NEAR(net.channel(3).us_invert, 9.0, 1e-4);
  for (std::int32_t c = 1; c <= 3; ++c) EXPECT_NEAR(net.channel(c).slope, 0.1, 1e-5) << c;
  EXPECT_NEAR(net.channel(2).section.level[0], 9.5, 1e-4);
  EXPECT_NEAR(net.channel(2).section.level[1], 10.7, 1e-4);
  EXPECT_LT(net.channel(4).slope, real(-99998));  // both set: neither re-sloped nor re-levelled
  const std::string o = out();
  EXPECT_TRUE(has(o, "...Interpolated 4 unassigned culvert inverts.")) << o;
  EXPECT_TRUE(has(o, "CHECK 1044 - Downstream invert interpolated for culvert \"C2\".")) << o;
  EXPECT_TRUE(has(o, "Invert = 9.00")) << o;
  const std::string layer = messages_layer();
  if (!layer.empty()) {
    EXPECT_TRUE(has(layer, "POINT (40 -5)")) << layer;  // beside node C
  }
}

TEST_F(SectionInterpolation, CulvertWalkFaults) {
  // Two culverts into B without a connector; a loop of culverts without inverts.
  nr::Network1d& net = small_network({"A", "B", "C", "E"}, {{"U1", 1, 2, 2, 10}, {"U2", 4, 2, 3, 10}, {"D", 2, 3, 2, 10}});
  net.channel(3).ds_invert = 5;
  ns::interpolate_culvert_inverts(0, net);
  EXPECT_TRUE(has(out(), "ERROR 1041 - Culvert branch splits upstream of channel \"D\" at Node \"B\".  Could not "
                         "interpolate invert."));
  EXPECT_TRUE(has(out(), "Can use a connector (X) at junctions for side culverts to indicate main line."));
  EXPECT_LT(net.channel(3).us_invert, real(-99998));
  EXPECT_TRUE(has(out(), "ERROR 1042 - Could not find a culvert invert upstream of culvert \"U1\"."));
  nr::Network1d& loop = small_network({"A", "B"}, {{"L1", 1, 2, 2, 10}, {"L2", 2, 1, 2, 10}});
  ns::interpolate_culvert_inverts(0, loop);
  EXPECT_TRUE(has(out(), "ERROR 1042 - Could not find a culvert invert upstream of culvert \"L1\"."));
}

TEST_F(SectionInterpolation, DownstreamOutlets) {
  // A -> B -> C twice in parallel from A; D -> E and D -> F split; G stands alone.
  nr::Network1d& net = small_network({"A", "B", "C", "D", "E", "F", "G"},
                                     {{"AB1", 1, 2}, {"AB2", 1, 2}, {"BC", 2, 3}, {"DE", 4, 5}, {"DF", 4, 6}});
  ns::jo_interpolate_CSs(0, {false, false, true}, net, {}, {});
  EXPECT_EQ(net.node(1).outlet_node, 3);
  EXPECT_EQ(net.node(2).outlet_node, 3);
  EXPECT_EQ(net.node(3).outlet_node, 1);  // the top of its upstream chain
  EXPECT_EQ(net.node(4).outlet_node, -1);
  EXPECT_EQ(net.node(5).outlet_node, 4);
  EXPECT_EQ(net.node(7).outlet_node, 7);
  const std::string o = out();
  EXPECT_TRUE(has(o, "WARNING 4015 - KIVRAN-AD can not handle multiple outlets for node D")) << o;
  EXPECT_TRUE(has(o, "Node A outlets to C")) << o;
  EXPECT_TRUE(has(o, "Unable to detemine outlet for node D")) << o;
  EXPECT_TRUE(has(o, "...Found 6 downstream outlets for 7 nodes.")) << o;
  // A loop ends its walks without an outlet.
  nr::Network1d& loop = small_network({"A", "B"}, {{"L1", 1, 2}, {"L2", 2, 1}});
  ns::find_downstream_outlets(0, loop);
  EXPECT_EQ(loop.node(1).outlet_node, -1);
}

}  // namespace
}  // namespace kivran::testing

namespace kivran::testing {
namespace {

// The same line of culverts read from a 1d_nwk layer: the reader leaves the inner inverts
// unset, the type decoder makes them culverts, and the pass fills them from the outer ones.
class CulvertLayer : public NetworkMessagesTest {
 protected:
  void TearDown() override {
    commands::reset_control_settings();
    NetworkMessagesTest::TearDown();
  }
  // The layer `name` with these lines read into the network and its types decoded.
  nr::Network1d& read_layer(const std::string& name, const std::vector<NwkFeature>& lines) {
    nr::jolda_options().reset();
    commands::control_settings().solver_select = 1;
    write_gis_layer(path(name), nwk_columns(20), lines);
    nr::Network1d& net = nr::network_1d();
    net.allocate(10, 10, 4);
    nr::NwkReadCall call;
    call.file = path(name);
    call.counting = false;
    call.layer_kind = 1;
    call.layer_number = 1;
    nr::NwkCounters counters;
    bool error = false;
    nr::read_1d_element_data(call, net, counters, error);
    EXPECT_FALSE(error) << out();
    ns::flgdec(100, error);
    EXPECT_FALSE(error) << out();
    net.total_node_count = net.read_node_count;
    return net;
  }
};

TEST_F(CulvertLayer, InvertsOfALineOfCulvertsReadFromTheNetworkLayer) {
  nr::Network1d& net = read_layer("culverts.mif", {nwk_line("C1", "C", {{0, 0}, {20, 0}}, {{7, "12.0"}, {14, "0.9"}}),
                                                  nwk_line("C2", "C", {{20, 0}, {30, 0}}, {{14, "0.9"}}),
                                                  nwk_line("C3", "C", {{30, 0}, {60, 0}}, {{8, "6.0"}, {14, "0.9"}})});
  ASSERT_EQ(net.channel_count, 3);
  EXPECT_LT(net.channel(2).us_invert, real(-99998));
  ns::jo_interpolate_CSs(0, {false, true, false}, net, {}, {});
  EXPECT_NEAR(net.channel(1).ds_invert, 10.0, 1e-4) << out();
  EXPECT_NEAR(net.channel(2).us_invert, 10.0, 1e-4);
  EXPECT_NEAR(net.channel(2).ds_invert, 9.0, 1e-4);
  EXPECT_NEAR(net.channel(3).us_invert, 9.0, 1e-4);
  EXPECT_NEAR(net.channel(2).slope, 0.1, 1e-5);
  EXPECT_TRUE(has(out(), "...Interpolated 4 unassigned culvert inverts.")) << out();
}


// A plain W weir between two reaches, read from a 1d_nwk layer: the reader gives it no section
// of its own (its width does not make one, as it does for the coded weirs), so it is
// interpolated like the reaches: K1's upstream table 105 m above its middle, K2's downstream
// table 105 m below, weight 0.5; its beds take the higher of the two interpolated ends.
TEST_F(CulvertLayer, PlainWeirTakesItsSectionFromTheReachesAround) {
  nr::Network1d& net = read_layer("weir.mif", {nwk_line("K1", "S", {{0, 0}, {100, 0}}, {{6, "1"}}),
                                              nwk_line("W1", "W", {{100, 0}, {110, 0}}, {{6, "1"}, {14, "5"}}),
                                              nwk_line("K2", "S", {{110, 0}, {210, 0}}, {{6, "1"}})});
  ASSERT_EQ(net.channel_count, 3);
  nr::Channel1d& w = net.channel(2);
  ASSERT_EQ(w.kind, 11);
  EXPECT_EQ(w.hw_rows, 0);
  EXPECT_EQ(w.section.flags, "ORIG");
  const std::vector<ns::SectionTable> tables = {rectangle(10, {10, 12}, real(0.03), 11),
                                                rectangle(20, {7, 8, 10}, real(0.05), 9)};
  std::vector<ns::ChannelTableNumbers> numbers = {{1, 0}, {0, 0}, {0, 2}};
  ns::jo_interpolate_CSs(0, {true, false, false}, net, tables, numbers);
  EXPECT_FALSE(has(out(), "ERROR 1033")) << out();
  EXPECT_EQ(w.section.flags, "APF ");
  EXPECT_NEAR(w.manning_n, 0.04, 1e-6);
  const double us = (110.0 * 10 + 100.0 * 7) / 210.0;  // the upstream end, above the downstream one
  EXPECT_NEAR(w.us_invert, us, 1e-4);
  EXPECT_NEAR(w.ds_invert, us, 1e-4);
  EXPECT_EQ(w.slope, real(0));
  ASSERT_EQ(w.section.level.size(), 3u);  // the deeper table's rows, on the weir's bed
  EXPECT_NEAR(w.section.level[0], us, 1e-4);
}

}  // namespace
}  // namespace kivran::testing
