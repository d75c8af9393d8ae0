/*
 * Reads layer objects one at a time and finds the domain cells they touch or cover. A caller draws
 * objects with next_object until it returns false, then passes each to line_cells or region_cells
 * according to its flags. Both turn map coordinates into grid distances through GridFrame::local
 * and keep only the cells that the frame accepts as inside.
 */
#include "ad_gis.h"

#include <cmath>
#include <span>

#include "ad_state.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"

namespace kivran::ad {

bool next_object(int id, LayerObject& o) {
  gis::GisLayer& layer = gis::gis_layer_table()[id];
  if (layer.end_of_data) return false;
  gis::gisInitialiseObject(o.obj);
  if (!gis::gisObjectType(id, o.obj)) return false;
  gis::GisObject& obj = o.obj;
  o.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
  // A failed record read does not stop the object: the function still returns true, so callers
  // must look at record_ok before using the text.
  o.record_ok = gis::gisReadRecord(id, obj, o.record, gis::kMaxRecordText);
  o.n = 0;
  for (int s = 1; s <= obj.n_sections; ++s) {
    int n = 0;
    double cx = 0, cy = 0, ang = 0, len = 0;
    if (s == 1) {
      gis::gisReadObject(id, obj, std::span<double>(o.x), std::span<double>(o.y), gis::kMaxGisVertices, n, cx, cy,
                         ang, len, true);
      o.n = n;
    } else {
      gis::gisReadObject(id, obj, std::span<double>(o.x), std::span<double>(o.y), gis::kMaxGisVertices, n, cx, cy,
                         ang, len, false);
    }
  }
  o.point = obj.is_point;
  o.region = obj.is_region;
  // Points count as line-like, but an object in several sections does not, since line_cells treats
  // its vertices as one unbroken run.
  o.line_like = (obj.is_point || obj.is_line || obj.is_pline) && !obj.is_pline_multiple && obj.n_sections <= 1;
  return true;
}

void GridFrame::local(double x, double y, double& along, double& across) const {
  const double c = std::cos(angle), s = std::sin(angle);
  const double dx = x - x0, dy = y - y0;
  // Rotation by the grid angle, in radians, about the origin. With a quarter turn, a point 10 due
  // north of the origin has along 10 and across 0.
  along = c * dx + s * dy;
  across = c * dy - s * dx;
}

std::vector<CellPairs> line_cells(const GridFrame& g, const LayerObject& o) {
  std::vector<CellPairs> out;
  if (o.n < 1) return out;
  // Module data: none kept between calls (the two cell lists of one segment, written before
  // they are read).
  static std::vector<int> rows(static_cast<std::size_t>(kMaxCellList)), cols(static_cast<std::size_t>(kMaxCellList));
  auto segment = [&](int k0, int k1, bool point) {
    double a0, c0, a1, c1;
    g.local(o.x[static_cast<std::size_t>(k0)], o.y[static_cast<std::size_t>(k0)], a0, c0);
    g.local(o.x[static_cast<std::size_t>(k1)], o.y[static_cast<std::size_t>(k1)], a1, c1);
    const gis::CellList list = gis::gridline_5(static_cast<real>(a0), static_cast<real>(c0), static_cast<real>(a1),
                                               static_cast<real>(c1), point, g.size_j, g.size_i, rows.data(),
                                               cols.data(), kMaxCellList, 0, 0);
    CellPairs cells;
    for (int m = 0; m < list.count; ++m)
      if (g.inside(rows[static_cast<std::size_t>(m)], cols[static_cast<std::size_t>(m)]))
        cells.emplace_back(rows[static_cast<std::size_t>(m)], cols[static_cast<std::size_t>(m)]);
    // Added even when no cell is inside, so entry k always belongs to segment k. Four vertices
    // give three entries and a point gives one.
    out.push_back(std::move(cells));
  };
  if (o.point || o.n == 1) {
    segment(0, 0, true);
  } else {
    for (int k = 1; k < o.n; ++k) segment(k - 1, k, false);
  }
  return out;
}

CellPairs region_cells(const GridFrame& g, const LayerObject& o) {
  CellPairs cells;
  if (o.n < 3) return cells;
  const std::size_t n = static_cast<std::size_t>(g.nx) * static_cast<std::size_t>(g.ny);
  std::vector<std::uint8_t> flags(n, 0), work(n, 0);
  std::vector<real> su(static_cast<std::size_t>(o.n)), sv(static_cast<std::size_t>(o.n));
  for (int k = 0; k < o.n; ++k) {
    double along, across;
    g.local(o.x[static_cast<std::size_t>(k)], o.y[static_cast<std::size_t>(k)], along, across);
    // The fill works on a padded grid, and this shift belongs with the subtraction of 2 below;
    // change them together.
    su[static_cast<std::size_t>(k)] = static_cast<real>(along + 2.5 * static_cast<double>(g.size_j));
    sv[static_cast<std::size_t>(k)] = static_cast<real>(across + 2.5 * static_cast<double>(g.size_i));
  }
  const gis::GridWindow w =
      gis::fill_grid_inside_polygon_op(flags.data(), work.data(), g.nx, g.ny, g.size_j, g.size_i, 2, 2, true,
                                       gis::FillValue{}, su.data(), sv.data(), o.n, &o.obj.ir[1], o.obj.nr);
  if (w.count <= 0) return cells;
  for (int j = w.j_low; j <= w.j_high; ++j)
    for (int i = w.i_low; i <= w.i_high; ++i) {
      // Keeps the index within flags even if the window reaches past the grid.
      if (i < 1 || i > g.nx || j < 1 || j > g.ny) continue;
      // Indices start at 1 and i runs fastest: with nx = 10, i = 3 and j = 5 give element 42,
      // which is reported as cell (1, 3).
      const std::size_t e = static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(g.nx);
      if (flags[e] == 1 && g.inside(i - 2, j - 2)) cells.emplace_back(i - 2, j - 2);
    }
  return cells;
}

bool first_attribute_value(const std::string& record, double& value) {
  // Asks for one number, so later attributes are not looked at; the result tells whether it could
  // be read.
  return gis::freeform_reals(record, 1, &value);
}

}  // namespace kivran::ad
