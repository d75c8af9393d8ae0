/*
 * Runs the closing phases of the 1D set-up on the shared network tables, each between a begin and
 * an end phase marker. Initial water levels come first, with a check that the network has the
 * expected size. Operating-control variables are then tied to channel and node numbers, reporting
 * locations are read and ordered, network IDs are ordered, and channels with both ends on one node
 * are reported. Most faults in the data raise the network's set-up error flag, so that several can
 * be reported, while count mismatches end the run directly.
 */
#include "network_reader/network_phases.h"

#include <vector>

#include "core/commands.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/paths.h"
#include "core/sort.h"
#include "core/text.h"
#include "core/timers.h"
#include "core/units.h"
#include "network_reader/channel_structures.h"
#include "network_reader/jcf_pass.h"
#include "network_reader/network_lookups.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "network_reader/reporting_location_layer.h"
#include "core/not_available.h"

namespace kivran::network_reader {

namespace {

int log_unit() { return one_d_settings().log_unit; }
void both(std::string_view text) { core::write_console_and_log(log_unit(), text); }
using core::trimmed;

}  // namespace

void process_iwl_phase() {
  Network1d& net = network_1d();
  core::write_separator_line(log_unit());
  write_phase_marker(12, true);
  both("Process any 1D IWLs...");
  // The body is fetched and checked before the walk, so its absence shows up even when no command
  // concerns water levels.
  const auto iwl = setup_phase_bodies().iwl_command;
  core::need(iwl, "The 1D initial-water-level commands are");
  JcfPassHandler handler;
  handler.command = [iwl](const JcfLine& l) { iwl(l); };
  run_rewound_jcf_pass(handler);
  write_phase_marker(12, false);
  both("");
  both("Found a total of " + std::to_string(net.found_nodes) + " nodes and " + std::to_string(net.found_channels) +
       " channels");
  // Errors already recorded are dealt with first, as they could well be the cause of a count that
  // does not match below.
  stop_on_setup_error();
  // Generated nodes are part of the requested number but not of the found one: 12 requested with 2
  // generated needs exactly 10 found. Channels must match directly.
  if (net.requested_nodes - net.generated_nodes != net.found_nodes || net.requested_channels != net.found_channels) {
    core::post_message(1, "ERROR 1255 - Number of found and requested nodes and/or channels different.");
    core::gis_exits();
  }
}

void process_network_phase() {
  // The channels were joined to their nodes by the network processing of stage 1.
  write_phase_marker(13, true);
  write_phase_marker(13, false);
}

namespace {

// Records the failure without stopping, so one run can list every unresolved reference.
void not_found(std::string_view kind, const OcVariable& e, const OperatingControl& d, Network1d& net) {
  core::post_message(1, "ERROR 1530 - Could not find " + std::string(kind) + " " + trimmed(e.target) +
                            " for operating control variable " + trimmed(e.name) + " in OC Definition " +
                            trimmed(d.oc_name) + ".");
  net.setup_error = true;
}

// The channel an entry names and its operating control; 0 when it has none.
std::int32_t oc_of_channel(const OcVariable& e, const OperatingControl& d, Network1d& net, std::vector<std::string>& ids) {
  // An unknown channel and a known channel without an operating control both give 0 and the same
  // message. The ID list must be in channel order, because the position found is used as the
  // channel number.
  const std::int32_t c = find_id_index(e.target, ids, net.channel_count);
  const std::int32_t oc = c > 0 ? net.channel(c).oc_number : 0;
  if (oc <= 0) not_found("Channel", e, d, net);
  return oc;
}

// The element number of a node (11) or channel (12) entry.
void resolve_element(std::string_view kind, OcVariable& e, const OperatingControl& d, Network1d& net,
                     std::vector<std::string>& ids, std::int32_t count) {
  // On failure the entry's target index is left unchanged; the set-up error flag is what marks it
  // as unresolved.
  const std::int32_t k = find_id_index(e.target, ids, count);
  if (k > 0)
    e.target_index = k;
  else
    not_found(kind, e, d, net);
}

// The source code decides what the target index means: for 11 and 12 it is a node or channel
// number, for the 40s to 70s handled here it is an operating-control number. Other sources are
// left untouched.
void resolve_entry(OcVariable& e, const OperatingControl& d, Network1d& net, std::vector<std::string>& channel_ids,
                   std::vector<std::string>& node_ids) {
  switch (e.source) {
    case 41: case 42: case 43:
      // For 41 to 43 the target is optional, and a blank one is no error. With a name given they
      // resolve just like 51 and 71, where a name is required.
      if (core::str_is_blank(e.target)) return;
      [[fallthrough]];
    case 51: case 71: {
      const std::int32_t oc = oc_of_channel(e, d, net, channel_ids);
      if (oc > 0) e.target_index = oc;
      return;
    }
    case 61: case 62: {
      const std::int32_t oc = oc_of_channel(e, d, net, channel_ids);
      if (oc <= 0) return;
      e.target_index = oc;
      OperatingControls& defs = operating_controls();
      // The bound test keeps the lookup inside the list of definitions. A missing value and one
      // below -99998 both count as not available, and the message then names the variable as 1 or
      // 2, from 61 or 62.
      const double* actual = oc <= defs.count() ? defs.at(oc).actual_value_of_source(e.source) : nullptr;
      if (actual == nullptr || *actual < -99998.0) {
        core::post_message(1, "ERROR 1530 - Channel " + trimmed(e.target) + " real variable " +
                                  std::to_string(e.source - 60) + " is not available as operating control variable type.");
        net.setup_error = true;
      }
      return;
    }
    case 12:
      resolve_element("Channel", e, d, net, channel_ids, net.channel_count);
      return;
    case 11:
      resolve_element("Node", e, d, net, node_ids, net.total_node_count);
      return;
    default:
      return;
  }
}

}  // namespace

void resolve_oc_references() {
  Network1d& net = network_1d();
  core::write_separator_line(log_unit());
  write_phase_marker(14, true);
  both("Assigning any 1D node/channel variables to operating controls...");
  // Filled in element order without gaps, so that a 1-based position in these lists is the channel
  // or node number itself.
  std::vector<std::string> channel_ids, node_ids;
  for (std::int32_t c = 1; c <= net.channel_count; ++c) channel_ids.push_back(net.channel(c).id);
  for (std::int32_t n = 1; n <= net.total_node_count; ++n) node_ids.push_back(net.node(n).id);
  // From here on each operated channel runs on its own copy, and every reference to a control
  // (a channel's oc_number, a variable's target) is the number of that copy.
  OperatingControls& all = operating_controls();
  // The number of definitions read has to be saved before the list is replaced, since afterwards
  // the count is that of the operated channels.
  all.n_read = all.count();
  const std::vector<OperatedChannel>& operated = structure_tables().operated;
  if (!operated.empty()) {
    all.definitions.clear();
    for (const OperatedChannel& o : operated) all.definitions.push_back(o.control);
  }
  // Resolving must follow the replacement above, because sources 61 and 62 look into the final
  // list by control number.
  for (OperatingControl& d : all.definitions) {
    for (std::int32_t j = 1; j <= d.n_variables; ++j) {
      resolve_entry(d.variable(j), d, net, channel_ids, node_ids);
      // Each block holds its own copy of the variables, also numbered from 1, so a definition with
      // 3 blocks resolves variable j four times.
      for (std::int32_t b = 1; b <= d.n_blocks; ++b) resolve_entry(d.block(b).variables[static_cast<std::size_t>(j)], d, net, channel_ids, node_ids);
    }
    // The evaluation works on the resolved copy, from the default settings.
    d.live_variables = d.variables;
    d.current_settings = d.default_settings;
  }
  write_phase_marker(14, false);
}

void process_reporting_locations() {
  Network1d& net = network_1d();
  ReportingLocations& rl = reporting_locations();
  core::write_separator_line(log_unit());
  write_phase_marker(15, true);
  both("Process Reporting Locations...");
  rl.read = {0, 0, 0};
  // The tables get their full size and blank records before the walk. A negative size is treated
  // as empty.
  for (std::size_t k = 0; k < 3; ++k)
    rl.tables[k].assign(static_cast<std::size_t>(std::max(net.rl_sizes[k], 0)), RlRecord{});
  const auto reader = setup_phase_bodies().read_reporting_locations;
  JcfPassHandler handler;
  handler.command = [reader, &net](const JcfLine& l) {
    if (!core::is_read_gis_command(l.command, "REPORTING LOCATION")) return;
    // The reader is demanded only when a matching command turns up, so a model without reporting
    // locations runs without one.
    core::need(reader, "The reporting-location layer reader is")(
        log_unit(), core::path_join(l.folder, l.value), net.setup_error);
  };
  // The check outputs must be open for the whole walk, as the layers are read during it.
  open_rl_check_outputs(log_unit());
  run_rewound_jcf_pass(handler);
  close_rl_check_outputs();
  static constexpr std::array<std::string_view, 3> kTags = {"[nePOP<>mePOP]", "[nePOL<>mePOL]", "[nePOR<>mePOR]"};
  for (std::size_t k = 0; k < 3; ++k) {
    // The number read for each of the three kinds must equal the size the tables were given; any
    // difference ends the run before the ordering uses the records.
    if (rl.read[k] == net.rl_sizes[k]) continue;
    core::console_line("Should not be here " + std::string(kTags[k]) + ".  Please contact " +
                       std::string(core::kSupportContact));
    core::gis_exits();
  }
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t n = static_cast<std::size_t>(std::max(net.rl_sizes[k], 0));
    std::vector<std::string> ids(n), keys;
    std::vector<std::int32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) ids[i] = rl.tables[k][i].id;
    core::aorder(log_unit(), ids, keys, order, true, "Reporting Location", kRlIdLength, false, {}, {});
    // Order numbers are stored with the sign reversed, so 3 is kept as -3, unlike those of
    // channels and nodes.
    for (std::size_t i = 0; i < n; ++i) rl.tables[k][i].order() = -order[i];
  }
  write_phase_marker(15, false);
}

void order_network_ids() {
  Network1d& net = network_1d();
  const bool keep = one_d_settings().order_output;
  write_phase_marker(29, true);
  // One routine serves channels and nodes, which both have an ID, a position and an order field.
  // The entries stay where they are and only receive their order number, so indices held elsewhere
  // remain valid.
  const auto order_kind = [&](auto& entries, std::int32_t count, std::string_view label) {
    const std::size_t n = static_cast<std::size_t>(std::max(count, 0));
    std::vector<std::string> ids(n), keys;
    std::vector<double> x(n), y(n);
    std::vector<std::int32_t> order(n);
    for (std::size_t i = 0; i < n; ++i) {
      ids[i] = entries[i].id;
      x[i] = entries[i].x;
      y[i] = entries[i].y;
    }
    core::aorder(log_unit(), ids, keys, order, keep, label, kIdLength, true, x, y);
    for (std::size_t i = 0; i < n; ++i) entries[i].order = order[i];
  };
  order_kind(net.channels, net.channel_count, "Channel");
  order_kind(net.nodes, net.total_node_count, "Node");
  write_phase_marker(29, false);
}

void check_self_snapping_channels() {
  Network1d& net = network_1d();
  // The same finding is a warning at level 2016 and an error at level 2017 or above.
  const bool as_error = one_d_switches().defaults_level >= 2017;
  core::write_separator_line(log_unit());
  write_phase_marker(30, true);
  both("Checking for channels snapped to the same U/S and D/S nodes...");
  const auto node_id = [&](std::int32_t n) {
    return n >= 1 && n <= net.total_node_count ? net.node(n).id : std::string();
  };
  for (std::int32_t c = 1; c <= net.channel_count; ++c) {
    const Channel1d& ch = net.channel(c);
    // A channel with an end that is not joined to a node cannot be judged and is passed over.
    if (ch.us_node < 1 || ch.ds_node < 1) continue;
    const std::string us = node_id(ch.us_node);
    // The IDs are compared, not the node numbers, so two node entries whose IDs differ only in
    // case count as the same node.
    if (!core::str_equal_nocase(us, node_id(ch.ds_node))) continue;
    core::post_message(1,
                       std::string(as_error ? "ERROR" : "WARNING") + " 1628 - 1D channel with ID \"" +
                           trimmed(ch.id) + "\" is snapped to the same upstream and downstream node.",
                       "Node ID: \"" + trimmed(us) + "\"", {}, ch.x, ch.y);
    // The flag is raised without leaving the loop, so every such channel is listed.
    if (as_error) net.setup_error = true;
  }
  both("...Finished.");
  write_phase_marker(30, false);
}

}  // namespace kivran::network_reader
