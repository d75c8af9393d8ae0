#pragma once
// The 1D restart file (.jrf) read into the node water levels and channel flows of the
// finished network, in the version-2 layout or the older one (alphanumeric or integer IDs).

namespace kivran::network_reader {

// Reads one_d_settings().restart_1d_file; every fault ends the run.
void read_1d_restart();

}  // namespace kivran::network_reader
