#pragma once
// Structures under operating control travel toward the settings in force at a finite speed:
// once per pass, after the evaluation, each controlled gate, weir, pump or prescribed-flow
// channel moves its actual values by at most speed x elapsed time and records its state.

#include <cstdint>

#include "network_reader/operating_controls.h"

namespace kivran::network_hydraulics {

// Moves `value` toward `target` by at most speed x elapsed; the state code (3 opening,
// 4 closing, 7 fully open, 6 closed, 5 steady) of the move.
std::int32_t move_to_target(double& value, double target, double speed, double elapsed, double maximum);
std::int32_t move_to_target_unit(double& value, double target, double speed, double elapsed);

// What a culvert gate needs of its channel's section table: the second minus the first
// storage width, and the soffit minus the invert.
struct OcCulvertSection {
  double width = 0.0, height = 0.0;
};

// One pass of the structure of definition `d` over a 1D step of `step_seconds`. Pipe and
// dam failures do not move here. A mode that holds none of its type's codes keeps the
// structure where it is.
void move_oc_structure(network_reader::OperatingControl& d, double step_seconds,
                       const OcCulvertSection& culvert = {});

}  // namespace kivran::network_hydraulics
