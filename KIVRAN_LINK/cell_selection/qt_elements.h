#pragma once
// Small routines over the quadtree mesh tables shared by the quadtree set-up, boundary,
// output and check-layer code: element coordinates, neighbour lists, output-zone marks,
// face values for map output, corner relations between nesting levels, the switch of the
// working grid to a nesting level and the breakline preparation of corners.

#include <array>
#include <span>
#include <string_view>

#include "cell_selection/qt_mesh.h"
#include "core/service_records.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_object.h"

namespace kivran::cell_selection {

// World coordinates of a mesh element: "U"/"U-FACE" look the element up among the u-faces,
// "V"/"V-FACE" among the v-faces, "H" among the corners, any other kind among the cells.
// Element numbers count from 1 for every kind. Returns the number of points written.
int cell_face_coords(int element, std::string_view kind, real* x, real* y);

// The 5-point outlines of the cells, one part each, into the coordinates of the object to be
// written; the object becomes a region of that many parts.
void set_cell_outlines(std::span<const int> cells, gis::GisObject& obj);

// The current nesting level as the working grid: first real index 3, padded N + 4 by M + 4.
geometry_control::Domain2D select_quadtree_level();

// A and B to 0 over the padded working grid; with the flag also C and D to 1.
void zero_domain_arrays(std::span<real> a, std::span<real> b, bool flag, std::span<real> c, std::span<real> d);

// Copies the mask of the working grid (padded, i fastest) into the output-zone table.
void mark_qt_mesh_cells(int zone, const geometry_control::Domain2D& working, std::span<const std::int32_t> mask);

// Cells across the faces of a cell (1-based numbers), without repeats; -1 fills the rest.
std::array<int, 8> ortis_cell_face_neighbours(int cell);
// Cells across the corners of a cell, without repeats or empty positions; -1 fills the rest.
std::array<int, 4> ortis_cell_diagonal_neighbours(int cell);

// Whether a face shows in map output: 1 active, 0 not, -1 for a kind other than 3 or 4.
int qt_face_flag(int face, int kind);

struct QtFaceValue {
  double value = 0, value2 = 0;
  bool weighted = false, one_sided = true;
};
// Face values for map output from the output fields of the face's two cells.
QtFaceValue qt_face_values(int face, int kind, int mode, double default_value, int vector_mode);

// Whether a cell of `level` stands at the corner; the cell and its position relative to the
// corner (1-4 at a corner, 5-8 on a side of a larger cell) are returned.
bool ortis_cell_shares_corner_i2d(int corner, int level, int& cell, int& position);

// The services that finish the breakline preparation of corners (owned by the output set-up).
struct QtBreaklineServices {
  void (*set_sides)() = nullptr;
  void (*at_point)(int record, int breakline, double x, double y, double search) = nullptr;
};
QtBreaklineServices& qt_breakline_services();
KIVRAN_SERVICES(qt_breakline_services, set_sides, at_point)
void process_brk_intrp_zh_ortis(int log_unit);

}  // namespace kivran::cell_selection
