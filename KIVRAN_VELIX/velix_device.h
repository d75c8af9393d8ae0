#pragma once
// The device side of a slab on GPU hardware: its context, its device-code module with
// the model constants and field addresses published into it, and one device buffer
// behind each of its fields. The host fields stay the staging copies: whole-model
// inputs are written into them and pushed to the device, pulls fetch the device buffer
// first. On CPU hardware none of this exists and no driver call is made.

#include <cstddef>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cuda_driver.h"
#include "kivran/real.h"

namespace kivran::velix {

struct Model;
struct Slab;

// The device copy of one host field.
struct DeviceBuffer {
  const void* host = nullptr;  // the host field's storage, the key of the buffer
  cuda::DevicePtr device = 0;
  std::size_t bytes = 0;
  bool shared = false;  // behind a model table that every slab holds a copy of
};

// Owns what a slab holds on its device; a copy holds nothing (slabs are set up in place).
struct SlabDevice {
  SlabDevice() = default;
  SlabDevice(const SlabDevice&) noexcept {}
  SlabDevice& operator=(const SlabDevice& other) noexcept {
    if (this != &other) release();
    return *this;
  }
  ~SlabDevice() { release(); }
  void release() noexcept;

  bool on = false;  // the slab runs on a device
  int device = 0;   // its driver handle
  cuda::Context context = nullptr;
  cuda::Module module = nullptr;
  int version = 0;  // the module's dc_ptxVersion
  std::vector<cuda::Function> kernels;
  std::vector<DeviceBuffer> buffers;
  // Without peer access the halo columns go through the host: a send and a receive
  // buffer on the host and on the device, 10 columns each.
  std::vector<unsigned char> haloHostSend, haloHostReceive;
  cuda::DevicePtr haloSend = 0, haloReceive = 0;
  // The reduction blocks' device partials (32 a quantity) and their host copies.
  std::vector<std::int64_t> partialI;
  std::vector<float> partialF;
  // The step's partials (32 a quantity): control numbers and post-process counts, and
  // the source areas' flood counts (two a hydrograph).
  std::vector<std::uint32_t> partialU;
  std::vector<std::uint64_t> partialCounts;
  // The step's hydrograph tables (types, the two rates and the tracer values), model
  // tables with a copy on each device that no pull of the slab's fields brings back.
  std::array<cuda::DevicePtr, 4> sourceTables{};
};

// Bytes one slab cell needs for the fields these options create.
std::size_t bytes_per_cell(const Model& m);

// Slab thread: the context on the slab's device and the memory check (3002, 3017).
void plan_slab_device(Model& m, Slab& sl, int s, int* err);
// Caller's thread, between the passes: peer access between neighbouring slab devices.
void set_up_peer_access(Model& m);
// Slab thread: loads the module from beside the program, looks up its kernels, publishes
// the constants and checks the module's version (3002, 3999).
void load_slab_module(Model& m, Slab& sl, int s, int* err);
// Slab thread: the slab's constants published anew into its module, after the model's
// switches or constants changed since the module was loaded (links, variable Z and
// layers are added between the set-up and the pre-run).
void publish_slab_constants(const Model& m, Slab& sl);
// Slab thread: a device buffer behind every host field the slab holds, with the host's
// start values, and the published addresses (3018).
void attach_device_buffers(Model& m, Slab& sl, int* err);

// The model's boundary tables (graph types, the two level-graph tables and the tracer
// table, 256 entries each) under their module names; on device slabs each has a device
// copy, which push_boundary_tables refreshes from the host tables.
struct NamedTable {
  const char* name;
  void* data;
  std::size_t bytes;
};
std::vector<NamedTable> boundary_tables(Model& m);
void push_boundary_tables(Model& m, Slab& sl);

// The module file the build loads ("kernels_nDP.ptx" / "kernels_nSP.ptx") in the folder
// of the running program.
std::string module_path();

// Host field -> its device buffer, and back (no-ops for a field with no buffer).
void push_to_device(Slab& sl, const void* host);
void pull_from_device(Slab& sl, void* host);
// Every field of the slab at once (restart files).
void push_all_to_device(Slab& sl);
void pull_all_from_device(Slab& sl);

// Whether the module holds the device kernel of a stage: a stage on a device slab whose
// kernel is not built ends with kOther and names the kernel; returns false after logging
// it. True on CPU hardware.
bool device_stage_available(const Model& m, const char* kernel, int* err);

// The device address of the buffer behind a host field of the slab (0: none).
cuda::DevicePtr device_address(const Slab& sl, const void* host);
// A device buffer of the given size behind a host array of the slab, made when it has
// none yet (with the host's bytes); false when the device refuses it.
bool ensure_device_buffer(Slab& sl, const void* host, std::size_t bytes);
// Device buffers behind the transport fields of k and of the tracer that the pre-run
// sizes (the densities, their step copies and rates, concentrations, gradients and
// fluxes), with the host's bytes, their addresses published; false when the device
// refuses one.
bool attach_transport_buffers(Slab& sl);
// Gives back the device buffer behind a host array (before the array goes or moves).
void drop_device_buffer(Slab& sl, const void* host);

// Launches a kernel of the slab's module over the slab's cells: blocks of 8 x 8 threads,
// a grid of nyPadded / 8 columns by (nx + 7) / 8 rows of blocks, the thread (x, y) of
// block (bx, by) taking column 8 bx + x of row 8 by + y; then the context is
// synchronised. A driver call that fails is reported and the run goes on.
void launch_cells(Slab& sl, const char* kernel, void** arguments);
// The same with the kernel's arguments given by value, in the kernel's order and types.
template <class... Args>
void launch_cells_with(Slab& sl, const char* kernel, Args... args) {
  void* a[] = {&args...};
  launch_cells(sl, kernel, a);
}
// Launches a point-list kernel of the slab's module as one block of 8 x 8 threads (the
// kernel walks its list), then synchronises as above.
void launch_block(Slab& sl, const char* kernel, void** arguments);

// The device branches of the slab's conversions and combinations, on device buffers.
// hy from h, and h from hy (cells not sealed).
void device_h_to_hy(Slab& sl, cuda::DevicePtr h);
void device_hy_to_h(Slab& sl, cuda::DevicePtr h);
// c = x / h of the ordinary wet cells, 0 where dry; out = h c of cells not sealed.
void device_concentration(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr x, cuda::DevicePtr c);
void device_areal_density(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr c, cuda::DevicePtr out);
// x = value; out = x + c y; out = a x + b y (every stored cell).
void device_vector_set(Slab& sl, kivran::real value, cuda::DevicePtr x);
void device_combine1(Slab& sl, kivran::real c, cuda::DevicePtr x, cuda::DevicePtr y, cuda::DevicePtr out);
void device_combine2(Slab& sl, kivran::real a, kivran::real b, cuda::DevicePtr x, cuda::DevicePtr y, cuda::DevicePtr out);
// outi = xi + c yi and outi = a xi + b yi, i = 1..3, cells not sealed.
void device_combine1_3(Slab& sl, kivran::real c, const cuda::DevicePtr* x, const cuda::DevicePtr* y,
                       const cuda::DevicePtr* out);
void device_combine2_3(Slab& sl, kivran::real a, kivran::real b, const cuda::DevicePtr* x, const cuda::DevicePtr* y,
                       const cuda::DevicePtr* out);

// Eddy viscosity (nut) and the water's face fluxes (phi2, phi4) of a state, as the
// derived-field stage forms them.
void device_nut(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v);
// The non-Newtonian formulation's bed-friction rate (taup) from its last value.
void device_tau_bed(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v);
void device_fluxes(Slab& sl, cuda::DevicePtr h, cuda::DevicePtr u, cuda::DevicePtr v, kivran::real dt);

// Manning's n of the slab's u- and v-faces from the state on its device.
void device_update_mannings(Slab& sl);

// The mixing-length stage on the slab's device: Lm copied into Lm0, then the new
// lengths from it.
void device_update_mixing_length(Slab& sl);

// The device partials of the slab's reduction blocks, 32 for each entry of its integer
// block (sized by the pre-run); false when the device refuses them.
bool size_device_reductions(Slab& sl);
// The boundary sums of the level graphs (as stage_boundary_sums) on the slab's device:
// each entry of the slab's blocks the sum of its 32 partials, added in order.
void device_boundary_sums(Slab& sl, int nGraphs, const std::array<double, 3>& scale);

// The pre-run's conversion of a slab's start depths on its device: the host fields it
// reads pushed, h formed by the device from hy, and pulled back into the host field.
void convert_hy_to_h_on_device(Slab& sl);

}  // namespace kivran::velix
