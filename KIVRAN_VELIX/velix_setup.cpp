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

// The function-local static is built on first use, so code that runs during program start-up, such
// as another file's initialiser, cannot reach the model before it exists. Every entry point here
// works on this one instance, so a value stored by one call is what the next one reads.
Model& model() {
  static Model m;
  return m;
}

// A model a test left initialised (or its files open) would refuse the next test's set-up.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  Model& m = model();
  // The handles are raw FILE pointers and the assignment below overwrites them, so they must be
  // closed first or they would stay open for good. A null handle means no file, and fclose may not
  // be given one.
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

// All three pointers are written without a null test, so the caller must pass valid addresses. The
// log is opened and closed around the single line, which leaves it closed again on return.
void dll_version(int* major, int* minor, int* patch) {
  open_log();
  *major = kVersionMajor;
  *minor = kVersionMinor;
  *patch = kVersionPatch;
  log_line("VELIX version %i.%i.%i (%s %s) - %s - win64", kVersionMajor, kVersionMinor, kVersionPatch,
           __DATE__, __TIME__, solvers::kPrecisionText);
  close_log();
}

// Fills the ordinal and handle lists that set_hardware searches later, so it has to run before a
// GPU set-up. Both counts are zeroed first, and the caller gets the same number that the model
// keeps.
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

// Stores the slab count, device ids and shares that initialise_model reads, so it must come before
// that call. A null ids means devices 0 to n-1 and a null weights means equal shares. An error
// return does not undo what was already stored, such as the hardware option.
void set_hardware(int hardware, int count, int peer, const int* ids, const double* weights, int* err) {
  Model& m = model();
  Frame frame(err);
  m.hardware = hardware;
  // A slab count below 1 would leave no slab to hold the grid: refused for either hardware.
  if (count < 1) {
    frame.fail(kOther, "ERROR %i: number devices requested less than 1", kOther);
    return;
  }
  // The count is cut to kMaxSlabs before ids and weights are read, so entries past that limit are
  // ignored and the loops below stay within it.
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
  // The shares are scaled to add up to 1: weights 1 and 3 become 0.25 and 0.75. With null weights
  // the sum stays 0, so the equal share 1/n is taken and weights is not dereferenced.
  for (int s = 0; s < n; ++s) m.slabFractions[s] = sum > 0.0 ? weights[s] / sum : 1.0 / n;
  // Requests one OpenMP thread per slab. initialise_model repeats this call if it has to lower the
  // slab count.
  omp_set_num_threads(n);
  if (hardware == 1) {
    log_line("Hardware option = CPU, CPU Threads = %i", n);
  } else if (hardware == 2) {
    log_line("Hardware option = GPU");
    // The comparison uses the count from the last check_gpus call; a count of zero refuses any GPU
    // request.
    if (n > m.nCudaDevices) {
      frame.fail(kTooManyDevices, "ERROR %i: nDevices requested, %i, exceeds nCudaDevices, %i.",
                 kTooManyDevices, n, m.nCudaDevices);
      return;
    }
    // Compares each pair of ids once. The search below would find a repeated id twice without
    // complaint and give two slabs the same device, so repeats have to be caught here.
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
      // The two lists run in parallel, so the position of the id among the ordinals is also the
      // index of its handle. With ordinals 0 and 2, id 2 is at position 1 and takes
      // cudaDeviceHandles[1].
      m.selectedDevices[static_cast<std::size_t>(slab)] =
          m.cudaDeviceHandles[static_cast<std::size_t>(std::find(first, end, id) - first)];
      log_line("Requested device %i found in available device list", id);
    }
  } else {
    frame.fail(kOther, "ERROR %i: unkown hardware option = %i", kOther, hardware);
    return;
  }
  // Reached only when the hardware choice was accepted; an earlier return keeps the previous
  // setting. Zero and negative values both mean that peer access is not allowed.
  m.peerAccessAllowed = peer > 0;
  log_line(m.peerAccessAllowed ? "Peer to peer access allowed" : "Peer to peer access disallowed");
}

// Returns a static buffer that the next call overwrites, so use or copy the text before calling
// again, do not put two calls in one log line, and do not call it from several threads at once.
const char* format_model_time(double t) {
  static char text[32];
  // Adding just under a half before the floors rounds to the nearest second, with an exact half
  // going down. For 3725.6 the sum is 3726.0999, which gives 1 hour, 2 minutes and 6 seconds.
  // Rounding once, before the split, keeps the seconds from ever showing as 60.
  const double a = std::fabs(t) + 0.4999;
  const int h = static_cast<int>(std::floor(a / 3600.0));
  const int mi = static_cast<int>(std::floor((a - 3600.0 * h) / 60.0));
  const int s = static_cast<int>(std::floor(a - 3600.0 * h - 60.0 * mi));
  // The sign is printed apart from the hours because the split works on the absolute value;
  // otherwise a time of minus ten minutes, with zero hours, would lose its sign. Both formats give
  // the hours part a width of four.
  std::snprintf(text, sizeof text, t < 0 ? "-%3i:%02i:%02i" : "%4i:%02i:%02i", h, mi, s);
  return text;
}

namespace {

// The integer options: the grid, the schemes and the switches; returns the first failing code.
int read_int_options(Model& m, Frame& frame) {
  const opt::GridOptions<real>& o = m.options;
  Constants& k = m.k;
  auto on = [](int v) { return v > 0; };
  // Only sets bits and never clears one, so m.switches must be zero before reading starts;
  // initialise_model sees to that. Values of zero or below count as off, and the logged line
  // follows the same test.
  auto flag = [&](std::int32_t value, std::uint32_t bit, const opt::SwitchLines& lines) {
    if (on(value)) m.switches |= bit;
    log_line("%s", lines(on(value)));
  };

  m.verbose = o.verbose;
  if (m.verbose > 0) log_line("Verbose == %u", static_cast<unsigned>(m.verbose));
  k.unitsOption = o.units;
  solvers::Units units;
  const bool known = solvers::units_of(o.units, units);
  k.g = units.g;
  k.nUnitsFactor = units.nUnitsFactor;
  if (!known) return frame.fail(kOther, "ERROR %i: Unknown units option %i", kOther, o.units);
  m.unitText = units.text;
  // Derived from g, so it has to follow the units lookup and be recomputed wherever g changes.
  k.sqrtg = std::sqrt(k.g);
  log_line("Setting units to [%s s]", m.unitText);
  m.ny = o.ny;
  if (m.ny < 5) return frame.fail(kOther, "ERROR %i: ny must be >= 5", kOther);
  // Rounds ny up to a multiple of 8 by integer division: 5 and 8 both give 8, while 9 gives 16.
  // Subtracting 1 first keeps an exact multiple from growing by another 8.
  m.nyPadded = ((m.ny - 1) / 8) * 8 + 8;
  log_line("Setting ny == %i", m.ny);
  if (m.nyPadded != m.ny) log_line("Padding ny to %i", m.nyPadded);
  m.nx = o.nx;
  if (m.nx < 5) return frame.fail(kOther, "ERROR %i: nx must be >= 5", kOther);
  // Counts the real cells without padding. The host arrays made in initialise_model use this size,
  // whereas slab fields use nyPadded, so an index into one does not fit the other.
  m.nCells = m.nx * m.ny;
  log_line("Setting nx == %i", m.nx);
  log_line("Selecting spatial scheme %i", o.spatial_scheme);
  if (o.spatial_scheme != 3) return frame.fail(kOther, "ERROR %i: Unknown spatial scheme %i", kOther, o.spatial_scheme);
  // Only 1, 2 and 4 get past the tests below. allocate_slab_fields relies on this, because it uses
  // the scheme as an index into a table whose entries 0 and 3 are null.
  m.temporalScheme = o.temporal_scheme;
  if (o.temporal_scheme == 1)
    log_line("VELIX Temporal Scheme == 1: first order time integration");
  else if (o.temporal_scheme == 2)
    log_line("VELIX Temporal Scheme == 2: second order time integration");
  else if (o.temporal_scheme == 4)
    log_line("VELIX Temporal Scheme == 4: fourth order time integration");
  else
    return frame.fail(kOther, "ERROR %i: Unknown VELIX Temporal Scheme %i", kOther, o.temporal_scheme);
  m.displayInterval = o.display_interval;
  log_line("Screen/Log Display Interval == %i", o.display_interval);
  m.timestepRepeats = o.timestep_repeats;
  log_line("Timestep Repeats == %i", o.timestep_repeats);
  if (o.timestep_repeats < 0) return frame.fail(kNegativeRepeats, "ERROR %i: Timestep Repeats >= 0", kNegativeRepeats);
  k.spatialOrder = o.spatial_order;
  if (o.spatial_order == 1)
    log_line("Solution Scheme == VELIX 1st (upwind)");
  else if (o.spatial_order == 2)
    log_line("Solution Scheme == VELIX 2nd");
  else
    return frame.fail(kOther, "ERROR %i: Unknown spatial interpolation %i", kOther, o.spatial_order);
  flag(o.nan_count, sw::kNanCount, opt::lines::kNanCount);
  flag(o.adaptive, sw::kAdaptive, opt::lines::kAdaptive);
  flag(o.store_maximums, sw::kMaxima, opt::lines::kStoreMaximums);
  flag(o.infiltration, sw::kInfiltration, opt::lines::kInfiltration);
  flag(o.gridded_rain, sw::kGriddedRain, opt::lines::kGriddedRain);
  flag(o.hydrograph_indexing, sw::kHydrographIndex, opt::lines::kHydrographIndexing);
  flag(o.hydrograph_weighting, sw::kHydrographWeight, opt::lines::kHydrographWeighting);
  flag(o.external_stress, sw::kExternalStress, opt::lines::kExternalStress);
  flag(o.area_width_loss, sw::kAreaWidthLoss, opt::lines::kAreaWidthLoss);
  flag(o.mass_balance, sw::kMassBalance, opt::lines::kMassBalance);
  flag(o.material_losses, sw::kMaterialLosses, opt::lines::kMaterialLosses);
  // A negative count becomes 0 because the value later sizes vectors, where a negative number cast
  // to size_t would turn into a huge one. The log line still shows the number as given.
  m.nDepthThresholds = std::max(o.time_cutoffs, 0);
  log_line("Number Time Output Cutoff Thresholds == %i", o.time_cutoffs);
  flag(o.cumulative_rain, sw::kCumulativeRain, opt::lines::kCumulativeRain);
  m.nPlotOutputTimes = o.plot_output_times;
  log_line("Number plot output times == %u (Start Time Series Output, Time Series Output Interval)",
           static_cast<unsigned>(o.plot_output_times));
  // read_real_options tests this bit to decide whether the three AD coefficients are read, which
  // is one reason the integer options have to come first.
  if (on(o.tracer)) m.switches |= sw::kTracer;
  k.turbulenceModel = o.viscosity_formulation;
  static const char* const kViscosityNames[] = {"Smagorinsky", "Wu", "Prandtl", "Non-Newtonian"};
  // The range test has to stand before the name lookup below, since the value indexes a table of
  // four entries.
  if (o.viscosity_formulation < 0 || o.viscosity_formulation > 3)
    return frame.fail(kViscosity, "ERROR %i:Unknown viscosity formulation %i", kViscosity, o.viscosity_formulation);
  log_line("Viscosity formulation == %s", kViscosityNames[o.viscosity_formulation]);
  m.nScalarMaximum = std::max(o.scalar_maxima, 0);
  log_line("Allowing for tracking of %i scalar maximum fields", o.scalar_maxima);
  m.nVectorMaximum = std::max(o.vector_maxima, 0);
  log_line("Allowing for tracking of %i vector maximum fields", o.vector_maxima);
  flag(o.time_of_maximum, sw::kTimeOfMax, opt::lines::kTimeOfMaximum);
  flag(o.minimum_dt, sw::kDtMin, opt::lines::kMinimumDt);
  m.n1dNodes = o.one_d_nodes;
  log_line("Number of JOLDA 1D nodes == %i", o.one_d_nodes);
  flag(o.soil_impervious, sw::kSoilImpervious, opt::lines::kSoilImpervious);
  flag(o.sgs, sw::kSgs, opt::lines::kSgs);
  // Differs from flag in that every non-zero value counts, so -1 selects the alternative approach
  // here but would leave a flag switched off.
  auto method = [&](std::int32_t value, std::uint32_t bit, const opt::SwitchLines& lines) {
    if (value != 0) m.switches |= bit;
    log_line("%s", lines(value != 0));
  };
  method(o.viscosity_approach, sw::kViscosityB, opt::lines::kViscosityApproach);
  method(o.boundary_approach, sw::kBoundaryB, opt::lines::kBoundaryApproach);
  method(o.mannings_depth_approach, sw::kManningsDepthB, opt::lines::kManningsDepthApproach);
  // The call writes the two approaches into the model, and a non-zero result ends the reading with
  // that code.
  if (int e = opt::take_sgs_area_approaches(o, kOther, frame, log_line, m.SGSInfilApproach, m.SGSNegRFApproach))
    return e;
  method(o.infiltration_drying_approach, sw::kInfilDryingB, opt::lines::kInfiltrationDryingApproach);
  // Only the exact value 1 sets this bit, unlike the tests in flag and method. With it set, the
  // global weir factor is neither read nor checked later, and each slab gets its own weir fields.
  if (o.spatial_weir_factors == 1) m.switches |= sw::kSpatialWeir;
  method(o.groundwater_advection, sw::kGroundwater, opt::lines::kGroundwaterAdvection);
  std::uint32_t packed = 0;
  if (!opt::pack_sgs_hazard_approach(o.sgs_hazard_depth_approach, packed))
    return frame.fail(kOther, "ERROR %i: SGS hazard depth approach %i unknown", kOther, o.sgs_hazard_depth_approach);
  // One packed value carries both the depth and the velocity choice, as the two log lines show.
  // Compare it through a mask, as allocate_slab_fields does with the low 16 bits.
  m.SGSHazardDepthApproach = static_cast<int>(packed);
  log_line("%s", opt::sgs_depth_line(packed));
  log_line("%s", opt::sgs_velocity_line(packed));
  method(o.dry_face_inertia_approach, sw::kDryFaceInertiaB, opt::lines::kDryFaceInertiaApproach);
  return kOk;
}

// The real options: depths, cell size, times, coefficients and limits; returns the first
// failing code.
int read_real_options(Model& m, Frame& frame) {
  const opt::GridOptions<real>& o = m.options;
  Constants& k = m.k;
  const char* unit = m.unitText;
  auto d = [](real v) { return static_cast<double>(v); };
  k.wet = o.wet_dry_depth;
  log_line("Cell Wet/Dry Depth == %g %s", d(o.wet_dry_depth), unit);
  if (o.wet_dry_depth < real(0.0001))
    return frame.fail(kWetDryThreshold, "ERROR %i: Wet/dry depth threshold must be >= 0.0001",
                      kWetDryThreshold);
  // The dry limit lies 0.0001 below the wet one: 0.001 gives 0.0009. The check above keeps it from
  // going negative.
  k.dry = k.wet - real(0.0001);
  k.nutM = o.viscosity_1;
  k.nutC = o.viscosity_2;
  log_line("Viscosity Coefficients == %g %g", d(o.viscosity_1), d(o.viscosity_2));
  k.dy = o.cell_dy;
  k.dx = o.cell_dx;
  log_line("Cell Size == %g x %g %s", d(o.cell_dy), d(o.cell_dx), unit);
  m.startTime = d(o.start_time);
  m.run.t = m.startTime;
  // Both stress times start before the model time and in rising order, so a start at 0 gives -2
  // and -1. They are distinct, which keeps the interval between them from being zero.
  m.shearStressTime0 = m.startTime - 2.0;
  m.shearStressTime1 = m.startTime - 1.0;
  log_line("Start Time = %s", format_model_time(m.startTime));
  m.timestep = d(o.timestep);
  log_line("Timestep == %g", m.timestep);
  m.controlNumberFactor = d(o.control_number_factor);
  log_line("Control Number Factor == %g", m.controlNumberFactor);
  m.timestepMinimum = d(o.timestep_minimum);
  log_line("Timestep Minimum == %g s", m.timestepMinimum);
  // Half of the rule minimum <= timestep <= maximum. The other half is tested further down, once
  // the maximum has been read.
  if (m.timestepMinimum > m.timestep)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Minimum must be <= Timestep", kTimestepLimits);
  m.saMinimumDepth = d(o.sa_minimum_depth);
  log_line("SA Minimum Depth == %g %s", m.saMinimumDepth, unit);
  if (m.nPlotOutputTimes >= 1) {
    m.tsOutputStart = d(o.plot_output_start);
    m.tsOutputInterval = d(o.plot_output_interval);
    log_line("Start Time Series Output    == %s", format_model_time(m.tsOutputStart));
    log_line("Time Series Output Interval == %g", m.tsOutputInterval);
  } else {
    // With no plot output the times are set to 1e37, far beyond any model time, so a comparison
    // with the clock does not come true. initialise_model uses the same value for the run state.
    m.tsOutputStart = m.tsOutputInterval = 1e37;
  }
  k.HTFormLoss = o.ht_form_loss;
  if (o.ht_form_loss > real(0)) log_line("HT boundary form loss == %g", d(o.ht_form_loss));
  k.HTViscMult = o.boundary_viscosity_factor;
  log_line("Boundary Viscosity Factor == %g", d(o.boundary_viscosity_factor));
  k.rho = o.water_density;
  log_line(o.units == 1 ? "Density of water == %g slugs/ft^3" : "Density of water == %g kg/m^3",
           d(o.water_density));
  k.shearStressH0 = o.wind_wave_depth_1;
  k.shearStressH1 = o.wind_wave_depth_2;
  log_line("Wind/Wave Shallow Depths == %g %g", d(o.wind_wave_depth_1), d(o.wind_wave_depth_2));
  // Equal depths are refused as well, so the difference between the two stays positive. Written as
  // a negated comparison, the test also refuses NaN, which a plain <= would let through.
  if (!(o.wind_wave_depth_2 > o.wind_wave_depth_1))
    return frame.fail(kShallowDepths, "ERROR %i: Wind/Wave Shallow Depth 2 must be > Depth 1",
                      kShallowDepths);
  // Zeroed first so that a model without the tracer switch holds definite values instead of unread
  // options.
  k.AD_kl = k.AD_kt = k.AD_Dw = 0;
  if (m.switches & sw::kTracer) {
    static const char* const kNames[] = {"AD_kl", "AD_kt", "AD_Dw"};
    const real given[] = {o.ad_kl, o.ad_kt, o.ad_dw};
    real* dst[] = {&k.AD_kl, &k.AD_kt, &k.AD_Dw};
    for (int i = 0; i < 3; ++i) {
      if (given[i] < real(0)) return frame.fail(kDispersion, "ERROR %i: %s must be >= 0.0", kDispersion, kNames[i]);
      *dst[i] = given[i];
      log_line("%s == %g", kNames[i], d(given[i]));
    }
  }
  k.tau0 = k.muLow = k.muHigh = 0;
  if (k.turbulenceModel == 3) {
    log_line("Setting tau0 == %g", d(o.tau0));
    if (o.tau0 < real(0)) return frame.fail(kNonNewtonian, "ERROR %i: tau0 must be >= 0", kNonNewtonian);
    log_line("Setting muLow == %g", d(o.mu_low));
    if (o.mu_low < real(0)) return frame.fail(kNonNewtonian, "ERROR %i: muLow must be >= 0", kNonNewtonian);
    log_line("Setting muHigh == %g", d(o.mu_high));
    // No separate sign test is needed for muHigh: muLow is already known to be at least 0 and
    // muHigh may not be below it. The three values are stored only after all the tests have
    // passed.
    if (o.mu_low > o.mu_high)
      return frame.fail(kNonNewtonian, "ERROR %i: muHigh must be >= %g", kNonNewtonian, d(o.mu_low));
    k.tau0 = o.tau0;
    k.muLow = o.mu_low;
    k.muHigh = o.mu_high;
  }
  opt::take_control_number_factors(o, k);
  log_line("Control Number Factors == %g %g %g", d(k.NuLimit), d(k.NcLimit), d(k.NdLimit));
  // A ratio below 0.01 is raised without an error: 0.005 becomes 0.01 and 0.2 stays as it is. The
  // log shows the value in use, not the one given.
  k.SGS_rMin = o.sgs_min_area_ratio > real(0.01) ? o.sgs_min_area_ratio : real(0.01);
  log_line("SGS Minimum Cell Area Ratio == %f", d(k.SGS_rMin));
  k.maxVelCutoffDepth = o.max_velocity_cutoff_depth;
  log_line("Maximum Velocity Cutoff Depth == %f", d(o.max_velocity_cutoff_depth));
  m.timestepMaximum = d(o.timestep_maximum);
  log_line("Timestep Maximum == %g s", m.timestepMaximum);
  if (m.timestep > m.timestepMaximum)
    return frame.fail(kTimestepLimits, "ERROR %i: Timestep Maximum must be >= Timestep", kTimestepLimits);
  log_line("VELIX Weir Factor == %g, %g", d(o.weir_c1), d(o.weir_c2));
  if (o.weir_c1 < real(0) || o.weir_c2 < real(0))
    return frame.fail(kWeirFactors, "ERROR %i: VELIX Weir Factors must be >= 0", kWeirFactors);
  k.weirC1 = o.weir_c1;
  k.weirC2 = o.weir_c2;
  if (m.switches & sw::kSpatialWeir) {
    log_line("VELIX has spatially varying weir factors");
  } else {
    log_line("Global Weir Factor == %g", d(o.global_weir_factor));
    // The factor is a divisor in the two lines below, so zero must be refused as well as negative
    // values.
    if (!(o.global_weir_factor > real(0)))
      return frame.fail(kWeirFactors, "ERROR %i: Global Weir Factors must be > 0", kWeirFactors);
    // Scales the distance from 1 by the global factor: a coefficient of 0.8 becomes 0.9 with
    // factor 2 and 0.6 with factor 0.5. With factor 0.1 the result would be -1, so it is held at
    // 0. Factor 1 changes nothing.
    k.weirC1 = std::fmax(real(0), real(1) - (real(1) - k.weirC1) / o.global_weir_factor);
    k.weirC2 = std::fmax(real(0), real(1) - (real(1) - k.weirC2) / o.global_weir_factor);
  }
  m.evapoTranspirationFactor = d(o.soil_negative_rain_factor);
  if (o.soil_negative_rain_factor > real(0))
    log_line("Soil Negative Rainfall Factor = %f", d(o.soil_negative_rain_factor));
  k.WuManningsLimit = o.wu_mannings_limit;
  log_line("Wu Mannings Limit = %f", d(o.wu_mannings_limit));
  return kOk;
}

// Reads, stores, echoes and checks the options; returns the first failing code.
int read_options(Model& m, Frame& frame) {
  Constants& k = m.k;
  // Starts from default constants so that nothing from an earlier, possibly failed, set-up is
  // carried over.
  k = Constants{};
  // The order matters: the real options use the unit text, the switches, the plot output count and
  // the turbulence model that the integer pass stores.
  if (const int code = read_int_options(m, frame); code != kOk) return code;
  if (const int code = read_real_options(m, frame); code != kOk) return code;
  // Only the row counts are common to the slabs. The column count differs between them, so
  // initialise_model sets nx on each slab's own copy.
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
  // Once err holds kAllocation every later group returns at once, so the log names the group that
  // failed first and no more memory is taken. Catching bad_alloc here turns it into a code for the
  // caller instead of letting it leave the slab's thread. A null progress text only drops the
  // progress line.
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
      // -1e37 lies below any real model value, so the first comparison for a maximum replaces it.
      // dtMin starts at +1e37 for the same reason in the other direction.
      R(sl.eMax, real(-1e37));
      R(sl.tMax, real(-1e37));
    });
  if (m.nDepthThresholds > 0) {
    char line[128];
    std::snprintf(line, sizeof line,
                  "    allocating tFirst and tCum for %i user defined depth thresholds ...",
                  m.nDepthThresholds);
    group(line, "depth exceedance fields", [&] {
      // Each threshold gets a whole field, so three thresholds cost six fields of n cells. In
      // tFirst -1e37 marks a cell with no time recorded yet, whereas the cumulative time can start
      // from zero.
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
            // Factors and widths start at 1 and form losses at 0, so a cell that is given no data
            // holds a neutral value.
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
  // The index is in range and the text is not null because read_int_options lets only schemes 1, 2
  // and 4 through.
  group(kSchemeLines[scheme], what, [&] {
    for (RealField* f : {&sl.hDot, &sl.uDot, &sl.vDot, &sl.h0, &sl.u0, &sl.v0}) R(*f, 0);
    // The size follows the padded row count alone and does not depend on how wide the slab is.
    sl.copiedRows.assign(std::size_t{12} * static_cast<std::size_t>(m.nyPadded), real(0));
    if (scheme == 4)
      for (RealField* f : {&sl.h_, &sl.u_, &sl.v_}) R(*f, 0);
  });
  if (swi & sw::kSpatialWeir)
    group("    allocating wrfu, wrfv ...", "spatially varying weir factors", [&] {
      R(sl.wrfu, real(1));
      R(sl.wrfv, real(1));
    });
  // Only the low half of the packed value is compared, so the other choice packed with it has no
  // effect on this allocation.
  if ((m.SGSHazardDepthApproach & 0xFFFF) == 2)
    group("    allocating z_adj ...", "output depth adjustment value", [&] { R(sl.z_adj, 0); });
  group(nullptr, "internal field checking arrays", [&] { sl.scratch.assign(n, real(0)); });
  if (*err != kAllocation) log_line("    ... done memory allocations");
}

}  // namespace

// Returns one width per slab, adding up to w. Plain rounding is kept when it gives every slab
// kMinSlabColumns; otherwise the columns are dealt out again. The result can have fewer than n
// entries, so the caller must take its slab count from the size.
std::vector<int> split_interior_columns(const double* fractions, int n, int w) {
  std::vector<int> widths(static_cast<std::size_t>(std::max(n, 1)));
  const auto by_rule = [&](const double* f, int slabs) {
    widths.assign(static_cast<std::size_t>(slabs), 0);
    int used = 0;
    for (int s = 0; s < slabs - 1; ++s) {
      // Rounds to the nearest column with an exact half going down: shares 0.25 and 0.75 of 10
      // columns give 2.5, which becomes 2, and the last slab gets 8.
      widths[s] = static_cast<int>(std::floor(f[s] * w + 0.499));
      used += widths[s];
    }
    // The last slab takes whatever is left, which keeps the total at w but also collects all the
    // rounding errors of the others.
    widths[slabs - 1] = w - used;
  };
  // For n below 1 this makes a single slab of w columns and does not read fractions.
  by_rule(fractions, std::max(n, 1));
  if (n < 1 || std::all_of(widths.begin(), widths.end(), [](int c) { return c >= kMinSlabColumns; }))
    return widths;
  // Rounding each share on its own can leave a slab too narrow to hold its halo exchange
  // (15 equal slabs of 100 columns: fourteen of 7 and a last of 2). Every slab takes the
  // minimum first and the columns beyond are shared by the weights, the largest remainders
  // taking the odd columns; with too few columns for every slab, fewer slabs share them.
  int slabs = n;
  // Declared outside the branch because fractions may point into it until the shares have been
  // dealt out.
  std::vector<double> equal;
  if (w < kMinSlabColumns * n) {
    slabs = std::max(w / kMinSlabColumns, 1);
    // Not even one slab can have the minimum, so the plain widths go back unchanged and the
    // caller's own width test decides.
    if (w < kMinSlabColumns) return widths;
    // The given weights belong to n slabs and would not add up to 1 over fewer, so equal shares
    // replace them. With a minimum of 4, 10 columns for 3 slabs give 2 slabs of 5.
    equal.assign(static_cast<std::size_t>(slabs), 1.0 / slabs);
    fractions = equal.data();
  }
  // Cannot be negative, since the branch above lowered the slab count where needed. With a minimum
  // of 4, 15 equal slabs of 100 columns leave 40 to share: each gets 2 more, and the 10 still over
  // go to the first ten, giving ten slabs of 7 and five of 6.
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
  // The sort is stable, so slabs with equal remainders keep their order and the lower ones get the
  // odd columns, which makes the split repeatable.
  std::stable_sort(remainders.begin(), remainders.end(),
                   [](const auto& a, const auto& b) { return a.first > b.first; });
  // Rounding down loses less than one column per slab when the shares add up to 1, so one pass is
  // normally enough. The modulo keeps the index in range if they add up to less.
  for (int k = 0; given < rest; ++k, ++given) ++widths[remainders[static_cast<std::size_t>(k % slabs)].second];
  return widths;
}

// Needs set_hardware first, for the slab count and shares. The steps run from options to column
// split, slab layout, devices, fields, host arrays and run state, each using the one before. A
// failure on the way leaves initialised false, so the call can be repeated.
void initialise_model(const std::int32_t* intOptions, const real* realOptions, int* err) {
  Model& m = model();
  Frame frame(err);
  if (m.initialised) {
    frame.fail(kOther, "ERROR %i: velixFinalise() not called after previous run.", kOther);
    return;
  }
  m.options = opt::decode<opt::GridOptions<real>>(intOptions, realOptions);
  // Must precede read_options, which only adds bits; a switch from an earlier attempt would
  // otherwise stay on.
  m.switches = 0;
  log_line("Initialising model ...\n");
  if (read_options(m, frame) != kOk) return;
  log_line((m.switches & sw::kMaxima) ? "Store maximums on" : "Store maximums off");
  if (m.k.turbulenceModel == 2) log_line("Model has turbulence transport field");

  // Split the interior rows among the slabs.
  const int W = m.nx - 4;
  // Two columns at each end of the grid are not interior, hence nx - 4. A grid of 24 columns has
  // 20 to share.
  std::vector<int> widths = split_interior_columns(m.slabFractions.data(), m.nDevices, W);
  if (static_cast<int>(widths.size()) < m.nDevices) {
    log_line("WARNING: %i interior columns cannot give each of %i slabs the %i columns it needs; using %i slabs",
             W, m.nDevices, kMinSlabColumns, static_cast<int>(widths.size()));
    // The lower count is stored back so that later users of nDevices and the thread request agree
    // with the number of slabs really made.
    m.nDevices = static_cast<int>(widths.size());
    omp_set_num_threads(m.nDevices);
  }
  const int N = m.nDevices;
  // Also catches small grids that passed the nx test: nx = 7 leaves 3 interior columns and is
  // refused here, so a grid needs at least 8.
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
  // Counts the interior columns already handed out. Two slabs of 10 get external offsets 0 and 10,
  // internal offsets 2 and 12, and 14 columns each, so they cover columns 0 to 13 and 10 to 23 and
  // overlap by four.
  int c = 0;
  for (int s = 0; s < N; ++s) {
    Slab& sl = m.slabs[s];
    sl.nxInternal = widths[s];
    sl.nxExternal = widths[s] + 4;
    // The first slab has no neighbour below and the last none above; a single slab has neither.
    sl.neighbourBelow = s > 0;
    sl.neighbourAbove = s < N - 1;
    sl.externalOffset = c;
    sl.internalOffset = c + 2;
    c += widths[s];
    // Both factors are widened before the product, so a large grid does not overflow int.
    sl.cells = static_cast<std::size_t>(m.nyPadded) * static_cast<std::size_t>(sl.nxExternal);
    // Each slab takes its own copy once the options are complete, then replaces nx with its own
    // width. A later change to m.k does not reach these copies.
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
    // Success is not stored, so it cannot hide another slab's failure. If several slabs fail, the
    // code stored last is the one returned.
    if (local != kOk) {
#pragma omp critical(velix_init_error)
      code = local;
    }
  };
  const bool gpu = m.hardware == 2;
  if (gpu) {
    for_each_slab([&](Slab& sl) {
      int local = kOk;
      // The slab's number comes from its address, which works because the vector is contiguous and
      // is not resized while the loop runs.
      plan_slab_device(m, sl, static_cast<int>(&sl - m.slabs.data()), &local);
      store(local);
    });
    if (code != kOk) {
      m.slabs.clear();
      if (err) *err = code;
      return;
    }
    // Runs once, after every slab has been planned without error and before any module is loaded
    // or buffer attached.
    set_up_peer_access(m);
  }
  // Each step runs only if the ones before it succeeded. Device buffers come last because they are
  // attached to a slab whose fields have been allocated.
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
    // These arrays cover the whole grid and not one slab, and hold unpadded cells. The two
    // hydrograph arrays are made only when their switch is on, so test the switch before indexing
    // them.
    m.hostListsReleased = false;
    m.cellCodes.assign(static_cast<std::size_t>(m.nCells), 0);
    m.hostStreamOrder.assign(static_cast<std::size_t>(m.nCells), 0);
    m.hazardThresholdIndex.assign(static_cast<std::size_t>(m.nDepthThresholds), 0);
    m.hazardThreshold.assign(static_cast<std::size_t>(m.nDepthThresholds), real(0));
    if (m.switches & sw::kHydrographIndex)
      m.hostHydrographIndex.assign(static_cast<std::size_t>(m.nCells), 0);
    if (m.switches & sw::kHydrographWeight)
      m.hostHydrographWeights.assign(static_cast<std::size_t>(m.nCells), 0);
  } catch (const std::bad_alloc&) {
    // The slabs are complete by now, so they are dropped here too, leaving the same state as a
    // failure inside the slab loops.
    m.slabs.clear();
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "base memory");
    return;
  }
  RunState& r = m.run;
  // Clears everything a previous run left, including the time that read_real_options stored, so
  // the start time has to be set again below.
  r = RunState{};
  r.t = m.startTime;
  r.dtStar = m.timestep;
  r.dt = m.timestep;
  r.targetN = m.controlNumberFactor;
  r.nextPlotOutputTime = m.nPlotOutputTimes > 0 ? m.tsOutputStart : 1e37;
  r.plotOutputInterval = m.nPlotOutputTimes > 0 ? m.tsOutputInterval : 1e37;
  m.depthVaryingMaterials = false;
  // Set only after the last step that can fail. From here on a second call is refused until the
  // flag is cleared.
  m.initialised = true;
  m.preRunDone = false;
  log_line(" ... done model initialisation");
}

}  // namespace kivran::velix
