// TIN lines of a shape command: every line object of a Create TIN command, and every line
// object of the other region kinds whose Shape_Options name TIN, densified into elevation
// points appended to the call's point table.

#include "elevation/tin_lines.h"

#include <cmath>
#include <optional>

#include "commands/control_settings.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/quadtree_line_walk.h"
#include "geometry_control/kgc_state.h"
#include "gis/gis_exits.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/mif_freeform.h"

namespace kivran::elevation {

namespace {

// Turns shape lines into elevation points in rc.points. read_tin_lines goes through the layers,
// reads each object's sections and record, and has read_values turn the record into level, added
// level, spacing and a TIN flag. process_part then takes each section by itself: it snaps vertices
// to points of the table, inserts points, fills in the open levels and appends the result. The
// table is thus both source and target, and n_break marks its size before the first line. Levels
// are carried with reversed sign, so level 5 is stored as -5.
struct LineValues {
  double z = 0, dz = 0, s = 0;
  bool tin = false;
};

[[noreturn]] void bad_record(const ReaderCall& rc, int object, const std::string& record) {
  reader_fatal("ERROR 2172 - Reading .mid file, kdrdmifblf.  Erroneous line below.",
               "Object " + std::to_string(object) + " of " +
                   std::string(core::trim(rc.layers[static_cast<std::size_t>(rc.slot)].name)),
               "Line = " + std::string(core::trim(record)));
}

// An empty or missing level is an error naming the object; another empty number is 0.
LineValues read_values(const ReaderCall& rc, const std::string& record, int object, int n_attributes) {
  const gis::FreeformItems f = gis::freeform_items(record, 64);
  if (f.malformed) bad_record(rc, object, record);
  auto number = [&](std::size_t k, bool needed) {
    // A record with too few items is an error even for a number that may be left empty.
    if (k >= f.items.size()) bad_record(rc, object, record);
    const std::optional<std::string>& item = f.items[k];
    if (!item || core::trim(*item).empty()) {
      if (needed) bad_record(rc, object, record);
      return 0.0;
    }
    double v = 0;
    if (!core::parse_real(*item, v)) bad_record(rc, object, record);
    return v;
  };
  LineValues v;
  // A Create TIN record starts with the level, followed by the spacing when the layer has two or
  // more attributes. The other kinds hold level, added level, spacing and options, in that order.
  if (rc.kind == LayerKind::CreateTin) {
    v.tin = true;
    v.z = number(0, true);
    if (n_attributes >= 2) v.s = number(1, false);
    return v;
  }
  v.z = number(0, true);
  v.dz = number(1, false);
  v.s = number(2, false);
  if (f.items.size() < 4) bad_record(rc, object, record);
  // Empty options mean that the line is no TIN line. The numbers have been checked by now, so a
  // bad level stops the run for such a line as well.
  v.tin = f.items[3] && core::str_contains_nocase(f.items[3]->substr(0, 100), "TIN");
  return v;
}

// The first breakline point within the snap tolerance along both x and y.
bool snap(ReaderCall& rc, int n_break, bool add, double x, double y, double& value) {
  return snap_to_points(rc, static_cast<std::size_t>(std::max(n_break, 0)), add, x, y, value);
}

// Messages show the true level, so the carried sign is turned back: -12.5 is reported as 12.5.
std::string level_text(double carried) { return std::string(core::trim(core::real_to_text(static_cast<real>(-carried)))); }

void process_part(ReaderCall& rc, const LineValues& lv, std::vector<double> px, std::vector<double> py, int n_break) {
  const int n0 = static_cast<int>(px.size());
  if (n0 < 1) return;
  // Clears the marks an earlier section may have left, so that each section starts snapping
  // afresh.
  for (ElevationPoint& p : rc.points) p.used = false;
  std::vector<double> z(static_cast<std::size_t>(n0));
  std::vector<bool> snapped(static_cast<std::size_t>(n0));
  for (int i = 0; i < n0; ++i) {
    double v = 0;
    const auto k = static_cast<std::size_t>(i);
    snapped[k] = snap(rc, n_break, false, px[k], py[k], v);
    // With reversed signs, raising by dz is a subtraction: level 10, carried as -10, with dz 0.5
    // gives -10.5. The value for an unsnapped vertex is a placeholder; it is replaced below by a
    // neighbour's level, by interpolation or by the flat level.
    z[k] = snapped[k] ? v - lv.dz : -lv.z;
  }
  double s = lv.s;
  // An empty or near-zero spacing takes a default; in the plain case that is half the smaller cell
  // side, so cells of 5 by 4 give 2. A negative spacing is not replaced and leads to no inserted
  // points.
  if (std::fabs(s) < 0.001) {
    if (geometry_control::kgc_run_settings().solver_select == 3 && rc.call->xf_on) {
      core::post_message(1, "WARNING 2843 - The smallest ORTIS mesh size is used to estimate the maximum distance "
                            "between intermediate points.", "", "", px[0], py[0]);
      s = 0.5 * quadtree_finest_cell_size();
    } else {
      s = 0.5 * std::min(rc.dx, rc.dy);
    }
  }
  rc.obj.width = s;
  // Densify each original segment.
  std::vector<double> x, y, zz;
  std::vector<bool> fixed;
  x.reserve(static_cast<std::size_t>(n0));
  for (int i = 0; i < n0; ++i) {
    const auto k = static_cast<std::size_t>(i);
    x.push_back(px[k]);
    y.push_back(py[k]);
    zz.push_back(z[k]);
    fixed.push_back(snapped[k]);
    // The last vertex starts no segment, so vertex k + 1 exists beyond this test.
    if (i + 1 == n0 || !(s > 0.001)) continue;
    const double length = std::hypot(px[k + 1] - px[k], py[k + 1] - py[k]);
    const int m = tin_line_inserts(length, s);
    if (m < 1) continue;
    // Adds up the vertices placed so far, the original ones still to come and the m new ones, so
    // the limit is tested before any is inserted. At the first of 3 vertices with m = 4 that is 1
    // + 2 + 4 = 7.
    if (static_cast<int>(x.size()) + (n0 - i - 1) + m > rc.max_vertices) {
      core::post_message(1, "ERROR 2144 - Exceeded number of allowable vertices while inserting additional points in TIN Line.",
                         "Use kcf command \"Maximum Vertices ==\" to increase.", "Limit = " + std::to_string(rc.max_vertices),
                         px[k], py[k]);
      gis::gisExits();
    }
    for (int q = 1; q <= m; ++q) {
      // m points make m + 1 equal gaps: for m = 3 they lie at 0.25, 0.5 and 0.75 of the segment.
      const double f = static_cast<double>(q) / (m + 1);
      x.push_back(px[k] + f * (px[k + 1] - px[k]));
      y.push_back(py[k] + f * (py[k + 1] - py[k]));
      zz.push_back(0.0);
      fixed.push_back(false);
    }
  }
  const int n = static_cast<int>(x.size());
  bool any = false;
  for (bool f : fixed) any = any || f;
  if (any) {
    // A loose start takes the value of the first snapped vertex along the line; any being true
    // means that there is one.
    if (!fixed[0]) {
      for (int i = 1; i < n; ++i)
        if (fixed[static_cast<std::size_t>(i)]) {
          zz[0] = zz[static_cast<std::size_t>(i)];
          break;
        }
      fixed[0] = true;
      core::post_message(0, "CHECK 2077 - Beginning of 3D TIN breakline is dangling.", {}, "Dangling Elevation = " + level_text(zz[0]),
                         x[0], y[0]);
    }
    const auto last = core::index0(n);
    // Both ends must be fixed before the walk below: its inner loop has no bounds test and relies
    // on the last vertex to stop it.
    if (!fixed[last]) {
      for (int i = n - 2; i >= 0; --i)
        if (fixed[static_cast<std::size_t>(i)]) {
          zz[last] = zz[static_cast<std::size_t>(i)];
          break;
        }
      fixed[last] = true;
      core::post_message(0, "CHECK 2078 - End of 3D TIN breakline is dangling.", {}, "Dangling Elevation = " + level_text(zz[last]),
                         x[last], y[last]);
    }
    int a = 0;
    while (a < n - 1) {
      int b = a + 1;
      double total = std::hypot(x[static_cast<std::size_t>(b)] - x[static_cast<std::size_t>(a)],
                                y[static_cast<std::size_t>(b)] - y[static_cast<std::size_t>(a)]);
      // Holds the open vertices between a and b, each with its distance from a measured along the
      // line; total grows to the whole distance from a to b.
      std::vector<std::pair<int, double>> run;
      while (!fixed[static_cast<std::size_t>(b)]) {
        run.emplace_back(b, total);
        total += std::hypot(x[static_cast<std::size_t>(b + 1)] - x[static_cast<std::size_t>(b)],
                            y[static_cast<std::size_t>(b + 1)] - y[static_cast<std::size_t>(b)]);
        ++b;
      }
      const double za = zz[static_cast<std::size_t>(a)], zb = zz[static_cast<std::size_t>(b)];
      // Linear in distance: between -10 and -12 over a length of 20, a vertex 5 along gets -10.5.
      // When the points all coincide, total is 0 and the mean is used instead of dividing by it.
      for (const auto& [k, d] : run) zz[static_cast<std::size_t>(k)] = total > 0 ? za + (zb - za) * d / total : 0.5 * (za + zb);
      a = b;
    }
  } else {
    // Nothing snapped, so the line lies flat at its own level plus the added one: 3 and 0.5 are
    // stored as -3.5.
    for (double& v : zz) v = -(lv.z + lv.dz);
  }
  for (int i = 0; i < n; ++i) {
    // The limit applies to the whole table, including the points it held before the lines.
    if (static_cast<int>(rc.points.size()) + 1 > rc.max_points)
      reader_fatal("ERROR 2170 - Number of TIN Line points have exceeded limit of allowable points in GIS Shape layer.",
                   "Use kcf command \"Maximum Points ==\" to increase.", "Limit = " + std::to_string(rc.max_points));
    const auto k = static_cast<std::size_t>(i);
    rc.points.push_back({x[k], y[k], zz[k], false});
  }
}

}  // namespace

int tin_line_inserts(double length, double s) {
  if (!(s > 0.001)) return 0;
  // Taking 0.001 off the length keeps an exact multiple from getting one point too many: length 10
  // with s 2.5 gives 3.9996, so 3 points and four gaps of 2.5. Length 10.1 gives 4 points and gaps
  // of 2.02.
  const int m = static_cast<int>((length - 0.001) / s);
  return m > 0 ? m : 0;
}

void read_tin_lines(ReaderCall& rc) {
  const int log = rc.call->log_unit;
  core::write_console_and_log(log, "Processing Shape TIN Line objects...");
  // Taken before any line is added and handed to every snap, so that the points of one TIN line
  // are not offered to the next.
  const int n_break = static_cast<int>(rc.points.size());
  std::string record;
  for (int slot = 1; slot <= kMaxLayers; ++slot) {
    const LayerSlot& s = rc.layers[static_cast<std::size_t>(slot)];
    if (!s.present || s.points_only) continue;
    rc.slot = slot;
    gis::gisGotoBeginningOfData(s.id);
    gis::GisObject obj;
    int object = 0;
    const int capacity = std::min(rc.max_vertices + 1, gis::kMaxGisVertices);
    std::vector<double> bx(static_cast<std::size_t>(capacity) + 1), by(bx.size());
    while (gis::gisObjectType(s.id, obj)) {
      ++object;
      std::vector<std::vector<double>> xs, ys;
      // An object that reports no sections is still read once.
      for (int k = 0; k < std::max(obj.n_sections, 1); ++k) {
        int n = 0;
        double lx = 0, ly = 0, la = 0, ll = 0;
        gis::gisReadObject(s.id, obj, bx, by, capacity, n, lx, ly, la, ll, true);
        xs.emplace_back(bx.begin(), bx.begin() + std::max(n, 0));
        ys.emplace_back(by.begin(), by.begin() + std::max(n, 0));
      }
      const bool has_record = gis::gisReadRecord(s.id, obj, record, gis::kMaxRecordText);
      // Geometry and record have both been read by now, whether or not the object is used, and
      // objects of other types are included in the count shown in error messages.
      if (!has_record || !(obj.is_line || obj.is_pline || obj.is_pline_multiple)) continue;
      const LineValues lv = read_values(rc, record, object, s.n_attributes);
      if (!lv.tin) continue;
      // Sections are separate lines: no level is interpolated across the gap between two of them.
      for (std::size_t p = 0; p < xs.size(); ++p) process_part(rc, lv, xs[p], ys[p], n_break);
    }
  }
  core::write_console_and_log(log, "");
  core::write_console_and_log(log, "Added " + std::to_string(static_cast<long long>(rc.points.size()) - n_break) +
                                       " elevation points from TIN Lines.");
}

}  // namespace kivran::elevation
