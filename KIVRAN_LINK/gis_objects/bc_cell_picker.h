#pragma once
// The cells an object selects, behind one small interface. A reader of a layer (the 2d_bc
// readers and the sizing pass, the plot-output readers, the mesh's level and plot-output
// locations) reads an object (its layer, attributes, type and the checks those take) and
// hands its shape to the picker it was handed, the picker of the domain it fills; the picker
// visits the cells the shape selects, and the reader's visit stores each one where that
// domain keeps them. The grid's picker (boundary_database/bc_cell_picker.h, GridCellPicker)
// walks rows and columns under the run's cell selection method; the mesh's
// (quadtree_results/qt_mesh_picker.h, MeshCellPicker) picks mesh cells.

#include <functional>
#include <span>
#include <vector>

namespace kivran::gis_objects {

struct SectionShape;

// How a line selects the grid's cells.
enum class CellMethod { kA, kB, kC };

struct WalkSettings {
  CellMethod method = CellMethod::kA;
  bool centre_to_centre = false;
  bool line_cell_variant = false;  // METHOD C: the second traversal
  double di = 1, dj = 1;           // cell sizes along i and j
  // HX-type lines (not points): a segment shorter than 1e-4 applies no cells.
  bool skip_short_segments = false;
  // A point object (two coincident vertices): the cell that holds it, whatever the method.
  bool point = false;
};

// One vertex as the object reader gives it: its cell (unpadded) and its grid-local position
// (u along j, v along i, metres from the origin corner).
struct WalkVertex {
  int i = 0, j = 0;
  double u = 0, v = 0;
};

// An object's shape as a reader hands it on: a point, a line or a region; its world
// vertices (a region's first ring first, `first_ring` vertices long, 0 meaning all of
// them); and on the grid the cells and grid-frame positions of its vertices (a region's
// cells), as the grid's reader found them, with the walk of the object's layer command. A
// region given with its `ring_ends` (the last vertex of each ring, from 1) selects the cells
// inside its rings by the even-odd rule, holes left out, on the mesh; a plot-output or level
// region is read so. A source-area or rainfall object's section comes with its `section` in
// the grid frame: the grid takes its cells by the run's "Inside Region" and line-cell rules
// (cell_selection.h, section_cells), not by the walk of a 2d_bc object.
struct BcShape {
  bool point = false, region = false;
  std::span<const double> x, y;
  int first_ring = 0;
  const std::vector<WalkVertex>* vertices = nullptr;
  const WalkSettings* walk = nullptr;
  const std::vector<int>* ring_ends = nullptr;
  const SectionShape* section = nullptr;
};

// A selected cell: the grid's row and column, both from 1; the mesh's cell number in `i`.
struct BcCell {
  int i = 0, j = 0;
};

class BcCellPicker {
 public:
  virtual ~BcCellPicker() = default;
  // Visits the shape's cells in the order they apply; `visit(cell, segment)` returns false
  // to leave the rest. The segment is k of a line's vertex pair (k-1, k), from 1, or the
  // entry number of a region's cell. Returns the number of cells visited.
  virtual int pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) = 0;
  // The cell that holds a world point; false when the point lies outside the domain.
  virtual bool point_cell(double x, double y, BcCell& cell) = 0;
  // The cell an object's vertex names, before the reader checks it against the domain (on
  // the grid a vertex less than a cell before a low edge names the first row or column).
  // False when it names none.
  virtual bool vertex_cell(double x, double y, BcCell& cell) { return point_cell(x, y, cell); }
  // The number of cells the shape selects.
  int count(const BcShape& shape) {
    return pick(shape, [](const BcCell&, int) { return true; });
  }
};

// The cell of the working 2D domain that a vertex names, truncated toward the grid's origin
// corner, with its grid-local position (u along j, v along i): the grid's rule for the
// vertices of boundary and plot-output objects.
BcCell domain_vertex_cell(double x, double y, double& u, double& v);

}  // namespace kivran::gis_objects
