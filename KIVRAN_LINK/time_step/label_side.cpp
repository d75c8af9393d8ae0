#include "time_step/label_side.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "core/messages.h"
#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "gis/geom_mod.h"
#include "gis/gis_object.h"
#include "gis_objects/object_records.h"
#include "kivran/module_reset.h"
#include "time_step/face_flow.h"
#include "core/uniform_faces.h"

namespace kivran::time_step {

namespace {

constexpr real kPi = real(3.14159265358979323846);

// A kept face: its side of the cell (-1 west/south, +1 east/north, 0 none) and the face's
// own indices.
struct Kept {
  int side = 0;
  int i = 0, j = 0;
};

// The shared object is full: one warning in the run.
bool g_full_warned = false;
bool object_full() {
  if (!g_full_warned) {
    g_full_warned = true;
    core::post_message(1, "WARNING 2483 - A flow line's faces do not fit in one GIS object; the rest are not drawn.");
  }
  return false;
}

// Appends one vertex in cell units (row r, column q) in world coordinates; false when the
// shared object is full.
bool append_vertex(real r, real q) {
  gis::GisCoords& c = gis::gis_coords();
  if (c.vertex_count >= gis::kMaxGisVertices) return object_full();
  double x = 0, y = 0;
  geometry_control::domain_2d().position(static_cast<double>(r) - 2.5, static_cast<double>(q) - 2.5, x, y);
  ++c.vertex_count;
  c.x[static_cast<std::size_t>(c.vertex_count)] = x;
  c.y[static_cast<std::size_t>(c.vertex_count)] = y;
  return true;
}

// Opens a new part of the shared object; false when its part list is full.
bool open_part() {
  gis::GisObject& obj = gis_objects::main_gis_object();
  if (obj.nr >= gis::kMaxObjectParts || gis::gis_coords().vertex_count >= gis::kMaxGisVertices) return object_full();
  ++obj.nr;
  obj.ir[static_cast<std::size_t>(obj.nr)] = gis::gis_coords().vertex_count + 1;
  return true;
}

}  // namespace

void reset_label_side_warning() { g_full_warned = false; }

[[maybe_unused]] const bool kResetAdded = add_module_reset(&reset_label_side_warning);

namespace {

// The signs of the U and V face flows in the line's total, from its heading, and the area
// weights of type 36, from its end cells.
struct LineSigns {
  real s_u = 1, s_v = 1, w_u = 0, w_v = 0;
};
LineSigns signs_of(const LineEnds& line, real cell) {
  LineSigns g;
  const real theta = std::atan2(line.y2 - line.y1, line.x2 - line.x1) * real(180) / kPi;
  g.s_u = theta > real(0) && theta < real(180) ? real(-1) : real(1);
  g.s_v = (theta > real(90) && theta <= real(180)) || (theta >= real(-180) && theta < real(-90)) ? real(-1) : real(1);
  const real beta = std::atan2(real(line.i2 - line.i1) * cell, real(line.j2 - line.j1) * cell);
  g.w_u = std::fabs(std::sin(beta));
  g.w_v = std::fabs(std::cos(beta));
  return g;
}

// Walks the line cell by cell: `step(i, j, ku, kv)` with the U face the line crosses in the
// cell's row and the V face in its column (side 0: none), a face the previous cell of the
// same row (column) has already taken left out.
template <class Step>
void walk_line(const LineEnds& line, const LineDomain& d, Step&& step) {
  const real x1 = line.x1, y1 = line.y1, x2 = line.x2, y2 = line.y2;
  const real cell = d.cell;
  // Crossings with the row and column centre lines.
  const bool vertical = std::fabs(x2 - x1) < real(1e-9);
  real slope = real(0), icpt = real(0);
  if (!vertical) {
    slope = (y2 - y1) / (x2 - x1);
    icpt = y2 - slope * x2;
  }
  const bool has_xc = vertical || slope != real(0);
  const bool has_yc = !vertical;
  const real x_lo = std::min(x1, x2), x_hi = std::max(x1, x2);
  const real y_lo = std::min(y1, y2), y_hi = std::max(y1, y2);

  int n = 0;
  real di = 0, dj = 0;
  gis::cell_line_steps_scaled(line.i1, line.j1, line.i2, line.j2, n, di, dj, (x2 - x1) / cell, (y2 - y1) / cell);
  auto centre_x = [&](int j) { return (real(j) - real(2.5)) * cell; };
  auto centre_y = [&](int i) { return (real(i) - real(2.5)) * cell; };
  const real off_i = (y1 - centre_y(line.i1)) / cell;
  const real off_j = (x1 - centre_x(line.j1)) / cell;
  real ai = (di >= real(0) ? off_i + real(0.5) : off_i - real(0.5)) - di;
  real aj = (dj >= real(0) ? off_j + real(0.5) : off_j - real(0.5)) - dj;
  const bool drop_u = std::abs(line.j2 - line.j1) > std::abs(line.i2 - line.i1);
  const bool drop_v = std::abs(line.i2 - line.i1) > std::abs(line.j2 - line.j1);

  int prev_i = -1, prev_j = -1;
  Kept prev_u, prev_v;
  for (int k = 1; k <= n; ++k) {
    ai += di;
    aj += dj;
    const int i = line.i1 + static_cast<int>(std::trunc(ai));
    const int j = line.j1 + static_cast<int>(std::trunc(aj));
    Kept ku, kv;
    if (i >= d.i1 && i <= d.i2 && j >= d.j1 && j <= d.j2) {
      const real xj = centre_x(j), yi = centre_y(i);
      if (has_xc && y_lo <= yi && yi <= y_hi) {
        const real xc = vertical ? x1 : (yi - icpt) / slope;
        if (x_lo <= xc && xc <= x_hi) {
          if (xj - cell <= xc && xc < xj)
            ku = {-1, i, j - 1};
          else if (xj <= xc && xc <= xj + cell)
            ku = {+1, i, j};
        }
      }
      if (has_yc && x_lo <= xj && xj <= x_hi) {
        const real yc = slope * xj + icpt;
        if (y_lo <= yc && yc <= y_hi) {
          if (yi - cell <= yc && yc < yi)
            kv = {-1, i - 1, j};
          else if (yi <= yc && yc <= yi + cell)
            kv = {+1, i, j};
        }
      }
      // A face the previous cell of the same row (column) has already counted is not counted
      // again.
      if (drop_u && ku.side != 0 && prev_i == i && prev_u.side == -ku.side && prev_u.i == ku.i && prev_u.j == ku.j)
        ku = {};
      if (drop_v && kv.side != 0 && prev_j == j && prev_v.side == -kv.side && prev_v.i == kv.i && prev_v.j == kv.j)
        kv = {};
      step(i, j, ku, kv);
    }
    prev_i = i;
    prev_j = j;
    prev_u = ku;
    prev_v = kv;
  }
}

}  // namespace

std::vector<LineFace> line_faces_crossed(const LineEnds& line, const LineDomain& d) {
  const LineSigns g = signs_of(line, d.cell);
  std::vector<LineFace> faces;
  walk_line(line, d, [&](int i, int j, const Kept& ku, const Kept& kv) {
    if (ku.side != 0)
      faces.push_back({true, ku.i, ku.j, i, ku.side < 0 ? j - 1 : j, i, ku.side < 0 ? j : j + 1, g.s_u, g.w_u});
    if (kv.side != 0)
      faces.push_back({false, kv.i, kv.j, kv.side < 0 ? i - 1 : i, j, kv.side < 0 ? i : i + 1, j, g.s_v, g.w_v});
  });
  return faces;
}

void label_side(const LineEnds& line, const LineFaceFields& f, const LineDomain& d, std::int32_t type, real& flow,
                bool compute, std::int32_t& count, std::int32_t layer) {
  const real x1 = line.x1, y1 = line.y1;
  const real cell = d.cell;
  if (compute) flow = real(0);
  count = 1;
  const LineSigns g = signs_of(line, cell);
  const real s_u = g.s_u, s_v = g.s_v, w_u = g.w_u, w_v = g.w_v;

  auto at = [&](int i, int j) { return core::index0(i) + core::index0(j) * static_cast<std::size_t>(d.nx); };
  auto set = []<class F>(std::span<const F> fl, std::size_t c) { return (fl[c] & 1) != 0; };
  auto on_grid = [&](int i, int j) { return i >= 1 && j >= 1 && i <= d.nx && j <= d.ny; };

  const FaceDepthRule rule{d.free_overfall, d.kappa, d.constrictions};
  // A face's area and flow from its two cells P and Q.
  auto face = [&](bool u_face, int pi, int pj, int qi, int qj, int fi, int fj, real& area, real& q) {
    area = q = real(0);
    if (!on_grid(pi, pj) || !on_grid(qi, qj)) return;
    const std::size_t p = at(pi, pj), r = at(qi, qj), c = at(fi, fj);
    if (!set(u_face ? f.uwet : f.vwet, c) || !set(f.cwet, p) || !set(f.cwet, r)) return;
    const real cap = core::face_value(u_face ? f.dmu : f.dmv, c, core::kNoLid);
    const real width = core::face_value(u_face ? f.wfu : f.wfv, c, core::kFullWidth);
    const real depth = face_flow_depth(f.h[p], f.h[r], u_face ? f.du[c] : f.dv[c], rule, cap, width);
    area = depth * cell;
    q = (u_face ? f.u[c] : f.v[c]) * area;
  };

  bool first_vertex = true;
  bool drawing = layer > 0;
  walk_line(line, d, [&](int i, int j, const Kept& ku, const Kept& kv) {
    real au = 0, qu = 0, av = 0, qv = 0;
    if (ku.side != 0) {
      ++count;
      if (compute) face(true, i, ku.side < 0 ? j - 1 : j, i, ku.side < 0 ? j : j + 1, ku.i, ku.j, au, qu);
    }
    if (kv.side != 0) {
      ++count;
      if (compute) face(false, kv.side < 0 ? i - 1 : i, j, kv.side < 0 ? i : i + 1, j, kv.i, kv.j, av, qv);
    }
    // The sum.
    if (compute) {
      if (type == kTypeFlow || type == kTypeVolume || type == kTypeFlowB) flow += s_u * qu + s_v * qv;
      else if (type == kTypeFlowU) flow += s_u * qu;
      else if (type == kTypeFlowV) flow += s_v * qv;
      else if (type == kTypeArea) flow += au * w_u + av * w_v;
    }
    // The staircase, in cell units: U faces span rows i -+ 1/2, V faces columns j -+ 1/2.
    if (drawing && (ku.side != 0 || kv.side != 0)) {
      const real ur_near = real(i) + s_u / real(2), ur_far = real(i) - s_u / real(2);
      const real uq = real(j) + real(ku.side) / real(2);
      const real vr = real(i) + real(kv.side) / real(2);
      const real vq_near = real(j) - s_v / real(2), vq_far = real(j) + s_v / real(2);
      auto local_dist = [&](real r, real q, real x, real y) {
        return gis::geom_distance((q - real(2.5)) * cell, (r - real(2.5)) * cell, x, y);
      };
      bool ok = true;
      if (first_vertex) {
        first_vertex = false;
        ok = open_part();
        if (ok) {
          const bool use_u = ku.side != 0 && (kv.side == 0 || local_dist(ur_near, uq, x1, y1) <=
                                                                  local_dist(vr, vq_near, x1, y1));
          ok = use_u ? append_vertex(ur_near, uq) : append_vertex(vr, vq_near);
        }
      }
      if (ok) {
        if (ku.side != 0 && kv.side != 0) {
          const gis::GisCoords& c = gis::gis_coords();
          double lx = c.x[static_cast<std::size_t>(c.vertex_count)], ly = c.y[static_cast<std::size_t>(c.vertex_count)];
          double ux, uy, vx, vy;
          const geometry_control::Domain2D& dom = geometry_control::domain_2d();
          dom.position(double(ur_far) - 2.5, double(uq) - 2.5, ux, uy);
          dom.position(double(vr) - 2.5, double(vq_far) - 2.5, vx, vy);
          const bool u_first = std::hypot(ux - lx, uy - ly) <= std::hypot(vx - lx, vy - ly);
          ok = u_first ? append_vertex(ur_far, uq) && append_vertex(vr, vq_far)
                       : append_vertex(vr, vq_far) && append_vertex(ur_far, uq);
        } else if (ku.side != 0) {
          ok = append_vertex(ur_far, uq);
        } else {
          ok = append_vertex(vr, vq_far);
        }
      }
      if (!ok) drawing = false;
    }
  });
}

}  // namespace kivran::time_step
