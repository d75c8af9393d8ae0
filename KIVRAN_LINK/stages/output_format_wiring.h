#pragma once
// The output set-up's readers and writers in the run: the cyclone track readings of the
// control-file passes, the time-series netCDF file of set-up stage 3 and of the end of the
// run, and the breakline ZH points of set-up stage 3.

namespace kivran::stages {

void install_output_format_wiring();

// Set-up stage 3: the breakline ZH points on the working domain.
void prepare_breakline_zh_points(int log_unit);

}  // namespace kivran::stages
