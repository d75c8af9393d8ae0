// Pits, lumped pipe networks and external sources through the exports: one step of still
// water 0.5 m deep on a flat 12 by 9 model, its flows read back from the pulled depths and
// the networks' flow data.

#include <cmath>
#include <string>
#include <vector>

#include "gpu_fixture.h"
#include "gpu_networks.h"

extern "C" {
void gpuRunModel(real*, real*, real*, real*, I*);
void gpuPullzhuv(real*, real*, real*, real*);
void gpuAddPitDischargeCurve(I*, real*, real*, I*);
void gpuAddPipeNetworksType0(I*, I*, I*, I*, I*, I*, I*);
void gpuAddPipeNetworksType1(I*, I*, I*, I*, I*, I*, real*, real*, real*, I*);
void gpuAddExternalSources(I*, I*, I*, I*);
void gpuPushExternalSourcesQ(real*);
void gpuPullExternalSourcesH(real*);
void gpuGetPipeNetwork1FlowDataSize(I*, I*);
void gpuGetPipeNetwork1FlowData(I*, I*, real*, real*, real*, real*, real*, real*);
}

namespace gpu_test {
namespace {

constexpr double kTol = kDouble ? 1e-12 : 1e-5;
constexpr real kDt = real(0.1);

// A point by its 1-based column (position) and row.
struct Point {
  I column, row;
};
std::size_t host(Point p) { return cell(p.row - 1, p.column - 1); }

class GpuNetworks : public GpuTest {
 protected:
  void SetUp() override {
    GpuTest::SetUp();
    model(0);
  }
  // A model with plot output every step from 0 s when plotTimes > 0.
  void model(int plotTimes) {
    Options o;
    o.r[6] = kDt;
    o.i[7] = 2;
    o.i[22] = plotTimes, o.r[11] = kDt;
    ASSERT_EQ(cpu_model(o), 0);
    auto z = layer<real>(0), h = layer<real>(real(0.5)), u = layer<real>(0);
    gpuSetzhuv(z.data(), h.data(), u.data(), u.data(), &err);
    ASSERT_EQ(err, 0);
    // Curves 1 and 2: a steady 2 and 3 m3/s at any depth; curve 3 rises with depth.
    curve({0, 10}, {2, 2});
    curve({0, 10}, {3, 3});
    curve({0, 1}, {0, 2});
  }
  void curve(std::vector<real> d, std::vector<real> q) {
    I n = static_cast<I>(d.size());
    gpuAddPitDischargeCurve(&n, d.data(), q.data(), &err);
    ASSERT_EQ(err, 0);
  }
  // Pre-run and one step; the change of depth of every cell.
  std::vector<double> step() {
    auto z = layer<real>(0);
    gpuPreRun(z.data(), &err);
    EXPECT_EQ(err, 0) << text();
    real end = kDt, tlm, tts, po[1];
    gpuRunModel(&end, po, &tlm, &tts, &err);
    EXPECT_EQ(err, 0) << text();
    auto zz = layer<real>(0), h = layer<real>(0), u = layer<real>(0), v = layer<real>(0);
    gpuPullzhuv(zz.data(), h.data(), u.data(), v.data());
    std::vector<double> dh(kCells);
    for (int k = 0; k < kCells; ++k) dh[static_cast<std::size_t>(k)] = static_cast<double>(h[static_cast<std::size_t>(k)]) - 0.5;
    return dh;
  }
  // A flow into a 5 m by 5 m cell over one step as a change of depth.
  static double depth_of(double q) { return q * static_cast<double>(kDt) / 25; }

  struct Node {
    I network, node;
    double flow;
  };
  std::vector<Node> flow_data() {
    I nodes = -1, records = -1;
    gpuGetPipeNetwork1FlowDataSize(&nodes, &records);
    std::vector<I> net(static_cast<std::size_t>(nodes)), id(static_cast<std::size_t>(nodes));
    std::vector<real> mn(static_cast<std::size_t>(nodes)), mt(mn), mx(mn), xt(mn), lv(1), fl(1);
    gpuGetPipeNetwork1FlowData(net.data(), id.data(), mn.data(), mt.data(), mx.data(), xt.data(), lv.data(), fl.data());
    std::vector<Node> out;
    for (std::size_t k = 0; k < net.size(); ++k) {
      EXPECT_EQ(mn[k], mx[k]);  // one step: its flow is both extremes
      out.push_back({net[k], id[k], static_cast<double>(mn[k])});
    }
    return out;
  }
  I err = -1;
};

TEST(GpuCurves, FlowFromADepthDischargeCurve) {
  kivran::gpu::PitDischargeCurve c{{0, 1}, {0, 2}}, empty;
  struct Case {
    double depth, flow;
  } cases[] = {{0.5, 1.0}, {3, 2}, {-1, 0}, {1, 2}, {0, 0}};
  for (const Case& k : cases)
    EXPECT_NEAR(static_cast<double>(kivran::gpu::curve_flow(c, real(k.depth))), k.flow, 1e-12) << k.depth;
  EXPECT_EQ(kivran::gpu::curve_flow(empty, real(0.5)), real(0));
}

TEST_F(GpuNetworks, PitsTakeByTheirCurveAndGiveToTheirOutlets) {
  // Pit 0 drains to its outlet; pit 1 on curve 3 (1 m3/s at 0.5 m) to the outlet off grid
  // (its water leaves the model).
  const Point pit0{4, 6}, out0{9, 3}, pit1{10, 5}, out1{12, 9};
  I n = 2, cols[2] = {pit0.column, pit1.column}, rows[2] = {pit0.row, pit1.row}, curves[2] = {1, 3},
    oc[2] = {out0.column, out1.column}, orow[2] = {out0.row, out1.row};
  gpuAddPipeNetworksType0(&n, cols, rows, curves, oc, orow, &err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(logged("WARNING: Pits and drains source point 1, (12, 9) is off grid")) << text();
  const auto dh = step();
  EXPECT_NEAR(dh[host(pit0)], -depth_of(2), kTol);
  EXPECT_NEAR(dh[host(out0)], depth_of(2), kTol);
  EXPECT_NEAR(dh[host(pit1)], -depth_of(1), kTol);
  double total = 0;
  for (int r = 2; r < kNx - 2; ++r)
    for (int p = 2; p < kNy - 2; ++p) total += dh[cell(r, p)];
  EXPECT_NEAR(total, -depth_of(1), kTol * 10);
  // A second set is refused, as is curve 0.
  gpuAddPipeNetworksType0(&n, cols, rows, curves, nullptr, nullptr, &err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("ERROR: pipe network type 0 already specified"));
}

TEST_F(GpuNetworks, CurveNumbersAreChecked) {
  I n = 1, col = 4, row = 6, zero = 0, four = 4;
  gpuAddPipeNetworksType0(&n, &col, &row, &zero, nullptr, nullptr, &err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("ERROR: Pit 0, discharge curve 0 is out of range 1 .. 3")) << text();
  I net = 1, node = 1;
  real one = 1;
  gpuAddPipeNetworksType1(&n, &net, &node, &col, &row, &four, &one, &one, &one, &err);
  EXPECT_EQ(err, 1);
  EXPECT_TRUE(logged("ERROR: Pit 0, discharge curve 4 is out of range 1 .. 3")) << text();
}

TEST_F(GpuNetworks, LumpedNetworksShareTheirCaptureOverTheirOutlets) {
  // Points in distinct cells along row 4 (columns 3 ..); a negative curve is an outlet.
  struct Case {
    const char* what;
    std::vector<I> node, curve;
    std::vector<real> capacity, priority;
    std::vector<std::pair<I, double>> flows;  // node ids in position order with their flows
  } cases[] = {
      {"pits kept by descending priority, ties by arrival",
       {1, 2, 3, 9}, {1, 1, 1, -1}, {0, 0, 0, 10}, {5, 9, 5, 0},
       {{2, -2}, {1, -2}, {3, -2}, {9, 6}}},
      {"outlets share the capture by capacity", {1, 8, 9}, {1, -1, -1}, {0, 1, 3}, {1, 0, 0},
       {{1, -2}, {8, 0.5}, {9, 1.5}}},
      {"outlets full: the lowest priority pit takes only the rest", {1, 2, 9}, {1, 2, -1}, {0, 0, 3}, {9, 5, 0},
       {{1, -2}, {2, -1}, {9, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (&c != &cases[0]) {
      gpuFinalise();
      SetUp();
    }
    I n = static_cast<I>(c.node.size());
    std::vector<I> net(c.node.size(), 7), cols, rows(c.node.size(), 4);
    for (I k = 0; k < n; ++k) cols.push_back(3 + k);
    std::vector<real> counts(c.node.size(), 1);
    std::vector<I> node = c.node, curve = c.curve;
    std::vector<real> cap = c.capacity, pri = c.priority;
    gpuAddPipeNetworksType1(&n, net.data(), node.data(), cols.data(), rows.data(), curve.data(), counts.data(),
                            cap.data(), pri.data(), &err);
    ASSERT_EQ(err, 0) << text();
    const auto dh = step();
    const auto nodes = flow_data();
    ASSERT_EQ(nodes.size(), c.flows.size());
    for (std::size_t k = 0; k < nodes.size(); ++k) {
      EXPECT_EQ(nodes[k].network, 7);
      EXPECT_EQ(nodes[k].node, c.flows[k].first);
      EXPECT_NEAR(nodes[k].flow, c.flows[k].second, kTol);
    }
    // Each node's flow reaches its own cell.
    for (I k = 0; k < n; ++k)
      for (const auto& f : c.flows)
        if (f.first == c.node[static_cast<std::size_t>(k)])
          EXPECT_NEAR(dh[host({3 + k, 4})], depth_of(f.second), kTol);
  }
}

TEST_F(GpuNetworks, PointsSharingACellActThroughTheFirst) {
  // Node 1 of network 1 has two cells; network 2's pit shares the second of them.
  I n = 4, net[4] = {1, 1, 2, 1}, node[4] = {1, 1, 1, 9}, cols[4] = {3, 5, 5, 8}, rows[4] = {7, 7, 7, 3},
    curves[4] = {1, 1, 2, -1};
  real counts[4] = {1, 1, 1, 1}, cap[4] = {0, 0, 0, 10}, pri[4] = {1, 1, 1, 0};
  gpuAddPipeNetworksType1(&n, net, node, cols, rows, curves, counts, cap, pri, &err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(logged("WARNING: pipeNetwork point 2 (4 6) is in same cell as point 1")) << text();
  const auto dh = step();
  // Network 1's pit takes 2 over its two cells of equal depth and gives it to its outlet;
  // network 2 has no outlet, so its pit is held to its capacity of 0.
  EXPECT_NEAR(dh[host({3, 7})], -depth_of(1), kTol);
  EXPECT_NEAR(dh[host({5, 7})], -depth_of(1) - depth_of(0), kTol);
  EXPECT_NEAR(dh[host({8, 3})], depth_of(2), kTol);
}

TEST_F(GpuNetworks, FlowDataHoldTheLevelsAndFlowsOfEveryPlotOutputTime) {
  gpuFinalise();
  model(2);
  // A pit of two cells on curve 3 (flow 2 x depth) and an outlet; records at 0 s and 0.1 s.
  I n = 3, net[3] = {4, 4, 4}, node[3] = {1, 1, 2}, cols[3] = {3, 6, 9}, rows[3] = {5, 5, 7}, curves[3] = {3, 3, -1};
  real counts[3] = {1, 1, 1}, cap[3] = {0, 0, 5}, pri[3] = {1, 1, 0};
  gpuAddPipeNetworksType1(&n, net, node, cols, rows, curves, counts, cap, pri, &err);
  ASSERT_EQ(err, 0);
  auto z = layer<real>(0);
  gpuPreRun(z.data(), &err);
  ASSERT_EQ(err, 0);
  real end = kDt, tlm, tts, po[4] = {};
  gpuRunModel(&end, po, &tlm, &tts, &err);
  ASSERT_EQ(err, 0) << text();
  I nodes = 0, records = 0;
  gpuGetPipeNetwork1FlowDataSize(&nodes, &records);
  ASSERT_EQ(nodes, 2);
  ASSERT_EQ(records, 2);
  std::vector<I> ids(2), nodeIds(2);
  std::vector<real> mn(2), mt(2), mx(2), xt(2), levels(4), flows(4);
  gpuGetPipeNetwork1FlowData(ids.data(), nodeIds.data(), mn.data(), mt.data(), mx.data(), xt.data(), levels.data(),
                             flows.data());
  // At record 0 (0 s) no step has run: the node's mean depth and flow are still 0, its level
  // the ground's. Record 1 holds the step's exchange, from the depths it started with: the
  // pit takes 2 x 0.5 m3/s over its two cells and the outlet gives it back.
  EXPECT_EQ(nodeIds, (std::vector<I>{1, 2}));
  EXPECT_EQ(levels[0], real(0));
  EXPECT_EQ(flows[0], real(0));
  EXPECT_NEAR(static_cast<double>(levels[1]), 0.5, kTol);
  EXPECT_NEAR(static_cast<double>(flows[1]), -1.0, kTol);
  EXPECT_NEAR(static_cast<double>(flows[3]), 1.0, kTol);
  EXPECT_NEAR(static_cast<double>(mn[0]), -1.0, kTol);
  EXPECT_EQ(mt[0], real(0));
}

TEST_F(GpuNetworks, ExternalSourcesTakePushedFlowsAndReportDepths) {
  I dummy0 = 0, dummy1 = 0;
  gpuGetPipeNetwork1FlowDataSize(&dummy0, &dummy1);
  EXPECT_EQ(dummy0, 0);
  EXPECT_EQ(dummy1, 0);
  I n = 3, cols[3] = {3, 10, 1}, rows[3] = {7, 3, 1};
  gpuAddExternalSources(&n, cols, rows, &err);
  ASSERT_EQ(err, 0);
  EXPECT_TRUE(logged("WARNING: Flow source/sink point 2, (1, 1) is off grid"));
  real q[3] = {5, -2.5, 4};
  gpuPushExternalSourcesQ(q);
  const auto dh = step();
  EXPECT_NEAR(dh[host({3, 7})], depth_of(5), kTol);
  EXPECT_NEAR(dh[host({10, 3})], depth_of(-2.5), kTol);
  real h[3] = {-1, -1, -1};
  gpuPullExternalSourcesH(h);
  EXPECT_NEAR(static_cast<double>(h[0]), 0.5 + depth_of(5), kTol);
  EXPECT_NEAR(static_cast<double>(h[1]), 0.5 - depth_of(2.5), kTol);
  EXPECT_EQ(h[2], real(0));
}

}  // namespace
}  // namespace gpu_test
