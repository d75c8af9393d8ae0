// Model initialisation: every option read in index order, echoed to the log and checked;
// the run constants derived from them; on GPU hardware the driver context, the memory check
// and the kernel module; then the kernel grids and the state.

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "ortis_solver_log.h"
#include "ortis_stages.h"
#include "ortis_state.h"
#include "solver_devices.h"
#include "solver_units.h"

namespace kivran::ortis {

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
  auto flag = [&](int index, std::uint32_t bit, const char* yes, const char* no) {
    if (io[static_cast<std::size_t>(index)] > 0) m.switches |= bit;
    log_line("%s", io[static_cast<std::size_t>(index)] > 0 ? yes : no);
  };
  auto method = [&](int index, std::uint32_t bit, const char* what) {
    if (io[static_cast<std::size_t>(index)] != 0) m.switches |= bit;
    log_line("%s == Method %s", what, io[static_cast<std::size_t>(index)] != 0 ? "B" : "A");
  };
  // A negative count would size no array; it is refused before anything is allocated.
  auto count = [&](int index, int& to, const char* line, const char* name) {
    to = io[static_cast<std::size_t>(index)];
    log_line(line, static_cast<unsigned>(to));
    if (to < 0) return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, name);
    return 0;
  };

  o.verbose = static_cast<unsigned>(io[0]);
  if (io[0] != 0) log_line("Verbose == %u", o.verbose);
  o.unitsOption = io[1];
  solvers::Units units;
  const bool known = solvers::units_of(io[1], units);
  o.g = units.g;
  o.nUnitsFactor = units.nUnitsFactor;
  o.unitText = units.text;
  if (!known) return frame.fail(kSolverOther, "ERROR %u: Unknown units option %i\n", kSolverOther, io[1]);
  log_line("Setting units to [%s s]", o.unitText);
  if (int e = count(2, o.nCells, "Number Cells   == %u", "Number Cells")) return e;
  if (int e = count(3, o.nUFaces, "Number U Faces == %u", "Number U Faces")) return e;
  if (int e = count(4, o.nVFaces, "Number V Faces == %u", "Number V Faces")) return e;
  if (io[5] != 4)
    return frame.fail(kSolverOther, "ERROR %i: Unknown VELIX Temporal Scheme == %i", kSolverOther, io[5]);
  log_line("VELIX Temporal Scheme == 4: fourth order time integration");
  o.displayInterval = io[6];
  log_line("Screen/Log Display Interval == %u", static_cast<unsigned>(io[6]));
  o.timestepRepeats = io[7];
  log_line("Timestep Repeats == %i", io[7]);
  if (io[8] != 2) return frame.fail(kSolverOther, "ERROR %i: Unknown spatial interpolation %i", kSolverOther, io[8]);
  log_line("Solution Scheme == VELIX 2nd");
  flag(9, sw::kNanCount, "NaN counting on", "NaN counting off");
  flag(10, sw::kAdaptive, "Adaptive time stepping on (Control Number Factor > 0)",
       "Adaptive time stepping off (Control Number Factor == 0)");
  // Maxima are tracked whatever the option says.
  log_line(io[11] > 0 ? "Store Maximums and Minimums == ON MAXIMUMS ONLY"
                      : "WARNING: Store Maximums and Minimums == ON MAXIMUMS ONLY and cannot be turned off");
  flag(12, sw::kInfiltration, "Infiltration requested (Read Soils File)", "Infiltration not requested");
  flag(13, sw::kGriddedRain, "Gridded rainfall requested (Read Grid RF)", "Gridded rainfall not requested");
  flag(16, sw::kExternalStress, "External stress file specified", "External stress file not specified");
  flag(17, sw::kWidthFormLoss, "SRF/CWF/FLC layer requested", "SRF/CWF/FLC layer not requested");
  flag(18, sw::kMassBalance, "Mass balance output == on", "Mass balance output == off");
  flag(19, sw::kMaterialLoss, "Material IL/CL requested", "Material IL/CL not requested");
  o.nTimeOutputCutoffs = io[20];
  log_line("Number Time Output Cutoff Thresholds == %i", io[20]);
  if (io[20] < 0)
    return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, "Number Time Output Cutoff Thresholds");
  flag(21, sw::kCumulativeRain, "Cumulative rainfall (RFC) requested", "Cumulative rainfall (RFC) not requested");
  o.nPlotOutputTimes = io[22];
  log_line("Number plot output times == %u (Start Time Series Output, Time Series Output Interval)",
           static_cast<unsigned>(io[22]));
  if (io[23] > 0) {
    m.switches |= sw::kAdvection;
    log_line("Model has advection field");
  }
  static const char* const kViscosityNames[] = {"Smagorinsky", "Wu", "Anisotropic hUstar", "Non-Newtonian"};
  if (io[24] < 0 || io[24] > 3)
    return frame.fail(kViscosity, "ERROR %i: Unknown viscosity formulation %i", kViscosity, io[24]);
  o.turbulenceModel = io[24];
  log_line("Viscosity formulation == %s", kViscosityNames[io[24]]);
  if (int e = count(25, o.nScalarMaximums, "Allowing for tracking of %u scalar maximum fields",
                    "Number of scalar maximum fields"))
    return e;
  if (int e = count(26, o.nVectorMaximums, "Allowing for tracking of %u vector maximum fields",
                    "Number of vector maximum fields"))
    return e;
  flag(27, sw::kTimeOfMaximum, "Time of maximimum requested for additional map output fields",
       "Time of maximimum not requested for additional map output fields");
  flag(28, sw::kMinimumDt, "Minimum dt output requested", "Minimum dt output not requested");
  o.n1DNodes = io[29];
  log_line("Number of JOLDA 1D nodes == %i", io[29]);
  flag(30, sw::kSoilImpervious, "Soil Initial Loss ==  Use Material Impervious",
       "Soil Initial Loss ==  Ignore Material Impervious ");
  flag(31, sw::kSgs, "SGS == on", "SGS == off");
  method(32, sw::kViscosityB, "Viscosity Approach");
  method(33, sw::kBoundaryB, "Boundary Approach");
  method(34, sw::kManningsDepthB, "Mannings Depth Approach");
  static const char* const kInfil[] = {"Total Area", "Wetted Area", "Automatic"};
  if (io[35] < 0 || io[35] > 2)
    return frame.fail(kSolverOther, "ERROR %i: SGS Infiltration Approach %i unknown", kSolverOther, io[35]);
  o.SGSInfilApproach = io[35];
  log_line("SGS Infiltration Approach == %s", kInfil[io[35]]);
  if (io[36] < 0 || io[36] > 1)
    return frame.fail(kSolverOther, "ERROR %i: SGS Negative RF Approach %i unknown", kSolverOther, io[36]);
  o.SGSNegRFApproach = io[36];
  log_line("SGS Negative RF Approach == %s", kInfil[io[36]]);
  if (io[37] != 0)
    m.switches |= sw::kInfilDrying;
  else
    log_line("VELIX Infiltration Drying Approach == METHOD A");
  if (io[38] == 1) m.switches |= sw::kSpatialWeir;
  if (io[39] != 0) m.switches |= sw::kGroundwaterAdvection;
  log_line(io[39] != 0 ? "Groundwater advection requested" : "Groundwater advection not requested");
  const std::int32_t hz = io[40];
  if (hz != 0 && hz != 1 && hz != 2 && hz != 11 && hz != 22)
    return frame.fail(kSolverOther, "ERROR %i: SGS hazard depth approach %i unknown", kSolverOther, hz);
  // The depth approach in the low half, the velocity-based output approach in the high half.
  o.SGSHazardDepthApproach = hz < 10 ? static_cast<std::uint32_t>(hz) : static_cast<std::uint32_t>(hz / 11) * 0x10001u;
  static const char* const kDepth[] = {"SGS depth approach Average                 (use cell average depth)",
                                       "SGS depth approach None                    (use elevation over cell invert)",
                                       "SGS depth approach Adjust                  (use elevation over z output)"};
  static const char* const kVelocity[] = {
      "SGS velocity based output approach Average (use cell average depth)",
      "SGS velocity based output approach None    (use elevation over cell invert)",
      "SGS velocity based output approach Adjust  (use elevation over z output)"};
  log_line("%s", kDepth[o.SGSHazardDepthApproach & 0xFFFFu]);
  log_line("%s", kVelocity[o.SGSHazardDepthApproach >> 16]);
  method(41, sw::kDryFaceInertiaB, "VELIX Dry Face Inertia Approach");
  return 0;
}

// The real options; returns 0 or the code of the first refusal.
int read_real_options(Model& m, SolverFrame& frame) {
  const auto& ro = m.o.r;
  Options& o = m.o;
  const char* unit = o.unitText;
  o.wetDepthThreshold = ro[0];
  o.dryDepthThreshold = ro[0] - real(0.0001);
  log_line("Cell Wet/Dry Depth == %g %s", d(ro[0]), unit);
  o.nutM = ro[1];
  o.nutC = ro[2];
  log_line("Viscosity Coefficients == %g %g", d(ro[1]), d(ro[2]));
  o.startTime = d(ro[5]);
  m.time = o.startTime;
  m.shearStressTime0 = o.startTime - 2;
  m.shearStressTime1 = o.startTime - 1;
  log_line("Start Time == %s", hms(o.startTime).c_str());
  o.timestep = d(ro[6]);
  log_line("Timestep == %g", d(ro[6]));
  o.controlNumberFactor = d(ro[7]);
  log_line("Control Number Factor == %g", d(ro[7]));
  o.timestepMinimum = d(ro[8]);
  log_line("Timestep Minimum == %g", d(ro[8]));
  if (ro[8] > ro[6]) return frame.fail(kTimestepLimits, "ERROR %i: Timestep Minimum must be <= Timestep", kTimestepLimits);
  o.saMinimumDepth = ro[9];
  log_line("SA Minimum Depth == %g %s", d(ro[9]), unit);
  o.timeSeriesOutputStart = o.timeSeriesOutputInterval = 1e37;
  if (o.nPlotOutputTimes != 0) {
    o.timeSeriesOutputStart = d(ro[10]);
    log_line("Start Time Series Output    == %s", hms(d(ro[10])).c_str());
    o.timeSeriesOutputInterval = d(ro[11]);
    log_line("Time Series Output Interval == %g", d(ro[11]));
  }
  o.HTFormLoss = ro[12];
  if (ro[12] > 0) log_line("HT boundary form loss == %g", d(ro[12]));
  o.HTViscMult = ro[13];
  log_line("Boundary Viscosity Factor == %g", d(ro[13]));
  o.rho = ro[14];
  log_line(o.unitsOption == 1 ? "Density of water == %g slugs/ft^3" : "Density of water == %g kg/m^3", d(ro[14]));
  o.shearStressH0 = ro[15];
  o.shearStressH1 = ro[16];
  log_line("Wind/Wave Shallow Depths == %g %g", d(ro[15]), d(ro[16]));
  if (!(ro[16] > ro[15]))
    return frame.fail(kWindWaveDepths, "ERROR %i: Wind/Wave Shallow Depth 2 must be > Depth 1", kWindWaveDepths);
  if (m.switches & sw::kAdvection) {
    const char* names[] = {"AD_kl", "AD_kt", "AD_Dw"};
    real* to[] = {&o.AD_kl, &o.AD_kt, &o.AD_Dw};
    for (std::size_t k = 0; k < 3; ++k) {
      *to[k] = ro[17 + k];
      log_line("%s == %g", names[k], d(ro[17 + k]));
      if (ro[17 + k] < 0) return frame.fail(kDispersion, "ERROR %i: %s must be >= 0.0", kDispersion, names[k]);
    }
  }
  if (o.turbulenceModel == 3) {
    o.tau0 = ro[20];
    log_line("Setting tau0 == %g", d(ro[20]));
    if (ro[20] < 0) return frame.fail(kNonNewtonian, "ERROR %i: tau0 must be >= 0", kNonNewtonian);
    o.muLow = ro[21];
    log_line("Setting muLow == %g", d(ro[21]));
    if (ro[21] < 0) return frame.fail(kNonNewtonian, "ERROR %i: muLow must be >= 0", kNonNewtonian);
    o.muHigh = ro[22];
    log_line("Setting muHigh == %g", d(ro[22]));
    if (ro[22] < ro[21]) return frame.fail(kNonNewtonian, "ERROR %i: muHigh must be >= %g", kNonNewtonian, d(ro[21]));
  }
  if (ro[23] == 0) {
    o.NuLimit = real(1);
    o.NcLimit = real(1);
    o.NdLimit = real(0.3);
  } else {
    o.NuLimit = ro[23];
    o.NcLimit = ro[24];
    o.NdLimit = ro[25];
  }
  log_line("Control Number Factors == %g %g %g", d(o.NuLimit), d(o.NcLimit), d(o.NdLimit));
  o.SGS_rMin = std::max(ro[26], real(0.01));
  log_line("SGS Minimum Cell Area Ratio == %f", d(o.SGS_rMin));
  o.maxVelCutoffDepth = ro[27];
  log_line("Maximum Velocity Cutoff Depth == %f", d(ro[27]));
  o.timestepMaximum = d(ro[28]);
  log_line("Timestep Maximum == %g", d(ro[28]));
  if (ro[28] < ro[6]) return frame.fail(kTimestepLimits, "ERROR %i: Timestep Maximum must be >= Timestep", kTimestepLimits);
  o.weirC1 = ro[29];
  o.weirC2 = ro[30];
  log_line("VELIX Weir Factor == %g, %g", d(ro[29]), d(ro[30]));
  if (ro[29] < 0 || ro[30] < 0) return frame.fail(kWeirFactors, "ERROR %i: VELIX Weir Factors must be >= 0", kWeirFactors);
  if (m.switches & sw::kSpatialWeir) {
    log_line("VELIX has spatially varying weir factors");
  } else {
    o.globalWeirFactor = ro[31];
    log_line("Global Weir Factor == %g", d(ro[31]));
    if (!(ro[31] > 0)) return frame.fail(kWeirFactors, "ERROR %i: Global Weir Factors must be > 0", kWeirFactors);
    o.weirC1 = std::max(real(1) - (real(1) - o.weirC1) / ro[31], real(0));
    o.weirC2 = std::max(real(1) - (real(1) - o.weirC2) / ro[31], real(0));
  }
  o.evapoTranspirationFactor = ro[32];
  if (ro[32] > 0) log_line("Soil Negative Rainfall Factor = %f", d(ro[32]));
  o.WuManningsLimit = ro[33];
  log_line("Wu Mannings Limit = %f", d(ro[33]));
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
    if (KIVRAN_DOUBLE) log_line("Memory requirements may be significantly reduced by changing to single precision");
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
