#include "classic_solver/nesting.h"

#include <algorithm>
#include <cmath>

#include "classic_solver/classic_domain.h"
#include "classic_solver/half_step.h"

namespace kivran::classic_solver {

namespace {

// The level of the time level a sweep of d writes (U sweeps write level 1), and the other.
std::span<real> written(ClassicDomain<real>& d) { return d.u_sweep ? d.f.h1 : d.f.h2; }
std::span<const real> written(const ClassicDomain<real>& d) { return d.u_sweep ? d.f.h1 : d.f.h2; }
std::span<const real> started_from(const ClassicDomain<real>& d) { return d.u_sweep ? d.f.h2 : d.f.h1; }

// The parent's progress through its half step at the end of the current call.
double parent_progress(const ClassicDomain<real>& p) {
  const std::vector<DomainStepping>& run = half_step_run().domains;
  const std::size_t k = static_cast<std::size_t>(p.number - 1);
  return k < run.size() ? std::clamp(run[k].progress, 0.0, 1.0) : 1.0;
}

void size_link(NestLink& n) {
  const std::size_t m = n.parent_cells.size();
  for (std::vector<double>* v : {&n.rate, &n.expected, &n.unanswered}) v->resize(m, 0.0);
}

}  // namespace

void nest_from_parent(ClassicDomain<real>& d) {
  if (d.parent_domain == nullptr) sweep_service_missing("A nested domain without its parent is");
  const ClassicDomain<real>& p = *d.parent_domain;
  // Where the parent's half step stands at the end of this one: the parent has swept it
  // already (it comes first), so its written level is the level at the half step's end.
  const double tau = parent_progress(p);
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
  if (!(area > 0.0) || !(half > 0.0)) return;
  for (ClassicDomain<real>* c : d.children) {
    NestLink& n = c->nest;
    size_link(n);
    for (std::size_t s = 0; s < n.parent_cells.size(); ++s) {
      // What the last half step took out beyond the nested domain's last sweep is answered by
      // its next one.
      n.unanswered[s] += (1.0 - n.answered_to) * n.expected[s];
      // At the rate the nested domain last took from the cell (or gave it), as a rate of level.
      n.expected[s] = n.rate[s] * half;
      if (n.expected[s] != 0.0) d.f.qsrc[n.parent_cells[s]] -= static_cast<real>(n.expected[s] / (area * half));
    }
    n.answered_to = 0.0;
  }
}

double nest_ring_outflow(const ClassicDomain<real>& d, int i, int j) {
  const SolverGrid& g = d.g;
  const SweepFields<real>& f = d.f;
  // The flows the sweep's continuity took through the ring cell's four faces: only faces
  // towards a cell the solve took carry any, so this is what the ring gave the computed
  // cells, exactly as their levels moved.
  auto q = [&](std::span<const real> flows, int a, int b) -> double {
    return g.inside(a, b) ? static_cast<double>(flows[g.at(a, b)]) : 0.0;
  };
  return q(f.qfu, i, j) - q(f.qfu, i, j - 1) + q(f.qfv, i, j) - q(f.qfv, i - 1, j);
}

void nest_to_parent(ClassicDomain<real>& d) {
  NestLink& n = d.nest;
  if (d.f.qfu.size() < d.g.cells() || d.f.qfv.size() < d.g.cells())
    sweep_service_missing("A nested domain's edge exchange without the sweep's face flows is");
  if (d.parent_domain == nullptr) sweep_service_missing("A nested domain without its parent is");
  ClassicDomain<real>& p = *d.parent_domain;
  size_link(n);
  const double half = static_cast<double>(d.s.dt) / 2.0;
  const double area = static_cast<double>(p.s.dx) * static_cast<double>(p.s.dy);
  if (!(half > 0.0) || !(area > 0.0)) return;
  std::vector<double>& given = n.swept;
  given.assign(n.parent_cells.size(), 0.0);
  for (const NestCell& c : n.cells)
    if (c.slot < given.size()) given[c.slot] += nest_ring_outflow(d, c.i, c.j) * half;
  // What the parent's solves took out for the time this sweep covered.
  const double to = parent_progress(p), share = std::max(0.0, to - n.answered_to);
  n.answered_to = std::max(n.answered_to, to);
  for (std::size_t s = 0; s < given.size(); ++s) {
    n.rate[s] = given[s] / half;
    const double put_right = given[s] - n.expected[s] * share - n.unanswered[s];
    n.unanswered[s] = 0.0;
    if (put_right == 0.0) continue;
    // The link cell gives what it gave, now: its level goes down by what the solves did not
    // take out already, at both time levels, so that the parent's own half step is left as
    // its solve made it.
    const std::size_t at = n.parent_cells[s];
    const double storage = static_cast<double>(p.f.stor[at]);
    const real dh = static_cast<real>(put_right / (area * (storage > 0.0 ? storage : 1.0)));
    p.f.h1[at] -= dh;
    p.f.h2[at] -= dh;
    (put_right > 0.0 ? n.corrected_out : n.corrected_in) += std::fabs(put_right);
  }
}

}  // namespace kivran::classic_solver
