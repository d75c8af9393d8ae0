#pragma once
// What a kernel of the device-code module knows of its launch, in both builds of the
// module: under nvcc the device's own block and thread indices; in the host build (the
// module the stand-in driver runs, compiled by the host compiler) the same names,
// set by the block runner of module_host_launch.h for each thread of a block in turn.

#if defined(__CUDACC__)

#define VELIX_DEVICE_FN __device__ inline

#else

#define __global__
#define __device__
#define VELIX_DEVICE_FN inline

#include "module_host_launch.h"  // the launch of the host build, shared with the other modules

#endif
