#pragma once
// A new model from a GUX .2dm mesh named in place of the control file: the mesh's nodes and
// triangles become a TIN, its nodestrings a boundary layer, and a main, a geometry and a
// boundary control file (with an empty materials file and boundary database) reference them,
// with a cell size and time steps suggested from the element areas.

#include <cstdint>
#include <string>

namespace kivran::packaging {

// The cell size the mesh's element areas suggest (smallest area, average area), and the
// time steps for metric and English units at that cell size.
struct SuggestedGrid {
  double cell_size = 0.0, step_metric = 0.0, step_english = 0.0;
};
SuggestedGrid suggested_grid(double smallest_area, double average_area);

// Writes the new model beside the mesh (in kivran/ under the mesh's folder); every failure
// ends the run. Files of the new model that exist already are never overwritten.
void import_2dm_model(const std::string& mesh_file);

}  // namespace kivran::packaging
