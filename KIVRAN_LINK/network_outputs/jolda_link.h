#pragma once
// The value exchange of an external 1D scheme with its linked 1D nodes: a node's initial
// level, the volume accumulated at a node since the last read (which resets it), and a new
// level or flow at a later time for the 1D step to interpolate.

#include <array>
#include <cstdint>
#include <span>

namespace kivran::network_outputs {

// The 1D step's arrays the exchange works on, node n at [n - 1].
struct JoldaLinkArrays {
  double jolda_time = 0.0;                      // hours
  std::span<std::array<double, 4>> external;    // previous, newest, their times (hours)
  std::span<const double> initial_level;
  std::span<std::array<double, 2>> volume;      // accumulated since the last read, last flow
};

// Action 1: value = initial level, time = the 1D time; 2: value = accumulated volume (then
// 0), time = the 1D time; 11 and 12: store value at time when it is later than the newest.
// The node's sign is ignored. Another action, or a node outside 1 to the arrays' node count,
// ends the run.
void jolda_link_2(std::int32_t action, std::int32_t node, double& value, double& time, const JoldaLinkArrays& a);

}  // namespace kivran::network_outputs
