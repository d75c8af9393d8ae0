#pragma once
// The grid solver's model gathered from the run's settings, the working domain's workspace
// fields and its boundary slots, for the hand-over of grid_solver_coupling.

namespace kivran::stages {

// Installs the gathering and the engine's services the hand-over calls, and the device
// count the interpreter's end stage hands to the grid solvers.
void install_velix_coupling();
void reset_velix_gather();

}  // namespace kivran::stages
