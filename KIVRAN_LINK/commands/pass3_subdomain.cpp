#include "commands/pass3_subdomain.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_settings.h"

namespace kivran::commands {

namespace {

constexpr int kMaxVertices = 100000;

// Calls `ring` with the grid-frame vertices of every ring of every region of the layer.
void for_each_ring(const std::string& path, const SubdomainGrid& grid,
                   const std::function<void(const std::vector<real>&, const std::vector<real>&)>& ring) {
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  gis::GisObject obj;
  std::vector<double> x(kMaxVertices), y(kMaxVertices);
  std::string record;
  const bool error = gis_objects::object_read_settings().ignored_object_is_error;
  while (!layer.end_of_data) {
    if (!gis::gisObjectType(id, obj)) {
      if (!layer.end_of_data) break;
      continue;
    }
    record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    const bool have_record = gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    const bool use = have_record && obj.is_region;
    for (int s = 0; s < obj.n_sections; ++s)
      gis::gisReadObject(id, obj, std::span<double>(x), std::span<double>(y), kMaxVertices, n, cx, cy, angle, length,
                         true);
    if (!have_record) continue;
    if (!use) {
      core::post_message(1, std::string(error ? "ERROR" : "WARNING") +
                                " 2088 - Object ignored.  Only regions used for setting sub-domains.",
                         "GIS Object = " + core::pad(obj.type_name, 24), {}, n > 0 ? x[0] : core::kNoLocation,
                         n > 0 ? y[0] : core::kNoLocation);
      if (error) core::gis_exits();
      continue;
    }
    // Rings are stored one after the other, each followed by one spare slot; ir[k] is the
    // last vertex of ring k.
    int first = 1;
    for (int k = 1; k <= obj.nr; ++k) {
      const int last = std::min(obj.ir[static_cast<std::size_t>(k)], n);
      const int count = last - first + 1;
      if (count >= 3) {
        std::vector<real> wx(static_cast<std::size_t>(count)), wy(wx.size()), lx(wx.size()), ly(wx.size());
        for (int v = 0; v < count; ++v) {
          wx[static_cast<std::size_t>(v)] = static_cast<real>(x[static_cast<std::size_t>(first - 1 + v)]);
          wy[static_cast<std::size_t>(v)] = static_cast<real>(y[static_cast<std::size_t>(first - 1 + v)]);
        }
        gis::rotate_points(wx.data(), wy.data(), count, static_cast<real>(grid.x0), static_cast<real>(grid.y0),
                           static_cast<real>(grid.angle), lx.data(), ly.data());
        ring(lx, ly);
      }
      first = last + 2;
    }
  }
  gis::gisCloseLayer(id);
}

}  // namespace

SubdomainExtent subdomain_extent(const std::string& layer, const SubdomainGrid& grid, double factor) {
  double xmin = 9e29, xmax = -9e29, ymin = 9e29, ymax = -9e29;
  bool any = false;
  for_each_ring(layer, grid, [&](const std::vector<real>& x, const std::vector<real>& y) {
    any = true;
    for (std::size_t k = 0; k < x.size(); ++k) {
      xmin = std::min(xmin, static_cast<double>(x[k]));
      xmax = std::max(xmax, static_cast<double>(x[k]));
      ymin = std::min(ymin, static_cast<double>(y[k]));
      ymax = std::max(ymax, static_cast<double>(y[k]));
    }
  });
  if (!any) {
    core::post_message(1, "ERROR 0591 - No region found in the sub-domain layer.", "Layer = " + layer);
    core::gis_exits();
  }
  // Outwards to whole cells: down at the minimum, up at the maximum, whatever the sign.
  const double xs = std::floor(xmin / grid.dx) * grid.dx, xe = std::ceil(xmax / grid.dx) * grid.dx;
  const double ys = std::floor(ymin / grid.dy) * grid.dy, ye = std::ceil(ymax / grid.dy) * grid.dy;
  SubdomainExtent e;
  // Row and column numbers skip 0: row 1 starts at the origin, row -1 ends there.
  e.first_row = static_cast<int>(std::lround(ys / grid.dy)) + (ys >= 0 ? 1 : 0);
  e.first_col = static_cast<int>(std::lround(xs / grid.dx)) + (xs >= 0 ? 1 : 0);
  const int f = static_cast<int>(std::lround(factor));
  e.row_offset = (e.first_row - 1) * f;
  e.col_offset = (e.first_col - 1) * f;
  e.width = std::max(0.0, xe - xs);
  e.height = std::max(0.0, ye - ys);
  const double c = std::cos(grid.angle), s = std::sin(grid.angle);
  e.x = grid.x0 + xs * c - ys * s;
  e.y = grid.y0 + ys * c + xs * s;
  return e;
}

void subdomain_mask(const std::string& layer, const SubdomainGrid& grid, int rows, int cols, int ld, int row_offset,
                    int col_offset, std::span<std::int32_t> cells) {
  for_each_ring(layer, grid, [&](const std::vector<real>& x, const std::vector<real>& y) {
    const auto [x_lo, x_hi] = std::minmax_element(x.begin(), x.end());
    const auto [y_lo, y_hi] = std::minmax_element(y.begin(), y.end());
    // The rows and columns the ring's box covers, one more on each side.
    const int c1 = std::max(1, core::floor_index(*x_lo / grid.dx) + 1 - 1);
    const int c2 = std::min(cols, core::floor_index(*x_hi / grid.dx) + 1 + 1);
    const int r1 = std::max(1, core::floor_index(*y_lo / grid.dy) + 1 - 1);
    const int r2 = std::min(rows, core::floor_index(*y_hi / grid.dy) + 1 + 1);
    const int ends[1] = {static_cast<int>(x.size()) - 1};
    for (int r = r1; r <= r2; ++r)
      for (int c = c1; c <= c2; ++c) {
        const real px = static_cast<real>((c - 0.5) * grid.dx), py = static_cast<real>((r - 0.5) * grid.dy);
        if (!gis::inside_polygon(px, py, x.data(), y.data(), static_cast<int>(x.size()), *x_lo - 1, ends, 1)) continue;
        const std::size_t k = static_cast<std::size_t>(r + row_offset - 1) +
                              static_cast<std::size_t>(c + col_offset - 1) * static_cast<std::size_t>(ld);
        if (k < cells.size()) cells[k] = 0;
      }
  });
}

}  // namespace kivran::commands
