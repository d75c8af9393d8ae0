#include "grid_solver_coupling/velix_virtual_pipes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "control_passes/run_logs.h"
#include "core/console.h"
#include "core/line_reader.h"
#include "core/numbers.h"
#include "core/text.h"
#include "gis/gis_exits.h"
#include "grid_solver_coupling/solver_exchange.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::grid_solver_coupling {

namespace gsc = kivran::grid_solver_coupling;
namespace nr = kivran::network_reader;

namespace {

constexpr std::int32_t kVpiRecord = 1, kVpoRecord = 2;
// An outlet pit without a maximum flow gives back whatever the inlets take.
constexpr real kUnlimitedOutlet = real(1.0e6);

[[noreturn]] void should_not_be_here(std::string_view tag) {
  core::console_line();
  core::console_line("Should not be here [" + std::string(tag) + "] - please contact " +
                     std::string(core::kSupportContact));
  gis::gisExits();
}

std::string count_text(std::int64_t n) { return std::string(core::trim(core::int8_to_text(n))); }

// The library's samples of one row at the network's record times: its samples stand at the
// plot-output times, the records at the network's own output times.
double sample_at(const std::vector<double>& series, std::size_t row, std::size_t samples, double first_s,
                 double interval_s, double t_s) {
  const double*  v = series.data() + row * samples;
  if (samples == 1 || interval_s <= 0.0) return v[0];
  const double x = std::clamp((t_s - first_s) / interval_s, 0.0, static_cast<double>(samples - 1));
  const auto k = std::min(static_cast<std::size_t>(x), samples - 2);
  const double f = x - static_cast<double>(k);
  return v[k] + f * (v[k + 1] - v[k]);
}

}  // namespace

gsc::VelixVpRecord velix_vp_record(const nr::VirtualPitRecord& r) {
  gsc::VelixVpRecord v;
  v.network = r.network;
  v.kind = r.kind == kVpiRecord ? 1 : r.kind == kVpoRecord ? 2 : r.kind;
  // The pit layer's first value orders the inlets when the outlets are full (the highest
  // keeps its flow longest); the second is an outlet's largest flow per pit.
  v.ordering_level = r.value_5;
  v.outlet_factor = r.value_6 > real(0) ? r.value_6 : kUnlimitedOutlet;
  v.flow_multiplier = r.effective_pits;
  return v;
}

void gather_velix_virtual_pipes(gsc::VelixDomain& d) {
  d.pit_curve_table.clear();
  d.channels.clear();
  d.vp_records.clear();
  d.inlet_grade.clear();
  for (const network_outputs::PitInletCurve& c : network_outputs::pit_inlet_curves()) {
    gsc::VelixPitCurve p;
    const std::size_t n = std::min(c.depth.size(), c.discharge.size());
    for (std::size_t k = 0; k < n; ++k) {
      p.depths.push_back(static_cast<real>(c.depth[k]));
      p.flows.push_back(static_cast<real>(c.discharge[k]));
    }
    p.coefficient = static_cast<real>(c.extrapolation_coefficient);
    d.pit_curve_table.push_back(std::move(p));
  }
  const nr::Network1d& net = nr::network_1d();
  for (std::int32_t c = 1; c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size(); ++c) {
    const nr::Channel1d& ch = core::at1(net.channels, c);
    gsc::VelixChannel v;
    v.type = ch.kind;
    // Only a pit the reader numbered for an outside solver belongs to the library's pipes.
    v.virtual_pipe = nr::virtual_pipe_pit(ch);
    v.node = ch.us_node;
    v.node2 = ch.ds_node;
    v.curve = ch.curve_index;
    v.record = v.virtual_pipe ? ch.vp_index : 0;
    d.channels.push_back(v);
  }
  for (const nr::VirtualPitRecord& r : net.virtual_pits) d.vp_records.push_back(velix_vp_record(r));
  // The inlet grade is the node's third pit value where one was given; the mean depth over
  // a pit's cells stands for the depth at its inlet otherwise.
  const std::int32_t n_nodes = std::max({net.total_node_count, net.found_nodes, net.read_node_count});
  for (std::int32_t n = 1; n <= n_nodes && static_cast<std::size_t>(n) <= net.nodes.size(); ++n) {
    const real g = core::at1(net.nodes, n).sx[2];
    d.inlet_grade.push_back(g > real(nr::kUnset + 1.0) ? g : real(0));
  }
}

void velix_pit_time_series() {
  gsc::SolverExchange& x = gsc::solver_exchange();
  if (x.get_pipe_flow_data_size == nullptr || x.get_pipe_flow_data == nullptr) return;
  const int log = control_passes::run_logs().log_unit;
  int rows = 0, samples = 0;
  x.get_pipe_flow_data_size(&rows, &samples);
  nr::Results1d& out = nr::results_1d();
  // On this scheme the network records at the plot-output times, so the library can hold no
  // more samples than the network has records: more means the two clocks disagree.
  if (samples > out.max_records) should_not_be_here("nTimePoints>jw");
  if (rows < 1 || samples < 1) {
    core::console_line();
    core::write_console_and_log(log, "No pit time-series data available from VELIX Solver.");
    return;
  }
  const std::int64_t kb = (static_cast<std::int64_t>(samples) + 3) * rows / 125;
  core::console_line();
  core::write_console_and_log(log, "Allocating " + count_text(kb) +
                                       "Kb memory for temporary VELIX arrays containing 1D output...");
  const auto n = static_cast<std::size_t>(rows), m = static_cast<std::size_t>(samples);
  std::vector<int> network(n), pit(n);
  std::vector<double> min_flow(n), min_time(n), max_flow(n), max_time(n), levels(n * m), flows(n * m);
  x.get_pipe_flow_data(network.data(), pit.data(), min_flow.data(), min_time.data(), max_flow.data(),
                       max_time.data(), levels.data(), flows.data());
  const commands::ControlSettings& c = commands::control_settings();
  const double interval = static_cast<double>(c.output_timing.time_series_output_interval);
  const double first =
      3600.0 * std::max(static_cast<double>(c.times.start_time), static_cast<double>(c.times.time_series_output_start));
  // During the run the library's samples reach the last output time only: the records after
  // it keep what they hold until the next call.
  const double last = first + (static_cast<double>(m) - 1.0) * std::max(interval, 0.0) + 1.0e-3;
  const nr::Network1d& net = nr::network_1d();
  const std::size_t nc = static_cast<std::size_t>(std::max(out.n_channels, 0));
  const std::size_t nn = static_cast<std::size_t>(std::max(out.n_nodes, 0));
  const std::size_t records = static_cast<std::size_t>(std::max(out.n_records, 0));
  for (std::size_t r = 0; r < n; ++r) {
    const std::int32_t ch_no = pit[r];
    if (ch_no < 1 || ch_no > net.channel_count || static_cast<std::size_t>(ch_no) > net.channels.size())
      should_not_be_here("pitID<>ip");
    const nr::Channel1d& ch = core::at1(net.channels, ch_no);
    if (!nr::virtual_pipe_pit(ch))
      should_not_be_here("pitID<>ip");
    if (static_cast<std::size_t>(ch_no) > nc) continue;
    const std::size_t jc = core::index0(static_cast<std::size_t>(ch_no));
    // The library counts water into its pipes as negative; the pit channel runs from its
    // inlet node down, so what a pit takes is a positive flow.
    const real width = std::max(ch.structure_width, real(0.001));
    for (std::size_t k = 0; k < records && k < out.record_times.size(); ++k) {
      const double t = static_cast<double>(out.record_times[k]);
      if (t > last) break;
      const double level = sample_at(levels, r, m, first, interval, t);
      const double q = -sample_at(flows, r, m, first, interval, t);
      if (k * nc + jc < out.q_series.size()) out.q_series[k * nc + jc] = static_cast<real>(q);
      double area = std::max(level - static_cast<double>(ch.us_invert), 0.001) * static_cast<double>(width);
      if (ch.culvert_full_area > real(0)) area = std::min(area, static_cast<double>(ch.culvert_full_area));
      if (k * nc + jc < out.v_series.size()) out.v_series[k * nc + jc] = static_cast<real>(q / area);
      for (const std::int32_t node : {ch.us_node, ch.ds_node})
        if (node >= 1 && static_cast<std::size_t>(node) <= nn && k * nn + core::index0(static_cast<std::size_t>(node)) < out.h_series.size())
          out.h_series[k * nn + core::index0(static_cast<std::size_t>(node))] = static_cast<real>(level);
    }
    // The extremes with the same sign: the library's least flow is the pit's largest.
    if (!out.channel_extremes.empty()) {
      out.q_max(ch_no) = static_cast<real>(-min_flow[r]);
      out.q_min(ch_no) = static_cast<real>(-max_flow[r]);
      out.channel_extreme_times[3 * nc + jc] = static_cast<real>(min_time[r]);
      out.channel_extreme_times[2 * nc + jc] = static_cast<real>(max_time[r]);
    }
  }
}

}  // namespace kivran::grid_solver_coupling
