/*
 * Tests route elements against their route's cut-off values and keeps one running record per
 * value. track_route_cutoffs takes the fields of one domain, gets each element's value from
 * route_element_value, which rebuilds depth, velocity and unit flow from the cells and faces
 * around it, and hands a value above the cut-off to record_route_cut. The records in the route
 * table are the only state carried from call to call, so all domains of one step must pass the
 * identical time.
 */
#include "time_step/route_cutoffs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/numbers.h"
#include "gis/gis_layer_table.h"
#include "time_step/face_flow.h"
#include "core/uniform_faces.h"

namespace kivran::time_step {

namespace {

struct Cells {
  const RouteFields& f;
  std::size_t at(int i, int j) const {
    return core::index0(i) + core::index0(j) * static_cast<std::size_t>(f.nx);
  }
  bool inside(int i, int j) const { return i >= 1 && j >= 1 && i <= f.nx && j <= f.ny; }
  // An index past the end reads as zero, so an empty array needs no test by the caller: without
  // control states, for example, the velocity factor is 1.
  static real get(std::span<const real> v, std::size_t k) { return k < v.size() ? v[k] : real(0); }
  template <class F>
  static bool flag(std::span<F> v, std::size_t k) { return k < v.size() && (v[k] & 1) != 0; }
};

// The weighted velocity of a U face (u = true) or a V face: factor x velocity when open.
real face_velocity(const Cells& c, const RouteSettings& s, bool u, int i, int j) {
  if (!c.inside(i, j)) return 0;
  const std::size_t k = c.at(i, j);
  if (!Cells::flag(u ? c.f.uwet : c.f.vwet, k)) return 0;
  // A state near zero means full velocity, not none. Otherwise its size is the factor, capped at
  // control_limit: with a limit of 3, states 0, -0.5 and 5 give 1, 0.5 and 3.
  const real state = std::fabs(Cells::get(u ? c.f.ctlu : c.f.ctlv, k));
  const real factor = state < real(0.00001) ? real(1) : std::min(state, s.control_limit);
  return factor * Cells::get(u ? c.f.u2 : c.f.v2, k);
}

// The unit flow of an open face from its flow depth; 0 when closed.
real unit_flow(const Cells& c, const RouteSettings& s, bool u, int i, int j) {
  if (!c.inside(i, j)) return 0;
  // A U face (i, j) lies between cells (i, j) and (i, j + 1), a V face between (i, j) and (i + 1,
  // j).
  const int ni = u ? i : i + 1, nj = u ? j + 1 : j;
  if (!c.inside(ni, nj)) return 0;
  const std::size_t k = c.at(i, j);
  if (!Cells::flag(u ? c.f.uwet : c.f.vwet, k)) return 0;
  const real ha = Cells::get(c.f.h2, k), hb = Cells::get(c.f.h2, c.at(ni, nj));
  const std::span<const real> cap = u ? c.f.dmu : c.f.dmv, width = u ? c.f.wfu : c.f.wfv;
  const real depth = face_flow_depth(ha, hb, Cells::get(u ? c.f.du : c.f.dv, k),
                                     {s.free_overfall, s.kappa, !s.plain_face},
                                     core::face_value(cap, k, core::kNoLid),
                                     core::face_value(width, k, core::kFullWidth));
  // The velocity enters without the control factor that face_velocity applies.
  return depth * Cells::get(u ? c.f.u2 : c.f.v2, k);
}

real by_type(std::int32_t type, real d, real v, real q, real g) {
  switch (type) {
    case kCutDepth:
      return d;
    case kCutHazard:
      return q;
    case kCutVelocity:
      return v;
    // Any other type is taken as energy: depth 1 and velocity 2 with g = 9.81 give 1 + 4 / 19.62,
    // about 1.204.
    default:
      return d + v * v / (2 * g);
  }
}

}  // namespace

real route_element_value(const RouteFields& f, const RouteSettings& s, const geometry_control::RouteElement& e,
                         std::int32_t type) {
  const Cells c{f};
  const int i = e.i, j = e.j;
  const real lift = -static_cast<real>(e.value);  // the route's elevation as a depth below datum
  switch (e.kind) {
    case kRouteCell: {
      if (!c.inside(i, j) || !Cells::flag(f.cact, c.at(i, j))) return -1;
      const std::size_t k = c.at(i, j);
      // The smaller of the two negated elevations is the higher surface, so depth counts from the
      // ground or the route, whichever is higher. Level 10, bed 8 and route 9 give 10 + min(-9,
      // -8) = 1. A route above the water gives a negative depth.
      const real d = Cells::get(f.h2, k) + std::min(lift, Cells::get(f.dc, k));
      // Averages the faces on both sides of the cell; a closed one adds zero but still counts in
      // the divisor.
      const real ub = (face_velocity(c, s, true, i, j) + face_velocity(c, s, true, i, j - 1)) / 2;
      const real vb = (face_velocity(c, s, false, i, j) + face_velocity(c, s, false, i - 1, j)) / 2;
      const real v = std::sqrt(ub * ub + vb * vb);
      return by_type(type, d, v, d * v, s.g);
    }
    case kRouteUFace:
    case kRouteVFace: {
      const bool u = e.kind == kRouteUFace;
      const int ni = u ? i : i + 1, nj = u ? j + 1 : j;
      if (!c.inside(i, j) || !c.inside(ni, nj) || !Cells::flag(u ? f.uwet : f.vwet, c.at(i, j))) return -1;
      const std::size_t k = c.at(i, j);
      const real d = std::max(Cells::get(f.h2, k), Cells::get(f.h2, c.at(ni, nj))) +
                     std::min(lift, Cells::get(u ? f.du : f.dv, k));
      // The four faces of the other direction around this one.
      const int oi[4] = {i, u ? i : i + 1, u ? i - 1 : i, u ? i - 1 : i + 1};
      const int oj[4] = {j, u ? j + 1 : j, u ? j : j - 1, u ? j + 1 : j - 1};
      real q_cross = 0, v_cross = 0;
      for (int n = 0; n < 4; ++n) {
        q_cross += unit_flow(c, s, !u, oi[n], oj[n]);
        v_cross += face_velocity(c, s, !u, oi[n], oj[n]);
      }
      q_cross /= 4;
      v_cross /= 4;
      const real q_own = unit_flow(c, s, u, i, j);
      const real v_own = face_velocity(c, s, u, i, j);
      // Hazard at a face combines unit flows, so unlike at a cell it does not depend on the
      // route's elevation.
      const real q = std::sqrt(q_own * q_own + q_cross * q_cross);
      const real v = std::sqrt(v_own * v_own + v_cross * v_cross);
      return by_type(type, d, v, q, s.g);
    }
    default:
      core::console_line(" Should not be here [ER Store p]" + gis::support_request());
      core::gis_exits();
  }
}

void route_element_location(const geometry_control::RouteElement& e, const RouteSettings& s, double& x, double& y) {
  // Two padding cells precede the grid, so cell 3 has its centre at 0.5. A face lies half a cell
  // further along its own direction: j for U, i for V.
  const double p = e.kind == kRouteVFace ? e.i - 2.0 : e.i - 2.5;
  const double q = e.kind == kRouteUFace ? e.j - 2.0 : e.j - 2.5;
  x = s.x0 + s.a * q - s.b * p;
  y = s.y0 + s.a * p + s.b * q;
}

void record_route_cut(geometry_control::RouteCutOffRecord& rec, const geometry_control::RouteElement& e,
                      const RouteSettings& s, double hours, double seconds) {
  if (!rec.written) {
    rec.written = true;
    rec.first_time = hours;
    route_element_location(e, s, rec.x, rec.y);
  }
  rec.last_time = hours;
  rec.duration += seconds;
}

void track_route_cutoffs(const RouteFields& f, const RouteSettings& s, geometry_control::RouteTable& routes) {
  const int n_routes = routes.count();
  for (int r = 0; r < n_routes; ++r) {
    const auto rk = static_cast<std::size_t>(r);
    if (rk >= routes.records.size() || rk >= routes.elements.size() || rk >= routes.cut_offs.size()) break;
    const std::array<std::int32_t, 4>& header = routes.records[rk];
    const std::vector<geometry_control::RouteElement>& elements = routes.elements[rk];
    std::vector<geometry_control::RouteCutOffRecord>& records = routes.cut_offs[rk];
    // The header holds the element count, the cut-off count and the type; the counts are held to
    // what is stored.
    const int n = std::min<int>(header[0], static_cast<int>(elements.size()));
    const int m = std::min<int>(header[1], static_cast<int>(records.size()));
    for (int c = 0; c < m; ++c) {
      geometry_control::RouteCutOffRecord& rec = records[static_cast<std::size_t>(c)];
      for (int k = 0; k < n; ++k) {
        const geometry_control::RouteElement& e = elements[static_cast<std::size_t>(k)];
        // The fields and the frame belong to the working domain, so elements of other domains wait
        // for their own call.
        if (e.level != s.domain) continue;
        // Written as a negated test so that a NaN value does not count as a cut.
        if (!(route_element_value(f, s, e, header[2]) > static_cast<real>(rec.value))) continue;
        // Cut in another domain's call of this step: the step counts once.
        if (rec.written && rec.last_time == s.time) break;
        record_route_cut(rec, e, s, s.time, s.step);
        // One element is enough, so the recorded place is the first in route order above the
        // value, not the one with the highest value.
        break;
      }
    }
  }
}

}  // namespace kivran::time_step
