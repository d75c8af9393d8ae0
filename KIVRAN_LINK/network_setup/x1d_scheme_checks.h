#pragma once
// The model's external 1D scheme items (the X1D nodes and channels read from the control
// file's layers) checked against the lists a host program hands over: each list is matched
// by identifier, and the checked items, in the host's order, are kept as the scheme's link
// points for the links to the 1D network.

#include <cstdint>

#include "network_setup/x1d_check.h"

namespace kivran::network_setup {

// The host's node list from its arrays: `ids` holds n identifiers of 12 characters each;
// bed and spill levels and the further value are 8-byte reals, the junction and unit types
// 4-byte integers (any array may be null: its values stay 0).
X1dExternal host_node_list(const char* ids, std::int32_t n, const double* bed, const double* spill,
                           const std::int32_t* junction, const std::int32_t* unit, const double* value);
// The host's channel list and its one value per channel.
X1dExternal host_channel_list(const char* ids, std::int32_t n, const double* value);

// The checks of set-up stage 3: the model's X1D channels (then nodes) against the host's
// list, with their check layers; `errors` is set by an unmatched item. The checked items
// are stored in x1d_scheme().checked_channels / checked_nodes.
void check_x1d_channels(int log_unit, const X1dExternal& host, bool& errors);
void check_x1d_nodes(int log_unit, const X1dExternal& host, bool& errors);

}  // namespace kivran::network_setup
