// The derived fields of a state: eddy viscosity, face fluxes and the control numbers
// of a trial state.
#include "velix_stages.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>

#include "kivran/module_reset.h"
#include "velix_active.h"
#include "velix_cell_terms_k.h"
#include "velix_kernel_base_k.h"
#include "velix_passes_k.h"
#include "velix_step_k.h"

namespace kivran::velix {

using namespace pass;  // code, Idx and T with the passes' helpers

namespace {

std::atomic<bool> vectorViscosity{true};
[[maybe_unused]] const bool kResetAdded = add_module_reset([] { vectorViscosity = true; });

// Row i's act words from the live bits of rows i - 1 .. i + 1: the live cells and their
// four neighbours. Null where the slab computes every cell.
inline const std::uint64_t* form_active_row(Slab& sl, int i) {
  ActiveCells& c = sl.activity;
  if (!c.on) return nullptr;
  const std::size_t W = static_cast<std::size_t>(c.words), row = static_cast<std::size_t>(i) * W;
  const std::uint64_t* below = c.live.data() + row - W;
  const std::uint64_t* here = c.live.data() + row;
  const std::uint64_t* above = c.live.data() + row + W;
  std::uint64_t* act = c.act.data() + row;
  for (std::size_t w = 0; w < W; ++w) {
    const std::uint64_t m = here[w];
    const std::uint64_t left = w > 0 ? here[w - 1] >> 63 : 0, right = w + 1 < W ? here[w + 1] << 63 : 0;
    act[w] = below[w] | above[w] | m | (m << 1) | (m >> 1) | left | right;
  }
  act[W - 1] &= last_word_columns(sl.k.ny);  // a live last column marks no bit past it
  return act;
}

}  // namespace

// The roots' series by fused multiply-adds where the processor has them: fewer
// instructions, the same bits (the root's bound holds either way of rounding).
#ifdef KIVRAN_STAGE_VERSIONS
__attribute__((target("default"))) static void roots6(const double* x, double* out, int count) {
  kern::depth_roots6<false>(x, out, count);
}
__attribute__((target("avx2,fma"))) static void roots6(const double* x, double* out, int count) {
  kern::depth_roots6<true>(x, out, count);
}
__attribute__((target("avx512f,fma"))) static void roots6(const double* x, double* out, int count) {
  kern::depth_roots6<true>(x, out, count);
}
#else
static void roots6(const double* x, double* out, int count) { kern::depth_roots6<false>(x, out, count); }
#endif
void depth_roots6(const double* x, double* out, int count) { roots6(x, out, count); }

KIVRAN_STAGE_CLONES void stage_derived(Slab& sl, int row_begin, int row_end, double dtStar, double targetN,
                                      ControlMaxima* ui, bool lowerHaloFluxes) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const kern::CellFields c = cell_fields(sl);
  const kern::FaceFields fu = faces(sl, 0), fv = faces(sl, 1);
  const kern::NutFields nf{sl.hy.data(),  sl.u.data(),   sl.v.data(),
                           sl.mnu.data(), sl.mnv.data(), ptr(sl.Lm),
                           ptr(sl.Ck),    sl.a.data(),   sl.Pk.empty() ? nullptr : sl.Pk.data()};
  const std::uint32_t swi = k.switches;
  const bool nonNewtonian = k.turbulenceModel == 3;
  const kern::TauBedFields tb{sl.hy.data(), sl.u.data(), sl.v.data(), sl.a.data()};
  T* nut = sl.nut.data();
  T* phi2 = sl.phi2.data();
  T* phi4 = sl.phi4.data();
  const T* h = sl.h.data();
  const T* u = sl.u.data();
  const T* v = sl.v.data();
  const T* hy = sl.hy.data();
  const T* af = ptr(sl.areaFactor);
  std::int32_t* nanCounter = sl.nanCounter.empty() ? nullptr : sl.nanCounter.data();
  const bool countNan = (swi & sw::kNanCount) != 0;
  const bool markSlow = countNan && (swi & sw::kAdaptive);
  const T dt = static_cast<T>(dtStar);
  const T tN = static_cast<T>(targetN);
  const T delta = kern::kmin(k.dx, k.dy);
  const T dtOverDx = dt / k.dx, dtOverDy = dt / k.dy, dtOverDelta = dt / delta,
          dtOverDelta2 = dt / (delta * delta);
  std::uint32_t nu = 0, nc = 0, nd = 0;
  bool nan = false;
  // With transported densities the control numbers go cell by cell: a NaN in k or in the
  // tracer stops the step as one in the state does, and the tracer's dispersion
  // coefficient joins the viscosity in Nd.
  const bool tracer = (swi & sw::kTracer) != 0 && !sl.b.empty();
  const bool densities = tracer || (k.turbulenceModel == 2 && !sl.kt.empty());
  const kern::ControlFields control_fields{h,
                                           u,
                                           v,
                                           nut,
                                           hy,
                                           (swi & sw::kAreaWidthLoss) ? af : nullptr,
                                           sl.a.data(),
                                           countNan ? nanCounter : nullptr,
                                           tracer ? ptr(sl.mnu) : nullptr,
                                           tracer ? ptr(sl.mnv) : nullptr,
                                           k.turbulenceModel == 2 ? ptr(sl.kt) : nullptr,
                                           tracer ? ptr(sl.b) : nullptr};

  // Rows go in blocks: eddy viscosity, then fluxes, then control numbers, each a
  // pass of its own (none reads what a later one writes), so that each is a vector
  // loop.
  constexpr int kBlock = kern::kFaceBlock;
  const bool openFaces = kern::open_faces_allowed(k);
  const bool openNut = k.turbulenceModel == 0;
  // Wu's and Prandtl's viscosities as vector loops too, where the fields they read are in
  // place (Prandtl's production of k is written where the slab keeps it).
  const bool mixingNut = (k.turbulenceModel == 1 || k.turbulenceModel == 2) && nf.Lm && !sl.mnu.empty() &&
                         !sl.mnv.empty() && vectorViscosity.load(std::memory_order_relaxed);
  T* Pk = nf.Pk;
  const bool shortcuts = dryShortcuts.load(std::memory_order_relaxed);
  const std::int32_t* a = sl.a.data();
  const Idx cellCount = static_cast<Idx>(sl.a.size());
  T lanes[kBlock], others[kBlock], roots[kBlock], production[kBlock];
  double depths[kBlock], rootsWide[kBlock];  // the roots go in doubles (depth_roots6)
  T numbers[3][kBlock];
  int badLanes[kBlock];
  for (int i = std::max(row_begin, 1); i < std::min(row_end, k.nx - 1); ++i) {
    const bool interior = i >= 2 && i <= k.nx - 3;
    // Row 1's faces carry flux only below a neighbouring slab; the stencils of rows 1
    // and nx - 2 (a row either way for the viscosity, rows 0 to 3 for row 1's faces)
    // stay within the stored rows, so they take the vector routines as well.
    const bool fluxRow = interior || (lowerHaloFluxes && i == 1);
    for (ActiveBlocks b(form_active_row(sl, i), nullptr, 2, k.ny - 2, kBlock); b.next();) {
      const int j0 = b.j0, n = b.n;
      const Idx e0 = j0 + i * s;
      const int np = kern::padded_lanes(e0, n, s, cellCount), ns = std::min(np, kern::store_lanes(j0, n, s));
      // Dry blocks: no viscosity below the wet depth, no flux without a wet side.
      const DryBlock dry = dry_block(hy, e0, s, n, np, k.wet, shortcuts);
      const bool needNut = !dry.still, needFlux = fluxRow && !dry.flowless;
      // A block whose 5 x 5 neighbourhoods are all ordinary cells (most of a domain)
      // needs none of the code tests: each would go the same way for every lane.
      const bool open = interior && (needNut || needFlux) && block_open(sl, i, b.slot, j0, n);
      // The vector routines test the codes as the general ones do, for every lane.
      if (!needNut) {
        // Loaded and selected, so the dry block's loop vectorises.
#pragma omp simd
        for (int q = 0; q < ns; ++q) {
          const Idx e = e0 + q;
          const T old = nut[e];
          nut[e] = ((q < n) & (code(c.a[e]) == 0)) ? T(0) : old;
        }
      } else if (openNut) {
        // Into lanes first: a store to the field in the same loop keeps it scalar.
        auto viscosity = [&](auto openC) __attribute__((always_inline)) {
          constexpr bool kOpen = decltype(openC)::value;
#pragma omp simd
          for (int q = 0; q < np; ++q) lanes[q] = kern::cell_nut_selects<kOpen>(k, hy, u, v, a, e0 + q, s);
#pragma omp simd
          for (int q = 0; q < ns; ++q) {
            const Idx e = e0 + q;
            const T x = lanes[q], old = nut[e];
            nut[e] = ((q < n) & (kOpen || code(a[e]) == 0)) ? x : old;
          }
        };
        if (open)
          viscosity(std::true_type{});
        else
          viscosity(std::false_type{});
      } else if (mixingNut) {
        // The depths' roots of the block's wet ordinary cells (1 elsewhere) as a vector
        // loop, the rest as one vector loop of selects into lanes, then a store loop.
#pragma omp simd
        for (int q = 0; q < np; ++q) {
          const T d = hy[e0 + q];
          depths[q] = static_cast<double>(static_cast<float>(((q >= n) | (code(a[e0 + q]) != 0) | (d < k.wet)) ? T(1) : d));
        }
        depth_roots6(depths, rootsWide, np);
#pragma omp simd
        for (int q = 0; q < np; ++q) roots[q] = static_cast<T>(rootsWide[q]);
        auto viscosity = [&](auto openC, auto modelC) __attribute__((always_inline)) {
          constexpr bool kOpen = decltype(openC)::value;
          constexpr int kModel = decltype(modelC)::value ? 2 : 1;
#pragma omp simd
          for (int q = 0; q < np; ++q)
            lanes[q] = kern::cell_nut_mixing_selects<kOpen, kModel>(k, nf, e0 + q, s, roots[q], &production[q]);
#pragma omp simd
          for (int q = 0; q < ns; ++q) {
            const Idx e = e0 + q;
            const T x = lanes[q], old = nut[e];
            nut[e] = ((q < n) & (kOpen || code(a[e]) == 0)) ? x : old;
          }
          if constexpr (kModel == 2) {
            if (Pk)
#pragma omp simd
              for (int q = 0; q < ns; ++q) {
                const Idx e = e0 + q;
                const T x = production[q], old = Pk[e];
                Pk[e] = ((q < n) & (code(a[e]) == 0) & !(hy[e] < k.wet)) ? x : old;
              }
          }
        };
        kern::with_flags(open, k.turbulenceModel == 2, viscosity);
      } else {
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          if (code(c.a[e]) != 0) continue;
          nut[e] = kern::cell_nut(k, nf, e, s);
        }
      }
      if (!fluxRow) continue;

      if (nonNewtonian && interior)
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          if (code(c.a[e]) != 255) sl.taup[e] = kern::cell_tau_bed(k, tb, e, s, sl.taup[e]);
        }
      if (!needFlux || openFaces) {
        // Every lane loaded and selected: a store under a condition keeps the loop scalar.
        auto fluxes = [&](auto flowing, auto openC) __attribute__((always_inline)) {
          constexpr bool kOpen = decltype(openC)::value;
          // Formed into lanes over whole vectors, then stored over the block.
          if constexpr (decltype(flowing)::value) {
#pragma omp simd
            for (int q = 0; q < np; ++q) {
              lanes[q] = kern::face_flux_selects<kOpen>(k, c, fu, e0 + q);
              others[q] = kern::face_flux_selects<kOpen>(k, c, fv, e0 + q);
            }
          }
#pragma omp simd
          for (int q = 0; q < ns; ++q) {
            const Idx e = e0 + q;
            const T pu = decltype(flowing)::value ? lanes[q] : T(0);
            const T pv = decltype(flowing)::value ? others[q] : T(0);
            const bool stored = (q < n) & (kOpen || code(c.a[e]) != 255);
            const T oldU = phi2[e], oldV = phi4[e];
            phi2[e] = stored ? pu : oldU;
            phi4[e] = stored ? pv : oldV;
          }
        };
        kern::with_flags(needFlux, open, fluxes);
      } else {
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          if (code(c.a[e]) == 255) continue;
          phi2[e] = kern::face_flux(k, c, fu, e);
          phi4[e] = kern::face_flux(k, c, fv, e);
        }
      }
      if (!ui || !interior) continue;

      // Control numbers of the trial state, as one vector loop of selects. The block's
      // maxima are taken as reals and turned to fixed point once: to_fixed never
      // decreases over [0, inf] (a NaN number, from inf * 0, goes in as inf, which it
      // also saturates), so this is the largest of the cells' fixed-point numbers.
      // Cells that are not ordinary, not wet or hold a NaN go in as 0, as does a
      // negative number (a negative viscosity sets no limit).
      // Forced inline: one left out of line is built for the baseline only.
      auto control = [&](auto counting, auto areaLoss) __attribute__((always_inline)) {
        int nans = 0;
        // The cells' numbers go to lanes, then the largest is taken: no reduction
        // clause (GCC 12 can size its per-lane copies of a reduction for the baseline
        // build and overrun them in the AVX-512 one, writing over the pass's locals).
        // Over ns lanes: those past n count as not ordinary (see kern::store_lanes).
#pragma omp simd
        for (int q = 0; q < ns; ++q) {
          const Idx e = e0 + q;
          const T he = h[e], ue = u[e], ve = v[e], nutE = nut[e], depth = hy[e];
          const bool ordinary = (q < n) & (code(c.a[e]) == 0);
          const bool bad = (static_cast<int>(std::isnan(he)) | static_cast<int>(std::isnan(ue)) |
                            static_cast<int>(std::isnan(ve)) | static_cast<int>(std::isnan(nutE))) != 0;
          const bool wet = ordinary & !bad & (depth > k.wet);
          const T invF = decltype(areaLoss)::value ? T(1) / kern::kmin(af[e], T(1)) : T(1);
          const T Nu = kern::kmax(std::fabs(ue) * dtOverDx, std::fabs(ve) * dtOverDy) * invF;
          const T Nc = std::sqrt(k.g * depth) * dtOverDelta * invF;
          const T Nd = nutE * dtOverDelta2;
          badLanes[q] = (ordinary & bad) ? 1 : 0;
          if constexpr (decltype(counting)::value) {
            const bool slow = markSlow & ((Nu > k.NuLimit * T(1.2) * tN) | (Nc > k.NcLimit * T(1.1) * tN) |
                                          (Nd > k.NdLimit * T(1.2) * tN));
            const std::int32_t count = nanCounter[e];
            nanCounter[e] = ((ordinary & bad) | (wet & slow)) ? count + 1 : count;
          }
          numbers[0][q] = !wet ? T(0) : (std::isnan(Nu) ? T(INFINITY) : Nu);
          numbers[1][q] = !wet ? T(0) : (std::isnan(Nc) ? T(INFINITY) : Nc);
          numbers[2][q] = !wet ? T(0) : (std::isnan(Nd) ? T(INFINITY) : Nd);
        }
        // The largest of each number by halves, every step a vector loop, over the
        // lanes up to the power of two at or above ns: lanes past n hold 0, where the
        // maxima start (the order of a maximum matters only for the sign of a zero,
        // which to_fixed drops).
        const int width = static_cast<int>(std::bit_ceil(static_cast<unsigned>(ns)));
        for (int q = ns; q < width; ++q) numbers[0][q] = numbers[1][q] = numbers[2][q] = T(0);
        for (int w = width / 2; w >= 1; w /= 2)
          for (int q = 0; q < w; ++q) {
            numbers[0][q] = kern::kmax(numbers[0][q], numbers[0][q + w]);
            numbers[1][q] = kern::kmax(numbers[1][q], numbers[1][q + w]);
            numbers[2][q] = kern::kmax(numbers[2][q], numbers[2][q + w]);
          }
        for (int q = 0; q < ns; ++q) nans += badLanes[q];
        nan = nan || nans > 0;
        nu = std::max(nu, kern::to_fixed(kern::kmax(T(0), numbers[0][0])));
        nc = std::max(nc, kern::to_fixed(kern::kmax(T(0), numbers[1][0])));
        nd = std::max(nd, kern::to_fixed(kern::kmax(T(0), numbers[2][0])));
      };
      const bool counting = countNan && nanCounter;
      if (densities) {
        for (int q = 0; q < n; ++q) {
          std::uint32_t out[3];
          nan = kern::cell_control_numbers(k, control_fields, e0 + q, dt, tN, out) || nan;
          nu = std::max(nu, out[0]);
          nc = std::max(nc, out[1]);
          nd = std::max(nd, out[2]);
        }
        continue;
      }
      kern::with_flags(counting, (swi & sw::kAreaWidthLoss) != 0, control);
    }
  }
  if (ui) ui->merge(nan, nu, nc, nd);
}

void set_vector_viscosity(bool on) { vectorViscosity.store(on, std::memory_order_relaxed); }

void ControlMaxima::merge(bool nan, std::uint32_t nu, std::uint32_t nc, std::uint32_t nd) {
  auto raise = [](std::atomic<std::uint32_t>& to, std::uint32_t x) {
    std::uint32_t seen = to.load(std::memory_order_relaxed);
    while (seen < x && !to.compare_exchange_weak(seen, x, std::memory_order_relaxed)) {
    }
  };
  if (nan) nanSeen.store(true, std::memory_order_relaxed);
  raise(Nu, nu);
  raise(Nc, nc);
  raise(Nd, nd);
}

void ControlMaxima::fold_into(std::array<std::uint32_t, 4>& ui) const {
  const std::uint32_t nu = Nu.load(std::memory_order_relaxed);
  ui[0] = nanSeen.load(std::memory_order_relaxed) ? kNanMarker : std::max(ui[0], nu);
  ui[1] = std::max(ui[1], Nc.load(std::memory_order_relaxed));
  ui[2] = std::max(ui[2], Nd.load(std::memory_order_relaxed));
}

}  // namespace kivran::velix
