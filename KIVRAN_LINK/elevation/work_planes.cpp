// The work planes of a geometry layer call: set up before the objects, applied to the
// element grids after the last one, action by action.

#include <algorithm>

#include "elevation/geometry_layer_call.h"

namespace kivran::elevation {

void WorkPlanes::allocate(int ni_, int nj_, int p_) {
  ni = ni_;
  nj = nj_;
  p = p_;
  const std::size_t n = static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj) * static_cast<std::size_t>(p);
  for (std::size_t k = 0; k < 4; ++k) {
    dist[k].assign(n, 0.0);
    val[k].assign(n, 0.0);
  }
}

void initialise_work_planes(ReaderCall& rc) {
  rc.reach = 2.0 * std::max(rc.dx, rc.dy);
  rc.averaging = rc.kind == LayerKind::ZLine && (!rc.method_cd || geometry_layer_module().lower);
  for (std::size_t k = 0; k < 4; ++k) {
    if (rc.averaging) {
      // The corner and centre planes count the contributions that are averaged at the end;
      // the lines write the elements themselves, and the value planes keep the elements as
      // they were for the check layer.
      std::fill(rc.planes.dist[k].begin(), rc.planes.dist[k].end(), 0.0);
      const int kind = static_cast<int>(k) + 1;
      const geometry_control::RealGrid& t = rc.target(kind);
      if (!rc.count_only && !t.empty())
        for (int j = 1; j <= rc.nj; ++j)
          for (int i = 1; i <= rc.ni; ++i)
            if (t.contains(i, j)) rc.planes.v(kind, i, j, 1) = t(i, j);
    } else {
      std::fill(rc.planes.dist[k].begin(), rc.planes.dist[k].end(), rc.reach + 1.0);
      std::fill(rc.planes.val[k].begin(), rc.planes.val[k].end(), kNull);
    }
  }
}

namespace {

void set_pass_mode(const ReaderCall& rc, int pass) {
  GeometryLayerModule& m = geometry_layer_module();
  auto only = [&m](bool add, bool raise, bool lower) {
    m.add = add;
    m.raise = raise;
    m.lower = lower;
  };
  switch (rc.kind) {
    case LayerKind::ZShape:
    case LayerKind::FcS1:
    case LayerKind::LayeredFcS1:
      only(pass == 1, pass == 4, pass == 3);
      break;
    case LayerKind::HxLine:
    case LayerKind::Route:
      only(false, pass == 2, false);
      break;
    case LayerKind::FcS2:
    case LayerKind::LayeredFcS2:
      only(false, false, false);
      break;
    default:
      break;  // Z lines, variable Z and Create TIN keep their flags
  }
}

// The element's grid-frame reference point.
void element_point(const ReaderCall& rc, int kind, int i, int j, double& u, double& v) {
  const double uc = (j - 2.5) * rc.dx, vc = (i - 2.5) * rc.dy;
  u = uc + (kind == kZH || kind == kZU ? 0.5 * rc.dx : 0.0);
  v = vc + (kind == kZH || kind == kZV ? 0.5 * rc.dy : 0.0);
}

// The elements that lines of the averaging rules wrote themselves, each where it ended up
// away from the level it had before the command, as the planes' passes report theirs.
void write_averaged_checks(ReaderCall& rc) {
  if (rc.call->zpt_check_layer < 1) return;
  for (int i = 1; i <= rc.ni; ++i)
    for (int j = 1; j <= rc.nj; ++j)
      for (int kind = kZH; kind <= kZV; ++kind) {
        const geometry_control::RealGrid& t = rc.target(kind);
        if (t.empty() || !t.contains(i, j)) continue;
        const real before = static_cast<real>(rc.planes.v(kind, i, j, 1)), after = t(i, j);
        if (after == before) continue;
        double u = 0, v = 0;
        element_point(rc, kind, i, j, u, v);
        write_zpt_check_point(rc, kind, i, j, u, v, static_cast<double>(before) - static_cast<double>(after),
                              static_cast<double>(after), true);
      }
}

}  // namespace

void apply_work_planes(ReaderCall& rc) {
  for (int pass = 1; pass <= rc.n_passes; ++pass) {
    set_pass_mode(rc, pass);
    if (rc.averaging) {
      for (int i = 1; i <= rc.ni; ++i)
        for (int j = 1; j <= rc.nj; ++j) {
          const double nh = rc.planes.d(kZH, i, j, 1), nc = rc.planes.d(kZC, i, j, 1);
          if (nh > 1) rc.target(kZH)(i, j) = static_cast<real>(rc.target(kZH)(i, j) / nh);
          if (nc > 1) rc.target(kZC)(i, j) = static_cast<real>(rc.target(kZC)(i, j) / nc);
        }
      write_averaged_checks(rc);
      continue;
    }
    // The LOWER pass of a Z shape leaves the corners alone.
    const int first_kind = rc.kind == LayerKind::ZShape && pass == 3 ? kZC : kZH;
    for (int i = 1; i <= rc.ni; ++i)
      for (int j = 1; j <= rc.nj; ++j)
        for (int kind = first_kind; kind <= kZV; ++kind) {
          if (!(rc.planes.d(kind, i, j, pass) < rc.reach)) continue;
          double u = 0, v = 0;
          element_point(rc, kind, i, j, u, v);
          apply_zpt_value(rc, u, v, rc.target(kind)(i, j), rc.planes.v(kind, i, j, pass), rc.base(kind)(i, j), i, j,
                          kind);
        }
  }
}

}  // namespace kivran::elevation
