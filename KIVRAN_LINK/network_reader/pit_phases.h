#pragma once
// Pit and table phases of the 1D set-up on the finished tables; each is installed as a phase
// body of setup_1d_network.

namespace kivran::network_reader {

void set_unconnected_pits();   // phase 7
void assign_pit_ids();         // phase 8
void check_na_tables();        // phase 9
void special_channel_data();   // phase 26, then the virtual-pipe count check
void assign_pit_data();        // phase 27
void check_virtual_pipe_count();
void connect_vpos();           // phase 28

}  // namespace kivran::network_reader
