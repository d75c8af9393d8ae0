#pragma once
// Queries of the quadtree mesh, over the level maps and element tables of
// cell_selection::qt_model() and the mesh library's traversals. Positions on a level are
// (i, j): i the row along the level's y axis, j the column along x, both from 1 (corners
// from 0). Element kinds: 1 corner, 2 cell, 3 u-face, 4 v-face. Lists belong to the caller,
// who gives their room; a query that finds more than the room stops the run (no list is
// ever written past its end). Entries past a returned count are 0.

#include <string_view>
#include <vector>

namespace kivran::quadtree_results {

// The element of `kind` at (i, j) of `level`: true when one sits there. `number` is -1 for
// a position outside the level (or i, j below 1) and 0 for an empty one inside it.
bool get_mesh_num(int i, int j, int level, int kind, int& number);
// The same for corners, row and column 0 allowed.
bool get_corner_mesh_num(int i, int j, int level, int& number);
// The mesh cell holding a world point, the levels tried in order; a point up to a cell
// before a level's low edges still falls in its first row or column. Outputs may be null.
bool point_to_mesh_cell(double x, double y, int row_offset, int col_offset, int* number, double* cell_size);

// The cells a polyline of n world points crosses, in the order met, with the 1-based number
// of the segment each was met in (a cell that holds a vertex is listed under the segment that
// reached it first; one the line leaves and comes back to is listed again).
// With `cells` null only the count is found.
bool get_cell_line(int n, const double* x, const double* y, int capacity, int& count, int* cells, int* segments);
// The same into lists made as long as what it finds.
bool get_cell_line(int n, const double* x, const double* y, std::vector<int>& cells, std::vector<int>& segments);
// For segment g of the same polyline: its cells from an earlier get_cell_line, each with the
// place of its centre along the segment as a fraction from 0 to 1.
bool line_cell_fractions(int n, const double* x, const double* y, int capacity, int& count, int* cells,
                         double* fractions, const int* line_cells, const int* line_segments, int g);
// The cells of the current level that one segment crosses (ends in the current level's own
// frame), as rows and columns plus the offsets; from an earlier get_cell_line's lists when
// given, else traversed anew.
void get_cell_line_segments(double x1, double y1, double x2, double y2, int& count, int* rows, int* cols,
                            int capacity, int row_offset, int col_offset, const int* line_cells = nullptr,
                            int segment = 0, const int* line_segments = nullptr);
// The u-faces ("U", "U-FACE"), v-faces ("V", "V-FACE"), corners ("H") or cells (any other
// text) whose own point lies inside a region of n world points.
bool region_elements(std::string_view kind, int n, const double* x, const double* y, int row_shift, int col_shift,
                     int capacity, int& count, int* list);
// The same for a region of several rings (ends: the last vertex of each, 1-based): holes
// and islands by the even-odd rule. With `list` null only the count is found.
bool region_elements(std::string_view kind, int n, const double* x, const double* y, const std::vector<int>& ends,
                     int row_shift, int col_shift, int capacity, int& count, int* list);

}  // namespace kivran::quadtree_results
