#include "network_setup/bc_checks_install.h"

#include <algorithm>

#include "boundary_database/bc_1d_tables.h"
#include "network_reader/bc_checks_1d.h"
#include "network_reader/phase_services.h"

namespace kivran::network_setup {

namespace nr = network_reader;

namespace {
std::span<const std::int32_t> used(const std::vector<std::int32_t>& v, int n) {
  return std::span<const std::int32_t>(v).first(static_cast<std::size_t>(std::clamp<int>(n, 0, static_cast<int>(v.size()))));
}
}  // namespace

void check_network_bcs(bool& error) {
  boundary_database::Bc1dTables& t = boundary_database::network_bc_tables();
  const nr::Network1d& net = nr::network_1d();
  t.node_bc_slots.assign(t.node_kind.size() * nr::kBcSlotsPerNode, 0);
  nr::BcCheckLists l;
  l.node_flag = t.node_kind;
  const boundary_database::Bc1dCounts& c = t.used;
  l.lists = {used(t.hs_node, c.hs), used(t.ht.node, c.ht), used(t.hq.node, c.hq), used(t.hx_node, c.hx),
             used(t.qs_node, c.qs), used(t.qt.node, c.qt), used(t.qh.node, c.qh), used(t.qx_node, c.qx)};
  l.slots = t.node_bc_slots;
  l.extra = t.qt_slots;
  l.extra_row = t.slots_per_node;
  nr::check_1d_boundaries(net, l, nr::one_d_settings().log_unit, error);
}

void install_bc_checks() { nr::phase_services().check_1d_bcs = &check_network_bcs; }

}  // namespace kivran::network_setup
