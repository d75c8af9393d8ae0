// Model initialisation: every option read in slot order, echoed to the log and checked;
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
// The sites count up from 11, so setting the context, the memory query and the kernel lookup reach
// solvers::checked as 11, 12 and 13, each beside the same kSource.
enum Site : int { kSiteSetCurrent = 11, kSiteMemInfo, kSiteFunction };

// Gives the %g formats and the double options one type to take, whether real is built as float or
// double.
double d(real v) { return static_cast<double>(v); }

// Seconds as hours, minutes and seconds.
std::string hms(double seconds) {
  // Rounded to whole seconds before it is split, so the parts cannot disagree: 3725.4 becomes
  // 3725, then 3725 / 3600 = 1, 62 % 60 = 2 and 3725 % 60 = 5, printed as "   1:02:05".
  const long total = std::lround(seconds);
  const long a = total < 0 ? -total : total;
  char text[40];
  std::snprintf(text, sizeof text, "%4li:%02li:%02li", total < 0 ? -(a / 3600) : a / 3600, (a / 60) % 60, a % 60);
  return text;
}

// The integer options; returns 0 or the code of the first refusal.
int read_int_options(Model& m, SolverFrame& frame) {
  const opt::QuadtreeOptions<real>& in = m.o.given;
  Options& o = m.o;
  // Only a value above 0 switches the bit on, so -1 logs the off line. The bit is set and never
  // cleared here, so switches has to arrive without it.
  auto flag = [&](std::int32_t value, std::uint32_t bit, const opt::SwitchLines& lines) {
    const bool on = value > 0;
    if (on) m.switches |= bit;
    log_line("%s", lines(on));
  };
  // Unlike flag, takes any nonzero value as on, negative ones included.
  auto method = [&](std::int32_t value, std::uint32_t bit, const opt::SwitchLines& lines) {
    const bool on = value != 0;
    if (on) m.switches |= bit;
    log_line("%s", lines(on));
  };
  // A negative count would size no array; it is refused before anything is allocated.
  auto count = [&](std::int32_t value, int& to, const char* line, const char* name) {
    // Stored and logged before the test, so the log shows the number that was refused; through the
    // unsigned format -1 appears there as 4294967295.
    to = value;
    log_line(line, static_cast<unsigned>(to));
    if (to < 0) return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, name);
    return 0;
  };

  o.verbose = static_cast<unsigned>(in.verbose);
  if (in.verbose != 0) log_line("Verbose == %u", o.verbose);
  o.unitsOption = in.units;
  // The units come ahead of the other options because read_real_options puts unitText into its log
  // lines. The fields are copied before the check, but an unknown option ends the read before the
  // text is used.
  solvers::Units units;
  const bool known = solvers::units_of(in.units, units);
  o.g = units.g;
  o.nUnitsFactor = units.nUnitsFactor;
  o.unitText = units.text;
  if (!known) return frame.fail(kSolverOther, "ERROR %u: Unknown units option %i\n", kSolverOther, in.units);
  log_line("Setting units to [%s s]", o.unitText);
  if (int e = count(in.cells, o.nCells, "Number Cells   == %u", "Number Cells")) return e;
  if (int e = count(in.u_faces, o.nUFaces, "Number U Faces == %u", "Number U Faces")) return e;
  if (int e = count(in.v_faces, o.nVFaces, "Number V Faces == %u", "Number V Faces")) return e;
  if (in.temporal_scheme != 4)
    return frame.fail(kSolverOther, "ERROR %i: Unknown VELIX Temporal Scheme == %i", kSolverOther,
                      in.temporal_scheme);
  log_line("VELIX Temporal Scheme == 4: fourth order time integration");
  o.displayInterval = in.display_interval;
  log_line("Screen/Log Display Interval == %u", static_cast<unsigned>(in.display_interval));
  o.timestepRepeats = in.timestep_repeats;
  log_line("Timestep Repeats == %i", in.timestep_repeats);
  if (in.spatial_order != 2)
    return frame.fail(kSolverOther, "ERROR %i: Unknown spatial interpolation %i", kSolverOther, in.spatial_order);
  log_line("Solution Scheme == VELIX 2nd");
  flag(in.nan_count, sw::kNanCount, opt::lines::kNanCount);
  flag(in.adaptive, sw::kAdaptive, opt::lines::kAdaptive);
  // Maxima are tracked whatever the option says.
  if (in.store_maximums > 0)
    log_line("%s", opt::lines::kStoreMaximums(true));
  else
    log_line("WARNING: %s and cannot be turned off", opt::lines::kStoreMaximums(true));
  flag(in.infiltration, sw::kInfiltration, opt::lines::kInfiltration);
  flag(in.gridded_rain, sw::kGriddedRain, opt::lines::kGriddedRain);
  flag(in.external_stress, sw::kExternalStress, opt::lines::kExternalStress);
  flag(in.area_width_loss, sw::kWidthFormLoss, opt::lines::kAreaWidthLoss);
  flag(in.mass_balance, sw::kMassBalance, opt::lines::kMassBalance);
  flag(in.material_losses, sw::kMaterialLoss, opt::lines::kMaterialLosses);
  o.nTimeOutputCutoffs = in.time_cutoffs;
  log_line("Number Time Output Cutoff Thresholds == %i", in.time_cutoffs);
  if (in.time_cutoffs < 0)
    return frame.fail(kSolverOther, "ERROR %i: %s must be >= 0", kSolverOther, "Number Time Output Cutoff Thresholds");
  flag(in.cumulative_rain, sw::kCumulativeRain, opt::lines::kCumulativeRain);
  // The count decides more than its own log line: read_real_options takes the output start and
  // interval only when it is not 0.
  o.nPlotOutputTimes = in.plot_output_times;
  log_line("Number plot output times == %u (Start Time Series Output, Time Series Output Interval)",
           static_cast<unsigned>(in.plot_output_times));
  // This bit also makes read_real_options take and check the three dispersion coefficients. With
  // advection off nothing is logged.
  if (in.advection > 0) {
    m.switches |= sw::kAdvection;
    log_line("Model has advection field");
  }
  static const char* const kViscosityNames[] = {"Smagorinsky", "Wu", "Anisotropic hUstar", "Non-Newtonian"};
  // The range is checked before the value indexes the four names. Value 3 has a further effect:
  // read_real_options then takes tau0, muLow and muHigh.
  if (in.viscosity_formulation < 0 || in.viscosity_formulation > 3)
    return frame.fail(kViscosity, "ERROR %i: Unknown viscosity formulation %i", kViscosity,
                      in.viscosity_formulation);
  o.turbulenceModel = in.viscosity_formulation;
  log_line("Viscosity formulation == %s", kViscosityNames[in.viscosity_formulation]);
  if (int e = count(in.scalar_maxima, o.nScalarMaximums, "Allowing for tracking of %u scalar maximum fields",
                    "Number of scalar maximum fields"))
    return e;
  if (int e = count(in.vector_maxima, o.nVectorMaximums, "Allowing for tracking of %u vector maximum fields",
                    "Number of vector maximum fields"))
    return e;
  flag(in.time_of_maximum, sw::kTimeOfMaximum, opt::lines::kTimeOfMaximum);
  flag(in.minimum_dt, sw::kMinimumDt, opt::lines::kMinimumDt);
  o.n1DNodes = in.one_d_nodes;
  log_line("Number of JOLDA 1D nodes == %i", in.one_d_nodes);
  flag(in.soil_impervious, sw::kSoilImpervious, opt::lines::kSoilImpervious);
  flag(in.sgs, sw::kSgs, opt::lines::kSgs);
  method(in.viscosity_approach, sw::kViscosityB, opt::lines::kViscosityApproach);
  method(in.boundary_approach, sw::kBoundaryB, opt::lines::kBoundaryApproach);
  method(in.mannings_depth_approach, sw::kManningsDepthB, opt::lines::kManningsDepthApproach);
  if (int e = opt::take_sgs_area_approaches(in, kSolverOther, frame, log_line, o.SGSInfilApproach,
                                            o.SGSNegRFApproach))
    return e;
  if (in.infiltration_drying_approach != 0)
    m.switches |= sw::kInfilDrying;
  else
    log_line("%s", opt::lines::kInfiltrationDryingApproach(false));
  // Exactly 1 is needed here, not just a positive value. The choice is logged in
  // read_real_options, where it decides whether a global weir factor is read and applied.
  if (in.spatial_weir_factors == 1) m.switches |= sw::kSpatialWeir;
  method(in.groundwater_advection, sw::kGroundwaterAdvection, opt::lines::kGroundwaterAdvection);
  // Packing comes first because the two log lines below read the packed form, not the option as
  // given.
  if (!opt::pack_sgs_hazard_approach(in.sgs_hazard_depth_approach, o.SGSHazardDepthApproach))
    return frame.fail(kSolverOther, "ERROR %i: SGS hazard depth approach %i unknown", kSolverOther,
                      in.sgs_hazard_depth_approach);
  log_line("%s", opt::sgs_depth_line(o.SGSHazardDepthApproach));
  log_line("%s", opt::sgs_velocity_line(o.SGSHazardDepthApproach));
  method(in.dry_face_inertia_approach, sw::kDryFaceInertiaB, opt::lines::kDryFaceInertiaApproach);
  return 0;
}

// The real options; returns 0 or the code of the first refusal.
int read_real_options(Model& m, SolverFrame& frame) {
  const opt::QuadtreeOptions<real>& in = m.o.given;
  Options& o = m.o;
  const char* unit = o.unitText;
  o.wetDepthThreshold = in.wet_dry_depth;
  // The gap leaves a band between the two thresholds: with 0.002 given, the wet threshold is 0.002
  // and the dry one 0.0019.
  o.dryDepthThreshold = in.wet_dry_depth - real(0.0001);
  log_line("Cell Wet/Dry Depth == %g %s", d(in.wet_dry_depth), unit);
  o.nutM = in.viscosity_1;
  o.nutC = in.viscosity_2;
  log_line("Viscosity Coefficients == %g %g", d(in.viscosity_1), d(in.viscosity_2));
  o.startTime = d(in.start_time);
  m.time = o.startTime;
  // Both times lie before the start and differ by 1, so the span between them is not zero: a start
  // at 0 gives -2 and -1.
  m.shearStressTime0 = o.startTime - 2;
  m.shearStressTime1 = o.startTime - 1;
  log_line("Start Time == %s", hms(o.startTime).c_str());
  o.timestep = d(in.timestep);
  log_line("Timestep == %g", d(in.timestep));
  o.controlNumberFactor = d(in.control_number_factor);
  log_line("Control Number Factor == %g", d(in.control_number_factor));
  o.timestepMinimum = d(in.timestep_minimum);
  log_line("Timestep Minimum == %g", d(in.timestep_minimum));
  // Together with the test of the maximum further down this keeps timestepMinimum <= timestep <=
  // timestepMaximum. Equal values pass, and both refusals carry the same code.
  if (in.timestep_minimum > in.timestep)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Minimum must be <= Timestep", kTimestepLimits);
  o.saMinimumDepth = in.sa_minimum_depth;
  log_line("SA Minimum Depth == %g %s", d(in.sa_minimum_depth), unit);
  // Far beyond a simulated time, so it stands for no output. Both fields keep it when no plot
  // output times are asked for, and initialise_model gives tNextPlotOutput the same number in that
  // case.
  o.timeSeriesOutputStart = o.timeSeriesOutputInterval = 1e37;
  if (o.nPlotOutputTimes != 0) {
    o.timeSeriesOutputStart = d(in.plot_output_start);
    log_line("Start Time Series Output    == %s", hms(d(in.plot_output_start)).c_str());
    o.timeSeriesOutputInterval = d(in.plot_output_interval);
    log_line("Time Series Output Interval == %g", d(in.plot_output_interval));
  }
  o.HTFormLoss = in.ht_form_loss;
  if (in.ht_form_loss > 0) log_line("HT boundary form loss == %g", d(in.ht_form_loss));
  o.HTViscMult = in.boundary_viscosity_factor;
  log_line("Boundary Viscosity Factor == %g", d(in.boundary_viscosity_factor));
  o.rho = in.water_density;
  log_line(o.unitsOption == 1 ? "Density of water == %g slugs/ft^3" : "Density of water == %g kg/m^3",
           d(in.water_density));
  o.shearStressH0 = in.wind_wave_depth_1;
  o.shearStressH1 = in.wind_wave_depth_2;
  log_line("Wind/Wave Shallow Depths == %g %g", d(in.wind_wave_depth_1), d(in.wind_wave_depth_2));
  // Written as a negated comparison so that NaN is refused along with equal or reversed depths; a
  // plain <= would let NaN through.
  if (!(in.wind_wave_depth_2 > in.wind_wave_depth_1))
    return frame.fail(kWindWaveDepths, "ERROR %i: Wind/Wave Shallow Depth 2 must be > Depth 1", kWindWaveDepths);
  // The three arrays run in parallel, so a coefficient has to hold the same place in each. A
  // negative value is stored and logged before it is refused, and the later ones are then not
  // read.
  if (m.switches & sw::kAdvection) {
    const char* names[] = {"AD_kl", "AD_kt", "AD_Dw"};
    const real given[] = {in.ad_kl, in.ad_kt, in.ad_dw};
    real* to[] = {&o.AD_kl, &o.AD_kt, &o.AD_Dw};
    for (std::size_t k = 0; k < 3; ++k) {
      *to[k] = given[k];
      log_line("%s == %g", names[k], d(given[k]));
      if (given[k] < 0) return frame.fail(kDispersion, "ERROR %i: %s must be >= 0.0", kDispersion, names[k]);
    }
  }
  // Read only for the non-Newtonian formulation. The checks build on each other: muLow is known to
  // be >= 0 when muHigh is compared with it, so muHigh needs no sign test, and muHigh equal to
  // muLow passes.
  if (o.turbulenceModel == 3) {
    o.tau0 = in.tau0;
    log_line("Setting tau0 == %g", d(in.tau0));
    if (in.tau0 < 0) return frame.fail(kNonNewtonian, "ERROR %i: tau0 must be >= 0", kNonNewtonian);
    o.muLow = in.mu_low;
    log_line("Setting muLow == %g", d(in.mu_low));
    if (in.mu_low < 0) return frame.fail(kNonNewtonian, "ERROR %i: muLow must be >= 0", kNonNewtonian);
    o.muHigh = in.mu_high;
    log_line("Setting muHigh == %g", d(in.mu_high));
    if (in.mu_high < in.mu_low)
      return frame.fail(kNonNewtonian, "ERROR %i: muHigh must be >= %g", kNonNewtonian, d(in.mu_low));
  }
  opt::take_control_number_factors(in, o);
  log_line("Control Number Factors == %g %g %g", d(o.NuLimit), d(o.NcLimit), d(o.NdLimit));
  // Held at 0.01 or more, so a given 0 becomes 0.01; the log shows the value in use, not the one
  // given.
  o.SGS_rMin = std::max(in.sgs_min_area_ratio, real(0.01));
  log_line("SGS Minimum Cell Area Ratio == %f", d(o.SGS_rMin));
  o.maxVelCutoffDepth = in.max_velocity_cutoff_depth;
  log_line("Maximum Velocity Cutoff Depth == %f", d(in.max_velocity_cutoff_depth));
  o.timestepMaximum = d(in.timestep_maximum);
  log_line("Timestep Maximum == %g", d(in.timestep_maximum));
  if (in.timestep_maximum < in.timestep)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Maximum must be >= Timestep", kTimestepLimits);
  o.weirC1 = in.weir_c1;
  o.weirC2 = in.weir_c2;
  log_line("VELIX Weir Factor == %g, %g", d(in.weir_c1), d(in.weir_c2));
  if (in.weir_c1 < 0 || in.weir_c2 < 0)
    return frame.fail(kWeirFactors, "ERROR %i: VELIX Weir Factors must be >= 0", kWeirFactors);
  if (m.switches & sw::kSpatialWeir) {
    log_line("VELIX has spatially varying weir factors");
  } else {
    o.globalWeirFactor = in.global_weir_factor;
    log_line("Global Weir Factor == %g", d(in.global_weir_factor));
    // Refuses 0, negative values and NaN before the factor is used as a divisor below.
    if (!(in.global_weir_factor > 0))
      return frame.fail(kWeirFactors, "ERROR %i: Global Weir Factors must be > 0", kWeirFactors);
    // The factors' distance from 1 is divided by the global factor and the result held at 0 or
    // above. With weirC1 = 0.6 a global factor of 0.5 gives 1 - 0.4 / 0.5 = 0.2, one of 0.25 gives
    // -0.6 and so 0, and one of 1 changes nothing. With spatially varying factors this step is
    // skipped and the given values stay.
    o.weirC1 = std::max(real(1) - (real(1) - o.weirC1) / in.global_weir_factor, real(0));
    o.weirC2 = std::max(real(1) - (real(1) - o.weirC2) / in.global_weir_factor, real(0));
  }
  o.evapoTranspirationFactor = in.soil_negative_rain_factor;
  if (in.soil_negative_rain_factor > 0)
    log_line("Soil Negative Rainfall Factor = %f", d(in.soil_negative_rain_factor));
  o.WuManningsLimit = in.wu_mannings_limit;
  log_line("Wu Mannings Limit = %f", d(in.wu_mannings_limit));
  return 0;
}

// The folder of the running program, where the module file is looked for.
std::string program_folder() {
  char path[1025] = {0};
  // readlink writes no terminating zero, so the string is built from the returned length. On
  // failure that is -1 and the path is empty.
  const ssize_t n = readlink("/proc/self/exe", path, 1024);
  std::string p(path, n > 0 ? static_cast<std::size_t>(n) : 0);
  // The separator is kept, so the module's file name can be appended directly: "/opt/run/solver"
  // gives "/opt/run/". Without a separator the result is empty and the module is asked for by its
  // bare file name.
  const std::size_t cut = p.find_last_of("/\\");
  return cut == std::string::npos ? std::string() : p.substr(0, cut + 1);
}

// Returns the solver's own code, not the driver's, so that set_up_gpu can pass it straight on; the
// driver's number appears only in the message.
int driver_failure(SolverFrame& frame, cuda::Result code) {
  frame.fail(kDriverError, "ERROR %i: Non-CUDA_SUCCESS code returned (%04d)", kDriverError, code);
  log_line("Check that you have the correct NVIDIA driver installed");
  return kDriverError;
}

// Context, memory check and module on the device the hardware choice found.
int set_up_gpu(SolverState& s, SolverFrame& frame) {
  Model& m = s.m;
  cuda::Driver& drv = cuda::Driver::instance();
  // The context comes first because the memory query and the module load work on the current one.
  // A failed creation puts the handle back to null, since code such as the destructor in
  // ortis_solver_setup.cpp takes a non-null handle as a context that exists.
  if (cuda::Result r = drv.context_create(&m.context, 0, s.requestedHandle); r != cuda::kSuccess) {
    m.context = nullptr;
    return driver_failure(frame, r);
  }
  solvers::checked(drv.context_set_current(m.context), kSource, kSiteSetCurrent);
  std::size_t freeBytes = 0, totalBytes = 0;
  solvers::checked(drv.memory_info(&freeBytes, &totalBytes), kSource, kSiteMemInfo);
  // A shift by 20 divides by 1048576 and rounds down: 8589934592 bytes are 8192 Mb.
  const unsigned long long totalMb = totalBytes >> 20, freeMb = freeBytes >> 20;
  const unsigned long long required = required_megabytes(m);
  log_line("Device %i total GPU memory = %llu Mb, free memory = %llu Mb", s.requestedOrdinal, totalMb, freeMb);
  log_line("Required memory = %llu Mb", required);
  // The decision goes by the device's total memory; the free amount is only logged.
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
  // Slot k receives the function named kKernelNames[k], so the names and the slots share one
  // numbering and have to be reordered together.
  for (int k = 0; k < kKernelCount; ++k)
    solvers::checked(drv.module_function(&m.kernels[static_cast<std::size_t>(k)], m.module, kKernelNames[k]),
                     kSource, kSiteFunction);
  return 0;
}

}  // namespace

// Reports through error by way of the frame. The hardware has to be chosen beforehand, as
// s.hardware and the requested handle are read here. An early return leaves initialised false, so
// the call can be repeated with other options.
void initialise_model(const std::int32_t* iOptions, const real* rOptions, std::int32_t* error) {
  SolverState& s = solver();
  Model& m = s.m;
  SolverFrame frame(error);
  m.o.given = opt::decode<opt::QuadtreeOptions<real>>(iOptions, rOptions);
  m.switches = 0;
  if (s.initialised) {
    frame.fail(kSolverOther, "ERROR %i: ortisSolver_finalise() not called after previous run.", kSolverOther);
    return;
  }
  // What a start that failed left behind goes before anything new is made.
  release_model(m);
  const opt::QuadtreeOptions<real> given = m.o.given;
  // Overwriting the model drops its handles, which is why release_model has to run before this.
  // The decoded options would be lost as well, hence the copy that is put back.
  m = Model{};
  m.o.given = given;
  log_line("Initialising model ...");
  // The order matters: the real options depend on unitText, the switches and turbulenceModel from
  // the integer ones, and || skips them after a refusal. The code is already in the frame, so a
  // bare return is enough.
  if (read_int_options(m, frame) || read_real_options(m, frame)) return;
  if (s.hardware == kGpu && set_up_gpu(s, frame)) return;

  // grid_for writes the total anew for each grid, so a log line has to follow its own grid before
  // the next one is made.
  unsigned total = 0;
  m.cells = grid_for(static_cast<std::size_t>(m.o.nCells), &total);
  log_line("totalBlocks = %u, cc_nBlocksX = %u, cc_nBlocksY = %u", total, m.cells.x, m.cells.y);
  m.uFaces = grid_for(static_cast<std::size_t>(m.o.nUFaces), &total);
  log_line("totalBlocks = %u, uf_nBlocksX = %u, uf_nBlocksY = %u", total, m.uFaces.x, m.uFaces.y);
  m.vFaces = grid_for(static_cast<std::size_t>(m.o.nVFaces), &total);
  log_line("totalBlocks = %u, vf_nBlocksX = %u, vf_nBlocksY = %u", total, m.vFaces.x, m.vFaces.y);

  // On GPU hardware this has to follow set_up_gpu, because device memory is allocated in the
  // current context.
  if (!allocate_state(m)) {
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure", kAllocation);
    return;
  }
  m.time = m.o.startTime;
  m.run = RunState{};
  m.run.tLastMaximum = m.o.startTime;
  m.run.tNextPlotOutput = m.o.nPlotOutputTimes > 0 ? m.o.timeSeriesOutputStart : 1e37;
  m.nPlotOutputPoints = 0;
  // The first two scales belong to the flood area and volume sums and the other three to the
  // boundary sums. They start at 1 and are adapted when ortis_sources.cpp first forms the sums.
  m.reductionScales = {1, 1, 1, 1, 1};
  m.dtStar = m.o.timestep;
  m.targetN = m.o.controlNumberFactor;
  // Set last, so only a start that passed all its checks counts. From here a further call is
  // refused until finalise_solver replaces the whole state.
  s.initialised = true;
}

}  // namespace kivran::ortis
