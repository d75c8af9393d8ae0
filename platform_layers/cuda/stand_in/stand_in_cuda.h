#pragma once
// Settings of the stand-in CUDA driver, which the tests bind in place of the real one so
// that device choice, memory checks and module loading run without a GPU. A test reaches
// the settings through the stand-in library itself (StandIn below), since the driver layer
// opens it privately; a program run takes its devices from KIVRAN_CUDA_STAND_IN_DEVICES.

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
// Where the module's host build lies beside the file (kernels.host.so for kernels.ptx), a
// load is a private copy of it: its globals are the library's (dc_ptxVersion takes the
// version given here, once given), its kernels run their host builds block by block.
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
// Whether cuDeviceCanAccessPeer reports access between two distinct devices (default on)
// and how many times access was enabled.
typedef void (*StandInPeerAccess)(int allowed);
typedef int (*StandInPeerEnabled)();
// The number-th call (1 the first) of the driver call of that name gives result.
typedef void (*StandInFailCall)(const char* name, int number, int result);
// Contexts created and not destroyed; live allocations on a device (-1: any), and the
// device of the allocation holding a pointer (-1: none).
typedef int (*StandInLiveContexts)();
typedef int (*StandInLiveAllocations)(int device);
typedef int (*StandInAllocationDevice)(unsigned long long pointer);
// Modules loaded since the settings; a global of the module of that load number (0 the
// first) read back (up to 8 bytes), giving the module's device or -1.
typedef int (*StandInModulesLoaded)();
typedef int (*StandInModuleGlobal)(int module, const char* name, void* to, std::size_t bytes);
// A host build of a kernel wrapper, run once a block of a launch (grid and block sizes,
// the block's index, the launch's arguments); kernels with none only record the launch.
typedef void (*StandInKernel)(const unsigned* grid, const unsigned* block, const unsigned* at, void** arguments);
typedef void (*StandInRegisterKernel)(const char* name, StandInKernel host);
// A host build of a module's kernels (a library exporting kivranHostModule, kivranHostGlobal
// and kivranHost_<kernel>), run for the modules whose image names its module; 0 when added.
typedef int (*StandInHostKernels)(const char* path);
// The launches recorded: their count, and one's kernel name, grid and block.
typedef int (*StandInLaunchCount)();
typedef int (*StandInLaunch)(int i, char* name, int length, unsigned* grid, unsigned* block);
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
  void peer_access(bool allowed) const { get<StandInPeerAccess>("standInPeerAccess")(allowed ? 1 : 0); }
  int peer_enabled() const { return get<StandInPeerEnabled>("standInPeerEnabled")(); }
  void fail_call(const char* name, int number, int result) const {
    get<StandInFailCall>("standInFailCall")(name, number, result);
  }
  int live_contexts() const { return get<StandInLiveContexts>("standInLiveContexts")(); }
  int live_allocations(int device = -1) const { return get<StandInLiveAllocations>("standInLiveAllocations")(device); }
  int allocation_device(unsigned long long pointer) const {
    return get<StandInAllocationDevice>("standInAllocationDevice")(pointer);
  }
  int modules_loaded() const { return get<StandInModulesLoaded>("standInModulesLoaded")(); }
  int module_global(int module, const char* name, void* to, std::size_t bytes) const {
    return get<StandInModuleGlobal>("standInModuleGlobal")(module, name, to, bytes);
  }
  void register_kernel(const char* name, StandInKernel host) const {
    get<StandInRegisterKernel>("standInRegisterKernel")(name, host);
  }
  int host_kernels(const std::string& path) const {
    return get<StandInHostKernels>("standInHostKernels")(path.c_str());
  }
  int launch_count() const { return get<StandInLaunchCount>("standInLaunchCount")(); }
  int launch(int i, std::string& name, unsigned* grid, unsigned* block) const {
    char text[128];
    const int r = get<StandInLaunch>("standInLaunch")(i, text, 128, grid, block);
    name = text;
    return r;
  }
  void* handle;
};

}  // namespace kivran::cuda
