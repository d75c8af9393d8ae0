/*
 * Works on the 1D network's channel and node tables through spans the caller owns, so results land
 * in place and nothing is kept between calls. The kind check turns the special channel lists into
 * positions per channel and reports channels of the wrong kind. The ordering step measures how far
 * an item's connections run past its own number and names two items as start and candidate; the
 * swap routines exchange two items in integer, real or text tables through shared templates. The
 * id routines search linearly and need no sorted input.
 */
#include "structure_hydraulics/network_bookkeeping.h"

#include <algorithm>
#include <utility>

#include "core/numbers.h"
#include "core/text.h"
#include "structure_hydraulics/sh_messages.h"

namespace kivran::structure_hydraulics {

// A channel without an accepted list entry keeps what the caller put in result, and error is
// raised but not cleared here, so both must be set beforehand. Positions count within their own
// list: a bridge list {0, 7} gives channel 7 position 2. A channel accepted by several lists ends
// with the position from the last of them.
void find_channel_of_kind(std::span<std::int32_t> result, const ChannelKinds& ch, const SpecialChannelLists& lists,
                          bool& error) {
  struct Check {
    std::span<const std::int32_t> list;
    const char* word;
    int which;
  };
  const Check checks[] = {{lists.bridge, " is not a bridge (", 0},
                          {lists.weir, " is not a weir (", 1},
                          {lists.variable_geometry, " is not variable geometry (", 2},
                          {lists.culvert, " is not a culvert (", 3}};
  for (const Check& c : checks) {
    for (std::size_t e = 0; e < c.list.size(); ++e) {
      const std::int32_t ch_no = c.list[e];
      if (ch_no <= 0) continue;
      const std::size_t i = core::index0(ch_no);
      const std::int32_t k = ch.kind_codes[i];
      bool ok = false;
      switch (c.which) {
        case 0: ok = k == 1 || k == 22; break;
        case 1: ok = (k >= 8 && k <= 20) || k == 31; break;
        case 2: ok = ch.variable_geometry[i] != 0; break;
        default: ok = k == 2 || k == 3 || k == 7 || k == 30; break;
      }
      if (ok) {
        result[i] = static_cast<std::int32_t>(e + 1);
      } else {
        error = true;
        sh_message(1, ch.x[i], ch.y[i],
                   "ERROR 1021 - Channel " + std::string(core::trim(ch.ids[i])) + c.word +
                       std::string(core::trim(ch.type_texts[i])) + ")");
      }
    }
  }
}

// Example with width 1 and connections {4, 3, 2, 1}: reach is {4, 3, 3, 4} and band {3, 1, 0, 0}.
// From start 1 the largest band is item 1's, and item 2 is the first later item with the smallest
// reach below 4, so candidate is 2.
void init_order_index(std::span<std::int32_t> reach, std::span<std::int32_t> band,
                      std::span<const std::int32_t> connections, std::int32_t& start, std::int32_t& candidate,
                      std::int32_t width, std::int32_t n_items) {
  const auto at = [](auto s, std::int32_t i) -> auto& { return core::at1(s, i); };
  for (std::int32_t i = 1; i <= n_items; ++i) {
    // Beginning at i keeps band from going negative and lets empty (0) connection entries drop
    // out.
    std::int32_t r = i;
    for (std::int32_t k = 1; k <= width; ++k)
      r = std::max(r, connections[static_cast<std::size_t>((i - 1) * width + (k - 1))]);
    at(reach, i) = r;
    at(band, i) = r - i;
  }
  // With largest at 0 and a strict test, start stays put when no band from there on is positive,
  // and the first of equal bands wins.
  std::int32_t b = start, largest = 0;
  for (std::int32_t i = start; i <= n_items; ++i)
    if (at(band, i) > largest) {
      largest = at(band, i);
      b = i;
    }
  start = b;
  candidate = 0;
  if (b > n_items || b < 1) return;
  std::int32_t smallest = at(reach, b);
  for (std::int32_t i = b + 1; i <= n_items; ++i)
    if (at(reach, i) < smallest) {
      smallest = at(reach, i);
      candidate = i;
    }
}

namespace {

template <class T>
void swap_items(std::span<T> t, std::int32_t p, std::int32_t q, std::int32_t entries) {
  // Item p begins at (p - 1) * entries, so item 3 of a table with 4 entries per item begins at
  // index 8.
  for (std::int32_t k = 0; k < entries; ++k)
    std::swap(t[static_cast<std::size_t>((p - 1) * entries + k)], t[static_cast<std::size_t>((q - 1) * entries + k)]);
}

template <class T>
void swap_family(std::int32_t p, std::int32_t q, std::span<std::int32_t> a, std::span<T> b, std::int32_t width,
                 std::int32_t length, std::int32_t mode) {
  switch (mode) {
    case 0: swap_items(a, p, q, length); break;
    case 1: swap_items(b, p, q, width); break;
    case 2: {
      if (p == q) break;
      const T tp = static_cast<T>(p), tq = static_cast<T>(q);
      for (std::size_t k = 0; k < static_cast<std::size_t>(width * length); ++k) {
        // Both replacements must happen in one pass with else: two separate passes would turn p
        // into q and then straight back into p.
        if (b[k] == tp) b[k] = tq;
        else if (b[k] == tq) b[k] = tp;
      }
      break;
    }
    case 3:
      // Here p and q are positions inside an item and must lie in 1..width, otherwise the swap
      // reaches into a neighbouring item.
      for (std::int32_t i = 1; i <= length; ++i)
        std::swap(b[static_cast<std::size_t>((i - 1) * width + (p - 1))], b[static_cast<std::size_t>((i - 1) * width + (q - 1))]);
      break;
    default: break;
  }
}

}  // namespace

void swap_table_entries_int(std::int32_t p, std::int32_t q, std::span<std::int32_t> a, std::span<std::int32_t> b,
                            std::int32_t width, std::int32_t length, std::int32_t mode) {
  swap_family(p, q, a, b, width, length, mode);
}
void swap_table_entries_real(std::int32_t p, std::int32_t q, std::span<std::int32_t> a, std::span<real> b,
                             std::int32_t width, std::int32_t length, std::int32_t mode) {
  swap_family(p, q, a, b, width, length, mode);
}
void swap_rows_text2(std::int32_t p, std::int32_t q, std::span<std::string> table, std::int32_t width) {
  swap_items(table, p, q, width);
}
void swap_rows_text4(std::int32_t p, std::int32_t q, std::span<std::string> table, std::int32_t width) {
  swap_items(table, p, q, width);
}

void set_values_for_id(std::int32_t id, std::int32_t value, std::span<const std::int32_t, 2> nodes,
                       const NodeIdLists& l) {
  for (const std::int32_t node : nodes) {
    if (node <= 0) continue;
    const std::size_t n = core::index0(node);
    // There is no early exit, so an id repeated in a node's list has its value set at each
    // occurrence.
    for (std::int32_t k = 0; k < l.id_length[n]; ++k)
      if (l.table[static_cast<std::size_t>(l.id_start[n] - 1 + k)] == id)
        l.table[static_cast<std::size_t>(l.value_start[n] - 1 + k)] = value;
  }
}

// Duplicates in a are matched and counted separately, so n_matched can exceed m: a {5, 9, 5}
// against b {9, 5} gives positions {2, 1, 2} and a count of 3.
void match_id_list(std::span<const std::int32_t> a, std::int32_t n, std::span<std::int32_t> positions,
                   std::int32_t& n_matched, std::span<const std::int32_t> b, std::int32_t m) {
  n_matched = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    std::int32_t pos = -1;
    for (std::int32_t j = 0; j < m; ++j)
      if (b[static_cast<std::size_t>(j)] == a[static_cast<std::size_t>(i)]) {
        pos = j + 1;
        break;
      }
    positions[static_cast<std::size_t>(i)] = pos;
    if (pos > 0) ++n_matched;
  }
}

}  // namespace kivran::structure_hydraulics
