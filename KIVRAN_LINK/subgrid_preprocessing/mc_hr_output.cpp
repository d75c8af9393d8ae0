/*
 * Supplies high-resolution map output with ground elevations from the cell samples and with water
 * levels at cell corners and along breaklines. Face and corner samples can first be copied onto
 * the edges of the cell samples, which has to happen before the ground is drawn, and on a quadtree
 * before sgs_keep_level_samples saves that level. sgs_hr_cnr_intp_velix then fills the corner
 * state and the side levels of the breakline table, and the two lookup functions at the end read
 * them back. sgs_hr_link_breaklines ties output triangles to breakline records and may switch the
 * breakline settings off for the code that follows.
 */
#include "subgrid_preprocessing/mc_hr_output.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/exit_state.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "output_formats/breakline_zh.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;
namespace mo = kivran::map_output;
namespace sg = kivran::subgrid_sampling;

namespace {

// The corner results of the last map output, over the working grid (border cells included).
struct HrCornerState {
  int nx = 0, ny = 0;
  std::vector<double> level, high_depth;  // NaN: never computed
  // Only a change of dimensions clears the results. With the same grid, a corner that is not
  // recomputed keeps its value from the previous output.
  void size(int x, int y) {
    if (x == nx && y == ny) return;
    nx = x;
    ny = y;
    const std::size_t n = static_cast<std::size_t>(std::max(x, 0)) * static_cast<std::size_t>(std::max(y, 0));
    level.assign(n, std::numeric_limits<double>::quiet_NaN());
    high_depth.assign(n, std::numeric_limits<double>::quiet_NaN());
  }
  // Takes 1-based indices and does no range check, so callers must test i and j against nx and ny
  // first.
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(nx);
  }
};
HrCornerState& corners() {
  static HrCornerState s;
  return s;
}
// The constant exists only so that its initialiser registers the reset. The empty state has nx =
// 0, so the next call to size allocates afresh for any real grid.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { corners() = HrCornerState{}; });

// The quadtree mesh cells' samples (f x f, their level's frequency), kept for the
// high-resolution ground; [mesh cell - 1].
std::vector<std::vector<real>>& kept_samples() {
  static std::vector<std::vector<real>> s;
  return s;
}
// Swapping with an empty temporary gives the memory back, which clear would not do.
[[maybe_unused]] const bool kKeptReset = add_module_reset([] { std::vector<std::vector<real>>().swap(kept_samples()); });

// The ground at (u, w) sample spacings from a cell's lower-left corner: the plane through the
// triangle of its sample square that holds the point, the square's upper triangle on its
// diagonal. A point on the cell's upper or right edge takes the last sample square.
double sample_ground(const std::vector<real>& zsgs, int f, double u, double w) {
  // The clamp keeps the square inside the cell: with f = 5, u = 4.0 gives a = 3 and phi = 1, the
  // far side of the last square.
  const int a = std::clamp(static_cast<int>(u), 0, f - 2), b = std::clamp(static_cast<int>(w), 0, f - 2);
  const double phi = u - a, psi = w - b;
  // The y index runs fastest: with f = 5, e(2, 3) reads element 1 * 5 + 2 = 7.
  const auto e = [&](int kx, int ky) { return static_cast<double>(zsgs[static_cast<std::size_t>((kx - 1) * f + ky - 1)]); };
  const double e00 = e(a + 1, b + 1), e10 = e(a + 2, b + 1), e01 = e(a + 1, b + 2), e11 = e(a + 2, b + 2);
  // With corners e00 = 1, e10 = 2, e01 = 3 and e11 = 6, the point (0.25, 0.5) gives 1 + 0.25 + 1 =
  // 2.25, and (0.75, 0.75) gives 6 - 0.75 - 1 = 4.25. On the diagonal both planes run through e10
  // and e01, so the ground has no step there.
  return phi + psi < 1.0 ? e00 + phi * (e10 - e00) + psi * (e01 - e00)
                         : e11 + (1.0 - phi) * (e01 - e11) + (1.0 - psi) * (e10 - e11);
}

// The quadtree's ground: each point in the cell of the first level (coarsest first) whose
// mesh has a cell there, from that cell's kept samples.
void quadtree_hr_grid_elevations(const gi::MapMesh& mesh, gi::HrZoneGrid& zone) {
  cell_selection::require_level_maps("quadtree_hr_grid_elevations");
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const std::vector<std::vector<real>>& kept = kept_samples();
  // Kept samples are matched to mesh cells by position, so a different count means that they were
  // not kept for this mesh.
  if (kept.size() != q.cells.size()) {
    core::exit_state().exit_code = 1;
    sg::sgs_should_not_be_here("sgs_hr_grid_elevations - no Method C samples of the quadtree's cells");
  }
  const gi::GridFactors& fac = zone.factors;
  const double angle = q.angle_degrees * gc::kDomainPi / 180.0, cs = std::cos(angle), sn = std::sin(angle);
  const int levels = static_cast<int>(q.levels.size());
  for (std::int32_t r = 1; r <= fac.rows; ++r) {
    if (r % 1000 == 0) core::console_text(core::edit_i(r, 9));
    for (std::int32_t c = 1; c <= fac.cols; ++c) {
      const std::size_t p = fac.at(r, c);
      const std::int32_t t = fac.element[p];
      // Zone 0 stands for the whole mesh. A point without an element or outside the zone keeps the
      // -999 set by the caller.
      if (t == 0 || (zone.zone != 0 && !mesh.in_zone(t, zone.zone))) continue;
      const double x = zone.x0 + (c - 1) * zone.dx, y = zone.y0 + (r - 1) * zone.dy;
      for (int l = 1; l <= levels; ++l) {
        const cell_selection::QtLevel& lv = q.level(l);
        // Turns the offset from the level's origin into distances along the level's own axes. At
        // 90 degrees, a point 10 north of the origin has g1 = 10 and g2 = 0.
        const double g1 = cs * (x - lv.x0) + sn * (y - lv.y0), g2 = cs * (y - lv.y0) - sn * (x - lv.x0);
        const double size = lv.cell_size;
        // floor, unlike a plain cast, sends a point just below the origin to index 0 instead of 1.
        // With size 10, g2 = 25 gives i = 3.
        const int i = static_cast<int>(std::floor(g2 / size)) + 1, j = static_cast<int>(std::floor(g1 / size)) + 1;
        const int cell = lv.mesh_cell(i, j);
        if (cell < 1 || static_cast<std::size_t>(cell) > kept.size()) continue;
        const std::vector<real>& z = kept[static_cast<std::size_t>(cell - 1)];
        // Recovers the samples per side from the total. The added half guards against a root that
        // falls just short of a whole number: 25 samples give the root of 25.5, cut to 5.
        const int f = static_cast<int>(std::sqrt(static_cast<double>(z.size()) + 0.5));
        if (f >= 2) {
          // The f samples span f - 1 gaps, so a cell of size 10 with 5 samples has a spacing of
          // 2.5.
          const double s = size / (f - 1);
          zone.ground[p] = sample_ground(z, f, (g1 - (j - 1) * size) / s, (g2 - (i - 1) * size) / s);
        }
        // The first level with a cell ends the search, even when that cell has too few samples and
        // the point stays at -999.
        break;
      }
    }
  }
}

// The 1-based record of the breakline corner (i, j), or 0 when the corner has none.
std::int32_t breakline_record(const output_formats::BreaklineZhTable& t, std::int32_t i, std::int32_t j) {
  if (i < 1 || j < 1 || i > t.nx || j > t.ny) return 0;
  const std::size_t at = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(t.nx);
  // Zero and negative index entries both come back as 0, so callers need only test for a positive
  // record.
  return at < t.corner_index.size() ? std::max(t.corner_index[at], 0) : 0;
}

// The face between two wet cells passes water when the higher level is above its crest;
// it holds water back when, passing, the two levels' mean is still below the crest.
struct FaceTest {
  bool passes = false;
  int marked = -1;  // 0 the first cell, 1 the second
};
// With levels 2.0 and 1.0 and a crest at 1.6, water passes, but the mean of 1.5 is below the
// crest, so the first cell is marked. With the crest at 1.4 water passes and neither is marked. If
// either cell is dry, the defaults are returned.
FaceTest test_face(const HrCornerCell& a, const HrCornerCell& b, double z) {
  FaceTest t;
  if (!a.wet || !b.wet) return t;
  t.passes = std::max(a.level, b.level) > z;
  if (t.passes && 0.5 * (a.level + b.level) < z) t.marked = a.level > b.level ? 0 : 1;
  return t;
}

}  // namespace

void sgs_hr_grid_elevations(const gi::MapMesh& mesh, gi::HrZoneGrid& zone) {
  const int log_unit = sg::sgs_state().c_store.log_unit;
  core::write_console_and_log(log_unit, "Calculating high res grid output elevations...");
  core::console_text("Rows: ");
  const gi::GridFactors& fac = zone.factors;
  // This value stays wherever no element, zone or sample record supplies a ground elevation.
  zone.ground.assign(fac.element.size(), -999.0);
  if (commands::control_settings().solver_select == 3) {
    quadtree_hr_grid_elevations(mesh, zone);
    core::console_line();
    return;
  }
  sgs_set_level_frequency();
  sg::SgsSampleTable& cells = sg::sgs_state().c_store.of(sg::kCell);
  const gc::Domain2D& d = gc::domain_2d();
  const int f = sg::sgs_state().c_store.frequency;
  // Only a Method C model keeps the samples the ground is drawn from; the control file's
  // reading drops the high resolution formats of any other model (WARNING 3539), so a store
  // without samples here is a fault of the set-up itself.
  if (cells.empty() || f < 2) {
    core::exit_state().exit_code = 1;
    sg::sgs_should_not_be_here("sgs_hr_grid_elevations - no Method C samples");
  }
  const double cell = d.cell_a, s = cell / (f - 1);
  for (std::int32_t r = 1; r <= fac.rows; ++r) {
    if (r % 1000 == 0) core::console_text(core::edit_i(r, 9));
    for (std::int32_t c = 1; c <= fac.cols; ++c) {
      const std::size_t p = fac.at(r, c);
      const std::int32_t t = fac.element[p];
      if (t == 0) continue;
      if (zone.zone != 0 && !mesh.in_zone(t, zone.zone)) continue;
      double g1 = 0, g2 = 0;
      d.to_local(zone.x0 + (c - 1) * zone.dx, zone.y0 + (r - 1) * zone.dy, g1, g2);
      // Adds 1 for 1-based indices and 2 for the border cells. With a cell of 10, g2 = 25 gives i
      // = 5, whose lower edge is (5 - 3) * 10 = 20, leaving 5 within the cell.
      const int i = static_cast<int>(std::floor(g2 / cell)) + 3, j = static_cast<int>(std::floor(g1 / cell)) + 3;
      if (!cells.contains(i, j)) continue;
      const sg::SgsSampleRecord& rec = cells.at(i, j);
      // sample_ground indexes without a range check, so a record with fewer than f * f samples is
      // passed over.
      if (rec.zsgs.size() < static_cast<std::size_t>(f) * static_cast<std::size_t>(f)) continue;
      zone.ground[p] = sample_ground(rec.zsgs, f, (g1 - (j - 3) * cell) / s, (g2 - (i - 3) * cell) / s);
    }
  }
  core::console_line();
}

// Overwrites the rim of each cell's samples in three passes: u faces, v faces, then corners.
// Neighbouring cells receive the same value along a shared edge, so the ground drawn from them
// meets there. Under the align option it only posts the warning and changes nothing.
void sgs_faces_to_cell_edges(int log_unit) {
  if (commands::control_settings().map_output.hr_thin_z_line_output_align) {
    core::post_message(1, "WARNING 3543 - Face elevations are NOT used in HR Grid Output when \"ALIGN\" option is used "
                          "by \"HR Thin Z Line Output Adjustment\".");
    return;
  }
  (void)log_unit;
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  sg::SgsSampleTable& cells = s.of(sg::kCell);
  const int f = s.frequency;
  // A target cell off the grid or a sample the record lacks is ignored, so records without samples
  // stay empty.
  const auto put = [&](int i, int j, int kx, int ky, real v) {
    if (!cells.contains(i, j)) return;
    sg::SgsSampleRecord& r = cells.at(i, j);
    const std::size_t at = static_cast<std::size_t>((kx - 1) * f + ky - 1);
    if (at < r.zsgs.size()) r.zsgs[at] = v;
  };
  sg::SgsSampleTable& u = s.of(sg::kUFace);
  for (int i = 1; i <= u.nx; ++i)
    for (int j = 1; j <= u.ny; ++j) {
      const sg::SgsSampleRecord& r = u.at(i, j);
      if (r.n < 3) continue;
      // The two end samples are left to the corner pass: a face with five samples copies 2, 3 and
      // 4. Faces with fewer than three have none to copy.
      for (int ky = 2; ky <= std::min<int>(r.n, static_cast<int>(r.zsgs.size())) - 1; ++ky) {
        // A u face (i, j) is the last x column of cell (i, j) and the first of cell (i, j + 1).
        put(i, j, f, ky, r.zsgs[static_cast<std::size_t>(ky - 1)]);
        if (j < u.ny) put(i, j + 1, 1, ky, r.zsgs[static_cast<std::size_t>(ky - 1)]);
      }
    }
  sg::SgsSampleTable& v = s.of(sg::kVFace);
  for (int i = 1; i <= v.nx; ++i)
    for (int j = 1; j <= v.ny; ++j) {
      const sg::SgsSampleRecord& r = v.at(i, j);
      if (r.n < 3) continue;
      for (int kx = 2; kx <= std::min<int>(r.n, static_cast<int>(r.zsgs.size())) - 1; ++kx) {
        // A v face (i, j) is the last y row of cell (i, j) and the first of cell (i + 1, j).
        put(i, j, kx, f, r.zsgs[static_cast<std::size_t>(kx - 1)]);
        if (i < v.nx) put(i + 1, j, kx, 1, r.zsgs[static_cast<std::size_t>(kx - 1)]);
      }
    }
  sg::SgsSampleTable& h = s.of(sg::kCorner);
  // Stops one short of each limit because the corner (i, j) also touches the cells at i + 1 and j
  // + 1.
  for (int i = 1; i < h.nx; ++i)
    for (int j = 1; j < h.ny; ++j) {
      const sg::SgsSampleRecord& r = h.at(i, j);
      if (r.zsgs.empty()) continue;
      // The middle sample stands for the corner point itself, for example index 2 of 5, and goes
      // to all four cells that meet there.
      const real mid = r.zsgs[r.zsgs.size() / 2];
      put(i, j, f, f, mid);
      put(i + 1, j, f, 1, mid);
      put(i, j + 1, 1, f, mid);
      put(i + 1, j + 1, 1, 1, mid);
    }
}

void sgs_ortis_faces_to_cell_edges(int /*log_unit*/, int level) {
  if (commands::control_settings().map_output.hr_thin_z_line_output_align) {
    core::post_message(1, "WARNING 3543 - Face elevations are NOT used in HR Grid Output when \"ALIGN\" option is used "
                          "by \"HR Thin Z Line Output Adjustment\".");
    return;
  }
  const cell_selection::QtModel& q = cell_selection::qt_model();
  sg::SgsSampleStore& s = sg::sgs_state().c_store;
  sg::SgsSampleTable& cells = s.of(sg::kCell);
  // A sample of a mesh cell (0-based reference) of the level, on the level's grid two border
  // cells in; cells of other levels keep their own.
  const auto put = [&](int ref, int kx, int ky, real v) {
    const cell_selection::QtCell& c = q.cells[static_cast<std::size_t>(ref)];
    if (c.level != level || !cells.contains(c.i + 2, c.j + 2)) return;
    sg::SgsSampleRecord& r = cells.at(c.i + 2, c.j + 2);
    // The samples per side come from the cell's own record rather than from the store's frequency.
    const int f = static_cast<int>(std::sqrt(static_cast<double>(r.zsgs.size()) + 0.5));
    // With f = 5, the position (-1, 3) becomes (5, 3) and so element 4 * 5 + 2 = 22.
    const std::size_t at = static_cast<std::size_t>((kx < 0 ? f : kx) - 1) * static_cast<std::size_t>(f) +
                           static_cast<std::size_t>((ky < 0 ? f : ky) - 1);
    if (at < r.zsgs.size()) r.zsgs[at] = v;
  };
  // Both cell references are 0-based and must exist, because put indexes the mesh cells without a
  // check. A bad one ends the run with exit code 1.
  const auto refs_ok = [&](const cell_selection::QtFace& face) {
    const auto ok = [&](int ref) { return ref >= 0 && static_cast<std::size_t>(ref) < q.cells.size(); };
    if (ok(face.cell_a) && ok(face.cell_b)) return;
    core::console_line("Should not be here sgs_ortis_faces_to_cell_edges id<1.  Please contact " +
                       std::string(core::kSupportContact));
    core::exit_state().exit_code = 1;
    core::gis_exits();
  };
  // A u face's samples along y onto the east side of its west cell and the west side of its
  // east cell; a v face's along x onto the north side of its south cell and the south side of
  // its north cell. -1 stands for the last sample of the cell's row or column.
  for (const bool u : {true, false}) {
    sg::SgsSampleTable& t = s.of(u ? sg::kUFace : sg::kVFace);
    for (const cell_selection::QtFace& face : u ? q.u_faces : q.v_faces) {
      if (face.level != level) continue;
      refs_ok(face);
      if (!t.contains(face.i + 2, face.j + 2)) continue;
      const sg::SgsSampleRecord& r = t.at(face.i + 2, face.j + 2);
      const int n = std::min<int>(r.n, static_cast<int>(r.zsgs.size()));
      for (int k = 2; k <= n - 1; ++k) {
        const real v = r.zsgs[static_cast<std::size_t>(k - 1)];
        // Where the face joins cells of two levels, put ignores the one that is not of this level,
        // so only the matching side changes.
        put(face.cell_a, u ? -1 : k, u ? k : -1, v);
        put(face.cell_b, u ? 1 : k, u ? k : 1, v);
      }
    }
  }
  // Each cell's corners of its own level: the corner's middle sample onto the cell's corner
  // sample, north-east, south-east, south-west and north-west in the cell's corner slots.
  sg::SgsSampleTable& h = s.of(sg::kCorner);
  // The order must match the slots of QtCell::corners, since the same slot index reads both. Each
  // pair is the x and y sample position, with -1 for the last.
  constexpr std::array<std::array<int, 2>, 4> kSlot{{{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}};
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    const cell_selection::QtCell& c = q.cells[k];
    if (c.level != level) continue;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      // Corner numbers are 1-based, unlike the cell references of the faces, so 0 or less is an
      // error here.
      const int n = c.corners[slot];
      if (n < 1 || static_cast<std::size_t>(n) > q.corners.size()) {
        core::console_line("Should not be here sgs_ortis_faces_to_cell_edges cnr_id<1.  Please contact " +
                           std::string(core::kSupportContact));
        core::exit_state().exit_code = 1;
        core::gis_exits();
      }
      const cell_selection::QtCorner& corner = q.corners[static_cast<std::size_t>(n - 1)];
      // A corner that belongs to another level leaves the cell's own corner sample in place.
      if (corner.level != level || !h.contains(corner.i + 2, corner.j + 2)) continue;
      const sg::SgsSampleRecord& r = h.at(corner.i + 2, corner.j + 2);
      if (r.zsgs.empty()) continue;
      put(static_cast<int>(k), kSlot[slot][0], kSlot[slot][1], r.zsgs[r.zsgs.size() / 2]);
    }
  }
}

// Copies the level's samples out of the working store under their mesh cell numbers. Resizing to
// the same count keeps what earlier levels saved, so one call after each level is sampled builds
// up the whole mesh.
void sgs_keep_level_samples(int level) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  sg::SgsSampleTable& cells = sg::sgs_state().c_store.of(sg::kCell);
  std::vector<std::vector<real>>& kept = kept_samples();
  try {
    kept.resize(q.cells.size());
    for (std::size_t k = 0; k < q.cells.size(); ++k) {
      const cell_selection::QtCell& c = q.cells[k];
      if (c.level == level && cells.contains(c.i + 2, c.j + 2)) kept[k] = cells.at(c.i + 2, c.j + 2).zsgs;
    }
  } catch (const std::bad_alloc&) {
    // Both the resize and the vector copies can run out of memory, and either failure is reported
    // as a fatal error.
    sg::sgs_fatal("ERROR 3500 - Could not allocate memory (RAM) for SGS elevations [sgs_elev].");
  }
}

void sgs_hr_link_breaklines(const gi::MapMesh& mesh, gi::HrBreaklines& links) {
  commands::MapOutputSettings& m = commands::control_settings().map_output;
  if (!m.hr_thin_z_line_output_adjust) return;
  const output_formats::BreaklineZhTable& t = output_formats::breakline_zh_table();
  const int log_unit = sg::sgs_state().c_store.log_unit;
  const bool quadtree = commands::control_settings().solver_select == 3;
  const cell_selection::QtModel& q = cell_selection::qt_model();
  if (quadtree ? q.breaks.empty() : t.points.empty()) {
    core::post_message(1, "WARNING 3545 - No breakline found with HR Thin Z Line Output Adjust == \"ON\"",
                       "Changing setting to OFF");
    // This changes the shared control settings, so sgs_hr_cnr_intp_velix will then skip its side
    // levels as well.
    m.hr_thin_z_line_output_adjust = false;
    if (m.hr_thin_z_line_output_align) {
      core::post_message(1, "WARNING 3545 - No breakline found with HR Thin Z Line Output Adjust == \"ALIGN\" option",
                         "Changing setting to OFF");
      m.hr_thin_z_line_output_align = false;
    }
    return;
  }
  core::write_console_and_log(log_unit, "Linking output triangles with breaklines...");
  // Each triangle has one slot per vertex, and 0 means that the vertex lies on no breakline
  // corner.
  links.links.assign(static_cast<std::size_t>(mesh.n_triangles()), {0, 0, 0});
  links.points.clear();
  if (quadtree) {
    // The map mesh numbers the mesh's corners first, so a corner node is its corner.
    for (const cell_selection::QtBreakRecord& r : q.breaks) links.points.push_back({r.fx, r.fy});
    for (std::int32_t tr = 1; tr <= mesh.n_triangles(); ++tr)
      for (std::size_t v = 0; v < 3; ++v) {
        const std::int32_t node = mesh.triangle(tr)[v];
        // Only nodes of kind 1 that fall within the corner table can have a record; the others
        // keep 0.
        if (mesh.kind(node) != 1 || static_cast<std::size_t>(node) > q.corner_break_record.size())
          continue;
        const std::int32_t record = core::at1(q.corner_break_record, node);
        if (record > 0) core::at1(links.links, tr)[v] = record;
      }
    return;
  }
  // Points are added in record order here and in the quadtree branch, so the 1-based record r in a
  // link belongs to points[r - 1].
  for (const output_formats::BreaklineZhPoint& p : t.points) links.points.push_back({p.fx, p.fy});
  for (std::int32_t tr = 1; tr <= mesh.n_triangles(); ++tr)
    for (std::size_t v = 0; v < 3; ++v) {
      const std::int32_t node = mesh.triangle(tr)[v];
      if (mesh.kind(node) != 1) continue;
      const std::int32_t record = breakline_record(t, mesh.cell_i(node), mesh.cell_j(node));
      if (record > 0) core::at1(links.links, tr)[v] = record;
    }
}

// The four cells go round the corner in a ring, and face_z[k] is the crest between cell k and cell
// (k + 1) % 4. The first pass marks cells held back behind a crest, and the second averages marked
// and unmarked cells separately. One marked cell at 2.0 among three at 1.0 thus leaves the level
// at 1.0 under equal weights and supplies the high depth alone.
HrCornerValue hr_corner_value(int method, const std::array<HrCornerCell, 4>& cells,
                              const std::array<double, 4>& face_z, double min_depth, double standard) {
  std::array<bool, 4> marked{};
  for (std::size_t k = 0; k < 4; ++k) {
    const std::size_t n = (k + 1) % 4;
    const FaceTest t = test_face(cells[k], cells[n], face_z[k]);
    if (t.marked >= 0) marked[t.marked == 0 ? k : n] = true;
  }
  double sa = 0, sal = 0, sb = 0, sbh = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const HrCornerCell& c = cells[k];
    if (!c.wet) continue;
    double a = 1, b = 1;
    // Method 3 weights unmarked cells by their share of the depth parameter and marked cells by
    // the inverse. An average depth of 0.5 with a parameter of 2 gives a = 0.25 and b = 4. The
    // minimum depth keeps a tiny parameter out of the divisor, and a zero a gives a zero b.
    if (method == 3) {
      a = std::min(c.average_depth / std::max(c.depth_parameter, min_depth), 1.0);
      b = a > 0 ? 1.0 / a : 0.0;
    }
    if (marked[k]) {
      sb += b;
      sbh += b * c.average_depth;
    } else {
      sa += a;
      sal += a * c.level;
    }
  }
  HrCornerValue v;
  // When no unmarked wet cell carries weight, the caller's standard level is used, which also
  // avoids a division by zero.
  v.level = sa > 0.00001 ? sal / sa : standard;
  if (sb > 0.00001) {
    v.high_depth = sbh / sb;
    v.has_high = true;
  }
  return v;
}

HrSideLevels hr_breakline_face_sides(const HrCornerCell& a, const HrCornerCell& b, double bed_a, double bed_b,
                                     double face_z, bool a_marked, bool b_marked) {
  HrSideLevels s;
  const FaceTest t = test_face(a, b, face_z);
  // The crest has to stand more than 0.001 above both beds; otherwise the face is not treated as a
  // weir and the plain levels below apply.
  if (a.wet && b.wet && t.passes && face_z > std::max(bed_a, bed_b) + 0.001) {
    const double low = std::max(std::min(a.level, b.level) - face_z, 0.0);
    const double high = std::max(std::max(a.level, b.level) - face_z, 0.0);
    // Depths are measured above the crest. With the crest at 1.0 and levels 2.5 and 1.2, high is
    // 1.5 and low is 0.2, below two thirds of 1.5. The high side then gets 1.0 + 1.0 = 2.0 and the
    // low side keeps 1.2.
    if (low < 2.0 * high / 3.0) {
      const bool a_low = a.level <= b.level;
      s.a = s.b = true;
      s.level_a = a_low ? a.level : face_z + 2.0 * high / 3.0;
      s.level_b = a_low ? face_z + 2.0 * high / 3.0 : b.level;
      return s;
    }
  }
  // Without free fall, each wet cell hands on its own level unless it is marked as held back; a
  // marked or dry cell gives nothing.
  if (a.wet && !a_marked) {
    s.a = true;
    s.level_a = a.level;
  }
  if (b.wet && !b_marked) {
    s.b = true;
    s.level_b = b.level;
  }
  return s;
}

namespace {
// The water level on each side of every breakline record's corner: the faces on the
// breakline hand each side the level of the cells beside it, or, where water falls freely
// over the crest, the crest plus two thirds of the upstream depth on the high side.
template <class Slots, class Faces>
void breakline_side_levels(const mo::MapDomainInput& in, const Slots& slots, const Faces& faces) {
  output_formats::BreaklineZhTable& t = output_formats::breakline_zh_table();
  // The stored bed has its sign reversed, so negating it gives an elevation comparable with the
  // face crests.
  const auto bed = [&](int i, int j) {
    if (i < 1 || j < 1 || i > in.nx || j > in.ny) return 0.0;
    const std::size_t k = in.at(i, j);
    return k < in.zc.size() ? -static_cast<double>(in.zc[k]) : 0.0;
  };
  for (output_formats::BreaklineZhPoint& p : t.points) {
    const int i = p.i, j = p.j;
    // The corner needs the cells at i + 1 and j + 1, so the last row and column are left out.
    if (i < 1 || j < 1 || i >= in.nx || j >= in.ny) continue;
    const std::array<HrCornerCell, 4> c = slots(i, j);
    const std::array<double, 4> z = faces(i, j);
    // The beds follow the same ring order as slots, because one index k picks the cell, its bed
    // and the face after it.
    const std::array<double, 4> b = {bed(i, j), bed(i, j + 1), bed(i + 1, j + 1), bed(i + 1, j)};
    std::array<bool, 4> marked{};
    for (std::size_t k = 0; k < 4; ++k) {
      const std::size_t n = (k + 1) % 4;
      const FaceTest f = test_face(c[k], c[n], z[k]);
      if (f.marked >= 0) marked[f.marked == 0 ? k : n] = true;
    }
    std::array<double, 4> sum{}, weight{};
    // The label says which side of the breakline a slot lies on. Labels outside 1 to 4 add
    // nothing.
    const auto add = [&](std::size_t slot, double level) {
      const std::int32_t side = p.label[slot];
      if (side < 1 || side > 4) return;
      sum[static_cast<std::size_t>(side - 1)] += level;
      weight[static_cast<std::size_t>(side - 1)] += 1.0;
    };
    for (std::size_t k = 0; k < 4; ++k) {
      // Only faces flagged as part of the breakline contribute, though the marks above come from
      // all four faces.
      if (!p.flag[k]) continue;
      const std::size_t n = (k + 1) % 4;
      const HrSideLevels s = hr_breakline_face_sides(c[k], c[n], b[k], b[n], z[k], marked[k], marked[n]);
      if (s.a) add(k, s.level_a);
      if (s.b) add(n, s.level_b);
    }
    // The weights count contributions, so above 0.5 means at least one. Two faces giving 1.2 and
    // 1.4 yield 1.3, and a side with none keeps its earlier level.
    for (std::size_t s = 0; s < 4; ++s)
      if (weight[s] > 0.5) p.side_level[s] = sum[s] / weight[s];
  }
}
}  // namespace

void sgs_hr_cnr_intp_velix(const mo::MapDomainInput& in, mo::MapDomainStore& store, bool /*restricted*/) {
  const commands::MapOutputSettings& mos = commands::control_settings().map_output;
  const int method = mos.hr_interpolation_approach;
  HrCornerState& st = corners();
  st.size(in.nx, in.ny);
  const sg::SgsRecord& zc = sg::sgs_domain(1).zc;
  const auto val = [](std::span<const real> v, std::size_t k) {
    return k < v.size() ? static_cast<double>(v[k]) : 0.0;
  };
  const auto cell = [&](int i, int j) {
    HrCornerCell c;
    if (i < 1 || j < 1 || i > in.nx || j > in.ny) return c;
    const std::size_t k = in.at(i, j);
    // Only the lowest bit of the flag decides whether the cell is wet; other bits are ignored.
    c.wet = k < in.wet.size() && (in.wet[k] & 1) != 0;
    c.level = val(in.h, k);
    if (zc.contains(i, j)) {
      const std::size_t r = zc.at(i, j);
      c.average_depth = r < zc.hav.size() ? static_cast<double>(zc.hav[r]) : 0.0;
      c.depth_parameter = r < zc.p[0].size() ? static_cast<double>(zc.p[0][r]) : 0.0;
    }
    return c;
  };
  const auto face = [&](std::span<const real> z, int i, int j) {
    // A face off the grid gets the largest double as its crest, so no level rises above it and
    // test_face reports no passage.
    if (i < 1 || j < 1 || i > in.nx || j > in.ny) return std::numeric_limits<double>::max();
    return -val(z, in.at(i, j));
  };
  const auto slots = [&](int i, int j) {
    return std::array<HrCornerCell, 4>{cell(i, j), cell(i, j + 1), cell(i + 1, j + 1), cell(i + 1, j)};
  };
  const auto faces = [&](int i, int j) {
    // The order follows the ring in slots: the u face between the first two cells, then the v face
    // at j + 1, the u face at i + 1 and the v face at j. Changing one list without the other would
    // pair crests with the wrong cells.
    return std::array<double, 4>{face(in.zu, i, j), face(in.zv, i, j + 1), face(in.zu, i + 1, j), face(in.zv, i, j)};
  };
  // Side levels do not depend on the interpolation method, so they are computed before the methods
  // that need no corner values return.
  if (mos.hr_thin_z_line_output_adjust) breakline_side_levels(in, slots, faces);
  if (method != 2 && method != 3) return;
  // Corner (i, j) also touches the cells at i + 1 and j + 1, so the range starts one before the
  // first cell and ends one before the grid's edge.
  for (int i = std::max(in.i_first - 1, 1); i <= std::min(in.i_last, in.nx - 1); ++i)
    for (int j = std::max(in.j_first - 1, 1); j <= std::min(in.j_last, in.ny - 1); ++j) {
      const std::array<HrCornerCell, 4> c = slots(i, j);
      if (!c[0].wet && !c[1].wet && !c[2].wet && !c[3].wet) continue;
      const std::array<double, 4> z = faces(i, j);
      const std::size_t k = st.at(i, j);
      // Without a standard corner level this is NaN. If no unmarked cell supplies a level either,
      // NaN is stored and sgs_hr_corner_level reports that there is none.
      const double standard =
          k < store.corner_h.size() ? static_cast<double>(store.corner_h[k]) : std::numeric_limits<double>::quiet_NaN();
      const HrCornerValue v = hr_corner_value(method, c, z, in.wet_dry_depth, standard);
      st.level[k] = v.level;
      if (v.has_high) st.high_depth[k] = v.high_depth;
    }
}

// Returns false and leaves level untouched when the corner is off the grid or holds no computed
// value, so the caller can keep its own level.
bool sgs_hr_corner_level(bool quadtree, std::int32_t /*node*/, std::int32_t i, std::int32_t j, double& level) {
  if (quadtree) core::not_available("High resolution corner levels of the quadtree mesh are");
  const HrCornerState& st = corners();
  if (i < 1 || j < 1 || i > st.nx || j > st.ny) return false;
  const double v = st.level[st.at(i, j)];
  if (std::isnan(v)) return false;
  level = v;
  return true;
}

bool sgs_hr_breakline_level(std::int32_t i, std::int32_t j, std::int32_t position, double& level) {
  const output_formats::BreaklineZhTable& t = output_formats::breakline_zh_table();
  const std::int32_t record = breakline_record(t, i, j);
  if (record < 1 || static_cast<std::size_t>(record) > t.points.size() || position < 1 || position > 4) return false;
  const std::size_t r = static_cast<std::size_t>(record - 1);
  const output_formats::BreaklineZhPoint& p = t.points[r];
  // The position selects a slot, the slot's label a side, and the side its level: position 2 with
  // label[1] = 3 reads side_level[2].
  const std::int32_t side = p.label[static_cast<std::size_t>(position - 1)];
  if (side < 1 || side > 4) return false;
  const double v = p.side_level[static_cast<std::size_t>(side - 1)];
  // A NaN side level counts as no result, and level then keeps the caller's value.
  if (std::isnan(v)) return false;
  level = v;
  return true;
}

}  // namespace kivran::subgrid_preprocessing
