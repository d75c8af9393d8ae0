#include "cuda_driver.h"

#include <dlfcn.h>

namespace kivran::cuda {

Driver& Driver::instance() {
  static Driver driver;
  return driver;
}

template <class F>
static bool resolve(void* handle, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(handle, name));
  return fn != nullptr;
}

bool Driver::bind(const std::string& library) {
  tried_ = true;
  if (handle_) dlclose(handle_);
  handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  bound_ = false;
  if (!handle_) return false;
  bound_ = resolve(handle_, "cuInit", init_) && resolve(handle_, "cuDriverGetVersion", driver_version_) &&
           resolve(handle_, "cuDeviceGetCount", device_count_) &&
           resolve(handle_, "cuDeviceGet", device_get_) &&
           resolve(handle_, "cuDeviceGetName", device_name_) &&
           resolve(handle_, "cuDeviceGetAttribute", device_attribute_);
  return bound_;
}

void Driver::bind_default() {
  if (!tried_) bind("libcuda.so.1");
}

Result Driver::init(unsigned flags) {
  bind_default();
  return bound_ ? init_(flags) : kNotInitialized;
}
Result Driver::driver_version(int* version) {
  bind_default();
  return bound_ ? driver_version_(version) : kNotInitialized;
}
Result Driver::device_count(int* count) {
  bind_default();
  return bound_ ? device_count_(count) : kNotInitialized;
}
Result Driver::device_get(Device* device, int ordinal) {
  bind_default();
  return bound_ ? device_get_(device, ordinal) : kNotInitialized;
}
Result Driver::device_name(char* name, int length, Device device) {
  bind_default();
  return bound_ ? device_name_(name, length, device) : kNotInitialized;
}
Result Driver::device_attribute(int* value, int attribute, Device device) {
  bind_default();
  return bound_ ? device_attribute_(value, attribute, device) : kNotInitialized;
}

}  // namespace kivran::cuda
