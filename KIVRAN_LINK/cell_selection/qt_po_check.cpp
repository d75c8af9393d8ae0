#include "cell_selection/qt_po_check.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_elements.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"

namespace kivran::cell_selection {

std::string po_type_name(int code) {
  switch (code) {
    case 10:
    case 15:
      return "Water Level";
    case 11:
      return "Gauge Level";
    case 12:
    case 60:
      return "U/S Structure Water Level";
    case 13:
    case 61:
      return "D/S Structure Water Level";
    case 16:
    case 17:
      return "Depth";
    case 18:
      return "RL Level";
    case 20:
    case 26:
      return "Velocity";
    case 21:
      return "X-Vel";
    case 22:
      return "Y-Vel";
    case 23:
      return "u-Vel";
    case 24:
      return "v-Vel";
    case 25:
      return "Flow Direction";
    case 30:
      return "Flow";
    case 31:
      return "X-Flow";
    case 32:
      return "Y-Flow";
    case 35:
      return "Integral Flow";
    case 36:
      return "Flow Area";
    case 37:
      return "Structure Flow";
    case 38:
      return "RL Flow";
    case 50:
      return "Flow into Region";
    case 51:
      return "Flow out of Region";
    case 52:
      return "Volume";
    case 53:
      return "Average Water Level";
    case 54:
      return "Max Water Level";
    case 55:
      return "Sink/Source";
    case 56:
      return "RL Volume";
    default:
      return "";
  }
}

namespace {

bool cell_based(int code) { return code == 15 || code == 17 || code == 60 || code == 61; }

std::string names(const QtPoObject& o, int which) {  // which: 0 all, 1 face-based, 2 cell-based
  std::string s;
  for (int t : o.types) {
    if ((which == 1 && cell_based(t)) || (which == 2 && !cell_based(t))) continue;
    if (!s.empty()) s += ", ";
    s += po_type_name(t);
  }
  return s;
}

std::string text(int v) { return std::to_string(v); }

struct Layer {
  int id = 0;
  gis::GisObject obj;
  void style(const char* s) {
    gis::gis_layer_table()[id].mif.style1 = s;
    gis::gis_layer_table()[id].mif.style2 = "";
  }
  void write(const std::string& type, const std::string& label, const std::string& comment) {
    gis::gisWriteObject(id, obj);
    gis::gis_record_text() = quoted(type) + "," + quoted(label) + "," + quoted(comment);
    gis::gisWriteRecord(id, obj);
  }
  void cells(const std::vector<int>& list, const std::string& type, const std::string& label, bool one_region,
             int n_label) {
    if (one_region && list.size() <= static_cast<std::size_t>(gis::kMaxGisVertices / 5)) {
      gis::gisInitialiseObject(obj);
      set_cell_outlines(list, obj);
      write(type, label, "No. Cells " + text(static_cast<int>(list.size())));
      return;
    }
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (list[k] <= 0) continue;
      gis::gisInitialiseObject(obj);
      set_cell_outlines(std::span<const int>(&list[k], 1), obj);
      write(type, label, "Cell " + text(static_cast<int>(k) + 1) + " of " + text(n_label));
    }
  }
};

const QtPoElement& entry(int first, int k) {
  const std::vector<QtPoElement>& list = qt_model().po_elements;
  const int at = first - 1 + k;
  if (at < 0 || at >= static_cast<int>(list.size())) {
    core::post_message(1, "ERROR 2858 - A quadtree plot-output object refers to entry " + std::to_string(at + 1) +
                              ", which is not in the plot-output element list.");
    core::gis_exits();
  }
  return list[static_cast<std::size_t>(at)];
}

void write_line(Layer& l, const QtPoObject& o, const std::string& label) {
  const std::string type = names(o, 1);
  if (type.empty()) return;
  const int n_face_types = static_cast<int>(std::count_if(o.types.begin(), o.types.end(), [](int t) { return !cell_based(t); }));
  std::size_t slot = core::index0(n_face_types);
  if (cell_based(o.types[slot]))  // a cell-based type listed first: the last face-based slot
    for (std::size_t k = 0; k < o.types.size(); ++k)
      if (!cell_based(o.types[k])) slot = k;
  const bool velocity = o.types[slot] == 26;
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 0;
  real ex[5] = {0, 0, 0, 0, 0}, ey[5] = {0, 0, 0, 0, 0};
  bool have = false;
  for (int k = 0; k < o.count[slot]; k += velocity ? 2 : 1) {
    const QtPoElement& e = entry(o.first[slot], k);
    const bool u = e.kind == 31 || e.kind == 33, v = e.kind == 32 || e.kind == 34;
    if (u || v) {
      cell_face_coords(e.element, u ? "U-FACE" : "V-FACE", ex, ey);
      have = true;
    }
    if (!have) continue;
    const int a = e.direction > 0 ? 0 : 1, b = 1 - a;
    const int n = c.vertex_count;
    if (n == 0 || !(std::fabs(c.x[static_cast<std::size_t>(n)] - ex[a]) < 0.001 &&
                    std::fabs(c.y[static_cast<std::size_t>(n)] - ey[a]) < 0.001)) {
      if (n + 1 > gis::kMaxGisVertices - 1) break;
      c.x[static_cast<std::size_t>(n + 1)] = ex[a];
      c.y[static_cast<std::size_t>(n + 1)] = ey[a];
      ++c.vertex_count;
    }
    c.x[static_cast<std::size_t>(c.vertex_count + 1)] = ex[b];
    c.y[static_cast<std::size_t>(c.vertex_count + 1)] = ey[b];
    ++c.vertex_count;
  }
  if (c.vertex_count < 2) return;
  gis::gisInitialiseObject(l.obj);
  (c.vertex_count == 2 ? l.obj.is_line : l.obj.is_pline) = true;
  const int faces = velocity ? o.count[slot] / 2 : o.count[0];
  l.write(type, label, "No. Faces " + text(faces));
}

}  // namespace

void write_po_face_check(const std::string& file_name, int format) {
  const QtModel& q = qt_model();
  bool point = false, line = false, region = false, cells = false;
  for (const QtPoObject& o : q.po_objects) {
    point = point || o.geometry == 1;
    line = line || o.geometry == 2;
    const bool has_cells = std::any_of(o.types.begin(), o.types.end(), cell_based);
    region = region || o.geometry == 3 || has_cells;
    cells = cells || has_cells;
  }
  std::string letters;
  if (point) letters += "P";
  if (line) letters += "L";
  if (region) letters += "R";
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  schema.reset();
  schema.add("Type", "Char", 250);
  schema.add("Label", "Char", 30);
  schema.add("Comment", "Char", 250);
  Layer l;
  l.id = gis::OpenGIS(core::trim(file_name), letters, "O ", false);
  gis::gisWriteHeader(l.id);

  for (const QtPoObject& o : q.po_objects) {
    if (o.types.empty()) continue;
    const std::string label(core::trim(o.name));
    if (o.count.empty() || o.count[0] < 1) continue;  // samples nothing: nothing to draw
    if (o.geometry == 1) {
      l.style("    Symbol (33,16711935,5)");
      gis::gisInitialiseObject(l.obj);
      l.obj.is_point = true;
      real x[5], y[5];
      cell_face_coords(entry(o.first[0], 0).element, "C", x, y);
      gis::GisCoords& c = gis::gis_coords();
      c.x[1] = x[0];
      c.y[1] = y[0];
      c.vertex_count = 1;
      l.write(names(o, 0), label, "");
    } else if (o.geometry == 2) {
      l.style("    Pen (3,115,65535)");
      write_line(l, o, label);
    } else if (o.geometry == 3) {
      l.style("    Pen (1,2,0)");
      std::vector<int> list;
      for (int k = 0; k < o.count[0]; ++k) list.push_back(entry(o.first[0], k).element);
      l.cells(list, names(o, 0), label, format == 1, o.count[0]);
    }
  }

  if (cells) {
    l.style("    Pen (1,2,0)");
    for (const QtPoObject& o : q.po_objects) {
      const auto it = std::find_if(o.types.begin(), o.types.end(), cell_based);
      if (it == o.types.end()) continue;
      const std::size_t slot = static_cast<std::size_t>(it - o.types.begin());
      std::vector<int> list;
      for (int k = 0; k < o.count[slot]; ++k) {
        const QtPoElement& e = entry(o.first[slot], k);
        list.push_back(e.excluded ? 0 : e.element);
      }
      // Numbered within the cell slot itself, so the label counts the cells shown.
      l.cells(list, names(o, 2), std::string(core::trim(o.name)), false, o.count[slot]);
    }
  }
  gis::gisCloseLayer(l.id);
}

void write_mesh_extent_polygons(int layer_id, int domain, std::string_view label) {
  gis::GisObject obj;
  const std::string bound = std::string(core::trim_right(label)) + " bound";
  for (const QtExtentPolygon& p : qt_model().extents) {
    const int n = static_cast<int>(p.x.size());
    bool simplified = false;
    if (p.n_parts > gis::kMaxObjectParts) {
      core::post_message(1, "WARNING 2833 - Exceeded limit of 10000 polygon internal regions - trying to write simplified polygon...");
      simplified = true;
    } else if (n > gis::kMaxGisVertices) {
      core::post_message(1, "WARNING 2854 - Exceeded limit of 100000 points in a GIS polygon object - trying to write simplified polygon...");
      simplified = true;
    }
    int parts = p.n_parts, count = n;
    if (simplified) {
      const int end = p.part_ends.empty() ? 0 : p.part_ends[0];
      if (end >= gis::kMaxGisVertices) {
        core::post_message(1, "WARNING 2854 - Exceeded limit of 100000 points in a GIS polygon object - skipping write mesh extent polygon");
        continue;
      }
      parts = 1;
      count = std::min(end + 1, n);
    }
    gis::gisInitialiseObject(obj);
    obj.is_region = true;
    obj.nr = parts;
    for (int k = 1; k <= parts; ++k) obj.ir[static_cast<std::size_t>(k)] = core::at1(p.part_ends, k);
    gis::GisCoords& c = gis::gis_coords();
    for (int k = 1; k <= count; ++k) {
      c.x[static_cast<std::size_t>(k)] = core::at1(p.x, k);
      c.y[static_cast<std::size_t>(k)] = core::at1(p.y, k);
    }
    c.vertex_count = count;
    gis::gisCompactObjectParts(obj);
    gis::gisWriteObject(layer_id, obj);
    gis::gis_record_text() = i_field(domain, 6) + "," + quoted(bound);
    gis::gisWriteRecord(layer_id, obj);
  }
}

}  // namespace kivran::cell_selection
