#pragma once
// The flux evaluation of the quadtree solver: from the integrated fields (cell water, face
// velocities) every derived quantity a step needs, face depths and roughness, cell
// velocities, gradients and viscosity, the face fluxes and the cells' rates of change.

#include "ortis_model.h"

namespace kivran::ortis {

// Face wet state, flow area and n of every u-face, then of every v-face.
void stage_face_depths();
// Cell-centred velocities from the face velocities.
void stage_cell_uv();
// Cell gradients, cell n and eddy viscosity.
void stage_cell_gradients_and_nut();
// The bed shear stress ratio of every cell of a non-Newtonian flow (turbulence model 3,
// which holds the array): a dry or still cell resets it to 1.
void stage_non_newtonian_tau_bed();
// The mixing length of every cell: the distance to the nearest dry cell, wall or mesh edge,
// spread one cell per call through the wet area and capped by the depth (turbulence models
// 1 and 2, which hold the arrays).
void stage_update_lm();
// Volume and momentum fluxes through every u-face, then every v-face.
void stage_face_fluxes(double dt);
// The rate of change of every cell's stored water; with the mass balance on, each cell's
// source, loss or boundary exchange is added to its group of the float sums buffer.
void stage_cell_derivs(double dt, void* sums);
// The rates of every cell and of every face velocity for a step of dt (stage_cell_derivs
// and stage_face_derivs, by blocks in one sweep), with w the weight of the later gridded
// stress frame and (tx, ty) the uniform surface stress.
void stage_rates(double dt, void* sums, double w, double tx, double ty);
// The whole sequence, in the order a step needs it.
void stage_evaluate_fluxes(double dt);

}  // namespace kivran::ortis
