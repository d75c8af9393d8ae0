#pragma once
// The cells a boundary object selects, behind one small interface. A boundary reader reads
// an object (its layer, attributes, type and the checks those take) and hands its shape to
// the picker it was handed, the picker of the domain it fills; the picker visits the cells
// the shape selects, and the reader's visit stores each one where that domain keeps its
// boundaries. The grid's picker walks rows and columns under the run's cell selection method
// (bc_layer_walk.h), and finds the cells of a 2d_bc object's vertices or region in the first
// place; the quadtree's picks mesh cells (quadtree_results/qt_mesh_picker.h).
//
// Every reader of 2d_bc layers (the grid's boundary reader and sizing pass, the quadtree's
// boundary reader, the network's automatic nodes) takes its objects from next_bc_object, so
// that all of them see the same objects with the same records; where the readers take an
// object otherwise, their rules say so (bc_reader_rules.h).

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "boundary_database/bc_layer_walk.h"
#include "boundary_database/bc_reader_rules.h"
#include "boundary_database/bc_sizing_pass.h"
#include "gis_objects/gis_items.h"

namespace kivran::boundary_database {

// An object's shape as a reader hands it on: a point, a line or a region; its world
// vertices (a region's first ring first, `first_ring` vertices long, 0 meaning all of
// them); and on the grid the cells and grid-frame positions of its vertices (a region's
// cells), as the grid's picker found them (GridCellPicker::object_cells), with the walk
// of the object's layer command. A region given with its `ring_ends` (the last vertex of
// each ring, from 1) selects the cells inside its rings by the even-odd rule, holes left
// out, on the mesh; a plot-output or level region is read so.
struct BcShape {
  bool point = false, region = false;
  std::span<const double> x, y;
  int first_ring = 0;
  const std::vector<WalkVertex>* vertices = nullptr;
  const WalkSettings* walk = nullptr;
  const std::vector<int>* ring_ends = nullptr;
};

// A selected cell: the grid's row and column, both from 1; the mesh's cell number in `i`.
struct BcCell {
  int i = 0, j = 0;
};

struct BcObjectRead;
struct BcObject;

class BcCellPicker {
 public:
  virtual ~BcCellPicker() = default;
  // What the picker needs of an object before its cells are picked (on the grid the cells
  // and grid-frame positions of its vertices, or a region's cells); false when the object
  // selects nothing in the domain and is passed over.
  virtual bool object_cells(BcObjectRead& r, BcObject& o) = 0;
  // Visits the shape's cells in the order they apply; `visit(cell, segment)` returns false
  // to leave the rest. The segment is k of a line's vertex pair (k-1, k), from 1, or the
  // entry number of a region's cell. Returns the number of cells visited.
  virtual int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) = 0;
  // The cell that holds a world point; false when the point lies outside the domain.
  virtual bool point_cell(double x, double y, BcCell& cell) = 0;
  // The number of cells the shape selects.
  int count(const BcShape& shape) {
    return pick(shape, [](const BcCell&, int) { return true; });
  }
};

// A 2d_bc object as the readers take it: its geometry, its attribute record, and on the grid
// the cells of its vertices.
struct BcObject {
  gis_objects::GisItem item;
  gis_objects::BcRecord bc;
  bool point = false;   // a point (on the grid two equal vertices), or a region taken as its centre
  bool region = false;  // a region whose own cells are picked
  // The vertices as used (on the grid a 2D line's with the points inserted at its spacing),
  // and the cells of those inside the working domain with their grid-frame positions (a
  // region's cells, at 0, 0).
  std::vector<double> x, y;
  std::vector<WalkVertex> vertices;
};

// How one layer's objects are read. With region grids (two padded grids of the current
// domain, i fastest) a region selects its own cells on the grid, else it stands for its
// centre, unless the reader's rules keep every object's vertices as read.
struct BcObjectRead {
  int id = 0;
  int log_unit = 0;
  const BcReaderRules* rules = &kGridReaderRules;
  bool quiet = false;  // objects of no use passed over without a word, records as far as they read
  std::uint8_t* region_flags = nullptr;
  std::uint8_t* region_work = nullptr;
  bool report_centroid = false;  // CHECK 2541 when an SX region falls back on its centre
  bool error_flag = false;       // set when an error is reported that stops the run later
  bool ended = false;            // the layer's data or an object's record ran out
  int items = 0;                 // the layer's objects read so far, those passed over among them
};

inline constexpr int kBcObjectCapacity = 100000;

// The rows and columns of one grid, each shape walked by the walk it carries.
class GridCellPicker final : public BcCellPicker {
 public:
  explicit GridCellPicker(const SizingGrid& grid) : grid_(grid) {}
  // The cells of the object's vertices in the current 2D domain (or a region's cells);
  // false when it selects none.
  bool object_cells(BcObjectRead& r, BcObject& o) override;
  int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) override;
  // Floored like the sizing pass: a point beyond a low edge is outside the grid.
  bool point_cell(double x, double y, BcCell& cell) override;

 private:
  SizingGrid grid_;
};

// The next object of the layer with its record read and, with a picker, what the picker
// needs of it (objects it passes over are skipped); false when the layer has no more.
bool next_bc_object(BcObjectRead& r, BcObject& o, BcCellPicker* picker);

}  // namespace kivran::boundary_database
