// The 1D/2D link exchange of a domain of 5 rows by 6 columns (cells 4 m along j by 5 m along
// i), against a fake 1D side of two nodes, "N1" and "N2", that makes the calls the network's
// step makes: their levels to the HX cells, the flows their HX cells collect, the levels their
// SX cells give them and their flows shared out to those cells; and the 2D side of each sweep
// between them.

#include "time_step/link_flows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "commands/tests/interpreter_test_support.h"
#include "core_services_test.h"

namespace kivran::testing {
namespace {

namespace ts = kivran::time_step;

constexpr int kRows = 5, kCols = 6;
constexpr int kNx = kRows + 4, kNy = kCols + 4;
constexpr double kTol = 2e-5;

class LinkFlows : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    ts::link_run().reset();
    const std::size_t n = std::size_t(kNx) * std::size_t(kNy);
    for (auto* f : {&ho, &u, &v, &wfu, &wfv, &dmu, &dmv}) f->assign(n, real(0));
    h.assign(n, real(10));
    ho.assign(n, real(9));
    dc.assign(n, real(-8));  // beds at 8: 2 m of water
    du.assign(n, real(-8));
    dv.assign(n, real(-8));
    upu.assign(n, real(1));
    upv.assign(n, real(1));
    cact.assign(n, -1);
    cwet.assign(n, -1);
    for (auto* f : {&uwet, &vwet}) f->assign(n, -1);
    qlnk.assign(2 * n, real(0));
    s.dx = 4;
    s.dy = 5;
    s.g = real(9.81);
    s.wet_dry_depth = real(0.002);
    links.nx = kNx, links.ny = kNy;
    core::open_unit(s.log_unit, "O ", path("run.klf"), 0);
    out_.str("");
  }
  std::size_t at(int i, int j) const { return std::size_t(i - 1) + std::size_t(j - 1) * std::size_t(kNx); }
  ts::LinkFields fields() {
    ts::LinkFields f;
    f.nx = kNx, f.ny = kNy;
    f.h = h, f.h_other = ho, f.u = u, f.v = v, f.dc = dc, f.du = du, f.dv = dv;
    f.wfu = wfu, f.wfv = wfv, f.dmu = dmu, f.dmv = dmv, f.upu = upu, f.upv = upv;
    f.cact = cact, f.cwet = cwet, f.uwet = uwet, f.vwet = vwet;
    f.qlnk = qlnk;
    return f;
  }

  // The fake 1D side: one call of the exchange for a node of its own (or, external, of the
  // external scheme under the node map), returning the two node values.
  struct Values {
    double in, out;
    bool found;
  };
  Values call(bool flag2, bool flag3, std::int32_t node, double in, double out, bool external = false) {
    std::string id = "N";
    id += std::to_string(node);
    const ts::LinkNodeCall c{external, node, id};
    Values r{in, out, true};
    ts::sum_2d_link_flows(true, flag2, flag3, c, r.in, r.out, links, map, fields(), r.found, s);
    return r;
  }
  double collect(std::int32_t node, double check = 1) { return call(true, true, node, check, 0).out; }
  Values level_of(std::int32_t node, double count = 0) { return call(true, false, node, count, 0); }
  bool give_flow(std::int32_t node, double q, double check = 1) {
    return call(false, true, node, q, check).found;
  }
  void give_level(std::int32_t node, double level, double threshold) {
    call(false, false, node, level, threshold);
  }
  // The 2D side.
  void before_solve() {
    double a = 0, b = 0;
    bool found = false;
    ts::sum_2d_link_flows(false, true, false, {}, a, b, links, map, fields(), found, s);
  }
  void after_solve() {
    double a = 0, b = 0;
    bool found = false;
    ts::sum_2d_link_flows(false, false, true, {}, a, b, links, map, fields(), found, s);
  }
  ts::HxLink hx(int i, int j, std::int32_t a, std::int32_t b, real w, std::int32_t receiving = 0) {
    ts::HxLink l;
    l.i = i, l.j = j, l.node_a = a, l.node_b = b, l.weight_b = w, l.receiving = receiving ? receiving : a;
    return l;
  }
  ts::SxLink sx(int i, int j, std::int32_t node) {
    ts::SxLink l;
    l.i = i, l.j = j, l.node = node;
    return l;
  }
  std::string log_text() {
    core::close_unit(s.log_unit);
    return read_text(dir_ / "run.klf");
  }

  ts::LinkSettings s;
  ts::DomainLinks links;
  ts::ExternalNodeMap map;
  std::vector<real> h, ho, u, v, dc, du, dv, wfu, wfv, dmu, dmv, upu, upv, qlnk;
  std::vector<std::int8_t> cact;
  std::vector<std::int32_t> cwet;
  std::vector<std::int8_t> uwet, vwet;
};

// Mode A: an HX cell's inflow goes whole to its receiving node, or shared by its weight
// between nodes A and B (wholly to a node that is both); transfers into a node join it.
TEST_F(LinkFlows, HxFlowsGoToTheirNodesSharedOrWhole) {
  links.hx = {hx(4, 4, 1, 2, real(0.25)), hx(4, 5, 2, 2, real(0.4))};
  links.hx[0].value = 8;
  links.hx[1].value = 10;
  links.transfers = {{2, -1, 3}, {1, 5, 100}};
  struct Case {
    bool distribute_hx, distribute_2d2d;
    double n1, n2;
  };
  // With the 2D-2D sharing alone only nodes above the network's one node share.
  for (const Case c : {Case{false, false, 8, 13}, Case{true, false, 6, 15}, Case{false, true, 8, 15}}) {
    s.distribute_hx = c.distribute_hx;
    s.distribute_2d2d = c.distribute_2d2d;
    s.network_nodes = 1;
    EXPECT_NEAR(collect(1), c.n1, kTol) << c.distribute_hx << c.distribute_2d2d;
    EXPECT_NEAR(collect(2), c.n2, kTol) << c.distribute_hx << c.distribute_2d2d;
  }
  // The sum is added to, not cleared.
  EXPECT_NEAR(call(true, true, 1, 1, 2.5).out, 2.5 + 8, kTol);
}

TEST_F(LinkFlows, NodesWithoutLinksAreReportedAndKeepTheirValues) {
  links.hx = {hx(4, 4, 1, 2, real(0.25))};
  links.sx = {sx(3, 3, 1)};
  links.sx[0].w = {5, 6};
  const Values a = call(true, true, 3, 1, 7);
  EXPECT_FALSE(a.found);
  EXPECT_EQ(a.out, 7);
  EXPECT_FALSE(give_flow(4, 50));
  EXPECT_FALSE(call(true, true, 5, 0, 0).found);  // no check value: not reported
  EXPECT_FALSE(give_flow(6, 50, 0));
  EXPECT_EQ(links.sx[0].w[0], 5);
  const Values b = level_of(3, 2);
  EXPECT_FALSE(b.found);
  EXPECT_EQ(b.in, 2);
  EXPECT_EQ(b.out, 0);
  const std::string lines =
      "JOLDA Node N3 does not exist at HX BC\nERROR 2133 - Node N4 does not exist at SX BC\n";
  EXPECT_EQ(out(), lines);
  EXPECT_EQ(log_text(), lines);
}

// Mode B: the plain mean of the wet links' levels (a dry link is left out but counted);
// with the head cut-off, weighted by head weights, or the lowest level when they all but
// vanish; an invalid node marks the node's level.
TEST_F(LinkFlows, SxLevelsForTheNode) {
  links.sx = {sx(3, 3, 1), sx(3, 4, 1), sx(5, 7, 2), sx(4, 3, 1), sx(4, 4, 1)};
  links.sx[0].level = real(10.2), links.sx[0].head_weight = 1;
  links.sx[1].level = ts::kNoLinkLevel;
  links.sx[2].level = real(9);
  links.sx[3].level = real(10.6), links.sx[3].head_weight = 3;
  links.sx[4].level = real(30), links.sx[4].active = false;  // counted, never averaged
  Values r = level_of(1, 2);
  EXPECT_TRUE(r.found);
  EXPECT_EQ(r.in, 2 + 4);
  EXPECT_NEAR(r.out, 10.4, kTol);
  EXPECT_NEAR(level_of(2).out, 9, kTol);
  s.head_cutoff = true;
  EXPECT_NEAR(level_of(1).out, (10.2 * 1 + 10.6 * 3) / 4, kTol);
  links.sx[0].head_weight = links.sx[3].head_weight = real(0.00004);
  EXPECT_NEAR(level_of(1).out, 10.2, kTol);
  links.sx[0].level = links.sx[3].level = ts::kNoLinkLevel;
  EXPECT_EQ(level_of(1).out, ts::kNoLinkLevel);
  s.head_cutoff = false;
  EXPECT_EQ(level_of(1).out, ts::kNoLinkLevel);
  links.sx[3].level = real(10.6);
  links.sx[0].node = -1;
  EXPECT_EQ(level_of(1).out, ts::kInvalidLinkNode);
}

// Mode C: the node's flow shared by the links' flow weights; all dry, by their beds: the
// lowest link takes W, one more than W higher nothing.
TEST_F(LinkFlows, NodeFlowSharedToSxCells) {
  links.sx = {sx(3, 3, 1), sx(3, 4, 1), sx(4, 4, 1), sx(5, 7, 2)};
  links.sx[0].flow_weight = 1, links.sx[1].flow_weight = 3, links.sx[2].flow_weight = 0;
  links.sx[3].w[0] = 99;
  EXPECT_TRUE(give_flow(1, 8));
  EXPECT_NEAR(links.sx[0].w[0], 2, kTol);
  EXPECT_NEAR(links.sx[1].w[0], 6, kTol);
  EXPECT_EQ(links.sx[2].w[0], 0);
  EXPECT_EQ(links.sx[3].w[0], 99);  // another node's link keeps its share

  for (ts::SxLink& l : links.sx) l.flow_weight = 0;
  s.wet_dry_depth = real(0.5);
  links.sx[0].bed = real(5), links.sx[1].bed = real(5.25), links.sx[2].bed = real(6);
  EXPECT_TRUE(give_flow(1, 9));
  EXPECT_NEAR(links.sx[0].w[0], 6, kTol);
  EXPECT_NEAR(links.sx[1].w[0], 3, kTol);
  EXPECT_EQ(links.sx[2].w[0], 0);
  EXPECT_NEAR(links.sx[0].flow_weight, 0.5, kTol);
  // Without a wet/dry depth the lowest link takes it all, never a division by nothing.
  for (ts::SxLink& l : links.sx) l.flow_weight = 0;
  s.wet_dry_depth = 0;
  EXPECT_TRUE(give_flow(1, 9));
  EXPECT_NEAR(links.sx[0].w[0], 9, kTol);
  EXPECT_EQ(links.sx[1].w[0], 0);
}

// Mode D stores the node levels and their flags; mode E sets each HX cell's level between
// them, less its velocity head: averaged over the cell's group (ON), its own (VARIABLE) or
// none (OFF); never below the wet/dry depth less 0.0001.
TEST_F(LinkFlows, HxCellsTakeTheirLevelsFromTheNodes) {
  links.hx = {hx(4, 4, 1, 2, real(0.25)), hx(4, 6, 1, 2, real(0.25)), hx(6, 4, 1, 2, real(0.25)),
              hx(5, 7, 2, 1, real(0.5))};
  for (ts::HxLink& l : links.hx) l.type = 2, l.group = 7;
  links.hx[0].type = 1;
  links.hx[3].type = 0;  // no velocity head, and a group of its own
  links.hx[3].group = 8;
  // Speeds: (4, 4) 2 m/s along j from both U faces; (4, 6) 1 m/s along i through its south
  // face, the north face's cell being dry; (6, 4) still.
  u[at(4, 3)] = u[at(4, 4)] = 2;
  v[at(3, 6)] = 1;
  v[at(4, 6)] = 5;
  cwet[at(5, 6)] = 0;
  give_level(1, 10.4, 10.5);
  give_level(2, 10.8, 10.5);
  EXPECT_FALSE(links.hx[0].above_a);
  EXPECT_TRUE(links.hx[0].above_b);
  EXPECT_EQ(links.hx[3].level_a, real(10.8));

  const real g2 = 2 * real(9.81);
  const real between = real(0.75 * 10.4 + 0.25 * 10.8);
  s.head = ts::JoldaHead::kOff;
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], between, kTol);
  EXPECT_EQ(links.hx[0].value, 0) << "no squared speeds";
  s.head = ts::JoldaHead::kVariable;
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], between - 4 / g2, kTol);
  EXPECT_NEAR(h[at(4, 6)], between - 1 / g2, kTol);
  EXPECT_NEAR(h[at(6, 4)], between, kTol);
  EXPECT_NEAR(h[at(5, 7)], 10.6, kTol);
  s.head = ts::JoldaHead::kAverage;
  cact[at(6, 4)] = 0;  // left out of its group's mean, still given it
  before_solve();
  for (const auto& [i, j] : {std::pair{4, 4}, std::pair{4, 6}, std::pair{6, 4}})
    EXPECT_NEAR(h[at(i, j)], between - real(2.5) / g2, kTol) << i << "," << j;
  for (const ts::HxLink& l : links.hx) EXPECT_GE(l.type, 0);
  EXPECT_EQ(links.hx[0].type, 1);

  // Nodes below the beds: the cells keep 0.0019 m.
  give_level(1, 3, 0);
  give_level(2, 3, 0);
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], 8.0019, kTol);
}

// A dry-node test link takes one node's level for both unless both pass its threshold; a
// 2D-2D link relaxes towards the other time level, with the one-sided velocity head.
TEST_F(LinkFlows, DryNodeTestAnd2d2dLinks) {
  links.hx = {hx(4, 4, 1, 2, real(0.25)), hx(4, 6, 1, 2, real(0.5))};
  links.hx[0].type = 3;
  links.hx[0].threshold = real(10.6);
  links.hx[1].kind = 2;
  links.hx[1].type = 2;
  give_level(1, 10.4, 0);
  give_level(2, 10.8, 0);
  s.head = ts::JoldaHead::kVariable;
  u[at(4, 3)] = 5;  // no velocity head for a dry-node test link
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], 10.4, kTol);
  links.hx[0].prefer_b = true;
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], 10.8, kTol);
  links.hx[0].threshold = real(10.3);
  before_solve();
  EXPECT_NEAR(h[at(4, 4)], 0.75 * 10.4 + 0.25 * 10.8, kTol);

  // Only the west face of (4, 6) open, at 2 m/s with upwinding 0.5: u = 1; alpha 0.5 towards
  // the other level 9; factor 0.5.
  uwet[at(4, 6)] = 0;
  u[at(4, 5)] = 2;
  upu[at(4, 5)] = real(0.5);
  s.relaxation = real(0.5);
  s.head_factor_2d2d = real(0.5);
  const real g2 = 2 * real(9.81);
  before_solve();
  EXPECT_NEAR(h[at(4, 6)], 0.5 * (10.6 - 0.5 * 1 / g2) + 0.5 * 9, kTol);
  // One-sided: inflow through the west face is not a velocity head.
  s.one_sided_2d2d = true;
  before_solve();
  EXPECT_NEAR(h[at(4, 6)], 0.5 * 10.6 + 0.5 * 9, kTol);
  u[at(4, 5)] = -2;
  before_solve();
  EXPECT_NEAR(h[at(4, 6)], 0.5 * (10.6 - 0.5 * 1 / g2) + 0.5 * 9, kTol);
  // Under another approach the link is a plain one, less its own squared speed: the mean of
  // -1 and 0 along j.
  s.approach_2d2d = 2;
  before_solve();
  EXPECT_NEAR(h[at(4, 6)], 10.6 - 0.25 / g2, kTol);
}

// Mode E adds the SX shares as the cells' two link sources, per unit area.
TEST_F(LinkFlows, SxSharesBecomeLinkSources) {
  links.sx = {sx(3, 5, 1), sx(3, 5, 2), sx(6, 4, 1)};
  links.sx[0].w[0] = 8, links.sx[0].w[1] = 4;
  links.sx[1].w[0] = 2;
  links.sx[2].w[1] = -10;
  qlnk[at(6, 4)] = real(0.5);
  before_solve();
  const std::size_t plane = std::size_t(kNx) * kNy;
  EXPECT_NEAR(qlnk[at(3, 5)], 0.5, kTol);
  EXPECT_NEAR(qlnk[plane + at(3, 5)], 0.2, kTol);
  EXPECT_NEAR(qlnk[at(6, 4)], 0.5, kTol);
  EXPECT_NEAR(qlnk[plane + at(6, 4)], -0.5, kTol);
}

// Mode F: an HX cell's net inflow through the open faces towards wet neighbours (U faces
// 5 m wide, V faces 4 m), with free overfall and constrictions in the face depth.
TEST_F(LinkFlows, HxNetInflowFromTheFaces) {
  links.hx = {hx(4, 4, 1, 2, real(0.25))};
  u[at(4, 3)] = 1;          // in: 1 x 2 x 5
  u[at(4, 4)] = real(0.5);  // out: 0.5 x 2 x 5
  v[at(3, 4)] = real(0.2);  // in: 0.2 x 2 x 4
  v[at(4, 4)] = 3;
  vwet[at(4, 4)] = 0;  // closed
  after_solve();
  EXPECT_NEAR(links.hx[0].value, 10 - 5 + 1.6, kTol);
  cwet[at(4, 5)] = 0;  // a dry neighbour's face does not count
  after_solve();
  EXPECT_NEAR(links.hx[0].value, 10 + 1.6, kTol);
  // Levels 10.5 and 10 over the west face: mean depth 2.25, overfall 2.5 x 0.95 = 2.375,
  // capped at 2.2 and half its width.
  h[at(4, 3)] = real(10.5);
  s.free_overfall = true;
  s.kappa = real(0.95);
  after_solve();
  EXPECT_NEAR(links.hx[0].value, 2.375 * 5 + 1.6, kTol);
  s.constrictions = true;
  std::fill(dmu.begin(), dmu.end(), real(99)), std::fill(dmv.begin(), dmv.end(), real(99));
  std::fill(wfu.begin(), wfu.end(), real(1)), std::fill(wfv.begin(), wfv.end(), real(1));
  dmu[at(4, 3)] = real(2.2);
  wfu[at(4, 3)] = real(0.5);
  after_solve();
  EXPECT_NEAR(links.hx[0].value, 2.2 * 0.5 * 5 + 1.6, kTol);
}

// Mode F: an SX cell's level with the velocity head of its speed (along one axis alone too),
// none when dry; its head and flow weights with and without their cut-offs.
TEST_F(LinkFlows, SxLevelsAndWeightsForThe1dSide) {
  links.sx = {sx(4, 4, 1), sx(4, 6, 1), sx(6, 4, 2)};
  for (ts::SxLink& l : links.sx) l.add_velocity_head = true, l.bed = 8;
  u[at(4, 3)] = u[at(4, 4)] = 1;  // along j only
  u[at(4, 5)] = 4;                // (4, 6)'s west face; its east neighbour is dry
  v[at(4, 6)] = 4;
  cwet[at(4, 7)] = 0;
  cwet[at(6, 4)] = 0;
  h[at(4, 6)] = real(8.05);
  after_solve();
  EXPECT_NEAR(links.sx[0].level, 10 + 1 / (2 * 9.81), kTol);
  EXPECT_NEAR(links.sx[1].level, 8.05 + (16 + 4) / (2 * 9.81), kTol);  // v: (4 + 0) / 2
  EXPECT_EQ(links.sx[2].level, ts::kNoLinkLevel);
  links.sx[0].add_velocity_head = false;
  after_solve();
  EXPECT_NEAR(links.sx[0].level, 10, kTol);

  struct Case {
    bool cutoff;
    real depth;
    double cell_2m, cell_5cm, dry_cell;
  };
  h[at(6, 4)] = real(7.5);  // half a metre below its bed
  for (const Case c : {Case{false, 0, 2, 0.05, 0}, Case{true, real(0.1), 2, 0, 0}}) {
    s.flow_cutoff = s.head_cutoff = c.cutoff;
    s.flow_cutoff_depth = s.head_cutoff_depth = c.depth;
    after_solve();
    EXPECT_NEAR(links.sx[0].flow_weight, c.cell_2m, kTol);
    EXPECT_NEAR(links.sx[1].flow_weight, c.cell_5cm, kTol);
    EXPECT_NEAR(links.sx[2].flow_weight, c.dry_cell, kTol);
    EXPECT_NEAR(links.sx[0].head_weight, c.cutoff ? 2 : 1, kTol);
    EXPECT_NEAR(links.sx[1].head_weight, c.cutoff ? 0 : 1, kTol);
    EXPECT_NEAR(links.sx[2].head_weight, c.cutoff ? 0 : 1, kTol);
  }
}

// Under the drainage host: each wet SX cell's face flows and its through-flows, then mode B
// sums the flows across the edge of the node's group of cells only.
TEST_F(LinkFlows, DrainageHostFlowsAcrossTheEdgeOfTheNodesCells) {
  s.drainage_host = true;
  links.sx = {sx(4, 4, 1), sx(4, 5, 1)};
  // 1 m/s along j through all three U faces (10 m3/s each), 0.5 m/s along i (4 m3/s each).
  for (int j = 3; j <= 5; ++j) u[at(4, j)] = 1;
  for (int j = 4; j <= 5; ++j) v[at(3, j)] = v[at(4, j)] = real(0.5);
  after_solve();
  const ts::SxLink& a = links.sx[0];
  EXPECT_NEAR(a.w[4], 10, kTol);
  EXPECT_NEAR(a.w[5], 10, kTol);
  EXPECT_NEAR(a.w[6], 4, kTol);
  EXPECT_NEAR(a.w[7], 4, kTol);
  EXPECT_NEAR(a.w[2], 10, kTol);  // entering along j through its west face
  EXPECT_NEAR(a.w[3], 4, kTol);
  const Values r = level_of(1);
  EXPECT_NEAR(r.out, 10, kTol);
  // Through: (4, 4)'s 10 from the west and both cells' 4 from the south; (4, 5)'s west face
  // faces the other cell. In: the west face and the two south faces; out: the east face and
  // the two north faces.
  EXPECT_NEAR(links.dry_sums[0], 10 + 4 + 4, kTol);
  EXPECT_NEAR(links.dry_sums[1], 10 + 4 + 4, kTol);
  EXPECT_NEAR(links.dry_sums[2], 10 + 4 + 4, kTol);
  EXPECT_NE(links.marks[at(4, 5)], 0);
  EXPECT_EQ(links.marks[at(4, 6)], 0);
  // A reversed flow along j enters through the east face.
  for (int j = 3; j <= 5; ++j) u[at(4, j)] = -1;
  after_solve();
  EXPECT_NEAR(links.sx[1].w[2], -10, kTol);
}

// The check tables of an external scheme's nodes: the first line lists the nodes in the
// order of the calls, each later one the time and a value per node; a network node's calls
// and calls that find no link write nothing.
TEST_F(LinkFlows, CheckTablesOfAnExternalScheme) {
  map.offset = 10;
  map.table = {1, 2};
  links.hx = {hx(4, 4, 11, 12, real(0.25))};
  links.hx[0].value = 8;
  links.transfers = {{12, -1, 3}};
  s.check_files = true;
  s.distribute_hx = true;  // an external scheme's node never shares
  const std::array<std::string, 4> names = ts::link_check_table_names(path("run1"));
  for (std::size_t k = 0; k < 4; ++k) core::open_unit(ts::link_run().check[k].unit, "O ", names[k], 0);
  for (double t : {0.5, 0.75, 1.0}) {
    s.time = t;
    EXPECT_NEAR(call(true, true, 1, 1, 0, true).out, 8, kTol);
    EXPECT_NEAR(call(true, true, 2, 1, 0, true).out, 3, kTol);  // its transfer, no HX share
    EXPECT_FALSE(call(true, true, 1, 0, 0, false).found);
    call(false, false, 2, 10.25 + t, 0, true);
  }
  call(true, true, 3, 0, 0, true);
  for (ts::LinkCheckTable& c : ts::link_run().check) core::close_unit(c.unit);
  EXPECT_EQ(read_text(names[ts::kQToX1d]),
            "\"Time\",\"          N1\",\"          N2\"\n"
            "       0.750000,        8.0000,        3.0000\n"
            "       1.000000,        8.0000,        3.0000");
  EXPECT_EQ(read_text(names[ts::kHToX1d2d]),
            "\"Time\",\"          N2\"\n"
            "       0.750000,       11.0000\n"
            "       1.000000,       11.2500");
  EXPECT_EQ(read_text(names[ts::kHFromX1d2d]), "");
  EXPECT_TRUE(names[ts::kQFromX1d].ends_with("run1_2D_Q_from_x1D.csv"));
}

// The settings the control file gives the exchange: the head adjustment, the 2D-2D velocity
// head (a negative factor acts as its size with the one-sided limit), and the SX cut-offs
// (AUTO: 1.5 times the domain's wet/dry depth, on or off as before; a depth of 0.0001 or less
// switches a cut-off off).
class LinkSettingsFromTheControlFile : public InterpreterTest {};

TEST_F(LinkSettingsFromTheControlFile, EachCommandReachesTheExchange) {
  interpret(
      "Cell Wet/Dry Depth == 0.01\n"
      "Adjust Head at JOLDA Interface == ON VARIABLE\n"
      "Link 2D2D Adjust Velocity Head Factor == -0.5\n"
      "Link 2D2D Weighting Factor == 0.25\n"
      "Distribute HX Flows == ON\n"
      "SX Flow Distribution Cutoff Depth == AUTO\n"
      "SX Head Distribution Cutoff Depth == 0.00005\n"
      "Write X1D Check File == ON\n");
  ts::LinkSettings s = ts::link_settings_from_run(1);
  EXPECT_EQ(s.head, ts::JoldaHead::kVariable);
  EXPECT_NEAR(s.head_factor_2d2d, 0.5, 1e-6);
  EXPECT_TRUE(s.one_sided_2d2d);
  EXPECT_NEAR(s.relaxation, 0.25, 1e-6);
  EXPECT_TRUE(s.distribute_hx);
  EXPECT_TRUE(s.flow_cutoff);
  EXPECT_NEAR(s.flow_cutoff_depth, 0.015, 1e-6);
  EXPECT_FALSE(s.head_cutoff);
  EXPECT_TRUE(s.check_files);
  interpret("Adjust Head at JOLDA Interface == OFF\nSX Flow Distribution Cutoff Depth == 0.3\n");
  s = ts::link_settings_from_run(1);
  EXPECT_EQ(s.head, ts::JoldaHead::kOff);
  EXPECT_TRUE(s.flow_cutoff);
  EXPECT_NEAR(s.flow_cutoff_depth, 0.3, 1e-6);
  interpret("Adjust Head at JOLDA Interface == ON\n");
  EXPECT_EQ(ts::link_settings_from_run(1).head, ts::JoldaHead::kAverage);
}

}  // namespace
}  // namespace kivran::testing
