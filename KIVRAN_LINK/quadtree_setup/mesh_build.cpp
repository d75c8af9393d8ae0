// The mesh build: each level's codes become a layer of the library's mesh; the calculated
// mesh is pulled into the engine's quadtree record, its corners joined to their cells and
// placed on a level, every element entered into its level's map, and the outline drawn.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "cell_selection/fixed_format.h"
#include "commands/control_settings.h"
#include "control_passes/first_pass_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_header_write.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis/gis_close.h"
#include "gis/gis_exits.h"
#include "core/messages.h"
#include "kivran/module_reset.h"
#include "quadtree_setup/mesh_library.h"
#include "quadtree_setup/qt_mesh_data.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::i_field;
using cell_selection::qt_model;
using cell_selection::QtCell;
using cell_selection::QtCorner;
using cell_selection::QtFace;

namespace {

// Builds the mesh in one fixed sequence driven by generate_quadtree_mesh: layers are handed to the
// library, the mesh is calculated, and its arrays are pulled into the shared quadtree model. Later
// steps rely on earlier ones, since corners get their level and position from the pulled cells,
// and the level maps and outline need those positions. Elements are numbered from 1 throughout, so
// 0 in a map or a link means that nothing is there. The results index is kept in this record,
// which qt_mesh_data hands out and the module reset clears.
QtMeshData g_data;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_data.reset(); });

using core::trimmed_int;

void log_line(int log_unit, std::string_view text) {
  // A unit of 0 or less means there is no log, and the text is dropped.
  if (log_unit > 0) core::write_unit_line(log_unit, text);
}

// A line on the console and then in the log, each after an empty line.
void report(int log_unit, std::string_view text) {
  core::console_line();
  core::console_line(text);
  log_line(log_unit, "");
  log_line(log_unit, text);
}

// The library's queued errors as numbered messages at their world places, then the end.
[[noreturn]] void library_errors(std::int32_t count, std::string_view head, std::string_view tail) {
  MeshLibrary& lib = mesh_library();
  for (std::int32_t k = 0; k < count; ++k) {
    // The library takes a 0-based index and fills the rest through pointers, so each call gets
    // fresh variables.
    std::int32_t index = k, code = 0, length = 0;
    double xy[2] = {0, 0};
    char text[1024] = {};
    lib.get_error(&index, &code, xy, text, &length, static_cast<std::int32_t>(sizeof text));
    // The text is cut by the returned length, not by a terminator. Clamping it to 0..1024 keeps
    // the view below inside the buffer, even if the library reports a longer message.
    length = std::clamp<std::int32_t>(length, 0, static_cast<std::int32_t>(sizeof text));
    core::MessageRecord& rec = core::message_record();
    rec.line(1) = std::string(head) + trimmed_int(code) + std::string(tail);
    rec.detail(1) = "Return message: " + std::string(core::trim_right(std::string_view(text, static_cast<std::size_t>(length))));
    // The library reports places in the mesh's own frame, so they are turned into world
    // coordinates before being written.
    core::gis_write_message(1, world_x(xy[0], xy[1]), world_y(xy[0], xy[1]));
  }
  core::gis_exits();
}

// Replaces whatever the vector held with n default elements, so nothing survives from an earlier
// mesh. Running out of memory becomes the given fatal message instead of an exception.
template <class T>
void sized(std::vector<T>& v, std::size_t n, std::string_view failure) {
  try {
    v.assign(n, T{});
  } catch (const std::bad_alloc&) {
    setup_fatal(failure);
  }
}

void allocate_mesh_data(int log_unit, int nc, int nu, int nv, int nh) {
  QtModel& q = qt_model();
  // Held in 64 bits so that the products below are too: with a 4-byte real, 30 million cells come
  // to 88 * 30,000,000 = 2,640,000,000 bytes, more than 32 bits can hold. The figure is used in
  // the message only; the vectors are sized by the counts.
  constexpr std::int64_t R = sizeof(real);
  report(log_unit, "Allocating memory for Quadtree mesh data, memory required " +
                       trimmed_int((R + 84) * nc / 1000) + "kB.");
  sized(q.cells, static_cast<std::size_t>(nc), "ERROR 2801 - Unable to allocate memory for Quadtree cell centres");
  sized(q.cell_faces, static_cast<std::size_t>(nc), "ERROR 2801 - Unable to allocate memory for Quadtree cell centres");
  sized(q.u_faces, static_cast<std::size_t>(nu), "ERROR 2801 - Unable to allocate memory for Quadtree cell U faces");
  sized(q.v_faces, static_cast<std::size_t>(nv), "ERROR 2801 - Unable to allocate memory for Quadtree cell V faces");
  report(log_unit, "Allocating memory for Quadtree cell corner data, memory required " +
                       trimmed_int((6 * R + 48) * nh / 1000) + "kB.");
  sized(q.corners, static_cast<std::size_t>(nh),
        "ERROR 2801 - Unable to allocate memory for Quadtree cell corner data");
}

// The four maps of every level, zero-filled; false when one could not be had.
bool allocate_mesh_index() {
  try {
    for (QtLevel& l : qt_model().levels) {
      // A negative dimension is treated as 0, since converting it to an unsigned size would ask
      // for an enormous block.
      const std::size_t n = static_cast<std::size_t>(std::max(l.n, 0)), m = static_cast<std::size_t>(std::max(l.m, 0));
      l.cell_map.assign(n * m, 0);
      l.uface_map.assign(n * m, 0);
      l.vface_map.assign(n * m, 0);
      // Corners need one more row and column than cells: a level of 3 by 4 has 12 cells but 4 * 5
      // = 20 corners. Both face maps share the size of the cell map.
      l.corner_map.assign((n + 1) * (m + 1), 0);
    }
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void allocate_results_index() {
  QtMeshData& d = g_data;
  const QtModel& q = qt_model();
  QtResultsIndex& r = d.results;
  const std::size_t nc = q.cells.size(), points = nc + q.corners.size();
  // Slots 0 to 100, where slot 0 stands for the whole mesh and counts all corners and cells.
  r.zone_points.assign(101, 0);
  r.zone_points[0] = static_cast<std::int32_t>(points);
  r.cells = nc;
  r.corners = q.corners.size();
  r.zones = std::max(0, commands::control_settings().output_zone_count());
  const std::size_t z = static_cast<std::size_t>(r.zones);
  try {
    // Storage is taken for the output zones alone. Zone 0 needs none, because its entries follow
    // directly from the point number.
    r.point.assign(points * z, 0);
    r.kind.assign(points * z, 0);
    r.member.assign(z >= 1 ? nc * z : 0, 0);
  } catch (const std::bad_alloc&) {
    setup_fatal("ERROR 2801 - Allocating memory for Quadtree results.");
  }
}

}  // namespace

QtMeshData& qt_mesh_data() { return g_data; }

std::int32_t QtResultsIndex::element(int zone, std::size_t p) const {
  // Zone 0 lists all corners first and then all cells, each numbered from 1. With 5 corners and 3
  // cells, p = 4 gives corner 5, p = 5 gives cell 1, p = 7 gives cell 3, and p = 8 gives 0.
  if (zone == 0) {
    if (p < corners) return static_cast<std::int32_t>(p + 1);
    return p < corners + cells ? static_cast<std::int32_t>(p - corners + 1) : 0;
  }
  const std::size_t at = slot(zone, p);
  // A negative zone or a position beyond the stored entries gives 0, meaning no element.
  return zone > 0 && at < point.size() ? point[at] : 0;
}

std::int32_t QtResultsIndex::element_kind(int zone, std::size_t p) const {
  // Kind 2 is a corner, 1 a cell and 0 no element. The split must follow the same corners-first
  // order as element(), because the two answers are read as a pair.
  if (zone == 0) return p < corners ? 2 : p < corners + cells ? 1 : 0;
  const std::size_t at = slot(zone, p);
  return zone > 0 && at < kind.size() ? kind[at] : 0;
}

void check_level_size(int level, double n, double m) {
  constexpr std::int32_t kLimit = std::numeric_limits<std::int32_t>::max();
  // The sizes arrive as doubles so that this product cannot wrap round: 50000 by 50000 gives 2.5e9
  // and is refused, while 46340 by 46340 gives 2147395600 and passes.
  const double potential = n * m;
  // Written so that a grid of no number (NaN) is refused as well.
  if (potential <= kLimit) return;
  // Converting to a 64-bit integer is defined only for values that fit, so larger ones are printed
  // as a real number. NaN fails both comparisons and goes the same way.
  const std::string cells = potential < 9.0e18 && potential > -9.0e18
                                ? trimmed_int(static_cast<std::int64_t>(potential))
                                : core::format_shortest(potential);
  setup_fatal("ERROR 2818 - For nesting level " + trimmed_int(level) +
              ", number of potential cells: " + cells + " exceeds limit of: " + trimmed_int(kLimit));
}

void generate_quadtree_mesh(int log_unit) {
  QtModel& q = qt_model();
  MeshLibrary& lib = mesh_library();
  const int n_levels = static_cast<int>(q.levels.size());
  for (int L = 1; L <= n_levels; ++L) {
    QtLevel& l = q.level(L);
    // The library works in level 1's frame.
    double x0 = 0, y0 = 0;
    // The offset from level 1's origin is turned back by the grid angle. At 90 degrees (cos 0, sin
    // 1), a level lying 10 north of level 1 in world terms gets x0 = 10, y0 = 0. Level 1 itself
    // stays at 0, 0.
    if (L > 1) {
      const double dx = l.x0 - q.level(1).x0, dy = l.y0 - q.level(1).y0;
      x0 = dx * q.cos_angle + dy * q.sin_angle;
      y0 = dy * q.cos_angle - dx * q.sin_angle;
    }
    // Must come before the mask is sized and passed on, as the limit bounds the allocation that
    // follows.
    check_level_size(L, l.n, l.m);
    const std::int64_t potential = static_cast<std::int64_t>(l.n) * static_cast<std::int64_t>(l.m);
    log_line(log_unit, "ORTIS Mesh Starting Add Layer, for i2d: " + i_field(L, 10));
    // A level without codes (none selected) hands an all-inactive mask.
    if (l.cell_code.size() != static_cast<std::size_t>(potential)) l.cell_code.assign(static_cast<std::size_t>(potential), 0);
    double size = l.cell_size;
    // Columns (m) run along x and rows (n) along y. Negative values are raised to 0 first, as they
    // would turn into huge unsigned counts.
    std::uint32_t nx = static_cast<std::uint32_t>(std::max(l.m, 0)), ny = static_cast<std::uint32_t>(std::max(l.n, 0));
    std::int32_t errors = 0;
    // The library reads nx * ny codes from this pointer, so the code array must have exactly the
    // size ensured above.
    lib.add_layer(&x0, &y0, &size, &nx, &ny, reinterpret_cast<std::int8_t*>(l.cell_code.data()), &errors);
    log_line(log_unit, "returnCode: " + i_field(errors, 10));
    // The returned value is the number of errors queued in the library, not an error code;
    // library_errors fetches them one by one and does not return.
    if (errors != 0) library_errors(errors, "ERROR 2818 - With adding mesh part.  Quadtree Error code: ", "");
  }
  log_line(log_unit, "Calling ortisMesh_calculate...");
  std::int32_t nc = 0, nu = 0, nv = 0, nh = 0, errors = 0;
  // Called once, after all the layers are in, and it returns the element counts that size
  // everything below.
  lib.calculate(&nc, &nu, &nv, &nh, &errors);
  log_line(log_unit, "returnCode: " + i_field(errors, 10));
  if (errors != 0) library_errors(errors, "ERROR 2819 - With generating mesh.  Quadtree Error code: ", ".");
  core::console_line("Quadtree Mesh built successfully.");
  const std::string counts[4] = {"Quadtree Mesh number of cells (ZC):      " + i_field(nc, 10),
                                 "Quadtree Mesh number of u-faces (ZU):    " + i_field(nu, 10),
                                 "Quadtree Mesh number of v-faces (ZV):    " + i_field(nv, 10),
                                 "Quadtree Mesh number of corners (ZH):    " + i_field(nh, 10)};
  for (const std::string& line : counts) core::console_line(line);
  for (const std::string& line : counts) log_line(log_unit, line);
  // Tested before any allocation, so the later steps can count on at least one element of each
  // sort.
  if (nc < 1 || nu < 1 || nv < 1 || nh < 1)
    setup_fatal("ERROR 2849 - Quadtree mesh has number of cells, cell corners, u or v faces equal to 0.",
                "Check model has active cells (Code=1) within model domain.");
  // From here on the vector sizes carry the counts: the pull functions take no numbers and size
  // their buffers from these lists.
  allocate_mesh_data(log_unit, nc, nu, nv, nh);
  if (!allocate_mesh_index()) setup_fatal("ERROR 2801 - Allocating memory for Quadtree mesh indexing.");
  pull_mesh_data(log_unit);
  corner_connectivity(log_unit);
  // Has to follow corner_connectivity, because corners have no level or position of their own
  // until then.
  store_cell_references();
  core::console_line("Finished storing cell references.");
  write_mesh_zpt_check(1);
  allocate_results_index();
  // Comes last, as the outline walk follows the cells' vertex links and places corners by their
  // level and position.
  build_mesh_extent();
}

void pull_mesh_data(int log_unit) {
  QtModel& q = qt_model();
  MeshLibrary& lib = mesh_library();
  auto say = [&](std::string_view text) { core::write_console_and_log(log_unit, text); };
  const std::size_t nc = q.cells.size(), nh = q.corners.size();
  say("Pulling Quadtree Cell Centre Data");
  {
    // Eight lists of nc values lie end to end in f, the four U sides first and then the four V
    // sides. With nc = 100, side s = 2 of the cell at c = 5 is f[205] for U and f[605] for V.
    std::vector<std::int32_t> f(8 * nc), level(nc), col(nc), row(nc);
    std::vector<double> dx(nc);
    lib.pull_cell_data(f.data(), f.data() + nc, f.data() + 2 * nc, f.data() + 3 * nc, f.data() + 4 * nc,
                       f.data() + 5 * nc, f.data() + 6 * nc, f.data() + 7 * nc, dx.data(), level.data(), col.data(),
                       row.data());
    for (std::size_t c = 0; c < nc; ++c) {
      QtCell& cell = q.cells[c];
      // The model's accessor takes the 1-based cell number, hence the + 1 on the array position.
      cell_selection::QtCellFaces& faces = q.faces_to_write(static_cast<int>(c) + 1);
      for (std::size_t s = 0; s < 4; ++s) {
        faces.u[s] = f[s * nc + c];
        faces.v[s] = f[(4 + s) * nc + c];
      }
      cell.size = dx[c];
      cell.level = level[c];
      cell.i = row[c];  // the library's column runs along x, its row along y
      cell.j = col[c];
    }
  }
  // U and V faces have the same layout, so one routine serves both, with the library's pull
  // function passed in.
  auto faces = [&](std::vector<QtFace>& list, auto pull) {
    const std::size_t n = list.size();
    std::vector<std::int32_t> a(n), b(n), level(n), col(n), row(n);
    pull(a.data(), b.data(), level.data(), col.data(), row.data());
    for (std::size_t k = 0; k < n; ++k) {
      QtFace& face = list[k];
      face.cell_a = a[k];
      face.cell_b = b[k];
      face.level = level[k];
      face.i = row[k];
      face.j = col[k];
    }
  };
  say("Pulling Quadtree Cell U Face Data");
  faces(q.u_faces, lib.pull_uface_data);
  say("Pulling Quadtree Cell V Face Data");
  faces(q.v_faces, lib.pull_vface_data);
  say("Pulling Quadtree Cell Corner Data");
  // Unlike the cell data, these values are grouped by corner: the corner at h = 3 has its cells at
  // 12 to 15 and its face pairs at 6 and 7.
  std::vector<std::int32_t> cells(4 * nh), uf(2 * nh), vf(2 * nh);
  lib.pull_corner_data(cells.data(), uf.data(), vf.data());
  for (std::size_t h = 0; h < nh; ++h) {
    QtCorner& c = q.corners[h];
    for (std::size_t p = 0; p < 4; ++p) c.cells[p] = cells[4 * h + p];
    for (std::size_t p = 0; p < 2; ++p) {
      c.u_faces[p] = uf[2 * h + p];
      c.v_faces[p] = vf[2 * h + p];
    }
  }
  say("Finished Pulling Quadtree mesh.");
}

void corner_connectivity(int log_unit) {
  QtModel& q = qt_model();
  report(log_unit, "Determining mesh corner connectivity...");
  // The cell NE of a corner has it as its SW vertex (slot 3), NW as SE (2), SW as NE (1),
  // SE as NW (4).
  constexpr std::size_t kSlot[4] = {2, 1, 0, 3};
  // Used as the upper bound for cell numbers taken from the library, so that a number outside
  // 1..nc is skipped and never used as an index.
  const int nc = static_cast<int>(q.cells.size());
  for (std::size_t h = 0; h < q.corners.size(); ++h) {
    // The four cells are in the order NE, NW, SW, SE, so the positions before and after p, modulo
    // 4, are the neighbours sharing a side with it. The diagonal one is not compared.
    const std::array<int, 4>& around = q.corners[h].cells;
    for (std::size_t p = 0; p < 4; ++p) {
      const int c = around[p];
      // A cell on both sides of a corner holds it in the middle of one of its sides.
      if (c <= 0 || c > nc || c == around[(p + 1) % 4] || c == around[(p + 3) % 4]) continue;
      // If cell 12 is NE of the corner at h = 6, then p = 0 picks slot index 2, and cell 12
      // records corner 7 as its SW vertex.
      q.cell(c).corners[kSlot[p]] = static_cast<int>(h) + 1;
    }
  }
  for (std::size_t h = 0; h < q.corners.size(); ++h) {
    QtCorner& corner = q.corners[h];
    int best = 0;
    std::size_t at = 0;
    for (std::size_t p = 0; p < 4; ++p) {
      const int c = corner.cells[p];
      if (c <= 0 || c > nc) continue;
      // The smallest cell around the corner becomes its reference. A corner halfway along a coarse
      // cell's side is not a grid point of the coarse level, but it is one of the finer level.
      // Among equal sizes the first in NE, NW, SW, SE order stays, as the comparison is strict.
      if (best == 0 || q.cell(c).size < q.cell(best).size) {
        best = c;
        at = p;
      }
    }
    if (best == 0) {
      // A mesh corner with no cell about it cannot be placed on any level.
      std::string cells;
      for (int c : corner.cells) cells += i_field(c, 6);
      gis::gis_internal_error("- unable to set primary cell for corner due to invalid corner: " +
                              i_field(static_cast<long long>(h) + 1, 9) + "\n" +
                              i_field(static_cast<long long>(h) + 1, 6) + cells);
    }
    const QtCell& c = q.cell(best);
    // Offsets from the reference cell to the corner, by the cell's position. A cell at i = 5, j =
    // 8 gives corner (4, 7) when it lies NE, (4, 8) when NW, (5, 8) when SW and (5, 7) when SE.
    constexpr int kDi[4] = {-1, -1, 0, 0}, kDj[4] = {-1, 0, 0, -1};
    corner.ref_cell = best;
    corner.level = c.level;
    corner.i = c.i + kDi[at];
    corner.j = c.j + kDj[at];
  }
  core::console_line("   Finished determining mesh corner connectivity.");
  log_line(log_unit, "   Finished determining mesh corner connectivity.");
}

void store_cell_references() {
  QtModel& q = qt_model();
  const int n_levels = static_cast<int>(q.levels.size());
  bool failed = false;
  // Enters each element's list number in the given map of its own level. The corner flag switches
  // both the range test and the index to the larger corner grid; faces use the cell grid's.
  auto pass = [&](const auto& list, std::string_view count, auto map, bool corner) {
    for (std::size_t k = 0; k < list.size(); ++k) {
      const auto& e = list[k];
      const int number = static_cast<int>(k) + 1;
      const bool on_level = e.level >= 1 && e.level <= n_levels;
      // The level is checked before it is used to fetch the level record, and the position before
      // it is used as an index.
      if (on_level) {
        QtLevel& l = q.level(e.level);
        if (corner ? l.has_corner(e.i, e.j) : l.has_cell(e.i, e.j)) {
          (l.*map)[corner ? l.corner_index(e.i, e.j) : l.cell_index(e.i, e.j)] = number;
          continue;
        }
      }
      core::console_line("Should not be here [ortis_store_2d_cell_ref] " + std::string(count) +
                         "  i = " + trimmed_int(number));
      // The pass carries on after a misfit, so all of them in the four lists are printed before
      // the run is ended below.
      failed = true;
    }
  };
  pass(q.cells, "ortis_nc", &QtLevel::cell_map, false);
  pass(q.u_faces, "ortis_nu", &QtLevel::uface_map, false);
  pass(q.v_faces, "ortis_nv", &QtLevel::vface_map, false);
  pass(q.corners, "ortis_nh", &QtLevel::corner_map, true);
  if (failed) gis::gis_internal_error("[ortis_store_2d_cell_ref]");
}

void write_mesh_zpt_check(int stage) {
  const commands::ControlSettings& cs = commands::control_settings();
  // Stages above 0 are written only with verbose output on; stage 0 or below does not depend on
  // that switch.
  if (!cs.files.verbose_on && stage > 0) return;
  const std::string prefix = core::trimmed(control_passes::first_pass_settings().check_file_prefix);
  if (prefix.empty()) return;
  const QtModel& q = qt_model();
  MeshLibrary& lib = mesh_library();
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  gis::GisFieldSchema& schema = gis::gis_field_schema();
  // The field list is shared between GIS writers, so it is emptied before this layer's fields are
  // added. Their order has to match the record text built further down.
  schema.reset();
  schema.add("n", "Integer");
  schema.add("m", "Integer");
  schema.add("Type", "Char", 1);
  schema.add("Domain_Index", "Integer");
  schema.add("ortis_id", "Integer");
  schema.add("Elevation", "Float");
  schema.add("Mat_ID", "Integer");
  // The stage is part of the name, so stages do not overwrite each other: prefix "run" at stage 1
  // gives "run_stage1_ortis_zpt_check.mif".
  int id = gis::OpenGIS(prefix + "_stage" + trimmed_int(stage) + "_ortis_zpt_check.mif", "P", "O ", false);
  gis::gisWriteHeader(id);
  gis::gis_layer_table()[id].mif.style1 = "    Symbol (33,16711935,5)";
  obj.is_point = true;
  gis::GisCoords& xy = gis::gis_coords();
  // Writes one list as points. The coordinates come from the library in the same order as the
  // model's list, so index k refers to the same element in both.
  auto kind = [&](const auto& list, const char* letter, auto pull, auto value) {
    const std::size_t n = list.size();
    std::vector<double> x(n), y(n);
    pull(x.data(), y.data());
    for (std::size_t k = 0; k < n; ++k) {
      const auto& e = list[k];
      xy.x[1] = static_cast<real>(world_x(x[k], y[k]));
      xy.y[1] = static_cast<real>(world_y(x[k], y[k]));
      xy.vertex_count = 1;
      // The object is written first and its record after it, using the shared coordinate and text
      // buffers, which are refilled for each point.
      gis::gisWriteObject(id, obj);
      double z = 0;
      int material = -1;
      value(k, z, material);
      gis::gis_record_text() = i_field(e.i, 6) + "," + i_field(e.j, 6) + ",\"" + letter + "\"," + i_field(e.level, 6) +
                               "," + i_field(static_cast<long long>(k) + 1, 6) + "," +
                               cell_selection::f_field(z, 9, 3) + "," + i_field(material, 6);
      gis::gisWriteRecord(id, obj);
    }
  };
  // An elevation list may be shorter than its element list; such points are written with 0 instead
  // of reading past its end.
  auto at = [](const std::vector<double>& v, std::size_t k) { return k < v.size() ? v[k] : 0.0; };
  kind(q.cells, "C", lib.pull_cell_coords, [&](std::size_t k, double& z, int& mat) {
    z = q.cells[k].zc;
    mat = q.cells[k].material;
  });
  kind(q.u_faces, "U", lib.pull_uface_coords, [&](std::size_t k, double& z, int& mat) {
    z = at(q.zu, k);
    mat = q.u_faces[k].material;
  });
  kind(q.v_faces, "V", lib.pull_vface_coords, [&](std::size_t k, double& z, int& mat) {
    z = at(q.zv, k);
    mat = q.v_faces[k].material;
  });
  kind(q.corners, "H", lib.pull_corner_coords, [&](std::size_t k, double& z, int& mat) {
    z = at(q.zh, k);
    // Corners are given no material here, so the field holds -1.
    mat = -1;
  });
  obj.is_point = false;
  gis::gis_layer_table()[id].mif.style1.clear();
  gis::gisCloseLayer(id);
}

}  // namespace kivran::quadtree_setup
