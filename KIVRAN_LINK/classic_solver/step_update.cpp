#include "classic_solver/step_update.h"

#include <algorithm>

#include "classic_solver/bed_friction.h"
#include "classic_solver/face_values.h"
#include "classic_solver/stress_grids.h"
#include "core/fill_changed.h"
#include "gridded_inputs/stress_input.h"
#include "gridded_inputs/gauge_records.h"

namespace kivran::classic_solver {

namespace {

// The stress grids around the domain's time: the next grid loaded once the time passes the
// grid ahead, then the stress of now between the two.
void advance_stress_grids(int log_unit, ClassicDomain<real>& d) {
  StressClock& sc = d.stress;
  const double t = d.time_hours;
  StepFields<real>& x = d.x;
  sc.new_grid = false;
  update_tau_grids(t, false, gridded_inputs::stress_state().stress_times, sc, {x.stu0, x.stv0, x.stu1, x.stv1},
                   stress_grid_loader(log_unit));
  const real rt = static_cast<real>(t), t0 = static_cast<real>(sc.previous_time), t1 = static_cast<real>(sc.next_time);
  gridded_inputs::grid_linterp(log_unit, rt, t0, t1, x.stu, x.stu0, x.stu1);
  gridded_inputs::grid_linterp(log_unit, rt, t0, t1, x.stv, x.stv0, x.stv1);
}

}  // namespace

void domain_step_update(int log_unit, ClassicDomain<real>& d, int& wet_cells) {
  const ClassicEntryPoints& ep = classic_entry_points();
  const StepSettings<real>& st = d.step;
  SweepFields<real>& f = d.f;
  StepFields<real>& x = d.x;
  const SolverGrid& g = d.g;

  // Wind, else the stress grids.
  if (st.wind) {
    if (ep.interp_wind == nullptr) sweep_service_missing("Wind forcing is");
    ep.interp_wind(d);
  } else if (st.external_stress) {
    advance_stress_grids(log_unit, d);
  }

  // Bed resistance of materials that vary with the flow, spread to the faces unless the
  // faces were evaluated for their own materials.
  if (st.varying_friction) {
    FrictionFields<real> ff{x.mc,   f.frtu, f.frtv, f.code, x.material, f.cact,   f.h2,
                            f.dc,   f.du,   f.dv,   f.u2,   f.v2,       x.cache_cu, x.cache_v};
    calc_bed_friction<real>(ff, g, st.materials, st.friction, false);
    if (!(st.friction.varying_n && st.friction.interrogate))
      face_values_from_cells<real>(x.mc, f.frtu, f.frtv, f.code, x.material, g, st.face_rule, st.material_faces);
  }

  // Shallow faces.
  const ShallowFaceFields<real> sf{f.row_count, f.row_cells, f.uwet, f.vwet, f.nestu, f.fbc, f.cact, f.h2,
                                   f.dc,        f.du,        f.dv,   f.u2,   f.frdu,  f.frdv};
  const ShallowFaceSettings<real> ss{st.stability_factor, st.stability_cutoff, st.stability_method_a,
                                     st.negative_depth_method_b, d.s.dx, d.s.dy};
  shallow_face_factors(sf, g, ss, wet_cells);

  // The new level starts from the last one.
  const std::size_t cells = g.cells();
  std::copy_n(f.h2.begin(), cells, f.h1.begin());
  // The velocities of a dry plain are zeros on both sides: their pages stay unwritten.
  core::copy_changed<real>(f.u2.first(cells), f.u1);
  core::copy_changed<real>(f.v2.first(cells), f.xs);

  // Eddy viscosity from the current velocities.
  if (st.velocity_viscosity) {
    const ViscosityFields<real> vf{f.row_count, f.row_cells, f.uwet, f.vwet, f.hbc, f.fbc,
                                   f.u2,        f.v2,        x.nuc,  x.nuu,  x.nuv,  f.ctlu, f.ctlv};
    const ViscositySettings<real> vs{st.smagorinsky, st.viscosity_method_b, st.boundary_treatment_b, st.cell_size};
    viscosity_base_values(vf, g, vs);
  }

  // The step's boundary values and variable beds on the new level.
  if (st.boundaries) {
    if (ep.set_boundaries == nullptr) sweep_service_missing("Boundary values are");
    ep.set_boundaries(d, true);
  }
  if (st.variable_z_points >= 1) {
    if (ep.set_variable_z == nullptr) sweep_service_missing("Variable Z shapes are");
    ep.set_variable_z(d, true);
  }
}

}  // namespace kivran::classic_solver
