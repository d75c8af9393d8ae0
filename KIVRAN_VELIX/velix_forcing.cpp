// Rainfall and source-area inflows, infiltration, gridded forcing fields,
// variable form loss and variable elevation shapes.

#include "velix_forcing.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "kivran/module_reset.h"
#include "velix_api.h"
#include "velix_device_forcing.h"
#include "velix_forcing_k.h"
#include "velix_links.h"
#include "velix_links_k.h"
#include "velix_team.h"

namespace kivran::velix {

using kern::code;
using kern::Idx;
using kern::T;

namespace {

inline void barrier() { team_barrier(); }

// Whether the counts and the source areas go over the listed cells (on by default);
// off, over every cell, with the same outcome: the tests compare the two.
std::atomic<bool> sourceLists{true};
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { sourceLists = true; });

// Calls fn(e) for every interior cell of the slab with cell code 0.
template <class Fn>
void each_computed_cell(const Slab& sl, Fn&& fn) {
  const Idx s = sl.k.nyPadded;
  for (int i = 2; i <= sl.k.nx - 3; ++i)
    for (int j = 2; j <= sl.k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[static_cast<std::size_t>(e)]) == 0) fn(e);
    }
}

// The fields a slab's variable form-loss faces read and write.
links::FormLossFields form_loss_fields(Slab& sl) {
  return {sl.h.data(),          sl.hy.data(),         sl.zc.data(),        sl.zu.data(),
          sl.zv.data(),         sl.u.data(),          sl.v.data(),         sl.uFlowWidth.data(),
          sl.vFlowWidth.data(), sl.uFormLoss.data(),  sl.vFormLoss.data()};
}

// The slab's fields and the model's tables as the cell arithmetic takes them.
kern::ForcingFields forcing_fields(Slab& sl) {
  kern::ForcingFields f;
  auto at = [](auto& v) { return v.empty() ? nullptr : v.data(); };
  f.a = at(sl.a);
  f.mat = at(sl.mat);
  f.griddedSh = at(sl.griddedSh);
  f.h = at(sl.h);
  f.hy = at(sl.hy);
  f.zc = at(sl.zc);
  for (std::size_t q = 0; q < 4; ++q) f.zcs[q] = at(sl.zcs[q]);
  f.index = at(sl.hyetographIndexLayer);
  f.weights = at(sl.hyetographWeightLayer);
  f.cml = at(sl.cml);
  f.sc = at(sl.sc);
  f.Cb = at(sl.Cb);
  f.areaFactor = at(sl.areaFactor);
  f.rf = at(sl.rf);
  f.dml = at(sl.dml);
  f.ir = at(sl.ir);
  f.ci = at(sl.ci);
  f.cwt = at(sl.cwt);
  f.Sb = at(sl.Sb);
  f.phi2ci = at(sl.phi2ci);
  f.phi4ci = at(sl.phi4ci);
  return f;
}

// The model's tables as the rain and soil arithmetic of a cell reads them.
kern::ForcingLookups forcing_lookups(const Model& m) {
  kern::ForcingLookups t;
  const ForcingTables& F = m.forcing;
  t.H = F.hydrographTypes.empty() ? 0 : static_cast<int>(m.hydrographs.size());
  t.types = F.hydrographTypes.data();
  t.source1 = F.source1.data();
  t.tracer = F.tracer.data();
  t.materials = m.materialTypes.data();
  t.nMaterials = m.nMaterialTypes;
  t.soils = m.soilTypes.data();
  t.nSoils = m.nSoilTypes;
  t.etFactor = static_cast<T>(m.evapoTranspirationFactor);
  t.negRFApproach = m.SGSNegRFApproach;
  t.infilApproach = m.SGSInfilApproach;
  return t;
}

// Calls fn(n, weight) for each hydrograph of a cell: its index layers, or
// hydrograph 1 with weight 1 without indexing.
template <class Fn>
void each_hydrograph(const Model& m, const Slab& sl, Idx e, Fn&& fn) {
  const std::uint32_t swi = sl.k.switches;
  if (!(swi & sw::kHydrographIndex)) {
    fn(1, T(1));
    return;
  }
  const int H = static_cast<int>(m.hydrographs.size());
  const std::uint64_t index = sl.hyetographIndexLayer[static_cast<std::size_t>(e)];
  const bool weighted = (swi & sw::kHydrographWeight) != 0;
  const std::uint64_t weights = weighted ? sl.hyetographWeightLayer[static_cast<std::size_t>(e)] : 0;
  for (int l = 0; l < kMaxHydrographLayers; ++l) {
    const int n = static_cast<int>((index >> (16 * l)) & 0xFFFF);
    if (n == 0 || n > H) continue;
    const T w = weighted ? static_cast<T>((weights >> (16 * l)) & 0xFFFF) / T(10000) : T(1);
    fn(n, w);
  }
}

inline std::uint32_t word(std::int32_t v) { return static_cast<std::uint32_t>(v); }

// Whether any hydrograph is rain (types 11 and 12).
bool rain_graphs(const Model& m) {
  const std::vector<std::int32_t>& types = m.forcing.hydrographTypes;
  for (std::size_t n = 1; n < types.size(); ++n)
    if (types[n] == 11 || types[n] == 12) return true;
  return false;
}

// Flood depths and counts with hydrograph 1 alone (no index layers). A row without a
// cell deeper than the source-area minimum has no depths to measure: only seed
// cells count (depth 1), which one loop of integer selects sets. Other rows go cell
// by cell.
void count_flood_cells_single(const Model& m, Slab& sl) {
  const T saMin = static_cast<T>(m.saMinimumDepth);
  const Idx s = sl.k.nyPadded;
  const int n = sl.k.ny - 4;
  const std::int32_t* a = sl.a.data();
  const T* h = sl.h.data();
  const T* hy = sl.hy.data();
  std::int32_t* so = sl.streamOrder.data();
  std::uint64_t flooded = 0, depths = 0;
  for (int i = 2; i <= sl.k.nx - 3; ++i) {
    const Idx e0 = 2 + i * s;
    int deep = 0;
#pragma omp simd reduction(+ : deep)
    for (int q = 0; q < n; ++q) deep += hy[e0 + q] > saMin ? 1 : 0;
    if (deep == 0) {
      int seeds = 0;
#pragma omp simd reduction(+ : seeds)
      for (int q = 0; q < n; ++q) {
        const std::int32_t was = so[e0 + q];
        const std::uint32_t order = word(was) & 0xFFFF;
        const bool seed = order == kern::kSeedCell;
        const bool ordinary = code(a[e0 + q]) == 0;
        // Depth 1 for a seed cell, 0 for all others (stream cells included).
        so[e0 + q] = ordinary ? static_cast<std::int32_t>((seed ? 65536u : 0u) + order) : was;
        seeds += (ordinary & seed) ? 1 : 0;
      }
      flooded += static_cast<std::uint64_t>(seeds);
      depths += static_cast<std::uint64_t>(seeds);
      continue;
    }
    for (int q = 0; q < n; ++q) {
      const std::size_t c = static_cast<std::size_t>(e0 + q);
      if (code(a[c]) != 0) continue;
      const std::uint32_t order = word(so[c]) & 0xFFFF;
      const std::uint32_t d = kern::flood_depth_mm(order, hy[c], h[c], saMin);
      so[c] = static_cast<std::int32_t>(d * 65536u + order);
      if (order >= 1 && order < kern::kSeedCell) continue;
      flooded += d > 0 ? 1u : 0u;
      depths += d;
    }
  }
  sl.forcing.floodCounts[0] = flooded;
  sl.forcing.floodCounts[1] = depths;
}

// Calls fn(e) for every ordinary cell of the slab's rows 2 .. nx - 3 with a stream order
// of 0 whose depth hy lies above saMin. Where the slab keeps its live bits and its dry
// depth is not above saMin, a cell whose bit is clear is at rest at the dry depth, so
// only the words with live cells are read (their cells then as a vector count first);
// elsewhere every row.
template <class Fn>
void each_deep_plain_cell(const Slab& sl, T saMin, Fn&& fn) {
  const Constants& k = sl.k;
  const Idx s = k.nyPadded;
  const std::int32_t* a = sl.a.data();
  const std::int32_t* so = sl.streamOrder.data();
  const T* hy = sl.hy.data();
  const ActiveCells& c = sl.activity;
  const bool byLive = c.on && !(k.dry > saMin);
  const int words = (k.ny + 63) / 64;
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int w = 0; w < words; ++w) {
      if (byLive && c.live[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words) +
                           static_cast<std::size_t>(w)] == 0)
        continue;
      const int j0 = std::max(64 * w, 2), j1 = std::min(64 * w + 64, k.ny - 2);
      const Idx e0 = static_cast<Idx>(i) * s;
      int deep = 0;
#pragma omp simd reduction(+ : deep)
      for (int j = j0; j < j1; ++j) deep += hy[e0 + j] > saMin ? 1 : 0;
      if (deep == 0) continue;
      for (int j = j0; j < j1; ++j) {
        const Idx e = e0 + j;
        if (code(a[e]) == 0 && (word(so[e]) & 0xFFFF) == 0 && hy[e] > saMin) fn(e);
      }
    }
}

// The flood counts over the listed cells: the cells flooded at the last count go back
// to a flood depth of 0, the stream and seed cells take theirs, and the other ordinary
// cells deeper than the minimum are found and listed. The same stream orders and
// counts as a pass over every cell (a cell that is not flooded has a depth of 0).
void count_listed_flood_cells(const Model& m, Slab& sl) {
  const T saMin = static_cast<T>(m.saMinimumDepth);
  SlabForcing& F = sl.forcing;
  std::vector<std::uint64_t>& counts = F.floodCounts;
  std::int32_t* so = sl.streamOrder.data();
  const T* h = sl.h.data();
  const T* hy = sl.hy.data();
  auto count = [&](Idx e, std::uint32_t d) {
    each_hydrograph(m, sl, e, [&](int n, T) {
      counts[static_cast<std::size_t>(2 * (n - 1))] += d > 0 ? 1u : 0u;
      counts[static_cast<std::size_t>(2 * (n - 1) + 1)] += d;
    });
  };
  for (const std::int32_t e : F.floodedCells) so[e] = static_cast<std::int32_t>(word(so[e]) & 0xFFFF);
  F.floodedCells.clear();
  for (const std::int32_t e : F.streamCells) {
    const std::uint32_t order = word(so[e]) & 0xFFFF;
    const std::uint32_t d = kern::flood_depth_mm(order, hy[e], h[e], saMin);
    so[e] = static_cast<std::int32_t>(d * 65536u + order);
    if (order >= 1 && order < kern::kSeedCell) continue;
    count(e, d);
  }
  auto flooded = [&](Idx e) {
    const std::uint32_t d = kern::flood_depth_mm(0, hy[e], h[e], saMin);
    if (d == 0) return;
    so[e] = static_cast<std::int32_t>(d * 65536u);
    F.floodedCells.push_back(static_cast<std::int32_t>(e));  // within the capacity listed
    count(e, d);
  };
  if (!F.indexed) {
    each_deep_plain_cell(sl, saMin, flooded);
    return;
  }
  // A flooded cell that no index layer gives a hydrograph takes no share and counts for
  // none: only the indexed cells are looked at.
  for (const std::int32_t e : F.indexedCells)
    if (hy[e] > saMin) flooded(e);
}

void count_flood_cells(const Model& m, Slab& sl) {
  const T saMin = static_cast<T>(m.saMinimumDepth);
  std::vector<std::uint64_t>& counts = sl.forcing.floodCounts;
  std::fill(counts.begin(), counts.end(), 0u);
  if (sl.forcing.listed) {
    count_listed_flood_cells(m, sl);
    return;
  }
  if (!(sl.k.switches & sw::kHydrographIndex)) {
    count_flood_cells_single(m, sl);
    return;
  }
  each_computed_cell(sl, [&](Idx e) {
    const std::size_t c = static_cast<std::size_t>(e);
    const std::uint32_t order = word(sl.streamOrder[c]) & 0xFFFF;
    const std::uint32_t d = kern::flood_depth_mm(order, sl.hy[c], sl.h[c], saMin);
    sl.streamOrder[c] = static_cast<std::int32_t>(d * 65536u + order);
    if (order >= 1 && order < kern::kSeedCell) return;
    each_hydrograph(m, sl, e, [&](int n, T) {
      counts[static_cast<std::size_t>(2 * (n - 1))] += d > 0 ? 1u : 0u;
      counts[static_cast<std::size_t>(2 * (n - 1) + 1)] += d;
    });
  });
}

}  // namespace

// One thread, once per step: every hydrograph's rates from its flow at `time` and the
// flood counts of all slabs.
void distribute_sources(Model& m, double time) {
  ForcingTables& F = m.forcing;
  const int H = static_cast<int>(m.hydrographs.size());
  std::fill(F.floodTotals.begin(), F.floodTotals.end(), 0u);
  for (const Slab& sl : m.slabs)
    for (std::size_t i = 0; i < F.floodTotals.size(); ++i) F.floodTotals[i] += sl.forcing.floodCounts[i];
  for (int n = 1; n <= H; ++n) {
    const std::size_t u = static_cast<std::size_t>(n);
    const double Q = graph_value(m.hydrographs[u - 1], time);
    const std::uint64_t S = F.streamCellCount[u - 1];
    const std::uint64_t Fc = F.floodTotals[2 * (u - 1)], D = F.floodTotals[2 * (u - 1) + 1];
    const int type = F.hydrographTypes[u];
    double s1 = Q, s2 = 0.0;
    if (type == 31) {
      s1 = S + Fc > 0 ? Q / static_cast<double>(S + Fc) : 0.0;
      if (S + Fc == 0)
        log_line(
            "BC_TYPE_SA_DEFAULT WARNING: j = %i, streamCellCount = %i, floodCellCount = %i, totalFloodCount "
            "= %i",
            n, static_cast<int>(S), static_cast<int>(Fc),
            static_cast<int>(std::min<std::uint64_t>(D, 0x7FFFFFFF)));
    } else if (type == 34) {
      const char* warning =
          "BC_TYPE_SA_PROPORTION_TO_DEPTH WARNING: j = %i, streamCellCount = %i, floodCellCount = %i, "
          "totalFloodCount = %i";
      if (S > 0) {
        s1 = Q / static_cast<double>(S);
        if (Fc > 0 && D > 0) {
          const double r = static_cast<double>(S) / static_cast<double>(S + Fc);
          s1 = Q * r / static_cast<double>(S);
          s2 = Q * (1.0 - r) / static_cast<double>(D);
        } else if (Fc > 0) {
          log_line(warning, n, static_cast<int>(S), static_cast<int>(Fc),
                   static_cast<int>(std::min<std::uint64_t>(D, 0x7FFFFFFF)));
        }
      } else {
        s1 = 0.0;
        if (D > 0)
          s2 = Q / static_cast<double>(D);
        else
          log_line(warning, n, static_cast<int>(S), static_cast<int>(Fc),
                   static_cast<int>(std::min<std::uint64_t>(D, 0x7FFFFFFF)));
      }
    }
    F.source1[u] = s1;
    F.source2[u] = s2;
    const int tracer = F.tracerOfHydrograph[u - 1];
    F.tracer[u] = tracer >= 0 ? graph_value(m.tracergraphs[static_cast<std::size_t>(tracer)], time) : 0.0;
  }
}

namespace {

void stage_rainfall(const Model& m, Slab& sl, T dt) {
  if (sl.device.on) {
    device_stage_rainfall(m, sl, dt);
    return;
  }
  const Constants& k = sl.k;
  const std::uint32_t swi = k.switches;
  const ForcingTables& F = m.forcing;
  const bool gridded = (swi & sw::kGriddedRain) != 0;
  const bool losses = (swi & sw::kMaterialLosses) != 0;
  const bool anyGraph = !m.hydrographs.empty();
  const bool tracer = !sl.Sb.empty();
  // Without gridded rain or losses, and with index layers only where no hydrograph is
  // rain, every cell gets the same rate: when it is not negative it goes to the
  // ordinary cells as one vector loop of selects per row, and only when it differs
  // from the rate they hold (no other pass writes the rain rates).
  SlabForcing& S = sl.forcing;
  if (!gridded && !losses && (!(swi & sw::kHydrographIndex) || !rain_graphs(m))) {
    T g = 0, q = 0;
    if (anyGraph && !(swi & sw::kHydrographIndex) && (F.hydrographTypes[1] == 11 || F.hydrographTypes[1] == 12)) {
      const T rate = T(1) * static_cast<T>(F.source1[1]);
      g += rate;
      q += static_cast<T>(F.tracer[1]) * rate;
    }
    if (!(g < T(0))) {
      if (!tracer && S.rainSet && std::memcmp(&S.rain, &g, sizeof g) == 0) return;
      S.rainSet = !tracer;
      S.rain = g;
      const Idx s = k.nyPadded;
      const int n = k.ny - 4;
      const std::int32_t* a = sl.a.data();
      T* rf = sl.rf.data();
      T* Sb = tracer ? sl.Sb.data() : nullptr;
      for (int i = 2; i <= k.nx - 3; ++i) {
        const Idx e0 = 2 + i * s;
#pragma omp simd
        for (int j = 0; j < n; ++j) rf[e0 + j] = code(a[e0 + j]) == 0 ? g : rf[e0 + j];
        if (Sb)
#pragma omp simd
          for (int j = 0; j < n; ++j) Sb[e0 + j] = code(a[e0 + j]) == 0 ? Sb[e0 + j] + q : Sb[e0 + j];
      }
      return;
    }
  }
  S.rainSet = false;
  const kern::ForcingFields f = forcing_fields(sl);
  const kern::ForcingLookups t = forcing_lookups(m);
  each_computed_cell(sl, [&](Idx e) { kern::rain_cell(k, f, t, e, dt); });
}

// Source areas with hydrograph 1 alone (no index layers): one vector loop of selects
// per row, with the same arithmetic as the general loop.
void stage_source_areas_single(const Model& m, Slab& sl) {
  const Constants& k = sl.k;
  const ForcingTables& F = m.forcing;
  const int type = F.hydrographTypes[1];
  const double s1 = F.source1[1], s2 = F.source2[1];
  const T tr = static_cast<T>(F.tracer[1]);
  const Idx s = k.nyPadded;
  const int n = k.ny - 4;
  const T wet = k.wet;
  const std::int32_t* a = sl.a.data();
  const std::int32_t* so = sl.streamOrder.data();
  const T* hy = sl.hy.data();
  T* sa = sl.sa.data();
  T* Sb = sl.Sb.empty() ? nullptr : sl.Sb.data();
  auto rows = [&](auto rateOf) {
    // The rate of cell e and the tracer flux it carries.
    auto cell = [&](Idx e, T& total, T& q) {
      const std::uint32_t w = word(so[e]);
      total = 0;
      q = 0;
      if constexpr (!std::is_same_v<decltype(rateOf), std::nullptr_t>) {
        const T rate = T(1) * rateOf(w & 0xFFFF, w >> 16);
        total += rate;
        q += tr * rate;
      }
      const bool drop = total < T(0) && !(hy[e] > wet);
      total = drop ? T(0) : total;
      q = drop ? T(0) : q;
    };
    for (int i = 2; i <= k.nx - 3; ++i) {
      const Idx e0 = 2 + i * s;
#pragma omp simd
      for (int j = 0; j < n; ++j) {
        T total, q;
        cell(e0 + j, total, q);
        sa[e0 + j] = code(a[e0 + j]) == 0 ? total : sa[e0 + j];
      }
      if (Sb)
#pragma omp simd
        for (int j = 0; j < n; ++j) {
          T total, q;
          cell(e0 + j, total, q);
          Sb[e0 + j] = code(a[e0 + j]) == 0 ? Sb[e0 + j] + q : Sb[e0 + j];
        }
    }
  };
  if (type <= 20)
    rows(nullptr);
  else if (type == 31)
    rows([&](std::uint32_t so1, std::uint32_t d) { return kern::source_area_rate(31, so1, d, s1, s2); });
  else if (type == 34)
    rows([&](std::uint32_t so1, std::uint32_t d) { return kern::source_area_rate(34, so1, d, s1, s2); });
  else
    rows([&](std::uint32_t so1, std::uint32_t d) { return kern::source_area_rate(type, so1, d, s1, s2); });
}

// The inflow rate of an ordinary cell and the tracer flux it carries, from its
// hydrographs (those of the source areas and the other inflows).
void source_area_cell(const Model& m, const Slab& sl, Idx e, T& total, T& q) {
  const ForcingTables& F = m.forcing;
  const std::size_t c = static_cast<std::size_t>(e);
  const std::uint32_t w = word(sl.streamOrder[c]);
  const std::uint32_t s = w & 0xFFFF, d = w >> 16;
  total = 0;
  q = 0;
  each_hydrograph(m, sl, e, [&](int n, T weight) {
    const std::size_t u = static_cast<std::size_t>(n);
    const int type = F.hydrographTypes[u];
    if (type <= 20) return;
    const T rate = weight * kern::source_area_rate(type, s, d, F.source1[u], F.source2[u]);
    total += rate;
    q += static_cast<T>(F.tracer[u]) * rate;
  });
  if (total < T(0) && !(sl.hy[c] > sl.k.wet)) total = q = T(0);
}

// Whether only the listed cells can take an inflow: every hydrograph is rain (no
// inflow) or a source area, whose cells are its stream and seed cells and the flooded
// ones; and there is no tracer, whose sources every cell adds to.
bool inflows_listed(const Model& m, const Slab& sl) {
  if (!sl.forcing.listed || !sl.Sb.empty()) return false;
  const std::vector<std::int32_t>& types = m.forcing.hydrographTypes;
  for (std::size_t n = 1; n < types.size(); ++n)
    if (types[n] > 20 && types[n] != 31 && types[n] != 34) return false;
  return true;
}

void stage_source_areas(const Model& m, Slab& sl) {
  SlabForcing& S = sl.forcing;
  if (inflows_listed(m, sl) && S.poured) {
    // The cells the last step poured into go back to +0, then the listed ones take
    // their rates: every other ordinary cell has a rate of +0, as the pass over every
    // cell gives it.
    T* sa = sl.sa.data();
    for (const std::int32_t e : S.pouredCells) sa[e] = T(0);
    S.pouredCells.clear();
    for (const std::vector<std::int32_t>* list : {&S.streamCells, &S.floodedCells})
      for (const std::int32_t e : *list) {
        T total, q;
        source_area_cell(m, sl, e, total, q);
        sa[e] = total;
        if (!(total == T(0) && !std::signbit(total))) S.pouredCells.push_back(e);  // within the capacity listed
      }
    return;
  }
  if (!(sl.k.switches & sw::kHydrographIndex)) {
    stage_source_areas_single(m, sl);
  } else {
    each_computed_cell(sl, [&](Idx e) {
      T total, q;
      source_area_cell(m, sl, e, total, q);
      sl.sa[static_cast<std::size_t>(e)] = total;
      if (!sl.Sb.empty()) sl.Sb[static_cast<std::size_t>(e)] += q;
    });
  }
  // Every ordinary cell has its rate now: from the next step on, the listed cells
  // serve, beginning by clearing all of them.
  if (inflows_listed(m, sl)) {
    S.pouredCells.clear();
    for (const std::vector<std::int32_t>* list : {&S.streamCells, &S.floodedCells})
      S.pouredCells.insert(S.pouredCells.end(), list->begin(), list->end());
    S.poured = true;
  }
}

void stage_infiltration(const Model& m, Slab& sl, T dt) {
  if (sl.device.on) {
    device_stage_infiltration(m, sl, dt);
    return;
  }
  const kern::ForcingFields f = forcing_fields(sl);
  const kern::ForcingLookups t = forcing_lookups(m);
  each_computed_cell(sl, [&](Idx e) { kern::infiltration_cell(sl.k, f, t, e, dt); });
}

// The slab whose interior holds global row R (the edge slabs for the padding rows).
const Slab& owner(const Model& m, int R) {
  for (const Slab& sl : m.slabs)
    if (R <= sl.externalOffset + sl.nxExternal - 3) return sl;
  return m.slabs.back();
}

real* elevation_field(Slab& sl, int kind) {
  switch (kind) {
    case 1:
      return sl.zh.data();
    case 2:
      return sl.zc.data();
    case 3:
    case 13:
      return sl.zu.data();
    case 4:
    case 14:
      return sl.zv.data();
    default:
      return nullptr;
  }
}

}  // namespace

// Slab 0 between barriers: runs every shape's state machine from the levels of
// whichever slab holds its cells, so a trigger fires wherever its cell lies.
void decide_variable_z(Model& m, double t) {
  ForcingTables& F = m.forcing;
  const int NX = m.nx, ny = m.ny, pitch = m.nyPadded;
  auto element = [&](int R, int j) {
    const Slab& o = owner(m, R);
    return static_cast<std::size_t>((R - o.externalOffset) * pitch + j);
  };
  auto level = [&](int R, int j) {
    const Slab& o = owner(m, R);
    const std::size_t e = element(R, j);
    return static_cast<double>(o.zc[e]) + static_cast<double>(o.hy[e]);
  };
  // A trigger cell must lie inside the computed grid; others never fire.
  auto inside = [&](int R, int j) { return R >= 2 && R <= NX - 3 && j >= 2 && j <= ny - 3; };
  for (std::size_t k = 0; k < F.varZ.size(); ++k) {
    VarZPoint& p = F.varZ[k];
    F.varZWrite[k] = std::numeric_limits<double>::quiet_NaN();
    const int R = p.m[0], j = p.n[0], K = p.type[0], g = p.n[1];
    if (R < 2 || R > NX - 2 || j < 2 || j > ny - 2 || p.t[0] > 1e36) continue;
    const double x = static_cast<double>(p.tv[0]);
    if (p.t[0] < -1e36) {
      if (g == 0) {
        p.t[0] = x;
        p.t[1] = static_cast<double>(p.tv[1]);
      } else if (p.type[1] > 0) {
        bool fired = false;
        if (g == -1 || g == -2) {
          const int nR = K == 13 ? R + 1 : R, nj = K == 14 ? j + 1 : j;
          const double here = level(R, j), there = level(nR, nj);
          fired = g == -1 ? (x < here || there > x) : x < std::fabs(there - here);
        } else if (g == -11 || g == -12) {
          fired = 0.99999 * x < static_cast<double>(p.level1d);
        } else if (p.n[2] != 0) {
          if (inside(p.m[1], g) && inside(p.m[2], p.n[2]))
            fired = x < std::fabs(level(p.m[2], p.n[2]) - level(p.m[1], g));
        } else if (inside(p.m[1], g)) {
          fired = x < level(p.m[1], g);
        }
        if (fired) {
          p.t[0] = t;
          p.t[1] = t + static_cast<double>(p.tv[1]);
          --p.type[1];
        }
      }
    }
    if (p.t[0] > -1e36 && t > p.t[0]) {
      const double L = kern::elevation_change_fraction(t, p.t[0], p.t[1], p.type[2]);
      if (++p.q == 1)
        log_line("iStep %u cell (%i, %i): variable z-shape adjustment triggered", m.run.iStep, p.m[0] - 1,
                 p.n[0] - 1);
      const double z = static_cast<double>(p.z[0]) + L * static_cast<double>(p.z[1]);
      F.varZWrite[k] = z;
      if (t >= p.t[1]) {
        p.q = 0;
        const double dz = static_cast<double>(p.z[1]);
        const double w = static_cast<double>(p.tv[2]), B = static_cast<double>(p.tv[3]);
        if (dz < 0.0 && B > 0.0) {
          p.z[0] = static_cast<real>(z);
          p.z[1] = -p.z[1];
          p.t[0] = p.t[1] + w;
          p.t[1] = p.t[1] + w + B;
        } else if (dz >= 0.0 && g != 0 && p.type[1] > 0) {
          // A raising change with triggers left is re-armed: the next firing reverses it.
          p.z[0] = static_cast<real>(z);
          p.z[1] = -p.z[1];
          p.t[0] = p.t[1] = -1e37;
        } else {
          p.t[0] = p.t[1] = 1e37;
        }
      }
    } else if (p.t[0] > -1e36) {
      Slab& o = m.slabs[static_cast<std::size_t>(slab_number(m, owner(m, R)))];
      const real* field = elevation_field(o, K);
      if (!field) continue;
      const double current = static_cast<double>(field[element(R, j)]);
      if (std::fabs(current - static_cast<double>(p.z[0])) > 0.001) {
        log_line("(%i %i) type %i WARNING: Variable Z mismatch zCur = %f but z1 = %f, forcing zCur = z1", j,
                 R - o.externalOffset, K, current, static_cast<double>(p.z[0]));
        F.varZWrite[k] = static_cast<double>(p.z[0]);
      }
    }
  }
}


// ---------------------------------------------------------------------------
// Inputs.

namespace {

// The frame of the whole-grid setters: the model and feature checks, an optional
// setting line, then one copy per slab with its progress line. False when refused.
template <class Copy>
bool set_whole_grid(const char* name, bool featureOn, const char* refusal, const char* setting,
                    const char* progress, int* err, Copy&& copy) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model(name)) return false;
  if (!featureOn) {
    frame.fail(kOther, "ERROR %i: %s", kOther, refusal);
    return false;
  }
  if (setting) log_line("%s", setting);
  for_each_slab([&](Slab& sl) {
    log_line(progress, slab_number(m, sl));
    copy(sl);
  });
  return true;
}

}  // namespace

void set_gridded_rainfall(const real* rainfall, int* err) {
  Model& m = model();
  set_whole_grid("velixSetGriddedRainfall", (m.switches & sw::kGriddedRain) != 0,
                 "velixSetGriddedRainfall called without gridded rainfall requested",
                 "Setting gridded rainfall ...", "Copying gridded rainfall to device %i ...", err,
                 [&](Slab& sl) { scatter_to_slab(m, sl, sl.griddedSh, rainfall); });
}

void set_gridded_shear_stress(real time, const real* tauX, const real* tauY, int* err) {
  Model& m = model();
  // The level with the earlier time goes; chosen once so every slab writes the same one.
  const int level = m.shearStressTime1 > m.shearStressTime0 ? 0 : 1;
  if (set_whole_grid("velixSetGriddedShearStress", (m.switches & sw::kExternalStress) != 0,
                     "velixSetGriddedShearStress called without gridded shear stresses requested",
                     "Setting gridded shear stresses ...", "Copying gridded shear stresses to device %i ...",
                     err, [&](Slab& sl) {
                       scatter_to_slab(m, sl, level == 0 ? sl.tauU0 : sl.tauU1, tauX);
                       scatter_to_slab(m, sl, level == 0 ? sl.tauV0 : sl.tauV1, tauY);
                     }))
    (level == 0 ? m.shearStressTime0 : m.shearStressTime1) = static_cast<double>(time);
}

void set_spatial_wrf(const real* wrfU, const real* wrfV, int* err) {
  Model& m = model();
  set_whole_grid("velixSetSpatialWrF", (m.switches & sw::kSpatialWeir) != 0,
                 "model not initialised with Spatial Weir Factors", nullptr,
                 "Copying WrF data to device %i ...", err, [&](Slab& sl) {
                   scatter_to_slab(m, sl, sl.wrfu, wrfU);
                   scatter_to_slab(m, sl, sl.wrfv, wrfV);
                 });
}

void add_z_adjustment(const real* zAdj, int* err) {
  Model& m = model();
  set_whole_grid("velixAddZadj", (m.SGSHazardDepthApproach & 0xFFFF) == 2,
                 "model not initialised with output depth adjustment factors", nullptr,
                 "Copying z_adj data to device %i ...", err,
                 [&](Slab& sl) { scatter_to_slab(m, sl, sl.z_adj, zAdj); });
}

void add_var_z(int n, const std::int32_t* mm, const std::int32_t* nn, const std::int32_t* type,
               const real* tv, const real* z, int* err) {
  Model& m = model();
  Frame frame(err);
  if (!frame.require_model("velixAddVarZ")) return;
  if (!claim_once(m, frame, sw::kVarZ, n, "ERROR %i: VarZ already specified", "ERROR %i: nVarZ must be > 0"))
    return;
  log_line("Adding %i variable z shapes ...", n);
  // 1-based cells become 0-based; the trigger codes (2 and below) pass unchanged.
  auto convert = [](std::int32_t v) { return v >= 3 ? v - 1 : v; };
  std::vector<VarZPoint>& list = m.forcing.varZ;
  try {
    list.assign(static_cast<std::size_t>(n), VarZPoint{});
    m.forcing.varZWrite.assign(static_cast<std::size_t>(n), 0.0);
  } catch (const std::bad_alloc&) {
    list.clear();
    frame.fail(kAllocation, "ERROR %i: Memory allocation failure - VarZ", kAllocation);
    return;
  }
  for (std::size_t k = 0; k < list.size(); ++k) {
    VarZPoint& p = list[k];
    for (std::size_t q = 0; q < 3; ++q) {
      p.m[q] = convert(mm[3 * k + q]);
      p.n[q] = convert(nn[3 * k + q]);
      p.type[q] = type[3 * k + q];
    }
    for (std::size_t q = 0; q < 4; ++q) p.tv[q] = tv[4 * k + q];
    p.z = {z[2 * k], z[2 * k + 1]};
  }
  for (std::size_t s = 0; s < m.slabs.size(); ++s)
    log_line("Copying VarZ data to device %i ...", static_cast<int>(s));
}

void push_var_z_1d_levels(const real* levels) {
  Model& m = model();
  for (std::size_t k = 0; k < m.forcing.varZ.size(); ++k) m.forcing.varZ[k].level1d = levels[k];
}

void pull_soil_state(real* ci, real* sc, real* ir) {
  Model& m = model();
  if (m.slabs.empty() || !(m.switches & sw::kInfiltration)) return;
  if (on_devices(m)) {
    device_pull_soil_state(ci, sc, ir);
    return;
  }
  for_each_slab([&](Slab& sl) {
    gather_from_slab(m, sl, sl.ci, ci, false);
    gather_from_slab(m, sl, sl.ir, ir, false);
    // The residual capacity goes through the staging field, so the rates stay for
    // any later pull of the sources.
    sl.scratch = sl.ir;
    each_computed_cell(sl, [&](Idx e) {
      const std::size_t c = static_cast<std::size_t>(e);
      sl.scratch[c] = sl.sc[c] < kern::kUnlimitedSoil ? sl.sc[c] - sl.ci[c] : kern::kUnlimitedSoil;
    });
    gather_from_slab(m, sl, sl.scratch, sc, false);
  });
}

// ---------------------------------------------------------------------------
// Pre-run and the stages of the run.

int prepare_forcing(Model& m, Frame& frame) {
  ForcingTables& F = m.forcing;
  const std::size_t H = m.hydrographs.size();
  try {
    F.hydrographTypes.assign(H + 1, 0);
    for (std::size_t n = 1; n <= H; ++n) F.hydrographTypes[n] = m.hydrographs[n - 1].bcType;
    // Stream cells of each hydrograph; seed cells (65535) are not stream cells.
    F.streamCellCount.assign(std::max<std::size_t>(H, 1), 0);
    const bool indexing = (m.switches & sw::kHydrographIndex) != 0;
    for (int i = 2; i <= m.nx - 3; ++i)
      for (int j = 2; j <= m.ny - 3; ++j) {
        const std::size_t p = static_cast<std::size_t>(i * m.ny + j);
        const std::int32_t order = m.hostStreamOrder[p];
        if ((m.cellCodes[p] & 0xFF) != 0 || order < 1 || order > 65534) continue;
        if (!indexing) {
          ++F.streamCellCount[0];
          continue;
        }
        for (int l = 0; l < m.nHydrographIndexLayers; ++l) {
          const std::size_t n = static_cast<std::size_t>((m.hostHydrographIndex[p] >> (16 * l)) & 0xFFFF);
          if (n >= 1 && n <= H) ++F.streamCellCount[n - 1];
        }
      }
    // The engine sends one tracer graph for each rainfall and source-area inflow, in
    // their order, and none for the ST inflows: pair them by that rule.
    F.tracerOfHydrograph.assign(H, -1);
    std::size_t next = 0;
    for (std::size_t n = 0; n < H && next < m.tracergraphs.size(); ++n) {
      const int type = m.hydrographs[n].bcType;
      if (type == 21 || type == 22) continue;
      F.tracerOfHydrograph[n] = static_cast<std::int32_t>(next++);
    }
    if (!m.tracergraphs.empty() && next < m.tracergraphs.size())
      log_line("WARNING: %i tracer graphs have no inflow to belong to",
               static_cast<int>(m.tracergraphs.size() - next));
    F.floodTotals.assign(2 * H, 0);
    F.source1.assign(H + 1, 0.0);
    F.source2.assign(H + 1, 0.0);
    F.tracer.assign(H + 1, 0.0);
    const bool interflow = (m.switches & sw::kInfiltration) && (m.switches & sw::kGroundwater);
    for (Slab& sl : m.slabs) {
      sl.forcing.floodCounts.assign(2 * H, 0);
      sl.phi2ci.assign(interflow ? sl.cells : 0, real(0));
      sl.phi4ci.assign(interflow ? sl.cells : 0, real(0));
      sl.Sb.assign((m.switches & sw::kTracer) && !sl.Cb.empty() ? sl.cells : 0, real(0));
    }
    F.varZWrite.assign(F.varZ.size(), 0.0);
  } catch (const std::bad_alloc&) {
    return frame.fail(kAllocation, "ERROR %i: Memory allocation failure - %s", kAllocation, "source tables");
  }
  return kOk;
}

void count_step_sources(Model& m, int s) {
  if (!m.hydrographs.empty()) count_flood_cells(m, m.slabs[static_cast<std::size_t>(s)]);
}

void set_source_lists(bool on) { sourceLists.store(on, std::memory_order_relaxed); }

void list_source_cells(Model& m) {
  const int H = static_cast<int>(m.hydrographs.size());
  for (Slab& sl : m.slabs) {
    SlabForcing& F = sl.forcing;
    F.listed = F.poured = F.listedSources = F.indexed = false;
    F.streamCells.clear();
    F.floodedCells.clear();
    F.pouredCells.clear();
    F.indexedCells.clear();
    if (m.hydrographs.empty() || sl.streamOrder.empty() || !sourceLists.load(std::memory_order_relaxed)) continue;
    const bool indexing = (sl.k.switches & sw::kHydrographIndex) != 0 && !sl.hyetographIndexLayer.empty();
    // Every flood depth goes: the next count gives each cell its own.
    std::size_t ordinary = 0;
    each_computed_cell(sl, [&](Idx e) {
      std::int32_t& so = sl.streamOrder[static_cast<std::size_t>(e)];
      so = static_cast<std::int32_t>(word(so) & 0xFFFF);
      if (so != 0) F.streamCells.push_back(static_cast<std::int32_t>(e));
      ++ordinary;
      if (!indexing || so != 0) return;
      const std::uint64_t index = sl.hyetographIndexLayer[static_cast<std::size_t>(e)];
      bool any = false;
      for (int l = 0; l < kMaxHydrographLayers; ++l) {
        const int n = static_cast<int>((index >> (16 * l)) & 0xFFFF);
        any = any || (n > 0 && n <= H);
      }
      if (any) F.indexedCells.push_back(static_cast<std::int32_t>(e));
    });
    F.indexed = indexing;
    // Room for every ordinary cell, so that no step grows the lists.
    F.floodedCells.reserve(ordinary);
    F.pouredCells.reserve(ordinary);
    F.listed = true;
  }
}

bool distributes_sources(const Model& m) { return !m.hydrographs.empty(); }

void stage_step_sources(Model& m, int s) {
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  const bool graphs = distributes_sources(m);
  std::fill(sl.Sb.begin(), sl.Sb.end(), real(0));  // the tracer sources of this step only
  const T rdt = static_cast<T>(m.run.dt);
  if (graphs || (m.switches & sw::kGriddedRain)) stage_rainfall(m, sl, rdt);
  if (graphs) stage_source_areas(m, sl);
  if (m.switches & sw::kInfiltration) stage_infiltration(m, sl, rdt);
  const SlabForcing& S = sl.forcing;
  sl.forcing.listedSources = graphs && S.rainSet && !(S.rain > T(0)) && inflows_listed(m, sl) && S.poured;
}

void stage_interflow(const Model& m, Slab& sl) {
  if (sl.device.on) {
    device_stage_interflow(m, sl);
    return;
  }
  const Constants& k = sl.k;
  const kern::ForcingFields f = forcing_fields(sl);
  const kern::ForcingLookups t = forcing_lookups(m);
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) kern::interflow_cell(k, f, t, j + i * static_cast<Idx>(k.nyPadded));
}

void stage_update_infiltration(const Model& m, Slab& sl, double dt_d) {
  if (sl.device.on) {
    device_stage_update_infiltration(m, sl, dt_d);
    return;
  }
  (void)m;
  const kern::ForcingFields f = forcing_fields(sl);
  const T dt = static_cast<T>(dt_d);
  each_computed_cell(sl, [&](Idx e) { kern::update_infiltration_cell(sl.k, f, sl.h.data(), sl.hy.data(), e, dt); });
}

void stage_variable_form_loss(const Model& m, Slab& sl) {
  if (sl.device.on) {
    device_stage_variable_form_loss(m, sl);
    return;
  }
  const SlabLinks& L = sl.links;
  const int n = m.links.nVarFC;
  if (n <= 0 || sl.uFlowWidth.empty() || static_cast<int>(L.varFC_m.size()) < n) return;
  const links::FormLossFields f = form_loss_fields(sl);
  for (int o = 0; o < n; ++o)
    links::variable_form_loss_object(sl.k, f, sl.externalOffset, sl.k.nx, L.varFC_m.data(), L.varFC_n.data(),
                                     L.varFC_type.data(), L.varFC_h.data(), L.varFC_ad.data(), L.varFC_fl.data(),
                                     o);
}

void stage_variable_z(Model& m, int s, double t) {
  if (m.slabs[static_cast<std::size_t>(s)].device.on) {
    device_stage_variable_z(m, s, t);
    return;
  }
  ForcingTables& F = m.forcing;
  if (F.varZ.empty()) return;
  barrier();
  if (s == 0) decide_variable_z(m, t);
  barrier();
  // Every slab writes its own copies of the cell, halo rows included, so the
  // elevations agree across slab boundaries without an exchange.
  Slab& sl = m.slabs[static_cast<std::size_t>(s)];
  for (std::size_t k = 0; k < F.varZ.size(); ++k) {
    const double z = F.varZWrite[k];
    if (std::isnan(z)) continue;
    const VarZPoint& p = F.varZ[k];
    const int r = p.m[0] - sl.externalOffset;
    if (r < 0 || r >= sl.nxExternal) continue;
    if (real* field = elevation_field(sl, p.type[0]))
      field[static_cast<std::size_t>(r * sl.k.nyPadded + p.n[0])] = static_cast<real>(z);
  }
}

void reset_forcing(Model& m) { m.forcing = ForcingTables{}; }

}  // namespace kivran::velix
