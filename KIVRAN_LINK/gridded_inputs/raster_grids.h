#pragma once
// External raster grids: ESRI ASCII (.asc), binary float with a header (.flt + .hdr) and
// MetDesk series (.metdesk, one block of records per time). read_grid_header opens the
// file and gives the grid's geometry; the caller sizes the values array from it; then
// read_grid_values fills it. Values are stored row fastest, row 1 the southernmost and
// column 1 the westernmost: value(r, c) is element (c - 1) * nrows + (r - 1).

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

// Grid format codes shared by the readers and writers.
enum GridFormat : std::int32_t {
  kFormatByExtension = 0,
  kFormatAsc = 1,
  kFormatFlt = 2,
  kFormatGisLayer = 3,
  kFormatNetcdf = 4,
  kFormatMetDesk = 11,
};

inline constexpr real kDefaultNoData = real(-9999.0);

struct GridHeader {
  std::int32_t ncols = 0;
  std::int32_t nrows = 0;
  double xll = -99999.0;  // outer lower-left corner
  double yll = -99999.0;
  real dx = real(-1.0);
  real dy = real(-1.0);
  real nodata = kDefaultNoData;
  int unit = 0;  // the file unit read_grid_values reads
  std::int64_t cells() const { return static_cast<std::int64_t>(ncols) * nrows; }
};

// The one MetDesk series open at a time, kept open between blocks: its geometry and unit
// (<= 0: no file open) as the header of every block.
struct MetDeskGridCache : GridHeader {
  std::string time_label;  // 40 characters at most: the block being read
  std::vector<real> last_block;  // the values of the block read last (rainfall grids)
  GridHeader header() const { return *this; }  // the series' geometry and unit
  void reset();            // closes the file when one is open
};
MetDeskGridCache& metdesk_grid_cache();

// ".flt" 2, ".metdesk" 11, ".nc" 4 when `netcdf_known`, anything else 1.
std::int32_t grid_format_from_name(std::string_view name, bool netcdf_known);

// Opens the grid (its .hdr for a binary grid) and reads the geometry. format 0 is
// replaced by the code of the extension. Other formats than 1, 2 and 11 open nothing and
// return the defaults.
void read_grid_header(std::string_view name, int log_unit, std::int32_t& format, GridHeader& header);

// Reads the values into `values` (nrows x ncols). Formats 1 and 2 close the file; a
// MetDesk file stays open at the next block.
void read_grid_values(std::string_view name, int log_unit, int& unit, std::int32_t format,
                      std::span<real> values, std::int32_t ncols, std::int32_t nrows);

// The values array of a grid: ERROR 2146 (with the caller's text) when it cannot be had.
std::vector<real> allocate_grid_values(std::int64_t cells, std::string_view error_text);

// Closes a grid whose header was read but whose values are not wanted.
void abandon_grid(int& unit, std::int32_t format);

}  // namespace kivran::gridded_inputs
