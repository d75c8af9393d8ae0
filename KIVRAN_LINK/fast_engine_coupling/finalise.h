#pragma once
// The end of a fast engine run: what the GPU library gathered over the run (instability
// corrections cell by cell, the maxima of level and velocity with their times, the hazard
// maxima, the plot-output series) turned into the engine's result arrays, and the library
// released. The grids are the domain's (first index fastest, element (i, j) at
// (j - 1) * ni + (i - 1)).

#include <cstdint>
#include <span>
#include <vector>

#include "commands/pass2_records.h"
#include "grid_solver_coupling/velix_inputs.h"
#include "kivran/real.h"

namespace kivran::fast_engine_coupling {

// The grid and its active window.
struct FastGrid {
  int ni = 0, nj = 0, i1 = 1, i2 = 0, j1 = 1, j2 = 0;
  std::size_t at(int i, int j) const {
    return static_cast<std::size_t>(j - 1) * static_cast<std::size_t>(ni) + static_cast<std::size_t>(i - 1);
  }
  std::size_t cells() const { return static_cast<std::size_t>(ni) * static_cast<std::size_t>(nj); }
  bool inside(int i, int j) const { return i >= i1 && i <= i2 && j >= j1 && j <= j2; }
};

// The output arrays made from the library's fields: which cells are wet, the level to
// write, the cell-centre velocity components, and (2016 defaults on) the speed and
// direction of wet cells.
struct OutputArrays {
  std::vector<real> level, up, vp, speed, direction;
  std::vector<char> wet;
};

// Output arrays from `zc` (bed depth below datum), `h` (levels) and the face velocities
// `u`, `v`; the wet cells of the window are added to `nwet`. `defaults_2016` chooses the
// form of the 2016 and later defaults (face-flagged neighbours, speeds of wet cells only).
void pre_write(const FastGrid& g, std::span<const real> zc, std::span<const real> h, std::span<const real> u,
               std::span<const real> v, double wet_dry_depth, bool defaults_2016, OutputArrays& out,
               std::int64_t& nwet);

// `passes` smoothing passes over the levels `h` of wet cells (a level that stands above or
// below both neighbours along an index is pulled to their weighted mean), each reported as
// a "WL Check" line. `out` receives the last pass's unsmoothed levels and wet flags.
void smooth_levels(const FastGrid& g, int passes, std::span<const real> zc, std::span<real> h, double wet_dry_depth,
                   OutputArrays& out);

// The library's plot-output series (location p's values from (p - 1) * row_length), the
// first m of each made into what the engine reports: depths of level points into levels,
// the flow lines' faces and cells into their flows and structure levels. `zc` is the
// bed depth below datum.
void convert_plot_output(std::span<real> series, int row_length, int m, std::span<const commands::PoEntry> objects,
                         std::span<const commands::FlowlineRecord> lines, const FastGrid& g, std::span<const real> zc,
                         double wet_dry_depth);

// Plot-output times the library recorded by the end time, at most `capacity`.
int plot_output_times_recorded(double end_h, double start_h, double interval_s, int capacity);

// The final call of the run: the end-of-run pulls, the library released, the results
// into the engine's stores.
void fast_engine_final_call(grid_solver_coupling::VelixModel& m, std::vector<real>& po_values);

}  // namespace kivran::fast_engine_coupling
