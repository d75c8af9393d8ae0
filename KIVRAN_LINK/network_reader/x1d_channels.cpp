/*
 * Reads one GIS layer of external 1D channels, either to count them or to fill the channel table.
 * Both passes walk the same object loop: counting leaves an object once its ID is known, while
 * reading goes on to reject duplicates, claim the next place and look up a node for each end.
 * Places are table.count + found, and table.count itself moves only after the loop. A blank or
 * repeated ID skips the object, a record without items ends the read, and a full table ends the
 * run.
 */
#include "network_reader/x1d_channels.h"

#include <algorithm>
#include <array>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "core/snapping.h"
#include "core/text.h"
#include "gis/gis_close.h"
#include "gis/gis_header_read.h"
#include "gis/gis_layer_table.h"
#include "gis/gis_object.h"
#include "gis/gis_open.h"
#include "kivran/module_reset.h"
#include "network_reader/network_lookups.h"

namespace kivran::network_reader {

namespace {
// Null until a service is installed through create_wlls_entry(), and null again after a module
// reset, so the service must then be installed afresh.
CreateWllsFn g_create_wlls = nullptr;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_create_wlls = nullptr; });

std::string right(std::int32_t v, std::size_t n) { return core::pad_left(std::to_string(v), n); }
}  // namespace

CreateWllsFn& create_wlls_entry() { return g_create_wlls; }

void read_x1d_channels(const X1dLayerCall& call, const X1dNodes& nodes, X1dChannelTable& table, bool& error) {
  core::write_console_and_log(call.log_unit, "");
  core::write_console_and_log(call.log_unit, "Looking for external 1D scheme channel lines and polylines...");
  int layer = gis::OpenGIS(call.file, "", "I ", false);
  if (layer > 0) gis::gisReadHeader(layer);
  std::int32_t found = 0;
  // Scratch buffers of the largest size, allocated once and refilled for each part of each object.
  std::vector<double> x(gis::kMaxGisVertices), y(gis::kMaxGisVertices);
  while (layer > 0 && !gis::gis_layer_table()[layer].end_of_data) {
    gis::GisObject obj;
    if (!gis::gisObjectType(layer, obj)) continue;
    std::string record;
    const bool ok = gis::gisReadRecord(layer, obj, record, 1000);
    const bool line = obj.is_line || obj.is_pline || obj.is_pline_multiple;
    std::vector<double> vx, vy;
    double rx = 0, ry = 0, ra = 0;
    for (int part = 1; part <= obj.n_sections; ++part) {
      int n = 0;
      double xc = 0, yc = 0, angle = 0, length = 0;
      gis::gisReadObject(layer, obj, x, y, gis::kMaxGisVertices, n, xc, yc, angle, length, line && ok);
      // The first part alone supplies the reference point and angle, even in a multi-part object.
      if (part == 1) {
        rx = xc;
        ry = yc;
        ra = angle;
      }
      // Parts are joined end to end, so the channel's ends are the first vertex of the first part
      // and the last of the last: parts of 3 and 2 vertices give ends 0 and 4. A negative n is
      // taken as no vertices.
      vx.insert(vx.end(), x.begin(), x.begin() + std::max(n, 0));
      vy.insert(vy.end(), y.begin(), y.begin() + std::max(n, 0));
    }
    if (!line || !ok) continue;
    const std::vector<std::string> items = core::quoted_list_items(record);
    if (items.empty()) {
      core::post_message(1, core::str_is_blank(record)
                                ? "ERROR 2161 - End of File encountered reading external channel network data."
                                : "ERROR 2160 - Reading external channel network data.");
      error = true;
      return;
    }
    // Only 12 characters count: CHANNEL_00010 and CHANNEL_00011 both become CHANNEL_0001 and are
    // treated as the same channel.
    const std::string id = items[0].substr(0, std::min<std::size_t>(12, items[0].size()));
    if (core::str_is_blank(id)) {
      core::post_message(1, "ERROR 2155 - External 1D Channel does not have an ID.", {}, {}, rx, ry);
      error = true;
      continue;
    }
    // Counting stops short of the duplicate check, so repeated IDs are included and the total may
    // exceed what the reading pass stores.
    if (call.counting) {
      ++found;
      core::console_text(std::string(core::trim(id)) + ", ");
      continue;
    }
    // The search spans earlier layers and the channels already stored from this one. The result is
    // a 1-based place.
    const std::int32_t earlier = find_id_index(id, table.id, table.count + found);
    if (earlier > 0) {
      core::MessageRecord& rec = core::message_record();
      rec.detail(1) = "Channel ID = " + std::string(core::trim(id));
      core::post_message(1, "ERROR 2156 - External 1D channel occurs elsewhere in the model.  Channel ID must be "
                            "unique.", {}, {}, rx, ry);
      rec.detail(1) = "Channel ID = " + std::string(core::trim(id));
      core::post_message(
          1,
          "ERROR 2156 - External 1D channel occurs elsewhere in the model.  Channel ID must be "
          "unique.",
          {}, {}, core::at1(table.x, earlier), core::at1(table.y, earlier));
      error = true;
      continue;
    }
    // Raised only after the duplicate check, so rejected channels leave no gaps. With 5 channels
    // from earlier layers, the first one accepted here gets place 6.
    ++found;
    const std::int32_t place = table.count + found;
    if (place > table.capacity) {
      core::message_record().detail(1) = "Limit = " + std::to_string(table.capacity);
      core::post_message(1, "ERROR 2157 - Exceeded number of allowable external 1D channels.");
      core::gis_exits();
    }
    core::write_console_and_log(call.log_unit, "");
    core::write_console_and_log(call.log_unit, "Read External 1D Channel: (No" + right(place, 6) + " of" +
                                                   right(table.capacity, 6) + ")  " + std::string(core::trim(id)));
    // Only ever lengthens a vector, so one already sized in advance is left alone and the at1
    // writes below stay in range.
    const auto grow = [&](auto& v, auto value) {
      if (v.size() < static_cast<std::size_t>(place)) v.resize(static_cast<std::size_t>(place), value);
    };
    grow(table.id, std::string());
    grow(table.x, 0.0);
    grow(table.y, 0.0);
    grow(table.angle, 0.0);
    grow(table.us_node, std::int32_t{-1});
    grow(table.ds_node, std::int32_t{-1});
    core::at1(table.id, place) = id;
    std::string node_id;
    std::array<std::int32_t, 2> ends{-1, -1};
    for (int e = 0; e < 2 && !vx.empty(); ++e) {
      const std::size_t v = e == 0 ? 0 : vx.size() - 1;
      ends[static_cast<std::size_t>(e)] = core::find_node_at_xy(
          vx[v], vy[v], nodes.x, nodes.y, nodes.id, nodes.count, 12, node_id, call.snap_tolerance);
      // A failed end is reported at its own vertex, but the channel keeps its place with a
      // negative node index, and the other end is still tried.
      if (ends[static_cast<std::size_t>(e)] < 0) {
        core::message_record().detail(1) = "Channel ID = " + std::string(core::trim(id));
        core::post_message(1, "ERROR 2158 - Failed to find a node connected to end of external 1D channel.", {}, {},
                           vx[v], vy[v]);
        error = true;
      }
    }
    core::at1(table.us_node, place) = ends[0];
    core::at1(table.ds_node, place) = ends[1];
    core::at1(table.x, place) = rx;
    core::at1(table.y, place) = ry;
    core::at1(table.angle, place) = ra;
    if (call.create_wlls) {
      core::need(g_create_wlls, "Water-level lines along external 1D channels are")(place, vx, vy, ends[0],
                                                                                    ends[1]);
    }
  }
  if (call.counting) {
    core::write_console_and_log(call.log_unit, "");
    core::write_console_and_log(call.log_unit, "");
    core::write_console_and_log(call.log_unit,
                                " Found a total of " + std::to_string(found) + " external 1D channels.");
  } else {
    core::write_console_and_log(call.log_unit, " Read " + std::to_string(found) + " external 1D channels.");
  }
  // Both passes add to the count, so a reading pass that is to fill places from 1 must start with
  // it back at zero.
  table.count += found;
  if (layer > 0) gis::gisCloseLayer(layer);
}

}  // namespace kivran::network_reader
