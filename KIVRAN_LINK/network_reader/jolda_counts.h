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
  void reset() { *this = JoldaCounts{}; }
};
JoldaCounts& jolda_counts();

}  // namespace kivran::network_reader
