#include "velix_stages.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

#include "kivran/module_reset.h"
#include "velix_active.h"
#include "velix_cell_terms_k.h"
#include "velix_face_momentum_k.h"
#include "velix_passes_k.h"
#include "velix_transport_k.h"


namespace kivran::velix {

using kern::code;
using kern::Idx;
using kern::T;
using namespace pass;

std::atomic<bool> pass::dryShortcuts{true};

namespace {


// Marks the cells e0 .. e0+n-1 of a row (n <= kFaceBlock) whose 5 x 5 neighbourhood
// passes, and counts them: column(w0, .., w4) folds the words of one column of five
// cells to a number that is 0 where the column passes. The row must lie at least two
// rows and columns inside the stored slab. Inlined, it takes the instruction set of
// the pass that calls it.
template <class Column>
VELIX_KERNEL int mark_neighbourhoods(const std::int32_t* a, Idx e0, Idx s, int n, bool* marks, Column column) {
  std::int32_t columns[kern::kFaceBlock + 4];
  for (int q = 0; q < n + 4; ++q) {
    const Idx col = e0 - 2 + q;
    columns[q] = column(a[col - 2 * s], a[col - s], a[col], a[col + s], a[col + 2 * s]);
  }
  int count = 0;
  for (int q = 0; q < n; ++q) {
    marks[q] = (columns[q] | columns[q + 1] | columns[q + 2] | columns[q + 3] | columns[q + 4]) == 0;
    count += marks[q] ? 1 : 0;
  }
  return count;
}

// The cells whose neighbourhood is all ordinary cells: there the open-stencil
// routines stand in for the general ones.
VELIX_KERNEL int mark_open(const std::int32_t* a, Idx e0, Idx s, int n, bool* open) {
  return mark_neighbourhoods(a, e0, s, n, open,
                             [](std::int32_t w0, std::int32_t w1, std::int32_t w2, std::int32_t w3,
                                std::int32_t w4) { return (w0 | w1 | w2 | w3 | w4) & 0xFF; });
}

// The cells whose neighbourhood holds no boundary cell (ordinary and sealed cells only).
VELIX_KERNEL int mark_plain(const std::int32_t* a, Idx e0, Idx s, int n, bool* plain) {
  auto edge = [](std::int32_t w) {
    const int c = code(w);
    return (c != 0 && c != 255) ? 1 : 0;
  };
  return mark_neighbourhoods(a, e0, s, n, plain,
                             [edge](std::int32_t w0, std::int32_t w1, std::int32_t w2, std::int32_t w3,
                                    std::int32_t w4) { return edge(w0) | edge(w1) | edge(w2) | edge(w3) | edge(w4); });
}

// Lists the lanes of a block that are not open (of n, nOpen open) in shut; returns
// how many. A block that is all open lists none without a scan.
inline int list_shut(const bool* open, int n, int nOpen, std::uint8_t* shut) {
  if (nOpen == n) return 0;
  int m = 0;
  for (int q = 0; q < n; ++q)
    if (!open[q]) shut[m++] = static_cast<std::uint8_t>(q);
  return m;
}

static_assert(kern::kFaceBlock == kMarkLanes, "the stored marks are of the passes' blocks");

// The stored marks of row i's blocks when they stand for the slab's codes, else null.
std::atomic<bool> storedMarks{true};
inline const BlockMark* stored_marks(const Slab& sl, int i) {
  const BlockMarks& m = sl.marks;
  if (!storedMarks.load(std::memory_order_relaxed) || m.codes != sl.a.data() || m.nx != sl.k.nx ||
      m.ny != sl.k.ny || m.pitch != sl.k.nyPadded || i < 2 || i > m.nx - 3)
    return nullptr;
  return m.blocks.data() + static_cast<std::size_t>(i - 2) * static_cast<std::size_t>(m.rowBlocks);
}

// One block's marks, stored or formed into own (of n lanes from e0 in row i).
struct Marks {
  const bool* open;
  const bool* plain;  // null where the caller forms them when it needs them
  const std::uint8_t* shut;
  int nOpen, nShut;
};
// With stored marks, the n lanes from lane offset of stored block blk (of slotLanes
// lanes): a part of a block lists its own lanes that are not open in own.shut.
inline Marks block_marks(const BlockMark* row, int blk, int offset, int slotLanes, const std::int32_t* a, Idx e0,
                         Idx s, int n, BlockMark& own) {
  if (row) {
    const BlockMark& b = row[blk];
    if (offset == 0 && n == slotLanes) return {b.open.data(), b.plain.data(), b.shut.data(), b.nOpen, n - b.nOpen};
    if (b.nOpen == slotLanes) return {b.open.data() + offset, b.plain.data() + offset, own.shut.data(), n, 0};
    int m = 0;
    for (int g = 0; g < slotLanes - b.nOpen; ++g) {
      const int q = b.shut[static_cast<std::size_t>(g)] - offset;
      if (q >= 0 && q < n) own.shut[static_cast<std::size_t>(m++)] = static_cast<std::uint8_t>(q);
    }
    return {b.open.data() + offset, b.plain.data() + offset, own.shut.data(), n - m, m};
  }
  own.nOpen = mark_open(a, e0, s, n, own.open.data());
  return {own.open.data(), nullptr, own.shut.data(), own.nOpen,
          list_shut(own.open.data(), n, own.nOpen, own.shut.data())};
}

std::atomic<bool> sealedFaces{true};
std::atomic<bool> fullBlocks{true};
std::atomic<bool> vectorAccounts{true};
// A run of fewer lanes than this for the sealed-cell routine goes to the general one
// instead, and a block takes at most kMaxSealedRuns runs.
constexpr int kMinSealedLanes = 8;
constexpr int kMaxSealedRuns = 8;
constexpr int kSealedWidth = kern::kVectorLanes;
struct LaneSpan {
  int lo, hi;
};

}  // namespace

namespace {

std::atomic<bool> activeCells{true};


// The live bits of every cell of rows [r0, r1), from the slab's state, with no copies
// to compare; kDerived: whether the rows' fluxes and viscosity count.
template <bool kDerived>
VELIX_KERNEL void live_rows(Slab& sl, int r0, int r1) {
  ActiveCells& c = sl.activity;
  const Constants& k = sl.k;
  const std::int32_t* a = sl.a.data();
  const T *h = sl.h.data(), *hy = sl.hy.data(), *u = sl.u.data(), *v = sl.v.data();
  const T *nut = sl.nut.data(), *phi2 = sl.phi2.data(), *phi4 = sl.phi4.data();
  const T wet = k.wet, dry = k.dry;
  for (int i = r0; i < r1; ++i)
    for (int j0 = 0; j0 < k.ny; j0 += 64) {
      const int j1 = std::min(j0 + 64, k.ny);
      const Idx e0 = static_cast<Idx>(i) * k.nyPadded + j0;
      Bits flag[64];  // of the reals' width: masks of one width keep the loop vectorisable
#pragma omp simd
      for (int q = 0; q < j1 - j0; ++q) {
        const Idx e = e0 + q;
        const Bits derived = kDerived ? bits_of(nut[e]) | bits_of(phi2[e]) | bits_of(phi4[e]) : Bits(0);
        flag[q] = live_flag(code(a[e]), h[e], hy[e], bits_of(u[e]), bits_of(v[e]), derived, Bits(0), wet, dry);
      }
      put_live(c, i, j0, j1, flag);
    }
}

}  // namespace

void set_active_cells(bool on) { activeCells.store(on, std::memory_order_relaxed); }
bool active_cells_enabled() { return activeCells.load(std::memory_order_relaxed); }

// The slab computes the derived fields of the rows next to its own (rows 1 and nx - 2),
// not those of the outer two: only the inner ones' fluxes and viscosity count.
KIVRAN_STAGE_CLONES void note_border_live(Slab& sl, bool below, bool above) {
  if (!sl.activity.on) return;
  const int nx = sl.k.nx;
  if (below) {
    live_rows<false>(sl, 0, 1);
    live_rows<true>(sl, 1, 2);
  }
  if (above) {
    live_rows<true>(sl, nx - 2, nx - 1);
    live_rows<false>(sl, nx - 1, nx);
  }
}

KIVRAN_STAGE_CLONES void note_sources(Slab& sl) {
  ActiveCells& c = sl.activity;
  if (!c.on) return;
  const Constants& k = sl.k;
  const std::size_t W = static_cast<std::size_t>(c.words);
  const bool sources = (k.switches & sw::kAnySource) != 0 && !sl.sx.empty();
  const T* rf = sl.rf.data();
  const T* sa = sl.sa.data();
  const T* sx = sl.sx.data();
  std::fill(c.src.begin(), c.src.end(), 0u);
  if (!sources && sl.forcing.listedSources) {
    // No rain rate is positive and every inflow rate other than +0 lies on a listed
    // cell: those with a positive inflow are the sources.
    const Idx s = k.nyPadded;
    for (const std::int32_t e : sl.forcing.pouredCells) {
      const int i = static_cast<int>(e / s), j = static_cast<int>(e % s);
      if (i < 2 || i > k.nx - 3 || !(sa[e] > T(0))) continue;
      c.src[static_cast<std::size_t>(i) * W + static_cast<std::size_t>(j >> 6)] |= 1ull << (j & 63);
    }
    return;
  }
  // A dry cell takes in rain and inflow only where they are positive, and every link
  // source.
  auto rows = [&](auto linked) __attribute__((always_inline)) {
    for (int i = 2; i <= k.nx - 3; ++i)
      for (std::size_t w = 0; w < W; ++w) {
        const int c0 = static_cast<int>(64 * w), n = std::min(64, k.ny - c0);
        const Idx e0 = static_cast<Idx>(i) * k.nyPadded + c0;
        Bits flag[64];
#pragma omp simd
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const Bits rain = rf[e] > T(0) ? Bits(1) : Bits(0), inflow = sa[e] > T(0) ? Bits(1) : Bits(0);
          const Bits link = decltype(linked)::value ? (sx[e] != T(0) ? Bits(1) : Bits(0)) : Bits(0);
          flag[q] = rain | inflow | link;
        }
        c.src[static_cast<std::size_t>(i) * W + w] = pack_flags(flag, n);
      }
  };
  if (sources)
    rows(std::true_type{});
  else
    rows(std::false_type{});
}

void reset_active_cells(Slab& sl, bool allowed, bool allocate) {
  ActiveCells& c = sl.activity;
  const Constants& k = sl.k;
  const int words = (std::max(k.ny, 1) + 63) / 64;
  const std::size_t size = static_cast<std::size_t>(std::max(k.nx, 0)) * static_cast<std::size_t>(words);
  c.on = false;
  if (!allowed || !activeCells.load(std::memory_order_relaxed) || k.nx < 5 || size == 0) return;
  if (c.words != words || c.live.size() != size) {
    if (!allocate) return;
    try {
      c.live.assign(size, 0);
      c.act.assign(size, 0);
      c.src.assign(size, 0);
    } catch (const std::bad_alloc&) {
      c = ActiveCells{};
      return;
    }
    c.words = words;
  }
  std::fill(c.act.begin(), c.act.end(), ~0ull);
  std::fill(c.live.begin(), c.live.end(), ~0ull);
  const std::uint64_t columns = last_word_columns(k.ny);
  for (std::size_t w = static_cast<std::size_t>(words) - 1; w < size; w += static_cast<std::size_t>(words)) {
    c.live[w] &= columns;
    c.act[w] &= columns;
  }
  c.on = true;
  note_border_live(sl);
  note_sources(sl);
}

void set_dry_block_shortcuts(bool on) { dryShortcuts.store(on, std::memory_order_relaxed); }
void set_sealed_face_routine(bool on) { sealedFaces.store(on, std::memory_order_relaxed); }
void set_full_block_routine(bool on) { fullBlocks.store(on, std::memory_order_relaxed); }
void set_vector_accounts(bool on) { vectorAccounts.store(on, std::memory_order_relaxed); }
void set_stored_marks(bool on) { storedMarks.store(on, std::memory_order_relaxed); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  dryShortcuts = true;
  sealedFaces = true;
  fullBlocks = true;
  vectorAccounts = true;
  storedMarks = true;
  activeCells = true;
});

bool block_open(const Slab& sl, int i, int slot, int j0, int n) {
  const BlockMark* row = stored_marks(sl, i);
  if (!row || slot < 0 || slot >= sl.marks.rowBlocks) return false;
  const BlockMark& b = row[slot];
  const int first = 2 + slot * kMarkLanes, slotLanes = std::min(kMarkLanes, sl.k.ny - 2 - first);
  if (b.nOpen == slotLanes) return true;
  const int offset = j0 - first;
  if (offset < 0 || offset + n > slotLanes) return false;
  // The lanes that are not open, listed in order: mostly a few by the domain's edges.
  for (int g = 0; g < slotLanes - b.nOpen; ++g) {
    const int q = b.shut[static_cast<std::size_t>(g)];
    if (q >= offset + n) break;
    if (q >= offset) return false;
  }
  return true;
}

void form_block_marks(Slab& sl) {
  BlockMarks& m = sl.marks;
  m = BlockMarks{};
  const Constants& k = sl.k;
  const Idx s = k.nyPadded;
  if (k.nx < 5 || k.ny < 5 || sl.a.size() < static_cast<std::size_t>(k.nx) * static_cast<std::size_t>(s)) return;
  const int rowBlocks = (k.ny - 4 + kMarkLanes - 1) / kMarkLanes;
  try {
    m.blocks.resize(static_cast<std::size_t>(k.nx - 4) * static_cast<std::size_t>(rowBlocks));
  } catch (const std::bad_alloc&) {
    return;  // the passes form the marks as they go
  }
  const std::int32_t* a = sl.a.data();
  BlockMark* b = m.blocks.data();
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j0 = 2; j0 <= k.ny - 3; j0 += kMarkLanes, ++b) {
      const int n = std::min(j0 + kMarkLanes - 1, k.ny - 3) - j0 + 1;
      const Idx e0 = j0 + i * s;
      b->nOpen = mark_open(a, e0, s, n, b->open.data());
      mark_plain(a, e0, s, n, b->plain.data());
      list_shut(b->open.data(), n, b->nOpen, b->shut.data());
    }
  m.rowBlocks = rowBlocks;
  m.nx = k.nx;
  m.ny = k.ny;
  m.pitch = k.nyPadded;
  m.codes = a;
}

KIVRAN_STAGE_CLONES void stage_derivative_cells(Slab& sl, int row_begin, int row_end, double dtMassBalance,
                                               double* flows) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const std::uint32_t swi = k.switches;
  const bool areaFactors = (swi & sw::kAreaWidthLoss) != 0;
  const bool sources = (swi & sw::kAnySource) != 0;
  const T area = k.dx * k.dy;
  const T invArea = T(1) / area;
  const std::int32_t* a = sl.a.data();
  const T* hy = sl.hy.data();
  const T* phi2 = sl.phi2.data();
  const T* phi4 = sl.phi4.data();
  const T* rf = sl.rf.data();
  const T* sa = sl.sa.data();
  const T* sx = sl.sx.data();
  const T* ir = ptr(sl.ir);
  const T* af = ptr(sl.areaFactor);
  T* hDot = sl.hDot.data();
  const bool infiltration = (swi & sw::kInfiltration) != 0;
  if ((!flows || vectorAccounts.load(std::memory_order_relaxed)) && (!infiltration || ir) && (!areaFactors || af)) {
    // The cells are one vector loop of selects: every value is loaded, the source rate
    // takes both of its branches' sums (as cell_source_rate forms them) and the rate is
    // stored for ordinary cells only. With volume sums, a second loop over the same
    // cells forms each cell's volume and its kind, and the few cells with a volume
    // (sources and boundary cells) are added to their row's sums in column order, as
    // the loop that goes cell by cell adds them. The cells at rest that the spans leave
    // out have no volume: no source, and no flux through their faces.
    const T wet = k.wet;
    // The lambdas are forced inline: one left out of line is not built for the wider
    // vectors this function is, and ran its loop on the baseline's.
    auto rows = [&](auto withInfiltration, auto withAreas, auto withSources, auto withFlows)
                    __attribute__((always_inline)) {
      auto sourceRate = [&](Idx e) __attribute__((always_inline)) {
        const T F = decltype(withAreas)::value ? af[e] : T(1);
        const T loss = decltype(withInfiltration)::value ? F * ir[e] : T(0);
        return solvers::cell_source_rate(hy[e] > wet, rf[e], sa[e], loss);
      };
      for (int i = std::max(row_begin, 2); i < std::min(row_end, k.nx - 2); ++i) {
        const Idx base = i * s;
        const std::uint64_t* act = active_row(sl, i);
        for (ActiveSpans sp(act, act ? source_row(sl, i) : nullptr, 2, k.ny - 2); sp.next();) {
          // On to whole vectors, the cells past the span storing back what they
          // loaded (see kern::store_lanes).
          const int j0 = sp.begin, j1 = sp.end, jv = j0 + kern::store_lanes(j0, j1 - j0, s);
#pragma omp simd
          for (int j = j0; j < jv; ++j) {
            const Idx e = base + j;
            const T F = decltype(withAreas)::value ? af[e] : T(1);
            const T W = sourceRate(e);
            const T S = decltype(withSources)::value ? sx[e] : T(0);
            const T B = phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e];
            const T rate = B * invArea + W + S;
            const T value = decltype(withAreas)::value ? rate / F : rate;
            const T old = hDot[e];
            hDot[e] = ((j < j1) & (code(a[e]) == 0)) ? value : old;
          }
          if constexpr (decltype(withFlows)::value) {
            double* rowFlows = flows + static_cast<std::size_t>(i) * kFlowKinds;
            for (int c0 = j0; c0 < j1; c0 += kern::kFaceBlock) {
              const int n = std::min(kern::kFaceBlock, j1 - c0);
              // Kinds as reals: masks of one width keep the loop vectorisable.
              T volume[kern::kFaceBlock], kind[kern::kFaceBlock];
#pragma omp simd
              for (int q = 0; q < n; ++q) {
                const Idx e = base + c0 + q;
                const int ac = code(a[e]);
                const T W = sourceRate(e);
                const T B = phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e];
                const T edge = ac == 254 ? T(4) : (ac == 253 ? T(6) : T(2));
                const T ordinaryVolume = W >= T(0) ? area * W : -area * W;
                const T edgeVolume = B <= T(0) ? -B : B;
                volume[q] = ac == 255 ? T(0) : (ac == 0 ? ordinaryVolume : edgeVolume);
                kind[q] = ac == 0 ? (W >= T(0) ? T(0) : T(1)) : edge + (B <= T(0) ? T(0) : T(1));
              }
              int booked = 0;
              for (int q = 0; q < n; ++q) booked += volume[q] > T(0) ? 1 : 0;
              if (booked == 0) continue;
              for (int q = 0; q < n; ++q)
                if (volume[q] > T(0))
                  rowFlows[static_cast<std::size_t>(kind[q])] += static_cast<double>(volume[q]) * dtMassBalance;
            }
          }
        }
      }
    };
    auto withFlags = [&](auto inf, auto sums) __attribute__((always_inline)) {
      kern::with_flags(areaFactors, sources, [&](auto areas, auto src) __attribute__((always_inline)) {
        rows(inf, areas, src, sums);
      });
    };
    kern::with_flags(infiltration, flows != nullptr, withFlags);
    return;
  }
  for (int i = std::max(row_begin, 2); i < std::min(row_end, k.nx - 2); ++i) {
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      const int ac = code(a[e]);
      if (ac == 255) continue;
      const T F = areaFactors ? af[e] : T(1);
      const T W = kern::cell_source_rate(k, hy[e], rf[e], sa[e], ir, F, e);
      const T S = sources ? sx[e] : T(0);
      const T B = phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e];
      if (flows) {
        int slot = -1;
        T value = 0;
        if (ac == 0) {
          if (W >= T(0)) {
            slot = 0;
            value = area * W;
          } else {
            slot = 1;
            value = -area * W;
          }
        } else {
          const int base = ac == 254 ? 4 : (ac == 253 ? 6 : 2);
          if (B <= T(0)) {
            slot = base;
            value = -B;
          } else {
            slot = base + 1;
            value = B;
          }
        }
        if (value > T(0))
          flows[static_cast<std::size_t>(i) * kFlowKinds + static_cast<std::size_t>(slot)] +=
              static_cast<double>(value) * dtMassBalance;
      }
      if (ac == 0) {
        const T rate = B * invArea + W + S;
        hDot[e] = areaFactors ? rate / F : rate;
      }
    }
  }
}

KIVRAN_STAGE_CLONES void stage_derivatives(Slab& sl, int row_begin, int row_end, double dt_d, double wShear_d,
                                          bool cells, double* flows, double dtMassBalance) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const T dt = static_cast<T>(dt_d);
  const T wShear = static_cast<T>(wShear_d);
  const kern::CellFields c = cell_fields(sl);
  const kern::FaceFields fu = faces(sl, 0), fv = faces(sl, 1);
  const std::uint32_t swi = k.switches;
  T* uDot = sl.uDot.data();
  T* vDot = sl.vDot.data();

  // Faces go in blocks along a row: explicit terms first, then the block's friction
  // solves together. Faces whose 5 x 5 neighbourhood is all ordinary cells take the
  // open-stencil routine, which vectorises; the rest take the general one.
  constexpr int kBlock = kern::kFaceBlock;
  const bool openAllowed = kern::open_faces_allowed(k);
  const bool nonNewtonian = k.turbulenceModel == 3;
  const T dryDecay = -((swi & sw::kSgs) ? T(0.001) : T(0.4));  // as face_momentum's dry faces
  const bool shortcuts = dryShortcuts.load(std::memory_order_relaxed);
  const std::int32_t* a = sl.a.data();
  const Idx cellCount = static_cast<Idx>(sl.a.size());
  kern::DriveBlock block;
  std::fill_n(block.formLoss, kBlock, T(0));
  kern::FaceDrive drives[kBlock];  // non-Newtonian solves read the whole drive
  T rates[kBlock];
  BlockMark own;  // a block's marks where none are stored
  bool plainOwn[kBlock];
  T store[kBlock];  // 1 where the lane's rate is stored: reals, so the store loop vectorises
  int general[kBlock];
  const bool sealed = sealedFaces.load(std::memory_order_relaxed);
  const bool fullBlocksOn = fullBlocks.load(std::memory_order_relaxed);
  const kern::FaceFields* dirs[2] = {&fu, &fv};
  T* dots[2] = {uDot, vDot};
  // The open faces' upwind values shared across rows pass from each row to the next,
  // block by block: carry holds a row's worth for each direction, and a block's are
  // carried where the row below computed them, in open blocks: carried marks those
  // columns (a bit a column), for the row below and for this one. It serves one call:
  // on the stack for rows of up to kStackCarryCells cells (a thread-local buffer costs
  // a lookup at every call in a shared library), beyond that the thread's own buffer
  // (calls on one slab run side by side), which grows only when a wider grid comes.
  constexpr std::size_t kStackCarryCells = 4096;
  const std::size_t rowCells = static_cast<std::size_t>(std::max(k.ny, 0)) + kBlock;
  const std::size_t rowWords = (rowCells + 63) / 64;
  T carryStack[2 * kStackCarryCells];
  std::uint64_t carriedStack[2 * (kStackCarryCells / 64)];
  T* carryBase = carryStack;
  std::uint64_t* carried = carriedStack;
  if (rowCells > kStackCarryCells) {
    thread_local std::vector<T> carryRows;
    thread_local std::vector<std::uint64_t> carriedRows;
    if (carryRows.size() < 2 * rowCells) carryRows.resize(2 * rowCells);
    if (carriedRows.size() < 2 * rowWords) carriedRows.resize(2 * rowWords);
    carryBase = carryRows.data();
    carried = carriedRows.data();
  }
  std::uint64_t* carriedBelow = carried;
  std::uint64_t* carriedHere = carried + rowWords;
  std::fill_n(carriedBelow, rowWords, 0);
  T* carry[2] = {carryBase, carryBase + rowCells};
  for (int i = std::max(row_begin, 2); i < std::min(row_end, k.nx - 2); ++i) {
    // The active cells and the sources (as the combine takes them: every cell it
    // combines has its rates of this stage), in blocks that each lie within one block
    // of the stored marks (block blk from column 2 + blk * kBlock). A row with none
    // (a row of a dry area at rest) computes nothing: only its carried marks clear.
    const std::uint64_t* act = active_row(sl, i);
    std::fill_n(carriedHere, rowWords, 0);
    if (act && no_marks(act, source_row(sl, i), sl.activity.words)) {
      std::swap(carriedBelow, carriedHere);
      continue;
    }
    // Row by row, so that the cells and the faces find the row's data in cache.
    if (cells) stage_derivative_cells(sl, i, i + 1, dtMassBalance, flows);
    const BlockMark* rowMarks = openAllowed ? stored_marks(sl, i) : nullptr;
    for (ActiveBlocks b(act, act ? source_row(sl, i) : nullptr, 2, k.ny - 2, kBlock); b.next();) {
      const int j0 = b.j0, n = b.n, blk = b.slot;
      const Idx e0 = j0 + i * s;
      const bool known = all_bits(carriedBelow, j0, j0 + n);
      const int np = kern::padded_lanes(e0, n, s, cellCount), ns = std::min(np, kern::store_lanes(j0, n, s));

      // A block with no wet cell beside any of its faces only lets its velocities decay.
      // Mostly the velocities there are exactly zero (never wet yet): then the decay
      // is a zero of the opposite sign, as dryDecay * x / dt gives (dryDecay < 0,
      // dt > 0), with no division. Both loops load everything and select, so they
      // vectorise; faces without an ordinary side keep their rate.
      if (dry_block(c.hy, e0, s, n, np, k.wet, shortcuts).flowless) {
        for (int dir = 0; dir < 2; ++dir) {
          const Idx sN = dirs[dir]->sN;
          const T* vel = dirs[dir]->vel + e0;
          T* dot = dots[dir] + e0;
          const std::int32_t* aL = a + e0;
          const std::int32_t* aR = a + e0 + sN;
          int moving = 0;
          for (int q = 0; q < ns; ++q) moving += ((q < n) & (vel[q] != T(0))) ? 1 : 0;
          auto decay = [&](auto divide) __attribute__((always_inline)) {
#pragma omp simd
            for (int q = 0; q < ns; ++q) {
              const int l = code(aL[q]), r = code(aR[q]);
              const bool decays = (q < n) & (((l == 0) & (r != 255)) | ((r == 0) & (l != 255)));
              const T x = vel[q], old = dot[q];
              const T rate = decltype(divide)::value ? dryDecay * x / dt : -x;
              dot[q] = decays ? rate : old;
            }
          };
          if (moving > 0)
            decay(std::true_type{});
          else
            decay(std::false_type{});
        }
        continue;
      }

      Marks mk{own.open.data(), nullptr, own.shut.data(), 0, n};
      if (openAllowed) {
        const int slot = 2 + blk * kBlock;
        mk = block_marks(rowMarks, blk, j0 - slot, std::min(kBlock, k.ny - 2 - slot), a, e0, s, n, own);
      } else {
        std::fill_n(own.open.data(), n, false);
        for (int q = 0; q < n; ++q) own.shut[static_cast<std::size_t>(q)] = static_cast<std::uint8_t>(q);
      }
      const int nOpen = mk.nOpen;
      // Runs of at least kMinSealedLanes lanes that are not open but whose
      // neighbourhood has sealed cells only beside ordinary ones (plain) take the
      // vector routine for such faces; the other lanes that are not open take the
      // general routine, listed once for both directions. Runs, not one span from the
      // first such lane to the last: a span over a row between two walls would take
      // every open lane in between through the sealed routine again, at about twice
      // what the open routine costs, and a few lanes in a vector cost as much as a
      // full one (a row's two lanes at each wall go to the general routine).
      LaneSpan runs[kMaxSealedRuns];
      int nRuns = 0, nGeneral = 0;
      if (openAllowed && mk.nShut >= kMinSealedLanes && sealed) {
        const bool* plain = mk.plain;
        if (!plain) {
          mark_plain(a, e0, s, n, plainOwn);
          plain = plainOwn;
        }
        for (int g = 0; g < mk.nShut;) {
          const int q = mk.shut[g];
          int g1 = g + 1;
          if (plain[q])
            while (g1 < mk.nShut && mk.shut[g1] == mk.shut[g1 - 1] + 1 && plain[mk.shut[g1]]) ++g1;
          if (plain[q] && g1 - g >= kMinSealedLanes && nRuns < kMaxSealedRuns) {
            // Widened over the plain lanes beside it (mostly open ones, where the
            // routine gives the open routine's bits) to whole vectors of the widest
            // build: a run of 8 to 15 lanes went mostly through the loop's narrower
            // and scalar remainders.
            int lo = q, hi = q + (g1 - g);
            const int want = (hi - lo + kSealedWidth - 1) / kSealedWidth * kSealedWidth;
            while (hi - lo < want && hi < n && plain[hi]) ++hi;
            while (hi - lo < want && lo > 0 && plain[lo - 1]) --lo;
            runs[nRuns++] = {lo, hi};
          } else {
            for (int h = g; h < g1; ++h) general[nGeneral++] = mk.shut[h];
          }
          g = g1;
        }
      } else {
        for (int g = 0; g < mk.nShut; ++g) general[nGeneral++] = mk.shut[g];
      }

      // Most of a flood's interior: every test of the open routine goes one way for the
      // whole block, in both directions.
      const bool full = nOpen == n && fullBlocksOn && full_block(c.h, c.nut, fu.phiN, fv.phiN, e0, s, np, k.wet);
      for (int dir = 0; dir < 2; ++dir) {
        const kern::FaceFields& f = *dirs[dir];
        if (nOpen > 0) {
          kern::open_block_momentum(k, c, f, e0, n, np, dt, block, carry[dir] + (j0 - 2), known, full);
          kern::dry_rates(block, n, np, dt);
        }
        const bool allOpen = nOpen == n;  // most of the wet area: no lane takes the general routine
        if (!allOpen) {
          std::fill_n(store, n, T(1));
          for (int g = 0; g < mk.nShut; ++g) store[mk.shut[g]] = T(0);
        }
        for (int r = 0; r < nRuns; ++r)
          kern::sealed_block_momentum(k, c, f, e0, runs[r].lo, runs[r].hi, dt, block, store);
        for (int g = 0; g < nGeneral; ++g) {
          const int q = general[g];
          T rate = 0;
          kern::FaceDrive& d = drives[q];
          d = kern::FaceDrive{};
          const kern::FaceState state = kern::face_momentum(k, c, f, e0 + q, dt, wShear, &rate, &d);
          store[q] = kern::put_drive(state, d, rate, block, q) ? T(1) : T(0);
        }
        // A block whose every lane is stored takes its rates straight into the field.
        T* dot = dots[dir];
        T* out = allOpen ? dot + e0 : rates;
        if (!nonNewtonian) {
          // Lanes past n: the open routine computes them (the others stop at n).
          kern::block_friction(k, block, n, nOpen > 0 ? np : n, ns, dt, out);
        } else {
          for (int q = 0; q < n; ++q)
            out[q] = block.wet[q] != T(0) ? kern::face_friction(k, drives[q], dt) : block.dryRate[q];
        }
        if (!allOpen) {
          // Every lane loaded and selected: a store under a condition keeps the loop
          // scalar. The lanes past n store back what they loaded.
          std::fill(store + n, store + ns, T(0));
#pragma omp simd
          for (int q = 0; q < ns; ++q) {
            const T old = dot[e0 + q];
            dot[e0 + q] = store[q] != T(0) ? rates[q] : old;
          }
        }
      }
      if (nOpen > 0) set_bits(carriedHere, j0, j0 + n);
    }
    std::swap(carriedBelow, carriedHere);
  }
}

}  // namespace kivran::velix
