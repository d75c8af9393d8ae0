// Model initialisation: every option read in index order, echoed to the log and checked;
// the run constants derived from them; on GPU hardware the driver context, the memory check
// and the kernel module; then the kernel grids and the state.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kivran/solver_options.h"
#include "ortis_solver_log.h"
#include "ortis_stages.h"
#include "ortis_state.h"
#include "solver_devices.h"
#include "solver_units.h"

namespace kivran::ortis {

namespace opt = solver_options;

namespace {

constexpr const char* kSource = "ortisSolver";
enum Site : int { kSiteSetCurrent = 11, kSiteMemInfo, kSiteFunction };

double d(real v) { return static_cast<double>(v); }

// Seconds as hours, minutes and seconds.
std::string hms(double seconds) {
  const long total = std::lround(seconds);
  const long a = total < 0 ? -total : total;
  char text[40];
  std::snprintf(text, sizeof text, "%4li:%02li:%02li", total < 0 ? -(a / 3600) : a / 3600, (a / 60) % 60, a % 60);
  return text;
}

// The integer options; returns 0 or the code of the first refusal.
int read_int_options(Model& m, SolverFrame& frame) {
  const auto& io = m.o.i;
  Options& o = m.o;
  auto flag = [&](int index, std::uint32_t bit) {
    const bool on = io[static_cast<std::size_t>(index)] > 0;
    if (on) m.switches |= bit;
    log_line("%s", opt::switch_line(index, on));
  };
  auto method = [&](int index, std::uint32_t bit) {
    const bool on = io[static_cast<std::size_t>(index)] != 0;
    if (on) m.switches |= bit;
    log_line("%s", opt::switch_line(index, on));
  };
  // A negative count would size no array; it is refused before anything is allocated.
  auto count = [&](int index, int& to, const char* line, const char* name) {
    to = io[static_cast<std::size_t>(index)];
    log_line(line, static_cast<unsigned>(to));
    if (to < 0) return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, name);
    return 0;
  };

  o.verbose = static_cast<unsigned>(io[opt::kVerbose]);
  if (io[opt::kVerbose] != 0) log_line("Verbose == %u", o.verbose);
  o.unitsOption = io[opt::kUnits];
  solvers::Units units;
  const bool known = solvers::units_of(io[opt::kUnits], units);
  o.g = units.g;
  o.nUnitsFactor = units.nUnitsFactor;
  o.unitText = units.text;
  if (!known)
    return frame.fail(kSolverOther, "ERROR %u: Unknown units option %i\n", kSolverOther, io[opt::kUnits]);
  log_line("Setting units to [%s s]", o.unitText);
  if (int e = count(opt::kQtCells, o.nCells, "Number Cells   == %u", "Number Cells")) return e;
  if (int e = count(opt::kQtUFaces, o.nUFaces, "Number U Faces == %u", "Number U Faces")) return e;
  if (int e = count(opt::kQtVFaces, o.nVFaces, "Number V Faces == %u", "Number V Faces")) return e;
  if (io[opt::kTemporalScheme] != 4)
    return frame.fail(kSolverOther, "ERROR %i: Unknown VELIX Temporal Scheme == %i", kSolverOther,
                      io[opt::kTemporalScheme]);
  log_line("VELIX Temporal Scheme == 4: fourth order time integration");
  o.displayInterval = io[opt::kDisplayInterval];
  log_line("Screen/Log Display Interval == %u", static_cast<unsigned>(io[opt::kDisplayInterval]));
  o.timestepRepeats = io[opt::kTimestepRepeats];
  log_line("Timestep Repeats == %i", io[opt::kTimestepRepeats]);
  if (io[opt::kSpatialOrder] != 2)
    return frame.fail(kSolverOther, "ERROR %i: Unknown spatial interpolation %i", kSolverOther,
                      io[opt::kSpatialOrder]);
  log_line("Solution Scheme == VELIX 2nd");
  flag(opt::kNanCount, sw::kNanCount);
  flag(opt::kAdaptive, sw::kAdaptive);
  // Maxima are tracked whatever the option says.
  if (io[opt::kStoreMaximums] > 0)
    log_line("%s", opt::switch_line(opt::kStoreMaximums, true));
  else
    log_line("WARNING: %s and cannot be turned off", opt::switch_line(opt::kStoreMaximums, true));
  flag(opt::kInfiltration, sw::kInfiltration);
  flag(opt::kGriddedRain, sw::kGriddedRain);
  flag(opt::kExternalStress, sw::kExternalStress);
  flag(opt::kAreaWidthLoss, sw::kWidthFormLoss);
  flag(opt::kMassBalance, sw::kMassBalance);
  flag(opt::kMaterialLosses, sw::kMaterialLoss);
  o.nTimeOutputCutoffs = io[opt::kTimeCutoffs];
  log_line("Number Time Output Cutoff Thresholds == %i", io[opt::kTimeCutoffs]);
  if (io[opt::kTimeCutoffs] < 0)
    return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, "Number Time Output Cutoff Thresholds");
  flag(opt::kCumulativeRain, sw::kCumulativeRain);
  o.nPlotOutputTimes = io[opt::kPlotOutputTimes];
  log_line("Number plot output times == %u (Start Time Series Output, Time Series Output Interval)",
           static_cast<unsigned>(io[opt::kPlotOutputTimes]));
  if (io[opt::kQtAdvection] > 0) {
    m.switches |= sw::kAdvection;
    log_line("Model has advection field");
  }
  static const char* const kViscosityNames[] = {"Smagorinsky", "Wu", "Anisotropic hUstar", "Non-Newtonian"};
  if (io[opt::kViscosityFormulation] < 0 || io[opt::kViscosityFormulation] > 3)
    return frame.fail(kViscosity, "ERROR %i: Unknown viscosity formulation %i", kViscosity,
                      io[opt::kViscosityFormulation]);
  o.turbulenceModel = io[opt::kViscosityFormulation];
  log_line("Viscosity formulation == %s", kViscosityNames[io[opt::kViscosityFormulation]]);
  if (int e = count(opt::kScalarMaxima, o.nScalarMaximums,
                    "Allowing for tracking of %u scalar maximum fields", "Number of scalar maximum fields"))
    return e;
  if (int e = count(opt::kVectorMaxima, o.nVectorMaximums,
                    "Allowing for tracking of %u vector maximum fields", "Number of vector maximum fields"))
    return e;
  flag(opt::kTimeOfMaximum, sw::kTimeOfMaximum);
  flag(opt::kMinimumDt, sw::kMinimumDt);
  o.n1DNodes = io[opt::kOneDNodes];
  log_line("Number of JOLDA 1D nodes == %i", io[opt::kOneDNodes]);
  flag(opt::kSoilImpervious, sw::kSoilImpervious);
  flag(opt::kSgs, sw::kSgs);
  method(opt::kViscosityApproach, sw::kViscosityB);
  method(opt::kBoundaryApproach, sw::kBoundaryB);
  method(opt::kManningsDepthApproach, sw::kManningsDepthB);
  if (int e = opt::take_sgs_area_approaches(io, kSolverOther, frame, log_line, o.SGSInfilApproach,
                                            o.SGSNegRFApproach))
    return e;
  if (io[opt::kInfiltrationDryingApproach] != 0)
    m.switches |= sw::kInfilDrying;
  else
    log_line("%s", opt::switch_line(opt::kInfiltrationDryingApproach, false));
  if (io[opt::kSpatialWeirFactors] == 1) m.switches |= sw::kSpatialWeir;
  method(opt::kGroundwaterAdvection, sw::kGroundwaterAdvection);
  if (!opt::pack_sgs_hazard_approach(io[opt::kSgsHazardDepthApproach], o.SGSHazardDepthApproach))
    return frame.fail(kSolverOther, "ERROR %i: SGS hazard depth approach %i unknown", kSolverOther,
                      io[opt::kSgsHazardDepthApproach]);
  log_line("%s", opt::sgs_depth_line(o.SGSHazardDepthApproach));
  log_line("%s", opt::sgs_velocity_line(o.SGSHazardDepthApproach));
  method(opt::kDryFaceInertiaApproach, sw::kDryFaceInertiaB);
  return 0;
}

// The real options; returns 0 or the code of the first refusal.
int read_real_options(Model& m, SolverFrame& frame) {
  const auto& ro = m.o.r;
  Options& o = m.o;
  const char* unit = o.unitText;
  o.wetDepthThreshold = ro[opt::kWetDryDepth];
  o.dryDepthThreshold = ro[opt::kWetDryDepth] - real(0.0001);
  log_line("Cell Wet/Dry Depth == %g %s", d(ro[opt::kWetDryDepth]), unit);
  o.nutM = ro[opt::kViscosity1];
  o.nutC = ro[opt::kViscosity2];
  log_line("Viscosity Coefficients == %g %g", d(ro[opt::kViscosity1]), d(ro[opt::kViscosity2]));
  o.startTime = d(ro[opt::kStartTime]);
  m.time = o.startTime;
  m.shearStressTime0 = o.startTime - 2;
  m.shearStressTime1 = o.startTime - 1;
  log_line("Start Time == %s", hms(o.startTime).c_str());
  o.timestep = d(ro[opt::kTimestep]);
  log_line("Timestep == %g", d(ro[opt::kTimestep]));
  o.controlNumberFactor = d(ro[opt::kControlNumberFactor]);
  log_line("Control Number Factor == %g", d(ro[opt::kControlNumberFactor]));
  o.timestepMinimum = d(ro[opt::kTimestepMinimum]);
  log_line("Timestep Minimum == %g", d(ro[opt::kTimestepMinimum]));
  if (ro[opt::kTimestepMinimum] > ro[opt::kTimestep])
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Minimum must be <= Timestep", kTimestepLimits);
  o.saMinimumDepth = ro[opt::kSaMinimumDepth];
  log_line("SA Minimum Depth == %g %s", d(ro[opt::kSaMinimumDepth]), unit);
  o.timeSeriesOutputStart = o.timeSeriesOutputInterval = 1e37;
  if (o.nPlotOutputTimes != 0) {
    o.timeSeriesOutputStart = d(ro[opt::kPlotOutputStart]);
    log_line("Start Time Series Output    == %s", hms(d(ro[opt::kPlotOutputStart])).c_str());
    o.timeSeriesOutputInterval = d(ro[opt::kPlotOutputInterval]);
    log_line("Time Series Output Interval == %g", d(ro[opt::kPlotOutputInterval]));
  }
  o.HTFormLoss = ro[opt::kHtFormLoss];
  if (ro[opt::kHtFormLoss] > 0) log_line("HT boundary form loss == %g", d(ro[opt::kHtFormLoss]));
  o.HTViscMult = ro[opt::kBoundaryViscosityFactor];
  log_line("Boundary Viscosity Factor == %g", d(ro[opt::kBoundaryViscosityFactor]));
  o.rho = ro[opt::kWaterDensity];
  log_line(o.unitsOption == 1 ? "Density of water == %g slugs/ft^3" : "Density of water == %g kg/m^3",
           d(ro[opt::kWaterDensity]));
  o.shearStressH0 = ro[opt::kStressDepth0];
  o.shearStressH1 = ro[opt::kStressDepth1];
  log_line("Wind/Wave Shallow Depths == %g %g", d(ro[opt::kStressDepth0]), d(ro[opt::kStressDepth1]));
  if (!(ro[opt::kStressDepth1] > ro[opt::kStressDepth0]))
    return frame.fail(kWindWaveDepths, "ERROR %i: Wind/Wave Shallow Depth 2 must be > Depth 1", kWindWaveDepths);
  if (m.switches & sw::kAdvection) {
    const char* names[] = {"AD_kl", "AD_kt", "AD_Dw"};
    real* to[] = {&o.AD_kl, &o.AD_kt, &o.AD_Dw};
    for (std::size_t k = 0; k < 3; ++k) {
      *to[k] = ro[opt::kAdKl + k];
      log_line("%s == %g", names[k], d(ro[opt::kAdKl + k]));
      if (ro[opt::kAdKl + k] < 0)
        return frame.fail(kDispersion, "ERROR %i: %s must be >= 0.0", kDispersion, names[k]);
    }
  }
  if (o.turbulenceModel == 3) {
    o.tau0 = ro[opt::kTau0];
    log_line("Setting tau0 == %g", d(ro[opt::kTau0]));
    if (ro[opt::kTau0] < 0) return frame.fail(kNonNewtonian, "ERROR %i: tau0 must be >= 0", kNonNewtonian);
    o.muLow = ro[opt::kMuLow];
    log_line("Setting muLow == %g", d(ro[opt::kMuLow]));
    if (ro[opt::kMuLow] < 0) return frame.fail(kNonNewtonian, "ERROR %i: muLow must be >= 0", kNonNewtonian);
    o.muHigh = ro[opt::kMuHigh];
    log_line("Setting muHigh == %g", d(ro[opt::kMuHigh]));
    if (ro[opt::kMuHigh] < ro[opt::kMuLow])
      return frame.fail(kNonNewtonian, "ERROR %i: muHigh must be >= %g", kNonNewtonian, d(ro[opt::kMuLow]));
  }
  opt::take_control_number_factors(ro, o);
  log_line("Control Number Factors == %g %g %g", d(o.NuLimit), d(o.NcLimit), d(o.NdLimit));
  o.SGS_rMin = std::max(ro[opt::kSgsMinAreaRatio], real(0.01));
  log_line("SGS Minimum Cell Area Ratio == %f", d(o.SGS_rMin));
  o.maxVelCutoffDepth = ro[opt::kMaxVelocityCutoffDepth];
  log_line("Maximum Velocity Cutoff Depth == %f", d(ro[opt::kMaxVelocityCutoffDepth]));
  o.timestepMaximum = d(ro[opt::kTimestepMaximum]);
  log_line("Timestep Maximum == %g", d(ro[opt::kTimestepMaximum]));
  if (ro[opt::kTimestepMaximum] < ro[opt::kTimestep])
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Maximum must be >= Timestep", kTimestepLimits);
  o.weirC1 = ro[opt::kWeirC1];
  o.weirC2 = ro[opt::kWeirC2];
  log_line("VELIX Weir Factor == %g, %g", d(ro[opt::kWeirC1]), d(ro[opt::kWeirC2]));
  if (ro[opt::kWeirC1] < 0 || ro[opt::kWeirC2] < 0)
    return frame.fail(kWeirFactors, "ERROR %i: VELIX Weir Factors must be >= 0", kWeirFactors);
  if (m.switches & sw::kSpatialWeir) {
    log_line("VELIX has spatially varying weir factors");
  } else {
    o.globalWeirFactor = ro[opt::kGlobalWeirFactor];
    log_line("Global Weir Factor == %g", d(ro[opt::kGlobalWeirFactor]));
    if (!(ro[opt::kGlobalWeirFactor] > 0))
      return frame.fail(kWeirFactors, "ERROR %i: Global Weir Factors must be > 0", kWeirFactors);
    o.weirC1 = std::max(real(1) - (real(1) - o.weirC1) / ro[opt::kGlobalWeirFactor], real(0));
    o.weirC2 = std::max(real(1) - (real(1) - o.weirC2) / ro[opt::kGlobalWeirFactor], real(0));
  }
  o.evapoTranspirationFactor = ro[opt::kSoilNegativeRainFactor];
  if (ro[opt::kSoilNegativeRainFactor] > 0)
    log_line("Soil Negative Rainfall Factor = %f", d(ro[opt::kSoilNegativeRainFactor]));
  o.WuManningsLimit = ro[opt::kWuManningsLimit];
  log_line("Wu Mannings Limit = %f", d(ro[opt::kWuManningsLimit]));
  return 0;
}

// The folder of the running program, where the module file is looked for.
std::string program_folder() {
  char path[1025] = {0};
  const ssize_t n = readlink("/proc/self/exe", path, 1024);
  std::string p(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  const std::size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

int driver_failure(SolverFrame& frame, cuda::Result code) {
  frame.fail(kDriverError, "ERROR %i: Non-CUDA_SUCCESS code returned (%04d)", kDriverError, code);
  log_line("Check that you have the correct NVIDIA driver installed");
  return kDriverError;
}

// Context, memory check and module on the device the hardware choice found.
int set_up_gpu(SolverState& s, SolverFrame& frame) {
  Model& m = s.m;
  cuda::Driver& drv = cuda::Driver::instance();
  if (cuda::Result r = drv.context_create(&m.context, 0, s.requestedHandle); r != cuda::kSuccess) {
    m.context = nullptr;
    return driver_failure(frame, r);
  }
  solvers::checked(drv.context_set_current(m.context), kSource, kSiteSetCurrent);
  std::size_t freeBytes = 0, totalBytes = 0;
  solvers::checked(drv.memory_info(&freeBytes, &totalBytes), kSource, kSiteMemInfo);
  const unsigned long long totalMb = totalBytes >> 20, freeMb = freeBytes >> 20;
  const unsigned long long required = required_megabytes(m);
  log_line("Device %i total GPU memory = %llu Mb, free memory = %llu Mb", s.requestedOrdinal, totalMb, freeMb);
  log_line("Required memory = %llu Mb", required);
  if (required > totalMb) {
    frame.fail(kDeviceMemory, "ERROR %i: Required memory exceeds available GPU memory", kDeviceMemory);
    if (kDoublePrecision) log_line("Memory requirements may be significantly reduced by changing to single precision");
    return kDeviceMemory;
  }
  log_line("Loading module %s ...", kModuleFile);
  const std::string path = program_folder() + kModuleFile;
  if (cuda::Result r = drv.module_load(&m.module, path.c_str()); r != cuda::kSuccess) {
    m.module = nullptr;
    return driver_failure(frame, r);
  }
  for (int k = 0; k < kKernelCount; ++k)
    solvers::checked(drv.module_function(&m.kernels[static_cast<std::size_t>(k)], m.module, kKernelNames[k]),
                     kSource, kSiteFunction);
  return 0;
}

}  // namespace

void initialise_model(const std::int32_t* iOptions, const real* rOptions, std::int32_t* error) {
  SolverState& s = solver();
  Model& m = s.m;
  SolverFrame frame(error);
  std::copy(iOptions, iOptions + 64, m.o.i.begin());
  std::copy(rOptions, rOptions + 64, m.o.r.begin());
  m.switches = 0;
  if (s.initialised) {
    frame.fail(kSolverOther, "ERROR %i: ortisSolver_finalise() not called after previous run.", kSolverOther);
    return;
  }
  // What a start that failed left behind goes before anything new is made.
  release_model(m);
  const Options given = m.o;
  m = Model{};
  m.o.i = given.i;
  m.o.r = given.r;
  log_line("Initialising model ...");
  if (read_int_options(m, frame) || read_real_options(m, frame)) return;
  if (s.hardware == kGpu && set_up_gpu(s, frame)) return;

  unsigned total = 0;
  m.cells = grid_for(static_cast<std::size_t>(m.o.nCells), &total);
  log_line("totalBlocks = %u, cc_nBlocksX = %u, cc_nBlocksY = %u", total, m.cells.x, m.cells.y);
  m.uFaces = grid_for(static_cast<std::size_t>(m.o.nUFaces), &total);
  log_line("totalBlocks = %u, uf_nBlocksX = %u, uf_nBlocksY = %u", total, m.uFaces.x, m.uFaces.y);
  m.vFaces = grid_for(static_cast<std::size_t>(m.o.nVFaces), &total);
  log_line("totalBlocks = %u, vf_nBlocksX = %u, vf_nBlocksY = %u", total, m.vFaces.x, m.vFaces.y);

  if (!allocate_state(m)) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  m.time = m.o.startTime;
  m.run = RunState{};
  m.run.tLastMaximum = m.o.startTime;
  m.run.tNextPlotOutput = m.o.nPlotOutputTimes > 0 ? m.o.timeSeriesOutputStart : 1e37;
  m.nPlotOutputPoints = 0;
  m.reductionScales = {1, 1, 1, 1, 1};
  m.dtStar = m.o.timestep;
  m.targetN = m.o.controlNumberFactor;
  s.initialised = true;
}

}  // namespace kivran::ortis
