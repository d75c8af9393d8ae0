#pragma once
// The one model of the GPU library: every export works on this library-wide state; there
// is no model handle. The fields come in groups: the log, the hardware and its devices (kept
// from model to model), the model description that initialisation reads from the option
// arrays, the run counters, the host layers and input tables, and one handle per slab for
// every per-device field (host memory on CPU hardware).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kivran/real.h"
#include "solver_log.h"

namespace kivran::gpu {

using kivran::real;

inline constexpr int kMaxDevices = 16;
inline constexpr int kMaxTypes = 255;           // material and soil records
inline constexpr int kMaxHydrographs = 65535;
inline constexpr int kMaxBoundaryLevelGraphs = 254;
inline constexpr int kMaxHyetographLayers = 4;
inline constexpr std::size_t kHyetographTableBytes = 524288;
inline constexpr std::size_t kBoundaryTypeBytes = 1024;
inline constexpr std::size_t kBoundaryDataBytes = 2048;
inline constexpr std::size_t kReductionBlockBytes = 4096;
inline constexpr std::uint32_t kSeedStreamOrder = 65535;
inline constexpr int kKernelSlots = 24;    // room for the device code's kernels
inline constexpr int kConstantSlots = 48;  // and its constants

// The switch word: bits from the integer options, then bits the input exports set.
enum Switch : std::uint32_t {
  kNanCounting = 0x1,
  kAdaptiveStep = 0x2,
  kStoreMaxima = 0x4,
  kInfiltration = 0x8,
  kGriddedRainfall = 0x10,
  kHyetographIndex = 0x20,
  kHyetographWeight = 0x40,
  kGriddedManningsN = 0x80,
  kFactorLayers = 0x100,
  kDepthControl = 0x200,
  kHazardUH = 0x400,
  kHazardUAndH = 0x800,
  kHistoricViscosity = 0x1000,
  kPipeNetwork0 = 0x2000,
  kPipeNetwork1 = 0x4000,
  kExternalSources = 0x8000,
  kVarFormLoss = 0x10000,
  kVarZ = 0x20000,
  kEddyViscosity = 0x40000,
};

// A growable array: starts with room for 8 and, when an append would fill the last slot,
// grows by half (8, 12, 18, 27 ...), so one slot is always free.
template <class T>
class GpuGrowArray {
 public:
  GpuGrowArray() : storage_(kStart) {}
  void append(T value) {
    if (count_ + 1 == capacity()) storage_.resize(storage_.size() * 3 / 2);
    storage_[static_cast<std::size_t>(count_)] = value;
    ++count_;
  }
  int count() const { return count_; }
  int capacity() const { return static_cast<int>(storage_.size()); }
  const T* data() const { return storage_.data(); }
  T operator[](int k) const { return storage_[static_cast<std::size_t>(k)]; }
  // Empty again with the storage it started with.
  void reset() {
    count_ = 0;
    storage_.assign(kStart, T{});
  }

 private:
  static constexpr std::size_t kStart = 8;
  int count_ = 0;
  std::vector<T> storage_;
};

// A material: impervious fraction, Manning's n (negative: the depth table; with a roughness
// height the lower limit), roughness height and its law's coefficient, the depth table.
struct MaterialType {
  real fractionImpervious, manningsN, roughnessHeight, kappa;
  real hTable[8], nTable[8];
};
// A soil: its infiltration kind 0 to 3 and eight parameters.
struct SoilType {
  std::int32_t infiltrationType;
  real param[8];
};

// A time series (hydrograph or boundary level graph), optionally waiting for an evaluation
// group's value to cross a threshold; its times then count from that moment.
struct TimeSeries {
  int gpu_bc_type = 0;
  int interpolationType = 2;  // 1 step, 2 linear
  std::vector<real> tData, data;
  int triggerIndex = -1;  // 0-based evaluation group; negative: none
  int triggerDirection = 0;
  real triggerValue = 0;
  bool triggered = true;
  int segment = 0;
  int nPoints() const { return static_cast<int>(tData.size()); }
};

// A depth-discharge curve of pits.
struct PitDischargeCurve {
  std::vector<real> depths, flows;
};

// A lumped pipe network: its pits (kept in descending priority) then its outlets, one entry
// per node in each parallel array, with the histories recorded at plot output times.
struct PipeNetwork1 {
  std::int32_t networkId = 0;
  int nPits = 0;
  real outletCapacity = 0;
  std::vector<std::int32_t> nodeId, curve;
  std::vector<real> groundLevelSum, count, capacity, priority;
  std::vector<std::vector<std::int32_t>> cells;
  std::vector<real> depthSum, wetDepthSum, meanDepth, flow, minFlow, minFlowTime, maxFlow, maxFlowTime;
  std::vector<real> depthHistory, flowHistory;
  int nodes() const { return static_cast<int>(nodeId.size()); }
};

// Per-device fields, in the order the release frees them.
enum Field : int {
  fz, fh, fu, fv, fa, fso, fci, fsc, fcwt, fsh, fmn,
  fuMax, fvMax, feMax, ftMax, fUHMax, fUMax, fHMax, fnanCounter,
  fhyetographType, fhyetographSource1, fhyetographSource2, fhyetographIndexLayer, fhyetographWeightLayer,
  fareaFactor, fuFlowWidth, fvFlowWidth, fuFormLoss, fvFormLoss,
  fboundaryLevelGraphTypes, fboundaryLevelGraphData, fmaterialTypes, fsoilTypes,
  fhDot, fuDot, fvDot, fciDot, fh0, fu0, fv0, fci0, fh_, fu_, fv_, fci_,
  fdataReductionBlock,
  fevalPointJ, fevalPointI, fevalPointTypes, fevalPointValues,
  fpoJ, fpoI, fpoTypes, fpoValues,
  fpn0a, fpn0b, fpn0c, fpn0d,
  fpn1a, fpn1b, fpn1c, fpn1d,
  fexta, fextb, fextc, fextd,
  fvarZ_m, fvarZ_n, fvarZ_type, fvarZ_tv, fvarZ_z, fvarZ_t,
  fvarFC_m, fvarFC_n, fvarFC_type, fvarFC_h, fvarFC_ad, fvarFC_fl,
  kFieldCount
};

// What the kernels of one device read: the model's values and the handles of its fields
// (on CPU hardware an ordinary host copy).
struct DeviceConstants {
  int unitsOption = 0;
  real g = 0, wetDepthThreshold = 0, nutM = 0, nutC = 0;
  int nyPadded = 0, ny = 0, nx = 0;
  real dy = 0, dx = 0, uLimit = 0;
  int spatialOrder = 0;
  real HTFormLoss = 0, HTViscMult = 0;
  std::uint32_t UKFLUDF = 0, switches = 0;
  std::int32_t* nanCounter = nullptr;
  std::uint32_t* a = nullptr;
  real *z = nullptr, *sc = nullptr, *sh = nullptr, *mn = nullptr;
  std::uint64_t* hyetographIndexLayer = nullptr;
  std::uint32_t* hyetographWeightLayer = nullptr;
  std::uint16_t *areaFactor = nullptr, *uFlowWidth = nullptr, *vFlowWidth = nullptr, *uFormLoss = nullptr,
                *vFormLoss = nullptr;
  std::int32_t* boundaryLevelGraphTypes = nullptr;
  real* boundaryLevelGraphData = nullptr;
  MaterialType* materialTypes = nullptr;
  SoilType* soilTypes = nullptr;
  std::int32_t *varFC_m = nullptr, *varFC_n = nullptr, *varFC_type = nullptr;
  real *varFC_h = nullptr, *varFC_ad = nullptr, *varFC_fl = nullptr;
  std::int32_t *varZ_m = nullptr, *varZ_n = nullptr, *varZ_type = nullptr;
  real *varZ_tv = nullptr, *varZ_z = nullptr, *varZ_t = nullptr;
};

struct GpuModelState {
  // Log: the file named by the engine, opened during a call only.
  solvers::LogChannel log;

  // Hardware and devices, kept from model to model.
  int hardware = 0;  // 1 CPU, 2 GPU
  int hardwareInUse = 0;  // the hardware the model's fields are on (0: no model)
  int nCudaDevices = 0;
  int availableDevices[kMaxDevices] = {};
  int nDevices = 0;
  int deviceIds[kMaxDevices] = {};
  int cpuBlockSize = 0;
  unsigned blockSize[3] = {16, 16, 1};
  unsigned gridSize[kMaxDevices][3];

  // Model description, read by initialisation.
  int outputFlags = 0, unitsOption = 0;
  real g = 0;
  int ny = 0, nyPadded = 0, nx = 0, nCells = 0;
  int spatialScheme = 0, temporalScheme = 0, displayInterval = 0, maxStepRetries = 0, spatialOrder = 0;
  std::uint32_t switches = 0;
  int nDepthThresholds = 0, nPlotOutputTimes = 0;
  real wetDepthThreshold = 0, nutM = 0, nutC = 0, dy = 0, dx = 0, startTime = 0, dtStar_ = 0, targetN = 0,
       uLimit = 0, floodDepthThreshold = 0, plotOutputStart = 0, plotOutputInterval = 0, HTFormLoss = 0,
       HTViscMult = 0;
  int nxInternal_[kMaxDevices] = {}, nxExternal_[kMaxDevices] = {}, deviceInternalOffset_[kMaxDevices] = {},
      deviceExternalOffset_[kMaxDevices] = {}, nCellsInternal[kMaxDevices] = {}, nCellsExternal[kMaxDevices] = {};

  // Flags.
  bool initialised = false, preRunDone = false;

  // Run counters.
  int iStep = 0, displayLineCount = 0, nRepeatedSteps = 0, nPlotOutputsDone = 0;
  real timeOfLastMaximum = 0, dt_ = 0, nextPlotOutputTime = 0, tLocal_ = 0;
  real prevMaxNu = 0, prevMaxNc = 0, prevMaxNd = 0, prevMaxNh = 0;
  long long nWet = 0;
  // Host tables a run refreshes every step (sized once, at the first run).
  std::vector<real> hydrographSource1, hydrographSource2, boundaryLevels;
  std::vector<std::uint32_t> reductionCopy;  // kReductionBlockBytes / 4 per device

  // Host buffers and layers (index row * ny + position).
  std::vector<unsigned char> stagingBuffer;
  std::vector<std::uint32_t> cellCodes;
  std::vector<std::uint32_t> streamOrder;
  std::vector<std::uint64_t> hyetographIndexMap;
  int nHyetographIndexLayers = 0;
  std::vector<std::uint32_t> hyetographWeightMap;
  int nHyetographWeightLayers = 0;
  std::vector<real> depthThresholds;
  std::vector<void*> tFirst, tCum;  // threshold t, slab d at t * nDevices + d

  // Input tables.
  MaterialType materialTypes[kMaxTypes] = {};
  int nMaterialTypes = 0;
  SoilType soilTypes[kMaxTypes] = {};
  int nSoilTypes = 0;
  std::vector<TimeSeries> hydrographs;
  std::vector<TimeSeries> boundaryLevelGraphs;
  GpuGrowArray<std::int32_t> evaluationGroupSizes, evaluationGroupModes, evaluationPointJ, evaluationPointI,
      evaluationPointTypes;
  std::vector<std::int32_t> streamCellCounts;
  std::vector<real> evaluationGroupValues;
  int nPlotOutputPoints = 0, nVarFC = 0, nVarZ = 0;

  // Point networks: pits and drains (type 0), lumped networks (type 1), external sources
  // (type 2), with the host arrays their exchanges fill every step.
  std::vector<PitDischargeCurve> pitDischargeCurves;
  int nPipeNetwork0Points = 0, nPipeNetwork1Points = 0, nExternalSources = 0;
  std::vector<std::int32_t> pipeNetwork0Host, pipeNetwork1Host;
  std::vector<PipeNetwork1> pipeNetworks1;
  std::vector<real> pointDepths, pointFlows;

  // The UK hazard word, kept from model to model until set again.
  std::uint32_t ukHazardWord = 0;

  // Set by the cell layers.
  int nActiveCells = 0;
  double volume = 0, volumeScale = 0;

  // Bytes per slab cell the model's fields take (the memory check on a device).
  std::size_t memoryPerCell = 0;

  // Per-device fields and constants, one of each per slab.
  void* fields[kMaxDevices][kFieldCount] = {};
  DeviceConstants dc[kMaxDevices];
  // On GPU hardware, what each slab holds on its device: the context, the library's device
  // code loaded into it, its kernels and the addresses of its constants.
  struct SlabDevice {
    void* context = nullptr;
    void* module = nullptr;
    void* kernels[kKernelSlots] = {};
    unsigned long long constants[kConstantSlots] = {};
  };
  SlabDevice device[kMaxDevices];
  // Host copies of the point values a slab's kernels extract (plot output, evaluation
  // points, network depths), sized with their points.
  std::vector<real> pointValues, pointValuesSlab;

  // Heap allocations of the fields still held, and the allocation a test makes fail.
  int liveAllocations = 0;
  int failAllocation = 0;  // 1: the next one fails; 0: none

  GpuModelState();
  int nHydrographs() const { return static_cast<int>(hydrographs.size()); }
  int nBoundaryLevelGraphs() const { return static_cast<int>(boundaryLevelGraphs.size()); }
  int nEvaluationGroups() const { return evaluationGroupSizes.count(); }
  template <class T>
  T* field(int d, Field f) const {
    return static_cast<T*>(fields[d][f]);
  }
};

GpuModelState& gpu_state();

// Room in the host point value buffers for n points.
inline void reserve_point_values(GpuModelState& s, int n) {
  const std::size_t want = static_cast<std::size_t>(n > 0 ? n : 0);
  if (s.pointValues.size() < want) s.pointValues.assign(want, real(0)), s.pointValuesSlab.assign(want, real(0));
}

// Allocation, copies and release of one slab's memory by the hardware in use: the heap on
// CPU hardware, device memory of the current device (its slab's context made current by
// the caller) on GPU hardware, where a handle is a device address. A failed allocation
// gives none (nullptr); an allocation starts zeroed. Every copy is synchronous.
void* hardware_malloc(std::size_t bytes);
void hardware_free(void* handle);
void copy_to_device(void* to, const void* from, std::size_t bytes);
void copy_to_host(void* to, const void* from, std::size_t bytes);
void copy_on_device(void* to, const void* from, std::size_t bytes);
// A handle moved on by a number of bytes (a field's row).
inline void* at_byte(void* handle, std::size_t bytes) { return static_cast<unsigned char*>(handle) + bytes; }
// The next allocations succeed until the one of that number (1 the next), which fails.
void fail_allocation_for_test(int number);

}  // namespace kivran::gpu
