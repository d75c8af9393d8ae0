#include "classic_solver/nesting.h"

#include <algorithm>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/classic_domain.h"
#include "classic_solver/half_step.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/links_2d2d.h"

namespace kivran::classic_solver {

namespace {

// The level of the time level a sweep of d writes (U sweeps write level 1), and the other.
std::span<real> written(ClassicDomain<real>& d) { return d.u_sweep ? d.f.h1 : d.f.h2; }
std::span<const real> written(const ClassicDomain<real>& d) { return d.u_sweep ? d.f.h1 : d.f.h2; }
std::span<const real> started_from(const ClassicDomain<real>& d) { return d.u_sweep ? d.f.h2 : d.f.h1; }

}  // namespace

void nest_from_parent(ClassicDomain<real>& d) {
  if (d.parent_domain == nullptr) sweep_service_missing("A nested domain without its parent is");
  const ClassicDomain<real>& p = *d.parent_domain;
  // Where the parent's half step stands at the end of this one: the parent has swept it
  // already (it comes first), so its written level is the level at the half step's end.
  const std::vector<DomainStepping>& run = half_step_run().domains;
  const std::size_t k = static_cast<std::size_t>(p.number - 1);
  const double tau = k < run.size() ? std::clamp(run[k].progress, 0.0, 1.0) : 1.0;
  const std::span<const real> now = written(p), before = started_from(p);
  const std::span<real> h = written(d);
  for (const NestCell& c : d.nest.cells) {
    double level = 0;
    for (int m = 0; m < c.n_from; ++m) {
      const std::size_t q = c.from[static_cast<std::size_t>(m)];
      const double h0 = static_cast<double>(before[q]), h1 = static_cast<double>(now[q]);
      level += c.weight[static_cast<std::size_t>(m)] * (h0 + tau * (h1 - h0));
    }
    const std::size_t at = d.g.at(c.i, c.j);
    // Never below the ring cell's own bed: a dry parent hands over a dry edge.
    h[at] = std::max(static_cast<real>(level), -d.f.dc[at]);
  }
}

void nest_from_children(ClassicDomain<real>& d) {
  const double area = static_cast<double>(d.s.dx) * static_cast<double>(d.s.dy);
  const double half = static_cast<double>(d.s.dt) / 2.0;
  for (ClassicDomain<real>* c : d.children) {
    NestLink& n = c->nest;
    for (std::size_t s = 0; s < n.parent_cells.size() && s < n.pending.size(); ++s) {
      // What the nested domain took from the cell (or gave it) since this domain last swept,
      // spread over this half step as a rate of level.
      if (n.pending[s] != 0.0 && area > 0.0 && half > 0.0)
        d.f.qsrc[n.parent_cells[s]] -= static_cast<real>(n.pending[s] / (area * half));
      n.pending[s] = 0.0;
    }
  }
}

double nest_ring_outflow(const ClassicDomain<real>& d, int i, int j) {
  const SolverGrid& g = d.g;
  const SweepFields<real>& f = d.f;
  const std::span<const real> h = written(d);
  const std::span<const real> u = d.u_sweep ? f.u1 : f.u2, v = d.u_sweep ? f.v1 : f.v2;
  const bool constrictions = !geometry_control::domain_2d().no_fc;
  geometry_control::SideDepthRule<real> rule;
  rule.supercritical_switching = d.nest.free_overfall;
  rule.free_overfall_factor = d.nest.kappa;
  // The flow across a face, signed as its velocity, when it is open onto a computed cell.
  auto face = [&](int ia, int ja, int ib, int jb, bool u_face, int across_i, int across_j) -> double {
    if (!g.inside(across_i, across_j) || !g.inside(ia, ja) || !g.inside(ib, jb)) return 0.0;
    const std::size_t fa = g.at(ia, ja);
    if (!flag_set(f.cact[g.at(across_i, across_j)]) || !flag_set((u_face ? f.uwet : f.vwet)[fa])) return 0.0;
    real depth = geometry_control::side_depth(h[fa], h[g.at(ib, jb)], (u_face ? f.du : f.dv)[fa], rule);
    real width = u_face ? d.s.dy : d.s.dx;
    if (constrictions) {
      depth = std::min(depth, (u_face ? f.dmu : f.dmv)[fa]);
      width *= (u_face ? f.wfu : f.wfv)[fa];
    }
    return static_cast<double>((u_face ? u : v)[fa]) * static_cast<double>(depth) * static_cast<double>(width);
  };
  return -face(i, j - 1, i, j, true, i, j - 1) + face(i, j, i, j + 1, true, i, j + 1) -
         face(i - 1, j, i, j, false, i - 1, j) + face(i, j, i + 1, j, false, i + 1, j);
}

void nest_to_parent(ClassicDomain<real>& d) {
  NestLink& n = d.nest;
  if (n.pending.size() < n.parent_cells.size()) n.pending.resize(n.parent_cells.size(), 0.0);
  const double half = static_cast<double>(d.s.dt) / 2.0;
  for (const NestCell& c : n.cells)
    if (c.slot < n.pending.size()) {
      const double q = nest_ring_outflow(d, c.i, c.j);
      n.pending[c.slot] += q * half;
    }
}

}  // namespace kivran::classic_solver
