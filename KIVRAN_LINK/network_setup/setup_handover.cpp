/*
 * Copies the reader's counts and options into the shared 1D network, switches and settings that
 * the set-up works from.
 */
#include "network_setup/setup_handover.h"

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

namespace nr = kivran::network_reader;

// Capacities and requested numbers come from the same counts, so no spare room is added here; the
// generated nodes take the external node count.
void hand_counts_to_network_setup(const nr::JoldaCounts& counts) {
  nr::Network1d& net = nr::network_1d();
  // The tables hold what was counted, the generated nodes after the nodes read.
  net.node_capacity = counts.node_count;
  net.channel_capacity = counts.channel_count;
  net.max_channels_per_node = counts.channels_per_node;
  net.connector_capacity = counts.connector_count;
  net.channel_end_capacity = counts.channel_end_count;
  net.requested_nodes = counts.node_count;
  net.requested_channels = counts.channel_count;
  net.generated_nodes = counts.external_node_count;
  net.table_link_count = counts.table_link_count;
  net.rl_sizes = {counts.rl_point_count, counts.rl_line_count, counts.rl_region_count};
}

// Has to run before interpolate_network_sections, which reads interpolate_cross_sections from
// these switches to decide whether its section pass runs.
void take_one_d_options(const nr::JoldaOptions& o) {
  nr::OneDSwitches& sw = nr::one_d_switches();
  // The sense is turned round: the switch is on when the level is not before 2008-08.
  sw.defaults_2008_08 = !o.level.pre_2008_08();
  sw.defaults_level = o.level.year;
  sw.wll_in_use = o.wll_layers;
  sw.wll_method_a = o.wll_method_a;
  sw.pit_search_distance_given = o.pit_search_on;
  sw.manholes_on = o.manholes_all_junctions;
  sw.interpolate_cross_sections = o.interpolate_xs;
  sw.structure_routine_2013 = o.routines_2013;
  nr::OneDSettings& s = nr::one_d_settings();
  s.base_name = o.output_base;  // names the scratch channel file
  s.order_output = o.order_output;
  s.manhole_default_type = o.manhole_type;
  s.manhole_k_maximum_bend_drop = o.manhole_k_bend_drop;
}

}  // namespace kivran::network_setup
