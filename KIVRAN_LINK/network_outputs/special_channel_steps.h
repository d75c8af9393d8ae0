#pragma once
// The run's special-channel tables and the set-up steps that fill, list and draw them: the
// check of the network set-up, and the section tables, channel properties, older special
// channel routine and network check layers of the 1D set-up's completion stage.

#include "network_outputs/special_channels.h"

namespace kivran::network_outputs {

// Module data: the special-channel tables of the run.
SpecialChannelTables& special_channel_tables();

// Fills the tables from what the network and table readers stored (bridge tables, weir and
// culvert rows) and runs the checking mode of the 2013 routine, or the reading mode of the
// older one, over network_1d(); `error` is raised on an ERROR.
void check_network_special_channels(bool routine_2013, bool& error);
// Every bridge, weir, variable-geometry and culvert table names a channel of its kind
// (ERROR 1021 at a channel of another kind).
void check_special_channel_kinds(bool routine_2013, bool& error);

// Installs the check above into the network set-up and the four steps into the completion
// stage.
void install_special_channel_steps();

}  // namespace kivran::network_outputs
