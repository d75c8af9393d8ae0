// The 1D/2D exchange of one node linked to two mesh cells of different levels: a 10 m cell
// and a 5 m cell, both SX cells of node 3 and HX cells between nodes 3 and 4.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "qt_test_mesh.h"
#include "quadtree_results/qt_link_exchange.h"

namespace kivran::testing {
namespace {

using cell_selection::qt_model;
namespace qr = quadtree_results;

class QtLinkExchange : public QtMeshTest {
 protected:
  void SetUp() override {
    QtMeshTest::SetUp();
    qr::qt_link_state().reset();
    cell_selection::QtModel& q = qt_model();
    q.cells.assign(2, cell_selection::QtCell{});
    q.cells[0].size = 10;
    q.cells[1].size = 5;
    q.cells[1].level = 2;
    q.sx = {{1, 0, 3, 10, 10.0}, {2, 0, 3, 5, 9.8}};
    cell_selection::QtHxEntry a, b;
    a.cell = 1;
    a.node_a = 3;
    a.node_b = 4;
    a.weight = 0.25;
    b.cell = 2;
    b.node_a = 4;
    b.node_b = 3;
    b.weight = 0.5;
    q.hx = {a, b};
    qr::size_link_state();
    qr::QtLinkState& st = qr::qt_link_state();
    st.sx[0].level = 10.6;
    st.sx[0].depth = 0.6;
    st.sx[1].level = 10.2;
    st.sx[1].depth = 0.4;
    st.hx[0].q = 2.0;
    st.hx[1].q = 4.0;
    velocity.assign(5, 0.0);
    skew.assign(5, 0.0);
  }
  qr::QtLinkCall call(bool collect, bool flow, int node = 3) {
    qr::QtLinkCall c;
    c.collect = collect;
    c.flow = flow;
    c.node = node;
    c.node_id = "Pipe3.1    ";
    c.node_velocity = velocity;
    c.node_skew = skew;
    c.sx_list = sx;
    c.hx_lists = {first, second, flow_nodes};
    if (collect && !flow) c.value2 = -99999.0;
    return c;
  }
  // Node 3's lists: both SX cells; HX entry 1 by its first node (and as its flow node),
  // entry 2 by its second.
  std::vector<std::int32_t> sx{1, 2}, first{1}, second{2}, flow_nodes{1};
  std::vector<double> velocity, skew;
  qr::QtLinkSettings settings;
};

// Into the node: its flow cells' flow, or with HX flows distributed the weighted shares of
// the cells it bounds, and any further inflow of its own that is on.
TEST_F(QtLinkExchange, FlowIntoTheNode) {
  qr::QtLinkCall c = call(true, true);
  qr::ortis_link_exchange(c, settings);
  EXPECT_TRUE(c.found);
  EXPECT_DOUBLE_EQ(c.value2, 2.0);
  settings.distribute_hx = true;
  const std::vector<std::int32_t> nodes{3, 3, 4};
  const std::vector<logical4> on{kTrue4, kFalse4, kTrue4};
  const std::vector<double> q{0.7, 9.0, 9.0};
  c = call(true, true);
  c.inflow_nodes = nodes;
  c.inflow_active = on;
  c.inflow_flows = q;
  qr::ortis_link_exchange(c, settings);
  // (1 - 0.25) x 2 + 0.5 x 4 + 0.7.
  EXPECT_DOUBLE_EQ(c.value2, 4.2);
  // A 2D-2D link node (above the regular nodes) splits with only its own setting on.
  settings.distribute_hx = false;
  settings.distribute_2d2d = true;
  settings.regular_nodes = 2;
  c = call(true, true);
  qr::ortis_link_exchange(c, settings);
  EXPECT_DOUBLE_EQ(c.value2, 3.5);
  // A node without HX cells whose check value says it has some.
  first.clear();
  second.clear();
  c = call(true, true);
  c.value1 = 1;
  qr::ortis_link_exchange(c, settings);
  EXPECT_FALSE(c.found);
  EXPECT_NE(out().find("JOLDA Node Pipe3.1 does not exist at HX BC\n"), std::string::npos);
}

// The node's level from its SX cells: their mean, or weighted by depth and area; -99999 when
// all are dry, -100001 for a cell of a U or A object, the lowest level when none has depth.
TEST_F(QtLinkExchange, LevelOfTheNode) {
  qr::QtLinkState& st = qr::qt_link_state();
  struct Case {
    const char* what;
    bool distribution;
    double level1, depth1, level2, depth2;
    int node1;
    double want;
  };
  const std::vector<Case> cases{
      {"mean", false, 10.6, 0.6, 10.2, 0.4, 3, 10.4},
      // (100 x 0.6 x 10.6 + 25 x 0.4 x 10.2) / (60 + 10).
      {"weighted", true, 10.6, 0.6, 10.2, 0.4, 3, 738.0 / 70.0},
      {"one dry", false, -99999, 0, 10.2, 0.4, 3, 10.2},
      {"all dry", false, -99999, 0, -99999, 0, 3, -99999},
      {"no depth", true, 10.6, 0, 10.2, 0, 3, 10.2},
      {"negative node", false, 10.6, 0.6, 10.2, 0.4, -3, -100001},
  };
  for (const Case& k : cases) {
    settings.sx_head_distribution = k.distribution;
    st.sx[0] = {};
    st.sx[1] = {};
    st.sx[0].level = k.level1;
    st.sx[0].depth = k.depth1;
    st.sx[1].level = k.level2;
    st.sx[1].depth = k.depth2;
    qt_model().sx[0].node = k.node1;
    qr::QtLinkCall c = call(true, false);
    qr::ortis_link_exchange(c, settings);
    EXPECT_NEAR(c.value2, k.want, 1e-9) << k.what;
    EXPECT_EQ(c.value1, 2) << k.what;
  }
  // A node without SX cells keeps -99999.
  sx.clear();
  qr::QtLinkCall c = call(true, false);
  qr::ortis_link_exchange(c, settings);
  EXPECT_EQ(c.value2, -99999.0);
  EXPECT_FALSE(c.found);
}

// Structure losses take the cells' speeds from their side flows: (1.2 alone along x, 0.6
// twice along y) over 10 m x 0.6 m gives (0.2, 0.1); the node's speed is their depth and
// area weighted mean. A wet cell without depth adds none (and no division by zero).
TEST_F(QtLinkExchange, SpeedOfTheNodeFromItsCellsSides) {
  qr::QtLinkState& st = qr::qt_link_state();
  st.sx[0].exchange = {0, 0, 0, 0, 1.2, 0, 0.6, 0.6, 0};
  st.sx[1].depth = 0;
  st.sx[1].exchange = {0, 0, 0, 0, 3, 3, 3, 3, 0};
  settings.sx_losses = 1;
  qr::QtLinkCall c = call(true, false);
  qr::ortis_link_exchange(c, settings);
  // Over the two wet cells: 0.2236 x 100 x 0.6 / 2.
  EXPECT_NEAR(velocity[2], std::hypot(0.2, 0.1) * 60 / 2, 1e-9);
  EXPECT_TRUE(std::isfinite(velocity[2]));
  settings.sx_losses_velocity = 2;
  c = call(true, false);
  qr::ortis_link_exchange(c, settings);
  EXPECT_NEAR(velocity[2], std::hypot(0.2, 0.1), 1e-9);
}

// The node's flow over its SX cells by weight and area; without weights by depth below the
// lowest bed plus the wet depth; without a wet depth by area alone.
TEST_F(QtLinkExchange, FlowSpreadOverTheCells) {
  qr::QtLinkState& st = qr::qt_link_state();
  struct Case {
    const char* what;
    double w1, w2, wet_depth, want1, want2;
  };
  const std::vector<Case> cases{
      // 0.5 x 100 and 1 x 25 of 75.
      {"weights", 0.5, 1.0, 0.002, 2.0, 1.0},
      // Only the 5 m cell lies below 9.8 + 0.002.
      {"depth", 0, 0, 0.002, 0.0, 3.0},
      {"area", 0, 0, 0.0, 2.4, 0.6},
  };
  for (const Case& k : cases) {
    st.sx[0].weight = k.w1;
    st.sx[1].weight = k.w2;
    settings.wet_depth = k.wet_depth;
    qr::QtLinkCall c = call(false, true);
    c.value1 = 3.0;
    qr::ortis_link_exchange(c, settings);
    EXPECT_NEAR(st.sx[0].inflow, k.want1, 1e-9) << k.what;
    EXPECT_NEAR(st.sx[1].inflow, k.want2, 1e-9) << k.what;
  }
  sx.clear();
  qr::QtLinkCall c = call(false, true);
  c.value2 = 1;
  qr::ortis_link_exchange(c, settings);
  EXPECT_NE(out().find("ERROR 2133 - Node Pipe3.1 does not exist at SX BC\n"), std::string::npos);
}

// The node's level to its HX cells, as the level of whichever end of their stretch it is.
TEST_F(QtLinkExchange, LevelToTheCells) {
  qr::QtLinkCall c = call(false, false);
  c.value1 = 11.25;
  qr::ortis_link_exchange(c, settings);
  const qr::QtLinkState& st = qr::qt_link_state();
  EXPECT_EQ(st.hx[0].level_a, 11.25);
  EXPECT_EQ(st.hx[0].level_b, 0.0);
  EXPECT_EQ(st.hx[1].level_b, 11.25);
  EXPECT_EQ(st.hx[1].level_a, 0.0);
}

// A cell listed for another node is reported and still counted; an external node's stored
// numbers go through the map.
TEST_F(QtLinkExchange, ForeignCellsAndExternalNodes) {
  qt_model().sx[1].node = 7;
  qr::QtLinkCall c = call(true, false);
  qr::ortis_link_exchange(c, settings);
  EXPECT_NE(out().find("Should not be here [isx<>ino] [7]"), std::string::npos);
  EXPECT_NE(out().find("\n[3]\n"), std::string::npos);
  EXPECT_EQ(c.value1, 2);
  EXPECT_NEAR(c.value2, 10.4, 1e-9);
  // Stored 7 and 3 with offset 2: map[5] and map[1].
  const std::vector<std::int32_t> map{12, 0, 0, 0, 12};
  c = call(true, false, 12);
  c.external = true;
  c.node_map = map;
  c.map_offset = 2;
  const std::size_t before = out().size();
  qr::ortis_link_exchange(c, settings);
  EXPECT_EQ(out().substr(before).find("Should not be here"), std::string::npos) << out().substr(before);
}

TEST_F(QtLinkExchange, ImpossibleCallsEndTheRun) {
  EXPECT_NE(fatal([&] {
              qr::QtLinkCall c = call(true, true);
              c.indexing = false;
              qr::ortis_link_exchange(c, settings);
            }).find("Should not be here [link_indexing]"),
            std::string::npos);
  settings.sx_storage_approach = 1;
  EXPECT_NE(fatal([&] {
              qr::QtLinkCall c = call(false, true);
              c.value1 = 1;
              qr::ortis_link_exchange(c, settings);
            }).find("Should not be here, SXS_1D_NA option untested"),
            std::string::npos);
}

}  // namespace
}  // namespace kivran::testing
