#pragma once
// Materials on the sample lattice: a material grid on the same points as the samples,
// filled by material rasters and GIS regions, handed to the working grid's cell and face
// materials and to every face's samples, and turned with the faces' samples into the four
// Manning's coefficients of each face.

#include <cstdint>
#include <string>

#include "geometry_control/kgc_state.h"
#include "gis_objects/cell_selection.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

using kivran::real;

// A material raster's nearest value at every point of the material grid, into the lattice
// list (n, m the material grid's indices).
void sgs_read_material_grid(const std::string& file, int log_unit);
// The lattice list's material ids into the material grid (rounded, halves away from zero),
// only inside the clip layer's regions when one is given; the working grid's cell and face
// materials follow. The count of points the clip regions hold.
int sgs_vx_store_mat_grid(int log_unit, bool clip_on, const std::string& clip_layer,
                          const geometry_control::KgcGrids* grids);
// A GIS material region's id at every point of the material grid inside it; the count.
int sgs_material_region(const gis_objects::SectionShape& shape, real value, bool original, bool sgs_off);

// Set-up stage 3, before the samples are fitted: the cells' and faces' materials of the
// working grid from the material grid, then every face's sample materials: the grid's
// faces, or on the quadtree those of the mesh's faces on `level`, whose material grid is
// then released.
void sgs_materials_to_cells(int log_unit, const geometry_control::KgcGrids& grids);
void sgs_vx_mat_grid_to_faces(int log_unit);
void sgs_store_materials_quadtree(int log_unit, int level);

// The hand-over to the grid solver: each face's sample materials as material numbers and,
// with its samples, its four Manning's coefficients.
void sgs_elev_to_param(int log_unit);
// The same into `out`: a quadtree level's own records, its grid the working one.
void sgs_elev_to_param_into(int log_unit, subgrid_sampling::SgsDomainRecords& out);

}  // namespace kivran::subgrid_preprocessing
