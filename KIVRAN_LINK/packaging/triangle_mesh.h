#pragma once
// The triangle mesh of the whole model (four triangles around a centre node per active
// cell, numbered as the whole model's mesh is), held for the outputs written on triangles:
// the text elevation mesh, the flood viewer's mesh and grid files and the regular-grid
// outputs that interpolate from the triangles.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gridded_inputs/grid_factors.h"
#include "map_output/mesh_geometry.h"

namespace kivran::packaging {

inline constexpr double kStoreNoValue = map_output::kUnsetNodeCoordinate;
inline constexpr float kFloodViewerNoValue = -9999.99f;

// Nodes and triangles in the whole model's numbering (index n - 1), in model units. A domain
// grid's nodes and triangles are held as the grid's (its cells' corners and centres, four
// triangles a cell), anything else as given.
struct TriangleStores {
  map_output::MeshGeometry geometry;         // coordinates, cells and kinds; triangles
  std::vector<std::array<float, 2>> values;  // elevation; material id of a centre node (by id)

  // The nodes and triangles set from now on may be those of the domain grid `g`.
  void begin_grid(const gis_objects::GridPlacement& g) { geometry.begin_grid(g); }
  void set_node(std::int32_t n, double px, double py, float z, float material, std::int32_t i, std::int32_t j,
                std::int32_t kind);
  void set_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c);
};

// The whole model's nodes and triangles wherever they are held: in the stores while the mesh
// writer fills them, in the map-output mesh once it has taken them over.
struct TriangleView {
  const map_output::MeshGeometry* geometry = nullptr;
  std::span<const std::array<float, 2>> values;  // the stores' own: elevation, material
  bool empty() const { return geometry == nullptr || geometry->empty(); }
};
TriangleView triangle_view(const TriangleStores& s);

// One zone's share, renumbered in the zone's own numbering.
struct ZoneTriangles {
  std::vector<double> x, y;
  std::vector<float> z;
  std::vector<std::array<std::int32_t, 3>> triangles;  // zone node numbers
};

// Zone 0 takes the stores as they are; a zone above 0 takes its nodes and triangles through
// its maps (zone number -> whole-model number, and whole-model node -> zone node).
ZoneTriangles zone_triangles(const TriangleView& s, std::int32_t n_nodes, std::int32_t n_triangles,
                             const std::vector<std::int32_t>* node_to_model,
                             const std::vector<std::int32_t>* element_to_model,
                             const std::vector<std::int32_t>* model_to_node);

// The flood viewer's mesh block; returns where the values of each output step start
// (4 N + 4 + the code count).
std::int64_t write_wrb_mesh(int unit, const ZoneTriangles& t, const std::vector<std::int32_t>& codes);

struct WrrGridHeader {
  double x0 = 0.0, y0 = 0.0;
  std::int32_t n_cols = 0, n_rows = 0;
  double cell_size = 0.0;
  std::vector<std::int32_t> codes, second_codes;
  std::array<double, 3> reals{0.0, 1.0, 0.0};
};
void write_wrr_grid(int unit, const WrrGridHeader& h);

struct T3sHeader {
  std::string build_text, control_file, log_file, run_name, host_name, start_date;
  bool us_units = false;
};
std::vector<std::string> t3s_lines(const T3sHeader& h, const ZoneTriangles& t);

// The map-output mesh of the whole model from the stores: every triangle active, zone
// membership from the zones' element maps ([z - 1] for zones 1..Z). The mesh takes the
// stores' nodes and triangles over rather than copying them; the stores keep their values,
// the elevations the flood viewer's outputs carry.
gridded_inputs::MapMesh build_map_mesh(
    TriangleStores& s, std::int32_t n_nodes, std::int32_t n_triangles,
    const std::vector<const std::vector<std::int32_t>*>& zone_element_maps);

// The mesh the map output interpolates from, left by the mesh writer.
gridded_inputs::MapMesh& model_map_mesh();

}  // namespace kivran::packaging
