// The output stages' kernels, part of the device-code module (velix_module.cu includes
// this after its launch helpers): tracked maxima, threshold exceedance and the samples
// at the plot-output and evaluation points, over the arithmetic the CPU stages call.
//
// Cell kernels take the slab's interior cells (rows and columns 2 .. n-3), one a
// thread, and write only their own cell. Point kernels run as one block of 8 x 8
// threads, thread t taking points t, t + 64, ... of the list in order, and write only
// their own points' values. Nothing is added across threads, so no result depends on
// how the device schedules them.

#include "velix_outputs_k.h"
#include "velix_points.h"

namespace {

namespace outk = kivran::velix::outk;

// The fields the output arithmetic reads: the state given, the rest from the module.
VELIX_DEVICE_FN outk::OutFields module_out_fields(const real* h, const real* u, const real* v, const real* b,
                                                  const real* eMax) {
  outk::OutFields f;
  f.zc = dc_zc;
  f.zu = dc_zu;
  f.zv = dc_zv;
  f.h = h;
  f.hy = dc_hy;
  f.u = u;
  f.v = v;
  f.phi2 = dc_phi2;
  f.phi4 = dc_phi4;
  f.mnu = dc_mnu;
  f.mnv = dc_mnv;
  f.b = b;
  f.Cb = dc_Cb;
  f.rf = dc_rf;
  f.sa = dc_sa;
  f.ir = dc_ir;
  f.sx = dc_sx;
  f.areaFactor = dc_areaFactor;
  f.z_adj = dc_z_adj;
  f.eMax = eMax;
  f.a = dc_a;
  f.mat = dc_mat;
  return f;
}

// The interior cell of this thread when it is wet and not sealed, else -1.
VELIX_DEVICE_FN Idx wet_interior_cell(const Constants& k, const outk::OutFields& f) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  return e >= 0 && outk::wet_cell(k, f, e) ? e : -1;
}

}  // namespace

// One scalar maximum field (descriptor and parameters of 64 entries); a null time field
// keeps no time.
extern "C" __global__ void gpu_processScalarMaximum(real t, int* descriptor, real* params, real* h, real* u,
                                                    real* v, real* b, real* scalarMaximum,
                                                    real* scalarMaximumTime) {
  const Constants k = module_constants();
  const outk::OutFields f = module_out_fields(h, u, v, b, nullptr);
  const Idx e = wet_interior_cell(k, f);
  if (e < 0) return;
  const int half = outk::maximum_half(dc_SGSHazardDepthApproach, descriptor[0]);
  outk::scalar_maximum_cell(k, f, e, descriptor, params, half, t, scalarMaximum, scalarMaximumTime);
}

// One vector maximum field: a velocity field (type 0) only, every other type keeps the
// vectors it was given.
extern "C" __global__ void gpu_processVectorMaximum(real t, int* descriptor, real* params, real* h, real* u,
                                                    real* v, real* eMax, real* vectorMaximumU,
                                                    real* vectorMaximumV, real* vectorMaximumTime) {
  (void)params;
  if (descriptor[0] != 0) return;
  const Constants k = module_constants();
  const outk::OutFields f = module_out_fields(h, u, v, nullptr, eMax);
  const Idx e = wet_interior_cell(k, f);
  if (e < 0) return;
  outk::vector_maximum_cell(k, f, e, t, vectorMaximumU, vectorMaximumV, vectorMaximumTime);
}

// One threshold, on the quantity of a scalar maximum field or (null descriptor) on the
// depth itself; dt is the step just taken.
extern "C" __global__ void gpu_postProcessHazardExceedance(real t, real dt, int* descriptor, real* params,
                                                           real threshold, real* h, real* u, real* v, real* b,
                                                           real* tFirst, real* tCumulative) {
  const Constants k = module_constants();
  const outk::OutFields f = module_out_fields(h, u, v, b, nullptr);
  const Idx e = wet_interior_cell(k, f);
  if (e < 0) return;
  const int half = outk::exceedance_half(dc_SGSHazardDepthApproach, descriptor != nullptr);
  outk::exceedance_cell(k, f, e, descriptor, params, half, threshold, t, dt, tFirst, tCumulative);
}

// The plot-output points (row along ny, column along nx, type): the value of each point
// the slab holds, 0 for the others. The scheme number is the caller's and not read.
extern "C" __global__ void gpu_extractpoData(int scheme, int i0, int n, int* rows, int* cols, int* type, real* h,
                                             real* u, real* v, real* b, double* out) {
  (void)scheme;
  const Constants k = module_constants();
  const outk::OutFields f = module_out_fields(h, u, v, b, nullptr);
  for (int p = block_thread(); p < n; p += block_threads()) {
    const Idx c = kivran::velix::points::slab_element(rows[p], cols[p], i0, dc_ny, dc_nx, dc_nyPadded);
    out[p] = c < 0 ? 0.0 : outk::plot_value(k, f, c, type[p]);
  }
}

// The evaluation-group members: the value of each member the slab holds above its
// reference elevation zr, with its profile (three a and three b values a member), 0 for
// the others.
extern "C" __global__ void gpu_extractEvaluationGroupData(int i0, int n, int* rows, int* cols, real* zr, real* a,
                                                          real* b, int* type, real* h, real* u, real* v,
                                                          double* out) {
  const Constants k = module_constants();
  const outk::OutFields f = module_out_fields(h, u, v, nullptr, nullptr);
  for (int p = block_thread(); p < n; p += block_threads()) {
    const Idx c = kivran::velix::points::slab_element(rows[p], cols[p], i0, dc_ny, dc_nx, dc_nyPadded);
    out[p] = c < 0 ? 0.0 : outk::evaluation_value(k, f, c, type[p], zr[p], a + 3 * p, b + 3 * p);
  }
}

#define VELIX_OUTPUT_KERNELS(X)                                                                 \
  X(gpu_processScalarMaximum) X(gpu_processVectorMaximum) X(gpu_postProcessHazardExceedance) \
  X(gpu_extractpoData) X(gpu_extractEvaluationGroupData)
