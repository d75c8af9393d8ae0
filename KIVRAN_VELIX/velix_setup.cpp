// Library frame, hardware choice and model initialisation.

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "cuda_driver.h"
#include "kivran/module_reset.h"
#include "kivran/solver_options.h"
#include "solver_devices.h"
#include "solver_units.h"
#include "velix_api.h"
#include "velix_log.h"
#include "velix_outputs.h"

namespace kivran::velix {

namespace opt = solver_options;

Model& model() {
  static Model m;
  return m;
}

// A model a test left initialised (or its files open) would refuse the next test's set-up.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  Model& m = model();
  for (std::FILE* f : {m.log.file, m.historyFile})
    if (f != nullptr) std::fclose(f);
  m = Model{};
});

void set_log_filename(const char* name, std::size_t length) {
  solvers::name_log_file(model().log, name, length, kFileError);
}

void set_timestep_history_filename(const char* name, std::size_t length) {
  Model& m = model();
  solvers::name_history_file(m.log, m.historyFile, name, length, kFileError);
}

void dll_version(int* major, int* minor, int* patch) {
  open_log();
  *major = kVersionMajor;
  *minor = kVersionMinor;
  *patch = kVersionPatch;
  log_line("VELIX version %i.%i.%i (%s %s) - %s - win64", kVersionMajor, kVersionMinor, kVersionPatch,
           __DATE__, __TIME__, solvers::kPrecisionText);
  close_log();
}

void check_gpus(int* count) {
  Model& m = model();
  m.nCudaDevices = 0;
  *count = 0;
  open_log();
  m.nCudaDevices = solvers::list_cuda_devices(m.log, kMaxSlabs, m.cudaDeviceOrdinals.data(),
                                              m.cudaDeviceHandles.data(), kDriverError, nullptr);
  *count = m.nCudaDevices;
  close_log();
}

void set_hardware(int hardware, int count, int peer, const int* ids, const double* weights, int* err) {
  Model& m = model();
  Frame frame(err);
  m.hardware = hardware;
  // A slab count below 1 would leave no slab to hold the grid: refused for either hardware.
  if (count < 1) {
    frame.fail(kOther, "ERROR %i: number devices requested less than 1", kOther);
    return;
  }
  int n = count;
  if (n > kMaxSlabs) {
    n = kMaxSlabs;
    log_line("Setting CPU Threads to software limit of %i", kMaxSlabs);
  }
  m.nDevices = n;
  double sum = 0.0;
  for (int s = 0; s < n; ++s) {
    m.deviceIds[s] = ids ? ids[s] : s;
    sum += weights ? weights[s] : 0.0;
  }
  for (int s = 0; s < n; ++s) m.slabFractions[s] = sum > 0.0 ? weights[s] / sum : 1.0 / n;
  omp_set_num_threads(n);
  if (hardware == 1) {
    log_line("Hardware option = CPU, CPU Threads = %i", n);
  } else if (hardware == 2) {
    log_line("Hardware option = GPU");
    if (n > m.nCudaDevices) {
      frame.fail(kTooManyDevices, "ERROR %i: nDevices requested, %i, exceeds nCudaDevices, %i.",
                 kTooManyDevices, n, m.nCudaDevices);
      return;
    }
    for (int a = 0; a < n; ++a)
      for (int b = a + 1; b < n; ++b)
        if (m.deviceIds[a] == m.deviceIds[b]) {
          frame.fail(kDuplicateDevice, "ERROR %i: duplicate deviceIds requested", kDuplicateDevice);
          return;
        }
    for (int slab = 0; slab < n; ++slab) {
      const int id = m.deviceIds[static_cast<std::size_t>(slab)];
      const int* first = m.cudaDeviceOrdinals.data();
      const int* end = first + m.nCudaDevices;
      if (std::find(first, end, id) == end) {
        frame.fail(kDeviceNotFound, "ERROR %i: Requested device %i not found in available device list",
                   kDeviceNotFound, id);
        return;
      }
      m.selectedDevices[static_cast<std::size_t>(slab)] =
          m.cudaDeviceHandles[static_cast<std::size_t>(std::find(first, end, id) - first)];
      log_line("Requested device %i found in available device list", id);
    }
  } else {
    frame.fail(kOther, "ERROR %i: unkown hardware option = %i", kOther, hardware);
    return;
  }
  m.peerAccessAllowed = peer > 0;
  log_line(m.peerAccessAllowed ? "Peer to peer access allowed" : "Peer to peer access disallowed");
}

const char* format_model_time(double t) {
  static char text[32];
  const double a = std::fabs(t) + 0.4999;
  const int h = static_cast<int>(std::floor(a / 3600.0));
  const int mi = static_cast<int>(std::floor((a - 3600.0 * h) / 60.0));
  const int s = static_cast<int>(std::floor(a - 3600.0 * h - 60.0 * mi));
  std::snprintf(text, sizeof text, t < 0 ? "-%3i:%02i:%02i" : "%4i:%02i:%02i", h, mi, s);
  return text;
}

namespace {

// The integer options: the grid, the schemes and the switches; returns the first failing code.
int read_int_options(Model& m, Frame& frame) {
  const auto& io = m.intOptions;
  Constants& k = m.k;
  auto on = [](int v) { return v > 0; };
  auto flag = [&](int index, std::uint32_t bit) {
    if (on(io[index])) m.switches |= bit;
    log_line("%s", opt::switch_line(index, on(io[index])));
  };

  m.verbose = io[opt::kVerbose];
  if (m.verbose > 0) log_line("Verbose == %u", static_cast<unsigned>(m.verbose));
  k.unitsOption = io[opt::kUnits];
  solvers::Units units;
  const bool known = solvers::units_of(io[opt::kUnits], units);
  k.g = units.g;
  k.nUnitsFactor = units.nUnitsFactor;
  if (!known) return frame.fail(kOther, "ERROR %i: Unknown units option %i", kOther, io[opt::kUnits]);
  m.unitText = units.text;
  k.sqrtg = std::sqrt(k.g);
  log_line("Setting units to [%s s]", m.unitText);
  m.ny = io[opt::kGridNy];
  if (m.ny < 5) return frame.fail(kOther, "ERROR %i: ny must be >= 5", kOther);
  m.nyPadded = ((m.ny - 1) / 8) * 8 + 8;
  log_line("Setting ny == %i", m.ny);
  if (m.nyPadded != m.ny) log_line("Padding ny to %i", m.nyPadded);
  m.nx = io[opt::kGridNx];
  if (m.nx < 5) return frame.fail(kOther, "ERROR %i: nx must be >= 5", kOther);
  m.nCells = m.nx * m.ny;
  log_line("Setting nx == %i", m.nx);
  log_line("Selecting spatial scheme %i", io[opt::kSpatialScheme]);
  if (io[opt::kSpatialScheme] != 3)
    return frame.fail(kOther, "ERROR %i: Unknown spatial scheme %i", kOther, io[opt::kSpatialScheme]);
  m.temporalScheme = io[opt::kTemporalScheme];
  if (io[opt::kTemporalScheme] == 1)
    log_line("VELIX Temporal Scheme == 1: first order time integration");
  else if (io[opt::kTemporalScheme] == 2)
    log_line("VELIX Temporal Scheme == 2: second order time integration");
  else if (io[opt::kTemporalScheme] == 4)
    log_line("VELIX Temporal Scheme == 4: fourth order time integration");
  else
    return frame.fail(kOther, "ERROR %i: Unknown VELIX Temporal Scheme %i", kOther, io[opt::kTemporalScheme]);
  m.displayInterval = io[opt::kDisplayInterval];
  log_line("Screen/Log Display Interval == %i", io[opt::kDisplayInterval]);
  m.timestepRepeats = io[opt::kTimestepRepeats];
  log_line("Timestep Repeats == %i", io[opt::kTimestepRepeats]);
  if (io[opt::kTimestepRepeats] < 0)
    return frame.fail(kNegativeRepeats, "ERROR %i: Timestep Repeats >= 0", kNegativeRepeats);
  k.spatialOrder = io[opt::kSpatialOrder];
  if (io[opt::kSpatialOrder] == 1)
    log_line("Solution Scheme == VELIX 1st (upwind)");
  else if (io[opt::kSpatialOrder] == 2)
    log_line("Solution Scheme == VELIX 2nd");
  else
    return frame.fail(kOther, "ERROR %i: Unknown spatial interpolation %i", kOther, io[opt::kSpatialOrder]);
  flag(opt::kNanCount, sw::kNanCount);
  flag(opt::kAdaptive, sw::kAdaptive);
  flag(opt::kStoreMaximums, sw::kMaxima);
  flag(opt::kInfiltration, sw::kInfiltration);
  flag(opt::kGriddedRain, sw::kGriddedRain);
  flag(opt::kHydrographIndexing, sw::kHydrographIndex);
  flag(opt::kHydrographWeighting, sw::kHydrographWeight);
  flag(opt::kExternalStress, sw::kExternalStress);
  flag(opt::kAreaWidthLoss, sw::kAreaWidthLoss);
  flag(opt::kMassBalance, sw::kMassBalance);
  flag(opt::kMaterialLosses, sw::kMaterialLosses);
  m.nDepthThresholds = std::max(io[opt::kTimeCutoffs], 0);
  log_line("Number Time Output Cutoff Thresholds == %i", io[opt::kTimeCutoffs]);
  flag(opt::kCumulativeRain, sw::kCumulativeRain);
  m.nPlotOutputTimes = io[opt::kPlotOutputTimes];
  log_line("Number plot output times == %u (Start Time Series Output, Time Series Output Interval)",
           static_cast<unsigned>(io[opt::kPlotOutputTimes]));
  if (on(io[opt::kGridTracer])) m.switches |= sw::kTracer;
  k.turbulenceModel = io[opt::kViscosityFormulation];
  static const char* const kViscosityNames[] = {"Smagorinsky", "Wu", "Prandtl", "Non-Newtonian"};
  if (io[opt::kViscosityFormulation] < 0 || io[opt::kViscosityFormulation] > 3)
    return frame.fail(kViscosity, "ERROR %i:Unknown viscosity formulation %i", kViscosity,
                      io[opt::kViscosityFormulation]);
  log_line("Viscosity formulation == %s", kViscosityNames[io[opt::kViscosityFormulation]]);
  m.nScalarMaximum = std::max(io[opt::kScalarMaxima], 0);
  log_line("Allowing for tracking of %i scalar maximum fields", io[opt::kScalarMaxima]);
  m.nVectorMaximum = std::max(io[opt::kVectorMaxima], 0);
  log_line("Allowing for tracking of %i vector maximum fields", io[opt::kVectorMaxima]);
  flag(opt::kTimeOfMaximum, sw::kTimeOfMax);
  flag(opt::kMinimumDt, sw::kDtMin);
  m.n1dNodes = io[opt::kOneDNodes];
  log_line("Number of JOLDA 1D nodes == %i", io[opt::kOneDNodes]);
  flag(opt::kSoilImpervious, sw::kSoilImpervious);
  flag(opt::kSgs, sw::kSgs);
  auto method = [&](int index, std::uint32_t bit) {
    if (io[index] != 0) m.switches |= bit;
    log_line("%s", opt::switch_line(index, io[index] != 0));
  };
  method(opt::kViscosityApproach, sw::kViscosityB);
  method(opt::kBoundaryApproach, sw::kBoundaryB);
  method(opt::kManningsDepthApproach, sw::kManningsDepthB);
  if (int e =
          opt::take_sgs_area_approaches(io, kOther, frame, log_line, m.SGSInfilApproach, m.SGSNegRFApproach))
    return e;
  method(opt::kInfiltrationDryingApproach, sw::kInfilDryingB);
  if (io[opt::kSpatialWeirFactors] == 1) m.switches |= sw::kSpatialWeir;
  method(opt::kGroundwaterAdvection, sw::kGroundwater);
  std::uint32_t packed = 0;
  if (!opt::pack_sgs_hazard_approach(io[opt::kSgsHazardDepthApproach], packed))
    return frame.fail(kOther, "ERROR %i: SGS hazard depth approach %i unknown", kOther,
                      io[opt::kSgsHazardDepthApproach]);
  m.SGSHazardDepthApproach = static_cast<int>(packed);
  log_line("%s", opt::sgs_depth_line(packed));
  log_line("%s", opt::sgs_velocity_line(packed));
  method(opt::kDryFaceInertiaApproach, sw::kDryFaceInertiaB);
  return kOk;
}

// The real options: depths, cell size, times, coefficients and limits; returns the first
// failing code.
int read_real_options(Model& m, Frame& frame) {
  const auto& io = m.intOptions;
  const auto& ro = m.realOptions;
  Constants& k = m.k;
  const char* unit = m.unitText;
  k.wet = ro[opt::kWetDryDepth];
  log_line("Cell Wet/Dry Depth == %g %s", static_cast<double>(ro[opt::kWetDryDepth]), unit);
  if (ro[opt::kWetDryDepth] < real(0.0001))
    return frame.fail(kWetDryThreshold, "ERROR %i: Wet/dry depth threshold must be >= 0.0001",
                      kWetDryThreshold);
  k.dry = k.wet - real(0.0001);
  k.nutM = ro[opt::kViscosity1];
  k.nutC = ro[opt::kViscosity2];
  log_line("Viscosity Coefficients == %g %g", static_cast<double>(ro[opt::kViscosity1]),
           static_cast<double>(ro[opt::kViscosity2]));
  k.dy = ro[opt::kCellDy];
  k.dx = ro[opt::kCellDx];
  log_line("Cell Size == %g x %g %s", static_cast<double>(ro[opt::kCellDy]),
           static_cast<double>(ro[opt::kCellDx]), unit);
  m.startTime = static_cast<double>(ro[opt::kStartTime]);
  m.run.t = m.startTime;
  m.shearStressTime0 = m.startTime - 2.0;
  m.shearStressTime1 = m.startTime - 1.0;
  log_line("Start Time = %s", format_model_time(m.startTime));
  m.timestep = static_cast<double>(ro[opt::kTimestep]);
  log_line("Timestep == %g", m.timestep);
  m.controlNumberFactor = static_cast<double>(ro[opt::kControlNumberFactor]);
  log_line("Control Number Factor == %g", m.controlNumberFactor);
  m.timestepMinimum = static_cast<double>(ro[opt::kTimestepMinimum]);
  log_line("Timestep Minimum == %g s", m.timestepMinimum);
  if (m.timestepMinimum > m.timestep)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Minimum must be <= Timestep", kTimestepLimits);
  m.saMinimumDepth = static_cast<double>(ro[opt::kSaMinimumDepth]);
  log_line("SA Minimum Depth == %g %s", m.saMinimumDepth, unit);
  if (m.nPlotOutputTimes >= 1) {
    m.tsOutputStart = static_cast<double>(ro[opt::kPlotOutputStart]);
    m.tsOutputInterval = static_cast<double>(ro[opt::kPlotOutputInterval]);
    log_line("Start Time Series Output    == %s", format_model_time(m.tsOutputStart));
    log_line("Time Series Output Interval == %g", m.tsOutputInterval);
  } else {
    m.tsOutputStart = m.tsOutputInterval = 1e37;
  }
  k.HTFormLoss = ro[opt::kHtFormLoss];
  if (ro[opt::kHtFormLoss] > real(0))
    log_line("HT boundary form loss == %g", static_cast<double>(ro[opt::kHtFormLoss]));
  k.HTViscMult = ro[opt::kBoundaryViscosityFactor];
  log_line("Boundary Viscosity Factor == %g", static_cast<double>(ro[opt::kBoundaryViscosityFactor]));
  k.rho = ro[opt::kWaterDensity];
  log_line(io[opt::kUnits] == 1 ? "Density of water == %g slugs/ft^3" : "Density of water == %g kg/m^3",
           static_cast<double>(ro[opt::kWaterDensity]));
  k.shearStressH0 = ro[opt::kStressDepth0];
  k.shearStressH1 = ro[opt::kStressDepth1];
  log_line("Wind/Wave Shallow Depths == %g %g", static_cast<double>(ro[opt::kStressDepth0]),
           static_cast<double>(ro[opt::kStressDepth1]));
  if (!(ro[opt::kStressDepth1] > ro[opt::kStressDepth0]))
    return frame.fail(kShallowDepths, "ERROR %i: Wind/Wave Shallow Depth 2 must be > Depth 1",
                      kShallowDepths);
  k.AD_kl = k.AD_kt = k.AD_Dw = 0;
  if (m.switches & sw::kTracer) {
    static const char* const kNames[] = {"AD_kl", "AD_kt", "AD_Dw"};
    real* dst[] = {&k.AD_kl, &k.AD_kt, &k.AD_Dw};
    for (int i = 0; i < 3; ++i) {
      if (ro[opt::kAdKl + i] < real(0))
        return frame.fail(kDispersion, "ERROR %i: %s must be >= 0.0", kDispersion, kNames[i]);
      *dst[i] = ro[opt::kAdKl + i];
      log_line("%s == %g", kNames[i], static_cast<double>(ro[opt::kAdKl + i]));
    }
  }
  k.tau0 = k.muLow = k.muHigh = 0;
  if (k.turbulenceModel == 3) {
    log_line("Setting tau0 == %g", static_cast<double>(ro[opt::kTau0]));
    if (ro[opt::kTau0] < real(0))
      return frame.fail(kNonNewtonian, "ERROR %i: tau0 must be >= 0", kNonNewtonian);
    log_line("Setting muLow == %g", static_cast<double>(ro[opt::kMuLow]));
    if (ro[opt::kMuLow] < real(0))
      return frame.fail(kNonNewtonian, "ERROR %i: muLow must be >= 0", kNonNewtonian);
    log_line("Setting muHigh == %g", static_cast<double>(ro[opt::kMuHigh]));
    if (ro[opt::kMuLow] > ro[opt::kMuHigh])
      return frame.fail(kNonNewtonian, "ERROR %i: muHigh must be >= %g", kNonNewtonian,
                        static_cast<double>(ro[opt::kMuLow]));
    k.tau0 = ro[opt::kTau0];
    k.muLow = ro[opt::kMuLow];
    k.muHigh = ro[opt::kMuHigh];
  }
  opt::take_control_number_factors(ro, k);
  log_line("Control Number Factors == %g %g %g", static_cast<double>(k.NuLimit),
           static_cast<double>(k.NcLimit), static_cast<double>(k.NdLimit));
  k.SGS_rMin = ro[opt::kSgsMinAreaRatio] > real(0.01) ? ro[opt::kSgsMinAreaRatio] : real(0.01);
  log_line("SGS Minimum Cell Area Ratio == %f", static_cast<double>(k.SGS_rMin));
  k.maxVelCutoffDepth = ro[opt::kMaxVelocityCutoffDepth];
  log_line("Maximum Velocity Cutoff Depth == %f", static_cast<double>(ro[opt::kMaxVelocityCutoffDepth]));
  m.timestepMaximum = static_cast<double>(ro[opt::kTimestepMaximum]);
  log_line("Timestep Maximum == %g s", m.timestepMaximum);
  if (m.timestep > m.timestepMaximum)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Maximum must be >= Timestep", kTimestepLimits);
  log_line("VELIX Weir Factor == %g, %g", static_cast<double>(ro[opt::kWeirC1]),
           static_cast<double>(ro[opt::kWeirC2]));
  if (ro[opt::kWeirC1] < real(0) || ro[opt::kWeirC2] < real(0))
    return frame.fail(kWeirFactors, "ERROR %i: VELIX Weir Factors must be >= 0", kWeirFactors);
  k.weirC1 = ro[opt::kWeirC1];
  k.weirC2 = ro[opt::kWeirC2];
  if (m.switches & sw::kSpatialWeir) {
    log_line("VELIX has spatially varying weir factors");
  } else {
    log_line("Global Weir Factor == %g", static_cast<double>(ro[opt::kGlobalWeirFactor]));
    if (!(ro[opt::kGlobalWeirFactor] > real(0)))
      return frame.fail(kWeirFactors, "ERROR %i: Global Weir Factors must be > 0", kWeirFactors);
    k.weirC1 = std::fmax(real(0), real(1) - (real(1) - k.weirC1) / ro[opt::kGlobalWeirFactor]);
    k.weirC2 = std::fmax(real(0), real(1) - (real(1) - k.weirC2) / ro[opt::kGlobalWeirFactor]);
  }
  m.evapoTranspirationFactor = static_cast<double>(ro[opt::kSoilNegativeRainFactor]);
  if (ro[opt::kSoilNegativeRainFactor] > real(0))
    log_line("Soil Negative Rainfall Factor = %f", static_cast<double>(ro[opt::kSoilNegativeRainFactor]));
  k.WuManningsLimit = ro[opt::kWuManningsLimit];
  log_line("Wu Mannings Limit = %f", static_cast<double>(ro[opt::kWuManningsLimit]));
  return kOk;
}

// Reads, stores, echoes and checks the options; returns the first failing code.
int read_options(Model& m, Frame& frame) {
  Constants& k = m.k;
  k = Constants{};
  if (const int code = read_int_options(m, frame); code != kOk) return code;
  if (const int code = read_real_options(m, frame); code != kOk) return code;
  k.nyPadded = m.nyPadded;
  k.ny = m.ny;
  return kOk;
}

// Field groups of one slab, allocated in the fixed order with their log lines.
void allocate_slab_fields(Model& m, Slab& sl, int s, int* err) {
  const std::size_t n = sl.cells;
  const std::uint32_t swi = m.switches;
  const int scheme = m.temporalScheme;
  if (m.hardware != 2) log_line("Beginning CPU memory allocations for thread %i ...", s);
  auto group = [&](const char* progress, const char* what, auto&& allocate) {
    if (*err == kAllocation) return false;
    if (progress) log_line("%s", progress);
    try {
      allocate();
    } catch (const std::bad_alloc&) {
      log_line("ERROR %i: Memory allocation failure - %s", kAllocation, what);
      *err = kAllocation;
      return false;
    }
    return true;
  };
  auto R = [n](RealField& f, real value) { f.assign(n, value); };
  if (swi & sw::kNanCount)
    group("    allocating nan counter ...", "nan counter field", [&] { sl.nanCounter.assign(n, 0); });
  group("    allocating z, h, u, v, a, mat, streamOrder, hy, rf, sa, nut, phi2, phi4 ...", "base memory",
        [&] {
          for (RealField* f : {&sl.zc, &sl.zu, &sl.zv, &sl.zh, &sl.h, &sl.u, &sl.v, &sl.hy, &sl.rf, &sl.sa,
                               &sl.sx, &sl.nut, &sl.phi2, &sl.phi4})
            R(*f, real(0));
          sl.a.assign(n, 255);
          sl.marks = BlockMarks{};
          sl.mat.assign(n, 0);
          sl.streamOrder.assign(n, 0);
        });
  group("    allocating mnu mnv ...", "gridded mannings n field", [&] {
    R(sl.mnu, real(0.01));
    R(sl.mnv, real(0.01));
  });
  if (swi & sw::kGriddedRain)
    group("    allocating griddedSh ...", "gridded fainfall field", [&] { R(sl.griddedSh, 0); });
  if (swi & sw::kExternalStress)
    group("    allocating tauU0, tauV0, tauU1, tauV1 ...", "gridded shear stresses", [&] {
      for (RealField* f : {&sl.tauU0, &sl.tauV0, &sl.tauU1, &sl.tauV1}) R(*f, 0);
    });
  if (swi & sw::kCumulativeRain) group("    allocating cr, ...", "cr", [&] { R(sl.cr, 0); });
  if (m.k.turbulenceModel == 3)
    group("    allocating taup", "turbulence bed shear stress fields", [&] { R(sl.taup, real(1)); });
  if (m.k.turbulenceModel == 1 || m.k.turbulenceModel == 2)
    group("    allocating Lm0, Lm", "turbulence length scale field", [&] {
      R(sl.Lm0, 0);
      R(sl.Lm, 0);
    });
  if (swi & sw::kMaxima)
    group("    allocating eMax, tMax ...", "maximum fields", [&] {
      R(sl.eMax, real(-1e37));
      R(sl.tMax, real(-1e37));
    });
  if (m.nDepthThresholds > 0) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "    allocating tFirst and tCum for %i user defined depth thresholds ...",
                  m.nDepthThresholds);
    group(line, "depth exceedance fields", [&] {
      sl.tFirst.assign(static_cast<std::size_t>(m.nDepthThresholds), RealField(n, real(-1e37)));
      sl.tCumulative.assign(static_cast<std::size_t>(m.nDepthThresholds), RealField(n, real(0)));
    });
  }
  if (swi & sw::kInfiltration)
    group("    allocating ir, ci, cwt, sc ...", "infiltration depth field", [&] {
      for (RealField* f : {&sl.ir, &sl.ci, &sl.cwt, &sl.sc}) R(*f, 0);
    });
  if (swi & sw::kMaterialLosses)
    group("    allocating cml, dml ...", "material loss fields", [&] {
      R(sl.cml, 0);
      R(sl.dml, 0);
    });
  if (swi & sw::kHydrographIndex)
    group("    allocating hyetographIndexLayer ...", "hyetograph index layer",
          [&] { sl.hyetographIndexLayer.assign(n, 0); });
  if (swi & sw::kHydrographWeight)
    group("    allocating hyetographWeightLayer ...", "hyetograph weight layer",
          [&] { sl.hyetographWeightLayer.assign(n, 0); });
  if (swi & sw::kAreaWidthLoss)
    group("    allocating area width and form loss factor layers ...",
          "area width and form loss factor layers", [&] {
            for (RealField* f : {&sl.areaFactor, &sl.uFlowWidth, &sl.vFlowWidth}) R(*f, real(1));
            R(sl.uFormLoss, 0);
            R(sl.vFormLoss, 0);
          });
  if (swi & sw::kDtMin) group("    allocating dtMin ...", "gridded dtMin", [&] { R(sl.dtMin, real(1e37)); });
  if (swi & sw::kSgs)
    group("    allocating SGS data fields ...", "sub-grid-modelling fields", [&] {
      for (auto& f : sl.zcs) R(f, 0);
      for (auto& f : sl.zus) R(f, 0);
      for (auto& f : sl.zvs) R(f, 0);
    });
  // The step-start copies double as the first-order scheme's spare state, so a
  // rejected step can be undone exactly.
  static const char* const kSchemeLines[] = {nullptr, "    allocating hDot, uDot, vDot ...",
                                             "    allocating hDot, uDot, vDot, h0, u0, v0 ...", nullptr,
                                             "    allocating hDot, uDot, vDot, h0, u0, v0, h_, u_, v_ ..."};
  char what[32];
  std::snprintf(what, sizeof what, "temporal scheme %i", scheme);
  group(kSchemeLines[scheme], what, [&] {
    for (RealField* f : {&sl.hDot, &sl.uDot, &sl.vDot, &sl.h0, &sl.u0, &sl.v0}) R(*f, 0);
    sl.copiedRows.assign(std::size_t{12} * static_cast<std::size_t>(m.nyPadded), real(0));
    if (scheme == 4)
      for (RealField* f : {&sl.h_, &sl.u_, &sl.v_}) R(*f, 0);
  });
  if (swi & sw::kSpatialWeir)
    group("    allocating wrfu, wrfv ...", "spatially varying weir factors", [&] {
      R(sl.wrfu, real(1));
      R(sl.wrfv, real(1));
    });
  if ((m.SGSHazardDepthApproach & 0xFFFF) == 2)
    group("    allocating z_adj ...", "output depth adjustment value", [&] { R(sl.z_adj, 0); });
  group(nullptr, "internal field checking arrays", [&] { sl.scratch.assign(n, real(0)); });
  if (*err != kAllocation) log_line("    ... done memory allocations");
}

}  // namespace

std::vector<int> split_interior_columns(const double* fractions, int n, int w) {
  std::vector<int> widths(static_cast<std::size_t>(std::max(n, 1)));
  const auto by_rule = [&](const double* f, int slabs) {
    widths.assign(static_cast<std::size_t>(slabs), 0);
    int used = 0;
    for (int s = 0; s < slabs - 1; ++s) {
      widths[s] = static_cast<int>(std::floor(f[s] * w + 0.499));
      used += widths[s];
    }
    widths[slabs - 1] = w - used;
  };
  by_rule(fractions, std::max(n, 1));
  if (n < 1 || std::all_of(widths.begin(), widths.end(), [](int c) { return c >= kMinSlabColumns; }))
    return widths;
  // Rounding each share on its own can leave a slab too narrow to hold its halo exchange
  // (15 equal slabs of 100 columns: fourteen of 7 and a last of 2). Every slab takes the
  // minimum first and the columns beyond are shared by the weights, the largest remainders
  // taking the odd columns; with too few columns for every slab, fewer slabs share them.
  int slabs = n;
  std::vector<double> equal;
  if (w < kMinSlabColumns * n) {
    slabs = std::max(w / kMinSlabColumns, 1);
    if (w < kMinSlabColumns) return widths;
    equal.assign(static_cast<std::size_t>(slabs), 1.0 / slabs);
    fractions = equal.data();
  }
  const int rest = w - kMinSlabColumns * slabs;
  widths.assign(static_cast<std::size_t>(slabs), kMinSlabColumns);
  std::vector<std::pair<double, int>> remainders;
  int given = 0;
  for (int s = 0; s < slabs; ++s) {
    const double share = fractions[s] * rest;
    const int whole = static_cast<int>(std::floor(share));
    widths[s] += whole;
    given += whole;
    remainders.emplace_back(share - whole, s);
  }
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  for (int k = 0; given < rest; ++k, ++given) ++widths[remainders[static_cast<std::size_t>(k % slabs)].second];
  return widths;
}

void initialise_model(const std::int32_t* intOptions, const real* realOptions, int* err) {
  Model& m = model();
  Frame frame(err);
  if (m.initialised) {
    frame.fail(kOther, "ERROR %i: velixFinalise() not called after previous run.", kOther);
    return;
  }
  std::memcpy(m.intOptions.data(), intOptions, sizeof(std::int32_t) * 64);
  std::memcpy(m.realOptions.data(), realOptions, sizeof(real) * 64);
  m.switches = 0;
  log_line("Initialising model ...\n");
  if (read_options(m, frame) != kOk) return;
  log_line((m.switches & sw::kMaxima) ? "Store maximums on" : "Store maximums off");
  if (m.k.turbulenceModel == 2) log_line("Model has turbulence transport field");

  // Split the interior rows among the slabs.
  const int W = m.nx - 4;
  std::vector<int> widths = split_interior_columns(m.slabFractions.data(), m.nDevices, W);
  if (static_cast<int>(widths.size()) < m.nDevices) {
    log_line("WARNING: %i interior columns cannot give each of %i slabs the %i columns it needs; using %i slabs",
             W, m.nDevices, kMinSlabColumns, static_cast<int>(widths.size()));
    m.nDevices = static_cast<int>(widths.size());
    omp_set_num_threads(m.nDevices);
  }
  const int N = m.nDevices;
  for (int s = 0; s < N; ++s)
    if (widths[s] < 4) {
      frame.fail(kOther, "ERROR %i: nxInternal must be >= 4", kOther);
      return;
    }
  try {
    m.slabs.assign(static_cast<std::size_t>(N), Slab{});
  } catch (const std::bad_alloc&) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "base memory");
    return;
  }
  int c = 0;
  for (int s = 0; s < N; ++s) {
    Slab& sl = m.slabs[s];
    sl.nxInternal = widths[s];
    sl.nxExternal = widths[s] + 4;
    sl.neighbourBelow = s > 0;
    sl.neighbourAbove = s < N - 1;
    sl.externalOffset = c;
    sl.internalOffset = c + 2;
    c += widths[s];
    sl.cells = static_cast<std::size_t>(m.nyPadded) * static_cast<std::size_t>(sl.nxExternal);
    sl.k = m.k;
    sl.k.nx = sl.nxExternal;
    sl.k.switches = m.switches;
    log_line("nxInternal_[%i] = %i", s, sl.nxInternal);
    log_line("nxExternal_[%i] = %i", s, sl.nxExternal);
    log_line("deviceInternalOffset_[%i] = %i", s, sl.internalOffset);
    log_line("deviceExternalOffset_[%i] = %i", s, sl.externalOffset);
  }
  int code = kOk;
  // Slab threads store a failure under the lock; a failed set-up releases the contexts
  // and buffers it got (the slabs own them).
  auto store = [&code](int local) {
    if (local != kOk) {
#pragma omp critical(velix_init_error)
      code = local;
    }
  };
  const bool gpu = m.hardware == 2;
  if (gpu) {
    for_each_slab([&](Slab& sl) {
      int local = kOk;
      plan_slab_device(m, sl, static_cast<int>(&sl - m.slabs.data()), &local);
      store(local);
    });
    if (code != kOk) {
      m.slabs.clear();
      if (err) *err = code;
      return;
    }
    set_up_peer_access(m);
  }
  for_each_slab([&](Slab& sl) {
    int local = kOk;
    const int s = static_cast<int>(&sl - m.slabs.data());
    if (gpu) load_slab_module(m, sl, s, &local);
    if (local == kOk) allocate_slab_fields(m, sl, s, &local);
    if (local == kOk) allocate_output_fields(m, sl, &local);
    if (local == kOk && gpu) attach_device_buffers(m, sl, &local);
    store(local);
  });
  if (code != kOk) {
    m.slabs.clear();
    if (err) *err = code;
    return;
  }
  try {
    m.cellCodes.assign(static_cast<std::size_t>(m.nCells), 0);
    m.hostStreamOrder.assign(static_cast<std::size_t>(m.nCells), 0);
    m.hazardThresholdIndex.assign(static_cast<std::size_t>(m.nDepthThresholds), 0);
    m.hazardThreshold.assign(static_cast<std::size_t>(m.nDepthThresholds), real(0));
    if (m.switches & sw::kHydrographIndex)
      m.hostHydrographIndex.assign(static_cast<std::size_t>(m.nCells), 0);
    if (m.switches & sw::kHydrographWeight)
      m.hostHydrographWeights.assign(static_cast<std::size_t>(m.nCells), 0);
  } catch (const std::bad_alloc&) {
    m.slabs.clear();
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "base memory");
    return;
  }
  RunState& r = m.run;
  r = RunState{};
  r.t = m.startTime;
  r.dtStar = m.timestep;
  r.dt = m.timestep;
  r.targetN = m.controlNumberFactor;
  r.nextPlotOutputTime = m.nPlotOutputTimes > 0 ? m.tsOutputStart : 1e37;
  r.plotOutputInterval = m.nPlotOutputTimes > 0 ? m.tsOutputInterval : 1e37;
  m.depthVaryingMaterials = false;
  m.initialised = true;
  m.preRunDone = false;
  log_line(" ... done model initialisation");
}

}  // namespace kivran::velix
