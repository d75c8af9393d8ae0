#pragma once
// The engine's raster writer: a regular grid as an ESRI ASCII grid (base.asc) or a binary
// float grid (base.flt with base.hdr), and base.prj when a projection text is given.
// values(r, c) is element (c - 1) * nrows + (r - 1), row 1 the southernmost.

#include <cstdint>
#include <span>
#include <string_view>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

void write_asc_flt_grid(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                        real xllcorner, real yllcorner, real cellsize, real nodata, std::span<const real> values,
                        std::string_view projection);
// The same with the sizes the other way round (the rainfall generators' order).
void write_rf_asc_flt_grid(std::int32_t format, std::string_view base, std::int32_t ncols, std::int32_t nrows,
                           real xllcorner, real yllcorner, real cellsize, real nodata, std::span<const real> values,
                           std::string_view projection);

// Header number texts: decimals by magnitude (10 below 1 ... none from 1e9, the text
// then ending with the point).
std::string grid_header_number(double value);

}  // namespace kivran::gridded_inputs
