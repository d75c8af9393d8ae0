#pragma once
// Set-up checks of the structure channels against the channel pass the run will use. The
// pass of "CULVERT FLOW == METHOD F" has no rule for pipe-failure (PF) and breach (DF)
// channels, and moves a gated R culvert only by control method 1: such channels are refused
// here, at set-up, with a message at the channel, rather than met mid-run.

namespace kivran::network_setup {

// Every channel of the network table: ERROR 1147 for a PF or DF channel and ERROR 1148 for
// an operated R culvert whose control uses another method, when method F is in force.
// Sets the set-up error flag of the network and returns false when any was refused.
bool check_structure_variant(bool culvert_method_f);

}  // namespace kivran::network_setup
