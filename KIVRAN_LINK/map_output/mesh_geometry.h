#pragma once
// The nodes and triangles of an output mesh, held as compactly as their layout allows. Where
// the mesh is a regular grid's (a node at its cell's corner or centre, four triangles a cell
// around the centre) a node's coordinates follow from its cell and kind and a triangle's
// nodes from its cell's centre and corner nodes: only the node's cell and kind and one node
// number per grid corner are held. Outside a grid, triangles set four a centre node in turn
// around it (a quadtree's cells) are held as the centre's four corners. Anything else (a
// node a water-level line adds, a quadtree node, a triangle set out of either order) is held
// as given, from the first such node or triangle on. A grid's node holds its cell as one
// number in its grid and its kind in a byte; a node of no grid holds a cell only if it has
// one. Every coordinate, cell, kind and triangle read back is the one set.

#include <array>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "gis_objects/check_settings.h"

namespace kivran::map_output {

// What a node never set reads.
inline constexpr double kUnsetNodeCoordinate = -99999.0;

enum MeshPointKind : std::int8_t { kPointNone = 0, kPointCorner = 1, kPointCentre = 2, kPointFaceJ = 3, kPointFaceI = 4 };

// Cell point (i, j, kind) of a padded grid in world coordinates: the corner at (i - 2, j - 2)
// in grid steps, the centre half a step back on both, a face half a step back on one.
void grid_point(const gis_objects::GridPlacement& g, std::int32_t i, std::int32_t j, std::int32_t kind, double& x,
                double& y);

class MeshGeometry {
 public:
  using Triangle = std::array<std::int32_t, 3>;

  // Node n's cell (padded) and kind (0 0 0 for a node of no cell or never set).
  std::int32_t cell_i(std::int32_t n) const;
  std::int32_t cell_j(std::int32_t n) const;
  std::int32_t kind(std::int32_t n) const {
    return n >= 1 && static_cast<std::size_t>(n) <= kind_.size() ? kind_[static_cast<std::size_t>(n - 1)] : 0;
  }
  // Gives node n (set already) cell (i, j) and kind `kind`; its coordinates stay as they are.
  void set_node_cell(std::int32_t n, std::int32_t i, std::int32_t j, std::int32_t kind);

  // The nodes and triangles set from now on may be those of grid `g`.
  void begin_grid(const gis_objects::GridPlacement& g);
  void set_node(std::int32_t n, double x, double y, std::int32_t i, std::int32_t j, std::int32_t kind);
  void set_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c);
  // Appends a node or triangle held as given (a mesh read from a file or made by hand).
  void push_node(double x, double y);
  void push_triangle(const Triangle& t);
  // Exactly `nodes` nodes and `triangles` triangles: the ones added read as never set.
  void resize(std::int32_t nodes, std::int32_t triangles);
  void clear() { *this = MeshGeometry{}; }

  std::int32_t n_nodes() const { return n_nodes_; }
  std::int32_t n_triangles() const { return n_triangles_; }
  bool empty() const { return n_triangles_ == 0; }
  // Node n's coordinates and triangle t's nodes (both from 1).
  double node_x(std::int32_t n) const;
  double node_y(std::int32_t n) const;
  void node_xy(std::int32_t n, double& x, double& y) const;
  Triangle triangle(std::int32_t t) const {
    if (t < 1 || t > n_triangles_) return {0, 0, 0};
    if (t >= held_tri_from_) return triangles_[static_cast<std::size_t>(t - held_tri_from_)];
    if (const GridRun* r = triangle_run(t)) return run_triangle(*r, t);
    if (const FanRun* f = triangle_fan(t)) return f->triangle(t);
    return {0, 0, 0};
  }
  // Node coordinates and triangles held as given rather than from their grid or centre (for
  // the tests and the memory profile).
  std::int32_t held_nodes() const { return static_cast<std::int32_t>(x_.size()); }
  std::int32_t held_triangles() const { return static_cast<std::int32_t>(triangles_.size()); }

 private:
  // One grid's share: its nodes node_first..node_last and triangles tri_first..tri_last
  // follow from it; the triangles' cells, in order, have their centres from centre_first on.
  struct GridRun {
    gis_objects::GridPlacement place;
    std::int32_t node_first = 0, node_last = -1;
    std::int32_t tri_first = 0, tri_last = -1;
    std::int32_t centre_first = 0;
    std::vector<std::int32_t> corner;  // node at corner (i, j), (i - 1) + (j - 1) * nx; 0 none
    std::int32_t corner_node(std::int32_t i, std::int32_t j) const {
      if (i < 1 || j < 1 || i > place.nx || j > place.ny || corner.empty()) return 0;
      return corner[static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(place.nx)];
    }
  };
  // Triangles tri_first..tri_last, four a centre node from centre_first on, each centre's
  // corners q0..q3 held in turn: its triangles are (centre, q1, q0), (centre, q2, q1),
  // (centre, q3, q2), (centre, q0, q3).
  struct FanRun {
    std::int32_t tri_first = 0, tri_last = -1;
    std::int32_t centre_first = 0;
    std::vector<std::array<std::int32_t, 4>> corners;
    Triangle triangle(std::int32_t t) const {
      const std::int32_t off = t - tri_first;
      const std::int32_t centre = centre_first + off / 4;
      const std::array<std::int32_t, 4>& q = corners[static_cast<std::size_t>(off / 4)];
      const std::size_t k = static_cast<std::size_t>(off % 4);
      return {centre, q[(k + 1) % 4], q[k]};
    }
  };
  // Node n's cell (i, j) of no grid, held only when it has one.
  void set_other_cell(std::int32_t n, std::int32_t i, std::int32_t j);
  const GridRun* node_run(std::int32_t n) const;
  const GridRun* triangle_run(std::int32_t t) const {
    for (const GridRun& r : runs_)
      if (t >= r.tri_first && t <= r.tri_last) return &r;
    return nullptr;
  }
  const FanRun* triangle_fan(std::int32_t t) const {
    for (const FanRun& f : fans_)
      if (t >= f.tri_first && t <= f.tri_last) return &f;
    return nullptr;
  }
  bool fan_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c);
  void trim_fans(std::int32_t last);
  bool regular_node(std::int32_t n, double x, double y, std::int32_t i, std::int32_t j, std::int32_t kind);
  bool regular_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c);
  // A grid's triangle: its centre is the run's own node, the cell held in the run's grid
  // (every read of a map grid takes this path a cell at a time).
  Triangle run_triangle(const GridRun& r, std::int32_t t) const {
    const std::int32_t off = t - r.tri_first;
    const std::int32_t centre = r.centre_first + off / 4;
    std::int32_t i = 0, j = 0;
    if (centre >= r.node_first && centre <= r.node_last && centre >= 1 && centre <= n_nodes_) {
      const std::int32_t cell = grid_cell_[static_cast<std::size_t>(centre - 1)];
      i = cell % r.place.nx + 1;
      j = cell / r.place.nx + 1;
    } else {
      i = cell_i(centre);
      j = cell_j(centre);
    }
    const std::int32_t s1 = r.corner_node(i, j), s2 = r.corner_node(i - 1, j), s3 = r.corner_node(i - 1, j - 1),
                       s4 = r.corner_node(i, j - 1);
    switch (off % 4) {
      case 0:
        return {centre, s2, s1};
      case 1:
        return {centre, s3, s2};
      case 2:
        return {centre, s4, s3};
      default:
        return {centre, s1, s4};
    }
  }
  // Holds every node from n (every triangle from t) on as given.
  void hold_nodes_from(std::int32_t n);
  void hold_triangles_from(std::int32_t t);
  void grow_kinds(std::int32_t n);

  std::vector<GridRun> runs_;
  std::vector<FanRun> fans_;
  bool grid_open_ = false;
  std::int32_t n_nodes_ = 0, n_triangles_ = 0;
  // Nodes from held_node_from_ on and triangles from held_tri_from_ on, as given.
  std::int32_t held_node_from_ = INT32_MAX, held_tri_from_ = INT32_MAX;
  std::vector<double> x_, y_;
  std::vector<Triangle> triangles_;
  // Per node, its kind; per node of a grid, its cell (i - 1) + (j - 1) * nx in the grid (up
  // to the last such node); the cells of the other nodes that have one.
  std::vector<std::int8_t> kind_;
  std::vector<std::int32_t> grid_cell_;
  std::unordered_map<std::int32_t, std::array<std::int32_t, 2>> other_cells_;
};

// One column of a run of nodes (their cell i, cell j or kind), read a node at a time: a
// list's own values, or nodes first.. of a mesh read through its accessors.
class NodeColumn {
 public:
  enum Field : std::uint8_t { kCellI, kCellJ, kKind };
  NodeColumn() = default;
  NodeColumn(std::span<const std::int32_t> own) : own_(own), size_(own.size()) {}
  NodeColumn(const std::vector<std::int32_t>& own) : NodeColumn(std::span<const std::int32_t>(own)) {}
  // Nodes first..first + count - 1 of `g`, as many of them as it has.
  NodeColumn(const MeshGeometry& g, Field field, std::int32_t first, std::size_t count);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  std::int32_t operator[](std::size_t k) const {
    if (mesh_ == nullptr) return own_[k];
    const std::int32_t n = first_ + static_cast<std::int32_t>(k);
    return field_ == kCellI ? mesh_->cell_i(n) : field_ == kCellJ ? mesh_->cell_j(n) : mesh_->kind(n);
  }

 private:
  std::span<const std::int32_t> own_;
  const MeshGeometry* mesh_ = nullptr;
  Field field_ = kCellI;
  std::int32_t first_ = 1;
  std::size_t size_ = 0;
};

}  // namespace kivran::map_output
