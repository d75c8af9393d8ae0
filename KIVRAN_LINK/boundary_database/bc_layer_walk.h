#pragma once
// What the boundary sizing pass and the boundary reader share when they read 2d_bc layers:
// opening the layers of one Read GIS BC command, the centre-to-centre choice of the command,
// and the walk that turns an object's vertices (or a region's cells) into the cells it
// selects under the run's selection method. Both readers take their cells from this one
// walk, so the sizing pass can never count fewer cells than the reader applies.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "gis_objects/bc_cell_picker.h"

namespace kivran::boundary_database {

using gis_objects::CellMethod;
using gis_objects::WalkSettings;
using gis_objects::WalkVertex;

inline constexpr int kMaxBcLayersPerCommand = 10;
inline constexpr int kMaxCellsPerSegment = 10000;
inline constexpr int kMinBcAttributes = 8;

struct BcLayer {
  int id = 0;
  std::string path;
};

// Opens the layers named in the value (up to ten "|" fields, relative to `folder`), reads
// their headers and lists them on the screen and the log. A layer with fewer than eight
// attributes ends the run (ERROR 2340), unless the layers hold other objects than 2d_bc ones.
std::vector<BcLayer> open_bc_layers(const std::string& value, const std::string& folder, int log_unit,
                                    bool bc_layers = true);
void close_bc_layers(std::vector<BcLayer>& layers);

// "CC" or "NC" in the command wins over the alignment setting; methods B and C never walk
// centre to centre.
bool command_centre_to_centre(const std::string& command, CellMethod method, bool alignment_cc);

using Cell = std::pair<int, int>;

// The cells of the segment from a to b, in walk order.
void segment_cells(const WalkSettings& s, const WalkVertex& a, const WalkVertex& b, std::vector<Cell>& out);

// The cells of one object in the order they are applied, with the METHOD A rules: a segment
// whose start, end and next vertex share a cell adds nothing, and the first cell of a
// segment is not applied again once an earlier segment has yielded cells. Every cell of a
// region is applied. `visit(cell, segment)` returns false to leave the rest of the object;
// the segment is k of the vertex pair (k-1, k), 1-based, or the entry number of a region.
// Returns the number of cells visited.
int walk_object_cells(const WalkSettings& s, const std::vector<WalkVertex>& vertices, bool region,
                      const std::function<bool(const Cell&, int)>& visit);

// The cell of a point given in the grid frame. Floors, so a point beyond a low edge is
// outside (index 0 or below), never in the first row or column.
Cell cell_of_local(double u, double v, double di, double dj);

}  // namespace kivran::boundary_database
