#pragma once
// The completion of the 1D set-up: the finished network checked once more, indexed for an
// external 2D solver, described to results viewers (information files, .jof tables, result
// file references), its boundaries and special channels listed, and the run stopped when
// any of it found an error. Installed as the hand-over of the 1D check files.

#include <cstdint>
#include <string>
#include <vector>

#include "network_setup/completion_steps.h"

namespace kivran::network_outputs {

// Module data the stage fills and the time stepping and output writers read.
struct CompletionState {
  std::string title;             // 80 characters: the 1D title of the results file
  bool link_nodes_only = false;  // the network is made of generated link nodes only
  std::vector<std::int32_t> velix_node_list, velix_channel_list;
  std::int32_t velix_node_count = 0, velix_channel_count = 0;
  network_setup::UnitLabels labels;
  std::string csv_prefix;  // folder and name prefix of the 1D CSV files
  std::int32_t structure_group_count = 0;
  std::int32_t reported_node_count = 0;
  std::vector<std::int32_t> channel_renumber_map, node_renumber_map;
  void reset() { *this = CompletionState{}; }
};
CompletionState& completion_state();

// The stage over network_1d(), the 1D boundary tables and the run's settings; may clear
// `linkage`.
void write_1d_check_csv(int log_unit, bool& linkage);


}  // namespace kivran::network_outputs
