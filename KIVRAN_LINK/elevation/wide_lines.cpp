// Wide lines and the element selection of variable Z and flow-constriction regions.

#include "elevation/wide_lines.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/line_reader.h"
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

namespace gc = geometry_control;

namespace {

constexpr double kPi = 3.14159265358979323846;

bool on_quadtree() { return gc::kgc_run_settings().solver_select == 3; }

// The centreline of the part in the grid frame, 1-based.
struct Centreline {
  std::vector<double> u, v;
};
Centreline centreline_of(const ReaderCall& rc) {
  Centreline c;
  c.u.assign(static_cast<std::size_t>(rc.n) + 1, 0.0);
  c.v.assign(static_cast<std::size_t>(rc.n) + 1, 0.0);
  for (int k = 1; k <= rc.n; ++k) rc.frame(rc.x[k], rc.y[k], c.u[k], c.v[k]);
  return c;
}

// One fill of the selection mask over the shifted polygon (u, v: n points, ring ends at n - 1).
gis::GridWindow fill(ReaderCall& rc, const std::vector<real>& u, const std::vector<real>& v) {
  const std::size_t size = static_cast<std::size_t>(rc.ni) * static_cast<std::size_t>(rc.nj);
  if (rc.mask.size() != size) rc.mask.assign(size, 0);
  if (rc.work.size() != size) rc.work.assign(size, 0);
  const int n = static_cast<int>(u.size());
  const int ends[1] = {n - 1};
  return gis::fill_grid_inside_polygon_op(rc.mask.data(), rc.work.data(), rc.ni, rc.nj, static_cast<real>(rc.dx),
                                          static_cast<real>(rc.dy), 2, 2, true, gis::FillValue{}, u.data(), v.data(), n,
                                          ends, 1);
}

template <class Fn>
void visit(const ReaderCall& rc, const gis::GridWindow& w, Fn&& fn) {
  if (w.count < 1) return;
  for (int i = w.i_low; i <= w.i_high; ++i)
    for (int j = w.j_low; j <= w.j_high; ++j)
      if (rc.mask[core::index0(i) + core::index0(j) * static_cast<std::size_t>(rc.ni)] == 1) fn(i, j);
}

void shift(std::vector<real>& u, std::vector<real>& v, double du, double dv) {
  for (real& p : u) p = static_cast<real>(p + du);
  for (real& p : v) p = static_cast<real>(p + dv);
}

// A closed ring in the grid frame with its first two points repeated at the end, as the
// fill takes it.
void ring_in_frame(const ReaderCall& rc, const double* x, const double* y, int m, std::vector<real>& u,
                   std::vector<real>& v) {
  u.clear();
  v.clear();
  for (int k = 1; k <= m; ++k) {
    double pu = 0, pv = 0;
    rc.frame(x[k], y[k], pu, pv);
    u.push_back(static_cast<real>(pu));
    v.push_back(static_cast<real>(pv));
  }
  u.push_back(u[0]), v.push_back(v[0]);
  u.push_back(u[1]), v.push_back(v[1]);
}

}  // namespace

// ---- the elevation of a wide line's centreline ------------------------------------------------

void set_zpt_from_centreline(ReaderCall& rc, double u, double v, real& t, double base, int i, int j, int kind) {
  const ObjectState& o = rc.obj;
  const Centreline c = centreline_of(rc);
  double best = 2.0 * o.width;
  int seg = 0;
  double best_s = 0, best_len = 0;
  for (int k = 2; k <= rc.n; ++k) {
    const double len = std::hypot(c.u[k] - c.u[k - 1], c.v[k] - c.v[k - 1]);
    const double a = std::hypot(u - c.u[k - 1], v - c.v[k - 1]);
    const double b = std::hypot(u - c.u[k], v - c.v[k]);
    const double foot = len > 0 ? (len * len + a * a - b * b) / (2 * len) : -1.0;
    double r = 3.0 * o.width;
    if (len > 0 && foot >= 0 && foot < len) {
      const double h = a * a - foot * foot;
      r = h < 1e-6 ? 0.0 : std::sqrt(h);
    }
    const double s = r > a ? 0.0 : std::min(a, r) > b ? len : foot;
    const double d = std::min({a, b, r});
    if (d < best) {
      best = d;
      seg = k;
      best_s = s;
      best_len = len;
    }
  }
  if (seg == 0) {
    if (rc.ko.bridge) t = static_cast<real>(kNull);
    return;
  }
  const double za = rc.z[seg - 1], zb = rc.z[seg];
  const double z = best_len > 0 ? za + best_s * (zb - za) / best_len : za;
  double dz = 0;
  if (rc.ko.bridge) {
    t = static_cast<real>(z);
    return;
  }
  // A box culvert's second stage stays a height here, as its thin and thick lines leave it:
  // the FC reader adds the ground beneath when it forms the obvert.
  (void)base;
  if (!combine_shape_level(t, z, o.add, o.raise, o.lower, dz)) return;
  write_zpt_check_point(rc, kind, i, j, u, v, dz, t, false);
}

// ---- the outline ----------------------------------------------------------------------------------

WideOutline build_wide_line_outline(ReaderCall& rc) {
  core::write_console_and_log(rc.call->log_unit, "Allocating RAM for 3D breakline analysis...");
  const int n = rc.n;
  const double half = 0.5 * rc.obj.width;
  const auto rows = static_cast<std::size_t>(2 * n + 1);
  // Candidate points: rows 1..2n (left side vertex 1..n, then right side vertex n..1), three
  // columns each.
  std::vector<std::array<double, 4>> px(rows), py(rows);
  std::vector<std::array<bool, 4>> fl(rows, std::array<bool, 4>{});
  const double* X = rc.x.data();
  const double* Y = rc.y.data();
  auto heading = [&](int a, int b) { return std::atan2(X[b] - X[a], Y[b] - Y[a]) * 180.0 / kPi; };
  auto offsets = [&](int i, double h, double& lx, double& ly, double& rx, double& ry) {
    const double ch = std::cos(h * kPi / 180.0), sh = std::sin(h * kPi / 180.0);
    lx = X[i] - ch * half;
    ly = Y[i] + sh * half;
    rx = X[i] + ch * half;
    ry = Y[i] - sh * half;
  };
  auto crosses = [](double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    const int r = gis::intersect_line_v2(static_cast<real>(x1), static_cast<real>(y1), static_cast<real>(x2),
                                         static_cast<real>(y2), static_cast<real>(x3), static_cast<real>(y3),
                                         static_cast<real>(x4), static_cast<real>(y4));
    return r;
  };
  auto right_row = [&](int i) { return static_cast<std::size_t>(2 * n - i + 1); };
  for (int i = 1; i <= n; ++i) {
    double a1 = 0, a2 = 0, h = 0;
    if (i == 1) {
      h = heading(1, 2);
    } else if (i == n) {
      h = heading(n - 1, n);
    } else {
      a1 = heading(i - 1, i);
      a2 = heading(i, i + 1);
      h = a2 > 90 && a1 < -90 ? (a1 + a2) / 2 + 180 : (a1 + a2) / 2;
    }
    double lx, ly, rx, ry;
    offsets(i, h, lx, ly, rx, ry);
    const auto li = static_cast<std::size_t>(i), ri = right_row(i);
    if (i > 1) {
      const int r = crosses(px[li - 1][2], py[li - 1][2], lx, ly, X[i - 1], Y[i - 1], X[i], Y[i]);
      if (r == 1 || r == 3) std::swap(lx, rx), std::swap(ly, ry);
    }
    px[li][2] = lx, py[li][2] = ly, fl[li][2] = true;
    px[ri][2] = rx, py[ri][2] = ry, fl[ri][2] = true;
    if (i == 1 || i == n) {
      for (int col : {1, 3}) {
        px[li][col] = lx, py[li][col] = ly;
        px[ri][col] = rx, py[ri][col] = ry;
      }
      continue;
    }
    double l1x, l1y, r1x, r1y, l2x, l2y, r2x, r2y;
    offsets(i, a1, l1x, l1y, r1x, r1y);
    offsets(i, a2, l2x, l2y, r2x, r2y);
    int r = crosses(lx, ly, l1x, l1y, X[i - 1], Y[i - 1], X[i], Y[i]);
    if (r == 1 || r == 3) std::swap(l1x, r1x), std::swap(l1y, r1y);
    r = crosses(lx, ly, l2x, l2y, X[i], Y[i], X[i + 1], Y[i + 1]);
    if (r == 1 || r == 3) std::swap(l2x, r2x), std::swap(l2y, r2y);
    px[li][1] = l1x, py[li][1] = l1y, px[li][3] = l2x, py[li][3] = l2y;
    px[ri][1] = r2x, py[ri][1] = r2y, px[ri][3] = r1x, py[ri][3] = r1y;
  }
  // Bends: the inside takes the crossing of the two offset edges, the outside keeps both
  // edges' offset points beside the averaged one.
  for (int k = 2; k <= 2 * n - 1; ++k) {
    if (k == n || k == n + 1) continue;
    const auto p = core::index0(k), c = static_cast<std::size_t>(k), q = static_cast<std::size_t>(k + 1);
    const int r = crosses(px[p][3], py[p][3], px[c][1], py[c][1], px[c][3], py[c][3], px[q][1], py[q][1]);
    if (r == 3) {
      real ix = 0, iy = 0;
      if (gis::segment_intersection_point_b(static_cast<real>(px[p][3]), static_cast<real>(py[p][3]),
                                            static_cast<real>(px[c][1]), static_cast<real>(py[c][1]),
                                            static_cast<real>(px[c][3]), static_cast<real>(py[c][3]),
                                            static_cast<real>(px[q][1]), static_cast<real>(py[q][1]), ix, iy)) {
        px[c][2] = ix;
        py[c][2] = iy;
      }
    } else {
      fl[c][1] = fl[c][3] = true;
    }
  }
  const int mbuf = 6 * n;
  std::vector<double> bx(static_cast<std::size_t>(mbuf) + 1, 0.0), by(static_cast<std::size_t>(mbuf) + 1, 0.0);
  int nbuf = 0, nend = 0;
  for (int k = 1; k <= 2 * n; ++k)
    for (int col = 1; col <= 3; ++col) {
      if (!fl[static_cast<std::size_t>(k)][static_cast<std::size_t>(col)]) continue;
      if (++nbuf > mbuf) {
        core::console_line(" This should not occur [nbuf>mbuf]!  Please contact " + std::string(core::kSupportContact) + ".");
        gis::gisExits();
      }
      bx[static_cast<std::size_t>(nbuf)] = px[static_cast<std::size_t>(k)][static_cast<std::size_t>(col)];
      by[static_cast<std::size_t>(nbuf)] = py[static_cast<std::size_t>(k)][static_cast<std::size_t>(col)];
      if (k == n && nend == 0) nend = nbuf;
    }
  // Loops on each side: an edge that crosses a later edge of its side cuts the points between.
  std::vector<bool> keep(static_cast<std::size_t>(nbuf) + 2, false);
  auto side = [&](int start, int last) {
    int i = start;
    while (true) {
      ++i;
      if (i >= last) {
        keep[static_cast<std::size_t>(std::min(i, nbuf))] = true;
        return;
      }
      bool cut = false;
      for (int j = i + 1; j <= last; ++j) {
        const auto a = core::index0(i), b = static_cast<std::size_t>(i);
        const auto c = core::index0(j), d = static_cast<std::size_t>(j);
        if (crosses(bx[a], by[a], bx[b], by[b], bx[c], by[c], bx[d], by[d]) != 3) continue;
        real ix = 0, iy = 0;
        if (!gis::segment_intersection_point_b(static_cast<real>(bx[a]), static_cast<real>(by[a]), static_cast<real>(bx[b]),
                                               static_cast<real>(by[b]), static_cast<real>(bx[c]), static_cast<real>(by[c]),
                                               static_cast<real>(bx[d]), static_cast<real>(by[d]), ix, iy))
          continue;
        bx[b] = ix;
        by[b] = iy;
        keep[b] = true;
        i = j;
        cut = true;
        break;
      }
      if (cut && i >= last) return;
      if (!cut) keep[static_cast<std::size_t>(i)] = true;
    }
  };
  keep[1] = true;
  side(1, nend);
  keep[static_cast<std::size_t>(nend)] = true;
  if (nend + 1 <= nbuf) keep[static_cast<std::size_t>(nend + 1)] = true;
  side(nend + 1, nbuf);
  keep[static_cast<std::size_t>(nbuf)] = true;
  WideOutline out;
  out.x.assign(1, 0.0);
  out.y.assign(1, 0.0);
  for (int k = 1; k <= nbuf; ++k)
    if (keep[static_cast<std::size_t>(k)]) {
      out.x.push_back(bx[static_cast<std::size_t>(k)]);
      out.y.push_back(by[static_cast<std::size_t>(k)]);
    }
  out.m = static_cast<int>(out.x.size()) - 1;
  if (out.m > mbuf) {
    core::console_line(" This should not occur [nbuf>mbuf2]!  Please contact " + std::string(core::kSupportContact) + ".");
    gis::gisExits();
  }
  const int layer = rc.call->object_check_layer;
  if (layer >= 1) {
    gis::GisObject obj;
    gis::gisInitialiseObject(obj);
    obj.is_region = true;
    obj.nr = 1;
    obj.ir[1] = 1;
    gis::GisCoords& c = gis::gis_coords();
    c.vertex_count = out.m + 1;
    for (int k = 1; k <= out.m; ++k) {
      c.x[static_cast<std::size_t>(k)] = out.x[static_cast<std::size_t>(k)];
      c.y[static_cast<std::size_t>(k)] = out.y[static_cast<std::size_t>(k)];
    }
    c.x[static_cast<std::size_t>(out.m + 1)] = out.x[1];
    c.y[static_cast<std::size_t>(out.m + 1)] = out.y[1];
    if (gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo) {
      gis::GisLayer& lay = gis::gis_layer_table()[layer];
      lay.mif.style1 = "    Pen (4,2,0)";
      lay.mif.style2 = "    Brush (1,0,16777215)";
    }
    std::string record(1, '"');
    record.append(core::trim(rc.call->value)).append("\",");
    record += core::pad_left(core::format_fixed(rc.dx, 2), 12);
    gis::gis_record_text() = record;
    gis::gisWriteObject(layer, obj);
    gis::gisWriteRecord(layer, obj);
  }
  return out;
}

// ---- the band's elements ---------------------------------------------------------------------------

void apply_wide_line(ReaderCall& rc, const WideOutline& outline) {
  std::vector<real> u, v;
  ring_in_frame(rc, outline.x.data(), outline.y.data(), outline.m, u, v);
  const bool fc = rc.kind == LayerKind::FcS1 || rc.kind == LayerKind::LayeredFcS1;
  if (fc && !rc.count_only) {
    const double cells = std::round(rc.obj.width / std::max(rc.dx, rc.dy));  // halves away from zero
    set_width_fc_slots(rc, cells);
  }
  const bool sgs = rc.sgs_mode;
  long long total = 0;
  struct Pass {
    int kind;
    double du, dv;
  };
  const Pass passes[4] = {{kZC, 2.5, 2.5}, {kZU, -0.5, 0.0}, {kZV, 0.5, -0.5}, {kZH, -0.5, 0.0}};
  for (const Pass& p : passes) {
    shift(u, v, p.du * rc.dx, p.dv * rc.dy);
    const gis::GridWindow w = fill(rc, u, v);
    const int count = std::max(w.count, 0);
    total += count;
    if (rc.count_only) {
      if (rc.kind == LayerKind::Variable) rc.list_count += count;
      if (fc && (p.kind == kZU || p.kind == kZV)) rc.list_count += count;
      if (rc.kind == LayerKind::Route && p.kind == kZC) {
        visit(rc, w, [&](int i, int j) {
          int number = 0;
          if (on_quadtree() && !quadtree_mesh_number(i, j, kZC, number)) return;
          route_line_element(rc, kZC, i, j, 0, 0);
        });
      }
      if (sgs) rc.sgs_count += count * (p.kind == kZC ? 1 : p.kind == kZH ? 5 : 3);
      continue;
    }
    visit(rc, w, [&](int i, int j) {
      const double eu = p.kind == kZU || p.kind == kZH ? (j - 2) * rc.dx : (j - 2.5) * rc.dx;
      const double ev = p.kind == kZV || p.kind == kZH ? (i - 2) * rc.dy : (i - 2.5) * rc.dy;
      if (rc.obj.sets_zpts)
        set_zpt_from_centreline(rc, eu, ev, rc.target(p.kind)(i, j), rc.base(p.kind)(i, j), i, j, p.kind);
      if (rc.kind == LayerKind::Variable) {
        store_variable_z_element(rc, p.kind, i, j);
      } else if (fc && (p.kind == kZU || p.kind == kZV)) {
        store_fc_face(rc, p.kind, i, j);
      } else if (rc.kind == LayerKind::Route && p.kind == kZC) {
        if (rc.ko.bridge) {
          real scratch = static_cast<real>(rc.ko.route_value);
          set_zpt_from_centreline(rc, eu, ev, scratch, rc.base(kZC)(i, j), i, j, kZC);
          rc.ko.route_value = scratch;
        }
        int number = 0;
        if (!on_quadtree() || quadtree_mesh_number(i, j, kZC, number)) store_route_element(rc, kZC, i, j);
      }
      if (!sgs) return;
      store_sgs_element(rc, p.kind, i, j);
      if (p.kind == kZU) {
        if (!sgs_list_has_zc(rc, i, j)) store_sgs_element(rc, kZC, i, j);
        if (!sgs_list_has_zc(rc, i, j + 1)) store_sgs_element(rc, kZC, i, j + 1);
      } else if (p.kind == kZV) {
        if (!sgs_list_has_zc(rc, i, j)) store_sgs_element(rc, kZC, i, j);
        if (!sgs_list_has_zc(rc, i + 1, j)) store_sgs_element(rc, kZC, i + 1, j);
      } else if (p.kind == kZH) {
        if (!sgs_list_has_zu(rc, i, j)) store_sgs_element(rc, kZU, i, j);
        if (!sgs_list_has_zu(rc, i + 1, j)) store_sgs_element(rc, kZU, i + 1, j);
        if (!sgs_list_has_zv(rc, i, j)) store_sgs_element(rc, kZV, i, j);
        if (!sgs_list_has_zv(rc, i, j + 1)) store_sgs_element(rc, kZV, i, j + 1);
      }
    });
  }
  core::write_console_and_log(rc.call->log_unit, " Z Wide Line Shape modified " + std::to_string(total) + " Zpts");
}

void process_wide_line(ReaderCall& rc) {
  const WideOutline outline = build_wide_line_outline(rc);
  apply_wide_line(rc, outline);
}

// ---- regions of variable Z and flow-constriction shapes --------------------------------------------

void select_region_elements(ReaderCall& rc) {
  int m = rc.n;
  // The ring without its closing point; the fill closes it itself.
  while (m > 1 && rc.x[static_cast<std::size_t>(m)] == rc.x[1] && rc.y[static_cast<std::size_t>(m)] == rc.y[1]) --m;
  if (m < 3) return;
  std::vector<real> u, v;
  ring_in_frame(rc, rc.x.data(), rc.y.data(), m, u, v);
  struct Pass {
    int kind;
    double du, dv;
  };
  const bool variable = rc.kind == LayerKind::Variable;
  const Pass vz[4] = {{kZC, 2.5, 2.5}, {kZU, -0.5, 0.0}, {kZV, 0.5, -0.5}, {kZH, -0.5, 0.0}};
  const Pass fcp[2] = {{kZU, 2.0, 2.5}, {kZV, 0.5, -0.5}};
  const Pass* passes = variable ? vz : fcp;
  const int n_passes = variable ? 4 : 2;
  for (int k = 0; k < n_passes; ++k) {
    const Pass& p = passes[k];
    shift(u, v, p.du * rc.dx, p.dv * rc.dy);
    const gis::GridWindow w = fill(rc, u, v);
    const int count = std::max(w.count, 0);
    if (rc.count_only) {
      rc.list_count += count;
      if (variable && rc.sgs_mode) rc.sgs_count += count;
      continue;
    }
    if (!variable) set_region_fc_slots(rc, p.kind == kZU ? rc.dx : rc.dy);
    visit(rc, w, [&](int i, int j) {
      if (variable) {
        store_variable_z_element(rc, p.kind, i, j);
        if (rc.sgs_mode) store_sgs_element(rc, p.kind, i, j);
      } else {
        store_fc_face(rc, p.kind, i, j);
      }
    });
  }
}

}  // namespace kivran::elevation
