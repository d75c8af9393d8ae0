// The network layer reader counted into the stage-1 tables and then storing into the network
// tables: a pipe network with its pits numbers every channel and node alike in both.

#include <gtest/gtest.h>

#include "../../network_reader/tests/nwk_layers.h"
#include "core/text.h"
#include "network_outputs/connector_count.h"
#include "network_reader/nwk_layer_reader.h"
#include "stage_one_test.h"

namespace kivran::testing {
namespace {

void no_dimensions(const nr::NwkObject&, const nr::NwkTypeFlags&, bool&) {}
real no_blockage(const nr::NwkObject&, const nr::NwkTypeFlags&, bool, bool&) { return 0; }
void no_sizes(const nr::NwkObject&, const nr::NwkTypeFlags&, std::int32_t&, bool&) {}
void no_store(const nr::NwkObject&, const nr::NwkTypeFlags&, std::int32_t, real, bool&) {}

class NetworkLayerCount : public StageOneTest {
 protected:
  void SetUp() override {
    StageOneTest::SetUp();
    nr::nwk_structure_steps() = {&no_dimensions, &no_blockage, &no_sizes, &no_store};
  }
  void TearDown() override {
    nr::nwk_structure_steps() = nr::NwkStructureSteps{};
    StageOneTest::TearDown();
  }
  nr::JcfLine layer(const std::string& name) {
    nr::JcfLine l;
    l.folder = dir_.string() + "/";
    l.value = name;
    return l;
  }
  void read(const std::string& name, int kind) {
    nr::NwkReadCall call;
    call.file = path(name);
    call.layer_kind = kind;
    call.counting = false;
    bool error = false;
    nr::read_1d_element_data(call, nr::network_1d(), counters_, error);
    EXPECT_FALSE(error) << out();
  }
  nr::NwkCounters counters_;
};

TEST_F(NetworkLayerCount, APipeNetworkWithItsPitsIsNumberedAlikeCountedAndStored) {
  auto pipe = [](const char* id, double x0, double x1) {
    return nwk_line(id, "C", {{x0, 0}, {x1, 0}}, {{14, "0.6"}, {16, "1"}});
  };
  write_gis_layer(path("1d_nwk_pipes.mif"), nwk_columns(20),
                  {pipe("P3", 100, 150), pipe("P1", 0, 50), pipe("P2", 50, 100),
                   nwk_line("X1", "X", {{150, 0}, {160, 0}}), pipe("P4", 160, 200)});
  write_gis_layer(path("1d_pit_inlets.mif"), pit_columns(11),
                  {nwk_point("", "Q", 50, 0, {{4, "Grate"}}), nwk_point("", "Q", 100, 0, {{4, "Grate"}}),
                   nwk_point("R1", "R", 0, 0, {{6, "0.3"}, {7, "1.2"}, {11, "2"}})});

  no::StageOneTables t(100, 100, 100, 100);
  nr::JoldaCounts sizes;
  no::count_1d_connectors(layer("1d_nwk_pipes.mif"), t, sizes);
  EXPECT_EQ(t.connector_count, 1);
  nr::one_d_settings().network_layer_kind = 1;
  no::count_1d_element_data(layer("1d_nwk_pipes.mif"), t, sizes);
  nr::one_d_settings().network_layer_kind = 2;
  no::count_1d_element_data(layer("1d_pit_inlets.mif"), t, sizes);
  EXPECT_FALSE(t.error) << out();
  // Four pipes at five nodes, the connector taking P3's end to P4's start; three pits, each
  // with its own inlet node.
  EXPECT_EQ(t.channel_count, 7);
  EXPECT_EQ(t.node_count, 8);
  EXPECT_EQ(t.connector(1).start_snaps, 1);
  EXPECT_NE(out().find(" Found 4 new JOLDA channels."), std::string::npos) << out();
  EXPECT_NE(out().find(" Found 5 JOLDA nodes to be created."), std::string::npos);

  nr::Network1d& net = nr::network_1d();
  net.allocate(t.node_count, t.channel_count, 4);
  net.pit_curves = {{"Grate", real(0.5), 0.0, 0.0, 0.3, 0.2}};
  net.connector_capacity = t.connector_count;
  bool error = false;
  double low = 0, high = 0;
  network_setup::read_1d_connectors(0, path("1d_nwk_pipes.mif"), net, false, low, high, false, error);
  read("1d_nwk_pipes.mif", 1);
  read("1d_pit_inlets.mif", 2);
  ASSERT_EQ(net.channel_count, t.channel_count);
  ASSERT_EQ(net.read_node_count, t.node_count);
  for (std::int32_t c = 1; c <= t.channel_count; ++c) {
    EXPECT_EQ(net.channel(c).id, t.channel(c).id) << c;
    EXPECT_EQ(net.channel(c).us_node, t.channel(c).us_node) << c;
    EXPECT_EQ(net.channel(c).ds_node, t.channel(c).ds_node) << c;
    EXPECT_EQ(net.channel(c).pit_channel, t.channel(c).pit) << c;
  }
  for (std::int32_t n = 1; n <= t.node_count; ++n) {
    EXPECT_EQ(net.node(n).id, t.node(n).id) << n;
    EXPECT_EQ(net.node(n).x, t.node(n).x) << n;
    if (net.node(n).pit_inlet_mark != 0) EXPECT_EQ(net.node(n).connection_code, t.node(n).conn_2d) << n;
  }
  // The nodes are named after the lowest channel meeting there; the pit R1 names its inlet.
  std::vector<std::string> names;
  for (std::int32_t n = 1; n <= t.node_count; ++n) names.emplace_back(core::trim(t.node(n).id));
  EXPECT_EQ(names, (std::vector<std::string>{"P2.2", "P3.2", "P1.1", "P1.2", "P4.2", "", "", "R1.1"}));
  EXPECT_EQ(t.channel(4).us_node, t.channel(1).ds_node);  // P4 starts where the connector ends
  EXPECT_EQ(t.node(8).conn_2d, "SX  ");
  EXPECT_EQ(t.node(t.channel(7).ds_node).conn_2d, "----");
}

// Under automatic culvert WLLs each culvert line reserves its WLLs while it is counted: four
// straight two-vertex pipes, three each; the X connector and a 1 m pipe none.
TEST_F(NetworkLayerCount, CulvertsReserveTheirAutomaticWlls) {
  const auto pipe = [](const char* id, double x0, double x1) {
    return nwk_line(id, "C", {{x0, 0}, {x1, 0}}, {{14, "0.6"}, {16, "1"}});
  };
  write_gis_layer(path("1d_nwk_pipes.mif"), nwk_columns(20),
                  {pipe("P1", 0, 50), pipe("P2", 50, 100), pipe("P3", 100, 150),
                   nwk_line("X1", "X", {{150, 0}, {160, 0}}), pipe("P4", 160, 200), pipe("P5", 200, 201)});
  nr::jolda_options().wll_auto_culverts = true;
  no::StageOneTables t(100, 100, 100, 100);
  nr::JoldaCounts sizes;
  no::count_1d_connectors(layer("1d_nwk_pipes.mif"), t, sizes);
  nr::one_d_settings().network_layer_kind = 1;
  no::count_1d_element_data(layer("1d_nwk_pipes.mif"), t, sizes);
  nr::jolda_options().reset();
  EXPECT_FALSE(t.error) << out();
  EXPECT_EQ(t.auto_wll_count, 12);
  EXPECT_EQ(t.auto_wll_max_points, 5);
}

}  // namespace
}  // namespace kivran::testing
