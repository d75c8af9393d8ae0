/*
 * Reaches the CUDA driver through function pointers looked up at run time, so the program needs no
 * driver to start. One shared object holds the library handle, the pointers and two flags: whether
 * a load was tried and whether every name was found. Each forwarding method first makes sure a
 * load was tried, then passes its arguments on and hands back the driver's own result.
 */
#include "cuda_driver.h"

#include <dlfcn.h>

#include <cstdlib>

namespace kivran::cuda {

// Built on the first call; the language makes that construction happen once even when threads race
// to it.
Driver& Driver::instance() {
  static Driver driver;
  return driver;
}

// F is deduced from the member pointer, so the cast follows its declared type. A missing name
// stores null and returns false.
template <class F>
static bool resolve(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(handle, name));
  return fn != nullptr;
}

// May be called again to change libraries. Handles obtained through the earlier library don't
// carry over to the new one.
bool Driver::bind(const std::string& library) {
  // Set before the outcome is known, so a failed load counts as tried and later calls don't search
  // the disk again.
  tried_ = true;
  if (handle_) dlclose(handle_);
  // RTLD_NOW makes an unresolved function fail here rather than in the middle of a later call;
  // RTLD_LOCAL keeps the driver's names out of other libraries' lookups.
  handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  // Cleared before any lookup, because the pointers may still hold addresses from the library just
  // closed.
  bound_ = false;
  if (!handle_) return false;
  // The versioned names are the driver's 64-bit entry points.
  bound_ = resolve(handle_, "cuInit", init_) && resolve(handle_, "cuDriverGetVersion", driver_version_) &&
           resolve(handle_, "cuDeviceGetCount", device_count_) &&
           resolve(handle_, "cuDeviceGet", device_get_) &&
           resolve(handle_, "cuDeviceGetName", device_name_) &&
           resolve(handle_, "cuDeviceGetAttribute", device_attribute_) &&
           resolve(handle_, "cuDeviceTotalMem_v2", device_total_memory_) &&
           resolve(handle_, "cuCtxCreate_v2", context_create_) &&
           resolve(handle_, "cuCtxDestroy_v2", context_destroy_) &&
           resolve(handle_, "cuCtxSetCurrent", context_set_current_) &&
           resolve(handle_, "cuCtxSynchronize", context_synchronize_) &&
           resolve(handle_, "cuMemGetInfo_v2", memory_info_) && resolve(handle_, "cuMemAlloc_v2", memory_allocate_) &&
           resolve(handle_, "cuMemFree_v2", memory_free_) &&
           resolve(handle_, "cuMemcpyHtoD_v2", copy_to_device_) &&
           resolve(handle_, "cuMemcpyDtoH_v2", copy_to_host_) &&
           resolve(handle_, "cuMemcpyDtoD_v2", copy_on_device_) &&
           resolve(handle_, "cuModuleLoad", module_load_) && resolve(handle_, "cuModuleLoadData", module_load_data_) &&
           resolve(handle_, "cuModuleUnload", module_unload_) &&
           resolve(handle_, "cuModuleGetFunction", module_function_) &&
           resolve(handle_, "cuModuleGetGlobal_v2", module_global_) &&
           resolve(handle_, "cuLaunchKernel", launch_) &&
           resolve(handle_, "cuDeviceCanAccessPeer", can_access_peer_) &&
           resolve(handle_, "cuCtxEnablePeerAccess", enable_peer_access_) &&
           resolve(handle_, "cuMemcpyPeer", copy_peer_);
  // One missing name is enough for false. The lookups stop there and the handle stays open until
  // the next bind closes it.
  return bound_;
}

void Driver::bind_default() {
  // An explicit bind made before the first driver call therefore wins over the default, even if it
  // failed.
  if (tried_) return;
#ifdef KIVRAN_CUDA_TEST_SETTING
  // An empty variable counts as unset. A named library that fails to load isn't replaced by the
  // default one.
  if (const char* named = std::getenv("KIVRAN_CUDA_DRIVER"); named && *named) {
    bind(named);
    return;
  }
#endif
  bind("libcuda.so.1");
}

// Every call binds the driver first and reports kNotInitialized without one.
#define KIVRAN_CUDA_CALL(fn, ...) \
  bind_default();                 \
  return bound_ ? fn(__VA_ARGS__) : kNotInitialized

// The macro expands to two statements ending in a return, so it has to be the whole body of a
// method.
Result Driver::init(unsigned flags) { KIVRAN_CUDA_CALL(init_, flags); }
Result Driver::driver_version(int* version) { KIVRAN_CUDA_CALL(driver_version_, version); }
Result Driver::device_count(int* count) { KIVRAN_CUDA_CALL(device_count_, count); }
Result Driver::device_get(Device* device, int ordinal) { KIVRAN_CUDA_CALL(device_get_, device, ordinal); }
Result Driver::device_name(char* name, int length, Device device) {
  KIVRAN_CUDA_CALL(device_name_, name, length, device);
}
Result Driver::device_attribute(int* value, int attribute, Device device) {
  KIVRAN_CUDA_CALL(device_attribute_, value, attribute, device);
}
Result Driver::device_total_memory(std::size_t* bytes, Device device) {
  KIVRAN_CUDA_CALL(device_total_memory_, bytes, device);
}
// The new context also becomes current on the calling thread, and the caller must destroy it.
Result Driver::context_create(Context* context, unsigned flags, Device device) {
  KIVRAN_CUDA_CALL(context_create_, context, flags, device);
}
Result Driver::context_destroy(Context context) { KIVRAN_CUDA_CALL(context_destroy_, context); }
// The current context belongs to the calling thread, so each thread that allocates, loads modules
// or launches needs its own call.
Result Driver::context_set_current(Context context) { KIVRAN_CUDA_CALL(context_set_current_, context); }
Result Driver::context_synchronize() { KIVRAN_CUDA_CALL(context_synchronize_); }
Result Driver::memory_info(std::size_t* free, std::size_t* total) { KIVRAN_CUDA_CALL(memory_info_, free, total); }
// The memory comes from the current context and stays allocated until passed to memory_free.
Result Driver::memory_allocate(DevicePtr* pointer, std::size_t bytes) {
  KIVRAN_CUDA_CALL(memory_allocate_, pointer, bytes);
}
Result Driver::memory_free(DevicePtr pointer) { KIVRAN_CUDA_CALL(memory_free_, pointer); }
Result Driver::copy_to_device(DevicePtr to, const void* from, std::size_t bytes) {
  KIVRAN_CUDA_CALL(copy_to_device_, to, from, bytes);
}
Result Driver::copy_to_host(void* to, DevicePtr from, std::size_t bytes) {
  KIVRAN_CUDA_CALL(copy_to_host_, to, from, bytes);
}
Result Driver::copy_on_device(DevicePtr to, DevicePtr from, std::size_t bytes) {
  KIVRAN_CUDA_CALL(copy_on_device_, to, from, bytes);
}
Result Driver::module_load(Module* module, const char* path) { KIVRAN_CUDA_CALL(module_load_, module, path); }
Result Driver::module_load_data(Module* module, const void* image) {
  KIVRAN_CUDA_CALL(module_load_data_, module, image);
}
Result Driver::module_unload(Module module) { KIVRAN_CUDA_CALL(module_unload_, module); }
Result Driver::module_function(Function* function, Module module, const char* name) {
  KIVRAN_CUDA_CALL(module_function_, function, module, name);
}
Result Driver::module_global(DevicePtr* pointer, std::size_t* bytes, Module module, const char* name) {
  KIVRAN_CUDA_CALL(module_global_, pointer, bytes, module, name);
}
// The grid is counted in blocks, not threads: a grid of 4 by 1 by 1 with blocks of 256 by 1 by 1
// runs 1024 threads. The launch is asynchronous, so results are ready only after a synchronising
// call.
Result Driver::launch(Function function, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX,
                      unsigned blockY, unsigned blockZ, unsigned sharedBytes, void* stream, void** arguments,
                      void** extra) {
  KIVRAN_CUDA_CALL(launch_, function, gridX, gridY, gridZ, blockX, blockY, blockZ, sharedBytes, stream, arguments,
                   extra);
}

Result Driver::device_can_access_peer(int* can, Device device, Device peer) {
  KIVRAN_CUDA_CALL(can_access_peer_, can, device, peer);
}
// Access goes one way, from the current context to the peer's memory; the other direction takes a
// second call with the roles swapped.
Result Driver::context_enable_peer_access(Context peer, unsigned flags) {
  KIVRAN_CUDA_CALL(enable_peer_access_, peer, flags);
}
Result Driver::copy_peer(DevicePtr to, Context toContext, DevicePtr from, Context fromContext, std::size_t bytes) {
  KIVRAN_CUDA_CALL(copy_peer_, to, toContext, from, fromContext, bytes);
}

#undef KIVRAN_CUDA_CALL

}  // namespace kivran::cuda
