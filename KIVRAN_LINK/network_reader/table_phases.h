#pragma once
// The checks and finishing steps of the 1D set-up after the reporting locations: sections
// interpolated, Manning's n, manholes, section and storage tables, channel lengths, WLL
// points on the sections, boundaries and structures; each is installed as a phase body of
// setup_1d_network.

namespace kivran::network_reader {

void interpolate_sections_phase();  // phase 16
void check_mannings();              // phase 17
void check_manholes();              // phase 18
void check_cs_tables();             // phase 19
void na_tables_phase();             // phase 20
void check_channel_lengths();       // phase 21
void wll_points_on_sections();      // phase 22
void read_boundaries();             // phase 23
void check_boundaries();            // phase 24
void structures_phase();            // phase 25

}  // namespace kivran::network_reader
