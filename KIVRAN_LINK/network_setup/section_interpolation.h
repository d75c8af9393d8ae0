#pragma once
// Sections, culvert inverts and outlets carried along the 1D network once the channels, pits
// and table links are read: channels without a section of their own take one copied or
// interpolated from the cross-section tables at their ends or up and down the network;
// culverts without inverts take them from the culverts in line with them; and each node's
// outlet is found for the advection-dispersion module. Every walk takes at most as many steps
// as there are channels, so a loop in the network ends the walk.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kivran/real.h"
#include "network_reader/network_tables.h"

namespace kivran::network_setup {

// A cross-section table as the interpolation reads it: six columns per row, its n value
// (0 or less: none) and the two values it carries to the channel ends.
struct SectionTable {
  std::vector<real> level, storage_width, flow_width, area, perimeter, vert_res;
  real n = 0;
  std::array<real, 2> end_values{real(-99999), real(-99999)};
  std::int32_t rows() const { return static_cast<std::int32_t>(level.size()); }
};

// Where a channel's cross-section lines cross it: upstream < 0 a whole-channel table -t,
// > 0 a table at the upstream end; downstream > 0 a table at the downstream end.
struct ChannelTableNumbers {
  std::int32_t upstream = 0, downstream = 0;
};

struct InterpolationSwitches {
  bool cross_sections = false;   // "INTERPOLATE CROSS-SECTION"
  bool culvert_inverts = false;  // "INTERPOLATE CULVERT INVERT"
  bool outlets = false;          // an advection-dispersion control file is named
};

// Table A and B combined by depth above each one's first level, A weighted by `weight_a`.
void interpolate_section_tables(const SectionTable& a, const SectionTable& b, SectionTable& out, real weight_a);

// The three passes, each when its switch is on. `tables` are numbered from 1, `numbers`
// holds one entry per channel. Errors of the section pass end the run after the pass.
void jo_interpolate_CSs(int log_unit, const InterpolationSwitches& on, network_reader::Network1d& net,
                        std::span<const SectionTable> tables, std::span<ChannelTableNumbers> numbers);

// The passes on their own; the section pass returns whether it reported an ERROR.
bool interpolate_cross_sections(int log_unit, network_reader::Network1d& net, std::span<const SectionTable> tables,
                                std::span<const ChannelTableNumbers> numbers);
void interpolate_culvert_inverts(int log_unit, network_reader::Network1d& net);
void find_downstream_outlets(int log_unit, network_reader::Network1d& net);

// The set-up's section interpolation: the passes over the table links and the section lines
// each channel took.
void interpolate_network_sections();

}  // namespace kivran::network_setup
