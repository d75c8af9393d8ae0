/*
 * Supplies the water-level line tests with a small mesh whose results can be worked out by hand.
 * Lines owns the arrays and mesh returns a WllMesh that looks into them, so a Lines object has to
 * outlive its meshes, and an element changed in place shows through a mesh already made.
 */
#pragma once
// Two water-level lines of n vertices each (line 1 strips with line 2) across channel 1
// between nodes 1 (level 6) and 2 (level 8), every vertex on a ground of 5.5.

#include <cstdint>
#include <vector>

#include "map_output/map_output_services.h"

namespace kivran::testing {

namespace mo = kivran::map_output;

struct Lines {
  int n;
  std::vector<std::int32_t> node1{1, 1}, node2{2, 2}, c1{1, 1}, c2{1, 1}, nv, ref, nb{2, 0}, hz;
  std::vector<double> nf{0.0, 1.0}, cf{0.0, 0.0}, x, y, z, b, r, dir;
  std::vector<double> cn{0.03};
  std::vector<std::int32_t> ct{2}, cd{1};
  std::vector<double> levels{6.0, 8.0}, times{3600, 7200}, vel{1.0}, area{2.0};
  std::vector<double> L, D, U, T, E;
  std::vector<std::uint8_t> flags = std::vector<std::uint8_t>(64);
  std::vector<float> values = std::vector<float>(64);
  explicit Lines(int vertices, int reference = 1) : n(vertices) {
    nv = {n, n}, ref = {reference, reference};
    for (int w = 0; w < 2; ++w)
      for (int k = 0; k < n; ++k) {
        // Vertices lie line after line: vertex k of line w, both from 0, is at w * n + k.
        x.push_back(k), y.push_back(w), z.push_back(5.5), b.push_back(1), r.push_back(1), dir.push_back(0);
        hz.push_back(0);
      }
    L.assign(2 * n, 0), D = L, U = L, T = L, E = L;
  }
  mo::WllMesh mesh(bool method_a = true) {
    mo::WllMesh m;
    m.node1 = node1, m.node2 = node2, m.channel1 = c1, m.channel2 = c2, m.n_vertices = nv;
    m.reference_vertex = ref, m.neighbour = nb, m.node_fraction = nf, m.channel_fraction = cf;
    m.max_vertices = n;
    m.x = x, m.y = y, m.z = z, m.width_share = b, m.roughness = r, m.direction = dir, m.hazard_integer = hz;
    m.channel_n = cn, m.channel_type = ct, m.channel_domain = cd;
    // Each of the n - 1 intervals gives two triangles, so n = 3 makes 6 vertices and 4 elements.
    m.mesh_vertices = 2 * n, m.mesh_elements = 2 * (n - 1);
    m.current = {levels, times, vel, area};
    m.maximum = m.current, m.minimum = m.current;
    m.level = L, m.depth = D, m.velocity = U, m.time = T, m.energy = E;
    m.flag_buffer = flags, m.value_buffer = values;
    m.method_a = method_a;
    return m;
  }
};

}  // namespace kivran::testing
