#pragma once
// Variable Z shapes during the run: each shape point of the working domain moves a bed
// elevation (cell corner, centre, U or V face) from its base by its change over a time
// window, at fixed times or once a trigger fires, holds, may return, and may be armed
// again. Called at the start of every half step of a domain that has shape points, with
// the level being set and the other level.

#include <cstdint>
#include <span>

#include "classic_solver/cell_face_flags.h"
#include "classic_solver/solver_grid.h"
#include "geometry_control/kgc_layer_state.h"
#include "kivran/real.h"

namespace kivran::classic_solver {

// Location types of a shape point.
enum VarZLocation : std::int32_t {
  kVarZCorner = 1,     // ZH
  kVarZCell = 2,       // ZC
  kVarZUFace = 3,      // ZU
  kVarZVFace = 4,      // ZV
  kVarZUFaceEnds = 13, // ZU with its two end corners
  kVarZVFaceEnds = 14, // ZV with its two end corners
};

// Trigger kinds besides a trigger cell's i (> 0) and 0 (the point follows its window).
inline constexpr std::int32_t kVarZTriggerDepth = -1;       // depth over the face
inline constexpr std::int32_t kVarZTriggerDifference = -2;  // level difference across the face
inline constexpr std::int32_t kVarZTriggerNode = -11;       // 1D node level
inline constexpr std::int32_t kVarZTriggerControl = -12;    // operating control in state 2

// States of a point.
inline constexpr std::int32_t kVarZArmed = -99;   // armed, or not yet started
inline constexpr std::int32_t kVarZStarted = 1;   // just started: its message is due
inline constexpr std::int32_t kVarZRunning = 2;   // running or done

// One point is one row of the geometry reader's table, used in place:
//   a[0] i, a[1] trigger kind (a trigger cell's i), a[2] second trigger cell's i (0: none),
//   a[3] saved trigger kind, a[4] re-arm flag (1: armed again after the return);
//   b[0] j, b[1] first trigger cell's j (the 1D node or operating control number for
//   -11 and -12), b[2] second trigger cell's j;
//   c[0] E (start time, or threshold), c[1] G (end time, or duration), c[2] hold time,
//   c[3] return control R, c[4..6] saved E, G, R;
//   e[0] base elevation z0, e[1] change dz; interpolation 1 linear, 2 smooth.
using VarZPoint = geometry_control::VarZRow;

// The working domain's fields that the points write or read. set_level: the level being
// set (read by the triggers); other_level: the current one. Both are reset at dry cells
// under a ZC point. Bed fields are depths below datum.
struct VarZFields {
  std::span<real> set_level, other_level;
  std::span<const Flag> cdry;
  std::span<real> dh, dc, du, dv;
};

// What the triggers read beyond the domain: the water level of each 1D node and the state
// of each operating control, number 1 first.
struct VarZTriggerInputs {
  std::span<const real> node_levels;
  std::span<const std::int32_t> control_states;
};

// Applies every point at time t (hours), in order; `states` holds one state per point
// (kVarZArmed to start). Returns at once without points. A point's message (CHECK 2650) is
// written when it starts; the working domain must be current for its location and cell
// text. A point whose indices leave the grid, a trigger naming a node or control that the
// inputs do not hold, or a method other than 1 or 2 ends the run.
void kdsetvarZ(double t, const VarZFields& f, const SolverGrid& g, real wet_dry_depth, std::span<VarZPoint> points,
               std::span<std::int32_t> states, const VarZTriggerInputs& triggers);

}  // namespace kivran::classic_solver
