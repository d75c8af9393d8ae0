#pragma once
// Automatic 1D nodes from the 2D boundary layers: every QT boundary and every vertex of a
// "2D" link object needs a 1D node that the modeller never draws. Stage 1 scans each 2D
// domain's boundary control file for them before the 1D network is sized, so that the run
// knows whether it has a 1D part at all and how many nodes to make room for.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kivran/real.h"

namespace kivran::network_setup {

// Where the scans keep the distinct node locations in the caller's scratch arrays: from
// `first_position` (1-based) on, `auto_1d_node_count` entries, accumulated over domains.
struct AutoNodeList {
  std::int32_t first_position = 1;
  std::int32_t auto_1d_node_count = 0;
  void reset() { *this = AutoNodeList{}; }
};
AutoNodeList& auto_node_list();

struct BcNodeScanCall {
  int unit = 0;        // the domain's .kbc, open at its first line
  int log_unit = 0;    // the simulation log (0: none)
  std::string folder;  // of the .kbc: layer names are relative to it
  double snap_tolerance = 0.001;
  std::vector<std::string> scenarios;  // the run's scenario names, blank when unused
  std::vector<std::string> events;     // the run's event names
};

// Scans one boundary control file (not the files it reads in). Raises qt_count per QT
// boundary and link_vertex_count per "2D" vertex, and adds the node locations to the list
// (a "2D" vertex only when no listed node lies within the snap tolerance). Every fault ends
// the run.
void scan_1d_bc_scenarios(const BcNodeScanCall& call, std::int32_t& qt_count, std::int32_t& link_vertex_count,
                          std::span<real> node_x, std::span<real> node_y, std::int32_t capacity);

}  // namespace kivran::network_setup
