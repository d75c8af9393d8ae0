/*
 * Estimates the water level at each corner of the quadtree mesh from the cells round it, and looks
 * the results up by map node. A CornerReader turns the model's corners, faces and cells into
 * levels, weights and high-side marks. Two independent passes use it: one writes side levels into
 * the model's own break records, the other fills g_corners. The lookups compute nothing, so
 * sgs_hr_cnr_intp_ortis has to run before them. Corner, cell and record numbers count from 1, with
 * 0 for none, while the vectors are indexed by number - 1.
 */
#include "quadtree_results/quadtree_hr_corners.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "kivran/module_reset.h"
#include "quadtree_results/qt_corner_values.h"
#include "quadtree_results/qt_results.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "subgrid_preprocessing/mc_hr_output.h"

namespace kivran::quadtree_results {

namespace sp = subgrid_preprocessing;
using cell_selection::QtCorner;
using cell_selection::QtModel;

namespace {

// Stands for "not computed"; NaN never equals itself, so readers must test it with std::isnan.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

QtHrCorners g_corners;

// The variable exists so that the reset is registered during static initialisation; its value is
// not read.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_corners.reset(); });

// Cell slots 1..4 of a corner are its cells in positions 3, 4, 1, 2; face slot k lies
// between cell slots k and k + 1: the first u-face, the second v-face, the second u-face and
// the first v-face.
constexpr std::array<std::size_t, 4> kSlotPosition{2, 3, 0, 1};

// A null `face` marks an empty slot. The pointer refers into the model's own face list, so it must
// not outlive a change to that list.
struct Face {
  const cell_selection::QtFace* face = nullptr;
  double z = 0;
  int level = 1;
};

class CornerReader {
 public:
  explicit CornerReader(const QtModel& q) : q_(q), d_(quadtree_setup::qt_mesh_data().data) {}

  // Turns any number outside the cell list into 0, so callers need a single test for a missing
  // cell.
  int slot_cell(const QtCorner& h, std::size_t slot) const {
    const int c = h.cells[kSlotPosition[slot]];
    return c >= 1 && static_cast<std::size_t>(c) <= q_.cells.size() ? c : 0;
  }
  Face slot_face(const QtCorner& h, std::size_t slot) const {
    const bool u = slot % 2 == 0;
    const int n = u ? h.u_faces[slot == 0 ? 0 : 1] : h.v_faces[slot == 1 ? 1 : 0];
    const std::vector<cell_selection::QtFace>& list = u ? q_.u_faces : q_.v_faces;
    const std::vector<double>& z = u ? q_.zu : q_.zv;
    Face f;
    if (n < 1 || static_cast<std::size_t>(n) > list.size()) return f;
    f.face = &list[static_cast<std::size_t>(n - 1)];
    // A face with no entry in the crest list still counts as a face, with its crest at 0.
    f.z = static_cast<std::size_t>(n) <= z.size() ? z[static_cast<std::size_t>(n - 1)] : 0.0;
    f.level = f.face->level;
    return f;
  }
  // The cell number of a face's side (its references count from 0), 0 for none.
  int face_cell(int ref) const { return ref >= 0 && static_cast<std::size_t>(ref) < q_.cells.size() ? ref + 1 : 0; }
  sp::HrCornerCell cell(int c) const {
    sp::HrCornerCell v;
    if (c < 1) return v;
    const std::size_t k = static_cast<std::size_t>(c - 1);
    const cell_selection::QtCell& x = q_.cells[k];
    v.wet = x.wet;
    v.level = x.zc + x.depth;
    // Where the sub-grid arrays do not reach this cell, the average depth falls back to the cell's
    // own depth and the parameter to 0, which corner_pass raises to `min_depth`.
    v.average_depth = k < d_.sgs_cell_avg_depth.size() ? static_cast<double>(d_.sgs_cell_avg_depth[k]) : x.depth;
    v.depth_parameter = !d_.sgs_cell.empty() && k < d_.sgs_cell[0].size() ? static_cast<double>(d_.sgs_cell[0][k]) : 0.0;
    return v;
  }
  // The corner's weighting length over a cell size: a face's (its level's cells) or a cell's.
  double length(const QtCorner& h, std::size_t corner) const {
    // Dividing this length by a cell size lets finer cells weigh more: with a length of 5, a cell
    // of size 5 weighs 1 and one of size 10 weighs 0.5.
    return quadtree_results::qt_corner_state().sized ? quadtree_results::ortis_corner_size(corner)
                                                     : q_.level(h.level).cell_size;
  }
  double weight(const QtCorner& h, std::size_t corner, const Face& f) const {
    if (f.face == nullptr) return 0.0;
    return length(h, corner) / q_.level(f.level).cell_size;
  }
  double weight(const QtCorner& h, std::size_t corner, int c) const {
    return c < 1 ? 0.0 : length(h, corner) / q_.cell(c).size;
  }
  // The slot that holds cell c, or 4 when none does.
  std::size_t slot_of(const QtCorner& h, int c) const {
    for (std::size_t s = 0; s < 4; ++s)
      if (c >= 1 && slot_cell(h, s) == c) return s;
    return 4;
  }
  // The high-side marks of the corner's slots: a face with both its cells wet that passes
  // water while the mean of the two levels stays below its crest marks the higher cell.
  std::array<bool, 5> marks(const QtCorner& h) const {
    // The fifth entry takes the marks of cells that are not round this corner, for which slot_of
    // gives 4; with four entries that index would run past the end.
    std::array<bool, 5> marked{};
    for (std::size_t k = 0; k < 4; ++k) {
      const Face f = slot_face(h, k);
      if (f.face == nullptr) continue;
      const int a = face_cell(f.face->cell_a), b = face_cell(f.face->cell_b);
      if (a == 0 || b == 0) continue;
      const sp::HrCornerCell ca = cell(a), cb = cell(b);
      if (!ca.wet || !cb.wet) continue;
      // With a crest of 2.0, levels 2.4 and 1.2 have a mean of 1.8, so the 2.4 cell is marked;
      // levels 2.4 and 1.8 have a mean of 2.1 and mark neither. Equal levels cannot pass both
      // tests, so there is always a higher cell to pick.
      if (std::max(ca.level, cb.level) > f.z && 0.5 * (ca.level + cb.level) < f.z)
        marked[slot_of(h, ca.level > cb.level ? a : b)] = true;
    }
    return marked;
  }

 private:
  const QtModel& q_;
  const quadtree_setup::QtElementData& d_;
};

// Splits the wet cells of each corner into two weighted means: unmarked cells give the level,
// marked ones the depth on the high side.
void corner_pass(const QtModel& q, const CornerReader& r, int method, double min_depth) {
  const std::vector<real>& standard = quadtree_results::qt_results().fields.corner_level;
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const QtCorner& h = q.corners[k];
    std::array<sp::HrCornerCell, 4> c;
    bool any = false;
    for (std::size_t s = 0; s < 4; ++s) {
      c[s] = r.cell(r.slot_cell(h, s));
      any = any || c[s].wet;
    }
    // A corner with no wet cell keeps the level and depth stored by an earlier pass.
    if (!any) continue;
    const std::array<bool, 5> marked = r.marks(h);
    double sa = 0, sal = 0, sb = 0, sbh = 0;
    for (std::size_t s = 0; s < 4; ++s) {
      if (!c[s].wet) continue;
      // Each cell by its own size: a cell at the mesh's edge, with no face after it round the
      // corner, still counts.
      const double w = r.weight(h, k, r.slot_cell(h, s));
      double ratio = 1;
      // Scales a cell by how full it is, capped at 1. An average depth of 0.3 against a parameter
      // of 0.6 gives 0.5, which halves the weight of an unmarked cell and doubles that of a marked
      // one.
      if (method == 3) ratio = std::min(c[s].average_depth / std::max(c[s].depth_parameter, min_depth), 1.0);
      if (marked[s]) {
        // A zero ratio would divide by zero, so such a cell adds nothing.
        const double b = ratio > 0 ? w / ratio : 0.0;
        sb += b;
        sbh += b * c[s].average_depth;
      } else {
        const double a = w * ratio;
        sa += a;
        sal += a * c[s].level;
      }
    }
    // The sum stays near zero when every wet cell is marked or almost empty; the standard corner
    // level then stands in, or NaN if there is none. Otherwise weights 1 and 0.5 with levels 3.0
    // and 2.4 give 4.2 / 1.5 = 2.8.
    g_corners.level[k] = sa > 0.00001 ? sal / sa : k < standard.size() ? static_cast<double>(standard[k]) : kNone;
    if (sb > 0.00001) g_corners.high_depth[k] = sbh / sb;
  }
}

// Each side of a breakline corner takes the level the faces on the breakline hand it,
// weighted by the corner's length over the face's cell size.
void breakline_pass(QtModel& q, const CornerReader& r) {
  for (cell_selection::QtBreakRecord& rec : q.breaks) {
    if (rec.corner < 1 || static_cast<std::size_t>(rec.corner) > q.corners.size()) continue;
    const std::size_t k = static_cast<std::size_t>(rec.corner - 1);
    const QtCorner& h = q.corners[k];
    const std::array<bool, 5> marked = r.marks(h);
    std::array<double, 4> sum{}, weight{};
    // Slots with the same label share one sum, so cells on one side of the breakline are averaged
    // together. A cell that is not round the corner, or has no label from 1 to 4, is dropped.
    const auto add = [&](int c, double level, double w) {
      const std::size_t s = r.slot_of(h, c);
      if (s >= 4) return;
      const int side = rec.labels[s];
      if (side < 1 || side > 4) return;
      sum[static_cast<std::size_t>(side - 1)] += w * level;
      weight[static_cast<std::size_t>(side - 1)] += w;
    };
    for (std::size_t s = 0; s < 4; ++s) {
      // `sides` is indexed by face slot but `labels` by cell slot, so a face's two cells are
      // matched to their labels through slot_of.
      if (!rec.sides[s]) continue;
      const Face f = r.slot_face(h, s);
      if (f.face == nullptr) continue;
      const int a = r.face_cell(f.face->cell_a), b = r.face_cell(f.face->cell_b);
      if (a == 0 || b == 0) continue;
      const sp::HrCornerCell ca = r.cell(a), cb = r.cell(b);
      const sp::HrSideLevels sides = sp::hr_breakline_face_sides(ca, cb, q.cell(a).zc, q.cell(b).zc, f.z,
                                                                 marked[r.slot_of(h, a)], marked[r.slot_of(h, b)]);
      const double w = r.weight(h, k, f);
      if (sides.a) add(a, sides.level_a, w);
      if (sides.b) add(b, sides.level_b, w);
    }
    // A side with too little weight keeps its earlier level, so one that no face has reached yet
    // is not divided by zero.
    for (std::size_t s = 0; s < 4; ++s)
      if (weight[s] > 0.1) rec.side_level[s] = sum[s] / weight[s];
  }
}

// The corner and cell of a whole-model map-mesh node: corners first, then cells.
bool node_element(std::int32_t node, bool& corner, int& number) {
  const QtModel& q = cell_selection::qt_model();
  const std::int32_t nh = static_cast<std::int32_t>(q.corners.size());
  const std::int32_t nc = static_cast<std::int32_t>(q.cells.size());
  // With 10 corners and 6 cells, node 10 is corner 10, node 11 is cell 1 and node 17 is refused.
  // On refusal the outputs are left unset, so callers must check the result first.
  if (node < 1 || node > nh + nc) return false;
  corner = node <= nh;
  number = corner ? node : node - nh;
  return true;
}

}  // namespace

QtHrCorners& qt_hr_corners() { return g_corners; }

void sgs_hr_cnr_intp_ortis(double min_depth) {
  QtModel& q = cell_selection::qt_model();
  const commands::MapOutputSettings& mos = commands::control_settings().map_output;
  const int method = mos.hr_interpolation_approach;
  const std::size_t nk = q.corners.size();
  // Stored values are cleared here when the corner count changes; otherwise they carry over from
  // one output to the next.
  if (g_corners.level.size() != nk) {
    g_corners.level.assign(nk, kNone);
    g_corners.high_depth.assign(nk, 0.0);
  }
  const CornerReader r(q);
  if (mos.hr_thin_z_line_output_adjust) breakline_pass(q, r);
  if (method == 2 || method == 3) corner_pass(q, r, method, min_depth);
}

bool hr_corner_level(bool quadtree, std::int32_t node, std::int32_t i, std::int32_t j, double& level) {
  if (!quadtree) return sp::sgs_hr_corner_level(false, node, i, j, level);
  bool corner = false;
  int h = 0;
  if (!node_element(node, corner, h) || !corner) return false;
  const std::size_t k = static_cast<std::size_t>(h - 1);
  // The size test also covers a call made before the first pass, when the vector is still empty.
  if (k >= g_corners.level.size() || std::isnan(g_corners.level[k])) return false;
  level = g_corners.level[k];
  return true;
}

bool quadtree_breakline_level(std::int32_t node, std::int32_t first, double& level) {
  const QtModel& q = cell_selection::qt_model();
  bool corner = false, cell_node = false;
  int h = 0, c = 0;
  if (!node_element(node, corner, h) || !corner) return false;
  if (!node_element(first, cell_node, c) || cell_node) return false;
  const std::size_t k = static_cast<std::size_t>(h - 1);
  if (k >= q.corner_break_record.size()) return false;
  const int record = q.corner_break_record[k];
  if (record < 1 || static_cast<std::size_t>(record) > q.breaks.size()) return false;
  const cell_selection::QtBreakRecord& rec = q.breaks[static_cast<std::size_t>(record - 1)];
  const QtCorner& corner_h = q.corners[k];
  for (std::size_t s = 0; s < 4; ++s) {
    // `c` comes from node_element and is at least 1, so an empty position holding 0 cannot match.
    if (corner_h.cells[kSlotPosition[s]] != c) continue;
    const int side = rec.labels[s];
    if (side < 1 || side > 4) return false;
    const double v = rec.side_level[static_cast<std::size_t>(side - 1)];
    if (std::isnan(v)) return false;
    level = v;
    return true;
  }
  return false;
}

}  // namespace kivran::quadtree_results
