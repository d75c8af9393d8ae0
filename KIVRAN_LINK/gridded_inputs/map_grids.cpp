#include "gridded_inputs/map_grids.h"

#include <netcdf.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <new>
#include <numbers>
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

constexpr float kDeg = static_cast<float>(180.0 / std::numbers::pi);
constexpr std::string_view kScalarSymbol = "    Symbol (50,16711680,10,\"MapInfo Symbols\",0,0)";
constexpr std::string_view kArrowPen = "    Pen (1,2,0)";
constexpr std::string_view kArrowBrush = "    Brush (2,0,16777215)";

template <class T>
std::vector<T> allocate(std::size_t n, T fill, std::string_view what) {
  try {
    return std::vector<T>(n, fill);
  } catch (const std::bad_alloc&) {
    grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for " + std::string(what) + ".");
  }
}

bool is_missing(float v) { return v == kMapGridNoData; }

struct Window {
  std::int32_t r1, r2, c1, c2, rows;
  std::int32_t nrows() const { return r2 - r1 + 1; }
  std::int32_t ncols() const { return c2 - c1 + 1; }
  std::size_t at(std::int32_t r, std::int32_t c) const {
    return core::index0(c) * static_cast<std::size_t>(rows) + core::index0(r);
  }
};

template <class T>
void write_window(std::int32_t format, std::string_view base_in, std::int32_t nrows, std::int32_t ncols, double xll,
                  double yll, double cell, bool whole_numbers, std::span<const T> values) {
  const std::string base(core::trim_right(base_in));
  int unit = 0;
  core::open_unit(unit, "O ", base + (format == 1 ? ".asc" : ".hdr"), 0);
  write_grid_header(unit, nrows, ncols, xll, yll, cell, -999.0);  // the corner keeps its 8-byte value
  if (format == 1) {
    double lo = 0, hi = 0;
    const std::size_t n = static_cast<std::size_t>(nrows) * static_cast<std::size_t>(std::max(ncols, 0));
    if (n > 0) {
      const auto [mn, mx] = std::minmax_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n));
      lo = static_cast<double>(*mn);
      hi = static_cast<double>(*mx);
    }
    const double m = std::max(std::fabs(lo), hi);
    const std::size_t digits = core::format_fixed(m, 0).size() + 1;  // with the point
    write_asc_body(unit, nrows, ncols, values, whole_numbers ? digits + 1 : digits + 5, whole_numbers);
    return;
  }
  write_flt_body(unit, base, nrows, ncols, values, whole_numbers);
}

}  // namespace

void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const double> values) {
  write_window(format, base, nrows, ncols, xll, yll, cell, whole_numbers, values);
}

void write_grid_window(std::int32_t format, std::string_view base, std::int32_t nrows, std::int32_t ncols,
                       double xll, double yll, double cell, bool whole_numbers, std::span<const float> values) {
  write_window(format, base, nrows, ncols, xll, yll, cell, whole_numbers, values);
}

namespace {

void write_netcdf(const MapGridRequest& q, const Window& w, const std::vector<float>& values,
                  const std::vector<float>& second) {
  const std::size_t nx = static_cast<std::size_t>(w.ncols()), ny = static_cast<std::size_t>(w.nrows());
  std::vector<float> tmp = allocate<float>(nx * ny, kMapGridNoData, "temporary NetCDF grid output array");
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) {
      const float v = values[w.at(r, c)];
      if (is_missing(v)) continue;
      const float s = q.scalar ? 0.0f : second[w.at(r, c)];
      tmp[static_cast<std::size_t>(c - w.c1) + nx * static_cast<std::size_t>(r - w.r1)] =
          q.scalar ? v : std::sqrt(v * v + s * s);
    }
  // The variable is (time, y, x) or (y, x) in C order, x fastest.
  const bool timed = q.time_index > 0 || q.static_with_time;
  const std::size_t record = q.time_index > 0 ? core::index0(q.time_index) : 0;
  const std::size_t start3[3] = {record, 0, 0}, count3[3] = {1, ny, nx};
  const std::size_t start2[2] = {0, 0}, count2[2] = {ny, nx};
  const auto put = [&](int varid) {
    const int status = timed ? nc_put_vara_float(q.ncid, varid, start3, count3, tmp.data())
                             : nc_put_vara_float(q.ncid, varid, start2, count2, tmp.data());
    output_formats::netcdf_check(status, "nf90_put_var (nc_r4)");
  };
  put(q.varid);
  if (q.scalar) return;
  std::fill(tmp.begin(), tmp.end(), kMapGridNoData);
  const std::int32_t setting = commands::control_settings().extras.netcdf_output_direction;
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) {
      const float v = values[w.at(r, c)];
      if (is_missing(v)) continue;
      const float a = vector_angle(v, second[w.at(r, c)]);
      float d = kMapGridNoData;
      if (setting == 1) d = a;
      if (setting == 2) d = vector_bearing(a);
      tmp[static_cast<std::size_t>(c - w.c1) + nx * static_cast<std::size_t>(r - w.r1)] = d;
    }
  put(q.direction_varid);
}

// ---- GIS layers ---------------------------------------------------------------------------

struct GisGrid {
  int id = 0;
  std::int32_t type = 1;       // 1 points, 2 regions
  std::int32_t direction = 1;  // 1 angle, 2 bearing, 3 both with components
  float scale = 1, thickness = 0;
};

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
    if (g.direction == 3)
      for (const char* f : {"X_component", "Y_component", "Angle", "Bearing"}) schema.add(f, "Float", 0);
    g.scale = std::fabs(x.gis_grid_vector_scale_factor[k] * static_cast<float>(q.dx));
    g.thickness = x.gis_grid_vector_ttf[k];
    if (g.type == 2 && core::str_equal_nocase(core::trim(q.layer_extension), ".shp") && g.thickness < 0.0001f)
      g.thickness = 0.01f;
    if (g.type == 2) gis_objects::set_layer_style(g.id, kArrowPen, kArrowBrush);
  }
  gis::gisWriteHeader(g.id);
  return g;
}

std::string int_field(long v, std::size_t width) { return core::pad_left(std::to_string(v), width); }

void put_vertex(int k, double x, double y) {
  gis::GisCoords& c = gis::gis_coords();
  c.x[static_cast<std::size_t>(k)] = x;
  c.y[static_cast<std::size_t>(k)] = y;
}

void write_gis_objects(const MapGridRequest& q, const Window& w, const GisGrid& g, const std::vector<float>& values,
                       const std::vector<float>& second) {
  gis::GisObject obj;
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) {
      const double xc = q.x0 + (c - w.c1 + 0.5) * q.dx;
      const double yc = q.y0 + (r - w.r1 + 0.5) * q.dy;
      const float x = values[w.at(r, c)];
      if (is_missing(x)) continue;
      gis::gisInitialiseObject(obj);
      std::string& rec = gis::gis_record_text();
      if (q.scalar) {
        obj.is_point = true;
        put_vertex(1, xc, yc);
        gis::gis_coords().vertex_count = 1;
        rec = core::edit_f_whole(x, 10, 3);
      } else {
        const float y = second[w.at(r, c)];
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
          const long size = std::lround(46.0f * std::min(m / 10.0f, 1.0f)) + 2;
          const long rotation = std::lround(a) - 90;
          gis_objects::set_layer_style(g.id,
                                       "    Symbol (100,16711680," + int_field(size, 3) +
                                           ",\"MapInfo Cartographic\",0," + int_field(rotation, 4) + ")",
                                       "");
        } else {
          obj.is_region = true;
          obj.nr = 1;
          obj.ir[1] = 1;
          const float len = m * g.scale, ar = a / kDeg;
          const float hx = (len / 2.0f) * std::cos(ar), hy = (len / 2.0f) * std::sin(ar);
          const float wx = (m * g.thickness * g.scale / 2.0f) * std::sin(ar);
          const float wy = (m * g.thickness * g.scale / 2.0f) * std::cos(ar);
          const float h = len / 3.0f;
          const float a1 = (a - 15.0f) / kDeg, a2 = (a + 15.0f) / kDeg;
          const double tail_x = xc - hx, tail_y = yc - hy;
          const double neck_x = xc + hx / 2.7f, neck_y = yc + hy / 2.7f;
          const double tip_x = xc + hx, tip_y = yc + hy;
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
      gis::gisWriteObject(g.id, obj);
      gis::gisWriteRecord(g.id, obj);
    }
  int id = g.id;
  gis::gisCloseLayer(id);
  if (!core::str_is_blank(q.projection)) {
    int unit = 0;
    core::open_unit(unit, "O ", std::string(core::trim_right(q.base)) + ".prj", 0);
    if (core::UnitFile* f = core::unit_file(unit)) f->write_line(core::trim_right(q.projection));
    core::close_unit(unit);
  }
}

}  // namespace

float vector_angle(float x, float y) { return std::atan2(y, x) * kDeg; }

float vector_bearing(float angle) {
  float b = 90.0f - angle;
  if (b < 0.0f) b += 360.0f;
  return b;
}

void write_map_grid(const MapGridRequest& q, std::vector<float>& values) {
  if (q.format < 1 || q.format > 4) {
    core::console_line();
    should_not_be_here("[lgrid_format]");
  }
  const GridFactors& f = *q.factors;
  const MapMesh& mesh = *q.mesh;
  const Window w{std::max(q.r1, 1), std::min(q.r2, f.rows), std::max(q.c1, 1), std::min(q.c2, f.cols), f.rows};
  GisGrid gis_grid;
  if (q.format == 3) gis_grid = open_gis_grid(q);
  const std::size_t n = f.element.size();
  values.assign(n, kMapGridNoData);
  // A vector's raster files hold its magnitude, taken cell by cell; the GIS objects and the
  // netCDF file hold both components.
  const bool magnitude = !q.scalar && q.format != 3 && q.format != 4;
  std::vector<float> second;
  if (!q.scalar && !magnitude) second = allocate<float>(n, kMapGridNoData, "temporary grid output array");
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) {
      const std::size_t p = w.at(r, c);
      const std::int32_t t = f.element[p];
      if (t == 0 || !mesh.is_active(t) || !mesh.in_zone(t, q.zone)) continue;
      const auto& nd = mesh.triangle(t);
      // A dry cell keeps its own value over its triangles, as its centre shows it on a grid of
      // the model's cell size: no level between its ground and its wet neighbours' water.
      std::int32_t held = 0;
      for (const std::int32_t v : nd)
        if (v >= 1 && static_cast<std::size_t>(v) <= mesh.dry_centre.size() && mesh.dry_centre[core::index0(v)] == 1)
          held = v;
      // A vertex without a value leaves its triangle's points without one.
      const auto pick = [&](std::int32_t slot) {
        if (held > 0) return mesh.has_value(held, slot) ? mesh.value(held, slot) : kMapGridNoData;
        if (!q.interpolate) return mesh.has_value(nd[0], slot) ? mesh.value(nd[0], slot) : kMapGridNoData;
        std::array<float, 3> u{};
        if (!mesh.vertex_values(t, slot, u)) return kMapGridNoData;
        if (is_missing(u[0]) || is_missing(u[1]) || is_missing(u[2])) return kMapGridNoData;
        return interp_value(u[0], u[1], u[2], f.f1(p), f.f2(p));
      };
      values[p] = pick(q.slot);
      if (magnitude) {
        float& v = values[p];
        const float s = pick(2);
        if (!is_missing(v)) v = std::sqrt(v * v + s * s);
      } else if (!q.scalar) {
        second[p] = pick(2);
      }
    }
  if (q.format == 3) {
    write_gis_objects(q, w, gis_grid, values, second);
    return;
  }
  if (q.format == 4) {
    write_netcdf(q, w, values, second);
    return;
  }
  // A window of every row is a run of the grid's own columns, written from it in place.
  const std::size_t n_window =
      static_cast<std::size_t>(std::max(w.nrows(), 0)) * static_cast<std::size_t>(std::max(w.ncols(), 0));
  if (w.r1 == 1 && w.r2 == f.rows && w.c1 <= w.c2) {
    const std::span<const float> run = std::span<const float>(values).subspan(w.at(1, w.c1), n_window);
    write_grid_window(q.format, q.base, w.nrows(), w.ncols(), q.x0, q.y0, q.dx, q.whole_numbers, run);
    return;
  }
  std::vector<float> window;
  window.reserve(n_window);
  for (std::int32_t c = w.c1; c <= w.c2; ++c)
    for (std::int32_t r = w.r1; r <= w.r2; ++r) window.push_back(values[w.at(r, c)]);
  write_grid_window(q.format, q.base, w.nrows(), w.ncols(), q.x0, q.y0, q.dx, q.whole_numbers,
                    std::span<const float>(window));
}

}  // namespace kivran::gridded_inputs
