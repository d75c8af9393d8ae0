#pragma once
// The few CUDA driver calls the solver libraries make, bound on first use.
// The driver library is opened by name with dlopen; when it is absent every call
// reports kNotInitialized and the caller runs on CPU threads.

#include <string>

namespace kivran::cuda {

using Result = int;
using Device = int;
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

  Result init(unsigned flags);
  Result driver_version(int* version);
  Result device_count(int* count);
  Result device_get(Device* device, int ordinal);
  Result device_name(char* name, int length, Device device);
  Result device_attribute(int* value, int attribute, Device device);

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
};

}  // namespace kivran::cuda
