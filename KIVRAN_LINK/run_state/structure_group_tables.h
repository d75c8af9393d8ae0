#pragma once
// The structure groups of a run, kept from the linking step for the check tables.

#include <string>
#include <vector>

#include "cell_selection/structure_groups.h"

namespace kivran::run_state {

// The structure groups of the model and the 1D channels they name, as the linking step
// leaves them for the check tables.
struct StructureGroupTables {
  std::vector<cell_selection::StructureGroup> groups;
  std::vector<std::string> channel_ids;  // channel c at index c - 1
  void reset() { *this = StructureGroupTables{}; }
};
StructureGroupTables& structure_group_tables();

}  // namespace kivran::run_state
