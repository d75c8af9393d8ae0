/*
 * Gives the library its one model state and hands out the memory its fields live in. Allocation,
 * release and copies each look up hardwareInUse when called, taking the heap for 1 and a device
 * for 2. A handle therefore has to be released and copied under the same setting that allocated
 * it. Live handles are counted on the way in and out, and a countdown can make a chosen allocation
 * fail.
 */
#include "gpu_state.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cuda_driver.h"
#include "gpu_model.h"
#include "kivran/module_reset.h"

namespace kivran::gpu {

GpuModelState::GpuModelState() {
  for (auto& g : gridSize) g[0] = g[1] = g[2] = 1;
}

GpuModelState& gpu_state() {
  static GpuModelState state;
  return state;
}

namespace {
// A test's model must not find the log, the hardware or the fields of the one before.
[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  // The release comes first: hardware_free picks heap or device from hardwareInUse, which the
  // assignment below sets back to 0 along with the handles.
  release_model_memory();
  solvers::close_log(gpu_state().log);
  gpu_state() = GpuModelState{};
});
}  // namespace

void fail_allocation_for_test(int number) { gpu_state().failAllocation = number; }

namespace {
cuda::DevicePtr dev(const void* handle) { return reinterpret_cast<cuda::DevicePtr>(handle); }
}  // namespace

void* hardware_malloc(std::size_t bytes) {
  GpuModelState& s = gpu_state();
  // Counts down to the failing call: set to 3, two calls pass and the third returns null. At 0 the
  // countdown is off again.
  if (s.failAllocation > 0 && --s.failAllocation == 0) return nullptr;
  void* p = nullptr;
  if (s.hardwareInUse == 1) {
    // Zero bytes become one, so an empty field still gets a handle of its own and null keeps
    // meaning failure.
    p = std::calloc(bytes ? bytes : 1, 1);
  } else if (s.hardwareInUse == 2) {
    cuda::Driver& drv = cuda::Driver::instance();
    cuda::DevicePtr d = 0;
    if (drv.memory_allocate(&d, bytes ? bytes : 1) == cuda::kSuccess && d) {
      // Device memory starts as it was left: cleared through a zero block, as a heap field is.
      static const unsigned char kZeros[65536] = {};
      // Clearing 150000 bytes takes copies of 65536, 65536 and 18928. A failed copy stops the
      // loop, and the block is given back instead of being returned half cleared.
      bool ok = true;
      for (std::size_t at = 0; at < bytes && ok; at += sizeof kZeros)
        ok = drv.copy_to_device(d + at, kZeros, std::min(sizeof kZeros, bytes - at)) == cuda::kSuccess;
      if (ok)
        p = reinterpret_cast<void*>(d);
      else
        drv.memory_free(d);
    }
  }
  if (p) ++s.liveAllocations;
  return p;
}

void hardware_free(void* handle) {
  if (!handle) return;
  if (gpu_state().hardwareInUse == 2)
    cuda::Driver::instance().memory_free(dev(handle));
  else
    std::free(handle);
  --gpu_state().liveAllocations;
}

void copy_to_device(void* to, const void* from, std::size_t bytes) {
  if (!bytes) return;
  if (gpu_state().hardwareInUse == 2)
    cuda::Driver::instance().copy_to_device(dev(to), from, bytes);
  else
    std::memcpy(to, from, bytes);
}

void copy_to_host(void* to, const void* from, std::size_t bytes) {
  if (!bytes) return;
  if (gpu_state().hardwareInUse == 2)
    cuda::Driver::instance().copy_to_host(to, dev(from), bytes);
  else
    std::memcpy(to, from, bytes);
}

void copy_on_device(void* to, const void* from, std::size_t bytes) {
  if (!bytes) return;
  if (gpu_state().hardwareInUse == 2)
    cuda::Driver::instance().copy_on_device(dev(to), dev(from), bytes);
  else
    std::memcpy(to, from, bytes);
}

}  // namespace kivran::gpu
