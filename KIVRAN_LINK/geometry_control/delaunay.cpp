/*
 * Turns scattered points into three point numbers and three weights per grid cell, working on
 * integer cell indices. Trilist checks sizes and limits, adds the missing corners, then starts
 * from two triangles over the grid rectangle and lets insert_point refine them in one shared work
 * space. The finished triangles are reduced to a symmetric neighbour table, and the caller's
 * triangle list is rebuilt from that table by walking around each point. Cells search the list in
 * order, so its order settles ties on shared edges. Added corners serve the geometry alone: at the
 * end their numbers give way to the nearest input point.
 */
#include "geometry_control/delaunay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <string_view>

#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::geometry_control {

namespace {

// A triangulation of v points with h of them on the hull has 2v - 2 - h triangles. With 100 points
// and at least the four grid corners on the hull that is at most 194, which fits in these 208
// places.
constexpr int kMaxWorkTriangles = 2 * kMaxTrianglePoints + 8;

// Module work space: the triangulation is built here, so nothing is allocated per call.
// Module data: none (every call writes what it reads).
struct TriangulationWork {
  std::array<std::array<int, 3>, kMaxWorkTriangles> tri{};  // counter-clockwise in (n, m)
  int n_tri = 0;
  std::array<bool, kMaxWorkTriangles> in_cavity{};
  // Three edges per triangle is the most a cavity can give, before the shared ones are taken out.
  std::array<std::array<int, 2>, 3 * kMaxWorkTriangles> edges{};
  std::array<int, kMaxTrianglePoints + 1> corner_nearest{};  // by added corner, 1-based
  std::array<bool, kMaxTrianglePoints + 1> left_out{};       // duplicates, by point number
  std::array<int, kMaxTrianglePoints + 2> order{};
  std::array<int, kMaxTrianglePoints + 2> sort_point{};
  std::array<double, kMaxTrianglePoints + 2> sort_angle{};
};
// One instance serves every call, so only one triangulation may be under way at a time.
TriangulationWork& work() {
  static TriangulationWork w;
  return w;
}

std::string num(long v) { return std::string(core::trim(core::int8_to_text(v))); }

// Callers go straight on after their check, as add_triangle does when it writes the next slot, so
// this must never return.
[[noreturn]] void fail(std::string_view line1, std::string_view detail = {}) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!detail.empty()) rec.detail(1) = std::string(detail);
  core::gis_write_message(1, core::kNoLocation, core::kNoLocation);
  core::gis_exits();
}

using i64 = std::int64_t;
using i128 = __int128;

// Reads through the caller's arrays, so corners that Trilist appends after building it are visible
// at once. Indices are widened to 64 bits here, which keeps the products of differences below from
// overflowing as 32-bit values would.
struct Pts {
  const std::span<std::int32_t>& n;
  const std::span<std::int32_t>& m;
  i64 pn(int p) const { return core::at1(n, p); }
  i64 pm(int p) const { return core::at1(m, p); }
  // Twice the signed area of (a, b, c) in the (n, m) plane; > 0 counter-clockwise.
  i64 orient(int a, int b, int c) const {
    // For a = (1,1), b = (5,1), c = (5,4) this is 4 * 3 - 0 * 4 = 12, twice the area of 6.
    return (pn(b) - pn(a)) * (pm(c) - pm(a)) - (pm(b) - pm(a)) * (pn(c) - pn(a));
  }
  // > 0 when d lies strictly inside the circle through the counter-clockwise a, b, c.
  bool in_circle(int a, int b, int c, int d) const {
    // The determinant is of fourth degree in the differences: at 100,000 cells its terms are near
    // 1e20, past the 64-bit limit of about 9.2e18. Its sign holds only for counter-clockwise a, b,
    // c; the other order would turn the answer round.
    const i128 adx = pn(a) - pn(d), ady = pm(a) - pm(d);
    const i128 bdx = pn(b) - pn(d), bdy = pm(b) - pm(d);
    const i128 cdx = pn(c) - pn(d), cdy = pm(c) - pm(d);
    const i128 al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const i128 det = adx * (bdy * cl - bl * cdy) - ady * (bdx * cl - bl * cdx) + al * (bdx * cdy - bdy * cdx);
    return det > 0;
  }
};

// The corners must come in counter-clockwise, because in_circle is later applied to each stored
// triangle as it stands.
void add_triangle(TriangulationWork& w, int a, int b, int c) {
  if (w.n_tri >= kMaxWorkTriangles)
    fail("ERROR 2310 - Out of triangle space.", "Limit = " + num(kMaxWorkTriangles));
  w.tri[static_cast<std::size_t>(w.n_tri++)] = {a, b, c};
}

// Bowyer-Watson insertion with exact predicates: the triangles whose circumcircle holds the
// point strictly are removed and their outline is joined to it. A point exactly on a
// circumcircle leaves that triangle alone, so cocircular sets get a fixed choice of
// diagonal; an outline edge in line with the point (a hull edge it splits) is dropped.
void insert_point(TriangulationWork& w, const Pts& P, int p) {
  int n_cav = 0;
  for (int t = 0; t < w.n_tri; ++t) {
    const auto& v = w.tri[static_cast<std::size_t>(t)];
    w.in_cavity[static_cast<std::size_t>(t)] = P.in_circle(v[0], v[1], v[2], p);
    if (w.in_cavity[static_cast<std::size_t>(t)]) ++n_cav;
  }
  // A point on top of an existing vertex lies on circumcircles but strictly inside none, so it
  // would end here. This is why Trilist leaves duplicates out before inserting.
  if (n_cav == 0) fail("ERROR 2316 - Triangulation failed: point " + num(p) + " lies in no triangle.");
  int n_edges = 0;
  for (int t = 0; t < w.n_tri; ++t) {
    if (!w.in_cavity[static_cast<std::size_t>(t)]) continue;
    const auto& v = w.tri[static_cast<std::size_t>(t)];
    for (int e = 0; e < 3; ++e) {
      const int a = v[static_cast<std::size_t>(e)], b = v[static_cast<std::size_t>((e + 1) % 3)];
      bool shared = false;
      // Two neighbouring triangles, both counter-clockwise, run along their common edge in
      // opposite directions. An edge (a, b) that another cavity triangle holds as (b, a) is
      // therefore inside the cavity and not part of its outline.
      for (int u = 0; u < w.n_tri && !shared; ++u) {
        if (u == t || !w.in_cavity[static_cast<std::size_t>(u)]) continue;
        const auto& x = w.tri[static_cast<std::size_t>(u)];
        for (int f = 0; f < 3; ++f)
          if (x[static_cast<std::size_t>(f)] == b && x[static_cast<std::size_t>((f + 1) % 3)] == a)
            shared = true;
      }
      if (!shared) w.edges[static_cast<std::size_t>(n_edges++)] = {a, b};
    }
  }
  // The survivors are packed to the front before new triangles are added, so the freed places are
  // used again. The outline was copied to edges first because this step overwrites the cavity
  // triangles.
  int kept = 0;
  for (int t = 0; t < w.n_tri; ++t)
    if (!w.in_cavity[static_cast<std::size_t>(t)])
      w.tri[static_cast<std::size_t>(kept++)] = w.tri[static_cast<std::size_t>(t)];
  w.n_tri = kept;
  for (int e = 0; e < n_edges; ++e) {
    const auto [a, b] = w.edges[static_cast<std::size_t>(e)];
    const i64 o = P.orient(a, b, p);
    // With a point at (5,1) on the hull edge from (1,1) to (9,1) the area is zero; the point's
    // joins to the other outline edges already split that edge in two.
    if (o == 0) continue;
    if (o < 0)
      fail("ERROR 2316 - Triangulation failed: the outline around point " + num(p) + " is not convex.");
    add_triangle(w, a, b, p);
  }
}

// The neighbours of p fill a block of the table from its start, and only the first neighbour_count
// entries count. With 10 slots, point 3 owns elements 20 to 29.
bool in_list(const TrilistArrays& a, int slots, int p, int q) {
  const int count = core::at1(a.neighbour_count, p);
  for (int s = 0; s < count; ++s)
    if (a.neighbours[static_cast<std::size_t>((p - 1) * slots + s)] == q) return true;
  return false;
}

// Records one direction only, and a repeat changes nothing. Trilist calls it both ways for each
// edge, since a hull edge belongs to a single triangle and would otherwise be known from one end.
void link(const TrilistArrays& a, int slots, int p, int q) {
  if (in_list(a, slots, p, q)) return;
  auto& c = core::at1(a.neighbour_count, p);
  if (c >= slots) fail("ERROR 2316 - Triangulation failed: too many neighbours of point " + num(p) + ".");
  a.neighbours[static_cast<std::size_t>((p - 1) * slots + c)] = q;
  ++c;
}

int sgn(i64 v) { return (v > 0) - (v < 0); }

}  // namespace

// Orders directions without trigonometry: (1,0) gives 0, (1,1) 45, (0,1) 90, (-1,0) 180, (0,-1)
// 270 and (1,-1) 315. Between the multiples of 45 it is not the true angle, so it is fit for
// sorting only.
double pseudo_angle(double dx, double dy) {
  const double s = std::fabs(dx) + std::fabs(dy);
  if (s == 0.0) return 0.0;
  const double t = dy / s;
  if (dx >= 0.0) return dy >= 0.0 ? 90.0 * t : 90.0 * (4.0 + t);
  return 90.0 * (2.0 - t);
}

int Trilist(const TrilistArrays& a, int k, int nx, int ny) {
  TriangulationWork& w = work();
  const int slots = k + 4;
  if (k < 2 || nx < 2 || ny < 2)
    fail("ERROR 2316 - Triangulation needs at least two points on a grid of at least 2 by 2 cells.",
         "Points = " + num(k) + ", Grid = " + num(nx) + " by " + num(ny));
  const auto need = [&](std::size_t have, std::size_t want, std::string_view what) {
    if (have < want)
      fail("ERROR 2309 - Trilist: Inadequate array sizes (a, p).", std::string(what) + " too short");
  };
  // Four places beyond k, one for each corner that may have to be added.
  const auto pts = static_cast<std::size_t>(slots);
  const auto cells = static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny);
  need(a.n_index.size(), pts, "Point n indices");
  need(a.m_index.size(), pts, "Point m indices");
  need(a.neighbours.size(), pts * pts, "Neighbour table");
  need(a.neighbour_count.size(), pts, "Neighbour counts");
  need(a.permutation.size(), pts, "Permutation");
  need(a.triangles.size(), 3 * static_cast<std::size_t>(std::max(a.triangle_capacity, 0)), "Triangle list");
  need(a.cell_vertices.size(), 3 * cells, "Cell vertices");
  need(a.cell_weights.size(), 3 * cells, "Cell weights");
  const Pts P{a.n_index, a.m_index};
  for (int p = 1; p <= k; ++p)
    if (P.pn(p) < 1 || P.pn(p) > nx || P.pm(p) < 1 || P.pm(p) > ny)
      fail("ERROR 2316 - Triangulation point " + num(p) + " lies outside the grid.",
           "Cell = (" + num(P.pn(p)) + ", " + num(P.pm(p)) + ")");
  // The work arrays have a fixed size, so this limit holds however large the caller's arrays are.
  if (k > kMaxTrianglePoints)
    fail("ERROR 2309 - Trilist: Inadequate array sizes (a, p).", "Points = " + num(k) + ", Limit = 100");

  // Corners of the grid without a point on them become points, so the hull is the grid.
  int n_pts = k;
  const int corners[4][2] = {{1, 1}, {nx, 1}, {1, ny}, {nx, ny}};
  for (const auto& c : corners) {
    int nearest = 1;
    double best = -1.0;
    // Only input points are candidates, never a corner added before. The strict comparison keeps
    // the lowest number on a tie, so of two points in one cell the earlier is chosen, which is the
    // one that is not left out.
    for (int p = 1; p <= k; ++p) {
      const double d = std::hypot(static_cast<double>(P.pn(p) - c[0]), static_cast<double>(P.pm(p) - c[1]));
      if (best < 0.0 || d < best) {
        best = d;
        nearest = p;
      }
    }
    // Distances between cells are 0 or at least 1, so 0.5 separates a corner with a point on it
    // from one without.
    if (best > 0.5) {
      // Added corners count towards the limit: with all four missing, 96 input points are the most
      // that fit.
      if (n_pts >= kMaxTrianglePoints)
        fail("ERROR 2309 - Trilist: Inadequate array sizes (a, p).",
             "Points = " + num(n_pts + 1) + ", Limit = 100");
      ++n_pts;
      core::at1(a.n_index, n_pts) = c[0];
      core::at1(a.m_index, n_pts) = c[1];
      w.corner_nearest[static_cast<std::size_t>(n_pts - k)] = nearest;
    }
  }

  // A later point in the cell of an earlier one would make a zero-length edge: it is
  // reported and left out.
  for (int p = 1; p <= n_pts; ++p) {
    // The work space keeps its values between calls, so the flag is reset for each point before it
    // is tested.
    w.left_out[static_cast<std::size_t>(p)] = false;
    for (int q = 1; q < p; ++q) {
      if (!w.left_out[static_cast<std::size_t>(q)] && P.pn(q) == P.pn(p) && P.pm(q) == P.pm(p)) {
        w.left_out[static_cast<std::size_t>(p)] = true;
        core::MessageRecord& rec = core::message_record();
        rec.line(1) = "WARNING 2375 - Point " + num(p) + " lies in the same cell as point " + num(q) +
                      " and is left out of the interpolation.";
        rec.detail(1) = "Cell = (" + num(P.pn(p)) + ", " + num(P.pm(p)) + ")";
        core::gis_write_message(0, core::kNoLocation, core::kNoLocation);
        break;
      }
    }
  }

  // Cells of the points, before any triangle claims them.
  std::fill(a.cell_vertices.begin(), a.cell_vertices.begin() + static_cast<std::ptrdiff_t>(3 * cells), 0);
  // A negative number marks a cell that holds a point. It stays only if no triangle takes the
  // cell, and the weight step then gives that point the full weight.
  for (int p = 1; p <= n_pts; ++p) {
    if (w.left_out[static_cast<std::size_t>(p)]) continue;
    const std::size_t c = core::index0(P.pn(p)) + core::index0(P.pm(p)) * nx;
    for (int v = 0; v < 3; ++v) a.cell_vertices[3 * c + static_cast<std::size_t>(v)] = -p;
  }
  std::fill(a.neighbours.begin(), a.neighbours.begin() + static_cast<std::ptrdiff_t>(pts * pts), 0);
  std::fill(a.neighbour_count.begin(), a.neighbour_count.begin() + static_cast<std::ptrdiff_t>(pts), 0);
  for (int p = 1; p <= slots; ++p) core::at1(a.permutation, p) = p;

  // Insertion order: m ascending, then n descending, then point number (fixed for ties).
  int n_order = 0;
  int corner_id[4] = {0, 0, 0, 0};
  for (int p = 1; p <= n_pts; ++p) {
    if (w.left_out[static_cast<std::size_t>(p)]) continue;
    bool is_corner = false;
    for (int c = 0; c < 4; ++c)
      if (corner_id[c] == 0 && P.pn(p) == corners[c][0] && P.pm(p) == corners[c][1]) {
        // Corner points are already vertices of the starting rectangle, so they stay out of the
        // insertion order. After this loop all four entries are set, since missing corners were
        // added above.
        corner_id[c] = p;
        is_corner = true;
      }
    if (!is_corner) w.order[static_cast<std::size_t>(n_order++)] = p;
  }
  std::stable_sort(w.order.begin(), w.order.begin() + n_order,
                   [&](int p, int q) { return P.pm(p) != P.pm(q) ? P.pm(p) < P.pm(q) : P.pn(p) > P.pn(q); });
  // The grid rectangle, (1,1) (nx,1) (nx,ny) (1,ny) counter-clockwise in (n, m).
  w.n_tri = 0;
  // The two halves share the diagonal from (1,1) to (nx,ny). Neither is flat, because nx and ny
  // are at least 2.
  add_triangle(w, corner_id[0], corner_id[1], corner_id[3]);
  add_triangle(w, corner_id[0], corner_id[3], corner_id[2]);
  for (int i = 0; i < n_order; ++i) insert_point(w, P, w.order[static_cast<std::size_t>(i)]);

  for (int t = 0; t < w.n_tri; ++t) {
    const auto& v = w.tri[static_cast<std::size_t>(t)];
    for (int e = 0; e < 3; ++e) {
      link(a, slots, v[static_cast<std::size_t>(e)], v[static_cast<std::size_t>((e + 1) % 3)]);
      link(a, slots, v[static_cast<std::size_t>((e + 1) % 3)], v[static_cast<std::size_t>(e)]);
    }
  }

  // Triangles from each point's neighbours in angular order; a pair is a triangle only when
  // its two neighbours are joined and the three points are not in line, so the outside of
  // the hull yields none.
  int n_list = 0;
  std::fill(a.triangles.begin(), a.triangles.begin() + 3 * std::max(a.triangle_capacity, 0), 0);
  for (int p = 1; p <= n_pts; ++p) {
    const int count = core::at1(a.neighbour_count, p);
    for (int s = 0; s < count; ++s) {
      const int q = a.neighbours[static_cast<std::size_t>((p - 1) * slots + s)];
      w.sort_point[static_cast<std::size_t>(s)] = q;
      w.sort_angle[static_cast<std::size_t>(s)] =
          pseudo_angle(static_cast<double>(P.pn(q) - P.pn(p)), static_cast<double>(P.pm(q) - P.pm(p)));
    }
    // at1 counts from 1, so at1(sort_angle, u) is the element just before sort_angle[u]. Angles
    // and point numbers must be swapped together.
    for (int s = 1; s < count; ++s)  // insertion sort: stable, no allocation
      for (int u = s; u > 0 && w.sort_angle[static_cast<std::size_t>(u)] < core::at1(w.sort_angle, u); --u) {
        std::swap(w.sort_angle[static_cast<std::size_t>(u)], core::at1(w.sort_angle, u));
        std::swap(w.sort_point[static_cast<std::size_t>(u)], core::at1(w.sort_point, u));
      }
    for (int s = 0; s < count; ++s) {
      // The first neighbour is paired with the last, which closes the circle around p.
      const int f = w.sort_point[static_cast<std::size_t>(s == 0 ? count - 1 : s - 1)];
      const int g = w.sort_point[static_cast<std::size_t>(s)];
      if (f == g || !in_list(a, slots, f, g) || P.orient(p, f, g) == 0) continue;
      bool known = false;
      // The same triangle turns up from each of its three points in a different vertex order, so
      // it is compared as a set.
      for (int t = 0; t < n_list && !known; ++t) {
        const std::int32_t* x = &a.triangles[static_cast<std::size_t>(3 * t)];
        known = std::is_permutation(x, x + 3, std::array<std::int32_t, 3>{p, f, g}.begin());
      }
      if (known) continue;
      if (n_list >= a.triangle_capacity)
        fail("ERROR 2310 - Out of triangle space.", "Triangle capacity = " + num(a.triangle_capacity));
      a.triangles[static_cast<std::size_t>(3 * n_list)] = p;
      a.triangles[static_cast<std::size_t>(3 * n_list + 1)] = f;
      a.triangles[static_cast<std::size_t>(3 * n_list + 2)] = g;
      ++n_list;
    }
  }

  // Each cell takes the first triangle that holds it (border included).
  for (int n = 1; n <= nx; ++n) {
    for (int m = 1; m <= ny; ++m) {
      const std::size_t c = core::index0(n) + core::index0(m) * nx;
      for (int t = 0; t < n_list; ++t) {
        const int A = a.triangles[static_cast<std::size_t>(3 * t)],
                  B = a.triangles[static_cast<std::size_t>(3 * t + 1)],
                  C = a.triangles[static_cast<std::size_t>(3 * t + 2)];
        // The bounding box rejects most far cells cheaply before the edge tests.
        if (n < std::min({P.pn(A), P.pn(B), P.pn(C)}) || n > std::max({P.pn(A), P.pn(B), P.pn(C)}) ||
            m < std::min({P.pm(A), P.pm(B), P.pm(C)}) || m > std::max({P.pm(A), P.pm(B), P.pm(C)}))
          continue;
        const auto cross = [&](int u, int v, i64 qn, i64 qm) {
          return (P.pn(v) - P.pn(u)) * (qm - P.pm(u)) - (P.pm(v) - P.pm(u)) * (qn - P.pn(u));
        };
        // For each edge the cell must lie on the same side as the opposite vertex, or on the edge
        // itself. Comparing signs works for either vertex order, and multiplying signs instead of
        // areas cannot overflow.
        const bool inside = sgn(cross(A, B, n, m)) * sgn(cross(A, B, P.pn(C), P.pm(C))) >= 0 &&
                            sgn(cross(A, C, n, m)) * sgn(cross(A, C, P.pn(B), P.pm(B))) >= 0 &&
                            sgn(cross(B, C, n, m)) * sgn(cross(B, C, P.pn(A), P.pm(A))) >= 0;
        if (!inside) continue;
        a.cell_vertices[3 * c] = A;
        a.cell_vertices[3 * c + 1] = B;
        a.cell_vertices[3 * c + 2] = C;
        break;
      }
      std::int32_t* v = &a.cell_vertices[3 * c];
      double* wt = &a.cell_weights[3 * c];
      if (v[0] < 0) {
        v[0] = -v[0];
        v[1] = v[0];
        v[2] = 0;
        wt[0] = 1.0;
        wt[1] = wt[2] = 0.0;
      } else if (v[2] == 0 || v[1] == 0) {
        wt[0] = 1.0;
        wt[1] = wt[2] = 0.0;
      } else {
        const i64 nA = P.pn(v[0]), mA = P.pm(v[0]), nB = P.pn(v[1]), mB = P.pm(v[1]), nC = P.pn(v[2]),
                  mC = P.pm(v[2]);
        // Example: A = (1,1), B = (5,1), C = (1,5) give d = 16. Cell (2,2) has numerators 8, 4 and
        // 4, so weights 0.5, 0.25 and 0.25, which sum to 1. Reversed vertices change the sign of
        // both parts and leave the weights alone.
        const i64 d = nA * (mB - mC) + nB * (mC - mA) + nC * (mA - mB);
        const auto dd = static_cast<double>(d == 0 ? 1 : d);  // degenerate triangles are never listed
        wt[0] = static_cast<double>(mB * (n - nC) - mC * (n - nB) - m * (nB - nC)) / dd;
        wt[1] = static_cast<double>(mC * (n - nA) + mA * (nC - n) + m * (nA - nC)) / dd;
        wt[2] = static_cast<double>(nB * (m - mA) + n * (mA - mB) - nA * (m - mB)) / dd;
      }
      // This comes after the weights, which need the corner's own position. One point may then
      // fill two of a cell's places, and its weights simply add up.
      for (int i = 0; i < 3; ++i)
        if (v[i] > k) v[i] = w.corner_nearest[static_cast<std::size_t>(v[i] - k)];
    }
  }
  // Points left out as duplicates are still included in this number.
  return n_pts;
}

}  // namespace kivran::geometry_control
