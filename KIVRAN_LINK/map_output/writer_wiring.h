#pragma once
// The map output's own writers in its writer tables: the netCDF time axis and cell-centred
// values, and the end-of-run maxima and minima passes over the driver's zones, domains and
// per-domain writer.

namespace kivran::map_output {

// Installs each writer of map_writers() and final_output_writers() that this folder holds
// and that is still unset.
void install_map_output_writers();

}  // namespace kivran::map_output
