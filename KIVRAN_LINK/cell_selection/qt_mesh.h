#pragma once
// The engine's copy of the quadtree model: nesting levels, the mesh's cells, faces and
// corners, and the boundary, output and link records that the quadtree routines of this
// folder read and change. The mesh builder fills it; until it has, qt_model() is empty and
// require_quadtree_mesh() ends a run that needs it with a numbered message.
//
// Index conventions, kept everywhere in this folder:
// - Within a level, cell (i, j) has its first index i along the level's y axis and its
//   second index j along its x axis, both from 1: the cell spans x from (j - 1) d to j d and
//   y from (i - 1) d to i d in the level's own frame (origin at the level origin, turned by
//   the model orientation). U-face (i, j) is the cell's east side, v-face (i, j) its north
//   side, corner (i, j) its north-east corner. qt_level_points() is the one place that
//   turns these indices into world coordinates.
// - Mesh cells and corners are numbered from 1; face numbers held in a cell's face slots and
//   the cells held by a face are 0-based (add 1 for the number), -1 for none.

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "core/numbers.h"
#include "kivran/real.h"

namespace kivran::cell_selection {

using kivran::real;

struct QtLevel {
  double x0 = 0, y0 = 0;        // origin (south-west corner of cell (1, 1))
  double cell_size = 1;
  double r = 1, s = 0;          // cell size times the cosine and the sine of the orientation
  int n = 0, m = 0;             // cells along the first index (y) and the second (x)
  // The parent level and the parent cells before this level's first: cell (i, j) lies in
  // parent cell (offset_n + ceil(i / 2), offset_m + ceil(j / 2)).
  int parent = 0, offset_n = 0, offset_m = 0;
  std::vector<std::int32_t> cell_map;  // (i, j) -> mesh cell number, 0 for none; i fastest
  std::vector<std::int32_t> uface_map, vface_map;  // (i, j) -> u-face / v-face number, as cell_map
  std::vector<std::int32_t> corner_map;            // (i, j), i from 0 to n, j from 0 to m: corner_index
  // The set-up's view of the level: its box (level 1 in its own frame, every other level in
  // its parent's, so xmin and ymin are the origin's offsets from the parent's origin), the
  // nesting polygon that made it (0 for a level of the fast method above 1), 2 offset_n - 2
  // and 2 offset_m - 2, and per cell (i fastest, see cell_index): stays on this level
  // (active), belongs to its mesh region (selected), and the code the mesh is built from
  // (0 inactive, 1 active, 2 boundary, or a code layer's low eight bits).
  double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
  int polygon = 0;
  int child_offset_n = 0, child_offset_m = 0;
  std::vector<std::uint8_t> cell_active, cell_selected, cell_code;

  bool has_cell(int i, int j) const { return i >= 1 && j >= 1 && i <= n && j <= m; }
  // The one place that turns (i, j) into a place of the per-cell arrays.
  std::size_t cell_index(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(n);
  }
  bool has_corner(int i, int j) const { return i >= 0 && j >= 0 && i <= n && j <= m; }
  std::size_t corner_index(int i, int j) const {
    return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * (static_cast<std::size_t>(n) + 1);
  }
  int mesh_cell(int i, int j) const {
    if (!has_cell(i, j) || cell_map.empty()) return 0;
    return cell_map[cell_index(i, j)];
  }
};

// The base grid that the first scan of the geometry control file finds.
struct QtKgcGrid {
  double origin_x = 0, origin_y = 0;  // bottom-left corner
  double orient_x = 0, orient_y = 0;  // the orientation's second point
  bool angle_from_points = false;
  double angle = 0;  // degrees
  double cell_size = 0;
  double size_x = 0, size_y = 0;  // along the grid's own x and y
  int n_rows = 0, n_cols = 0;     // a grid size given in cells
};

// Which optional quadtree inputs the model uses (the scans and set-up stages set them).
struct QtOptions {
  bool has_variable_z = false, has_cwf = false, has_srf = false, has_soil = false;
  bool has_flc = false, has_lfc = false, has_sx = false, has_hx = false;
  bool want_gridded_rainfall = false, want_rainfall_output = false;
  bool sgs_on = false, sgs_face_extra = false, has_cnm = false, manning_pulled = false;
  bool want_dt_minimum = false, want_viscosity = false, sgs_map_cutoff = false, has_wrf = false;
  bool want_material_loss = false, want_vector_cutoff = false, sgs_high_res_output = false;
};

// One nesting polygon: its level, the domain made for it (memory-efficient processing),
// the levels it skips (fast processing), its vertices in the level-1 frame (x, y) and as
// read (wx, wy), its rings as the GIS reader gives regions (part_ends: the last vertex of
// each ring), the boxes of both (xmin, xmax, ymin, ymax) and its centre as read.
struct QtNestPolygon {
  int level = 0, own_domain = 0, skipped = 0;
  std::vector<double> x, y, wx, wy;
  int n_parts = 0;
  std::vector<int> part_ends;
  std::array<double, 4> box{}, world_box{};
  double cx = 0, cy = 0;
  int vertex_count() const { return static_cast<int>(x.size()); }
};

// A mesh cell as the whole run reads it. The fields are ordered so that the record has no
// padding (64 bytes); held apart are the cell's faces (QtCellFaces, which the solver library
// holds once it has the mesh), its Manning's n and storage reduction factor (only by runs
// that give or pull them), the sub-grid curve of a cell (QtCellSgs, only by runs that sample
// one), its map cut-off depth (only by runs that take one from the curve), its start water
// level (read by the set-up alone) and its values of the last output type filled (made by the
// map output).
struct QtCell {
  std::array<int, 4> corners{0, 0, 0, 0};      // slot s: the corner where the cell stands in position 3, 2, 1, 4
  int level = 1, i = 1, j = 1;
  int material = 0;
  int stream_order = 0;
  bool output_active = false;
  bool wet = false;  // depth above the map depth threshold
  double size = 1;
  double zc = 0;
  double depth = 0;
};

static_assert(sizeof(QtCell) == 64, "QtCell is laid out without padding");

// A cell's faces, 0-based numbers, -1 for none.
struct QtCellFaces {
  std::array<int, 4> u{-1, -1, -1, -1};  // 1-2 west, 3-4 east
  std::array<int, 4> v{-1, -1, -1, -1};  // 1-2 south, 3-4 north
};

// A cell's sub-grid curve: its parameters and the bed figures the sampling takes.
struct QtCellSgs {
  std::array<double, 4> sgs{0, 0, 0, 0};  // sub-grid curve parameters
  double sgs_top = 0, sgs_exact = 0, sgs_mean = 0, sgs_median = 0;
};

// A face; its bed is the model's zu or zv, its Manning's n held apart (QtModel::face_manning_n).
struct QtFace {
  int cell_a = -1, cell_b = -1;  // left/right (u) or lower/upper (v), 0-based
  int level = 1, i = 1, j = 1;
  int material = 0;
};

// A face's two cells (0-based, -1 for none): all of a face record that a run reads once the
// solver library holds the mesh, unless its outputs read the faces' levels.
struct QtFaceCells {
  std::int32_t cell_a = -1, cell_b = -1;
};

struct QtCorner {
  std::array<int, 4> cells{0, 0, 0, 0};  // positions 1-4, cell numbers, 0 for none
  std::array<int, 2> u_faces{0, 0};      // 1-based, 0 for none
  std::array<int, 2> v_faces{0, 0};
  int level = 1, i = 0, j = 0;
  int ref_cell = 0;
};

// One mesh-extent polygon: parts stored as the GIS readers give regions, each ring followed
// by one separating vertex; part_ends holds the last vertex of each ring (1-based).
struct QtExtentPolygon {
  int id = 0;
  int n_parts = 0;
  std::vector<int> part_ends;
  std::vector<double> x, y;
};

// One mesh entry of a plot-output location: the element whose recorded value feeds the
// series, the quantity recorded there (10 cell level, 14 cell volume, 40 sink/source, 31/32
// u-/v-face flow, 33/34 u-/v-face flow area, 20/23/24/25 cell velocities, 18 an RL level),
// the face's sign relative to the line (+1 or -1; 1 for cells), the face's projection factor
// onto the line (1 for points and regions), and whether the cell already serves an earlier
// entry of the same type of the same line (kept in place, never counted twice).
struct QtPoElement {
  int element = 0;  // mesh element number
  int kind = 0;     // the quantity: 31/33 u-face, 32/34 v-face, others cells
  double direction = 1;
  bool excluded = false;
  double direction_factor = 1;
};

// A plot-output or reporting location of the quadtree model: its label, its accepted types
// with the entries of each (first entry 1-based, contiguous), its geometry as read, its
// running number among the structure-flow lines and the reporting location it feeds.
struct QtPoObject {
  std::string name;
  std::vector<int> types;                 // up to 9 codes
  std::vector<int> first, count;          // per type slot: first entry (1-based) and count
  int geometry = 1;                       // 1 point, 2 line, 3 region
  std::vector<double> x, y;               // outline
  std::vector<int> parts;                 // 1-based start of each ring of a region
  // A region's rings as read (each ring followed by one extra vertex): the 1-based index of
  // each ring's last vertex.
  std::vector<int> ring_ends;
  int structure_group = 0;                // record of the structure-group table (1-based)
  int rl_number = 0;
  int qs_index = 0;                       // 1, 2, .. among the structure-flow lines
};

struct QtCurve {
  std::vector<real> flow, level;
  int n = 0;
};

// A boundary's time series: times in hours and one value per time.
struct QtSeries {
  int n = 0;
  std::vector<real> time, value;
};

// An HQ line: a slope (from_database false) or a curve from the database (true); height
// is the line's d attribute.
struct QtHqBoundary {
  int npts = 0;
  bool from_database = false;
  std::string flags, name;
  real slope = 0, height = 0;
  std::vector<int> cells;  // 1-based mesh cells in boundary order
  QtCurve curve;
};

// An inflow over cells: type 31 plain, 32 all cells, 33 pit cells, 34 in proportion to depth.
struct QtSaInflow {
  int type = 0;
  std::string name;
  int stream_mode = 0;
  std::vector<int> cells;   // 1-based mesh cells
  std::vector<int> cells2;  // second list (stream candidates)
  int n_stream = 0;
  QtSeries series;  // flow (m3/s or ft3/s) against time
};

// Rainfall: kind 1 the global rainfall (one entry, cell 1), 2 a rainfall polygon; values are
// rates (m/s or ft/s) over the step ending at each time.
struct QtRfBoundary {
  int kind = 0;
  std::string name;
  std::vector<int> cells;
  QtSeries series;
};

// A water-level line: levels against time.
struct QtHtBoundary {
  std::string name, flags;
  std::vector<int> cells;
  QtSeries series;
};

// An HX cell: the level of node_a, blended with node_b by `weight` (node_b's share, at most
// 0.5; node_b equals node_a for a single-node cell). link_flag: 1 a flow-table (QT) line's
// cell, -1 a single-node cell under boundary METHOD B, else 0.
struct QtHxEntry {
  int cell = 0;
  int node_a = 0, node_b = 0;
  double weight = 0;
  double min_level = 0;
  bool flag = false;
  int link_flag = 0;
};

// An SX cell: its node (negative for a U or A object), its size, its ZC after any lowering
// and the node storage it carries.
struct QtSxEntry {
  int cell = 0;
  double storage = 0;
  int node = 0;
  double width = 0, zc = 0;
};

// A QT line's flow table, kept with the virtual node that feeds its cells.
struct QtFlowTable {
  bool active = false;
  int node = 0;
  bool s_flag = false;
  int npts = 0;
  real a = 0;
  std::vector<real> col1, col2;
};

struct QtLfcEntry {
  int element = 0;  // 1-based face number
  int type = 0;     // units digit 3 u-face, 4 v-face
  std::array<double, 3> level{0, 0, 0};     // each layer's top (obvert)
  std::array<double, 3> blockage{0, 0, 0};  // per cent
  std::array<double, 3> loss{0, 0, 0};      // form loss coefficients
};

struct QtBreakRecord {
  int corner = 0;  // 1-based
  int n_faces = 0;
  std::array<int, 4> kinds{0, 0, 0, 0}, faces{0, 0, 0, 0};
  std::array<double, 4> weights{0, 0, 0, 0};
  std::array<bool, 4> sides{false, false, false, false};
  int breakline = 0;
  // The quadrants round the corner labelled by the side of the breakline they lie on, the
  // breakline's segment nearest the corner and the corner's foot on the breakline.
  std::array<int, 4> labels{0, 0, 0, 0};
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  double fx = 0, fy = 0;
  // The line's height over the corner's base when read (the records above 0 are adjusted),
  // and the water level on each side (by label 1..4) at the last map output, NaN until one
  // is computed.
  double value = 0;
  std::array<double, 4> side_level{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                                   std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
};

struct QtBreakFace {
  int face = 0;  // 1-based
  int flag = 0;
};

struct QtCornerLink {
  int corner = 0;
  int source = 0;  // > 0 u-face number, otherwise -(v-face number)
  int shape = 0;
  double base = 0, factor = 1;
};

struct QtModel {
  std::vector<QtLevel> levels;  // [level - 1]
  double angle_degrees = 0;
  // The orientation in radians with its cosine and sine; the cells of every level so far;
  // the largest n and m of any level (sizes of per-level work grids); level 1's box corners
  // in world coordinates, (xmin, ymin), (xmax, ymin), (xmin, ymax), (xmax, ymax); the cell
  // size of the finest nesting level.
  double angle = 0, cos_angle = 1, sin_angle = 0;
  std::int64_t cell_total = 0;
  int largest_n = 0, largest_m = 0;
  std::array<double, 4> corner_x{}, corner_y{};
  double finest_cell_size = 0;
  QtKgcGrid kgc_grid;
  QtOptions options;
  // The nesting polygons of level 3 and finer that lie in no polygon of the level above,
  // and the levels the parent search made for skipped levels (extended by the buffer test).
  std::vector<int> listed_polygons, auto_domains;
  std::array<double, 100> sgs_sample_distance{};  // per level
  int current_level = 1;
  std::vector<QtCell> cells;
  // The cells' faces, [cell - 1]: empty until one is written, and handed back once the solver
  // library holds the mesh where no later step reads them (release_cell_faces).
  std::vector<QtCellFaces> cell_faces;
  std::vector<QtCellSgs> cells_sgs;  // [cell - 1], empty until a sub-grid curve is written
  // The cells' start water levels, [cell - 1]: empty until one is written, and handed back
  // once the start depths are taken from them.
  std::vector<double> start_levels;
  // Each cell's value of the last output type filled, and its second for a vector type,
  // [cell - 1]: empty until a map output fills one.
  std::vector<real> cell_values, cell_values2;
  // The cells' map cut-off depths from their sub-grid curves, [cell - 1]: empty unless the
  // run takes them.
  std::vector<double> cell_cutoffs;
  std::vector<QtFace> u_faces, v_faces;
  // Manning's n of the cells [cell - 1] and faces [face - 1] and the cells' storage reduction
  // factors: each empty until one is written (a model of Manning's n by cell, the run's pull
  // of n for its outputs, a model of storage reduction factors or SX links), then made for
  // every cell or face.
  std::vector<double> cell_manning_n, u_face_manning_n, v_face_manning_n, cell_srf;
  // The faces' cells alone, [face - 1]: empty until the records above are narrowed to them
  // (narrow_face_records), which empties the records.
  std::vector<QtFaceCells> u_face_cells, v_face_cells;
  std::vector<QtCorner> corners;
  std::vector<QtExtentPolygon> extents;
  std::vector<QtNestPolygon> nesting;  // nesting polygons of the mesh pre-processing
  std::vector<QtPoObject> po_objects;
  std::vector<QtPoElement> po_elements;
  std::vector<QtHqBoundary> hq;
  std::vector<QtSaInflow> sa;
  std::vector<QtRfBoundary> rf;
  std::vector<QtHtBoundary> ht;
  std::vector<QtFlowTable> qt_tables;
  bool sa_uses_stream_cells = false;
  std::vector<QtHxEntry> hx;
  std::vector<QtSxEntry> sx;
  std::vector<QtLfcEntry> lfc;
  std::vector<QtBreakRecord> breaks;
  std::vector<QtBreakFace> u_break_faces, v_break_faces;
  std::vector<int> corner_break_record;  // [corner - 1]
  std::vector<QtCornerLink> corner_links;
  std::vector<std::array<double, 2>> shapes;  // reference, scale
  // Elevations per element; the second pairs are set by the model's set-up.
  std::vector<double> zu, zv, zh, zh2, zc2;
  bool second_corner_elevations = false;
  // One flag per (cell, output zone): [zone - 1][cell - 1].
  std::vector<std::vector<std::uint8_t>> output_zones;

  // The sub-grid curve of cell `number` (from 1): zero for a cell none was written for.
  const QtCellSgs& cell_sgs(int number) const;
  // The same to write; the records are made for every cell at the first write.
  QtCellSgs& cell_sgs_to_write(int number);
  // The start water level of cell `number` (from 1): zero for a cell none was written for.
  double start_level(int number) const;
  // The same to write; the levels are made for every cell at the first write.
  double& start_level_to_write(int number);
  // The map cut-off depth of the cell at `k` (from 0): zero where none was taken.
  double cell_cutoff(std::size_t k) const { return k < cell_cutoffs.size() ? cell_cutoffs[k] : 0.0; }
  // The u-faces (u) or v-faces and the cells of the one at `k` (from 0), from the records or
  // from their narrowed form, whichever is held.
  std::size_t face_count(bool u) const;
  QtFaceCells face_cells(bool u, std::size_t k) const;
  // Hands the face records back, keeping their cells: once the solver library holds the mesh,
  // for a run none of whose later steps reads a face's level, place, material or roughness.
  void narrow_face_records();
  // Hands the levels' maps of cells, faces and corners back once no later step looks an
  // element up by its place; a look-up after it ends the run (require_level_maps).
  void release_level_maps();
  // The faces of cell `number` (from 1): none for a cell none were written for; the same to
  // write, the records made for every cell at the first write; and their release.
  const QtCellFaces& faces_of(int number) const;
  QtCellFaces& faces_to_write(int number);
  void release_cell_faces();
  // Manning's n of cell `number` (from 1) and of the u-face (u) or v-face at `k` (from 0), and
  // the storage reduction factor of a cell: zero where none was written; the same to write.
  double manning_n_of(int number) const;
  double& manning_n_to_write(int number);
  double face_manning_n(bool u, std::size_t k) const;
  double& face_manning_n_to_write(bool u, std::size_t k);
  double srf_of(int number) const;
  double& srf_to_write(int number);
  bool level_maps_released = false;
  const QtCell& cell(int number) const { return core::at1(cells, number); }
  QtCell& cell(int number) { return core::at1(cells, number); }
  const QtLevel& level(int number) const { return core::at1(levels, number); }
  QtLevel& level(int number) { return core::at1(levels, number); }
  void reset() { *this = QtModel{}; }
};
QtModel& qt_model();

// Ends the run with a numbered message when the mesh has not been built.
void require_quadtree_mesh(std::string_view what);

// Ends the run as an internal error when the levels' maps have been handed back.
void require_level_maps(std::string_view what);

// Ends the run with a numbered message when `cell` is not a cell of the mesh.
void check_mesh_cell(int cell, std::string_view what);

// World coordinates of the points of `kind` ("C", "U", "V", "H", "U-FACE", "V-FACE",
// "GRD") of element (i, j) of a level; returns how many were written into x and y.
int qt_level_points(const QtLevel& level, int i, int j, std::string_view kind, real* x, real* y);

}  // namespace kivran::cell_selection
