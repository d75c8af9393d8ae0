// Water-level lines on the map output: the strips by METHOD A and B, the vertex results and
// values, the element flags, and the counts that must match the mesh.

#include "output_formats/wll_map_output.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core_services_test.h"
#include "fatal_capture.h"
#include "output_formats/mesh_map_writer.h"
#include "wll_lines_fixture.h"

namespace kivran::testing {
namespace {

namespace of = kivran::output_formats;
namespace mo = kivran::map_output;

using Corners = std::vector<std::pair<int, int>>;
Corners corners(const of::WllElement& e) { return Corners(e.corner.begin(), e.corner.begin() + e.n); }

TEST(WllMapOutput, StripsByMethodAAndB) {
  Lines l(3, 2);
  mo::WllMesh a = l.mesh(true);
  const std::vector<of::WllElement> ea = of::wll_elements(a);
  ASSERT_EQ(ea.size(), 4u);
  EXPECT_EQ(corners(ea[0]), (Corners{{1, 1}, {2, 2}, {2, 1}}));
  EXPECT_EQ(corners(ea[1]), (Corners{{1, 1}, {1, 2}, {2, 2}}));
  EXPECT_EQ(corners(ea[2]), (Corners{{1, 2}, {1, 3}, {2, 2}}));
  EXPECT_EQ(corners(ea[3]), (Corners{{1, 3}, {2, 3}, {2, 2}}));
  // METHOD B: V(w) + V(m) - 2 triangles; equal diagonals advance on the neighbour first.
  Lines b(3, 2);
  mo::WllMesh mb = b.mesh(false);
  const std::vector<of::WllElement> eb = of::wll_elements(mb);
  ASSERT_EQ(eb.size(), 4u);
  EXPECT_EQ(corners(eb[0]), (Corners{{1, 1}, {2, 1}, {2, 2}}));
  EXPECT_EQ(corners(eb[1]), (Corners{{2, 2}, {1, 1}, {1, 2}}));
  // A shorter diagonal on the line: the neighbour's vertex 2 moved far along.
  b.x[static_cast<std::size_t>(3 + 1)] = 1.9;
  mb = b.mesh(false);
  EXPECT_EQ(corners(of::wll_elements(mb)[0]), (Corners{{2, 1}, {1, 1}, {1, 2}}));
  // A joining element follows the strips.
  std::vector<std::int32_t> jc{4}, jw{1, 1, 2, 2}, jv{1, 2, 2, 1};
  mb.join_corners = jc, mb.join_wll = jw, mb.join_vertex = jv;
  const std::vector<of::WllElement> ej = of::wll_elements(mb);
  ASSERT_EQ(ej.size(), 5u);
  EXPECT_EQ(corners(ej[4]), (Corners{{1, 1}, {1, 2}, {2, 2}, {2, 1}}));
}

TEST(WllMapOutput, VertexResultsByBothMethods) {
  Lines l(3, 2);
  l.z = {7.0, 5.5, 5.0, 9.0, 9.0, 9.0};  // WLL 2 stands dry above its level 8
  mo::WllMesh m = l.mesh(true);
  std::array<double, 2> range{99999.0, -99999.0};
  l.vel = {-3.0};
  m.current.channel_velocity = l.vel;
  of::wll_compute(m.current, false, m, range);
  EXPECT_EQ(range, (std::array<double, 2>{6.0, 8.0}));
  EXPECT_EQ(l.L[3], 8.0);  // the line's level, whatever the ground
  EXPECT_EQ(l.D[3], -1.0);
  // Depth ratio against the reference vertex (depth 0.5), capped at 8.
  EXPECT_NEAR(l.U[2], -3.0 * std::pow(1.0 / 0.5, 0.6666667), 1e-12);
  EXPECT_EQ(l.U[0], 0.0 * -1);
  l.vel = {-30.0};
  m.current.channel_velocity = l.vel;
  of::wll_compute(m.current, false, m, range);
  EXPECT_EQ(l.U[2], -8.0);
  // Conveyance: a line with every vertex dry gets 0.
  mo::WllMesh mb = l.mesh(false);
  l.vel = {2.0};
  mb.current.channel_velocity = l.vel;
  l.ct = {1};
  mb.channel_type = l.ct;
  of::wll_compute(mb.current, false, mb, range);
  EXPECT_EQ(l.U[3], 0.0);
  EXPECT_EQ(l.U[4], 0.0);
  // The channel's flow shared by the vertices' conveyance: Q = 2 * 2 over K.
  const double k = std::pow(0.5, 5.0 / 3.0) + 1.0;
  EXPECT_NEAR(l.U[2], std::min(1.0 * 4.0 / k, 8.0), 1e-12);
  EXPECT_NEAR(l.U[1], std::min(std::pow(0.5, 2.0 / 3.0) * 4.0 / k, 8.0), 1e-12);
  // Statistic sets take the times of the nodes in hours.
  of::wll_compute(mb.maximum, true, mb, range);
  EXPECT_EQ(l.T[0], 1.0);
  EXPECT_EQ(l.T[3], 2.0);
}

// An external scheme's host hands over as many node and channel values as it counts: a line
// between nodes beyond them keeps no level (and stays dry); a channel beyond them has no
// velocity; nothing is read past the arrays.
TEST(WllMapOutput, ResultsShorterThanTheLinesLeaveThoseLinesWithoutValues) {
  Lines l(3, 2);
  mo::WllMesh m = l.mesh(false);
  m.external = true;
  std::array<double, 2> range{99999.0, -99999.0};
  const std::vector<double> one_node{7.0}, no_channel{};
  l.node1 = {1, 1}, l.node2 = {0, 2};  // line 1 at node 1, line 2 towards node 2
  m.node1 = l.node1, m.node2 = l.node2;
  const mo::WllResultSet host{one_node, {}, no_channel, no_channel};
  of::wll_compute(host, false, m, range);
  EXPECT_EQ(range, (std::array<double, 2>{7.0, 7.0}));
  EXPECT_EQ(l.L[0], 7.0);
  EXPECT_EQ(l.D[0], 1.5);
  l.U[0] = 5.0;
  of::wll_compute(host, false, m, range);
  EXPECT_EQ(l.U[0], 0.0);
  for (int k = 3; k < 6; ++k) {
    EXPECT_EQ(l.L[static_cast<std::size_t>(k)], -99999.0) << k;
    EXPECT_EQ(l.D[static_cast<std::size_t>(k)], 0.0) << k;
  }
}

class WllMapValues : public CoreServicesTest {
 protected:
  void SetUp() override {
    CoreServicesTest::SetUp();
    of::mesh_output_settings().reset();
  }
};

TEST_F(WllMapValues, ValuesAndFlags) {
  Lines l(2);
  l.z = {5.5, 6.0, 8.0, 7.99};  // depths 0.5, 0, 0, 0.01
  mo::WllMesh m = l.mesh(true);
  m.bss_cutoff = 1.0;
  std::array<double, 2> range{99999.0, -99999.0};
  of::wll_compute(m.current, false, m, range);
  // Flags: (1:1, 1:2, 2:1) holds 0.5; (1:2, 2:2, 2:1) holds 0, 0.01, 0.
  EXPECT_EQ(of::wll_element_flags(2, m), 2);
  EXPECT_EQ(l.flags[0], 1);
  EXPECT_EQ(l.flags[1], 1);
  l.z[3] = 8.0;
  of::wll_compute(m.current, false, m, range);
  of::wll_element_flags(2, m);
  EXPECT_EQ(l.flags[1], 0);
  of::wll_element_flags(12, m);
  EXPECT_EQ(l.flags[1], 1);
  of::wll_element_flags(21, m);
  EXPECT_EQ(l.flags[0], 0);

  auto values = [&](int type) {
    std::int32_t start = 5;
    float lo = 9e29f, hi = -9e29f;
    of::xmdf_wll_values({type, -1, -1, 0, 0, false}, start, lo, hi, range, m);
    EXPECT_EQ(start, type == 3 ? 5 + 4 : 5 + 4);
    return std::vector<float>(l.values.begin(), l.values.begin() + (type == 3 ? 8 : 4));
  };
  EXPECT_EQ(values(1), (std::vector<float>{6, 6, 8, 8}));
  EXPECT_EQ(values(2), (std::vector<float>{0.5f, 0, 0, 0}));
  EXPECT_EQ(values(22), (std::vector<float>{0, 0, 0, 0}));  // not the time of the peak level
  EXPECT_EQ(values(12), (std::vector<float>{5.5f, 6.0f, 8.0f, 8.0f}));
  // The shear stress at half the cut-off depth is halved.
  const double u = l.U[0], n = 0.03;
  const double full = 1025.0 * (u * n) * (u * n) / std::pow(0.5, 0.333333) * 9.81;
  EXPECT_NEAR(values(23)[0], full * 0.5, full * 1e-5);
  m.bss_cutoff = 0.25;
  EXPECT_NEAR(values(23)[0], full, full * 1e-5);
  const std::vector<float> v = values(3);
  EXPECT_NEAR(v[0], u, 1e-6);
  EXPECT_EQ(v[1], 0.0f);
}

// A zone's share keeps its listed vertices, in its order, and none of the elements when it
// lists none (a zone that took a line joined to nothing), never the whole model's.
TEST_F(WllMapValues, AZonesShareKeepsOnlyWhatItLists) {
  Lines l(2);
  l.z = {5.5, 6.0, 8.0, 7.99};
  mo::WllMesh m = l.mesh(true);
  std::array<double, 2> range{99999.0, -99999.0};
  of::wll_compute(m.current, false, m, range);
  const std::int32_t vertices[2] = {4, 1};
  m.zone_share = true;
  m.zone_vertices = vertices;
  EXPECT_EQ(of::wll_element_flags(2, m), 0);
  std::int32_t start = 1;
  float lo = 9e29f, hi = -9e29f;
  of::xmdf_wll_values({1, -1, -1, 0, 0, false}, start, lo, hi, range, m);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(std::vector<float>(l.values.begin(), l.values.begin() + 2), (std::vector<float>{8, 6}));
}

TEST_F(WllMapValues, CountsThatDoNotMatchTheMeshEndTheRun) {
  Lines l(2);
  mo::WllMesh m = l.mesh(true);
  m.mesh_elements = 3;
  std::string text = fatal_console_text(out_, [&] { of::wll_element_flags(2, m); });
  EXPECT_NE(text.find("Should not be here [vc1D] - please contact"), std::string::npos) << text;
  m.mesh_vertices = 5;
  std::array<double, 2> range{};
  std::int32_t start = 1;
  float lo = 0, hi = 0;
  text = fatal_console_text(out_, [&] { of::xmdf_wll_values({1, -1, -1, 0, 0, false}, start, lo, hi, range, m); });
  EXPECT_NE(text.find("Should not be here [vn1D] - please contact"), std::string::npos) << text;
  text = fatal_console_text(out_, [&] { of::xmdf_wll_action(5, -1, -1, 1, 1, start, 0, m); });
  EXPECT_NE(text.find("Should not be here [action] - please contact"), std::string::npos) << text;
  // Channel ends: both, the first only, the second only (a warning) and neither.
  const std::vector<double> a{1.0, 3.0};
  EXPECT_EQ(of::wll_channel_value(1, 2, 0.25, a), 1.5);
  EXPECT_EQ(of::wll_channel_value(2, 0, 0.25, a), 3.0);
  EXPECT_EQ(of::wll_channel_value(0, 2, 0.25, a), 3.0);
  EXPECT_NE(out().find("Should not be here, jowrguxf, m_ec2 > 0.  Please advise"), std::string::npos);
  EXPECT_EQ(of::wll_channel_value(0, 0, 0.25, a), 99999.0);
}

}  // namespace
}  // namespace kivran::testing
