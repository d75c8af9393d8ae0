#pragma once
// Links of the quadtree plot-output objects: each structure-flow line to the level objects of
// its name and to the structure groups whose structure lines it crosses, and the
// reporting-location outputs to their reporting locations.

#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "cell_selection/structure_groups.h"

namespace kivran::cell_selection {

struct StructureLine {
  std::vector<double> x, y;
};

// groups: the structure-group table, holding the records of the structure-flow lines too;
// structures[s - 1] is the line of structure (channel) s.
void link_structure_po_groups(std::vector<StructureGroup>& groups, const std::vector<StructureLine>& structures);

// The reporting-location names of points, lines and regions, in their order.
void qt_po_structure_names(const std::vector<std::string>& points, const std::vector<std::string>& lines,
                           const std::vector<std::string>& regions);

}  // namespace kivran::cell_selection
