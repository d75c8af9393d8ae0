// The model constants that both solver libraries' device-code modules carry under the same
// names: the units, depths, viscosity, boundary and density terms and the switches every
// kernel reads, and those of the kernels they share (bed stress, advection-dispersion,
// non-Newtonian flow, sub-grid sampling, weirs, losses). Set-up publishes each by name, so
// the order of the globals is free. Included inside a module's extern "C" block.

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
