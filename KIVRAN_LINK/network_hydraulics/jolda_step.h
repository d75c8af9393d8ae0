#pragma once
// The 1D step: the one entry through which the classic time loop and the solver couplings
// advance the 1D network. A run-start call sets up the links and the initial state; then
// each 1D time step is a predictor call (the phases at the middle of the coming step, the
// clock unmoved) followed by a full step call (the clock advanced, results and restart files
// written, the new levels and flows handed to the 2D domains). One state record serves every
// caller; the phases (channel pass, head solve, level update) are chosen once per run.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/service_records.h"

namespace kivran::network_hydraulics {

// The phase variants: STRUCTURE ROUTINE ORIGINAL, 2013, or 2013 with CULVERT FLOW METHOD F.
enum class JoldaVariant { legacy = 0, routines_2013 = 1, method_f = 2 };
JoldaVariant jolda_variant(bool routines_2013, bool culvert_method_f);

// The clock and the run-wide counters of the step.
struct JoldaClock {
  double dt = 0.0;           // the 1D time step, seconds
  double dt_hours = 0.0;
  double half_dt = 0.0;
  double time = 0.0;         // the 1D time, seconds
  double time_hours = 0.0;
  double mid_step_time = 0.0;  // time + dt / 2, seconds
  std::int64_t step = 0;       // counted mode: time = step * dt
  double accumulated = 0.0;    // caller-step mode: the running sum of the steps
  bool accumulated_mode = false;
  double output_start = 0.0;     // hours, never before the run start
  double output_interval = 0.0;  // hours
  double end_time = 0.0;         // hours
  std::int32_t output_slot_count = 0;
  std::int32_t output_record_count = 0;
  std::int64_t negative_depth_total = 0;
};

// What the run-start call reads beyond the network: set by the 1D set-up.
struct JoldaStartSettings {
  bool us_units = false;
  bool engine_solves = true;  // false when every node belongs to an external 1D scheme
  bool zero_iwl = false;      // zero initial levels take the level boundary's start level
  double zero_iwl_level = 0.0;
  bool mass_balance_output = false;
  bool check_files = false;
  int check_csv_unit = 0;  // the QT region check file, open when check files are on
  int check_layer = 0;     // the QT region check layer, likewise
};

// The state of the network that the step itself reads and writes; the phases add their own.
// Nodes and channels in network order, element 1 at index 0.
struct JoldaState {
  // Per node.
  std::vector<double> node_level, node_level_predictor, node_plan_area;
  std::vector<double> node_bottom;  // row 1 of its storage table
  std::vector<std::int32_t> node_sx_domain;                  // 0 none
  std::vector<double> node_sx_area;                          // plan area of its SX cells, m2
  std::vector<std::array<std::int32_t, 2>> node_hx_domains;  // 0 none
  std::vector<std::int32_t> node_x1d_kind;                   // external link: 1 level, 2 flow, else none
  std::vector<std::array<double, 2>> node_x1d_accumulator;   // volume since the last read, last flow
  std::vector<std::array<double, 4>> node_x1d_values;        // two values and their times (hours)
  // What the HX cells of a node whose level its SX cells set bring it (m3/s, from the last
  // head solve): its SX cells take it on with its channels' net inflow.
  std::vector<double> node_sx_hx_inflow;
  // The same for a node held at an external scheme's level: the scheme takes it on with the
  // channels' net inflow.
  std::vector<double> node_x1d_hx_inflow;
  // Per channel.
  std::vector<double> channel_velocity, channel_velocity_predictor, channel_area, channel_area_prev;
  std::vector<std::int32_t> channel_us_node, channel_ds_node;
  // The flow a channel sends its node's SX cells for their next exchange where that is not its
  // velocity times its area (NaN: that product), and its flow over the whole step where the
  // channel pass holds one (NaN: from its velocities and areas at the step's two time levels).
  std::vector<double> channel_sx_flow, channel_held_flow;
  // The connected channels of each node (0 for an empty entry), max_channels_per_node each.
  std::vector<std::int32_t> node_channel_list;
  std::int32_t max_channels_per_node = 0;
  // A network given an explicit list of linked nodes hands their inflows to 2D domain 1.
  bool explicit_links = false;
  std::vector<std::int32_t> linked_nodes;

  JoldaClock clock;
  JoldaStartSettings start;
  // Constants of the unit system, set at run start: gravity, and the level updates' k / sqrt(g)
  // with k the Manning conversion factor.
  double g = 9.81;
  double level_coefficient = 0.3192754284070505;
  JoldaVariant variant = JoldaVariant::routines_2013;
  bool flow_calculation_b = false;  // FLOW CALCULATION == METHOD B
  bool time_series_output = true;
  // WRITE CSV ONLINE without the horizontal layout: the 1D files are rewritten at each record.
  bool csv_online = false;
  double empty_depth = 0.0;
  std::int32_t restart_version = 2;
  int log_unit = 0;

  std::int32_t node_count() const { return static_cast<std::int32_t>(node_level.size()); }
  std::int32_t channel_count() const { return static_cast<std::int32_t>(channel_velocity.size()); }
  // Every per-node and per-channel array at its size, zeroed.
  void allocate(std::int32_t nodes, std::int32_t channels, std::int32_t channels_per_node);
  void reset() { *this = JoldaState{}; }
};
JoldaState& jolda_state();

// Which arrays a phase works on in a call: the predictor form or the final form.
struct PhaseForm {
  bool final = false;
  double dt = 0.0;    // the step the phase covers, seconds
  double time = 0.0;  // the time the phase is evaluated at, seconds
  double dt2 = 0.0;   // the channel pass's second time argument
};

// The phases and the 2D exchanges the step calls: from the start (and after reset()) the
// step's own, which a test may replace with stand-ins.
struct JoldaPhases {
  // 1D/2D connections and the initial state of the run-start call.
  void (*connection_setup)(JoldaState& s, bool hx_wet_test) = nullptr;
  // Per variant: the channel pass and the level update (status in: 1 predictor, 0 full pass;
  // out: 1 when unstable).
  std::array<void (*)(JoldaState& s, const PhaseForm& f), 3> channel_pass{};
  std::array<void (*)(JoldaState& s, const PhaseForm& f, std::int32_t& status), 3> level_update{};
  // The head solve, the same in every variant; counts its negative-depth warnings.
  void (*head_solve)(JoldaState& s, const PhaseForm& f, std::int32_t& warnings) = nullptr;
  // The result buffers and reporting locations at run start, then the results at output
  // times (accumulating between them).
  void (*start_results)(JoldaState& s) = nullptr;
  void (*results_pass)(JoldaState& s) = nullptr;
  // The node's level as the boundary of its HX cells in `domain` (active above `threshold`).
  void (*hx_level)(std::int32_t node, std::int32_t domain, double level, double threshold) = nullptr;
  // The node's net inflow as the source of its SX cells in `domain` (0: none); `sign` -1 for
  // the network's nodes, 1 for an explicit list; `plan_area` the node's plan area.
  void (*sx_flow)(std::int32_t node, std::int32_t domain, double inflow, double sign, double plan_area) = nullptr;
  void reset();
};
JoldaPhases& jolda_phases();
KIVRAN_SERVICES(jolda_phases, connection_setup, channel_pass, level_update, head_solve, start_results,
                results_pass, hx_level, sx_flow)

// What a caller asks of one call.
struct JoldaCall {
  bool run_start = false;
  bool predictor = false;
  bool write_restart = false;
  std::string restart_file;
  double restart_time = 0.0;   // hours
  bool hx_wet_test = false;
  double caller_step = -1.0;   // seconds; <= 0 keeps the 1D time step and the counted clock
  double run_start_time = 0.0;  // hours, read by the run-start call
};

// One call of the 1D step. Returns the status: 0 on success, 1 when the level update found
// the step unstable (the caller then ends the run). `warnings` is the caller's counter of
// negative-depth warnings (cleared at run start and by every predictor call).
std::int32_t jolda_step(JoldaState& s, const JoldaCall& call, std::int32_t& warnings);

// The restart file of the network's present state, written outside a step: for a run that
// ends before the step that was to write it.
void write_network_restart(const JoldaState& s, const std::string& file, double time_hours);

// The net channel inflow into node `node`: the sum of V * A over its channels, negative where
// it is the channel's upstream node; a channel's finite entry of `in_place` stands for its
// V * A.
double node_net_inflow(const JoldaState& s, std::int32_t node, std::span<const double> velocity,
                       std::span<const double> area, std::span<const double> in_place = {});

}  // namespace kivran::network_hydraulics
