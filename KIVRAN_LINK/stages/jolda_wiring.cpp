/*
 * Fits the 1D step to the call shapes of its callers and puts the addresses of these adapters into
 * the callers' service records. The step works on shared records (the 1D state, the head solve
 * data and the result store), so the adapters fill flags, weights and options there and then make
 * one step call. The result store has to be sized before the run-start call, which reads its
 * record capacity, and that run-start call has to come before the half steps. At the end of the
 * run, the output adapters turn the result store into report tables and pass on the file units
 * kept here.
 */
#include "stages/jolda_wiring.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "grid_solver_coupling/coupling_step.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_install.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/network_state.h"
#include "network_hydraulics/reporting_locations.h"
#include "network_hydraulics/results_pass.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_tables.h"
#include "commands/control_settings.h"
#include "network_outputs/csv_1d_output.h"
#include "network_outputs/end_outputs_1d.h"
#include "network_outputs/result_tables.h"
#include "network_reader/results_1d.h"
#include "stages/end_of_run.h"

namespace kivran::stages {

namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;

// The callers' negative-depth warning counter.
std::int32_t g_warnings = 0;

OneDSetupRecord g_units;

// Registered while the program's statics are initialised; the bool exists just to make that call
// happen. The callback puts the warning counter and the set-up record back to their initial
// values.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_warnings = 0;
  g_units = OneDSetupRecord{};
});

// The text report tables of the run's 1D results, from the result store: the series by
// record, the extremes with their times, in the output orders.
void write_result_tables(int jof_unit, std::int32_t integral_flow_output) {
  namespace no = kivran::network_outputs;
  // The counts are floored at zero before they become sizes, since a negative count cast to size_t
  // would turn into a huge length. The spans made below point into the result store and into the
  // local vectors, so those vectors must live until the table call at the end.
  const nr::Results1d& s = nr::results_1d();
  const nr::Network1d& net = nr::network_1d();
  const auto nc = static_cast<std::size_t>(std::max(s.n_channels, 0));
  const auto nn = static_cast<std::size_t>(std::max(s.n_nodes, 0));
  const auto nt = static_cast<std::size_t>(std::max(s.n_records, 0));
  std::vector<std::string> channel_ids, node_ids;
  std::vector<std::int32_t> us, ds;
  // Stops at the shorter of the stored count and the network's list, so the id and node vectors
  // may end up shorter than the count passed on with them.
  for (std::size_t c = 0; c < nc && c < net.channels.size(); ++c) {
    channel_ids.push_back(net.channels[c].id);
    us.push_back(net.channels[c].us_node);
    ds.push_back(net.channels[c].ds_node);
  }
  for (std::size_t n = 0; n < nn && n < net.nodes.size(); ++n) node_ids.push_back(net.nodes[n].id);
  const std::vector<double> times(s.record_times.begin(), s.record_times.begin() + static_cast<std::ptrdiff_t>(
                                                                                       std::min(nt, s.record_times.size())));
  const std::vector<double> channel_times(s.channel_extreme_times.begin(), s.channel_extreme_times.end());
  const std::vector<double> node_times(s.node_extreme_times.begin(), s.node_extreme_times.end());
  const std::vector<std::string> channel_marks(s.channel_extremes.size(), " "), node_marks(s.node_extremes.size(), " ");
  // Cuts a window that cannot run past the vector: the start is held to the size and the length to
  // what remains. With 10 values, a start of 8 and a length of 5 gives the last 2 values, and an
  // unallocated series gives an empty span.
  const auto span_of = [](const std::vector<real>& v, std::size_t from, std::size_t n) {
    return std::span<const real>(v).subspan(std::min(from, v.size()), std::min(n, v.size() - std::min(from, v.size())));
  };
  const auto dspan_of = [](const std::vector<double>& v, std::size_t from, std::size_t n) {
    return std::span<const double>(v).subspan(std::min(from, v.size()), std::min(n, v.size() - std::min(from, v.size())));
  };
  const auto mspan_of = [](const std::vector<std::string>& v, std::size_t from, std::size_t n) {
    return std::span<const std::string>(v).subspan(std::min(from, v.size()),
                                                   std::min(n, v.size() - std::min(from, v.size())));
  };
  // The channel extremes lie in consecutive blocks of 2 * nc values: block 0 is velocity, 1 is
  // flow and 2 is integral flow. With 5 channels the flow block starts at index 10 and holds 10
  // values. Times and marks follow the same layout, so one block number serves all three.
  const auto channel_x = [&](std::size_t k) {
    return no::ExtremeTable{span_of(s.channel_extremes, 2 * k * nc, 2 * nc), dspan_of(channel_times, 2 * k * nc, 2 * nc),
                            mspan_of(channel_marks, 2 * k * nc, 2 * nc), s.n_channels};
  };
  no::Results1d r;
  r.n_channels = s.n_channels;
  r.n_nodes = s.n_nodes;
  r.n_times = s.n_records;
  r.times = times;
  r.channel_ids = channel_ids;
  r.node_ids = node_ids;
  r.us_node = us;
  r.ds_node = ds;
  r.velocity = {span_of(s.v_series, 0, nc * nt), s.n_channels};
  r.flow = {span_of(s.q_series, 0, nc * nt), s.n_channels};
  r.integral = {span_of(s.iq_series, 0, nc * nt), s.n_channels};
  r.head = {span_of(s.h_series, 0, nn * nt), s.n_nodes};
  r.mass_error = {span_of(s.mb_error_series, 0, nn * nt), s.n_nodes};
  r.velocity_x = channel_x(0);
  r.flow_x = channel_x(1);
  r.integral_x = channel_x(2);
  r.head_x = {span_of(s.node_extremes, 0, 2 * nn), dspan_of(node_times, 0, 2 * nn), mspan_of(node_marks, 0, 2 * nn),
              s.n_nodes};
  r.channel_list = {s.channel_output_order, s.channel_result_row, s.n_channels};
  r.node_list = {s.node_output_order, s.node_result_row, s.n_output_nodes};
  r.us_units = nr::one_d_settings().us_units;
  r.integral_on = integral_flow_output != 0;
  r.results_unit = jof_unit;
  // The id column is at least 12 wide and otherwise one more than the longest trimmed id, which
  // leaves a gap before the next column: an 11-character id keeps 12, a 15-character id makes it
  // 16.
  std::int32_t width = 12;
  for (const std::string& id : channel_ids) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(core::trim(id).size()) + 1);
  for (const std::string& id : node_ids) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(core::trim(id).size()) + 1);
  r.id_width = width;
  no::write_1d_result_tables(r);
}

// The 1D result files of the end of the run, on the files the 1D set-up opened.
bool write_end_outputs(bool /*write_now*/, const WorkspaceRefs& /*w*/) {
  namespace no = kivran::network_outputs;
  const commands::ControlSettings& cs = commands::control_settings();
  no::EndOutputs1dCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.jof_unit = g_units.jof;
  call.mb1d_unit = g_units.mb_1d;
  call.control_unit = 0;  // the 1D control file is read and closed by the set-up
  call.text_results = cs.series_display.time_series_output_jof;
  call.mass_balance_output = cs.series_display.mass_balance_output;
  call.settings = no::csv_1d_settings_from_run();
  const bool written = no::write_1d_end_outputs(call);
  // The units are cleared once the writer has returned, so a later call would pass 0 instead of
  // the numbers of this run's files.
  g_units.jof = g_units.mb_1d = 0;
  return written;
}

// Fills the 1D state and head solve data from the network and options, then sets the values that
// come from the run's settings. The loader comes first, so that what it writes cannot replace the
// settings made after it. A domain count below 1 is raised to 1.
void load_state(int n_domains) {
  nh::load_jolda_state(nr::network_1d(), nr::jolda_options(), std::max(n_domains, 1),
                       nr::results_1d().max_records, nh::jolda_state(), nh::head_solve_data());
  nh::jolda_state().log_unit = nr::one_d_settings().log_unit;
  nh::jolda_state().start.us_units = nr::one_d_settings().us_units;
  // The 1D volume account is kept when the run writes its mass balance.
  nh::head_solve_data().mass_balance_on = commands::control_settings().series_display.mass_balance_output;
  // On a solver library the 1D step stores the structure flows itself; the classic run's step
  // start stores every structure record's flow, its 2D flow included. The reporting lines
  // take the 2D flow the classic scheme's plot output or the grid solver's evaluation groups
  // give them; the quadtree solver gives none yet.
  const int solver = commands::control_settings().solver_select;
  const bool outside = solver != 1;
  nh::results_sampling().structure_totals_output = outside && nr::jolda_options().result_types[4];
  nh::rl_run_state().outside_solver = solver != 1 && solver != 2;
}

}  // namespace

OneDSetupRecord& one_d_setup_record() { return g_units; }

// Needs the finished network and the set-up record's count of output times. The store is emptied
// first and allocate() comes last: it takes no arguments, so the counts must already be in the
// record.
void size_1d_results() {
  const nr::Network1d& net = nr::network_1d();
  const nr::JoldaOptions& o = nr::jolda_options();
  nr::Results1d& r = nr::results_1d();
  r.reset();
  r.n_channels = net.channel_count;
  r.n_nodes = net.total_node_count;
  // The outputs show the network's own nodes; nodes generated for 2D links only when revealed.
  r.n_output_nodes = commands::control_settings().interface.reveal_1d_nodes
                         ? net.total_node_count
                         : std::max(net.total_node_count - net.generated_nodes, 0);
  r.max_records = std::max(g_units.output_times, 0);
  r.first_record_time = static_cast<real>(o.output_start);
  // An interval of zero or less is replaced by 1, which keeps the stored record spacing positive.
  r.record_interval = static_cast<real>(o.output_interval > 0.0 ? o.output_interval : 1.0);
  r.n_rl_points = net.rl_sizes[0];
  r.n_rl_lines = net.rl_sizes[1];
  r.n_rl_regions = net.rl_sizes[2];
  r.allocate();
}

// The run-start call loads the state and returns before the refresh flags are touched, because the
// head solve data is filled by that load. Later calls reuse the loaded state and change just the
// flags, the weights and the call record.
int classic_jolda_step(const classic_solver::JoldaStepCall& call) {
  nh::JoldaCall c;
  if (call.start_of_run) {
    load_state(call.n_domains);
    c.run_start = true;
    c.run_start_time = nr::jolda_options().start_time;
    return nh::jolda_step(nh::jolda_state(), c, g_warnings);
  }
  // Which domains hold new values, and the weight of the new value at this call.
  nh::HeadSolveData& h = nh::head_solve_data();
  // Bit 0 of a domain's stepped value marks new 2D values, so 1 and 3 set the flag while 0 and 2
  // clear it. A domain beyond the end of the caller's list keeps its earlier flag or weight.
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < call.stepped.size()) h.domain_refresh[d] = (call.stepped[d] & 1) != 0;
    if (d < call.sub_step_fraction.size()) h.domain_weight[d] = call.sub_step_fraction[d];
  }
  c.predictor = call.first_half;
  c.write_restart = !call.first_half && call.restart_request;
  c.restart_file = call.restart_file;
  c.restart_time = call.restart_time;
  return nh::jolda_step(nh::jolda_state(), c, g_warnings);
}

// The two leading flags are not used. Unlike the classic entry, this one passes its own step
// length and has no run-start branch, so the state must be loaded beforehand. A restart request
// takes effect on the full step and is dropped on a predictor.
int coupling_jolda_step(bool, bool, bool predictor, double dt, bool restart_request,
                        const std::string& name_1d, double last_restart) {
  const grid_solver_coupling::CouplingRun& r = grid_solver_coupling::coupling_run();
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < r.new_2d.size()) h.domain_refresh[d] = r.new_2d[d];
    if (d < r.weights_2d.size()) h.domain_weight[d] = r.weights_2d[d];
  }
  nh::JoldaCall c;
  c.predictor = predictor;
  c.caller_step = dt;
  c.write_restart = !predictor && restart_request;
  c.restart_file = name_1d;
  c.restart_time = last_restart;
  return nh::jolda_step(nh::jolda_state(), c, g_warnings);
}

// Has to run before the callers use these service records, since it is what points them at the
// functions above. The assignments overwrite whatever the entries held.
void install_jolda_step() {
  nh::install_jolda_phases();
  classic_solver::classic_entry_points().jolda_step = &classic_jolda_step;
  grid_solver_coupling::coupling_step_services().jolda_step = &coupling_jolda_step;
  end_of_run_services().write_1d_end_outputs = &write_end_outputs;
  network_outputs::end_outputs_1d_hooks().write_1d_result_tables = &write_result_tables;
}

}  // namespace kivran::stages
