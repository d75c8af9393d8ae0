#pragma once
// The run's special-channel tables and the set-up steps that fill, list and draw them: the
// check of the network set-up, and the section tables, channel properties, older special
// channel routine and network check layers of the 1D set-up's completion stage.

#include "network_outputs/special_channels.h"
#include "network_setup/completion_steps.h"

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

// The network set-up's structures phase: the check above (the free-form switch is not read).
void check_special_channels_phase(bool routine_2013, bool free_form, bool& error);

// The completion stage's four steps over the run's special channels: the channel properties
// listed (2013) or the older routine's reading, the section tables checked, the network
// check layers drawn.
void list_channel_properties_2013(network_reader::Network1d& net, int log_unit, bool& error);
void read_special_channels_original(network_reader::Network1d& net, int log_unit, bool& error);
void check_completion_section_tables(network_reader::Network1d& net, bool node_mode,
                                     const network_setup::UnitLabels& labels, int log_unit);
void write_completion_nwk_check_layers(network_reader::Network1d& net, int log_unit, bool error);

}  // namespace kivran::network_outputs
