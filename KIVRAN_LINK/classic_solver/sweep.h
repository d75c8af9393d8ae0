#pragma once
// The sweeps of the alternating-direction implicit scheme: a U sweep solves levels and U
// implicitly along x-lines (constant i) after advancing V along y-lines; a V sweep is its
// mirror. Both are written once (sweep_kernel.h, sweep_lanes.h), on an oriented view of the
// grid (sweep_oriented.h). Here: the steps of a half step around the solves, and the entry
// points of the METHOD A and METHOD B pairs.
//
// Nothing here allocates, writes files or throws, but for the numbered messages of vanished
// depths and unstable levels, and a missing service.

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include <omp.h>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/fc_face_factors.h"
#include "classic_solver/level_check.h"
#include "classic_solver/line_lists.h"
#include "classic_solver/solver_grid.h"
#include "classic_solver/sweep_fields.h"
#include "classic_solver/sweep_kernel.h"
#include "classic_solver/sweep_lanes.h"
#include "classic_solver/sweep_levels.h"
#include "classic_solver/sweep_oriented.h"
#include "classic_solver/sweep_team.h"
#include "core/fill_changed.h"
#include "geometry_control/classic_wet_dry.h"

namespace kivran::classic_solver {

namespace sweep_detail {

template <class T>
bool fields_fit(const SweepFields<T>& f, const SolverGrid& g) {
  const std::size_t n = g.cells();
  for (std::size_t s : {f.dc.size(), f.du.size(), f.dv.size(), f.h1.size(), f.h2.size(), f.u1.size(), f.u2.size(),
                        f.v1.size(), f.v2.size(), f.xs.size(), f.qsrc.size(), f.stor.size(), f.nuu.size(),
                        f.nuv.size(), f.cwet.size(), f.hbc.size(), f.cdry.size(), f.cact.size(), f.iwet.size(),
                        f.uwet.size(), f.vwet.size(), f.uwet0.size(), f.hmark.size(), f.nestu.size(),
                        f.nestv.size(), f.fbc.size(), f.cnull.size(), f.row_cells.size(), f.bf1.size(),
                        f.bf2.size(), f.upu.size(), f.upv.size(), f.fru.size(), f.frv.size(), f.frtu.size(),
                        f.frtv.size(), f.frdu.size(), f.frdv.size(), f.wru.size(), f.wrv.size(), f.flu.size(),
                        f.flv.size(), f.exu.size(), f.exv.size(), f.tauu.size(), f.tauv.size(), f.stu.size(),
                        f.stv.size(), f.ssu.size(), f.ssv.size(), f.ctlu.size(), f.ctlv.size()})
    if (s < n) return false;
  // The weir factors are whole grids, or none where every face holds f.wcf_uniform.
  const bool uniform_weirs = f.wcfu.empty() && f.wcfv.empty();
  if (!uniform_weirs && (f.wcfu.size() < n || f.wcfv.size() < n)) return false;
  return f.row_count.size() >= static_cast<std::size_t>(g.ny) && f.ulines.fits(g.nx, g.ny) &&
         f.vlines.fits(g.ny, g.nx) && g.i1 >= 3 && g.j1 >= 3 && g.i2 <= g.nx - 2 && g.j2 <= g.ny - 2;
}

template <class T>
void call(const SweepServices& sv, void (*fn)(void*), std::string_view what) {
  if (fn == nullptr) sweep_service_missing(what);
  else fn(sv.context);
}

// The threads of the light passes over a window of `window` cells.
template <class T>
int light_pass_threads(long window, const SweepSettings<T>& s, const RowVectors<T>& rv) {
  return team_threads_for(window, std::min(s.threads, rv.threads()), std::max(s.team_cells, kLightPassCells));
}

template <class T>
bool order_needs_sum(const SweepOrder<T>& order, bool u_sweep) {
  return (u_sweep ? order.mode_u : order.mode_v) == SweepOrderMode::kAutomatic;
}

// The cross-momentum and the level solves, the mass balance corrector and the dry cells'
// inflows, in the sweeps' form.
template <class T, bool kMethodB>
void solve_lines(const SweepFields<T>& f, const Oriented<T>& o, const SolverGrid& g, const SweepSettings<T>& s,
                 const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n, const SweepText& text, bool upward) {
  Kernel<T, kMethodB> kernel(f, o, s, rv, n, text);
  const int threads = kernel.team_threads();
  if (threads > 1) {
    // One team for the solves: the cross lines on one thread, the rest shared.
    SweepTeam team(threads);
#pragma omp parallel num_threads(threads)
    {
      Kernel<T, kMethodB> member(f, o, s, rv, n, text, omp_get_thread_num());
      member.team_solve(team, upward, g);
    }
  } else {
    kernel.cross_solve(upward, g);
    kernel.main_lines();
  }
  if (s.mass_balance_corrector) call<T>(sv, sv.mass_balance_corrector, "The mass balance corrector is");
  if (s.source_reset) {
    const long window = static_cast<long>(g.i2 - g.i1 + 1) * static_cast<long>(g.j2 - g.j1 + 1);
    kernel.dry_cell_inflows(g, light_pass_threads(window, s, rv));
  }
}

// The steps shared by the U and V sweeps after the V sweep's own start.
template <class T>
void run_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
               const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
               SweepOrder<T>& order, const SweepText& text, bool u_sweep) {
  const Oriented<T> o = orient(f, g, s, u_sweep);
  if (steps.has_parent) call<T>(sv, sv.from_parent, "Nested 2D domains are");
  if (steps.has_children) call<T>(sv, sv.from_children, "Nested 2D domains are");
  if (steps.has_links) call<T>(sv, sv.link_flows_before, "1D/2D links are");
  if (s.oblique_method_2)
    adjust_boundary_line_levels<T>(o.h_new, o.h_old, f.cwet, f.bf1, f.bf2, f.boundary_cells, g);
  if (steps.morphology) call<T>(sv, sv.morphology, "The morphology module is");
  if (steps.advection_dispersion) call<T>(sv, sv.advection_dispersion, "The advection-dispersion module is");

  // Drying, and the faces of the coming solve.
  using geometry_control::GridView;
  auto grid = [&](auto sp) {
    using E = std::remove_const_t<typename decltype(sp)::element_type>;
    return GridView<E>{const_cast<E*>(sp.data()), g.nx, g.ny};
  };
  geometry_control::WetDryGrids<T> wd{grid(o.h_new), grid(f.dc), grid(f.du), grid(f.dv), grid(f.cdry),
                                      grid(f.cact), grid(f.hbc), grid(f.hmark), grid(f.cwet), grid(f.iwet),
                                      f.row_count, grid(f.row_cells)};
  // The flags on the threads the sweeps' team would take, however the sweeps are solved, the
  // light passes on as many as have cells enough: the same flags and lines for any number.
  const long window = static_cast<long>(g.i2 - g.i1 + 1) * static_cast<long>(g.j2 - g.j1 + 1);
  const int threads = team_threads_for(window, std::min(s.threads, rv.threads()), s.team_cells);
  const int light = light_pass_threads(window, s, rv);
  geometry_control::WetDrySettings<T> wds{s.wet_dry_depth, s.side_wet_dry_depth, s.wd_side_checks,
                                          s.wetting_method_b, g.j1, g.j2, light};
  // METHOD A without wetting and drying keeps every cell's and face's flags for the run.
  if (s.method_b || s.wetting_drying) {
    geometry_control::half_step_part_b(wd, wds);
    if (s.method_b) {
      const std::span<const Flag> own = u_sweep ? f.uwet : f.vwet;
      // The copy's bytes are written only where a face's flag changed.
      for (std::size_t c = 0; c < g.cells(); ++c)
        core::set_changed(f.uwet0[c], own[c]);
    }
    bool flag_error = false;
    const CellFaceFields<T> cf{f.cact, f.cnull, f.cwet, f.uwet, f.vwet, f.upu, f.upv, f.hbc, f.fbc,
                               f.nestu, f.nestv, o.h_new, f.du, f.dv, f.row_count, f.row_cells, f.dc,
                               u_sweep ? f.u1 : f.u2, u_sweep ? f.v1 : f.v2, f.frdu, f.frdv};
    CellFaceSettings<T> flags = s.flags;
    flags.threads = threads;
    update_cell_face_flags(cf, g, flags, u_sweep, flag_error);
  }
  const FcFaceFields<T> fc{o.h_new, f.du, f.dv, f.uwet, f.vwet, f.flu, f.flv, f.wfu, f.wfv, f.dmu, f.dmv, f.frtu, f.frtv};
  if (s.fc_bed_layers) face_depth_limits<T>(f.bed_layer, f.cwet, o.h_new, f.du, f.dv, f.dmu, f.dmv, g);
  if (!f.layered_fc.empty()) layered_fc_face_factors(fc, g, f.layered_fc);
  if (!f.fc.empty()) fc_face_update(fc, g, f.fc);
  build_line_lists(f.cact, f.nestu, f.nestv, f.ulines, f.vlines, g, light);
  // The domain's own services: set for every domain that takes these steps.
  if (steps.infiltration) sv.infiltration(sv.context);
  if (steps.user_routines) sv.user_routines(sv.context);

  // The order of the cross lines, then the cross-momentum and the level solves.
  const T flow = order_needs_sum(order, u_sweep)
                     ? sum_over_active_cells<T>(o.al.old_v, f.row_count, f.row_cells, g)
                     : T(0);
  const bool upward = order.first_pass_upward(u_sweep, flow);
  if (s.method_b)
    solve_lines<T, true>(f, o, g, s, sv, rv, n, text, upward);
  else
    solve_lines<T, false>(f, o, g, s, sv, rv, n, text, upward);
  if (s.level_checks) {
    const LevelCheckText lt{text.time_text, text.length_unit, text.domain_name};
    check_level_instability<T>(o.h_new, f.cwet, f.row_count, f.row_cells, T(s.instability_level), stop, g, lt);
  }
  if (steps.has_links) call<T>(sv, sv.link_flows_after, "1D/2D links are");
  if (steps.has_parent) call<T>(sv, sv.to_parent, "Nested 2D domains are");
}

}  // namespace sweep_detail

namespace sweep_detail {

// The solves are built once, in sweep.cpp, with the options their vector loops need.
extern template void solve_lines<float, true>(const SweepFields<float>&, const Oriented<float>&, const SolverGrid&,
                                              const SweepSettings<float>&, const SweepServices&, RowVectors<float>&,
                                              SweepCounters&, const SweepText&, bool);
extern template void solve_lines<float, false>(const SweepFields<float>&, const Oriented<float>&, const SolverGrid&,
                                               const SweepSettings<float>&, const SweepServices&, RowVectors<float>&,
                                               SweepCounters&, const SweepText&, bool);
extern template void solve_lines<double, true>(const SweepFields<double>&, const Oriented<double>&, const SolverGrid&,
                                               const SweepSettings<double>&, const SweepServices&, RowVectors<double>&,
                                               SweepCounters&, const SweepText&, bool);
extern template void solve_lines<double, false>(const SweepFields<double>&, const Oriented<double>&,
                                                const SolverGrid&, const SweepSettings<double>&, const SweepServices&,
                                                RowVectors<double>&, SweepCounters&, const SweepText&, bool);

template <class T>
bool sweep_fits(const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s, const RowVectors<T>& rv) {
  if (!fields_fit(f, g) || !rv.fits(g)) return false;
  // Plain faces hold no lids or width factors.
  if (!s.plain_face)
    for (std::size_t n : {f.dmu.size(), f.dmv.size(), f.wfu.size(), f.wfv.size()})
      if (n < g.cells()) return false;
  return s.method_b || s.viscosity_method_b || !s.velocity_viscosity || f.nuc.size() >= g.cells();
}

template <class T>
bool u_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
             const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
             SweepOrder<T>& order, const SweepText& text) {
  if (!sweep_fits(f, g, s, rv)) return false;
  run_sweep(stop, f, g, s, steps, sv, rv, n, order, text, true);
  return true;
}

template <class T>
bool v_sweep(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
             const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
             SweepOrder<T>& order, const SweepText& text) {
  if (!sweep_fits(f, g, s, rv)) return false;
  const std::size_t cells = g.cells();
  std::copy_n(f.h1.begin(), cells, f.h2.begin());
  // The velocities of a dry plain are zeros on both sides: their pages stay unwritten.
  core::copy_changed<T>(f.v1.first(cells), f.v2);
  core::copy_changed<T>(f.u1.first(cells), f.xs);
  if (steps.boundaries) call<T>(sv, sv.boundary_update, "Boundary values are");
  if (steps.variable_z) call<T>(sv, sv.variable_z, "Variable Z shapes are");
  run_sweep(stop, f, g, s, steps, sv, rv, n, order, text, false);
  return true;
}

template <class T>
SweepSettings<T> with_form(SweepSettings<T> s, bool method_b) {
  s.method_b = method_b;
  return s;
}

}  // namespace sweep_detail

// The U sweep: levels and U implicit along x-lines, V first along y-lines. The domain step
// update has copied level 2 into level 1 (H, U) and V2 into XS. Returns false, touching
// nothing, when a field is too small for the grid or the window leaves no ring of two.
template <class T>
bool sweep_u_method_b(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::u_sweep(stop, f, g, sweep_detail::with_form(s, true), steps, sv, rv, n, order, text);
}

// The V sweep: its own copies of level 1 into level 2 (H, V) and of U1 into XS, the step's
// boundary values and variable beds, then the mirror of the U sweep.
template <class T>
bool sweep_v_method_b(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::v_sweep(stop, f, g, sweep_detail::with_form(s, true), steps, sv, rv, n, order, text);
}

// The METHOD A pair: the same steps, honouring each of the 2D solution settings where it is
// used, without the wave-front treatment (no start-of-sweep face flags, no relaxation
// towards the target friction, no boundary viscosity factor). The field UWET0 is not read.
template <class T>
bool sweep_u_method_a(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::u_sweep(stop, f, g, sweep_detail::with_form(s, false), steps, sv, rv, n, order, text);
}

template <class T>
bool sweep_v_method_a(std::int32_t& stop, const SweepFields<T>& f, const SolverGrid& g, const SweepSettings<T>& s,
                      const SweepSteps& steps, const SweepServices& sv, RowVectors<T>& rv, SweepCounters& n,
                      SweepOrder<T>& order, const SweepText& text) {
  return sweep_detail::v_sweep(stop, f, g, sweep_detail::with_form(s, false), steps, sv, rv, n, order, text);
}

}  // namespace kivran::classic_solver
