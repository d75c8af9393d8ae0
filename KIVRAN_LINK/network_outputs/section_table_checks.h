#pragma once
// The processed section tables of the 1D network in the 1D text results file: the channels'
// properties at the top of their sections, then each table level by level, in blocks of 250
// levels, with a warning where the flow area or the conveyance falls as the level rises.
// Run once for the channels and once for the nodes' storage tables.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"
#include "network_reader/network_tables.h"

namespace kivran::network_outputs {

// One channel's or node's table as the check reads it; one value per level in each column.
struct SectionTableItem {
  std::string id, type_text;  // type text: channels only
  std::int32_t type_code = 0;
  double x = 0.0, y = 0.0;
  bool manhole = false;   // a node that is a manhole
  bool left_out = false;  // a channel kept out of the summary
  std::vector<double> level, storage_width, flow_width, structure_width, area, perimeter, n;
  double invert = network_reader::kUnset;  // a section channel's own invert, unset for none
  double length = 0.0, slope = 0.0;
  real* full_area = nullptr;  // receives the flow area at the top of a channel's section
};

struct SectionTableCall {
  int unit = 0;  // the 1D text results file
  bool nodes = false;
  int channel_id_width = 12;
  std::string length_label = "(m)", area_label = "(m2)";
  double conveyance_k = 1.0;              // 1 in metric units
  bool storage_above_obvert_channel_width = false;  // STORAGE ABOVE STRUCTURE OBVERT == CHANNEL WIDTH
  bool manholes_all_junctions = false;              // MANHOLES AT ALL CULVERT JUNCTIONS
};

// Items in list order. Warnings go to the messages as well, at each item's location.
void check_section_tables(const SectionTableCall& call, std::span<SectionTableItem> items);

// The items of the network's channels (their height tables; the structure width is the first
// flow-width row) and of its nodes' storage tables, in the order given (empty: table order).
std::vector<SectionTableItem> channel_section_items(std::span<network_reader::Channel1d> channels,
                                                    std::span<const std::int32_t> order);
std::vector<SectionTableItem> node_section_items(std::span<const network_reader::Node1d> nodes,
                                                 std::span<const std::int32_t> order);

}  // namespace kivran::network_outputs
