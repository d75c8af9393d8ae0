// The grid solver's device-code module: the model constants and the field addresses
// that set-up publishes into each slab's copy of it, and the version the library checks.
// The library loads the PTX of this file from its program's folder (kernels_nDP.ptx or
// kernels_nSP.ptx); its kernels call the same cell and face arithmetic as the CPU loops.

// <algorithm> first: the kernel header takes it through the host compiler's headers.
#include <algorithm>

#include "velix_kernels_k.h"

using kivran::real;

extern "C" {

// major x 10000 + minor x 100 + patch of the library this module belongs to.
__device__ int dc_ptxVersion = kivran::velix::kVersionMajor * 10000 + kivran::velix::kVersionMinor * 100 +
                               kivran::velix::kVersionPatch;

// Model constants, in the order set-up publishes them.
__device__ int dc_unitsOption;
__device__ real dc_g;
__device__ real dc_sqrtg;
__device__ real dc_nUnitsFactor;
__device__ real dc_wetDepthThreshold;
__device__ real dc_dryDepthThreshold;
__device__ int dc_turbulenceModel;
__device__ real dc_nutM;
__device__ real dc_nutC;
__device__ int dc_nyPadded;
__device__ int dc_ny;
__device__ int dc_nx;
__device__ real dc_dy;
__device__ real dc_dx;
__device__ int dc_spatialOrder;
__device__ real dc_HTFormLoss;
__device__ real dc_HTViscMult;
__device__ real dc_rho;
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

}  // extern "C"
