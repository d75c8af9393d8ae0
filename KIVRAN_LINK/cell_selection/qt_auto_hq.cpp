/*
 * Builds level-flow curves for the quadtree HQ boundaries that do not come from a database. Water
 * levels are stepped up from the lowest boundary cell, and at each level the flow is the sum over
 * the cells of a depth term, a conveyance factor and a width, times the square root of the slope.
 * The curve is stored in the shared mesh model and also written as CSV when a unit is given.
 * Widths come from neighbouring list entries, so a boundary's cells must be listed in order along
 * it.
 */
#include "cell_selection/qt_auto_hq.h"

#include <utility>
#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_elements.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_layer_table.h"

namespace kivran::cell_selection {

// Returns false only when the wet fraction is not a number, with all three outputs zeroed; a dry
// cell returns true with depth 0.
bool ortis_cell_sgs_depth(int log_unit, int cell, double level, const QtHqSettings& s, double& depth,
                          double& fraction, double& integral) {
  const QtModel& q = qt_model();
  const QtCell& c = q.cell(cell);
  const QtCellSgs& g = q.cell_sgs(cell);
  fraction = integral = 0;
  core::need(s.sgs_integral, "Sub-grid HQ depths on the quadtree mesh are")(&c.zc, &g.sgs[0], &g.sgs[1], &g.sgs[2],
                                                                           &g.sgs[3], &level, &fraction, &integral);
  if (std::isnan(fraction)) {
    core::console_line("Should not be here [area_frac is nan]");
    core::write_unit_line(log_unit, "Should not be here [area_frac is nan 0]");
    fraction = integral = depth = 0;
    return false;
  }
  // Finds the uniform depth over the wet part that carries the same integral, that is fraction *
  // depth^(5/3) = integral. A fraction of 0.5 and an integral of 16 give 32^0.6 = 8. The threshold
  // avoids dividing by a vanishing fraction.
  depth = fraction > 1e-5 ? std::pow(integral / fraction, 0.6) : 0.0;
  return true;
}

namespace {

// Conveyance factor k / n of cell `number` at depth d.
double conveyance(int number, double d, double slope, const QtHqSettings& s) {
  const QtCell& c = qt_model().cell(number);
  if (!s.material_tables) return s.manning_factor / qt_model().manning_n_of(number);
  const QtHqMaterial& m = s.materials.at(core::index0(c.material));
  // A negative y1 marks a material without a depth table.
  if (m.y1 < 0) {
    if (m.formula == 3 && d >= 1e-5) {
      const double g = s.g;
      // Logarithmic roughness from depth, slope and ks. With kappa 0.4, depth 1, ks 0.3, slope
      // 0.001 and g 9.81, n is about 0.035. The material's own n is the lower bound, which also
      // replaces the negative result a very small depth can give.
      double n = m.kappa * std::pow(d, 1.0 / 6.0) /
                 (std::log(d / (2.71828 * (m.ks / 30.0 + 1.1e-7 / std::sqrt(d * g * slope)))) * std::sqrt(g));
      n = std::max(n, double(m.n));
      return s.manning_factor / n;
    }
    return s.manning_factor / m.n;
  }
  double mm = 0;
  // m1 and m2 are inverse n values, held constant outside the range y1 to y2.
  if (d <= m.y1) {
    mm = m.m1;
  } else if (d >= m.y2) {
    mm = m.m2;
  } else {
    // The modes differ between the ends. For m1 = 20, m2 = 40 and f = 0.25, linear_m gives 25,
    // linear_n about 22.9 and spline_n about 21.6; the last flattens out towards both ends.
    const double f = (d - m.y1) / (m.y2 - m.y1);
    const double n1 = 1.0 / m.m1, n2 = 1.0 / m.m2;
    switch (s.interp) {
      case QtDepthInterp::linear_m:
        mm = m.m1 + f * (m.m2 - m.m1);
        break;
      case QtDepthInterp::linear_n:
        mm = 1.0 / (n1 + f * (n2 - n1));
        break;
      case QtDepthInterp::spline_n: {
        const double cs = std::cos(1.570795 * f);
        mm = 1.0 / (n1 + (n2 - n1) * (1.0 - cs * cs));
        break;
      }
    }
  }
  return s.manning_factor * mm;
}

using core::trimmed_int;

// Neighbour ids of one boundary cell, looked up once per boundary so that the loop over levels
// need not search the mesh again.
struct Neighbours {
  std::array<int, 8> face;
  std::array<int, 4> diagonal;
};

// Half the width towards a neighbouring boundary cell; 0 when it is not a neighbour.
double half_width(const Neighbours& nb, double dx, int other) {
  // For a cell of size 10 this is 5 across a face and about 7.07 across a corner. Each cell
  // contributes its own half, so neighbours may differ in size.
  if (std::find(nb.face.begin(), nb.face.end(), other) != nb.face.end()) return dx / 2;
  if (std::find(nb.diagonal.begin(), nb.diagonal.end(), other) != nb.diagonal.end()) return std::sqrt(2 * dx * dx) / 2;
  return 0;
}

}  // namespace

void auto_hq_bc_quadtree(int log_unit, int csv_unit, const QtHqSettings& s, int& bc_counter) {
  QtModel& q = qt_model();
  for (std::size_t b = 0; b < q.hq.size(); ++b) {
    QtHqBoundary& hq = q.hq[b];
    if (hq.from_database) continue;
    require_quadtree_mesh("automatic HQ boundaries");
    for (int c : hq.cells) check_mesh_cell(c, "HQ boundary " + std::string(core::trim(hq.name)));
    const int n = static_cast<int>(hq.cells.size());
    if (n == 0) continue;
    // A cell may be listed more than once but counts once per level; this number tells when the
    // last new one is reached.
    const int distinct = static_cast<int>(std::unordered_set<int>(hq.cells.begin(), hq.cells.end()).size());

    double zmin = 1e30, ztop = -1e30;
    for (int c : hq.cells) {
      const QtCell& k = q.cell(c);
      zmin = std::min(zmin, k.zc);
      ztop = std::max(ztop, s.sgs ? std::as_const(q).cell_sgs(c).sgs_top : k.zc);
    }
    // A given height replaces the top found from the cells, but the range is at least 1.
    if (hq.height > 0.001) ztop = zmin + std::max(double(hq.height), 1.0);
    const double dz = std::max((ztop - zmin) / 100.0, 0.01);
    // The lower bound keeps the flow from vanishing and the division by the slope in conveyance
    // from failing.
    const double slope = std::max(double(hq.slope), 1e-5);

    std::vector<Neighbours> nbs(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k)
      nbs[static_cast<std::size_t>(k)] = {ortis_cell_face_neighbours(hq.cells[static_cast<std::size_t>(k)]),
                                          ortis_cell_diagonal_neighbours(hq.cells[static_cast<std::size_t>(k)])};
    auto cell_at = [&](int k) { return core::at1(hq.cells, k); };
    auto half = [&](int k, int other_k, const char* which, const char* tail) {
      const int c = cell_at(k), o = cell_at(other_k);
      const double h = half_width(core::at1(nbs, k), q.cell(c).size, o);
      if (h == 0)
        gis::gis_internal_error(std::string("[") + which + " bndry cell not found: cell_id=" + trimmed_int(c) +
                                " cell_id_" + which + "=" + trimmed_int(o) + "]" + tail);
      return h;
    };

    std::vector<double> level, flow;
    std::vector<int> used(static_cast<std::size_t>(n), -1);
    for (int t = 1; t <= kQtHqPoints; ++t) {
      double z = zmin + (t - 1) * dz;
      // The last point lies above the regular range. With zmin 10 and ztop 12, dz is 0.02 and
      // methods other than A end at 12.04, while A ends at 22.
      if (t == kQtHqPoints)
        z = s.method == QtHqMethod::A ? ztop + 10.0 : std::max(zmin + 101 * dz, ztop) + dz;
      std::fill(used.begin(), used.end(), -1);
      int added = 0;
      double total = 0;
      for (int k = 1; k <= n; ++k) {
        const int c = cell_at(k);
        if (std::find(used.begin(), used.end(), c) != used.end()) continue;
        core::at1(used, k) = c;
        // Counted before the dry-cell skips below, so the last new cell is recognised even when
        // earlier ones add no flow.
        const bool last_new = ++added == distinct;
        const QtCell& cell = q.cell(c);
        double d = 0, a = 0;
        if (s.sgs) {
          double frac = 0, integral = 0;
          // A cell whose wet fraction cannot be had adds no flow at this level.
          if (!ortis_cell_sgs_depth(log_unit, c, z, s, d, frac, integral)) continue;
          a = integral;
        } else {
          d = z - cell.zc;
          a = d > 0 ? std::pow(d, 5.0 / 3.0) : 0.0;
        }
        if (!(d > 1e-5)) continue;
        const double kf = conveyance(c, d, slope, s);
        double w = 0;
        // End cells have one neighbour, so its half width is doubled; three cells of size 10 in a
        // straight row give 10 each. A middle cell has a new one later in the list, so k + 1 stays
        // within it.
        if (n == 1)
          w = cell.size;
        else if (k == 1)
          w = 2 * half(1, 2, "next", "");
        else if (!last_new)
          w = half(k, k - 1, "prev", " [2]") + half(k, k + 1, "next", " [2]");
        else
          w = 2 * half(k, k - 1, "prev", "");
        total += a * kf * w;
      }
      const double qv = total * std::sqrt(slope);
      // Method C keeps a level only if the flow rises by at least 1e-5, so the curve can have
      // fewer than kQtHqPoints points. The negated test also drops a flow that is not a number.
      if (s.method == QtHqMethod::C && !flow.empty() && !(qv >= flow.back() + 1e-5)) continue;
      level.push_back(z);
      flow.push_back(qv);
    }
    if (flow.empty()) {
      core::post_message(1, "Should not be here [nval=0]");
      core::gis_exits();
    }
    const int p = static_cast<int>(flow.size());
    hq.curve.flow.assign(flow.begin(), flow.end());
    hq.curve.level.assign(level.begin(), level.end());
    hq.curve.n = p;
    hq.npts = p;

    // Advances even when no CSV is written, so the caller's numbering does not depend on that
    // output.
    ++bc_counter;
    if (csv_unit <= 0) continue;
    const std::string unit(core::trim(s.length_unit));
    core::write_unit_line(csv_unit, "\"BC" + std::string(core::trim(core::int_to_text_zero_padded(bc_counter, 6))) +
                                        ": HQ BC Automatically generated using a water surface slope of " +
                                        std::string(core::trim(core::real_to_text(static_cast<real>(slope)))) + "\"");
    core::write_unit_line(csv_unit, "\"Point\",\"Flow (" + unit + "3/s)\",\"Water Level (" + unit + ")\"");
    for (int k = 0; k < p; ++k)
      core::write_unit_line(csv_unit, i_field(k + 1, 6) + "," + f_field(flow[static_cast<std::size_t>(k)], 16, 3) + "," +
                                          f_field(level[static_cast<std::size_t>(k)], 10, 3));
  }
}

}  // namespace kivran::cell_selection
