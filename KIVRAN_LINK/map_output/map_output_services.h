#pragma once
// The output-format services that the map-output files call: the XMDF retry handler and the
// netCDF status check. They live with the output formats, which install them at start-up.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/service_records.h"
#include "kivran/real.h"
#include "map_output/mesh_geometry.h"

namespace kivran::map_output {

using kivran::real;

// ---- the mesh-point writer's inputs ------------------------------------------------------
// One 2D domain as the mesh-point writer reads it: slices of the workspace, indices 1-based,
// i fastest with `row_length`; beds are depths below the datum (positive down). The per-point
// layers and the statistic stores hold four layers (corners, centres, u-faces, v-faces) of
// row_length x layer_size values each; `hazard_max` holds one such block per hazard slot
// and `time_store` two per time statistic (first exceedance, duration), then the times of
// the maximum level and speed.
struct MeshPointDomain {
  int domain = 1;
  bool last_domain = true;
  int row_length = 0, layer_size = 0;
  int i_first = 1, i_last = 0, j_first = 1, j_last = 0;  // the active window
  double angle = 0.0;                  // radians
  double cell_di = 1.0, cell_dj = 1.0;  // cell sizes along i and j
  double time_step = 0.0;              // seconds
  bool face_depth_switch = false;
  std::span<const real> bed_corner, bed_cell, bed_u, bed_v, level, vel_u, vel_v;
  std::span<const std::int32_t> wet_cell;
  std::span<const std::int8_t> wet_u, wet_v, face_flow_flag;  // a byte a face or cell
  // Per cell, a set lowest bit admits the faces of a dry cell into its point velocities;
  // empty admits them all.
  std::span<const std::int32_t> face_mask;
  std::span<const real> width_u, width_v, cap_u, cap_v, code_u, code_v;
  // Quantities of single output types.
  std::span<const real> n_u, n_v, n2_u, n2_v, visc_u, visc_v, visc_cell;
  std::span<const real> source_cell, source_x, source_y, wind_speed, wind_cos, wind_sin, pressure;
  std::span<const real> loss_u, loss_v, route_corner, mb2, infiltration[3], soil_value, ud;  // ud: 10 cell layers
  std::span<real> mb1;  // cleared once the output time has written it
  std::span<const std::int32_t> material_cell, material_u, material_v, material_number;
  // The domain's mesh points in the mesh writer's order.
  NodeColumn point_i, point_j, point_kind;
  std::span<double> point_level, point_speed, point_direction, point_unit_flow, point_unit_flow_direction,
      point_energy, point_flow_regime;
  std::span<double> max_level, max_level_time, max_speed, max_speed_direction, max_speed_time, min_level,
      min_level_time, hazard_max, max_unit_flow, max_unit_flow_direction, max_energy, time_store;
  // The speed and direction at the time of the minimum level.
  std::span<double> min_speed, min_speed_direction;
  std::span<std::int32_t> ever_wet, always_wet;  // per cell
  std::span<float> scalar_buffer, vector_buffer;
};

// The water-level lines of the 1D network as the map output writes them: per WLL w
// (index w - 1), per vertex k of WLL w (index (w - 1) * max_vertices + k - 1).
struct WllResultSet {
  std::span<const double> node_level, node_time, channel_velocity;
  std::span<const double> channel_area_or_flow;  // temporal: flow areas; maximum, minimum: flows
  std::span<const double> channel_velocity_time;  // the times of the velocity extremes (s); empty: none
};
struct WllMesh {
  std::span<const std::int32_t> node1, node2, channel1, channel2, n_vertices, reference_vertex, neighbour;
  std::span<const double> node_fraction, channel_fraction;
  int max_vertices = 0;
  std::span<const double> x, y, z, width_share, roughness, direction;
  std::span<const std::int32_t> hazard_integer;
  std::span<const double> channel_n;
  std::span<const std::int32_t> channel_type, channel_domain;
  int n_domains_1d = 1;
  // Joining elements: corner count code (3 a triangle) and four corners' WLL and vertex.
  std::span<const std::int32_t> join_corners, join_wll, join_vertex;
  std::int32_t mesh_vertices = 0, mesh_elements = 0;
  WllResultSet current, maximum, minimum;
  std::span<const double> node_energy;  // empty: the run holds no 1D energy levels
  // Vertex results, written by the compute action.
  std::span<double> level, depth, velocity, time, energy;
  std::span<double> velocity_time;  // hours of the channel's velocity extreme at each vertex
  bool method_a = true;
  bool external = false;
  double g = 9.81, density = 1025.0, bss_cutoff = 0.1;
  // A zone other than the whole model (`zone_share` set) keeps only its listed elements and
  // vertices (1-based, in the zone's order), none when a list is empty; the whole model keeps
  // everything.
  std::span<const std::int32_t> zone_elements, zone_vertices;
  bool zone_share = false;
  std::span<std::uint8_t> flag_buffer;
  std::span<float> value_buffer;
};

// One call of the mesh-point writer: one output type, one domain, one output time.
struct MeshPointCall {
  int map_type = 1;
  bool* prepare_flag = nullptr;  // cleared by the call that prepares
  double output_time = 0.0;      // hours
  bool write_now = false;
  bool statistics_pass = false;
  bool hazard_and_time_stats = false;
  int statistic_kind = 0;  // 0 instantaneous, 1 maximum, -1 minimum
  bool time_statistic_mode = false;
  int time_statistic_number = 0, time_statistic_variant = 1;
  // The selected output zone.
  int zone = 0;
  bool corners_only = false;
  bool xmdf_on = false, dat_on = false;
  std::int32_t zone_points = 0;  // N, the values of every XMDF time step
  bool maxima_on = true, minima_on = false, times_of_maximum = false;
  // The water-level lines appended after the last domain (nullptr: none).
  WllMesh* wll = nullptr;
  WllMesh* wll_external = nullptr;
};

// KMO output of one type, one domain and one output time: from the classic solver's cells
struct KmoDomainCells {
  int domain = 1;
  bool last_domain = true;
  int row_length = 0;
  int i_first = 1, i_last = 0, j_first = 1, j_last = 0;  // the output window
  std::span<const real> level, bed;                       // bed: depth below datum
  std::span<const std::int32_t> wet, code;
  double cutoff = 0.0;                 // the map cut-off depth
  std::span<const real> cell_cutoff;   // per cell, when cut-offs are set per cell
  std::span<const real> first, second;  // types 3 and 4: the magnitude and the direction
};
// and from an external solver's results: F values per file in point order with a
// status byte each (grid solver: negative leaves the value missing; quadtree: 1 value,
// 0 missing, 255 inactive, and the flags are the status bytes).
struct KmoDomainResults {
  int domain = 1;
  bool last_domain = true;
  bool quadtree = false;
  std::span<const float> first, second;
  std::span<const std::int8_t> status;
};
struct MapOutputServices {
  // Reports a failed XMDF call, waits and returns (or ends the run once retries expire).
  void (*xmdf_error_retry)(int status, std::string_view message) = nullptr;
  // Clears the retry count after a successful XMDF call.
  void (*xmdf_retry_reset)() = nullptr;
  // Before an output file is opened again: waits while another program holds it and ends the
  // run when it is gone.
  void (*xmdf_check_file)(const std::string& path, std::string_view message) = nullptr;
  // Returns at once for a zero status; otherwise reports the netCDF call and ends the run.
  void (*netcdf_check)(int status, std::string_view call) = nullptr;
  // The mesh-point writer (XMDF portions and .dat values of the high-resolution and
  // corners-only meshes) and the start of an output time for it (the level range reset).
  void (*kdwrguxf_dat_fancy)(const MeshPointCall& call, MeshPointDomain& domain) = nullptr;
  void (*begin_mesh_output_time)() = nullptr;
  // Once every zone has written an output time, per domain: the MB1 layer starts again.
  void (*mesh_output_time_done)(MeshPointDomain& domain) = nullptr;
  // The water-level lines: action 1 computes the vertex results, 2 writes the element
  // flags, 3 the values of one type; `kind` 0 temporal, 1 maximum, -1 minimum.
  void (*xmdf_wll_action)(int kind, int dat_unit, std::int32_t dataset, int action, int map_type,
                          std::int32_t& start_index, std::int32_t step_id, WllMesh& wll) = nullptr;
  // KMO: headers at set-up, one output time of one type for one domain from the classic
  // solver's arrays, and from an external solver's results.
  void (*kmo_write_header)() = nullptr;
  void (*kdwrguxf_kmo)(int map_type, double time, const KmoDomainCells& cells) = nullptr;
  void (*kmo_write_values)(int map_type, double time, const KmoDomainResults& results) = nullptr;
  // The label of a hazard formula id ("Z0", "ZUK2", ...).
  std::string (*hazard_label)(std::int32_t id) = nullptr;
  // The hazard value of a speed and a depth: `code` 0.. is a hazard output slot (slot 1
  // first), a negative code minus the formula id; `extra` the cell's material ID.
  double (*hazard_dispatch)(double speed, double depth, std::int32_t code, std::int32_t extra) = nullptr;
};
MapOutputServices& map_output_services();
KIVRAN_SERVICES(map_output_services, xmdf_error_retry, xmdf_retry_reset, xmdf_check_file, netcdf_check, kdwrguxf_dat_fancy,
                begin_mesh_output_time, mesh_output_time_done, xmdf_wll_action, kmo_write_header,
                kdwrguxf_kmo, kmo_write_values, hazard_label, hazard_dispatch)

}  // namespace kivran::map_output
