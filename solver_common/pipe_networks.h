#pragma once
// Pits and pipe networks of type 1, as both solver libraries run them: depth-discharge
// curves, and networks whose pits take water from the surface and whose other nodes give
// it back or pass it on, within the network's outflow capacity. Points are numbered in the
// order the set-up call hands them over; each solver gathers their depths and spreads the
// point flows it gets back over its own cells.

#include <cstdint>
#include <memory>
#include <vector>

namespace kivran::solvers {

// A pit's depth-discharge curve; a width of 0 holds the last flow beyond the table.
struct PitDischargeCurve {
  double curveWidth = 0.0;
  std::vector<double> depths, flows;
};

// Flow of a curve at a depth; g is the model's gravity.
double pit_curve_discharge(const PitDischargeCurve& curve, double depth, double g);

// One network of pits joined by pipes: the inlets (pits with a curve) come first,
// in descending order of their ordering level, the outlets after them.
class PipeNetworkType1 {
 public:
  explicit PipeNetworkType1(int networkId) : networkId_(networkId) {}

  int getNetworkId() const { return networkId_; }
  // A point of node pitId: a pit with its 1-based curve, or a node of negative kind (-2 an
  // outlet to the 1D network); the node keeps its first point's values, and cellSize (its
  // first point's cell) with inletGrade sets the depth scale of a pit.
  void addConnection(int pitId, int curveNumber, double elevation, double flowMultiplier, double outletFactor,
                     double orderingLevel, double inletGrade, int pointNumber, double cellSize);
  int getPointCount() const { return static_cast<int>(pitId_.size()); }  // pits of the network
  int getConnectionCount() const { return inletCount_; }
  const std::vector<std::int32_t>& getPointIndices() const { return curveNumber_; }
  const std::vector<double>& getOutflows() const { return flow_; }
  const std::vector<double>& heads() const { return head_; }
  const std::vector<std::int32_t>& pitIds() const { return pitId_; }
  const std::vector<std::int32_t>& points(int pit) const {
    return pointLists_[static_cast<std::size_t>(pit)];
  }

  struct Context {
    double time, wetDepth, g;
    const std::vector<std::unique_ptr<PitDischargeCurve>>* curves;
  };
  // Pit flows from the depths of all type-1 points; with q, the point flows too.
  void accumulateFlows(const Context& c, const double* depth, double* q);
  void recordFlows();
  // Adds the inlet intakes (negative), inlet surcharges and outlet flows.
  void flowTotals(double& inflow, double& surcharge, double& outflow) const;
  int sampleCount() const {
    return pitId_.empty() ? 0 : static_cast<int>(headSeries_.size() / pitId_.size());
  }
  const std::vector<double>& minFlows() const { return minFlow_; }
  const std::vector<double>& maxFlows() const { return maxFlow_; }
  // Writes the pits as rows r, r + 1, ... of the flow-data tables; each row holds
  // `columns` samples (levels: head plus the pit's mean bed elevation).
  void writeFlowData(std::size_t r, std::size_t columns, std::int32_t* networkIds, std::int32_t* pitIds,
                     double* minFlows, double* minTimes, double* maxFlows, double* maxTimes, double* levels,
                     double* flows) const;

 private:
  int networkId_;
  int inletCount_ = 0;
  double outletTotal_ = 0.0;
  std::vector<std::int32_t> pitId_, curveNumber_;
  std::vector<double> sumElevation_, flowMultiplier_, outletCapacity_, orderingLevel_, inletGrade_, cellSize_;
  std::vector<std::vector<std::int32_t>> pointLists_;
  std::vector<double> depthSum_, wetDepthSum_, head_, flow_;
  std::vector<double> minFlow_, minFlowTime_, maxFlow_, maxFlowTime_;
  std::vector<double> headSeries_, flowSeries_;
};


using PipeNetworks1 = std::vector<std::unique_ptr<PipeNetworkType1>>;
// Nodes of all networks, and stored samples of the first (0 without networks).
void pipe_network1_flow_data_size(const PipeNetworks1& nets, std::int32_t* nRows, std::int32_t* nColumns);
// Every network's nodes as rows, one after another, of the eight flow-data tables.
void pipe_network1_flow_data(const PipeNetworks1& nets, std::int32_t* networkId, std::int32_t* pitId,
                             double* minFlow, double* minTime, double* maxFlow, double* maxTime, double* levels,
                             double* flows);
// The screen line's three flow totals of all networks as text (or their heading); empty
// without networks. The text lives until the thread's next call.
const char* pipe_network_columns(const PipeNetworks1& nets, bool heading);
// One stored sample of every network.
void record_pipe_network_samples(const PipeNetworks1& nets);

}  // namespace kivran::solvers
