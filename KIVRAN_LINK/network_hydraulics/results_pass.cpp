/*
 * Keeps running samples of channel velocity, flow and node level and turns them into extremes,
 * durations and output records. start_results_phase seeds the histories in g_sampling; after that
 * results_phase first copies the channel pass's regimes, losses and limits into that shared state,
 * then results_pass samples, updates the extremes and hands due records to store_record. Smoothed
 * samples describe the previous step, so their times and texts lag one step behind the clock.
 * close_results_phase therefore makes one further pass when the last record is still waiting.
 * Channels and nodes are numbered from 1, and 0 or less stands for none.
 */
#include "network_hydraulics/results_pass.h"

#include <algorithm>
#include <cmath>

#include "core/numbers.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/channel_pass_data.h"
#include "network_hydraulics/legacy_variant.h"
#include "network_hydraulics/oc_outputs.h"
#include "network_hydraulics/reporting_locations.h"
#include "network_reader/network_tables.h"

namespace kivran::network_hydraulics {

namespace {

ResultsSampling g_sampling;
// Each channel's operating control (0: none), as the set-up bound them, whatever variant runs.
std::vector<std::int32_t> g_controls;

// Passes the clearing of both statics to add_module_reset. State added at namespace scope here
// needs clearing in the same lambda, or it carries over a reset.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_sampling.reset();
  g_controls.clear();
});


// Rebuilds g_controls from the network tables and returns a reference to it, so the result changes
// with the next call. Channels beyond the network's table keep 0, and a negative count gives an
// empty list.
const std::vector<std::int32_t>& channel_controls(std::int32_t channels) {
  const network_reader::Network1d& net = network_reader::network_1d();
  g_controls.assign(static_cast<std::size_t>(std::max(channels, 0)), 0);
  for (std::int32_t c = 1; c <= channels && static_cast<std::size_t>(c) <= net.channels.size(); ++c)
    core::at1(g_controls, c) = core::at1(net.channels, c).oc_number;
  return g_controls;
}

// Slot 1 holds 2 x(n-1) + x(n-2), which for a constant past is 3x. The first smoothed sample of an
// unchanged state is then (3x + x) / 4 = x, with no start-up jump.
void start_history(std::array<double, 3>& b, double x) { b = {x, 3.0 * x, x}; }

// The sample of one quantity: direct, or (slot 2 + x) / 4 with the history moved on.
double sample(std::array<double, 3>& b, double x, bool smooth) {
  if (!smooth) {
    b[0] = x;
    return x;
  }
  // The order matters: the sample needs the old sum, and the sum needs the old slot 2. From a
  // steady 1 the history is {1, 3, 1}; a step to 5 gives samples (3 + 5) / 4 = 2, then (11 + 5) /
  // 4 = 4, then (15 + 5) / 4 = 5. The middle weight falls on the previous step, which is why
  // results_pass dates the sample there.
  b[0] = (b[1] + x) / 4.0;
  b[1] = 2.0 * x + b[2];
  b[2] = x;
  return b[0];
}

// A text (or the losses) of a sample: the current one, or the previous step's when smoothed.
template <class T>
T sample_text(std::array<T, 2>& t, const T& now, bool smooth) {
  // Slot 0 must be filled before slot 1 is overwritten, or the smoothed case would return the
  // current text. Slot 1 is kept up in the direct case too.
  t[0] = smooth ? t[1] : now;
  t[1] = now;
  return t[0];
}

// Each channel's regime text and loss coefficients as the channel pass of the variant that
// runs (and the level update after it) left them.
void take_channel_states(const JoldaState& s, ResultsSampling& r) {
  // The resizes keep existing entries, so a channel the running variant holds no data for keeps
  // its earlier regime, losses and limit; new ones start blank or zero.
  const auto nc = static_cast<std::size_t>(std::max(s.channel_count(), 0));
  r.channel_regime.resize(nc, {' ', ' '});
  r.channel_losses.resize(nc, Losses3{});
  r.channel_limit.resize(nc, 0.0);
  if (s.variant == JoldaVariant::legacy) {
    const LegacyVariantData& d = legacy_variant_data();
    for (std::size_t c = 0; c < nc && c < d.structure.size(); ++c) {
      const std::string& t = d.structure[c].regime;
      // The legacy regime is a string of varying length, so a short one is padded with blanks to
      // the two characters the result series store.
      r.channel_regime[c] = {t.size() > 0 ? t[0] : ' ', t.size() > 1 ? t[1] : ' '};
      r.channel_losses[c] = d.structure[c].losses_used;
      if (c < r.channel_limit.size()) r.channel_limit[c] = static_cast<double>(d.structure[c].limit);
    }
    return;
  }
  const ChannelPassData& p = channel_pass_data();
  for (std::size_t c = 0; c < nc && c < p.regime.size(); ++c) {
    r.channel_regime[c] = p.regime[c];
    if (c < p.losses.size()) r.channel_losses[c] = p.losses[c];
    if (c < p.limit.size() && c < r.channel_limit.size()) r.channel_limit[c] = static_cast<double>(p.limit[c]);
  }
}

// Each entry takes two characters, so entry 23 fills characters 46 and 47.
void put_text(std::string& series, std::size_t index, const Text2& t) {
  series[2 * index] = t[0];
  series[2 * index + 1] = t[1];
}

// Whether channel ch, at node `node` of the surcharge test of channel c, runs back into a
// pit node deep enough.
bool surcharges(const JoldaState& s, const HeadSolveData& h, const ResultsSampling& r, std::int32_t c,
                std::int32_t ch) {
  // Empty slots of the node's channel list and the tested channel itself do not count.
  if (ch <= 0 || ch == c) return false;
  const std::int32_t p = core::at1(s.channel_us_node, ch);
  // A velocity below -1e-05 means the channel runs backwards, towards its upstream node p. The
  // small margin keeps still water from counting as reverse flow.
  if (p <= 0 || core::at1(h.check_code, p) <= 0 || core::at1(s.channel_velocity, ch) >= -1e-05) return false;
  return core::at1(s.node_level, p) - core::at1(s.node_bottom, p) >= r.pit_cutoff_depth;
}

// Updates the surcharge columns of channels whose upstream node has check code 0, looking through
// the channels joined at either end for one that surcharges.
void pit_surcharge(const JoldaState& s, const HeadSolveData& h, const ResultsSampling& r, double sample_time,
                   double dt, network_reader::Results1d& out) {
  const std::size_t nc = static_cast<std::size_t>(s.channel_count());
  const std::size_t per = static_cast<std::size_t>(s.max_channels_per_node);
  for (std::int32_t c = 1; c <= s.channel_count(); ++c) {
    const std::int32_t u = core::at1(s.channel_us_node, c);
    if (u <= 0 || core::at1(h.check_code, u) != 0) continue;
    // Surcharge columns: duration, first time, surcharging now, surcharged once.
    real* rec[4];
    // The columns lie one after another, each nc long: with 10 channels, channel 3 uses entries 2,
    // 12, 22 and 32.
    for (std::size_t k = 0; k < 4; ++k) rec[k] = &out.surcharge[k * nc + core::index0(c)];
    // The downstream node is tested only when the upstream one has no such channel.
    bool any = false;
    for (const std::int32_t node : {u, core::at1(s.channel_ds_node, c)}) {
      if (node <= 0 || any) continue;
      for (std::size_t k = 0; k < per && !any; ++k)
        any = surcharges(s, h, r, c, s.node_channel_list[core::index0(node) * per + k]);
    }
    // One update a pass, however many channels run back: the duration is time, not a count.
    if (!any) {
      *rec[2] = real(0);
    } else if (*rec[3] != real(1)) {
      *rec[1] = static_cast<real>(sample_time);
      *rec[2] = *rec[3] = real(1);
    } else if (*rec[2] == real(1)) {
      *rec[0] += static_cast<real>(dt);
    } else {
      *rec[2] = real(1);
    }
  }
}

// Flow and flow-area totals of one list of channels from their samples.
void list_totals(const ResultsSampling& r,
                 const std::array<std::int32_t, network_reader::kStructureFlowListLength>& list,
                 std::int32_t count, std::int32_t n_channels, double& flow, double& area) {
  // The count is capped at the fixed list length, and channel numbers outside the network are
  // skipped. The totals are added to, so the caller must zero them first.
  const std::int32_t n = std::min(count, network_reader::kStructureFlowListLength);
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t c = list[static_cast<std::size_t>(k)];
    if (c < 1 || c > n_channels) continue;
    // The area is worked back from the samples, which keeps it in step with a smoothed flow: q =
    // -6 and v = -1.5 give 4. The floor of 0.001 avoids dividing by zero in still water. Flows
    // keep their sign, areas do not.
    const double q = core::at1(r.q, c)[0], v = core::at1(r.v, c)[0];
    flow += q;
    area += std::fabs(q / std::max(std::fabs(v), 0.001));
  }
}

}  // namespace

void structure_flow_totals(const JoldaState& s, const ResultsSampling& r,
                           network_reader::StructureFlowEntries& e) {
  const std::int32_t nc = s.channel_count();
  // The first loop zeroes each entry and totals those with a positive reference channel. It must
  // finish before the second loop, which adds up these results.
  for (network_reader::StructureFlowEntry& x : e.entries) {
    x.flow_1 = x.flow_2 = x.area_1 = x.area_2 = 0.0;
    x.marker = -1;
    const std::int32_t c = x.reference;
    if (c <= 0 || c > nc) continue;
    const std::int32_t us = core::at1(s.channel_us_node, c), ds = core::at1(s.channel_ds_node, c);
    // A reference channel without a node at one end leaves that end's level as it was.
    if (us >= 1) x.level_us = core::at1(r.h, us)[0];
    if (ds >= 1) x.level_ds = core::at1(r.h, ds)[0];
    list_totals(r, x.list_1, x.count_1, nc, x.flow_1, x.area_1);
    list_totals(r, x.list_2, x.count_2, nc, x.flow_2, x.area_2);
  }
  const auto n_entries = static_cast<std::int32_t>(e.entries.size());
  // Entries with a negative reference combine others, named by number in list_1; a minus sign
  // subtracts the flow, while areas add up regardless. Entries {3, -5} with flows 10 and 4 and
  // areas 2 and 1 give flow 6 and area 3. A combined entry can build on an earlier combined one; a
  // later one still holds zeros at that point.
  for (network_reader::StructureFlowEntry& x : e.entries) {
    if (x.reference >= 0) continue;
    const std::int32_t n = std::min(x.count_1, network_reader::kStructureFlowListLength);
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t signed_entry = x.list_1[static_cast<std::size_t>(k)];
      const std::int32_t m = std::abs(signed_entry);
      if (m < 1 || m > n_entries) continue;
      const network_reader::StructureFlowEntry& y = core::at1(e.entries, m);
      const double sign = signed_entry < 0 ? -1.0 : 1.0;
      x.flow_1 += sign * y.flow_1;
      x.flow_2 += sign * y.flow_2;
      x.area_1 += y.area_1;
      x.area_2 += y.area_2;
    }
  }
}

ResultsSampling& results_sampling() { return g_sampling; }

// Expects the channel states to have been taken already, because they become the previous step's
// texts and losses that the first smoothed sample reports.
void start_results(const JoldaState& s, HeadSolveData& h, ResultsSampling& r) {
  const std::size_t nc = static_cast<std::size_t>(s.channel_count()),
                    nn = static_cast<std::size_t>(s.node_count());
  r.v.resize(nc);
  r.q.resize(nc);
  r.h.resize(nn);
  if (r.channel_losses.size() != nc) r.channel_losses.assign(nc, Losses3{});
  r.regime.assign(nc, {Text2{' ', ' '}, Text2{' ', ' '}});
  r.losses.assign(nc, {Losses3{}, Losses3{}});
  r.status.assign(nn, {Text2{' ', ' '}, Text2{' ', ' '}});
  if (r.channel_regime.size() != nc) r.channel_regime.assign(nc, {' ', ' '});
  // Full areas already set for this channel count are kept. The default of -1 fails the positive
  // test in results_pass, so such channels gather no full-conduit time.
  if (r.channel_full_area.size() != nc) r.channel_full_area.assign(nc, -1.0);
  for (auto* t : {&r.v_min_text, &r.v_max_text, &r.q_min_text, &r.q_max_text}) t->assign(nc, {' ', ' '});
  for (auto* t : {&r.h_min_text, &r.h_max_text}) t->assign(nn, {' ', ' '});
  r.error_sum.assign(nn, 0.0);
  r.link_error_sum.assign(nn, 0.0);
  r.limits.assign(nc, {0.0, 0.0});
  r.node_limits.assign(nn, {0.0, 0.0});
  // Starts far below real levels so that the first sample replaces it.
  r.largest_energy.assign(nn, -99999.0);
  for (std::size_t c = 0; c < nc; ++c) {
    start_history(r.v[c], s.channel_velocity[c]);
    start_history(r.q[c], s.channel_velocity[c] * s.channel_area[c]);
    r.regime[c][1] = r.channel_regime[c];
    r.losses[c][1] = r.channel_losses[c];
  }
  for (std::size_t n = 0; n < nn; ++n) {
    start_history(r.h[n], s.node_level[n]);
    if (n < h.status.size()) r.status[n][1] = h.status[n];
  }
  r.previous_time = s.clock.time;
  // The first record is due at the output start itself, not one interval later.
  r.next_output = s.clock.output_start;
  r.maxima_rise_count = 0;
  start_reporting_locations(network_reader::reporting_locations(), s, h, rl_run_state(), s.clock.time);
}

namespace {

// One output record of the samples just taken.
void store_record(JoldaState& s, const HeadSolveData& h, ResultsSampling& r, network_reader::Results1d& out,
                  real t) {
  JoldaClock& c = s.clock;
  const std::int32_t nc = s.channel_count(), nn = s.node_count();
  // The count goes up first, so k is the new record's number from 1. The next time is computed
  // from the start rather than added up, which avoids accumulating rounding: with start 2 h and
  // interval 0.5 h, record 1 leaves 2.5 and record 2 leaves 3.0.
  const std::int32_t k = ++c.output_record_count;
  r.next_output = c.output_start + k * c.output_interval;
  out.n_records = k;
  core::at1(out.record_times, k) = t;
  // Records are stored as whole rows. With 10 channels, channel 4 of record 3 is at 20 + 3 = 23,
  // and its three losses are at 69 to 71.
  const std::size_t row_c = core::index0(k) * static_cast<std::size_t>(nc),
                    row_n = core::index0(k) * static_cast<std::size_t>(nn);
  for (std::int32_t j = 1; j <= nc; ++j) {
    out.v_series[row_c + core::index0(j)] = static_cast<real>(core::at1(r.v, j)[0]);
    out.q_series[row_c + core::index0(j)] = static_cast<real>(core::at1(r.q, j)[0]);
    put_text(out.flow_regime_series, row_c + core::index0(j), core::at1(r.regime, j)[0]);
    if (core::index0(j) < r.limits.size() && row_c + core::index0(j) < out.flow_regime_values.size())
      out.flow_regime_values[row_c + core::index0(j)] = static_cast<real>(core::at1(r.limits, j)[0]);
    const Losses3& l = core::at1(r.losses, j)[0];
    const std::size_t at = 3 * (row_c + core::index0(j));
    for (std::size_t w = 0; w < 3 && at + w < out.loss_series.size(); ++w) out.loss_series[at + w] = l[w];
  }
  for (std::int32_t n = 1; n <= nn; ++n) {
    out.h_series[row_n + core::index0(n)] = static_cast<real>(core::at1(r.h, n)[0]);
    put_text(out.node_regime_series, row_n + core::index0(n), core::at1(r.status, n)[0]);
    // The sum holds rate times hours, so dividing by the interval in hours gives the mean rate
    // over the interval. It is cleared once stored so that the next record starts afresh.
    out.mb_error_series[row_n + core::index0(n)] =
        static_cast<real>(c.output_interval > 0.0 ? core::at1(r.error_sum, n) / c.output_interval : 0.0);
    core::at1(r.error_sum, n) = 0.0;
    if (core::index0(n) < r.link_error_sum.size() && row_n + core::index0(n) < out.mb_1d2d_error_series.size()) {
      out.mb_1d2d_error_series[row_n + core::index0(n)] = static_cast<real>(
          c.output_interval > 0.0 ? core::at1(r.link_error_sum, n) / c.output_interval : 0.0);
      core::at1(r.link_error_sum, n) = 0.0;
    }
    if (core::index0(n) < r.node_limits.size() && row_n + core::index0(n) < out.node_flow_regime_values.size())
      out.node_flow_regime_values[row_n + core::index0(n)] = static_cast<real>(core::at1(r.node_limits, n)[0]);
    if (r.energy_output)
      out.e_series[row_n + core::index0(n)] = static_cast<real>(core::at1(h.energy_level, n));
  }
  if (r.structure_totals_output) {
    const std::vector<network_reader::StructureFlowEntry>& e =
        network_reader::structure_flow_entries().entries;
    const std::size_t ns = e.size(), row = core::index0(k) * ns;
    for (std::size_t j = 0; j < ns && row + j < out.sq_series.size(); ++j)
      out.sq_series[row + j] = static_cast<real>(e[j].flow_1 + e[j].flow_2);
  }
  store_reporting_locations(rl_run_state(), out, k);
  // The size matches once start_results_phase has bound the controls for this network; otherwise
  // the control output is skipped.
  if (g_controls.size() == static_cast<std::size_t>(nc)) OC_store_output(g_controls, out.channel_output_order, k, out);
}

}  // namespace

void results_pass(JoldaState& s, HeadSolveData& h, ResultsSampling& r, network_reader::Results1d& out) {
  JoldaClock& c = s.clock;
  // Once the record slots are full the whole pass stops, extremes and durations included.
  if (c.output_record_count >= c.output_slot_count) return;
  const double dt_h = c.dt_hours, dt = c.dt;
  // Both sides are in hours. With output every 60 s, steps of up to 40 s are smoothed and longer
  // ones sampled directly.
  const bool smooth = c.output_interval >= 1.5 * dt_h;
  // The previous time must be read before it is overwritten on the next line, since a smoothed
  // sample is centred on the step before.
  const double sample_time = smooth ? r.previous_time : c.time;  // seconds
  r.previous_time = c.time;
  // This choice affects the sampled flow only; the full-conduit test further down uses the current
  // area.
  const std::vector<double>& area = s.flow_calculation_b ? s.channel_area_prev : s.channel_area;
  const std::int32_t nc = s.channel_count(), nn = s.node_count();
  if (r.channel_losses.size() != static_cast<std::size_t>(nc))
    r.channel_losses.assign(static_cast<std::size_t>(nc), Losses3{});

  // Samples.
  for (std::int32_t k = 1; k <= nc; ++k) {
    sample(core::at1(r.v, k), core::at1(s.channel_velocity, k), smooth);
    sample(core::at1(r.q, k), core::at1(s.channel_velocity, k) * core::at1(area, k), smooth);
    sample_text(core::at1(r.regime, k), core::at1(r.channel_regime, k), smooth);
    sample_text(core::at1(r.losses, k), core::at1(r.channel_losses, k), smooth);
    if (core::index0(k) < r.limits.size() && core::index0(k) < r.channel_limit.size())
      sample_text(core::at1(r.limits, k), core::at1(r.channel_limit, k), smooth);
  }
  for (std::int32_t n = 1; n <= nn; ++n) {
    sample(core::at1(r.h, n), core::at1(s.node_level, n), smooth);
    sample_text(core::at1(r.status, n), core::at1(h.status, n), smooth);
    // Summed at each pass, whether or not a record is due, so that the mean covers the whole
    // interval.
    core::at1(r.error_sum, n) += core::at1(h.error_rate, n) * dt_h;
    if (core::index0(n) < r.link_error_sum.size() && core::index0(n) < h.link_error_rate.size())
      core::at1(r.link_error_sum, n) += core::at1(h.link_error_rate, n) * dt_h;
    if (core::index0(n) < r.node_limits.size() && core::index0(n) < h.head_limit.size())
      sample_text(core::at1(r.node_limits, n), core::at1(h.head_limit, n), smooth);
  }

  // Passes up to the output start restart the extremes from the current sample, which keeps the
  // run-up out of them. The margin of a thousandth of a step absorbs rounding in the time.
  const bool reset_pass = sample_time / 3600.0 <= c.output_start + 0.001 * dt_h;
  const auto t = static_cast<real>(sample_time);
  if (reset_pass) {
    for (std::int32_t k = 1; k <= nc; ++k) {
      const auto v = static_cast<real>(core::at1(r.v, k)[0]), q = static_cast<real>(core::at1(r.q, k)[0]);
      out.v_min(k) = out.v_max(k) = v;
      out.q_min(k) = out.q_max(k) = q;
      for (int col = 0; col < 4; ++col)
        out.channel_extreme_times[static_cast<std::size_t>(col) * static_cast<std::size_t>(nc) +
                                  core::index0(k)] = t;
      core::at1(r.v_min_text, k) = core::at1(r.v_max_text, k) = core::at1(r.q_min_text, k) =
          core::at1(r.q_max_text, k) = core::at1(r.regime, k)[0];
      for (std::size_t col = 0; col < 3; ++col)
        out.culvert_extremes[col * static_cast<std::size_t>(nc) + core::index0(k)] = 0;
    }
    for (std::int32_t n = 1; n <= nn; ++n) {
      out.h_min(n) = out.h_max(n) = static_cast<real>(core::at1(r.h, n)[0]);
      core::at1(out.node_extreme_times, n) = t;
      out.h_max_time(n) = t;
      core::at1(r.h_min_text, n) = core::at1(r.h_max_text, n) = core::at1(r.status, n)[0];
    }
  } else {
    // Needs this pass's samples, and must come before the records below, which store these totals.
    structure_flow_totals(s, r, network_reader::structure_flow_entries());
    update_reporting_locations(network_reader::reporting_locations(), s, h, rl_run_state(), sample_time, r.h,
                               r.q);
    // Value, time and text change together, so the text is the regime at the moment of the
    // extreme. The callers compare with <= and >=, so a repeated extreme moves its time on to the
    // latest occurrence.
    const auto extreme = [&](real& value, real& time, Text2& text, double x, bool take, const Text2& now) {
      if (!take) return;
      value = static_cast<real>(x);
      time = t;
      text = now;
    };
    for (std::int32_t k = 1; k <= nc; ++k) {
      const double v = core::at1(r.v, k)[0], q = core::at1(r.q, k)[0];
      const Text2& now = core::at1(r.regime, k)[0];
      // The four time columns are, in order, lowest and highest velocity, then lowest and highest
      // flow, each nc long.
      const auto time_of = [&](int col) -> real& {
        return out.channel_extreme_times[static_cast<std::size_t>(col) * static_cast<std::size_t>(nc) +
                                         core::index0(k)];
      };
      extreme(out.v_min(k), time_of(0), core::at1(r.v_min_text, k), v, v <= out.v_min(k), now);
      extreme(out.v_max(k), time_of(1), core::at1(r.v_max_text, k), v, v >= out.v_max(k), now);
      extreme(out.q_min(k), time_of(2), core::at1(r.q_min_text, k), q, q <= out.q_min(k), now);
      extreme(out.q_max(k), time_of(3), core::at1(r.q_max_text, k), q, q >= out.q_max(k), now);
      // Full-conduit time and the largest area of channels that can run full.
      const double full = core::at1(r.channel_full_area, k);
      if (full > 0.0001) {
        const double a = core::at1(s.channel_area, k);
        real* ce = &core::at1(out.culvert_extremes, k);
        const std::size_t stride = static_cast<std::size_t>(nc);
        // Column 2 gathers the seconds above a tenth of the full area, column 1 those above 99
        // percent, and column 0 the largest area. With a full area of 2, an area of 1.5 adds to
        // column 2 but not to column 1.
        if (a > 0.1 * full) ce[2 * stride] += static_cast<real>(dt);
        if (a > 0.99 * full) ce[stride] += static_cast<real>(dt);
        ce[0] = std::max(ce[0], static_cast<real>(a));
      }
    }
    pit_surcharge(s, h, r, sample_time, dt, out);
    // Counts the nodes rising in this pass alone, so it starts again from zero each time.
    r.maxima_rise_count = 0;
    for (std::int32_t n = 1; n <= nn; ++n) {
      const double level = core::at1(r.h, n)[0];
      const Text2& now = core::at1(r.status, n)[0];
      extreme(out.h_min(n), core::at1(out.node_extreme_times, n), core::at1(r.h_min_text, n), level,
              level <= out.h_min(n), now);
      if (level >= out.h_max(n)) {
        // Must be tested before the maximum is replaced below. The rise is measured from the
        // stored maximum, which follows every small rise: with a tolerance of 0.01, a node
        // climbing 0.004 a pass is not counted.
        if (n <= h.reader_node_count && level > out.h_max(n) + r.height_tolerance) {
          ++r.maxima_rise_count;
          r.last_maxima_rise_time = sample_time / 3600.0;
        }
        extreme(out.h_max(n), out.h_max_time(n), core::at1(r.h_max_text, n), level, true, now);
      }
      // Takes the level as well, so the result is at least the highest sampled level. It is not
      // restarted at the output start, unlike the other extremes.
      core::at1(r.largest_energy, n) =
          std::max({core::at1(r.largest_energy, n), core::at1(h.energy_level, n), level});
    }
  }

  // A record at each output time. The files give record k the time of the k-th output time,
  // so a step that passes more than one output time (a coupling's longer step, or the sample
  // falling back a step where the smoothing starts) fills each of them with its sample:
  // otherwise every later record would sit one output time early and the last one be lost.
  while (r.next_output - 0.001 * dt_h <= sample_time / 3600.0 && c.output_record_count < c.output_slot_count)
    store_record(s, h, r, out, t);
}

void close_results_phase(JoldaState& s) {
  JoldaClock& c = s.clock;
  ResultsSampling& r = results_sampling();
  // Direct samples carry the clock's own time and do not wait for a later step, so they need no
  // closing pass.
  if (c.output_record_count >= c.output_slot_count || !(c.output_interval >= 1.5 * c.dt_hours)) return;
  if (r.next_output - 0.001 * c.dt_hours > c.time / 3600.0) return;  // no record due at the last time
  const double end = c.time;
  // Moving the clock one step on makes the extra pass date its sample at the old end time: an end
  // at 3600 s with a 10 s step gives a clock of 3610 and a sample at 3600. The last state counts
  // twice over, so levels 1 then 5 give (1 + 2 * 5 + 5) / 4 = 4. The clock is then put back for
  // the caller.
  c.time += c.dt;
  results_phase(s);
  c.time = end;
}

void start_results_phase(JoldaState& s) {
  // The states must be taken first, as start_results copies them into the previous step's slots.
  take_channel_states(s, results_sampling());
  start_results(s, head_solve_data(), results_sampling());
  start_oc_results(channel_controls(s.channel_count()), network_reader::results_1d());
}

void results_phase(JoldaState& s) {
  // Refreshes the channel states before the pass reads them; without this the regimes, losses and
  // limits would stay at an earlier step's.
  take_channel_states(s, results_sampling());
  results_pass(s, head_solve_data(), results_sampling(), network_reader::results_1d());
}

}  // namespace kivran::network_hydraulics
