/*
 * Rebuilds the plot-output layer: objects for the locations first, then one attribute record for
 * each written location. The calls go open_po_layer, one of the two object writers per domain,
 * write_po_records, close_po_layer, all sharing the layer number in po_run(). The object writers
 * note the kind drawn per location in drawn_kinds and write the end cells back into the entries;
 * the record pass reads both. Method A and the record pass skip the same locations, since objects
 * and records must match one to one.
 */
#include "time_step/po_gis_layer.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "commands/pass2.h"
#include "control_passes/output_selection.h"
#include "core/numbers.h"
#include "core/text.h"
#include "geometry_control/domain_2d.h"
#include "gis/gis_close.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/check_settings.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/object_records.h"
#include "gis_objects/plot_objects.h"
#include "kivran/module_reset.h"
#include "time_step/label_side.h"
#include "time_step/po_series.h"
#include "time_step/po_types.h"
#include "time_step/po_writer.h"

namespace kivran::time_step {

namespace {

using commands::PoEntry;
using gis_objects::PlotObjectKind;

// What was drawn for each location of each domain in this call ([domain - 1][p]).
std::vector<std::vector<PlotObjectKind>>& drawn_kinds() {
  static std::vector<std::vector<PlotObjectKind>> k;
  return k;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { drawn_kinds().clear(); });

std::vector<PlotObjectKind>& drawn_of(int domain) {
  // The list grows when a higher domain is asked for, which may move its elements, so a reference
  // returned earlier must not be kept across such a call.
  auto& all = drawn_kinds();
  if (all.size() < static_cast<std::size_t>(domain)) all.resize(static_cast<std::size_t>(domain));
  return core::at1(all, domain);
}

std::vector<PoEntry>& entries_of(int domain) {
  return commands::domain_plot_outputs().tables.at(core::index0(domain)).entries;
}
PoValueTable& table_of(int domain) { return po_run().po.at(core::index0(domain)); }

bool objects_go_out() { return po_run().layer > 0 && po_run().objects_wanted; }

gis_objects::DomainFrame frame_of(const geometry_control::Domain2D& d) { return gis_objects::check_frame(d); }

LineDomain line_domain_of(const geometry_control::Domain2D& d) {
  LineDomain l;
  l.nx = d.nx;
  l.ny = d.ny;
  l.i1 = d.first_row;
  l.i2 = d.last_row;
  l.j1 = d.first_col;
  l.j2 = d.last_col;
  l.cell = static_cast<real>(d.cell_a);
  return l;
}

LineEnds ends_of(const PoEntry& e) {
  return {e.i1, e.j1, e.i2, e.j2, static_cast<real>(e.x1), static_cast<real>(e.y1), static_cast<real>(e.x2),
          static_cast<real>(e.y2)};
}

bool named_flow_line(const PoEntry& e) { return e.type >= 30 && e.type <= 39 && !core::str_is_blank(e.name); }

// A named flow line and every later one of its type and name: one polyline of the faces
// each crosses, one part per line that crosses any; an object without geometry when none
// does, its last cell then collapsed onto its first.
void draw_flow_group(int domain, int k, gis::GisObject& obj) {
  std::vector<PoEntry>& objects = entries_of(domain);
  const int layer = po_run().layer;
  const LineDomain ld = line_domain_of(geometry_control::domain_2d());
  // The first pass only counts crossings, so it hands over empty fields and layer 0; the second
  // pass repeats the call with the real layer.
  const LineFaceFields none{};
  PoEntry& head = core::at1(objects, k);
  std::vector<int> members;
  for (int m = k; m <= static_cast<int>(objects.size()); ++m) {
    const PoEntry& e = core::at1(objects, m);
    if (m == k || (e.type == head.type && e.i2 > 0 && core::str_equal_nocase(e.name, head.name))) {
      real unused = 0;
      std::int32_t count = 0;
      label_side(ends_of(e), none, ld, e.type, unused, false, count, 0);
      if (count > 1) members.push_back(m);
    }
  }
  gis::gisInitialiseObject(obj);
  if (members.empty()) {
    // This changes the stored entry, so should no drawn kind be noted, write_po_records classes
    // the location as a point.
    head.i2 = head.i1;
    head.j2 = head.j1;
    obj.is_none = true;
  } else {
    obj.is_pline_multiple = true;
    // The number of parts has to be known before the parts are made, hence the separate counting
    // pass; the shared vertex count is zeroed once for the whole group.
    obj.n_sections = static_cast<int>(members.size());
    obj.nr = 0;
    gis::gis_coords().vertex_count = 0;
    for (int m : members) {
      real unused = 0;
      std::int32_t count = 0;
      label_side(ends_of(core::at1(objects, m)), none, ld, head.type, unused, false, count, layer);
    }
    gis_objects::set_layer_style_1(layer, gis_objects::kPlotLineStyle);
  }
  // Written even when empty, because the record pass still writes a record for this location.
  gis::gisWriteObject(layer, obj);
}

}  // namespace

void open_po_layer(const PoWriterSettings& s, int log_unit) {
  PoRunState& r = po_run();
  // Kinds of an earlier call would be matched to the wrong objects, so they go even when the 1D
  // part owns the layer.
  drawn_kinds().clear();
  if (r.one_d_part) return;
  if (r.layer > 0) gis::gisCloseLayer(r.layer);
  // Set before the test below: if the output is not wanted, objects_go_out then answers false and
  // no writer uses the closed layer number.
  r.layer = -1;
  if (!control_passes::ts_output_wanted("<TS>")) return;
  int id = 0;
  gis_objects::write_files("TS", s.plot_folder + "gis\\" + s.run, "", "PLR",
                           gis_objects::output_settings().gis_output_extension, log_unit, id, r.count, r.start_hours,
                           r.interval_s);
  r.layer = id;
}

void close_po_layer() {
  PoRunState& r = po_run();
  if (r.layer > 0) gis::gisCloseLayer(r.layer);
  r.layer = -1;
}

void write_po_objects_method_a(int domain) {
  std::vector<PoEntry>& objects = entries_of(domain);
  const PoValueTable& t = table_of(domain);
  std::vector<PlotObjectKind>& drawn = drawn_of(domain);
  // One element more than there are locations, because locations count from 1 and element 0 is
  // unused.
  drawn.assign(objects.size() + 1, PlotObjectKind::not_drawn);
  if (!objects_go_out()) return;
  const int layer = po_run().layer;
  gis_objects::set_layer_style_1(layer, gis_objects::kPlotLineStyle);
  const gis_objects::DomainFrame frame = frame_of(geometry_control::domain_2d());
  gis::GisObject& obj = gis_objects::main_gis_object();
  for (int k = 1; k <= static_cast<int>(objects.size()); ++k) {
    PoEntry& e = core::at1(objects, k);
    // A merged line is drawn with the first of its name; a location without a last cell is
    // written nowhere, so it gets no object either (objects and records stay one to one).
    if (t.is_merged(k) || e.i2 <= 0) continue;
    if (named_flow_line(e)) {
      draw_flow_group(domain, k, obj);
    } else {
      gis::gisInitialiseObject(obj);
      // draw_cell_location works on a copy; the end cells it leaves there are stored back so that
      // the record pass sees those drawn.
      gis_objects::PlotLocation loc{e.i1, e.j1, e.i2, e.j2, e.type, e.name, 0};
      gis_objects::draw_cell_location(obj, layer, loc, frame, 1);
      e.i1 = loc.i1;
      e.j1 = loc.j1;
      e.i2 = loc.i2;
      e.j2 = loc.j2;
      gis::gisWriteObject(layer, obj);
    }
    // Read before the next turn, which initialises the same shared object again.
    drawn[static_cast<std::size_t>(k)] = gis_objects::object_kind(obj);
  }
}

void write_po_objects_method_b(int domain, bool in_run, const PoWriterSettings& s) {
  std::vector<PoEntry>& objects = entries_of(domain);
  PoValueTable& t = table_of(domain);
  const PoRunState& r = po_run();
  const commands::PlotOutputTables& tables = commands::domain_plot_outputs().tables.at(core::index0(domain));
  // The value table and the entry list may differ in length, so only locations present in both are
  // handled.
  const int n = std::min<int>(t.npo, static_cast<int>(objects.size()));
  const int count = std::min(r.count, t.nslots);
  std::vector<gis_objects::PlotLocation> locations;
  std::vector<std::vector<double>> series(static_cast<std::size_t>(n) + 1);
  for (int p = 1; p <= n; ++p) {
    const PoEntry& e = core::at1(objects, p);
    locations.push_back({e.i1, e.j1, e.i2, e.j2, e.type, e.name, 0});
    for (int row = 1; row <= count; ++row) series[static_cast<std::size_t>(p)].push_back(t.at(row, p));
  }
  std::vector<gis_objects::PlotLine> lines;
  for (const commands::FlowlineRecord& rec : tables.flow_lines) {
    gis_objects::PlotLine l;
    l.n_line_vertices = l.n_polygon_vertices = rec.n_object_vertices;
    l.line_x = l.polygon_x = rec.object_x;
    l.line_y = l.polygon_y = rec.object_y;
    lines.push_back(std::move(l));
  }
  gis_objects::PlotOutputState state;
  // There is no early return for a closed layer, unlike method A: at the final call the series are
  // still copied back into the value table.
  state.gis_option = r.objects_wanted;
  state.ts_layer_id = r.layer;
  state.solver_select = s.solver_select;
  state.n_times = count;
  state.interval_s = r.interval_s;
  std::vector<PlotObjectKind> kinds;
  gis_objects::write_check_layer_styles(in_run, locations, series, lines, frame_of(geometry_control::domain_2d()),
                                        state, &kinds);
  std::vector<PlotObjectKind>& drawn = drawn_of(domain);
  drawn.assign(static_cast<std::size_t>(n) + 1, PlotObjectKind::not_drawn);
  for (int p = 1; p <= n; ++p) {
    PoEntry& e = core::at1(objects, p);
    const gis_objects::PlotLocation& loc = core::at1(locations, p);
    e.i1 = loc.i1;
    e.j1 = loc.j1;
    e.i2 = loc.i2;
    e.j2 = loc.j2;
    drawn[static_cast<std::size_t>(p)] = core::at1(kinds, p);
    // Only at the final call, and only for kPlotCodeVolume locations, does the series replace the
    // samples; during the run the table keeps what was sampled.
    if (in_run || e.type != gis_objects::kPlotCodeVolume) continue;
    for (int row = 1; row <= count; ++row)
      t.at(row, p) = static_cast<real>(core::at1(series[static_cast<std::size_t>(p)], row));
  }
}

std::string po_record_text(int domain, int location, const PoWriterSettings& s, bool mapinfo, int step) {
  const PoEntry& e = entries_of(domain).at(core::index0(location));
  const PoValueTable& t = table_of(domain);
  const PoRunState& r = po_run();
  const int count = std::min(r.count, t.nslots);
  double maximum = 0, minimum = 0, t_max = 0, t_min = 0;
  // Tracked extremes come from the tracking passes and keep the first of equal values; without
  // them the stored rows are scanned, which can miss a peak between two rows. With no rows all
  // four numbers stay 0.
  if (s.extremes) {
    maximum = t.at(t.maximum_slot(), location);
    minimum = t.at(t.minimum_slot(), location);
    t_max = t.at(t.maximum_time_slot(), location);
    t_min = t.at(t.minimum_time_slot(), location);
  } else if (count >= 1) {
    // The later of equal samples wins.
    maximum = minimum = t.at(1, location);
    t_max = t_min = r.start_hours;
    // Row 1 is at the start time: with a start of 1 h and 900 s between rows, row 3 is at 1 + 2 *
    // 900 / 3600 = 1.5 h.
    for (int row = 2; row <= count; ++row) {
      const double v = t.at(row, location);
      const double when = r.start_hours + static_cast<double>(row - 1) * r.interval_s / 3600.0;
      if (v >= maximum) {
        maximum = v;
        t_max = when;
      }
      if (v <= minimum) {
        minimum = v;
        t_min = when;
      }
    }
  }
  std::string text = gis::cat({"\"", core::trim(po_type_code(e.type)), " ", core::trim(e.name), "\",",
                               core::edit_f(maximum, 16, 4), ",", core::edit_f(t_max, 9, 2), ",",
                               core::edit_f(minimum, 16, 4), ",", core::edit_f(t_min, 9, 2)});
  if (!mapinfo) text += gis::cat({",", core::edit_f(1.0, 9, 3), ",", core::edit_f(0.0, 9, 3), ",\"P\""});
  // A stride of 0 would keep the loop below from ending. With 10 rows and a stride of 4, rows 1, 5
  // and 9 are written.
  step = std::max(step, 1);
  for (int row = 1; row <= count; row += step) text += gis::cat({",", core::edit_f(t.at(row, location), 16, 4)});
  return text;
}

void write_po_records(int domain, const PoWriterSettings& s) {
  if (!objects_go_out()) return;
  const std::vector<PoEntry>& objects = entries_of(domain);
  const PoValueTable& t = table_of(domain);
  const std::vector<PlotObjectKind>& drawn = drawn_of(domain);
  const bool mapinfo = gis_objects::output_settings().gis_output_format == gis_objects::kFormatMapInfo;
  const int step = gis_objects::time_series_columns().stride;
  gis::GisObject& obj = gis_objects::main_gis_object();
  const int n = std::min<int>(t.npo, static_cast<int>(objects.size()));
  for (int p = 1; p <= n; ++p) {
    const PoEntry& e = core::at1(objects, p);
    if (t.is_merged(p) || e.i2 <= 0) continue;
    // The text goes through a shared buffer, which has to be filled before gisWriteRecordLarge is
    // called.
    gis::gis_record_text_large() = po_record_text(domain, p, s, mapinfo, step);
    gis::gisInitialiseObject(obj);
    // The list can be shorter than p when no object writer ran for this domain.
    PlotObjectKind kind = static_cast<std::size_t>(p) < drawn.size() ? drawn[static_cast<std::size_t>(p)]
                                                                      : PlotObjectKind::not_drawn;
    // Without a noted kind the end cells decide: first and last cell the same is a point,
    // otherwise a line.
    if (kind == PlotObjectKind::not_drawn)
      kind = std::abs(e.i2) == e.i1 && e.j2 == e.j1 ? PlotObjectKind::point : PlotObjectKind::line;
    gis_objects::set_record_kind(obj, kind);
    gis::gisWriteRecordLarge(po_run().layer, obj);
  }
}

}  // namespace kivran::time_step
