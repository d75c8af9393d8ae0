#pragma once
// What a quadtree model keeps from its initialisation to finalise: the two option arrays as
// given, the values and switch word read from them, and every per-element array with the
// tables the input calls fill. The arrays live in device memory on GPU hardware and in host
// memory on CPU hardware; each records which, so that it is released by the side that gave it.

#include <array>
#include <cstdint>
#include <vector>

#include "cuda_driver.h"
#include "kivran/real.h"
#include "pipe_networks.h"
#include "solver_graphs.h"

namespace kivran::ortis {

// Bits of the switch word the kernels read.
namespace sw {
inline constexpr std::uint32_t kNanCount = 1u << 0, kAdaptive = 1u << 1, kInfiltration = 1u << 3,
                               kMaterialLoss = 1u << 4, kGriddedRain = 1u << 5, kExternalStress = 1u << 6,
                               kManningsLayer = 1u << 9, kWidthFormLoss = 1u << 10, kMassBalance = 1u << 11,
                               kCumulativeRain = 1u << 12, kAdvection = 1u << 13, kTimeOfMaximum = 1u << 14,
                               kMinimumDt = 1u << 15, kPipes0 = 1u << 16, kPipes1 = 1u << 17, kSx = 1u << 18,
                               kHx = 1u << 19, kVarFormLoss = 1u << 20, kVarZ = 1u << 21,
                               kSoilImpervious = 1u << 22, kSgs = 1u << 23, kViscosityB = 1u << 24,
                               kBoundaryB = 1u << 25, kManningsDepthB = 1u << 26, kInfilDrying = 1u << 27,
                               kSpatialWeir = 1u << 28, kSgsFaceN = 1u << 29, kGroundwaterAdvection = 1u << 30,
                               kDryFaceInertiaB = 1u << 31;
}

// One state array: its address (a device address on GPU hardware) and where it lives.
struct StateArray {
  void* p = nullptr;
  bool device = false;
  template <class T>
  T* as() const {
    return static_cast<T*>(p);
  }
};

// The values read from the options and derived from them.
struct Options {
  std::array<std::int32_t, 64> i{};
  std::array<real, 64> r{};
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

// The per-element arrays, by name. Each is listed once, with its kind, type and condition,
// in ortis_state_arrays.cpp.
struct Arrays {
  StateArray cc_uf1, cc_uf2, cc_uf3, cc_uf4, cc_vf1, cc_vf2, cc_vf3, cc_vf4, cc_mat, cc_bc, cc_so;
  StateArray cc_dx, cc_spare1, cc_spare2, cc_z, cc_n, cc_h, cc_h0, cc_hDot, cc_hDotSum, cc_hy, cc_uc, cc_vc;
  StateArray cc_dzdx, cc_dzdy, cc_dhdx, cc_dhdy, cc_dudx, cc_dudy, cc_dvdx, cc_dvdy, cc_nut, cc_Lm0, cc_Lm;
  StateArray cc_phu1, cc_phu2, cc_phuu1, cc_phuu2, cc_phuv1, cc_phuv2, cc_phv1, cc_phv2, cc_phvu1, cc_phvu2,
      cc_phvv1, cc_phvv2;
  StateArray cc_eMax, cc_uMax, cc_vMax, cc_eTimeMax, cc_uTimeMax, cc_areaFactor, cc_sx, cc_rf, cc_sa;
  StateArray cc_z1, cc_z2, cc_z3, cc_z4, cc_nanCounter, cc_hydroGraphRefs, cc_hydroGraphWeights, cc_grf;
  StateArray cc_cml, cc_dml, cc_cr, cc_taup, cc_soilId, cc_sc, cc_ci, cc_ir, cc_cwt;
  StateArray cc_b, cc_b0, cc_bDot, cc_bDotSum, cc_c, cc_dcdx, cc_dcdy, cc_sb, cc_dtMin, cc_z_adj;
  StateArray uf_c1, uf_c2, uf_mat, uf_spare1, uf_spare2, uf_z, uf_u, uf_u0, uf_uDot, uf_uDotSum, uf_wet, uf_a,
      uf_n, uf_phu, uf_phuu, uf_phuv;
  std::array<StateArray, 11> uf_zs;  // uf_z1 .. uf_z11
  StateArray uf_tauU0, uf_tauU1, uf_phub, uf_flowWidth, uf_formLoss, uf_wrf, uf_interflow;
  StateArray vf_c3, vf_c4, vf_mat, vf_spare1, vf_spare2, vf_z, vf_v, vf_v0, vf_vDot, vf_vDotSum, vf_wet, vf_a,
      vf_n, vf_phv, vf_phvu, vf_phvv;
  std::array<StateArray, 11> vf_zs;  // vf_z1 .. vf_z11
  StateArray vf_tauV0, vf_tauV1, vf_phvb, vf_flowWidth, vf_formLoss, vf_wrf, vf_interflow;
  // The variable form-loss tables of layered flow constrictions.
  StateArray varFCFaces, varFCTypes, varFCLevels, varFCWidths, varFCFormLosses;
};

// A material as the kernels read it: 22 reals of 8 bytes.
struct Material {
  double fractionImpervious = 0, manningsN = 0, ks = 0, kappa = 0, il = 0, cl = 0;
  double nDepths[8] = {}, nValues[8] = {};
};
static_assert(sizeof(Material) == 22 * 8);

// A soil as the kernels read it: the infiltration type, then eight parameters from byte 8.
struct Soil {
  std::int32_t infiltrationType = 0;
  std::int32_t unused = 0;
  double params[8] = {};
};
static_assert(sizeof(Soil) == 72);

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
  // Variable Z shapes, in the hardware's memory, and the host copy of their kinds.
  int nVarZ = 0;
  StateArray varZIds, varZTriggers, varZKinds, varZTriggerData, varZLevels, varZTimes, varZFlags, varZ1dLevels;
  std::vector<std::int32_t> varZTypeCopy;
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
inline constexpr int kKernelCount = 46;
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
    std::vector<std::uint32_t> u1, u2, u3, u4;
  } scratch;
  int nPlotOutputPoints = 0;
  std::array<double, 5> reductionScales{1, 1, 1, 1, 1};
  cuda::Context context = nullptr;
  cuda::Module module = nullptr;
  std::array<cuda::Function, kKernelCount> kernels{};
};

}  // namespace kivran::ortis
