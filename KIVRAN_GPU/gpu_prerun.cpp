/*
 * Completes the model's inputs on the host and then uploads them to each device. It first counts
 * the stream cells behind each hydrograph, then gives every source-area hydrograph without one a
 * seed cell, and only then copies cell codes, stream order, type tables, optional layers and
 * evaluation points. The order matters because the seeds change the stream order that is uploaded.
 * An error returns early, so the model is marked as ready only after the last step.
 */
#include <cmath>
#include <utility>
#include <vector>

#include "gpu_device.h"
#include "gpu_inputs.h"
#include "gpu_log.h"
#include "gpu_model.h"

namespace kivran::gpu {

namespace {

inline double dbl(real x) { return static_cast<double>(x); }

// The log texts below call these two types SA_DEFAULT and SA_PROPORTION_TO_DEPTH; only they get a
// seed cell.
bool is_source_area(int type) { return type == 31 || type == 34; }

// Whether the first `layers` hydrograph numbers of an index word hold `k`.
bool indexes(std::uint64_t word, int layers, int k) {
  // Each layer takes 16 bits, so a 64-bit word has room for four and `layers` must not exceed
  // that. In the word 0x00050002 with two layers, k = 2 matches at l = 0 and k = 5 at l = 1.
  for (int l = 0; l < layers; ++l)
    if (static_cast<int>((word >> (16 * l)) & 0xFFFFu) == k) return true;
  return false;
}

// A device copy of a type table (the one made by an earlier pre-run goes first).
template <class T>
bool copy_types(int d, Field f, const T* table, int count) {
  GpuModelState& s = gpu_state();
  // The slot is overwritten next, so the old copy has to be freed here or its pointer would be
  // lost. After a failed allocation the slot holds null.
  hardware_free(s.fields[d][f]);
  const std::size_t bytes = sizeof(T) * static_cast<std::size_t>(count);
  s.fields[d][f] = hardware_malloc(bytes);
  if (!s.fields[d][f]) return false;
  copy_to_device(s.fields[d][f], table, bytes);
  return true;
}

}  // namespace

void pre_run(const real* z, i32* error) {
  ExportFrame frame(error);
  if (!frame.needs_model("gpuPreRun")) return;
  GpuModelState& s = gpu_state();
  const int nH = s.nHydrographs();
  // One counter for every 16-bit number, so n - 1 is in range for whatever nonzero n an index word
  // holds. Hydrograph n is counted at n - 1.
  s.streamCellCounts.assign(65536, 0);
  // Hydrograph numbers start at 1, so the table has one entry more than there are hydrographs and
  // entry 0 stays 0.
  std::vector<std::int32_t> hyetographTypes(static_cast<std::size_t>(nH) + 1, 0);
  for (int k = 1; k <= nH; ++k) hyetographTypes[static_cast<std::size_t>(k)] = s.hydrographs[static_cast<std::size_t>(k - 1)].gpu_bc_type;

  const bool indexed = (s.switches & kHyetographIndex) != 0;
  const int layers = s.nHyetographIndexLayers;
  // Cells of one x lie together: with ny = 100, cell (3, 7) has index 307.
  auto cell = [&](int x, int y) { return static_cast<std::size_t>(x) * static_cast<std::size_t>(s.ny) + static_cast<std::size_t>(y); };
  // Only the low byte decides; higher bits may be set in an active cell.
  auto active = [&](std::size_t k) { return (s.cellCodes[k] & 0xFFu) == 0; };
  for (int x = 2; x < s.nx - 2; ++x)
    for (int y = 2; y < s.ny - 2; ++y) {
      const std::size_t k = cell(x, y);
      if (!active(k) || s.streamOrder[k] == 0) continue;
      // Without an index map every stream cell counts for hydrograph 1, so any other source-area
      // hydrograph goes on to the seed search.
      if (!indexed) {
        ++s.streamCellCounts[0];
        continue;
      }
      for (int l = 0; l < layers; ++l) {
        const int n = static_cast<int>((s.hyetographIndexMap[k] >> (16 * l)) & 0xFFFFu);
        // Number 0 marks an empty layer. A cell that names one hydrograph in two layers is counted
        // twice, which does not change the test for a count above zero.
        if (n != 0) ++s.streamCellCounts[static_cast<std::size_t>(n - 1)];
      }
    }

  // Every source-area hydrograph without a stream cell takes the lowest active interior cell
  // it reaches as its seed (the first in row order on a tie); one that reaches no active cell
  // would lose its inflow, so the model is refused before any seed is marked.
  std::vector<std::pair<int, std::size_t>> seeds;
  for (int k = 1; k <= nH; ++k) {
    if (!is_source_area(hyetographTypes[static_cast<std::size_t>(k)])) continue;
    const int count = s.streamCellCounts[static_cast<std::size_t>(k - 1)];
    if (count > 0) {
      log_line("Hyetograph[%i] referenced by %i stream cells", k, count);
      continue;
    }
    log_line("Hyetograph[%i] (type SA_DEFAULT|SA_PROPORTION_TO_DEPTH) referenced by 0 stream cells, finding seed cell of "
             "lowest elevation ...",
             k);
    bool found = false;
    int bx = 0, by = 0;
    real best = 0;
    for (int x = 2; x < s.nx - 2; ++x)
      for (int y = 2; y < s.ny - 2; ++y) {
        const std::size_t c = cell(x, y);
        // Without an index map each active interior cell is a candidate for every hydrograph.
        if (!active(c) || (indexed && !indexes(s.hyetographIndexMap[c], layers, k))) continue;
        if (!found || z[c] < best) {
          // NaN never passes z[c] < best, but it could come in as the first candidate, and then no
          // later cell would compare as lower. With elevations NaN, 5, 3 the first is skipped and
          // 3 wins; if all are NaN, nothing is found and the model is refused.
          if (std::isnan(dbl(z[c]))) continue;
          found = true, best = z[c], bx = x, by = y;
        }
      }
    if (!found) {
      frame.fail("ERROR: Hyetograph[%i] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH) is referenced by no active cell - "
                 "no seed cell for its inflow",
                 k);
      return;
    }
    // The logged position counts from 1, the loop indices from 0.
    log_line(" ... lowest elevation of %g found at (%i, %i) for Hyetograph[%i] (type SA_DEFAULT/SA_PROPORTION_TO_DEPTH)",
             dbl(best), bx + 1, by + 1, k);
    seeds.emplace_back(k, cell(bx, by));
  }
  // Two hydrographs may share the same lowest cell, which is then just marked twice.
  for (const auto& seed : seeds) s.streamOrder[seed.second] = kSeedStreamOrder;

  // Graph numbers start at 1 and entry 0 stays 0, so the table has room for 255 graphs and the
  // loop relies on there being no more.
  std::int32_t graphTypes[256] = {};
  for (int k = 1; k <= s.nBoundaryLevelGraphs(); ++k) graphTypes[k] = s.boundaryLevelGraphs[static_cast<std::size_t>(k - 1)].gpu_bc_type;

  for (int d = 0; d < s.nDevices; ++d) {
    DeviceConstants& dc = s.dc[d];
    select_device(d);
    log_line("Copying active index layer to device %i memory ... ", d);
    upload_to_slab(d, fa, s.cellCodes.data());
    log_line("Copying stream order to %i ...", d);
    upload_to_slab(d, fso, s.streamOrder.data());
    log_line("Copying %i hyetographTypes to device %i ...", nH, d);
    upload_table(d, fhyetographType, hyetographTypes.data(), sizeof(std::int32_t) * hyetographTypes.size());
    log_line("Copying boundaryLevelGraphTypes to device %i ...", d);
    upload_table(d, fboundaryLevelGraphTypes, graphTypes, sizeof graphTypes);
    if (indexed) {
      log_line("Copying %i hydrograph index layers to device %i ...", layers, d);
      dc.hyetographIndexLayer = s.field<std::uint64_t>(d, fhyetographIndexLayer);
      upload_to_slab(d, fhyetographIndexLayer, s.hyetographIndexMap.data());
    }
    if (s.switches & kHyetographWeight) {
      log_line("Copying %i hydrograph weight layers to device %i ...", s.nHyetographWeightLayers, d);
      dc.hyetographWeightLayer = s.field<std::uint32_t>(d, fhyetographWeightLayer);
      upload_to_slab(d, fhyetographWeightLayer, s.hyetographWeightMap.data());
    }
    if (s.nMaterialTypes > 0) {
      log_line("Copying %i material types to device %i ... ", s.nMaterialTypes, d);
      if (!copy_types(d, fmaterialTypes, s.materialTypes, s.nMaterialTypes))
        return fail_allocation(frame, "material type table");
      // The pointer is read again because copy_types has just replaced the block; one kept from an
      // earlier pre-run would point to freed memory.
      dc.materialTypes = s.field<MaterialType>(d, fmaterialTypes);
    }
    if (s.nSoilTypes > 0) {
      log_line("Copying %i soil types to device %i ... ", s.nSoilTypes, d);
      if (!copy_types(d, fsoilTypes, s.soilTypes, s.nSoilTypes))
        return fail_allocation(frame, "soil type table");
      dc.soilTypes = s.field<SoilType>(d, fsoilTypes);
    }
    log_line("Copying switches (0x%08X) to device %i memory ... ", s.switches, d);
    dc.switches = s.switches;
    // This comes after all changes to dc, so that the layer pointers, tables and switches set
    // above are in what is published.
    publish_constants(d);
  }

  const int nGroups = s.nEvaluationGroups();
  if (nGroups > 0) {
    const int nPoints = s.evaluationPointJ.count();
    const std::size_t ints = sizeof(i32) * static_cast<std::size_t>(nPoints);
    reserve_point_values(s, nPoints);
    for (int d = 0; d < s.nDevices; ++d) {
      log_line("Copying evaluation group data to device %i ...", d);
      select_device(d);
      for (Field f : {fevalPointJ, fevalPointI, fevalPointTypes, fevalPointValues}) {
        // Groups may have been added since an earlier pre-run, so the buffers are made anew to the
        // present number of points.
        hardware_free(s.fields[d][f]);
        s.fields[d][f] = hardware_malloc(f == fevalPointValues ? sizeof(real) * static_cast<std::size_t>(nPoints) : ints);
      }
      if (!s.fields[d][fevalPointJ] || !s.fields[d][fevalPointI] || !s.fields[d][fevalPointTypes] ||
          !s.fields[d][fevalPointValues])
        return fail_allocation(frame, "evaluation group data fields");
      copy_to_device(s.fields[d][fevalPointJ], s.evaluationPointJ.data(), ints);
      copy_to_device(s.fields[d][fevalPointI], s.evaluationPointI.data(), ints);
      copy_to_device(s.fields[d][fevalPointTypes], s.evaluationPointTypes.data(), ints);
    }
    // One value per group, not per point, starting again from zero on each pre-run.
    s.evaluationGroupValues.assign(static_cast<std::size_t>(nGroups), real(0));
  }
  s.preRunDone = true;
}

}  // namespace kivran::gpu
