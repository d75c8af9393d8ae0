#pragma once
// Settings of the stand-in CUDA driver, which the tests bind in place of the real one so
// that device choice, memory checks and module loading run without a GPU. A test reaches
// the settings through the stand-in library itself (StandIn below), since the driver layer
// opens it privately.

#include <dlfcn.h>

#include <cstddef>
#include <string>

extern "C" {
// Up to 32 devices of the given compute capability and total memory (bytes); names are
// "Device <ordinal>". The defaults are three devices: "Old" 1.2, "Older" 1.3, "Modern" 7.5.
typedef void (*StandInDevices)(int count, const int* major, const int* minor, const std::size_t* totalBytes);
// Free memory that cuMemGetInfo reports for the current device (default: its total).
typedef void (*StandInFreeMemory)(std::size_t freeBytes);
// Result of cuInit (default 0) and whether cuModuleLoad finds a module file (default: the
// file must exist). The module holds every kernel asked for and the global "dc_ptxVersion".
typedef void (*StandInInit)(int result);
typedef void (*StandInModule)(int found, int version);
// Back to the defaults.
typedef void (*StandInReset)();
// Kernel launches since the devices were last set, and the result every launch gives.
typedef int (*StandInLaunches)();
typedef void (*StandInLaunchResult)(int result);
// Device allocations counted from now; the one of that number (1 the first) fails, 0 none.
typedef void (*StandInFailAllocation)(int number);
typedef int (*StandInAllocations)();
}

namespace kivran::cuda {

struct StandIn {
  explicit StandIn(const std::string& library) : handle(dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
  ~StandIn() {
    if (handle) dlclose(handle);
  }
  template <class F>
  F get(const char* name) const {
    return reinterpret_cast<F>(dlsym(handle, name));
  }
  void devices(int count, const int* major, const int* minor, const std::size_t* totalBytes) const {
    get<StandInDevices>("standInDevices")(count, major, minor, totalBytes);
  }
  void reset() const { get<StandInReset>("standInReset")(); }
  void free_memory(std::size_t bytes) const { get<StandInFreeMemory>("standInFreeMemory")(bytes); }
  void init_result(int result) const { get<StandInInit>("standInInit")(result); }
  void module(int found, int version) const { get<StandInModule>("standInModule")(found, version); }
  int launches() const { return get<StandInLaunches>("standInLaunches")(); }
  void launch_result(int result) const { get<StandInLaunchResult>("standInLaunchResult")(result); }
  void fail_allocation(int number) const { get<StandInFailAllocation>("standInFailAllocation")(number); }
  int allocations() const { return get<StandInAllocations>("standInAllocations")(); }
  void* handle;
};

}  // namespace kivran::cuda
