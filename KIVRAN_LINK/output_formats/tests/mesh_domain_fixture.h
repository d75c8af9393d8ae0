/*
 * Gives a writer test one complete domain that starts dry and still, so that the test sets just
 * the cells it is about. A test wets cells through g, lists its points and then calls domain(),
 * which ties both to the writer's argument. The writer's statistics come back into stores and
 * time_store, so repeated writes from one fixture build on each other, and a new fixture starts
 * them afresh.
 */
#pragma once
// One 2D domain as the map-output driver hands it to the mesh-point writer: a MeshGrid with
// the per-point layers, statistic stores, quantities and buffers the writer reads, and a
// list of mesh points.

#include <array>
#include <cstdint>
#include <vector>

#include "mesh_grid_fixture.h"

namespace kivran::testing {

struct MeshDomainFixture {
  // A block holds four kinds of point by 35 cells, 140 values; a point's place is the offset of
  // its kind's layer plus MeshGrid::at(i, j).
  static constexpr std::size_t kBlock = 4 * MeshGrid::kCells;
  MeshGrid g;
  std::vector<std::int32_t> pi, pj, pk;
  std::array<std::vector<double>, 7> layers;
  std::array<std::vector<double>, 11> stores;
  std::vector<double> hazard_max = std::vector<double>(4 * kBlock, -99999.0);
  std::vector<double> time_store = std::vector<double>(6 * kBlock, output_formats::kUnsetTime);
  std::vector<std::int32_t> ever_wet = MeshGrid::cells<std::int32_t>(), always_wet = MeshGrid::cells<std::int32_t>(-1);
  // Roughness held as 1/n^2: n = 0.02.
  std::vector<real> n_u = MeshGrid::cells<real>(real(2500)), n_v = MeshGrid::cells<real>(real(2500));
  // Stands in for several inputs in domain(), so a test that needs one of them nonzero must give
  // it a vector of its own.
  std::vector<real> zero = MeshGrid::cells<real>();
  std::vector<real> infil[3] = {MeshGrid::cells<real>(), MeshGrid::cells<real>(), MeshGrid::cells<real>()};
  std::vector<real> soil = MeshGrid::cells<real>(real(1)), route = MeshGrid::cells<real>();
  std::vector<real> wind_speed = MeshGrid::cells<real>(), wind_cos = MeshGrid::cells<real>(real(1)),
                    wind_sin = MeshGrid::cells<real>();
  std::vector<real> mb1 = MeshGrid::cells<real>(), ud = std::vector<real>(10 * MeshGrid::kCells, real(0));
  // A vector takes two floats per point, so both buffers have room for 400 points.
  std::vector<float> scalar = std::vector<float>(400, 0.0f), vector = std::vector<float>(800, 0.0f);

  MeshDomainFixture() {
    for (auto& l : layers) l.assign(kBlock, 0.0);
    for (auto& s : stores) s.assign(kBlock, -99999.0);
    // Starts high so that a first level can lower it, where the maxima start low.
    stores[5].assign(kBlock, 99999.0);  // the minimum level
    // Durations start at 0, first-exceedance times unset.
    for (std::size_t layer = 1; layer < 6; layer += 2) std::fill_n(time_store.begin() + layer * kBlock, kBlock, 0.0);
  }
  // Every point of the window, kinds 1 to 4, until `n` points are listed.
  void list_points(int n, int only_kind = 0) {
    pi.clear(), pj.clear(), pk.clear();
    // The window is 5 by 3 cells, so one pass lists 60 points, or 15 with only_kind set; asking
    // for 100 goes round again and repeats the first 40. only_kind must be 0 to 4, as the loop
    // ends only once enough points are added.
    while (static_cast<int>(pi.size()) < n) {
      for (int j = 2; j <= MeshGrid::kCols - 1 && static_cast<int>(pi.size()) < n; ++j)
        for (int i = 2; i <= MeshGrid::kRows - 1 && static_cast<int>(pi.size()) < n; ++i)
          for (int k = 1; k <= 4 && static_cast<int>(pi.size()) < n; ++k) {
            if (only_kind != 0 && k != only_kind) continue;
            pi.push_back(i), pj.push_back(j), pk.push_back(k);
          }
    }
  }
  // Appends without clearing, so points keep the order of the calls; a later list_points drops
  // them.
  void add_point(int i, int j, int kind) { pi.push_back(i), pj.push_back(j), pk.push_back(kind); }

  // The defaults suit a single domain; with two, the first needs last = false.
  map_output::MeshPointDomain domain(int number = 1, bool last = true) {
    map_output::MeshPointDomain d;
    const output_formats::PointValueContext c = g.context();
    d.domain = number;
    d.last_domain = last;
    d.row_length = c.row_length, d.layer_size = c.layer_size;
    d.i_first = c.i_first, d.i_last = c.i_last, d.j_first = c.j_first, d.j_last = c.j_last;
    d.cell_di = 2.0, d.cell_dj = 2.0, d.time_step = 1.0;
    d.bed_corner = g.bed_corner, d.bed_cell = g.bed_cell, d.bed_u = g.bed_u, d.bed_v = g.bed_v;
    d.level = g.level, d.vel_u = g.vel_u, d.vel_v = g.vel_v;
    d.wet_cell = g.wet_cell, d.wet_u = g.wet_u, d.wet_v = g.wet_v, d.face_flow_flag = g.face_flow;
    d.width_u = g.width_u, d.width_v = g.width_v, d.cap_u = g.cap_u, d.cap_v = g.cap_v;
    d.code_u = g.code_u, d.code_v = g.code_v;
    d.n_u = n_u, d.n_v = n_v, d.n2_u = n_u, d.n2_v = n_v, d.visc_u = zero, d.visc_v = zero, d.visc_cell = zero;
    d.source_cell = zero, d.source_x = zero, d.source_y = zero;
    d.wind_speed = wind_speed, d.wind_cos = wind_cos, d.wind_sin = wind_sin, d.pressure = zero;
    d.loss_u = zero, d.loss_v = zero, d.route_corner = route, d.mb2 = zero;
    for (int k = 0; k < 3; ++k) d.infiltration[k] = infil[k];
    d.soil_value = soil, d.ud = ud, d.mb1 = mb1;
    d.point_i = pi, d.point_j = pj, d.point_kind = pk;
    d.point_level = g.point_level;
    d.point_speed = layers[0], d.point_direction = layers[1], d.point_unit_flow = layers[2];
    d.point_unit_flow_direction = layers[3], d.point_energy = layers[4], d.point_flow_regime = layers[5];
    // Tests read the stores by these numbers and the constructor treats stores[5] apart, so the
    // order must agree with both.
    d.max_level = stores[0], d.max_level_time = stores[1], d.max_speed = stores[2];
    d.max_speed_direction = stores[3], d.max_speed_time = stores[4], d.min_level = stores[5];
    d.min_level_time = stores[6], d.max_unit_flow = stores[7], d.max_unit_flow_direction = stores[8];
    d.max_energy = stores[9];
    d.hazard_max = hazard_max, d.time_store = time_store;
    d.ever_wet = ever_wet, d.always_wet = always_wet;
    d.scalar_buffer = scalar, d.vector_buffer = vector;
    return d;
  }
};

}  // namespace kivran::testing
