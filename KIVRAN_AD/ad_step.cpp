/*
 * Advances the dissolved or heat constituents of one 2D domain through one flow step, with
 * kdad_calcs as the entry point. For each constituent it first mixes in boundary, source and 1D
 * exchange inflows, then gives newly wetted cells a value from their neighbours, then transports
 * the field in as many sub-steps as the Courant and diffusion numbers demand. Transport builds
 * face values, limits them, adds dispersion and writes a new field that replaces the old one only
 * when the sweep is complete. The wet flags of the last transport call live in the domain arrays
 * and are renewed after the last constituent, because each constituent's filling step reads them.
 * Settings, log units and node work space are shared through ad_state().
 */
#include "ad_step.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ad_control_file.h"
#include "ad_face_k.h"
#include "ad_life_cycle.h"
#include "ad_series.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"

namespace kivran::ad {

namespace {

// In the heat branch of the inflow mixing this factor and kKelvin cancel out of the mixed value
// apart from rounding. They do determine the amount booked in the SA inflow table.
constexpr real kRhoC = real(4173803.34723);
constexpr real kKelvin = real(273.2);
// The smallest positive normal double. Rates are widened to double before being compared with it,
// so the test amounts to "greater than zero" without counting denormals.
constexpr double kNoInflow = 2.2250738585072014e-308;
// Stands in for a computed inflow ratio on shallow cells. Only its being above 1 matters, as that
// makes the cell take the inflow concentration outright.
constexpr real kShallowRatio = real(99);

// The seven mass tables of a constituent, in their order in the workspace.
enum MassTable { kResidual = 0, kResidualTotal, kPrevious, kNow, kSaInflow, kExchange, kTransport };

// Trims the padding that the fixed-width integer conversion leaves, so numbers can be joined into
// messages.
std::string int_text(std::int64_t v) { return core::trimmed(core::int8_to_text(v)); }

// The grid of one call: index helpers over the padded grid.
struct Grid {
  // n1 and n2 are the padded extents; r and c are the last row and column that transport updates,
  // the first being 3. n is n1 times n2.
  int n1 = 0, n2 = 0, r = 0, c = 0;
  std::size_t n = 0;
  // Indices are 1-based and i runs fastest: with n1 = 10, cell (3, 2) is element 2 + 10 = 12.
  // There is no range check, so callers test on() first or keep their loops inside the padding.
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(i - 1) + static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(n1);
  }
  bool on(int i, int j) const { return i >= 1 && i <= n1 && j >= 1 && j <= n2; }
};

// A missing flag array reads as false everywhere, so without a wet array each cell counts as dry.
bool set(const logical4* f, std::size_t e) { return f != nullptr && is_true(f[e]); }

// Tables are stored constituent by constituent, each mass_n cells long. With seven tables,
// kExchange (5) of constituent 2 starts at table 7 + 5 = 12. Valid only when s.mass is not null;
// callers check that first.
real* mass_table(const DomainArrays& s, int c, MassTable t) {
  return s.mass + (static_cast<std::size_t>(c - 1) * kMassTables + static_cast<std::size_t>(t)) *
                      static_cast<std::size_t>(s.mass_n);
}

// Names are fixed-width fields laid end to end without terminators, so the length must be given
// explicitly. The constituent number is 1-based.
std::string constituent_name(const DomainArrays& s, int c) {
  if (s.name_cells == nullptr) return {};
  return core::trimmed(std::string_view(s.name_cells + static_cast<std::size_t>(c - 1) * kNameLength, kNameLength));
}

// Messages count cells without the two padding rows and columns: grid cell (3, 3) is reported as
// 1,1.
std::string cell_text(int i, int j) { return core::edit_i(i - 2, 4) + "," + core::edit_i(j - 2, 4); }

// ------------------------------------------------------------------------------------------
// Boundary and inflow concentrations

// Once per domain: a cell may carry one SA slot only.
void check_overlapping_sa(const Grid& g, const DomainArrays& s, const logical4* line) {
  if (s.s < 1) return;
  // The counter takes 4 bytes per cell, and dividing the cell count by 250 gives that in thousands
  // of bytes: 100,000 cells give 400.
  both("Allocating " + int_text(static_cast<std::int64_t>(g.n1) * g.n2 / 250) +
       "Kb memory for temporary for processing AD SA boundaries...");
  std::vector<std::int32_t> count(g.n, 0);
  both("Checking AD flow boundaries...");
  for (int k = 0; k < s.s; ++k) {
    const int i = s.bc_cell_i[k], j = s.bc_cell_j[k];
    // Line-boundary cells may carry several slots, since their values are added together later, so
    // they are left out of the count.
    if (!g.on(i, j) || set(line, g.at(i, j))) continue;
    ++count[g.at(i, j)];
  }
  bool any = false;
  for (int i = 1; i <= g.n1; ++i)
    for (int j = 1; j <= g.n2; ++j) {
      const std::int32_t n = count[g.at(i, j)];
      if (n <= 1) continue;
      double x = 0, y = 0;
      cell_centre(i, j, x, y);
      warning("ERROR 4014 - Cell has overlapping SA boundary conditions KIVRAN-AD unable to process.",
              "Number of SA boundaries applied to cell: " + int_text(n), {}, x, y);
      // The run is not stopped here, so that every overlapping cell is reported with its position
      // before the single fatal message after the loop.
      any = true;
    }
  if (any) fatal("ERROR 4014 - Overlapping boundary errors found - bailing out.");
  both("...Finished checking AD flow boundaries");
}

// The first outflow rule of a line-boundary cell that applies: true when it set the cell.
bool line_outflow(const Grid& g, const StepCall& k, real* C, int i, int j) {
  // Off-grid cells count as dry here but not as line boundary in lb, so both tests can be made at
  // the edge.
  auto dry = [&](int a, int b) { return !g.on(a, b) || !set(k.wet, g.at(a, b)); };
  auto lb = [&](int a, int b) { return g.on(a, b) && set(k.line_boundary, g.at(a, b)); };
  auto U = [&](int a, int b) { return k.u[g.at(a, b)]; };
  auto V = [&](int a, int b) { return k.v[g.at(a, b)]; };
  auto c = [&](int a, int b) -> real& { return C[g.at(a, b)]; };
  if (U(i, j) <= 0 && dry(i, j - 1) && (lb(i + 1, j) || lb(i - 1, j))) {
    c(i, j) = c(i, j + 1);
    // This rule also fills the dry cell beyond the boundary, which the other rules leave alone.
    c(i, j - 1) = c(i, j + 1);
    return true;
  }
  if (U(i, j - 1) >= 0 && dry(i, j + 1) && (lb(i + 1, j) || lb(i - 1, j))) {
    c(i, j) = c(i, j - 1);
    return true;
  }
  if (V(i, j) <= 0 && dry(i - 1, j) && (lb(i, j + 1) || lb(i, j - 1))) {
    c(i, j) = c(i + 1, j);
    return true;
  }
  if (V(i - 1, j) >= 0 && dry(i + 1, j) && (lb(i, j + 1) || lb(i, j - 1))) {
    c(i, j) = c(i - 1, j);
    return true;
  }
  if (U(i, j) <= 0 && dry(i + 1, j) && dry(i + 1, j - 1) && dry(i, j - 1) && dry(i - 1, j - 1) && dry(i - 1, j)) {
    c(i, j) = c(i, j + 1);
    return true;
  }
  if (U(i, j - 1) >= 0 && dry(i + 1, j) && dry(i + 1, j + 1) && dry(i, j + 1) && dry(i - 1, j + 1) && dry(i - 1, j)) {
    c(i, j) = c(i, j - 1);
    return true;
  }
  if (V(i, j) <= 0 && dry(i, j + 1) && dry(i - 1, j + 1) && dry(i - 1, j) && dry(i - 1, j - 1) && dry(i, j - 1)) {
    c(i, j) = c(i + 1, j);
    return true;
  }
  if (V(i - 1, j) >= 0 && dry(i, j + 1) && dry(i + 1, j + 1) && dry(i + 1, j) && dry(i + 1, j - 1) && dry(i, j - 1)) {
    c(i, j) = c(i - 1, j);
    return true;
  }
  return false;
}

// Works on constituent c in a fixed order: line boundaries and SA inflows by slot, then surface
// heat, then 1D exchange. Each stage sees the concentrations left by the one before. It must run
// before fill_newly_wetted, which relies on the wet flags set here for cells that received an SA
// inflow.
void apply_inflow_concentrations(const Grid& g, const StepCall& k, DomainArrays& s, int c, real dt) {
  AdState& st = ad_state();
  const std::size_t S = static_cast<std::size_t>(std::max(0, s.s)), P = static_cast<std::size_t>(std::max(1, s.p));
  real* C = s.conc + static_cast<std::size_t>(c - 1) * g.n;
  const bool mass = st.switches.mass_balance && s.mass != nullptr;
  real* sa_mass = mass ? mass_table(s, c, kSaInflow) : nullptr;
  real* ex_mass = mass ? mass_table(s, c, kExchange) : nullptr;
  const real delta = st.current.wet_dry_depth;
  const bool heat = st.heat_in_use && c == st.heat_constituent;
  const real area = k.dx * k.dy;
  // Slots on the grid's inner ring, where every neighbour the rules read is on the grid.
  auto slot_cell = [&](std::size_t e, int& i, int& j) {
    i = s.bc_cell_i[e];
    j = s.bc_cell_j[e];
    return i >= 2 && i <= g.n1 - 1 && j >= 2 && j <= g.n2 - 1;
  };
  // Slots are grouped by constituent, S to each; every slot owns P times and values, and 3 * P
  // coefficients in three blocks of P. With S = 4 and P = 10, slot 1 of constituent 2 is e = 5 and
  // its coefficients start at 150.
  const std::size_t base = static_cast<std::size_t>(c - 1) * S;
  for (std::size_t q = 0; q < S; ++q) {
    int i = 0, j = 0;
    // Cleared in a pass of its own so that several slots on one boundary cell add up below.
    // Clearing inside the main loop would keep only the last slot's value.
    if (slot_cell(base + q, i, j) && set(k.line_boundary, g.at(i, j))) C[g.at(i, j)] = 0;
  }
  for (std::size_t q = 0; q < S; ++q) {
    const std::size_t e = base + q;
    int i = 0, j = 0;
    if (!slot_cell(e, i, j)) continue;
    const std::size_t p = g.at(i, j);
    bool above = false;
    const real* coeffs = s.bc_coeffs + e * 3 * P;
    const real value = ad_series_value(k.t_hours, s.bc_interval[e], s.bc_times + e * P, s.bc_values + e * P, coeffs,
                                       coeffs + P, coeffs + 2 * P, s.bc_points[e], above, is_true(s.bc_spline[e]));
    if (set(k.line_boundary, p)) {
      // Outflow overrides the prescribed value: the cell takes its inner neighbour's
      // concentration. The series value is added only when no outflow rule applies.
      if (!line_outflow(g, k, C, i, j)) C[p] += value;
      continue;
    }
    const real h = k.h[p] + k.zc[p];
    // Written as a negated comparison so that a NaN depth is skipped too. Past this line h - delta
    // is positive, which makes the division by ambient below valid.
    if (!set(k.wet, p) || !(h > delta)) continue;
    const real rate = k.sa_rate != nullptr ? k.sa_rate[p] : real(0);
    if (!(static_cast<double>(rate) > kNoInflow)) {
      // A negative rate is extraction: it leaves the concentration unchanged, and since the rate
      // is negative the booked mass is a loss.
      if (mass && std::abs(static_cast<double>(rate)) > kNoInflow) sa_mass[p] += area * dt * rate * C[p];
      continue;
    }
    // Only water above the wet/dry depth takes part in the mixing.
    const real ambient = h - delta;
    real ratio;
    bool report = false, shallow = false;
    if (h <= st.sa_min_ambient_depth) {
      ratio = kShallowRatio;
      report = shallow = true;
    } else {
      // The depth added in this step relative to the ambient depth. A rate of 0.01 over 10 s onto
      // 0.5 of ambient water gives 0.1 / 0.5 = 0.2.
      ratio = rate * dt / ambient;
      report = ratio >= 1;
    }
    // A ratio of exactly 1 is reported but still mixed; replacement by the inflow value needs more
    // than 1.
    if (report) {
      if (st.verbose) {
        double x = 0, y = 0;
        cell_centre(i, j, x, y);
        const std::string at = cell_text(i, j) + ", time = " + core::edit_f(k.t_hours, 8, 3);
        if (shallow)
          warning("WARNING 4010 - Inflowing SA onto very shallow cell, using inflow concentration" + at +
                      ", depth = " + core::edit_f(ambient, 8, 5),
                  {}, {}, x, y);
        else
          warning("WARNING 4010 - Inflowing SA volume is greater than ambient for cell " + at + ", ratio = " +
                      core::edit_f(ratio, 5, 2),
                  {}, {}, x, y);
      } else if (s.message_counts != nullptr && !st.current.verbose) {
        // With messages switched off, the occurrence is counted per cell instead of being written
        // out.
        ++s.message_counts[p];
      }
    }
    real ma, mi;
    if (heat) {
      ma = (C[p] + kKelvin) * kRhoC * ambient * area;
      mi = dt * kRhoC * rate * area * (value + kKelvin);
    } else {
      ma = C[p] * ambient * area;
      mi = value * rate * dt * area;
    }
    if (mass) sa_mass[p] += mi;
    // Otherwise the result is the volume-weighted mean. Ambient depth 0.5 at concentration 2 with
    // 0.1 of inflow at 12 gives (1.0 + 1.2) / 0.6, about 3.67.
    if (ratio > 1)
      C[p] = value;
    else if (heat)
      C[p] = (ma + mi) / ((ambient + rate * dt) * area * kRhoC) - kKelvin;
    else
      C[p] = (ma + mi) / ((ambient + rate * dt) * area);
    // Marks the cell as already wet so that fill_newly_wetted keeps the value just set instead of
    // replacing it with a neighbour mean. It also lets this cell feed newly wetted neighbours.
    s.prev_wet[p] = kTrue4;
  }

  // Placed after the SA inflows and before the node means, so any change it makes to the
  // concentrations is carried into the 1D exchange below.
  if (heat) {
    HeatStep hs;
    hs.t_hours = k.t_hours;
    hs.dt = dt;
    hs.dx = k.dx;
    hs.dy = k.dy;
    hs.h = k.h;
    hs.d = k.zc;
    hs.wet = k.wet;
    hs.line_boundary = k.line_boundary;
    ad_surface_heat_exchange(hs, s);
  }

  if (k.sx_count <= 0 || k.sx_flow == nullptr) return;
  // The means of each 1D node's cells, from the concentrations as they stand now.
  const std::size_t nodes = static_cast<std::size_t>(std::max(0, k.node_count));
  // One buffer holds both arrays, weights first and means after them. It only grows, and the
  // pointers are taken after the resize because resizing can move the storage.
  if (st.node_means.size() < 2 * nodes) st.node_means.resize(2 * nodes);
  real* weight = st.node_means.data();
  real* mean = st.node_means.data() + nodes;
  std::fill_n(weight, nodes, real(0));
  std::fill_n(mean, nodes, real(0));
  auto sx_cell = [&](int q, int& i, int& j, std::size_t& node) {
    i = k.sx_i[q];
    j = k.sx_j[q];
    const int nd = k.sx_node[q];
    // The clamp to 1 keeps a zero or negative node number from wrapping to a huge unsigned index;
    // the return value then rejects such an entry.
    node = static_cast<std::size_t>(std::max(nd, 1) - 1);
    return g.on(i, j) && nd >= 1 && static_cast<std::size_t>(nd) <= nodes;
  };
  for (int q = 0; q < k.sx_count; ++q) {
    int i = 0, j = 0;
    std::size_t nd = 0;
    if (!sx_cell(q, i, j, nd)) continue;
    // Flow size is the weight, whichever way it runs. Two cells of equal area with flows 1 and -3
    // and concentrations 10 and 2 give a node mean of (10 + 6) / 4 = 4.
    const real w = std::abs(k.sx_flow[g.at(i, j)]) * area;
    weight[nd] += w;
    mean[nd] += w * C[g.at(i, j)];
  }
  // The means are finished before any cell is changed, so the inflows below do not depend on the
  // order of the list. A node without flow gets 0 rather than a division by zero.
  for (std::size_t nd = 0; nd < nodes; ++nd) mean[nd] = weight[nd] > 0 ? mean[nd] / weight[nd] : real(0);
  for (int q = 0; q < k.sx_count; ++q) {
    int i = 0, j = 0;
    std::size_t nd = 0;
    if (!sx_cell(q, i, j, nd)) continue;
    const std::size_t p = g.at(i, j);
    const real Q = k.sx_flow[p];
    if (Q < 0) {
      // Water leaving the 2D grid takes the cell's own concentration with it, so only the mass
      // table changes, by a negative amount.
      if (mass) ex_mass[p] += area * dt * Q * C[p];
    } else if (Q > 0) {
      const std::int32_t up = k.upstream != nullptr ? k.upstream[nd] : -1;
      // An inflow takes the mean of the upstream node, numbered from 1. No upstream array, or a
      // number outside the node range, leaves the inflow without a concentration, and the run
      // stops.
      if (up < 1 || static_cast<std::size_t>(up) > nodes) {
        double x = 0, y = 0;
        cell_centre(i, j, x, y);
        fatal("ERROR 4007 - Unable to deterime AD concentrations for U/S node at SX cell", {}, {}, x, y);
      }
      const real bu = mean[static_cast<std::size_t>(up - 1)];
      const real vi = Q * dt * area, vc = (k.h[p] + k.zc[p]) * area;
      // Mixes by volume with the water in the cell; a cell with no volume takes the incoming
      // concentration directly.
      C[p] = vc <= 0 ? bu : (C[p] * vc + bu * vi) / (vi + vc);
      if (mass) ex_mass[p] += bu * vi;
    } else if (!(Q == 0)) {
      double x = 0, y = 0;
      cell_centre(i, j, x, y);
      warning("WARNING 4008 - SX flow is not zero positive or negative for cell " + cell_text(i, j) + ", time = " +
                  core::edit_f(k.t_hours, 8, 3),
              {}, {}, x, y);
    }
  }
}

// Cells that became wet since the last transport call take the inflow-weighted mean of the
// wet neighbours that feed them; a cell without such a face keeps its value.
void fill_newly_wetted(const Grid& g, const StepCall& k, const DomainArrays& s, real* C) {
  for (int j = 2; j <= g.n2 - 1; ++j)
    for (int i = 2; i <= g.n1 - 1; ++i) {
      const std::size_t p = g.at(i, j);
      if (!set(k.wet, p) || is_true(s.prev_wet[p])) continue;
      real sum = 0, sw = 0;
      auto feed = [&](int a, int b, real vel, real bed) {
        const std::size_t q = g.at(a, b);
        if (!is_true(s.prev_wet[q])) return;
        // The weight is face depth times speed, with the depth cut at zero. Levels 1.0 and 0.6
        // with a bed term of -0.3 give a depth of 0.5; at a velocity of 0.2 the weight is 0.1.
        const real w = std::abs(std::max(real(0), (k.h[q] + k.h[p]) / 2 + bed) * vel);
        sum += w * C[q];
        sw += w;
      };
      // A velocity stored at a cell belongs to its face with the next higher index, so the face
      // towards j - 1 is read at (i, j - 1). The signs select faces whose flow enters this cell.
      if (k.u[g.at(i, j - 1)] > 0) feed(i, j - 1, k.u[g.at(i, j - 1)], k.zu[g.at(i, j - 1)]);
      if (k.u[p] < 0) feed(i, j + 1, k.u[p], k.zu[p]);
      if (k.v[g.at(i - 1, j)] > 0) feed(i - 1, j, k.v[g.at(i - 1, j)], k.zv[g.at(i - 1, j)]);
      if (k.v[p] < 0) feed(i + 1, j, k.v[p], k.zv[p]);
      if (sw > 0) C[p] = sum / sw;
    }
}

// ------------------------------------------------------------------------------------------
// Transport of one constituent

struct Scratch {
  real *cr_u, *cr_v, *dn_u, *dn_v, *ld_u, *ld_v, *la_u, *la_v;
  real *t1u, *t2u, *t3u, *t1v, *t2v, *t3v, *fu, *fv, *div_c, *n_man, *d_disp, *c_new, *eu, *ev, *gu, *gv;
};

// Carves named slices out of two blocks: the domain's own, spaced by its cell count, and the
// shared one, spaced by the largest cell count. The two pointer tables must hold at least
// kStepSlices and kSharedSlices entries, because the loops index them by those constants.
Scratch scratch_of(const DomainArrays& s) {
  const std::size_t n = static_cast<std::size_t>(s.n), m = static_cast<std::size_t>(ad_state().max_cells);
  real* d = s.step_scratch;
  real* x = s.shared_scratch;
  Scratch w{};
  real** own[] = {&w.cr_u, &w.cr_v, &w.dn_u, &w.dn_v, &w.ld_u, &w.ld_v, &w.la_u, &w.la_v};
  for (std::size_t q = 0; q < kStepSlices; ++q) *own[q] = d + q * n;
  real** shared[] = {&w.t1u, &w.t2u, &w.t3u, &w.t1v, &w.t2v, &w.t3v, &w.fu, &w.fv,
                     &w.div_c, &w.n_man, &w.d_disp, &w.c_new, &w.eu, &w.ev, &w.gu, &w.gv};
  for (std::size_t q = 0; q < kSharedSlices; ++q) *shared[q] = x + q * m;
  return w;
}

// Face terms of one direction. along_j: U faces (normal along the second index).
void face_values(const Grid& g, const StepCall& k, const real* C, real dts, bool along_j, real* T1, real* T2,
                 real* T3) {
  const real dx = k.dx;
  auto wet = [&](int i, int j) { return set(k.wet, g.at(i, j)); };
  // One face beyond the last updated cell along the normal, so that this cell has both of its
  // faces.
  const int i_last = along_j ? g.r : g.r + 1, j_last = along_j ? g.c + 1 : g.c;
  for (int j = 3; j <= j_last; ++j)
    for (int i = 3; i <= i_last; ++i) {
      // (a, b) steps along the normal, (ta, tb) along the face.
      const int a = along_j ? 0 : 1, b = along_j ? 1 : 0;
      const int im = i - a, jm = j - b;  // P-
      if (!wet(im, jm) || !wet(i, j)) continue;
      const real u = along_j ? k.u[g.at(i, j - 1)] : k.v[g.at(i - 1, j)];
      const real w = along_j ? k.v[g.at(i - 1, j)] : k.u[g.at(i, j - 1)];
      const int sn = u >= 0 ? 1 : -1;
      // Upwind, downwind and far-upwind cells along the normal.
      const int iu = u >= 0 ? im : i, ju = u >= 0 ? jm : j;
      const int id = u >= 0 ? i : im, jd = u >= 0 ? j : jm;
      const int iuu = iu - sn * a, juu = ju - sn * b;
      // Transverse-upwind and -downwind offsets.
      const int st = w >= 0 ? -1 : 1;
      const int tai = along_j ? st : 0, taj = along_j ? 0 : st;
      const std::size_t p = g.at(i, j);
      FaceStencil<real> f{C[g.at(iuu, juu)], C[g.at(iu, ju)], C[g.at(id, jd)],
                          C[g.at(iu + tai, ju + taj)], C[g.at(iu - tai, ju - taj)], C[g.at(id + tai, jd + taj)]};
      // All remaining stencil cells must be wet for the third-order terms, as a dry cell's stored
      // concentration means nothing to the flow.
      if (!wet(iuu, juu) || !wet(iu - tai, ju - taj) || !wet(iu + tai, ju + taj) || !wet(id + tai, jd + taj)) {
        // Beside dry land the face keeps the second-order upwind value: the plain average
        // with its Courant-number term. The average alone, stepped forward, would steepen
        // every profile along a wall.
        T1[p] = (f.cu + f.cd) / 2;
        // With upwind 10, downwind 6 and a Courant number of 0.5, the terms are 8 and +1, which
        // shifts the average towards the upwind value. T3 keeps the zero set by the caller.
        T2[p] = -(std::abs(u) * dts / dx / 2) * (f.cd - f.cu);
        continue;
      }
      // An outflow boundary: no gradient across it.
      if (u >= 0 && set(k.boundary, p) && g.on(i + a, j + b) && !wet(i + a, j + b)) {
        f.cd = f.cu;
        f.ctud = f.ctu;
      }
      const real c = u * dts / dx, ct = w * dts / dx;
      FaceTerms<real> t = face_terms_third(f, c, ct);
      // Very steep jumps get tenth-order terms if there is room for the longer stencil. Flattened
      // outflow faces have no difference left and so never come here.
      if (std::abs(f.cd - f.cu) >= real(5000)) {
        // Rows or columns from 5 before to 4 after the face's higher cell, all on the grid and wet.
        const int first = (along_j ? j : i) - 5, last = (along_j ? j : i) + 4;
        const int limit = along_j ? g.n2 : g.n1;
        bool all = first >= 1 && last <= limit;
        for (int q = first; all && q <= last; ++q) all = along_j ? wet(i, q) : wet(q, j);
        if (all) {
          real q[10];
          // Ordered from upwind to downwind, with the upwind cell at q[4] and the downwind cell at
          // q[5]. For a face at index 20 this reads 15 up to 24 when u is positive or zero, and 24
          // down to 15 when negative, so the range tested above fits both.
          for (int m = -5; m <= 4; ++m) q[m + 5] = C[g.at(id + sn * m * a, jd + sn * m * b)];
          face_terms_tenth(q, std::abs(c), t);
        }
      }
      T1[p] = t.t1;
      T2[p] = t.t2;
      T3[p] = t.t3;
    }
}

// Turns the three terms of each face into one bounded value, using the same upwind choice and dts
// as face_values, which must run first. Only the high-side cell is tested for wetness; a value at
// a face whose low side is dry does no harm because transport sets that velocity to zero before
// computing the flux.
void limit_faces(const Grid& g, const StepCall& k, const real* C, real dts, bool along_j, const real* T1,
                 const real* T2, const real* T3, real* F) {
  const int a = along_j ? 0 : 1, b = along_j ? 1 : 0;
  const int i_last = along_j ? g.r : g.r + 1, j_last = along_j ? g.c + 1 : g.c;
  for (int j = 3; j <= j_last; ++j)
    for (int i = 3; i <= i_last; ++i) {
      const std::size_t p = g.at(i, j);
      if (!set(k.wet, p)) continue;
      const real u = along_j ? k.u[g.at(i, j - 1)] : k.v[g.at(i - 1, j)];
      const int sn = u >= 0 ? 1 : -1;
      const int iu = u >= 0 ? i - a : i, ju = u >= 0 ? j - b : j;
      const int id = u >= 0 ? i : i - a, jd = u >= 0 ? j : j - b;
      const real cuu = C[g.at(iu - sn * a, ju - sn * b)], cu = C[g.at(iu, ju)], cd = C[g.at(id, jd)];
      F[p] = ultimate_limit(cuu, cu, cd, std::abs(u) * dts / k.dx, FaceTerms<real>{T1[p], T2[p], T3[p]});
    }
}

// Largest values over the grid in one transport call: the Courant, diffusion and summed numbers,
// the dispersion coefficients, the two length scales in cells, and the resulting sub-step count n.
struct StepMaxima {
  real cfl_u = 0, cfl_v = 0, pe_u = 0, pe_v = 0, sum_u = 0, sum_v = 0, e_u = 0, e_v = 0, ld = 0, la = 0;
  std::int64_t n = 0;
};


void write_cfl_row(const std::string& name, real t, const StepMaxima& m) {
  const AdState& st = ad_state();
  if (!st.switches.write_cfl || st.cfl_csv_unit <= 0) return;
  std::string row = core::edit_f(t, 15, 5) + "," + core::pad_left(name, kNameLength) + ",";
  for (const real v : {m.cfl_u, m.cfl_v, m.pe_u, m.pe_v, m.sum_u, m.sum_v}) row += core::edit_f(v, 10, 5) + ",";
  row += core::edit_f(m.e_u, 15, 5) + "," + core::edit_f(m.e_v, 15, 5) + "," + core::edit_i(m.n, 3);
  core::write_unit_line(st.cfl_csv_unit, row);
}

// A sub-step count that cannot be taken: the run ends at the cell.
[[noreturn]] void bad_step_number(int i, int j, std::string_view what, real value) {
  double x = 0, y = 0;
  cell_centre(i, j, x, y);
  fatal("ERROR 4041 - AD " + std::string(what) + " is not a finite number at cell " + cell_text(i, j) + ".",
        "Value: " + core::trimmed(core::edit_e(static_cast<double>(value), 14, 6)), {}, x, y);
}

// Decay and settling of one cell over `dts` seconds, settling cut at zero.
inline real decay_settle(real cn, real decay, real settling, real h, real dts) {
  if (decay != 0) cn = (1 - decay * dts / real(86400)) * cn;
  if (settling != 0 && h > 0) cn = std::max(real(0), (1 - (settling / h) * dts / real(86400)) * cn);
  return cn;
}

// Moves constituent c over the step `dt`; returns its mass after the step.
real transport_constituent(const Grid& g, const StepCall& k, DomainArrays& s, int c, real dt) {
  AdState& st = ad_state();
  const std::size_t n = g.n;
  real* C = s.conc + static_cast<std::size_t>(c - 1) * n;
  const real* dmin = s.min_dispersion + static_cast<std::size_t>(c - 1) * n;
  const real kl = s.long_disp[c - 1], kt = s.trans_disp[c - 1], decay = s.decay_rate[c - 1],
             settling = s.settling_rate[c - 1];
  const real dx = k.dx;
  const bool mass = st.switches.mass_balance && s.mass != nullptr;
  const real divisor = st.mass_divisor;
  Scratch w = scratch_of(s);
  auto at = [&](int i, int j) { return g.at(i, j); };
  auto wet = [&](int i, int j) { return set(k.wet, at(i, j)); };
  auto bnd = [&](int i, int j) { return set(k.boundary, at(i, j)); };
  auto depth = [&](std::size_t p) { return k.h[p] + k.zc[p]; };

  // A. The flow's Courant and diffusion numbers and the sub-step count.
  for (std::size_t p = 0; p < n; ++p) w.n_man[p] = k.friction != nullptr ? std::sqrt(1 / k.friction[p]) : real(0);
  for (real* f : {w.cr_u, w.cr_v, w.dn_u, w.dn_v, w.ld_u, w.ld_v, w.la_u, w.la_v}) std::fill_n(f, n, real(0));
  std::fill_n(w.eu, n, real(0));
  std::fill_n(w.ev, n, real(0));
  for (int j = 2; j <= g.n2 - 1; ++j)
    for (int i = 2; i <= g.n1 - 1; ++i) {
      const std::size_t p = at(i, j);
      if (!wet(i, j)) continue;
      // Taken at the cell's low-side faces, where the velocity is stored one cell back.
      w.cr_u[p] = std::abs(k.u[at(i, j - 1)]) * dt / dx;
      w.cr_v[p] = std::abs(k.v[at(i - 1, j)]) * dt / dx;
      w.la_u[p] = k.u[p] * dt;
      w.la_v[p] = k.v[p] * dt;
    }
  StepMaxima m;
  const real root_g = std::sqrt(real(9.81));
  for (int j = 3; j <= g.n2; ++j)
    for (int i = 1; i <= g.n1; ++i) {
      const std::size_t p = at(i, j);
      if (bnd(i, j)) {
        for (int a = std::max(1, i - 1); a <= std::min(g.n1, i + 1); ++a)
          for (int b = std::max(1, j - 1); b <= std::min(g.n2, j + 1); ++b) w.eu[at(a, b)] = w.ev[at(a, b)] = 0;
        continue;
      }
      if (!wet(i, j) || i < 2 || i > g.n1 - 1 || j > g.n2 - 1) continue;
      const real uu = k.u[at(i, j - 1)], vv = k.v[at(i - 1, j)];
      const real h = depth(p);
      // Depth to the power 1/6 over the roughness coefficient, as in the Manning form of the Chezy
      // coefficient. Depth 1 and friction 2500 give n_man = 0.02 and f = 50.
      const real f = h < 0 ? real(0) : std::pow(h, real(1) / real(6)) / w.n_man[p];
      const real mag = std::sqrt(uu * uu + vv * vv) * f;
      real eu = 0, ev = 0;
      // Still water would divide by zero. A missing friction array leaves n_man at 0 and makes f
      // infinite for positive depths. In both cases dispersion stays 0, without the minimum.
      if (mag != 0 && std::isfinite(mag)) {
        // kl acts along the flow and kt across it, blended by the squared components. With f = 50,
        // depth 1, uu = 1, vv = 0 and kl = 10, the added term is 10 * 3.132 / 50, about 0.63.
        eu = (kl * uu * uu + kt * vv * vv) * h * root_g / mag + dmin[p];
        ev = (kl * vv * vv + kt * uu * uu) * h * root_g / mag + dmin[p];
      }
      // No dispersion through a face towards a dry cell.
      if (!wet(i, j - 1)) eu = 0;
      if (!wet(i - 1, j)) ev = 0;
      w.eu[p] = eu;
      w.ev[p] = ev;
      w.dn_u[p] = std::abs(eu) * dt / (dx * dx);
      w.dn_v[p] = std::abs(ev) * dt / (dx * dx);
      w.ld_u[p] = std::sqrt(std::max(real(0), eu * dt));
      w.ld_v[p] = std::sqrt(std::max(real(0), ev * dt));
      m.e_u = std::max(m.e_u, eu);
      m.e_v = std::max(m.e_v, ev);
    }
  real ld = 0, la = -std::numeric_limits<real>::infinity();
  for (int j = 1; j <= g.n2; ++j)
    for (int i = 1; i <= g.n1; ++i) {
      const std::size_t p = at(i, j);
      const real su = w.cr_u[p] + w.dn_u[p], sv = w.cr_v[p] + w.dn_v[p];
      if (!std::isfinite(su)) bad_step_number(i, j, std::isfinite(w.cr_u[p]) ? "diffusion number" : "Courant number", su);
      if (!std::isfinite(sv)) bad_step_number(i, j, std::isfinite(w.cr_v[p]) ? "diffusion number" : "Courant number", sv);
      // Two sub-steps per unit of Courant plus diffusion number, so neither direction exceeds 0.5
      // in a sub-step. A sum of 1.25 gives ceil(2.5) = 3 sub-steps; a 60 s step is then cut into
      // 20 s pieces with 0.42 each.
      const real ku = std::ceil(2 * su), kv = std::ceil(2 * sv);
      // Checked before the cast to an integer, and it also bounds the length of the sub-step loop.
      if (ku > real(1e9) || kv > real(1e9)) bad_step_number(i, j, "sub-step count", std::max(ku, kv));
      m.n = std::max({m.n, static_cast<std::int64_t>(ku), static_cast<std::int64_t>(kv)});
      m.cfl_u = std::max(m.cfl_u, w.cr_u[p]);
      m.cfl_v = std::max(m.cfl_v, w.cr_v[p]);
      m.pe_u = std::max(m.pe_u, w.dn_u[p]);
      m.pe_v = std::max(m.pe_v, w.dn_v[p]);
      m.sum_u = std::max(m.sum_u, su);
      m.sum_v = std::max(m.sum_v, sv);
      ld = std::max({ld, w.ld_u[p], w.ld_v[p]});
      la = std::max({la, w.la_u[p], w.la_v[p]});
    }
  m.ld = ld / dx;
  m.la = la / dx;
  const std::int64_t steps = m.n;
  // A count of zero means neither flow nor dispersion anywhere; the full step is kept to avoid
  // dividing by zero.
  const real dts = steps > 0 ? dt / static_cast<real>(steps) : dt;
  // The name is built only if a row or message will use it. The last condition repeats the one for
  // warning 4003 below, so the two must be changed together.
  const bool write_names = st.switches.write_cfl || st.switches.write_iterations || (m.ld > 1 && m.la > 1 && m.ld > 3 * m.la);
  const std::string name = write_names ? constituent_name(s, c) : std::string();
  write_cfl_row(name, k.t_hours, m);

  real* mass_now = mass ? mass_table(s, c, kNow) : nullptr;
  real* mass_move = mass ? mass_table(s, c, kTransport) : nullptr;
  real total = 0;
  // Copies the new field over the old one, if asked, and recomputes the mass from scratch. The
  // total and the table restart from zero on each call, so dry cells hold no mass and sub-steps do
  // not add up.
  auto write_back = [&](bool from_new) {
    total = 0;
    if (mass) std::fill_n(mass_now, n, real(0));
    for (int j = 3; j <= g.c; ++j)
      for (int i = 3; i <= g.r; ++i) {
        const std::size_t p = at(i, j);
        if (!wet(i, j)) continue;
        if (from_new) C[p] = w.c_new[p];
        const real cell = C[p] * k.dy * depth(p) * dx / divisor;
        total += cell;
        if (mass) mass_now[p] = cell;
      }
  };

  if (steps == 0) {
    // Still water: no movement, but the constituent decays and settles over the step.
    if (decay != 0 || settling != 0)
      for (int j = 3; j <= g.c; ++j)
        for (int i = 3; i <= g.r; ++i)
          if (wet(i, j)) C[at(i, j)] = decay_settle(C[at(i, j)], decay, settling, depth(at(i, j)), dt);
    write_back(false);
    return total;
  }

  // B. The sub-steps.
  for (std::int64_t sub = 1; sub <= steps; ++sub) {
    // The face routines skip dry faces without writing, so values from the previous sub-step would
    // survive there if these were not cleared.
    for (real* f : {w.t1u, w.t2u, w.t3u, w.t1v, w.t2v, w.t3v, w.fu, w.fv, w.d_disp, w.c_new})
      std::fill_n(f, n, real(0));
    face_values(g, k, C, dts, true, w.t1u, w.t2u, w.t3u);
    face_values(g, k, C, dts, false, w.t1v, w.t2v, w.t3v);
    limit_faces(g, k, C, dts, true, w.t1u, w.t2u, w.t3u, w.fu);
    limit_faces(g, k, C, dts, false, w.t1v, w.t2v, w.t3v, w.fv);
    std::fill_n(w.gu, n, real(0));
    std::fill_n(w.gv, n, real(0));
    for (int j = 2; j <= g.n2; ++j)
      for (int i = 2; i <= g.n1; ++i) {
        const std::size_t p = at(i, j);
        // The gradient across a low-side face stays 0 if the neighbour is dry, except at boundary
        // cells, which are differenced regardless.
        if (wet(i - 1, j) || bnd(i, j)) w.gv[p] = (C[p] - C[at(i - 1, j)]) / dx;
        if (wet(i, j - 1) || bnd(i, j)) w.gu[p] = (C[p] - C[at(i, j - 1)]) / dx;
      }
    for (int j = 2; j <= g.n2 - 1; ++j)
      for (int i = 2; i <= g.n1 - 1; ++i) {
        const std::size_t p = at(i, j);
        if (!wet(i, j)) continue;
        const std::size_t e = at(i, j + 1), s_ = at(i + 1, j), wv = at(i, j - 1), sv = at(i - 1, j);
        if (!bnd(i, j)) {
          const real h = depth(p);
          // High-side faces are weighted with this cell's depth and low-side faces with the
          // neighbour's depth; the net is divided by this cell's depth, so a cell without depth
          // gets 0.
          w.d_disp[p] = h > 0 ? dts / (dx * h) *
                                    ((w.eu[e] * w.gu[e] + w.ev[s_] * w.gv[s_]) * h - w.eu[p] * w.gu[p] * depth(wv) -
                                     w.ev[p] * w.gv[p] * depth(sv))
                              : real(0);
        } else {
          // A boundary cell takes dispersion in one direction only, parallel to the boundary. If
          // it has dry neighbours both ways the second test wins, and with none the term stays 0.
          real d = 0;
          if (!wet(i, j - 1) || !wet(i, j + 1)) d = (w.ev[s_] * w.gv[s_] - w.ev[p] * w.gv[p]) * dts / dx;
          if (!wet(i - 1, j) || !wet(i + 1, j)) d = (w.eu[e] * w.gu[e] - w.eu[p] * w.gu[p]) * dts / dx;
          w.d_disp[p] = d;
        }
      }
    for (int j = 3; j <= g.c; ++j)
      for (int i = 3; i <= g.r; ++i) {
        const std::size_t p = at(i, j);
        if (!wet(i, j)) continue;
        // Offsets the part of the flux difference caused by the flow itself converging or
        // diverging, so a uniform field stays uniform. With C = 5, inflow velocity 1.0 and outflow
        // 0.8, the fluxes add 0.2 * 5 = 1 and this term takes 1 away, both times dts / dx.
        w.div_c[p] = ((k.u[p] - k.u[at(i, j - 1)]) / dx + (k.v[p] - k.v[at(i - 1, j)]) / dx) * C[p];
      }
    for (int j = 3; j <= g.c; ++j)
      for (int i = 3; i <= g.r; ++i) {
        const std::size_t p = at(i, j);
        if (!wet(i, j)) continue;
        const std::size_t west = at(i, j - 1), south = at(i - 1, j);
        // Closes the four faces towards dry cells before their fluxes are used. The writes go into
        // the velocity arrays of the call, so later sub-steps and constituents see them, and the
        // exact zeros are what the boundary test below looks for.
        if (!wet(i + 1, j) && k.v[p] != 0) k.v[p] = 0;
        if (!wet(i - 1, j) && k.v[south] != 0) k.v[south] = 0;
        if (!wet(i, j + 1) && k.u[p] != 0) k.u[p] = 0;
        if (!wet(i, j - 1) && k.u[west] != 0) k.u[west] = 0;
        const real ue = k.u[p], uw = k.u[west], vn = k.v[p], vs = k.v[south];
        real cn;
        // Water enters this boundary cell through one face while the opposite one is closed, so it
        // leaves across the boundary. The cell keeps its value, as its flux balance would lack the
        // outgoing part.
        if (bnd(i, j) && ((ue == 0 && uw > 0) || (ue < 0 && uw == 0) || (vn == 0 && vs > 0) || (vn < 0 && vs == 0))) {
          cn = C[p];
        } else {
          const real dc = (vs * dts / dx) * w.fv[p] - (vn * dts / dx) * w.fv[at(i + 1, j)] +
                          (uw * dts / dx) * w.fu[p] - (ue * dts / dx) * w.fu[at(i, j + 1)] + w.d_disp[p] +
                          w.div_c[p] * dts;
          const real candidate = std::max(real(0), C[p] + dc);
          if (mass) mass_move[p] = dc * depth(p) * dx * dx;
          // The new value may not leave the range of the old values in the wet cells of the 3 by 3
          // block, which stops new peaks and dips. If these run from 2 to 8, a candidate of 9.1
          // becomes 8. The old field must therefore stay untouched until write_back.
          real lo = C[p], hi = C[p];
          for (int a = i - 1; a <= i + 1; ++a)
            for (int b = j - 1; b <= j + 1; ++b)
              if (wet(a, b)) {
                lo = std::min(lo, C[at(a, b)]);
                hi = std::max(hi, C[at(a, b)]);
              }
          cn = candidate > hi ? hi : std::max(candidate, lo);
        }
        w.c_new[p] = decay_settle(cn, decay, settling, depth(p), dts);
      }
    write_back(true);
    if (m.ld > 1 && m.la > 1 && m.ld > 3 * m.la) {
      // The time line is written once, ahead of the first constituent's first sub-step, as a
      // heading for the messages that follow.
      if (c == 1 && sub == 1) log_only("Simulation time (h)" + core::edit_f(k.t_hours, 15, 4));
      warning("WARNING 4003 - Finished constituent " + core::pad_left(name, kNameLength) +
              " at AD substep iteration number " + core::edit_i(sub, 3) +
              ". *****WARNING*****: Diffusive and advective lengthscales are greater than 1 cell AND diffusive "
              "lengthscale is greater than " +
              core::edit_f(3.0, 5, 1) + "times the advective lengthscale. Instability may result.");
    } else if (st.switches.write_iterations) {
      if (c == 1 && sub == 1) log_only("Simulation time (h)" + core::edit_f(k.t_hours, 15, 4));
      log_only("Finished constituent " + core::pad_left(name, kNameLength) + " at AD substep iteration number " +
               core::edit_i(sub, 3));
    }
  }
  return total;
}

// The mass file's header line, one per run-start call.
void write_mass_header(const DomainArrays& s) {
  const AdState& st = ad_state();
  if (!st.switches.write_mass || st.mass_csv_unit <= 0) return;
  std::string line = "time (hrs)";
  // One column per constituent, in the order used for the mass rows.
  for (int c = 1; c <= s.c; ++c)
    line += "," + constituent_name(s, c) + " (" + core::trimmed_right(core::trimmed(st.mass_unit_word)) + ")";
  core::write_unit_line(st.mass_csv_unit, line);
}

}  // namespace

// Entry point, called for the run start and for the flow's half steps. It clears the mass tables,
// decides whether this call transports, completes the domain's start if still pending, then runs
// the constituents and closes the mass balance.
void kdad_calcs(const StepCall& k) {
  AdState& st = ad_state();
  const int d = checked_domain(k.domain);
  init_2d_domain(d);
  DomainTable& table = st.domains[static_cast<std::size_t>(d)];
  if (!table.set_up) return;
  DomainArrays s = domain_arrays(d, k.a, k.ia, k.l, k.ch);
  Grid g;
  g.n1 = k.n1;
  g.n2 = k.n2;
  // Leaves two cells free beyond the last row, because the stencils read that far. With n1 = 10
  // the last row is at most 8, its outer face is at 9, and the far-upwind cell for negative flow
  // is 10.
  g.r = std::min(k.r, k.n1 - 2);
  g.c = std::min(k.c, k.n2 - 2);
  g.n = static_cast<std::size_t>(k.n1) * static_cast<std::size_t>(k.n2);
  // The work slices and concentration fields are spaced by the cell count, so another grid size
  // would read and write across their limits.
  if (static_cast<std::int64_t>(g.n) != s.n)
    fatal("ERROR 4042 - The AD grid of domain " + int_text(d) + " is not the grid it was set up with.");
  const bool mass = st.switches.mass_balance && s.mass != nullptr;
  if (mass)
    for (int c = 1; c <= s.c; ++c) {
      for (MassTable t : {kExchange, kSaInflow, kResidual, kTransport}) std::fill_n(mass_table(s, c, t), g.n, real(0));
      // The running residual is cleared only until the domain has started; afterwards it
      // accumulates over the run. The other four tables start from zero on each call, even one
      // that then returns without transporting.
      if (!table.step_started) std::fill_n(mass_table(s, c, kResidualTotal), g.n, real(0));
    }
  // Which half steps transport; the run-start call always goes on.
  real dt = k.dt;
  // Settings 1 and 2 transport on one of the two half steps with the full dt, while 3 transports
  // on both with half of it: a dt of 10 becomes two moves of 5. Other settings transport on each
  // call with the full dt.
  switch (st.switches.calc_frequency) {
    case 1:
      if (!k.stage1 && !k.initial) return;
      break;
    case 2:
      if (k.stage1 && !k.initial) return;
      break;
    case 3:
      dt = k.dt / 2;
      break;
    default:
      break;
  }
  if (!table.step_started) {
    // The domain's own start: its SA cells checked and its wet state taken.
    if (st.switches.overlapping_sa_error) check_overlapping_sa(g, s, k.line_boundary);
    for (std::size_t p = 0; p < g.n; ++p) {
      s.prev_wet[p] = set(k.wet, p) ? kTrue4 : kFalse4;
      s.wet[p] = set(k.wet, p) ? 1 : 0;
    }
    if (!st.current.verbose && s.message_counts != nullptr) std::fill_n(s.message_counts, g.n, 0);
    table.step_started = true;
    st.current.step_started = true;
    st.first_call = false;
    // Done once for all domains. A threshold below the wet/dry depth could never apply, since
    // cells that shallow are skipped before it is tested, so it is set to 0 before the settings
    // are echoed.
    if (!st.sa_depth_settled) {
      if (st.sa_min_ambient_depth < st.current.wet_dry_depth) st.sa_min_ambient_depth = real(0);
      st.sa_depth_settled = true;
      echo_settings(st.log_unit);
    }
  }
  // The run-start call prepares the domain and the mass file but moves nothing.
  if (k.initial) {
    write_mass_header(s);
    return;
  }
  // Totals of this call, one per constituent; the module holds at most 100 per domain.
  real totals[kScanNameColumns];
  for (int c = 1; c <= s.c; ++c) {
    real* C = s.conc + static_cast<std::size_t>(c - 1) * g.n;
    // The order matters: inflows set cells and wet flags that the filling step reads, and
    // transport needs a sensible value in each newly wetted cell.
    apply_inflow_concentrations(g, k, s, c, dt);
    fill_newly_wetted(g, k, s, C);
    const real total = transport_constituent(g, k, s, c, dt);
    if (c <= kScanNameColumns) totals[c - 1] = total;
  }
  for (std::size_t p = 0; p < g.n; ++p) {
    // Renewed only after the last constituent; doing so inside the loop would leave later
    // constituents with no newly wetted cells to fill.
    s.prev_wet[p] = set(k.wet, p) ? kTrue4 : kFalse4;
    s.wet[p] = set(k.wet, p) ? 1 : 0;
  }
  if (st.switches.write_mass && st.mass_csv_unit > 0) {
    std::string line = core::edit_f(k.t_hours, 15, 6);
    // Stops at the size of the fixed totals array, matching the guard where the totals are stored.
    for (int c = 1; c <= s.c && c <= kScanNameColumns; ++c) line += "," + core::edit_f(totals[c - 1], 15, 6);
    core::write_unit_line(st.mass_csv_unit, line);
  }
  if (mass)
    for (int c = 1; c <= s.c; ++c) {
      real* res = mass_table(s, c, kResidual);
      real* tot = mass_table(s, c, kResidualTotal);
      real* prev = mass_table(s, c, kPrevious);
      const real* now = mass_table(s, c, kNow);
      const real* sa = mass_table(s, c, kSaInflow);
      const real* ex = mass_table(s, c, kExchange);
      const real* mv = mass_table(s, c, kTransport);
      for (std::size_t p = 0; p < g.n; ++p) {
        res[p] = prev[p] + ex[p] + sa[p] + mv[p] - now[p];
        tot[p] += res[p];
        // Overwritten last, because the residual above still needs the mass from the previous
        // balance; the current mass then becomes the starting point of the next one.
        prev[p] = now[p];
      }
    }
}

}  // namespace kivran::ad
