#include "domain_binding/nesting_setup.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include "boundaries_2d/init_2d.h"
#include "commands/control_settings.h"
#include "commands/pass3_subdomain.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/setup_arrays.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "domain_binding/init_2d_adapter.h"
#include "run_state/setup_s2_state.h"
#include "run_state/workspace_grids.h"

namespace kivran::domain_binding {

namespace {

namespace gc = kivran::geometry_control;
namespace cs = kivran::classic_solver;
namespace rs = kivran::run_state;

std::size_t slot(int domain) { return static_cast<std::size_t>(domain - 1); }

std::string name_of(int domain) {
  return std::string(core::trim(core::at1(commands::control_settings().domains.two_d_domain_name,
                                          static_cast<std::size_t>(domain))));
}

[[noreturn]] void refuse(const std::string& text, const std::string& detail, const std::string& more = {}) {
  core::post_message(1, text, detail, more);
  gis::gisExits();
}

bool in_window(const rs::DomainGrid& g, int i, int j) {
  return i >= g.first_row && i <= g.last_row && j >= g.first_col && j <= g.last_col;
}

// The weights that give a ring cell the level, at its centre (pi, pj in parent cells), of the
// plane through the levels of the computed parent cells around the link cell holding it (a
// least-squares fit, exact for a level that varies linearly): a line along one axis where
// the cells lie in one row, their mean where they are fewer; the link cell alone when none.
void stencil(cs::NestCell& c, double pi, double pj, int li, int lj, const gc::IntGrid& code, const rs::DomainGrid& pg,
             std::size_t holding) {
  struct Point {
    std::size_t at;
    double x, y;
  };
  std::vector<Point> pts;
  for (int b = -1; b <= 1; ++b)
    for (int a = -1; a <= 1; ++a) {
      const int i = li + a, j = lj + b;
      if (!in_window(pg, i, j) || code(i, j) < 1) continue;
      pts.push_back({static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(pg.padded_rows),
                     i - pi, j - pj});
    }
  c.n_from = 0;
  if (pts.empty()) {
    c.n_from = 1;
    c.from[0] = holding;
    c.weight[0] = 1.0;
    return;
  }
  // Normal equations of h = a + b x + c y (or fewer terms); the weight of point k is the
  // first row of (X'X)^-1 X' applied to it.
  auto solve = [&](int terms) -> bool {
    double m[3][3] = {}, inv[3][3] = {};
    auto row = [&](const Point& p, double* r) {
      r[0] = 1;
      r[1] = terms == 3 ? p.x : (terms == 2 ? p.x : 0);
      r[2] = terms == 3 ? p.y : 0;
    };
    for (const Point& p : pts) {
      double r[3];
      row(p, r);
      for (int u = 0; u < terms; ++u)
        for (int v = 0; v < terms; ++v) m[u][v] += r[u] * r[v];
    }
    if (terms == 1) {
      inv[0][0] = 1.0 / m[0][0];
    } else if (terms == 2) {
      const double det = m[0][0] * m[1][1] - m[0][1] * m[1][0];
      if (std::fabs(det) < 1e-9) return false;
      inv[0][0] = m[1][1] / det;
      inv[0][1] = -m[0][1] / det;
    } else {
      const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                         m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
      if (std::fabs(det) < 1e-9) return false;
      inv[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
      inv[0][1] = -(m[0][1] * m[2][2] - m[0][2] * m[2][1]) / det;
      inv[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    }
    c.n_from = 0;
    for (const Point& p : pts) {
      double r[3];
      row(p, r);
      double w = 0;
      for (int v = 0; v < terms; ++v) w += inv[0][v] * r[v];
      const std::size_t k = static_cast<std::size_t>(c.n_from++);
      c.from[k] = p.at;
      c.weight[k] = w;
    }
    return true;
  };
  if (solve(3)) return;
  // The cells in one row or column: a line along the axis they spread over.
  bool spread_x = false;
  for (const Point& p : pts) spread_x = spread_x || std::fabs(p.x - pts.front().x) > 1e-9;
  if (!spread_x)
    for (Point& p : pts) p.x = p.y;
  if (solve(2)) return;
  solve(1);
}

// One nested domain against its parent. The parent cells its regions cover split into those
// along the edge of the covered area (any of their eight neighbours not covered), which the
// parent keeps as its link cells, and those inside, left to the nested domain. The nested
// cells under the inside cells are its own; those under a link cell that touch them form its
// ring; the rest are not computed.
void link_nested_domain(int child, int parent, std::vector<std::vector<std::int32_t>>& masks, int log_unit) {
  const rs::SetupS2State& st = rs::setup_s2_state();
  const rs::DomainGrid& g = st.grids.at(slot(child));
  const rs::DomainGrid& pg = st.grids.at(slot(parent));
  const gc::IntGrid code = rs::domain_geometry(child).code;
  const gc::IntGrid pcode = rs::domain_geometry(parent).code;
  if (code.empty() || pcode.empty()) refuse("ERROR 2250 - Nested 2D domain has no cell codes.", "2D Domain = " + name_of(child));
  const int r = std::max(1, static_cast<int>(std::lround(g.reduction_factor)));

  // The nested cells under the parent cells its regions cover.
  std::vector<std::int32_t> kept(static_cast<std::size_t>(g.padded_rows) * static_cast<std::size_t>(g.padded_cols), 0);
  const gc::IntGrid keep{kept.data(), g.padded_rows, g.padded_cols};
  gc::OrtisNesting nest;
  nest.ratio = g.reduction_factor;
  nest.offset_i = g.parent_offsets[0];
  nest.offset_j = g.parent_offsets[1];
  nest.parent = {pg.first_row, pg.last_row, pg.first_col, pg.last_col};
  nest.child = {g.first_row, g.last_row, g.first_col, g.last_col};
  const gc::IntGrid pmask{masks[slot(parent)].data(), pg.padded_rows, pg.padded_cols};
  gc::kdsd_setup_ortis(nest, pmask, keep);

  auto covered = [&](int i, int j) { return in_window(pg, i, j) && pmask(i, j) == 0; };
  auto inside = [&](int i, int j) {
    if (!covered(i, j)) return false;
    for (int b = -1; b <= 1; ++b)
      for (int a = -1; a <= 1; ++a)
        if (!covered(i + a, j + b)) return false;
    return true;
  };
  // The parent cell holding nested cell (i, j).
  auto parent_i = [&](int i) { return nest.offset_i + 2 + (i - 3) / r; };
  auto parent_j = [&](int j) { return nest.offset_j + 2 + (j - 3) / r; };
  auto own = [&](int i, int j) {
    return keep.contains(i, j) && keep(i, j) != 0 && i >= 3 && j >= 3 && inside(parent_i(i), parent_j(j));
  };

  NestedDomain& nd = nested_domains()[slot(child)];
  nd.parent = parent;
  nd.ratio = r;
  std::map<std::size_t, std::size_t> link_slot;  // parent cell -> link slot
  int own_cells = 0;
  std::vector<std::array<int, 2>> ring_cells;
  for (int j = g.first_col; j <= g.last_col; ++j)
    for (int i = g.first_row; i <= g.last_row; ++i) {
      if (own(i, j)) {
        if (code(i, j) < 1) continue;
        ++own_cells;
        nd.cell_i.push_back(i);
        nd.cell_j.push_back(j);
        nd.parent_i.push_back(parent_i(i));
        nd.parent_j.push_back(parent_j(j));
        continue;
      }
      const bool ring = keep.contains(i, j) && keep(i, j) != 0 && code(i, j) >= 1 &&
                        (own(i - 1, j) || own(i + 1, j) || own(i, j - 1) || own(i, j + 1));
      if (!ring) {
        code(i, j) = 0;
        continue;
      }
      code(i, j) = 2;
      ring_cells.push_back({i, j});
    }
  if (own_cells == 0)
    refuse("ERROR 2252 - Nested 2D domain leaves no cell inside its parent's link cells.",
           "2D Domain = " + name_of(child) + " in 2D Domain " + name_of(parent),
           "The sub-domain region must cover at least three parent cells across.");

  // The parent no longer computes the cells inside.
  for (int j = pg.first_col; j <= pg.last_col; ++j)
    for (int i = pg.first_row; i <= pg.last_row; ++i)
      if (inside(i, j)) pcode(i, j) = 0;
  for (const auto& [i, j] : ring_cells) {
    const int li = parent_i(i), lj = parent_j(j);
    const std::size_t holding = static_cast<std::size_t>(li - 1) + static_cast<std::size_t>(lj - 1) *
                                                                       static_cast<std::size_t>(pg.padded_rows);
    cs::NestCell c;
    c.i = i;
    c.j = j;
    const auto [it, added] = link_slot.emplace(holding, nd.parent_cells.size());
    if (added) nd.parent_cells.push_back(holding);
    c.slot = it->second;
    const double pi = nest.offset_i + 1.5 + (i - 2.5) / r;
    const double pj = nest.offset_j + 1.5 + (j - 2.5) / r;
    stencil(c, pi, pj, li, lj, pcode, pg, holding);
    nd.ring.push_back(c);
  }
  core::write_console_and_log(log_unit, name_of(child) + ": " + std::to_string(nd.ring.size()) +
                                            " edge cells linked to " + std::to_string(nd.parent_cells.size()) +
                                            " cells of 2D Domain " + name_of(parent));
}

}  // namespace

std::vector<NestedDomain>& nested_domains() {
  static std::vector<NestedDomain> v;
  return v;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { nested_domains().clear(); });

const NestedDomain* nested_domain(int domain) {
  const std::vector<NestedDomain>& v = nested_domains();
  if (domain < 1 || slot(domain) >= v.size() || v[slot(domain)].parent < 1) return nullptr;
  return &v[slot(domain)];
}

void setup_subdomains(int log_unit, const rs::Workspace5& /*w*/) {
  const commands::ControlSettings& c = commands::control_settings();
  const rs::SetupS2State& st = rs::setup_s2_state();
  const int n = std::min(c.domains.two_d_domain_count, static_cast<int>(st.grids.size()));
  nested_domains().assign(static_cast<std::size_t>(std::max(n, 0)), NestedDomain{});
  // Every domain's cells by the sign of their codes, then the regions of each nested domain
  // (cleared to 0) on its parent's.
  std::vector<std::vector<std::int32_t>> masks(static_cast<std::size_t>(std::max(n, 0)));
  for (int d = 1; d <= n; ++d) {
    const rs::DomainGrid& g = st.grids[slot(d)];
    const gc::IntGrid code = rs::domain_geometry(d).code;
    masks[slot(d)].assign(static_cast<std::size_t>(g.padded_rows) * static_cast<std::size_t>(g.padded_cols), -1);
    if (!code.empty()) gc::sign_mask_from_codes(g.padded_rows, g.padded_cols, masks[slot(d)].data(), code.data);
  }
  for (int d = 1; d <= n; ++d)
    for (int m = 1; m <= n; ++m) {
      if (core::at1(c.domains.domain_parent, static_cast<std::size_t>(m)) != d) continue;
      const std::string& layer = core::at1(c.domains.subdomain_file, static_cast<std::size_t>(m));
      // Without its regions a nested domain would take its parent's whole grid: nothing
      // would be left of the parent to give it its edge.
      if (core::str_is_blank(layer))
        refuse("ERROR 2253 - Nested 2D domain has no \"Read GIS Sub Domain\" layer.",
               "2D Domain = " + name_of(m) + " in 2D Domain " + name_of(d));
      const rs::DomainGrid& pg = st.grids[slot(d)];
      commands::subdomain_mask(layer, {pg.x0, pg.y0, pg.rotation, pg.cell_x, pg.cell_y}, pg.n, pg.m, pg.padded_rows,
                               pg.first_row - 1, pg.first_col - 1, masks[slot(d)]);
    }
  for (int d = 1; d <= n; ++d) {
    const std::int32_t p = core::at1(c.domains.domain_parent, static_cast<std::size_t>(d));
    if (p < 1) continue;
    link_nested_domain(d, p, masks, log_unit);
  }
}

void gather_from_parent(int domain, int parent, const rs::Workspace5& w) {
  const NestedDomain* nd = nested_domain(domain);
  if (nd == nullptr || nd->parent != parent) return;
  boundaries_2d::Init2dGrids& P = init_2d_domain(parent, w).grids;
  boundaries_2d::Init2dDomain& child = init_2d_domain(domain, w);
  boundaries_2d::Init2dGrids& C = child.grids;
  const cs::SolverGrid& g = child.g;
  const cs::SolverGrid& pg = init_2d_domain(parent, w).g;
  // The nested cells that start wet take the level of the parent cell they lie in.
  const std::size_t n = nd->cell_i.size();
  std::vector<double> levels(n, 0.0);
  std::vector<double> parent_levels(P.h.begin(), P.h.end());
  gc::gather_by_ij(nd->parent_i, nd->parent_j, levels, static_cast<int>(n), parent_levels.data(), pg.nx);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t at = g.at(nd->cell_i[k], nd->cell_j[k]);
    if (at >= C.h.size() || at >= C.zc.size()) continue;
    const bool wet = at < C.wet_flag.size() && (C.wet_flag[at] & 1) != 0 && at < C.dry_flag.size() &&
                     (C.dry_flag[at] & 1) == 0;
    if (!wet || !(levels[k] > -static_cast<double>(C.zc[at]) + static_cast<double>(child.wet_dry_depth))) continue;
    C.h[at] = static_cast<real>(levels[k]);
    if (at < C.h_prev.size()) C.h_prev[at] = C.h[at];
  }
}

void mark_nest_ring(int domain, std::vector<char>& level_marks, const cs::SolverGrid& g) {
  const NestedDomain* nd = nested_domain(domain);
  if (nd == nullptr) return;
  if (level_marks.size() < g.cells()) level_marks.resize(g.cells(), 0);
  for (const cs::NestCell& c : nd->ring) level_marks[g.at(c.i, c.j)] = 1;
}

void forget_nested_domains() { nested_domains().clear(); }

}  // namespace kivran::domain_binding
