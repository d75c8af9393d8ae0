#pragma once
// The grid solver's one model: options, hardware choice, slabs with their fields,
// input tables and the run state. Everything lives in one library-wide object.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "kivran/solver_options.h"
#include "solver_graphs.h"
#include "solver_log.h"
#include "velix_device.h"
#include "velix_field_memory.h"
#include "velix_links_state.h"
#include "velix_forcing_state.h"

namespace kivran::velix {

using real = kivran::real;

inline constexpr int kMaxSlabs = 64;
inline constexpr int kMaxMaterials = 256;
inline constexpr int kMaxSoils = 256;
inline constexpr int kMaxHydrographs = 65535;
inline constexpr int kMaxBoundaryGraphs = 253;
inline constexpr int kMaxHydrographLayers = 4;
inline constexpr int kVersionMajor = 2, kVersionMinor = 28, kVersionPatch = 0;
inline constexpr std::uint32_t kNanMarker = 0xFFFFFFFFu;
inline constexpr std::uint32_t kControlNumberCeiling = 0xFFFFFFFEu;  // saturated, never the NaN marker

// Error codes written to the last argument of the exports.
enum ErrorCode : int {
  kOk = 0,
  kFileError = 3001,
  kDriverError = 3002,
  kTooManyDevices = 3003,
  kDuplicateDevice = 3004,
  kDeviceNotFound = 3005,
  kNegativeRepeats = 3006,
  kWetDryThreshold = 3007,
  kNonNewtonian = 3008,
  kTimestepLimits = 3010,
  kGpuMemory = 3017,
  kAllocation = 3018,
  kHydrographCount = 3019,
  kTimesNotIncreasing = 3020,
  kTriggerIndex = 3021,
  kBoundaryGraphCount = 3022,
  kMaterialCount = 3023,
  kImpervious = 3024,
  kRoughness = 3025,
  kKappa = 3026,
  kRoughnessNLim = 3027,
  kSoilCount = 3028,
  kActiveValue = 3029,
  kMaterialNumber = 3030,
  kSoilNumber = 3031,
  kSoilCapacity = 3032,
  kManningsN = 3033,
  kHydrographLayers = 3034,
  kHydrographNumber = 3035,
  kHydrographWeight = 3036,
  kAreaFactor = 3037,
  kFlowWidth = 3038,
  kFormLoss = 3039,
  kStreamOrder = 3040,
  kPitCurve = 3041,
  kSeedCell = 3042,
  kUnstable = 3043,
  kLosses = 3044,
  kViscosity = 3045,
  kShallowDepths = 3048,
  kDispersion = 3049,
  kWeirFactors = 3050,
  kOther = 3999,
};

// Feature word bits.
namespace sw {
inline constexpr std::uint32_t kNanCount = 0x1, kAdaptive = 0x2, kMaxima = 0x4, kInfiltration = 0x8,
                               kMaterialLosses = 0x10, kGriddedRain = 0x20, kExternalStress = 0x40,
                               kHydrographIndex = 0x80, kHydrographWeight = 0x100, kManningsLayer = 0x200,
                               kAreaWidthLoss = 0x400, kMassBalance = 0x800, kCumulativeRain = 0x1000,
                               kTracer = 0x2000, kTimeOfMax = 0x4000, kDtMin = 0x8000, kPipes0 = 0x10000,
                               kPipes1 = 0x20000, kSx = 0x40000, kHx = 0x80000, kVarFormLoss = 0x100000,
                               kVarZ = 0x200000, kSoilImpervious = 0x400000, kSgs = 0x800000,
                               kViscosityB = 0x1000000, kBoundaryB = 0x2000000, kManningsDepthB = 0x4000000,
                               kInfilDryingB = 0x8000000, kSpatialWeir = 0x10000000,
                               kSgsManningsN = 0x20000000, kGroundwater = 0x40000000,
                               kDryFaceInertiaB = 0x80000000u;
inline constexpr std::uint32_t kAnySource = kPipes0 | kPipes1 | kSx;
}  // namespace sw

// A growable list whose storage grows by half before it would fill.
template <class T>
struct GrowArray {
  int count = 0;
  int capacity = 8;
  std::unique_ptr<T[]> data{new T[8]()};
  void push(const T& value) {
    if (count + 1 == capacity) {
      const int grown = capacity * 3 / 2;
      std::unique_ptr<T[]> bigger(new T[grown]());
      for (int i = 0; i < count; ++i) bigger[i] = data[i];
      data = std::move(bigger);
      capacity = grown;
    }
    data[count++] = value;
  }
};

using solvers::GraphRecord;
using solvers::VectorGraph;

// 22 reals per material, the layout the stages read.
struct MaterialType {
  std::array<real, 22> r{};
};
struct SoilType {
  std::int32_t infiltrationType = 0;
  std::array<real, 8> param{};
};

// Constants every stage of a slab reads (one copy per slab).
struct Constants {
  int unitsOption = 0;
  real g = real(9.81), sqrtg = real(3.132), nUnitsFactor = real(1);
  real wet = real(0.0002), dry = real(0.0001);
  int turbulenceModel = 0;
  real nutM = 0, nutC = 0;
  int nyPadded = 8, ny = 5, nx = 5;
  real dy = 1, dx = 1;
  int spatialOrder = 1;
  real HTFormLoss = 0, HTViscMult = 1, rho = 1000, shearStressH0 = 0, shearStressH1 = 1;
  real AD_kl = 0, AD_kt = 0, AD_Dw = 0;
  real tau0 = 0, muLow = 0, muHigh = 0;
  real NuLimit = 1, NcLimit = 1, NdLimit = real(0.3);
  real SGS_rMin = real(0.01);
  real maxVelCutoffDepth = 0;
  real weirC1 = 0, weirC2 = 0;
  real WuManningsLimit = 0;
  std::uint32_t switches = 0;
};

// Fields of one value per cell (see velix_field_memory.h for where they live).
using RealField = std::vector<real, FieldAllocator<real>>;
using IntField = std::vector<std::int32_t, FieldAllocator<std::int32_t>>;
using WordField = std::vector<std::uint64_t, FieldAllocator<std::uint64_t>>;

// The cell marks of one block of up to kMarkLanes cells of a row, as the face and
// cell passes take them: which cells have a 5 x 5 neighbourhood of ordinary cells
// only (open) and which one with no boundary cell (plain), and the lanes that are
// not open, in order.
inline constexpr int kMarkLanes = 128;
struct BlockMark {
  std::array<bool, kMarkLanes> open{}, plain{};
  std::array<std::uint8_t, kMarkLanes> shut{};
  int nOpen = 0;
};
// The marks of every block of a slab's rows 2 .. nx-3 (blocks of kMarkLanes cells
// from column 2; row i's block b at (i - 2) * blocks + b), formed once the slab's
// codes are in place: the codes do not change during a run. They stand for the codes
// they were formed from (codes and the slab's shape); where those differ, the passes
// form the marks themselves.
struct BlockMarks {
  std::vector<BlockMark> blocks;
  int rowBlocks = 0, nx = 0, ny = 0, pitch = 0;
  const std::int32_t* codes = nullptr;
};

// Which cells of a slab a stage computes, one bit a cell in words of 64 columns (row
// i's word w covers columns 64 w .. 64 w + 63). A cell is live when a stage may change
// it: it is wet or not at rest, its step-start and accumulator copies differ from its
// state, its fluxes or viscosity are not zero, it is a boundary cell. A dry cell at
// rest whose four neighbours are not live either, and that has no source, keeps every
// bit through a stage, so the stage leaves it out: act holds the cells that a stage
// computes (live cells and their neighbours), src the cells with a source this step.
// Each stage's combine forms the live bits anew for the cells it computed; a cell it
// left out keeps its bits, and so stays not live. Empty (or on false): every cell is
// computed.
struct ActiveCells {
  bool on = false;
  int words = 0;  // words a row
  std::vector<std::uint64_t> live, act, src;
};

// The amounts a post-process sums for each row of a slab (Slab::rowAmounts), and the
// mass balance's volumes of a step's attempt a row (Slab::rowFlows).
enum RowAccount { kStoredVolume, kInfiltratedVolume, kTracerMass, kRowAmounts };
inline constexpr int kFlowKinds = 8;

// One strip of whole grid rows with two halo rows on each side.
struct Slab {
  int nxInternal = 0, nxExternal = 0, internalOffset = 0, externalOffset = 0;
  // Whether a slab lies below or above this one (set where the rows are split; their
  // threads copy this slab's rows next to them into their halos), and room for the new
  // state of those four rows on their way to the fields (see through_copied_rows).
  bool neighbourBelow = false, neighbourAbove = false;
  std::size_t cells = 0;
  Constants k;

  // State and derived fields.
  RealField zc, zu, zv, zh, h, u, v, hy, rf, sa, sx, nut, phi2, phi4, mnu, mnv;
  IntField a, mat, streamOrder, nanCounter;
  BlockMarks marks;  // from a: formed with it (form_block_marks), cleared where it is reset
  ActiveCells activity;
  // Time integration: derivatives, step-start copies, fourth-order accumulators.
  RealField hDot, uDot, vDot, h0, u0, v0, h_, u_, v_;
  RealField copiedRows;
  // Optional fields (empty when their feature is off).
  RealField griddedSh, tauU0, tauV0, tauU1, tauV1, cr, taup, Lm0, Lm;
  RealField eMax, tMax, dtMin, ir, ci, cwt, sc, cml, dml;
  RealField areaFactor, uFlowWidth, vFlowWidth, uFormLoss, vFormLoss;
  RealField wrfu, wrfv, z_adj;
  std::array<RealField, 4> zcs;   // zc1..zc4
  std::array<RealField, 11> zus;  // zu1..zu11
  std::array<RealField, 11> zvs;  // zv1..zv11
  std::vector<RealField> tFirst, tCumulative;
  WordField hyetographIndexLayer, hyetographWeightLayer;
  std::array<real, 2> uniformShearStress{};

  RealField scratch;                        // staging for whole-slab copies
  std::vector<std::int32_t> boundaryCells;  // interior cells with a level-graph code
  // Reduction blocks of this slab and their reduced copies (f: the flow-dependent
  // boundaries' sums).
  std::array<std::uint32_t, 4> ui{};
  std::vector<float> f, fReduced;
  // The volume and mass accounts of the slab's rows, an 8-byte sum each (row i of
  // kind k at i * kinds + k): the stored volume, the infiltrated volume and the
  // tracer mass of the last post-process (RowAccount), and the mass balance's volumes
  // of the step's attempt (kFlowKinds a row). A total goes over the slabs' own rows
  // in the grid's order, so it does not depend on how the rows are split into slabs.
  std::vector<double> rowAmounts, rowFlows;
  // The last post-process left the stored volume to whoever reads it (see
  // settle_stored_volume): its rows' stored volumes are not summed.
  bool volumeLeft = false;
  std::vector<std::int64_t> iblk, iReduced;
  double computeSeconds = 0.0;
  // SX/HX links, pipe networks and variable form-loss objects.
  SlabLinks links;

  // Outputs: tracer and turbulence densities, tracked maxima, evaluation points, plot output.
  RealField b, Cb, kt, Ck;  // kt: turbulent kinetic energy per unit area
  std::vector<RealField> scalarMaximum, scalarMaximumTime, vectorMaximumU, vectorMaximumV, vectorMaximumTime;
  std::vector<std::array<std::int32_t, 64>> scalarMaximumIntBlock, vectorMaximumIntBlock;
  std::vector<std::array<real, 64>> scalarMaximumRealBlock, vectorMaximumRealBlock;
  // The tracked maxima and their times are still to be made, at their start value, when
  // the run first needs them (fill_tracked_maxima).
  bool maximaToFill = false;
  std::vector<std::int32_t> evalPointI, evalPointJ, evalPointType;
  std::vector<real> evalPointValue2;
  std::vector<std::array<real, 3>> evalPointTriple1, evalPointTriple2;
  std::vector<double> evalPointResult, slabStaging;
  std::vector<std::int32_t> poI, poJ, poType;
  std::vector<double> poValue;
  // Rainfall, source areas and the soil store (interflow across the u and v faces).
  SlabForcing forcing;
  RealField phi2ci, phi4ci;
  RealField Sb;  // tracer source of the step (with the tracer switch)
  // Transport of k and the tracer: production, tracer gradients, face fluxes,
  // derivatives and the step-start and accumulator copies of the two densities.
  RealField Pk, dcdx, dcdy, phi2k, phi4k, phi2b, phi4b, kDot, bDot, kt0, b0, kt_, b_;
  // GPU hardware: the slab's context, module and the device buffers behind its fields
  // (declared last, so it is released before the host fields it mirrors).
  SlabDevice device;
};

// How many threads a run's team may have, from what the team achieved so far (see
// pace_team). Where the host gives fewer processors than the team has threads, each
// of a step's meeting points waits for a thread that is not running, and the team
// runs many times slower than on fewer threads; the slabs then group on fewer
// threads, which never shows in the results. The team's run is judged in windows of
// at least minSteps steps and minSeconds seconds, which may span calls; a new cap
// takes effect at the next step, in a team formed anew.
struct TeamPace {
  int cap = 0;              // most threads a team may have; 0: no cap
  bool trying = false;      // the last window tried a new cap
  bool tryingFewer = false; // and that cap gave fewer threads than before
  int fallback = 0;         // the cap before that trial
  double fallbackPace = 0;  // the parallelism obtained with it
  int windowsAtCap = 0;     // judged windows since the cap last changed
  int probeAfter = 4;       // windows at a cap before more threads are tried
  int quietWindows = 0;     // windows to wait before fewer threads are tried again
  int quietAfter = 4;       // the wait after a trial of fewer threads failed
  std::uint32_t minSteps = 5;
  double minSeconds = 0.25;
  // The window so far, as folded in at each step's end and each team's end: the
  // team's wall time (outside the calls excluded), the slabs' compute in it, summed,
  // and steps.
  double windowWall = 0, windowCompute = 0;
  std::uint32_t windowSteps = 0;
  int regroups = 0;  // teams formed anew within a call, for a new cap or a grouping the spreading water outgrew
};

struct RunState {
  double t = 0.0, dt = 0.0, dtStar = 0.0, targetN = 0.0, stopTime = 0.0;
  double nextPlotOutputTime = 1e37, plotOutputInterval = 1e37;
  int plotOutputCount = 0;
  std::uint32_t iStep = 0, attempts = 0, repeatsInstability = 0, repeatsControl = 0, rowsWritten = 0;
  double Eff = 1.0, sumDt = 0.0, sumWeightedDt = 0.0;
  TeamPace teamPace;
  double maxNu = 0, maxNc = 0, maxNd = 0;
  std::uint32_t wetCells = 0;
  double storedVolume = 0, infiltratedVolume = 0, tracerTotal = 0;
  // storedVolume is still to be summed from the slabs' state (settle_stored_volume).
  bool volumeStale = false;
  std::array<double, 8> stepVolumes{};
  std::array<double, 8> massTotals{};
  std::array<double, 4> linkTotals{};
  double tMaxUpdated = 0.0;
  int repeatFlag = 0;
  bool materialsAdded = false;
  std::array<double, 3> boundaryScale{1.0, 1.0, 1.0};
  // An accepted step forms the viscosity of its state before it moves the mixing length on:
  // the state's viscosity is then of Lm0, not of Lm.
  bool viscosityOfLm0 = false;
};

struct Model {
  // Library frame.
  solvers::LogChannel log;
  std::FILE* historyFile = nullptr;
  bool initialised = false;
  bool preRunDone = false;

  // Hardware.
  int nCudaDevices = 0;
  std::array<int, kMaxSlabs> cudaDeviceOrdinals{};
  std::array<int, kMaxSlabs> cudaDeviceHandles{};
  int hardware = 1;
  int nDevices = 1;
  std::array<int, kMaxSlabs> deviceIds{};
  std::array<double, kMaxSlabs> slabFractions{1.0};
  bool peerAccessAllowed = false;
  std::array<int, kMaxSlabs> selectedDevices{};  // driver handle of each slab's device
  bool peerAccessEnabled = false;

  // Options: as given, then the values read from them.
  solver_options::GridOptions<real> options{};
  int verbose = 0, ny = 0, nyPadded = 0, nx = 0, nCells = 0, temporalScheme = 1, displayInterval = 0;
  int timestepRepeats = 0, nDepthThresholds = 0, nPlotOutputTimes = 0, nScalarMaximum = 0, nVectorMaximum = 0;
  int n1dNodes = 0, SGSInfilApproach = 0, SGSNegRFApproach = 0, SGSHazardDepthApproach = 0;
  double startTime = 0.0, timestep = 1.0, controlNumberFactor = 0.0, timestepMinimum = 0.0;
  double timestepMaximum = 1e37, saMinimumDepth = 0.0, tsOutputStart = 1e37, tsOutputInterval = 1e37;
  double shearStressTime0 = -2.0, shearStressTime1 = -1.0, evapoTranspirationFactor = 0.0;
  std::uint32_t switches = 0;
  Constants k;                 // whole-model constants; each slab copies them with its own row count
  const char* unitText = "m";  // "m" or "ft" in echo lines

  std::vector<Slab> slabs;
  int teamThreads = 1;  // threads of the last team of slabs
  // Set by every call into the library that may change the slabs' fields between run
  // calls: the next run call then forms its active cells anew (reset_active_cells).
  bool activeCellsStale = true;

  // Whole-model host arrays. The cell codes, stream orders and hydrograph layers are read
  // only by the pre-run, which copies them into the slabs: a complete pre-run releases
  // them (hostListsReleased), and an input or pre-run after it takes them back from the
  // slabs first (restore_host_lists).
  std::vector<std::int32_t> cellCodes, hostStreamOrder;
  std::vector<std::uint64_t> hostHydrographIndex, hostHydrographWeights;
  bool hostListsReleased = false;
  std::vector<std::int32_t> hazardThresholdIndex;
  std::vector<real> hazardThreshold;
  int nHydrographIndexLayers = 0, nHydrographWeightLayers = 0;

  // Input tables.
  std::vector<MaterialType> materialTypes = std::vector<MaterialType>(kMaxMaterials);
  std::vector<SoilType> soilTypes = std::vector<SoilType>(kMaxSoils);
  int nMaterialTypes = 0, nSoilTypes = 0;
  bool depthVaryingMaterials = false;
  std::vector<GraphRecord> hydrographs, tracergraphs, boundaryLevelGraphs, boundaryTracerGraphs;
  std::unique_ptr<VectorGraph> uniformShearStressGraph;

  // Evaluation-group counts (groups are added by a later input family).
  GrowArray<std::int32_t> evalGroupNPoints;
  std::vector<double> evalGroupValue;

  // Outputs: registered maxima, evaluation groups and their points, plot output.
  int nScalarMaximumAdded = 0, nVectorMaximumAdded = 0;
  GrowArray<std::int32_t> evalGroupReduction, evalPointI, evalPointJ, evalPointType;
  GrowArray<real> evalPointWeight, evalPointValue2;
  GrowArray<std::array<real, 3>> evalPointTriple1, evalPointTriple2;
  std::vector<std::int32_t> evalGroupPointIndex;
  int npoPoints = 0;

  // Boundary tables shared by all slabs on CPU hardware.
  std::array<std::int32_t, 256> boundaryTypes{};
  std::array<real, 256> boundaryData1{}, boundaryData2{}, boundaryTracerData{};

  RunState run;
  // SX/HX links, pit curves, pipe networks and variable form-loss objects.
  LinkTables links;
  // Rainfall, source areas, infiltration and variable elevation shapes.
  ForcingTables forcing;
};

Model& model();

// The slabs' compute seconds so far (their timed passes), summed.
inline double summed_compute(const Model& m) {
  double total = 0.0;
  for (const Slab& sl : m.slabs) total += sl.computeSeconds;
  return total;
}

}  // namespace kivran::velix
