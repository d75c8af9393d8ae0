#pragma once
// Structures that join the same two nodes gathered into groups for the grouped structure
// output, the primary upstream and downstream channel of every channel (the neighbour whose
// bed meets its own most closely), and structures checked against the beds of their primary
// channels, with weir heights not given taken from the primary upstream channel.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "network_reader/network_tables.h"

namespace kivran::network_setup {

inline constexpr int kGroupMembers = 10;

struct StructureGroup {
  std::int32_t below_deck_count = 0, above_deck_count = 0;
  std::array<std::int32_t, kGroupMembers> below_deck_channels{}, above_deck_channels{};
  std::int32_t lead_channel = 0;  // the member with the lowest bed
  std::array<std::int32_t, 6> further{-1, -1, -1, -1, -1, -1};
  std::string group_name;  // the lead channel's trimmed ID, at most 32 characters
};

// Module data: the groups kept and the capacity stage 1 sized (0: one per channel).
struct StructureGroupTable {
  std::vector<StructureGroup> groups;
  std::int32_t capacity = 0;
  std::int32_t count = 0;
  void reset() { *this = StructureGroupTable{}; }
};
StructureGroupTable& structure_group_table();

void setup_structure_groups(network_reader::Network1d& net, int log_unit, std::int32_t& group_count);
void set_primary_channels(network_reader::Network1d& net, int log_unit);
void check_structure_inverts(network_reader::Network1d& net, int log_unit);


}  // namespace kivran::network_setup
