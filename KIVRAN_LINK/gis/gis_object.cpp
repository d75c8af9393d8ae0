/*
 * Reads and writes the objects of a GIS layer and their attribute records, choosing the MapInfo or
 * the shapefile routines by the kind stored in the layer's slot. Output geometry and attribute
 * text pass through buffers shared by the whole program, while input geometry goes to the caller's
 * arrays. A writer fills the buffers and calls gisWriteObject, then gisWriteRecord with the same
 * object, so that shape and attribute row stay paired. A reader calls gisObjectType, gisReadRecord
 * and gisReadObject in that order for each object, and gis_next_object and gis_next_point wrap
 * this sequence. An impossible layer id or kind ends the run.
 */
#include "gis/gis_object.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/dbf_reader.h"
#include "gis/dbf_writer.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis/mif_object_writer.h"
#include "gis/mif_reader.h"
#include "gis/shp_reader.h"
#include "gis/shp_writer.h"
#include "kivran/module_reset.h"

namespace kivran::gis {

// Leaves one part starting at vertex 1 and no kind flag set, so shp_set_of gives -1 until a caller
// sets one. Entries of ir above 1 keep their old values and count only once nr is raised.
// coords_read survives the call.
void gisInitialiseObject(GisObject& obj) {
  const bool coords_read = obj.coords_read;
  obj.is_none = obj.is_point = obj.is_line = obj.is_pline = obj.is_pline_multiple = false;
  obj.is_region = obj.is_ellipse = obj.is_rect = obj.is_roundrect = obj.spare = false;
  obj.is_arc = obj.has_center = obj.is_text = obj.is_multipoint = false;
  obj.n_sections = 1;
  obj.nr = 1;
  obj.ir[1] = 1;
  obj.type_name.clear();
  obj.coords_read = coords_read;
}

// One buffer for the whole program, with vertices counted from 1. Code that writes an object while
// another is being built must save and restore what it overwrites.
GisCoords& gis_coords() {
  static GisCoords coords;
  return coords;
}

// The attribute text that gisWriteRecord writes; it keeps its content until the next assignment,
// so set it before each record.
std::string& gis_record_text() {
  static std::string text;
  return text;
}

std::string& gis_record_text_large() {
  static std::string text;
  return text;
}

// A module reset empties the shared buffers, so no vertex or text of an earlier run is carried
// into the next.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  gis_coords() = GisCoords{};
  gis_record_text().clear();
  gis_record_text_large().clear();
});

// Closes the one-vertex gap between parts and turns ir from part ends into part starts. With nr =
// 2 and ir = 3, 7, vertices 1 to 3 stay, the gap at 4 is dropped and 5 to 7 move to 4 to 6; ir
// becomes 1, 4 and vertex_count 6. A second call on the same object would misread the starts as
// ends.
void gisCompactObjectParts(GisObject& obj) {
  GisCoords& c = gis_coords();
  const int n = obj.nr;
  if (n < 1) {
    std::fill(obj.ir.begin(), obj.ir.end(), 0);
    std::fill(c.x.begin(), c.x.end(), 0.0);
    std::fill(c.y.begin(), c.y.end(), 0.0);
    c.vertex_count = 0;
    return;
  }
  // Every vertex moves to the same or a lower index, so this works in place from the front.
  int s = 1;
  int r = 1;
  int e = 0;
  for (int k = 1; k <= std::min(n, kMaxObjectParts); ++k) {
    // The old end must be read before ir[k] is overwritten with the new start. Each earlier part
    // has left one gap, hence the shift of k - 1.
    const int old_end = obj.ir[k];
    e = old_end - (k - 1);
    obj.ir[k] = s;
    for (int j = 0; j <= e - s; ++j) {
      const int from = r + j;
      const int to = s + j;
      // An index outside the buffer ends the copying of this part only; the part bounds are still
      // worked out.
      if (from < 1 || from > kMaxGisVertices || to < 1 || to > kMaxGisVertices) break;
      c.x[to] = c.x[from];
      c.y[to] = c.y[from];
    }
    // The next part begins two past the old end, because the vertex between is the gap.
    r = old_end + 2;
    s = e + 1;
  }
  c.vertex_count = std::clamp(e, 0, kMaxGisVertices);
  // Unused part starts and vertices are zeroed so that nothing of a longer, earlier object remains
  // behind the new end.
  for (int k = n + 1; k <= kMaxObjectParts; ++k) obj.ir[k] = 0;
  for (int v = c.vertex_count + 1; v <= kMaxGisVertices; ++v) {
    c.x[v] = 0.0;
    c.y[v] = 0.0;
  }
}

namespace {

std::string i5(int v) { return core::pad_left(gis_int_text(v), 5); }

// Geometry set of a shapefile layer for an object: 1 points, multipoints and texts,
// 2 lines, 3 regions; 0 for a null object, -1 for none of these.
int shp_set_of(const GisObject& obj) {
  // The first matching flag decides, so an object flagged both point and text counts as a point.
  if (obj.is_point) return 1;
  if (obj.is_line || obj.is_pline || obj.is_pline_multiple) return 2;
  if (obj.is_region) return 3;
  if (obj.is_text || obj.is_multipoint) return 1;
  if (obj.is_none) return 0;
  return -1;
}

// Shared body of the two record writers; large selects the text buffer and the wording of the
// errors.
void write_record(int id, const GisObject& obj, bool large) {
  const std::string_view tag = large ? "gisWriteRecordLarge" : "gisWriteRecord";
  if (id < 1 || id > kMaxGisLayers) gis_internal_error(cat({tag, "[gisID=0]"}));
  GisLayer& layer = gis_layer_table()[id];
  const std::string& text = large ? gis_record_text_large() : gis_record_text();
  if (layer.kind == kKindMapInfo) {
    core::UnitFile* f = core::unit_file(layer.mif.mid_unit);
    bool ok = f && f->handle();
    if (ok) {
      f->write_line(core::trim_right(text));
      // A missing unit, a unit without an open handle and a stream error after the write all lead
      // to the same fatal message.
      ok = !std::ferror(f->handle());
    }
    if (!ok)
      gis_fatal(cat({large ? "ERROR 0254 - Failed to write large attribute data record for a "
                           : "ERROR 0254 - Failed to write attribute data record for a ",
                     core::trim_right(obj.type_name), " object in GIS layer."}));
  } else if (layer.kind == kKindShapefile) {
    const int set = shp_set_of(obj);
    if (set == 0) {
      // A null object gets a row in each open attribute file, matching the null shapes
      // gisWriteObject puts in the same sets, so row and shape numbers stay in step.
      for (int s = 1; s <= kShpSets; ++s) {
        DbfFileGroup& t = layer.dbf[static_cast<std::size_t>(s)];
        if (t.dbf_unit <= 0) continue;
        ++t.n_records;
        dbfdataline(t, text, large);
      }
      return;
    }
    if (set < 0) gis_internal_error_message(large ? "[gisWriteRecordLarge-dbf]." : "[gisWriteRecord-dbf].");
    DbfFileGroup& t = layer.dbf[static_cast<std::size_t>(set)];
    // The count goes up first, so it already includes this row when dbfdataline runs.
    ++t.n_records;
    dbfdataline(t, text, large);
  } else {
    gis_internal_error(cat({"[", tag, "]"}));
  }
}

}  // namespace

// Writes the vertices in gis_coords as one object of the layer. obj may be changed: nr and ir[1]
// are brought into range, and a text becomes a point in a shapefile layer.
void gisWriteObject(int id, GisObject& obj) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error("gisWriteObject[gisID=0]");
  GisLayer& layer = gis_layer_table()[id];
  if (obj.is_line || obj.is_pline || obj.is_pline_multiple || obj.is_region) {
    obj.nr = std::max(obj.nr, 1);
    obj.ir[1] = std::max(obj.ir[1], 1);
    if (obj.nr > kMaxObjectParts) obj.nr = kMaxObjectParts;
    // Part starts must rise strictly, or a part would have no vertices. Starts 1, 4, 4 are
    // reported at i = 3 and end the run.
    for (int k = 2; k <= obj.nr; ++k) {
      if (obj.ir[static_cast<std::size_t>(k)] <= core::at1(obj.ir, k)) {
        core::console_line(cat({"Should not be here [gisO_%ir(i) <= gisO_%ir(i-1)]", support_request()}));
        core::console_line(cat({"GIS Layer   =", i5(id)}));
        core::console_line(cat({"i           =", i5(k)}));
        core::console_line(cat({"gisO_%ir(i) =", i5(obj.ir[static_cast<std::size_t>(k)])}));
        core::console_line(cat({"gisO_%nr    =", i5(obj.nr)}));
        core::gis_exits();
      }
    }
  }
  if (layer.kind == kKindMapInfo) {
    // Counted before the test below, so the QGIS project entry is written once, at the layer's
    // first object.
    ++layer.object_count;
    mifWriteObject(obj, layer.mif.mif_unit, layer.mif.style1, layer.mif.style2);
    if (layer.object_count == 1) gis_write_header_qgs(id, layer.mif.shape_type, false);
  } else if (layer.kind == kKindShapefile) {
    // The caller's object keeps this change, and gisWriteRecord then picks set 1, as it would have
    // for the text.
    if (obj.is_text && !obj.is_point) {
      // A text object is stored as a point.
      obj.is_text = false;
      obj.is_point = true;
    }
    const int set = shp_set_of(obj);
    if (set == 0) {
      // A null shape has no geometry set of its own, so it goes to each set whose attribute file
      // is open. It is not added to object_count and starts no QGIS project entry.
      for (int s = 1; s <= kShpSets; ++s) {
        if (layer.dbf[static_cast<std::size_t>(s)].dbf_unit > 0)
          shpWriteObject(obj, layer.shp[static_cast<std::size_t>(s)]);
      }
      return;
    }
    if (set < 0) gis_internal_error_message("[gisWriteObject-shp].");
    ShpFileGroup& group = layer.shp[static_cast<std::size_t>(set)];
    // Both the .shp and its .shx index must be open, since each shape is entered in both.
    if (group.shp_unit <= 0 || group.shx_be_unit <= 0) {
      // The layer was opened without this geometry letter: no file can take the object.
      gis_fatal(cat({"ERROR 0350 - Trying to write a SHP object that is not yet supported.",
                     support_request()}),
                cat({"Layer ", core::trim(layer.file_name), " has no ",
                     set == 1 ? "point" : (set == 2 ? "line" : "region"), " set open."}));
    }
    ++layer.object_count;
    shpWriteObject(obj, group);
    if (layer.object_count == 1) gis_write_header_qgs(id, group.shape_type, false);
  } else {
    gis_internal_error("[gisWriteObject]");
  }
}

// The shared text must be filled beforehand, and obj must have the flags it had after
// gisWriteObject, because they choose the attribute file.
void gisWriteRecord(int id, const GisObject& obj) { write_record(id, obj, false); }

void gisWriteRecordLarge(int id, const GisObject& obj) { write_record(id, obj, true); }

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

double distance(double x1, double y1, double x2, double y2) {
  return static_cast<double>(geom_distance(static_cast<real>(x1), static_cast<real>(y1),
                                           static_cast<real>(x2), static_cast<real>(y2)));
}

// Degrees counterclockwise from the positive x axis, from -180 to 180; dy = 1 with dx = 0 gives
// 90.
double atan2d(double dy, double dx) { return std::atan2(dy, dx) * kDegreesPerRadian; }

// The label point, direction and length of the group just read.
void derive_outputs(const GisObject& obj, std::span<double> x, std::span<double> y, int& n,
                    bool centre_given, double& xc, double& yc, double& angle, double& length) {
  // An empty read leaves the outputs as they were. Arcs and ellipses pass even when empty, so that
  // their branch can set n to 0.
  if (n < 1 && !(obj.is_arc || obj.is_ellipse)) return;
  if (obj.is_point || obj.is_multipoint) {
    xc = x[0];
    yc = y[0];
    // A point is repeated as second vertex where there is room, so a caller looking at two
    // vertices finds no leftover value.
    if (x.size() >= 2 && y.size() >= 2) {
      x[1] = x[0];
      y[1] = y[0];
    }
  } else if (obj.is_line || obj.is_rect || obj.is_roundrect) {
    // Uses the first two vertices, so x and y must hold at least two here.
    xc = 0.5 * (x[0] + x[1]);
    yc = 0.5 * (y[0] + y[1]);
    angle = atan2d(y[1] - y[0], x[1] - x[0]);
    length = distance(x[0], y[0], x[1], y[1]);
  } else if (obj.is_arc || obj.is_ellipse) {
    n = 0;
  } else if (obj.is_pline || obj.is_pline_multiple) {
    // The label sits halfway along the line, which takes two passes: one for the total length, one
    // to find the segment holding the half. For (0,0), (4,0), (4,2) the length is 6 and the half
    // 3, so t is 0.75 in the first segment and the label point is (3,0) with angle 0.
    length = 0.0;
    for (int j = 1; j < n; ++j)
      length += distance(core::at1(x, j), core::at1(y, j), x[static_cast<std::size_t>(j)],
                         y[static_cast<std::size_t>(j)]);
    // Stands as the result for a polyline of one vertex, where the loop below does not run.
    xc = x[0];
    yc = y[0];
    const double half = 0.5 * length;
    double before = 0.0;
    for (int j = 1; j < n; ++j) {
      const auto a = core::index0(j);
      const auto b = static_cast<std::size_t>(j);
      const double seg = distance(x[a], y[a], x[b], y[b]);
      // The last segment is taken in any case, since rounding may leave the running sum just short
      // of the half.
      if (before + seg >= half || j == n - 1) {
        // A section of zero length keeps its first vertex as the label point.
        const double t = seg > 0.0 ? std::clamp((half - before) / seg, 0.0, 1.0) : 0.0;
        xc = x[a] + t * (x[b] - x[a]);
        yc = y[a] + t * (y[b] - y[a]);
        angle = atan2d(y[b] - y[a], x[b] - x[a]);
        break;
      }
      before += seg;
    }
  } else if (obj.is_region && !centre_given) {
    const int m = n - 2;
    // With fewer than three vertices the first one becomes the label point, which also keeps the
    // divisor below from being zero.
    if (m < 1) {
      xc = x[0];
      yc = y[0];
      return;
    }
    double sx = 0.0;
    double sy = 0.0;
    for (int j = 0; j < m; ++j) {
      sx += x[static_cast<std::size_t>(j)];
      sy += y[static_cast<std::size_t>(j)];
    }
    xc = sx / m;
    yc = sy / m;
  }
}

// Common entry check of the readers: the id is tested before it indexes the table, then the slot
// must hold a MapInfo or shapefile layer.
GisLayer& read_layer(int id, std::string_view operation) {
  if (id < 1 || id > kMaxGisLayers) gis_internal_error(cat({operation, "[gisID=0]"}));
  GisLayer& layer = gis_layer_table()[id];
  if (layer.kind != kKindMapInfo && layer.kind != kKindShapefile)
    gis_internal_error(cat({"[", operation, "]"}));
  return layer;
}

}  // namespace

// Finds the next object and sets its kind flags. False comes only from a MapInfo layer without a
// further object; a shapefile layer returns true each time, so callers must test end_of_data
// first.
bool gisObjectType(int id, GisObject& obj) {
  GisLayer& layer = read_layer(id, "gisObjectType");
  gisInitialiseObject(obj);
  if (layer.kind == kKindMapInfo) {
    const bool found = mifScanObjectKeyword(layer.mif.mif_unit, layer.mif.line_buffer,
                                            layer.mif.remainder_buffer, obj);
    if (!found) layer.end_of_data = true;
    return found;
  }
  // Shapefile input goes through set 1 whatever the geometry; sets 2 and 3 serve output.
  if (layer.shp[1].shp_unit <= 0) gis_internal_error("[gisObjectType]");
  shp_object_type(layer, obj);
  return true;
}

// Reads one section of the object found by gisObjectType, so it is called n_sections times for an
// object of several sections. x and y count from 0. With read_coords false the label point, angle
// and length are not derived; angle and length return 0.
void gisReadObject(int id, GisObject& obj, std::span<double> x, std::span<double> y, int max_points,
                   int& n_points, double& x_centre, double& y_centre, double& angle,
                   double& length, bool read_coords) {
  GisLayer& layer = read_layer(id, "gisReadObject");
  ++layer.read_calls;
  angle = 0.0;
  length = 0.0;
  bool centre_given = false;
  bool read = false;
  int kind_code = 0;
  if (layer.kind == kKindMapInfo) {
    read = mifReadObject(layer, obj, x, y, max_points, n_points, read_coords, centre_given,
                         x_centre, y_centre);
    // Once raised, the flag stays up for the layer.
    layer.end_of_data = layer.end_of_data || unit_at_end(layer.mif.mif_unit);
    kind_code = layer.mif.shape_type;
  } else {
    read = shpReadObject(layer, obj, x, y, max_points, n_points, read_coords);
    kind_code = layer.shp[1].shape_type;
  }
  // Only the first call on the layer can write its QGIS project entry.
  if (read && layer.read_calls == 1) gis_write_header_qgs(id, kind_code, true);

  const GisSettings& s = gis_settings();
  if (layer.kind == kKindMapInfo && s.unsupported_object_level >= 1) {
    // Level 1 covers ellipses, rectangles, rounded rectangles and arcs; level 2 adds null and text
    // objects. The object has already been read at this point, so the file position is past it
    // when the run continues.
    const bool unsupported = obj.is_ellipse || obj.is_rect || obj.is_roundrect || obj.is_arc ||
                             (s.unsupported_object_level >= 2 && (obj.is_none || obj.is_text));
    if (unsupported) {
      const std::string text = cat({s.unsupported_object_error ? "ERROR" : "WARNING",
                                    " 0323 - Ignored object ", core::trim(obj.type_name), " in GIS layer."});
      // The message needs an open GIS log, but the exit below does not depend on it.
      if (s.gis_log_unit > 0) {
        core::message_record().line(1) = text;
        core::write_message(1);
      }
      if (s.unsupported_object_error) core::gis_exits();
    }
  }
  if (read_coords && read) derive_outputs(obj, x, y, n_points, centre_given, x_centre, y_centre, angle, length);
  // Also covers an arc or ellipse whose read failed, which derive_outputs never saw.
  if (read_coords && (obj.is_arc || obj.is_ellipse)) n_points = 0;
}

// Fetches the attribute text of the current object. A MapInfo record that cannot be read ends the
// run, while for a shapefile the result tells whether there was one. A MapInfo line longer than
// record_length loses its end; a shorter one is not padded.
bool gisReadRecord(int id, const GisObject& obj, std::string& record, std::size_t record_length) {
  GisLayer& layer = read_layer(id, "gisReadRecord");
  record.clear();
  if (layer.kind == kKindMapInfo) {
    core::UnitFile* f = core::unit_file(layer.mif.mid_unit);
    if (!f || !f->read_line(record))
      gis_fatal(cat({"ERROR 0254 - Failed to read object attribute data record for a ",
                     core::trim(obj.type_name), " object in GIS layer."}));
    if (record.size() > record_length) record.resize(record_length);
    // The flag may go up while the geometry of this same object is still unread. That object is
    // not lost, because gisReadObject does not test the flag.
    layer.end_of_data = layer.end_of_data || unit_at_end(layer.mif.mid_unit);
    return true;
  }
  return dbf_read_record(layer, layer.dbf[1], obj, record, record_length);
}

// Sets one flag and clears none, so obj should come from gisInitialiseObject. Two vertices make a
// line; any other count, even 1, makes a polyline.
void gis_set_vertex_kind(GisObject& obj, bool point, std::size_t n) {
  if (point)
    obj.is_point = true;
  else if (n == 2)
    obj.is_line = true;
  else
    obj.is_pline = true;
}

// Reads the kind and record of the next object and leaves its geometry to the caller. id must be a
// valid slot number, as it indexes the table before any check.
bool gis_next_object(int id, GisObject& obj, std::string& record, std::size_t record_length, bool& has_record) {
  if (gis_layer_table()[id].end_of_data || !gisObjectType(id, obj)) return false;
  record.assign(record_length, ' ');
  has_record = gisReadRecord(id, obj, record, record_length);
  return true;
}

// Returns the next point that has a record and passes over everything else. When it returns false,
// x and y are unchanged, but record may hold the text of a skipped object.
bool gis_next_point(int id, GisObject& obj, std::string& record, std::size_t record_length, double& x, double& y) {
  GisLayer& layer = gis_layer_table()[id];
  double xs[2] = {0, 0}, ys[2] = {0, 0};
  while (!layer.end_of_data) {
    if (!gisObjectType(id, obj)) return false;
    const bool has_record = gisReadRecord(id, obj, record, record_length);
    int n = 0;
    double xc = 0, yc = 0, angle = 0, length = 0;
    if (!obj.is_point || !has_record) {
      // A skipped object is still read section by section, without coordinates, so that the
      // geometry file moves on in step with the records.
      for (int s = 1; s <= obj.n_sections; ++s) gisReadObject(id, obj, xs, ys, 2, n, xc, yc, angle, length, false);
      continue;
    }
    gisReadObject(id, obj, xs, ys, 2, n, xc, yc, angle, length, true);
    x = xs[0];
    y = ys[0];
    return true;
  }
  return false;
}

// Names for messages, by shapefile type code. Z kinds add 10 to the plain code and M kinds 20, as
// in 3, 13 and 23 for polylines.
std::string shape_type_name(int code) {
  switch (code) {
    case 0: return "Null Shape";
    case 1: return "Point";
    case 3: return "Polyline";
    case 5: return "Polygon";
    case 8: return "MultiPoint";
    case 11: return "PointZ";
    case 13: return "PolyLineZ";
    case 15: return "PolygonZ";
    case 18: return "MultiPointZ";
    case 21: return "PointM";
    case 23: return "PolyLineM";
    case 25: return "PolygonM";
    case 28: return "MultiPointM";
    case 31: return "MultiPatch";
    default: return "Unknown";
  }
}

}  // namespace kivran::gis
