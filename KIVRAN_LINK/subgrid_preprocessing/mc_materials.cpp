#include "subgrid_preprocessing/mc_materials.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/raster_grids.h"
#include "sgs/sgs_curves.h"
#include "subgrid_preprocessing/mc_sampling.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_grid_sampling.h"

namespace kivran::subgrid_preprocessing {

namespace gc = kivran::geometry_control;
namespace gi = kivran::gridded_inputs;
namespace sg = kivran::subgrid_sampling;

namespace {

// Halves away from zero.
std::int32_t rounded(double v) { return static_cast<std::int32_t>(v >= 0 ? v + 0.5 : v - 0.5); }

// An index past the material grid is a fault of the set-up itself: the run ends the way
// every fatal error does, with its layers closed and a failed status.
[[noreturn]] void outside(const std::string& what) {
  core::console_line("Should not be here: " + what);
  core::exit_state().exit_code = 1;
  core::gis_exits();
}

// The material grid of the working frequency: point (n, m) first index fastest; cell i's
// samples start at c(i) = (i - 1)(f - 1) + 2.
struct MatGrid {
  sg::SgsSampleStore& s;
  int f;
  int c(int i) const { return (i - 1) * (f - 1) + 2; }
  bool contains(int n, int m) const { return n >= 1 && m >= 1 && n <= s.vx_nmxd && m <= s.vx_mmxd; }
  std::int32_t& at(int n, int m) {
    return s.vx_mat_id[static_cast<std::size_t>(n - 1) + static_cast<std::size_t>(m - 1) *
                                                            static_cast<std::size_t>(s.vx_nmxd)];
  }
  // Local position of point (n, m) in cell units from the working grid's origin.
  double p(int n) const { return (n - 2.0) / (f - 1) - 2.0; }
};

MatGrid mat_grid() {
  sgs_set_level_frequency();
  return MatGrid{mc_sample_store(), std::max(mc_sample_store().frequency, 2)};
}

// Cell, u-face and v-face materials of the working grid from the material grid.
void refresh_planes(MatGrid& g, const gc::KgcGrids& grids, int beyond) {
  const int h = (g.f - 1) / 2;
  const gc::Domain2D& d = gc::domain_2d();
  for (int i = 1; i <= d.nx; ++i)
    for (int j = 1; j <= d.ny; ++j) {
      const struct {
        const gc::IntGrid& plane;
        int n, m;
      } planes[3] = {{grids.mat[0], g.c(i) + h, g.c(j) + h},
                     {grids.mat[1], g.c(i) + h, g.c(j) + beyond},
                     {grids.mat[2], g.c(i) + beyond, g.c(j) + h}};
      for (const auto& p : planes)
        if (p.plane.contains(i, j) && g.contains(p.n, p.m))
          const_cast<gc::IntGrid&>(p.plane)(i, j) = g.at(p.n, p.m);
    }
}

}  // namespace

void sgs_read_material_grid(const std::string& file, int log_unit) {
  const sg::SgsSettings s = sg::sgs_settings(1);
  gi::GridHeader h;
  std::vector<real> values;
  if (!sg::sgs_load_raster(file, log_unit, s, h, values)) return;
  const gi::GridView raster{values, h.ncols, h.nrows, h.dx, h.dy, h.nodata, true};
  const gi::GridOffsetFrame frame = gi::grid_offset_frame(h.xll, h.yll, h.dx, h.dy);
  MatGrid g = mat_grid();
  sg::SgsState& st = sg::sgs_state();
  core::write_console_and_log(log_unit, "Interpolating SGS materials from external grid...");
  try {
    st.tmp_rec.assign(mc_sample_store().vx_mat_id.size(), gc::XfPoint{});
  } catch (const std::bad_alloc&) {
    sg::sgs_fatal("ERROR 3500 - Could not allocate temporary memory (RAM) for processing SGS GRID...(Method C)");
  }
  st.tmp_rec_allocated = true;
  std::int64_t count = 0;
  for (int m = 1; m <= g.s.vx_mmxd; ++m)
    for (int n = 1; n <= g.s.vx_nmxd; ++n) {
      real v;
      if (!gi::sample_point_b(raster, frame.xe(g.p(n), g.p(m)), frame.ye(g.p(n), g.p(m)), false, v)) continue;
      st.tmp_rec[static_cast<std::size_t>(count++)] = gc::XfPoint{n, m, 0, v};
    }
  st.tmp_count = count;
  st.c_points1 = g.s.vx_nmxd;
  st.c_points2 = g.s.vx_mmxd;
}

int sgs_vx_store_mat_grid(int log_unit, bool clip_on, const std::string& clip_layer, const gc::KgcGrids* grids) {
  sg::SgsState& st = sg::sgs_state();
  if (st.tmp_count < 1) return 0;
  MatGrid g = mat_grid();
  std::vector<std::uint8_t> selected;
  int total = 0;
  if (clip_on) {
    const gc::Domain2D& d = gc::domain_2d();
    total = sgs_clip_lattice(log_unit, clip_layer, g.s.vx_nmxd, g.s.vx_mmxd, d.cell_a / (g.f - 1), g.p(1) * d.cell_a,
                             g.p(1) * d.cell_b, selected,
                             "Clip layer exists.  Applying clip regions for SGS Material Grid...");
  }
  const std::int64_t n = std::min<std::int64_t>(st.tmp_count, static_cast<std::int64_t>(st.tmp_rec.size()));
  for (std::int64_t k = 0; k < n; ++k) {
    const gc::XfPoint& p = st.tmp_rec[static_cast<std::size_t>(k)];
    if (p.n < 1 || p.m < 1) continue;
    if (p.n > g.s.vx_nmxd) outside("sgs_vx_store_mat_grid n outside sgs_vx_nmxd");
    if (p.m > g.s.vx_mmxd) outside("sgs_vx_store_mat_grid m outside sgs_vx_mmxd");
    if (clip_on && selected[static_cast<std::size_t>(p.n - 1) +
                            static_cast<std::size_t>(p.m - 1) * static_cast<std::size_t>(g.s.vx_nmxd)] != 1)
      continue;
    g.at(p.n, p.m) = rounded(p.value);
  }
  if (grids != nullptr) refresh_planes(g, *grids, g.f - 1);
  return total;
}

namespace {

// "SGS Material == ORIGINAL": the region's id straight into the samples of the faces of the
// cells it reaches, each face sample inside it; "SGS OFF" gives three samples a face, spread
// as cell-centred points.
void original_region(const gis_objects::SectionShape& shape, real value, bool sgs_off) {
  if (shape.n < 3) return;
  sgs_set_level_frequency();
  sg::SgsSampleStore& s = mc_sample_store();
  const int n = sgs_off ? 3 : s.frequency;
  const gc::Domain2D& d = gc::domain_2d();
  const double a = d.cell_a, b = d.cell_b;
  const auto offset = [&](int k, double w) { return sgs_off || n < 2 ? (k - 0.5) * w / n : (k - 1) * w / (n - 1); };
  const auto [u_lo, u_hi, v_lo, v_hi] = shape_box(shape);
  const real xmin = static_cast<real>(u_lo);
  const auto inside = [&](double u, double v) {
    return gis::inside_polygon(static_cast<real>(u), static_cast<real>(v), shape.u, shape.v, shape.n, xmin, shape.ir,
                               shape.nr);
  };
  const std::int32_t id = rounded(value);
  // Unpadded cells: the region's box, and the cell before it whose right and upper faces the
  // region may reach (the border cell before the first row or column: its faces are the
  // first real cells' lower and left sides).
  const int i_first = std::max(0, static_cast<int>(std::floor(v_lo / b)));
  const int j_first = std::max(0, static_cast<int>(std::floor(u_lo / a)));
  const int i_last = std::min(d.nx - 4, static_cast<int>(std::floor(v_hi / b)) + 1);
  const int j_last = std::min(d.ny - 4, static_cast<int>(std::floor(u_hi / a)) + 1);
  sg::SgsSampleTable& ut = s.of(sg::kUFace);
  sg::SgsSampleTable& vt = s.of(sg::kVFace);
  for (int i = i_first; i <= i_last; ++i)
    for (int j = j_first; j <= j_last; ++j) {
      if (ut.contains(i + 2, j + 2)) {
        sg::SgsSampleRecord& r = ut.at(i + 2, j + 2);
        for (int k = 1; k <= n && static_cast<std::size_t>(k) <= r.mat_id.size(); ++k)
          if (inside(j * a, (i - 1) * b + offset(k, b))) r.mat_id[static_cast<std::size_t>(k - 1)] = id;
      }
      if (vt.contains(i + 2, j + 2)) {
        sg::SgsSampleRecord& r = vt.at(i + 2, j + 2);
        for (int k = 1; k <= n && static_cast<std::size_t>(k) <= r.mat_id.size(); ++k)
          if (inside((j - 1) * a + offset(k, a), i * b)) r.mat_id[static_cast<std::size_t>(k - 1)] = id;
      }
    }
}

}  // namespace

int sgs_material_region(const gis_objects::SectionShape& shape, real value, bool original, bool sgs_off) {
  if (original) {
    original_region(shape, value, sgs_off);
    return 0;
  }
  MatGrid g = mat_grid();
  if (g.s.vx_mat_id.empty() || shape.n < 3) return 0;
  const gc::Domain2D& d = gc::domain_2d();
  const double spacing = d.cell_a / (g.f - 1);
  // Point (n, m) is tested at (m s, n s): the region moves by the grid's two border cells
  // and two spacings.
  std::vector<real> u(static_cast<std::size_t>(shape.n)), v(static_cast<std::size_t>(shape.n));
  for (int k = 0; k < shape.n; ++k) {
    u[static_cast<std::size_t>(k)] = static_cast<real>(shape.u[k] + 2 * d.cell_a + 2 * spacing);
    v[static_cast<std::size_t>(k)] = static_cast<real>(shape.v[k] + 2 * d.cell_b + 2 * spacing);
  }
  std::vector<std::uint8_t> mask(g.s.vx_mat_id.size(), 0), work(g.s.vx_mat_id.size(), 0);
  const gis::GridWindow w =
      gis::fill_grid_inside_polygon_op(mask.data(), work.data(), g.s.vx_nmxd, g.s.vx_mmxd, static_cast<real>(spacing),
                                       static_cast<real>(spacing), 0, 0, true, gis::FillValue{}, u.data(), v.data(),
                                       shape.n, shape.ir, shape.nr);
  const std::int32_t id = rounded(value);
  for (std::size_t k = 0; k < mask.size(); ++k)
    if (mask[k] == 1) g.s.vx_mat_id[k] = id;
  return w.count;
}

void sgs_materials_to_cells(int log_unit, const gc::KgcGrids& grids) {
  (void)log_unit;
  MatGrid g = mat_grid();
  if (g.s.vx_mat_id.empty()) return;
  // The face planes take the sample one step beyond the face's own line.
  refresh_planes(g, grids, g.f);
}

namespace {

// The samples of face (i, j) of the working grid from the material grid: a u face's along
// n at m = c(j) + f - 1, a v face's along m at n = c(i) + f - 1, corners included.
void face_materials(MatGrid& g, int kind, int i, int j) {
  sg::SgsSampleTable& t = g.s.of(kind);
  if (!t.contains(i, j)) return;
  sg::SgsSampleRecord& r = t.at(i, j);
  const int f = r.n;
  const bool u = kind == sg::kUFace;
  const int n0 = u ? (i - 1) * (f - 1) + 2 : i * (f - 1) + 2, m0 = u ? j * (f - 1) + 2 : (j - 1) * (f - 1) + 2;
  const int n1 = u ? n0 + f - 1 : n0, m1 = u ? m0 : m0 + f - 1;
  if (n0 < 1) outside("sgs_vx_mat_grid_to_faces ns.lt.1");
  if (n1 > g.s.vx_nmxd) outside("sgs_vx_mat_grid_to_faces ne.lt.sgs_vx_nmxd");
  if (m0 < 0 || m1 > g.s.vx_mmxd) outside("sgs_vx_mat_grid_to_faces U face m");
  for (int k = 1; k <= f && static_cast<std::size_t>(k) <= r.mat_id.size(); ++k)
    r.mat_id[static_cast<std::size_t>(k - 1)] = u ? g.at(n0 + k - 1, m0) : g.at(n0, m0 + k - 1);
}

}  // namespace

void sgs_vx_mat_grid_to_faces(int log_unit) {
  // The quadtree's levels take their faces' materials level by level, through
  // sgs_store_materials_quadtree.
  if (commands::control_settings().solver_select == 3) return;
  MatGrid g = mat_grid();
  if (g.s.vx_mat_id.empty()) return;
  core::write_console_and_log(log_unit, "Preparing U Face Materials Data...");
  for (int i = 1; i <= g.s.of(sg::kUFace).nx; ++i)
    for (int j = 1; j <= g.s.of(sg::kUFace).ny; ++j) face_materials(g, sg::kUFace, i, j);
  core::write_console_and_log(log_unit, "Preparing V Face Materials Data...");
  for (int i = 1; i <= g.s.of(sg::kVFace).nx; ++i)
    for (int j = 1; j <= g.s.of(sg::kVFace).ny; ++j) face_materials(g, sg::kVFace, i, j);
}

void sgs_store_materials_quadtree(int log_unit, int level) {
  core::write_console_and_log(log_unit, "Storing SGS materials for Quadtree Mesh level " + std::to_string(level));
  MatGrid g = mat_grid();
  if (!g.s.vx_mat_id.empty()) {
    // A mesh face's level cell (a, b) is the working grid's cell (a + 2, b + 2).
    const cell_selection::QtModel& q = cell_selection::qt_model();
    for (const cell_selection::QtFace& f : q.u_faces)
      if (f.level == level) face_materials(g, sg::kUFace, f.i + 2, f.j + 2);
    for (const cell_selection::QtFace& f : q.v_faces)
      if (f.level == level) face_materials(g, sg::kVFace, f.i + 2, f.j + 2);
  }
  core::write_console_and_log(log_unit,
                              "Finished storing SGS materials for Quadtree Mesh level " + std::to_string(level));
  std::vector<std::int32_t>().swap(g.s.vx_mat_id);
}

void sgs_elev_to_param(int log_unit) { sgs_elev_to_param_into(log_unit, sg::sgs_domain(1)); }

void sgs_elev_to_param_into(int log_unit, sg::SgsDomainRecords& out) {
  core::write_console_and_log(log_unit, "Pre-processing Sub-grid materials (SGS Approach == Method C).");
  const commands::ControlSettings& cs = commands::control_settings();
  if (cs.extras.sgs_approach != sg::kMethodC) sg::sgs_should_not_be_here("wrong sgs approach for [sgs_elev_to_param]");
  std::vector<std::int32_t> ids;
  for (int k = 1; k <= cs.materials.material_count; ++k) ids.push_back(cs.materials.material(k).material_id);
  const gc::Domain2D& d = gc::domain_2d();
  static const char* const kTitles[2] = {"Converting U Face Data...", "Converting V Face Data..."};
  bool unknown = false;
  for (int kind : {sg::kUFace, sg::kVFace}) {
    core::write_console_and_log(log_unit, kTitles[kind == sg::kUFace ? 0 : 1]);
    sg::SgsSampleTable& t = mc_sample_store().of(kind);
    sg::SgsRecord& rec = kind == sg::kUFace ? out.zu : out.zv;
    for (int r1 = 1; r1 <= t.nx; ++r1) {
      if ((t.nx - r1) % 100 == 0) gi::console_countdown(t.nx - r1);
      for (int r2 = 1; r2 <= t.ny; ++r2) {
        sg::SgsSampleRecord& r = t.at(r1, r2);
        // Material ids become their place in the materials list, as the library counts them;
        // an id the list does not hold would take another material's roughness.
        for (std::int32_t& m : r.mat_id) {
          if (m == 0) continue;
          const auto it = std::find(ids.begin(), ids.end(), m);
          if (it != ids.end()) {
            m = static_cast<std::int32_t>(it - ids.begin()) + 1;
            continue;
          }
          double x = 0, y = 0;
          if (kind == sg::kUFace)
            d.u_face_point(r.i, r.j, x, y);
          else
            d.v_face_point(r.i, r.j, x, y);
          core::post_message(0, "ERROR 2012 - Material ID not found in the material .kmf or .csv file(s).",
                             "Material ID = " + std::to_string(m), {}, x, y);
          unknown = true;
          m = 0;
        }
        const std::int32_t n = std::min<std::int32_t>(r.n, static_cast<std::int32_t>(r.zsgs.size()));
        double c[4] = {0, 0, 0, 0};
        std::int32_t err = 0;
        velixSGSCalcManningsFace(&n, r.zsgs.data(), r.mat_id.empty() ? nullptr : r.mat_id.data(), &c[0], &c[1],
                                 &c[2], &c[3], &err);
        if (!rec.contains(r.i, r.j)) continue;
        const std::size_t at = rec.at(r.i, r.j);
        for (std::size_t q = 0; q < 4; ++q)
          if (at < rec.mn[q].size()) rec.mn[q][at] = static_cast<real>(c[q]);
      }
    }
    core::console_line();
  }
  if (unknown) {
    core::exit_state().exit_code = 1;
    core::gis_exits();
  }
  core::write_console_and_log(log_unit, "... Finished pre-processing sub-grid materials.");
}

}  // namespace kivran::subgrid_preprocessing
