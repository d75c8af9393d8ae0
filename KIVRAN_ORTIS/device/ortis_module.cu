// The quadtree solver's device-code module: the model scalars and the array and table
// addresses that pre-run publishes into it, the version the library checks, and the
// kernels, each a thin wrapper over the same element functions the CPU loops call. The
// library loads the PTX of this file from its program's folder (ORTIS_kernels_nDP.ptx or
// ORTIS_kernels_nSP.ptx). The host build of the same file is what the stand-in driver
// runs in its place.

#include <cstdint>
#include <cstring>

#include "ortis_device.h"
#include "ortis_kernels_k.h"
#include "kivran/real.h"

using kivran::real;
namespace k = kivran::ortis::k;

extern "C" {

// The version of the library this module belongs to.
__device__ int dc_ptxVersion = 12300;

// Model scalars.
__device__ unsigned dc_switches;
__device__ int dc_unitsOption;
__device__ real dc_g;
__device__ real dc_sqrtg;
__device__ real dc_rho;
__device__ real dc_nUnitsFactor;
__device__ real dc_wetDepthThreshold;
__device__ real dc_dryDepthThreshold;
__device__ int dc_turbulenceModel;
__device__ real dc_nutM;
__device__ real dc_nutC;
__device__ real dc_HTFormLoss;
__device__ real dc_HTViscMult;
__device__ real dc_shearStressH0;
__device__ real dc_shearStressH1;
__device__ real dc_AD_kl;
__device__ real dc_AD_kt;
__device__ real dc_AD_Dw;
__device__ real dc_tau0;
__device__ real dc_muLow;
__device__ real dc_muHigh;
__device__ real dc_NuLimit;
__device__ real dc_NcLimit;
__device__ real dc_NdLimit;
__device__ real dc_SGS_rMin;
__device__ int dc_SGSInfilApproach;
__device__ int dc_SGSNegRFApproach;
__device__ real dc_maxVelCutoffDepth;
__device__ real dc_weirC1;
__device__ real dc_weirC2;
__device__ real dc_evapoTranspirationFactor;
__device__ real dc_WuManningsLimit;
__device__ unsigned dc_SGSHazardDepthApproach;
__device__ int dc_nCells;
__device__ int dc_nUFaces;
__device__ int dc_nVFaces;
__device__ int dc_nPlotOutputPoints;

// Cell array addresses; an array the model's options do not ask for stays null.
__device__ int* dc_cc_uf1;
__device__ int* dc_cc_uf2;
__device__ int* dc_cc_uf3;
__device__ int* dc_cc_uf4;
__device__ int* dc_cc_vf1;
__device__ int* dc_cc_vf2;
__device__ int* dc_cc_vf3;
__device__ int* dc_cc_vf4;
__device__ int* dc_cc_mat;
__device__ int* dc_cc_bc;
__device__ int* dc_cc_so;
__device__ real* dc_cc_dx;
__device__ real* dc_cc_z;
__device__ real* dc_cc_n;
__device__ real* dc_cc_h;
__device__ real* dc_cc_hy;
__device__ real* dc_cc_uc;
__device__ real* dc_cc_vc;
__device__ real* dc_cc_dzdx;
__device__ real* dc_cc_dzdy;
__device__ real* dc_cc_dhdx;
__device__ real* dc_cc_dhdy;
__device__ real* dc_cc_dudx;
__device__ real* dc_cc_dudy;
__device__ real* dc_cc_dvdx;
__device__ real* dc_cc_dvdy;
__device__ real* dc_cc_nut;
__device__ real* dc_cc_taup;
__device__ real* dc_cc_Lm0;
__device__ real* dc_cc_Lm;
__device__ real* dc_cc_phu1;
__device__ real* dc_cc_phu2;
__device__ real* dc_cc_phuu1;
__device__ real* dc_cc_phuu2;
__device__ real* dc_cc_phuv1;
__device__ real* dc_cc_phuv2;
__device__ real* dc_cc_phv1;
__device__ real* dc_cc_phv2;
__device__ real* dc_cc_phvu1;
__device__ real* dc_cc_phvu2;
__device__ real* dc_cc_phvv1;
__device__ real* dc_cc_phvv2;
__device__ real* dc_cc_hDot;
__device__ real* dc_cc_eMax;
__device__ real* dc_cc_uMax;
__device__ real* dc_cc_vMax;
__device__ real* dc_cc_eTimeMax;
__device__ real* dc_cc_uTimeMax;
__device__ real* dc_cc_dtMin;
__device__ real* dc_cc_sx;
__device__ real* dc_cc_grf;
__device__ real* dc_cc_rf;
__device__ real* dc_cc_sa;
__device__ real* dc_cc_cml;
__device__ real* dc_cc_dml;
__device__ int* dc_cc_soilId;
__device__ real* dc_cc_sc;
__device__ real* dc_cc_ci;
__device__ real* dc_cc_ir;
__device__ real* dc_cc_cwt;
__device__ real* dc_cc_areaFactor;
__device__ real* dc_cc_z1;
__device__ real* dc_cc_z2;
__device__ real* dc_cc_z3;
__device__ real* dc_cc_z4;
__device__ unsigned* dc_cc_nanCounter;
__device__ real* dc_cc_b;
__device__ real* dc_cc_bDot;
__device__ real* dc_cc_c;
__device__ real* dc_cc_dcdx;
__device__ real* dc_cc_dcdy;
__device__ real* dc_cc_sb;
__device__ real* dc_cc_z_adj;

// U-face array addresses.
__device__ int* dc_uf_c1;
__device__ int* dc_uf_c2;
__device__ int* dc_uf_mat;
__device__ real* dc_uf_z;
__device__ real* dc_uf_u;
__device__ int* dc_uf_wet;
__device__ real* dc_uf_a;
__device__ real* dc_uf_n;
__device__ real* dc_uf_phu;
__device__ real* dc_uf_phuu;
__device__ real* dc_uf_phuv;
__device__ real* dc_uf_uDot;
__device__ real* dc_uf_flowWidth;
__device__ real* dc_uf_formLoss;
__device__ real* dc_uf_z1;
__device__ real* dc_uf_z2;
__device__ real* dc_uf_z3;
__device__ real* dc_uf_z4;
__device__ real* dc_uf_z5;
__device__ real* dc_uf_z6;
__device__ real* dc_uf_z7;
__device__ real* dc_uf_z8;
__device__ real* dc_uf_z9;
__device__ real* dc_uf_z10;
__device__ real* dc_uf_z11;
__device__ real* dc_uf_tauU0;
__device__ real* dc_uf_tauU1;
__device__ real* dc_uf_phub;
__device__ real* dc_uf_wrf;

// V-face array addresses.
__device__ int* dc_vf_c3;
__device__ int* dc_vf_c4;
__device__ int* dc_vf_mat;
__device__ real* dc_vf_z;
__device__ real* dc_vf_v;
__device__ int* dc_vf_wet;
__device__ real* dc_vf_a;
__device__ real* dc_vf_n;
__device__ real* dc_vf_phv;
__device__ real* dc_vf_phvu;
__device__ real* dc_vf_phvv;
__device__ real* dc_vf_vDot;
__device__ real* dc_vf_flowWidth;
__device__ real* dc_vf_formLoss;
__device__ real* dc_vf_z1;
__device__ real* dc_vf_z2;
__device__ real* dc_vf_z3;
__device__ real* dc_vf_z4;
__device__ real* dc_vf_z5;
__device__ real* dc_vf_z6;
__device__ real* dc_vf_z7;
__device__ real* dc_vf_z8;
__device__ real* dc_vf_z9;
__device__ real* dc_vf_z10;
__device__ real* dc_vf_z11;
__device__ real* dc_vf_tauV0;
__device__ real* dc_vf_tauV1;
__device__ real* dc_vf_phvb;
__device__ real* dc_vf_wrf;

// Table addresses of pre-run.
__device__ void* dc_materials;
__device__ void* dc_soilTypes;
__device__ int* dc_boundaryTypes;
__device__ real* dc_boundaryData1;
__device__ real* dc_boundaryData2;
__device__ real* dc_boundaryTracerData;
__device__ int* dc_plotOutputInd;
__device__ int* dc_plotOutputType;
__device__ void* dc_plotOutputData;

}  // extern "C"

namespace {

// The number of elements of each kind.
__device__ inline unsigned cells() { return static_cast<unsigned>(dc_nCells); }

__device__ inline k::DepthScalars<real> depth_scalars() {
  return {dc_wetDepthThreshold, dc_dryDepthThreshold, dc_SGS_rMin, (dc_switches & (1u << 23)) != 0};
}

// A cell's sub-grid curve parameter, 0 without sub-grid storage.
__device__ inline real curve(const real* z, unsigned i) { return z ? z[i] : real(0); }

}  // namespace

// Element-wise sets and sums on the caller's grid.
ORTIS_KERNEL gpu_vectorSetInt(unsigned n, std::int32_t value, std::int32_t* a) {
  const unsigned i = ortis_element();
  if (i < n) a[i] = value;
}

ORTIS_KERNEL gpu_vectorSetUInt(unsigned n, std::uint32_t value, std::uint32_t* a) {
  const unsigned i = ortis_element();
  if (i < n) a[i] = value;
}

ORTIS_KERNEL gpu_vectorSetReal(unsigned n, real value, real* a) {
  const unsigned i = ortis_element();
  if (i < n) a[i] = value;
}

ORTIS_KERNEL gpu_vectorAdd(unsigned n, const real* a, const real* b, real* c) {
  const unsigned i = ortis_element();
  if (i < n) c[i] = k::add(a[i], b[i]);
}

ORTIS_KERNEL gpu_vectorAdd1Coeff(unsigned n, const real* a, const real* b, real coeff, real* c) {
  const unsigned i = ortis_element();
  if (i < n) c[i] = k::add_coeff(a[i], b[i], coeff);
}

// The two depth conversions of every cell, through the cell's storage curve.
ORTIS_KERNEL gpu_calc_hy2h() {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  dc_cc_h[i] = k::h_from_hy(dc_cc_hy[i], curve(dc_cc_z1, i), curve(dc_cc_z2, i), curve(dc_cc_z3, i),
                            curve(dc_cc_z4, i), depth_scalars());
}

ORTIS_KERNEL gpu_calc_h2hy() {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  dc_cc_hy[i] = k::hy_from_h(dc_cc_h[i], curve(dc_cc_z1, i), curve(dc_cc_z2, i), curve(dc_cc_z3, i),
                             curve(dc_cc_z4, i), depth_scalars());
}

ORTIS_KERNEL gpu_calcArealDensity(const real* c, real* b) {
  const unsigned i = ortis_element();
  if (i < cells()) b[i] = k::areal_density(dc_cc_h[i], c[i]);
}

ORTIS_KERNEL gpu_calcConcentration(const real* b, real* c) {
  const unsigned i = ortis_element();
  if (i < cells()) c[i] = k::concentration(b[i], dc_cc_h[i], dc_cc_hy[i], dc_wetDepthThreshold);
}

ORTIS_KERNEL gpu_calcResidualSoilCapacity(real* out) {
  const unsigned i = ortis_element();
  if (i < cells() && dc_cc_sc && dc_cc_ci) out[i] = k::residual_soil_capacity(dc_cc_sc[i], dc_cc_ci[i]);
}

// The depth of each listed cell, and where asked its four side flows and its concentration;
// one block of threads for the whole list, an entry whose cell is -1 left as it was.
ORTIS_KERNEL gpu_extractSxDepths(unsigned n, const std::int32_t* list, double* depths, double* sideFlows,
                                 double* concentrations) {
  for (unsigned e = ortis_element(); e < n; e += blockDim.x * blockDim.y) {
    const std::int32_t c = list[e];
    if (c < 0) continue;
    depths[e] = static_cast<double>(dc_cc_hy[c]);
    if (sideFlows) {
      double* out = sideFlows + 4 * e;
      out[0] = k::side_flow(dc_cc_uf1[c], dc_cc_uf2[c], dc_uf_phu);
      out[1] = k::side_flow(dc_cc_uf3[c], dc_cc_uf4[c], dc_uf_phu);
      out[2] = k::side_flow(dc_cc_vf1[c], dc_cc_vf2[c], dc_vf_phv);
      out[3] = k::side_flow(dc_cc_vf3[c], dc_cc_vf4[c], dc_vf_phv);
    }
    if (concentrations && dc_cc_c) concentrations[e] = static_cast<double>(dc_cc_c[c]);
  }
}

#if !defined(__CUDACC__)
// The host build: the launch indices of the block being run, and each kernel's block runner
// by name for the stand-in driver.
kivran::ortis::device::Index3 threadIdx, blockIdx, blockDim, gridDim;

namespace {
struct HostKernel {
  const char* name;
  void (*run)(const unsigned*, const unsigned*, const unsigned*, void**);
};
using kivran::ortis::device::run_block;
const HostKernel kHostKernels[] = {
    {"gpu_vectorSetInt", &run_block<&gpu_vectorSetInt>},
    {"gpu_vectorSetUInt", &run_block<&gpu_vectorSetUInt>},
    {"gpu_vectorSetReal", &run_block<&gpu_vectorSetReal>},
    {"gpu_vectorAdd", &run_block<&gpu_vectorAdd>},
    {"gpu_vectorAdd1Coeff", &run_block<&gpu_vectorAdd1Coeff>},
    {"gpu_calc_hy2h", &run_block<&gpu_calc_hy2h>},
    {"gpu_calc_h2hy", &run_block<&gpu_calc_h2hy>},
    {"gpu_calcArealDensity", &run_block<&gpu_calcArealDensity>},
    {"gpu_calcConcentration", &run_block<&gpu_calcConcentration>},
    {"gpu_calcResidualSoilCapacity", &run_block<&gpu_calcResidualSoilCapacity>},
    {"gpu_extractSxDepths", &run_block<&gpu_extractSxDepths>},
};
}  // namespace

extern "C" void* standInHostKernel(const char* name) {
  for (const HostKernel& h : kHostKernels)
    if (std::strcmp(h.name, name) == 0) return reinterpret_cast<void*>(h.run);
  return nullptr;
}
#endif
