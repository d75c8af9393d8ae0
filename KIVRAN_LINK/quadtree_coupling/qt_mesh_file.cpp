/*
 * Builds the output mesh of the quadtree model for zone 0, the whole model, and for each further
 * output zone, as text cards in mesh files and as node and triangle stores in memory.
 * QuadtreeMesh::run numbers the nodes zone by zone, corners first and cell centres after, then
 * builds the triangles, writes the elements, adds the water level lines, reports statistics and
 * closes the files. The passes share counts_ and the global mesh writer state, and the element
 * pass reads the zone node numbers left by the node pass, so their order is fixed.
 */
#include "quadtree_coupling/qt_mesh_file.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "control_passes/zone_outputs.h"
#include "core/exit_state.h"
#include "core/large_pages.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "packaging/mesh_cards.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup.h"

namespace kivran::quadtree_coupling {
namespace {

namespace pk = packaging;
using cell_selection::QtModel;

void both(int log_unit, const std::string& text) { core::write_console_and_log(log_unit, text); }
void blank_both(int log_unit, const std::string& text) {
  both(log_unit, "");
  both(log_unit, text);
}

[[noreturn]] void stop(const std::string& line) {
  core::post_message(1, line);
  core::gis_exits();
}

// Files get three decimals, while the memory store is handed x and y unrounded.
std::string node_card(std::int64_t id, double x, double y, double z) {
  return "ND " + pk::int_field(id, 9) + pk::real_field(x, 16, 3) + pk::real_field(y, 16, 3) + pk::real_field(z, 12, 3);
}

// N is 3 for the triangle tag and 4 for the quadrilateral tag; the two must agree.
template <std::size_t N>
std::string element_card(const char* tag, std::int64_t id, const std::array<std::int64_t, N>& nodes, int material) {
  std::string s = std::string(tag) + pk::int_field(id, 9);
  for (std::int64_t n : nodes) s += pk::int_field(n, 10);
  return s + pk::int_field(material, 6);
}

// What one zone of the mesh takes and how it numbers it.
struct ZoneCounts {
  // nodes includes the cell centres when the zone has triangles or a store, else it equals
  // corner_nodes. cells counts the zone's cells in either case.
  std::int32_t corner_nodes = 0, nodes = 0, elements = 0, cells = 0;
};

// Holds references to the run settings and the quadtree model and takes the model's counts once,
// so both must outlive it and the model must not change size while it runs.
class QuadtreeMesh {
 public:
  QuadtreeMesh(int log_unit, const pk::MeshRunSettings& run)
      : log_(log_unit),
        run_(run),
        q_(cell_selection::qt_model()),
        n_zones_(static_cast<int>(run.zones.size())),
        nc_(static_cast<std::int32_t>(q_.cells.size())),
        nh_(static_cast<std::int32_t>(q_.corners.size())),
        counts_(run.zones.size()) {
    // The second elevation set is used when it is switched on and long enough for both cells and
    // corners; otherwise both come from the plain elevations, so the two sets are not mixed.
    sgs_ = q_.options.sgs_on && q_.zc2.size() >= q_.cells.size() && q_.zh2.size() >= q_.corners.size();
  }

  void run();

 private:
  // Zone 0 holds everything. For other zones bit 0 of the cell's byte decides, and a missing zone
  // or a cell beyond its list counts as outside.
  bool in_zone(int cell, int z) const {
    if (z == 0) return true;
    if (static_cast<std::size_t>(z) > q_.output_zones.size()) return false;
    const std::vector<std::uint8_t>& f = core::at1(q_.output_zones, z);
    return cell >= 1 && static_cast<std::size_t>(cell) <= f.size() && (core::at1(f, cell) & 1) != 0;
  }
  // One touching cell in the zone is enough, so corners on a zone's border belong to it, and
  // neighbouring zones both number them.
  bool corner_in_zone(int corner, int z) const {
    if (z == 0) return true;
    for (int c : q_.corners[core::index0(corner)].cells)
      if (c >= 1 && in_zone(c, z)) return true;
    return false;
  }
  // Temporary zone node numbers of zones 1 and up: (element, zone) with the element fastest.
  std::int32_t& corner_node(int corner, int z) {
    // z must be at least 1, as zone 0 has no column here. With 100 corners, corner 5 of zone 2 is
    // at 4 + 100 = 104.
    return corner_zone_node_[core::index0(corner) + static_cast<std::size_t>(nh_) * core::index0(z)];
  }
  std::int32_t& cell_node(int cell, int z) {
    return cell_zone_node_[core::index0(cell) + static_cast<std::size_t>(nc_) * core::index0(z)];
  }
  // Gives 0 for a cell outside the model or a material without an id.
  float material_id(int cell) const {
    if (cell < 1 || cell > nc_) return 0.0f;
    const int m = q_.cell(cell).material;
    return m >= 1 && static_cast<std::size_t>(m) <= run_.material_ids.size()
               ? static_cast<float>(core::at1(run_.material_ids, m))
               : 0.0f;
  }
  double corner_z(int corner) const {
    const std::size_t k = core::index0(corner);
    if (sgs_) return q_.zh2[k];
    return k < q_.zh.size() ? q_.zh[k] : 0.0;
  }
  double cell_z(int cell) const { return sgs_ ? q_.zc2[core::index0(cell)] : q_.cell(cell).zc; }
  int* unit(int z) const { return pk::zone_mesh_unit(z); }
  // A zone without a file unit is still numbered and counted.
  bool has_file(int z) const { return *unit(z) > 0; }

  void number_nodes(int z);
  void memory_triangles();
  void write_elements(int z);
  void water_level_lines();
  void statistics();

  int log_;
  const pk::MeshRunSettings& run_;
  QtModel& q_;
  int n_zones_;
  std::int32_t nc_, nh_;
  bool sgs_ = false;
  // Filled by number_nodes and write_elements, read by water_level_lines.
  std::vector<ZoneCounts> counts_;
  std::vector<double> corner_x_, corner_y_, cell_x_, cell_y_;
  // An entry stays 0 where the element is not in the zone.
  std::vector<std::int32_t> corner_zone_node_, cell_zone_node_;
};

// One counter runs on from the corners to the cell centres, so a centre's number is the zone's
// corner count plus the cell's place in the zone. In zone 0 that is nh_ + u, which
// memory_triangles and write_elements use without a table.
void QuadtreeMesh::number_nodes(int z) {
  const pk::ZoneMeshFlags& flags = run_.zones[static_cast<std::size_t>(z)];
  quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
  pk::MeshWriterState& st = pk::mesh_writer_state();
  pk::ZoneMesh& zm = st.zones[static_cast<std::size_t>(z)];
  const bool file = has_file(z);
  // Coordinates are stored once, for zone 0; the other zones keep maps onto its numbers.
  const bool whole_store = z == 0 && flags.store;
  const bool zone_store = z > 0 && flags.store;
  // The whole model's points are its corners and cells in their order: no table holds them.
  auto source = [&](std::int32_t t, std::int32_t element, std::int32_t kind) {
    if (z == 0) return;
    // Records which model element lies behind the zone's point t; kind is 2 for a corner and 1 for
    // a cell.
    const std::size_t at = ix.slot(z, core::index0(t));
    ix.point[at] = element;
    ix.kind[at] = kind;
  };
  // Keeps both directions in step, growing either list with 0 for no partner. If corner 7 is the
  // zone's third node, node_to_model[3] is 7 and model_to_node[7] is 3.
  auto zone_maps = [&](std::int32_t t, std::int32_t whole) {
    if (zm.node_to_model.size() < static_cast<std::size_t>(t)) zm.node_to_model.resize(static_cast<std::size_t>(t), 0);
    core::at1(zm.node_to_model, t) = whole;
    if (zm.model_to_node.size() < static_cast<std::size_t>(whole))
      zm.model_to_node.resize(static_cast<std::size_t>(whole), 0);
    core::at1(zm.model_to_node, whole) = t;
  };
  std::int32_t t = 0;
  for (int o = 1; o <= nh_; ++o) {
    if (!corner_in_zone(o, z)) continue;
    ++t;
    if (z > 0) corner_node(o, z) = t;
    source(t, o, 2);
    const std::size_t k = core::index0(o);
    const double x = quadtree_setup::world_x(corner_x_[k], corner_y_[k]);
    const double y = quadtree_setup::world_y(corner_x_[k], corner_y_[k]);
    const double e = corner_z(o);
    // A corner has no material of its own here and takes that of its reference cell.
    if (whole_store)
      st.stores.set_node(t, x, y, static_cast<float>(e), material_id(q_.corners[k].ref_cell), 0, 0, pk::kNodeCorner);
    if (zone_store) zone_maps(t, o);
    if (file) core::write_unit_line(*unit(z), node_card(t, x, y, e));
  }
  ZoneCounts& c = counts_[static_cast<std::size_t>(z)];
  c.corner_nodes = c.nodes = t;
  for (int u = 1; u <= nc_; ++u) {
    if (!in_zone(u, z)) continue;
    ++t;
    // Centre numbers are looked up for triangle cards alone; quadrilaterals use the corners.
    if (z > 0 && flags.triangles) cell_node(u, z) = t;
    source(t, u, 1);
    const std::size_t k = core::index0(u);
    const double x = quadtree_setup::world_x(cell_x_[k], cell_y_[k]);
    const double y = quadtree_setup::world_y(cell_x_[k], cell_y_[k]);
    const double e = cell_z(u);
    if (whole_store) st.stores.set_node(t, x, y, static_cast<float>(e), material_id(u), 0, 0, pk::kNodeCentre);
    // nh_ + u is the centre's number in the whole model: with 100 corners, cell 4 is node 104.
    if (zone_store) zone_maps(t, nh_ + u);
    // Without triangles the centre is still numbered but stays out of the file.
    if (flags.triangles && file) core::write_unit_line(*unit(z), node_card(t, x, y, e));
  }
  if (flags.triangles || flags.store) c.nodes = t;
  // The cells counted whatever the zone's file: the counts describe the zone's mesh.
  c.cells = t - c.corner_nodes;
  if (z > 0) ix.zone_points[static_cast<std::size_t>(z)] = c.nodes;
}

// Splits each cell into four triangles around its centre, for zone 0's store and as numbers in the
// other zones' maps. Those maps refer to zone 0's elements, so without a stored zone 0 they stay
// empty too.
void QuadtreeMesh::memory_triangles() {
  pk::MeshWriterState& st = pk::mesh_writer_state();
  if (!run_.zones[0].store || nc_ < 1) return;
  for (int u = 1; u <= nc_; ++u) {
    const std::array<int, 4>& c = q_.cell(u).corners;
    for (int k = 1; k <= 4; ++k) {
      // Four numbers per cell in cell order: the second triangle of cell 3 is 4 * 2 + 2 = 10.
      const std::int32_t e = 4 * (u - 1) + k;
      // k % 4 wraps round, so the fourth triangle joins the last corner to the first.
      st.stores.set_triangle(e, nh_ + u, c[static_cast<std::size_t>(k % 4)], c[static_cast<std::size_t>(k - 1)]);
      for (int z = 1; z < n_zones_; ++z) {
        if (!in_zone(u, z) || !run_.zones[static_cast<std::size_t>(z)].store) continue;
        pk::ZoneMesh& zm = st.zones[static_cast<std::size_t>(z)];
        // The zone's own element number is its place in this list, which therefore has to start
        // empty; the reset in run sees to that.
        zm.element_to_model.push_back(e);
        const std::int32_t own = static_cast<std::int32_t>(zm.element_to_model.size());
        if (zm.model_to_element.size() < static_cast<std::size_t>(e)) zm.model_to_element.resize(static_cast<std::size_t>(e), 0);
        core::at1(zm.model_to_element, e) = own;
      }
    }
  }
}

// n counts the zone's cells with or without a file, since water_level_lines needs the count for
// its numbering; m numbers the triangle cards, four per cell.
void QuadtreeMesh::write_elements(int z) {
  const pk::ZoneMeshFlags& flags = run_.zones[static_cast<std::size_t>(z)];
  ZoneCounts& c = counts_[static_cast<std::size_t>(z)];
  const bool file = has_file(z);
  std::int64_t n = 0, m = 0;
  for (int u = 1; u <= nc_; ++u) {
    if (!in_zone(u, z)) continue;
    ++n;
    if (!file) continue;
    const std::array<int, 4>& corners = q_.cell(u).corners;
    std::array<std::int64_t, 4> v{};
    // Zone 0 uses the model's corner numbers directly; other zones need those that number_nodes
    // gave.
    for (std::size_t p = 0; p < 4; ++p) v[p] = z == 0 ? corners[p] : corner_node(corners[p], z);
    const int mat = q_.cell(u).material;
    if (flags.triangles) {
      const std::int64_t ctr = z == 0 ? nh_ + u : cell_node(u, z);
      // The fourth triangle is listed from v[0] but runs the same way round as the other three.
      for (const std::array<std::int64_t, 3>& tri :
           {std::array<std::int64_t, 3>{v[0], v[1], ctr}, {v[1], v[2], ctr}, {v[2], v[3], ctr}, {v[0], ctr, v[3]}})
        core::write_unit_line(*unit(z), element_card("E3T ", ++m, tri, mat));
    } else {
      core::write_unit_line(*unit(z), element_card("E4Q ", n, v, mat));
    }
  }
  // With a store the count is four triangles per cell even if the file has quadrilaterals: 10
  // cells give 40, and 10 when the zone has neither store nor triangles.
  if (flags.store)
    c.elements = static_cast<std::int32_t>(4 * n);
  else
    c.elements = static_cast<std::int32_t>(flags.triangles ? 4 * n : n);
}

// Sets each zone's counters to the end of the cell mesh, so that append_wll_parts can number the
// lines' nodes and elements from there.
void QuadtreeMesh::water_level_lines() {
  pk::MeshWriterState& st = pk::mesh_writer_state();
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    pk::ZoneMesh& zm = st.zones[z];
    const ZoneCounts& c = counts_[z];
    const pk::ZoneMeshFlags& flags = run_.zones[z];
    zm.running_node = zm.node_base = c.nodes;
    zm.running_element = zm.element_base = c.elements;
    zm.running_element_id = zm.cells_2d = c.cells;
    // A file of quadrilaterals holds the corners only; the lines' nodes follow them there.
    zm.renumber_offset = flags.triangles ? 0 : c.nodes - c.corner_nodes;
    zm.total_nodes = c.nodes;
    zm.domain_nodes = 0;
    // The whole quadtree counts as one 2D domain, so the per-domain lists below get a single
    // entry.
    zm.domains_2d = 1;
    zm.corner_pass_nodes.assign(1, c.corner_nodes);
    zm.nodes.assign(1, c.nodes);
    zm.elements.assign(1, c.elements);
    zm.cells.assign(1, c.cells);
    zm.node_map.assign(1, {});
    zm.points.assign(1, {});
  }
  st.model_nodes = counts_[0].nodes;
  st.model_elements = counts_[0].elements;
  pk::append_wll_parts(log_, run_, st);
  const pk::ZoneMesh& z0 = st.zones[0];
  if (run_.zones[0].store && !st.stores.geometry.empty()) {
    // The flood viewer's grid files are headed with their zone's window of the grid output,
    // as a fixed grid's are once its mesh is done.
    for (int z = 0; z < n_zones_; ++z)
      if (run_.zones[static_cast<std::size_t>(z)].wrr) pk::write_zone_wrr_header(z, run_);
    // These point into st.zones, which must not be resized until the map mesh is built. Zone 0 is
    // left out, as its elements are the model's own.
    std::vector<const std::vector<std::int32_t>*> maps;
    for (std::size_t z = 1; z < st.zones.size(); ++z) maps.push_back(&st.zones[z].element_to_model);
    // Built after the lines are appended, from zone 0's running totals as they stand then.
    pk::model_map_mesh() = pk::build_map_mesh(st.stores, z0.running_node, z0.running_element, maps);
  }
}

void QuadtreeMesh::statistics() {
  const pk::MeshWriterState& st = pk::mesh_writer_state();
  for (std::size_t z = 0; z < st.zones.size(); ++z) {
    const std::vector<std::string> lines = pk::mesh_statistics_lines(run_.zones[z], st.zones[z]);
    for (const std::string& l : lines) both(log_, l);
  }
}

void QuadtreeMesh::run() {
  // The zones besides the whole model; at 0 the two temporary tables are not needed.
  const int s = n_zones_ - 1;
  blank_both(log_, "Processing 1D/2D mesh and writing mesh file(s) for quadtree model...");
  if (s >= 1) {
    // Four bytes per entry, in units of 1000: 1000 cells, 1100 corners and 2 zones give 4200 / 250
    // = 16.
    const std::int64_t kb = (static_cast<std::int64_t>(nc_) + nh_) * s / 250;
    blank_both(log_, "Allocating " + std::string(core::trim(core::int8_to_text(kb))) +
                         "Kb memory for temporary mesh node arrays...");
    try {
      corner_zone_node_.assign(static_cast<std::size_t>(nh_) * static_cast<std::size_t>(s), 0);
      cell_zone_node_.assign(static_cast<std::size_t>(nc_) * static_cast<std::size_t>(s), 0);
    } catch (const std::bad_alloc&) {
      stop("ERROR 2146 - Could not allocate temporary memory for mesh node arrays (RAM)");
    }
  }
  // The headers must stand ahead of the node cards that number_nodes writes.
  for (int z = 0; z < n_zones_; ++z) {
    if (!has_file(z)) continue;
    core::write_unit_line(*unit(z), "MESH2D");
    core::write_unit_line(*unit(z), "NUM_MATERIALS_PER_ELEM 1");
  }
  const quadtree_setup::MeshLibrary& lib = quadtree_setup::mesh_library();
  corner_x_.assign(static_cast<std::size_t>(nh_), 0.0);
  corner_y_.assign(static_cast<std::size_t>(nh_), 0.0);
  cell_x_.assign(static_cast<std::size_t>(nc_), 0.0);
  cell_y_.assign(static_cast<std::size_t>(nc_), 0.0);
  if (nh_ > 0) core::need(lib.pull_corner_coords, "The quadtree corner coordinates are")(corner_x_.data(), corner_y_.data());
  if (nc_ > 0) core::need(lib.pull_cell_coords, "The quadtree cell coordinates are")(cell_x_.data(), cell_y_.data());

  // The node tables of zones 1 and up; the set-up sized them for its zones, a zone more is room.
  quadtree_setup::QtResultsIndex& ix = quadtree_setup::qt_mesh_data().results;
  ix.cells = static_cast<std::size_t>(nc_);
  ix.corners = static_cast<std::size_t>(nh_);
  const std::size_t table = (static_cast<std::size_t>(nc_) + static_cast<std::size_t>(nh_)) *
                            static_cast<std::size_t>(std::max(n_zones_ - 1, 0));
  // Grown but not cut back, so larger tables from the set-up keep their size.
  if (ix.point.size() < table) ix.point.resize(table, 0);
  if (ix.kind.size() < table) ix.kind.resize(table, 0);
  if (ix.zone_points.size() < static_cast<std::size_t>(n_zones_)) ix.zone_points.resize(static_cast<std::size_t>(n_zones_), 0);

  pk::MeshWriterState& st = pk::mesh_writer_state();
  // Drops the mesh of an earlier call before the zones are sized for this one.
  st.reset();
  st.zones.resize(run_.zones.size());
  pk::model_map_mesh() = gridded_inputs::MapMesh{};
  // Every zone's nodes come before any elements, so each file has its node cards first and the
  // number tables are complete for write_elements.
  for (int z = 0; z < n_zones_; ++z) number_nodes(z);
  memory_triangles();
  for (int z = 0; z < n_zones_; ++z) write_elements(z);
  // write_elements was the last to read these tables, so their memory goes before the lines are
  // added.
  core::release_storage(corner_zone_node_);
  core::release_storage(cell_zone_node_);
  water_level_lines();
  for (std::vector<double>* v : {&corner_x_, &corner_y_, &cell_x_, &cell_y_}) core::release_storage(*v);
  statistics();
  // Nothing else writes to the mesh files: they close here with their companions, as the
  // fixed grid's do.
  pk::finish_mesh_files(log_, run_, st);
  // Set last, once the files have been dealt with.
  st.finished = true;
}

}  // namespace

// Zone 0 is read further on without a test, so an empty zone list has to stop here.
void write_quadtree_mesh(int log_unit, const packaging::MeshRunSettings& run) {
  if (run.zones.empty()) stop("ERROR 1471 - The output mesh was asked for without output zones or a 2D domain.");
  QuadtreeMesh(log_unit, run).run();
}

}  // namespace kivran::quadtree_coupling
