#pragma once
// Tables of the links between the grid and outside networks: SX sources, HX
// levels, pit curves, the two pipe-network kinds and the variable form-loss
// objects. The host keeps the lists; every slab keeps its own copies of what its
// stages read, and skips the points that lie outside its interior.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "kivran/real.h"

namespace kivran::velix {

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
  void addConnection(int pitId, int curveNumber, double elevation, double flowMultiplier, double outletFactor,
                     double orderingLevel, double inletGrade, int pointNumber);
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
    double time, wetDepth, cellSize, g;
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
  std::vector<double> sumElevation_, flowMultiplier_, outletCapacity_, orderingLevel_, inletGrade_;
  std::vector<std::vector<std::int32_t>> pointLists_;
  std::vector<double> depthSum_, wetDepthSum_, head_, flow_;
  std::vector<double> minFlow_, minFlowTime_, maxFlow_, maxFlowTime_;
  std::vector<double> headSeries_, flowSeries_;
};

// What one slab holds of the link tables.
struct SlabLinks {
  std::vector<std::int32_t> sxI, sxJ;
  std::vector<real> sxDepth, sxSource, sxFaceFlux, sxTracer;
  // What the tracer stage reads of the last push, per cell's first point: the
  // inflows' tracer fluxes and the outflows (negative), kept apart.
  std::vector<real> sxTracerIn, sxOutflow;
  std::vector<std::int32_t> hxI, hxJ, hxType;
  std::vector<real> fxHx, fyHx, hxSource, hxLevel;
  std::vector<std::int32_t> pn0I, pn0J, pn1I, pn1J;
  std::vector<double> pn0Depth, pn0Flow, pn1Depth, pn1Flow;
  std::vector<std::int32_t> varFC_m, varFC_n, varFC_type;
  std::vector<real> varFC_h, varFC_ad, varFC_fl;
  // Host staging of the gathers: exchanges, type-0 and type-1 stages apart, so
  // that one stage's copy never races the next stage's extraction.
  std::vector<double> staging, staging0, staging1;
};

// The whole model's link lists.
struct LinkTables {
  int nSx = 0;
  std::vector<std::int32_t> sxI, sxJ, sxNode, sxSameCell;
  std::vector<real> sxSource, sxTracerSource;  // per cell's first point: all flows, inflows' tracer
  std::vector<real> sxOutflow;                  // per cell's first point: the outflows (negative)
  std::array<float, 4> sxFlowTotals{}, sxTracerTotals{};

  int nHx = 0;
  std::vector<std::int32_t> hxI, hxJ, hxNode;

  std::vector<std::unique_ptr<PitDischargeCurve>> pitDischargeCurves;
  int nPn0Entries = 0;
  std::vector<std::int32_t> pitCurveIndex;
  int nPn1Points = 0;
  std::vector<std::int32_t> pn1SameCell;
  std::vector<std::unique_ptr<PipeNetworkType1>> pipeNetworksType1;
  float pn1Given = 0.0f, pn1Taken = 0.0f;  // the step's type-1 flows into and out of the grid
  std::vector<double> work;                // slab 0's gather of the networks' depths, sized at set-up

  int nVarFC = 0;
};

}  // namespace kivran::velix
