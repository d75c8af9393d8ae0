/*
 * Lists the CUDA devices that can run a model and records the hardware chosen for the next one. A
 * GPU choice is accepted only for ordinals on the list that check_gpus leaves in the shared model
 * state, so that call has to come first; the CPU choice does not need it. A refused choice ends
 * with a device count of zero.
 */
#include "gpu_devices.h"

#include "cuda_driver.h"
#include "gpu_log.h"

namespace kivran::gpu {

void check_gpus(std::int32_t* count) {
  ExportFrame frame;
  GpuModelState& s = gpu_state();
  *count = 0;
  log_line("Interrogating CUDA enabled GPUs ...");
  cuda::Driver& drv = cuda::Driver::instance();
  int n = 0;
  cuda::Result r = drv.init(0);
  if (r == cuda::kSuccess) r = drv.device_count(&n);
  // If the driver cannot be initialised, the devices are not counted, n stays 0 and the caller
  // gets a count of 0 rather than an error.
  if (r != cuda::kSuccess) {
    log_line("Non-cudaSuccess code returned");
    log_line("Check that you have the correct NVIDIA driver installed");
  }
  if (n < 0) n = 0;
  log_line("Found %i CUDA enabled device(s)", n);
  if (n > kMaxDevices) {
    n = kMaxDevices;
    log_line("Limiting number of devices to software limit of %i", kMaxDevices);
  }
  int usable = 0;
  for (int i = 0; i < n; ++i) {
    cuda::Device dev = 0;
    int major = 0, minor = 0;
    drv.device_get(&dev, i);
    drv.device_attribute(&major, cuda::kAttrComputeMajor, dev);
    drv.device_attribute(&minor, cuda::kAttrComputeMinor, dev);
    log_line("Device %i has compute capability = %i.%i", i, major, minor);
    // Capability 1.2 is skipped, while 1.3 and 2.0 pass.
    if (major == 1 && minor < 3) {
      log_line("Double precision requires compute capability of 1.3 or higher - skipping device");
      continue;
    }
    log_line("Adding device %i to list of available CUDA devices", i);
    // The list is packed: if device 0 is skipped and device 1 kept, entry 0 holds ordinal 1.
    s.availableDevices[usable++] = i;
  }
  s.nCudaDevices = usable;
  *count = usable;
}

void set_hardware(const std::int32_t* option, const std::int32_t* nRequested, const std::int32_t* requested,
                  std::int32_t* error) {
  ExportFrame frame(error);
  GpuModelState& s = gpu_state();
  s.hardware = *option;
  // A refused choice leaves no devices, so that no model is built on a half-made list.
  struct ClearOnFailure {
    GpuModelState& s;
    std::int32_t* error;
    ~ClearOnFailure() {
      if (*error != 0) s.nDevices = 0;
    }
  } clear{s, error};
  if (s.hardware == 1) {
    log_line("Hardware option = CPU");
    s.cpuBlockSize = 256;
    s.nDevices = 1;
    return;
  }
  if (s.hardware != 2) {
    frame.fail("ERROR: unkown hardware option = %i", s.hardware);
    return;
  }
  log_line("Hardware option = GPU");
  const int n = *nRequested;
  if (n < 1) {
    frame.fail("ERROR: nDevices requested less than 1");
    return;
  }
  if (n > s.nCudaDevices) {
    frame.fail("ERROR: nDevices requested, %i, exceeds nCudaDevices, %i.", n, s.nCudaDevices);
    return;
  }
  // Set before the ordinals are checked; if one is not found, the guard above puts it back to 0.
  s.nDevices = n;
  for (int k = 0; k < n; ++k) {
    bool found = false;
    for (int j = 0; j < s.nCudaDevices && !found; ++j) found = s.availableDevices[j] == requested[k];
    if (!found) {
      frame.fail("ERROR: Requested device %i not found in available device list", requested[k]);
      return;
    }
    s.deviceIds[k] = requested[k];
    log_line("Requested device %i found in available device list", requested[k]);
  }
}

}  // namespace kivran::gpu
