#pragma once
// The CUDA devices a solver library may run on: the driver is asked for its devices, each
// is named in the log, and those of a compute capability the build's precision can use
// are listed, up to the library's capacity.

#include "cuda_driver.h"
#include "solver_log.h"

namespace kivran::solvers {

// A failing driver call is reported on the console only (with the source name and a
// number that tells the call site) and the caller carries on; returns the code. Without a
// source name nothing is printed.
cuda::Result checked(cuda::Result code, const char* source, int site);

// Lists the usable devices (their 0-based ordinals and driver handles) and returns how
// many; 0, with a line carrying driverError, when the driver cannot be initialised.
// With a source name, a failing enumeration call is reported on the console (and the
// listing carries on with what the call left).
int list_cuda_devices(LogChannel& log, int capacity, int* ordinals, cuda::Device* handles, int driverError,
                      const char* source);

}  // namespace kivran::solvers
