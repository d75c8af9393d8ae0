/*
 * Writes one map quantity as an ASC or FLT raster, a GIS layer or a slice of a netCDF variable.
 * write_map_grid clips the requested window to the factor grid and hands it, with a GridCutter
 * that computes cells on demand, to the branch for the format. Rasters and netCDF go out in bands
 * of rows to bound the memory, and GIS objects go out one cell at a time. The GIS branch works
 * through shared buffers for the schema, coordinates and record text, which must be filled before
 * the matching write call. write_grid_window is the separate way in for values that already stand
 * in an array.
 */
#include "gridded_inputs/map_grids.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <new>
#include <numbers>
#include <numeric>
#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/mif_object_writer.h"
#include "gis_objects/mif_styles.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/raster_writer.h"
#include "output_formats/netcdf_check.h"

namespace kivran::gridded_inputs {

namespace {

// Degrees per radian: multiplying turns radians into degrees, dividing turns them back.
constexpr float kDeg = static_cast<float>(180.0 / std::numbers::pi);
constexpr std::string_view kScalarSymbol = "    Symbol (50,16711680,10,\"MapInfo Symbols\",0,0)";
constexpr std::string_view kArrowPen = "    Pen (1,2,0)";
constexpr std::string_view kArrowBrush = "    Brush (2,0,16777215)";

// A failed allocation becomes a numbered message; grid_fatal does not return, so no value is
// needed after the catch.
template <class T>
std::vector<T> allocate(std::size_t n, T fill, std::string_view what) {
  try {
    return std::vector<T>(n, fill);
  } catch (const std::bad_alloc&) {
    grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for " + std::string(what) + ".");
  }
}

// The exact comparison works because the marker is assigned and not computed. Test before doing
// arithmetic on a value, since afterwards the marker can no longer be recognised.
bool is_missing(float v) { return v == kMapGridNoData; }

// A window of the factor grid, rows r1..r2 and columns c1..c2.
struct Window {
  std::int32_t r1, r2, c1, c2;
  std::int32_t nrows() const { return r2 - r1 + 1; }
  std::int32_t ncols() const { return c2 - c1 + 1; }
};

// The values of the output grid's cells, cut from the mesh as a file takes them: a cell's
// value needs only its own triangle and factors, so no file holds its whole grid.
class GridCutter {
 public:
  // The cutter keeps references, so the request, its factors and its mesh must outlive it.
  explicit GridCutter(const MapGridRequest& q) : q_(q), f_(*q.factors), mesh_(*q.mesh) {}

  // Cell (r, c) of the factor grid: `v` its value of the request's slot (a vector's
  // magnitude when `magnitude`) and, for a vector otherwise, `s` its second component.
  void cell(std::int32_t r, std::int32_t c, bool magnitude, float& v, float& s) const {
    // Both results start as missing, so the early return below needs no further assignment.
    v = s = kMapGridNoData;
    const std::size_t p = f_.at(r, c);
    const std::int32_t t = f_.element[p];
    if (t == 0 || !mesh_.is_active(t) || !mesh_.in_zone(t, q_.zone)) return;
    const auto& nd = mesh_.triangle(t);
    // A dry cell keeps its own value over its triangles, as its centre shows it on a grid of
    // the model's cell size: no level between its ground and its wet neighbours' water.
    std::int32_t held = 0;
    // There is no break, so with several dry vertices the last one in the triangle's order is
    // held. A vertex beyond the end of dry_centre counts as not dry, and an empty list switches
    // the rule off.
    for (const std::int32_t n : nd)
      if (n >= 1 && static_cast<std::size_t>(n) <= mesh_.dry_centre.size() && mesh_.dry_centre[core::index0(n)] == 1)
        held = n;
    // A vertex without a value leaves its triangle's points without one.
    const auto pick = [&](std::int32_t slot) {
      // The cases go by precedence: a held dry vertex, then the first vertex when the quantity is
      // not interpolated, then all three vertices with the point's factors.
      float one = 0;
      if (held > 0) return mesh_.node_value(held, slot, one) ? one : kMapGridNoData;
      if (!q_.interpolate) return mesh_.node_value(nd[0], slot, one) ? one : kMapGridNoData;
      std::array<float, 3> u{};
      if (!mesh_.vertex_values(nd, slot, u)) return kMapGridNoData;
      if (is_missing(u[0]) || is_missing(u[1]) || is_missing(u[2])) return kMapGridNoData;
      return interp_value(u[0], u[1], u[2], f_.f1(p), f_.f2(p));
    };
    v = pick(q_.slot);
    if (magnitude) {
      const float second = pick(2);
      // A missing first component stays missing instead of being squared into a positive number.
      if (!is_missing(v)) v = std::sqrt(v * v + second * second);
    } else if (!q_.scalar) {
      s = pick(2);
    }
  }

 private:
  const MapGridRequest& q_;
  const GridFactors& f_;
  const MapMesh& mesh_;
};

// A band of rows lo..hi of the window's columns, cut a row at a time: cell (r, c) at
// (c - c1) * height + r - lo, a vector's magnitude when `magnitude`.
class RowBand {
 public:
  // The window is copied but the cutter is kept by reference and must outlive the band. The height
  // is at least 1 and a negative column count is taken as 0, so the array size is never negative.
  RowBand(const GridCutter& cut, const Window& w, std::int32_t height, bool magnitude)
      : cut_(cut), w_(w), height_(std::max(height, 1)), magnitude_(magnitude) {
    values_ = allocate<float>(static_cast<std::size_t>(height_) * static_cast<std::size_t>(std::max(w.ncols(), 0)),
                              kMapGridNoData, "temporary grid output array");
  }
  // Makes row r one of the band's, cutting the band that ends at r when it is not.
  void hold(std::int32_t r) {
    // The starting range 1 to 0 holds no row, so the first call cuts a band.
    if (r >= lo_ && r <= hi_) return;
    // Ending the band at r suits a caller that asks for rows in descending order. With a height of
    // 4 and r1 = 1, asking for row 10 cuts 7 to 10, rows 9 to 7 are then served from it, row 6
    // cuts 3 to 6, and row 2 cuts 1 to 2. Ascending requests give the same values but cut a whole
    // band for every row. The new bounds must be set before the loop, because at() measures from
    // lo_.
    lo_ = std::max(w_.r1, r - height_ + 1);
    hi_ = r;
    float unused = 0;
    for (std::int32_t b = lo_; b <= hi_; ++b)
      for (std::int32_t c = w_.c1; c <= w_.c2; ++c) cut_.cell(b, c, magnitude_, values_[at(b, c)], unused);
  }
  // Call hold(r) first: the row is not checked here, and one outside the band would index another
  // cell or run past the array.
  float value(std::int32_t r, std::int32_t c) const { return values_[at(r, c)]; }

 private:
  std::size_t at(std::int32_t r, std::int32_t c) const {
    return static_cast<std::size_t>(c - w_.c1) * static_cast<std::size_t>(height_) + static_cast<std::size_t>(r - lo_);
  }
  const GridCutter& cut_;
  Window w_;
  std::int32_t height_;
  bool magnitude_;
  std::int32_t lo_ = 1, hi_ = 0;
  std::vector<float> values_;
};

// Rows a band holds: some 64 K cells, at least one row.
std::int32_t band_rows(const Window& w) {
  constexpr std::int32_t kBandCells = 1 << 16;
  // A window of 1000 columns gets 65 rows, and one of 100000 columns gets the minimum of 1. The
  // inner limit keeps an empty window from dividing by zero.
  return std::max(1, kBandCells / std::max(w.ncols(), 1));
}

// An ASC (1) or FLT (2) file from a source of rows; `range` gives the smallest and largest
// of its values, which set an ASC grid's field width.
void write_rows(std::int32_t format, std::string_view base_in, std::int32_t nrows, std::int32_t ncols, double xll,
                double yll, double cell, bool whole_numbers, const std::function<std::array<double, 2>()>& range,
                const GridRows& rows) {
  // Any format other than 1 is handled as FLT here, so callers have to check the number
  // beforehand. The opened file takes the ASC header and data together, but for FLT just the
  // header, as write_flt_rows receives the base name for the rest.
  const std::string base(core::trim_right(base_in));
  int unit = 0;
  core::open_unit(unit, "O ", base + (format == 1 ? ".asc" : ".hdr"), 0);
  write_grid_header(unit, nrows, ncols, xll, yll, cell, -999.0);  // the corner keeps its 8-byte value
  if (format == 1) {
    // The range is asked for in this branch alone, which spares an FLT file the extra pass over
    // its values.
    const auto [lo, hi] = range();
    // The wider of the two ends sets the width, so a negative minimum counts by its size. For -999
    // to 123.4, m is 999; if that formats as three characters, digits is 4 and the width is 9, or
    // 5 for whole numbers.
    const double m = std::max(std::fabs(lo), hi);
    const std::size_t digits = core::format_fixed(m, 0).size() + 1;  // with the point
    write_asc_rows(unit, nrows, ncols, rows, whole_numbers ? digits + 1 : digits + 5, whole_numbers);
    return;
  }
  write_flt_rows(unit, base, nrows, ncols, rows, whole_numbers);
}

template <class T>
void write_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols, double xll,
                  double yll, double cell, bool whole_numbers, std::span<const T> values) {
  // Just the leading nrows * ncols values are searched. An empty grid reports 0 and 0, because
  // minmax_element would return end iterators there that must not be dereferenced.
  const auto range = [&] {
    std::array<double, 2> r{0, 0};
    const std::size_t n = static_cast<std::size_t>(nrows) * static_cast<std::size_t>(std::max(ncols, 0));
    if (n > 0) {
      const auto [mn, mx] = std::minmax_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
      r = {static_cast<double>(*mn), static_cast<double>(*mx)};
    }
    return r;
  };
  write_rows(format, base, nrows, ncols, xll, yll, cell, whole_numbers, range, column_major_rows(values, nrows));
}

}  // namespace

// The values must lie column by column, with at least nrows * ncols of them. The format is not
// checked on this way in, and anything but 1 is written as FLT.
void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const double> values) {
  write_window(format, base, nrows, ncols, xll, yll, cell, whole_numbers, values);
}

void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const float> values) {
  write_window(format, base, nrows, ncols, xll, yll, cell, whole_numbers, values);
}

namespace {

// The rows of a netCDF variable's chunks (1 when it is not chunked): a band of whole chunks
// writes each chunk once.
std::int32_t netcdf_chunk_rows(const MapGridRequest& q, int varid) {
  int ndims = 0, storage = 0;
  // The size array has room for three dimensions, so others are turned away before the chunk query
  // fills it. A failed query does not end the run; it just gives up the alignment.
  if (nc_inq_varndims(q.ncid, varid, &ndims) != NC_NOERR || ndims < 2 || ndims > 3) return 1;
  std::array<std::size_t, 3> chunks{};
  if (nc_inq_var_chunking(q.ncid, varid, &storage, chunks.data()) != NC_NOERR || storage != NC_CHUNKED) return 1;
  // The rows are the last dimension but one in both layouts: chunks of 1, 64 and 128 for (time, y,
  // x) give 64.
  return static_cast<std::int32_t>(std::max<std::size_t>(chunks[static_cast<std::size_t>(ndims - 2)], 1));
}

void write_netcdf(const MapGridRequest& q, const Window& w, const GridCutter& cut) {
  const std::size_t nx = static_cast<std::size_t>(w.ncols());
  // The variable is (time, y, x) or (y, x) in C order, x fastest, y from the window's south.
  const bool timed = q.time_index > 0 || q.static_with_time;
  // Records count from 0 in the library, so time index 5 writes record 4. A static quantity in a
  // variable with a time dimension goes to record 0.
  const std::size_t record = q.time_index > 0 ? core::index0(q.time_index) : 0;
  const std::int32_t setting = commands::control_settings().extras.netcdf_output_direction;
  std::int32_t chunk = netcdf_chunk_rows(q, q.varid);
  // Value and direction are written with the same bands, so the height has to suit both variables:
  // chunks of 4 and 6 rows give 12.
  if (!q.scalar) chunk = std::lcm(chunk, netcdf_chunk_rows(q, q.direction_varid));
  // Rounded up to whole chunks: a band of 65 rows with chunks of 20 becomes 80. Since y counts
  // from the window's first row, each band then also starts on a chunk boundary.
  const std::int32_t height = ((band_rows(w) + chunk - 1) / chunk) * chunk;
  const std::size_t n = nx * static_cast<std::size_t>(height);
  std::vector<float> value = allocate<float>(n, kMapGridNoData, "temporary NetCDF grid output array");
  std::vector<float> direction;
  if (!q.scalar) direction = allocate<float>(n, kMapGridNoData, "temporary NetCDF grid output array");
  // The rows of a band lie one after another from the start of the buffer, so a shorter last band
  // simply passes a smaller ny.
  const auto put = [&](int varid, std::size_t y0, std::size_t ny, const std::vector<float>& slice) {
    const std::size_t start3[3] = {record, y0, 0}, count3[3] = {1, ny, nx};
    const std::size_t start2[2] = {y0, 0}, count2[2] = {ny, nx};
    const int status = timed ? nc_put_vara_float(q.ncid, varid, start3, count3, slice.data())
                             : nc_put_vara_float(q.ncid, varid, start2, count2, slice.data());
    output_formats::netcdf_check(status, "nf90_put_var (nc_r4)");
  };
  // Each band's values (a vector's magnitude), then its directions.
  for (std::int32_t lo = w.r1; lo <= w.r2; lo += height) {
    const std::int32_t hi = std::min(lo + height - 1, w.r2);
    for (std::int32_t r = lo; r <= hi; ++r)
      for (std::int32_t c = w.c1; c <= w.c2; ++c) {
        const std::size_t k = static_cast<std::size_t>(c - w.c1) + nx * static_cast<std::size_t>(r - lo);
        float v = 0, s = 0;
        // The magnitude is not requested here, because both components are needed for the
        // direction.
        cut.cell(r, c, false, v, s);
        if (is_missing(v)) {
          // The buffers are reused from band to band, so missing cells must be marked again or
          // they would show the previous band's values.
          value[k] = kMapGridNoData;
          if (!q.scalar) direction[k] = kMapGridNoData;
          continue;
        }
        if (q.scalar) {
          value[k] = v;
          continue;
        }
        value[k] = std::sqrt(v * v + s * s);
        const float a = vector_angle(v, s);
        // A setting other than 1 or 2 fills the direction with the missing marker, and the
        // variable is still written.
        direction[k] = setting == 1 ? a : setting == 2 ? vector_bearing(a) : kMapGridNoData;
      }
    const std::size_t y0 = static_cast<std::size_t>(lo - w.r1), ny = static_cast<std::size_t>(hi - lo + 1);
    put(q.varid, y0, ny, value);
    if (!q.scalar) put(q.direction_varid, y0, ny, direction);
  }
}

// ---- GIS layers ---------------------------------------------------------------------------

struct GisGrid {
  int id = 0;
  std::int32_t type = 1;       // 1 points, 2 regions
  std::int32_t direction = 1;  // 1 angle, 2 bearing, 3 both with components
  float scale = 1, thickness = 0;
};

// The order matters: the layer is opened, the shared schema is emptied and filled, and the header
// is written last, since gisWriteHeader is given no columns and has to find them in the schema.
GisGrid open_gis_grid(const MapGridRequest& q) {
  GisGrid g;
  const std::string name = std::string(core::trim_right(q.base)) + std::string(core::trim(q.layer_extension));
  std::string label = core::str_to_identifier(q.label);
  if (label.size() > 32) label.resize(32);
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  if (q.scalar) {
    g.id = gis::OpenGIS(name, "P", "O ", false);
    schema.reset();
    schema.add(label, "Float", 0);
    gis_objects::set_layer_style(g.id, kScalarSymbol);
  } else {
    const auto& x = commands::control_settings().extras;
    // An unknown kind keeps k at a valid index and gives type 0, which the check below turns into
    // the end of the run.
    const bool known = q.vector_kind >= 1 && q.vector_kind <= static_cast<std::int32_t>(commands::kGisVectorOutputs);
    const std::size_t k = known ? core::index0(q.vector_kind) : 0;
    g.type = known ? x.gis_grid_vector_type[k] : 0;
    if (g.type != 1 && g.type != 2) {
      core::console_line();
      should_not_be_here("[gis_grid_Vec_GIS ne point/region]");
    }
    g.direction = x.gis_grid_vector_direction[k];
    if (g.direction < 1 || g.direction > 3) {
      core::console_line();
      should_not_be_here("[gis_grid_Vec_Ang not valid]");
    }
    g.id = gis::OpenGIS(name, g.type == 1 ? "P" : "R", "O ", false);
    schema.reset();
    schema.add(label, "Float", 0);
    if (g.direction == 1) schema.add("Angle", "Float", 0);
    if (g.direction == 2) schema.add("Bearing", "Float", 0);
    // The fields here must stay in the order in which write_gis_objects joins its record:
    // magnitude, both components, angle, bearing.
    if (g.direction == 3)
      for (const char* f : {"X_component", "Y_component", "Angle", "Bearing"}) schema.add(f, "Float", 0);
    // Map length per unit of magnitude: a factor of 2 with cells of 10 gives 20, so a magnitude of
    // 1.5 draws an arrow 30 long. The sign of the factor is dropped.
    g.scale = std::fabs(x.gis_grid_vector_scale_factor[k] * static_cast<float>(q.dx));
    g.thickness = x.gis_grid_vector_ttf[k];
    // At zero thickness the two sides of the arrow's shaft would coincide; shapefile regions
    // therefore get a small width, while other layer types keep the setting.
    if (g.type == 2 && core::str_equal_nocase(core::trim(q.layer_extension), ".shp") && g.thickness < 0.0001f)
      g.thickness = 0.01f;
    // Point arrows get no style here, as theirs depends on the magnitude and angle of each object.
    if (g.type == 2) gis_objects::set_layer_style(g.id, kArrowPen, kArrowBrush);
  }
  gis::gisWriteHeader(g.id);
  return g;
}

std::string int_field(long v, std::size_t width) { return core::pad_left(std::to_string(v), width); }

// Vertices are numbered from 1 in the shared coordinate buffer. The caller sets vertex_count
// itself, and whatever an earlier object left beyond that count stays in place.
void put_vertex(int k, double x, double y) {
  gis::GisCoords& c = gis::gis_coords();
  c.x[static_cast<std::size_t>(k)] = x;
  c.y[static_cast<std::size_t>(k)] = y;
}

void write_gis_objects(const MapGridRequest& q, const Window& w, const GisGrid& g, const GridCutter& cut) {
  gis::GisObject obj;
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) {
      // The origin is the outer corner of the window and not of the whole factor grid: with x0 =
      // 100 and dx = 10 the window's first column is centred at 105.
      const double xc = q.x0 + (c - w.c1 + 0.5) * q.dx;
      const double yc = q.y0 + (r - w.r1 + 0.5) * q.dy;
      float x = 0, y = 0;
      cut.cell(r, c, false, x, y);
      if (is_missing(x)) continue;
      gis::gisInitialiseObject(obj);
      std::string& rec = gis::gis_record_text();
      if (q.scalar) {
        obj.is_point = true;
        put_vertex(1, xc, yc);
        gis::gis_coords().vertex_count = 1;
        rec = core::edit_f_whole(x, 10, 3);
      } else {
        // A vector this small has no meaningful direction, so the cell gets neither an object nor
        // a record.
        if (std::fabs(x) <= 0.001f && std::fabs(y) <= 0.001f) continue;
        const float m = std::sqrt(x * x + y * y);
        const float a = vector_angle(x, y);
        const float b = vector_bearing(a);
        if (g.direction == 1) rec = core::edit_f_whole(m, 12, 3) + "," + core::edit_f_whole(a, 6, 1);
        if (g.direction == 2) rec = core::edit_f_whole(m, 12, 3) + "," + core::edit_f_whole(b, 6, 1);
        if (g.direction == 3)
          rec = core::edit_f_whole(m, 12, 3) + "," + core::edit_f_whole(x, 12, 3) + "," +
                core::edit_f_whole(y, 12, 3) + "," + core::edit_f_whole(a, 6, 1) + "," +
                core::edit_f_whole(b, 6, 1);
        if (g.type == 1) {
          obj.is_point = true;
          put_vertex(1, xc, yc);
          gis::gis_coords().vertex_count = 1;
          // The size grows with the magnitude up to 10 and then stays level: a magnitude of 5
          // gives 25, and 10 or more gives 48.
          const long size = std::lround(46.0f * std::min(m / 10.0f, 1.0f)) + 2;
          // An upward vector, at an angle of 90, gets rotation 0, and one pointing right gets -90.
          const long rotation = std::lround(a) - 90;
          gis_objects::set_layer_style(g.id,
                                       "    Symbol (100,16711680," + int_field(size, 3) +
                                           ",\"MapInfo Cartographic\",0," + int_field(rotation, 4) + ")",
                                       "");
        } else {
          obj.is_region = true;
          obj.nr = 1;
          obj.ir[1] = 1;
          // The arrow is centred on the cell. With a magnitude of 2, a scale of 10 and angle 0, it
          // is 20 long and runs from xc - 10 to xc + 10.
          const float len = m * g.scale, ar = a / kDeg;
          const float hx = (len / 2.0f) * std::cos(ar), hy = (len / 2.0f) * std::sin(ar);
          // The half width of the shaft, set off at right angles to the vector: magnitude 2,
          // thickness 0.01 and scale 10 give 0.1.
          const float wx = (m * g.thickness * g.scale / 2.0f) * std::sin(ar);
          const float wy = (m * g.thickness * g.scale / 2.0f) * std::cos(ar);
          // The sides of the head are a third of the length and open 15 degrees to either side of
          // the shaft. In the example above they end at about xc + 3.56, slightly behind the neck
          // at xc + 3.70, which gives the head swept-back corners.
          const float h = len / 3.0f;
          const float a1 = (a - 15.0f) / kDeg, a2 = (a + 15.0f) / kDeg;
          const double tail_x = xc - hx, tail_y = yc - hy;
          const double neck_x = xc + hx / 2.7f, neck_y = yc + hy / 2.7f;
          const double tip_x = xc + hx, tip_y = yc + hy;
          // The outline goes up the left side to the tip and back down the right, which is
          // clockwise, as shapefiles expect of an outer ring. The eighth vertex repeats the first
          // to close it.
          put_vertex(1, tail_x - wx, tail_y + wy);
          put_vertex(2, neck_x - wx, neck_y + wy);
          put_vertex(3, tip_x - h * std::cos(a1), tip_y - h * std::sin(a1));
          put_vertex(4, tip_x, tip_y);
          put_vertex(5, tip_x - h * std::cos(a2), tip_y - h * std::sin(a2));
          put_vertex(6, neck_x + wx, neck_y - wy);
          put_vertex(7, tail_x + wx, tail_y - wy);
          put_vertex(8, tail_x - wx, tail_y + wy);
          gis::gis_coords().vertex_count = 8;
        }
      }
      // The vertices and the record text must both be complete here. Object and record are written
      // in pairs, so a cell skipped above leaves out both and the two stay in step.
      gis::gisWriteObject(g.id, obj);
      gis::gisWriteRecord(g.id, obj);
    }
  int id = g.id;
  gis::gisCloseLayer(id);
  // The projection file takes the base name without the layer extension.
  if (!core::str_is_blank(q.projection)) {
    int unit = 0;
    core::open_unit(unit, "O ", std::string(core::trim_right(q.base)) + ".prj", 0);
    if (core::UnitFile* f = core::unit_file(unit)) f->write_line(core::trim_right(q.projection));
    core::close_unit(unit);
  }
}

}  // namespace

// Degrees counterclockwise from the positive x axis, from -180 to 180: a vector pointing straight
// down gives -90.
float vector_angle(float x, float y) { return std::atan2(y, x) * kDeg; }

// Degrees clockwise from north: angle 0 gives 90, and angle 180 gives -90, which wraps to 270.
// Angles from vector_angle give at most 270 before wrapping, so no upper limit is needed.
float vector_bearing(float angle) {
  float b = 90.0f - angle;
  if (b < 0.0f) b += 360.0f;
  return b;
}

void write_map_grid(const MapGridRequest& q) {
  // The check comes before any file is opened, and it leaves just formats 1 and 2 for the raster
  // code at the end.
  if (q.format < 1 || q.format > 4) {
    core::console_line();
    should_not_be_here("[lgrid_format]");
  }
  const GridFactors& f = *q.factors;
  // Clipping keeps every later cell index inside the factor grid; a request wholly outside it
  // leaves an empty window.
  const Window w{std::max(q.r1, 1), std::min(q.r2, f.rows), std::max(q.c1, 1), std::min(q.c2, f.cols)};
  const GridCutter cut(q);
  if (q.format == 3) {
    const GisGrid gis_grid = open_gis_grid(q);
    write_gis_objects(q, w, gis_grid, cut);
    return;
  }
  if (q.format == 4) {
    write_netcdf(q, w, cut);
    return;
  }
  // A vector's raster files hold its magnitude, taken cell by cell.
  const bool magnitude = !q.scalar;
  RowBand band(cut, w, band_rows(w), magnitude);
  const GridRows rows = [&](std::int32_t r, std::span<double> row) {
    // The writer numbers rows from 1 within the window, so row 1 is factor row r1. The band has to
    // be moved to the row before its values are read.
    const std::int32_t at = w.r1 + r - 1;
    band.hold(at);
    for (std::int32_t c = w.c1; c <= w.c2; ++c) row[static_cast<std::size_t>(c - w.c1)] = band.value(at, c);
  };
  // An ASC grid's values are cut once for its field width, in the order the window lies, and
  // again as its rows are written.
  const auto range = [&] {
    std::array<double, 2> lohi{0, 0};
    bool first = true;
    float unused = 0;
    for (std::int32_t r = w.r1; r <= w.r2; ++r)
      for (std::int32_t c = w.c1; c <= w.c2; ++c) {
        float v = 0;
        cut.cell(r, c, magnitude, v, unused);
        const double d = static_cast<double>(v);
        // Missing cells count as well, because their marker is printed like any other value and
        // has to fit the field.
        if (first || d < lohi[0]) lohi[0] = d;
        if (first || !(d < lohi[1])) lohi[1] = d;
        first = false;
      }
    return lohi;
  };
  write_rows(q.format, q.base, w.nrows(), w.ncols(), q.x0, q.y0, q.dx, q.whole_numbers, range, rows);
}

}  // namespace kivran::gridded_inputs
