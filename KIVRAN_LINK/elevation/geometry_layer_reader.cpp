// The geometry layer reader's frame: the kind and options of the command, its layers and
// points, the object pass over lines and regions, the application of the work planes and
// the end-of-object reports.

#include "elevation/geometry_layer_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/prompts.h"
#include "core/text.h"
#include "core/timers.h"
#include "elevation/element_stores.h"
#include "elevation/fc_shapes.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/region_surfaces.h"
#include "elevation/tin_lines.h"
#include "elevation/variable_z.h"
#include "elevation/wide_lines.h"
#include "elevation/z_routes.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/mif_freeform.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

namespace gc = geometry_control;
using core::str_contains_nocase;

// The hooks sit in a function-local static, built on first use, so other start-up code can call
// this without depending on the order in which source files are initialised.
GeometryLayerExtensions& geometry_layer_extensions() {
  static GeometryLayerExtensions e{&shape_region_object, &read_tin_lines};
  return e;
}

// Puts both default hooks back, so a replacement installed during one run does not carry over into
// the next.
void GeometryLayerExtensions::reset() { *this = {&shape_region_object, &read_tin_lines}; }

GeometryLayerModule& geometry_layer_module() {
  static GeometryLayerModule m;
  return m;
}

// The initialiser of this constant registers the resets at program start; its value is not used,
// hence the attribute.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  geometry_layer_extensions().reset();
  geometry_layer_module().reset();
});

// Callers rely on this not returning: several of them carry on right after the call as if the bad
// case were excluded.
void reader_fatal(std::string_view line1, std::string_view line2, std::string_view line3) {
  core::post_message(1, line1, line2, line3);
  gis::gisExits();
}

namespace {

using core::trimmed;
std::string int_text(long long v) { return std::to_string(v); }

// One row ties the command's kind word to its LayerKind, the label shown in messages, and the
// number of work planes, which is also the number of passes.
struct KindRow {
  const char* word;
  LayerKind kind;
  const char* label;
  int planes;
};
// The plane count must cover the highest plane an object of the kind can choose: HX lines and
// routes use 1 or 2, Z shapes and the first FC stages 1 to 4, the rest 1. A word not in this table
// is handled as a Z line.
constexpr KindRow kKinds[] = {
    {"HX_LINE", LayerKind::HxLine, "HX 2D BC", 2},
    {"Z_SHAPE", LayerKind::ZShape, "Z Shape", 4},
    {"Z_CREATE_TIN", LayerKind::CreateTin, "Create TIN", 1},
    {"Z_ROUTE", LayerKind::Route, "Z Shape Route", 2},
    {"Z_VARIABLE", LayerKind::Variable, "Variable Z Shape", 1},
    {"FC_S1", LayerKind::FcS1, "FC", 4},
    {"FC_S2", LayerKind::FcS2, "FC", 1},
    {"LAYERED_FC_S1", LayerKind::LayeredFcS1, "Layered FC", 4},
    {"LAYERED_FC_S2", LayerKind::LayeredFcS2, "Layered FC", 1},
};

// Slot 1's least attribute count and the layer type named when it falls short.
struct AttributeRule {
  int minimum;
  const char* layer_type;
};
// A layered FC record needs 13 fields: four leading ones and then level, blockage and form loss
// for each of three layers. Kinds under default get a minimum of 0, so none of their extra layers
// is taken as points only.
AttributeRule attribute_rule(LayerKind k) {
  switch (k) {
    case LayerKind::ZShape: return {4, "2d_zsh"};
    case LayerKind::LayeredFcS1:
    case LayerKind::LayeredFcS2: return {13, "2d_lfcsh"};
    case LayerKind::Route: return {7, "2d_zrsh"};
    case LayerKind::FcS1:
    case LayerKind::FcS2: return {10, "2d_fcsh"};
    case LayerKind::Variable: return {8, "2d_vzsh"};
    case LayerKind::HxLine: return {8, "2d_hx (2d_bc)"};
    default: return {0, ""};
  }
}

// ---- one attribute record read free-format --------------------------------------------

// The items of one record. An empty field or a record that ends early never falls back on
// the previous object's value: a needed level is an error naming the object, another number
// is 0.
class Record {
 public:
  // The record text is kept by reference for the error message, so the caller's string must
  // outlive this object and stay unchanged while fields are read.
  Record(ReaderCall& rc, const std::string& text, int object, int slot)
      : rc_(rc), text_(text), object_(object), slot_(slot), items_(gis::freeform_items(text, 64)) {
    if (items_.malformed) fail();
  }
  // Fields are counted from 0. A record that ends before field k is fatal even for an optional
  // number, and so is text that does not parse; just a blank field may become 0, and then only
  // when it is not needed.
  double number(std::size_t k, bool needed) {
    if (k >= items_.items.size()) fail();  // the record ended early
    const std::optional<std::string>& item = items_.items[k];
    if (!item || core::trim(*item).empty()) {
      if (needed) fail();
      return 0.0;
    }
    double v = 0;
    if (!core::parse_real(*item, v)) fail();
    return v;
  }
  // An empty field gives an empty string, while a record that is too short is fatal. Longer text
  // is cut to the width without a message, so option words beyond it are not seen.
  std::string text(std::size_t k, std::size_t width) {
    if (k >= items_.items.size()) fail();
    const std::optional<std::string>& item = items_.items[k];
    std::string s = item ? *item : std::string();
    if (s.size() > width) s.resize(width);
    return s;
  }
  std::size_t size() const { return items_.items.size(); }
  [[noreturn]] void fail() const {
    reader_fatal("ERROR 2172 - Reading .mid file, kdrdmifblf.  Erroneous line below.",
                 "Object " + int_text(object_) + " of " + trimmed(rc_.layers[static_cast<std::size_t>(slot_)].name),
                 "Line = " + trimmed(text_));
  }

 private:
  ReaderCall& rc_;
  const std::string& text_;
  int object_, slot_;
  gis::FreeformItems items_;
};

// ---- kind, options and planes ------------------------------------------------------------

void z_line_options(ReaderCall& rc) {
  // The actions go into the module state, from which object_pass copies them to each Z line
  // object; thick, cc and hx stay in the call. Options are found as substrings anywhere in the
  // command text.
  GeometryLayerModule& m = geometry_layer_module();
  const std::string& cmd = rc.call->command;
  m.z_line_mode = true;
  rc.thick = str_contains_nocase(cmd, "THICK");
  m.raise = str_contains_nocase(cmd, "MAX") || str_contains_nocase(cmd, "RIDGE") || str_contains_nocase(cmd, "RAISE");
  m.lower = str_contains_nocase(cmd, "MIN") || str_contains_nocase(cmd, "GULLY") || str_contains_nocase(cmd, "LOWER");
  m.add = str_contains_nocase(cmd, "ADD");
  rc.cc = str_contains_nocase(cmd, "CC");
  rc.hx = str_contains_nocase(cmd, "HX");
  // Cell selection C has no separate HX walk, so HX becomes THICK here. This must come before the
  // thick checks below, which may still drop it for a lowering command.
  if (rc.method_cd) {
    if (rc.hx) {
      core::post_message(
          1, "CHECK 2167 - \"HX\" Z Line flag treated as \"THICK\" option with \"Z Line Cell Selection == Method C\".");
      rc.hx = false;
      rc.thick = true;
    }
    if (rc.cc)
      reader_fatal("ERROR 2166 - \"CC\" Z Line flag cannot be used with \"Z Line Cell Selection == Method C\".",
                   "See manual for more information.");
  }
  // HX commands lose RAISE and LOWER before the conflict test, so one that names both does not end
  // the run.
  if (rc.hx) m.raise = m.lower = false;
  if (m.lower && m.raise) reader_fatal("ERROR 2168 - Cannot have RIDGE or MAX option with MIN or GULLY option.");
  if (!rc.thick) {
    core::console_line("Using THIN line generation");
  } else if (m.lower) {
    core::post_message(1, "WARNING 2169 - THICK option not available with MIN or GULLY approach - ignored.");
    rc.thick = false;
  } else {
    core::console_line("Using THICK line generation (ie. whole cell)");
  }
  if (rc.cc) core::write_console_and_log(rc.call->log_unit, "...Using CC (Cell Center to Center) Option for Z Lines");
}

// The grid size and index range are copied once per call. They must be in place before the work
// planes are allocated, since those are sized by ni and nj.
void frame_from_domain(ReaderCall& rc) {
  const gc::Domain2D& d = gc::domain_2d();
  rc.take_frame(d);
  rc.ni = d.nx;
  rc.nj = d.ny;
  rc.i_lo = d.first_row;
  rc.i_hi = d.last_row;
  rc.j_lo = d.first_col;
  rc.j_hi = d.last_col;
}

// ---- layers and points -----------------------------------------------------------------------

void open_layers(ReaderCall& rc) {
  // The command value lists layers separated by '|'. Blank fields leave their slot absent, so
  // later loops test `present` instead of stopping at the first gap.
  const std::string& value = rc.call->value;
  for (int n = 1; n <= kMaxLayers; ++n) {
    LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    s = LayerSlot{};
    s.name = trimmed(core::get_field(value, '|', n));
    s.present = !s.name.empty();
  }
  LayerSlot& first = rc.layers[1];
  LayerSlot& second = rc.layers[2];
  // When just one layer is named, a companion points layer is looked for beside it: for zln.shp
  // that is zln_pts.shp. It is used if it exists and otherwise skipped without a message.
  if (first.present && !second.present) {
    const std::string candidate = core::path_without_extension(first.name) + "_pts" + core::file_extension_lower(first.name);
    if (core::find_input_path(core::path_join(rc.call->folder, candidate))) {
      second.name = candidate;
      second.present = true;
    }
  }
  const AttributeRule rule = attribute_rule(rc.kind);
  for (int n = 1; n <= kMaxLayers; ++n) {
    LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (!s.present) continue;
    s.name = trimmed(core::path_join(rc.call->folder, s.name));
    s.id = gis::OpenGIS(s.name, "", "I ", false);
    gis::gisReadHeader(s.id);
    s.n_attributes = gis::gisNumberAttributes(s.id);
    // Layer 1 holds the objects, so too few attributes there is fatal, except for the four kinds
    // left out of the test. In a later layer the same shortfall means the layer holds elevation
    // points alone, and object_pass skips it.
    if (n == 1) {
      const bool tested = rc.kind != LayerKind::CreateTin && rc.kind != LayerKind::FcS2 &&
                          rc.kind != LayerKind::LayeredFcS2 && rc.kind != LayerKind::ZLine;
      if (tested && s.n_attributes < rule.minimum)
        reader_fatal(std::string("ERROR 2221 - Insufficient number of attributes for ") + rule.layer_type + " layer.");
    } else if (s.n_attributes < rule.minimum) {
      s.points_only = true;
      core::post_message(0, "Assuming " + s.name + " is a points only layer.");
    }
  }
  for (int n = 1; n <= kMaxLayers; ++n) {
    const LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (!s.present) continue;
    core::write_console_and_log(rc.call->log_unit, "Layer " + int_text(n) + (s.points_only ? " (points only): " : ": ") + s.name);
  }
}

bool is_line_object(const gis::GisObject& o) { return o.is_line || o.is_pline || o.is_pline_multiple; }

// Reads every part of the current object into parts (0-based vertex lists).
struct Part {
  // World coordinates counted from 0; process_part moves them to the 1-based arrays of the call.
  std::vector<double> x, y;
};
std::vector<Part> read_parts(ReaderCall& rc, int id, gis::GisObject& obj) {
  std::vector<Part> parts;
  // One vertex more than the limit is allowed for, so that process_part can tell an object that is
  // too long from one that just fits.
  const int capacity = std::min(rc.max_vertices + 1, gis::kMaxGisVertices);
  std::vector<double> x(static_cast<std::size_t>(capacity) + 1), y(static_cast<std::size_t>(capacity) + 1);
  // Each pass reads one section of the object. An object reporting no sections is still read once.
  for (int k = 0; k < std::max(obj.n_sections, 1); ++k) {
    int n = 0;
    double lx = 0, ly = 0, la = 0, ll = 0;
    gis::gisReadObject(id, obj, x, y, capacity, n, lx, ly, la, ll, true);
    Part p;
    // A negative vertex count is treated as an empty part, which process_part later skips.
    p.x.assign(x.begin(), x.begin() + std::max(n, 0));
    p.y.assign(y.begin(), y.begin() + std::max(n, 0));
    parts.push_back(std::move(p));
  }
  return parts;
}

// Defaults level 0 or 2016 and later turn the check on; with an earlier level, coincident points
// all stay in the table.
bool coincident_check_on() {
  const int level = gc::kgc_run_settings().defaults_level;
  return level == 0 || level >= 2016;
}

// ---- shape kinds: point values and object records ---------------------------------------------

// The elevation of a point of a full layer by the layer kind.
double shape_point_value(const ReaderCall& rc, Record& r) {
  // Gives the level as written in the layer; read_points negates it before storing. The second FC
  // stage takes field 1, the obvert, where the first stage takes field 0, the invert.
  switch (rc.kind) {
    case LayerKind::ZShape:
    case LayerKind::LayeredFcS1:
    case LayerKind::Route:
    case LayerKind::Variable: return r.number(0, true) + r.number(1, false);
    case LayerKind::FcS2: return r.number(1, true);
    case LayerKind::LayeredFcS2: {
      const int layer = rc.call->layer_number;
      // Field 4 is the layer 1 obvert and fields 7 and 10 are the depths of layers 2 and 3. With
      // 10, 2, 1.5 and an offset of 0.1 in field 1, layer 3 gives 13.6.
      double top = r.number(4, true);
      if (layer == 2 || layer == 3) top += r.number(7, false);
      if (layer == 3) top += r.number(10, false);
      return top + r.number(1, false);
    }
    default: return r.number(0, true);
  }
}

// Thin, thick or wide by the width.
void classify_line(ReaderCall& rc) {
  // Thin is tested first and marked by width -1, thick by width 0, so a positive width afterwards
  // means a wide line. With 10 m cells a width of 15 is thick and 16 is wide.
  ObjectState& o = rc.obj;
  const double cell = std::max(rc.dx, rc.dy);
  if (o.width < 0.0001) {
    o.not_wide = true, o.thick = false, o.width = -1.0;
  } else if (o.width <= 1.5 * cell) {
    o.not_wide = true, o.thick = true, o.width = 0.0;
  } else {
    o.not_wide = false, o.thick = false;
  }
}

// Reads the record of a route, variable Z, FC or layered FC object and sets its values;
// false when the object is skipped (a TIN line).
bool shape_kind_object(ReaderCall& rc, Record& r, bool line, int slot) {
  ObjectState& o = rc.obj;
  // Cleared for each object, so a trigger, form loss or route of the object before cannot leak
  // into this one.
  rc.ko = KindObject{};
  const bool first_stage = rc.kind == LayerKind::FcS1 || rc.kind == LayerKind::LayeredFcS1;
  switch (rc.kind) {
    case LayerKind::Route: {
      o.z = r.number(0, true);
      o.dz = r.number(1, false);
      o.width = r.number(2, false);
      o.options = r.text(3, 100);
      const std::string name = r.text(4, 40), type = r.text(5, 40), values = r.text(6, 120);
      route_options(rc);
      classify_line(rc);
      // The command's RAISE is a fallback: an action named on the object wins.
      if (!o.raise && !o.lower && !o.add) o.raise = rc.command_raise;
      if (o.not_wide && !o.thick && gc::kgc_run_state().thin_line_as_thick) o.thick = true, o.width = 0.0;
      // Routes have two work planes: 2 for raising and 1 for the rest.
      o.plane = o.raise ? 2 : 1;
      route_object(rc, name, type, values);
      break;
    }
    case LayerKind::Variable: {
      o.z = r.number(0, true);
      o.dz = r.number(1, false);
      o.width = r.number(2, false);
      o.options = r.text(3, 100);
      // TIN lines were already used by the TIN line hook before the object pass, so they are
      // skipped here. Regions are not tested.
      if (line && str_contains_nocase(o.options, "TIN")) return false;
      VariableZAttributes a;
      a.trigger1 = r.text(4, 100);
      a.trigger2 = r.text(5, 100);
      a.trigger_value = r.number(6, false);
      a.period = r.number(7, false);
      // The layout follows the attribute count of the layer being read.
      a.has_restore = rc.layers[static_cast<std::size_t>(slot)].n_attributes >= 10;
      // Two more fields exist in layers with at least ten attributes. Reading them from a shorter
      // record would end the run, so the layer's attribute count decides and not the content.
      if (a.has_restore) {
        a.restore_interval = r.number(8, false);
        a.restore_period = r.number(9, false);
      }
      variable_z_attributes(rc, a, line);
      break;
    }
    case LayerKind::FcS1:
    case LayerKind::FcS2: {
      FcAttributes a;
      const bool s1 = rc.kind == LayerKind::FcS1;
      // Each stage insists on just the level it sets: the first on the invert, the second on the
      // obvert. The other one may be blank and reads as 0.
      a.invert = r.number(0, s1);
      a.obvert = r.number(1, !s1);
      o.width = r.number(2, false);
      o.options = r.text(3, 100);
      if (line && str_contains_nocase(o.options, "TIN")) return false;
      a.type = r.text(4, 8);
      if (s1) {
        a.p_blockage = r.number(5, false);
        a.flc_below = r.number(6, false);
        a.flc_above = r.number(7, false);
        a.mannings_n = r.number(8, false);
        a.bc_width = r.number(9, false);
        fc_first_stage(rc, a, line);
      } else {
        fc_second_stage(rc, a, line);
      }
      break;
    }
    case LayerKind::LayeredFcS1:
    case LayerKind::LayeredFcS2: {
      LayeredFcAttributes a;
      a.invert = r.number(0, rc.kind == LayerKind::LayeredFcS1);
      o.dz = r.number(1, false);
      o.width = r.number(2, false);
      o.options = r.text(3, 100);
      if (line && str_contains_nocase(o.options, "TIN")) return false;
      // Each layer takes three fields from field 4 on, so layer 3 (k = 2) reads 10, 11 and 12. The
      // only level that must be filled in is the layer 1 obvert, and that in the second stage.
      for (std::size_t k = 0; k < 3; ++k) {
        a.levels[k] = r.number(4 + 3 * k, k == 0 && rc.kind == LayerKind::LayeredFcS2);
        a.blockage[k] = r.number(5 + 3 * k, false);
        a.flc[k] = r.number(6 + 3 * k, false);
      }
      layered_fc_object(rc, a, line, rc.call->layer_number);
      break;
    }
    default: return false;
  }
  // Comes after the kind's own step because it needs the width class set there. A route has
  // already had the same change, so this leaves it as it is.
  if (line && o.not_wide && !o.thick && gc::kgc_run_state().thin_line_as_thick) o.thick = true, o.width = 0.0;
  // A first-stage object without an invert still gives its faces their FC values; it just leaves
  // the elevations alone. The flag is only ever turned off here, so a value of false set by the
  // caller stands.
  if (first_stage && !rc.ko.invert_set) o.sets_zpts = false;
  if (rc.kind == LayerKind::Route && rc.ko.bridge) o.sets_zpts = false;
  return true;
}

// A region of a variable Z, FC or layered FC shape: its surface where it sets elevations,
// then the elements it covers for the kind's list.
void shape_kind_region(ReaderCall& rc) {
  // Surface and element selection are independent: an FC region without an invert skips the
  // surface but still selects its elements. The second stages change levels only and select
  // nothing.
  if (rc.obj.sets_zpts) {
    GeometryLayerExtensions& ext = geometry_layer_extensions();
    core::need(ext.region_object, "Shape regions are")(rc);
  }
  if (rc.kind == LayerKind::Variable || rc.kind == LayerKind::FcS1 || rc.kind == LayerKind::LayeredFcS1)
    select_region_elements(rc);
}

void read_points(ReaderCall& rc) {
  geometry_layer_module().status = "Reading breakline points";
  rc.points.clear();
  // The floor of 1e-6 keeps identical points recognisable when the coincident distance is set to
  // 0.
  const double near = std::max(gc::kgc_run_state().tin_coincident_distance, 1e-6);
  std::string record;
  for (int n = 1; n <= kMaxLayers; ++n) {
    const LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (!s.present) continue;
    // object_pass reads the same layers again later, so every pass rewinds first.
    gis::gisGotoBeginningOfData(s.id);
    gis::GisObject obj;
    int object = 0;
    while (gis::gisObjectType(s.id, obj)) {
      ++object;
      std::vector<Part> parts = read_parts(rc, s.id, obj);
      const bool has_record = gis::gisReadRecord(s.id, obj, record, gis::kMaxRecordText);
      if (!has_record) continue;
      if (!(obj.is_point || obj.is_multipoint)) {
        // Besides reading points, this pass finds out whether the call has any TIN lines. For
        // Create TIN any line counts; for other shapes the options in field 3 must contain TIN.
        // After the first hit no more line records are parsed for this.
        if (is_line_object(obj) && !s.points_only && rc.is_region_kind() && !rc.tin_lines_found) {
          if (rc.kind == LayerKind::CreateTin) {
            rc.tin_lines_found = true;
          } else {
            Record r(rc, record, object, n);
            if (str_contains_nocase(r.text(3, 100), "TIN")) rc.tin_lines_found = true;
          }
        }
        continue;
      }
      Record r(rc, record, object, n);
      double value = 0;
      if (s.points_only) {
        // Elevations are stored with their sign reversed, as the object state carries them; each
        // branch that stores a point must negate its value.
        value = -r.number(0, true);
      } else if (rc.kind == LayerKind::HxLine) {
        // HX layers mix object types, so a point counts as an elevation only when field 0 is ZP;
        // its level is field 3 plus field 4.
        std::string type = core::str_upper(trimmed(r.text(0, 2)));
        if (type != "ZP") continue;
        value = -(r.number(3, true) + r.number(4, false));
      } else if (rc.kind == LayerKind::Variable && str_contains_nocase(r.text(3, 100), "TRIGGER")) {
        // A trigger location, not an elevation point; it still needs room in the table.
        const std::string name = r.text(4, 100);
        for (const Part& p : parts)
          for (std::size_t k = 0; k < p.x.size(); ++k) {
            if (static_cast<int>(rc.points.size()) + 1 > rc.max_points)
              reader_fatal("ERROR 2170 - Exceeded limit of allowable points in Z Line/TIN/Shape layer.",
                           "Use kcf command \"Maximum Points ==\" to increase.", "Limit = " + int_text(rc.max_points));
            add_trigger_location(rc, name, r.text(3, 100), p.x[k], p.y[k]);
          }
        continue;
      } else {
        value = -shape_point_value(rc, r);
      }
      for (const Part& p : parts) {
        for (std::size_t k = 0; k < p.x.size(); ++k) {
          const double px = p.x[k], py = p.y[k];
          if (coincident_check_on()) {
            // The first point read stays and later ones within the distance are dropped, so layer
            // order decides which value is kept. Each new point is compared with the whole table,
            // so the time grows with the square of the number of points.
            const bool duplicate = std::any_of(rc.points.begin(), rc.points.end(), [&](const ElevationPoint& q) {
              return distance_2d(q.x, px, q.y, py) < near;
            });
            if (duplicate) {
              core::post_message(0, "CHECK 2370 - Ignoring coincident point found in " + geometry_layer_module().label + " layer.",
                                 {}, {}, px, py);
              continue;
            }
          }
          if (static_cast<int>(rc.points.size()) + 1 > rc.max_points)
            reader_fatal("ERROR 2170 - Exceeded limit of allowable points in Z Line/TIN/Shape layer.",
                         "Use kcf command \"Maximum Points ==\" to increase.", "Limit = " + int_text(rc.max_points));
          rc.points.push_back({px, py, value, false});
        }
      }
    }
  }
  core::write_console_and_log(rc.call->log_unit, "Read " + int_text(static_cast<long long>(rc.points.size())) + " elevation points.");
}

// ---- the object pass ------------------------------------------------------------------------------

}  // namespace

// Actions are found as substrings of the options, so MAX also matches MAXIMUM. RAISE with LOWER
// ends the run, while ADD with either just warns and leaves both flags set; later plane choices
// test ADD first.
void shape_actions(ObjectState& o, std::string_view shape) {
  const std::string& opt = o.options;
  o.raise = str_contains_nocase(opt, "MAX") || str_contains_nocase(opt, "RIDGE") || str_contains_nocase(opt, "RAISE");
  o.lower = str_contains_nocase(opt, "MIN") || str_contains_nocase(opt, "GULLY") || str_contains_nocase(opt, "LOWER");
  o.add = str_contains_nocase(opt, "ADD");
  const std::string options = ".  Shape_Options(s) specified: " + trimmed(opt);
  if (o.raise && o.lower) reader_fatal("ERROR 2401 - Conflicting actions for " + std::string(shape) + options);
  if (o.add && (o.raise || o.lower))
    core::post_message(1, "WARNING 2401 - Potentially conflicting actions for " + std::string(shape) + options);
}

void region_merge(ObjectState& o) {
  // Regions merge by default. ADD switches it off, and NO MERGE is tested last so that it
  // overrides MERGE ALL in the merge flag.
  o.merge = !o.add;
  if (o.merge) {
    o.merge_all = str_contains_nocase(o.options, "MERGE ALL");
    if (str_contains_nocase(o.options, "NO MERGE")) o.merge = false;
  }
}

bool line_width_class(ObjectState& o, double cell, bool thin_as_thick) {
  // The sentinel widths matter to later steps: -1 for thin and 0 for thick, while a wide line
  // keeps its real width. With cells of 10 the thick class ends at exactly 15.
  if (o.width < 0.0001 && !thin_as_thick) {
    o.not_wide = true;
    o.thick = false;
    o.width = -1.0;
    return true;
  }
  o.not_wide = o.width <= 1.5 * cell || thin_as_thick;
  o.thick = o.not_wide;
  if (o.thick) o.width = 0.0;
  return false;
}

namespace {

void shape_options(ReaderCall& rc, bool region) {
  ObjectState& o = rc.obj;
  // Must come first: region_merge depends on the ADD flag found here.
  shape_actions(o, "Z Shape");
  if (region)
    region_merge(o);
  else
    line_width_class(o, std::max(rc.dx, rc.dy));
}

// Removes vertices closer than the coincident distance to the one before.
void remove_coincident(ReaderCall& rc) {
  // Shifts x and y but not z or the fixed flags, so it has to run before set_vertex_elevations
  // fills those.
  const double near = std::max(gc::kgc_run_state().tin_coincident_distance, 1e-6);
  int i = 1;
  // The loop stops short of the last vertex, which is therefore kept even when it lies on the one
  // before; a line of two vertices is left as it is. Points at 0, 0 and 5 become 0 and 5.
  while (i < rc.n - 1) {
    // The index stays put after a removal, so a run of several coincident vertices collapses onto
    // its first one.
    while (i < rc.n - 1 && distance_2d(rc.x[i], rc.x[i + 1], rc.y[i], rc.y[i + 1]) < near) {
      for (int k = i + 1; k < rc.n; ++k) {
        rc.x[k] = rc.x[k + 1];
        rc.y[k] = rc.y[k + 1];
      }
      --rc.n;
    }
    ++i;
  }
}

void report_line_object(ReaderCall& rc) {
  // Reports are for Z lines that lower, or for any Z line when cell selection C is off; other
  // kinds leave without counting the polyline.
  if (rc.kind != LayerKind::ZLine || !(rc.obj.lower || !rc.method_cd)) return;
  ++rc.polyline_count;
  const double x = rc.x[1], y = rc.y[1];
  const int m = rc.obj.modified_cells;
  core::write_console_and_log(rc.call->log_unit, " Polyline " + int_text(rc.polyline_count) + " starting at " +
                                                     trimmed(core::real_to_text_precise(x)) + "," +
                                                     trimmed(core::real_to_text_precise(y)) + ", modified Zpts in " +
                                                     int_text(m) + " cells");
  // The cell count covers all parts of the object, because the object state is cleared once per
  // object and not per part.
  if (m == 0) {
    core::post_message(0, "WARNING 2079 - 3D breakline failed to modify any Zpts.  Check elevations, snapping and correct GIS projection.",
                       {}, {}, x, y);
    if (gc::kgc_run_state().pause_on_missed_zpt) core::pause_simulation();
  }
}

void report_ignored(ReaderCall& rc, const gis::GisObject& obj, bool has_record, const std::vector<Part>& parts) {
  // Points were handled by read_points and an HX layer may hold other types, so neither is worth a
  // message.
  if (!has_record || obj.is_point || obj.is_multipoint || rc.kind == LayerKind::HxLine) return;
  const bool shape_kind = rc.kind != LayerKind::ZLine && rc.kind != LayerKind::Route;
  // Shape kinds stay silent about regions and lines, since a line passed over by Create TIN was
  // already used as a TIN line. For Z lines and routes a region does get the message.
  if (shape_kind && (obj.is_region || is_line_object(obj))) return;
  // The setting changes both the word in the message and the outcome: as an error the run ends
  // after this object.
  const bool error = commands::control_settings().extras.gis_supported_object_ignored_error;
  const std::string text = std::string(error ? "ERROR" : "WARNING") + " 2073 - " + trimmed(obj.type_name) +
                           " object ignored.  Only Regions, Lines, Polylines & Multiple Polylines used.";
  const bool located = !parts.empty() && !parts.front().x.empty();
  if (located)
    core::post_message(0, text, {}, {}, parts.front().x[0], parts.front().y[0]);
  else
    core::post_message(0, text);
  if (error) gis::gisExits();
}

void process_part(ReaderCall& rc, const Part& p, bool region) {
  // A region may hold two vertices fewer than a line. With the lowest limit of 1000 that is 998.
  const int limit = region ? rc.max_vertices - 2 : rc.max_vertices;
  const int n = static_cast<int>(p.x.size());
  if (n > limit)
    core::post_message(1, "ERROR 2171 - Exceeded limit of allowable vertices in a GIS object.",
                       "Use kcf command \"Maximum Vertices ==\" to increase.",
                       "Requested = " + int_text(n) + "  Limit = " + int_text(limit), p.x[0], p.y[0]),
        gis::gisExits();
  if (n < 1) return;
  rc.n = n;
  // Room for the unused entry 0, vertices 1 to n and two spare entries after them.
  const auto size = static_cast<std::size_t>(n) + 3;
  rc.x.assign(size, 0.0);
  rc.y.assign(size, 0.0);
  rc.z.assign(size, 0.0);
  rc.fixed.assign(size, false);
  for (int k = 1; k <= n; ++k) {
    rc.x[static_cast<std::size_t>(k)] = core::at1(p.x, k);
    rc.y[static_cast<std::size_t>(k)] = core::at1(p.y, k);
  }
  // Set before any branch below, so the object has a location for messages whichever path it
  // takes, and before coincident vertices are removed.
  rc.ko.first_x = rc.x[1];
  rc.ko.first_y = rc.y[1];
  if (rc.kind == LayerKind::Variable) variable_z_trigger_check(rc);
  // Regions never reach the line steps below. A Z shape region goes straight to the region hook,
  // the other kinds through shape_kind_region, which also fills their element lists.
  if (region && rc.kind != LayerKind::ZShape) return shape_kind_region(rc);
  if (region) {
    GeometryLayerExtensions& ext = geometry_layer_extensions();
    core::need(ext.region_object, "Shape regions are")(rc);
    return;
  }
  // The order matters from here on: the copy of the polyline and the vertex elevations must both
  // see the line without its coincident vertices.
  remove_coincident(rc);
  populate_brk_intrp_polyline(rc, true);
  if (!set_vertex_elevations(rc)) return;
  // A wide line is handled as a band and skips the cell walk, so it leaves the cell record as it
  // was.
  if (!rc.obj.not_wide) {
    process_wide_line(rc);
    return;
  }
  // The record belongs to one part; without this the check layer would repeat the cells of the
  // part before.
  rc.cells.clear();
  walk_polyline_cells(rc);
  write_polyline_cell_check(rc);
}

// Second run over the layers, after read_points has filled the table, so an object can take
// elevations from points in any layer, whatever their order. Each object gets a fresh state, its
// fields by kind, a work plane, and is then processed part by part.
void object_pass(ReaderCall& rc) {
  GeometryLayerModule& m = geometry_layer_module();
  m.status = "Reading and interpolating objects...";
  std::string record;
  for (int n = 1; n <= kMaxLayers; ++n) {
    const LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (!s.present || s.points_only) continue;
    gis::gisGotoBeginningOfData(s.id);
    gis::GisObject obj;
    int object = 0;
    // Polyline numbers in the reports start again at 1 in each layer.
    rc.polyline_count = 0;
    rc.slot = n;
    while (gis::gisObjectType(s.id, obj)) {
      ++object;
      if (object % 1000 == 0) core::console_line(core::pad_left(int_text(object), 8));
      std::vector<Part> parts = read_parts(rc, s.id, obj);
      const bool has_record = gis::gisReadRecord(s.id, obj, record, gis::kMaxRecordText);
      const bool line = is_line_object(obj);
      // Create TIN commands read regions only: their lines are TIN lines, used before.
      const bool create_tin = rc.kind == LayerKind::CreateTin;
      // Regions are taken only by the region kinds, so Z lines, HX lines and routes refuse them;
      // lines are taken by every kind but Create TIN. An object without a record is passed over.
      const bool processed = has_record && ((obj.is_region && rc.is_region_kind()) || (line && !create_tin));
      if (!processed) {
        report_ignored(rc, obj, has_record, parts);
        continue;
      }
      ObjectState& o = rc.obj;
      o = ObjectState{};
      o.number = object;
      o.is_region = obj.is_region;
      Record r(rc, record, object, n);
      if (rc.kind == LayerKind::ZLine) {
        o.z = r.number(0, true);
        o.raise = m.raise;
        o.lower = m.lower;
        o.add = m.add;
        o.thick = rc.thick;
      } else if (rc.kind == LayerKind::HxLine) {
        // Objects of other types in an HX layer are skipped here without a message.
        if (core::str_upper(trimmed(r.text(0, 2))) != "HX") continue;
        const std::string flags = r.text(1, 3);
        (void)r.number(7, false);  // the record must hold all eight fields
        o.z = r.number(3, true);
        o.dz = r.number(4, false);
        o.raise = str_contains_nocase(flags, "R");
        // Flag A keeps the line out of a RAISE given on the command, and so cannot be combined
        // with R. A line with neither flag follows the command.
        const bool keep = str_contains_nocase(flags, "A");
        if (o.raise && keep) reader_fatal("ERROR 2408 - Conflicting flags R and A on a HX line.");
        o.thick = true;
        if (!o.raise && !keep) o.raise = rc.command_raise;
      } else if (create_tin) {
        o.z = r.number(0, true);
        if (s.n_attributes >= 2) o.width = r.number(1, false);
        o.merge = true;
        if (obj.is_region && obj.nr >= 2)
          reader_fatal("ERROR 2226 - Multiple region objects not supported for Read GIS Shape commands.");
      } else if (rc.kind != LayerKind::ZShape) {
        // Must be set before shape_kind_object, which may turn it off for an object without an
        // invert or for a bridge route but does not turn it on.
        o.sets_zpts = !(rc.count_only && rc.sgs_mode);
        if (!shape_kind_object(rc, r, line, n)) continue;
        if (obj.is_region && obj.nr >= 2)
          reader_fatal("ERROR 2226 - Multiple region objects not supported for Read GIS Shape commands.");
        for (const Part& p : parts) process_part(rc, p, obj.is_region);
        if (rc.n > 0) report_line_object(rc);
        continue;
      } else {
        o.z = r.number(0, true);
        o.dz = r.number(1, false);
        o.width = r.number(2, false);
        o.options = r.text(3, 100);
        if (line && str_contains_nocase(o.options, "TIN")) continue;  // a TIN line, used before
        shape_options(rc, obj.is_region);
        // The command's action applies only when the object names none, so an ADD object under a
        // RAISE command still adds.
        if (!o.raise && !o.lower && !o.add) {
          o.raise = rc.command_raise;
          o.lower = rc.command_lower;
        }
        if (obj.is_region && obj.nr >= 2)
          reader_fatal("ERROR 2226 - Multiple region objects not supported for Read GIS Shape commands.");
        // Follows the class by width, so wide lines are not affected.
        if (line && o.not_wide && !o.thick && gc::kgc_run_state().thin_line_as_thick) {
          o.thick = true;
          o.width = 0.0;
        }
        // The same order as plane_of in the FC shapes: 1 ADD, 2 plain, 3 LOWER, 4 RAISE. An object
        // with ADD and RAISE goes to plane 1.
        o.plane = o.add ? 1 : (!o.raise && !o.lower) ? 2 : o.lower ? 3 : 4;
      }
      // HX lines have just two planes. Z lines and Create TIN objects keep plane 1 from the fresh
      // object state.
      if (rc.kind == LayerKind::HxLine) o.plane = o.raise ? 2 : 1;
      // A sub-grid counting pass collects counts and must not set elevations; in all other cases
      // the flag is on.
      o.sets_zpts = !(rc.count_only && rc.sgs_mode);
      for (const Part& p : parts) process_part(rc, p, obj.is_region);
      if (rc.n > 0) report_line_object(rc);
    }
    core::console_line(core::pad_left(int_text(object), 8) + " objects processed.");
  }
}

// ---- the call -----------------------------------------------------------------------------------

void run(ReaderCall& rc) {
  // One pass for reading and counting alike: settle the kind and options, size the planes, open
  // layers, read points, use TIN lines, process the objects, then apply the planes. Most steps
  // depend on state left by the one before, so they cannot be swapped freely.
  gc::GeometryLayerCall& call = *rc.call;
  GeometryLayerModule& m = geometry_layer_module();
  core::startup_timer_stage("Start Read Geometry GIS File " + trimmed(call.command));
  rc.kind_word = trimmed(call.kind);
  rc.kind = LayerKind::ZLine;
  m.label = rc.kind_word.substr(0, 16);
  int planes = 1;
  // A word found in no row keeps the Z line kind, one plane and a label made from the word itself,
  // cut to 16 characters.
  for (const KindRow& k : kKinds)
    if (rc.kind_word == k.word) {
      rc.kind = k.kind;
      m.label = k.label;
      planes = k.planes;
    }
  if (gc::kgc_run_settings().sgs_active) {
    // These two kinds end the run under sub-grid sampling before any layer is opened.
    if (rc.kind == LayerKind::HxLine || rc.kind == LayerKind::FcS1)
      reader_fatal("ERROR 3517 - " + m.label + " not supported yet in SGS. Please contact " + std::string(core::kSupportContact));
    const bool original = core::str_equal_nocase(rc.kind_word, "ORIGINAL");
    rc.sgs_mode = rc.kind == LayerKind::ZShape || rc.kind == LayerKind::LayeredFcS1 || rc.kind == LayerKind::Variable ||
                  rc.kind == LayerKind::Route || original;
    if (rc.sgs_mode) m.label = (m.label + " SGS").substr(0, 16);
  }
  // Shape kinds: the trigger table starts empty, the sub-grid counter at 0 when counting and
  // at the module's count when reading, and a route command has a route table to fill.
  rc.triggers.clear();
  rc.sgs_count = rc.count_only ? 0 : sgs_point_list().counter;
  // A route command called without a table gets a scratch one, emptied each time so that routes of
  // an earlier command are not counted again. The call keeps pointing at it afterwards, so its
  // content lasts only until the next such call on the same thread.
  if (rc.kind == LayerKind::Route && call.route_table == nullptr) {
    static thread_local gc::RouteTable scratch;
    scratch = gc::RouteTable{};
    call.route_table = &scratch;
  }
  // Taken before any layer is read, so routes added by this command can be told from earlier ones.
  if (call.route_table != nullptr) rc.n_routes_before = call.route_table->count();
  // RAISE is missing here because both branches below set it: z_line_options from the command, the
  // shape branch to false.
  m.lower = m.add = m.z_line_mode = false;
  m.zero_z_found = false;
  rc.command_raise = rc.command_lower = false;
  rc.n_passes = 1;
  const commands::ControlSettings& cs = commands::control_settings();
  // Settings below 1000 are lifted to 1000, so a small or unset limit cannot block ordinary
  // layers.
  rc.max_points = std::max(cs.limits.maximum_points, 1000);
  rc.max_vertices = std::max(cs.limits.maximum_vertices, 1000);
  rc.method_cd = cs.interface.line_cell_selection_c;
  // Method D counts only when C is on as well; shape kinds need both.
  rc.method_d = rc.method_cd && cs.interface.line_cell_selection_d;
  frame_from_domain(rc);
  if (rc.kind == LayerKind::ZLine) {
    z_line_options(rc);
  } else {
    if (!rc.method_d)
      reader_fatal("ERROR 2220 - Read MI/GIS Shape commands can only be used if \"Z Line Cell Selection == Method D\".",
                   "See manual for more information.");
    m.raise = false;
    rc.cc = rc.hx = false;
    rc.n_passes = planes;
    const std::string& cmd = call.command;
    // Create TIN, variable Z and FC commands take no action from the command text, and LOWER on
    // the command is honoured for Z shapes alone.
    if (rc.kind == LayerKind::HxLine || rc.kind == LayerKind::ZShape || rc.kind == LayerKind::Route)
      rc.command_raise = str_contains_nocase(cmd, "MAX") || str_contains_nocase(cmd, "RIDGE") || str_contains_nocase(cmd, "RAISE");
    if (rc.kind == LayerKind::ZShape)
      rc.command_lower = str_contains_nocase(cmd, "MIN") || str_contains_nocase(cmd, "GULLY") || str_contains_nocase(cmd, "LOWER");
  }
  // Needs ni and nj from frame_from_domain and the plane count from the kind table; the planes
  // must exist before they are initialised.
  rc.planes.allocate(rc.ni, rc.nj, planes);
  initialise_work_planes(rc);
  {
    open_layers(rc);
    read_points(rc);
    // TIN lines are used after the points are read, when the flag is known, and before the object
    // pass, which skips them.
    if (rc.tin_lines_found) {
      GeometryLayerExtensions& ext = geometry_layer_extensions();
      core::need(ext.tin_lines, "TIN lines are")(rc);
    } else if (rc.is_region_kind()) {
      core::write_console_and_log(call.log_unit, "");
      core::write_console_and_log(call.log_unit, "No TIN Lines found.");
    }
    const char* banner = rc.kind == LayerKind::CreateTin ? "Processing Create TIN objects..."
                         : rc.kind == LayerKind::Route   ? "Processing Read GIS Route lines..."
                         : rc.kind == LayerKind::ZLine || rc.kind == LayerKind::HxLine
                             ? "Processing Read GIS Z Line lines..."
                             : "Processing Read GIS Shape objects...";
    core::write_console_and_log(call.log_unit, banner);
    object_pass(rc);
    // Tested once all objects are done, so every zero point found has been reported before the run
    // ends.
    if (m.zero_z_found && gc::kgc_run_state().zero_zpt_is_error)
      reader_fatal("ERROR 2049 - Z values equal to zero were found.  View _messages layer.",
                   "Use \"Zero Z Point == WARNING\" in .kgc file to change to WARNING and use the zero value.");
    // Objects write to the work planes first and the results reach the element grids here. A
    // counting pass leaves this out and so does not apply them.
    if (!rc.count_only) apply_work_planes(rc);
    if (rc.count_only && rc.sgs_mode) sgs_point_list().counter = rc.sgs_count;
  }
  // Closes all opened layers; the messages and reports above that end the run do not come this
  // far.
  for (int n = 1; n <= kMaxLayers; ++n) {
    LayerSlot& s = rc.layers[static_cast<std::size_t>(n)];
    if (s.present && s.id > 0) gis::gisCloseLayer(s.id);
  }
  core::startup_timer_stage("End Read Geometry GIS File " + trimmed(call.command));
}

}  // namespace

// All working state is local to the call, so nothing but the module state and what the call points
// to outlasts it.
void read_geometry_gis_layer(gc::GeometryLayerCall& call) {
  ReaderCall rc;
  rc.call = &call;
  run(rc);
}

// Runs the same pass in count mode, so the counts follow the rules used for reading and a change
// to the pass changes both. The results come back through the reference arguments and the return
// value.
std::int32_t count_geometry_layer(const std::string& command, const std::string& value, int log_unit,
                                  const std::string& mode, std::int32_t& sgs_points, std::int64_t& route_cells,
                                  std::int64_t& longest_route) {
  gc::GeometryLayerCall call;
  call.value = value;
  call.command = command;
  call.log_unit = log_unit;
  call.kind = mode;
  const gc::KgcRunSettings& ks = gc::kgc_run_settings();
  // A current domain below 1 is taken as 1. Without a control file for it the folder stays empty
  // and layer names are used without one.
  const auto file = ks.kgc_file_name.find(std::max(gc::domains_2d().current, 1));
  if (file != ks.kgc_file_name.end()) call.folder = trimmed(core::path_folder(file->second));
  // A table of its own keeps the counted routes out of the caller's tables; it lives until the
  // totals below are taken.
  gc::RouteTable routes;  // the routes this command defines
  call.route_table = &routes;
  ReaderCall rc;
  rc.call = &call;
  rc.count_only = true;
  run(rc);
  sgs_points = rc.sgs_count;
  route_cells = 0;
  longest_route = 0;
  // The first entry of each record is its cell count: routes of 12 and 30 cells give a total of 42
  // and a longest of 30.
  for (const auto& r : routes.records) {
    route_cells += r[0];
    longest_route = std::max<std::int64_t>(longest_route, r[0]);
  }
  // What is returned depends on the kind: the number of routes, the sub-grid points for a Z shape,
  // or the length of the kind's own list.
  if (rc.kind == LayerKind::Route) return routes.count();
  return rc.kind == LayerKind::ZShape ? rc.sgs_count : rc.list_count;
}

}  // namespace kivran::elevation
