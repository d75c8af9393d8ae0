#include "stages/jolda_run.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "classic_run/classic_boundaries.h"
#include "control_passes/build_identity.h"
#include "control_passes/first_pass_settings.h"
#include "control_passes/output_selection.h"
#include "control_passes/run_logs.h"
#include "control_passes/scenarios.h"
#include "grid_solver_coupling/coupling_step.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_hydraulics/head_solve.h"
#include "network_hydraulics/jolda_step.h"
#include "network_hydraulics/network_state.h"
#include "network_outputs/completion_stage.h"
#include "network_reader/check_files_1d.h"
#include "network_hydraulics/reporting_locations.h"
#include "network_hydraulics/results_pass.h"
#include "network_reader/jolda_options.h"
#include "network_reader/network_setup_sequence.h"
#include "network_reader/network_tables.h"
#include "commands/control_settings.h"
#include "network_outputs/csv_1d_output.h"
#include "network_outputs/end_outputs_1d.h"
#include "network_outputs/result_tables.h"
#include "network_reader/results_1d.h"
#include "network_setup/jolda_setup_s1.h"
#include "time_step/link_flows.h"
#include "network_setup/structure_variant_checks.h"
#include "stages/end_of_run.h"
#include "grid_solver_run/oc_domains.h"
#include "grid_solver_run/velix_links.h"
#include "stages/setup_s1.h"
#include "classic_run/classic_run.h"
#include "stages/end_of_run.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

namespace {

namespace nh = kivran::network_hydraulics;
namespace nr = kivran::network_reader;
namespace rs = kivran::run_state;

// The callers' negative-depth warning counter.
std::int32_t g_warnings = 0;

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  g_warnings = 0;
});

}  // namespace

// The text report tables of the run's 1D results, from the result store: the series by
// record, the extremes with their times, in the output orders.
void write_result_tables(int jof_unit, std::int32_t integral_flow_output) {
  namespace no = kivran::network_outputs;
  const nr::Results1d& s = nr::results_1d();
  const nr::Network1d& net = nr::network_1d();
  const auto nc = static_cast<std::size_t>(std::max(s.n_channels, 0));
  const auto nn = static_cast<std::size_t>(std::max(s.n_nodes, 0));
  const auto nt = static_cast<std::size_t>(std::max(s.n_records, 0));
  std::vector<std::string> channel_ids, node_ids;
  std::vector<std::int32_t> us, ds;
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
  std::int32_t width = 12;
  for (const std::string& id : channel_ids) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(core::trim(id).size()) + 1);
  for (const std::string& id : node_ids) width = std::max<std::int32_t>(width, static_cast<std::int32_t>(core::trim(id).size()) + 1);
  r.id_width = width;
  no::write_1d_result_tables(r);
}

// The 1D result files of the end of the run, on the files the 1D set-up opened.
bool write_end_outputs(bool /*write_now*/, const rs::WorkspaceRefs& /*w*/) {
  namespace no = kivran::network_outputs;
  const commands::ControlSettings& cs = commands::control_settings();
  no::EndOutputs1dCall call;
  call.log_unit = nr::one_d_settings().log_unit;
  call.jof_unit = rs::one_d_setup_record().jof;
  call.mb1d_unit = rs::one_d_setup_record().mb_1d;
  call.control_unit = 0;  // the 1D control file is read and closed by the set-up
  call.text_results = cs.series_display.time_series_output_jof;
  call.mass_balance_output = cs.series_display.mass_balance_output;
  call.settings = no::csv_1d_settings_from_run();
  const bool written = no::write_1d_end_outputs(call);
  rs::one_d_setup_record().jof = rs::one_d_setup_record().mb_1d = 0;
  return written;
}

namespace {

void load_state(int n_domains) {
  nh::load_jolda_state(nr::network_1d(), nr::jolda_options(), std::max(n_domains, 1),
                       nr::results_1d().max_records, nh::jolda_state(), nh::head_solve_data());
  nh::jolda_state().log_unit = nr::one_d_settings().log_unit;
  // The 1D restart file in the layout of the run's 2D one: a later run reads both in the
  // version its 2D file states.
  nh::jolda_state().restart_version = commands::control_settings().interface.write_restart_file_version;
  // The grid solver library moves the virtual pipes' water between their pits itself.
  if (commands::control_settings().solver_select == 2 && nr::network_1d().virtual_pits_present)
    nh::leave_virtual_pipes_to_solver(nr::network_1d(), nh::head_solve_data());
  nh::jolda_state().start.us_units = nr::one_d_settings().us_units;
  // The 1D volume account is kept when the run writes its mass balance.
  nh::head_solve_data().mass_balance_on = commands::control_settings().series_display.mass_balance_output;
  // Its first report measures the change from what the network held at the start.
  nh::jolda_state().start.mass_balance_output = nh::head_solve_data().mass_balance_on;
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
  r.max_records = std::max(rs::one_d_setup_record().output_times, 0);
  r.first_record_time = static_cast<real>(o.output_start);
  r.record_interval = static_cast<real>(o.output_interval > 0.0 ? o.output_interval : 1.0);
  r.n_rl_points = net.rl_sizes[0];
  r.n_rl_lines = net.rl_sizes[1];
  r.n_rl_regions = net.rl_sizes[2];
  r.allocate();
}

namespace {

int network_jolda_step(const classic_solver::JoldaStepCall& call) {
  nh::JoldaCall c;
  if (call.start_of_run) {
    load_state(call.n_domains);
    c.run_start = true;
    c.run_start_time = nr::jolda_options().start_time;
    return nh::jolda_step(nh::jolda_state(), c, g_warnings);
  }
  // Which domains hold new values, and the weight of the new value at this call.
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < call.stepped.size()) h.domain_refresh[d] = (call.stepped[d] & 1) != 0;
    if (d < call.sub_step_fraction.size()) h.domain_weight[d] = call.sub_step_fraction[d];
  }
  classic_run::classic_sink_node_flows(h.sink_inflow);
  c.predictor = call.first_half;
  c.write_restart = !call.first_half && call.restart_request;
  c.restart_file = call.restart_file;
  c.restart_time = call.restart_time;
  const int status = nh::jolda_step(nh::jolda_state(), c, g_warnings);
  // The full step took the HX inflows handed over since the last one.
  if (!c.predictor) time_step::restart_hx_inflow_means();
  return status;
}

}  // namespace

int classic_jolda_step(const classic_solver::JoldaStepCall& call) { return network_jolda_step(call); }

int coupling_jolda_step(bool, bool, bool predictor, double dt, bool restart_request,
                        const std::string& name_1d, double last_restart) {
  const grid_solver_coupling::CouplingRun& r = grid_solver_coupling::coupling_run();
  nh::HeadSolveData& h = nh::head_solve_data();
  for (std::size_t d = 0; d < h.domain_refresh.size(); ++d) {
    if (d < r.new_2d.size()) h.domain_refresh[d] = r.new_2d[d];
    if (d < r.weights_2d.size()) h.domain_weight[d] = r.weights_2d[d];
  }
  // The grid solver and the quadtree hand back each HX cell's mean inflow over the exchange
  // the network is about to step.
  const int solver = commands::control_settings().solver_select;
  h.exchange_average_flows = solver == 2 || solver == 3;
  // The drains whose SC line ends on a node give it what they took over the exchange.
  grid_solver_run::velix_drain_node_flows(h.sink_inflow);
  nh::JoldaCall c;
  c.predictor = predictor;
  c.caller_step = dt;
  c.write_restart = !predictor && restart_request;
  c.restart_file = name_1d;
  c.restart_time = last_restart;
  return nh::jolda_step(nh::jolda_state(), c, g_warnings);
}

// Stage 1's 1D part over the run's settings: the options, the sizing and the layout of the
// 1D arrays after what stage 1 has reserved so far.
void jolda_stage_one(const std::string& control, StageOneWork& work, rs::OneDCounts& counts, WorkspaceSizes& sizes) {
  namespace ns = network_setup;
  const commands::ControlSettings& cs = commands::control_settings();
  const control_passes::FirstPassSettings& fp = control_passes::first_pass_settings();
  const rs::StageOneRecord& rec = rs::stage_one_record();
  ns::JoldaSetupCall c;
  c.control_file = control;
  c.output_path = cs.files.output_folder + control_passes::simulation_naming().simulation_name;
  c.check_prefix = fp.check_file_prefix;
  c.build_text = control_passes::build_identity().build_text;
  c.start_time = static_cast<double>(cs.times.start_time);
  c.end_time = static_cast<double>(cs.times.end_time);
  std::vector<double> steps;
  for (std::int32_t d = 0; d < std::min(cs.domains.two_d_domain_count, commands::kMaxDomains); ++d)
    steps.push_back(static_cast<double>(cs.times.domain_timestep[static_cast<std::size_t>(d)]));
  if (steps.empty()) steps.push_back(static_cast<double>(cs.times.timestep));
  c.step.solver_select = cs.solver_select;
  c.step.smallest_2d = *std::min_element(steps.begin(), steps.end());
  c.step.largest_2d = *std::max_element(steps.begin(), steps.end());
  c.step.domain_timesteps = steps;
  c.step.link_iterations = cs.iterations.number_2d2d_link_iterations;
  c.step.level.year = fp.defaults_level;
  for (std::size_t i = 0; i < c.step.level.since.size(); ++i) c.step.level.since[i] = fp.legacy[i];
  c.step.level.us_units = control_passes::unit_constants().us_customary;
  c.interval.solver_select = cs.solver_select;
  c.interval.ts_start = static_cast<double>(cs.times.time_series_output_start);
  c.interval.ts_interval = static_cast<double>(cs.output_timing.time_series_output_interval);
  c.interval.reveal_1d_nodes = cs.interface.reveal_1d_nodes;
  c.interval.ts_netcdf = cs.output_timing.time_series_netcdf_found;
  // The model-wide check-file selection decides the 1D check files with the 1D control file's
  // own choice: any selection of check files switches them on.
  std::vector<ns::CheckFileRecord> records(1);
  const std::vector<control_passes::OutputSelection>& checks = control_passes::check_file_selections();
  if (fp.check_file_prefix.empty())
    records[0].mode = ns::kCheckModeNone;
  else if (!checks.empty())
    records[0].mode = checks[0].mode;
  c.check_records = records;
  c.network_present = rec.one_d_flag_b;
  c.output_on = rec.one_d_flag_c;
  c.auto_node_count = rec.auto_node_count;
  c.output_zone_count = cs.output_zone_count();
  c.linkage = cs.domains.linkage_1d2d;
  c.log_unit = work.log_unit;
  ns::JoldaWorkspaceSizes ws{sizes.mmc, sizes.mmc8, sizes.mmcc};
  const ns::JoldaSetupResult r = ns::jolda_setup_s1(c, ws);
  // A network of automatic nodes only is no 1D/2D linkage: the rest of the set-up reads it
  // as the nodes the boundary lines need.
  if (cs.domains.linkage_1d2d && !r.linkage) {
    commands::control_settings().domains.linkage_1d2d = false;
    rs::stage_one_record().one_d_flag_a = rec.auto_node_count >= 1;
  }
  network_outputs::completion_state().link_nodes_only = r.automatic_nodes_only;
  // "Read Restart File" names the 1D restart file beside the 2D one; the network's set-up of
  // stage 3 loads it in the layout of the 2D file's version.
  nr::OneDSettings& one_d = nr::one_d_settings();
  one_d.restart_1d_requested = cs.interface.read_restart;
  one_d.restart_1d_file = cs.interface.restart_file_1d;
  one_d.restart_file_version = cs.end_stage.read_restart_file_version;
  rs::one_d_setup_record() = {r.jof_unit, r.mb1d_unit, std::max<std::int32_t>(r.iterations, 1), r.dimensions.output_times};
  rs::end_of_run_settings().one_d_outputs = cs.domains.linkage_1d2d || cs.solver.virtual_pipe || r.dimensions.values.node_count > 0;
  // The 1D network set-up of stage 3 reads the whole network only when it is linked to the
  // 2D domains or carries virtual pipes; generated nodes alone are only named and ordered.
  network_reader::OneDSwitches& sw = network_reader::one_d_switches();
  sw.linkage_1d2d_on = cs.domains.linkage_1d2d;
  sw.virtual_pipes_on = cs.solver.virtual_pipe;
  sw.full_network_read = sw.linkage_1d2d_on || sw.virtual_pipes_on;
  sw.order_ids = sw.full_network_read || (rec.auto_node_count >= 1 && cs.interface.reveal_1d_nodes);
  sizes.mmc = ws.mmc;
  sizes.mmc8 = ws.mmc8;
  sizes.mmcc = ws.mmcc;
  const network_reader::JoldaCounts& v = r.dimensions.values;
  counts.node_count = v.node_count;
  const std::int32_t dims[8] = {v.node_count,        v.na_table_length, v.channels_per_node,
                                v.channel_count,     v.channel_table_length, r.dimensions.output_times,
                                r.dimensions.longest_table, r.dimensions.results_length};
  std::copy(std::begin(dims), std::end(dims), counts.dimensions);
}

// Stage 3: the 1D network set-up over the tables that the 1D sizing of stage 1 made. Channels
// that the run's channel pass has no rule for are refused here, once the options have chosen
// the pass and the set-up has decoded the channel types, rather than mid-run.
void setup_stage3_1d_network(const rs::Workspace5& w) {
  // Operating controls place their "H2D" variables on this workspace's cell codes.
  grid_solver_run::set_oc_setup_workspace(w);
  network_reader::setup_1d_network();
  const network_reader::JoldaOptions& o = network_reader::jolda_options();
  network_setup::check_structure_variant(o.routines_2013 && o.culvert_f);
  network_reader::stop_on_setup_error();
  size_1d_results();
}

// Stage 3: the 1D check files; the completion stage may find no 1D/2D link left.
void write_stage3_1d_check_files() {
  bool& linkage = commands::control_settings().domains.linkage_1d2d;
  network_reader::write_1d_check_files(control_passes::run_logs().log_unit, linkage);
}

}  // namespace kivran::stages
