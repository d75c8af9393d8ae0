/*
 * Checks the per-cell inputs and type tables a caller hands over, then stores them in the shared
 * GpuModelState or uploads them to the device slabs. Each entry point starts with an ExportFrame,
 * which opens the log, clears the caller's error flag and sets it when a check fails. The active,
 * material and soil layers share one code word per cell, each in its own byte; the other layers
 * travel as separate arrays. Numbers in a layer are checked against the types and graphs
 * registered so far, so those must be added first.
 */
#include <cmath>
#include <vector>

#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }
// The cube root of the feet in a metre (3.2808), because n carries length to the power -1/3;
// dividing by it turns s/m^(1/3) into s/ft^(1/3).
constexpr double kUsManningFactor = 1.4859;

bool is_interior(const GpuModelState& s, int x, int y) { return x >= 2 && x < s.nx - 2 && y >= 2 && y < s.ny - 2; }

// One byte of every cell's code replaced (the others kept), after every value was checked;
// each number referenced is counted.
bool set_code_byte(const i32* values, int limit, int byte, const char* error, const char* countLine,
                   ExportFrame& frame) {
  GpuModelState& s = gpu_state();
  std::vector<int> counts(static_cast<std::size_t>(limit) + 1, 0);
  // A full checking pass comes before the first write, so a refused layer leaves all the codes as
  // they were.
  for (int k = 0; k < s.nCells; ++k) {
    if (values[k] < 0 || values[k] > limit) return frame.fail(error, values[k], limit);
    ++counts[static_cast<std::size_t>(values[k])];
  }
  // Byte 1 gives a shift of 8 and clears only 0xFF00: code 0x00020305 with new value 7 becomes
  // 0x00020705.
  const int shift = 8 * byte;
  for (int k = 0; k < s.nCells; ++k)
    s.cellCodes[static_cast<std::size_t>(k)] =
        (s.cellCodes[static_cast<std::size_t>(k)] & ~(0xFFu << shift)) | (static_cast<std::uint32_t>(values[k]) << shift);
  // Starts at 1 because 0 means that no type is assigned; such cells are counted but not reported.
  for (int m = 1; m <= limit; ++m)
    if (counts[static_cast<std::size_t>(m)] > 0) log_line(countLine, m, counts[static_cast<std::size_t>(m)]);
  return true;
}

}  // namespace

void set_zhuv(const real* z, const real* h, const real* u, const real* v, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuSetzhuv")) return;
  GpuModelState& s = gpu_state();
  // Half the wet threshold is the least depth accepted, so a dry cell must still carry a thin
  // film; the step evaluation rejects a cell without a positive depth.
  const double half = dbl(s.wetDepthThreshold) * 0.5;
  double zMin = 1e37, zMax = -1e37, hMin = 1e37, hMax = -1e37, sum = 0;
  for (int x = 2; x < s.nx - 2; ++x)
    for (int y = 2; y < s.ny - 2; ++y) {
      // The caller's arrays run along y first with the plain ny, unlike the device element
      // numbers, which use nyPadded.
      const std::size_t k = static_cast<std::size_t>(x) * static_cast<std::size_t>(s.ny) + static_cast<std::size_t>(y);
      const double hk = dbl(h[k]), zk = dbl(z[k]);
      // A depth that is not a number is no depth at all.
      if (!(hk >= half)) {
        frame.fail("ERROR: initial h must be >= wetDepthThreshold/2");
        return;
      }
      zMin = std::fmin(zMin, zk), zMax = std::fmax(zMax, zk);
      hMin = std::fmin(hMin, hk), hMax = std::fmax(hMax, hk);
      sum += hk;
    }
  // This is a sum of depths over the interior cells; the cell area is not multiplied in.
  s.volume = sum;
  // The factors are 1/256 and 2^-30, so water spread evenly over the 256 slots puts 2^30 units in
  // each.
  s.volumeScale = sum * 0.00390625 * 9.313225746154785e-10;
  // The volume is counted in 256 unsigned 32-bit slots of each slab (by element number): a
  // model of few cells puts much of its water in one slot, so the scale also keeps the
  // fullest slot at or below 2^31 units, well clear of wrapping.
  double fullest = 0;
  for (int d = 0; d < s.nDevices; ++d) {
    double slots[256] = {};
    // The two outermost columns at either end of a slab are left out, and r is the column within
    // the slab, turned into a model column by the slab's offset.
    for (int r = 2; r < s.nxExternal_[d] - 2; ++r)
      for (int y = 2; y < s.ny - 2; ++y) {
        const int x = s.deviceExternalOffset_[d] + r;
        // The slot is the element number modulo 256, so it must be built with nyPadded. With
        // nyPadded = 64, cells (r 2, y 5) and (r 6, y 5) are elements 133 and 389 and share slot
        // 133.
        slots[(r * s.nyPadded + y) & 255] += dbl(h[static_cast<std::size_t>(x) * static_cast<std::size_t>(s.ny) +
                                                   static_cast<std::size_t>(y)]);
      }
    for (double v : slots) fullest = std::fmax(fullest, v);
  }
  // The last factor is 2^-31. If a depth sum of 256 all lay in one slot, the even-spread scale
  // 2^-30 would give 2^38 units; this raises the scale to 2^-23, which gives 2^31.
  s.volumeScale = std::fmax(s.volumeScale, fullest * 4.656612873077393e-10);
  log_line("z range = %f ... %f", zMin, zMax);
  log_line("Input depth data positive (range = %f ... %f)", hMin, hMax);
  // The upload waits until the whole depth field has passed, so a refused call changes neither the
  // volume figures nor the slabs.
  for (int d = 0; d < s.nDevices; ++d) {
    log_line("Copying z h u v data to device %i ...", d);
    upload_to_slab(d, fz, z);
    upload_to_slab(d, fh, h);
    upload_to_slab(d, fu, u);
    upload_to_slab(d, fv, v);
  }
}

void set_active_layer(const i32* codes, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuSetActiveLayer")) return;
  GpuModelState& s = gpu_state();
  log_line("Setting active layer ...");
  const int nGraphs = s.nBoundaryLevelGraphs();
  // Every cell is checked here, even those of the outer rings whose code is replaced below. 255 is
  // accepted apart from the graph range because it marks a wall.
  for (int k = 0; k < s.nCells; ++k)
    if ((codes[k] < 0 || codes[k] > nGraphs) && codes[k] != 255) {
      frame.fail("ERROR: active value of %i not in range [0..%i]", codes[k], nGraphs);
      return;
    }
  int counts[256] = {};
  for (int x = 0; x < s.nx; ++x)
    for (int y = 0; y < s.ny; ++y) {
      const std::size_t k = static_cast<std::size_t>(x) * static_cast<std::size_t>(s.ny) + static_cast<std::size_t>(y);
      // The two outer rings become walls whatever the caller gave. The derivative kernel reads
      // cells up to two away, so an interior cell at x = 2 reaches x = 0 and still stays inside
      // the grid.
      const std::uint32_t code = is_interior(s, x, y) ? static_cast<std::uint32_t>(codes[k]) : 255u;
      s.cellCodes[k] = (s.cellCodes[k] & ~0xFFu) | code;
      ++counts[code];
    }
  // Only code 0 counts as active here; cells driven by a boundary graph are reported separately.
  s.nActiveCells = counts[0];
  log_line("Number active cells = %i", counts[0]);
  for (int m = 1; m <= nGraphs; ++m) log_line("Boundary level graph %3i referenced by %10i cells", m, counts[m]);
  log_line("Number sealed wall cells = %i", counts[255]);
}

void set_material_id_layer(const i32* ids, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuSetMaterialIdLayer")) return;
  log_line("Setting material layer ...");
  // The result can be dropped because a failure has already been logged and flagged through the
  // frame.
  set_code_byte(ids, gpu_state().nMaterialTypes, 1, "ERROR: material number %i not in range [0..%i]",
                "Material type %3i referenced by %10i cells", frame);
}

void set_soil_id_layer(const i32* ids, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetSoilIdLayer", kInfiltration, "infiltration fields")) return;
  log_line("Setting soil layer ...");
  set_code_byte(ids, gpu_state().nSoilTypes, 2, "ERROR: soil number %i not in range [0..%i]",
                "Soil type %3i referenced by %10i cells", frame);
}

void add_material_type(const real* fractionImpervious, const real* manningsN, const real* roughnessHeight,
                       const real* kappa, const real* hTable, const real* nTable, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddMaterialType")) return;
  GpuModelState& s = gpu_state();
  if (s.nMaterialTypes >= kMaxTypes) {
    frame.fail("ERROR: Number of material types exceeded. Maximum is %i.", kMaxTypes);
    return;
  }
  const double fi = dbl(*fractionImpervious), n = dbl(*manningsN), rh = dbl(*roughnessHeight), k = dbl(*kappa);
  // The slight excess over 1 lets through a fraction that rounding has pushed just above it; the
  // value is stored unclamped.
  if (*fractionImpervious < 0 || *fractionImpervious > real(1.000001)) {
    frame.fail("ERROR: fraction impervious must be in range [0..1].");
    return;
  }
  if (rh < 0) {
    frame.fail("ERROR: Roughness height must be >= 0");
    return;
  }
  if (k < 0) {
    frame.fail("ERROR: kappa must be >= 0");
    return;
  }
  // With a roughness height, material_n uses manningsN as the lower bound of the computed n, so it
  // cannot also be the negative mark that selects the depth table.
  if (rh > 0 && n < 0) {
    frame.fail("ERROR: Roughness height specified but nLim less than 0");
    return;
  }
  // The entry is filled at the current count, which rises only at the end. Material number m
  // therefore sits at index m - 1, as material_n reads it, and 0 stays free for no material.
  MaterialType& m = s.materialTypes[s.nMaterialTypes];
  m.fractionImpervious = *fractionImpervious;
  m.roughnessHeight = *roughnessHeight;
  m.kappa = *kappa;
  const bool us = s.unitsOption == 1;
  if (us) log_line("Converting mannings n from assumed s/m^(1/3) to s/ft^(1/3)");
  // For example, 0.035 s/m^(1/3) becomes about 0.0236 s/ft^(1/3). A negative value keeps its sign,
  // so it still selects the table.
  m.manningsN = us ? static_cast<real>(n / kUsManningFactor) : *manningsN;
  const int number = s.nMaterialTypes + 1;
  if (n < 0) {
    log_line("Adding material number %3i, fraction impervious = %6.4f, depth dependent mannings n:", number, fi);
    for (int j = 0; j < 8; ++j) {
      // Depths are taken as already in the model's length unit; only the n values are converted.
      m.hTable[j] = hTable[j];
      m.nTable[j] = us ? static_cast<real>(dbl(nTable[j]) / kUsManningFactor) : nTable[j];
      log_line(us ? "  h = %7.3f ft , n = %6.3f s/ft^(1/3)" : "  h = %7.3f m , n = %6.3f s/m^(1/3)", dbl(m.hTable[j]),
               dbl(m.nTable[j]));
    }
  } else {
    log_line(us ? "Adding material number %3i, fraction impervious = %6.4f, mannings n = %6.3f s/ft^(1/3)"
                : "Adding material number %3i, fraction impervious = %6.4f, mannings n = %6.3f s/m^(1/3)",
             number, fi, dbl(m.manningsN));
  }
  ++s.nMaterialTypes;
}

void add_soil_type(const i32* infiltrationType, const real* param, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuAddSoilType")) return;
  GpuModelState& s = gpu_state();
  log_line("Adding soil number %3i, infiltrationType = %i", s.nSoilTypes + 1, *infiltrationType);
  if (!(s.switches & kInfiltration)) {
    frame.fail("ERROR: gpuAddSoilType called without an infiltration fields requested");
    return;
  }
  if (s.nSoilTypes >= kMaxTypes) {
    frame.fail("ERROR: Number of soil types exceeded. Maximum is %i.", kMaxTypes);
    return;
  }
  if (*infiltrationType < 0 || *infiltrationType > 3) {
    frame.fail("ERROR: Soil infiltrationType %i unkown", *infiltrationType);
    return;
  }
  SoilType& t = s.soilTypes[s.nSoilTypes];
  t.infiltrationType = *infiltrationType;
  log_line("    infiltrationType = %i", t.infiltrationType);
  // All eight parameters are stored whatever the infiltration type.
  for (int j = 0; j < 8; ++j) {
    t.param[j] = param[j];
    log_line("    param[%i] = %g", j, dbl(param[j]));
  }
  ++s.nSoilTypes;
}

void set_mannings_n_layer(const real* n, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetManningsNLayer", kGriddedManningsN, "gridded mannings n")) return;
  GpuModelState& s = gpu_state();
  log_line("Setting Mannings n layer ...");
  // Conversion goes into a copy, so the caller's array keeps its metric values and nothing is
  // uploaded if a later cell is refused.
  std::vector<real> copy(static_cast<std::size_t>(s.nCells));
  const bool us = s.unitsOption == 1;
  if (us) log_line("Converting mannings n from assumed s/m^(1/3) to s/ft^(1/3)");
  const double factor = us ? 1.0 / kUsManningFactor : 1.0;
  double maximum = 0;
  for (int k = 0; k < s.nCells; ++k) {
    const double v = dbl(n[k]);
    if (v < 0) {
      frame.fail("ERROR: Negative Mannings n value in layer");
      return;
    }
    copy[static_cast<std::size_t>(k)] = static_cast<real>(v * factor);
    // Tracks the value before conversion, which is why the log line below can give s/m^(1/3) in
    // either unit system.
    maximum = std::fmax(maximum, v);
  }
  log_line("Mannings n layer set - maximum value was %g s/m^(1/3)", maximum);
  upload_layer(fmn, copy.data(), "Copying mannings n to device %i ...");
}

void set_storage_reduction_factor(const real* factors, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetStorageReductionFactor", kFactorLayers, "area width and form loss factor layers"))
    return;
  GpuModelState& s = gpu_state();
  log_line("Setting cell area factors ...");
  // Starting at 1.0 is enough, since no accepted factor is larger.
  double minimum = 1.0;
  for (int k = 0; k < s.nCells; ++k) {
    const real v = factors[k];
    // A factor that is not a number has no 16-bit form: refused with the range.
    if (!(v >= real(0.099999) && v <= 1)) {
      frame.fail("ERROR: Cell area factors must be in range [0.1 .. 1.0]");
      return;
    }
    minimum = std::fmin(minimum, dbl(v));
  }
  std::vector<std::uint16_t> encoded(static_cast<std::size_t>(s.nCells));
  // Encoding starts only after all factors are in range. The kernels divide the cell area by
  // nothing smaller than about a tenth of itself this way, as the decoded factor scales the area
  // under hDot = Q / A.
  for (int k = 0; k < s.nCells; ++k)
    encoded[static_cast<std::size_t>(k)] = encode_fraction(dbl(factors[k]), kFractionScale);
  upload_layer(fareaFactor, encoded.data(), "Copying cell area factors to device %i ...");
  log_line("Cell area factors set - minimum value was %g", minimum);
}

void set_soil_capacity(const real* capacity, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetSoilCapacity", kInfiltration, "infiltration fields")) return;
  GpuModelState& s = gpu_state();
  log_line("Setting soil capacity ...");
  for (int k = 0; k < s.nCells; ++k)
    if (capacity[k] < 0) {
      frame.fail("ERROR: Negative soil capacity");
      return;
    }
  // Capacities go up as given, with no unit conversion; zero is accepted.
  upload_layer(fsc, capacity, "Copying soil capacity to device %i ...");
}

void set_gridded_rainfall(const real* rate, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_switch("gpuSetGriddedRainfall", kGriddedRainfall, "gridded rainfall")) return;
  log_line("Setting gridded rainfall ...");
  // Rates are passed on unscaled, in whatever unit the caller supplies.
  upload_layer(fsh, rate, "Copying gridded rainfall to device %i ...");
}

}  // namespace kivran::gpu
