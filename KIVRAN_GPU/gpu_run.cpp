/*
 * Advances a depth-and-velocity model (h, u, v, with ci when infiltration is on) through time on
 * one or more device slabs and hands results back to the caller. run_model moves from one stop to
 * the next, a stop being a plot output time or the end time; for each step it samples the inputs
 * once, then repeats a temporal scheme until evaluate_step accepts the result. The schemes,
 * step_inputs and the pulls share the state behind gpu_state(): field handles per device, the
 * clock tLocal_ counted from startTime, and one reduction block per device that is cleared and
 * reused for different tallies. A rejected attempt must put the old state back before the next one
 * starts.
 */
#include "gpu_run.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "gpu_device.h"
#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"
#include "gpu_networks.h"
#include "gpu_step.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }
inline bool verbose(const GpuModelState& s) { return (s.outputFlags & 0x1) != 0; }

real* F(int d, Field f) { return gpu_state().field<real>(d, f); }
u32* block_of(int d) { return gpu_state().field<u32>(d, fdataReductionBlock); }
// Each device owns kReductionBlockBytes / 4 consecutive words of the one host vector, so
// reductionCopy must be sized for nDevices before this pointer is used; run_model and pull_ciscir
// both do that.
u32* host_block(int d) {
  return gpu_state().reductionCopy.data() + static_cast<std::size_t>(d) * (kReductionBlockBytes / 4);
}

// The same block serves the step evaluation, the post-processing tallies and the flood cell counts
// in turn, so it is zeroed before each of these uses; otherwise values left by the last use could
// enter the next maximum or sum.
void clear_reduction_blocks() {
  static const unsigned char kZeroBlock[kReductionBlockBytes] = {};
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) copy_to_device(block_of(d), kZeroBlock, kReductionBlockBytes);
}
void blocks_to_host() {
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) copy_to_host(host_block(d), block_of(d), kReductionBlockBytes);
}

bool infiltration_on() { return (gpu_state().switches & kInfiltration) != 0; }

// The state fields of a scheme's roles, swapped by exchanging handles.
void swap_roles(Field a, Field b) {
  // Only the handles move, not the cell data. A pointer taken with F() before the swap still
  // points at its old buffer, so fetch pointers afresh afterwards.
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) std::swap(s.fields[d][a], s.fields[d][b]);
}
// Calling this twice with the same fields restores the first arrangement, which is how
// step_scheme1 undoes a rejected attempt.
void swap_state(Field h, Field u, Field v, Field ci) {
  swap_roles(fh, h), swap_roles(fu, u), swap_roles(fv, v);
  if (infiltration_on()) swap_roles(fci, ci);
}

// The first-order update in place of the derivatives: hDot := h + c * hDot (u, v, ci too).
void advance_into_derivatives(real c) {
  // The state fields are only read here. The old state therefore survives in fh, fu, fv and fci
  // while the new one replaces the derivatives, and no separate backup is needed.
  GpuModelState& s = gpu_state();
  static constexpr Field kH[4] = {fh, fu, fv, fci}, kDot[4] = {fhDot, fuDot, fvDot, fciDot};
  const int n = infiltration_on() ? 4 : 3;
  for (int d = 0; d < s.nDevices; ++d)
    for (int m = 0; m < n; ++m) combine1(d, F(d, kH[m]), c, F(d, kDot[m]), F(d, kDot[m]));
}

// copy a -> b of h, u, v (ci).
void copy_state(Field from, Field to) {
  GpuModelState& s = gpu_state();
  // Maps the leading field of a set to its m-th member: fh and fh0 are matched by name, and
  // anything else falls through to the fh_ set. Callers should therefore pass only fh, fh0 or fh_.
  auto group = [](Field f, int m) {
    static constexpr Field kH[4] = {fh, fu, fv, fci}, k0[4] = {fh0, fu0, fv0, fci0}, k_[4] = {fh_, fu_, fv_, fci_};
    return f == fh ? kH[m] : (f == fh0 ? k0[m] : k_[m]);
  };
  const int n = infiltration_on() ? 4 : 3;
  const std::size_t bytes = sizeof(real);
  for (int d = 0; d < s.nDevices; ++d)
    for (int m = 0; m < n; ++m)
      copy_on_device(F(d, group(to, m)), F(d, group(from, m)), bytes * static_cast<std::size_t>(s.nCellsExternal[d]));
}

}  // namespace

void calc_derivs(real t) {
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) {
    real* h = F(d, fh);
    real* hDot = F(d, fhDot);
    // The spatial kernel goes first because the source kernels below work on the hDot it has
    // filled. Both it and the infiltration kernel take dt_, so the step length must be set before
    // this function is called.
    derivs_spatial(d, t, s.dt_, h, F(d, fu), F(d, fv), hDot, F(d, fuDot), F(d, fvDot), block_of(d));
    if (s.switches & kGriddedRainfall) add_gridded_rainfall(d, h, hDot);
    if (s.nHydrographs() > 0) add_hyetograph_rainfall(d, h, hDot);
    if (s.switches & kInfiltration) add_infiltration(d, t, s.dt_, h, F(d, fci), F(d, fcwt), hDot, F(d, fciDot));
    if (s.switches & (kPipeNetwork0 | kPipeNetwork1 | kExternalSources)) add_network_point_sources(d, hDot);
  }
}

namespace {

// The step's evaluation: false when the attempt is rejected (the step length halved).
bool evaluate_step() {
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) evaluate_model(d, F(d, fh), F(d, fu), F(d, fv), block_of(d));
  blocks_to_host();
  // The block is read as four groups of kSlots words, and m[q] ends as the largest word of group q
  // over every slot and device, so one step length suits the worst slab.
  u32 m[4] = {0, 0, 0, 0};
  for (int d = 0; d < s.nDevices; ++d) {
    const u32* b = host_block(d);
    for (int q = 0; q < 4; ++q)
      for (int k = 0; k < kSlots; ++k) {
        const u32 x = b[q * kSlots + k];
        // The all-ones word in the first group marks an unstable attempt. It has to be caught
        // before the maximum is taken, and it rejects the step even when adaptive stepping is off.
        if (q == 0 && x == 0xFFFFFFFFu) {
          ++s.nRepeatedSteps;
          // Both lengths are halved because the retry in run_model goes straight back to the
          // scheme with dt_ as it stands, while dtStar_ sets the steps planned afterwards.
          s.dtStar_ /= real(2);
          s.dt_ /= real(2);
          log_line("WARNING: Step %i repeated due to instability. Reducing target timestep to %g", s.iStep,
                   dbl(s.dtStar_));
          return false;
        }
        m[q] = std::max(m[q], x);
      }
  }
  // The words hold millionths per unit of time, so they become control numbers when multiplied by
  // the target step. A word of 2000000 with dtStar_ = 0.4 gives 0.8.
  const real maxNu = real(m[0]) / real(1e6) * s.dtStar_, maxNc = real(m[1]) / real(1e6) * s.dtStar_,
             maxNd = real(m[2]) / real(1e6) * s.dtStar_, maxNh = real(m[3]) / real(1e6) * s.dtStar_;
  if (s.switches & kAdaptiveStep) {
    const real N = s.targetN;
    const bool depth = (s.switches & kDepthControl) != 0;
    // A sudden rise since the last accepted step rejects the attempt even below the absolute
    // limits. With N = 1, maxNu going from 0.4 to 0.95 rises by 0.55, more than the 0.5 allowed.
    // The test waits until iStep is above 1, so that there is a previous step to compare with.
    bool reject = s.iStep > 1 && (maxNu - s.prevMaxNu > real(0.5) * N || maxNc - s.prevMaxNc > real(0.8) * N ||
                                  maxNd - s.prevMaxNd > real(0.15) * N ||
                                  (depth && maxNh - s.prevMaxNh > real(0.25) * N));
    if (!reject) {
      // r is the worst ratio of a control number to its own limit: N, 1.6 N, 0.3 N and, with depth
      // control, 0.5 N. For N = 1 and numbers 0.8, 1.68 and 0.15 the ratios are 0.8, 1.05 and 0.5,
      // so dtStar_ is divided by 1.05. Above 1.1 the step is redone; the floor of 0.95 keeps the
      // target from growing more than about 5% in one step.
      real r = std::max({maxNu / N, maxNc / (real(1.6) * N), maxNd / (real(0.3) * N)});
      if (depth) r = std::max(r, maxNh / (real(0.5) * N));
      if (r > real(1.1))
        reject = true;
      else
        s.dtStar_ /= std::max(r, real(0.95));
    }
    // This exit comes before the clock, the exceedance times and the wet time are touched, so the
    // calling scheme only has to restore the state fields.
    if (reject) {
      ++s.nRepeatedSteps;
      s.dtStar_ /= real(2);
      s.dt_ /= real(2);
      return false;
    }
  }
  // From here on the step counts as accepted, and what follows accumulates over time, so no
  // rejection may be added below this point.
  s.tLocal_ += s.dt_;
  // Every slab's halo rows as its neighbours' owned rows stand after the step, before the
  // slope boundary cells read them, and again after those cells took their values, so the
  // plot output, the evaluation points and the next step see the model as one slab does.
  exchange_device_halos();
  // The control maxima are already in m, so the block is free to take the post-processing tallies.
  clear_reduction_blocks();
  const real t = s.startTime + s.tLocal_;
  const real scale = static_cast<real>(s.volumeScale);
  for (int d = 0; d < s.nDevices; ++d) {
    post_process_step(d, t, scale, F(d, fh), F(d, fu), F(d, fv), block_of(d));
    for (int m = 0; m < s.nDepthThresholds; ++m) {
      // The handles are stored threshold by threshold with the devices inside: with 2 devices,
      // threshold 1 on device 0 is entry 2. get_hazard_exceedance uses the same index.
      const std::size_t e = static_cast<std::size_t>(m * s.nDevices + d);
      depth_exceedance(d, t, s.dt_, s.depthThresholds[static_cast<std::size_t>(m)], F(d, fh),
                       static_cast<real*>(s.tFirst[e]), static_cast<real*>(s.tCum[e]));
    }
  }
  blocks_to_host();
  exchange_device_halos();
  if (s.switches & kInfiltration) {
    // Finds ci as it was at the start of the step. Scheme 1 has just swapped its handles, so the
    // old values now sit under fciDot; the other schemes keep their copy in fci0.
    const Field start = s.temporalScheme == 1 ? fciDot : fci0;
    for (int d = 0; d < s.nDevices; ++d) increment_cumulative_wet_time(d, s.dt_, F(d, start), F(d, fci), F(d, fcwt));
  }
  for (int d = 0; d < s.nDevices; ++d) {
    if (s.switches & kVarFormLoss) calc_var_fc(d, s.nVarFC, F(d, fh));
    if (s.switches & kVarZ) calc_var_z(d, s.nVarZ, F(d, fh), t);
  }
  long long wet = 0, changed = 0;
  double volume = 0;
  u32 largest = 0;
  for (int d = 0; d < s.nDevices; ++d) {
    // After post-processing the groups have other meanings: the first is summed as wet cells, the
    // second as scaled volume along with its largest word, and the third as a count of changes.
    const u32* b = host_block(d);
    for (int k = 0; k < kSlots; ++k) {
      wet += b[k];
      volume += static_cast<double>(b[kSlots + k]);
      largest = std::max(largest, b[kSlots + k]);
      changed += b[2 * kSlots + k];
    }
  }
  s.nWet = wet;
  // Undoes the scaling, takes the wet depth threshold off once per active cell and multiplies by
  // the cell area. This must use the volumeScale that the kernel was given, so it comes before the
  // adjustment below.
  s.volume = (volume * s.volumeScale - s.nActiveCells * dbl(s.wetDepthThreshold)) * dbl(s.dx) * dbl(s.dy);
  // Steers the largest volume word towards the band between a quarter and a half of the 32-bit
  // range, leaving headroom against overflow without wasting precision. The new scale first
  // applies to the next accepted step.
  if (largest > 0x7fffffffu)
    s.volumeScale *= 1.4142;
  else if (largest < 0x3fffffffu)
    s.volumeScale /= 1.4142;
  if (changed != 0) s.timeOfLastMaximum = t;
  // Stored on acceptance only, so the rise test compares with the last step that stood and not
  // with a failed attempt.
  s.prevMaxNu = maxNu, s.prevMaxNc = maxNc, s.prevMaxNd = maxNd, s.prevMaxNh = maxNh;
  return true;
}

// Each scheme: true when the step is accepted.
bool step_scheme1() {
  // One explicit step with the derivatives taken at the middle time t0 + dt / 2. After the first
  // swap the new state is under fh and the old one under fhDot; on rejection the second swap
  // reverses that, and the overwritten derivatives are computed again by the retry.
  GpuModelState& s = gpu_state();
  const real t0 = s.startTime + s.tLocal_, dt = s.dt_;
  clear_reduction_blocks();
  exchange_device_halos();
  calc_derivs(t0 + dt / real(2));
  advance_into_derivatives(dt);
  swap_state(fhDot, fuDot, fvDot, fciDot);
  if (evaluate_step()) return true;
  swap_state(fhDot, fuDot, fvDot, fciDot);
  return false;
}

bool step_scheme2() {
  // Two-stage scheme: a full trial step, then the mean of the start and trial states plus half a
  // step of the second derivative, which equals h0 + dt / 2 * (k1 + k2). With h0 = 1, dt = 2, k1 =
  // 0.1 and k2 = 0.3 the trial is 1.2, the mean 1.1 and the result 1.4.
  GpuModelState& s = gpu_state();
  const real t0 = s.startTime + s.tLocal_, dt = s.dt_;
  const int n = infiltration_on() ? 4 : 3;
  static constexpr Field kH[4] = {fh, fu, fv, fci}, k0[4] = {fh0, fu0, fv0, fci0},
                         kDot[4] = {fhDot, fuDot, fvDot, fciDot};
  clear_reduction_blocks();
  copy_state(fh, fh0);
  exchange_device_halos();
  calc_derivs(t0);
  for (int d = 0; d < s.nDevices; ++d)
    for (int m = 0; m < n; ++m) combine1(d, F(d, k0[m]), dt, F(d, kDot[m]), F(d, kH[m]));
  // The second evaluation reads the trial state just written, so the halo rows have to be
  // refreshed again first.
  exchange_device_halos();
  calc_derivs(t0 + dt);
  for (int d = 0; d < s.nDevices; ++d)
    for (int m = 0; m < n; ++m) {
      combine2(d, real(0.5), F(d, k0[m]), real(0.5), F(d, kH[m]), F(d, kH[m]));
      combine1(d, F(d, kH[m]), dt / real(2), F(d, kDot[m]), F(d, kH[m]));
    }
  if (evaluate_step()) return true;
  // Brings the saved start state back under fh. The rejected values end up under fh0, where
  // copy_state overwrites them at the next attempt.
  swap_state(fh0, fu0, fv0, fci0);
  return false;
}

bool step_scheme4() {
  // Classical four-stage Runge-Kutta. fh0 keeps the start state, fh holds the state of the current
  // stage, and fh_ gathers the weighted derivatives on top of the start state.
  GpuModelState& s = gpu_state();
  const real t0 = s.startTime + s.tLocal_, dt = s.dt_;
  const int n = infiltration_on() ? 4 : 3;
  static constexpr Field kH[4] = {fh, fu, fv, fci}, k0[4] = {fh0, fu0, fv0, fci0}, k_[4] = {fh_, fu_, fv_, fci_},
                         kDot[4] = {fhDot, fuDot, fvDot, fciDot};
  clear_reduction_blocks();
  copy_state(fh, fh0);
  copy_state(fh, fh_);
  // Each stage evaluates the derivatives at fh, adds its weighted share to fh_ and sets the next
  // stage's state from fh0, not from the previous stage.
  auto stage = [&](real t, real accumulate, real advance, bool last) {
    exchange_device_halos();
    calc_derivs(t);
    for (int d = 0; d < s.nDevices; ++d) {
      // The last stage writes the finished sum straight into fh, where evaluate_step expects it,
      // and needs no further stage state; its advance argument is not used.
      if (last) {
        for (int m = 0; m < n; ++m) combine1(d, F(d, k_[m]), accumulate, F(d, kDot[m]), F(d, kH[m]));
        continue;
      }
      for (int m = 0; m < n; ++m) combine1(d, F(d, k_[m]), accumulate, F(d, kDot[m]), F(d, k_[m]));
      for (int m = 0; m < n; ++m) combine1(d, F(d, k0[m]), advance, F(d, kDot[m]), F(d, kH[m]));
    }
  };
  // The weights 1/6, 1/3, 1/3 and 1/6 add up to one full dt, while the stage states lie at dt / 2,
  // dt / 2 and dt.
  stage(t0, dt / real(6), dt / real(2), false);
  stage(t0 + dt / real(2), dt / real(3), dt / real(2), false);
  stage(t0 + dt / real(2), dt / real(3), dt, false);
  stage(t0 + dt, dt / real(6), real(0), true);
  if (evaluate_step()) return true;
  swap_state(fh0, fu0, fv0, fci0);
  return false;
}

void update_evaluation_groups() {
  GpuModelState& s = gpu_state();
  const int nPoints = s.evaluationPointJ.count();
  real* values = s.pointValues.data();
  real* slab = s.pointValuesSlab.data();
  const std::size_t bytes = sizeof(real) * static_cast<std::size_t>(nPoints);
  for (int d = 0; d < s.nDevices; ++d) {
    real* out = F(d, fevalPointValues);
    extract_evaluation_points(d, nPoints, s.field<std::int32_t>(d, fevalPointJ), s.field<std::int32_t>(d, fevalPointI),
                              s.field<std::int32_t>(d, fevalPointTypes), F(d, fh), F(d, fu), F(d, fv), out);
    if (d == 0) {
      copy_to_host(values, out, bytes);
    } else {
      copy_to_host(slab, out, bytes);
      // Merging by addition relies on a slab giving 0 for a point that another slab holds; two
      // non-zero answers for one point would be summed.
      for (int p = 0; p < nPoints; ++p)
        if (slab[p] != real(0)) values[p] += slab[p];
    }
  }
  int first = 0;
  for (int g = 0; g < s.nEvaluationGroups(); ++g) {
    const int size = s.evaluationGroupSizes[g];
    real value = real(0);
    // Modes 1 to 4 give the sum, mean, maximum and minimum of the group's points; another mode
    // leaves 0. The points lie packed group after group, so with sizes 2 and 3 the second group
    // reads values 2 to 4.
    switch (s.evaluationGroupModes[g]) {
      case 1:
      case 2:
        for (int p = first; p < first + size; ++p) value += values[p];
        if (s.evaluationGroupModes[g] == 2) value /= real(size);
        break;
      case 3:
        value = real(-1e37);
        for (int p = first; p < first + size; ++p) value = std::max(value, values[p]);
        break;
      case 4:
        value = real(1e37);
        for (int p = first; p < first + size; ++p) value = std::min(value, values[p]);
        break;
      default: break;
    }
    s.evaluationGroupValues[static_cast<std::size_t>(g)] = value;
    first += size;
  }
  // Entry 0 is printed without a check, so the caller must make sure at least one group exists.
  std::printf("EG results = %g", dbl(s.evaluationGroupValues[0]));
  for (int g = 1; g < s.nEvaluationGroups(); ++g) std::printf(", %f", dbl(s.evaluationGroupValues[static_cast<std::size_t>(g)]));
  std::printf("\n");
}

// Runs once per step, ahead of the attempts, and samples at the middle of the planned step. A
// retry with a halved dt_ keeps these same values.
void step_inputs() {
  GpuModelState& s = gpu_state();
  const real tMid = s.startTime + s.tLocal_ + s.dt_ / real(2);
  const int nGroups = s.nEvaluationGroups();
  // The groups come first because a series may be waiting for a group value to fire its trigger.
  if (nGroups > 0) update_evaluation_groups();
  const real* groups = s.evaluationGroupValues.data();
  for (int g = 1; g <= s.nBoundaryLevelGraphs(); ++g) {
    const real level = time_series_value(s.boundaryLevelGraphs[static_cast<std::size_t>(g - 1)], tMid, groups, nGroups);
    // Graphs are numbered from 1 in this table, and entry 0 keeps the zero that run_model
    // assigned.
    s.boundaryLevels[static_cast<std::size_t>(g)] = level;
    if (verbose(s)) log_line("BoundaryLevelGraph %i at time %s evaluates to %g", g, seconds_to_text(dbl(tMid)), dbl(level));
  }
  if (s.nBoundaryLevelGraphs() > 0)
    for (int d = 0; d < s.nDevices; ++d) upload_table(d, fboundaryLevelGraphData, s.boundaryLevels.data(), kBoundaryDataBytes);
  const int nH = s.nHydrographs();
  for (int n = 1; n <= nH; ++n) {
    TimeSeries& series = s.hydrographs[static_cast<std::size_t>(n - 1)];
    const real q = time_series_value(series, tMid, groups, nGroups);
    if (verbose(s)) log_line("Hydrograph %i at time %s evaluates to %g", n, seconds_to_text(dbl(tMid)), dbl(q));
    real& s1 = s.hydrographSource1[static_cast<std::size_t>(n)];
    real& s2 = s.hydrographSource2[static_cast<std::size_t>(n)];
    const int type = series.gpu_bc_type;
    // For these two types q is a total to be shared out among cells, so the cells are counted anew
    // at each step from the current depth. The counting borrows the reduction block, which the
    // scheme clears again before its own use.
    if (type == 31 || type == 34) {
      clear_reduction_blocks();
      for (int d = 0; d < s.nDevices; ++d)
        count_flood_cells(d, n, s.floodDepthThreshold, F(d, fh), s.field<u32>(d, fso), block_of(d));
      blocks_to_host();
      double A = 0, B = 0;
      for (int d = 0; d < s.nDevices; ++d)
        for (int k = 0; k < kSlots; ++k) A += host_block(d)[k], B += host_block(d)[kSlots + k];
      const double S = s.streamCellCounts[static_cast<std::size_t>(n - 1)];
      const double Q = dbl(q);
      // Type 31 spreads the flow evenly over S + A: Q = 12, S = 2 and A = 4 give 2 per cell. Type
      // 34 splits it by f = S / (A + S): with the same numbers and B = 8, f is 1/3, so s1 = 4 / 2
      // = 2 and s2 = 8 / 8 = 1.
      if (type == 31) {
        s1 = static_cast<real>(Q / (S + A));
      } else if (S < 1) {
        // With no stream cells the general formula would divide by S = 0, so the whole flow goes
        // to the second source.
        s1 = real(0);
        s2 = static_cast<real>(Q / B);
      } else {
        const double f = S / (A + S);
        s1 = static_cast<real>(f * Q / S);
        s2 = static_cast<real>((1 - f) * Q / B);
      }
    } else {
      s1 = q;
    }
  }
  if (s.switches & kPipeNetwork0) pipe_network0_exchange();
  if (s.switches & kPipeNetwork1) pipe_network1_exchange(s.startTime + s.tLocal_);
  if (nH > 0) {
    // One entry more than there are hydrographs, because numbering starts at 1 and entry 0 stays
    // zero.
    const std::size_t bytes = sizeof(real) * static_cast<std::size_t>(nH + 1);
    for (int d = 0; d < s.nDevices; ++d) {
      copy_to_device(s.fields[d][fhyetographSource1], s.hydrographSource1.data(), bytes);
      copy_to_device(s.fields[d][fhyetographSource2], s.hydrographSource2.data(), bytes);
    }
  }
}

void extract_plot_output_now(real* results) {
  GpuModelState& s = gpu_state();
  if (verbose(s)) log_line("Extracting plot output data at time %s", seconds_to_text(dbl(s.startTime + s.tLocal_)));
  const int n = s.nPlotOutputPoints;
  real* values = s.pointValues.data();
  for (int d = 0; d < s.nDevices && n > 0; ++d) {
    real* out = F(d, fpoValues);
    extract_plot_output(d, n, s.field<std::int32_t>(d, fpoJ), s.field<std::int32_t>(d, fpoI),
                        s.field<std::int32_t>(d, fpoTypes), F(d, fh), F(d, fu), F(d, fv), out);
    copy_to_host(values, out, sizeof(real) * static_cast<std::size_t>(n));
    // Results are stored point by point with the times inside: with 10 output times, point 2 at
    // output 4 goes to element 24. Zeros are skipped so that a slab without the point cannot wipe
    // another slab's value; where every slab gives zero, the caller's element keeps its content.
    for (int k = 0; k < n; ++k)
      if (std::fabs(values[k]) > real(0))
        results[static_cast<std::size_t>(k) * static_cast<std::size_t>(s.nPlotOutputTimes) +
                static_cast<std::size_t>(s.nPlotOutputsDone)] = values[k];
  }
  pipe_network1_record();
  // Once the last output is done, the next time is parked at 1e37 so that it no longer acts as a
  // stop in run_model.
  s.nPlotOutputsDone += 1;
  if (s.nPlotOutputsDone < s.nPlotOutputTimes)
    s.nextPlotOutputTime += s.plotOutputInterval;
  else
    s.nextPlotOutputTime = real(1e37);
}

const char* volume_text(double volume) {
  // The text is valid only until the next call, so use it at once and not twice in one log line.
  // Each quote mark stands for a division by 1000, as in 2500000 shown as 2500', and the padding
  // keeps the column width.
  static char text[32];  // Module data: none (written before it is read).
  if (volume > 1e12)
    std::snprintf(text, sizeof text, "%7.0f'''", volume / 1e9);
  else if (volume > 1e9)
    std::snprintf(text, sizeof text, "%7.0f'' ", volume / 1e6);
  else if (volume > 1e6)
    std::snprintf(text, sizeof text, "%7.0f'  ", volume / 1000);
  else if (volume > 1000)
    std::snprintf(text, sizeof text, "%7.0f   ", volume);
  else
    std::snprintf(text, sizeof text, "%7.3f   ", volume);
  return text;
}

void progress_line() {
  GpuModelState& s = gpu_state();
  const bool networks = !s.pipeNetworks1.empty();
  if (s.displayLineCount % 10 == 0)
    log_line(networks ? "     iStep        time  maxNu  maxNc  maxNd  maxNh         nWet      vol          dt     qInlet "
                        "qSurcharge    qOutlet"
                      : "     iStep        time  maxNu  maxNc  maxNd  maxNh         nWet      vol          dt");
  const double r = dbl(s.dt_) / dbl(s.dtStar_);
  const char* time = seconds_to_text(dbl(s.startTime + s.tLocal_));
  // Narrowed to int because the format prints it with %i.
  const int wet = static_cast<int>(s.nWet);
  if (networks) {
    double inlet, surcharge, outlet;
    sum_pipe_network_flows(inlet, surcharge, outlet);
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %5.3f  %11i  %s  %7.3f  %9.3f  %9.3f  %9.3f", s.iStep, time,
             dbl(s.prevMaxNu) * r, dbl(s.prevMaxNc) * r, dbl(s.prevMaxNd) * r, dbl(s.prevMaxNh) * r, wet,
             volume_text(s.volume), dbl(s.dt_), inlet, surcharge, outlet);
  } else {
    log_line("  %8i  %s  %5.3f  %5.3f  %5.3f  %5.3f  %11i  %s  %7.3f", s.iStep, time, dbl(s.prevMaxNu) * r,
             dbl(s.prevMaxNc) * r, dbl(s.prevMaxNd) * r, dbl(s.prevMaxNh) * r, wet, volume_text(s.volume), dbl(s.dt_));
  }
  s.displayLineCount += 1;
}

}  // namespace

// Takes the model from startTime to *endTime. Times inside the loop are relative to startTime, and
// on normal completion startTime and the next output time are shifted so that a later call carries
// on from there.
void run_model(real* endTime, real* plotOutputResults, real* timeOfLastMaximum, real* targetTimestep,
               std::int32_t* error) {
  ExportFrame frame(error);
  GpuModelState& s = gpu_state();
  if (!s.initialised || !s.preRunDone) {
    frame.fail("ERROR: Model not initialised or preRun - cannot start run");
    return;
  }
  for (int d = 0; d < s.nDevices; ++d) {
    s.dc[d].UKFLUDF = s.ukHazardWord;
    publish_constants(d);
  }
  const real tNextStopLocal = *endTime - s.startTime;
  s.tLocal_ = real(0);
  // 65536 entries cover hydrograph number 0 and the largest permitted number, 65535.
  s.hydrographSource1.assign(65536, real(0));
  s.hydrographSource2.assign(65536, real(0));
  s.boundaryLevels.assign(kBoundaryDataBytes / sizeof(real), real(0));
  s.reductionCopy.assign(static_cast<std::size_t>(s.nDevices) * (kReductionBlockBytes / 4), 0);
  if (s.nEvaluationGroups() > 0) s.evaluationGroupValues.resize(static_cast<std::size_t>(s.nEvaluationGroups()), real(0));
  // An end time not after the model time takes no step and leaves the target step as it is.
  if (!(tNextStopLocal > real(0))) {
    if (tNextStopLocal < real(0)) {
      frame.fail("ERROR: end time %g s is before the model time %g s", dbl(*endTime), dbl(s.startTime));
      *endTime = s.startTime;
    }
    *targetTimestep = s.dtStar_;
    if (tNextStopLocal == real(0)) *timeOfLastMaximum = s.timeOfLastMaximum;
    return;
  }
  real tStop;
  // An output due at the very start of the run is taken before the first step changes the state.
  if (std::fabs(s.tLocal_ - s.nextPlotOutputTime) < s.dt_ / real(2)) extract_plot_output_now(plotOutputResults);
  tStop = std::min(tNextStopLocal, s.nextPlotOutputTime);
  if (s.dtStar_ > tStop - s.tLocal_) s.dtStar_ = tStop - s.tLocal_;
  s.dt_ = s.dtStar_;
  // Both loops stop within half a step of the target and do not test for equality, since repeated
  // additions of dt_ seldom land on it exactly.
  while (tNextStopLocal - s.tLocal_ > s.dt_ / real(2)) {
    while (tStop - s.tLocal_ > s.dt_ / real(2)) {
      // Divides the remaining time into whole equal steps no longer than about dtStar_, so the
      // last one lands on the stop: 10 s left with dtStar_ = 4 gives 3 steps of 3.333 s. The 1e-6
      // prevents a ratio such as 2.0000005 from costing an extra step.
      const int nSteps2go = static_cast<int>(std::ceil(dbl((tStop - s.tLocal_) / s.dtStar_) - 1e-6));
      s.dt_ = (tStop - s.tLocal_) / static_cast<real>(nSteps2go);
      if (verbose(s))
        log_line("tLocal_ = %g, tNextStopLocal = %g, dtStar_ = %g, nSteps2go = %i, dt_ = %g", dbl(s.tLocal_),
                 dbl(tNextStopLocal), dbl(s.dtStar_), nSteps2go, dbl(s.dt_));
      step_inputs();
      int attempts = 0;
      bool accepted = false;
      while (!accepted) {
        // The first try is not a retry, so maxStepRetries = 3 permits four attempts before the run
        // gives up and reports the time it reached.
        if (attempts > s.maxStepRetries) {
          frame.fail("ERROR: Too many consecutive failed step attempts.");
          *endTime = s.startTime + s.tLocal_;
          *targetTimestep = s.dtStar_;
          return;
        }
        switch (s.temporalScheme) {
          case 1: accepted = step_scheme1(); break;
          case 2: accepted = step_scheme2(); break;
          default: accepted = step_scheme4(); break;
        }
        ++attempts;
      }
      s.iStep += 1;
      if (s.displayInterval > 0 && s.iStep % s.displayInterval == 0) progress_line();
    }
    if (std::fabs(s.tLocal_ - s.nextPlotOutputTime) < s.dt_ / real(2)) extract_plot_output_now(plotOutputResults);
    tStop = std::min(tNextStopLocal, s.nextPlotOutputTime);
  }
  // Moves the output time onto the next run's clock: after a run of 100 s, an output due at 120
  // becomes due at 20.
  s.nextPlotOutputTime -= tNextStopLocal;
  s.startTime += tNextStopLocal;
  *timeOfLastMaximum = s.timeOfLastMaximum;
  *targetTimestep = s.dtStar_;
}

void pull_zhuv(real* z, real* h, real* u, real* v) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  if (!s.initialised) return;
  for (int d = 0; d < s.nDevices; ++d) {
    download_from_slab(d, fz, z);
    download_from_slab(d, fh, h);
    download_from_slab(d, fu, u);
    download_from_slab(d, fv, v);
  }
}

void get_nan_count(std::uint32_t* counts) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  // Zeroed ahead of the checks, so the caller gets zeros and not stale numbers when counting is
  // switched off.
  std::fill(counts, counts + s.nCells, 0u);
  if (!s.initialised || !(s.switches & kNanCounting)) return;
  for (int d = 0; d < s.nDevices; ++d) download_from_slab(d, fnanCounter, counts);
}

void get_maximums(real* uMax, real* vMax, real* eMax, real* tMax) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  if (!s.initialised || !(s.switches & kStoreMaxima)) return;
  for (int d = 0; d < s.nDevices; ++d) {
    download_from_slab(d, fuMax, uMax);
    download_from_slab(d, fvMax, vMax);
    download_from_slab(d, feMax, eMax);
    download_from_slab(d, ftMax, tMax);
  }
}

void set_uk_hazard_formulation(const std::int32_t* formulaChoice, const std::int32_t* landUse,
                               const real* debrisFactor, std::int32_t* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetUKHazardFormulation", kHazardUH, "hazard fields")) return;
  GpuModelState& s = gpu_state();
  if (*formulaChoice < 1 || *formulaChoice > 2) {
    frame.fail("ERROR: gpuSetUKHazardFormulation: formulaChoice must be 1 or 2");
    return;
  }
  if (*landUse < 0 || *landUse > 4) {
    frame.fail("ERROR: gpuSetUKHazardFormulation: landUse must be in range 0 .. 4");
    return;
  }
  const double df = dbl(*debrisFactor);
  // Written as a negated range so that NaN is refused too.
  if (!(df >= 0 && df <= 1000)) {
    frame.fail("ERROR: gpuSetUKHazardFormulation: debrisFactor must be in range 0 .. 1000");
    return;
  }
  // Maps 0..1000 onto 16 bits: 1 gives floor(66.034) = 66 and 1000 gives 65535, with the minimum
  // as a guard at the top.
  const std::uint32_t packed = std::min(static_cast<std::uint32_t>(std::floor(df * 65.535 + 0.499)), 65535u);
  // The choice sits from bit 24 up, the land use in bits 16 to 23 and the factor in the low 16
  // bits; choice 2, land use 3 and factor 1 give 0x02030042. run_model publishes this stored word
  // again at its start.
  s.ukHazardWord = static_cast<std::uint32_t>(*formulaChoice) << 24 | static_cast<std::uint32_t>(*landUse) << 16 | packed;
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying ukfludf to device %i ...", d);
    s.dc[d].UKFLUDF = s.ukHazardWord;
    publish_constants(d);
  }
}

void set_depth_thresholds(const real* thresholds, std::int32_t* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuHazardUserSpecifiedDepthThresholds")) return;
  GpuModelState& s = gpu_state();
  if (s.nDepthThresholds < 1) {
    frame.fail("ERROR: number of user defined depth thresholds was set to zero at initialisation");
    return;
  }
  // Reads exactly nDepthThresholds values, the number fixed at initialisation, so the caller's
  // array must hold at least that many.
  std::copy(thresholds, thresholds + s.nDepthThresholds, s.depthThresholds.begin());
}

void get_hazard_maximums(real* UHMax, real* UMax, real* HMax) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  if (!s.initialised || !(s.switches & kHazardUH)) return;
  for (int d = 0; d < s.nDevices; ++d) {
    download_from_slab(d, fUHMax, UHMax);
    // UMax and HMax are filled only under this further switch; without it the caller's arrays stay
    // as they were.
    if (s.switches & kHazardUAndH) {
      download_from_slab(d, fUMax, UMax);
      download_from_slab(d, fHMax, HMax);
    }
  }
}

void get_hazard_exceedance(const std::int32_t* index, real* tFirst, real* tCum) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  const int m = *index;
  if (!s.initialised || m < 0 || m >= s.nDepthThresholds) return;
  for (int d = 0; d < s.nDevices; ++d) {
    const std::size_t e = static_cast<std::size_t>(m * s.nDevices + d);
    download_from_slab_handle(d, s.tFirst[e], tFirst);
    download_from_slab_handle(d, s.tCum[e], tCum);
  }
}

void pull_ciscir(real* ci, real* sc, real* ir) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  if (!s.initialised || !s.preRunDone || !(s.switches & kInfiltration)) return;
  s.reductionCopy.resize(static_cast<std::size_t>(s.nDevices) * (kReductionBlockBytes / 4));
  s.hydrographSource1.resize(65536, real(0));
  s.hydrographSource2.resize(65536, real(0));
  // The derivatives are computed afresh because after a run fciDot need not match the final state:
  // scheme 1 leaves the previous ci there, and the others leave the rate of their last stage.
  calc_derivs(s.startTime);
  for (int d = 0; d < s.nDevices; ++d) {
    // The residual capacity in a scratch field of the slab, given back after its pull.
    select_device(d);
    void* residual = hardware_malloc(sizeof(real) * static_cast<std::size_t>(s.nCellsExternal[d]));
    // If the allocation fails, sc is left untouched while ci and ir are still delivered.
    if (residual) {
      residual_soil_capacity(d, F(d, fci), static_cast<real*>(residual));
      download_from_slab_handle(d, residual, sc);
      hardware_free(residual);
    }
    download_from_slab(d, fci, ci);
    download_from_slab(d, fciDot, ir);
  }
}

}  // namespace kivran::gpu
