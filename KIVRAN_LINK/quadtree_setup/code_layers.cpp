// The boundary and geometry control files applied to the levels before the mesh is built:
// boundary objects pull the cells beside them onto their own level (pass 0) and mark their
// cells as boundary cells (pass 2); the code commands of the geometry control file set the
// cell codes of every level (pass 1).

#include <algorithm>
#include <cmath>
#include <new>

#include "boundary_database/bc_layer_walk.h"
#include "core/commands.h"
#include "core/console.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/quadtree_messages.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/read_record_items.h"
#include "quadtree_setup/qt_setup.h"
#include "quadtree_setup/qt_setup_detail.h"

namespace kivran::quadtree_setup {

using cell_selection::qt_model;
using core::str_contains_nocase;
using Mask = std::vector<std::uint8_t>;

namespace {

constexpr int kMaxBcObjectCells = 500000;
constexpr int kMaxLineCells = 50000;

int n_levels() { return static_cast<int>(qt_model().levels.size()); }
QtLevel& lev(int d) { return qt_model().level(d); }
std::uint8_t& at(Mask& m, const QtLevel& l, int i, int j) { return m[l.cell_index(i, j)]; }
bool selected(int d, int i, int j) { return lev(d).has_cell(i, j) && at(lev(d).cell_selected, lev(d), i, j) == 1; }

void set_cell(int d, int i, int j, std::uint8_t value) {
  QtLevel& l = lev(d);
  if (!l.has_cell(i, j)) return;
  at(l.cell_selected, l, i, j) = value;
  at(l.cell_code, l, i, j) = value;
}

Mask level_mask(const QtLevel& l, std::string_view message) {
  try {
    return Mask(static_cast<std::size_t>(l.n) * static_cast<std::size_t>(l.m), 0);
  } catch (const std::bad_alloc&) {
    setup_fatal(message);
  }
}

// A cell's place in its parent's 2 x 2 block: the steps out of the block and the three
// other cells of the block, in a fixed order.
struct Quadrant {
  int di = 0, dj = 0;
  std::array<std::array<int, 2>, 3> siblings{};
};

Quadrant quadrant_of(int i, int j) {
  const bool even_i = i % 2 == 0, even_j = j % 2 == 0;
  if (even_i && even_j) return {1, 1, {{{i - 1, j}, {i - 1, j - 1}, {i, j - 1}}}};
  if (!even_i && even_j) return {-1, 1, {{{i, j - 1}, {i + 1, j - 1}, {i + 1, j}}}};
  if (!even_i) return {-1, -1, {{{i + 1, j}, {i + 1, j + 1}, {i, j + 1}}}};
  return {1, -1, {{{i, j + 1}, {i - 1, j + 1}, {i - 1, j}}}};
}

// The lower-left corner of cell (i, j) of level d in the level-1 frame.
std::array<double, 2> corner_in_level1(int d, int i, int j) {
  const double h = lev(d).cell_size;
  double x = (j - 1) * h, y = (i - 1) * h;
  level_to_level1(x, y, d);
  return {x, y};
}

// The selected cell of level f coarser than `size` under a level-1-frame point.
bool coarse_cell_at(int f, const std::array<double, 2>& p, double size, int& i, int& j) {
  if (!(lev(f).cell_size > size)) return false;
  return cell_at(1, p[0], p[1], f, i, j) && selected(f, i, j);
}

// The outward neighbours of (i, j) of level d, beyond its 2 x 2 block, as level-1 points.
std::array<std::array<double, 2>, 2> outward_points(int d, int i, int j) {
  const Quadrant q = quadrant_of(i, j);
  return {corner_in_level1(d, i + q.di, j), corner_in_level1(d, i, j + q.dj)};
}

void add_block(int d, int i, int j);

// Every coarse cell that meets the block of cell (i, j) of level d across its outer sides
// gives its place to cells of d's parent level, so that the levels stay graded.
void rebalance(int d, int i, int j) {
  const int p = lev(d).parent;
  if (p < 1) return;
  const double hp = lev(p).cell_size;
  const std::array<std::array<double, 2>, 2> pts = outward_points(d, i, j);
  for (int f = 1; f <= n_levels(); ++f)
    for (const std::array<double, 2>& pt : pts) {
      int fi = 0, fj = 0, pi = 0, pj = 0;
      if (!coarse_cell_at(f, pt, hp, fi, fj) || !cell_at(1, pt[0], pt[1], p, pi, pj)) continue;
      set_cell(f, fi, fj, 0);
      add_block(p, pi, pj);
    }
}

// Cell (i, j) of level d and the rest of its 2 x 2 block join the mesh, each rebalanced.
void add_block(int d, int i, int j) {
  set_cell(d, i, j, 1);
  rebalance(d, i, j);
  for (const auto& [si, sj] : quadrant_of(i, j).siblings) {
    if (!lev(d).has_cell(si, sj)) continue;
    set_cell(d, si, sj, 1);
    rebalance(d, si, sj);
  }
}

// The object's points in level d's frame.
void in_level_frame(const QtNestPolygon& o, int d, std::vector<double>& x, std::vector<double>& y) {
  const QtLevel& l = lev(d);
  rotate_about(o.wx, o.wy, l.x0, l.y0, qt_model().angle, x, y);
}

using core::trimmed_int;

}  // namespace

int bc_object_cells(const QtNestPolygon& o, BcShape shape, std::string_view type, bool mark,
                    std::vector<BcCell>* cells) {
  static constexpr std::array<std::string_view, 5> kTypes{"QT", "HT", "HX", "HQ", "SX"};
  if (cells != nullptr) cells->clear();
  if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end() || o.wx.empty()) return 0;
  int count = 0;
  auto take = [&](int d, int i, int j) {
    if (!selected(d, i, j)) return;
    if (++count > kMaxBcObjectCells)
      setup_fatal("ERROR 2853 - Exceeded GIS point limit - limit = " + trimmed_int(kMaxBcObjectCells));
    if (mark) at(lev(d).cell_code, lev(d), i, j) = 2;
    if (cells != nullptr) cells->push_back({d, i, j});
  };
  std::vector<double> x, y;
  std::vector<int> rows(kMaxLineCells), cols(kMaxLineCells);
  for (int d = 1; d <= n_levels(); ++d) {
    const QtLevel& l = lev(d);
    const double h = l.cell_size;
    if (shape == BcShape::kPoint) {
      in_level_frame(o, d, x, y);
      // A point beyond the grid's low edges lies in no cell.
      take(d, static_cast<int>(std::floor(y[0] / h)) + 1, static_cast<int>(std::floor(x[0] / h)) + 1);
    } else if (shape == BcShape::kRegion) {
      Mask inside = level_mask(l, "ERROR 2146 - Could not allocate memory (RAM) for \"Inside Region == Method B\".");
      FillRange r;
      select_polygon_cells(o, l, inside, r);
      for (int j = r.j1; j <= r.j2; ++j)
        for (int i = r.i1; i <= r.i2; ++i)
          if (at(inside, l, i, j) == 1) take(d, i, j);
    } else {
      in_level_frame(o, d, x, y);
      for (std::size_t k = 1; k < x.size(); ++k) {
        const gis::CellList c =
            gis::gridline_5(static_cast<real>(x[k - 1]), static_cast<real>(y[k - 1]), static_cast<real>(x[k]),
                            static_cast<real>(y[k]), false, static_cast<real>(h), static_cast<real>(h), rows.data(),
                            cols.data(), kMaxLineCells, 0, 0);
        for (int n = 0; n < c.count; ++n)
          take(d, rows[static_cast<std::size_t>(n)], cols[static_cast<std::size_t>(n)]);
      }
    }
  }
  return count;
}

void refine_bc_neighbours(const std::vector<BcCell>& cells) {
  auto listed = [&](int i, int j) {
    return std::any_of(cells.begin(), cells.end(), [&](const BcCell& c) { return c.i == i && c.j == j; });
  };
  for (const BcCell& c : cells) {
    if (c.level == 1) continue;
    const Quadrant q = quadrant_of(c.i, c.j);
    if (std::any_of(q.siblings.begin(), q.siblings.end(), [&](const auto& s) { return listed(s[0], s[1]); }))
      continue;
    const double h = lev(c.level).cell_size;
    const std::array<std::array<int, 2>, 2> nb{{{c.i + q.di, c.j}, {c.i, c.j + q.dj}}};
    for (int f = 1; f <= n_levels(); ++f)
      for (const auto& [ni, nj] : nb) {
        int fi = 0, fj = 0;
        if (!lev(c.level).has_cell(ni, nj) || !coarse_cell_at(f, corner_in_level1(c.level, ni, nj), h, fi, fj))
          continue;
        set_cell(f, fi, fj, 0);
        add_block(c.level, ni, nj);
      }
  }
}

namespace {

struct Pass {
  int log_unit = 0;
  int pass = 0;
  std::string folder;
};

void set_code(const control_passes::CommandLine& l) {
  if (str_contains_nocase(l.command, "CODE AND CLEAN ZPT"))
    setup_fatal(core::quadtree_unsupported("\"Set Code and Clean Zpts == \" is not supported for Quadtree"));
  if (str_contains_nocase(l.command, "ZERO ABOVE ZC"))
    setup_fatal(core::quadtree_unsupported("\"Set Code Zero Above ZC == \" is not supported for Quadtree"));
  core::console_line("Processing Set Code command for Quadtree model.");
  std::int32_t code = 0;
  if (!core::text_to_int(l.value, code))
    setup_fatal("ERROR 2816 - Unable to read integer value from \"Set Code\" line.", "Line: " + core::trimmed(l.raw));
  for (QtLevel& lv : qt_model().levels)
    for (std::size_t k = 0; k < lv.cell_code.size(); ++k)
      if (lv.cell_selected[k] == 1) lv.cell_code[k] = static_cast<std::uint8_t>(code & 0xFF);
}

// Regions of a code layer: the first attribute as the code, or with `from_bc` the fourth
// attribute to the nearest whole number, onto the selected cells each region covers.
void read_gis_code(const Pass& p, const control_passes::CommandLine& l, bool from_bc) {
  core::console_line("Processing Read GIS Code command for Quadtree model.");
  int id = gis::OpenGIS(core::path_join(p.folder, core::trimmed(l.value)), "", "I ", false);
  gis::gisReadHeader(id);
  gis::GisLayer& table = gis::gis_layer_table()[id];
  gis::GisObject obj;
  ObjectVertices vertices;
  while (!table.end_of_data) {
    if (!gis::gisObjectType(id, obj)) {
      if (!table.end_of_data) break;
      continue;
    }
    const bool region = obj.is_region;
    const std::vector<QtNestPolygon> members = read_object_members(id, obj, region, vertices);
    std::string record(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
    if (!gis::gisReadRecord(id, obj, record, gis::kMaxRecordText) || !region) continue;
    record = core::trimmed(record);
    std::int32_t code = 0;
    double value = 0;
    if (!from_bc ? !core::text_to_int(core::get_field(record, ',', 1), code)
                 : !core::text_to_real8(core::get_field(record, ',', 4), value))
      setup_fatal(std::string("ERROR 2816 - Unable to read code value from \"") +
                  (from_bc ? "Read GIS Code BC" : "Read GIS Code") + " == \" polygon when processing Quadtree mesh.");
    if (from_bc) code = static_cast<std::int32_t>(nint(value));
    for (const QtNestPolygon& m : members)
      for (QtLevel& lv : qt_model().levels) {
        Mask inside = level_mask(lv, core::quadtree_memory_fault("pre-process of quadtree nesting"));
        FillRange r;
        select_polygon_cells(m, lv, inside, r);
        for (int i = r.i1; i <= r.i2; ++i)
          for (int j = r.j1; j <= r.j2; ++j)
            if (at(inside, lv, i, j) == 1 && at(lv.cell_selected, lv, i, j) == 1)
              at(lv.cell_code, lv, i, j) = static_cast<std::uint8_t>(code & 0xFF);
      }
  }
  gis::gisCloseLayer(id);
}

// Boundary objects: pass 0 pulls the cells beside them onto their level, pass 2 codes their
// cells as boundary cells.
void read_gis_bc(const Pass& p, const control_passes::CommandLine& l) {
  core::console_line("Processing Read GIS BC command for Quadtree model.");
  std::vector<boundary_database::BcLayer> layers = boundary_database::open_bc_layers(l.value, p.folder, p.log_unit);
  std::vector<BcCell> cells;
  ObjectVertices vertices;
  for (boundary_database::BcLayer& layer : layers) {
    gis::GisLayer& table = gis::gis_layer_table()[layer.id];
    gis::GisObject obj;
    while (!table.end_of_data) {
      if (!gis::gisObjectType(layer.id, obj)) {
        if (!table.end_of_data) break;
        continue;
      }
      const bool usable = obj.is_point || obj.is_line || obj.is_pline || obj.is_region;
      const std::vector<QtNestPolygon> members = read_object_members(layer.id, obj, usable, vertices);
      std::string record(static_cast<std::size_t>(gis::kMaxRecordText), ' ');
      if (!gis::gisReadRecord(layer.id, obj, record, gis::kMaxRecordText) || !usable || members.empty()) continue;
      record = core::trimmed(record);
      gis_objects::RecordItems items(record);
      std::string type, flags, name;
      double v = 0;
      items.text_item(type, 2);
      items.text_item(flags, 3);
      items.text_item(name, 100);
      for (int k = 0; k < 5; ++k) items.real_item(v);
      if (!items.ok()) setup_fatal("ERROR 2817 - Reading data in 2d_bc format", "Line: " + record);
      type = core::str_upper(core::trimmed(type));
      const BcShape shape = obj.is_region ? BcShape::kRegion : obj.is_point ? BcShape::kPoint : BcShape::kLine;
      if (p.pass == 0) {
        bc_object_cells(members.front(), shape, type, false, &cells);
        if (type != "SX") refine_bc_neighbours(cells);
      } else {
        bc_object_cells(members.front(), shape, type, true, nullptr);
      }
    }
  }
  boundary_database::close_bc_layers(layers);
}

}  // namespace

void read_code_layers(int log_unit, const std::string& file, int pass) {
  Pass p;
  p.log_unit = log_unit;
  p.pass = pass;
  p.folder = core::trimmed(core::path_folder(file));
  int unit = 0;
  core::open_unit(unit, "I ", file, 0);
  static constexpr std::string_view kUnbalanced =
      "ERROR 0043 - Mismatch in number of \"If Scenario/If Event\" and \"End If\" commands while reading "
      ".kgc file.";
  walk_file(unit, p.folder, log_unit, quadtree_file_policy("[10].", "[11].", kUnbalanced),
            [&](control_passes::CommandLine& l) {
              const std::string& c = l.command;
              // A STOP in these files ends nothing: the mesh needs every code.
              if (str_contains_nocase(c, "STOP")) return;
              if (pass == 1) {
                if (str_contains_nocase(c, "SET")) {
                  if (str_contains_nocase(c, "CODE")) set_code(l);
                } else if (str_contains_nocase(c, "READ GRID") && str_contains_nocase(c, "CODE")) {
                  core::console_line("Processing Read Grid Code command for Quadtree model.");
                  setup_fatal(core::quadtree_unsupported("Read Grid Code unsupported currently."));
                } else if (core::is_read_gis_command(c, "CODE")) {
                  read_gis_code(p, l, str_contains_nocase(c, "BC"));
                }
              } else if (core::is_read_gis_command(c, "BC")) {
                read_gis_bc(p, l);
              }
            });
  core::close_unit(unit);
}

}  // namespace kivran::quadtree_setup
