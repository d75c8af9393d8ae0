#pragma once
// The flow boundaries of a domain carried into the classic time loop's boundary step: the
// constant flows (QC) with their directions, and the stage-discharge lines whose curves
// set-up drew from a bed slope (automatic HQ), each cell with its line's curve, the line it
// belongs to and its floor.

#include <vector>

#include "boundaries_2d/auto_hq.h"
#include "boundaries_2d/bc_reader.h"
#include "classic_solver/boundary_values.h"
#include "classic_solver/classic_domain.h"
#include "kivran/real.h"

namespace kivran::classic_run {

// Degrees to radians as the start state turns every boundary's direction.
inline constexpr real kBoundaryDegrees = real(3.14159) / real(180);

// Each QC cell of the slots: the object's `d` its flow (volume per second into the cell),
// its `a` the direction in degrees from the grid's x axis.
void carry_constant_flows(const boundaries_2d::BcSlots& slots, classic_solver::BoundaryTables& t);

// Each VC cell of the slots: the object's `d` its velocity (m/s on the cell's own faces), its
// `a` the direction in degrees from the grid's x axis.
void carry_constant_velocities(const boundaries_2d::BcSlots& slots, classic_solver::BoundaryTables& t);

// Each HQ cell of domain d: the curve set-up generated for its line (`curves`, index
// domain - 1, as the set-up checks drew them), the floor it may not impose a level below
// (its start level, or what the restart file gave). An HQ line whose curve comes from a
// table ends the run: those are not carried yet.
void carry_automatic_hq(const boundaries_2d::BcSlots& slots, const std::vector<boundaries_2d::HqCells>& curves,
                        const classic_solver::ClassicDomain<real>& d, classic_solver::BoundaryTables& t);

}  // namespace kivran::classic_run
