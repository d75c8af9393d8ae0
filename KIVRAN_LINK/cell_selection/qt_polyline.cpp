/*
 * Cuts a polyline at the borders of the mesh-extent polygons and keeps the stretches inside. For
 * each polygon the crossing points are merged into the vertex list, which is then walked with a
 * flag telling whether the line is currently inside. Parts found in several polygons add up in one
 * result. The counting pass and the storing pass share this walk, so both see the same parts.
 */
#include "cell_selection/qt_polyline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "gis/geom_mod.h"

namespace kivran::cell_selection {

void split_polyline_on_mesh(int n, const real* x, const real* y, int& n_parts, QtPolylineParts* out) {
  // The mode is fixed here because n_parts may be overwritten further down.
  const bool counting = n_parts <= 0;
  int found = 0;
  auto start_part = [&](real px, real py) {
    ++found;
    if (counting || out == nullptr) return;
    out->x.push_back({px});
    out->y.push_back({py});
  };
  auto append = [&](real px, real py) {
    if (counting || out == nullptr || out->x.empty()) return;
    out->x.back().push_back(px);
    out->y.back().push_back(py);
  };
  for (const QtExtentPolygon& poly : qt_model().extents) {
    const std::vector<real> px(poly.x.begin(), poly.x.end()), py(poly.y.begin(), poly.y.end());
    const int np = static_cast<int>(px.size());
    if (np == 0) continue;
    const real xmin = *std::min_element(px.begin(), px.end());
    const int* ends = poly.part_ends.data();
    const int nparts = poly.n_parts;
    auto inside = [&](real qx, real qy) { return gis::inside_polygon_yl(qx, qy, px.data(), py.data(), np, xmin, ends, nparts); };

    const int crossings = gis::count_polyline_crossings(x, y, n, px.data(), py.data(), ends, nparts);
    if (crossings < 0) {
      core::post_message(1, "ERROR 2840 - Number of polyline - mesh intersect points is negative");
      core::gis_exits();
    }
    // A line that never crosses the border lies wholly on one side, so its first vertex decides
    // for all of it. Being inside replaces any parts gathered from earlier polygons.
    if (crossings == 0) {
      if (n < 1 || !inside(x[0], y[0])) continue;
      n_parts = 1;
      if (out != nullptr) {
        out->x.assign(1, std::vector<real>(x, x + n));
        out->y.assign(1, std::vector<real>(y, y + n));
      }
      return;
    }
    const int total = n + crossings;
    const real big = std::numeric_limits<real>::max();
    // Slots that stay unfilled hold the largest real, so no vertex can match them in the tolerance
    // test below.
    std::vector<real> cx(static_cast<std::size_t>(crossings), big), cy(cx), mx(static_cast<std::size_t>(total), big), my(mx);
    const int m = gis::polyline_crossings(x, y, n, px.data(), py.data(), ends, nparts, cx.data(), cy.data(), crossings,
                                          total, mx.data(), my.data());
    // Vertex j is 1-based, so index j in the plain array is the vertex after it. Call this only
    // with j below m.
    auto mid_inside = [&](int j) {
      real qx = 0, qy = 0;
      gis::segment_midpoint(core::at1(mx, j), core::at1(my, j), mx[static_cast<std::size_t>(j)],
                            my[static_cast<std::size_t>(j)], qx, qy);
      return inside(qx, qy);
    };
    bool in = m > 0 && inside(mx[0], my[0]);
    if (in) start_part(mx[0], my[0]);
    for (int j = 2; j <= m; ++j) {
      const real vx = core::at1(mx, j), vy = core::at1(my, j);
      // Of vertices closer than 1e-6 only the last is kept, which avoids judging the midpoint of a
      // segment with almost no length. The final vertex is never dropped.
      if (j < m && gis::geom_distance(vx, vy, mx[static_cast<std::size_t>(j)], my[static_cast<std::size_t>(j)]) < real(1e-6))
        continue;
      bool stored = false;
      for (int c = 0; c < crossings; ++c) {
        if (!(std::fabs(vx - cx[static_cast<std::size_t>(c)]) < real(1e-5) && std::fabs(vy - cy[static_cast<std::size_t>(c)]) < real(1e-5)))
          continue;
        if (in) {
          // The line stays inside, so the vertex is left for the append after this loop, which
          // stores it once as an ordinary point.
          if (j < m && mid_inside(j)) continue;  // only touches the boundary
          if (!stored) append(vx, vy);
          stored = true;
          in = false;
        } else if (j == m || mid_inside(j)) {
          start_part(vx, vy);
          stored = true;
          in = true;
        }
      }
      if (in && !stored) append(vx, vy);
    }
  }
  if (counting) n_parts = found;
}

}  // namespace kivran::cell_selection
