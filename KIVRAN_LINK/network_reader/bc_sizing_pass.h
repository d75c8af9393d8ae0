#pragma once
// How many 1D boundaries of each kind the model has and how long their tables are, so that
// the 1D boundary arrays can be sized before the boundaries are read: a 1D control-file
// pass over every 1d_bc layer, each boundary looked up in the boundary database.

namespace kivran::network_reader {

// Fills bc_sizing() (counts, maxima and the boundary settings) and writes the report to the
// screen and the 1D log. `error` is cleared first and set by failed look-ups. The main
// control file is read from where it stands.
void read_1d_control_file(int log_unit, bool& error);

}  // namespace kivran::network_reader
