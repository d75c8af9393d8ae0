// The four exchanges of one 1D node with the 2D cells of its links, on hand-checked
// groups of cells: HX flows shared between the two line ends, heads taken from SX cells
// with and without a cut-off depth, node flows shared by depth (and by bed level when the
// cells are dry), the link check rows of an outside scheme's nodes, and entries that name
// another node.

#include <string>
#include <vector>

#include "control_passes/tests/passes_test_support.h"
#include "classic_run/link_exchange.h"

namespace kivran::testing {
namespace {

using classic_run::LinkEntry;
using classic_run::LinkNode;

constexpr real kTol = real(1e-5);

LinkEntry cell(int node, int i, int j) {
  LinkEntry e;
  e.node = node;
  e.i = i;
  e.j = j;
  return e;
}

LinkNode node(int number, const std::string& name) {
  LinkNode n;
  n.number = number;
  n.name = name;
  return n;
}

class LinkExchangeTest : public PassesTest {
 protected:
  std::vector<LinkEntry> entries;
  std::vector<classic_run::FurtherConnection> further;
  classic_run::LinkContext ctx;
  classic_run::LinkCellMarkers markers;

  void bind() {
    ctx.entries = entries;
    ctx.further = further;
    markers.nx = 7;
    markers.ny = 9;
    markers.marked.assign(63, 0);
    ctx.markers = &markers;
  }
  // Exchanges by name: collect (Q to 1D), take head, give head, give flow.
  bool collect(LinkNode& n, real a, real& b) { return call(n, true, true, a, b); }
  bool take_head(LinkNode& n, real& count, real& head) { return call(n, true, false, count, head); }
  void give_head(LinkNode& n, real head, real level) { call(n, false, false, head, level); }

  bool give_flow(LinkNode& n, real q, real b = 0) { return call(n, false, true, q, b); }
  bool call(LinkNode& n, bool second, bool third, real& a, real& b) {
    bool found = false;
    classic_run::sx_hx_link_update(true, second, third, n, a, b, found, ctx);
    return found;
  }
};

TEST_F(LinkExchangeTest, HxFlowIsSharedBetweenTheLineEndsWhenDistributed) {
  LinkEntry e = cell(1, 4, 6);
  e.w = real(0.25);
  e.flow = 8;
  entries = {e};
  entries.push_back(cell(2, 4, 6));
  entries.back().w = real(0.25);
  entries.back().flow = 8;
  further = {{1, -1, real(0.5)}, {1, 0, 100}, {3, -1, 100}};
  bind();
  ctx.settings.distribute_hx = true;
  LinkNode first = node(1, "N1");
  first.hx_first = {1};
  first.hx_whole = {1};
  LinkNode second = node(2, "N2");
  second.hx_second = {2};
  real b1 = 0;
  real b2 = 0;
  EXPECT_TRUE(collect(first, 1, b1));
  EXPECT_TRUE(collect(second, 1, b2));
  EXPECT_NEAR(b1, 6 + 0.5, kTol);  // and the further connection marked -1
  EXPECT_NEAR(b2, 2, kTol);
  // Not distributed: the whole-flow entries.
  ctx.settings.distribute_hx = false;
  b1 = 0;
  EXPECT_TRUE(collect(first, 1, b1));
  EXPECT_NEAR(b1, 8.5, kTol);
  // Link 2D/2D distribution applies above the node-number limit only.
  ctx.settings.distribute_2d2d = true;
  ctx.settings.node_limit = 1;
  b2 = 0;
  EXPECT_TRUE(collect(second, 1, b2));
  EXPECT_NEAR(b2, 2, kTol);
}

TEST_F(LinkExchangeTest, NodeWithoutHxCellsIsReportedWhenItHasLinks) {
  bind();
  LinkNode n = node(5, "Lonely");
  real b = 0;
  EXPECT_FALSE(collect(n, 0, b));
  EXPECT_EQ(out_.str().find("does not exist"), std::string::npos);
  EXPECT_FALSE(collect(n, 2, b));
  EXPECT_NE(out_.str().find("JOLDA Node Lonely does not exist at HX BC"), std::string::npos) << out_.str();
}

TEST_F(LinkExchangeTest, HeadFromSxCells) {
  // Heads 10.2 (depth 0.2 above the cut-off), 10.0 (0.0), and a dry cell.
  for (real h : {real(10.2), real(10.0), real(-99999)}) {
    entries.push_back(cell(3, 4, 4));
    entries.back().head = h;
  }
  entries[0].depth_head = real(0.2);
  bind();
  LinkNode n = node(3, "N3");
  n.sx = {1, 2, 3};
  real count = 0;
  real head = 0;
  EXPECT_TRUE(take_head(n, count, head));
  EXPECT_EQ(count, 3);
  EXPECT_NEAR(head, 10.1, kTol);  // mean of the wet heads
  ctx.settings.head_cutoff = true;
  EXPECT_TRUE(take_head(n, count, head));
  EXPECT_NEAR(head, 10.2, kTol);  // depth-weighted
  entries[0].depth_head = 0;
  EXPECT_TRUE(take_head(n, count, head));
  EXPECT_NEAR(head, 10.0, kTol);  // no depth above the cut-off: the lowest wet head
  entries[0].head = entries[1].head = real(-99999);
  for (bool cutoff : {true, false}) {
    ctx.settings.head_cutoff = cutoff;
    EXPECT_TRUE(take_head(n, count, head));
    EXPECT_EQ(head, real(-99999)) << cutoff;
  }
}

TEST_F(LinkExchangeTest, SxVelocityAndFlowSums) {
  // Two SX cells side by side along j: (4, 5) and (4, 6). Face flows of (4, 5): 2 in from
  // (4, 4) and 3 on towards (4, 6), which is the node's own cell and so not a boundary.
  LinkEntry a = cell(7, 4, 5);
  a.head = 5;
  a.depth_head = real(0.5);
  a.r = {0, 0, real(1.5), 0, 2, 3, 0, 0, 0};
  LinkEntry b = cell(7, 4, 6);
  b.head = 5;
  b.depth_head = 0;  // no depth: no velocity, whatever its flows
  b.r = {0, 0, real(-0.5), 0, 3, real(-1), 0, real(4), 0};
  entries = {a, b};
  bind();
  ctx.settings.keep_flow_sums = true;
  ctx.settings.velocity_mode = 1;
  ctx.settings.velocity_aggregation = 2;
  ctx.settings.dx = 2;
  LinkNode n = node(7, "N7");
  n.sx = {1, 2};
  real count = 0;
  real head = 0;
  take_head(n, count, head);
  // Cell (4, 5): u = (2 + 3) / 2 / (2 x 0.5) = 2.5.
  EXPECT_NEAR(entries[0].velocity, 2.5, kTol);
  EXPECT_EQ(entries[1].velocity, 0);
  EXPECT_NEAR(n.velocity, 2.5, kTol);
  // Sum 1: 1.5 of (4, 5) with (4, 4) open; -0.5 of (4, 6) looks to (4, 7), open: 0.5.
  EXPECT_NEAR(n.flow_sums[0], 2, kTol);
  // Sum 2 (in): 2 through (4, 4)'s face, 1 back in through (4, 7)'s face; the faces between
  // the two cells count for neither. Sum 3 (out): 4 towards (5, 6).
  EXPECT_NEAR(n.flow_sums[1], 3, kTol);
  EXPECT_NEAR(n.flow_sums[2], 4, kTol);
}

TEST_F(LinkExchangeTest, HeadGivenToHxCellsMarksThoseAtOrBelowTheLevel) {
  entries = {cell(1, 3, 3), cell(1, 3, 4)};
  bind();
  LinkNode n = node(1, "N1");
  n.hx_first = {1};
  n.hx_second = {2};
  give_head(n, real(12.5), real(12.5));
  EXPECT_EQ(entries[0].level1, real(12.5));
  EXPECT_FALSE(entries[0].marker1);
  EXPECT_EQ(entries[1].level2, real(12.5));
  give_head(n, real(12.5), 12);
  EXPECT_TRUE(entries[0].marker1);
  EXPECT_TRUE(entries[1].marker2);
}

TEST_F(LinkExchangeTest, NodeFlowSharedByDepthOrByBedWhenDry) {
  entries = {cell(2, 3, 5), cell(2, 4, 5)};
  entries[0].depth_flow = real(0.1);
  entries[1].depth_flow = real(0.3);
  bind();
  LinkNode n = node(2, "N2");
  n.sx = {1, 2};
  n.second_flow = 4;
  ctx.settings.sx_storage_approach = 1;
  EXPECT_TRUE(give_flow(n, 10));
  EXPECT_NEAR(entries[0].r[0], 2.5, kTol);
  EXPECT_NEAR(entries[1].r[0], 7.5, kTol);
  EXPECT_NEAR(entries[0].r[8], 2, kTol);

  // Dry cells with beds 10.0 and 10.4, wet/dry depth 0.02: only the lower one.
  entries[0].depth_flow = entries[1].depth_flow = 0;
  entries[0].bed = real(10.0);
  entries[1].bed = real(10.4);
  ctx.settings.wet_dry_depth = real(0.02);
  give_flow(n, 1);
  EXPECT_NEAR(entries[0].r[0], 1, kTol);
  EXPECT_EQ(entries[1].r[0], 0);

  // No wet/dry depth at all: the lower cells still take the whole flow.
  entries[0].depth_flow = entries[1].depth_flow = 0;
  entries[1].bed = real(10.0);
  ctx.settings.wet_dry_depth = 0;
  give_flow(n, 3);
  EXPECT_NEAR(entries[0].r[0], 1.5, kTol);
  EXPECT_NEAR(entries[1].r[0], 1.5, kTol);
}

TEST_F(LinkExchangeTest, ExcludedEntryKeepsTheOutsideNodesFlowWhole) {
  entries = {cell(-4, 3, 3), cell(4, 3, 4)};
  entries[1].depth_flow = 3;
  bind();
  ctx.settings.exclude_negative = true;
  LinkNode n = node(4, "X4");
  n.outside_scheme = true;
  n.sx = {1, 2};
  give_flow(n, 8);
  EXPECT_NEAR(entries[0].r[1], 2, kTol);
  EXPECT_NEAR(entries[1].r[1], 6, kTol);
}

TEST_F(LinkExchangeTest, NodeWithoutSxCellsIsAnErrorOnlyWhenFlowIsExpected) {
  bind();
  LinkNode n = node(9, "N9");
  EXPECT_FALSE(give_flow(n, 5, 0));
  EXPECT_EQ(out_.str().find("ERROR 2133"), std::string::npos);
  EXPECT_FALSE(give_flow(n, 5, 1));
  EXPECT_NE(out_.str().find("ERROR 2133 - Node N9 does not exist at SX BC"), std::string::npos) << out_.str();
}

TEST_F(LinkExchangeTest, EntriesNamingAnotherNode) {
  entries = {cell(8, 5, 7), cell(8, 5, 7)};
  entries[0].flow = 2;
  bind();
  LinkNode n = node(6, "N6");
  n.hx_whole = {1};
  real b = 0;
  EXPECT_TRUE(collect(n, 1, b));  // reported, and the flow still counted
  EXPECT_NE(out_.str().find("Should not be here [ihxq<>ino] [8 6]"), std::string::npos) << out_.str();
  EXPECT_NEAR(b, 2, kTol);
  n.sx = {2};
  const std::string text = fatal([&] { give_flow(n, 1); });
  EXPECT_NE(text.find("ERROR 2137 - SX link at cell i = 3, j = 5 belongs to node 8, not to node N6."),
            std::string::npos)
      << text;
  EXPECT_EQ(entries[1].r[0], 0);
}

TEST_F(LinkExchangeTest, RenumberedOutsideNodes) {
  classic_run::LinkNodeNumbering m{true, 100, {7, 3}};
  EXPECT_EQ(m.map(101), 7);
  EXPECT_EQ(m.map(102), 3);
  EXPECT_EQ(m.map(100), 0);
  EXPECT_EQ(m.map(5), 0);
  EXPECT_EQ(classic_run::LinkNodeNumbering{}.map(5), 5);
}

TEST_F(LinkExchangeTest, CheckRowsOfOutsideNodes) {
  entries = {cell(1, 3, 3), cell(2, 3, 4), cell(3, 3, 5)};
  for (auto& e : entries) e.depth_flow = 1;
  bind();
  ctx.settings.write_check_files = true;
  int unit = 0;
  core::open_unit(unit, "O ", path("m_2D_Q_from_x1D.csv"), 0);
  ctx.check[3].unit = unit;
  LinkNode a = node(1, "UpstreamNodeLongName");
  LinkNode b = node(2, "B");
  LinkNode own = node(3, "Own");
  a.outside_scheme = b.outside_scheme = true;
  a.sx = {1};
  b.sx = {2};
  own.sx = {3};
  for (double t : {0.0, 0.25, 0.5}) {
    ctx.time = t;
    give_flow(a, real(1.5) + real(t));
    give_flow(b, real(-0.125));
    give_flow(own, 99);
  }
  core::close_unit(unit);
  EXPECT_EQ(read_text(path("m_2D_Q_from_x1D.csv")),
            "\"Time\",\"UpstreamNode\",\"B           \"\n"
            "       0.250000,          1.75,        -0.125\n"
            "       0.500000,             2,        -0.125");
  EXPECT_EQ(classic_run::link_check_file_names("out/M")[3], "out/M_2D_Q_from_x1D.csv");
}

TEST_F(LinkExchangeTest, UnindexedNodeIsAnInternalError) {
  bind();
  LinkNode n = node(1, "N1");
  real a = 0;
  real b = 0;
  bool found = false;
  const std::string text = fatal([&] { classic_run::sx_hx_link_update(false, true, true, n, a, b, found, ctx); });
  EXPECT_NE(text.find("Should not be here [link_indexing]"), std::string::npos) << text;
}

}  // namespace
}  // namespace kivran::testing
