/*
 * Stores a mesh of 1-based nodes and triangles compactly: what a grid or a fan pattern reproduces
 * exactly is derived on reading, the rest is held in arrays. For nodes and triangles alike the
 * held part is a single tail, starting at held_node_from_ or held_tri_from_, so the first entry
 * that fits no pattern sends the later ones to the arrays too, until resize cuts the tail away. A
 * grid is built by begin_grid, then its nodes, then its triangles, which are checked against those
 * nodes. Setting an existing entry again first turns derived entries into held ones.
 */
#include "map_output/mesh_geometry.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace kivran::map_output {
namespace {

// Start of an empty held tail: it lies above the numbers in use, so new entries pass the "before
// the tail" tests and may be derived.
constexpr std::int32_t kNothingHeld = std::numeric_limits<std::int32_t>::max();

// Stricter than ==, because a derived coordinate has to give back the stored one exactly; 0.0 and
// -0.0 differ here.
bool same_bits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

std::size_t at0(std::int32_t n) { return static_cast<std::size_t>(n - 1); }

}  // namespace

// A corner is the cell's high-index one, and the other kinds step back half a cell from it. For i
// = 3, j = 3 the corner lies at (1, 1) in grid units, the centre at (0.5, 0.5), kPointFaceJ at
// (0.5, 1) and kPointFaceI at (1, 0.5).
void grid_point(const gis_objects::GridPlacement& g, std::int32_t i, std::int32_t j, std::int32_t kind, double& x,
                double& y) {
  double p = i - 2.0, q = j - 2.0;
  if (kind == kPointCentre || kind == kPointFaceJ) p -= 0.5;
  if (kind == kPointCentre || kind == kPointFaceI) q -= 0.5;
  x = g.world_x(p, q);
  y = g.world_y(p, q);
}

// Only the newest run accepts nodes and triangles; earlier runs stay in place for reading.
void MeshGeometry::begin_grid(const gis_objects::GridPlacement& g) {
  GridRun r;
  r.place = g;
  runs_.push_back(std::move(r));
  grid_open_ = true;
}

void MeshGeometry::grow_kinds(std::int32_t n) {
  const auto size = static_cast<std::size_t>(std::max(n, 0));
  if (kind_.size() < size) kind_.resize(size, 0);
}

// Cell (0, 0) is kept as no entry at all, which cell_i and cell_j read back as 0.
void MeshGeometry::set_other_cell(std::int32_t n, std::int32_t i, std::int32_t j) {
  if (i != 0 || j != 0)
    other_cells_[n] = {i, j};
  else
    other_cells_.erase(n);
}

std::int32_t MeshGeometry::cell_i(std::int32_t n) const {
  if (n < 1 || n > n_nodes_) return 0;
  // The cell is packed as (i - 1) + (j - 1) * nx: with nx = 10, cell (3, 2) is 12, and 12 % 10 + 1
  // = 3, 12 / 10 + 1 = 2.
  if (const GridRun* r = node_run(n)) return grid_cell_[at0(n)] % r->place.nx + 1;
  const auto it = other_cells_.find(n);
  return it == other_cells_.end() ? 0 : it->second[0];
}

std::int32_t MeshGeometry::cell_j(std::int32_t n) const {
  if (n < 1 || n > n_nodes_) return 0;
  if (const GridRun* r = node_run(n)) return grid_cell_[at0(n)] / r->place.nx + 1;
  const auto it = other_cells_.find(n);
  return it == other_cells_.end() ? 0 : it->second[1];
}

void MeshGeometry::set_node_cell(std::int32_t n, std::int32_t i, std::int32_t j, std::int32_t kind) {
  if (n < 1 || n > n_nodes_) return;
  // A grid's node with another cell is no longer the grid's.
  if (node_run(n) != nullptr) {
    // Must come before the new kind and cell are stored, as the coordinates are still derived from
    // the old ones.
    hold_nodes_from(n);
    hold_triangles_from(1);
  }
  kind_[at0(n)] = static_cast<std::int8_t>(kind);
  set_other_cell(n, i, j);
}

// Accepts a node only if it directly follows the run's last one and grid_point gives its very
// coordinates. A run is thus one unbroken range of numbers, which node_run relies on.
bool MeshGeometry::regular_node(std::int32_t n, double x, double y, std::int32_t i, std::int32_t j,
                                std::int32_t kind) {
  if (!grid_open_ || runs_.empty()) return false;
  GridRun& r = runs_.back();
  const bool first = r.node_last < r.node_first;
  if (!first && n != r.node_last + 1) return false;
  if (kind < kPointCorner || kind > kPointFaceI || i < 1 || j < 1 || i > r.place.nx || j > r.place.ny) return false;
  double gx = 0.0, gy = 0.0;
  grid_point(r.place, i, j, kind, gx, gy);
  if (!same_bits(gx, x) || !same_bits(gy, y)) return false;
  if (first) r.node_first = n;
  r.node_last = n;
  if (kind == kPointCorner) {
    if (r.corner.empty()) r.corner.assign(static_cast<std::size_t>(r.place.nx) * static_cast<std::size_t>(r.place.ny), 0);
    std::int32_t& c = r.corner[at0(i) + at0(j) * static_cast<std::size_t>(r.place.nx)];
    // Where two nodes share a corner the first keeps it; 0 means that the corner has no node.
    if (c == 0) c = n;
  }
  return true;
}

// Moves the start of the held tail down to n. With the tail at 8 and n = 5, nodes 5 to 7 are
// derived once more and put in front of the held ones. For a new node just past the end nothing is
// copied, and the tail simply starts there.
void MeshGeometry::hold_nodes_from(std::int32_t n) {
  const std::int32_t from = std::max(std::min(n, held_node_from_), 1);
  if (from >= held_node_from_) return;
  std::vector<double> x, y;
  const std::int32_t last_derived = std::min(held_node_from_ - 1, n_nodes_);
  for (std::int32_t k = from; k <= last_derived; ++k) {
    double px = 0.0, py = 0.0;
    node_xy(k, px, py);
    x.push_back(px);
    y.push_back(py);
  }
  x.insert(x.end(), x_.begin(), x_.end());
  y.insert(y.end(), y_.begin(), y_.end());
  x_ = std::move(x);
  y_ = std::move(y);
  // The nodes leaving their grid keep their cells among the other nodes'.
  for (std::int32_t k = from; k <= last_derived; ++k)
    if (node_run(k) != nullptr) set_other_cell(k, cell_i(k), cell_j(k));
  // The runs and packed cells are cut only now, since the loops above read them through node_run.
  for (GridRun& r : runs_) r.node_last = std::min(r.node_last, from - 1);
  grid_cell_.resize(std::min(grid_cell_.size(), static_cast<std::size_t>(from - 1)));
  held_node_from_ = from;
}

void MeshGeometry::set_node(std::int32_t n, double x, double y, std::int32_t i, std::int32_t j, std::int32_t kind) {
  if (n < 1) return;
  const bool fresh = n > n_nodes_;
  if (!fresh) {
    // A node set again: it and the triangles read now are held as they are.
    if (n < held_node_from_) hold_nodes_from(n);
    hold_triangles_from(1);
  }
  grow_kinds(n);
  kind_[at0(n)] = static_cast<std::int8_t>(kind);
  if (fresh && n < held_node_from_ && regular_node(n, x, y, i, j, kind)) {
    if (grid_cell_.size() < at0(n) + 1) grid_cell_.resize(at0(n) + 1, 0);
    grid_cell_[at0(n)] = (i - 1) + (j - 1) * runs_.back().place.nx;
    n_nodes_ = n;
    return;
  }
  // A node no grid can derive: its cell goes to the map and its coordinates to the tail, where
  // skipped numbers get the unset coordinate.
  set_other_cell(n, i, j);
  if (n < held_node_from_) hold_nodes_from(n);
  n_nodes_ = std::max(n_nodes_, n);
  const auto size = static_cast<std::size_t>(n_nodes_ - held_node_from_ + 1);
  if (x_.size() < size) {
    x_.resize(size, kUnsetNodeCoordinate);
    y_.resize(size, kUnsetNodeCoordinate);
  }
  x_[static_cast<std::size_t>(n - held_node_from_)] = x;
  y_[static_cast<std::size_t>(n - held_node_from_)] = y;
}

// Expects four triangles per centre node, with centres numbered consecutively. If the run starts
// at triangle 101 with centre 40, triangle 106 has offset 5, so it must use centre 41 and side 1,
// the pair s3, s2.
bool MeshGeometry::regular_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c) {
  if (!grid_open_ || runs_.empty()) return false;
  GridRun& r = runs_.back();
  const bool first = r.tri_last < r.tri_first;
  if (!first && e != r.tri_last + 1) return false;
  const std::int32_t tri_first = first ? e : r.tri_first;
  const std::int32_t centre_first = first ? a : r.centre_first;
  const std::int32_t off = e - tri_first;
  const std::int32_t centre = centre_first + off / 4;
  if (centre != a || centre < r.node_first || centre > r.node_last || kind(centre) != kPointCentre) return false;
  const std::int32_t i = cell_i(centre), j = cell_j(centre);
  const std::int32_t s1 = r.corner_node(i, j), s2 = r.corner_node(i - 1, j), s3 = r.corner_node(i - 1, j - 1),
                     s4 = r.corner_node(i, j - 1);
  const std::int32_t want[4][2] = {{s2, s1}, {s3, s2}, {s4, s3}, {s1, s4}};
  const std::int32_t* w = want[off % 4];
  if (w[0] == 0 || w[1] == 0 || w[0] != b || w[1] != c) return false;
  if (first) {
    r.tri_first = e;
    r.centre_first = a;
  }
  r.tri_last = e;
  return true;
}

// Works as hold_nodes_from does: the triangles are read while runs and fans still cover them, and
// only then are those trimmed.
void MeshGeometry::hold_triangles_from(std::int32_t t) {
  const std::int32_t from = std::max(std::min(t, held_tri_from_), 1);
  if (from >= held_tri_from_) return;
  std::vector<Triangle> held;
  const std::int32_t last_derived = std::min(held_tri_from_ - 1, n_triangles_);
  for (std::int32_t k = from; k <= last_derived; ++k) held.push_back(triangle(k));
  held.insert(held.end(), triangles_.begin(), triangles_.end());
  triangles_ = std::move(held);
  for (GridRun& r : runs_) r.tri_last = std::min(r.tri_last, from - 1);
  trim_fans(from - 1);
  held_tri_from_ = from;
}

// Packs four triangles round a centre into four corners, outside an open grid. (9, 2, 1), (9, 3,
// 2), (9, 4, 3), (9, 1, 4) become centre 9 with corners 1, 2, 3, 4. Centres must rise by one; a
// triangle that breaks a running fan starts no new one but is refused, and set_triangle then holds
// it.
bool MeshGeometry::fan_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c) {
  if (grid_open_ || e != n_triangles_ + 1 || a < 1) return false;
  if (fans_.empty() || fans_.back().tri_last != e - 1) {
    FanRun f;
    f.tri_first = f.tri_last = e;
    f.centre_first = a;
    f.corners.push_back({c, b, 0, 0});
    fans_.push_back(std::move(f));
    return true;
  }
  FanRun& f = fans_.back();
  const std::int32_t off = e - f.tri_first;
  if (a != f.centre_first + off / 4) return false;
  const std::size_t k = static_cast<std::size_t>(off % 4);
  if (k == 0) {
    f.corners.push_back({c, b, 0, 0});
  } else {
    std::array<std::int32_t, 4>& q = f.corners.back();
    // Each triangle starts where the one before ended; the fourth closes on the first.
    if (c != q[k] || (k == 3 && b != q[0])) return false;
    if (k < 3) q[k + 1] = b;
  }
  f.tri_last = e;
  return true;
}

void MeshGeometry::trim_fans(std::int32_t last) {
  for (FanRun& f : fans_) {
    f.tri_last = std::min(f.tri_last, last);
    const std::int32_t count = std::max(f.tri_last - f.tri_first + 1, 0);
    // Rounds up so that a partly filled centre keeps its corners: 6 triangles need 2 sets.
    f.corners.resize(static_cast<std::size_t>((count + 3) / 4));
    f.corners.shrink_to_fit();
  }
  std::erase_if(fans_, [](const FanRun& f) { return f.tri_last < f.tri_first; });
}

// Only a new triangle in front of the held tail may be derived; one set again, or fitting no
// pattern, pulls the tail down to its number. Skipped numbers in the tail become {0, 0, 0}.
void MeshGeometry::set_triangle(std::int32_t e, std::int32_t a, std::int32_t b, std::int32_t c) {
  if (e < 1) return;
  const bool fresh = e > n_triangles_;
  if (fresh && e < held_tri_from_ && (regular_triangle(e, a, b, c) || fan_triangle(e, a, b, c))) {
    n_triangles_ = e;
    return;
  }
  if (e < held_tri_from_) hold_triangles_from(e);
  n_triangles_ = std::max(n_triangles_, e);
  const auto size = static_cast<std::size_t>(n_triangles_ - held_tri_from_ + 1);
  if (triangles_.size() < size) triangles_.resize(size, Triangle{0, 0, 0});
  triangles_[static_cast<std::size_t>(e - held_tri_from_)] = {a, b, c};
}

// Closing the grid makes regular_node refuse the node, so it is held, as are the nodes after it.
void MeshGeometry::push_node(double x, double y) {
  const std::int32_t n = n_nodes_ + 1;
  grid_open_ = false;
  set_node(n, x, y, 0, 0, 0);
}

// With the grid closed the triangle can still join a fan, so it isn't necessarily held.
void MeshGeometry::push_triangle(const Triangle& t) {
  grid_open_ = false;
  set_triangle(n_triangles_ + 1, t[0], t[1], t[2]);
}

// Negative sizes count as 0. Nodes added by growing belong to no grid run and read as unset until
// set_node fills them.
void MeshGeometry::resize(std::int32_t nodes, std::int32_t triangles) {
  nodes = std::max(nodes, 0);
  triangles = std::max(triangles, 0);
  const auto n = static_cast<std::size_t>(nodes);
  kind_.resize(n, 0);
  grid_cell_.resize(std::min(grid_cell_.size(), n));
  std::erase_if(other_cells_, [&](const auto& c) { return c.first > nodes; });
  for (GridRun& r : runs_) {
    r.node_last = std::min(r.node_last, nodes);
    r.tri_last = std::min(r.tri_last, triangles);
  }
  trim_fans(triangles);
  // A tail starting past the new end is dropped whole, which lets later nodes be derived again.
  // With the tail at 8, 10 nodes keep 3 held ones and 6 nodes keep none.
  if (held_node_from_ > nodes) {
    x_.clear();
    y_.clear();
    held_node_from_ = kNothingHeld;
  } else {
    x_.resize(static_cast<std::size_t>(nodes - held_node_from_ + 1), kUnsetNodeCoordinate);
    y_.resize(static_cast<std::size_t>(nodes - held_node_from_ + 1), kUnsetNodeCoordinate);
  }
  if (held_tri_from_ > triangles) {
    triangles_.clear();
    held_tri_from_ = kNothingHeld;
  } else {
    triangles_.resize(static_cast<std::size_t>(triangles - held_tri_from_ + 1), Triangle{0, 0, 0});
  }
  n_nodes_ = nodes;
  n_triangles_ = triangles;
  grid_open_ = false;
  x_.shrink_to_fit();
  y_.shrink_to_fit();
  triangles_.shrink_to_fit();
  kind_.shrink_to_fit();
  grid_cell_.shrink_to_fit();
}

// A run that is empty or trimmed away has its last node below its first, so it matches nothing.
const MeshGeometry::GridRun* MeshGeometry::node_run(std::int32_t n) const {
  for (const GridRun& r : runs_)
    if (n >= r.node_first && n <= r.node_last) return &r;
  return nullptr;
}

// The count is clipped to the nodes present: from node 8 of 12, a request for 10 gives 5. The
// column keeps a pointer to the mesh, which must outlive it.
NodeColumn::NodeColumn(const MeshGeometry& g, Field field, std::int32_t first, std::size_t count)
    : mesh_(&g), field_(field), first_(std::max(first, 1)) {
  const std::int64_t have = std::max<std::int64_t>(std::int64_t{g.n_nodes()} - first_ + 1, 0);
  size_ = std::min(count, static_cast<std::size_t>(have));
}

// Numbers out of range, and nodes neither held nor in a grid run, give the unset coordinate.
void MeshGeometry::node_xy(std::int32_t n, double& x, double& y) const {
  x = y = kUnsetNodeCoordinate;
  if (n < 1 || n > n_nodes_) return;
  if (n >= held_node_from_) {
    const auto k = static_cast<std::size_t>(n - held_node_from_);
    x = x_[k];
    y = y_[k];
    return;
  }
  if (const GridRun* r = node_run(n)) grid_point(r->place, cell_i(n), cell_j(n), kind(n), x, y);
}

double MeshGeometry::node_x(std::int32_t n) const {
  double x = 0.0, y = 0.0;
  node_xy(n, x, y);
  return x;
}

double MeshGeometry::node_y(std::int32_t n) const {
  double x = 0.0, y = 0.0;
  node_xy(n, x, y);
  return y;
}


}  // namespace kivran::map_output
