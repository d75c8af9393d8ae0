#include "stages/setup_s3_geometry.h"

#include <algorithm>
#include <map>
#include <span>
#include <string>

#include "boundaries_2d/legacy_geometry.h"
#include "commands/control_settings.h"
#include "core/exit_state.h"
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
#include "stages/init_2d_adapter.h"
#include "run_state/setup_s2_state.h"
#include "stages/stage_services.h"
#include "subgrid_preprocessing/mc_breakline.h"
#include "subgrid_preprocessing/mc_hr_output.h"
#include "subgrid_preprocessing/mc_materials.h"
#include "subgrid_preprocessing/mc_preprocess.h"

namespace kivran::stages {
namespace {

namespace gc = geometry_control;

constexpr std::int32_t kSgsMethodC = 12;

// The fields of a domain that have no full-size slice in this run, and the grids last bound.
struct DomainGeometry {
  std::map<WsField, std::vector<real>> reals;
  std::map<WsField, std::vector<std::int32_t>> ints;
  std::vector<std::int32_t> cell_on;
  std::map<WsField, bool> in_workspace;
  gc::KgcGrids grids;
};

std::map<int, DomainGeometry>& geometry_store() {
  static std::map<int, DomainGeometry> s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { geometry_store().clear(); });

[[noreturn]] void stop(std::string_view line1, std::string_view line2 = {}) {
  core::post_message(1, line1, line2);
  core::gis_exits();
}

// Padded cells of the domain as the layout sized them; the current domain's grid must agree.
std::int64_t domain_cells(int domain) {
  const WorkspaceLayout& layout = setup_s2_state().layout;
  const std::int64_t c = layout.size_of(std::string(ws_field_slice(WsField::kZH).slice), domain);
  const gc::Domain2D& dom = gc::domain_2d();
  const std::int64_t grid = static_cast<std::int64_t>(dom.nx) * static_cast<std::int64_t>(dom.ny);
  if (c <= 0 || grid != c)
    stop("ERROR 0098 - The 2D domain's workspace does not match its grid.",
         "2D Domain = " + std::string(core::trim(dom.name)));
  return c;
}

// The legacy geometry file's view of the same grids: the wave fields are the first four
// legacy grids, the wind fields the last two, the water level the initial levels.
boundaries_2d::KgfGrids legacy_grids(const gc::KgcGrids& g) {
  auto span = [](const gc::RealGrid& r) {
    return std::span<real>(r.data, static_cast<std::size_t>(r.nx) * static_cast<std::size_t>(r.ny));
  };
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

boundaries_2d::KgfOptions legacy_options() {
  const commands::ControlSettings& cs = commands::control_settings();
  boundaries_2d::KgfOptions o;
  o.wave_stresses = cs.end_stage.wave_radiation_stresses_on;
  o.weir_flow = cs.end_stage.weirs_on;
  return o;
}

}  // namespace

// The "Read KGF" command of a geometry control file: the file open on `unit`.
void forget_domain_geometry() { geometry_store().clear(); }

void read_legacy_into(int unit, int log_unit, gc::KgcGrids& grids) {
  boundaries_2d::KgfGrids k = legacy_grids(grids);
  int u = unit;
  boundaries_2d::kdrdgeof(u, log_unit, gc::domain_2d(), k, legacy_options());
}

namespace {

template <class T>
gc::GridView<T> view_at(T* base, std::int64_t offset, int plane, const gc::Domain2D& dom) {
  const std::int64_t c = static_cast<std::int64_t>(dom.nx) * dom.ny;
  return gc::GridView<T>{base + (offset - 1) + plane * c, dom.nx, dom.ny};
}

}  // namespace

gc::KgcGrids bind_domain_grids(int domain, const Workspace5& w) {
  const std::int64_t c = domain_cells(domain);
  const gc::Domain2D& dom = gc::domain_2d();
  const WorkspaceLayout& layout = setup_s2_state().layout;
  DomainGeometry& g = geometry_store()[domain];

  auto bind_real = [&](WsField f, int plane = 0) -> gc::RealGrid {
    const WsFieldSlice& s = ws_field_slice(f);
    const std::string name(s.slice);
    const bool full = w.a != nullptr && layout.size_of(name, domain) >= s.planes * c;
    g.in_workspace[f] = full;
    if (full) return view_at(w.a, layout.offset(name, domain), plane, dom);
    std::vector<real>& v = g.reals[f];
    v.assign(static_cast<std::size_t>(s.planes * c), real(0));
    return gc::RealGrid{v.data() + plane * c, dom.nx, dom.ny};
  };
  auto bind_int = [&](WsField f, int plane = 0) -> gc::IntGrid {
    const WsFieldSlice& s = ws_field_slice(f);
    const std::string name(s.slice);
    const bool full = w.ia != nullptr && layout.size_of(name, domain) >= s.planes * c;
    g.in_workspace[f] = full;
    if (full) return view_at(w.ia, layout.offset(name, domain), plane, dom);
    std::vector<std::int32_t>& v = g.ints[f];
    if (plane == 0) v.assign(static_cast<std::size_t>(s.planes * c), 0);
    return gc::IntGrid{v.data() + plane * c, dom.nx, dom.ny};
  };

  gc::KgcGrids k;
  k.code = bind_int(WsField::kCode);
  k.zh = bind_real(WsField::kZH);
  k.zc = bind_real(WsField::kZC);
  k.zu = bind_real(WsField::kZU);
  k.zv = bind_real(WsField::kZV);
  k.zc_as_read = bind_real(WsField::kZCAsRead);
  k.fric = bind_real(WsField::kFric);
  k.cnm = bind_real(WsField::kCnM);
  k.iwl = bind_real(WsField::kIWL);
  k.srf = bind_real(WsField::kSRF);
  k.wrf = {bind_real(WsField::kWrFU), bind_real(WsField::kWrFV)};
  k.cwf = {bind_real(WsField::kCwfU), bind_real(WsField::kCwfV)};
  k.flc = {bind_real(WsField::kFlcU), bind_real(WsField::kFlcV)};
  k.fc_bc = {bind_real(WsField::kFcOpenU), bind_real(WsField::kFcOpenV)};
  const WsField legacy[6] = {WsField::kLegacy1, WsField::kLegacy2, WsField::kLegacy3,
                             WsField::kLegacy4, WsField::kLegacy5, WsField::kLegacy6};
  for (int p = 0; p < 6; ++p) k.legacy[static_cast<std::size_t>(p)] = bind_real(legacy[p]);
  // Multi-plane fields: the first call sizes the storage, the later planes view into it.
  k.mat[0] = bind_int(WsField::kMaterial, 0);
  for (int p = 1; p < 3; ++p) {
    k.mat[static_cast<std::size_t>(p)] =
        g.in_workspace[WsField::kMaterial]
            ? view_at(w.ia, layout.offset(std::string(ws_field_slice(WsField::kMaterial).slice), domain), p, dom)
            : gc::IntGrid{g.ints[WsField::kMaterial].data() + p * c, dom.nx, dom.ny};
  }
  k.soil = bind_int(WsField::kSoil);
  k.soil_values[0] = bind_real(WsField::kSoilValues, 0);
  for (int p = 1; p < 4; ++p) {
    k.soil_values[static_cast<std::size_t>(p)] =
        g.in_workspace[WsField::kSoilValues]
            ? view_at(w.a, layout.offset(std::string(ws_field_slice(WsField::kSoilValues).slice), domain), p, dom)
            : gc::RealGrid{g.reals[WsField::kSoilValues].data() + p * c, dom.nx, dom.ny};
  }
  // Which cells the check layers draw: the reader's own flags, not a workspace field.
  g.cell_on.assign(static_cast<std::size_t>(c), 0);
  k.cell_on = gc::IntGrid{g.cell_on.data(), dom.nx, dom.ny};
  g.grids = k;

  gc::Domain2D& d = gc::domain_2d();
  auto off = [&](WsField f) {
    return g.in_workspace[f] ? static_cast<long>(layout.offset(std::string(ws_field_slice(f).slice), domain)) : 0L;
  };
  d.offsets[gc::kFieldZC] = off(WsField::kZC);
  d.offsets[gc::kFieldZU] = off(WsField::kZU);
  d.offsets[gc::kFieldZV] = off(WsField::kZV);
  d.offsets[gc::kFieldZH] = off(WsField::kZH);
  d.offsets[gc::kFieldCode] = off(WsField::kCode);
  d.offsets[gc::kFieldMaterial] = off(WsField::kMaterial);
  return k;
}

bool field_in_workspace(int domain, WsField f) {
  const auto it = geometry_store().find(domain);
  if (it == geometry_store().end()) return false;
  const auto jt = it->second.in_workspace.find(f);
  return jt != it->second.in_workspace.end() && jt->second;
}

const gc::KgcGrids& domain_geometry(int domain) {
  static const gc::KgcGrids none{};
  const auto it = geometry_store().find(domain);
  return it == geometry_store().end() ? none : it->second.grids;
}

void grid_pass_s3(const gc::KgcGrids& g, bool classic) {
  for (const gc::RealGrid* r : {&g.zh, &g.zc, &g.zu, &g.zv, &g.zc_as_read, &g.fric, &g.cnm, &g.iwl, &g.srf})
    r->fill(real(0));
  for (const auto* pair : {&g.wrf, &g.cwf, &g.flc, &g.fc_bc})
    for (const gc::RealGrid& r : *pair) r.fill(real(0));
  for (const gc::RealGrid& r : g.legacy) r.fill(real(0));
  for (const gc::RealGrid& r : g.soil_values) r.fill(real(0));
  g.code.fill(0);
  for (const gc::IntGrid& m : g.mat) m.fill(0);
  g.soil.fill(0);
  if (classic)
    for (const gc::RealGrid& r : g.fc_bc) r.fill(real(-1));
}

void read_domain_geometry(int domain, int log_unit, const Workspace5& w) {
  const commands::ControlSettings& cs = commands::control_settings();
  gc::KgcGrids grids = bind_domain_grids(domain, w);
  const bool classic = cs.solver_select == 1;
  grid_pass_s3(grids, classic);

  const std::string file = core::at1(cs.files.geometry_control_file, static_cast<std::size_t>(domain));
  const std::string trimmed(core::trim(file));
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
    for (const gc::RealGrid* r : {&grids.cnm, &grids.fric})
      if (r->data != nullptr)
        for (int j = 1; j <= dom.ny; ++j)
          for (int i = 1; i <= dom.nx; ++i)
            (*r)(i, j) = (*r)(std::clamp(i, dom.first_row, dom.last_row), std::clamp(j, dom.first_col, dom.last_col));
  }
  keep_domain_geometry_tables(domain, !legacy, detailed);

  // Sub-grid elevations are pre-processed per domain once the geometry is in.
  if (cs.extras.sgs && cs.extras.sgs_approach == kSgsMethodC) {
    // The faces' sample materials first: the fit leaves them for the hand-over.
    if (cs.extras.sgs_material && cs.extras.sgs_material_approach == 2) {
      subgrid_preprocessing::sgs_materials_to_cells(log_unit, grids);
      subgrid_preprocessing::sgs_vx_mat_grid_to_faces(log_unit);
    }
    subgrid_preprocessing::sgs_pre_proc_elev(log_unit, domain, gc::domain_2d().name, grids);
    if (cs.map_output.hr_grid_output_use_face_elevation) subgrid_preprocessing::sgs_faces_to_cell_edges(log_unit);
    if (cs.extras.sgs_breakline_detection_delta > real(0.001))
      subgrid_preprocessing::sgs_breakline_check(log_unit, gc::domain_2d().name, grids);
  }
}

std::vector<real> domain_instability_elevations(int domain, const Workspace5& w) {
  (void)w;
  const gc::KgcGrids& g = domain_geometry(domain);
  std::vector<real> z;
  if (g.zc.empty()) return z;
  const gc::Domain2D& dom = gc::domain_2d();
  for (int j = dom.first_col; j <= dom.last_col; ++j)
    for (int i = dom.first_row; i <= dom.last_row; ++i)
      if (g.zc.contains(i, j)) z.push_back(g.zc(i, j));
  return z;
}

void define_domain_output_zone(int zone, int domain, const Workspace5& w) {
  const gc::Domain2D& dom = gc::domain_2d();
  const std::int64_t c = static_cast<std::int64_t>(dom.nx) * dom.ny;
  const WorkspaceLayout& layout = setup_s2_state().layout;
  const std::string slice = zone_flags_slice(zone);
  if (w.l == nullptr || c <= 0 || layout.size_of(slice, domain) < c)
    stop("ERROR 0097 - Output zone cell flags are smaller than the 2D domain's grid.",
         "2D Domain = " + std::string(core::trim(dom.name)));
  const std::span<logical4> flags(w.l + (layout.offset(slice, domain) - 1), static_cast<std::size_t>(c));
  output_formats::define_output_zones(domain, dom, zone_cell_request(zone), flags,
                                      output_formats::output_zone_cells().zone(zone));
}

output_formats::ZoneCellRequest zone_cell_request(int zone) {
  commands::ControlSettings& cs = commands::control_settings();
  output_formats::ZoneCellRequest req;
  if (zone >= 1 && zone <= cs.output_zone_count()) {
    const std::string layer(core::trim(cs.zone(zone).map.gis_file));
    if (!layer.empty())
      req.layer = core::path_join(control_passes::control_file_run().control_folder, layer);
    req.high_res = cs.zone(zone).map.hr_cell_size > real(0);
    req.hr_dx = req.hr_dy = static_cast<double>(cs.zone(zone).map.hr_cell_size);
  }
  const MapGrid& m = setup_s2_state().map_grid;
  req.model = {m.xmin, m.xmax, m.ymin, m.ymax, m.xo, m.yo, m.dxo, m.dyo,
               1, static_cast<std::int32_t>(m.cols), 1, static_cast<std::int32_t>(m.rows), m.xo, m.yo};
  req.origin_offset_x = m.x_offset;
  req.origin_offset_y = m.y_offset;
  return req;
}

}  // namespace kivran::stages
