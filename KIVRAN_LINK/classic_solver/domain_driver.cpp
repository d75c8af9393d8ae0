/*
 * Carries out each classic domain's share of a half step for the scheduler, picking the domain by
 * its 1-based number. The constructor ties every domain's sweep services to small callbacks, which
 * get the domain back as a void pointer and hand it to the entry points, the nesting routines, the
 * soils or the user routines. A sweep first records time, step and direction in the domain,
 * because the callbacks read them from there. All domains share one set of row buffers, so two
 * domains must not be swept at once through the same driver.
 */
#include "classic_solver/domain_driver.h"

#include <algorithm>
#include <type_traits>
#include <utility>

#include "classic_solver/chezy.h"
#include "classic_solver/courant.h"
#include "classic_solver/face_values.h"
#include "classic_solver/nesting.h"
#include "classic_solver/step_update.h"
#include "classic_solver/sweep.h"
#include "classic_solver/sweep_team.h"
#include "core/fill_changed.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/gridded_common.h"
#include "output_formats/hazard_dispatch.h"

namespace kivran::classic_solver {

namespace {

// The pointer must be the one set_domain_services stored as context: the cast checks nothing.
ClassicDomain<real>& of(void* context) { return *static_cast<ClassicDomain<real>*>(context); }

// The null test relies on sweep_service_missing ending the run, since the call through the pointer
// follows directly. The other callbacks over entry points depend on this too.
void v_boundaries(void* c) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.set_boundaries == nullptr) sweep_service_missing("Boundary values are");
  ep.set_boundaries(of(c), false);
}

void v_variable_z(void* c) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.set_variable_z == nullptr) sweep_service_missing("Variable Z shapes are");
  ep.set_variable_z(of(c), false);
}

void corrector(void* c) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.mass_balance_corrector == nullptr) sweep_service_missing("The mass balance corrector is");
  ep.mass_balance_corrector(of(c));
}

// The soils take their share of the half step's water from the cells' sources, on the level
// the sweep computes (its start values copied from the current level).
void infiltration(void* c) {
  ClassicDomain<real>& d = of(c);
  InfiltrationInputs<real>& in = d.infiltration;
  const SolverGrid& g = d.g;
  auto grid = [&](auto s) {
    using E = std::remove_const_t<typename decltype(s)::element_type>;
    // A span shorter than the grid, such as an unset one of size 0, becomes a null view, so that
    // no index can run past its end unnoticed. The const_cast is needed because the view's element
    // type is writable even where the field is read-only here.
    return geometry_control::GridView<E>{s.size() >= g.cells() ? const_cast<E*>(s.data()) : nullptr, g.nx, g.ny};
  };
  if (in.soil.size() < g.cells()) sweep_service_missing("Infiltration without a soil grid is");
  // Filled by position, so the order must follow the members of InfiltrationGrids. The level is h1
  // in a U sweep and h2 in a V sweep.
  geometry_control::InfiltrationGrids<real> grids{
      grid(d.f.hbc),      grid(d.f.cdry),
      grid(d.x.material), grid(in.soil),
      grid(d.f.dc),       grid(d.u_sweep ? d.f.h1 : d.f.h2),
      {grid(in.state[0]), grid(in.state[1]), grid(in.state[2]), grid(in.state[3])},
      grid(d.f.qsrc),     d.f.row_count,
      grid(d.f.row_cells)};
  // State planes that were never bound have become null views above and must be caught before the
  // soils update them.
  for (const auto& plane : grids.infiltration_state)
    if (plane.empty()) sweep_service_missing("Infiltration without its state grids is");
  // Working on a copy leaves the domain's stored settings as they were set up. The step is halved
  // because s.dt holds the whole step: with dt = 2 s the soils act over 1 s.
  geometry_control::InfiltrationSettings<real> s = in.settings;
  s.half_step = d.s.dt / real(2);
  s.wet_dry_depth = d.s.wet_dry_depth;
  s.j_first = g.j1;
  s.j_last = g.j2;
  geometry_control::half_step_part_a<real>(grids, {in.impervious, in.soils}, s);
}

// The user routine set's view of the half step: the level the sweep starts from is the one
// it does not write.
void user_routines(void* c) {
  ClassicDomain<real>& d = of(c);
  const SolverGrid& g = d.g;
  output_formats::UserRoutinesCall u;
  u.domain = d.number;
  u.n_domains = d.domain_count;
  u.nx = g.nx, u.ny = g.ny, u.i1 = g.i1, u.j1 = g.j1, u.i2 = g.i2, u.j2 = g.j2;
  u.dx = d.s.dx, u.dy = d.s.dy;
  u.name = d.name;
  u.dt = d.s.dt;
  // The call takes writable pointers to the domain's own storage, not copies, so a routine that
  // writes here changes the fields the sweeps read.
  u.dh = const_cast<real*>(d.f.dh.data()), u.dc = const_cast<real*>(d.f.dc.data());
  u.du = const_cast<real*>(d.f.du.data()), u.dv = const_cast<real*>(d.f.dv.data());
  u.soil = const_cast<std::int32_t*>(d.infiltration.soil.data());
  u.material = const_cast<std::int32_t*>(d.x.material.data());
  u.level_start = d.u_sweep ? d.f.h2.data() : d.f.h1.data();
  u.qsrc = d.f.qsrc.data();
  u.ints = d.user.ints.data(), u.reals = d.user.reals.data(), u.logicals = d.user.logicals.data();
  u.n_ints = static_cast<std::int32_t>(d.user.ints.size());
  u.n_reals = static_cast<std::int32_t>(d.user.reals.size());
  u.n_logicals = static_cast<std::int32_t>(d.user.logicals.size());
  output_formats::user_routines_step(u);
}

void morphology(void* c) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.morphology == nullptr) sweep_service_missing("The morphology module is");
  ep.morphology(of(c));
}

void advection_dispersion(void* c) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.advection_dispersion == nullptr) sweep_service_missing("The advection-dispersion module is");
  ep.advection_dispersion(of(c));
}

// One entry point serves both sides of the solve and the flag tells it which. The two wrappers
// below give the service table the one-argument form it stores.
void links(void* c, bool before_solve) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.link_flows == nullptr) sweep_service_missing("1D/2D links are");
  ep.link_flows(of(c), before_solve);
}
void links_before(void* c) { links(c, true); }
void links_after(void* c) { links(c, false); }

void from_parent(void* c) { nest_from_parent(of(c)); }
void from_children(void* c) { nest_from_children(of(c)); }
void to_parent(void* c) { nest_to_parent(of(c)); }

}  // namespace

// The context is the address of d itself, so a domain that is copied or moved afterwards needs
// this call again, or its callbacks would act on the old place. All callbacks are installed
// whether or not the model needs them; a missing entry point shows only when its callback runs.
void set_domain_services(ClassicDomain<real>& d) {
  d.services.context = &d;
  d.services.link_flows_before = &links_before;
  d.services.link_flows_after = &links_after;
  d.services.boundary_update = &v_boundaries;
  d.services.variable_z = &v_variable_z;
  d.services.mass_balance_corrector = &corrector;
  d.services.infiltration = &infiltration;
  d.services.user_routines = &user_routines;
  d.services.morphology = &morphology;
  d.services.advection_dispersion = &advection_dispersion;
  d.services.from_parent = &from_parent;
  d.services.from_children = &from_children;
  d.services.to_parent = &to_parent;
  d.steps.boundaries = d.step.boundaries;
  d.steps.variable_z = d.step.variable_z_points >= 1;
}

// The largest nx and ny are taken separately, so the rows fit every domain: grids of 100 x 20 and
// 30 x 50 give 100 x 50, a size neither has.
ClassicDomainsDriver::ClassicDomainsDriver(std::vector<ClassicDomain<real>>& domains, bool method_b, int log_unit,
                                           std::string length_unit)
    : domains_(domains), method_b_(method_b), log_unit_(log_unit), length_unit_(std::move(length_unit)) {
  for (ClassicDomain<real>& d : domains_) {
    largest_.nx = std::max(largest_.nx, d.g.nx);
    largest_.ny = std::max(largest_.ny, d.g.ny);
    // A thread's rows only for the threads a domain's team takes: a smaller domain's sweeps
    // take fewer than the run's.
    threads_ = std::max(threads_, team_threads_for(static_cast<long>(d.g.cells()), d.s.threads, d.s.team_cells));
    set_domain_services(d);
  }
  // Sized here, out of the steps: their planes are zeros that take memory only where a
  // sweep solves a face.
  rows_.size_for(largest_, threads_);
  rows_sized_ = true;
}

// The swap leaves the member empty and the old rows are freed when the local goes out of scope.
// Clearing the flag makes a later sweep size them again.
void ClassicDomainsDriver::release_step_storage() {
  // The whole object goes: its fields' memory with it.
  RowVectors<real> gone;
  std::swap(rows_, gone);
  rows_sized_ = false;
}

// The entry points work on the domain made current, and the methods below do not switch it
// themselves.
void ClassicDomainsDriver::make_current(int k) { geometry_control::kdinit_2d_domain(k); }

void ClassicDomainsDriver::courant_limit(int k, real courant, real growth, double& step) {
  ClassicDomain<real>& d = at(k);
  const CourantFields<real> f{d.f.h2, d.f.du, d.f.dv, d.f.u2, d.f.v2, d.f.uwet, d.f.vwet, d.f.row_count, d.f.row_cells};
  real c = static_cast<real>(step);
  courant_dt_limit(f, d.g, d.s.dx, d.s.dy, d.s.g, courant, growth, c);
  step = static_cast<double>(c);
}

void ClassicDomainsDriver::recalculate_chezy(int k) {
  ClassicDomain<real>& d = at(k);
  if (!d.step.chezy_recalculation) return;
  const ChezyFields<real> f{d.f.cact, d.f.row_count, d.f.row_cells, d.f.h2, d.f.dc, d.f.xs,
                            d.x.ks,   d.x.wave_height, d.x.mc};
  // The qualification is needed: the member function of the same name hides the free one.
  classic_solver::recalculate_chezy(f, d.g, d.step.chezy);
  // Must follow the cell update, as the faces are derived from the new mc. With the arithmetic
  // rule, cells of 40 and 60 give a face value of 50 squared, 2500.
  face_values_from_cells<real>(d.x.mc, d.f.frtu, d.f.frtv, d.f.code, d.x.material, d.g, d.step.face_rule,
                               d.step.material_faces);
}

void ClassicDomainsDriver::reset_sources(int k) {
  ClassicDomain<real>& d = at(k);
  // Cells without sources hold their zeros already: their pages stay unwritten.
  core::fill_changed(d.f.qsrc, real(0));
  core::fill_changed(d.x.qlnk, real(0));
}

// The domain's wet cells are added to wet_cells, not assigned, so the caller sets the starting
// value and can total over domains.
void ClassicDomainsDriver::step_update(int k, double hours, double step_seconds, std::int32_t& wet_cells) {
  ClassicDomain<real>& d = at(k);
  d.time_hours = hours;
  d.s.dt = static_cast<real>(step_seconds);
  d.step_seconds = step_seconds;
  int n = 0;
  domain_step_update(log_unit_, d, n);
  wet_cells += n;
}

void ClassicDomainsDriver::sweep(int k, bool u_sweep, double hours, double step_seconds, std::int32_t& stop,
                                 SweepCounters& counters, const std::string& time_text) {
  ClassicDomain<real>& d = at(k);
  d.time_hours = hours;
  d.s.dt = static_cast<real>(step_seconds);
  d.step_seconds = step_seconds;
  // Must be set before the sweep starts: the infiltration and user routine callbacks choose
  // between h1 and h2 by it.
  d.u_sweep = u_sweep;
  // True only for a sweep after release_step_storage, as the constructor has already sized the
  // rows.
  if (!rows_sized_) {
    rows_.size_for(largest_, threads_);
    rows_sized_ = true;
  }
  const SweepText text{time_text, length_unit_, d.name};
  // The run's wave-front choice picks the form.
  auto* const sweep = method_b_ ? (u_sweep ? &sweep_u_method_b<real> : &sweep_v_method_b<real>)
                                : (u_sweep ? &sweep_u_method_a<real> : &sweep_v_method_a<real>);
  const bool ran = sweep(stop, d.f, d.g, d.s, d.steps, d.services, rows_, counters, d.order, text);
  // The binding sized every field for its grid; a sweep that refuses them cannot be.
  if (!ran) gridded_inputs::should_not_be_here("[classic sweep fields]", log_unit_);
}

void ClassicDomainsDriver::write_restart(int k) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.write_restart_2d == nullptr) sweep_service_missing("Writing 2D restart files is");
  ep.write_restart_2d(at(k), domain_count());
}

// The result goes back unchanged, so acting on a 1, an unstable network, is left to the caller.
int ClassicDomainsDriver::jolda_step(const JoldaStepCall& call) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.jolda_step == nullptr) sweep_service_missing("The 1D network's time step is");
  return ep.jolda_step(call);
}

void ClassicDomainsDriver::mass_balance(int k, bool u_order) {
  const ClassicEntryPoints& ep = classic_entry_points();
  if (ep.mass_balance == nullptr) sweep_service_missing("The classic mass balance is");
  ep.mass_balance(at(k), u_order);
}

}  // namespace kivran::classic_solver
