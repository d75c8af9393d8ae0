#pragma once
// The quadtree model's set-up, first stage: the quadtree control file (.qcf) with the scan of
// the geometry control file (.kgc), the base grid, the nesting polygons and the levels made
// from them, and each level's selected and buffered cells, all held in
// cell_selection::qt_model(). With the quadtree pre-processing switch the domain file
// (<log base>_domains.kqd) is written and the process ends.
//
// Frames: a level-1-frame point (x, y) is the world point (X1 + x cos a - y sin a,
// Y1 + x sin a + y cos a), X1, Y1 level 1's origin, a the model angle; a level's own frame
// has the same axes and its origin at the level's origin. Level grids are (i, j): i the row
// along local y, j the column along local x, both from 1 (QtLevel::cell_index).

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cell_selection/qt_mesh.h"

namespace kivran::quadtree_setup {

using cell_selection::QtLevel;
using cell_selection::QtModel;
using cell_selection::QtNestPolygon;

// ---- the control file and the service of the end stage ---------------------------------

// Reads the .qcf (blank: none, the base grid from the .kgc alone) and runs the first stage.
void read_quadtree_control_file(int log_unit, const std::string& qcf_name, const std::string& kgc_name);

// The end stage's quadtree set-up: the .qcf with the domain-1 .kgc, then the mesh build.
void quadtree_setup(int log_unit, const std::string& base_folder, const std::string& quadtree_control_file,
                    const std::string& geometry_control_file, const std::string& bc_control_file);

// The four world corners of level 1's box; false before the base grid is placed.
bool quadtree_outline_corners(std::array<double, 4>& x, std::array<double, 4>& y);

// ---- the geometry control scan -----------------------------------------------------------

// Stage 1 fills qt_model().kgc_grid; stage 2 sets the optional-input flags and the counts.
struct KgcScanCounts {
  std::int64_t variable_z_points = 0, lfc_cell_sides = 0, sgs_z_shapes = 0;
};
KgcScanCounts& kgc_scan_counts();

void scan_kgc(int stage, int log_unit, const std::string& kgc_name);

// ---- frames ------------------------------------------------------------------------------

double world_x(double x, double y);
double world_y(double x, double y);
// Between the level-1 frame and a level's own frame (the parent chain's offsets).
void level1_to_level(double& x, double& y, int level);
void level_to_level1(double& x, double& y, int level);
// The level of a cell size: trunc(ln(base / size) / ln 2) + 1.
int depth_of(double base_cell_size, double cell_size);

// The cell of level `k` at a point of level `d`'s frame: row trunc(y / h + 1.001), column
// trunc(x / h + 1.001); true when it lies on k's grid.
bool cell_at(int d, double x, double y, int k, int& i, int& j);

// ---- nesting polygons and levels (run by the reader, open for tests) -----------------

struct NestingRead {
  bool made_rectangle = false, found_level1 = false;
};
// Rotates world vertices about (x0, y0) by angle a: x' = c (x - x0) + s (y - y0), ...
void rotate_about(const std::vector<double>& x, const std::vector<double>& y, double x0, double y0, double a,
                  std::vector<double>& xr, std::vector<double>& yr);
// Even-odd test of a point against a polygon's rings.
bool inside_rings(double px, double py, const std::vector<double>& x, const std::vector<double>& y,
                  const std::vector<int>& part_ends);
bool polygon_within(const QtNestPolygon& p,
                    const QtNestPolygon& q);  // every vertex of p in q (level-1 frame)

// The containment pre-check: fills qt_model().listed_polygons; returns the parent levels
// to create (memory-efficient processing).
int nesting_precheck(int max_level, bool fast);
// One level per nesting level (fast processing), or one per polygon with one more per
// level a polygon skips (memory-efficient processing).
void find_parents_fast(int log_unit, int max_level, int domain_layer, bool level1_from_kgc);
void find_parents_create_domains(int max_level, int domain_layer, bool level1_from_kgc);

// ---- cell selection and buffering ------------------------------------------------------

// Selects on the cells of `grid` (its origin, size and counts) the cells whose centres lie
// in the polygon; returns the count and the row and column range it scanned.
struct FillRange {
  int i1 = 1, i2 = 0, j1 = 1, j2 = 0;
};
int select_polygon_cells(const QtNestPolygon& poly, const QtLevel& grid, std::vector<std::uint8_t>& selected,
                         FillRange& range);
void select_cells_fast(double base_cell_size);
void refine_cells_fast(double base_cell_size);
void select_cells_per_domain(double base_cell_size);
// Memory-efficient processing: resolves overlaps with the other levels and clears the cells
// two or more levels coarser next to level d, listing d's parent for buffering.
void check_buffer_need(int d);
void buffer_domains(int max_level, double base_cell_size, bool fast);
// The selected cells of every level as a region layer (the Verbose switch on only).
void write_level_cells_layer(const std::string& name);

// ---- code and boundary layers ----------------------------------------------------------

// One pass over a control file before the mesh is built: 0 and 2 read the boundary control
// file (boundary objects refine around themselves, then code their cells 2), 1 the
// geometry control file's code commands.
void read_code_layers(int log_unit, const std::string& file, int pass);

enum class BcShape { kPoint, kLine, kRegion };
struct BcCell {
  int level = 0, i = 0, j = 0;
};
// The selected cells of every level that a boundary object of a refining or linking type
// (QT, HT, HX, HQ, SX) lies on, listed when asked and coded 2 with `mark`; the count.
int bc_object_cells(const QtNestPolygon& object, BcShape shape, std::string_view type, bool mark,
                    std::vector<BcCell>* cells);
// Pulls the cells beside an object's cells onto their level where a coarser level holds
// them, and keeps the levels graded around every cell so added.
void refine_bc_neighbours(const std::vector<BcCell>& cells);

}  // namespace kivran::quadtree_setup
