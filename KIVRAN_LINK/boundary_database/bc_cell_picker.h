#pragma once
// The 2d_bc objects and the grid's cell picker. The picker interface is
// gis_objects/bc_cell_picker.h, where the plot-output readers below this folder take it too;
// the grid's picker walks rows and columns under the run's cell selection method
// (bc_layer_walk.h), and the grid's readers find the cells of a 2d_bc object's vertices or
// region in the first place as they take the object (BcObjectRead::grid_cells); the
// quadtree's picker picks mesh cells (quadtree_results/qt_mesh_picker.h).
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

using gis_objects::BcCell;
using gis_objects::BcCellPicker;
using gis_objects::BcShape;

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
  // The cells of the object's vertices in the current 2D domain (a region's cells) are found
  // as it is taken, and an object that selects none is passed over: the grid's readers.
  bool grid_cells = false;
  bool report_centroid = false;  // CHECK 2541 when an SX region falls back on its centre
  bool error_flag = false;       // set when an error is reported that stops the run later
  bool ended = false;            // the layer's data or an object's record ran out
  int items = 0;                 // the layer's objects read so far, those passed over among them
};

inline constexpr int kBcObjectCapacity = 100000;

// The rows and columns of one grid, each shape walked by the walk it carries; a source-area
// or rainfall object's section by the run's region and line-cell rules.
class GridCellPicker final : public BcCellPicker {
 public:
  explicit GridCellPicker(const SizingGrid& grid) : grid_(grid) {}
  int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) override;
  // Floored like the sizing pass: a point beyond a low edge is outside the grid.
  bool point_cell(double x, double y, BcCell& cell) override;
  // The working domain's cell, truncated toward its origin (gis_objects::domain_vertex_cell).
  bool vertex_cell(double x, double y, BcCell& cell) override;

 private:
  SizingGrid grid_;
};

// The next object of the layer with its record read and, for the grid's readers
// (r.grid_cells), the cells of its vertices (objects that select none are skipped); false
// when the layer has no more.
bool next_bc_object(BcObjectRead& r, BcObject& o);

}  // namespace kivran::boundary_database
