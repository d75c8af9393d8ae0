/*
 * Passes the pit channels to the GPU library before the run and brings their recorded series back
 * into the 1D result store afterwards. Both directions rest on one key: each entry carries the
 * 1-based channel number, and the results are placed by the number the library returns. Sending
 * first numbers the curves, then builds parallel lists with one element per pit and cell. Reading
 * back asks for the sizes, allocates buffers to match, fetches the data and reorders it from
 * pit-by-pit to record-by-record.
 */
#include "fast_engine_coupling/pits.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "commands/control_settings.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"
#include "fast_engine_coupling/boundary_check.h"
#include "fast_engine_coupling/gpu_exchange.h"
#include "fast_engine_coupling/handover.h"
#include "gis/gis_exits.h"
#include "network_reader/network_tables.h"
#include "network_reader/results_1d.h"

namespace kivran::fast_engine_coupling {

namespace gsc = grid_solver_coupling;
namespace nr = network_reader;
using I = std::int32_t;

namespace {

std::string itxt(std::int64_t v) { return std::string(core::trim(core::int8_to_text(v))); }

// Both pit types need the virtual-pipe flag; type 25 is the inlet, the only type whose curves are
// sent.
bool pit_channel(const gsc::VelixChannel& ch) { return ch.virtual_pipe && (ch.type == 25 || ch.type == 26); }

[[noreturn]] void fatal(const std::string& line) {
  core::post_message(1, line);
  gis::gisExits();
}

}  // namespace

bool pits_present(const gsc::VelixModel& m) {
  return std::any_of(m.domain.channels.begin(), m.domain.channels.end(), pit_channel);
}

// Call this after the boundaries have been sent, since the new curve numbers start at `curves` +
// 1.
void send_pits(const gsc::VelixModel& m, int& curves) {
  const gsc::VelixDomain& d = m.domain;
  GpuExchange& x = gpu_exchange();
  const int nc = static_cast<int>(d.pit_curve_table.size());
  both_lines("Sending 1D data to GPU...", true);
  // The number logged is the size of the whole table, although unused curves are then skipped.
  both_lines("Sending " + itxt(nc) + " 1D depth-discharge curves to GPU...");
  if (!d.sx.empty()) both_lines("Allocating memory for temporary pit GPU arrays...", true);
  // The library's number of each curve an inlet pit uses, each sent once (0: not sent).
  std::vector<I> curve_of(static_cast<std::size_t>(nc), 0);
  // Counts from 1 because channels name their curves that way.
  for (int k = 1; k <= nc; ++k) {
    const bool used = std::any_of(d.channels.begin(), d.channels.end(), [k](const gsc::VelixChannel& ch) {
      return pit_channel(ch) && ch.type == 25 && ch.curve == k;
    });
    if (!used) continue;
    const gsc::VelixPitCurve& c = d.pit_curve_table[static_cast<std::size_t>(k - 1)];
    // The shorter list sets the length, so neither copy below reads past its end.
    I n = static_cast<I>(std::min(c.depths.size(), c.flows.size()));
    // Only defaults before 2016 have this limit: 16 entries pass, 17 end the run.
    if (m.settings.defaults_version < 2016 && n > 16)
      fatal("ERROR 2446 - " + itxt(n) + " entries in 1D depth-discharge curve exceeds GPU curve limit of " + itxt(16) +
            ".");
    std::vector<real> depths(c.depths.begin(), c.depths.begin() + n), flows(c.flows.begin(), c.flows.begin() + n);
    // The counter rises before it is stored. With one curve already sent and only table curve 2 in
    // use, that curve becomes library number 2 and `curve_of` holds 0, 2, 0.
    curve_of[static_cast<std::size_t>(k - 1)] = ++curves;
    I err = 0;
    x.add_pit_discharge_curve(&n, depths.data(), flows.data(), &err);
    check_return(err, "ERROR 2439 - Sending pit depth-discharge hydrograph to GPU.");
  }
  // Gives 0 for a curve number outside the table as well as for a curve that was not sent.
  const auto library_curve = [&](int k) { return k >= 1 && k <= nc ? curve_of[static_cast<std::size_t>(k - 1)] : 0; };
  // One entry per pit channel and SX cell of its node; the entry names the pit by its
  // channel, where the results at the end of the run are put.
  std::vector<I> network, pit, ci, cj, curve;
  // All these lists must grow together, as the library reads them by a common index.
  std::vector<real> r1, r2, r3;
  for (int v = 1; v <= static_cast<int>(d.channels.size()); ++v) {
    const gsc::VelixChannel& ch = d.channels[static_cast<std::size_t>(v - 1)];
    if (!pit_channel(ch)) continue;
    // A node with two cells yields two entries with the same channel number; a pit whose node has
    // no cell yields none.
    for (const gsc::VelixSxCell& sx : d.sx) {
      if (sx.node != ch.node) continue;
      pit.push_back(v), ci.push_back(sx.i), cj.push_back(sx.j);
      // Record numbers count from 1, so 0 or a number past the table takes the defaults below.
      if (ch.record >= 1 && ch.record <= static_cast<int>(d.vp_records.size())) {
        const gsc::VelixVpRecord& r = d.vp_records[static_cast<std::size_t>(ch.record - 1)];
        network.push_back(r.network);
        // A record of any kind but 1 takes no curve, marked by -1, which differs from the 0 of a
        // curve not found.
        curve.push_back(r.kind == 1 ? library_curve(ch.curve) : -1);
        r1.push_back(r.outlet_factor), r2.push_back(r.ordering_level), r3.push_back(r.flow_multiplier);
      } else {
        network.push_back(0);
        curve.push_back(library_curve(ch.curve));
        r1.push_back(0), r2.push_back(0), r3.push_back(1);
      }
    }
  }
  if (!pit.empty()) {
    I n = static_cast<I>(pit.size()), err = 0;
    // The multiplier goes first, ahead of the outlet factor and the ordering level, so the order
    // here is not that of the names.
    x.add_pipe_networks_type1(&n, network.data(), pit.data(), ci.data(), cj.data(), curve.data(), r3.data(), r1.data(),
                              r2.data(), &err);
    check_return(err, "ERROR 2435 - Sending pits and SH locations to GPU.");
  }
  both_lines("...Finished sending 1D data to GPU");
}

void pipe_results(const gsc::VelixModel& m) {
  GpuExchange& x = gpu_exchange();
  I pits = 0, records = 0;
  // The sizes must be known first, because the second call fills buffers allocated here.
  x.get_pipe_network1_flow_data_size(&pits, &records);
  // Returns before the result store is touched.
  if (pits <= 0 || records <= 0) {
    both_lines("No pit time-series data available from GPU solver.", true);
    return;
  }
  nr::Results1d& out = nr::results_1d();
  const nr::Network1d& net = nr::network_1d();
  // The 1D store holds as many records as its set-up allowed; the library's later ones go.
  const int kept = std::min<int>(records, std::max(out.max_records, 0));
  if (kept < records)
    both_lines("WARNING - " + itxt(records - kept) + " of the GPU solver's " + itxt(records) +
                   " pit time-series records exceed the 1D output's capacity of " + itxt(kept) + " and are dropped.",
               true);
  // Two series and six single values per pit, at four bytes each, make (records + 3) * 8 bytes,
  // hence the division by 125. For 100 records and 50 pits this is 103 * 50 / 125 = 41. Widening
  // to 64 bits first keeps the product from overflowing.
  const std::int64_t kb = (static_cast<std::int64_t>(records) + 3) * pits / 125;
  both_lines("Allocating " + itxt(kb) + "Kb memory for temporary GPU arrays containing 1D output...", true);
  const auto np = static_cast<std::size_t>(pits), nr_ = static_cast<std::size_t>(records);
  std::vector<I> network, node;
  std::vector<real> min_flow, min_time, max_flow, max_time, levels, flows;
  try {
    network.assign(np, 0), node.assign(np, 0);
    min_flow.assign(np, 0), min_time.assign(np, 0), max_flow.assign(np, 0), max_time.assign(np, 0);
    // Sized by all the library's records, not by `kept`, since the library writes the full series.
    levels.assign(np * nr_, 0), flows.assign(np * nr_, 0);
  } catch (const std::bad_alloc&) {
    fatal("ERROR 2146 - Could not allocate temporary memory (RAM) for GPU arrays containing 1D output.");
  }
  x.get_pipe_network1_flow_data(network.data(), node.data(), min_flow.data(), min_time.data(), max_flow.data(),
                                max_time.data(), levels.data(), flows.data());
  const gsc::VelixSettings& s = m.settings;
  // The later of the two starts, turned from hours into seconds; the interval is added as seconds.
  // Starts of 1 and 2 with an interval of 300 give 7200, 7500 and so on.
  const double first = 3600.0 * std::max(s.start_time, s.plot_output_start);
  out.n_records = kept;
  // Only ever lengthens the list; entries past `kept` stay as they were.
  out.record_times.resize(std::max<std::size_t>(out.record_times.size(), static_cast<std::size_t>(kept)));
  for (int k = 1; k <= kept; ++k)
    out.record_times[static_cast<std::size_t>(k - 1)] = static_cast<real>(first + (k - 1) * s.plot_output_interval);
  const std::size_t nc = static_cast<std::size_t>(std::max(out.n_channels, 0));
  const std::size_t nn = static_cast<std::size_t>(std::max(out.n_nodes, 0));
  // Drops a value whose place lies beyond the array, so the store's arrays must have been sized
  // beforehand.
  const auto set = [](std::vector<real>& v, std::size_t at, double value) {
    if (at < v.size()) v[at] = static_cast<real>(value);
  };
  for (std::size_t j = 0; j < np; ++j) {
    // Despite the array's name, this is the channel number given as the pit's name when sending.
    const I c = node[j];
    // The number must fit both the network and the store; this is tested before it is used as an
    // index.
    const bool found = c >= 1 && c <= net.channel_count && static_cast<std::size_t>(c) <= net.channels.size() &&
                       static_cast<std::size_t>(c) <= nc;
    if (!found || !nr::virtual_pipe_pit(net.channels[static_cast<std::size_t>(c - 1)])) {
      both_lines("WARNING - GPU solver pit " + itxt(static_cast<std::int64_t>(j) + 1) + " names channel " + itxt(c) +
                     ", which is no pit channel: its series are left out.",
                 true);
      continue;
    }
    const nr::Channel1d& ch = net.channels[static_cast<std::size_t>(c - 1)];
    const std::size_t jc = static_cast<std::size_t>(c - 1);
    for (std::size_t t = 0; t < static_cast<std::size_t>(kept); ++t) {
      // The stride is the library's full record count even when some records are dropped. With 3
      // records, pit index 1 and record index 2 read element 5; in a store of 10 nodes, node 4 of
      // that record is element 2 * 10 + 3 = 23.
      const double level = levels[j * nr_ + t];
      // Pits sharing a node write to the same place, so the last one's level stays.
      if (ch.us_node >= 1 && static_cast<std::size_t>(ch.us_node) <= nn)
        set(out.h_series, t * nn + static_cast<std::size_t>(ch.us_node - 1), level);
      if (ch.ds_node >= 1 && static_cast<std::size_t>(ch.ds_node) <= nn)
        set(out.h_series, t * nn + static_cast<std::size_t>(ch.ds_node - 1), level - 10.0);
      set(out.q_series, t * nc + jc, flows[j * nr_ + t]);
      set(out.v_series, t * nc + jc, 0.0);
    }
    // Node extremes are set to zero, not worked out from the levels.
    for (const I n : {ch.us_node, ch.ds_node})
      if (n >= 1 && static_cast<std::size_t>(n) <= nn)
        for (std::size_t layer = 0; layer < 2; ++layer) {
          set(out.node_extremes, layer * nn + static_cast<std::size_t>(n - 1), 0.0);
          set(out.node_extreme_times, layer * nn + static_cast<std::size_t>(n - 1), 0.0);
        }
    // Layers 0 and 1 are zero, while 2 and 3 hold the least and greatest flow; the times below
    // must keep the same layer order.
    const double extremes[4] = {0, 0, min_flow[j], max_flow[j]};
    const double times[4] = {0, 0, min_time[j], max_time[j]};
    for (std::size_t layer = 0; layer < 4; ++layer) {
      set(out.channel_extremes, layer * nc + jc, extremes[layer]);
      set(out.channel_extreme_times, layer * nc + jc, times[layer]);
    }
  }
}

}  // namespace kivran::fast_engine_coupling
