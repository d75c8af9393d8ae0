/*
 * Turns a newly created netCDF file into a map-output file that is ready to be written, and
 * supplies the names, units and time conversion that go with it. A file begins as a record of
 * marks (1 wanted, 0 not) taken from the control-file pass; the definition step creates the wanted
 * variables and overwrites the marks with their ids, so the same fields change meaning during
 * set-up. The layout is only read here, and for a cell-centred file its frame has to be filled in
 * before the definition starts. Statuses of netCDF calls go to nc_map_check, apart from the format
 * query made before the chunk caches are changed. The per-zone list of file records is shared by
 * the whole module and emptied on a module reset.
 */
#include "map_output/nc_raster_file.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis_objects/domain_2d.h"
#include "kivran/module_reset.h"
#include "map_output/map_output_services.h"

namespace kivran::map_output {
namespace {

// Stored as _FillValue on the data variables, so a reader treats a cell holding exactly this value
// as missing. Code that writes the fields has to use the same number for cells without data.
constexpr float kFill = -999.0f;
constexpr std::size_t kNameLength = 40;

// The position is the type code minus 1, so an entry cannot be moved or inserted without renaming
// other quantities. The texts also become variable names in the file, and the leading "Vector " is
// searched for when labels and the magnitude and direction names are built.
constexpr std::array<std::string_view, 30> kNames = {
    "Water Level", "Depth", "Vector Velocity", "Vector Unit Flow", "Manning n", "Manning n2",
    "Viscosity Coeff", "Flow Regime", "Energy", "Froude No", "RF Rate", "Bathymetry", "Morphology",
    "RF Cumulative", "Source Flow", "Vector Wind", "Atmospheric Pressure", "Form Loss Coeff",
    "Cell Width Factor", "Courant No.", "Route Category", "Time Outputs", "Bed Shear Stress", "Stream Power",
    "MB1", "MB2", "Cumulative Infiltration", "Infiltration Rate", "Depth to Groundwater", "Minimum dt"};
// Codes 51 to 56, in order: 51 is "Velocity" and 56 is "Shear Stress".
constexpr std::array<std::string_view, 6> kDerivedNames = {"Velocity",       "Unit Flow",      "Wind",
                                                            "Flow Direction", "Cum. Mat. Loss", "Shear Stress"};

// The padding helper fills its field with blanks after the digits; a name takes the digits.
std::string zero_padded(int n, int digits) { return std::string(core::trim(core::int_to_text_zero_padded(n, digits))); }

// Maps a type code to its display name by range. Code 31 gives "UD1", 41 gives "Z0" (this range
// counts from zero), 57 gives "057", 63 gives "AD03_Conc" and 83 gives "AD03_Mass". A code outside
// 1 to 100 gives an empty name.
std::string type_name(int k) {
  if (k >= 1 && k <= 30) return std::string(kNames[static_cast<std::size_t>(k - 1)]);
  if (k >= 31 && k <= 40) return std::string("UD") + std::to_string(k - 30);
  if (k >= 41 && k <= 50) return std::string("Z") + std::to_string(k - 41);
  if (k >= 51 && k <= 56) return std::string(kDerivedNames[static_cast<std::size_t>(k - 51)]);
  if (k >= 57 && k <= 60) return zero_padded(k, 3);
  if (k >= 61 && k <= 80) return std::string("AD") + zero_padded(k - 60, 2) + "_Conc";
  if (k >= 81 && k <= 100) return std::string("AD") + zero_padded(k - 80, 2) + "_Mass";
  return {};
}

// The unit a reader shows with a quantity of type k (UDUNITS forms, "1" for a pure number);
// a constituent's mass is in the unit of the module's mass file.
std::string quantity_units(int k, const NcRasterLayout& l) {
  // The power of a length is written straight after its symbol, so type 4 becomes "m2 s-1" or "ft2
  // s-1" and type 15 becomes "m3 s-1" or "ft3 s-1".
  const bool us = l.us_units;
  const std::string length = us ? "ft" : "m";
  // The module's concentrations are grams a cubic metre; its masses are in the unit of its
  // mass file, written as UDUNITS symbols.
  if (k >= 61 && k <= 80) return "g m-3";
  // With a blank mass unit the mass types fall through to the switch, where no case matches them,
  // and are labelled "1". A word other than the three known ones is passed on trimmed but
  // otherwise unchanged.
  if (k >= 81 && k <= 100 && !core::str_is_blank(l.mass_unit)) {
    const std::string word = core::trimmed(l.mass_unit);
    if (core::iequals(word, "tonne")) return "t";
    if (core::iequals(word, "kilogram")) return "kg";
    return core::iequals(word, "gram") ? "g" : word;
  }
  switch (k) {
    case 1: case 2: case 9: case 12: case 29: return length;
    case 3: case 16: case 51: case 53: return length + " s-1";
    case 4: case 52: return length + "2 s-1";
    case 11: case 28: return us ? "in h-1" : "mm h-1";
    case 14: case 27: case 55: return us ? "in" : "mm";
    case 15: return length + "3 s-1";
    case 17: return "hPa";
    case 23: case 56: return us ? "lbf ft-2" : "N m-2";
    case 24: return us ? "lbf ft-1 s-1" : "W m-2";
    case 30: return "s";
    case 54: return "degree";
    default: return "1";
  }
}

// Limits a data variable's name to 40 characters by dropping the end; a name of 45 characters
// loses its last 5. Names that differ only beyond that point would become equal, and netCDF
// refuses a second variable of the same name.
std::string cut(std::string name) {
  if (name.size() > kNameLength) name.resize(kNameLength);
  return name;
}

void check(int status, std::string_view call) { nc_map_check(status, call); }

// Guards the uses of the unit code as a choice or an array index: time_units() reads a four-entry
// table with it, so a value outside 1 to 3 must not get past here.
void check_time_unit(std::int32_t time_units) {
  if (time_units >= 1 && time_units <= 3) return;
  core::console_line("should not be here nc_time_units_out > NC_TIME_UNIT_DAY");
  core::gis_exits();
}

// The length is passed explicitly, so the value may be a view into a longer string and needs no
// terminating zero. The attribute name does need one, as it goes to the C library as a plain
// pointer.
void text_att(int ncid, int varid, const char* name, std::string_view value, std::string_view call) {
  check(nc_put_att_text(ncid, varid, name, value.size(), value.data()), call);
}

// Holds references to the caller's record and layout, so both must outlive it; nc_raster_define
// uses it as a temporary for a single run().
class Definer {
 public:
  Definer(bool cell_centred, NcRasterFile& f, const NcRasterLayout& l)
      : cc_(cell_centred), f_(f), l_(l), id_(f.ncid) {}

  // The order matters. Variables need the dimension ids, and coordinates() has to come before
  // data_variables(): netCDF numbers variables from 0, so "time", defined first, takes id 0 and
  // the data variables get ids of 1 or more. That keeps "below 1" free to mean that a variable is
  // absent.
  void run(int log_unit) {
    core::write_console_and_log(log_unit, "Defining dimensions and variables in NETCDF file...");
    core::write_console_and_log(log_unit, cc_ ? "Cell centered output format" : "Raster output format");
    dimensions();
    globals();
    coordinates();
    data_variables();
    // Dimensions, variables and compression belong to define mode, while the x and y values can be
    // written once it has been left. The cache change and the coordinate values therefore follow
    // this call.
    check(nc_enddef(id_), "nf90_enddef");
    if (!cc_) uncache_rasters();
    if (!cc_) write_coordinates();
    core::console_line("   Done.");
  }

 private:
  // The raster variables are written a slice (a band of whole chunks) at a time and never
  // read back: a netCDF-4 file writes their chunks as they come, rather than holding each
  // variable's latest chunks until the file closes.
  void uncache_rasters() {
    // Chunk caches exist for netCDF-4 storage alone. For a classic file, or when the format cannot
    // be read, the step is skipped without ending the run, since it affects memory use and not the
    // content.
    int format = 0;
    if (nc_inq_format(id_, &format) != NC_NOERR || (format != NC_FORMAT_NETCDF4 && format != NC_FORMAT_NETCDF4_CLASSIC))
      return;
    // The first call asks for the number of variables, the second fills a list of that length.
    int n = 0;
    check(nc_inq_varids(id_, &n, nullptr), "nf90_inquire");
    std::vector<int> ids(static_cast<std::size_t>(std::max(n, 0)));
    check(nc_inq_varids(id_, &n, ids.data()), "nf90_inquire");
    for (const int v : ids) {
      int ndims = 0;
      nc_type type = NC_NAT;
      check(nc_inq_varndims(id_, v, &ndims), "nf90_inquire_variable");
      check(nc_inq_vartype(id_, v, &type), "nf90_inquire_variable");
      // Two or more dimensions and type float pick out the data variables: the time and x/y axes
      // are one-dimensional doubles and "crs" is a scalar integer. A cache of zero bytes and zero
      // slots keeps no chunks in memory.
      if (ndims >= 2 && type == NC_FLOAT) check(nc_set_var_chunk_cache(id_, v, 0, 0, 0.75f), "nf90_set_var_chunk_cache");
    }
  }

  std::string time_units() const {
    check_time_unit(l_.time_units);
    // The empty first entry lets the unit code 1 to 3 serve directly as the index.
    static constexpr std::array<std::string_view, 4> kWords = {"", "hours", "minutes", "days"};
    return nc_time_units_text(kWords[static_cast<std::size_t>(l_.time_units)], l_.reference_date);
  }

  // The record's x and y ids stand for columns and rows in both forms, only the names and sizes
  // differ. Later code can therefore use x_dimid and y_dimid without asking which form it has.
  void dimensions() {
    const std::size_t nx = static_cast<std::size_t>(cc_ ? l_.n_cols : l_.nx);
    const std::size_t ny = static_cast<std::size_t>(cc_ ? l_.n_rows : l_.ny);
    check(nc_def_dim(id_, cc_ ? "col" : "x", nx, &f_.x_dimid), "nf90_def_dim(x)");
    check(nc_def_dim(id_, cc_ ? "row" : "y", ny, &f_.y_dimid), "nf90_def_dim(y)");
    // A dimension of length 1 that the statistics use in place of time. Without it they are plain
    // two-dimensional variables.
    if (f_.has_static_time) check(nc_def_dim(id_, "static_time", 1, &f_.static_time_dimid), "nf90_def_dim(static_time)");
    // The time dimension is unlimited, so it starts empty and grows as outputs are written.
    check(nc_def_dim(id_, "time", NC_UNLIMITED, &f_.time_dimid), "nf90_def_dim(time)");
  }

  void globals() {
    const std::string version = std::to_string(f_.version);
    text_att(id_, NC_GLOBAL, "title", core::trim(l_.title), "nf90_put_att");
    text_att(id_, NC_GLOBAL, "source", "KIVRAN " + std::string(core::trim(l_.build_text)), "nf90_put_att");
    text_att(id_, NC_GLOBAL, "references", "KIVRAN NetCDF Raster Output Format (https://wiki.kivran.example/NetCDF_Output)",
             "nf90_put_att");
    text_att(id_, NC_GLOBAL, "comment",
             (cc_ ? "Contains cell centred KIVRAN output, KIVRAN netcdf version: "
                  : "Contains raster KIVRAN output, KIVRAN netcdf version: ") + version,
             "nf90_put_att");
    check(nc_put_att_int(id_, NC_GLOBAL, "version", NC_INT, 1, &f_.version), "nf90_put_att");
    // Tells a reader which of the two forms it has: 2 for cell-centred, 1 for raster.
    const int data_type = cc_ ? 2 : 1;
    check(nc_put_att_int(id_, NC_GLOBAL, "data_type", NC_INT, 1, &data_type), "nf90_put_att");
    if (!cc_) {
      conventions();
      return;
    }
    // The cell-centred form has no x and y variables, so its origin, angle and cell sizes are
    // given as global attributes instead.
    const std::array<std::pair<const char*, double>, 5> geo = {
        {{"geo_ox", l_.geo_ox}, {"geo_oy", l_.geo_oy}, {"geo_ang", l_.geo_ang}, {"dx", l_.dx}, {"dy", l_.dy}}};
    for (const auto& [name, value] : geo) check(nc_put_att_double(id_, NC_GLOBAL, name, NC_DOUBLE, 1, &value), "nf90_put_att");
    check(nc_put_att_int(id_, NC_GLOBAL, "nrow", NC_INT, 1, &l_.n_rows), "nf90_put_att");
    check(nc_put_att_int(id_, NC_GLOBAL, "ncol", NC_INT, 1, &l_.n_cols), "nf90_put_att");
    conventions();
  }

  // Readers take the coordinates, units and grid mapping by these conventions, and do not
  // look for point data among the time axes.
  void conventions() { text_att(id_, NC_GLOBAL, "Conventions", "CF-1.7", "nf90_put_att"); }

  void compress(int varid) {
    // The two ones switch on the byte shuffle and the deflate filter. A level below 1 leaves the
    // variable uncompressed, which a classic file requires: deflate is a netCDF-4 feature and the
    // call returns an error for other formats.
    if (f_.deflate_level >= 1) check(nc_def_var_deflate(id_, varid, 1, 1, f_.deflate_level), "nf90_def_var(data)");
  }

  void coordinates() {
    // No output has been written yet, so the count restarts with the definition.
    f_.time_count = 0;
    const std::string unit = time_units();
    check(nc_def_var(id_, "time", NC_DOUBLE, 1, &f_.time_dimid, &f_.time_varid), "nf90_def_var(time)");
    text_att(id_, f_.time_varid, "standard_name", "time", "nf90_put_att(time)");
    text_att(id_, f_.time_varid, "long_name", "time", "nf90_put_att(time)");
    text_att(id_, f_.time_varid, "units", unit, "nf90_put_att(time)");
    text_att(id_, f_.time_varid, "axis", "T", "nf90_put_att(time)");
    if (f_.has_static_time) {
      check(nc_def_var(id_, "static_time", NC_DOUBLE, 1, &f_.static_time_dimid, &f_.static_time_varid),
            "nf90_def_var(static_time)");
      text_att(id_, f_.static_time_varid, "standard_name", "static_time", "nf90_put_att(static_time)");
      text_att(id_, f_.static_time_varid, "long_name", "static_time", "nf90_put_att(static_time)");
      text_att(id_, f_.static_time_varid, "units", unit, "nf90_put_att(static_time)");
    }
    if (!cc_) {
      const std::string length_unit = l_.us_units ? "ft" : "m";
      // Here y is defined before x, but xy_varid keeps x at 0 and y at 1. The index has to be used
      // by that rule and not by the order of definition.
      axis("y", f_.y_dimid, f_.xy_varid[1], "projection_y_coordinate", "y-coordinate in cartesian system", length_unit);
      axis("x", f_.x_dimid, f_.xy_varid[0], "projection_x_coordinate", "x-coordinate in cartesian system", length_unit);
    }
    // Every data variable names "crs" as its grid mapping, so the raster always has it: a
    // model without a projection is drawn in its own plane, metres or feet.
    const bool projected = !core::str_is_blank(l_.projection_wkt);
    // A cell-centred file gets "crs" when it has a projection text, a raster in either case. The
    // variable is a scalar whose value is not set here; its attributes carry the information.
    if (projected || !cc_) {
      int crs = 0;
      check(nc_def_var(id_, "crs", NC_INT, 0, nullptr, &crs), "nf90_def_var(crs)");
      text_att(id_, crs, "standard_name", "coordinate reference system", "nf90_put_att(CRS - standard name)");
      text_att(id_, crs, "long_name", "coordinate reference system", "nf90_put_att(CRS - standard name)");
      text_att(id_, crs, "crs_wkt", projected ? std::string(core::trim(l_.projection_wkt)) : plane_wkt(),
               "nf90_put_att(CRS - crs_wkt)");
      // The text alone is enough for crs_wkt, but the separate terms need the parsed projection,
      // so they are left out when it was not loaded.
      if (projected && l_.projection.loaded) grid_mapping_terms(crs);
    }
  }

  // A local coordinate system with no place on the earth, which gives the axes and the unit and
  // nothing more.
  std::string plane_wkt() const {
    return l_.us_units ? "LOCAL_CS[\"Non-Earth (Foot)\",LOCAL_DATUM[\"Local Datum\",0],UNIT[\"Foot\",0.3048],"
                         "AXIS[\"X\",EAST],AXIS[\"Y\",NORTH]]"
                       : "LOCAL_CS[\"Non-Earth (Meter)\",LOCAL_DATUM[\"Local Datum\",0],UNIT[\"Meter\",1.0],"
                         "AXIS[\"X\",EAST],AXIS[\"Y\",NORTH]]";
  }

  // CF names the two parameters that a .prj file calls otherwise.
  static std::string cf_parameter_name(std::string_view name) {
    if (core::str_equal_nocase(name, "central_meridian")) return "longitude_of_central_meridian";
    if (core::str_equal_nocase(name, "scale_factor")) return "scale_factor_at_projection_origin";
    return std::string(name);
  }

  // The projections a CF reader places by their grid mapping alone: each with the CF name of
  // the mapping and of each of its parameters (standard parallels gather into one attribute).
  struct CfParameter {
    std::string_view prj, cf;
  };
  // The arrays have a fixed size, so shorter lists end in empty entries that the searches must
  // skip.
  struct CfMapping {
    std::array<std::string_view, 3> prj;  // the .prj file's names of the projection
    std::string_view cf;
    std::array<CfParameter, 8> parameters;
  };
  // Finds the mapping by comparing names without regard to case and returns nullptr for an unknown
  // projection. The result points into a static table, so it stays valid after the call.
  static const CfMapping* cf_mapping(std::string_view projection) {
    static constexpr CfParameter kFalse[] = {{"false_easting", "false_easting"}, {"false_northing", "false_northing"}};
    static const std::array<CfMapping, 4> kMappings = {{
        {{"Transverse_Mercator", "Gauss_Kruger", ""},
         "transverse_mercator",
         {{kFalse[0], kFalse[1], {"central_meridian", "longitude_of_central_meridian"},
           {"scale_factor", "scale_factor_at_central_meridian"}, {"latitude_of_origin", "latitude_of_projection_origin"}}}},
        {{"Mercator", "Mercator_1SP", "Mercator_2SP"},
         "mercator",
         {{kFalse[0], kFalse[1], {"central_meridian", "longitude_of_projection_origin"},
           {"scale_factor", "scale_factor_at_projection_origin"}, {"standard_parallel_1", "standard_parallel"}}}},
        {{"Lambert_Conformal_Conic", "Lambert_Conformal_Conic_1SP", "Lambert_Conformal_Conic_2SP"},
         "lambert_conformal_conic",
         {{kFalse[0], kFalse[1], {"central_meridian", "longitude_of_central_meridian"},
           {"latitude_of_origin", "latitude_of_projection_origin"}, {"standard_parallel_1", "standard_parallel"},
           {"standard_parallel_2", "standard_parallel"}, {"scale_factor", "scale_factor_at_projection_origin"}}}},
        {{"Albers", "Albers_Conic_Equal_Area", ""},
         "albers_conical_equal_area",
         {{kFalse[0], kFalse[1], {"central_meridian", "longitude_of_central_meridian"},
           {"longitude_of_center", "longitude_of_central_meridian"}, {"latitude_of_origin", "latitude_of_projection_origin"},
           {"latitude_of_center", "latitude_of_projection_origin"}, {"standard_parallel_1", "standard_parallel"},
           {"standard_parallel_2", "standard_parallel"}}}},
    }};
    // Skipping the empty entries keeps a blank projection name from matching the padding.
    for (const CfMapping& m : kMappings)
      for (std::string_view name : m.prj)
        if (!name.empty() && core::str_equal_nocase(projection, name)) return &m;
    return nullptr;
  }

  void grid_mapping_terms(int crs) {
    const gis::PrjFile& p = l_.projection;
    const std::string_view mapping = core::trim(p.projection.name);
    // The declared count and the stored list may differ; taking the smaller one, with a negative
    // count read as zero, keeps the index inside the list.
    const std::size_t n = std::min(p.parameters.size(), static_cast<std::size_t>(std::max(p.n_parameters, 0)));
    if (const CfMapping* cf = cf_mapping(mapping)) {
      // A projection CF knows: its own names, and the figure of the earth it is drawn on.
      text_att(id_, crs, "grid_mapping_name", cf->cf, "nf90_put_att(CRS - grid_mapping_name)");
      // Values are collected first and written afterwards, because an attribute is written whole
      // and a second write would replace the first. Parallels of 30 and 60 are both filed under
      // "standard_parallel" and end up as one attribute with the values 30, 60, in the order of
      // the .prj file. Parameters that the table does not list are dropped.
      std::vector<std::pair<std::string, std::vector<double>>> terms;
      for (std::size_t k = 0; k < n; ++k) {
        const gis::PrjParam& param = p.parameters[k];
        if (param.n_values < 1 || param.values.empty()) continue;
        const std::string_view name = core::trim(param.name);
        for (const CfParameter& c : cf->parameters) {
          if (c.prj.empty() || !core::str_equal_nocase(name, c.prj)) continue;
          const auto same = std::find_if(terms.begin(), terms.end(), [&](const auto& t) { return t.first == c.cf; });
          if (same == terms.end()) terms.push_back({std::string(c.cf), {param.values.front()}});
          else same->second.push_back(param.values.front());
        }
      }
      const gis::PrjParam& spheroid = p.geogcs.datum.spheroid;
      // The first value is taken as the semi-major axis and the second as the inverse flattening,
      // so both must be present and the axis positive before either is written.
      if (spheroid.values.size() >= 2 && spheroid.values[0] > 0.0) {
        terms.push_back({"semi_major_axis", {spheroid.values[0]}});
        terms.push_back({"inverse_flattening", {spheroid.values[1]}});
      }
      if (!p.geogcs.primem.values.empty()) terms.push_back({"longitude_of_prime_meridian", {p.geogcs.primem.values[0]}});
      for (const auto& [name, values] : terms)
        check(nc_put_att_double(id_, crs, name.c_str(), NC_DOUBLE, values.size(), values.data()),
              "nf90_put_att(CRS - " + name + ")");
      // Leaving here keeps the parameters from being written again below under their general
      // names.
      return;
    }
    // A projection named NONE gets no mapping name, but its parameters are still written.
    if (!core::str_equal_nocase(mapping, "NONE"))
      text_att(id_, crs, "grid_mapping_name", mapping, "nf90_put_att(CRS - grid_mapping_name)");
    for (std::size_t k = 0; k < n; ++k) {
      const gis::PrjParam& param = p.parameters[k];
      if (param.n_values < 1 || param.values.empty()) continue;
      const std::string_view name = core::trim(param.name);
      const std::string attribute = cf_parameter_name(name);
      check(nc_put_att_double(id_, crs, attribute.c_str(), NC_DOUBLE, 1, &param.values.front()),
            "nf90_put_att(CRS - " + std::string(name) + ")");
    }
  }

  // Defines one coordinate axis and stores its id through varid. The first letter of the name
  // decides the axis attribute, so the function suits the names "x" and "y".
  void axis(const char* name, int dim, std::int32_t& varid, std::string_view standard, std::string_view long_name,
            std::string_view unit) {
    check(nc_def_var(id_, name, NC_DOUBLE, 1, &dim, &varid), std::string("nf90_def_var(") + name + ")");
    compress(varid);
    text_att(id_, varid, "standard_name", standard, "nf90_put_att");
    text_att(id_, varid, "long_name", long_name, "nf90_put_att");
    text_att(id_, varid, "units", unit, "nf90_put_att");
    text_att(id_, varid, "axis", name[0] == 'x' ? "X" : "Y", "nf90_put_att");
  }

  // One float data variable over the time-varying or the statistic dimensions.
  std::int32_t variable(const std::string& name, bool temporal, std::string_view long_name, std::string_view units) {
    // Dimensions are listed from slowest to fastest, with time first, as the classic format
    // demands of an unlimited dimension. A raster variable over time is (time, y, x); a statistic
    // is (static_time, y, x), or just (y, x) without the static dimension.
    std::array<int, 3> dims{};
    int n = 0;
    if (temporal) dims[static_cast<std::size_t>(n++)] = f_.time_dimid;
    else if (f_.has_static_time) dims[static_cast<std::size_t>(n++)] = f_.static_time_dimid;
    // Raster (.., y, x): x fastest; cell-centred (.., col, row): row fastest.
    dims[static_cast<std::size_t>(n++)] = cc_ ? f_.x_dimid : f_.y_dimid;
    dims[static_cast<std::size_t>(n++)] = cc_ ? f_.y_dimid : f_.x_dimid;
    int varid = 0;
    const std::string full = cut(name);
    check(nc_def_var(id_, full.c_str(), NC_FLOAT, n, dims.data(), &varid), "nf90_def_var(data)");
    compress(varid);
    // The fill value has to be set before define mode ends, since netCDF-4 does not accept a new
    // one once data may have been written.
    check(nc_put_att_float(id_, varid, "_FillValue", NC_FLOAT, 1, &kFill), "nf90_def_var_fill(data)");
    text_att(id_, varid, "grid_mapping", "crs", "nf90_put_att(" + core::pad(full, kNameLength) + " grid_mapping)");
    text_att(id_, varid, "long_name", long_name, "nf90_put_att(" + core::pad(full, kNameLength) + " long_name)");
    text_att(id_, varid, "units", units, "nf90_put_att(" + core::pad(full, kNameLength) + " units)");
    return varid;
  }

  // Works through the record group by group: values over time, then maxima, minima, times of peak
  // and cut-offs. The values over time come first because the velocity statistics depend on
  // whether a direction variable was made there.
  void data_variables() {
    // What a reader shows of a quantity: its name without the vector marker, its unit.
    auto label = [&](int k) {
      // A constituent's variable is described by its own name, as its grids and datasets are.
      const int c = k >= 61 && k <= 80 ? k - 60 : k >= 81 && k <= 100 ? k - 80 : 0;
      // Type 63 takes the third constituent's name and type 83 the same name with "_Mass" added.
      // When the list is shorter than that, the label falls back to the general name, such as
      // "AD03_Conc".
      if (c >= 1 && static_cast<std::size_t>(c) <= l_.constituents.size()) {
        const std::string name = core::trimmed(l_.constituents[static_cast<std::size_t>(c - 1)]);
        return k <= 80 ? name : name + "_Mass";
      }
      std::string n = type_name(k);
      const std::string_view v = "Vector ";
      if (n.rfind(v, 0) == 0) n.erase(0, v.size());
      return n;
    };
    auto direction_name = [&](int k) { return "Direction of " + label(k); };
    // Replaces marks by ids in place. Type 3 has the base "vector_velocity" and yields
    // "magnitude_of_velocity" and, if marked, "direction_of_velocity"; type 41 yields "hazard_z0".
    // Types without a first mark are passed over.
    for (int k = 1; k <= kNcTypes; ++k) {
      auto& ids = f_.type_varid[static_cast<std::size_t>(k)];
      if (ids[0] <= 0) continue;
      const std::string base = nc_type_base_name(k);
      std::string first = base;
      if (k >= 41 && k <= 50) first = "hazard_" + base;
      else if (k == 3 || k == 4 || k == 16) first = core::str_replace_first_nocase(base, "vector", "magnitude_of");
      ids[0] = variable(first, true, label(k), quantity_units(k, l_));
      // Only the vector types have a direction; a second mark elsewhere (the cell-centred
      // shear stress) would name a second variable like the first, which netCDF refuses.
      const bool has_direction = k == 3 || k == 4 || k == 16;
      ids[1] = (has_direction && ids[1] > 0)
                   ? variable(core::str_replace_first_nocase(base, "vector", "direction_of"), true, direction_name(k),
                              "degree")
                   : 0;
    }
    const bool direction_v = f_.type_varid[3][1] > 0;
    // A mark left in place would read as the id of another variable: the statistics that
    // the zone does not keep have none.
    if (!l_.maxima) f_.max_varid = {};
    if (!l_.minima) f_.min_varid = {};
    if (!l_.maxima && l_.cutoff_values.empty()) f_.peak_varid = {};
    if (l_.maxima) {
      for (int k = 1; k <= kNcTypes; ++k) {
        auto& ids = f_.max_varid[static_cast<std::size_t>(k)];
        if (ids[0] <= 0) continue;
        // Type 30 is named "final" because the stored statistic is the last smallest time step and
        // not a maximum; the label follows the same choice.
        ids[0] = variable(k == 3 ? "maximum_magnitude_of_velocity"
                          : k == 30 ? "final_minimum_dt"
                                    : "maximum_" + nc_type_base_name(k),
                          false, (k == 30 ? "Final " : "Maximum ") + label(k), quantity_units(k, l_));
        // The direction at the maximum is tied to the velocity direction over time: without that
        // one, it is left out here and for the minimum as well.
        ids[1] = (k == 3 && direction_v)
                     ? variable("maximum_direction_of_velocity", false, "Direction of Maximum Velocity", "degree")
                     : 0;
      }
    }
    if (l_.minima) {
      for (int k = 1; k <= kNcTypes; ++k) {
        auto& ids = f_.min_varid[static_cast<std::size_t>(k)];
        if (ids[0] <= 0) continue;
        ids[0] = variable(k == 3 ? "minimum_magnitude_velocity" : "minimum_" + nc_type_base_name(k), false,
                          "Minimum " + label(k), quantity_units(k, l_));
        ids[1] = (k == 3 && direction_v)
                     ? variable("minimum_direction_velocity", false, "Direction of Minimum Velocity", "degree")
                     : 0;
      }
    }
    // The id array has 51 slots and uses 1 to 50 for the cut-offs, so further values are ignored.
    const std::size_t n_cut = std::min<std::size_t>(l_.cutoff_values.size(), kNcMaxCutoffs);
    // The time outputs are model hours, whatever the unit of the time axis.
    const std::string hours = "hours";
    if (l_.maxima || n_cut > 0) {
      if (f_.peak_varid[0] > 0) f_.peak_varid[0] = variable("time_of_peak_h", false, "Time of Peak Water Level", hours);
      if (f_.peak_varid[1] > 0) f_.peak_varid[1] = variable("time_of_peak_v", false, "Time of Peak Velocity", hours);
      for (std::size_t c = 0; c < n_cut; ++c) {
        const std::string value(core::trim(core::real_to_text_decimals_2(l_.cutoff_values[c], 2)));
        // Cut-off c is stored at c + 1, with the time of first exceedance at 0 and its duration at
        // 1. The value's text becomes part of both names, which keeps the variables of different
        // cut-offs apart.
        f_.cutoff_varid[c + 1][0] = variable("time_of_first_" + l_.cutoff_label + "_above_" + value, false,
                                             "Time of First " + l_.cutoff_label + " above " + value, hours);
        f_.cutoff_varid[c + 1][1] = variable("duration_above_" + l_.cutoff_label + "_" + value, false,
                                             "Duration of " + l_.cutoff_label + " above " + value, hours);
      }
    }
    // These lists are filled by appending, so they are emptied first, and they stay empty when
    // times are not tracked. Position i matches entry i of derived_maximum_types or hazard_labels,
    // so the two orders must be kept together.
    f_.tmax_varid.clear();
    f_.tmax_hazard_varid.clear();
    if (!l_.track_time) return;
    for (int type : l_.derived_maximum_types)
      f_.tmax_varid.push_back(variable("time_of_max_" + nc_type_base_name(type), false, "Time of Maximum " + label(type), hours));
    for (const std::string& name : l_.hazard_labels) {
      const std::string h(core::trim(name));
      f_.tmax_hazard_varid.push_back(
          variable("time_of_max_" + core::str_lower(core::str_blanks_to_underscores(h)), false, "Time of Maximum " + h, hours));
    }
  }

  void write_coordinates() {
    std::vector<double> x(static_cast<std::size_t>(std::max(l_.nx, 0)));
    std::vector<double> y(static_cast<std::size_t>(std::max(l_.ny, 0)));
    // The axis values are cell centres, half a cell in from the outer corner. With x0 = 100 and a
    // cell size of 10, the first two are 105 and 115.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = l_.x0 + (static_cast<double>(i) + 0.5) * l_.cell_size;
    for (std::size_t j = 0; j < y.size(); ++j) y[j] = l_.y0 + (static_cast<double>(j) + 0.5) * l_.cell_size;
    if (!x.empty()) check(nc_put_var_double(id_, f_.xy_varid[0], x.data()), "nf90_put_var (x)");
    if (!y.empty()) check(nc_put_var_double(id_, f_.xy_varid[1], y.data()), "nf90_put_var (y)");
  }

  bool cc_;
  NcRasterFile& f_;
  const NcRasterLayout& l_;
  int id_;
};

}  // namespace

// The list is created on first use and kept for the program's life. References to its entries do
// not survive a resize or the reset below.
std::vector<NcZoneFiles>& nc_zone_files() {
  static std::vector<NcZoneFiles> files;
  return files;
}

// Registers the clean-up while the program starts, before any run; the constant exists for that
// side effect alone.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { nc_zone_files().clear(); });

NcRasterFile nc_raster_file_from(const control_passes::NcMapRecord& marks) {
  NcRasterFile f;
  f.ncid = marks.ncid;
  f.version = marks.version;
  f.deflate_level = marks.deflate_level;
  f.has_static_time = marks.fews;
  // Reduces a pair of switches to plain marks: values of 7 and 0 become 1 and 0.
  const auto marked = [](const control_passes::SwitchPair& p) {
    return std::array<std::int32_t, 2>{p[0] > 0 ? 1 : 0, p[1] > 0 ? 1 : 0};
  };
  // Slot 0 is unused, so a type code is its own index. The cut-off ids are not marked from the
  // record; they follow from the layout's cut-off values.
  for (std::size_t t = 1; t <= kNcTypes; ++t) {
    f.type_varid[t] = marked(marks.value[t]);
    f.max_varid[t] = marked(marks.maximum[t]);
    f.min_varid[t] = marked(marks.minimum[t]);
  }
  f.peak_varid = marked(marks.time[1]);
  return f;
}

void nc_map_check(int status, std::string_view call) {
  if (status == NC_NOERR) return;
  // A check installed in the services takes over completely: neither the message nor the exit
  // below is reached.
  if (map_output_services().netcdf_check != nullptr) {
    map_output_services().netcdf_check(status, call);
    return;
  }
  core::post_message(1, "ERROR 2720 - With NETCDF call " + std::string(call),
                     "    Netcdf error message: " + std::string(nc_strerror(status)));
  core::gis_exits();
}

std::string nc_time_units_text(std::string_view unit, std::string_view reference_date) {
  std::string text(core::trim(unit));
  const std::string date(core::trim(reference_date));
  if (!date.empty() && !core::str_equal_nocase(date, "NONE") && !core::str_equal_nocase(date, "OFF"))
    text += " since " + date;
  return text;
}

// Type 3 gives "vector_velocity" and type 41 gives "z0". The result is part of the names in the
// file, so a change here alters what existing readers look up.
std::string nc_type_base_name(int type) {
  return core::str_lower(core::str_blanks_to_underscores(type_name(type)));
}

std::int32_t create_nc_map_file(const std::string& path, bool netcdf4) {
  int ncid = 0;
  const std::string_view given = core::trim(path);
  // The folder is made as for every other output file; a zone with only netCDF output has
  // had nothing else opened in it yet.
  if (core::exit_state().create_folders) {
    std::string message;
    core::make_output_folder(core::path_folder(given), message);
  }
  // A path of this machine: the engine name may use "\\" and a drive letter.
  const std::string name = core::to_host_path(given);
  // Both choices overwrite an existing file, as neither asks netCDF to refuse. The new file is
  // left open in define mode, which nc_raster_define relies on.
  check(nc_create(name.c_str(), netcdf4 ? NC_NETCDF4 : NC_CLOBBER, &ncid), "nf90_create");
  return ncid;
}

// Converts from hours: 1.5 hours is 90 in minutes and 36 hours is 1.5 in days. The unit has to be
// the one the file was defined with, or the values would not fit the axis attribute.
double nc_time_in_units(double hours, std::int32_t time_units) {
  check_time_unit(time_units);
  if (time_units == 2) return 60.0 * hours;
  if (time_units == 3) return hours / 24.0;
  return hours;
}

// Reads whichever domain is current, so that has to be selected beforehand, and must run before a
// cell-centred definition, which takes its dimensions and global attributes from these fields.
void nc_cell_centred_frame(NcRasterLayout& layout) {
  const gis_objects::Domain2D& d = gis_objects::domain_2d();
  // Both ends of the window count: 3 to 12 gives 10 rows.
  layout.n_rows = d.out_i_last - d.out_i_first + 1;
  layout.n_cols = d.out_j_last - d.out_j_first + 1;
  // Grid positions are counted from index 3, so a window starting at 3 gives 0 and one starting at
  // 5 gives 2. The world position is then taken at that offset.
  const double p = d.out_i_first - 3, q = d.out_j_first - 3;
  layout.geo_ox = d.world_x(p, q);
  layout.geo_oy = d.world_y(p, q);
  layout.geo_ang = d.angle;
  layout.dx = d.cell_a;
  layout.dy = d.cell_b;
}

// Expects a record that still holds marks and a file in define mode. After the call the record
// holds ids, so it cannot be used to define a second file.
void nc_raster_define(bool cell_centred, NcRasterFile& file, const NcRasterLayout& layout, int log_unit) {
  Definer(cell_centred, file, layout).run(log_unit);
}

}  // namespace kivran::map_output
