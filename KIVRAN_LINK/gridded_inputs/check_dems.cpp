/*
 * Writes the model's elevations and material ids as check grids for the output zones. One set of
 * interpolation factors is computed for the whole output grid, and the zones are then written as
 * windows of it. With sub-grid sampling the mesh's first value slot is filled twice, so the
 * minimum elevations must be written before the second fill replaces them. High-resolution zones
 * come last, from their own ground arrays, after the shared factors have been released.
 */
#include "gridded_inputs/check_dems.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/large_pages.h"
#include "core/text.h"
#include "core/not_available.h"
#include "core/timers.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/map_grids.h"
#include "gridded_inputs/raster_writer.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

CheckDemServices g_services;

void fill_subgrid_values(int mode, const CheckDemRun& run, MapMesh& mesh) {
  // The sub-grid values come through a registered service, so it has to be set before a sub-grid
  // run gets here. The call overwrites slot 1 of the caller's mesh.
  core::need(g_services.subgrid_check_values, "Sub-grid check elevations are")(mode, run.quadtree, mesh);
}

}  // namespace

CheckDemServices& check_dem_services() { return g_services; }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

std::string check_dem_suffix(std::int32_t zone, const std::string& name) {
  if (zone == 0) return {};
  // The name is cut to 128 characters before its trailing blanks are removed, so "west  " gives
  // "_{west}".
  std::string n = name.substr(0, std::min<std::size_t>(name.size(), 128));
  return "_{" + std::string(core::trim_right(n)) + "}";
}

void write_check_dems(int log_unit, const CheckDemRun& run, MapMesh& mesh) {
  if (run.gux_high_res) {
    write_after_break(log_unit, "No check DEMs written due to use of GUX High Res map output option.");
    return;
  }
  const bool any_z = std::any_of(run.zones.begin(), run.zones.end(), [](const auto& z) { return z.want_z; });
  const bool any_m = std::any_of(run.zones.begin(), run.zones.end(), [](const auto& z) { return z.want_m; });
  // Without a map format on the regular grid nothing is written, not even for a high-resolution
  // zone that asks for elevations.
  if ((!any_z && !any_m) || !run.gridded_map_output) {
    write_after_break(log_unit, "No check DEMs requested.");
    return;
  }
  core::startup_timer_stage("Start Writing check DEMs");
  write_after_break(log_unit, "Generating and writing check DEMs...");

  GridFactors factors;
  std::vector<std::int32_t> counts;
  try {
    factors.resize(run.n1, run.n2);
    counts.assign(factors.element.size(), 0);
  } catch (const std::bad_alloc&) {
    grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for check grid output.");
  }
  // The factors depend on the grid and mesh geometry but not on the node values, which is why they
  // can serve both value slots and both sub-grid fills.
  calc_grid_interp_factors(log_unit, run.x0, run.y0, run.dx, run.dy, counts, mesh, factors);
  if (run.subgrid) fill_subgrid_values(1, run, mesh);

  const auto write_zone = [&](std::int32_t z, const std::string& name, std::int32_t slot, bool interpolate,
                              bool whole) {
    const CheckDemZone& zone = run.zones[static_cast<std::size_t>(z)];
    MapGridRequest q;
    q.format = run.grid_format;
    q.base = run.prefix + name + check_dem_suffix(z, zone.name);
    // Window columns and rows count from 1, so the zone's corner is moved by one cell less: with
    // c1 = 11 and dx = 5 it lies 50 east of x0.
    q.x0 = run.x0 + (zone.c1 - 1) * run.dx;
    q.y0 = run.y0 + (zone.r1 - 1) * run.dy;
    q.dx = run.dx;
    q.dy = run.dy;
    q.factors = &factors;
    q.mesh = &mesh;
    // Copies just the GridWindow base of the zone into the request, which sets the rows and
    // columns to be written.
    static_cast<GridWindow&>(q) = zone;
    q.zone = z;
    q.slot = slot;
    q.interpolate = interpolate;
    q.whole_numbers = whole;
    write_map_grid(q);
  };
  const auto n_zones = static_cast<std::int32_t>(run.zones.size());
  for (std::int32_t z = 0; z < n_zones; ++z) {
    const CheckDemZone& zone = run.zones[static_cast<std::size_t>(z)];
    if (!zone.want_z && !zone.want_m) continue;
    // A high-resolution zone gets its elevations on its own grid below; its material grid
    // is still written here.
    if (zone.want_z && !zone.high_res) write_zone(z, run.subgrid ? "_DEM_Zmin" : "_DEM_Z", 1, true, false);
    // Material ids are labels, so they are taken from slot 2 without interpolation and written as
    // whole numbers; a blend of ids 2 and 6 would name an unrelated material 4.
    if (zone.want_m) {
      if (run.materials)
        write_zone(z, "_DEM_M", 2, false, true);
      else
        write_after_break(log_unit, "DEM_M check file has not been written as Material IDs not used for this simulation.");
    }
  }
  // This waits until the loop above has finished with the minima, because the refill uses the same
  // slot. High-resolution zones are included here as well, so they also get a grid at the regular
  // resolution.
  if (run.subgrid && any_z) {
    fill_subgrid_values(-1, run, mesh);
    for (std::int32_t z = 0; z < n_zones; ++z)
      if (run.zones[static_cast<std::size_t>(z)].want_z) write_zone(z, "_DEM_Z", 1, true, false);
  }
  // The shared factors and counts are dropped before the high-resolution arrays are allocated, to
  // keep the peak memory down.
  factors = GridFactors{};
  core::release_storage(counts);

  for (std::int32_t z = 0; z < n_zones; ++z) {
    const CheckDemZone& zone = run.zones[static_cast<std::size_t>(z)];
    if (!zone.want_z || !zone.high_res) continue;
    core::need(zone.hr, "High resolution grid output of zone " + zone.name + " is");
    const HrZoneGrid& hr = *zone.hr;
    const std::string suffix = check_dem_suffix(z, zone.name);
    // Negative dimensions count as zero, which keeps the sizes below from wrapping round when
    // converted to unsigned.
    const std::int64_t rows = std::max(hr.nrows(), 0), cols = std::max(hr.ncols(), 0);
    write_after_break(log_unit, "Generating and writing high resolution check DEMs..." + suffix);
    write_after_break(log_unit, "Allocating memory (RAM) for high resolution grid output (SGS Approach == Method C)");
    write_both(log_unit, "Output Zone " + std::string(core::trim_right(zone.name)));
    write_both(log_unit, "Memory required " + core::pad_left(std::to_string(hr_memory_mb(rows, cols, 21)), 10) + " Mb.");
    GridFactors hr_factors;
    std::vector<real> ground;
    try {
      hr_factors.resize(static_cast<std::int32_t>(rows), static_cast<std::int32_t>(cols));
      ground.resize(static_cast<std::size_t>(rows * cols), real(-999));
    } catch (const std::bad_alloc&) {
      grid_fatal("ERROR 2146 - Could not allocate memory (RAM) for high resolution check grid output.");
    }
    calc_hr_grid_interp_factors(log_unit, hr.x0, hr.y0, hr.dx, hr.dy, mesh, hr_factors, nullptr);
    // If the zone's ground array is shorter than rows * cols, the remaining cells keep -999, the
    // null value handed to the writer.
    const std::size_t have = std::min(ground.size(), hr.ground.size());
    for (std::size_t k = 0; k < have; ++k) ground[k] = static_cast<real>(hr.ground[k]);
    // The zone's origin is the centre of its first cell while the writer is given the outer
    // corner, hence the half-cell shift: x0 = 100.5 with dx = 1 becomes 100.
    write_asc_flt_grid(run.grid_format, run.prefix + "_DEM_Z_HR" + suffix, static_cast<std::int32_t>(rows),
                       static_cast<std::int32_t>(cols), static_cast<real>(hr.x0 - 0.5 * hr.dx),
                       static_cast<real>(hr.y0 - 0.5 * hr.dy), static_cast<real>(hr.dx), real(-999), ground,
                       run.projection);
  }
  write_both(log_unit, "...Finished generating and writing check DEMs.");
  core::startup_timer_stage("End Writing check DEMs");
}

}  // namespace kivran::gridded_inputs
