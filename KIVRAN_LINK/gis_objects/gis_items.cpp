/*
 * Reads typed values from a GIS object's attributes, either singly by zero-based index or as a
 * whole boundary record taken item by item.
 */
#include "gis_objects/gis_items.h"

#include <algorithm>

#include "core/text.h"

namespace kivran::gis_objects {

bool attribute_real(const GisItem& o, std::size_t k, real& v) {
  v = 0;
  if (k >= o.attributes.size()) return false;
  const std::string t(core::trim(o.attributes[k]));
  // A blank attribute counts as a valid 0, whereas a missing one also leaves 0 but returns false.
  if (t.empty()) return true;
  return core::text_to_real(t, v);
}

std::string attribute_text(const GisItem& o, std::size_t k, std::size_t width) {
  if (k >= o.attributes.size()) return {};
  std::string t = core::trimmed(o.attributes[k]);
  // Blanks are trimmed before the cut, so leading ones use up none of the width.
  if (t.size() > width) t.resize(width);
  return t;
}

RecordItems::Status read_bc_record(const GisItem& o, BcRecord& r) {
  r = BcRecord{};
  RecordItems items(o.record);
  items.text_item(r.type, 2);
  items.text_item(r.flags, 3);
  items.text_item(r.name, 100);
  // The reals are read in record order, which matches the last five columns of the "BC" schema.
  for (double* v : {&r.f, &r.d, &r.td, &r.a, &r.b}) items.real_item(*v);
  return items.status();
}

}  // namespace kivran::gis_objects
