#pragma once
// Check layers of the quadtree plot-output locations: each location drawn as read on the
// run's plot-output layers (points, lines, regions) with a line of the plot-objects list,
// and the face check layer of the elements each one samples.

#include "gis_objects/link_check_layers.h"

namespace kivran::quadtree_results {

// The "1D_TO_2D" check layer of the quadtree model: one region per HX connection cell, and
// per 1D node its SX connection cells as one region (MapInfo) or one region each
// (shapefile). Nodes 1 .. n1 + n2 as node_id_of numbers them; HX records take the nodes'
// link levels, SX records their SX levels.
void write_qt_1d_to_2d_check(int log_unit, const gis_objects::LinkNodes& nodes, const std::string& check_prefix,
                             bool reveal_1d_nodes);

// Every location with at least one type, on the open plot-output layer of its geometry.
void write_qt_check_regions(int log_unit);

// The region check and, when the "<PO>" check file is wanted, "_po_check".
void write_qt_po_checks(int log_unit);

}  // namespace kivran::quadtree_results
