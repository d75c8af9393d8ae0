#pragma once
// The rainfall control file: rain gauges with hyetographs from the boundary database are
// spread onto a regular grid (by polygons, triangles or inverse distance), one grid per
// hyetograph time plus a total, written beside the control file in RFG\ and handed to the
// run as its gridded rainfall.

#include <cstdint>
#include <string>

#include "commands/pass3.h"
#include "gridded_inputs/gauge_records.h"

namespace kivran::gridded_inputs {

// The null value of hyetograph entries; it keeps its last setting between calls.
double& rainfall_null_value();

void read_rainfall_control_file(const std::string& path, int log_unit, commands::RainfallGridList& series);

// Decimals of the time in generated file names, from the least interval between times.
int time_name_decimals(double min_interval);

}  // namespace kivran::gridded_inputs
