/*
 * Adapts the mesh queries to the interfaces that the geometry layer reader and the map output
 * call. The reader gets one shared, stateless object whose methods read the current mesh record on
 * every call, so a change of current level takes effect at once. Its line work goes in steps:
 * line_cells traverses a whole polyline, and segment_cells then picks the rows and columns of one
 * segment from that result. The activity functions rearrange their arguments for one common
 * routine and add the first times of the cutoff depths, gathered afresh for each call.
 */
#include "quadtree_results/mesh_services.h"

#include <algorithm>
#include <vector>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "elevation/quadtree_line_walk.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::quadtree_results {

using cell_selection::qt_model;

namespace {

// Stateless implementation of the reader's interface. Positions and segment rows refer to the
// mesh's current level, while point_cell searches the levels in order and line_cells covers the
// whole mesh.
class MeshQueries final : public elevation::QuadtreeMeshQueries {
 public:
  int current_level() const override { return qt_model().current_level; }
  bool mesh_number(int i, int j, int kind, int& number) const override {
    // Corners go through their own lookup because their row and column 0 are valid, which
    // get_mesh_num refuses.
    return kind == 1 ? get_corner_mesh_num(i, j, current_level(), number)
                     : get_mesh_num(i, j, current_level(), kind, number);
  }
  std::vector<elevation::CrossedFace> line_faces(const std::vector<double>& x,
                                                 const std::vector<double>& y) const override {
    const cell_selection::QtModel& q = qt_model();
    const cell_selection::QtLevel& base = q.level(1);
    // Both arrays take their length from x, so y must have at least as many points.
    std::vector<double> mx(x.size()), my(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double dx = x[k] - base.x0, dy = y[k] - base.y0;
      mx[k] = dx * q.cos_angle + dy * q.sin_angle;
      my[k] = dy * q.cos_angle - dx * q.sin_angle;
    }
    std::int32_t n = static_cast<std::int32_t>(x.size()), found = 0;
    quadtree_setup::MeshLibrary& lib = quadtree_setup::mesh_library();
    // The count from this call sizes the two lists the library then fills, so no other traversal
    // may come between this call and pull_face_lists.
    lib.calc_line_traverse(&n, mx.data(), my.data(), &found);
    std::vector<elevation::CrossedFace> out;
    if (found <= 0) return out;
    std::vector<std::int32_t> faces(static_cast<std::size_t>(found)), signs(static_cast<std::size_t>(found));
    lib.pull_face_lists(faces.data(), signs.data());
    for (std::size_t k = 0; k < faces.size(); ++k) out.push_back({faces[k], signs[k]});
    return out;
  }
  bool point_cell(double x, double y, int& cell) const override {
    return point_to_mesh_cell(x, y, 0, 0, &cell, nullptr);
  }
  elevation::MeshFace face(bool u, int number) const override {
    const cell_selection::QtModel& q = qt_model();
    // Face numbers count from 1, and the u-faces and v-faces are numbered in separate tables, so a
    // number means nothing without its kind.
    const cell_selection::QtFace& f = core::at1(u ? q.u_faces : q.v_faces, number);
    return {f.level, f.i, f.j};
  }
  elevation::MeshLineCells line_cells(const std::vector<double>& x, const std::vector<double>& y) const override {
    elevation::MeshLineCells line;
    // Coordinates without a partner in the other vector are ignored. A line that meets no cell
    // leaves both lists empty, which segment_cells answers with 0.
    get_cell_line(static_cast<int>(std::min(x.size(), y.size())), x.data(), y.data(), line.cells, line.segments);
    return line;
  }
  int segment_cells(const elevation::MeshLineCells& line, int segment, std::vector<int>& rows,
                    std::vector<int>& cols) const override {
    const int room = static_cast<int>(std::min(line.cells.size(), line.segments.size()));
    if (room == 0 || segment < 1) return 0;
    // The caller's vectors only ever grow here, so they can be reused from segment to segment; the
    // returned count, not their size, tells how many entries belong to this segment.
    if (rows.size() < line.cells.size()) rows.resize(line.cells.size());
    if (cols.size() < line.cells.size()) cols.resize(line.cells.size());
    // The reader's padded grid has two border cells before a level's first row and column.
    int count = 0;
    // The four zero coordinates are placeholders: with both lists present and a segment of at
    // least 1, the cells come from the lists. The offsets of 2 put the level's row 1 at row 3 of
    // the padded grid.
    get_cell_line_segments(0, 0, 0, 0, count, rows.data(), cols.data(), room, 2, 2, line.cells.data(), segment,
                           line.segments.data());
    return count;
  }
  double finest_cell_size() const override { return qt_model().finest_cell_size; }
};

// Module data: none (the queries hold no state of their own; they read the mesh record).
MeshQueries g_queries;

}  // namespace

// Null while the mesh has no cells, so callers must test it. The object is static and stays owned
// by this module.
elevation::QuadtreeMeshQueries* mesh_queries() { return qt_model().cells.empty() ? nullptr : &g_queries; }

bool map_mesh_num(std::int32_t i, std::int32_t j, std::int32_t level, std::int32_t kind, std::int32_t& element) {
  return get_mesh_num(i, j, level, kind, element);
}

std::int32_t map_shares_corner(std::int32_t corner, std::int32_t level, std::int32_t& i, std::int32_t& j,
                               std::int32_t& cell) {
  int c = 0, position = 0;
  // The outputs are cleared first, so a return of 0 goes with row, column and cell all 0.
  i = j = 0;
  cell = 0;
  if (corner < 1 || corner > static_cast<int>(qt_model().corners.size())) return 0;
  // The level is the corner's own. Both a failed search and a cell number below 1 count as no
  // shared corner.
  if (!cell_selection::ortis_cell_shares_corner_i2d(corner, level, c, position) || c < 1) return 0;
  cell = c;
  i = qt_model().cell(c).i;
  j = qt_model().cell(c).j;
  return position;
}

namespace {

// The first times of the cutoff depths the solver tracked, for the time outputs' activity.
QtActivityTimes cutoff_first_times() {
  // Kept between calls, so that each output time refills the arrays in place.
  static std::vector<std::vector<real>> first;
  const std::vector<QtCutoffTimes>& records = qt_results().hz_exc;
  // Resized to the present records, so arrays of records that no longer exist are dropped. Because
  // the storage is shared by all calls, two threads must not run this at the same time.
  first.resize(records.size());
  for (std::size_t k = 0; k < records.size(); ++k) first[k].assign(records[k].first.begin(), records[k].first.end());
  return {first};
}

}  // namespace

std::int32_t map_output_activity(std::int32_t code, bool four_per_cell, bool wet_test, double wet_dry_depth,
                                 double cutoff, std::int32_t threshold, bool time_output,
                                 std::span<std::uint8_t> activity) {
  // The common routine takes the time flag before the threshold, the reverse of this function's
  // own parameters; both convert to one another silently, so a swap would still compile.
  return ortis_output_activity(code, 0, four_per_cell, wet_test, wet_dry_depth, cutoff, time_output, threshold,
                               cutoff_first_times(), activity);
}

std::int32_t dataset_output_activity(std::int32_t code, bool four_per_cell, bool always_active, double cutoff,
                                     std::int32_t time_cutoff, std::span<std::uint8_t> flags) {
  // The first entry of the wet/dry depths, counted from 1, serves the whole dataset whatever level
  // a cell is on.
  const double threshold = static_cast<double>(
      core::at1(commands::control_settings().hydraulics.wetting.cell_wet_dry_depth, std::size_t{1}));
  // always_active is turned round into the wet test. A time cutoff of 1 or more both marks a time
  // output and is passed on as its threshold, so 3 means a time output with threshold 3 and 0
  // means none.
  return ortis_output_activity(code, 0, four_per_cell, !always_active, threshold, cutoff, time_cutoff >= 1,
                               time_cutoff, cutoff_first_times(), flags);
}

}  // namespace kivran::quadtree_results
