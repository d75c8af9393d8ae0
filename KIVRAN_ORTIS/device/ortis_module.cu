// The quadtree solver's device-code module: the model scalars and the array and table
// addresses that pre-run publishes into it, the version the library checks, and the
// kernels, each a thin wrapper over the same element functions the CPU loops call. The
// library loads the PTX of this file from its program's folder (ORTIS_kernels_nDP.ptx or
// ORTIS_kernels_nSP.ptx). The host build of the same file is what the stand-in driver
// runs in its place.

#include <cstdint>
#include <cstring>

#include "kivran/real.h"
#include "ortis_block_slots_k.h"
#include "ortis_device.h"
#include "ortis_fluxes_k.h"
#include "ortis_groups_k.h"
#include "ortis_kernels_k.h"
#include "ortis_maxima_k.h"
#include "ortis_momentum_k.h"
#include "ortis_soil_k.h"
#include "ortis_sources_k.h"
#include "ortis_stats_k.h"

using kivran::real;
namespace k = kivran::ortis::k;
namespace rules = kivran::ortis::rules;

extern "C" {

// The version of the library this module belongs to.
__device__ int dc_ptxVersion = 12300;

// Model scalars.
#include "device_model_constants.h"
__device__ unsigned dc_SGSHazardDepthApproach;
__device__ int dc_nCells;
__device__ int dc_nUFaces;
__device__ int dc_nVFaces;
__device__ int dc_nPlotOutputPoints;
__device__ int dc_nHydroGraphs;
__device__ int dc_nMaterials;
__device__ int dc_nSoilTypes;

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
__device__ real* dc_uf_interflow;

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
__device__ real* dc_vf_interflow;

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

// The model's arrays as the element functions take them, from the module's globals.
__device__ inline kivran::ortis::Arrays module_arrays() {
  kivran::ortis::Arrays a;
  a.cc_uf1.p = dc_cc_uf1;
  a.cc_uf2.p = dc_cc_uf2;
  a.cc_uf3.p = dc_cc_uf3;
  a.cc_uf4.p = dc_cc_uf4;
  a.cc_vf1.p = dc_cc_vf1;
  a.cc_vf2.p = dc_cc_vf2;
  a.cc_vf3.p = dc_cc_vf3;
  a.cc_vf4.p = dc_cc_vf4;
  a.cc_mat.p = dc_cc_mat;
  a.cc_bc.p = dc_cc_bc;
  a.cc_so.p = dc_cc_so;
  a.cc_dx.p = dc_cc_dx;
  a.cc_z.p = dc_cc_z;
  a.cc_n.p = dc_cc_n;
  a.cc_h.p = dc_cc_h;
  a.cc_hy.p = dc_cc_hy;
  a.cc_uc.p = dc_cc_uc;
  a.cc_vc.p = dc_cc_vc;
  a.cc_dzdx.p = dc_cc_dzdx;
  a.cc_dzdy.p = dc_cc_dzdy;
  a.cc_dhdx.p = dc_cc_dhdx;
  a.cc_dhdy.p = dc_cc_dhdy;
  a.cc_dudx.p = dc_cc_dudx;
  a.cc_dudy.p = dc_cc_dudy;
  a.cc_dvdx.p = dc_cc_dvdx;
  a.cc_dvdy.p = dc_cc_dvdy;
  a.cc_nut.p = dc_cc_nut;
  a.cc_taup.p = dc_cc_taup;
  a.cc_Lm0.p = dc_cc_Lm0;
  a.cc_Lm.p = dc_cc_Lm;
  a.cc_phu1.p = dc_cc_phu1;
  a.cc_phu2.p = dc_cc_phu2;
  a.cc_phuu1.p = dc_cc_phuu1;
  a.cc_phuu2.p = dc_cc_phuu2;
  a.cc_phuv1.p = dc_cc_phuv1;
  a.cc_phuv2.p = dc_cc_phuv2;
  a.cc_phv1.p = dc_cc_phv1;
  a.cc_phv2.p = dc_cc_phv2;
  a.cc_phvu1.p = dc_cc_phvu1;
  a.cc_phvu2.p = dc_cc_phvu2;
  a.cc_phvv1.p = dc_cc_phvv1;
  a.cc_phvv2.p = dc_cc_phvv2;
  a.cc_hDot.p = dc_cc_hDot;
  a.cc_eMax.p = dc_cc_eMax;
  a.cc_uMax.p = dc_cc_uMax;
  a.cc_vMax.p = dc_cc_vMax;
  a.cc_eTimeMax.p = dc_cc_eTimeMax;
  a.cc_uTimeMax.p = dc_cc_uTimeMax;
  a.cc_dtMin.p = dc_cc_dtMin;
  a.cc_sx.p = dc_cc_sx;
  a.cc_grf.p = dc_cc_grf;
  a.cc_rf.p = dc_cc_rf;
  a.cc_sa.p = dc_cc_sa;
  a.cc_cml.p = dc_cc_cml;
  a.cc_dml.p = dc_cc_dml;
  a.cc_soilId.p = dc_cc_soilId;
  a.cc_sc.p = dc_cc_sc;
  a.cc_ci.p = dc_cc_ci;
  a.cc_ir.p = dc_cc_ir;
  a.cc_cwt.p = dc_cc_cwt;
  a.cc_areaFactor.p = dc_cc_areaFactor;
  a.cc_z1.p = dc_cc_z1;
  a.cc_z2.p = dc_cc_z2;
  a.cc_z3.p = dc_cc_z3;
  a.cc_z4.p = dc_cc_z4;
  a.cc_nanCounter.p = dc_cc_nanCounter;
  a.cc_b.p = dc_cc_b;
  a.cc_bDot.p = dc_cc_bDot;
  a.cc_c.p = dc_cc_c;
  a.cc_dcdx.p = dc_cc_dcdx;
  a.cc_dcdy.p = dc_cc_dcdy;
  a.cc_sb.p = dc_cc_sb;
  a.cc_z_adj.p = dc_cc_z_adj;
  a.uf_c1.p = dc_uf_c1;
  a.uf_c2.p = dc_uf_c2;
  a.uf_mat.p = dc_uf_mat;
  a.uf_z.p = dc_uf_z;
  a.uf_u.p = dc_uf_u;
  a.uf_wet.p = dc_uf_wet;
  a.uf_a.p = dc_uf_a;
  a.uf_n.p = dc_uf_n;
  a.uf_phu.p = dc_uf_phu;
  a.uf_phuu.p = dc_uf_phuu;
  a.uf_phuv.p = dc_uf_phuv;
  a.uf_uDot.p = dc_uf_uDot;
  a.uf_flowWidth.p = dc_uf_flowWidth;
  a.uf_formLoss.p = dc_uf_formLoss;
  a.uf_zs[0].p = dc_uf_z1;
  a.uf_zs[1].p = dc_uf_z2;
  a.uf_zs[2].p = dc_uf_z3;
  a.uf_zs[3].p = dc_uf_z4;
  a.uf_zs[4].p = dc_uf_z5;
  a.uf_zs[5].p = dc_uf_z6;
  a.uf_zs[6].p = dc_uf_z7;
  a.uf_zs[7].p = dc_uf_z8;
  a.uf_zs[8].p = dc_uf_z9;
  a.uf_zs[9].p = dc_uf_z10;
  a.uf_zs[10].p = dc_uf_z11;
  a.uf_tauU0.p = dc_uf_tauU0;
  a.uf_tauU1.p = dc_uf_tauU1;
  a.uf_phub.p = dc_uf_phub;
  a.uf_wrf.p = dc_uf_wrf;
  a.vf_c3.p = dc_vf_c3;
  a.vf_c4.p = dc_vf_c4;
  a.vf_mat.p = dc_vf_mat;
  a.vf_z.p = dc_vf_z;
  a.vf_v.p = dc_vf_v;
  a.vf_wet.p = dc_vf_wet;
  a.vf_a.p = dc_vf_a;
  a.vf_n.p = dc_vf_n;
  a.vf_phv.p = dc_vf_phv;
  a.vf_phvu.p = dc_vf_phvu;
  a.vf_phvv.p = dc_vf_phvv;
  a.vf_vDot.p = dc_vf_vDot;
  a.vf_flowWidth.p = dc_vf_flowWidth;
  a.vf_formLoss.p = dc_vf_formLoss;
  a.vf_zs[0].p = dc_vf_z1;
  a.vf_zs[1].p = dc_vf_z2;
  a.vf_zs[2].p = dc_vf_z3;
  a.vf_zs[3].p = dc_vf_z4;
  a.vf_zs[4].p = dc_vf_z5;
  a.vf_zs[5].p = dc_vf_z6;
  a.vf_zs[6].p = dc_vf_z7;
  a.vf_zs[7].p = dc_vf_z8;
  a.vf_zs[8].p = dc_vf_z9;
  a.vf_zs[9].p = dc_vf_z10;
  a.vf_zs[10].p = dc_vf_z11;
  a.vf_tauV0.p = dc_vf_tauV0;
  a.vf_tauV1.p = dc_vf_tauV1;
  a.vf_phvb.p = dc_vf_phvb;
  a.vf_wrf.p = dc_vf_wrf;
  a.uf_interflow.p = dc_uf_interflow;
  a.vf_interflow.p = dc_vf_interflow;
  return a;
}

// The scalars of the flux and momentum stages.
__device__ inline rules::Scalars flux_scalars() {
  return {dc_wetDepthThreshold, dc_dryDepthThreshold, dc_g, dc_sqrtg,
          dc_unitsOption == 1 ? real(1.184029e-6) : real(1.1e-7), dc_nUnitsFactor, dc_nutM, dc_nutC, dc_rho,
          dc_muLow, dc_muHigh, dc_WuManningsLimit, dc_HTViscMult, dc_turbulenceModel, dc_switches,
          static_cast<const kivran::ortis::Material*>(dc_materials), false};
}

__device__ inline rules::MomentumScalars momentum_scalars() {
  return {dc_wetDepthThreshold, dc_dryDepthThreshold, dc_g, dc_weirC1, dc_weirC2, dc_shearStressH0,
          dc_shearStressH1, dc_rho, dc_nUnitsFactor, dc_tau0, dc_turbulenceModel, dc_switches};
}

__device__ inline rules::StatsScalars stats_scalars() {
  return {dc_wetDepthThreshold, dc_dryDepthThreshold, dc_g,      dc_nUnitsFactor, dc_AD_kl,
          dc_AD_kt,             dc_AD_Dw,             dc_NuLimit, dc_NcLimit,      dc_NdLimit,
          dc_maxVelCutoffDepth, dc_SGS_rMin,          dc_nutM,   dc_nutC,         dc_turbulenceModel,
          dc_switches};
}

__device__ inline rules::MaximaScalars maxima_scalars() {
  return {dc_wetDepthThreshold, dc_g, dc_rho, dc_nUnitsFactor, dc_unitsOption, dc_switches, dc_SGSHazardDepthApproach};
}

__device__ inline rules::SoilTables soil_tables() {
  return {static_cast<const kivran::ortis::Material*>(dc_materials), static_cast<std::size_t>(dc_nMaterials),
          static_cast<const kivran::ortis::Soil*>(dc_soilTypes), static_cast<std::size_t>(dc_nSoilTypes)};
}

__device__ inline rules::SoilScalars soil_scalars() {
  return {dc_wetDepthThreshold, dc_dryDepthThreshold, dc_SGS_rMin, dc_SGSInfilApproach, dc_switches};
}

__device__ inline std::size_t u_faces() { return static_cast<std::size_t>(dc_nUFaces); }
__device__ inline std::size_t v_faces() { return static_cast<std::size_t>(dc_nVFaces); }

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

// The values of a cell array at each listed cell; one block of threads for the whole list.
ORTIS_KERNEL gpu_extractSxCellData(unsigned n, const std::int32_t* list, const real* src, real* out) {
  for (unsigned e = ortis_element(); e < n; e += blockDim.x * blockDim.y) out[e] = k::gather(list, src, e);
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


// The flux evaluation: face depths, cell velocities, gradients and viscosity, face fluxes
// and the cells' centre-line fluxes.
ORTIS_KERNEL gpu_calcUFaceDepth() {
  const unsigned i = ortis_element();
  if (i >= u_faces()) return;
  rules::face_depth(rules::face_depth_pass(module_arrays(), flux_scalars(), true, u_faces()), i);
}

ORTIS_KERNEL gpu_calcVFaceDepth() {
  const unsigned i = ortis_element();
  if (i >= v_faces()) return;
  rules::face_depth(rules::face_depth_pass(module_arrays(), flux_scalars(), false, v_faces()), i);
}

ORTIS_KERNEL gpu_calcCellUV() {
  const unsigned i = ortis_element();
  if (i < cells()) rules::cell_uv(rules::cell_uv_pass(module_arrays(), flux_scalars()), i);
}

ORTIS_KERNEL gpu_calcCellGradientsAndNut() {
  const unsigned i = ortis_element();
  if (i < cells()) rules::gradients_and_nut(rules::gradients_pass(module_arrays(), flux_scalars()), i);
}

ORTIS_KERNEL gpu_calcNonNewtTauBed() {
  const unsigned i = ortis_element();
  if (i < cells() && dc_cc_taup) rules::tau_bed(rules::tau_bed_pass(module_arrays(), flux_scalars(), dc_tau0), i);
}

ORTIS_KERNEL gpu_calcUFaceFluxes(real) {
  const unsigned i = ortis_element();
  if (i >= u_faces()) return;
  rules::face_flux(rules::face_flux_pass(module_arrays(), flux_scalars(), true, u_faces()), i);
}

ORTIS_KERNEL gpu_calcVFaceFluxes(real) {
  const unsigned i = ortis_element();
  if (i >= v_faces()) return;
  rules::face_flux(rules::face_flux_pass(module_arrays(), flux_scalars(), false, v_faces()), i);
}

ORTIS_KERNEL gpu_calcCellInternalFluxes() {
  const unsigned i = ortis_element();
  if (i < cells()) rules::internal_flux(rules::internal_flux_pass(module_arrays(), flux_scalars()), i);
}

// The same stages over the mesh's blocks of uniform cells: one thread block a mesh block,
// one thread a slot of its cells (ortis_block_slots_k.h), the launch's last block for the
// faces no block holds.
namespace {
namespace slots = kivran::ortis::slots;
__device__ inline slots::Slot block_slot(const slots::DeviceBlocks& L) {
  return slots::slot_of(L, blockIdx.y * gridDim.x + blockIdx.x, threadIdx.x, threadIdx.y);
}
__device__ inline bool in_block(const slots::DeviceBlocks& L, const slots::Slot& s) {
  return s.block < static_cast<std::size_t>(L.nBlocks);
}
}  // namespace

ORTIS_KERNEL gpu_blockFaceDepths(slots::DeviceBlocks L, int plain) {
  const slots::Slot s = block_slot(L);
  for (int d = 0; d < 2; ++d) {
    const bool u = d == 0;
    const rules::FaceDepthPass p =
        rules::face_depth_pass(module_arrays(), flux_scalars(), u, u ? u_faces() : v_faces());
    if (in_block(L, s)) plain ? slots::face_depth<true>(p, L, s, u) : slots::face_depth<false>(p, L, s, u);
    slots::outside_faces(
        L, s, u, [&](std::size_t i) { plain ? rules::face_depth<true>(p, i) : rules::face_depth(p, i); });
  }
}

ORTIS_KERNEL gpu_blockCellUV(slots::DeviceBlocks L) {
  const slots::Slot s = block_slot(L);
  if (in_block(L, s)) slots::cell_uv(rules::cell_uv_pass(module_arrays(), flux_scalars()), L, s);
}

ORTIS_KERNEL gpu_blockGradientsAndNut(slots::DeviceBlocks L) {
  const slots::Slot s = block_slot(L);
  if (!in_block(L, s)) return;
  const rules::GradientsPass p = rules::gradients_pass(module_arrays(), flux_scalars());
  slots::own_cell(L, s, [&](std::size_t i) { rules::gradients_and_nut(p, i); });
}

ORTIS_KERNEL gpu_blockFaceFluxes(slots::DeviceBlocks L) {
  const slots::Slot s = block_slot(L);
  for (int d = 0; d < 2; ++d) {
    const bool u = d == 0;
    const rules::FaceFluxPass p =
        rules::face_flux_pass(module_arrays(), flux_scalars(), u, u ? u_faces() : v_faces());
    if (in_block(L, s)) slots::face_flux(p, L, s, u);
    slots::outside_faces(L, s, u, [&](std::size_t i) { rules::face_flux(p, i); });
  }
}

ORTIS_KERNEL gpu_blockInternalFluxes(slots::DeviceBlocks L) {
  const slots::Slot s = block_slot(L);
  if (!in_block(L, s)) return;
  const rules::InternalFluxPass p = rules::internal_flux_pass(module_arrays(), flux_scalars());
  slots::own_cell(L, s, [&](std::size_t i) { rules::internal_flux(p, i); });
}

// The cells' rates; with group non-null each cell's mass-balance group and value by its
// place, which gpu_foldCellBalance adds into the sums in cell order.
ORTIS_KERNEL gpu_blockCellRates(slots::DeviceBlocks L, std::int8_t* group, float* value) {
  const slots::Slot s = block_slot(L);
  if (in_block(L, s))
    slots::cell_rate(rules::cell_deriv_pass(module_arrays(), flux_scalars()), L, s, group, value);
}

ORTIS_KERNEL gpu_foldCellBalance(const std::int8_t* group, const float* value, float* sums) {
  const unsigned i = ortis_element();
  if (i < cells() && group[i] >= 0) ortis_atomic_add(&sums[64 * group[i] + i % 64], value[i]);
}

// The faces' rates of both directions.
ORTIS_KERNEL gpu_blockFaceRates(slots::DeviceBlocks L, real dt, real w, real tx, real ty, int plain) {
  const slots::Slot s = block_slot(L);
  for (int d = 0; d < 2; ++d) {
    const bool u = d == 0;
    const rules::FaceDerivPass p = rules::face_deriv_pass(module_arrays(), momentum_scalars(), u,
                                                          u ? u_faces() : v_faces(), dt, w, u ? tx : ty);
    auto rate = [&](std::size_t i) { plain ? rules::face_deriv<true>(p, i) : rules::face_deriv(p, i); };
    if (in_block(L, s)) slots::own_face(L, s, u, rate);
    slots::outside_faces(L, s, u, rate);
  }
}

// The rates of a step: each cell's stored water (with the mass balance on, its exchange
// added to slot i mod 64 of its group of the float sums), and the face velocities.
ORTIS_KERNEL gpu_calcCellDerivs(real, float* sums) {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  int group;
  float value;
  rules::cell_deriv(rules::cell_deriv_pass(module_arrays(), flux_scalars()), i, &group, &value);
  if ((dc_switches & kivran::ortis::sw::kMassBalance) && sums && group >= 0)
    ortis_atomic_add(&sums[64 * group + i % 64], value);
}

ORTIS_KERNEL gpu_calcUFaceDerivs(real dt, real w, real tx) {
  const unsigned i = ortis_element();
  if (i >= u_faces()) return;
  rules::face_deriv(rules::face_deriv_pass(module_arrays(), momentum_scalars(), true, u_faces(), dt, w, tx), i);
}

ORTIS_KERNEL gpu_calcVFaceDerivs(real dt, real w, real ty) {
  const unsigned i = ortis_element();
  if (i >= v_faces()) return;
  rules::face_deriv(rules::face_deriv_pass(module_arrays(), momentum_scalars(), false, v_faces(), dt, w, ty), i);
}

// The step's reductions: each cell's control numbers and NaN mark raise slot i mod 64 of
// their groups of the small integer buffer; its wet flag and maximum rises add to the
// integer groups, its volumes to the float sums.
ORTIS_KERNEL gpu_evaluateStep1(real dt, real targetN, unsigned* slots) {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  const rules::ControlTerms r =
      rules::control_numbers(rules::control_pass(module_arrays(), stats_scalars(), dt, targetN), i);
  const unsigned s = i % 64;
  if (r.nan) ortis_atomic_max(&slots[s], 1u);
  ortis_atomic_max(&slots[64 + s], r.nu);
  ortis_atomic_max(&slots[128 + s], r.nc);
  ortis_atomic_max(&slots[192 + s], r.nd);
}

ORTIS_KERNEL gpu_integrateModel(real t, real targetN, unsigned* ints, float* floats) {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  const rules::IntegrateTerms r =
      rules::integrate_cell(rules::integrate_pass(module_arrays(), stats_scalars(), t, targetN), i);
  const unsigned s = i % 64;
  ortis_atomic_add(&ints[s], r.wet);
  ortis_atomic_add(&ints[64 + s], r.rises);
  ortis_atomic_add(&floats[s], r.volume);
  ortis_atomic_add(&floats[64 + s], r.soil);
  ortis_atomic_add(&floats[128 + s], r.tracer);
}

// Boundaries: every boundary-graph cell's three flow terms into its graph's groups, and its
// depth from its graph's value.
ORTIS_KERNEL gpu_calcBoundaryRMSVelocities(real s0, real s1, real s2, unsigned* ints, float* floats) {
  const unsigned i = ortis_element();
  if (i >= cells() || dc_cc_bc[i] < 0) return;
  const rules::BoundaryTerms b = rules::boundary_terms(rules::boundary_pass(module_arrays(), dc_wetDepthThreshold),
                                                       i, static_cast<double>(s0), static_cast<double>(s1),
                                                       static_cast<double>(s2));
  const unsigned k = static_cast<unsigned>(dc_cc_bc[i]), slot = i % 64;
  ortis_atomic_add(&ints[64 * 3 * k + slot], b.q);
  ortis_atomic_add(&floats[64 * 3 * k + slot], b.Q);
  if (b.entering) {
    ortis_atomic_add(&ints[64 * (3 * k + 1) + slot], b.h);
    ortis_atomic_add(&ints[64 * (3 * k + 2) + slot], b.r);
    ortis_atomic_add(&floats[64 * (3 * k + 1) + slot], b.H);
    ortis_atomic_add(&floats[64 * (3 * k + 2) + slot], b.R);
  }
}

ORTIS_KERNEL gpu_applyBCs() {
  const unsigned i = ortis_element();
  if (i >= cells() || dc_cc_bc[i] < 0) return;
  rules::apply_bc(rules::bc_pass(module_arrays(), dc_switches, dc_wetDepthThreshold, dc_dryDepthThreshold, dc_g,
                                 dc_SGS_rMin, dc_boundaryTypes, dc_boundaryData1, dc_boundaryData2),
                  i);
}

// Marks every ordinary cell next to a cell whose code lies below code (as unsigned) with
// code. A cell it marks is not below code itself, so the marks do not spread within a call.
ORTIS_KERNEL gpu_calcCellsAdjoiningHTHQHX(std::int32_t code) {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  const kivran::ortis::Arrays a = module_arrays();
  if (rules::borders_below(a, rules::CellSides(a), i, static_cast<std::uint32_t>(code))) dc_cc_bc[i] = code;
}

// Point flows into their cells' source rates: one thread takes the whole list in order, as
// points may share a cell.
ORTIS_KERNEL gpu_updateSxSources(unsigned n, const std::int32_t* list, const double* flows,
                                 const double* tracerFlows) {
  if (ortis_element() != 0) return;
  rules::add_point_sources(n, list, flows, tracerFlows, dc_cc_sx, dc_cc_dx, dc_cc_sb);
}

// The mixing length of every cell from the lengths of the previous call.
ORTIS_KERNEL gpu_updateLm() {
  const unsigned i = ortis_element();
  if (i < cells()) rules::mixing_length(rules::mixing_length_pass(module_arrays(), flux_scalars()), i);
}

// Hydrographs: every region cell's flooded area and volume into its hydrographs' groups,
// and each cell's rates from its hydrographs.
ORTIS_KERNEL gpu_calcFloodAreaVol(real minDepth, const std::uint64_t* refs, const std::int32_t* seeds, real sA,
                                  real sV, unsigned* ints, float* floats) {
  const unsigned i = ortis_element();
  if (i >= cells() || dc_cc_so[i] != 0 || !(refs[i] & 0xFFFFu)) return;
  kivran::ortis::Arrays a = module_arrays();
  a.cc_hydroGraphRefs.p = const_cast<std::uint64_t*>(refs);
  const rules::HydroTables t{static_cast<std::size_t>(dc_nHydroGraphs), nullptr, seeds, nullptr, nullptr, nullptr};
  const unsigned slot = i % 64;
  rules::flood_terms(a, t, minDepth, static_cast<double>(sA), static_cast<double>(sV), i,
                     [&](std::size_t k, std::int32_t nA, std::int32_t nV, float area, float vol) {
                       ortis_atomic_add(&ints[64 * 2 * k + slot], static_cast<unsigned>(nA));
                       ortis_atomic_add(&ints[64 * (2 * k + 1) + slot], static_cast<unsigned>(nV));
                       ortis_atomic_add(&floats[64 * 2 * k + slot], area);
                       ortis_atomic_add(&floats[64 * (2 * k + 1) + slot], vol);
                     });
}

ORTIS_KERNEL gpu_applyHydrograph(real minDepth, real sV, const std::uint64_t* refs, const std::uint64_t* weights,
                                 const std::int32_t* types, const std::int32_t* seeds, const double* data1,
                                 const double* data2, const double* tracer) {
  const unsigned i = ortis_element();
  if (i >= cells()) return;
  kivran::ortis::Arrays a = module_arrays();
  a.cc_hydroGraphRefs.p = const_cast<std::uint64_t*>(refs);
  a.cc_hydroGraphWeights.p = const_cast<std::uint64_t*>(weights);
  const rules::HydroTables t{static_cast<std::size_t>(dc_nHydroGraphs), types, seeds, data1, data2, tracer};
  const rules::HydroScalars o{dc_wetDepthThreshold, minDepth, dc_SGS_rMin, dc_evapoTranspirationFactor, sV,
                              dc_SGSNegRFApproach, dc_switches};
  rules::apply_hydrograph(a, t, o, i);
}

// The value of every plot-output point; a point of type -1 keeps its last value.
ORTIS_KERNEL gpu_extractPlotOutputData() {
  const unsigned i = ortis_element();
  if (i >= static_cast<unsigned>(dc_nPlotOutputPoints)) return;
  const std::int32_t type = static_cast<const std::int32_t*>(dc_plotOutputType)[i];
  if (type == -1) return;
  static_cast<double*>(dc_plotOutputData)[i] =
      rules::plot_value(rules::plot_pass(module_arrays(), dc_switches), type, static_cast<const std::int32_t*>(dc_plotOutputInd)[i]);
}

// The tracked maximum fields and the cut-off thresholds, one cell a thread.
ORTIS_KERNEL gpu_processScalarMaximum(real t, const std::int32_t* ids, const real* coeffs, real* maxV, real* timeV) {
  const unsigned i = ortis_element();
  if (i < cells()) rules::scalar_maximum(module_arrays(), maxima_scalars(), i, t, ids, coeffs, maxV, timeV);
}

ORTIS_KERNEL gpu_processVectorMaximum(real t, const std::int32_t* ids, const real*, real* mu, real* mv,
                                      real* timeV) {
  const unsigned i = ortis_element();
  if (i < cells()) rules::vector_maximum(module_arrays(), maxima_scalars(), i, t, ids, mu, mv, timeV);
}

ORTIS_KERNEL gpu_postProcessHazardExceedance(real t, real dt, const std::int32_t* ids, const real* coeffs,
                                             real threshold, real* first, real* duration) {
  const unsigned i = ortis_element();
  if (i < cells())
    rules::hazard_exceedance(module_arrays(), maxima_scalars(), i, t, dt, ids, coeffs, threshold, first, duration);
}

// Losses and soils: material losses of the rainfall, infiltration rates, the soil stores
// after an accepted step and the soil water through the faces.
ORTIS_KERNEL gpu_applyMaterialLoss(real dt) {
  const unsigned i = ortis_element();
  if (i >= cells() || !dc_cc_rf || !dc_cc_dml || !dc_cc_cml) return;
  rules::material_loss(module_arrays(), soil_tables(), dt, i);
}

ORTIS_KERNEL gpu_calcInfiltration(real, real dt) {
  const unsigned i = ortis_element();
  if (i >= cells() || !dc_cc_ir || !dc_cc_ci || !dc_cc_sc || !dc_cc_soilId) return;
  rules::infiltration(module_arrays(), soil_tables(), soil_scalars(), dt, i);
}

ORTIS_KERNEL gpu_updateInfiltration(real dt) {
  const unsigned i = ortis_element();
  if (i >= cells() || !dc_cc_ir || !dc_cc_ci || !dc_cc_sc || !dc_cc_cwt) return;
  const kivran::ortis::Arrays a = module_arrays();
  rules::update_infiltration(a, rules::CellSides(a), soil_scalars(),
                             (dc_switches & kivran::ortis::sw::kGroundwaterAdvection) != 0, dt, i);
}

ORTIS_KERNEL gpu_calcUFaceInterflow() {
  const unsigned i = ortis_element();
  if (i >= u_faces() || !dc_uf_interflow || !dc_cc_ci || !dc_cc_soilId) return;
  rules::face_interflow(module_arrays(), soil_tables(), dc_g, true, i);
}

ORTIS_KERNEL gpu_calcVFaceInterflow() {
  const unsigned i = ortis_element();
  if (i >= v_faces() || !dc_vf_interflow || !dc_cc_ci || !dc_cc_soilId) return;
  rules::face_interflow(module_arrays(), soil_tables(), dc_g, false, i);
}

// Layered flow constrictions: each listed face's width factor and form loss from the depth.
ORTIS_KERNEL gpu_calcVarFC(unsigned n, const std::int32_t* faces, const std::int32_t* types, const real* levels,
                           const real* widths, const real* losses) {
  if (ortis_element() != 0) return;
  kivran::ortis::Arrays a = module_arrays();
  a.varFCFaces.p = const_cast<std::int32_t*>(faces);
  a.varFCTypes.p = const_cast<std::int32_t*>(types);
  a.varFCLevels.p = const_cast<real*>(levels);
  a.varFCWidths.p = const_cast<real*>(widths);
  a.varFCFormLosses.p = const_cast<real*>(losses);
  const rules::VarFCPass p = rules::var_fc_pass(a, dc_switches, dc_wetDepthThreshold);
  for (unsigned k = 0; k < n; ++k) rules::var_fc(p, k);
}

// The HX cells: the net inflow of each, and each one's depth from its 1D level.
ORTIS_KERNEL gpu_extractHxSources(unsigned n, const std::int32_t* list, double* flows) {
  const kivran::ortis::Arrays a = module_arrays();
  const rules::CellSides sides(a);
  for (unsigned e = ortis_element(); e < n; e += blockDim.x * blockDim.y)
    flows[e] = rules::hx_net_flow(a, sides, static_cast<std::size_t>(list[e]));
}

ORTIS_KERNEL gpu_updateHxLevels(unsigned n, const std::int32_t* list, const std::int32_t* types, const double* levels) {
  if (ortis_element() != 0) return;
  const kivran::ortis::Arrays a = module_arrays();
  for (unsigned k = 0; k < n; ++k)
    rules::hx_level(a, dc_switches, dc_wetDepthThreshold, dc_dryDepthThreshold, dc_g, dc_SGS_rMin,
                    static_cast<std::size_t>(list[k]), types[k], static_cast<real>(levels[k]));
}

// Evaluation groups: the value of every group point, from its reference level.
ORTIS_KERNEL gpu_extractEvaluationGroupData(unsigned n, const std::int32_t* elements, const double* values,
                                            const double* data1, const double* data2, const std::int32_t* kinds,
                                            double* out) {
  const kivran::ortis::Arrays a = module_arrays();
  const rules::GroupScalars o{dc_g, dc_wetDepthThreshold, dc_dryDepthThreshold};
  for (unsigned e = ortis_element(); e < n; e += blockDim.x * blockDim.y)
    out[e] = rules::group_point(a, o, elements[e], kinds[e], values[e], data1 + 3 * e, data2 + 3 * e);
}

// Variable Z shapes at model time t, in list order (a shape's trigger may read the level of
// an element another shape moves).
ORTIS_KERNEL gpu_calcVarZ(unsigned n, double t, const std::int32_t*, std::int32_t* triggers, std::int32_t* kinds,
                          const double* triggerData, double* levels, double* times, std::uint32_t* flags,
                          const double* oneD) {
  if (ortis_element() != 0) return;
  const kivran::ortis::Arrays a = module_arrays();
  const rules::VarZTables tb{triggers, kinds, triggerData, levels, times, flags, oneD};
  for (unsigned i = 0; i < n; ++i) rules::var_z_shape(a, tb, i, t);
}

#if !defined(__CUDACC__)
// The host build: the launch indices of the block being run, and each kernel's block runner
// by name for the stand-in driver.
kivran::solvers::device::Index3 threadIdx, blockIdx, blockDim, gridDim;

namespace {
struct HostKernel {
  const char* name;
  void (*run)(const unsigned*, const unsigned*, const unsigned*, void**);
};
using kivran::solvers::device::run_block;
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
    {"gpu_extractSxCellData", &run_block<&gpu_extractSxCellData>},
    {"gpu_extractSxDepths", &run_block<&gpu_extractSxDepths>},
    {"gpu_calcUFaceDepth", &run_block<&gpu_calcUFaceDepth>},
    {"gpu_calcVFaceDepth", &run_block<&gpu_calcVFaceDepth>},
    {"gpu_calcCellUV", &run_block<&gpu_calcCellUV>},
    {"gpu_calcCellGradientsAndNut", &run_block<&gpu_calcCellGradientsAndNut>},
    {"gpu_calcNonNewtTauBed", &run_block<&gpu_calcNonNewtTauBed>},
    {"gpu_calcUFaceFluxes", &run_block<&gpu_calcUFaceFluxes>},
    {"gpu_calcVFaceFluxes", &run_block<&gpu_calcVFaceFluxes>},
    {"gpu_calcCellInternalFluxes", &run_block<&gpu_calcCellInternalFluxes>},
    {"gpu_blockFaceDepths", &run_block<&gpu_blockFaceDepths>},
    {"gpu_blockCellUV", &run_block<&gpu_blockCellUV>},
    {"gpu_blockGradientsAndNut", &run_block<&gpu_blockGradientsAndNut>},
    {"gpu_blockFaceFluxes", &run_block<&gpu_blockFaceFluxes>},
    {"gpu_blockInternalFluxes", &run_block<&gpu_blockInternalFluxes>},
    {"gpu_blockCellRates", &run_block<&gpu_blockCellRates>},
    {"gpu_foldCellBalance", &run_block<&gpu_foldCellBalance>},
    {"gpu_blockFaceRates", &run_block<&gpu_blockFaceRates>},
    {"gpu_calcCellDerivs", &run_block<&gpu_calcCellDerivs>},
    {"gpu_calcUFaceDerivs", &run_block<&gpu_calcUFaceDerivs>},
    {"gpu_calcVFaceDerivs", &run_block<&gpu_calcVFaceDerivs>},
    {"gpu_evaluateStep1", &run_block<&gpu_evaluateStep1>},
    {"gpu_integrateModel", &run_block<&gpu_integrateModel>},
    {"gpu_calcBoundaryRMSVelocities", &run_block<&gpu_calcBoundaryRMSVelocities>},
    {"gpu_applyBCs", &run_block<&gpu_applyBCs>},
    {"gpu_calcCellsAdjoiningHTHQHX", &run_block<&gpu_calcCellsAdjoiningHTHQHX>},
    {"gpu_updateSxSources", &run_block<&gpu_updateSxSources>},
    {"gpu_updateLm", &run_block<&gpu_updateLm>},
    {"gpu_calcFloodAreaVol", &run_block<&gpu_calcFloodAreaVol>},
    {"gpu_applyHydrograph", &run_block<&gpu_applyHydrograph>},
    {"gpu_extractPlotOutputData", &run_block<&gpu_extractPlotOutputData>},
    {"gpu_processScalarMaximum", &run_block<&gpu_processScalarMaximum>},
    {"gpu_processVectorMaximum", &run_block<&gpu_processVectorMaximum>},
    {"gpu_postProcessHazardExceedance", &run_block<&gpu_postProcessHazardExceedance>},
    {"gpu_applyMaterialLoss", &run_block<&gpu_applyMaterialLoss>},
    {"gpu_calcInfiltration", &run_block<&gpu_calcInfiltration>},
    {"gpu_updateInfiltration", &run_block<&gpu_updateInfiltration>},
    {"gpu_calcUFaceInterflow", &run_block<&gpu_calcUFaceInterflow>},
    {"gpu_calcVFaceInterflow", &run_block<&gpu_calcVFaceInterflow>},
    {"gpu_calcVarFC", &run_block<&gpu_calcVarFC>},
    {"gpu_extractHxSources", &run_block<&gpu_extractHxSources>},
    {"gpu_updateHxLevels", &run_block<&gpu_updateHxLevels>},
    {"gpu_extractEvaluationGroupData", &run_block<&gpu_extractEvaluationGroupData>},
    {"gpu_calcVarZ", &run_block<&gpu_calcVarZ>},
};
}  // namespace

extern "C" void* standInHostKernel(const char* name) {
  for (const HostKernel& h : kHostKernels)
    if (std::strcmp(h.name, name) == 0) return reinterpret_cast<void*>(h.run);
  return nullptr;
}
#endif
