#pragma once
// Method C samples into the store: a raster evaluated at every lattice point of the cells
// it covers, the lattice points moved into every cell, face and corner that holds them, and
// the geometry commands that set every sample at once.

#include <cstdint>
#include <string>
#include <vector>

#include "geometry_control/kgc_state.h"
#include "geometry_control/xf_cache.h"
#include "gis_objects/cell_selection.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

using kivran::real;

struct McGridRead {
  std::string file;
  int log_unit = 0;
  bool interpolate = true;        // off for material ids: the nearest raster value
  bool single_value = false;      // the command's "SGS OFF": four points per cell
  bool do_zc = true, do_zu = false, do_zv = false, do_zh = false;  // plain values too
  // The plain values' records (row, column, kind 1 ZC .. 4 ZH, the raster's value), as the
  // command's cache keeps them; none are kept without a list.
  std::vector<geometry_control::XfPoint>* plain = nullptr;
};
// The raster at every sample of the working grid's cells it reaches, into the lattice list,
// and at each reached cell's centre (and faces and corner, as asked) into the plain list.
// The count of plain records.
int sgs_read_grid_method_c(const McGridRead& call);

// What a move of the lattice list into the store does with each sample.
struct McStoreCall {
  int log_unit = 0;
  geometry_control::KgcGrids* grids = nullptr;
  bool add = false, lower_only = false, raise_only = false;
  bool single_value = false;
  bool clip_on = false;      // only the lattice points inside the clip layer's regions
  std::string clip_layer;
  int out_count = 0;  // the points moved, or those the clip regions hold
};
// The lattice list into the store; each element's central sample sets its plain elevation.
void sgs_store_elevations(McStoreCall& call);

// One lattice sample into one element record: kind 1 cell, 2 u face, 3 v face, 4 corner,
// (kx, ky) its block position along local x and y. False when nothing was stored.
bool sgs_store_sample(int kind, int i, int j, int kx, int ky, real value, bool add, bool lower_only,
                      bool raise_only, real& stored);

// After a Z command: the samples of every element it changed follow the element's new plain
// elevation, flat (a negative code, or "SGS OFF") or rebuilt from the plain elevations around
// it; reports "<label> modified <n> SGS Zpts".
void sgs_modify_zpts_method_c(int log_unit, const std::string& label, const geometry_control::KgcGrids& grids);

// The clip pass of the lattice movers: the points of a lattice of rows by cols points at
// `spacing` (first index fastest, point (1, 1) at (x_first, y_first) in the working grid's
// frame) inside the regions of `clip_layer` marked 1 in `selected`; CHECK 2331 for a region
// that holds none. `second_line` follows the pass's first line when given. The count the
// regions hold.
int sgs_clip_lattice(int log_unit, const std::string& clip_layer, int rows, int cols, double spacing, double x_first,
                     double y_first, std::vector<std::uint8_t>& selected, const char* second_line = nullptr);

// Materials straight into the faces' samples ("SGS Material == ORIGINAL"): the lattice list's
// ids (rounded, halves away from zero) into every u and v face sample they lie on, a face's
// central sample also into its plane of the working grid's materials; only inside the clip
// layer's regions when one is given. The count of points moved, or those the regions hold.
int sgs_update_values_method_c(int log_unit, bool clip_on, const std::string& clip_layer,
                               geometry_control::KgcGrids* grids);

// The box of a section's vertices in the working grid's frame.
struct ShapeBox {
  double u_lo = 0, u_hi = 0, v_lo = 0, v_hi = 0;
};
ShapeBox shape_box(const gis_objects::SectionShape& shape);

// A GIS Zpt region's value at every lattice point inside it (the shape's vertices in the
// working grid's frame), stored by the options as a raster's points are; the count of
// points, also added to the layer's tally.
int sgs_zpt_region_method_c(const gis_objects::SectionShape& shape, const gis_objects::ValueGrids& grids,
                            real value, bool add, bool lower_only, bool raise_only, int log_unit);
// A cell whose plain Zpt a GIS point or line set, listed for the rebuild after the layer.
void sgs_zpt_cell_method_c(int i, int j);
// After a GIS Zpt layer: "GIS Zpts Regions modified <n> SGS Zpts" for its regions' lattice
// points, then the listed cells' samples rebuilt about their new plain levels.
void sgs_finish_gis_zpts_method_c(int log_unit, const geometry_control::KgcGrids& grids);

// Every sample's written mark cleared.
void sgs_clear_sample_flags();

// Every sample elevation of the store; every face sample's material.
void sgs_set_zpts_vx(int log_unit, real value);
void sgs_set_zpts_vx_b(int log_unit, std::int32_t id);

}  // namespace kivran::subgrid_preprocessing
