#pragma once
// The CUDA devices the library may use and the hardware of the next model.

#include <cstdint>

namespace kivran::gpu {

// Asks the driver for its devices and lists those of compute capability 1.3 or higher (at
// most 16); their number goes to *count.
void check_gpus(std::int32_t* count);
// 1 CPU (one slab), 2 GPU on the requested devices (ordinals among those listed).
void set_hardware(const std::int32_t* option, const std::int32_t* nRequested, const std::int32_t* requested,
                  std::int32_t* error);

}  // namespace kivran::gpu
