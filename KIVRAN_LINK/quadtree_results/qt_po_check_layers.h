#pragma once
// Check layers of the quadtree plot-output locations: each location drawn as read on the
// run's plot-output layers (points, lines, regions) with a line of the plot-objects list,
// and the face check layer of the elements each one samples.

namespace kivran::quadtree_results {

// Every location with at least one type, on the open plot-output layer of its geometry.
void write_qt_check_regions(int log_unit);

// The region check and, when the "<PO>" check file is wanted, "_po_check".
void write_qt_po_checks(int log_unit);

}  // namespace kivran::quadtree_results
