// The host build of the device code, for the stand-in driver (see host_launch.h).
#include "gpu_module.cu"
