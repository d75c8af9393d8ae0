/*
 * Finds the origin, rotation, cell size and cell counts of a 2D domain's grid and stores them in
 * its DomainGrid. A reader fills the record first, from a geometry control file, a legacy geometry
 * file, a parent grid or a quadtree mesh. complete_grid then turns extents into counts, settles
 * the rotation and derives the remaining sizes. The readers leave the rotation in degrees and
 * complete_grid leaves it in radians, so a nested grid needs its parent completed first. Flags and
 * limits that span the domains are gathered in the shared GridRunState.
 */
#include "stages/dimension_pass.h"

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "boundaries_2d/framed_records.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "commands/pass3_subdomain.h"
#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/not_available.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/gis_messages_layer.h"
#include "quadtree_setup/qt_setup.h"
#include "kivran/module_reset.h"
#include "stages/setup_s2.h"
#include "run_state/workspace_services.h"

namespace kivran::stages {

namespace rs = kivran::run_state;

namespace {

using core::str_contains_nocase;
// Degrees in one radian: multiplying turns radians into degrees, dividing turns them back.
constexpr double kDegrees = 180.0 / std::numbers::pi;
const char* const kEndOfFile = "ERROR 2193 - Unexpected end of file encountered during model setup.";

// The log unit of the control file being read, shared by the echo helpers below; 0 or less means
// console only.
int g_log = 0;

void log_text(std::string_view text) {
  if (g_log > 0)
    if (core::UnitFile* f = core::unit_file(g_log)) f->write_text(text);
}

// Completes the open "out > " line.
void react(const std::string& text) {
  // Console and log are both in the middle of a line here, left open by echo, so the text lands
  // behind the command it answers.
  core::console_line(text);
  if (g_log > 0) rs::s2_log_line(g_log, text);
}

void echo(const control_passes::CommandLine& c) {
  // The raw line is written whole, but the "out > " part has no line end. Whoever handles the
  // command has to finish it, with react or with a bare console_line.
  core::write_console_and_log(g_log, "kgc>> " + std::string(core::trim(c.raw)));
  const std::string out = "out > " + c.command + "...";
  core::console_text(out);
  log_text(out);
}

bool echoed_command(const std::string& c) {
  // The words are looked for anywhere in the command, in either case. The list does more than
  // choose what is shown: an echoed command that no branch of read_kgc_dimensions handles ends the
  // run as misspelled, while one outside the list is passed over silently.
  for (const char* w : {"ORIGIN", "ORIENTATION", "CELL SIZE", "GRID SIZE (X,Y)", "GRID SIZE (N,M)", "READ KGF",
                        "READ FILE", "READ GRID LOCATION", "IF SCENARIO", "IF EVENT", "ELSE", "END IF"})
    if (str_contains_nocase(c, w)) return true;
  return core::is_read_gis_command(c, "LOCATION");
}

// Reads `count` reals from a value by list-directed reading: too few is the end-of-file
// error, an unreadable one the command's own.
std::vector<double> read_reals(const std::string& value, std::size_t count, std::string_view error) {
  const std::vector<std::string> items = core::free_form_items(value);
  // The loop below indexes items up to count, so it relies on s2_fatal not returning. Items beyond
  // count are ignored.
  if (items.size() < count) rs::s2_fatal(kEndOfFile);
  std::vector<double> v(count);
  // The isfinite test also refuses text that parses as infinity or not-a-number, which would
  // otherwise spread into every coordinate.
  for (std::size_t k = 0; k < count; ++k)
    if (!core::parse_real(items[k], v[k]) || !std::isfinite(v[k])) rs::s2_fatal(error);
  return v;
}

std::string fixed(double v, int decimals, std::size_t width) {
  return core::pad_left(core::format_fixed(v, decimals), width);
}

// The header of an ASCII grid places the grid; its cell size is not the model's.
void read_grid_location(rs::DomainGrid& g, const std::string& folder, const std::string& value) {
  const std::string path = core::path_join(folder, value);
  int unit = 0;
  core::open_unit(unit, "I ", path, 0);
  core::UnitFile* f = core::unit_file(unit);
  // The start values stand for "not given": a key that never turns up leaves its value where the
  // check after the loop refuses it.
  double ncols = 0, nrows = 0, xll = -99999, yll = -99999, cellsize = -1;
  int line_no = 0;
  for (;;) {
    std::string line;
    // The header ends only at a line without a known key, so a file that stops straight after its
    // header is an end-of-file error too.
    if (f == nullptr || !f->read_line(line)) rs::s2_fatal(kEndOfFile);
    ++line_no;
    double* target = nullptr;
    std::string after;
    // The keys may come in any order, and a repeated key overwrites the earlier value.
    for (auto [key, t] : {std::pair{"ncols", &ncols}, std::pair{"nrows", &nrows}, std::pair{"xllcorner", &xll},
                          std::pair{"yllcorner", &yll}, std::pair{"cellsize", &cellsize}}) {
      if (core::text_after_keyword(line, key, after)) {
        target = t;
        break;
      }
    }
    // The first line that starts no known key, normally the first row of data, ends the header.
    if (target == nullptr) break;
    const std::vector<std::string> items = core::free_form_items(after);
    if (items.empty() || !core::parse_real(items[0], *target)) rs::s2_fatal(kEndOfFile);
  }
  core::close_unit(unit);
  if (line_no >= 101)
    rs::s2_fatal("ERROR 2346 - Failed to find header information in ASCII grid file [Location].  Check format of file.");
  // Corners are compared with their start value within 0.1, so a real corner at about -99999 would
  // also count as missing.
  if (cellsize <= 0 || xll + 99999 < 0.1 || yll + 99999 < 0.1 || ncols < 1 || nrows < 1)
    rs::s2_fatal("ERROR 2347 - Insufficient header information in ASCII grid file [Location].  Check format of file.");
  g.x0 = xll;
  g.y0 = yll;
  g.rotation = 0.0;
  // The grid file's cell size is used only for the extents. 200 columns of 5 give 1000, which
  // complete_grid divides by the model's own cell size: with cells of 10 that makes 100 columns.
  g.x_extent = ncols * cellsize;
  g.y_extent = nrows * cellsize;
  react("bottom left corner set to " + fixed(g.x0, 5, 18) + "," + fixed(g.y0, 5, 18));
}

// The first line, polyline or region of a grid-location layer that takes part places the
// grid: its first vertex is the origin and its second (a region's fourth) the direction of
// the x axis; a region's sides also give the extents. Other objects are passed over with
// message 2089.
void read_location_layer(rs::DomainGrid& g, const std::string& folder, const std::string& value) {
  const std::string path = core::path_join(folder, value);
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  const bool ignored_is_error = commands::control_settings().extras.gis_supported_object_ignored_error;
  // A failed open (id of 0 or less) skips the loop. Otherwise it runs until a shape has placed the
  // grid or the layer has no more data.
  while (id > 0 && !gis::gis_layer_table()[id].end_of_data) {
    gis::GisObject obj;
    if (!gis::gisObjectType(id, obj)) continue;
    std::string record;
    const bool takes_part = gis::gisReadRecord(id, obj, record, gis::kMaxRecordText);
    const bool shape = obj.is_line || obj.is_pline || obj.is_pline_multiple || obj.is_region;
    int n = 0, first_n = 0;
    double xc = 0, yc = 0, angle = 0, length = 0;
    std::vector<double> fx, fy;
    // Every part is read, even of an object that is then passed over, before the tests below are
    // made. Only the first part's vertices are kept, since later parts overwrite x and y.
    for (int part = 1; part <= obj.n_sections; ++part) {
      gis::gisReadObject(id, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, true);
      if (part == 1) {
        first_n = n;
        fx.assign(x.begin(), x.begin() + std::max(n, 0));
        fy.assign(y.begin(), y.begin() + std::max(n, 0));
      }
    }
    if (!takes_part) continue;
    if (!shape) {
      const std::string kind(core::trim(obj.type_name.substr(0, std::min<std::size_t>(obj.type_name.size(), 24))));
      const std::string text = "2089 - Object ignored.  Looking for first Line, Polyline or Region in 2d_loc layer.";
      // An object without vertices has no position to show, so its message is posted with
      // kNoLocation.
      const double mx = first_n > 0 ? fx[0] : core::kNoLocation, my = first_n > 0 ? fy[0] : core::kNoLocation;
      core::post_message(1, (ignored_is_error ? "ERROR " : "WARNING ") + text, "GIS Object = " + kind, {}, mx, my);
      if (ignored_is_error) core::gis_exits();
      continue;
    }
    // Index of the vertex that gives the x direction, counted from 0. A line therefore needs at
    // least 2 vertices and a region at least 4, which the next test makes sure of.
    const std::size_t second = obj.is_region ? 3 : 1;
    if (first_n <= static_cast<int>(second))
      rs::s2_fatal("ERROR 2181 - Reading line in 2d_loc .mif file.");
    g.x0 = fx[0];
    g.y0 = fy[0];
    g.second_x = fx[second];
    g.second_y = fy[second];
    if (obj.is_region) {
      // The side from the first to the fourth vertex is the x extent, the side from the first to
      // the second the y extent. Corners (0,0), (0,50), (100,50), (100,0) give 100 by 50.
      g.x_extent = std::hypot(fx[3] - fx[0], fy[3] - fy[0]);
      g.y_extent = std::hypot(fx[1] - fx[0], fy[1] - fy[0]);
    }
    // Makes complete_grid work out the rotation from the two points in place of any angle in the
    // record.
    g.use_second_point = true;
    react("found first line - see below for grid location");
    break;
  }
  gis::gisCloseLayer(id);
}

// Gives the grammar policy a one-text form of s2_fatal, which is elsewhere called with a second
// text as well.
void kgc_fatal_text(std::string_view text) { rs::s2_fatal(text); }

control_passes::BlockGrammarPolicy dimension_policy() {
  control_passes::BlockGrammarPolicy p;
  // The walker only hands commands back; the loop in read_kgc_dimensions calls include,
  // open_condition and end_if_or_else itself.
  p.walker_dispatches = false;
  p.read_override_files = false;
  p.misplaced_full_report = false;
  p.misplaced_no_level = "[20a].";
  p.misplaced_wrong_level = "[21a].";
  p.else_skip_names_slot = true;
  p.check_balance_at_end = false;  // the layer scan checks the same file
  p.pauses = false;
  p.fatal_message = &kgc_fatal_text;
  return p;
}

}  // namespace

// Puts the log unit back to 0 when the modules are reset, so the helpers do not write to a unit of
// an earlier run.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_log = 0; });

void read_kgc_dimensions(rs::DomainGrid& g, int log_unit) {
  g_log = log_unit;
  rs::GridRunState& run = rs::grid_run_state();
  const std::string file = g.geometry_file;
  const std::string folder = std::string(core::trim(core::path_folder(file)));
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  // Cleared so that complete_grid sees extents only if a command of this file sets them.
  g.x_extent = g.y_extent = 0.0;

  // The control files' include stack is shared with the other passes; it is handed back.
  const control_passes::ControlFileStack saved = control_passes::control_file_stack();
  // The walker starts from an empty stack with this file as its main unit. The saved copy goes
  // back after the loop, so an early return added in between would leave the other passes with the
  // wrong stack.
  control_passes::control_file_stack().reset();
  control_passes::control_file_stack().main_unit = unit;
  control_passes::BlockGrammarWalker walker(dimension_policy(), control_passes::WalkContext{folder, {}, log_unit});
  walker.start_scan();

  control_passes::CommandLine c;
  while (walker.next(c)) {
    const std::string& cmd = c.command;
    const bool echoed = echoed_command(cmd);
    if (echoed) echo(c);
    if (!cmd.empty() && cmd.front() == '#') continue;
    // The order of the branches matters because the names are matched as parts of the command.
    // "READ GRID LOCATION" also contains "READ GRID", and "GRID SIZE (X,Y)" also contains "GRID
    // SIZE", so the longer names must be tested before the shorter ones.
    if (str_contains_nocase(cmd, "READ GRID LOCATION")) {
      read_grid_location(g, folder, c.value);
    } else if (core::is_read_gis_command(cmd, "LOCATION")) {
      read_location_layer(g, folder, c.value);
    } else if (str_contains_nocase(cmd, "ORIGIN")) {
      const auto v = read_reals(c.value, 2, "ERROR 2182 - Reading parameter values for an \"Origin\" command.");
      g.x0 = v[0];
      g.y0 = v[1];
      react("bottom left corner set to " + fixed(g.x0, 5, 18) + "," + fixed(g.y0, 5, 18));
    } else if (str_contains_nocase(cmd, "ORIENTATION")) {
      const std::string_view err = "ERROR 2183 - Reading parameter values for an \"Orientation\" command.";
      if (str_contains_nocase(cmd, "ANGLE")) {
        g.rotation = read_reals(c.value, 1, err)[0];
      } else {
        const auto v = read_reals(c.value, 2, err);
        g.second_x = v[0];
        // Only stored here; the angle follows in complete_grid, so an origin given further down
        // the file still counts.
        g.second_y = v[1];
        g.use_second_point = true;
      }
      react("see below for calculated angle");
    } else if (str_contains_nocase(cmd, "CELL SIZE")) {
      const std::string_view err = "ERROR 2184 - Reading parameter values for a \"Cell Size\" command.";
      const double v = read_reals(c.value, 1, err)[0];
      // A grid of cells without size would divide by zero further on.
      if (!(v > 0.0)) rs::s2_fatal(err, "Cell Size = " + core::format_shortest(v) + " must be above 0.");
      // Cells are square: the one value serves both directions.
      g.cell = g.cell_x = g.cell_y = v;
      g.cell_given = true;
      react("set to" + fixed(v, 3, 8));
    } else if (str_contains_nocase(cmd, "GRID SIZE (X,Y)")) {
      const auto v =
          read_reals(c.value, 2, "ERROR 2185 - Reading parameter values for a \"Grid Size (X,Y)\" command.");
      g.x_extent = v[0];
      g.y_extent = v[1];
      react("see below for calculated size");
    } else if (str_contains_nocase(cmd, "GRID SIZE (N,M)")) {
      const std::string_view err = "ERROR 2186 - Reading parameter values for a \"Grid Size (N,M)\" command.";
      const std::vector<std::string> items = core::free_form_items(c.value);
      if (items.size() < 2) rs::s2_fatal(kEndOfFile);
      std::int64_t n = 0, m = 0;
      if (!core::parse_int(items[0], n) || !core::parse_int(items[1], m)) rs::s2_fatal(err);
      g.n = static_cast<std::int32_t>(n);
      g.m = static_cast<std::int32_t>(m);
      // Zero extents make complete_grid keep the counts just read; extents left from an earlier
      // command would replace them.
      g.x_extent = g.y_extent = 0.0;
      react("check below for correct size");
    } else if (str_contains_nocase(cmd, "GRID SIZE")) {
      // A bare "Grid Size" is not in the echo list, so it is echoed here to show the user which
      // line the error is about.
      echo(c);
      core::console_line();
      rs::s2_fatal("ERROR 2482 - (X,Y) or (N,M) after \"Grid Size\" Command.");
    } else if (str_contains_nocase(cmd, "READ FILE")) {
      core::console_line();
      walker.include(c, false);
    } else if (str_contains_nocase(cmd, "READ KGF")) {
      core::console_line();
      read_kgf_dimensions(g, core::path_join(folder, c.value), std::string(core::trim(cmd)), log_unit);
    } else if (str_contains_nocase(cmd, "SOIL")) {
      g.soils = true;
      run.cell_sources_present = true;
    } else if (core::is_read_gis_command(cmd, "FC SHAPE") || core::is_read_gis_command(cmd, "LAYERED FC SHAPE")) {
      // With the GPU solver on, a flow-constriction shape sets only the run's flag and leaves the
      // domain's own as it was. The CWF branch below clears the domain's flag with either solver.
      if (!run.gpu_solver_on) g.no_constrictions = false;
      run.constrictions_present = true;
    } else if (str_contains_nocase(cmd, "SET") || str_contains_nocase(cmd, "READ MI") ||
               str_contains_nocase(cmd, "READ GIS") || str_contains_nocase(cmd, "READ ROWCOL") ||
               str_contains_nocase(cmd, "READ GRID") || str_contains_nocase(cmd, "READ TIN")) {
      // The layers themselves are not read in this pass; their commands are only searched for
      // names that switch a feature on for the run.
      if (str_contains_nocase(cmd, "CWF")) {
        run.constrictions_present = true;
        run.cwf_layers_present = true;
        g.no_constrictions = false;
      } else if (str_contains_nocase(cmd, "WrF") && (run.solver_select == 2 || run.solver_select == 3)) {
        run.weir_factors_present = true;
      }
    } else if (control_passes::opens_if_block(cmd)) {
      core::console_line();
      walker.open_condition(c);
    } else if (str_contains_nocase(cmd, "END IF") || str_contains_nocase(cmd, "ELSE")) {
      core::console_line();
      walker.end_if_or_else(c);
    } else if (echoed) {
      core::console_line("misspelled or unrecognisable command");
      rs::s2_fatal("ERROR 2175 - Misspelled or unrecognisable command.", "Line: " + std::string(core::trim(c.raw)));
    }
  }
  // Hands the include stack back to the pass that was using it.
  control_passes::control_file_stack() = saved;
  core::close_unit(unit);
  // Without a cell size the grid has no dimensions at all.
  if (!g.cell_given)
    rs::s2_fatal("ERROR 2992 - No \"Cell Size\" command found for 2D domain " + std::string(core::trim(g.label)) +
                 " in " + file + ".",
             "A cell size above 0 is required.");
}

namespace {

// The dimension records of a legacy geometry file: two titles, N and M, the origin, the cell
// size (not used), the rotation and a second point; with `flags`, then the five flags of the
// file, of which the third to fifth are kept. The rotation is worked out again from the
// second point when the grid is completed.
void read_kgf_header(rs::DomainGrid& g, const std::string& path, bool flags, const std::string& read_error) {
  int unit = 0;
  core::open_unit(unit, "UI", path, 0);
  boundaries_2d::FramedReader r(core::unit_file(unit));
  char title[80];
  std::int32_t nm[2] = {0, 0};
  real v[6] = {};
  std::int32_t f[5] = {0, 0, 0, 0, 0};
  // The reads are chained, so the first record that fails stops the rest. The length of the third
  // kind of record follows the size of real, which ties the file to the precision of the build.
  const bool ok = r.read_exact(80, title) == boundaries_2d::RecordStatus::ok &&
                  r.read_exact(80, title) == boundaries_2d::RecordStatus::ok &&
                  r.read_exact(8, nm) == boundaries_2d::RecordStatus::ok &&
                  r.read_exact(sizeof v, v) == boundaries_2d::RecordStatus::ok &&
                  (!flags || r.read_exact(sizeof f, f) == boundaries_2d::RecordStatus::ok);
  // Closed before the result is looked at, so the unit is released on failure as well.
  core::close_unit(unit);
  if (!ok) rs::s2_fatal(read_error);
  g.n = nm[0];
  g.m = nm[1];
  g.x0 = static_cast<double>(v[0]);
  g.y0 = static_cast<double>(v[1]);
  g.rotation = static_cast<double>(v[3]);
  g.second_x = static_cast<double>(v[4]);
  g.second_y = static_cast<double>(v[5]);
  g.use_second_point = true;
  if (flags) g.legacy_flags = {f[2], f[3], f[4]};
}

}  // namespace

void read_kgf_dimensions(rs::DomainGrid& g, const std::string& path, const std::string& command, int log_unit) {
  rs::s2_log_line(log_unit, "");
  rs::s2_log_line(log_unit, "Opening " + command + " File: " + path);
  rs::s2_log_line(log_unit, "Reading " + command + " File: " + path);
  // Only the dimensions are taken; the cell size still has to come from a "Cell Size" command,
  // which read_kgc_dimensions insists on at its end.
  read_kgf_header(g, path, false, "ERROR 2188 - Reading data from the KGF file.");
}

void read_legacy_geometry_dimensions(rs::DomainGrid& g, double cell_size) {
  const std::string file = std::string(core::trim(g.geometry_file));
  read_kgf_header(g, file, true, "Reading dimension lines of geometry file " + file);
  // The file's own cell size is skipped, so the caller must supply one. Written as a negated
  // comparison, the test refuses not-a-number along with 0 and below.
  if (!(cell_size > 0.0))
    rs::s2_fatal("ERROR 2992 - No \"Cell Size\" command found for 2D domain " + std::string(core::trim(g.label)) +
                 " in " + file + ".",
             "A cell size above 0 is required.");
  g.cell = g.cell_x = g.cell_y = cell_size;
  g.cell_given = true;
}

void derive_nested_grid(rs::DomainGrid& g, const rs::DomainGrid& p, const std::string& region_layer) {
  // A reduction factor given in the control file belongs to the quadtree mesh.
  if (g.reduction_factor > 0.0001)
    rs::s2_fatal("Should not be here - Cell Size Reduction Factor not compatible with Quadtree solver.");
  const double f = 2.0;
  g.reduction_factor = f;
  // With f = 2 this is 0.5, so the origin moves by a quarter of a parent cell along each axis. For
  // parent cells of 10 that is 2.5, half of a nested cell of 5.
  const double c = 1.0 - 1.0 / f;
  const double s = c * 0.5 * p.cell_y;
  const double t = c * 0.5 * p.cell_x;
  // In radians, as complete_grid left it. A parent not yet completed would still hold degrees and
  // turn the offset wrongly.
  const double th = p.rotation;
  g.x0 = p.x0 + t * std::cos(th) - s * std::sin(th);
  g.y0 = p.y0 + t * std::sin(th) + s * std::cos(th);
  if (!core::str_is_blank(region_layer)) {
    // The region replaces the shifted origin and gives extents, from which complete_grid works out
    // the counts.
    const commands::SubdomainExtent e =
        commands::subdomain_extent(region_layer, {p.x0, p.y0, th, p.cell_x, p.cell_y}, f);
    g.x0 = e.x;
    g.y0 = e.y;
    g.x_extent = e.width;
    g.y_extent = e.height;
    g.parent_offsets = {e.first_row, e.first_col, e.row_offset, e.col_offset};
  } else {
    // A parent of 10 rows gives 2 * 10 - 2 = 18 rows. The extents are zeroed so that these counts
    // stand.
    g.n = static_cast<std::int32_t>(f * p.n - 2);
    g.m = static_cast<std::int32_t>(f * p.m - 2);
    g.x_extent = g.y_extent = 0.0;
    // Over the whole parent: from its first row and column, so no cell numbers to take off.
    g.parent_offsets = {1, 1, 0, 0};
  }
  g.cell = g.cell_x = g.cell_y = p.cell / f;
  g.cell_given = true;
  // Back to degrees, because complete_grid divides by kDegrees once more for this grid.
  g.rotation = p.rotation * kDegrees;
  g.geometry_file = p.geometry_file;
  g.soils = p.soils;
  g.no_constrictions = p.no_constrictions;
  g.use_second_point = false;
}

void read_quadtree_dimensions(rs::DomainGrid& g, int log_unit) {
  // The scan fills the quadtree model, and everything below is read from it, so it has to run
  // first.
  quadtree_setup::scan_kgc(2, log_unit, g.geometry_file);
  const cell_selection::QtModel& q = cell_selection::qt_model();
  const cell_selection::QtOptions& o = q.options;
  rs::GridRunState& run = rs::grid_run_state();
  if (o.has_soil) {
    g.soils = true;
    run.cell_sources_present = true;
  }
  if (o.has_cwf || o.has_lfc) {
    run.constrictions_present = true;
    g.no_constrictions = false;
  }
  if (o.has_cwf) run.cwf_layers_present = true;
  if (o.has_wrf) run.weir_factors_present = true;
  const cell_selection::QtLevel& base = q.level(1);
  g.x0 = base.x0;
  g.y0 = base.y0;
  g.cell = g.cell_x = g.cell_y = base.cell_size;
  // The 4 extra rows and columns are counted as part of the grid, and complete_grid pads by 4
  // again: 50 base rows give n = 54 and padded_rows = 58.
  g.n = base.n + 4;
  g.m = base.m + 4;
  g.rotation = q.angle_degrees;
  // The mesh already supplies its angle; a second point left set would make complete_grid replace
  // it.
  g.use_second_point = false;
  g.x_extent = g.y_extent = 0.0;
  g.outline.clear();
  // With an outline present, complete_grid takes the view from these corners and not from the
  // grid's own four.
  for (std::size_t k = 0; k < q.corner_x.size(); ++k) g.outline.push_back({q.corner_x[k], q.corner_y[k]});
}

void complete_grid(rs::DomainGrid& g, int domain, bool from_kgc, int log_unit) {
  rs::GridRunState& run = rs::grid_run_state();
  const std::string label = core::pad(g.label, 12);
  if (from_kgc) {
    // Both extents must be given for the counts to be worked out from them. The result is rounded
    // to the nearest whole cell: 1004 over cells of 10 gives 100, and 1006 gives 101.
    if (g.x_extent > 0.001 && g.y_extent > 0.001) {
      g.n = static_cast<std::int32_t>(std::lround(g.y_extent / g.cell_y));
      g.m = static_cast<std::int32_t>(std::lround(g.x_extent / g.cell_x));
    }
    // A file that gives neither extents nor counts ends up with a grid of at least one cell.
    g.n = std::max(g.n, 1);
    g.m = std::max(g.m, 1);
    core::write_console_and_log(log_unit, label + ": Grid Dimensions (N,M): " +
                                              std::string(core::trim(core::int_to_text(g.n))) + "," +
                                              std::string(core::trim(core::int_to_text(g.m))));
    g.legacy_flags = {1, 0, 0};
  }
  g.digits_n = static_cast<std::int32_t>(std::to_string(g.n).size());
  g.digits_m = static_cast<std::int32_t>(std::to_string(g.m).size());
  g.half_cell = 0.5 * g.cell;
  g.far_distance = 100.0 * g.half_cell;
  run.smallest_half_cell = std::min(run.smallest_half_cell, g.half_cell);
  run.far_distance = 100.0 * run.smallest_half_cell;
  // Two border cells lie on every side, so 10 rows take numbers 3 to 12 out of 14.
  g.first_row = g.first_col = 3;
  g.last_row = g.n + 2;
  g.last_col = g.m + 2;
  g.padded_rows = g.n + 4;
  g.padded_cols = g.m + 4;
  if (g.use_second_point) {
    const double dx = g.second_x - g.x0;
    const double dy = g.second_y - g.y0;
    // Only a second point on the origin leaves the direction undefined: a point due north
    // or south has a direction as much as one due east.
    g.rotation = (std::abs(dx) > 0.000001 || std::abs(dy) > 0.000001) ? std::atan2(dy, dx) * kDegrees : 0.0;
  }
  core::write_console_and_log(log_unit, label + ": Geographic Origin:" + fixed(g.x0, 3, 16) + fixed(g.y0, 3, 16));
  core::write_console_and_log(log_unit, label + ": Geographic Rotation Angle:" + fixed(g.rotation, 6, 11));
  // Domain 1 starts the maximum afresh, so the domains have to be completed from 1 upward. The
  // value is taken in degrees, before the conversion below.
  run.largest_rotation = domain == 1 ? g.rotation : std::max(run.largest_rotation, g.rotation);
  // From here on the angle is in radians. Completing a grid again without refilling its rotation
  // would convert it twice.
  g.rotation /= kDegrees;
  // One cell along the grid's x axis is (step_x, step_y), and one along its y axis is (-step_y,
  // step_x).
  g.step_x = g.cell * std::cos(g.rotation);
  g.step_y = g.cell * std::sin(g.rotation);
  // The corner opposite the origin: m cells along x and n along y. With m = 4, n = 2, cells of 10
  // and a turn of 90 degrees it lies 20 below x0 and 40 above y0.
  const double fx = g.x0 + g.m * g.step_x - g.n * g.step_y;
  const double fy = g.y0 + g.m * g.step_y + g.n * g.step_x;
  run.message_x = std::max(run.message_x, fx);
  run.message_y = std::max(run.message_y, fy);
  run.message_size = std::max(run.message_size, g.cell);
  // Messages without a location of their own go beyond the far corner of every domain so
  // far, one cell size apart.
  gis::GisSettings& gs = gis::gis_settings();
  gs.default_message_x = std::max(gs.default_message_x, run.message_x);
  gs.default_message_y = std::max(gs.default_message_y, run.message_y);
  // The workspace opens on every corner of every domain, or of the mesh it holds.
  std::vector<std::array<double, 2>> view = g.outline;
  if (view.empty())
    view = {{g.x0, g.y0}, {g.x0 + g.m * g.step_x, g.y0 + g.m * g.step_y}, {g.x0 - g.n * g.step_y, g.y0 + g.n * g.step_x}, {fx, fy}};
  for (const auto& [cx, cy] : view) {
    // The limits only ever widen, so after the last domain they enclose the corners of all of
    // them.
    gs.model_x_min = std::min(gs.model_x_min, cx), gs.model_x_max = std::max(gs.model_x_max, cx);
    gs.model_y_min = std::min(gs.model_y_min, cy), gs.model_y_max = std::max(gs.model_y_max, cy);
  }
  gis::MessagesLayerState& ml = gis::messages_layer_state();
  ml.unlocated_spacing = std::max(ml.unlocated_spacing, run.message_size);
}

}  // namespace kivran::stages
