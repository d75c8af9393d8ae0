#pragma once
// 2D domains joined by link lines. Each vertex of a link line is a hidden node: the cells
// along the line in every domain take their levels from the two nodes of their segment and
// give them their flows, and each node's level moves by what its cells give it over its
// storage (the plan area of its cells below a level, over every domain). The nodes stand in
// the 1D network's place after the network's own nodes; without a network of its own the
// model steps them alone, once per half step.

#include <string>
#include <vector>

#include "classic_solver/boundary_values.h"
#include "classic_solver/classic_domain.h"
#include "stages/setup_s3.h"

namespace kivran::stages {

struct HiddenNode {
  std::string id;  // "ZZ" and its number, as the network names the nodes it makes
  double x = 0, y = 0;
  std::vector<double> level, area;  // storage table, levels increasing
  double head = 0;                  // water level
  double volume = 0;                // held below `head`, from the table
  bool linked_2d2d = false;         // a cell of a link line is tied to it
  // A QT line without "A" pours its flow into its node, which hands it to the line's cells.
  bool fed = false;
  int fed_domain = 0;               // the line's domain: the node takes its flow as it steps
  classic_solver::BcCurve inflow;   // flow against time (hours)
};

struct HiddenNodes {
  int first = 1;  // the first node's number
  std::vector<HiddenNode> nodes;
  bool any_2d2d = false;  // some domain has link-line cells
  bool any_fed = false;   // some QT line feeds its node
  void reset() { *this = HiddenNodes{}; }
};
HiddenNodes& hidden_nodes();

// Whether any domain's boundary files drew a link line.
bool model_has_2d2d_links();
// Whether any domain's boundary files drew a QT line that flows in through its own node.
bool model_has_node_qt_lines();
// Whether the model's link-line and QT-line nodes are stepped by the half step.
bool hidden_nodes_step();

// Stage 3: the nodes' tables over every domain, in the two passes, and the flows of the QT
// lines that feed them; sets errors. Only a model with link lines is told of it.
void setup_domain_2d2d_links(int log_unit, const Workspace5& w, bool& errors);

// Volume held in a storage table up to `h` (the area below the first level is the first
// area), and the level holding volume `v`.
double table_volume(const HiddenNode& n, double h);
double table_level(const HiddenNode& n, double v);

// The run's start: every cell of a link line takes its nodes' levels. One half step: each
// node takes what the domains that stepped gave it and hands its new level to the cells.
void hidden_nodes_start(std::vector<classic_solver::ClassicDomain<real>>& domains);
void step_hidden_nodes(std::vector<classic_solver::ClassicDomain<real>>& domains,
                       const classic_solver::JoldaStepCall& call);

// Forgets the link-line nodes of the last run.
void forget_2d2d_link_nodes();

}  // namespace kivran::stages
