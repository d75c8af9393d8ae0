/*
 * Turns a raw object record into trimmed, classified fields, so that the connection pass and the
 * object readers judge a type alike. The type is settled first, because its class and the QT
 * handling depend on it.
 */
#include "boundaries_2d/bc_object_fields.h"

#include <algorithm>
#include <iterator>

#include "core/text.h"

namespace kivran::boundaries_2d {

namespace {

// Whether `type` is one of the spaced two-letter words of `list`.
bool listed(std::string_view type, std::string_view list) {
  // Without this, an empty type would match the gap between two adjacent spaces.
  if (type.empty()) return false;
  for (std::size_t at = 0; at < list.size();) {
    const std::size_t end = std::min(list.find(' ', at), list.size());
    if (list.substr(at, end - at) == type) return true;
    at = end + 1;
  }
  return false;
}

}  // namespace

BcTypeClass bc_type_class(std::string_view type, const boundary_database::BcReaderRules& rules) {
  // Refusal is tested first, so it wins over the other classes.
  if (listed(type, rules.refused_types)) return BcTypeClass::kRefused;
  if (type == "CN" || type == "EC") return BcTypeClass::kConnection;
  // With a list of active types, an unlisted type is a marker; without one, an unknown type falls
  // through to kBoundary.
  if (*rules.active_types != '\0') return listed(type, rules.active_types) ? BcTypeClass::kBoundary : BcTypeClass::kMarker;
  static constexpr std::string_view kMarkers[] = {"SC", "CD", "IG", "ZP"};
  return std::find(std::begin(kMarkers), std::end(kMarkers), type) != std::end(kMarkers) ? BcTypeClass::kMarker
                                                                                            : BcTypeClass::kBoundary;
}

bool bc_hq_curve_named(const BcObjectFields& f, bool hq_total) {
  return f.type == "HQ" && hq_total && f.b <= 0 && !f.name.empty();
}

BcObjectFields bc_object_fields(const gis_objects::BcRecord& r, const boundary_database::BcReaderRules& rules,
                                std::string_view blank_type) {
  BcObjectFields o;
  o.shown_type = std::string(core::trim(r.type));
  if (o.shown_type.empty() && rules.blank_type_taken && !core::trim(blank_type).empty()) {
    o.shown_type = std::string(core::trim(blank_type));
    o.blank_type_used = true;
  }
  o.type = core::str_upper(o.shown_type);
  o.flags = r.flags;
  o.name = std::string(core::trim(r.name));
  o.f = r.f, o.d = r.d, o.td = r.td, o.a = r.a, o.b = r.b;
  o.type_class = bc_type_class(o.type, rules);
  o.qt_line = o.type == "QT" && !core::str_contains_nocase(o.flags, "A");
  // An `a` of 0 becomes 5, while 1 or 2 is kept. The type itself stays QT.
  if (o.qt_line && o.a < 1.0) o.a = 5.0;
  return o;
}

}  // namespace kivran::boundaries_2d
