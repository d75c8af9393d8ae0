#include "gpu_state.h"

#include <cstdlib>
#include <cstring>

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
  release_model_memory();
  solvers::close_log(gpu_state().log);
  gpu_state() = GpuModelState{};
});
}  // namespace

void fail_allocation_for_test(int number) { gpu_state().failAllocation = number; }

void* hardware_malloc(std::size_t bytes) {
  GpuModelState& s = gpu_state();
  if (s.failAllocation > 0 && --s.failAllocation == 0) return nullptr;
  void* p = s.hardware == 1 ? std::calloc(bytes ? bytes : 1, 1) : nullptr;
  if (p) ++s.liveAllocations;
  return p;
}

void hardware_free(void* handle) {
  if (!handle) return;
  std::free(handle);
  --gpu_state().liveAllocations;
}

void copy_to_device(void* to, const void* from, std::size_t bytes) {
  if (bytes) std::memcpy(to, from, bytes);
}

void copy_to_host(void* to, const void* from, std::size_t bytes) {
  if (bytes) std::memcpy(to, from, bytes);
}

}  // namespace kivran::gpu
