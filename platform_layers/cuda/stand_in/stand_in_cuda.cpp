// A stand-in for the CUDA driver: a configurable set of devices with their compute
// capability, memory and peer access, host memory behind the device pointers (each
// allocation tagged with the device of the context that made it), copies as memcpy, and
// modules that hold whatever kernel is asked for, with their globals in host memory. A
// kernel that a test registered (a host build of its wrapper) runs at launch block by
// block; every launch is recorded. Where a host build of the module lies beside the file
// loaded (kernels.host.so for kernels.ptx), the module is a private copy of that library:
// its globals and kernels are the library's, each launch runs the library's block runner.
// A call of a given name can be made to fail at its n-th use. Without settings it offers three devices of compute capability 1.2, 1.3 and
// 7.5.
//
// A module image whose first line is "// module <name>" runs on the host build of that
// module's kernels, when one was given (standInHostKernels, or the libraries named in
// KIVRAN_CUDA_HOST_KERNELS, separated by ':'): each module then has kernels of its own,
// and before each launch its globals are copied into the host build's, so that every
// device's module runs with the constants written to it.
//
// A program run, which makes no settings of its own, takes them from its environment when
// the stand-in is loaded: KIVRAN_CUDA_STAND_IN_DEVICES lists the devices' compute
// capabilities ("7.5,7.5,7.5": three devices of 7.5, each of 8 GB).

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  bool versionSet = false;  // a host module's version global takes moduleVersion
};
Settings settings;
// The module's version global, read back through cuModuleGetGlobal.
int moduleVersion = 12300;

// One context a device: the handle a context call takes is the address of its entry.
struct ContextEntry {
  int device = 0;
  int live = 0;  // created and not destroyed
};
ContextEntry contexts[kMaxDevices];

struct ModuleEntry;
struct Kernel {
  std::string name;
  StandInKernel host = nullptr;
  ModuleEntry* module = nullptr;  // the module of a named host build's kernel
};
struct ModuleEntry {
  ModuleEntry() = default;
  ModuleEntry(const ModuleEntry&) = delete;
  ModuleEntry& operator=(const ModuleEntry&) = delete;
  ~ModuleEntry() {
    if (library) dlclose(library);
  }
  int device = 0;
  std::map<std::string, std::unique_ptr<unsigned char[]>> globals;  // 8 bytes each, zeroed
  // The private copy of the host build beside the module's file, where one was found.
  void* library = nullptr;
  // The host build named by the module's image, shared by every module of that name.
  void* host = nullptr;
  // The kernels of either kind of host build.
  std::map<std::string, std::unique_ptr<Kernel>> kernels;
};
// A host build of a module's kernels: its library and the module name it stands for.
struct HostBuild {
  void* library = nullptr;
  std::string module;
};
typedef const char* (*HostModuleName)();
typedef void* (*HostGlobal)(const char* name, std::size_t* bytes);
struct Launch {
  std::string name;
  unsigned grid[3], block[3];
};
struct Failure {
  std::string name;
  int number = 0, result = 0, calls = 0;
};
struct Extra {
  std::mutex lock;  // slab threads call the driver at once
  bool peer = true;
  int peerEnabled = 0;
  std::map<unsigned long long, int> allocationDevice;
  std::vector<std::unique_ptr<ModuleEntry>> modules;  // in load order; unloaded ones null
  int modulesLoaded = 0;
  std::map<std::string, std::unique_ptr<Kernel>> kernels;
  std::vector<Launch> launches;
  std::vector<Failure> failures;
  // The device of the context current on each thread (a map, not thread-local storage: a
  // library that is closed again leaves no thread-local block behind for a leak checker).
  std::map<std::thread::id, int> current;
  // Host builds given, kept open for the process.
  std::vector<HostBuild> hosts;
  bool hostsFromEnvironment = false;
};
Extra& extra() {
  static Extra e;
  return e;
}

// Callers hold the lock.
int device_of_current() {
  const auto& c = extra().current;
  const auto it = c.find(std::this_thread::get_id());
  return it == c.end() ? settings.current : it->second;
}
void make_current(int device) {
  std::lock_guard<std::mutex> g(extra().lock);
  extra().current[std::this_thread::get_id()] = device;
}

// The result an injected failure gives this call of that name; 0 when it goes ahead.
int injected(const char* name) {
  Extra& e = extra();
  for (Failure& f : e.failures)
    if (f.name == name && ++f.calls == f.number) return f.result;
  return 0;
}

void clear_extra() {
  Extra& e = extra();
  // Live allocations stay: a library may still hold them when a test changes settings.
  e.modules.clear();
  e.modulesLoaded = 0;
  e.launches.clear();
  e.failures.clear();
  // Kernel handles stay valid (a library may hold them); their host builds are dropped.
  for (auto& [name, kernel] : e.kernels) kernel->host = nullptr;
  e.peer = true;
  e.peerEnabled = 0;
  e.current.clear();
  for (ContextEntry& c : contexts) c = ContextEntry{};
}

// A host build added to those modules may run on; false when it is not one.
bool add_host_build(const char* path) {
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (!library) return false;
  for (const HostBuild& h : extra().hosts)
    if (h.library == library) {
      dlclose(library);  // given before: one reference kept
      return true;
    }
  auto name = reinterpret_cast<HostModuleName>(dlsym(library, "kivranHostModule"));
  if (!name || !dlsym(library, "kivranHostGlobal")) {
    dlclose(library);
    return false;
  }
  extra().hosts.push_back(HostBuild{library, name()});
  return true;
}

// The host build of the module an image names on its first line, or none. Callers hold
// the lock.
void* host_build_named_in(const void* image) {
  Extra& e = extra();
  if (!e.hostsFromEnvironment) {
    e.hostsFromEnvironment = true;
    if (const char* list = std::getenv("KIVRAN_CUDA_HOST_KERNELS")) {
      std::string paths = list;
      for (std::size_t at = 0; at <= paths.size();) {
        const std::size_t end = std::min(paths.find(':', at), paths.size());
        if (end > at) add_host_build(paths.substr(at, end - at).c_str());
        at = end + 1;
      }
    }
  }
  static const char kTag[] = "// module ";
  const char* text = static_cast<const char*>(image);
  if (std::strncmp(text, kTag, sizeof kTag - 1) != 0) return nullptr;
  const char* name = text + sizeof kTag - 1;
  const std::size_t length = std::strcspn(name, "\r\n");
  for (const HostBuild& h : e.hosts)
    if (h.module.size() == length && std::strncmp(h.module.c_str(), name, length) == 0) return h.library;
  return nullptr;
}

// Host builds run one launch at a time: their launch indices are plain globals.
std::mutex& host_launch_lock() {
  static std::mutex m;
  return m;
}

}  // namespace

#define STAND_IN_FAIL(name)                   \
  do {                                        \
    std::lock_guard<std::mutex> g(extra().lock); \
    if (const int r = injected(name)) return r; \
  } while (0)

STAND_IN void standInDevices(int count, const int* major, const int* minor, const std::size_t* totalBytes) {
  settings = Settings{};
  clear_extra();
  settings.named = true;
  settings.count = count < kMaxDevices ? count : kMaxDevices;
  for (int i = 0; i < settings.count; ++i) {
    settings.major[i] = major[i];
    settings.minor[i] = minor[i];
    settings.total[i] = totalBytes ? totalBytes[i] : std::size_t(1) << 30;
  }
}
STAND_IN int standInHostKernels(const char* path) {
  std::lock_guard<std::mutex> g(extra().lock);
  return add_host_build(path) ? 0 : -1;
}
STAND_IN void standInReset() {
  settings = Settings{};
  moduleVersion = 12300;
  clear_extra();
}
STAND_IN void standInPeerAccess(int allowed) { extra().peer = allowed != 0; }
STAND_IN int standInPeerEnabled() { return extra().peerEnabled; }
STAND_IN void standInFailCall(const char* name, int number, int result) {
  extra().failures.push_back(Failure{name, number, result, 0});
}
STAND_IN int standInLiveContexts() {
  int n = 0;
  for (const ContextEntry& c : contexts) n += c.live;
  return n;
}
STAND_IN int standInLiveAllocations(int device) {
  std::lock_guard<std::mutex> g(extra().lock);
  int n = 0;
  for (const auto& [pointer, d] : extra().allocationDevice) n += device < 0 || d == device;
  return n;
}
STAND_IN int standInAllocationDevice(unsigned long long pointer) {
  std::lock_guard<std::mutex> g(extra().lock);
  const auto& a = extra().allocationDevice;
  auto it = a.upper_bound(pointer);
  if (it == a.begin()) return -1;
  return (--it)->second;
}
STAND_IN int standInModulesLoaded() { return extra().modulesLoaded; }
STAND_IN int standInModuleGlobal(int module, const char* name, void* to, std::size_t bytes) {
  std::lock_guard<std::mutex> g(extra().lock);
  auto& ms = extra().modules;
  if (module < 0 || module >= static_cast<int>(ms.size()) || !ms[static_cast<std::size_t>(module)]) return -1;
  if (void* library = ms[static_cast<std::size_t>(module)]->library) {
    const void* global = dlsym(library, name);
    if (!global) return -1;
    std::memcpy(to, global, bytes < 8 ? bytes : 8);
    return ms[static_cast<std::size_t>(module)]->device;
  }
  auto& globals = ms[static_cast<std::size_t>(module)]->globals;
  auto it = globals.find(name);
  if (it == globals.end()) return -1;
  std::memcpy(to, it->second.get(), bytes < 8 ? bytes : 8);
  return ms[static_cast<std::size_t>(module)]->device;
}
STAND_IN void standInRegisterKernel(const char* name, StandInKernel host) {
  auto& k = extra().kernels[name];
  if (!k) k = std::make_unique<Kernel>();
  k->name = name;
  k->host = host;
}
STAND_IN int standInLaunchCount() { return static_cast<int>(extra().launches.size()); }
STAND_IN int standInLaunch(int i, char* name, int length, unsigned* grid, unsigned* block) {
  const auto& l = extra().launches;
  if (i < 0 || i >= static_cast<int>(l.size())) return -1;
  std::snprintf(name, static_cast<std::size_t>(length), "%s", l[static_cast<std::size_t>(i)].name.c_str());
  for (int d = 0; d < 3; ++d) {
    grid[d] = l[static_cast<std::size_t>(i)].grid[d];
    block[d] = l[static_cast<std::size_t>(i)].block[d];
  }
  return 0;
}
STAND_IN void standInFreeMemory(std::size_t bytes) {
  settings.freeBytes = bytes;
  settings.freeSet = true;
}
STAND_IN void standInInit(int result) { settings.initResult = result; }
STAND_IN void standInModule(int found, int version) {
  settings.moduleFound = found;
  settings.versionSet = true;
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
  STAND_IN_FAIL("cuCtxCreate_v2");
  if (d < 0 || d >= settings.count) return kInvalidValue;
  settings.current = d;
  make_current(d);
  contexts[d].device = d;
  contexts[d].live += 1;
  *context = &contexts[d];
  return 0;
}
STAND_IN int cuCtxDestroy_v2(void* context) {
  STAND_IN_FAIL("cuCtxDestroy_v2");
  auto* c = static_cast<ContextEntry*>(context);
  if (c < contexts || c >= contexts + kMaxDevices || c->live == 0) return kInvalidValue;
  c->live -= 1;
  return 0;
}
STAND_IN int cuCtxSetCurrent(void* context) {
  STAND_IN_FAIL("cuCtxSetCurrent");
  auto* c = static_cast<ContextEntry*>(context);
  if (c >= contexts && c < contexts + kMaxDevices) make_current(c->device);
  return 0;
}
STAND_IN int cuCtxSynchronize() {
  STAND_IN_FAIL("cuCtxSynchronize");
  return 0;
}
STAND_IN int cuDeviceCanAccessPeer(int* can, int d, int peer) {
  STAND_IN_FAIL("cuDeviceCanAccessPeer");
  if (d < 0 || d >= settings.count || peer < 0 || peer >= settings.count) return kInvalidValue;
  *can = extra().peer && d != peer ? 1 : 0;
  return 0;
}
STAND_IN int cuCtxEnablePeerAccess(void*, unsigned) {
  STAND_IN_FAIL("cuCtxEnablePeerAccess");
  if (!extra().peer) return kInvalidValue;
  ++extra().peerEnabled;
  return 0;
}
STAND_IN int cuMemcpyPeer(unsigned long long to, void*, unsigned long long from, void*, std::size_t bytes) {
  STAND_IN_FAIL("cuMemcpyPeer");
  std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<const void*>(from), bytes);
  return 0;
}
STAND_IN int cuMemGetInfo_v2(std::size_t* freeBytes, std::size_t* total) {
  STAND_IN_FAIL("cuMemGetInfo_v2");
  std::lock_guard<std::mutex> g(extra().lock);
  *total = settings.total[device_of_current()];
  *freeBytes = settings.freeSet ? settings.freeBytes : *total;
  return 0;
}
STAND_IN int cuMemAlloc_v2(unsigned long long* pointer, std::size_t bytes) {
  STAND_IN_FAIL("cuMemAlloc_v2");
  std::lock_guard<std::mutex> g(extra().lock);
  if (++settings.allocations == settings.failAllocation) return kOutOfMemory;
  void* p = std::calloc(bytes ? bytes : 1, 1);
  if (!p) return kOutOfMemory;
  *pointer = reinterpret_cast<unsigned long long>(p);
  extra().allocationDevice[*pointer] = device_of_current();
  return 0;
}
STAND_IN int cuMemFree_v2(unsigned long long pointer) {
  STAND_IN_FAIL("cuMemFree_v2");
  std::lock_guard<std::mutex> g(extra().lock);
  // Memory a test's earlier settings left live was freed with them.
  if (extra().allocationDevice.erase(pointer) == 0) return kInvalidValue;
  std::free(reinterpret_cast<void*>(pointer));
  return 0;
}
STAND_IN int cuMemcpyHtoD_v2(unsigned long long to, const void* from, std::size_t bytes) {
  STAND_IN_FAIL("cuMemcpyHtoD_v2");
  std::memcpy(reinterpret_cast<void*>(to), from, bytes);
  return 0;
}
STAND_IN int cuMemcpyDtoH_v2(void* to, unsigned long long from, std::size_t bytes) {
  STAND_IN_FAIL("cuMemcpyDtoH_v2");
  std::memcpy(to, reinterpret_cast<const void*>(from), bytes);
  return 0;
}
STAND_IN int cuMemcpyDtoD_v2(unsigned long long to, unsigned long long from, std::size_t bytes) {
  STAND_IN_FAIL("cuMemcpyDtoD_v2");
  std::memmove(reinterpret_cast<void*>(to), reinterpret_cast<const void*>(from), bytes);
  return 0;
}
namespace {
// The host build beside a module file: its name with ".host.so" for ".ptx".
std::string host_build_of(const char* path) {
  std::string p = path;
  const std::size_t n = p.size();
  if (n < 4 || p.compare(n - 4, 4, ".ptx") != 0) return std::string();
  return p.substr(0, n - 4) + ".host.so";
}

// A private copy of the host build (the library's globals are the module's: every load
// needs its own), opened and its file removed again; null when it cannot be made.
void* open_host_copy(const std::string& library) {
  std::FILE* from = std::fopen(library.c_str(), "rb");
  if (!from) return nullptr;
  char name[] = "/tmp/kivran_stand_in_module_XXXXXX";
  const int fd = mkstemp(name);
  std::FILE* to = fd >= 0 ? fdopen(fd, "wb") : nullptr;
  bool ok = to != nullptr;
  char buffer[65536];
  for (std::size_t got; ok && (got = std::fread(buffer, 1, sizeof buffer, from)) > 0;)
    ok = std::fwrite(buffer, 1, got, to) == got;
  std::fclose(from);
  if (to) ok = std::fclose(to) == 0 && ok;
  else if (fd >= 0) close(fd);
  void* handle = ok ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (fd >= 0) unlink(name);
  return handle;
}

// A loaded module: its globals live in the module entry, created zeroed when first
// asked for ("dc_ptxVersion" holds the version the settings give), or in the private copy
// of its host build; a module loaded from an image that names its module runs on that
// module's shared host build.
int load_module(void** module, const void* image = nullptr, const std::string& hostBuild = std::string()) {
  void* library = hostBuild.empty() ? nullptr : open_host_copy(hostBuild);
  if (!hostBuild.empty() && !library) return kInvalidValue;
  std::lock_guard<std::mutex> g(extra().lock);
  auto entry = std::make_unique<ModuleEntry>();
  entry->library = library;
  if (library && settings.versionSet)
    if (auto* version = static_cast<int*>(dlsym(library, "dc_ptxVersion"))) *version = moduleVersion;
  entry->device = device_of_current();
  if (image) entry->host = host_build_named_in(image);
  *module = entry.get();
  extra().modules.push_back(std::move(entry));
  ++extra().modulesLoaded;
  return 0;
}
}  // namespace

STAND_IN int cuModuleLoad(void** module, const char* path) {
  STAND_IN_FAIL("cuModuleLoad");
  struct stat st;
  const std::string host = host_build_of(path);
  const bool hostFound = !host.empty() && stat(host.c_str(), &st) == 0;
  // A build without the device compiler has the host build alone.
  const bool found =
      settings.moduleFound < 0 ? stat(path, &st) == 0 || hostFound : settings.moduleFound != 0;
  if (!found) return kFileNotFound;
  return load_module(module, nullptr, hostFound ? host : std::string());
}
STAND_IN int cuModuleLoadData(void** module, const void* image) {
  STAND_IN_FAIL("cuModuleLoadData");
  if (!image || (settings.moduleFound == 0)) return kInvalidValue;
  return load_module(module, image);
}
STAND_IN int cuModuleUnload(void* module) {
  STAND_IN_FAIL("cuModuleUnload");
  std::lock_guard<std::mutex> g(extra().lock);
  for (auto& m : extra().modules)
    if (m.get() == module) {
      m.reset();
      return 0;
    }
  return 0;  // the default module of the older tests
}
STAND_IN int cuModuleGetFunction(void** function, void* module, const char* name) {
  STAND_IN_FAIL("cuModuleGetFunction");
  std::lock_guard<std::mutex> g(extra().lock);
  for (auto& m : extra().modules)
    if (m.get() == module && m->library) {
      // The host build's kernel, or a kernel that only records its launches.
      auto& k = m->kernels[name];
      if (!k) {
        k = std::make_unique<Kernel>();
        k->name = name;
        using Lookup = void* (*)(const char*);
        if (auto lookup = reinterpret_cast<Lookup>(dlsym(m->library, "standInHostKernel")))
          k->host = reinterpret_cast<StandInKernel>(lookup(name));
      }
      *function = k.get();
      return 0;
    }
  for (auto& m : extra().modules)
    if (m.get() == module && m->host) {
      // A kernel of a host build's module: its own handle, or not found when the build
      // lacks it, as a module without that kernel would.
      auto& own = m->kernels[name];
      if (!own) {
        const std::string entry = std::string("kivranHost_") + name;
        auto host = reinterpret_cast<StandInKernel>(dlsym(m->host, entry.c_str()));
        if (!host) {
          m->kernels.erase(name);
          return kNotFound;
        }
        own = std::make_unique<Kernel>();
        own->name = name;
        own->host = host;
        own->module = m.get();
      }
      *function = own.get();
      return 0;
    }
  auto& k = extra().kernels[name];
  if (!k) {
    k = std::make_unique<Kernel>();
    k->name = name;
  }
  *function = k.get();
  return 0;
}
STAND_IN int cuModuleGetGlobal_v2(unsigned long long* pointer, std::size_t* bytes, void* module, const char* name) {
  STAND_IN_FAIL("cuModuleGetGlobal_v2");
  std::lock_guard<std::mutex> g(extra().lock);
  ModuleEntry* entry = nullptr;
  for (auto& m : extra().modules)
    if (m.get() == module) entry = m.get();
  if (!entry) {
    // A module of the older settings: the version global only.
    if (std::strcmp(name, "dc_ptxVersion") != 0) return kNotFound;
    *pointer = reinterpret_cast<unsigned long long>(&moduleVersion);
    if (bytes) *bytes = sizeof moduleVersion;
    return 0;
  }
  if (std::strncmp(name, "dc_", 3) != 0) return kNotFound;
  if (entry->library) {
    void* global = dlsym(entry->library, name);
    if (!global) return kNotFound;
    *pointer = reinterpret_cast<unsigned long long>(global);
    if (bytes) *bytes = 8;
    return 0;
  }
  auto& slot = entry->globals[name];
  if (!slot) {
    slot.reset(new unsigned char[8]());
    if (std::strcmp(name, "dc_ptxVersion") == 0) std::memcpy(slot.get(), &moduleVersion, sizeof moduleVersion);
  }
  *pointer = reinterpret_cast<unsigned long long>(slot.get());
  if (bytes) *bytes = 8;
  return 0;
}
STAND_IN int cuLaunchKernel(void* function, unsigned gx, unsigned gy, unsigned gz, unsigned bx, unsigned by,
                            unsigned bz, unsigned, void*, void** arguments, void**) {
  STAND_IN_FAIL("cuLaunchKernel");
  auto* k = static_cast<Kernel*>(function);
  {
    std::lock_guard<std::mutex> g(extra().lock);
    ++settings.launches;
    extra().launches.push_back(Launch{k ? k->name : std::string(), {gx, gy, gz}, {bx, by, bz}});
  }
  if (settings.launchResult != 0) return settings.launchResult;
  std::unique_lock<std::mutex> hostLaunch;
  if (k && k->module) {
    // The module's globals as the library wrote them, into the host build's.
    hostLaunch = std::unique_lock<std::mutex>(host_launch_lock());
    auto global = reinterpret_cast<HostGlobal>(dlsym(k->module->host, "kivranHostGlobal"));
    for (const auto& [name, slot] : k->module->globals) {
      std::size_t bytes = 0;
      if (void* to = global(name.c_str(), &bytes)) std::memcpy(to, slot.get(), bytes < 8 ? bytes : 8);
    }
  }
  if (k && k->host) {
    const unsigned grid[3] = {gx, gy, gz}, block[3] = {bx, by, bz};
    for (unsigned z = 0; z < gz; ++z)
      for (unsigned y = 0; y < gy; ++y)
        for (unsigned x = 0; x < gx; ++x) {
          const unsigned at[3] = {x, y, z};
          k->host(grid, block, at, arguments);
        }
  }
  return 0;
}

namespace {

// The settings a program run's environment gives; false where it gives none.
bool settings_from_environment() {
  const char* list = std::getenv("KIVRAN_CUDA_STAND_IN_DEVICES");
  if (list && *list) {
    int major[kMaxDevices], minor[kMaxDevices];
    std::size_t total[kMaxDevices];
    int n = 0;
    for (const char* at = list; *at && n < kMaxDevices;) {
      int a = 0, b = 0, used = 0;
      if (std::sscanf(at, " %d.%d%n", &a, &b, &used) != 2) break;
      major[n] = a, minor[n] = b, total[n] = std::size_t(8) << 30;
      ++n;
      at += used;
      while (*at == ',' || *at == ' ') ++at;
    }
    standInDevices(n, major, minor, total);
  }
  return list && *list;
}
[[maybe_unused]] const bool kEnvironmentSettings = settings_from_environment();

}  // namespace
