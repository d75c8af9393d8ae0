#pragma once
// The engine's raster writer: a regular grid as an ESRI ASCII grid (base.asc) or a binary
// float grid (base.flt with base.hdr), and base.prj when a projection text is given.
// values(r, c) is element (c - 1) * nrows + (r - 1), row 1 the southernmost.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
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

// The six header lines of an ASC grid or an FLT grid's .hdr, open on `unit`; the corner
// keeps the value it is given, the null value is written as its 4-byte real.
void write_grid_header(int unit, std::int32_t nrows, std::int32_t ncols, double xll, double yll, double cell,
                       double nodata);

// A grid's rows as the writers take them, from the top row down: fills `row` with the values
// of row r (1 the southernmost), west to east.
using GridRows = std::function<void(std::int32_t r, std::span<double> row)>;
// The rows of a grid held whole, values(r, c) at (c - 1) * nrows + r - 1 (float or double).
template <class T>
GridRows column_major_rows(std::span<const T> values, std::int32_t nrows);

// The body of a binary float grid whose header is open on `unit` (closed here): the header
// ends with "byteorder LSBFIRST", then base.flt holds 4-byte reals, little-endian, from the
// top row down; values as above, rounded to whole numbers when asked.
template <class T>
void write_flt_body(int& unit, const std::string& base, std::int32_t nrows, std::int32_t ncols,
                    std::span<const T> values, bool whole_numbers = false);

// The body of an ASC grid whose header is open on `unit` (closed here): from the top row
// down, each value right-aligned in `width` characters with 3 decimals, or as a whole number
// when asked.
template <class T>
void write_asc_body(int unit, std::int32_t nrows, std::int32_t ncols, std::span<const T> values, std::size_t width,
                    bool whole_numbers = false);

// The same bodies from a source of rows.
void write_flt_rows(int& unit, const std::string& base, std::int32_t nrows, std::int32_t ncols, const GridRows& rows,
                    bool whole_numbers = false);
void write_asc_rows(int unit, std::int32_t nrows, std::int32_t ncols, const GridRows& rows, std::size_t width,
                    bool whole_numbers = false);

// Header number texts: decimals by magnitude (10 below 1 ... none from 1e9, the text
// then ending with the point).
std::string grid_header_number(double value);

}  // namespace kivran::gridded_inputs
