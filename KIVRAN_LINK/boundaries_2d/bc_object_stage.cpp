/*
 * Sorts the objects of a boundary layer by type and geometry and hands their cells to the store.
 * object() settles the fields, has them checked, and then either follows the layer walk through
 * walked() and place() or, on the mesh, branches by point, line or region. All picks refill the
 * same cell list, so the store must be given it before the next object. On the mesh the sizing
 * form only counts, and the reading form picks the same shape and checks the result against the
 * count. Faults raise a shared error flag, so later objects are still examined, while a few end
 * the run at once.
 */
#include "boundaries_2d/bc_object_stage.h"

#include <algorithm>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "boundary_database/bc_messages.h"
#include "gis/gis_layer_table.h"

namespace kivran::boundaries_2d {

namespace {

std::string count_text(int n) { return std::string(core::trim(core::int8_to_text(n))); }

[[noreturn]] void internal(const std::string& tag) { gis::gis_internal_error("[ortis_rdbcf - " + tag + "]"); }

void post_no_selection(bool error, const std::string& what, const std::string& label, double x, double y) {
  core::post_message(1, std::string(error ? "ERROR" : "WARNING") + " 2836 - " + what + label, {}, {}, x, y);
}

}  // namespace

bool report_no_selection(const BcStageSettings& s, const std::string& what, const std::string& label, double x,
                         double y, const std::string& detail) {
  // Tested before check_inside_grid, so under this rule an empty selection is an error whatever
  // that setting holds.
  if (s.rules->no_cells_2048) {
    core::post_message(1, "ERROR 2048 - Boundary object does not select any 2D cells.", detail, {}, x, y);
    return true;
  }
  // Setting 0 is silent, 1 posts a warning but returns false, and 2 posts an error and returns
  // true; the callers raise their error flag only on true.
  if (s.check_inside_grid == 0) return false;
  const bool err = s.check_inside_grid == 2;
  post_no_selection(err, what, label, x, y);
  return err;
}

// Only posts the message: nothing is returned and no error flag is touched, so the caller has to
// record the error itself.
void report_no_region_cells(const std::string& label, double x, double y) {
  post_no_selection(true, "No cells selected by region object: ", label, x, y);
}

bool bc_object_admitted(BcObjectFields& f, bool region, const BcStageSettings& s, double x, double y) {
  const boundary_database::BcReaderRules& r = *s.rules;
  if (r.link_regions_refused && region && (f.type == "QT" || f.type == "HX")) {
    core::post_message(1, "ERROR 2242 - Region objects not supported for 2D BC object with type " + f.type, {}, {},
                       x, y);
    core::gis_exits();
  }
  // The slope goes back through f.b into the caller's fields. object() later tests that same value
  // to decide whether an HQ line takes a named curve, so this has to happen before that test. An
  // unchanged slope posts no message.
  const double slope = boundary_database::bc_object_slope(f.type, f.b, f.name, s.blank_hq_slope, r, s.hq_total);
  if (slope != f.b) {
    f.b = slope;
    // The sizing form counts only: the reading that follows says it.
    if (!s.sizing)
      core::post_message(r.blank_hq_slope_logged_only ? -1 : 1, boundary_database::blank_hq_slope_used(f.b), {}, {},
                         x, y);
  }
  // Placed after the slope has been filled in, so an unnamed HQ object is refused only if its
  // slope is still zero or negative at this point.
  if (r.flat_unnamed_hq_refused && f.type == "HQ" && f.b <= 0 && f.name.empty()) {
    core::post_message(1, "ERROR 2234 - HQ boundary has zero slope and a blank boundary name.", {}, {}, x, y);
    core::gis_exits();
  }
  return !boundary_database::report_untyped_object(f.type, f.name, x, y, r);
}

bool BcObjectStage::selection_made(int n, bool line, const BcPlacedObject& o) {
  if (n <= 0) {
    if (report_no_selection(s_,
                            line ? "No cells selected by line object: " : "No cells selected by region object: ",
                            o.label, o.x, o.y))
      error_ = true;
    return false;
  }
  core::console_line(line ? "Line object with type " + o.label + " found " + count_text(n) + " cells."
                          : "Region object " + o.label + " selected " + count_text(n) + " potential cells.");
  // A maximum and not a sum, because the cell list is refilled for each object: selections of 12,
  // 40 and 7 cells need room for 40.
  n_.largest_list = std::max(n_.largest_list, n);
  return true;
}

// Clears the list first, so it holds this shape's cells alone, in the order the picker reports
// them, each with its segment number. The return value is the length of that list.
int BcObjectStage::pick(const gis_objects::BcShape& shape) {
  cells_.clear();
  picker_.pick(shape, [this](const gis_objects::BcCell& c, int segment) {
    cells_.push_back({c.i, c.j, segment});
    return true;
  });
  return static_cast<int>(cells_.size());
}

int BcObjectStage::place(const BcPlacedObject& o, const gis_objects::BcShape& shape, const std::string& detail) {
  const int n = pick(shape);
  if (n > 0) {
    // Compares the kind and not the type read from the layer: a QT line has had its kind set to HX
    // by object() and so goes to hx_line with the others.
    if (o.kind == "HT")
      store_.ht_line(o, cells_);
    else if (o.kind == "HQ")
      store_.hq_line(o, cells_);
    else if (o.kind == "HX")
      store_.hx_line(o, cells_);
    else if (o.kind == "SX")
      store_.sx_cells(o, cells_);
    else
      store_.other_cells(o, cells_);
  }
  const char* what = shape.point    ? "No cell selected by point object: "
                     : shape.region ? "No cells selected by region object: "
                                    : "No cells selected by line object: ";
  // The error flag is only ever raised here; an object that selects cells does not lower it again.
  if (n == 0 && report_no_selection(s_, what, o.label, o.x, o.y, detail)) error_ = true;
  return n;
}

// Builds the shape from the cells of the object's vertices. The shape points at the members
// vertices_ and walk_, which must stay unchanged until placed() has returned. The store hears of
// each object in a fixed order: table rows, ready, the cells by kind, then placed, the last also
// when no cell was found.
void BcObjectStage::walked(const BcPlacedObject& o, const boundary_database::BcObject& r) {
  // A region's vertices are its cells, whose positions along a line no segment needs.
  vertices_.clear();
  for (const gis_objects::WalkVertex& v : r.vertices)
    vertices_.push_back({v.i, v.j, r.region ? 0.0 : v.u, r.region ? 0.0 : v.v});
  // Works on a copy, since the two flags below differ from object to object while the layer's own
  // settings are shared by all of them.
  walk_ = s_.walk ? *s_.walk : gis_objects::WalkSettings{};
  walk_.skip_short_segments = o.kind == "HX" && !r.point && !r.region;
  walk_.point = r.point && !r.region;
  const gis_objects::BcShape shape{r.point, r.region, r.x, r.y, 0, &vertices_, &walk_};
  store_.table_rows(o, o.fields.type);
  store_.ready(o, shape);
  const int n = place(o, shape, s_.no_cells_detail);
  store_.placed(o, shape, n);
}

// Takes one object from its fields to the store. Every early return leaves the object unplaced;
// those that are faults raise the error flag first.
void BcObjectStage::object(const boundary_database::BcObject& r) {
  const gis_objects::GisItem& g = r.item;
  BcPlacedObject o;
  o.fields = bc_object_fields(r.bc, *s_.rules, s_.blank_type);
  // A reference, so the slope written by bc_object_admitted is seen in the tests further down.
  const BcObjectFields& f = o.fields;
  o.label = "BC layer with type: " + f.type;
  // The object's first vertex (on the grid as walked: a region without its own cells is its centre).
  const bool walked_cells = s_.rules->cells_by_layer_walk;
  const std::vector<double>& vx = walked_cells ? r.x : g.x;
  const std::vector<double>& vy = walked_cells ? r.y : g.y;
  if (!vx.empty()) o.x = vx[0];
  if (!vy.empty()) o.y = vy[0];
  if (f.blank_type_used)
    core::post_message(1, "CHECK 2240 - 2D BC object has no Type specified, using default of " + f.shown_type,
                       {}, {}, o.x, o.y);
  // The store is told of the object before its class is looked at, so it also hears of markers,
  // connections and refused types.
  store_.begin(o);
  switch (f.type_class) {
    case BcTypeClass::kRefused:
      core::post_message(1,
                         core::quadtree_unsupported("Boundary type " + f.type +
                                                    " in 2d_bc is not supported for Quadtree"),
                         "GIS Object = " + g.type_name, {}, o.x, o.y);
      error_ = true;
      return;
    case BcTypeClass::kConnection:
      if (s_.sizing) ++n_.connections;
      return;
    case BcTypeClass::kMarker:
      return;
    case BcTypeClass::kBoundary:
      break;
  }
  // On the mesh an object that is neither point nor line is taken as a region.
  if (!bc_object_admitted(o.fields, walked_cells ? r.region : !g.point && !g.line, s_, o.x, o.y)) {
    error_ = true;
    return;
  }
  // Counted once admitted and before any cell is sought, so an object that then selects nothing is
  // still included.
  ++objects_;
  // QT and 2D link lines are HX lines of nodes of their own.
  o.kind = f.qt_line || f.type == "2D" ? "HX" : f.type;
  o.nodes = f.qt_line ? BcVirtualNodes::kLine : f.type == "2D" ? BcVirtualNodes::kEachVertex : BcVirtualNodes::kNone;
  if (walked_cells) {
    o.name = f.name;
    walked(o, r);
    return;
  }
  // HT and QT tables go by the name; an HQ line's curve only when it has no slope of its own.
  const bool named = f.type == "HT" || f.type == "QT" ||
                     (f.type == "HQ" && s_.hq_total && f.b <= 0 && !f.name.empty());
  // Names longer than 32 characters are cut to their first 32 here; on the walked grid the name is
  // kept whole.
  if (named) o.name = f.name.substr(0, std::min<std::size_t>(32, f.name.size()));
  if (o.kind == "HX" && !s_.dynamic_head) gis::gis_internal_error("- Quadtree and static_head");
  const gis_objects::BcShape line{false, false, g.x, g.y, g.first_ring, nullptr};
  const gis_objects::BcShape region{false, true, g.x, g.y, g.first_ring, nullptr};
  if (g.point) {
    if (o.kind == "HX") {
      boundary_database::report_unexpected_geometry("point", o.label, o.x, o.y);
      error_ = true;
      return;
    }
    if (o.kind != "SX") return;
    gis_objects::BcCell c;
    // A cell whose i is 0 counts as not found, even when the picker reports success.
    if (!picker_.point_cell(o.x, o.y, c) || c.i == 0) {
      if (report_no_selection(s_, "No cell selected by point object: ", o.label, o.x, o.y))
        error_ = true;
      return;
    }
    if (s_.sizing) {
      ++n_.n_sx;
      return;
    }
    cells_.assign(1, {c.i, c.j, 1});
    store_.sx_cells(o, cells_);
    return;
  }
  if (g.line) {
    const int n = picker_.count(line);
    if (!selection_made(n, true, o)) return;
    if (o.kind == "HT" || o.kind == "HQ") {
      // HT and HQ count one per line, HX and SX one per cell: a line over 12 cells adds 1 to n_ht
      // but 12 to n_hx.
      ++(o.kind == "HT" ? n_.n_ht : n_.n_hq);
      if (s_.sizing) return;
      if (pick(line) <= 0) internal(o.kind == "HT" ? "htline" : "hqline");
      if (o.kind == "HT")
        store_.ht_line(o, cells_);
      else
        store_.hq_line(o, cells_);
    } else if (o.kind == "HX") {
      n_.n_hx += n;
      if (s_.sizing) {
        if (f.qt_line) {
          ++n_.qt_tables;
          // The row count is wanted only for the longest table; three QT lines with 5, 30 and 12
          // rows call for 30.
          n_.longest_qt = std::max(n_.longest_qt, store_.table_rows(o, "QT"));
        }
        return;
      }
      // The count has already gone into n_hx, so a pick of another length would leave the totals
      // at odds with the cells stored.
      if (pick(line) != n) internal("hxline");
      store_.hx_line(o, cells_);
    } else if (o.kind == "SX") {
      n_.n_sx += n;
      if (s_.sizing) return;
      if (pick(line) != n) internal("sxline");
      store_.sx_cells(o, cells_);
    } else {
      core::post_message(1, core::quadtree_unsupported(
                                "Quadtree does not support processing line geometry for bc type: " + o.label),
                         {}, {}, o.x, o.y);
      core::gis_exits();
    }
    return;
  }
  const int n = picker_.count(region);
  if (o.kind == "HX") {
    boundary_database::report_unexpected_geometry("region", o.label, o.x, o.y);
    error_ = true;
    return;
  }
  if (!selection_made(n, false, o)) return;
  if (o.kind != "SX") return;
  n_.n_sx += n;
  if (s_.sizing) return;
  if (pick(region) != n) internal("sxregion");
  store_.sx_cells(o, cells_);
}

void BcObjectStage::stream_object(const gis_objects::GisItem& g, int order) {
  const std::string label = "Stream object with order: " + count_text(order);
  if (order < 1) return;
  const double x = g.x.empty() ? core::kNoLocation : g.x[0], y = g.y.empty() ? core::kNoLocation : g.y[0];
  int n = 0;
  if (g.point) {
    gis_objects::BcCell c;
    n = picker_.point_cell(x, y, c) && c.i > 0 ? 1 : 0;
    // Without a cell n is 0 and the list is left empty; with one it holds that single cell as
    // segment 1.
    cells_.assign(static_cast<std::size_t>(n), {c.i, c.j, 1});
  } else {
    const gis_objects::BcShape shape{false, !g.line, g.x, g.y, g.first_ring, nullptr};
    n = picker_.count(shape);
    n_.largest_list = std::max(n_.largest_list, n);
    // When the count is 0 the list still holds an earlier object's cells, and the return below
    // keeps them from reaching the store.
    if (n > 0) pick(shape);
  }
  if (n <= 0) {
    if (report_no_selection(s_,
                            g.point  ? "No cell selected by point object: "
                            : g.line ? "No cells selected by line object: "
                                     : "No cells selected by region object: ",
                            label, x, y))
      error_ = true;
    return;
  }
  store_.stream_cells(order, cells_);
}

}  // namespace kivran::boundaries_2d
