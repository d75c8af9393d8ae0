#include "time_step/classic_mass_balance.h"

#include <algorithm>
#include <cmath>

#include "commands/control_settings.h"
#include "core/numbers.h"
#include "core/uniform_faces.h"
#include "geometry_control/classic_infiltration.h"
#include "geometry_control/domain_2d.h"
#include "time_step/mass_balance.h"

namespace kivran::time_step {

namespace gc = kivran::geometry_control;

namespace {

using gc::is_set;

// Boundary cell kinds booked as head boundaries, and the HX link kind.
constexpr std::int32_t kHxCell = 7;
constexpr std::int32_t kLinkAsHead = 1;

// The flow across one face (m3/s, signed as the velocity) between levels h1 and h2.
double face_flow(real velocity, real h1, real h2, real depth_term, real width, real cap, real width_factor,
                 bool constrictions, const FaceDepthRule& rule) {
  // The mean level over the bed; in free overfall at least the overfall's share of the
  // greater depth.
  real depth = (h1 + h2) / real(2) + depth_term;
  if (rule.free_overfall) depth = std::max(depth, rule.free_overfall_factor * (std::max(h1, h2) + depth_term));
  if (constrictions) {
    depth = std::min(depth, cap);
    width *= width_factor;
  }
  return static_cast<double>(velocity) * static_cast<double>(depth) * static_cast<double>(width);
}

// Visits every active cell of the working domain's rows.
template <class Fn>
void each_active_cell(const ClassicBalanceArrays& a, const gc::Domain2D& d, Fn&& fn) {
  for (int j = d.first_col; j <= d.last_col; ++j) {
    if (j < 1 || static_cast<std::size_t>(j) > a.row_count.size()) continue;
    const int n = core::at1(a.row_count, j);
    for (int k = 1; k <= n; ++k) fn(a.row_cells(k, j), j);
  }
}

double half_step_of(const ClassicBalanceArrays& a, const gc::Domain2D& d) {
  return a.half_step > 0 ? a.half_step : d.half_step;
}

// The volume error of a cell, in metres of water over the cell.
double cell_error(const ClassicBalanceArrays& a, int i, int j, const FaceDepthRule& rule, const gc::Domain2D& d) {
  double in = 0, out = 0;
  cell_face_flows(i, j, a.h, a.u, a.v, a.faces, rule, in, out);
  const double dt = half_step_of(a, d);
  const double area = d.cell_a * d.cell_b;
  const double sources = static_cast<double>(a.source(i, j)) + static_cast<double>(a.sx[0](i, j)) +
                         static_cast<double>(a.sx[1](i, j));
  return static_cast<double>(a.h(i, j) - a.h_start(i, j)) * static_cast<double>(a.storage_factor(i, j)) -
         (in - out) * dt / area - sources * dt;
}

void correct(ClassicBalanceArrays& a, const gc::Domain2D& d, const FaceDepthRule& rule, const CorrectorSettings& c) {
  const double limit = static_cast<double>(c.limit) * half_step_of(a, d);
  for (int pass = 0; pass < c.iterations; ++pass) {
    each_active_cell(a, d, [&](int i, int j) {
      if (!is_set(a.counted(i, j))) return;
      a.cell_error[2](i, j) = static_cast<real>(std::clamp(cell_error(a, i, j, rule, d), -limit, limit));
    });
    each_active_cell(a, d, [&](int i, int j) {
      if (is_set(a.counted(i, j))) a.h(i, j) -= c.factor * a.cell_error[2](i, j);
    });
  }
}

}  // namespace

void cell_face_flows(int i, int j, const RealGrid& h, const RealGrid& u, const RealGrid& v, const CellFaces& f,
                     const FaceDepthRule& rule, double& inflow, double& outflow) {
  const bool fc = !gc::domain_2d().no_fc;
  const real dx = static_cast<real>(gc::domain_2d().cell_a), dy = static_cast<real>(gc::domain_2d().cell_b);
  inflow = outflow = 0;
  // A face's lid and width factor, read only on a domain with constrictions: one without
  // keeps neither grid.
  auto cap = [fc](const RealGrid& g, int fi, int fj) { return fc ? g(fi, fj) : core::kNoLid; };
  auto width = [fc](const RealGrid& g, int fi, int fj) { return fc ? g(fi, fj) : core::kFullWidth; };
  // A face's flow comes in when its velocity points into the cell: positive on the faces
  // before it (toward smaller j or i), negative on the faces after it.
  auto add = [&](real velocity, double q, bool before) {
    if (before ? velocity > 0 : velocity < 0)
      inflow += std::fabs(q);
    else
      outflow += std::fabs(q);
  };
  if (is_set(f.neighbour(i, j - 1)) && is_set(f.u_open(i, j - 1)))
    add(u(i, j - 1),
        face_flow(u(i, j - 1), h(i, j - 1), h(i, j), f.du(i, j - 1), dy, cap(f.u_cap, i, j - 1),
                  width(f.u_width, i, j - 1), fc, rule),
        true);
  if (is_set(f.neighbour(i, j + 1)) && is_set(f.u_open(i, j)))
    add(u(i, j),
        face_flow(u(i, j), h(i, j), h(i, j + 1), f.du(i, j), dy, cap(f.u_cap, i, j), width(f.u_width, i, j), fc,
                  rule),
        false);
  if (is_set(f.neighbour(i - 1, j)) && is_set(f.v_open(i - 1, j)))
    add(v(i - 1, j),
        face_flow(v(i - 1, j), h(i - 1, j), h(i, j), f.dv(i - 1, j), dx, cap(f.v_cap, i - 1, j),
                  width(f.v_width, i - 1, j), fc, rule),
        true);
  if (is_set(f.neighbour(i + 1, j)) && is_set(f.v_open(i, j)))
    add(v(i, j),
        face_flow(v(i, j), h(i, j), h(i + 1, j), f.dv(i, j), dx, cap(f.v_cap, i, j), width(f.v_width, i, j), fc,
                  rule),
        false);
}

void classic_row_update(ClassicBalanceArrays& a, const ClassicBalanceMode& mode, const FaceDepthRule& rule,
                        const CorrectorSettings& corrector) {
  const gc::Domain2D& d = gc::domain_2d();
  if (mode.corrector_only) {
    if (corrector.iterations >= 1) correct(a, d, rule, corrector);
    return;
  }
  const int domain = std::clamp(gc::domains_2d().current, 1, kMaxMassBalanceDomains);
  Ledger2DEntry& e = mass_balance_ledger_2d().entries[static_cast<std::size_t>(domain)];
  const std::size_t n_bc = std::min({a.bc_kind.size(), a.bc_link.size(), a.bc_i.size(), a.bc_j.size()});

  // Only the listed boundary cells' outflow and marks are read: only they are reset (a reset
  // of the whole grids wrote every page of both each half step).
  const auto reset_listed = [&](bool outflow) {
    for (std::size_t k = 0; k < n_bc; ++k) {
      if (outflow) a.net_outflow(a.bc_i[k], a.bc_j[k]) = real(0);
      a.scratch(a.bc_i[k], a.bc_j[k]) = -1;
    }
  };
  // The listed boundary cells' net outflow, each cell once.
  reset_listed(true);
  for (std::size_t k = 0; k < n_bc; ++k) {
    const int i = a.bc_i[k], j = a.bc_j[k];
    if (!is_set(a.evaluate_boundary(i, j)) || !is_set(a.scratch(i, j))) continue;
    double in = 0, out = 0;
    if (a.kept_flows && is_set(a.excluded(i, j)))
      out = static_cast<double>(a.qfu(i, j) - a.qfu(i, j - 1) + a.qfv(i, j) - a.qfv(i - 1, j));
    else
      cell_face_flows(i, j, a.h, a.u, a.v, a.faces, rule, in, out);
    a.net_outflow(i, j) = static_cast<real>(out - in);
    a.scratch(i, j) = 0;
  }
  if (mode.boundary_only) return;
  if (mode.first_sweep) e.rates = Flows2D{};

  // Head and HX boundaries, each cell booked once.
  reset_listed(false);
  const double dt = half_step_of(a, d);
  Flows2D& r = e.rates;
  for (std::size_t k = 0; k < n_bc; ++k) {
    const int i = a.bc_i[k], j = a.bc_j[k];
    if (!is_set(a.scratch(i, j))) continue;
    const double v = static_cast<double>(a.net_outflow(i, j));
    const std::int32_t kind = a.bc_kind[k];
    const std::int32_t link = a.bc_link[k];
    const bool link_known = link >= 1 && static_cast<std::size_t>(link) <= a.link_kind.size();
    if (kind == 1 || kind == 2 || kind == 3 || (kind == kHxCell && link_known && a.link_kind[link - 1] == kLinkAsHead)) {
      if (v > 0)
        r.h_in += v;
      else
        r.h_out += -v;
    } else if (kind == kHxCell && link_known && static_cast<std::size_t>(link) <= a.link_node.size()) {
      const std::int32_t node = core::at1(a.link_node, link);
      int channel = kChannelOutside1D;
      if (node <= a.network_nodes) {
        channel = kChannelOwn1D;
        if (node >= 1 && static_cast<std::size_t>(node) <= a.node_exchange.size())
          core::at1(a.node_exchange, node) -= static_cast<real>(dt * v);
      }
      if (v > 0)
        r.hx_in[channel] += v;
      else
        r.hx_out[channel] += -v;
    }
    a.scratch(i, j) = 0;
  }

  // Cell sources, SX exchange and the per-cell error.
  each_active_cell(a, d, [&](int i, int j) {
    const bool counted = is_set(a.counted(i, j)) || is_set(a.counted_no_sink(i, j));
    if (counted && !is_set(a.excluded(i, j))) {
      const double s = static_cast<double>(a.source(i, j));
      if (s > 0) r.ss_in += s;
      if (s < 0 && !is_set(a.counted_no_sink(i, j))) r.ss_out += -s;
    }
    for (int c = 0; c < 2; ++c) {
      const double x = static_cast<double>(a.sx[static_cast<std::size_t>(c)](i, j));
      if (x > 0)
        r.sx_in[c] += x;
      else
        r.sx_out[c] += -x;
    }
    if (is_set(a.counted(i, j))) {
      const real err = static_cast<real>(cell_error(a, i, j, rule, d));
      a.cell_error[0](i, j) += err;
      a.cell_error[1](i, j) += err;
    }
  });
  if (mode.first_sweep) return;

  // Storage, the step's volumes and the booking into all three sets.
  const double area = d.cell_a * d.cell_b;
  double storage = 0;
  each_active_cell(a, d, [&](int i, int j) {
    const bool counted = is_set(a.counted(i, j)) || is_set(a.counted_no_sink(i, j));
    if (!counted || is_set(a.excluded(i, j))) return;
    storage += (static_cast<double>(a.h(i, j)) + static_cast<double>(a.d(i, j)) + 0.0001 - d.wet_dry_depth) *
               static_cast<double>(a.storage_factor(i, j));
  });
  storage *= area;
  e.total_v = storage;
  r.ss_in *= area;
  r.ss_out *= area;
  for (int c = 0; c < 2; ++c) {
    r.sx_in[c] *= area;
    r.sx_out[c] *= area;
  }
  if (e.first_call) {
    e.reference_v = storage;
    e.first_call = false;
    return;
  }
  r.scale(dt);  // the step entries now hold the step's volumes
  const double dvol = storage - e.reference_v;
  const double in = r.total_in(), out = r.total_out();
  const double v_err = dvol - (in - out);
  for (Volumes2D& set : e.sets) {
    set.add(r);
    set.dvol += dvol;
    set.v_in_out += in - out;
    set.v_io += in + out;
    set.v_err += v_err;
  }
  e.cum_v_error += v_err;
  e.cum_v_in_out += in + out;
  e.reference_v = storage;
}

FaceDepthRule face_depth_rule_from_control() {
  const commands::ControlSettings& cs = commands::control_settings();
  FaceDepthRule r;
  r.free_overfall = cs.end_stage.free_overfall_on;
  r.free_overfall_factor = cs.hydraulics.coefficients.free_overfall_factor;
  return r;
}

CorrectorSettings corrector_settings_from_control() {
  const commands::SeriesDisplaySettings& s = commands::control_settings().series_display;
  CorrectorSettings c;
  c.iterations = s.mass_balance_corrector_iterations;
  c.limit = s.mass_balance_corrector_limit;
  c.factor = s.mass_balance_corrector_factor;
  return c;
}

}  // namespace kivran::time_step
