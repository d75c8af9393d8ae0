/*
 * Steps through a GIS layer one object at a time, copying geometry and record into a fresh result,
 * and in the other direction loads a vertex list into the shared write buffer.
 */
#include "network_reader/layer_objects.h"

#include <algorithm>

#include "core/numbers.h"
#include "gis/gis_layer_table.h"

namespace kivran::network_reader {

bool next_layer_object(int layer, LayerObject& o) {
  if (gis::gis_layer_table()[layer].end_of_data) return false;
  o = LayerObject{};
  if (!gis::gisObjectType(layer, o.obj)) return false;
  o.point = o.obj.is_point;
  o.line = o.obj.is_line || o.obj.is_pline;
  o.region = o.obj.is_region;
  // Module data: none (scratch vertices, refilled for every object).
  thread_local std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  int n = 0;
  // Every part is read so that the layer moves past the whole object. The last argument is true
  // just for part 1 of a point, line or region, and n keeps that part's count.
  for (int part = 1; part <= o.obj.n_sections; ++part) {
    int got = 0;
    double xc = 0, yc = 0, angle = 0, length = 0;
    gis::gisReadObject(layer, o.obj, x, y, gis::kMaxGisVertices, got, xc, yc, angle, length,
                       (o.point || o.line || o.region) && part == 1);
    if (part == 1) n = got;
  }
  if (o.point) n = 1;
  if (o.point || o.line || o.region) {
    o.x.assign(x.begin(), x.begin() + n);
    o.y.assign(y.begin(), y.begin() + n);
  }
  o.record_read = gis::gisReadRecord(layer, o.obj, o.record, gis::kMaxRecordText);
  return true;
}

void set_write_coords(const std::vector<double>& x, const std::vector<double>& y) {
  gis::GisCoords& c = gis::gis_coords();
  // The shorter list and the buffer limit bound the count: 5 x values with 4 y values give 4
  // vertices, in slots 1 to 4.
  const int n = static_cast<int>(std::min({x.size(), y.size(), static_cast<std::size_t>(gis::kMaxGisVertices)}));
  for (int k = 1; k <= n; ++k) {
    c.x[static_cast<std::size_t>(k)] = core::at1(x, k);
    c.y[static_cast<std::size_t>(k)] = core::at1(y, k);
  }
  c.vertex_count = n;
}

}  // namespace kivran::network_reader
