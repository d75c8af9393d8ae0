// The element lists of the shape layers and the per-face values they carry.

#include "elevation/element_stores.h"

#include <cmath>
#include <cstdlib>
#include <new>
#include <string>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/quadtree_line_walk.h"
#include "elevation/z_routes.h"
#include "geometry_control/domain_2d.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

namespace gc = geometry_control;

// Each store is a function-local static, built on first use, so code that runs during static
// initialisation can reach it whatever the order of the source files.
ShapeKindSettings& shape_kind_settings() {
  static ShapeKindSettings s;
  return s;
}

ElementStoreLimits& element_store_limits() {
  static ElementStoreLimits l;
  return l;
}

SgsPointList& sgs_point_list() {
  static SgsPointList l;
  return l;
}

HrThinLineLists& hr_thin_line_lists() {
  static HrThinLineLists l;
  return l;
}

HrPolylineStore& hr_polyline_store() {
  static HrPolylineStore s;
  return s;
}

// Registered once at program start; the constant exists only for that side effect. A store added
// to this file needs its reset here too, or its entries and limits carry over into the next run in
// the same process.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  shape_kind_settings().reset();
  element_store_limits().reset();
  sgs_point_list().reset();
  hr_thin_line_lists().reset();
  hr_polyline_store().reset();
});

namespace {

// The read pass may not store more than the count pass found for the same lists: a model
// that changed between the two passes must not write past the tables sized for it.
void check_room(std::size_t size, std::int64_t limit, const char* what) {
  // Called before an entry is added, so a size equal to the limit is already one too many: with a
  // limit of 3 the third entry passes at size 2 and the fourth stops at size 3. A negative limit
  // means no limit.
  if (limit < 0 || static_cast<std::int64_t>(size) < limit) return;
  reader_fatal(std::string("ERROR 2225 - Exceeded the number of ") + what + " counted at set-up.",
               "Check that the GIS layers did not change during the set-up.", "Limit = " + std::to_string(limit));
}

[[noreturn]] void should_not_be_here(const std::string& text, int log_unit, bool to_log) {
  const std::string line = text + std::string(core::kSupportContact);
  if (to_log)
    core::write_console_and_log(log_unit, line);
  else
    core::console_line(line);
  gis::gisExits();
}

}  // namespace

// The element is counted even when the call has no table, so a pass without one still yields the
// count. Otherwise the row joins the cell or face with the object's triggers, repeat and timing
// values.
void store_variable_z_element(ReaderCall& rc, int kind, int i, int j) {
  ++rc.list_count;
  if (rc.call->varz == nullptr) return;
  std::vector<gc::VarZRow>& t = *rc.call->varz;
  check_room(t.size(), element_store_limits().variable_z, "Variable Z Shape elements");
  const KindObject& o = rc.ko;
  gc::VarZRow r;
  r.type = kind;
  r.a[0] = i;
  r.b[0] = j;
  // A trigger1 of 1 or more is a place in the trigger list, counted from 1, and brings that
  // trigger's cell and coordinates. The second trigger is looked at only when the first is a place
  // too.
  if (o.trigger1 >= 1) {
    const TriggerLocation& t1 = core::at1(rc.triggers, o.trigger1);
    r.a[1] = t1.i;
    r.b[1] = t1.j;
    if (o.trigger2 >= 1) {
      const TriggerLocation& t2 = core::at1(rc.triggers, o.trigger2);
      r.a[2] = t2.i;
      r.b[2] = t2.j;
    }
    r.trigger_x = t1.x;
    r.trigger_y = t1.y;
  } else {
    // Below 1 the number is not a place in the list, and it is kept as it stands in the slot that
    // otherwise holds the trigger's row.
    r.a[1] = o.trigger1;
  }
  r.a[4] = o.varz.repeat;
  r.c[0] = o.varz.trigger_value;
  r.c[1] = o.varz.period;
  r.c[2] = o.varz.restore_interval;
  r.c[3] = o.varz.restore_period;
  r.interpolation = o.varz.interpolation;
  t.push_back(r);
}

void store_fc_element(ReaderCall& rc, int kind, int i, int j) {
  ++rc.list_count;
  if (rc.call->fc == nullptr) return;
  std::vector<gc::FcRow>& t = *rc.call->fc;
  check_room(t.size(), element_store_limits().fc, "FC Shape cell sides");
  const KindObject& o = rc.ko;
  gc::FcRow r;
  // One number carries both the object's FC code and the kind of face, as their sum.
  r.type = o.fc_code + kind;
  r.i = i;
  r.j = j;
  r.flc = {o.slot[0], o.slot[1]};
  r.n = o.mannings_n;
  t.push_back(r);
}

namespace {
// The count rises on each call, also when a face is rewritten, so it can exceed the number of rows
// stored. It is an upper bound for the table, not its exact size.
void store_lfc_element(ReaderCall& rc, int kind, int i, int j) {
  ++rc.list_count;
  if (rc.call->lfc == nullptr) return;
  std::vector<gc::LfcRow>& t = *rc.call->lfc;
  const KindObject& o = rc.ko;
  const int code = kind + o.fc_code;
  gc::LfcRow* row = nullptr;
  // A face met again within the last five entries is rewritten, not added twice.
  for (std::size_t back = 0; back < 5 && back < t.size(); ++back) {
    // The search runs back from the newest row: with seven rows it looks at indices 6 down to 2.
    // The type is part of the match, so faces of different kinds at the same i and j stay apart.
    gc::LfcRow& r = t[t.size() - 1 - back];
    if (r.type == code && r.i == i && r.j == j) {
      row = &r;
      break;
    }
  }
  if (row == nullptr) {
    // Only a new row needs room; a rewrite leaves the table's size as it was.
    check_room(t.size(), element_store_limits().layered_fc, "Layered FC Shape cell sides");
    t.emplace_back();
    row = &t.back();
  }
  row->type = code;
  row->i = i;
  row->j = j;
  row->blockage = o.blockage;
  row->flc = o.slot;
  // Here the third value is a factor on depth, not a loss to be shared between faces, so the
  // unscaled value replaces what the slot functions made of it. A factor below 1 brings a message
  // but is still stored.
  if (o.fc_code == 30) {
    row->flc[2] = std::fabs(o.flc[2]);
    if (row->flc[2] < 1.0)
      core::post_message(0, "CHECK 2471 - L3_FLC in METHOD D is a factor to expand L2 + L3 depth. Check if it should be > 1.0.",
                         {}, {}, o.first_x, o.first_y);
  }
}
}  // namespace

void store_lfc_u_element(ReaderCall& rc, int kind, int i, int j) { store_lfc_element(rc, kind, i, j); }
void store_lfc_v_element(ReaderCall& rc, int kind, int i, int j) { store_lfc_element(rc, kind, i, j); }

// Appends one element to its route's list. Nothing happens without a table or with a route number
// outside 1 to the count. A bridge's elevation is stored with its sign turned.
void store_route_element(ReaderCall& rc, int kind, int i, int j) {
  gc::RouteTable* t = rc.call->route_table;
  if (t == nullptr || rc.ko.route < 1 || rc.ko.route > t->count()) return;
  const auto r = core::index0(rc.ko.route);
  std::vector<gc::RouteElement>& list = t->elements[r];
  if (t->max_elements >= 0 && static_cast<std::int64_t>(list.size()) + 1 > t->max_elements) {
    core::console_line(" ");
    should_not_be_here("Should not be here [mERLocs] - please contact ", 0, false);
  }
  gc::RouteElement e;
  e.i = i;
  e.j = j;
  e.kind = kind;
  const gc::KgcRunSettings& ks = gc::kgc_run_settings();
  // With solver 3 the level is that of the quadtree; otherwise the field holds the current
  // domain's number, taken as 1 when no domain is selected.
  e.level = ks.solver_select == 3 ? quadtree_current_level() : std::max(gc::domains_2d().current, 1);
  // A bridge element carries the line's elevation; out of the line's reach it stays null.
  e.value = rc.ko.bridge && rc.ko.route_value > kNullBelow ? -rc.ko.route_value : kNull;
  list.push_back(e);
  // The record's first field is the same one count_route_cell raises in the count pass. Here it is
  // set to the list's length, so it ends as the number of elements really stored.
  t->records[r][0] = static_cast<std::int32_t>(list.size());
}

// Adds one elevation point to the SGS list. A layered FC object without an invert adds none and
// leaves the counters alone, although the count pass has allowed for its points.
void store_sgs_element(ReaderCall& rc, int kind, int i, int j) {
  if (rc.kind == LayerKind::LayeredFcS1 && !rc.ko.invert_set) return;
  SgsPointList& l = sgs_point_list();
  check_room(l.points.size(), element_store_limits().sgs, "SGS Z Shape Zpts");
  int code = kind;
  const bool method_a = shape_kind_settings().sgs_z_shape_line_approach == 1;
  // The sign of the code carries a choice: it is negative for the Variable layer, and under line
  // approach 1 for objects that are marked not wide or have a width above 1e-4. The size of the
  // code is still the kind of point.
  if ((method_a && (rc.obj.not_wide || rc.obj.width > 1e-4)) || rc.kind == LayerKind::Variable) code = -kind;
  l.points.push_back({code, i, j, true, 0.0});
  ++l.counter;
  ++rc.sgs_count;
}

namespace {
// Searches the whole list, so the cost grows with the points stored. The sign takes part in the
// match: a point stored as -3 is not found by a search for 3.
bool sgs_has(int code, int i, int j) {
  for (const SgsPoint& p : sgs_point_list().points)
    if (p.code == code && p.i == i && p.j == j) return true;
  return false;
}

// The value that the thin-line lists hold: the line's height above the base, or null below it.
double hr_value(double w, double b) { return b - w >= 0 ? b - w : kNull; }

// Gives the pair of keys that identifies a place in the thin-line lists: the mesh number and 1 for
// solver 3, otherwise i and j. False means the quadtree has no mesh number there, and the callers
// then store nothing.
bool hr_keys(int kind, int i, int j, int& k1, int& k2) {
  if (gc::kgc_run_settings().solver_select == 3) {
    int number = 0;
    if (!quadtree_mesh_number(i, j, kind, number)) return false;
    k1 = number;
    k2 = 1;
    return true;
  }
  k1 = i;
  k2 = j;
  return true;
}

// The first entry for a pair of keys stays and later ones are dropped with false, before the
// capacity is looked at. A repeated face or corner therefore never triggers the stop.
template <class Entry>
bool hr_push(ReaderCall& rc, std::vector<Entry>& list, std::size_t capacity, const Entry& e) {
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (it->key1 == e.key1 && it->key2 == e.key2) return false;
  if (capacity != HrThinLineLists::kUncounted && list.size() + 1 > capacity)
    should_not_be_here("Should not be here, n_brk_intrp_zh > m_brk_intrp_zh in [populate_brk_intrp_zh], please contact ",
                       rc.call->log_unit, true);
  list.push_back(e);
  return true;
}

void hr_face(ReaderCall& rc, bool u, int kind, int i, int j, double w, double b) {
  HrFace f;
  if (!hr_keys(kind, i, j, f.key1, f.key2)) return;
  // With b = -10 and w = -11.5 the value is 1.5; with w = -9.5 the difference is -0.5 and the null
  // value is stored instead.
  f.value = hr_value(w, b);
  HrThinLineLists& l = hr_thin_line_lists();
  hr_push(rc, u ? l.u : l.v, u ? l.capacity_u : l.capacity_v, f);
}
}  // namespace

bool sgs_list_has_zc(const ReaderCall&, int i, int j) { return sgs_has(2, i, j); }
bool sgs_list_has_zu(const ReaderCall&, int i, int j) { return sgs_has(3, i, j); }
bool sgs_list_has_zv(const ReaderCall&, int i, int j) { return sgs_has(4, i, j); }

void populate_brk_intrp_zu(ReaderCall& rc, int kind, int i, int j, double w, double b) { hr_face(rc, true, kind, i, j, w, b); }
void populate_brk_intrp_zv(ReaderCall& rc, int kind, int i, int j, double w, double b) { hr_face(rc, false, kind, i, j, w, b); }

// A corner also keeps the two ends of the segment that reached it and the number of its polyline.
// Where two segments meet, the shared corner keeps those of the first one stored.
void populate_brk_intrp_zh(ReaderCall& rc, int kind, int i, int j, double w, double b, double x1, double x2,
                           double y1, double y2) {
  HrCorner c;
  if (!hr_keys(kind, i, j, c.key1, c.key2)) return;
  HrThinLineLists& l = hr_thin_line_lists();
  c.value = hr_value(w, b);
  c.x1 = x1, c.x2 = x2, c.y1 = y1, c.y2 = y2;
  // This number is set by populate_brk_intrp_polyline, so a line must be stored there before its
  // faces are walked, or its corners would name the line before it.
  c.polyline = l.polyline;
  hr_push(rc, l.h, l.capacity_h, c);
}

// For the plain FC layer the values go into the face grids as well as the list, and the grids are
// written even when the call has no list. The layered kind goes into its list alone, and other
// layers store nothing.
void store_fc_face(ReaderCall& rc, int kind, int i, int j) {
  if (rc.kind == LayerKind::FcS1) {
    const bool u = kind == kZU;
    gc::GeometryLayerCall& c = *rc.call;
    // The grids lie in the order v blockage, u blockage, u value, v value, so a u face uses
    // indices 1 and 2 and a v face 0 and 3.
    gc::RealGrid& blockage = c.faces[u ? 1 : 0];
    gc::RealGrid& value = c.faces[u ? 2 : 3];
    if (blockage.contains(i, j)) blockage(i, j) = static_cast<real>(rc.ko.open_area);
    if (value.contains(i, j)) value(i, j) = static_cast<real>(rc.ko.fc_value);
    store_fc_element(rc, kind, i, j);
  } else if (rc.kind == LayerKind::LayeredFcS1) {
    if (kind == kZU)
      store_lfc_u_element(rc, kind, i, j);
    else
      store_lfc_v_element(rc, kind, i, j);
  }
}

// A thick line sets both opposite sides of a cell, so flow across it meets two faces and each
// takes half: 0.4 becomes 0.2, while a thin line keeps 0.4. A negative value is taken whole by its
// size, so -0.3 gives 0.3 on either.
void set_line_fc_slots(ReaderCall& rc, bool thick) {
  for (std::size_t k = 0; k < 3; ++k) {
    const double f = rc.ko.flc[k];
    rc.ko.slot[k] = f <= 0 ? std::fabs(f) : thick ? f * 0.5 : f;
  }
}

void set_width_fc_slots(ReaderCall& rc, double cells) {
  for (std::size_t k = 0; k < 3; ++k) {
    const double f = rc.ko.flc[k];
    rc.ko.slot[k] = f > 0 ? f / cells : std::fabs(f);
  }
}

// A positive value is a loss per unit length here: 0.01 over a length of 20 gives 0.2. A negative
// one is taken by its size, whatever the length.
void set_region_fc_slots(ReaderCall& rc, double length) {
  for (std::size_t k = 0; k < 3; ++k) {
    const double f = rc.ko.flc[k];
    rc.ko.slot[k] = f > 0 ? f * length : std::fabs(f);
  }
}

}  // namespace kivran::elevation

namespace kivran::elevation {

namespace {
bool hr_adjust(const ReaderCall& rc) { return rc.kind == LayerKind::ZShape && shape_kind_settings().hr_thin_line_adjust; }

// Uses the same tests on table and route number as store_route_element, so both passes leave out
// the same elements.
void count_route_cell(ReaderCall& rc) {
  gc::RouteTable* t = rc.call->route_table;
  if (t == nullptr || rc.ko.route < 1 || rc.ko.route > t->count()) return;
  ++core::at1(t->records, rc.ko.route)[0];
  ++rc.route_cells;
}
}  // namespace

void route_line_element(ReaderCall& rc, int kind, int i, int j, double u, double v) {
  if (rc.count_only) return count_route_cell(rc);
  // The bridge's elevation at this point has to be worked out first, since store_route_element
  // reads it from the object.
  if (rc.ko.bridge) rc.ko.route_value = bridge_value_from_segment(rc, u, v);
  store_route_element(rc, kind, i, j);
}

void thick_cell_lists(ReaderCall& rc, int i, int j) {
  // The first cell inside the padding has index 3, so j = 3 gives 0.5 dx, the cell's centre.
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy;
  struct E {
    int kind, i, j;
  };
  // A cell's index names its centre, its far sides and its far corner; the near sides and the
  // other corners belong to the neighbours at i - 1 and j - 1.
  const E nine[9] = {{kZC, i, j},         {kZU, i, j},     {kZU, i, j - 1},     {kZV, i, j},        {kZV, i - 1, j},
                     {kZH, i, j},         {kZH, i, j - 1}, {kZH, i - 1, j - 1}, {kZH, i - 1, j}};
  switch (rc.kind) {
    case LayerKind::Variable:
      if (rc.count_only)
        rc.list_count += 9;
      else
        for (const E& e : nine) store_variable_z_element(rc, e.kind, e.i, e.j);
      break;
    case LayerKind::FcS1:
    case LayerKind::LayeredFcS1:
      // The count allows nine per cell, while the read pass stores just the four sides, so the
      // count is an upper bound.
      if (rc.count_only) {
        rc.list_count += 9;
      } else {
        store_fc_face(rc, kZU, i, j);
        store_fc_face(rc, kZU, i, j - 1);
        store_fc_face(rc, kZV, i, j);
        store_fc_face(rc, kZV, i - 1, j);
      }
      break;
    case LayerKind::Route: route_line_element(rc, kZC, i, j, uc, vc); break;
    default: break;
  }
  if (!rc.sgs_mode) return;
  if (rc.count_only)
    rc.sgs_count += 9;
  else
    for (const E& e : nine) store_sgs_element(rc, e.kind, e.i, e.j);
}

// Handles one face crossed by a thin line; the two index pairs are the corners at the face's ends.
// The count branches and the store branches must change together, since limits come from the first
// and entries from the second.
void thin_face_lists(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2) {
  const double u = kind == kZU ? (j - 2) * rc.dx : (j - 2.5) * rc.dx;
  const double v = kind == kZU ? (i - 2.5) * rc.dy : (i - 2) * rc.dy;
  switch (rc.kind) {
    case LayerKind::Variable:
      // The kind is raised by 10 to tell a thin face from the same face set by a thick line, which
      // is stored with the plain kind.
      if (rc.count_only)
        ++rc.list_count;
      else
        store_variable_z_element(rc, kind + 10, i, j);
      break;
    case LayerKind::FcS1:
    case LayerKind::LayeredFcS1:
      if (rc.count_only)
        ++rc.list_count;
      else
        store_fc_face(rc, kind, i, j);
      break;
    case LayerKind::Route: route_line_element(rc, kind, i, j, u, v); break;
    default: break;
  }
  if (rc.sgs_mode) {
    if (rc.count_only) {
      rc.sgs_count += 3;
    } else {
      store_sgs_element(rc, kind, i, j);
      store_sgs_element(rc, kZH, ci1, cj1);
      store_sgs_element(rc, kZH, ci2, cj2);
    }
  }
  if (!hr_adjust(rc)) return;
  HrThinLineLists& hr = hr_thin_line_lists();
  if (rc.count_only) {
    if (!hr.counting) return;
    ++(kind == kZU ? hr.count_u : hr.count_v);
    // Two corners are counted for each face, though neighbouring faces share one and hr_push
    // stores it once. The corner count can thus exceed what is stored.
    hr.count_h += 2;
    return;
  }
  // The values below are read from the object's plane, so the line's elevations must already be in
  // it for this face and both corners.
  const int k = rc.obj.plane;
  if (kind == kZU)
    populate_brk_intrp_zu(rc, kind, i, j, rc.planes.v(kind, i, j, k), rc.base(kind)(i, j));
  else
    populate_brk_intrp_zv(rc, kind, i, j, rc.planes.v(kind, i, j, k), rc.base(kind)(i, j));
  const Segment& s = rc.seg;
  populate_brk_intrp_zh(rc, kZH, ci1, cj1, rc.planes.v(kZH, ci1, cj1, k), rc.base(kZH)(ci1, cj1), s.xa, s.xb, s.ya, s.yb);
  populate_brk_intrp_zh(rc, kZH, ci2, cj2, rc.planes.v(kZH, ci2, cj2, k), rc.base(kZH)(ci2, cj2), s.xa, s.xb, s.ya, s.yb);
}

// Here the two index pairs are the cells on either side of the face, not its corners: the SGS
// points are two cell centres and the face between them.
void lower_face_lists(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2) {
  if (rc.kind == LayerKind::FcS1 || rc.kind == LayerKind::LayeredFcS1) {
    if (rc.count_only)
      ++rc.list_count;
    else
      store_fc_face(rc, kind, i, j);
  }
  if (!rc.sgs_mode) return;
  if (rc.count_only) {
    rc.sgs_count += 3;
    return;
  }
  store_sgs_element(rc, kZC, ci1, cj1);
  store_sgs_element(rc, kZC, ci2, cj2);
  store_sgs_element(rc, kind, i, j);
}

// Rebuilds a face and its two end corners from the cell centres around them, less the object's dz,
// and sets their d values to 0. With centres of -10 and -12 and a dz of 0.5 the face becomes
// -11.5.
void merged_face_elevations(ReaderCall& rc, int kind, int i, int j, int ci1, int cj1, int ci2, int cj2) {
  const gc::RealGrid& zc = rc.base(kZC);
  const int k = rc.obj.plane;
  auto zc_at = [&](int p, int q) { return zc.contains(p, q) ? static_cast<double>(zc(p, q)) : kNull; };
  // A u face lies between columns j and j + 1, a v face between rows i and i + 1.
  const double face = kind == kZU ? 0.5 * (zc_at(i, j) + zc_at(i, j + 1)) : 0.5 * (zc_at(i, j) + zc_at(i + 1, j));
  rc.planes.v(kind, i, j, k) = face - rc.obj.dz;
  rc.planes.d(kind, i, j, k) = 0;
  for (const auto& [p, q] : {std::pair{ci1, cj1}, std::pair{ci2, cj2}}) {
    const double corner = 0.25 * (zc_at(p, q) + zc_at(p, q + 1) + zc_at(p + 1, q) + zc_at(p + 1, q + 1));
    rc.planes.v(kZH, p, q, k) = corner - rc.obj.dz;
    rc.planes.d(kZH, p, q, k) = 0;
  }
}

// Keeps the vertices of a thin line for the HR output adjustment. The count pass only raises the
// number of lines, and only while counting is switched on; the read pass stores the line and makes
// it the current one.
void populate_brk_intrp_polyline(ReaderCall& rc, bool line) {
  if (!line || rc.kind != LayerKind::ZShape || rc.obj.lower || !shape_kind_settings().hr_thin_line_adjust) return;
  HrPolylineStore& store = hr_polyline_store();
  if (rc.count_only) {
    if (hr_thin_line_lists().counting) ++store.counted;
    return;
  }
  if (store.capacity >= 0 && static_cast<std::int64_t>(store.x.size()) >= store.capacity)
    should_not_be_here(
        "Should not be here, n_brk_intrp_polylines > m_brk_intrp_polylines in [populate_brk_intrp_polyline], please contact ",
        rc.call->log_unit, true);
  // The vertices are numbered from 1 and element 0 is skipped, so the arrays must hold at least n
  // + 1 values.
  const auto first = rc.x.begin() + 1, first_y = rc.y.begin() + 1;
  try {
    store.x.emplace_back(first, first + rc.n);
    store.y.emplace_back(first_y, first_y + rc.n);
    // The corners this line's segments reach name it by its place in the store.
    hr_thin_line_lists().polyline = static_cast<int>(store.x.size());
  } catch (const std::bad_alloc&) {
    reader_fatal("ERROR 3544 - Could not allocate memory (RAM) for HR Thin Z Line Output Adjustment.");
  }
}

}  // namespace kivran::elevation
