// Module data: none (the text of the flow totals is written before it is read).
#include "pipe_networks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kivran::solvers {

// Interpolates the flow at `depth` in a table whose depths must ascend: depths 0, 1 and flows 0, 2
// give 0.5 at depth 0.25. An empty curve gives 0, a depth below the table its first flow.
double pit_curve_discharge(const PitDischargeCurve& curve, double depth, double g) {
  const std::size_t n = curve.depths.size();
  if (n == 0) return 0.0;
  const std::vector<double>& h = curve.depths;
  const std::vector<double>& q = curve.flows;
  if (depth < h[0]) return q[0];
  for (std::size_t k = 1; k < n; ++k)
    if (h[k] > depth) {
      // h[k] is the first depth above `depth` and h[k - 1] is not above it, so the divisor is
      // positive even where the table repeats a depth.
      const double w = (depth - h[k - 1]) / (h[k] - h[k - 1]);
      return (1.0 - w) * q[k - 1] + w * q[k];
    }
  // At or past the last depth, width 0 holds the last flow; otherwise the flow grows with the root
  // of the depth above b. Width 1, last depth 1 and g = 9.81 give about 2.24 at depth 2.
  if (curve.curveWidth == 0.0) return q[n - 1];
  const double b = 0.4 * h[n - 1];
  return curve.curveWidth * b * std::sqrt(2.0 * g * (depth - b));
}

// Inlets (curve number 0 or more) fill the first inletCount_ places by falling ordering level and
// outlets follow, a split that accumulateFlows relies on. Add all connections before flows are
// worked out or recorded: a later insert would shift pits against their results.
void PipeNetworkType1::addConnection(int pitId, int curveNumber, double elevation, double flowMultiplier,
                                     double outletFactor, double orderingLevel, double inletGrade,
                                     int pointNumber, double cellSize) {
  const auto found = std::find(pitId_.begin(), pitId_.end(), pitId);
  if (found != pitId_.end()) {
    const std::size_t s = static_cast<std::size_t>(found - pitId_.begin());
    // A repeated pit only gains a cell and its bed elevation; the other arguments are ignored.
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
  cellSize_.insert(at(cellSize_), cellSize);
  pointLists_.insert(at(pointLists_), std::vector<std::int32_t>{pointNumber});
  for (auto* v : {&depthSum_, &wetDepthSum_, &head_, &flow_, &minFlowTime_, &maxFlowTime_}) v->push_back(0.0);
  minFlow_.push_back(1e37);
  maxFlow_.push_back(-1e37);
  if (curveNumber >= 0)
    ++inletCount_;
  else
    outletTotal_ += capacity;
}

// Flow is negative where water leaves the grid and positive where it returns. The inlets' intakes
// are found first, then balanced against the outlets' capacity, and last each pit's flow is spread
// over its cells.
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
      const double t = 0.5 * cellSize_[i] * inletGrade_[i];
      // Turns the mean depth into the depth at the low end of a cell sloping by inletGrade_. With
      // t = 0.1, a mean of 0.025 gives 0.1 and 0.3 gives 0.4; both forms give 2t at a mean of t,
      // so the head does not jump.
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
      // Each pass takes back one inlet's intake and gives it the flow that would balance the rest.
      // With outlet capacity 5 and intakes 4 and 3, S falls from 7 to 4 and the last inlet gets 4
      // - 5 = -1: 5 in, 5 out. An excess that reaches the inlet's own capacity is returned only up
      // to it, and the next inlet up is tried.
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
  // Without q the heads and flows are still updated, but the minimum and maximum flows are not.
  if (!q) return;
  for (std::size_t i = 0; i < nPits; ++i) {
    const double F = flow_[i];
    const std::vector<std::int32_t>& pts = pointLists_[i];
    // Shares by depth; a pit whose cells hold no water to weigh by shares equally,
    // so the whole flow still reaches the grid.
    const double divisor = F < 0.0 ? wetDepthSum_[i] : depthSum_[i];
    for (const std::int32_t p : pts) {
      double share = 0.0;
      // Pits with curve number -2 put nothing on the grid, yet their flow still counts in the
      // totals and extremes.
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

// Appends one row of all pits, so sample k of pit i lies at k * nPits + i, as writeFlowData reads
// it.
void PipeNetworkType1::recordFlows() {
  headSeries_.insert(headSeries_.end(), head_.begin(), head_.end());
  flowSeries_.insert(flowSeries_.end(), flow_.begin(), flow_.end());
}

// Adds to the caller's sums, which therefore need a starting value; inflow stays negative.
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
    // Columns past this network's own samples keep what the caller had in them.
    for (std::size_t k = 0; k < K; ++k) {
      levels[row * columns + k] = headSeries_[k * nPits + i] + bed;
      flows[row * columns + k] = flowSeries_[k * nPits + i];
    }
  }
}

void pipe_network1_flow_data_size(const PipeNetworks1& nets, std::int32_t* nRows, std::int32_t* nColumns) {
  std::int32_t rows = 0;
  for (const auto& net : nets) rows += net->getPointCount();
  *nRows = rows;
  *nColumns = nets.empty() ? 0 : nets.front()->sampleCount();
}

void pipe_network1_flow_data(const PipeNetworks1& nets, std::int32_t* networkId, std::int32_t* pitId,
                             double* minFlow, double* minTime, double* maxFlow, double* maxTime, double* levels,
                             double* flows) {
  if (nets.empty()) return;
  const std::size_t columns = static_cast<std::size_t>(nets.front()->sampleCount());
  std::size_t row = 0;
  for (const auto& net : nets) {
    net->writeFlowData(row, columns, networkId, pitId, minFlow, minTime, maxFlow, maxTime, levels, flows);
    row += static_cast<std::size_t>(net->getPointCount());
  }
}

// The figures sit in a per-thread buffer that the next call on the thread overwrites, so use or
// copy the text first. Each column is 11 characters wide to stand under its heading.
const char* pipe_network_columns(const PipeNetworks1& nets, bool heading) {
  thread_local char text[96];
  text[0] = '\0';
  if (nets.empty()) return text;
  if (heading) return "     qInlet qSurcharge    qOutlet";
  double inlet = 0.0, surcharge = 0.0, outlet = 0.0;
  for (const auto& net : nets) net->flowTotals(inlet, surcharge, outlet);
  std::snprintf(text, sizeof text, "  %9.3f  %9.3f  %9.3f", inlet, surcharge, outlet);
  return text;
}

// Call after accumulateFlows, since it stores the heads and flows last worked out. Sampling all
// networks together keeps their sample counts in step with the first one's, which sets the columns
// of the output.
void record_pipe_network_samples(const PipeNetworks1& nets) {
  for (const auto& net : nets) net->recordFlows();
}

}  // namespace kivran::solvers
