/*
 * Turns raw per-entry solver output into one series per location and type, then writes those
 * series out. evaluate_qt_po reduces the entries behind a column to a single value per output
 * time, keeps the results and their extremes in qt_po_store(), and passes some of them on to the
 * 1D series. write_qt_po_files reads that store afterwards, so evaluation has to come first. Both
 * number their columns through for_each_column, which walks qt_model().po_objects in order; the
 * location list must therefore stay unchanged between the two calls.
 */
#include "quadtree_results/qt_po_results.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cell_selection/fixed_format.h"
#include "cell_selection/qt_mesh.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/messages.h"
#include "core/paths.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_layers.h"
#include "quadtree_results/qt_po_locations.h"
#include "time_step/po_types.h"

namespace kivran::quadtree_results {

using cell_selection::f_field;
using cell_selection::QtModel;
using cell_selection::QtPoElement;
using cell_selection::QtPoObject;
using cell_selection::qt_model;

namespace {

// A point is drawn where its series is taken, at the centre of the cell that holds it (a
// point on a cell's side or corner lies in the cell to its north-east), as the other schemes
// draw their points; one without an entry stays where it was read.
void draw_at_cell_centre(const QtPoObject& o, gis::GisObject& obj) {
  // The position comes from the first entry of the location's first type, so the other types of
  // that point are drawn at the same place. Entry, cell and level numbers are 1-based, and any one
  // out of range leaves the vertices untouched.
  const QtModel& q = qt_model();
  if (o.geometry != 1 || o.first.empty() || o.first[0] < 1 || static_cast<std::size_t>(o.first[0]) > q.po_elements.size())
    return;
  const int cell = core::at1(q.po_elements, o.first[0]).element;
  if (cell < 1 || static_cast<std::size_t>(cell) > q.cells.size()) return;
  const cell_selection::QtCell& c = q.cell(cell);
  if (c.level < 1 || static_cast<std::size_t>(c.level) > q.levels.size()) return;
  // Only the first pair is used; the arrays have room for eight points although "C" is asked for
  // alone.
  real x[8] = {}, y[8] = {};
  cell_selection::qt_level_points(q.level(c.level), c.i, c.j, "C", x, y);
  gis::GisCoords& g = gis::gis_coords();
  // Vertices in the shared coordinate store start at index 1, so this replaces the first vertex
  // and cuts the object down to that one.
  g.x[1] = static_cast<double>(x[0]);
  g.y[1] = static_cast<double>(y[0]);
  g.vertex_count = 1;
}

// The value rule of one column at one output index.
double column_value(int type, const QtPoObject& o, std::size_t slot, std::span<const double> buffer, int k,
                    const QtPoEvalSettings& s) {
  // The type's entries are the run f to f + n - 1 in po_elements, counted from 1. The signed sum
  // is formed up front for the simple types; the averaging types below ignore it and walk the run
  // again.
  const QtModel& q = qt_model();
  const QtPoStore& z = qt_po_store();
  const int f = o.first[slot], n = o.count[slot];
  const double h0 = s.wet_dry_depth;
  auto v = [&](int e) {
    // An entry's values lie together, time_capacity apart from the next entry's, whatever number
    // of outputs was reached. The 1-based entry number is used unshifted: with a capacity of 100,
    // entry 3 at output 1 is at index 300, and the first 100 places belong to no entry. A place
    // beyond the buffer reads as 0.
    const std::size_t at = static_cast<std::size_t>(e) * static_cast<std::size_t>(z.time_capacity) +
                           static_cast<std::size_t>(k - 1);
    return at < buffer.size() ? buffer[at] : 0.0;
  };
  auto entry = [&](int e) -> const QtPoElement& { return core::at1(q.po_elements, e); };
  auto cell = [&](int e) -> const cell_selection::QtCell& { return q.cell(entry(e).element); };
  double sum = 0;
  for (int e = f; e < f + n; ++e) sum += v(e) * entry(e).direction;
  switch (type) {
    case 10:
      // A dry cell shows its ground, as the map output's levels do, not the film the solver
      // keeps on it.
      if (n < 1) return sum;
      // The ground is that of the run's last entry. With a wet/dry depth of 0.002 and ground at
      // 5.0, a level of 5.001 gives 5.0, while 5.01 is returned as it is.
      return sum - cell(f + n - 1).zc > h0 ? sum : cell(f + n - 1).zc;
    case 12:
    case 13:
      if (n < 1) return s.null_value;
      // The same wet test as for type 10, but a dry cell gives the null value instead of its
      // ground.
      return sum - cell(f + n - 1).zc > h0 ? sum : s.null_value;
    case 16: {
      if (n < 1) return 0;
      const double d = sum - cell(f + n - 1).zc;
      return d > h0 ? d : 0;
    }
    case 15:
    case 17:
    case 60:
    case 61: {
      // An average over the wet cells weighted by cell size, of depth for type 17 and of the value
      // itself otherwise. Wet cells of size 10 at level 2 and size 30 at level 4 give (20 + 120) /
      // 40 = 3.5.
      double zmin = 9e29, length = 0, area = 0;
      for (int e = f; e < f + n; ++e) {
        if (entry(e).excluded) continue;
        const cell_selection::QtCell& c = cell(e);
        // Taken before the wet test, so dry cells count too: type 15 falls back on this lowest
        // ground when no cell is wet.
        zmin = std::min(zmin, c.zc);
        if (v(e) - c.zc <= h0) continue;
        length += c.size;
        area += c.size * (type == 17 ? v(e) - c.zc : v(e));
      }
      if (length > 0.0001) return area / length;
      return type == 15 ? zmin : type == 17 ? 0.0 : s.null_value;
    }
    case 26: {
      double flow = 0, area = 0;
      // Entries come in pairs, the flow first and its area second, hence the step of two; a last
      // entry without a partner is left out. A flow of 6 through an area of 4 gives 1.5, and an
      // area within 0.001 of zero gives 0 rather than a division.
      for (int e = f; e + 1 < f + n; e += 2) {
        flow += v(e) * entry(e).direction;
        area += v(e + 1) * entry(e + 1).direction_factor;
      }
      return std::abs(area) > 0.001 ? flow / area : 0.0;
    }
    case 36: {
      double area = 0;
      // Areas are scaled by the projection factor and carry no direction sign, so faces crossed in
      // opposite senses do not cancel.
      for (int e = f; e < f + n; ++e) area += v(e) * entry(e).direction_factor;
      return area;
    }
    case 53:
    case 54: {
      int wet = 0;
      double w = 0, b = 0, m = -9e29;
      for (int e = f; e < f + n; ++e) {
        const cell_selection::QtCell& c = cell(e);
        if (v(e) - c.zc <= h0) continue;
        ++wet;
        // Weighted by plan area, the square of the cell size. Wet cells of size 10 at value 1 and
        // size 20 at value 2 give (100 + 800) / 500 = 1.8 for type 53, and 2 for type 54.
        w += c.size * c.size;
        b += c.size * c.size * v(e);
        m = std::max(m, v(e));
      }
      if (wet == 0) return s.null_value;
      return type == 53 ? b / w : m;
    }
    default:
      return sum;
  }
}

std::string quoted(std::string_view t) { return "\"" + std::string(t) + "\""; }

// The time of output k in the csv time unit.
std::string time_text(int k, const QtPoFileSettings& s) {
  // Output 1 falls on the start time, so k - 1 intervals have passed. With a start at 2 hours and
  // an interval of 900 s, output 3 reads 2.5 in hours, 9000 in seconds and 150 in minutes.
  const double steps = (k - 1) * s.interval_s;
  switch (s.csv_time_unit) {
    case 0:
      return f_field(s.excel_start_days + s.start_hours / 24.0 + steps / 3600.0 / 24.0, 16, 6);
    case 1:
      return f_field(s.start_hours + steps / 3600.0, 16, 6);
    case 2:
      return f_field(s.start_hours * 3600.0 + steps, 16, 2);
    case 3:
      return f_field(s.start_hours * 60.0 + steps / 60.0, 16, 4);
    default:
      core::console_line("Should not be here ortis_kdwrpof / time units. Please contact " +
                         std::string(core::kSupportContact));
      core::gis_exits();
  }
}

std::string time_label(int unit) {
  return core::pad(unit == 1 ? "(h)" : unit == 3 ? "(min)" : unit == 2 ? "(s)" : "(days)", 8);
}

void write_line(int unit, const std::string& text) { core::write_unit_line(unit, text); }

// The (location, type) columns in order: location index (0-based), type slot, column c.
template <typename F>
void for_each_column(F&& f) {
  // The running number is the column index into the store's results and extremes. It rises for
  // every type slot, including those a callback passes over, so whoever uses c must take it from
  // this walk and not count its own.
  int c = 0;
  const std::vector<QtPoObject>& objects = qt_model().po_objects;
  for (std::size_t l = 0; l < objects.size(); ++l)
    for (std::size_t t = 0; t < objects[l].types.size(); ++t) f(l, t, ++c);
}

int labelled_columns() {
  int n = 0;
  for_each_column([&](std::size_t, std::size_t, int) { ++n; });
  return n;
}

std::string label_of(const QtPoObject& o) { return std::string(core::trim(o.name)); }

void write_kind_file(const QtPoFileSettings& s, int type, const std::string& file) {
  core::ExitState& x = core::exit_state();
  // Folder creation is switched on just for this open, as the file may go to a subfolder that does
  // not exist yet; afterwards the flag returns to its default, not to the value it had on entry.
  x.create_folders = true;
  int unit = 0;
  core::open_unit(unit, "O ", file, 80);
  x.create_folders = x.create_folders_default;
  std::string header = quoted(s.run_name + " [" + s.control_file + "]") + "," +
                       quoted("Time " + std::string(core::trim(time_label(s.csv_time_unit))));
  // Filled in the same pass that builds the header, so the values in each row stand under their
  // own titles.
  std::vector<int> columns;
  const std::string code(core::trim(time_step::po_type_code(type)));
  for_each_column([&](std::size_t l, std::size_t t, int c) {
    const QtPoObject& o = qt_model().po_objects[l];
    // The location's type comes first and the file's kind second; the links are followed from the
    // former to the latter. A file thus also takes in locations of other geometries whose kind is
    // tied to its own.
    if (!qt_po_kinds_linked(o.types[t], type)) return;
    columns.push_back(c);
    header += "," + quoted(code + " " + label_of(o) + " [" + std::string(core::trim(s.run_name)) + "]");
  });
  write_line(unit, header);
  QtPoStore& z = qt_po_store();
  for (int k = 1; k <= s.n_out; ++k) {
    std::string row = cell_selection::i_field(k, 12) + "," + time_text(k, s);
    for (int c : columns) row += "," + f_field(z.result(k, c), 16, 4);
    write_line(unit, row);
  }
  core::close_unit(unit);
}

}  // namespace

void evaluate_qt_po(std::span<const double> buffer, int n_out, const QtPoEvalSettings& s, QtPoOneDSeries* one_d) {
  QtPoStore& z = qt_po_store();
  // Outputs beyond the store's time slots are dropped, since result(k, c) would otherwise run into
  // the next column.
  const int n = std::min(n_out, z.time_capacity);
  const std::vector<QtPoObject>& objects = qt_model().po_objects;
  for_each_column([&](std::size_t l, std::size_t t, int c) {
    for (int k = 1; k <= n; ++k) z.result(k, c) = column_value(objects[l].types[t], objects[l], t, buffer, k, s);
  });
  const int columns = labelled_columns();
  if (s.extremes && columns > 0) {
    for (int c = 1; c <= columns; ++c) {
      // The comparisons are strict, so the earliest output wins when a value repeats.
      double hi = -std::numeric_limits<double>::max(), lo = std::numeric_limits<double>::max();
      int khi = 1, klo = 1;
      for (int k = 1; k <= n; ++k) {
        const double v = z.result(k, c);
        if (v > hi) hi = v, khi = k;
        if (v < lo) lo = v, klo = k;
      }
      core::at1(z.maximum, c) = hi;
      core::at1(z.minimum, c) = lo;
      // Times of extremes are in hours whatever time unit the csv files use. With a start at 0 and
      // an interval of 900 s, a peak at output 5 is given as 1.0.
      core::at1(z.time_of_maximum, c) = s.start_hours + (khi - 1) * s.interval_s / 3600.0;
      core::at1(z.time_of_minimum, c) = s.start_hours + (klo - 1) * s.interval_s / 3600.0;
    }
  }
  if (one_d == nullptr) return;
  QtPoOneDSeries& d = *one_d;
  // The 1D series are laid out the other way round from the store: all items of one output lie
  // together. With 4 items, item 2 at output 3 is at index 2 * 4 + 1 = 9. A place past the end
  // gives null, and the callers skip it.
  auto series_at = [n](std::span<double> series, int lead, int i, int k) -> double* {
    const std::size_t at = static_cast<std::size_t>(k - 1) * static_cast<std::size_t>(lead) + static_cast<std::size_t>(i - 1);
    return at < series.size() ? &series[at] : nullptr;
  };
  if (s.one_d && d.groups > 0 && z.qs_count > 0)
    for_each_column([&](std::size_t l, std::size_t t, int c) {
      // Lines sharing a structure-flow index add up in one group. The flows are added to what the
      // series already holds, so a second evaluation into the same series would count them twice.
      if (objects[l].types[t] != 37) return;
      const int g = objects[l].qs_index;
      // A bad index costs only this column; the walk goes on with the next.
      if (g < 1 || g > std::min(z.qs_count, d.groups)) {
        core::console_line("Should not be here [isg < 1 or isg > sg_n], please contact " +
                           std::string(core::kSupportContact));
        return;
      }
      for (int k = 1; k <= n; ++k)
        if (double* p = series_at(d.group_flows, d.groups, g, k)) *p += z.result(k, c);
    });
  if (d.rl_points + d.rl_lines + d.rl_regions < 1) return;
  for_each_column([&](std::size_t l, std::size_t t, int c) {
    const int type = objects[l].types[t];
    const int i = objects[l].rl_number;
    const std::string label = label_of(objects[l]);
    auto out_of_range = [&](const char* series) {
      core::console_line(std::string("Should not be here [RL index out of range of the ") + series +
                         " series], please contact " + std::string(core::kSupportContact));
    };
    if (type == 18) {
      if (i < 1 || i > d.rl_points) return out_of_range("RL point");
      // A node list too short to hold this point counts as having no node, so the level is copied.
      if (static_cast<std::size_t>(i) <= d.rl_point_node.size() && d.rl_point_node[static_cast<std::size_t>(i - 1)] > 0)
        return;  // the 1D engine's own levels
      core::console_line("Copying Quadtree PO level data to RL point \"" + label + "\"...");
      // Levels are assigned, whereas line flows and region volumes are added: for two locations
      // with the same point number the later one stands, while lines or regions sharing a number
      // are summed.
      for (int k = 1; k <= n; ++k)
        if (double* p = series_at(d.rl_point_levels, d.rl_points, i, k)) *p = z.result(k, c);
    } else if (type == 38) {
      if (i < 1 || i > d.rl_lines) return out_of_range("RL line");
      core::console_line("Copying Quadtree PO flow data to RL line \"" + label + "\"...");
      for (int k = 1; k <= n; ++k)
        if (double* p = series_at(d.rl_line_flows, d.rl_lines, i, k)) *p += z.result(k, c);
    } else if (type == 56) {
      if (i < 1 || i > d.rl_regions) return out_of_range("RL region");
      core::console_line("Copying Quadtree PO volume data to RL region \"" + label + "\"...");
      for (int k = 1; k <= n; ++k)
        if (double* p = series_at(d.rl_region_volumes, d.rl_regions, i, k)) *p += z.result(k, c);
    }
  });
}

// True when the kinds are equal or when a row of kind a links to a row of kind b. Links are
// 1-based rows of the other two tables, so a link of 3 is looked up at index 2; -1 and numbers
// past the table's end match nothing. The tables must be passed in the order link1, link2, which
// differs for each geometry.
bool qt_po_kinds_linked(int a, int b) {
  if (a == b) return true;
  const PoKindTables& t = po_kind_tables();
  auto linked = [&](const auto& table, const auto& first, const auto& second) {
    for (const PoKindRow& r : table) {
      if (r.type != a) continue;
      if (r.link1 >= 1 && r.link1 <= static_cast<int>(first.size()) && first[static_cast<std::size_t>(r.link1 - 1)].type == b)
        return true;
      if (r.link2 >= 1 && r.link2 <= static_cast<int>(second.size()) &&
          second[static_cast<std::size_t>(r.link2 - 1)].type == b)
        return true;
    }
    return false;
  };
  return linked(t.point, t.line, t.region) || linked(t.line, t.point, t.region) || linked(t.region, t.point, t.line);
}

void write_qt_po_files(int& po_unit, int log_unit, bool skip_extremes, const QtPoFileSettings& s, int& ts_layer_id) {
  QtPoStore& z = qt_po_store();
  const std::vector<QtPoObject>& objects = qt_model().po_objects;
  const int columns = labelled_columns();
  const int n_out = std::min(s.n_out, z.time_capacity);
  if (po_unit > 0) core::close_unit(po_unit);
  const std::string po_name = s.po_base + ".csv", mm_name = s.po_base + "MM.csv";
  core::open_unit(po_unit, "O ", po_name, 80);
  // Stays 0 when no extremes file is wanted, and the later steps test for that before writing.
  int mm = 0;
  if (!skip_extremes && s.extremes) core::open_unit(mm, "O ", mm_name, 80);
  std::string line1 = quoted(s.run_name) + "," + quoted("Location");
  std::string line2 = quoted(s.control_file) + "," + quoted("Time");
  // Two title lines are built in column order, the type's name above the location's label, and go
  // to both files so that their columns agree.
  for_each_column([&](std::size_t l, std::size_t t, int) {
    line1 += "," + quoted(core::trim(time_step::po_type_name("", objects[l].types[t])));
    line2 += "," + quoted(label_of(objects[l]));
  });
  for (int unit : {po_unit, mm}) {
    if (unit <= 0) continue;
    write_line(unit, line1);
    write_line(unit, line2);
  }
  // Only the labelled columns: a VL type's second count sizes the store, no column.
  for (int k = 1; k <= n_out; ++k) {
    // The file name stands in the first data row only; later rows leave that field empty but keep
    // its comma, so the columns stay aligned.
    std::string row = (k == 1 ? quoted(po_name) : std::string()) + "," + time_text(k, s);
    for (int c = 1; c <= columns; ++c) row += "," + f_field(z.result(k, c), 16, 4);
    write_line(po_unit, row);
  }
  // Without any outputs the name still gets a row of its own.
  if (n_out < 1) write_line(po_unit, quoted(po_name));
  if (mm > 0) {
    // The order here must match the titles below, as both are picked by the same row number.
    const std::vector<double>* rows[4] = {&z.maximum, &z.time_of_maximum, &z.minimum, &z.time_of_minimum};
    const char* names[4] = {"Maximum (Extracted from Time Series)", "Time of Maximum",
                            "Minimum (Extracted From Time Series)", "Time of Minimum"};
    for (int r = 0; r < 4; ++r) {
      std::string row = quoted(r == 0 ? mm_name : "") + "," + quoted(names[r]);
      for (int c = 1; c <= columns; ++c) row += "," + f_field(core::at1(*rows[r], c), 16, 4);
      write_line(mm, row);
    }
    core::close_unit(mm);
  }
  core::close_unit(po_unit);

  // The time-series layer, opened here unless the 1D part keeps one open.
  if (ts_layer_id > 0) gis::gisCloseLayer(ts_layer_id);
  if (s.ts_layer)
    gis_objects::write_files("TS", s.gis_base, "", "PLR", s.gis_extension, log_unit, ts_layer_id, std::max(n_out, 1),
                             s.start_hours, s.interval_s);
  else
    ts_layer_id = -1;

  // One file per kind that has locations and a file of its own.
  const PoKindTables& kinds = po_kind_tables();
  auto kind_files = [&](const auto& table, const char* geometry) {
    for (const PoKindRow& r : table) {
      // Counters are raised for linked rows as well, so a kind can get a file through locations of
      // another geometry.
      if (r.count < 1 || !r.own_file) continue;
      const std::string file = core::path_subfolder(s.plot_folder, "csv") + s.run_name + "_2d_" +
                               std::string(core::trim(time_step::po_type_code(r.type))) + ".csv";
      if (s.kpc_unit > 0) {
        std::string kpc = std::string(geometry) + std::string(core::trim(time_step::po_type_name("", r.type))) + " [" +
                          std::to_string(r.count) + "] == ";
        kpc += s.csv_format ? core::path_native_separators(".\\csv\\" + core::file_stem(file) + ".csv") : "NONE";
        write_line(s.kpc_unit, kpc);
      }
      write_kind_file(s, r.type, file);
    }
  };
  kind_files(kinds.point, "2D Point ");
  kind_files(kinds.line, "2D Line ");
  kind_files(kinds.region, "2D Region ");

  if (ts_layer_id <= 0) return;
  // Only every step-th output goes into the layer: a stride of 4 with 10 outputs writes 1, 5 and
  // 9. The lower bound of 1 keeps the loop below from standing still on a stride of 0.
  const int step = std::max(1, gis_objects::time_series_columns().stride);
  gis::GisObject obj;
  for_each_column([&](std::size_t l, std::size_t t, int c) {
    const QtPoObject& o = objects[l];
    const int type = o.types[t];
    const bool e = s.extremes;
    std::string rec = quoted(std::string(core::trim(time_step::po_type_code(type))) + " " + label_of(o));
    // Without extremes the four fields are filled with -99, so the series values after them keep
    // their position in the record.
    rec += "," + f_field(e ? core::at1(z.maximum, c) : -99.0, 16, 4) + "," +
           f_field(e ? core::at1(z.time_of_maximum, c) : -99.0, 9, 2) + "," +
           f_field(e ? core::at1(z.minimum, c) : -99.0, 16, 4) + "," +
           f_field(e ? core::at1(z.time_of_minimum, c) : -99.0, 9, 2);
    for (int k = 1; k <= n_out; k += step) rec += "," + f_field(z.result(k, c), 16, 4);
    set_location_object(o, obj);
    // Has to follow set_location_object, whose vertices it replaces for a point, and come before
    // the object is written.
    draw_at_cell_centre(o, obj);
    gis::GisLayer& layer = gis::gis_layer_table()[ts_layer_id];
    if (o.geometry == 2) {
      // Always a polyline, as the layer's lines are drawn.
      obj.is_line = false;
      obj.is_pline = true;
      layer.mif.style1 = "    Pen (4,74,16776960)";
    } else if (o.geometry == 3) {
      layer.mif.style1 = "    Pen (3,115,65535)";
    } else {
      if (type >= 1001 && type <= 1999)
        layer.mif.style1 = "    Symbol (54,255,18,\"MapInfo Symbols\",256,0)";
      else if (type >= 40)
        layer.mif.style1 = "    Symbol (54,255,18,\"MapInfo Symbols\",256,0)";
      else if (type >= 20)
        layer.mif.style1 = "    Symbol (48,16711935,36,\"MapInfo Symbols\",16,0)";
      else if (type == 10 || type == 11 || type == 16)
        layer.mif.style1 = "    Symbol (60,65535,18,\"MapInfo Symbols\",17,0)";
    }
    gis::gisWriteObject(ts_layer_id, obj);
    // The record text is handed over through shared storage, so it must be set for each object
    // before gisWriteRecordLarge is called.
    gis::gis_record_text_large() = rec;
    gis::gisWriteRecordLarge(ts_layer_id, obj);
  });
  gis::gisCloseLayer(ts_layer_id);
}

}  // namespace kivran::quadtree_results
