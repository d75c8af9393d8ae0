/*
 * Prepares the external stress that a model run applies over time, and answers queries for the
 * wind behind it. read_stress_file works through a control file and ends up with one uniform wind,
 * a user's list of stress grids, or wind gauges. Gauges are interpolated to a raster at each time,
 * written to disk and entered in the same list that a user's grids fill, so stress_set_tau reads
 * both by time number in one way. All stages share the single StressState, so read_stress_file has
 * to run before stress_set_tau or stress_wind_at can give a result.
 */
#include "gridded_inputs/stress_input.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "boundary_database/bc_1d_services.h"
#include "commands/control_settings.h"
#include "commands/pass3.h"
#include "control_passes/build_identity.h"
#include "control_passes/zone_outputs.h"
#include "core/console.h"
#include "core/copy_mode.h"
#include "core/line_reader.h"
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
#include "gridded_inputs/boundary_grids.h"
#include "gridded_inputs/gauge_fill.h"
#include "gridded_inputs/gauge_layers.h"
#include "gridded_inputs/gauge_netcdf.h"
#include "gridded_inputs/gauge_series.h"
#include "gridded_inputs/gridded_common.h"
#include "gridded_inputs/rainfall_control.h"
#include "gridded_inputs/rainfall_excess.h"
#include "gridded_inputs/raster_writer.h"
#include "kivran/module_reset.h"
#include "output_formats/netcdf_check.h"

namespace kivran::gridded_inputs {

using output_formats::netcdf_check;

namespace {

using core::trimmed;

// The command words and error texts that the shared gauge grid parser uses when it reads this kind
// of control file.
constexpr GaugeGridFile kStressFile{
    "Output Grid",
    "Grid Interpolation Method",
    "ERROR 2600 - Reading line in .kesf control file: ",
    "",
    "ERROR 2603 - Unrecognised \"Output Grid Size \" option. Expecting \"(X,Y)\" or \"(N,M)\"",
    "ERROR 2604 - Unrecognised Output Grid Format specified in .kesf. Expecting \"ASC\", \"FLT\" or \"NC\"",
    "ERROR 2631 - Unrecognised Grid Interpolation Method Option in .kesf. Expecting \"POLY\", \"TIN\" or "
    "\"IDW\"",
    4};

constexpr GridPlacementWords kStressPlacement{
    " No \"Output Grid Cell Size == \" specified, using 10 x minimum cell size.",
    " Using Stress grid cell size of:",
    " No \"Output Grid Origin == \" command specified, determining from model.", " Output grid origin: "};

struct KesfSettings : GaugeGridSettings {
  KesfSettings() { cell = -9e29; }  // unset until the file gives it
  // Holds unless tau_scan_max_sizes finds another limit in the file.
  std::int32_t max_gis = kDefaultWindGauges;
};

std::vector<double> reals(const std::string& value, std::size_t n, const std::string& line) {
  return value_reals(kStressFile, value, n, line);
}

// A wind boundary of the database into a curve (times, speeds, directions), then to stress.
void load_wind(const std::string& name, StressCurve& c, std::size_t size, int log_unit) {
  const GaugeSeries s = read_gauge_series("WT", name, 2, false, log_unit);
  if (s.error) grid_fatal("ERROR 2601 - Could not allocate temporary memory (RAM) for global wind.");
  c.name = trimmed(name);
  // A negative count is treated as an empty series.
  const auto n = static_cast<std::size_t>(std::max(s.count, 0));
  c.time.assign(n, 0);
  c.speed.assign(n, 0);
  c.direction.assign(n, 0);
  for (std::size_t k = 0; k < n; ++k) {
    c.time[k] = static_cast<real>(s.time[k]);
    c.speed[k] = static_cast<real>(s.value1[k]);
    c.direction[k] = static_cast<real>(s.value2[k]);
  }
  c.null.assign(n, false);
  // The stress arrays are at least `size` long, while time, speed and direction keep the length of
  // the series: 5 samples with a size of 8 give 8 stress entries. read_stress_file passes the
  // longest gauge series as the size.
  c.tau_x.assign(std::max(n, size), 0);
  c.tau_y.assign(std::max(n, size), 0);
  // The null flags are still all false at this point; read_stress_file sets them after this
  // function returns.
  wind_to_stress(log_unit, c);
}

std::vector<real> to_real(const std::vector<double>& v) {
  std::vector<real> r(v.size());
  std::transform(v.begin(), v.end(), r.begin(), [](double x) { return static_cast<real>(x); });
  return r;
}

// Declared ahead of its definition because read_stress_file calls it from outside the unnamed
// namespace further up.
void generate_stress_grids(const std::string& kesf_folder, const KesfSettings& s, const OutputGrid& grid,
                           int decimals, bool any_null, int log_unit);

}  // namespace

void StressState::reset() {
  // The file must be closed before the state is replaced, since the assignment overwrites the only
  // handle kept here. A negative id means no file is open.
  if (nc.file_id >= 0) ::nc_close(nc.file_id);
  *this = StressState{};
}

// The state is built on first use, so it is ready even if another source asks for it during static
// initialisation.
StressState& stress_state() {
  static StressState s;
  return s;
}

// The variable exists for its initialiser, which registers the reset at program start; nothing
// reads its value.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { stress_state().reset(); });

// Rounds the number of cells, then adds one when a remainder of 0.001 or more is left. A length of
// 100 with cells of 10 gives 10; a length of 104 rounds 10.4 to 10 and adds one, giving 11.
std::int32_t stress_grid_count(double v, double d) {
  return static_cast<std::int32_t>(std::lround(v / d)) + (std::fmod(v, d) >= 0.001 ? 1 : 0);
}

// The mode records which boundary was chosen: 0 none yet, 1 one wind everywhere, 2 gauges, 3 grids
// supplied by the user. Mode 3 becomes 2 before the return, so stress_set_tau has just two cases
// to handle.
void read_stress_file(const std::string& path_in, int log_unit) {
  StressState& st = stress_state();
  const std::string path = trimmed(path_in);
  // The state outlives the call, so values from an earlier file have to go. A global_wind flag
  // left set, for example, would make the first "Global Wind BC" command stop with error 2630.
  st.mode = 0;
  st.global_wind = false;
  st.time_index = -1;
  st.wind_poly_file.clear();
  st.gauges.clear();
  st.curves.clear();
  st.units = control_passes::unit_constants().us_customary ? "lbf/ft^2" : "N/m^2";
  KesfSettings s;
  write_both(log_unit, " Processing external stresses .kesf file: " + path);
  const std::string folder = core::path_folder(path);
  // The gauge limit may stand anywhere in the file, so it is found in a pass of its own before the
  // first point layer is read.
  tau_scan_max_sizes(path, s.max_gis, log_unit);
  write_both(log_unit, " Allocating memory for wind stress curves...");
  st.gauge_capacity = std::max(s.max_gis, 0);

  write_both(log_unit, " Opening control file file: " + path);
  for_each_command(path, [&](const std::string& command, const std::string& value, const std::string& line) {
    // A key matches anywhere in the command, whatever its case, so the order of the branches
    // decides when a command contains more than one key.
    auto has = [&](std::string_view key) { return core::str_contains_nocase(command, key); };
    if (gauge_grid_command(kStressFile, command, value, line, s)) {
      // the grid and its interpolation
    } else if (has("Global Wind BC")) {
      if (st.global_wind) grid_fatal("ERROR 2630 - A wind boundary has already been applied.");
      st.global_wind = true;
      write_both(log_unit, "Global Wind Boundary :" + trimmed(value));
      st.mode = 1;
      // A size of 0 leaves the stress arrays as long as the series itself, as there are no other
      // curves to match.
      load_wind(value, st.global, 0, log_unit);
    } else if (has("Read GIS Wind Point")) {
      // Mode 2 is let through, so point and polygon commands can be repeated and combined.
      if (st.mode == 1 || st.mode == 3) grid_fatal("ERROR 2630 - A global wind boundary has already been applied.");
      st.mode = 2;
      tau_read_gis_points(core::path_join(folder, value));
    } else if (has("Read GIS Wind Poly")) {
      // The path is kept because generate_stress_grids opens the layer again to assign cells to
      // polygons; at this stage it supplies gauges. A later polygon command replaces the path.
      st.wind_poly_file = core::path_join(folder, value);
      tau_read_gis_points(st.wind_poly_file);
      if (st.mode == 1 || st.mode == 3)
        grid_fatal("ERROR 2630 - A global or gridded wind boundary has already been applied.");
      st.mode = 2;
    } else if (has("Read Gridded Tau")) {
      // Supplied grids cannot be combined with another boundary: this test refuses them after one,
      // and the mode 3 tests in the point and polygon branches refuse gauges after them.
      if (st.mode != 0)
        grid_fatal("ERROR 2630 - \"Read Gridded Tau\" has been specified after a wind boundary has already been applied.");
      st.mode = 3;
      st.gridded_file = core::path_join(folder, value);
      // For a NetCDF file this call also loads the times and the grid geometry. For an index file
      // it just counts the rows, and their contents are read after the command loop.
      tau_count_times(log_unit, st.gridded_file);
    } else if (has("If Scenario") || has("If Event")) {
      grid_fatal("ERROR 2606 - \"If Scenario\" and \"IF Event\" are not yet supported for .kesf files.");
    } else if (has("Time Series Null Value")) {
      // Compared with the wind speeds after the whole file has been read, so this command may
      // stand before or after the wind commands.
      st.null_value = static_cast<real>(reals(value, 1, line)[0]);
    } else if (has("Maximum GIS Location")) {
      // taken by the size scan
    } else {
      grid_fatal("ERROR 2632 - Unrecognised .kesf control file command: " + line);
    }
  });

  if (st.mode == 0) grid_fatal("ERROR 2633 - External Stress File specified, but no boundary found.");
  if (st.mode == 1) {
    write_both(log_unit, " Global wind stress boundary processed.");
    // A uniform wind needs no grids, so the work ends with the times of its own series.
    st.stress_times.assign(st.global.time.begin(), st.global.time.end());
    return;
  }
  if (st.mode == 3) {
    // Format 4 is NetCDF, whose times are already in the list. The lists for an index file must be
    // sized here first, because tau_read_index writes to them by position.
    if (st.list.format != 4) {
      const std::int32_t n = st.list.count;
      st.list.times.assign(static_cast<std::size_t>(n), -99999.0);
      st.list.x_files.assign(static_cast<std::size_t>(n), "");
      st.list.y_files.assign(static_cast<std::size_t>(n), "");
      tau_read_index(log_unit, st.gridded_file);
    }
    st.stress_times = st.list.times;
    st.time_index = -1;
    // From here on the supplied grids are treated like grids made from gauges.
    st.mode = 2;
    return;
  }

  // Wind gauges.
  if (st.gauges.empty()) grid_fatal("ERROR 2634 - No point wind boundaries specified.");
  // A first pass over the series finds the longest one, which load_wind needs as the size for
  // every curve in the second pass.
  int max_size = 0;
  for (const StressGauge& g : st.gauges) max_size = std::max(max_size, read_gauge_series("WT", g.name, 2, true, log_unit).count);
  write_both(log_unit, " Maximum wind boundary size: " + int_text(max_size));
  write_both(log_unit, " Allocating memory for " + int_text(static_cast<std::int64_t>(st.gauges.size())) +
                           " locations with maximum boundary size of " + int_text(max_size));
  st.curves.assign(st.gauges.size(), StressCurve{});
  write_both(log_unit, "   Done.");
  bool any_null = false, null_errors = false;
  for (std::size_t g = 0; g < st.gauges.size(); ++g) {
    StressCurve& c = st.curves[g];
    load_wind(st.gauges[g].name, c, static_cast<std::size_t>(max_size), log_unit);
    // Curve numbers count from 1, and gauge_sample takes anything lower to mean that the gauge has
    // no curve.
    st.gauges[g].curve = static_cast<std::int32_t>(g + 1);
    for (std::size_t i = 0; i < c.time.size(); ++i) {
      // A speed counts as null when it is less than 0.001 from the null value, since a real may
      // not reproduce the typed number exactly.
      if (std::abs(c.speed[i] - st.null_value) >= real(0.001)) continue;
      const std::string text = " 2635 - Null time series magnitude found at station " + c.name + " and time " +
                               real_text(c.time[i]);
      // Inverse distance weighting can leave a gauge out for one time and use the others. The
      // other methods have no substitute for it, so there a null is an error.
      if (s.method == kInverseDistance) {
        c.null[i] = true;
        any_null = true;
        core::post_message(1, "CHECK" + text, {}, {}, st.gauges[g].x, st.gauges[g].y);
      } else {
        null_errors = true;
        core::post_message(1, "ERROR" + text, {}, {}, st.gauges[g].x, st.gauges[g].y);
      }
    }
  }
  // Every gauge is tested first, so that all null speeds are reported at once.
  if (null_errors) grid_fatal("ERRORs found reading null wind values, see above or messages layer for more details.");

  write_both(log_unit, " Checking boundaries have consistent times.");
  // The first curve is the reference because generate_stress_grids and stress_wind_at take the
  // times of all gauges from it.
  const StressCurve& first = st.curves.front();
  for (std::size_t g = 1; g < st.curves.size(); ++g) {
    const StressCurve& c = st.curves[g];
    if (c.n() != first.n())
      grid_fatal("ERROR 2609 - Number of times for wind boundaries do not match. Names: " + first.name + " and " + c.name);
    for (std::int32_t i = 1; i <= c.n(); ++i) {
      const auto e = core::index0(i);
      // Times are in hours, so the tolerance of 0.001 is 3.6 seconds.
      if (std::abs(c.time[e] - first.time[e]) > real(0.001))
        grid_fatal("ERROR 2609 - Wind boundary times do not match. Names: " + first.name + " and " + c.name,
                   "             Times for timestep " + int_text(i) + " are " + real_text(first.time[e]) + " and " +
                       real_text(c.time[e]));
    }
  }
  write_both(log_unit, "   Done.");
  // The smallest step decides how many decimals the times carry in file names; with too few, two
  // neighbouring times would share a name. A series with a single time keeps the starting value.
  double dt = 9999999;
  for (std::size_t k = 1; k < first.time.size(); ++k) dt = std::min(dt, double(first.time[k] - first.time[k - 1]));
  core::console_line("Minimum time interval in boundary is: " + real_text(dt) + " hours");
  const int decimals = time_name_decimals(dt);

  double bx0, by0, bx1, by1, min_cell;
  model_box(bx0, by0, bx1, by1, min_cell);
  place_grid_defaults(s, 10.0 * min_cell, bx0, by0, kStressPlacement, log_unit);
  // A size in cells is used as given. A size in length units as well would be a second answer to
  // the same question, so having both is an error.
  if (s.n >= 1) {
    if (s.size_x > 0)
      grid_fatal("ERROR 2603 - Both \"Output Grid Size (X,Y) == \" and \"Output Grid Size (N,M) ==\" specified.");
  } else {
    if (s.size_x > 0.001 && s.size_y > 1) {
      write_both(log_unit, " Determining output grid size.");
    } else {
      write_both(log_unit,
                 " No \"Output Grid Size (X,Y) == \" or \"Output Grid Size (N,M) ==\" specified, using model extents");
      s.size_x = bx1 - bx0;
      s.size_y = by1 - by0;
    }
    // Columns come from the x size and rows from the y size: 1000 by 402 with cells of 10 gives
    // 100 columns and 41 rows.
    s.m = stress_grid_count(s.size_x, s.cell);
    s.n = stress_grid_count(s.size_y, s.cell);
  }
  write_both(log_unit, " Output Grid Dimensions (N,M): " + int_text(s.n) + "," + int_text(s.m));
  if (s.n < 1 || s.m < 1) grid_fatal("ERROR 2612 - Stress ouput grid dimensions are invalid.");
  write_both(log_unit, "Allocating memory for tau grids");
  // Two grids, one per component, multiplied in 64 bits. With a 4-byte real, 500 rows by 1000
  // columns come to 4000 kB.
  write_both(log_unit, "Memory required: " +
                           int_text(2 * std::int64_t{s.n} * s.m * static_cast<std::int64_t>(sizeof(real)) / 1000) + "kB");
  write_both(log_unit, "   Done.");
  // The default has to be settled before the grids are generated, because the format chooses
  // between one NetCDF file and separate rasters.
  if (s.format == 0) {
    write_both(log_unit, " No \"Output Grid Format == \" specified, using NetCDF (.nc) output format");
    s.format = 4;
  }
  generate_stress_grids(folder, s, placed_grid(s), decimals, any_null, log_unit);
}

namespace {

// Opens the output, prepares what the interpolation method needs, then fills and writes both
// components for each time. At the end it stores the geometry and the interpolation settings, so
// that stress_wind_at can repeat the same spreading for a single cell.
void generate_stress_grids(const std::string& kesf_folder, const KesfSettings& s, const OutputGrid& grid,
                           int decimals, bool any_null, int log_unit) {
  StressState& st = stress_state();
  const StressCurve& first = st.curves.front();
  const std::int32_t n_times = first.n();
  st.list.count = n_times;
  st.list.format = s.format;
  // Sized once and filled by time number in the loop below. With NetCDF output the file names stay
  // blank.
  st.list.times.assign(static_cast<std::size_t>(n_times), -99999.0);
  st.list.x_files.assign(static_cast<std::size_t>(n_times), "");
  st.list.y_files.assign(static_cast<std::size_t>(n_times), "");

  std::string out_folder = core::path_subfolder(kesf_folder, "TAU");
  const char drive = core::exit_state().output_drive_letter;
  // A blank drive letter means the output stays on the drive of the control file.
  if (drive != ' ') core::replace_drive_letter(out_folder, std::string(1, drive));
  const std::string sim = trimmed(core::exit_state().simulation_name);
  int index_unit = 0;
  std::string stem, ext;
  if (s.format == 4) {
    std::string message;
    core::console_line("Creating directory: " + out_folder);
    if (!core::make_output_folder(out_folder, message))
      grid_fatal("ERROR 2626 - Could not create folder: " + out_folder, "Check permissions and/or sufficient disk space.");
    st.nc_path = core::path_join(out_folder, sim + "_tau.nc");
    core::log_file_io(st.nc_path, "O");
    std::vector<double> times(first.time.begin(), first.time.end());
    // A compression level of 0 is passed when compression is switched off.
    tau_nc_create(log_unit, st.nc_path, st.nc, grid.m, grid.n, grid.x0, grid.y0, grid.cell,
                  control_passes::build_identity().build_text, times,
                  control_passes::zone_outputs().run.netcdf_compression ? control_passes::zone_outputs().run.netcdf_compression_level : 0);
  } else {
    const std::string f = out_folder + sim;
    // The index has the layout walk_index reads: a heading without a number in its first column,
    // then a time, an x file and a y file on each row. It can therefore be given back through
    // "Read Gridded Tau".
    core::open_unit(index_unit, "O ", core::path_join(f, sim + "_tau_index.csv"), 0);
    core::write_unit_line(index_unit, "Time (hr),Tau X component (" + trimmed(st.units) + "), Tau Y component (" +
                                          trimmed(st.units) + ")");
    ext = s.format == 1 ? ".asc" : ".flt";
    stem = core::path_join(f, sim + "_tau");
  }

  std::vector<std::int32_t> poly;
  IdwWeights idw;
  // These refer to the flags inside the shared state, so changes made through them remain there
  // after the function ends.
  std::vector<bool>& null_now = st.null_now;
  std::vector<bool>& null_before = st.null_before;
  const auto n_gauges = static_cast<std::int32_t>(st.gauges.size());
  if (s.method == kNoMethod) {
    grid_fatal("ERROR 2636 - No gridded stress interpolation method specified. Set with \"Grid Interpolation Method == \"");
  } else if (s.method == kPolygons) {
    write_both(log_unit, " Using polygon method for setting gridded stresses.");
    if (core::str_is_blank(st.wind_poly_file))
      grid_fatal("ERROR 2637 - Grid interpolation method set to \"Poly\" but no \"Read GIS Wind Poly\" specified.");
    write_both(log_unit, "Allocating memory for wind polygons");
    write_both(log_unit, "Memory required: " +
                             int_text(std::int64_t{grid.m} * grid.n * static_cast<std::int64_t>(sizeof(real)) / 1000) + "kB");
    write_both(log_unit, "   Done.");
    // One gauge number per cell. Cells start at 0, which gauge_sample treats as having no gauge.
    poly.assign(grid.cells(), 0);
    tau_read_gis_poly(st.wind_poly_file, log_unit, grid, poly);
  } else if (s.method == kTriangles) {
    grid_fatal("ERROR 2638 - \"Grid Interpolation Method == TIN\" not supported in this version of KIVRAN.");
  } else {
    write_both(log_unit, " Using IDW method for setting gridded stresses.");
    // With 6 gauges, a setting of 0 uses all 6, a setting of 4 uses the limit of 4, and a setting
    // of 9 is cut back to 6.
    std::int32_t p = s.idw_points;
    bool all = true;
    if (p < 1) {
      p = n_gauges;
      write_both(log_unit, "Maximum number of points in IDW interpolation not specified, using all " + int_text(p) + " points");
    } else if (p < n_gauges) {
      all = false;
      write_both(log_unit, "Maximum points in IDW interpolation: " + int_text(p));
    } else {
      p = n_gauges;
      write_both(log_unit, "Using all " + int_text(p) + " points in IDW interpolation.");
    }
    if (s.idw_distance < 0.001) write_both(log_unit, "Not using maximum distance.");
    else write_both(log_unit, "Maximum distance for IDW interpolation: " + real_text(s.idw_distance));
    write_both(log_unit, "Exponent for IDW interpolation: " + real_text(s.idw_exponent));
    write_both(log_unit, "Allocating memory for IDW interpolation factors.");
    // The compact layout has one weight per gauge in gauge order, so it needs every gauge to take
    // part at every time. A point limit or a single null value calls for the other layout, which
    // lists the gauge numbers for each cell.
    idw.all_gauges = all && !any_null;
    idw.k = p;
    const std::int64_t cells = std::int64_t{grid.m} * grid.n;
    // With 6 gauges and 1000 cells this reports 56 kB for the compact layout and 84 kB for the
    // other.
    write_both(log_unit, "Memory required: " +
                             int_text(idw.all_gauges ? (p + 1) * cells * 8 / 1000 : cells * (3 * std::int64_t{p} + 3) * 4 / 1000) +
                             "kB");
    idw.clear_for(grid.cells());
    write_both(log_unit, "   Done.");
    // Starting with every gauge marked null makes the first time with a usable gauge count as a
    // change, so the weights are built before they are first used.
    null_before.assign(st.gauges.size(), true);
  }

  std::vector<double> gx(grid.cells()), gy(grid.cells());
  for (std::int32_t v = 1; v <= n_times; ++v) {
    const double t = core::at1(first.time, v);
    core::at1(st.list.times, v) = t;
    // The same text goes into the file names and the index, so the two agree. A simulation called
    // "run" at time text "1.50" gives "run_taux_t1.50.asc" for the x component.
    const std::string text = trimmed(core::real4_to_text_decimals(static_cast<float>(t), decimals));
    write_both(log_unit, "Processing wind at time: " + text);
    std::string xf, yf;
    if (s.format != 4) {
      xf = stem + "x_t" + text + ext;
      yf = stem + "y_t" + text + ext;
      core::at1(st.list.x_files, v) = xf;
      core::at1(st.list.y_files, v) = yf;
      // Names go in without their folder because tau_read_index joins them to the folder of the
      // index.
      core::write_unit_line(index_unit, text + "," + core::file_name_part(xf) + "," + core::file_name_part(yf));
    }
    // The buffers are reused, so a cell that gets no value at this time must go back to null
    // instead of keeping the stress of the previous time.
    std::fill(gx.begin(), gx.end(), kGridNull);
    std::fill(gy.begin(), gy.end(), kGridNull);
    if (s.method == kPolygons) {
      tau_poly_values(v, poly, gx, gy);
    } else {
      tau_check_all_null(v, null_now);
      // The weights depend on the positions and on which gauges are null, not on the wind itself,
      // so they are rebuilt only when the set of null gauges changes.
      if (nulls_changed(null_now, null_before)) {
        write_both(log_unit, "Null values in wind stress locations have changed, re-calculating IDW interpolation.");
        idw.clear_for(grid.cells());
        tau_idw_weights(grid, s.idw_distance, s.idw_exponent, null_now, idw);
        null_before = null_now;
      }
      tau_idw_fill(v, idw, gx, gy);
    }
    if (s.format == 4) {
      // Each component goes out one row at a time through a single float buffer, with `v` as the
      // time number. Row 1 is written first, unlike in the raster files, which start from the top.
      std::vector<float> row(static_cast<std::size_t>(grid.m));
      for (std::int32_t r = 1; r <= grid.n; ++r) {
        for (std::int32_t c = 1; c <= grid.m; ++c) core::at1(row, c) = static_cast<float>(gx[grid.at(r, c)]);
        nc_put_row(st.nc, st.nc.var1, r, v, row, "nf90_put_var (taux)");
        for (std::int32_t c = 1; c <= grid.m; ++c) core::at1(row, c) = static_cast<float>(gy[grid.at(r, c)]);
        nc_put_row(st.nc, st.nc.var2, r, v, row, "nf90_put_var (tauy)");
      }
    } else {
      for (const auto& [file, values] : {std::pair{xf, &gx}, std::pair{yf, &gy}}) {
        std::string base = file;
        if (drive != ' ') core::replace_drive_letter(base, std::string(1, drive));
        // The raster writer adds its own extension, so the one in the name is removed first.
        write_asc_flt_grid(s.format, core::path_without_extension(base), grid.n, grid.m, static_cast<real>(grid.x0),
                           static_cast<real>(grid.y0), static_cast<real>(grid.cell), real(kGridNull), to_real(*values),
                           gis::gis_settings().gis_projection_text);
      }
    }
  }
  // The unit number is still 0 when NetCDF output was chosen, as no index was opened.
  if (index_unit != 0) core::close_unit(index_unit);
  // stress_wind_at uses this geometry to find the cell of a point, and stress_geometry reports it.
  st.grid_m = grid.m;
  st.grid_n = grid.n;
  st.grid_x0 = grid.x0;
  st.grid_y0 = grid.y0;
  st.grid_cell = grid.cell;
  st.stress_times = st.list.times;
  // No time has been selected yet; stress_set_tau sets the number when it loads one.
  st.time_index = -1;
  st.spread_method = s.method;
  // Moved because the local copy is finished with. It is empty when inverse distance weighting was
  // used.
  st.spread_poly = std::move(poly);
  st.spread_points = idw.k;
  st.spread_all = idw.all_gauges;
  st.spread_distance = s.idw_distance;
  st.spread_exponent = s.idw_exponent;
}

}  // namespace

namespace {

// The path comes before the first '|'. For a NetCDF file, the fields after it can rename the
// variables.
std::string list_file(const std::string& value) { return trimmed(core::get_field(value, '|', 1)); }

// Lines of an index file: (time, x file, y file) from its rows; header lines before the
// first time are passed over and the first other line after it ends the list.
template <class Row>
int walk_index(const std::string& file, Row row) {
  // A heading "Time,X,Y", rows for times 0 and 1, then a line "end" call `row` twice with numbers
  // 1 and 2 and return 2. A file without an open unit returns 0, which the callers report as
  // having no times.
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  core::UnitFile* f = core::unit_file(unit);
  std::string raw;
  int count = 0;
  while (f != nullptr && f->read_line(raw)) {
    // A file with Windows line ends can leave a carriage return on the line, which would otherwise
    // become part of the last file name.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    // A record rejected here is passed over wherever it stands, without ending the list.
    if (!core::clean_control_record(raw)) continue;
    double t = 0;
    if (!core::parse_real(trimmed(core::get_field(raw, ',', 1)), t)) {
      if (count > 0) break;
      continue;
    }
    ++count;
    row(count, t, raw);
  }
  core::close_unit(unit);
  return count;
}

// Counting and reading both stop here when an index holds no time, so the message is the same for
// either.
[[noreturn]] void no_times(const std::string& value) {
  grid_fatal("ERROR 2643 - No times found in 1st column of gridded tau index file: " + trimmed(value));
}

}  // namespace

// Takes the plain path or "file|key=name|..." text of the command and sets the number of times. An
// index file gets its format later from tau_read_index, while a NetCDF file is described
// completely here.
std::int32_t tau_count_times(int log_unit, const std::string& value) {
  StressState& st = stress_state();
  const std::string file = list_file(value);
  const std::string ext = core::file_extension_lower(file);
  std::int32_t count = 0;
  if (ext == ".csv") {
    write_both(log_unit, "Reading times from index file: " + trimmed(value));
    count = walk_index(file, [](int, double, const std::string&) {});
    if (count == 0) no_times(value);
    st.list.count = count;
  } else if (ext == ".nc") {
    write_both(log_unit, "Reading times from NetCDF file: " + file);
    // The usual names are set first so that the command need only list exceptions:
    // "a.nc|taux=tx|time=t" changes two names and keeps tauy, x and y. An unknown key is reported
    // but does not stop the run.
    st.nc_taux = "taux";
    st.nc_tauy = "tauy";
    st.nc_time = "time";
    st.nc_x = "x";
    st.nc_y = "y";
    for (int k = 2; k <= 10; ++k) {
      const std::string field = core::get_field(value, '|', k);
      if (core::str_is_blank(field)) continue;
      const std::string key = trimmed(core::get_field(field, '=', 1)), name = trimmed(core::get_field(field, '=', 2));
      if (core::iequals(key, "taux")) st.nc_taux = name;
      else if (core::iequals(key, "tauy")) st.nc_tauy = name;
      else if (core::iequals(key, "time")) st.nc_time = name;
      else if (core::iequals(key, "x")) st.nc_x = name;
      else if (core::iequals(key, "y")) st.nc_y = name;
      else if (!key.empty()) core::post_message(1, "CHECK 2644 - Unexpected variable identifier: " + key);
    }
    read_tau_nc_info(log_unit, file, st.nc_taux, st.nc_tauy, st.nc_time, st.nc_x, st.nc_y);
    count = st.list.count;
    // Tells read_stress_file that there is no index to read.
    st.list.format = 4;
  } else {
    grid_fatal("ERROR 2645 - Unexpected file type for gridded tau file: " + file);
  }
  write_both(log_unit, "Found " + int_text(count) + " times in user specified gridded stresses.");
  return count;
}

// Fills the lists that read_stress_file has sized from the earlier count, so it must run after
// tau_count_times.
void tau_read_index(int log_unit, const std::string& value) {
  StressState& st = stress_state();
  const std::string file = list_file(value);
  write_both(log_unit, "Reading times from index file: " + trimmed(value));
  if (core::file_extension_lower(file) == ".nc") return;
  // File names in the index are relative to the folder of the index, not to that of the control
  // file.
  const std::string folder = core::path_folder(file);
  const int n = walk_index(file, [&](int k, double t, const std::string& raw) {
    if (k > st.list.count) return;  // the list holds what the count found
    const auto e = core::index0(k);
    st.list.times[e] = t;
    st.list.x_files[e] = core::path_join(folder, trimmed(core::get_field(raw, ',', 2)));
    st.list.y_files[e] = core::path_join(folder, trimmed(core::get_field(raw, ',', 3)));
    // Both files are looked up now, so a missing grid stops the run while input is being read and
    // not when its time comes up.
    for (const std::string* f : {&st.list.x_files[e], &st.list.y_files[e]})
      if (!core::find_input_path(*f))
        grid_fatal("ERROR 2646 - Unable to find user specified grid file: " + *f);
  });
  if (n == 0) no_times(value);
  // The first x file sets the format for the whole list, and stress_set_tau passes it on for both
  // components. An extension other than .flt or .asc gives 0.
  const std::string ext = st.list.x_files.empty() ? "" : core::file_extension_lower(st.list.x_files[0]);
  st.list.format = ext == ".flt" ? 2 : ext == ".asc" ? 1 : 0;
}

// Checks that the file holds a regular raster and stores its ids and geometry. Time, x and y come
// first because the stress variables are checked against their dimensions. The file stays open, as
// kdrdncf_tau_get_grid reads from it during the run.
void read_tau_nc_info(int log_unit, const std::string& path_in, const std::string& taux, const std::string& tauy,
                      const std::string& time, const std::string& x, const std::string& y) {
  StressState& st = stress_state();
  const std::string path = trimmed(path_in);
  write_both(log_unit, "");
  write_both(log_unit, "Reading information on stress grids from stress from .nc file..." + path);
  // When the search finds nothing, the converted path is still tried, so the failure is reported
  // by the open call.
  const std::string host = core::find_input_path(path).value_or(core::to_host_path(path));
  int id = -1;
  netcdf_check(output_formats::open_netcdf_input(host, id), "nf90_open");
  st.nc_path = path;
  // Stored at once so that reset can close the file.
  st.nc.file_id = id;
  int n_dims = 0, n_vars = 0;
  netcdf_check(nc_inq(id, &n_dims, &n_vars, nullptr, nullptr), "nf90_inquire");
  write_both(log_unit, "");
  write_both(log_unit, "Getting dimensions from netdf file.");
  for (int d = 0; d < n_dims; ++d) {
    char name[NC_MAX_NAME + 1] = {};
    std::size_t len = 0;
    netcdf_check(nc_inq_dim(id, d, name, &len), "nf90_inquire_dimension");
    core::console_line("Dimension: " + std::string(name));
  }
  write_both(log_unit, "    Done.");
  write_both(log_unit, "");
  write_both(log_unit, "Getting variables from netdf file.");
  // All names are collected once, so that each later search needs no further library calls.
  std::vector<std::string> names(static_cast<std::size_t>(n_vars));
  for (int v = 0; v < n_vars; ++v) {
    char name[NC_MAX_NAME + 1] = {};
    netcdf_check(nc_inq_varname(id, v, name), "nf90_inquire_variable");
    names[static_cast<std::size_t>(v)] = name;
    core::console_line("Variable " + int_text(v + 1) + " has name: " + std::string(name));
  }
  write_both(log_unit, "    Done.");
  // Ignores case and returns the first match, or -1; every caller turns -1 into an error that
  // names the variable.
  auto find = [&](const std::string& wanted) {
    for (int v = 0; v < n_vars; ++v)
      if (core::str_equal_nocase(names[static_cast<std::size_t>(v)], wanted)) return v;
    return -1;
  };
  // A one-dimensional variable: its dimension and length.
  auto one_dim = [&](int var, const std::string& label, const std::string& too_many, int& dim) {
    int nd = 0;
    netcdf_check(nc_inq_varndims(id, var, &nd), label);
    if (nd > 1) grid_fatal(too_many);
    if (nd < 1) grid_fatal(too_many.substr(0, 13) + " - Variable without a dimension in .nc file.");
    netcdf_check(nc_inq_vardimid(id, var, &dim), label);
    std::size_t len = 0;
    netcdf_check(nc_inq_dimlen(id, dim, &len), "nf90_inquire_dimension");
    return static_cast<std::int32_t>(len);
  };

  const int tv = find(time);
  if (tv < 0) grid_fatal("ERROR 2701 - Unable to find time variable " + trimmed(time) + " in .nc file.");
  const std::int32_t n_times = one_dim(tv, "nf90_inquire_variable (time)", "ERROR 2702 - More than 1 time dimension found.", st.nc.time_dim);
  write_both(log_unit, "");
  write_both(log_unit, "Number of times: " + int_text(n_times));
  st.list.count = n_times;
  st.list.times.assign(static_cast<std::size_t>(n_times), 0.0);
  st.list.x_files.assign(static_cast<std::size_t>(n_times), "");
  st.list.y_files.assign(static_cast<std::size_t>(n_times), "");
  st.stress_times.assign(static_cast<std::size_t>(n_times), 0.0);
  core::console_line("Reading times.");
  // A file with no times is not read, as the list then has no storage to read into.
  if (n_times > 0) netcdf_check(nc_get_var_double(id, tv, st.list.times.data()), "nf90_get_var (time)");
  for (std::int32_t i = 1; i <= n_times; ++i) {
    const auto e = core::index0(i);
    write_both(log_unit, "Timestep " + int_text(i) + " time: " + real_text(st.list.times[e]));
    // Equal times are refused as well as falling ones.
    if (i >= 2 && st.list.times[e] - st.list.times[e - 1] <= 0) grid_fatal("ERROR 0115 - Time data not in ascending order.");
  }
  st.nc.time_var = tv;

  // A coordinate axis ("x" counting the columns, "y" the rows): its variable, dimension and
  // values.
  auto read_axis = [&](const std::string& axis, const std::string& name, const char* counted, int& var, int& dim) {
    const int v = find(name);
    if (v < 0) grid_fatal("ERROR 2701 - Unable to find " + axis + " variable " + trimmed(name) + " in .nc file.");
    var = v;
    const std::int32_t n = one_dim(v, "nf90_inquire_variable (" + axis + ")",
                                   "ERROR 2702 - More than 1 " + axis + "-coordinate dimension dimension found.", dim);
    write_both(log_unit, "");
    write_both(log_unit, std::string("Number of ") + counted + ": " + int_text(n));
    // Spacing and corner need two coordinates on each axis.
    if (n < 2) grid_fatal("ERROR 2704 - Netcdf " + axis + "-coordinates need at least two values to give the cell size.");
    core::console_line("Reading " + axis + " coords.");
    std::vector<double> values(static_cast<std::size_t>(n));
    netcdf_check(nc_get_var_double(id, v, values.data()), "nf90_get_var (" + axis + ")");
    return values;
  };

  const std::vector<double> xs = read_axis("x", x, "columns", st.nc.x_var, st.nc.x_dim);
  const auto cols = static_cast<std::int32_t>(xs.size());
  // The first gap is the cell size, and the other gaps are measured against it. With cells of 10,
  // a gap of 10.005 passes and one of 10.02 is refused.
  const double cell = xs[1] - xs[0];
  if (cell <= 0.0001) grid_fatal("ERROR 2704 - Netcdf x-coordinates are not ascending.");
  for (std::size_t i = 1; i < xs.size(); ++i)
    if (std::abs((xs[i] - xs[i - 1]) - cell) > 0.01) grid_fatal("ERROR 2704 - Netcdf x-coordinates are not raster as dx varies).");
  // The coordinates are cell centres, so the corner lies half a cell before the first: centres 5,
  // 15 and 25 give 5 - 10 / 2 = 0.
  st.grid_x0 = xs[0] - std::abs(xs[xs.size() - 1] - xs[xs.size() - 2]) / 2;
  st.grid_cell = cell;
  st.grid_m = cols;

  const std::vector<double> ys = read_axis("y", y, "rows", st.nc.y_var, st.nc.y_dim);
  const auto rows = static_cast<std::int32_t>(ys.size());
  // The y spacing must equal the x spacing, sign included, so coordinates listed from north to
  // south are refused. Row 1 is therefore the southernmost, as in the other grids.
  if (std::abs((ys[1] - ys[0]) - cell) > 0.001) grid_fatal("ERROR 2704 - Netcdf y-coordinate dy does not match dx.");
  for (std::size_t j = 1; j < ys.size(); ++j)
    if (std::abs((ys[j] - ys[j - 1]) - cell) > 0.01) grid_fatal("ERROR 2704 - Netcdf y-coordinates are not raster as dy varies).");
  st.grid_y0 = ys[0] - std::abs(ys[ys.size() - 1] - ys[ys.size() - 2]) / 2;
  st.grid_n = rows;

  for (int component = 1; component <= 2; ++component) {
    const std::string& wanted = component == 1 ? taux : tauy;
    const int v = find(wanted);
    if (v < 0)
      grid_fatal("ERROR 2701 - Unable to find stress " + std::string(component == 1 ? "x" : "y") +
                 " component variable " + trimmed(wanted) + " in .nc file.");
    (component == 1 ? st.nc.var1 : st.nc.var2) = v;
    const std::string label = component == 1 ? "nf90_inquire_variable (taux)" : "nf90_inquire_variable (tauy)";
    int nd = 0;
    netcdf_check(nc_inq_varndims(id, v, &nd), label);
    if (nd != 3)
      grid_fatal("ERROR 2703 - Expecting three " + std::string(component == 1 ? "taux" : "tauy") +
                 " dimensions (x,y,time), found " + int_text(nd) + " dimensions.");
    int dims[3] = {};
    netcdf_check(nc_inq_vardimid(id, v, dims), label);
    // netCDF lists the slowest dimension first: (time, y, x).
    bool bad = false;
    // The messages count dimensions from the fastest, so their 1st dimension is dims[2]. All three
    // are tested before stopping, so that one run reports every mismatch.
    if (dims[2] != st.nc.x_dim) {
      core::post_message(1, "ERROR 2725 - Expecting 1st dimension of tau grid to be x dimension.");
      bad = true;
    }
    if (dims[1] != st.nc.y_dim) {
      core::post_message(1, "ERROR 2725 - Expecting 2nd dimension of tau grid to be y dimension.");
      bad = true;
    }
    if (dims[0] != st.nc.time_dim) {
      core::post_message(1, "ERROR 2725 - Expecting 3rd dimension of tau grid to be time dimension.");
      bad = true;
    }
    if (bad) {
      write_both(log_unit, "");
      write_both(log_unit, "ERRORS Found, please check .klf or messages layer.");
      core::gis_exits();
    }
  }
  write_both(log_unit, "");
  write_both(log_unit, "Finished processing header information from .nc file");
}

// Reads one component at the current time of the state into a grid stored column by column. `grid`
// needs room for columns times rows values.
void kdrdncf_tau_get_grid(int log_unit, std::span<double> grid, std::int32_t columns, std::int32_t rows,
                          std::int32_t component) {
  StressState& st = stress_state();
  if (component != 1 && component != 2) should_not_be_here("[kdrdncf_tau_get_grid A]", log_unit);
  const int var = component == 1 ? st.nc.var1 : st.nc.var2;
  if (verbose()) write_both(log_unit, "Fetching tau grid from .nc file.");
  std::vector<double> row(static_cast<std::size_t>(columns));
  // Before a time has been selected the number is -1, and the first time is read.
  const auto t = core::index0(std::max(st.time_index, 1));
  for (std::int32_t j = 1; j <= rows; ++j) {
    // Positions follow the dimension order checked on opening: time, then y, then x. Each read
    // takes one row.
    const std::size_t start[3] = {t, core::index0(j), 0};
    const std::size_t count[3] = {1, 1, static_cast<std::size_t>(columns)};
    netcdf_check(nc_get_vara_double(st.nc.file_id, var, start, count, row.data()), "nf90_get_var (tau row)");
    // The row is spread over the columns: with 3 rows, the value at column 2 of row 1 goes to
    // element 3.
    for (std::int32_t i = 1; i <= columns; ++i)
      grid[core::index0(i) * static_cast<std::size_t>(rows) + core::index0(j)] = core::at1(row, i);
  }
  if (verbose()) write_both(log_unit, "Finished getting tau from .nc file.");
}

// Turns a vector from map axes to the axes of the model grid by rotating it through minus the grid
// angle, in radians. In a grid turned a quarter turn anticlockwise, (1, 0) becomes (0, -1).
void rotate_to_grid(real x, real y, real& gx, real& gy) {
  const double theta = geometry_control::domain_2d().angle;
  const double s = std::sin(-theta), c = std::cos(-theta);
  gx = static_cast<real>(x * c - y * s);
  gy = static_cast<real>(x * s + y * c);
}

// Loads time number `k`, counted from 1, and sets `time` to match. In a mode other than 1 or 2 the
// outputs are left as they were.
void stress_set_tau(int log_unit, std::int32_t k, real& time, std::span<real> tau_x, std::span<real> tau_y) {
  StressState& st = stress_state();
  const geometry_control::Domain2D& d = geometry_control::domain_2d();
  if (st.mode == 1) {
    if (k < 1 || k > st.global.n()) should_not_be_here("stress_set_tau[A]", log_unit);
    const auto e = core::index0(k);
    time = st.global.time[e];
    real gx = 0, gy = 0;
    // One rotation is enough, since every cell gets the same stress.
    rotate_to_grid(st.global.tau_x[e], st.global.tau_y[e], gx, gy);
    std::fill(tau_x.begin(), tau_x.end(), gx);
    std::fill(tau_y.begin(), tau_y.end(), gy);
  } else if (st.mode == 2) {
    if (k < 1 || k > st.list.count) should_not_be_here("stress_set_tau[A]", log_unit);
    const auto e = core::index0(k);
    time = static_cast<real>(st.list.times[e]);
    // Has to be set before the grids are read, because kdrdncf_tau_get_grid takes its time from
    // here and not from an argument.
    st.time_index = k;
    std::int32_t fx = st.list.format, fy = st.list.format;
    // Without rotation the components are independent and can be read straight into the outputs.
    // They are zeroed first, so a cell that receives no value has no stress.
    if (std::abs(d.angle) <= 0.00001) {
      std::fill(tau_x.begin(), tau_x.end(), real(0));
      read_bc_grid(st.list.x_files[e], log_unit, true, tau_x, fx, kGridBcTauX);
      std::fill(tau_y.begin(), tau_y.end(), real(0));
      read_bc_grid(st.list.y_files[e], log_unit, true, tau_y, fy, kGridBcTauY);
      return;
    }
    // Each rotated component mixes both originals, so both grids must be complete before the first
    // cell is turned.
    std::vector<real> ax(tau_x.size(), real(0)), ay(tau_y.size(), real(0));
    read_bc_grid(st.list.x_files[e], log_unit, true, ax, fx, kGridBcTauX);
    read_bc_grid(st.list.y_files[e], log_unit, true, ay, fy, kGridBcTauY);
    const auto nx = static_cast<std::size_t>(d.nx);
    // Cells outside the active rows and columns keep what the caller had in the outputs.
    for (int j = d.first_col; j <= d.last_col; ++j)
      for (int i = d.first_row; i <= d.last_row; ++i) {
        const std::size_t at = core::index0(j) * nx + core::index0(i);
        if (at >= tau_x.size() || at >= tau_y.size()) continue;
        rotate_to_grid(ax[at], ay[at], tau_x[at], tau_y[at]);
      }
  }
}

void grid_linterp(int log_unit, real t, real t1, real t2, std::span<real> out, std::span<const real> grid1,
                  std::span<const real> grid2) {
  // The shortest of the three spans sets the number of cells, so none is read or written past its
  // end.
  const std::size_t n = std::min({out.size(), grid1.size(), grid2.size()});
  if (t <= t1) {
    std::copy_n(grid1.begin(), n, out.begin());
  } else if (t >= t2) {
    std::copy_n(grid2.begin(), n, out.begin());
  } else {
    // Reached only when t lies strictly between t1 and t2; a gap this small would make the weight
    // unreliable.
    if (t2 - t1 < real(0.0001)) should_not_be_here("[grid_linterpA]", log_unit);
    // For t = 3 between 2 and 4 the weight is 0.5, so cells of 10 and 20 give 15.
    const real w = (t - t1) / (t2 - t1);
    for (std::size_t k = 0; k < n; ++k) out[k] = grid1[k] + (grid2[k] - grid1[k]) * w;
  }
}

namespace {

// Samples 0.. of a series at `time`, linear in time between them and held beyond the ends.
template <class Sample>
WindAtTime interpolate_in_time(std::span<const real> time, std::size_t m, Sample sample, double t) {
  if (m == 0) return {};
  // q ends at the last sample not later than t, or at 0 when t comes before them all. For times 0,
  // 1 and 3 and t = 2, q is 1 and the fraction is (2 - 1) / (3 - 1) = 0.5. Where times repeat, the
  // last of them is used, so the divisor is above zero.
  std::size_t q = 0;
  while (q + 1 < m && static_cast<double>(time[q + 1]) <= t) ++q;
  WindAtTime w = sample(q);
  const double t0 = static_cast<double>(time[q]);
  if (q + 1 < m && t > t0) {
    const WindAtTime b = sample(q + 1);
    const double f = (t - t0) / (static_cast<double>(time[q + 1]) - t0);
    // Speed is interpolated apart from the components. Halfway between 10 at 0 degrees and 10 at
    // 180 degrees the speed remains 10 while x falls to 0.
    w.speed += (b.speed - w.speed) * f;
    w.x += (b.x - w.x) * f;
    w.y += (b.y - w.y) * f;
  }
  return w;
}

// Directions are degrees anticlockwise from the x axis: 90 puts the whole speed in y.
WindAtTime wind_sample(real speed, real direction) {
  const double v = static_cast<double>(speed);
  const double theta = static_cast<double>(direction) * 3.14159265358979323846 / 180.0;
  return {v, v * std::cos(theta), v * std::sin(theta)};
}

// Sample q of gauge g's (from 1) curve.
WindAtTime gauge_sample(const StressState& st, std::int32_t g, std::size_t q) {
  // A gauge number, curve number or sample out of range gives an empty result, which covers cells
  // outside all polygons.
  if (g < 1 || static_cast<std::size_t>(g) > st.gauges.size()) return {};
  const std::int32_t k = core::at1(st.gauges, g).curve;
  if (k < 1 || static_cast<std::size_t>(k) > st.curves.size()) return {};
  const StressCurve& c = core::at1(st.curves, k);
  if (q >= c.speed.size() || q >= c.direction.size()) return {};
  return wind_sample(c.speed[q], c.direction[q]);
}

// Sample q at output cell (r, c): its polygon's gauge, or the inverse-distance mean of the
// gauges not null at q, weighted as the stress grids are.
WindAtTime spread_sample(const StressState& st, const OutputGrid& grid, int r, int c, std::size_t q) {
  if (st.spread_method == kPolygons) {
    const std::size_t at = grid.at(r, c);
    return at < st.spread_poly.size() ? gauge_sample(st, st.spread_poly[at], q) : WindAtTime{};
  }
  // A grid of one cell, centred on the wanted cell, lets the shared weighting routine serve a
  // single point. With cells of 10 and a centre at 25 its corner is 20, so its only centre is 25
  // again.
  OutputGrid one;
  one.n = one.m = 1;
  one.cell = grid.cell;
  one.x0 = grid.centre_x(c) - 0.5 * grid.cell;
  one.y0 = grid.centre_y(r) - 0.5 * grid.cell;
  std::vector<GaugePoint> points;
  std::vector<bool> null_now;
  for (const StressGauge& g : st.gauges) {
    points.push_back({static_cast<double>(g.x), static_cast<double>(g.y)});
    const StressCurve* k =
        g.curve >= 1 && static_cast<std::size_t>(g.curve) <= st.curves.size() ? &core::at1(st.curves, g.curve) : nullptr;
    // The flags are those of sample q, so a gauge that is null at one time still counts at the
    // others.
    null_now.push_back(k != nullptr && q < k->null.size() && k->null[q]);
  }
  IdwWeights w;
  w.all_gauges = st.spread_all;
  w.k = st.spread_points;
  w.clear_for(1);
  idw_weights(one, points, st.spread_distance, st.spread_exponent, null_now, w, "");
  // No gauge contributed, so there is nothing to average. Written this way round, the test also
  // catches a sum that is not a number.
  if (!(w.sum[0] > 0.0)) return {};
  WindAtTime sum;
  const auto add = [&](std::int32_t g, double weight) {
    const WindAtTime v = gauge_sample(st, g, q);
    sum.speed += weight * v.speed, sum.x += weight * v.x, sum.y += weight * v.y;
  };
  // The weights are laid out in one of two ways: by gauge number, or by slot with the gauge number
  // stored beside the weight. With one cell, both start at element 0.
  if (w.all_gauges) {
    for (std::int32_t g = 1; g <= w.k; ++g) add(g, w.weight[core::index0(g)]);
  } else {
    for (std::int32_t s = 1; s <= w.count[0]; ++s) add(w.gauge[core::index0(s)], w.weight[core::index0(s)]);
  }
  // Weights of 1 and 3 on speeds of 8 and 4 give (8 + 12) / 4 = 5.
  return {sum.speed / w.sum[0], sum.x / w.sum[0], sum.y / w.sum[0]};
}

WindAtTime wind_at_time(std::span<const real> time, std::span<const real> speed, std::span<const real> direction,
                        double t) {
  // Samples that lack a time, speed or direction at the end are left out.
  const std::size_t m = std::min({time.size(), speed.size(), direction.size()});
  return interpolate_in_time(time, m, [&](std::size_t q) { return wind_sample(speed[q], direction[q]); }, t);
}

}  // namespace

// Gives the wind at a map position and time. A global wind ignores the position; otherwise the
// cell is located and its gauges are interpolated in time.
WindAtTime stress_wind_at(double x, double y, double t) {
  const StressState& st = stress_state();
  if (st.global_wind) return wind_at_time(st.global.time, st.global.speed, st.global.direction, t);
  // Stress grids supplied by the user have no wind curves behind them, so the result is empty.
  if (st.spread_method == 0 || st.curves.empty() || st.grid_cell <= 0.0) return {};
  OutputGrid grid;
  grid.n = st.grid_n, grid.m = st.grid_m, grid.x0 = st.grid_x0, grid.y0 = st.grid_y0, grid.cell = st.grid_cell;
  // With a corner at 100 and cells of 10, x = 125 falls in column 3. Rounding down matters left of
  // the grid: x = 95 gives column 0 and is refused, where cutting off the fraction would give
  // column 1.
  const int c = static_cast<int>(std::floor((x - grid.x0) / grid.cell)) + 1;
  const int r = static_cast<int>(std::floor((y - grid.y0) / grid.cell)) + 1;
  if (c < 1 || r < 1 || c > grid.m || r > grid.n) return {};
  const StressCurve& first = st.curves.front();
  // The spreading is repeated for the samples on either side of t, and the results are then
  // interpolated. The times of the first curve serve for all gauges, as read_stress_file has
  // checked that they agree.
  return interpolate_in_time(first.time, first.time.size(), [&](std::size_t q) { return spread_sample(st, grid, r, c, q); }, t);
}

void rainfall_control_hook(const std::string& file, int log_unit, commands::RainfallGridList& list) {
  read_rainfall_control_file(file, log_unit, list);
}

// Returns false and leaves the arguments alone when no NetCDF file is open, even if the state
// holds geometry from raster output.
bool stress_geometry(std::int32_t& ncols, std::int32_t& nrows, double& xll, double& yll, double& cell) {
  const StressState& st = stress_state();
  if (st.nc.file_id < 0) return false;
  ncols = st.grid_m;
  nrows = st.grid_n;
  xll = st.grid_x0;
  yll = st.grid_y0;
  cell = st.grid_cell;
  return true;
}

void stress_fetch(int log_unit, std::span<double> grid, int ncols, int nrows, int component) {
  kdrdncf_tau_get_grid(log_unit, grid, ncols, nrows, component);
}

}  // namespace kivran::gridded_inputs
