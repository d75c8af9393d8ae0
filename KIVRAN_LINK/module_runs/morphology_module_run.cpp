#include "module_runs/morphology_module_run.h"
// Module data: the workspace arrays the module's slices live in and the output time's
// domain lists, kept for the run (reset below).

#include <algorithm>
#include <vector>

#include "classic_solver/solver_grid.h"
#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/map_state.h"
#include "mor_exports.h"
#include "domain_binding/bc_reader_adapter.h"
#include "domain_binding/domain_fields.h"

namespace kivran::module_runs {

namespace db = kivran::domain_binding;
namespace gc = geometry_control;
namespace mo = map_output;
namespace rs = kivran::run_state;

namespace {

struct MorphologyLink {
  rs::Workspace5 w;
  bool header_written = false;
  bool started = false;
  bool bed_moves = false;  // the domains' inputs were read: a classic run
  // The output time's node lists of the domains whose flags are written.
  struct DomainNodes {
    std::vector<std::int32_t> i, j;
    int first_i = 1, first_j = 1, last_i = 0, last_j = 0;
    bool morphology = false;
  };
  std::vector<DomainNodes> nodes;
  // Per domain [d - 1]: the cells that carry a boundary line, one flag per padded cell.
  std::vector<std::vector<logical4>> boundary;
};
MorphologyLink& link() {
  static MorphologyLink l;
  return l;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { link() = MorphologyLink{}; });

char kNoText[4] = {' ', ' ', ' ', ' '};

bool morphology_in(int domain) {
  const commands::ControlSettings& cs = commands::control_settings();
  return cs.modules.morphology_active && domain >= 1 &&
         core::at1(cs.modules.morphology_in_domain, static_cast<std::size_t>(domain));
}

int n_domains() { return commands::control_settings().domains.two_d_domain_count; }

// The mesh cells of a domain's output window that the bed-change flags cover.
std::int32_t flag_cells(const mo::MapDomainInput& in) {
  std::int32_t n = 0;
  for (int i = in.out_i_first; i <= in.out_i_last; ++i)
    for (int j = in.out_j_first; j <= in.out_j_last; ++j)
      if (in.at(i, j) < in.code.size() && in.code[in.at(i, j)] != 0) ++n;
  return n;
}

// The mesh nodes of a domain, in the mesh's order: on a corners-only mesh the output points
// that are cell corners, else every output point of the domain.
struct MeshNodeList {
  std::vector<std::int32_t> i, j;
};
void mesh_node_list(const mo::MapDomainInput& in, MeshNodeList& out) {
  out.i.clear();
  out.j.clear();
  const mo::MapZones& z = mo::map_zones();
  const int resolution = z.zones.empty() ? 0 : z.zones.front().gux_resolution;
  const bool every_point = resolution == 1 || resolution == 3;
  std::size_t n = std::min(in.points_i.size(), in.points_j.size());
  if (!z.zones.empty()) {
    const std::vector<std::int32_t>& counts = z.zones.front().domain_points;
    const std::size_t d = static_cast<std::size_t>(in.domain - 1);
    if (d < counts.size()) n = std::min(n, static_cast<std::size_t>(std::max(counts[d], 0)));
  }
  for (std::size_t q = 0; q < n; ++q) {
    if (!every_point && q < in.points_kind.size() && in.points_kind[q] == 2) continue;
    out.i.push_back(in.points_i[q]);
    out.j.push_back(in.points_j[q]);
  }
}

// The output counts over every domain, from what the map output holds of them.
void output_counts(std::int32_t& values, std::int32_t& flags) {
  values = flags = 0;
  mo::MapWriters& w = mo::map_writers();
  if (w.domain_input == nullptr) return;
  const mo::MapZones& z = mo::map_zones();
  const int resolution = z.zones.empty() ? 0 : z.zones.front().gux_resolution;
  const std::vector<std::int32_t>* laid_out = nullptr;
  if (!z.zones.empty()) laid_out = resolution == 1 || resolution == 3 ? &z.zones.front().domain_points
                                                                        : &z.zones.front().domain_corners;
  for (int d = 1; d <= n_domains(); ++d) {
    mo::MapDomainInput in;
    if (!w.domain_input(d, in)) continue;
    flags += flag_cells(in);
    const std::size_t k = static_cast<std::size_t>(d - 1);
    if (laid_out != nullptr && k < laid_out->size()) {
      values += (*laid_out)[k];
    } else {
      MeshNodeList nodes;
      mesh_node_list(in, nodes);
      values += static_cast<std::int32_t>(nodes.i.size());
    }
  }
}

void initialise_counts() {
  std::int32_t values = 0, flags = 0;
  output_counts(values, flags);
  const mo::MapRunSettings& m = mo::map_run_settings();
  const std::int32_t gauge = m.gauge_levels ? 1 : 0, spare = 0;
  const double cutoff = m.map_cutoff_depth;
  KDMOR_INITIALISE_S2(&gauge, &cutoff, &spare, &spare, &values, &flags);
}

struct DomainFields {
  std::span<real> zc, zu, zv, zh, h, u, v;
  std::span<std::int32_t> code, wet, hbc, fbc;
};

DomainFields fields_of(int domain, const rs::Workspace5& w, const classic_solver::SolverGrid& g) {
  DomainFields f;
  f.zc = db::real_field(domain, rs::WsField::kZC, w, g);
  f.zu = db::real_field(domain, rs::WsField::kZU, w, g);
  f.zv = db::real_field(domain, rs::WsField::kZV, w, g);
  f.zh = db::real_field(domain, rs::WsField::kZH, w, g);
  f.code = db::int_field(domain, rs::WsField::kCode, w, g);
  return f;
}

// One call of the bed update, with the three stage flags.
void call_kdmorphology(bool setup, bool start, bool skip, const logical4* wet, const logical4* boundary, const real* h,
                       const real* u, const real* v, real* zh, real* zc, real* zu, real* zv,
                       const classic_solver::SolverGrid& g, real dx, real dy, real dt, int domain) {
  const logical4 s1 = to_logical4(setup), s2 = to_logical4(start), s3 = to_logical4(skip), off = kFalse4;
  const std::int32_t nx = g.nx, ny = g.ny, i1 = g.i1, j1 = g.j1, i2 = g.i2, j2 = g.j2, dom = domain, zero = 0;
  const real one = real(1), none = real(0);
  const real cell = dx;
  MorphologyLink& l = link();
  KDMORPHOLOGY(&s1, &s2, &s3, wet, boundary, h, u, v, zh, zc, zu, zv, &nx, &ny, &i1, &j1, &i2, &j2, &cell, &dx, &dy,
               &none, &dt, &off, &one, &none, &none, &zero, &none, &none, &none, &none, l.w.a, l.w.ia, l.w.l, l.w.d,
               l.w.c != nullptr ? l.w.c : kNoText, &dom, 4);
}

// The cells of domain d through whose faces sediment crosses an open boundary: the cells of
// a boundary line and the cells beside a boundary cell (code 2), whose water the solver does
// not compute. A face toward such a cell carries the transport of the cell's own flow.
const std::vector<logical4>& boundary_cells(int domain, const classic_solver::SolverGrid& g,
                                            std::span<const std::int32_t> code) {
  MorphologyLink& l = link();
  const std::size_t k = static_cast<std::size_t>(domain - 1);
  if (l.boundary.size() <= k) l.boundary.resize(k + 1);
  std::vector<logical4>& mask = l.boundary[k];
  if (mask.size() == g.cells()) return mask;
  std::vector<char> edge(g.cells(), 0);
  for (std::size_t c = 0; c < g.cells() && c < code.size(); ++c) edge[c] = code[c] == 2;
  const std::vector<boundaries_2d::BcSlots>& all = db::domain_bc_slots();
  if (k < all.size())
    for (const boundaries_2d::BcKind kind : {boundaries_2d::kHT, boundaries_2d::kHS, boundaries_2d::kHQ,
                                             boundaries_2d::kQT, boundaries_2d::kQC, boundaries_2d::kVT,
                                             boundaries_2d::kVC, boundaries_2d::kVG})
      for (const boundaries_2d::BcSlot& c : all[k][kind])
        if (g.inside(c.i, c.j)) edge[g.at(c.i, c.j)] = 1;
  mask.assign(g.cells(), kFalse4);
  for (int j = 1; j <= g.ny; ++j)
    for (int i = 1; i <= g.nx; ++i) {
      bool near = edge[g.at(i, j)] != 0;
      for (const auto& [ni, nj] : {std::pair{i - 1, j}, {i + 1, j}, {i, j - 1}, {i, j + 1}})
        near = near || (g.inside(ni, nj) && edge[g.at(ni, nj)] != 0);
      if (near) mask[g.at(i, j)] = kTrue4;
    }
  return mask;
}

}  // namespace

void morphology_start(const commands::EndStageServices::ModuleStart& s) {
  const logical4 save_check = to_logical4(s.save_date_check), save_error = to_logical4(s.save_date_error),
                 projection_error = to_logical4(s.projection_check_error);
  const std::string none;
  KDMOR_INITIALISE_S1(s.control_file.data(), s.output_prefix.data(), s.log_prefix.data(), &save_check,
                      s.save_extension.data(), &save_error, s.check_file_prefix.data(), none.data(),
                      s.mi_projection.data(), &projection_error, s.control_file.size(), s.output_prefix.size(),
                      s.log_prefix.size(), s.save_extension.size(), s.check_file_prefix.size(), none.size(),
                      s.mi_projection.size());
  link().started = true;
}

void morphology_setup_s2(bool morphology, int domain, std::int64_t np, std::int64_t mp, std::int64_t next[5]) {
  const logical4 on = to_logical4(morphology);
  const std::int32_t d = domain, nx = static_cast<std::int32_t>(np), ny = static_cast<std::int32_t>(mp);
  KDMOR_SETUP_S2(&on, &d, &nx, &ny, &next[0], &next[1], &next[2], &next[3], &next[4]);
}

void initialise_morphology(const rs::Workspace5& w) {
  MorphologyLink& l = link();
  l.w = w;
  const commands::ControlSettings& cs = commands::control_settings();
  // Only the classic scheme lays out the module's slices and moves the bed; on the grid
  // solver the module keeps its start (its log, workspace and bed-change file) and the run
  // goes on without it.
  if (cs.solver_select != 1) return;
  l.bed_moves = true;
  const int n = n_domains();
  for (int d = 1; d <= n; ++d) {
    if (!morphology_in(d)) continue;
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const std::string mcf = core::trimmed(core::at1(cs.modules.morphology_control_file, static_cast<std::size_t>(d)));
    const std::int32_t domain = d, count = n, nx = dom.nx, ny = dom.ny, last_i = dom.last_row, last_j = dom.last_col,
                       cells_i = dom.n_rows, cells_j = dom.n_cols, oi = dom.offset_i, oj = dom.offset_j;
    const double size_j = dom.cell_a, size_i = dom.cell_b, angle = dom.angle, x0 = dom.x0, y0 = dom.y0;
    KDMOR_RDINPF(mcf.data(), &domain, &count, &nx, &ny, &last_i, &last_j, &cells_i, &cells_j, &oi, &oj, &size_j,
                 &size_i, &angle, &x0, &y0, w.a, w.ia, w.l, w.d, w.c != nullptr ? w.c : kNoText, mcf.size(), 4);
  }
  initialise_counts();
  for (int d = 1; d <= n; ++d) {
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
    DomainFields f = fields_of(d, w, g);
    const logical4 on = to_logical4(morphology_in(d));
    const std::int32_t domain = d, count = n, nx = g.nx, ny = g.ny, i1 = g.i1, j1 = g.j1, i2 = g.i2, j2 = g.j2,
                       oi = dom.offset_i, oj = dom.offset_j;
    const double x0 = dom.x0, y0 = dom.y0, a = dom.a, b = dom.b;
    KDMOR_WRMIFF(&domain, &count, &on, f.code.data(), f.zc.data(), &nx, &ny, &i1, &j1, &i2, &j2, &oi, &oj, &x0, &y0,
                 &a, &b, w.a, w.ia, w.l, w.d, w.c != nullptr ? w.c : kNoText, 4);
  }
  for (int d = 1; d <= n; ++d) {
    if (!morphology_in(d)) continue;
    gc::kdinit_2d_domain(d);
    const gc::Domain2D& dom = gc::domain_2d();
    const classic_solver::SolverGrid g = classic_solver::SolverGrid::of(dom);
    DomainFields f = fields_of(d, w, g);
    const std::vector<logical4> flags(g.cells(), kFalse4);
    call_kdmorphology(true, true, false, flags.data(), flags.data(), f.zc.data(), f.zc.data(), f.zc.data(),
                      f.zh.data(), f.zc.data(), f.zu.data(), f.zv.data(), g, static_cast<real>(dom.cell_a),
                      static_cast<real>(dom.cell_b), real(1), d);
  }
}

void morphology_domain_current(std::int32_t* domain) { KDMOR_INIT_2D_DOMAIN(domain); }

void morphology_run_start(int domain) {
  const classic_solver::SolverGrid g{1, 1, 1, 0, 1, 0};
  logical4 flag = kFalse4;
  real cell = real(0);
  call_kdmorphology(false, true, false, &flag, &flag, &cell, &cell, &cell, &cell, &cell, &cell, &cell, g, real(1),
                    real(1), real(1), domain);
}

void morphology_sweep(classic_solver::ClassicDomain<real>& d) {
  const classic_solver::SolverGrid& g = d.g;
  if (d.u_sweep) {
    logical4 flag = kFalse4;
    real cell = real(0);
    call_kdmorphology(false, false, true, &flag, &flag, &cell, &cell, &cell, &cell, &cell, &cell, &cell, g, d.s.dx,
                      d.s.dy, d.s.dt, d.number);
    return;
  }
  const std::vector<logical4>& boundary = boundary_cells(d.number, g, d.f.code);
  auto writable = [](std::span<const real> s) { return const_cast<real*>(s.data()); };
  // The levels and velocities of the U sweep just taken.
  call_kdmorphology(false, false, false, d.f.cwet.data(), boundary.data(), d.f.h1.data(), d.f.u1.data(),
                    d.f.v1.data(), writable(d.f.dh), writable(d.f.dc), writable(d.f.du), writable(d.f.dv), g, d.s.dx,
                    d.s.dy, d.s.dt, d.number);
}

void morphology_map_header(const std::string& prefix) {
  MorphologyLink& l = link();
  if (l.header_written || !l.started || !l.bed_moves) return;
  l.header_written = true;
  initialise_counts();
  std::string name = core::trimmed(prefix);
  const std::size_t slash = name.find_last_of("/\\");
  if (slash != std::string::npos) name = name.substr(slash + 1);
  KDMOR_WRGUXF_WRITE_HEADER(name.data(), name.size());
}

void morphology_map_step(const mo::MapCall& call, const mo::MapDomainInput& in) {
  MorphologyLink& l = link();
  if (!l.header_written) return;
  const std::int32_t domain = in.domain, count = in.n_domains, skip = 0, nx = in.nx, ny = in.ny,
                     i1 = in.out_i_first, j1 = in.out_j_first, i2 = in.out_i_last, j2 = in.out_j_last;
  const double time = call.time, gauge = mo::map_run_settings().gauge_level;
  char* c = l.w.c != nullptr ? l.w.c : kNoText;
  KDMOR_WRGUXF_DAT_FLAGS(&domain, &count, &time, &gauge, &skip, in.code.data(), in.wet.data(), in.zc.data(),
                         in.h.data(), &nx, &ny, &i1, &j1, &i2, &j2, l.w.a, l.w.ia, l.w.l, l.w.d, c, 4);
  if (in.domain == 1) l.nodes.clear();
  MorphologyLink::DomainNodes& nodes = l.nodes.emplace_back();
  MeshNodeList list;
  mesh_node_list(in, list);
  nodes.i = std::move(list.i);
  nodes.j = std::move(list.j);
  nodes.first_i = i1, nodes.first_j = j1, nodes.last_i = i2, nodes.last_j = j2;
  nodes.morphology = morphology_in(in.domain);
  if (in.domain != in.n_domains) return;
  // Every domain's flags are out: now every domain's values.
  for (std::size_t k = 0; k < l.nodes.size(); ++k) {
    const MorphologyLink::DomainNodes& d = l.nodes[k];
    const std::int32_t dom = static_cast<std::int32_t>(k + 1), nodes_n = static_cast<std::int32_t>(d.i.size());
    const logical4 on = to_logical4(d.morphology);
    KDMOR_WRGUXF_DAT_RESULTS(&dom, &count, &nodes_n, &time, &on, &nx, &ny, &d.first_i, &d.first_j, &d.last_i,
                             &d.last_j, d.i.data(), d.j.data(), d.i.data(), l.w.a, l.w.ia, l.w.l, l.w.d, c, 4);
  }
}

void morphology_map_close() {
  if (link().header_written) KDMOR_WRGUXF_CLOSE();
}

}  // namespace kivran::module_runs
