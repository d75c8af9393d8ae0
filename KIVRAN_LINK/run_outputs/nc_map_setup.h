#pragma once
// Set-up of the netCDF map files: each output zone's raster file (and the whole model's
// cell-centred file) that the first pass created is defined from the zone's switches and
// the run's settings, and its static time written.

namespace kivran::run_outputs {

void define_netcdf_map_files(int log_unit);

}  // namespace kivran::run_outputs
