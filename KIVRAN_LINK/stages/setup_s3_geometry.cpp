/*
 * Binds a 2D domain's grids to its workspace slices, clears them, fills them from a geometry
 * control file or a legacy geometry file, and then runs the sub-grid pre-processing on the result.
 * Separately, it marks an output zone's cells: a request built from the zone's settings and the
 * map grid goes to the zone routine, which works on flags inside the workspace itself. Both parts
 * take the domain's extents and name from one shared domain record that is fetched without a
 * domain number, so that record must already describe the domain passed in.
 */
#include "stages/setup_s3_geometry.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "boundaries_2d/legacy_geometry.h"
#include "commands/control_settings.h"
#include "core/exit_state.h"
#include "core/fill_changed.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_reader.h"
#include "kivran/module_reset.h"
#include "output_formats/output_zone_cells.h"
#include "control_passes/first_pass.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_grids.h"
#include "stages/stage_services.h"
#include "subgrid_preprocessing/mc_breakline.h"
#include "subgrid_preprocessing/mc_hr_output.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_preprocess.h"

namespace kivran::stages {
namespace {

namespace gc = geometry_control;
namespace rs = kivran::run_state;

// The value of sgs_approach that turns on the sub-grid block at the end of read_domain_geometry;
// with another value the materials, elevations and breakline check are all skipped.
constexpr std::int32_t kSgsMethodC = 12;

// Does not return, and callers count on it: define_domain_output_zone forms its pointer into the
// workspace straight after the check that calls this.
[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// The legacy geometry file's view of the same grids: the wave fields are the first four
// legacy grids, the wind fields the last two, the water level the initial levels.
boundaries_2d::KgfGrids legacy_grids(const gc::KgcGrids& g) {
  auto span = [](const gc::RealGrid& r) {
    return std::span<real>(r.data, static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny));
  };
  // The spans point into the bound grids, so what the legacy reader writes through them lands in
  // the domain's own storage and nothing has to be copied back.
  boundaries_2d::KgfGrids k;
  k.code = std::span<std::int32_t>(g.code.data, static_cast<std::size_t>(g.code.nx) * static_cast<std::size_t>(g.code.ny));
  k.zh = span(g.zh);
  k.zc = span(g.zc);
  k.zu = span(g.zu);
  k.zv = span(g.zv);
  k.weir_u = span(g.wrf[0]);
  k.weir_v = span(g.wrf[1]);
  k.friction = span(g.fric);
  k.coefficients = span(g.cnm);
  for (std::size_t p = 0; p < 4; ++p) k.wave[p] = span(g.legacy[p]);
  for (std::size_t p = 0; p < 2; ++p) k.wind[p] = span(g.legacy[4 + p]);
  k.h = span(g.iwl);
  k.bed_copy = span(g.zc_as_read);
  return k;
}

// Used by both routes to a legacy file, the "Read KGF" command and a domain whose geometry file is
// itself a legacy one, so the two read under the same switches. The settings are looked up at each
// call.
boundaries_2d::KgfOptions legacy_options() {
  const commands::ControlSettings& cs = commands::control_settings();
  boundaries_2d::KgfOptions o;
  o.wave_stresses = cs.end_stage.wave_radiation_stresses_on;
  o.weir_flow = cs.end_stage.weirs_on;
  return o;
}

}  // namespace

// The "Read KGF" command of a geometry control file: the file open on `unit`.
void read_legacy_into(int unit, int log_unit, gc::KgcGrids& grids) {
  boundaries_2d::KgfGrids k = legacy_grids(grids);
  int u = unit;
  boundaries_2d::kdrdgeof(u, log_unit, gc::domain_2d(), k, legacy_options());
}

namespace {
// A grid of fresh pages cleared to zero stays unwritten until a reader or the start state
// writes it: the grids of the features a model does not use take no memory.
template <class T>
void clear_grid(const gc::GridView<T>& g, T v) {
  // A grid with no storage bound is passed over, so the caller can hand in the whole set whatever
  // the model uses.
  if (g.data != nullptr)
    core::fill_changed(std::span<T>(g.data, static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny)), v);
}
}  // namespace

void grid_pass_s3(const gc::KgcGrids& g, bool classic) {
  for (const gc::RealGrid* r : {&g.zh, &g.zc, &g.zu, &g.zv, &g.zc_as_read, &g.fric, &g.cnm, &g.iwl, &g.srf})
    clear_grid(*r, real(0));
  for (const auto* pair : {&g.wrf, &g.cwf, &g.flc, &g.fc_bc})
    for (const gc::RealGrid& r : *pair) clear_grid(r, real(0));
  for (const gc::RealGrid& r : g.legacy) clear_grid(r, real(0));
  for (const gc::RealGrid& r : g.soil_values) clear_grid(r, real(0));
  clear_grid(g.code, std::int32_t{0});
  for (const gc::IntGrid& m : g.mat) clear_grid(m, std::int32_t{0});
  clear_grid(g.soil, std::int32_t{0});
  // Has to follow the general clear, which has just set these same two grids to 0. With -1 an
  // opening that was never given stays distinct from one given as 0.
  if (classic)
    for (const gc::RealGrid& r : g.fc_bc) r.fill(real(-1));
}

// The order is fixed: bind, clear, read, keep the tables, then pre-process. Clearing after the
// read would wipe the geometry, and the sub-grid steps need the grids already filled.
void read_domain_geometry(int domain, int log_unit, const rs::Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  gc::KgcGrids grids = rs::bind_domain_grids(domain, w);
  const bool classic = cs.solver_select == 1;
  if (classic && !cs.solver.gpu_solver) rs::release_classic_unused_slices(domain, w);
  grid_pass_s3(grids, classic);

  const std::string file = core::at1(cs.files.geometry_control_file, static_cast<std::size_t>(domain));
  const std::string trimmed(core::trim(file));
  // The name is trimmed first so that trailing blanks do not become part of the extension, and
  // case is ignored: "a.KGF" and "a.kgf" both count as legacy files.
  const bool legacy = core::str_equal_nocase(core::file_extension(trimmed), ".kgf");
  bool detailed = false;
  if (!legacy) {
    gc::kdrdgcf(grids, log_unit);
  } else if (classic) {
    int unit = 0;
    core::open_unit(unit, "UI", trimmed, 0);
    boundaries_2d::KgfGrids k = legacy_grids(grids);
    detailed = boundaries_2d::kdrdgeof(unit, log_unit, gc::domain_2d(), k, legacy_options()).detailed;
    // The file holds the active window only: the cells around it take the resistance of the
    // nearest window cell, as the padded grid's every cell needs one.
    const gc::Domain2D& dom = gc::domain_2d();
    // Clamping sends each index to the nearest window row or column. With window rows 3 to 10, row
    // 1 takes row 3, row 12 takes row 10 and row 5 keeps its own value; a corner cell takes the
    // window's corner. Window cells map to themselves, so the copy can run in place in either
    // direction.
    for (const gc::RealGrid* r : {&grids.cnm, &grids.fric})
      if (r->data != nullptr)
        for (int j = 1; j <= dom.ny; ++j)
          for (int i = 1; i <= dom.nx; ++i)
            (*r)(i, j) = (*r)(std::clamp(i, dom.first_row, dom.last_row), std::clamp(j, dom.first_col, dom.last_col));
  }
  // Runs for both file formats. The second argument tells them apart, and the third can be true
  // only when the legacy reader reported it.
  domain_binding::keep_domain_geometry_tables(domain, !legacy, detailed);

  // Sub-grid elevations are pre-processed per domain once the geometry is in.
  if (cs.extras.sgs && cs.extras.sgs_approach == kSgsMethodC) {
    // The faces' sample materials first: the fit leaves them for the hand-over.
    if (cs.extras.sgs_material && cs.extras.sgs_material_approach == 2) {
      subgrid_preprocessing::sgs_materials_to_cells(log_unit, grids);
      subgrid_preprocessing::sgs_vx_mat_grid_to_faces(log_unit);
    }
    // Comes before the two optional steps below, which work on what the elevation pass has
    // prepared.
    subgrid_preprocessing::sgs_pre_proc_elev(log_unit, domain, gc::domain_2d().name, grids);
    if (cs.map_output.hr_grid_output_use_face_elevation) subgrid_preprocessing::sgs_faces_to_cell_edges(log_unit);
    // The comparison is strict, so a delta of 0 or of exactly 0.001 leaves the breakline check
    // out.
    if (cs.extras.sgs_breakline_detection_delta > real(0.001))
      subgrid_preprocessing::sgs_breakline_check(log_unit, gc::domain_2d().name, grids);
  }
}

// Collects the bed values of the active window only, with i running fastest. Cells the grid does
// not contain are skipped, so the list can be shorter than the window and an entry's place does
// not identify its cell. An empty grid gives an empty list.
std::vector<real> domain_instability_elevations(int domain, const rs::Workspace5& w) {
  (void)w;
  const gc::KgcGrids& g = rs::domain_geometry(domain);
  std::vector<real> z;
  if (g.zc.empty()) return z;
  const gc::Domain2D& dom = gc::domain_2d();
  for (int j = dom.first_col; j <= dom.last_col; ++j)
    for (int i = dom.first_row; i <= dom.last_row; ++i)
      if (g.zc.contains(i, j)) z.push_back(g.zc(i, j));
  return z;
}

void define_domain_output_zone(int zone, int domain, const rs::Workspace5& w) {
  const gc::Domain2D& dom = gc::domain_2d();
  // One factor is widened before multiplying, so the cell count is formed in 64 bits.
  const std::int64_t c = static_cast<std::int64_t>(dom.nx) * dom.ny;
  const rs::WorkspaceLayout& layout = rs::setup_s2_state().layout;
  const std::string slice = rs::zone_flags_slice(zone);
  if (w.l == nullptr || c <= 0 || layout.size_of(slice, domain) < c)
    stop("ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
         "2D Domain = " + std::string(core::trim(dom.name)));
  // Layout offsets count from 1, so offset 1 is w.l[0]. The size check above guarantees that the c
  // flags from there stay inside the zone's slice.
  const std::span<logical4> flags(w.l + (layout.offset(slice, domain) - 1), static_cast<std::size_t>(c));
  output_formats::define_output_zones(domain, dom, zone_cell_request(zone), flags,
                                      output_formats::output_zone_cells().zone(zone));
}

// A zone number outside 1 to the zone count is accepted: the layer stays blank and the
// high-resolution fields keep their defaults, while the map grid's extent and offsets are still
// filled in.
output_formats::ZoneCellRequest zone_cell_request(int zone) {
  commands::ControlSettings& cs = commands::control_settings();
  output_formats::ZoneCellRequest req;
  if (zone >= 1 && zone <= cs.output_zone_count()) {
    // The folder is joined only to a layer that was named. Joining it to a blank name would make
    // the request look as if it had a layer, and the zone would no longer cover every cell.
    const std::string layer(core::trim(cs.zone(zone).map.gis_file));
    if (!layer.empty())
      req.layer = core::path_join(control_passes::control_file_run().control_folder, layer);
    req.high_res = cs.zone(zone).map.hr_cell_size > real(0);
    req.hr_dx = req.hr_dy = static_cast<double>(cs.zone(zone).map.hr_cell_size);
  }
  const rs::MapGrid& m = rs::setup_s2_state().map_grid;
  req.model = {m.xmin, m.xmax, m.ymin, m.ymax, m.xo, m.yo, m.dxo, m.dyo,
               1, static_cast<std::int32_t>(m.cols), 1, static_cast<std::int32_t>(m.rows), m.xo, m.yo};
  req.origin_offset_x = m.x_offset;
  req.origin_offset_y = m.y_offset;
  return req;
}

}  // namespace kivran::stages
