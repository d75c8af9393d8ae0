// Pits and the tables tied to nodes and channels: unconnected pits, blank pit IDs, nodal-area
// points, special tables on their channels, SX widths and pit losses, virtual-pipe outlets.

#include "network_reader/pit_phases.h"

#include <algorithm>
#include <cmath>

#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/snapping.h"
#include "core/text.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_tables.h"
#include "network_reader/phase_services.h"
#include "network_reader/pit_reach.h"
#include "network_reader/table_links.h"
#include "structure_hydraulics/ta_tables.h"

namespace kivran::network_reader {

namespace {

int log_unit() { return one_d_settings().log_unit; }
void both(std::string_view text) { core::write_console_and_log(log_unit(), text); }
using core::trimmed;
std::string num(std::int32_t v) { return trimmed(core::int_to_text(v)); }

// Positions 1 to `count` of a node's channel list that name a channel.
template <class F>
void each_listed_channel(const Node1d& node, std::int32_t count, F&& fn) {
  // Both bounds are needed: a caller may pass the per-node maximum, which can exceed the node's
  // list. Entries of 0 or less name no channel and are passed over, so fn can index the channel
  // table with what it gets.
  for (std::int32_t k = 0; k < count && k < static_cast<std::int32_t>(node.channels.size()); ++k) {
    const std::int32_t c = node.channels[static_cast<std::size_t>(k)];
    if (c > 0) fn(c);
  }
}

// The widest of a channel's section widths (none below 0): the widths given to it, else the
// flow widths of its finished section, else those of the section its attributes made.
double widest_section_width(const Channel1d& ch) {
  // A structure's two rows hold its width and then its number of units, not a second width.
  if (ch.widths.empty() && ch.hw_rows == 2 && ch.n_units > real(kUnset + 1.0) && !ch.hw_flow_width.empty())
    return std::max(0.0, static_cast<double>(ch.hw_flow_width.front()));
  const std::vector<real>& w = !ch.widths.empty()                                         ? ch.widths
                               : !ch.section.columns.empty() && !ch.section.columns[0].empty() ? ch.section.columns[0]
                                                                                              : ch.hw_flow_width;
  // Starting from 0 makes an empty list give 0 and lets negative entries count for nothing: widths
  // of -1, 3.5 and 2 give 3.5.
  double widest = 0.0;
  for (real v : w) widest = std::max(widest, static_cast<double>(v));
  return widest;
}

}  // namespace

// Looks at each pit channel that is the sole channel of its outlet node and lets pit_reach decide
// how it joins the network. It relies on the nodes' channel counts being complete, and it runs
// before assign_pit_ids, which reads the pit record left here.
void set_unconnected_pits() {
  Network1d& net = network_1d();
  both("Setting any unconnected pits as being connected to a virtual pipe...");
  const bool virtual_pipe = jolda_options().pit_virtual_pipe;
  // From defaults level 2017 on, a pit that reaches nothing is an error and fails the set-up;
  // below that it is a warning and the set-up goes on.
  const bool as_error = one_d_switches().defaults_level >= 2017;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    Channel1d& ch = net.channel(c);
    // Node numbers count from 1, so an end without a node has to be turned away before net.node()
    // is called with it.
    if (!ch.pit_channel || ch.ds_node < 1 || ch.us_node < 1) continue;
    Node1d& outlet = net.node(ch.ds_node);
    Node1d& pit = net.node(ch.us_node);
    // The pit channel itself accounts for one, so a second channel here means that the outlet
    // already has something to drain into.
    if (outlet.channel_count != 1) continue;
    // The last two arguments are references: the call also writes the codes of both nodes. A pit
    // record of 5 gives codes 21 and 22 and kRecord, and neither branch below runs. A record of 0
    // with the virtual-pipe option on gives 11 and 12 and the first branch.
    const PitReach reach = pit_reach(ch.pit_record, virtual_pipe, pit.pit_type, outlet.pit_type);
    if (reach == PitReach::kVirtualPipe) {
      // The outlet takes over the pit node's value, and the marker replaces the record of 0. Being
      // non-zero, the marker makes pit_reach answer kRecord from now on, and assign_pit_ids finds
      // the virtual-pipe outlets by it.
      outlet.ana = pit.ana;
      ch.pit_record = kPitVirtualPipeRecord;
      core::post_message(1,
                         "CHECK 1625 - Could not find any channel ends for Pit " + trimmed(ch.id) +
                             ". 1D virtual pipe connection assumed.",
                         "To treat as an ERROR use PIT NO 1D CONNECTION == ERROR.", {}, ch.x, ch.y);
    } else if (reach == PitReach::kNone) {
      core::post_message(1,
                         std::string(as_error ? "ERROR" : "WARNING") + " 1626 - Pit " + trimmed(ch.id) +
                             " not connected to a 1D network.",
                         "To treat as a virtual pipe pit use PIT NO 1D CONNECTION == VIRTUAL PIPE.", {}, ch.x, ch.y);
      // Only the flag is raised, so the loop goes on and the remaining unconnected pits are
      // reported in the same run.
      if (as_error) net.setup_error = true;
    }
  }
}

// Names the pits whose channel ID still holds the $$PIT$$ placeholder after the outlet node they
// drain to, and marks virtual-pipe outlets with the ending .2. It has to follow
// set_unconnected_pits, which sets the marker tested in the second branch.
void assign_pit_ids() {
  Network1d& net = network_1d();
  both("Assign IDs to connected pits with blank IDs...");
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    Channel1d& ch = net.channel(c);
    if (core::str_contains_nocase(ch.id, "$$PIT$$")) {
      // Any non-zero record counts here, the virtual-pipe marker included. The pit is then
      // reported and keeps its placeholder, as its name could only come from a network node.
      if (ch.pit_record != 0) {
        core::post_message(1, "ERROR 1627 - Unconnected Pit has a blank ID.", {}, {}, ch.x, ch.y);
        net.setup_error = true;
        continue;
      }
      if (ch.ds_node < 1 || ch.us_node < 1) continue;
      const std::string outlet = trimmed(net.node(ch.ds_node).id);
      const std::string ext = core::file_extension_lower(outlet);
      const std::size_t length = outlet.size();
      // Up to 34 characters the whole extension is dropped; beyond that the last two characters
      // are, to make room for the two-character ending. An outlet node "Pipe7.1" gives the base
      // "Pipe7", the channel "Pipe7.P" and the pit node "Pipe7.0".
      const std::size_t k = length <= 34 ? ext.size() : 2;
      // Keeps the new IDs within 36 characters.
      const std::string base = length > k ? outlet.substr(0, length - k) : std::string();
      // The ending follows the outlet's own style: a dot after an ID that ended in .1, a colon
      // after the others. With no extension found, "N5" gives "N5:P" and "N5:0".
      const bool dotted = ext == ".1";
      ch.id = base + (dotted ? ".P" : ":P");
      net.node(ch.us_node).id = base + (dotted ? ".0" : ":0");
    } else if (ch.pit_record == kPitVirtualPipeRecord && ch.ds_node >= 1) {
      Node1d& outlet = net.node(ch.ds_node);
      // An ID that already ends in .2 stays as it is, so the ending is not added twice; the longer
      // ID is cut to kIdLength.
      if (core::file_extension_lower(trimmed(outlet.id)) != ".2")
        outlet.id = (trimmed(outlet.id) + ".2").substr(0, kIdLength);
    }
  }
}

void check_na_tables() {
  Network1d& net = network_1d();
  both("Check for any NA tables and unsnapped 1D NA points...");
  // Flat copies for the search by position. Node n sits at index n - 1, while the search answers
  // with the node number itself, or 0 or less when nothing is within the tolerance.
  std::vector<double> xs, ys;
  std::vector<std::string> ids;
  for (std::int32_t n = 1; n <= net.total_node_count; ++n) {
    xs.push_back(net.node(n).x);
    ys.push_back(net.node(n).y);
    ids.push_back(net.node(n).id);
  }
  // Every table link: points that snapped to no node yet are looked up now that the
  // channels have made their nodes; lines no channel took are reported.
  for (TableLink& p : table_links().entries) {
    const double px = p.location_x(), py = p.location_y();
    // A link of 0 marks a point not tied yet. The result is stored in the table link itself, so
    // the block below treats it like one that was snapped earlier.
    if (p.link == 0) {
      std::string id;
      p.link = core::find_node_at_xy(px, py, xs, ys, ids, net.total_node_count, kIdLength, id,
                                     one_d_settings().snap_tolerance);
      if (p.link <= 0) {
        core::post_message(1, "ERROR 1251 - Could not find a node snapped to 1d_ta NA point", {}, {}, px, py);
        net.setup_error = true;
      }
    }
    if (p.link > 0) {
      // A later point replaces the table of an earlier one on the same node, with a CHECK message
      // only, so the order of the table links decides which one stays.
      Node1d& node = net.node(p.link);
      if (node.na_table > 0)
        core::post_message(1, "CHECK 1252 - Superseded NA table with 1d_tab NA point.", {}, {}, px, py);
      // The link is recast as a point object under its node's ID because the table reader works on
      // such objects. It reports a failure through the set-up's error flag, passed by reference.
      structure_hydraulics::TaObject o;
      o.source = p.source;
      o.attributes = p.attributes;
      o.id = node.id;
      o.is_line = false;
      o.x = px;
      o.y = py;
      structure_hydraulics::TaTable t;
      structure_hydraulics::read_1d_ta_tables(o, ta_read_settings(), t, net.setup_error);
      // The node's own number serves as the table number. It is above 0, which is what the
      // superseded test above looks for on the next point. The table's width column supplies the
      // areas that go with the elevations.
      node.na_table = p.link;
      node.na_level = t.elevation;
      node.na_area = t.width;
    } else if (p.vertex_count > 0) {
      core::post_message(1, "WARNING 1253 - Unused 1d_ta line with attributes: " + trimmed(p.source) + "," +
                                trimmed(p.attributes),
                         {}, {}, px, py);
    }
  }
}

void special_channel_data() {
  Network1d& net = network_1d();
  // The check gets a flag of its own, combined afterwards, so an error raised by an earlier phase
  // survives whatever the check writes.
  bool error = false;
  need(phase_services().check_special_tables, "The special-table check is")(one_d_switches().structure_routine_2013,
                                                                               error);
  net.setup_error = net.setup_error || error;
  check_virtual_pipe_count();
}

// Makes two passes over the nodes that were read, not over the total node count: the first sets SX
// widths from the attached channels, the second moves each node's pit loss onto the culverts that
// leave it. The loss is added to what a channel already has, so this must run once per network
// build.
void assign_pit_data() {
  Network1d& net = network_1d();
  both("Assigning any 2D SX connection widths (excluding pits)...");
  const std::int32_t per_node = net.max_channels_per_node;
  std::int32_t widths = 0;
  for (std::int32_t n = 1; n <= net.read_node_count; ++n) {
    Node1d& node = net.node(n);
    const std::string code = trimmed(node.connection_code);
    // Nodes with one of these three codes get no width, and a positive width already present is
    // kept.
    if (code == "----" || code == "X1DH" || code == "X1DQ" || node.sx[0] > 0) continue;
    double sum = 0.0;
    each_listed_channel(node, per_node, [&](std::int32_t c) {
      const Channel1d& ch = net.channel(c);
      // A count factor that was given outranks the barrels. The product below uses at least 1, so
      // a channel with a count of 0 still adds its width once.
      const double barrels = ch.count_factor > real(-99998) ? static_cast<double>(ch.count_factor) : ch.barrels;
      sum += widest_section_width(ch) * std::max(barrels, 1.0);
    });
    // A negative width acts as a minimum through its size: with -2 on the node, one channel 1.2
    // wide gives 2, and three barrels of it give 3.6.
    node.sx[0] = static_cast<real>(std::max(sum, std::fabs(static_cast<double>(node.sx[0]))));
    ++widths;
  }
  both("Assigned " + num(widths) + " 2D SX connection widths.");

  both("Assigning any pit losses to outlet pipes...");
  // Gravity in the length unit of the run, feet or metres, so that the loss term below fits the
  // coefficient's units.
  const double g = one_d_settings().us_units ? 32.18497499673 : 9.81;
  std::int32_t pits = 0, pipes = 0;
  for (std::int32_t n = 1; n <= net.read_node_count; ++n) {
    Node1d& node = net.node(n);
    const double k = static_cast<double>(node.pit_loss_coefficient);
    // Written as a negated comparison so that a coefficient that is not a number is skipped along
    // with zero and negative ones.
    if (!(k > 0.000001)) continue;
    std::int32_t outlets = 0;
    each_listed_channel(node, per_node, [&](std::int32_t c) {
      Channel1d& ch = net.channel(c);
      if (ch.pit_channel) {
        // The pit channel itself must not carry a loss, and it does not count as an outlet.
        ch.outlet_loss = 0;
      } else if (ch.us_node == n && (ch.kind == 2 || ch.kind == 3 || ch.kind == 7)) {
        // An outlet loss left unset counts from nothing.
        const double before = ch.outlet_loss < real(-99998) ? 0.0 : static_cast<double>(ch.outlet_loss);
        // In metric units a coefficient of 1.962 adds 0.5 * 1.962 / 9.81 = 0.1, so an existing
        // loss of 0.5 becomes 0.6. Each outlet gets the full amount; it is not shared among
        // several, hence the warning below when there is more than one.
        ch.outlet_loss = static_cast<real>(before + 0.5 * k / g);
        ++outlets;
      }
    });
    if (outlets > 0) {
      ++pits;
      pipes += outlets;
    }
    if (outlets > 1) {
      core::message_record().detail(1) = "Number Outlet Culverts = " + num(outlets);
      core::post_message(1, "WARNING 1271 - More than one outlet culvert assigned the pit loss coefficient.", {}, {},
                         node.x, node.y);
    } else if (outlets == 0) {
      core::post_message(1, "ERROR 1272 - No outlet culvert to assign pit loss coefficient.", {}, {}, node.x, node.y);
      net.setup_error = true;
    }
  }
  both("Assigned " + num(pits) + " pit loss coefficients to " + num(pipes) + " outlet pipes.");
}

// The number of virtual pipes read must equal the number the tables were sized for. A mismatch
// ends the run at once instead of raising the set-up's error flag.
void check_virtual_pipe_count() {
  const Network1d& net = network_1d();
  if (net.virtual_pipe_count_read == net.virtual_pipe_count_sized) return;
  core::console_line("Should not be here [vp_n<>vp_m] - please contact " + std::string(core::kSupportContact) + ".");
  core::gis_exits();
}

// Numbers the pit outlets that meet a channel of the network. Count, values and node numbers start
// afresh, but the records do not: one already moved from 2 to 3 is passed over, so the records
// must still hold 2 on entry.
void connect_vpos() {
  Network1d& net = network_1d();
  net.vpo_count = 0;
  net.vpo_values.clear();
  for (Node1d& n : net.nodes) n.vpo_number = 0;
  for (std::int32_t c = 1; c <= static_cast<std::int32_t>(net.channels.size()); ++c) {
    const Channel1d& ch = net.channel(c);
    // Only positive records point into pit_connections; this also keeps the virtual-pipe marker,
    // which is negative, from being used as an index.
    if ((ch.kind != 25 && ch.kind != 26) || !ch.pit_channel || ch.pit_record <= 0) continue;
    if (ch.pit_record > static_cast<std::int32_t>(net.pit_connections.size()) || ch.ds_node < 1) continue;
    auto& record = core::at1(net.pit_connections, ch.pit_record);
    if (record[1] != 2) continue;
    Node1d& node = net.node(ch.ds_node);
    bool connected = false;
    // The helper cannot be stopped early, so the flag makes the remaining channels do nothing: a
    // record is counted once however many pipes meet at the node. Pit channels do not connect
    // anything.
    each_listed_channel(node, node.channel_count, [&](std::int32_t other) {
      if (connected || net.channel(other).pit_channel) return;
      record[1] = 3;
      // Count and value list grow together, so VPO number n owns entry n - 1 of the values.
      ++net.vpo_count;
      node.vpo_number = net.vpo_count;
      net.vpo_values.push_back(0.0);
      connected = true;
    });
  }
  both("Found " + num(net.vpo_count) + " VPOs connected to 1D network.");
}

}  // namespace kivran::network_reader
