#pragma once
// The output set-up's readers and writers in the run: the cyclone track readings of the
// control-file passes, the time-series netCDF file of set-up stage 3 and of the end of the
// run, and the breakline ZH points of set-up stage 3.

#include <cstdint>
#include <string>

namespace kivran::run_outputs {

// The cyclone track layer of the control-file passes: counted in the first, read into the
// track table in pass 3.
void count_cyclone_track(int log_unit, const std::string& layer, const std::string& control_folder,
                         std::int32_t& points, bool& error);
void read_cyclone_track(int log_unit, const std::string& layer, bool& error);

// Set-up stage 3: the time-series netCDF file with its names and time axis; the end of the
// run closes it once its other outputs are written.
void create_time_series_netcdf(int log_unit);
void write_time_series_netcdf();

// Set-up stage 3: the breakline ZH points on the working domain.
void prepare_breakline_zh_points(int log_unit);

}  // namespace kivran::run_outputs
