/*
 * Owns the single copies of the 1D switches, settings, network tables, boundary sizes, reporting
 * locations and operating controls, and hands them out by reference, so a change made by one
 * reader is seen by the others. It also sizes the network tables, keeps the numbering of read and
 * generated nodes consistent, and returns all six records to their initial state on a module
 * reset.
 */
#include "network_reader/network_tables.h"

#include <algorithm>
#include <iterator>

#include "commands/control_settings.h"
#include "kivran/module_reset.h"
#include "network_reader/jolda_options.h"

namespace kivran::network_reader {

namespace {
OneDSwitches g_switches;
OneDSettings g_settings;
Network1d g_network;
BcSizing g_bc_sizing;
ReportingLocations g_rl;
OperatingControls g_oc;
}  // namespace

OneDSwitches& one_d_switches() { return g_switches; }
OneDSettings& one_d_settings() { return g_settings; }

structure_hydraulics::TaSettings ta_read_settings(int log_unit) {
  // Works on a copy, so the log unit and cache choices of one call do not leak into the stored
  // settings.
  structure_hydraulics::TaSettings ta = g_settings.ta;
  ta.log_unit = log_unit != 0 ? log_unit : g_settings.log_unit;
  const auto& caches = commands::control_settings().caches;
  ta.xf_cache_on = caches.xf_files;
  ta.xf_name_tag = caches.xf_files_include_in_filename;
  // The 1D options: widths are floored from the 2011 defaults on, and "Flow Area" chooses
  // the area of an XZ section that marks neither effective nor total.
  const JoldaOptions& o = jolda_options();
  ta.floor_widths = o.level.since[1];
  ta.effective_area_default = o.effective_flow_area;
  return ta;
}
Network1d& network_1d() { return g_network; }
// The network's own nodes; those generated for the boundary lines are numbered after them.
std::int32_t network_node_count() {
  // Takes the generated nodes off the total: 123 in all with 3 generated gives 120. Neither a
  // negative generated count nor a negative result gets through.
  return std::max(g_network.total_node_count - std::max(g_network.generated_nodes, 0), 0);
}
BcSizing& bc_sizing() { return g_bc_sizing; }
ReportingLocations& reporting_locations() { return g_rl; }
OperatingControls& operating_controls() { return g_oc; }

void Network1d::allocate(std::int32_t node_cap, std::int32_t channel_cap, std::int32_t channels_per_node) {
  node_capacity = node_cap;
  channel_capacity = channel_cap;
  max_channels_per_node = channels_per_node;
  Node1d node;
  node.connection_code = "----";  // no 2D connection until a layer gives one, as in stage 1
  // Every node starts with a full-length list of empty entries, so a channel can be stored by
  // position without growing it.
  node.channels.assign(static_cast<std::size_t>(std::max(channels_per_node, 0)), -1);
  // Assigning replaces all entries, so references to earlier nodes or channels no longer hold; the
  // read and found counts are left for the caller to set.
  nodes.assign(static_cast<std::size_t>(std::max(node_cap, 0)), node);
  channels.assign(static_cast<std::size_t>(std::max(channel_cap, 0)), Channel1d{});
}

std::string_view channel_type_letters(std::int32_t type_code) {
  static constexpr std::string_view kLetters[] = {"N",  "G",  "S",  "",   "?",  "B",  "C",  "I",  "M",  "P",
                                                  "Q",  "R",  "RG", "SG", "SP", "W",  "WB", "WC", "WD", "WO",
                                                  "WR", "--", "WT", "WV", "WW", "??", "BB", "QC", "QP", "VPI",
                                                  "VPO", "CN", "IN", "RN", "PF", "DF"};
  // Shifts the lowest code, -4, to index 0: code 25 reads index 29, "VPI". Codes outside -4 to 31
  // give "?".
  const std::int32_t k = type_code + 4;
  if (k < 0 || k >= static_cast<std::int32_t>(std::size(kLetters))) return "?";
  return kLetters[k];
}

void Network1d::reset() { *this = Network1d{}; }

void note_found_network(Network1d& net) {
  net.found_nodes = net.read_node_count;
  net.found_channels = net.channel_count;
  net.total_node_count = net.read_node_count + net.generated_nodes;
  // Zero marks that there are no generated nodes, which name_generated_nodes() relies on to do
  // nothing.
  net.first_generated_node = net.generated_nodes > 0 ? net.read_node_count + 1 : 0;
}

void BcSizing::clear_counts() {
  // Only the counts and maxima go to zero; the database file and event texts stay, unlike after
  // reset().
  hs = ht = hq = qs = qt = qh = 0;
  ht_max = hq_max = qt_max = qh_max = 0;
}

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_switches.reset();
  g_settings.reset();
  g_network.reset();
  g_bc_sizing.reset();
  g_rl.reset();
  g_oc.reset();
});

}  // namespace kivran::network_reader
