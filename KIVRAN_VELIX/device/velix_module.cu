// The grid solver's device-code module: the model constants and the field addresses
// that set-up publishes into each slab's copy of it, and the version the library checks.
// The library loads the PTX of this file from its program's folder (kernels_nDP.ptx or
// kernels_nSP.ptx); its kernels call the same cell and face arithmetic as the CPU loops.

// The host build of this file (compiled by the host compiler, without contraction into
// fused multiply-adds, as the CPU passes) is the module the stand-in driver runs, block by
// block: the kernels below are one source for both.

// <algorithm> first: the kernel header takes it through the host compiler's headers.
#include <algorithm>

#include "device_threads.h"
#include "velix_cell_terms_k.h"
#include "velix_face_momentum_k.h"
#include "velix_transport_k.h"

using kivran::real;

extern "C" {

// major x 10000 + minor x 100 + patch of the library this module belongs to.
__device__ int dc_ptxVersion = kivran::velix::kVersionMajor * 10000 + kivran::velix::kVersionMinor * 100 +
                               kivran::velix::kVersionPatch;

// Model constants: those both modules carry, then the grid's own.
#include "device_model_constants.h"
__device__ int dc_nyPadded;
__device__ int dc_ny;
__device__ int dc_nx;
__device__ real dc_dy;
__device__ real dc_dx;
__device__ int dc_spatialOrder;
__device__ int dc_SGSHazardDepthApproach;

// The slab's field buffers (device addresses); a field whose feature is off stays null.
__device__ int* dc_nanCounter;
__device__ int* dc_a;
__device__ int* dc_mat;
__device__ real* dc_zc;
__device__ real* dc_zu;
__device__ real* dc_zv;
__device__ real* dc_zh;
__device__ real* dc_hy;
__device__ real* dc_rf;
__device__ real* dc_sa;
__device__ real* dc_sx;
__device__ real* dc_nut;
__device__ real* dc_phi2;
__device__ real* dc_phi4;
__device__ real* dc_mnu;
__device__ real* dc_mnv;
__device__ real* dc_griddedSh;
__device__ real* dc_tauU0;
__device__ real* dc_tauV0;
__device__ real* dc_tauU1;
__device__ real* dc_tauV1;
__device__ real* dc_taup;
__device__ real* dc_Lm0;
__device__ real* dc_Lm;
__device__ real* dc_Pk;
__device__ real* dc_Ck;
__device__ real* dc_phi2k;
__device__ real* dc_phi4k;
__device__ real* dc_Sb;
__device__ real* dc_Cb;
__device__ real* dc_dcdx;
__device__ real* dc_dcdy;
__device__ real* dc_phi2b;
__device__ real* dc_phi4b;
__device__ real* dc_ir;
__device__ real* dc_sc;
__device__ real* dc_phi2ci;
__device__ real* dc_phi4ci;
__device__ unsigned long long* dc_hyetographIndexLayer;
__device__ unsigned long long* dc_hyetographWeightLayer;
__device__ real* dc_areaFactor;
__device__ real* dc_uFlowWidth;
__device__ real* dc_vFlowWidth;
__device__ real* dc_uFormLoss;
__device__ real* dc_vFormLoss;
__device__ real* dc_uniformShearStress;
__device__ int* dc_boundaryLevelGraphTypes;
__device__ real* dc_boundaryLevelGraphData1;
__device__ real* dc_boundaryLevelGraphData2;
__device__ real* dc_boundaryTracerGraphData;
__device__ real* dc_zc1;
__device__ real* dc_zc2;
__device__ real* dc_zc3;
__device__ real* dc_zc4;
__device__ real* dc_zu1;
__device__ real* dc_zu2;
__device__ real* dc_zu3;
__device__ real* dc_zu4;
__device__ real* dc_zu5;
__device__ real* dc_zu6;
__device__ real* dc_zu7;
__device__ real* dc_zu8;
__device__ real* dc_zu9;
__device__ real* dc_zu10;
__device__ real* dc_zu11;
__device__ real* dc_zv1;
__device__ real* dc_zv2;
__device__ real* dc_zv3;
__device__ real* dc_zv4;
__device__ real* dc_zv5;
__device__ real* dc_zv6;
__device__ real* dc_zv7;
__device__ real* dc_zv8;
__device__ real* dc_zv9;
__device__ real* dc_zv10;
__device__ real* dc_zv11;
__device__ real* dc_wrfu;
__device__ real* dc_wrfv;
__device__ real* dc_z_adj;
__device__ real* dc_materialTypes;

}  // extern "C"

namespace {

using kivran::velix::Constants;
namespace kern = kivran::velix::kern;
using Idx = long long;

// The model constants as the cell arithmetic takes them, from the module's globals.
VELIX_DEVICE_FN Constants module_constants() {
  Constants k;
  k.unitsOption = dc_unitsOption;
  k.g = dc_g;
  k.sqrtg = dc_sqrtg;
  k.nUnitsFactor = dc_nUnitsFactor;
  k.wet = dc_wetDepthThreshold;
  k.dry = dc_dryDepthThreshold;
  k.turbulenceModel = dc_turbulenceModel;
  k.nutM = dc_nutM;
  k.nutC = dc_nutC;
  k.nyPadded = dc_nyPadded;
  k.ny = dc_ny;
  k.nx = dc_nx;
  k.dy = dc_dy;
  k.dx = dc_dx;
  k.spatialOrder = dc_spatialOrder;
  k.HTFormLoss = dc_HTFormLoss;
  k.HTViscMult = dc_HTViscMult;
  k.rho = dc_rho;
  k.shearStressH0 = dc_shearStressH0;
  k.shearStressH1 = dc_shearStressH1;
  k.AD_kl = dc_AD_kl;
  k.AD_kt = dc_AD_kt;
  k.AD_Dw = dc_AD_Dw;
  k.tau0 = dc_tau0;
  k.muLow = dc_muLow;
  k.muHigh = dc_muHigh;
  k.NuLimit = dc_NuLimit;
  k.NcLimit = dc_NcLimit;
  k.NdLimit = dc_NdLimit;
  k.SGS_rMin = dc_SGS_rMin;
  k.maxVelCutoffDepth = dc_maxVelCutoffDepth;
  k.weirC1 = dc_weirC1;
  k.weirC2 = dc_weirC2;
  k.WuManningsLimit = dc_WuManningsLimit;
  k.switches = dc_switches;
  return k;
}

// The cell of this thread of a 2-D launch (blocks of 8 x 8, columns along x, rows along
// y), or -1 past the slab's stored rows or its columns (the padding is never computed).
VELIX_DEVICE_FN Idx launch_cell() {
  const int j = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int i = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (i >= dc_nx || j >= dc_ny) return -1;
  return j + static_cast<Idx>(i) * dc_nyPadded;
}

VELIX_DEVICE_FN bool sealed(Idx e) { return kern::code(dc_a[e]) == 255; }

// outi = a xi + b yi of one cell for i = 1..3, or xi + b yi when not scaled.
VELIX_DEVICE_FN void combine_three(Idx e, bool scaled, real a, real b, real* x1, real* x2, real* x3, real* y1,
                                   real* y2, real* y3, real* out1, real* out2, real* out3) {
  real* const xs[3] = {x1, x2, x3};
  real* const ys[3] = {y1, y2, y3};
  real* const outs[3] = {out1, out2, out3};
  for (int f = 0; f < 3; ++f) {
    const real xe = xs[f][e], ye = ys[f][e];
    outs[f][e] = scaled ? a * xe + b * ye : xe + b * ye;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Field combination (every stored cell; the three-field forms leave sealed cells) and
// the depth conversions. Each element is read before the same element is written, so an
// output may be one of the inputs.

extern "C" __global__ void gpu_vectorSet(int n, real value, real* x) {
  const Idx e = launch_cell();
  if (e < 0 || e >= n) return;
  x[e] = value;
}

extern "C" __global__ void gpu_vectorCombine1Coeff(int n, real c, real* x, real* y, real* out) {
  const Idx e = launch_cell();
  if (e < 0 || e >= n) return;
  const real xe = x[e], ye = y[e];
  out[e] = xe + c * ye;
}

extern "C" __global__ void gpu_vectorCombine2Coeff(int n, real a, real b, real* x, real* y, real* out) {
  const Idx e = launch_cell();
  if (e < 0 || e >= n) return;
  const real xe = x[e], ye = y[e];
  out[e] = a * xe + b * ye;
}

extern "C" __global__ void gpu_vectorCombine1Coeff3Fields(int n, real c, real* x1, real* x2, real* x3, real* y1,
                                                          real* y2, real* y3, real* out1, real* out2, real* out3) {
  const Idx e = launch_cell();
  if (e < 0 || e >= n || sealed(e)) return;
  combine_three(e, false, real(1), c, x1, x2, x3, y1, y2, y3, out1, out2, out3);
}

extern "C" __global__ void gpu_vectorCombine2Coeff3Fields(int n, real a, real b, real* x1, real* x2, real* x3,
                                                          real* y1, real* y2, real* y3, real* out1, real* out2,
                                                          real* out3) {
  const Idx e = launch_cell();
  if (e < 0 || e >= n || sealed(e)) return;
  combine_three(e, true, a, b, x1, x2, x3, y1, y2, y3, out1, out2, out3);
}

// h from hy: the wet-depth clamp, then the inverse of the cell's storage curve where
// sub-grid curves are on (their fields are then in place).
extern "C" __global__ void gpu_calc_hy2h(real* h) {
  const Idx e = launch_cell();
  if (e < 0 || sealed(e)) return;
  const Constants k = module_constants();
  const real y = kern::clamped_h(k, dc_hy[e]);
  h[e] = dc_zc1 ? kern::sgs_hy_to_h(k, y, dc_zc1[e], dc_zc2[e], dc_zc3[e], dc_zc4[e]) : y;
}

// hy from h: through the storage curve, then the wet-depth clamp.
extern "C" __global__ void gpu_calc_h2hy(real* h) {
  const Idx e = launch_cell();
  if (e < 0 || sealed(e)) return;
  const Constants k = module_constants();
  real x = h[e];
  if (dc_zc1) x = kern::sgs_h_to_hy(k, x, dc_zc1[e], dc_zc2[e], dc_zc3[e], dc_zc4[e]);
  dc_hy[e] = kern::clamped_h(k, x);
}

extern "C" __global__ void gpu_calcArealDensity(real* h, real* c, real* out) {
  const Idx e = launch_cell();
  if (e < 0 || sealed(e)) return;
  const real he = h[e], ce = c[e];
  out[e] = he * ce;
}

// Concentration of the ordinary cells: 0 where the cell is not wet.
extern "C" __global__ void gpu_calcConcentration(real* h, real* x, real* c) {
  const Idx e = launch_cell();
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  const real xe = x[e], he = h[e];
  c[e] = dc_hy[e] > dc_wetDepthThreshold ? xe / he : real(0);
}

// ---------------------------------------------------------------------------
// Derived fields of a state: the eddy viscosity of the ordinary cells of rows 1 .. nx-2,
// and the fluxes of the faces of the cells not sealed of rows 1 .. nx-3 (row 1's faces
// carry nothing at the domain's edge, whose outer rows are sealed), columns 2 .. ny-3.

namespace {

// The cell of this thread of a 2-D launch within rows first .. last and columns
// 2 .. ny-3, or -1.
VELIX_DEVICE_FN Idx launch_inner_cell(int first, int last) {
  const int j = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  const int i = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
  if (i < first || i > last || j < 2 || j > dc_ny - 3) return -1;
  return j + static_cast<Idx>(i) * dc_nyPadded;
}

// The face set of one direction (0: u-faces, normal along x; 1: v-faces) over the
// module's fields and the state given.
VELIX_DEVICE_FN kern::FaceFields face_set(const Constants& k, int dir, const real* u, const real* v) {
  const bool x = dir == 0;
  kern::FaceFields f{};
  f.vel = x ? u : v;
  f.other = x ? v : u;
  f.phiN = x ? dc_phi2 : dc_phi4;
  f.phiT = x ? dc_phi4 : dc_phi2;
  f.zF = x ? dc_zu : dc_zv;
  f.mn = x ? dc_mnu : dc_mnv;
  f.width = x ? dc_uFlowWidth : dc_vFlowWidth;
  f.formLoss = x ? dc_uFormLoss : dc_vFormLoss;
  f.wrf = x ? dc_wrfu : dc_wrfv;
  f.tau0 = x ? dc_tauU0 : dc_tauV0;
  f.tau1 = x ? dc_tauU1 : dc_tauV1;
  real* const us[7] = {dc_zu1, dc_zu2, dc_zu3, dc_zu4, dc_zu5, dc_zu6, dc_zu7};
  real* const vs[7] = {dc_zv1, dc_zv2, dc_zv3, dc_zv4, dc_zv5, dc_zv6, dc_zv7};
  for (int c = 0; c < 7; ++c) f.sgs[c] = x ? us[c] : vs[c];
  f.sN = x ? k.nyPadded : 1;
  f.sT = x ? 1 : k.nyPadded;
  f.dN = x ? k.dx : k.dy;
  f.dT = x ? k.dy : k.dx;
  f.uniformShear = dc_uniformShearStress ? dc_uniformShearStress[x ? 0 : 1] : real(0);
  kern::set_ratios(k, f);
  return f;
}

}  // namespace

extern "C" __global__ void gpu_calcNut(real* h, real* u, real* v) {
  (void)h;
  const Idx e = launch_inner_cell(1, dc_nx - 2);
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  const Constants k = module_constants();
  const kern::NutFields nf{dc_hy, u, v, dc_mnu, dc_mnv, dc_Lm, dc_Ck, dc_a, dc_Pk};
  dc_nut[e] = kern::cell_nut(k, nf, e, k.nyPadded);
  // The tracer gradients, which the tracer's dispersion fluxes read at both cells of a face.
  if ((k.switches & kivran::velix::sw::kTracer) && dc_Cb && dc_dcdx && dc_dcdy) {
    const kern::CellFields c{h, dc_hy, dc_zc, dc_nut, dc_taup, dc_a};
    kern::cell_tracer_gradients(k, c, dc_Cb, e, dc_dcdx, dc_dcdy);
  }
}

// The linear bed-friction rate of the non-Newtonian formulation, of the cells not sealed
// of rows and columns 2 .. n-3 (from the last rate).
extern "C" __global__ void gpu_calcNonNewtTauBed(real* h, real* u, real* v) {
  (void)h;
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0 || sealed(e)) return;
  const Constants k = module_constants();
  const kern::TauBedFields tb{dc_hy, u, v, dc_a};
  dc_taup[e] = kern::cell_tau_bed(k, tb, e, k.nyPadded, dc_taup[e]);
}

// The fluxes of the water; with transported k (formulation 2) and with the tracer, their
// fluxes through the faces of rows 2 .. nx-3 (those of rows 1 and nx-2 are the halo
// exchange's). dt bounds the tracer's dispersion; b is the tracer of the state.
extern "C" __global__ void gpu_calcPhi2Phi4(real* h, real* u, real* v, real* kt, real* b, real dt) {
  (void)kt;
  const Idx e = launch_inner_cell(1, dc_nx - 3);
  if (e < 0 || sealed(e)) return;
  const Constants k = module_constants();
  const kern::CellFields c{h, dc_hy, dc_zc, dc_nut, dc_taup, dc_a};
  const kern::FaceFields fu = face_set(k, 0, u, v), fv = face_set(k, 1, u, v);
  real hU, hV;
  bool overU, overV;
  const real pu = kern::face_flux_depth(k, c, fu, e, hU, overU), pv = kern::face_flux_depth(k, c, fv, e, hV, overV);
  dc_phi2[e] = pu;
  dc_phi4[e] = pv;
  if (e < 2 * static_cast<Idx>(k.nyPadded)) return;
  if (k.turbulenceModel == 2 && dc_phi2k && dc_phi4k && dc_Ck) {
    dc_phi2k[e] = kern::face_k_flux(k, c, fu, dc_Ck, e, pu, hU, overU);
    dc_phi4k[e] = kern::face_k_flux(k, c, fv, dc_Ck, e, pv, hV, overV);
  }
  if ((k.switches & kivran::velix::sw::kTracer) && b && dc_phi2b && dc_phi4b && dc_Cb) {
    const real* af = (k.switches & kivran::velix::sw::kAreaWidthLoss) ? dc_areaFactor : nullptr;
    const kern::TransportFields tu{dc_Cb, b, dc_dcdx, af, u, v};
    kern::TransportFields tv = tu;
    tv.cross = dc_dcdy;
    dc_phi2b[e] = kern::face_b_flux(k, c, fu, tu, e, pu, hU, overU, dt, true);
    dc_phi4b[e] = kern::face_b_flux(k, c, fv, tv, e, pv, hV, overV, dt, false);
  }
}

// Manning's n of every face of rows and columns 2 .. n-3, whatever the codes, at the
// depth of the state given: u-faces, then v-faces.
namespace {
VELIX_DEVICE_FN void update_mannings(int dir, real* h, real* vel) {
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0) return;
  const Constants k = module_constants();
  const kern::MannersCells c{h, dc_hy, dc_zc, dc_a, dc_mat, dc_materialTypes};
  kern::MannersFaces f{};
  f.vel = vel;
  f.zF = dir == 0 ? dc_zu : dc_zv;
  real* const us[11] = {dc_zu1, dc_zu2, dc_zu3, dc_zu4, dc_zu5, dc_zu6, dc_zu7, dc_zu8, dc_zu9, dc_zu10, dc_zu11};
  real* const vs[11] = {dc_zv1, dc_zv2, dc_zv3, dc_zv4, dc_zv5, dc_zv6, dc_zv7, dc_zv8, dc_zv9, dc_zv10, dc_zv11};
  for (int q = 0; q < 11; ++q) f.curves[q] = dir == 0 ? us[q] : vs[q];
  f.sN = dir == 0 ? k.nyPadded : 1;
  f.dN = dir == 0 ? k.dx : k.dy;
  f.shift = dir == 0 ? 16 : 8;
  real* mn = dir == 0 ? dc_mnu : dc_mnv;
  mn[e] = kern::face_mannings_n(k, c, f, e, mn[e]);
}
}  // namespace

extern "C" __global__ void gpu_updateMnu(real* h, real* u) { update_mannings(0, h, u); }
extern "C" __global__ void gpu_updateMnv(real* h, real* u, real* v) {
  (void)u;
  update_mannings(1, h, v);
}

// Mixing length of the ordinary cells of rows and columns 2 .. n-3 from the last lengths
// (Lm0, copied from Lm by the stage before the launch).
extern "C" __global__ void gpu_updateLm(real* h) {
  (void)h;
  const Idx e = launch_inner_cell(2, dc_nx - 3);
  if (e < 0 || kern::code(dc_a[e]) != 0) return;
  const Constants k = module_constants();
  dc_Lm[e] = kern::cell_mixing_length(k, dc_Lm0, dc_hy, dc_a, e, k.nyPadded);
}

// ---------------------------------------------------------------------------
// Boundary sums of the level graphs: one block of 32 threads, thread t taking the
// interior cells t, t + 32, ... in row order. Each adds into its own entries of the
// blocks (quantity i at 32 i + t), so no two threads touch one entry and every partial
// is added in one fixed order: the totals, formed from the partials in order by the
// host, never depend on how the device schedules the threads.

extern "C" __global__ void gpu_calcBoundaryRMSVelocities(real* u, real* v, double S0, double S1, double S2,
                                                         int nGraphs, long long* intBlock, float* floatBlock) {
  const int t = static_cast<int>(threadIdx.x);
  const Constants k = module_constants();
  const Idx s = k.nyPadded;
  const double scale[3] = {S0, S1, S2};
  const Idx columns = dc_ny - 4, cells = (dc_nx - 4) * columns;
  for (Idx q = t; q < cells; q += 32) {
    const Idx e = 2 + q % columns + (2 + q / columns) * s;
    const int c = kern::code(dc_a[e]);
    if (c < 1 || c > 252 || c > nGraphs) continue;
    const kern::BoundaryShare b = kern::boundary_share(k, dc_phi2, dc_phi4, u, v, dc_hy, dc_a, e, s, scale);
    const Idx at = 32 * 3 * static_cast<Idx>(c) + t;
    intBlock[at] += b.iF;
    floatBlock[at] += b.F;
    if (!b.flows) continue;
    intBlock[at + 32] += b.iHy;
    intBlock[at + 64] += b.iM;
    floatBlock[at + 32] += b.hy;
    floatBlock[at + 64] += b.M;
  }
}

// ---------------------------------------------------------------------------
// Halo rows between neighbouring slabs: one thread a column (blocks of 256), columns
// 0 .. ny-1 only. Rows 2f and 2f+1 of an exchange buffer hold the two rows of field f.
// A null field is left out.

namespace {

// The column of this thread of a halo launch, or -1 past the slab's columns.
VELIX_DEVICE_FN int launch_column() {
  const int j = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
  return j < dc_ny ? j : -1;
}

VELIX_DEVICE_FN void copy_rows(real* to, int toRow, const real* from, int fromRow, int j) {
  const Idx s = dc_nyPadded;
  to[j + toRow * s] = from[j + fromRow * s];
  to[j + (toRow + 1) * s] = from[j + (fromRow + 1) * s];
}

}  // namespace

// The slab's first two own rows into the low buffer (not the first slab), its last two
// into the high buffer (not the last).
extern "C" __global__ void gpu_packSyncBuffers(int slab, int nSlabs, real* f0, real* f1, real* f2, real* f3,
                                               real* f4, real* sendLow, real* sendHigh) {
  const int j = launch_column();
  if (j < 0) return;
  real* const f[5] = {f0, f1, f2, f3, f4};
  for (int q = 0; q < 5; ++q) {
    if (!f[q]) continue;
    if (slab > 0) copy_rows(sendLow, 2 * q, f[q], 2, j);
    if (slab < nSlabs - 1) copy_rows(sendHigh, 2 * q, f[q], dc_nx - 4, j);
  }
}

// The halo rows from the buffers received: the low two from the low buffer (not the
// first slab), the high two from the high buffer (not the last).
extern "C" __global__ void gpu_unpackSyncBuffers(int slab, int nSlabs, real* recvLow, real* recvHigh, real* f0,
                                                 real* f1, real* f2, real* f3, real* f4) {
  const int j = launch_column();
  if (j < 0) return;
  real* const f[5] = {f0, f1, f2, f3, f4};
  for (int q = 0; q < 5; ++q) {
    if (!f[q]) continue;
    if (slab > 0) copy_rows(f[q], 0, recvLow, 2 * q, j);
    if (slab < nSlabs - 1) copy_rows(f[q], dc_nx - 2, recvHigh, 2 * q, j);
  }
}

// Direct copies from a neighbour's fields (peer access): the low halo from the last two
// own rows of the slab below (of nxLow rows), the high halo from the first two of the
// slab above.
extern "C" __global__ void gpu_kernelCpyL(int nxLow, real* f0, real* f1, real* f2, real* f3, real* f4, real* l0,
                                          real* l1, real* l2, real* l3, real* l4) {
  const int j = launch_column();
  if (j < 0) return;
  real* const f[5] = {f0, f1, f2, f3, f4};
  real* const l[5] = {l0, l1, l2, l3, l4};
  for (int q = 0; q < 5; ++q)
    if (f[q] && l[q]) copy_rows(f[q], 0, l[q], nxLow - 4, j);
}

extern "C" __global__ void gpu_kernelCpyR(real* f0, real* f1, real* f2, real* f3, real* f4, real* u0, real* u1,
                                          real* u2, real* u3, real* u4) {
  const int j = launch_column();
  if (j < 0) return;
  real* const f[5] = {f0, f1, f2, f3, f4};
  real* const u[5] = {u0, u1, u2, u3, u4};
  for (int q = 0; q < 5; ++q)
    if (f[q] && u[q]) copy_rows(f[q], dc_nx - 2, u[q], 2, j);
}

namespace {

// Thread number within a point-list launch's one block (x fastest), and its count.
VELIX_DEVICE_FN int block_thread() { return static_cast<int>(threadIdx.x + threadIdx.y * blockDim.x); }
VELIX_DEVICE_FN int block_threads() { return static_cast<int>(blockDim.x * blockDim.y); }

}  // namespace

#include "kernels_outputs.cuh"
#include "kernels_forcing.cuh"
#include "kernels_step.cuh"

// The kernels this module holds, for the host build's table.
#define VELIX_MODULE_KERNELS(X)                                                                         \
  X(gpu_vectorSet) X(gpu_vectorCombine1Coeff) X(gpu_vectorCombine2Coeff) X(gpu_vectorCombine1Coeff3Fields) \
  X(gpu_vectorCombine2Coeff3Fields) X(gpu_calc_hy2h) X(gpu_calc_h2hy) X(gpu_calcArealDensity)            \
  X(gpu_calcConcentration) X(gpu_calcNut) X(gpu_calcNonNewtTauBed) X(gpu_calcPhi2Phi4) X(gpu_calcBoundaryRMSVelocities) X(gpu_updateLm) X(gpu_updateMnu) X(gpu_updateMnv) \
  X(gpu_packSyncBuffers) X(gpu_unpackSyncBuffers) X(gpu_kernelCpyL) X(gpu_kernelCpyR)              \
  VELIX_OUTPUT_KERNELS(X) \
  X(gpu_calcRF) X(gpu_calcInfiltration) X(gpu_calcInterflow) X(gpu_updateInfiltration) X(gpu_calcResidualSoilCapacity) \
  X(gpu_extractSxDepths) X(gpu_calcSxSources) X(gpu_extractHxSources) X(gpu_setHxLevels) X(gpu_calcVarFC) X(gpu_calcVarZ) \
  X(gpu_calcDerivsSpatialHKB) X(gpu_calcDerivsSpatialU) X(gpu_calcDerivsSpatialV) X(gpu_evaluateModel) \
  X(gpu_postProcessStep) X(gpu_countFloodCells) X(gpu_calcSA)

#if !defined(__CUDACC__)

kivran::solvers::device::Index3 threadIdx, blockIdx, blockDim, gridDim;

namespace {
using BlockRunner = void (*)(const unsigned*, const unsigned*, const unsigned*, void**);
struct HostKernel {
  const char* name;
  BlockRunner run;
};
#define VELIX_HOST_KERNEL(name) {#name, &kivran::solvers::device::run_block<&name>},
constexpr HostKernel kHostKernels[] = {VELIX_MODULE_KERNELS(VELIX_HOST_KERNEL)};
#undef VELIX_HOST_KERNEL
}  // namespace

// The block runner of a kernel of this module, or null when the module lacks it.
extern "C" __attribute__((visibility("default"))) void* standInHostKernel(const char* name) {
  for (const HostKernel& k : kHostKernels)
    if (std::strcmp(k.name, name) == 0) return reinterpret_cast<void*>(k.run);
  return nullptr;
}

#endif
