#pragma once
// What a quadtree model keeps from its initialisation to finalise: the options as given, the
// values and switch word read from them, and every per-element array with the tables the
// input calls fill. The arrays live in device memory on GPU hardware and in host
// memory on CPU hardware; each records which, so that it is released by the side that gave it.

#include <array>
#include <cstdint>
#include <vector>

#include "cuda_driver.h"
#include "kivran/real.h"
#include "kivran/solver_options.h"
#include "ortis_arrays.h"
#include "ortis_blocks.h"
#include "ortis_order.h"
#include "pipe_networks.h"
#include "solver_graphs.h"

namespace kivran::ortis {

// The options as given, and the values read from them and derived from them.
struct Options {
  solver_options::QuadtreeOptions<real> given{};
  unsigned verbose = 0;
  int unitsOption = 0;
  const char* unitText = "m";
  int nCells = 0, nUFaces = 0, nVFaces = 0;
  int displayInterval = 0, timestepRepeats = 0;
  int nTimeOutputCutoffs = 0, nPlotOutputTimes = 0;
  int turbulenceModel = 0;
  int nScalarMaximums = 0, nVectorMaximums = 0;
  int n1DNodes = 0;
  int SGSInfilApproach = 0, SGSNegRFApproach = 0;
  std::uint32_t SGSHazardDepthApproach = 0;
  real g = real(9.81), nUnitsFactor = real(1);
  real wetDepthThreshold = 0, dryDepthThreshold = 0, nutM = 0, nutC = 0;
  double startTime = 0, timestep = 0, controlNumberFactor = 0, timestepMinimum = 0, timestepMaximum = 0;
  real saMinimumDepth = 0;
  double timeSeriesOutputStart = 1e37, timeSeriesOutputInterval = 1e37;
  real HTFormLoss = 0, HTViscMult = 0, rho = 0, shearStressH0 = 0, shearStressH1 = 0;
  real AD_kl = 0, AD_kt = 0, AD_Dw = 0, tau0 = 0, muLow = 0, muHigh = 0;
  real NuLimit = 0, NcLimit = 0, NdLimit = 0, SGS_rMin = real(0.01), maxVelCutoffDepth = 0;
  real weirC1 = 0, weirC2 = 0, globalWeirFactor = 0, evapoTranspirationFactor = 0, WuManningsLimit = 0;
  bool sgsAdjust() const { return (SGSHazardDepthApproach & 0xFFFFu) == 2; }
};

// The kernel grid of one element kind: blocks of 32 x 2 threads, one element each.
struct Grid {
  unsigned x = 1, y = 1;
};

// Tables made at initialisation and filled by the input calls.
struct Tables {
  // Time-output cutoff thresholds (host) and per threshold two cell arrays.
  std::vector<std::int32_t> cutoffHazardIndex;
  std::vector<real> cutoffThreshold;
  std::vector<StateArray> cc_cutoffTime, cc_cutoffDuration;
  // Maximum field definitions: 64 term ids and 64 coefficients per field, on the host and
  // on the hardware; per field its running maximum arrays.
  std::vector<std::int32_t> scalarMaxTermIds, vectorMaxTermIds;
  std::vector<real> scalarMaxTermCoeffs, vectorMaxTermCoeffs;
  StateArray scalarMaxTermIdsDev, scalarMaxTermCoeffsDev, vectorMaxTermIdsDev, vectorMaxTermCoeffsDev;
  std::vector<StateArray> cc_scalarMax, cc_scalarMaxTime, cc_vectorMaxU, cc_vectorMaxV, cc_vectorMaxTime;
  unsigned nScalarRegistered = 0, nVectorRegistered = 0;
  // Host copies of the mesh call, and of the cell hydrograph words.
  std::vector<std::int32_t> host_cc_bc, host_cc_so;
  std::vector<real> host_cc_dx, host_cc_z;
  std::vector<std::uint64_t> host_hydroGraphRefs, host_hydroGraphWeights;
  // Materials and soils.
  std::vector<Material> materials;
  std::vector<Soil> soilTypes;
  int nVarFC = 0;
  // Graphs: hydrographs, boundary graphs, tracer graphs, the uniform shear stress, and
  // the hydrograph layers' stream areas and seed cells.
  std::vector<solvers::GraphRecord> hydroGraphs, boundaryGraphs, boundaryTracerGraphs, hydroTracerGraphs;
  std::vector<std::int32_t> hydroGraphTypes, boundaryGraphTypes;
  bool hasShearStress = false;
  solvers::VectorGraph uniformShearStress;
  std::vector<double> hydroGraphStreamAreas;
  std::vector<std::int32_t> hydroGraphSeedCells;
  // Per hydrograph the plan area of its cells when it is an HX line's inflow
  // (kHxLineInflow), 0 for the others: its flow, data1 times this area, is booked as the
  // line's inflow and not as a source.
  std::vector<double> hydroGraphLineAreas;
  int hydroGraphLayerCount = 0;
  // Pit discharge curves and the pits of pipe network type 0: per pit its cell and curve
  // (0-based), then per pit its outlet cell (-1 none) and -1.
  std::vector<std::unique_ptr<solvers::PitDischargeCurve>> pitCurves;
  int pipe0Count = 0;
  std::vector<std::int32_t> pipe0Cells, pipe0Curves;
  std::vector<double> pipe0Depths, pipe0Flows;
  StateArray pipe0CellsDev, pipe0DepthsDev, pipe0FlowsDev;
  // Pipe networks of type 1: per point its cell (0-based) and the first earlier point in
  // the same cell (-1 none), the depths and flows of the last computation; the networks.
  int pipe1Count = 0;
  std::vector<std::int32_t> pipe1Cells, pipe1SameCell;
  std::vector<double> pipe1Depths, pipe1Flows;
  StateArray pipe1CellsDev, pipe1DepthsDev, pipe1FlowsDev;
  solvers::PipeNetworks1 pipeNetworks1;
  // SX connections: cell (0-based), the engine's id, the first earlier point in the same
  // cell (-1 none), the flows and tracer flows pushed, and the four exchange rates of each.
  int nSx = 0;
  Grid sxGrid;
  std::vector<std::int32_t> sxCells, sxIds, sxSameCell;
  std::vector<double> sxFlows, sxTracerFlows;
  std::array<float, 4> sxRates{}, sxTracerRates{};
  StateArray sxCellsDev, sxFlowsDev, sxTracerFlowsDev;
  // HX connections: cell, 1D node and type of each point.
  int nHx = 0;
  Grid hxGrid;
  std::vector<std::int32_t> hxCells, hxNodes, hxTypes;
  // The exchange tables on the hardware: SX depths, face flows and concentrations; HX
  // cells, types, levels and flows.
  StateArray sxDepthsDev, sxFaceFlowsDev, sxConcDev, hxCellsDev, hxTypesDev, hxLevelsDev, hxFlowsDev;
  // What each HX cell passed since the engine last took its flows: the net inflow of the
  // current step's stages, weighted as the step weighs them, the water of the accepted
  // steps and the time they cover.
  std::vector<double> hxStepFlows, hxStageFlows, hxVolumes;
  double hxElapsed = 0;
  // Variable Z shapes, in the hardware's memory, and the host copy of their kinds.
  int nVarZ = 0;
  StateArray varZIds, varZTriggers, varZKinds, varZTriggerData, varZLevels, varZTimes, varZFlags, varZ1dLevels;
  std::vector<std::int32_t> varZTypeCopy, varZElements;
  // Evaluation groups and their points.
  std::vector<std::int32_t> groupSizes, groupTypes, groupElements, groupElementKinds;
  std::vector<double> groupFactors, groupPointValues, groupPointData1, groupPointData2;
  std::vector<double> groupOut;  // the last value of every point, before its factor
  StateArray groupElementsDev, groupPointValuesDev, groupPointData1Dev, groupPointData2Dev, groupElementKindsDev,
      groupOutDev;
  // Made by pre-run: the reduction buffers (host and hardware), the hardware copies of the
  // materials and soils, and per boundary graph its type, value, velocity ratio and tracer.
  std::vector<std::uint32_t> smallInts, blockInts;
  std::vector<float> blockFloats;
  StateArray smallIntsDev, blockIntsDev, blockFloatsDev, materialsDev, soilTypesDev;
  std::vector<real> boundaryData1, boundaryData2, boundaryTracerData;
  StateArray boundaryTypesDev, boundaryData1Dev, boundaryData2Dev, boundaryTracerDataDev;
  // Made by pre-run for the source stages: the boundary-graph cells and the cells of
  // hydrograph regions, each in rising order; per hydrograph its rates (host doubles and
  // their hardware copies), flooded area and volume; per boundary graph its three flow sums.
  std::vector<std::int32_t> boundaryCells, hydroCells;
  std::vector<double> hydroData1, hydroData2, hydroTracerData, floodArea, floodVolume;
  std::vector<double> boundaryQ, boundaryW, boundaryR;
  StateArray hydroTypesDev, hydroSeedsDev, hydroData1Dev, hydroData2Dev, hydroTracerDataDev;
  // Plot output points.
  Grid poGrid;
  std::vector<std::int32_t> plotOutputInd, plotOutputType;
  std::vector<double> plotOutputData;
  StateArray plotOutputIndDev, plotOutputTypeDev, plotOutputDataDev;
};

// The number of kernels of the device-code module, in the order they are looked up.
inline constexpr int kKernelCount = 54;

// The hydrograph type of an HX line's inflow: the flow of a QT line that stands for an HX
// link to a node of its own, spread over the line's cells by their area as a source area
// of all its cells is (type 32), and booked as inflow through the HX links to the 1D
// network's nodes (mass-balance group 4) rather than as a source (group 0).
inline constexpr std::int32_t kHxLineInflow = 35;
extern const char* const kKernelNames[kKernelCount];

enum Kernel : int {
  k_vectorSetInt,
  k_vectorSetUInt,
  k_vectorSetReal,
  k_vectorAdd,
  k_vectorAdd1Coeff,
  k_calcCellsAdjoiningHTHQHX,
  k_calc_hy2h,
  k_calc_h2hy,
  k_calcArealDensity,
  k_calcConcentration,
  k_calcResidualSoilCapacity,
  k_extractEvaluationGroupData,
  k_extractSxCellData,
  k_extractSxDepths,
  k_updateSxSources,
  k_extractHxSources,
  k_updateHxLevels,
  k_calcUFaceDepth,
  k_calcVFaceDepth,
  k_calcCellUV,
  k_calcCellGradientsAndNut,
  k_calcNonNewtTauBed,
  k_calcUFaceFluxes,
  k_calcVFaceFluxes,
  k_calcUFaceInterflow,
  k_calcVFaceInterflow,
  k_calcCellInternalFluxes,
  k_calcCellDerivs,
  k_calcUFaceDerivs,
  k_calcVFaceDerivs,
  k_calcInfiltration,
  k_calcFloodAreaVol,
  k_applyHydrograph,
  k_applyMaterialLoss,
  k_evaluateStep1,
  k_calcVarFC,
  k_calcVarZ,
  k_updateLm,
  k_updateInfiltration,
  k_calcBoundaryRMSVelocities,
  k_applyBCs,
  k_processScalarMaximum,
  k_processVectorMaximum,
  k_postProcessHazardExceedance,
  k_integrateModel,
  k_extractPlotOutputData,
  k_blockFaceDepths,
  k_blockCellUV,
  k_blockGradientsAndNut,
  k_blockFaceFluxes,
  k_blockInternalFluxes,
  k_blockCellRates,
  k_foldCellBalance,
  k_blockFaceRates,
};

// What the run loop keeps between the engine's calls, and the results of its last
// reductions.
struct RunState {
  std::uint32_t iStep = 0, nInstabilityRepeats = 0, nControlNumberRepeats = 0, nStepAttempts = 0;
  double sumDt = 0, sumWeightedDt = 0, efficiency = 1;
  double tNextPlotOutput = 1e37;
  std::uint32_t iPlotOutputTime = 0, nDisplayLines = 0;
  double tLastMaximum = 0;
  std::array<float, 8> massBalanceRates{};
  std::array<double, 8> volumeTotals{};
  std::array<double, 4> exchangeTotals{};
  float pipeInflowRate = 0, pipeOutflowRate = 0;
  std::array<double, 2> uniformStress{};
  // The last control numbers, statistics and evaluation-group values.
  std::uint32_t unstable = 0;
  double maxNu = 0, maxNc = 0, maxNd = 0;
  std::uint32_t nWet = 0;
  double volume = 0, tracerMass = 0;
  std::vector<double> groupValues;
  std::vector<std::int32_t> groupIndices;
};

// Cells a side of the blocks the CPU stages step a mesh by, 0 for the face-slot path: the
// size a model starts with (benchmarks and tests choose another through it).
int& default_block_size();

// Everything of one run between initialisation and finalise.
struct Model {
  Options o;
  std::uint32_t switches = 0;
  Grid cells, uFaces, vFaces;
  Arrays a;
  Tables t;
  double time = 0, shearStressTime0 = 0, shearStressTime1 = 0;
  double dtStar = 0, targetN = 0;
  RunState run;
  // Set while a restart rebuilds the derived state: the roughness it read stays as read.
  bool holdRoughness = false;
  // Per-element contributions of the reductions, folded into their slots in element order.
  struct Scratch {
    std::vector<float> f1, f2, f3;
    std::vector<std::int8_t> group;
  } scratch;
  // The mesh as blocks of uniform cells for the CPU stages (ortis_blocks.h): the cells a
  // side of a block (0: the face-slot path), the blocks built from the mesh's links on first
  // use, and each thread's scratch tiles.
  int blockSize = default_block_size();
  // The order the state keeps the elements in, fixed by the first element input.
  ElementOrder order;
  bool orderFixed = false;
  BlockLayout blocks;
  bool blocksTried = false;
  std::vector<real> blockTiles;
  // The blocks of the mesh for the device stages, built from the mesh's links as they are
  // given (GPU hardware keeps the mesh's own order), and their tables on the device with
  // the cells' mass-balance groups and values.
  struct DeviceLayout {
    BlockLayout host;
    StateArray cell, uface, vface, cellKind, uKind, vKind, outsideU, outsideV, outsideUAt, outsideVAt, orphanU,
        orphanV, group, value;
    bool uploaded = false;
  } deviceBlocks;
  // Manning's n of every material id, when each material is a constant n.
  std::vector<real> blockConstantN;
  bool blockConstantNOn = false;
  int nPlotOutputPoints = 0;
  std::array<double, 5> reductionScales{1, 1, 1, 1, 1};
  cuda::Context context = nullptr;
  cuda::Module module = nullptr;
  std::array<cuda::Function, kKernelCount> kernels{};
};

}  // namespace kivran::ortis
