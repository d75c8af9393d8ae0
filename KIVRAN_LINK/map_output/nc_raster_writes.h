#pragma once
// The values of a defined netCDF map file: the one static time, each output time on the
// time axis, and a quantity of the working 2D domain in the cell-centred file.

#include <cstdint>
#include <span>

#include "map_output/final_output_writers.h"
#include "map_output/nc_raster_file.h"

namespace kivran::map_output {

// Writes `value` (already in the file's time unit) as the one element of "static_time".
void nc_put_static_time(const NcRasterFile& file, std::int32_t static_time_varid, double value);

// Appends the output time (hours) to the file's time axis in its unit (1 hours, 2 minutes,
// 3 days) and marks the time of this output call as written. The raster files of the zones
// take their times by the same rule.
void kdwrtnc_add_time(NcRasterFile& file, double time, std::int32_t time_units);

// What kdwrtnc_cc_res writes: the pass's value of the quantity.
using CcTarget = TimePass;

// Writes quantity `type` of the working domain into the cell-centred file over the
// domain's output window. Cells without a value (outside the domain for the types that
// hold values there, not wet for the others) are set to the fill value in both arrays
// first. `n_cutoffs` is the number of time-output cut-off values. The arrays are the
// domain's padded grids, i fastest.
void kdwrtnc_cc_res(NcRasterFile& file, int log_unit, std::int32_t type, const CcTarget& target,
                    std::int32_t n_cutoffs, std::span<const std::uint8_t> status, std::span<float> values1,
                    std::span<float> values2);

}  // namespace kivran::map_output
