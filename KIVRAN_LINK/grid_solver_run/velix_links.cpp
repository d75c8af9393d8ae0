#include "grid_solver_run/velix_links.h"

#include <algorithm>
#include <cstdlib>
#include <span>
#include <vector>

#include "commands/control_settings.h"
#include "core/not_available.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "grid_solver_coupling/coupling_step.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "grid_solver_coupling/velix_link_exchange.h"
#include "gridded_inputs/cell_geometry.h"
#include "kivran/module_reset.h"
#include "domain_binding/bc_reader_adapter.h"
#include "run_state/stage_calls.h"
#include "classic_run/classic_boundaries.h"
#include "grid_solver_run/velix_gather.h"
#include "grid_solver_run/velix_engine_run.h"
#include "grid_solver_coupling/velix_virtual_pipes.h"
#include "time_step/link_flows.h"
#include "run_state/workspace_grids.h"

namespace kivran::grid_solver_run {

namespace gsc = kivran::grid_solver_coupling;
namespace gc = kivran::geometry_control;
namespace ts = kivran::time_step;
namespace b2 = kivran::boundaries_2d;
namespace cs = kivran::classic_solver;

namespace {

constexpr int kDomain = 1;  // the grid solver takes one 2D domain

// The SX cells the library holds, as 1-based positions of the domain's SX list, in the
// library's order; whether the run's link lists are built.
struct VelixLinkStore {
  std::vector<int> library_sx;
  bool lists_built = false;
  // Every variable Z shape's trigger, in the library's order, when one waits on the network.
  gsc::VarZTriggers varz;
  bool varz_1d = false;
  // Per pits-and-drains point (one per SH or SD entry, in the library's order): the 1D node
  // its SC line ends on (0: a cell or none); the volume it drained over the exchange just run
  // and the flow that makes over the exchange, which the network takes at each of its steps
  // over that time (m3, m3/s; sized at the hand-over).
  std::vector<int> drain_node;
  std::vector<double> drained, drain_flow;
  bool drains_to_nodes = false;
  void reset() { *this = VelixLinkStore{}; }
};
VelixLinkStore& store() {
  static VelixLinkStore s;
  return s;
}
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { store().reset(); });

// The domain's beds as depths below datum: the model start and every pull leave them so.
std::span<const real> beds() {
  const gc::GridView<real>& z = run_state::domain_geometry(kDomain).zc;
  if (z.data == nullptr) return {};
  return {z.data, static_cast<std::size_t>(z.nx) * static_cast<std::size_t>(z.ny)};
}

gsc::LinkGrid link_grid() {
  gc::kdinit_2d_domain(kDomain);
  gsc::LinkGrid g;
  g.ni = gc::domain_2d().nx;
  g.nj = gc::domain_2d().ny;
  g.zc = beds();
  g.cell_text = &gridded_inputs::cell_ij_text;
  g.centre_x = &gridded_inputs::cell_centre_x;
  g.centre_y = &gridded_inputs::cell_centre_y;
  return g;
}

gsc::SxSettings sx_settings() {
  const ts::LinkSettings l = ts::link_settings_from_run(kDomain);
  gsc::SxSettings s;
  s.wet_dry_depth = l.wet_dry_depth;
  s.negative_depth = commands::control_settings().hydraulics.stability.negative_depth_value;
  s.flow_cutoff = l.flow_cutoff ? l.flow_cutoff_depth : real(0);
  s.head_cutoff_on = l.head_cutoff;
  s.head_cutoff = l.head_cutoff_depth;
  s.t = gsc::coupling_run().t;
  return s;
}

// The domain's SX list as the exchange routines see it, its 1D flows in the records.
gsc::SxLinks sx_view(const ts::DomainLinks& links) {
  gsc::SxLinks x;
  for (const ts::SxLink& l : links.sx) {
    x.i.push_back(l.i);
    x.j.push_back(l.j);
    x.records.push_back({l.w[0], l.w[1]});
  }
  x.list = store().library_sx;
  return x;
}

// Levels and weights back into the SX list, for the SX cells the exchange filled.
void take_sx_levels(const gsc::SxLinks& x, ts::DomainLinks& links) {
  const std::size_t n = links.sx.size();
  for (const int record : x.list) {
    if (record < 1 || static_cast<std::size_t>(record) > n) continue;
    const std::size_t r = core::index0(record);
    ts::SxLink& l = links.sx[r];
    l.level = x.level[r];
    l.flow_weight = x.distribution[r];
    l.head_weight = x.distribution[n + r];
  }
}

gsc::HxLinks hx_view(const ts::DomainLinks& links) {
  gsc::HxLinks x;
  for (const ts::HxLink& l : links.hx) {
    x.i.push_back(l.i);
    x.j.push_back(l.j);
    x.z1.push_back(l.level_a);
    x.z2.push_back(l.level_b);
    x.w.push_back(l.weight_b);
  }
  return x;
}

// What each drain to a 1D node took out of its cell over the exchange just run, as the
// flow the network takes over the same time: the network's steps over the exchange then
// receive that volume in full.
void take_drained_volumes() {
  VelixLinkStore& st = store();
  if (!st.drains_to_nodes) return;
  core::need(gsc::solver_exchange().pull_drained_volumes, "The drains' volumes on the grid solver are")(
      st.drained.data());
  const double span = gsc::coupling_run().exchange_advance;
  for (std::size_t k = 0; k < st.drained.size(); ++k)
    st.drain_flow[k] = span > 0 && st.drain_node[k] >= 1 ? st.drained[k] / span : 0.0;
}

}  // namespace

void reset_velix_links() { store().reset(); }

// The lists once per run, from the boundary reader's cells.
void build_lists() {
  if (store().lists_built) return;
  gc::kdinit_2d_domain(kDomain);
  core::need(run_state::stage_calls().take_link_lists, "The classic run's link lists are")(kDomain, gc::domain_2d().nx,
                                                                                gc::domain_2d().ny, beds());
  store().lists_built = true;
}

void gather_velix_1d_links(gsc::VelixModel& m) {
  // The pits whose water the library routes between them, over the SX cells of their nodes.
  if (m.settings.virtual_pipes) grid_solver_coupling::gather_velix_virtual_pipes(m.domain);
  // The library takes one trigger value per shape; those the network triggers get its node's
  // level or its control's state at every exchange.
  VelixLinkStore& st = store();
  st.varz = {};
  st.varz_1d = false;
  for (const gsc::VelixVariableZ& z : m.domain.variable_z) {
    st.varz.kind.push_back(z.ints5[1]);
    st.varz.item.push_back(z.ints3[1]);
    st.varz_1d = st.varz_1d || z.ints5[1] == cs::kVarZTriggerNode || z.ints5[1] == cs::kVarZTriggerControl;
  }
  build_lists();
  gsc::VelixDomain& d = m.domain;
  const ts::DomainLinks& links = ts::domain_links(kDomain);
  // The library marks its HX cells by whether their node is one of the network's.
  for (const ts::SxLink& l : links.sx) d.sx.push_back({std::abs(l.node), l.i, l.j});
  for (const ts::HxLink& l : links.hx) d.hx.push_back({l.node_a, l.i, l.j, l.type == 1 || l.type == 2 ? 1 : 0, l.node_b});
  m.settings.sx_count = static_cast<int>(d.sx.size());
}

void keep_velix_link_order(const gsc::VelixModel& m) {
  VelixLinkStore& st = store();
  st.library_sx = m.domain.non_vp_sx;
  // An SC line that ends on a 1D node leaves the node's number and no column.
  st.drain_node.clear();
  for (const gsc::VelixSeries& s : m.domain.sh)
    st.drain_node.push_back(s.source_j == -1 && s.source_i >= 1 ? s.source_i : 0);
  st.drains_to_nodes = std::any_of(st.drain_node.begin(), st.drain_node.end(), [](int n) { return n >= 1; });
  st.drained.assign(st.drain_node.size(), 0.0);
  st.drain_flow.assign(st.drain_node.size(), 0.0);
}

void velix_drain_node_flows(std::vector<double>& per_node) {
  std::fill(per_node.begin(), per_node.end(), 0.0);
  const VelixLinkStore& st = store();
  if (!st.drains_to_nodes) return;
  for (std::size_t k = 0; k < st.drain_node.size(); ++k) {
    const int node = st.drain_node[k];
    if (node >= 1 && static_cast<std::size_t>(node) <= per_node.size())
      per_node[static_cast<std::size_t>(node - 1)] += st.drain_flow[k];
  }
}

void push_velix_links() {
  const ts::DomainLinks& links = ts::domain_links(kDomain);
  const gsc::LinkGrid g = link_grid();
  const gsc::SxSettings s = sx_settings();
  gsc::SxLinks sx = sx_view(links);
  gsc::velix_push_sx_sources(g, s, sx);
  if (!links.hx.empty()) gsc::velix_push_hx_levels(g, s.wet_dry_depth, hx_view(links));
  if (!store().varz_1d) return;
  // A control's shape moves once the control is in state 2: a value past any trigger level.
  const cs::VarZTriggerInputs in = classic_run::network_varz_inputs();
  gsc::velix_push_varz_levels(store().varz, [&in](int kind, int item) {
    const auto at = static_cast<std::size_t>(item - 1);
    if (kind == cs::kVarZTriggerNode) return item >= 1 && at < in.node_levels.size() ? in.node_levels[at] : real(-99999);
    return item >= 1 && at < in.control_states.size() && in.control_states[at] == 2 ? real(1e30) : real(-1e30);
  });
}

void pull_velix_links() {
  ts::DomainLinks& links = ts::domain_links(kDomain);
  const gsc::LinkGrid g = link_grid();
  const gsc::SxSettings s = sx_settings();
  gsc::SxLinks sx = sx_view(links);
  gsc::coupling_run().neg_sx += gsc::velix_pull_sx_depths(g, s, sx);
  take_sx_levels(sx, links);
  take_drained_volumes();
  if (links.hx.empty()) return;
  gsc::HxLinks hx = hx_view(links);
  gsc::velix_pull_hx_exchange_inflows(hx);
  for (std::size_t k = 0; k < links.hx.size() && k < hx.source.size(); ++k) links.hx[k].value = hx.source[k];
}

void velix_link_cell_levels(int domain, const run_state::Workspace5& w) {
  if (domain != kDomain) return;
  build_lists();
  ts::DomainLinks& links = ts::domain_links(kDomain);
  const gsc::LinkGrid g = link_grid();
  const std::span<const real> h = velix_start_levels(kDomain, w);
  start_velix_control_levels(h);
  gsc::SxLinks sx = sx_view(links);
  // Every SX cell has a level at the start, whether the library holds it or not.
  sx.list.clear();
  for (int r = 1; r <= sx.size(); ++r) sx.list.push_back(r);
  gsc::levels_for_cell_list(g, h, sx_settings(), sx);
  take_sx_levels(sx, links);
}

}  // namespace kivran::grid_solver_run
