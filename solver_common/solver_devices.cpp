/*
 * Goes from driver initialisation through version and device count to each device's name and
 * compute capability, logging as it goes. Devices that pass the capability test fill two parallel
 * arrays. Only a failed initialisation ends the listing early; later calls go through checked,
 * which prints at most, so the loop works with whatever its variables then hold.
 */
#include "solver_devices.h"

namespace kivran::solvers {

cuda::Result checked(cuda::Result code, const char* source, int site) {
  if (code != cuda::kSuccess && source)
    std::printf("CUDA Driver API error = %04d from file <%s>, line %i.\n", code, source, site);
  return code;
}

int list_cuda_devices(LogChannel& log, int capacity, int* ordinals, cuda::Device* handles, int driverError,
                      const char* source) {
  log_to(log, "Interrogating CUDA enabled GPUs ...");
  log_to(log,
         "    (If these are the last lines in the .velix.klf log file then the\n"
         "     NVidia driver libraries could not be found on the system path.\n"
         "     Please check that you have the correct NVIDIA driver installed.)");
  cuda::Driver& drv = cuda::Driver::instance();
  if (drv.init(0) != cuda::kSuccess) {
    log_to(log, "ERROR %i: Non-CUDA_SUCCESS code returned", driverError);
    log_to(log, "Check that you have the correct NVIDIA driver installed");
    return 0;
  }
  int version = 0, n = 0, listed = 0;
  checked(drv.driver_version(&version), source, 1);
  log_to(log, "CUDA driver version = %i", version);
  checked(drv.device_count(&n), source, 2);
  log_to(log, "Found %i CUDA enabled device(s)", n);
  for (int i = 0; i < n; ++i) {
    // Declared inside the loop, so a failed query cannot show the previous device's name or
    // capability.
    cuda::Device dev = 0;
    char name[256] = {0};
    int major = 0, minor = 0;
    checked(drv.device_get(&dev, i), source, 3);
    checked(drv.device_name(name, 256, dev), source, 4);
    checked(drv.device_attribute(&major, cuda::kAttrComputeMajor, dev), source, 5);
    checked(drv.device_attribute(&minor, cuda::kAttrComputeMinor, dev), source, 6);
    log_to(log, "Device %i, %s, has compute capability = %i.%i", i, name, major, minor);
    const int needMinor = kDoublePrecision ? 3 : 2;
    // Minor counts only under major 1: capability 1.2 passes in single precision and is skipped in
    // double, while 2.0 passes in both.
    if (major == 1 && minor < needMinor) {
      log_to(log, kDoublePrecision ? "Double precision requires compute capability of 1.3 or higher - skipping device"
                                : "Compute capability of 1.2 or higher is required - skipping device");
    } else if (listed == capacity) {
      log_to(log, "Maximum number of devices reached, device %i not added", i);
    } else {
      log_to(log, "Adding device %i to list of available CUDA devices", i);
      // Slots follow listed, not i, which keeps the arrays dense: with device 0 skipped, device 1
      // lands in slot 0 with ordinal 1.
      ordinals[listed] = i;
      handles[listed] = dev;
      ++listed;
    }
  }
  return listed;
}

}  // namespace kivran::solvers
