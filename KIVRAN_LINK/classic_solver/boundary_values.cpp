#include "classic_solver/boundary_values.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "classic_solver/boundary_values_detail.h"
#include "core/console.h"
#include "core/curve_interp.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gridded_inputs/cell_geometry.h"
#include "kivran/module_reset.h"
#include "core/uniform_faces.h"

namespace kivran::classic_solver {

namespace bc_detail {

void should_not_be_here(int log_unit, std::string_view tag) {
  core::write_console_and_log(log_unit, "Should not be here " + std::string(tag) + ".  Please contact " +
                                            std::string(core::kSupportContact));
  core::gis_exits();
}

}  // namespace bc_detail

namespace {

using bc_detail::Step;

// A face depth below this is taken as this when a flow is turned into a velocity.
constexpr real kMinFlowDepth = real(0.0001);

void exceeded_hq_curve(int i, int j, real level) {
  core::MessageRecord& m = core::message_record();
  m.line(1) = "WARNING 2365 - Exceeded top of HQ curve.";
  m.detail(1) = "Water Level = " + std::string(core::trim(core::real_to_text_decimals(level, 2)));
  core::gis_write_message(0, gridded_inputs::cell_centre_x(i, j), gridded_inputs::cell_centre_y(i, j));
}

bool fields_fit(const BoundaryFields& f, const SolverGrid& g) {
  const std::size_t n = g.cells();
  for (std::size_t s :
       {f.h1.size(), f.u1.size(), f.v1.size(), f.h2.size(), f.u2.size(), f.v2.size(), f.qsrc.size(),
        f.dh.size(), f.dc.size(), f.du.size(), f.dv.size(), f.fbc.size(), f.hbc.size(), f.hbcd.size(),
        f.cwet.size(), f.cdry.size(), f.cact.size(), f.uwet.size(), f.vwet.size()})
    if (s < n) return false;
  return true;
}

// The depth of a flow cell's U face (u_face) or V face as the sweeps carry a prescribed
// flow through it: over the level of the cell on the side away from the null cells, which
// the scheme computes, not the flow cell's own, which it leaves as it was.
real flow_face_depth(const Step& st, int i, int j, bool u_face) {
  const std::size_t c = st.at(i, j);
  const int di = u_face ? 0 : 1, dj = u_face ? 1 : 0;
  auto null = [&](int a, int b) { return st.inside(a, b) && Step::flag(st.f.cnull, st.at(a, b)); };
  const real bed = u_face ? st.f.du[c] : st.f.dv[c];
  if (!null(i + di, j + dj) && null(i - di, j - dj) && st.inside(i + di, j + dj))
    return bed + st.h[st.at(i + di, j + dj)];
  return bed + st.h[c];
}

// Whether the flow (m3/s, positive along the axis) that a constant-flow face brings in goes
// straight into the cell it enters, as that cell's direct inflow, rather than through a
// velocity on the face. So it does where that cell is set dry: a dry cell lies in no line of
// the level solve, so the face's velocity would never reach it and a constant flow onto a dry
// start would bring no water. And so it does where the velocity that would carry the flow
// through the face's depth is faster than a wave over that depth (a Froude number above 1),
// as where the flow enters a thin sheet or the face stands above the sheet down a steep
// slope: the solve carries a prescribed face's flow through the depth of the cell it enters,
// its rise in the half step included, and over a thin, rising and falling sheet it passed a
// fifth more than the flow. A face at (i, j) lies between the cell and the next one along
// its axis: flow along the axis enters the next, flow against it the cell itself.
bool fed_directly(Step& st, int i, int j, bool u_face, real flow, real depth) {
  const int a = flow > real(0) ? (u_face ? i : i + 1) : i, b = flow > real(0) ? (u_face ? j + 1 : j) : j;
  if (flow == real(0) || !st.inside(a, b)) return false;
  const std::size_t c = st.at(a, b);
  const real d = std::max(depth, kMinFlowDepth);
  const real velocity = flow / ((u_face ? st.s.dy : st.s.dx) * d);
  const bool fast = velocity * velocity > real(9.81) * d;
  if (!Step::flag(st.f.cdry, c) && !(Step::flag(st.f.cwet, c) && fast)) return false;
  st.f.qsrc[c] += std::fabs(flow) / (st.s.dx * st.s.dy);
  return true;
}

// Boundary cells start from nothing; a level boundary cell set dry restarts from
// zero only when it is marked so.
void reset_cells(Step& st) {
  for (const BcEntry& e : st.b.entries) {
    if (e.i < 1 || e.j < 1 || !st.inside(e.i, e.j)) continue;
    const std::size_t c = st.at(e.i, e.j);
    if (Step::flag(st.f.hbc, c) || (Step::flag(st.f.hbcd, c) && Step::flag(st.f.cdry, c))) st.h[c] = real(0);
    if (Step::flag(st.f.fbc, c)) st.u[c] = st.v[c] = real(0);
  }
}

// The flow each stage-discharge line passes, smoothed over the steps.
void hq_flows(Step& st, TimeLevel level) {
  std::vector<HqCell>& hq = st.b.hq;
  const real w = std::clamp(st.s.hq_weight, real(0.1), real(1));
  std::size_t m = 0;
  while (m < hq.size()) {
    std::size_t k = m;
    while (k + 1 < hq.size() && hq[k + 1].line == hq[m].line) ++k;
    real q = 0;
    for (std::size_t p = m; p <= k; ++p) q += cell_inflow(hq[p].i, hq[p].j, level, st.f, st.g, st.s);
    for (std::size_t p = m; p <= k; ++p) hq[p].flow = hq[p].flow * (real(1) - w) + q * w;
    m = k + 1;
  }
}

real sum_of_sines(const HsEntry& hs, real t) {
  if (hs.records.empty()) return real(0);
  const real d1 = hs.records[0][3];
  const int n = std::min<int>(hs.count, static_cast<int>(hs.records.size()));
  real y = d1;
  for (int q = 0; q < n; ++q) {
    const auto& r = hs.records[static_cast<std::size_t>(q)];
    y += (r[3] - d1) + r[0] * std::sin(t / r[2] + r[1]);
  }
  return y;
}

// Step 5 but for the sources: one entry of the list.
void entry(Step& st, BcEntry& e) {
  if (e.type == kBcST) {
    st.source(e);
    return;
  }
  switch (e.type) {
    case kBcHT:
    case kBcHS:
    case kBcHQ:
    case kBcQC:
    case kBcVT:
    case kBcVC:
    case kBcVG:
    case kBcSHSD:
      break;
    default:
      return;  // kinds other steps handle (links, flow lines)
  }
  if (!st.inside(e.i, e.j)) bc_detail::should_not_be_here(st.log_unit, "[kdsetbc cell]");
  const std::size_t c = st.at(e.i, e.j);
  const real r = st.s.ramp, t = st.t_real();
  switch (e.type) {
    case kBcHT: {
      BcCurve& k = st.item(st.b.ht, e.index, "[kdsetbc HT]");
      st.h[c] += (k.points() >= 1 ? k.at(t) : real(0)) * r;
      break;
    }
    case kBcHS:
      st.h[c] += sum_of_sines(st.item(st.b.hs, e.index, "[kdsetbc HS]"), t) * r;
      break;
    case kBcHQ: {
      HqCell& q = st.item(st.b.hq, e.index, "[kdsetbc HQ]");
      bool past_end = false;
      const real y = q.curve.at(q.flow, false, past_end);
      st.h[c] = std::max(y * r, q.floor);
      if (past_end) exceeded_hq_curve(e.i, e.j, st.h[c]);
      break;
    }
    case kBcQC: {
      const DirectedValue& q = st.item(st.b.qc, e.index, "[kdsetbc QC]");
      const real unit = q.value * r / st.s.cell;
      // The velocity that carries the flow through the face's depth as the sweeps take it
      // (never below the least depth: a dry cell gives no infinite or reversed velocity),
      // unless the cell it enters takes it directly.
      for (const bool u_face : {true, false}) {
        const real along = (u_face ? std::cos(q.angle) : std::sin(q.angle)) * unit;
        const real depth = flow_face_depth(st, e.i, e.j, u_face);
        if (q.value > real(0) && fed_directly(st, e.i, e.j, u_face, along * (u_face ? st.s.dy : st.s.dx), depth))
          continue;
        (u_face ? st.u : st.v)[c] += along / std::max(depth, kMinFlowDepth);
      }
      break;
    }
    case kBcVT: {
      VtEntry& k = st.item(st.b.vt, e.index, "[kdsetbc VT]");
      const real vel = k.curve.at(t);
      st.u[c] += vel * std::cos(k.angle);
      st.v[c] += vel * std::sin(k.angle);
      break;
    }
    case kBcVC: {
      const DirectedValue& k = st.item(st.b.vc, e.index, "[kdsetbc VC]");
      const real vel = k.value * r;
      st.u[c] += vel * std::cos(k.angle);
      st.v[c] += vel * std::sin(k.angle);
      break;
    }
    case kBcVG: {
      const real z = st.item(st.b.vg, e.index, "[kdsetbc VG]").at(t);
      (st.s.vg_corner_mode ? st.f.dh : st.f.dc)[c] = -z;
      break;
    }
    case kBcSHSD: {
      SinkEntry& k = st.item(st.b.sinks, e.index, "[kdsetbc SH]");
      if (Step::flag(st.f.cdry, c)) break;
      if (st.f.qlnk.size() < 2 * st.g.cells()) bc_detail::should_not_be_here(st.log_unit, "[kdsetbc qlnk]");
      const real x = k.on_depth ? st.h[c] + st.f.dc[c] : st.h[c];
      const real q = k.curve.at(x) * r;
      st.f.qlnk[c] -= q;
      if (k.target_i == -1) break;
      if (k.target_j == -1) {
        k.exchange = st.s.dx * st.s.dy * q;
      } else if (st.inside(k.target_i, k.target_j)) {
        st.f.qlnk[st.at(k.target_i, k.target_j)] += q;
      }
      break;
    }
    default:
      break;
  }
}

// Faces and corners next to a bed that moved follow it.
void vg_neighbours(Step& st) {
  const SolverGrid& g = st.g;
  const BoundaryFields& f = st.f;
  const real dry_level = st.s.wet_dry_depth - real(0.0001);
  auto dc = [&](int i, int j) { return f.dc[st.at(i, j)]; };
  auto dh = [&](int i, int j) { return f.dh[st.at(i, j)]; };
  auto reset_dry = [&](int i, int j) {
    const std::size_t c = st.at(i, j);
    if (!Step::flag(f.cdry, c)) return;
    st.h[c] = dry_level - f.dc[c];
    if (st.s.legacy_dry_level) st.h_cur[c] = dry_level - f.dc[c];
  };
  auto ok = [&](int i, int j) {
    return i >= 1 && j >= 1 && i < g.nx && j < g.ny;
  };  // the cell and (i+1, j+1)
  for (const BcEntry& e : st.b.entries) {
    if (e.type != kBcVG) continue;
    const int i = e.i, j = e.j;
    if (!st.s.vg_corner_mode) {
      if (!ok(i - 1, j - 1) || !ok(i, j)) continue;
      const bool hi = st.s.vg_highest_bed;
      auto pair = [&](real a, real b) { return hi ? std::min(a, b) : (a + b) / real(2); };
      auto four = [&](int a, int b) {
        const real p = dc(a, b), q = dc(a + 1, b), r = dc(a, b + 1), w = dc(a + 1, b + 1);
        return hi ? std::min({p, q, r, w}) : (p + q + r + w) / real(4);
      };
      f.du[st.at(i, j)] = pair(dc(i, j), dc(i, j + 1));
      f.du[st.at(i, j - 1)] = pair(dc(i, j), dc(i, j - 1));
      f.dv[st.at(i, j)] = pair(dc(i, j), dc(i + 1, j));
      f.dv[st.at(i - 1, j)] = pair(dc(i, j), dc(i - 1, j));
      for (const auto& [a, b] :
           {std::pair{i, j}, std::pair{i, j - 1}, std::pair{i - 1, j - 1}, std::pair{i - 1, j}})
        f.dh[st.at(a, b)] = four(a, b);
      reset_dry(i, j);
      continue;
    }
    // Corner mode: the four cells around corner (i, j).
    for (const auto& [a, b] :
         {std::pair{i, j}, std::pair{i, j + 1}, std::pair{i + 1, j}, std::pair{i + 1, j + 1}}) {
      if (!g.inside(a, b)) continue;
      const int ap = a - 1 < g.i1 ? a : a - 1;  // corners before the window take the cell's own row
      const int bp = b - 1 < g.j1 ? b : b - 1;
      if (!g.inside(ap, bp)) continue;
      f.dc[st.at(a, b)] = (dh(ap, bp) + dh(ap, b) + dh(a, bp) + dh(a, b)) / real(4);
      f.du[st.at(a, b)] = (dh(ap, b) + dh(a, b)) / real(2);
      f.dv[st.at(a, b)] = (dh(a, b) + dh(a, bp)) / real(2);
      reset_dry(a, b);
    }
  }
}

}  // namespace

BoundaryServices& boundary_services() {
  static BoundaryServices s;
  return s;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { boundary_services() = BoundaryServices{}; });

real BcCurve::at(real v, bool step, bool& past_end) {
  const int n = points();
  const core::CurveView<real> view{x, y, b, c, d, n};
  real out = 0;
  std::int32_t past = 0;
  core::interp_curve(v, seg, view, out, past, spline, step);
  past_end = past != 0;
  return out;
}

real cell_inflow(int i, int j, TimeLevel level, const BoundaryFields& f, const SolverGrid& g,
                 const BoundarySettings& s) {
  const bool first = level == TimeLevel::first;
  const std::span<const real> h = first ? f.h2 : f.h1;
  const std::span<const real> u = first ? f.u2 : f.u1;
  const std::span<const real> v = first ? f.v2 : f.v1;
  real q = 0;
  // Face fc between cells a and b, entered when `enters`.
  auto face = [&](bool open, bool enters, std::size_t fc, std::size_t a, std::size_t b, real vel, real bed,
                  real width, std::span<const real> cap, std::span<const real> wf) {
    if (!open || !enters) return;
    real d = (h[a] + h[b]) / real(2) + bed;
    if (s.free_overfall) d = std::max(d, (std::max(h[a], h[b]) + bed) * s.kappa);
    real w = width;
    if (s.constrictions) {
      d = std::min(d, core::face_value(cap, fc, core::kNoLid));
      w *= core::face_value(wf, fc, core::kFullWidth);
    }
    q += std::fabs(vel) * d * w;
  };
  if (!g.inside(i, j)) return q;
  const std::size_t c = g.at(i, j);
  auto open = [](std::span<const Flag> fl, std::size_t k) {
    return k < fl.size() && flag_set(fl[k]);
  };
  if (g.inside(i, j - 1)) {
    const std::size_t w = g.at(i, j - 1);
    face(open(f.uwet, w), u[w] > 0, w, w, c, u[w], f.du[w], s.dy, f.dmu, f.wfu);
  }
  if (g.inside(i, j + 1))
    face(open(f.uwet, c), u[c] < 0, c, c, g.at(i, j + 1), u[c], f.du[c], s.dy, f.dmu, f.wfu);
  if (g.inside(i - 1, j)) {
    const std::size_t n = g.at(i - 1, j);
    face(open(f.vwet, n), v[n] > 0, n, n, c, v[n], f.dv[n], s.dx, f.dmv, f.wfv);
  }
  if (g.inside(i + 1, j))
    face(open(f.vwet, c), v[c] < 0, c, c, g.at(i + 1, j), v[c], f.dv[c], s.dx, f.dmv, f.wfv);
  return q;
}

void kdsetbc(int log_unit, double t_hours, TimeLevel level, const BoundaryFields& f, const SolverGrid& g,
             BoundaryTables& b, const BoundarySettings& s) {
  if (!fields_fit(f, g)) bc_detail::should_not_be_here(log_unit, "[kdsetbc fields]");
  Step st(log_unit, t_hours, level, f, g, b, s);
  reset_cells(st);
  hq_flows(st, level);
  st.reset_rainfall_rate();
  for (SinkEntry& k : b.sinks) k.exchange = real(0);
  bool any_vg = false;
  for (BcEntry& e : b.entries) {
    entry(st, e);
    any_vg = any_vg || e.type == kBcVG;
  }
  st.flow_lines();
  if (b.gridded_rainfall) st.gridded_rainfall();
  if (any_vg) vg_neighbours(st);
}

}  // namespace kivran::classic_solver
