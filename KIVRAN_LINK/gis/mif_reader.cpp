/*
 * Reads objects from a .mif in two steps: the scan moves to the next keyword line and sets the
 * type, then mifReadObject consumes the coordinate lines that belong to it. Both share the
 * position of the unit and the rest of the keyword line, which some types need for their count or
 * coordinates, so they must alternate in that order. Multi-section objects take one read call per
 * section after a single scan. Bad or missing data ends the run through gis_fatal rather than a
 * return value.
 */
#include "gis/mif_reader.h"

#include <algorithm>
#include <cstdio>

#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/mif_freeform.h"

namespace kivran::gis {

namespace {

// Ties a keyword to the GisObject flag it sets and says where a count on the same line goes.
struct Keyword {
  std::string_view word;
  bool GisObject::*flag;
  int count;  // 0 none, 1 n_sections, 2 nr
};

// Matching is by prefix and the first hit wins, so PLINE MULTIPLE has to stand before PLINE;
// otherwise a multiple polyline would be taken for a simple one.
constexpr Keyword kKeywords[] = {
    {"POINT", &GisObject::is_point, 0},
    {"PLINE MULTIPLE", &GisObject::is_pline_multiple, 1},
    {"PLINE", &GisObject::is_pline, 0},
    {"LINE", &GisObject::is_line, 0},
    {"REGION", &GisObject::is_region, 2},
    {"MULTIPOINT", &GisObject::is_multipoint, 1},
    {"NONE", &GisObject::is_none, 0},
    {"RECT", &GisObject::is_rect, 0},
    {"ROUNDRECT", &GisObject::is_roundrect, 0},
    {"TEXT", &GisObject::is_text, 0},
    {"ARC", &GisObject::is_arc, 0},
    {"ELLIPSE", &GisObject::is_ellipse, 0},
};

bool any_type(const GisObject& o) {
  return o.is_none || o.is_point || o.is_line || o.is_pline || o.is_pline_multiple || o.is_region ||
         o.is_ellipse || o.is_rect || o.is_roundrect || o.is_arc || o.is_text || o.is_multipoint;
}

[[noreturn]] void corrupt() { gis_fatal("ERROR 0308 - Reading .mif file.  Check file format is not corrupted."); }
[[noreturn]] void early_end() { gis_fatal("ERROR 0309 - Unexpected end of .mif file encountered."); }

// A count read free-form from a text; missing or not a whole number is a corrupt file.
int read_count(std::string_view text) {
  FreeformItems f = freeform_items(text, 1);
  if (f.malformed) corrupt();
  if (f.items.empty() || !f.items[0]) early_end();
  std::int64_t v = 0;
  // The upper limit lets the 64-bit value be narrowed to int without loss.
  if (!core::parse_int(*f.items[0], v) || v < 0 || v > 100000000) corrupt();
  return static_cast<int>(v);
}

// Separates the two ways of failing: text that is not a number is ERROR 0308, too few items is
// ERROR 0309.
void read_values(std::string_view text, int n, double* values) {
  bool value_error = false;
  if (!freeform_reals(text, n, values, &value_error)) {
    if (value_error) corrupt();
    early_end();
  }
}

std::string next_line(int unit) {
  std::string line;
  if (!mif_read_line(unit, line)) early_end();
  return line;
}

std::string i8(int v) { return core::pad_left(gis_int_text(v), 8); }

}  // namespace

void too_many_vertices(bool shapefile, int requested, int limit) {
  gis_fatal(shapefile ? "ERROR 0310 - Exceeded number of allowable nodes in a single .shp polyline or region."
                      : "ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.",
            cat({"             Requested", i8(requested), "        Limit", i8(limit)}));
}

bool mif_read_line(int unit, std::string& line) {
  core::UnitFile* f = core::unit_file(unit);
  if (!f) return false;
  if (!f->read_line(line)) return false;
  if (line.size() > kMifLineLength) line.resize(kMifLineLength);
  return true;
}

// Peeks one character and pushes it back, so the next read still sees it. A unit that is not open
// counts as at its end.
bool unit_at_end(int unit) {
  core::UnitFile* f = core::unit_file(unit);
  if (!f || !f->handle()) return true;
  const int c = std::fgetc(f->handle());
  if (c == EOF) return true;
  std::ungetc(c, f->handle());
  return false;
}

// Flags are set here but not cleared, so obj must come in with its type flags off; a leftover flag
// would end the scan at the first line. Lines without a keyword, such as style clauses, are passed
// over.
bool mifScanObjectKeyword(int mif_unit, std::string& line, std::string& remainder, GisObject& obj) {
  line.clear();
  remainder.clear();
  while (mif_read_line(mif_unit, line)) {
    std::size_t pos = line.find_first_not_of(" \t");
    if (pos == std::string::npos) pos = line.size();
    // Sixteen characters are enough for the longest keyword, which has 14.
    const std::string keyword = core::str_upper(std::string_view(line).substr(pos, 16));
    for (const Keyword& k : kKeywords) {
      if (keyword.compare(0, k.word.size(), k.word) != 0) continue;
      pos += k.word.size();
      obj.type_name = std::string(k.word);
      obj.*k.flag = true;
      if (k.count == 1) {
        obj.n_sections = read_count(std::string_view(line).substr(pos));
      } else if (k.count == 2) {
        obj.nr = read_count(std::string_view(line).substr(pos));
        if (obj.nr > kMaxRegionPolygons)
          gis_fatal(cat({"ERROR 0304 - Exceeded maximum number of polygons in region below of ",
                         gis_int_text(kMaxRegionPolygons)}),
                    line);
      }
      break;
    }
    if (keyword.compare(0, 10, "COLLECTION") == 0)
      gis_fatal("ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or disaggregate object.");
    obj.has_center = keyword.compare(0, 6, "CENTER") == 0;
    if (obj.has_center) {
      pos += 6;
      obj.type_name = "CENTER";
    }
    if (any_type(obj)) {
      remainder = line.substr(std::min(pos, line.size()));
      return true;
    }
  }
  return false;
}

// With read_coords false the coordinate lines are still consumed, so the next scan starts at the
// right place, but a polyline or region stores just its first vertex. n_points is the full count
// either way, which lets a counting pass size the arrays for a second one. centre_given is set but
// not cleared here.
bool mifReadObject(GisLayer& layer, GisObject& obj, std::span<double> x, std::span<double> y,
                   int max_points, int& n_points, bool read_coords, bool& centre_given,
                   double& x_centre, double& y_centre) {
  const int unit = layer.mif.mif_unit;
  std::string& rem = layer.mif.remainder_buffer;
  // The tightest of the three limits applies, so a max_points larger than the spans cannot cause
  // writes past them.
  const int cap = std::min<int>({max_points, static_cast<int>(x.size()), static_cast<int>(y.size())});
  auto put = [&](int k, double vx, double vy) {
    if (k < 1 || k > cap) too_many_vertices(false, k, cap);
    core::at1(x, k) = vx;
    core::at1(y, k) = vy;
  };
  double v[4] = {0.0, 0.0, 0.0, 0.0};
  obj.coords_read = false;
  if (obj.is_multipoint) {
    read_values(next_line(unit), 2, v);
    put(1, v[0], v[1]);
    n_points = 1;
  } else if (obj.is_point) {
    // The coordinates may stand behind the keyword or, when nothing follows it, on the next line.
    read_values(core::str_is_blank(rem) ? next_line(unit) : rem, 2, v);
    put(1, v[0], v[1]);
    n_points = 1;
  } else if (obj.is_line || obj.is_rect || obj.is_roundrect) {
    read_values(rem, 4, v);
    put(1, v[0], v[1]);
    put(2, v[2], v[3]);
    n_points = 2;
  } else if (obj.is_arc || obj.is_ellipse) {
    n_points = 0;
    return false;
  } else if (obj.is_pline || obj.is_pline_multiple) {
    // A section of a multiple polyline has its count on a line of its own, while a simple polyline
    // has it behind the keyword.
    if (obj.is_pline_multiple) rem = next_line(unit);
    const int count = read_count(rem);
    if (read_coords && count > cap) too_many_vertices(false, count, cap);
    for (int j = 1; j <= count; ++j) {
      read_values(next_line(unit), 2, v);
      if (read_coords || j == 1) put(read_coords ? j : 1, v[0], v[1]);
    }
    n_points = count;
  } else if (obj.is_region) {
    if (obj.nr < 1) gis_fatal("ERROR 0318 - Less than 5 points for Region object in mif file.");
    int total = 0;
    for (int ring = 1; ring <= obj.nr; ++ring) {
      const int c = read_count(next_line(unit));
      if (c < 1) corrupt();
      const int first = total + 1;
      // A ring takes one slot more than its vertices. Rings of 5 and 4 vertices fill slots 1 to 5
      // and 7 to 10, with the extras in 6 and 11, so total ends at 11.
      total += c + 1;
      if (read_coords && total > cap) too_many_vertices(false, total, cap);
      for (int j = 1; j <= c; ++j) {
        read_values(next_line(unit), 2, v);
        if (read_coords) {
          put(first + j - 1, v[0], v[1]);
        } else if (ring == 1 && j == 1) {
          put(1, v[0], v[1]);
        }
      }
      if (read_coords) {
        // The extra slot after each ring repeats its second vertex.
        const int second = c >= 2 ? first + 1 : first;
        put(total, core::at1(x, second), core::at1(y, second));
        // This is the ring's last listed vertex, 5 and 10 for rings of 5 and 4, whereas
        // mifWriteObject takes ir as the first vertex of a part.
        obj.ir[static_cast<std::size_t>(ring)] = total - 1;
      }
    }
    // The extra slot counts here: a single ring of 4 listed vertices gives 5 and passes, one of 3
    // gives 4 and is refused.
    if (total < 5) gis_fatal("ERROR 0318 - Less than 5 points for Region object in mif file.");
    n_points = total;
    // Look ahead over the region's style clauses for its centre; the line that ends the
    // look-ahead is stepped back over so that the next scan starts on it.
    core::UnitFile* f = core::unit_file(unit);
    while (f && f->handle()) {
      // The position is taken before the line is read, because the line may turn out to belong to
      // the next object.
      const long before = std::ftell(f->handle());
      std::string line;
      if (!mif_read_line(unit, line)) break;
      const std::string_view t = core::trim_left(line);
      const std::string word = core::str_upper(t.substr(0, std::min<std::size_t>(t.size(), 6)));
      if (word.compare(0, 6, "CENTER") == 0) {
        double c2[2] = {0.0, 0.0};
        read_values(t.substr(6), 2, c2);
        centre_given = true;
        x_centre = c2[0];
        y_centre = c2[1];
        continue;
      }
      if (word.compare(0, 3, "PEN") == 0 || word.compare(0, 5, "BRUSH") == 0 ||
          word.compare(0, 6, "SMOOTH") == 0 || word.compare(0, 6, "SYMBOL") == 0) {
        continue;
      }
      std::fseek(f->handle(), before, SEEK_SET);
      break;
    }
  } else {
    // None and text objects carry no coordinates here.
    return false;
  }
  obj.coords_read = true;
  return true;
}

}  // namespace kivran::gis
