/*
 * Owns the run's single option and count records, hands them out by reference, and registers a
 * reset that returns both to their defaults.
 */
#include "network_reader/jolda_options.h"

#include <algorithm>

#include "kivran/module_reset.h"
#include "network_reader/jolda_counts.h"

namespace kivran::network_reader {

namespace {
JoldaOptions g_options;
JoldaCounts g_counts;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_options.reset();
  g_counts.reset();
});
}  // namespace

JoldaOptions& jolda_options() { return g_options; }
JoldaCounts& jolda_counts() { return g_counts; }

void reset_jolda_counters(JoldaCounts& c, std::int32_t preset_nodes, bool reveal_generated_nodes) {
  // Kept aside because the next assignment would put the base back to 30.
  const std::int32_t base = c.na_table_base_points;
  c = JoldaCounts{};
  c.na_table_base_points = base;
  c.m_matrix_rows = c.m_matrix_cols = 1;
  c.max_wll_points = 3;
  c.table_link_text_width = 4;
  c.external_node_count = preset_nodes;
  c.node_count = preset_nodes;
  c.output_node_count = reveal_generated_nodes ? preset_nodes : 0;
  // A base of 30 gives 31; one below -1 gives 0, never a negative length.
  c.na_table_length = std::max(base + 1, 0);
}

}  // namespace kivran::network_reader
