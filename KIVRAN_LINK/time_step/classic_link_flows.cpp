#include "time_step/classic_link_flows.h"

namespace kivran::time_step {

namespace {

void exchange(classic_solver::ClassicDomain<real>& d, const LinkFields& f, bool before_solve) {
  double unused_in = 0, unused_out = 0;
  bool found = false;
  sum_2d_link_flows(false, before_solve, false, LinkNodeCall{}, unused_in, unused_out, domain_links(d.number),
                    link_run().external, f, found, classic_link_settings(d));
}

}  // namespace

LinkFields classic_link_fields(classic_solver::ClassicDomain<real>& d, bool before_solve) {
  const classic_solver::SweepFields<real>& s = d.f;
  LinkFields f;
  f.nx = d.g.nx;
  f.ny = d.g.ny;
  // The U sweep computes the first level, the V sweep the second; each reads the other
  // level's velocities before its solves and its own after them.
  const bool own = d.u_sweep != before_solve;
  f.h = d.u_sweep ? s.h1 : s.h2;
  f.h_other = d.u_sweep ? s.h2 : s.h1;
  f.u = own ? s.u1 : s.u2;
  f.v = own ? s.v1 : s.v2;
  f.dc = s.dc, f.du = s.du, f.dv = s.dv;
  f.wfu = s.wfu, f.wfv = s.wfv, f.dmu = s.dmu, f.dmv = s.dmv;
  f.upu = s.upu, f.upv = s.upv;
  f.cact = s.cact, f.cwet = s.cwet, f.uwet = s.uwet, f.vwet = s.vwet;
  f.qlnk = d.x.qlnk;
  if (!before_solve) {
    f.qfu = s.qfu, f.qfv = s.qfv;
    f.solve_seconds = d.step_seconds / 2.0;  // each sweep solves a half step
  }
  return f;
}

LinkSettings classic_link_settings(const classic_solver::ClassicDomain<real>& d) {
  LinkSettings s = link_settings_from_run(d.number);
  s.free_overfall = d.s.free_overfall;
  s.kappa = d.s.kappa;
  s.constrictions = !d.s.plain_face;
  s.dx = d.s.dx;
  s.dy = d.s.dy;
  s.g = d.s.g;
  s.time = d.time_hours;
  return s;
}

void classic_link_flows(classic_solver::ClassicDomain<real>& d, bool before_solve) {
  exchange(d, classic_link_fields(d, before_solve), before_solve);
}

void classic_link_flows_at_start(classic_solver::ClassicDomain<real>& d) {
  const bool kept = d.u_sweep;
  d.u_sweep = true;
  LinkFields f = classic_link_fields(d, false);  // H1, U1 and V1, with H2 the other level
  d.u_sweep = kept;
  // No solve has run: the faces' flows come from the start's levels and velocities, and
  // nothing is kept over a network step.
  f.qfu = {}, f.qfv = {};
  f.solve_seconds = 0;
  exchange(d, f, false);
}

}  // namespace kivran::time_step
