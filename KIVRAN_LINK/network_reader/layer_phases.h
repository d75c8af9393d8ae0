#pragma once
// The layer and table passes of the 1D set-up and the channel steps between them; each is
// installed as a phase body of setup_1d_network.

#include <cstdint>

#include "network_reader/jcf_pass.h"

namespace kivran::network_reader {

std::int32_t pit_database_pass();    // the curves stored
std::int32_t operating_control_pass();  // the definitions read
void connector_pass();
void node_manhole_pass();
void wll_phase();            // phase 1
void tabular_phase();        // phase 2
void channel_phase();        // phase 3
void second_channel_pass();  // phase 4, with its markers around each layer
void channel_flag_check();   // phase 5
void wll_processing();       // phase 6
void create_wll_points();    // phase 10
void user_wll_points();      // phase 11
void iwl_command(const JcfLine& line);  // phase 12, one line

}  // namespace kivran::network_reader
