/*
 * Takes the face factors and the variable form-loss and variable-Z tables from the host and puts
 * them on each slab in the form the kernels read. The three layer setters check every value first,
 * then pack the layers to 16 bits and upload them, so a value out of range stops the call before
 * anything is copied. The two table setters convert row and column numbers, make one device array
 * per column of the table on each slab, then publish the slab's constants, because the kernels
 * find these arrays through addresses held there.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu_device.h"
#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"

namespace kivran::gpu {

namespace {

// Widens real to double, so that packing, sums and the logged extremes are computed in double.
inline double dbl(real x) { return static_cast<double>(x); }

constexpr const char* kFactorLayersWords = "area width and form loss factor layers";

// Every value of the layers in [lo, hi] (a value that is not a number has no 16-bit form);
// the smallest or largest value seen goes to *extreme.
bool in_range(std::initializer_list<const real*> layers, real lo, real hi, bool minimum, double* extreme) {
  const int n = gpu_state().nCells;
  for (int k = 0; k < n; ++k)
    for (const real* layer : layers) {
      const real v = layer[k];
      // Written as a negated test because both comparisons are false for NaN: it is refused here,
      // whereas v < lo || v > hi would let it pass.
      if (!(v >= lo && v <= hi)) return false;
      *extreme = minimum ? std::fmin(*extreme, dbl(v)) : std::fmax(*extreme, dbl(v));
    }
  return true;
}

// Packs a whole layer once; the callers then hand the same packed array to every slab's upload.
std::vector<std::uint16_t> encode(const real* layer, double scale) {
  std::vector<std::uint16_t> out(static_cast<std::size_t>(gpu_state().nCells));
  for (std::size_t k = 0; k < out.size(); ++k) out[k] = encode_fraction(dbl(layer[k]), scale);
  return out;
}

// The form-loss layers of the two faces, each from its own values.
void upload_form_losses(const real* u, const real* v) {
  const std::vector<std::uint16_t> eu = encode(u, kFormLossScale), ev = encode(v, kFormLossScale);
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying form loss factors to device %i ...", d);
    upload_to_slab(d, fuFormLoss, eu.data());
    upload_to_slab(d, fvFormLoss, ev.data());
  }
}

// An array of n elements on slab d holding a copy of `from`; false when it cannot be had.
template <class T>
bool device_copy(int d, Field f, const T* from, std::size_t n) {
  GpuModelState& s = gpu_state();
  // The address goes into the slab's field table, from which the callers fill DeviceConstants.
  // They select slab d first, so that the allocation lands in its context.
  s.fields[d][f] = hardware_malloc(sizeof(T) * n);
  if (!s.fields[d][f]) return false;
  copy_to_device(s.fields[d][f], from, sizeof(T) * n);
  return true;
}

}  // namespace

void set_flow_constriction_factors(const real* u, const real* v, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetFlowConstrictionFactors", kFactorLayers, kFactorLayersWords)) return;
  log_line("Setting flow width factors ...");
  double minimum = 1.0;
  // The bounds are slightly wider than the message says, so that values a rounding error away from
  // 0.1 or 1 still pass. The upper one still fits 16 bits: 1.000001 * 65535 + 0.4999 is about
  // 65535.57, which truncates to 65535.
  if (!in_range({u, v}, real(0.099999), real(1.000001), true, &minimum)) {
    frame.fail("ERROR: Flow width factors not in range [0.1 .. 1]");
    return;
  }
  const std::vector<std::uint16_t> eu = encode(u, kFractionScale), ev = encode(v, kFractionScale);
  GpuModelState& s = gpu_state();
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying flow width factors to device %i ...", d);
    upload_to_slab(d, fuFlowWidth, eu.data());
    upload_to_slab(d, fvFlowWidth, ev.data());
  }
  log_line("Flow width factors set - minimum value was %g", minimum);
}

void set_form_loss_coeff(const real* f, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetFormLossCoeff", kFactorLayers, kFactorLayersWords)) return;
  log_line("Setting form loss factor ...");
  double maximum = 0;
  // The limit comes from the packing: 6.5535 * 10000 is 65535, the largest 16-bit value, and
  // anything appreciably larger would not fit.
  if (!in_range({f}, 0, real(6.5535), false, &maximum)) {
    frame.fail("ERROR: Form loss factor not in range [0..6.5535]");
    return;
  }
  // A single cell layer serves both faces, so u and v receive identical form losses.
  upload_form_losses(f, f);
  log_line("Form loss factors set - maximum value was %g", maximum);
}

void set_uv_form_loss_coeff(const real* u, const real* v, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetUVFormLossCoeff", kFactorLayers, kFactorLayersWords)) return;
  log_line("Setting u and v form loss factors ...");
  double maximum = 0;
  if (!in_range({u, v}, 0, real(6.5535), false, &maximum)) {
    frame.fail("ERROR: Form loss factor not in range [0 .. 6.5535]");
    return;
  }
  upload_form_losses(u, v);
  log_line("u and v form loss factors set - maximum value was %g", maximum);
}

void add_var_form_loss_coeff(const i32* nVarFC, const i32* rows, const i32* columns, const i32* types,
                             const real* depths, const real* widths, const real* formLosses, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuAddVarFormLossCoeff", kFactorLayers, kFactorLayersWords)) return;
  // A refusal here returns before the count is stored or any array is made.
  if (!switch_on_once(frame, kVarFormLoss, "VarFC", "nVarFC", *nVarFC)) return;
  GpuModelState& s = gpu_state();
  log_line("Adding variable form loss factors ...");
  const int n = *nVarFC;
  s.nVarFC = n;
  // Each entry has one row, column and type, but three depths, widths and form losses, stored
  // together: entry k starts at 3 * k.
  const std::size_t n1 = static_cast<std::size_t>(n), n3 = 3 * n1;
  std::vector<i32> m(n1), c(n1);
  for (std::size_t k = 0; k < n1; ++k) {
    const real* fl = formLosses + 3 * k;
    const int t = types[k];
    // Types 3 and 4 are tested on the sum of the three losses, 13 and 14 on the largest. Losses of
    // 3, 2.5 and 2 give a warning under type 3 (sum 7.5) but none under type 13 (largest 3). This
    // step only logs; the losses are uploaded as given.
    if (t == 3 || t == 4) {
      const double sum = dbl(fl[0]) + dbl(fl[1]) + dbl(fl[2]);
      if (sum > 6.5535)
        log_line("WARNING: at %i %i, accumulated form loss = %g, this will be limited to 6.5535.", rows[k], columns[k],
                 sum);
    } else if (t == 13 || t == 14) {
      const double largest = std::max({dbl(fl[0]), dbl(fl[1]), dbl(fl[2])});
      if (largest > 6.5535)
        log_line("WARNING: at %i %i, maximum form loss = %g, this will be limited to 6.5535.", rows[k], columns[k],
                 largest);
    }
    // The arrays hold 0-based indices, while the warnings above print the caller's 1-based
    // numbers.
    m[k] = rows[k] - 1;
    c[k] = columns[k] - 1;
  }
  for (int d = 0; d < s.nDevices; ++d) {
    select_device(d);
    // The chain stops at the first array that cannot be had, and the return below then leaves this
    // slab's constants unpublished.
    const bool ok = device_copy(d, fvarFC_m, m.data(), n1) && device_copy(d, fvarFC_n, c.data(), n1) &&
                    device_copy(d, fvarFC_type, types, n1) && device_copy(d, fvarFC_h, depths, n3) &&
                    device_copy(d, fvarFC_ad, widths, n3) && device_copy(d, fvarFC_fl, formLosses, n3);
    if (!ok) return fail_allocation(frame, "variable form loss");
    DeviceConstants& dc = s.dc[d];
    dc.varFC_m = s.field<i32>(d, fvarFC_m);
    dc.varFC_n = s.field<i32>(d, fvarFC_n);
    dc.varFC_type = s.field<i32>(d, fvarFC_type);
    dc.varFC_h = s.field<real>(d, fvarFC_h);
    dc.varFC_ad = s.field<real>(d, fvarFC_ad);
    dc.varFC_fl = s.field<real>(d, fvarFC_fl);
    // Filling dc changes the host copy only; the kernels see the new addresses once it is
    // published.
    publish_constants(d);
  }
}

void add_var_z(const i32* nVarZ, const i32* rows, const i32* columns, const i32* kinds, const real* triggers,
               const real* elevations, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddVarZ")) return;
  if (!switch_on_once(frame, kVarZ, "VarZ", "nVarZ", *nVarZ)) return;
  GpuModelState& s = gpu_state();
  log_line("Adding variable z shape ...");
  const int n = *nVarZ;
  s.nVarZ = n;
  // Each entry has three rows and columns, two kinds, four triggers, two elevations and two state
  // values; the sizes below must match the caller's arrays.
  const std::size_t n1 = static_cast<std::size_t>(n);
  // Rows and columns from 1-based to 0-based; 2 or less are codes (or the first cells) and stay.
  std::vector<i32> m(3 * n1), c(3 * n1);
  for (std::size_t k = 0; k < 3 * n1; ++k) {
    m[k] = rows[k] > 2 ? rows[k] - 1 : rows[k];
    c[k] = columns[k] > 2 ? columns[k] - 1 : columns[k];
  }
  // The state is not an input: every slab gets its own array, with both values of each entry
  // starting at -1.
  const std::vector<real> state(2 * n1, real(-1));
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying VarZ data to device %i ...", d);
    select_device(d);
    const bool ok = device_copy(d, fvarZ_m, m.data(), 3 * n1) && device_copy(d, fvarZ_n, c.data(), 3 * n1) &&
                    device_copy(d, fvarZ_type, kinds, 2 * n1) && device_copy(d, fvarZ_tv, triggers, 4 * n1) &&
                    device_copy(d, fvarZ_z, elevations, 2 * n1) && device_copy(d, fvarZ_t, state.data(), 2 * n1);
    if (!ok) return fail_allocation(frame, "VarZ");
    DeviceConstants& dc = s.dc[d];
    dc.varZ_m = s.field<i32>(d, fvarZ_m);
    dc.varZ_n = s.field<i32>(d, fvarZ_n);
    dc.varZ_type = s.field<i32>(d, fvarZ_type);
    dc.varZ_tv = s.field<real>(d, fvarZ_tv);
    dc.varZ_z = s.field<real>(d, fvarZ_z);
    dc.varZ_t = s.field<real>(d, fvarZ_t);
    publish_constants(d);
  }
}

}  // namespace kivran::gpu
