#pragma once
// Small lookups of the boundary, 1D-network and structure readers: a fixed fatal message,
// the listed point that coincides with a point, searches of 36-character ID lists, and
// where a 2D boundary line crosses the cells it passes.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::gis_objects {

using kivran::real;

inline constexpr double kBcFaceMark = -100003.0;

// Writes the message at the location last set and ends the run.
[[noreturn]] void gis_error_exit(std::string_view message);

// The first listed point within the point-matching tolerance of (px, py), after the first
// pair whose "from" point matches has moved it to its "to" point. pairs_x/pairs_y hold
// (from, to) per pair; the value is the first row of the point's column of `table`
// (leading dimension `table_rows`). Index -1 and value 99999 when none is found, or when
// `check_flags` is set and the point's flag is not 0.
bool match_point_in_list(double px, double py, int& index, std::span<const double> list_x,
                         std::span<const double> list_y, std::span<const double> pairs_x,
                         std::span<const double> pairs_y, std::span<const double> table, int table_rows,
                         double& value, std::span<const int> flags, bool check_flags);

// The first entry equal to k written right-justified in 36 characters; -1 when none.
int find_name_index(int k, std::span<const std::string> list);
// The first entry equal to id; ends the run with ERROR 1335 when none is.
int find_node_or_channel(std::span<const std::string> list, std::string_view id);

// Cell arrays of bc_line_cells: padded grids of the current domain, i fastest.
struct BcLineGrids {
  double* a = nullptr;  // j offset of the crossing of a cell's centre row, in cells
  double* b = nullptr;  // i offset of the crossing of a cell's centre column
  double* c = nullptr;  // faces along j (runs of a row)
  double* d = nullptr;  // faces along i (runs of a column)
};

// Where the boundary line from cell (i1, j1) to (i2, j2) (unpadded; an index of 0 or less
// takes the other end's) crosses each cell it passes, and the faces at the ends of its
// straight runs of at least `min_run` cells (integer-line mode).
void bc_line_cells(BcLineGrids& grids, int& i1, int& j1, int& i2, int& j2, int min_run, bool integer_line,
                   double x1, double y1, double x2, double y2, bool use_cell_list, std::span<const int> list_i,
                   std::span<const int> list_j);

}  // namespace kivran::gis_objects
