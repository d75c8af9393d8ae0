#pragma once
// The solver half of the quadtree library: what a run keeps between the engine's calls,
// from the log file to the chosen hardware. One instance per loaded library.

#include <array>
#include <cstdint>
#include <cstdio>

#include "cuda_driver.h"
#include "ortis_model.h"
#include "solver_log.h"

namespace kivran::ortis {

// Result codes of the solver exports (0 success).
enum OrtisErrorCode : std::int32_t {
  kOk = 0,
  kFileError = 3001,
  kDriverError = 3002,
  kDeviceCount = 3003,
  kDeviceNotListed = 3005,
  kUnstable = 3006,
  kNonNewtonian = 3008,
  kTimestepLimits = 3010,
  kDeviceMemory = 3017,
  kAllocation = 3018,
  kSoilNumber = 3031,
  kSoilCapacity = 3032,
  kAreaFactor = 3037,
  kWidthFactor = 3038,
  kFormLossFactor = 3039,
  kPitCurve = 3041,
  kViscosity = 3045,
  kWindWaveDepths = 3048,
  kDispersion = 3049,
  kWeirFactors = 3050,
  kSolverOther = 3999,
};

// Hardware options.
inline constexpr std::int32_t kCpu = 1, kGpu = 2;
inline constexpr int kMaxDevices = 8;

struct SolverState {
  solvers::LogChannel log;
  std::FILE* history = nullptr;
  // Listed devices: driver ordinals and handles.
  int nDevices = 0;
  std::array<int, kMaxDevices> deviceOrdinals{};
  std::array<cuda::Device, kMaxDevices> deviceHandles{};
  // The hardware asked for: CPU threads, or the one device and its handle.
  std::int32_t hardware = kCpu;
  int nThreads = 1;
  int nRequested = 0;
  int requestedOrdinal = -1;
  cuda::Device requestedHandle = 0;
  bool initialised = false;
  bool preRun = false;
  // The model of the run, from initialisation to finalise.
  Model m;
};

SolverState& solver();

}  // namespace kivran::ortis
