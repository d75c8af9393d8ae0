#include "gis_objects/gis_items.h"

#include <algorithm>
#include <span>

#include "core/text.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"

namespace kivran::gis_objects {

bool next_gis_item(int id, GisItem& o) {
  // Module data: none (scratch vertices, refilled for every object).
  static std::vector<double> bx(static_cast<std::size_t>(gis::kMaxGisVertices) + 2),
      by(static_cast<std::size_t>(gis::kMaxGisVertices) + 2);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  gis::GisObject obj;
  for (;;) {
    if (table.end_of_data) return false;
    if (!gis::gisObjectType(id, obj)) {
      if (table.end_of_data) return false;
      continue;
    }
    o = GisItem{};
    o.point = obj.is_point;
    o.line = obj.is_line || obj.is_pline || obj.is_pline_multiple;
    o.region = obj.is_region;
    o.multi_line = obj.is_pline_multiple;
    o.other = !(o.point || o.line || o.region);
    o.type_name = obj.type_name;
    o.record.assign(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    o.record_read = gis::gisReadRecord(id, obj, o.record, gis::kMaxRecordText);
    if (o.record_read) o.attributes = core::quoted_list_items(o.record);
    for (int k = 0; k < obj.n_sections; ++k) {
      int n = 0;
      double cx = core::kNoLocation, cy = core::kNoLocation, angle = 0, length = 0;
      gis::gisReadObject(id, obj, std::span<double>(bx), std::span<double>(by), gis::kMaxGisVertices, n, cx, cy,
                         angle, length, true);
      if (k == 0) {
        o.first_ring = n;
        o.cx = cx;
        o.cy = cy;
      }
      if (n <= 0) continue;
      if (obj.is_region)
        for (int r = 1; r <= std::min(obj.nr, gis::kMaxObjectParts); ++r)
          o.ring_ends.push_back(static_cast<int>(o.x.size()) + obj.ir[static_cast<std::size_t>(r)]);
      o.parts.push_back(static_cast<int>(o.x.size()) + 1);
      o.x.insert(o.x.end(), bx.begin(), bx.begin() + n);
      o.y.insert(o.y.end(), by.begin(), by.begin() + n);
      o.ends.push_back(static_cast<int>(o.x.size()));
    }
    return true;
  }
}

bool attribute_real(const GisItem& o, std::size_t k, real& v) {
  v = 0;
  if (k >= o.attributes.size()) return false;
  const std::string t(core::trim(o.attributes[k]));
  if (t.empty()) return true;
  return core::text_to_real(t, v);
}

std::string attribute_text(const GisItem& o, std::size_t k, std::size_t width) {
  if (k >= o.attributes.size()) return {};
  std::string t = core::trimmed(o.attributes[k]);
  if (t.size() > width) t.resize(width);
  return t;
}

RecordItems::Status read_bc_record(const GisItem& o, BcRecord& r) {
  r = BcRecord{};
  RecordItems items(o.record);
  items.text_item(r.type, 2);
  items.text_item(r.flags, 3);
  items.text_item(r.name, 100);
  for (double* v : {&r.f, &r.d, &r.td, &r.a, &r.b}) items.real_item(*v);
  return items.status();
}

}  // namespace kivran::gis_objects
