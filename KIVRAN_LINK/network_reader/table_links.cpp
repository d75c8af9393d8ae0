/*
 * Reads GIS layers whose objects link a table file to a node, a cross-section line or a bridge
 * line. A counting call only sizes: count_object raises the maxima in the caller's counts and
 * keeps no entry. A storing call adds one entry per object to the shared list behind
 * table_links(), where the link field tells what the entry belongs to. Tables of cross-section
 * lines are read at once when sections are to be interpolated; other entries keep only the source
 * and attributes. read_table_link_layer fills the call from the network and the options.
 */
#include "network_reader/table_links.h"

#include <algorithm>

#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/real_text.h"
#include "core/snapping.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_counts.h"
#include "network_reader/jolda_options.h"
#include "network_reader/layer_objects.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"

namespace kivran::network_reader {

namespace {

namespace sh = kivran::structure_hydraulics;

TableLinks g_table_links;
// The constant exists for its initialiser, which registers the emptying of the list above; its
// value is not used.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_table_links.reset(); });

constexpr std::size_t kTypeWidth = 8;

std::string six(std::int32_t n) { return core::edit_i(n, 6); }
std::string num(double v) { return std::string(core::trim(core::real_to_text_precise(v))); }
// A table value in the digits the build's real holds.
std::string num_real(real v) { return core::real_to_shortest_text(v); }
// The Source field: the record up to its first comma, read as a list item (quotes go).
std::string source_field(std::string_view before_comma) {
  const std::vector<std::string> items = core::quoted_list_items(before_comma);
  return items.empty() ? std::string() : std::string(core::trim(items.front()));
}

sh::TaObject ta_object(const TableLink& e, const LayerObject& o) {
  sh::TaObject t = table_object(e);
  // The object read from the layer decides between line and point, replacing what table_object
  // derived from the entry. In count_object the entry is a temporary one whose link has not been
  // set.
  t.is_line = o.line;
  return t;
}

// The type is the first attribute after the Source field, cut to 8 characters, so a "BG" or "LC"
// further along in the field is not seen.
std::string table_type(const TableLink& e) { return core::get_field(e.attributes, ',', 1).substr(0, kTypeWidth); }

void count_object(TableLinkCall& call, const std::string& folder, const LayerObject& o, bool& error) {
  TableLinkCounts& c = *call.counts;
  // Counted before the comma test, so a record without a comma still takes a place in the total.
  ++c.objects;
  c.max_vertices = std::max(c.max_vertices, o.point ? 0 : o.n());
  const std::size_t comma = o.record.find(',');
  // Without a comma there is no table to size; the reading pass stops on the record.
  if (comma == std::string::npos) return;
  TableLink e;
  e.attributes = std::string(core::trim_right(std::string_view(o.record).substr(comma + 1)));
  c.max_text_width = std::max(c.max_text_width, static_cast<std::int32_t>(e.attributes.size()));
  e.source = core::path_join(folder, source_field(std::string_view(o.record).substr(0, comma)));
  e.x = o.x;
  e.y = o.y;
  sh::TaObject t = ta_object(e, o);
  // With sizing set, the table is read for its number of rows and its kind; the table itself is
  // dropped when this function ends.
  t.sizing = true;
  sh::TaTable table;
  sh::read_1d_ta_tables(t, call.ta, table, error);
  // The reference picks the one maximum that fits the kind of table, with the bridge or loss test
  // first. An NA table of 40 rows raises max_na_rows from 25 to 40 and leaves the other two alone.
  std::int32_t& largest = table.bg_lc ? c.max_bridge_rows : table.na ? c.max_na_rows : c.max_section_rows;
  largest = std::max(largest, table.rows);
}

// The xsl record of a cross-section line whose table was read.
std::string xsl_record(const TableLink& e, std::int32_t number) {
  const sh::TaTable& t = e.table;
  // The record describes the section at its top row. With elevations from 10 to 13.5 it gets low
  // 10, high 13.5 and range 3.5, then width, area and perimeter of that last row. A column shorter
  // than the elevations gives 0, as does an empty table.
  const std::size_t last = t.elevation.empty() ? 0 : t.elevation.size() - 1;
  auto col = [&](const std::vector<real>& v) { return v.size() > last ? v[last] : real(0); };
  const real low = t.elevation.empty() ? real(0) : t.elevation.front();
  const real high = col(t.elevation);
  return "\"XS" + core::int_to_text_zero_padded(number, 5) + "\"," + num_real(e.n_value) + "," + num_real(low) + "," +
         num_real(high) + "," + num_real(high - low) + "," + num_real(col(t.flow_width)) + "," + num_real(col(t.width)) + "," +
         num_real(col(t.area)) + "," + num_real(col(t.perimeter)) + ",\"" + core::str_double_quotes(e.source_as_read) + "\",\"" +
         core::str_double_quotes(e.attributes) + "\",\"" + core::str_double_quotes(e.layer_file) + "\"";
}

void draw_xsl(int xsl, const TableLink& e, std::int32_t number) {
  gis::GisObject obj;
  gis::gisInitialiseObject(obj);
  obj.is_pline = true;
  // The write calls below are given neither coordinates nor attributes; both are handed over
  // through shared state, which must be set before them for every object.
  set_write_coords(e.x, e.y);
  gis::gis_record_text() = xsl_record(e, number);
  gis::gisWriteObject(xsl, obj);
  gis::gisWriteRecord(xsl, obj);
}

// The table of a cross-section line, read now so that the sections can be interpolated.
void read_section(TableLinkCall& call, TableLink& e, const LayerObject& o, std::int32_t number, bool& error) {
  sh::TaObject t = ta_object(e, o);
  t.id = "XS" + core::int_to_text_zero_padded(number, 5);
  t.is_section = true;
  // The entry's n value goes in as the starting value and is taken back after the read, because
  // the reader may replace it with one from the table.
  e.table.manning_n = e.n_value;
  sh::read_1d_ta_tables(t, call.ta, e.table, error);
  e.table_read = true;
  e.n_value = e.table.manning_n;
  // A section given as ground points has its two bank tops at the first and last point, for
  // example 12.4 and 11.9. Any other table has one top for both banks, its last elevation.
  if (e.table.xz && !e.table.xz_elevation.empty()) {
    e.bank_tops = {e.table.xz_elevation.front(), e.table.xz_elevation.back()};
  } else if (!e.table.elevation.empty()) {
    e.bank_tops = {e.table.elevation.back(), e.table.elevation.back()};
  }
  if (call.xsl_layer > 0) draw_xsl(call.xsl_layer, e, number);
}

void store_object(TableLinkCall& call, const std::string& folder, const LayerObject& o, bool& error) {
  const double px = o.x[0], py = o.y[0];
  TableLinks& links = table_links();
  // Taken before the entry is added, so the first object is number 1 and becomes XS00001 if it is
  // a cross-section line.
  const std::int32_t number = links.count() + 1;
  const std::size_t comma = o.record.find(',');
  if (comma == std::string::npos) {
    core::post_message(1, "ERROR 1231 - 1d_ta_ .mid data inconsistent (no comma found).", {}, {}, px, py);
    core::gis_exits();
  }
  TableLink& e = links.entries.emplace_back();
  e.source_as_read = source_field(std::string_view(o.record).substr(0, comma));
  e.source = core::path_join(folder, e.source_as_read);
  e.attributes = std::string(core::trim_right(std::string_view(o.record).substr(comma + 1)));
  e.layer_file = call.file;
  e.x = o.x;
  e.y = o.y;
  e.layer = call.layer_number;
  e.vertex_count = o.point ? 0 : o.n();
  if (o.point) {
    std::string id;
    e.link = core::find_node_at_xy(px, py, call.node_x, call.node_y, call.node_ids,
                                   static_cast<std::int32_t>(call.node_ids.size()), kIdLength, id,
                                   call.snap_tolerance);
    // A node number above 0 completes the link. With node creation on, an unsnapped point stays in
    // the list with link 0 instead of being an error.
    if (e.link > 0) return;
    if (call.create_nodes) {
      e.link = 0;
      return;
    }
    core::post_message(1,
                       "ERROR 1232 - Could not find any node snapped to NA point at " + num(px) + ", " + num(py),
                       {}, {}, px, py);
    // The run is not ended here: the entry stays and the layer is read on, so further unsnapped
    // points are reported as well.
    error = true;
    return;
  }
  const std::string type = table_type(e);
  if (core::str_contains_nocase(type, "BG") || core::str_contains_nocase(type, "LC")) {
    e.link = kBridgeLine;
    return;
  }
  e.link = kCrossSectionLine;
  // Without interpolation the table is left unread and table_read is not set here.
  if (!call.interpolate_sections) return;
  e.n_value = real(1);
  read_section(call, e, o, number, error);
}

}  // namespace

TableLinks& table_links() { return g_table_links; }

bool TableLink::is_loss_table() const { return is_bridge_line() && core::str_contains_nocase(table_type(*this), "LC"); }

sh::TaObject table_object(const TableLink& e) {
  sh::TaObject t;
  t.source = e.source;
  t.attributes = e.attributes;
  t.is_line = !e.is_point();
  t.x = e.location_x();
  t.y = e.location_y();
  t.max_xz_points = sh::kTaWorkRows;
  return t;
}

void read_table_links(TableLinkCall& call, bool& error) {
  core::write_console_and_log(call.log_unit, "Looking for JOLDA table links...");
  int layer = gis::OpenGIS(call.file, "", "I ", false);
  gis::gisReadHeader(layer);
  const std::string folder = core::path_folder(call.file);
  const std::int32_t first = table_links().count() + 1;
  std::int32_t layer_objects = 0;
  LayerObject o;
  while (next_layer_object(layer, o)) {
    // One unreadable record gives up the rest of the layer. The layer is closed on this path too,
    // since the close at the end is not reached.
    if (!o.record_read) {
      core::post_message(1, "ERROR 1238 - Reading cross-section, nodal area or bridge object layer.",
                         "  Line: " + std::string(core::trim_right(o.record)));
      error = true;
      gis::gisCloseLayer(layer);
      return;
    }
    // Objects that are neither point nor line, or have no vertex, are skipped in both passes.
    // store_object relies on this when it takes the first vertex.
    if ((!o.point && !o.line) || o.x.empty()) continue;
    ++layer_objects;
    if (call.counting)
      count_object(call, folder, o, error);
    else
      store_object(call, folder, o, error);
  }
  if (call.counting) {
    core::write_console_and_log(call.log_unit, "Found" + six(layer_objects) +
                                                   " new cross-section, nodal area and/or bridge objects.  Total found:" +
                                                   six(call.counts->objects));
  } else if (layer_objects > 0) {
    // first was taken before the loop: with 12 entries present and 5 added, the line reads 13 to
    // 17.
    core::write_console_and_log(call.log_unit, " Read JOLDA cross-section, nodal area and/or bridge objects" +
                                                   six(first) + " to" + six(table_links().count()) + " of" +
                                                   six(table_links().total) + ".");
  }
  gis::gisCloseLayer(layer);
}

void read_table_link_layer(int log_unit, const std::string& file, int xsl_layer, bool& error) {
  Network1d& net = network_1d();
  const JoldaOptions& o = jolda_options();
  TableLinkCall call;
  call.log_unit = log_unit;
  call.file = file;
  call.xsl_layer = xsl_layer;
  call.layer_number = net.table_link_layer_count;
  // The larger of the two node counts is used, but never more than the nodes held: counts of 120
  // and 150 with 140 nodes give 140, which keeps node(n) in range.
  const std::int32_t nodes = std::min<std::int32_t>(std::max(net.read_node_count, net.total_node_count),
                                                    static_cast<std::int32_t>(net.nodes.size()));
  // The three lists are filled together from node 1 without gaps, so a position in them, counted
  // from 1, is the node number that store_object keeps as the link.
  for (std::int32_t n = 1; n <= nodes; ++n) {
    call.node_x.push_back(net.node(n).x);
    call.node_y.push_back(net.node(n).y);
    call.node_ids.push_back(net.node(n).id);
  }
  call.create_nodes = o.create_nodes;
  call.interpolate_sections = o.interpolate_xs;
  call.snap_tolerance = one_d_settings().snap_tolerance;
  call.ta = ta_read_settings(log_unit);
  TableLinks& links = table_links();
  // The total shown in the log only grows from layer to layer.
  links.total = std::max(links.total, jolda_counts().table_link_count);
  read_table_links(call, error);
}

}  // namespace kivran::network_reader
