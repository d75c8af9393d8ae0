// The sources of a boundary step: single cells, global inflow and rainfall, rainfall
// regions, source areas (their triggers, the rules that share an area's inflow among its
// cells, the fallback cell), flow lines on their own cells, gridded rainfall, and the
// rainfall losses and maps.

#include <algorithm>
#include <cmath>
#include <string>

#include "classic_solver/boundary_values.h"
#include "classic_solver/boundary_values_detail.h"
#include "classic_solver/line_levels.h"
#include "classic_solver/sweep.h"
#include "core/fill_changed.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::classic_solver::bc_detail {

namespace {

// A proportional share needs this much depth among the cells it is shared by.
constexpr real kLeastTotalDepth = real(1e-6);

using core::trimmed;

bool rainfall_mode(std::int32_t m) {
  return m == kSourceGlobalRainfall || m == kSourceRainfallRegion || (m <= -21 && m >= -27);
}
bool area_mode(std::int32_t m) { return (m <= -11 && m >= -17) || (m <= -21 && m >= -27); }

}  // namespace

real Step::loss_model(std::size_t c, real p) const {
  const real in_step = p * s.half_step;
  const real il = c < f.ilrem.size() ? f.ilrem[c] : real(0);
  if (il > in_step) {
    f.ilrem[c] = il - in_step;
    return real(0);
  }
  if (il > real(0)) f.ilrem[c] = real(0);
  real cl = 0;
  if (c < f.matid.size()) {
    const std::int32_t m = f.matid[c];
    if (m >= 1 && static_cast<std::size_t>(m) <= s.continuing_loss.size())
      cl = s.continuing_loss[static_cast<std::size_t>(m - 1)];
  }
  return std::max(p - cl, real(0));
}

void Step::book_rain(std::size_t c, real p, real e, real out_rate) const {
  if (loss_output()) f.rfloss[c] += std::max(p - e, real(0)) * s.half_step;
  if (outputs()) {
    f.rfout[c] += out_rate;
    f.rfout[g.cells() + c] += out_rate * s.half_step;
  }
}

void Step::reset_rainfall_rate() {
  // Cells no rain reached hold their zeros already: their pages stay unwritten.
  if (outputs()) core::fill_changed(f.rfout.first(g.cells()), real(0));
}

namespace {

// The value an area's trigger watches: the flow across its line or the mean level along it.
real trigger_value(Step& st, const SourceArea& a) {
  if (a.trigger <= 0) return real(0);
  const TriggerLine& line = st.item(st.b.trigger_lines, a.trigger, "[kdsetbc trigger line]");
  const BoundaryFields& f = st.f;
  switch (a.record.type) {
    case kTriggerFlow: {
      const BoundaryServices& sv = boundary_services();
      if (sv.line_flow == nullptr) sweep_service_missing("Flows across trigger lines are");
      const LineFlowInputs in{st.h,
                              st.u,
                              st.v,
                              f.du,
                              f.dv,
                              f.wfu,
                              f.dmu,
                              f.wfv,
                              f.dmv,
                              f.cwet,
                              f.uwet,
                              f.vwet,
                              st.g,
                              st.s.cell,
                              st.s.free_overfall,
                              st.s.kappa,
                              st.s.constrictions};
      return sv.line_flow(line, in);
    }
    case kTriggerLevel: {
      int i1 = line.i1, j1 = line.j1, i2 = line.i2, j2 = line.j2;
      return line_mean_level(i1, j1, i2, j2, f.cact, st.h, f.dc, st.g, line.type);
    }
    default:
      should_not_be_here(st.log_unit, "[kdsetbc tqpo]");
  }
}

// An armed trigger fires once its value passes the threshold: the area then follows its
// table from now on.
void arm_or_fire(Step& st, BcEntry& e, const SourceArea& a, real value) {
  if (!(value > a.record.threshold)) return;
  std::string line = "SA Trigger \"" + trimmed(a.record.name) + "\" activated at time " +
                     trimmed(core::real_to_text_decimals(st.t_real(), 2)) + "hrs.";
  line += a.record.type == kTriggerFlow ? "  by a flow of " : "  by a water level of ";
  line += trimmed(core::real_to_text(value));
  core::write_console_and_log(st.log_unit, line);
  e.i = e.i == kSourceTriggerArmed ? kSourceTriggerFired : kSourceRfTriggerFired;
  for (real& x : st.item(st.b.st, e.index, "[kdsetbc ST]").x) x += st.t_real();
}

// An area's inflow (a rate of level over one cell) shared among its cells by the rule of
// `digit`; with no cell to take it, the fallback cell takes it all.
void share_area(Step& st, const SourceArea& a, real total, int digit) {
  const BoundaryFields& f = st.f;
  const BoundarySettings& s = st.s;
  auto depth = [&](std::size_t c) { return std::max(st.h_cur[c] + f.dc[c], real(0)); };
  auto deep = [&](std::size_t c) { return depth(c) > s.sa_min_depth; };
  auto stream = [&](std::size_t c) { return c < f.strm.size() ? f.strm[c] : 0; };
  auto wet = [&](std::size_t c) { return Step::flag(f.cwet, c); };
  // Group A takes shares by depth when the setting asks for it; group B (digit 6's stream
  // cells) always equal shares.
  auto in_a = [&](std::size_t c) {
    switch (digit) {
      case 2:
        return st.wet_or_dry(c);
      case 3:
        return true;
      case 7:
        return stream(c) > 0 && st.wet_or_dry(c);
      case 6:
        return stream(c) < 1 && wet(c) && deep(c);
      default:
        return wet(c) && deep(c);
    }
  };
  auto in_b = [&](std::size_t c) { return digit == 6 && stream(c) >= 1 && st.wet_or_dry(c); };
  const bool by_depth = s.sa_proportional && (digit == 1 || digit == 4 || digit == 5 || digit == 6);
  int n_a = 0, n_b = 0;
  double depth_a = 0;
  for (const auto& [i, j] : a.cells) {
    if (!st.inside(i, j)) continue;
    const std::size_t c = st.at(i, j);
    if (in_a(c)) {
      ++n_a;
      depth_a += static_cast<double>(depth(c));
    } else if (in_b(c)) {
      ++n_b;
    }
  }
  if (by_depth && depth_a < static_cast<double>(kLeastTotalDepth)) n_a = 0;
  const int n = n_a + n_b;
  if (n < 1) {
    if (a.fallback_i <= 0 || !st.inside(a.fallback_i, a.fallback_j))
      should_not_be_here(st.log_unit, "[sa_ii <= 0]");
    f.qsrc[st.at(a.fallback_i, a.fallback_j)] += total;
    return;
  }
  const real each = total / static_cast<real>(n);
  const real part_a = each * static_cast<real>(n_a);  // group A's part, shared by depth
  for (const auto& [i, j] : a.cells) {
    if (!st.inside(i, j)) continue;
    const std::size_t c = st.at(i, j);
    if (n_a > 0 && in_a(c))
      f.qsrc[c] += by_depth ? static_cast<real>(static_cast<double>(part_a * depth(c)) / depth_a) : each;
    else if (in_b(c))
      f.qsrc[c] += each;
  }
}

}  // namespace

void Step::source(BcEntry& e) {
  const std::int32_t m = e.i;
  const real r = s.ramp, now = t_real();
  BcCurve& table = item(b.st, e.index, "[kdsetbc ST]");
  if (m > 0) {
    if (!inside(m, e.j)) should_not_be_here(log_unit, "[kdsetbc cell]");
    const std::size_t c = at(m, e.j);
    const real v = table.at(now);
    if (v < real(0) && flag(f.cdry, c)) return;
    f.qsrc[c] += v * r;
    return;
  }
  const bool armed = m == kSourceTriggerArmed || m == kSourceRfTriggerArmed;
  const bool needs_area = armed || m == kSourceByTrigger || m == kSourceRainfallRegion || area_mode(m);
  if (!needs_area && m != kSourceGlobalInflow && m != kSourceGlobalRainfall) return;  // nothing to add
  const SourceArea* area = needs_area ? &item(b.areas, e.j, "[kdsetbc SA]") : nullptr;
  const real trig = armed || m == kSourceByTrigger ? trigger_value(*this, *area) : real(0);
  if (armed) {
    arm_or_fire(*this, e, *area, trig);
    return;
  }
  const real v =
      m == kSourceByTrigger ? table.at(trig) : table.at(now, rainfall_mode(m) && s.stepped_rainfall);
  const std::size_t cells = g.cells();
  if (m == kSourceGlobalInflow) {
    for (std::size_t c = 0; c < cells; ++c) f.qsrc[c] += v * r;
  } else if (m == kSourceGlobalRainfall) {
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t c = at(i, j);
        if (!wet_or_dry(c)) continue;
        const real e_rate = s.global_rainfall_losses && v > real(0) ? loss_model(c, v) : v;
        f.qsrc[c] += e_rate;
        book_rain(c, v, e_rate, e_rate);
      }
  } else if (m == kSourceRainfallRegion) {
    const std::vector<real>& w = item(b.weight_grids, area->weight_grid, "[kdsetbc rainfall region]");
    if (w.size() < cells) should_not_be_here(log_unit, "[kdsetbc rainfall region]");
    for (const auto& [i, j] : area->cells) {
      if (!inside(i, j)) continue;
      const std::size_t c = at(i, j);
      const real p = w[c] * s.rainfall_factor * v;
      const real e_rate = p > real(0) ? loss_model(c, p) : p;
      f.qsrc[c] += r * e_rate;
      book_rain(c, p, e_rate, r * e_rate);
    }
  } else {
    share_area(*this, *area, v * r, (-m) % 10);
  }
}

std::size_t Step::flow_line_cell(int i, int j) const {
  const std::size_t c = at(i, j);
  if (wet_or_dry(c) && !flag(f.fbc, c)) return c;
  // A flow boundary cell keeps the water from the model: its own faces carry only what a
  // boundary prescribes on them, which a flow line does not, and where the solve holds its
  // level (null cells on its low side) it takes no water at all. Its share goes to the first
  // neighbour that the solve takes and that is no flow cell itself.
  static constexpr int kSteps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
  for (const auto& [di, dj] : kSteps) {
    if (!inside(i + di, j + dj)) continue;
    const std::size_t n = at(i + di, j + dj);
    if (wet_or_dry(n) && !flag(f.fbc, n)) return n;
  }
  return c;
}

void Step::flow_lines() {
  for (FlowLineSource& line : b.flow_lines) {
    const std::size_t n = line.cells.size();
    if (n == 0) continue;
    if (line.curves.size() != n) should_not_be_here(log_unit, "[kdsetbc flow line]");
    // The line's flow, a volume rate, spread evenly as a rate of level over its cells.
    const real per_cell = s.ramp / (static_cast<real>(n) * s.dx * s.dy);
    for (std::size_t k = 0; k < n; ++k) {
      const auto [i, j] = line.cells[k];
      if (!inside(i, j)) should_not_be_here(log_unit, "[kdsetbc flow line]");
      f.qsrc[flow_line_cell(i, j)] += line.curves[k].at(t_real()) * per_cell;
    }
  }
}

void Step::gridded_rainfall() {
  const std::size_t cells = g.cells();
  if (!fits(f.rfgrid)) should_not_be_here(log_unit, "[kdsetbc rainfall grid]");
  const BoundaryServices& sv = boundary_services();
  if (sv.rainfall_grid == nullptr) sweep_service_missing("Rainfall grids are");
  sv.rainfall_grid(log_unit, t, f.rfgrid.first(cells), b.next_rainfall_time, s.progress_display);
  if (s.gridded_rainfall_losses) {
    for (int j = g.j1; j <= g.j2; ++j)
      for (int i = g.i1; i <= g.i2; ++i) {
        const std::size_t c = at(i, j);
        if (!wet_or_dry(c)) continue;
        const real p = f.rfgrid[c];
        const real e_rate = p > real(0) ? loss_model(c, p) : p;
        f.qsrc[c] += e_rate * s.ramp;
        book_rain(c, p, e_rate, e_rate);
      }
    return;
  }
  const bool out = outputs();
  for (std::size_t c = 0; c < cells; ++c) {
    f.qsrc[c] += f.rfgrid[c];
    if (out) {
      f.rfout[c] += f.rfgrid[c];
      f.rfout[cells + c] += f.rfgrid[c] * s.half_step;
    }
  }
}

}  // namespace kivran::classic_solver::bc_detail
