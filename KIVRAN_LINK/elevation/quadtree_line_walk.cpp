// The thin-line rule on the quadtree mesh: the faces that the mesh reports crossed by a
// segment, on the level being processed.

#include "elevation/quadtree_line_walk.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>

#include "core/console.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_call.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "kivran/module_reset.h"

namespace kivran::elevation {

QuadtreeMeshSource& quadtree_mesh_source() {
  static QuadtreeMeshSource s;
  return s;
}

QuadtreeMeshQueries*& quadtree_mesh_queries() {
  static QuadtreeMeshQueries* q = nullptr;
  if (q == nullptr && quadtree_mesh_source().queries != nullptr) q = quadtree_mesh_source().queries();
  return q;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { quadtree_mesh_queries() = nullptr; });

namespace {
QuadtreeMeshQueries& mesh() {
  QuadtreeMeshQueries* q = quadtree_mesh_queries();
  core::need(q, "Quadtree mesh queries are");
  return *q;
}
}  // namespace

int quadtree_current_level() { return mesh().current_level(); }
double quadtree_finest_cell_size() { return mesh().finest_cell_size(); }

bool quadtree_mesh_number(int i, int j, int kind, int& number) {
  number = -1;
  // Corners count from 0, on the level's low edges; cells and faces from 1.
  const int low = kind == kZH ? 0 : 1;
  if (i - 2 < low || j - 2 < low) return false;
  return mesh().mesh_number(i - 2, j - 2, kind, number) && number > 0;
}

MeshLineCells quadtree_part_cells(const std::vector<double>& x, const std::vector<double>& y, int n) {
  const auto end = static_cast<std::ptrdiff_t>(n) + 1;
  return mesh().line_cells(std::vector<double>(x.begin() + 1, x.begin() + end),
                           std::vector<double>(y.begin() + 1, y.begin() + end));
}

int quadtree_segment_cells(const MeshLineCells& part, int segment, std::vector<int>& rows, std::vector<int>& cols) {
  return mesh().segment_cells(part, segment, rows, cols);
}

namespace {

// The face the thin-line rule of the fixed grid takes for a face the mesh reports: a line
// through the centres of a row of cells (or a column) lies as near the faces on either side;
// the rule takes the high one, the east face of a line along a column of centres and the
// north face of a line along a row, where the mesh's traversal reports the low one.
void high_face_of_a_centre_line(const Segment& s, double dx, double dy, bool u, int& i, int& j) {
  const double du = s.ub - s.ua, dv = s.vb - s.va;
  auto same = [](double a, double b) { return gis::compare_real(static_cast<real>(a), static_cast<real>(b)) == 0; };
  if (u) {
    if (std::fabs(dv) < 0.001) return;  // a line along a row crosses no u-face
    const double vc = (i - 2.5) * dy, east_centre = (j - 1.5) * dx;
    const double us = std::fabs(du) < 0.001 ? 0.5 * (s.ua + s.ub) : s.ua + du * (vc - s.va) / dv;
    int n = 0;
    if (same(us, east_centre) && quadtree_mesh_number(i, j + 1, kZU, n)) ++j;
  } else {
    if (std::fabs(du) < 0.001) return;  // a line along a column crosses no v-face
    const double uc = (j - 2.5) * dx, north_centre = (i - 1.5) * dy;
    const double vs = std::fabs(dv) < 0.001 ? 0.5 * (s.va + s.vb) : s.va + dv * (uc - s.ua) / du;
    int n = 0;
    if (same(vs, north_centre) && quadtree_mesh_number(i + 1, j, kZV, n)) ++i;
  }
}

}  // namespace

void walk_quadtree_line_segment(ReaderCall& rc, double xa, double ya, double xb, double yb) {
  QuadtreeMeshQueries& q = mesh();
  const std::vector<CrossedFace> faces = q.line_faces({xa, xb}, {ya, yb});
  const int level = q.current_level();
  const int k = rc.obj.plane;
  std::set<std::array<int, 3>> taken;
  for (const CrossedFace& f : faces) {
    const int type = f.type < 0 ? -f.type : f.type;
    if (type != 1 && type != 2) continue;  // the mesh reports u-faces and v-faces only
    const bool u = type == 1;
    const MeshFace m = q.face(u, f.number);
    if (m.level != level) continue;
    int i = m.i + 2, j = m.j + 2;
    high_face_of_a_centre_line(rc.seg, rc.dx, rc.dy, u, i, j);
    if (!taken.insert({u ? 1 : 2, i, j}).second) continue;
    const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy;
    const int kind = u ? kZU : kZV;
    // The face lies on the cell's high side; its first end corner is the high corner.
    const double fu = u ? uc + 0.5 * rc.dx : uc, fv = u ? vc : vc + 0.5 * rc.dy;
    const int ci1 = i, cj1 = j;
    const int ci2 = u ? i - 1 : i, cj2 = u ? j : j - 1;
    const double cu1 = uc + 0.5 * rc.dx, cv1 = vc + 0.5 * rc.dy;
    const double cu2 = u ? uc + 0.5 * rc.dx : uc - 0.5 * rc.dx, cv2 = u ? vc - 0.5 * rc.dy : vc + 0.5 * rc.dy;
    if (!rc.count_only) {
      if (rc.kind == LayerKind::Variable && rc.obj.merge) {
        merged_face_elevations(rc, kind, i, j, ci1, cj1, ci2, cj2);
      } else if (rc.obj.sets_zpts) {
        set_zpt_from_segment(rc, fu, fv, rc.planes.d(kind, i, j, k), rc.planes.v(kind, i, j, k), rc.base(kind)(i, j));
        set_zpt_from_segment(rc, cu1, cv1, rc.planes.d(kZH, ci1, cj1, k), rc.planes.v(kZH, ci1, cj1, k),
                             rc.base(kZH)(ci1, cj1));
        set_zpt_from_segment(rc, cu2, cv2, rc.planes.d(kZH, ci2, cj2, k), rc.planes.v(kZH, ci2, cj2, k),
                             rc.base(kZH)(ci2, cj2));
      }
    }
    thin_face_lists(rc, kind, i, j, ci1, cj1, ci2, cj2);
    record_cell(rc, ci1, cj1, ci2, cj2);
  }
}

}  // namespace kivran::elevation
