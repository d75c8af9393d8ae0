#pragma once
// 2D domains joined by link lines. Each vertex of a link line is a hidden node: the cells
// along the line in every domain take their levels from the two nodes of their segment and
// give them their flows, and each node's level moves by what its cells give it over its
// storage (the plan area of its cells below a level, over every domain). The nodes stand in
// the 1D network's place after the network's own nodes, and the network steps them with its
// own.

#include <string>
#include <vector>

#include "network_reader/network_tables.h"
#include "run_state/workspace_refs.h"

namespace kivran::domain_binding {

struct HiddenNode {
  std::string id;  // "ZZ" and its number, as the network names the nodes it makes
  double x = 0, y = 0;
  std::vector<double> level, area;  // storage table, levels increasing
  double head = 0;                  // start level
};

struct HiddenNodes {
  int first = 1;  // the first node's number
  std::vector<HiddenNode> nodes;
  void reset() { *this = HiddenNodes{}; }
};
HiddenNodes& hidden_nodes();

// Whether any domain's boundary files drew a link line.
bool model_has_2d2d_links();
// Whether any domain's boundary files drew a QT line that flows in through its own node.
bool model_has_node_qt_lines();

// Stage 3: the nodes' tables over every domain, in the two passes; sets errors. Only a model
// with link lines is told of it. A QT line's node carries none of the line's flow, which its
// cells take themselves.
void setup_domain_2d2d_links(int log_unit, const run_state::Workspace5& w, bool& errors);

// The network node takes the generated node's storage table as its own, with its bed and,
// unless a 1D restart gave it one, its start level.
void give_node_its_table(network_reader::Node1d& node, const HiddenNode& n);

// Forgets the link-line nodes of the last run.
void forget_2d2d_link_nodes();

}  // namespace kivran::domain_binding
