/*
 * Moves water between grid cells through pits and pipes, with rates from stored discharge curves
 * (type 0) or from the type-1 networks. Set-up calls check the points and give every slab a full
 * copy of the point tables; curves have to be added before the points that name them. In the run
 * loop each slab's thread stages the depths it finds, slab 0 adds them up and works out the flows
 * for the whole model, and every slab copies the result. That exchange goes through the slabs'
 * staging buffers and the shared work array, kept in order by two barriers per stage. The pull
 * calls hand outflows and drained volumes back to the caller.
 */
#include "velix_pipes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velix_links.h"
#include "velix_links_k.h"
#include "velix_team.h"

namespace kivran::velix {

void add_pit_discharge_curve(int n, const real* depths, const real* flows, real width, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddPitDischargeCurve")) return;
  LinkTables& L = m.links;
  // The number logged is the one callers use to name this curve: with two curves stored, the new
  // one is number 3 and sits at index 2.
  log_line("Adding pit discharge curve number %3i, curve:",
           static_cast<int>(L.pitDischargeCurves.size()) + 1);
  auto curve = std::make_unique<PitDischargeCurve>();
  curve->curveWidth = static_cast<double>(width);
  for (int k = 0; k < n; ++k) {
    curve->depths.push_back(static_cast<double>(depths[k]));
    curve->flows.push_back(static_cast<double>(flows[k]));
    // The units option changes only the labels; depths and flows are stored as given, without
    // conversion.
    log_line(m.k.unitsOption == 1 ? "  h = %7.3f ft , q = %6.3f ft^3/s" : "  h = %7.3f m , q = %6.3f m^3/s",
             static_cast<double>(depths[k]), static_cast<double>(flows[k]));
  }
  L.pitDischargeCurves.push_back(std::move(curve));
}

namespace {

int curve_count(const Model& m) { return static_cast<int>(m.links.pitDischargeCurves.size()); }

int curve_out_of_range(Frame& frame, int k, int curve, int count) {
  return frame.fail(kPitCurve, "ERROR %i: Pit %i, discharge curve %i is out of range 1 .. %i", kPitCurve, k,
                    curve, count);
}

// Sums the slabs' staged values point by point into out.
void sum_staged(const Model& m, std::vector<double> SlabLinks::*buffer, std::size_t n,
                std::vector<double>& out) {
  std::fill(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n), 0.0);
  for (const Slab& sl : m.slabs) {
    const std::vector<double>& staged = sl.links.*buffer;
    for (std::size_t k = 0; k < n; ++k) out[k] += staged[k];
  }
}

// Holds a pointer to the model's curve list, not a copy, so the context is meant for immediate use
// and must not outlive the model.
PipeNetworkType1::Context network_context(const Model& m, double t) {
  return {t, static_cast<double>(m.k.wet), static_cast<double>(m.k.g), &m.links.pitDischargeCurves};
}

inline void barrier() { team_barrier(); }

}  // namespace

// Tables hold 2n entries: sinks at 0 .. n-1 and the matching sources at n .. 2n-1. With n = 3, pit
// 1 drains at entry 1 and discharges at entry 4.
void add_pipe_networks_type0(int n, const std::int32_t* i, const std::int32_t* j, const std::int32_t* curve,
                             const std::int32_t* sourceI, const std::int32_t* sourceJ, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddPipeNetworksType0")) return;
  LinkTables& L = m.links;
  log_line("Adding pipe network type 0 ...");
  if (!claim_once(m, frame, sw::kPipes0, n, "ERROR %i: pipe network type 0 already specified",
                  "ERROR %i: nsh must be > 0"))
    return;
  const std::size_t N = static_cast<std::size_t>(n);
  L.nPn0Entries = 2 * n;
  L.pitCurveIndex.assign(2 * N, -1);
  L.pn0SourceOnGrid.assign(N, 0);
  L.pn0Drained.assign(N, 0.0);
  L.pn0Given = L.pn0Taken = 0.0;
  // Entries start at -1, a row and column outside every slab's interior, and the source half stays
  // so when the caller gives no source points.
  std::vector<std::int32_t> rows(2 * N, -1), cols(2 * N, -1);
  const int nCurves = curve_count(m);
  for (std::size_t k = 0; k < N; ++k) {
    const int pit = static_cast<int>(k);
    // An off-grid sink is only warned about and keeps its place, so pit numbers still match the
    // caller's arrays; a bad curve number ends the call.
    if (points::off_grid_1based(m, i[k], j[k]))
      log_line("WARNING: Flow sink point %i, (%i, %i) is off grid", pit, i[k], j[k]);
    if (curve[k] < 1 || curve[k] > nCurves) {
      curve_out_of_range(frame, pit, curve[k], nCurves);
      return;
    }
    const points::Cell sink = points::from_1based(i[k], j[k]);
    rows[k] = sink.row;
    cols[k] = sink.col;
    // Curve numbers count from 1 and the list from 0: curve 3 is stored as 2. Just the first n
    // entries are filled, since only sinks look up a curve.
    L.pitCurveIndex[k] = curve[k] - 1;
    // Both source arrays are needed. Without them, or with a source off the grid, the pit still
    // drains but its flow is left out of the given total.
    if (sourceI && sourceJ) {
      if (points::off_grid_1based(m, sourceI[k], sourceJ[k]))
        log_line("WARNING: Pits and drains source point %i, (%i, %i) is off grid", pit, sourceI[k],
                 sourceJ[k]);
      else
        L.pn0SourceOnGrid[k] = 1;
      const points::Cell source = points::from_1based(sourceI[k], sourceJ[k]);
      rows[N + k] = source.row;
      cols[N + k] = source.col;
    }
  }
  fill_slabs(m, err, " pipe network type 0", [&](Slab& sl, int s) {
    log_line("Copying pipe network type 0 data to device %i ...", s);
    SlabLinks& t = sl.links;
    t.pn0I = rows;
    t.pn0J = cols;
    t.pn0Depth.assign(2 * N, 0.0);
    t.pn0Flow.assign(2 * N, 0.0);
    t.staging0.assign(2 * N, 0.0);
  });
  // The work array is shared by both network types, so it may grow but not shrink: with 10 type-1
  // points already set up, 3 type-0 pits need 6 entries and the length stays 10.
  L.work.assign(std::max(L.work.size(), 2 * N), 0.0);
}

void add_pipe_networks_type1(int n, const std::int32_t* networkId, const std::int32_t* pitId,
                             const std::int32_t* i, const std::int32_t* j, const std::int32_t* curve,
                             const real* r1, const real* r2, const real* r3, const real* r4, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddPipeNetworksType1")) return;
  LinkTables& L = m.links;
  log_line("Adding pipe network type 1 ...");
  if (!claim_once(m, frame, sw::kPipes1, n, "ERROR %i: pipe network type 1 already specified",
                  "ERROR %i: nsh must be > 0"))
    return;
  const std::size_t N = static_cast<std::size_t>(n);
  L.nPn1Points = n;
  L.pn1SameCell.assign(N, -1);
  std::vector<std::int32_t> rows(N), cols(N);
  for (std::size_t k = 0; k < N; ++k) {
    if (points::off_grid_1based(m, i[k], j[k]))
      log_line("WARNING: Flow sink point %i, (%i, %i) is off grid", static_cast<int>(k), i[k], j[k]);
    const points::Cell c = points::from_1based(i[k], j[k]);
    rows[k] = c.row;
    cols[k] = c.col;
    // The search stops at the earliest point in the same cell, so a target never has a target of
    // its own. If points 0, 4 and 9 share a cell, both 4 and 9 refer to 0, and a single pass can
    // merge their flows.
    for (std::size_t p = 0; p < k; ++p)
      if (rows[p] == rows[k] && cols[p] == cols[k]) {
        log_line("WARNING: pipeNetwork point %i (%i %i) is in same cell as point %i", static_cast<int>(k),
                 rows[k], cols[k], static_cast<int>(p));
        L.pn1SameCell[k] = static_cast<std::int32_t>(p);
        break;
      }
  }
  // Each point's bed elevation, which turns the networks' depths into levels.
  std::vector<double> elevation(N, 0.0);
  fill_slabs(m, err, " pipe network type 1", [&](Slab& sl, int s) {
    log_line("Copying pipe network type 1 data data to device %i ...", s);
    SlabLinks& t = sl.links;
    t.pn1I = rows;
    t.pn1J = cols;
    t.pn1Depth.assign(N, 0.0);
    t.pn1Flow.assign(N, 0.0);
    t.staging1.assign(N, 0.0);
    // Each slab fills its own array, with 0 for points it does not hold. Adding these arrays gives
    // every point the bed level from its one owning slab; the critical section keeps threads from
    // updating the shared sum at once.
    std::vector<double> zc(N, 0.0);
    for (std::size_t k = 0; k < N; ++k) {
      const links::Idx e = links::slab_element(sl, rows[k], cols[k]);
      zc[k] = e < 0 ? 0.0 : static_cast<double>(sl.zc[e]);
    }
#pragma omp critical(velix_pipes_elevation)
    for (std::size_t k = 0; k < N; ++k) elevation[k] += zc[k];
  });
  L.work.assign(std::max(L.work.size(), N), 0.0);
  // Stops before any network is created if filling the slabs reported an error, as the elevations
  // would then be incomplete.
  if (err && *err != kOk) return;
  const int nCurves = curve_count(m);
  for (std::size_t k = 0; k < N; ++k) {
    // Negative values pass as markers instead of curve numbers; -2 marks a point whose outflow is
    // pulled by the caller. With 3 curves, 0 and 4 are refused, while -1 and -2 go through.
    if (curve[k] >= 0 && (curve[k] < 1 || curve[k] > nCurves)) {
      curve_out_of_range(frame, static_cast<int>(k), curve[k], nCurves);
      return;
    }
    // A network is created when its id first appears, which fixes the order of all later output.
    // Ids 7, 3, 7 give network 7 with points 0 and 2, then network 3 with point 1.
    auto found = std::find_if(L.pipeNetworksType1.begin(), L.pipeNetworksType1.end(),
                              [&](const auto& net) { return net->getNetworkId() == networkId[k]; });
    PipeNetworkType1* net = nullptr;
    if (found == L.pipeNetworksType1.end()) {
      L.pipeNetworksType1.push_back(std::make_unique<PipeNetworkType1>(networkId[k]));
      net = L.pipeNetworksType1.back().get();
    } else {
      net = found->get();
    }
    // The index k goes with the connection so that the network's pit can be tied to its slot in
    // the depth and flow tables.
    net->addConnection(pitId[k], curve[k], elevation[k], static_cast<double>(r1[k]),
                       static_cast<double>(r2[k]), static_cast<double>(r3[k]), static_cast<double>(r4[k]),
                       static_cast<int>(k), static_cast<double>(m.k.dx));
  }
}

// Works from the present depths and the model's current time, outside the run-loop stages. It uses
// the separate staging buffer and a local depth array, and passes no flow array, so the step's own
// flow tables stay as they are. Without type-1 networks nothing is written.
void pull_pipe_network_type1_outflows(real* outflow) {
  Model& m = model();
  if (!(m.switches & sw::kPipes1)) return;
  LinkTables& L = m.links;
  const std::size_t N = static_cast<std::size_t>(L.nPn1Points);
  for_each_slab([&](Slab& sl) {
    SlabLinks& t = sl.links;
    extract_link_depths(sl, L.nPn1Points, t.pn1I.data(), t.pn1J.data(), t.pn1Depth.data());
    if (t.staging.size() < N) t.staging.resize(N);
    std::copy(t.pn1Depth.begin(), t.pn1Depth.end(), t.staging.begin());
  });
  std::vector<double> depth(N, 0.0);
  sum_staged(m, &SlabLinks::staging, N, depth);
  const PipeNetworkType1::Context c = network_context(m, m.run.t);
  std::size_t next = 0;
  for (const auto& net : L.pipeNetworksType1) {
    net->accumulateFlows(c, depth.data(), nullptr);
    const auto& curves = net->getPointIndices();
    const auto& flows = net->getOutflows();
    // Values are packed without gaps, network by network in creation order, so the caller's array
    // needs one element for each point marked -2.
    for (int p = net->getConnectionCount(); p < net->getPointCount(); ++p)
      if (curves[static_cast<std::size_t>(p)] == -2)
        outflow[next++] = static_cast<real>(flows[static_cast<std::size_t>(p)]);
  }
}

void get_pipe_network1_flow_data_size(std::int32_t* nRows, std::int32_t* nColumns) {
  solvers::pipe_network1_flow_data_size(model().links.pipeNetworksType1, nRows, nColumns);
}

void get_pipe_network1_flow_data(std::int32_t* networkId, std::int32_t* pitId, double* minFlow, double* minTime,
                                 double* maxFlow, double* maxTime, double* levels, double* flows) {
  solvers::pipe_network1_flow_data(model().links.pipeNetworksType1, networkId, pitId, minFlow, minTime, maxFlow,
                                   maxTime, levels, flows);
}

// Every slab's thread has to call this, or the others wait at the barrier for good. The first
// barrier makes sure all depths are staged before slab 0 adds them; the second, that the flows are
// complete before any slab copies them.
void stage_pipe_network_type0(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  LinkTables& L = m.links;
  SlabLinks& t = sl.links;
  const std::size_t n2 = static_cast<std::size_t>(L.nPn0Entries), N = n2 / 2;
  extract_link_depths(sl, L.nPn0Entries, t.pn0I.data(), t.pn0J.data(), t.pn0Depth.data());
  std::copy(t.pn0Depth.begin(), t.pn0Depth.end(), t.staging0.begin());
  barrier();
  if (s == 0) {
    sum_staged(m, &SlabLinks::staging0, n2, L.work);
    const double wet = static_cast<double>(m.k.wet), g = static_cast<double>(m.k.g);
    L.pn0Given = L.pn0Taken = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
      const double d = L.work[k];
      // A sink no deeper than the wet limit gives no flow, so the curve is not consulted for it.
      const double Q =
          d > wet
              ? pit_curve_discharge(*L.pitDischargeCurves[static_cast<std::size_t>(L.pitCurveIndex[k])], d, g)
              : 0.0;
      // Slab 0's depths are already in the sum, so its buffer can be reused for the flows. With 2
      // pits and Q = 0.5 at pit 1, entry 1 becomes -0.5 and entry 3 becomes +0.5.
      t.staging0[k] = -Q;
      t.staging0[N + k] = Q;
      L.pn0Taken += Q;
      if (L.pn0SourceOnGrid[k]) L.pn0Given += Q;
    }
  }
  barrier();
  std::copy_n(m.slabs[0].links.staging0.begin(), n2, t.pn0Flow.begin());
}

void add_pipe_network_type0_volumes(Model& m) {
  if (!(m.switches & sw::kPipes0) || m.slabs.empty()) return;
  LinkTables& L = m.links;
  // Slab 0's table stands for all, since every slab copied the same flows. Reading the source half
  // gives the drained rate with a positive sign: 0.5 over a step of 0.2 adds 0.1 to the tally.
  const std::vector<double>& flow = m.slabs[0].links.pn0Flow;
  const std::size_t N = L.pn0Drained.size();
  if (flow.size() < 2 * N) return;
  for (std::size_t k = 0; k < N; ++k) L.pn0Drained[k] += flow[N + k] * m.run.dt;
}

void pull_pipe_network_type0_volumes(double* volume) {
  Model& m = model();
  if (!(m.switches & sw::kPipes0)) return;
  std::vector<double>& drained = m.links.pn0Drained;
  std::copy(drained.begin(), drained.end(), volume);
  // Cleared right after the copy, so successive pulls neither repeat nor lose volume. The caller's
  // array needs one element per pit.
  std::fill(drained.begin(), drained.end(), 0.0);
}

// Follows the same two-barrier exchange as type 0, and needs every slab's thread for the same
// reason.
void stage_pipe_network_type1(Model& m, int s, double time) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  LinkTables& L = m.links;
  SlabLinks& t = sl.links;
  const std::size_t N = static_cast<std::size_t>(L.nPn1Points);
  extract_link_depths(sl, L.nPn1Points, t.pn1I.data(), t.pn1J.data(), t.pn1Depth.data());
  std::copy(t.pn1Depth.begin(), t.pn1Depth.end(), t.staging1.begin());
  barrier();
  if (s == 0) {
    sum_staged(m, &SlabLinks::staging1, N, L.work);
    double* q = t.staging1.data();
    const PipeNetworkType1::Context c = network_context(m, time);
    for (const auto& net : L.pipeNetworksType1) net->accumulateFlows(c, L.work.data(), q);
    L.pn1Given = 0.0f;
    L.pn1Taken = 0.0f;
    for (std::size_t p = 0; p < N; ++p) {
      // Totals take each point's own flow before merging. Since a target always comes earlier, it
      // has been counted already, and the flow added to it is not counted twice.
      if (q[p] > 0.0)
        L.pn1Given += static_cast<float>(q[p]);
      else
        L.pn1Taken -= static_cast<float>(q[p]);
      const std::int32_t target = L.pn1SameCell[p];
      if (target >= 0) {
        // Gives each cell a single entry with the net flow. If points 0 and 2 share a cell with
        // 0.3 and -0.1, given grows by 0.3 and taken by 0.1, then point 0 holds 0.2 and point 2
        // holds 0.
        q[target] += q[p];
        q[p] = 0.0;
      }
    }
  }
  barrier();
  std::copy_n(m.slabs[0].links.staging1.begin(), N, t.pn1Flow.begin());
}

const char* pipe_network_columns(const Model& m, bool heading) {
  return solvers::pipe_network_columns(m.links.pipeNetworksType1, heading);
}

void record_pipe_network_samples(Model& m) { solvers::record_pipe_network_samples(m.links.pipeNetworksType1); }

}  // namespace kivran::velix
