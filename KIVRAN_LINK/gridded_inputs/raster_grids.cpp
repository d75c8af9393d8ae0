/*
 * Reads raster grids in two steps: the header call opens the file and settles geometry and file
 * unit, then the values call takes that unit and fills an array the caller has sized in between.
 * ASCII and binary grids share a keyword header parser and are closed once their values are read.
 * A MetDesk series has no header, so its geometry is worked out from the first block of records
 * and kept in a module-wide cache with the open unit, which later header calls return directly.
 * Whatever the order in the file, values are stored by column from the south.
 */
#include "gridded_inputs/raster_grids.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>

#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gridded_inputs/gridded_common.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

constexpr int kMaxHeaderLines = 100;
constexpr std::size_t kLineLength = 1000;
constexpr std::size_t kLabelLength = 40;
constexpr double kMetDeskColumnStep = 10.0;  // x differences below this stay in one column

constexpr std::string_view kHeaderReadError = "ERROR 2334 - Reading Grid file header information.";
constexpr std::string_view kDataReadError =
    "ERROR 2334 - Reading Grid file data.  Check format and file is complete by viewing in GIS.";
constexpr std::string_view kMetDeskHeaderError = "ERROR 2334 - Reading MetDesk grid file header information.";
constexpr std::string_view kMetDeskDataError = "ERROR 2334 - Reading MetDesk grid data.";

// Shared by the header, values and abandon calls: the unit, geometry and current time label of the
// open series live here between blocks.
MetDeskGridCache g_metdesk;

// Turns a unit number into its file. The dereference after the test relies on grid_fatal not
// returning.
core::UnitFile& unit_or_fail(int unit, std::string_view error) {
  core::UnitFile* f = core::unit_file(unit);
  if (f == nullptr) grid_fatal(error);
  return *f;
}

// Bytes from the current position to the end of the file; -1 when unknown.
std::int64_t remaining_bytes(std::FILE* f) {
  const long here = std::ftell(f);
  if (here < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  const long end = std::ftell(f);
  if (std::fseek(f, here, SEEK_SET) != 0) return -1;
  return end - here;
}

// Items of a free-format record: blanks, tabs and commas separate; quotes group.
std::vector<std::string> record_items(std::string_view line) {
  std::vector<std::string> items;
  std::size_t k = 0;
  const auto is_sep = [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; };
  while (k < line.size()) {
    while (k < line.size() && is_sep(line[k])) ++k;
    if (k >= line.size()) break;
    std::string item;
    if (line[k] == '"' || line[k] == '\'') {
      const char q = line[k++];
      while (k < line.size() && line[k] != q) item.push_back(line[k++]);
      if (k < line.size()) ++k;
    } else {
      while (k < line.size() && !is_sep(line[k])) item.push_back(line[k++]);
    }
    items.push_back(std::move(item));
  }
  return items;
}

// ---- keyword headers (.asc and .hdr) ----------------------------------------------------

struct KeywordState {
  // The given flags tell a corner that was read from the default one; the centre flags ask for a
  // half-cell shift once the cell size is known.
  bool x_given = false, y_given = false, x_centre = false, y_centre = false;
};

void read_number(const std::string& rest, const std::string& last_line, auto& field) {
  if (core::str_is_blank(rest)) return;  // a missing value leaves the field as it was
  using T = std::remove_reference_t<decltype(field)>;
  bool ok;
  if constexpr (std::is_same_v<T, std::int32_t>) {
    ok = core::text_to_int(rest, field);
  } else {
    // Parsed in double precision whatever the field's type, and refused when infinite or not a
    // number, before it is narrowed to the field.
    double v = 0;
    ok = core::text_to_real8(rest, v) && std::isfinite(v);
    if (ok) field = static_cast<T>(v);
  }
  if (!ok) grid_fatal(kHeaderReadError, "Line = " + std::string(core::trim(last_line)));
}

// Keywords may come in any order. The first line that matches none ends the header, provided the
// size, both origins and a positive cell size are known by then; the file is left at that line so
// that the values start there.
void read_keyword_header(core::UnitFile& file, GridHeader& h) {
  KeywordState k;
  std::string line;
  int count = 0;
  for (;;) {
    // Noted before every read, because only after reading a line is it known to be data and in
    // need of handing back.
    const long start = std::ftell(file.handle());
    if (!file.read_line(line)) grid_fatal(kHeaderReadError, "Line = " + std::string(core::trim(line)));
    if (line.size() > kLineLength) line.resize(kLineLength);
    ++count;
    std::string rest;
    if (core::text_after_keyword(line, "ncols", rest)) {
      read_number(rest, line, h.ncols);
    } else if (core::text_after_keyword(line, "nrows", rest)) {
      read_number(rest, line, h.nrows);
    } else if (core::text_after_keyword(line, "xllcorner", rest)) {
      read_number(rest, line, h.xll);
      k.x_given = true;
    } else if (core::text_after_keyword(line, "yllcorner", rest)) {
      read_number(rest, line, h.yll);
      k.y_given = true;
    } else if (core::text_after_keyword(line, "xllcenter", rest)) {
      read_number(rest, line, h.xll);
      k.x_given = k.x_centre = true;
    } else if (core::text_after_keyword(line, "yllcenter", rest)) {
      read_number(rest, line, h.yll);
      k.y_given = k.y_centre = true;
    } else if (core::text_after_keyword(line, "cellsize", rest)) {
      read_number(rest, line, h.dx);
      h.dy = h.dx;
    } else if (core::text_after_keyword(line, "NODATA_value", rest)) {
      read_number(rest, line, h.nodata);
    } else {
      if (count > kMaxHeaderLines)
        grid_fatal("ERROR 2332 - Failed to find header information in external grid file.  Check format of file.");
      if (h.ncols <= 0 || h.nrows <= 0 || !k.x_given || !k.y_given || !(h.dx > 0))
        grid_fatal("ERROR 2333 - Insufficient header information in external grid file.  Check format of file.");
      // This line is the first data line: read it again as data.
      if (start < 0 || std::fseek(file.handle(), start, SEEK_SET) != 0) grid_fatal(kHeaderReadError);
      break;
    }
  }
  // Shifted after the loop since cellsize may follow the origin lines. With xllcenter 105 and
  // cellsize 10 the outer corner becomes 100.
  if (k.x_centre) h.xll = h.xll - 0.5 * h.dx;
  if (k.y_centre) h.yll = h.yll - 0.5 * h.dy;
}

// ---- MetDesk ------------------------------------------------------------------------------

struct MetDeskRecord {
  std::string label;
  real value = 0;
  double x = 0, y = 0;
};

// The end of the file is kept apart from a bad record because it may properly close the first
// block, while a bad record is fatal wherever it is met.
enum class RecordRead { kRead, kEnd, kBad };

// The next record (blank lines skipped).
RecordRead read_metdesk_record(core::UnitFile& file, MetDeskRecord& r, bool with_position) {
  std::string line;
  for (;;) {
    if (!file.read_line(line)) return RecordRead::kEnd;
    if (!core::str_is_blank(line)) break;
  }
  const auto items = record_items(line);
  if (items.size() < (with_position ? 6u : 4u)) return RecordRead::kBad;
  r.label = items[0].substr(0, kLabelLength);
  double v = 0;
  double skip = 0;
  // The second and third items must be numbers but are not kept; the value is the fourth item,
  // followed by x and y when the position is wanted.
  if (!core::parse_real(items[1], skip) || !core::parse_real(items[2], skip)) return RecordRead::kBad;
  if (!core::parse_real(items[3], v) || !std::isfinite(v)) return RecordRead::kBad;
  r.value = static_cast<real>(v);
  if (with_position) {
    if (!core::parse_real(items[4], r.x) || !core::parse_real(items[5], r.y)) return RecordRead::kBad;
    if (!std::isfinite(r.x) || !std::isfinite(r.y)) return RecordRead::kBad;
  }
  return RecordRead::kRead;
}

// Walks the first block, whose records run down each column from north to south and then on to the
// next column east. A change of label or the end of the file closes the block. The results go into
// the cache, and the file is rewound for the values.
void derive_metdesk_geometry(core::UnitFile& file, int log_unit) {
  MetDeskRecord first, r;
  if (read_metdesk_record(file, first, true) != RecordRead::kRead) grid_fatal(kMetDeskHeaderError);
  RecordRead got = read_metdesk_record(file, r, true);
  if (got == RecordRead::kBad) grid_fatal(kMetDeskHeaderError);
  std::int32_t ncols = 1, nrows = 0;
  // Starts at one because the record that opens a column is already counted.
  std::int64_t in_column = 1;
  double xc = first.x;
  double ylast = first.y;
  while (got == RecordRead::kRead && r.label == first.label) {
    // Compared with the x that opened the column, not with the previous record. With x values 500,
    // 503 and 2500, the second stays in the column and the third opens a new one.
    if (std::fabs(r.x - xc) < kMetDeskColumnStep) {
      ++in_column;
    } else {
      ++ncols;
      xc = r.x;
      // The first finished column sets the row count, and each later one is checked against it
      // when the next column opens.
      if (nrows == 0) {
        nrows = static_cast<std::int32_t>(in_column);
      } else if (in_column != nrows) {
        grid_fatal("ERROR 2327 - Reading MetDesk file - number of rows inconsistent at " + precise_text(r.x) + "," +
                       precise_text(r.y) + ".",
                   "nrow = " + int_text(in_column), "mrow = " + int_text(nrows));
      }
      in_column = 1;
    }
    ylast = r.y;
    // The end of the file ends the first block: a series of one time is a grid too.
    got = read_metdesk_record(file, r, true);
    if (got == RecordRead::kBad) grid_fatal(kMetDeskHeaderError);
  }
  if (ncols == 1 && nrows == 0) nrows = static_cast<std::int32_t>(in_column);
  // The loop has read into the second block, if there is one, so the values must start again from
  // the top.
  file.rewind();
  // Mean spacing between the first and last column. Columns at 1000, 3000 and 5000 give dx = 4000
  // / 2 = 2000, and the outer edge lies half a cell west of the first, at 0. Rows work the same
  // way from the north, with ylast as the southernmost centre.
  const double dx = ncols > 1 ? (xc - first.x) / (ncols - 1) : 0.0;
  const double dy = nrows > 1 ? (first.y - ylast) / (nrows - 1) : 0.0;
  // A cell size needs two columns and two rows, running east and south.
  if (ncols < 2 || nrows < 2 || !(dx > 0) || !(dy > 0))
    grid_fatal(kMetDeskHeaderError, "The first block needs at least two columns (west to east) and two rows (north to south).",
               "Columns = " + int_text(ncols) + ", rows = " + int_text(nrows));
  MetDeskGridCache& c = g_metdesk;
  c.ncols = ncols;
  c.nrows = nrows;
  c.dx = static_cast<real>(dx);
  c.dy = static_cast<real>(dy);
  c.xll = first.x - 0.5 * dx;
  c.yll = ylast - 0.5 * dy;
  if (verbose())
    write_both(log_unit, "MetDesk Grid Info: " + int_text(nrows) + " rows by " + int_text(ncols) + " columns with " +
                             real_text(dx) + " by " + real_text(dy) + " cell size.");
}

// The values of a grid cannot come from fewer bytes than this: a header that claims more is
// a cut-short or foreign file, refused before its array is allocated.
void check_data_fits(const GridHeader& h, std::int32_t format, std::string_view name) {
  const std::int64_t n = h.cells();
  if (format == kFormatAsc) {
    core::UnitFile* f = core::unit_file(h.unit);
    const std::int64_t left = f != nullptr ? remaining_bytes(f->handle()) : -1;
    // Each value takes at least one character and a separator, except that the last needs no
    // separator: 2n - 1 bytes. A grid of 3 by 2 needs 11. The file stands at its first data line
    // here, so header bytes are not counted. An unknown length (-1) skips the test.
    if (left >= 0 && left + 1 < 2 * n) grid_fatal(kDataReadError);
  } else if (format == kFormatFlt) {
    const auto host = core::find_input_path(name);
    std::error_code ec;
    const auto size = host ? std::filesystem::file_size(*host, ec) : 0;
    // The values file holds four bytes per value, so a 3 by 2 grid needs 24; a longer file is
    // accepted.
    if (!host || ec || static_cast<std::int64_t>(size / 4) < n) grid_fatal(kDataReadError);
  }
}

}  // namespace

// Assigning a fresh cache also drops the time label and the last block, so nothing of one series
// reaches the next.
void MetDeskGridCache::reset() {
  if (unit > 0) core::close_unit(unit);
  *this = MetDeskGridCache{};
}

MetDeskGridCache& metdesk_grid_cache() { return g_metdesk; }

// Defined only for its initialiser, which registers the cache's reset with the module resets.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_metdesk.reset(); });

// The extension is compared in lower case after trimming. A .nc name counts as ASCII unless the
// caller says NetCDF is known.
std::int32_t grid_format_from_name(std::string_view name, bool netcdf_known) {
  const std::string ext = core::file_extension_lower(core::trim(name));
  if (ext == ".flt") return kFormatFlt;
  if (ext == ".metdesk") return kFormatMetDesk;
  if (netcdf_known && ext == ".nc") return kFormatNetcdf;
  return kFormatAsc;
}

void read_grid_header(std::string_view name_in, int log_unit, std::int32_t& format, GridHeader& h) {
  const std::string name(core::trim(name_in));
  if (format == kFormatByExtension) format = grid_format_from_name(name, false);
  // Clears whatever the caller's header held, its unit number included, so a file still open under
  // it must be closed beforehand.
  h = GridHeader{};
  if (format == kFormatMetDesk) {
    MetDeskGridCache& c = g_metdesk;
    // An open series answers at once with its stored geometry, and the name is not compared. To
    // read another series, reset the cache first, as abandon_grid does.
    if (c.unit > 0) {
      h = c.header();
      return;
    }
    c.unit = 0;
    core::open_unit(c.unit, "I ", name, 0);
    h.unit = c.unit;
    derive_metdesk_geometry(unit_or_fail(c.unit, kMetDeskHeaderError), log_unit);
    h = c.header();
    return;
  }
  if (format != kFormatAsc && format != kFormatFlt) return;
  // For a binary grid the unit returned belongs to the .hdr file; read_grid_values exchanges it
  // for the .flt file.
  const std::string header_name =
      format == kFormatFlt ? core::path_folder(name) + core::file_stem(name) + ".hdr" : name;
  core::open_unit(h.unit, "I ", header_name, 0);
  read_keyword_header(unit_or_fail(h.unit, kHeaderReadError), h);
  check_data_fits(h, format, name);
  if (verbose())
    write_both(log_unit, "External Grid Info: " + int_text(h.nrows) + " rows by " + int_text(h.ncols) +
                             " columns with " + real_text(h.dx) + " cell size.");
}

void read_grid_values(std::string_view name_in, int log_unit, int& unit, std::int32_t format,
                      std::span<real> values, std::int32_t ncols, std::int32_t nrows) {
  const std::string name(core::trim(name_in));
  const std::int64_t n = static_cast<std::int64_t>(ncols) * nrows;
  // An empty grid or too small an array reads nothing. ASCII and binary files are still closed,
  // but a MetDesk series stays open at the same block.
  if (ncols <= 0 || nrows <= 0 || static_cast<std::int64_t>(values.size()) < n) {
    if (format == kFormatAsc || format == kFormatFlt) core::close_unit(unit);
    return;
  }
  // Takes row and column counted from 1. With 3 rows, row 1 of column 2 is element 3.
  const auto at = [&](std::int32_t r, std::int32_t c) -> real& {
    return values[core::index0(c) * static_cast<std::size_t>(nrows) + core::index0(r)];
  };
  if (format == kFormatAsc) {
    write_both(log_unit, "Reading ASCII grid...");
    core::UnitFile& file = unit_or_fail(unit, kDataReadError);
    std::string line;
    // The file's first row is the northernmost, so rows are filled from nrows down to 1.
    for (std::int32_t r = nrows; r >= 1; --r) {
      if (r % 1000 == 0) console_countdown(r);
      // A row starts on a new line and may go on over several; the rest of its last line
      // beyond ncols values is not read.
      std::int32_t c = 0;
      while (c < ncols) {
        if (!file.read_line(line)) grid_fatal(kDataReadError);
        for (const std::string& item : record_items(line)) {
          double v = 0;
          if (!core::parse_real(item, v)) grid_fatal(kDataReadError);
          at(r, ++c) = static_cast<real>(v);
          if (c == ncols) break;
        }
      }
    }
    core::console_line();
    core::close_unit(unit);
  } else if (format == kFormatFlt) {
    // The unit still holds the .hdr file; it is closed and the same variable reused for the
    // values.
    core::close_unit(unit);
    core::open_unit(unit, "BI", name, 0);
    core::UnitFile& file = unit_or_fail(unit, kDataReadError);
    // Read as 4-byte floats first, since real may have another width, and then converted one by
    // one.
    std::vector<float> raw;
    try {
      raw.resize(static_cast<std::size_t>(n));
    } catch (const std::bad_alloc&) {
      grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for temporary grid input array.");
    }
    if (!file.read_bytes(raw.data(), raw.size() * sizeof(float))) grid_fatal(kDataReadError);
    core::close_unit(unit);
    // The file's floats are little-endian, so only a big-endian host swaps them.
    if constexpr (std::endian::native == std::endian::big)
      for (float& v : raw) core::UnitFile::swap_bytes(&v, sizeof v);
    std::int64_t k = 0;
    // Row 0 of the file is the northernmost and goes to row nrows; k runs through the file in its
    // own order.
    for (std::int32_t row = 0; row < nrows; ++row)
      for (std::int32_t c = 1; c <= ncols; ++c) at(nrows - row, c) = static_cast<real>(raw[static_cast<std::size_t>(k++)]);
    if (k != n) should_not_be_here("[i.ne.nval_2]");
  } else if (format == kFormatMetDesk) {
    core::UnitFile& file = unit_or_fail(unit, kMetDeskDataError);
    MetDeskRecord rec;
    // Follows the record order, each column from north to south. Exactly one block is taken,
    // leaving the file at the next. The end of the file is an error here, so call this only while
    // a block remains.
    for (std::int32_t c = 1; c <= ncols; ++c) {
      for (std::int32_t r = nrows; r >= 1; --r) {
        if (read_metdesk_record(file, rec, false) != RecordRead::kRead) grid_fatal(kMetDeskDataError);
        // The block's first record names its time, and every other record must carry the same
        // label, which catches a block that is too short. The label stays in the cache after the
        // call.
        if (c == 1 && r == nrows) {
          g_metdesk.time_label = rec.label;
        } else if (rec.label != g_metdesk.time_label) {
          grid_fatal("ERROR 2328 - Reading MetDesk file.  Incorrect number of values for time " +
                     std::string(core::trim(g_metdesk.time_label)) + ".");
        }
        at(r, c) = rec.value;
      }
    }
  }
}

std::vector<real> allocate_grid_values(std::int64_t cells, std::string_view error_text) {
  std::vector<real> v;
  try {
    // A negative count would turn into a huge size, so it joins the path of a failed allocation. A
    // count beyond what a vector can hold raises length_error instead and ends with the same
    // message.
    if (cells < 0) throw std::bad_alloc();
    v.resize(static_cast<std::size_t>(cells));
  } catch (const std::bad_alloc&) {
    grid_fatal(error_text);
  } catch (const std::length_error&) {
    grid_fatal(error_text);
  }
  return v;
}

void abandon_grid(int& unit, std::int32_t format) {
  if (format == kFormatMetDesk) {
    // The cache owns the MetDesk file, so the reset closes it; the caller's copy of the unit is
    // then zeroed so that it no longer refers to a closed file.
    g_metdesk.reset();
    unit = 0;
  } else if (unit > 0) {
    core::close_unit(unit);
  }
}

}  // namespace kivran::gridded_inputs
