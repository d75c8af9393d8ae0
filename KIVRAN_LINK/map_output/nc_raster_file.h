#pragma once
// The netCDF raster map-output file of an output zone (and the cell-centred file of the
// whole model): created by the first control-file pass, defined at set-up, written during
// the run.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "control_passes/zone_outputs.h"
#include "gis/prj_projection.h"

namespace kivran::map_output {

inline constexpr int kNcTypes = 100;
inline constexpr int kNcMaxCutoffs = 50;

// The ids of one file; a variable id below 1 means the variable is not in the file. Before
// nc_raster_define, a wanted member holds 1 and any other 0.
struct NcRasterFile {
  std::int32_t ncid = 0;
  std::int32_t time_dimid = 0, x_dimid = 0, y_dimid = 0, time_varid = 0;
  std::array<std::int32_t, 2> xy_varid{};
  std::array<std::array<std::int32_t, 2>, kNcTypes + 1> type_varid{};  // [1..100]
  std::array<std::array<std::int32_t, 2>, kNcTypes + 1> max_varid{};
  std::array<std::array<std::int32_t, 2>, kNcTypes + 1> min_varid{};
  std::array<std::int32_t, 2> peak_varid{};
  std::array<std::array<std::int32_t, 2>, kNcMaxCutoffs + 1> cutoff_varid{};
  std::vector<std::int32_t> tmax_varid, tmax_hazard_varid;
  std::int32_t time_count = 0;
  std::int32_t version = 2;
  std::int32_t deflate_level = 0;
  std::int32_t static_time_dimid = 0, static_time_varid = 0;
  bool time_updated = false;
  bool has_static_time = true;
};

// The two files of each output zone once defined (the cell-centred one for zone 0 only),
// read by the writers through the run.
struct NcZoneFiles {
  NcRasterFile raster, cell_centred;
};
std::vector<NcZoneFiles>& nc_zone_files();  // [zone]

// A created file's record from the marks the first pass left in the zone's switches (the
// times of peak are time group 1, the cut-off values groups 2 on).
NcRasterFile nc_raster_file_from(const control_passes::NcMapRecord& marks);

// What shapes a file beyond its marks.
struct NcRasterLayout {
  std::string title;       // the zone's output name without folder or extension
  std::string build_text;  // the engine's build text
  bool us_units = false;
  std::int32_t time_units = 1;  // 1 hours, 2 minutes, 3 days
  std::string reference_date = "2000-01-01 00:00";  // blank: none
  std::string projection_wkt;                        // blank: no crs variable
  // The same projection parsed (loaded once parsed): its grid-mapping name and parameters
  // become attributes of the crs variable.
  gis::PrjFile projection;
  bool maxima = false, minima = false, track_time = false;
  // Raster: columns, rows, outer corner of the first cell and the cell size.
  std::int32_t nx = 0, ny = 0;
  double x0 = 0, y0 = 0, cell_size = 1;
  // Cell-centred: the window of the domain and its frame.
  std::int32_t n_rows = 0, n_cols = 0;
  double geo_ox = 0, geo_oy = 0, geo_ang = 0, dx = 1, dy = 1;
  // Cut-offs (label and values), derived maxima (type codes) and requested hazards (labels).
  std::string cutoff_label;
  std::vector<double> cutoff_values;
  std::vector<int> derived_maximum_types;
  std::vector<std::string> hazard_labels;
  // The unit of the constituents' masses (tonne, kilogram or gram); blank: none given.
  std::string mass_unit;
  // The constituents' own names, [c - 1]: their variables are described by them.
  std::vector<std::string> constituents;
};

// Creates the file (netCDF-4 with `netcdf4`, else classic; an existing file is replaced)
// and returns its id. A failure ends the run through the netCDF check ("nf90_create").
std::int32_t create_nc_map_file(const std::string& path, bool netcdf4);

// Returns at once for a zero status; otherwise reports the netCDF call (ERROR 2720) and
// ends the run.
void nc_map_check(int status, std::string_view call);

// The time of an output (hours) in the unit of the time axis: 1 hours, 2 minutes, 3 days.
// Any other unit ends the run.
double nc_time_in_units(double hours, std::int32_t time_units);

// The cell-centred frame of the working 2D domain: its output window's rows and columns,
// the outer corner of the window's first cell on the side of the grid origin, the
// orientation and the cell sizes.
void nc_cell_centred_frame(NcRasterLayout& layout);

// Defines the dimensions, attributes and variables of a created file, leaves define mode
// and writes the raster coordinates. Marks in `file` become variable ids.
void nc_raster_define(bool cell_centred, NcRasterFile& file, const NcRasterLayout& layout, int log_unit);

// The base of a type's variable names: its name, blanks as "_", in lower case.
std::string nc_type_base_name(int type);

// The units attribute of a time axis: the unit alone, or with " since " and the reference
// date when one is given (blank, NONE and OFF give none).
std::string nc_time_units_text(std::string_view unit, std::string_view reference_date);

}  // namespace kivran::map_output
