#pragma once
// A model's life: initialisation from the two option arrays (checks and echo, the slab
// split, the memory check, the fields of every slab with their starting values and the host
// layers), the moves between host layers and slabs, and the release.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "gpu_state.h"

namespace kivran::gpu {

inline constexpr int kIntegerOptions = 23;
inline constexpr int kRealOptions = 14;

void initialise_model(const std::int32_t* integerOptions, const real* realOptions, std::int32_t* error);
// Frees every field, host layer and input table of the model; what is none is skipped.
void release_model_memory();
void finalise();

// Bytes a model needs per slab cell on a device: its fields by the options it was given.
std::size_t memory_per_cell(const GpuModelState& s);

// Logs a line that holds one %i, the slab number (kept apart so callers pass literals).
void log_slab_line(const char* line, int d);

class ExportFrame;
// A slab's allocation refused: "ERROR: Memory allocation failure - <what>", and the model's
// memory released.
void fail_allocation(ExportFrame& frame, const char* what);
// A feature given once by its count of points: refused when its switch is on already
// ("ERROR: <what> already specified") or the count is below 1 ("ERROR: <count> must be
// > 0"); else its switch turned on.
bool switch_on_once(ExportFrame& frame, std::uint32_t bit, const char* what, const char* count_name, int count);

// Host rows of ny entries to slab rows of nyPadded, the padding zero (rows below 1: nothing).
template <class T>
void pack_rows(const T* hostRows, T* slabRows, int rows, int ny, int nyPadded) {
  for (int r = 0; r < rows; ++r) {
    const T* from = hostRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(ny);
    T* to = slabRows + static_cast<std::size_t>(r) * static_cast<std::size_t>(nyPadded);
    std::memcpy(to, from, sizeof(T) * static_cast<std::size_t>(ny));
    for (int y = ny; y < nyPadded; ++y) to[y] = T{};
  }
}

// A host layer (nCells entries) into the field of slab d: its stored rows through the
// staging buffer.
template <class T>
void upload_to_slab(int d, Field f, const T* layer) {
  GpuModelState& s = gpu_state();
  T* staging = reinterpret_cast<T*>(s.stagingBuffer.data());
  pack_rows(layer + static_cast<std::size_t>(s.deviceExternalOffset_[d]) * static_cast<std::size_t>(s.ny),
            staging, s.nxExternal_[d], s.ny, s.nyPadded);
  copy_to_device(s.fields[d][f], staging, sizeof(T) * static_cast<std::size_t>(s.nCellsExternal[d]));
}

// The owned rows of a slab field (by its handle) back into a host layer; border rows and
// padding stay.
template <class T>
void download_from_slab_handle(int d, const void* handle, T* layer) {
  GpuModelState& s = gpu_state();
  T* staging = reinterpret_cast<T*>(s.stagingBuffer.data());
  copy_to_host(staging, handle, sizeof(T) * static_cast<std::size_t>(s.nCellsExternal[d]));
  for (int r = 2; r < s.nxInternal_[d] + 2; ++r)
    std::memcpy(layer + static_cast<std::size_t>(s.deviceExternalOffset_[d] + r) * static_cast<std::size_t>(s.ny),
                staging + static_cast<std::size_t>(r) * static_cast<std::size_t>(s.nyPadded),
                sizeof(T) * static_cast<std::size_t>(s.ny));
}
template <class T>
void download_from_slab(int d, Field f, T* layer) {
  download_from_slab_handle(d, gpu_state().fields[d][f], layer);
}

// A whole layer to every slab, each copy announced with the slab number in `line`.
template <class T>
void upload_layer(Field f, const T* layer, const char* line) {
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) {
    log_slab_line(line, d);
    upload_to_slab(d, f, layer);
  }
}


// A fixed-size device table (types, boundary data) copied whole from the host.
void upload_table(int d, Field f, const void* from, std::size_t bytes);

}  // namespace kivran::gpu
