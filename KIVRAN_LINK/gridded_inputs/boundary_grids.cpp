/*
 * Brings one time-varying boundary grid, rainfall or stress, onto the cells of the working 2D
 * domain. read_bc_grid settles the format, obtains the grid's geometry and values from a netCDF
 * source or a grid file, and passes both to sample_onto_domain, which looks the grid up at the
 * cell centres. A MetDesk block is also kept in a shared cache, so that sample_last_metdesk_grid
 * can serve further domains without reading again. The working domain must be selected before
 * either entry point is called, because its window, offsets and position decide which elements are
 * written.
 */
#include "gridded_inputs/boundary_grids.h"

#include <vector>

#include "core/console.h"
#include "core/numbers.h"
#include "geometry_control/domain_2d.h"
#include "gridded_inputs/cell_geometry.h"
#include "gridded_inputs/grid_sampling.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/netcdf_rainfall.h"
#include "gridded_inputs/raster_grids.h"
#include "gridded_inputs/stress_input.h"

namespace kivran::gridded_inputs {

namespace gc = kivran::geometry_control;

namespace {
constexpr std::string_view kAllocError = "ERROR 2146 - Could not allocate external grid temporary memory (RAM)";

// Samples the grid at the centre of every cell of the working domain's window and one cell
// beyond it.
void sample_onto_domain(const GridHeader& h, std::span<const real> values, bool test_nulls, bool interpolate,
                        std::span<real> cells) {
  const gc::Domain2D& d = gc::domain_2d();
  const GridView g{values, h.ncols, h.nrows, h.dx, h.dy, h.nodata, test_nulls};
  const GridOffsetFrame f = grid_offset_frame(h.xll, h.yll, h.dx, h.dy);
  const auto nx = static_cast<std::size_t>(d.nx), ny = static_cast<std::size_t>(d.ny);
  for (int i = d.first_row - 1; i <= d.last_row + 1; ++i) {
    // Progress is reported so that the last call falls on the final row: with last_row 252 the
    // calls come at i = 53, 153 and 253 and pass 51, 151 and 251.
    if ((d.last_row + 1 - i) % 100 == 0) console_countdown(i - 2);
    for (int j = d.first_col - 1; j <= d.last_col + 1; ++j) {
      double p, q;
      point_offsets(kPointZC, i, j, p, q);
      real v;
      // A point for which the sampler gives no value leaves the cell as the caller had it, so an
      // earlier grid's value can remain there.
      if (!sample_point_b(g, f.xe(p, q), f.ye(p, q), interpolate, v)) continue;
      const long ii = i + d.offset_i, jj = j + d.offset_j;
      // The window reaches one cell past the domain's active range, so after the offset an index
      // can fall outside the padded extent; such cells are dropped before the unsigned index is
      // formed.
      if (ii < 1 || jj < 1 || static_cast<std::size_t>(ii) > nx || static_cast<std::size_t>(jj) > ny) continue;
      // The first index runs fastest: with nx = 10, ii = 3 and jj = 2 the element is 1 * 10 + 2 =
      // 12.
      const std::size_t at = core::index0(jj) * nx + core::index0(ii);
      if (at < cells.size()) cells[at] = v;
    }
  }
  core::console_line();
}

}  // namespace

void read_bc_grid(std::string_view file, int log_unit, bool interpolate, std::span<real> cells, std::int32_t& format,
                  std::int32_t kind) {
  // The resolved code goes back to the caller through the reference, so later calls with the same
  // variable skip this lookup.
  if (format == kFormatByExtension) format = grid_format_from_name(file, true);
  // This must be taken before the header is read, since that read opens the file and the cache's
  // unit would then no longer tell a first call from a later one.
  const bool first_metdesk = format == kFormatMetDesk && metdesk_grid_cache().unit <= 0;

  GridHeader h;
  bool test_nulls = true;
  if (format == kFormatNetcdf) {
    if (kind == kGridBcRain) {
      const RfNcInfo& rf = rf_nc_info();
      h.ncols = rf.columns;
      h.nrows = rf.rows;
      h.xll = rf.x0;
      h.yll = rf.y0;
      h.dx = static_cast<real>(rf.dx);
      h.dy = static_cast<real>(rf.dy);
      // A netCDF grid's nulls are its own fill value, never a value an earlier grid left.
      test_nulls = rf.has_fill;
      // The fill value is narrowed to real just as the grid's values are further down, so the two
      // can still compare equal.
      h.nodata = static_cast<real>(rf.fill_value);
    } else if (kind == kGridBcTauX || kind == kGridBcTauY) {
      double cell = 0;
      if (!stress_geometry(h.ncols, h.nrows, h.xll, h.yll, cell))
        should_not_be_here("[netcdf stress input not set up]", log_unit);
      // The stress source reports a single cell size, so its cells are square.
      h.dx = h.dy = static_cast<real>(cell);
      h.nodata = static_cast<real>(kGridNull);
    } else {
      should_not_be_here("bc_format > GRID_BC_TAUY", log_unit);
    }
  } else {
    read_grid_header(file, log_unit, format, h);
  }
  if (first_metdesk) return;  // the file is open and measured; its first block comes next call

  if (verbose())
    write_both(log_unit, "Allocating " + int_text(h.cells() * static_cast<std::int64_t>(sizeof(real)) / 1000) +
                             "Kb memory for external grid...");
  std::vector<real> values = allocate_grid_values(h.cells(), kAllocError);
  if (format == kFormatNetcdf) {
    // The netCDF readers deliver doubles, so the grid is staged here and narrowed afterwards; for
    // a while both copies are in memory.
    std::vector<double> grid;
    try {
      grid.resize(values.size());
    } catch (const std::bad_alloc&) {
      grid_fatal(kAllocError);
    }
    if (kind == kGridBcRain)
      get_rainfall_nc_at(log_unit, grid, h.ncols, h.nrows);
    else
      stress_fetch(log_unit, grid, h.ncols, h.nrows, kind == kGridBcTauX ? 1 : 2);
    for (std::size_t k = 0; k < grid.size(); ++k) values[k] = static_cast<real>(grid[k]);
  } else {
    read_grid_values(file, log_unit, h.unit, format, values, h.ncols, h.nrows);
  }
  // Writing the size tests as !(dx > 0) also catches NaN. The caller's cells stay untouched and a
  // cached MetDesk block is not replaced.
  if (h.ncols <= 0 || h.nrows <= 0 || !(h.dx > 0) || !(h.dy > 0)) return;
  if (verbose()) write_both(log_unit, "Interpolating values from external grid...");

  // A MetDesk block is kept: the other domains of the model sample the same block.
  if (format == kFormatMetDesk) metdesk_grid_cache().last_block = values;
  sample_onto_domain(h, values, test_nulls, interpolate, cells);
}

// Depends on an earlier read_bc_grid call that got as far as storing a block; the first MetDesk
// call merely opens the file and stores none. The geometry comes from the same cache as the
// values, and nulls are tested.
void sample_last_metdesk_grid(int log_unit, bool interpolate, std::span<real> cells) {
  const MetDeskGridCache& c = metdesk_grid_cache();
  if (c.last_block.empty()) should_not_be_here("[no MetDesk grid read yet]", log_unit);
  sample_onto_domain(c.header(), c.last_block, true, interpolate, cells);
}

}  // namespace kivran::gridded_inputs
