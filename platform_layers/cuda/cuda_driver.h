#pragma once
// The CUDA driver calls the solver libraries make, bound on first use.
// The driver library is opened by name with dlopen; when it is absent, or lacks any
// of the calls below, every call reports kNotInitialized and the caller runs on CPU
// threads. In a build with tests, KIVRAN_CUDA_DRIVER names the library to open in its
// place (the stand-in driver), so that a whole program run reaches the device branches.

#include <cstddef>
#include <string>

namespace kivran::cuda {

using Result = int;
using Device = int;
using Context = void*;
using Module = void*;
using Function = void*;
using DevicePtr = unsigned long long;
inline constexpr Result kSuccess = 0;
inline constexpr Result kNotInitialized = 3;  // value the driver uses for "not initialised"
inline constexpr int kAttrComputeMajor = 75;
inline constexpr int kAttrComputeMinor = 76;

class Driver {
 public:
  // The process-wide driver, bound from "libcuda.so.1" on first use.
  static Driver& instance();

  // Binds the library of that name now (a test may name a stand-in); false when it
  // cannot be opened or lacks a call we need.
  bool bind(const std::string& library);
  bool bound() const { return bound_; }

  // Device enumeration.
  Result init(unsigned flags);
  Result driver_version(int* version);
  Result device_count(int* count);
  Result device_get(Device* device, int ordinal);
  Result device_name(char* name, int length, Device device);
  Result device_attribute(int* value, int attribute, Device device);
  Result device_total_memory(std::size_t* bytes, Device device);
  // A context on one device and its memory.
  Result context_create(Context* context, unsigned flags, Device device);
  Result context_destroy(Context context);
  Result context_set_current(Context context);
  Result context_synchronize();
  Result memory_info(std::size_t* free, std::size_t* total);
  Result memory_allocate(DevicePtr* pointer, std::size_t bytes);
  Result memory_free(DevicePtr pointer);
  Result copy_to_device(DevicePtr to, const void* from, std::size_t bytes);
  Result copy_to_host(void* to, DevicePtr from, std::size_t bytes);
  Result copy_on_device(DevicePtr to, DevicePtr from, std::size_t bytes);
  // A device-code module: its kernels and its named globals.
  Result module_load(Module* module, const char* path);
  Result module_load_data(Module* module, const void* image);
  Result module_unload(Module module);
  Result module_function(Function* function, Module module, const char* name);
  Result module_global(DevicePtr* pointer, std::size_t* bytes, Module module, const char* name);
  Result launch(Function function, unsigned gridX, unsigned gridY, unsigned gridZ, unsigned blockX,
                unsigned blockY, unsigned blockZ, unsigned sharedBytes, void* stream, void** arguments,
                void** extra);
  // Peer access between two devices' contexts, and copies across them.
  Result device_can_access_peer(int* can, Device device, Device peer);
  Result context_enable_peer_access(Context peer, unsigned flags);
  Result copy_peer(DevicePtr to, Context toContext, DevicePtr from, Context fromContext, std::size_t bytes);

 private:
  Driver() = default;
  void bind_default();

  bool tried_ = false;
  bool bound_ = false;
  void* handle_ = nullptr;
  Result (*init_)(unsigned) = nullptr;
  Result (*driver_version_)(int*) = nullptr;
  Result (*device_count_)(int*) = nullptr;
  Result (*device_get_)(Device*, int) = nullptr;
  Result (*device_name_)(char*, int, Device) = nullptr;
  Result (*device_attribute_)(int*, int, Device) = nullptr;
  Result (*device_total_memory_)(std::size_t*, Device) = nullptr;
  Result (*context_create_)(Context*, unsigned, Device) = nullptr;
  Result (*context_destroy_)(Context) = nullptr;
  Result (*context_set_current_)(Context) = nullptr;
  Result (*context_synchronize_)() = nullptr;
  Result (*memory_info_)(std::size_t*, std::size_t*) = nullptr;
  Result (*memory_allocate_)(DevicePtr*, std::size_t) = nullptr;
  Result (*memory_free_)(DevicePtr) = nullptr;
  Result (*copy_to_device_)(DevicePtr, const void*, std::size_t) = nullptr;
  Result (*copy_to_host_)(void*, DevicePtr, std::size_t) = nullptr;
  Result (*copy_on_device_)(DevicePtr, DevicePtr, std::size_t) = nullptr;
  Result (*module_load_)(Module*, const char*) = nullptr;
  Result (*module_load_data_)(Module*, const void*) = nullptr;
  Result (*module_unload_)(Module) = nullptr;
  Result (*module_function_)(Function*, Module, const char*) = nullptr;
  Result (*module_global_)(DevicePtr*, std::size_t*, Module, const char*) = nullptr;
  Result (*launch_)(Function, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, void*,
                    void**, void**) = nullptr;
  Result (*can_access_peer_)(int*, Device, Device) = nullptr;
  Result (*enable_peer_access_)(Context, unsigned) = nullptr;
  Result (*copy_peer_)(DevicePtr, Context, DevicePtr, Context, std::size_t) = nullptr;
};

}  // namespace kivran::cuda
