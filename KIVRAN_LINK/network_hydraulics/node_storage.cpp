/*
 * Turns a node's level into stored volume by integrating its storage table, and sums those volumes
 * over the network to open the 1D volume account. The table lookup moves the node's cached row to
 * the one that brackets the level, and the volume is then built up from that row, so the lookup
 * has to run first.
 */
#include "network_hydraulics/node_storage.h"
// Module data: none (the tables are the head solve's, the account the time step's).

#include "core/line_reader.h"
#include "core/numbers.h"
#include "gis/gis_exits.h"
#include "structure_hydraulics/table_lookups.h"
#include "time_step/mass_balance.h"

namespace kivran::network_hydraulics {

double jo_node_vol(HeadSolveData& h, std::span<const double> level, std::int32_t node, std::int32_t engine) {
  if (node < 1 || node > static_cast<std::int32_t>(h.storage.size())) {
    core::write_console_and_log(0, "ERROR Should not be here [jo_node_vol outside bounds].  Please contact support.");
    gis::gisExits();
  }
  const std::size_t i = core::index0(node);
  if (h.engine[i] != engine || h.bc_type[i] == 1) return 0.0;
  return node_table_volume(h.storage[i], level[i]);
}

double node_table_volume(NodeStorage& st, double level) {
  std::int32_t above = 0;
  const double area = structure_hydraulics::table_values_at_level(
      level, st.cached_row, st.level, {st.area, st.area_b, st.area_c, st.area_d}, st.rows(), above, st.spline, false);
  const std::size_t j = core::index0(st.cached_row);
  // With a row at level 2.0 holding 100 over an area of 50, and an interpolated area of 70 at
  // level 2.5, the volume is 100 + 0.5 * (50 + 70) / 2 = 130.
  return static_cast<double>(st.volume[j]) + (level - st.level[j]) * (st.area[j] + area) / 2.0;
}

double node_channel_storage(HeadSolveData& h, std::span<const double> level, std::int32_t engine) {
  double total = 0.0;
  for (std::int32_t n = 1; n <= static_cast<std::int32_t>(h.storage.size()); ++n)
    total += jo_node_vol(h, level, n, engine);
  time_step::MassBalanceLedger1D& a = time_step::mass_balance_ledger_1d();
  a.storage = total;
  for (int k = 0; k < time_step::kMassBalanceSets; ++k) {
    const auto s = static_cast<std::size_t>(k);
    // Starting from the present total makes the first change in storage count from now.
    a.previous_storage[s] = total;
    a.sets[s] = time_step::Volumes1D{};
    a.results[s] = time_step::Ledger1DSetResult{};
    a.results[s].storage = total;
  }
  return total;
}

}  // namespace kivran::network_hydraulics
