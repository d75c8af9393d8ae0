#pragma once
// A 2d_bc object's record as every reader of the layers takes it: its type, flags, name and
// values read once, the class of its type, and a QT object turned into an HX line.

#include <string>
#include <string_view>

#include "boundary_database/bc_reader_rules.h"
#include "gis_objects/gis_items.h"

namespace kivran::boundaries_2d {

enum class BcTypeClass {
  kBoundary,    // a boundary the reader places
  kConnection,  // a CN (or EC) line, taken by the connection pass
  kMarker,      // a type no boundary reader places (SC, CD, IG, ZP on the grid; any other on the mesh)
  kRefused,     // a type the reader cannot represent
};

struct BcObjectFields {
  std::string shown_type;  // the Type as given, trimmed, or the BLANK TYPE setting's
  std::string type;        // upper case
  std::string flags;       // as read
  std::string name;        // trimmed, in full
  double f = 0, d = 0, td = 0, a = 0, b = 0;
  bool blank_type_used = false;  // the object gave no Type and took the setting's
  // A QT object without "A" in its flags: an HX line with a flow table of its own, whose a
  // below 1 is taken as 5.
  bool qt_line = false;
  BcTypeClass type_class = BcTypeClass::kMarker;
};

// The fields of record `r`; `blank_type` is the BLANK TYPE setting, taken where the rules
// take it (rules.blank_type_taken) and the object gives none.
BcObjectFields bc_object_fields(const gis_objects::BcRecord& r, const boundary_database::BcReaderRules& rules,
                                std::string_view blank_type = {});

// Whether an HQ object's curve is its named table over the whole line: with `hq_total` (the
// scheme takes named curves whole), no slope of its own and a name; else the curve is made
// from its slope at set-up.
bool bc_hq_curve_named(const BcObjectFields& f, bool hq_total);

// The class of an upper-case type under the reader's rules.
BcTypeClass bc_type_class(std::string_view type, const boundary_database::BcReaderRules& rules);

}  // namespace kivran::boundaries_2d
