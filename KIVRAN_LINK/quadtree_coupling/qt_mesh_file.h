#pragma once
// The quadtree model's output mesh, written once during set-up: every output zone's mesh
// file gets the zone's part of the quadtree mesh (corner nodes and one quadrilateral per
// cell, or with the cell centres four triangles per cell), each zone numbers its nodes and
// notes which corner or cell each node stands for (the quadtree result fill reads these),
// the whole model's triangles go to the triangle stores that the grid, raster and
// triangle-mesh outputs interpolate from, and the 1D water-level lines follow in the same
// files and stores, as behind the fixed grid's mesh.

#include "packaging/mesh_writer.h"

namespace kivran::quadtree_coupling {

// Writes the mesh of cell_selection::qt_model() for the zones of `run` (0 the whole model).
// The zones' mesh files are those the first pass opened (packaging::zone_mesh_unit); the
// counts, stores and WLL parts go to packaging::mesh_writer_state().
void write_quadtree_mesh(int log_unit, const packaging::MeshRunSettings& run);

}  // namespace kivran::quadtree_coupling
