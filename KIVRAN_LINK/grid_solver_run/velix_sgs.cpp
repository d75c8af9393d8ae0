/*
 * Passes one domain's sub-grid elevation records to the code that uses them: the solver library's
 * model, the face check, the check layers, the map mesh and the depth routines. Most of it lends
 * views into vectors the records own, so those vectors must not be resized while a view is in use.
 * The depth output step fills each record's bed grid, and the check layers and mesh values prefer
 * that grid to the input elevations once it is large enough. Elevations are held as depths below
 * datum, hence the sign changes where heights are wanted.
 */
#include "grid_solver_run/velix_sgs.h"

#include <algorithm>
#include <array>
#include <span>

#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_values.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/run_logs.h"
#include "core/text.h"
#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_state/check_layer_paths.h"
#include "subgrid_preprocessing/mc_check_layers.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_store.h"
#include "subgrid_sampling/sgs_area_fraction.h"
#include "subgrid_sampling/sgs_data.h"

namespace kivran::grid_solver_run {

namespace cp = kivran::control_passes;
namespace gc = kivran::geometry_control;
namespace gsc = kivran::grid_solver_coupling;
namespace rs = kivran::run_state;
namespace sgs = kivran::subgrid_sampling;

namespace {

// The span keeps the vector's present pointer and length, so a later resize of the vector leaves
// it stale. An empty vector gives an empty span.
std::span<real> whole(std::vector<real>& v) { return std::span<real>(v.data(), v.size()); }

// Views a flat array as an nx by ny grid without copying it. An array too short for the grid gives
// an empty view, so an unfilled grid reaches the callee as absent; a longer one is accepted and
// its tail ignored.
template <class T>
gc::GridView<T> grid_of(std::span<T> s, int nx, int ny) {
  if (s.size() < static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny)) return {};
  return {s.data(), nx, ny};
}

}  // namespace

void gather_velix_sgs_tables(gsc::VelixModel& m) {
  // Under Method C the faces' Manning's coefficients come from their samples' materials,
  // once the library holds the materials they are numbered by.
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  if (ex.sgs && ex.sgs_material && ex.sgs_approach == sgs::kMethodC) {
    const int log_unit = control_passes::run_logs().log_unit;
    // The faces' samples as the modeller inspects them, with the ids they were given.
    const cp::FirstPassSettings& fp = cp::first_pass_settings();
    // Written ahead of the conversion below, while the samples still carry their given ids, and
    // skipped when no check file prefix is set.
    if (ex.sgs_check_file_extended && !core::trim(fp.check_file_prefix).empty()) {
      gc::kdinit_2d_domain(1);
      const rs::Workspace5 none{};
      const boundaries_2d::Init2dDomain& dom = domain_binding::init_2d_domain(1, none);
      subgrid_preprocessing::write_sgs_mat_uvpt_check(
          log_unit, rs::check_layer_path(std::string(core::trim(fp.check_file_prefix)), "_sgs_mat_UVpt_check", 0, {},
                                     std::string(core::trim(fp.gis_output_extension))),
          grid_of(dom.grids.code, dom.g.nx, dom.g.ny));
    }
    subgrid_preprocessing::sgs_elev_to_param(log_unit);
  }
  // The spans are taken only after the conversion above, because they fix pointer and length here.
  sgs::SgsDomainRecords& r = sgs::sgs_domain(1);
  gsc::VelixDomain& d = m.domain;
  for (std::size_t k = 0; k < 4; ++k) d.sgs_cell[k] = whole(r.zc.p[k]);
  for (std::size_t k = 0; k < 7; ++k) {
    d.sgs_u[k] = whole(r.zu.p[k]);
    d.sgs_v[k] = whole(r.zv.p[k]);
  }
  // Roughness follows the seven curve parameters in the same face arrays: mn[0] goes to slot 7 and
  // mn[3] to slot 10, so each face has eleven slots.
  for (std::size_t k = 0; k < 4; ++k) {
    d.sgs_u[7 + k] = whole(r.zu.mn[k]);
    d.sgs_v[7 + k] = whole(r.zv.mn[k]);
  }
  d.sgs_exact = whole(r.zc.zcentre);
  d.sgs_mean = whole(r.zc.zmean);
  d.sgs_median = whole(r.zc.zmedian);
}

void check_sgs_face_minima(int /*log_unit*/) {
  gc::kdinit_2d_domain(1);
  const rs::Workspace5 none{};
  const boundaries_2d::Init2dDomain& d = domain_binding::init_2d_domain(1, none);
  const int nx = d.g.nx, ny = d.g.ny;
  const boundaries_2d::Init2dGrids& g = d.grids;
  sgs::sgs_check_face_min_elevation(grid_of(g.code, nx, ny), grid_of(g.zc, nx, ny), grid_of(g.zu, nx, ny),
                                    grid_of(g.zv, nx, ny), commands::control_settings().extras.sgs_face_elevation_warning);
}

// Gives each of the four records a bed grid of nx by ny and has it filled from the matching input
// elevations. Until this has run, the readers of bed in this code fall back to those input
// elevations.
void set_sgs_depth_output_elevations(int /*log_unit*/, const rs::Workspace5& /*w*/) {
  gc::kdinit_2d_domain(1);
  const rs::Workspace5 none{};
  const boundaries_2d::Init2dDomain& d = domain_binding::init_2d_domain(1, none);
  const int nx = d.g.nx, ny = d.g.ny;
  const boundaries_2d::Init2dGrids& g = d.grids;
  sgs::SgsDomainRecords& r = sgs::sgs_domain(1);
  std::array<gc::RealGrid, 4> bed;
  sgs::SgsRecord* const records[4] = {&r.zh, &r.zc, &r.zu, &r.zv};
  for (std::size_t k = 0; k < 4; ++k) {
    // Sized before the view is made, since assign may move the storage.
    records[k]->bed.assign(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny), real(0));
    bed[k] = grid_of(whole(records[k]->bed), nx, ny);
  }
  // Same order as the records above (corners, cells, u faces, v faces), because input and result
  // are paired by position.
  const std::array<gc::RealGrid, 4> z = {grid_of(g.zh, nx, ny), grid_of(g.zc, nx, ny), grid_of(g.zu, nx, ny),
                                         grid_of(g.zv, nx, ny)};
  sgs::sgs_zareafrac_values(1, z, bed, sgs::sgs_settings(1));
}

// Points the check layer views at planes in the store and at the domain's records, so both must
// outlive the views. A domain without sub-grid records leaves them untouched.
void sgs_check_layer_arrays(int domain, cell_selection::GridCheckArrays& a, SgsCheckStore& store) {
  sgs::SgsDomainRecords& r = sgs::sgs_domain(domain);
  if (!r.zc.allocated()) return;
  const std::size_t n = static_cast<std::size_t>(r.zc.nx) * static_cast<std::size_t>(r.zc.ny);
  const int nx = r.zc.nx;
  // Sixteen planes of n values, four statistics for each of four records, allocated once so that
  // the views stay valid. Plane 4k + f holds statistic f of record k: the v faces' median (k = 2,
  // f = 2) is plane 10.
  store.statistics.assign(16 * n, 0.0);
  // Cells, u faces and v faces come first because the diagnostics loop below reuses the first
  // three entries.
  sgs::SgsRecord* const records[4] = {&r.zc, &r.zu, &r.zv, &r.zh};
  cell_selection::SgsStatistics* const stats[4] = {&a.sgs_c, &a.sgs_u, &a.sgs_v, &a.sgs_h};
  cell_selection::GridView<real>* const outs[4] = {&a.zc_out, &a.zu_out, &a.zv_out, &a.zh_out};
  const cell_selection::GridView<real>* const mins[4] = {&a.zc, &a.zu, &a.zv, &a.zh};
  for (std::size_t k = 0; k < 4; ++k) {
    const sgs::SgsRecord& rec = *records[k];
    const std::vector<real>* const fields[4] = {&rec.zcentre, &rec.zmean, &rec.zmedian, &rec.zmax};
    cell_selection::GridView<double>* const views[4] = {&stats[k]->exact, &stats[k]->average, &stats[k]->median,
                                                        &stats[k]->maximum};
    for (std::size_t f = 0; f < 4; ++f) {
      double* plane = store.statistics.data() + (4 * k + f) * n;
      // A statistic the record lacks, or holds only in part, leaves zeros in its plane.
      for (std::size_t e = 0; e < n && e < fields[f]->size(); ++e) plane[e] = static_cast<double>((*fields[f])[e]);
      *views[f] = {std::span<const double>(plane, n), nx};
    }
    // A face keeps no highest sample of its own: its first curve parameter is the height of
    // its samples above its lowest.
    if (rec.zmax.empty() && !mins[k]->empty()) {
      // The lowest sample is a depth below datum, so its sign is turned first: a stored -12.5 with
      // a first parameter of 0.8 gives a highest sample of 13.3.
      double* plane = store.statistics.data() + (4 * k + 3) * n;
      for (std::size_t e = 0; e < n && e < rec.p[0].size() && e < mins[k]->data.size(); ++e)
        plane[e] = -static_cast<double>(mins[k]->data[e]) + static_cast<double>(rec.p[0][e]);
    }
    *outs[k] = rec.bed.size() >= n ? cell_selection::GridView<real>{std::span<const real>(rec.bed.data(), n), nx}
                                   : *mins[k];
  }
  // The extended diagnostics are the elements' curve parameters: a cell's first four, a
  // face's seven.
  store.diagnostics.assign(3 * n, std::array<double, 7>{});
  cell_selection::GridRecords* const diags[3] = {&a.diag_c, &a.diag_u, &a.diag_v};
  for (std::size_t k = 0; k < 3; ++k) {
    const sgs::SgsRecord& rec = *records[k];
    std::array<double, 7>* first = store.diagnostics.data() + k * n;
    // Parameters an element does not have stay zero.
    for (std::size_t q = 0; q < 7; ++q)
      for (std::size_t e = 0; e < n && e < rec.p[q].size(); ++e) first[e][q] = static_cast<double>(rec.p[q][e]);
    *diags[k] = {nx, std::span<const std::array<double, 7>>(first, n)};
  }
  // Method C's faces keep the material ids of their samples until the hand-over numbers them.
  store.face_materials.assign(2 * n, {});
  const sgs::SgsSampleStore& samples = subgrid_preprocessing::mc_sample_store();
  cell_selection::GridLists* const lists[2] = {&a.u_materials, &a.v_materials};
  for (std::size_t k = 0; k < 2; ++k) {
    const sgs::SgsSampleTable& t = samples.tables[k + 1];
    std::vector<int>* first = store.face_materials.data() + k * n;
    // A sample table of another shape would pair ids with the wrong faces, so it is passed over
    // and the lists stay empty. Id 0 is left out of a face's list.
    if (t.nx == nx && t.records.size() == n)
      for (std::size_t e = 0; e < n; ++e)
        for (std::int32_t id : t.records[e].mat_id)
          if (id != 0) first[e].push_back(id);
    *lists[k] = {nx, std::span<const std::vector<int>>(first, n)};
  }
  // The cells' map cut-off depths, once the 2D set-up has worked them out.
  if (r.map.size() == n) a.sgs_cutoff = {std::span<const real>(r.map.data(), n), nx};
}

namespace {

// The quadtree's mesh points of the whole model (its corners, then its cells, as the mesh
// writer numbered them) take their elements' elevations: mode 1 the lowest samples, another
// mode the elevations that sub-grid depth output measures from. The water level lines' points
// after them keep theirs.
void quadtree_check_dem_values(int mode, gridded_inputs::MapMesh& mesh) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const quadtree_setup::QtMeshData& md = quadtree_setup::qt_mesh_data();
  // Limits the count to points the mesh really has; the max stops a negative node count turning
  // into a huge unsigned one. With 100 cells, 121 corners and 230 nodes, n is 221 and the last 9
  // nodes are left alone.
  const std::size_t n = std::min(q.cells.size() + q.corners.size(), static_cast<std::size_t>(std::max(mesh.n_nodes(), 0)));
  // Each node has two values, so 221 nodes span the first 442 floats.
  const std::span<float> pairs(mesh.values.data(), std::min(mesh.values.size(), 2 * n));
  cell_selection::qt_cell_values(mode, {{}, {}, md.data.sgs_out_z, md.data.sgs_out_corner}, pairs);
}

}  // namespace

// Sets the mesh nodes' first value to ground heights: mode 1 from the input elevations, another
// mode from the bed grids where they are filled.
void sgs_check_dem_values(int mode, bool quadtree, gridded_inputs::MapMesh& mesh) {
  if (quadtree) {
    quadtree_check_dem_values(mode, mesh);
    return;
  }
  gc::kdinit_2d_domain(1);
  const rs::Workspace5 none{};
  const boundaries_2d::Init2dDomain& d = domain_binding::init_2d_domain(1, none);
  const int nx = d.g.nx, ny = d.g.ny;
  sgs::SgsDomainRecords& r = sgs::sgs_domain(1);
  const gc::RealGrid zh = grid_of(d.grids.zh, nx, ny), zc = grid_of(d.grids.zc, nx, ny);
  for (std::int32_t k = 1; k <= mesh.n_nodes(); ++k) {
    const int i = mesh.cell_i(k), j = mesh.cell_j(k);
    // Nodes of kind 2 read the cell grids, the others the corner grids.
    const bool centre = mesh.kind(k) == 2;
    const gc::RealGrid& z = centre ? zc : zh;
    const sgs::SgsRecord& rec = centre ? r.zc : r.zh;
    // A node outside the grid, or a grid that came back empty, keeps the value it had.
    if (!z.contains(i, j)) continue;
    const bool bed = mode != 1 && rec.bed.size() > rec.at(i, j);
    // Depth below datum to height: a stored -3.2 is written as 3.2.
    mesh.value(k, 1) = static_cast<float>(-(bed ? rec.bed[rec.at(i, j)] : z(i, j)));
  }
}

void pull_sgs_cell_average_depths() {
  if (!commands::control_settings().extras.sgs) return;
  sgs::SgsRecord& r = sgs::sgs_domain(1).zc;
  // The pull gets a bare pointer with no length, so the buffer must already cover the grid. The
  // separate empty test catches a grid of no cells, which passes the size test as 0 < 0 is false.
  if (r.hav.size() < static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny) || r.hav.empty()) return;
  gsc::solver_exchange().pull_h_ave(r.hav.data());
}

// Turns the cell's bed depth into its lowest height (-4.5 becomes 4.5), has the conveyance worked
// out in double and narrows the results to real. The indices are not checked here, so i and j must
// lie within the cell record's grid and bed_depth must share its layout.
void sgs_hq_cell_conveyance(int log_unit, const real* bed_depth, int domain, int i, int j, real level, real& depth,
                            real& wet_fraction, real& conveyance) {
  const sgs::SgsRecord& r = sgs::sgs_domain(domain).zc;
  const double zlow = -static_cast<double>(bed_depth[r.at(i, j)]);
  const sgs::SgsConveyance c = sgs::sgs_cell_conveyance_depth(log_unit, zlow, domain, i, j, level);
  depth = static_cast<real>(c.depth);
  wet_fraction = static_cast<real>(c.wet_fraction);
  conveyance = static_cast<real>(c.integral);
}

}  // namespace kivran::grid_solver_run
