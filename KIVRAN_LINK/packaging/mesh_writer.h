#pragma once
// The output mesh of the 2D domains, built once during set-up, domain by domain: nodes at
// cell corners (and, as the output zones ask, at cell centres and face mid-points), one or
// four elements per active cell, numbered separately in every output zone. Each zone's
// mesh goes to its mesh file when it has one open; every zone keeps its numbering, node
// maps and counts in memory for the map output, and the whole model's triangles go to the
// triangle stores that the grid and flood-viewer outputs interpolate from.

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "kivran/export.h"
#include "output_formats/output_zone_cells.h"
#include "packaging/mesh_cards.h"
#include "packaging/triangle_mesh.h"

namespace kivran::packaging {

inline constexpr int kMaxZoneIndex = 100;  // zones 0..100

// What one output zone asks of the mesh.
struct ZoneMeshFlags {
  std::string name;        // blank for the whole model
  bool triangles = false;  // four triangles per cell around a centre node
  bool high_res = false;   // nine-node quadrilaterals: face points numbered too
  bool low_res = false;    // face points listed for the map output, corners only numbered
  bool store = false;      // the zone's outputs need the triangle stores
  bool wrb = false;        // flood-viewer mesh file
  bool wrr = false;        // flood-viewer grid file
  std::string layer;       // the zone's polygon layer (joined to its folder); blank: everything
};

struct MeshRunSettings {
  std::vector<ZoneMeshFlags> zones;  // [0..Z]
  bool meshpart_on = false;
  int output_unit_conversion = 0;  // 1 metres to feet, 2 feet to metres
  double wll_vertical_offset = 10.0;
  bool materials_by_id = false;
  std::vector<std::int32_t> material_ids;  // by cell material index (1 first)
  bool own_wll_present = false;
  bool external_wll_present = false;
  bool object_ignored_is_error = false;  // a point or line in a zone's layer stops the run
  double grid_cell_size = 0.0;  // grid output cell size of the whole model
  T3sHeader t3s;
};

// The working 2D domain as the writer reads it. Elevation grids hold depths below datum.
struct DomainMeshInput {
  int domain = 1, n_domains = 1;
  const geometry_control::Domain2D* grid = nullptr;
  geometry_control::IntGrid code, material;
  geometry_control::RealGrid zh, zc, zu, zv;  // corners, centres, high-j faces, high-i faces
  // [z]: one flag per padded cell, first index fastest, for zones 0..Z.
  std::vector<std::span<const logical4>> zone_cells;
  output_formats::CellWindow window;  // the whole model's window on the domain (padded)
};

// Domain d of n's input over its geometry grids, windowed on the whole domain and with no
// zone flags yet; the grids are viewed, not copied, and must outlive the input.
DomainMeshInput domain_mesh_input(const geometry_control::Domain2D& grid, const geometry_control::KgcGrids& g,
                                  int d = 1, int n = 1);

enum MeshNodeKind : std::int32_t { kNodeCorner = 1, kNodeCentre = 2, kNodeFaceJ = 3, kNodeFaceI = 4 };

// A point of a domain's mesh: cell (i, j) (padded) and what point of the cell it is.
struct MeshNode {
  std::int32_t i = 0, j = 0, kind = 0;
  bool operator==(const MeshNode&) const = default;
};

// A domain's points in the order the mesh numbers them, held as the three columns that the
// map output reads at every output call. Where the whole model's mesh numbers every point the
// list holds, in its order, the list reads the columns of the mesh's nodes (`follows`, from
// node `first` on) rather than holding its own; once the map-output mesh holds the same
// points (a node's cell and kind in the whole model's numbering), the list reads them there
// and its own are released.
struct MeshNodeList {
  std::vector<std::int32_t> i, j, kind;
  const map_output::MeshGeometry* follows = nullptr;
  std::int32_t first = 0, count = 0;

  map_output::NodeColumn column_i() const { return column(i, map_output::NodeColumn::kCellI); }
  map_output::NodeColumn column_j() const { return column(j, map_output::NodeColumn::kCellJ); }
  map_output::NodeColumn column_kind() const { return column(kind, map_output::NodeColumn::kKind); }
  std::size_t size() const { return follows ? static_cast<std::size_t>(count) : i.size(); }
  bool empty() const { return size() == 0; }
  MeshNode operator[](std::size_t k) const { return {column_i()[k], column_j()[k], column_kind()[k]}; }
  void push_back(const MeshNode& p) {
    if (follows) {
      ++count;
      return;
    }
    i.push_back(p.i);
    j.push_back(p.j);
    kind.push_back(p.kind);
  }
  void clear() { *this = MeshNodeList{}; }
  // The columns at their length, once the list is complete.
  void shrink_to_fit() {
    i.shrink_to_fit();
    j.shrink_to_fit();
    kind.shrink_to_fit();
  }
  // Reads its points from the nodes of `g` from node `from` on, as they are set.
  void follow(const map_output::MeshGeometry* g, std::int32_t from) {
    *this = MeshNodeList{};
    follows = g;
    first = from;
  }
  // Holds its own columns from now on: the points it has read so far, its last point `last`
  // (which the nodes it follows do not hold).
  void hold_own(const MeshNode& last);

 private:
  map_output::NodeColumn column(const std::vector<std::int32_t>& own, map_output::NodeColumn::Field f) const {
    if (follows != nullptr) return {*follows, f, std::max(first, 1), static_cast<std::size_t>(count)};
    return own;
  }
};

// One output zone's numbering and counts.
struct ZoneMesh {
  std::int32_t running_node = 0;        // last node id used (over domains, then the 1D part)
  std::int32_t running_element = 0;     // advanced by the elements per cell
  std::int32_t running_element_id = 0;  // advanced by one per cell
  std::int32_t renumber_offset = 0;     // centre nodes numbered but not written, earlier domains
  std::int32_t domain_nodes = 0, domain_elements = 0, domain_cells = 0;
  std::int32_t node_base = 0, element_base = 0, cells_2d = 0;
  std::int64_t total_nodes = 0;
  std::int32_t meshparts = 0, domains_2d = 0;
  bool meshpart_pending = false;
  // The WLL mesh of the last network written: nodes and triangles the zone took.
  std::int32_t wll_nodes = 0, wll_triangles = 0;
  std::array<std::int32_t, 2> network_wll_nodes{}, network_wll_triangles{};  // own, external
  // A zone above 0: each network's WLL nodes and triangles it took (own, external), by their
  // place (1-based) among the whole model's of that network.
  std::array<std::vector<std::int32_t>, 2> wll_node_share, wll_triangle_share;
  // Per domain [d - 1].
  std::vector<std::int32_t> corner_pass_nodes, nodes, elements, cells;
  // Per domain [d - 1]: the zone's domain node n -> position (1-based) in the domain's node
  // list, 0 for a point the list does not hold (a face point of a zone's own high-res mesh).
  std::vector<std::vector<std::int32_t>> node_map;
  // Per domain [d - 1], for a zone above 0: the zone's points in the order of its node
  // numbers, which the map output of its high-res or corners-only mesh walks.
  std::vector<std::vector<MeshNode>> points;
  // Triangle-store maps of a zone above 0 (1-based values; index n - 1).
  std::vector<std::int32_t> node_to_model, model_to_node, element_to_model, model_to_element;
  std::int64_t wrb_values_offset = 0;  // set when the flood-viewer mesh block is written
  std::int32_t wrr_written = 0;
};

struct MeshWriterState {
  std::vector<ZoneMesh> zones;                       // [0..Z]
  std::vector<MeshNodeList> node_lists;              // per domain [d - 1]
  std::int32_t model_nodes = 0, model_elements = 0;  // the whole model's counters
  std::int32_t total_nodes = 0, total_elements = 0, total_cells = 0;
  std::int32_t largest_zone_nodes = 0;
  TriangleStores stores;
  bool finished = false;
  void reset() { *this = MeshWriterState{}; }
};
MeshWriterState& mesh_writer_state();
// The whole model's nodes and triangles as the mesh writer left them: in the map-output mesh
// once the writer has handed them over, else in its stores.
TriangleView model_triangle_view();

// The unit holder of zone z's mesh file (0 or less: no file).
int* zone_mesh_unit(int z);

// The header of zone z's flood-viewer grid file and its block of empty maxima, on the zone's
// window of the grid output (the zone's file open).
void write_zone_wrr_header(int z, const MeshRunSettings& run);

// The 1D water-level-line mesh behind the 2D cells, for the network's own lines (`external`
// false) and an external one's: it continues the zones' node and element counters and the
// triangle stores. The writer of this folder (wll_mesh.h) from the start (a test may stand in
// for it); with none, a model whose lines it cannot draw ends with ERROR 0090.
void write_run_wll_2dm(int log_unit, bool external, const MeshRunSettings& run, MeshWriterState& st);
struct MeshWllServices {
  void (*write_wll_2dm)(int log_unit, bool external, const MeshRunSettings& run, MeshWriterState& st) =
      &write_run_wll_2dm;
};
MeshWllServices& mesh_wll_services();
KIVRAN_SERVICES(mesh_wll_services, write_wll_2dm)

// The counts of a zone's meshes for the headers of its mesh outputs: the standard mesh
// (corners, one element per cell, as the .2dm file numbers them), the triangle mesh
// (with the centres, four triangles per cell) and the T3 mesh of the triangle stores.
struct ZoneMeshCounts {
  std::int32_t gux_nodes = 0, gux_elements = 0;
  std::int32_t tri_nodes = 0, tri_elements = 0;
  std::int32_t t3_nodes = 0, t3_elements = 0;
};
ZoneMeshCounts zone_mesh_counts(int zone, const ZoneMeshFlags& flags);

// The 1D water-level lines behind a finished 2D mesh (the run's own network, then an
// external one's, as present), continuing the zones' counters; then the whole model's
// totals.
void append_wll_parts(int log_unit, const MeshRunSettings& run, MeshWriterState& st);

// The end of the zones' mesh files: each zone's mesh counts, super-file lines and material
// definitions written, and its mesh, counts and material files closed.
void finish_mesh_files(int log_unit, const MeshRunSettings& run, const MeshWriterState& st);

// The counts of a zone's mesh file as written, which its .2dm.info file and the mesh
// statistics of the log both give.
MeshInfoCounts mesh_file_counts(const ZoneMesh& zm, const ZoneMeshFlags& flags);

// The mesh statistics of one zone, as the console and the log show them (an empty line
// first).
std::vector<std::string> mesh_statistics_lines(const ZoneMeshFlags& zone, const ZoneMesh& zm);

// One domain's share of the mesh; the first domain starts the files, the last finishes,
// writes the counts and companion files and closes the zones' mesh files. The zones' file
// units are those of the zone records (control_passes::zone_outputs()).
void kdwr2dmf(int log_unit, const MeshRunSettings& run, const DomainMeshInput& in);

}  // namespace kivran::packaging
