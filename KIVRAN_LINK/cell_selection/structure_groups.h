#pragma once
// The structure-group check tables: one CSV line per group with its primary channel and
// the channels listed below and above it.

#include <array>
#include <string>
#include <vector>

namespace kivran::cell_selection {

inline constexpr int kMaxGroupChannels = 10;
inline constexpr int kGroupPrimaryIs2D = -1;

struct StructureGroup {
  int n_below = 0, n_above = 0;
  std::array<int, kMaxGroupChannels> below{};  // channel numbers; negative: listed reversed
  std::array<int, kMaxGroupChannels> above{};
  int primary = 0;   // channel number, or kGroupPrimaryIs2D
  std::string name;  // 32 characters
  // Records of structure-flow lines: the level objects of the same name (type slot and
  // object, 1-based; -1 for none) and two values the flow calculation fills.
  int upstream_slot = -1, upstream_object = -1;
  int downstream_slot = -1, downstream_object = -1;
  double value1 = -99999.9, value2 = -99999.9;
};

// Writes the table to the text file open on `unit`: every group when `all_groups`, else
// only the groups that list more than one channel. `channel_ids[c - 1]` is channel c's ID.
void write_channel_links_csv(int unit, const std::vector<StructureGroup>& groups, bool all_groups,
                             const std::vector<std::string>& channel_ids);

}  // namespace kivran::cell_selection
