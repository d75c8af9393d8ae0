#pragma once
// The interpreted run settings handed to the first pass's output-zone loop: the run-wide
// switches it reads and, per output zone, the prefix, format switches, data-type lists and
// extrema switches. The zone loop cannot reach the interpreter's records itself (it sits
// below it), so it asks for them through this source, which start-up installs.

#include "control_passes/zone_outputs.h"

namespace kivran::commands {

// Fills `out.run` and `out.zones` (settings only; the loop builds the rest) from
// control_settings(), the first pass's records and the run state. Zones keep the order of
// the interpreter: zone 0 the whole model, then the defined output zones.
void take_zone_settings(control_passes::ZoneOutputs& out);

}  // namespace kivran::commands
