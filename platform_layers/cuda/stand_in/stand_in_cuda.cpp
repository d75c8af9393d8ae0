// A stand-in for the CUDA driver: a configurable set of devices with their compute
// capability and memory, host memory behind the device pointers, and a module that holds
// whatever kernel is asked for. Without settings it offers three devices of compute
// capability 1.2, 1.3 and 7.5.

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "stand_in_cuda.h"

#define STAND_IN extern "C" __attribute__((visibility("default")))

namespace {

constexpr int kMaxDevices = 32;  // more than a library lists, to test its limit
constexpr int kInvalidValue = 1, kOutOfMemory = 2, kFileNotFound = 301, kNotFound = 500;

struct Settings {
  int count = 3;
  int major[kMaxDevices] = {1, 1, 7};
  int minor[kMaxDevices] = {2, 3, 5};
  std::size_t total[kMaxDevices] = {std::size_t(1) << 30, std::size_t(1) << 30, std::size_t(8) << 30};
  bool named = false;  // the default three carry names
  std::size_t freeBytes = 0;
  bool freeSet = false;
  int initResult = 0;
  int moduleFound = -1;  // -1: the file must exist
  int current = 0;
  int launches = 0;
  int launchResult = 0;
  int allocations = 0;
  int failAllocation = 0;  // the allocation of that number (1 the first) fails; 0 none
};
Settings settings;
// The module's version global, read back through cuModuleGetGlobal.
int moduleVersion = 12300;

}  // namespace

STAND_IN void standInDevices(int count, const int* major, const int* minor, const std::size_t* totalBytes) {
  settings = Settings{};
  settings.named = true;
  settings.count = count < kMaxDevices ? count : kMaxDevices;
  for (int i = 0; i < settings.count; ++i) {
    settings.major[i] = major[i];
    settings.minor[i] = minor[i];
    settings.total[i] = totalBytes ? totalBytes[i] : std::size_t(1) << 30;
  }
}
STAND_IN void standInReset() {
  settings = Settings{};
  moduleVersion = 12300;
}
STAND_IN void standInFreeMemory(std::size_t bytes) {
  settings.freeBytes = bytes;
  settings.freeSet = true;
}
STAND_IN void standInInit(int result) { settings.initResult = result; }
STAND_IN void standInModule(int found, int version) {
  settings.moduleFound = found;
  moduleVersion = version;
}
STAND_IN int standInLaunches() { return settings.launches; }
STAND_IN void standInLaunchResult(int result) { settings.launchResult = result; }
STAND_IN void standInFailAllocation(int number) {
  settings.allocations = 0;
  settings.failAllocation = number;
}
STAND_IN int standInAllocations() { return settings.allocations; }

STAND_IN int cuInit(unsigned) { return settings.initResult; }
STAND_IN int cuDriverGetVersion(int* v) {
  *v = 12040;
  return 0;
}
STAND_IN int cuDeviceGetCount(int* n) {
  *n = settings.count;
  return 0;
}
STAND_IN int cuDeviceGet(int* d, int ordinal) {
  if (ordinal < 0 || ordinal >= settings.count) return kInvalidValue;
  *d = ordinal;
  return 0;
}
STAND_IN int cuDeviceGetName(char* name, int length, int d) {
  static const char* const names[] = {"Old", "Older", "Modern"};
  char text[32];
  if (settings.named)
    std::snprintf(text, sizeof text, "Device %i", d);
  else
    std::snprintf(text, sizeof text, "%s", names[d % 3]);
  int i = 0;
  for (; text[i] && i < length - 1; ++i) name[i] = text[i];
  name[i] = 0;
  return 0;
}
STAND_IN int cuDeviceGetAttribute(int* value, int attribute, int d) {
  *value = attribute == 75 ? settings.major[d] : settings.minor[d];
  return 0;
}
STAND_IN int cuDeviceTotalMem_v2(std::size_t* bytes, int d) {
  *bytes = settings.total[d];
  return 0;
}
STAND_IN int cuCtxCreate_v2(void** context, unsigned, int d) {
  settings.current = d;
  *context = &settings;
  return 0;
}
STAND_IN int cuCtxDestroy_v2(void*) { return 0; }
STAND_IN int cuCtxSetCurrent(void*) { return 0; }
STAND_IN int cuCtxSynchronize() { return 0; }
STAND_IN int cuMemGetInfo_v2(std::size_t* freeBytes, std::size_t* total) {
  *total = settings.total[settings.current];
  *freeBytes = settings.freeSet ? settings.freeBytes : *total;
  return 0;
}
STAND_IN int cuMemAlloc_v2(unsigned long long* pointer, std::size_t bytes) {
  if (++settings.allocations == settings.failAllocation) return kOutOfMemory;
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) return kOutOfMemory;
  *pointer = reinterpret_cast<unsigned long long>(p);
  return 0;
}
STAND_IN int cuMemFree_v2(unsigned long long pointer) {
  std::free(reinterpret_cast<void*>(pointer));
  return 0;
}
STAND_IN int cuMemcpyHtoD_v2(unsigned long long to, const void* from, std::size_t bytes) {
  std::memcpy(reinterpret_cast<void*>(to), from, bytes);
  return 0;
}
STAND_IN int cuMemcpyDtoH_v2(void* to, unsigned long long from, std::size_t bytes) {
  std::memcpy(to, reinterpret_cast<const void*>(from), bytes);
  return 0;
}
STAND_IN int cuMemcpyDtoD_v2(unsigned long long to, unsigned long long from, std::size_t bytes) {
  std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<const void*>(from), bytes);
  return 0;
}
STAND_IN int cuModuleLoad(void** module, const char* path) {
  struct stat st;
  const bool found = settings.moduleFound < 0 ? stat(path, &st) == 0 : settings.moduleFound != 0;
  if (!found) return kFileNotFound;
  *module = &moduleVersion;
  return 0;
}
STAND_IN int cuModuleUnload(void*) { return 0; }
STAND_IN int cuModuleGetFunction(void** function, void* module, const char*) {
  *function = module;
  return 0;
}
STAND_IN int cuModuleGetGlobal_v2(unsigned long long* pointer, std::size_t* bytes, void*, const char* name) {
  if (std::strcmp(name, "dc_ptxVersion") != 0) return kNotFound;
  *pointer = reinterpret_cast<unsigned long long>(&moduleVersion);
  if (bytes) *bytes = sizeof moduleVersion;
  return 0;
}
STAND_IN int cuLaunchKernel(void*, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, unsigned, void*,
                            void**, void**) {
  ++settings.launches;
  return settings.launchResult;
}
STAND_IN int cuModuleLoadData(void** module, const void* image) {
  if (!image || settings.moduleFound == 0) return kInvalidValue;
  *module = &moduleVersion;
  return 0;
}
STAND_IN int cuDeviceCanAccessPeer(int* can, int d, int peer) {
  if (d < 0 || d >= settings.count || peer < 0 || peer >= settings.count) return kInvalidValue;
  *can = d != peer ? 1 : 0;
  return 0;
}
STAND_IN int cuCtxEnablePeerAccess(void*, unsigned) { return 0; }
STAND_IN int cuMemcpyPeer(unsigned long long to, void*, unsigned long long from, void*, std::size_t bytes) {
  std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<const void*>(from), bytes);
  return 0;
}
