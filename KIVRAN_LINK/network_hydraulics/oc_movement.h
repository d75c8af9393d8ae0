#pragma once
// Structures under operating control travel toward the settings in force at a finite speed:
// once per pass, after the evaluation, each controlled gate, weir, pump or prescribed-flow
// channel moves its actual values by at most speed x elapsed time and records its state.

#include <cstdint>
#include <string_view>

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

// Where a failure's progress is reported: its channel, the channel's location, the time.
struct OcChannelSite {
  std::string_view id;
  double x = 0.0, y = 0.0;
  double seconds = 0.0;
};

// One pass of a pipe failure or a dam breach over a 1D step (the original level update moves
// them; the method F update leaves them to the channel passes). A pipe opens toward its
// orifice's full size, and once fully failed collapses shut over its collapse period; a
// breach deepens and widens in two phases, the collapse first. The start and the end of
// each failure are reported at the channel.
void move_oc_failure(network_reader::OperatingControl& d, double step_seconds, const OcChannelSite& site);

struct OcModel;

// A controlled channel's pass: its definition evaluated at the channel's upstream level `hu`
// and downstream level `hd` (its depths measured from `bed_level`), then its structure moved
// toward the settings in force; a failure moves here only when `move_failures`.
void control_channel(network_reader::OperatingControl& d, double hu, double hd, double bed_level,
                     const OcModel& model, double step_seconds, bool move_failures, const OcChannelSite& site,
                     const OcCulvertSection& culvert);

// The slot of a pipe failure's state: 2 once the pipe has failed completely.
inline double& oc_failure_state(network_reader::OperatingControl& d) { return d.run_reals[3]; }

}  // namespace kivran::network_hydraulics
