// The combines of a step's stages: each stage's new state from its derivatives, with
// the live bits of the cells it computed, and the conversions between stored volume
// and depth over a slab.
#include "velix_stages.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "velix_active.h"
#include "velix_kernel_base_k.h"
#include "velix_passes_k.h"

namespace kivran::velix {

using namespace pass;  // code, Idx and T with the passes' helpers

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
// processor variant gets its own vector loop; the combines' cell routines are forced
// inline too: in a unit of their own GCC left some out of line, which the loop then
// called cell by cell at the baseline's width (the combines took twice as long).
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
[[maybe_unused]] inline void stream_row(double* to, const double* from, Idx n) {
  for (Idx j = 0; j < n; j += 2) _mm_stream_pd(to + j, _mm_load_pd(from + j));
}
[[maybe_unused]] inline void stream_row(float* to, const float* from, Idx n) {
  for (Idx j = 0; j < n; j += 4) _mm_stream_ps(to + j, _mm_load_ps(from + j));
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

KIVRAN_STAGE_CLONES void stage_combine(Slab& sl, const Fields3& out, const Fields3& in, real c, bool derive,
                                      int row_begin, int row_end, const Fields3* also) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 x(in), y(also ? *also : in);
  // Field by field, spelt out: a loop over the fields would keep the pass scalar.
  auto one = [c](T* out_, const T* in_, const T* dot, Idx e, bool open) __attribute__((always_inline)) {
    const T next = in_[e] + c * dot[e], old = out_[e];
    const T kept = open ? next : old;
    out_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(out), [&](int r0, int r1, const Ptrs3 o) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, derive, [&](Idx e, bool open) __attribute__((always_inline)) {
      const T h = one(o.p[0], x.p[0], dots[0], e, open);
      const T u = one(o.p[1], x.p[1], dots[1], e, open);
      const T v = one(o.p[2], x.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x, e) | differs(h, u, v, y, e)};
    });
  });
}

KIVRAN_STAGE_CLONES void stage_combine2(Slab& sl, const Fields3& xs, const Fields3& x0s, real a, real b,
                                       real c, int row_begin, int row_end) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 x0(x0s);
  auto one = [a, b, c](T* x_, const T* x0_, const T* dot, Idx e, bool open) __attribute__((always_inline)) {
    const T old = x_[e];
    const T mixed = a * x0_[e] + b * old;
    const T kept = open ? mixed + c * dot[e] : old;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(xs), [&](int r0, int r1, const Ptrs3 x) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, true, [&](Idx e, bool open) __attribute__((always_inline)) {
      const T h = one(x.p[0], x0.p[0], dots[0], e, open);
      const T u = one(x.p[1], x0.p[1], dots[1], e, open);
      const T v = one(x.p[2], x0.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x0, e)};
    });
  });
}

KIVRAN_STAGE_CLONES void stage_combine_rk(Slab& sl, const Fields3& accs, real c1, const Fields3& xs,
                                         const Fields3& x0s, real c2, bool derive, int row_begin,
                                         int row_end) {
  const T* dots[3] = {sl.hDot.data(), sl.uDot.data(), sl.vDot.data()};
  const Ptrs3 acc(accs), x0(x0s);
  auto one = [c1, c2](T* acc_, T* x_, const T* x0_, const T* dot, Idx e, bool open) __attribute__((always_inline)) {
    const T d = dot[e], oldAcc = acc_[e], oldX = x_[e], start = x0_[e];
    acc_[e] = open ? oldAcc + c1 * d : oldAcc;
    const T kept = open ? start + c2 * d : oldX;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, Ptrs3(xs), [&](int r0, int r1, const Ptrs3 x) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, derive, [&](Idx e, bool open) __attribute__((always_inline)) {
      const T h = one(acc.p[0], x.p[0], x0.p[0], dots[0], e, open);
      const T u = one(acc.p[1], x.p[1], x0.p[1], dots[1], e, open);
      const T v = one(acc.p[2], x.p[2], x0.p[2], dots[2], e, open);
      return CellOut{h, u, v, differs(h, u, v, x0, e) | differs(h, u, v, acc, e)};
    });
  });
}

KIVRAN_STAGE_CLONES void stage_combine_rk_start(Slab& sl, const Fields3& accs, real c1, const Fields3& xs,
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
  auto one = [c1, c2](T* acc_, T* x_, T* x0_, const T* dot, Idx e, bool open) __attribute__((always_inline)) {
    const T d = dot[e], start = x_[e];
    x0_[e] = start;
    acc_[e] = open ? start + c1 * d : start;
    const T kept = open ? start + c2 * d : start;
    x_[e] = kept;
    return kept;
  };
  through_copied_rows(sl, row_begin, row_end, x, [&](int r0, int r1, const Ptrs3 xr) __attribute__((always_inline)) {
    combine_pass(sl, r0, r1, true, [&](Idx e, bool open) __attribute__((always_inline)) {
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

KIVRAN_STAGE_CLONES void stage_h_to_hy(Slab& sl, int row_begin, int row_end) {
  // The combines' pass with the state left as it is: hy of every open cell from h.
  const T* h = sl.h.data();
  combine_pass(sl, row_begin, row_end, true, [h](Idx e, bool) __attribute__((always_inline)) { return CellOut{h[e], 0, 0, 0}; }, false);
}

void stage_hy_to_h(Slab& sl) {
  each_open_cell(sl, 0, sl.k.nx, [&](Idx e) { store_changed(&sl.h[e], hy_to_h(sl, e, sl.hy[e])); });
}

bool depths_beyond_hy(const Slab& sl) {
  bool apart = false;
  each_open_cell(sl, 0, sl.k.nx, [&](Idx e) {
    const T y = hy_to_h(sl, e, sl.hy[e]);
    apart = apart || std::memcmp(&y, &sl.h[e], sizeof y) != 0;
  });
  return apart;
}

}  // namespace kivran::velix
