#pragma once
// The exchange between a 1D node and the mesh cells linked to it, called node by node by the
// 1D step: the flow of the node's HX cells into it, the level its SX cells give it, its flow
// spread over its SX cells and its level handed to its HX cells. The link tables come from
// the boundary reader; their state here (levels, depths, flows) is kept by the solver step.

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "kivran/export.h"
#include "kivran/real.h"

namespace kivran::quadtree_results {

// The changing state of the link cells, one entry per entry of the mesh's SX and HX lists.
struct QtSxLinkState {
  double level = -99999.0;  // -99998 or below: dry
  double weight = 0, depth = 0;
  std::array<double, 9> exchange{};  // 5, 6: the x sides' flows; 7, 8: the y sides'
  double inflow = 0;                 // written by the flow spread
};
struct QtHxLinkState {
  int flow_node = 0;  // the node the cell's flow goes to
  double q = 0;
  double level_a = 0, level_b = 0;  // written by the level hand-over
};
struct QtLinkState {
  std::vector<QtSxLinkState> sx;
  std::vector<QtHxLinkState> hx;
  std::vector<double> cell_speed;          // per SX entry, of the last level collection
  std::vector<std::int32_t> cell_node;     // per mesh cell, scratch of the outflow sum
  // Per 1D node (node n at n - 1): the skew of its SX structure in radians from the mesh's x
  // axis (the boundary reader's, for the skew form of the SX structure losses), and the
  // speed its SX cells gave it at the last level collection.
  std::vector<double> node_skew, node_velocity;
  void reset() { *this = QtLinkState{}; }
};
QtLinkState& qt_link_state();
// Sizes the state to the mesh's lists (HX flow nodes their main node), keeping what is there.
void size_link_state();

struct QtLinkSettings {
  bool distribute_hx = false, distribute_2d2d = false;
  std::int32_t regular_nodes = 0;  // nodes above it are 2D-2D link nodes
  bool sx_head_distribution = false, sx_head_adjustment = false;
  bool sx_negative_nodes = false, sx_outflow_sum = false;
  std::int32_t sx_storage_approach = 4;
  std::int32_t sx_losses = 0;           // 0, 1, 2 (skew)
  std::int32_t sx_losses_velocity = 1;  // 1 average, 2 maximum
  double wet_depth = 0.002, g = 9.81;
  int log_unit = 0;
};

struct QtLinkCall {
  bool indexing = true;
  bool collect = true;  // 2D to 1D; else 1D to 2D
  bool flow = true;     // else level
  bool external = false;
  std::int32_t node = 0;
  std::string_view node_id;
  double value1 = 0, value2 = 0;
  // An external node's stored number n is node_map[n - map_offset] (from 1), 0 below it.
  std::span<const std::int32_t> node_map;
  std::int32_t map_offset = 0;
  // Further inflows: node, active (-1 true), flow.
  std::span<const std::int32_t> inflow_nodes;
  std::span<const logical4> inflow_active;
  std::span<const double> inflow_flows;
  bool found = false;
  std::array<double, 3> outflow{};
  // The node's HX entries (first node, second node, flow node) and SX entries, from 1.
  std::array<std::span<const std::int32_t>, 3> hx_lists;
  std::span<const std::int32_t> sx_list;
  std::span<double> node_velocity;    // by node number, from 1
  std::span<const double> node_skew;  // by node number, from 1
};

// Modes: collect flow (1), collect level (2), distribute flow (3), distribute level (4).
void ortis_link_exchange(QtLinkCall& call, const QtLinkSettings& s);

}  // namespace kivran::quadtree_results
