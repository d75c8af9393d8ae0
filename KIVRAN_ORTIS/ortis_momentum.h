#pragma once
// The momentum half of a quadtree step: volume and momentum fluxes on the two centre lines
// of every cell, and the rate of change of every face velocity from the control volume of
// the half (or quarter) cells either side of the face.

namespace kivran::ortis {

// The twelve centre-line fluxes of every cell from the face fluxes around it.
void stage_cell_internal_fluxes();
// The rates of the u-face and v-face velocities for a step of dt, with w the weight of the
// later gridded stress frame and (tx, ty) the uniform surface stress.
void stage_face_derivs(double dt, double w, double tx, double ty);
// The flow-width factor and form-loss coefficient of every layered constriction's face
// from the depth there.
void stage_calc_var_fc();

}  // namespace kivran::ortis
