#pragma once
// Small routines over the 1D network's item tables: the special channel kind check, the
// channel reordering step and the exchanges it drives, id list matching and node value lists.
// Tables hold their items column by column (the entries of one item are consecutive) and
// every index is 1-based.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kivran/real.h"

namespace kivran::structure_hydraulics {

// The channels named by the bridge, weir, variable-geometry and culvert lists (channel
// numbers; 0 or below is no channel) must be of their list's kind. result(c) takes the
// position of c's entry; a channel of another kind is ERROR 1021 and sets `error`.
struct SpecialChannelLists {
  std::span<const std::int32_t> bridge, weir, variable_geometry, culvert;
};
struct ChannelKinds {
  std::span<const std::string> ids;
  std::span<const std::int32_t> kind_codes;
  std::span<const std::string> type_texts;
  std::span<const std::uint8_t> variable_geometry;  // non-zero when set
  std::span<const real> x, y;
};
void find_channel_of_kind(std::span<std::int32_t> result, const ChannelKinds& channels,
                          const SpecialChannelLists& lists, bool& error);

// One step of the channel reordering: reach(i) is the largest of i and item i's connections,
// band(i) = reach(i) - i. start moves to the first item from start on with the largest
// positive band; candidate is the first later item whose reach is the smallest below the
// start item's reach (0 when none).
void init_order_index(std::span<std::int32_t> reach, std::span<std::int32_t> band,
                      std::span<const std::int32_t> connections, std::int32_t& start, std::int32_t& candidate,
                      std::int32_t width, std::int32_t n_items);

// Exchanges of two items p and q. mode 0: items of A (length entries each); 1: items of B
// (width entries each); 2: the values p and q everywhere in B (width x length); 3: entries p
// and q of every item of B (items 1..length).
void swap_table_entries_int(std::int32_t p, std::int32_t q, std::span<std::int32_t> a, std::span<std::int32_t> b,
                            std::int32_t width, std::int32_t length, std::int32_t mode);
void swap_table_entries_real(std::int32_t p, std::int32_t q, std::span<std::int32_t> a, std::span<real> b,
                             std::int32_t width, std::int32_t length, std::int32_t mode);
// Items p and q of a table of 2- (4-) character texts, width entries per item.
void swap_rows_text2(std::int32_t p, std::int32_t q, std::span<std::string> table, std::int32_t width);
void swap_rows_text4(std::int32_t p, std::int32_t q, std::span<std::string> table, std::int32_t width);

// Node lists in one shared integer table: per node the start and length of its connected ids
// and the start of its parallel values.
struct NodeIdLists {
  std::span<std::int32_t> table;
  std::span<const std::int32_t> id_start, id_length, value_start;
};
// For both nodes of the pair (0 skipped), the value goes wherever the node's ids hold id.
void set_values_for_id(std::int32_t id, std::int32_t value, std::span<const std::int32_t, 2> nodes,
                       const NodeIdLists& lists);

// For each entry of a, its position in b (the first equal entry) or -1; count of those found.
void match_id_list(std::span<const std::int32_t> a, std::int32_t n, std::span<std::int32_t> positions,
                   std::int32_t& n_matched, std::span<const std::int32_t> b, std::int32_t m);

}  // namespace kivran::structure_hydraulics
