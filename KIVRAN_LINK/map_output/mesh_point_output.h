#pragma once
// The GUX high-resolution and corners-only meshes in the run: the working domain's fields
// handed to the mesh-point writer together with the per-point layers and statistic stores
// that the map output keeps for each domain. The writer itself lives with the output
// formats and is reached through map_output_services().

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "map_output/map_output_services.h"
#include "map_output/map_state.h"
#include "map_output/map_writers.h"

namespace kivran::map_output {

// One domain's point layers (four layers of nx * ny: corners, centres, u-faces, v-faces),
// statistic stores and the fields the domain does not carry itself, kept for the run.
struct MeshPointStore {
  int nx = 0, ny = 0, n_hazards = 0, n_thresholds = 0;
  std::array<std::vector<double>, 7> layers;   // level, speed, direction, unit flow, its direction, energy, regime
  std::array<std::vector<double>, 12> stores;  // maxima, minima and their times (see mesh_point_domain)
  std::vector<double> hazard_max, time_store;
  std::vector<double> statistic_level, statistic_speed;  // a statistics pass's: the ground and no speed where never wet
  std::vector<std::int32_t> ever_wet, always_wet, no_flags;
  std::vector<std::int8_t> no_face_flags;
  std::vector<real> zero, one, no_cap, wind_cos, wind_sin, soil_value;
  std::vector<std::int32_t> material_number;
  std::vector<float> scalar, vector;
  // Sizes every layer for the domain and the buffers for the largest of its zones' point
  // lists; a store already sized is kept.
  void size(const MapDomainInput& in, std::size_t largest_list, int n_hazards, int n_thresholds);
};
MeshPointStore& mesh_point_store(int domain);

// The writer's view of the working domain; a statistics pass (statistic 1 maxima, -1
// minima) reads the statistic's layers in place of the instantaneous ones.
MeshPointDomain mesh_point_domain(const MapDomainInput& in, MeshPointStore& st, int statistic);

// The water-level lines the 1D network hands to the mesh-point writer after the last
// domain (nullptr while it has none).
struct MeshPointWll {
  WllMesh* own = nullptr;
  WllMesh* external = nullptr;
};
MeshPointWll& mesh_point_wll();

// The zone whose mesh-point output brings the point values and statistics up to date, once
// per domain and call for every zone: the first zone written on the high-res or corners-only
// mesh; -1 when none is.
int preparing_zone();

// The GUX high-res or low-res mesh output of the zone (or the update of its statistics).
void xmdf_map_output(int type, bool& first_pass, const MapCall& call, const TimePass& pass, const MapDomainInput& in);

}  // namespace kivran::map_output
