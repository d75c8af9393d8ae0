#include "packaging/wll_map_mesh.h"

#include <algorithm>
#include <vector>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_services.h"
#include "map_output/map_state.h"
#include "map_output/mesh_point_output.h"
#include "network_hydraulics/jolda_step.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "network_reader/wll_layer.h"
#include "output_formats/wll_dataset_steps.h"
#include "output_formats/wll_map_output.h"
#include "packaging/mesh_writer.h"
#include "packaging/wll_mesh.h"

namespace kivran::packaging {
namespace {

namespace mo = kivran::map_output;
namespace nr = kivran::network_reader;

// Module data: the lines as the map output reads them, and the network's results of the
// output time in the width the map output computes with.
struct WllMapStore {
  std::vector<std::int32_t> node1, node2, channel1, channel2, n_vertices, reference, neighbour;
  std::vector<double> node_fraction, channel_fraction;
  std::vector<double> x, y, z, width_share, roughness, direction;
  std::vector<std::int32_t> hazard, channel_type, channel_domain;
  std::vector<double> channel_n;
  std::vector<std::int32_t> join_corners, join_wll, join_vertex;
  std::vector<double> level, depth, velocity, time, velocity_time, energy;
  std::vector<std::uint8_t> flags;
  std::vector<float> values;
  // Extremes of the run (the store holds them in the build's real).
  std::vector<double> h_max, h_max_time, v_max, v_max_time, q_max, h_min, no_time, v_min, q_min;
  mo::WllMesh mesh;
  // Zones above 0 [z]: the lines' vertices and elements each takes, in its own order.
  std::vector<std::vector<std::int32_t>> zone_vertices, zone_elements;
  bool connected = false;
  void reset() { *this = WllMapStore{}; }
};
// The own network's lines, and those of an external scheme.
WllMapStore g_store;
WllMapStore g_external;
// The external scheme's results of the map output call, as its host handed them over.
struct HostResults {
  std::vector<double> node_level, node_time, channel_velocity, channel_flow;
  void reset() { *this = HostResults{}; }
};
HostResults g_host;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_store.reset();
  g_external.reset();
  g_host.reset();
});

std::vector<double> widened(const std::vector<real>& v, std::size_t from, std::size_t n) {
  std::vector<double> out(n, 0.0);
  for (std::size_t k = 0; k < n && from + k < v.size(); ++k) out[k] = static_cast<double>(v[from + k]);
  return out;
}

// Points the result sets at the network's values of now, and at its extremes.
void refresh_results() {
  WllMapStore& s = g_store;
  const network_hydraulics::JoldaState& j = network_hydraulics::jolda_state();
  s.mesh.current.node_level = j.node_level;
  s.mesh.current.node_time = {};
  s.mesh.current.channel_velocity = j.channel_velocity;
  s.mesh.current.channel_area_or_flow = j.channel_area;
  const nr::Results1d& r = nr::results_1d();
  const std::size_t nn = static_cast<std::size_t>(std::max(r.n_nodes, 0));
  const std::size_t nc = static_cast<std::size_t>(std::max(r.n_channels, 0));
  s.h_min = widened(r.node_extremes, 0, nn);
  s.h_max = widened(r.node_extremes, nn, nn);
  s.h_max_time = widened(r.node_extreme_times, nn, nn);
  s.no_time.assign(nn, 0.0);
  s.v_min = widened(r.channel_extremes, 0, nc);
  s.v_max = widened(r.channel_extremes, nc, nc);
  s.q_min = widened(r.channel_extremes, 2 * nc, nc);
  s.q_max = widened(r.channel_extremes, 3 * nc, nc);
  s.v_max_time = widened(r.channel_extreme_times, nc, nc);
  s.mesh.maximum = {s.h_max, s.h_max_time, s.v_max, s.q_max, s.v_max_time};
  s.mesh.minimum = {s.h_min, s.no_time, s.v_min, s.q_min};
}

// The lines of one network as the map output reads them, checked against what the mesh
// file counted for that network.
void fill_store(WllMapStore& s, const packaging::WllMeshLines& w, const gis_objects::WllSet& set, bool external) {
  const packaging::MeshWriterState& mw = packaging::mesh_writer_state();
  const std::size_t which = external ? 1 : 0;
  s.reset();
  const std::size_t n = static_cast<std::size_t>(w.n_wll), m = static_cast<std::size_t>(w.max_points);
  s.node1.assign(n, 0);
  s.node2.assign(n, 0);
  s.channel1.assign(n, 0);
  s.channel2.assign(n, 0);
  s.n_vertices.assign(n, 0);
  s.reference.assign(n, 1);
  s.neighbour.assign(n, 0);
  s.node_fraction.assign(n, 0.0);
  s.channel_fraction.assign(n, 0.0);
  std::int32_t vertices = 0;
  for (std::int32_t i = 1; i <= w.n_wll; ++i) {
    const std::size_t a = static_cast<std::size_t>(i - 1);
    s.n_vertices[a] = w.n_points[a];
    s.reference[a] = std::max(1, w.channel_point[a]);
    s.neighbour[a] = w.next[a];
    if (!w.active(i)) continue;
    s.node1[a] = w.us_node[a];
    s.node2[a] = w.ds_node[a] == w.us_node[a] ? 0 : w.ds_node[a];
    s.node_fraction[a] = w.position[a];
    s.channel1[a] = w.us_channel[a];
    s.channel2[a] = w.ds_channel[a];
    s.channel_fraction[a] = w.position[a];
    vertices += w.n_points[a];
  }
  s.x = w.x;
  s.y = w.y;
  s.z = w.z;
  s.direction = w.angle;
  // Each point's share of the line's width and its factor on the channel's Manning's n, as
  // the line's points were laid out.
  s.width_share.assign(n * m, 0.0);
  s.roughness.assign(n * m, 0.0);
  for (std::int32_t i = 1; i <= w.n_wll && i <= set.n_wll; ++i)
    for (std::int32_t k = 1; k <= w.n_points[static_cast<std::size_t>(i - 1)] && k <= set.max_points; ++k) {
      s.width_share[w.at(i, k)] = set.point_length(i, k);
      s.roughness[w.at(i, k)] = set.point_factor(i, k);
    }
  s.hazard.assign(n * m, 0);
  std::int32_t n_domains = 1;
  if (!external) {
    const nr::Network1d& net = nr::network_1d();
    for (std::int32_t c = 1; c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size(); ++c) {
      const nr::Channel1d& ch = core::at1(net.channels, c);
      s.channel_type.push_back(ch.kind);
      s.channel_domain.push_back(std::max(1, ch.layer));
      s.channel_n.push_back(static_cast<double>(ch.manning_n));
      n_domains = std::max(n_domains, ch.layer);
    }
  }
  // A region of four vertices is two triangles in the mesh file, so the datasets take it so.
  for (const packaging::WllMeshRegion& r : w.regions) {
    auto join = [&](int a, int b, int c) {
      s.join_corners.push_back(3);
      for (const int v : {a, b, c, a}) {
        s.join_wll.push_back(r.wll[static_cast<std::size_t>(v)]);
        s.join_vertex.push_back(r.point[static_cast<std::size_t>(v)]);
      }
    };
    join(0, 1, 2);
    if (r.n_vertices == 4) join(2, 3, 0);
  }
  s.level.assign(n * m, 0.0);
  s.depth.assign(n * m, 0.0);
  s.velocity.assign(n * m, 0.0);
  s.time.assign(n * m, 0.0);
  s.velocity_time.assign(n * m, 0.0);
  s.energy.assign(n * m, 0.0);

  mo::WllMesh& mesh = s.mesh;
  mesh.node1 = s.node1;
  mesh.node2 = s.node2;
  mesh.channel1 = s.channel1;
  mesh.channel2 = s.channel2;
  mesh.n_vertices = s.n_vertices;
  mesh.reference_vertex = s.reference;
  mesh.neighbour = s.neighbour;
  mesh.node_fraction = s.node_fraction;
  mesh.channel_fraction = s.channel_fraction;
  mesh.max_vertices = w.max_points;
  mesh.x = s.x;
  mesh.y = s.y;
  mesh.z = s.z;
  mesh.width_share = s.width_share;
  mesh.roughness = s.roughness;
  mesh.direction = s.direction;
  mesh.hazard_integer = s.hazard;
  mesh.channel_n = s.channel_n;
  mesh.channel_type = s.channel_type;
  mesh.channel_domain = s.channel_domain;
  mesh.n_domains_1d = n_domains;
  mesh.join_corners = s.join_corners;
  mesh.join_wll = s.join_wll;
  mesh.join_vertex = s.join_vertex;
  mesh.level = s.level;
  mesh.depth = s.depth;
  mesh.velocity = s.velocity;
  mesh.time = s.time;
  mesh.velocity_time = s.velocity_time;
  mesh.energy = {};
  // An external scheme's lines are laid out under Method B, as its layers were read.
  mesh.method_a = external ? false : nr::jolda_options().wll_method_a;
  mesh.external = external;
  mesh.g = network_hydraulics::jolda_state().g;
  mesh.mesh_vertices = vertices;
  mesh.mesh_elements = static_cast<std::int32_t>(output_formats::wll_elements(mesh).size());
  s.flags.assign(static_cast<std::size_t>(std::max(mesh.mesh_elements, 1)), 0);
  s.values.assign(2 * static_cast<std::size_t>(std::max(vertices, 1)), 0.0f);
  mesh.flag_buffer = s.flags;
  mesh.value_buffer = s.values;
  // The datasets and the mesh file must count the same lines.
  const std::int32_t file_nodes = mw.zones[0].network_wll_nodes[which];
  const std::int32_t file_triangles = mw.zones[0].network_wll_triangles[which];
  if (vertices != file_nodes || mesh.mesh_elements != file_triangles) {
    core::post_message(1, "ERROR 1320 - The water level lines of the map output differ from those of the mesh file.",
                       "Mesh file: " + std::to_string(file_nodes) + " nodes, " + std::to_string(file_triangles) +
                           " triangles; map output: " + std::to_string(vertices) + " nodes, " +
                           std::to_string(mesh.mesh_elements) + " elements");
    core::gis_exits();
  }
  for (const packaging::ZoneMesh& zm : mw.zones) {
    s.zone_vertices.push_back(zm.wll_node_share[which]);
    s.zone_elements.push_back(zm.wll_triangle_share[which]);
  }
  s.connected = true;
}

// Copies at most `count` values of a host's array (none without the array).
std::vector<double> host_values(const void* values, const void* count) {
  if (values == nullptr || count == nullptr) return {};
  const std::int32_t n = *static_cast<const std::int32_t*>(count);
  const double* v = static_cast<const double*>(values);
  return n > 0 ? std::vector<double>(v, v + n) : std::vector<double>{};
}

// Points the external lines' result set of this call at the host's values.
void refresh_host_results(const mo::MapCall& c) {
  WllMapStore& s = g_external;
  HostResults& h = g_host;
  mo::WllResultSet& set = !c.final_output ? s.mesh.current : c.maxima_output ? s.mesh.maximum : s.mesh.minimum;
  set.node_level = h.node_level;
  set.node_time = c.final_output ? std::span<const double>(h.node_time) : std::span<const double>();
  set.channel_velocity = h.channel_velocity;
  set.channel_area_or_flow = h.channel_flow;
}

}  // namespace

void connect_wll_map_output() {
  const packaging::MeshWriterState& mw = packaging::mesh_writer_state();
  if (mw.zones.empty()) return;
  if (mw.zones[0].network_wll_nodes[0] > 0) {
    fill_store(g_store, packaging::run_wll_lines(false), nr::wll_tables().lines, false);
    refresh_results();
    mo::mesh_point_wll().own = &g_store.mesh;
  }
  if (mw.zones[0].network_wll_nodes[1] > 0) {
    fill_store(g_external, packaging::run_wll_lines(true), nr::x1d_wll_tables().lines, true);
    mo::mesh_point_wll().external = &g_external.mesh;
  }
}

void take_host_wll_results(const mo::MapCall& c) {
  // Two groups: the node levels and times with the node count, the channel velocities and
  // flows (flow areas at an output time) with the channel count.
  HostResults& h = g_host;
  h.node_level = host_values(c.links[0], c.links[2]);
  // Only the run's extremes come with their times; at an output time the second argument is
  // the map output's own single work value, never an array of the host's.
  h.node_time = c.final_output ? host_values(c.links[1], c.links[2]) : std::vector<double>{};
  h.channel_velocity = host_values(c.links[3], c.links[5]);
  h.channel_flow = host_values(c.links[4], c.links[5]);
  if (g_external.connected) refresh_host_results(c);
}

namespace {

// The vertices and elements of a network's lines that output zone z's mesh holds: all of
// them in the whole model's, another zone's share in its own (none when it took none).
std::int32_t zone_vertices(const WllMapStore& s, std::size_t z) {
  if (!s.connected) return 0;
  if (z == 0) return s.mesh.mesh_vertices;
  return z < s.zone_vertices.size() ? static_cast<std::int32_t>(s.zone_vertices[z].size()) : 0;
}
std::int32_t zone_elements(const WllMapStore& s, std::size_t z) {
  if (!s.connected) return 0;
  if (z == 0) return s.mesh.mesh_elements;
  return z < s.zone_elements.size() ? static_cast<std::int32_t>(s.zone_elements[z].size()) : 0;
}

}  // namespace

void apply_wll_map_settings() {
  WllMapStore& s = g_store;
  if (!s.connected && !g_external.connected) return;
  mo::map_run_settings().wll_1d = s.connected;
  mo::map_run_settings().wll_layer = g_external.connected;
  mo::MapZones& zones = mo::map_zones();
  for (std::size_t z = 0; z < zones.zones.size(); ++z) {
    mo::MapZone& mz = zones.zones[z];
    mz.wll_vertices = zone_vertices(s, z) + zone_vertices(g_external, z);
    mz.wll_elements = zone_elements(s, z) + zone_elements(g_external, z);
    mz.wll_output = mz.wll_vertices > 0;
  }
}

void zone_wll_dataset_step(const mo::WllStep& step) {
  WllMapStore& s = step.direct ? g_external : g_store;
  const std::size_t z = static_cast<std::size_t>(std::max(mo::map_zones().current, 0));
  // A zone that took none of the network's lines writes nothing of them.
  if (zone_vertices(s, z) == 0) return;
  s.mesh.zone_share = z > 0;
  s.mesh.zone_vertices = z > 0 ? std::span<const std::int32_t>(s.zone_vertices[z]) : std::span<const std::int32_t>();
  s.mesh.zone_elements = z > 0 ? std::span<const std::int32_t>(s.zone_elements[z]) : std::span<const std::int32_t>();
  output_formats::wll_dataset_step(step);
}

void wll_action_with_results(const mo::MapCall& c) {
  if (g_store.connected) refresh_results();
  output_formats::wll_action_at(c);
}

void external_wll_action(const mo::MapCall& c) {
  if (mo::mesh_point_wll().external != nullptr) output_formats::wll_results_at(c);
}

void final_wll_action_with_results(const mo::FinalPass& p) {
  if (g_store.connected) refresh_results();
  output_formats::final_wll_action(p);
}

}  // namespace kivran::packaging
