#pragma once
// The high-resolution grid output of a Method C model: the ground of every output point
// from its cell's samples, and the water level at each cell corner from the cells around
// it, leaving out the high side of a face that holds water back.

#include <array>
#include <cstdint>

#include "gridded_inputs/grid_factors.h"
#include "gridded_inputs/hr_grids.h"
#include "map_output/map_state.h"

namespace kivran::subgrid_preprocessing {

// Ground elevations of the zone's points: the plane through the triangle of the cell's
// sample square that holds the point; points without a cell keep -999.
void sgs_hr_grid_elevations(const gridded_inputs::MapMesh& mesh, gridded_inputs::HrZoneGrid& zone);
// Set-up stage 3, after the fit: the faces' and corners' samples laid onto the edges and
// corners of the cells' samples, which the ground of the output points is drawn from.
void sgs_faces_to_cell_edges(int log_unit);
// The quadtree form, on the working level's store: the level's mesh faces onto the sides of
// its cells of the level, and each cell's corners of its own level onto its corner samples.
void sgs_ortis_faces_to_cell_edges(int log_unit, int level);
// The quadtree's ground for the high-resolution grids: the samples of the level's mesh cells
// kept, per mesh cell, once the level is pre-processed (its store goes with the next level).
void sgs_keep_level_samples(int level);
// With the thin Z line adjustment on: each triangle vertex on a breakline corner linked to
// its record; without records the adjustment (and its alignment) is switched off.
void sgs_hr_link_breaklines(const gridded_inputs::MapMesh& mesh, gridded_inputs::HrBreaklines& links);

// One of the four cells around a corner: wet, its level, its average depth and its depth
// parameter (the second result of the cell fit).
struct HrCornerCell {
  bool wet = false;
  double level = 0, average_depth = 0, depth_parameter = 0;
};
struct HrCornerValue {
  double level = 0;       // the interpolated level, or the standard level
  double high_depth = 0;  // the average depth on the high side of a barrier
  bool has_high = false;
};
// Cells in slot order (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j); face k lies between
// cells k and k + 1 (cell 5 is cell 1). `method` 2 or 3 (METHOD B or C).
HrCornerValue hr_corner_value(int method, const std::array<HrCornerCell, 4>& cells,
                              const std::array<double, 4>& face_z, double min_depth, double standard);

// One breakline face between cells A and B (both wet): the levels their sides take, each
// with weight 1, or none. Free overflow (the lower side's depth over the crest below two
// thirds of the higher side's, the crest more than 0.001 above both beds): the lower cell
// keeps its level and the higher side stands at the crest plus two thirds of its depth.
struct HrSideLevels {
  bool a = false, b = false;
  double level_a = 0, level_b = 0;
};
HrSideLevels hr_breakline_face_sides(const HrCornerCell& a, const HrCornerCell& b, double bed_a, double bed_b,
                                     double face_z, bool a_marked, bool b_marked);

// Every corner of the working grid's window at a map output (METHOD B and C), and, with the
// thin Z line adjustment on, the side levels of every breakline record (every method).
void sgs_hr_cnr_intp_velix(const map_output::MapDomainInput& in, map_output::MapDomainStore& store, bool restricted);
// The last interpolated level of corner (i, j); false where none has been computed.
bool sgs_hr_corner_level(bool quadtree, std::int32_t node, std::int32_t i, std::int32_t j, double& level);
// The last side level of the breakline record at corner (i, j) on the side of the cell at
// `position` (1..4: cells (i, j), (i, j + 1), (i + 1, j + 1), (i + 1, j)); false where the
// corner has no record or that side has no level yet.
bool sgs_hr_breakline_level(std::int32_t i, std::int32_t j, std::int32_t position, double& level);

}  // namespace kivran::subgrid_preprocessing
