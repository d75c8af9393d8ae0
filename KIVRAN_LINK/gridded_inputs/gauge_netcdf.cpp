/*
 * Writes the netCDF output of both grid generators: one shared routine defines the dimensions,
 * variables and attributes, leaves define mode and stores the cell-centre coordinates. The ids it
 * obtains stay in the caller's NcGridOutput, which the later row, time and close calls need.
 * Stress files get their whole time list at creation, whereas rainfall files start with an
 * unlimited time axis that grows as steps are written. The first data variable is laid out as
 * time, y, x; the second is too for stress, but is only y, x for rainfall.
 */
#include "gridded_inputs/gauge_netcdf.h"

#include <netcdf.h>

#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gridded_inputs/gridded_common.h"
#include "output_formats/netcdf_check.h"

namespace kivran::gridded_inputs {

using output_formats::netcdf_check;

namespace {

void put_text(int ncid, int var, const char* name, const std::string& value, const char* label) {
  netcdf_check(nc_put_att_text(ncid, var, name, value.size(), value.c_str()), label);
}

// Defines a one-dimensional variable named like its dimension, which is how netCDF readers
// recognise a coordinate axis. The new id goes back through var, and the attributes can be
// attached only once it exists. Call it before nc_enddef.
void coordinate(int ncid, int dim, const char* name, const char* standard, const char* long_name, const char* axis,
                int& var, const char* label) {
  netcdf_check(nc_def_var(ncid, name, NC_DOUBLE, 1, &dim, &var), label);
  put_text(ncid, var, "standard_name", standard, "nf90_put_att");
  put_text(ncid, var, "long_name", long_name, "nf90_put_att");
  put_text(ncid, var, "units", "m", "nf90_put_att");
  put_text(ncid, var, "axis", axis, "nf90_put_att");
}

// times is dereferenced only when stress is true, so the rainfall caller can pass null.
void create(int log_unit, bool stress, const std::string& path_in, NcGridOutput& nc, std::int32_t nx, std::int32_t ny,
            double x0, double y0, double cell, const std::string& build_text, const std::vector<double>* times,
            int level) {
  const std::string path(core::trim(path_in));
  write_both(log_unit, "Opening output .nc file: " + path);
  // Deflation needs the netCDF-4 format, so only a stress file with level 1 or more is created
  // that way. Either creation mode replaces an existing file.
  const bool deflate = stress && level >= 1;
  netcdf_check(nc_create(core::output_host_path(path).c_str(), deflate ? NC_NETCDF4 : NC_CLOBBER, &nc.file_id), "nf90_create");
  core::console_line("Created NETCDF file \"" + path + "\"");
  const int id = nc.file_id;
  netcdf_check(nc_def_dim(id, "x", static_cast<std::size_t>(nx), &nc.x_dim), "nf90_def_dim(x)");
  netcdf_check(nc_def_dim(id, "y", static_cast<std::size_t>(ny), &nc.y_dim), "nf90_def_dim(y)");
  // NC_UNLIMITED is zero, so a stress file with an empty time list also gets an unlimited time
  // dimension.
  const std::size_t n_times = stress ? times->size() : NC_UNLIMITED;
  netcdf_check(nc_def_dim(id, "time", n_times, &nc.time_dim), "nf90_def_dim(time)");
  put_text(id, NC_GLOBAL, "title", stress ? "Gridded Shear Stress" : "Gridded Rainfall", "nf90_put_att");
  std::string build(core::trim(build_text));
  if (build.size() > 80) build.resize(80);
  put_text(id, NC_GLOBAL, "source", "KIVRAN " + build, "nf90_put_att");
  put_text(id, NC_GLOBAL, "references",
           stress ? "KIVRAN NetCDF Raster Vector Boundary Format "
                  : "KIVRAN NetCDF Rainfall Format (https://kivran.example/formats/netcdf-rainfall)",
           "nf90_put_att");
  put_text(id, NC_GLOBAL, "comment",
           stress ? "Contains time-varying gridded shear stress for KIVRAN simulation"
                  : "Contains time-varying gridded rainfall for KIVRAN simulation",
           "nf90_put_att");
  netcdf_check(nc_def_var(id, "time", NC_DOUBLE, 1, &nc.time_dim, &nc.time_var), "nf90_def_var(time)");
  put_text(id, nc.time_var, "standard_name", "time", "nf90_put_att(time)");
  put_text(id, nc.time_var, "long_name", "time", "nf90_put_att(time)");
  put_text(id, nc.time_var, "units", "hours", "nf90_put_att(time)");
  put_text(id, nc.time_var, "axis", "T", "nf90_put_att(time)");
  coordinate(id, nc.y_dim, "y", "projection_y_coordinate", "y-coordinate in cartesian system", "Y", nc.y_var,
             "nf90_def_var(y)");
  coordinate(id, nc.x_dim, "x", "projection_x_coordinate", "x-coordinate in cartesian system", "X", nc.x_var,
             "nf90_def_var(x)");
  // The slowest-varying dimension comes first in the C interface, so a row along x is contiguous
  // and nc_put_row can write it in one call.
  const int dims3[3] = {nc.time_dim, nc.y_dim, nc.x_dim};
  const int dims2[2] = {nc.y_dim, nc.x_dim};
  // The _FillValue attribute must have the variable's own type, hence a float for the NC_FLOAT
  // variables.
  const float fill = -999.0f;
  netcdf_check(nc_def_var(id, stress ? "taux" : "rainfall_depth", NC_FLOAT, 3, dims3, &nc.var1), "nf90_def_var(data)");
  if (deflate) netcdf_check(nc_def_var_deflate(id, nc.var1, 1, 1, level), "nf90_def_var(data)");
  netcdf_check(nc_put_att_float(id, nc.var1, "_FillValue", NC_FLOAT, 1, &fill), "nf90_def_var_fill(data)");
  if (stress)
    netcdf_check(nc_def_var(id, "tauy", NC_FLOAT, 3, dims3, &nc.var2), "nf90_def_var(data)");
  else
    netcdf_check(nc_def_var(id, "total_rainfall_depth", NC_FLOAT, 2, dims2, &nc.var2), "nf90_def_var(data)");
  if (deflate) netcdf_check(nc_def_var_deflate(id, nc.var2, 1, 1, level), "nf90_def_var(data)");
  netcdf_check(nc_put_att_float(id, nc.var2, "_FillValue", NC_FLOAT, 1, &fill), "nf90_def_var_fill(data)");
  // A classic file takes data only after define mode ends, so the times and coordinates must
  // follow this call.
  netcdf_check(nc_enddef(id), "nf90_enddef");
  if (stress && !times->empty()) netcdf_check(nc_put_var_double(id, nc.time_var, times->data()), "nf90_put_var (time)");
  std::vector<double> xs(static_cast<std::size_t>(nx)), ys(static_cast<std::size_t>(ny));
  // Coordinates are cell centres: x0 = 100 and cell = 10 give 105, then 115.
  for (std::int32_t i = 1; i <= nx; ++i) core::at1(xs, i) = x0 + (i - 0.5) * cell;
  for (std::int32_t j = 1; j <= ny; ++j) core::at1(ys, j) = y0 + (j - 0.5) * cell;
  netcdf_check(nc_put_var_double(id, nc.x_var, xs.data()), "nf90_put_var (x)");
  netcdf_check(nc_put_var_double(id, nc.y_var, ys.data()), "nf90_put_var (y)");
  write_both(log_unit, "Finished initialising netcdf file.");
}

}  // namespace

void rf_nc_create(const std::string& path, NcGridOutput& nc, std::int32_t nx, std::int32_t ny, double x0, double y0,
                  double cell, const std::string& build_text) {
  create(0, false, path, nc, nx, ny, x0, y0, cell, build_text, nullptr, 0);
}

void tau_nc_create(int log_unit, const std::string& path, NcGridOutput& nc, std::int32_t nx, std::int32_t ny,
                   double x0, double y0, double cell, const std::string& build_text,
                   const std::vector<double>& times, int compression_level) {
  create(log_unit, true, path, nc, nx, ny, x0, y0, cell, build_text, &times, compression_level);
}

// The size of values sets how many columns are written, so it should equal the x dimension; a
// longer row makes the library return an error. Row 2 at t = 3 starts at {2, 1, 0}.
void nc_put_row(const NcGridOutput& nc, int var, std::int32_t row, std::int32_t t, const std::vector<float>& values,
                const std::string& label) {
  if (t >= 1) {
    const std::size_t start[3] = {core::index0(t), core::index0(row), 0};
    const std::size_t count[3] = {1, 1, values.size()};
    netcdf_check(nc_put_vara_float(nc.file_id, var, start, count, values.data()), label);
  } else {
    const std::size_t start[2] = {core::index0(row), 0};
    const std::size_t count[2] = {1, values.size()};
    netcdf_check(nc_put_vara_float(nc.file_id, var, start, count, values.data()), label);
  }
}

// Writing past the end of an unlimited axis extends it, so a rainfall file gets its hours here; a
// stress file has them from creation.
void nc_put_time(const NcGridOutput& nc, std::int32_t t, double hours) {
  const std::size_t start = core::index0(t), count = 1;
  netcdf_check(nc_put_vara_double(nc.file_id, nc.time_var, &start, &count, &hours), "nf90_put_var (time)");
}

// The leading :: picks the library's function instead of this one. With the id back at -1, a
// repeated close does nothing.
void nc_close(NcGridOutput& nc) {
  if (nc.file_id >= 0) netcdf_check(::nc_close(nc.file_id), "nf90_close");
  nc.file_id = -1;
}

}  // namespace kivran::gridded_inputs
