/*
 * Reads a layer of reporting locations, either just counting its objects or storing them and tying
 * each to nodes or channels of the 1D network. read_reporting_location_layer copies the network
 * into an RlLayerCall and hands it to check_1d2d_links, which sends each object to the tie routine
 * for its kind and then to draw. The running counts carry over from layer to layer and choose the
 * table entry, so the tables must be sized before the reading starts. The check outputs are module
 * state: they have to be opened before the first layer for anything to be drawn. Points and lines
 * are paired by name once the counts have reached the table sizes.
 */
#include "network_reader/reporting_location_layer.h"

#include <algorithm>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "core/units.h"
#include "gis/geom_mod.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "gis_objects/check_layers.h"
#include "gis_objects/mif_styles.h"
#include "gis_objects/read_record_items.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"
#include "network_reader/layer_objects.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"

namespace kivran::network_reader {

namespace {

// Set by open_rl_check_outputs, copied into each call by read_reporting_location_layer and emptied
// by close_rl_check_outputs. The module reset only forgets the handles; it does not close what
// they refer to.
RlCheckOutputs g_outputs;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_outputs = {}; });

// These positions index the tables, the running counts, the check layers and the three arrays
// below, so the order has to be the same in all of them.
constexpr std::size_t kPoints = 0, kLines = 1, kRegions = 2;
constexpr std::array<std::string_view, 3> kKindWords = {"Points", "Lines", "Regions"};
constexpr std::array<std::string_view, 3> kKindLetters = {"P", "L", "R"};
constexpr std::array<std::string_view, 3> kStyles = {"    Symbol (35,12582912,12,\"MapInfo Symbols\",256,0)",
                                                      "    Pen (2,115,4227327)", "    Pen (1,2,0)"};
// Only the layer record is cut to this width; the check text file receives the whole description.
constexpr std::size_t kDescriptionWidth = 254;  // of the check layers' column

std::string six(std::int32_t n) { return core::edit_i(n, 6); }
using core::trimmed;
// A text field of a record: between double quotes, each quote in it doubled, blanks kept.
using core::csv_quoted;

// Posts the message and nothing more: the caller raises its error flag and decides what happens to
// the list.
void limit_exceeded(std::string_view kind, const std::string& name, std::string_view what, std::int32_t limit,
                    double x, double y) {
  core::post_message(1,
                     "ERROR 0507 - Reporting Location " + std::string(kind) + " with ID \"" + name +
                         "\" has exceeded the maximum number of 1D " + std::string(what),
                     "Current limit is " + trimmed(core::int_to_text(limit)) + " contact " +
                         std::string(core::kSupportContact) + " to increase.",
                     {}, x, y);
}

struct Description {
  std::string name, text;
};

// A point: the first node within the snap tolerance, or the 2D cell under it.
Description tie_point(const RlLayerCall& call, RlRecord& r, const LayerObject& o) {
  std::string id;
  // The result is a node number counted from 1, and id receives that node's ID. With 0 or less the
  // location stays valid and reports from the 2D cell alone.
  r.rl_node = core::find_node_at_xy(o.x[0], o.y[0], call.node_x, call.node_y, call.node_ids,
                                    static_cast<std::int32_t>(call.node_ids.size()), kIdLength, id,
                                    call.snap_tolerance);
  if (r.rl_node <= 0) return {r.rl_name, "2D Cell"};
  core::write_console_and_log(call.log_unit,
                              "Reporting Location " + r.rl_name + " based on Node " + trimmed(id));
  return {r.rl_name, trimmed(id)};
}

// A region: the nodes inside it.
Description tie_region(const RlLayerCall& call, RlRecord& r, const LayerObject& o, bool& error) {
  std::vector<real> rx(o.x.begin(), o.x.end()), ry(o.y.begin(), o.y.end());
  std::vector<real> px(call.node_x.begin(), call.node_x.end()), py(call.node_y.begin(), call.node_y.end());
  std::vector<int> ends;
  // The part ends are kept from position 1 of ir. A region that lists no parts is handled as a
  // single one ending at o.n() - 1, so the geometry routine is not given an empty list of parts.
  for (int k = 1; k <= o.obj.nr; ++k) ends.push_back(o.obj.ir[static_cast<std::size_t>(k)]);
  if (ends.empty()) ends.push_back(o.n() - 1);
  std::vector<std::int32_t> inside;
  link_cells_geometry(rx, ry, o.n(), ends, static_cast<std::int32_t>(ends.size()), px, py,
                      static_cast<std::int32_t>(px.size()), call.pre_2006, inside);
  // With 1001 nodes or more the whole list is dropped, not shortened. The region is then stored
  // and drawn as volume only, while the error flag records the failure.
  if (static_cast<std::int32_t>(inside.size()) > kMaxRlRegionNodes) {
    limit_exceeded("Region", r.rl_name, "nodes", kMaxRlRegionNodes, o.x[0], o.y[0]);
    error = true;
    inside.clear();
  }
  r.rl_nodes = inside;
  if (inside.empty()) return {r.rl_name, "2D Volume Only"};
  std::string line = "Reporting Location " + r.rl_name + " based on Any 2D Volume plus nodes";
  std::string text = "Any 2D ";
  for (std::int32_t n : inside) {
    const std::string id = trimmed(core::at1(call.node_ids, n));
    line += " " + id;
    text += id + " ";
  }
  core::write_console_and_log(call.log_unit, line);
  return {r.rl_name, text};
}

// A line: every channel it crosses, once per segment of the line, signed +1 when the
// channel's segment starts on the right of the line's segment.
Description tie_line(const RlLayerCall& call, RlRecord& r, const LayerObject& o, bool& error) {
  r.rl_chans.clear();
  bool reported = false;
  // Segment k runs from point k to point k + 1, counted from 1, so a line of three points gives k
  // = 1 and 2. The start is read through at1 and the end by plain index k, which is the next
  // point.
  for (int k = 1; k < o.n(); ++k) {
    const auto ax = static_cast<real>(core::at1(o.x, k));
    const auto ay = static_cast<real>(core::at1(o.y, k));
    const auto bx = static_cast<real>(o.x[static_cast<std::size_t>(k)]);
    const auto by = static_cast<real>(o.y[static_cast<std::size_t>(k)]);
    for (std::size_t c = 0; c < call.channel_x.size(); ++c) {
      const std::vector<double>& cx = call.channel_x[c];
      const std::vector<double>& cy = call.channel_y[c];
      // Both coordinate lists bound the loop, and a channel with fewer than two vertices has no
      // segment to cross.
      for (std::size_t v = 1; v < cx.size() && v < cy.size(); ++v) {
        const auto x1 = static_cast<real>(cx[v - 1]), y1 = static_cast<real>(cy[v - 1]);
        if (gis::intersect_line_v2(ax, ay, bx, by, x1, y1, static_cast<real>(cx[v]), static_cast<real>(cy[v])) !=
            gis::kCrossOnBoth)
          continue;
        // The first hundred crossings are kept. Those after them are dropped with the error flag
        // set, and the message appears once per line, not once per crossing.
        if (static_cast<std::int32_t>(r.rl_chans.size()) >= kMaxRlLineChannels) {
          if (!reported) limit_exceeded("Line", r.rl_name, "channels", kMaxRlLineChannels, o.x[0], o.y[0]);
          reported = true;
          error = true;
        } else {
          // The channel number is stored from 1 so that it can carry a sign, which 0 could not. A
          // U-shaped line that crosses the fifth channel with both arms stores 5 and -5, as the
          // channel starts on opposite sides of the two segments.
          r.rl_chans.push_back(static_cast<std::int32_t>(c + 1) * gis::side_of_line(x1, y1, ax, ay, bx, by));
        }
        break;  // the channel's other segments are not tried for this segment of the line
      }
    }
  }
  if (r.rl_chans.empty()) return {r.rl_name, "2D Flow Only"};
  std::string line = "Reporting Location " + r.rl_name + " based on Any 2D Flow plus Channels";
  std::string text = "Any 2D ";
  for (std::int32_t c : r.rl_chans) {
    // Undoes the coding above: the sign gives the direction and the absolute value the channel
    // number, so -5 is written as a minus and the ID of channel 5.
    const std::string sign = c > 0 ? "+" : "-";
    const std::string id = trimmed(core::at1(call.channel_ids, std::abs(c)));
    line += " " + sign + id;
    text += sign + " " + id + " ";
  }
  core::write_console_and_log(call.log_unit, line);
  return {r.rl_name, text};
}

// Writes one location to the check layer of its kind and to the text file. The two are
// independent, and a handle of 0 or less leaves that output out.
void draw(const RlLayerCall& call, std::size_t kind, const LayerObject& o, const Description& d) {
  const int id = call.outputs.layers[kind];
  if (id > 0) {
    // Work goes on a copy, because compacting the parts of a region changes the object it is
    // given.
    gis::GisObject obj = o.obj;
    set_write_coords(o.x, o.y);
    if (kind == kRegions) gis::gisCompactObjectParts(obj);
    gis_objects::set_layer_style_1(id, kStyles[kind]);
    // The record text is shared state of the GIS writer, so it must be filled before
    // gisWriteRecord is called.
    gis::gis_record_text() =
        csv_quoted(d.name) + ",\"RL\"," + csv_quoted(std::string_view(d.text).substr(0, kDescriptionWidth));
    gis::gisWriteObject(id, obj);
    gis::gisWriteRecord(id, obj);
  }
  if (call.outputs.text_unit > 0)
    core::write_unit_line(call.outputs.text_unit, csv_quoted(d.name) + ",\"RL\"," + csv_quoted(d.text) +
                                                      ",\"" + std::string(kKindLetters[kind]) + "\"");
}

// Once every location is read: each point is paired with the first line of its name.
void pair_points_and_lines() {
  // Clears the pairs first, so a repeated call builds them again from nothing; -1 means no
  // partner. A pair is stored on both sides as positions counted from 1.
  ReportingLocations& rl = reporting_locations();
  for (auto& table : rl.tables)
    for (RlRecord& r : table) r.rl_pair = -1;
  std::vector<RlRecord>& points = rl.tables[kPoints];
  std::vector<RlRecord>& lines = rl.tables[kLines];
  for (std::size_t p = 0; p < points.size(); ++p) {
    for (std::size_t l = 0; l < lines.size(); ++l) {
      if (!core::str_equal_nocase(std::string_view(points[p].rl_name).substr(0, kRlIdLength),
                                  std::string_view(lines[l].rl_name).substr(0, kRlIdLength)))
        continue;
      if (points[p].rl_pair < 0) {
        points[p].rl_pair = static_cast<std::int32_t>(l + 1);
        lines[l].rl_pair = static_cast<std::int32_t>(p + 1);
      } else {
        core::post_message(1, "WARNING 0500 - Reporting Location ID \"" + points[p].rl_name +
                                  "\" is common to more than one set of points and lines.",
                           "The results for the H and Q output data may not be correct.");
      }
    }
  }
}

// An object that is neither point nor line counts as a region, so the caller has to sort out other
// kinds first.
std::size_t kind_of(const LayerObject& o) { return o.point ? kPoints : o.line ? kLines : kRegions; }

}  // namespace

// In counting mode only the counts change and no record is interpreted. In reading mode the tables
// must already have room for all objects, and call.running must point to counts that started from
// zero, as it is used without a test.
void check_1d2d_links(RlLayerCall& call, bool& error) {
  core::write_console_and_log(call.log_unit, "Looking for Reporting Location points, polylines and regions...");
  std::array<std::int32_t, 3>& running = *call.running;
  int layer = gis::OpenGIS(call.file, "", "I ", false);
  gis::gisReadHeader(layer);
  ReportingLocations& rl = reporting_locations();
  std::array<std::int32_t, 3> found{};
  LayerObject o;
  while (next_layer_object(layer, o)) {
    // This stands before the counts in both modes, so an object left out of the counting is left
    // out of the reading too and the entry numbers agree.
    if ((!o.point && !o.line && !o.region) || o.x.empty()) continue;
    const std::size_t kind = kind_of(o);
    ++found[kind];
    // The raised count is also the entry number, from 1: after a first layer with four points, the
    // first point of the next layer goes to entry 5.
    const std::int32_t at = ++running[kind];
    if (call.counting) continue;
    gis_objects::RecordItems items(o.record);
    std::string name;
    // A record that could not be read is caught before its items are asked for. The layer is
    // closed in this branch because the return skips the close at the end.
    if (!o.record_read || !items.text_item(name, kRlIdLength)) {
      core::post_message(1, !o.record_read || items.status() == gis_objects::RecordItems::Status::kBadValue
                                ? "ERROR 0501 - Reading Reporting Location layer."
                                : "ERROR 0502 - End of File encountered reading Reporting Location layer.");
      error = true;
      gis::gisCloseLayer(layer);
      return;
    }
    std::vector<RlRecord>& table = rl.tables[kind];
    // More objects than the tables were sized for ends the run, before at1 is asked for an entry
    // that does not exist.
    if (at > static_cast<std::int32_t>(table.size())) {
      core::post_message(1, "Should not be here [reporting location tables]" + gis::support_request());
      core::gis_exits();
    }
    RlRecord& r = core::at1(table, at);
    r.rl_name = trimmed(name);
    r.id = r.rl_name;
    const Description d = kind == kPoints  ? tie_point(call, r, o)
                          : kind == kLines ? tie_line(call, r, o, error)
                                           : tie_region(call, r, o, error);
    draw(call, kind, o, d);
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const std::string word(kKindWords[k]);
    if (call.counting) {
      core::write_console_and_log(call.log_unit, "Found" + six(found[k]) + " new Reporting Location " + word +
                                                     ".  Total found:" + six(running[k]));
    } else {
      const auto total = static_cast<std::int32_t>(rl.tables[k].size());
      // The range is printed only when this layer holds part of the total. With 3 points found, 7
      // read so far and 10 in the table, it says 5 to 7 of 10.
      if (total > found[k])
        core::write_console_and_log(call.log_unit, " Read Reporting Location " + word + six(running[k] - found[k] + 1) +
                                                       " to" + six(running[k]) + " of" + six(total) + ".");
    }
  }
  gis::gisCloseLayer(layer);
  if (call.counting) return;
  // Pairing waits until every kind has filled its table, since entries not yet read have no name
  // to compare. If a further layer adds nothing, the test holds again and the pairs are simply
  // rebuilt.
  bool last_layer = true;
  for (std::size_t k = 0; k < 3; ++k)
    last_layer = last_layer && running[k] == static_cast<std::int32_t>(rl.tables[k].size());
  if (last_layer) pair_points_and_lines();
}

RlCheckOutputs& rl_check_outputs() { return g_outputs; }

void open_rl_check_outputs(int log_unit) {
  // Clearing before the test leaves all handles at 0 when check files are off, which draw takes as
  // nothing to write.
  g_outputs = {};
  const JoldaOptions& o = jolda_options();
  if (!o.check_files_on) return;
  const std::string& ext = one_d_settings().gis_extension;
  for (std::size_t k = 0; k < 3; ++k)
    gis_objects::write_files("RL_" + std::string(kKindLetters[k]), o.check_prefix, "_check", kKindLetters[k], ext,
                             log_unit, g_outputs.layers[k]);
  core::open_unit(g_outputs.text_unit, "O ", o.check_prefix + "_RL_check.csv", 0);
}

void close_rl_check_outputs() {
  // Only outputs that were opened are closed, and the handles are emptied afterwards, so a second
  // call does nothing.
  for (int& id : g_outputs.layers)
    if (id > 0) gis::gisCloseLayer(id);
  if (g_outputs.text_unit > 0) core::close_unit(g_outputs.text_unit);
  g_outputs = {};
}

// Sets up the reading mode, with counting left at false. The running counts belong to
// reporting_locations(), so they continue across calls; nodes and channels must be built before
// the first one.
void read_reporting_location_layer(int log_unit, const std::string& file, bool& setup_error) {
  Network1d& net = network_1d();
  RlLayerCall call;
  call.log_unit = log_unit;
  call.file = file;
  call.running = &reporting_locations().read;
  // The count is raised to 0 before the cast, as a negative one would turn into a huge unsigned
  // value, and it is then held to the entries that exist.
  const auto nodes = static_cast<std::int32_t>(std::min<std::size_t>(
      static_cast<std::size_t>(std::max(net.total_node_count, 0)), net.nodes.size()));
  for (std::int32_t n = 1; n <= nodes; ++n) {
    call.node_ids.push_back(net.node(n).id);
    call.node_x.push_back(net.node(n).x);
    call.node_y.push_back(net.node(n).y);
  }
  const auto channels = static_cast<std::int32_t>(
      std::min<std::size_t>(static_cast<std::size_t>(std::max(net.channel_count, 0)), net.channels.size()));
  for (std::int32_t c = 1; c <= channels; ++c) {
    // The three channel lists are filled in step, so index c - 1 means the same channel in each,
    // and tie_line can turn its index back into a channel number.
    call.channel_ids.push_back(net.channel(c).id);
    call.channel_x.push_back(net.channel(c).vertex_x);
    call.channel_y.push_back(net.channel(c).vertex_y);
  }
  call.snap_tolerance = one_d_settings().snap_tolerance;
  call.pre_2006 = jolda_options().level.pre(2006);
  // A copy of the handles as they stand now: outputs opened after this point would not be drawn on
  // by this call.
  call.outputs = g_outputs;
  check_1d2d_links(call, setup_error);
}

}  // namespace kivran::network_reader
