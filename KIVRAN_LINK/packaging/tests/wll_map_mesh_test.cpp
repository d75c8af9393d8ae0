// An external scheme's water level lines in the map output take their results from what
// the host passes with each map output call: two lines of three points across channel 1
// between host nodes 1 (level 12) and 2 (level 11), a quarter and three quarters of the way
// down, every point on a bed of 10, each point a metre of the width with the channel's
// roughness.

#include "packaging/wll_map_mesh.h"

#include <gtest/gtest.h>

#include <vector>

#include "kivran/module_reset.h"
#include "map_output/map_writers.h"
#include "map_output/mesh_point_output.h"
#include "network_reader/wll_layer.h"
#include "packaging/mesh_writer.h"
#include "packaging/wll_mesh.h"

namespace kivran::testing {
namespace {

namespace mo = kivran::map_output;

class ExternalWllResults : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_all_modules();
    packaging::WllMeshLines& w = packaging::run_wll_lines(true);
    w.size(2, 3);
    network_reader::WllTables& t = network_reader::x1d_wll_tables();
    t.size(2, 3, 2, 0);
    t.lines.n_wll = 2;
    for (std::int32_t i = 1; i <= 2; ++i) {
      const std::size_t a = static_cast<std::size_t>(i - 1);
      w.n_points[a] = 3, w.channel_point[a] = 2;
      w.us_node[a] = 1, w.ds_node[a] = 2, w.us_channel[a] = 1, w.ds_channel[a] = 1;
      w.position[a] = i == 1 ? 0.25 : 0.75;
      for (std::int32_t k = 1; k <= 3; ++k) {
        w.x[w.at(i, k)] = 10.0 * i, w.y[w.at(i, k)] = k, w.z[w.at(i, k)] = 10.0;
        t.lines.point_length(i, k) = 1.0;
        t.lines.point_factor(i, k) = 1.0;
      }
    }
    w.next[0] = 2;
    // The mesh file took the lines' 6 nodes and the 4 triangles of the strip between them.
    packaging::mesh_writer_state().zones.resize(1);
    packaging::mesh_writer_state().zones[0].network_wll_nodes[1] = 6;
    packaging::mesh_writer_state().zones[0].network_wll_triangles[1] = 4;
    packaging::connect_wll_map_output();
  }
  void TearDown() override { reset_all_modules(); }

  // One output time's call with the host's values.
  const mo::WllMesh& computed(std::int32_t nodes, std::int32_t channels) {
    mo::MapCall c;
    c.output_due = true;
    c.links = {levels_.data(), times_.data(), &nodes, velocity_.data(), area_.data(), &channels};
    packaging::take_host_wll_results(c);
    packaging::external_wll_action(c);
    return *mo::mesh_point_wll().external;
  }
  std::vector<double> levels_{12.0, 11.0}, times_{0.0, 0.0}, velocity_{1.5}, area_{6.0};
};

TEST_F(ExternalWllResults, TheLinesTakeTheHostsNodeLevelsAndShareItsChannelFlow) {
  ASSERT_NE(mo::mesh_point_wll().external, nullptr);
  const mo::WllMesh& m = computed(2, 1);
  // Every point of a line at one depth: Q = 1.5 x 6 shared by three equal conveyances,
  // U = Q / (3 D).
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(m.level[k], 11.75) << k;
    EXPECT_DOUBLE_EQ(m.depth[k], 1.75) << k;
    EXPECT_NEAR(m.velocity[k], 9.0 / (3 * 1.75), 1e-9) << k;
    EXPECT_DOUBLE_EQ(m.level[3 + k], 11.25) << k;
    EXPECT_NEAR(m.velocity[3 + k], 9.0 / (3 * 1.25), 1e-9) << k;
  }
}

TEST_F(ExternalWllResults, LinesBeyondTheHostsNodesKeepNoLevel) {
  // The console program is no host: it passes one zero-filled node.
  levels_ = {0.0};
  const mo::WllMesh& m = computed(1, 1);
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(m.level[k], -99999.0) << k;
    EXPECT_EQ(m.depth[k], 0.0) << k;
    EXPECT_EQ(m.velocity[k], 0.0) << k;
  }
}

}  // namespace
}  // namespace kivran::testing
