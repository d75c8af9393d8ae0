#pragma once
// Variable Z shapes triggered from the 1D network: each shape of the current domain whose
// trigger is a 1D node's level or a 1D operating control is tied to the node found at its
// trigger point (and, for a control, to the control acting on that node), the node's bed is
// checked against the trigger level, and the shape is drawn on the variable Z check layer
// with a label naming the node.

#include <cstdint>
#include <span>

#include "geometry_control/kgc_layer_state.h"

namespace kivran::network_setup {

struct VarzTriggerCall {
  std::span<geometry_control::VarZRow> shapes;  // the trigger target goes to b[1]
  std::span<std::int32_t> states;               // one per shape, set armed
  // Moved node positions: pairs of (old, new) coordinates, as the point matching takes them.
  std::span<const double> moved_x, moved_y;
  int check_layer = 0;  // the variable Z check layer; 0 or less: none
};

// Over the 1D network's nodes and operating controls; sets `error_flag` on ERROR 2303, 2304
// and 2299, and goes on with the next shape.
void check_varz_triggers(const VarzTriggerCall& call, bool& error_flag);

}  // namespace kivran::network_setup
