/*
 * Writes a regular grid to disk as text or binary raster files, north row first, from values whose
 * row 1 is the southernmost. write_asc_flt_grid writes the header, hands the open unit to the body
 * writer for the format and then adds the projection file. Both body writers pull one row at a
 * time through a GridRows callback, so a caller can pass a whole array or produce rows as they are
 * needed. The header must be complete before a body writer is called, because that writer closes
 * the unit.
 */
#include "gridded_inputs/raster_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gridded_inputs/gridded_common.h"

namespace kivran::gridded_inputs {

namespace {

// With no decimals the text still gets a point, so 9999 becomes "9999."; the field width in
// write_asc_flt_grid counts that point.
std::string fixed(double v, int decimals) {
  std::string s = core::format_fixed(v, decimals);
  if (decimals == 0) s += '.';
  return s;
}

}  // namespace

void write_grid_header(int unit, std::int32_t nrows, std::int32_t ncols, double xll, double yll, double cell,
                       double nodata) {
  core::UnitFile* f = core::unit_file(unit);
  // A unit that is not open gives no header and no message.
  if (f == nullptr) return;
  f->write_line("ncols " + std::to_string(ncols));
  f->write_line("nrows " + std::to_string(nrows));
  f->write_line("xllcorner " + grid_header_number(xll));
  f->write_line("yllcorner " + grid_header_number(yll));
  f->write_line("cellsize " + grid_header_number(cell));
  f->write_line("NODATA_value " + fixed(static_cast<double>(static_cast<float>(nodata)), 1));
}

std::string grid_header_number(double value) {
  const double m = std::fabs(value);
  int decimals = 0;
  double limit = 1;
  // The limit grows tenfold as the decimals drop by one: 123.4 fails against 1, 10 and 100, passes
  // at 1000 and gets 7 decimals. From 1e9 on no limit fits and decimals stays 0.
  for (int d = 10; d >= 1; --d, limit *= 10)
    if (m < limit) {
      decimals = d;
      break;
    }
  return fixed(value, decimals);
}

void write_asc_flt_grid(std::int32_t format, std::string_view base_in, std::int32_t nrows, std::int32_t ncols,
                        real xll, real yll, real cell, real nodata, std::span<const real> values,
                        std::string_view projection) {
  const std::string base(core::trim_right(base_in));
  if (format != 1 && format != 2) {
    core::console_line();
    should_not_be_here("[grid_format]");
  }
  // Counted in 64 bits because 50,000 rows by 50,000 columns already exceeds a 32-bit integer.
  // Negative sizes count as zero.
  const std::int64_t n = static_cast<std::int64_t>(std::max(nrows, 0)) * std::max(ncols, 0);
  // A longer array is accepted; the values after the first n are ignored.
  if (static_cast<std::int64_t>(values.size()) < n) should_not_be_here("[i.ne.nval]");
  int unit = 0;
  core::open_unit(unit, "O ", base + (format == 1 ? ".asc" : ".hdr"), 0);
  write_grid_header(unit, nrows, ncols, xll, yll, cell, nodata);
  if (format == 1) {
    // One field width for the whole file, from the largest magnitude in the array.
    float lo = 0, hi = 0;
    if (n > 0) {
      const auto [mn, mx] = std::minmax_element(values.begin(), values.begin() + n);
      lo = static_cast<float>(*mn);
      hi = static_cast<float>(*mx);
    }
    // The width must fit the largest value and the most negative one with its sign. For -9999 to
    // 12, m is 9999, "9999." has 5 characters, and 3 decimals plus 2 give 10; "-9999.000" takes 9,
    // which leaves one blank between columns.
    const double m = std::max(std::fabs(static_cast<double>(lo)), static_cast<double>(hi));
    write_asc_body(unit, nrows, ncols, values, fixed(m, 0).size() + 3 + 2);
  } else {
    write_flt_body(unit, base, nrows, ncols, values);
  }
  if (!core::str_is_blank(projection)) {
    // The body writer has closed its unit by now, so the variable is free for the projection file.
    core::open_unit(unit, "O ", base + ".prj", 0);
    if (core::UnitFile* f = core::unit_file(unit)) f->write_line(core::trim_right(projection));
    core::close_unit(unit);
  }
}

// The callback keeps the span, not a copy, so the array must outlive it. With 3 rows, row 3 is
// read from elements 2, 5, 8 and so on, one per column.
template <class T>
GridRows column_major_rows(std::span<const T> values, std::int32_t nrows) {
  const std::size_t rows = static_cast<std::size_t>(std::max(nrows, 0));
  return [values, rows](std::int32_t r, std::span<double> row) {
    for (std::size_t c = 0; c < row.size(); ++c) row[c] = static_cast<double>(values[c * rows + core::index0(r)]);
  };
}
// The template body is in this source file, so these two instantiations are what other sources can
// link to.
template GridRows column_major_rows<float>(std::span<const float>, std::int32_t);
template GridRows column_major_rows<double>(std::span<const double>, std::int32_t);

namespace {

// Turns a failed allocation into the program's own fatal message. A negative column count gives an
// empty row.
std::vector<double> row_buffer(std::int32_t ncols) {
  try {
    return std::vector<double>(static_cast<std::size_t>(std::max(ncols, 0)));
  } catch (const std::bad_alloc&) {
    grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for temporary grid output array.");
  }
}

}  // namespace

void write_asc_rows(int unit, std::int32_t nrows, std::int32_t ncols, const GridRows& rows, std::size_t width,
                    bool whole_numbers) {
  core::console_line();
  core::console_line("Writing ASC grid...");
  core::UnitFile* f = core::unit_file(unit);
  std::vector<double> row = row_buffer(ncols);
  std::string line;
  for (std::int32_t r = nrows; r >= 1; --r) {
    if (r % 1000 == 0) console_countdown(r);
    rows(r, row);
    line.clear();
    // Nothing separates the values except their padding, so `width` must be at least one more than
    // the longest text.
    for (const double v : row)
      line += whole_numbers ? core::pad_left(std::to_string(std::lround(v)), width)
                            : core::pad_left(core::format_fixed(v, 3), width);
    // With no open unit the rows are still requested but nothing is written.
    if (f != nullptr) f->write_line(line);
  }
  core::console_line();
  core::console_line("Finished writing ASC grid.");
  core::close_unit(unit);
}

template <class T>
void write_asc_body(int unit, std::int32_t nrows, std::int32_t ncols, std::span<const T> values, std::size_t width,
                    bool whole_numbers) {
  write_asc_rows(unit, nrows, ncols, column_major_rows(values, nrows), width, whole_numbers);
}
template void write_asc_body<float>(int, std::int32_t, std::int32_t, std::span<const float>, std::size_t, bool);
template void write_asc_body<double>(int, std::int32_t, std::int32_t, std::span<const double>, std::size_t, bool);

void write_flt_rows(int& unit, const std::string& base, std::int32_t nrows, std::int32_t ncols, const GridRows& rows,
                    bool whole_numbers) {
  // The byte order line completes the header; the same unit variable then moves on to the .flt
  // file, which is why it is passed by reference.
  if (core::UnitFile* f = core::unit_file(unit)) f->write_line("byteorder LSBFIRST");
  core::close_unit(unit);
  core::open_unit(unit, "BO", base + ".flt", 0);
  core::console_line();
  core::console_line("Writing FLT grid...");
  // A row at a time, north first: the file is the grid's rows in turn.
  std::vector<double> row = row_buffer(ncols);
  std::vector<float> out(row.size());
  core::UnitFile* file = core::unit_file(unit);
  for (std::int32_t r = nrows; r >= 1; --r) {
    rows(r, row);
    for (std::size_t c = 0; c < row.size(); ++c) {
      const float v = static_cast<float>(row[c]);
      // Halves round away from zero, as std::lround does in the text writer: 2.5 becomes 3 in
      // both.
      out[c] = whole_numbers ? std::round(v) : v;
    }
    // The file is little-endian, so a big-endian host swaps the bytes. The buffer is refilled for
    // each row, so no value is swapped twice.
    if constexpr (std::endian::native == std::endian::big)
      for (float& v : out) core::UnitFile::swap_bytes(&v, sizeof v);
    if (file != nullptr && !out.empty()) file->write_bytes(out.data(), out.size() * sizeof(float));
  }
  core::console_line("Finished writing FLT grid.");
  core::close_unit(unit);
}

template <class T>
void write_flt_body(int& unit, const std::string& base, std::int32_t nrows, std::int32_t ncols,
                    std::span<const T> values, bool whole_numbers) {
  write_flt_rows(unit, base, nrows, ncols, column_major_rows(values, nrows), whole_numbers);
}
template void write_flt_body<float>(int&, const std::string&, std::int32_t, std::int32_t,
                                    std::span<const float>, bool);
template void write_flt_body<double>(int&, const std::string&, std::int32_t, std::int32_t,
                                     std::span<const double>, bool);

// Both sizes have the same type, so the compiler will not notice if a caller mixes up this order
// and that of write_asc_flt_grid.
void write_rf_asc_flt_grid(std::int32_t format, std::string_view base, std::int32_t ncols, std::int32_t nrows,
                           real xll, real yll, real cell, real nodata, std::span<const real> values,
                           std::string_view projection) {
  write_asc_flt_grid(format, base, nrows, ncols, xll, yll, cell, nodata, values, projection);
}

}  // namespace kivran::gridded_inputs
