#pragma once
// The device branches of the forcing and link stages on GPU hardware: rain, infiltration
// and the soil store, the SX and HX link cells, variable form loss and variable
// elevations, each launched on the slab's device over its device buffers. Every one has
// the parameter list of the CPU stage it stands for, which calls it first on a device
// slab. The tables the kernels read (hydrograph rates, soils, link lists, variable form
// loss objects and elevation points) get a device copy beside the slab's fields, formed
// at their first use and pushed whenever the host forms them anew.

#include <cstddef>
#include <cstdint>

#include "velix_device.h"
#include "velix_state.h"

namespace kivran::velix {

// Whether the model's slabs run on devices.
bool on_devices(const Model& m);

// The device copy of a host table of the slab (keyed by its storage): made, with the
// host's values, when it has none or one of another size; with push, the host's
// values are copied to it in any case. 0 for an empty table.
cuda::DevicePtr device_table(Slab& sl, const void* host, std::size_t bytes, bool push);
template <class V>
cuda::DevicePtr device_table(Slab& sl, const V& v, bool push) {
  return device_table(sl, v.data(), v.size() * sizeof(v[0]), push);
}

// The fields the pre-run forms after the device set-up (tracer sources, soil-store
// fluxes): a device buffer of each, with the host's values, its address published.
void attach_forcing_fields(Slab& sl);

// Rain, infiltration and the soil store (velix_forcing.cpp).
void device_stage_rainfall(const Model& m, Slab& sl, real dt);
void device_stage_infiltration(const Model& m, Slab& sl, real dt);
void device_stage_interflow(const Model& m, Slab& sl);
void device_stage_update_infiltration(const Model& m, Slab& sl, double dt);
void device_pull_soil_state(real* ci, real* sc, real* ir);
void device_stage_variable_form_loss(const Model& m, Slab& sl);
void device_stage_variable_z(Model& m, int s, double t);

// The SX and HX link cells (velix_links.cpp).
void device_extract_link_depths(const Slab& sl, int n, const std::int32_t* rows, const std::int32_t* cols,
                                double* depth);
// A slab's SX depths, face fluxes and (withTracer) tracer into its link tables.
void device_extract_sx_depths(Slab& sl, bool withTracer);
void device_stage_link_sources(Model& m, int s, double t);
// A slab's HX inflows into its link table.
void device_extract_hx_sources(Slab& sl);
// The HX points' net inflows of the device's current fluxes into out (one per point).
void device_extract_hx_stage(Slab& sl, std::vector<real>& out);
void device_push_hx_levels(const real* level);

}  // namespace kivran::velix
