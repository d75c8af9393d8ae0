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
#include "pipe_networks.h"

namespace kivran::velix {

using solvers::pit_curve_discharge;
using solvers::PitDischargeCurve;
using solvers::PipeNetworkType1;

// What one slab holds of the link tables.
struct SlabLinks {
  std::vector<std::int32_t> sxI, sxJ;
  std::vector<real> sxDepth, sxSource, sxFaceFlux, sxTracer;
  // What the tracer stage reads of the last push, per cell's first point: the
  // inflows' tracer fluxes and the outflows (negative), kept apart.
  std::vector<real> sxTracerIn, sxOutflow;
  std::vector<std::int32_t> hxI, hxJ, hxType;
  std::vector<real> fxHx, fyHx, hxSource, hxLevel;
  // The volume each HX point's cell took in through its faces, as the stages moved the
  // water: over the attempt being stepped, and over the accepted steps since the levels were
  // pushed (hxTime s). hxStage: a device stage's net inflows, read back to be summed.
  std::vector<double> hxAttempt, hxTaken;
  std::vector<real> hxStage;
  double hxTime = 0;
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
  // Type 0: the step's flows out of the sink cells and into the source cells that lie on the
  // grid; per pit, whether its source lies on the grid, and the volume it drained since the
  // last pull (all sized at set-up).
  double pn0Given = 0.0, pn0Taken = 0.0;
  std::vector<std::uint8_t> pn0SourceOnGrid;
  std::vector<double> pn0Drained;
  std::vector<double> work;                // slab 0's gather of the networks' depths, sized at set-up

  int nVarFC = 0;
};

}  // namespace kivran::velix
