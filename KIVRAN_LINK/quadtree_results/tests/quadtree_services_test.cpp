// The 1D step's entry for a node of a quadtree model: domain 1's exchange reaches the mesh's
// link cells over the node's rows of the link index, the two of node 3 on cells of two
// levels (10 m and 5 m).

#include <array>
#include <cmath>
#include <vector>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/line_reader.h"
#include "core/units.h"
#include "elevation/element_stores.h"
#include "control_passes/tests/passes_test_support.h"
#include "network_reader/jolda_options.h"
#include "network_setup/link_entry.h"
#include "network_setup/link_index.h"
#include "output_formats/breakline_zh.h"
#include "quadtree_results/qt_link_exchange.h"
#include "quadtree_results/quadtree_services.h"
#include "time_step/link_flows.h"

namespace kivran::testing {
namespace {

namespace ns = network_setup;
namespace qr = quadtree_results;

class QtNodeExchange : public PassesTest {
 protected:
  void SetUp() override {
    PassesTest::SetUp();
    cell_selection::QtModel& q = cell_selection::qt_model();
    q.reset();
    q.cells.assign(2, cell_selection::QtCell{});
    q.cells[0].size = 10;
    q.cells[1].size = 5;
    q.sx = {{1, 0, 3, 10, 10.0}, {2, 0, 3, 5, 9.8}};
    qr::qt_link_state().reset();
    qr::size_link_state();
    qr::qt_link_state().sx[0].level = 10.6;
    qr::qt_link_state().sx[0].depth = 0.6;
    qr::qt_link_state().sx[1].level = 10.2;
    qr::qt_link_state().sx[1].depth = 0.4;
    // Node 3's rows: no HX cells, both SX cells.
    const ns::DomainLinkLists lists{{hx, hx, hx}, sx_nodes};
    ns::link_index().reset();
    ns::fill_link_index(4, lists);
    ns::alloc_hx_sx_link_index(0, 4, 1);
    ns::check_link_limits(4, 1, lists);
    ns::LinkJoldaServices& s = ns::link_jolda_services();
    s.make_current = [](std::int32_t) {};
    s.quadtree = &quadtree_results::quadtree_link_exchange;
  }
  void TearDown() override {
    ns::link_jolda_services().reset();
    ns::link_index().reset();
    cell_selection::qt_model().reset();
    PassesTest::TearDown();
  }
  std::vector<std::int32_t> hx, sx_nodes{3, 3};
};

TEST_F(QtNodeExchange, TheNodesLevelAndFlowGoThroughTheMeshsLinkCells) {
  ns::LinkJoldaRun run;
  run.solver_select = 3;
  run.domain_count = 1;
  run.index_on = true;
  ns::LinkJoldaCall level;
  level.reset_results = true;
  level.node_number = 3;
  level.collect_domains = true;
  ns::kd_link_jolda(level, run);
  EXPECT_EQ(level.result_1, 2.0);
  EXPECT_NEAR(level.result_2, 10.4, 1e-9);
  EXPECT_EQ(level.domain_count, 1);
  // The node's 3 m3/s onto its cells by area (no weights yet, below 9.8 + the wet depth only
  // the 5 m cell): all of it there.
  ns::LinkJoldaCall flow;
  flow.flow_link = true;
  flow.node_number = 3;
  flow.result_1 = 3.0;
  ns::kd_link_jolda(flow, run);
  EXPECT_NEAR(qr::qt_link_state().sx[1].inflow, 3.0, 1e-9);
  EXPECT_EQ(qr::qt_link_state().sx[0].inflow, 0.0);
  // Without the index the exchange cannot find the node's cells.
  run.index_on = false;
  EXPECT_NE(fatal([&] { ns::kd_link_jolda(level, run); }).find("Should not be here [link_indexing]"),
            std::string::npos);
}

// With the exchange tables on, an external scheme's node writes its level into the table
// of levels: the heading names the nodes, each later call of the first node starts a line.
TEST_F(QtNodeExchange, AnExternalNodesLevelsGoToItsExchangeTable) {
  commands::control_settings().files.write_x1d_check_files = true;
  time_step::link_run().external = {0, {0, 0, 3}};  // stored node 3 is the scheme's node 3
  int unit = 0;
  core::open_unit(unit, "O ", path("levels.csv"), 0);
  time_step::link_run().check[time_step::kHFromX1d2d].unit = unit;
  const ns::NodeLinkRows rows = ns::link_index().rows(3, 1);
  for (int k = 0; k < 2; ++k) {
    ns::LinkJoldaCall c;
    c.reset_results = true;
    c.external_node = true;
    c.node_number = 3;
    c.node_id = "X3";
    c.result_2 = -99999.0;
    bool linked = false;
    quadtree_results::quadtree_link_exchange(c, 1, &rows, linked);
    EXPECT_TRUE(linked);
    EXPECT_NEAR(c.result_2, 10.4, 1e-9);
  }
  core::close_unit(unit);
  time_step::link_run().reset();
  const std::string text = read_text(path("levels.csv"));
  EXPECT_EQ(text.substr(0, 22), "\"Time\",\"          X3\"\n") << text;
  EXPECT_NE(text.find(",       10.4000"), std::string::npos) << text;
}

// With the skew form of the SX structure losses, the node's speed is its cells' flow along
// its skew: 6 m3/s through each x side of the 10 m cell 0.6 m deep is 1 m/s along x, half
// of it along a structure turned 60 degrees; the larger of its cells' speeds is kept.
TEST_F(QtNodeExchange, TheNodesSpeedFollowsItsSkew) {
  network_reader::JoldaOptions& o = network_reader::jolda_options();
  o.sx_losses_code = 2;
  o.sx_velocity_code = 2;
  qr::QtLinkState& st = qr::qt_link_state();
  st.sx[0].exchange[4] = st.sx[0].exchange[5] = 6.0;
  st.node_skew.assign(4, 0.0);
  st.node_velocity.assign(4, -1.0);
  st.node_skew[2] = std::acos(-1.0) / 3;
  ns::LinkJoldaRun run;
  run.solver_select = 3;
  run.domain_count = 1;
  ns::LinkJoldaCall level;
  level.reset_results = true;
  level.node_number = 3;
  level.result_2 = -99999.0;
  ns::kd_link_jolda(level, run);
  EXPECT_NEAR(level.result_2, 10.4, 1e-9);
  EXPECT_NEAR(st.node_velocity[2], 0.5, 1e-9);
  EXPECT_EQ(st.node_velocity[0], -1.0);  // other nodes untouched
  o = network_reader::JoldaOptions{};
}

// A breakline corner of the mesh: a thin line running north 0.4 m east of the corner at
// (10, 10) through both its u-faces parts the quadrants west (0, 3) from east (1, 2), and the
// corner's foot on it is (10.4, 10): on the segment in both precisions, though a single-
// precision real cannot hold 10.4 exactly.
TEST_F(PassesTest, QuadtreeBreaklineCornersAreLabelledAndProjected) {
  cell_selection::QtModel& q = cell_selection::qt_model();
  q.reset();
  cell_selection::QtLevel l;
  l.cell_size = 10;
  l.r = 10;
  l.n = l.m = 2;
  q.levels = {l};
  cell_selection::QtCorner h;
  h.i = h.j = 1;
  h.u_faces = {1, 2};
  h.v_faces = {1, 2};
  q.corners = {h};
  // What the geometry reader kept of the thin line x = 10.4 (its second polyline): the two
  // u-faces it crosses (mesh numbers, flag 1), its corner, and a corner beyond the mesh.
  elevation::HrThinLineLists& thin = elevation::hr_thin_line_lists();
  thin.reset();
  thin.u = {{1, 1, 0.5}, {2, 1, 0.5}};
  thin.h = {{1, 1, 0.5, 10.4, 10.4, 0, 20, 2}, {7, 1, 0.5, 0, 0, 0, 0, 2}};
  elevation::HrPolylineStore& lines = elevation::hr_polyline_store();
  lines.reset();
  lines.x = {{0, 5}, {10.4, 10.4}};
  lines.y = {{0, 5}, {0, 20}};
  quadtree_results::fill_quadtree_breaklines();
  ASSERT_EQ(q.breaks.size(), 1u);
  EXPECT_EQ(q.breaks[0].breakline, 2);
  EXPECT_EQ(q.u_break_faces.size(), 2u);
  cell_selection::QtBreaklineServices& s = cell_selection::qt_breakline_services();
  s.set_sides = &quadtree_results::quadtree_breakline_sides;
  s.at_point = &quadtree_results::quadtree_breakline_at_point;
  cell_selection::process_brk_intrp_zh_ortis(0);
  const cell_selection::QtBreakRecord& r = q.breaks[0];
  EXPECT_EQ(q.corner_break_record, std::vector<int>{1});
  EXPECT_EQ(r.n_faces, 2);
  EXPECT_EQ(r.labels, (std::array<int, 4>{1, 2, 2, 1}));
  EXPECT_NEAR(r.fx, 10.4, 1e-5);
  EXPECT_NEAR(r.fy, 10.0, 1e-5);
  s = cell_selection::QtBreaklineServices{};
  output_formats::breakline_zh_table().reset();
  thin.reset();
  lines.reset();
  q.reset();
}

}  // namespace
}  // namespace kivran::testing
