/*
 * Keeps the run's one 1D result store and one set of output file names, hands out references to
 * both, and clears them through the module reset. The counts and max_records must be set in the
 * store before allocate(), because the table lengths are worked out from them at that moment; a
 * later change to a count needs another allocate(), which discards the values stored so far.
 */
#include "network_reader/results_1d.h"

#include <algorithm>
#include <numeric>

#include "kivran/module_reset.h"

namespace kivran::network_reader {

namespace {
Results1d g_results;
OutputFileNames g_names;
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_results.reset();
  g_names.reset();
});

// A negative count gives an empty table instead of wrapping round to a huge unsigned size.
std::size_t sz(std::int32_t n) { return static_cast<std::size_t>(std::max(n, 0)); }
std::vector<std::int32_t> one_to(std::int32_t n) {
  std::vector<std::int32_t> v(sz(n));
  std::iota(v.begin(), v.end(), 1);
  return v;
}
}  // namespace

Results1d& results_1d() { return g_results; }
OutputFileNames& output_file_names() { return g_names; }

void Results1d::allocate() {
  const std::size_t nc = sz(n_channels), nn = sz(n_nodes), r = sz(max_records);
  const real unset = real(kUnset);
  record_times.assign(r, unset);
  channel_output_order = one_to(n_channels);
  node_output_order = one_to(n_output_nodes);
  channel_result_row = one_to(n_channels);
  node_result_row = one_to(n_nodes);
  for (auto* s : {&h_series, &e_series, &mb_error_series, &mb_1d2d_error_series, &node_flow_regime_values})
    s->assign(nn * r, unset);
  node_regime_series.assign(2 * nn * r, ' ');
  for (auto* s : {&v_series, &q_series, &iq_series, &flow_regime_values}) s->assign(nc * r, unset);
  flow_regime_series.assign(2 * nc * r, ' ');
  loss_series.assign(3 * nc * r, real(0));
  sq_series.assign(sz(n_structures) * r, unset);
  rl_h_series.assign(sz(n_rl_points) * r, unset);
  rl_q_series.assign(sz(n_rl_lines) * r, unset);
  rl_vol_series.assign(sz(n_rl_regions) * r, unset);
  oc_series.assign(sz(oc_values_per_record) * r, real(0));
  // Six columns of nc values, one after the other: with 10 channels, q_max of channel 3 is at 3 *
  // 10 + 2 = 32.
  channel_extremes.assign(6 * nc, unset);
  channel_extreme_times.assign(6 * nc, unset);
  node_extremes.assign(2 * nn, unset);
  node_extreme_times.assign(2 * nn, unset);
  e_max.assign(nn, unset);
  culvert_extremes.assign(3 * nc, real(0));
  surcharge.assign(4 * nc, real(0));
  cum_volume_error.assign(nn, 0.0);
  cum_volume_flow.assign(nn, 0.0);
  structure_names.assign(sz(n_structures), std::string());
}

}  // namespace kivran::network_reader
