// The GPU library's device code: one kernel per stage, each a thin wrapper that finds its
// cell (or, for the point lists, walks its points in order on one thread) and calls the
// function of gpu_*_k.h that the CPU loop calls for that cell, so both builds give the same
// results. A slab's constants live in dc_<member> (gpu_constants.h); each kernel rebuilds
// the slab's DeviceConstants from them. Reductions fold into slot c mod 256 of their
// quarter by atomic maximum or sum of integers, so the result does not depend on the order
// the blocks run in.
//
// Built twice: by nvcc into the PTX the library carries, and by the host compiler into the
// host build the stand-in driver runs (device/host_launch.h).

// <algorithm> first: the kernel headers take it through the host compiler's headers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#if !defined(__CUDACC__)
#include "host_launch.h"
#endif

#include "gpu_cells_k.h"
#include "gpu_constants.h"

using kivran::real;
using kivran::gpu::DeviceConstants;
using u32 = std::uint32_t;
namespace kern = kivran::gpu::kern;

extern "C" {
#define GPU_DECLARE_CONSTANT(member) __constant__ decltype(DeviceConstants::member) dc_##member;
GPU_DEVICE_CONSTANTS(GPU_DECLARE_CONSTANT)
#undef GPU_DECLARE_CONSTANT
}

namespace {

constexpr int kSlots = 256;

__device__ DeviceConstants slab_constants() {
  DeviceConstants k;
#define GPU_LOAD_CONSTANT(member) k.member = dc_##member;
  GPU_DEVICE_CONSTANTS(GPU_LOAD_CONSTANT)
#undef GPU_LOAD_CONSTANT
  return k;
}

// This thread's slab cell: row i (grid y), position j (grid x), element c; false past the
// slab's rows or a row's positions.
__device__ bool slab_cell(const DeviceConstants& k, int& i, int& j, int& c) {
  j = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  i = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  c = i * k.nyPadded + j;
  return i < k.nx && j < k.ny;
}
__device__ bool interior_cell(const DeviceConstants& k, int& c) {
  int i, j;
  return slab_cell(k, i, j, c) && kern::interior(k, i, j);
}
// The point-list kernels run on one thread, in point order, as the CPU loops do.
__device__ bool first_thread() {
  return blockIdx.x == 0 && blockIdx.y == 0 && threadIdx.x == 0 && threadIdx.y == 0 && threadIdx.z == 0;
}
__device__ int slot(int c) { return c & (kSlots - 1); }

}  // namespace

extern "C" {

__global__ void gpu_vectorCombine1Coeff(int n, const real* a, real coeff, const real* b, real* out) {
  const DeviceConstants k = slab_constants();
  int i, j, c;
  if (slab_cell(k, i, j, c)) out[c] = a[c] + coeff * b[c];
}

__global__ void gpu_vectorCombine2Coeff(int n, real c1, const real* a, real c2, const real* b, real* out) {
  const DeviceConstants k = slab_constants();
  int i, j, c;
  if (slab_cell(k, i, j, c)) out[c] = c1 * a[c] + c2 * b[c];
}

__global__ void gpu_calcResidualSoilCapacity(const real* ci, real* out) {
  const DeviceConstants k = slab_constants();
  int i, j, c;
  if (slab_cell(k, i, j, c)) kern::residual_capacity_cell(k, ci, c, i, j, out);
}

__global__ void gpu_calcDerivsSpatial03(real t, real dt, real* h, real* u, real* v, real* hDot, real* uDot,
                                        real* vDot, u32* block) {
  const DeviceConstants k = slab_constants();
  int i, j, c;
  if (!slab_cell(k, i, j, c)) return;
  u32 nd, nh;
  if (!kern::derivs_slab_cell(k, i, j, c, dt, h, u, v, hDot, uDot, vDot, nd, nh)) return;
  if (nd) atomicMax(block + 2 * kSlots + slot(c), nd);
  if (nh) atomicMax(block + 3 * kSlots + slot(c), nh);
}

__global__ void gpu_calcDerivsAddGriddedRainfall(const real* h, real* hDot) {
  const DeviceConstants k = slab_constants();
  int c;
  if (interior_cell(k, c)) kern::gridded_rain_cell(k, c, h, hDot);
}

__global__ void gpu_calcDerivsAddHyetographRainfall(const int* types, const real* source1, const real* source2,
                                                    const u32* so, const real* h, real* hDot) {
  const DeviceConstants k = slab_constants();
  int c;
  if (interior_cell(k, c)) kern::hyetograph_cell(k, c, types, source1, source2, so, h, hDot);
}

__global__ void gpu_calcDerivsAddInfiltration(real t, real dt, real* h, real* ci, real* cwt, real* hDot,
                                              real* ciDot) {
  const DeviceConstants k = slab_constants();
  int i, j, c;
  if (slab_cell(k, i, j, c)) kern::infiltration_cell(k, i, j, c, dt, h, ci, cwt, hDot, ciDot);
}

__global__ void gpu_calcDerivsAddPointSources(int offset, int n, const int* j, const int* i, const real* q,
                                              real* hDot) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int p = 0; p < n; ++p) kern::point_source(k, offset, i[p], j[p], q[p], hDot);
}

__global__ void gpu_extractPitH(int offset, int n, const real* h, const int* j, const int* i, real* out) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int p = 0; p < n; ++p) out[p] = kern::pit_depth(k, offset, i[p], j[p], h);
}

__global__ void gpu_calcVarFC(int offset, int n, const real* h) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int o = 0; o < n; ++o) kern::var_fc_object(k, offset, o, h);
}

__global__ void gpu_calcVarZ(int offset, int n, const real* h, real t) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int o = 0; o < n; ++o) kern::var_z_object(k, offset, o, h, t);
}

__global__ void gpu_evaluateModel(const real* h, const real* u, const real* v, u32* block) {
  const DeviceConstants k = slab_constants();
  int c;
  if (!interior_cell(k, c)) return;
  u32 nu, nc;
  const int e = kern::evaluate_slab_cell(k, c, h, u, v, nu, nc);
  if (e < 0) atomicMax(block + slot(c), kern::kUnstableMark);
  if (e <= 0) return;
  if (nu) atomicMax(block + slot(c), nu);
  if (nc) atomicMax(block + kSlots + slot(c), nc);
}

__global__ void gpu_extractEvaluationGroupData(int offset, int n, const int* j, const int* i, const int* type,
                                               const real* h, const real* u, const real* v, real* out) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int p = 0; p < n; ++p) out[p] = kern::evaluation_point_value(k, offset, i[p], j[p], type[p], h, u, v);
}

__global__ void gpu_extractpoData(int spatialScheme, int offset, int n, const int* j, const int* i, const int* type,
                                  const real* h, const real* u, const real* v, real* out) {
  if (!first_thread()) return;
  const DeviceConstants k = slab_constants();
  for (int p = 0; p < n; ++p) {
    real value;
    if (kern::plot_point_value(k, spatialScheme, offset, i[p], j[p], type[p], h, u, v, value)) out[p] = value;
  }
}

__global__ void gpu_postProcessStep(real t, real volumeScale, real* h, real* u, real* v, real* uMax, real* vMax,
                                    real* eMax, real* tMax, real* UHMax, real* UMax, real* HMax, u32* block) {
  const DeviceConstants k = slab_constants();
  int c;
  if (!interior_cell(k, c)) return;
  // A slope boundary cell clips the velocities it reads itself, so it reads the same
  // values whether or not its neighbour's thread has clipped them yet.
  kern::clip_cell(k, u, v, c);
  const kern::MaximumFields m{uMax, vMax, eMax, tMax, UHMax, UMax, HMax};
  u32 wet, volume, changed;
  if (!kern::post_process_cell(k, t, volumeScale, h, u, v, m, c, wet, volume, changed)) return;
  if (wet) atomicAdd(block + slot(c), wet);
  if (volume) atomicAdd(block + kSlots + slot(c), volume);
  if (changed) atomicAdd(block + 2 * kSlots + slot(c), changed);
}

__global__ void gpu_postProcessDepthExceedance(real t, real dt, real threshold, const real* h, real* tFirst,
                                               real* tCum) {
  const DeviceConstants k = slab_constants();
  int c;
  if (interior_cell(k, c)) kern::depth_exceedance_cell(k, t, dt, threshold, h, tFirst, tCum, c);
}

__global__ void gpu_incrementCumulativeWetTime(real dt, const real* ciStart, const real* ci, real* cwt) {
  const DeviceConstants k = slab_constants();
  int c;
  if (interior_cell(k, c)) kern::wet_time_cell(k, dt, ciStart, ci, cwt, c);
}

__global__ void gpu_countFloodCells(int n, real threshold, const real* h, u32* so, u32* block) {
  const DeviceConstants k = slab_constants();
  int c;
  if (!interior_cell(k, c)) return;
  int times;
  u32 code;
  kern::count_flood_cell(k, n, threshold, h, so, c, times, code);
  for (int r = 0; r < times; ++r) {
    if (code != 0) atomicAdd(block + slot(c), 1u);
    if (code != 0) atomicAdd(block + kSlots + slot(c), code);
  }
}

}  // extern "C"

#if !defined(__CUDACC__)
// The host build: the launch indices, one entry per kernel for the stand-in, the constants
// by name, and the module this build stands in for.
kivran::solvers::device::Index3 gridDim, blockDim, blockIdx, threadIdx;
GPU_DEVICE_KERNELS(GPU_HOST_ENTRY)

extern "C" __attribute__((visibility("default"))) void* kivranHostGlobal(const char* name, std::size_t* bytes) {
#define GPU_FIND_CONSTANT(member)        \
  if (std::strcmp(name, "dc_" #member) == 0) { \
    *bytes = sizeof dc_##member;          \
    return &dc_##member;                  \
  }
  GPU_DEVICE_CONSTANTS(GPU_FIND_CONSTANT)
#undef GPU_FIND_CONSTANT
  return nullptr;
}
extern "C" __attribute__((visibility("default"))) const char* kivranHostModule() { return GPU_MODULE_TAG; }
#endif
