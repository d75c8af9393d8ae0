#include "network_setup/link_entry.h"

#include "commands/control_settings.h"
#include "core/not_available.h"
#include "core/numbers.h"
#include "gis_objects/domain_2d.h"
#include "kivran/module_reset.h"
#include "time_step/link_flows.h"

namespace kivran::network_setup {
namespace {

void classic_exchange(LinkJoldaCall& c, std::int32_t domain, const NodeLinkRows* rows, bool& linked);
void scanning_exchange(LinkJoldaCall& c, std::int32_t domain, const NodeLinkRows*, bool& linked);
void make_current(std::int32_t domain) { gis_objects::kdinit_2d_domain(domain); }

LinkJoldaServices defaults() {
  LinkJoldaServices s;
  s.make_current = &make_current;
  s.indexed = &classic_exchange;
  s.scanning = &scanning_exchange;
  return s;
}

LinkJoldaServices g_services = defaults();

[[maybe_unused]] const bool kResetAdded = add_module_reset([] { g_services.reset(); });

using core::need;

// The exchange of the time-step services over one classic domain's link lists.
void classic_exchange(LinkJoldaCall& c, std::int32_t domain, const NodeLinkRows* rows, bool& linked) {
  const time_step::LinkNodeCall node{c.external_node, c.node_number, c.node_id};
  const time_step::LinkFields none;  // the 1D-side exchanges read no 2D fields
  time_step::sum_2d_link_flows(c.link_mode, c.reset_results, c.flow_link, node, c.result_1, c.result_2,
                               time_step::domain_links(domain), time_step::link_run().external, none, linked,
                               time_step::link_settings_from_run(domain), rows);
}

void scanning_exchange(LinkJoldaCall& c, std::int32_t domain, const NodeLinkRows*, bool& linked) {
  classic_exchange(c, domain, nullptr, linked);
}

}  // namespace

LinkJoldaServices& link_jolda_services() { return g_services; }

void LinkJoldaServices::reset() { *this = defaults(); }

LinkJoldaRun link_jolda_run() {
  const commands::ControlSettings& c = commands::control_settings();
  LinkJoldaRun r;
  r.domain_count = c.domains.two_d_domain_count;
  r.solver_select = c.solver_select;
  r.index_on = c.limits.index_1d2d_link;
  const time_step::LinkNetworkServices& n = time_step::link_network_services();
  r.network_nodes = n.node_count != nullptr ? n.node_count() : 0;
  return r;
}

void kd_link_jolda(LinkJoldaCall& call, const LinkJoldaRun& run) {
  if (call.reset_results) {
    if (call.flow_link) {
      call.result_2 = 0;
    } else {
      call.result_1 = 0;
      call.result_2 = -99999.0;
    }
  }
  int first = 1, last = run.domain_count;
  bool every = true;
  if (call.collect_domains) {
    call.domain_list = {0, 0};
    call.domain_count = 0;
  } else if (call.domain_list[0] >= 0) {
    first = last = call.domain_list[0];
    every = false;
  }

  // The node's row of the index: an external node through its match, which may be none.
  const bool indexed = run.index_on && link_index().allocated;
  std::int32_t row = call.node_number;
  if (indexed && call.external_node) {
    const std::vector<std::int32_t>& x = link_index().x1d_link_node;
    const std::int32_t k = call.node_number;
    const std::int32_t matched = k >= 1 && static_cast<std::size_t>(k) <= x.size() ? core::at1(x, k) : 0;
    if (matched <= 0) return;
    row = matched + run.network_nodes;
  }
  auto record = [&](std::int32_t d, bool linked) {
    if (!call.collect_domains || !call.reset_results || !linked) return;
    ++call.domain_count;
    if (call.domain_count <= 2) core::at1(call.domain_list, call.domain_count) = d;
  };

  if (run.solver_select == 3) {
    if (g_services.make_current != nullptr) g_services.make_current(1);
    const NodeLinkRows rows = indexed ? link_index().rows(row, 1) : NodeLinkRows{};
    bool linked = false;
    need(g_services.quadtree, "The quadtree 1D/2D link exchange is")(call, 1, indexed ? &rows : nullptr, linked);
    record(1, linked);
    return;
  }
  if (first < 1 || last < first) return;
  for (int d = first; d <= last; ++d) {
    if (g_services.make_current != nullptr) g_services.make_current(d);
    bool linked = false;
    if (indexed) {
      const NodeLinkRows rows = link_index().rows(row, d);
      need(g_services.indexed, "The indexed 1D/2D link exchange is")(call, d, &rows, linked);
    } else {
      need(g_services.scanning, "The 1D/2D link exchange is")(call, d, nullptr, linked);
    }
    record(d, linked);
    // The level form takes the first domain that holds the node.
    if (!call.collect_domains && every && !call.flow_link && linked) break;
  }
}

}  // namespace kivran::network_setup
