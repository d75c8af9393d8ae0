#pragma once
// The per-node index of the 1D/2D links: for every 1D node and every 2D domain, the rows of
// the domain's HX cell table (per node column) and the positions of its SX cell list that
// name the node. The per-node exchange then visits only those cells instead of scanning
// every HX and SX cell of the domain.
//
// Kept compact: the slots of a (node, domain) pair are as many as its own links, found
// through offsets, rather than a dense block sized by the largest count (which at 100,000
// nodes, 4 domains and 1000 cells a node would take gigabytes). The largest counts are still
// recorded: they are the limits the fill guards and the figures the set-up reports.
//
// A second, one-dimensional index maps the nodes of an external 1D scheme (its own
// numbering) onto the network's external nodes; the external scheme check fills it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "time_step/link_flows.h"

namespace kivran::network_setup {

// One domain's link lists as the boundary set-up holds them: three node columns of the HX
// cell table (first line end, second line end, the node taking the cell's whole flow) and
// the SX cell list (signed node numbers).
struct DomainLinkLists {
  std::array<std::span<const std::int32_t>, 3> hx;
  std::span<const std::int32_t> sx;
  std::int32_t hx_count() const { return static_cast<std::int32_t>(hx[0].size()); }
};

// A node's rows in one domain: per HX column the HX table rows, and the SX list positions
// (from 1, ascending), as the time-step exchange takes them.
using NodeLinkRows = time_step::LinkRows;

// One domain's slots: HX column k of node n holds hx_cells[hx_start[3(n - 1) + k - 1] ..
// hx_start[3(n - 1) + k]), its SX positions sx_cells[sx_start[n - 1] .. sx_start[n]).
struct DomainLinkRows {
  std::vector<std::int64_t> hx_start, sx_start;
  std::vector<std::int32_t> hx_cells, sx_cells;
};

struct LinkIndex {
  std::int32_t max_hx_per_node = 0;  // largest count of one node column of one domain
  std::int32_t max_sx_per_node = 0;
  std::int32_t node_count = 0;
  bool allocated = false;
  std::vector<DomainLinkRows> domains;  // [d - 1]
  // The external scheme's nodes: element k the matched ordinal of external node k, 0 none.
  std::vector<std::int32_t> x1d_link_node;
  bool x1d_allocated = false;
  std::int32_t x1d_link_count() const { return static_cast<std::int32_t>(x1d_link_node.size()); }
  // The rows of index row `node` (1 .. N) in `domain`; empty outside the index.
  NodeLinkRows rows(std::int32_t node, std::int32_t domain) const;
  void reset() { *this = LinkIndex{}; }
};
LinkIndex& link_index();

void reset_link_counts();
// The sizing pass over one domain's lists: raises the two largest counts (never lowers them).
void fill_link_index(std::int32_t node_count, const DomainLinkLists& lists);
// Reserves the index for N nodes and D domains; ERROR 2601 when it cannot.
void alloc_hx_sx_link_index(int log_unit, std::int32_t node_count, std::int32_t domain_count);
// Fills domain d's rows from its lists; a count above the sizing pass's largest is ERROR
// 2680 (HX) or 2681 (SX).
void check_link_limits(std::int32_t node_count, std::int32_t domain, const DomainLinkLists& lists);
void alloc_x1d_link_index(int log_unit, std::int32_t x1d_node_count);
void free_link_index(int log_unit);
void free_x1d_link_index(int log_unit);

}  // namespace kivran::network_setup
