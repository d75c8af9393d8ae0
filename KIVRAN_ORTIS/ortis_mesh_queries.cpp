// Module data: none (the traversal results and bucket lists live in the mesh state).
// Reading the mesh back: the pulls, and the two traversals that map a polyline onto it.

#include <algorithm>
#include <cmath>
#include <new>

#include "ortis_mesh.h"

namespace kivran::ortis {

namespace {

// Copies n values of a list, plus `add`, into the caller's array.
template <class T>
void copy_out(const TList<T>& list, T* out, T add = T(0)) {
  if (out == nullptr) return;
  for (std::uint32_t k = 0; k < list.count; ++k) out[k] = list[k] + add;
}

}  // namespace

void pull_cell_data(i32* uf1, i32* uf2, i32* uf3, i32* uf4, i32* vf1, i32* vf2, i32* vf3, i32* vf4, double* dx,
                    i32* level, i32* i, i32* j) {
  const OrtisMesh& m = mesh();
  copy_out(m.c_uf1, uf1), copy_out(m.c_uf2, uf2), copy_out(m.c_uf3, uf3), copy_out(m.c_uf4, uf4);
  copy_out(m.c_vf1, vf1), copy_out(m.c_vf2, vf2), copy_out(m.c_vf3, vf3), copy_out(m.c_vf4, vf4);
  copy_out(m.c_dx, dx);
  copy_out(m.c_level, level, 1), copy_out(m.c_i, i, 1), copy_out(m.c_j, j, 1);
}

// Eight fixed places per cell: SW, south mid, SE, east mid, NE, north mid, NW, west mid,
// corner numbers from 1, 0 where a side has no mid corner.
void pull_cell_corners(i32* corners) {
  const OrtisMesh& m = mesh();
  if (corners == nullptr) return;
  for (std::uint32_t c = 0; c < m.cornered_cells(); ++c) {
    const i32* own = m.cell_corners(c);
    i32* out = corners + 8 * static_cast<std::size_t>(c);
    std::fill(out, out + 8, 0);
    const double s = m.c_dx[c], x = m.c_x[c], y = m.c_y[c];
    for (std::uint32_t k = 0; k < m.corner_count(c); ++k) {
      const auto q = static_cast<std::uint32_t>(own[k]);
      // The place follows from where the corner lies on the cell's outline.
      const int ex = m.corner_x[q] < x - s / 4 ? 0 : (m.corner_x[q] > x + s / 4 ? 2 : 1);
      const int ey = m.corner_y[q] < y - s / 4 ? 0 : (m.corner_y[q] > y + s / 4 ? 2 : 1);
      static const int kPlace[3][3] = {{0, 7, 6}, {1, -1, 5}, {2, 3, 4}};  // [ex][ey]
      const int place = kPlace[ex][ey];
      if (place >= 0) out[place] = own[k] + 1;
    }
  }
}

namespace {

// A face's level, i and j (from 1) from the cell it takes them from; `across` is 0 for the
// u-faces' i and 1 for the v-faces' j, the index one less where they come from the second cell.
void copy_face_places(const TList<i32>& first, const TList<i32>& second, const TList<std::uint8_t>& by_first,
                      int across, i32* level, i32* i, i32* j) {
  const OrtisMesh& m = mesh();
  // A mesh call cut short by memory can leave faces of cells that are gone: they give 0s.
  const std::uint32_t cells = std::min({m.c_level.count, m.c_i.count, m.c_j.count});
  for (std::uint32_t f = 0; f < first.count; ++f) {
    const bool own = by_first[f] != 0;
    const auto c = static_cast<std::uint32_t>(own ? first[f] : second[f]);
    const i32 back = own ? 0 : 1;
    if (c >= cells) {
      if (level) level[f] = 0;
      if (i) i[f] = 0;
      if (j) j[f] = 0;
      continue;
    }
    if (level) level[f] = m.c_level[c] + 1;
    if (i) i[f] = m.c_i[c] + 1 - (across == 0 ? back : 0);
    if (j) j[f] = m.c_j[c] + 1 - (across == 1 ? back : 0);
  }
}

}  // namespace

void pull_uface_data(i32* c1, i32* c2, i32* level, i32* i, i32* j) {
  const OrtisMesh& m = mesh();
  copy_out(m.uf_c1, c1), copy_out(m.uf_c2, c2);
  copy_face_places(m.uf_c1, m.uf_c2, m.uf_by_first, 0, level, i, j);
}

void pull_vface_data(i32* c3, i32* c4, i32* level, i32* i, i32* j) {
  const OrtisMesh& m = mesh();
  copy_out(m.vf_c3, c3), copy_out(m.vf_c4, c4);
  copy_face_places(m.vf_c3, m.vf_c4, m.vf_by_first, 1, level, i, j);
}

void pull_corner_data(i32* cells, i32* uFaces, i32* vFaces) {
  const OrtisMesh& m = mesh();
  copy_out(m.corner_cells, cells, 1);
  copy_out(m.corner_uf, uFaces, 1);
  copy_out(m.corner_vf, vFaces, 1);
}

void pull_coords(const TList<double>& xs, const TList<double>& ys, double* x, double* y) {
  copy_out(xs, x);
  copy_out(ys, y);
}

// ---------------------------------------------------------------------------------------
// Traversals

namespace {

// The elements of each lookup-grid cell in the order they were entered, made once per mesh.
const OrtisMesh::BucketLists& bucket_lists(OrtisMesh::BucketLists& b, const TList<double>& xs,
                                           const TList<double>& ys) {
  OrtisMesh& m = mesh();
  if (b.generation == m.generation) return b;
  const LookupFrame& f = m.frame;
  const std::size_t nb = static_cast<std::size_t>(f.bucket_nx * f.bucket_ny);
  b.generation = UINT64_MAX;
  b.start.assign(nb + 1, 0);
  std::vector<std::int64_t> where(xs.count, -1);
  for (std::uint32_t e = 0; e < xs.count; ++e) {
    std::int64_t bx, by;
    if (!f.bucket(xs[e], ys[e], bx, by)) continue;
    where[e] = bx * static_cast<std::int64_t>(f.bucket_ny) + by;
    ++b.start[static_cast<std::size_t>(where[e]) + 1];
  }
  for (std::size_t k = 0; k < nb; ++k) b.start[k + 1] += b.start[k];
  b.items.assign(b.start[nb], -1);
  std::vector<std::uint32_t> fill(b.start.begin(), b.start.end() - 1);
  for (std::uint32_t e = 0; e < xs.count; ++e) {
    if (where[e] >= 0) b.items[fill[static_cast<std::size_t>(where[e])]++] = static_cast<i32>(e);
  }
  b.generation = m.generation;
  return b;
}

// Calls fn(element) for the elements of the nine lookup-grid cells around P, column by
// column, until it returns true.
template <class Fn>
void around(const OrtisMesh::BucketLists& b, double px, double py, Fn&& fn) {
  const LookupFrame& f = mesh().frame;
  const double vx = (px - f.bucket_x0) / f.bucket_dx, vy = (py - f.bucket_y0) / f.bucket_dx;
  if (!(std::fabs(vx) < 4.0e18) || !(std::fabs(vy) < 4.0e18)) return;
  const auto col = static_cast<std::int64_t>(vx), row = static_cast<std::int64_t>(vy);
  for (std::int64_t a = col - 1; a <= col + 1; ++a) {
    if (a < 0 || static_cast<std::uint64_t>(a) >= f.bucket_nx) continue;
    for (std::int64_t r = row - 1; r <= row + 1; ++r) {
      if (r < 0 || static_cast<std::uint64_t>(r) >= f.bucket_ny) continue;
      const std::size_t k = static_cast<std::size_t>(a * static_cast<std::int64_t>(f.bucket_ny) + r);
      for (std::uint32_t p = b.start[k]; p < b.start[k + 1]; ++p) {
        if (fn(b.items[p])) return;
      }
    }
  }
}

i32 find_nearest(OrtisMesh::BucketLists& lists, const TList<double>& xs, const TList<double>& ys, double px,
                 double py) {
  const OrtisMesh::BucketLists& b = bucket_lists(lists, xs, ys);
  double best = 1e37;
  i32 found = -1;
  auto consider = [&](i32 e) {
    const double d = std::hypot(xs[static_cast<std::uint32_t>(e)] - px, ys[static_cast<std::uint32_t>(e)] - py);
    if (d < best) best = d, found = e;
    return false;
  };
  around(b, px, py, consider);
  if (found < 0) {
    for (std::uint32_t e = 0; e < xs.count; ++e) consider(static_cast<i32>(e));
  }
  return found;
}

// Whether P lies strictly inside cell c.
bool strictly_inside(const OrtisMesh& m, std::uint32_t c, double px, double py) {
  const double half = m.c_dx[c] / 2;
  return std::fabs(m.c_x[c] - px) < half && std::fabs(m.c_y[c] - py) < half;
}

// The cell across one of c's faces that holds P strictly inside; -1 when none does. A
// traversal's next sample lies at most half the finest cell beyond the cell of the one
// before, so it is nearly always in a face neighbour of that cell.
i32 neighbour_containing(const OrtisMesh& m, std::uint32_t c, double px, double py) {
  const i32 u[4] = {m.c_uf1[c], m.c_uf2[c], m.c_uf3[c], m.c_uf4[c]};
  const i32 v[4] = {m.c_vf1[c], m.c_vf2[c], m.c_vf3[c], m.c_vf4[c]};
  i32 found = -1;
  const auto beside = [&](i32 other) {
    if (other < 0 || static_cast<std::uint32_t>(other) == c || static_cast<std::uint32_t>(other) >= m.c_dx.count)
      return false;
    if (!strictly_inside(m, static_cast<std::uint32_t>(other), px, py)) return false;
    found = other;
    return true;
  };
  for (const i32 f : u) {
    if (f < 0 || static_cast<std::uint32_t>(f) >= m.uf_c1.count) continue;
    const auto k = static_cast<std::uint32_t>(f);
    if (beside(m.uf_c1[k]) || beside(m.uf_c2[k])) return found;
  }
  for (const i32 f : v) {
    if (f < 0 || static_cast<std::uint32_t>(f) >= m.vf_c3.count) continue;
    const auto k = static_cast<std::uint32_t>(f);
    if (beside(m.vf_c3[k]) || beside(m.vf_c4[k])) return found;
  }
  return -1;
}

i32 cell_containing(double px, double py) {
  OrtisMesh& m = mesh();
  const OrtisMesh::BucketLists& b = bucket_lists(m.cellBuckets, m.c_x, m.c_y);
  for (double grow : {0.0, m.snapTol}) {
    i32 found = -1;
    around(b, px, py, [&](i32 e) {
      const auto u = static_cast<std::uint32_t>(e);
      const double half = m.c_dx[u] / 2 + grow;
      if (std::fabs(m.c_x[u] - px) < half && std::fabs(m.c_y[u] - py) < half) {
        found = e;
        return true;
      }
      return false;
    });
    if (found >= 0) return found;
  }
  return -1;
}

struct Segment {
  double ax, ay, dx, dy, length;
  double across(double qx, double qy) const { return dx * (qy - ay) - dy * (qx - ax); }
  double along(double qx, double qy) const { return dx * (qx - ax) + dy * (qy - ay); }
};

// Whether the segment crosses the link from the centre C to the face point F.
bool crosses(const Segment& g, double t, double cx, double cy, double fx, double fy) {
  const double ac = g.across(cx, cy), af = g.across(fx, fy);
  if ((ac > t && af > t) || (ac < -t && af < -t)) return false;
  const double lc = g.along(cx, cy), lf = g.along(fx, fy);
  if (std::fabs(af - ac) >= t) {
    const double r = -ac / (af - ac);
    const double at = lc * (1 - r) + lf * r;
    return -t < at && at < g.length + t;
  }
  return !((lc < -t && lf < -t) || (lc > g.length + t && lf > g.length + t));
}

// Whether the segment crosses a link of cell c: west, east, south, north, two links on a
// side with two faces.
bool crosses_links(const Segment& g, std::uint32_t c) {
  const OrtisMesh& m = mesh();
  const double s = m.c_dx[c], x = m.c_x[c], y = m.c_y[c], t = m.snapTol;
  struct Side {
    i32 a, b;
    double mx, my, ox, oy;  // the side's midpoint and the offset of its quarter points
  };
  const Side sides[4] = {{m.c_uf1[c], m.c_uf2[c], x - s / 2, y, 0, s / 4},
                         {m.c_uf3[c], m.c_uf4[c], x + s / 2, y, 0, s / 4},
                         {m.c_vf1[c], m.c_vf2[c], x, y - s / 2, s / 4, 0},
                         {m.c_vf3[c], m.c_vf4[c], x, y + s / 2, s / 4, 0}};
  for (const Side& d : sides) {
    if (d.a == d.b) {
      if (crosses(g, t, x, y, d.mx, d.my)) return true;
    } else if (crosses(g, t, x, y, d.mx - d.ox, d.my - d.oy) || crosses(g, t, x, y, d.mx + d.ox, d.my + d.oy)) {
      return true;
    }
  }
  return false;
}

// The part [t0, t1] of the segment (as fractions of it) within the reach of the lookup grid:
// two lookup-grid cells around it, beyond which no sample can fall in a cell; false when
// the segment stays outside.
bool within_reach(double ax, double ay, double bx, double by, double& t0, double& t1) {
  const LookupFrame& f = mesh().frame;
  const double lo[2] = {f.bucket_x0 - 2 * f.bucket_dx, f.bucket_y0 - 2 * f.bucket_dx};
  const double hi[2] = {f.bucket_x0 + (static_cast<double>(f.bucket_nx) + 2) * f.bucket_dx,
                        f.bucket_y0 + (static_cast<double>(f.bucket_ny) + 2) * f.bucket_dx};
  const double a[2] = {ax, ay}, d[2] = {bx - ax, by - ay};
  t0 = 0, t1 = 1;
  for (int k = 0; k < 2; ++k) {
    if (d[k] == 0) {
      if (a[k] < lo[k] || a[k] > hi[k]) return false;
      continue;
    }
    double u0 = (lo[k] - a[k]) / d[k], u1 = (hi[k] - a[k]) / d[k];
    if (u0 > u1) std::swap(u0, u1);
    t0 = std::max(t0, u0);
    t1 = std::min(t1, u1);
  }
  return t0 <= t1;
}

// Memory ran out in a traversal, which has no error argument: it gives no elements, and the
// queue holds the one error 3200 for the caller to read.
void traversal_failed(TList<i32>& a, TList<i32>& b, const char* where) {
  a.clear();
  b.clear();
  clear_errors();
  queue_error(kErrMemory, 0.0, 0.0, "CPU memory allocation failed in %s", where);
}

// Runs a traversal that fills the lists a and b; memory running out in it is
// traversal_failed. count, where given, is then the length of a.
template <class Walk>
void guarded_traversal(TList<i32>& a, TList<i32>& b, const char* where, i32* count, Walk&& walk) {
  try {
    walk();
  } catch (const TcpuMemoryException& e) {
    traversal_failed(a, b, e.where);
  } catch (const std::bad_alloc&) {
    traversal_failed(a, b, where);
  }
  if (count) *count = static_cast<i32>(a.count);
}

}  // namespace

void cell_traverse(std::uint32_t nPoints, const double* x, const double* y, i32* nCells) {
  OrtisMesh& m = mesh();
  m.trav_cells.clear();
  m.trav_segments.clear();
  if (nCells) *nCells = 0;
  if (nPoints < 2 || !m.ready || m.c_dx.count == 0) return;
  guarded_traversal(m.trav_cells, m.trav_segments, "ortisMesh_calcCellTraverse()", nCells, [&] {
    i32 prev = -1;
    for (std::uint32_t g = 0; g + 1 < nPoints; ++g) {
      double ax = x[g], ay = y[g], bx = x[g + 1], by = y[g + 1];
      if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) continue;
      double L = std::hypot(bx - ax, by - ay);
      if (!(L >= 1e-12)) continue;
      double t0, t1;
      if (!within_reach(ax, ay, bx, by, t0, t1)) continue;
      double n = std::ceil(2 * L / m.minDx);
      // A count too large to step through exactly (a vertex far off the mesh): the part
      // within reach of the mesh is sampled as its own segment.
      if (!(n <= 9.0e15)) {
        // Each end of the part within reach is found from the segment end nearer to it, so a
        // far vertex costs no precision near the mesh.
        double s0, s1;
        within_reach(bx, by, ax, ay, s0, s1);
        const double ex = t0 <= 0.5 ? ax + t0 * (bx - ax) : bx + s1 * (ax - bx);
        const double ey = t0 <= 0.5 ? ay + t0 * (by - ay) : by + s1 * (ay - by);
        const double fx = s0 <= 0.5 ? bx + s0 * (ax - bx) : ax + t1 * (bx - ax);
        const double fy = s0 <= 0.5 ? by + s0 * (ay - by) : ay + t1 * (by - ay);
        ax = ex, ay = ey, bx = fx, by = fy;
        L = std::hypot(bx - ax, by - ay);
        if (!(L >= 1e-12)) continue;
        t0 = 0, t1 = 1;
        n = std::ceil(2 * L / m.minDx);
      }
      const Segment seg{ax, ay, (bx - ax) / L, (by - ay) / L, L};
      // Only the samples within reach of the lookup grid can fall in a cell.
      const auto k0 = static_cast<std::int64_t>(std::max(0.0, std::floor(t0 * n) - 1));
      const auto k1 = static_cast<std::int64_t>(std::min(n, std::ceil(t1 * n) + 1));
      for (std::int64_t k = k0; k <= k1; ++k) {
        const double r = static_cast<double>(k) / n;
        const double px = ax + r * (bx - ax) + m.snapTol, py = ay + r * (by - ay) + m.snapTol;
        // Most samples fall in the cell of the one before, or in one beside it; a cell that
        // holds a sample strictly inside is the only one that can, so these shortcuts find
        // what the search of the lookup grid would.
        if (prev >= 0 && strictly_inside(m, static_cast<std::uint32_t>(prev), px, py)) continue;
        i32 c = prev >= 0 ? neighbour_containing(m, static_cast<std::uint32_t>(prev), px, py) : -1;
        if (c < 0) c = cell_containing(px, py);
        if (c < 0 || c == prev) continue;
        const auto u = static_cast<std::uint32_t>(c);
        if (!crosses_links(seg, u)) continue;
        if (prev >= 0) {
          const auto p = static_cast<std::uint32_t>(prev);
          const double reach = 1.01 * (m.c_dx[u] + m.c_dx[p]) / 2;
          if (std::fabs(m.c_x[u] - m.c_x[p]) > reach || std::fabs(m.c_y[u] - m.c_y[p]) > reach) {
            const i32 gap = find_nearest(m.cellBuckets, m.c_x, m.c_y, (m.c_x[u] + m.c_x[p]) / 2, (m.c_y[u] + m.c_y[p]) / 2);
            m.trav_cells.pushBack(gap);
            m.trav_segments.pushBack(static_cast<i32>(g));
          }
        }
        m.trav_cells.pushBack(c);
        m.trav_segments.pushBack(static_cast<i32>(g));
        prev = c;
      }
    }
  });
}

void pull_cell_list(i32* cells, i32* segments) {
  const OrtisMesh& m = mesh();
  copy_out(m.trav_cells, cells, 1);
  copy_out(m.trav_segments, segments, 1);
}

namespace {

i32 snap_to_corner(double px, double py) {
  OrtisMesh& m = mesh();
  const i32 u = find_nearest(m.ufBuckets, m.uf_x, m.uf_y, px, py);
  const i32 v = find_nearest(m.vfBuckets, m.vf_x, m.vf_y, px, py);
  // Bottom and top end of the nearest u-face, then left and right end of the nearest
  // v-face: a later one wins only when strictly nearer; one at the cap counts as none.
  i32 best = -1;
  double best_d = 1e37;
  auto consider = [&](i32 k) {
    if (k < 0) return;
    const auto q = static_cast<std::uint32_t>(k);
    const double d = std::hypot(m.corner_x[q] - px, m.corner_y[q] - py);
    if (d < best_d) best = k, best_d = d;
  };
  if (u >= 0) {
    consider(m.uf_corners[2 * static_cast<std::uint32_t>(u)]);
    consider(m.uf_corners[2 * static_cast<std::uint32_t>(u) + 1]);
  }
  if (v >= 0) {
    consider(m.vf_corners[2 * static_cast<std::uint32_t>(v)]);
    consider(m.vf_corners[2 * static_cast<std::uint32_t>(v) + 1]);
  }
  return best;
}

}  // namespace

void line_traverse(i32 nPoints, const double* x, const double* y, i32* nFaces) {
  OrtisMesh& m = mesh();
  m.line_faces.clear();
  m.line_signs.clear();
  if (nFaces) *nFaces = 0;
  if (nPoints <= 0 || !m.ready || m.corner_x.count == 0) return;
  guarded_traversal(m.line_faces, m.line_signs, "ortisMesh_calcLineTraverse()", nFaces, [&] {
    // The corners passed, so the walk never comes back to one.
    std::vector<char> visited(m.corner_x.count, 0);
    i32 current = snap_to_corner(x[0], y[0]);
    if (current >= 0) visited[static_cast<std::uint32_t>(current)] = 1;
    for (i32 g = 0; g + 1 < nPoints && current >= 0; ++g) {
      const double tx = x[g + 1], ty = y[g + 1];
      const i32 target = snap_to_corner(tx, ty);
      double ddx = tx - x[g], ddy = ty - y[g];
      const double len = std::hypot(ddx, ddy);
      if (len > 0) ddx /= len, ddy /= len;
      while (current != target) {
        const auto c = static_cast<std::uint32_t>(current);
        const double dcur = std::hypot(tx - m.corner_x[c], ty - m.corner_y[c]);
        struct Move {
          i32 face, corner, sign;
        };
        Move moves[4];
        int nm = 0;
        auto end = [&](const TList<i32>& ends, i32 face, int which) -> i32 {
          return face < 0 ? -1 : ends[2 * static_cast<std::uint32_t>(face) + static_cast<std::uint32_t>(which)];
        };
        const i32 vr = m.corner_vf[2 * c + 1], ua = m.corner_uf[2 * c + 1], vl = m.corner_vf[2 * c],
                  ub = m.corner_uf[2 * c];
        moves[nm++] = {vr, end(m.vf_corners, vr, 1), -2};
        moves[nm++] = {ua, end(m.uf_corners, ua, 1), 1};
        moves[nm++] = {vl, end(m.vf_corners, vl, 0), 2};
        moves[nm++] = {ub, end(m.uf_corners, ub, 0), -1};
        int chosen = -1;
        double best = 0;
        for (int k = 0; k < nm; ++k) {
          const i32 q = moves[k].corner;
          if (q < 0 || visited[static_cast<std::uint32_t>(q)]) continue;
          const double kx = m.corner_x[static_cast<std::uint32_t>(q)], ky = m.corner_y[static_cast<std::uint32_t>(q)];
          double score = std::hypot(tx - kx, ty - ky);
          if (score < dcur) {
            const double along = (tx - kx) * ddx + (ty - ky) * ddy;
            score = std::hypot(tx - kx - along * ddx, ty - ky - along * ddy);
          }
          if (chosen < 0 ? score < 1e37 - m.snapTol : score < best - m.snapTol) chosen = k, best = score;
        }
        if (chosen < 0) break;
        const Move& mv = moves[chosen];
        const auto q = static_cast<std::uint32_t>(mv.corner);
        // The sign follows the way walked: up or down a u-face, right or left along a v-face.
        i32 sign;
        if (mv.sign == 1 || mv.sign == -1) sign = m.corner_y[q] > m.corner_y[c] ? 1 : -1;
        else sign = m.corner_x[q] > m.corner_x[c] ? -2 : 2;
        m.line_faces.pushBack(mv.face);
        m.line_signs.pushBack(sign);
        visited[q] = 1;
        current = mv.corner;
      }
    }
  });
}

void pull_face_lists(i32* faces, i32* signs) {
  const OrtisMesh& m = mesh();
  copy_out(m.line_faces, faces, 1);
  copy_out(m.line_signs, signs);
}

}  // namespace kivran::ortis
