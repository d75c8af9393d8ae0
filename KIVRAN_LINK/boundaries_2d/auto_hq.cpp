/*
 * Builds stage-discharge tables from bed levels, roughness and a water-surface slope. Both entry
 * points run generate, which takes consecutive cells with the same boundary number as one line,
 * steps a level up from the lowest bed and sums the conveyance of the wet cells. The first cell's
 * table is then copied to the others or, in the sub-grid variant, referred to by them. Slopes are
 * cleared at the end, so a further call builds nothing until they are set again. The sub-grid hook
 * is shared state and must be installed before a run with sampling on.
 */
#include "boundaries_2d/auto_hq.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/numbers.h"
#include "core/text.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/units.h"
#include "gis/gis_exits.h"
#include "kivran/module_reset.h"
#include "output_formats/table_check.h"

namespace kivran::boundaries_2d {
namespace {

// Returns M, the inverse of Manning's n. The grid's own value stands when material roughness is
// off, the status is 4 or the material id is outside the list. A depth table comes before the log
// law if a material has both.
real cell_m(const HqGrid& grid, int i, int j, real d, real slope, const HqSettings& s) {
  const std::size_t c = grid.at(i, j);
  const real own = grid.m[c];
  if (!s.material_roughness || !s.n_given || grid.status[c] == 4) return own;
  const int id = grid.material[c];
  if (id < 1 || id > static_cast<int>(s.materials.size())) return own;
  const HqMaterial& mat = core::at1(s.materials, id);
  // The default y1 of -1 marks a material without a depth table.
  if (mat.y1 >= real(0)) {
    if (d <= mat.y1) return mat.m1;
    if (d >= mat.y2) return mat.m2;
    // Here y1 < d < y2, so the divisor is above 0.
    const real x = (d - mat.y1) / (mat.y2 - mat.y1);
    switch (s.depth_interp) {
      case DepthInterpolation::linear_m:
        return mat.m1 + x * (mat.m2 - mat.m1);
      // Interpolates n instead of M. With m1 = 20, m2 = 40 and x = 0.5, n is 0.0375 and M about
      // 26.7, where linear_m gives 30.
      case DepthInterpolation::linear_n:
        return real(1) / (real(1) / mat.m1 + x * (real(1) / mat.m2 - real(1) / mat.m1));
      case DepthInterpolation::spline_n: {
        // 1 - cos² eases in and out of the range: at x = 0.25 the weight is about 0.146 instead of
        // 0.25.
        const real cs = std::cos(real(1.570795) * x);
        return real(1) / (real(1) / mat.m1 + (real(1) / mat.m2 - real(1) / mat.m1) * (real(1) - cs * cs));
      }
    }
  }
  if (mat.kind == 3) {
    // Keeps a vanishing depth out of the division and the logarithm below.
    if (d < real(1e-5)) return real(1) / mat.n_min;
    const real z0 = mat.ks / real(30) + real(1.1e-7) / std::sqrt(s.g * std::max(slope, real(1e-5)) * d);
    // With ks = 0.03, z0 is about 0.001; a depth of 1 then gives n of about 0.0216 and M of about
    // 46. A depth below 2.71828 * z0 makes the logarithm negative, and the max below then yields
    // n_min.
    const real n = mat.kappa * std::pow(d, real(1) / real(6)) / (std::sqrt(s.g) * std::log(d / (z0 * real(2.71828))));
    return real(1) / std::max(n, mat.n_min);
  }
  return own;
}

// The width across the flow comes from which neighbours have status 1: along j it is dy, along i
// it is dx, and for both the cell diagonal. Neighbours beyond the grid read as 0. With no such
// neighbour the width is 0 and the cell adds no flow.
real cell_width(const HqGrid& grid, int i, int j, const HqSettings& s) {
  const bool a = grid.status_at(i, j + 1) == 1, b = grid.status_at(i, j - 1) == 1;
  const bool c = grid.status_at(i + 1, j) == 1, d = grid.status_at(i - 1, j) == 1;
  const real diag = std::sqrt(s.dx * s.dx + s.dy * s.dy);
  if ((a || b) && (c || d)) {
    if (s.method != HqMethod::A) return diag;
    // With dx = 3 and dy = 4, a corner cell gets 4 if its j + 1 neighbour is active, otherwise 5.
    return a ? s.dy : diag;  // the older rule: B and not A
  }
  if (a || b) return s.dy;
  if (c || d) return s.dx;
  return real(0);
}

}  // namespace

// Clears all existing entries as well as resizing, so slopes and cell positions must be filled in
// afterwards.
void HqCells::resize(int n_cells, int table_capacity) {
  capacity = table_capacity;
  const auto n = static_cast<std::size_t>(n_cells);
  const std::size_t t = n * static_cast<std::size_t>(table_capacity);
  boundary.assign(n, 0), i.assign(n, 0), j.assign(n, 0), points.assign(n, 0);
  slope.assign(n, real(0)), carried.assign(n, real(0)), table_height.assign(n, real(0));
  levels.assign(t, real(0)), flows.assign(t, real(0)), coef_slope.assign(t, real(0));
  c1.assign(t, real(0)), c2.assign(t, real(0));
  spline.assign(n, false);
}

namespace {

// Passing a SubgridRun at all makes a boundary share its first table; `on` separately decides
// whether the hook supplies the conveyance.
struct SubgridRun {
  bool on = false;
  int domain = 1, log_unit = 0;
};

void generate(int check_unit, HqCells& cells, bool keep_carried, const HqGrid& grid, const HqSettings& s,
              const SubgridRun* sgs) {
  const int n = cells.size();
  const int cap = std::min(cells.capacity, kAutoHqPoints);
  const bool symmetric = s.method != HqMethod::A;
  const bool flat_removal = s.method == HqMethod::C;
  auto prepare = [&](int h) {
    const auto k = static_cast<std::size_t>(h);
    const auto len = static_cast<std::size_t>(cells.capacity);
    std::span<real> q(cells.row(cells.flows, h), len), z(cells.row(cells.levels, h), len);
    std::vector<real> work(len);
    // A vector<bool> element cannot bind to a bool reference, so the flag goes through a local and
    // is written back.
    bool spl = cells.spline[k];
    output_formats::check_spline_table<real>(q, z, std::span<real>(cells.row(cells.coef_slope, h), len),
                                             std::span<real>(cells.row(cells.c1, h), len),
                                             std::span<real>(cells.row(cells.c2, h), len), cells.points[k], spl,
                                             work, cells.i[k] - 2, cells.j[k] - 2, "HQ");
    cells.spline[k] = spl;
  };
  for (int first = 0; first < n;) {
    int last = first;
    while (last + 1 < n && cells.boundary[static_cast<std::size_t>(last + 1)] == cells.boundary[static_cast<std::size_t>(first)])
      ++last;
    // The first cell's slope decides for the whole boundary; those of later cells are not read.
    const real S = cells.slope[static_cast<std::size_t>(first)];
    if (S > real(0)) {
      real t = real(0), L = real(0);
      for (int h = first; h <= last; ++h) {
        // bed_depth is the negated bed level, so adding it to a water level gives the depth.
        const real bed = -grid.bed_depth[grid.at(cells.i[static_cast<std::size_t>(h)], cells.j[static_cast<std::size_t>(h)])];
        if (h == first || bed < t) t = bed;
        if (h == first || bed > L) L = bed;
        if (!keep_carried)
          cells.carried[static_cast<std::size_t>(h)] =
              grid.cell_value[grid.at(cells.i[static_cast<std::size_t>(h)], cells.j[static_cast<std::size_t>(h)])];
      }
      const real H = cells.table_height[static_cast<std::size_t>(first)];
      // A given table height replaces the highest bed as the top, at least 1 above the lowest bed.
      if (H > real(0.001)) L = t + std::max(H, real(1));
      // With t = 10 and L = 15 the step is 0.05 and point 101 lies at 15. The floor of 0.01 keeps
      // levels rising on a flat bed.
      const real step = std::max((L - t) / real(100), real(0.01));
      real* z = cells.row(cells.levels, first);
      real* q = cells.row(cells.flows, first);
      int held = 0;
      for (int m = 1; m <= kAutoHqPoints && held < cap; ++m) {
        real level = t + static_cast<real>(m - 1) * step;
        // The last point extends the table past the top: in the example to 15.1, or to 25 under
        // method A.
        if (m == kAutoHqPoints) level = symmetric ? std::max(level, L) + step : L + real(10);
        real sum = real(0);
        for (int h = first; h <= last; ++h) {
          const int ci = cells.i[static_cast<std::size_t>(h)], cj = cells.j[static_cast<std::size_t>(h)];
          real d = level + grid.bed_depth[grid.at(ci, cj)];
          real conv = real(0);
          if (sgs != nullptr && sgs->on) {
            real frac = real(0);
            hq_subgrid_hook().face_area_frac(sgs->log_unit, grid.bed_depth.data(), sgs->domain, ci, cj, level, d,
                                             frac, conv);
            if (!(frac > real(1e-5))) d = real(0);
            // Written as a negation so that a NaN depth is skipped too.
            if (!(d > real(0))) continue;
          } else {
            if (!(d > real(0))) continue;
            conv = std::pow(d, real(5) / real(3));
          }
          const real M = cell_m(grid, ci, cj, d, S, s);
          const real w = cell_width(grid, ci, cj, s);
          sum += M * s.k * w * conv;
        }
        const real flow = std::sqrt(S) * sum;
        // Method C drops a level whose flow rises by less than 0.00001. As held does not advance,
        // the table stays without gaps.
        if (flat_removal && held > 0 && flow < q[held - 1] + real(1e-5)) continue;
        z[held] = level;
        q[held] = flow;
        ++held;
      }
      cells.points[static_cast<std::size_t>(first)] = held;
      if (check_unit >= 1) {
        core::write_unit_line(check_unit, "");
        core::write_unit_line(check_unit, "\"BC" + std::string(core::trim(core::int_to_text_zero_padded(cells.boundary[static_cast<std::size_t>(first)], 6))) +
                                              ": HQ BC Automatically generated using a water surface slope of " +
                                              std::string(core::trim(core::real_to_text(S))) + "\"");
        core::write_unit_line(check_unit, "\"Point\",\"Flow (" + s.unit_label + "3/s)\",\"Water Level (" +
                                              s.unit_label + ")\"");
        for (int p = 0; p < held; ++p)
          core::write_unit_line(check_unit, core::pad_left(std::to_string(p + 1), 6) + "," +
                                                core::pad_left(core::format_fixed(static_cast<double>(q[p]), 3), 16) +
                                                "," + core::pad_left(core::format_fixed(static_cast<double>(z[p]), 3), 10));
      }
      prepare(first);
      // Under the grid solver's total approach the whole boundary uses the first cell's table.
      if (sgs != nullptr) {
        // The reference counts from one, so a boundary starting at cell 0 gives -1 and cannot be
        // mistaken for an empty table's 0.
        for (int h = first + 1; h <= last; ++h) cells.points[static_cast<std::size_t>(h)] = -(first + 1);
        first = last + 1;
        continue;
      }
      for (int h = first + 1; h <= last; ++h) {
        std::copy(z, z + cells.capacity, cells.row(cells.levels, h));
        std::copy(q, q + cells.capacity, cells.row(cells.flows, h));
        cells.points[static_cast<std::size_t>(h)] = held;
        // Coefficients and the spline flag are kept per cell, so copying levels and flows is not
        // enough.
        prepare(h);
      }
    }
    first = last + 1;
  }
  std::fill(cells.slope.begin(), cells.slope.end(), real(0));
}

}  // namespace

HqSubgridHook& hq_subgrid_hook() {
  // Created on first use, so it can be reached during static initialisation whatever the order of
  // the source files.
  static HqSubgridHook h;
  return h;
}

// The constant exists for its initialiser, which registers the reset at start-up. After a reset
// the hook is null and has to be installed again.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { hq_subgrid_hook() = HqSubgridHook{}; });

void auto_hq_bc(int check_unit, HqCells& cells, bool keep_carried, const HqGrid& grid, const HqSettings& s) {
  generate(check_unit, cells, keep_carried, grid, s, nullptr);
}

void auto_hq_bc_sgs(int check_unit, HqCells& cells, bool keep_carried, const HqGrid& grid, const HqSettings& s,
                    bool sgs, int domain, int log_unit) {
  // Checked before a table is touched; with sampling off, a missing hook does not matter.
  if (sgs && hq_subgrid_hook().face_area_frac == nullptr)
    core::not_available("Sub-grid sampling of automatic HQ boundaries is");
  const SubgridRun run{sgs, domain, log_unit};
  generate(check_unit, cells, keep_carried, grid, s, &run);
}

}  // namespace kivran::boundaries_2d
