/*
 * Copies one nesting level's grids and sub-grid records onto the mesh elements whose level equals
 * the mesh's current_level. The caller has to set that level to match the grids, and repeats the
 * calls for each level; elements of other levels are left as they are. Elevations change sign on
 * the way, because the grids store them negated. Optional data is copied where its grid is filled
 * and its mesh array reaches the element. The sub-grid copy reads the face elevations back from
 * the mesh, so the face calls come before it.
 */
#include "quadtree_results/qt_grid_handover.h"

#include <cmath>
#include <initializer_list>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "quadtree_setup/qt_mesh_data.h"

namespace kivran::quadtree_results {

namespace gc = geometry_control;
using cell_selection::QtModel;
using cell_selection::qt_model;

namespace {

template <class T, class V>
void put(std::vector<T>& to, std::size_t k, V v) {
  // Feature arrays exist only when set-up stage s2 found the feature.
  if (k < to.size()) to[k] = static_cast<T>(v);
}

template <class T>
bool has(const gc::GridView<T>& g) {
  // Callers pass over an empty grid, which leaves the mesh value as it was and keeps the grid from
  // being indexed.
  return !g.empty();
}

// The optional factors of one face kind and where they go on the mesh.
struct FaceFactors {
  // These are references only, so the struct must not outlive the grids and mesh arrays it names;
  // both callers build it within the call itself.
  const gc::RealGrid &flc, &cwf, &wrf;
  std::vector<real> &flc_to, &cwf_to, &wrf_to;
};

// Face elevations and materials of one face kind: page 2 of the materials for u-faces,
// page 3 for v-faces.
void faces_from_grid(std::vector<cell_selection::QtFace>& faces, std::vector<double>& z, const gc::RealGrid& zg,
                     const gc::IntGrid& mat, const FaceFactors& x, int ro, int co) {
  const QtModel& q = cell_selection::qt_model();
  const cell_selection::QtOptions& o = q.options;
  // Grown but never cleared, since elevations stored by the passes for other levels have to
  // survive this one.
  if (z.size() < faces.size()) z.resize(faces.size(), 0.0);
  for (std::size_t k = 0; k < faces.size(); ++k) {
    cell_selection::QtFace& f = faces[k];
    if (f.level != q.current_level) continue;
    // With offsets of 2, the face at (1, 1) of the level is read at grid position (3, 3).
    const int i = f.i + ro, j = f.j + co;
    z[k] = -static_cast<double>(zg(i, j));
    if (has(mat)) f.material = mat(i, j);
    // A factor is copied only if the model has the feature, the grid is filled and, inside put,
    // the mesh array reaches face k.
    if (o.has_flc && has(x.flc)) put(x.flc_to, k, x.flc(i, j));
    if (o.has_cwf && has(x.cwf)) put(x.cwf_to, k, x.cwf(i, j));
    if (o.has_wrf && has(x.wrf)) put(x.wrf_to, k, x.wrf(i, j));
  }
}

}  // namespace

void ortis_cell_data_from_grid(const gc::KgcGrids& g, int ro, int co) {
  QtModel& q = cell_selection::qt_model();
  const cell_selection::QtOptions& o = q.options;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    cell_selection::QtCell& c = q.cells[k];
    if (c.level != q.current_level) continue;
    const int i = c.i + ro, j = c.j + co;
    c.zc = -static_cast<double>(g.zc(i, j));
    // Initial levels keep their sign, unlike the elevation above. The write accessors take cell
    // numbers counted from 1, hence k + 1.
    if (has(g.iwl)) q.start_level_to_write(static_cast<int>(k) + 1) = static_cast<double>(g.iwl(i, j));
    if (has(g.mat[0])) c.material = g.mat[0](i, j);
    if (o.has_srf && has(g.srf)) q.srf_to_write(static_cast<int>(k) + 1) = static_cast<double>(g.srf(i, j));
    if (o.has_soil && has(g.soil)) {
      put(d.soil_id, k, g.soil(i, j));
      // The three soil values are optional one by one, so a soil number can arrive without them.
      if (has(g.soil_values[0])) put(d.soil_a, k, g.soil_values[0](i, j));
      if (has(g.soil_values[1])) put(d.soil_b, k, g.soil_values[1](i, j));
      if (has(g.soil_values[2])) put(d.soil_c, k, g.soil_values[2](i, j));
    }
    if (o.has_cnm && has(g.cnm)) {
      const real n = g.cnm(i, j);
      // Written as a test that a NaN fails too.
      if (!(n > real(0))) {
        core::console_line("Should not be here ortis_mn_c = 0");
        core::gis_exits();
      }
      q.manning_n_to_write(static_cast<int>(k) + 1) = static_cast<double>(n);
    }
  }
}

void ortis_ufaces_from_grid(const gc::KgcGrids& g, int ro, int co) {
  QtModel& q = cell_selection::qt_model();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // Page 0 of the materials belongs to the cells, so u-faces take page 1, while the factors have
  // no page for cells and start at 0.
  faces_from_grid(q.u_faces, q.zu, g.zu, g.mat[1], {g.flc[0], g.cwf[0], g.wrf[0], d.flc_u, d.cwf_u, d.wrf_u}, ro, co);
}

void ortis_vfaces_from_grid(const gc::KgcGrids& g, int ro, int co) {
  QtModel& q = cell_selection::qt_model();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // The same shift holds for v-faces: factors at index 1, materials at index 2.
  faces_from_grid(q.v_faces, q.zv, g.zv, g.mat[2], {g.flc[1], g.cwf[1], g.wrf[1], d.flc_v, d.cwf_v, d.wrf_v}, ro, co);
}

void ortis_corners_from_grid(const gc::KgcGrids& g, int ro, int co) {
  QtModel& q = cell_selection::qt_model();
  if (q.zh.size() < q.corners.size()) q.zh.resize(q.corners.size(), 0.0);
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    // Corner indices start at 0, so with offsets of 2 the level's first corner reads grid position
    // (2, 2).
    if (h.level != q.current_level) continue;
    q.zh[k] = -static_cast<double>(g.zh(h.i + ro, h.j + co));
  }
}

namespace {

namespace sg = subgrid_sampling;

// A record's field at a grid position, 0 where the sampling left it unsized.
double field(const std::vector<real>& v, const sg::SgsRecord& r, int i, int j) {
  // The position is tested before it becomes an index, and the index against this vector's own
  // length, because one record's fields need not all be sized.
  if (!r.contains(i, j)) return 0.0;
  const std::size_t at = r.at(i, j);
  return at < v.size() ? static_cast<double>(v[at]) : 0.0;
}

// The mesh's tables of one kind at element k from the record's fields, in table order.
void tables_from(std::vector<std::vector<real>>& tables, std::size_t k, const sg::SgsRecord& r, int i, int j,
                 std::initializer_list<const std::vector<real>*> fields) {
  std::size_t t = 0;
  for (const std::vector<real>* f : fields) {
    // A field's place in the list picks its table, so reordering a caller's list changes what the
    // tables mean. The count advances even past an absent table, and fields beyond the last table
    // are dropped.
    if (t < tables.size()) put(tables[t], k, field(*f, r, i, j));
    ++t;
  }
}

void faces_sgs(const std::vector<cell_selection::QtFace>& faces, const std::vector<double>& z,
               std::vector<std::vector<real>>& tables, const sg::SgsRecord& r, int ro, int co) {
  const int level = qt_model().current_level;
  for (std::size_t k = 0; k < faces.size(); ++k) {
    const cell_selection::QtFace& f = faces[k];
    if (f.level != level) continue;
    const int i = f.i + ro, j = f.j + co;
    tables_from(tables, k, r, i, j, {&r.p[0], &r.p[1], &r.p[2], &r.p[3], &r.p[4], &r.p[5], &r.p[6]});
    // The elevation must already be this level's: a face at 12.5 whose first curve value is 0.3
    // stores 12.8 in table 7.
    const double ground = k < z.size() ? z[k] : 0.0;
    // Tables 7 to 10 are filled together or not at all; a shorter set receives just the seven
    // curve fields above.
    if (tables.size() >= 11) {
      put(tables[7], k, ground + field(r.p[0], r, i, j));
      put(tables[8], k, field(r.zmedian, r, i, j));
      put(tables[9], k, field(r.zmean, r, i, j));
      put(tables[10], k, field(r.zcentre, r, i, j));
    }
  }
}

}  // namespace

void ortis_sgs_from_grid(const sg::SgsDomainRecords& r, int ro, int co) {
  QtModel& q = qt_model();
  if (!q.options.sgs_on) return;
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  for (std::size_t k = 0; k < q.cells.size(); ++k) {
    cell_selection::QtCell& c = q.cells[k];
    if (c.level != q.current_level) continue;
    const int i = c.i + ro, j = c.j + co;
    const sg::SgsRecord& z = r.zc;
    // The curve, then the highest, median, mean and centre samples.
    tables_from(d.sgs_cell, k, z, i, j,
                {&z.p[0], &z.p[1], &z.p[2], &z.p[3], &z.zmax, &z.zmedian, &z.zmean, &z.zcentre});
    // The same eight fields are stored a second time on the cell, by name instead of table index.
    // Both copies come from one record, so a change to one has to be made to the other.
    cell_selection::QtCellSgs& g = q.cell_sgs_to_write(static_cast<int>(k) + 1);
    for (std::size_t p = 0; p < 4; ++p) g.sgs[p] = field(z.p[p], z, i, j);
    g.sgs_top = field(z.zmax, z, i, j);
    g.sgs_median = field(z.zmedian, z, i, j);
    g.sgs_mean = field(z.zmean, z, i, j);
    g.sgs_exact = field(z.zcentre, z, i, j);
  }
  // Depends on zu and zv being filled for this level; otherwise table 7 would be built on a stale
  // or zero elevation.
  faces_sgs(q.u_faces, q.zu, d.sgs_u, r.zu, ro, co);
  faces_sgs(q.v_faces, q.zv, d.sgs_v, r.zv, ro, co);
  for (std::size_t k = 0; k < q.corners.size(); ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    if (h.level != q.current_level) continue;
    const sg::SgsRecord& z = r.zh;
    // Corners carry no curve, so the highest sample is table 0 here, whereas for cells it is table
    // 4.
    tables_from(d.sgs_corner, k, z, h.i + ro, h.j + co, {&z.zmax, &z.zmedian, &z.zmean, &z.zcentre});
  }
}

void ortis_face_factors_from_grid(const sg::SgsDomainRecords& r, int ro, int co) {
  const QtModel& q = qt_model();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // Shared by both face kinds. There is no test of the sub-grid option at this point; tables that
  // are absent or too short are passed over by tables_from and put.
  auto faces = [&](const std::vector<cell_selection::QtFace>& list, std::vector<std::vector<real>>& tables,
                   const sg::SgsRecord& z) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      const cell_selection::QtFace& f = list[k];
      if (f.level == q.current_level)
        tables_from(tables, k, z, f.i + ro, f.j + co, {&z.mn[0], &z.mn[1], &z.mn[2], &z.mn[3]});
    }
  };
  faces(q.u_faces, d.sgs_u_extra, r.zu);
  faces(q.v_faces, d.sgs_v_extra, r.zv);
}

void ortis_cell_corner_z_from_grid(const gc::RealGrid& corner_z, const gc::RealGrid& cell_z, int ro, int co) {
  const QtModel& q = qt_model();
  quadtree_setup::QtElementData& d = quadtree_setup::qt_mesh_data().data;
  // The grid test sits in the loop condition, so an empty grid skips the loop altogether. Cells
  // and corners are tested separately, and either grid may be given alone.
  for (std::size_t k = 0; k < q.cells.size() && has(cell_z); ++k) {
    const cell_selection::QtCell& c = q.cells[k];
    // Turned back from depth to level: a grid value of -3.2 is stored as 3.2.
    if (c.level == q.current_level) put(d.sgs_out_z, k, -static_cast<double>(cell_z(c.i + ro, c.j + co)));
  }
  for (std::size_t k = 0; k < q.corners.size() && has(corner_z); ++k) {
    const cell_selection::QtCorner& h = q.corners[k];
    if (h.level == q.current_level) put(d.sgs_out_corner, k, -static_cast<double>(corner_z(h.i + ro, h.j + co)));
  }
}

}  // namespace kivran::quadtree_results
