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
#include "velix_kernels_k.h"
#include "velix_transport_k.h"

// The heavy passes and the combines are built for AVX-512, for AVX2 and for the
// baseline, and the loader picks the one this processor runs. Wider vectors halve the
// passes' instructions, most of all in double precision. No FMA is formed in any of
// them (contraction is off), so all compute the same bits: results do not depend on
// the machine. Under ThreadSanitizer the loader would run the instrumented chooser
// before the sanitizer starts: such a build takes the baseline only.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__)
#define VELIX_STAGE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VELIX_STAGE_CLONES
#endif

namespace kivran::velix {

using kern::code;
using kern::Idx;
using kern::T;

namespace {

const T* ptr(const RealField& f) { return f.empty() ? nullptr : f.data(); }

kern::CellFields cell_fields(const Slab& sl) {
  return {sl.h.data(), sl.hy.data(), sl.zc.data(), sl.nut.data(), ptr(sl.taup), sl.a.data()};
}

// The face set of one direction: 0 u-faces (normal along x), 1 v-faces.
kern::FaceFields faces(const Slab& sl, int dir) {
  const bool u = dir == 0;
  kern::FaceFields f{};
  f.vel = (u ? sl.u : sl.v).data();
  f.other = (u ? sl.v : sl.u).data();
  f.phiN = (u ? sl.phi2 : sl.phi4).data();
  f.phiT = (u ? sl.phi4 : sl.phi2).data();
  f.zF = (u ? sl.zu : sl.zv).data();
  f.mn = (u ? sl.mnu : sl.mnv).data();
  f.width = ptr(u ? sl.uFlowWidth : sl.vFlowWidth);
  f.formLoss = ptr(u ? sl.uFormLoss : sl.vFormLoss);
  f.wrf = ptr(u ? sl.wrfu : sl.wrfv);
  f.tau0 = ptr(u ? sl.tauU0 : sl.tauV0);
  f.tau1 = ptr(u ? sl.tauU1 : sl.tauV1);
  for (int c = 0; c < 7; ++c) f.sgs[c] = ptr(u ? sl.zus[c] : sl.zvs[c]);
  f.sN = u ? sl.k.nyPadded : 1;
  f.sT = u ? 1 : sl.k.nyPadded;
  f.dN = u ? sl.k.dx : sl.k.dy;
  f.dT = u ? sl.k.dy : sl.k.dx;
  f.uniformShear = sl.uniformShearStress[u ? 0 : 1];
  kern::set_ratios(sl.k, f);
  return f;
}

// Depth above the invert of one cell from its stored volume.
inline T h_to_hy(const Slab& sl, Idx e, T x) {
  const Constants& k = sl.k;
  if (k.switches & sw::kSgs)
    x = kern::sgs_h_to_hy(k, x, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
  return x > k.wet ? x : k.dry;
}

inline T hy_to_h(const Slab& sl, Idx e, T y) {
  const Constants& k = sl.k;
  if (!(y > k.wet)) y = k.dry;
  if (k.switches & sw::kSgs)
    return kern::sgs_hy_to_h(k, y, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
  return y;
}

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

std::atomic<bool> dryShortcuts{true};
std::atomic<bool> sealedFaces{true};
// A run of fewer lanes than this for the sealed-cell routine goes to the general one
// instead, and a block takes at most kMaxSealedRuns runs.
constexpr int kMinSealedLanes = 8;
constexpr int kMaxSealedRuns = 8;
constexpr int kSealedWidth = 64 / static_cast<int>(sizeof(T));
struct LaneSpan {
  int lo, hi;
};

// Which kinds of dry a block of faces e0 .. e0+n-1 of a row is. flowless: no cell on
// either side of its u- or v-faces is wet (hy > wet), so every face there gives the
// dry decay of its velocity and carries no flux. still: every cell of the block is
// below the wet depth, so its eddy viscosity is 0. Both are exactly the outcomes of
// the full routines, which test the same depths first.
struct DryBlock {
  bool flowless, still;
};
VELIX_KERNEL DryBlock dry_block(const T* hy, Idx e0, Idx s, int n, T wet, bool shortcuts) {
  if (!shortcuts) return {false, false};
  // Counted, not or-ed, and with no early exit: the scan is one vector reduction.
  // A NaN depth counts as not wet but as not below the wet depth either.
  const T* row = hy + e0;
  const T* next = hy + e0 + s;
  int wetCount = row[n] > wet ? 1 : 0, aboveCount = 0;
  for (int q = 0; q < n; ++q) {
    const T x = row[q], below = next[q];
    wetCount += (x > wet ? 1 : 0) + (below > wet ? 1 : 0);
    aboveCount += x < wet ? 0 : 1;
  }
  return {wetCount == 0, aboveCount == 0};
}

}  // namespace

namespace {

std::atomic<bool> activeCells{true};

using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
VELIX_KERNEL Bits bits_of(T x) { return std::bit_cast<Bits>(x); }

// Whether a cell is live (1) or at rest (0), from its code c, its state h, hy and the
// bits of its two faces' velocities, the bits of its fluxes and viscosity (derived),
// and apart: nonzero where its step-start or accumulator copy differs from its state.
// An ordinary cell is at rest when it is dry (its depth the dry depth, formed from a
// stored volume that is not wet, not a NaN, not -0 and not subnormal: each combine then
// gives it back unchanged), its velocities, fluxes and viscosity are +0 and its copies
// equal its state. A sealed cell is live only when it holds a depth that is not below
// the wet depth; a boundary cell always is. Each test is a number at once, not a bool:
// masks of one width keep the loops that call this vectorisable.
VELIX_KERNEL Bits live_flag(int c, T h, T hy, Bits ub, Bits vb, Bits derived, Bits apart, T wet, T dry) {
  const T ah = std::fabs(h);
  const Bits hb = bits_of(h);
  const Bits notBelow = hy < wet ? Bits(0) : Bits(1);
  const Bits over = h > wet ? Bits(1) : Bits(0);
  const Bits nan = h == h ? Bits(0) : Bits(1);
  const Bits negative0 = hb == bits_of(-T(0)) ? Bits(1) : Bits(0);
  const Bits tiny = ah < std::numeric_limits<T>::min() ? (ah != T(0) ? Bits(1) : Bits(0)) : Bits(0);
  const Bits restless = notBelow | (bits_of(hy) ^ bits_of(dry)) | over | nan | negative0 | tiny | ub | vb |
                        derived | apart;
  return c == 0 ? (restless != 0 ? Bits(1) : Bits(0)) : (c == 255 ? notBelow : Bits(1));
}

// Packs n <= 64 flags of 0 or 1 into a word, flag q to bit q: narrowed to bytes (one
// vector loop), then eight at a time by a multiply that gathers the bytes' low bits.
VELIX_KERNEL std::uint64_t pack_flags(const Bits* flag, int n) {
  unsigned char bytes[64];
  for (int q = 0; q < n; ++q) bytes[q] = static_cast<unsigned char>(flag[q]);
  for (int q = n; q < 64; ++q) bytes[q] = 0;
  std::uint64_t out = 0;
  for (int g = 0; g < 8; ++g) {
    std::uint64_t eight;
    std::memcpy(&eight, bytes + 8 * g, 8);
    out |= ((eight * 0x0102040810204080ull) >> 56) << (8 * g);
  }
  return out;
}

// Sets the live bits of columns [j0, j1) of row i's word (all within one word) from
// their flags.
VELIX_KERNEL void put_live(ActiveCells& c, int i, int j0, int j1, const Bits* flag) {
  const int n = j1 - j0, lo = j0 & 63;
  const std::uint64_t range = n == 64 ? ~0ull : ((1ull << n) - 1) << lo;
  std::uint64_t& word = c.live[static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words) +
                               static_cast<std::size_t>(j0 >> 6)];
  word = (word & ~range) | (pack_flags(flag, n) << lo);
}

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
VELIX_STAGE_CLONES void note_border_live(Slab& sl) {
  if (!sl.activity.on) return;
  const int nx = sl.k.nx;
  live_rows<false>(sl, 0, 1);
  live_rows<true>(sl, 1, 2);
  live_rows<true>(sl, nx - 2, nx - 1);
  live_rows<false>(sl, nx - 1, nx);
}

VELIX_STAGE_CLONES void note_sources(Slab& sl) {
  ActiveCells& c = sl.activity;
  if (!c.on) return;
  const Constants& k = sl.k;
  const std::size_t W = static_cast<std::size_t>(c.words);
  const bool sources = (k.switches & sw::kAnySource) != 0 && !sl.sx.empty();
  const T* rf = sl.rf.data();
  const T* sa = sl.sa.data();
  const T* sx = sl.sx.data();
  std::fill(c.src.begin(), c.src.end(), 0u);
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
  c.on = true;
  note_border_live(sl);
  note_sources(sl);
}

void set_dry_block_shortcuts(bool on) { dryShortcuts.store(on, std::memory_order_relaxed); }
void set_sealed_face_routine(bool on) { sealedFaces.store(on, std::memory_order_relaxed); }
void set_stored_marks(bool on) { storedMarks.store(on, std::memory_order_relaxed); }

[[maybe_unused]] const bool kResetAdded = add_module_reset([] {
  dryShortcuts = true;
  sealedFaces = true;
  storedMarks = true;
  activeCells = true;
});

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

VELIX_STAGE_CLONES void stage_derivative_cells(Slab& sl, int row_begin, int row_end, double dtMassBalance,
                                               std::array<float, 8>* acc) {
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
  if (!acc && (!infiltration || ir) && (!areaFactors || af)) {
    // Without volume sums the cells are one vector loop of selects: every value is
    // loaded, the source rate takes both of its branches' sums (as cell_source_rate
    // forms them) and the rate is stored for ordinary cells only.
    const T wet = k.wet;
    // The lambdas are forced inline: one left out of line is not built for the wider
    // vectors this function is, and ran its loop on the baseline's.
    auto rows = [&](auto withInfiltration, auto withAreas, auto withSources) __attribute__((always_inline)) {
      for (int i = std::max(row_begin, 2); i < std::min(row_end, k.nx - 2); ++i) {
        const Idx base = i * s;
        const std::uint64_t* act = active_row(sl, i);
        for (ActiveSpans sp(act, act ? source_row(sl, i) : nullptr, 2, k.ny - 2); sp.next();) {
          const int j0 = sp.begin, j1 = sp.end;
#pragma omp simd
          for (int j = j0; j < j1; ++j) {
            const Idx e = base + j;
            const T F = decltype(withAreas)::value ? af[e] : T(1);
            const T depth = hy[e], rain = rf[e], inflow = sa[e];
            const T wetRate = decltype(withInfiltration)::value ? rain + inflow - F * ir[e] : rain + inflow;
            const T rainOnly = kern::kmax(rain, T(0));
            const T dryRate = inflow > T(0) ? rainOnly + inflow : rainOnly;
            const T W = depth > wet ? wetRate : dryRate;
            const T S = decltype(withSources)::value ? sx[e] : T(0);
            const T B = phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e];
            const T rate = B * invArea + W + S;
            const T value = decltype(withAreas)::value ? rate / F : rate;
            const T old = hDot[e];
            hDot[e] = code(a[e]) == 0 ? value : old;
          }
        }
      }
    };
    auto withAreas = [&](auto inf) __attribute__((always_inline)) {
      kern::with_flags(areaFactors, sources,
                       [&](auto areas, auto src) __attribute__((always_inline)) { rows(inf, areas, src); });
    };
    if (infiltration)
      withAreas(std::true_type{});
    else
      withAreas(std::false_type{});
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
      if (acc) {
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
          (*acc)[slot] = static_cast<float>(static_cast<double>((*acc)[slot]) +
                                            static_cast<double>(value) * dtMassBalance);
      }
      if (ac == 0) {
        const T rate = B * invArea + W + S;
        hDot[e] = areaFactors ? rate / F : rate;
      }
    }
  }
}

VELIX_STAGE_CLONES void stage_derivatives(Slab& sl, int row_begin, int row_end, double dt_d, double wShear_d,
                                          bool cells) {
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
  kern::DriveBlock block;
  std::fill_n(block.formLoss, kBlock, T(0));
  kern::FaceDrive drives[kBlock];  // non-Newtonian solves read the whole drive
  T rates[kBlock];
  BlockMark own;  // a block's marks where none are stored
  bool plainOwn[kBlock];
  T store[kBlock];  // 1 where the lane's rate is stored: reals, so the store loop vectorises
  int general[kBlock];
  const bool sealed = sealedFaces.load(std::memory_order_relaxed);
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
    // Row by row, so that the cells and the faces find the row's data in cache.
    if (cells) stage_derivative_cells(sl, i, i + 1, 0.0, nullptr);
    const BlockMark* rowMarks = openAllowed ? stored_marks(sl, i) : nullptr;
    std::fill_n(carriedHere, rowWords, 0);
    // The active cells and the sources (as the combine takes them: every cell it
    // combines has its rates of this stage), in blocks that each lie within one block
    // of the stored marks (block blk from column 2 + blk * kBlock).
    const std::uint64_t* act = active_row(sl, i);
    for (ActiveBlocks b(act, act ? source_row(sl, i) : nullptr, 2, k.ny - 2, kBlock); b.next();) {
      const int j0 = b.j0, n = b.n, blk = b.slot;
      const Idx e0 = j0 + i * s;
      const bool known = all_bits(carriedBelow, j0, j0 + n);

      // A block with no wet cell beside any of its faces only lets its velocities decay.
      // Mostly the velocities there are exactly zero (never wet yet): then the decay
      // is a zero of the opposite sign, as dryDecay * x / dt gives (dryDecay < 0,
      // dt > 0), with no division. Both loops load everything and select, so they
      // vectorise; faces without an ordinary side keep their rate.
      if (dry_block(c.hy, e0, s, n, k.wet, shortcuts).flowless) {
        for (int dir = 0; dir < 2; ++dir) {
          const Idx sN = dirs[dir]->sN;
          const T* vel = dirs[dir]->vel + e0;
          T* dot = dots[dir] + e0;
          const std::int32_t* aL = a + e0;
          const std::int32_t* aR = a + e0 + sN;
          int moving = 0;
          for (int q = 0; q < n; ++q) moving += vel[q] != T(0) ? 1 : 0;
          auto decay = [&](auto divide) {
#pragma omp simd
            for (int q = 0; q < n; ++q) {
              const int l = code(aL[q]), r = code(aR[q]);
              const bool decays = ((l == 0) & (r != 255)) | ((r == 0) & (l != 255));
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

      for (int dir = 0; dir < 2; ++dir) {
        const kern::FaceFields& f = *dirs[dir];
        if (nOpen > 0) {
          kern::open_block_momentum(k, c, f, e0, n, dt, block, carry[dir] + (j0 - 2), known);
          kern::dry_rates(block, n, dt);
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
          kern::block_friction(k, block, n, dt, out);
        } else {
          for (int q = 0; q < n; ++q)
            out[q] = block.wet[q] != T(0) ? kern::face_friction(k, drives[q], dt) : block.dryRate[q];
        }
        if (!allOpen)
          // Every lane loaded and selected: a store under a condition keeps the loop scalar.
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const T old = dot[e0 + q];
            dot[e0 + q] = store[q] != T(0) ? rates[q] : old;
          }
      }
      if (nOpen > 0) set_bits(carriedHere, j0, j0 + n);
    }
    std::swap(carriedBelow, carriedHere);
  }
}

namespace {

// Calls fn(e) for every stored cell of rows [row_begin, row_end) that is not sealed.
template <class Fn>
void each_open_cell(const Slab& sl, int row_begin, int row_end, Fn&& fn) {
  const Idx s = sl.k.nyPadded;
  const std::int32_t* a = sl.a.data();
  for (int i = row_begin; i < row_end; ++i)
    for (int j = 0; j < sl.k.ny; ++j) {
      const Idx e = j + i * s;
      if (code(a[e]) != 255) fn(e);
    }
}

struct Ptrs3 {
  T* p[3];
  explicit Ptrs3(const Fields3& f) : p{f[0]->data(), f[1]->data(), f[2]->data()} {}
  Ptrs3(T* a, T* b, T* c) : p{a, b, c} {}
};

// Nonzero where the state h, u, v of cell e differs from the copy x (bit for bit).
VELIX_KERNEL Bits differs(T h, T u, T v, const Ptrs3& x, Idx e) {
  return (bits_of(h) ^ bits_of(x.p[0][e])) | (bits_of(u) ^ bits_of(x.p[1][e])) | (bits_of(v) ^ bits_of(x.p[2][e]));
}

}  // namespace

namespace {

// Runs cell(e, open) over every stored cell of rows [row_begin, row_end), open when
// it is not sealed, then forms hy from the new h when derive is set. The cell routine
// touches only index e and keeps the old values where !open, loading every value it
// may need before it selects (a load under a condition would keep the loop scalar);
// it returns the new h, so that hy is formed from the register rather than from a
// load of the value just stored (a masked store does not forward to a load, which
// then waits until the store is written).
// Without sub-grid curves the whole pass is one loop of selects, which vectorises;
// with them the curves need the general loop. Always inlined, so each combine's
// processor variant gets its own vector loop.
// What a combine's cell routine gives back: the new state of the cell, and nonzero
// bits where a copy of the state that must equal it at rest (step-start, accumulator)
// does not.
struct CellOut {
  T h, u, v;
  Bits apart;
};

// With activeOnly, the cells that the slab's active cells mark (and the sources) only;
// and then, for the slab's own rows, their live bits from what the cell routine gives
// back, in the same pass.
template <class Cell>
[[gnu::always_inline]] inline void combine_pass(Slab& sl, int row_begin, int row_end, bool derive,
                                                Cell&& cell, bool activeOnly = true) {
  const Idx s = sl.k.nyPadded;
  const int ny = sl.k.ny, nx = sl.k.nx;
  const std::int32_t* a = sl.a.data();
  T* hy = sl.hy.data();
  if (!(sl.k.switches & sw::kSgs)) {
    const T wet = sl.k.wet, dry = sl.k.dry;
    const T *nut = sl.nut.data(), *phi2 = sl.phi2.data(), *phi4 = sl.phi4.data();
    auto rows = [&](auto withHy, auto noteLive) __attribute__((always_inline)) {
      for (int i = row_begin; i < row_end; ++i) {
        const Idx base = i * s;
        const std::uint64_t* act = activeOnly ? active_row(sl, i) : nullptr;
        const bool own = i >= 2 && i < nx - 2;
        for (ActiveSpans sp(act, act ? source_row(sl, i) : nullptr, 0, ny); sp.next();)
          // Word by word, for the live bits.
          for (int j0 = sp.begin; j0 < sp.end; j0 = std::min(sp.end, (j0 | 63) + 1)) {
            const int j1 = std::min(sp.end, (j0 | 63) + 1);
            Bits flag[64];
#pragma omp simd
            for (int j = j0; j < j1; ++j) {
              const Idx e = base + j;
              const int c = code(a[e]);
              const bool open = c != 255;
              const CellOut x = cell(e, open);
              const T old = hy[e];
              const T depth = open ? (x.h > wet ? x.h : dry) : old;
              if constexpr (decltype(withHy)::value) hy[e] = depth;
              if constexpr (decltype(noteLive)::value) {
                const Bits derived = bits_of(nut[e]) | bits_of(phi2[e]) | bits_of(phi4[e]);
                flag[j - j0] = live_flag(c, x.h, depth, bits_of(x.u), bits_of(x.v), derived, x.apart, wet, dry);
              }
            }
            if constexpr (decltype(noteLive)::value)
              if (own) put_live(sl.activity, i, j0, j1, flag);
          }
      }
    };
    // The live bits need the new depths.
    if (activeOnly && sl.activity.on && derive)
      rows(std::true_type{}, std::true_type{});
    else if (derive)
      rows(std::true_type{}, std::false_type{});
    else
      rows(std::false_type{}, std::false_type{});
    return;
  }
  each_open_cell(sl, row_begin, row_end, [&](Idx e) {
    const T x = cell(e, true).h;
    if (derive) hy[e] = h_to_hy(sl, e, x);
  });
}

// Streaming stores of a row of n values (n a multiple of the pitch's 8) from an
// aligned source to an aligned field row, and the fence that orders them before
// later stores.
#if defined(__SSE2__)
inline constexpr bool kStreamingStores = true;
inline void stream_row(T* to, const T* from, Idx n) {
#if KIVRAN_DOUBLE
  for (Idx j = 0; j < n; j += 2) _mm_stream_pd(to + j, _mm_load_pd(from + j));
#else
  for (Idx j = 0; j < n; j += 4) _mm_stream_ps(to + j, _mm_load_ps(from + j));
#endif
}
inline void stream_fence() { _mm_sfence(); }
#else
inline constexpr bool kStreamingStores = false;
inline void stream_row(T* to, const T* from, Idx n) { std::copy_n(from, n, to); }
inline void stream_fence() {}
#endif

// The slot in the slab's copiedRows of row i, a row that a neighbouring slab copies
// into its halo (rows 2 and 3 for the slab below, nx - 4 and nx - 3 for the one
// above); -1 for any other row.
inline int copied_row_slot(const Slab& sl, int i) {
  if (sl.neighbourBelow && (i == 2 || i == 3)) return i - 2;
  if (sl.neighbourAbove && (i == sl.k.nx - 4 || i == sl.k.nx - 3)) return i - (sl.k.nx - 4) + 2;
  return -1;
}

// Runs pass(r0, r1, state) over rows [row_begin, row_end) of a combine whose new
// state goes to the fields state. A row that a neighbour's thread copies into its
// halo takes a pass of its own with its state in the slab's copiedRows (the old
// row first, so that the pass reads what it would have read), and goes on to the
// fields with streaming stores. An ordinary store to a line that another processor
// has read must first take the line back from it, and a processor takes such lines
// one store at a time, in order: that made a combine of a slab in a team several
// times as long as its rows warrant. Streaming stores hand whole lines on without
// taking them; the fence at the end orders them before whatever publishes the rows.
// The pass sees the rows through pointers offset so that index e of the row lands
// in its slot; callers mark it always inlined, so that it keeps their processor
// variant's vector loops.
template <class Pass>
[[gnu::always_inline]] inline void through_copied_rows(Slab& sl, int row_begin, int row_end, const Ptrs3& state,
                                                       Pass&& pass) {
  if (!kStreamingStores || sl.copiedRows.empty() || (sl.k.switches & sw::kSgs) ||
      !(sl.neighbourBelow || sl.neighbourAbove)) {
    pass(row_begin, row_end, state);
    return;
  }
  const Idx s = sl.k.nyPadded;
  bool streamed = false;
  for (int r = row_begin; r < row_end;) {
    const int slot = copied_row_slot(sl, r);
    if (slot < 0) {
      int r1 = r + 1;
      while (r1 < row_end && copied_row_slot(sl, r1) < 0) ++r1;
      pass(r, r1, state);
      r = r1;
      continue;
    }
    T* rows[3];
    T* offset[3];
    for (int f = 0; f < 3; ++f) {
      rows[f] = sl.copiedRows.data() + (3 * slot + f) * s;
      std::copy_n(state.p[f] + r * s, s, rows[f]);
      offset[f] = reinterpret_cast<T*>(reinterpret_cast<std::uintptr_t>(rows[f]) -
                                       static_cast<std::uintptr_t>(r * s) * sizeof(T));
    }
    pass(r, r + 1, Ptrs3(offset[0], offset[1], offset[2]));
    for (int f = 0; f < 3; ++f) stream_row(state.p[f] + r * s, rows[f], s);
    streamed = true;
    ++r;
  }
  if (streamed) stream_fence();
}

}  // namespace

VELIX_STAGE_CLONES void stage_combine(Slab& sl, const Fields3& out, const Fields3& in, real c, bool derive,
                                      int row_begin, int row_end, const Fields3* also) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 x(in), y(also ? *also : in);
  // Field by field, spelt out: a loop over the fields would keep the pass scalar.
  auto one = [c](T* out_, const T* in_, const T* dot, Idx e, bool open) {
    const T next = in_[e] + c * dot[e], old = out_[e];
    const T kept = open ? next : old;
    out_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(out), [&](int r0, int r1, const Ptrs3 o) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, derive, [&](Idx e, bool open) {
      const T h = one(o.p[0], x.p[0], dots[0], e, open);
      const T u = one(o.p[1], x.p[1], dots[1], e, open);
      const T v = one(o.p[2], x.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x, e) | differs(h, u, v, y, e)};
    });
  });
}

VELIX_STAGE_CLONES void stage_combine2(Slab& sl, const Fields3& xs, const Fields3& x0s, real a, real b,
                                       real c, int row_begin, int row_end) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 x0(x0s);
  auto one = [a, b, c](T* x_, const T* x0_, const T* dot, Idx e, bool open) {
    const T old = x_[e];
    const T mixed = a * x0_[e] + b * old;
    const T kept = open ? mixed + c * dot[e] : old;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(xs), [&](int r0, int r1, const Ptrs3 x) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, true, [&](Idx e, bool open) {
      const T h = one(x.p[0], x0.p[0], dots[0], e, open);
      const T u = one(x.p[1], x0.p[1], dots[1], e, open);
      const T v = one(x.p[2], x0.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x0, e)};
    });
  });
}

VELIX_STAGE_CLONES void stage_combine_rk(Slab& sl, const Fields3& accs, real c1, const Fields3& xs,
                                         const Fields3& x0s, real c2, bool derive, int row_begin,
                                         int row_end) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 acc(accs), x0(x0s);
  auto one = [c1, c2](T* acc_, T* x_, const T* x0_, const T* dot, Idx e, bool open) {
    const T d = dot[e], oldAcc = acc_[e], oldX = x_[e], start = x0_[e];
    acc_[e] = open ? oldAcc + c1 * d : oldAcc;
    const T kept = open ? start + c2 * d : oldX;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(xs), [&](int r0, int r1, const Ptrs3 x) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, derive, [&](Idx e, bool open) {
      const T h = one(acc.p[0], x.p[0], x0.p[0], dots[0], e, open);
      const T u = one(acc.p[1], x.p[1], x0.p[1], dots[1], e, open);
      const T v = one(acc.p[2], x.p[2], x0.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x0, e) | differs(h, u, v, acc, e)};
    });
  });
}

VELIX_STAGE_CLONES void stage_combine_rk_start(Slab& sl, const Fields3& accs, real c1, const Fields3& xs,
                                               const Fields3& x0s, real c2, int row_begin, int row_end) {
  const Idx s = sl.k.nyPadded;
  if (sl.k.switches & sw::kSgs) {
    // The curves' pass visits open cells only: copy every cell of the rows first.
    for (int f = 0; f < 3; ++f) {
      const T* from = xs[f]->data() + row_begin * s;
      const Idx n = (row_end - row_begin) * s;
      std::copy_n(from, n, x0s[f]->data() + row_begin * s);
      std::copy_n(from, n, accs[f]->data() + row_begin * s);
    }
    stage_combine_rk(sl, accs, c1, xs, x0s, c2, true, row_begin, row_end);
    return;
  }
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 acc(accs), x(xs), x0(x0s);
  // The step-start state is x itself, read once: x0 and acc take it (sealed cells
  // included), and the open cells move on from it.
  auto one = [c1, c2](T* acc_, T* x_, T* x0_, const T* dot, Idx e, bool open) {
    const T d = dot[e], start = x_[e];
    x0_[e] = start;
    acc_[e] = open ? start + c1 * d : start;
    const T kept = open ? start + c2 * d : start;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, x, [&](int r0, int r1, const Ptrs3 xr) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, true, [&](Idx e, bool open) {
      const T h = one(acc.p[0], xr.p[0], x0.p[0], dots[0], e, open);
      const T u = one(acc.p[1], xr.p[1], x0.p[1], dots[1], e, open);
      const T v = one(acc.p[2], xr.p[2], x0.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x0, e) | differs(h, u, v, acc, e)};
    });
  });
  // The padding past the last column follows x too, as a whole-field copy would.
  for (int i = row_begin; i < row_end; ++i)
    for (Idx e = i * s + sl.k.ny; e < (i + 1) * s; ++e)
      for (int f = 0; f < 3; ++f) acc.p[f][e] = x0.p[f][e] = x.p[f][e];
}

VELIX_STAGE_CLONES void stage_h_to_hy(Slab& sl, int row_begin, int row_end) {
  // The combines' pass with the state left as it is: hy of every open cell from h.
  const T* h = sl.h.data();
  combine_pass(sl, row_begin, row_end, true, [h](Idx e, bool) { return CellOut{h[e], 0, 0, 0}; }, false);
}

void stage_hy_to_h(Slab& sl) {
  each_open_cell(sl, 0, sl.k.nx, [&](Idx e) { sl.h[e] = hy_to_h(sl, e, sl.hy[e]); });
}

bool depths_beyond_hy(const Slab& sl) {
  bool apart = false;
  each_open_cell(sl, 0, sl.k.nx, [&](Idx e) {
    const T y = hy_to_h(sl, e, sl.hy[e]);
    apart = apart || std::memcmp(&y, &sl.h[e], sizeof y) != 0;
  });
  return apart;
}

namespace {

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
  return act;
}

}  // namespace

VELIX_STAGE_CLONES void stage_derived(Slab& sl, int row_begin, int row_end, double dtStar, double targetN,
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

  // Rows go in blocks: eddy viscosity, then fluxes, then control numbers, each a
  // pass of its own (none reads what a later one writes), so that each is a vector
  // loop.
  constexpr int kBlock = kern::kFaceBlock;
  const bool openFaces = kern::open_faces_allowed(k);
  const bool openNut = k.turbulenceModel == 0;
  const bool shortcuts = dryShortcuts.load(std::memory_order_relaxed);
  const std::int32_t* a = sl.a.data();
  T lanes[kBlock];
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
      // Dry blocks: no viscosity below the wet depth, no flux without a wet side.
      const DryBlock dry = dry_block(hy, e0, s, n, k.wet, shortcuts);
      const bool needNut = !dry.still, needFlux = fluxRow && !dry.flowless;
      // The vector routines test the codes as the general ones do, for every lane.
      if (!needNut) {
        // Loaded and selected, so the dry block's loop vectorises.
#pragma omp simd
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const T old = nut[e];
          nut[e] = code(c.a[e]) == 0 ? T(0) : old;
        }
      } else if (openNut) {
        // Into lanes first: a store to the field in the same loop keeps it scalar.
#pragma omp simd
        for (int q = 0; q < n; ++q) lanes[q] = kern::cell_nut_selects(k, hy, u, v, a, e0 + q, s);
#pragma omp simd
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const T x = lanes[q], old = nut[e];
          nut[e] = code(a[e]) == 0 ? x : old;
        }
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
        auto fluxes = [&](auto flowing) __attribute__((always_inline)) {
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const T pu = decltype(flowing)::value ? kern::face_flux_selects(k, c, fu, e) : T(0);
            const T pv = decltype(flowing)::value ? kern::face_flux_selects(k, c, fv, e) : T(0);
            const bool open = code(c.a[e]) != 255;
            const T oldU = phi2[e], oldV = phi4[e];
            phi2[e] = open ? pu : oldU;
            phi4[e] = open ? pv : oldV;
          }
        };
        if (needFlux)
          fluxes(std::true_type{});
        else
          fluxes(std::false_type{});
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
      auto control = [&](auto counting, auto areaLoss) {
        int nans = 0;
        // The cells' numbers go to lanes, then the largest is taken: no reduction
        // clause (GCC 12 can size its per-lane copies of a reduction for the baseline
        // build and overrun them in the AVX-512 one, writing over the pass's locals).
#pragma omp simd
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const T he = h[e], ue = u[e], ve = v[e], nutE = nut[e], depth = hy[e];
          const bool ordinary = code(c.a[e]) == 0;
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
        // lanes up to the power of two at or above n: lanes past n hold 0, where the
        // maxima start (the order of a maximum matters only for the sign of a zero,
        // which to_fixed drops).
        const int width = static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
        for (int q = n; q < width; ++q) numbers[0][q] = numbers[1][q] = numbers[2][q] = T(0);
        for (int w = width / 2; w >= 1; w /= 2)
          for (int q = 0; q < w; ++q) {
            numbers[0][q] = kern::kmax(numbers[0][q], numbers[0][q + w]);
            numbers[1][q] = kern::kmax(numbers[1][q], numbers[1][q + w]);
            numbers[2][q] = kern::kmax(numbers[2][q], numbers[2][q + w]);
          }
        for (int q = 0; q < n; ++q) nans += badLanes[q];
        nan = nan || nans > 0;
        nu = std::max(nu, kern::to_fixed(kern::kmax(T(0), numbers[0][0])));
        nc = std::max(nc, kern::to_fixed(kern::kmax(T(0), numbers[1][0])));
        nd = std::max(nd, kern::to_fixed(kern::kmax(T(0), numbers[2][0])));
      };
      const bool counting = countNan && nanCounter;
      kern::with_flags(counting, (swi & sw::kAreaWidthLoss) != 0, control);
    }
  }
  if (ui) ui->merge(nan, nu, nc, nd);
}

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

namespace {

// The volume sum's terms go in groups of kVolumeGroup: a term of +0 or -0 leaves a sum
// that is not -0 as it is (the sums start at +0 and so never are -0), so groups of
// such terms, as dry cells at the dry depth give, go by whole, tested as one vector
// count, and the chain of additions takes only the rest, in order.
constexpr int kVolumeGroup = 16;
void add_terms(const float* term, int n, float& sum) {
  int q = 0;
  for (; q + kVolumeGroup <= n; q += kVolumeGroup) {
    int nonzero = 0;
    for (int g = 0; g < kVolumeGroup; ++g) nonzero += term[q + g] != 0.0f ? 1 : 0;
    if (nonzero == 0) continue;
    for (int g = 0; g < kVolumeGroup; ++g) sum += term[q + g];
  }
  for (; q < n; ++q) sum += term[q];
}

// The stored volume's term of an ordinary cell at h (area factors aside).
VELIX_KERNEL float volume_term(int cc, T F, T area, T h, T dry) {
  const T volume = F * area * (h - dry);
  return cc == 0 ? static_cast<float>(volume) : 0.0f;
}

// Whether every cell of row i is at rest: none wet, no boundary among them.
bool row_at_rest(const Slab& sl, int i) {
  const ActiveCells& c = sl.activity;
  const std::uint64_t* live = c.live.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words);
  std::uint64_t any = 0;
  for (int w = 0; w < c.words; ++w) any |= live[w];
  return any == 0;
}

}  // namespace

float stage_stored_volume(const Slab& sl) {
  const Constants& k = sl.k;
  const Idx s = k.nyPadded;
  const int n = k.ny - 4;
  const T area = k.dx * k.dy;
  const std::int32_t* a = sl.a.data();
  const T* h = sl.h.data();
  float vol = 0;
  float term[kVolumeGroup];
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int q0 = 0; q0 < n; q0 += kVolumeGroup) {
      const int m = std::min(kVolumeGroup, n - q0);
      const Idx e0 = 2 + i * s + q0;
      for (int q = 0; q < m; ++q) term[q] = volume_term(code(a[e0 + q]), T(1), area, h[e0 + q], k.dry);
      add_terms(term, m, vol);
    }
  return vol;
}

void stage_post_process(Slab& sl, const Model& m, double t_d, double targetN, bool volume) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const bool maxima = (swi & sw::kMaxima) != 0;
  const bool dtMinOn = (swi & sw::kDtMin) != 0;
  const bool areaFactors = (swi & sw::kAreaWidthLoss) != 0;
  const T t = static_cast<T>(t_d);
  const T tN = static_cast<T>(targetN);
  const T area = k.dx * k.dy;
  const T delta = kern::kmin(k.dx, k.dy);
  T* h = sl.h.data();
  T* hy = sl.hy.data();
  const T* u = sl.u.data();
  const T* v = sl.v.data();
  const T* zc = sl.zc.data();
  const std::int32_t* a = sl.a.data();
  float vol = 0, infil = 0, tracerMass = 0;
  std::uint32_t wetCount = 0, raised = 0;
  const T* b = (swi & sw::kTracer) && !sl.b.empty() ? sl.b.data() : nullptr;

  // The level of a boundary cell (codes 1 to 252), written to the cell: d its
  // depth and H its level.
  auto boundary_level = [&](Idx e, int cc, T& d, T& H) {
    bool levelSet = true;
    const int type = m.boundaryTypes[cc];
    if (type == 1 || type == 2) {
      H = m.boundaryData1[cc];
      if (swi & sw::kBoundaryB) {
        bool found = false;
        T Uo = 0, Vo = 0;
        if (code(a[e + s]) == 0 && u[e] > T(0)) {
          Uo = u[e];
          found = true;
        } else if (code(a[e - s]) == 0 && u[e - s] < T(0)) {
          Uo = u[e - s];
          found = true;
        }
        if (code(a[e + 1]) == 0 && v[e] > T(0)) {
          Vo = v[e];
          found = true;
        } else if (code(a[e - 1]) == 0 && v[e - 1] < T(0)) {
          Vo = v[e - 1];
          found = true;
        }
        if (found) H = H + (m.boundaryData2[cc] - Uo * Uo - Vo * Vo) / (T(2) * k.g);
      }
      d = H - zc[e];
      if (!(d > k.wet)) d = k.dry;
    } else if (type == 3) {
      const T S = m.boundaryData1[cc];
      T Asum = 0, Bsum = 0, M = 0, W = 0;
      const Idx nbs[4] = {e - s, e + s, e - 1, e + 1};
      for (int q = 0; q < 4; ++q) {
        const Idx n = nbs[q];
        if (code(a[n]) != 0 || !(hy[n] > k.wet)) continue;
        const T ux = T(0.5) * (u[n - s] + u[n]), vy = T(0.5) * (v[n - 1] + v[n]);
        const T un = q < 2 ? ux : vy, ut = q < 2 ? vy : ux;
        const T w = std::fabs(un);
        const T speed = std::sqrt(un * un + ut * ut);
        const T Z = speed > T(0) ? k.dx * S * w / speed : T(0);
        const T dz = zc[n] - zc[e];
        Asum += w * (zc[n] + hy[n] - Z);
        Bsum += w * kern::kmin(dz, T(0));
        M += w * (hy[n] + kern::kmin(dz, T(0)));
        W += w;
      }
      if (W > T(0)) {
        if (S > T(0)) {
          H = Asum / W;
          d = H - zc[e];
        } else if (sgs) {
          H = (Bsum + Asum) / W;
          d = H - zc[e];
        } else {
          d = M / W;
          H = zc[e] + d;
        }
        if (!(d > k.wet)) d = k.dry;
      } else {
        H = 0;
        d = k.dry;
      }
    } else {
      H = 0;
      d = 0;
      levelSet = false;
    }
    if (levelSet) {
      hy[e] = d;
      h[e] = sgs ? kern::sgs_hy_to_h(k, d, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]) : d;
    }
    // Water at a boundary carries the concentration of the boundary's tracer graph.
    if ((swi & sw::kTracer) && !sl.b.empty() && !sl.Cb.empty()) {
      const T c = m.boundaryTracerData[cc];
      sl.b[e] = h[e] * c;
      sl.Cb[e] = c;
    }
  };
  // The maxima and smallest time step of a wet cell at depth d and level H; true
  // when its maximum rose.
  auto wet_cell = [&](Idx e, T d, T H, T F) {
    bool rose = false;
    if (maxima && H > sl.eMax[e]) {
      sl.eMax[e] = H;
      sl.tMax[e] = t;
      rose = true;
    }
    if (dtMinOn) {
      const T D = sl.nut[e];
      const T Fc = kern::kmin(F, T(1));
      const T Eu = std::fabs(u[e]) > T(0) ? k.NuLimit * k.dx * Fc / std::fabs(u[e]) : T(1e37);
      const T Ev = std::fabs(v[e]) > T(0) ? k.NuLimit * k.dy * Fc / std::fabs(v[e]) : T(1e37);
      const T Ec = k.NcLimit / std::sqrt(k.g * d) * delta * Fc;
      const T Ed = D > T(0) ? k.NdLimit * delta * delta / D : T(1e37);
      sl.dtMin[e] = kern::kmin(sl.dtMin[e], tN * kern::kmin(kern::kmin(Eu, Ev), kern::kmin(Ec, Ed)));
    }
    return rose;
  };

  // Without sub-grid storage each row goes through vector loops of selects: the
  // maxima, smallest steps and wet counts of the cells that are not boundaries, and
  // the terms of the sums (+0 for cells that are not ordinary, which leaves a sum
  // that never is -0 unchanged); the sums then add the terms in row order, and the
  // boundary cells of the row, which change no other cell, go one by one.
  if (!sgs) {
    const int n = k.ny - 4;
    thread_local std::vector<float> terms;
    thread_local std::vector<std::uint32_t> rises;
    if (terms.size() < static_cast<std::size_t>(n)) terms.resize(static_cast<std::size_t>(n));
    if (rises.size() < static_cast<std::size_t>(n)) rises.resize(static_cast<std::size_t>(n));
    float* term = terms.data();
    std::uint32_t* rise = rises.data();
    const T* af = areaFactors ? sl.areaFactor.data() : nullptr;
    const T* ci = (swi & sw::kInfiltration) ? sl.ci.data() : nullptr;
    T* eMax = maxima ? sl.eMax.data() : nullptr;
    T* tMax = maxima ? sl.tMax.data() : nullptr;
    T* dtMin = dtMinOn ? sl.dtMin.data() : nullptr;
    const T* nut = sl.nut.data();
    const T wet = k.wet, dry = k.dry;
    // Only the volume takes the cells at rest, and only the volume is left out: so
    // not with the sums of infiltration or a tracer.
    const bool lazy = !volume && sl.activity.on && !ci && !b;
    sl.volumeLeft = lazy;
    auto rows = [&](auto withFactors) {
      constexpr bool factors = decltype(withFactors)::value;
      auto factor = [&](Idx e) {
        if constexpr (factors)
          return af[e];
        else
          return T(1);
      };
      for (int i = 2; i <= k.nx - 3; ++i) {
        if (lazy && row_at_rest(sl, i)) continue;
        const Idx e0 = 2 + i * s;
        int edges = 0;
        std::uint32_t wetRow = 0;
        // Integer sums vectorise without a reduction clause (see stage_derived) where
        // the loop has no branch: every value is loaded before the selects, and the
        // tests are joined with &, not &&.
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const int cc = code(a[e]);
          const bool ordinary = cc == 0;
          edges += ((cc >= 1) & (cc <= 252)) ? 1 : 0;
          wetRow += (ordinary & (hy[e] > wet)) ? 1u : 0u;
          term[q] = volume_term(cc, factor(e), area, h[e], dry);
        }
        wetCount += wetRow;
        if (eMax) {
          // The rises go to lanes and are counted after the loop.
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const int cc = code(a[e]);
            const bool plain = (cc == 0) | (cc == 253) | (cc == 254);
            const T d = hy[e], H = zc[e] + d, was = eMax[e], when = tMax[e];
            const bool up = plain & (d > wet) & (H > was);
            eMax[e] = up ? H : was;
            tMax[e] = up ? t : when;
            rise[q] = static_cast<std::uint32_t>(up & (cc == 0));  // a select here kept the loop scalar
          }
          std::uint32_t raisedRow = 0;
          for (int q = 0; q < n; ++q) raisedRow += rise[q];
          raised += raisedRow;
        }
        if (dtMin) {
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const int cc = code(a[e]);
            const T d = hy[e], D = nut[e], U = std::fabs(u[e]), V = std::fabs(v[e]), was = dtMin[e];
            const bool plain = (cc == 0) | (cc == 253) | (cc == 254);
            const T Fc = kern::kmin(factor(e), T(1));
            const T Eu = U > T(0) ? k.NuLimit * k.dx * Fc / U : T(1e37);
            const T Ev = V > T(0) ? k.NuLimit * k.dy * Fc / V : T(1e37);
            const T Ec = k.NcLimit / std::sqrt(k.g * d) * delta * Fc;
            const T Ed = D > T(0) ? k.NdLimit * delta * delta / D : T(1e37);
            const T low = kern::kmin(was, tN * kern::kmin(kern::kmin(Eu, Ev), kern::kmin(Ec, Ed)));
            dtMin[e] = (plain & (d > wet)) ? low : was;
          }
        }
        if (!lazy) add_terms(term, n, vol);
        // The stored amount of a per-area density x over the ordinary cells.
        auto amount_terms = [&](const T* x, float& sum) {
#pragma omp simd
          for (int q = 0; q < n; ++q) {
            const Idx e = e0 + q;
            const T value = x[e], F = factor(e);
            term[q] = code(a[e]) == 0 ? static_cast<float>(area * value * F) : 0.0f;
          }
          add_terms(term, n, sum);
        };
        if (ci) amount_terms(ci, infil);
        if (b) amount_terms(b, tracerMass);
        if (edges == 0) continue;
        for (int q = 0; q < n; ++q) {
          const Idx e = e0 + q;
          const int cc = code(a[e]);
          if (cc < 1 || cc > 252) continue;
          T d, H;
          boundary_level(e, cc, d, H);
          if (d > wet) wet_cell(e, d, H, factor(e));
        }
      }
    };
    if (areaFactors)
      rows(std::true_type{});
    else
      rows(std::false_type{});
    sl.ui[0] += wetCount;
    sl.ui[1] += raised;
    sl.f[0] += vol;
    sl.f[1] += infil;
    sl.f[2] += tracerMass;
    sl.volume = sl.f[0];
    return;
  }
  for (int i = 2; i <= k.nx - 3; ++i) {
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      const int cc = code(a[e]);
      if (cc == 255) continue;
      T d, H;
      if (cc >= 1 && cc <= 252) {
        boundary_level(e, cc, d, H);
      } else {
        d = hy[e];
        H = zc[e] + d;
      }
      const T F = areaFactors ? sl.areaFactor[e] : T(1);
      const bool rose = d > k.wet && wet_cell(e, d, H, F);
      if (cc != 0) continue;
      T hDry = k.dry;
      if (sgs && sl.zcs[0][e] > T(0))
        hDry = kern::sgs_hy_to_h(k, k.dry, sl.zcs[0][e], sl.zcs[1][e], sl.zcs[2][e], sl.zcs[3][e]);
      vol += static_cast<float>(F * area * (h[e] - hDry));
      if (swi & sw::kInfiltration) infil += static_cast<float>(area * sl.ci[e] * F);
      if (b) tracerMass += static_cast<float>(area * b[e] * F);
      if (d > k.wet) ++wetCount;
      if (rose) ++raised;
    }
  }
  sl.ui[0] += wetCount;
  sl.ui[1] += raised;
  sl.f[0] += vol;
  sl.f[1] += infil;
  sl.f[2] += tracerMass;
  sl.volumeLeft = false;
  sl.volume = sl.f[0];
}

void stage_update_mannings(Slab& sl, const MaterialType* mats) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const std::uint32_t swi = k.switches;
  const bool sgs = (swi & sw::kSgs) != 0;
  const bool sgsN = (swi & sw::kSgsManningsN) != 0;
  const bool approachB = (swi & sw::kManningsDepthB) != 0;
  const T* h = sl.h.data();
  const T* hy = sl.hy.data();
  const T* zc = sl.zc.data();
  const std::int32_t* a = sl.a.data();

  for (int dir = 0; dir < 2; ++dir) {
    const Idx sN = dir == 0 ? s : 1;
    const T dN = dir == 0 ? k.dx : k.dy;
    const T* vel = dir == 0 ? sl.u.data() : sl.v.data();
    const T* zF = dir == 0 ? sl.zu.data() : sl.zv.data();
    const auto& curves = dir == 0 ? sl.zus : sl.zvs;
    T* mn = dir == 0 ? sl.mnu.data() : sl.mnv.data();
    const int shift = dir == 0 ? 16 : 8;
    for (int i = 2; i <= k.nx - 3; ++i) {
      for (int j = 2; j <= k.ny - 3; ++j) {
        const Idx e = j + i * s;
        const Idx L = e, R = e + sN;
        const T uF = vel[e];
        const T hL = kern::clamped_h(k, h[L]), hR = kern::clamped_h(k, h[R]);
        T yL = zc[L] + hy[L], yR = zc[R] + hy[R];
        if (code(a[L]) != 0 && uF > T(0))
          yL -= k.HTFormLoss * uF * uF / (T(2) * k.g);
        else if (code(a[R]) != 0 && uF < T(0))
          yR -= k.HTFormLoss * uF * uF / (T(2) * k.g);
        T d;
        if (!sgs) {
          if (!approachB)
            d = (hy[L] * hL + hy[R] * hR) * T(0.5) / ((hL + hR) * T(0.5));
          else
            d = uF > T(0.001) ? hy[L] : (uF < T(-0.001) ? hy[R] : (hy[L] + hy[R]) * T(0.5));
        } else {
          d = (yL + yR) * T(0.5) - zF[e];
          const T z1 = curves[0][e];
          if (d > k.wet && !sgsN && z1 > T(0)) {
            if (d >= z1) {
              d = kern::sgs_face_area(d, z1, curves[1][e], curves[2][e]);
            } else {
              const T cw = curves[3][e] + curves[4][e] * std::tanh(curves[5][e] * (d / z1 - curves[6][e]));
              if (cw > T(0.01)) d = kern::sgs_face_area(d, z1, curves[1][e], curves[2][e]) / cw;
            }
          }
          const T hUp = uF > T(0.001) ? hL : (uF < T(-0.001) ? hR : (hL + hR) * T(0.5));
          d = kern::kmax(d, hUp);
        }
        if (sgsN) {
          const T D = kern::kmax(curves[0][e], T(0.01));
          const T n8 = curves[7][e], n9 = curves[8][e], n10 = curves[9][e], n11 = curves[10][e];
          T n;
          if (d < D / T(4))
            n = n8;
          else if (d < D / T(2))
            n = n8 + (n9 - n8) * (d - D / T(4)) / (D / T(4));
          else if (d < D)
            n = n9 + (n10 - n9) * (d - D / T(2)) / (D / T(2));
          else if (d < T(4) * D) {
            const T w = std::exp(T(-2) * (d / D - T(1)));
            n = n10 * w + n11 * (T(1) - w);
          } else
            n = n11;
          mn[e] = n;
          continue;
        }
        const int material = (sl.mat[e] >> shift) & 0xFF;
        const T slope = k.g * (yL - yR) / dN;
        mn[e] = kern::material_n(k, mats, material, d, slope, mn[e]);
      }
    }
  }
}

void stage_update_mixing_length(Slab& sl) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  sl.Lm0 = sl.Lm;
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[e]) != 0) continue;
      if (sl.hy[e] < k.wet) {
        sl.Lm[e] = 0;
        continue;
      }
      T m = T(1e37);
      for (Idx n : {e - s, e + s, e - 1, e + 1}) {
        const int cn = code(sl.a[n]);
        if (cn == 0 || cn == 255) m = kern::kmin(m, sl.Lm0[n]);
      }
      const T Lm = m == T(0) ? k.dx / T(2) : m + k.dx;
      sl.Lm[e] = kern::kmin(Lm, sl.hy[e]);
    }
}

void stage_boundary_sums(Slab& sl, int nGraphs, const std::array<double, 3>& scale) {
  const Constants k = sl.k;  // a local copy: stores to the fields cannot alias it
  const Idx s = k.nyPadded;
  const T* phi2 = sl.phi2.data();
  const T* phi4 = sl.phi4.data();
  const T* u = sl.u.data();
  const T* v = sl.v.data();
  const std::int32_t* a = sl.a.data();
  for (const std::int32_t cell : sl.boundaryCells) {
    const Idx e = cell;
    const int c = code(a[e]);
    if (c > nGraphs) continue;
    const float F = static_cast<float>(phi2[e - s] - phi2[e] + phi4[e - 1] - phi4[e]);
    const double nearest = std::floor(std::fabs(static_cast<double>(F)) / scale[0] + 0.5);
    sl.iblk[3 * c] += static_cast<std::int64_t>(F < 0 ? -nearest : nearest);
    sl.f[3 * c] += F;
    const float hyc = static_cast<float>(sl.hy[e]);
    if (!(static_cast<T>(hyc) > k.wet)) continue;
    bool found = false;
    float un = 0, vt = 0;
    if (code(a[e + s]) == 0 && u[e] > T(0)) {
      un = static_cast<float>(u[e]);
      found = true;
    } else if (code(a[e - s]) == 0 && u[e - s] < T(0)) {
      un = static_cast<float>(u[e - s]);
      found = true;
    }
    if (code(a[e + 1]) == 0 && v[e] > T(0)) {
      vt = static_cast<float>(v[e]);
      found = true;
    } else if (code(a[e - 1]) == 0 && v[e - 1] < T(0)) {
      vt = static_cast<float>(v[e - 1]);
      found = true;
    }
    if (!found) continue;
    const float M = (un * un + vt * vt) * hyc;
    sl.iblk[3 * c + 1] += static_cast<std::int64_t>(std::floor(static_cast<double>(hyc) / scale[1] + 0.5));
    sl.iblk[3 * c + 2] += static_cast<std::int64_t>(std::floor(static_cast<double>(M) / scale[2] + 0.5));
    sl.f[3 * c + 1] += hyc;
    sl.f[3 * c + 2] += M;
  }
}

void stage_concentrations(Slab& sl) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.kt.empty() && !sl.Ck.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.b.empty() && !sl.Cb.empty();
  if (!kOn && !bOn) return;
  for (int i = 0; i < k.nx; ++i)
    for (int j = 0; j < k.ny; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[e]) != 0) continue;
      const bool wet = sl.hy[e] > k.wet;
      if (kOn) sl.Ck[e] = wet ? sl.kt[e] / sl.h[e] : T(0);
      if (bOn) sl.Cb[e] = wet ? sl.b[e] / sl.h[e] : T(0);
    }
}

void stage_transport_fluxes(Slab& sl, double dt_d) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.phi2k.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.phi2b.empty();
  if (!kOn && !bOn) return;
  const kern::CellFields c = cell_fields(sl);
  const kern::FaceFields fu = faces(sl, 0), fv = faces(sl, 1);
  const T dt = static_cast<T>(dt_d);
  if (bOn)
    for (int i = 1; i <= k.nx - 2; ++i)
      for (int j = 2; j <= k.ny - 3; ++j) {
        const Idx e = j + i * s;
        if (code(c.a[e]) != 0) continue;
        const bool wet = !(c.hy[e] < k.wet);
        sl.dcdy[e] = wet ? kern::tracer_gradient(k, c, sl.Cb.data(), e, s, k.dx) : T(0);
        sl.dcdx[e] = wet ? kern::tracer_gradient(k, c, sl.Cb.data(), e, 1, k.dy) : T(0);
      }
  const kern::TransportFields tu{sl.Cb.data(),       sl.b.data(), sl.dcdx.data(),
                                 ptr(sl.areaFactor), sl.u.data(), sl.v.data()};
  kern::TransportFields tv = tu;
  tv.cross = sl.dcdy.data();
  if (!(k.switches & sw::kAreaWidthLoss)) tv.af = nullptr;
  kern::TransportFields tuu = tu;
  tuu.af = tv.af;
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(c.a[e]) == 255) continue;
      T hU, hV;
      bool overU, overV;
      const T pU = kern::face_flux_depth(k, c, fu, e, hU, overU);
      const T pV = kern::face_flux_depth(k, c, fv, e, hV, overV);
      if (kOn) {
        sl.phi2k[e] = kern::face_k_flux(k, c, fu, sl.Ck.data(), e, pU, hU, overU);
        sl.phi4k[e] = kern::face_k_flux(k, c, fv, sl.Ck.data(), e, pV, hV, overV);
      }
      if (bOn) {
        sl.phi2b[e] = kern::face_b_flux(k, c, fu, tuu, e, pU, hU, overU, dt, true);
        sl.phi4b[e] = kern::face_b_flux(k, c, fv, tv, e, pV, hV, overV, dt, false);
      }
    }
}

void stage_transport_derivatives(Slab& sl) {
  const Constants k = sl.k;
  const Idx s = k.nyPadded;
  const bool kOn = k.turbulenceModel == 2 && !sl.kDot.empty();
  const bool bOn = (k.switches & sw::kTracer) && !sl.bDot.empty();
  if (!kOn && !bOn) return;
  const bool areaFactors = (k.switches & sw::kAreaWidthLoss) != 0;
  const bool sources = (k.switches & sw::kAnySource) != 0;
  const T invArea = T(1) / (k.dx * k.dy);
  const T* ir = ptr(sl.ir);
  for (int i = 2; i <= k.nx - 3; ++i)
    for (int j = 2; j <= k.ny - 3; ++j) {
      const Idx e = j + i * s;
      if (code(sl.a[e]) != 0) continue;
      const T F = areaFactors ? sl.areaFactor[e] : T(1);
      if (kOn) {
        const T W = kern::cell_source_rate(k, sl.hy[e], sl.rf[e], sl.sa[e], ir, F, e);
        const T S = sources ? sl.sx[e] : T(0);
        T rate =
            (kern::net_inflow(sl.phi2k.data(), sl.phi4k.data(), e, s) * invArea + (W + S) * sl.Ck[e]) / F;
        const T Lm = sl.Lm.empty() ? T(0) : sl.Lm[e];
        if (sl.hy[e] > k.wet && Lm > T(0)) {
          const T cc = kern::kmax(sl.Ck[e], T(0));
          rate += (sl.Pk[e] - T(0.08) * cc * std::sqrt(cc) / (k.nutM * Lm)) * sl.h[e];
        }
        sl.kDot[e] = rate;
      }
      if (bOn) {
        const T Sb = sl.Sb.empty() ? T(0) : sl.Sb[e];
        sl.bDot[e] = (kern::net_inflow(sl.phi2b.data(), sl.phi4b.data(), e, s) * invArea + Sb) / F;
      }
    }
}

}  // namespace kivran::velix
