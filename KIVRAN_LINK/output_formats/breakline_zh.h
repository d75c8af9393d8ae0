#pragma once
// Breakline ZH points: the grid corners a breakline touches, prepared once at set-up for
// the interpolation of high-resolution map output through the corners. For each corner the
// breakline faces around it are found, the four quadrants round it labelled by the side of
// the breakline they lie on, and the breakline's point nearest the corner fixed.

#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <utility>
#include <vector>

namespace kivran::output_formats {

// One corner. Faces: kind 3 from the u-face list, 4 from the v-face list, in the order
// found. Flags: F0 u-face (i, j), F1 v-face (i, j + 1), F2 u-face (i + 1, j), F3 v-face
// (i, j); face Fk lies between quadrants k and k + 1 (F3 between 3 and 0).
struct BreaklineZhPoint {
  std::int32_t i = 0, j = 0;
  std::int32_t nf = 0;
  std::array<std::int32_t, 4> face_kind{}, face_i{}, face_j{};
  double x1 = 0, x2 = 0, y1 = 0, y2 = 0;  // the breakline segment nearest the corner
  double fx = 0, fy = 0;                  // foot of the corner on that segment's line
  std::array<std::int32_t, 4> label{};    // L0..L3
  std::array<bool, 4> flag{};             // F0..F3
  std::int32_t breakline = 0;             // 1-based index in the breakline list
  // The water level on each side (by label 1..4) at the last map output; NaN: never computed.
  static constexpr double kNoSideLevel = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 4> side_level{kNoSideLevel, kNoSideLevel, kNoSideLevel, kNoSideLevel};
};

struct Breakline {
  std::vector<double> x, y;
};

// What the sub-grid set-up leaves for the preparation: the corner records with their
// breakline and first segment, the faces the breaklines cross (i, j), the breaklines, the
// snapping distance, and the corner index grid (record number per padded corner, i fastest).
struct BreaklineZhTable {
  bool built = false;  // the sub-grid set-up has filled the table
  std::vector<BreaklineZhPoint> points;
  std::vector<std::pair<std::int32_t, std::int32_t>> u_faces, v_faces;
  std::vector<Breakline> breaklines;
  double snap_distance = 0.0;
  std::int32_t nx = 0, ny = 0;
  std::vector<std::int32_t> corner_index;
  void reset() { *this = BreaklineZhTable{}; }
};
BreaklineZhTable& breakline_zh_table();

// Step 1 of one record: its faces and flags; writes its number into the corner index grid.
void find_breakline_zh_faces(BreaklineZhTable& t, std::size_t record);
// The side labels of every record (shared with the quadtree mesh's records).
void label_breakline_zh_sides(std::vector<BreaklineZhPoint>& points);
// Step 3 of one record: the first segment of its breakline within the snapping distance
// whose foot lies on it, or the foot on the record's own segment's line.
void project_breakline_zh(BreaklineZhPoint& p, const Breakline& line, double px, double py, double snap_distance);

// The three steps over the table. `corner_xy(i, j)` is a corner's map position on the
// working domain.
void process_brk_intrp_zh(int log_unit, const std::function<std::pair<double, double>(int, int)>& corner_xy);

}  // namespace kivran::output_formats
