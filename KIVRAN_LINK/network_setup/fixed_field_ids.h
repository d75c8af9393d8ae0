#pragma once
// Small services of the 1D set-up: the integer node and channel IDs of a fixed-field network
// turned into list positions, the special-channel entries checked against the kind of their
// channel, and IDs packed into fixed-width fields of one text.

#include <cstdint>
#include <span>
#include <string>

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// Channel ends and node connection slots (positive entries) from integer IDs to positions
// 1 .. n. A non-integer ID met in the search ends the run with ERROR 1340; an integer that
// names nothing with the 1D abort.
void NUMDEC(network_reader::Network1d& net, std::int32_t n_channels, std::int32_t n_nodes);

// The channel of each special entry by kind (0: none); `entry_of` (per channel) receives the
// number of its entry within its kind. ERROR 1021 raises `error` per entry of the wrong kind.
struct SpecialEntryChannels {
  std::span<const std::int32_t> bridges, weirs, variable_geometry, culverts;
};
void check_channel_kind(const network_reader::Network1d& net, const SpecialEntryChannels& entries,
                        std::span<std::int32_t> entry_of, bool& error);

// Field k of the result (width characters) holds the trimmed ID of the k-th listed item
// (1-based positions into `ids`), blank-padded or cut; nothing when width is 0 or less.
std::string pack_ids(std::int32_t n_items, std::span<const std::string> ids, std::span<const std::int32_t> list,
                     int width);

}  // namespace kivran::network_setup
