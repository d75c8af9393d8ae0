// The cell walk of thin and thick lines: the cells each segment of a polyline part visits,
// the per-cell rules (faces crossed by thin lines, whole cells of thick lines, the older
// face rule, the channel of lowering lines) and the part's check object.

#include <cmath>
#include <cstdio>
#include <string>

#include "core/console.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "elevation/element_stores.h"
#include "elevation/geometry_layer_call.h"
#include "elevation/quadtree_line_walk.h"
#include "geometry_control/kgc_state.h"
#include "gis/geom_mod.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_settings.h"

namespace kivran::elevation {

// Keeps the pair of cells or corners a rule has just handled, in the order of the walk.
// write_polyline_cell_check depends on that order to join the records into a path and to drop
// repeats.
void record_cell(ReaderCall& rc, int i1, int j1, int i2, int j2) {
  if (rc.call->object_check_layer < 1) return;  // no object check layer open
  if (static_cast<int>(rc.cells.size()) >= kMaxCellRecords) {
    char number[16];
    std::snprintf(number, sizeof number, "%9d", kMaxCellRecords);
    core::console_line(std::string("SORRY - Exceeded limit of") + number + " cells per polyline.  Contact " +
                       std::string(core::kSupportContact));
    gis::gisExits();
  }
  rc.cells.push_back({i1, j1, i2, j2});
}

namespace {

// Larger than any grid position, so a line parallel to the one it is tested against fails the
// range checks without a division by zero.
constexpr double kNoCrossing = 9e29;

// The segment's stored elevation where its line meets a known v or u.
double z_by_v(const Segment& s, double v) { return s.za + (s.zb - s.za) * (v - s.va) / (s.vb - s.va); }
// The caller must rule out a vertical segment, and a horizontal one for z_by_v, as the divisor is
// the segment's extent in that direction. Positions past the ends are extrapolated.
double z_by_u(const Segment& s, double u) { return s.za + (s.zb - s.za) * (u - s.ua) / (s.ub - s.ua); }

// ---- methods C and D ------------------------------------------------------------------------

void plane_point(ReaderCall& rc, int kind, int i, int j, double u, double v) {
  // Each plane holds a distance and a level per element. The segments of an object compete in its
  // own plane, and set_zpt_from_segment settles which one stays.
  const int k = rc.obj.plane;
  set_zpt_from_segment(rc, u, v, rc.planes.d(kind, i, j, k), rc.planes.v(kind, i, j, k), rc.base(kind)(i, j));
}

// Offers the whole cell to the segment: its centre, four faces and four corners. Element (i, j) of
// kZU is the cell's right face and of kZV its upper face, so the left and lower faces belong to j
// - 1 and i - 1. Adjoining cells share faces and corners, which are therefore offered more than
// once.
void set_line_elements_thick(ReaderCall& rc, int i, int j) {
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy, hx = 0.5 * rc.dx, hy = 0.5 * rc.dy;
  if (rc.obj.sets_zpts && !rc.count_only) {
    plane_point(rc, kZC, i, j, uc, vc);
    plane_point(rc, kZU, i, j, uc + hx, vc);
    plane_point(rc, kZU, i, j - 1, uc - hx, vc);
    plane_point(rc, kZV, i, j, uc, vc + hy);
    plane_point(rc, kZV, i - 1, j, uc, vc - hy);
    plane_point(rc, kZH, i, j, uc + hx, vc + hy);
    plane_point(rc, kZH, i, j - 1, uc - hx, vc + hy);
    plane_point(rc, kZH, i - 1, j - 1, uc - hx, vc - hy);
    plane_point(rc, kZH, i - 1, j, uc + hx, vc - hy);
  }
  // Runs even when count_only suppresses the elevations, so a counting pass visits the same cells
  // as the pass that sets them.
  thick_cell_lists(rc, i, j);
  record_cell(rc, i, j, 0, 0);
}

// A face element with its grid position, and the two corner elements at its ends with theirs.
struct Face {
  int kind, i, j;
  double u, v;
  int ci1, cj1, ci2, cj2;  // end corners
  double cu1, cv1, cu2, cv2;
};

// A thin line sets a face and the corners at its ends, and leaves the cell centres alone. The
// corner indices also go into the record, so the check path of a thin line runs along the faces.
void face_steps(ReaderCall& rc, const Face& f) {
  if (!rc.count_only) {
    if (rc.kind == LayerKind::Variable && rc.obj.merge) {
      merged_face_elevations(rc, f.kind, f.i, f.j, f.ci1, f.cj1, f.ci2, f.cj2);
    } else if (rc.obj.sets_zpts) {
      plane_point(rc, f.kind, f.i, f.j, f.u, f.v);
      plane_point(rc, kZH, f.ci1, f.cj1, f.cu1, f.cv1);
      plane_point(rc, kZH, f.ci2, f.cj2, f.cu2, f.cv2);
    }
  }
  thin_face_lists(rc, f.kind, f.i, f.j, f.ci1, f.cj1, f.ci2, f.cj2);
  record_cell(rc, f.ci1, f.cj1, f.ci2, f.cj2);
}

// Picks the faces nearest to where the line crosses the cell's centre lines: us on the row's, vs
// on the column's. With 10 by 10 cells, cell (3, 3) has its centre at (5, 5); the line v = 4 +
// 0.4u gives us = 2.5, left of the centre, so the left face is taken, and vs = 6, above it, so the
// upper face is taken too.
void set_line_elements_thin(ReaderCall& rc, int i, int j) {
  const Segment& s = rc.seg;
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy, hx = 0.5 * rc.dx, hy = 0.5 * rc.dy;
  double us = 0, vs = 0;
  if (s.vertical) {
    us = 0.5 * (s.ua + s.ub);
    vs = kNoCrossing;
  } else if (s.horizontal) {
    us = kNoCrossing;
    vs = s.b;
  } else {
    us = (vc - s.b) / s.a;
    vs = s.b + s.a * uc;
  }
  auto within = [](double c, double lo, double hi) {
    return gis::compare_real(static_cast<real>(c), static_cast<real>(lo)) >= 0 &&
           gis::compare_real(static_cast<real>(c), static_cast<real>(hi)) <= 0;
  };
  // A vertical segment skips the range test, so it takes a face in each visited row even where it
  // ends before reaching the row's centre line.
  if (!s.horizontal && (s.vertical || within(us, std::min(s.ua, s.ub), std::max(s.ua, s.ub)))) {
    // Each choice covers half a cell on either side of the face. A crossing exactly at the centre
    // goes to the right face.
    if (uc > us && us >= uc - rc.dx)
      face_steps(rc, {kZU, i, j - 1, uc - hx, vc, i, j - 1, i - 1, j - 1, uc - hx, vc + hy, uc - hx, vc - hy});
    else if (us >= uc && uc + rc.dx >= us)
      face_steps(rc, {kZU, i, j, uc + hx, vc, i, j, i - 1, j, uc + hx, vc + hy, uc + hx, vc - hy});
  }
  if (!s.vertical && (s.horizontal || within(vs, std::min(s.va, s.vb), std::max(s.va, s.vb)))) {
    if (vc > vs && vs >= vc - rc.dx)
      face_steps(rc, {kZV, i - 1, j, uc, vc - hy, i - 1, j - 1, i - 1, j, uc - hx, vc - hy, uc + hx, vc - hy});
    else if (vs >= vc && vc + rc.dx >= vs)
      face_steps(rc, {kZV, i, j, uc, vc + hy, i, j, i, j - 1, uc + hx, vc + hy, uc - hx, vc + hy});
  }
}

// ---- the older rule (Method A) ------------------------------------------------------------------

void accumulate(ReaderCall& rc, int kind, int i, int j, double value) {
  // The plane's distance slot serves as a counter here and has to start at zero. The first value
  // replaces what the element held and later ones are added, so the target becomes a sum: -10 and
  // then -12 leave -22 with a count of 2, a mean of -11.
  double& count = rc.planes.d(kind, i, j, rc.obj.plane);
  real& t = rc.target(kind)(i, j);
  t = count > 0 ? static_cast<real>(t + value) : static_cast<real>(value);
  count += 1;
}

// A face of the older rule: the value combined into the face, then added into its corners.
void legacy_face(ReaderCall& rc, int kind, int i, int j, double z, int ci1, int cj1, int ci2, int cj2) {
  // f is a reference, so the corners receive the level that came out of the combination, which
  // under raise or lower may be the old one.
  real& f = rc.target(kind)(i, j);
  if (geometry_layer_module().add) z += f;
  combine_line_zpt(rc, f, z);
  accumulate(rc, kZH, ci1, cj1, f);
  accumulate(rc, kZH, ci2, cj2, f);
}

// Works on the faces directly instead of through distances, and reports whether any face was
// handled. A thin line takes the face beside its crossing; a thick line takes the opposite face as
// well and then derives the centre from the faces.
bool set_line_elements_legacy(ReaderCall& rc, int i, int j) {
  const Segment& s = rc.seg;
  const bool thick = rc.thick;
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy, hx = 0.5 * rc.dx, hy = 0.5 * rc.dy;
  double us = kNoCrossing, vs = kNoCrossing;
  if (s.vertical) {
    us = s.ua;
  } else if (s.horizontal) {
    vs = s.b;
  } else {
    us = (vc - s.b) / s.a;
    vs = s.b + s.a * uc;
  }
  bool u_found = false, v_found = false, modified = false;
  auto right = [&](double z) { legacy_face(rc, kZU, i, j, z, i, j, i - 1, j); };
  auto left = [&](double z) { legacy_face(rc, kZU, i, j - 1, z, i, j - 1, i - 1, j - 1); };
  auto upper = [&](double z) { legacy_face(rc, kZV, i, j, z, i, j, i, j - 1); };
  auto lower = [&](double z) { legacy_face(rc, kZV, i - 1, j, z, i - 1, j, i - 1, j - 1); };
  const double umin = std::min(s.ua, s.ub), umax = std::max(s.ua, s.ub);
  const double vmin = std::min(s.va, s.vb), vmax = std::max(s.va, s.vb);
  if (!s.horizontal && umin <= us && us <= umax) {
    const double z = z_by_v(s, vc);
    if (uc > us && us >= uc - rc.dx) {
      left(z);
      if (thick) right(z);
      u_found = true;
    } else if (us >= uc && uc + rc.dx >= us) {
      right(z);
      if (thick) left(z);
      u_found = true;
    }
  }
  // A thick line may cross the cell without meeting the row's centre line inside the segment.
  // Faces whose u position lies within the segment's span are then set with the level interpolated
  // there.
  if (thick && !u_found && !s.vertical) {
    if (umin <= uc + hx && uc + hx <= umax) {
      right(z_by_u(s, uc + hx));
      modified = true;
    }
    if (umin <= uc - hx && uc - hx <= umax) {
      left(z_by_u(s, uc - hx));
      modified = true;
    }
  }
  if (!s.vertical && vmin <= vs && vs <= vmax) {
    const double z = z_by_u(s, uc);
    if (vc > vs && vs >= vc - rc.dx) {
      lower(z);
      if (thick) upper(z);
      v_found = true;
    } else if (vs >= vc && vc + rc.dx >= vs) {
      upper(z);
      if (thick) lower(z);
      v_found = true;
    }
  }
  // Needed before the next block, which only adds to the flag. The face fallbacks set modified but
  // not u_found or v_found, and so do not lead to a centre level.
  modified = modified || u_found || v_found;
  if (thick && !v_found && !s.horizontal) {
    if (vmin <= vc + hy && vc + hy <= vmax) {
      upper(z_by_v(s, vc + hy));
      modified = true;
    }
    if (vmin <= vc - hy && vc - hy <= vmax) {
      lower(z_by_v(s, vc - hy));
      modified = true;
    }
  }
  // Comes last because it reads the faces just set. Only directions with a true crossing enter the
  // mean: four faces when both were found, otherwise the two of the one direction.
  if (thick) {
    const geometry_control::RealGrid &zu = rc.target(kZU), &zv = rc.target(kZV);
    if (u_found && v_found)
      accumulate(rc, kZC, i, j, (zu(i, j) + zu(i, j - 1) + zv(i, j) + zv(i - 1, j)) / 4.0);
    else if (u_found)
      accumulate(rc, kZC, i, j, (zu(i, j) + zu(i, j - 1)) / 2.0);
    else if (v_found)
      accumulate(rc, kZC, i, j, (zv(i, j) + zv(i - 1, j)) / 2.0);
  }
  return modified;
}

// ---- lowering lines -------------------------------------------------------------------------------

bool plane_kind(LayerKind k) {
  return k == LayerKind::ZShape || k == LayerKind::FcS1 || k == LayerKind::FcS2 || k == LayerKind::LayeredFcS1 ||
         k == LayerKind::LayeredFcS2;
}

// Follows the line from cell centre to cell centre: finds the faces through which it leaves cell
// (i, j), and sets each face with the centres on both sides, giving a connected channel. (ip, jp)
// is the cell handled before.
bool set_line_elements_lower(ReaderCall& rc, int i, int j, int ip, int jp) {
  const Segment& s = rc.seg;
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy, h = 0.5 * rc.dx;
  const double ur = uc + h, ul = uc - h, vt = vc + h, vb = vc - h;
  double v_ur = 0, v_ul = 0, u_vt = 0, u_vb = 0;
  if (s.vertical) {
    u_vt = u_vb = s.ua;
    v_ur = v_ul = kNoCrossing;
  } else if (s.horizontal) {
    v_ur = v_ul = s.b;
    u_vt = u_vb = kNoCrossing;
  } else {
    // Where the line meets the right, left, upper and lower edges of the cell.
    v_ur = s.b + s.a * ur;
    v_ul = s.b + s.a * ul;
    u_vt = (vt - s.b) / s.a;
    u_vb = (vb - s.b) / s.a;
  }
  const double umin = std::min(s.ua, s.ub), umax = std::max(s.ua, s.ub);
  const double vmin = std::min(s.va, s.vb), vmax = std::max(s.va, s.vb);
  bool modified = false;
  struct Take {
    bool on;
    int kind, fi, fj;  // face element
    double fu, fv;
    int ci1, cj1, ci2, cj2;  // the two centres in their order along the grid
    int oi, oj;              // the other cell
    double ou, ov;
    bool by_u;
    double line;
  };
  // The face towards the previous cell is left out because it was handled from there: arriving at
  // (3, 3) from (3, 2) switches off the left face. The ranges along a face include its lower end
  // and exclude its upper one, so a line through a corner does not match both faces that meet
  // there in a row.
  const Take faces[4] = {
      {!s.vertical && umin <= ur && ur <= umax && vb <= v_ur && v_ur < vt && !(ip == i && jp == j + 1), kZU, i, j, ur,
       vc, i, j, i, j + 1, i, j + 1, uc + rc.dx, vc, true, ur},
      {!s.vertical && umin <= ul && ul <= umax && vb <= v_ul && v_ul < vt && !(ip == i && jp == j - 1), kZU, i, j - 1,
       ul, vc, i, j - 1, i, j, i, j - 1, uc - rc.dx, vc, true, ul},
      {!s.horizontal && vmin <= vt && vt <= vmax && ul <= u_vt && u_vt < ur && !(ip == i + 1 && jp == j), kZV, i, j, uc,
       vt, i, j, i + 1, j, i + 1, j, uc, vc + rc.dx, false, vt},
      {!s.horizontal && vmin <= vb && vb <= vmax && ul <= u_vb && u_vb < ur && !(ip == i - 1 && jp == j), kZV, i - 1, j,
       uc, vb, i - 1, j, i, j, i - 1, j, uc, vc - rc.dx, false, vb},
  };
  for (const Take& f : faces) {
    if (!f.on) continue;
    if (plane_kind(rc.kind)) {
      if (rc.obj.sets_zpts && !rc.count_only) {
        // The level of each of the three points is found from the segment by distance, and
        // modified stays false for these kinds.
        plane_point(rc, f.kind, f.fi, f.fj, f.fu, f.fv);
        plane_point(rc, kZC, i, j, uc, vc);
        plane_point(rc, kZC, f.oi, f.oj, f.ou, f.ov);
      }
    } else if (!rc.count_only) {
      // The level at the point where the line cuts the face. The face's combined result, not z
      // itself, is then added into both centres, which end up as sums with counts.
      double z = f.by_u ? z_by_u(s, f.line) : z_by_v(s, f.line);
      real& face = rc.target(f.kind)(f.fi, f.fj);
      if (geometry_layer_module().add) z += face;
      combine_line_zpt(rc, face, z);
      accumulate(rc, kZC, f.ci1, f.cj1, face);
      accumulate(rc, kZC, f.ci2, f.cj2, face);
      modified = true;
    }
    lower_face_lists(rc, f.kind, f.fi, f.fj, f.ci1, f.cj1, f.ci2, f.cj2);
    record_cell(rc, i, j, f.oi, f.oj);
  }
  return modified;
}

// ---- the whole-cell rule of the HX option of Z lines (older selection) ----------------------------

struct HxWalk {
  // The length of the segment in cell steps, the part walked so far and the level of the last
  // cell. The length starts at 1 because it is a divisor.
  double length = 1.0, s = 0.0, c_prev = 0.0;
};

// Gives all nine elements of a cell one level, interpolated by distance between cell indices. Five
// cells in a row have length 4, so between -10 and -12 the third cell, with s = 2, gets -11.
void hx_cell(ReaderCall& rc, HxWalk& w, int step, int i, int j, int ip, int jp) {
  const Segment& s = rc.seg;
  double c = s.za, f = 0;
  if (step > 1) {
    w.s += std::hypot(static_cast<double>(i - ip), static_cast<double>(j - jp));
    c = s.za + (s.zb - s.za) * w.s / w.length;
    f = 0.5 * (w.c_prev + c);
  }
  if (geometry_layer_module().add) c += rc.target(kZC)(i, j);
  auto put = [&](int kind, int ii, int jj, double value) { combine_line_zpt(rc, rc.target(kind)(ii, jj), value); };
  put(kZC, i, j, c);
  put(kZU, i, j, c);
  put(kZU, i, j - 1, c);
  put(kZV, i, j, c);
  put(kZV, i - 1, j, c);
  put(kZH, i, j, c);
  put(kZH, i - 1, j, c);
  put(kZH, i, j - 1, c);
  put(kZH, i - 1, j - 1, c);
  // The face or corner shared with the previous cell gets the mean of both levels, so that the
  // step between cells is halved there. It follows the whole-cell pass, which would otherwise
  // overwrite the mean. Neighbours in a row or column share a face and two corners, diagonal ones
  // a single corner.
  if (step > 1) {
    if (ip == i && jp >= j) {
      put(kZU, i, j, f), put(kZH, i, j, f), put(kZH, i - 1, j, f);
    } else if (ip == i) {
      put(kZU, i, j - 1, f), put(kZH, i, j - 1, f), put(kZH, i - 1, j - 1, f);
    } else if (jp == j && ip >= i) {
      put(kZV, i, j, f), put(kZH, i, j, f), put(kZH, i, j - 1, f);
    } else if (jp == j) {
      put(kZV, i - 1, j, f), put(kZH, i - 1, j, f), put(kZH, i - 1, j - 1, f);
    } else if (ip < i && jp < j) {
      put(kZH, i - 1, j - 1, f);
    } else if (ip < i && jp > j) {
      put(kZH, i - 1, j, f);
    } else if (ip > i && jp > j) {
      put(kZH, i, j, f);
    } else {
      put(kZH, i, j - 1, f);
    }
  }
  w.c_prev = c;
}

// ---- the walk ---------------------------------------------------------------------------------------

void locate(const ReaderCall& rc, double wx, double wy, double& u, double& v, int& i, int& j) {
  // The grid's first cell has index 3, matching the centres at (j - 2.5) * dx used by the rules: u
  // = 25 with dx = 10 gives j = 5, whose centre is at 25.
  rc.frame(wx, wy, u, v);
  i = core::trunc_index(v / rc.dy) + 3;
  j = core::trunc_index(u / rc.dx) + 3;
}

}  // namespace

// Takes the part segment by segment, lists the cells of each by one of several methods and hands
// them to the rule that fits the line. It reads rc.x, rc.y and rc.z from index 1, so the vertex
// elevations must be set beforehand.
void walk_polyline_cells(ReaderCall& rc) {
  Segment& s = rc.seg;
  const bool stepping = !rc.method_cd || rc.obj.lower;
  std::vector<int> rows(kMaxSegmentCells), cols(kMaxSegmentCells);
  locate(rc, rc.x[1], rc.y[1], s.ua, s.va, s.ia, s.ja);
  s.za = rc.z[1];
  if (rc.kind == LayerKind::FcS1 || rc.kind == LayerKind::LayeredFcS1) set_line_fc_slots(rc, rc.obj.thick);
  // On the quadtree mesh a thin line takes the faces the mesh reports, not a cell walk; the
  // cell walk of method D takes the cells the mesh's own traversal lists for the whole part,
  // segment by segment.
  const bool on_mesh = geometry_control::kgc_run_settings().solver_select == 3;
  const bool mesh_faces = on_mesh && !rc.obj.thick && !rc.obj.lower;
  const bool mesh_cells = on_mesh && !mesh_faces && !rc.cc && !stepping && rc.method_d;
  const MeshLineCells part = mesh_cells ? quadtree_part_cells(rc.x, rc.y, rc.n) : MeshLineCells{};
  for (int k = 2; k <= rc.n; ++k) {
    locate(rc, rc.x[k], rc.y[k], s.ub, s.vb, s.ib, s.jb);
    s.zb = rc.z[k];
    s.xa = rc.x[k - 1], s.ya = rc.y[k - 1], s.xb = rc.x[k], s.yb = rc.y[k];
    if (mesh_faces) {
      walk_quadtree_line_segment(rc, s.xa, s.ya, s.xb, s.yb);
      // The end becomes the next segment's start here too, as the skipped remainder of the loop
      // would have done it.
      s.ua = s.ub, s.va = s.vb, s.za = s.zb, s.ia = s.ib, s.ja = s.jb;
      continue;
    }
    s.du = s.ub - s.ua;
    s.dv = s.vb - s.va;
    // A segment shorter than this in both directions is vertical and horizontal at once. The thin,
    // older and lowering rules then find no face for it, while the thick rule still handles its
    // cells.
    s.vertical = std::fabs(s.du) < 0.001;
    s.horizontal = std::fabs(s.dv) < 0.001;
    s.a = s.vertical || s.horizontal ? 0.0 : s.dv / s.du;
    s.b = s.vb - s.a * s.ub;
    int n_cells = 0;
    real ti = 0, tj = 0;
    double su = 0, sv = 0;
    int ia = s.ia, ja = s.ja;
    if (rc.cc) {
      int ib = s.ib, jb = s.jb;
      gis::cell_line_steps(ia, ja, ib, jb, n_cells, ti, tj);
      // cell_at adds a step before it truncates, so one step is taken off the start. For ti = 0.5
      // the sums run 0.5, 1.0, giving rows ia and ia + 1; for ti = -0.5 they run -0.5, -1.0,
      // giving ia and ia - 1.
      su = ti < 0 ? -0.5 - ti : 0.5 - ti;
      sv = tj < 0 ? -0.5 - tj : 0.5 - tj;
    } else if (stepping) {
      gis::cell_line_steps_scaled(ia, ja, s.ib, s.jb, n_cells, ti, tj, static_cast<real>(s.du / rc.dx),
                                  static_cast<real>(s.dv / rc.dy));
      // Starts from the true position inside the first cell rather than its centre. With va = 12,
      // dy = 10, ia = 4 and ti = 0.5, the point lies 0.2 into the cell; the sums run 0.2, 0.7,
      // 1.2, so the third step enters row 5.
      su = s.va / rc.dy - (ia - 2.5) + (ti >= 0 ? 0.5 : -0.5) - ti;
      sv = s.ua / rc.dx - (ja - 2.5) + (tj >= 0 ? 0.5 : -0.5) - tj;
    } else if (mesh_cells) {
      n_cells = quadtree_segment_cells(part, k - 1, rows, cols);
    } else {
      const auto fn = rc.method_d ? &gis::gridline_5 : &gis::gridline;
      n_cells = fn(static_cast<real>(s.ua), static_cast<real>(s.va), static_cast<real>(s.ub), static_cast<real>(s.vb),
                   false, static_cast<real>(rc.dx), static_cast<real>(rc.dy), rows.data(), cols.data(),
                   kMaxSegmentCells, 2, 2)
                    .count;
    }
    const bool step_cells = rc.cc || stepping;
    // With stepping, each call moves the sums on by one, so it has to be called exactly once per n
    // and in order, even for cells that are then skipped.
    auto cell_at = [&](int n, double& acc_i, double& acc_j, int& i, int& j) {
      if (step_cells) {
        acc_i += ti;
        acc_j += tj;
        i = core::trunc_index(acc_i) + ia;
        j = core::trunc_index(acc_j) + ja;
      } else {
        i = core::at1(rows, n);
        j = core::at1(cols, n);
      }
    };
    int ip = -99999, jp = -99999;
    HxWalk hxw;
    if (rc.hx) {
      // A first pass over the cells measures the length hx_cell divides by. It works on copies,
      // because the main pass needs su and sv at their starting values; a single cell would give
      // zero, so the length is at least 1.
      double ai = su, aj = sv, sum = 0;
      for (int n = 1; n <= n_cells; ++n) {
        int i = 0, j = 0;
        cell_at(n, ai, aj, i, j);
        if (n > 1) sum += std::hypot(static_cast<double>(i - ip), static_cast<double>(j - jp));
        ip = i, jp = j;
      }
      hxw.length = sum < 1.0 ? 1.0 : sum;
    }
    // Indices no cell can have: the first cell of a segment has no predecessor, and the lowering
    // rule then excludes none of its faces.
    ip = -99999, jp = -99999;
    for (int n = 1; n <= n_cells; ++n) {
      int i = 0, j = 0;
      cell_at(n, su, sv, i, j);
      // A cell outside the window is passed over and does not become the previous cell either.
      if (i < rc.i_lo || i > rc.i_hi || j < rc.j_lo || j > rc.j_hi) continue;
      bool modified = false;
      if (rc.hx) {
        hx_cell(rc, hxw, n, i, j, ip, jp);
      } else if (rc.method_cd && !rc.obj.lower) {
        if (rc.obj.thick) {
          // A cell the mesh level lacks is refused and does not become the previous cell.
          int number = 0;
          if (on_mesh && !quadtree_mesh_number(i, j, kZC, number))
            continue;
          set_line_elements_thick(rc, i, j);
        } else
          set_line_elements_thin(rc, i, j);
      } else if (!rc.obj.lower) {
        modified = set_line_elements_legacy(rc, i, j);
      } else {
        modified = set_line_elements_lower(rc, i, j, ip, jp);
      }
      ip = i, jp = j;
      // Only the older and the lowering rule report changes, so the other rules leave this count
      // as it was.
      if (modified) ++rc.obj.modified_cells;
    }
    s.ua = s.ub, s.va = s.vb, s.za = s.zb, s.ia = s.ib, s.ja = s.jb;
  }
}

// ---- the part's check object ----------------------------------------------------------------------

void write_polyline_cell_check(ReaderCall& rc) {
  // Draws the recorded cells as one path for thin and lowering lines and as squares for thick
  // ones. Without records, without a check layer or for a kind not listed below, nothing is
  // written.
  const int layer = rc.call->object_check_layer;
  const auto r = static_cast<int>(rc.cells.size());
  if (r < 1 || layer < 1) return;
  switch (rc.kind) {
    case LayerKind::ZShape:
    case LayerKind::FcS1:
    case LayerKind::HxLine:
    case LayerKind::Variable:
    case LayerKind::LayeredFcS1:
    case LayerKind::Route:
      break;
    default:
      return;
  }
  const bool mif = gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo;
  gis::GisLayer& lay = gis::gis_layer_table()[layer];
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::GisCoords& c = gis::gis_coords();
  std::string record(1, '"');
  record.append(core::trim(rc.call->value)).append("\",");
  record += core::pad_left(core::format_fixed(rc.dx, 2), 12);
  auto put = [&](int at, double p, double q) { rc.world(p * rc.dx, q * rc.dx, c.x[at], c.y[at]); };
  // The record text is shared by all GIS writes, so it is set again before each object.
  auto write = [&]() {
    gis::gis_record_text() = record;
    gis::gisWriteObject(layer, obj);
    gis::gisWriteRecord(layer, obj);
  };
  const std::vector<CellRecord>& cr = rc.cells;
  if (rc.obj.lower || !rc.obj.thick) {
    // A path through the ends of the records, each record entered where the last one left.
    const bool lower = rc.obj.lower;
    auto same = [](int i1, int j1, int i2, int j2) { return i1 == i2 && j1 == j2; };
    // The path must start at the end of the first record that the second one does not touch. For
    // (3,4)-(3,3) followed by (3,4)-(3,5) the shared end is (3,4), so it starts at (3,3).
    bool second = r > 1 && (same(cr[0].i1, cr[0].j1, cr[1].i1, cr[1].j1) || same(cr[0].i1, cr[0].j1, cr[1].i2, cr[1].j2));
    int pi = second ? cr[0].i2 : cr[0].i1, pj = second ? cr[0].j2 : cr[0].j1;
    // Lowering lines recorded cells, drawn at their centres; thin lines recorded corners, which
    // lie half a cell further along both axes.
    auto vertex = [&](int at, int i, int j) {
      if (lower)
        put(at, j - 2.5, i - 2.5);
      else
        put(at, j - 2, i - 2);
    };
    vertex(1, pi, pj);
    for (int n = 0; n < r; ++n) {
      int ti = 0, tj = 0;
      // The next vertex is the end that differs from the present one. For thin lines, second
      // remembers which end was taken last, and that side is preferred until it equals the present
      // vertex, when the choice switches to the other.
      if (lower || !second) {
        const bool first_taken = !same(cr[n].i1, cr[n].j1, pi, pj);
        ti = first_taken ? cr[n].i1 : cr[n].i2;
        tj = first_taken ? cr[n].j1 : cr[n].j2;
        if (!lower && !first_taken) second = true;
      } else {
        const bool second_taken = !same(cr[n].i2, cr[n].j2, pi, pj);
        ti = second_taken ? cr[n].i2 : cr[n].i1;
        tj = second_taken ? cr[n].j2 : cr[n].j1;
        if (!second_taken) second = false;
      }
      vertex(n + 2, ti, tj);
      pi = ti, pj = tj;
    }
    // The start plus one vertex per record.
    c.vertex_count = r + 1;
    obj.is_pline = true;
    obj.nr = 1;
    obj.ir[1] = 1;
    if (mif) {
      lay.mif.style1 = lower ? "    Pen (1,84,0)" : "    Pen (2,67,16777215)";
      lay.mif.style2.clear();
    }
    write();
    return;
  }
  // Thick: one square per cell, a cell recorded twice in a row drawn once.
  int parts = 0, nv = 0;
  obj.is_region = true;
  for (int n = 0; n < r; ++n) {
    if (n > 0 && cr[n].i1 == cr[n - 1].i1 && cr[n].j1 == cr[n - 1].j1) continue;
    const int i = cr[n].i1, j = cr[n].j1;
    ++parts;
    // Each part notes the index of its first vertex. Five vertices follow, the last repeating the
    // first to close the ring; cell (3, 3) covers 0 to 1 in both directions, in cell units.
    obj.ir[static_cast<std::size_t>(parts)] = nv + 1;
    put(++nv, j - 2, i - 2);
    put(++nv, j - 3, i - 2);
    put(++nv, j - 3, i - 3);
    put(++nv, j - 2, i - 3);
    put(++nv, j - 2, i - 2);
    // Other formats get one object per cell, so object and counters are reset after each write.
    // For MapInfo the squares gather as parts of a single region, and cells beyond the part limit
    // are not drawn.
    if (!mif) {
      c.vertex_count = nv;
      obj.nr = 1;
      obj.ir[1] = 1;
      write();
      gis::gisInitialiseObject(obj);
      obj.is_region = true;
      parts = nv = 0;
    } else if (parts >= gis::kMaxObjectParts) {
      break;
    }
  }
  // The other formats have already written all their squares inside the loop.
  if (!mif) return;
  c.vertex_count = nv;
  obj.nr = parts;
  lay.mif.style1 = "    Pen (3,2,0)";
  lay.mif.style2 = "    Brush (1,0,16777215)";
  write();
}

}  // namespace kivran::elevation
