#include "velix_pipes.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "velix_links.h"
#include "velix_links_k.h"
#include "velix_team.h"

namespace kivran::velix {

double pit_curve_discharge(const PitDischargeCurve& curve, double depth, double g) {
  const std::size_t n = curve.depths.size();
  if (n == 0) return 0.0;
  const std::vector<double>& h = curve.depths;
  const std::vector<double>& q = curve.flows;
  if (depth < h[0]) return q[0];
  for (std::size_t k = 1; k < n; ++k)
    if (h[k] > depth) {
      const double w = (depth - h[k - 1]) / (h[k] - h[k - 1]);
      return (1.0 - w) * q[k - 1] + w * q[k];
    }
  if (curve.curveWidth == 0.0) return q[n - 1];
  const double b = 0.4 * h[n - 1];
  return curve.curveWidth * b * std::sqrt(2.0 * g * (depth - b));
}

void PipeNetworkType1::addConnection(int pitId, int curveNumber, double elevation, double flowMultiplier,
                                     double outletFactor, double orderingLevel, double inletGrade,
                                     int pointNumber) {
  const auto found = std::find(pitId_.begin(), pitId_.end(), pitId);
  if (found != pitId_.end()) {
    const std::size_t s = static_cast<std::size_t>(found - pitId_.begin());
    sumElevation_[s] += elevation;
    pointLists_[s].push_back(pointNumber);
    return;
  }
  std::size_t f = pitId_.size();
  if (curveNumber >= 0) {
    f = static_cast<std::size_t>(inletCount_);
    for (std::size_t k = 0; k < static_cast<std::size_t>(inletCount_); ++k)
      if (orderingLevel_[k] < orderingLevel) {
        f = k;
        break;
      }
  }
  const auto at = [f](auto& v) { return v.begin() + static_cast<std::ptrdiff_t>(f); };
  const double capacity = flowMultiplier * outletFactor;
  pitId_.insert(at(pitId_), pitId);
  curveNumber_.insert(at(curveNumber_), curveNumber);
  sumElevation_.insert(at(sumElevation_), elevation);
  flowMultiplier_.insert(at(flowMultiplier_), flowMultiplier);
  outletCapacity_.insert(at(outletCapacity_), capacity);
  orderingLevel_.insert(at(orderingLevel_), orderingLevel);
  inletGrade_.insert(at(inletGrade_), inletGrade);
  pointLists_.insert(at(pointLists_), std::vector<std::int32_t>{pointNumber});
  for (auto* v : {&depthSum_, &wetDepthSum_, &head_, &flow_, &minFlowTime_, &maxFlowTime_}) v->push_back(0.0);
  minFlow_.push_back(1e37);
  maxFlow_.push_back(-1e37);
  if (curveNumber >= 0)
    ++inletCount_;
  else
    outletTotal_ += capacity;
}

void PipeNetworkType1::accumulateFlows(const Context& c, const double* depth, double* q) {
  const std::size_t nPits = pitId_.size(), nIn = static_cast<std::size_t>(inletCount_);
  double S = 0.0;
  for (std::size_t i = 0; i < nPits; ++i) {
    double sum = 0.0, wet = 0.0;
    for (const std::int32_t p : pointLists_[i]) {
      const double d = depth[p];
      sum += d;
      if (d >= c.wetDepth) wet += d;
    }
    depthSum_[i] = sum;
    wetDepthSum_[i] = wet;
    head_[i] = sum / static_cast<double>(pointLists_[i].size());
    if (i >= nIn) continue;
    flow_[i] = 0.0;
    if (head_[i] >= c.wetDepth) {
      const double t = 0.5 * c.cellSize * inletGrade_[i];
      head_[i] = head_[i] < t ? 2.0 * std::sqrt(head_[i] * t) : head_[i] + t;
      const PitDischargeCurve& curve = *(*c.curves)[static_cast<std::size_t>(curveNumber_[i] - 1)];
      flow_[i] = -flowMultiplier_[i] * pit_curve_discharge(curve, head_[i], c.g);
    }
    S -= flow_[i];
  }
  if (nPits > nIn) {
    if (S < outletTotal_) {
      for (std::size_t o = nIn; o < nPits; ++o) flow_[o] = outletCapacity_[o] * S / outletTotal_;
    } else {
      // Surcharge: the outlets run full and the inlets from the last upwards give
      // back what the outlets cannot take.
      for (std::size_t o = nIn; o < nPits; ++o) flow_[o] = outletCapacity_[o];
      double T = outletTotal_;
      for (std::size_t k = nIn; k-- > 0;) {
        S += flow_[k];
        if (outletCapacity_[k] > S - T) {
          flow_[k] = S - T;
          break;
        }
        flow_[k] = outletCapacity_[k];
        T += outletCapacity_[k];
      }
    }
  }
  if (!q) return;
  for (std::size_t i = 0; i < nPits; ++i) {
    const double F = flow_[i];
    const std::vector<std::int32_t>& pts = pointLists_[i];
    // Shares by depth; a pit whose cells hold no water to weigh by shares equally,
    // so the whole flow still reaches the grid.
    const double divisor = F < 0.0 ? wetDepthSum_[i] : depthSum_[i];
    for (const std::int32_t p : pts) {
      double share = 0.0;
      if (curveNumber_[i] == -2)
        share = 0.0;
      else if (!(divisor > 0.0))
        share = F / static_cast<double>(pts.size());
      else if (F < 0.0)
        share = depth[p] < c.wetDepth ? 0.0 : depth[p] * F / divisor;
      else
        share = depth[p] * F / divisor;
      q[p] = share;
    }
    if (F < minFlow_[i]) {
      minFlow_[i] = F;
      minFlowTime_[i] = c.time;
    }
    if (F > maxFlow_[i]) {
      maxFlow_[i] = F;
      maxFlowTime_[i] = c.time;
    }
  }
}

void PipeNetworkType1::recordFlows() {
  headSeries_.insert(headSeries_.end(), head_.begin(), head_.end());
  flowSeries_.insert(flowSeries_.end(), flow_.begin(), flow_.end());
}

void PipeNetworkType1::flowTotals(double& inflow, double& surcharge, double& outflow) const {
  for (std::size_t i = 0; i < flow_.size(); ++i) {
    if (i >= static_cast<std::size_t>(inletCount_))
      outflow += flow_[i];
    else if (flow_[i] < 0.0)
      inflow += flow_[i];
    else
      surcharge += flow_[i];
  }
}

void PipeNetworkType1::writeFlowData(std::size_t r, std::size_t columns, std::int32_t* networkIds,
                                     std::int32_t* pitIds, double* minFlows, double* minTimes, double* maxFlows,
                                     double* maxTimes, double* levels, double* flows) const {
  const std::size_t nPits = pitId_.size();
  // The caller sized its rows by the first network's samples: never write past them.
  const std::size_t K = std::min(columns, static_cast<std::size_t>(sampleCount()));
  for (std::size_t i = 0; i < nPits; ++i) {
    const std::size_t row = r + i;
    networkIds[row] = networkId_;
    pitIds[row] = pitId_[i];
    minFlows[row] = minFlow_[i];
    minTimes[row] = minFlowTime_[i];
    maxFlows[row] = maxFlow_[i];
    maxTimes[row] = maxFlowTime_[i];
    const double bed = sumElevation_[i] / static_cast<double>(pointLists_[i].size());
    for (std::size_t k = 0; k < K; ++k) {
      levels[row * columns + k] = headSeries_[k * nPits + i] + bed;
      flows[row * columns + k] = flowSeries_[k * nPits + i];
    }
  }
}

void add_pit_discharge_curve(int n, const real* depths, const real* flows, real width, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddPitDischargeCurve")) return;
  LinkTables& L = m.links;
  log_line("Adding pit discharge curve number %3i, curve:",
           static_cast<int>(L.pitDischargeCurves.size()) + 1);
  auto curve = std::make_unique<PitDischargeCurve>();
  curve->curveWidth = static_cast<double>(width);
  for (int k = 0; k < n; ++k) {
    curve->depths.push_back(static_cast<double>(depths[k]));
    curve->flows.push_back(static_cast<double>(flows[k]));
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

PipeNetworkType1::Context network_context(const Model& m, double t) {
  return {t, static_cast<double>(m.k.wet), static_cast<double>(m.k.dx), static_cast<double>(m.k.g),
          &m.links.pitDischargeCurves};
}

inline void barrier() { team_barrier(); }

}  // namespace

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
  std::vector<std::int32_t> rows(2 * N, -1), cols(2 * N, -1);
  const int nCurves = curve_count(m);
  for (std::size_t k = 0; k < N; ++k) {
    const int pit = static_cast<int>(k);
    if (points::off_grid_1based(m, i[k], j[k]))
      log_line("WARNING: Flow sink point %i, (%i, %i) is off grid", pit, i[k], j[k]);
    if (curve[k] < 1 || curve[k] > nCurves) {
      curve_out_of_range(frame, pit, curve[k], nCurves);
      return;
    }
    const points::Cell sink = points::from_1based(i[k], j[k]);
    rows[k] = sink.row;
    cols[k] = sink.col;
    L.pitCurveIndex[k] = curve[k] - 1;
    if (sourceI && sourceJ) {
      if (points::off_grid_1based(m, sourceI[k], sourceJ[k]))
        log_line("WARNING: Pits and drains source point %i, (%i, %i) is off grid", pit, sourceI[k],
                 sourceJ[k]);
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
    std::vector<double> zc(N, 0.0);
    for (std::size_t k = 0; k < N; ++k) {
      const links::Idx e = links::slab_element(sl, rows[k], cols[k]);
      zc[k] = e < 0 ? 0.0 : static_cast<double>(sl.zc[e]);
    }
#pragma omp critical(velix_pipes_elevation)
    for (std::size_t k = 0; k < N; ++k) elevation[k] += zc[k];
  });
  L.work.assign(std::max(L.work.size(), N), 0.0);
  if (err && *err != kOk) return;
  const int nCurves = curve_count(m);
  for (std::size_t k = 0; k < N; ++k) {
    if (curve[k] >= 0 && (curve[k] < 1 || curve[k] > nCurves)) {
      curve_out_of_range(frame, static_cast<int>(k), curve[k], nCurves);
      return;
    }
    auto found = std::find_if(L.pipeNetworksType1.begin(), L.pipeNetworksType1.end(),
                              [&](const auto& net) { return net->getNetworkId() == networkId[k]; });
    PipeNetworkType1* net = nullptr;
    if (found == L.pipeNetworksType1.end()) {
      L.pipeNetworksType1.push_back(std::make_unique<PipeNetworkType1>(networkId[k]));
      net = L.pipeNetworksType1.back().get();
    } else {
      net = found->get();
    }
    net->addConnection(pitId[k], curve[k], elevation[k], static_cast<double>(r1[k]),
                       static_cast<double>(r2[k]), static_cast<double>(r3[k]), static_cast<double>(r4[k]),
                       static_cast<int>(k));
  }
}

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
    for (int p = net->getConnectionCount(); p < net->getPointCount(); ++p)
      if (curves[static_cast<std::size_t>(p)] == -2)
        outflow[next++] = static_cast<real>(flows[static_cast<std::size_t>(p)]);
  }
}

void get_pipe_network1_flow_data_size(std::int32_t* nRows, std::int32_t* nColumns) {
  const auto& nets = model().links.pipeNetworksType1;
  std::int32_t rows = 0;
  for (const auto& net : nets) rows += net->getPointCount();
  *nRows = rows;
  *nColumns = nets.empty() ? 0 : nets.front()->sampleCount();
}

void get_pipe_network1_flow_data(std::int32_t* networkId, std::int32_t* pitId, double* minFlow, double* minTime,
                                 double* maxFlow, double* maxTime, double* levels, double* flows) {
  const auto& nets = model().links.pipeNetworksType1;
  if (nets.empty()) return;
  const std::size_t columns = static_cast<std::size_t>(nets.front()->sampleCount());
  std::size_t row = 0;
  for (const auto& net : nets) {
    net->writeFlowData(row, columns, networkId, pitId, minFlow, minTime, maxFlow, maxTime, levels, flows);
    row += static_cast<std::size_t>(net->getPointCount());
  }
}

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
    for (std::size_t k = 0; k < N; ++k) {
      const double d = L.work[k];
      const double Q =
          d > wet
              ? pit_curve_discharge(*L.pitDischargeCurves[static_cast<std::size_t>(L.pitCurveIndex[k])], d, g)
              : 0.0;
      t.staging0[k] = -Q;
      t.staging0[N + k] = Q;
    }
  }
  barrier();
  std::copy_n(m.slabs[0].links.staging0.begin(), n2, t.pn0Flow.begin());
}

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
      if (q[p] > 0.0)
        L.pn1Given += static_cast<float>(q[p]);
      else
        L.pn1Taken -= static_cast<float>(q[p]);
      const std::int32_t target = L.pn1SameCell[p];
      if (target >= 0) {
        q[target] += q[p];
        q[p] = 0.0;
      }
    }
  }
  barrier();
  std::copy_n(m.slabs[0].links.staging1.begin(), N, t.pn1Flow.begin());
}

// Module data: none (the text is written before it is read).
const char* pipe_network_columns(const Model& m, bool heading) {
  thread_local char text[96];
  text[0] = '\0';
  if (m.links.pipeNetworksType1.empty()) return text;
  if (heading) return "     qInlet qSurcharge    qOutlet";
  double inlet = 0.0, surcharge = 0.0, outlet = 0.0;
  for (const auto& net : m.links.pipeNetworksType1) net->flowTotals(inlet, surcharge, outlet);
  std::snprintf(text, sizeof text, "  %9.3f  %9.3f  %9.3f", inlet, surcharge, outlet);
  return text;
}

void record_pipe_network_samples(Model& m) {
  for (const auto& net : m.links.pipeNetworksType1) net->recordFlows();
}

}  // namespace kivran::velix
