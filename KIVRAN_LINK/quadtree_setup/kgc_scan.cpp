// The scan of a quadtree model's geometry control file ahead of its reading: where the base
// grid lies (stage 1), and which optional inputs the model uses with the counts their
// storage is sized by (stage 2). Only the commands below are acted on; the file's includes
// and blocks are followed as every control file's are.

#include <algorithm>
#include <cmath>
#include <utility>

#include "cell_selection/qt_elements.h"
#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "control_passes/block_grammar.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/quadtree_messages.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"
#include "elevation/geometry_layer_reader.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_settings.h"
#include "gridded_inputs/raster_grids.h"
#include "kivran/module_reset.h"
#include "quadtree_setup/qt_setup.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;
using core::str_contains_nocase;

// Walks the control file from top to bottom and hands each nonblank command to the handler of the
// requested stage. Stage 1 gathers origin, orientation and size in the model's kgc_grid, and works
// out the angle and the sizes given by row and column counts after the walk, so these commands may
// come in any order. Stage 2 raises option flags in the model and runs the layer counts level by
// level, so the model's levels must be set up before it. Its totals add up in the one record
// returned here, which lives for the whole process and is zeroed by the module reset.
KgcScanCounts& kgc_scan_counts() {
  static KgcScanCounts c;
  return c;
}

namespace {

// The constant exists for its initialiser, which registers the reset when the program loads. The
// scan itself never zeroes the totals, so a new model depends on this reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { kgc_scan_counts() = KgcScanCounts{}; });

// State for one walk, passed to the handlers. The line is overwritten for each command, while the
// folder stays that of the main .kgc, so relative layer and grid names are joined to that folder
// throughout.
struct Scan {
  int stage = 1;
  int log_unit = 0;
  std::string folder;
  control_passes::CommandLine line;
};

// Matches the word anywhere in the command, ignoring case. The if chains below therefore depend on
// their order: a longer phrase has to be tested before a shorter one that it contains.
bool has(const Scan& s, std::string_view w) { return str_contains_nocase(s.line.command, w); }

// The value's first `count` numbers; ERROR 2824 when one cannot be read or too few are given.
std::vector<double> numbers(const Scan& s, std::size_t count) {
  const std::vector<std::string> items = core::free_form_items(s.line.value);
  const std::string detail = "Line = " + core::trimmed(s.line.raw);
  std::vector<double> v;
  for (std::size_t k = 0; k < count; ++k) {
    // With count 2 and a single item on the line, item 0 is read and the scan stops at k = 1.
    // Items beyond the count are never looked at.
    if (k >= items.size() || core::str_is_blank(items[k]))
      setup_fatal("ERROR 2824 - Unexpected end of line while processing Quadtree .kgc line:", detail);
    double x = 0;
    if (!core::text_to_real8(items[k], x)) setup_fatal("ERROR 2824 - Processing Quadtree .kgc line:", detail);
    v.push_back(x);
  }
  return v;
}

void both(const Scan& s, std::string_view text) { core::write_console_and_log(s.log_unit, text); }

void corner_set(const Scan& s) {
  const cell_selection::QtKgcGrid& g = qt_model().kgc_grid;
  both(s,
       "bottom left corner set to" + core::edit_f(g.origin_x, 18, 5) + "," + core::edit_f(g.origin_y, 18, 5));
}

// The first line, polyline or region of a location layer gives the origin and the
// orientation (a region also the extent).
void location_layer(const Scan& s) {
  cell_selection::QtKgcGrid& g = qt_model().kgc_grid;
  const std::string path = core::path_join(s.folder, core::trim(s.line.value));
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  gis::GisObject obj;
  std::vector<double> x(8), y(8);
  const bool ignored_is_error = gis_objects::object_read_settings().ignored_object_is_error;
  while (!table.end_of_data) {
    // A failed read ends the loop either way: with data left it breaks out, and at the end of the
    // data the loop condition stops it. The origin then keeps its earlier value, and the layer is
    // still closed below.
    if (!gis::gisObjectType(id, obj)) {
      if (!table.end_of_data) break;
      continue;
    }
    int n = 0;
    double cx = core::kNoLocation, cy = core::kNoLocation, angle = 0, length = 0;
    for (int k = 0; k < obj.n_sections; ++k)
      gis::gisReadObject(id, obj, std::span<double>(x), std::span<double>(y), 6, n, cx, cy, angle, length,
                         k == 0);
    std::string record(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    // The record is read before the type is tested, so it is taken for ignored objects too. An
    // object whose record cannot be read is passed over without a message.
    if (!gis::gisReadRecord(id, obj, record, gis::kMaxRecordText)) continue;
    if (!(obj.is_line || obj.is_pline || obj.is_region)) {
      const std::string text =
          std::string(ignored_is_error ? "ERROR" : "WARNING") +
          " 2089 - Object ignored.  Looking for first Line, Polyline or Region in 2d_loc layer.";
      const double lx = n > 0 ? x[0] : core::kNoLocation, ly = n > 0 ? y[0] : core::kNoLocation;
      if (ignored_is_error) setup_fatal(text, "GIS Object = " + obj.type_name, lx, ly);
      core::post_message(1, text, "GIS Object = " + obj.type_name, {}, lx, ly);
      continue;
    }
    g.origin_x = x[0];
    g.origin_y = y[0];
    // The region is taken to run clockwise from the bottom left: vertex 3 ends the x side and
    // vertex 1 the y side. Vertices (0,0), (0,50), (100,50), (100,0) give size_x 100, size_y 50
    // and an orientation point at (100,0). A region with two or three vertices is treated as a
    // line and sets no size.
    if (obj.is_region && n >= 4) {
      g.orient_x = x[3];
      g.orient_y = y[3];
      g.size_x = std::hypot(x[3] - x[0], y[3] - y[0]);
      g.size_y = std::hypot(x[1] - x[0], y[1] - y[0]);
    } else if (n >= 2) {
      g.orient_x = x[1];
      g.orient_y = y[1];
    }
    // Marks the angle as still to be calculated. It is not worked out here because a later command
    // may yet move the origin.
    g.angle_from_points = true;
    break;
  }
  gis::gisCloseLayer(id);
  corner_set(s);
}

void stage1(Scan& s) {
  cell_selection::QtKgcGrid& g = qt_model().kgc_grid;
  const std::string& c = s.line.command;
  if (has(s, "READ GRID LOCATION")) {
    std::int32_t format = 0;
    gridded_inputs::GridHeader h;
    gridded_inputs::read_grid_header(core::path_join(s.folder, core::trim(s.line.value)), s.log_unit, format,
                                     h);
    // Only the header is needed, so a unit that the header read left open is closed without
    // reading the grid's values.
    if (h.unit > 0) core::close_unit(h.unit);
    g.origin_x = h.xll;
    g.origin_y = h.yll;
    g.angle = 0;
    // One cell size serves both directions: 200 columns and 100 rows of size 5 give an extent of
    // 1000 by 500.
    g.size_x = h.ncols * static_cast<double>(h.dx);
    g.size_y = h.nrows * static_cast<double>(h.dx);
    corner_set(s);
  } else if (core::is_read_gis_command(c, "LOCATION")) {
    location_layer(s);
  } else if (has(s, "ORIGIN")) {
    const std::vector<double> v = numbers(s, 2);
    g.origin_x = v[0];
    g.origin_y = v[1];
    corner_set(s);
  } else if (has(s, "ORIENTATION")) {
    // An angle typed here goes straight into the grid, in degrees. If any command also supplies an
    // orientation point, the angle calculated from the points after the walk replaces it,
    // whichever came first.
    if (has(s, "ANGLE")) {
      g.angle = numbers(s, 1)[0];
    } else {
      const std::vector<double> v = numbers(s, 2);
      g.orient_x = v[0];
      g.orient_y = v[1];
      g.angle_from_points = true;
    }
    both(s, "see below for calculated angle");
  } else if (has(s, "CELL SIZE")) {
    g.cell_size = numbers(s, 1)[0];
    both(s, "set to" + core::edit_f(g.cell_size, 8, 3));
  } else if (has(s, "GRID SIZE (X,Y)")) {
    const std::vector<double> v = numbers(s, 2);
    g.size_x = v[0];
    g.size_y = v[1];
    both(s, "see below for calculated size");
  } else if (has(s, "GRID SIZE (N,M)")) {
    const std::vector<double> v = numbers(s, 2);
    // Rows come first, then columns, and fractions are cut off: "50, 100.9" gives 50 rows and 100
    // columns.
    g.n_rows = static_cast<int>(v[0]);
    g.n_cols = static_cast<int>(v[1]);
    // The sizes are cleared rather than calculated, because the cell size may only be given
    // further down the file. They are filled in once the walk is over.
    g.size_x = g.size_y = 0;
    both(s, "check below for correct size");
  } else if (has(s, "GRID SIZE")) {
    // Reached when the command has neither (X,Y) nor (N,M), since both were tested above. The two
    // pairs have opposite orders, so the numbers cannot be interpreted without the suffix.
    both(s, "");
    both(s, "kgc>> " + core::trimmed(s.line.raw));
    setup_fatal("ERROR 2482 - (X,Y) or (N,M) after \"Grid Size\" Command.");
  }
}

// Counts one layer on every level in turn, each level the working grid while it is counted.
// The counting reads no elevations, so it needs no grids of its own.
void count_layer(Scan& s, std::string_view mode_word) {
  QtModel& q = qt_model();
  KgcScanCounts& totals = kgc_scan_counts();
  geometry_control::Domain2D& working = geometry_control::domain_2d();
  // A full copy, because set_grid below overwrites the shared working domain on each pass. It is
  // put back after the loop.
  const geometry_control::Domain2D saved = working;
  // Named from the .kgc's folder, whichever domain is the working one.
  const std::string layer = core::path_join(s.folder, core::trim(s.line.value));
  std::int64_t listed = 0, sgs_max = 0;
  for (int level = 1; level <= static_cast<int>(q.levels.size()); ++level) {
    // The level selection takes no argument and works from the model's current level, so this must
    // be set first.
    q.current_level = level;
    const geometry_control::Domain2D w = cell_selection::select_quadtree_level();
    working.set_grid(w.x0, w.y0, q.angle_degrees, w.cell_a, w.n_rows, w.n_cols);
    std::int32_t sgs = 0;
    std::int64_t route_cells = 0, longest = 0;
    const std::int32_t n = elevation::count_geometry_layer(s.line.command, layer, s.log_unit,
                                                           std::string(mode_word), sgs, route_cells, longest);
    // Z points and cell sides are stored per level, so they add up over the levels.
    if (mode_word == "Z_VARIABLE" || mode_word == "LAYERED_FC_S1") listed += std::max(n, 0);
    // The SGS count is the largest on any one level, not a sum. Levels giving 40, 90 and 60 add 90
    // to the total, whereas the same figures as Z points would add 190.
    sgs_max = std::max<std::int64_t>(sgs_max, sgs);
  }
  working = saved;
  const bool sgs_on = commands::control_settings().extras.sgs;
  if (mode_word == "Z_VARIABLE") {
    both(s, "...Found a maximum of " + core::trimmed(core::int8_to_text(listed)) +
                " Variable Z Shape Z points.");
    totals.variable_z_points += listed;
  } else if (mode_word == "LAYERED_FC_S1") {
    both(s, "...Found a maximum of " + core::trimmed(core::int8_to_text(listed)) +
                " Layered FC Shape Cell Sides.");
    totals.lfc_cell_sides += listed;
    // A layered FC shape adds to the SGS total only with SGS switched on. The branch below needs
    // no such test for plain Z shapes, as stage2 does not count them without SGS, while routes are
    // added regardless.
    if (sgs_on) totals.sgs_z_shapes += sgs_max;
  } else {
    totals.sgs_z_shapes += sgs_max;
  }
}

void stage2(Scan& s) {
  cell_selection::QtOptions& o = qt_model().options;
  const std::string& c = s.line.command;
  // The more specific Z shape commands are tried before the plain "Z SHAPE", and the first match
  // takes the line.
  if (core::is_read_gis_command(c, "VARIABLE Z SHAPE")) {
    o.has_variable_z = true;
    count_layer(s, "Z_VARIABLE");
  } else if (core::is_read_gis_command(c, "LAYERED FC SHAPE")) {
    o.has_lfc = true;
    count_layer(s, "LAYERED_FC_S1");
  } else if (core::is_read_gis_command(c, "Z SHAPE ROUTE")) {
    count_layer(s, "Z_ROUTE");
  } else if (core::is_read_gis_command(c, "Z SHAPE")) {
    // Without SGS a plain Z shape needs no storage counted, so its layer is not examined in this
    // scan.
    if (commands::control_settings().extras.sgs) count_layer(s, "Z_SHAPE");
  } else if (has(s, "SGS SAMPLE DISTANCE")) {
    const double d = numbers(s, 1)[0];
    // Sets all entries at once, so a later line replaces the distance given by an earlier one.
    qt_model().sgs_sample_distance.fill(d);
    core::console_line("set/updated to" + core::edit_f(d, 8, 3));
  } else if (has(s, "SOIL")) {
    o.has_soil = true;
  } else if (has(s, "SRF")) {
    o.has_srf = true;
  } else if (has(s, "CWF")) {
    o.has_cwf = true;
  } else if (has(s, "FLC")) {
    o.has_flc = true;
  } else if (has(s, "WRF")) {
    o.has_wrf = true;
  }
}

// A STOP ends the scan and the run, without waiting for the user.
[[noreturn]] void reached_stop(int log_unit) {
  static constexpr std::string_view kText = "Reached STOP command in .kgc file.";
  core::ExitState& x = core::exit_state();
  if (x.message_box_mode) {
    core::message_box(kText, "KIVRAN", core::kBoxOkInformation);
  } else {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, kText);
  }
  // Ends the process with exit code 0, bypassing gis_exits. Otherwise the prompt is switched off
  // first, because gis_exits is what ends the run.
  if (core::run_options().stop_ends_at_once) core::stop_process(0);
  x.prompt_at_exit = false;
  core::gis_exits();
}

}  // namespace

control_passes::BlockGrammarPolicy quadtree_file_policy(std::string_view no_level,
                                                        std::string_view wrong_level,
                                                        std::string_view unbalanced) {
  // Holds the settings shared by quadtree control files, so that a caller supplies just the
  // message texts that differ, as scan_kgc does with "[10]." and "[11].".
  control_passes::BlockGrammarPolicy p;
  p.read_override_files = false;
  p.misplaced_full_report = false;
  p.misplaced_no_level = no_level;
  p.misplaced_wrong_level = wrong_level;
  p.else_skip_names_slot = true;
  p.unbalanced_message = unbalanced;
  return p;
}

void walk_file(int unit, const std::string& folder, int log_unit,
               const control_passes::BlockGrammarPolicy& policy,
               const std::function<void(control_passes::CommandLine&)>& fn) {
  // The file stack is shared by the whole program. It is copied, emptied for this walk and put
  // back afterwards, so a caller in the middle of reading another control file finds its place
  // again.
  control_passes::ControlFileStack saved = control_passes::control_file_stack();
  control_passes::control_file_stack().reset();
  control_passes::control_file_stack().main_unit = unit;
  control_passes::BlockGrammarWalker walker(policy, control_passes::WalkContext{folder, {}, log_unit});
  walker.start_scan();
  // The same line object is refilled for each command. A callback that needs it after returning
  // has to keep a copy.
  control_passes::CommandLine line;
  while (walker.next(line))
    if (!core::str_is_blank(line.command)) fn(line);
  control_passes::control_file_stack() = saved;
}

void scan_kgc(int stage, int log_unit, const std::string& kgc_name) {
  if (stage != 1 && stage != 2) {
    core::write_console_and_log(log_unit, "");
    core::write_console_and_log(log_unit, "Should not be here [ortis_scan_kgc - stage >2]");
    core::gis_exits();
  }
  core::write_console_and_log(log_unit, stage == 1 ? "Scanning .kgc for Quadtree model origin / cell size."
                                                   : "Scanning .kgc for Quadtree options / memory sizing.");
  Scan s;
  s.stage = stage;
  s.log_unit = log_unit;
  int unit = 0;
  core::open_unit(unit, "I ", kgc_name, 0);
  s.folder = core::trimmed(core::path_folder(kgc_name));
  static constexpr std::string_view kUnbalanced =
      "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading "
      ".kgc file.";
  walk_file(unit, s.folder, log_unit, quadtree_file_policy("[10].", "[11].", kUnbalanced),
            [&](control_passes::CommandLine& l) {
              s.line = l;
              // Tested before anything else and in both stages, so commands after a STOP are never
              // examined.
              if (str_contains_nocase(s.line.command, "STOP")) reached_stop(log_unit);
              if (has(s, "READ KGF"))
                setup_fatal(core::quadtree_unsupported("\"READ KGF\" not supported for quadtree model."));
              if (core::is_read_gis_command(s.line.command, "FC SHAPE"))
                setup_fatal(core::quadtree_unsupported("\"FC Shape\" not supported for quadtree model."));
              if (stage == 1)
                stage1(s);
              else
                stage2(s);
            });
  core::close_unit(unit);
  // Stage 2 leaves the grid as stage 1 settled it.
  if (stage != 1) return;
  cell_selection::QtKgcGrid& g = qt_model().kgc_grid;
  if (g.angle_from_points) {
    // Only a second point on the origin leaves the angle undefined; every other direction,
    // along an axis included, gives its own.
    const double dx = g.orient_x - g.origin_x, dy = g.orient_y - g.origin_y;
    // The result is in degrees, anticlockwise from the x axis, between -180 and 180. An origin of
    // (100,100) with a second point at (100,200) gives atan2(100, 0), which is 90.
    g.angle =
        std::abs(dx) > 1e-6 || std::abs(dy) > 1e-6 ? std::atan2(dy, dx) * 180 / 3.14159265358979323846 : 0;
  }
  // Counts win over a size given directly: 100 columns of cell size 5 make size_x 500, whatever an
  // (X,Y) line said.
  if (g.n_cols > 0) g.size_x = g.n_cols * g.cell_size;
  if (g.n_rows > 0) g.size_y = g.n_rows * g.cell_size;
}

}  // namespace kivran::quadtree_setup
