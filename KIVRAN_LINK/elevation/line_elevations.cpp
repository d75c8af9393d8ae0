// Line elevations at grid elements and the elevations of an object's vertices.

#include <algorithm>
#include <cmath>
#include <string>

#include "commands/control_settings.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/quadtree_line_walk.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"

namespace kivran::elevation {

namespace {

bool is_null(double s) { return s < kNullBelow; }

std::string fixed(double v, int decimals, int width) { return core::pad_left(core::format_fixed(v, decimals), width); }

}  // namespace

// A point of the Zpt check layer where a line changed element (kind, i, j) by dz, with the
// level stored after the change; the MapInfo symbol shows a raise or a lowering, larger for a
// line that is not wide. On the quadtree only the elements of the level being read are
// drawn: the mesh takes the others from their own levels.
void write_zpt_check_point(ReaderCall& rc, int kind, int i, int j, double u, double v, double dz, double stored_after,
                           bool not_wide) {
  // Layer numbers start at 1, so a lower value means no check layer is open and the shared GIS
  // buffers stay untouched.
  const int layer = rc.call->zpt_check_layer;
  if (layer < 1) return;
  int number = 0;
  if (geometry_control::kgc_run_settings().solver_select == 3 && !quadtree_mesh_number(i, j, kind, number)) return;
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_point = true;
  gis::GisCoords& c = gis::gis_coords();
  c.vertex_count = 1;
  rc.world(u, v, c.x[1], c.y[1]);
  // Levels are stored negated, so the sign is turned back for the record. The dz from
  // combine_shape_level is the old stored level minus the new one, which makes it the rise of the
  // ground: -10 changed to -12 gives 2 and is drawn as a raise.
  std::string rec = fixed(dz, 3, 10) + "," + fixed(-stored_after, 3, 12) + ",\"";
  rec.append(core::trim(rc.call->value)).push_back('"');
  gis::gis_record_text() = rec;
  if (gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo) {
    std::string style;
    if (dz > 0.001)
      style = not_wide ? "Symbol (43,16711935,12,\"MapInfo Symbols\",17,0)" : "Symbol (37,16750640,8,\"MapInfo Symbols\",16,0)";
    else if (dz < -0.001)
      style = not_wide ? "Symbol (44,16776960,12,\"MapInfo Symbols\",17,0)" : "Symbol (38,6356832,8,\"MapInfo Symbols\",16,0)";
    else
      style = "Symbol (51,12632256,8,\"MapInfo Symbols\",16,0)";
    gis::gis_layer_table()[layer].mif.style1 = style;
  }
  gis::gisWriteObject(layer, obj);
  gis::gisWriteRecord(layer, obj);
}

double distance_2d(double x1, double x2, double y1, double y2) { return std::hypot(x2 - x1, y2 - y1); }

// Offers one grid point to the current segment: finds its distance r from the segment and the
// level z at the nearest place on it, then lets the object's raise or lower rule decide. On
// refusal d and t both stay as they were, so points can be offered repeatedly by successive
// segments.
void set_zpt_from_segment(ReaderCall& rc, double u, double v, double& d, double& t, double base) {
  const Segment& s = rc.seg;
  const double len = distance_2d(s.ua, s.ub, s.va, s.vb);
  const double a = distance_2d(s.ua, u, s.va, v);
  const double b = distance_2d(s.ub, u, s.vb, v);
  const double reach = rc.reach + 1.0;
  double pos = 0, r = 0;
  bool in_reach = false;
  // The foot of the perpendicular, measured from the start, follows from the three side lengths.
  // With len 10, a = 5 and b squared = 65 it is (100 + 25 - 65) / 20 = 3, and r is the root of 25
  // - 9, which is 4.
  const double foot = len > 0 ? (len * len + a * a - b * b) / (2 * len) : -1.0;
  if (len > 0 && foot >= 0 && foot < len) {
    pos = foot;
    const double h = a * a - foot * foot;
    // Rounding can leave h slightly below zero for a point on the line, so small values become
    // zero before the root is taken.
    r = h < 1e-6 ? 0.0 : std::sqrt(h);
    in_reach = true;
  } else {
    // Beyond either end, or for a segment of no length, the nearer end counts, and only within
    // reach. The reach does not limit points that lie beside the segment.
    r = std::min({a, b, reach});
    in_reach = std::min(a, b) < reach;
    pos = b < std::min(a, reach) ? len : 0.0;
  }
  // A segment of no length carries its start elevation.
  const double z = len > 0 ? s.za + (s.zb - s.za) * pos / len : s.za;
  if (!in_reach) return;
  const ObjectState& o = rc.obj;
  // Without raise or lower the nearest segment wins, and at equal distance the earlier one stays.
  if (!o.raise && !o.lower) {
    if (r >= d) return;  // a nearer line already set the element
    t = z;
  } else if (o.raise) {
    // The smaller stored number is the higher ground. Against t = -10, z = -12 is taken and z = -9
    // is refused; distance plays no part in this choice.
    if (!(is_null(t) || t >= z)) return;
    t = z;
  } else {
    // A null level lies below kNullBelow, so this comparison also lets an ordinary level fill a
    // null element.
    if (!(z >= t)) return;
    t = z;
  }
  (void)base;
  // Written only once the level is accepted, so d and t describe the same segment.
  d = r;
}

// Combines level c straight into p, without comparing distances. In z_line_mode the module's flags
// decide, otherwise those of the object. Since levels are negated, raising takes the minimum: p =
// -10 and c = -12 give -12 for a raise and -10 for a lowering. Raising needs the null test because
// the marker would win every minimum; lowering does not.
void combine_line_zpt(const ReaderCall& rc, real& p, double c) {
  const GeometryLayerModule& m = geometry_layer_module();
  const bool raise = m.z_line_mode ? m.raise : rc.obj.raise;
  const bool lower = m.z_line_mode ? m.lower : rc.obj.lower;
  if (raise)
    p = is_null(p) ? static_cast<real>(c) : std::min(p, static_cast<real>(c));
  else if (lower)
    p = std::max(p, static_cast<real>(c));
  else
    p = static_cast<real>(c);
}

// Returns whether t was written, and sets dz only in that case. An equal level passes both the
// raise and the lower test, so it counts as a change with dz = 0. With none of the three flags
// set, z replaces t unconditionally.
bool combine_shape_level(real& t, double z, bool add, bool raise, bool lower, double& dz) {
  const double before = t;
  if (add) {
    // A null element stays null: adding to the null marker would make a level of it.
    if (is_null(before)) return false;
    // z is a negated amount here: adding -0.5 to -10 stores -10.5, half a unit higher, and dz is
    // 0.5.
    t = static_cast<real>(before + z);
    dz = -z;
    return true;
  }
  if (raise && !(is_null(before) || before >= z)) return false;
  if (lower && !(z >= before)) return false;
  dz = before - z;
  t = static_cast<real>(z);
  return true;
}

void apply_zpt_value(ReaderCall& rc, double u, double v, real& t, double c, real base, int i, int j, int kind) {
  (void)base;
  // The flags come from the layer module, not from rc.obj as in set_zpt_from_segment. A check
  // point is written only for an element that changed, after t holds its new level.
  const GeometryLayerModule& m = geometry_layer_module();
  double dz = 0;
  if (combine_shape_level(t, c, m.add, m.raise, m.lower, dz))
    write_zpt_check_point(rc, kind, i, j, u, v, dz, t, rc.obj.not_wide);
}

// Takes the first of the leading count points that lies inside a square of half width tol around
// (x, y), not the closest one, so the order of rc.points matters. The comparison is strict, hence
// a tolerance of zero snaps nothing. Without a match, value is left alone.
bool snap_to_points(ReaderCall& rc, std::size_t count, bool add, double x, double y, double& value) {
  const double tol = commands::control_settings().gis.snap_tolerance;
  for (std::size_t k = 0; k < count && k < rc.points.size(); ++k) {
    ElevationPoint& p = rc.points[k];
    if (!(std::fabs(x - p.x) < tol && std::fabs(y - p.y) < tol)) continue;
    // A zero is only reported, as an error or a warning by the run state; the point still snaps
    // and its zero is returned. With add a zero is a plain "no change" and passes silently.
    if (!add && std::fabs(p.value) < 1e-6) {
      if (geometry_control::kgc_run_state().zero_zpt_is_error) {
        core::post_message(1, "ERROR 2049 - Elevation of point snapped to Z Line is zero.", {}, {}, x, y);
        geometry_layer_module().zero_z_found = true;
      } else {
        core::post_message(1, "WARNING 2049 - Elevation of point snapped to Z Line is zero.", {}, {}, x, y);
      }
    }
    p.used = true;
    value = p.value;
    return true;
  }
  return false;
}

bool snap_vertex_to_points(ReaderCall& rc, double x, double y, double fallback, double& value) {
  if (snap_to_points(rc, rc.points.size(), rc.obj.add, x, y, value)) return true;
  value = fallback;
  return false;
}

// ---- vertex elevations of a line part ------------------------------------------------------

namespace {

// Interpolates the runs of free vertices between fixed ones by distance along the line.
void interpolate_runs(ReaderCall& rc) {
  // Vertices count from 1, and vertex 1 has to be fixed, since each run starts from a fixed vertex
  // k. Free vertices after the last fixed one would keep their old level, so the caller checks
  // both ends first.
  int k = 1;
  while (k < rc.n) {
    int next = k + 1;
    while (next <= rc.n && !rc.fixed[static_cast<std::size_t>(next)]) ++next;
    if (next > rc.n) break;
    if (next > k + 1) {
      double total = 0;
      for (int m = k + 1; m <= next; ++m) total += distance_2d(rc.x[m - 1], rc.x[m], rc.y[m - 1], rc.y[m]);
      double run = 0;
      for (int m = k + 1; m < next; ++m) {
        run += distance_2d(rc.x[m - 1], rc.x[m], rc.y[m - 1], rc.y[m]);
        // Fixed levels -10 and -14 at a distance of 20 give a vertex 5 along the run -10 - 4 * 5 /
        // 20 = -11. If all vertices of the run coincide, there is no distance to divide by and the
        // mean is used.
        rc.z[m] = total > 0 ? rc.z[k] + (rc.z[next] - rc.z[k]) * run / total : 0.5 * (rc.z[k] + rc.z[next]);
      }
    }
    k = next;
  }
}

std::string elevation_text(double e) { return std::string(core::trim(core::real_to_text(static_cast<real>(e)))); }

}  // namespace

// Fills rc.z with negated levels for the whole part and rc.fixed with the vertices that took
// theirs from a point. Returns false only for an HX line without a snapped vertex, which must then
// leave the elevations alone.
bool set_vertex_elevations(ReaderCall& rc) {
  ObjectState& o = rc.obj;
  for (ElevationPoint& p : rc.points) p.used = false;
  bool any = false;
  for (int i = 1; i <= rc.n; ++i) {
    double v = 0;
    const bool snapped = snap_vertex_to_points(rc, rc.x[i], rc.y[i], -o.z, v);
    // Subtracting dz from a negated level raises it: -12 with dz = 0.5 becomes -12.5, an elevation
    // of 12.5.
    rc.z[i] = snapped ? v - o.dz : v;
    rc.fixed[static_cast<std::size_t>(i)] = snapped;
    any = any || snapped;
  }
  const bool hx = rc.kind == LayerKind::HxLine;
  if (!any) {
    if (hx) {
      core::post_message(-1, "CHECK 2231 - No ZP points snapped to HX line.  HX line not used to modify Zpts.", {}, {},
                         rc.x[1], rc.y[1]);
      return false;
    }
    return true;  // a 2D line at its own Z (dZ not applied)
  }
  const bool dangling_allowed = (rc.kind != LayerKind::ZShape && rc.kind != LayerKind::CreateTin) ||
                                geometry_control::kgc_run_state().allow_dangling_z_line;
  if (dangling_allowed) {
    const bool quiet = rc.kind == LayerKind::FcS2 || rc.kind == LayerKind::LayeredFcS2;
    // At least one vertex is snapped by now, so the search finds a level to carry back to the
    // start. Marking the vertex fixed lets the interpolation below run from it.
    if (!rc.fixed[1]) {
      for (int i = 2; i <= rc.n; ++i)
        if (rc.fixed[static_cast<std::size_t>(i)]) {
          rc.z[1] = rc.z[i];
          rc.fixed[1] = true;
          break;
        }
      if (!quiet)
        core::post_message(-1, hx ? "CHECK 2077 - Beginning of 3D HX breakline is dangling."
                                  : "CHECK 2077 - Beginning of 3D line is dangling.",
                           "Dangling Value = " + elevation_text(-rc.z[1]), {}, rc.x[1], rc.y[1]);
    }
    const auto last = static_cast<std::size_t>(rc.n);
    if (!rc.fixed[last]) {
      for (int i = rc.n - 1; i >= 1; --i)
        if (rc.fixed[static_cast<std::size_t>(i)]) {
          rc.z[last] = rc.z[static_cast<std::size_t>(i)];
          rc.fixed[last] = true;
          break;
        }
      if (!quiet)
        core::post_message(-1, hx ? "CHECK 2078 - End of 3D HX breakline is dangling." : "CHECK 2078 - End of 3D line is dangling.",
                           "Dangling Value = " + elevation_text(-rc.z[last]), {}, rc.x[last], rc.y[last]);
    }
  }
  // A fixed start and end bound every free vertex, which is what interpolate_runs needs; with two
  // vertices nothing lies between them.
  if (rc.fixed[1] && rc.fixed[static_cast<std::size_t>(rc.n)]) {
    if (rc.n >= 3) interpolate_runs(rc);
    return true;
  }
  const std::string level = "2D Line Elevation = " + elevation_text(o.z + o.dz);
  if (!rc.fixed[1])
    core::post_message(-1,
                       "WARNING 2075 - 3D breakline with snapped point(s) does not have a point at its start.  2D line "
                       "assumed.",
                       level, {}, rc.x[1], rc.y[1]);
  if (!rc.fixed[static_cast<std::size_t>(rc.n)])
    core::post_message(-1,
                       "WARNING 2076 - 3D breakline with snapped point(s) does not have a point at its end.  2D line "
                       "assumed.",
                       level, {}, rc.x[rc.n], rc.y[rc.n]);
  // The snapped levels are dropped as well, so the line is flat at its own elevation, here with dz
  // applied.
  for (int i = 1; i <= rc.n; ++i) rc.z[i] = -(o.z + o.dz);
  return true;
}

}  // namespace kivran::elevation
