#pragma once
// The active cells of a slab's rows (see ActiveCells): bit masks of 64 columns a word,
// and the spans of columns that a pass computes.

#include <algorithm>
#include <bit>
#include <cstdint>

#include "velix_state.h"

namespace kivran::velix {

// Spans are widened to whole groups of kActiveGrain columns, counted from column 0
// (where rows start on a whole vector): the vector loops over a span then start and
// end on whole vectors more often. On the valley benchmark, grains of 4 took 0.89 of
// the time of grains of 8, and grains of 2 and of 1 took 1.19 and 1.14 times as long
// as grains of 4 (AVX2, single precision, one thread).
inline constexpr int kActiveGrain = 4;

// Every group of 4 bits that holds a set bit, set whole.
inline std::uint64_t whole_grains(std::uint64_t x) {
  static_assert(kActiveGrain == 4, "grains are the nibbles of a word");
  x |= (x >> 2) & 0x3333333333333333ull;
  x |= (x >> 1) & 0x5555555555555555ull;
  return (x & 0x1111111111111111ull) * 0xFull;
}

// The bits of a row's last word that hold columns of a grid of ny columns. The bits
// past them stay clear in live and act: a set one would mark the columns of its grain
// (and the popcount of the slab's cells that shares the threads) for the whole run.
inline std::uint64_t last_word_columns(int ny) {
  const int in = ny & 63;
  return in == 0 ? ~0ull : (1ull << in) - 1;
}

// Row i's act words, or null when the slab computes every cell.
inline const std::uint64_t* active_row(const Slab& sl, int i) {
  const ActiveCells& c = sl.activity;
  if (!c.on) return nullptr;
  return c.act.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words);
}
inline const std::uint64_t* source_row(const Slab& sl, int i) {
  const ActiveCells& c = sl.activity;
  return c.src.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(c.words);
}

// Whether the words [0, words) of a and b (b may be null) mark no column.
inline bool no_marks(const std::uint64_t* a, const std::uint64_t* b, int words) {
  std::uint64_t any = 0;
  for (int w = 0; w < words; ++w) any |= a[w] | (b ? b[w] : 0);
  return any == 0;
}

// The spans [begin, end) of the columns in [lo, hi) that a or b (b may be null) marks,
// widened to whole grains and cut to [lo, hi), one per next(); with a null, the whole
// range once. A cursor rather than a call per span, so that the loops over a span stay
// in the pass's own body (a loop in a lambda lost its vectorisation there).
class ActiveSpans {
 public:
  ActiveSpans(const std::uint64_t* a, const std::uint64_t* b, int lo, int hi)
      : a_(a), b_(b), hi_(hi), last_((hi - 1) >> 6), j_(lo) {
    // A row with no mark at all (most rows of a dry area) ends at once.
    const int w0 = lo >> 6;
    if (a_ && lo < hi && no_marks(a_ + w0, b_ ? b_ + w0 : nullptr, last_ - w0 + 1)) j_ = hi_;
  }
  int begin = 0, end = 0;
  bool next() {
    if (j_ >= hi_) return false;
    if (!a_) {
      begin = j_;
      end = j_ = hi_;
      return true;
    }
    int w = j_ >> 6;
    std::uint64_t m = word(w) & (~0ull << (j_ & 63));
    while (m == 0) {
      if (++w > last_) {
        j_ = hi_;
        return false;
      }
      m = word(w);
    }
    begin = (w << 6) + std::countr_zero(m);
    if (begin >= hi_) {
      j_ = hi_;
      return false;
    }
    // The first column after begin that is not marked.
    std::uint64_t gap = ~word(w) & (~0ull << (begin & 63));
    while (gap == 0 && w < last_) gap = ~word(++w);
    end = gap == 0 ? hi_ : std::min((w << 6) + std::countr_zero(gap), hi_);
    j_ = end;
    return true;
  }

 private:
  std::uint64_t word(int w) const { return whole_grains(a_[w] | (b_ ? b_[w] : 0)); }
  const std::uint64_t* a_;
  const std::uint64_t* b_;
  int hi_, last_, j_;
};

// The blocks of the active spans of a row, each within one block of the row's whole
// split into blocks of `lanes` columns from column lo (block slot from column
// lo + slot * lanes), one per next(): n columns from j0.
class ActiveBlocks {
 public:
  ActiveBlocks(const std::uint64_t* a, const std::uint64_t* b, int lo, int hi, int lanes)
      : spans_(a, b, lo, hi), lo_(lo), lanes_(lanes) {}
  int j0 = 0, n = 0, slot = 0;
  bool next() {
    int at = j0 + n;
    if (at >= spans_.end) {
      if (!spans_.next()) return false;
      at = spans_.begin;
    }
    j0 = at;
    slot = (j0 - lo_) / lanes_;
    n = std::min(spans_.end, lo_ + (slot + 1) * lanes_) - j0;
    return true;
  }

 private:
  ActiveSpans spans_;
  int lo_, lanes_;
};

// Whether bits [lo, hi) of m are all set, and the same bits set.
inline bool all_bits(const std::uint64_t* m, int lo, int hi) {
  for (int j = lo; j < hi;) {
    const int w = j >> 6, b = j & 63, n = std::min(64 - b, hi - j);
    const std::uint64_t want = (n == 64 ? ~0ull : ((1ull << n) - 1)) << b;
    if ((m[w] & want) != want) return false;
    j += n;
  }
  return true;
}
inline void set_bits(std::uint64_t* m, int lo, int hi) {
  for (int j = lo; j < hi;) {
    const int w = j >> 6, b = j & 63, n = std::min(64 - b, hi - j);
    m[w] |= (n == 64 ? ~0ull : ((1ull << n) - 1)) << b;
    j += n;
  }
}

}  // namespace kivran::velix
