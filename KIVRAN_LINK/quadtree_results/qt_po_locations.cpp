/*
 * Reads plot-output and reporting locations from the GIS layers named in the control file and
 * turns them into the mesh cells and faces to sample. The control file is walked twice: a counting
 * pass adds up locations, entries and columns, allocate_qt_po sizes the lists from those totals,
 * and a reading pass fills them. Both passes must select the same elements in the same order, and
 * a mismatch stops the run. The totals, the fill positions and the kind tables are module data
 * shared by the passes. The geometry functions at the end find the faces a line crosses and the
 * cell beside a face that stands for it.
 */
#include "quadtree_results/qt_po_locations.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "cell_selection/qt_polyline.h"
#include "commands/control_settings.h"
#include "commands/pass2.h"
#include "control_passes/block_grammar.h"
#include "control_passes/first_pass.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/po_attributes.h"
#include "gis_objects/read_next_object.h"
#include "kivran/module_reset.h"
#include "quadtree_results/mesh_queries.h"
#include "quadtree_setup/mesh_library.h"

namespace kivran::quadtree_results {

using cell_selection::QtModel;
using cell_selection::QtPoElement;
using cell_selection::QtPoObject;
using cell_selection::qt_model;

namespace {

// The count starts at 0. l1 and l2 are row numbers, from 1, in the other two kind tables, and -1
// means no link.
PoKindRow row(const char* code, int type, bool own, int l1 = -1, int l2 = -1) {
  return PoKindRow{code, type, 0, own, l1, l2};
}

// Module data: the kind tables and the store.
PoKindTables g_kinds;
QtPoStore g_store;

// Registers the reset while static data is set up; the constant is there to make that call happen.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_kinds.reset();
  g_store.reset();
});

std::string itext(long long v) { return std::to_string(v); }

// Does not return. Leaving x at kNoLocation posts the message without a place on the map, which
// also changes the first argument from 0 to 1.
[[noreturn]] void fatal(std::string_view line1, std::string_view line2 = {}, double x = core::kNoLocation,
                        double y = core::kNoLocation) {
  core::post_message(x == core::kNoLocation ? 1 : 0, line1, line2, {}, x, y);
  core::gis_exits();
}

bool contains(std::string_view text, std::string_view word) { return core::str_contains_nocase(text, word); }

// Removes the first occurrence of `code` (ignoring case) from `text`; false when absent.
bool take_code(std::string& text, std::string_view code) {
  // The search runs on upper-case copies of the same length, so the position found also holds in
  // the original text. One occurrence is taken per call: "HH" leaves "H".
  const std::string up = core::str_upper(text), c = core::str_upper(std::string(code));
  const std::size_t at = up.find(c);
  if (at == std::string::npos) return false;
  text.erase(at, c.size());
  return true;
}

// Level-1 frame of a world point.
void to_base(double x, double y, double& lx, double& ly) {
  // Shifts to the origin of level 1 and turns back by the mesh angle. For a mesh turned by 90
  // degrees (cosine 0, sine 1) a point 5 north of the origin has dx = 0, dy = 5 and gives lx = 5,
  // ly = 0.
  const QtModel& q = qt_model();
  const cell_selection::QtLevel& b = q.level(1);
  const double dx = x - b.x0, dy = y - b.y0;
  lx = dx * q.cos_angle + dy * q.sin_angle;
  ly = dy * q.cos_angle - dx * q.sin_angle;
}

// The middle of a face in the world.
void face_middle(int face, int type, double& x, double& y) {
  real fx[5] = {0, 0, 0, 0, 0}, fy[5] = {0, 0, 0, 0, 0};
  // The sign of the type gives the sense of the walk and plays no part here; type 1 or -1 is a U
  // face, any other a V face. The first of the five coordinates is used as the middle.
  cell_selection::cell_face_coords(face, std::abs(type) == 1 ? "U-FACE" : "V-FACE", fx, fy);
  x = static_cast<double>(fx[0]);
  y = static_cast<double>(fy[0]);
}

}  // namespace

void report_ignored_object(const gis_objects::GisItem& o) {
  // An object whose record was not read is passed over without a message.
  if (!o.record_read) return;
  bool error_flag = false;
  gis_objects::report_ignored_object(
      {.used = "Only Points, Lines, Polylines & Region Centers used.",
       .is_error = commands::control_settings().extras.gis_supported_object_ignored_error,
       .blank_line_when_unlocated = true},
      o.type_name, o.x.empty() ? core::kNoLocation : o.x.front(), o.y.empty() ? core::kNoLocation : o.y.front(),
      error_flag);
}

std::vector<int> region_cells(boundary_database::BcCellPicker& picker, const gis_objects::GisItem& o) {
  boundary_database::BcShape shape;
  shape.region = true;
  shape.x = o.x;
  shape.y = o.y;
  // The shape keeps a pointer into o, so o must stay alive and unchanged until the pick is done.
  shape.ring_ends = &o.ends;
  std::vector<int> cells;
  picker.pick(shape, [&](const boundary_database::BcCell& c, int) {
    cells.push_back(c.i);
    // Returning true keeps the picker going through all the region's cells.
    return true;
  });
  return cells;
}

// The vertices go to the shared gis_coords(), not into obj, so the object has to be written before
// another one is set. Vertices beyond kMaxGisVertices are cut off.
void set_location_object(const cell_selection::QtPoObject& o, gis::GisObject& obj) {
  gis::gisInitialiseObject(obj);
  gis::GisCoords& c = gis::gis_coords();
  const int n = std::min(static_cast<int>(o.x.size()), gis::kMaxGisVertices);
  // The shared coordinate arrays are filled from index 1, so index 0 is not set here.
  for (int k = 1; k <= n; ++k) {
    c.x[static_cast<std::size_t>(k)] = core::at1(o.x, k);
    c.y[static_cast<std::size_t>(k)] = core::at1(o.y, k);
  }
  c.vertex_count = n;
  if (o.geometry == 1) {
    obj.is_point = true;
  } else if (o.geometry == 2) {
    (n == 2 ? obj.is_line : obj.is_pline) = true;
  } else {
    // The rings as read, each followed by its extra vertex, packed for the writers.
    obj.is_region = true;
    obj.nr = std::min(static_cast<int>(o.ring_ends.size()), gis::kMaxObjectParts);
    for (int p = 1; p <= obj.nr; ++p) obj.ir[static_cast<std::size_t>(p)] = core::at1(o.ring_ends, p);
    if (obj.nr < 1) {
      // No ring known: the outline as one ring.
      obj.nr = 1;
      obj.ir[1] = 1;
      // Leaves before the packing step below, which works on the rings as read.
      return;
    }
    gis::gisCompactObjectParts(obj);
  }
}

// The counting and the reading walk both take this policy, so they meet the same commands in the
// same order.
control_passes::BlockGrammarPolicy qt_location_walk_policy() {
  control_passes::BlockGrammarPolicy p = commands::later_pass_policy(0);
  p.pauses = true;
  p.skip_needs_end_if = false;
  p.else_skip_needs_end_if = false;
  p.check_balance_at_end = true;
  return p;
}

void walk_location_commands(int control_unit, int log_unit,
                            const std::function<void(const control_passes::CommandLine&)>& visit) {
  // The stack must know the main control file before the walker is made and starts its scan.
  control_passes::control_file_stack().main_unit = control_unit;
  control_passes::BlockGrammarWalker walker(qt_location_walk_policy(), control_passes::control_walk_context(log_unit));
  walker.start_scan();
  control_passes::CommandLine c;
  while (walker.next(c)) {
    if (contains(c.command, "START 2D DOMAIN") || contains(c.command, "END 2D DOMAIN"))
      fatal("ERROR 2820- Unexpected Start 2D Domain / End 2D Domain commands for Quadtree simulation.");
    visit(c);
  }
}

namespace {

// Handles one pass over the locations. While counting it adds to the totals in the store and
// leaves the model's lists alone; while reading it fills the slots those totals made room for.
// Each change to what an object selects must therefore be made in both branches, or the run stops
// on a count that does not match.
class Reader {
 public:
  Reader(int log, bool counting, boundary_database::BcCellPicker& picker)
      : log_(log), counting_(counting), q_(qt_model()), z_(g_store), k_(g_kinds), picker_(picker) {}

  void layer(const std::string& value, bool rl);

 private:
  void object(const gis_objects::GisItem& o, bool rl);
  void point(const gis_objects::GisItem& o, const std::string& label, const std::string& types, bool rl);
  void line(const gis_objects::GisItem& o, const std::string& label, const std::string& types);
  void region(const gis_objects::GisItem& o, const std::string& label, const std::string& types);
  QtPoObject& start_record(const gis_objects::GisItem& o, const std::string& label, int kind);
  void add(int element, int quantity, double weight = 1, double factor = 1, bool duplicate = false);
  void begin_type(QtPoObject& r, int type);
  void no_types(const gis_objects::GisItem& o, const char* kind, const std::string& label, const std::string& detail);
  void selects_nothing(const gis_objects::GisItem& o, std::string_view what, const std::string& label);

  int log_;
  bool counting_;
  // These references lead to shared data, so the totals outlive the Reader and the second pass
  // finds them.
  QtModel& q_;
  QtPoStore& z_;
  PoKindTables& k_;
  boundary_database::BcCellPicker& picker_;
};

void Reader::no_types(const gis_objects::GisItem& o, const char* kind, const std::string& label, const std::string& detail) {
  core::post_message(0, std::string("WARNING 2822 - No valid PO types specified for PO ") + kind + ".",
                     "Label: " + label + detail, {}, o.x.front(), o.y.front());
}

// CHECK 2821: an object that selects no element of the mesh is passed over.
void Reader::selects_nothing(const gis_objects::GisItem& o, std::string_view what, const std::string& label) {
  core::post_message(0, "CHECK 2821 - Plot output / RL " + std::string(what) + ".", "Label: " + label, {},
                     o.x.empty() ? core::kNoLocation : o.x.front(), o.y.empty() ? core::kNoLocation : o.y.front());
}

// Takes the next free slot and clears it. The reference stays good during the reading pass because
// the list is sized beforehand and not resized while it is filled. The check stops the run before
// a slot beyond the counted locations is used.
QtPoObject& Reader::start_record(const gis_objects::GisItem& o, const std::string& label, int kind) {
  if (z_.filled_locations >= z_.location_count)
    fatal("Should not be here [Allocating Quadtree PO number: " + itext(z_.filled_locations + 1));
  ++z_.filled_locations;
  QtPoObject& r = core::at1(q_.po_objects, z_.filled_locations);
  r = QtPoObject{};
  r.name = label;
  r.geometry = kind;
  r.x = o.x;
  r.y = o.y;
  if (kind == 3) {
    r.parts = o.parts;
    r.ring_ends = o.ring_ends;
  }
  return r;
}

// types, first and count grow together, one place per type. first is the number, from 1, of the
// type's first entry: with 12 entries filled it becomes 13. The count starts at 0 and is raised by
// add, so this must come before the type's first add.
void Reader::begin_type(QtPoObject& r, int type) {
  r.types.push_back(type);
  r.first.push_back(z_.filled_entries + 1);
  r.count.push_back(0);
}

// Appends to the type begun last of the location started last, which keeps the entries of one type
// next to each other in po_elements.
void Reader::add(int element, int quantity, double weight, double factor, bool duplicate) {
  if (z_.filled_entries >= z_.entry_count)
    fatal("Should not be here [Quadtree PO entries read exceed those counted].  Please contact " +
          std::string(core::kSupportContact));
  ++z_.filled_entries;
  core::at1(q_.po_elements, z_.filled_entries) = QtPoElement{element, quantity, weight, duplicate, factor};
  QtPoObject& r = core::at1(q_.po_objects, z_.filled_locations);
  ++r.count.back();
}

void Reader::point(const gis_objects::GisItem& o, const std::string& label, const std::string& types, bool rl) {
  boundary_database::BcCell picked;
  const bool inside = picker_.point_cell(o.x.front(), o.y.front(), picked);
  const int cell = picked.i;
  if (!inside) {
    selects_nothing(o, "point does not select active Quadtree cell faces", label);
    return;
  }
  QtPoObject* r = nullptr;
  if (counting_) {
    ++z_.location_count;
  } else {
    r = &start_record(o, label, 1);
  }
  std::string work(core::trim(types));
  int matched = 0;
  for (std::size_t k = 0; k < k_.point.size(); ++k) {
    if (!take_code(work, core::trim(k_.point[k].code))) continue;
    ++matched;
    if (counting_) continue;
    const int t = k_.point[k].type;
    begin_type(*r, t);
    // Reporting locations and the types 12, 13 and 16 sample quantity 10; for the others the type
    // is the quantity, so V (type 20) samples 20.
    add(cell, rl || t == 16 || t == 12 || t == 13 ? 10 : t);
    po_count_type_by_kind(1, static_cast<int>(k) + 1);
  }
  if (counting_) {
    // A point gives one entry and one result column per matched type.
    z_.entry_count += matched;
    z_.column_count += matched;
  }
  if (matched == 0) no_types(o, "point", label, " Types: " + std::string(core::trim(types)));
}

void Reader::line(const gis_objects::GisItem& o, const std::string& label, const std::string& types) {
  std::vector<int> faces, ftypes;
  qt_line_faces(o.x, o.y, faces, ftypes);
  const int n = static_cast<int>(faces.size());
  if (n == 0) {
    selects_nothing(o, "line does not select active Quadtree cell", label);
    return;
  }
  QtPoObject* r = nullptr;
  if (counting_) {
    ++z_.location_count;
    // Keeps the largest number of cells or faces that a single object selects.
    z_.max_elements = std::max(z_.max_elements, n);
  } else {
    r = &start_record(o, label, 2);
  }
  // Direction factors once per line: the last face takes the one before it.
  std::vector<double> factor(faces.size(), 1.0);
  // The factor of the face before is handed on for the last face, so the order must run from the
  // first face up. A line with one face keeps 1.0.
  for (std::size_t f = 0; f < faces.size(); ++f)
    factor[f] = qt_face_direction_factor(f, faces, ftypes, f == 0 ? 1.0 : factor[f - 1]);
  std::string work(core::trim(types));
  int matched = 0;
  for (std::size_t k = 0; k < k_.line.size(); ++k) {
    if (!take_code(work, core::trim(k_.line[k].code))) continue;
    const int t = k_.line[k].type;
    // Type 26 stores two entries per face and takes two columns: 5 faces give 10 entries. The
    // counts here must match the calls of add further down.
    const bool velocity = t == 26;
    ++matched;
    if (counting_) {
      z_.entry_count += velocity ? 2 * n : n;
      z_.column_count += velocity ? 2 : 1;
      continue;
    }
    begin_type(*r, t);
    po_count_type_by_kind(2, static_cast<int>(k) + 1);
    if (t == 37) {
      // Type 37 lines are numbered from 1 in the order read; allocate_qt_po sets the counter back
      // before the reading pass.
      ++z_.qs_count;
      r->qs_index = z_.qs_count;
    }
    // These types need a level, so each face is replaced by one of the cells beside it.
    const bool level = t == 15 || t == 17 || t == 60 || t == 61;
    int previous = -1;
    std::vector<int> chosen;
    for (std::size_t f = 0; f < faces.size(); ++f) {
      const bool u = std::abs(ftypes[f]) == 1;
      // The sign of the face type becomes the sign of the weight, so faces crossed in opposite
      // senses count against each other.
      const double weight = ftypes[f] < 0 ? -1.0 : 1.0;
      if (level) {
        const int cell = qt_line_face_cell(f, faces, ftypes, previous, o.x, o.y);
        // A cell met before is marked but still added, which keeps the number of entries equal to
        // the number of faces counted.
        const bool duplicate = std::find(chosen.begin(), chosen.end(), cell) != chosen.end();
        chosen.push_back(cell);
        previous = cell;
        add(cell, 10, weight, factor[f], duplicate);
      } else if (t == 36) {
        // Type 36 takes 33 on U faces and 34 on V faces; the other face types take 31 and 32, and
        // type 26 takes both pairs.
        add(faces[f], u ? 33 : 34, weight, factor[f]);
      } else {
        add(faces[f], u ? 31 : 32, weight, factor[f]);
        if (velocity) add(faces[f], u ? 33 : 34, weight, factor[f]);
      }
    }
  }
  if (matched == 0) no_types(o, "line", label, " Types: " + std::string(core::trim(types)));
}

void Reader::region(const gis_objects::GisItem& o, const std::string& label, const std::string& types) {
  std::vector<int> cells;
  // Fewer than three vertices enclose nothing, so the cell list stays empty.
  if (o.x.size() >= 3) cells = region_cells(picker_, o);
  const int n = static_cast<int>(cells.size());
  // The message about an empty region is posted in the counting pass; the reading pass leaves
  // quietly at the next test.
  if (counting_ && n == 0) {
    selects_nothing(o, "polygon object does not select active Quadtree cell", label);
    return;
  }
  if (n == 0) return;
  QtPoObject* r = nullptr;
  if (counting_) {
    ++z_.location_count;
    z_.max_elements = std::max(z_.max_elements, n);
  } else {
    r = &start_record(o, label, 3);
  }
  std::string work(core::trim(types));
  int matched = 0;
  for (std::size_t k = 0; k < k_.region.size(); ++k) {
    if (!take_code(work, core::trim(k_.region[k].code))) continue;
    ++matched;
    const int t = k_.region[k].type;
    if (counting_) {
      z_.entry_count += n;
      z_.column_count += 1;
      continue;
    }
    begin_type(*r, t);
    po_count_type_by_kind(3, static_cast<int>(k) + 1);
    // SS (55) samples quantity 40, VOL (52) and VOL# (56) sample 14, and the remaining region
    // types sample 10.
    const int quantity = t == 55 ? 40 : t == 52 || t == 56 ? 14 : 10;
    for (int c : cells) add(c, quantity);
  }
  if (matched == 0) no_types(o, "region", label, "");
}

void Reader::object(const gis_objects::GisItem& o, bool rl) {
  if (o.other || o.x.empty()) {
    report_ignored_object(o);
    return;
  }
  if (!o.record_read) return;
  using gis_objects::PoGeometry;
  const PoGeometry geometry = o.point ? PoGeometry::kPoint : o.line ? PoGeometry::kLine : PoGeometry::kRegion;
  gis_objects::PoRecord po;
  bool error_flag = false;
  gis_objects::read_po_attributes(o.record, geometry, rl, gis_objects::kMeshPoAttributeRules,
                                  "Reading PO / RL attribute data.", o.x.front(), o.y.front(), po, error_flag);
  std::string types = core::trimmed(po.type);
  const std::string label = core::trimmed(po.label);
  // Plot-output lines have their type text rewritten before the codes are looked for; reporting
  // lines keep it as read.
  if (!rl && o.line) types = gis_objects::po_line_types(types, {.level_forms = true, .structure_span = 2});
  if (o.point)
    point(o, label, types, rl);
  else if (o.line)
    line(o, label, types);
  else
    region(o, label, types);
}

void Reader::layer(const std::string& value, bool rl) {
  // The totals run on across layers, so their values at the start are kept to report what this
  // layer added.
  const int locations = z_.location_count, entries = z_.entry_count;
  core::write_console_and_log(log_, std::string(counting_ ? "Counting " : "Reading ") + (rl ? "RL" : "PO") +
                                        " Timeseries locations in " + value);
  const std::string path = core::path_join(control_passes::control_file_run().control_folder, value);
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  gis::gisGotoBeginningOfData(id);
  gis_objects::GisItem o;
  while (gis_objects::next_object_as_read(id, o)) object(o, rl);
  gis::gisCloseLayer(id);
  if (counting_)
    core::write_console_and_log(log_, "Found " + itext(z_.location_count - locations) +
                                          " Timeseries locations with a total of " +
                                          itext(z_.entry_count - entries) + " cells/faces.");
}

}  // namespace

// The order of the rows matters: the codes are taken out of the text in this order, so a code must
// stand before any shorter one it begins with. With QA before Q, "QAQ" gives both types, while Q
// first would break up the QA. The links are row positions, so adding or moving a row means
// renumbering them.
void PoKindTables::reset() {
  point = {row("H#", 18, false), row("HU", 12, false, 8), row("HD", 13, false, 9), row("H", 10, true),
           row("VA", 25, true),  row("VU", 23, true),     row("VV", 24, true),     row("V", 20, true),
           row("D", 16, true)};
  line = {row("QA", 36, true), row("Q#", 38, false), row("QS", 37, true), row("Q", 30, true), row("VL", 26, false, 8),
          row("HL", 15, false, 4), row("DL", 17, false, 9), row("H1", 60, true), row("H2", 61, true)};
  region = {row("HAVG", 53, true), row("HMAX", 54, true), row("SS", 55, true), row("VOL#", 56, true),
            row("VOL", 52, true)};
}

PoKindTables& po_kind_tables() { return g_kinds; }
QtPoStore& qt_po_store() { return g_store; }

// Raises the count of row r, and of the rows it links to in the other two tables. Kind 2 with row
// 6 (HL) also raises row 4 (H) of the point table. Links are followed one step, not onward.
void po_count_type_by_kind(int kind, int r) {
  PoKindTables& k = g_kinds;
  auto raise = [](auto& table, int n) -> const PoKindRow* {
    // A link of -1 ends here, as does any row number outside the table.
    if (n < 1 || n > static_cast<int>(table.size())) return nullptr;
    PoKindRow& row = table[static_cast<std::size_t>(n - 1)];
    ++row.count;
    return &row;
  };
  if (kind == 1) {
    if (const PoKindRow* p = raise(k.point, r)) {
      // link1 and link2 name different tables per kind: line and region for points, point and
      // region for lines, point and line for regions.
      raise(k.line, p->link1);
      raise(k.region, p->link2);
    }
  } else if (kind == 2) {
    if (const PoKindRow* p = raise(k.line, r)) {
      raise(k.point, p->link1);
      raise(k.region, p->link2);
    }
  } else if (kind == 3) {
    if (const PoKindRow* p = raise(k.region, r)) {
      raise(k.point, p->link1);
      raise(k.line, p->link2);
    }
  }
}

// Call it with count_only set, then allocate_qt_po, then again without it. The counting call
// clears the kind tables and the store, so the reading call must not do so: it needs the totals.
void read_plot_output_locations(int control_unit, int log_unit, bool count_only,
                                boundary_database::BcCellPicker& picker) {
  if (count_only) {
    g_kinds.reset();
    g_store.reset();
  }
  Reader reader(log_unit, count_only, picker);
  walk_location_commands(control_unit, log_unit, [&](const control_passes::CommandLine& c) {
    if (core::is_read_gis_command(c.command, "PO"))
      reader.layer(c.value, false);
    else if (core::is_read_gis_command(c.command, "Reporting Location"))
      reader.layer(c.value, true);
  });
  // Catches a reading pass that filled fewer slots than were counted; filling more already stops
  // in start_record or add.
  if (!count_only && (g_store.filled_locations != g_store.location_count ||
                      g_store.filled_entries != g_store.entry_count))
    fatal("Should not be here [Quadtree PO locations read differ from those counted].  Please contact " +
          std::string(core::kSupportContact));
}

// Must run between the two passes, with time_capacity already set. The totals are held at 0 or
// above because a negative one would turn into a huge size.
void allocate_qt_po(int /*log_unit*/) {
  QtPoStore& z = g_store;
  QtModel& q = qt_model();
  q.po_elements.assign(static_cast<std::size_t>(std::max(z.entry_count, 0)), QtPoElement{});
  q.po_objects.assign(static_cast<std::size_t>(std::max(z.location_count, 0)), QtPoObject{});
  const std::size_t columns = static_cast<std::size_t>(std::max(z.column_count, 0));
  // One value per time and column: a capacity of 100 with 6 columns gives 600. A capacity of 0
  // leaves the list empty.
  z.results.assign(static_cast<std::size_t>(std::max(z.time_capacity, 0)) * columns, 0.0);
  for (std::vector<double>* v : {&z.maximum, &z.time_of_maximum, &z.minimum, &z.time_of_minimum})
    v->assign(columns, 0.0);
  // Sends the reading pass back to the first slot.
  z.filled_locations = z.filled_entries = 0;
  z.qs_count = 0;
}

void qt_line_faces(const std::vector<double>& x, const std::vector<double>& y, std::vector<int>& faces,
                   std::vector<int>& types) {
  faces.clear();
  types.clear();
  const int n = static_cast<int>(std::min(x.size(), y.size()));
  if (n < 2) return;
  std::vector<real> rx(x.begin(), x.begin() + n), ry(y.begin(), y.begin() + n);
  int pieces = 0;
  // This call without an output only asks for the number of pieces; the second one below fills
  // them. A negative number is a failure, 0 leaves the face lists empty.
  cell_selection::split_polyline_on_mesh(n, rx.data(), ry.data(), pieces, nullptr);
  if (pieces < 0)
    fatal("ERROR 2839 - Unable to split polyline according to ORTIS mesh", {}, x.front(), y.front());
  if (pieces == 0) return;
  cell_selection::QtPolylineParts parts;
  int keep = pieces;
  cell_selection::split_polyline_on_mesh(n, rx.data(), ry.data(), keep, &parts);
  quadtree_setup::MeshLibrary& lib = quadtree_setup::mesh_library();
  for (std::size_t p = 0; p < parts.x.size(); ++p) {
    if (parts.x[p].size() > static_cast<std::size_t>(n))
      fatal("ERROR 2839 - Split polyline should not have more vertexes than the original polyline[ortis_get_line_faces]",
            {}, x.front(), y.front());
    for (std::size_t s = 0; s + 1 < parts.x[p].size(); ++s) {
      double mx[2], my[2];
      // The traverse is given level 1 coordinates, so both ends of the segment are converted
      // first.
      to_base(parts.x[p][s], parts.y[p][s], mx[0], my[0]);
      to_base(parts.x[p][s + 1], parts.y[p][s + 1], mx[1], my[1]);
      std::int32_t two = 2, found = -1;
      lib.calc_line_traverse(&two, mx, my, &found);
      // A segment that crosses no face adds nothing, and the next one is tried.
      if (found <= 0) continue;
      std::vector<std::int32_t> f(static_cast<std::size_t>(found)), g(static_cast<std::size_t>(found));
      // Fetches the faces of the traverse just made, so it must come before the next
      // calc_line_traverse. The two lists need room for the number found.
      lib.pull_face_lists(f.data(), g.data());
      faces.insert(faces.end(), f.begin(), f.end());
      for (std::int32_t t : g) types.push_back(-t);  // the engine's sense of the walk
    }
  }
}

// Gives the share of the step to the next face that runs along this face. A step of 3 in x and 4
// in y has length 5, so a U face gets 4 / 5 = 0.8 and a V face 3 / 5 = 0.6. The last face has no
// next one and returns previous.
double qt_face_direction_factor(std::size_t k, const std::vector<int>& faces, const std::vector<int>& types,
                                double previous) {
  if (k + 1 >= faces.size()) return previous;
  double ax = 0, ay = 0, bx = 0, by = 0;
  face_middle(faces[k], types[k], ax, ay);
  face_middle(faces[k + 1], types[k + 1], bx, by);
  double a1 = 0, a2 = 0, b1 = 0, b2 = 0;
  to_base(ax, ay, a1, a2);
  to_base(bx, by, b1, b2);
  const double dc = b1 - a1, dr = b2 - a2;
  const double r = std::sqrt(dc * dc + dr * dr);
  const bool u = std::abs(types[k]) == 1;
  // Two faces with the same middle give no direction; this test also keeps the division below from
  // dividing by 0.
  if (r <= 0) return u ? 0.0 : 1.0;
  return u ? std::abs(dr) / r : std::abs(dc) / r;
}

// Chooses the cell that stands for face k. The tests run from strong to weak: a vertex of the line
// inside a candidate, a line that crosses a candidate's centre lines, then a fixed side. A
// candidate equal to previous_cell is held back at first, so that the line moves on to a new cell
// where it can.
int qt_line_face_cell(std::size_t k, const std::vector<int>& faces, const std::vector<int>& types, int previous_cell,
                      const std::vector<double>& x, const std::vector<double>& y) {
  const QtModel& q = qt_model();
  const bool first_face = k == 0, last_face = k + 1 == faces.size();
  const int t = types[k];
  const cell_selection::QtFace& f = core::at1(std::abs(t) == 1 ? q.u_faces : q.v_faces, faces[k]);
  const int first = f.cell_a + 1, second = f.cell_b + 1;  // 0: none
  // c is the candidate tried first and b the one across the face; which is which depends on the
  // face type and its sign. Either may be 0 at the mesh edge.
  const int c = t == 1 || t == -2 ? first : second;
  const int b = t == 1 || t == -2 ? second : first;
  // The cell's two centre lines, west-east and south-north, in the world.
  auto centre_lines = [&](int cell, std::array<double, 8>& s) {
    const cell_selection::QtCell& m = q.cell(cell);
    const cell_selection::QtLevel& l = q.level(m.level);
    // Rows and columns count from 1 and the centre lies half a cell back: j = 3 with cells of 10
    // gives cx = 25, and the west-east line runs from 20 to 30.
    const double d = l.cell_size, cx = (m.j - 0.5) * d, cy = (m.i - 0.5) * d;
    const double px[4] = {cx - 0.5 * d, cx + 0.5 * d, cx, cx}, py[4] = {cy, cy, cy - 0.5 * d, cy + 0.5 * d};
    for (int p = 0; p < 4; ++p) {
      // Turns by the mesh angle and adds the origin of the cell's own level, since its row and
      // column are counted on that level.
      s[static_cast<std::size_t>(2 * p)] = l.x0 + px[p] * q.cos_angle - py[p] * q.sin_angle;
      s[static_cast<std::size_t>(2 * p + 1)] = l.y0 + px[p] * q.sin_angle + py[p] * q.cos_angle;
    }
  };
  auto crosses = [&](int cell) {
    std::array<double, 8> s{};
    centre_lines(cell, s);
    for (std::size_t v = 0; v + 1 < x.size(); ++v)
      for (int w = 0; w < 2; ++w) {
        // The first four numbers of s are the ends of the west-east line, the next four those of
        // the south-north line.
        const std::size_t o = static_cast<std::size_t>(4 * w);
        if (gis::intersect_line_v2(static_cast<real>(x[v]), static_cast<real>(y[v]), static_cast<real>(x[v + 1]),
                                   static_cast<real>(y[v + 1]), static_cast<real>(s[o]), static_cast<real>(s[o + 1]),
                                   static_cast<real>(s[o + 2]), static_cast<real>(s[o + 3])) == gis::kCrossOnBoth)
          return true;
      }
    return false;
  };
  // A vertex in one of the candidates decides.
  for (std::size_t v = 0; v < x.size(); ++v) {
    int cell = 0;
    point_to_mesh_cell(x[v], y[v], 0, 0, &cell, nullptr);
    if (cell > 0 && cell == c) {
      if (c != previous_cell) return c;
      // The vertex lies in the cell used last, so the vertex search stops and the crossing tests
      // decide.
      break;
    }
    if (cell > 0 && cell == b) {
      if (b != previous_cell) return b;
      break;
    }
    // At the first face the cell holding the line's first vertex is taken even when it is neither
    // candidate; the next line does the same for the last vertex at the last face, unless that
    // cell was used last.
    if (v == 0 && first_face && cell > 0) return cell;
    if (v + 1 == x.size() && last_face && cell > 0 && cell != previous_cell) return cell;
  }
  bool c_crossed = false;
  if (c > 0 && x.size() >= 2) {
    c_crossed = crosses(c);
    // A crossed c that was used last waits until b has been tried, and is returned below if b is
    // not crossed.
    if (c_crossed && c != previous_cell) return c;
  }
  if (b > 0 && x.size() >= 2 && crosses(b)) return b;
  if (c_crossed) return c;
  // Because c and b swap with the sign, this gives the second cell for U faces and the first for V
  // faces, whichever way the line runs. If that side has no cell, the larger number picks the
  // other: 0 and 7 give 7.
  const int fallback = t < 0 ? c : b;
  return fallback > 0 ? fallback : std::max(c, b);
}

}  // namespace kivran::quadtree_results
