#include "grid_solver_run/oc_domains.h"
// Module data: the set-up workspace and the levels handed out while the classic scheme runs.

#include <cstdint>
#include <vector>

#include "cell_selection/qt_mesh.h"
#include "classic_solver/solver_grid.h"
#include "commands/control_settings.h"
#include "core/not_available.h"
#include "gis_objects/domain_2d.h"
#include "grid_solver_coupling/coupling_step.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/oc_evaluation.h"
#include "quadtree_coupling/ortis_run_library.h"
#include "quadtree_results/mesh_queries.h"
#include "classic_run/classic_run.h"
#include "domain_binding/domain_fields.h"
#include "grid_solver_run/velix_engine_run.h"

namespace kivran::grid_solver_run {

namespace {

namespace nh = kivran::network_hydraulics;

const run_state::Workspace5* g_setup_workspace = nullptr;
std::vector<nh::OcDomainLevels> g_levels;
// The quadtree cells' beds and depths as the library held them at the exchange they were
// pulled at (the library's clock, s).
double g_mesh_pulled_at = -1.0;
std::vector<real> g_mesh_z, g_mesh_h;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_setup_workspace = nullptr;
  g_levels.clear();
  g_mesh_pulled_at = -1.0;
  g_mesh_z.clear();
  g_mesh_h.clear();
});

}  // namespace

std::vector<nh::OcDomainGrid> oc_domain_grids() {
  const commands::ControlSettings& cs = commands::control_settings();
  // The quadtree finds its cells through the mesh (oc_mesh_cell_at).
  if (cs.solver_select == 3) return {};
  core::need(g_setup_workspace, "Locating the 2D cells of operating controls is");
  std::vector<nh::OcDomainGrid> grids;
  const int current = gis_objects::domains_2d().current;
  for (int d = 1; d <= cs.domains.two_d_domain_count; ++d) {
    gis_objects::kdinit_2d_domain(d);
    const gis_objects::Domain2D& dom = gis_objects::domain_2d();
    nh::OcDomainGrid g;
    g.theta = dom.angle;
    g.x0 = dom.x0;
    g.y0 = dom.y0;
    g.cell_size = dom.cell_size;
    g.n1 = dom.n_rows;
    g.n2 = dom.n_cols;
    g.padded_n1 = dom.nx;
    g.cell_codes = domain_binding::int_field(d, run_state::WsField::kCode, *g_setup_workspace, classic_solver::SolverGrid::of(dom));
    grids.push_back(g);
  }
  if (current >= 1) gis_objects::kdinit_2d_domain(current);
  return grids;
}

// The level each domain's last sweep wrote: the U sweep writes the first time level, the V
// sweep the second, and the 1D step runs before the sweep direction changes.
std::span<const nh::OcDomainLevels> oc_domain_levels() {
  g_levels.clear();
  // On the grid solver, domain 1's levels as the library's groups report them.
  if (commands::control_settings().solver_select == 2) {
    g_levels.push_back({velix_control_levels(), gis_objects::domains_2d().list.at(0).nx});
    return g_levels;
  }
  for (const classic_solver::ClassicDomain<real>& d : classic_run::current_run().domains)
    g_levels.push_back({d.u_sweep ? d.f.h1 : d.f.h2, d.g.nx});
  return g_levels;
}

void set_oc_setup_workspace(const run_state::Workspace5& w) { g_setup_workspace = &w; }

std::int32_t oc_mesh_cell_at(double x, double y) {
  int cell = 0;
  return quadtree_results::point_to_mesh_cell(x, y, 0, 0, &cell, nullptr) ? cell : 0;
}

// The mesh's levels are pulled from the library once an exchange, when a control first
// reads one after it.
double oc_mesh_level(std::int32_t mesh_cell) {
  const cell_selection::QtModel& q = cell_selection::qt_model();
  if (mesh_cell < 1 || static_cast<std::size_t>(mesh_cell) > q.cells.size()) return 0.0;
  const double t = grid_solver_coupling::coupling_run().solver_time;
  quadtree_coupling::OrtisRunLibrary& lib = quadtree_coupling::ortis_run_library();
  core::need(lib.pull_cell_zhuv, "The quadtree cells' levels are");
  const std::size_t n = q.cells.size();
  if (t != g_mesh_pulled_at || g_mesh_h.size() != n) {
    g_mesh_z.assign(n, real(0));
    g_mesh_h.assign(n, real(0));
    std::vector<real> u(n), v(n);
    lib.pull_cell_zhuv(g_mesh_z.data(), g_mesh_h.data(), u.data(), v.data());
    g_mesh_pulled_at = t;
  }
  const std::size_t k = core::index0(mesh_cell);
  return static_cast<double>(g_mesh_z[k] + g_mesh_h[k]);
}

}  // namespace kivran::grid_solver_run
