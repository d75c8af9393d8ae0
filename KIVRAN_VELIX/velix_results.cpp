// Run statistics, result pulls and the release of the model.

#include <algorithm>

#include "velix_api.h"
#include "velix_forcing.h"
#include "velix_links.h"
#include "velix_log.h"
#include "velix_outputs.h"

namespace kivran::velix {

// counts is read before it is written: on entry its first two entries hold the 1-based column and
// row of a cell to probe, on return four step and cell counts. The caller gives room for 4 counts,
// 16 stats and one load per slab.
void run_stats(std::int32_t* counts, double* stats, double* deviceLoads) {
  // Steps may leave the stored volume unsummed (volumeStale); it has to be settled before stats[0]
  // is filled, or an earlier state's volume would be reported.
  settle_stored_volume();
  Model& m = model();
  RunState& r = m.run;
  const int col = counts[0], row = counts[1];
  // Stays the answer when the probe lies outside the grid, which is not an error.
  double level = -99999.0;
  if (col >= 1 && col <= m.ny) {
    for (const Slab& sl : m.slabs) {
      // Neighbouring slabs overlap in their outer rows, so more than one may hold the row; the
      // loop does not stop at the first, and the last one found gives the level.
      const int local = row - 1 - sl.externalOffset;
      if (local < 0 || local >= sl.nxExternal) continue;
      // Rows are nyPadded apart, not ny: with nyPadded 64, local row 3 and column 5 the element is
      // 3 * 64 + 4 = 196.
      const std::size_t e = static_cast<std::size_t>(local) * static_cast<std::size_t>(m.nyPadded) +
                            static_cast<std::size_t>(col - 1);
      level = static_cast<double>(sl.zc[e]) + static_cast<double>(sl.hy[e]);
    }
  }
  counts[0] = static_cast<std::int32_t>(r.iStep);
  counts[1] = static_cast<std::int32_t>(r.repeatsInstability);
  counts[2] = static_cast<std::int32_t>(r.repeatsControl);
  counts[3] = static_cast<std::int32_t>(r.wetCells);
  stats[0] = static_cast<double>(r.storedVolume);
  for (int i = 0; i < 8; ++i) stats[1 + i] = r.massTotals[static_cast<std::size_t>(i)];
  stats[9] = r.dtStar;
  stats[10] = r.tMaxUpdated;
  stats[11] = level;
  for (int i = 0; i < 4; ++i) stats[12 + i] = r.linkTotals[static_cast<std::size_t>(i)];
  // Loads are shares that add up to one: 3 s of 12 s summed gives 0.25. Before any compute time is
  // booked the slabs get equal shares, which also avoids dividing by zero.
  const double total = summed_compute(m);
  for (std::size_t s = 0; s < m.slabs.size(); ++s)
    deviceLoads[s] =
        total > 0.0 ? m.slabs[s].computeSeconds / total : 1.0 / static_cast<double>(m.slabs.size());
}

// A field the model's switches do not call for returns early and leaves grid as the caller passed
// it, with no error, so the caller cannot tell this from a filled grid.
void pull_grid(Pull what, real* grid) {
  Model& m = model();
  if (m.slabs.empty()) return;
  const std::uint32_t swi = m.switches;
  if (what == Pull::kDtMin && !(swi & sw::kDtMin)) return;
  if ((what == Pull::kEMax || what == Pull::kTMax) && !(swi & sw::kMaxima)) return;
  if (what == Pull::kCr && !(swi & sw::kCumulativeRain)) return;
  if (what == Pull::kCml && !(swi & sw::kMaterialLosses)) return;
  if ((what == Pull::kCk || what == Pull::kLm) && m.k.turbulenceModel != 2) return;
  if (what == Pull::kCb && !(swi & sw::kTracer)) return;
  for_each_slab([&](Slab& sl) {
    // With add false the slab's values replace those in grid, with add true they are added; the
    // first put of a sum must therefore be false, or the caller's old values would leak in.
    auto put = [&](const RealField& f, bool add) { gather_from_slab(m, sl, f, grid, add); };
    switch (what) {
      case Pull::kZc:
        put(sl.zc, false);
        break;
      case Pull::kZu:
        put(sl.zu, false);
        break;
      case Pull::kZv:
        put(sl.zv, false);
        break;
      case Pull::kZh:
        put(sl.zh, false);
        break;
      case Pull::kHy:
        put(sl.hy, false);
        break;
      case Pull::kU:
        put(sl.u, false);
        break;
      case Pull::kV:
        put(sl.v, false);
        break;
      case Pull::kH:
        put(sl.h, false);
        break;
      case Pull::kElev:
        // Surface level as bed plus hy: 12.0 and 0.5 give 12.5.
        put(sl.zc, false);
        put(sl.hy, true);
        break;
      case Pull::kNut:
        put(sl.nut, false);
        break;
      case Pull::kMnu:
        put(sl.mnu, false);
        break;
      case Pull::kMnv:
        put(sl.mnv, false);
        break;
      case Pull::kRf:
        put(sl.rf, false);
        break;
      case Pull::kSs:
        // Net source built up term by term: rf, plus sa, less ir, plus sx, the last two only under
        // their switches.
        put(sl.rf, false);
        put(sl.sa, true);
        // The soils' rate is what they take out of the cell: the net source is less by it.
        if (swi & sw::kInfiltration) {
          // The negated rate is formed on the host: a device slab's rate comes from its device,
          // and its scratch field stages a device buffer the gather would read back over the
          // negated rates, so those go through a host array of their own.
          if (sl.device.on) {
            pull_from_device(sl, sl.ir.data());
            RealField negated(sl.ir.size());
            std::transform(sl.ir.begin(), sl.ir.end(), negated.begin(), [](real x) { return -x; });
            put(negated, true);
          } else {
            std::transform(sl.ir.begin(), sl.ir.end(), sl.scratch.begin(), [](real x) { return -x; });
            put(sl.scratch, true);
          }
        }
        if (swi & sw::kAnySource) put(sl.sx, true);
        break;
      case Pull::kDtMin:
        put(sl.dtMin, false);
        break;
      case Pull::kEMax:
        put(sl.eMax, false);
        break;
      case Pull::kTMax:
        put(sl.tMax, false);
        break;
      case Pull::kCr:
        put(sl.cr, false);
        break;
      case Pull::kCml:
        put(sl.cml, false);
        break;
      case Pull::kCk:
        put(sl.Ck, false);
        break;
      case Pull::kLm:
        put(sl.Lm, false);
        break;
      case Pull::kCb:  // the concentration, not the areal quantity b
        put(sl.Cb, false);
        break;
    }
  });
}

// Unlike pull_grid, a model with slabs but without the counter switch returns zeros rather than
// untouched memory; counts needs nCells entries.
void pull_nan_count(std::int32_t* counts) {
  Model& m = model();
  if (m.slabs.empty()) return;
  std::fill(counts, counts + m.nCells, 0);
  if (!(m.switches & sw::kNanCount)) return;
  for_each_slab([&](Slab& sl) { gather_from_slab(m, sl, sl.nanCounter, counts, false); });
}

void pull_hazard_exceedance(int index, real* tFirst, real* tCumulative) {
  const Model& m = model();
  for_each_slab_at(index, m.nDepthThresholds, [&](Slab& sl, std::size_t k) {
    gather_from_slab(m, sl, sl.tFirst[k], tFirst, false);
    gather_from_slab(m, sl, sl.tCumulative[k], tCumulative, false);
  });
}

// Empties the one shared model in place, so it can be set up again. The log is opened first and
// closed near the end, so that the release itself is logged.
void finalise() {
  Model& m = model();
  open_log();
  if (m.historyFile) std::fclose(m.historyFile);
  // A second call then does not close the same file twice.
  m.historyFile = nullptr;
  m.slabs.clear();
  m.slabs.shrink_to_fit();
  // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
  for (auto* v : {&m.cellCodes, &m.hostStreamOrder, &m.hazardThresholdIndex})
    std::vector<std::int32_t>().swap(*v);
  std::vector<std::uint64_t>().swap(m.hostHydrographIndex);
  std::vector<std::uint64_t>().swap(m.hostHydrographWeights);
  // The lists are gone for good, not held by slabs: left true, the flag would send
  // restore_host_lists to slabs that no longer exist, with its last index wrapping below zero.
  m.hostListsReleased = false;
  std::vector<real>().swap(m.hazardThreshold);
  reset_forcing(m);
  m.hydrographs.clear();
  m.tracergraphs.clear();
  m.boundaryLevelGraphs.clear();
  m.boundaryTracerGraphs.clear();
  m.uniformShearStressGraph.reset();
  m.evalGroupNPoints.count = 0;
  m.evalGroupValue.clear();
  reset_outputs(m);
  release_links(m);
  m.nMaterialTypes = 0;
  m.nSoilTypes = 0;
  m.nHydrographIndexLayers = 0;
  m.nHydrographWeightLayers = 0;
  // run_model refuses to start while either flag is false.
  m.initialised = false;
  m.preRunDone = false;
  m.run.iStep = 0;
  m.run.rowsWritten = 0;
  m.run.repeatsInstability = 0;
  m.run.repeatsControl = 0;
  log_line("Memory released");
  close_log();
  // Cleared only after the log is closed, since the lines above still write to it.
  m.log.filename.clear();
}

}  // namespace kivran::velix
