#pragma once
// Small services shared by the grid readers, samplers and writers of this folder.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kivran/real.h"

namespace kivran::gridded_inputs {

using kivran::real;

// The engine's verbose setting (information lines of the grid readers).
bool verbose();
// One line to the console and to the log unit (<= 0: console only).
void write_both(int log_unit, std::string_view text);
// A progress text left open on the console (and the log unit when > 0).
void write_open(int log_unit, std::string_view text);
// A line preceded by a line break: an empty line after a completed line, or the end of an
// open one.
void write_after_break(int log_unit, std::string_view text);
// A numbered fatal message (line 1 and up to two detail lines), then the run ends.
[[noreturn]] void grid_fatal(std::string_view line1, std::string_view detail1 = {},
                             std::string_view detail2 = {});
// "Should not be here <tag>" on the console (and the log when given), then the run ends.
[[noreturn]] void should_not_be_here(std::string_view tag, int log_unit = 0);
// A countdown entry on the console: the number eight characters wide, the line left open.
void console_countdown(std::int64_t n);
// Trimmed number texts.
std::string int_text(std::int64_t n);
std::string real_text(double v);          // decimals by magnitude
std::string precise_text(double v);       // more decimals by magnitude
// A number with `decimals` decimals, right-aligned in `width` characters.
std::string fixed_text(double v, int decimals, std::size_t width);
// Null test of every grid reader: within 0.001 of the grid's null value.
inline bool is_null(real v, real nodata) {
  const real d = v - nodata;
  return (d < 0 ? -d : d) <= real(0.001);
}

// ---- the output grid of a rainfall or external stress control file ---------------------

// How the gauges' values reach the grid's cells.
enum GaugeMethod { kNoMethod = 0, kPolygons = 1, kTriangles = 2, kInverseDistance = 3 };

// The output grid of a rainfall (.krfcf) or external stress (.kesf) control file and the
// interpolation from its gauges, as the file's commands set them.
struct GaugeGridSettings {
  double cell = 0, size_x = 0, size_y = 0, x0 = -9e29, y0 = -9e29;
  std::int32_t n = 0, m = 0;
  std::int32_t format = 0;  // 1 ASC, 2 FLT, the file's own number for NC; 0 until given
  int method = kNoMethod;
  std::int32_t idw_points = 0;
  double idw_distance = -99, idw_exponent = 2.0;
};

// What tells the two files' commands and messages apart.
struct GaugeGridFile {
  std::string_view grid;            // the first words of the grid commands
  std::string_view method_command;  // the interpolation command
  std::string_view bad_line;        // ERROR 2600, before the line it could not read
  std::string_view cell_error;      // before a cell size below 0.001; blank: none is refused
  std::string_view size_error, format_error, method_error;
  std::int32_t netcdf_format;
};

// `n` reals or whole numbers of a value; a missing or unreadable item stops the run with
// the file's ERROR 2600 and the line.
std::vector<double> value_reals(const GaugeGridFile& file, const std::string& value, std::size_t n,
                                const std::string& line);
std::vector<std::int32_t> value_ints(const GaugeGridFile& file, const std::string& value, std::size_t n,
                                     const std::string& line);
// A command of the grid (cell size, size, origin, format) or of the interpolation (method
// and inverse-distance settings) into `s`; false for any other command.
bool gauge_grid_command(const GaugeGridFile& file, const std::string& command, const std::string& value,
                        const std::string& line, GaugeGridSettings& s);

}  // namespace kivran::gridded_inputs
