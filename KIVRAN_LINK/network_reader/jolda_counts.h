#pragma once
// The 1D counts that the sizing pass of stage 1 finds: they size the 1D arrays and head the
// 1D results file.

#include <cstdint>

namespace kivran::network_reader {

struct JoldaCounts {
  std::int32_t node_count = 0, channel_count = 0, channels_per_node = 0;
  std::int32_t channel_table_length = 0, na_table_length = 0;
  std::int32_t head_bc_fixed_count = 0, head_bc_time_count = 0, head_time_points = 0;
  std::int32_t head_bc_flow_count = 0, head_flow_points = 0;
  std::int32_t flow_bc_fixed_count = 0, hydrograph_count = 0, hydrograph_points = 0;
  std::int32_t flow_bc_head_count = 0, flow_head_points = 0;
  std::int32_t controlled_channel_count = 0, controlled_channel_points = 0;
  std::int32_t qx_bc_count = 0, hx_bc_count = 0;
  std::int32_t other_table_points = 0;
  std::int32_t wll_count = 0;  // water-level lines
  // The further counts and largest sizes of the stage-1 counting pass. node_count and
  // channel_count above are the 1D totals, channels_per_node the most channel ends at one
  // node, channel_table_length and na_table_length the largest section and nodal-area tables.
  std::int32_t connector_count = 0, channel_end_count = 0;
  std::int32_t network_node_count = 0, network_channel_count = 0, next_node_number = 0;
  std::int32_t output_node_count = 0, external_node_count = 0;
  std::int32_t max_bridge_table_points = 0, max_control_channels = 0, operational_channel_count = 0;
  std::int32_t table_link_count = 0, max_table_link_vertices = 0, table_link_text_width = 0;
  std::int32_t wll_layer_count = 0, wll_region_count = 0, max_wll_points = 0;
  std::int32_t pit_inlet_curve_count = 0, max_pit_inlet_curve_points = 0;
  std::int32_t m_channel_count = 0, m_matrix_rows = 0, m_matrix_cols = 0, max_line_vertices = 0;
  std::int32_t rl_point_count = 0, rl_line_count = 0, rl_region_count = 0;
  std::int32_t na_table_base_points = 30;
  void reset() { *this = JoldaCounts{}; }
};
JoldaCounts& jolda_counts();

// The counts of a run without a 1D network to count: every count and switch empty, the
// settings the counting pass starts from (flow matrices of one row and column, WLLs of three
// points, table-link text four wide), the preset nodes (the automatic 1D nodes) as the node
// count, and as the listed node count too when the generated nodes are revealed, and the
// nodal-area table one level above its base.
void reset_jolda_counters(JoldaCounts& c, std::int32_t preset_nodes, bool reveal_generated_nodes);

}  // namespace kivran::network_reader
