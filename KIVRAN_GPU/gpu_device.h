#pragma once
// The slabs of a model on GPU hardware: each one's context on its device, the library's
// device code loaded into it from the image the library carries, its kernels and
// constants, the launches of the kernels and the exchange of halo rows between slabs.

#include <cstddef>

#include "gpu_constants.h"
#include "gpu_log.h"
#include "gpu_state.h"

namespace kivran::gpu {

enum Kernel : int {
#define GPU_KERNEL_ID(name) k_##name,
  GPU_DEVICE_KERNELS(GPU_KERNEL_ID)
#undef GPU_KERNEL_ID
  kKernelCount
};
static_assert(kKernelCount <= kKernelSlots);

// The device code this library carries: its PTX behind a first line that names the module,
// ended by a zero byte (a build without the CUDA compiler carries the first line alone).
extern "C" const char kivran_gpu_module_image[];

// Makes slab d's context current (GPU hardware; nothing on CPU hardware).
void select_device(int d);
// Step 5 of initialisation on GPU hardware: slab d's device selected (its context made)
// and its memory checked against the model's need; false (the line logged) on a refusal.
bool open_slab_device(int d, ExportFrame& frame);
// Slab d's device code loaded, its kernels and constants looked up; false on a failure.
bool load_slab_module(int d, ExportFrame& frame);
// Slab d's constants (its DeviceConstants) written to its device.
void publish_constants(int d);
// Every slab's device code unloaded and context destroyed.
void close_devices();

// A launch of a kernel on slab d with the kernel's arguments: over the slab's grid of
// 16 x 16 blocks, or as one block for the point-list kernels.
void launch(int d, Kernel kernel, bool singleBlock, void** arguments);
template <class... A>
void launch_slab(int d, Kernel kernel, A... a) {
  void* arguments[] = {&a..., nullptr};
  launch(d, kernel, false, arguments);
}
template <class... A>
void launch_points(int d, Kernel kernel, A... a) {
  void* arguments[] = {&a..., nullptr};
  launch(d, kernel, true, arguments);
}
inline bool on_devices() { return gpu_state().hardwareInUse == 2; }

// The two rows next to each slab's owned rows, on both sides, refreshed with h, u and v from
// the neighbouring slab's owned rows (GPU hardware with two slabs or more; else nothing).
void exchange_device_halos();

}  // namespace kivran::gpu
