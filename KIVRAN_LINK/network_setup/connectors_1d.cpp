/*
 * Reads connector lines and the nodes and channels of an external 1D scheme from GIS layers, each
 * layer once to count and once to store. Numbers run on from layer to layer, so an item's place is
 * the total before its layer plus its place within it. The counting totals size or limit the later
 * storing reading, so the same layers must be counted first. The external scheme's tables and
 * counts live in one shared record, while connectors go into the network's own tables. A layer's
 * finds join the totals only once it has been read to its end.
 */
#include "network_setup/connectors_1d.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "commands/control_settings.h"
#include "commands/interface_settings.h"
#include "commands/pass3.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_counts.h"
#include "network_reader/jolda_options.h"
#include "network_reader/phase_services.h"
#include "network_reader/wll_layer.h"
#include "structure_hydraulics/node_layers.h"

namespace kivran::network_setup {

namespace {

namespace nr = kivran::network_reader;
namespace sh = kivran::structure_hydraulics;

constexpr sh::AttributeField kFields[] = {{'t', 36}, {'t', 8}, {'t', 1}};

// Only the first letter after trimming counts, in either case: "T" or "y" drops the line, while a
// blank field keeps it.
bool ignored(std::string_view flag) {
  const std::string_view f = core::trim(flag);
  return !f.empty() && (f[0] == 'T' || f[0] == 't' || f[0] == 'Y' || f[0] == 'y');
}

// Slot `number` of a table, the run stopped when it lies beyond the capacity.
nr::NwkLineEnds& slot(std::vector<nr::NwkLineEnds>& table, std::int32_t number, std::int32_t capacity,
                      std::string_view what) {
  // The counting reading of connectors also comes through here, so the capacity must already be
  // set then. The table grows only as far as the number asked for, and the returned reference
  // holds until the next growth.
  if (number > capacity) {
    core::post_message(0, "ERROR 1183 - Exceeded number of allowable " + std::string(what));
    core::gis_exits();
  }
  if (static_cast<std::int32_t>(table.size()) < number) table.resize(static_cast<std::size_t>(number));
  return core::at1(table, number);
}

}  // namespace

// Walks the segments, taking each length off the half length until one holds the remainder. For
// (0,0), (2,0), (2,6) the total is 8 and the half 4; the first segment leaves 2, and 2/6 of the
// second gives (2,2). With one vertex that vertex is returned, with none the origin.
void line_reference_point(std::span<const double> x, std::span<const double> y, int n, double& rx, double& ry) {
  rx = n > 0 ? x[0] : 0.0;
  ry = n > 0 ? y[0] : 0.0;
  if (n < 2) return;
  double total = 0.0;
  for (int k = 1; k < n; ++k) total += std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
  double half = total / 2.0;
  for (int k = 1; k < n; ++k) {
    const double seg = std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
    // The last segment is taken whatever remains, so rounding in the subtraction can't run past
    // the end, and the fraction is held to 1. A zero-length segment gives fraction 0 instead of
    // dividing by zero, so coincident vertices give the first one.
    if (seg >= half || k == n - 1) {
      const double f = seg > 0.0 ? std::min(half / seg, 1.0) : 0.0;
      rx = x[k - 1] + f * (x[k] - x[k - 1]);
      ry = y[k - 1] + f * (y[k] - y[k - 1]);
      return;
    }
    half -= seg;
  }
}

// Each object's record and all its parts are read before the object is judged, and non-lines are
// then passed over. The early returns on a bad record close the layer and skip the count updates;
// entries stored by then lie beyond the counts, where the next layer writes over them.
void read_1d_connectors(int log_unit, const std::string& file, nr::Network1d& lists, bool pit_search,
                        double& low_y, double& high_y, bool counting, bool& error) {
  core::write_console_and_log(log_unit, "Looking for 1D connectors...");
  int layer = gis::OpenGIS(file, "", "I ", false);
  gis::gisReadHeader(layer);
  const bool display = commands::control_settings().files.verbose_not_low;
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  std::vector<sh::AttributeValue> values;
  std::string record;
  std::int32_t connectors = 0, ends = 0;
  gis::GisObject obj;
  while (!gis::gis_layer_table()[layer].end_of_data) {
    if (!gis::gisObjectType(layer, obj)) break;
    const bool line = obj.is_line || obj.is_pline;
    const bool has_record = gis::gisReadRecord(layer, obj, record, gis::kMaxRecordText);
    int n = 0;
    for (int part = 1; part <= obj.n_sections; ++part) {
      int got = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      // The ends of a line are those of its first part.
      gis::gisReadObject(layer, obj, x, y, gis::kMaxGisVertices, got, xc, yc, angle, length,
                         line && has_record && part == 1);
      if (part == 1) n = got;
    }
    if (!line || n < 1) continue;
    if (!has_record) {
      core::post_message(0, "ERROR 1188 - Reading node network data.  Check 1d_nwk layer has correct attributes.");
      error = true;
      gis::gisCloseLayer(layer);
      return;
    }
    // Taken before the attributes are decoded, so ignored lines and lines that are not connectors
    // widen the range too. The caller must seed both limits, since they are only ever lowered or
    // raised from what they hold.
    if (counting) {
      double rx = 0, ry = 0;
      line_reference_point(x, y, n, rx, ry);
      low_y = std::min(low_y, ry);
      high_y = std::max(high_y, ry);
    }
    if (sh::parse_attribute_record(record, kFields, values) != sh::RecordParse::ok) {
      core::post_message(0, "ERROR 1189 - End of File encountered reading node network data");
      error = true;
      gis::gisCloseLayer(layer);
      return;
    }
    if (ignored(values[2].text)) continue;
    const auto last = core::index0(n);
    nr::NwkLineEnds* entry = nullptr;
    // An X anywhere in the type, in either case, makes a connector, and such a line never enters
    // the channel ends, even with the pit search on. Ignored lines have already been dropped and
    // use up no number.
    if (core::str_contains_nocase(values[1].text, "X")) {
      const std::int32_t number = lists.connector_count + ++connectors;
      entry = &slot(lists.connectors, number, lists.connector_capacity, "connections");
      if (!counting) {
        if (display)
          core::write_console_and_log(log_unit, "...Read Connection: (No" + core::edit_i(number, 6) + " of" +
                                                    core::edit_i(lists.connector_capacity, 6) + ")  ");
        else
          core::console_text(".");
      }
    } else if (pit_search) {
      const std::int32_t number = lists.channel_end_count + ++ends;
      entry = &slot(lists.channel_ends, number, lists.channel_end_capacity, "channel ends");
    }
    // Null means a line that is no connector while the pit search is off. The pointer is used up
    // within this pass of the loop, because the next growth of the table may move its entries.
    if (entry == nullptr) continue;
    *entry = nr::NwkLineEnds{};
    entry->x = {x[0], x[last]};
    entry->y = {y[0], y[last]};
  }
  const std::string n_text(core::trim(core::int_to_text(connectors)));
  core::write_console_and_log(log_unit, counting ? " Found " + n_text + " new 1D connectors."
                                                 : " Read " + n_text + " 1D connectors.");
  // Reached only when the whole layer was read. Until here the new numbers were formed from the
  // old totals plus the local counts, so adding earlier would count lines twice.
  lists.connector_count += connectors;
  lists.channel_end_count += ends;
  gis::gisCloseLayer(layer);
}

// The set-up's storing reading: the tables sized by stage 1's counts.
void read_connectors_into_network(int log_unit, const std::string& file, bool& error) {
  // Capacities are raised to the counted totals and never lowered, so calling this for each layer
  // in turn is harmless. The two extents are placeholders, as they are touched only while
  // counting.
  nr::Network1d& net = nr::network_1d();
  const nr::JoldaCounts& counts = nr::jolda_counts();
  net.connector_capacity = std::max(net.connector_capacity, counts.connector_count);
  net.channel_end_capacity = std::max(net.channel_end_capacity, counts.channel_end_count);
  double low = 0.0, high = 0.0;
  read_1d_connectors(log_unit, file, net, nr::jolda_options().pit_search_on, low, high, false, error);
}

// Built on first use, so callers in other modules get a constructed record whatever the order of
// start-up.
X1dScheme& x1d_scheme() {
  static X1dScheme s;
  return s;
}

namespace {
[[maybe_unused]] const bool kX1dResetAdded = add_module_reset([] { x1d_scheme().reset(); });
constexpr std::size_t kX1dNameLength = 12;
}  // namespace

void read_x1d_nodes(int log_unit, const std::string& file, X1dNodeTable& table, std::int32_t limit,
                    std::int32_t& counted, bool counting, bool& error) {
  core::write_console_and_log(log_unit, "Looking for External 1D Nodes...");
  int layer = gis::OpenGIS(file, "", "I ", false);
  gis::gisReadHeader(layer);
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  std::string record;
  std::int32_t found = 0;
  gis::GisObject obj;
  // Returning through this leaves the reader before either total is updated, with the layer closed
  // and the error raised.
  const auto fail = [&](std::string_view text) {
    core::post_message(0, text);
    error = true;
    gis::gisCloseLayer(layer);
  };
  while (!gis::gis_layer_table()[layer].end_of_data) {
    if (!gis::gisObjectType(layer, obj)) break;
    const bool has_record = gis::gisReadRecord(layer, obj, record, gis::kMaxRecordText);
    int n = 0;
    double xc = 0, yc = 0, angle = 0, length = 0;
    for (int part = 1; part <= obj.n_sections; ++part)
      gis::gisReadObject(layer, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, obj.is_point && has_record);
    if (!obj.is_point) continue;
    const std::vector<std::string> items = has_record ? core::quoted_list_items(record) : std::vector<std::string>{};
    if (!has_record || items.empty()) {
      // A missing or empty record is reported as end of file when the layer has run out or the
      // record is blank, otherwise as a reading fault.
      const bool at_end = gis::gis_layer_table()[layer].end_of_data || (has_record && core::str_is_blank(record));
      return fail(at_end ? "ERROR 2165 - End of File encountered reading external 1D node data."
                         : "ERROR 2164 - Reading external 1D node data.");
    }
    // The name is cut to 12 characters before trimming, so "UPSTREAM_NODE_1" is kept as
    // "UPSTREAM_NOD". Two names that differ only later become equal.
    const std::string name(core::trim(items.front().substr(0, std::min(kX1dNameLength, items.front().size()))));
    ++found;
    if (counting) {
      core::write_console_and_log(log_unit,
                                  "...Found External 1D Node: (No" + core::edit_i(counted + found, 6) + ")  " + name);
      continue;
    }
    // The limit is tested only when storing, which is why the counting call can pass 0.
    const std::int32_t number = table.count + found;
    if (number > limit) {
      core::post_message(0, "ERROR 2162 - Exceeded limit of external 1D nodes.", "Limit = " + std::to_string(limit));
      core::gis_exits();
    }
    core::write_console_and_log(log_unit, "...Read External 1D Node: (No" + core::edit_i(number, 6) + " of" +
                                              core::edit_i(limit, 6) + ")  " + name);
    // Sizing the three columns to this number makes its row the last, which back() then fills. It
    // also drops rows that a failed reading left beyond the count.
    table.name.resize(static_cast<std::size_t>(number));
    table.x.resize(static_cast<std::size_t>(number));
    table.y.resize(static_cast<std::size_t>(number));
    table.name.back() = name;
    table.x.back() = x[0];
    table.y.back() = y[0];
  }
  core::write_console_and_log(log_unit, counting ? "Found" + core::edit_i(found, 6) + " new External 1D nodes."
                                                 : "Read" + core::edit_i(found, 6) + " External 1D nodes.");
  if (counting)
    counted += found;
  else
    table.count += found;
  gis::gisCloseLayer(layer);
}

// The scheme's own total and the caller's sum both grow by this layer's finds. With 5 nodes
// counted before and 3 here, the total becomes 8 and x1d_count rises by 3; a failed layer adds
// nothing.
void count_x1d_nodes(int log_unit, const std::string& layer, const std::string&, std::int32_t& x1d_count,
                     bool& error) {
  X1dScheme& s = x1d_scheme();
  const std::int32_t before = s.nodes_counted;
  read_x1d_nodes(log_unit, layer, s.nodes, 0, s.nodes_counted, true, error);
  x1d_count += s.nodes_counted - before;
}

// Counts into a scratch table that is then dropped, with an empty node list because nodes are
// stored only in the later pass. The channel total kept here becomes the capacity when storing.
void count_x1d_channels(int log_unit, const std::string& layer, const std::string&, std::int32_t& x1d_count,
                        bool& error) {
  nr::X1dLayerCall call;
  call.log_unit = log_unit;
  call.file = layer;
  call.counting = true;
  call.snap_tolerance = nr::one_d_settings().snap_tolerance;
  nr::X1dChannelTable scratch;
  nr::read_x1d_channels(call, {}, scratch, error);
  x1d_scheme().channels_counted += scratch.count;
  x1d_count += scratch.count;
}

// The counted total is the limit, so finding more points than were counted ends the run.
void store_x1d_nodes(int log_unit, const std::string& layer, bool& error) {
  X1dScheme& s = x1d_scheme();
  std::int32_t unused = 0;
  read_x1d_nodes(log_unit, layer, s.nodes, s.nodes_counted, unused, false, error);
}

void store_x1d_channels(int log_unit, const std::string& layer, bool& error) {
  X1dScheme& s = x1d_scheme();
  nr::X1dLayerCall call;
  call.log_unit = log_unit;
  call.file = layer;
  call.snap_tolerance = nr::one_d_settings().snap_tolerance;
  s.channels.capacity = s.channels_counted;
  // The external WLLs read before are tied to the channels they cross.
  call.create_wlls = commands::control_settings().interface.wll_present && nr::x1d_wll_tables().running > 0;
  // Channels are read against the nodes stored so far, so the node layers must be stored before
  // the channel layers.
  const nr::X1dNodes nodes{s.nodes.name, s.nodes.x, s.nodes.y, s.nodes.count};
  nr::read_x1d_channels(call, nodes, s.channels, error);
}

}  // namespace kivran::network_setup
