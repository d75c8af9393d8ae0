/*
 * Tests the boundaries and the node flags against each other in two directions while filling the
 * per-node slot table. The first pass walks the eight lists, compares each node's flag with the
 * list's family and stores the boundary's running number in the node's slots. The second starts
 * from the flagged nodes and looks for a boundary in the lists of their family. Errors are posted
 * at the node's position and the check goes on.
 */
#include "network_reader/bc_checks_1d.h"

#include <algorithm>
#include <string>

#include "core/line_reader.h"
#include "core/messages.h"
#include "core/numbers.h"
#include "core/text.h"

namespace kivran::network_reader {

namespace {

// The position in this table selects the list, the family (0 to 3 level, 4 to 7 flow) and the QT
// exception, so the order must match that of BcCheckLists::lists.
constexpr std::array<std::string_view, 8> kKinds{"HS", "HT", "HQ", "HX", "QC", "QT", "QH", "QX"};
constexpr std::size_t kQt = 5;

const Node1d& node_at(const Network1d& net, std::int32_t n) { return core::at1(net.nodes, n); }

void at_node(const Network1d& net, std::int32_t n, const std::string& text) {
  const Node1d& node = node_at(net, n);
  core::post_message(1, text, {}, {}, node.x, node.y);
}

std::string id_of(const Network1d& net, std::int32_t n) { return std::string(core::trim(node_at(net, n).id)); }

}  // namespace

std::int32_t register_node_bc(std::span<std::int32_t> slots, const Network1d& net, std::int32_t offset,
                              std::int32_t entry, std::int32_t node, bool& error) {
  // Each node owns ten consecutive slots: node 3 has indexes 20 to 29. The caller must supply a
  // span that covers the node.
  const std::span<std::int32_t> row = slots.subspan(core::index0(node) * kBcSlotsPerNode, kBcSlotsPerNode);
  const auto free = std::find(row.begin(), row.end(), 0);
  if (free == row.end()) {
    at_node(net, node, "ERROR 1019 - More than 10 B.C.'s specified for node " + id_of(net, node));
    error = true;
    return 0;
  }
  *free = offset + entry;
  return static_cast<std::int32_t>(free - row.begin()) + 1;
}

void check_1d_boundaries(const Network1d& net, const BcCheckLists& l, int log_unit, bool& error) {
  std::fill(l.slots.begin(), l.slots.end(), 0);
  const auto n_nodes = static_cast<std::int32_t>(l.node_flag.size());
  auto flag = [&](std::int32_t n) { return n >= 1 && n <= n_nodes ? core::at1(l.node_flag, n) : 0; };
  std::int32_t offset = 0;
  for (std::size_t k = 0; k < kKinds.size(); ++k) {
    if (k == 4) offset = 0;  // the flow family numbers from 1 again
    const std::span<const std::int32_t> list = l.lists[k];
    const std::int32_t want = k < 4 ? 1 : 2;
    if (!list.empty()) core::write_console_and_log(log_unit, "Checking " + std::string(kKinds[k]) + " boundaries...");
    for (std::size_t e = 0; e < list.size(); ++e) {
      const std::int32_t n = list[e];
      if (n < 1 || n > n_nodes) continue;
      if (flag(n) != want) {
        const std::size_t first = core::index0(n) * static_cast<std::size_t>(l.extra_row);
        if (k == kQt && first < l.extra.size() && l.extra[first] != 0) continue;
        at_node(net, n, "ERROR 1001 - Node " + id_of(net, n) + " has an incorrect boundary flag.");
        error = true;
      }
      // Reached with a wrong flag too, since that error does not skip the entry. With 2 HS
      // entries, the first HT entry is stored as 3.
      register_node_bc(l.slots, net, offset, static_cast<std::int32_t>(e) + 1, n, error);
    }
    // The whole list counts, including entries skipped above, so a stored number stays the
    // boundary's position within its family's joined lists.
    offset += static_cast<std::int32_t>(list.size());
  }
  for (std::int32_t n = 1; n <= n_nodes; ++n) {
    const std::int32_t f = flag(n);
    if (f != 1 && f != 2) continue;
    const std::size_t from = f == 1 ? 0 : 4;
    bool found = false;
    for (std::size_t k = from; k < from + 4 && !found; ++k)
      found = std::find(l.lists[k].begin(), l.lists[k].end(), n) != l.lists[k].end();
    if (found) continue;
    at_node(net, n, "ERROR 1002 - No boundary condition found for node " + id_of(net, n));
    error = true;
  }
}

}  // namespace kivran::network_reader
