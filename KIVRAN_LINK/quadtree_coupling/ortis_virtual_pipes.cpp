/*
 * Copies the pit tables, channels, pit records and SX cells into plain lists, sends them to the
 * run library as curves and pits, and at the end of the run reads the library's levels and flows
 * back. gather_vp_inputs keeps the source order, so a place in a list plus one is the table,
 * channel, record or SX number; ortis_send_virtual_pipes relies on that and passes the channel
 * number with each pit. ortis_pull_pipe_flow_data finds the channel to fill by the number the
 * library returns. A failed check or a library error ends the program.
 */
#include "quadtree_coupling/ortis_virtual_pipes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "cell_selection/qt_mesh.h"
#include "commands/control_settings.h"
#include "core/console.h"
#include "core/exit_state.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "kivran/module_reset.h"
#include "network_outputs/pit_inlet_tables.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"
#include "quadtree_coupling/ortis_run_library.h"

namespace kivran::quadtree_coupling {

namespace nr = kivran::network_reader;

namespace {

// Sent as the flow limit where a record's value_6 is not positive, large enough to act as none.
constexpr double kUnlimitedOutlet = 1.0e6;  // m3/s per pit

std::string itxt(std::int64_t v) { return core::trimmed_int(v); }
void both(int log, const std::string& text) { core::write_console_and_log(log, text); }

// The tag tells which consistency check failed. Callers rely on this not returning, since they go
// on to index with the value just checked.
[[noreturn]] void should_not_be_here(const std::string& tag) {
  core::console_line();
  core::console_line("Should not be here [" + tag + "] - please contact " + std::string(core::kSupportContact));
  core::gis_exits();
}

void library_stop(int err, const std::string& line1) {
  if (err == 0) return;
  core::post_message(1, line1, "VELIX\tERROR Code (see velix.klf) = " + itxt(err));
  core::gis_exits();
}

// The list persists between calls; the reset hook below empties it so that one model's SX numbers
// do not reach the next.
std::vector<int> g_non_vp_sx;
// The variable exists for its initialiser, which registers the reset while the program starts.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_non_vp_sx.clear(); });

}  // namespace

std::vector<int>& ortis_non_vp_sx() { return g_non_vp_sx; }

VpInputs gather_vp_inputs() {
  VpInputs in;
  for (const network_outputs::PitInletCurve& c : network_outputs::pit_inlet_curves()) {
    VpTable t;
    const std::size_t n = std::min(c.depth.size(), c.discharge.size());
    // A positive point_count cuts the curve, and the shorter column bounds it in any case, so
    // depth and flow end up equally long. With 10 depths, 8 discharges and point_count 6, six
    // points go; with point_count 0, eight.
    const std::size_t used = c.point_count > 0 ? std::min(n, static_cast<std::size_t>(c.point_count)) : n;
    t.depth.assign(c.depth.begin(), c.depth.begin() + static_cast<std::ptrdiff_t>(used));
    t.flow.assign(c.discharge.begin(), c.discharge.begin() + static_cast<std::ptrdiff_t>(used));
    t.coefficient = c.extrapolation_coefficient;
    in.tables.push_back(std::move(t));
  }
  const nr::Network1d& net = nr::network_1d();
  // Runs to the shorter of the declared count and the stored channels without skipping one,
  // because the send turns positions back into channel numbers.
  for (std::int32_t c = 1; c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size(); ++c) {
    const nr::Channel1d& ch = core::at1(net.channels, c);
    in.channels.push_back({ch.kind, nr::virtual_pipe_pit(ch), ch.us_node, ch.curve_index, ch.vp_index});
  }
  // A node's inlet grade where the pit layer gave one, else 0: the mean depth over the pit's
  // cells stands for the depth at its inlet.
  for (const nr::Node1d& n : net.nodes)
    in.node_values.push_back(static_cast<double>(n.sx[2]) > nr::kUnset + 1.0 ? static_cast<double>(n.sx[2]) : 0.0);
  // An outlet's largest flow per pit where the layer gave one, else no limit; the layer's
  // first value orders the inlets when the outlets are full.
  for (const nr::VirtualPitRecord& r : net.virtual_pits)
    in.records.push_back({r.network, r.kind,
                          static_cast<double>(r.value_6) > 0.0 ? static_cast<double>(r.value_6) : kUnlimitedOutlet,
                          static_cast<double>(r.value_5), static_cast<double>(r.effective_pits)});
  // Order matters: entry s here is SX number s + 1 in the list of cells without a pit.
  for (const cell_selection::QtSxEntry& s : cell_selection::qt_model().sx) in.sx.push_back({s.node, s.cell});
  return in;
}

// Works in two passes: curves first, so that curve_of_table knows each table's library number,
// then the pits that refer to those numbers. The SX cells the second pass leaves unclaimed make up
// non_vp_sx.
void ortis_send_virtual_pipes(int log, int& curves, const VpInputs& in, std::vector<int>& non_vp_sx) {
  OrtisRunLibrary& x = ortis_run_library();
  both(log, "");
  both(log, "Sending any 1D Virtual Pipe data to Quadtree Solver...");
  const std::size_t n_sx = in.sx.size();
  if (n_sx > 0) {
    both(log, "");
    both(log, "Allocating memory for temporary pit Quadtree arrays...");
  }
  // Indexed by table number from 1; 0 means the table was not sent.
  std::vector<int> curve_of_table(in.tables.size() + 1, 0);
  // Curves: each table used by an inlet pit of the pipes, once.
  int sent = 0;
  std::size_t most = 0;
  for (const VpTable& t : in.tables) most = std::max(most, t.depth.size());
  // One pair of buffers serves every curve. Both are sized from the longest depth list, so no flow
  // list may be longer than that; the minimum of one element keeps the pointers real.
  std::vector<double> depths(std::max<std::size_t>(most, 1)), flows(depths.size());
  for (std::size_t t = 1; t <= in.tables.size(); ++t) {
    // A table that no virtual pipe inlet pit uses is not sent and takes no curve number.
    const auto user = std::find_if(in.channels.begin(), in.channels.end(), [t](const VpChannel& c) {
      return c.type == 25 && c.virtual_pipe && c.table == static_cast<int>(t);
    });
    if (user == in.channels.end()) continue;
    const VpTable& tab = in.tables[t - 1];
    // Clears the tail that a longer earlier table would leave behind this one's points.
    std::fill(depths.begin(), depths.end(), 0.0);
    std::fill(flows.begin(), flows.end(), 0.0);
    std::copy(tab.depth.begin(), tab.depth.end(), depths.begin());
    std::copy(tab.flow.begin(), tab.flow.end(), flows.begin());
    // curves continues the caller's numbering while sent counts this call's curves. If curves
    // arrives as 5 and table 3 is the first one used, curve_of_table[3] becomes 6.
    ++curves;
    ++sent;
    curve_of_table[t] = curves;
    std::int32_t np = static_cast<std::int32_t>(tab.depth.size()), err = 0;
    double coef = tab.coefficient;
    x.add_pit_discharge_curve(&np, depths.data(), flows.data(), &coef, &err);
    library_stop(err, "ERROR 2439 - Sending pit depth-discharge hydrograph to Quadtree Solver.");
  }
  both(log, "Sent " + itxt(sent) + " virtual pipe pit depth-discharge curves to Quadtree Solver.");
  // Pits: one per SX cell of each pit channel's node.
  std::vector<std::int32_t> network, channel, cell, curve;
  // These lists and the four above run in parallel, one entry per pit, and must be pushed together
  // because the library gets them as separate arrays.
  std::vector<double> effective, value1, value2, node_value;
  std::vector<bool> used(n_sx, false);
  for (std::size_t c = 1; c <= in.channels.size() && n_sx > 0; ++c) {
    const VpChannel& ch = in.channels[c - 1];
    if (!((ch.type == 25 || ch.type == 26) && ch.virtual_pipe)) continue;
    for (std::size_t s = 0; s < n_sx; ++s) {
      if (in.sx[s].node != ch.node) continue;
      // Checked after a cell has matched, so a pit channel whose node has no SX cell passes
      // without a record.
      if (ch.record < 1 || static_cast<std::size_t>(ch.record) > in.records.size()) should_not_be_here("vpnotIO");
      const VpRecord& r = in.records[static_cast<std::size_t>(ch.record - 1)];
      // Inlets carry their positive curve number, or 0 when their table is out of range or was not
      // sent; outlets carry -1 into the 2D domain or -2 into the 1D network.
      int code = 0;
      if (r.kind == 1)
        code = ch.table >= 1 && static_cast<std::size_t>(ch.table) < curve_of_table.size() ? curve_of_table[static_cast<std::size_t>(ch.table)] : 0;
      else if (r.kind == 2)
        code = -1;
      else if (r.kind == 3)
        code = -2;
      else
        should_not_be_here("vpIO");
      // An SX cell can carry one pit. If two pit channels share an upstream node, the second finds
      // its cells taken and the run stops.
      if (used[s]) should_not_be_here("sxvpp");
      used[s] = true;
      network.push_back(r.network);
      channel.push_back(static_cast<std::int32_t>(c));
      cell.push_back(in.sx[s].cell);
      curve.push_back(code);
      effective.push_back(r.effective_count);
      value1.push_back(r.value1);
      value2.push_back(r.value2);
      node_value.push_back(ch.node >= 1 && static_cast<std::size_t>(ch.node) <= in.node_values.size()
                               ? in.node_values[static_cast<std::size_t>(ch.node - 1)]
                               : 0.0);
    }
  }
  if (!network.empty()) {
    both(log, "Sending " + itxt(static_cast<std::int64_t>(network.size())) + " virtual pipe pits to Quadtree Solver...");
    std::int32_t n = static_cast<std::int32_t>(network.size()), err = 0;
    x.add_pipe_networks_type1(&n, network.data(), channel.data(), cell.data(), curve.data(), effective.data(),
                              value1.data(), value2.data(), node_value.data(), &err);
    library_stop(err, "ERROR 2435 - Sending pits, SX and SH locations to Quadtree Solver.");
  } else {
    core::console_line("No VELIX virtual pipe pits to send.");
  }
  if (n_sx > 0) {
    non_vp_sx.clear();
    // With five SX cells and pits on the second and fourth, the list becomes 1, 3, 5.
    for (std::size_t s = 0; s < n_sx; ++s)
      if (!used[s]) non_vp_sx.push_back(static_cast<int>(s + 1));
    both(log, "");
    both(log, "Indexed " + itxt(static_cast<std::int64_t>(non_vp_sx.size())) + " non-VP SX cells from a total of " +
                  itxt(static_cast<std::int64_t>(n_sx)) + " SX cells.");
  }
  both(log, "...Finished sending 1D Virtual Pipe data to Quadtree Solver.");
}

double pit_velocity(double flow, double level, double reference, double area, double width, double multiplier) {
  // The depth is floored at 0.001 so that a level at or below the reference still gives a finite
  // velocity. With flow 1.2, level 10.3, reference 10.0, area 0.5, width 1 and multiplier 2, the
  // wet area is min(0.5, 0.3) * 2 = 0.6 and the velocity 2.0.
  const double wet = std::min(area, std::max(level - reference, 0.001) * width) * multiplier;
  // The negated test also turns away a NaN area.
  if (!(wet > 0.0) || !std::isfinite(wet)) return 0.0;
  return flow / wet;
}

void ortis_pull_pipe_flow_data(int log) {
  OrtisRunLibrary& x = ortis_run_library();
  std::int32_t pits = 0, times = 0;
  x.pipe_flow_data_size(&pits, &times);
  nr::Results1d& out = nr::results_1d();
  // A series longer than max_records stops the run before any result is written.
  if (times > out.max_records) should_not_be_here("nTimePoints>jw");
  // Returning here leaves the 1D results, n_records included, as they were.
  if (pits <= 0 || times <= 0) {
    both(log, "");
    both(log, "No pit time-series data available from VELIX Solver.");
    return;
  }
  const commands::ControlSettings& c = commands::control_settings();
  // Record times are in seconds from the later of the two start hours. A start of 1 h, an output
  // start of 0.5 h and a 300 s interval give 3600, 3900, 4200.
  const double S = 3600.0 * std::max(static_cast<double>(c.times.start_time), static_cast<double>(c.times.time_series_output_start));
  const double D = static_cast<double>(c.output_timing.time_series_output_interval);
  out.n_records = times;
  // Grows but does not shrink; n_records tells how many entries count.
  if (out.record_times.size() < static_cast<std::size_t>(times)) out.record_times.resize(static_cast<std::size_t>(times));
  for (std::int32_t i = 1; i <= times; ++i) core::at1(out.record_times, i) = static_cast<real>(S + (i - 1) * D);
  both(log, "");
  both(log, "Allocating " + itxt((static_cast<std::int64_t>(times) + 3) * pits * 8 / 1000) +
                "Kb memory for temporary VELIX arrays containing 1D output...");
  const std::size_t P = static_cast<std::size_t>(pits), T = static_cast<std::size_t>(times);
  std::vector<std::int32_t> network(P), channel(P);
  std::vector<real> min_flow(P), min_time(P), max_flow(P), max_time(P), level(P * T), flow(P * T);
  x.pull_pipe_flow_data(network.data(), channel.data(), min_flow.data(), min_time.data(), max_flow.data(),
                        max_time.data(), level.data(), flow.data());
  const nr::Network1d& net = nr::network_1d();
  const std::vector<network_outputs::PitInletCurve>& tables = network_outputs::pit_inlet_curves();
  // These are the strides of the result arrays, taken from the results store and not from the
  // network's own counts.
  const std::size_t nc = static_cast<std::size_t>(std::max(out.n_channels, 0));
  const std::size_t nn = static_cast<std::size_t>(std::max(out.n_nodes, 0));
  // Drops a write beyond the array, so a result array left unsized is simply not filled.
  auto set = [](std::vector<real>& v, std::size_t k, double value) {
    if (k < v.size()) v[k] = static_cast<real>(value);
  };
  // An unset multiplier counts as 1 and so leaves the area unchanged.
  auto given = [](real v) { return v > real(nr::kUnset + 1.0) ? static_cast<double>(v) : 1.0; };
  for (std::size_t p = 0; p < P; ++p) {
    // This should be the channel number given at the send; one that is not a virtual pipe pit
    // means the two sides disagree, and the run stops.
    const std::int32_t ch_no = channel[p];
    if (ch_no < 1 || ch_no > net.channel_count || static_cast<std::size_t>(ch_no) > net.channels.size())
      should_not_be_here("pitID<>ip");
    const nr::Channel1d& ch = core::at1(net.channels, ch_no);
    if (!((ch.kind == 25 || ch.kind == 26) && nr::virtual_pipe_pit(ch))) should_not_be_here("pitID<>ip");
    const std::size_t jc = static_cast<std::size_t>(ch_no - 1);
    const double* lv = nullptr;
    // Both stay 0 for a pit without an inlet table, and its velocity then comes out as 0.
    double area = 0, width = 0;
    if (ch.curve_index >= 1 && static_cast<std::size_t>(ch.curve_index) <= tables.size()) {
      area = tables[static_cast<std::size_t>(ch.curve_index - 1)].flow_area;
      width = tables[static_cast<std::size_t>(ch.curve_index - 1)].entry_width;
    }
    (void)lv;
    const double multiplier = given(ch.n_units) * given(ch.width_multiplier);
    // The library keeps a pit's times together, the results keep a time's channels together. With
    // 3 times and 10 channels, the third time of the second pit is read at 5 and, for channel 4,
    // stored at 23.
    for (std::size_t t = 0; t < T; ++t) {
      // Time runs fastest in the library's series.
      const double h = static_cast<double>(level[p * T + t]);
      // The sign is turned for the 1D series: a library flow of -0.4 is stored as 0.4.
      const double q = -static_cast<double>(flow[p * T + t]);
      // The pit's one level goes to both ends of its channel; where pits share a node, the last
      // pit read wins.
      for (const std::int32_t node : {ch.us_node, ch.ds_node})
        if (node >= 1 && static_cast<std::size_t>(node) <= nn) set(out.h_series, t * nn + static_cast<std::size_t>(node - 1), h);
      if (jc < nc) {
        set(out.q_series, t * nc + jc, q);
        set(out.v_series, t * nc + jc, pit_velocity(q, h, static_cast<double>(ch.us_invert), area, width, multiplier));
      }
    }
    for (const std::int32_t node : {ch.us_node, ch.ds_node})
      if (node >= 1 && static_cast<std::size_t>(node) <= nn)
        for (std::size_t col = 0; col < 2; ++col) {
          set(out.node_extremes, col * nn + static_cast<std::size_t>(node - 1), 0.0);
          set(out.node_extreme_times, col * nn + static_cast<std::size_t>(node - 1), 0.0);
        }
    if (jc < nc) {
      const double cols[4] = {0.0, 0.0, static_cast<double>(min_flow[p]), static_cast<double>(max_flow[p])};
      const double tcols[4] = {0.0, 0.0, static_cast<double>(min_time[p]), static_cast<double>(max_time[p])};
      // Columns lie nc entries apart: with 10 channels, column 3 of channel 4 sits at 33.
      for (std::size_t col = 0; col < 4; ++col) {
        set(out.channel_extremes, col * nc + jc, cols[col]);
        set(out.channel_extreme_times, col * nc + jc, tcols[col]);
      }
    }
  }
}

}  // namespace kivran::quadtree_coupling
