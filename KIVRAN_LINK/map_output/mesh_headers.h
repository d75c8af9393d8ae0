#pragma once
// The headers of the map output files about a mesh, written once before the first output
// time, per output zone and 2D domain: the RMA2 solution record, the GUX binary dataset
// header of each requested type, and the Blue Kenue T3 files with their attribute lines and
// the mesh itself (node coordinates, then element corners).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "map_output/mesh_geometry.h"

namespace kivran::map_output {

inline constexpr int kT3Slots = 5;  // 1 .Z.t3s (text), 2 .T.t3s, 3 .T.t3v, 4 .M.t3s, 5 .M.t3v

struct MeshHeaderRun {
  std::string simulation_name, build_text, control_file, log_file, host_name, start_date;
  bool rma2 = false;         // the legacy RMA2 solution output
  int map_output_unit = 0;   // the unit the map writers selected last
  bool triangle_mesh = false;  // GUX "MEDIUM RES" or "TRIANGLE"
  bool static_bed = true;      // the bed cannot change during the run
  std::vector<std::string> hazard_labels;  // [k - 1]: the label of type 40 + k
};

struct MeshHeaderZone {
  int zone = 0;
  bool gux = false, t3 = false, maxima = false;
  std::array<bool, 101> requested{};  // [type]
  std::span<const int> dat_units;     // [type] 0..100; 0 or below: no file
  std::array<int, kT3Slots + 1> t3_units{};
  std::int32_t gux_nodes = 0, gux_elements = 0;  // the standard GUX mesh
  std::int32_t tri_nodes = 0, tri_elements = 0;  // the triangle GUX mesh
  std::int32_t t3_nodes = 0, t3_elements = 0;
};

// The working domain's output window and cell codes (padded grid, first index fastest).
struct MeshHeaderDomain {
  std::int32_t dim_i = 0;
  std::span<const std::int32_t> codes;
  std::int32_t i_first = 0, i_last = 0, j_first = 0, j_last = 0;
  std::int32_t code(std::int32_t i, std::int32_t j) const {
    return codes[static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(dim_i) + static_cast<std::size_t>(i - 1)];
  }
};

// The zone's T3 mesh in the whole model's numbering; for a zone above 0 the three index
// lists (1-based values): zone node -> model node, zone element -> model element, model
// node -> zone node.
struct T3Mesh {
  const MeshGeometry* geometry = nullptr;  // the whole model's nodes and triangles
  std::span<const std::int32_t> zone_nodes, zone_elements, model_to_zone;
};

void write_mesh_output_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone, const MeshHeaderDomain& dom,
                               const T3Mesh& mesh);

// The parts, for the writers that need one alone.
void write_rma2_header(int unit, const MeshHeaderDomain& dom);
void write_gux_dataset_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone);
void write_t3_headers(const MeshHeaderRun& run, const MeshHeaderZone& zone, const T3Mesh& mesh);

// The header lines of T3 slot k (2..5), CR LF after each.
std::string t3_header_text(const MeshHeaderRun& run, const MeshHeaderZone& zone, int slot);

}  // namespace kivran::map_output
