/*
 * Reads the layout of a netCDF rainfall file into one shared record, then serves its grids one at
 * a time from the file, which stays open. kdrdncf_rf_info has to run first: it finds the
 * variables, checks times and coordinates, and notes how the rainfall dimensions are ordered and
 * which coordinates descend. rf_nc_advance then moves the time cursor to suit the simulation time,
 * and get_rainfall_nc_at reads the grid at that cursor, turned so that row 1 is south and column 1
 * west. A new read or a module reset closes the file and clears the record.
 */
#include "gridded_inputs/netcdf_rainfall.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "control_passes/first_pass.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gridded_inputs/gridded_common.h"
#include "kivran/module_reset.h"
#include "output_formats/netcdf_check.h"

namespace kivran::gridded_inputs {

namespace {

using output_formats::netcdf_check;

// The one record shared by the functions below. It holds the id of the open file, so a copy of it
// must not be reset as well, or the same id would be closed twice.
RfNcInfo g_info;

constexpr double kSpacingTolerance = 0.01;

void blank_then(int log_unit, std::string_view text, bool with_log = true) {
  if (with_log) {
    write_both(log_unit, "");
    write_both(log_unit, text);
  } else {
    core::console_line();
    core::console_line(text);
  }
}

std::string time_text(double t) { return core::pad_left(core::format_fixed(t, 3), 12); }

// var_id is set by the scan over the file's variables and the rest by read_coordinate. dim_id is
// kept so that the rainfall variable's dimensions can be recognised as x or y.
struct Coordinate {
  int var_id = -1;
  int dim_id = -1;
  int length = 0;
  double step = 0, origin = 0;
  bool descending = false;
};

// A coordinate variable: one dimension, at least two evenly spaced values.
void read_coordinate(int ncid, Coordinate& c, char axis, int log_unit) {
  const std::string a(1, axis);
  const bool is_x = axis == 'x';
  if (c.var_id < 0)
    grid_fatal(is_x ? "ERROR 2701 - Unable to find variable \"x\" or \"longitude\" in .nc file."
                    : "ERROR 2701 - Unable to find variable \"y\" or \"latitude\" in .nc file.");
  int ndims = 0;
  netcdf_check(nc_inq_varndims(ncid, c.var_id, &ndims), "nf90_inquire_variable (" + a + ")");
  if (ndims > 1)
    grid_fatal(is_x ? "ERROR 2702 - More than 1 x-coordinate dimension dimension found."
                    : "ERROR 2702 - More than 1 y-coordinate dimension found.");
  // A scalar coordinate skips the block below, so length stays 0 and the test for two values ends
  // the run before v[1] is read.
  std::size_t length = 0;
  if (ndims == 1) {
    netcdf_check(nc_inq_vardimid(ncid, c.var_id, &c.dim_id), "nf90_inquire_variable (" + a + ")");
    netcdf_check(nc_inq_dimlen(ncid, c.dim_id, &length), "nf90_inquire_dimension");
  }
  blank_then(log_unit, std::string(is_x ? "Number of columns: " : "Number of rows: ") + int_text(static_cast<std::int64_t>(length)),
             false);
  // A spacing needs two values; a scalar or a single value cannot place a raster.
  if (ndims == 0 || length < 2)
    grid_fatal(std::string("ERROR 2706 - Expecting at least two ") + (is_x ? "x" : "y") +
               "-coordinates in rainfall netcdf file.");
  if (length > static_cast<std::size_t>(INT32_MAX)) grid_fatal("ERROR 2700 - Allocating memory for netcdf " + a + " data.");
  core::console_line(is_x ? "Reading x coords." : "Reading y coords.");
  std::vector<double> v;
  try {
    v.resize(length);
  } catch (const std::bad_alloc&) {
    grid_fatal(is_x ? "ERROR 2700 - Allocating memory for netcdf x data."
                    : "ERROR 2700 - Allocating memory for netcdf y-coordinate data.");
  }
  netcdf_check(nc_get_var_double(ncid, c.var_id, v.data()), "nf90_get_var (" + a + ")");
  const double d = v[1] - v[0];
  // Each step is compared with the first one, not with its neighbour, so small differences cannot
  // build up into a drift. The negated comparison makes a NaN count as uneven, and a zero first
  // step is refused because it would give cells of no width.
  bool uneven = !std::isfinite(d) || d == 0;
  for (std::size_t i = 1; i < v.size() && !uneven; ++i)
    if (!(std::fabs((v[i] - v[i - 1]) - d) <= kSpacingTolerance)) uneven = true;
  if (uneven)
    grid_fatal(is_x ? "ERROR 2704 - Netcdf Rainfall x-coordinates are not raster as dx varies)."
                    : "ERROR 2704 - Netcdf Rainfall y-coordinates are not raster as dy varies).");
  c.length = static_cast<int>(length);
  c.descending = d < 0;
  c.step = std::fabs(d);
  // The coordinates are cell centres, so the corner lies half a step below the smallest. Centres
  // 5, 15, 25 give 5 - 10 / 2 = 0, and the descending 25, 15, 5 give the same 0 because the
  // minimum and the absolute step are used.
  c.origin = *std::min_element(v.begin(), v.end()) - std::fabs(v[length - 1] - v[length - 2]) / 2;
}

// The first attribute that can be read wins, _FillValue before missing_value. Only when neither is
// there does the variable's type decide.
void read_fill_value(int ncid, int varid, RfNcInfo& info) {
  double fill = 0;
  if (nc_get_att_double(ncid, varid, "_FillValue", &fill) == NC_NOERR ||
      nc_get_att_double(ncid, varid, "missing_value", &fill) == NC_NOERR) {
    info.has_fill = true;
    info.fill_value = fill;
    return;
  }
  nc_type type = NC_NAT;
  netcdf_check(nc_inq_vartype(ncid, varid, &type), "nf90_inquire_variable (rainfall)");
  // Cells never written hold the library's default fill of the type.
  info.has_fill = type == NC_FLOAT || type == NC_DOUBLE;
  // For types other than float and double has_fill is false and the number stored here must not be
  // used. The float default is widened to double because the rainfall is also read as double, so
  // the two compare equal.
  info.fill_value = type == NC_FLOAT ? static_cast<double>(NC_FILL_FLOAT) : NC_FILL_DOUBLE;
}

}  // namespace

// The file is closed before the record is overwritten, as the assignment puts file_id back to -1
// and the open id would be lost.
void RfNcInfo::reset() {
  if (file_id >= 0) nc_close(file_id);
  *this = RfNcInfo{};
}

RfNcInfo& rf_nc_info() { return g_info; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_info.reset(); });

// Fills the shared record in an order that matters: variable ids come first, then times, then
// coordinates, and the rainfall axes last, since they are recognised by the dimension ids found on
// the way. The cursor is left at 0, before the first grid.
void kdrdncf_rf_info(std::string_view value, int log_unit) {
  RfNcInfo& info = g_info;
  // Closes the file of an earlier call, so reading a second one does not leave the first open.
  info.reset();
  const std::string file = core::get_field(value, '|', 1);
  info.time_name = core::get_field(value, '|', 2);
  info.rain_name = core::get_field(value, '|', 3);
  info.path = core::path_join(control_passes::control_file_run().control_folder, file).substr(0, 1000);
  blank_then(log_unit, "Reading rainfall grid information from .nc file..." + info.path);
  if (core::str_is_blank(info.time_name)) {
    blank_then(log_unit, "No time variable name specified for .nc file, using \"time\".");
    info.time_name = "time";
  }
  if (core::str_is_blank(info.rain_name)) {
    blank_then(log_unit, "No rainfall variable name specified for .nc file, using \"rainfall_depth\".");
    info.rain_name = "rainfall_depth";
  }
  // When no existing input is found the converted path is used instead, so that the open call
  // below is what reports the failure.
  const std::string host = core::find_input_path(info.path).value_or(core::to_host_path(info.path));
  int ncid = -1;
  netcdf_check(output_formats::open_netcdf_input(host, ncid), "nf90_open");
  info.file_id = ncid;
  netcdf_check(nc_inq(ncid, &info.n_dims, &info.n_vars, nullptr, nullptr), "nf90_inquire");

  blank_then(log_unit, "Getting dimensions from netdf file.", false);
  std::array<char, NC_MAX_NAME + 1> name{};
  for (int d = 0; d < info.n_dims; ++d) {
    std::size_t len = 0;
    netcdf_check(nc_inq_dim(ncid, d, name.data(), &len), "nf90_inquire_dimension");
    core::console_line("Dimension: " + std::string(name.data()));
  }
  blank_then(log_unit, "Finished Getting dimensions from netdf file.", false);

  blank_then(log_unit, "Getting variables from netdf file.", false);
  // Names are compared without regard to case. A later match replaces an earlier one, so a file
  // with both "x" and "longitude" uses whichever has the higher variable id.
  Coordinate x, y;
  for (int v = 0; v < info.n_vars; ++v) {
    netcdf_check(nc_inq_varname(ncid, v, name.data()), "nf90_inquire_variable");
    const std::string_view n = name.data();
    if (core::str_equal_nocase(n, info.rain_name)) info.rain_var_id = v;
    if (core::str_equal_nocase(n, info.time_name)) info.time_var_id = v;
    if (core::str_equal_nocase(n, "x") || core::str_equal_nocase(n, "longitude")) x.var_id = v;
    if (core::str_equal_nocase(n, "y") || core::str_equal_nocase(n, "latitude")) y.var_id = v;
    core::console_line("Variable " + int_text(v + 1) + " name: " + std::string(n));
  }
  core::console_line("End of variables, found " + int_text(info.n_vars) + " variables");
  if (info.rain_var_id < 0)
    grid_fatal("ERROR 2701 - Unable to find rainfall depth variable in .nc file.",
               "Search name = " + std::string(core::trim(info.rain_name)));
  blank_then(log_unit, "Found rainfall variable.", false);
  if (info.time_var_id < 0)
    grid_fatal("ERROR 2701 - Unable to find time variable in .nc file.",
               "Search name = " + std::string(core::trim(info.time_name)));
  blank_then(log_unit, "Found time variable.", false);

  // Times.
  blank_then(log_unit, "Getting times from netcdf file.", false);
  int ndims = 0;
  netcdf_check(nc_inq_varndims(ncid, info.time_var_id, &ndims), "nf90_inquire_variable (time)");
  if (ndims > 1) grid_fatal("ERROR 2702 - More than 1 time dimension found.");
  // Stays -1 for a scalar time, which counts as one time and is then refused by the test for at
  // least two.
  int time_dim = -1;
  std::size_t n_times = 0;
  if (ndims == 1) {
    netcdf_check(nc_inq_vardimid(ncid, info.time_var_id, &time_dim), "nf90_inquire_variable (time)");
    netcdf_check(nc_inq_dimlen(ncid, time_dim, &n_times), "nf90_inquire_dimension");
  } else {
    n_times = 1;  // a scalar time is one time
  }
  if (n_times > static_cast<std::size_t>(INT32_MAX)) grid_fatal("ERROR 2700 - Allocating memory for netcdf rainfall time data.");
  info.n_times = static_cast<int>(n_times);
  blank_then(log_unit, "Number of times: " + int_text(info.n_times), false);
  int status = 0;
  output_formats::alloc_nc_times(log_unit, info.n_times, info.times, status);
  if (status != 0) grid_fatal("ERROR 2700 - Allocating memory for netcdf rainfall time data.");
  if (info.n_times < 2) grid_fatal("ERROR 2706 - Expecting at least two times in rainfall netcdf file.");
  core::console_line("Reading times.");
  netcdf_check(nc_get_var_double(ncid, info.time_var_id, info.times.data()), "nf90_get_var (time)");
  write_both(log_unit, "Times: ");
  for (int i = 1; i <= info.n_times; ++i)
    write_both(log_unit,
               core::pad_left(std::to_string(i), 5) + " Time" + time_text(core::at1(info.times, i)));
  // The cursor walks the times forwards: they must ascend.
  for (int i = 2; i <= info.n_times; ++i)
    if (!(core::at1(info.times, i) > info.times[static_cast<std::size_t>(i - 2)]))
      grid_fatal("ERROR 0115 - Time data not in ascending order.",
                 "Times " + int_text(i - 1) + " and " + int_text(i) + ": " +
                     std::string(core::trim(time_text(info.times[static_cast<std::size_t>(i - 2)]))) + ", " +
                     std::string(core::trim(time_text(core::at1(info.times, i)))));
  // The first grid has no time before it, so its interval is borrowed from the gap to the second.
  // Times 0, 1 and 3 give 1 here; rf_nc_advance later sets 1 for grid 2 and 2 for grid 3.
  info.first_time = info.times[0];
  info.interval = info.times[1] - info.times[0];

  read_coordinate(ncid, x, 'x', log_unit);
  read_coordinate(ncid, y, 'y', log_unit);
  info.columns = x.length;
  info.rows = y.length;
  info.dx = x.step;
  info.dy = y.step;
  info.x0 = x.origin;
  info.y0 = y.origin;
  info.flip_x = x.descending;
  info.flip_y = y.descending;
  if (info.dy - info.dx > kSpacingTolerance) grid_fatal("ERROR 2705- Netcdf grid dx and dy are not consistent.");
  blank_then(log_unit, "Rainfall Grid Origin (lower left) == " + precise_text(info.x0) + ", " + precise_text(info.y0));
  blank_then(log_unit, "Rainfall Grid Cell Size == " + precise_text(info.dx));

  // The rainfall variable: time, y and x, each once, in any order.
  netcdf_check(nc_inq_varndims(ncid, info.rain_var_id, &ndims), "nf90_inquire_variable (rainfall)");
  // This test also protects the next query, which writes one id per dimension into an array of
  // three.
  if (ndims != 3)
    grid_fatal("ERROR 2703 - Expecting three rainfall dimensions (x,y,time), found " + int_text(ndims) + " dimensions.");
  std::array<int, 3> dims{};
  netcdf_check(nc_inq_vardimid(ncid, info.rain_var_id, dims.data()), "nf90_inquire_variable (rainfall)");
  // Indexed by role, holding the position in the file. A variable laid out as (time, y, x) gives
  // 0, 1, 2 and one laid out as (x, y, time) gives 2, 1, 0.
  std::array<int, 3> seen{-1, -1, -1};  // time, y, x
  for (int k = 0; k < 3; ++k) {
    const int role = dims[k] == time_dim ? 0 : dims[k] == y.dim_id ? 1 : dims[k] == x.dim_id ? 2 : -1;
    // An unknown or repeated dimension stops the run. With three dimensions and three roles,
    // passing this test three times means that no role is left at -1.
    if (role < 0 || seen[static_cast<std::size_t>(role)] >= 0) should_not_be_here("[kdrdncf_rf_info rfDimIds(i)]");
    seen[static_cast<std::size_t>(role)] = k;
  }
  info.time_axis = seen[0];
  info.y_axis = seen[1];
  info.x_axis = seen[2];
  read_fill_value(ncid, info.rain_var_id, info);
}

// Reads the grid at the cursor one row at a time, which needs a buffer of a single row whatever
// order the file's dimensions have. Null cells are copied as they stand; has_fill and fill_value
// are there for recognising them.
void get_rainfall_nc_at(int log_unit, std::span<double> grid, int columns, int rows) {
  RfNcInfo& info = g_info;
  // A cursor still at 0 reads the first grid. The upper bound is kept at 1 or more because
  // std::clamp needs its bounds in order, even when no file has been read.
  const int k = std::clamp(info.current, 1, std::max(info.n_times, 1));
  if (info.file_id < 0 || info.times.empty()) return;
  write_both(log_unit, "Fetching rainfall grid from .nc file at time " + time_text(core::at1(info.times, k)));
  // With no cells asked for, or a span too small for them, the grid is left as it was.
  if (columns <= 0 || rows <= 0 || grid.size() < static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows)) return;
  std::vector<double> row(static_cast<std::size_t>(columns));
  // start and count follow the file's own dimension order, so they are filled through the axis
  // positions. With a count of 1 along time and y, the values arrive in order of x.
  std::array<std::size_t, 3> start{}, count{};
  start[static_cast<std::size_t>(info.time_axis)] = core::index0(k);
  count[static_cast<std::size_t>(info.time_axis)] = 1;
  count[static_cast<std::size_t>(info.y_axis)] = 1;
  start[static_cast<std::size_t>(info.x_axis)] = 0;
  count[static_cast<std::size_t>(info.x_axis)] = static_cast<std::size_t>(columns);
  for (int j = 1; j <= rows; ++j) {
    start[static_cast<std::size_t>(info.y_axis)] = core::index0(j);
    netcdf_check(nc_get_vara_double(info.file_id, info.rain_var_id, start.data(), count.data(), row.data()),
                 "nf90_get_var (rainfall)");
    // Descending coordinates are turned round, so row 1 is south and column 1 west.
    const int r = info.flip_y ? rows + 1 - j : j;
    for (int i = 1; i <= columns; ++i) {
      const int c = info.flip_x ? columns + 1 - i : i;
      // With 3 rows and a descending y, the file's first row goes to r = 3; in column 2 that is
      // element 1 * 3 + 2 = 5.
      grid[core::index0(c) * static_cast<std::size_t>(rows) + core::index0(r)] = core::at1(row, i);
    }
  }
  if (verbose()) write_both(log_unit, "Finished getting rainfall from .nc file.");
}

// Grid k is in force after time k - 1 up to and including time k. With times 0, 1 and 3, a first
// call at t = 2 sets the cursor to 1, steps past 0 and 1, and stops at grid 3 with an interval of
// 2. The cursor does not go back for a smaller t, and past the last time it stays on the last
// grid.
bool rf_nc_advance(double t) {
  RfNcInfo& info = g_info;
  // Also covers the case where no file has been read, when times[1] would not exist.
  if (info.n_times < 2) return false;
  bool moved = false;
  if (info.current < 1) {
    info.current = 1;
    info.interval = info.times[1] - info.times[0];
    moved = true;
  }
  while (t > core::at1(info.times, info.current) && info.current < info.n_times) {
    ++info.current;
    info.interval =
        core::at1(info.times, info.current) - info.times[static_cast<std::size_t>(info.current - 2)];
    moved = true;
  }
  return moved;
}

// Leaves the file open and replaces the shared record, so the grids can be fetched afterwards
// without a second read.
void netcdf_rainfall_info(const std::string& value, int log_unit, commands::NetcdfRainfallInfo& info) {
  kdrdncf_rf_info(value, log_unit);
  const RfNcInfo& nc = rf_nc_info();
  info.n_times = nc.n_times;
  info.first_time = static_cast<real>(nc.first_time);
}

}  // namespace kivran::gridded_inputs
