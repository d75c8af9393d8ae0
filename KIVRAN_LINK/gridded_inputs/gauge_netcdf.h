#pragma once
// netCDF files of generated grids: rainfall (an unlimited time axis, the depth of each
// interval and the total) and shear stress (the x and y components of every time).

#include <cstdint>
#include <string>

#include "gridded_inputs/gauge_records.h"

namespace kivran::gridded_inputs {

void rf_nc_create(const std::string& path, NcGridOutput& nc, std::int32_t nx, std::int32_t ny, double x0, double y0,
                  double cell, const std::string& build_text);
// Times are those of the first stress curve; compression follows the engine's netCDF level.
void tau_nc_create(int log_unit, const std::string& path, NcGridOutput& nc, std::int32_t nx, std::int32_t ny,
                   double x0, double y0, double cell, const std::string& build_text,
                   const std::vector<double>& times, int compression_level);

// One row (1-based) of a (time, y, x) variable at time index t (1-based); t = 0 writes a
// row of a (y, x) variable.
void nc_put_row(const NcGridOutput& nc, int var, std::int32_t row, std::int32_t t, const std::vector<float>& values,
                const std::string& label);
void nc_put_time(const NcGridOutput& nc, std::int32_t t, double hours);
void nc_close(NcGridOutput& nc);

}  // namespace kivran::gridded_inputs
