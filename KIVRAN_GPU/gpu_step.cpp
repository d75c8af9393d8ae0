/*
 * Runs the stages of a time step on one slab, each stage a single function. With devices in use a
 * function launches its kernel and returns; otherwise it loops over the slab's cells or points and
 * calls the matching kern function. Stages that report to the caller fold their cell results into
 * quarters of a reduction block, kSlots entries each, as maxima or as sums. On the host these are
 * merged with what the block already holds, so the caller must clear it before a new reduction.
 */
#include "gpu_step.h"

#include <cmath>

#include "gpu_cells_k.h"
#include "gpu_device.h"

namespace kivran::gpu {

namespace {

// The reference points into the library-wide state, so it shows later changes to the slab's
// constants and is not a snapshot.
const DeviceConstants& constants(int d) { return gpu_state().dc[d]; }

// Slabs too small to share out run on the calling thread (the same bits either way).
inline bool parallel(const DeviceConstants& k) { return k.nx * k.nyPadded >= kParallelCells; }

// The slot of a cell's element number in a quarter of the reduction block.
inline int slot(int c) { return c & (kSlots - 1); }

// f(e) for every cell e of the slab's rows, padding columns left out.
template <class F>
void each_slab_cell(const DeviceConstants& k, F f) {
  // Rows are P elements apart but only ny of them are visited: with P = 16 and ny = 10, row 2
  // covers elements 32 to 41 and skips 42 to 47.
  const int P = k.nyPadded, ny = k.ny;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 0; i < k.nx; ++i)
#pragma omp simd
    for (int j = 0; j < ny; ++j) f(i * P + j);
}

}  // namespace

// Each host element reads only its own index, so out may be the same array as a or b. Padding
// elements of out keep their old values on the host.
void combine1(int d, const real* a, real c, const real* b, real* out) {
  if (on_devices()) {
    launch_slab(d, k_gpu_vectorCombine1Coeff, gpu_state().nCellsExternal[d], a, c, b, out);
    return;
  }
  each_slab_cell(constants(d), [=](int e) { out[e] = a[e] + c * b[e]; });
}

// Unlike combine1, both inputs are scaled: c1 = c2 = 0.5 with a = 2 and b = 4 gives 3.
void combine2(int d, real c1, const real* a, real c2, const real* b, real* out) {
  if (on_devices()) {
    launch_slab(d, k_gpu_vectorCombine2Coeff, gpu_state().nCellsExternal[d], c1, a, c2, b, out);
    return;
  }
  each_slab_cell(constants(d), [=](int e) { out[e] = c1 * a[e] + c2 * b[e]; });
}

// The whole slab is visited, border included, and the cell function receives i and j so that it
// can tell where the cell lies. The time t goes to the device kernel only.
void derivs_spatial(int d, real t, real dt, const real* h, const real* u, const real* v, real* hDot, real* uDot,
                    real* vDot, u32* block) {
  if (on_devices()) {
    launch_slab(d, k_gpu_calcDerivsSpatial03, t, dt, h, u, v, hDot, uDot, vDot, block);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  // The last two quarters are used here and the first two by evaluate_model, so the maxima of both
  // stages fit in one block. Each thread works on private copies of the two quarters, which are
  // merged by maximum when the loop ends.
  u32* qd = block + 2 * kSlots;
  u32* qh = block + 3 * kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(max : qd[:kSlots], qh[:kSlots])
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      const int c = i * P + j;
      u32 nd, nh;
      // nd and nh have no value until the cell function sets them, so they are read only after it
      // returns true.
      if (!kern::derivs_slab_cell(k, i, j, c, dt, h, u, v, hDot, uDot, vDot, nd, nh)) continue;
      const int s = slot(c);
      // Cells with equal low index bits share a slot, so a slot holds the maximum of many cells.
      // The slab's maximum is known only once all slots of the quarter are compared.
      if (nd > qd[s]) qd[s] = nd;
      if (nh > qh[s]) qh[s] = nh;
    }
}

void add_gridded_rainfall(int d, const real* h, real* hDot) {
  if (on_devices()) {
    launch_slab(d, k_gpu_calcDerivsAddGriddedRainfall, h, hDot);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  // Two cells are left out on every side: with nx = 10, rows 2 to 7 are visited. With four rows or
  // fewer the loop does nothing.
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) kern::gridded_rain_cell(k, i * P + j, h, hDot);
}

void add_hyetograph_rainfall(int d, const real* h, real* hDot) {
  const GpuModelState& s = gpu_state();
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  // These are only handles at this point. On GPU hardware they are device addresses, so they may
  // be passed to the launch but not read by host code.
  const auto* types = s.field<const std::int32_t>(d, fhyetographType);
  const real* s1 = s.field<const real>(d, fhyetographSource1);
  const real* s2 = s.field<const real>(d, fhyetographSource2);
  // kern::hyetograph_rate splits this word into stream order (low 16 bits) and flood depth code
  // (high 16 bits). For 0x00050000 the order is 0 and the code 5, so a hydrograph of type 34 gives
  // 5 times its s2 value.
  const u32* so = s.field<const u32>(d, fso);
  if (on_devices()) {
    launch_slab(d, k_gpu_calcDerivsAddHyetographRainfall, types, s1, s2, so, h, hDot);
    return;
  }
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) kern::hyetograph_cell(k, i * P + j, types, s1, s2, so, h, hDot);
}

void add_infiltration(int d, real t, real dt, const real* h, const real* ci, const real* cwt, real* hDot,
                      real* ciDot) {
  if (on_devices()) {
    launch_slab(d, k_gpu_calcDerivsAddInfiltration, t, dt, h, ci, cwt, hDot, ciDot);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) kern::infiltration_cell(k, i, j, i * P + j, dt, h, ci, cwt, hDot, ciDot);
}

void evaluate_model(int d, const real* h, const real* u, const real* v, u32* block) {
  if (on_devices()) {
    launch_slab(d, k_gpu_evaluateModel, h, u, v, block);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  u32* qu = block;
  u32* qc = block + kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(max : qu[:kSlots], qc[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      u32 nu, nc;
      // The sign of e decides: positive enters both maxima, zero leaves the block alone, negative
      // marks the slot as unstable.
      const int e = kern::evaluate_slab_cell(k, c, h, u, v, nu, nc);
      const int s = slot(c);
      if (e > 0) {
        if (nu > qu[s]) qu[s] = nu;
        if (nc > qc[s]) qc[s] = nc;
      } else if (e < 0) {
        // The mark is assigned directly but still goes through the maximum when threads merge, and
        // a later cell in the slot can replace it with a larger nu. It reaches the caller only if
        // it ranks above ordinary values.
        qu[s] = kern::kUnstableMark;
      }
    }
}

void post_process_step(int d, real t, real volumeScale, real* h, real* u, real* v, u32* block) {
  const GpuModelState& s = gpu_state();
  // The initialisers are matched by position and all have the same pointer type, so a swapped pair
  // would compile and fill the wrong maximum layers.
  const kern::MaximumFields m{s.field<real>(d, fuMax),  s.field<real>(d, fvMax), s.field<real>(d, feMax),
                              s.field<real>(d, ftMax),  s.field<real>(d, fUHMax), s.field<real>(d, fUMax),
                              s.field<real>(d, fHMax)};
  if (on_devices()) {
    launch_slab(d, k_gpu_postProcessStep, t, volumeScale, h, u, v, m.uMax, m.vMax, m.eMax, m.tMax, m.UHMax, m.UMax,
                m.HMax, block);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  // Ordinary cells are clipped first, so a slope boundary cell reads its neighbours'
  // clipped velocities whatever the order the cells are visited in.
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) kern::clip_cell(k, u, v, i * P + j);
  // The clipping loop has finished on all threads before this second sweep starts. Its three
  // totals are unsigned integers, so they come out the same for any number of threads or order of
  // cells.
  u32* q1 = block;
  u32* q2 = block + kSlots;
  u32* q3 = block + 2 * kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(+ : q1[:kSlots], q2[:kSlots], q3[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      u32 wet, volume, changed;
      // A false return skips the cell, whose three counts may then be unset.
      if (!kern::post_process_cell(k, t, volumeScale, h, u, v, m, c, wet, volume, changed)) continue;
      const int sl = slot(c);
      q1[sl] += wet, q2[sl] += volume, q3[sl] += changed;
    }
}

// Handles one threshold per call, with the arrays belonging to that threshold and slab. The state
// stores them at t * nDevices + d, so with two devices threshold 3 on slab 1 is entry 7.
void depth_exceedance(int d, real t, real dt, real threshold, const real* h, real* tFirst, real* tCum) {
  if (on_devices()) {
    launch_slab(d, k_gpu_postProcessDepthExceedance, t, dt, threshold, h, tFirst, tCum);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) kern::depth_exceedance_cell(k, t, dt, threshold, h, tFirst, tCum, i * P + j);
}

// The wet time kept in cwt feeds back into infiltration type 2, where the rate falls from p[1]
// towards p[2] as p[3] * cwt grows and equals p[2] from 60 on.
void increment_cumulative_wet_time(int d, real dt, const real* ciStart, const real* ci, real* cwt) {
  if (on_devices()) {
    launch_slab(d, k_gpu_incrementCumulativeWetTime, dt, ciStart, ci, cwt);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
#pragma omp parallel for schedule(static) if (parallel(k))
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) kern::wet_time_cell(k, dt, ciStart, ci, cwt, i * P + j);
}

void count_flood_cells(int d, int n, real threshold, const real* h, u32* so, u32* block) {
  if (on_devices()) {
    launch_slab(d, k_gpu_countFloodCells, n, threshold, h, so, block);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  u32* q1 = block;
  u32* q2 = block + kSlots;
#pragma omp parallel for schedule(static) if (parallel(k)) reduction(+ : q1[:kSlots], q2[:kSlots])
  for (int i = 2; i < k.nx - 2; ++i)
    for (int j = 2; j < k.ny - 2; ++j) {
      const int c = i * P + j;
      int times;
      u32 code;
      kern::count_flood_cell(k, n, threshold, h, so, c, times, code);
      const int sl = slot(c);
      // One cell can count several times: times = 2 with code = 150 adds 2 to the cell count and
      // 300 to the code sum. A zero code adds to neither, and times = 0 skips the cell.
      for (int r = 0; r < times; ++r) {
        if (code != 0) q1[sl] += 1;
        q2[sl] += code;
      }
    }
}

void calc_var_fc(int d, int n, const real* h) {
  const int offset = gpu_state().deviceExternalOffset_[d];
  if (on_devices()) {
    launch_points(d, k_gpu_calcVarFC, offset, n, h);
    return;
  }
  // Objects run one after another in list order on the calling thread, so the result is repeatable
  // even where two of them touch the same place.
  for (int o = 0; o < n; ++o) kern::var_fc_object(constants(d), offset, o, h);
}

void calc_var_z(int d, int n, const real* h, real t) {
  const int offset = gpu_state().deviceExternalOffset_[d];
  if (on_devices()) {
    launch_points(d, k_gpu_calcVarZ, offset, n, h, t);
    return;
  }
  for (int o = 0; o < n; ++o) kern::var_z_object(constants(d), offset, o, h, t);
}

void extract_plot_output(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                         const real* h, const real* u, const real* v, real* out) {
  const GpuModelState& s = gpu_state();
  const int offset = s.deviceExternalOffset_[d], scheme = s.spatialScheme;
  if (on_devices()) {
    launch_points(d, k_gpu_extractpoData, scheme, offset, n, j, i, type, h, u, v, out);
    return;
  }
  const DeviceConstants& k = constants(d);
  for (int p = 0; p < n; ++p) {
    real value;
    // When the cell function returns false, out[p] keeps its earlier content, so the caller must
    // have given it a meaningful starting value.
    if (kern::plot_point_value(k, scheme, offset, i[p], j[p], type[p], h, u, v, value)) out[p] = value;
  }
}

void extract_evaluation_points(int d, int n, const std::int32_t* j, const std::int32_t* i, const std::int32_t* type,
                               const real* h, const real* u, const real* v, real* out) {
  const int offset = gpu_state().deviceExternalOffset_[d];
  if (on_devices()) {
    launch_points(d, k_gpu_extractEvaluationGroupData, offset, n, j, i, type, h, u, v, out);
    return;
  }
  const DeviceConstants& k = constants(d);
  // Here every entry of out is written, unlike in extract_plot_output, so earlier contents do not
  // survive.
  for (int p = 0; p < n; ++p) out[p] = kern::evaluation_point_value(k, offset, i[p], j[p], type[p], h, u, v);
}

void extract_pit_h(int d, int n, const real* h, const std::int32_t* j, const std::int32_t* i, real* out) {
  const int offset = gpu_state().deviceExternalOffset_[d];
  if (on_devices()) {
    launch_points(d, k_gpu_extractPitH, offset, n, h, j, i, out);
    return;
  }
  const DeviceConstants& k = constants(d);
  for (int p = 0; p < n; ++p) out[p] = kern::pit_depth(k, offset, i[p], j[p], h);
}

void add_point_sources(int d, int n, const std::int32_t* j, const std::int32_t* i, const real* q, real* hDot) {
  const int offset = gpu_state().deviceExternalOffset_[d];
  if (on_devices()) {
    launch_points(d, k_gpu_calcDerivsAddPointSources, offset, n, j, i, q, hDot);
    return;
  }
  const DeviceConstants& k = constants(d);
  // Kept on one thread: two points may name the same cell, and parallel additions to one hDot
  // element could lose a contribution.
  for (int p = 0; p < n; ++p) kern::point_source(k, offset, i[p], j[p], q[p], hDot);
}

void residual_soil_capacity(int d, const real* ci, real* out) {
  if (on_devices()) {
    launch_slab(d, k_gpu_calcResidualSoilCapacity, ci, out);
    return;
  }
  const DeviceConstants& k = constants(d);
  const int P = k.nyPadded;
  // Border cells are visited too, and i and j are passed along so that the cell function can treat
  // them apart.
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) kern::residual_capacity_cell(k, ci, i * P + j, i, j, out);
}

}  // namespace kivran::gpu
