/*
 * Drives the slabs of a model through the CUDA driver, keeping each slab's context, module,
 * kernels and constant addresses in the shared model state. A slab is opened first, then its
 * module is loaded into that context and every kernel and constant is looked up by name;
 * publishing constants and launching kernels use the handles found there. Between steps, halo rows
 * pass from slab to slab through a host buffer. Closing releases the handles and resets the
 * entries.
 */
#include "gpu_device.h"

#include <cstddef>
#include <cstring>

#include "cuda_driver.h"

namespace kivran::gpu {

namespace {

cuda::Driver& driver() { return cuda::Driver::instance(); }

// Built from the same list as the Kernel enum, so a kernel's enum value is also the index of its
// name here and of its handle in a slab's kernels.
constexpr const char* kKernelNames[] = {
#define GPU_KERNEL_NAME(name) #name,
    GPU_DEVICE_KERNELS(GPU_KERNEL_NAME)
#undef GPU_KERNEL_NAME
};

// Each constant's name, and where its value lies in a slab's DeviceConstants.
struct ConstantSlot {
  const char* name;
  std::size_t offset, bytes;
};
// X(g), for example, becomes the name "dc_g" with the offset and size of DeviceConstants::g. A
// listed name therefore has to be a member of that struct, or this does not compile.
constexpr ConstantSlot kConstants[] = {
#define GPU_CONSTANT_SLOT(member) \
  {"dc_" #member, offsetof(DeviceConstants, member), sizeof(DeviceConstants::member)},
    GPU_DEVICE_CONSTANTS(GPU_CONSTANT_SLOT)
#undef GPU_CONSTANT_SLOT
};
constexpr int kConstantCount = static_cast<int>(sizeof kConstants / sizeof kConstants[0]);
static_assert(kConstantCount <= kConstantSlots);

// Whole megabytes, rounded down, for the log only; the memory check compares bytes.
inline unsigned long long mb(std::size_t bytes) { return static_cast<unsigned long long>(bytes / 1048576); }

}  // namespace

void select_device(int d) {
  const GpuModelState& s = gpu_state();
  if (s.hardwareInUse == 2 && s.device[d].context) driver().context_set_current(s.device[d].context);
}

bool open_slab_device(int d, ExportFrame& frame) {
  GpuModelState& s = gpu_state();
  const int id = s.deviceIds[d];
  log_line("Selecting deviceId %i", id);
  cuda::Device device = 0;
  cuda::Context context = nullptr;
  if (driver().device_get(&device, id) != cuda::kSuccess ||
      driver().context_create(&context, 0, device) != cuda::kSuccess || !context)
    return frame.fail("ERROR: Cannot select device %i for unknown reason", id);
  // Stored before the memory check, so that close_devices can destroy the context even when the
  // slab is refused below.
  s.device[d].context = context;
  log_line("Device %i selected", id);
  std::size_t freeBytes = 0, totalBytes = 0;
  // A failed query does not refuse the device; only the memory check is skipped.
  if (driver().memory_info(&freeBytes, &totalBytes) != cuda::kSuccess) {
    log_line("Warning: Call to cudaMemGetInfo has failed.");
    log_line("Skipping model memory requirements check.");
    return true;
  }
  log_line("Device %i total GPU memory = %llu Mb, free memory = %llu Mb", id, mb(totalBytes), mb(freeBytes));
  // Widened before multiplying, since the product can pass 32 bits: 50 million cells at 100 bytes
  // each need 5,000,000,000 bytes.
  const std::size_t required = static_cast<std::size_t>(s.nCellsExternal[d]) * s.memoryPerCell;
  log_line("Required memory = %llu Mb", mb(required));
  if (required <= freeBytes) return true;
  frame.fail("ERROR: Required memory exceeds available GPU memory");
  const bool maxima = (s.switches & kStoreMaxima) != 0;
  if (maxima || s.temporalScheme > 1) {
    log_line("Memory requirements may be reduced by:");
    if (s.temporalScheme > 1) log_line("   - reducing temporal scheme order");
    if (maxima) log_line("   - not storing maximum fields");
  }
  log_line("Memory requirements may be halved by changing to single precision");
  return false;
}

bool load_slab_module(int d, ExportFrame& frame) {
  GpuModelState& s = gpu_state();
  GpuModelState::SlabDevice& sd = s.device[d];
  select_device(d);
  cuda::Module module = nullptr;
  const cuda::Result r = driver().module_load_data(&module, kivran_gpu_module_image);
  if (r != cuda::kSuccess || !module)
    return frame.fail("ERROR: The device code of this library cannot be loaded on device %i (CUDA driver error %i)",
                      s.deviceIds[d], r);
  // Stored before the lookups, so that close_devices also unloads a module whose lookup fails.
  sd.module = module;
  for (int k = 0; k < kKernelCount; ++k) {
    cuda::Function f = nullptr;
    if (driver().module_function(&f, module, kKernelNames[k]) != cuda::kSuccess || !f)
      return frame.fail("ERROR: Device kernel %s is not in the device code of this library", kKernelNames[k]);
    sd.kernels[k] = f;
  }
  for (int c = 0; c < kConstantCount; ++c) {
    cuda::DevicePtr p = 0;
    std::size_t bytes = 0;
    // A device symbol smaller than the host member is refused, because publish_constants copies
    // the member's full size and would write past it.
    if (driver().module_global(&p, &bytes, module, kConstants[c].name) != cuda::kSuccess || !p ||
        bytes < kConstants[c].bytes)
      return frame.fail("ERROR: Device constant %s is not in the device code of this library", kConstants[c].name);
    sd.constants[c] = p;
  }
  return true;
}

void publish_constants(int d) {
  GpuModelState& s = gpu_state();
  // Does nothing on CPU hardware or before the module is loaded, so the setters can call it
  // without checking.
  if (s.hardwareInUse != 2 || !s.device[d].module) return;
  select_device(d);
  const auto* from = reinterpret_cast<const unsigned char*>(&s.dc[d]);
  for (int c = 0; c < kConstantCount; ++c)
    driver().copy_to_device(s.device[d].constants[c], from + kConstants[c].offset, kConstants[c].bytes);
}

void close_devices() {
  GpuModelState& s = gpu_state();
  // Walks every entry, not just the first nDevices, as set_hardware may have changed that count.
  // The module is unloaded with its context current, before the context is destroyed.
  for (GpuModelState::SlabDevice& sd : s.device) {
    if (sd.context) {
      driver().context_set_current(sd.context);
      if (sd.module) driver().module_unload(sd.module);
      driver().context_destroy(sd.context);
    }
    // Clearing the handles makes a second call harmless and stops publish_constants from using
    // them.
    sd = GpuModelState::SlabDevice{};
  }
}

void launch(int d, Kernel kernel, bool singleBlock, void** arguments) {
  const GpuModelState& s = gpu_state();
  const GpuModelState::SlabDevice& sd = s.device[d];
  driver().context_set_current(sd.context);
  const unsigned* g = s.gridSize[d];
  const unsigned one[3] = {1, 1, 1};
  if (singleBlock) g = one;
  // A launch that cannot be made is not reported: the step's evaluation reads what the
  // kernels left.
  driver().launch(sd.kernels[kernel], g[0], g[1], g[2], s.blockSize[0], s.blockSize[1], s.blockSize[2], 0, nullptr,
                  arguments, nullptr);
}

void exchange_device_halos() {
  GpuModelState& s = gpu_state();
  if (s.hardwareInUse != 2 || s.nDevices < 2) return;
  // Two rows a side: second-order faces of a slab's first and last owned rows read two
  // rows beyond them, so with one row a slab's edge would differ from the one-slab model.
  const std::size_t row = sizeof(real) * static_cast<std::size_t>(s.nyPadded), rows = 2 * row;
  // One buffer serves every transfer, so each read must be written out before the next read
  // overwrites it.
  unsigned char* staging = s.stagingBuffer.data();
  for (int d = 0; d + 1 < s.nDevices; ++d) {
    // With 10 external rows, the low slab's last owned rows are 6 and 7 and its halo is 8 and 9.
    // Rows 6 and 7 go to the high slab's rows 0 and 1, and the high slab's first owned rows, 2 and
    // 3, come back to 8 and 9.
    const std::size_t lowLast = static_cast<std::size_t>(s.nxExternal_[d] - 4) * row;   // its last two owned rows
    const std::size_t lowHalo = static_cast<std::size_t>(s.nxExternal_[d] - 2) * row;   // the two rows past them
    for (Field f : {fh, fu, fv}) {
      void* low = s.fields[d][f];
      void* high = s.fields[d + 1][f];
      copy_to_host(staging, at_byte(low, lowLast), rows);
      copy_to_device(high, staging, rows);
      copy_to_host(staging, at_byte(high, 2 * row), rows);
      copy_to_device(at_byte(low, lowHalo), staging, rows);
    }
  }
}

}  // namespace kivran::gpu
