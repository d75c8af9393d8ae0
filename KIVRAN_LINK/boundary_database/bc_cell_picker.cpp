/*
 * Turns the raw objects of a 2d_bc layer into boundary objects with usable vertices, a read
 * attribute record and, for the grid's readers, cells of the current 2D domain; it also walks
 * given shapes over the grid's cells. next_bc_object drives the reading: it filters an object by
 * the reader's rules, settles its geometry, reads its record, inserts points along 2D lines and
 * last looks up the cells, so that inserted points get cells as well. The reader's state
 * (BcObjectRead) is shared by these steps and carries the region grids, the error flag and the end
 * of the layer from call to call. Some faults end the run on the spot, others only set error_flag.
 */
#include "boundary_database/bc_cell_picker.h"

#include <cmath>
#include <string>

#include "boundary_database/bc_messages.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "gis/gis_layer_table.h"
#include "gis_objects/bc_cell_picker.h"
#include "gis_objects/cell_selection.h"
#include "gis_objects/domain_2d.h"
#include "gis_objects/lookup_routines.h"
#include "gis_objects/read_next_object.h"
#include "gis_objects/read_settings.h"

namespace kivran::boundary_database {

namespace {

// A spacing at or below this leaves a 2D line as read, which also keeps the divisor in densify
// well away from zero.
constexpr double kMinInterfaceSpacing = 0.1;

std::string int_text(int v) { return std::string(core::trim(core::int_to_text(v))); }

[[noreturn]] void located_fatal(BcObjectRead& r, std::string_view line1, std::string_view line2, double x, double y) {
  r.error_flag = true;
  core::post_message(1, line1, line2, {}, x, y);
  core::gis_exits();
}

// Inserts points so that no stretch of the line is longer than d.
void densify(BcObjectRead& r, BcObject& o, double d) {
  // k is the end vertex of the segment under test, so a line with fewer than two vertices is left
  // alone.
  std::size_t k = 1;
  while (k < o.x.size()) {
    // Copies, not references: the insertions below may move the vectors' storage.
    const double x0 = o.x[k - 1], y0 = o.y[k - 1], x1 = o.x[k], y1 = o.y[k];
    const double length = gis::geom_distance(static_cast<real>(x0), static_cast<real>(y0), static_cast<real>(x1),
                                             static_cast<real>(y1));
    // The 0.001 taken off keeps a segment that is an exact multiple of d from getting a point too
    // many: length 10 with d = 5 gives 9.999 / 5, so m = 1 and two pieces of 5. A zero length
    // gives m = 0.
    const int m = static_cast<int>((length - 0.001) / d);
    if (m > 0) {
      if (static_cast<long long>(o.x.size()) + m > kBcObjectCapacity)
        located_fatal(r, "ERROR 2144 - Exceeded number of allowable vertices while inserting additional points",
                      "along a 2D2D interface line" + gis::support_request(), x0, y0);
      std::vector<double> ax, ay;
      for (int s = 1; s <= m; ++s) {
        ax.push_back(x0 + s * (x1 - x0) / (m + 1));
        ay.push_back(y0 + s * (y1 - y0) / (m + 1));
      }
      const auto at = static_cast<std::ptrdiff_t>(k);
      o.x.insert(o.x.begin() + at, ax.begin(), ax.end());
      o.y.insert(o.y.begin() + at, ay.begin(), ay.end());
      // Moves k past the new points to the old end vertex; the step below then goes to the next
      // old segment, and the new pieces are not tested again.
      k += static_cast<std::size_t>(m);
    }
    ++k;
  }
}

// Wind objects and code regions take the first cell twice.
void two_origin_cells(BcObject& o) {
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  // Both entries are cell (1, 1) at the same position whatever the object's own geometry, so such
  // an object is not passed over for lying outside the domain.
  o.vertices.assign(2, WalkVertex{1, 1, dom.cell_a, dom.cell_b});
}

// The cells of the region's polygons. Cells beyond the grid are not returned.
void region_cells(BcObjectRead& r, BcObject& o) {
  const gis_objects::Domain2D& dom = gis_objects::domain_2d();
  const int n = static_cast<int>(o.x.size());
  std::vector<real> u(o.x.size()), v(o.x.size());
  for (int k = 0; k < n; ++k) {
    double lu, lv;
    dom.to_local(o.x[k], o.y[k], lu, lv);
    u[k] = static_cast<real>(lu + dom.cell_a / 2);
    v[k] = static_cast<real>(lv + dom.cell_b / 2);
  }
  const std::vector<int>& rings = o.item.ring_ends;
  const gis::GridWindow w = gis::fill_grid_inside_polygon_op(
      r.region_flags, r.region_work, dom.nx, dom.ny, static_cast<real>(dom.cell_a), static_cast<real>(dom.cell_b), 0,
      0, true, gis::FillValue{}, u.data(), v.data(), n, rings.data(), static_cast<int>(rings.size()));
  // Tested on the fill's own count, so flagged cells beyond the rows and columns still count
  // towards the limit here.
  if (w.count > kBcObjectCapacity)
    located_fatal(r, "ERROR 2540 - Exceeded number of cells within 2D boundary region.", {}, o.x[0], o.y[0]);
  // count starts from the fill's figure and drops by one for each cell beyond the grid, while
  // vertices grows by one for each cell kept; the two must agree at the end, or the internal error
  // is raised.
  int count = w.count;
  o.vertices.clear();
  for (int i = w.i_low; i <= w.i_high; ++i)
    for (int j = w.j_low; j <= w.j_high; ++j) {
      // A reference into the caller's grid: a flag beyond the rows and columns is cleared there
      // too, so the grid and the cell list select the same cells.
      std::uint8_t& flag = r.region_flags[core::index0(i) + core::index0(j) * static_cast<std::size_t>(dom.nx)];
      if (flag != 1) continue;
      if (i > dom.n_rows || j > dom.n_cols) {
        flag = 0;
        --count;
        continue;
      }
      o.vertices.push_back({i, j, 0.0, 0.0});
    }
  // Only SX falls back on the region's centre. A region of another type can leave here with an
  // empty list, and grid_object_cells still returns it as taken.
  if (count == 0 && core::iequals(core::trim(o.bc.type), "SX")) {
    double lu, lv;
    dom.to_local(o.item.cx, o.item.cy, lu, lv);
    // Rows follow the second local coordinate and columns the first: with cell_a = 10, lu = 25
    // gives column 3.
    const int i = core::trunc_index(lv / dom.cell_b) + 1, j = core::trunc_index(lu / dom.cell_a) + 1;
    // The check is asked not to report and its flag goes to a local, because a centre outside the
    // domain is reported by ERROR 2541 instead.
    bool unused = false;
    if (!gis_objects::check_cell_in_domain(r.log_unit, i, j, gis_objects::kNoCoordinate, gis_objects::kNoCoordinate,
                                           "XXXX", false, unused))
      located_fatal(r, "ERROR 2541 - SX polygon selects no cells.", {}, o.x[0], o.y[0]);
    // The centre's cell is flagged as well, to keep the caller's grid in step with the list.
    r.region_flags[core::index0(i) + core::index0(j) * static_cast<std::size_t>(dom.nx)] = 1;
    o.vertices.assign(1, WalkVertex{i, j, 0.0, 0.0});
    count = 1;
    if (r.report_centroid)
      core::post_message(1, "CHECK 2541 - SX polygon selects no cells, centroid used.", {}, {}, o.x[0], o.y[0]);
  }
  if (count != static_cast<int>(o.vertices.size())) {
    r.error_flag = true;
    gis::gis_internal_error_message("kdrdmi[count!=nnmg]");
  }
  core::console_line("Region (" + core::pad_left(int_text(n), 6) + " vertices /" +
                     core::pad_left(int_text(static_cast<int>(rings.size())), 3) + " polygons) assigned to " +
                     core::pad_left(int_text(static_cast<int>(o.vertices.size())), 6) + " cells");
}

}  // namespace

// A section takes precedence over vertices and walk. The number given to visit differs between the
// two: for a section it is a running count of the cells from 1, otherwise the segment the walk
// reports. A shape without vertices or walk settings is walked with an empty list or default
// settings.
int GridCellPicker::pick(const BcShape& shape, const std::function<bool(const BcCell&, int)>& visit) {
  static const std::vector<WalkVertex> kNone;
  static const WalkSettings kPlainWalk;
  if (shape.section != nullptr) {
    int entry = 0;
    return gis_objects::section_cells(*shape.section, [&](const BcCell& c) { return visit(c, ++entry); });
  }
  const std::vector<WalkVertex>& vertices = shape.vertices != nullptr ? *shape.vertices : kNone;
  return walk_object_cells(shape.walk != nullptr ? *shape.walk : kPlainWalk, vertices, shape.region,
                           [&](const Cell& c, int segment) { return visit(BcCell{c.first, c.second}, segment); });
}

bool GridCellPicker::point_cell(double x, double y, BcCell& cell) {
  const SizingGrid& g = grid_;
  // Shifts the point to the grid's origin and turns it back by the grid's angle. At an angle of 90
  // degrees a point 5 above the origin gets local coordinates (5, 0). The cell is written even
  // when the result is false.
  const double dx = x - g.x0, dy = y - g.y0;
  const auto [i, j] = cell_of_local(dx * std::cos(g.angle) + dy * std::sin(g.angle),
                                    dy * std::cos(g.angle) - dx * std::sin(g.angle), g.di, g.dj);
  cell = BcCell{i, j};
  return i >= 1 && j >= 1 && i <= g.n_rows && j <= g.n_cols;
}

// Uses the working domain, not grid_, and makes no range test: the result is true for a cell
// outside the rows and columns too.
bool GridCellPicker::vertex_cell(double x, double y, BcCell& cell) {
  double u, v;
  cell = gis_objects::domain_vertex_cell(x, y, u, v);
  return true;
}

namespace {

// The cells of the object's vertices in the current 2D domain (or a region's cells); false
// when it selects none.
bool grid_object_cells(BcObjectRead& r, BcObject& o) {
  const std::string type = core::str_upper(core::trim(o.bc.type));
  // Tested ahead of the region branch, so a WT region needs no region grids.
  if (type == "WT") {
    two_origin_cells(o);
    return true;
  }
  if (o.region) {
    if (type == "CD") {
      two_origin_cells(o);
      return true;
    }
    // Under vertices_as_read an object stays a region even when the reader brought no grids, and
    // that case ends here.
    if (r.region_flags == nullptr || r.region_work == nullptr)
      gis::gis_internal_error("[GridCellPicker: a region without region grids]");
    region_cells(r, o);
    return true;
  }
  const bool report = !(type == "EC" || type == "CN" || type == "IG" || type == "CD");
  o.vertices.clear();
  for (std::size_t k = 0; k < o.x.size(); ++k) {
    double lu, lv;
    const auto [i, j] = gis_objects::domain_vertex_cell(o.x[k], o.y[k], lu, lv);
    // Vertices outside the domain are dropped, so o.vertices can be shorter than o.x and the two
    // must not be indexed together.
    if (gis_objects::check_cell_in_domain(r.log_unit, i, j, o.x[k], o.y[k], "2d_BC", report, r.error_flag))
      o.vertices.push_back({i, j, lu, lv});
  }
  return !o.vertices.empty();
}

// An object of no use to a 2d_bc layer (text, a line of several sections where those are not
// taken): WARNING 2073, or ERROR 2073 and the end of the run under "GIS SUPPORTED OBJECT
// IGNORED == ERROR".
void report_ignored(BcObjectRead& r, const gis_objects::GisItem& it) {
  const BcReaderRules& rules = *r.rules;
  const bool error = gis_objects::object_read_settings().ignored_object_is_error;
  const bool centres = r.region_flags != nullptr || rules.vertices_as_read;
  const std::string text = std::string(error ? "ERROR" : "WARNING") + " 2073 - Object ignored.  " +
                           (centres ? "Only Points, Lines, Polylines & Region Centers used."
                                    : "Only Points, Lines, Polylines, Regions & Region Centers used.");
  const std::string detail = "GIS Object = " + it.type_name;
  if (rules.ignored_objects_unlocated) {
    core::post_message(1, text, detail);
  } else {
    const bool located = !it.parts.empty();
    // The last entry of parts is a 1-based vertex number; an object without parts has no place to
    // show.
    const double lx = located ? it.x[core::index0(it.parts.back())] : core::kNoLocation,
                 ly = located ? it.y[core::index0(it.parts.back())] : core::kNoLocation;
    core::post_message(0, text, detail, {}, lx, ly);
  }
  if (error) {
    r.error_flag = true;
    core::gis_exits();
  }
}

}  // namespace

// Returns one usable object per call and refills the same o; r.rules must not be null. Once false
// has been returned, ended stays set and further calls read nothing.
bool next_bc_object(BcObjectRead& r, BcObject& o) {
  const BcReaderRules& rules = *r.rules;
  const bool region_cells = r.region_flags != nullptr;
  while (!r.ended && gis_objects::next_object_as_read(r.id, o.item)) {
    ++r.items;
    const gis_objects::GisItem& it = o.item;
    // An unread record goes on only where the 2019 fault below will report it; otherwise the
    // object is dropped here.
    if (!it.record_read && (r.quiet || !rules.record_fault_2019)) continue;
    if (it.other || (it.multi_line && !rules.multi_lines_taken)) {
      if (!r.quiet) report_ignored(r, it);
      continue;
    }
    if (rules.vertices_as_read) {
      o.region = it.region;
      o.point = it.point;
      o.x = it.x;
      o.y = it.y;
    } else {
      // Without region grids a region becomes a point at its centre. A point is held as two equal
      // vertices, which densify leaves unchanged because their distance is zero.
      o.region = it.region && region_cells;
      o.point = it.point || (it.region && !region_cells);
      if (o.point) {
        o.x.assign(2, it.cx);
        o.y.assign(2, it.cy);
      } else {
        o.x = it.x;
        o.y = it.y;
      }
    }
    o.vertices.clear();
    if (o.x.empty() && (r.quiet || rules.empty_objects_passed_over)) continue;
    const gis_objects::RecordItems::Status status = gis_objects::read_bc_record(it, o.bc);
    if (rules.record_fault_2019 && !r.quiet &&
        (!it.record_read || it.attributes.size() < static_cast<std::size_t>(kMinBcAttributes) ||
         status != gis_objects::RecordItems::Status::kOk)) {
      core::post_message(1, kBcDataFault);
      core::gis_exits();
    }
    // Without the 2019 rule a bad value stops the run, but a record that runs out still lets this
    // object through: the loop tests ended only before the next read.
    if (!rules.record_fault_2019) {
      if (status == gis_objects::RecordItems::Status::kBadValue)
        gis_objects::gis_error_exit("Reading attribute data in GIS layer.");
      // A record that runs out ends the layer with this object.
      r.ended = status == gis_objects::RecordItems::Status::kMissing;
    }
    if (!rules.vertices_as_read && o.bc.d > kMinInterfaceSpacing && o.x.size() >= 2 &&
        core::str_upper(core::trim(o.bc.type)) == "2D")
      densify(r, o, o.bc.d);
    if (!r.grid_cells || grid_object_cells(r, o)) return true;
    // The object selects no cell in the domain: the next one is sought.
  }
  r.ended = true;
  return false;
}

}  // namespace kivran::boundary_database
