// The quadtree control file and the first stage of the quadtree set-up: the base grid from
// the .qcf, the .kgc or the level-1 nesting polygon, the nesting polygons and the levels
// made from them, each level's selected and buffered cells, and with the pre-processing
// switch the domain file.
//
// Module data: none (the vertex buffers of the object reader hold nothing between calls).

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "cell_selection/fixed_format.h"
#include "commands/control_settings.h"
#include "commands/interpreter.h"
#include "control_passes/block_grammar.h"
#include "control_passes/first_pass_settings.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/run_options.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;
using core::str_contains_nocase;

// Turns the quadtree control file, the .kgc values and the nesting polygons into the base grid and
// finer levels held in the shared qt_model(). read_quadtree_control_file works in a fixed order:
// settings, angle and cell size, polygons and origin, level 1, the other levels, then cell
// selection and buffering. Settings travel in a local QcfSettings; results go into the model,
// which is reset first and then filled step by step, so each stage leans on the ones before it.
// quadtree_setup runs this stage ahead of the code layers and the mesh. Bad input goes to
// setup_fatal, which writes its message with a map point and exits.
void setup_fatal(std::string_view line1, std::string_view detail, double x, double y) {
  core::MessageRecord& rec = core::message_record();
  rec.line(1) = std::string(line1);
  if (!detail.empty()) rec.detail(1) = std::string(detail);
  core::gis_write_message(1, x, y);
  core::gis_exits();
}

// Posts its message and returns, unlike setup_fatal, so it suits the CHECK and WARNING cases where
// the run goes on.
void setup_message(std::string_view line1, std::string_view detail) { core::post_message(1, line1, detail); }

// Gives one polygon for each section of the object when keep is set and an empty list when it is
// not. The sections are read in both cases, so the caller can go on to the object's record in the
// same way for regions and for other objects.
std::vector<QtNestPolygon> read_object_members(int id, gis::GisObject& obj, bool keep, ObjectVertices& work) {
  const std::size_t capacity = static_cast<std::size_t>(kMaxObjectVertices) + 2;
  // The buffers belong to the caller and are sized on first use, so a layer of many objects
  // allocates them once. Vertices of earlier objects stay in them, which is why the copies below
  // stop at n.
  if (work.x.size() != capacity) {
    work.x.assign(capacity, 0.0);
    work.y.assign(capacity, 0.0);
  }
  std::vector<double>& x = work.x;
  std::vector<double>& y = work.y;
  std::vector<QtNestPolygon> members;
  for (int k = 0; k < obj.n_sections; ++k) {
    int n = 0;
    double cx = 0, cy = 0, angle = 0, length = 0;
    gis::gisReadObject(id, obj, std::span<double>(x), std::span<double>(y), kMaxObjectVertices, n, cx, cy, angle,
                       length, keep);
    if (!keep) continue;
    QtNestPolygon o;
    o.wx.assign(x.begin(), x.begin() + n);
    o.wy.assign(y.begin(), y.begin() + n);
    o.n_parts = std::max(1, obj.nr);
    // Part ends are taken from ir[1] on: an object with nr = 3 gives ir[1], ir[2] and ir[3]. An nr
    // of 0 counts as one part, so part_ends is never empty.
    for (int p = 1; p <= o.n_parts; ++p) o.part_ends.push_back(obj.ir[static_cast<std::size_t>(p)]);
    o.cx = cx;
    o.cy = cy;
    members.push_back(std::move(o));
  }
  return members;
}

namespace {

constexpr double kPi = 3.14159265359;

enum AngleMode { kAngleUnset = 0, kAngleGiven = 2, kAngleOptimise = 3, kAngleKgc = 4 };
enum CellMode { kCellUnset = 0, kCellGiven = 2, kCellKgc = 3 };
enum ExtentMode { kExtentAuto = 1, kExtentKgc = 2 };

// What the control file asked for. The two Unset modes let read_qcf_lines tell a missing command
// from an explicit KGC; the extent has no such state because AUTO is its default. angle_degrees
// and cell_size count only while their mode is Given.
struct QcfSettings {
  int angle_mode = kAngleUnset;
  int cell_mode = kCellUnset;
  int extent_mode = kExtentAuto;
  bool fast = true;
  bool nesting_given = false;
  std::string nesting;
  double angle_degrees = 0;
  double cell_size = 0;
};

using core::trimmed_int;
std::string real_txt(double v) { return core::trimmed(core::real_to_text(static_cast<real>(v))); }

bool has(const control_passes::CommandLine& l, std::string_view w) {
  return str_contains_nocase(l.command, w);
}
bool value_has(const control_passes::CommandLine& l, std::string_view w) {
  return str_contains_nocase(l.value, w);
}

bool read_number(std::string_view text, double& v) { return core::text_to_real8(text, v); }

void bad(std::string_view command) {
  setup_fatal("ERROR 2808 - Unable to process \"" + std::string(command) +
              "\" command in quadtree control file.");
}

control_passes::BlockGrammarPolicy qcf_policy() {
  control_passes::BlockGrammarPolicy p =
      quadtree_file_policy("[14].", "[15].",
                           "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" "
                           "commands while reading .qcf file.");
  p.follow_event_files = true;
  p.event_definitions = true;
  p.skip_output_zone_blocks = true;
  p.one_d_blocks = true;
  return p;
}

// Called for one command line at a time. The tests run from top to bottom and the first phrase
// found in the command wins, whatever its case, so a new command whose text contains an earlier
// phrase has to be tested before it. A repeated command overwrites the earlier value, except for
// the nesting layer, and an unknown one ends the run.
void setting(const control_passes::CommandLine& l, QcfSettings& s) {
  if (has(l, "ORIENTATION ANGLE")) {
    // The keywords are tried before the number, so a value that holds one of them is not parsed as
    // an angle. The mode turns to Given only after the number has been read.
    if (value_has(l, "OPTIMISE")) {
      s.angle_mode = kAngleOptimise;
    } else if (value_has(l, "KGC")) {
      s.angle_mode = kAngleKgc;
    } else if (read_number(l.value, s.angle_degrees)) {
      s.angle_mode = kAngleGiven;
      core::console_line("... set to " + real_txt(s.angle_degrees));
    } else {
      bad("Orientation Angle");
    }
  } else if (has(l, "BASE CELL SIZE")) {
    // A size of zero or below is refused like unreadable text, because the grid dimensions are
    // later found by dividing by it. A size from the .kgc is not known yet and is tested once dx
    // has been chosen.
    if (value_has(l, "KGC"))
      s.cell_mode = kCellKgc;
    else if (read_number(l.value, s.cell_size) && s.cell_size > 0)
      s.cell_mode = kCellGiven;
    else
      bad("Base Cell Size");
  } else if (has(l, "MODEL ORIGIN AND EXTENT")) {
    if (value_has(l, "AUTO"))
      s.extent_mode = kExtentAuto;
    else if (value_has(l, "KGC"))
      s.extent_mode = kExtentKgc;
    else
      bad("Model Origin and Extent");
  } else if (has(l, "QUADTREE MESH PROCESSING METHOD")) {
    if (value_has(l, "FAST"))
      s.fast = true;
    else if (value_has(l, "MEMORY EFFICIENT"))
      s.fast = false;
    else
      setup_fatal("ERROR 2808 - Unrecognised Quadtree Mesh Processing Method: " + core::trimmed(l.value));
  } else if (core::is_read_gis_command(l.command, "NESTING")) {
    // There is room for one layer path, so a second command stops the run instead of silently
    // replacing the first. The path is kept as written and joined to the .qcf folder when the
    // layer is opened.
    if (s.nesting_given) setup_fatal("ERROR 2846 - Cannot have multiple \"Read GIS Nesting\" commands");
    s.nesting_given = true;
    s.nesting = core::trimmed(l.value);
  } else {
    setup_fatal("ERROR 2809 - Unrecognised command in Quadtree Control File.",
                "Line: " + core::trimmed(l.raw));
  }
}

void read_qcf_lines(int log_unit, const std::string& qcf_name, QcfSettings& s, std::string& folder) {
  int unit = 0;
  core::open_unit(unit, "I ", qcf_name, 0);
  core::write_console_and_log(log_unit, "Processing Quadtree Control File...");
  folder = core::trimmed(core::path_folder(qcf_name));
  core::console_line("Initial scan of control file");
  walk_file(unit, folder, log_unit, qcf_policy(), [&](control_passes::CommandLine& l) { setting(l, s); });
  core::close_unit(unit);
  // The fallbacks wait for the end of the scan because commands may come in any order. Changing
  // the modes here also makes the caller scan the .kgc, which it does when at least one mode asks
  // for it.
  if (s.cell_mode == kCellUnset) {
    setup_message("CHECK 2810 - No \"Base Cell Size\" command specified in .qcf using cell size in .kgc");
    s.cell_mode = kCellKgc;
  }
  if (s.angle_mode == kAngleUnset) {
    setup_message("CHECK 2810 - No \"Orientation Angle\" command specified in .qcf using angle in .kgc ");
    s.angle_mode = kAngleKgc;
  }
}

// Every region of the nesting layer, with the checks of the level-1 region.
std::vector<QtNestPolygon> read_nesting_layer(const std::string& path, int& capacity, int& max_level) {
  // capacity and max_level are added to and raised, not set, so the caller starts both at 0.
  // capacity counts parts: a region of one part and another of three add 4.
  std::vector<QtNestPolygon> out;
  int id = gis::OpenGIS(path, "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  gis::GisObject obj;
  ObjectVertices vertices;
  bool level1 = false;
  while (!table.end_of_data) {
    // A failed read stops the loop either way: at the end of the data the loop condition ends it,
    // and otherwise the break does. The polygons read so far are kept.
    if (!gis::gisObjectType(id, obj)) {
      if (!table.end_of_data) break;
      continue;
    }
    const bool region = obj.is_region;
    // Geometry first, then the record, and this for objects that are not regions too: they are
    // dropped only after both reads, so the layer stays in step from object to object.
    std::vector<QtNestPolygon> members = read_object_members(id, obj, region, vertices);
    std::string record(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    if (!gis::gisReadRecord(id, obj, record, gis::kMaxRecordText) || !region) continue;
    record = core::trimmed(record);
    std::int32_t level = 0;
    // The nesting level is the first comma-separated field of the record. A region without a
    // readable level ends the run, since it could not be given a place among the levels.
    if (!core::text_to_int(core::get_field(record, ',', 1), level))
      setup_fatal(
          "ERROR 2808 - Unable to read nesting level attribute from region object in gis file " + path,
          "Line = \"" + record + "\"");
    max_level = std::max<int>(max_level, level);
    capacity += std::max(1, obj.nr);
    // Level 1 sets the origin, the extent and, if optimised, the angle of the whole model from a
    // single outline, so it must be one region of one part.
    if (level == 1) {
      if (obj.nr > 1 || members.size() > 1)
        setup_fatal(
            "ERROR 2808 - Unable to process regions with multiple parts for setting parent ORTIS extent");
      if (level1)
        setup_fatal("ERROR 2825 - Can only have one polygon with nesting level of 1 (i.e. parent model)");
      level1 = true;
    }
    for (QtNestPolygon& o : members) {
      o.level = level;
      out.push_back(std::move(o));
    }
  }
  gis::gisCloseLayer(id);
  return out;
}

// The world origin of the base grid on the level-1 region, with the angle chosen for it.
void place_base_grid(const QtNestPolygon& l1, const QcfSettings& s, double dx, double& angle, double& x0,
                     double& y0) {
  // Gives the world position of the lower-left corner of the region's box on axes turned by theta.
  // The vertices are turned about the centroid, the least u and v are taken, and that point is
  // turned back. With cells given, it also estimates the grid size: a box of 95 by 42 with dx = 10
  // counts (9 + 1) * (4 + 1) = 50 cells.
  auto origin_for = [&](double theta, std::int64_t* cells) {
    std::vector<double> u, v;
    rotate_about(l1.wx, l1.wy, l1.cx, l1.cy, theta, u, v);
    const auto [umin, umax] = std::minmax_element(u.begin(), u.end());
    const auto [vmin, vmax] = std::minmax_element(v.begin(), v.end());
    if (cells != nullptr)
      *cells = (static_cast<std::int64_t>((*umax - *umin) / dx) + 1) *
               (static_cast<std::int64_t>((*vmax - *vmin) / dx) + 1);
    return std::array<double, 2>{l1.cx + *umin * std::cos(theta) - *vmin * std::sin(theta),
                                 l1.cy + *umin * std::sin(theta) + *vmin * std::cos(theta)};
  };
  std::array<double, 2> o{};
  if (s.angle_mode == kAngleOptimise) {
    // Tries ten angles, 0 to 45 degrees in steps of 5. The comparison is strict, so on a tie the
    // smaller angle stays, and the origin is kept with its angle so that it need not be worked out
    // again. In this mode angle is an output; in the others it must be set before the call.
    std::int64_t best = std::numeric_limits<std::int64_t>::max();
    for (int d = 0; d <= 45; d += 5) {
      const double theta = d * kPi / 180;
      std::int64_t cells = 0;
      const std::array<double, 2> p = origin_for(theta, &cells);
      core::console_line("Processing model rotation angle: " + real_txt(d) +
                         ", total cells: " + core::trimmed(core::int8_to_text(cells)));
      if (cells < best) {
        best = cells;
        angle = theta;
        o = p;
      }
    }
    core::console_line("Optimal Angle: " + real_txt(angle * 180 / kPi));
  } else {
    o = origin_for(angle, nullptr);
  }
  // Whole cells below the region's lower-left corner, then back a whole cell along each
  // local axis on which a vertex still lies below the origin (a turned grid whose origin
  // was moved along the world axes), so that the region lies inside level 1.
  x0 = std::floor(o[0] / dx) * dx;
  y0 = std::floor(o[1] / dx) * dx;
  // With dx = 10, a corner at (1234, 567) has now become (1230, 560), and floor also takes -3 down
  // to -10. On a turned grid that shift can carry the origin past a side of the region, which the
  // tests below find. The tolerance keeps rounding noise from costing a whole cell.
  const double c = std::cos(angle), sn = std::sin(angle), tol = 1e-9 * dx;
  std::vector<double> u, v;
  rotate_about(l1.wx, l1.wy, x0, y0, angle, u, v);
  if (!u.empty() && *std::min_element(u.begin(), u.end()) < -tol) {
    // One cell back along the local x axis, whose world direction is (c, sn). This leaves the v
    // values as they are, because the axes are at right angles, so the next test can use them
    // without turning the vertices again.
    x0 -= dx * c;
    y0 -= dx * sn;
  }
  if (!v.empty() && *std::min_element(v.begin(), v.end()) < -tol) {
    // One cell back along the local y axis, whose world direction is (-sn, c), hence the plus sign
    // on x0.
    x0 += dx * sn;
    y0 -= dx * c;
  }
}

// The level-1-frame vertices and both boxes of a polygon as read.
QtNestPolygon to_polygon(QtNestPolygon p, double x0, double y0, double angle) {
  // The angle and the origin have to be final here: x, y and box are measured from them, while wx,
  // wy and world_box stay in map coordinates.
  rotate_about(p.wx, p.wy, x0, y0, angle, p.x, p.y);
  auto box = [](const std::vector<double>& a, const std::vector<double>& b) {
    // Order is least x, greatest x, least y, greatest y. The extreme starting values are replaced
    // by the first vertex; a polygon without vertices keeps them, which leaves a box whose minimum
    // is above its maximum.
    std::array<double, 4> r{1.7976931348623157e308, -1.7976931348623157e308, 1.7976931348623157e308,
                            -1.7976931348623157e308};
    for (std::size_t k = 0; k < a.size(); ++k)
      r = {std::min(r[0], a[k]), std::max(r[1], a[k]), std::min(r[2], b[k]), std::max(r[3], b[k])};
    return r;
  };
  p.box = box(p.x, p.y);
  p.world_box = box(p.wx, p.wy);
  return p;
}

// The level-1 rectangle of the .kgc's extent, for a nesting layer without a level-1 region.
QtNestPolygon kgc_rectangle(double x0, double y0, double angle, double dx) {
  // Needs a scanned .kgc. The callers reach this only with the extent taken from there, since a
  // model without a level-1 region and with an AUTO extent has already ended the run.
  const cell_selection::QtKgcGrid& g = qt_model().kgc_grid;
  // The sides are rounded to whole cells so that the rectangle matches the grid: a size_x of 1004
  // with dx = 10 gives nx = 100 and a side of 1000.
  const double nx = nint(g.size_x / dx), ny = nint(g.size_y / dx);
  const double c = std::cos(angle), s = std::sin(angle);
  // (ax, ay) is the full side along the local x axis and (bx, by) the one along the local y axis.
  // The ring below is built from their sums, and its fifth point repeats the first to close it.
  const double ax = nx * dx * c, ay = nx * dx * s, bx = -ny * dx * s, by = ny * dx * c;
  QtNestPolygon o;
  o.level = 1;
  o.wx = {x0, x0 + ax, x0 + ax + bx, x0 + bx, x0};
  o.wy = {y0, y0 + ay, y0 + ay + by, y0 + by, y0};
  o.n_parts = 1;
  o.part_ends = {4};
  // Halves of whole cells, kept in floating point: the grid's size is checked later.
  const double hx = std::trunc(nx / 2) * dx, hy = std::trunc(ny / 2) * dx;
  // The centre is also turned into world coordinates. Because of the truncation it falls on a grid
  // line: nx = 5 puts it two cells from the origin, not two and a half.
  o.cx = x0 + hx * c - hy * s;
  o.cy = y0 + hx * s + hy * c;
  return o;
}

// Returns -1 when no domain file is wanted, and the caller closes the layer only for an id above
// 0.
int open_domain_layer(bool verbose) {
  const std::string& prefix = control_passes::first_pass_settings().check_file_prefix;
  if (!verbose || core::str_is_blank(prefix)) return -1;
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  // The schema is shared between layers, so the fields of an earlier one are cleared first. The
  // fields are in place before the header is written.
  schema.reset();
  schema.add("dom_id", "Integer");
  schema.add("poly_ind", "Integer");
  schema.add("nest_lvl", "Integer");
  schema.add("dx", "Float");
  int id = gis::OpenGIS(core::trimmed(prefix) + "_domain.mif", "R", "O ", false);
  gis::gisWriteHeader(id);
  return id;
}

std::string f_text(double v, int w, int d) { return core::edit_f(v, w, d); }

// Method C samples each level on an odd number of points from 3 to 127 per cell side: a
// level without a frequency takes the one below it, the others are brought within limits.
void check_sample_frequency(int log_unit, int n_levels) {
  // Held by reference: the corrected frequencies go back into the control settings, where
  // write_kqd reads them for its level lines.
  std::array<std::int32_t, commands::kMaxSgsSampleLevels>& f = commands::control_settings().extras.sgs_sample_frequency;
  core::write_console_and_log(log_unit, "Checking SGS Sample Frequency for memory allocation...");
  if (f[0] <= 0) setup_fatal("ERROR 3531 - SGS Sample Frequency not set for SGS Approach == Method C.");
  const int n = std::min(n_levels, commands::kMaxSgsSampleLevels);
  // Holds the last frequency given by the user, before any limiting. With 4, 0 and 200 for three
  // levels, level 1 becomes 5, level 2 takes over 4 and becomes 5 as well, and level 3 is cut to
  // 127.
  std::int32_t carried = f[0];
  std::string log = " SGS Sample Frequency == ";
  for (int level = 1; level <= n; ++level) {
    std::int32_t& v = core::at1(f, level);
    if (v <= 0) {
      v = carried;
      setup_message("CHECK 3532 - SGS sample frequency not set for quadtree level " + trimmed_int(level) +
                    ", set to " + trimmed_int(carried));
    } else {
      carried = v;
    }
    if (v < 3) {
      setup_message("CHECK 3506 - Limiting SGS sample frequency to lower limit of 3, from " + trimmed_int(v));
      v = 3;
    } else if (v > 127) {
      setup_message("CHECK 3506 - Limiting SGS sample frequency to upper limit of 127, from " +
                    trimmed_int(v));
      v = 127;
    }
    // Comes after the limits and cannot break them: the largest even value left is 126, which
    // becomes 127.
    if (v % 2 == 0) {
      setup_message("CHECK 3533 - Changing SGS sample frequency to an odd number " + trimmed_int(v + 1) +
                    ", from " + trimmed_int(v));
      ++v;
    }
    log += (level > 1 ? ", " : "") + trimmed_int(v);
  }
  if (log_unit > 0) core::write_unit_line(log_unit, log);
}

// Writes the domain description for a pre-processing run and ends the process, so the steps after
// its call are not reached. It needs the parents, offsets and sizes of the levels to be settled.
void write_kqd(int log_unit) {
  const QtModel& q = qt_model();
  core::console_line("Quadtree Domain Pre-Processing only, writing info...");
  const std::string name =
      core::trimmed(control_passes::first_pass_settings().log_base_path) + "_domains.kqd";
  int unit = 0;
  core::open_unit(unit, "O ", name, 0);
  auto line = [&](const std::string& t) { core::write_unit_line(unit, t); };
  const commands::ExtrasSettings& ex = commands::control_settings().extras;
  // Must come before the level lines are written, since it corrects the frequencies that they
  // print.
  if (ex.sgs && ex.sgs_approach == 12) check_sample_frequency(log_unit, static_cast<int>(q.levels.size()));
  line("Number Domains == " + trimmed_int(static_cast<int>(q.levels.size())));
  line("Common Rotation Angle == " + f_text(q.angle, 14, 9));
  std::string sgs = "OFF";
  if (ex.sgs) sgs = ex.sgs_approach == 1 ? "METHOD A" : ex.sgs_approach == 12 ? "METHOD C" : "METHOD B";
  line("SGS Approach == " + sgs);
  // Domain numbers count from 1. Level 1 has no parent and so gets no parent lines. Levels beyond
  // the frequency table print its last entry.
  for (int j = 1; j <= static_cast<int>(q.levels.size()); ++j) {
    const QtLevel& l = q.level(j);
    line("Domain Number == " + trimmed_int(j));
    line("    Domain Origin == " + f_text(l.x0, 16, 4) + ", " + f_text(l.y0, 16, 4));
    line("    Domain Cell Size == " + real_txt(l.cell_size));
    line("    Domain Grid Dimensions (N,M) == " + trimmed_int(l.n) + ", " + trimmed_int(l.m));
    if (ex.sgs && ex.sgs_approach == 12)
      line("    Domain SGS Sample Frequency == " +
           trimmed_int(core::at1(ex.sgs_sample_frequency, std::min(j, commands::kMaxSgsSampleLevels))));
    if (j > 1) {
      line("    Parent Domain == " + trimmed_int(l.parent));
      line("    Parent Domain Offset (N,M) == " + trimmed_int(l.offset_n) + ", " + trimmed_int(l.offset_m));
    }
    line("End Domain Number == " + trimmed_int(j));
  }
  core::close_unit(unit);
  core::stop_process(0);
}

}  // namespace

// Resets the model, so nothing stored in it from an earlier call survives. A blank .qcf name is
// allowed: the angle, cell size and extent then all come from the .kgc and the model has a single
// level.
void read_quadtree_control_file(int log_unit, const std::string& qcf_name, const std::string& kgc_name) {
  QtModel& q = qt_model();
  q.reset();
  const bool verbose = commands::control_settings().files.verbose_on;
  QcfSettings s;
  std::string folder;
  const bool blank = core::str_is_blank(qcf_name);
  int domain_layer = -1;
  if (blank) {
    domain_layer = open_domain_layer(verbose);
    core::write_console_and_log(log_unit, "No Quadtree Control File specified.");
    s.angle_mode = kAngleKgc;
    s.cell_mode = kCellKgc;
    s.extent_mode = kExtentKgc;
  } else {
    domain_layer = open_domain_layer(verbose);
    read_qcf_lines(log_unit, qcf_name, s, folder);
  }

  // The geometry control file's values.
  if (s.angle_mode == kAngleKgc || s.cell_mode == kCellKgc || s.extent_mode == kExtentKgc)
    scan_kgc(1, log_unit, kgc_name);
  const cell_selection::QtKgcGrid& g = q.kgc_grid;
  core::write_separator_line(log_unit);
  double angle = 0;
  if (s.angle_mode == kAngleOptimise) {
    core::write_console_and_log(log_unit, "Angle to be optimised to minimise grid dimensions");
  } else if (s.angle_mode == kAngleKgc) {
    core::write_console_and_log(log_unit, "Using orientation angle set in .kgc of " + f_text(g.angle, 11, 6));
    angle = g.angle * kPi / 180;
  } else {
    core::write_console_and_log(log_unit,
                                "Using orientation angle set in .qcf of " + real_txt(s.angle_degrees));
    angle = s.angle_degrees * kPi / 180;
  }
  core::write_console_and_log(log_unit, s.fast ? "Using FAST Quadtree Mesh Processing Method"
                                               : "Using MEMORY EFFICIENT Quadtree Mesh Processing Method");
  double dx = s.cell_size;
  if (s.cell_mode == kCellKgc) {
    dx = g.cell_size;
    core::write_console_and_log(log_unit, "Using base cell size defined in .kgc of: " + real_txt(dx) +
                                              (commands::first_pass_view().units_us() ? "ft" : "m") + ".");
  } else {
    core::write_console_and_log(log_unit, "Using base cell size defined in .qcf of: " + real_txt(dx) +
                                              (commands::first_pass_view().units_us() ? "ft" : "m") + ".");
  }
  // Written as a negated test so that a cell size that is not a number fails as well as zero and
  // negative ones. The divisions by dx below rely on it.
  if (!(dx > 0))
    setup_fatal("ERROR 2808 - Unable to process \"Base Cell Size\" command in quadtree control file.");

  // The nesting layer, and the base grid on its level-1 region.
  int max_level = 1, capacity = 1;
  // The starting values of 1 serve a model without a nesting layer. For a layer both counts start
  // from 0 and grow while it is read, and a missing level-1 region then adds one for the rectangle
  // that stands in for it.
  std::vector<QtNestPolygon> objects;
  bool found_level1 = false;
  double x0 = 0, y0 = 0;
  if (!blank) {
    core::console_line("Searching for base GIS polygon");
    max_level = 0;
    if (s.nesting_given) {
      capacity = 0;
      objects = read_nesting_layer(core::path_join(folder, s.nesting), capacity, max_level);
      for (const QtNestPolygon& o : objects)
        if (o.level == 1) {
          found_level1 = true;
          place_base_grid(o, s, dx, angle, x0, y0);
        }
      if (!found_level1) ++capacity;
    }
  }
  // The optimiser works on the outline of the level-1 region, so without one the angle would have
  // no value to take.
  if (!found_level1 && s.angle_mode == kAngleOptimise)
    setup_fatal("ERROR 2834 - \"Orientation Angle == OPTIMISE\" needs a nesting polygon of level 1.");
  if (!found_level1 && s.extent_mode == kExtentAuto) {
    // Written to the log and the console only.
    core::write_console_and_log(log_unit, "ERROR 2827 - No level 1 polyon found. ");
    core::write_console_and_log(
        log_unit,
        "Specify a level 1 nesting polygon or set \"ORIGIN AND EXTENT == KGC\" in Quadtree Control File.");
    core::gis_exits();
  }
  // Follows place_base_grid so that the .kgc origin replaces the one found from the region. An
  // optimised angle is kept, as only the origin is overwritten. A side below 0.001 counts as not
  // read.
  if (s.extent_mode == kExtentKgc) {
    x0 = g.origin_x;
    y0 = g.origin_y;
    if (g.size_x < 0.001 || g.size_y < 0.001)
      setup_fatal("ERROR 2811 - Unable to read model origin / extent from .kgc.");
  }
  // A .qcf without a nesting layer, or a layer without regions, arrives here with 0. At least one
  // level is needed for the level table and the finest cell size.
  max_level = std::max(max_level, 1);
  if (max_level == 1) setup_message("WARNING 2812 - No quadtree nesting, largest nesting level = 1.");
  if (!s.fast && capacity > 10)
    setup_message(
        "WARNING 2813 - Using QUADTREE MESH PROCESSING METHOD == MEMORY EFFICIENT can significanly increase "
        "mesh "
        "processing time and is not recommended when using more than 10 nesting polygons");
  core::write_console_and_log(log_unit, "Read a total of " + trimmed_int(capacity) + " nesting polygons.");
  core::console_line("Allocating memory for storing polygons...");
  core::console_line("   Done.");

  // The polygon table: the regions in the level-1 frame, the .kgc's rectangle standing in
  // for a missing level-1 region.
  q.angle = angle;
  // The angle goes back to degrees with the same kPi that brought it to radians, so the constant's
  // cut-off digits cancel out.
  q.angle_degrees = angle * 180 / kPi;
  q.cos_angle = std::cos(angle);
  q.sin_angle = std::sin(angle);
  bool made_rectangle = false;
  if (!s.nesting_given) {
    // Without a layer the model is the .kgc's grid.
    objects.push_back(kgc_rectangle(x0, y0, angle, dx));
    made_rectangle = true;
  } else if (!found_level1) {
    objects.push_back(kgc_rectangle(x0, y0, angle, dx));
    made_rectangle = true;
  }
  // The level-1 frame is now fixed. The table has to be filled before nesting_precheck and before
  // the levels are counted from its size.
  for (const QtNestPolygon& o : objects) q.nesting.push_back(to_polygon(o, x0, y0, angle));
  const int skipped = nesting_precheck(max_level, s.fast);
  // The fast method keeps one domain for each nesting level, however many polygons share it; the
  // other keeps one for each polygon, plus the number the precheck returns. Five polygons over
  // three levels give 3 domains with the first method.
  const std::size_t domains = s.fast ? static_cast<std::size_t>(max_level) : q.nesting.size() + skipped;
  q.levels.assign(domains, QtLevel{});

  // Level 1.
  int first1 = 0;
  // first1 counts from 1, and 0 means not found yet. The search ends on a polygon because the .kgc
  // rectangle was added whenever no region had level 1.
  for (std::size_t k = 0; k < q.nesting.size() && first1 == 0; ++k)
    if (q.nesting[k].level == 1) first1 = static_cast<int>(k) + 1;
  QtNestPolygon& p1 = core::at1(q.nesting, first1);
  p1.own_domain = 1;
  QtLevel& l1 = q.level(1);
  l1.polygon = first1;
  // With the .kgc extent the box starts at the origin, and its sides are rounded to whole cells, n
  // from the y side and m from the x side. The counts stay in floating point until
  // check_level_size has seen them, since a huge extent with a tiny cell might not fit an int.
  if (s.extent_mode == kExtentKgc) {
    l1.xmin = 0;
    l1.xmax = g.size_x;
    l1.ymin = 0;
    l1.ymax = g.size_y;
    const double n = nint(g.size_y / dx), m = nint(g.size_x / dx);
    check_level_size(1, n, m);
    l1.n = static_cast<int>(n);
    l1.m = static_cast<int>(m);
  } else {
    // The box is that of the region itself, so its minimum can lie up to about a cell inside the
    // grid. That is why two cells are added: a box from 9 to 104 with dx = 10 gives trunc(9.5) + 2
    // = 11 cells, which reach 110, while 10 would stop at 100.
    l1.xmin = p1.box[0];
    l1.xmax = p1.box[1];
    l1.ymin = p1.box[2];
    l1.ymax = p1.box[3];
    // A region without area still has the two cells of its edge.
    const double n = std::trunc(std::max(0.0, l1.ymax - l1.ymin) / dx) + 2,
                 m = std::trunc(std::max(0.0, l1.xmax - l1.xmin) / dx) + 2;
    check_level_size(1, n, m);
    l1.n = static_cast<int>(n);
    l1.m = static_cast<int>(m);
  }
  l1.x0 = x0;
  l1.y0 = y0;
  l1.cell_size = dx;
  l1.r = dx * q.cos_angle;
  l1.s = dx * q.sin_angle;
  // One factor is widened before the product: 50000 by 50000 cells make 2.5 thousand million, more
  // than a 32-bit int holds.
  q.cell_total = static_cast<std::int64_t>(l1.n) * l1.m;
  const std::array<double, 4> cxs{l1.xmin, l1.xmax, l1.xmin, l1.xmax},
      cys{l1.ymin, l1.ymin, l1.ymax, l1.ymax};
  // The corners run lower left, lower right, upper left, upper right, row by row and not round the
  // outline. They are taken before xmax and ymax are widened to whole cells below.
  for (std::size_t k = 0; k < 4; ++k) {
    q.corner_x[k] = world_x(cxs[k], cys[k]);
    q.corner_y[k] = world_y(cxs[k], cys[k]);
  }
  // Each level halves the cell: with dx = 10 and four levels the finest cell is 10 / 8 = 1.25.
  q.finest_cell_size = dx / std::pow(2.0, max_level - 1);
  l1.xmax = std::max(l1.xmax, l1.xmin + l1.m * dx);
  l1.ymax = std::max(l1.ymax, l1.ymin + l1.n * dx);
  write_domain_rectangle(domain_layer, 1, first1, 1);
  if (found_level1) {
    // The level-1 region must lie on level 1's grid.
    const double gx = l1.m * dx, gy = l1.n * dx;
    // The tolerance lets a vertex lie on the edge despite rounding. The error carries the vertex's
    // world position, so that it can be found on the map.
    for (std::size_t k = 0; k < p1.x.size(); ++k)
      if (p1.x[k] < -1e-9 * dx || p1.y[k] < -1e-9 * dx || p1.x[k] > gx + 1e-9 * dx ||
          p1.y[k] > gy + 1e-9 * dx)
        setup_fatal("ERROR 2830 - Nesting polygon outside computational domain.", {}, p1.wx[k], p1.wy[k]);
  }
  if (s.fast)
    find_parents_fast(log_unit, max_level, domain_layer, made_rectangle);
  else
    find_parents_create_domains(max_level, domain_layer, made_rectangle);
  // The sizes of the finer levels are known only after their parents have been found, so the
  // limits are tested and the largest dimensions gathered here.
  q.largest_n = q.largest_m = 0;
  for (int d = 1; d <= static_cast<int>(q.levels.size()); ++d) {
    const QtLevel& l = q.level(d);
    check_level_size(d, l.n, l.m);
    q.largest_n = std::max(q.largest_n, l.n);
    q.largest_m = std::max(q.largest_m, l.m);
  }
  // Placed after the size checks and before the cell arrays, so a pre-processing run never
  // allocates them. The call does not come back.
  if (core::run_options().quadtree_preprocess_only) write_kqd(log_unit);

  core::write_console_and_log(
      log_unit, "Allocating memory for determining quadtree cells within polygons, memory required " +
                    core::trimmed(core::int8_to_text(q.cell_total / 1000)) + "kB.");
  try {
    for (int d = 1; d <= static_cast<int>(q.levels.size()); ++d) {
      QtLevel& l = q.level(d);
      // Negative dimensions are taken as 0, since cast to an unsigned type they would become
      // enormous counts.
      const std::size_t n =
          static_cast<std::size_t>(std::max(l.n, 0)) * static_cast<std::size_t>(std::max(l.m, 0));
      // Each cell starts active. On level 1 they also start selected, while on the finer levels a
      // cell has to be selected by the steps below.
      l.cell_active.assign(n, 1);
      l.cell_selected.assign(n, d == 1 ? 1 : 0);
    }
  } catch (const std::bad_alloc&) {
    setup_fatal("ERROR 2801 - Unable to allocate memory for determining quadtree cells within polygons.");
  }
  if (s.fast) {
    select_cells_fast(dx);
    refine_cells_fast(dx);
  } else {
    // Selection comes first, then the buffer test runs from the deepest level up to level 2,
    // matching each domain's depth by its cell size. Domain 1 is left out because it has no
    // parent.
    select_cells_per_domain(dx);
    core::console_line("Checking if sub domains require buffering - stage 2...");
    // The list grows as levels are found to need a buffer: their parent's later children
    // are then not tested.
    for (int m = max_level; m >= 2; --m)
      for (int i = 2; i <= static_cast<int>(q.levels.size()); ++i) {
        const std::vector<int>& listed = q.auto_domains;
        if (depth_of(dx, q.level(i).cell_size) != m ||
            std::find(listed.begin(), listed.end(), q.level(i).parent) != listed.end())
          continue;
        check_buffer_need(i);
      }
  }
  const std::string prefix = core::trimmed(control_passes::first_pass_settings().check_file_prefix);
  const bool layers = verbose && !prefix.empty();
  // The selection is written before and after buffering, so that the two layers show which cells
  // the buffer changed.
  if (layers) write_level_cells_layer(prefix + "_stage2_prebuffer_grd.mif");
  buffer_domains(max_level, dx, s.fast);
  if (layers) write_level_cells_layer(prefix + "_stage2_postbuffer_grd.mif");
  for (QtLevel& l : q.levels) {
    // Swapping with an empty vector gives the memory back, which clear() would not do. The cell
    // codes then start as a copy of the final selection.
    std::vector<std::uint8_t>().swap(l.cell_active);
    l.cell_code = l.cell_selected;
  }
  if (domain_layer > 0) gis::gisCloseLayer(domain_layer);
  core::write_console_and_log(log_unit, "Processing of .qcf stage 1 finished.");
}

// Returns false and leaves x and y untouched while the model has no levels. The corners come in
// the stored order, row by row.
bool quadtree_outline_corners(std::array<double, 4>& x, std::array<double, 4>& y) {
  const QtModel& q = qt_model();
  if (q.levels.empty()) return false;
  x = q.corner_x;
  y = q.corner_y;
  return true;
}

// The control file stage comes first because it resets the model and builds the levels. The
// boundary file is then read twice, with 0 before the geometry file and with 2 after it, and the
// mesh is generated last.
void quadtree_setup(int log_unit, const std::string& base_folder, const std::string& quadtree_control_file,
                    const std::string& geometry_control_file, const std::string& bc_control_file) {
  (void)base_folder;
  read_quadtree_control_file(log_unit, quadtree_control_file, geometry_control_file);
  read_code_layers(log_unit, bc_control_file, 0);
  read_code_layers(log_unit, geometry_control_file, 1);
  read_code_layers(log_unit, bc_control_file, 2);
  generate_quadtree_mesh(log_unit);
}

}  // namespace kivran::quadtree_setup
