/*
 * Parses MapInfo .mif objects from an open unit and tests a polyline against a set of stored
 * lines. mifObjectKeyword classifies a line and hands on the text behind the keyword;
 * mifReadObjectGeometry then takes that text and the same record, and reads any further lines the
 * object needs. The unit's file position is shared state, so the two must be called in that order
 * with no other reading between them. Malformed numbers and an early end of file end the run
 * instead of returning.
 */
#include "gis_objects/read_mif_objects.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_freeform.h"
#include "gis/mif_reader.h"

namespace kivran::gis_objects {

namespace {

constexpr int kMaxPolygons = 10000;
constexpr std::size_t kTypeNameWidth = 20;

// Messages at the last message position.
void message(std::string_view line1, std::string_view line2 = {}) {
  core::MessageRecord& rec = core::message_record();
  const double x = rec.msg_x, y = rec.msg_y;
  core::post_message(1, line1, line2, {}, x, y);
}

[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}) {
  message(line1, line2);
  core::gis_exits();
}

[[noreturn]] void bad_line(const std::string& line) {
  fatal("ERROR 0308 - Reading .mif file.  Erroneous line is:", core::trim(line));
}
[[noreturn]] void early_end() { fatal("ERROR 0309 - Unexpected end of .mif file encountered."); }

// Reads n numbers from the text: a missing one is the early end, a bad one the bad line.
void read_numbers(const std::string& text, int n, double* values) {
  bool value_error = false;
  if (gis::freeform_reals(text, n, values, &value_error)) return;
  if (value_error) bad_line(text);
  early_end();
}

// One .mif line that can be stepped back over.
class MifLines {
 public:
  explicit MifLines(int unit) : unit_(unit), file_(core::unit_file(unit)) {}
  bool read(std::string& line) {
    // The offset is taken before the read, so exactly one line can be undone; it is -1 when the
    // unit has no open file.
    before_ = file_ && file_->handle() ? std::ftell(file_->handle()) : -1;
    const bool ok = gis::mif_read_line(unit_, line);
    read_any_ = read_any_ || ok;
    return ok;
  }
  std::string next_or_end() {
    std::string line;
    if (!read(line)) early_end();
    return line;
  }
  void step_back() {
    // Does nothing until a line has been read through this object, so a line consumed by the
    // caller cannot be returned.
    if (read_any_ && before_ >= 0) std::fseek(file_->handle(), before_, SEEK_SET);
  }

 private:
  int unit_;
  core::UnitFile* file_;
  long before_ = -1;
  bool read_any_ = false;
};

// A count of polygons, sections or vertices: a whole number from 0 to `limit`. A count
// above the limit is left to the caller's capacity message; one that is negative, not
// whole or beyond any capacity is a bad line, never a cast of an arbitrary real.
constexpr int kMaxCount = 100000000;

int read_count(const std::string& text) {
  double v = 0;
  read_numbers(text, 1, &v);
  // Written as a negated range so that a NaN fails too; 3.5 and -1 are also bad lines. The test
  // must precede the cast, which is undefined for values outside int.
  if (!(v >= 0 && v <= kMaxCount) || v != std::floor(v)) bad_line(text);
  return static_cast<int>(v);
}

void check_capacity(std::int64_t requested, int limit) {
  if (requested <= limit) return;
  fatal("ERROR 0310 - Exceeded number of allowable nodes in a single polyline or region.",
        "             Requested" + core::pad_left(std::to_string(requested), 8) + "        Limit" +
            core::pad_left(std::to_string(limit), 8));
}

// Degrees anticlockwise from the positive x axis, between -180 and 180.
double degrees(double dy, double dx) { return std::atan2(dy, dx) * 180.0 / std::numbers::pi; }

double distance(double x1, double y1, double x2, double y2) {
  return gis::geom_distance(static_cast<real>(x1), static_cast<real>(y1), static_cast<real>(x2),
                            static_cast<real>(y2));
}

}  // namespace

// Returns true only for an object keyword. A "Center" line sets has_center but returns false, and
// `rest` then still starts with the word itself.
bool mifObjectKeyword(const std::string& line, std::string& rest, MifObjectRecord& r) {
  r.n_sections = 1;
  r.nr = 0;
  const std::string_view trimmed = core::trim_right(line);
  std::size_t pos = 0;
  while (pos < trimmed.size() && (trimmed[pos] == ' ' || trimmed[pos] == '\t')) ++pos;
  // Sixteen characters are enough for the longest keyword tested, "PLINE MULTIPLE" with 14.
  const std::string key = core::str_upper(trimmed.substr(pos, 16));
  std::size_t after = pos;
  // Compares the start of the line only, and a match also moves `after` and sets the type name, so
  // a later match would overwrite an earlier one.
  auto test = [&](std::string_view word) {
    if (key.compare(0, word.size(), word) != 0) return false;
    after = pos + word.size();
    r.type_name = std::string(word.substr(0, kTypeNameWidth));
    return true;
  };
  if (key.compare(0, 10, "COLLECTION") == 0)
    fatal("ERROR 0303 - MIF \"Collection\" objects not supported.  Delete or disaggregate object.");
  r.is_none = test("NONE");
  r.is_arc = test("ARC");
  r.is_ellipse = test("ELLIPSE");
  r.is_line = test("LINE");
  r.is_pline_multiple = test("PLINE MULTIPLE");
  // "PLINE" is also the start of "PLINE MULTIPLE"; without the guard, "MULTIPLE 3" would be left
  // as the text to read a count from.
  r.is_pline = !r.is_pline_multiple && test("PLINE");
  r.is_point = test("POINT");
  r.is_rect = test("RECT");
  r.is_region = test("REGION");
  r.is_roundrect = test("ROUNDRECT");
  r.is_text = test("TEXT");
  r.is_multipoint = test("MULTIPOINT");
  const std::string after_keyword(trimmed.substr(std::min(after, trimmed.size())));
  // The section or polygon count is needed before any geometry, so it is read here; the vertex
  // count of a plain "Pline 5" stays in `rest` for mifReadObjectGeometry.
  if (r.is_pline_multiple || r.is_multipoint) {
    r.n_sections = read_count(after_keyword);
  } else if (r.is_region) {
    r.nr = read_count(after_keyword);
    if (r.nr > kMaxPolygons)
      fatal("ERROR 0304 - Exceeded maximum number of polygons in region below of " + std::to_string(kMaxPolygons),
            core::trim(line));
  }
  r.has_center = key.compare(0, 6, "CENTER") == 0;
  rest = after_keyword;
  return r.is_none || r.is_point || r.is_line || r.is_pline || r.is_pline_multiple || r.is_region || r.is_ellipse ||
         r.is_rect || r.is_roundrect || r.is_arc || r.is_text || r.is_multipoint;
}

bool mifReadObjectGeometry(std::string& rest, int unit, MifObjectRecord& r, std::span<double> x,
                           std::span<double> y, int max_vertices, int& n_vertices, double& label_x, double& label_y,
                           double& angle, double& length) {
  angle = 0;
  length = 0;
  // The arrays bound the capacity too, whatever the caller declares.
  max_vertices = static_cast<int>(std::min<std::size_t>({static_cast<std::size_t>(std::max(max_vertices, 0)),
                                                         x.size(), y.size()}));
  MifLines lines(unit);
  if (r.is_point || r.is_multipoint) {
    // A point may have its coordinates behind the keyword or on the next line; a multipoint takes
    // one pair from the next line per call.
    if (r.is_multipoint || core::str_is_blank(rest)) rest = lines.next_or_end();
    double v[2];
    read_numbers(rest, 2, v);
    n_vertices = 1;
    // The point is stored twice although n_vertices is 1, so the arrays need room for two values.
    x[0] = x[1] = label_x = v[0];
    y[0] = y[1] = label_y = v[1];
    return true;
  }
  if (r.is_line || r.is_rect || r.is_roundrect) {
    double v[4];
    read_numbers(rest, 4, v);
    n_vertices = 2;
    x[0] = v[0];
    y[0] = v[1];
    x[1] = v[2];
    y[1] = v[3];
    // For rectangles this is the diagonal. Corners (0, 0) and (30, 40) give length 50, label (15,
    // 20) and an angle of about 53.13.
    length = distance(v[0], v[1], v[2], v[3]);
    label_x = (v[0] + v[2]) / 2;
    label_y = (v[1] + v[3]) / 2;
    angle = degrees(v[3] - v[1], v[2] - v[0]);
    return true;
  }
  if (r.is_pline || r.is_pline_multiple) {
    // One call reads one section of a multiple polyline, starting with the section's own count
    // line.
    if (r.is_pline_multiple) rest = lines.next_or_end();
    const int count = read_count(rest);
    check_capacity(count, max_vertices);
    for (int k = 0; k < count; ++k) {
      const std::string line = lines.next_or_end();
      double v[2];
      read_numbers(line, 2, v);
      x[k] = v[0];
      y[k] = v[1];
    }
    n_vertices = count;
    for (int k = 1; k < count; ++k) length += distance(x[k - 1], y[k - 1], x[k], y[k]);
    label_x = count > 0 ? x[0] : 0;
    label_y = count > 0 ? y[0] : 0;
    double before = 0;
    for (int k = 1; k < count; ++k) {
      const double seg = distance(x[k - 1], y[k - 1], x[k], y[k]);
      // Walks to the segment holding the middle of the length: (0,0), (10,0), (10,20) has length
      // 30, so the label lies 5 into the second segment, at (10, 5), with angle 90. The test for
      // the last segment catches a sum that rounding leaves just short of half.
      if (before + seg >= length / 2 || k == count - 1) {
        // Coinciding vertices give a zero segment, which must not be divided by.
        const double f = seg > 0 ? (length / 2 - before) / seg : 0;
        label_x = x[k - 1] + f * (x[k] - x[k - 1]);
        label_y = y[k - 1] + f * (y[k] - y[k - 1]);
        angle = degrees(y[k] - y[k - 1], x[k] - x[k - 1]);
        break;
      }
      before += seg;
    }
    return true;
  }
  if (r.is_region) {
    int total = 0;
    for (int p = 1; p <= r.nr; ++p) {
      const int m = read_count(lines.next_or_end());
      const int first = total;
      // In 64 bits: a ring of nearly kMaxCount after others must not wrap past the check.
      check_capacity(static_cast<std::int64_t>(total) + m + 1, max_vertices);
      // Each ring takes one slot more than its listed vertices.
      total += m + 1;
      for (int k = 0; k < m; ++k) {
        double v[2];
        read_numbers(lines.next_or_end(), 2, v);
        x[first + k] = v[0];
        y[first + k] = v[1];
      }
      // The extra slot repeats the ring's second vertex. A first ring of 5 vertices fills slots 0
      // to 4, slot 5 copies slot 1, ir[1] becomes 5 and the next ring starts at slot 6.
      const int second = m >= 2 ? first + 1 : first;
      x[total - 1] = x[second];
      y[total - 1] = y[second];
      r.ir[static_cast<std::size_t>(p)] = total - 1;
    }
    n_vertices = total;
    // A triangle listed with its closing vertex counts 4 + 1 = 5 and passes; three vertices alone
    // give 4 and are refused.
    if (total < 5) {
      core::post_message(1, "WARNING 0318 - Insufficient points for Region object in mif file.  Region ignored.", {},
                         {}, total > 0 ? x[0] : core::kNoLocation, total > 0 ? y[0] : core::kNoLocation);
      lines.step_back();
      return false;
    }
    bool centre = false;
    std::string line;
    while (lines.read(line)) {
      MifObjectRecord scratch;
      std::string scratch_rest;
      // Scratch variables keep the region's own record intact. The lines passed over here go
      // through the full keyword check, so a "Collection" that follows ends the run at this point.
      const bool keyword = mifObjectKeyword(line, scratch_rest, scratch);
      if (scratch.has_center) {
        double v[2];
        const std::string_view t = core::trim_left(line);
        read_numbers(std::string(t.substr(std::min<std::size_t>(6, t.size()))), 2, v);
        label_x = v[0];
        label_y = v[1];
        centre = true;
        break;
      }
      if (keyword) {
        // The line belongs to the next object, so it is put back for the next read.
        lines.step_back();
        break;
      }
    }
    if (!centre) {
      label_x = label_y = 0;
      // For one closed ring, leaving out the last two slots drops the repeated first and second
      // vertices, so a square averages its four corners. The total is at least 5 here, so the
      // divisor cannot be zero.
      for (int k = 0; k < total - 2; ++k) {
        label_x += x[k];
        label_y += y[k];
      }
      label_x /= total - 2;
      label_y /= total - 2;
    }
    return true;
  }
  // Other kinds, such as text, arcs and ellipses, yield no vertices and leave the label position
  // as it was.
  n_vertices = 0;
  return false;
}

int first_crossed_line(std::span<const double> x, std::span<const double> y, int n, std::span<const double> lines_x,
                       std::span<const double> lines_y, std::span<const int> line_counts,
                       std::span<const std::string> line_names, int rows, int n_lines, std::string& name) {
  auto r = [](double v) { return static_cast<real>(v); };
  for (int i = 0; i < n_lines; ++i) {
    // Lines lie in blocks of `rows` values: with rows = 100, the third vertex of the second line
    // is at index 102.
    const std::size_t base = static_cast<std::size_t>(i) * static_cast<std::size_t>(rows);
    for (int j = 1; j < line_counts[i]; ++j)
      for (int k = 1; k < n; ++k)
        if (gis::intersect_line_v2(r(lines_x[base + j - 1]), r(lines_y[base + j - 1]), r(lines_x[base + j]),
                                   r(lines_y[base + j]), r(x[k - 1]), r(y[k - 1]), r(x[k]), r(y[k])) ==
            gis::kCrossOnBoth) {
          name = line_names[i];
          // Lines are tried in order, so the lowest number wins. It counts from 1, and -1 with an
          // empty name means no crossing.
          return i + 1;
        }
  }
  name.clear();
  return -1;
}

}  // namespace kivran::gis_objects
