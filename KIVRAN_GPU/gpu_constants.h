#pragma once
// The device constants of a slab, one per member of DeviceConstants, each named dc_<member>
// in the device code: the host publishes a slab's DeviceConstants into them and the device
// kernels rebuild the same DeviceConstants from them. One entry a member, in the order set-up
// writes them (the model's values, then the field addresses).

#define GPU_DEVICE_CONSTANTS(X)                                                                                    \
  X(unitsOption) X(g) X(wetDepthThreshold) X(nutM) X(nutC) X(nyPadded) X(ny) X(nx) X(dy) X(dx) X(uLimit)         \
  X(spatialOrder) X(HTFormLoss) X(HTViscMult) X(UKFLUDF) X(switches) X(nanCounter) X(a) X(z) X(sc) X(sh) X(mn)   \
  X(hyetographIndexLayer) X(hyetographWeightLayer) X(areaFactor) X(uFlowWidth) X(vFlowWidth) X(uFormLoss)         \
  X(vFormLoss) X(boundaryLevelGraphTypes) X(boundaryLevelGraphData) X(materialTypes) X(soilTypes) X(varFC_m)     \
  X(varFC_n) X(varFC_type) X(varFC_h) X(varFC_ad) X(varFC_fl) X(varZ_m) X(varZ_n) X(varZ_type) X(varZ_tv)         \
  X(varZ_z) X(varZ_t)

// The device kernels, in the library's order (the names the device code exports).
#define GPU_DEVICE_KERNELS(X)                                                                                      \
  X(gpu_vectorCombine1Coeff) X(gpu_vectorCombine2Coeff) X(gpu_calcResidualSoilCapacity) X(gpu_calcDerivsSpatial03) \
  X(gpu_calcDerivsAddGriddedRainfall) X(gpu_calcDerivsAddHyetographRainfall) X(gpu_calcDerivsAddInfiltration)     \
  X(gpu_calcDerivsAddPointSources) X(gpu_extractPitH) X(gpu_calcVarFC) X(gpu_calcVarZ) X(gpu_evaluateModel)       \
  X(gpu_extractEvaluationGroupData) X(gpu_extractpoData) X(gpu_postProcessStep) X(gpu_postProcessDepthExceedance) \
  X(gpu_incrementCumulativeWetTime) X(gpu_countFloodCells)
