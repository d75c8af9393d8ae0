/*
 * Builds a model from two option arrays and takes it down again, with the state returned by
 * gpu_state() shared by all steps. Initialisation checks and echoes the integer options, then the
 * real ones, splits the grid rows into slabs, allocates and fills the fields of each slab, and
 * last sizes the host layers. The hardware must have been chosen first, because the slab split
 * divides by the device count. Checks report through the ExportFrame and return false up the
 * chain; once slab allocation has begun, a failure releases everything.
 */
#include "gpu_model.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>

#include "gpu_device.h"
#include "gpu_log.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }
constexpr std::size_t kReal = sizeof(real);

const char* unit_label(const GpuModelState& s) { return s.unitsOption == 1 ? "ft" : "m"; }

// The checks of the two option arrays in their order, each echoed; false on the first
// option refused (its line logged, the flag set).
bool read_integer_options(GpuModelState& s, const std::int32_t* io, ExportFrame& frame) {
  // The options are stored in the state before they are checked, so a refused array leaves the
  // state partly overwritten; initialised stays false in that case.
  s.outputFlags = io[0];
  s.unitsOption = io[1];
  // Gravity follows the length unit: 9.81 for metres (0), 32.185 for feet (1). The unit must be
  // settled first because unit_label reads it for the later log lines.
  if (s.unitsOption == 0)
    s.g = real(9.81);
  else if (s.unitsOption == 1)
    s.g = real(32.185);
  else
    return frame.fail("ERROR: Unknown units option %i", s.unitsOption);
  log_line("Setting units to [%s s]", unit_label(s));
  s.ny = io[2];
  log_line("Setting ny = %i", s.ny);
  if (s.ny < 5) return frame.fail("ERROR: ny must be >= 5");
  // Rounds ny up to a multiple of 16: 5 and 16 both give 16, 17 gives (16 / 16 + 1) * 16 = 32.
  // Subtracting 1 first keeps an exact multiple from gaining a whole extra block.
  s.nyPadded = ((s.ny - 1) / 16 + 1) * 16;
  if (s.nyPadded != s.ny) log_line("Padding ny to %i", s.nyPadded);
  s.nx = io[3];
  log_line("Setting nx = %i", s.nx);
  if (s.nx < 5) return frame.fail("ERROR: nx must be >= 5");
  // Counts the cells of the host layers, which are not padded; slab fields are sized from nyPadded
  // in split_slabs.
  s.nCells = s.nx * s.ny;
  // All switches start from zero here. release_model_memory leaves them as they were, so without
  // this line the features of the previous model would carry over and switch_on_once would refuse
  // them as already given.
  s.switches = 0;
  s.spatialScheme = io[4];
  if (s.spatialScheme != 3) return frame.fail("ERROR: Unknown spatial scheme %i", s.spatialScheme);
  log_line("Selecting spatial scheme %i", s.spatialScheme);
  s.temporalScheme = io[5];
  // Only 1, 2 and 4 pass, which lets allocate_slab and memory_per_cell treat whatever is neither 1
  // nor 2 as scheme 4.
  switch (s.temporalScheme) {
    case 1: log_line("Selecting temporal scheme 1: first order time integration"); break;
    case 2: log_line("Selecting temporal scheme 2: second order time integration"); break;
    case 4: log_line("Selecting temporal scheme 4: fourth order time integration"); break;
    default: return frame.fail("ERROR: Unknown temporal scheme %i", s.temporalScheme);
  }
  s.displayInterval = io[6];
  log_line("Setting display write interval = %i", s.displayInterval);
  s.maxStepRetries = io[7];
  if (s.maxStepRetries < 0) return frame.fail("ERROR: maximum step retries must be >= 0");
  log_line("maximum step retries = %i", s.maxStepRetries);
  s.spatialOrder = io[8];
  if (s.spatialOrder == 1)
    log_line("Selecting spatial interpolation to first order (upwind)");
  else if (s.spatialOrder == 2)
    log_line("Selecting spatial interpolation to second order (TVD blend of first and second order)");
  else
    return frame.fail("ERROR: Unknown spatial interpolation %i", s.spatialOrder);
  // The position in this table is the option number less 9: io[9] turns on kNanCounting and io[18]
  // kDepthControl. Reordering the entries changes what callers' arrays mean.
  static constexpr std::uint32_t kBits[] = {kNanCounting,     kAdaptiveStep,     kStoreMaxima,     kInfiltration,
                                            kGriddedRainfall, kHyetographIndex,  kHyetographWeight, kGriddedManningsN,
                                            kFactorLayers,    kDepthControl};
  for (int k = 0; k < 10; ++k)
    if (io[9 + k] > 0) s.switches |= kBits[k];
  // One option sets two bits: 1 gives kHazardUH alone, 2 or more gives both. kHazardUAndH
  // therefore never comes without kHazardUH, and allocate_slab relies on that by nesting one
  // allocation inside the other.
  if (io[19] > 0) s.switches |= kHazardUH;
  if (io[19] > 1) s.switches |= kHazardUAndH;
  s.nDepthThresholds = io[20];
  if (s.nDepthThresholds < 0) return frame.fail("ERROR: number of user defined depth thresholds must be >= 0");
  log_line("number of user defined depth thresholds = %i", s.nDepthThresholds);
  if (io[21] > 0) {
    s.switches |= kHistoricViscosity;
    log_line("Using historical (0.6.8 and earlier) eddie viscosity calculation");
  }
  s.nPlotOutputTimes = io[22];
  if (s.nPlotOutputTimes < 0) return frame.fail("ERROR: Number plot output times < 0");
  log_line("Number plot output times = %i", s.nPlotOutputTimes);
  return true;
}

// Must run after read_integer_options: it uses the unit, the switches and the number of plot
// output times read there. The checks run in array order and stop at the first bad value, and some
// compare with a value accepted earlier.
bool read_real_options(GpuModelState& s, const real* ro, ExportFrame& frame) {
  const char* u = unit_label(s);
  s.wetDepthThreshold = ro[0];
  log_line("Setting wet dry depth = %6.4f %s", dbl(s.wetDepthThreshold), u);
  if (s.wetDepthThreshold < real(0.0001)) return frame.fail("ERROR: Wet/dry depth threshold must be >= 0.0001");
  s.nutM = ro[1];
  log_line("Setting nut_m = %5.3f", dbl(s.nutM));
  if (s.nutM < 0) return frame.fail("ERROR: nut_m must be >= 0");
  s.nutC = ro[2];
  log_line("Setting nut_c = %5.3f", dbl(s.nutC));
  if (s.nutC < 0) return frame.fail("ERROR: nut_c must be >= 0");
  // This switch has no integer option of its own; it is derived, and one positive coefficient is
  // enough to turn it on.
  if (s.nutM > 0 || s.nutC > 0) {
    s.switches |= kEddyViscosity;
    log_line("Eddie viscosity is on");
  } else {
    log_line("Eddie viscosity is off");
  }
  s.dy = ro[3];
  log_line("Setting dy = %7.2f %s", dbl(s.dy), u);
  if (s.dy < real(0.001)) return frame.fail("ERROR: dy must be >= 0.001");
  s.dx = ro[4];
  log_line("Setting dx = %7.2f %s", dbl(s.dx), u);
  if (s.dx < real(0.001)) return frame.fail("ERROR: dx must be >= 0.001");
  s.startTime = ro[5];
  log_line("Start time = %s", seconds_to_text(dbl(s.startTime)));
  s.timeOfLastMaximum = s.startTime;
  s.dtStar_ = ro[6];
  if (s.dtStar_ < real(0.001)) return frame.fail("ERROR: Timestep must be >= 0.001 s");
  log_line((s.switches & kNanCounting) ? "NaN counting on" : "NaN counting off");
  // The target control number is read and checked only for adaptive stepping. With a fixed step
  // ro[7] is ignored and targetN keeps its former value.
  if (s.switches & kAdaptiveStep) {
    log_line("Adaptive time stepping on");
    s.targetN = ro[7];
    if (s.targetN < real(0.001) || s.targetN > real(1.2))
      return frame.fail("ERROR: Target control number must be in range 0.001 - 1.2");
    log_line("Target control number N = %5.3f", dbl(s.targetN));
    log_line("Initial time step = %5.3f s", dbl(s.dtStar_));
  } else {
    log_line("Adaptive time stepping off");
    log_line("Fixed time step = %5.3f s", dbl(s.dtStar_));
  }
  s.uLimit = ro[8];
  log_line("Setting uLimit = %6.1f %s/s", dbl(s.uLimit), u);
  if (s.uLimit < real(0.1)) return frame.fail("ERROR: uLimit must be >= 0.1");
  s.floodDepthThreshold = ro[9];
  log_line("Setting floodDepthThreshold = %7.3f %s", dbl(s.floodDepthThreshold), u);
  // Equality is accepted, so a flooded cell can never be shallower than the wet limit checked
  // above.
  if (s.floodDepthThreshold < s.wetDepthThreshold)
    return frame.fail("ERROR: floodDepthThreshold must be >= wetDepthThreshold");
  s.plotOutputStart = ro[10];
  if (s.plotOutputStart < s.startTime) return frame.fail("ERROR: Plot output start time must be >= start time");
  log_line("Plot output start time = %s", seconds_to_text(dbl(s.plotOutputStart)));
  s.plotOutputInterval = ro[11];
  if (s.plotOutputInterval < real(0.01)) return frame.fail("ERROR: Plot output report interval must be >= 0.01");
  log_line("Plot output report interval = %g s", dbl(s.plotOutputInterval));
  s.nPlotOutputsDone = 0;
  // The time is counted from the start of the run, like tLocal_, which starts at 0: a start time
  // of 3600 s and a plot start of 7200 s give 3600. Without plot outputs the value is set so far
  // ahead that it does not come due in practice.
  s.nextPlotOutputTime = s.nPlotOutputTimes > 0 ? s.plotOutputStart - s.startTime : real(1e37);
  s.HTFormLoss = ro[12];
  if (s.HTFormLoss < 0) return frame.fail("ERROR: HT boundary form loss must be >= 0.0");
  log_line("HT boundary form loss = %g", dbl(s.HTFormLoss));
  s.HTViscMult = ro[13];
  if (s.HTViscMult < 0) return frame.fail("ERROR: HT viscosity multiplier must be >= 0.0");
  log_line("HT viscosity multiplier = %g", dbl(s.HTViscMult));
  return true;
}

void echo_features(const GpuModelState& s) {
  const std::uint32_t w = s.switches;
  log_line((w & kStoreMaxima) ? "Store maximums on" : "Store maximums off");
  if (w & kHazardUH) log_line("Model requires capture of hazard UH maximum");
  if (w & kHazardUAndH) log_line("Model requires capture of U and H at hazard UH maximum");
  log_line((w & kInfiltration) ? "Model has infiltration field" : "No infiltration field requested");
  if (w & kGriddedRainfall) log_line("Model has gridded rainfall source");
  if (w & kHyetographIndex) log_line("Model has hyetograph indexing");
  if (w & kHyetographWeight) log_line("Model has hyetograph weighting");
  if (w & kGriddedManningsN) log_line("Model has gridded mannings n");
  if (w & kFactorLayers) log_line("Model has area/width/form loss layer");
}

// The interior rows shared among the slabs, each with two stored rows more on either side.
// A slab that would own fewer than two rows is refused.
bool split_slabs(GpuModelState& s, ExportFrame& frame) {
  // Two rows at each end of the grid belong to no slab, hence nx - 4. The share q is rounded up
  // and the last slab takes what remains: nx = 104 on 3 devices gives 100 interior rows, q = 34
  // and slabs of 34, 34 and 32.
  const int n = s.nDevices;
  const int interior = s.nx - 4;
  const int q = (interior + n - 1) / n;
  const int last = interior - (n - 1) * q;
  // Testing the last slab is enough for several devices, since no other slab is smaller. With nx =
  // 10 on 4 devices there are 6 interior rows, q = 2 and last = 0, so the split is refused. A
  // single device needs nx of at least 6.
  if (last < 2)
    return frame.fail("ERROR: nx = %i gives slab %i of %i only %i owned rows - at least 2 are needed, use fewer devices",
                      s.nx, n - 1, n, last);
  for (int d = 0; d < n; ++d) {
    s.nxInternal_[d] = d < n - 1 ? q : last;
    // The external offset is the first grid row the slab stores, and the internal offset the first
    // it owns. In the example of 104 rows, slab 1 stores rows 34 to 71 and owns 36 to 69, while
    // slab 0 stores 0 to 37, so neighbours overlap by four rows.
    s.deviceExternalOffset_[d] = d * q;
    s.deviceInternalOffset_[d] = d * q + 2;
    s.nxExternal_[d] = s.nxInternal_[d] + 4;
    // Both counts include the padding columns, so they are sizes of slab storage and not numbers
    // of real cells.
    s.nCellsInternal[d] = s.nxInternal_[d] * s.nyPadded;
    s.nCellsExternal[d] = s.nxExternal_[d] * s.nyPadded;
    log_line("nxInternal_[%i] = %i", d, s.nxInternal_[d]);
    log_line("nxExternal_[%i] = %i", d, s.nxExternal_[d]);
    log_line("deviceInternalOffset_[%i] = %i", d, s.deviceInternalOffset_[d]);
    log_line("deviceExternalOffset_[%i] = %i", d, s.deviceExternalOffset_[d]);
    // No slab after a refused one is looked at; the contexts made so far are given back.
    if (s.hardware == 2 && !open_slab_device(d, frame)) {
      close_devices();
      return false;
    }
  }
  return true;
}

// One group of a slab's fields: allocated together, tested together.
struct Alloc {
  Field f;
  std::size_t bytes;
};

// Each handle is stored even when an earlier one in the group failed, so that the release can find
// and free whatever was obtained. The caller gets one answer for the group and logs one message.
bool allocate_group(int d, std::initializer_list<Alloc> fields) {
  GpuModelState& s = gpu_state();
  bool ok = true;
  for (const Alloc& a : fields) {
    s.fields[d][a.f] = hardware_malloc(a.bytes);
    ok = ok && s.fields[d][a.f];
  }
  return ok;
}

// Fills the whole stored slab, border rows and padding included, by way of the staging buffer.
// That buffer holds 8 bytes per cell of the largest slab, so T may not be wider than 8 bytes, and
// its previous contents are lost.
template <class T>
void fill_field(int d, void* field, T value) {
  GpuModelState& s = gpu_state();
  T* staging = reinterpret_cast<T*>(s.stagingBuffer.data());
  const std::size_t n = static_cast<std::size_t>(s.nCellsExternal[d]);
  std::fill(staging, staging + n, value);
  copy_to_device(field, staging, sizeof(T) * n);
}

// The fields of slab d with their starting values; false (its line logged) on the first
// group that cannot be allocated.
bool allocate_slab(int d, ExportFrame& frame) {
  // The constants block is filled in two passes: plain numbers first, then the field addresses as
  // each group is allocated. A feature whose switch is off leaves its address as
  // free_device_fields reset it.
  GpuModelState& s = gpu_state();
  DeviceConstants& c = s.dc[d];
  c.unitsOption = s.unitsOption;
  c.g = s.g;
  c.wetDepthThreshold = s.wetDepthThreshold;
  c.nutM = s.nutM;
  c.nutC = s.nutC;
  c.nyPadded = s.nyPadded;
  c.ny = s.ny;
  // Here nx is the number of rows stored in this slab, not the rows of the whole grid.
  c.nx = s.nxExternal_[d];
  c.dy = s.dy;
  c.dx = s.dx;
  c.uLimit = s.uLimit;
  c.spatialOrder = s.spatialOrder;
  c.HTFormLoss = s.HTFormLoss;
  c.HTViscMult = s.HTViscMult;
  if (on_devices()) {
    log_line("Selecting deviceId %i", s.deviceIds[d]);
    if (!load_slab_module(d, frame)) return false;
    log_line("Copying constant data to GPU ...");
    // This first publication carries the plain numbers only, as no field of the slab exists yet;
    // the block is published again at the end.
    publish_constants(d);
    log_line("    ... done");
    log_line("Beginning GPU memory allocations ...");
  } else {
    log_line("Beginning CPU memory allocations ...");
  }
  const std::size_t n = static_cast<std::size_t>(s.nCellsExternal[d]);
  // Bytes per field for the three common element sizes: r for reals, i4 for 4-byte and i2 for
  // 2-byte values. The hyetograph index layer needs 8 bytes per cell and is sized on its own.
  const std::size_t r = n * kReal, i4 = n * 4, i2 = n * 2;
  const std::uint32_t w = s.switches;
  // Since frame.fail returns false, returning this lambda's result logs the line, sets the flag
  // and ends the allocation in one statement.
  auto fail = [&](const char* what) { return frame.fail("ERROR: Memory allocation failure - %s", what); };
  if (w & kNanCounting) {
    log_line("    allocating nan counter ...");
    if (!allocate_group(d, {{fnanCounter, i4}})) return fail("nan counter field");
    c.nanCounter = s.field<std::int32_t>(d, fnanCounter);
  }
  log_line("    allocating a, z, h, u, v ...");
  if (!allocate_group(d, {{fz, r}, {fh, r}, {fu, r}, {fv, r}, {fa, i4}, {fso, i4}}))
    return fail("base memory for any temporal scheme");
  c.a = s.field<std::uint32_t>(d, fa);
  c.z = s.field<real>(d, fz);
  log_line("    allocating hyetographType hyetographSource1 hyetographSource2 ...");
  if (!allocate_group(d, {{fhyetographType, kHyetographTableBytes},
                          {fhyetographSource1, kHyetographTableBytes},
                          {fhyetographSource2, kHyetographTableBytes}}))
    return fail("hyetograph fields");
  if (w & kStoreMaxima) {
    log_line("    allocating uMax, vMax, eMax, tMax ...");
    if (!allocate_group(d, {{fuMax, r}, {fvMax, r}, {feMax, r}, {ftMax, r}})) return fail("maximum fields");
  }
  if (w & kHazardUH) {
    log_line("    allocating UHMax ...");
    if (!allocate_group(d, {{fUHMax, r}})) return fail("hazard maximum fields");
    if (w & kHazardUAndH) {
      log_line("    allocating UMax and HMax ...");
      if (!allocate_group(d, {{fUMax, r}, {fHMax, r}})) return fail("hazard maximum fields");
    }
  }
  if (s.nDepthThresholds > 0) {
    log_line("    allocating tFirst and tCum for %i user defined depth thresholds ...", s.nDepthThresholds);
    bool ok = true;
    for (int t = 0; t < s.nDepthThresholds; ++t) {
      // The handles of all slabs lie side by side for each threshold: with 3 devices, threshold 1
      // on slab 2 is entry 1 * 3 + 2 = 5. The vectors must already have their full length, which
      // initialise_model sees to.
      const std::size_t k = static_cast<std::size_t>(t * s.nDevices + d);
      s.tFirst[k] = hardware_malloc(r);
      s.tCum[k] = hardware_malloc(r);
      ok = ok && s.tFirst[k] && s.tCum[k];
    }
    if (!ok) return fail("depth exceedance fields");
  }
  if (w & kInfiltration) {
    log_line("    allocating ci, sc, cwt ...");
    if (!allocate_group(d, {{fci, r}, {fsc, r}, {fcwt, r}})) return fail("infiltration depth field");
    c.sc = s.field<real>(d, fsc);
  }
  if (w & kGriddedRainfall) {
    log_line("    allocating sh ...");
    if (!allocate_group(d, {{fsh, r}})) return fail("gridded fainfall field");
    c.sh = s.field<real>(d, fsh);
  }
  if (w & kHyetographIndex) {
    log_line("    allocating hyetographIndexLayer ...");
    if (!allocate_group(d, {{fhyetographIndexLayer, n * 8}})) return fail("hyetograph index layer");
    c.hyetographIndexLayer = s.field<std::uint64_t>(d, fhyetographIndexLayer);
  }
  if (w & kHyetographWeight) {
    log_line("    allocating hyetographWeightLayer ...");
    if (!allocate_group(d, {{fhyetographWeightLayer, i4}})) return fail("hyetograph weight layer");
    c.hyetographWeightLayer = s.field<std::uint32_t>(d, fhyetographWeightLayer);
  }
  if (w & kGriddedManningsN) {
    log_line("    allocating mn ...");
    if (!allocate_group(d, {{fmn, r}})) return fail("gridded mannings n field");
    c.mn = s.field<real>(d, fmn);
  }
  if (w & kFactorLayers) {
    log_line("    allocating area width and form loss factor layers ...");
    if (!allocate_group(d, {{fareaFactor, i2}, {fuFlowWidth, i2}, {fvFlowWidth, i2}, {fuFormLoss, i2},
                            {fvFormLoss, i2}}))
      return fail("area width and form loss factor layers");
    c.areaFactor = s.field<std::uint16_t>(d, fareaFactor);
    c.uFlowWidth = s.field<std::uint16_t>(d, fuFlowWidth);
    c.vFlowWidth = s.field<std::uint16_t>(d, fvFlowWidth);
    c.uFormLoss = s.field<std::uint16_t>(d, fuFormLoss);
    c.vFormLoss = s.field<std::uint16_t>(d, fvFormLoss);
  }
  log_line("    allocating boundary data vectors ...");
  if (!allocate_group(d, {{fboundaryLevelGraphTypes, kBoundaryTypeBytes}, {fboundaryLevelGraphData, kBoundaryDataBytes}}))
    return fail("boundary data vectors");
  c.boundaryLevelGraphTypes = s.field<std::int32_t>(d, fboundaryLevelGraphTypes);
  c.boundaryLevelGraphData = s.field<real>(d, fboundaryLevelGraphData);
  const bool infiltration = (w & kInfiltration) != 0;
  bool ok = true, okInfiltration = true;
  const char* scheme = "";
  const char* schemeInfiltration = "";
  // Higher schemes keep more sets of work fields: one, two or three sets of h, u and v, with a
  // matching set of ci when infiltration is on.
  switch (s.temporalScheme) {
    case 1:
      log_line("    allocating hDot, uDot, vDot ...");
      ok = allocate_group(d, {{fhDot, r}, {fuDot, r}, {fvDot, r}});
      scheme = "temporal scheme 1";
      schemeInfiltration = "temporal scheme 1 infiltration depth field";
      // The infiltration fields are tried only after the main group succeeded, so the message
      // below names the group that really failed.
      if (ok && infiltration) {
        log_line("    allocating ciDot ...");
        okInfiltration = allocate_group(d, {{fciDot, r}});
      }
      break;
    case 2:
      log_line("    allocating hDot, uDot, vDot, h0, u0, v0 ...");
      ok = allocate_group(d, {{fhDot, r}, {fuDot, r}, {fvDot, r}, {fh0, r}, {fu0, r}, {fv0, r}});
      scheme = "temporal scheme 2";
      schemeInfiltration = "temporal scheme 2 infiltration depth field";
      if (ok && infiltration) {
        log_line("    allocating ciDot, ci0 ...");
        okInfiltration = allocate_group(d, {{fciDot, r}, {fci0, r}});
      }
      break;
    default:
      log_line("    allocating hDot, uDot, vDot, h0, u0, v0, h_, u_, v_ ...");
      ok = allocate_group(d, {{fhDot, r}, {fuDot, r}, {fvDot, r}, {fh0, r}, {fu0, r}, {fv0, r}, {fh_, r},
                              {fu_, r}, {fv_, r}});
      scheme = "temporal scheme 4";
      schemeInfiltration = "temporal scheme 4 infiltration depth field";
      if (ok && infiltration) {
        log_line("    allocating ciDot, ci0, ci_ ...");
        okInfiltration = allocate_group(d, {{fciDot, r}, {fci0, r}, {fci_, r}});
      }
      break;
  }
  if (!ok) return fail(scheme);
  if (!okInfiltration) return fail(schemeInfiltration);
  log_line("    allocating dataReductionBlock ...");
  if (!allocate_group(d, {{fdataReductionBlock, kReductionBlockBytes}}))
    return fail("internal field checking arrays");
  log_line("    ... done memory allocations");

  s.gridSize[d][0] = static_cast<unsigned>(s.nyPadded / s.blockSize[0]);
  // Rows are covered in blocks of 16, rounded up: 38 stored rows give (38 + 15) / 16 = 3 blocks,
  // the last one partly past the slab's rows.
  s.gridSize[d][1] = static_cast<unsigned>((s.nxExternal_[d] + 15) / 16);
  s.gridSize[d][2] = 1;

  // These three fields exist under every temporal scheme. The state fields z, h, u and v get no
  // starting value here.
  for (Field f : {fhDot, fuDot, fvDot}) fill_field(d, s.fields[d][f], real(0));
  // A ciDot field is allocated for every scheme once infiltration is on, so all three handles are
  // valid here.
  if (infiltration)
    for (Field f : {fci, fciDot, fcwt}) fill_field(d, s.fields[d][f], real(0));
  if (w & kHazardUH) fill_field(d, s.fields[d][fUHMax], real(0));
  if (w & kHazardUAndH)
    for (Field f : {fUMax, fHMax}) fill_field(d, s.fields[d][f], real(0));
  for (int t = 0; t < s.nDepthThresholds; ++t) {
    const std::size_t k = static_cast<std::size_t>(t * s.nDevices + d);
    fill_field(d, s.tFirst[k], real(0));
    fill_field(d, s.tCum[k], real(0));
  }
  if (w & kStoreMaxima) {
    for (Field f : {fuMax, fvMax, ftMax}) fill_field(d, s.fields[d][f], real(0));
    // Levels may lie below zero, so the maximum starts far below any real level and the first one
    // compared replaces it. Starting at 0 would hide maxima under the datum.
    fill_field(d, s.fields[d][feMax], real(-1e37));
  }
  if (w & kNanCounting) fill_field(d, s.fields[d][fnanCounter], std::int32_t(0));
  if (w & kFactorLayers) {
    for (Field f : {fareaFactor, fuFlowWidth, fvFlowWidth}) fill_field(d, s.fields[d][f], std::uint16_t(65535));
    for (Field f : {fuFormLoss, fvFormLoss}) fill_field(d, s.fields[d][f], std::uint16_t(0));
  }
  // Published a second time because the field addresses were added to the block after the first
  // pass.
  publish_constants(d);
  return true;
}

// Frees every per-device field of every slab that exists and sets its handle to none.
void free_device_fields() {
  GpuModelState& s = gpu_state();
  // Runs over kMaxDevices and not nDevices, so slabs allocated under a different device count are
  // freed too. Handles are set to null as they go, which makes a second call harmless to memory
  // already freed.
  for (int d = 0; d < kMaxDevices; ++d) {
    select_device(d);
    for (void*& f : s.fields[d]) {
      hardware_free(f);
      f = nullptr;
    }
    // The block holds addresses of the fields just freed; resetting it keeps them from reaching
    // the next model.
    s.dc[d] = DeviceConstants{};
  }
  for (void*& f : s.tFirst) hardware_free(f), f = nullptr;
  for (void*& f : s.tCum) hardware_free(f), f = nullptr;
}

// Swapping with an empty temporary gives the memory back at once; clear() would empty the vector
// but keep its capacity.
template <class V>
void drop(V& v) {
  V{}.swap(v);
}

}  // namespace

// Adds up bytes from the options alone, so it can be called before anything is allocated. Tables
// of fixed size are left out because they do not grow with the cells. With a 4-byte real, scheme 1
// and no switches or thresholds, it gives 4 * 4 + 8 + 3 * 4 = 36 bytes per cell. A field added to
// allocate_slab needs its term here.
std::size_t memory_per_cell(const GpuModelState& s) {
  const std::uint32_t w = s.switches;
  std::size_t bytes = 2 * kReal * static_cast<std::size_t>(std::max(s.nDepthThresholds, 0)) + 4 * kReal + 8;
  if (w & kStoreMaxima) bytes += 4 * kReal;
  if (w & kHazardUH) bytes += kReal;
  if (w & kHazardUAndH) bytes += 2 * kReal;
  // The number of sets of work fields, matching the three cases of the scheme switch in
  // allocate_slab.
  const std::size_t stages = s.temporalScheme == 1 ? 1 : s.temporalScheme == 2 ? 2 : 3;
  bytes += 3 * kReal * stages;
  if (w & kInfiltration) bytes += 3 * kReal + kReal * stages;
  if (w & kGriddedRainfall) bytes += kReal;
  if (w & kHyetographIndex) bytes += 8;
  if (w & kHyetographWeight) bytes += 4;
  if (w & kGriddedManningsN) bytes += kReal;
  if (w & kFactorLayers) bytes += 10;
  return bytes;
}

void log_slab_line(const char* line, int d) { log_line(line, d); }

// A repeated feature is reported before a bad count. The switch goes on only when both checks
// pass, so after a bad count the caller may try again, while an accepted call blocks every later
// one until the next initialisation.
bool switch_on_once(ExportFrame& frame, std::uint32_t bit, const char* what, const char* count_name, int count) {
  GpuModelState& s = gpu_state();
  if (s.switches & bit) return frame.fail("ERROR: %s already specified", what);
  if (count < 1) return frame.fail("ERROR: %s must be > 0", count_name);
  s.switches |= bit;
  return true;
}

void upload_table(int d, Field f, const void* from, std::size_t bytes) {
  copy_to_device(gpu_state().fields[d][f], from, bytes);
}

void initialise_model(const std::int32_t* io, const real* ro, std::int32_t* error) {
  ExportFrame frame(error);
  GpuModelState& s = gpu_state();
  log_line("Initialising model ...");
  if (s.initialised) {
    release_model_memory();
  } else {
    // The model is not ready, but fields or contexts may remain from earlier. They are freed here
    // without release_model_memory, because that would also clear the device count just chosen by
    // the caller.
    free_device_fields();
    close_devices();
  }
  // A release clears the device count: each model is built after its own hardware choice.
  if (s.nDevices < 1) {
    frame.fail("ERROR: hardware must be set (gpuSetHardware) before calling gpuInitialiseModel");
    return;
  }
  // The order matters twice: the real options read switches set by the integer ones, and the first
  // refusal skips the second reader altogether.
  if (!read_integer_options(s, io, frame) || !read_real_options(s, ro, frame)) return;
  echo_features(s);
  s.memoryPerCell = memory_per_cell(s);
  s.hardwareInUse = s.hardware;
  if (!split_slabs(s, frame)) return;
  bool ok = true;
  try {
    // One entry per threshold and slab. The handle vectors start as null so that a release after a
    // partial allocation meets no stray handle.
    const std::size_t nT = static_cast<std::size_t>(s.nDevices) * static_cast<std::size_t>(s.nDepthThresholds);
    if (s.nDepthThresholds > 0) {
      s.depthThresholds.assign(nT, real(0));
      s.tFirst.assign(nT, nullptr);
      s.tCum.assign(nT, nullptr);
    }
    int largest = 0;
    for (int d = 0; d < s.nDevices; ++d) largest = std::max(largest, s.nCellsExternal[d]);
    // Sized for the largest slab at 8 bytes per cell, enough for the widest element type, and
    // shared by all slabs in turn. It must exist before allocate_slab, whose fills write through
    // it.
    s.stagingBuffer.assign(static_cast<std::size_t>(largest) * 8, 0);
    for (int d = 0; d < s.nDevices && ok; ++d) ok = allocate_slab(d, frame);
    if (ok) {
      // Host layers cover the whole grid without padding and are made only when every slab
      // succeeded.
      const std::size_t n = static_cast<std::size_t>(s.nCells);
      s.cellCodes.assign(n, 0);
      s.streamOrder.assign(n, 0);
      if (s.switches & kHyetographIndex) s.hyetographIndexMap.assign(n, 0);
      if (s.switches & kHyetographWeight) s.hyetographWeightMap.assign(n, 0);
      s.nHyetographIndexLayers = 0;
      s.nHyetographWeightLayers = 0;
    }
  } catch (const std::bad_alloc&) {
    ok = frame.fail("ERROR: Memory allocation failure - host memory");
  }
  if (!ok) {
    // Releasing also clears the device count, so the hardware has to be set again before another
    // attempt.
    release_model_memory();
    return;
  }
  s.iStep = s.displayLineCount = s.nRepeatedSteps = s.nPlotOutputsDone = 0;
  s.prevMaxNu = s.prevMaxNc = s.prevMaxNd = s.prevMaxNh = 0;
  s.nWet = 0;
  s.tLocal_ = 0;
  s.dt_ = s.dtStar_;
  // Set last, so a refusal at an earlier step leaves the model marked as not ready.
  s.initialised = true;
  log_line(" ... done model initialisation");
}

void fail_allocation(ExportFrame& frame, const char* what) {
  frame.fail("ERROR: Memory allocation failure - %s", what);
  release_model_memory();
}

void release_model_memory() {
  GpuModelState& s = gpu_state();
  // Fields go before the contexts that hold them, and before tFirst and tCum are dropped below,
  // since those vectors carry the only handles to their device memory.
  free_device_fields();
  close_devices();
  s.hardwareInUse = 0;
  // With no devices left, initialise_model refuses to build until the hardware is chosen again.
  s.nDevices = 0;
  drop(s.stagingBuffer);
  drop(s.cellCodes);
  drop(s.streamOrder);
  drop(s.hyetographIndexMap);
  drop(s.hyetographWeightMap);
  drop(s.depthThresholds);
  drop(s.tFirst);
  drop(s.tCum);
  drop(s.evaluationGroupValues);
  drop(s.streamCellCounts);
  drop(s.hydrographs);
  drop(s.boundaryLevelGraphs);
  drop(s.pitDischargeCurves);
  drop(s.pipeNetwork0Host);
  drop(s.pipeNetwork1Host);
  drop(s.pipeNetworks1);
  drop(s.pointDepths);
  drop(s.pointValues);
  drop(s.pointValuesSlab);
  drop(s.pointFlows);
  s.nPipeNetwork0Points = s.nPipeNetwork1Points = s.nExternalSources = 0;
  drop(s.hydrographSource1);
  drop(s.hydrographSource2);
  drop(s.boundaryLevels);
  drop(s.reductionCopy);
  s.nHyetographIndexLayers = s.nHyetographWeightLayers = 0;
  s.nPlotOutputPoints = s.nVarFC = s.nVarZ = 0;
  // The type tables and the evaluation groups belong to the model too: the next one starts
  // without them.
  std::fill(std::begin(s.materialTypes), std::end(s.materialTypes), MaterialType{});
  std::fill(std::begin(s.soilTypes), std::end(s.soilTypes), SoilType{});
  s.nMaterialTypes = s.nSoilTypes = 0;
  for (auto* a : {&s.evaluationGroupSizes, &s.evaluationGroupModes, &s.evaluationPointJ, &s.evaluationPointI,
                  &s.evaluationPointTypes})
    a->reset();
  s.nActiveCells = 0;
  s.initialised = s.preRunDone = false;
}

void finalise() {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  release_model_memory();
  log_line("Memory released");
  // The count can still be read after the release, which does not touch it; only initialise_model
  // sets it back to 0.
  if (s.nRepeatedSteps > 0) log_line("WARNING: There were %i repeated steps.", s.nRepeatedSteps);
}

}  // namespace kivran::gpu
