#pragma once
// The values of one nesting level, read onto an ordinary padded grid by the geometry control
// reader, copied onto the mesh elements of that level. The grids hold elevations negated
// (depths below datum), the mesh holds them as levels; a mesh element at level row i and
// column j sits at grid element (i + row_offset, j + column_offset), the offsets being the
// grid's border (2 on every side for the working grid).

#include "geometry_control/kgc_state.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::quadtree_results {

// Cells of the current level: elevation, initial water level, material, and the storage
// reduction factor, soil and per-cell Manning's n where the model has them. A Manning's n
// not above 0 on a cell of the level ends the run.
void ortis_cell_data_from_grid(const geometry_control::KgcGrids& g, int row_offset, int column_offset);
// U-faces (east faces) and v-faces (north faces) of the current level: elevation, material
// and the form loss, width and weir factors where present; the initial velocity is cleared.
void ortis_ufaces_from_grid(const geometry_control::KgcGrids& g, int row_offset, int column_offset);
void ortis_vfaces_from_grid(const geometry_control::KgcGrids& g, int row_offset, int column_offset);
// Corners of the current level: corner (i, j) lies north-east of cell (i, j), counted from 0.
void ortis_corners_from_grid(const geometry_control::KgcGrids& g, int row_offset, int column_offset);

// The sub-grid tables of the current level's cells, faces and corners from the level's
// sampled records (laid out as the level's grids), after the elevations above: a face's
// eighth table is its elevation plus its first curve parameter. The cells also keep their
// curve and statistics for the automatic HQ tables and the map cut-off.
void ortis_sgs_from_grid(const subgrid_sampling::SgsDomainRecords& r, int row_offset, int column_offset);
// The four sub-grid Manning's n coefficients of the current level's u-faces and v-faces,
// from the level's records (the solver's start computes them level by level).
void ortis_face_factors_from_grid(const subgrid_sampling::SgsDomainRecords& r, int row_offset, int column_offset);
// The bed elevations that sub-grid depth output measures from, of the current level's cells
// and corners, from grids negated like the elevation grids.
void ortis_cell_corner_z_from_grid(const geometry_control::RealGrid& corner_z, const geometry_control::RealGrid& cell_z,
                                   int row_offset, int column_offset);

}  // namespace kivran::quadtree_results
