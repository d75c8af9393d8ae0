#pragma once
// The structure-flow entries of the 1D network: groups of channels whose flows and flow areas
// are totalled at every 1D results pass (two lists per entry, the levels at a reference
// channel's ends), and combined entries that add other entries' totals with a sign. The 1D
// set-up fixes their number and lists; the 1D step keeps the totals; the outputs read them.

#include <array>
#include <cstdint>
#include <vector>

namespace kivran::network_reader {

inline constexpr int kStructureFlowListLength = 10;

struct StructureFlowEntry {
  std::int32_t count_1 = 0, count_2 = 0;
  // Channel numbers; in a combined entry list 1 holds signed entry numbers.
  std::array<std::int32_t, kStructureFlowListLength> list_1{}, list_2{};
  std::int32_t reference = 0;  // above 0 the reference channel; below 0 a combined entry; 0 none
  std::int32_t marker = 0;     // -1 once a results pass has run
  double flow_1 = 0.0, flow_2 = 0.0, area_1 = 0.0, area_2 = 0.0;
  double level_us = 0.0, level_ds = 0.0;  // at the reference channel's two end nodes
};

struct StructureFlowEntries {
  std::vector<StructureFlowEntry> entries;
  void reset() { *this = StructureFlowEntries{}; }
};
StructureFlowEntries& structure_flow_entries();

}  // namespace kivran::network_reader
