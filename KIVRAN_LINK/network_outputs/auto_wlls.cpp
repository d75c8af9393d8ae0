/*
 * Lays out water level lines (WLLs) along one channel, or ties existing ones to it. Create mode
 * appends five-point lines to the table at set places on each segment, and count mode only adds up
 * the room they need. Snap mode first ties lines to the two end nodes and then to the channel
 * between them; that order matters, because a line tied to a node is recognised by its equal node
 * numbers and left out of the crossings. Competing ties are settled through the measures kept in
 * the table, where the smaller value wins, so results carry over from one channel's call to the
 * next.
 */
#include "network_outputs/auto_wlls.h"
// Module data: none.

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "gis/geom_mod.h"
#include "kivran/real.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "network_reader/wll_layer.h"

namespace kivran::network_outputs {

namespace nr = kivran::network_reader;
using gis_objects::WllSet;

namespace {

constexpr double kDeg = 180.0 / 3.14159265358979323846;
constexpr double kMinSegment = 0.0001;
// Stops a WLL from landing on a segment's end vertex, where the next segment places its own first
// one at p = 0.
constexpr double kInside = 0.00001;
constexpr int kAutoPoints = nr::kAutomaticWllPoints;

// Coordinates are narrowed to real before measuring, so lengths have the precision of real
// although they are returned as double.
double distance(double x1, double y1, double x2, double y2) {
  return static_cast<double>(gis::geom_distance(static_cast<real>(x1), static_cast<real>(y1), static_cast<real>(x2),
                                                static_cast<real>(y2)));
}

// Bearing of a segment: clockwise from +y, -180 to 180 degrees.
double bearing(const WllChannel& ch, int k) {
  // Needs k >= 2. The x difference goes first, which measures the angle from +y: a segment towards
  // +x gives 90, one towards -y gives 180.
  return std::atan2(core::at1(ch.x, k) - core::at1(ch.x, k - 1),
                    core::at1(ch.y, k) - core::at1(ch.y, k - 1)) *
         kDeg;
}

// Fills one slot with a line square to bearing theta, centred p along segment k. The caller must
// have grown the table to hold the slot and must pass a segment of non-zero length, since p is
// divided by it.
void place(WllSet& w, int slot, const WllChannel& ch, int k, double p, double along, double theta, double half,
           double depth) {
  const double x0 = core::at1(ch.x, k - 1), y0 = core::at1(ch.y, k - 1);
  const double seg = distance(x0, y0, core::at1(ch.x, k), core::at1(ch.y, k));
  const double cx = x0 + (p / seg) * (core::at1(ch.x, k) - x0);
  const double cy = y0 + (p / seg) * (core::at1(ch.y, k) - y0);
  // Distance from the channel's start as a fraction of its whole length: 30 along a channel of 120
  // gives 0.25.
  core::at1(w.position, slot) = (along + p) / ch.length;
  core::at1(w.us_node, slot) = ch.us_node;
  const double c = std::cos(theta / kDeg), s = std::sin(theta / kDeg);
  // The offset points to the left of the direction of travel. For theta = 0 and half = 5 it is
  // (-5, 0), so the five points run from left to right at x offsets -5.5, -5, 0, 5 and 5.5.
  const double ox = -c * half, oy = s * half;
  const double f[kAutoPoints] = {1.1, 1.0, 0.0, -1.0, -1.1};
  for (int j = 1; j <= kAutoPoints; ++j) {
    w.x(slot, j) = cx + f[j - 1] * ox;
    w.y(slot, j) = cy + f[j - 1] * oy;
    // Only the two outermost points, a tenth beyond the half width, carry the negative depth; the
    // three between them are at 0.
    w.point_value(slot, j) = (j == 1 || j == kAutoPoints) ? -depth : 0.0;
  }
}

void create(const WllChannel& ch, const CreateWllsCall& call, WllSet& w, std::int32_t& wll_count) {
  const int n = static_cast<int>(std::min(ch.x.size(), ch.y.size()));
  // Two WLLs per segment, at its start and middle, plus one near the channel's end: 3 vertices
  // give 2 x 2 + 1 = 5.
  const int reserved = 2 * n - 1;
  const int w0 = wll_count;
  w.grow(w0 + reserved, kAutoPoints);
  // Each reserved slot gets its defaults before any is placed. Segments too short for a WLL leave
  // slots over at the end, and those keep upstream node 0.
  for (int i = w0 + 1; i <= w0 + reserved; ++i) {
    core::at1(w.us_node, i) = 0;
    core::at1(w.ds_node, i) = ch.ds_node;
    core::at1(w.us_channel, i) = ch.channel;
    core::at1(w.ds_channel, i) = ch.channel;
    core::at1(w.channel_share, i) = 0.5;
    core::at1(w.n_points, i) = kAutoPoints;
    core::at1(w.mid_point, i) = 3;
  }
  wll_count = w0 + reserved;
  int slot = w0;
  double along = 0.0;
  for (int k = 2; k <= n; ++k) {
    const double seg =
        distance(core::at1(ch.x, k - 1), core::at1(ch.y, k - 1), core::at1(ch.x, k), core::at1(ch.y, k));
    if (seg > kMinSegment) {
      // The channel's first WLL stands a tenth of the segment in, but at most 2 from the node: at
      // 1 on a segment of 10, at 2 on one of 50.
      double p = k == 2 ? std::min(0.1 * seg, 2.0) : 0.0;
      for (int j = 1; seg - kInside > p; ++j) {
        double theta = bearing(ch, k);
        if (j == 1 && k > 2) {
          // A WLL at an interior vertex takes the mean of the two legs' bearings.
          const double before = bearing(ch, k - 1);
          theta = (theta > 90.0 && before < -90.0) ? (theta + before) / 2.0 + 180.0 : (theta + before) / 2.0;
        }
        place(w, ++slot, ch, k, p, along, theta, call.width / 2.0, call.depth);
        // After the first WLL p moves to the middle, and after the second to the segment's end,
        // which stops the loop. On the last segment it goes to 9 of 10, or 48 of 50, instead, and
        // one more WLL is placed.
        p = (k == n && j == 2) ? std::max(0.9 * seg, seg - 2.0) : j * 0.5 * seg;
      }
    }
    // Skipped short segments count too, so later positions are still measured along the whole
    // polyline.
    along += seg;
  }
  core::console_line("...automatically created " + std::string(core::trim(core::int_to_text(reserved))) + " WLLs");
}

// Ties the WLLs to one end of the channel: vertex `v`, the segment from `a` to `v`.
void snap_end(const WllChannel& ch, const CreateWllsCall& call, WllSet& w, std::int32_t wll_count, bool upstream,
              bool& error, int& count) {
  const int n = static_cast<int>(ch.x.size());
  const int v = upstream ? 1 : n;
  const int a = upstream ? 2 : n - 1;
  const int measure = upstream ? 0 : 1;
  const std::int32_t node = upstream ? ch.us_node : ch.ds_node;
  for (int i = 1; i <= wll_count; ++i) {
    const int np = core::at1(w.n_points, i);
    bool last_snapped = false;
    for (int j = 1; j <= np; ++j) {
      if (!core::snaps(w.x(i, j), w.y(i, j), core::at1(ch.x, v), core::at1(ch.y, v), call.snap_tolerance))
        continue;
      // An outermost point on the node is an error. After the first point the rest of the line is
      // still tried; after the last one the search ends for the remaining WLLs as well.
      if (j == 1 || j == np) {
        core::post_message(1, "ERROR 1031 - End of a WLL cannot snap to 1D node", {}, {}, w.x(i, j), w.y(i, j));
        error = true;
        last_snapped = j == np;
        continue;
      }
      const double angle = static_cast<double>(gis::angle_between_lines(
          static_cast<real>(core::at1(ch.x, a)), static_cast<real>(core::at1(ch.y, a)),
          static_cast<real>(core::at1(ch.x, v)), static_cast<real>(core::at1(ch.y, v)),
          static_cast<real>(w.x(i, 1)), static_cast<real>(w.y(i, 1)), static_cast<real>(w.x(i, np)),
          static_cast<real>(w.y(i, np))));
      // How far the WLL, taken straight from its first to its last point, is from square to the
      // channel's end segment. An angle of 80 gives 10 and replaces an earlier tie at 70, which
      // gave 20.
      const double deviation = std::abs(90.0 - angle);
      if (deviation < core::at1(w.snap_measure, i)[static_cast<std::size_t>(measure)]) {
        core::at1(w.snap_measure, i)[static_cast<std::size_t>(measure)] = deviation;
        // Equal node numbers mark the WLL as tied to a node, which snap_crossings tests for. The
        // channel leaves the node at its upstream end, so there it becomes the WLL's downstream
        // channel, and the reverse at the other end.
        core::at1(w.us_node, i) = node;
        core::at1(w.ds_node, i) = node;
        core::at1(w.position, i) = 1.0;
        (upstream ? w.ds_channel : w.us_channel)[core::index0(i)] = ch.channel;
        core::at1(w.mid_point, i) = j;
        ++count;
      }
      // The first WLL with an inner point on the node ends the search, whether or not it improved
      // on the earlier tie.
      return;
    }
    if (last_snapped) return;
  }
}

// Intersects channel segment k - 1 to k with the WLL's leg p to p + 1. The crossing point is
// written only when the result is true, so a failed first leg leaves cx and cy untouched for the
// second.
bool leg_crossing(const WllChannel& ch, int k, const WllSet& w, int i, int p, double& cx, double& cy) {
  const auto r = [](double v) { return static_cast<real>(v); };
  if (!gis::segments_intersect(r(core::at1(ch.x, k - 1)), r(core::at1(ch.y, k - 1)), r(core::at1(ch.x, k)),
                               r(core::at1(ch.y, k)), r(w.x(i, p)), r(w.y(i, p)), r(w.x(i, p + 1)),
                               r(w.y(i, p + 1))))
    return false;
  real x = 0, y = 0;
  if (!gis::segment_intersection_point_b(r(core::at1(ch.x, k - 1)), r(core::at1(ch.y, k - 1)),
                                         r(core::at1(ch.x, k)), r(core::at1(ch.y, k)), r(w.x(i, p)),
                                         r(w.y(i, p)), r(w.x(i, p + 1)), r(w.y(i, p + 1)), x, y))
    return false;
  cx = static_cast<double>(x);
  cy = static_cast<double>(y);
  return true;
}

void snap_crossings(const WllChannel& ch, const CreateWllsCall& call, WllSet& w, std::int32_t wll_count, bool& error,
                    int& count) {
  const int n = static_cast<int>(ch.x.size());
  double along = 0.0;
  for (int k = 2; k <= n; ++k) {
    const double seg =
        distance(core::at1(ch.x, k - 1), core::at1(ch.y, k - 1), core::at1(ch.x, k), core::at1(ch.y, k));
    for (int i = 1; i <= wll_count; ++i) {
      if (core::at1(w.us_node, i) > 0 && core::at1(w.us_node, i) == core::at1(w.ds_node, i)) continue;
      const int np = core::at1(w.n_points, i);
      double cx = 0.0, cy = 0.0, d = 0.0;
      int centre = 0;
      bool found = false;
      // Two-point and three-point WLLs may cross a segment anywhere, and d is how far the crossing
      // lies from the line's midpoint or middle point. Longer ones must share a vertex with the
      // channel and keep d = 0.
      if (np == 2) {
        found = leg_crossing(ch, k, w, i, 1, cx, cy);
        if (found) d = distance(0.5 * (w.x(i, 1) + w.x(i, 2)), 0.5 * (w.y(i, 1) + w.y(i, 2)), cx, cy);
      } else if (np == 3) {
        found = leg_crossing(ch, k, w, i, 1, cx, cy) || leg_crossing(ch, k, w, i, 2, cx, cy);
        if (found) d = distance(w.x(i, 2), w.y(i, 2), cx, cy);
      } else if (k < n) {
        // Takes the first point within tolerance of vertex k. Only inner vertices are tried: k
        // starts at 2 and stops short of n, as the two ends belong to snap_end.
        for (int j = 1; j <= np && centre == 0; ++j)
          if (gis::same_point_tol(static_cast<real>(w.x(i, j)), static_cast<real>(w.y(i, j)),
                                  static_cast<real>(core::at1(ch.x, k)),
                                  static_cast<real>(core::at1(ch.y, k)),
                                  static_cast<real>(call.snap_tolerance)))
            centre = j;
        if (centre == 1 || (centre > 0 && centre == np)) {
          core::post_message(1, "ERROR 1031 - End of a WLL cannot snap to a 1D channel", {}, {}, w.x(i, centre),
                             w.y(i, centre));
          error = true;
          centre = 0;
        } else if (centre > 0) {
          found = true;
          cx = core::at1(ch.x, k);
          cy = core::at1(ch.y, k);
        }
      }
      // The crossing nearest the WLL's centre wins, across segments and across channels; an equal
      // distance replaces the earlier tie.
      if (!found || error || d > core::at1(w.snap_measure, i)[2]) continue;
      core::at1(w.snap_measure, i)[2] = d;
      core::at1(w.us_node, i) = ch.us_node;
      core::at1(w.ds_node, i) = ch.ds_node;
      core::at1(w.position, i) =
          (along + distance(core::at1(ch.x, k - 1), core::at1(ch.y, k - 1), cx, cy)) / ch.length;
      core::at1(w.us_channel, i) = ch.channel;
      core::at1(w.ds_channel, i) = ch.channel;
      core::at1(w.channel_share, i) = 0.5;
      if (centre > 0) core::at1(w.mid_point, i) = centre;
      if (np == 2 && w.max_points >= 3) {
        // A two-point WLL keeps where it crosses as its third point.
        w.x(i, 3) = cx;
        w.y(i, 3) = cy;
      }
      // Counts ties made, not distinct WLLs: a line tied again to a nearer crossing is counted
      // twice.
      ++count;
    }
    along += seg;
  }
}

}  // namespace

void create_wlls(const WllChannel& ch, const CreateWllsCall& call, WllSet& w, std::int32_t& wll_count,
                 std::int32_t& max_points, bool& error) {
  const int n = static_cast<int>(std::min(ch.x.size(), ch.y.size()));
  if (call.mode != WllMode::snap) {
    const std::int32_t slots = nr::automatic_wll_slots(n, ch.length);
    if (slots == 0) return;
    // Leaves the table untouched and only raises the totals, by the same number of slots that
    // create reserves.
    if (call.mode == WllMode::count) {
      wll_count += slots;
      max_points = std::max(max_points, kAutoPoints);
      return;
    }
    create(ch, call, w, wll_count);
    max_points = std::max(max_points, kAutoPoints);
    return;
  }
  // Without a segment there is neither an end direction nor a crossing to work with.
  if (n < 2) return;
  int count = 0;
  snap_end(ch, call, w, wll_count, true, error, count);
  snap_end(ch, call, w, wll_count, false, error, count);
  snap_crossings(ch, call, w, wll_count, error, count);
  core::console_line("...intersected " + std::string(core::trim(core::int_to_text(count))) + " WLLs");
}

void phase_create_wlls(int channel, char shape, bool culvert, double length, bool& error) {
  nr::Network1d& net = nr::network_1d();
  const nr::Channel1d& c = net.channel(channel);
  WllChannel ch;
  ch.channel = channel;
  ch.length = length;
  ch.x = c.vertex_x;
  ch.y = c.vertex_y;
  ch.us_node = c.us_node;
  ch.ds_node = c.ds_node;
  CreateWllsCall call;
  call.snap_tolerance = nr::one_d_settings().snap_tolerance;
  if (culvert && (shape == 'R' || shape == 'C')) {
    call.mode = WllMode::create;
    // The span covers all barrels side by side: 3 barrels with a first width of 1.2 give 3.6. A
    // positive count factor takes the place of the barrel number, which counts as at least 1.
    const double units = c.count_factor > real(0) ? static_cast<double>(c.count_factor) : std::max(c.barrels, 1);
    if (!c.hw_width.empty()) call.width = static_cast<double>(c.hw_width.front()) * units;
    if (c.hw_level.size() >= 2) call.depth = static_cast<double>(c.hw_level[1] - c.hw_level[0]);
  }
  nr::WllTables& t = nr::wll_tables();
  std::int32_t max_points = t.lines.max_points;
  create_wlls(ch, call, t.lines, net.wll_count, max_points, error);
}

}  // namespace kivran::network_outputs
