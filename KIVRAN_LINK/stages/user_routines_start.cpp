/*
 * Starts the user routine set once per 2D domain: the domain is made current, its start data is
 * bound to the workspace, and one call record with sizes, grid pointers and user slices goes to
 * the routine set. The record holds addresses, not copies, so it is good only while the workspace
 * stays in place.
 */
#include "stages/user_routines_start.h"

#include <algorithm>

#include "boundaries_2d/init_2d.h"
#include "commands/control_settings.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "output_formats/hazard_dispatch.h"
#include "domain_binding/init_2d_adapter.h"

namespace kivran::stages {

void start_user_routines(const run_state::Workspace5& w) {
  // A count of 0 still gives one pass, for domain 1.
  const int n_domains = std::max(commands::control_settings().domains.two_d_domain_count, 1);
  for (int d = 1; d <= n_domains; ++d) {
    // Must come first: domain_2d() takes no domain number, so the cell sizes read below are those
    // of the domain selected here.
    geometry_control::kdinit_2d_domain(d);
    boundaries_2d::Init2dDomain& start = domain_binding::init_2d_domain(d, w);
    boundaries_2d::Init2dGrids& G = start.grids;
    const geometry_control::Domain2D& dom = geometry_control::domain_2d();
    output_formats::UserInitialisationCall u;
    u.domain = d;
    u.n_domains = n_domains;
    u.nx = start.g.nx, u.ny = start.g.ny, u.i1 = start.g.i1, u.j1 = start.g.j1, u.i2 = start.g.i2, u.j2 = start.g.j2;
    u.dx = static_cast<real>(dom.cell_a);
    u.dy = static_cast<real>(dom.cell_b);
    u.name = start.name;
    u.dh = G.zh.data(), u.dc = G.zc.data(), u.du = G.zu.data(), u.dv = G.zv.data();
    u.code = G.code.data(), u.material = G.material.data(), u.soil = G.soil.data();
    u.h = G.h.data(), u.u = G.u.data(), u.v = G.v.data();
    // A slice the layout lacks comes back empty, with a length of 0.
    const std::span<std::int32_t> ints = user_slice(w.ia, "ud.I1", d);
    const std::span<real> reals = user_slice(w.a, "ud.R1", d);
    const std::span<std::int32_t> logicals = user_slice(w.l, "ud.L1", d);
    u.ints = ints.data(), u.reals = reals.data(), u.logicals = logicals.data();
    u.n_ints = static_cast<std::int32_t>(ints.size());
    u.n_reals = static_cast<std::int32_t>(reals.size());
    u.n_logicals = static_cast<std::int32_t>(logicals.size());
    output_formats::user_routines_initialisation(u);
  }
}

}  // namespace kivran::stages
