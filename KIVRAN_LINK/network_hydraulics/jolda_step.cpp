/*
 * Advances the 1D network one call at a time: jolda_step picks the run start, the predictor (half
 * a step) or the full step. Predictor and full step run the channel pass, the head solve and the
 * level update in that order, each looked up in a table of phases, and the exchanges with the 2D
 * links come last. A run start must come first, as it sets the clock the others count on; the
 * predictor reads the clock's time without moving it, and the full step moves it. What one call
 * leaves for the next sits in JoldaState.
 */
#include "network_hydraulics/jolda_step.h"

#include <cmath>
#include <limits>

#include "core/not_available.h"
#include "core/numbers.h"
#include "geometry_control/support_misc.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/jolda_phase_defaults.h"
#include "network_hydraulics/restart_1d_writer.h"
#include "network_reader/network_tables.h"

namespace kivran::network_hydraulics {

namespace {

JoldaState g_state;
JoldaPhases g_phases = own_jolda_phases();

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_state.reset();
  g_phases.reset();
});

using core::need;

// A caller that chooses the step switches the clock to the running sum of its steps.
void take_caller_step(JoldaClock& c, double caller_step) {
  // Zero or a negative step means the caller makes no choice and the clock stays as it is. Once
  // set, accumulated mode lasts until the next run start.
  if (caller_step <= 0.0) return;
  c.accumulated_mode = true;
  c.dt = caller_step;
}

void refresh_step(JoldaClock& c) {
  // These three derive from dt and time, so they must be renewed after either changes: time 100 s
  // and dt 2 s give a half step of 1 s and a mid-step time of 101 s.
  c.half_dt = c.dt / 2.0;
  c.dt_hours = c.dt / 3600.0;
  c.mid_step_time = c.time + c.half_dt;
}

// Each node's level as the boundary of its HX cells, in each of its (at most two) domains.
void hx_exchange(const JoldaState& s, std::span<const double> level, bool wet_test) {
  for (std::int32_t n = 1; n <= s.node_count(); ++n)
    for (const std::int32_t domain : core::at1(s.node_hx_domains, n)) {
      if (domain == 0) continue;
      // With the wet test, a bed at 2.0 and an empty depth of 0.05 give a threshold of 2.05;
      // without it, -99999 lies below any real level, so a dry node passes too.
      const double threshold = wet_test ? core::at1(s.node_bottom, n) + s.empty_depth : -99999.0;
      need(jolda_phases().hx_level, "The 1D/2D level exchange is")(n, domain, core::at1(level, n), threshold);
    }
}

// Each node's net inflow to the 2D cells of its SX link (or, for an explicit list of linked
// nodes, to domain 1). The full step also keeps the volume exchanged with an external scheme.
void flow_exchange(JoldaState& s, std::span<const double> velocity, std::span<const double> area, bool full) {
  // Looked up at the first node that sends: a network without links runs without the service.
  const auto send = [](std::int32_t n, std::int32_t domain, double q, double sign, double plan_area) {
    need(jolda_phases().sx_flow, "The 1D/2D flow exchange is")(n, domain, q, sign, plan_area);
  };
  if (s.explicit_links) {
    for (const std::int32_t n : s.linked_nodes)
      send(n, 1, node_net_inflow(s, n, velocity, area, s.channel_sx_flow), 1.0, core::at1(s.node_plan_area, n));
    return;
  }
  for (std::int32_t n = 1; n <= s.node_count(); ++n) {
    if (full && core::at1(s.node_x1d_kind, n) > 0) {
      double q = node_net_inflow(s, n, velocity, area);
      const double hx = core::index0(n) < s.node_x1d_hx_inflow.size() ? core::at1(s.node_x1d_hx_inflow, n) : 0.0;
      if (hx != 0.0) q += hx;
      std::array<double, 2>& acc = core::at1(s.node_x1d_accumulator, n);
      // Trapezoidal rule between the last flow kept and the new one: with dt 2 s, 3 m3/s before
      // and 5 now, 1 x (3 + 5) adds 8 m3. acc[1] may be overwritten only after this sum. The
      // predictor skips the block, or the same time would be booked twice.
      acc[0] += s.clock.half_dt * (acc[1] + q);
      acc[1] = q;
    }
    // A node without an SX link has nothing to receive its flow.
    if (core::at1(s.node_sx_domain, n) > 0) {
      double q = node_net_inflow(s, n, velocity, area, s.channel_sx_flow);
      const double hx = core::index0(n) < s.node_sx_hx_inflow.size() ? core::at1(s.node_sx_hx_inflow, n) : 0.0;
      if (hx != 0.0) q += hx;
      send(n, core::at1(s.node_sx_domain, n), q, -1.0, core::at1(s.node_plan_area, n));
    }
  }
}

void level_update(JoldaState& s, const PhaseForm& f, std::int32_t& status) {
  need(jolda_phases().level_update[static_cast<std::size_t>(s.variant)], "The 1D level update is")(s, f, status);
}

void channel_pass(JoldaState& s, const PhaseForm& f) {
  need(jolda_phases().channel_pass[static_cast<std::size_t>(s.variant)], "The 1D channel pass is")(s, f);
}

void write_restart(const JoldaState& s, const JoldaCall& call) {
  const network_reader::Network1d& net = network_reader::network_1d();
  const Restart1dState r{std::span(net.nodes).first(static_cast<std::size_t>(s.node_count())), s.node_level,
                         std::span(net.channels).first(static_cast<std::size_t>(s.channel_count())),
                         s.channel_velocity};
  write_1d_restart(call.restart_file, call.restart_time, s.restart_version, r, s.log_unit);
}

// Steps 7 to 12 of a full step: results, the restart file, the exchanges.
std::int32_t outputs_and_exchanges(JoldaState& s, const JoldaCall& call, std::int32_t status) {
  JoldaClock& c = s.clock;
  // Recording opens one step early, with 0.001 of a step to absorb rounding: for a start at 1 h
  // and a 36 s step (0.01 h) the limit is 0.98999 h, so the step at 0.99 h counts. It ends when
  // the slots are full.
  if (s.time_series_output && c.time_hours >= c.output_start - 1.001 * c.dt_hours &&
      c.output_record_count < c.output_slot_count) {
    const std::int32_t records = c.output_record_count;
    need(jolda_phases().results_pass, "The 1D results pass is")(s);
    // Online, the files follow the run record by record.
    if (s.csv_online && c.output_record_count > records) geometry_control::call_write_1d_mm_layers({}, {}, {});
  }
  if (call.write_restart) write_restart(s, call);
  // Status 1 leaves before the exchanges, but after the results and the restart file are dealt
  // with.
  if (status == 1) return status;
  hx_exchange(s, s.node_level, call.hx_wet_test);
  // In a full step channel_area_prev holds the areas from before the level update, so
  // flow_calculation_b decides which side of that update the areas come from.
  flow_exchange(s, s.channel_velocity, s.flow_calculation_b ? s.channel_area_prev : s.channel_area, true);
  return status;
}

std::int32_t run_start(JoldaState& s, const JoldaCall& call, std::int32_t& warnings) {
  warnings = 0;
  need(jolda_phases().connection_setup, "The 1D/2D connection set-up is")(s, call.hx_wet_test);
  JoldaClock& c = s.clock;
  c.accumulated_mode = false;
  c.output_record_count = 0;
  c.output_start = std::max(c.output_start, call.run_start_time);
  c.time = call.run_start_time * 3600.0;
  c.time_hours = call.run_start_time;
  c.accumulated = c.time;
  // The step count that matches the start time, so that counting goes on from there: 1 h with a 2
  // s step gives 1800, and the first full step lands on 3602 s.
  c.step = c.dt > 0.0 ? std::llround(c.time / c.dt) : 0;
  refresh_step(c);
  std::int32_t status = 0;
  level_update(s, PhaseForm{true, c.dt, c.time, c.dt}, status);
  // The first full step's head solve averages the flow over both time levels: the previous
  // level's areas must be the start's, not empty (or half of every channel's flow is lost).
  s.channel_area_prev = s.channel_area;
  need(jolda_phases().start_results, "The 1D result buffers are")(s);
  // An output start equal to the run start needs its record now, as the next check comes only
  // after a full step.
  if (std::fabs(c.output_start - call.run_start_time) <= 0.001 * c.dt_hours)
    return outputs_and_exchanges(s, call, status);
  return status;
}

std::int32_t predictor(JoldaState& s, const JoldaCall& call, std::int32_t& warnings) {
  JoldaClock& c = s.clock;
  take_caller_step(c, call.caller_step);
  refresh_step(c);
  warnings = 0;
  channel_pass(s, PhaseForm{false, c.half_dt, c.mid_step_time, c.half_dt});
  need(jolda_phases().head_solve, "The 1D head solve is")(s, PhaseForm{false, c.half_dt, c.mid_step_time, 0.0},
                                                            warnings);
  std::int32_t status = 1;
  level_update(s, PhaseForm{false, c.half_dt, c.mid_step_time, 0.0}, status);
  hx_exchange(s, s.node_level_predictor, call.hx_wet_test);
  if (!s.flow_calculation_b) flow_exchange(s, s.channel_velocity_predictor, s.channel_area, false);
  return status;
}

std::int32_t full_step(JoldaState& s, const JoldaCall& call, std::int32_t& warnings) {
  JoldaClock& c = s.clock;
  take_caller_step(c, call.caller_step);
  // Counted steps multiply instead of adding, so rounding does not build up; a caller's steps may
  // vary and have to be summed.
  if (c.accumulated_mode) {
    c.time = c.accumulated + c.dt;
    c.accumulated = c.time;
  } else {
    ++c.step;
    c.time = static_cast<double>(c.step) * c.dt;
    c.accumulated = c.time;  // a caller's step, once given, goes on from here
  }
  c.time_hours = c.time / 3600.0;
  refresh_step(c);
  channel_pass(s, PhaseForm{true, c.half_dt, c.time, c.dt});
  need(jolda_phases().head_solve, "The 1D head solve is")(s, PhaseForm{true, c.dt, c.time, 0.0}, warnings);
  c.negative_depth_total += warnings;
  // Copied after the head solve, which still needs the older areas for its average, and before the
  // level update, which may replace channel_area.
  s.channel_area_prev = s.channel_area;
  std::int32_t status = 0;
  level_update(s, PhaseForm{true, c.dt, c.time, 0.0}, status);
  return outputs_and_exchanges(s, call, status);
}

}  // namespace

void write_network_restart(const JoldaState& s, const std::string& file, double time_hours) {
  JoldaCall call;
  call.write_restart = true;
  call.restart_file = file;
  call.restart_time = time_hours;
  write_restart(s, call);
}

JoldaVariant jolda_variant(bool routines_2013, bool culvert_method_f) {
  if (!routines_2013) return JoldaVariant::legacy;
  return culvert_method_f ? JoldaVariant::method_f : JoldaVariant::routines_2013;
}

void JoldaState::allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node) {
  const auto n = static_cast<std::size_t>(std::max(nodes, 0));
  const auto c = static_cast<std::size_t>(std::max(channels, 0));
  for (auto* v : {&node_level, &node_level_predictor, &node_plan_area, &node_bottom}) v->assign(n, 0.0);
  node_sx_domain.assign(n, 0);
  node_sx_area.assign(n, 0.0);
  node_hx_domains.assign(n, {0, 0});
  node_x1d_kind.assign(n, 0);
  node_x1d_accumulator.assign(n, {0.0, 0.0});
  node_x1d_values.assign(n, {-99999.0, -99999.0, -99999.0, -99999.0});
  node_sx_hx_inflow.assign(n, 0.0);
  node_x1d_hx_inflow.assign(n, 0.0);
  for (auto* v : {&channel_velocity, &channel_velocity_predictor, &channel_area, &channel_area_prev})
    v->assign(c, 0.0);
  // NaN marks a channel with no flow of its own: node_net_inflow then uses velocity times area,
  // whereas 0 would be taken as a real zero flow.
  channel_sx_flow.assign(c, std::numeric_limits<double>::quiet_NaN());
  channel_held_flow.assign(c, std::numeric_limits<double>::quiet_NaN());
  channel_us_node.assign(c, 0);
  channel_ds_node.assign(c, 0);
  max_channels_per_node = std::max(channels_per_node, 0);
  // One flat list with the same number of slots for each node, 0 for an empty one: with 4 slots
  // per node, node 3 starts at index 8.
  node_channel_list.assign(n * static_cast<std::size_t>(max_channels_per_node), 0);
}

JoldaState& jolda_state() { return g_state; }
JoldaPhases& jolda_phases() { return g_phases; }
void JoldaPhases::reset() { *this = own_jolda_phases(); }

// Sums the flows of the node's channels, inflow positive: a channel with this node upstream counts
// as minus, any other as plus. One arriving at 2 m/s through 3 m2 and one leaving at 1 m/s through
// 4 m2 give 6 - 4 = 2 m3/s. A finite entry of in_place replaces velocity times area for its
// channel, under the same sign.
double node_net_inflow(const JoldaState& s, std::int32_t node, std::span<const double> velocity,
                       std::span<const double> area, std::span<const double> in_place) {
  double q = 0.0;
  const std::size_t first = core::index0(node) * static_cast<std::size_t>(s.max_channels_per_node);
  for (std::int32_t k = 0; k < s.max_channels_per_node; ++k) {
    const std::int32_t ch = s.node_channel_list[first + static_cast<std::size_t>(k)];
    if (ch <= 0) continue;
    const double sign = core::at1(s.channel_us_node, ch) == node ? -1.0 : 1.0;
    const bool own = core::index0(ch) < in_place.size() && std::isfinite(core::at1(in_place, ch));
    q += sign * (own ? core::at1(in_place, ch) : core::at1(velocity, ch) * core::at1(area, ch));
  }
  return q;
}

std::int32_t jolda_step(JoldaState& s, const JoldaCall& call, std::int32_t& warnings) {
  if (call.run_start) return run_start(s, call, warnings);
  if (call.predictor) return predictor(s, call, warnings);
  return full_step(s, call, warnings);
}

}  // namespace kivran::network_hydraulics
