// Inputs handed over before the run: initial state, sub-grid data, cell layers,
// materials and soils, graphs and thresholds.

#include <omp.h>

#include <algorithm>
#include <cmath>

#include "velix_api.h"
#include "velix_log.h"

namespace kivran::velix {

namespace {

// The number is the slab's offset from the start of m.slabs, so sl must refer to an element of
// that vector; a copied Slab would give a meaningless result.
int slab_number(const Model& m, const Slab& sl) { return static_cast<int>(&sl - m.slabs.data()); }

// Copies whole-model arrays into slab fields, one worker per slab.
template <class Src>
void copy_to_slabs(const char* progress,
                   std::initializer_list<std::pair<RealField Slab::*, const Src*>> fields) {
  Model& m = model();
  for_each_slab([&](Slab& sl) {
    // progress is used as the format string itself, so it must hold one %i and no other
    // conversion.
    log_line(progress, slab_number(m, sl));
    // The member pointer picks the same field in whichever slab the worker holds, so one list of
    // pairs serves all slabs while grid stays the whole-model array.
    for (const auto& [member, grid] : fields) scatter_to_slab(m, sl, sl.*member, grid);
  });
}

// Leaves out the two outermost rows and columns on each side: with nx = 10, x may be 2 to 7. A
// grid with fewer than 5 cells in a direction has no interior.
bool interior(const Model& m, int x, int y) { return x >= 2 && x <= m.nx - 3 && y >= 2 && y <= m.ny - 3; }

// The start of a hydrograph layer's export ("index" or "weight"): the model made, its
// switch on and fewer layers of the kind than the most; false after a refusal.
bool open_hydrograph_layer(Frame& frame, const char* exportName, std::uint32_t bit, const char* kind,
                           const char* requested, int layers) {
  if (!frame.require_switch(exportName, bit, requested)) return false;
  if (!restore_host_lists(model(), frame)) return false;
  log_line("Adding hydrograph %s layer %i ...", kind, layers + 1);
  // Each layer takes 16 bits of a cell's 64-bit word, so four layers fill it. One more shift by 16
  // would push the oldest layer out at the top.
  if (layers >= kMaxHydrographLayers) {
    frame.fail(kHydrographLayers, "ERROR %i: Number of hydrograph %s layers exceeded. Maximum is 4.",
               kHydrographLayers, kind);
    return false;
  }
  // The layer count is still the old one here. The exports raise it only after their own data
  // checks pass, so a refused layer does not use up a place.
  return true;
}

}  // namespace

// Works in two passes: the interior depths are checked first, and only then are the seven arrays
// copied. A refused depth therefore leaves every slab field as it was.
void set_zhuv(const real* zc, const real* zu, const real* zv, const real* zh, const real* h, const real* u,
              const real* v, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSetzhuv")) return;
  // The limits start inverted, so the first value met replaces both ends. Without any interior
  // cell, the log shows these start values.
  real zMin = real(1e37), zMax = real(-1e37), hMin = real(1e37), hMax = real(-1e37);
  // Depths below half the wet threshold are refused: with m.k.wet = 0.002 the smallest accepted
  // initial depth is 0.001, so a plain 0 fails unless the threshold is 0 too.
  const real half = m.k.wet / real(2);
  // Only interior cells are checked and enter the logged ranges. The two border rows and columns
  // are still part of the arrays handed to the copy below.
  for (int x = 2; x <= m.nx - 3; ++x)
    for (int y = 2; y <= m.ny - 3; ++y) {
      // y runs fastest: with ny = 100, cell x = 3, y = 7 is entry 307. Both factors are widened
      // before the multiplication, so the product cannot overflow a 32-bit int.
      const std::size_t p =
          static_cast<std::size_t>(x) * static_cast<std::size_t>(m.ny) + static_cast<std::size_t>(y);
      if (h[p] < half) {
        frame.fail(kOther, "ERROR %i: initial h must be >= wetDepthThreshold/2", kOther);
        return;
      }
      for (real z : {zc[p], zu[p], zv[p], zh[p]}) {
        // std::fmin and std::fmax return the other operand when one is NaN, so a NaN elevation
        // leaves the logged range unchanged.
        zMin = std::fmin(zMin, z);
        zMax = std::fmax(zMax, z);
      }
      hMin = std::fmin(hMin, h[p]);
      hMax = std::fmax(hMax, h[p]);
    }
  log_line("z range = %f ... %f", static_cast<double>(zMin), static_cast<double>(zMax));
  log_line("Input depth data positive (range = %f ... %f)", static_cast<double>(hMin),
           static_cast<double>(hMax));
  copy_to_slabs<real>("Copying zc zu zv zh h u v data to device %i ...", {{&Slab::zc, zc},
                                                                          {&Slab::zu, zu},
                                                                          {&Slab::zv, zv},
                                                                          {&Slab::zh, zh},
                                                                          {&Slab::h, h},
                                                                          {&Slab::u, u},
                                                                          {&Slab::v, v}});
}

// arrays must hold 18 whole-model pointers in a fixed order: 0 to 3 for zcs, 4 to 10 for zus and
// 11 to 17 for zvs. Only face entries 0 to 6 are filled here; set_sgs_mannings_data fills 7 to 10.
void set_sgs_data(const real* const* arrays, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_sgs("velixSetSGSData")) return;
  for_each_slab([&](Slab& sl) {
    log_line("Copying SGS data to device %i ...", slab_number(m, sl));
    for (int i = 0; i < 4; ++i) scatter_to_slab(m, sl, sl.zcs[i], arrays[i]);
    for (int i = 0; i < 7; ++i) scatter_to_slab(m, sl, sl.zus[i], arrays[4 + i]);
    for (int i = 0; i < 7; ++i) scatter_to_slab(m, sl, sl.zvs[i], arrays[11 + i]);
  });
}

// arrays must hold 8 pointers, the first four for the u faces and the last four for the v faces.
// They go to entries 7 to 10 of zus and zvs, behind the ones set_sgs_data writes, so neither call
// overwrites the other's data.
void set_sgs_mannings_data(const real* const* arrays, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_sgs("velixSetSGSManningsNData")) return;
  // The switch is raised here instead of being required beforehand: handing over these arrays is
  // what turns the option on.
  m.switches |= sw::kSgsManningsN;
  log_line("Setting SGS Material coefficients");
  for_each_slab([&](Slab& sl) {
    log_line("Copying data to device %i ...", slab_number(m, sl));
    for (int i = 0; i < 4; ++i) scatter_to_slab(m, sl, sl.zus[7 + i], arrays[i]);
    for (int i = 0; i < 4; ++i) scatter_to_slab(m, sl, sl.zvs[7 + i], arrays[4 + i]);
  });
}

// Stores one code per cell in the low byte of m.cellCodes. Codes 1 to nGraphs refer to boundary
// level graphs, so those graphs must be added before this call; a code for a graph added later
// would be refused.
void set_active_layer(const std::int32_t* codes, int* err) {
  Model& m = model();
  Frame frame(err);
  // The short-circuit matters: the host lists are touched only once the model is known to exist.
  if (!frame.require_model("velixSetActiveLayer") || !restore_host_lists(m, frame)) return;
  log_line("Setting active layer ...");
  const int nGraphs = static_cast<int>(m.boundaryLevelGraphs.size());
  // Every code is checked before the first one is written, so a refusal leaves m.cellCodes
  // unchanged. Border cells are checked too, although their codes are replaced below.
  for (int p = 0; p < m.nCells; ++p) {
    const int c = codes[p];
    if (!((c >= 0 && c <= nGraphs) || c == 253 || c == 254 || c == 255)) {
      frame.fail(kActiveValue, "ERROR %i: active value of %i not in range [0..%i]", kActiveValue, c, nGraphs);
      return;
    }
  }
  // Accepted codes fit in one byte, so 256 counters cover each possible index.
  std::array<int, 256> histogram{};
  for (int x = 0; x < m.nx; ++x)
    for (int y = 0; y < m.ny; ++y) {
      const int p = x * m.ny + y;
      // Cells outside the interior become sealed walls (255) whatever the caller gave, and they
      // are counted as such in the log.
      const int c = interior(m, x, y) ? codes[p] : 255;
      // Clearing the low byte first lets a repeated call replace the old code instead of mixing
      // bits with it, and keeps the soil number in bits 16 to 23. For example, 0x00030001 with
      // code 255 becomes 0x000300FF.
      m.cellCodes[p] = static_cast<std::int32_t>((static_cast<std::uint32_t>(m.cellCodes[p]) & 0xFFFFFF00u) |
                                                 static_cast<std::uint32_t>(c));
      ++histogram[c];
    }
  log_line("Number active cells = %i", histogram[0]);
  for (int g = 1; g <= nGraphs; ++g)
    log_line("Boundary level graph %3i referenced by %10i cells", g, histogram[g]);
  log_line("Number sealed wall cells = %i", histogram[255]);
}

// Packs the material numbers of a cell and its two faces into one word per cell. The material
// types must be added first, as numbers above the current count are refused; 0 is accepted.
void set_material_id_layer(const std::int32_t* cell, const std::int32_t* uFace, const std::int32_t* vFace,
                           int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSetMaterialIdLayer")) return;
  log_line("Setting material layer ...");
  const int nm = m.nMaterialTypes;
  std::vector<int> histogram(static_cast<std::size_t>(nm) + 1, 0);
  for (int p = 0; p < m.nCells; ++p) {
    for (int value : {cell[p], uFace[p], vFace[p]})
      if (value < 0 || value > nm) {
        frame.fail(kMaterialNumber, "ERROR %i: material number %i not in range [0..%i]", kMaterialNumber,
                   value, nm);
        return;
      }
    // Only the cell's own number is counted, so a material used solely on faces does not appear in
    // the log. The range check above keeps the index valid.
    ++histogram[static_cast<std::size_t>(cell[p])];
  }
  for (int k = 1; k <= nm; ++k)
    if (histogram[static_cast<std::size_t>(k)] > 0)
      log_line("Material type %3i referenced by %10i cells", k, histogram[static_cast<std::size_t>(k)]);
  // The cell number goes to bits 24 to 31, the u face to 16 to 23 and the v face to 8 to 15, with
  // the low byte left 0. Numbers 2, 3 and 5 give 0x02030500. The shifts are done unsigned, so a
  // large cell number does not shift into a sign bit.
  std::vector<std::int32_t> words(static_cast<std::size_t>(m.nCells));
  for (int p = 0; p < m.nCells; ++p)
    words[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(cell[p]) << 24) | (static_cast<std::uint32_t>(uFace[p]) << 16) |
        (static_cast<std::uint32_t>(vFace[p]) << 8));
  for_each_slab([&](Slab& sl) {
    log_line("Copying material ID layer to device %i ...", slab_number(m, sl));
    scatter_to_slab(m, sl, sl.mat, words.data());
  });
}

// Writes the soil number into its own byte of m.cellCodes, so it can run before or after
// set_active_layer. The soil types must already be added, since the count at this moment sets the
// accepted range.
void set_soil_id_layer(const std::int32_t* soil, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixSetSoilIdLayer", sw::kInfiltration, kInfiltrationFields) ||
      !restore_host_lists(m, frame))
    return;
  log_line("Setting soil layer ...");
  // The extra entry counts cells with soil 0, which are accepted but left out of the log.
  std::vector<int> histogram(static_cast<std::size_t>(m.nSoilTypes) + 1, 0);
  for (int p = 0; p < m.nCells; ++p) {
    if (soil[p] < 0 || soil[p] > m.nSoilTypes) {
      frame.fail(kSoilNumber, "ERROR %i: soil number %i not in range [0..%i]", kSoilNumber, soil[p],
                 m.nSoilTypes);
      return;
    }
    ++histogram[static_cast<std::size_t>(soil[p])];
  }
  // Runs only after the whole layer has passed, so a bad number cannot leave it half written. The
  // mask clears bits 16 to 23 alone: soil 5 on 0x000200FF gives 0x000500FF.
  for (int p = 0; p < m.nCells; ++p)
    m.cellCodes[p] = static_cast<std::int32_t>((static_cast<std::uint32_t>(m.cellCodes[p]) & 0xFF00FFFFu) |
                                               (static_cast<std::uint32_t>(soil[p]) << 16));
  for (int k = 1; k <= m.nSoilTypes; ++k)
    if (histogram[static_cast<std::size_t>(k)] > 0)
      log_line("Soil type %3i referenced by %10i cells", k, histogram[static_cast<std::size_t>(k)]);
}

void set_soil_capacity(const real* capacity, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixSetSoilCapacity", sw::kInfiltration, kInfiltrationFields)) return;
  log_line("Setting soil capacity ...");
  // The whole grid is checked, border cells included, before any slab receives data. A capacity of
  // 0 is accepted.
  for (int p = 0; p < m.nCells; ++p)
    if (capacity[p] < real(0)) {
      frame.fail(kSoilCapacity, "ERROR %i: Negative soil capacity", kSoilCapacity);
      return;
    }
  copy_to_slabs<real>("Copying soil capacity to device %i ...", {{&Slab::sc, capacity}});
}

void set_mannings_n_layer(const real* nU, const real* nV, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSetManningsNLayer")) return;
  // The layer can be given only once per model; the switch doubles as the mark that it has been.
  if (m.switches & sw::kManningsLayer) {
    frame.fail(kOther, "ERROR %i: velixSetManningsNLayer already set", kOther);
    return;
  }
  m.switches |= sw::kManningsLayer;
  log_line("Setting Mannings n layer ...");
  for (int p = 0; p < m.nCells; ++p)
    if (nU[p] < real(0) || nV[p] < real(0)) {
      frame.fail(kManningsN, "ERROR %i: Mannings n must be >= 0", kManningsN);
      return;
    }
  copy_to_slabs<real>("Copying mannings n to device %i ...", {{&Slab::mnu, nU}, {&Slab::mnv, nV}});
}

// Adds one layer of hydrograph numbers to the cells' packed words. The hydrographs must be added
// first, because the present list length bounds the accepted numbers; 0 is accepted and logged
// separately.
void add_hydrograph_map(const std::int32_t* numbers, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!open_hydrograph_layer(frame, "velixAddHydrographMap", sw::kHydrographIndex, "index",
                             "hyetograph indexing", m.nHydrographIndexLayers))
    return;
  const int nh = static_cast<int>(m.hydrographs.size());
  std::vector<int> histogram(static_cast<std::size_t>(nh) + 1, 0);
  for (int p = 0; p < m.nCells; ++p) {
    if (numbers[p] < 0 || numbers[p] > nh) {
      frame.fail(kHydrographNumber, "ERROR %i: Hydrograph number %i not in range [0..%i]", kHydrographNumber,
                 numbers[p], nh);
      return;
    }
    ++histogram[static_cast<std::size_t>(numbers[p])];
  }
  // Earlier layers move up by 16 bits and the new one takes the low 16. A cell given 3 in the
  // first layer and 7 in the second holds 0x00030007. The shift cannot be undone by a second pass,
  // hence the full check beforehand.
  for (int p = 0; p < m.nCells; ++p)
    m.hostHydrographIndex[p] =
        (m.hostHydrographIndex[p] << 16) | static_cast<std::uint64_t>(numbers[p] & 0xFFFF);
  // Hydrograph numbers start at 1 while the list starts at 0, hence k - 1.
  for (int k = 1; k <= nh; ++k)
    if (histogram[static_cast<std::size_t>(k)] > 0)
      log_line("Hydrograph %5i type %02i referenced by %10i cells", k, m.hydrographs[k - 1].bcType,
               histogram[static_cast<std::size_t>(k)]);
  if (histogram[0] > 0) log_line("Zero hydrograph referenced by %10i cells", histogram[0]);
  // Raised last, so that the count matches the number of shifts applied to the words.
  ++m.nHydrographIndexLayers;
}

// Packs weights the same way as add_hydrograph_map packs numbers, newest layer lowest. With
// equally many layers of both kinds, a cell's index and its weight therefore sit in the same 16
// bits of their words.
void add_hydrograph_weights(const real* weights, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!open_hydrograph_layer(frame, "velixAddHydrographWeights", sw::kHydrographWeight, "weight",
                             "hyetograph weighting", m.nHydrographWeightLayers))
    return;
  // The upper limit is the largest weight that 16 bits can hold in steps of 0.0001; a greater one
  // would lose its high bits in the mask below.
  for (int p = 0; p < m.nCells; ++p)
    if (weights[p] < real(0) || weights[p] > real(6.5535)) {
      frame.fail(kHydrographWeight, "ERROR %i: Hydrograph weight data not in range [0 ... 6.5535]",
                 kHydrographWeight);
      return;
    }
  for (int p = 0; p < m.nCells; ++p) {
    // Weights become whole ten-thousandths, so 0.25 is stored as 2500 and 6.5535 as 65535. Adding
    // 0.5 rounds to nearest: a single-precision 0.7 scales to about 6999.9999, which truncation
    // alone would turn into 6999.
    const auto scaled = static_cast<std::uint64_t>(static_cast<double>(weights[p]) * 10000.0 + 0.5);
    m.hostHydrographWeights[p] = (m.hostHydrographWeights[p] << 16) | (scaled & 0xFFFF);
  }
  ++m.nHydrographWeightLayers;
}

void set_storage_reduction_factor(const real* factors, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixSetStorageReductionFactor", sw::kAreaWidthLoss, kLossLayers)) return;
  log_line("Setting cell area factors ...");
  real lowest = real(1);
  for (int p = 0; p < m.nCells; ++p) {
    // Zero is refused here, unlike for the flow width factors, and no upper limit is applied.
    if (factors[p] < real(0.0001)) {
      frame.fail(kAreaFactor, "ERROR %i: Cell area factors must be >= 0.0001", kAreaFactor);
      return;
    }
    lowest = std::fmin(lowest, factors[p]);
  }
  copy_to_slabs<real>("Copying cell area factors to device %i ...", {{&Slab::areaFactor, factors}});
  log_line("Cell area factors set - minimum value was %g", static_cast<double>(lowest));
}

void set_flow_constriction_factors(const real* uFactor, const real* vFactor, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_switch("velixSetFlowConstrictionFactors", sw::kAreaWidthLoss, kLossLayers)) return;
  log_line("Setting flow width factors ...");
  // highest can start at 0 because negative factors are refused before they reach it.
  real lowest = real(1e37), highest = real(0);
  for (int p = 0; p < m.nCells; ++p)
    for (real f : {uFactor[p], vFactor[p]}) {
      // A width factor of 0 is accepted and there is no upper limit. The u and v factors share one
      // logged range.
      if (f < real(0)) {
        frame.fail(kFlowWidth, "ERROR %i: Flow width factors must be >= 0", kFlowWidth);
        return;
      }
      lowest = std::fmin(lowest, f);
      highest = std::fmax(highest, f);
    }
  copy_to_slabs<real>("Copying flow width factors to device %i ...",
                      {{&Slab::uFlowWidth, uFactor}, {&Slab::vFlowWidth, vFactor}});
  log_line("Flow width factors set - minimum %g, maximum %g", static_cast<double>(lowest),
           static_cast<double>(highest));
}

// Appends one material, whose number is its position in the order of adding, starting at 1;
// set_material_id_layer refers to that number. A negative n selects the depth table, and only then
// are depths and nValues read, 8 entries each.
void add_material_type(real fractionImpervious, real n, real Ks, real kappa, real initialLoss,
                       real continuingLoss, const real* depths, const real* nValues, int* err) {
  Model& m = model();
  Frame frame(err);
  if (m.nMaterialTypes >= kMaxMaterials) {
    frame.fail(kMaterialCount, "ERROR %i: Number of material types exceeded. Maximum is 256.",
               kMaterialCount);
    return;
  }
  // The small margin above 1 accepts a fraction that rounding has pushed slightly over; the value
  // is stored as given, not cut back to 1.
  if (fractionImpervious < real(0) || fractionImpervious > real(1.000001)) {
    frame.fail(kImpervious, "ERROR %i: fraction impervious must be in range [0..1].", kImpervious);
    return;
  }
  if (Ks < real(0)) {
    frame.fail(kRoughness, "ERROR %i: Roughness height must be >= 0", kRoughness);
    return;
  }
  if (kappa < real(0)) {
    frame.fail(kKappa, "ERROR %i: kappa must be >= 0", kKappa);
    return;
  }
  // Keeps the two depth-dependent forms apart: a negative n asks for the table, a positive Ks for
  // log roughness, and a material cannot have both.
  if (Ks > real(0) && n < real(0)) {
    frame.fail(kRoughnessNLim, "ERROR %i: Roughness height specified but nLim less than 0", kRoughnessNLim);
    return;
  }
  if (initialLoss < real(0) || continuingLoss < real(0)) {
    frame.fail(kLosses, "ERROR %i: initial loss and continuing loss must be >= 0", kLosses);
    return;
  }
  // All checks are done by now. k is the 1-based number, so its record sits at k - 1.
  const int k = m.nMaterialTypes + 1;
  auto& r = m.materialTypes[static_cast<std::size_t>(k - 1)].r;
  // Clearing the record leaves the table entries at zero for a material with a constant n.
  r = {};
  r[0] = fractionImpervious;
  r[1] = n;
  if (n < real(0)) {
    log_line("Adding material number %3i, fraction impervious = %6.4f, depth dependent mannings n:", k,
             static_cast<double>(fractionImpervious));
    m.depthVaryingMaterials = true;
    // Depths fill r[6] to r[13] and their n values r[14] to r[21], so point i pairs r[6 + i] with
    // r[14 + i]; for i = 2 these are r[8] and r[16].
    for (int i = 0; i < 8; ++i) {
      r[6 + i] = depths[i];
      r[14 + i] = nValues[i];
      log_line("  h = %7.3f m , n = %6.3f", static_cast<double>(depths[i]), static_cast<double>(nValues[i]));
    }
  } else {
    log_line("Adding material number %3i, fraction impervious = %6.4f, mannings n = %6.3f", k,
             static_cast<double>(fractionImpervious), static_cast<double>(n));
  }
  if (Ks > real(0)) {
    // One flag covers the whole model: a single material with a table or log roughness sets it,
    // and later constant ones do not clear it.
    m.depthVaryingMaterials = true;
    log_line("    uses log roughness, Ks = %g, kappa = %g", static_cast<double>(Ks),
             static_cast<double>(kappa));
  }
  r[2] = Ks;
  r[3] = kappa;
  r[4] = initialLoss;
  r[5] = continuingLoss;
  // Raising the count is what makes the record count as added, so a refused call leaves the
  // numbering unchanged.
  m.nMaterialTypes = k;
  m.run.materialsAdded = true;
}

// Appends one soil type, numbered from 1 in the order of adding, as set_soil_id_layer expects. All
// 8 entries of params are read whatever the infiltration type, so a shorter array is not enough.
void add_soil_type(int infiltrationType, const real* params, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddSoilType")) return;
  log_line("Adding soil number %3i, infiltrationType = %i", m.nSoilTypes + 1, infiltrationType);
  if (!frame.require_switch("velixAddSoilType", sw::kInfiltration, kInfiltrationFields)) return;
  if (m.nSoilTypes >= kMaxSoils) {
    frame.fail(kSoilCount, "ERROR %i: Number of soil types exceeded. Maximum is 256.", kSoilCount);
    return;
  }
  if (infiltrationType < 0 || infiltrationType > 3) {
    frame.fail(kOther, "ERROR %i: Soil infiltrationType %i unkown", kOther, infiltrationType);
    return;
  }
  // The present count is the 0-based slot of the new type, one less than the number logged above.
  // The slot is taken only when the count rises at the end.
  SoilType& soil = m.soilTypes[static_cast<std::size_t>(m.nSoilTypes)];
  soil.infiltrationType = infiltrationType;
  log_line("    infiltrationType = %i", infiltrationType);
  for (int i = 0; i < 8; ++i) {
    soil.param[static_cast<std::size_t>(i)] = params[i];
    log_line("    param[%i] = %g", i, static_cast<double>(params[i]));
  }
  ++m.nSoilTypes;
}

// Serves four exports with one body. The list's integer value selects the export name, the label
// and the target vector, so the order of GraphList must agree with the three tables below.
void add_graph(GraphList list, int bcType, int interpolationType, int nPoints, const real* t,
               const real* data, int triggerIndex, int triggerDirection, real triggerValue, int* err) {
  Model& m = model();
  Frame frame(err);
  static const char* const kNames[] = {"velixAddHydrograph", "velixAddTracergraph",
                                       "velixAddBoundaryLevelgraph", "velixAddBoundaryTracergraph"};
  static const char* const kLabels[] = {"hydrograph", "tracergraph", "boundary level graph",
                                        "boundary tracer graph"};
  const int which = static_cast<int>(list);
  if (!frame.require_model(kNames[which])) return;
  std::vector<GraphRecord>* lists[] = {&m.hydrographs, &m.tracergraphs, &m.boundaryLevelGraphs,
                                       &m.boundaryTracerGraphs};
  std::vector<GraphRecord>& target = *lists[which];
  const int count = static_cast<int>(target.size());
  // The first two lists are the inflow graphs. They differ from the boundary graphs in the maximum
  // count, the accepted bc_type values and the logging of the trigger.
  const bool inflow = which < 2;
  if (inflow && count >= kMaxHydrographs) {
    frame.fail(kHydrographCount,
               which == 0 ? "ERROR %i: Maximum number of hydrographs exceeded. Maximum is 65535."
                          : "ERROR %i: Maximum number of tracergraphs exceeded. Maximum is 65535.",
               kHydrographCount);
    return;
  }
  log_line("Adding %s number %5i, bc_type = %2i, interpolationType = %i, nPoints = %4i", kLabels[which],
           count + 1, bcType, interpolationType, nPoints);
  if (inflow)
    log_line("                              triggerIndex = %3i, triggerDirection = %i, triggerValue = %g",
             triggerIndex, triggerDirection, static_cast<double>(triggerValue));
  if (!inflow && count >= kMaxBoundaryGraphs) {
    frame.fail(kBoundaryGraphCount,
               which == 2 ? "ERROR %i: Number of Boundary Level Graphs exceeded. Maximum is 253."
                          : "ERROR %i: Number of Boundary tracer graphs exceeded. Maximum is 253.",
               kBoundaryGraphCount);
    return;
  }
  // Inflow graphs take types 11, 12, 21, 22 and 31 to 34; boundary graphs take 1 to 3. A type from
  // the other group is refused.
  const bool typeOk = inflow ? (bcType == 11 || bcType == 12 || bcType == 21 || bcType == 22 ||
                                (bcType >= 31 && bcType <= 34))
                             : (bcType >= 1 && bcType <= 3);
  if (!typeOk) {
    frame.fail(kOther, "ERROR %i: bc_type %i unkown", kOther, bcType);
    return;
  }
  if (interpolationType != 1 && interpolationType != 2) {
    frame.fail(kOther, "ERROR %i: interpolationType %i unkown", kOther, interpolationType);
    return;
  }
  if (nPoints < 1) {
    frame.fail(kOther, "ERROR %i: nPoints must be > 0", kOther);
    return;
  }
  // The record is built from this count, not from nPoints, so points beyond it do not enter the
  // graph.
  const int kept = solvers::kept_points(m.log, m.verbose, nPoints, t, data);
  // Evaluation groups must be added before a graph that refers to them. An index equal to the
  // count is accepted, so with 2 groups, 2 passes and 3 fails.
  if (triggerIndex > m.evalGroupNPoints.count) {
    frame.fail(kTriggerIndex,
               "ERROR %i: triggerIndex %i is greater than number of evaluation groups added (%i)",
               kTriggerIndex, triggerIndex, m.evalGroupNPoints.count);
    return;
  }
  GraphRecord g =
      solvers::make_graph(bcType, interpolationType, kept, t, data, triggerIndex, triggerDirection, triggerValue);
  // Applies to boundary level graphs alone, and before the record joins the list, so the list
  // holds the levels already treated.
  if (which == 2) solvers::replace_missing_levels(m.log, g);
  // The place in the list becomes the graph's number, the first being 1, which the cell layers
  // then use. Growth may relocate the vector's records, so references to earlier ones must not be
  // kept across this call.
  target.push_back(std::move(g));
}

void set_uniform_shear_stress_vectorgraph(int nPoints, const real* t, const real* tauX, const real* tauY,
                                          int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixSetUniformShearStressVectorgraph")) return;
  // The old graph is dropped before the new data are checked, so a call refused after this point
  // leaves the model with no shear stress graph.
  m.uniformShearStressGraph.reset();
  log_line("Setting ShearShressVectorgraph, nPoints = %4i", nPoints);
  if (nPoints < 1) {
    frame.fail(kOther, "ERROR %i: nPoints must be > 0", kOther);
    return;
  }
  if (m.verbose > 0)
    for (int i = 0; i < nPoints; ++i)
      log_line("Point %i, t = %g [s], data = %g %g", i, static_cast<double>(t[i]),
               static_cast<double>(tauX[i]), static_cast<double>(tauY[i]));
  // Each time must exceed the one before by at least 1e-6 s: 0, 10, 20 passes, while 0, 10, 10 is
  // refused. The difference is taken in double, and a single point passes without a comparison.
  for (int i = 1; i < nPoints; ++i)
    if (static_cast<double>(t[i]) - static_cast<double>(t[i - 1]) < 1e-6) {
      frame.fail(kTimesNotIncreasing, "ERROR %i: tData not monotonically increasing", kTimesNotIncreasing);
      return;
    }
  // The graph is filled completely before the model takes ownership of it. The points are copied,
  // so the caller's arrays are not needed afterwards.
  auto g = std::make_unique<VectorGraph>();
  g->tData.assign(t, t + nPoints);
  g->tauX.assign(tauX, tauX + nPoints);
  g->tauY.assign(tauY, tauY + nPoints);
  m.uniformShearStressGraph = std::move(g);
}

// No length is passed: index and threshold must each hold m.nDepthThresholds entries. A repeated
// call overwrites the earlier values.
void set_hazard_thresholds(const std::int32_t* index, const real* threshold, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixHazardUserSpecifiedHazardThresholds")) return;
  if (m.nDepthThresholds <= 0) {
    frame.fail(kOther, "ERROR %i: number of user defined hazard thresholds was set to zero at initialisation",
               kOther);
    return;
  }
  // Entry i keeps the caller's index and threshold side by side in two arrays, so the pairs must
  // be given in matching order; the values are stored as they come.
  for (int i = 0; i < m.nDepthThresholds; ++i) {
    m.hazardThresholdIndex[static_cast<std::size_t>(i)] = index[i];
    m.hazardThreshold[static_cast<std::size_t>(i)] = threshold[i];
    log_line("Sequential hazard index %i threshold[%i] = %g", i, index[i], static_cast<double>(threshold[i]));
  }
}

}  // namespace kivran::velix
