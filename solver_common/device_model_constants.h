// The model constants that both solver libraries' device-code modules carry under the same
// names, for the kernels they share (bed stress, advection-dispersion, non-Newtonian flow,
// sub-grid sampling, weirs, losses): set-up publishes each by name. Included inside a
// module's extern "C" block, where its place keeps the module's own order of globals.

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
