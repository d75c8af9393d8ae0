#pragma once
// The 1D boundaries against their nodes once both are read: each boundary on a node whose
// boundary flag allows its family, each flagged node with a boundary of its family, and the
// table of the boundaries acting on each node that the 1D step reads.

#include <array>
#include <cstdint>
#include <span>

#include "network_reader/network_tables.h"

namespace kivran::network_reader {

inline constexpr int kBcSlotsPerNode = 10;

struct BcCheckLists {
  std::span<const std::int32_t> node_flag;  // per node: 1 water level, 2 flow, other none
  // Node numbers of the boundaries, in the order HS, HT, HQ, HX, QC, QT, QH, QX.
  std::array<std::span<const std::int32_t>, 8> lists;
  std::span<std::int32_t> slots;  // kBcSlotsPerNode per node, written
  // The boundary reader's per-node table: a QT boundary off a flow node is taken without a
  // slot when the node's first entry is non-zero.
  std::span<const std::int32_t> extra;
  int extra_row = kBcSlotsPerNode;
};

// Stores offset + entry in the node's first free slot and returns the slot (ERROR 1019 and 0
// when the node has none free).
std::int32_t register_node_bc(std::span<std::int32_t> slots, const Network1d& net, std::int32_t offset,
                              std::int32_t entry, std::int32_t node, bool& error);

// Clears and fills the slots of nodes 1 .. node_flag.size(); ERROR 1001, 1002 and 1019 raise
// `error` and the check goes on.
void check_1d_boundaries(const Network1d& net, const BcCheckLists& lists, int log_unit, bool& error);

}  // namespace kivran::network_reader
