#pragma once
// The type field of every 1D channel (and pit entry) decoded once the network is read: its
// one type label gives the type code (-4 to 31, named by channel_type_letters), its one-letter
// flags switch options of that type. Each flag is checked against its type, two labels or two
// opposed flags are refused, and the channels of each type are counted to the screen and the
// simulation log.

#include <cstdint>

namespace kivran::network_setup {

// Decodes network_1d()'s channels 1..channel_count; `structure_limit` is the most channels of
// one structure type the tables hold. Faults set `error` (never cleared) and decoding goes on.
void flgdec(std::int32_t structure_limit, bool& error);

// The set-up's channel type decoding over the network (the limit: the channel table).
void decode_network_channel_types(bool& error);

}  // namespace kivran::network_setup
