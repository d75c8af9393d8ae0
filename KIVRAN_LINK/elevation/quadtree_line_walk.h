#pragma once
// The quadtree mesh as the geometry layer reader sees it: element lookups, the faces a line
// crosses and the face tables. The mesh installs an implementation; a model on the quadtree
// solver without one ends with a numbered message.

#include <vector>

#include "core/service_records.h"

namespace kivran::elevation {

struct ReaderCall;

struct CrossedFace {
  int number = 0;
  int type = 0;  // +-1 u-face, +-2 v-face
};

// Face position: nesting level and (first, second) index without the border, from 1.
struct MeshFace {
  int level = 0, i = 0, j = 0;
};

// The mesh cells a polyline crosses, in the order met, each with the 1-based number of the
// segment it was met in (a cell that holds a vertex is listed under the segment that reached
// it first; one the line leaves and comes back to is listed again).
struct MeshLineCells {
  std::vector<int> cells, segments;
};

class QuadtreeMeshQueries {
 public:
  virtual ~QuadtreeMeshQueries() = default;
  // The nesting level being processed.
  virtual int current_level() const = 0;
  // Mesh number of the element of `kind` (1 corner .. 4 v-face) at (i, j) of the current
  // level, indices without the border (corners from 0, the others from 1); false when the
  // level has none there.
  virtual bool mesh_number(int i, int j, int kind, int& number) const = 0;
  // The faces that the polyline crosses, on every nesting level.
  virtual std::vector<CrossedFace> line_faces(const std::vector<double>& x, const std::vector<double>& y) const = 0;
  // The active mesh cell holding the world point (x, y); false when none.
  virtual bool point_cell(double x, double y, int& cell) const = 0;
  // Level and indices of u-face (u true) or v-face `number`.
  virtual MeshFace face(bool u, int number) const = 0;
  // The cells a polyline of world points crosses, on every nesting level.
  virtual MeshLineCells line_cells(const std::vector<double>& x, const std::vector<double>& y) const = 0;
  // Of those, the cells of the current level met in `segment`, in order, as (i, j) in the
  // reader's padded numbering, into `rows` and `cols` (made as long as needed); their number.
  virtual int segment_cells(const MeshLineCells& line, int segment, std::vector<int>& rows,
                            std::vector<int>& cols) const = 0;
  // The cell size of the finest nesting level.
  virtual double finest_cell_size() const { return 0; }
};

// Where the mesh's queries come from: the quadtree mesh installs its one implementation,
// which gives null until the mesh is built.
struct QuadtreeMeshSource {
  QuadtreeMeshQueries* (*queries)() = nullptr;
};
QuadtreeMeshSource& quadtree_mesh_source();
KIVRAN_SERVICES(quadtree_mesh_source, queries)

// The mesh queries in use (null when no mesh exists); a test may put a stand-in here.
QuadtreeMeshQueries*& quadtree_mesh_queries();

// Helpers over the installed queries; without a mesh they end the run with ERROR 0090.
int quadtree_current_level();
// The cell size of the mesh's finest nesting level.
double quadtree_finest_cell_size();
// (i, j) in the padded numbering of the reader.
bool quadtree_mesh_number(int i, int j, int kind, int& number);

// The mesh cells a part of n vertices (world x[1..n], y[1..n]) crosses, and of those the
// current level's cells of one segment in the padded numbering; their number.
MeshLineCells quadtree_part_cells(const std::vector<double>& x, const std::vector<double>& y, int n);
int quadtree_segment_cells(const MeshLineCells& part, int segment, std::vector<int>& rows, std::vector<int>& cols);

// The thin-line rule of one segment on the quadtree mesh: the faces of the current level
// that the segment (world ends) crosses.
void walk_quadtree_line_segment(ReaderCall& rc, double xa, double ya, double xb, double yb);

}  // namespace kivran::elevation
