#pragma once
// Check outputs of a quadtree model: the plot-output check layer (every quadtree plot-output
// object drawn on the cells and faces it samples) and the mesh-extent polygons added to the
// 2D domains check layer.

#include <string>
#include <string_view>

namespace kivran::cell_selection {

// The long name of a plot-output type code (blank for an unknown code).
std::string po_type_name(int code);

// format: the run's GIS format code (1 MapInfo, 2 shapefile).
void write_po_face_check(const std::string& file_name, int format);

// One region per mesh-extent polygon into the open layer, recorded as the domain number and
// the label followed by " bound"; the objects take the layer's current style.
void write_mesh_extent_polygons(int layer_id, int domain, std::string_view label);

}  // namespace kivran::cell_selection
