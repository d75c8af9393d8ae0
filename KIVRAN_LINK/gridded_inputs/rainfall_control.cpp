/*
 * Turns the point hyetographs of a rainfall control file into a series of rainfall grids on disk.
 * The commands are read first, then the gauges' curves, which must share one set of times; after
 * that the output grid is placed and the interpolation by polygons, triangles or inverse distance
 * is prepared. A loop over the times fills one grid after another, adds it to a running total and
 * writes it to a netCDF file or to a file of its own. The caller gets the list of files back. The
 * null value is module state and outlives a single control file.
 */
#include "gridded_inputs/rainfall_control.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "commands/control_settings.h"
#include "control_passes/build_identity.h"
#include "core/console.h"
#include "core/copy_mode.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/opener.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_exits.h"
#include "gis/gis_layer_table.h"
#include "gridded_inputs/gauge_fill.h"
#include "gridded_inputs/gauge_layers.h"
#include "gridded_inputs/gauge_netcdf.h"
#include "gridded_inputs/gauge_series.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/raster_writer.h"
#include "kivran/module_reset.h"

namespace kivran::gridded_inputs {

namespace {

using core::trimmed;
// For the log only. Bytes are divided by 1000 and cut, so 120 columns by 100 rows of 8 bytes show
// as 96kB.
std::string kb(std::int64_t bytes) { return "Memory required: " + int_text(bytes / 1000) + "kB"; }

// The RF command names and messages handed to the grid command reader and the value reader, which
// are told through it which kind of control file they are working on.
constexpr GaugeGridFile kRainfallFile{
    "RF Grid",
    "RF Interpolation Method",
    "ERROR 2600 - Reading line in rainfall control file: ",
    "ERROR 2602 - Invalid \"RF Grid Cell Size\" Option: ",
    "ERROR 2603 - Unrecognised RF GRID SIZE Option. Expecting \"(X,Y)\" or \"(N,M)\"",
    "ERROR 2604 - Unrecognised RF GRID Format Option. Expecting \"ASC\", \"FLT\" or \"NC\"",
    "ERROR 2605 - Unrecognised RF Interpolation Method Option. Expecting \"POLY\", \"TIN\" or \"IDW\"",
    3};

constexpr GridPlacementWords kRainfallPlacement{
    " No \"RF GRID Size == \" specified, using 10 x cell size.", " Using rainfall grid cell size of:",
    " No \"RF GRID Origin == \" command specified, determining from model.", " Rainfall grid origin: "};

std::vector<double> reals(const std::string& value, std::size_t n, const std::string& line) {
  return value_reals(kRainfallFile, value, n, line);
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
std::int32_t nint(double v) { return static_cast<std::int32_t>(std::lround(v)); }

// Depths are interpolated and summed in double; the ASC and FLT writer is given real values, so a
// converted copy is made for each grid written.
std::vector<real> to_real(const std::vector<double>& v) {
  std::vector<real> r(v.size());
  std::transform(v.begin(), v.end(), r.begin(), [](double x) { return static_cast<real>(x); });
  return r;
}

std::string projection_text() { return gis::gis_settings().gis_projection_text; }

}  // namespace

// Returned by reference so that the control file command can change it. The value stays in force
// for later control files that do not set their own, until a module reset restores -99.
double& rainfall_null_value() {
  static double v = -99.0;
  return v;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { rainfall_null_value() = -99.0; });

// The number of decimals in the file names, chosen from the shortest interval so that neighbouring
// times get different names. An interval of 0.25 gives 2 and one of 0.0833 gives 3, so 0.0833 and
// 0.1667 stay apart. The limits are strict: exactly 1 gives 1 decimal. Intervals of 10 or more
// give 3.
int time_name_decimals(double dt) {
  if (dt < 0.0001) return 6;
  if (dt < 0.001) return 5;
  if (dt < 0.01) return 4;
  if (dt < 0.1) return 3;
  if (dt < 1) return 2;
  if (dt < 10) return 1;
  return 3;
}

namespace {

// Each gauge's hyetograph read into `curves`; a null value is a CHECK under inverse-distance
// interpolation (marked, and `any_null` set) and an ERROR otherwise.
void read_hyetographs(const RainGaugeTable& gauges, const GaugeGridSettings& s, double null_value, int log_unit,
                      HyetographTable& curves, bool& any_null) {
  // The run ends here when no method was given. The set-up and the time loop rely on that, as they
  // take whatever is neither polygons nor triangles to be inverse distance.
  if (s.method == kNoMethod)
    grid_fatal("ERROR 2607 - Rainfall Interpolation method not specified.  Please use \"RF Interpolation Method == \"");
  // The later steps take the first curve as the reference for the times, so there has to be at
  // least one.
  if (gauges.items.empty()) grid_fatal("ERROR 2610 - No point rainfall hyetographs specified.");
  bool null_errors = false;
  for (const RainGauge& g : gauges.items) {
    Hyetograph h;
    h.name = g.name;
    write_both(log_unit, "New hyetograph :" + g.name);
    const GaugeSeries series_read = read_gauge_series("RF", g.name, 1, false, log_unit);
    if (series_read.error) grid_fatal("ERROR 2608 - Reading rainfall data for point: " + g.name);
    if (series_read.count > curves.capacity)
      grid_fatal("ERROR 2624 - Hyetograph " + g.name + " has " + int_text(series_read.count) +
                 " entries, more than \"Maximum Hyetograph Point\" allows: " + int_text(curves.capacity) +
                 ".  Raise \"Maximum Hyetograph Point ==\" in the .krfcf file.");
    h.time = series_read.time;
    h.value = series_read.value1;
    // One flag per entry, parallel to time and value. Flags are set only under inverse distance,
    // the method that can leave a gauge out at a single time.
    h.null.assign(h.time.size(), false);
    for (std::size_t k = 0; k < h.time.size(); ++k) {
      // Compared with a tolerance, as the value has been through text: with a null of -99,
      // -99.0005 is null and -98.99 is rainfall.
      if (std::abs(h.value[k] - null_value) >= 0.001) continue;
      const std::string text = " 2635 - Null rainfall found at station " + g.name + " and time " + real_text(h.time[k]);
      if (s.method == kInverseDistance) {
        h.null[k] = true;
        any_null = true;
        core::post_message(1, "CHECK" + text, {}, {}, g.x, g.y);
      } else {
        // The run is not ended at once, so that the null entries of all gauges are posted before
        // the stop after the loop.
        null_errors = true;
        core::post_message(1, "ERROR" + text, {}, {}, g.x, g.y);
      }
    }
    curves.items.push_back(std::move(h));
  }
  if (null_errors) grid_fatal("ERRORs found reading null rainfall values, see above or messages layer for more details.");
}

// Every hyetograph has the first one's times.
void check_hyetograph_times(const HyetographTable& curves, int log_unit) {
  write_both(log_unit, " Checking rainfall hyetographs have consistent times.");
  const Hyetograph& first = curves.items.front();
  for (std::size_t i = 1; i < curves.items.size(); ++i) {
    const Hyetograph& h = curves.items[i];
    const std::string names = "ERROR 2609 - Rainfall times in hyteographs do not match. Names: " + first.name + " and " + h.name;
    // The lengths are compared first, because the loop below indexes both curves with the same k.
    if (h.n() != first.n()) grid_fatal(names);
    for (std::int32_t k = 1; k <= h.n(); ++k) {
      const auto e = core::index0(k);
      // Curves that pass may differ from the first by up to 0.001. From here on the first curve's
      // times stand for them all.
      if (std::abs(h.time[e] - first.time[e]) > 0.001)
        grid_fatal(names, "             Times for timestep " + int_text(k) + " are " + real_text(first.time[e]) +
                              " and " + real_text(h.time[e]));
    }
  }
}

// The output grid from its commands, the missing ones from the model's extent and cell size.
OutputGrid rainfall_grid(GaugeGridSettings& s, int log_unit) {
  double bx0, by0, bx1, by1, min_cell;
  model_box(bx0, by0, bx1, by1, min_cell, true);
  // Has to come before the sizes are worked out, as they are divided by the cell size. Without a
  // command the cell is ten times the model's, so a 5 m model gets 50 m rainfall cells.
  place_grid_defaults(s, 10.0 * geometry_control::domain_2d().cell_a, bx0, by0, kRainfallPlacement, log_unit);
  // No (N,M) command was given, so the counts come from a size in length units. With cells of 50,
  // a size of 1000 by 500 gives m = 20 columns and n = 10 rows.
  if (s.n < 1) {
    if (s.size_x > 0.001 && s.size_y > 1.0) {
      write_both(log_unit, " Determining rainfall grid size.");
      s.m = nint(s.size_x / s.cell);
      s.n = nint(s.size_y / s.cell);
    } else {
      write_both(log_unit,
                 " No \"Grid Size (X,Y) == \" or \"Grid Size (N,M) ==\" specified, using model extents");
      s.size_x = bx1 - bx0;
      s.size_y = by1 - by0;
      // The extra cell makes up for rounding down. An extent of 1020 with cells of 50 rounds to
      // 20, which would reach only 1000; 21 cells reach 1050.
      s.m = nint(s.size_x / s.cell) + 1;
      s.n = nint(s.size_y / s.cell) + 1;
    }
  } else if (s.size_x > 0) {
    grid_fatal("ERROR 2603 - Both \"Grid Size (X,Y) == \" and \"Grid Size (N,M) ==\" specified.");
  }
  write_both(log_unit, " Rainfall Grid Dimensions (N,M): " + int_text(s.n) + "," + int_text(s.m));
  if (s.n < 1 || s.m < 1) grid_fatal("ERROR 2612 - Rainfall grid dimensions are invalid.");
  return placed_grid(s);
}

}  // namespace

// Runs the whole conversion, and problems found on the way end the run through grid_fatal. On
// return series lists one file per time for ASC and FLT, or the single netCDF file.
void read_rainfall_control_file(const std::string& path_in, int log_unit, commands::RainfallGridList& series) {
  const std::string path = trimmed(path_in);
  write_both(log_unit, " Processing .krfcf file: " + path);
  const std::string folder = core::path_folder(path);

  // The limits are scanned from the file ahead of the command pass, since the gauges and curves
  // are held to them while they are being read. Negative limits count as 0.
  std::int32_t max_gauges = kDefaultRainGauges, max_points = kDefaultHyetographPoints;
  rf_scan_max_sizes(path, max_gauges, max_points, log_unit);
  write_both(log_unit, " Allocating memory for rainfall curves...");
  RainGaugeTable gauges;
  gauges.capacity = std::max(max_gauges, 0);
  HyetographTable curves;
  curves.capacity = std::max(max_points, 0);
  write_both(log_unit, "   Done");

  // Command pass.
  GaugeGridSettings s;
  write_both(log_unit, " Opening rainfall control file file: " + path);
  // Keys are looked for anywhere in the command and the first branch that fits takes it, so a new
  // key must not be contained in a command meant for a later branch.
  for_each_command(path, [&](const std::string& command, const std::string& value, const std::string& line) {
    auto has = [&](std::string_view key) { return core::str_contains_nocase(command, key); };
    if (gauge_grid_command(kRainfallFile, command, value, line, s)) {
      // the grid and its interpolation
    } else if (has("Read GIS RF Point")) {
      rf_read_gis_points(core::path_join(folder, value), gauges);
    } else if (has("If Scenario") || has("If Event")) {
      grid_fatal("ERROR 2606 - \"If Scenario\" and \"IF Event\" are not yet supported for .krfcf files.");
    } else if (has("Rainfall Null Value")) {
      rainfall_null_value() = reals(value, 1, line)[0];
    } else if (has("Maximum RF Location") || has("Maximum Hyetograph Point") || has("Read GIS RF Polygon") ||
               has("Read GIS RF Triangle")) {
      // taken by the size scan and the region readers
    } else {
      grid_fatal("ERROR 2600 - Unrecognised rainfall control file command: " + line);
    }
  });
  write_both(log_unit, " Finished processing rf control file commands.");
  // Taken only after the command pass, so the command may stand anywhere in the file, before or
  // after the gauges.
  const double null_value = rainfall_null_value();
  write_both(log_unit, " Using Rainfall Null Value of " + real_text(null_value));
  if (s.format == 0) {
    write_both(log_unit, "No \"RF Grid Format == \" specified, using NetCDF (.nc) output format");
    s.format = 3;
  }

  bool any_null = false;
  read_hyetographs(gauges, s, null_value, log_unit, curves, any_null);

  // One set of times for every hyetograph.
  check_hyetograph_times(curves, log_unit);
  const Hyetograph& first = curves.items.front();
  write_both(log_unit, "   OK.");
  // With a single time the loop does not run and the large starting value remains, which gives
  // names with 3 decimals.
  double min_dt = 9999999;
  for (std::size_t k = 1; k < first.time.size(); ++k) min_dt = std::min(min_dt, first.time[k] - first.time[k - 1]);
  core::console_line("Minimum time interval in hyetograph: " + real_text(min_dt));
  const int decimals = time_name_decimals(min_dt);
  const std::int32_t n_times = first.n();

  OutputGrid grid = rainfall_grid(s, log_unit);
  const std::size_t cells = grid.cells();
  write_both(log_unit, "Allocating memory for rainfall depth and cumulative rainfall depth..");
  write_both(log_unit, kb(std::int64_t{s.m} * 8 * s.n));
  // The depths start as null and the totals as zero. The depths are cleared again for each time,
  // while the totals keep growing through the loop.
  std::vector<double> rain(cells, kGridNull), total(cells, 0.0);
  write_both(log_unit, "   Done.");

  // ASC and FLT make one file per time, so their number is limited; netCDF keeps the times in one
  // file. The test comes before a folder or file is created.
  if (s.format != 3 && n_times > kMaxListedGrids)
    grid_fatal("ERROR 2734 - Exceeded limit of rainfall grids when using \"RF Grid Format == ASC\" or \"RF Grid Format "
               "== FLT\".",
               "Number of grids requested: " + int_text(n_times) + ", Limit: " + int_text(kMaxListedGrids),
               "Netcdf format can be used for unlimited grids");

  // Output folder and files.
  std::string out_folder = core::path_subfolder(folder, "RFG");
  const char drive = core::exit_state().output_drive_letter;
  if (drive != ' ') core::replace_drive_letter(out_folder, std::string(1, drive));
  const std::string sim = trimmed(core::exit_state().simulation_name);
  // Common start of the output names: a simulation called run1 gives run1_rf_index.csv, run1_rf_t
  // followed by the time, and run1_rf_total.
  const std::string root = out_folder + sim + "_rf";
  NcGridOutput nc;
  int index_unit = 0;
  const std::string nc_path = out_folder + sim + "_rf.nc";
  {
    std::string message;
    core::console_line("Creating directory: " + out_folder);
    if (!core::make_output_folder(out_folder, message))
      grid_fatal("ERROR 2626 - Could not create folder: " + out_folder,
                 "Check permissions and/or sufficient disk space.");
  }
  if (s.format == 3) {
    core::log_file_io(nc_path, "O");
    rf_nc_create(nc_path, nc, s.m, s.n, s.x0, s.y0, s.cell, control_passes::build_identity().build_text);
  } else {
    core::open_unit(index_unit, "O ", root + "_index.csv", 0);
  }

  // Interpolation set-up.
  std::vector<std::int32_t> poly_index;
  std::vector<double> poly_factor;
  std::vector<std::array<std::int32_t, 3>> triangles;
  TinCells tin;
  IdwWeights idw;
  std::vector<bool> null_now, null_before;
  if (s.method == kPolygons) {
    write_both(log_unit, " Using rainfall polygons.");
    write_both(log_unit, "Allocating memory for polygons.");
    write_both(log_unit, kb(std::int64_t{s.n} * 8 * s.m));
    // Index and factor start at -999, so a cell that no polygon reaches can be told from one that
    // has a gauge.
    poly_index.assign(cells, -999);
    poly_factor.assign(cells, -999.0);
    write_both(log_unit, "   Done.");
    rf_read_gis_poly(path, gauges, curves, grid, poly_index, poly_factor, out_folder);
  } else if (s.method == kTriangles) {
    write_both(log_unit, " Using rainfall TIN interpolation.");
    write_both(log_unit, "Allocating memory for tin interpolation factors.");
    write_both(log_unit, kb(std::int64_t{s.n} * 20 * s.m));
    write_both(log_unit, "   Done.");
    write_both(log_unit, "Allocating memory for storing tin.");
    write_both(log_unit, kb(12 * std::int64_t{kMaxRainTriangles} + 24000));
    write_both(log_unit, "   Done.");
    if (gauges.count() > kMaxTinGauges)
      grid_fatal("ERROR 2621 - More rainfall locations than TIN interpolation allows: " + int_text(kMaxTinGauges) + ".");
    rf_find_hyetographs(curves, gauges);
    rf_read_gis_triangles(path, gauges, triangles);
    // The gauges do not move, so the factors are worked out once here and used again for each
    // time. The triangles must have been read before.
    rf_tin_factors(grid, gauges, triangles, tin);
    write_both(log_unit, "   Done.");
  } else {
    write_both(log_unit, " Using rainfall IDW interpolation.");
    // k is the number of gauges that can take part in one cell. With 8 gauges, a limit of 5 gives
    // k = 5 and the nearest-points form; no limit, or one of 8 or more, gives k = 8 and the form
    // that uses all gauges.
    std::int32_t k = 0;
    if (s.idw_points < 1) {
      k = std::max<std::int32_t>(gauges.count(), static_cast<std::int32_t>(curves.items.size()));
      idw.all_gauges = true;
      write_both(log_unit, "Maximum number of points in IDW interpolation not specified, using all " + int_text(k) + " points");
    } else if (s.idw_points < gauges.count()) {
      k = s.idw_points;
      idw.all_gauges = false;
      write_both(log_unit, "Maximum points in IDW interpolation: " + int_text(k));
    } else {
      k = gauges.count();
      idw.all_gauges = true;
      write_both(log_unit, "Using all " + int_text(k) + " points in IDW interpolation.");
    }
    if (s.idw_distance < 0.001) write_both(log_unit, "Not using maximum distance.");
    else write_both(log_unit, "Maximum distance for IDW interpolation: " + real_text(s.idw_distance));
    write_both(log_unit, "Exponent for IDW interpolation: " + real_text(s.idw_exponent));
    write_both(log_unit, "Allocating memory for IDW interpolation factors.");
    // Once a null has been found the gauges in use can change from time to time, so the all-gauges
    // form is given up even when k covers them all. This has to happen before the memory report
    // and clear_for.
    if (any_null) idw.all_gauges = false;
    idw.k = k;
    // The two forms need different storage. With k = 4 the first takes 8 * 5 = 40 bytes per cell
    // and the second 4 * 15 = 60, so 12000 cells show as 480kB or 720kB.
    if (idw.all_gauges) write_both(log_unit, kb(std::int64_t{s.n} * 8 * (k + 1) * s.m));
    else write_both(log_unit, kb(std::int64_t{s.n} * 4 * s.m * (3 * std::int64_t{k} + 3)));
    idw.clear_for(cells);
    write_both(log_unit, "   Done.");
    rf_find_hyetographs(curves, gauges);
    // Starting with every gauge marked null makes the first time with data at some gauge count as
    // a change, which is what gets the weights computed in the first place.
    null_before.assign(gauges.items.size(), true);
  }

  // One grid per time.
  series.times.clear();
  series.files.clear();
  for (std::int32_t k = 1; k <= n_times; ++k) {
    const double t = core::at1(first.time, k);
    write_both(log_unit, "Processing rainfall at time: " + fixed_text(t, 3, 12));
    const std::string base = root + "_t" + trimmed(core::real_to_text_decimals(static_cast<real>(t), decimals));
    // Without this, a cell the interpolation does not reach would keep the depth of the time
    // before.
    std::fill(rain.begin(), rain.end(), kGridNull);
    if (s.method == kPolygons) {
      rf_poly_values(curves, k, poly_index, poly_factor, rain, total);
    } else if (s.method == kTriangles) {
      rf_tin_fill(gauges, curves, k, tin, triangles, rain, total);
    } else {
      rf_check_all_null(k, gauges, curves, null_now);
      // Weights depend on which gauges have data, not on their depths, so they are kept until that
      // set changes. A gauge that is null at times 3 and 4 only causes a new computation at 3 and
      // another at 5.
      if (nulls_changed(null_now, null_before)) {
        write_both(log_unit, "Null rainfall locations have changed, re-calculating IDW interpolation.");
        idw.clear_for(cells);
        rf_idw_weights(grid, gauges, s.idw_distance, s.idw_exponent, null_now, idw);
        // Remembered only when the weights are renewed, so it describes the set that the present
        // weights were made for.
        null_before = null_now;
      }
      rf_idw_fill(gauges, curves, k, idw, rain, total);
    }
    if (s.format == 3) {
      nc_put_time(nc, k, t);
      // The grid is written row by row, with the values narrowed to float, so no second full grid
      // is needed.
      std::vector<float> row(static_cast<std::size_t>(s.m));
      for (std::int32_t r = 1; r <= s.n; ++r) {
        for (std::int32_t c = 1; c <= s.m; ++c) core::at1(row, c) = static_cast<float>(rain[grid.at(r, c)]);
        nc_put_row(nc, nc.var1, r, k, row, "nf90_put_var (rf_val)");
      }
    } else {
      const std::string file = base + (s.format == 1 ? ".asc" : ".flt");
      // The index holds the bare file name, so it stays right if the folder is moved; the list for
      // the caller holds the full path.
      core::write_unit_line(index_unit, fixed_text(t, 3, 12) + "," + core::file_name_part(file));
      std::string listed = file;
      if (drive != ' ') core::replace_drive_letter(listed, std::string(1, drive));
      series.times.push_back(static_cast<real>(t));
      series.files.push_back(listed);
      write_rf_asc_flt_grid(s.format, base, s.m, s.n, static_cast<real>(s.x0), static_cast<real>(s.y0),
                            static_cast<real>(s.cell), real(kGridNull), to_real(rain), projection_text());
    }
  }
  // The total is written after the loop, because the fills have added the last time to it only
  // then.
  if (s.format == 3) {
    std::vector<float> row(static_cast<std::size_t>(s.m));
    for (std::int32_t r = 1; r <= s.n; ++r) {
      for (std::int32_t c = 1; c <= s.m; ++c) core::at1(row, c) = static_cast<float>(total[grid.at(r, c)]);
      nc_put_row(nc, nc.var2, r, 0, row, "nf90_put_var (rf_cum)");
    }
    nc_close(nc);
    // One entry stands for the whole netCDF file, with the first time only; the other times are
    // read from the file itself.
    series.count = 1;
    series.files.assign(1, nc_path);
    series.times.assign(1, static_cast<real>(first.time.front()));
  } else {
    core::close_unit(index_unit);
    write_rf_asc_flt_grid(s.format, root + "_total", s.m, s.n, static_cast<real>(s.x0),
                          static_cast<real>(s.y0), static_cast<real>(s.cell), real(kGridNull), to_real(total),
                          projection_text());
    // Counts the grids per time, matching the entries added in the loop; the total grid is not in
    // the list.
    series.count = n_times;
  }
  core::console_line("Deallocating temporary memory.");
  core::console_line("    Done.");
}

}  // namespace kivran::gridded_inputs
